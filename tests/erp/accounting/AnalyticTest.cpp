// Analytic accounting: protocol, balances per centre, links, the centre
// details of document rows and the two generators of analytic rows.
#include <set>

#include "AccountingFixture.h"
#include "erp/accounting/AccountingMessages.h"
#include "erp/accounting/DMI_BCan.h"
#include "framework/data/XClientDataSet.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XQuery.h"
#include "support/CompanyDatabase.h"

namespace {

using accountingtest::Day;

// Drives the analytic module directly, against real tables and one in-memory accounting row. SetUp
// opens the balance, header and row tables that the generators write through, Riga supplies the
// accounting row they start from, and Param ties both together in one parameter block. The helpers
// then read the written rows and balances back with SQL. Centre distributions come from TreTerzi,
// whose shares deliberately fall short of 100, and options from Config. Tests that generate more
// than once clear the analytic rows in between, because Righe reads the table as one numbered
// sequence.
class AnalyticTest : public accountingtest::AccountingTest {
 protected:
  void SetUp() override {
    AccountingTest::SetUp();
    if (!company) return;
    can.reset(CreaDMIBCan(nullptr));
    can->SetDatabase(company.get());
    // Each tuple holds the address of the owning pointer, so the loop can create the table as well
    // as configure and open it.
    for (auto [t, table, vuoto] :
         {std::tuple{&saldi, "ContiCCRSaldi", "IdContoCCR = ''"}, std::tuple{&teste, "MovAnaliticaT", "KMovcomT = -1"},
          std::tuple{&righe, "MovAnaliticaR", "KMovcom = -1"}}) {
      *t = std::make_unique<TXClientTable>();
      (*t)->SetXTableName(table);
      (*t)->SetXWhereVuoto(vuoto);
      (*t)->SetDBConnection(company.get());
      (*t)->Open();
    }
    // The accounting row the generators read.
    for (const char* f : {"IdContoTp", "IdConto", "Descrizione1", "NumDocumento"})
      rigo.FieldDefs().Add(f, ftWideString, 20);
    // The order of these definitions matters: Riga fills the record by position, so text fields
    // come first, then amounts, integers and dates.
    for (const char* f : {"Dare", "Avere"}) rigo.FieldDefs().Add(f, ftFloat);
    for (const char* f : {"Esercizio", "Protocollo", "EsercizioComp", "KMovcon"}) rigo.FieldDefs().Add(f, ftInteger);
    for (const char* f : {"DataMovimento", "DataDocumento"}) rigo.FieldDefs().Add(f, ftDateTime);
    // Builds the data set in memory from the definitions above; fields must be defined before this
    // call.
    rigo.CreateDataSet();
    // Drops messages shown during set-up, so that a test can compare Shown() with an exact list.
    presenter->Clear();
  }
  void TearDown() override {
    // The tables work on the company connection and are released before the base class tears down.
    saldi.reset();
    teste.reset();
    righe.reset();
    can.reset();
    AccountingTest::TearDown();
  }
  // Records pile up in the data set, and the one just appended becomes current. The amounts the
  // tests expect are those of this latest row, so calling Riga again is how a test changes the
  // input.
  void Riga(const char* conto, long double dare, long double avere) {
    const QDateTime d(QDate(2026, 3, 10), QTime(0, 0));
    rigo.AppendRecord(
        {"SC", conto, "Spese", "15", XVariantFromFloat(dare), XVariantFromFloat(avere), 2026, 7, 2026, 99, d, d});
  }
  // Error texts are built from these values: type 11 with Anno 2026, Causale FA and Numero 15
  // gives the prefix "Fattura: 2026-FA-15". The table pointers are borrowed from the fixture, so
  // the block must not outlive it.
  TParametriGenAnalitica Param(int tipoDoc = 11) {
    TParametriGenAnalitica p;
    p.TipoDoc = tipoDoc;
    p.Anno = 2026;
    p.Causale = "FA";
    p.Numero = 15;
    p.DataDoc = Day(2026, 3, 10);
    p.IdCausaleCont = "FA";
    p.IdConto = "30010002";
    p.TRigheCont = &rigo;
    p.TRSSaldiCom = saldi.get();
    p.TRSMovComm = righe.get();
    p.TRSMovComT = teste.get();
    p.FlDefinitiva = true;
    return p;
  }
  // Hides the base version with the same name and fixes the module and configuration number,
  // leaving just the option text to the tests.
  void Config(const QString& opzioni) { AccountingTest::Config("BCAN", "01", opzioni); }
  // Three centres of 33.33 % on the account.
  void TreTerzi() {
    // CC03 is an extra usable centre. CC09 has FlUtilizzo 1 and is the one a later test expects to
    // be refused as obsolete.
    Exec(
        "INSERT INTO ContiCCR (IdContoCCR, DsContoCCR, IdMastroCCR, FlUtilizzo, FlTipo, FlTransitorio) VALUES "
        "('CC03', 'Magazzino', 'M01', 0, 1, 1), ('CC09', 'Vecchio', 'M01', 1, 0, 0)");
    // Removes the distributions already present, otherwise they would take part in the split along
    // with the three below.
    Exec("DELETE FROM RipContiCCR");
    Exec(
        "INSERT INTO RipContiCCR (IdConto, IdPeriodo, NumRigo, IdContoCCR, IdVoceCR, Parametro, Percentuale) VALUES "
        "('30010002', '2026', 1, 'CC01', '', 1, 33.33), ('30010002', '2026', 2, 'CC02', 'V01', 1, 33.33), "
        "('30010002', '2026', 3, 'CC03', '', 1, 33.33)");
  }
  // Amounts of the analytic rows in NumOrdine order: Dare - Avere.
  std::vector<long double> Righe() {
    // Relies on the rows being numbered 1024, 2048, 3072 and so on without gaps, and on the table
    // holding a single movement.
    std::vector<long double> r;
    for (int n = 1; n <= Int("SELECT COUNT(*) FROM MovAnaliticaR"); ++n)
      r.push_back(Amount(QString("SELECT Dare - Avere FROM MovAnaliticaR WHERE NumOrdine = %1").arg(n * 1024)));
    return r;
  }
  // Sums over accounts, years and months, so amounts from earlier steps of a test are included
  // unless the balances were cleared.
  long double Saldo(const char* centro, const char* colonna) {
    return Amount(QString("SELECT SUM(%1) FROM ContiCCRSaldi WHERE IdContoCCR = '%2'").arg(colonna, centro));
  }

  std::unique_ptr<TDMIBCan> can;
  std::unique_ptr<TXClientTable> saldi, teste, righe;
  TXCustomClientDataSet rigo;
};

TEST_P(AnalyticTest, ProtocolCountsInOneStatementAndWarnsForAMissingYear) {
  // The year's counter starts at 0 and the method returns the number after the increment, so the
  // first draw is 1.
  EXPECT_EQ(can->CalcolaProtCommesse(can->tProtAnalitica, 2026), 1);
  EXPECT_EQ(can->CalcolaProtCommesse(can->tProtAnalitica, 2026), 2);
  // The table passed in must show the new number as well, not just the database row.
  EXPECT_EQ(can->tProtAnalitica->FieldByName("Progressivo")->AsInteger(), 2);
  EXPECT_TRUE(Shown().isEmpty());
  // 0 means no number was drawn. The year is not created on the fly; the user gets a warning
  // instead.
  EXPECT_EQ(can->CalcolaProtCommesse(can->tProtAnalitica, 2030), 0);
  EXPECT_EQ(Shown(), QStringList{"Protocolli contabilità analitica non trovati per l'esercizio 2030"});

  // Two connections drawing in turn never get the same number.
  auto other = tavotest::OpenCompanyDatabase(*db);
  // A second module on its own connection stands for another user of the same company.
  TDMIBCan second;
  second.SetDatabase(other.get());
  std::set<int> numbers;
  for (int i = 0; i < 50; ++i) {
    numbers.insert(can->CalcolaProtCommesse(nullptr, 2027));
    // The second connection draws inside a transaction, and commits before the first one takes its
    // next turn on the same counter row.
    other->StartTransaction();
    numbers.insert(second.CalcolaProtCommesse(nullptr, 2027));
    other->Commit();
  }
  // Fifty rounds of two draws give 100 different values only if none is repeated. Starting at 1
  // and ending with the counter at 100, they also leave no gap.
  EXPECT_EQ(numbers.size(), 100u);
  EXPECT_EQ(*numbers.begin(), 1);
  EXPECT_EQ(Int("SELECT Progressivo FROM ProtAnalitica WHERE Esercizio = 2027"), 100);
}

TEST_P(AnalyticTest, BalancesReplaceOnOneRowAndReverseOnlyAnExistingRow) {
  // With this option the balances are kept per account and centre; the last part of the test
  // switches it off.
  Config("FlGesContoCCR=1");
  EXPECT_TRUE(can->AggiornaSaldiCommesse(saldi.get(), "SC", "30010002", "", "", "CC01", "", 2026, 0, 3, 0, 100.004L, 0,
                                         0, 0, 0))
      << Shown().join("|").toStdString();
  // The amount is rounded to two decimals before it is added: 100.004 becomes 100.00.
  EXPECT_EQ(Saldo("CC01", "Dare"), 100);
  // Unchanged key: new added, then old subtracted, each rounded.
  EXPECT_TRUE(can->AggiornaSaldiCommesse(saldi.get(), "SC", "30010002", "SC", "30010002", "CC01", "CC01", 2026, 2026, 3,
                                         3, 80.006L, 5, 100, 0, 1));
  // 80.006 is rounded to 80.01 first, then 100 + 80.01 - 100 leaves 80.01. Rounding the final sum
  // alone would not prove this order.
  EXPECT_EQ(Saldo("CC01", "Dare"), 80.01L);
  EXPECT_EQ(Saldo("CC01", "Avere"), 5);
  // The modification must work on the existing row and not add a second one.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM ContiCCRSaldi"), 1);
  // Another month: the old row gives back, the new one takes.
  EXPECT_TRUE(can->AggiornaSaldiCommesse(saldi.get(), "SC", "30010002", "SC", "30010002", "CC01", "CC01", 2026, 2026, 4,
                                         3, 80.01L, 5, 80.01L, 5, 1));
  // The old month's row stays in the table with a zero amount.
  EXPECT_EQ(Amount("SELECT Dare FROM ContiCCRSaldi WHERE Mese = 3"), 0);
  EXPECT_EQ(Amount("SELECT Dare FROM ContiCCRSaldi WHERE Mese = 4"), 80.01L);
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join("|").toStdString();

  // A reversal of a row that does not exist.
  EXPECT_FALSE(
      can->AggiornaSaldiCommesse(saldi.get(), "", "", "SC", "30010003", "", "CC02", 0, 2026, 0, 4, 0, 0, 10, 0, 2));
  // A reversal does not create a missing row with negative amounts; it fails and names the account
  // and centre.
  EXPECT_EQ(Shown(),
            QStringList{"Errore in storno saldi centri di costo/ricavo. Conto: 30010003 C.costo/ricavo: CC02"});

  // Per centre only: two accounts of one centre and month share one row.
  presenter->Clear();
  // Starts from an empty table, since rows written under the other option are keyed by account as
  // well.
  Exec("DELETE FROM ContiCCRSaldi");
  Config("FlGesContoCCR=0");
  EXPECT_TRUE(
      can->AggiornaSaldiCommesse(saldi.get(), "SC", "30010002", "", "", "CC02", "", 2026, 0, 5, 0, 10, 0, 0, 0, 0))
      << Shown().join("|").toStdString();
  EXPECT_TRUE(
      can->AggiornaSaldiCommesse(saldi.get(), "SC", "30010003", "", "", "CC02", "", 2026, 0, 5, 0, 15, 2, 0, 0, 0));
  // The two calls differ only in account and amounts, so with the option off they meet on one row:
  // 10 + 15 debit, 0 + 2 credit.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM ContiCCRSaldi"), 1);
  EXPECT_EQ(Saldo("CC02", "Dare"), 25);
  EXPECT_EQ(Saldo("CC02", "Avere"), 2);
}

TEST_P(AnalyticTest, LinksOfARowAndRenumberedCentreDetails) {
  Exec(
      "INSERT INTO MovAnaliticaR (KMovcom, KMovcomT, NumOrdine, IdContoCCR, FlRibaltamento, FlOriginario) "
      "VALUES (501, 50, 1024, 'CC01', 0, 0), (601, 60, 1024, 'CC02', 0, 1)");
  // Row 501 exists, but no header refers to it yet, so there is no link and no message.
  EXPECT_FALSE(can->ControllaCollegamenti(501, true));
  EXPECT_TRUE(Shown().isEmpty());
  Exec(
      "INSERT INTO MovAnaliticaT (KMovcomT, Esercizio, Protocollo, DataMovimento, KMovcomRif) "
      "VALUES (60, 2026, 12, '2026-04-30 00:00:00.000', 501)");
  // Header 60 points back to row 501 through KMovcomRif, which makes 501 a row with a derived
  // movement. True here means that a link was found, not that the check passed.
  EXPECT_TRUE(can->ControllaCollegamenti(501, true));
  // The movement is named by the derived header's year and protocol, 2026-12, followed by its
  // date.
  EXPECT_EQ(Shown(), QStringList{"Il rigo relativo al centro di costo <CC01> è stato ribaltato generando il movimento "
                                 "2026-12 del 30/04/2026\nIl movimento derivato deve essere aggiornato manualmente"});

  TXCustomClientDataSet det;
  det.FieldDefs().Add("KRigoDoc", ftInteger);
  det.FieldDefs().Add("IdContoCCR", ftWideString, 8);
  det.CreateDataSet();
  // Two of the three records belong to document row 1, with row 2 placed between them, so the
  // update has to skip a record and carry on.
  for (auto [k, c] : {std::pair{1, "CC01"}, {2, "CC02"}, {1, "CC03"}}) det.AppendRecord({k, c});
  EXPECT_TRUE(can->AggiornaContiCCRDDetDoc(&det, 1, 7));
  // The caller's data set must come back without a filter; a leftover one would hide records from
  // the loop below.
  EXPECT_FALSE(det.Filtered());
  EXPECT_TRUE(det.Filter().isEmpty());
  QStringList seen;
  for (det.First(); !det.Eof(); det.Next())
    seen << det.FieldByName("IdContoCCR")->AsString() + "=" + det.FieldByName("KRigoDoc")->AsString();
  // Rows formerly numbered 1 are now 7, row 2 is untouched, and the original order is kept.
  EXPECT_EQ(seen, (QStringList{"CC01=7", "CC02=2", "CC03=7"}));
  EXPECT_TRUE(can->AggiornaContiCCRDDetDoc(&det, 2, 2));  // same number: nothing to move
}

TEST_P(AnalyticTest, ExpenseRows) {
  // Collects the error texts of the generators; it must stay empty as long as the calls succeed.
  QStringList ris;
  // Not analytic, or no amount: nothing.
  Riga("30010001", 100, 0);
  // Having nothing to generate counts as success, so the return value alone does not tell whether
  // rows were written.
  EXPECT_TRUE(can->GeneraAnaliticaDaSpese(Param(), ris));
  // The account is the analytic one this time, but both amounts are zero.
  rigo.AppendRecord({"SC", "30010002", "", "", XVariantFromFloat(0), XVariantFromFloat(0), 2026, 7, 2026, 0,
                     QDateTime(QDate(2026, 3, 10), QTime(0, 0)), QDateTime(QDate(2026, 3, 10), QTime(0, 0))});
  EXPECT_TRUE(can->GeneraAnaliticaDaSpese(Param(), ris));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovAnaliticaT"), 0);

  // No distribution, no causal or fixed centre: nothing.
  Exec("DELETE FROM RipContiCCR");
  Riga("30010002", 100, 0);
  EXPECT_TRUE(can->GeneraAnaliticaDaSpese(Param(), ris));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovAnaliticaT"), 0);

  // A credit reversal of -50.00 over the causal's centre gives Dare 50.
  Exec("UPDATE CausaliFattFor SET IdContoCCR = 'CC02' WHERE IdCausale = 'FA'");
  // The update above changes nothing if causal FA does not exist, so it is inserted in that case.
  // Either way FA ends up with centre CC02.
  if (Int("SELECT COUNT(*) FROM CausaliFattFor WHERE IdCausale = 'FA'") == 0)
    Exec("INSERT INTO CausaliFattFor (IdCausale, IdContoCCR, IdVoceCR, IdCommessa) VALUES ('FA', 'CC02', '', '')");
  // A negative credit is written as a positive debit on the row, while the header keeps the
  // original -50 in Avere.
  Riga("30010002", 0, -50);
  EXPECT_TRUE(can->GeneraAnaliticaDaSpese(Param(), ris));
  EXPECT_EQ(Amount("SELECT Dare FROM MovAnaliticaR WHERE IdContoCCR = 'CC02'"), 50);
  EXPECT_EQ(Amount("SELECT Avere FROM MovAnaliticaR WHERE IdContoCCR = 'CC02'"), 0);
  EXPECT_EQ(Amount("SELECT Avere FROM MovAnaliticaT"), -50);
  // Empties the rows so that the next movement's numbering starts the sequence read by Righe.
  Exec("DELETE FROM MovAnaliticaR");

  // Three thirds always realigned on the last, the distribution's item wins.
  TreTerzi();
  // Both settings must give the same result: for expenses the missing cent is added to the last
  // row even when the limit is 0. Document rows behave differently with the same options.
  for (const char* cfg : {"FlDetCCR=0", "FlDetCCR=1\nLimRiallinea=0"}) {
    SCOPED_TRACE(cfg);
    Config(cfg);
    Exec("DELETE FROM MovAnaliticaR");
    Riga("30010002", 100, 0);
    EXPECT_TRUE(can->GeneraAnaliticaDaSpese(Param(), ris));
    // Each share of 100 is 33.33, which makes 99.99; the last row takes the remaining 0.01 and
    // becomes 33.34.
    EXPECT_EQ(Righe(), (std::vector<long double>{33.33L, 33.33L, 33.34L}));
    EXPECT_EQ(Int("SELECT COUNT(*) FROM MovAnaliticaR WHERE IdVoceCR = 'V01' AND IdContoCCR = 'CC02'"), 1);
    // A sum of 2 checks in one query that both flags are set on the row.
    EXPECT_EQ(Int("SELECT FlRibaltamento + FlRipartizione FROM MovAnaliticaR WHERE IdContoCCR = 'CC03'"), 2);
  }
  // Deleting the analytic rows does not touch the balances, so both passes are still in there:
  // 33.34 twice.
  EXPECT_EQ(Saldo("CC03", "Dare"), 66.68L);

  // A negative total is left as computed.
  Exec("DELETE FROM MovAnaliticaR");
  Riga("30010002", -100, 0);
  EXPECT_TRUE(can->GeneraAnaliticaDaSpese(Param(), ris));
  // The rows add up to -99.99, and the cent is not realigned when the total is negative.
  EXPECT_EQ(Righe(), (std::vector<long double>{-33.33L, -33.33L, -33.33L}));
  EXPECT_TRUE(ris.isEmpty()) << ris.join("|").toStdString();

  // A failed balance update is reported with the document.
  TParametriGenAnalitica p = Param();
  // Without the balance table the balance update cannot succeed, which is an easy way to force a
  // failure halfway through.
  p.TRSSaldiCom = nullptr;
  EXPECT_FALSE(can->GeneraAnaliticaDaSpese(p, ris));
  EXPECT_EQ(ris, QStringList{QString("Fattura: 2026-FA-15 : ") + accountingmsg::kErroreSaldiCCR});

  // No distribution with FlGesCommesse 2.
  ris.clear();
  Config("FlGesCommesse=2");
  p = Param();
  // May 2024 lies outside the distribution's period. With FlGesCommesse 2 this is an error,
  // whereas the missing distribution earlier in this test was simply skipped.
  p.DataDoc = Day(2024, 5, 1);
  EXPECT_FALSE(can->GeneraAnaliticaDaSpese(p, ris));
  // The prefix still says 2026 because only the document date was changed, not Anno.
  EXPECT_EQ(ris, QStringList{"Fattura: 2026-FA-15 : Ripartizioni conto non trovate <30010002>"});
}

// Adds a query of document detail rows to the analytic fixture. Dati replaces the source rows and
// rewrites the query, and Doc passes it to the generator along with the document total. The
// three-way distribution and a credit of 100 are in place before each test starts.
class AnalyticDocumentTest : public AnalyticTest {
 protected:
  void SetUp() override {
    AnalyticTest::SetUp();
    if (!company) return;
    // The source rows live in a table created for the test; the date column needs a different type
    // name on PostgreSQL.
    Exec(
        "CREATE TABLE TstDatiRighe (Riga INTEGER, IdContoCCR VARCHAR(8), IdVoceCR VARCHAR(8), IdCommessa VARCHAR(10), "
        "Importo DECIMAL(19,6), ImportoScorporato DECIMAL(19,6), ImportoIva DECIMAL(19,6), DataInizioComp " +
        QString(backend() == tavotest::Backend::PostgreSQL ? "TIMESTAMP" : "DATETIME") + ")");
    query.SetDatabaseName("GlobalDatabase");
    TreTerzi();
    Riga("30010002", 0, 100);
  }
  // Replaces the earlier source rows. The query is closed before its text changes and is left
  // closed. With competenza false the two competence columns are missing from the result
  // altogether, not just null.
  void Dati(const QString& values, bool competenza = true) {
    Exec("DELETE FROM TstDatiRighe");
    Exec(
        "INSERT INTO TstDatiRighe (Riga, IdContoCCR, IdVoceCR, IdCommessa, Importo, ImportoScorporato, ImportoIva, "
        "DataInizioComp) VALUES " +
        values);
    query.Close();
    // Start and end of competence read the same column, so each row covers a single day.
    query.SetSQLText(QString("SELECT IdContoCCR, IdVoceCR, IdCommessa, Importo, ImportoScorporato, ImportoIva%1 "
                             "FROM TstDatiRighe ORDER BY Riga")
                         .arg(competenza ? ", DataInizioComp, DataInizioComp AS DataFineComp" : ""));
  }
  // TotRicavo must agree with the sum of the query's amounts, so tests that use other amounts
  // overwrite it. With FlAvere true the rows land on the debit side.
  TParametriGenAnalitica Doc(int tipo = 11) {
    TParametriGenAnalitica p = Param(tipo);
    p.qDatiRighe = &query;
    p.TotRicavo = 100;
    p.FlAvere = true;
    return p;
  }
  TXQuery query;
};

TEST_P(AnalyticDocumentTest, RealignmentWithinTheLimitAndComputeOnly) {
  // The centre is left blank, so the split comes from the account's distribution.
  Dati("(1, '', '', '', 100, 81.97, 18.03, NULL)");
  QStringList ris;
  // The gap is 100 - 99.99 = 0.01. A limit of 0 leaves it open, a limit of 0,01 (written with a
  // decimal comma) just allows it to be closed, and with FlDetCCR=0 it is closed without a limit.
  struct Case {
    const char* cfg;
    std::vector<long double> expected;
  } cases[] = {{"FlDetCCR=0", {33.33L, 33.33L, 33.34L}},
               {"FlDetCCR=1\nLimRiallinea=0", {33.33L, 33.33L, 33.33L}},
               {"FlDetCCR=1\nLimRiallinea=0,01", {33.33L, 33.33L, 33.34L}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cfg);
    Config(c.cfg);
    TParametriGenAnalitica p = Doc();
    // Compute only: the shares are left in CDCRigo and nothing is written, which the row count
    // confirms.
    p.FlDefinitiva = false;
    EXPECT_TRUE(can->GeneraAnaliticaDaRigheDocumenti(p, ris));
    std::vector<long double> got;
    for (const TDatiCDC& e : can->CDCRigo) got.push_back(e.Importo);
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM MovAnaliticaR"), 0);
  }
  // Written: debit side with FlAvere, balances per centre, the rows numbered.
  EXPECT_TRUE(can->GeneraAnaliticaDaRigheDocumenti(Doc(), ris));
  // The last configuration of the loop is still active, hence the realigned 33.34.
  EXPECT_EQ(Righe(), (std::vector<long double>{33.33L, 33.33L, 33.34L}));
  EXPECT_EQ(Amount("SELECT Dare FROM MovAnaliticaT"), 100);
  EXPECT_EQ(Saldo("CC03", "Dare"), 33.34L);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovAnaliticaR WHERE IdVoceCR = 'V01'"), 1);  // the distribution's item
  EXPECT_TRUE(ris.isEmpty()) << ris.join("|").toStdString();

  // A query without competence columns is read whole whatever the parameters say.
  Exec("DELETE FROM MovAnaliticaR");
  Dati("(1, '', '', '', 60, 0, 0, NULL), (2, '', '', '', 40, 0, 0, NULL)", false);
  TParametriGenAnalitica p = Doc();
  // Asks for a period filter even though the query has no columns to apply it to.
  p.GestioneDateComp = 1;
  p.DataInizioComp = Day(2026, 1, 1);
  p.DataFineComp = Day(2026, 6, 30);
  EXPECT_TRUE(can->GeneraAnaliticaDaRigheDocumenti(p, ris));
  // Two source rows over three centres give six entries, so neither row was filtered out.
  EXPECT_EQ(can->CDCRigo.size(), 6u);
  // With them, only the period's rows (dates in the filter's own literals).
  Dati("(1, '', '', '', 60, 0, 0, '2026-01-01 00:00:00'), (2, '', '', '', 40, 0, 0, '2026-07-01 00:00:00')");
  // Narrows the period to 1 January alone, which leaves the row of 60 and excludes the one dated 1
  // July.
  p.DataFineComp = p.DataInizioComp;
  p.FlDefinitiva = false;
  p.TotRicavo = 60;
  EXPECT_TRUE(can->GeneraAnaliticaDaRigheDocumenti(p, ris));
  EXPECT_EQ(can->CDCRigo.size(), 3u);
  // 33.33 % of 60 is 19.998, rounded to 20.00 on each centre, so the total is already 60 and no
  // realignment is needed.
  EXPECT_EQ(can->CDCRigo.back().Importo, 20);
}

TEST_P(AnalyticDocumentTest, GiftsMissingDistributionAndObsoleteCodes) {
  QStringList ris;
  // The gift account of a supplier invoice: negated amounts.
  Dati("(1, '', '', '', 30, 0, 0, NULL)");
  TParametriGenAnalitica p = Doc();
  p.IdConto = "30020001";
  // The document total is negative while the source row holds +30. The generated share must follow
  // the sign of the total.
  p.TotRicavo = -30;
  p.FlDefinitiva = false;
  Exec(
      "INSERT INTO RipContiCCR (IdConto, IdPeriodo, NumRigo, IdContoCCR, IdVoceCR, Parametro, Percentuale) VALUES "
      "('30020001', '2026', 1, 'CC01', '', 1, 100)");
  EXPECT_TRUE(can->GeneraAnaliticaDaRigheDocumenti(p, ris));
  // One centre at 100 % gives one entry, so the amount can be checked without any rounding.
  ASSERT_EQ(can->CDCRigo.size(), 1u);
  EXPECT_EQ(can->CDCRigo[0].Importo, -30);

  // FlGesCommesse 2 and no period at the document date.
  Config("FlGesCommesse=2");
  p = Doc();
  // Here the year is changed together with the date, so the message starts with 2024.
  p.Anno = 2024;
  p.DataDoc = Day(2024, 5, 1);
  EXPECT_FALSE(can->GeneraAnaliticaDaRigheDocumenti(p, ris));
  EXPECT_EQ(ris, QStringList{"Fattura: 2024-FA-15 : Ripartizioni conto non trovate <30010002>"});

  // An obsolete centre of the distribution.
  ris.clear();
  Config("FlGesCommesse=0");
  // Only the third share points to the obsolete centre; the first two remain valid.
  Exec("UPDATE RipContiCCR SET IdContoCCR = 'CC09' WHERE NumRigo = 3 AND IdConto = '30010002'");
  EXPECT_FALSE(can->GeneraAnaliticaDaRigheDocumenti(Doc(), ris));
  EXPECT_EQ(ris, QStringList{"Fattura: 2026-FA-15 : Codice centro di ricavo <CC09> non trovato o obsoleto"});
  // One bad centre refuses the whole document: no rows are written for the valid centres either.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovAnaliticaR"), 0);
}

TEST_P(AnalyticDocumentTest, AFailureLeavesTheRowsForTheCallersRollback) {
  Dati("(1, '', '', '', 100, 0, 0, NULL)");
  QStringList ris;
  TParametriGenAnalitica p = Doc();
  // With no accounting causal the number comes from the analytic counter of the year, so the first
  // document gets 1.
  p.IdCausaleCont.clear();  // the protocol of the year is drawn
  company->StartTransaction();
  EXPECT_TRUE(can->GeneraAnaliticaDaRigheDocumenti(p, ris));
  EXPECT_EQ(Int("SELECT Protocollo FROM MovAnaliticaT"), 1);
  // The second document fails at its balance update after its first row.
  p.TRSSaldiCom = nullptr;
  EXPECT_FALSE(can->GeneraAnaliticaDaRigheDocumenti(p, ris));
  EXPECT_EQ(ris, QStringList{QString("Fattura: 2026-FA-15 : ") + accountingmsg::kErroreSaldiCCR});
  // The header of the failed document is still in the table next to the first one. The generator
  // does not clean up after itself.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovAnaliticaT"), 2);
  company->Rollback();
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovAnaliticaT") + Int("SELECT COUNT(*) FROM MovAnaliticaR") +
                Int("SELECT COUNT(*) FROM ContiCCRSaldi"),
            0);
  // The counter goes back to 0 with the rollback, because the number was drawn inside the same
  // transaction.
  EXPECT_EQ(Int("SELECT Progressivo FROM ProtAnalitica WHERE Esercizio = 2026"), 0);
}

TAVO_INSTANTIATE_BACKENDS(AnalyticTest);
// The derived suite needs its own instantiation. It inherits the fixture's helpers but not the
// tests written for AnalyticTest, so those do not run twice.
TAVO_INSTANTIATE_BACKENDS(AnalyticDocumentTest);

}  // namespace
