// Movement headers, deletion with balance reversal, open-item grouping and
// the descriptions of movement rows.
#include "AccountingFixture.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XErrors.h"

namespace {

using accountingtest::Day;

// Fixture with a header table and a row table on the company connection. Tests fill rows through
// Rigo, let the module in cge create or delete the movement, and then query the database.
class MovementsTest : public accountingtest::AccountingTest {
 protected:
  void SetUp() override {
    AccountingTest::SetUp();
    // Without a company connection the tables are left unconfigured.
    if (!company) return;
    for (auto* t : {&teste, &righe}) {
      t->SetDBConnection(company.get());
      t->SetUsaDizionario(true);
    }
    // Headers are keyed by KMovConT and rows by KMovCon. The empty conditions ask for key -1,
    // which no row in these tests has.
    teste.SetXTableName("MovContabiliT");
    teste.SetXWhereVuoto("KMovConT = -1");
    righe.SetXTableName("MovContabili");
    righe.SetXWhereVuoto("KMovCon = -1");
  }
  // Appends a row of movement 2026/7 on an account.
  int Rigo(const char* conto, long double dare, long double avere) {
    // The table is opened on first use, so later calls in the same test add to the same open
    // table.
    if (!righe.Active()) righe.Open();
    righe.Append();
    righe.FieldByName("Esercizio")->SetAsInteger(2026);
    righe.FieldByName("Protocollo")->SetAsInteger(7);
    righe.FieldByName("EsercizioComp")->SetAsInteger(2026);
    righe.FieldByName("DataMovimento")->SetAsDateTime(QDateTime(QDate(2026, 3, 12), QTime(0, 0)));
    righe.FieldByName("IdCausale")->SetAsString("INC");
    righe.FieldByName("NumDocumento")->SetAsString("F/123");
    // The account type follows from the first letter: C0001 becomes "CL", while 18010001 and
    // anything else not starting with C becomes "SC".
    righe.FieldByName("IdContoTp")->SetAsString(QString(conto).startsWith('C') ? "CL" : "SC");
    righe.FieldByName("IdConto")->SetAsString(conto);
    righe.FieldByName("Dare")->SetAsFloat(dare);
    righe.FieldByName("Avere")->SetAsFloat(avere);
    // The key is not set here, yet the test expects it to be above 0 already. The row is still
    // unposted on return, so the caller can complete it and must call Post.
    return righe.FieldByName("KMovCon")->AsInteger();
  }
  TXClientTable teste, righe;
};

// Follows one balanced movement from creation to removal: a credit row of 150 with its header, a
// debit row of 150, the balances of the two accounts, and then a deletion that has to undo all of
// it.
TEST_P(MovementsTest, HeaderFromTheFirstRowThenDeletionReversesBalances) {
  const int k1 = Rigo("C0001", 0, 150);
  ASSERT_GT(k1, 0);
  // Called while the row is still being edited, because the new header's key is written into that
  // row; the Post further down stores both together.
  ASSERT_TRUE(cge->CreaTestaMovimento(&teste, &righe)) << Shown().join("|").toStdString();
  const int testa = teste.FieldByName("KMovConT")->AsInteger();
  EXPECT_GT(testa, 0);
  EXPECT_EQ(righe.FieldByName("KMovConT")->AsInteger(), testa);
  righe.Post();
  EXPECT_EQ(Int(QString("SELECT Protocollo FROM MovContabiliT WHERE KMovConT = %1").arg(testa)), 7);
  EXPECT_EQ(
      company->ScalarValue(QString("SELECT NumDocumento FROM MovContabiliT WHERE KMovConT = %1").arg(testa)).toString(),
      "F/123");
  EXPECT_EQ(Int(QString("SELECT AnnoCompetenza FROM MovContabiliT WHERE KMovConT = %1").arg(testa)), 2026);
  // Month 3 comes from the row's movement date, 12/03/2026.
  EXPECT_EQ(Int(QString("SELECT MeseCompetenza FROM MovContabiliT WHERE KMovConT = %1").arg(testa)), 3);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovContabiliT"), 1);

  Rigo("18010001", 150, 0);
  // The second row joins the existing movement by hand, since creating a header again would give a
  // second one.
  righe.FieldByName("KMovConT")->SetAsInteger(testa);
  righe.Post();
  // Posting through the client table leaves ContiSaldi to the caller. The balances have to be in
  // place before the deletion, which fails when it finds none to reverse, as the next test shows.
  ASSERT_TRUE(cge->AggiornaSaldiConti(nullptr, "CL", "C0001", "", "", 2026, 0, 0, 150, 0, 0, 0));
  ASSERT_TRUE(cge->AggiornaSaldiConti(nullptr, "SC", "18010001", "", "", 2026, 0, 150, 0, 0, 0, 0));

  EXPECT_THROW(cge->BCGE_CheckContoMovimentato("CL", "C0001"), XException);
  // The check above covers the exception type; this second call is there to read the message.
  try {
    cge->BCGE_CheckContoMovimentato("CL", "C0001");
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), "Impossibile eliminare: conto <C0001> movimentato in contabilità");
  }
  EXPECT_NO_THROW(cge->BCGE_CheckContoMovimentato("CL", "C0002"));

  // With false as last argument the key is that of a row, with true that of a header. Passing one
  // row's key still removes both rows and the header.
  EXPECT_TRUE(cge->EliminaMovContabile(k1, &teste, &righe, nullptr, false)) << Shown().join("|").toStdString();
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovContabili"), 0);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovContabiliT"), 0);
  EXPECT_EQ(Amount("SELECT SaldoCorrente FROM ContiSaldi WHERE IdConto = 'C0001'"), 0);
  EXPECT_EQ(Amount("SELECT DareCorrente FROM ContiSaldi WHERE IdConto = '18010001'"), 0);
  // The key is gone now: nothing to do.
  EXPECT_TRUE(cge->EliminaMovContabile(k1, &teste, &righe, nullptr, false));
  EXPECT_TRUE(cge->EliminaMovContabile(testa, &teste, &righe, nullptr, true));
  EXPECT_TRUE(Shown().isEmpty());
}

// The movement is written without any balance update, so the reversal finds no ContiSaldi figures
// for C0001 in 2026 and the deletion has to fail.
TEST_P(MovementsTest, DeletionStopsWhenABalanceIsMissing) {
  Rigo("C0001", 0, 150);
  ASSERT_TRUE(cge->CreaTestaMovimento(&teste, &righe));
  righe.Post();
  const int testa = teste.FieldByName("KMovConT")->AsInteger();
  // The failed deletion is left to the caller to undo; after the rollback the row must still be
  // there. The two messages go from the precise cause to the general one.
  company->StartTransaction();
  EXPECT_FALSE(cge->EliminaMovContabile(testa, &teste, &righe, nullptr, true));
  company->Rollback();
  EXPECT_EQ(Shown(), (QStringList{"Errore in storno saldi conti. Conto <C0001> Esercizio <2026>",
                                  "Errore in aggiornamento saldi contabili"}));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovContabili"), 1);
}

// The key is the year followed by the protocol padded to five digits: 2024 and 123 give 202400123.
// A longer protocol is not cut, so 2024 and 123456 give 2024123456.
TEST_P(MovementsTest, GroupingKeyIsYearAndFiveDigitProtocolAsOneNumber) {
  // Row 1 is the item being regrouped. Row 2 differs from it in the protocol and row 3 in the item
  // type, so each proves one part of the selection.
  Exec(
      "INSERT INTO MovContabili (KMovCon, Esercizio, Protocollo, FlTipoPartita, EsercizioPart, ProtocolloPart) VALUES "
      "(1, 2024, 5, 1, 2023, 40), (2, 2024, 6, 1, 2023, 41), (3, 2024, 7, 2, 2023, 40)");
  EXPECT_TRUE(cge->RaggruppaPartiteContabili(2024, 123, 1, 2023, 40, false));
  EXPECT_EQ(Int("SELECT KEffetto FROM MovContabili WHERE KMovCon = 1"), 202400123);
  EXPECT_EQ(Int("SELECT KEffetto FROM MovContabili WHERE KMovCon = 2"), 0);
  EXPECT_EQ(Int("SELECT KEffetto FROM MovContabili WHERE KMovCon = 3"), 0);
  // With true as last argument the item protocol of the rows is rewritten too: row 2 moves from 41
  // to 123456.
  EXPECT_TRUE(cge->RaggruppaPartiteContabili(2024, 123456, 1, 2023, 41, true));
  EXPECT_EQ(company->ScalarValue("SELECT KEffetto FROM MovContabili WHERE KMovCon = 2").toLongLong(), 2024123456LL);
  EXPECT_EQ(Int("SELECT ProtocolloPart FROM MovContabili WHERE KMovCon = 2"), 123456);
  // No row has item type 0; finding nothing to regroup still counts as success.
  EXPECT_TRUE(cge->RaggruppaPartiteContabili(2024, 1, 0, 2023, 40, false));
}

// Descriptions must fit in 30 characters. Type 4 with document 1234567 fills them exactly (9 + 1 +
// 9 + 1 + 10). With AB1234567890 the document keeps its last ten characters, the number drops to
// five digits and the year to two, which again makes 30.
TEST_P(MovementsTest, StandardRowDescriptions) {
  const struct {
    int tipo, serie, numero;
    const char* documento;
    const char* atteso;
  } cases[] = {
      {1, 2, 15, "", "PR.02/000015 DEL 31/01/2024"},
      {0, 0, 0, "  FT-77  ", "DOC. FT-77 DEL 31/01/2024"},
      {4, 1, 15, "1234567", "PR.000015 N.1234567 31/01/2024"},
      {4, 1, 15, "AB1234567890", "PR.00015 N.1234567890 31/01/24"},
      {9, 1, 15, "X", ""},
  };
  for (const auto& c : cases) {
    const QString r = cge->FormattaDsRigoCont(c.tipo, c.serie, c.numero, c.documento, Day(2024, 1, 31), "", "", "", "");
    EXPECT_EQ(r, c.atteso);
    EXPECT_LE(r.size(), 30);
  }
  // Long fixed words: the text stops at 30 characters.
  EXPECT_EQ(cge->FormattaDsRigoCont(5, 1, 123456, "AB1234567890", Day(2024, 1, 31), "", "PROTOCOLLO ", "NUMERO ", ""),
            "PROTOCOLLO 123456 NUMERO 12345");
}

// Placeholders in square brackets are filled from the row, and from the header where the row's
// field is empty.
TEST_P(MovementsTest, DescriptionFormatsTakeEmptyFieldsFromTheHeader) {
  // Builds a posted one-row dataset in memory. An invalid date leaves DataDocumento null, which is
  // how a row without a date is made.
  auto ds = [](const QString& numero, const QDateTime& data) {
    auto t = std::make_unique<TXCustomClientDataSet>();
    t->FieldDefs().Add("NumDocumento", ftWideString, 20);
    t->FieldDefs().Add("DataDocumento", ftDateTime);
    t->FieldDefs().Add("Protocollo", ftInteger);
    t->CreateDataSet();
    t->Append();
    t->FieldByName("NumDocumento")->SetAsString(numero);
    if (data.isValid()) t->FieldByName("DataDocumento")->SetAsDateTime(data);
    t->FieldByName("Protocollo")->SetAsInteger(42);
    t->Post();
    return t;
  };
  auto rigo = ds("", QDateTime());
  auto testa = ds("  ABCDEFGHIJ12345 ", QDateTime(QDate(2024, 1, 31), QTime(0, 0)));
  // Number and date are empty in the row and come from the header: the number is trimmed and cut
  // to its last ten characters, the date gets a two-digit year. The lower-case [protocollo] shows
  // that case does not matter.
  EXPECT_EQ(cge->DecodificaDescMovContabile("Doc [NumDocumento] del [DataDocumento] prot. [protocollo]", rigo.get(),
                                            testa.get()),
            "Doc FGHIJ12345 del 31/01/24 prot. 42");
  // An unknown field name leaves nothing in its place, whereas an unclosed bracket further down is
  // kept as plain text.
  EXPECT_EQ(cge->DecodificaDescMovContabile("A [Sconosciuto]B", rigo.get(), testa.get()), "A B");
  EXPECT_EQ(cge->DecodificaDescMovContabile("Senza segnaposto", rigo.get(), testa.get()), "Senza segnaposto");
  EXPECT_EQ(cge->DecodificaDescMovContabile("Aperta [NumDocumento", rigo.get(), testa.get()), "Aperta [NumDocumento");
  // Without a header an empty field stays empty.
  EXPECT_EQ(cge->DecodificaDescMovContabile("N.[NumDocumento].", rigo.get(), nullptr), "N..");
}

// Rows 1 and 2 come from origin 7 and must be cleared. Row 3 has origin 8, and row 4 carries 7 as
// its own KMovSimT, so both must stay as they are.
TEST_P(MovementsTest, ClearingTheOriginOfASimulationTouchesOnlyThatOrigin) {
  struct Riga {
    int k, kMovSimT, kMovSimOri;
  };
  for (const Riga& r : {Riga{1, 3, 7}, Riga{2, 3, 7}, Riga{3, 4, 8}, Riga{4, 7, 0}})
    Exec(
        QString("INSERT INTO MovSimulazione (KMovSim, KMovSimT, KMovSimOri, Esercizio, Protocollo) VALUES (%1, %2, %3, "
                "2026, 1)")
            .arg(r.k)
            .arg(r.kMovSimT)
            .arg(r.kMovSimOri));
  Exec("INSERT INTO MovContabili (KMovCon, KMovConT, Esercizio, Protocollo, KMovSimT) VALUES (90, 9, 2026, 1, 7)");
  cge->AzzeraRifSimulazioneOrigine(2, 7);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovSimulazione WHERE KMovSimOri = 7"), 0);
  EXPECT_EQ(Int("SELECT KMovSimOri FROM MovSimulazione WHERE KMovSim = 3"), 8);
  EXPECT_EQ(Int("SELECT KMovSimT FROM MovSimulazione WHERE KMovSim = 4"), 7);
  EXPECT_EQ(Int("SELECT KMovSimT FROM MovContabili WHERE KMovCon = 90"), 7)
      << "kind 2 leaves the accounting rows alone";
  // Kind 1 also resets the KMovSimT of the accounting rows that point to 7.
  cge->AzzeraRifSimulazioneOrigine(1, 7);
  EXPECT_EQ(Int("SELECT KMovSimT FROM MovContabili WHERE KMovCon = 90"), 0);
  EXPECT_EQ(Int("SELECT KMovSimOri FROM MovSimulazione WHERE KMovSim = 3"), 8);
}

TAVO_INSTANTIATE_BACKENDS(MovementsTest);

}  // namespace

namespace {

// Uses the accounting fixture as it is, with cge reading the options.
class CausalOptionsTest : public accountingtest::AccountingTest {};

// Options are built in two layers: the BPCF configuration first, then the text in the causal's
// Opzioni column, which wins where it holds a usable value.
TEST_P(CausalOptionsTest, OptionsOfTheCausalOverTheConfiguration) {
  Config("BPCF", "01", "FlRegIncassi=0\r\nFlRegPagamenti=1\r\nFlTipoContIncassi=2");
  TXOpzioniCausaleContab o;
  // An unknown causal answers false but still fills the options from the configuration.
  EXPECT_FALSE(cge->LeggiOpzioniCausale("NOPE", o));
  EXPECT_FALSE(o.FlRegIncassi);
  EXPECT_TRUE(o.FlRegPagamenti);
  EXPECT_EQ(o.FlTipoContIncassi, 2);
  Exec(
      "UPDATE CausaliContab SET Opzioni = 'FlContropartitaIncPag=1\r\nflTipoContIncPag = x\r\nAltro=3' WHERE IdCausale = 'INC'");
  // Cleared so that the values checked next come from this call and not from the one before.
  o = {};
  EXPECT_TRUE(cge->LeggiOpzioniCausale("INC", o));
  // FlContropartitaIncPag=1 overrides the configured 0 for collections. The x is no number, so the
  // type stays at the configured 2.
  EXPECT_TRUE(o.FlRegIncassi);
  EXPECT_TRUE(o.FlRegPagamenti);
  EXPECT_EQ(o.FlTipoContIncassi, 2);
  Exec("UPDATE CausaliContab SET Opzioni = 'FlTipoContIncPag=3' WHERE IdCausale = 'INC'");
  EXPECT_TRUE(cge->LeggiOpzioniCausale("INC", o));
  // One FlTipoContIncPag value sets the type for collections and for payments alike.
  EXPECT_EQ(o.FlTipoContIncassi, 3);
  EXPECT_EQ(o.FlTipoContPagamenti, 3);
  // The DEMO causal of the collections.
  EXPECT_EQ(Int("SELECT FlMovPartite FROM CausaliContab WHERE IdCausale = 'INC'"), 2);
  EXPECT_EQ(company->ScalarValue("SELECT Segno FROM CausaliContab WHERE IdCausale = 'INC'").toString(), "A");
}

TAVO_INSTANTIATE_BACKENDS(CausalOptionsTest);

}  // namespace
