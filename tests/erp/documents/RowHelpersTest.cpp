// The e-mail addresses of printed documents, the credit check, and the row
// helpers of the document rules module: detail copy, acquired electronic
// invoices, competence dates of the rows, row numbers.
#include "DocumentsFixture.h"

#include "erp/base/CodiciDocumento.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XDizionario.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/data/XSchema.h"
#include "framework/shell/KMessages.h"
#include "support/CompanyDatabase.h"
#include "support/TestConnections.h"

using namespace documentstest;

namespace {

// Exercises the row helpers of sbas on two kinds of input: SQL rows read from the company database
// and client datasets built in memory. Tests steer the helpers from outside by assigning callbacks
// on sbas or queueing an answer on presenter. They then check the returned value, the rows left in
// the dataset and the messages listed by Shown().
class RowHelpersTest : public DocumentsTest {
 protected:
  // A print query over the rows of a statement.
  TXQuery* Print(const QString& sql) {
    // The query is handed over unopened. That lets a statement on a missing table get as far as
    // the helper under test, instead of failing here.
    auto q = std::make_unique<TXQuery>();
    q->SetSQLConnection(company.get());
    q->SetSQLText(sql);
    TXQuery* raw = q.get();
    // datasets owns the query from here on; the raw pointer returned stays valid only while that
    // list holds it.
    datasets.push_back(std::move(q));
    return raw;
  }
  std::unique_ptr<TXCustomClientDataSet> Memory(const QList<QPair<QString, TFieldType>>& fields) {
    auto ds = std::make_unique<TXCustomClientDataSet>();
    // Only string fields need a size, here 20 characters; the other types take 0. The definitions
    // must be in place before CreateDataSet builds the dataset from them.
    for (const auto& [name, type] : fields) ds->FieldDefs().Add(name, type, type == ftWideString ? 20 : 0);
    ds->CreateDataSet();
    return ds;
  }
};

TEST_P(RowHelpersTest, TheAddressOfAPrintOfOneAccountsDocuments) {
  Insert("Destinazioni", {{"IdContoTp", "CL"},
                          {"IdConto", "C0001"},
                          {"IdDestinazione", 3},
                          {"RagioneSociale", "Sede"},
                          {"FlUtilizzo", 0},
                          {"FlTipo", 0}});
  QStringList asked;
  // Each request is logged as account type, account, destination and document type, so the test
  // can check what was asked as well as what came back. Accounts other than C0001 get an empty
  // address.
  sbas->GetIndirizzoEMail = [&](const QString& tp, const QString& conto, int dest, int tipo) {
    asked << QString("%1 %2 %3 %4").arg(tp, conto).arg(dest).arg(tipo);
    return conto == "C0001" ? QString("amministrazione@rinaldi.it") : QString();
  };
  sbas->GetIndirizzoEMailCC = [&](const QString&, const QString& conto, int dest, int tipo) {
    return QString("copia-%1-%2-%3@demo.it").arg(conto).arg(dest).arg(tipo);
  };
  // Two invoices of different customers: no address at all.
  TXQuery* due = Print(
      "SELECT 'CL' AS IdClienteTp, 'C0001' AS IdCliente, 3 AS IdDestinazione UNION ALL "
      "SELECT 'CL', 'C0002', 0");
  EXPECT_EQ(sbas->GetEMailAddressDaStampaDocs(due, "IdClienteTp", "IdCliente", tipodoc::kFatturaCliente), "");
  EXPECT_EQ(sbas->GetEMailAddressCCDaStampaDocs(due, "IdClienteTp", "IdCliente", tipodoc::kFatturaCliente), "");
  // The log must be empty here. It proves that the blank result comes from the rows naming two
  // accounts, C0001 and C0002, and not from a lookup that found nothing.
  EXPECT_TRUE(asked.isEmpty());
  // Two of one customer: its address, asked with the first row's destination
  // (the administrative one first); a negative type asks for destination 0.
  TXQuery* stesso = Print(
      "SELECT 'CL' AS Tp, 'C0001' AS Conto, 3 AS IdDestinazione, 5 AS IdDestinazioneAmm UNION ALL "
      "SELECT 'CL', 'C0001', 4, 0");
  EXPECT_EQ(sbas->GetEMailAddressDaStampaDocs(stesso, "Tp", "Conto", tipodoc::kFatturaCliente),
            "amministrazione@rinaldi.it");
  EXPECT_EQ(sbas->GetEMailAddressDaStampaDocs(stesso, "Tp", "Conto", -1), "amministrazione@rinaldi.it");
  EXPECT_EQ(sbas->GetEMailAddressDaStampaDocs(stesso, "Tp", "Conto", tipodoc::kOrdineFornitore),
            "amministrazione@rinaldi.it");
  // The first row carries destination 3 and administrative destination 5. The customer invoice
  // asks for 5, type -1 asks for 0, and the supplier order asks for 3 although 5 is present. The
  // second row's 4 and 0 never appear.
  EXPECT_EQ(asked, (QStringList{"CL C0001 5 1", "CL C0001 0 -1", "CL C0001 3 12"}));
  // The copy treats a negative type as any other type.
  EXPECT_EQ(sbas->GetEMailAddressCCDaStampaDocs(stesso, "Tp", "Conto", -1), "copia-C0001-3--1@demo.it");
  // An unknown field or a query that fails: empty, nothing raised.
  EXPECT_EQ(sbas->GetEMailAddressDaStampaDocs(stesso, "Tp", "Manca", tipodoc::kFatturaCliente), "");
  // The statement fails when the helper runs it. The error has to end as an empty address, and the
  // check below wants no message either.
  EXPECT_EQ(sbas->GetEMailAddressDaStampaDocs(Print("SELECT * FROM TabellaCheNonCE"), "Tp", "Conto",
                                              tipodoc::kFatturaCliente),
            "");
  EXPECT_TRUE(Shown().isEmpty());
}

TEST_P(RowHelpersTest, AnOfferToAProspectFallsBackOnItsOwnAddresses) {
  // P001 has a blank EMail, so its EMailPEC is the one expected. P002 has both filled in, which
  // shows that EMail takes precedence.
  Insert("ClientiProvv",
         {{"IdConto", "P001"}, {"RagioneSociale", "Prospetto"}, {"EMail", ""}, {"EMailPEC", "p001@pec.it"}});
  Insert("ClientiProvv",
         {{"IdConto", "P002"}, {"RagioneSociale", "Altro"}, {"EMail", "p002@demo.it"}, {"EMailPEC", "x@pec.it"}});
  Insert("FornitoriProvv", {{"IdConto", "Q001"}, {"RagioneSociale", "Fornitore"}, {"EMail", "q001@demo.it"}});
  // These rows have no destination column at all, so the helper must also work when IdDestinazione
  // is absent from the print.
  auto print = [&](const char* tp, const char* conto) {
    return Print(QString("SELECT '%1' AS Tp, '%2' AS Conto").arg(tp, conto));
  };
  // No mailing service: the prospect's EMail, else its EMailPEC.
  EXPECT_EQ(sbas->GetEMailAddressDaStampaDocs(print("CP", "P001"), "Tp", "Conto", tipodoc::kOffertaCliente),
            "p001@pec.it");
  EXPECT_EQ(sbas->GetEMailAddressDaStampaDocs(print("CP", "P002"), "Tp", "Conto", tipodoc::kOffertaCliente),
            "p002@demo.it");
  EXPECT_EQ(sbas->GetEMailAddressDaStampaDocs(print("FP", "Q001"), "Tp", "Conto", tipodoc::kOffertaFornitore),
            "q001@demo.it");
  // Only offers to prospects, and only a prospect that exists.
  EXPECT_EQ(sbas->GetEMailAddressDaStampaDocs(print("CP", "P001"), "Tp", "Conto", tipodoc::kFatturaCliente), "");
  // P001 exists among the prospects, but the row gives account type CL, so the prospect tables are
  // not used.
  EXPECT_EQ(sbas->GetEMailAddressDaStampaDocs(print("CL", "P001"), "Tp", "Conto", tipodoc::kOffertaCliente), "");
  EXPECT_EQ(sbas->GetEMailAddressDaStampaDocs(print("CP", "P999"), "Tp", "Conto", tipodoc::kOffertaCliente), "");
  // The copy address has no such fallback: P002 has an EMail, yet the result is empty.
  EXPECT_EQ(sbas->GetEMailAddressCCDaStampaDocs(print("CP", "P002"), "Tp", "Conto", tipodoc::kOffertaCliente), "");
  // A configured address wins.
  sbas->GetIndirizzoEMail = [](const QString&, const QString&, int, int) { return QString("offerte@demo.it"); };
  EXPECT_EQ(sbas->GetEMailAddressDaStampaDocs(print("CP", "P001"), "Tp", "Conto", tipodoc::kOffertaCliente),
            "offerte@demo.it");

  // The credit check: 0 without the service.
  EXPECT_EQ(sbas->TestStatoAmm("CL", "C0001", 100, true), 0);
  // The callback receives type, account and amount, but not the final flag of TestStatoAmm. Its
  // result is passed back as it is: C0001 with 100 is above 50, hence 2.
  sbas->TestStatoAmmConto = [](const QString&, const QString& conto, long double v) {
    return conto == "C0001" && v > 50 ? 2 : 0;
  };
  EXPECT_EQ(sbas->TestStatoAmm("CL", "C0001", 100, false), 2);
}

TEST_P(RowHelpersTest, TheDetailOfARowIsCopiedAfterAskingYes) {
  auto locale = std::make_unique<TXDatabase>();
  tavotest::ConfigureConnection(*locale, *db);
  locale->Open();
  // bbas is given a plain pointer while the test keeps ownership, so it has to be detached again
  // before locale goes out of scope.
  bbas->SetDatabaseLocale(locale.get());
  locale->ExecSQL(
      "CREATE TABLE t_OrdCliDet ( KTestaDoc INTEGER, KRigoDoc INTEGER, Stato INTEGER, IdVariante VARCHAR(20), "
      "Gruppo VARCHAR(20), IdLotto VARCHAR(20), IdDimensioneD VARCHAR(20), Quantita NUMERIC(19, 6), "
      "Prezzo NUMERIC(19, 6) )");
  // Three lines belong to document 7, row 1, and one of them has state 3, the deleted mark. The
  // fourth sits on row 2 and must not be picked up when row 1 is copied.
  locale->ExecSQL(
      "INSERT INTO t_OrdCliDet VALUES ( 7, 1, 2, 'V1', 'A1', 'L1', '', 4, 2.5 ), ( 7, 1, 3, 'V2', '', 'L2', '', 9, 0 ), "
      "( 7, 1, 0, '', 'B2', 'L3', 'D1', 6, 1 ), ( 7, 2, 2, 'V9', '', '', '', 1, 0 )");
  auto dett = Memory({{"KTestaDoc", ftInteger},
                      {"KRigoDoc", ftInteger},
                      {"Stato", ftInteger},
                      {"IdVariante", ftWideString},
                      {"Gruppo", ftWideString},
                      {"IdLotto", ftWideString},
                      {"IdDimensioneD", ftWideString},
                      {"Quantita", ftFloat},
                      {"Prezzo", ftFloat}});
  // No: nothing copied.
  presenter->QueueAnswer(mrNo);
  // The arguments after the type are document 7, source row 1 and target row 5. The queued No
  // serves this call; the next one gets the presenter's default.
  sbas->DuplicaDettaglioRigoDoc(tipodoc::kOrdineCliente, 7, 1, 5, dett.get());
  EXPECT_EQ(Shown(), QStringList{"Conferma copia del dettaglio? "});
  EXPECT_EQ(dett->RecordCount(), 0);
  // Yes by default: the lines not deleted, on the new row, state 2.
  sbas->DuplicaDettaglioRigoDoc(tipodoc::kOrdineCliente, 7, 1, 5, dett.get());
  // V1 and the B2 line are copied. V2 is dropped for its state 3, and V9 because it belongs to row
  // 2. The check is an ASSERT because the text comparison below relies on these two rows.
  ASSERT_EQ(dett->RecordCount(), 2);
  QStringList righe;
  for (dett->First(); !dett->Eof(); dett->Next())
    righe << QString("%1/%2 %3 %4 %5 %6 %7 %8 %9")
                 .arg(dett->FieldByName("KTestaDoc")->AsInteger())
                 .arg(dett->FieldByName("KRigoDoc")->AsInteger())
                 .arg(dett->FieldByName("Stato")->AsInteger())
                 .arg(dett->FieldByName("IdVariante")->AsString(), dett->FieldByName("Gruppo")->AsString(),
                      dett->FieldByName("IdLotto")->AsString(), dett->FieldByName("IdDimensioneD")->AsString())
                 .arg(double(dett->FieldByName("Quantita")->AsFloat()))
                 .arg(double(dett->FieldByName("Prezzo")->AsFloat()));
  // Sorting makes the comparison independent of the order in which the lines were read.
  righe.sort();
  // Source states 2 and 0 both become 2, and KRigoDoc turns from 1 into 5, while the other values
  // are unchanged. Double spaces mark empty fields, such as the missing IdVariante of the B2 line.
  EXPECT_EQ(righe, (QStringList{"7/5 2  B2 L3 D1 6 1", "7/5 2 V1 A1 L1  4 2.5"}));
  // A row without lines asks nothing; a type without work table does nothing.
  presenter->Clear();
  sbas->DuplicaDettaglioRigoDoc(tipodoc::kOrdineCliente, 7, 3, 5, dett.get());
  sbas->DuplicaDettaglioRigoDoc(tipodoc::kVenditaDettaglio, 7, 1, 5, dett.get());
  EXPECT_TRUE(Shown().isEmpty());
  // The two rows are those of the earlier copy, so neither call added or removed anything.
  EXPECT_EQ(dett->RecordCount(), 2);
  bbas->SetDatabaseLocale(nullptr);
}

TEST_P(RowHelpersTest, AcquiredInvoicesAndTheCausalsThatFitThem) {
  TXTabellaDef def;
  ASSERT_TRUE(def.Apri(tavotest::DictionaryDir() + "FEAFattureTeste.deft", ""));
  // The table is created from its dictionary definition, with statements generated for the
  // database type of the current backend.
  for (const QString& sql : SchemaTableDDL(def, "FEAFattureTeste", company->TipoDataBase())) Exec(sql);
  Exec(
      "INSERT INTO FEAFattureTeste (KFatturaT, IdFornitore, TipoDocumento) VALUES (1, 'F0001', 'TD01'), "
      "(2, 'F0001', 'TD05'), (3, 'F0001', 'TD04'), (4, 'F0001', 'TD99'), (5, 'F0001', 'TD24')");
  // Pairs of invoice key and expected type: TD01 and TD24 give 1, TD05 gives 2, TD04 gives 3. An
  // unrecognised code (key 4) and an absent invoice (key 9) both give 0, so a caller can't tell
  // them apart.
  const int attesi[][2] = {{1, 1}, {2, 2}, {3, 3}, {4, 0}, {5, 1}, {9, 0}};
  for (const auto& a : attesi) EXPECT_EQ(sbas->GetTipoDocFatAcquisite(a[0]), a[1]) << a[0];

  // The flags differ from the types returned above: in this table type 1 pairs with flag 11 and
  // type 3 with 12, while type 2 pairs with 2. In CLVCausaliFatture type 1 pairs with flag 1.
  Exec(
      "INSERT INTO CausaliFattFor (IdCausale, DsCausale, FlTipoDocumento) VALUES ('XF', 'Fattura', 11), "
      "('XD', 'Nota di debito', 2), ('XN', 'Nota di credito', 12)");
  Exec(
      "INSERT INTO CLVCausaliFatture (IdCausale, DsCausale, FlTipoDocumento) VALUES ('XL', 'Fattura conto lavoro', 1)");
  EXPECT_TRUE(sbas->CheckTipoDocFatAcquisite(1, "XF", tipodoc::kFatturaFornitore));
  EXPECT_FALSE(sbas->CheckTipoDocFatAcquisite(1, "XN", tipodoc::kFatturaFornitore));
  EXPECT_TRUE(sbas->CheckTipoDocFatAcquisite(2, "XD", tipodoc::kFatturaFornitore));
  EXPECT_TRUE(sbas->CheckTipoDocFatAcquisite(3, "XN", tipodoc::kFatturaFornitore));
  EXPECT_TRUE(sbas->CheckTipoDocFatAcquisite(1, "XL", tipodoc::kFatturaContoLavoro));
  EXPECT_FALSE(sbas->CheckTipoDocFatAcquisite(1, "XF", tipodoc::kFatturaContoLavoro)) << "a causal of the other table";
  EXPECT_FALSE(sbas->CheckTipoDocFatAcquisite(1, "XF", tipodoc::kFatturaCliente)) << "no causal table for the type";
  // XF fits invoice 1, but the TD99 invoice resolves to type 0, which is not accepted as a match
  // for it.
  EXPECT_FALSE(sbas->CheckTipoDocFatAcquisite(4, "XF", tipodoc::kFatturaFornitore));
}

TEST_P(RowHelpersTest, RowsOfOneMonthTakeTheCompetencePeriod) {
  auto righe =
      Memory({{"K", ftInteger}, {"DataInizioComp", ftDateTime}, {"DataFineComp", ftDateTime}, {"Stato", ftInteger}});
  auto riga = [&](int k, QDate da, QDate a, int stato) {
    righe->Append();
    righe->FieldByName("K")->SetAsInteger(k);
    // An invalid date leaves the field null, which is how row 3 gets no start. QDateTime turns the
    // null time into midnight.
    if (da.isValid()) righe->FieldByName("DataInizioComp")->SetAsDateTime(QDateTime(da, QTime()));
    if (a.isValid()) righe->FieldByName("DataFineComp")->SetAsDateTime(QDateTime(a, QTime()));
    righe->FieldByName("Stato")->SetAsInteger(stato);
    righe->Post();
  };
  riga(1, QDate(2026, 3, 1), QDate(2026, 3, 31), 0);
  riga(2, QDate(2026, 3, 1), QDate(2026, 4, 30), 0);  // two months: kept
  riga(3, QDate(), QDate(2026, 3, 31), 0);            // no start: kept
  riga(4, QDate(2026, 2, 10), QDate(2026, 2, 20), 2);
  riga(5, QDate(2025, 3, 1), QDate(2026, 3, 31), 0);  // other year: kept
  // A pending change of the rows is posted first; the record comes back.
  righe->First();
  righe->Next();
  // Row 2 is left in edit mode with an unposted state, so the call must save it before moving
  // through the rows, then return to it.
  righe->Edit();
  righe->FieldByName("Stato")->SetAsInteger(2);
  sbas->ImpostaCompetenzaRigheDocumento(nullptr, righe.get(), righe.get(), Day(2026, 5, 15));
  EXPECT_EQ(righe->FieldByName("K")->AsInteger(), 2);
  QStringList visti;
  for (righe->First(); !righe->Eof(); righe->Next())
    visti << QString("%1 %2 %3 %4")
                 .arg(righe->FieldByName("K")->AsInteger())
                 .arg(righe->FieldByName("DataInizioComp")->AsDateTime().date().toString("dd/MM/yyyy"),
                      righe->FieldByName("DataFineComp")->AsDateTime().date().toString("dd/MM/yyyy"))
                 .arg(righe->FieldByName("Stato")->AsInteger());
  // Rows 1 and 4 start and end within one month, so they take 15/05/2026 to 31/05/2026: the given
  // day, then the last day of its month. Row 1 goes from state 0 to 1, while row 4 keeps its 2.
  // Row 2 shows the state 2 that was pending, and the double space in row 3 is its null start.
  EXPECT_EQ(visti, (QStringList{"1 15/05/2026 31/05/2026 1", "2 01/03/2026 30/04/2026 2", "3  31/03/2026 0",
                                "4 15/05/2026 31/05/2026 2", "5 01/03/2025 31/03/2026 0"}));
  // No rows: nothing.
  auto vuote = Memory({{"DataInizioComp", ftDateTime}, {"DataFineComp", ftDateTime}});
  sbas->ImpostaCompetenzaRigheDocumento(nullptr, vuote.get(), righe.get(), Day(2026, 6, 1));
  // The loop above left righe on its last row, number 5, whose start date must still be there.
  EXPECT_EQ(righe->FieldByName("DataInizioComp")->AsDateTime().date(), QDate(2025, 3, 1));
}

TEST_P(RowHelpersTest, RowNumbersSkipTheDeletedRows) {
  auto righe = Memory({{"Stato", ftInteger}, {"NumeroRigo", ftInteger}});
  // Every row starts at 99, so a row that was skipped can be told from one that was numbered.
  for (int stato : {0, 3, 2, 1, 0}) righe->AppendRecord({stato, 99});
  EXPECT_TRUE(sbas->RicalcoloNumeroRighe(righe.get()));
  QStringList visti;
  for (righe->First(); !righe->Eof(); righe->Next())
    visti << QString("%1:%2")
                 .arg(righe->FieldByName("Stato")->AsInteger())
                 .arg(righe->FieldByName("NumeroRigo")->AsInteger());
  // The state 3 row keeps 99 and uses up no number, so the row after it gets 2. Renumbering also
  // moves state 0 to 1 and leaves 2 and 1 alone.
  EXPECT_EQ(visti, (QStringList{"1:1", "3:99", "2:2", "1:3", "1:4"}));
  EXPECT_TRUE(Shown().isEmpty());
  // A failure is told once, and still answers true.
  auto senza = Memory({{"Stato", ftInteger}});
  senza->AppendRecord({0});
  // The return value doesn't reveal the failure; the message checked below is what tells the user.
  EXPECT_TRUE(sbas->RicalcoloNumeroRighe(senza.get()));
  EXPECT_EQ(Shown(), QStringList{"Ricalcolo numero righe non riuscito."});
}

// Parameterised tests run only for the values an instantiation supplies, so the tests above depend
// on this line to run at all.
TAVO_INSTANTIATE_BACKENDS(RowHelpersTest);

}  // namespace
