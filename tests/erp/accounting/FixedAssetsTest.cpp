// Fixed assets: a movement's totals and card changes, forwards and in
// reversal; totals read back; the state of a card; the checks of a causal
// against a card; the last printed asset book.
#include "AccountingFixture.h"
#include "erp/accounting/AccountingMessages.h"
#include "erp/accounting/DMI_BCes.h"
#include "framework/data/XClientDataSet.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XErrors.h"
#include "support/TestConnections.h"
#include "support/TestLoginDatabase.h"

namespace {

using accountingtest::At;
using accountingtest::Day;

// Exercises the fixed asset component ces against card 1 of the company database. Movimento builds
// a one-row movement in memory and hands it to AggiornaTotaliSchede together with the causal,
// totals and card tables; Totale and Scheda then read the stored result back by SQL. The other
// tests write rows directly and call the methods that read, check or compute from them. Database
// rows persist between the cases of a loop, so the loops reset the rows they depend on before each
// case. SetUp needs the base fixture's company connection first, and TearDown releases ces before
// that fixture is taken down.
class FixedAssetsTest : public accountingtest::AccountingTest {
 protected:
  void SetUp() override {
    AccountingTest::SetUp();
    // Without a company connection there is nothing to bind to, so ces stays null and the tables
    // stay unconfigured.
    if (!company) return;
    ces.reset(CreaDMIBCes(nullptr));
    ces->SetDatabase(company.get());
    // The three tables share one set-up and differ in name and condition: 1 = 1 accepts every row,
    // while IdScheda = -1 matches none of the cards used here.
    for (auto [t, table, vuoto] :
         {std::tuple{&causali, "CausaliCespiti", "1 = 1"}, std::tuple{&schede, "SchedeCespiti", "1 = 1"},
          std::tuple{&totali, "TotaliCespiti", "IdScheda = -1"}}) {
      t->SetXTableName(table);
      t->SetXWhereVuoto(vuoto);
      t->SetDBConnection(company.get());
    }
    // The movement dataset has no table behind it, so its fields must be declared before
    // CreateDataSet; a field that Movimento sets has to be listed here as well.
    for (const char* f : {"IdCausale", "IdContoTp", "IdConto"}) mov.FieldDefs().Add(f, ftWideString, 10);
    for (const char* f : {"IdScheda", "Esercizio"}) mov.FieldDefs().Add(f, ftInteger);
    for (const char* f : {"Importo", "ImportoC"}) mov.FieldDefs().Add(f, ftFloat);
    for (const char* f : {"DataInizioAmm", "DataMovimento"}) mov.FieldDefs().Add(f, ftDateTime);
    mov.CreateDataSet();
  }
  void TearDown() override {
    // ces was given a raw pointer to the company database, so it is destroyed while the base
    // fixture still holds that connection.
    ces.reset();
    AccountingTest::TearDown();
  }
  void Causale(const char* id, int classe, int tipoTotali, int totale, int segno) {
    // Deleting first lets a loop redefine the same causal for each case without leaving two rows
    // with one id. The total's number becomes a two-digit column name, so 3 with sign -1 stores -1
    // in FlTotale03.
    Exec(QString("DELETE FROM CausaliCespiti WHERE IdCausale = '%1'").arg(id));
    tavotest::InsertRow(*company, "CausaliCespiti",
                        {{"IdCausale", id},
                         {"FlClasse", classe},
                         {"FlTipoTotali", tipoTotali},
                         {QString("FlTotale%1").arg(totale, 2, 10, QChar('0')), segno}});
  }
  bool Movimento(bool storno, const char* causale, int esercizio, double importo, double importoC, int scheda = 1,
                 QDateTime data = At(2026, 6, 30)) {
    // Emptying the dataset keeps exactly one movement in it per call. Account F0002 and the start
    // date of 1 September 2026 are the same for every movement; the purchase test relies on that
    // account reaching the card.
    mov.EmptyDataSet();
    mov.Append();
    mov.FieldByName("IdCausale")->SetAsString(causale);
    mov.FieldByName("IdScheda")->SetAsInteger(scheda);
    mov.FieldByName("Esercizio")->SetAsInteger(esercizio);
    mov.FieldByName("Importo")->SetAsFloat(importo);
    mov.FieldByName("ImportoC")->SetAsFloat(importoC);
    mov.FieldByName("DataMovimento")->SetAsDateTime(data);
    mov.FieldByName("DataInizioAmm")->SetAsDateTime(At(2026, 9, 1));
    mov.FieldByName("IdContoTp")->SetAsString("FO");
    mov.FieldByName("IdConto")->SetAsString("F0002");
    mov.Post();
    return ces->AggiornaTotaliSchede(storno, &mov, &causali, &totali, &schede);
  }
  long double Totale(const char* colonna, int esercizio = 2026) {
    // Queries the database instead of the totali dataset, so a total that was changed in memory
    // but not stored would be noticed.
    return Amount(
        QString("SELECT %1 FROM TotaliCespiti WHERE IdScheda = 1 AND Esercizio = %2").arg(colonna).arg(esercizio));
  }
  int Scheda(const char* colonna) {
    return Int(QString("SELECT %1 FROM SchedeCespiti WHERE IdScheda = 1").arg(colonna));
  }

  std::unique_ptr<TDMIBCes> ces;
  TXClientTable causali, schede, totali;
  TXCustomClientDataSet mov;
};

TEST_P(FixedAssetsTest, TheTotalsAMovementFeedsAndTheirReversal) {
  struct Caso {
    int classe, tipoTotali, segno;
    double importo, importoC;
    double fiscale, civilistico;
  };
  // The fiscal total is the sign times Importo, the statutory one the sign times ImportoC: -1 with
  // 100 and 80 gives -100 and -80. For class 1 a zero or negligible ImportoC (0.001) is replaced
  // by Importo, giving 100 and 100, while classes 3 and 5 keep 0. Type 1 feeds the fiscal column
  // only, type 2 the statutory one only.
  for (const Caso& c : {Caso{1, 0, -1, 100, 80, -100, -80}, Caso{3, 0, 1, 100, 0, 100, 0},
                        Caso{1, 0, 1, 100, 0, 100, 100}, Caso{5, 0, 1, 100, 0, 100, 0}, Caso{1, 1, 1, 100, 80, 100, 0},
                        Caso{1, 2, 1, 100, 80, 0, 80}, Caso{1, 0, 1, 100, 0.001, 100, 100}}) {
    SCOPED_TRACE(testing::Message() << c.classe << "/" << c.tipoTotali << "/" << c.importoC);
    // Totals accumulate per card and year, so rows left from the previous case would be added to
    // this one.
    Exec("DELETE FROM TotaliCespiti");
    Causale("X03", c.classe, c.tipoTotali, 3, c.segno);
    ASSERT_TRUE(Movimento(false, "X03", 2026, c.importo, c.importoC)) << Shown().join("|").toStdString();
    EXPECT_NEAR(double(Totale("Totale03")), c.fiscale, 1e-9);
    EXPECT_NEAR(double(Totale("Totale03C")), c.civilistico, 1e-9);
    // The causal names column 3 alone, so the neighbouring column must stay at zero.
    EXPECT_NEAR(double(Totale("Totale04")), 0, 1e-9);
    // The caller's totals dataset shows the stored row.
    EXPECT_NEAR(double(totali.FieldByName("Totale03")->AsFloat()), c.fiscale, 1e-9);
    // The reversal passes the same amounts with the same sign; the storno flag alone makes them
    // subtract, bringing both columns back to zero.
    ASSERT_TRUE(Movimento(true, "X03", 2026, c.importo, c.importoC));
    EXPECT_NEAR(double(Totale("Totale03")), 0, 1e-9);
    EXPECT_NEAR(double(Totale("Totale03C")), 0, 1e-9);
  }
  TXTotaliCespiti t;
  Causale("X03", 1, 0, 3, 1);
  ASSERT_TRUE(Movimento(false, "X03", 2026, 10, 0));
  ASSERT_TRUE(Movimento(false, "X03", 2027, 5, 7));
  // Element 2 is Totale03, since the array counts from zero. The fourth argument picks the
  // columns: 0 sums the fiscal ones, 10 + 5 = 15; 1 sums the statutory ones, 10 + 7 = 17, where
  // the 10 was taken from Importo because ImportoC was 0.
  ASSERT_TRUE(ces->CalcolaTotali(1, 2026, 2027, 0, t));
  EXPECT_NEAR(double(t[2]), 15, 1e-9);
  EXPECT_NEAR(double(t[20]), 0, 1e-9);
  ASSERT_TRUE(ces->CalcolaTotali(1, 2026, 2027, 1, t));
  EXPECT_NEAR(double(t[2]), 17, 1e-9);
  // Years without rows return false and also clear the array, which still held 17 from the call
  // before.
  EXPECT_FALSE(ces->CalcolaTotali(1, 2030, 2031, 0, t));
  EXPECT_NEAR(double(t[2]), 0, 1e-9);

  // Failures: a warning and false.
  presenter->Clear();
  EXPECT_FALSE(Movimento(false, "NOPE", 2026, 1, 0));
  // X03 exists, so this failure comes from card 99 alone; the two messages below therefore match
  // the two calls in order.
  EXPECT_FALSE(Movimento(false, "X03", 2026, 1, 0, 99));
  EXPECT_EQ(Shown(), (QStringList{"Causale movimento <NOPE> non trovata!", accountingmsg::ErroreLetturaScheda(99)}));
}

TEST_P(FixedAssetsTest, DepreciationYearsAndAcceleratedYearsOfTheCard) {
  struct Caso {
    int usato, anticipati, dopoUno, dopoDue;
  };
  // The counter of accelerated years stops at 3 for a new asset and at 1 for a used one: 2 becomes
  // 3 and stays there, 0 becomes 1 and stays there.
  for (const Caso& c : {Caso{0, 2, 3, 3}, Caso{1, 0, 1, 1}}) {
    SCOPED_TRACE(c.usato);
    Exec("DELETE FROM TotaliCespiti");
    Exec(QString("UPDATE SchedeCespiti SET FlBeneUsato = %1, NumEserciziAnt = %2, EsercizioAmmFis = 0, FlTipoAmm = 1")
             .arg(c.usato)
             .arg(c.anticipati));
    ASSERT_TRUE(Movimento(false, "AMO", 2026, 100, 100));
    EXPECT_EQ(Scheda("EsercizioAmmFis"), 2026);
    EXPECT_EQ(Scheda("NumEserciziAnt"), c.dopoUno);
    ASSERT_TRUE(Movimento(false, "AMO", 2027, 100, 100));
    EXPECT_EQ(Scheda("EsercizioAmmFis"), 2027);
    EXPECT_EQ(Scheda("NumEserciziAnt"), c.dopoDue);
    // Removing the last year's goes back to the year before, which has its
    // depreciation; removing that one to never depreciated.
    ASSERT_TRUE(Movimento(true, "AMO", 2027, 100, 100));
    EXPECT_EQ(Scheda("EsercizioAmmFis"), 2026);
    ASSERT_TRUE(Movimento(true, "AMO", 2026, 100, 100));
    EXPECT_EQ(Scheda("EsercizioAmmFis"), 0);
    // Each reversal takes one year off but never goes below zero: 3 falls to 1 after two
    // reversals, and 1 falls to 0 and remains there. The counter does not return to its starting
    // value where the cap had absorbed an increment.
    EXPECT_EQ(Scheda("NumEserciziAnt"), std::max(c.dopoDue - 2, 0));
  }
  // A causal that is not a depreciation leaves the years alone.
  ASSERT_TRUE(Movimento(false, "RIV", 2026, 10, 10));
  EXPECT_EQ(Scheda("EsercizioAmmFis"), 0);
}

TEST_P(FixedAssetsTest, PutIntoServiceSoldAndDisposed) {
  // The purchase copies the movement's account to the card as its supplier; reversing it clears
  // the date from which depreciation starts.
  ASSERT_TRUE(Movimento(false, "ACQ", 2026, 1000, 1000));
  EXPECT_EQ(company->ScalarValue("SELECT IdFornitore FROM SchedeCespiti WHERE IdScheda = 1").toString(), "F0002");
  ASSERT_TRUE(Movimento(true, "ACQ", 2026, 1000, 1000));
  EXPECT_TRUE(company->ScalarValue("SELECT DataInizioAmm FROM SchedeCespiti WHERE IdScheda = 1").isNull());

  struct Caso {
    const char* causale;
    int stato;
  };
  // A sale sets state 1 and a disposal state 2; both store the movement date as the date of
  // cession.
  for (const Caso& c : {Caso{"VEN", 1}, Caso{"DIS", 2}}) {
    SCOPED_TRACE(c.causale);
    ASSERT_TRUE(Movimento(false, c.causale, 2026, 0, 0, 1, At(2026, 10, 5)));
    EXPECT_EQ(Scheda("FlStato"), c.stato);
    EXPECT_EQ(company->ScalarValue("SELECT DataCessione FROM SchedeCespiti WHERE IdScheda = 1").toDateTime().date(),
              QDate(2026, 10, 5));
    struct Stato {
      int eseCorr, atteso;
    };
    // The answer depends on the requested year against the year of cession, not on which causal
    // ended the asset: 1 in that year, 2 afterwards, 0 before.
    for (const Stato& s : {Stato{2026, 1}, Stato{2027, 2}, Stato{2025, 0}}) {
      int stato = -1;
      EXPECT_TRUE(ces->LeggiStatoCespite(s.eseCorr, 1, stato));
      EXPECT_EQ(stato, s.atteso) << s.eseCorr;
    }
    // The reversal carries the default date of 30 June, not 5 October, and still clears state and
    // date, so the dates need not match.
    ASSERT_TRUE(Movimento(true, c.causale, 2026, 0, 0));
    EXPECT_EQ(Scheda("FlStato"), 0);
    EXPECT_TRUE(company->ScalarValue("SELECT DataCessione FROM SchedeCespiti WHERE IdScheda = 1").isNull());
  }
  presenter->Clear();
  int stato = -1;
  // Three failing reads follow: an unknown state, state 1 without a date of cession, and a missing
  // card. Each returns false and leaves one message, in this order.
  Exec("UPDATE SchedeCespiti SET FlStato = 7");
  EXPECT_FALSE(ces->LeggiStatoCespite(2026, 1, stato));
  Exec("UPDATE SchedeCespiti SET FlStato = 1, DataCessione = NULL");
  EXPECT_FALSE(ces->LeggiStatoCespite(2026, 1, stato));
  EXPECT_FALSE(ces->LeggiStatoCespite(2026, 42, stato));
  // State 3 gives 2 although the date of cession is still null, so the date is required for state
  // 1 but not for this one.
  Exec("UPDATE SchedeCespiti SET FlStato = 3");
  EXPECT_TRUE(ces->LeggiStatoCespite(2026, 1, stato));
  EXPECT_EQ(stato, 2);
  EXPECT_EQ(Shown(), (QStringList{"Stato 7 non valido per la scheda 1", accountingmsg::DataCessioneNonValida(1),
                                  accountingmsg::SchedaNonTrovata(42)}));
}

TEST_P(FixedAssetsTest, TheCausalChecksAgainstTheCard) {
  // Class 5 has no condition on the card in these cases: the last one accepts it even for a
  // disposed asset.
  tavotest::InsertRow(*company, "CausaliCespiti", {{"IdCausale", "MAN"}, {"FlClasse", 5}});
  struct Caso {
    const char* causale;
    int scheda;
    const char* aggiorna;  // the card's state for the case
    DayNumber data;
    const char* messaggio;  // empty: usable
  };
  const DayNumber giugno = Day(2026, 6, 30);
  // Each entry breaks one condition or meets it narrowly. An accelerated depreciation is refused
  // with 3 years on a new asset or 1 on a used one, yet passes with 2 on a new one; the ordinary
  // AMO passes with 3, so the limit is not its concern. A purchase is refused once depreciation
  // has begun, while a revaluation needs it to have begun.
  for (const Caso& c : {
           Caso{"XXX", 1, "", giugno, "Causale XXX non esistente"},
           Caso{"ACQ", 77, "", giugno, "Scheda 77 inesistente"},
           Caso{"ACQ", 1, "EsercizioAmmFis = 2026", giugno, accountingmsg::kAmmortamentoIniziato},
           Caso{"ACQ", 1, "DataInizioAmm = '2026-03-01 00:00:00.000'", Day(2027, 2, 1),
                accountingmsg::kDataMovimentoNonCorretta},
           Caso{"ACQ", 1, "DataInizioAmm = '2026-03-01 00:00:00.000'", giugno, ""},
           Caso{"VEN", 1, "FlStato = 2", giugno, accountingmsg::kCespiteDismesso},
           Caso{"DIS", 1, "DataCessione = '2026-03-01 00:00:00.000'", giugno, accountingmsg::kCespiteDismesso},
           Caso{"VEN", 1, "", giugno, ""},
           Caso{"AMO", 1, "DataInizioAmm = NULL", giugno, accountingmsg::kDataMessaInEsercizioAssente},
           Caso{"AMO", 1, "FlStato = 1", giugno, accountingmsg::kCespiteVendutoODismesso},
           Caso{"AMA", 1, "NumEserciziAnt = 3", giugno, accountingmsg::kAmmortamentoAnticipatoCompleto},
           Caso{"AMA", 1, "NumEserciziAnt = 1, FlBeneUsato = 1", giugno,
                accountingmsg::kAmmortamentoAnticipatoCompleto},
           Caso{"AMA", 1, "NumEserciziAnt = 2", giugno, ""},
           Caso{"AMO", 1, "NumEserciziAnt = 3", giugno, ""},
           Caso{"RIV", 1, "", giugno, "Cespite mai ammortizzato"},
           Caso{"RIV", 1, "EsercizioAmmFis = 2026", giugno, ""},
           Caso{"MAN", 1, "FlStato = 2", giugno, ""},
       }) {
    SCOPED_TRACE(std::string(c.causale) + " " + c.aggiorna);
    // Every case starts from a card that is in service, unsold and never depreciated; the fragment
    // of the case then overrides only what it tests.
    Exec(
        "UPDATE SchedeCespiti SET FlStato = 0, DataCessione = NULL, EsercizioAmmFis = 0, NumEserciziAnt = 0, "
        "FlBeneUsato = 0, DataInizioAmm = '2026-03-01 00:00:00.000'");
    // An empty fragment is skipped because an UPDATE with nothing after SET would be a syntax
    // error.
    if (*c.aggiorna) Exec(QString("UPDATE SchedeCespiti SET %1").arg(c.aggiorna));
    try {
      ces->ControllaCausaleMovimentoCespite(c.causale, c.scheda, c.data);
      // Reached only when nothing was thrown, so it fails for a case that expected a message.
      EXPECT_STREQ("", c.messaggio);
    } catch (const XException& e) {
      EXPECT_EQ(e.Message(), c.messaggio);
    }
  }
  EXPECT_EQ(ces->TestClasseCausale("AMO"), 3);
  // An unknown causal gives class 0 here, whereas the check above throws for the same id.
  EXPECT_EQ(ces->TestClasseCausale("XXX"), 0);
}

TEST_P(FixedAssetsTest, TaxCreditUsagePeriodOfASale) {
  struct Caso {
    const char* causale;
    const char* scheda;
    DayNumber data;
    bool atteso;
  };
  // Starting in 2025, two years of use cover 2025 and 2026, so a sale on 1 May 2026 falls inside;
  // one year covers 2025 only. A zero percentage, a causal that is neither sale nor disposal, or
  // an asset already sold each give false even within a five-year period.
  for (const Caso& c :
       {Caso{"VEN", "PercCreditoImposta = 6, AnnoInizioUtilizzo = 2025, AnniUtilizzo = 2", Day(2026, 5, 1), true},
        Caso{"DIS", "PercCreditoImposta = 6, AnnoInizioUtilizzo = 2025, AnniUtilizzo = 2", Day(2026, 5, 1), true},
        Caso{"VEN", "PercCreditoImposta = 6, AnnoInizioUtilizzo = 2025, AnniUtilizzo = 1", Day(2026, 5, 1), false},
        Caso{"VEN", "PercCreditoImposta = 0, AnnoInizioUtilizzo = 2025, AnniUtilizzo = 5", Day(2026, 5, 1), false},
        Caso{"AMO", "PercCreditoImposta = 6, AnnoInizioUtilizzo = 2025, AnniUtilizzo = 5", Day(2026, 5, 1), false},
        Caso{"VEN", "PercCreditoImposta = 6, AnnoInizioUtilizzo = 2025, AnniUtilizzo = 5, FlStato = 1", Day(2026, 5, 1),
             false}}) {
    SCOPED_TRACE(std::string(c.causale) + " " + c.scheda);
    // Only state and date need resetting, because every case sets the three tax credit columns
    // itself.
    Exec("UPDATE SchedeCespiti SET FlStato = 0, DataCessione = NULL");
    Exec(QString("UPDATE SchedeCespiti SET %1").arg(c.scheda));
    EXPECT_EQ(ces->VenditaCespiteConCreditoImpostaAttivo(c.causale, 1, c.data), c.atteso);
  }
  // A missing card throws instead of returning false, so a caller cannot mistake it for an asset
  // without an active credit.
  EXPECT_THROW(ces->VenditaCespiteConCreditoImpostaAttivo("VEN", 77, Day(2026, 5, 1)), XException);
}

TEST_P(FixedAssetsTest, BookYearsAndMovementSums) {
  // A null date and 31 December 1899 both count as not printed. That leaves 2024 and 2025, of
  // which the later is the last book, and the base year is 2026. The rows go in out of order so
  // that the result cannot rest on insertion order.
  Exec("INSERT INTO ProtCespiti (Esercizio, DataStampaLibro) VALUES (2024, '2024-12-31 00:00:00.000')");
  Exec("INSERT INTO ProtCespiti (Esercizio, DataStampaLibro) VALUES (2023, '1899-12-31 00:00:00.000')");
  Exec("INSERT INTO ProtCespiti (Esercizio, DataStampaLibro) VALUES (2025, '2025-03-10 00:00:00.000')");
  Exec("INSERT INTO ProtCespiti (Esercizio, DataStampaLibro) VALUES (2027, NULL)");
  Exec("INSERT INTO ProtCespiti (Esercizio, DataStampaLibro) VALUES (2026, NULL)");
  DayNumber data = 0;
  int esercizio = 0;
  ces->CalcoloDataLibro(data, esercizio);
  EXPECT_EQ(esercizio, 2025);
  EXPECT_EQ(dateFromDayNumber(data), QDate(2025, 3, 10));
  EXPECT_EQ(ces->LeggiEsercizioBase(), 2026);
  // Year 2023 already holds the 1899 date, so after this no year counts as printed and both
  // methods report 0.
  Exec("UPDATE ProtCespiti SET DataStampaLibro = '1899-12-31 00:00:00.000' WHERE Esercizio <> 2023");
  ces->CalcoloDataLibro(data, esercizio);
  EXPECT_EQ(esercizio, 0);
  EXPECT_EQ(ces->LeggiEsercizioBase(), 0);

  // The latest year is neither the first nor the last row inserted, so 2027 must be found by
  // comparing years. The sum is 10.5 + 4.25 + 1 = 15.75.
  for (auto [e, imp] : {std::pair{2025, 10.5}, {2027, 4.25}, {2026, 1.0}})
    tavotest::InsertRow(
        *company, "MovCespiti",
        {{"KMovCespiti", e}, {"IdScheda", 1}, {"Esercizio", e}, {"IdCausale", "AMO"}, {"Importo", imp}});
  EXPECT_NEAR(double(ces->TotaleCausaleScheda(1, "AMO")), 15.75, 1e-9);
  EXPECT_EQ(ces->CalcolaUltimoEsercizioCausale(1, "AMO"), 2027);
  EXPECT_NEAR(double(ces->TotaleCausaleScheda(1, "VEN")), 0, 1e-9);
  EXPECT_EQ(ces->CalcolaUltimoEsercizioCausale(1, "VEN"), 0);
}

// Card 1's totals of one year: fiscal and statutory columns by number.
void Totali(TXDatabase& db, int esercizio, std::map<int, double> fiscali, std::map<int, double> civilistici) {
  // Map keys turn into column names, so key 5 fills Totale05 in the fiscal map and Totale05C in
  // the statutory one; columns not named are left out of the insert.
  QVariantMap v{{"IdScheda", 1}, {"Esercizio", esercizio}};
  for (auto [k, x] : fiscali) v.insert(QString("Totale%1").arg(k, 2, 10, QChar('0')), x);
  for (auto [k, x] : civilistici) v.insert(QString("Totale%1C").arg(k, 2, 10, QChar('0')), x);
  tavotest::InsertRow(db, "TotaliCespiti", v);
}

TEST_P(FixedAssetsTest, TheMovementsASaleProposes) {
  // IdCausFondoOrdSD has a value, but no SD entry stands beside IdCausFondoAntS. The disposal case
  // below shows the effect: its 300 is still proposed, with an empty causal.
  const QString causali =
      "IdCausAmmOrd=AMO\r\nIdCausFondoOrdS=FOS\r\nIdCausFondoOrdSD=FOD\r\nIdCausFondoAntS=FAS\r\n"
      "IdCausPlusv=PLU\r\nIdCausMinusv=MIN\r\n";
  struct Atteso {
    const char* causale;
    double importo, importoC;
  };
  struct Caso {
    const char* nome;
    int tipoAmmortamento, tipoVen;
    bool parziale;
    double valoreVen, importoVen;
    std::map<int, double> fiscali, civilistici;
    std::vector<Atteso> attesi;
  };
  // In the first case the price of 1200 less the residual 1000 (column 14) is a gain of 200.
  // Selling 5000 of the 10000 cost halves the fund to 4500 and the residual to 500, so 600 gains
  // 100. The disposal nets column 5 against column 9, 9000 - 1000 = 8000, and loses 1000 - 100 =
  // 900. In the last case 1000 is 100 below the fiscal residual and 100 above the statutory one,
  // so loss and gain become two movements.
  const std::vector<Caso> casi = {
      {"whole", 1, 2, false, 0, 1200, {{5, 9000}, {11, 10000}, {14, 1000}}, {}, {{"FOS", 9000, 0}, {"PLU", 200, 0}}},
      {"half", 1, 2, true, 5000, 600, {{5, 9000}, {11, 10000}, {14, 1000}}, {}, {{"FOS", 4500, 0}, {"PLU", 100, 0}}},
      {"loss, disposal",
       1,
       6,
       false,
       0,
       100,
       {{5, 9000}, {9, 1000}, {6, 300}, {11, 10000}, {14, 1000}},
       {},
       {{"FOD", 8000, 0}, {"", 300, 0}, {"MIN", 900, 0}}},
      {"statutory gain only",
       2,
       2,
       false,
       0,
       1200,
       {{11, 10000}, {14, 1200}},
       {{11, 10000}, {14, 1150}},
       {{"PLU", 0, 50}}},
      {"fiscal loss, statutory gain",
       2,
       2,
       false,
       0,
       1000,
       {{11, 10000}, {14, 1100}},
       {{11, 10000}, {14, 900}},
       {{"MIN", 100, 0}, {"PLU", 0, 100}}},
  };
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.nome);
    Exec("DELETE FROM TotaliCespiti");
    // The configuration is rewritten for each case because the depreciation type varies: with 1 no
    // statutory amounts are expected, with 2 the statutory columns yield their own gain or loss.
    Config("BCES", "01", causali + QString("FlTipoAmmortamento=%1").arg(c.tipoAmmortamento));
    Totali(*company, 2026, c.fiscali, c.civilistici);
    TValoriVendita valori;
    const int n = ces->CalcoloVendita(1, 2026, 2026, c.tipoVen, c.parziale, c.valoreVen, 0, c.importoVen, valori);
    // Must stop the test on a mismatch, since the loop below uses n to index both the proposals
    // and the expected list.
    ASSERT_EQ(n, int(c.attesi.size()));
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(valori[size_t(i)].IdCausale, c.attesi[size_t(i)].causale) << i;
      EXPECT_NEAR(double(valori[size_t(i)].Importo), c.attesi[size_t(i)].importo, 1e-6) << i;
      EXPECT_NEAR(double(valori[size_t(i)].ImportoC), c.attesi[size_t(i)].importoC, 1e-6) << i;
    }
    // Without an active revaluation the sale value is the cost.
    EXPECT_NEAR(double(ces->CalcoloValoreCessione(1, 2026, 2026, 0)), 10000, 1e-6);
  }
}

TEST_P(FixedAssetsTest, RevaluationsCountForTheirDeferralYears) {
  // The revaluations are booked in 2021 and 2022, so these years need records; the previous and
  // next numbers chain them up to 2024.
  for (int e : {2021, 2022, 2023})
    Exec(
        QString("INSERT INTO ProtContabili (Esercizio, DataInizio, DataFine, NumeroMesi, EsercizioPrec, EsercizioSucc) "
                "VALUES (%1, '%1-01-01 00:00:00.000', '%1-12-31 00:00:00.000', 12, %2, %3)")
            .arg(e)
            .arg(e - 1)
            .arg(e + 1));
  auto movimento = [&](int k, int esercizio, const char* causale, double importo, int immobile) {
    tavotest::InsertRow(*company, "MovCespiti",
                        {{"KMovCespiti", k},
                         {"IdScheda", 1},
                         {"Esercizio", esercizio},
                         {"IdCausale", causale},
                         {"Importo", importo},
                         {"ImportoC", 0},
                         {"FlLibero02", immobile}});
  };
  // Of the four movements only this one qualifies, so 300 is the amount to look for in every later
  // check; the others each fail one condition.
  movimento(1, 2021, "RIV", 300, 1);
  movimento(2, 2021, "RIV", 40, 0);  // not a building revaluation
  movimento(3, 2021, "AMO", 70, 1);  // not a revaluation class
  movimento(4, 2022, "RIV", 0, 1);   // nothing to count
  Totali(*company, 2021, {{11, 10000}}, {});

  // No kind active: nothing computed, the map left as it was.
  Config("BCES", "01", "NumEserciziDiffAmmortamento=3\r\nFlRifNormativo=0\r\nFlTipoGestioneRivImm=1");
  // The entry with key 99 is a marker: if the inactive call cleared or filled the map, its size
  // would no longer be 1.
  TXTotaliRivalutazione mappa{{99, {}}};
  EXPECT_FALSE(ces->RivalutazioneImmobiliAttiva());
  EXPECT_FALSE(ces->RivalutazioneBeniAttiva());
  EXPECT_EQ(ces->RivalutazioniFiscali_ElaboraSchede(0, 0, 0, 0, 0, 2021, 1, mappa), 0);
  EXPECT_EQ(mappa.size(), 1u);
  EXPECT_NEAR(double(ces->CalcoloValoreCessione(1, 2021, 2021, 0)), 10000, 1e-6);

  // FlRifNormativo changes from 0 to 1, which activates the building revaluations; the limits are
  // three years for depreciation and six for the sale value.
  Config("BCES", "01",
         "NumEserciziDiffAmmortamento=3\r\nNumEserciziDiffValoreCessione=6\r\nFlRifNormativo=1\r\n"
         "FlTipoGestioneRivImm=1");
  ASSERT_TRUE(ces->RivalutazioneImmobiliAttiva());
  // Three years of deferral count the year of the revaluation itself: 2021, 2022 and 2023 are in,
  // 2024 is out. Element 10 is Totale11, the column that also holds the cost.
  for (auto [anno, conta] : {std::pair{2021, true}, {2022, true}, {2023, true}, {2024, false}}) {
    SCOPED_TRACE(anno);
    EXPECT_EQ(ces->RivalutazioniFiscali_ElaboraSchede(0, 0, 0, 0, 0, anno, 1, mappa), conta ? 1 : 0);
    if (conta) {
      EXPECT_NEAR(double(mappa.at(1)[10]), 300, 1e-6);
    }
    TXTotaliCespiti valori;
    EXPECT_NEAR(double(ces->RivalutazioniFiscali_ElaboraTotaliScheda(1, 0, 0, 0, anno, 1, valori)), 0, 1e-6);
    EXPECT_NEAR(double(valori[10]), conta ? 300 : 0, 1e-6);
  }
  // Sold in 2024: the depreciation still counts it that year, not after.
  Exec("UPDATE SchedeCespiti SET DataCessione = '2024-05-01 00:00:00.000'");
  EXPECT_EQ(ces->RivalutazioniFiscali_ElaboraSchede(0, 0, 0, 0, 0, 2024, 1, mappa), 1);
  EXPECT_EQ(ces->RivalutazioniFiscali_ElaboraSchede(0, 0, 0, 0, 0, 2025, 1, mappa), 0);
  // The argument before the map selects the rule: 1 applies the depreciation limit, 2 the sale
  // value limit, 3 none. Six years from 2021 end with 2026, so 2027 no longer counts.
  EXPECT_EQ(ces->RivalutazioniFiscali_ElaboraSchede(0, 0, 0, 0, 0, 2026, 2, mappa), 1)
      << "six years for the sale value";
  EXPECT_EQ(ces->RivalutazioniFiscali_ElaboraSchede(0, 0, 0, 0, 0, 2027, 2, mappa), 0) << "and no sale-year rule";
  EXPECT_EQ(ces->RivalutazioniFiscali_ElaboraSchede(0, 0, 0, 0, 0, 2024, 3, mappa), 1) << "no deferral limit";
  // The sale value leaves the revaluation out (six years of deferral).
  EXPECT_NEAR(double(ces->CalcoloValoreCessione(1, 2021, 2021, 0)), 9700, 1e-6);
  EXPECT_FALSE(ces->RivalutazioniFiscali_ControllaEsercizio(2021, 0, 2021));
  EXPECT_TRUE(ces->RivalutazioniFiscali_ControllaEsercizio(2019, 1, 2030)) << "an unknown year";
}

TAVO_INSTANTIATE_BACKENDS(FixedAssetsTest);

}  // namespace
