// Document numbering on ProtDocumenti and the date check of delivery notes
// and invoices, through the caller's dataset as the generation engine hands
// it in.
#include "DocumentsFixture.h"

#include "erp/base/CodiciDocumento.h"
#include "erp/documents/DocumentMessages.h"
#include "framework/shell/KMessages.h"

using namespace documentstest;

namespace {

class NumberingTest : public DocumentsTest {
 protected:
  // Changes an existing row and never creates one: for a missing type, year or series the update
  // touches nothing and reports nothing. It writes straight to the database, past any dataset
  // already open on the table.
  void SetProtocol(int tipo, int anno, int serie, int progressivo, const QVariant& data) {
    company->ExecSQL(
        "UPDATE ProtDocumenti SET Progressivo = :p, DataUltDocum = :d "
        "WHERE FlTipoDocumento = :t AND Anno = :a AND Serie = :s",
        {{"p", progressivo}, {"d", data}, {"t", tipo}, {"a", anno}, {"s", serie}});
  }
  // Reads the stored row by SQL instead of through the caller's dataset, so a change that was made
  // in memory but not written would show up as a failure.
  QVariantMap Row(int tipo, int anno, int serie) {
    const QVariantMap k{{"t", tipo}, {"a", anno}, {"s", serie}};
    const QString w = " FROM ProtDocumenti WHERE FlTipoDocumento = :t AND Anno = :a AND Serie = :s";
    return {{"Progressivo", Scalar("SELECT Progressivo" + w, k).toInt()},
            {"Data", StoredDay("SELECT DataUltDocum" + w, k)}};
  }
  // The customer and causal are fixed because the tests vary just what the release of a number
  // looks at: year, series, number and date.
  void DeliveryNote(int key, int anno, int serie, int numero, QDate data) {
    Insert("BolleCliTeste", {{"KBolleCliT", key},
                             {"Anno", anno},
                             {"Serie", serie},
                             {"Numero", numero},
                             {"IdCausale", "DDT"},
                             {"DataDocumento", data},
                             {"IdClienteTp", "CL"},
                             {"IdCliente", "C0001"}});
  }
};

// Series 1 of 2027 exists and series 9 does not. Asking for a number answers 0 without a message,
// whereas registering one fails and names the type, year and series. Callers therefore have to
// treat 0 as "no number", since an existing row suggests its last number plus one.
TEST_P(NumberingTest, AMissingRowSuggestsZeroSilentlyAndRefusesTheRegistration) {
  TXClientTable* t = Protocols("ProtDocumenti");
  EXPECT_EQ(sbas->GetProtocolloDoc(t, tipodoc::kBollaCliente, 2027, 9), 0);
  EXPECT_TRUE(Shown().isEmpty());
  EXPECT_EQ(sbas->GetDescrizioneSerieDoc(t, tipodoc::kBollaCliente, 2027, 9), "");
  EXPECT_EQ(sbas->GetDescrizioneSerieDoc(t, tipodoc::kBollaCliente, 2027, 1), "Serie 1");
  EXPECT_FALSE(sbas->SetProtocolloDoc(t, tipodoc::kBollaCliente, 2027, 9, 1, 0, Day(2027, 1, 10), true));
  EXPECT_EQ(Shown(), QStringList{documentmsg::ProtocolliDocumentoNonTrovati(0, 2027, 9)});
}

// The argument after the number selects the operation: 0 registers, 1 releases. The last argument
// turns on the warning about dates. Number and date are each raised independently of the other.
TEST_P(NumberingTest, RegisteringOnlyRaisesTheNumberAndTheDateAndWarnsOfAnEarlierDateOnce) {
  SetProtocol(2, 2026, 1, 10, QDate(2026, 2, 15));
  TXClientTable* t = Protocols("ProtDocumenti");
  EXPECT_EQ(sbas->GetProtocolloDoc(t, tipodoc::kOrdineCliente, 2026, 1), 11);

  // A lower number leaves 10; the later date still moves forward.
  EXPECT_TRUE(sbas->SetProtocolloDoc(t, tipodoc::kOrdineCliente, 2026, 1, 7, 0, Day(2026, 2, 20), true));
  // Number 7 is below 10, so 10 stays; 20 February is after 15 February, so the date moves. One
  // call can thus change one column and leave the other.
  EXPECT_EQ(Row(2, 2026, 1), (QVariantMap{{"Progressivo", 10}, {"Data", Day(2026, 2, 20)}}));
  EXPECT_TRUE(Shown().isEmpty());

  // An earlier date without the check: registered, nothing shown.
  EXPECT_TRUE(sbas->SetProtocolloDoc(t, tipodoc::kOrdineCliente, 2026, 1, 11, 0, Day(2026, 2, 1), false));
  EXPECT_TRUE(Shown().isEmpty());
  // With the check: one warning, still registered, the date stays.
  SetProtocol(2, 2026, 1, 11, QDate(2026, 2, 15));
  // The row was reset by SQL after `t` was opened, and the warning below quotes 15 February and
  // not the 20 February written earlier. The rule therefore works from the stored row, not from
  // what the dataset last held.
  EXPECT_TRUE(sbas->SetProtocolloDoc(t, tipodoc::kOrdineCliente, 2026, 1, 12, 0, Day(2026, 2, 1), true));
  EXPECT_EQ(Shown(), QStringList{"Attenzione: data documento <01/02/2026> antecedente ad ultimo documento "
                                 "registrato <15/02/2026>"});
  // The warning does not block: the number goes from 11 to 12 while the later date is kept.
  EXPECT_EQ(Row(2, 2026, 1), (QVariantMap{{"Progressivo", 12}, {"Data", Day(2026, 2, 15)}}));
  // Another kind changes nothing.
  EXPECT_TRUE(sbas->SetProtocolloDoc(t, tipodoc::kOrdineCliente, 2026, 1, 20, 5, Day(2026, 3, 1), true));
  // Operation 5 is neither a registration nor a release. The call still answers true, but 20 is
  // not stored.
  EXPECT_EQ(Row(2, 2026, 1)["Progressivo"], 12);
}

// A release takes effect only for the last number. The new date is then looked up among the
// delivery notes of the same year and series with a lower number, because the protocol row itself
// keeps no earlier dates.
TEST_P(NumberingTest, ReleasingTheLastNumberStepsBackToTheLatestDateOfTheLowerNumbers) {
  SetProtocol(0, 2026, 1, 10, QDate(2026, 2, 15));
  // Number 8 bears a later date than number 9. This tells "the latest date of the lower numbers"
  // apart from "the date of the number before", which would give 10 February.
  DeliveryNote(1, 2026, 1, 8, QDate(2026, 2, 12));
  DeliveryNote(2, 2026, 1, 9, QDate(2026, 2, 10));
  // The released note is still in the table, so the search has to leave out its own number or it
  // would find 15 February again.
  DeliveryNote(3, 2026, 1, 10, QDate(2026, 2, 15));
  // Its 14 February is later than 12 February and would win if the search did not keep to the
  // series.
  DeliveryNote(4, 2026, 2, 3, QDate(2026, 2, 14));   // another series
  DeliveryNote(5, 2025, 1, 4, QDate(2025, 12, 30));  // another year
  TXClientTable* t = Protocols("ProtDocumenti");

  // Not the last one: the gap stays.
  EXPECT_TRUE(sbas->SetProtocolloDoc(t, tipodoc::kBollaCliente, 2026, 1, 9, 1, 0, false));
  EXPECT_EQ(Row(0, 2026, 1), (QVariantMap{{"Progressivo", 10}, {"Data", Day(2026, 2, 15)}}));

  EXPECT_TRUE(sbas->SetProtocolloDoc(t, tipodoc::kBollaCliente, 2026, 1, 10, 1, 0, false));
  // From 10 the number steps back to 9, and the later of 12 and 10 February becomes the date.
  EXPECT_EQ(Row(0, 2026, 1), (QVariantMap{{"Progressivo", 9}, {"Data", Day(2026, 2, 12)}}));
  EXPECT_TRUE(Shown().isEmpty());

  // The first document of a year: no earlier date.
  SetProtocol(0, 2027, 1, 1, QDate(2027, 1, 5));
  EXPECT_TRUE(sbas->SetProtocolloDoc(t, tipodoc::kBollaCliente, 2027, 1, 1, 1, 0, false));
  // Without a lower number the stored date is emptied, which reads back here as 0.0, and the next
  // suggestion would again be number 1.
  EXPECT_EQ(Row(0, 2027, 1), (QVariantMap{{"Progressivo", 0}, {"Data", 0.0}}));
}

// Stepping back needs a header table in which to find the previous date. For this document type
// there is none, so the release is refused as a whole instead of lowering the number and leaving a
// wrong date.
TEST_P(NumberingTest, ReleasingANumberOfATypeWithoutHeaderTableIsRefusedAndLeavesTheRow) {
  Insert("ProtDocumenti", {{"FlTipoDocumento", tipodoc::kFatturaCliente},
                           {"Anno", 2026},
                           {"Serie", 1},
                           {"DsSerie", "Fatture"},
                           {"Progressivo", 5},
                           {"DataUltDocum", QDate(2026, 3, 1)}});
  TXClientTable* t = Protocols("ProtDocumenti");
  EXPECT_FALSE(sbas->SetProtocolloDoc(t, tipodoc::kFatturaCliente, 2026, 1, 5, 1, 0, false));
  EXPECT_EQ(Shown(),
            QStringList{"Rilascio del numero non previsto per il tipo documento 1: nessuna tabella delle testate"});
  // The dataset belongs to the caller, so a refusal must not leave it in edit state, where the
  // caller's next move or post would act on a half-made change.
  EXPECT_EQ(t->State(), dsBrowse);
  EXPECT_EQ(Row(1, 2026, 1), (QVariantMap{{"Progressivo", 5}, {"Data", Day(2026, 3, 1)}}));
  // The dataset is usable afterwards.
  EXPECT_EQ(sbas->GetProtocolloDoc(t, tipodoc::kFatturaCliente, 2026, 1), 6);
}

// The module's own table is handed in without being opened here, and after registering 4 it
// suggests 5, so the rule makes the table ready by itself and sees its own write.
TEST_P(NumberingTest, TheModulesOwnProtocolTableServesAsWell) {
  SetProtocol(4, 2026, 1, 3, QDate(2026, 1, 9));
  EXPECT_EQ(sbas->GetProtocolloDoc(sbas->TRSProtDocumenti, tipodoc::kOffertaCliente, 2026, 1), 4);
  EXPECT_TRUE(
      sbas->SetProtocolloDoc(sbas->TRSProtDocumenti, tipodoc::kOffertaCliente, 2026, 1, 4, 0, Day(2026, 1, 10), true));
  EXPECT_EQ(sbas->GetProtocolloDoc(sbas->TRSProtDocumenti, tipodoc::kOffertaCliente, 2026, 1), 5);
}

TAVO_INSTANTIATE_BACKENDS(NumberingTest);

// --- the date check ---------------------------------------------------------

class DateCheckTest : public NumberingTest {
 protected:
  // Stores an invoice and returns a dataset limited to that one row, since the check reads the
  // current record of the head it is given. `flTipoDoc` 0 makes an invoice and 1 a receipt.
  TDataSet* Invoice(int anno, QDate data, const QString& causale = "FTV", int flTipoDoc = 0) {
    Insert("FattureCliTeste", {{"KFattCliT", ++key},
                               {"Anno", anno},
                               {"Serie", 1},
                               {"Numero", 1},
                               {"IdCausale", causale},
                               {"DataDocumento", data},
                               {"FlTipoDoc", flTipoDoc},
                               {"IdClienteTp", "CL"},
                               {"IdCliente", "C0001"}});
    return Rows(QString("SELECT * FROM FattureCliTeste WHERE KFattCliT = %1").arg(key));
  }
  // The number is always 1: the check compares dates, and the series decides which protocol row it
  // compares with.
  TDataSet* Note(int serie, QDate data) {
    DeliveryNote(++key, 2026, serie, 1, data);
    return Rows(QString("SELECT * FROM BolleCliTeste WHERE KBolleCliT = %1").arg(key));
  }
  // Both dates are written on every call, so leaving out `cr` empties the receipt date. The tests
  // rely on this to make sure that a refusal can come from one column alone.
  void SetVat(int anno, const QVariant& v, const QVariant& cr = QVariant()) {
    company->ExecSQL("UPDATE ProtIva SET DataUltFatturaV = :v, DataUltFatturaCR = :c WHERE Anno = :a AND Serie = 1",
                     {{"v", v}, {"c", cr}, {"a", anno}});
  }
  // Shared by invoices and delivery notes and raised before use, so the first key is 1 and
  // repeated calls in one test do not collide.
  int key = 0;
};

// At level 0 the answer comes before the head is looked at, which is why null can be passed.
// Document type 7, for which no option is set here, passes in the same way.
TEST_P(DateCheckTest, LevelZeroReadsNoTable) {
  SetOption("SVEN", "01", "FlCheckDataDDT", "0");
  SetOption("SVEN", "01", "FlCheckDataFAT", "0");
  EXPECT_TRUE(sbas->CheckDataDDTFAT(0, nullptr));
  EXPECT_TRUE(sbas->CheckDataDDTFAT(1, nullptr));
  EXPECT_TRUE(sbas->CheckDataDDTFAT(7, nullptr));
  // A table that is still closed proves that the check did not read the protocol.
  EXPECT_FALSE(sbas->TRSProtDocumenti->Active());
  EXPECT_TRUE(Shown().isEmpty());
}

// Level 1 lets the user decide and level 2 refuses outright. The date of the last document itself
// is accepted at level 1; only an earlier one raises the question.
TEST_P(DateCheckTest, ADeliveryNoteBeforeTheLastOneAsksWithNoAsDefaultOrIsRefused) {
  SetProtocol(0, 2026, 1, 4, QDate(2026, 2, 15));
  const QString text =
      "Attenzione: data documento <01/02/2026> antecedente ad ultimo documento registrato <15/02/2026>";

  SetOption("SVEN", "01", "FlCheckDataDDT", "1");
  EXPECT_TRUE(sbas->CheckDataDDTFAT(0, Note(1, QDate(2026, 2, 15))));
  EXPECT_TRUE(Shown().isEmpty());
  // A run without a user takes the default button: No.
  EXPECT_FALSE(sbas->CheckDataDDTFAT(0, Note(1, QDate(2026, 2, 1))));
  // Guards the indexing below, which would read past the end if nothing had been shown.
  ASSERT_EQ(presenter->Shown().size(), 1u);
  EXPECT_EQ(presenter->Shown()[0].text, text + ". Proseguo ? ");
  EXPECT_EQ(presenter->Shown()[0].layout, TButtonLayout::YesNo);
  EXPECT_EQ(presenter->Shown()[0].DefaultAnswer(), mrNo);
  // Answers the next question with Yes, so the same early date now passes. Without a queued answer
  // the default counts.
  presenter->QueueAnswer(mrYes);
  EXPECT_TRUE(sbas->CheckDataDDTFAT(0, Note(1, QDate(2026, 2, 1))));

  // Shown messages accumulate, so they are cleared before each comparison with the whole list.
  presenter->Clear();
  SetOption("SVEN", "01", "FlCheckDataDDT", "2");
  EXPECT_FALSE(sbas->CheckDataDDTFAT(0, Note(1, QDate(2026, 2, 1))));
  EXPECT_EQ(Shown(), QStringList{text + "."});
  presenter->Clear();
  // Series 9 has no protocol row. The check refuses, with a message of its own, instead of taking
  // a missing last date as permission.
  EXPECT_FALSE(sbas->CheckDataDDTFAT(0, Note(9, QDate(2026, 2, 1))));
  EXPECT_EQ(Shown(), QStringList{documentmsg::ProtocolliDdtNonTrovati(2026, 9)});
}

// The VAT register row holds two dates, one for invoices and one for receipts. The kind of
// document chooses both the column compared and the wording of the message.
TEST_P(DateCheckTest, AnInvoiceIsCheckedAgainstItsRegisterAndAReceiptWithItsOwnWord) {
  SetOption("SVEN", "01", "FlCheckDataFAT", "2");
  SetVat(2026, QDate(2026, 3, 10));
  EXPECT_TRUE(sbas->CheckDataDDTFAT(1, Invoice(2026, QDate(2026, 3, 10))));
  EXPECT_FALSE(sbas->CheckDataDDTFAT(1, Invoice(2026, QDate(2026, 3, 1))));
  EXPECT_EQ(Shown(), QStringList{"Data fattura precedente a data ultima fattura emessa."});

  presenter->Clear();
  // Empties the invoice date and sets the receipt date, so the refusal below can only come from
  // the receipt column.
  SetVat(2026, QVariant(), QDate(2026, 3, 10));
  EXPECT_FALSE(sbas->CheckDataDDTFAT(1, Invoice(2026, QDate(2026, 3, 1), "FTV", 1)));
  EXPECT_EQ(Shown(), QStringList{"Data ricevuta precedente a data ultima ricevuta emessa."});

  presenter->Clear();
  SetOption("SVEN", "01", "FlCheckDataFAT", "1");
  SetVat(2026, QDate(2026, 3, 10));
  EXPECT_FALSE(sbas->CheckDataDDTFAT(1, Invoice(2026, QDate(2026, 3, 1))));
  EXPECT_EQ(Shown(), QStringList{"Data fattura precedente a data ultima fattura emessa. Proseguo ? "});

  presenter->Clear();
  // The causal is looked up before the dates are compared: with an unknown one the error names the
  // code and no question is asked, although level 1 is set.
  EXPECT_FALSE(sbas->CheckDataDDTFAT(1, Invoice(2026, QDate(2026, 3, 1), "XXX")));
  EXPECT_EQ(Shown(), QStringList{"Errore in lettura causale fattura <XXX>: causale non trovata"});
  presenter->Clear();
  // No register row exists for 2031, which is reported as a missing table row and refused even at
  // level 1.
  EXPECT_FALSE(sbas->CheckDataDDTFAT(1, Invoice(2031, QDate(2031, 3, 1))));
  EXPECT_EQ(Shown(), QStringList{documentmsg::kTabellaProtocolliIvaNonTrovata});
}

// Normally an invoice is compared with the register row of its own year. Once the option names a
// starting year, the newest row decides alone, whatever the older rows hold.
TEST_P(DateCheckTest, UnderUniqueNumberingOnlyTheNewestYearsDatesCount) {
  SetOption("SVEN", "01", "FlCheckDataFAT", "2");
  // Leaves 2027 as the newest year, which the rest of the test depends on.
  Exec("DELETE FROM ProtIva WHERE Anno = 2028");
  SetVat(2026, QDate(2026, 3, 10));
  SetVat(2027, QVariant());
  TDataSet* head = Invoice(2026, QDate(2026, 3, 1));
  // Compared within 2026: 1 March comes before 10 March.
  EXPECT_FALSE(sbas->CheckDataDDTFAT(1, head));
  // From 2025 on the numbers run on: the 2027 row, without a date yet, decides.
  SetOption("SVEN", "01", "FlNumFatturaUnivocaAnnoInizio", "2025");
  EXPECT_TRUE(sbas->CheckDataDDTFAT(1, head));
  SetVat(2027, QDate(2027, 1, 5));
  SetVat(2026, QVariant());
  // The two rows have changed places. 2026 no longer has a date, yet 5 January 2027 in the newest
  // row is later than 1 March 2026 and causes the refusal.
  EXPECT_FALSE(sbas->CheckDataDDTFAT(1, head));
}

TAVO_INSTANTIATE_BACKENDS(DateCheckTest);

}  // namespace
