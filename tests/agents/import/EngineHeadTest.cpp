// The generation engine's object, head completion and check, head totals.

#include "EngineFixture.h"

#include "erp/base/CodiciDocumento.h"
#include "erp/base/ZT4DataModule.h"
#include "framework/data/XDBClient.h"
#include "support/DemoTipiRigo.h"

using namespace enginetest;

namespace {

// Stands in for a subclass that replaces one step. It counts the calls and returns a fixed false,
// so a test can tell that the override ran.
class CustomEngine : public TFXzqvAgentiDMGeneraDocumenti {
 public:
  using TFXzqvAgentiDMGeneraDocumenti::TFXzqvAgentiDMGeneraDocumenti;
  // Static, because the object is created through the class registry and the test has to read the
  // counter without owning it.
  static inline int calls = 0;
  bool ControllaTestaOFC(TDataSet*) override {
    ++calls;
    return false;
  }
};

}  // namespace

// Checks how a head is completed from customer and destination, how it is then checked, and how
// its totals are worked out. Most cases go through CompletedOrder first and then call the check on
// the same record.
class EngineHeadTest : public EngineTest {
 protected:
  // C0001 with payment, zone, agent, administrative destination and
  // currency; destination 5 with its own payment and agent.
  void CustomerWithDestination() {
    // Nearly every value differs from the one on destination 5, so the result shows which of the
    // two sources was used.
    Exec(
        "UPDATE Clienti SET IdPagamento = 'RB30', IdZona = 'Z1', IdAgente1 = 'A1', IdDestinazioneAmm = 8, "
        "IdDivisa = 'EUR', IdTipoTrasporto = 1, FlSpeseBolli = 1, FlSpeseIncasso = 0, FlSpeseBolliEse = 1 "
        "WHERE IdConto = 'C0001'");
    // The empty zone is deliberate input: an empty destination field must fall back to the
    // customer's Z1. The administrative destination 7 differs from the customer's 8 for the same
    // kind of comparison.
    Destination("C0001", 5, {{"IdPagamento", "RD"}, {"IdZona", ""}, {"IdAgente1", "A2"}, {"IdDestinazioneAmm", 7}});
    Destination("C0001", 7, {}, 2);
    Destination("C0001", 8, {}, 2);
  }
  // Creates an order head, refreshes the engine's options and completes the head, which stays
  // unposted. Each call reuses the same client table, so a head returned earlier must not be read
  // after the next call.
  TDataSet* CompletedOrder(const QVariantMap& values) {
    TDataSet* h = NewHead(tipodoc::kOrdineCliente, values);
    engine->InitVariabiliCFG();
    // An EXPECT is used because a fatal assertion cannot leave a function that returns a value.
    EXPECT_TRUE(engine->CompletaTestaBase(0, h, false, true)) << Messages().toStdString();
    return h;
  }
};

// Instance hands out one shared object, and its class is taken from the registry when the object
// is created. Changing the registration therefore takes effect only after the current object has
// been released.
TEST_P(EngineHeadTest, InstanceIsOneObjectAndARegisteredSubclassReplacesItsSteps) {
  // An object left from earlier would keep its old class and the registration below would have no
  // effect on it.
  TFXzqvAgentiDMGeneraDocumenti::LiberaIstanza();
  RegistraClasseDataModule(TFXzqvAgentiDMGeneraDocumenti::kNomeClasse,
                           DataModuleClassOf<CustomEngine>(TFXzqvAgentiDMGeneraDocumenti::kNomeClasse));
  TFXzqvAgentiDMGeneraDocumenti* first = TFXzqvAgentiDMGeneraDocumenti::Instance();
  EXPECT_EQ(first, TFXzqvAgentiDMGeneraDocumenti::Instance());
  ASSERT_NE(dynamic_cast<CustomEngine*>(first), nullptr);
  CustomEngine::calls = 0;
  // A null head is acceptable here because the override does not look at its argument.
  EXPECT_FALSE(first->ControllaTestaOFC(nullptr));
  EXPECT_EQ(CustomEngine::calls, 1);
  TFXzqvAgentiDMGeneraDocumenti::LiberaIstanza();
  // An empty entry withdraws the replacement, so the next object is the plain engine again. The
  // shared registry would otherwise carry the subclass into later cases.
  RegistraClasseDataModule(TFXzqvAgentiDMGeneraDocumenti::kNomeClasse, {});
  TFXzqvAgentiDMGeneraDocumenti* plain = TFXzqvAgentiDMGeneraDocumenti::Instance();
  EXPECT_EQ(dynamic_cast<CustomEngine*>(plain), nullptr);
  // Leaves no shared object behind that could still refer to this test's environment.
  TFXzqvAgentiDMGeneraDocumenti::LiberaIstanza();
}

// Opens every listed client table on the condition that selects nothing, which proves on each
// backend that its SQL and columns are accepted. Then it compares the lookup methods with the
// table of document kinds.
TEST_P(EngineHeadTest, TheClientTablesOpenOnTheirEmptySetConditions) {
  company->StartTransaction();
  for (TXClientTable* t :
       {engine->TRSOfferteTC,   engine->TRSOfferteRC,     engine->TRSOfferteTotC,  engine->TRSOrdiniTC,
        engine->TRSOrdiniRC,    engine->TRSOrdiniTotC,    engine->TRSBolleTC,      engine->TRSBolleRC,
        engine->TRSBolleTotC,   engine->TRSFattureTC,     engine->TRSFattureRC,    engine->TRSFattureTotC,
        engine->TRSMovMagT,     engine->TRSMovMag,        engine->TRSDettQtaDoc,   engine->TRSProtDoc,
        engine->TRSProtIVA,     engine->TRSProtMagazzino, engine->TRSEsistenzeArt, engine->TRSLottiSaldi,
        engine->TRSPartiteMaga, engine->TRSLotti}) {
    EXPECT_NO_THROW(TFXzqvAgentiDMGeneraDocumenti::RiapriVuota(t)) << t->XTableName().toStdString();
    EXPECT_TRUE(t->Active()) << t->XTableName().toStdString();
  }
  // The kind table names the engine's own datasets.
  for (int kind : {0, 1, 2, 4}) {
    // The name kept for a kind and the dataset that the engine returns for it are defined
    // separately, so they are compared for heads, rows and totals.
    const auto* dati = TFXzqvAgentiDMGeneraDocumenti::DatiTipoDocumento(kind);
    ASSERT_NE(dati, nullptr);
    EXPECT_EQ(engine->TabellaTeste(kind)->XTableName(), dati->TabellaTeste);
    EXPECT_EQ(engine->TabellaRighe(kind)->XTableName(), dati->TabellaRighe);
    EXPECT_EQ(engine->TabellaTotali(kind)->XTableName(), dati->TabellaTot);
  }
  // The protocol table depends on the kind: kind 1 uses TRSProtIVA, while kind 0 uses TRSProtDoc.
  EXPECT_EQ(engine->TabellaProtocolli(1), engine->TRSProtIVA);
  EXPECT_EQ(engine->TabellaProtocolli(0), engine->TRSProtDoc);
  EXPECT_EQ(engine->TabellaTeste(99), engine->TRSMovMagT);
  EXPECT_EQ(TFXzqvAgentiDMGeneraDocumenti::DatiTipoDocumento(3), nullptr);
}

// The engine works on copies of the options. A change reaches it at the next InitVariabiliCFG, so
// that call has to come before each document.
TEST_P(EngineHeadTest, OptionsAreCopiedBeforeEachDocument) {
  SetOption("SOFC", "01", "NumDayVal", "30");
  SetOption("SVEN", "01", "FlDateComp", "1");
  SetOption("BPRA", "01", "FlAgentiRigo", "1");
  engine->InitVariabiliCFG();
  EXPECT_EQ(engine->GetNumDayVal(), 30);
  EXPECT_EQ(engine->GetGesDateComp(), 1);
  EXPECT_TRUE(engine->DatiProvvigioni().FlAgentiRigo);
  // The section sets only FlAgentiRigo, so the neighbouring option must stay off and not follow
  // it.
  EXPECT_FALSE(engine->DatiProvvigioni().FlProvvRigo);
  // Going back to 0 shows that a second copy replaces the earlier 30 and does not keep it.
  SetOption("SOFC", "01", "NumDayVal", "0");
  engine->InitVariabiliCFG();
  EXPECT_EQ(engine->GetNumDayVal(), 0);
}

// Each field is decided by itself: the destination's value if it has one, otherwise the
// customer's. So payment RD and agent A2 come from the destination, while zone Z1 and currency EUR
// come from the customer in the same head.
TEST_P(EngineHeadTest, TheDestinationWinsOverTheCustomerFieldByField) {
  CustomerWithDestination();
  company->StartTransaction();
  TDataSet* h = CompletedOrder({{"IdCliente", "C0001"}, {"IdDestinazione", 5}, {"FlTipoDest", 1}});
  struct Case {
    const char* field;
    QVariant expected;
  } cases[] = {
      {"IdClienteTp", "CL"},    {"IdPagamento", "RD"},     // destination
      {"IdZona", "Z1"},         {"IdDivisa", "EUR"},       // customer: the destination has none
      {"IdAgente1", "A2"},      {"IdDestinazioneAmm", 7},  // customer fields of step 9
      {"IdTipoTrasporto", "1"}, {"IdDestinazione", 5},     // an integer customer column into a text field
      {"FlSpeseBolli", 1},      {"FlSpeseBolliEse", 1},   {"Anno", 2026},
  };
  // Everything is compared as text, so whole numbers and codes fit in one table and an integer
  // customer column copied into a text field can be checked as well.
  for (const auto& c : cases) EXPECT_EQ(h->FieldByName(c.field)->AsString(), c.expected.toString()) << c.field;
  // The head gave no commission. The 4 follows from the agent chosen above, A2, and is compared to
  // six decimals.
  EXPECT_EQ(ConfrontaValori(6, Num(h, "Provvigione1"), 4), 0);  // the agent's commission
  // No date: the working date, and the year and payment date follow.
  EXPECT_EQ(DayOf(h, "DataDocumento"), Day(2026, 6, 15));
  EXPECT_EQ(DayOf(h, "DataPagamento"), Day(2026, 6, 15));
  // Local currency: rate 1 on the document date.
  EXPECT_EQ(Num(h, "Cambio"), 1.0L);
  EXPECT_EQ(DayOf(h, "DataCambio"), Day(2026, 6, 15));
  // A head completed in this way must also pass the check without further changes.
  EXPECT_TRUE(engine->ControllaTestaBase(0, h)) << Messages().toStdString();
}

// Tests the rule itself, apart from the engine: a value on the head is kept, otherwise the
// destination's is taken, and otherwise the customer's. What counts as empty depends on the type:
// an empty text, a zero, or a null date.
TEST_P(EngineHeadTest, TheDefaultRuleByDataType) {
  // Float and date fields are in no head list: the rule on datasets of its own.
  auto make = [](const QVariantList& values) {
    auto ds = std::make_unique<TXCustomClientDataSet>();
    ds->FieldDefs().Add("Testo", ftWideString, 10);
    ds->FieldDefs().Add("Intero", ftInteger, 0);
    ds->FieldDefs().Add("Decimale", ftFloat, 0);
    ds->FieldDefs().Add("Data", ftDateTime, 0);
    ds->CreateDataSet();
    // The values are given by position, in the order in which the fields were defined: text,
    // integer, decimal, date.
    ds->AppendRecord(values);
    ds->First();
    // The rule writes into the head, so the record must be in edit beforehand.
    ds->Edit();
    return ds;
  };
  const QVariant nessuna;
  const QDateTime d1(QDate(2026, 1, 10), QTime(0, 0)), d2(QDate(2026, 2, 20), QTime(0, 0));
  // A decimal is empty when it is zero to six places. The value 0.0000004 rounds to 0.000000, so
  // on the head it gives way to 1.5, and on the destination it is passed over for the customer's
  // 2.5.
  struct Case {
    const char* field;
    QVariantList head, dest, customer;
    QVariant expected;
  } cases[] = {
      {"Testo", {"", 0, 0, nessuna}, {"D", 0, 0, nessuna}, {"C", 0, 0, nessuna}, "D"},
      {"Testo", {"", 0, 0, nessuna}, {"", 0, 0, nessuna}, {"C", 0, 0, nessuna}, "C"},
      {"Testo", {"H", 0, 0, nessuna}, {"D", 0, 0, nessuna}, {"C", 0, 0, nessuna}, "H"},
      {"Intero", {"", 0, 0, nessuna}, {"", 7, 0, nessuna}, {"", 8, 0, nessuna}, 7},
      {"Intero", {"", 0, 0, nessuna}, {"", 0, 0, nessuna}, {"", 8, 0, nessuna}, 8},
      {"Decimale", {"", 0, 0.0000004, nessuna}, {"", 0, 1.5, nessuna}, {"", 0, 2.5, nessuna}, 1.5},
      {"Decimale", {"", 0, 0, nessuna}, {"", 0, 0.0000004, nessuna}, {"", 0, 2.5, nessuna}, 2.5},
      {"Data", {"", 0, 0, nessuna}, {"", 0, 0, d1}, {"", 0, 0, d2}, d1},
      {"Data", {"", 0, 0, nessuna}, {"", 0, 0, nessuna}, {"", 0, 0, d2}, d2},
  };
  for (const auto& c : cases) {
    auto head = make(c.head);
    auto dest = make(c.dest);
    auto customer = make(c.customer);
    // Each case gets three new datasets, so nothing written by one case can decide the next.
    generadoc::AssegnaValoreDefault(head.get(), c.field, dest.get(), customer.get(), {});
    if (QString(c.field) == "Data")
      EXPECT_EQ(head->FieldByName(c.field)->AsDateTime(), c.expected.toDateTime()) << c.field;
    else if (QString(c.field) == "Decimale")
      EXPECT_EQ(ConfrontaValori(6, head->FieldByName(c.field)->AsFloat(), c.expected.toDouble()), 0) << c.field;
    else
      EXPECT_EQ(head->FieldByName(c.field)->AsString(), c.expected.toString()) << c.field;
  }
}

// The destination number and its type only make sense together. With one of them at zero,
// completion clears the other: 5 with type 0 gives 0, and type 1 with number 0 gives type 0.
TEST_P(EngineHeadTest, DestinationConsistencyAndAnEmptyPayment) {
  Exec("UPDATE Clienti SET IdDivisa = 'EUR' WHERE IdConto = 'C0001'");
  Destination("C0001", 5);
  company->StartTransaction();
  TDataSet* h = CompletedOrder({{"IdCliente", "C0001"}, {"IdDestinazione", 5}, {"FlTipoDest", 0}});
  EXPECT_EQ(Int(h, "IdDestinazione"), 0);
  EXPECT_EQ(Text(h, "IdPagamento"), "");
  // Clears what completion may have shown, so that the message below can only come from the check.
  presenter->Clear();
  // Neither customer nor destination has a payment, so completion leaves the field empty without
  // failing, and it is the check that refuses the head.
  EXPECT_FALSE(engine->ControllaTestaBase(0, h));
  EXPECT_TRUE(Shown().contains("Codice pagamento non valido <>")) << Messages().toStdString();
  TDataSet* h2 = CompletedOrder({{"IdCliente", "C0001"}, {"IdDestinazione", 0}, {"FlTipoDest", 1}});
  EXPECT_EQ(Int(h2, "FlTipoDest"), 0);
}

TEST_P(EngineHeadTest, AnExemptionWithoutAValidDeclarationIsClearedAndTheCustomersTried) {
  Exec("UPDATE Clienti SET IdEsenzione = 'N41', IdDivisa = 'EUR' WHERE IdConto = 'C0001'");
  // N8 needs a declaration of intent, which C0001 does not have at the date.
  Destination("C0001", 5, {{"IdEsenzione", "N8"}});
  company->StartTransaction();
  // The destination comes first and offers N8. Having no valid declaration on 2 March 2026, it is
  // cleared, and the customer's N41 is tried next and kept.
  TDataSet* h = CompletedOrder({{"IdCliente", "C0001"},
                                {"IdDestinazione", 5},
                                {"FlTipoDest", 1},
                                {"DataDocumento", QDateTime(QDate(2026, 3, 2), QTime(0, 0))}});
  EXPECT_EQ(Text(h, "IdEsenzione"), "N41");
}

TEST_P(EngineHeadTest, SupplierDocumentsClearTheCustomerOnlyFields) {
  company->StartTransaction();
  // The fields that apply only to customers are filled on purpose, so that an empty value after
  // completion proves they were cleared. The partner type FO is what makes this a supplier
  // document.
  TDataSet* h = NewHead(tipodoc::kBollaCliente, {{"IdCliente", "F0001"},
                                                 {"IdClienteTp", "FO"},
                                                 {"IdAgente1", "A1"},
                                                 {"IdZonaConsegna", "Z"},
                                                 {"FlSpeseBolli", 1},
                                                 {"IdDestinazione", 3},
                                                 {"FlTipoDest", 1},
                                                 {"IdContoBonifici", "X"}});
  engine->InitVariabiliCFG();
  ASSERT_TRUE(engine->CompletaTestaBase(2, h, false, true)) << Messages().toStdString();
  EXPECT_EQ(Text(h, "IdClienteTp"), "FO");
  EXPECT_EQ(Text(h, "IdAgente1"), "");
  EXPECT_EQ(Text(h, "IdZonaConsegna"), "");
  EXPECT_EQ(Int(h, "FlSpeseBolli"), 0);
  EXPECT_EQ(Int(h, "IdDestinazione"), 0);
  EXPECT_EQ(Int(h, "FlTipoDest"), 0);
  EXPECT_EQ(Text(h, "IdContoBonifici"), "");
  // An unknown supplier is reported by the check.
  TDataSet* h2 = NewHead(tipodoc::kBollaCliente, {{"IdCliente", "F9999"}, {"IdClienteTp", "FO"}});
  // Completion accepts a code that does not exist. Refusing it is left to the check, so both must
  // be called before a document is generated.
  ASSERT_TRUE(engine->CompletaTestaBase(2, h2, false, true));
  presenter->Clear();
  EXPECT_FALSE(engine->ControllaTestaBase(2, h2));
  EXPECT_TRUE(Shown().contains("Fornitore non valido <F9999>")) << Messages().toStdString();
}

TEST_P(EngineHeadTest, TheHeadCheckReportsEveryFaultAndRepairsWhatItCan) {
  Exec("UPDATE Clienti SET IdDivisa = 'EUR', IdPagamento = 'RD' WHERE IdConto = 'C0001'");
  company->StartTransaction();
  // Three faults in one head: a year above the limit, an unknown payment and an unknown agent. All
  // three must be reported, so the check may not stop at the first.
  TDataSet* h = CompletedOrder({{"IdCliente", "C0001"}, {"Anno", 2051}, {"IdPagamento", "XX"}, {"IdAgente1", "A9"}});
  presenter->Clear();
  EXPECT_FALSE(engine->ControllaTestaBase(0, h));
  const QStringList shown = Shown();
  EXPECT_TRUE(shown.contains("Anno documento <2051> non valido")) << Messages().toStdString();
  EXPECT_TRUE(shown.contains("Codice pagamento non valido <XX>")) << Messages().toStdString();
  EXPECT_TRUE(shown.contains("Agente 1 <A9> inesistente")) << Messages().toStdString();
  // The unknown agent is not only reported but also emptied on the head.
  EXPECT_EQ(Text(h, "IdAgente1"), "");

  // The year limits are inclusive: 1980 and 2050 pass and 1979 fails, as 2051 did above. An
  // unknown transport type is reported but does not fail the head.
  struct Case {
    int year;
    const char* transport;
    bool ok;
    QString message;
  } cases[] = {
      {1980, "1", true, {}},
      {2050, "1", true, {}},
      {1979, "1", false, "Anno documento <1979> non valido"},
      {2026, "Z", true, "Tipo trasporto <Z> non valido o non utilizzabile"},
  };
  for (const auto& c : cases) {
    TDataSet* ok = CompletedOrder({{"IdCliente", "C0001"}, {"Anno", c.year}, {"IdTipoTrasporto", c.transport}});
    presenter->Clear();
    EXPECT_EQ(engine->ControllaTestaBase(0, ok), c.ok) << c.year << " " << Messages().toStdString();
    if (!c.message.isEmpty()) {
      EXPECT_TRUE(Shown().contains(c.message)) << Messages().toStdString();
    }
    // In the last case the unknown type Z has been replaced by 1; in the others the given 1 is
    // unchanged.
    EXPECT_EQ(Text(ok, "IdTipoTrasporto"), "1");
  }
  // A destination that is not there, a carrier and a port that may not be used.
  Exec("UPDATE Spedizionieri SET FlUtilizzo = 1 WHERE IdSpedizione = 'POS'");
  // The carrier exists but has just been marked as not usable, whereas port ZZ and destination 9
  // were never created. Faults of both sorts are expected in the same run of the check.
  TDataSet* d = CompletedOrder({{"IdCliente", "C0001"},
                                {"IdDestinazione", 9},
                                {"FlTipoDest", 1},
                                {"IdSpedizione1", "POS"},
                                {"IdPorto", "ZZ"},
                                {"IdTipoTrasporto", "3"}});
  presenter->Clear();
  EXPECT_FALSE(engine->ControllaTestaBase(0, d));
  EXPECT_TRUE(Shown().contains("Codice destinazione non valido < 9>")) << Messages().toStdString();
  EXPECT_TRUE(Shown().contains("Spedizioniere 1 <POS> non valido o non utilizzabile")) << Messages().toStdString();
  EXPECT_TRUE(Shown().contains("Porto <ZZ> non valido o non utilizzabile")) << Messages().toStdString();
  // Carrier and port are repaired by emptying them, so the head no longer refers to a record that
  // may not be used.
  EXPECT_EQ(Text(d, "IdSpedizione1"), "");
  EXPECT_EQ(Text(d, "IdPorto"), "");
}

// Builds a posted order with two rows and lets the engine add them up. The volumes are given in
// different units, to show that they are converted before they are summed.
TEST_P(EngineHeadTest, HeadTotalsWeightsAndVolume) {
  Exec("UPDATE Clienti SET IdDivisa = 'EUR', IdPagamento = 'RD' WHERE IdConto = 'C0001'");
  company->StartTransaction();
  TDataSet* h = CompletedOrder({{"IdCliente", "C0001"}, {"IdCausale", "OC"}, {"Numero", 1}, {"NumeroColli", 4}});
  // The head is posted before its key is read and handed to the rows, which must refer to it when
  // the totals are worked out.
  h->Post();
  const int key = Int(h, "KOrdiniCliT");
  struct Row {
    const char* product;
    double volume;
    const char* unit;
    double gross;
  } rows[] = {{"TRP-18V", 2, "MC", 1.5}, {"DAD-M6", 500000, "CC", 0.25}};
  int n = 0;
  for (const auto& r : rows) {
    // The row numbers follow the same steps of 1024 as generated documents. Each row is posted at
    // once, since the next NewRow empties the table.
    TDataSet* row = NewRow(tipodoc::kOrdineCliente, {{"KOrdiniCliT", key},
                                                     {"NumOrdine", 1024 * ++n},
                                                     {"TipoRigo", tipirigodemo::kProdotto},
                                                     {"IdProdotto", r.product},
                                                     {"QuantitaOrd", 2},
                                                     {"Prezzo", 10},
                                                     {"IdIva", "22"},
                                                     {"Volume", r.volume},
                                                     {"UmVolume", r.unit},
                                                     {"PesoLordo", r.gross},
                                                     {"PesoNetto", r.gross},
                                                     {"NumeroImballi", 3},
                                                     {"ImportoLordo", 20},
                                                     {"ImportoNetto", 20},
                                                     {"ImportoNN", 20},
                                                     {"ControvaloreL", 20},
                                                     {"ControvaloreN", 20},
                                                     {"ControvaloreNN", 20}});
    row->Post();
  }
  ASSERT_TRUE(engine->CalcolaTotaliTesta(2, h)) << Messages().toStdString();
  // 2 MC plus 500000 CC, which is 0.5 cubic metres, gives 2.5. The row volume is taken as it
  // stands and not multiplied by the quantity of 2.
  EXPECT_EQ(ConfrontaValori(6, Num(h, "TotaleVolume"), 2.5), 0) << double(Num(h, "TotaleVolume"));
  // The 4 packages given on the head are kept, although the two rows together count 6.
  EXPECT_EQ(Int(h, "NumeroColli"), 4);
  // The row weights are added directly: 1.5 plus 0.25 is 1.75.
  EXPECT_EQ(ConfrontaValori(3, Num(h, "PesoLordo"), 1.75), 0);
  h->Post();
  // The total records must exist before the amount is read. That amount is two rows of 20, so 40,
  // plus 22 percent, 8.8, which makes 48.8.
  EXPECT_GT(Scalar("SELECT COUNT(*) FROM OrdiniCliTot WHERE KOrdiniCliT = :k", {{"k", key}}).toInt(), 0);
  // The document total as the totals engine wrote it.
  EXPECT_EQ(
      ConfrontaValori(
          2, Amount("SELECT Importo1 FROM OrdiniCliTot WHERE KOrdiniCliT = :k AND TipoRecord = 'TDC'", {{"k", key}}),
          48.8),
      0);
  // The rollback is called here and not left to TearDown, so the test can see that the head and
  // its totals were written in the same transaction and disappear together.
  company->Rollback();
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM OrdiniCliTeste").toInt(), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM OrdiniCliTot").toInt(), 0);
}

// The exchange rate is the latest one dated on or before the document, and DataCambio records the
// date of that rate and not the date of the document.
TEST_P(EngineHeadTest, AForeignCurrencyTakesTheLastRateUpToTheDocumentDate) {
  Exec("UPDATE Clienti SET IdDivisa = 'USD', IdPagamento = 'RD' WHERE IdConto = 'C0001'");
  company->StartTransaction();
  // The rate of 2026-01-02 is the last one up to 2026-06-15.
  TDataSet* h = CompletedOrder({{"IdCliente", "C0001"}});
  EXPECT_EQ(Text(h, "IdDivisa"), "USD");
  // With no date given the document takes the working date, 15 June 2026, when the July rate does
  // not yet apply.
  EXPECT_EQ(ConfrontaValori(6, Num(h, "Cambio"), 1.035), 0) << double(Num(h, "Cambio"));
  EXPECT_EQ(DayOf(h, "DataCambio"), Day(2026, 1, 2));
  const QDateTime july10(QDate(2026, 7, 10), QTime(0, 0));
  // A rate already on the head is kept.
  TDataSet* kept = CompletedOrder({{"IdCliente", "C0001"}, {"DataDocumento", july10}, {"Cambio", 1.2}});
  // For this date the table would give 1.172, so the 1.2 shows that completion did not replace a
  // rate that was already set.
  EXPECT_EQ(ConfrontaValori(6, Num(kept, "Cambio"), 1.2), 0);
  // After the second rate's date, the second rate.
  TDataSet* later = CompletedOrder({{"IdCliente", "C0001"}, {"DataDocumento", july10}});
  // On 10 July the rate of 1 July is the latest one, so 1.172 takes the place of 1.035.
  EXPECT_EQ(ConfrontaValori(6, Num(later, "Cambio"), 1.172), 0) << double(Num(later, "Cambio"));
  EXPECT_EQ(DayOf(later, "DataCambio"), Day(2026, 7, 1));
  company->Rollback();
}

TAVO_INSTANTIATE_BACKENDS(EngineHeadTest);
