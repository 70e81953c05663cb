// Supplier offers following the orders made from them: the DEMO offer 701
// of F0001, row 711 (10 screws for 5.00).
#include "erp/base/CodiciDocumento.h"
#include "erp/documents/DocumentsFixture.h"

#include "erp/base/TipiRigoDoc.h"
#include "erp/documents/DMI_SCon.h"
#include "erp/procedures/DMI_SOff.h"
#include "erp/procedures/DMI_SRaf.h"
#include "erp/procedures/ProcedureMessages.h"
#include "erp/stock/DMI_BMag.h"
#include "framework/data/XClientDataSet.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XErrors.h"
#include "framework/data/XQuery.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMainMenu.h"
#include "support/CompanyDatabase.h"
#include "support/DemoTipiRigo.h"

using namespace documentstest;

namespace {

// Fixture for the module that keeps supplier offers in step with orders. A test fills doc with one
// order row through Ordine, passes it to the module together with the righe or teste table, and
// reads the outcome back from the database rather than from those datasets.
class SupplierOffersTest : public DocumentsTest {
 protected:
  void SetUp() override {
    DocumentsTest::SetUp();
    // With no company the remaining members stay null and TearDown still works.
    if (!company) return;
    off.reset(CreaDMISOff(nullptr));
    off->SetDatabase(company.get());
    // Both tables are opened on a key of -1, so they start without offer rows. They are the
    // working tables that the module's methods receive from their caller.
    righe = Tabella("OfferteForRighe", "KOfferteForR = -1");
    teste = Tabella("OfferteForTeste", "KOfferteForT = -1");
    // An in-memory stand for the order rows, holding just the fields listed here. The definitions
    // must all be added before CreateDataSet, which builds the dataset from them.
    doc = std::make_unique<TXCustomClientDataSet>();
    for (const char* f : {"KOffertaR", "KOrdiniForT", "KOrdiniForR", "FlSaldoRigo"})
      doc->FieldDefs().Add(f, ftInteger, 0);
    for (const char* f : {"Quantita", "QuantitaOrd", "QuantitaSaldo"}) doc->FieldDefs().Add(f, ftFloat, 0);
    doc->CreateDataSet();
  }
  void TearDown() override {
    // The document and the module go first. The tables behind righe and teste belong to the
    // datasets list, so they are not released here.
    doc.reset();
    off.reset();
    DocumentsTest::TearDown();
  }
  // Opens a table on the company and hands its ownership to the datasets list. The returned
  // pointer is only borrowed and stays good as long as that list keeps the table.
  TXClientTable* Tabella(const QString& nome, const QString& vuoto) {
    auto t = std::make_unique<TXClientTable>();
    t->SetDBConnection(company.get());
    t->SetXTableName(nome);
    t->SetXWhereVuoto(vuoto);
    t->Open();
    // Taken before the move, after which t is null.
    TXClientTable* raw = t.get();
    datasets.push_back(std::move(t));
    return raw;
  }
  // Replaces whatever doc holds with a single order row that points to the given offer row. The
  // order keys are always 900 and 901, the ones the detail test uses for its order detail.
  // QuantitaSaldo and FlSaldoRigo are left unset.
  void Ordine(double quantita, int offerta = 711) {
    doc->EmptyDataSet();
    doc->Append();
    doc->FieldByName("KOffertaR")->SetAsInteger(offerta);
    doc->FieldByName("KOrdiniForT")->SetAsInteger(900);
    doc->FieldByName("KOrdiniForR")->SetAsInteger(901);
    doc->FieldByName("QuantitaOrd")->SetAsFloat(quantita);
    doc->FieldByName("Quantita")->SetAsFloat(quantita);
    doc->Post();
  }
  // Reads one column of an offer row with a fresh query, so a change that stayed in the dataset
  // without being saved would not be seen.
  double Num(const char* campo, int k = 711) {
    return double(
        sqlrows::AmountOf(Scalar(QString("SELECT %1 FROM OfferteForRighe WHERE KOfferteForR = %2").arg(campo).arg(k))));
  }

  std::unique_ptr<TDMISOff> off;
  TXClientTable* righe = nullptr;
  TXClientTable* teste = nullptr;
  std::unique_ptr<TXCustomClientDataSet> doc;
};

// The steps build on each other, since the offer row is not reset between them. The amounts follow
// the shipped share of the row's 5.00: 4 of 10 pieces give 2, all 10 give 5, 6 give 3. State 0
// goes with nothing ordered, 1 with a part and 2 with the whole quantity.
TEST_P(SupplierOffersTest, AnOfferRowFollowsItsOrderRows) {
  const struct {
    int op;
    double qta, vecchia, spedita;
    int stato;
    double importo;
  } passi[] = {{2, 4, 0, 4, 1, 2}, {2, 6, 0, 10, 2, 5}, {3, 0, 4, 6, 1, 3}, {3, 0, 6, 0, 0, 0}};
  for (const auto& p : passi) {
    SCOPED_TRACE(testing::Message() << p.op << " " << p.qta << " -> " << p.spedita);
    Ordine(p.qta);
    // An ASSERT, because a failed step would make the totals expected from the following ones
    // meaningless.
    ASSERT_TRUE(off->AggiornaRigoOfferta(p.op, tipodoc::kOrdineFornitore, doc.get(), righe, p.vecchia, 0))
        << Shown().join(" | ").toStdString();
    EXPECT_DOUBLE_EQ(Num("QuantitaSpe"), p.spedita);
    EXPECT_EQ(int(Num("FlStato")), p.stato);
    EXPECT_DOUBLE_EQ(Num("ImportoSpedito"), p.importo);
    EXPECT_DOUBLE_EQ(Num("ControvSpedito"), p.importo);
  }
  // An order row that refers to an offer row not on file gives false without showing a message, so
  // the caller cannot rely on the user having been told.
  Ordine(1, 999);
  EXPECT_FALSE(off->AggiornaRigoOfferta(2, tipodoc::kOrdineFornitore, doc.get(), righe, 0, 0));
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join(" | ").toStdString();
}

TEST_P(SupplierOffersTest, TheHeadStateOfAnOffer) {
  // A second row for offer 701, so that the head has to be worked out from two states.
  Insert("OfferteForRighe", {{"KOfferteForR", 712},
                             {"KOfferteForT", 701},
                             {"NumOrdine", 2048},
                             {"TipoRigo", tipirigodemo::kProdotto},
                             {"QuantitaOrd", 5},
                             {"FlStato", 0},
                             {"FlDefinito", 0}});
  // Each case gives the two row states and the head expected from them. Rows in state 3 are passed
  // over unless all are: 2 with 3 gives 2, 0 with 3 gives 0, but 3 with 3 gives 3. Any mix of
  // ordered and open rows, such as 2 with 0, gives 1.
  const struct { int r1, r2, testa; } casi[] = {{2, 3, 2}, {3, 3, 3}, {0, 3, 0}, {1, 0, 1}, {2, 0, 1}, {0, 0, 0}};
  for (const auto& c : casi) {
    SCOPED_TRACE(testing::Message() << c.r1 << " " << c.r2 << " -> " << c.testa);
    // The head is first set to a state other than the expected one, 0 when 1 is expected and 1
    // otherwise, so that an update that did nothing would fail.
    Exec(QString("UPDATE OfferteForTeste SET FlStato = %1 WHERE KOfferteForT = 701").arg(c.testa == 1 ? 0 : 1));
    Exec(QString("UPDATE OfferteForRighe SET FlStato = %1 WHERE KOfferteForR = 711").arg(c.r1));
    Exec(QString("UPDATE OfferteForRighe SET FlStato = %1 WHERE KOfferteForR = 712").arg(c.r2));
    ASSERT_TRUE(off->AggiornaStatoTestaOfferta(701, teste, false)) << Shown().join(" | ").toStdString();
    EXPECT_EQ(Scalar("SELECT FlStato FROM OfferteForTeste WHERE KOfferteForT = 701").toInt(), c.testa);
  }
  // Rows of an undefined offer (FlDefinito 3) do not count.
  Exec("UPDATE OfferteForRighe SET FlDefinito = 3");
  // Set to 2 beforehand, so the 0 expected below has to be written by the call.
  Exec("UPDATE OfferteForTeste SET FlStato = 2");
  ASSERT_TRUE(off->AggiornaStatoTestaOfferta(701, teste, false));
  EXPECT_EQ(Scalar("SELECT FlStato FROM OfferteForTeste WHERE KOfferteForT = 701").toInt(), 0);
}

TEST_P(SupplierOffersTest, TheOfferDetailsFollowTheOrderDetails) {
  // Adds a quantity detail to a document row. The evaso argument is the key of the detail that
  // this one fulfils, or 0 for none.
  auto dettaglio = [&](int k, int tipo, int testa, int rigo, double q, double saldo, int evaso) {
    Insert("DettQtaDoc", {{"KDettQta", k},
                          {"FlTipoDocumento", tipo},
                          {"KTestaDoc", testa},
                          {"KRigoDoc", rigo},
                          {"KDettDocEva", evaso},
                          {"Quantita", q},
                          {"QuantitaSaldo", saldo},
                          {"QuantitaSpe", 0},
                          {"QuantitaSal", 0}});
  };
  // Detail 401 belongs to offer row 711 and has 10 pieces. Detail 411 belongs to order row 901,
  // orders 4 with a balance of 1, and names 401 as the one it fulfils; that link tells the module
  // which offer detail to change.
  dettaglio(401, 14, 701, 711, 10, 0, 0);
  dettaglio(411, 12, 900, 901, 4, 1, 401);
  auto q = std::make_unique<TXQuery>();
  q->SetSQLConnection(company.get());
  q->SetSQLText("SELECT * FROM DettQtaDoc WHERE FlTipoDocumento = 12");
  q->Open();
  // The raw pointer is kept for the calls below, while the query itself moves to the datasets
  // list.
  TDataSet* det = q.get();
  datasets.push_back(std::move(q));
  auto qta = [&](const char* campo) {
    return double(sqlrows::AmountOf(Scalar(QString("SELECT %1 FROM DettQtaDoc WHERE KDettQta = 401").arg(campo))));
  };
  // Gives doc the row that joins order row 901 to offer row 711, the same keys as the two details.
  Ordine(4);
  // A first argument of 0 applies the order detail to the offer detail: shipped becomes 4 and
  // balance 1, taken from detail 411.
  ASSERT_TRUE(off->AggiornaDettaglioRigoOfferta(0, tipodoc::kOrdineFornitore, righe, doc.get(), det))
      << Shown().join(" | ").toStdString();
  EXPECT_DOUBLE_EQ(qta("QuantitaSpe"), 4);
  EXPECT_DOUBLE_EQ(qta("QuantitaSal"), 1);
  // A first argument of 1 takes the same amounts away again, 4 - 4 and 1 - 1, so applying and
  // undoing cancel out.
  ASSERT_TRUE(off->AggiornaDettaglioRigoOfferta(1, tipodoc::kOrdineFornitore, righe, doc.get(), det));
  EXPECT_DOUBLE_EQ(qta("QuantitaSpe"), 0);
  EXPECT_DOUBLE_EQ(qta("QuantitaSal"), 0);
  // The details dataset is the caller's, and it must come back without a filter.
  EXPECT_FALSE(det->Filtered());
  EXPECT_TRUE(Shown().isEmpty());
}

TAVO_INSTANTIATE_BACKENDS(SupplierOffersTest);

// Supplier orders generated from offer rows: DEMO offer 701 of F0001 (row
// 711) with a second offer 702 of F0001 on equal conditions (row 722) and
// offer 703 of F0002 (row 733).
class SupplierOrderGenerationTest : public SupplierOffersTest {
 protected:
  // Prepares three offers that can be turned into orders, along with the supplier settings, row
  // types, number protocol and options that the generation reads. The base SetUp runs first
  // because it provides the company and the off module.
  void SetUp() override {
    SupplierOffersTest::SetUp();
    if (!company) return;
    mag.reset(CreaDMIBMag(nullptr));
    mag->SetDatabase(company.get());
    raf.reset(CreaDMISRaf(nullptr));
    raf->SetDatabase(company.get());
    // Gives row 711 the same FlDefinito of 2 that Offerta writes into the rows it creates.
    Exec("UPDATE OfferteForRighe SET FlDefinito = 2 WHERE KOfferteForR = 711");
    // The same discounts and, further down, the same payment that Offerta gives to 702. Offers are
    // merged only on equal conditions, so a difference here would split the order of F0001 in two.
    Exec("UPDATE OfferteForTeste SET Sconto1 = 10, Sconto2 = 5 WHERE KOfferteForT = 701");
    // FlRaggOrdini decides whether a supplier's offers are merged into one order: on for F0001,
    // off for F0002. IdCausOrdine must not be empty, or the order of that supplier fails.
    Exec("UPDATE Fornitori SET FlRaggOrdini = 1, IdCausOrdine = 'OFO' WHERE IdConto = 'F0001'");
    Exec("UPDATE Fornitori SET FlRaggOrdini = 0, IdCausOrdine = 'OFO' WHERE IdConto = 'F0002'");
    Exec("UPDATE OfferteForTeste SET IdPagamento = 'RD' WHERE KOfferteForT = 701");
    // Row types are added only when none are configured for document type 12, to leave an existing
    // configuration alone. Type 10 is a product row with a quantity; type 11 has neither.
    if (Scalar("SELECT COUNT(*) FROM TipiRigoCfg WHERE FlTipoDocumento = 12").toInt() == 0) {
      const QString c =
          "INSERT INTO TipiRigoCfg (FlTipoDocumento, IdCausale, TipoRigo, FlClasseRigo, FlStampa, "
          "FlEsportaOrd, FlEsportaBol, FlEsportaFat, FlEsportaPak, FlProdotto, FlVociRecSpesa, FlQuantita, "
          "FlProvvigioni, FlDistinta, TipoRigoD, FlEscludiImporto, BandaStampa) VALUES ";
      Exec(c + "(12, '', 10, 0, 1, 1, 1, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0)");
      Exec(c + "(12, '', 11, 2, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0)");
    }
    Offerta(702, "F0001", 722, 4, 2.5);
    Offerta(703, "F0002", 733, 3, 7);
    // Generated orders are numbered within the current year, so the test needs a protocol row for
    // the year in which it runs. If there is none it starts at 4, and the next order takes 5.
    // Tests therefore compute their numbers from the stored value.
    const QVariantMap anno{{"a", QDate::currentDate().year()}};
    if (Scalar("SELECT COUNT(*) FROM ProtDocumenti WHERE FlTipoDocumento = 12 AND Serie = 1 AND Anno = :a", anno)
            .toInt() == 0)
      Insert("ProtDocumenti", {{"FlTipoDocumento", tipodoc::kOrdineFornitore},
                               {"Anno", QDate::currentDate().year()},
                               {"Serie", 1},
                               {"DsSerie", ""},
                               {"Progressivo", 4}});
    // These options put a reference row with the text "Rif. offerta" before the order row of each
    // offer row. FlNumScontiT at 1 lets only the first head discount through to the order.
    SetOption("SOFF", "01", "FlStRifOfferta", "1");
    SetOption("SOFF", "01", "DescDocumento", "Rif. offerta");
    SetOption("BBAS", "01", "FlNumScontiT", "1");
  }
  void TearDown() override {
    // The two modules use the company connection, so they go before the base fixture releases it.
    raf.reset();
    mag.reset();
    SupplierOffersTest::TearDown();
  }
  // Adds an offer with a single row, still open (FlStato 0). The offer number comes from the key,
  // so 702 gets number 2, and the row amounts are quantity times price without the head discounts:
  // 4 x 2.5 = 10 for 702 and 3 x 7 = 21 for 703.
  void Offerta(int kt, const char* fornitore, int kr, double qta, double prezzo) {
    Insert("OfferteForTeste", {{"KOfferteForT", kt},
                               {"IdFornitoreTp", "FO"},
                               {"IdFornitore", fornitore},
                               {"Anno", 2026},
                               {"Serie", 1},
                               {"Numero", kt - 700},
                               {"IdCausale", ""},
                               {"DataDocumento", QDateTime(QDate(2026, 2, 6), QTime(0, 0))},
                               {"IdDivisa", "EUR"},
                               {"Cambio", 1},
                               {"FlStato", 0},
                               {"IdProgetto", "P1"},
                               {"Sconto1", 10},
                               {"Sconto2", 5},
                               {"IdPagamento", "RD"}});
    Insert("OfferteForRighe", {{"KOfferteForR", kr},
                               {"KOfferteForT", kt},
                               {"NumOrdine", 1024},
                               {"TipoRigo", tipirigodemo::kProdotto},
                               {"IdProdotto", "VIT-M6X20"},
                               {"Descrizione", "Vite"},
                               {"IdUm", "NR"},
                               {"Quantita", qta},
                               {"QuantitaOrd", qta},
                               {"QuantitaSpe", 0},
                               {"QuantitaSal", 0},
                               {"Prezzo", prezzo},
                               {"ImportoNN", qta * prezzo},
                               {"ControvaloreNN", qta * prezzo},
                               {"FlStato", 0},
                               {"FlDefinito", 2}});
  }
  // Contribution on supplier orders, F0002 charged at 0.5 a kg, the fee row types 36 and 37.
  void ImpostaConai() {
    // The contribution has to be switched on in general and again for supplier orders.
    SetOption("SCON", "01", "FlGesConai", "1");
    SetOption("SCON", "01", "FlGesConaiSORF", "1");
    Exec("UPDATE PianoConti SET IdNazione = 'IT' WHERE IdConto = 'F0002'");
    Exec("UPDATE CPContributiNazione SET Contributo = 0.5");
    Exec("UPDATE Fornitori SET FlAddebitoConai = 1, FlEsclusioneConai = 0 WHERE IdConto = 'F0002'");
    // Closes the supplier lookup so that it does not keep serving rows read before the updates
    // above.
    Module().lkFornitori->Close();
    const QString c =
        "INSERT INTO TipiRigoCfg (FlTipoDocumento, IdCausale, TipoRigo, FlClasseRigo, FlStampa, FlEsportaOrd, "
        "FlEsportaBol, FlEsportaFat, FlEsportaPak, FlProdotto, FlVociRecSpesa, FlQuantita, FlProvvigioni, "
        "FlDistinta, TipoRigoD, FlEscludiImporto, BandaStampa) VALUES ";
    for (const char* tipo : {"36", "37"}) {
      // The row type may already exist, so it is added only when missing. Its configuration for
      // document type 12 is inserted in either case.
      if (Count(QString("SELECT COUNT(*) FROM TipiRigo WHERE TipoRigo = ") + tipo) == 0)
        Exec(QString("INSERT INTO TipiRigo (TipoRigo, DsTipoRigo) VALUES (") + tipo + ", 'Contributo CONAI')");
      Exec(c + "(12, '', " + tipo + ", 1, 1, 1, 1, 1, 1, 0, 1, 1, 0, 0, 0, 0, 0)");
    }
    // Has to come after the inserts, so that the row types just configured are taken into account.
    ReinizializzaTipiRigoDoc(*company);
  }
  int Count(const QString& sql) { return Scalar(sql).toInt(); }
  // Folds three counts into one number to compare before and after a call: 3 heads, 12 rows and 5
  // protocols give 301205. The parts stay apart while there are fewer than 1000 rows and 100
  // protocols. It notices added or removed records, not changed values.
  int Righe() {
    return Count("SELECT COUNT(*) FROM OrdiniForTeste") * 100000 + Count("SELECT COUNT(*) FROM OrdiniForRighe") * 100 +
           Count("SELECT COUNT(*) FROM ProtDocumenti");
  }
  std::unique_ptr<TDMIBMag> mag;
  std::unique_ptr<TDMISRaf> raf;
};

TEST_P(SupplierOrderGenerationTest, DefinitiveGenerationGroupsBySupplierAndConditions) {
  const int prima = Count("SELECT COUNT(*) FROM OrdiniForTeste");
  // The last number used this year, or 0 without a protocol. The orders of this test are expected
  // to take the next two.
  const int ultimo = Count(
      "SELECT COALESCE( MAX( Progressivo ), 0 ) FROM ProtDocumenti WHERE FlTipoDocumento = 12 "
      "AND Anno = " +
      QString::number(QDate::currentDate().year()) + " AND Serie = 1");
  QString stampa;
  // Captures the print request instead of opening the menu entry. The handler refers to the local
  // variable stampa, so it is taken off again straight after the call.
  OnSceltaMenu() = [&](const QString& modulo, const QString& scelta) { stampa = modulo + ":" + scelta; };
  // The list ends with a comma and a space, and the empty last entry is tolerated.
  off->GeneraOrdiniFornitori(true, QString(), "711, 722, 733, ", nullptr, nullptr, nullptr);
  OnSceltaMenu() = nullptr;
  const QStringList shown = Shown();
  // Offers 701 and 702 of F0001 merge into one order and 703 of F0002 makes the second.
  ASSERT_EQ(Count("SELECT COUNT(*) FROM OrdiniForTeste") - prima, 2) << shown.join(" | ").toStdString();
  ASSERT_EQ(off->OrdiniGenerati.size(), 2);
  // Guards the index into the next to last message below.
  ASSERT_GE(shown.size(), 2);
  EXPECT_EQ(shown[shown.size() - 2],
            proceduremsg::kOrdiniGenerati + ("\n" + off->OrdiniGenerati[0] + " - " + off->OrdiniGenerati[1]));
  EXPECT_EQ(shown.last(), proceduremsg::kStampaOrdiniGenerati);
  const QString y = QString::number(QDate::currentDate().year());
  // The print parameters are a range from first to last order, each given as year, series and
  // number. With a last number of 4 it runs from year;1;5 to year;1;6.
  EXPECT_TRUE(stampa.startsWith("SORF:_SORF0002D_R;" + y + ";1;" + QString::number(ultimo + 1) + ";" + y + ";1;" +
                                QString::number(ultimo + 2) + ";"))
      << stampa.toStdString();
  const int anno = QDate::currentDate().year();
  // Subquery for the key of F0001's new order. It is compared with "=", so the supplier may have
  // only one order in the current year.
  const QString a =
      "(SELECT KOrdiniForT FROM OrdiniForTeste WHERE IdFornitore = 'F0001' AND Anno = " + QString::number(anno) + ")";
  // Supplier A: one order, reference row then order row per offer row.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM OrdiniForRighe WHERE KOrdiniForT = " + a), 4);
  // Rows are numbered in steps of 1024, and the reference rows take their places too: reference
  // 1024, row of 711 at 2048, reference 3072, row of 722 at 4096.
  EXPECT_EQ(Count("SELECT NumOrdine FROM OrdiniForRighe WHERE KOffertaR = 711"), 2048);
  EXPECT_EQ(Count("SELECT NumOrdine FROM OrdiniForRighe WHERE KOffertaR = 722"), 4096);
  // An empty text is stored as one on every backend: a comparison with ''
  // finds it.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM OrdiniForRighe WHERE KOffertaR = 711 AND IdTipoImballaggio = ''"), 1);
  EXPECT_TRUE(Scalar("SELECT Descrizione FROM OrdiniForRighe WHERE NumOrdine = 1024 AND KOrdiniForT = " + a)
                  .toString()
                  .startsWith("Rif. offerta "));
  // Consecutive numbers from the protocol, head discounts as configured.
  EXPECT_EQ(Count("SELECT MIN( Numero ) FROM OrdiniForTeste WHERE Anno = " + QString::number(anno)), ultimo + 1);
  EXPECT_EQ(Count("SELECT MAX( Numero ) FROM OrdiniForTeste WHERE Anno = " + QString::number(anno)), ultimo + 2);
  // The protocol ends on the last number given out, so the next order carries on without a gap.
  EXPECT_EQ(Count("SELECT Progressivo FROM ProtDocumenti WHERE FlTipoDocumento = 12 AND Serie = 1 AND Anno = " +
                  QString::number(anno)),
            ultimo + 2);
  EXPECT_DOUBLE_EQ(double(sqlrows::AmountOf(Scalar("SELECT Sconto1 FROM OrdiniForTeste WHERE KOrdiniForT = " + a))),
                   10);
  // The offers have 5 as their second discount, but FlNumScontiT at 1 stops it from reaching the
  // order.
  EXPECT_DOUBLE_EQ(double(sqlrows::AmountOf(Scalar("SELECT Sconto2 FROM OrdiniForTeste WHERE KOrdiniForT = " + a))), 0);
  // Totals and commitments of both orders; the offers follow.
  EXPECT_GT(Count("SELECT COUNT(*) FROM OrdiniForTot WHERE KOrdiniForT = " + a), 0);
  EXPECT_GT(Count("SELECT COUNT(*) FROM MovImpegno WHERE KTestaDoc = " + a), 0);
  // Ordered in full, the three rows reach state 2, and as each is the only row of its offer the
  // heads follow.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM OfferteForRighe WHERE KOfferteForR IN ( 711, 722, 733 ) AND FlStato = 2"), 3);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM OfferteForTeste WHERE KOfferteForT IN ( 701, 702, 703 ) AND FlStato = 2"), 3);
}

TEST_P(SupplierOrderGenerationTest, WithoutGroupingEachOfferIsAnOrder) {
  // Turns merging off for every supplier. Offers 701 and 702 still have equal conditions, so the
  // third order can only come from this flag.
  Exec("UPDATE Fornitori SET FlRaggOrdini = 0");
  const int prima = Count("SELECT COUNT(*) FROM OrdiniForTeste");
  off->GeneraOrdiniFornitori(true, QString(), "711, 722, 733", nullptr, nullptr, nullptr);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM OrdiniForTeste") - prima, 3) << Shown().join(" | ").toStdString();
}

TEST_P(SupplierOrderGenerationTest, AFailingOrderKeepsTheOnesBefore) {
  // Without an order causal the order for F0002 cannot be made, while the one for F0001 is
  // generated before it.
  Exec("UPDATE Fornitori SET IdCausOrdine = '' WHERE IdConto = 'F0002'");
  const int prima = Count("SELECT COUNT(*) FROM OrdiniForTeste");
  off->GeneraOrdiniFornitori(true, QString(), "711, 722, 733", nullptr, nullptr, nullptr);
  const QStringList shown = Shown();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM OrdiniForTeste") - prima, 1) << shown.join(" | ").toStdString();
  // Nothing is left of the failed order: it has no row, and the offer row stays open so that it
  // can be ordered later.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM OrdiniForRighe WHERE KOffertaR = 733"), 0);
  EXPECT_EQ(Count("SELECT FlStato FROM OfferteForRighe WHERE KOfferteForR = 733"), 0);
  EXPECT_TRUE(shown.join("|").contains(proceduremsg::ErroreLetturaFornitore("F0002")))
      << shown.join(" | ").toStdString();
  // Only stored orders are listed, so the closing message holds one name and no separator.
  ASSERT_EQ(off->OrdiniGenerati.size(), 1);
  EXPECT_TRUE(shown.contains(proceduremsg::kOrdiniGenerati + ("\n" + off->OrdiniGenerati[0])))
      << shown.join(" | ").toStdString();
}

TEST_P(SupplierOrderGenerationTest, ANumberTakenByAnotherSessionGivesTheNextOne) {
  const int anno = QDate::currentDate().year();
  const int ultimo =
      Count("SELECT Progressivo FROM ProtDocumenti WHERE FlTipoDocumento = 12 AND Serie = 1 AND Anno = " +
            QString::number(anno));
  // Another session stores an order with the number the protocol gives next.
  auto altra = tavotest::OpenCompanyDatabase(*db);
  altra->StartTransaction();
  tavotest::InsertRow(*altra, "OrdiniForTeste",
                      QVariantMap{{"KOrdiniForT", 99001},
                                  {"IdFornitoreTp", "FO"},
                                  {"IdFornitore", "F0003"},
                                  {"Anno", anno},
                                  {"Serie", 1},
                                  {"Numero", ultimo + 1},
                                  {"IdCausale", "OFO"}});
  altra->Commit();
  // The number the protocol gives first is refused as a duplicate, and the generation goes on to
  // the following one instead of giving up.
  off->GeneraOrdiniFornitori(true, QString(), "733", nullptr, nullptr, nullptr);
  ASSERT_EQ(off->OrdiniGenerati.size(), 1) << Shown().join(" | ").toStdString();
  EXPECT_EQ(Count("SELECT Numero FROM OrdiniForTeste WHERE IdFornitore = 'F0002' AND Anno = " + QString::number(anno)),
            ultimo + 2);
  // The single order with the contested number is the one from the other session.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM OrdiniForTeste WHERE Serie = 1 AND Numero = " + QString::number(ultimo + 1) +
                  " AND Anno = " + QString::number(anno)),
            1);
  // The protocol moves past both numbers, so later orders do not meet the same clash again.
  EXPECT_EQ(Count("SELECT Progressivo FROM ProtDocumenti WHERE FlTipoDocumento = 12 AND Serie = 1 AND Anno = " +
                  QString::number(anno)),
            ultimo + 2);
}

TEST_P(SupplierOrderGenerationTest, WeeeFeeRowsOfTheGeneratedOrder) {
  // A fee of 1.5 per unit, with two units to each piece of the article. The 3 pieces of row 733
  // thus make 6 units and a fee of 9.00.
  Insert("RAETasse", {{"IdTassa", "RAE-X"},
                      {"DsTassa", "Contributo batterie"},
                      {"ImpTassa", 1.5},
                      {"IdIva", "22"},
                      {"IdContoRicavoTp", "SC"},
                      {"IdContoRicavo", "40010002"}});
  Insert("RAEArticoliTasse", {{"IdProdotto", "VIT-M6X20"}, {"IdTassa", "RAE-X"}, {"Quantita", 2}});
  Exec("UPDATE Articoli SET FlGesRAE = 1 WHERE IdProdotto = 'VIT-M6X20'");
  // The fee needs the flag on the article, the flag on the supplier and the options below. The
  // test turns on the supplier flag for F0002 only.
  Exec("UPDATE Fornitori SET FlGesRae = 1 WHERE IdConto = 'F0002'");
  Module().lkFornitori->Close();
  SetOption("BBAS", "08", "FlGesRae", "1");
  SetOption("BBAS", "08", "FlGesRaeSORF", "1");
  // The row type that fee rows are written with; the insert below configures it for supplier
  // orders.
  SetOption("BBAS", "08", "TipoRigoRAE", "18");
  Exec(
      "INSERT INTO TipiRigoCfg (FlTipoDocumento, IdCausale, TipoRigo, FlClasseRigo, FlStampa, FlEsportaOrd, "
      "FlEsportaBol, FlEsportaFat, FlEsportaPak, FlProdotto, FlVociRecSpesa, FlQuantita, FlProvvigioni, FlDistinta, "
      "TipoRigoD, FlEscludiImporto, BandaStampa) VALUES (12, '', 18, 1, 1, 1, 1, 1, 1, 0, 1, 1, 0, 0, 0, 0, 0)");
  ReinizializzaTipiRigoDoc(*company);
  off->GeneraOrdiniFornitori(true, QString(), "711, 733", nullptr, nullptr, nullptr);
  ASSERT_EQ(off->OrdiniGenerati.size(), 2) << Shown().join(" | ").toStdString();
  const QString b = "(SELECT KOrdiniForT FROM OrdiniForTeste WHERE IdFornitore = 'F0002' AND Anno = " +
                    QString::number(QDate::currentDate().year()) + ")";
  // Three pieces of two fee units each, right after the product row; the
  // supplier without fees gets none.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM OrdiniForRighe WHERE TipoRigo = 18 AND KOrdiniForT = " + b), 1);
  // The same count over all orders is also 1, which shows that the order of F0001 got no fee row.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM OrdiniForRighe WHERE TipoRigo = 18"), 1);
  EXPECT_DOUBLE_EQ(double(sqlrows::AmountOf(Scalar("SELECT QuantitaOrd FROM OrdiniForRighe WHERE TipoRigo = 18"))), 6);
  EXPECT_DOUBLE_EQ(double(sqlrows::AmountOf(Scalar("SELECT ImportoNN FROM OrdiniForRighe WHERE TipoRigo = 18"))), 9);
  // The fee is also recorded against the product row it stems from, found here through the offer
  // row it was made from.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM RAEDatiDoc WHERE FlTipoDocumento = 12 AND KTestaDoc = " + b +
                  " AND KRigoDoc = ( SELECT KOrdiniForR FROM OrdiniForRighe WHERE KOffertaR = 733 )"),
            1);
  // The fee is in the order's totals.
  EXPECT_GT(Count("SELECT COUNT(*) FROM OrdiniForTot WHERE KOrdiniForT = " + b), 0);
}

// Closes an order that was entered directly instead of being generated, so the fee rows can only
// come from the closing step.
TEST_P(SupplierOrderGenerationTest, ConaiFeeRowsWhenAnOrderIsClosed) {
  ImpostaConai();
  std::unique_ptr<TDMISCon> con(CreaDMISCon(nullptr));
  con->SetDatabase(company.get());
  const QDateTime data(QDate(2026, 3, 2), QTime());
  Insert("OrdiniForTeste", {{"KOrdiniForT", 99010},
                            {"IdFornitoreTp", "FO"},
                            {"IdFornitore", "F0002"},
                            {"Anno", 2026},
                            {"Serie", 1},
                            {"Numero", 900},
                            {"IdCausale", "OFO"},
                            {"DataDocumento", data},
                            {"IdDivisa", "EUR"},
                            {"Cambio", 1},
                            {"FlStato", 0},
                            {"FlSospeso", 0},
                            {"IdPagamento", "RD"}});
  // The contribution weight is per piece: PesoConai 2 times 10 pieces gives 20 kg. The packaging
  // type is empty, so the split into materials does not depend on a type given on the row.
  Insert("OrdiniForRighe", {{"KOrdiniForR", 99011},
                            {"KOrdiniForT", 99010},
                            {"NumOrdine", 1024},
                            {"TipoRigo", tipirigodemo::kProdotto},
                            {"IdProdotto", "TRP-18V"},
                            {"IdUm", "NR"},
                            {"FattConvProd", 1},
                            {"Quantita", 10},
                            {"QuantitaOrd", 10},
                            {"QuantitaSpe", 0},
                            {"QuantitaAnn", 0},
                            {"QuantitaSal", 0},
                            {"Prezzo", 5},
                            {"ImportoNN", 50},
                            {"ControvaloreNN", 50},
                            {"PesoConai", 2},
                            {"IdTipoImballaggio", ""},
                            {"FlStato", 0}});
  // Opened after the inserts so that the new order is among its records. ChiudiOrdineFornitore
  // works on the current record, hence the Locate before it.
  off->TRSOrdiniTF->Open();
  ASSERT_TRUE(off->TRSOrdiniTF->Locate("KOrdiniForT", 99010));
  ASSERT_TRUE(off->ChiudiOrdineFornitore(off->TRSOrdiniTF)) << Shown().join(" | ").toStdString();
  // 20 kg of packaging, 70 % paper and 30 % plastic: one row per material.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM OrdiniForRighe WHERE KOrdiniForT = 99010 AND TipoRigo IN ( 36, 37 )"), 2)
      << Shown().join(" | ").toStdString();
  // One link per material, both pointing to product row 99011 and not to the fee rows.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM CPConaiDatiDoc WHERE FlTipoDocumento = 12 AND KTestaDoc = 99010 AND KRigoDoc = "
                  "99011"),
            2);
  // The fee rows have to sort after the product row, which is at 1024.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM OrdiniForRighe WHERE KOrdiniForT = 99010 AND TipoRigo IN ( 36, 37 ) AND "
                  "NumOrdine > 1024"),
            2);
}

// A generated order row of a CONAI article takes the packaging of the
// article (a box of 4 kg holding 2 drills: 2 kg each, type "SCAT"); closing
// the order writes the fee rows of its two materials and their links.
TEST_P(SupplierOrderGenerationTest, AGeneratedOrderOfAConaiArticleGetsItsFeeRows) {
  ImpostaConai();
  std::unique_ptr<TDMISCon> con(CreaDMISCon(nullptr));
  con->SetDatabase(company.get());
  Insert("Imballi", {{"IdImballo", "SCAT"}, {"DsImballo", "Scatola"}, {"Peso", 4}, {"FlUtilizzo", 0}});
  Insert("CPTipiImballaggi", {{"IdTipoImballaggio", "SCAT"}, {"DsTipoImballaggio", "Scatola"}, {"FlUtilizzo", 0}});
  // The packaging holds 2 pieces and weighs 4, so each piece accounts for 4 / 2 = 2 kg.
  Exec("UPDATE Articoli SET IdImballo = 'SCAT', QtaImballo = 2 WHERE IdProdotto = 'TRP-18V'");
  // Row 733 now orders 10 pieces of the article, which makes 10 x 2 = 20 kg of packaging.
  Exec("UPDATE OfferteForRighe SET IdProdotto = 'TRP-18V', QuantitaOrd = 10, Quantita = 10 WHERE KOfferteForR = 733");
  // Articles and packagings were changed directly in the database, so both lookups are closed to
  // have them read again.
  Module().lkArticoli->Close();
  Module().lkImballi->Close();
  const int prima = Count("SELECT COUNT(*) FROM OrdiniForTeste");
  // An empty handler takes the print request that follows a successful generation.
  OnSceltaMenu() = [](const QString&, const QString&) {};
  off->GeneraOrdiniFornitori(true, QString(), "733", nullptr, nullptr, nullptr);
  OnSceltaMenu() = nullptr;
  ASSERT_EQ(Count("SELECT COUNT(*) FROM OrdiniForTeste") - prima, 1) << Shown().join(" | ").toStdString();
  // The keys are given out during the generation, so the product row and its head are found
  // through the offer row. Without such a row both would read as 0.
  const int rigo = Count("SELECT KOrdiniForR FROM OrdiniForRighe WHERE KOffertaR = 733");
  const int testa = Count("SELECT KOrdiniForT FROM OrdiniForRighe WHERE KOffertaR = 733");
  // The weight per piece has been copied to the order row, and the type below comes from the
  // article's packaging code.
  EXPECT_DOUBLE_EQ(double(sqlrows::AmountOf(
                       Scalar(QString("SELECT PesoConai FROM OrdiniForRighe WHERE KOrdiniForR = %1").arg(rigo)))),
                   2);
  EXPECT_EQ(Scalar(QString("SELECT IdTipoImballaggio FROM OrdiniForRighe WHERE KOrdiniForR = %1").arg(rigo)).toString(),
            "SCAT");
  EXPECT_EQ(
      Count(
          QString("SELECT COUNT(*) FROM OrdiniForRighe WHERE KOrdiniForT = %1 AND TipoRigo IN ( 36, 37 )").arg(testa)),
      2)
      << Shown().join(" | ").toStdString();
  // Both links name the generated product row, one for each material.
  EXPECT_EQ(
      Count(
          QString("SELECT COUNT(*) FROM CPConaiDatiDoc WHERE FlTipoDocumento = 12 AND KTestaDoc = %1 AND KRigoDoc = %2")
              .arg(testa)
              .arg(rigo)),
      2);
  // 20 kg of packaging: 14 of paper, 6 of plastic.
  EXPECT_DOUBLE_EQ(
      double(sqlrows::AmountOf(Scalar(
          QString("SELECT SUM( QuantitaOrd ) FROM OrdiniForRighe WHERE KOrdiniForT = %1 AND TipoRigo IN ( 36, 37 )")
              .arg(testa)))),
      20);
}

TEST_P(SupplierOrderGenerationTest, TheUpgradeMakesTheNumbersUnique) {
  // A company of before: the index of the numbers is a plain one.
  Exec("DROP INDEX IDXOrdiniForTeste3");
  // Recreates the index under the same name but without uniqueness, which also lets the repeated
  // number below be stored.
  Exec("CREATE INDEX IDXOrdiniForTeste3 ON OrdiniForTeste (Anno, Serie, Numero)");
  Insert("OrdiniForTeste", {{"KOrdiniForT", 99001},
                            {"IdFornitoreTp", "FO"},
                            {"IdFornitore", "F0003"},
                            {"Anno", 2025},
                            {"Serie", 1},
                            {"Numero", 7}});
  // Two orders with one number: refused, naming them, and nothing changes.
  try {
    // Must throw. If it returns, the line after it records the failure; if it throws, the handler
    // checks that the message names the clash as year/series/number.
    AggiornaIndiceNumeriOrdiniFor(*company);
    ADD_FAILURE() << "repeated numbers accepted";
  } catch (const XException& e) {
    EXPECT_TRUE(e.Message().contains("2025/1/7")) << e.Message().toStdString();
  }
  // Moving one of the two orders to number 8 removes the repetition, so the upgrade can go
  // through.
  Exec("UPDATE OrdiniForTeste SET Numero = 8 WHERE KOrdiniForT = 99001");
  AggiornaIndiceNumeriOrdiniFor(*company);
  // The upgrade may run on a company that already has the unique index, so a second run must not
  // throw.
  AggiornaIndiceNumeriOrdiniFor(*company);  // again: nothing left to do
  // Repeats 2025/1/8 under a new key. The key is free, so only the unique index on the numbers can
  // refuse it.
  EXPECT_THROW(Insert("OrdiniForTeste", {{"KOrdiniForT", 99002},
                                         {"IdFornitoreTp", "FO"},
                                         {"IdFornitore", "F0003"},
                                         {"Anno", 2025},
                                         {"Serie", 1},
                                         {"Numero", 8}}),
               std::exception);
  // The same number in another series is another number.
  Insert("OrdiniForTeste", {{"KOrdiniForT", 99003},
                            {"IdFornitoreTp", "FO"},
                            {"IdFornitore", "F0003"},
                            {"Anno", 2025},
                            {"Serie", 2},
                            {"Numero", 8}});
}

TEST_P(SupplierOrderGenerationTest, ARefusedHeadIsRetriedUnderSavepointsThenGivenUp) {
  // The key the head will take is already stored: each attempt is refused
  // as a duplicate, rolled back to its savepoint, and after the last one the
  // order is given up with the transaction still usable.
  const int chiave = company->GetContatore("OrdiniForTeste") + 1;
  // Year 1999 keeps the number of this order away from the generated ones, so that the refusal is
  // about the key and not about the number.
  Insert("OrdiniForTeste", {{"KOrdiniForT", chiave},
                            {"IdFornitoreTp", "FO"},
                            {"IdFornitore", "F0003"},
                            {"Anno", 1999},
                            {"Serie", 1},
                            {"Numero", 1}});
  // Counted after the blocking order has been stored, so that the comparison covers the generation
  // alone.
  const int prima = Righe();
  off->GeneraOrdiniFornitori(true, QString(), "733", nullptr, nullptr, nullptr);
  const QStringList shown = Shown();
  EXPECT_TRUE(shown.join("|").contains(proceduremsg::kErroreTestaOrdineFornitore)) << shown.join(" | ").toStdString();
  // No head, row or protocol record remains from the refused attempts.
  EXPECT_EQ(Righe(), prima);
  EXPECT_TRUE(off->OrdiniGenerati.isEmpty());
  EXPECT_EQ(Count("SELECT FlStato FROM OfferteForRighe WHERE KOfferteForR = 733"), 0);
  // Giving up the order must still close the transaction, or the next generation would start
  // inside it.
  EXPECT_FALSE(company->InTransaction());
  // The next generation takes the next key and succeeds.
  off->GeneraOrdiniFornitori(true, QString(), "733", nullptr, nullptr, nullptr);
  EXPECT_EQ(off->OrdiniGenerati.size(), 1) << Shown().join(" | ").toStdString();
  // The offer row that stayed open after the failure is now fully ordered.
  EXPECT_EQ(Count("SELECT FlStato FROM OfferteForRighe WHERE KOfferteForR = 733"), 2);
}

TEST_P(SupplierOrderGenerationTest, PreviewWritesOnlyIntoTheCallersDatasets) {
  // Builds an empty in-memory dataset with the same fields as a table. The table is opened only
  // for its field list, and both objects go to the datasets list, which owns them.
  auto vuota = [&](const QString& tabella, const QString& condizione) {
    auto t = std::make_unique<TXClientTable>();
    t->SetDBConnection(company.get());
    t->SetXTableName(tabella);
    t->SetXWhereVuoto(condizione);
    t->Open();
    auto cds = std::make_unique<TXCustomClientDataSet>();
    // Copies name, type and size of each field, so the preview can write the same values it would
    // store in the table.
    for (TXField* f : t->Fields()) cds->FieldDefs().Add(f->FieldName(), f->DataType(), f->Size());
    cds->CreateDataSet();
    TDataSet* raw = cds.get();
    datasets.push_back(std::move(t));
    datasets.push_back(std::move(cds));
    return raw;
  };
  TDataSet* testa = vuota("OrdiniForTeste", "KOrdiniForT = -1");
  // Hides the fixture member of the same name; this one receives the order rows of the preview.
  TDataSet* righe = vuota("OrdiniForRighe", "KOrdiniForR = -1");
  TDataSet* dett = vuota("DettQtaDoc", "KDettQta = -1");
  const int prima = Righe();
  const int ultimo = Count(
      "SELECT COALESCE( MAX( Progressivo ), 0 ) FROM ProtDocumenti WHERE FlTipoDocumento = 12 "
      "AND Anno = " +
      QString::number(QDate::currentDate().year()) + " AND Serie = 1");
  // With false as first argument the orders go into the three datasets passed here and not into
  // the company's tables.
  off->GeneraOrdiniFornitori(false, QString(), "711, 722, 733", testa, righe, dett);
  // No order or protocol record was added, and the offer row checked next is still open.
  EXPECT_EQ(Righe(), prima);
  EXPECT_EQ(Count("SELECT FlStato FROM OfferteForRighe WHERE KOfferteForR = 711"), 0);
  ASSERT_EQ(testa->RecordCount(), 2) << Shown().join(" | ").toStdString();
  testa->First();
  // The preview shows the numbers that a definitive run would take next, counting up from the
  // stored protocol.
  EXPECT_EQ(testa->FieldByName("Numero")->AsInteger(), ultimo + 1);
  testa->Next();
  EXPECT_EQ(testa->FieldByName("Numero")->AsInteger(), ultimo + 2);
  // One reference row and one order row for each of the three offer rows: four for F0001 and two
  // for F0002.
  EXPECT_EQ(righe->RecordCount(), 6);
}

TEST_P(SupplierOrderGenerationTest, NoRowsOrNoKeys) {
  // A blank list is turned down with its own message, different from the one for keys that match
  // no offer row.
  off->GeneraOrdiniFornitori(true, QString(), "  ", nullptr, nullptr, nullptr);
  EXPECT_EQ(Shown().last(), proceduremsg::kImpossibileGenerareOrdini);
  off->GeneraOrdiniFornitori(true, QString(), "999", nullptr, nullptr, nullptr);
  EXPECT_EQ(Shown().last(), proceduremsg::kNessunOrdineGenerato);
  // An entry that is not a plain key gets the whole list refused, including the 711 in it. The
  // count below confirms that the suppliers table is still there.
  off->GeneraOrdiniFornitori(true, QString(), "711; DROP TABLE Fornitori", nullptr, nullptr, nullptr);
  EXPECT_TRUE(Shown().last().startsWith("Elenco chiavi non valido")) << Shown().last().toStdString();
  EXPECT_GT(Count("SELECT COUNT(*) FROM Fornitori"), 0);
}

// Tests of the base fixture are not repeated for this class; it needs an instantiation of its own
// for the tests written on it.
TAVO_INSTANTIATE_BACKENDS(SupplierOrderGenerationTest);

}  // namespace
