// Lot rules: codes from the configuration and from lot classes, the yearly
// lot counter, lot records with their dates and expiry, the dates of a
// document's lots and the traceability state of lots.
#include "DMIBaseTestSupport.h"
#include "erp/base/BaseRulesFixture.h"
#include "erp/base/CodiciDocumento.h"
#include "erp/base/DMI_Base.h"
#include "framework/config/ConfigTestSupport.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDizionario.h"
#include "framework/data/XSchema.h"

using namespace baserules;

namespace {

// Runs the lot rules of TDMIBbas against a company database and checks the codes, numbers, dates
// and messages they produce. LotsTest pins the working date to 15 June 2026 and the fiscal year to
// 2026, and its helpers write the configuration row, lots and lot classes that a case needs before
// the rule is called. Several tests walk a table of cases over one database, so rows and counters
// left by an earlier case can matter to a later one. TraceabilityTest uses a separate fixture
// whose tests choose which add-on tables exist when Init runs.
class LotsTest : public BaseRulesTest {
 protected:
  void SetUp() override {
    BaseRulesTest::SetUp();
    // GTEST_SKIP or a fatal failure in the base SetUp returns from that function alone, so the
    // state must be tested here before going on.
    if (IsSkipped() || HasFatalFailure()) return;
    store = std::make_unique<configtest::InstalledStore>();
    SetUtenteCorrenteProvider([] {
      TDatiUtenteCorrente u;
      u.Data = QDate(2026, 6, 15);
      return u;
    });
    // The fiscal year is independent of the lot's date: a lot dated in 2024 still gets 26 from a
    // fiscal year piece.
    ApplConfig.EsercizioAttuale = 2026;
  }
  // The provider and the configuration are global, so they are put back before the next test; the
  // base fixture is taken down last.
  void TearDown() override {
    SetUtenteCorrenteProvider({});
    store.reset();
    XZT4Config = nullptr;
    BaseRulesTest::TearDown();
  }
  // Replaces the whole option text, so a key that a case leaves out does not carry over from the
  // case before.
  void Lotti(const char* options) {
    store->rows->Set("SLOT", "01", options);
    (*store)->Clear();
  }
  void Lot(const char* prodotto, const char* lotto) {
    Exec("INSERT INTO Lotti ( IdProdotto, IdLotto ) VALUES ( :p, :l )", {{"p", prodotto}, {"l", lotto}});
  }
  // Each piece is a criterion, a length and a literal value. NumOrdine counts from 1 in list
  // order, which is the order in which the pieces appear in the code.
  void Class(const char* classe, int utilizzo, const std::vector<std::tuple<int, int, const char*>>& pezzi) {
    Exec("INSERT INTO LottiClassi ( IdClasseLotto, FlUtilizzo ) VALUES ( :c, :u )", {{"c", classe}, {"u", utilizzo}});
    int ordine = 0;
    for (const auto& [criterio, lunghezza, valore] : pezzi) {
      Exec(
          "INSERT INTO LottiClassiD ( IdClasseLotto, NumOrdine, Criterio, Lunghezza, Valore ) VALUES ( :c, :n, :k, :l, :v )",
          {{"c", classe}, {"n", ++ordine}, {"k", criterio}, {"l", lunghezza}, {"v", valore}});
    }
  }
  // Presets IdLotto to "keep" and UltProtolloLotto to -7, values no rule here produces, so a case
  // expecting them proves that the rule wrote nothing. FlAggProtocolli stays as Inizializza leaves
  // it.
  TXParamGeneraCodiceLotto Param(DayNumber data, const char* prodotto = "", const char* classe = "") {
    TXParamGeneraCodiceLotto p;
    p.Inizializza();
    p.IdProdotto = prodotto;
    p.IdClasseLotto = classe;
    p.DataCreazione = data;
    p.IdLotto = "keep";
    p.UltProtolloLotto = -7;
    return p;
  }
  std::unique_ptr<configtest::InstalledStore> store;
};

// With FlCalcoloLotto=2 the number comes from the lots on file: the highest numeric suffix after
// the prefix, plus one. For March 2024 the prefix is 202403, the highest suffix is 007, and the
// result is 202403008; 202404050 has another prefix and does not count.
TEST_P(LotsTest, CodesFromTheConfiguration) {
  Lot("P", "202403001");
  Lot("P", "202403007");
  Lot("P", "202404050");
  Lot("P", "2025ABC");
  // DimLottoProt is a minimum width filled with zeros, and 0 means no filling, so prefix 2025 with
  // number 1 gives 20251. The suffix ABC is passed over. In the week case, 15 March 2024 gives
  // week 11, day 075 (31 + 29 + 15) and day 15, followed by counter 01.
  const struct {
    const char* name;
    const char* options;
    DayNumber data;
    const char* code;
    int number;
  } cases[] = {
      {"year and month, next after the highest",
       "FlCalcoloLotto=2\nCodLottoC1=2\nCodLottoC2=3\nCodLottoC3=0\nDimLottoEA=4\nDimLottoProt=3", Day(2024, 3, 15),
       "202403008", 8},
      {"first of its prefix", "FlCalcoloLotto=2\nCodLottoC1=2\nCodLottoC2=3\nDimLottoEA=4\nDimLottoProt=3",
       Day(2024, 5, 2), "202405001", 1},
      {"suffix not a number", "FlCalcoloLotto=2\nCodLottoC1=2\nDimLottoEA=4\nDimLottoProt=0", Day(2025, 1, 1), "20251",
       1},
      {"week, day of the year, day of the month",
       "FlCalcoloLotto=2\nCodLottoC1=4\nCodLottoC2=5\nCodLottoC3=6\nDimLottoProt=2", Day(2024, 3, 15),
       "1107515"
       "01",
       1},
      {"fiscal year in two digits", "FlCalcoloLotto=2\nCodLottoC1=1\nDimLottoEA=2\nDimLottoProt=1", Day(2024, 3, 15),
       "261", 1},
      // Without a prefix every code counts: the highest numeric one is 202404050.
      {"a year width other than 2 or 4 gives nothing",
       "FlCalcoloLotto=2\nCodLottoC1=2\nCodLottoC2=9\nDimLottoEA=3\nDimLottoProt=4", Day(2024, 3, 15), "202404051",
       202404051},
      {"reference date 0 is the working date",
       "FlCalcoloLotto=2\nCodLottoC1=2\nCodLottoC2=6\nDimLottoEA=2\nDimLottoProt=2", 0, "261501", 1},
      {"no computation", "FlCalcoloLotto=0\nCodLottoC1=2", Day(2024, 3, 15), "keep", -7},
  };
  // No case stores the code it generates, so the cases do not affect each other's highest number.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Lotti(c.options);
    presenter->Clear();
    TXParamGeneraCodiceLotto p = Param(c.data);
    rules->GeneraCodiceLotto(p);
    EXPECT_EQ(p.IdLotto, c.code);
    EXPECT_EQ(p.UltProtolloLotto, c.number);
    EXPECT_TRUE(Shown().isEmpty());
  }
}

// With FlCalcoloLotto=1 the number comes from the ProtLotti row of the fiscal year. The row holds
// the last number taken, and the code shows that number plus one.
TEST_P(LotsTest, YearlyCounterIsCreatedAndTakenOnlyWhenAsked) {
  Lotti("FlCalcoloLotto=1\nCodLottoC1=1\nDimLottoEA=4\nDimLottoProt=4");
  TXParamGeneraCodiceLotto p = Param(Day(2026, 6, 1));
  // With the flag off the rule still creates the missing row, but leaves it at 0, so asking again
  // yields 1 again.
  p.FlAggProtocolli = false;
  rules->GeneraCodiceLottoDaCFG(p);
  EXPECT_EQ(p.IdLotto, "20260001");
  EXPECT_EQ(Scalar("SELECT Progressivo FROM ProtLotti WHERE Esercizio = 2026").toInt(), 0) << "row made with 0";
  rules->GeneraCodiceLottoDaCFG(p);
  EXPECT_EQ(p.UltProtolloLotto, 1) << "a preview shows the same number again";
  p.FlAggProtocolli = true;
  // The first number taken is 1, the one already previewed, because the previews did not move the
  // counter.
  for (int expected : {1, 2, 3}) {
    rules->GeneraCodiceLottoDaCFG(p);
    EXPECT_EQ(p.UltProtolloLotto, expected);
  }
  EXPECT_EQ(p.IdLotto, "20260003");
  EXPECT_EQ(Scalar("SELECT Progressivo FROM ProtLotti WHERE Esercizio = 2026").toInt(), 3);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ProtLotti").toInt(), 1);

  // Inside the caller's transaction the number goes back with it.
  conn->StartTransaction();
  // The counter goes from 3 to 4 within the open transaction; the rollback returns it to 3, so the
  // next call gives 4 again.
  rules->GeneraCodiceLottoDaCFG(p);
  EXPECT_EQ(p.UltProtolloLotto, 4);
  conn->Rollback();
  rules->GeneraCodiceLottoDaCFG(p);
  EXPECT_EQ(p.UltProtolloLotto, 4);
  EXPECT_TRUE(Shown().isEmpty());
}

// Two rule objects on separate connections take numbers in turn. A counter held in memory by
// either one would repeat numbers; the unbroken run from 1 to 6 shows that each call sees what the
// other session took.
TEST_P(LotsTest, TwoSessionsNeverShareACounterNumber) {
  Lotti("FlCalcoloLotto=1\nCodLottoC1=0\nDimLottoProt=0");
  // Declared before otherRules, which is given a bare pointer to it, so the connection is
  // destroyed after the object using it.
  auto other = OpenCompanyTables(*db);
  TDMIBbas otherRules;
  otherRules.SetDatabase(other.get());
  QList<int> numbers;
  for (int i = 0; i < 3; ++i) {
    for (TDMIBbas* r : {rules.get(), &otherRules}) {
      TXParamGeneraCodiceLotto p = Param(Day(2026, 6, 1));
      r->GeneraCodiceLottoDaCFG(p);
      numbers << p.UltProtolloLotto;
    }
  }
  EXPECT_EQ(numbers, (QList<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(Scalar("SELECT Progressivo FROM ProtLotti WHERE Esercizio = 2026").toInt(), 6);
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join("|").toStdString();
}

// A class given in the parameters, or else the product's class, builds the code in place of the
// configuration. For 20 May 2026, CL1 gives LT (trimmed), 26, half year 1, four-month period 2,
// quarter 2, month 05 and counter 001. In November the period digits become 2, 3 and 4.
TEST_P(LotsTest, CodesFromALotClass) {
  // literal, year, half year, four-month period, quarter, month, counter
  Class("CL1", 0, {{0, 0, " LT "}, {2, 2, ""}, {7, 0, ""}, {8, 0, ""}, {9, 0, ""}, {3, 0, ""}, {10, 3, ""}});
  // FlUtilizzo 1 takes the class out of use: the parameters stay untouched and the configuration
  // is not used as a fallback.
  Class("OFF", 1, {{0, 0, "X"}});
  // Criterion 11 numbers from the lots on file. X99 makes the next number 100, which does not fit
  // in two digits, so the code is emptied, the number set to 0 and a message shown.
  Class("C11", 0, {{0, 0, "X"}, {11, 2, ""}});
  // Criterion 10 uses the yearly counter and needs a length; with 0 the rule reports an error and
  // leaves the counter where it was.
  Class("C10", 0, {{0, 0, "Y"}, {10, 0, ""}});
  // In a LIKE pattern the underscore would also match AB05 and lead to 06. Taken literally, A_ has
  // no lots yet, so the number is 01, and the closing Z follows it.
  Class("CW", 0, {{0, 0, "A_"}, {11, 2, ""}, {0, 0, "Z"}});
  // The second fiscal year piece has width 3, which is neither 2 nor 4, and adds nothing. Without
  // a counter piece the number is 0.
  Class("CD", 0, {{4, 0, ""}, {5, 0, ""}, {6, 0, ""}, {1, 4, ""}, {1, 3, ""}});
  Exec(
      "INSERT INTO Articoli ( IdProdotto, DsProdotto, IdClasseLotto ) VALUES ( 'P1', 'Con classe', 'CL1' ), "
      "( 'P0', 'Senza classe', '' )");
  Lot("P", "X99");
  Lot("P", "AB05");
  Lotti("FlCalcoloLotto=2\nCodLottoC1=2\nDimLottoEA=4\nDimLottoProt=2");
  const QString overflow = "Impossibile generare il lotto, il progressivo eccede la lunghezza definita";
  const QString length = "Il valore inserito nel campo lunghezza, relativo al progressivo, non è corretto";
  const struct {
    const char* name;
    const char* prodotto;
    const char* classe;
    DayNumber data;
    const char* code;
    int number;
    QString message;
  } cases[] = {
      {"every date piece of May and the counter",
       "",
       "CL1",
       Day(2026, 5, 20),
       "LT26122"
       "05"
       "001",
       1,
       {}},
      {"the product's class",
       "P1",
       "",
       Day(2026, 11, 2),
       "LT26234"
       "11"
       "002",
       2,
       {}},
      {"product without class: the configuration", "P0", "", Day(2026, 1, 2), "202601", 1, {}},
      {"class out of use: nothing", "", "OFF", Day(2026, 5, 20), "keep", -7, {}},
      {"counter piece beyond its length", "", "C11", Day(2026, 5, 20), "", 0, overflow},
      {"counter piece of length 0", "", "C10", Day(2026, 5, 20), "", 0, length},
      {"the prefix's wildcards match themselves", "", "CW", Day(2026, 5, 20), "A_01Z", 1, {}},
      {"week, day of year, day of month, fiscal years", "", "CD", Day(2026, 3, 15), "11074152026", 0, {}},
  };
  // The order matters for the two CL1 cases: they share the yearly counter, so the second expects
  // 002.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    presenter->Clear();
    TXParamGeneraCodiceLotto p = Param(c.data, c.prodotto, c.classe);
    rules->GeneraCodiceLotto(p);
    EXPECT_EQ(p.IdLotto, c.code);
    EXPECT_EQ(p.UltProtolloLotto, c.number);
    EXPECT_EQ(Shown(), c.message.isEmpty() ? QStringList{} : QStringList{c.message});
  }
  // The two CL1 codes alone moved the yearly counter; the failed C10 case and the codes numbered
  // from existing lots did not.
  EXPECT_EQ(Scalar("SELECT Progressivo FROM ProtLotti WHERE Esercizio = 2026").toInt(), 2);
}

// FlTipoDataCreazione picks the creation date: 1 for registration, 2 for document, and the working
// date for other values or a missing document date. Expiry adds the product's GGScadenzaLotto
// days, so 10 January plus 30 is 9 February; without a shelf life it is 31 December 2100. An empty
// lot type becomes A.
TEST_P(LotsTest, InserisciNuovoLottoDatesAndExpiry) {
  Exec(
      "INSERT INTO Articoli ( IdProdotto, DsProdotto, GGScadenzaLotto ) VALUES ( 'FRESCO', 'Fresco', 30 ), "
      "( 'SECCO', 'Secco', 0 )");
  auto lotti = std::make_unique<TXClientTable>();
  lotti->SetDBConnection(conn.get());
  lotti->SetXTableName("Lotti");
  lotti->SetXWhereVuoto("IdProdotto = ''");
  const struct {
    const char* name;
    int tipoData;
    const char* prodotto;
    const char* lotto;
    const char* tipoLotto;
    DayNumber documento, registrazione;
    QDate creazione, scadenza;
    const char* tipoAtteso;
  } cases[] = {
      {"registration date, shelf life", 1, "FRESCO", "L1", "", Day(2026, 1, 5), Day(2026, 1, 10), QDate(2026, 1, 10),
       QDate(2026, 2, 9), "A"},
      {"document date", 2, "FRESCO", "L2", "B", Day(2026, 1, 5), Day(2026, 1, 10), QDate(2026, 1, 5), QDate(2026, 2, 4),
       "B"},
      {"working date", 0, "FRESCO", "L3", "", Day(2026, 1, 5), Day(2026, 1, 10), QDate(2026, 6, 15), QDate(2026, 7, 15),
       "A"},
      {"no document date: working date", 2, "FRESCO", "L4", "", 0, Day(2026, 1, 10), QDate(2026, 6, 15),
       QDate(2026, 7, 15), "A"},
      {"unknown kind: working date", 7, "FRESCO", "L5", "", Day(2026, 1, 5), Day(2026, 1, 10), QDate(2026, 6, 15),
       QDate(2026, 7, 15), "A"},
      {"the base lot never expires", 1, "FRESCO", "base", "", Day(2026, 1, 5), Day(2026, 1, 10), QDate(2026, 1, 10),
       QDate(2100, 12, 31), "A"},
      {"no shelf life", 1, "SECCO", "L1", "", Day(2026, 1, 5), Day(2026, 1, 10), QDate(2026, 1, 10),
       QDate(2100, 12, 31), "A"},
      {"unknown product", 1, "NONE", "L1", "", Day(2026, 1, 5), Day(2026, 1, 10), QDate(2026, 1, 10),
       QDate(2100, 12, 31), "A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The base lot is configured as BASE while the case passes "base", so the comparison must
    // ignore case for that lot to get the far expiry date.
    Lotti(QString("IdLottoBase=BASE\nFlTipoDataCreazione=%1").arg(c.tipoData).toLatin1().constData());
    EXPECT_TRUE(rules->InserisciNuovoLotto(lotti.get(), c.prodotto, c.lotto, c.tipoLotto, tipodoc::kFatturaFornitore,
                                           c.documento, c.registrazione, true));
    QSqlQuery q = conn->ExecSQL(
        "SELECT DataCreazione, DataScadenza, FlTipoLotto, FlTipoDocumento FROM Lotti "
        "WHERE IdProdotto = :p AND IdLotto = :l",
        {{"p", c.prodotto}, {"l", c.lotto}});
    ASSERT_TRUE(q.next());
    // A date column may come back as text or as a date and time, depending on the backend; for
    // text the first ten characters are the ISO date.
    auto day = [](const QVariant& v) {
      return v.userType() == QMetaType::QString ? QDate::fromString(v.toString().left(10), Qt::ISODate)
                                                : v.toDateTime().date();
    };
    EXPECT_EQ(day(q.value(0)), c.creazione);
    EXPECT_EQ(day(q.value(1)), c.scadenza);
    EXPECT_EQ(q.value(2).toString(), c.tipoAtteso);
    EXPECT_EQ(q.value(3).toInt(), 11);
  }
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join("|").toStdString();

  // A lot that exists already: reported, nothing left pending.
  EXPECT_FALSE(rules->InserisciNuovoLotto(lotti.get(), "FRESCO", "L1", "", tipodoc::kFatturaFornitore, 0, 0, true));
  // FRESCO with L1 was inserted by the first case, so this second insert collides with it.
  ASSERT_EQ(presenter->Shown().size(), 1u);
  EXPECT_TRUE(Shown().first().startsWith("Errore in creazione anagrafica lotto <L1>. Errore: "))
      << Shown().first().toStdString();
  // A table left in insert state would carry the rejected record into the next call, so the
  // failure must cancel it.
  EXPECT_NE(lotti->State(), dsInsert);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM Lotti").toInt(), int(std::size(cases)));
  EXPECT_TRUE(rules->InserisciNuovoLotto(lotti.get(), "SECCO", "L9", "", tipodoc::kFatturaFornitore, 0, 0, true))
      << "the table is usable again";
}

// With the last argument false the rule writes into the record the caller is already editing and
// leaves posting to the caller. P is not in Articoli here, hence the far expiry date.
TEST_P(LotsTest, InserisciNuovoLottoWithoutRegisteringFillsTheCurrentRecord) {
  Lotti("FlTipoDataCreazione=1");
  auto lotti = OneRecord({{"IdProdotto", ftWideString},
                          {"IdLotto", ftWideString},
                          {"DataCreazione", ftDateTime},
                          {"DataScadenza", ftDateTime},
                          {"FlTipoLotto", ftWideString},
                          {"FlTipoDocumento", ftInteger}},
                         {"", "", QVariant(), QVariant(), "", 0});
  lotti->Edit();
  EXPECT_TRUE(
      rules->InserisciNuovoLotto(lotti.get(), "P", "L7", "", tipodoc::kMovimentoMagazzino, 0, Day(2026, 2, 3), false));
  EXPECT_EQ(lotti->State(), dsEdit) << "not posted";
  EXPECT_EQ(lotti->FieldByName("IdLotto")->AsString(), "L7");
  EXPECT_EQ(lotti->FieldByName("DataCreazione")->AsDateTime().date(), QDate(2026, 2, 3));
  EXPECT_EQ(lotti->FieldByName("DataScadenza")->AsDateTime().date(), QDate(2100, 12, 31));
  EXPECT_EQ(lotti->FieldByName("FlTipoLotto")->AsString(), "A");
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM Lotti").toInt(), 0);
}

// Needs no database, because the rule reads the document header record it is given, so this is a
// plain TEST that runs once.
TEST(LotDates, GetDataXLottiByDocumentType) {
  TDMIBbas rules;
  const DayNumber mov = Day(2026, 1, 1), doc = Day(2026, 2, 2), est = Day(2026, 3, 3), data = Day(2026, 4, 4);
  // The four dates all differ, so each expected value shows which source was chosen.
  auto testa = [&](const char* rif) {
    return OneRecord({{"DataMovimento", ftDateTime},
                      {"DataDocumento", ftDateTime},
                      {"DataDocEsterno", ftDateTime},
                      {"RifDocumento", ftWideString}},
                     {dateTimeFromDayNumber(mov), dateTimeFromDayNumber(doc), dateTimeFromDayNumber(est), rif});
  };
  const auto conRif = testa("R1");
  const auto senzaRif = testa("");
  // The same document type can change source with the first argument: 23 gives the movement date
  // for 1 and the external document date for 0. For 0, types 99 and 199 use the document date when
  // RifDocumento is filled and the movement date otherwise. Types 112, 114 and 214 return the date
  // passed in.
  const struct {
    int tipoData, tipoDoc;
    bool rif;
    DayNumber expected;
  } cases[] = {
      {1, 23, true, mov},   {1, 99, true, mov},   {1, 199, false, mov}, {1, 96, true, data},  {1, 112, true, data},
      {1, 114, true, data}, {1, 214, true, data}, {1, 11, true, doc},   {1, 1, true, doc},    {0, 10, true, est},
      {0, 11, true, est},   {0, 13, true, est},   {0, 23, true, est},   {0, 96, true, est},   {0, 99, true, doc},
      {0, 99, false, mov},  {0, 199, true, doc},  {0, 199, false, mov}, {0, 112, true, data}, {0, 114, true, data},
      {0, 214, true, data}, {0, 1, true, doc},    {2, 11, true, est},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.tipoData) + "/" + std::to_string(c.tipoDoc) + (c.rif ? " rif" : ""));
    EXPECT_EQ(rules.GetDataXLotti(c.tipoData, c.tipoDoc, (c.rif ? conRif : senzaRif).get(), data), c.expected);
  }
  EXPECT_EQ(rules.GetDataXLotti(1, tipodoc::kFatturaCliente, nullptr, data), data) << "no header";
}

// Traceability needs the configuration facts of the base module.
class TraceabilityTest : public basetest::DMIBaseTest {
 protected:
  // Init is left to the tests, since its result depends on which add-on tables exist at that
  // moment.
  void SetUp() override {
    DMIBaseTest::SetUp();
    if (!company) GTEST_SKIP() << "backend not available";
    rules = std::make_unique<TDMIBbas>();
    rules->SetDatabase(company.get());
    // Supplier document causals lead to a warehouse causal, and it is the warehouse causal that
    // decides on tracing. BN has none, so it can never be traced.
    Exec(
        "INSERT INTO CausaliBolleFor ( IdCausale, IdCausaleMaga ) VALUES ( 'BF', 'CA' ), ( 'BS', 'SV' ), ( 'BN', '' )");
    Exec("INSERT INTO CausaliFattFor ( IdCausale, IdCausaleMaga ) VALUES ( 'FF', 'CA' )");
    // Document row 1 holds lots L1 and L2, row 2 holds L1, and row 3 holds L9, which is never
    // entered in BLCElementi.
    Exec(
        "INSERT INTO DettQtaDoc ( FlTipoDocumento, KTestaDoc, KRigoDoc, KDettQta, IdProdotto, IdLotto ) VALUES "
        "( 10, 1, 1, 1, 'P', 'L1' ), ( 10, 1, 1, 2, 'P', 'L2' ), ( 10, 1, 2, 3, 'P', 'L1' ), ( 10, 1, 3, 4, 'P', 'L9' )");
  }
  // The tracking add-on: its two tables, made from their descriptors.
  void InstallTracking() {
    for (const char* table : {"BLCCausaliMaga", "BLCElementi"}) {
      TXTabellaDef def;
      ASSERT_TRUE(def.Apri(tavotest::DictionaryDir() + table + ".deft", ""));
      for (const QString& sql : SchemaTableDDL(def, table, company->TipoDataBase())) Exec(sql);
    }
    // FlTipoMovimento decides whether a causal is traced, and the four causals cover values 0 to
    // 3. FlInviato is the state the queries return; L1 exists for both P and Q with different
    // states, so a lookup by lot alone would be caught.
    Exec(
        "INSERT INTO BLCCausaliMaga ( IdCausale, FlTipoMovimento ) VALUES ( 'CA', 0 ), ( 'SV', 2 ), ( 'RI', 3 ), "
        "( 'XX', 1 )");
    Exec(
        "INSERT INTO BLCElementi ( IdProdotto, IdLotto, FlInviato ) VALUES ( 'P', 'L1', 0 ), ( 'P', 'L2', 2 ), "
        "( 'Q', 'L1', 1 )");
  }
  void InstallTrackingElementsOnly() {
    TXTabellaDef def;
    ASSERT_TRUE(def.Apri(tavotest::DictionaryDir() + "BLCElementi.deft", ""));
    for (const QString& sql : SchemaTableDDL(def, "BLCElementi", company->TipoDataBase())) Exec(sql);
    Exec("INSERT INTO BLCElementi ( IdProdotto, IdLotto, FlInviato ) VALUES ( 'P', 'L1', 0 ), ( 'P', 'L2', 2 )");
  }
  void TearDown() override {
    // The rules hold a pointer to the company connection, so they go before the base fixture
    // releases it.
    rules.reset();
    DMIBaseTest::TearDown();
  }
  std::unique_ptr<TDMIBbas> rules;
};

// Here the add-on tables exist before Init, so tracing is on. A result of -1 means not traced or
// not recorded, which differs from 0, a valid state.
TEST_P(TraceabilityTest, CausalsAndStatesOfTracedLots) {
  InstallTracking();
  Init();
  EXPECT_EQ(rules->BLCCheckCausaleAttiva("CA"), 0);
  EXPECT_EQ(rules->BLCCheckCausaleAttiva("RI"), 3);
  EXPECT_EQ(rules->BLCCheckCausaleAttiva("ZZ"), -1);
  // Types 10 and 11 look the causal up in their own tables, so BF is unknown to type 11. They
  // accept movement type 0, while type 99 takes the warehouse causal directly and accepts 0 and 2.
  // Type 1 is not traced.
  const struct {
    short tipo;
    const char* causale;
    bool expected;
  } causali[] = {{10, "BF", true},  {10, "BS", false}, {10, "BN", false}, {10, "ZZ", false},
                 {11, "FF", true},  {11, "BF", false}, {99, "CA", true},  {99, "SV", true},
                 {99, "RI", false}, {99, "XX", false}, {1, "BF", false}};
  for (const auto& c : causali) {
    SCOPED_TRACE(std::to_string(c.tipo) + " " + c.causale);
    EXPECT_EQ(rules->BLCTestCausaleDoc(c.tipo, c.causale), c.expected);
  }
  // Row 1 has L1 in state 0 and L2 in state 2, and the larger one is returned.
  EXPECT_EQ(rules->BLCStatoProdotto(tipodoc::kBollaFornitore, 1, 1, "P", "BF"), 2)
      << "the highest state of the row's lots";
  EXPECT_EQ(rules->BLCStatoProdotto(tipodoc::kBollaFornitore, 1, 2, "P", "BF"), 0);
  EXPECT_EQ(rules->BLCStatoProdotto(tipodoc::kBollaFornitore, 1, 3, "P", "BF"), -1) << "lot not recorded";
  // The row supplies the lots L1 and L2, but the state is looked up under Q, where L1 has state 1.
  EXPECT_EQ(rules->BLCStatoProdotto(tipodoc::kBollaFornitore, 1, 1, "Q", "BF"), 1)
      << "the product asked for, not the row's";
  EXPECT_EQ(rules->BLCStatoProdotto(tipodoc::kBollaFornitore, 1, 1, "P", "BS"), -1) << "causal not traced";
  EXPECT_EQ(rules->BLCStatoProdotto(tipodoc::kBollaFornitore, 1, 1, "", "BF"), -1);
  EXPECT_EQ(rules->BLCStatoProdottoLotto(tipodoc::kMovimentoMagazzino, "CA", "P", "L2"), 2);
  EXPECT_EQ(rules->BLCStatoProdottoLotto(tipodoc::kMovimentoMagazzino, "CA", "P", "L9"), -1);
  EXPECT_EQ(rules->BLCStatoProdottoLotto(tipodoc::kMovimentoMagazzino, "CA", "P", ""), -1);
  EXPECT_EQ(rules->BLCStatoProdottoLotto(tipodoc::kMovimentoMagazzino, "RI", "P", "L2"), -1);
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join("|").toStdString();
}

// With neither add-on table present the queries must answer "not traced" without showing a
// database error to the user.
TEST_P(TraceabilityTest, WithoutTheTrackingAddOnNothingIsTraced) {
  Init();
  EXPECT_EQ(rules->BLCCheckCausaleAttiva("CA"), -1);
  EXPECT_FALSE(rules->BLCTestCausaleDoc(tipodoc::kBollaFornitore, "BF"));
  EXPECT_EQ(rules->BLCStatoProdotto(tipodoc::kBollaFornitore, 1, 1, "P", "BF"), -1);
  EXPECT_EQ(rules->BLCStatoProdottoLotto(tipodoc::kMovimentoMagazzino, "CA", "P", "L2"), -1);
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join("|").toStdString();
}

// Whether lot states are read is settled during Init, so creating BLCElementi afterwards does not
// turn them on, even though the rows for P are there.
TEST_P(TraceabilityTest, AddOnTablesWithoutTheSwitchTraceNothing) {
  InstallTracking();
  // The company was initialised before the add-on was installed.
  Exec("DROP TABLE BLCElementi");
  Init();
  // Puts back the elements table alone; BLCCausaliMaga was never dropped, which is why the causal
  // test below still succeeds.
  InstallTrackingElementsOnly();
  EXPECT_TRUE(rules->BLCTestCausaleDoc(tipodoc::kBollaFornitore, "BF")) << "the causal test reads only the causals";
  EXPECT_EQ(rules->BLCStatoProdotto(tipodoc::kBollaFornitore, 1, 1, "P", "BF"), -1);
  EXPECT_EQ(rules->BLCStatoProdottoLotto(tipodoc::kMovimentoMagazzino, "CA", "P", "L2"), -1);
}

// The TEST_P bodies of both fixtures run once for each backend instantiated here.
TAVO_INSTANTIATE_BACKENDS(LotsTest);
TAVO_INSTANTIATE_BACKENDS(TraceabilityTest);

}  // namespace
