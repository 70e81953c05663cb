// Serial numbers: automatic codes from the class structure and the protocol
// counters, the uniqueness scopes and the product checks, on the DEMO drill
// TRP-18V (class "TR", managed from 1 January 2026, serials TR2600001 and
// TR2600002, its counter at 2).
#include <mutex>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

#include "StockFixture.h"
#include "erp/base/CodiciDocumento.h"
#include "erp/stock/DMI_BMat.h"
#include "framework/data/XClientDataSet.h"
#include "framework/data/XFields.h"
#include "framework/config/ConfigTestSupport.h"
#include "framework/data/XErrors.h"
#include "support/TestConnections.h"

namespace {

using stocktest::Day;

// The tests compare this text whole, so the blank at its end is part of the expected message.
const char* kTaken =
    "Errore in creazione codice matricola; controllare i protocolli o i codici matricola presenti in base alla "
    "classe di appartenenza ";
const char* kTooLong = "Impossibile generare la matricola, il progressivo eccede la lunghezza definita";
const char* kBadLength = "Il valore inserito nel campo lunghezza, relativo al progressivo, non è corretto";

// Runs the serial-number module on the company database that the stock fixture opens. The helpers
// write classes, serials, counters and details straight into the tables, so a test sets the exact
// state it needs and then calls the module through mat.
class SerialsTest : public stocktest::StockTest {
 protected:
  void SetUp() override {
    StockTest::SetUp();
    // A skip raised in the base SetUp returns only from that function, so control still comes here
    // on a backend without a company. Without this test the lines below would work on a null
    // database.
    if (!company) return;
    store = std::make_unique<configtest::InstalledStore>();
    Smat("");
    mat.reset(CreaDMIBMat(nullptr));
    mat->SetDatabase(company.get());
  }
  // The module goes first because it holds the company pointer, which the base TearDown may
  // release. After a skipped SetUp both pointers are null and the resets do nothing.
  void TearDown() override {
    mat.reset();
    store.reset();
    StockTest::TearDown();
  }
  // Replaces the whole option text, so options set by an earlier call do not add up. The store is
  // cleared after the row changes, since tests switch options halfway and expect the next call on
  // the same module to follow the new ones.
  void Smat(const QString& options) {
    store->rows->Set("SMAT", "01", options);
    (*store)->Clear();
  }
  // Each piece is criterion, length and value, in the order in which the code is put together. The
  // trailing arguments go to FlUnivoca, Incremento and FlTipoClasse; a tipo of 1 makes the class
  // manual.
  void Class(const QString& classe, const std::vector<std::tuple<int, int, QString>>& pezzi, int univoca = 0,
             int incremento = 1, int tipo = 0) {
    company->ExecSQL(
        "INSERT INTO MATClassi ( IdClasseMat, FlTipoClasse, FlUnivoca, Incremento, FlUtilizzo ) "
        "VALUES ( :c, :t, :u, :i, 0 )",
        {{"c", classe}, {"t", tipo}, {"u", univoca}, {"i", incremento}});
    // Incremented before use, so the pieces are numbered from 1.
    int ordine = 0;
    for (const auto& [criterio, lunghezza, valore] : pezzi)
      company->ExecSQL(
          "INSERT INTO MATClassiD ( IdClasseMat, NumOrdine, Criterio, Lunghezza, Valore ) "
          "VALUES ( :c, :n, :k, :l, :v )",
          {{"c", classe}, {"n", ++ordine}, {"k", criterio}, {"l", lunghezza}, {"v", valore}});
  }
  // Writes the serial directly, without drawing a number, so the counters stay where they are.
  void Serial(const QString& prodotto, const QString& codice, const QString& classe) {
    company->ExecSQL("INSERT INTO MATMatricole ( IdProdotto, IdMatricola, IdClasseMat ) VALUES ( :p, :m, :c )",
                     {{"p", prodotto}, {"m", codice}, {"c", classe}});
  }
  // Deletes before inserting, so it works whether or not the pair already has a counter. The class
  // comes first here and in Stored, while GetProgressivo takes the product first.
  void Counter(const QString& classe, const QString& prodotto, int valore) {
    company->ExecSQL("DELETE FROM MATProtocolli WHERE IdClasseMat = :c AND IdProdotto = :p",
                     {{"c", classe}, {"p", prodotto}});
    company->ExecSQL("INSERT INTO MATProtocolli ( IdClasseMat, IdProdotto, Protocollo ) VALUES ( :c, :p, :v )",
                     {{"c", classe}, {"p", prodotto}, {"v", valore}});
  }
  int Stored(const QString& classe, const QString& prodotto) {
    return company
        ->ScalarValue("SELECT Protocollo FROM MATProtocolli WHERE IdClasseMat = :c AND IdProdotto = :p",
                      {{"c", classe}, {"p", prodotto}})
        .toInt();
  }
  QString Code(const QString& prodotto, const QString& classe, DayNumber data, QString* msg = nullptr) {
    // The message starts out non-empty, so a test that expects "" proves that the call cleared it
    // and did not merely leave it alone.
    QString err = "keep";
    const QString code = mat->GeneraCodiceMatricola(prodotto, classe, data, err);
    if (msg) *msg = err;
    return code;
  }

  // A stock-movement row of the causal and its serial detail.
  void StockDetail(const QString& causale, int tipoMovimento, const QString& matricola = "TR2600001") {
    // The detail points to its movement through KRigoDoc, so the same key must go into both rows.
    const int k = NextKey("MovMagazzino", "KMovMag");
    company->ExecSQL("INSERT INTO MovMagazzino ( KMovMag, IdProdotto, IdCausale ) VALUES ( :k, 'TRP-18V', :c )",
                     {{"k", k}, {"c", causale}});
    Detail(99, k, tipoMovimento, "", matricola);
  }
  // A phase-movement row (with the stock movement it made, 0 none) and its detail.
  void PhaseDetail(int tipoMovimento, int kMovMag) {
    const int k = NextKey("CLVMovMagazzino", "KMagTR");
    company->ExecSQL(
        "INSERT INTO CLVMovMagazzino ( KMagTR, KMagT, IdProdotto, IdFase, KMovMag ) "
        "VALUES ( :r, 1, 'TRP-18V', 'F1', :k )",
        {{"r", k}, {"k", kMovMag}});
    Detail(199, k, tipoMovimento, "F1");
  }
  // Each detail is for one piece of TRP-18V, with no document header. For types 99 and 199 the
  // callers pass in kRigo the key of the movement row they have just written.
  void Detail(int tipo, int kRigo, int tipoMovimento, const QString& fase, const QString& matricola = "TR2600001") {
    company->ExecSQL(
        "INSERT INTO MATDettMatricole ( KDettMat, FlTipoDocumento, KTestaDoc, KRigoDoc, FlTipoMovimento, "
        "IdProdotto, IdFase, IdMatricola, Quantita ) VALUES ( :k, :t, 0, :r, :m, 'TRP-18V', :f, :s, 1 )",
        {{"k", NextKey("MATDettMatricole", "KDettMat")},
         {"t", tipo},
         {"r", kRigo},
         {"m", tipoMovimento},
         {"f", fase},
         {"s", matricola}});
  }
  // Gives 1 on an empty table. The key is only read, not reserved, so the row must be inserted
  // before the next call or the same key comes back. The column fills %1 and the table %2, the
  // reverse of the parameter order.
  int NextKey(const QString& table, const QString& column) {
    return Int(QString("SELECT COALESCE( MAX( %1 ), 0 ) + 1 FROM %2").arg(column, table));
  }

  std::unique_ptr<configtest::InstalledStore> store;
  std::unique_ptr<TDMIBMat> mat;
};

TEST_P(SerialsTest, CodesFromTheClassStructure) {
  Counter("", "TRP-18V", 6);
  // The blanks around the fixed text are dropped. With the counter at 6 the pieces give "AB", "24"
  // for 2024 and "00007", the next number on five digits.
  Class("AB", {{0, 0, " AB "}, {2, 2, ""}, {10, 5, ""}});
  QString msg;
  EXPECT_EQ(Code("TRP-18V", "AB", Day(2024, 3, 10), &msg), "AB2400007");
  EXPECT_EQ(msg, "");
  EXPECT_EQ(Stored("", "TRP-18V"), 7);

  // One table of date pieces; 1 January 2021 lies in ISO week 53 of 2020.
  Class("DT", {{2, 4, ""}, {3, 0, ""}, {4, 0, ""}, {5, 0, ""}, {6, 0, ""}, {7, 0, ""}, {8, 0, ""}, {9, 0, ""}});
  // Reads as 2021, month 01, week 53, day of the year 001, day 01, then 1, 1, 1. The class has no
  // number piece, so nothing is drawn: the counter left at 7 above gives 008 to the next class.
  EXPECT_EQ(Code("TRP-18V", "DT", Day(2021, 1, 1)), "2021015300101111");
  // Reads as 2026, month 09, week 40, day of the year 273, day 30, then 2, 3, 3.
  EXPECT_EQ(Code("TRP-18V", "DT", Day(2026, 9, 30)), "2026094027330233");

  // A suffix after the protocol row follows the number.
  Class("SX", {{0, 0, "S"}, {10, 3, ""}, {0, 0, "X"}});
  EXPECT_EQ(Code("TRP-18V", "SX", Day(2026, 5, 5)), "S008X");

  // The product's own class and activation date.
  EXPECT_EQ(Code("TRP-18V", "", Day(2026, 5, 5)), "TR2600009");
  // One day before activation the result is an empty code without a message, and the counter stays
  // at 9: the date is checked before a number is used up.
  EXPECT_EQ(Code("TRP-18V", "", Day(2025, 12, 31), &msg), "");
  EXPECT_EQ(msg, "");
  EXPECT_EQ(Stored("", "TRP-18V"), 9);
  // A class given explicitly does not look at the product's date.
  EXPECT_EQ(Code("TRP-18V", "TR", Day(2025, 12, 31)), "TR2500010");
  // Nothing to build: no product nor class, a manual class, an unmanaged product.
  Class("MN", {{0, 0, "M"}}, 0, 1, 1);
  EXPECT_EQ(Code("", "", Day(2026, 5, 5)), "");
  EXPECT_EQ(Code("TRP-18V", "MN", Day(2026, 5, 5)), "");
  EXPECT_EQ(Code("VIT-M6X20", "", Day(2026, 5, 5), &msg), "");
  EXPECT_EQ(msg, "");
}

TEST_P(SerialsTest, ProtocolLengthAndTakenCodes) {
  // Nine digits are the longest number accepted: 999999998 plus 1 still fits. The ten digits of LX
  // are refused with the length message.
  Class("L9", {{10, 9, ""}});
  Class("LX", {{0, 0, "A"}, {10, 10, ""}});
  Class("L2", {{0, 0, "B"}, {10, 2, ""}});
  Counter("", "TRP-18V", 999999998);
  QString msg;
  EXPECT_EQ(Code("TRP-18V", "L9", Day(2026, 5, 5), &msg), "999999999");
  EXPECT_EQ(Code("TRP-18V", "LX", Day(2026, 5, 5), &msg), "");
  EXPECT_EQ(msg, kBadLength);
  // Beyond the length the number is taken back.
  Counter("", "TRP-18V", 99);
  // 99 plus 1 is 100, three digits in a piece of two. The code fails and the counter reads 99
  // again, so the failed attempt leaves no gap.
  EXPECT_EQ(Code("TRP-18V", "L2", Day(2026, 5, 5), &msg), "");
  EXPECT_EQ(msg, kTooLong);
  EXPECT_EQ(Stored("", "TRP-18V"), 99);

  // 52 codes taken: every attempt draws a number, then the message.
  Counter("", "TRP-18V", 2);
  // Takes C001 to C060. From a counter of 2 the first call tries 3 to 54, which are 52 numbers,
  // and gives up. Here the numbers are not handed back, unlike in the length case, so the counter
  // stays at 54.
  for (int n = 1; n <= 60; ++n) Serial("TRP-18V", QString("C%1").arg(n, 3, 10, QChar('0')), "CC");
  Class("CC", {{0, 0, "C"}, {10, 3, ""}});
  EXPECT_EQ(Code("TRP-18V", "CC", Day(2026, 5, 5), &msg), "");
  EXPECT_EQ(msg, kTaken);
  EXPECT_EQ(Stored("", "TRP-18V"), 54);
  // The next attempt passes the taken ones it still meets.
  EXPECT_EQ(Code("TRP-18V", "CC", Day(2026, 5, 5), &msg), "C061");
  // The second call meets 55 to 60, all taken, and stops at 61, well within its 52 attempts.
  EXPECT_EQ(Stored("", "TRP-18V"), 61);
}

TEST_P(SerialsTest, HighestExistingCode) {
  // Criterion 11 continues from the highest code already stored instead of a counter; its value
  // "4" is the start, so the first code is 4 plus 1. Code does not store what it builds, so ZZ005
  // does not influence the calls below.
  Class("ZZ", {{0, 0, "ZZ"}, {11, 3, "4"}});
  // None yet: the start value plus the step.
  EXPECT_EQ(Code("TRP-18V", "ZZ", Day(2026, 5, 5)), "ZZ005");
  Serial("VIT-M6X20", "ZZ041", "ZZ");
  Serial("TRP-18V", "ZZ007", "ZZ");
  Serial("TRP-18V", "ZZ007B", "XX");  // not a number after the prefix: counts as 0
  // ZZ007B is the last of the product's codes in text order and its tail "007B" is no number, so 0
  // plus 1 gives 001. It counts although its class is XX, while ZZ041 is left out because it
  // belongs to another product.
  EXPECT_EQ(Code("TRP-18V", "ZZ", Day(2026, 5, 5)), "ZZ001");
  Smat("FlGesUnivoca=0");
  company->ExecSQL("DELETE FROM MATMatricole WHERE IdMatricola = 'ZZ007B'");
  // With ZZ007B gone the product's highest is ZZ007, hence 008. ZZ041 still does not count under
  // option 0.
  EXPECT_EQ(Code("TRP-18V", "ZZ", Day(2026, 5, 5)), "ZZ008");
  // Option 2: the highest code of the class whatever the product.
  Smat("FlGesUnivoca=2");
  EXPECT_EQ(Code("TRP-18V", "ZZ", Day(2026, 5, 5)), "ZZ042");
  // Wildcards of a fixed piece stand for themselves.
  Class("W", {{0, 0, "A_%"}, {11, 3, ""}});
  // If the underscore matched any character, this code would be found as the highest and the
  // result would end in 901.
  Serial("TRP-18V", "Az%900", "W");  // after "A_%" in text order
  Serial("TRP-18V", "A_%003", "W");
  EXPECT_EQ(Code("TRP-18V", "W", Day(2026, 5, 5)), "A_%004");
}

TEST_P(SerialsTest, UniquenessScopes) {
  // The two classes differ in FlUnivoca, 1 for UC and 0 for UP. Both serials belong to VIT-M6X20
  // while the checks ask for TRP-18V, so a taken answer for X1 or X2 comes from a scope wider than
  // the product.
  Class("UC", {{0, 0, "U"}}, 1);
  Class("UP", {{0, 0, "P"}}, 0);
  Serial("VIT-M6X20", "X1", "UC");
  Serial("VIT-M6X20", "X2", "UP");
  struct Case {
    const char* options;
    const char* code;
    const char* classe;
    // True when the code may still be used. Option 0 looks at the product alone, option 1 widens
    // the search only for a class with FlUnivoca set, and option 2 finds X2 even though UP has the
    // flag at 0. X1 under UP is free in option 1 because the flag of the class asked for decides.
    // The code with a quote is compared as plain text and matches no serial.
    bool free;
  } cases[] = {
      {"FlGesUnivoca=0", "X1", "UC", true},  {"FlGesUnivoca=0", "TR2600001", "TR", false},
      {"FlGesUnivoca=1", "X1", "UC", false}, {"FlGesUnivoca=1", "X2", "UP", true},
      {"FlGesUnivoca=1", "X1", "UP", true},  {"FlGesUnivoca=2", "X2", "UP", false},
      {"FlGesUnivoca=2", "X9", "UP", true},  {"FlGesUnivoca=1", "X1'--", "UC", true},
  };
  for (const Case& c : cases) {
    Smat(c.options);
    EXPECT_EQ(mat->CheckUnivoca(c.code, "TRP-18V", c.classe), c.free) << c.options << " " << c.code;
  }
}

TEST_P(SerialsTest, ProductChecks) {
  // The activation day itself is already valid; the day before, reached by subtracting 1 from the
  // day number, is not.
  const DayNumber attivazione = Day(2026, 1, 1);
  EXPECT_TRUE(mat->CheckProdottoMatricole("TRP-18V", attivazione));
  EXPECT_FALSE(mat->CheckProdottoMatricole("TRP-18V", attivazione - 1));
  EXPECT_FALSE(mat->CheckProdottoMatricole("VIT-M6X20", attivazione));
  EXPECT_FALSE(mat->CheckProdottoMatricole("NESSUNO", attivazione));
  // Serials off: never blocked.
  EXPECT_FALSE(mat->BloccaCampoRigo("TRP-18V", attivazione - 1, true));
  Smat("FlGesMatricole=1");
  EXPECT_FALSE(mat->BloccaCampoRigo("TRP-18V", attivazione, true));
  // The last argument decides whether the user is told: with false the row is blocked silently,
  // which the empty message list confirms.
  EXPECT_TRUE(mat->BloccaCampoRigo("TRP-18V", attivazione - 1, false));
  EXPECT_TRUE(Shown().isEmpty());
  // A managed product without class needs no serials but is still blocked.
  company->ExecSQL("UPDATE Articoli SET IdClasseMat = '' WHERE IdProdotto = 'TRP-18V'");
  EXPECT_FALSE(mat->CheckProdottoMatricole("TRP-18V", attivazione));
  EXPECT_TRUE(mat->BloccaCampoRigo("TRP-18V", attivazione - 1, true));
  // The list is compared whole, so exactly one message has been shown since the start of the test.
  EXPECT_EQ(Shown(), QStringList{"Operazione non consentita; il movimento è antecedente alla data di attivazione delle "
                                 "matricole sul prodotto <01/01/2026>"});
  // An unknown product has no activation date to precede, so it is not blocked.
  EXPECT_FALSE(mat->BloccaCampoRigo("NESSUNO", attivazione - 1, true));
}

TEST_P(SerialsTest, MovedAndFulfilledSerials) {
  // An empty serial asks about the product as a whole: one detail of TR2600001 turns this answer
  // to true, while TR2600002 stays unmoved.
  EXPECT_FALSE(mat->CheckMovimentata("", "TRP-18V"));
  const int primo = NextKey("MATDettMatricole", "KDettMat");
  company->ExecSQL(
      "INSERT INTO MATDettMatricole ( KDettMat, FlTipoDocumento, KTestaDoc, KRigoDoc, IdProdotto, "
      "IdMatricola, KDettMatEva ) VALUES ( :k, 2, 10, 1, 'TRP-18V', 'TR2600001', 0 )",
      {{"k", primo}});
  EXPECT_TRUE(mat->CheckMovimentata("", "TRP-18V"));
  EXPECT_TRUE(mat->CheckMovimentata("TR2600001", "TRP-18V"));
  EXPECT_FALSE(mat->CheckMovimentata("TR2600002", "TRP-18V"));
  EXPECT_FALSE(mat->CheckEvasa("TR2600001", "TRP-18V"));
  // The second detail names the first in KDettMatEva. That link is what makes the serial
  // fulfilled; the first detail alone, with 0 there, did not.
  company->ExecSQL(
      "INSERT INTO MATDettMatricole ( KDettMat, FlTipoDocumento, KTestaDoc, KRigoDoc, IdProdotto, "
      "IdMatricola, KDettMatEva ) VALUES ( :k, 0, 11, 1, 'TRP-18V', 'TR2600001', :e )",
      {{"k", primo + 1}, {"e", primo}});
  EXPECT_TRUE(mat->CheckEvasa("TR2600001", "TRP-18V"));
}

TEST_P(SerialsTest, CounterInsideTheCallersTransaction) {
  company->StartTransaction();
  // A counter that does not exist yet begins at the given start plus the step, 100 plus 5. Later
  // calls ignore the start, and a negative step hands numbers back.
  EXPECT_EQ(mat->GetProgressivo("", "NEW", 100, 5), 105);
  EXPECT_EQ(mat->GetProgressivo("", "NEW", 100, 5), 110);
  EXPECT_EQ(mat->GetProgressivo("", "NEW", 100, -5), 105);
  // The counter must neither commit nor roll back a transaction it did not open, so the caller's
  // rollback also removes the new row.
  EXPECT_TRUE(company->InTransaction());
  company->Rollback();
  EXPECT_EQ(company->ScalarValue("SELECT COUNT(*) FROM MATProtocolli WHERE IdClasseMat = 'NEW'").toInt(), 0);
  EXPECT_EQ(mat->GetProgressivo("TRP-18V", "", 0, 1), 3);
}

TEST_P(SerialsTest, TwoConnectionsNeverShareANumber) {
  if (backend() != tavotest::Backend::PostgreSQL) GTEST_SKIP() << "concurrent writers: PostgreSQL";
  constexpr int kDraws = 50;
  std::vector<int> numbers[2];
  // Each thread appends only to its own vector, so the numbers need no lock; the counter row in
  // the database is the one thing they compete for.
  stocktest::DueSessioni<TDMIBMat>(*db, [&](int index, TDMIBMat& own, TXDatabase&) {
    for (int i = 0; i < kDraws; ++i) numbers[index].push_back(own.GetProgressivo("", "TR", 0, 1));
  });
  const std::set<int> seen = stocktest::Distinti(numbers);
  EXPECT_EQ(seen.size(), 2u * kDraws);
  // The class counter starts from 0, so 100 draws that end at 100 leave no gaps as well as no
  // duplicates.
  EXPECT_EQ(*seen.rbegin(), 100);
}

TEST_P(SerialsTest, StateFromTheCountedDetails) {
  EXPECT_EQ(mat->CalcolaStatoMatricola("TRP-18V", "TR2600001"), 0);
  StockDetail("CA", 1);
  EXPECT_EQ(mat->CalcolaStatoMatricola("TRP-18V", "TR2600001"), 1);
  StockDetail("SV", -1);
  EXPECT_EQ(mat->CalcolaStatoMatricola("TRP-18V", "TR2600001"), 2);
  // A phase unload that made a stock movement counts once; one that made none counts.
  PhaseDetail(-1, 77);
  EXPECT_EQ(mat->CalcolaStatoMatricola("TRP-18V", "TR2600001"), 2);
  // Without a stock movement behind it, the phase unload is the only trace of the exit, so it is
  // counted and the state moves from 2 to 22.
  PhaseDetail(-1, 0);
  EXPECT_EQ(mat->CalcolaStatoMatricola("TRP-18V", "TR2600001"), 22);
  // Details of other kinds do not count.
  Detail(3, 1, 0, "");
  // These details carry document types 3 and 0, not the 99 and 199 of the movements counted above.
  Detail(0, 1, 1, "");
  EXPECT_EQ(mat->CalcolaStatoMatricola("TRP-18V", "TR2600001"), 22);
  EXPECT_THROW(mat->CalcolaStatoMatricola("TRP-18V", ""), XException);
}

TEST_P(SerialsTest, CustomerReturnKeepsTheSerialInStock) {
  // Sets the flags of the causal explicitly, so the test does not depend on how the DEMO data
  // defines RC.
  company->ExecSQL(
      "UPDATE CausaliMagaz SET FlClasse = 1, FlTipoMovimento = 0, FlTipoCausale = 0, FlResiCliQta = 1 "
      "WHERE IdCausale = 'RC'");
  StockDetail("SV", -1, "TR2600002");
  StockDetail("RC", 1, "TR2600002");
  // By default the return does not bring the serial back and the state is 2, as after an unload.
  // With FlUsaMatNoCar the same two rows give 1, the state of a loaded serial.
  EXPECT_EQ(mat->CalcolaStatoMatricola("TRP-18V", "TR2600002"), 2);
  Smat("FlUsaMatNoCar=1");
  EXPECT_EQ(mat->CalcolaStatoMatricola("TRP-18V", "TR2600002"), 1);
}

TEST_P(SerialsTest, MovementKindOfADocumentRow) {
  // For these document types the result is 2 for a load causal and an unload causal alike.
  for (int reserving : {3, 5, 16, 30, 98, 133, 202, 212}) {
    EXPECT_EQ(mat->CalcolaTipoMovimento(reserving, 0, "CA"), 2) << reserving;
    EXPECT_EQ(mat->CalcolaTipoMovimento(reserving, 0, "SV"), 2) << reserving;
  }
  EXPECT_EQ(mat->CalcolaTipoMovimento(-1, 0, "CA"), 1);
  // The expected value is asked of the stock module, so the two modules must agree whatever the
  // causal is set to. Mind the argument order: the causal is last in one call and in the middle in
  // the other.
  EXPECT_EQ(mat->CalcolaTipoMovimento(tipodoc::kMovimentoMagazzino, 0, "SV"),
            mag->CausaleMagazzinoTipoCausale(tipodoc::kMovimentoMagazzino, "SV", 0));
  EXPECT_EQ(mat->CalcolaTipoMovimento(tipodoc::kMovimentoMagazzino, 0, "CA"),
            mag->CausaleMagazzinoTipoCausale(tipodoc::kMovimentoMagazzino, "CA", 0));
}

TEST_P(SerialsTest, PrintRangesOfARowsSerials) {
  // The step of the class decides which serials count as adjacent: 1 for PG, 2 for P2. LB is a
  // manual class with no number piece.
  Class("PG", {{0, 1, "A"}, {10, 4, ""}}, 0, 1);
  Class("P2", {{0, 1, "A"}, {10, 4, ""}}, 0, 2);
  Class("LB", {{0, 4, "X"}}, 0, 1, 1);
  int k = 0;
  // Stores the serial and a detail that ties it to row rigo of document 1. Keys run from 9001
  // upward through the shared k.
  auto riga = [&](const QString& prodotto, const QString& codice, const QString& classe, int rigo) {
    Serial(prodotto, codice, classe);
    company->ExecSQL(
        "INSERT INTO MATDettMatricole ( KDettMat, FlTipoDocumento, KTestaDoc, KRigoDoc, KDettDoc, "
        "IdProdotto, IdMatricola, Quantita ) VALUES ( :k, 0, 1, :r, 0, :p, :m, 1 )",
        {{"k", 9000 + ++k}, {"r", rigo}, {"p", prodotto}, {"m", codice}});
  };
  // The jump from 3 to 7 breaks the run. A serial on its own is still printed as a range from
  // itself to itself.
  for (const char* c : {"A0001", "A0002", "A0003", "A0007"}) riga("PR1", c, "PG", 1);
  EXPECT_EQ(mat->CreaGruppiMatricoleStampa(tipodoc::kBollaCliente, 1, 1, 0, "da", "a", ""),
            "da A0001 a A0003\r\nda A0007 a A0007");
  // With a step of 2 the codes 1, 3 and 5 form one unbroken run.
  for (const char* c : {"A0001", "A0003", "A0005"}) riga("PR2", c, "P2", 2);
  EXPECT_EQ(mat->CreaGruppiMatricoleStampa(tipodoc::kBollaCliente, 1, 2, 0, "da", "a", ""), "da A0001 a A0005");
  // There is no number to follow here, so a single range goes from the lowest to the highest code
  // in text order, whatever the order of insertion.
  for (const char* c : {"XK9", "XB2", "XZ1"}) riga("PR3", c, "LB", 3);
  EXPECT_EQ(mat->CreaGruppiMatricoleStampa(tipodoc::kBollaCliente, 1, 3, 0, "da", "a", ""), "da XB2 a XZ1");
  // Twelve broken runs come out in group order (10 and 11 after 9).
  QStringList attese;
  // The codes are ten apart, A0001, A0011 up to A0111, so each one is a group of its own. Sorting
  // group numbers as text would put 10 and 11 before 2.
  for (int i = 0; i < 12; ++i) {
    const QString c = QString("A%1").arg(i * 10 + 1, 4, 10, QChar('0'));
    riga("PR4", c, "PG", 4);
    attese << "da " + c + " a " + c;
  }
  EXPECT_EQ(mat->CreaGruppiMatricoleStampa(tipodoc::kBollaCliente, 1, 4, 0, "da", "a", ""), attese.join("\r\n"));
  EXPECT_EQ(mat->CreaGruppiMatricoleStampa(tipodoc::kBollaCliente, 1, 99, 0, "da", "a", ""), "");
  // The last argument must be a plain name; one that carries further SQL raises an exception
  // instead of reaching the database.
  EXPECT_THROW(mat->CreaGruppiMatricoleStampa(tipodoc::kBollaCliente, 1, 1, 0, "da", "a", "t_x; DROP TABLE Articoli"),
               XException);
}

TEST_P(SerialsTest, PrintKindOfADocumentTypeAndCausal) {
  // Starts from an empty table, so only the rows written here can answer.
  Exec("DELETE FROM MATCfgStampe");
  Exec("INSERT INTO MATCfgStampe ( FlTipoDocumento, IdCausale, FlTipoStampa ) VALUES ( 0, 'VEN', 2 )");
  Exec("INSERT INTO MATCfgStampe ( FlTipoDocumento, IdCausale, FlTipoStampa ) VALUES ( 0, '', 1 )");
  EXPECT_EQ(mat->GetTipoMatricolaStampa(tipodoc::kBollaCliente, "VEN"), -1);  // serials off
  Smat("FlGesMatricole=1");
  EXPECT_EQ(mat->GetTipoMatricolaStampa(tipodoc::kBollaCliente, "VEN"), 2);
  // No row exists for ALT, so the row of the same document type with an empty causal applies. The
  // invoice type has neither and gives -1.
  EXPECT_EQ(mat->GetTipoMatricolaStampa(tipodoc::kBollaCliente, "ALT"), 1);
  EXPECT_EQ(mat->GetTipoMatricolaStampa(tipodoc::kFatturaCliente, "ALT"), -1);
  // In the table a document type of -1 stands for all types and is used when the type has no row
  // of its own; as a result, -1 means that no print kind was found.
  Exec("INSERT INTO MATCfgStampe ( FlTipoDocumento, IdCausale, FlTipoStampa ) VALUES ( -1, '', 3 )");
  EXPECT_EQ(mat->GetTipoMatricolaStampa(tipodoc::kFatturaCliente, "ALT"), 3);
}

TEST_P(SerialsTest, GenerationAndDeletionOfSerials) {
  // The old entry must vanish: the list holds just the new codes afterwards. A quantity of 2.9 is
  // cut to 2 serials, not rounded to 3.
  QStringList lista{"vecchio"};
  ASSERT_TRUE(mat->GeneraMatricole("TRP-18V", Day(2026, 6, 15), 2.9, 3, lista, "", 0))
      << Shown().join("|").toStdString();
  ASSERT_EQ(lista.size(), 2);
  EXPECT_LT(lista[0], lista[1]);
  for (const QString& c : lista)
    EXPECT_EQ(Int(QString("SELECT COUNT(*) FROM MATMatricole WHERE IdProdotto = 'TRP-18V' AND IdMatricola = '%1' "
                          "AND FlOrigine = 3")
                      .arg(c)),
              1);
  QStringList nessuna;
  // 0.5 is cut to 0 pieces, which is a failure. A product without serials succeeds with an empty
  // list, so callers cannot take true as proof that codes exist.
  EXPECT_FALSE(mat->GeneraMatricole("TRP-18V", Day(2026, 6, 15), 0.5, 0, nessuna, "", 0));
  EXPECT_TRUE(nessuna.isEmpty());
  EXPECT_TRUE(mat->GeneraMatricole("VIT-M6X20", Day(2026, 6, 15), 3, 0, nessuna, "", 0));
  EXPECT_TRUE(nessuna.isEmpty());
  QStringList scadenza;
  ASSERT_TRUE(mat->GeneraMatricole("TRP-18V", Day(2026, 6, 15), 1, 0, scadenza, "", 10));
  EXPECT_EQ(company->ScalarValue("SELECT DataScadenza FROM MATMatricole WHERE IdMatricola = :M", {{"M", scadenza[0]}})
                .toDateTime()
                .date(),
            QDate(2026, 6, 25));  // the working date of the test plus 10 days

  // A listed serial that a detail row carries stays.
  company->ExecSQL(
      "INSERT INTO MATDettMatricole ( KDettMat, FlTipoDocumento, KTestaDoc, KRigoDoc, KDettDoc, "
      "IdProdotto, IdMatricola, Quantita ) VALUES ( 8801, 0, 1, 1, 0, 'TRP-18V', :m, 1 )",
      {{"m", lista[0]}});
  mat->EliminaMatricole("TRP-18V", lista);
  EXPECT_EQ(Int(QString("SELECT COUNT(*) FROM MATMatricole WHERE IdMatricola = '%1'").arg(lista[0])), 1);
  EXPECT_EQ(Int(QString("SELECT COUNT(*) FROM MATMatricole WHERE IdMatricola = '%1'").arg(lista[1])), 0);
  // An empty list is accepted and must not fail.
  mat->EliminaMatricole("TRP-18V", {});

  // The rows of one document row, every detail, leave the dataset.
  auto ds = std::make_unique<TXCustomClientDataSet>();
  for (const char* f : {"FlTipoDocumento", "KTestaDoc", "KRigoDoc", "KDettDoc"}) ds->FieldDefs().Add(f, ftInteger, 0);
  ds->CreateDataSet();
  for (const auto& [t, k, r, d] : std::vector<std::tuple<int, int, int, int>>{
           {0, 1, 1, 1}, {0, 1, 1, 2}, {0, 1, 2, 1}, {0, 2, 1, 1}, {1, 1, 1, 1}}) {
    ds->Append();
    ds->FieldByName("FlTipoDocumento")->SetAsInteger(t);
    ds->FieldByName("KTestaDoc")->SetAsInteger(k);
    ds->FieldByName("KRigoDoc")->SetAsInteger(r);
    ds->FieldByName("KDettDoc")->SetAsInteger(d);
    ds->Post();
  }
  // A last argument of 0 covers every detail of the row, so the first two records go and three
  // stay. The call below names detail 1 of row 2 and removes just that one; the other document and
  // the other type remain.
  EXPECT_TRUE(mat->EliminaMatricoleDoc(ds.get(), tipodoc::kBollaCliente, 1, 1, 0));
  EXPECT_EQ(ds->RecordCount(), 3);
  EXPECT_EQ(ds->Tag(), 0);
  EXPECT_TRUE(mat->EliminaMatricoleDoc(ds.get(), tipodoc::kBollaCliente, 1, 2, 1));
  EXPECT_EQ(ds->RecordCount(), 2);
}

// The TEST_P bodies run only through this instantiation, once for each backend it supplies.
TAVO_INSTANTIATE_BACKENDS(SerialsTest);

}  // namespace
