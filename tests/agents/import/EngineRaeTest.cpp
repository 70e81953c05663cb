// The WEEE fee rows behind a product row of an order on both backends:
// numbering, links, VAT inside or outside the fee, the constitution kind
// by date, amounts without discounts, exemptions and a refused fee row.

#include "EngineStepsFixture.h"
#include "agents/import/XzqvAgentiDMGestioneRae.h"
#include "erp/base/CodiciDocumento.h"
#include "erp/base/TipiRigoDoc.h"

#include <QSqlQuery>
#include <QSqlRecord>

using namespace importtest;

// Each test builds an order through the engine with Ordine, hands its row to RAEGestioneTasse
// through Dati, and reads the resulting fee rows back with RigoTassa. The three share the engine's
// order datasets, so they work on one order at a time.
class EngineRaeTest : public EngineStepsTest {
 protected:
  // OS has FlScorporo set, which makes its prices include VAT. RAE-X is not linked to an article
  // here; the tests that need it add the link with their own quantity.
  void BeforeInit() override {
    // A VAT-inclusive order causal, a second fee on the drill.
    Exec(
        "INSERT INTO CausaliOrdCli (IdCausale, DsCausale, FlUtilizzo, IdConto, IdContoCCR, IdVoceCR, IdCommessa, Serie, "
        "FlTipoEvasione, FlScorporo, FlAperto, FlIvaManodopera) VALUES ('OS', 'Ordine a prezzi ivati', 0, '', '', '', '', "
        "1, 0, 1, 0, 0)");
    Exec(
        "INSERT INTO RAETasse (IdTassa, DsTassa, ImpTassa, IdIva, IdContoRicavoTp, IdContoRicavo, IdTipoRicavo, "
        "IdContoCostoTp, IdContoCosto, IdTipoCosto) VALUES ('RAE-X', 'Contributo batterie', 12.2, '22', 'SC', "
        "'40010002', '', 'SC', '30010002', '')");
  }
  void SetUp() override {
    EngineStepsTest::SetUp();
    // Without a company the members stay null, which TearDown copes with.
    if (!company) return;
    legami = std::make_unique<TXClientTable>();
    legami->SetXTableName("RAEDatiDoc");
    // No document has the key -1, so the link table opens without records and receives just the
    // links made by the test.
    legami->SetXWhereVuoto("KTestaDoc = -1");
    legami->SetDBConnection(company.get());
    legami->Open();
    rae = std::make_unique<TXzqvAgentiDMGestioneRae>(nullptr, company.get());
    // Fee rows are rows without product that carry a quantity.
    QString elenco;
    SetOption("BBAS", "08", "TipoRigoRAE",
              QString::number(TrovaTipoRigoNonProdotto(tipodoc::kOrdineCliente, QString(), elenco)));
  }
  // Both objects work on the company connection, so they are released before the base class takes
  // its turn.
  void TearDown() override {
    rae.reset();
    legami.reset();
    EngineStepsTest::TearDown();
  }

  // An order head of the causal, completed and checked by the engine, and
  // one posted product row of `quantita` pieces; answers the row's key.
  int Ordine(const QString& prodotto, long double quantita, const QVariantMap& testa = {}) {
    // Opens a write transaction and leaves it open, since the fee rows must join the same order. A
    // test that calls this in a loop has to roll back before the next round.
    company->StartWriteTransaction();
    TXClientTable* t = engine->TRSOrdiniTC;
    TFXzqvAgentiDMGeneraDocumenti::RiapriVuota(t);
    TFXzqvAgentiDMGeneraDocumenti::RiapriVuota(engine->TRSOrdiniRC);
    engine->InitVariabiliCFG();
    t->Append();
    QVariantMap v{{"IdCausale", "OC"},    {"IdClienteTp", "CL"},
                  {"IdCliente", "C0001"}, {"DataDocumento", QDate(2026, 6, 15)},
                  {"Serie", 1},           {"IdDivisa", "EUR"}};
    for (auto it = testa.cbegin(); it != testa.cend(); ++it) v[it.key()] = it.value();
    for (auto it = v.cbegin(); it != v.cend(); ++it) t->FieldByName(it.key())->SetAsVariant(it.value());
    QString rif;
    EXPECT_TRUE(engine->CompletaTestaORC(t, engine->TRSProtDoc, rif, false)) << AllTexts().toStdString();
    EXPECT_TRUE(engine->ControllaTestaORC(t)) << AllTexts().toStdString();
    TXClientTable* r = engine->TRSOrdiniRC;
    r->Append();
    Set(r, "IdProdotto", prodotto);
    Set(r, "QuantitaOrd", double(quantita));
    // The product row takes number 2048, the same value the tests pass as the starting counter, so
    // the fee rows are numbered after it.
    Set(r, "NumOrdine", 2048);
    Set(r, "IdMagazzino", 1);
    Set(r, "Prezzo", 10);
    Set(r, "IdConto", "40010001");
    EXPECT_TRUE(engine->CompletaRigoORC(t, r, false)) << AllTexts().toStdString();
    EXPECT_TRUE(engine->ControllaRigoORC(t, r)) << AllTexts().toStdString();
    // Posted before the key is returned, because the fee step refers to a row that must already be
    // stored.
    r->Post();
    return I(r, "KOrdiniCliR");
  }
  TRXzqvDatiRigoRae Dati(int rigo, const QString& prodotto, long double quantita) {
    TRXzqvDatiRigoRae d;
    d.TipoDoc = tipodoc::kOrdineCliente;
    // Pointers to the engine's live datasets, not copies: the record describes the order last
    // built by Ordine and is stale after the next one.
    d.TTestaDoc = engine->TRSOrdiniTC;
    d.TRigoDoc = engine->TRSOrdiniRC;
    d.cdsRaeDati = legami.get();
    d.AKRigoRif = rigo;
    d.IdProdotto = prodotto;
    d.Quantita = quantita;
    d.IdUm = "NR";
    d.FattConvProd = 1;
    d.IdMagazzino = 1;
    return d;
  }
  // The fee row of a fee in the order being built.
  QVariantMap RigoTassa(const QString& tassa) {
    const int testa = I(engine->TRSOrdiniTC, "KOrdiniCliT");
    QVariantMap out;
    // A fee row has no product and carries the fee's code in DsCodProdotto, so it is found by
    // that. An empty map means that no such row exists.
    company->WithStatement(
        "SELECT NumOrdine, QuantitaOrd, Prezzo, IdIva, ImportoLordo, ImportoNetto, ImportoNN, "
        "ControvaloreNN, FlTipoCostituzione, TipoRigo, KOrdiniCliR FROM OrdiniCliRighe "
        "WHERE KOrdiniCliT = :t AND DsCodProdotto = :d",
        {{"t", testa}, {"d", tassa}}, [&](QSqlQuery& q) {
          if (!q.next()) return;
          // PostgreSQL reports unquoted column names in lower case, while SQLite keeps them as
          // written. Lower-casing them gives the tests one spelling for both.
          for (int i = 0; i < q.record().count(); ++i) out[q.record().fieldName(i).toLower()] = q.value(i);
        });
    return out;
  }
  // Called before Ordine opens its transaction, so the rollback at the end of a case does not undo
  // it. Each case that depends on the amount sets it again.
  void Tassa(const QString& tassa, double importo, const QString& iva) {
    Exec("UPDATE RAETasse SET ImpTassa = :i, IdIva = :v WHERE IdTassa = :t",
         {{"i", importo}, {"v", iva}, {"t", tassa}});
  }

  std::unique_ptr<TXClientTable> legami;
  std::unique_ptr<TXzqvAgentiDMGestioneRae> rae;
};

TEST_P(EngineRaeTest, TwoFeesFollowTheProductRowEachWithItsLink) {
  Exec("INSERT INTO RAEArticoliTasse (IdProdotto, IdTassa, Quantita) VALUES ('TRP-18V', 'RAE-X', 2)");
  const int rigo = Ordine("TRP-18V", 3);
  int numero = 2048;
  ASSERT_TRUE(rae->RAEGestioneTasse(Dati(rigo, "TRP-18V", 3), numero)) << AllTexts().toStdString();
  // The counter is passed by reference and returns the number of the last fee row: 2048 goes to
  // 3072 for the first fee and 4096 for the second.
  EXPECT_EQ(numero, 4096);
  const QVariantMap r4 = RigoTassa("RAE-R4");
  const QVariantMap x = RigoTassa("RAE-X");
  ASSERT_FALSE(r4.isEmpty());
  ASSERT_FALSE(x.isEmpty());
  EXPECT_EQ(r4["numordine"].toInt(), 3072);
  EXPECT_EQ(x["numordine"].toInt(), 4096);
  EXPECT_DOUBLE_EQ(r4["quantitaord"].toDouble(), 3.0);
  // The fee's quantity per piece multiplies the row's: 2 x 3 gives 6, while RAE-R4 counts once per
  // piece and gives 3.
  EXPECT_DOUBLE_EQ(x["quantitaord"].toDouble(), 6.0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM RAEDatiDoc WHERE FlTipoDocumento = 2 AND KRigoDoc = :r", {{"r", rigo}}), 2);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM RAEDatiDoc WHERE KRigoRAE IN (:a, :b)",
                  {{"a", r4["kordiniclir"]}, {"b", x["kordiniclir"]}}),
            2);

  // A product without fees adds nothing and keeps the counter.
  ASSERT_TRUE(rae->RAEGestioneTasse(Dati(rigo, "DAD-M6", 3), numero));
  EXPECT_EQ(numero, 4096);
  // Still the two links from before, so the call for an article without fees stored nothing.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM RAEDatiDoc"), 2);
}

TEST_P(EngineRaeTest, VatInsideOrOutsideTheFee) {
  struct Caso {
    const char* nome;
    // "1" means that the fee amount includes VAT. The price changes only when this differs from
    // the causal's own prices: 12.20 / 1.22 gives 10.00 for OC, and 10.00 x 1.22 gives 12.20 for
    // OS. When both sides agree, or the rate is 0, the amount passes unchanged.
    const char* ivaSuTasse;
    const char* causale;
    double importo;
    const char* iva;
    double atteso;
  };
  const QList<Caso> casi{{"VAT taken out", "1", "OC", 12.20, "22", 10.00},
                         {"VAT added", "0", "OS", 10.00, "22", 12.20},
                         {"rate 0 unchanged", "1", "OC", 12.20, "E15", 12.20},
                         {"same side unchanged", "1", "OS", 12.20, "22", 12.20}};
  // The fee options count only with WEEE fees managed.
  SetOption("BBAS", "08", "FlGesRae", "1");
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.nome);
    SetOption("BBAS", "08", "FlIvaSuTasse", c.ivaSuTasse);
    Tassa("RAE-R4", c.importo, c.iva);
    const int rigo = Ordine("TRP-18V", 1, {{"IdCausale", c.causale}});
    int numero = 2048;
    ASSERT_TRUE(rae->RAEGestioneTasse(Dati(rigo, "TRP-18V", 1), numero)) << AllTexts().toStdString();
    EXPECT_NEAR(RigoTassa("RAE-R4")["prezzo"].toDouble(), c.atteso, 1e-6);
    // Ends the transaction opened by Ordine and removes the order, so that the next case starts
    // one of its own.
    company->Rollback();
  }
}

TEST_P(EngineRaeTest, ConstitutionKindTwoBecomesOneBeforeTheStartDate) {
  SetOption("BBAS", "08", "FlGesRae", "1");
  SetOption("BBAS", "08", "DataIntTasse", "01/07/2026");
  Exec("UPDATE Articoli SET FlGesRAE = 2 WHERE IdProdotto = 'TRP-18V'");
  // The two dates stand on either side of the limit. 30 June still gives kind 1, and the start
  // date itself, 1 July, already gives 2.
  for (const auto& [data, atteso] : {std::pair{QDate(2026, 6, 30), 1}, std::pair{QDate(2026, 7, 1), 2}}) {
    SCOPED_TRACE(data.toString(Qt::ISODate).toStdString());
    const int rigo = Ordine("TRP-18V", 1, {{"DataDocumento", data}});
    int numero = 2048;
    ASSERT_TRUE(rae->RAEGestioneTasse(Dati(rigo, "TRP-18V", 1), numero)) << AllTexts().toStdString();
    EXPECT_EQ(RigoTassa("RAE-R4")["fltipocostituzione"].toInt(), atteso);
    company->Rollback();
  }
}

TEST_P(EngineRaeTest, FeeRowsBearNoDiscountAndTakeTheExemptionsVatCode) {
  Tassa("RAE-R4", 2.5, "22");
  // The head's discounts would show at once in the amounts: 4 x 2.5 is 10, and 10 percent off
  // would make it 9. All four amounts must stay at 10.
  const int rigo = Ordine("TRP-18V", 4, {{"Sconto1", 10}, {"ScontoPagamento", 2}, {"IdEsenzione", "N41"}});
  int numero = 2048;
  ASSERT_TRUE(rae->RAEGestioneTasse(Dati(rigo, "TRP-18V", 4), numero)) << AllTexts().toStdString();
  const QVariantMap r = RigoTassa("RAE-R4");
  EXPECT_DOUBLE_EQ(r["importolordo"].toDouble(), 10.0);
  EXPECT_DOUBLE_EQ(r["importonetto"].toDouble(), 10.0);
  EXPECT_DOUBLE_EQ(r["importonn"].toDouble(), 10.0);
  EXPECT_DOUBLE_EQ(r["controvalorenn"].toDouble(), 10.0);
  // The expected code is asked of the same rule the engine module offers, for the type the fee row
  // really got, so the test does not fix a code of its own.
  EXPECT_EQ(r["idiva"].toString(),
            sbas->AssegnaCodiceEsenzione("N41", QString(), r["tiporigo"].toInt(), tipodoc::kOrdineCliente));
}

namespace {

// An engine that refuses the fee row of RAE-X in its check, or in its row
// update after writing it.
class RigoTassaRifiutato : public TFXzqvAgentiDMGeneraDocumenti {
 public:
  using TFXzqvAgentiDMGeneraDocumenti::TFXzqvAgentiDMGeneraDocumenti;
  // Static, so the test can switch the point of refusal without a pointer of this type, as the
  // engine is created through the class registry.
  static inline bool nellAggiornamento = false;
  static bool Tassa(TDataSet* r) { return r->FieldByName("DsCodProdotto")->AsString() == "RAE-X"; }
  // Other rows, the product row and the RAE-R4 fee among them, go through the normal check;
  // without that the order could not be built.
  bool ControllaRigoORC(TDataSet* t, TDataSet* r) override {
    if (!nellAggiornamento && Tassa(r)) return false;
    return TFXzqvAgentiDMGeneraDocumenti::ControllaRigoORC(t, r);
  }
  bool AggiornaDatiRigheORC(TDataSet* t, TDataSet* r) override {
    if (nellAggiornamento && Tassa(r)) {
      // The row is written before the refusal, so the fee step has a stored row to remove and not
      // merely an insertion to cancel.
      r->Post();
      return false;
    }
    return TFXzqvAgentiDMGeneraDocumenti::AggiornaDatiRigheORC(t, r);
  }
};

}  // namespace

TEST_P(EngineRaeTest, ARefusedFeeRowLeavesNothingBehindAndAnswersFalse) {
  // The engine's singleton is made again of the refusing class.
  delete TFXzqvAgentiDMGeneraDocumenti::Instance();
  // Registered under the engine's own class name, so the next call of Instance builds the refusing
  // class.
  XRegisterDMClass(TFXzqvAgentiDMGeneraDocumenti::kNomeClasse,
                   DataModuleClassOf<RigoTassaRifiutato>(TFXzqvAgentiDMGeneraDocumenti::kNomeClasse), true, false);
  engine = TFXzqvAgentiDMGeneraDocumenti::Instance();
  // Confirms that the replacement took effect; with the normal engine the refusals below would not
  // occur.
  ASSERT_NE(dynamic_cast<RigoTassaRifiutato*>(engine), nullptr);
  engine->SetDatabase(company.get());
  Exec("INSERT INTO RAEArticoliTasse (IdProdotto, IdTassa, Quantita) VALUES ('TRP-18V', 'RAE-X', 1)");
  // The same outcome is required whether the refusal comes before the row is written or after it.
  for (const bool aggiornamento : {false, true}) {
    SCOPED_TRACE(aggiornamento ? "row update" : "row check");
    RigoTassaRifiutato::nellAggiornamento = aggiornamento;
    const int rigo = Ordine("TRP-18V", 1);
    messages.presenter->Clear();
    int numero = 2048;
    EXPECT_FALSE(rae->RAEGestioneTasse(Dati(rigo, "TRP-18V", 1), numero));
    EXPECT_EQ(Texts(), QStringList{aggiornamento ? "Errore in aggiornamenti righe RAEE Ordine"
                                                 : "Errore in controllo rigo RAEE ordine "});
    // In the second round the row had already been posted, so its absence shows that it was taken
    // back.
    EXPECT_TRUE(RigoTassa("RAE-X").isEmpty());
    // The fee before it stays with its link; the document is whole.
    EXPECT_FALSE(RigoTassa("RAE-R4").isEmpty());
    // One link remains, that of RAE-R4: the refused fee left neither a row nor a link pointing to
    // one.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM RAEDatiDoc WHERE KRigoDoc = :r", {{"r", rigo}}), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM OrdiniCliRighe WHERE KOrdiniCliR = :r", {{"r", rigo}}), 1);
    company->Rollback();
  }
  // The refusing engine is deleted and the registrations are cleared before Instance is called, so
  // later tests get the normal engine again.
  delete engine;
  XClearDMClasses();
  engine = TFXzqvAgentiDMGeneraDocumenti::Instance();
  engine->SetDatabase(company.get());
}

TEST(RowNumbersTest, TheNextMultipleOf1024AboveTheRoundedUpValue) {
  EXPECT_EQ(ProssimoNumeroRiga(0), 1024);
  // The value is first rounded up to a multiple of 1024 and then moved one step on: 1000 becomes
  // 1024 and then 2048. An exact multiple such as 1024 skips the rounding and gives 2048 as well,
  // so a row with an odd number still keeps a gap after it.
  EXPECT_EQ(ProssimoNumeroRiga(1000), 2048);
  EXPECT_EQ(ProssimoNumeroRiga(1024), 2048);
  EXPECT_EQ(ProssimoNumeroRiga(2048), 3072);
}

TAVO_INSTANTIATE_BACKENDS(EngineRaeTest);
