// The stock-movement steps of the engine on both backends: the head's
// date, year and protocol, the checks, the row valuation and the stock,
// parcel and batch-balance updates.

#include "EngineStepsFixture.h"
#include "erp/base/Prices.h"

using namespace importtest;

namespace {

// Records the price-list look-ups the steps make and answers a set price;
// it can also fail with a database error, as a broken look-up would.
class ListinoRegistrato : public TDMIBbas {
 public:
  using TDMIBbas::TDMIBbas;
  // One look-up as the steps asked for it. The values are copied out of the parameter record so
  // that a test can still compare them after the call has returned.
  struct Chiamata {
    QString listino;
    int classe = 0;
    QString tipoConto;
  };
  // Grows with each look-up until a test clears it, so its size tells how many look-ups were made
  // since then, and an empty list proves that a price came from elsewhere.
  QList<Chiamata> chiamate;
  long double prezzo = 0;
  long double sconto1 = 0;
  bool fallisci = false;
  // The call is recorded before the failure, so a failing look-up still counts. The failure is a
  // real statement error on the module's own connection: PostgreSQL then refuses further
  // statements in the transaction until a rollback, at least to a savepoint, which a plain throw
  // would not reproduce. On failure neither price nor discount is written to d.
  void LeggiPrezzoSconti(const TXParamLeggiPrezzoListino& p, TDatiListino& d) override {
    chiamate << Chiamata{p.IdListino, p.FlClasse, p.IdContoTp};
    if (fallisci) Database().ExecSQL("SELECT Nulla FROM TabellaInesistente");
    d.Prezzo = prezzo;
    d.Sconto1 = sconto1;
  }
};

// A stock module whose stock-level update fails.
class EsistenzeInErrore : public TDMIBMag {
 public:
  using TDMIBMag::TDMIBMag;
  // Answers false without calling the base class, so no stock level is written and the caller has
  // just the false answer to go by.
  bool AggiornaEsistenzeMagazzino(bool, TDataSet*, TDataSet*, TDataSet*, bool) override { return false; }
};

}  // namespace

// Heads and rows are built in the engine's own datasets, then passed through the completion, check
// and update steps inside a write transaction that each test opens itself. Most tests leave it
// uncommitted; the one about a failing look-up commits, because the commit is what it proves.
class EngineMagTest : public EngineStepsTest {
 protected:
  void BeforeInit() override {
    // A causal that must move no quantity, a customer causal priced at the
    // sale price, one valued on price list L1, a service article.
    Exec(
        "INSERT INTO CausaliMagaz (IdCausale, DsCausale, FlEsistenza, FlTipoMovimento) VALUES ('ZT', 'Rettifica valore', 0, 1)");
    // FlTipoPrezzo counts one above the rule numbers used in the tests: the 4 of VC is rule 3, the
    // sale price, and the 5 of V4 is rule four, the price list. VC names no list, so its look-ups
    // carry an empty one.
    Exec(
        "INSERT INTO CausaliMagaz (IdCausale, DsCausale, FlEsistenza, FlClasse, FlTipoPrezzo) "
        "VALUES ('VC', 'Scarico a cliente', -1, 1, 4)");
    Exec(
        "INSERT INTO CausaliMagaz (IdCausale, DsCausale, FlEsistenza, FlTipoPrezzo, IdListino) "
        "VALUES ('V4', 'Carico a listino', 1, 5, 'L1')");
    // FlPartita makes the row update load a parcel besides the stock level, so the two updates can
    // be told apart when one of them fails.
    Exec(
        "INSERT INTO CausaliMagaz (IdCausale, DsCausale, FlEsistenza, FlAcquistiQta, FlAcquistiVal, FlPartita) "
        "VALUES ('CP', 'Carico a partita', 1, 1, 1, 1)");
    Exec("INSERT INTO Articoli (IdProdotto, DsProdotto, IdUm1, FlTipoCarico) VALUES ('SRV-12', 'Servizio', 'NR', 12)");
  }

  // Answers the engine's dataset itself, with one new record not yet posted. A later call works on
  // the same object, so an earlier pointer then shows the new head. The map is walked in key
  // order, so fields are set alphabetically and not in the order a test writes them.
  TXClientTable* Testa(const QVariantMap& valori) {
    TXClientTable* t = engine->TRSMovMagT;
    TFXzqvAgentiDMGeneraDocumenti::RiapriVuota(t);
    t->Append();
    for (auto it = valori.cbegin(); it != valori.cend(); ++it) t->FieldByName(it.key())->SetAsVariant(it.value());
    return t;
  }
  // The row counterpart of Testa, again one unposted record in a shared dataset. Head data such as
  // year, protocol and causal may be left out, since CompletaRigoMAG copies them from the head.
  TXClientTable* Rigo(const QVariantMap& valori) {
    TXClientTable* r = engine->TRSMovMag;
    TFXzqvAgentiDMGeneraDocumenti::RiapriVuota(r);
    r->Append();
    for (auto it = valori.cbegin(); it != valori.cend(); ++it) r->FieldByName(it.key())->SetAsVariant(it.value());
    return r;
  }
  // A completed and checked head of the causal.
  TXClientTable* TestaCompleta(const QString& causale, const QVariantMap& extra = {}) {
    // Values in extra win over these defaults. An empty IdDivisa given there therefore replaces
    // EUR and leaves the currency for the completion to find.
    QVariantMap v{{"IdCausale", causale}, {"IdMagazzino1", 1}, {"IdDivisa", "EUR"}};
    for (auto it = extra.cbegin(); it != extra.cend(); ++it) v[it.key()] = it.value();
    TXClientTable* t = Testa(v);
    QString rif;
    // EXPECT and not ASSERT, because an ASSERT can stand only in a function returning void. A
    // failed completion is reported and the test goes on with the head as it is.
    EXPECT_TRUE(engine->CompletaTestaMAG(t, engine->TRSProtMagazzino, rif, false)) << AllTexts().toStdString();
    return t;
  }
  // Reads on the connection that holds the open transaction, so stock figures can be checked
  // before anything is committed.
  int Int(const QString& sql) { return company->ScalarValue(sql).toInt(); }
  double Num(const QString& sql) { return company->ScalarValue(sql).toDouble(); }
};

TEST_P(EngineMagTest, AHeadWithoutDateTakesTheWorkingDateItsYearAndAlwaysANewProtocol) {
  company->StartWriteTransaction();
  // The counter is read first, so the expected numbers are relative to it and do not depend on the
  // value the test data starts with.
  const int prima = Int("SELECT Progressivo FROM ProtMagazzino WHERE Esercizio = 2026");
  TXClientTable* t = Testa({{"IdCausale", "CA"}, {"IdMagazzino1", 1}, {"IdDivisa", "EUR"}, {"Protocollo", 555}});
  // Starts with an old text to show that the completion overwrites the reference and does not keep
  // what it finds.
  QString rif = "vecchio";
  ASSERT_TRUE(engine->CompletaTestaMAG(t, engine->TRSProtMagazzino, rif, false)) << AllTexts().toStdString();
  EXPECT_EQ(Date(t, "DataMovimento"), QDate(2026, 6, 15));
  EXPECT_EQ(I(t, "Esercizio"), 2026);
  EXPECT_EQ(I(t, "Protocollo"), prima + 1);  // the one on the head is replaced
  EXPECT_EQ(rif, QString("2026/%1").arg(prima + 1));
  EXPECT_EQ(Date(t, "DataDocumento"), QDate(2026, 6, 15));
  EXPECT_EQ(I(t, "AnnoCompetenza"), 2026);
  EXPECT_EQ(I(t, "MeseCompetenza"), 6);
  EXPECT_EQ(I(t, "IdOperatore"), 7);
  EXPECT_DOUBLE_EQ(D(t, "Cambio"), 1.0);
  EXPECT_EQ(Date(t, "DataCambio"), QDate(2026, 6, 15));
  EXPECT_TRUE(engine->ControllaTestaMAG(t)) << AllTexts().toStdString();

  // A second movement takes the next number.
  TXClientTable* t2 = Testa({{"IdCausale", "CA"}, {"IdMagazzino1", 1}, {"DataMovimento", QDate(2026, 3, 2)}});
  ASSERT_TRUE(engine->CompletaTestaMAG(t2, engine->TRSProtMagazzino, rif, false));
  // The first head was not posted, yet its number is taken: the counter moves when a head is
  // completed, not when it is stored. Completing one head twice would therefore use up two
  // numbers.
  EXPECT_EQ(I(t2, "Protocollo"), prima + 2);
  // The month follows the movement date given on the head, 2 March, and not the working date in
  // June.
  EXPECT_EQ(I(t2, "MeseCompetenza"), 3);

  // The document date may not be later than the movement.
  Set(t2, "DataDocumento", QDate(2026, 3, 20));
  messages.presenter->Clear();
  EXPECT_FALSE(engine->ControllaTestaMAG(t2));
  // The whole list is compared, so the date order must be the sole complaint: 2 March lies before
  // 20 March, and the rest of the head is still valid.
  EXPECT_EQ(Texts(), QStringList{"Data movimento <02/03/2026> inferiore a data documento <20/03/2026>"});
}

TEST_P(EngineMagTest, AMovementOutsideEveryStockYearHasNoYearAndIsRefused) {
  company->StartWriteTransaction();
  TXClientTable* t = Testa({{"IdCausale", "CA"}, {"IdMagazzino1", 1}, {"DataMovimento", QDate(2031, 6, 15)}});
  QString rif;
  // No stock year covers 2031, so the completion answers false and leaves year, protocol and
  // reference unset, without falling back on the working date's year.
  EXPECT_FALSE(engine->CompletaTestaMAG(t, engine->TRSProtMagazzino, rif, false));
  EXPECT_TRUE(rif.isEmpty());
  EXPECT_EQ(I(t, "Esercizio"), 0);
  EXPECT_EQ(I(t, "Protocollo"), 0);
  messages.presenter->Clear();
  // The check runs on the incomplete head on purpose. It collects its complaints and does not stop
  // at the first, so one call must show all four texts below.
  EXPECT_FALSE(engine->ControllaTestaMAG(t));
  const QStringList attesi{"Esercizio non presente", "Protocollo movimento non calcolato",
                           "Protocolli di magazzino non trovati per la data specificata <15/06/2031>",
                           "Data registrazione non valida <15/06/2031>"};
  for (const QString& a : attesi) EXPECT_TRUE(Shown(a)) << a.toStdString() << " in " << AllTexts().toStdString();
}

TEST_P(EngineMagTest, HeadAndRowChecksReportTheirTexts) {
  company->StartWriteTransaction();
  struct Caso {
    const char* nome;
    QVariantMap testa;
    QVariantMap rigo;  // empty: only the head is checked
    QString atteso;
  };
  // Every case spoils one thing, so the expected text can be traced to it. Those with an empty row
  // map must fail on the head; the others need a valid head, or the row check would not be
  // reached.
  const QList<Caso> casi{
      {"transfer without warehouse 2",
       {{"IdCausale", "TR"}, {"IdMagazzino2", 0}},
       {},
       "Il movimento prevede il passaggio fra depositi e non è presente il magazzino 2"},
      {"transfer on one warehouse",
       {{"IdCausale", "TR"}, {"IdMagazzino2", 1}},
       {},
       "Il magazzino di origine è uguale al magazzino di destinazione"},
      {"unknown causal", {{"IdCausale", "QQ"}}, {}, "Causale di magazzino non valida <QQ>"},
      {"quantity on a value-only causal",
       {{"IdCausale", "ZT"}},
       {{"IdCausale", "ZT"}, {"IdProdotto", "DAD-M6"}, {"Quantita", 3}},
       "Quantità diversa da zero"},
      {"no quantity", {{"IdCausale", "CA"}}, {{"IdProdotto", "DAD-M6"}, {"Quantita", 0}}, "Quantità uguale a zero"},
      {"service article",
       {{"IdCausale", "CA"}},
       {{"IdProdotto", "SRV-12"}, {"Quantita", 1}},
       "Codice prodotto non utilizzabile <SRV-12>"},
      {"unknown article",
       {{"IdCausale", "CA"}},
       {{"IdProdotto", "NON-CE"}, {"Quantita", 1}},
       "Codice prodotto errato <NON-CE>"},
      {"unknown warehouse",
       {{"IdCausale", "CA"}},
       {{"IdProdotto", "DAD-M6"}, {"Quantita", 1}, {"IdMagazzino1", 5}},
       "Magazzino non valido <5>"},
  };
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.nome);
    // The causal goes in both as the argument and inside the map, with the same value. The
    // completion accepts even the unknown causal QQ; refusing it is left to the check.
    TXClientTable* t = TestaCompleta(c.testa.value("IdCausale").toString(), c.testa);
    messages.presenter->Clear();
    if (c.rigo.isEmpty()) {
      EXPECT_FALSE(engine->ControllaTestaMAG(t));
    } else {
      EXPECT_TRUE(engine->ControllaTestaMAG(t)) << AllTexts().toStdString();
      TXClientTable* r = Rigo(c.rigo);
      // The completion has to succeed for unknown and unusable articles too, so that the refusal
      // and its text come from ControllaRigoMAG.
      ASSERT_TRUE(engine->CompletaRigoMAG(t, r)) << AllTexts().toStdString();
      EXPECT_FALSE(engine->ControllaRigoMAG(t, r));
    }
    EXPECT_TRUE(Shown(c.atteso)) << AllTexts().toStdString();
  }
}

TEST_P(EngineMagTest, ACustomerMovementTakesTheCustomersAgentsAndAnUnknownAgentIsClearedWithoutFailing) {
  company->StartWriteTransaction();
  Exec("UPDATE Clienti SET IdDivisa = 'EUR', IdAgente1 = 'A1' WHERE IdConto = 'C0002'");
  // The empty currency replaces the helper's EUR, so the EUR expected below can come only from the
  // customer record prepared above.
  TXClientTable* t = TestaCompleta("VC", {{"IdContoTp", "CL"}, {"IdConto", "C0002"}, {"IdDivisa", ""}});
  EXPECT_EQ(S(t, "IdAgente1"), "A1");
  EXPECT_EQ(S(t, "IdDivisa"), "EUR");  // the customer's currency
  // Set after the completion, so it is the check that meets the unknown agent. It warns and
  // empties the field but still answers true, unlike an unknown customer, which makes it answer
  // false.
  Set(t, "IdAgente2", "ZZ");
  messages.presenter->Clear();
  EXPECT_TRUE(engine->ControllaTestaMAG(t)) << AllTexts().toStdString();
  EXPECT_EQ(Texts(), QStringList{"Agente 2 <ZZ> inesistente"});
  EXPECT_TRUE(S(t, "IdAgente2").isEmpty());
  // An unknown customer is refused.
  Set(t, "IdConto", "C9999");
  messages.presenter->Clear();
  EXPECT_FALSE(engine->ControllaTestaMAG(t));
  EXPECT_TRUE(Shown("Codice cliente non valido <C9999>")) << AllTexts().toStdString();
}

TEST_P(EngineMagTest, RowCompletionCopiesTheHeadAndValuesTheRowAtItsMovementPrice) {
  company->StartWriteTransaction();
  TXClientTable* t = TestaCompleta("CA", {{"DataMovimento", QDate(2026, 5, 4)}, {"RifDocumento", "Bolla 12"}});
  // 3 x 0.3333 is 0.9999, which rounds to 1.00. The unrounded product would fail the exact
  // comparison below.
  TXClientTable* r = Rigo({{"IdProdotto", "DAD-M6"}, {"Quantita", 3}, {"PrezzoMov", 0.3333}});
  ASSERT_TRUE(engine->CompletaRigoMAG(t, r)) << AllTexts().toStdString();
  EXPECT_EQ(I(r, "Esercizio"), 2026);
  EXPECT_EQ(I(r, "Protocollo"), I(t, "Protocollo"));
  EXPECT_EQ(S(r, "IdCausale"), "CA");
  EXPECT_EQ(I(r, "IdMagazzino1"), 1);
  EXPECT_EQ(Date(r, "DataCompetenza"), QDate(2026, 5, 4));
  EXPECT_EQ(I(r, "MeseCompetenza"), 5);
  EXPECT_EQ(S(r, "RifDocumento"), "Bolla 12");
  EXPECT_DOUBLE_EQ(D(r, "PrezzoMov"), 0.3333);  // a price that came stays
  EXPECT_DOUBLE_EQ(D(r, "Valore"), 1.0);        // 3 x 0.3333 at the value decimals
  EXPECT_TRUE(engine->ControllaRigoMAG(t, r)) << AllTexts().toStdString();
}

TEST_P(EngineMagTest, ValuationByRuleFourAsksTheListOfTheCounterpartyKind) {
  auto* regole = Regole<ListinoRegistrato>();
  // Regole can answer null, and the loop below writes through the pointer.
  ASSERT_NE(regole, nullptr);
  company->StartWriteTransaction();
  struct Caso {
    const char* tipoConto;
    long double prezzoListino;
    // The class asked for follows the head's account kind: CL gives 1, FO gives 2 and an empty
    // kind gives 3.
    int classeAttesa;
    double prezzoAtteso;
  };
  // An empty list price falls back on the article's sale price (0.032).
  const QList<Caso> casi{{"CL", 7.5, 1, 7.5}, {"FO", 2.25, 2, 2.25}, {"", 1.5, 3, 1.5}, {"CL", 0, 1, 0.032}};
  for (const Caso& c : casi) {
    SCOPED_TRACE(std::string(c.tipoConto) + " " + std::to_string(double(c.prezzoListino)));
    // Cleared for each case, so that the size of 1 checked below means one look-up for this row
    // and not a running total.
    regole->chiamate.clear();
    regole->prezzo = c.prezzoListino;
    TXClientTable* t = TestaCompleta("V4", {{"IdContoTp", c.tipoConto}});
    TXClientTable* r = Rigo({{"IdProdotto", "DAD-M6"}, {"Quantita", 4}});
    ASSERT_TRUE(engine->CompletaRigoMAG(t, r)) << AllTexts().toStdString();
    ASSERT_EQ(regole->chiamate.size(), 1);
    EXPECT_EQ(regole->chiamate[0].listino, "L1");
    EXPECT_EQ(regole->chiamate[0].classe, c.classeAttesa);
    EXPECT_NEAR(D(r, "PrezzoMov"), c.prezzoAtteso, 1e-9);
    // The margin leaves room for rounding the value: 4 x 0.032 is 0.128, and 0.13 in cents is
    // 0.002 away.
    EXPECT_NEAR(D(r, "Valore"), c.prezzoAtteso * 4, 0.005);
  }
}

TEST_P(EngineMagTest, ACustomerRowWithAPriceKeepsItAndOneWithoutTakesDiscountsAndTheSalePrice) {
  auto* regole = Regole<ListinoRegistrato>();
  company->StartWriteTransaction();
  TXClientTable* t = TestaCompleta("VC", {{"IdContoTp", "CL"}, {"IdConto", "C0001"}});
  TXClientTable* r = Rigo({{"IdProdotto", "TRP-18V"}, {"Quantita", 1}, {"Prezzo", 5}});
  ASSERT_TRUE(engine->CompletaRigoMAG(t, r)) << AllTexts().toStdString();
  EXPECT_DOUBLE_EQ(D(r, "Prezzo"), 5.0);
  EXPECT_DOUBLE_EQ(D(r, "Sconto1"), 0.0);
  // A row that arrives with a price causes no look-up at all, so it gets no list discounts either.
  EXPECT_TRUE(regole->chiamate.isEmpty());
  EXPECT_FALSE(S(r, "IdUmDoc").isEmpty());

  // Without a price: the list's discounts, then the sale price by rule 3;
  // the row carries only Prezzo, so its value stays 0.
  regole->sconto1 = 3;
  r = Rigo({{"IdProdotto", "TRP-18V"}, {"Quantita", 2}});
  ASSERT_TRUE(engine->CompletaRigoMAG(t, r)) << AllTexts().toStdString();
  // The list was not cleared, so a size of 1 confirms again that the first row asked nothing.
  ASSERT_EQ(regole->chiamate.size(), 1);
  EXPECT_EQ(regole->chiamate[0].classe, 1);
  EXPECT_TRUE(regole->chiamate[0].listino.isEmpty());
  EXPECT_DOUBLE_EQ(D(r, "Sconto1"), 3.0);
  // The recorder answers a price of 0 here, so 149.9 can come only from the article, while the
  // discount of 3 above comes from the look-up.
  EXPECT_NEAR(D(r, "Prezzo"), 149.9, 1e-9);
  EXPECT_DOUBLE_EQ(D(r, "Valore"), 0.0);

  // A failing look-up leaves the article's discount (5).
  regole->fallisci = true;
  r = Rigo({{"IdProdotto", "TRP-18V"}, {"Quantita", 2}});
  ASSERT_TRUE(engine->CompletaRigoMAG(t, r)) << AllTexts().toStdString();
  // The recorder fails before it writes a discount, so its 3 is not seen and the article's own 5
  // remains.
  EXPECT_DOUBLE_EQ(D(r, "Sconto1"), 5.0);
}

TEST_P(EngineMagTest, AFailingListLookUpLeavesTheMovementCommittable) {
  auto* regole = Regole<ListinoRegistrato>();
  regole->fallisci = true;
  company->StartWriteTransaction();
  TXClientTable* t = TestaCompleta("V4", {{"IdContoTp", "CL"}});
  ASSERT_TRUE(engine->ControllaTestaMAG(t)) << AllTexts().toStdString();
  TXClientTable* r = Rigo({{"IdProdotto", "DAD-M6"}, {"Quantita", 4}});
  // The failed statement must be contained inside the completion: it still answers true, and the
  // statements after it must still run in the same transaction.
  ASSERT_TRUE(engine->CompletaRigoMAG(t, r)) << AllTexts().toStdString();
  EXPECT_NEAR(D(r, "PrezzoMov"), 0.032, 1e-9);  // the article's price
  ASSERT_TRUE(engine->ControllaRigoMAG(t, r)) << AllTexts().toStdString();
  // The row is posted before its update step, and the head is posted last, after the stock has
  // been moved.
  r->Post();
  ASSERT_TRUE(engine->AggiornaDatiRigheMAG(t, r)) << AllTexts().toStdString();
  t->Post();
  // PostgreSQL turns the commit of an aborted transaction into a rollback. The counts are
  // therefore taken after the commit: one row and one head prove that the failure did not spoil
  // it.
  company->Commit();
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovMagazzino WHERE IdCausale = 'V4'"), 1);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovMagazzinoT WHERE IdCausale = 'V4'"), 1);
}

TEST_P(EngineMagTest, RowAndDetailUpdatesMoveStockAndBatchBalances) {
  company->StartWriteTransaction();
  TXClientTable* t = TestaCompleta("CA", {{"DataMovimento", QDate(2026, 5, 4)}});
  TXClientTable* r = Rigo({{"IdProdotto", "DAD-M6"}, {"Quantita", 10}, {"PrezzoMov", 2}});
  ASSERT_TRUE(engine->CompletaRigoMAG(t, r));
  ASSERT_TRUE(engine->ControllaRigoMAG(t, r)) << AllTexts().toStdString();
  r->Post();
  ASSERT_TRUE(engine->AggiornaDatiRigheMAG(t, r)) << AllTexts().toStdString();
  EXPECT_DOUBLE_EQ(Num("SELECT Esistenza FROM EsistenzeArt WHERE IdProdotto = 'DAD-M6' AND IdMagazzino = 1 "
                       "AND Esercizio = 2026"),
                   10.0);

  TXClientTable* d = engine->TRSDettQtaDoc;
  TFXzqvAgentiDMGeneraDocumenti::RiapriVuota(d);
  d->Append();
  Set(d, "FlTipoDocumento", 99);
  // The detail is tied to its movement through the row's key, so the row has to be posted before
  // the detail is built.
  Set(d, "KRigoDoc", I(r, "KMovMag"));
  Set(d, "IdLotto", "L9");
  Set(d, "Quantita", 4);
  d->Post();
  ASSERT_TRUE(engine->AggiornaDatiDettagliMAG(t, r, d)) << AllTexts().toStdString();
  EXPECT_DOUBLE_EQ(Num("SELECT Esistenza FROM LottiSaldi WHERE IdProdotto = 'DAD-M6' AND IdLotto = 'L9' "
                       "AND Esercizio = 2026 AND IdMagazzino = 1"),
                   4.0);
  EXPECT_DOUBLE_EQ(Num("SELECT QtaCarico FROM LottiSaldi WHERE IdLotto = 'L9'"), 4.0);
  // The lot takes its share of the row's value: 4 pieces at the row's price of 2 make 8, not the
  // 20 of the whole row.
  EXPECT_DOUBLE_EQ(Num("SELECT ProgrCaricoVal FROM LottiSaldi WHERE IdLotto = 'L9'"), 8.0);

  // A detail outside every stock year fails the step.
  r->Edit();
  // The date is changed on the row and not on the detail, which shows that the batch update takes
  // its stock year from the row.
  Set(r, "DataMovimento", QDate(2031, 1, 1));
  messages.presenter->Clear();
  EXPECT_FALSE(engine->AggiornaDatiDettagliMAG(t, r, d));
  EXPECT_TRUE(Shown("Errore in aggiornamento progressivi dettaglio")) << AllTexts().toStdString();
}

TEST_P(EngineMagTest, AFailedStockLevelUpdateIsReportedAndTheParcelIsStillLoaded) {
  SetOption("BMAG", "01", "FlGesPartite", "2");
  // The old module goes first. The failing class is then registered under the same name, so that
  // CreaDMIBMag builds it, and the new module needs the database set again before the engine's
  // steps use it.
  mag.reset();
  XRegisterDMClass(QStringLiteral("TDMIBMag"), DataModuleClassOf<EsistenzeInErrore>(QStringLiteral("TDMIBMag")), true,
                   false);
  mag.reset(CreaDMIBMag(nullptr));
  mag->SetDatabase(company.get());
  company->StartWriteTransaction();
  TXClientTable* t = TestaCompleta("CP", {{"DataMovimento", QDate(2026, 5, 4)}});
  TXClientTable* r = Rigo({{"IdProdotto", "DAD-M6"}, {"Quantita", 6}, {"PrezzoMov", 1}, {"Partita", "P1"}});
  ASSERT_TRUE(engine->CompletaRigoMAG(t, r));
  ASSERT_TRUE(engine->ControllaRigoMAG(t, r)) << AllTexts().toStdString();
  r->Post();
  messages.presenter->Clear();
  // A false answer does not mean that nothing was written. The stock level fails and is reported,
  // but the parcel below is still loaded with its 6 pieces, so undoing the movement is up to
  // whoever owns the transaction.
  EXPECT_FALSE(engine->AggiornaDatiRigheMAG(t, r));
  EXPECT_EQ(Texts(), QStringList{"Errore in aggiornamento esistenze articoli"});
  EXPECT_DOUBLE_EQ(Num("SELECT QuantitaCarico FROM PartiteMaga WHERE Partita = 'P1' AND IdProdotto = 'DAD-M6'"), 6.0);
  EXPECT_EQ(Int("SELECT IdMagazzino FROM PartiteMaga WHERE Partita = 'P1'"), 1);
}

TAVO_INSTANTIATE_BACKENDS(EngineMagTest);
