// Adjustments: a simulated movement posted as a real accounting movement,
// with its balances and analytic rows, then removed.
#include "AccountingFixture.h"
#include "erp/accounting/DMI_BCan.h"
#include "framework/data/XClientTable.h"
#include "support/TestConnections.h"
#include "support/TestLoginDatabase.h"

namespace {

using accountingtest::At;
using accountingtest::Day;

// Posts simulated deferrals through ContabilizzaRettifiche on a company database and reads the
// outcome back with SQL. BeforeInit lays down the years, causals and deferrals account the posting
// looks up, SetUp binds the tables it is handed, and Simulazione writes the movement that
// Contabilizza then posts. The tests follow the protocol number, the account and centre balances,
// the analytic rows and the removal of the simulation. The expected numbers rest on the fixed keys
// and amounts in Simulazione, so the two must change together.
class AdjustmentsTest : public accountingtest::AccountingTest {
 protected:
  void BeforeInit() override {
    // Progressivo starts at 20, so the first number drawn in either year is 21. 2030 is there
    // because a causal with FlEsercizioPrec = 1 moves the competence of a 2031 movement back one
    // year.
    for (int e : {2030, 2031})
      Exec(QString(
               "INSERT INTO ProtContabili (Esercizio, DataInizio, DataFine, NumeroMesi, EsercizioPrec, EsercizioSucc, "
               "FlChiusura, FlApertura, ProtStGiornale, Progressivo) VALUES (%1, '%1-01-01 00:00:00.000', "
               "'%1-12-31 00:00:00.000', 12, %2, %3, 0, 0, 0, 20)")
               .arg(e)
               .arg(e - 1)
               .arg(e + 1));
    // The second value becomes FlEsercizioPrec: only REP posts to the year before, while RET and
    // RE2 stay in the movement's year.
    for (auto [id, prec] : {std::pair{"RET", 0}, {"REP", 1}, {"RE2", 0}})
      Exec(QString("INSERT INTO CausaliContab (IdCausale, DsCausale, FlPartite, Segno, FormatoDsRigo, FlEsercizioPrec, "
                   "FlContCosto) VALUES ('%1', 'Rettifiche', 0, 'D', '', %2, 1)")
               .arg(id)
               .arg(prec));
    // Gives RE2 a deferrals account of its own, different from the general 18020001 set below, so
    // a test can tell which of the two was used.
    Exec("INSERT INTO CausaliContabCF (IdCausale, NomeCampo, ValoreCampo) VALUES ('RE2', 'IdRiscontiA', '18020002')");
    const QString opzioni =
        company->ScalarValue("SELECT Opzioni FROM Configurazioni WHERE Modulo = 'BBAS' AND NumConfig = '03'")
            .toString();
    // The added option goes on a line of its own, with the same line ending the stored text
    // already uses.
    const QString acapo = opzioni.contains("\r\n") ? "\r\n" : "\n";
    // The new line is appended to the existing options, which stay in force, and the text is bound
    // as a parameter so that quotes or line breaks in it cannot upset the statement.
    company->ExecSQL("UPDATE Configurazioni SET Opzioni = :O WHERE Modulo = 'BBAS' AND NumConfig = '03'",
                     {{"O", opzioni + acapo + "IdRiscontiA=18020001"}});
  }
  void SetUp() override {
    AccountingTest::SetUp();
    // Without a company database there is nothing to bind, and the code below would hand out a
    // null connection.
    if (!company) return;
    can.reset(CreaDMIBCan(nullptr));
    can->SetDatabase(company.get());
    // The tables are only configured here, not opened. The conditions for the two posted tables
    // name a key of -1, while 1 = 1 holds for every row of the simulation and analytic tables.
    for (auto [t, table, vuoto] :
         {std::tuple{&movT, "MovContabiliT", "KMovConT = -1"}, std::tuple{&movR, "MovContabili", "KMovCon = -1"},
          std::tuple{&simT, "MovSimulazioneT", "1 = 1"}, std::tuple{&simR, "MovSimulazione", "1 = 1"},
          std::tuple{&anaT, "MovAnaliticaT", "1 = 1"}, std::tuple{&anaR, "MovAnaliticaR", "1 = 1"},
          std::tuple{&saldiCCR, "ContiCCRSaldi", "IdContoCCR = ''"}}) {
      t->SetDBConnection(company.get());
      t->SetUsaDizionario(true);
      t->SetXTableName(table);
      t->SetXWhereVuoto(vuoto);
    }
  }
  void TearDown() override {
    // The module was given a bare pointer to the company connection, so it goes before the base
    // class tears its own state down.
    can.reset();
    AccountingTest::TearDown();
  }
  // Simulated deferral 7: 91.00 on the deferrals account against two costs.
  void Simulazione(int origine = 1, int kOrigine = 0) {
    // FlOrigine and KMovOrigine vary by test: the first affects which deferrals account is used,
    // the second comes back negated on the posted rows.
    tavotest::InsertRow(*company, "MovSimulazioneT",
                        {{"KMovSimT", 7},
                         {"FlOrigine", origine},
                         {"KMovOrigine", kOrigine},
                         {"DataInizioComp", At(2031, 1, 1)},
                         {"DataFineComp", At(2031, 12, 31)}});
    struct Riga {
      int k;
      const char* conto;
      double dare, avere;
    };
    // The movement balances: 91 debit against 60 + 31 credit. All three rows are dated 31 March
    // 2031, the month in which the centre balance is later expected.
    for (const Riga& r : {Riga{71, "18020001", 91, 0}, Riga{72, "60010001", 0, 60}, Riga{73, "60010002", 0, 31}})
      tavotest::InsertRow(*company, "MovSimulazione",
                          {{"KMovSim", r.k},
                           {"KMovSimT", 7},
                           {"DataMovimento", At(2031, 3, 31)},
                           {"EsercizioComp", 2031},
                           {"IdContoTp", "SC"},
                           {"IdConto", r.conto},
                           {"Dare", r.dare},
                           {"Avere", r.avere},
                           {"Descrizione1", "Risconto"}});
  }
  // With data left at 0 the posting still succeeds; a value is passed only to force a posting
  // date, as the failure test does.
  bool Contabilizza(const char* causale, int kMovSimT = 7, DayNumber data = 0) {
    return cge->ContabilizzaRettifiche(nullptr, nullptr, &simT, &simR, &movT, &movR, kMovSimT, causale, data, &anaT,
                                       &anaR, &saldiCCR);
  }
  // The account type is not part of the condition, so the account code alone must identify the row
  // within a year.
  long double Saldo(const char* conto, int esercizio, const char* colonna = "SaldoCorrente") {
    return Amount(QString("SELECT %1 FROM ContiSaldi WHERE IdConto = '%2' AND Esercizio = %3")
                      .arg(colonna, conto)
                      .arg(esercizio));
  }

  std::unique_ptr<TDMIBCan> can;
  TXClientTable movT, movR, simT, simR, anaT, anaR, saldiCCR;
};

TEST_P(AdjustmentsTest, ASimulatedDeferralBecomesOneMovement) {
  // The origin key 12 is chosen to be recognisable later: the posted rows must carry KMovSimT =
  // -12.
  Simulazione(1, 12);
  // Its analytic movement, on the cost of 60.00 in February.
  tavotest::InsertRow(*company, "MovAnaliticaT",
                      {{"KMovcomT", 501},
                       {"KMovSim", 72},
                       {"KMovcomRif", 0},
                       {"Esercizio", 2031},
                       {"EsercizioComp", 2031},
                       {"DataMovimento", At(2031, 2, 28)},
                       {"FlTipo", 1},
                       {"FlTipoMovimento", 1}});
  // A second header with no rows of its own, tied to 501 through KMovcomRif, to check that derived
  // headers are converted too.
  tavotest::InsertRow(*company, "MovAnaliticaT",
                      {{"KMovcomT", 502}, {"KMovSim", 72}, {"KMovcomRif", 501}, {"FlTipo", 1}});
  tavotest::InsertRow(*company, "MovAnaliticaR",
                      {{"KMovcom", 601},
                       {"KMovcomT", 501},
                       {"IdContoTp", "SC"},
                       {"IdConto", "60010001"},
                       {"IdContoCCR", "CC01"},
                       {"Dare", 0},
                       {"Avere", 60}});
  // Puts the 60 credit into the February balance of CC01 beforehand, since the posting has to take
  // it out again before adding it to March.
  ASSERT_TRUE(
      can->AggiornaSaldiCommesse(&saldiCCR, "SC", "60010001", "", "", "CC01", "", 2031, 0, 2, 0, 0, 60, 0, 0, 0));

  ASSERT_TRUE(Contabilizza("RET")) << Shown().join("|").toStdString();
  // The three simulated rows must end up under a single header key.
  EXPECT_EQ(Int("SELECT COUNT(DISTINCT KMovConT) FROM MovContabili"), 1);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovContabiliT WHERE Protocollo = 21 AND Esercizio = 2031"), 1);
  EXPECT_EQ(Int("SELECT Progressivo FROM ProtContabili WHERE Esercizio = 2031"), 21);
  struct Riga {
    int ordine;
    const char* conto;
    const char* contropartita;
  };
  // Rows are numbered in steps of 1024. The debit row faces two accounts and so gets DIVERSI,
  // while each cost row has the deferrals account as its only counterpart.
  for (const Riga& r :
       {Riga{1024, "18020001", "DIVERSI"}, Riga{2048, "60010001", "18020001"}, Riga{3072, "60010002", "18020001"}}) {
    SCOPED_TRACE(r.ordine);
    const auto riga = company->ScalarValue(
        QString(
            "SELECT IdContropartita FROM MovContabili WHERE NumOrdine = %1 AND IdConto = '%2' AND Protocollo = 21 AND "
            "EsercizioComp = 2031 AND KMovSimT = -12")
            .arg(r.ordine)
            .arg(r.conto));
    EXPECT_EQ(riga.toString(), r.contropartita);
  }
  // Balances are debit minus credit, so the three add up to zero: 91 - 60 - 31.
  EXPECT_EQ(Saldo("18020001", 2031), 91);
  EXPECT_EQ(Saldo("60010001", 2031), -60);
  EXPECT_EQ(Saldo("60010002", 2031), -31);
  // Both counts must be zero for the sum to be zero, so this covers rows and header together.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovSimulazione") + Int("SELECT COUNT(*) FROM MovSimulazioneT"), 0);

  // The analytic header and row now belong to the posted row, in March.
  const int kMovCon = Int("SELECT KMovCon FROM MovContabili WHERE NumOrdine = 2048");
  // The header is given a new key, so it is searched for by its link to the posted row from here
  // on.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovAnaliticaT WHERE KMovcomT = 501"), 0);
  EXPECT_EQ(Int(QString("SELECT COUNT(*) FROM MovAnaliticaT WHERE KMovcon = %1 AND KMovSim = 0 AND FlTipo = 0 AND "
                        "Protocollo = 21")
                    .arg(kMovCon)),
            1);
  EXPECT_EQ(Int(QString("SELECT COUNT(*) FROM MovAnaliticaR WHERE KMovcon = %1 AND IdContoCCR = 'CC01'").arg(kMovCon)),
            1);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovAnaliticaR WHERE KMovcom = 601"), 0);
  // Header 502 keeps its key, unlike 501, and only its FlTipo goes from 1 to 0.
  EXPECT_EQ(Int("SELECT FlTipo FROM MovAnaliticaT WHERE KMovcomT = 502"), 0);
  // February held 60 and gave it all back; March now holds the 60.
  EXPECT_EQ(Amount("SELECT SUM(Avere) FROM ContiCCRSaldi WHERE IdContoCCR = 'CC01' AND Mese = 2"), 0);
  EXPECT_EQ(Amount("SELECT SUM(Avere) FROM ContiCCRSaldi WHERE IdContoCCR = 'CC01' AND Mese = 3"), 60);
}

TEST_P(AdjustmentsTest, PreviousYearCausalsAndTheCausalsOwnDeferralsAccount) {
  struct Caso {
    const char* causale;
    int origine;
    int competenza;
    const char* risconti;
  };
  // RE2 uses its own account only for origin 2. With origin 1 the same causal leaves the 91 on
  // 18020001.
  for (const Caso& c :
       {Caso{"REP", 1, 2030, "18020001"}, Caso{"RE2", 2, 2031, "18020002"}, Caso{"RE2", 1, 2031, "18020001"}}) {
    SCOPED_TRACE(std::string(c.causale) + " " + std::to_string(c.origine));
    // Clears what the previous case posted so that the count of 3 and the balance of 91 belong to
    // this case alone. The simulation can be inserted again with the same keys because a
    // successful posting deletes it.
    for (const char* t : {"MovContabili", "MovContabiliT", "ContiSaldi"}) Exec(QString("DELETE FROM %1").arg(t));
    Simulazione(c.origine);
    ASSERT_TRUE(Contabilizza(c.causale)) << Shown().join("|").toStdString();
    EXPECT_EQ(Int(QString("SELECT COUNT(*) FROM MovContabili WHERE EsercizioComp = %1").arg(c.competenza)), 3);
    EXPECT_EQ(Saldo(c.risconti, c.competenza), 91);
    // The account chosen for the deferral must also reach the cost rows as their counterpart, not
    // just the deferral row itself.
    EXPECT_EQ(company->ScalarValue("SELECT IdContropartita FROM MovContabili WHERE NumOrdine = 2048").toString(),
              c.risconti);
  }
}

TEST_P(AdjustmentsTest, FailuresLeaveNothingOnceTheCallerRollsBack) {
  presenter->Clear();
  EXPECT_FALSE(Contabilizza("RET", 7));
  // Simulation 7 does not exist at this point either, yet the message expected is the one about
  // the causal.
  EXPECT_FALSE(Contabilizza("ZZ", 7));
  Simulazione();
  EXPECT_FALSE(Contabilizza("RET", 7, Day(2040, 1, 1)));
  // The third failure may show more than one message, hence a minimum here and last() for the
  // date.
  ASSERT_GE(Shown().size(), 3);
  EXPECT_EQ(Shown()[0], "Nessuna rettifica selezionata per movimento <7>");
  EXPECT_EQ(Shown()[1], "Causale contabile <ZZ> non valida");
  EXPECT_TRUE(Shown().last().contains("01/01/2040")) << Shown().last().toStdString();
  // A failure after the protocol was drawn and the first rows written: the
  // analytic rows of the second row cannot have their balances moved.
  tavotest::InsertRow(*company, "MovAnaliticaT", {{"KMovcomT", 501}, {"KMovSim", 72}, {"KMovcomRif", 0}});
  // This row has no account and no balance row behind it, so reversing its centre balance fails.
  tavotest::InsertRow(*company, "MovAnaliticaR", {{"KMovcom", 601}, {"KMovcomT", 501}, {"IdContoCCR", "CC01"}});
  can.reset();
  presenter->Clear();
  // The posting does not undo its own partial work on failure; the caller has to open the
  // transaction and roll it back.
  company->StartTransaction();
  EXPECT_FALSE(Contabilizza("RET"));
  company->Rollback();
  EXPECT_EQ(Shown(), QStringList{"Errore in aggiornamento saldi commesse"});
  // The protocol number was drawn inside the transaction, so the rollback returns the counter to
  // 20 and leaves no gap.
  EXPECT_EQ(Int("SELECT Progressivo FROM ProtContabili WHERE Esercizio = 2031"), 20);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovContabili") + Int("SELECT COUNT(*) FROM MovContabiliT"), 0);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM ContiSaldi WHERE Esercizio = 2031"), 0);
  // The simulation survives and can be posted again once the cause is removed.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovSimulazione"), 3);
}

// TEST_P bodies run only for an instantiated suite, so without this line the tests above would not
// run.
TAVO_INSTANTIATE_BACKENDS(AdjustmentsTest);

}  // namespace
