// Declarations of intent: validity in both modes, the amounts used, the
// division among several declarations, the simulation over pending documents
// and the selection dialog.
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

#include "erp/base/BaseRulesFixture.h"
#include "erp/base/CodiciDocumento.h"
#include "erp/base/DM_LettereIntento.h"
#include "erp/base/DlgSelLettIntento.h"
#include "erp/base/SelLettIntento.h"
#include "framework/config/ConfigTestSupport.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "erp/base/BaseMessages.h"

using namespace baserules;

namespace {

// Midnight of the given day, the form in which these tests store dates.
QDateTime At(DayNumber d) { return QDateTime(dateFromDayNumber(d), QTime(0, 0)); }

// Exercises the declarations of intent from the validity check up to the selection dialog. Tests
// write declarations with Inserisci, delivery notes with Bolla and invoices with Fattura, choose
// the behaviour with Config, then call the module in rules. Two options steer most results:
// FlStoricoLettIntento picks where validity is read from, and FlAssegnaMulti allows one document
// to draw on several declarations.
class LettereIntentoTest : public BaseRulesTest {
 protected:
  void SetUp() override {
    BaseRulesTest::SetUp();
    // A skip raised in the base SetUp ends that function alone, so it has to be tested here before
    // the database is touched.
    if (IsSkipped()) return;
    // Two decimals are fixed because the messages are compared as full text, with amounts such as
    // 1.050,00.
    FormatiApplicazione().SetDecimali(fnValoreIT, 2);
    // N8 carries the export flag used on the customer side and P1 the plafond flag used on the
    // supplier side. E15 has a rate of 0 but neither flag, and 22 is an ordinary taxed rate, so
    // the last two must not involve a declaration.
    Exec(
        "INSERT INTO AliquoteIVA ( IdIva, Aliquota, FlTipoEsportazione, FlTipoPlafond ) VALUES "
        "( 'N8', 0, 1, 0 ), ( 'P1', 0, 0, 1 ), ( 'E15', 0, 0, 0 ), ( '22', 22, 0, 0 )");
    // The selection dialog takes no module in its constructor and works on this global, so it has
    // to point at the fixture's module.
    DMIBbas = rules.get();
  }
  void TearDown() override {
    XZT4Config = nullptr;
    BaseRulesTest::TearDown();
  }
  // Stores the full option text of a module and clears the store, so a later call in the same test
  // replaces the options as a whole. Options left out of the new text are no longer set.
  void Config(const QString& modulo, const QString& num, const QString& opzioni) {
    store.rows->Set(modulo, num, opzioni);
    store->Clear();
  }
  // One declaration, filled by position, with defaults for the frequent case: up to an amount, not
  // revoked, no period, exemption N8. A date of 0 means that there is none.
  struct Lettera {
    int k;
    const char* tipo;
    const char* conto;
    DayNumber data;  // letter date and, for customers, protocol date
    double importo;
    int operazione = 1;  // 0 single, 1 up to an amount, 2 period
    DayNumber revoca = 0;
    DayNumber inizio = 0, fine = 0;
    const char* esenzione = "N8";
    const char* dogana = "";
    DayNumber protocollo = 0;  // protocol date when it differs from the letter's
  };
  // Writes a declaration with its key doubling as protocol number. Missing period and revocation
  // dates are stored as NULL, not as day 0, and the year is that of the letter date even when the
  // protocol date is given separately.
  void Inserisci(const Lettera& l) {
    Exec(
        "INSERT INTO LettereIntento ( KLettera, IdContoTp, IdConto, IdEsenzione, NumLettIntento, DataLettIntento, "
        "NumProtIntento, DataProtIntento, DataInizioIntento, DataScadIntento, DataRevIntento, Anno, FlTipoOperazione, "
        "Importo, Descrizione, DsOperazione1, IdDogana ) VALUES ( :k, :tp, :conto, :es, :num, :data, :k, :prot, :ini, "
        ":fine, :rev, :anno, :op, :imp, :ds, :op1, :dog )",
        {{"k", l.k},
         {"tp", l.tipo},
         {"conto", l.conto},
         {"es", l.esenzione},
         {"num", QString("L%1").arg(l.k)},
         {"data", At(l.data)},
         {"prot", At(l.protocollo ? l.protocollo : l.data)},
         {"ini", l.inizio ? QVariant(At(l.inizio)) : QVariant()},
         {"fine", l.fine ? QVariant(At(l.fine)) : QVariant()},
         {"rev", l.revoca ? QVariant(At(l.revoca)) : QVariant()},
         {"anno", dateFromDayNumber(l.data).year()},
         {"op", l.operazione},
         {"imp", l.importo},
         {"ds", QString("Lettera %1").arg(l.k)},
         {"op1", "Forniture"},
         {"dog", l.dogana}});
  }
  // A customer delivery note to invoice, with its export VAT total.
  void Bolla(int k, const char* conto, DayNumber data, double imponibile, const char* esenzione = "N8") {
    // The account goes into the customer column and the invoicing account stays empty, so the note
    // belongs to the customer itself. FlGenFattura 0 leaves the note still to be invoiced, and
    // KLettera 0 means that no declaration has been chosen yet.
    Exec(
        "INSERT INTO BolleCliTeste ( KBolleCliT, Anno, Serie, Numero, IdCausale, DataDocumento, IdClienteTp, IdCliente, "
        "IdClienteFatt, IdEsenzione, KLettera, FlGenFattura ) VALUES ( :k, :anno, 1, :k, 'BV', :data, 'CL', :conto, '', "
        ":es, 0, 0 )",
        {{"k", k}, {"anno", dateFromDayNumber(data).year()}, {"data", At(data)}, {"conto", conto}, {"es", esenzione}});
    // The second total, 5 at rate 22, is there to be ignored: a calculation that added up all the
    // VAT totals would come out 5 too high.
    Exec(
        "INSERT INTO BolleCliTot ( KBolleCliT, TipoRecord, Progressivo, Codice, ControValore1 ) VALUES "
        "( :k, 'IVD', 1, 'N8', :imp ), ( :k, 'IVD', 2, '22', 5 )",
        {{"k", k}, {"imp", imponibile}});
  }
  // An unposted customer invoice drawing on a declaration.
  void Fattura(int k, int lettera, double importo, int contab = 0) {
    // The head decides whether the amount counts, through its posted flag, while the amount itself
    // is in the assignment row written next. Both are needed for the invoice to weigh on the
    // declaration.
    Exec(
        "INSERT INTO FattureCliTeste ( KFattCliT, IdCausale, FlTipoDoc, FlContab, FlProforma, KFattPFDef, KLettera ) "
        "VALUES ( :k, 'FV', 0, :c, 0, 0, :l )",
        {{"k", k}, {"c", contab}, {"l", lettera}});
    Exec("INSERT INTO LettereIntentoDoc ( KLettera, FlTipoDocumento, KTestaDoc, Importo ) VALUES ( :l, 1, :k, :imp )",
         {{"l", lettera}, {"k", k}, {"imp", importo}});
  }
  // The dataset receiving the assignments.
  static std::unique_ptr<TXCustomClientDataSet> Assegnazioni() {
    // An in-memory dataset with the four columns an assignment needs. The caller owns it and must
    // keep it alive while the parameters point to it.
    auto ds = std::make_unique<TXCustomClientDataSet>();
    ds->FieldDefs().Add("KLettera", ftInteger, 0);
    ds->FieldDefs().Add("FlTipoDocumento", ftInteger, 0);
    ds->FieldDefs().Add("KTestaDoc", ftInteger, 0);
    ds->FieldDefs().Add("Importo", ftFloat, 0);
    ds->CreateDataSet();
    return ds;
  }
  // Reads the assignments as pairs of declaration and amount, in dataset order, so a test can also
  // check which declaration was used first. It moves the dataset's cursor and leaves it at the
  // end.
  static std::vector<std::pair<int, long double>> Righe(TDataSet& ds) {
    std::vector<std::pair<int, long double>> out;
    for (ds.First(); !ds.Eof(); ds.Next())
      out.emplace_back(ds.FieldByName("KLettera")->AsInteger(), ds.FieldByName("Importo")->AsFloat());
    return out;
  }

  configtest::InstalledStore store;
};

// Checks the validity of declarations on a document of 10 March 2025, one account for each
// condition so that the outcomes do not mix. The boundaries are strict: a declaration received on
// the document date is valid, and one revoked on that date is not.
TEST_P(LettereIntentoTest, ValidityInHistoryMode) {
  const DayNumber doc = Day(2025, 3, 10);
  Inserisci({1, "CL", "C1", Day(2025, 1, 10), 1000});
  Inserisci({2, "CL", "C2", Day(2025, 3, 11), 1000});                       // received after the document
  Inserisci({3, "CL", "C3", Day(2025, 1, 10), 1000, 1, Day(2025, 3, 10)});  // revoked on the document date
  Inserisci({4, "CL", "C4", Day(2025, 1, 10), 1000, 1, Day(2025, 3, 11)});  // revoked the day after
  Inserisci({5, "CL", "C5", Day(2024, 1, 10), 1000});                       // of the year before
  Inserisci({6, "CL", "C6", Day(2025, 1, 10), 0, 2, 0, Day(2025, 1, 1), Day(2025, 2, 28)});  // period over
  Inserisci({7, "CL", "C7", Day(2025, 1, 10), 0, 2, 0, Day(2025, 1, 1), Day(2025, 6, 30)});  // within the period
  Inserisci({8, "FO", "F1", Day(2025, 3, 11), 1000, 1, 0, 0, 0, "P1"});  // supplier letter dated after
  Inserisci({9, "FO", "F2", Day(2025, 3, 10), 1000, 1, 0, 0, 0, "P1"});
  Inserisci({10, "FO", "F9", Day(2025, 1, 10), 1000, 1, 0, 0, 0, "P1", "DOG1"});  // to customs
  // Customers go by the protocol date, suppliers by the letter's own date.
  Inserisci({11, "CL", "C8", Day(2025, 1, 10), 1000, 1, 0, 0, 0, "N8", "", Day(2025, 3, 11)});
  // Letters 11 to 14 cross the two dates on both sides of the document. The customer's letter
  // dated 11 March but protocolled on the 1st is valid, while a supplier's letter with the same
  // two dates is not.
  Inserisci({12, "CL", "C9", Day(2025, 3, 11), 1000, 1, 0, 0, 0, "N8", "", Day(2025, 3, 1)});
  Inserisci({13, "FO", "F3", Day(2025, 1, 10), 1000, 1, 0, 0, 0, "P1", "", Day(2025, 3, 11)});
  Inserisci({14, "FO", "F4", Day(2025, 3, 11), 1000, 1, 0, 0, 0, "P1", "", Day(2025, 3, 1)});
  // An account without any declaration, CX, fails under N8 but passes under E15, because an
  // exemption without the export flag asks for none. Likewise F1 passes under N8, which has no
  // plafond flag. With the customs argument set, F1 passes on the letter addressed to DOG1,
  // although that one belongs to F9.
  const struct {
    const char* conto;
    const char* tipo;
    const char* esenzione;
    int anagrafica;
    int dogana;
    bool expected;
  } cases[] = {
      {"C1", "CL", "N8", 0, 0, true},  {"C2", "CL", "N8", 0, 0, false}, {"C3", "CL", "N8", 0, 0, false},
      {"C4", "CL", "N8", 0, 0, true},  {"C5", "CL", "N8", 0, 0, false}, {"C6", "CL", "N8", 0, 0, false},
      {"C7", "CL", "N8", 0, 0, true},  {"CX", "CL", "N8", 0, 0, false}, {"CX", "CL", "E15", 0, 0, true},
      {"F1", "FO", "P1", 1, 0, false}, {"F2", "FO", "P1", 1, 0, true},  {"F1", "FO", "N8", 1, 0, true},
      {"F1", "FO", "P1", 1, 1, true},  {"C8", "CL", "N8", 0, 0, false}, {"C9", "CL", "N8", 0, 0, true},
      {"F3", "FO", "P1", 1, 0, true},  {"F4", "FO", "P1", 1, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.conto) + " " + c.esenzione + " dogana " + std::to_string(c.dogana));
    auto row = OneRecord({{"IdContoTp", ftWideString}, {"IdConto", ftWideString}, {"IdEsenzione", ftWideString}},
                         {c.tipo, c.conto, c.esenzione});
    EXPECT_EQ(rules->BBAS_LettIntentoValida(doc, row.get(), c.anagrafica, c.dogana), c.expected);
  }
  // Counts the valid declarations of an account: C3 has one, but revoked, so it answers 0. With
  // the customs argument the account no longer matters, and the unknown ZZ finds the letter sent
  // to customs.
  EXPECT_EQ(rules->BBAS_CheckMultiEsenzione("CL", "C1", doc, 0), 1);
  EXPECT_EQ(rules->BBAS_CheckMultiEsenzione("CL", "C3", doc, 0), 0);
  EXPECT_EQ(rules->BBAS_CheckMultiEsenzione("FO", "F2", doc, 0), 1);
  EXPECT_EQ(rules->BBAS_CheckMultiEsenzione("FO", "ZZ", doc, 1), 1) << "declarations to customs";
  // Letter 6 is a period declaration, type 2. An unknown key answers -1, which cannot be confused
  // with type 0, the single operation.
  EXPECT_EQ(rules->BBAS_TestTipoLetteraIntento(6), 2);
  EXPECT_EQ(rules->BBAS_TestTipoLetteraIntento(99), -1);
  Config("BBAS", "05", "FlStoricoLettIntento=0");
  EXPECT_EQ(rules->BBAS_CheckMultiEsenzione("CL", "C1", doc, 0), 0) << "no history: no count";
}

// Without history the dates come from the chart of accounts, and the LettereIntento table stays
// empty throughout this test.
TEST_P(LettereIntentoTest, ValidityCarriedByTheAccount) {
  Config("BBAS", "05", "FlStoricoLettIntento=0");
  // Adds a customer account, storing a date of 0 as NULL so that the absence of a date can be told
  // apart from a real one.
  auto piano = [&](const char* conto, DayNumber inizio, DayNumber fine, DayNumber revoca) {
    Exec(
        "INSERT INTO PianoConti ( IdContoTp, IdConto, DataInizioIntento, DataScadIntento, DataRevIntento ) "
        "VALUES ( 'CL', :c, :i, :f, :r )",
        {{"c", conto},
         {"i", inizio ? QVariant(At(inizio)) : QVariant()},
         {"f", fine ? QVariant(At(fine)) : QVariant()},
         {"r", revoca ? QVariant(At(revoca)) : QVariant()}});
  };
  piano("A1", Day(2024, 12, 1), Day(2025, 3, 31), 0);  // ends in the following year
  piano("A2", Day(2025, 1, 1), 0, 0);                  // no end
  piano("A3", Day(2025, 1, 1), 0, Day(2025, 5, 1));    // revoked
  piano("A4", 0, 0, 0);                                // no declaration
  // A1 runs from December 2024 to March 2025, yet 15 December 2024 is refused and 15 February 2025
  // accepted: the year that counts is the one in which it ends. A2 has no end and expires with its
  // starting year, so 1 January 2026 is refused. The revocation day itself is already invalid, as
  // in history mode.
  const struct {
    const char* conto;
    DayNumber data;
    bool expected;
  } cases[] = {
      {"A1", Day(2024, 12, 15), false}, {"A1", Day(2025, 2, 15), true}, {"A1", Day(2025, 4, 1), false},
      {"A1", Day(2024, 11, 30), false}, {"A2", Day(2025, 9, 1), true},  {"A2", Day(2026, 1, 1), false},
      {"A3", Day(2025, 4, 30), true},   {"A3", Day(2025, 5, 1), false}, {"A4", Day(2025, 1, 1), false},
      {"NONE", Day(2025, 1, 1), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.conto) + " " + dateFromDayNumber(c.data).toString().toStdString());
    auto row = OneRecord({{"IdContoTp", ftWideString}, {"IdConto", ftWideString}, {"IdEsenzione", ftWideString}},
                         {"CL", c.conto, "N8"});
    EXPECT_EQ(rules->BBAS_LettIntentoValida(c.data, row.get(), 0, 0), c.expected);
  }
}

// A declaration for a single operation may be used by one unposted invoice. The last argument is
// the key of the document being edited, which must not count against itself; 0 means a new
// document.
TEST_P(LettereIntentoTest, SingleOperationDeclarationUsedOnce) {
  // Letter 1 is a single operation and letter 2 runs up to an amount, with otherwise equal data,
  // so any difference between them comes from the type.
  Inserisci({1, "CL", "C1", Day(2025, 1, 10), 1000, 0});
  Inserisci({2, "CL", "C1", Day(2025, 1, 10), 1000, 1});
  Fattura(10, 1, 300);
  Fattura(11, 2, 300);
  Fattura(12, 1, 100, 1);  // posted: does not count
  EXPECT_FALSE(rules->TestLetteraIntentoOpSpec(tipodoc::kFatturaCliente, 1, 0)) << "another invoice uses it";
  EXPECT_TRUE(rules->TestLetteraIntentoOpSpec(tipodoc::kFatturaCliente, 1, 10)) << "the invoice itself is excluded";
  EXPECT_TRUE(rules->TestLetteraIntentoOpSpec(tipodoc::kFatturaCliente, 2, 0)) << "not a single-operation declaration";
  EXPECT_TRUE(rules->TestLetteraIntentoOpSpec(tipodoc::kOffertaCliente, 1, 0)) << "an offer";
  // Declaration 0 stands for none chosen, and there is nothing to refuse.
  EXPECT_TRUE(rules->TestLetteraIntentoOpSpec(tipodoc::kFatturaCliente, 0, 0));
  EXPECT_FALSE(rules->TestLetteraIntentoOpSpec(tipodoc::kFatturaFornitore, 1, 5))
      << "a supplier invoice sees the customer's";
}

// Follows one declaration of 1000 through the sum of what is used, the exact limit, the question
// to the user and the blocking option. The sum excludes the invoice in hand, whose new value is
// passed separately, otherwise it would be counted twice.
TEST_P(LettereIntentoTest, AmountUsedAndTheLimitOfTheDeclaration) {
  Inserisci({1, "CL", "C1", Day(2025, 1, 10), 1000});
  Inserisci({2, "CL", "C1", Day(2025, 1, 10), 0, 2});
  Fattura(10, 1, 300);
  Fattura(11, 1, 250);
  Fattura(12, 1, 400, 1);  // posted
  Config("BBAS", "05", "FlAssegnaMulti=1");
  // 300 + 250 = 550; the 400 of the posted invoice is left out.
  EXPECT_EQ(double(rules->CalcolaTotLettIntento(tipodoc::kFatturaCliente, 1, 0, "C1")), 550);
  EXPECT_EQ(double(rules->CalcolaTotLettIntento(tipodoc::kFatturaCliente, 1, 10, "C1")), 250)
      << "the invoice being edited is left out";
  // 250 already used plus 750 makes exactly 1000, which is still within the limit. One cent more,
  // in the next check, goes over it.
  EXPECT_TRUE(rules->BBAS_TestLetteraIntentoImporto(tipodoc::kFatturaCliente, 1, 10, "C1", 750, true));
  EXPECT_TRUE(Shown().isEmpty());
  // With the last argument false the answer is given silently, so a caller can test the limit
  // without disturbing the user.
  EXPECT_FALSE(rules->BBAS_TestLetteraIntentoImporto(tipodoc::kFatturaCliente, 1, 10, "C1", 750.01L, false));
  EXPECT_TRUE(Shown().isEmpty());
  EXPECT_FALSE(rules->BBAS_TestLetteraIntentoImporto(tipodoc::kFatturaCliente, 1, 10, "C1", 800, true))
      << "No is the default";
  EXPECT_EQ(Shown().value(0),
            "Registrando il documento verrà superato il limite di importo previsto dalla dichiarazione di intento "
            "(1.050,00 su 1.000,00). Proseguo ?");
  // The queued Yes makes the same call succeed, so going over the limit is the user's choice as
  // long as the blocking option is off.
  presenter->QueueAnswer(mrYes);
  EXPECT_TRUE(rules->BBAS_TestLetteraIntentoImporto(tipodoc::kFatturaCliente, 1, 10, "C1", 800, true));
  presenter->Clear();
  // With FlBloccaImporto the question turns into a plain refusal, and no answer can let the
  // document through.
  Config("BBAS", "05", "FlAssegnaMulti=1\r\nFlBloccaImporto=1");
  EXPECT_FALSE(rules->BBAS_TestLetteraIntentoImporto(tipodoc::kFatturaCliente, 1, 10, "C1", 800, true));
  EXPECT_EQ(Shown().value(0),
            "Registrando il documento verrà superato il limite di importo previsto dalla dichiarazione di intento "
            "(1.050,00 su 1.000,00). Impossibile proseguire.");
  // Letter 2 has an amount of 0, but as a period declaration it has no limit at all, so the 0 must
  // not be taken for an exhausted one.
  EXPECT_TRUE(rules->BBAS_TestLetteraIntentoImporto(tipodoc::kFatturaCliente, 2, 0, "C1", 1e9, true))
      << "a period declaration";
  EXPECT_TRUE(rules->BBAS_TestLetteraIntentoImporto(tipodoc::kFatturaCliente, 99, 0, "C1", 1e9, true))
      << "no declaration, no limit";
}

// When a document has a single declaration, open orders and notes not yet invoiced weigh on it
// directly. The difficulty is to avoid counting goods twice, since a delivered order row appears
// both in the order and in the note.
TEST_P(LettereIntentoTest, OrdersAndDeliveryNotesCountOnlyWithoutMultipleAssignment) {
  Inserisci({1, "CL", "C1", Day(2025, 1, 10), 1000});
  Exec("INSERT INTO TipiRigo ( TipoRigo, DsTipoRigo ) VALUES ( 1, 'Prodotto' )");
  // The row type has to be configured before the rows are written against it, with an empty reason
  // code so that the setting is not tied to one.
  Exec(
      "INSERT INTO TipiRigoCfg ( FlTipoDocumento, IdCausale, TipoRigo, FlClasseRigo, FlEsportaFat, FlEscludiImporto, "
      "FlStampa ) VALUES ( 0, '', 1, 0, 1, 0, 1 )");
  Exec("INSERT INTO CausaliOrdCli ( IdCausale, FlTipoEvasione, FlScorporo, FlAperto ) VALUES ( 'OQ', 0, 1, 1 )");
  Exec("INSERT INTO OrdiniCliTeste ( KOrdiniCliT, IdCausale, KLettera, FlStato ) VALUES ( 50, 'OQ', 1, 0 )");
  // Row 501 half delivered (contributes 50), row 502 fully delivered (0),
  // row 503 at a taxed rate (not counted).
  Exec(
      "INSERT INTO OrdiniCliRighe ( KOrdiniCliR, KOrdiniCliT, TipoRigo, IdIva, QuantitaOrd, QuantitaAnn, QuantitaSal, "
      "ControvaloreNN, ImportoNN, ControvSpedito ) VALUES ( 501, 50, 1, 'N8', 10, 0, 0, 100, 10, 0 ), "
      "( 502, 50, 1, 'N8', 4, 0, 0, 80, 20, 0 ), ( 503, 50, 1, '22', 1, 0, 0, 999, 999, 0 )");
  // Note 60 has no declaration of its own and serves just to deliver part of the order; note 61 is
  // charged to declaration 1.
  Exec(
      "INSERT INTO BolleCliTeste ( KBolleCliT, IdEsenzione, KLettera, FlGenFattura ) VALUES ( 60, 'N8', 0, 0 ), "
      "( 61, 'N8', 1, 0 )");
  // Row 601 delivers 5 of the 10 pieces of order row 501, leaving 50 of its 100. Row 602 delivers
  // all 4 pieces of row 502, leaving nothing. Row 611 has no order behind it, so its 20 counts in
  // full.
  Exec(
      "INSERT INTO BolleCliRighe ( KBolleCliR, KBolleCliT, TipoRigo, IdIva, Quantita, QuantitaSaldo, Prezzo, "
      "ControValoreNN, KOrdineR, KFatturaR ) VALUES ( 601, 60, 1, 'N8', 5, 0, 10, 50, 501, 0 ), "
      "( 602, 60, 1, 'N8', 4, 0, 20, 80, 502, 0 ), ( 611, 61, 1, 'N8', 2, 0, 10, 20, 0, 0 )");
  Exec(
      "INSERT INTO BolleCliTot ( KBolleCliT, TipoRecord, Progressivo, Codice, ControValore1 ) VALUES ( 61, 'SPT', 1, '', 7 )");
  Exec(
      "INSERT INTO OrdiniCliTot ( KOrdiniCliT, TipoRecord, Progressivo, Codice, ControValore1 ) VALUES ( 50, 'SPV', 1, '', 3 )");
  // Order 50: 3 expenses + 50 of row 501; note 61: 20 of its row + 7 expenses.
  EXPECT_EQ(double(rules->CalcolaTotLettIntento(tipodoc::kBollaCliente, 1, 0, "C1")), 80);
  // 80 - 27 = 53: leaving out note 61 removes its row and its expenses together. The next check
  // leaves out the order instead, and the 27 remains.
  EXPECT_EQ(double(rules->CalcolaTotLettIntento(tipodoc::kBollaCliente, 1, 61, "C1")), 53) << "the note being edited";
  EXPECT_EQ(double(rules->CalcolaTotLettIntento(tipodoc::kOrdineCliente, 1, 50, "C1")), 27) << "the order being edited";
  // With multiple assignment the amounts used are read from the assignment rows, and this test has
  // stored none.
  Config("BBAS", "05", "FlAssegnaMulti=1");
  EXPECT_EQ(double(rules->CalcolaTotLettIntento(tipodoc::kBollaCliente, 1, 0, "C1")), 0);
}

// The part of a document that falls under a declaration is read from the stored totals when a key
// is given, or from a record of totals when the document is still being edited. With neither a key
// nor a record it is 0.
TEST_P(LettereIntentoTest, DocumentPartUnderTheDeclaration) {
  Bolla(70, "C1", Day(2025, 3, 1), 800);
  EXPECT_EQ(double(rules->CalcolaImportoIntento(tipodoc::kBollaCliente, 70, nullptr, nullptr, true)), 800);
  EXPECT_EQ(double(rules->CalcolaImportoIntento(tipodoc::kBollaCliente, 0, nullptr, nullptr, true)), 0);
  // The record holds numbered pairs of VAT code and taxable amount, one of each kind, so that the
  // customer and the supplier calls must choose different columns.
  auto totali = OneRecord({{"IdIva01", ftWideString},
                           {"Imponibile01", ftFloat},
                           {"IdIva02", ftWideString},
                           {"Imponibile02", ftFloat},
                           {"IdIva03", ftWideString},
                           {"Imponibile03", ftFloat}},
                          {"N8", 100.5, "22", 40.0, "P1", 7.0});
  // The document type decides which flag is looked for: a customer invoice takes the export code
  // N8, 100.5, and a supplier invoice the plafond code P1, 7.
  EXPECT_EQ(double(rules->CalcolaImportoIntento(tipodoc::kFatturaCliente, 0, totali.get(), nullptr, true)), 100.5);
  EXPECT_EQ(double(rules->CalcolaImportoIntento(tipodoc::kFatturaFornitore, 0, totali.get(), nullptr, true)), 7);
}

// One document value is spread over the declarations of the account, oldest first, each taking as
// much as its residual allows. The same parameters are reused with a fresh dataset for the
// overflow, the simulation and the case with nothing left.
TEST_P(LettereIntentoTest, DocumentValueDividedAmongDeclarationsInDateOrder) {
  Config("BBAS", "05", "FlAssegnaMulti=1");
  Inserisci({1, "CL", "C1", Day(2025, 1, 10), 600});
  Inserisci({2, "CL", "C1", Day(2025, 2, 10), 600});
  Inserisci({3, "CL", "C1", Day(2025, 1, 5), 600, 1, 0, 0, 0, "E15"});  // another exemption
  tParamSelLettereIntento p;
  p.Inizializza();
  p.FlTipoDocumento = tipodoc::kFatturaCliente;
  p.IdContoTp = "CL";
  p.IdConto = "C1";
  p.DataDocumento = Day(2025, 3, 1);
  p.IdEsenzione = "N8";
  p.KTestaDoc = 500;
  p.ValoreDocumento = 1000;
  auto ds = Assegnazioni();
  p.dsLettereIntentoDoc = ds.get();
  // Starts with stale text to prove that a successful assignment empties the message.
  QString err = "old";
  EXPECT_EQ(rules->AssegnaLettereIntentoMultiple(false, p, err), 1);
  EXPECT_EQ(err, "");
  // The first declaration is used up with 600 and the second takes the remaining 400.
  EXPECT_EQ(Righe(*ds), (std::vector<std::pair<int, long double>>{{1, 600}, {2, 400}}));

  // Assigned again: the same rows are edited, not added.
  EXPECT_EQ(rules->AssegnaLettereIntentoMultiple(false, p, err), 1);
  EXPECT_EQ(Righe(*ds).size(), 2u);

  // More than every residual: part assigned, the rest reported.
  auto ds2 = Assegnazioni();
  p.dsLettereIntentoDoc = ds2.get();
  p.KTestaDoc = 501;
  // 1500 against 600 + 600 leaves 300 uncovered, the figure quoted in the message. The result is
  // still 1 because something was assigned.
  p.ValoreDocumento = 1500;
  EXPECT_EQ(rules->AssegnaLettereIntentoMultiple(false, p, err), 1);
  EXPECT_EQ(err,
            "Codice <C1>: errore in assegnazione lettere di intento, l'importo del documento eccede il totale delle "
            "lettere disponibili per il valore di <300,00>");
  EXPECT_EQ(Righe(*ds2), (std::vector<std::pair<int, long double>>{{1, 600}, {2, 600}}));
  EXPECT_TRUE(Shown().isEmpty()) << "never a message";

  // Simulating, the excess goes on the last row assigned.
  auto ds3 = Assegnazioni();
  p.dsLettereIntentoDoc = ds3.get();
  EXPECT_EQ(rules->AssegnaLettereIntentoMultiple(true, p, err), 1);
  // The 300 without cover is added to the second declaration, 600 + 300 = 900, so a simulation
  // always places the full value and can show a negative residual.
  EXPECT_EQ(Righe(*ds3), (std::vector<std::pair<int, long double>>{{1, 600}, {2, 900}}));

  // Nothing available: nothing assigned.
  Fattura(20, 1, 600);
  Fattura(21, 2, 600);
  auto ds4 = Assegnazioni();
  p.dsLettereIntentoDoc = ds4.get();
  EXPECT_EQ(rules->AssegnaLettereIntentoMultiple(false, p, err), 0);
  EXPECT_EQ(err,
            "Codice <C1>: l'importo del documento eccede il totale delle lettere disponibili per il valore di "
            "<1.500,00> nessuna lettera assegnata");
  EXPECT_TRUE(ds4->IsEmpty());
  // Simulating with letters and no residual: the last letter takes it all.
  EXPECT_EQ(rules->AssegnaLettereIntentoMultiple(true, p, err), 2);
  EXPECT_EQ(Righe(*ds4), (std::vector<std::pair<int, long double>>{{2, 1500}}));
}

// With the blocking option, 1000 against a single declaration of 600 answers 0 and fills the
// message, where without the option a partial assignment would answer 1.
TEST_P(LettereIntentoTest, BlockedAmountCancelsThePendingRowAndAnswersNone) {
  Config("BBAS", "05", "FlAssegnaMulti=1\r\nFlBloccaImporto=1");
  Inserisci({1, "CL", "C1", Day(2025, 1, 10), 600});
  tParamSelLettereIntento p;
  p.Inizializza();
  p.FlTipoDocumento = tipodoc::kFatturaCliente;
  p.IdContoTp = "CL";
  p.IdConto = "C1";
  p.DataDocumento = Day(2025, 3, 1);
  p.IdEsenzione = "N8";
  p.ValoreDocumento = 1000;
  auto ds = Assegnazioni();
  p.dsLettereIntentoDoc = ds.get();
  QString err;
  EXPECT_EQ(rules->AssegnaLettereIntentoMultiple(false, p, err), 0);
  EXPECT_FALSE(err.isEmpty());
  // The 600 already placed on the first declaration remains in the dataset, so the result 0 does
  // not mean that the dataset is empty.
  EXPECT_EQ(Righe(*ds).size(), 1u) << "rows already posted stay: the caller decides";
}

// A batch run keeps its assignments in a local table until it stores them, and the residual must
// take them into account. Otherwise two documents of the same batch could use the same amount.
TEST_P(LettereIntentoTest, BatchAssignmentsNotYetStoredReduceTheResidual) {
  Config("BBAS", "05", "FlAssegnaMulti=1");
  Inserisci({1, "CL", "C1", Day(2025, 1, 10), 600});
  Inserisci({2, "CL", "C1", Day(2025, 2, 10), 600});
  // A second connection to the same test database plays the part of the local one, so the table is
  // written and read through a different connection from the main data.
  auto locale = std::make_unique<TXDatabase>();
  tavotest::ConfigureConnection(*locale, *db);
  locale->Open();
  rules->SetDatabaseLocale(locale.get());
  locale->ExecSQL("CREATE TABLE t_LettDoc ( KLettera INTEGER, KTestaDoc INTEGER, Importo NUMERIC(18, 2) )");
  locale->ExecSQL("INSERT INTO t_LettDoc ( KLettera, KTestaDoc, Importo ) VALUES ( 1, 7, 500 ), ( 1, 9, 50 )");
  tParamSelLettereIntento p;
  p.Inizializza();
  p.FlTipoDocumento = tipodoc::kFatturaCliente;
  p.IdContoTp = "CL";
  p.IdConto = "C1";
  p.DataDocumento = Day(2025, 3, 1);
  p.IdEsenzione = "N8";
  p.KTestaDoc = 9;
  p.ValoreDocumento = 300;
  p.FlCheckResiduoLocale = true;
  p.NomeTabLocale = "t_LettDoc";
  auto ds = Assegnazioni();
  p.dsLettereIntentoDoc = ds.get();
  QString err;
  EXPECT_EQ(rules->AssegnaLettereIntentoMultiple(false, p, err), 1);
  // Letter 1 has 600 - 500 = 100 left. The 50 in the local table belongs to document 9, the one
  // being assigned, so it is not subtracted. The other 200 goes to letter 2.
  EXPECT_EQ(Righe(*ds), (std::vector<std::pair<int, long double>>{{1, 100}, {2, 200}}));
  // A table name cannot be bound as a parameter, so a name that is more than a plain identifier
  // has to be refused with an exception.
  p.NomeTabLocale = "t_LettDoc; DROP TABLE LettereIntento";
  EXPECT_THROW(rules->AssegnaLettereIntentoMultiple(false, p, err), XException);
  // The module is detached before the local connection goes out of scope at the end of the test,
  // because the module lives on until TearDown.
  rules->SetDatabaseLocale(nullptr);
}

// Simulates how the notes still to be invoiced would use up the declarations, and when the user is
// warned. The three notes of 5000 each differ in one respect, year, account or exemption, so
// letting in any of them would be obvious in the totals.
TEST_P(LettereIntentoTest, ResidualSimulatedOverPendingDeliveryNotes) {
  Config("BBAS", "05", "FlAssegnaMulti=1\r\nFlVerificaDdtCli=1");
  Exec("INSERT INTO CausaliBolleCli ( IdCausale, DsCausale, FlGeneraFattura ) VALUES ( 'BV', 'Vendita', 1 )");
  Inserisci({1, "CL", "C1", Day(2025, 1, 10), 1000});
  Inserisci({2, "CL", "C1", Day(2025, 2, 10), 500});
  Bolla(71, "C1", Day(2025, 2, 20), 800);
  Bolla(72, "C1", Day(2025, 2, 25), 900);
  Bolla(73, "C1", Day(2024, 12, 20), 5000);        // the previous year
  Bolla(74, "C2", Day(2025, 2, 25), 5000);         // another account
  Bolla(75, "C1", Day(2025, 2, 26), 5000, "E15");  // another exemption

  TParamSimulaLettIntento p;
  p.Inizializza();
  p.IdConto = "C1";
  p.DataElab = Day(2025, 3, 1);
  // The last note date taken in is set equal to the processing date, which leaves the two February
  // notes inside the range.
  p.DataDdtA = p.DataElab;
  p.FLSimulaDdt = true;
  auto lettere = LetteraIntentoRegister().CreaLettereClienti(p);
  // Note 71 puts 800 on letter 1. Note 72 fills it with 200 and puts the other 700 on letter 2,
  // whose residual is 500 - 700 = -200. An unknown letter answers 0 rather than an error.
  EXPECT_EQ(double(lettere->GetResiduoLettera(1)), 0);
  EXPECT_EQ(double(lettere->GetResiduoLettera(2)), -200);
  EXPECT_EQ(double(lettere->GetResiduoLettera(99)), 0);
  EXPECT_EQ(double(lettere->GetResiduoComplessivo()), -200);
  ASSERT_EQ(lettere->ElencoLettere().size(), 2u);
  // Each simulated declaration keeps the list of documents that drew on it, so note 72 appears
  // under both with its two parts.
  const auto& primi = lettere->ElencoLettere()[0]->FElencoDoc;
  ASSERT_EQ(primi.size(), 2u);
  EXPECT_EQ(primi[0]->FKDocumento, 71);
  EXPECT_EQ(double(primi[0]->FImportoAssegnato), 800);
  EXPECT_EQ(double(primi[1]->FImportoAssegnato), 200);
  EXPECT_EQ(primi[1]->FDsCausale, "Vendita");
  const auto& secondi = lettere->ElencoLettere()[1]->FElencoDoc;
  ASSERT_EQ(secondi.size(), 1u);
  EXPECT_EQ(secondi[0]->FKDocumento, 72);
  EXPECT_EQ(double(secondi[0]->FImportoAssegnato), 700);

  // The shortcut on the module gives the same figure as the object built by hand above, here with
  // the note option taken from the configuration.
  EXPECT_EQ(double(rules->SimulaResiduoLettere(true, "C1", Day(2025, 3, 1))), -200);
  // A negative residual asks the user to confirm by pressing a given key, so the warning cannot be
  // passed over with a habitual Enter.
  rules->ControllaResiduoLettereSimulate(tipodoc::kBollaCliente, "C1", Day(2025, 3, 1));
  ASSERT_EQ(presenter->KeyConfirmations().size(), 1u);
  EXPECT_EQ(presenter->KeyConfirmations()[0].text,
            "Attenzione il valore del documento eccede il totale delle lettere di intento disponibili");
  EXPECT_EQ(presenter->KeyConfirmations()[0].key, QChar('X'));
  presenter->Clear();
  // Three calls that must stay silent, each for a different reason: the option for orders is off,
  // the document kind is not checked, and the account has nothing to exceed.
  rules->ControllaResiduoLettereSimulate(tipodoc::kOrdineCliente, "C1", Day(2025, 3, 1));   // orders not checked
  rules->ControllaResiduoLettereSimulate(tipodoc::kFatturaCliente, "C1", Day(2025, 3, 1));  // an invoice: no check
  rules->ControllaResiduoLettereSimulate(tipodoc::kBollaCliente, "C9", Day(2025, 3, 1));    // no declaration: 0
  EXPECT_TRUE(presenter->KeyConfirmations().empty());
  // The verification option stays on, but without FlAssegnaMulti the check does not take place
  // even though the notes still exceed the declarations.
  Config("BBAS", "05", "FlVerificaDdtCli=1");
  rules->ControllaResiduoLettereSimulate(tipodoc::kBollaCliente, "C1", Day(2025, 3, 1));
  EXPECT_TRUE(presenter->KeyConfirmations().empty()) << "only with several declarations per document";
}

// Two separate matters: up to which date a revoked declaration still absorbs notes, and which
// kinds of document the configured options bring into the simulation.
TEST_P(LettereIntentoTest, SimulationHonoursRevocationAndTheOrderOption) {
  Config("BBAS", "05", "FlAssegnaMulti=1\r\nFlVerificaOrdiniCli=1");
  Exec("INSERT INTO CausaliBolleCli ( IdCausale, DsCausale, FlGeneraFattura ) VALUES ( 'BV', 'Vendita', 1 )");
  // Orders and notes have their own tables of reasons, so the same code BV has to exist in both.
  Exec("INSERT INTO CausaliOrdCli ( IdCausale, DsCausale ) VALUES ( 'BV', 'Ordine' )");
  // The revocation comes five days after the processing date used below, so the declaration is
  // still valid when it is loaded and the date acts on the single documents.
  Inserisci({1, "CL", "C1", Day(2025, 1, 10), 1000, 1, Day(2025, 2, 20)});
  Bolla(71, "C1", Day(2025, 2, 20), 100);  // on the revocation date: counts
  Bolla(72, "C1", Day(2025, 2, 21), 100);  // after it: does not
  TParamSimulaLettIntento p;
  p.Inizializza();
  p.IdConto = "C1";
  p.DataElab = Day(2025, 2, 15);
  p.FLSimulaDdt = true;
  auto lettere = LetteraIntentoRegister().CreaLettereClienti(p);
  // 1000 - 100: one of the two notes is counted.
  EXPECT_EQ(double(lettere->GetResiduoComplessivo()), 900);
  // Orders only: the notes are not walked.
  Exec(
      "INSERT INTO OrdiniCliTeste ( KOrdiniCliT, Anno, Serie, Numero, IdCausale, DataDocumento, IdClienteTp, IdCliente, "
      "IdEsenzione, FlStato ) VALUES ( 80, 2025, 1, 1, 'BV', :d, 'CL', 'C1', 'N8', 0 )",
      {{"d", At(Day(2025, 2, 1))}});
  Exec(
      "INSERT INTO OrdiniCliTot ( KOrdiniCliT, TipoRecord, Progressivo, Codice, ControValore1 ) VALUES ( 80, 'IVD', 1, 'N8', 250 )");
  // 1000 - 250 = 750. Had the note of 20 February also been taken in, the result would be 650; the
  // configuration enables the check for orders alone.
  EXPECT_EQ(double(rules->SimulaResiduoLettere(true, "C1", Day(2025, 2, 15))), 750);
}

// Drives the dialog without showing it: InitPars loads the list and returns how many declarations
// it found, the buttons are clicked in code, and _KLettera holds the choice. The fourth argument
// selects the year, with -1 for the year of the document and 0 for all years.
TEST_P(LettereIntentoTest, SelectionDialogListsAndChooses) {
  Config("BBAS", "05", "FlAssegnaMulti=1");
  Inserisci({1, "CL", "C1", Day(2025, 1, 10), 1000});
  Inserisci({2, "CL", "C1", Day(2025, 2, 10), 500, 1, Day(2025, 2, 15)});                   // revoked
  Inserisci({3, "CL", "C1", Day(2024, 2, 10), 800});                                        // the year before
  Inserisci({4, "CL", "C1", Day(2025, 1, 1), 0, 2, 0, Day(2025, 1, 1), Day(2025, 1, 31)});  // period over
  Fattura(10, 1, 300);
  TfDlgSelLettIntento dlg;  // on the program's module
  // Without an account or a date there is nothing to look for, and both calls answer 0.
  EXPECT_EQ(dlg.InitPars("CL", "", Day(2025, 3, 1), -1, 0), 0);
  EXPECT_EQ(dlg.InitPars("CL", "C1", 0, -1, 0), 0);
  // Of the four declarations, one is revoked, one is of another year and one has run out, so a
  // single valid one remains.
  EXPECT_EQ(dlg.InitPars("CL", "C1", Day(2025, 3, 1), -1, 0), 1) << "the year of the document";
  EXPECT_EQ(dlg._KLettera, 1) << "one declaration is chosen at once";
  EXPECT_EQ(dlg.InitPars("CL", "C1", Day(2025, 3, 1), 0, 0), 4) << "every year, revoked and over included";
  // With several rows nothing is chosen in advance, and the key found by the earlier call must not
  // linger.
  EXPECT_EQ(dlg._KLettera, 0);
  EXPECT_EQ(dlg.Griglia()->item(0, 7)->text(), "L2") << "newest letter first";
  EXPECT_TRUE(dlg.ColonnaMostrata("NumProtIntento"));
  EXPECT_FALSE(dlg.ColonnaMostrata("DataInizioIntento")) << "after the cut-off date";
  // The residual column exists from the start with its heading but stays hidden until the button
  // asks for it.
  EXPECT_FALSE(dlg.ColonnaMostrata("_Residuo"));
  EXPECT_EQ(dlg.Griglia()->horizontalHeaderItem(6)->text(), "Residuo");
  EXPECT_EQ(dlg.Griglia()->item(0, 5)->text(), "1 - Fino a concorrenza");
  EXPECT_EQ(dlg.TestoDescrizione(), "Lettera 2");

  dlg.BottoneResiduo()->click();
  EXPECT_EQ(dlg.BottoneResiduo()->text(), "&Nascondi residuo");
  EXPECT_TRUE(dlg.ColonnaMostrata("_Residuo"));
  // The row is looked up by letter number in column 7, because the newest-first order does not put
  // letter 1 at a fixed place worth relying on.
  int riga1 = -1;
  for (int r = 0; r < dlg.Griglia()->rowCount(); ++r)
    if (dlg.Griglia()->item(r, 7)->text() == "L1") riga1 = r;
  ASSERT_GE(riga1, 0);
  // 1000 less the unposted invoice of 300.
  EXPECT_EQ(dlg.Griglia()->item(riga1, 6)->text(), "700,00");
  dlg.BottoneResiduo()->click();
  EXPECT_EQ(dlg.BottoneResiduo()->text(), "&Mostra residuo");

  // The choice follows the grid's current row, so the cell is set before the button is clicked.
  dlg.Griglia()->setCurrentCell(riga1, 0);
  dlg.BottoneSeleziona()->click();
  EXPECT_EQ(dlg._KLettera, 1);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  // Cancelling also clears the key chosen a moment before, so a caller that looks at the key alone
  // does not pick up an old choice.
  dlg.BottoneAnnulla()->click();
  EXPECT_EQ(dlg._KLettera, 0);
  EXPECT_EQ(Shown().value(0), basemsg::kNessunaLettera);

  // Suppliers: no protocol columns; before the cut-off the period columns.
  Inserisci({5, "FO", "F1", Day(2017, 1, 10), 100, 1, 0, 0, 0, "P1"});
  // The supplier's letter of 2017 falls before the cut-off, so the same dialog object has to
  // rebuild its columns when the account type and date change.
  EXPECT_EQ(dlg.InitPars("FO", "F1", Day(2017, 2, 28), -1, 0), 1);
  EXPECT_FALSE(dlg.ColonnaMostrata("NumProtIntento"));
  EXPECT_TRUE(dlg.ColonnaMostrata("DataInizioIntento"));
  // The cut-off day itself still shows the period columns; they disappear from the following day.
  EXPECT_TRUE(sellettintento::ColonnaVisibile("DataScadIntento", "FO", kDeclarationsOfIntentCutOff, false));
  EXPECT_FALSE(sellettintento::ColonnaVisibile("DataScadIntento", "FO", kDeclarationsOfIntentCutOff + 1, false));
}

// The supplier side mirrors the customer side with its own tables and document types, and adds two
// rules for notes: the external date and the invoicing account.
TEST_P(LettereIntentoTest, SupplierSideUsesItsInvoicesAndTheExternalDateOfItsNotes) {
  Config("BBAS", "05", "FlAssegnaMulti=1\r\nFlVerificaDdtFor=1");
  Exec("INSERT INTO CausaliBolleFor ( IdCausale, DsCausale, FlGeneraFattura ) VALUES ( 'BA', 'Acquisto', 1 )");
  Inserisci({1, "FO", "F1", Day(2025, 1, 10), 1000, 1, 0, 0, 0, "P1"});
  Exec(
      "INSERT INTO FattureForTeste ( KFattForT, IdCausale, FlContab, KLettera ) VALUES ( 30, 'FA', 0, 1 ), "
      "( 31, 'FA', 1, 1 )");
  Exec(
      "INSERT INTO LettereIntentoDoc ( KLettera, FlTipoDocumento, KTestaDoc, Importo ) VALUES ( 1, 11, 30, 400 ), "
      "( 1, 11, 31, 100 ), ( 1, 101, 40, 50 )");
  // 400 of the unposted invoice plus 50 of the assignment of type 101. The 100 belongs to invoice
  // 31, which is posted.
  EXPECT_EQ(double(rules->CalcolaTotLettIntento(tipodoc::kFatturaFornitore, 1, 0, "F1")), 450)
      << "unposted invoice and VAT registration";
  // Leaving out invoice 30 keeps the 50, since the excluded key concerns the document in hand.
  EXPECT_EQ(double(rules->CalcolaTotLettIntento(tipodoc::kFatturaFornitore, 1, 30, "F1")), 50);
  // A supplier note counts from its external date; the invoicing account wins.
  Exec(
      "INSERT INTO BolleForTeste ( KBolleForT, Anno, Serie, Numero, IdCausale, DataDocumento, DataDocEsterno, "
      "IdFornitoreTp, IdFornitore, IdClienteFatt, IdEsenzione, FlGenFattura ) VALUES "
      "( 90, 2025, 1, 1, 'BA', :d, :est, 'FO', 'F0', 'F1', 'P1', 0 )",
      {{"d", At(Day(2025, 1, 5))}, {"est", At(Day(2025, 2, 1))}});
  Exec(
      "INSERT INTO BolleForTot ( KBolleForT, TipoRecord, Progressivo, Codice, ControValore1 ) VALUES ( 90, 'IVD', 1, 'P1', 700 )");
  // 1000 - 450 already used - 700 of the note = -150, which in turn sets off the single warning
  // checked below.
  EXPECT_EQ(double(rules->SimulaResiduoLettere(false, "F1", Day(2025, 3, 1))), -150);
  rules->ControllaResiduoLettereSimulate(tipodoc::kBollaFornitore, "F1", Day(2025, 3, 1));
  EXPECT_EQ(presenter->KeyConfirmations().size(), 1u);
}

// Checks the two points where an application can put its own class in place of the standard one:
// the data module created by class name, and the creator functions held in the simulation
// register.
TEST_P(LettereIntentoTest, RegisteredClassesTakeThePlaceOfTheStandardOnes) {
  struct MyModule : TDMLettereIntento {
    using TDMLettereIntento::TDMLettereIntento;
  };
  // The registration has to come before the module is created, since that is when the class is
  // looked up. It is cleared straight afterwards, so modules created later in the run get the
  // standard class again.
  XRegisterDMClass(kDMLettereIntentoClassName, DataModuleClassOf<MyModule>("TMyModule"), true, true);
  std::unique_ptr<TDMIBbas> altre(CreaDMIBbas(nullptr));
  XClearDMClasses();
  EXPECT_NE(dynamic_cast<MyModule*>(altre->LettereIntento()), nullptr);
  altre.reset();
  // Points the global back at the fixture's module after the second module is destroyed, so the
  // rest of the test and its TearDown do not depend on the one that is gone.
  DMIBbas = rules.get();

  // Loads nothing and answers a fixed -1. With no declarations in the database the standard class
  // would answer 0, so -1 shows that the replacement was used.
  struct Fixed : TLettereIntentoClienti {
    using TLettereIntentoClienti::TLettereIntentoClienti;
    void CaricaLettere() override {}
    long double GetResiduoComplessivo() override { return -1; }
  };
  TLetteraIntentoRegister& reg = LetteraIntentoRegister();
  // The register is shared by the whole program, so the standard creator is saved here and put
  // back before the result is checked. The replacement is then not left behind for the tests that
  // follow.
  const auto standard = reg.FLettereIntentoClientiClass;
  reg.FLettereIntentoClientiClass = [](const TParamSimulaLettIntento& p) -> std::unique_ptr<TLettereIntentoBase> {
    return std::make_unique<Fixed>(p);
  };
  const long double residuo = rules->SimulaResiduoLettere(true, "C1", Day(2025, 3, 1));
  reg.FLettereIntentoClientiClass = standard;
  EXPECT_EQ(double(residuo), -1);
}

TAVO_INSTANTIATE_BACKENDS(LettereIntentoTest);

}  // namespace
