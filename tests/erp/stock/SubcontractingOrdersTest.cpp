// Subcontractor orders on the DEMO company: order 500 (the drill TRP-18V,
// 10 pieces worth 100.00, and 20 DAD-M6 components to send) kept in step
// with its delivery-note rows, its commitments, the customer orders a
// quantity fulfils, the cost data of a phase, and returns valued at the
// order with their VAT totals.
#include "StockFixture.h"
#include "erp/base/CodiciDocumento.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/SqlRowReader.h"
#include "erp/stock/DMI_SClv.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XDizionario.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/data/XSchema.h"
#include "support/TestConnections.h"

namespace {

using stocktest::Riga;
using stocktest::Valori;

// Opens the dataset on a condition meant to match no row, so the order datasets start empty and
// the methods under test have to load the row they need by its key.
std::unique_ptr<TXClientTable> Client(TXDatabase* db, const char* tabella, const char* vuoto) {
  auto t = stocktest::TabellaClient(db, tabella, vuoto);
  t->Open();
  return t;
}

// Fixture around one order: header 500, product row 501 and component detail 510 under that row.
// The tests reach the database through `clv` and read the outcome back with SQL, so they check
// what was stored and not what a dataset holds in memory. The document rules are shared by the
// whole program, so the fixture swaps two of them for recording stubs and restores them
// afterwards.
class SubcontractingTest : public stocktest::StockTest {
 protected:
  void SetUp() override {
    StockTest::SetUp();
    if (!company) return;
    clv.reset(CreaDMISClv(nullptr));
    clv->SetDatabase(company.get());
    // The copy has to be taken before the two assignments below; taken later it would hold the
    // stubs, and TearDown would leave them in place for the following tests.
    salvate = RegoleDocumentiCLV();
    // Records the document type it was called with and reports success without touching the row. A
    // test can therefore tell "the callback was asked" from "the accounts were written by the
    // method itself".
    RegoleDocumentiCLV().ImpostaContiRigoDoc = [this](int tipo, TDataSet*, TDataSet*) {
      chiamate << QString("conti %1").arg(tipo);
      return true;
    };
    RegoleDocumentiCLV().AggiornaTotDocDaEvadere = [this](int tipo, TDataSet*) {
      chiamate << QString("totali %1").arg(tipo);
      return true;
    };
    // Exchange rate 1 and header discounts of 0 keep the expected amounts simple: the value in the
    // order's currency equals its countervalue, and only a row's own discount can change them.
    Exec(
        "INSERT INTO CLVOrdiniTeste (KOrdTT, IdFornitore, Anno, Serie, Numero, IdCausale, DataDocumento, IdDivisa, "
        "Cambio, IdMagazzino, FlStato, FlStatoRie, Sconto1, Sconto2, Sconto3, Sconto4, Sconto5, ScontoPagamento) "
        "VALUES (500, 'F0002', 2026, 1, 1, '', '2026-06-10 00:00:00.000', 'EUR', 1, 1, 0, 0, 0, 0, 0, 0, 0, 0)");
    // Ten pieces at the default price of 10, so the amount of 100 agrees with price times
    // quantity.
    Ordine(501, 10, 100);
    Exec(
        "INSERT INTO CLVOrdiniDet (KOrdTD, KOrdTR, KOrdTT, IdComponente, IdUm, Quantita, QuantitaEva, QuantitaSal) "
        "VALUES (510, 501, 500, 'DAD-M6', 'NR', 20, 0, 0)");
    // The three datasets are opened after the inserts but select key -1, so they do not contain
    // the order just written.
    ordT = Client(company.get(), "CLVOrdiniTeste", "KOrdTT = -1");
    ordR = Client(company.get(), "CLVOrdiniRighe", "KOrdTR = -1");
    ordD = Client(company.get(), "CLVOrdiniDet", "KOrdTD = -1");
    // Drops whatever was shown during the preparation, so that Testi() lists only the messages of
    // the test itself.
    presenter->Clear();
  }
  // Releases the datasets before the base class takes down the company database they were opened
  // on.
  void TearDown() override {
    ordD.reset();
    ordR.reset();
    ordT.reset();
    // Without a company SetUp returned before filling `salvate`; restoring it then would overwrite
    // the shared rules with an empty set.
    if (company) RegoleDocumentiCLV() = salvate;
    clv.reset();
    if (XZT4Config) XZT4Config->Clear();
    StockTest::TearDown();
  }
  // Adds a row to order 500, using the key as row number too. The amount is stored as given and
  // not derived from quantity and price, so a caller changing one must keep the others consistent.
  // The conversion factor is 1 and every state and progress quantity starts at 0.
  void Ordine(int k, double quantita, double importo, int tipoRigo = 1, const char* iva = "22", double prezzo = 10) {
    company->ExecSQL(
        "INSERT INTO CLVOrdiniRighe (KOrdTR, KOrdTT, NumOrdine, TipoRigo, IdProdotto, IdUm, FattConvProd, "
        "QuantitaOrd, QuantitaSpe, QuantitaAnn, QuantitaSal, QuantitaRie, QuantitaRieSal, ImportoNN, ControvaloreNN, "
        "Prezzo, FlPrezzoForf, IdIva, Sconto1, Sconto2, Sconto3, Sconto4, Sconto5, IdMagazzino, IdMagazzinoDDT, "
        "FlStato, FlStatoRie) VALUES (:K, 500, :K, :T, 'TRP-18V', 'NR', 1, :Q, 0, 0, 0, 0, 0, :I, :I, :P, 0, :V, 0, "
        "0, 0, 0, 0, 1, 0, 0, 0)",
        {{"K", k}, {"T", tipoRigo}, {"Q", quantita}, {"I", importo}, {"V", iva}, {"P", prezzo}});
  }
  // Replaces the options of a module, given as name=value lines separated by newlines. The delete
  // comes first so that a test can call this several times for the same module.
  void Opzioni(const QString& modulo, const QString& righe) {
    company->ExecSQL("DELETE FROM Configurazioni WHERE Modulo = :M AND NumConfig = '01'", {{"M", modulo}});
    company->ExecSQL(
        "INSERT INTO Configurazioni (Modulo, NumConfig, Opzioni, FlStatoTrf, kPostIN, kTrasferimento)"
        " VALUES (:M, '01', :O, 0, 0, 0)",
        {{"M", modulo}, {"O", righe}});
    // The configuration keeps what it has already read; without this the next call would still see
    // the previous options.
    XZT4Config->Clear();
  }
  QString Di(const char* sql) { return company->ScalarValue(sql).toString(); }
  double Numero(const char* sql) { return company->ScalarValue(sql).toDouble(); }
  QStringList Testi() const {
    QStringList out;
    for (const auto& r : presenter->Shown()) out << r.text;
    return out;
  }
  // A delivery-note row sending `quantita` of the worked product (KOrdD 0)
  // or of the order detail's component.
  bool Spedisci(int tipoOp, double quantita, int kOrdR = 501, int kOrdD = 0, double saldo = 0, int flSaldo = 0,
                TDataSet* dettagli = nullptr, double qtaOld = 0, double saldoOld = 0) {
    // A non-zero `kOrdD` marks the row as a component as well as linking it to the detail, so the
    // two fields cannot disagree.
    auto doc = Riga({{"KBolleTR", 700},
                     {"KOrdR", kOrdR},
                     {"KOrdD", kOrdD},
                     {"FlTipoProdotto", kOrdD ? 1 : 0},
                     {"Quantita", quantita},
                     {"QuantitaSaldo", saldo},
                     {"FlSaldoRigo", flSaldo}});
    // The closing 3 is the delivery note's warehouse, which the tests find again in
    // IdMagazzinoDDT. Operation 0 adds the row to the order and 1 takes it away; for a removal the
    // tests pass the same figure as `quantita` and as `qtaOld`.
    return clv->AggiornaRigoOT(tipoOp, tipodoc::kBollaContoLavoro, doc.get(), ordR.get(), ordD.get(), dettagli, qtaOld,
                               saldoOld, true, false, 3);
  }

  std::unique_ptr<TDMISClv> clv;
  std::unique_ptr<TXClientTable> ordT, ordR, ordD;
  TRegoleDocumentiCLV salvate;
  // Calls received by the stubbed rules, in order, each as a word and the document type, such as
  // "conti 20".
  QStringList chiamate;
};

// The header state is worked out from the states of its rows. Closed rows in state 3 give way to
// the others, so 2 and 3 make 2, while 0 next to 1 makes 1 because something on the order has
// started.
TEST_P(SubcontractingTest, HeaderStateFromRowStates) {
  // Type 9 is a class-2 row type not carried into documents.
  Exec(
      "INSERT INTO TipiRigoCfg (FlTipoDocumento, IdCausale, TipoRigo, FlClasseRigo, FlEsportaBol, FlEsportaFat, "
      "FlEsportaPak) VALUES (22, '', 9, 2, 0, 0, 0)");
  Ordine(502, 5, 50);
  // This row stays in state 0 throughout. If its type were counted, the first case (3 and 3) could
  // not give 3, so the expected values also show that it is skipped.
  Ordine(503, 1, 0, 9);
  struct Caso {
    int a, b, atteso;
  };
  for (const Caso& c : {Caso{3, 3, 3}, Caso{2, 3, 2}, Caso{0, 3, 0}, Caso{0, 1, 1}, Caso{2, 2, 2}, Caso{1, 3, 1}}) {
    SCOPED_TRACE(QString("%1 %2").arg(c.a).arg(c.b).toStdString());
    company->ExecSQL("UPDATE CLVOrdiniRighe SET FlStato = :S WHERE KOrdTR = 501", {{"S", c.a}});
    company->ExecSQL("UPDATE CLVOrdiniRighe SET FlStato = :S WHERE KOrdTR = 502", {{"S", c.b}});
    EXPECT_TRUE(clv->AggiornaStatoTestaOT(500, ordT.get(), false));
    EXPECT_EQ(Numero("SELECT FlStato FROM CLVOrdiniTeste WHERE KOrdTT = 500"), c.atteso);
  }
  // A missing header is reported by the return value alone; no message reaches the user.
  EXPECT_FALSE(clv->AggiornaStatoTestaOT(999, ordT.get(), false));
  EXPECT_TRUE(Testi().isEmpty());
}

TEST_P(SubcontractingTest, OrderRowFollowsItsDeliveryNotes) {
  // Packs state, sent quantity and sent amount into one text. The amount is turned into whole
  // cents, so the comparison does not depend on how a backend prints decimals.
  auto stato = [&] {
    return Di(
        "SELECT FlStato || '/' || CAST( QuantitaSpe AS INTEGER ) || '/' || CAST( ROUND( ImportoSpedito * 100, 0 ) "
        "AS INTEGER ) FROM CLVOrdiniRighe WHERE KOrdTR = 501");
  };
  // 4 of 10 pieces are worth 4/10 of 100.00, that is 40.00 or 4000 cents, and the row becomes
  // state 1, partly sent.
  ASSERT_TRUE(Spedisci(0, 4));
  EXPECT_EQ(stato(), "1/4/4000");
  EXPECT_EQ(Numero("SELECT IdMagazzinoDDT FROM CLVOrdiniRighe WHERE KOrdTR = 501"), 3);
  EXPECT_EQ(Numero("SELECT FlImpegnatoDDT FROM CLVOrdiniRighe WHERE KOrdTR = 501"), 1);
  // 4 + 6 reaches the 10 ordered, so the row moves to state 2 and the sent amount to the full
  // 100.00.
  ASSERT_TRUE(Spedisci(0, 6));
  EXPECT_EQ(stato(), "2/10/10000");
  // Taking the second note away brings 10 back to 4, and the state must step back from 2 to 1
  // along with the quantity and the amount.
  ASSERT_TRUE(Spedisci(1, 6, 501, 0, 0, 0, nullptr, 6));
  EXPECT_EQ(stato(), "1/4/4000");
  // Removing the rest leaves nothing sent: no warehouse of a delivery note.
  ASSERT_TRUE(Spedisci(1, 4, 501, 0, 0, 0, nullptr, 4));
  EXPECT_EQ(stato(), "0/0/0");
  EXPECT_EQ(Numero("SELECT IdMagazzinoDDT FROM CLVOrdiniRighe WHERE KOrdTR = 501"), 0);

  // A component linked to the order detail moves the detail.
  ASSERT_TRUE(Spedisci(0, 5, 501, 510));
  EXPECT_EQ(Numero("SELECT QuantitaEva FROM CLVOrdiniDet WHERE KOrdTD = 510"), 5);
  // The component's 5 pieces must not be added to the product row, although the delivery note
  // names row 501 as well.
  EXPECT_EQ(stato(), "0/0/0");

  // Not a delivery note, or an order row that does not exist: false, nothing done.
  auto doc = Riga({{"KOrdR", 501}, {"KOrdD", 0}, {"FlTipoProdotto", 0}, {"Quantita", 1.0}});
  EXPECT_FALSE(clv->AggiornaRigoOT(0, tipodoc::kOrdineContoLavoro, doc.get(), ordR.get(), ordD.get(), nullptr, 0, 0,
                                   false, false, 0));
  EXPECT_FALSE(Spedisci(0, 1, 999));
  EXPECT_TRUE(Testi().isEmpty());
}

TEST_P(SubcontractingTest, BalancingRowAndDetailLines) {
  // A quantity line belonging to row 501, for the same 10 pieces. Type 22 is the order's document
  // type and key 900 is what the delivery note's own lines refer to.
  Exec(
      "INSERT INTO DettQtaDoc (KDettQta, FlTipoDocumento, KTestaDoc, KRigoDoc, KDettDocEva, IdProdotto, Quantita, "
      "QuantitaSpe, QuantitaAnn, QuantitaSal) VALUES (900, 22, 500, 501, 0, 'TRP-18V', 10, 0, 0, 0)");
  auto dettaglio = [&](double q) { return Riga({{"KDettDocEva", 900}, {"Quantita", q}}); };
  auto linea = [&] {
    return Di(
        "SELECT CAST( QuantitaSpe AS INTEGER ) || '/' || CAST( QuantitaSal AS INTEGER ) FROM DettQtaDoc "
        "WHERE KDettQta = 900");
  };
  auto otto = dettaglio(8);
  ASSERT_TRUE(Spedisci(0, 8, 501, 0, 0, 0, otto.get()));
  EXPECT_EQ(linea(), "8/0");
  // The row that balances the 2 still open.
  auto zero = dettaglio(0);
  // Nothing is sent here: quantity 0, balance 2 and the flag that closes the row. 8 sent and 2
  // balanced make 10, so the row reaches state 2 with only 8 pieces gone.
  ASSERT_TRUE(Spedisci(0, 0, 501, 0, 2, 1, zero.get()));
  EXPECT_EQ(Di("SELECT FlStato || '/' || CAST( QuantitaSal AS INTEGER ) FROM CLVOrdiniRighe WHERE KOrdTR = 501"),
            "2/2");
  // A closed row counts for its whole amount, 100 and not the 80 that the 8 pieces alone would
  // give.
  EXPECT_EQ(Numero("SELECT ImportoSpedito FROM CLVOrdiniRighe WHERE KOrdTR = 501"), 100);
  // The line receives the 2 still open on it (10 - 8) as balanced, even though the note's line
  // carries quantity 0.
  EXPECT_EQ(linea(), "8/2");
  // Order details of another kind are left alone.
  Exec("UPDATE DettQtaDoc SET FlTipoDocumento = 97 WHERE KDettQta = 900");
  auto altro = dettaglio(1);
  // The call still succeeds and the row is processed; only the line of the other document type is
  // skipped, so it stays at 8 and 2.
  ASSERT_TRUE(Spedisci(0, 1, 501, 0, 0, 0, altro.get()));
  EXPECT_EQ(linea(), "8/2");
}

TEST_P(SubcontractingTest, CommitmentsOfTheOrder) {
  // Adds up one column over the commitments of order 500, giving 0 when there are none. The
  // temporary byte array lives until the end of the full expression, so the pointer stays valid
  // while Numero runs.
  auto impegni = [&](const char* colonna) {
    return Numero(QString("SELECT COALESCE( SUM( %1 ), 0 ) FROM MovImpegno WHERE FlTipoDocum = 22 AND KTestaDoc = 500")
                      .arg(colonna)
                      .toLatin1()
                      .constData());
  };
  // The commitments appear as an effect of updating the header: 10 drills on order from the
  // subcontractor and 20 components committed to be sent.
  ASSERT_TRUE(clv->AggiornaStatoTestaOT(500, ordT.get(), false));
  EXPECT_EQ(impegni("OrdinatoPrd"), 10);
  EXPECT_EQ(impegni("ImpegnatoPrd"), 20);
  EXPECT_EQ(Di("SELECT IdProdotto FROM MovImpegno WHERE FlTipoDocum = 22 AND ImpegnatoPrd <> 0"), "DAD-M6");
  // The component's commitment is tied to detail 510, so that it can be told from others of the
  // same product.
  EXPECT_EQ(Numero("SELECT KDettaglio FROM MovImpegno WHERE FlTipoDocum = 22 AND ImpegnatoPrd <> 0"), 510);
  ASSERT_TRUE(Spedisci(0, 4));
  ASSERT_TRUE(Spedisci(0, 5, 501, 510));
  ASSERT_TRUE(clv->AggiornaStatoTestaOT(500, ordT.get(), false));
  // What remains is the open part only: 10 - 4 = 6 drills on order and 20 - 5 = 15 components
  // committed.
  EXPECT_EQ(impegni("OrdinatoPrd"), 6);
  EXPECT_EQ(impegni("ImpegnatoPrd"), 15);
  // Computed again: the same rows.
  ASSERT_TRUE(clv->AggiornaStatoTestaOT(500, ordT.get(), false));
  // One row for the drill and one for the component. A third would mean that the earlier rows were
  // not replaced, and the sums above would be counted twice.
  EXPECT_EQ(Numero("SELECT COUNT(*) FROM MovImpegno WHERE FlTipoDocum = 22 AND KTestaDoc = 500"), 2);
}

TEST_P(SubcontractingTest, CustomerOrdersAQuantityFulfils) {
  // The method reads the selected customer orders from these two work tables. They are created
  // from their dictionary definitions in the dialect of the backend under test.
  for (const char* t : {"t_SelOrdCliBT", "t_SelOrdCliBR"}) {
    TXTabellaDef def;
    ASSERT_TRUE(def.Apri(tavotest::DictionaryDir() + t + ".deft", ""));
    for (const QString& sql : SchemaTableDDL(def, t, company->TipoDataBase())) company->ExecSQL(sql);
  }
  // Order 7 is due first, order 8 later; order 9 is not selected.
  Exec(
      "INSERT INTO t_SelOrdCliBT (KOrdiniCliT, FlSelez, DataDocumento, DataConsegna, Anno, Serie, Numero, IdCausale) "
      "VALUES (7, 1, '2026-03-01 00:00:00.000', '2026-03-20 00:00:00.000', 2026, 1, 15, 'OC')");
  Exec(
      "INSERT INTO t_SelOrdCliBT (KOrdiniCliT, FlSelez, DataDocumento, DataConsegna, Anno, Serie, Numero, IdCausale) "
      "VALUES (8, 1, '2026-03-02 00:00:00.000', '2026-04-01 00:00:00.000', 2026, 1, 16, 'OC')");
  Exec(
      "INSERT INTO t_SelOrdCliBT (KOrdiniCliT, FlSelez, DataDocumento, DataConsegna, Anno, Serie, Numero, IdCausale) "
      "VALUES (9, 0, '2026-03-02 00:00:00.000', '2026-03-01 00:00:00.000', 2026, 1, 17, 'OC')");
  Exec(
      "INSERT INTO t_SelOrdCliBR (KOrdiniCliR, KOrdiniCliT, FlStato, IdProdotto, QtaDaSpedire) VALUES "
      "(81, 8, 0, 'TRP-18V', 8)");
  Exec(
      "INSERT INTO t_SelOrdCliBR (KOrdiniCliR, KOrdiniCliT, FlStato, IdProdotto, QtaDaSpedire) VALUES "
      "(71, 7, 1, 'TRP-18V', 10)");
  // Row 72 is in state 2 and is expected in none of the lists, not even when 30 pieces are more
  // than the open rows can take.
  Exec(
      "INSERT INTO t_SelOrdCliBR (KOrdiniCliR, KOrdiniCliT, FlStato, IdProdotto, QtaDaSpedire) VALUES "
      "(72, 7, 2, 'TRP-18V', 5)");
  Exec(
      "INSERT INTO t_SelOrdCliBR (KOrdiniCliR, KOrdiniCliT, FlStato, IdProdotto, QtaDaSpedire) VALUES "
      "(91, 9, 0, 'TRP-18V', 9)");
  TXQuery q;
  q.SetSQLConnection(company.get());
  struct Caso {
    const char* opzioni;
    double quantita;
    QStringList attese;
  };
  // Each entry is row#quantity#outcome: 2 when the row is covered in full, 1 when in part, 0 for a
  // remainder without an order. With 15 pieces row 71 takes its 10 and row 81 gets 5 of 8; with 30
  // they take 10 and 8, and 12 are left under key 0. FlOrdRicOrdine1=1 reverses the order, so 81
  // takes 8 first and 71 gets the other 7.
  for (const Caso& c :
       {Caso{"FlRicOrdine1=1", 15, {"71#10#2", "81#5#1"}}, Caso{"FlRicOrdine1=1", 30, {"71#10#2", "81#8#2", "0#12#0"}},
        Caso{"FlRicOrdine1=1\nFlOrdRicOrdine1=1", 15, {"81#8#2", "71#7#1"}},
        Caso{"FlRicOrdine1=3\nFlOrdRicOrdine1=1", 10, {"81#8#2", "71#2#1"}}}) {
    SCOPED_TRACE(c.opzioni);
    Opzioni("SCLV", c.opzioni);
    QStringList elenco;
    EXPECT_TRUE(clv->CheckEvaOrdiniCli("TRP-18V", c.quantita, elenco, nullptr, nullptr, &q));
    EXPECT_EQ(elenco, c.attese);
    // The query belongs to the caller and is used again by the next case, so it has to come back
    // closed.
    EXPECT_FALSE(q.Active());
  }
  QStringList elenco;
  // False means nothing to assign: a product without selected orders, a quantity of 0 or an empty
  // code. The list stays empty in each of these cases.
  EXPECT_FALSE(clv->CheckEvaOrdiniCli("DAD-M6", 5, elenco, nullptr, nullptr, &q));
  EXPECT_FALSE(clv->CheckEvaOrdiniCli("TRP-18V", 0, elenco, nullptr, nullptr, &q));
  EXPECT_FALSE(clv->CheckEvaOrdiniCli("", 5, elenco, nullptr, nullptr, &q));
  // A product that would change the statement is only a value.
  EXPECT_FALSE(clv->CheckEvaOrdiniCli("X' OR '1' = '1", 5, elenco, nullptr, nullptr, &q));
  EXPECT_TRUE(elenco.isEmpty());
}

TEST_P(SubcontractingTest, CostDataOfThePhase) {
  // One phase with a cost type and one with an empty cost type, both with an account of their own,
  // so that the two pieces of data can be followed separately.
  Exec(
      "INSERT INTO CLVFasi (IdFase, DsFase, IdContoCosto, IdContoCostoTp, IdTipoCosto, FlUtilizzo) VALUES "
      "('ZZVER', 'Verniciatura', '6001', 'C', 'LAV', 0)");
  Exec(
      "INSERT INTO CLVFasi (IdFase, DsFase, IdContoCosto, IdContoCostoTp, IdTipoCosto, FlUtilizzo) VALUES "
      "('ZZTAG', 'Taglio', '6002', 'C', '', 0)");
  // A row already in edit state and filled with recognisable old values; whatever is still OLD, X
  // or 9999 afterwards was not written.
  auto rigo = [&](const char* fase) {
    auto r = Riga({{"IdFase", fase}, {"IdTipoCosto", "OLD"}, {"IdContoTp", "X"}, {"IdConto", "9999"}});
    r->Edit();
    return r;
  };
  auto valori = [](TDataSet* r) {
    return QString("%1/%2/%3")
        .arg(r->FieldByName("IdTipoCosto")->AsString(), r->FieldByName("IdContoTp")->AsString(),
             r->FieldByName("IdConto")->AsString());
  };
  Opzioni("SCLV", "FlGesContropart=1");
  auto a = rigo("ZZVER");
  clv->LeggiDatiFaseDoc(tipodoc::kBollaContoLavoro, nullptr, a.get(), true);
  // With FlGesContropart=1 the account is left to the rule callback, here a stub that writes
  // nothing, so X/9999 remains. The cost type does come from the phase, as the last argument is
  // true.
  EXPECT_EQ(valori(a.get()), "LAV/X/9999");
  EXPECT_EQ(chiamate, QStringList{"conti 20"});
  auto b = rigo("ZZTAG");
  clv->LeggiDatiFaseDoc(tipodoc::kBollaContoLavoro, nullptr, b.get(), true);
  // The phase's cost type is empty and must not blank the one on the row.
  EXPECT_EQ(valori(b.get()), "OLD/X/9999");
  Opzioni("SCLV", "FlGesContropart=0");
  auto c = rigo("ZZVER");
  clv->LeggiDatiFaseDoc(tipodoc::kBollaContoLavoro, nullptr, c.get(), false);
  // With the option off the account comes straight from the phase. The last argument is now false,
  // so the cost type stays OLD.
  EXPECT_EQ(valori(c.get()), "OLD/C/6001");
  // A row not being edited, or an unknown phase: untouched.
  auto d = Riga({{"IdFase", "ZZVER"}, {"IdTipoCosto", "OLD"}, {"IdContoTp", "X"}, {"IdConto", "9999"}});
  clv->LeggiDatiFaseDoc(tipodoc::kBollaContoLavoro, nullptr, d.get(), false);
  EXPECT_EQ(valori(d.get()), "OLD/X/9999");
  auto e = rigo("NON");
  clv->LeggiDatiFaseDoc(tipodoc::kBollaContoLavoro, nullptr, e.get(), false);
  EXPECT_EQ(valori(e.get()), "OLD/X/9999");
  // Still the single call made for the first row: neither the phase without a cost type nor the
  // calls with the option off went through the callback.
  EXPECT_EQ(chiamate, QStringList{"conti 20"});
}

TEST_P(SubcontractingTest, DeliveryNoteFulfillingTheOrderRow) {
  EXPECT_FALSE(clv->EsisteDDTEvasione(501));
  // Two notes refer to the same order row; the answer is a plain yes, however many there are.
  for (int k : {701, 702})
    company->ExecSQL(
        "INSERT INTO CLVBolleRighe (KBolleTR, KBolleTT, NumOrdine, KOrdR, KOrdD) VALUES (:K, 70, :K, 501, 0)",
        {{"K", k}});
  EXPECT_TRUE(clv->EsisteDDTEvasione(501));
  EXPECT_FALSE(clv->EsisteDDTEvasione(502));
}

TEST_P(SubcontractingTest, ReturnedValuesOfAnOrderRow) {
  struct Caso {
    int stato;
    double rientrata, saldata, atteso;
  };
  // In state 1 the value is proportional to returned plus balanced pieces: (2 + 1) / 12 of 120 is
  // 30, the same as 3 returned. State 2 takes the whole 120 even though 3 of 12 came back, which
  // leaves no remainder from rounding, and state 0 gives 0. The initial 5 must disappear in every
  // case.
  for (const Caso& c : {Caso{1, 3, 0, 30}, Caso{1, 2, 1, 30}, Caso{2, 3, 0, 120}, Caso{0, 3, 0, 0}}) {
    auto r = Riga({{"FlStatoRie", c.stato},
                   {"QuantitaOrd", 12.0},
                   {"QuantitaRie", c.rientrata},
                   {"QuantitaRieSal", c.saldata},
                   {"ImportoNN", 120.0},
                   {"ControValoreNN", 120.0},
                   {"ImportoRientrato", 5.0},
                   {"ControvRientrato", 5.0}});
    // The method writes into the row it is given, so the row is put in edit state first.
    r->Edit();
    clv->CalcolaValoriRientratoRigoOT(r.get());
    EXPECT_EQ(double(r->FieldByName("ImportoRientrato")->AsFloat()), c.atteso);
    EXPECT_EQ(double(r->FieldByName("ControvRientrato")->AsFloat()), c.atteso);
  }
}

TEST_P(SubcontractingTest, ReturnRowValuedAtItsOrder) {
  Exec("UPDATE CLVOrdiniRighe SET Sconto1 = 10 WHERE KOrdTR = 501");
  // The starting amounts of 7 are there to be replaced; a result of 0/0 therefore means that the
  // row was set to zero, not that it was skipped.
  auto rientro = [&](int flAggOrdine, int kOrdTR = 501) {
    auto r = Riga({{"KOrdTR", kOrdTR},
                   {"FlAggOrdine", flAggOrdine},
                   {"Quantita", 10.0},
                   {"IdProdotto", "TRP-18V"},
                   {"DataMovimento", QDate(2026, 6, 20)},
                   {"ImportoNN", 7.0},
                   {"ControvaloreNN", 7.0}});
    // The row is passed without calling Edit, unlike in the previous test, and the new amounts
    // must reach it all the same.
    clv->CalcolaValoriRigoRientro(r.get());
    return QString("%1/%2")
        .arg(double(r->FieldByName("ImportoNN")->AsFloat()))
        .arg(double(r->FieldByName("ControvaloreNN")->AsFloat()));
  };
  // 10 pieces at 10 make 100, less the row's 10% discount gives 90.
  EXPECT_EQ(rientro(1), "90/90");
  EXPECT_EQ(rientro(0), "0/0");
  // An order row that cannot be found gives zero amounts instead of an error.
  EXPECT_EQ(rientro(1, 999), "0/0");
  Exec("UPDATE CLVOrdiniRighe SET FlPrezzoForf = 1, Prezzo = 55 WHERE KOrdTR = 501");
  // A flat price is the price of the whole row: 55 less 10% is 49.5, not 55 for each of the 10
  // pieces. The discount still applies.
  EXPECT_EQ(rientro(1), "49.5/49.5");
}

TEST_P(SubcontractingTest, TotalsOfAReturn) {
  // A second order row whose VAT code differs from the 22 of row 501, needed further down to have
  // two rates in one return.
  Ordine(502, 1, 0, 1, "10");
  Exec(
      "INSERT INTO CLVMovRientroT (KMovRieT, IdFornitore, DataMovimento, FlGenFattura) VALUES (600, 'F0002', "
      "'2026-06-20 00:00:00.000', 0)");
  auto riga = [&](int k, int kOrdTR, double importo, int flAgg = 1, int fattura = 0) {
    company->ExecSQL(
        "INSERT INTO CLVMovRientroD (KMovRieD, KMovRieT, KOrdTR, FlAggOrdine, IdProdotto, Quantita, "
        "ImportoNN, ControvaloreNN, KFattureTR) VALUES (:K, 600, :O, :A, 'TRP-18V', 1, :I, :I, :F)",
        {{"K", k}, {"O", kOrdTR}, {"A", flAgg}, {"I", importo}, {"F", fattura}});
  };
  riga(601, 501, 100);
  riga(602, 501, 50, 0);  // does not count against the order
  auto tot = Client(company.get(), "CLVMovRientroTot", "KMovRieT = -1");
  // Reads the stored totals as text. The ordering puts the pair numbered 1 before the pair
  // numbered 101 and, within each, TDC before TII, which the expected lists rely on.
  auto righe = [&] {
    QStringList out;
    for (const auto& r : sqlrows::AllRows(*company,
                                          "SELECT TipoRecord, Progressivo, Importo1, Importo2, Controvalore1, "
                                          "Controvalore2 FROM CLVMovRientroTot WHERE KMovRieT = 600 ORDER BY "
                                          "Progressivo, TipoRecord"))
      out << QString("%1 %2 %3 %4 %5 %6")
                 .arg(r.Text("TipoRecord"))
                 .arg(r.Int("Progressivo"))
                 .arg(double(r.Amount("Importo1")))
                 .arg(double(r.Amount("Importo2")))
                 .arg(double(r.Amount("Controvalore1")))
                 .arg(double(r.Amount("Controvalore2")));
    return out;
  };
  clv->CalcolaTotaliRientro(tot.get(), 600, false);
  // TII holds the taxable amount and its VAT, 100 and 22, and TDC their sum of 122. The 50 of row
  // 602 appears in neither.
  EXPECT_EQ(righe(), QStringList({"TDC 1 122 0 122 0", "TII 1 100 22 100 22"}));

  // Two rates: each VAT rounded before the sum (0.2244 + 0.104 gives 0.32).
  Exec("DELETE FROM CLVMovRientroD");
  riga(603, 501, 1.02);
  riga(604, 502, 1.04);
  clv->CalcolaTotaliRientro(tot.get(), 600, false);
  // Rounding after the sum would give 0.3284, hence 0.33. Rounding each rate gives 0.22 + 0.10 =
  // 0.32, and the total is 2.06 + 0.32 = 2.38.
  EXPECT_EQ(righe(), QStringList({"TDC 1 2.38 0 2.38 0", "TII 1 2.06 0.32 2.06 0.32"}));

  // The part still to invoice: an invoiced row is left out, the whole
  // return's rows stay.
  Exec("UPDATE CLVMovRientroD SET KFattureTR = 77 WHERE KMovRieD = 604");
  // With true the result goes to a second pair of rows numbered 101, next to the pair numbered 1.
  // Only row 603 is left to invoice: 1.02 plus 0.22 makes 1.24.
  clv->CalcolaTotaliRientro(tot.get(), 600, true);
  EXPECT_EQ(righe(), QStringList({"TDC 1 2.38 0 2.38 0", "TII 1 2.06 0.32 2.06 0.32", "TDC 101 1.24 0 1.24 0",
                                  "TII 101 1.02 0.22 1.02 0.22"}));
  // Once wholly invoiced nothing is left to invoice.
  Exec("UPDATE CLVMovRientroT SET FlGenFattura = 2 WHERE KMovRieT = 600");
  clv->CalcolaTotaliRientro(tot.get(), 600, true);
  // The header state decides here: row 603 still has no invoice key, yet the amounts are zero. The
  // two rows remain, holding zeros, and are not deleted.
  EXPECT_EQ(righe().mid(2), QStringList({"TDC 101 0 0 0 0", "TII 101 0 0 0 0"}));
  // With false only the pair of the whole return is removed; the pair still to invoice survives.
  clv->EliminaTotaliRientro(600, false);
  EXPECT_EQ(righe(), QStringList({"TDC 101 0 0 0 0", "TII 101 0 0 0 0"}));
}

TEST_P(SubcontractingTest, InvoicingAndReturnStates) {
  auto movimento = [&](int k, int testa, int stato) {
    company->ExecSQL(
        "INSERT INTO CLVMovRientro (KMovRie, KMovRieT, IdProdotto, Quantita, FlGenFattura) VALUES (:K, "
        ":T, 'TRP-18V', 1, :S)",
        {{"K", k}, {"T", testa}, {"S", stato}});
  };
  movimento(1, 610, 0);
  movimento(2, 610, 0);
  movimento(3, 611, 0);
  movimento(4, 611, 1);
  movimento(5, 612, 1);
  movimento(6, 612, -1);
  // The movements of a return are summed up as 0 when none is invoiced, 1 when some are and 2 when
  // none is left to invoice. State -1 does not count as still to invoice, so 1 and -1 together
  // give 2.
  EXPECT_EQ(clv->CheckRientroFatturato(610), 0);
  EXPECT_EQ(clv->CheckRientroFatturato(611), 1);
  EXPECT_EQ(clv->CheckRientroFatturato(612), 2);
  // A return without movements also answers 2, so that value does not prove that an invoice
  // exists.
  EXPECT_EQ(clv->CheckRientroFatturato(613), 2);

  Ordine(502, 5, 50);
  Exec("UPDATE CLVOrdiniRighe SET FlStatoRie = 2 WHERE KOrdTR = 501");
  Exec("UPDATE CLVOrdiniRighe SET FlStatoRie = 1 WHERE KOrdTR = 502");
  clv->AggiornaStatoRieTestaOT(500, ordT.get(), false);
  // One row fully returned and one partly returned make a partly returned order.
  EXPECT_EQ(Numero("SELECT FlStatoRie FROM CLVOrdiniTeste WHERE KOrdTT = 500"), 1);
  // Updating the return state also asks once for the totals still to fulfil, passing the order's
  // type 22.
  EXPECT_EQ(chiamate, QStringList{"totali 22"});
  // A missing header raises an error here, whereas AggiornaStatoTestaOT simply returns false. If
  // nothing is thrown, ADD_FAILURE records the failure.
  try {
    clv->AggiornaStatoRieTestaOT(999, ordT.get(), false);
    ADD_FAILURE() << "no error";
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), "Errore in lettura testa ordine <999>");
  }
}

// Tests written with TEST_P need a parameter set to run; this line supplies the backends for the
// whole suite.
TAVO_INSTANTIATE_BACKENDS(SubcontractingTest);

}  // namespace
