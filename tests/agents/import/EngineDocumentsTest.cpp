// Offers, orders, delivery notes and invoices built step by step through the
// generation engine, as a driver builds them, in one transaction.

#include "EngineFixture.h"

#include "erp/base/CodiciDocumento.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/TipiRigoDoc.h"

using namespace enginetest;

namespace {

// A sales-rules module whose invoice sequence test refuses number 7.
class SequenceRefusing : public TDMISVen {
 public:
  using TDMISVen::TDMISVen;
  // Stands in for the engine's sequence check: every number but 7 passes with Msg left untouched,
  // and 7 comes back false with the text that the test later looks for among the shown messages.
  bool TestNumeroFatturaSequenziale(int, int, int Numero, int, int, DayNumber, QString& Msg) override {
    if (Numero != 7) return true;
    Msg = QStringLiteral("Il documento n. 7 è già presente in data 01/02/2027");
    return false;
  }
};

struct RigaDoc {
  QVariantMap values;
};

}  // namespace

// Head, Row and Finish wrap the engine's steps for the four document kinds, and Document chains
// them: head completed and checked, each row completed, checked, posted and applied, then the
// totals. The helpers open no transaction; each test calls StartTransaction after its
// configuration and before its first document.
class EngineDocumentsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Without a company the updates below have nothing to run on, so the setup stops here.
    if (!company) return;
    Exec("UPDATE Clienti SET IdDivisa = 'EUR', IdPagamento = 'RD' WHERE IdConto IN ('C0001', 'C0004')");
    Exec("UPDATE Fornitori SET IdDivisa = 'EUR', IdPagamento = 'RD' WHERE IdConto IN ('F0001', 'F0002')");
  }
  void TearDown() override {
    // ValoriDefault outlives the fixture and SetDefault adds to it, so the copy is put back;
    // otherwise an entry such as the supplier causal "LV" would still be there for the next test.
    ValoriDefault = savedDefaults;
    EngineTest::TearDown();
  }

  static QVariantMap With(QVariantMap base, const QVariantMap& extra) {
    // Inserting into a QVariantMap replaces the value of an existing key, so extra wins over base.
    // The base is a copy: With(head, {{"IdCausale", "RIC"}}) changes the causal and leaves the
    // caller's head as it was.
    for (auto it = extra.cbegin(); it != extra.cend(); ++it) base.insert(it.key(), it.value());
    return base;
  }
  // A product row of a kind: warehouse 1, revenue account, price 10.
  QVariantMap Product(int kind, const QString& product, double qty, const QVariantMap& extra = {}) {
    // The quantity column differs by kind, so its name is asked of the engine. Values in extra
    // override these, or add columns such as IdIva.
    return With({{"IdProdotto", product},
                 {TFXzqvAgentiDMGeneraDocumenti::CampoQuantitaRigo(kind), qty},
                 {"Prezzo", 10},
                 {"IdMagazzino", 1},
                 {"IdConto", "40010001"}},
                extra);
  }

  // The head steps of a kind; false at the first failing one.
  bool Head(int kind, const QVariantMap& values, QString& rif) {
    TDataSet* h = NewHead(kind, values);
    TDataSet* proto = engine->TabellaProtocolli(kind);
    // Runs before the steps of every head, so an option changed between two documents, as
    // FlNumFatture is in the register cases, is set before this call.
    engine->InitVariabiliCFG();
    // The check runs only when the completion succeeded, and rif is filled by the completion. Kind
    // 4, the offer, takes the default branch, as would any number other than 0, 1 and 2.
    switch (kind) {
      case 0: return engine->CompletaTestaDDT(h, proto, rif, false) && engine->ControllaTestaDDT(h);
      case 1: return engine->CompletaTestaFAT(h, proto, rif, false) && engine->ControllaTestaFAT(h, false);
      case 2: return engine->CompletaTestaORC(h, proto, rif, false) && engine->ControllaTestaORC(h);
      default: return engine->CompletaTestaOFC(h, proto, rif, false) && engine->ControllaTestaOFC(h);
    }
  }
  // The row steps of one row; the row is posted after its check.
  bool Row(int kind, const QVariantMap& values) {
    // The row steps read the head that is current in the engine's table, so a Head call of the
    // same kind must come first.
    TDataSet* h = engine->TabellaTeste(kind);
    TXClientTable* r = engine->TabellaRighe(kind);
    TFXzqvAgentiDMGeneraDocumenti::RiapriVuota(r);
    r->Append();
    for (auto it = values.cbegin(); it != values.cend(); ++it) r->FieldByName(it.key())->SetValue(it.value());
    // Rows are numbered 1024, 2048, 3072 and so on. The counter also advances for a row that is
    // refused afterwards, and it goes on from the last document unless it is set back to 0.
    r->FieldByName("NumOrdine")->SetAsInteger(1024 * ++rows);
    bool ok = false;
    switch (kind) {
      case 0: ok = engine->CompletaRigoDDT(h, r, false) && engine->ControllaRigoDDT(h, r); break;
      case 1: ok = engine->CompletaRigoFAT(h, r, false) && engine->ControllaRigoFAT(h, r); break;
      case 2: ok = engine->CompletaRigoORC(h, r, false) && engine->ControllaRigoORC(h, r); break;
      default: ok = engine->CompletaRigoOFC(h, r, false) && engine->ControllaRigoOFC(h, r); break;
    }
    // A refused row is left unposted in the table; a test that goes on after the refusal cancels
    // it itself.
    if (!ok) return false;
    r->Post();
    // The update step works on the posted row. For delivery notes and invoices whose causal moves
    // stock, and for orders with commitments managed, the movements expected by the tests exist
    // once the document is through.
    switch (kind) {
      case 0: return engine->AggiornaDatiRigheDDT(h, r);
      case 1: return engine->AggiornaDatiRigheFAT(h, r);
      case 2: return engine->AggiornaDatiRigheORC(h, r);
      default: return engine->AggiornaDatiRigheOFC(h, r);
    }
  }
  bool Finish(int kind) {
    TDataSet* h = engine->TabellaTeste(kind);
    bool ok = false;
    switch (kind) {
      case 0: ok = engine->AggiornaDatiTestaDDT(h); break;
      case 1: ok = engine->AggiornaDatiTestaFAT(h); break;
      case 2: ok = engine->AggiornaDatiTestaORC(h); break;
      default: ok = engine->AggiornaDatiTestaOFC(h); break;
    }
    // The head is posted only after its totals step succeeded; on failure it stays unposted and
    // the caller gets false.
    if (ok) h->Post();
    return ok;
  }
  // A whole document: head, rows, totals.
  bool Document(int kind, const QVariantMap& head, const std::vector<QVariantMap>& righe, QString& rif) {
    // Each document starts its row numbers again at 1024. Tests that call Row without Document
    // have to do this reset themselves.
    rows = 0;
    if (!Head(kind, head, rif)) return false;
    // The first refused row ends the document before its totals. Whatever the head and the earlier
    // rows have written stays in the open transaction, for the caller to keep or roll back.
    for (const auto& r : righe)
      if (!Row(kind, r)) return false;
    return Finish(kind);
  }
  int Progressivo(int kind, int year) {
    return Scalar("SELECT Progressivo FROM ProtDocumenti WHERE FlTipoDocumento = :t AND Anno = :a AND Serie = 1",
                  {{"t", kind}, {"a", year}})
        .toInt();
  }
  QVariant ProtIva(const char* column, int year = 2026) {
    // A column name cannot be a bound parameter, so it is put into the SQL text; callers pass
    // literals only. The year is bound as usual.
    return Scalar(QString("SELECT %1 FROM ProtIva WHERE Anno = :a AND Serie = 1").arg(column), {{"a", year}});
  }
  // The first entry of a name wins.
  void SetDefault(const QString& name, const QString& value) { ValoriDefault.prepend(name.toUpper() + "=" + value); }

  int rows = 0;
  // Copied when the fixture object is built, which googletest does anew for each test and before
  // SetUp, so it holds the list as it was before the test added to it.
  QStringList savedDefaults = ValoriDefault;
  const QDateTime march2{QDate(2026, 3, 2), QTime(0, 0)};
};

// Follows three orders in one transaction: the first takes its number from the counter, the other
// two bring their own, and the final rollback must undo heads, rows, totals and counter together.
TEST_P(EngineDocumentsTest, AnOrderIsNumberedApprovedAndCommitted) {
  SetOption("SORC", "01", "FlOrdiniSospesi", "1");
  // A company store without the program's forced commitments.
  XZT4Config->RegistraClasse<TXZT4ConfigSBAS01>("SBAS", "01");
  // With both options off no commitment movement is written, although the rows themselves are
  // still flagged as committed.
  SetOption("SBAS", "01", "FlGesImpegnatoC", "0");
  SetOption("SBAS", "01", "FlGesImpegnatoP", "0");
  // The causal decides the commitment flag: the first row below is sent with FlImpegnato 0 and is
  // still expected to be stored with 1, which makes the count of 2 further down.
  Exec("UPDATE CausaliOrdCli SET FlImpegnato = 1, IdTipoOrdine = 'STD' WHERE IdCausale = 'OC'");
  user.IdUtente = 7;
  // Opened after the configuration, so the rollback at the end takes back the documents and the
  // counter changes but not the options and the causal.
  company->StartTransaction();
  QString rif;
  ASSERT_TRUE(Document(tipodoc::kOrdineCliente,
                       {{"IdCliente", "C0001"}, {"IdCausale", "OC"}, {"DataDocumento", march2}, {"FlSospeso", 1}},
                       {Product(tipodoc::kOrdineCliente, "TRP-18V", 2, {{"FlImpegnato", 0}}),
                        Product(tipodoc::kOrdineCliente, "DAD-M6", 100)},
                       rif))
      << Messages().toStdString();
  TDataSet* h = engine->TRSOrdiniTC;
  EXPECT_EQ(Int(h, "Numero"), 1);
  EXPECT_EQ(Progressivo(tipodoc::kOrdineCliente, 2026), 1);
  EXPECT_FALSE(rif.isEmpty());
  // The head was sent as suspended with 1. It comes out with 0, approved by user 7 on 15 June
  // 2026, which is the fixture's working day and not the document's date of 2 March.
  EXPECT_EQ(Int(h, "FlSospeso"), 0);
  EXPECT_EQ(Int(h, "IdOpeApprovazione"), 7);
  EXPECT_EQ(DayOf(h, "DataApprovazione"), Day(2026, 6, 15));
  // No delivery date was given, so the head takes the document's own date.
  EXPECT_EQ(DayOf(h, "DataConsegna"), Day(2026, 3, 2));
  EXPECT_EQ(Int(h, "Mese"), 3);
  EXPECT_EQ(Text(h, "IdTipoOrdine"), "STD");
  const QVariantMap key{{"k", Int(h, "KOrdiniCliT")}};
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM OrdiniCliRighe WHERE KOrdiniCliT = :k AND FlImpegnato = 1", key).toInt(), 2);
  EXPECT_EQ(
      Scalar("SELECT COUNT(*) FROM OrdiniCliRighe WHERE KOrdiniCliT = :k AND DataConsegna IS NOT NULL", key).toInt(),
      2);
  EXPECT_GT(Scalar("SELECT COUNT(*) FROM OrdiniCliTot WHERE KOrdiniCliT = :k", key).toInt(), 0);
  // Both commitment options off: nothing to realign, the order completes.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM MovImpegno").toInt(), 0);

  // A number already on the head stays and raises the counter; a lower one never lowers it.
  Exec("UPDATE ProtDocumenti SET Progressivo = 12 WHERE FlTipoDocumento = 2 AND Anno = 2026 AND Serie = 1");
  // The counter becomes the larger of the two numbers: 12 against 40 gives 40, and then 40 against
  // 30 stays 40.
  ASSERT_TRUE(Document(tipodoc::kOrdineCliente,
                       {{"IdCliente", "C0001"}, {"IdCausale", "OC"}, {"DataDocumento", march2}, {"Numero", 40}},
                       {Product(tipodoc::kOrdineCliente, "TRP-18V", 1)}, rif))
      << Messages().toStdString();
  EXPECT_EQ(Int(engine->TRSOrdiniTC, "Numero"), 40);
  EXPECT_EQ(Progressivo(tipodoc::kOrdineCliente, 2026), 40);
  ASSERT_TRUE(Document(tipodoc::kOrdineCliente,
                       {{"IdCliente", "C0001"}, {"IdCausale", "OC"}, {"DataDocumento", march2}, {"Numero", 30}},
                       {Product(tipodoc::kOrdineCliente, "TRP-18V", 1)}, rif))
      << Messages().toStdString();
  EXPECT_EQ(Progressivo(tipodoc::kOrdineCliente, 2026), 40);

  // The whole of it goes with the caller's rollback.
  company->Rollback();
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM OrdiniCliTeste").toInt(), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM OrdiniCliRighe").toInt(), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM OrdiniCliTot").toInt(), 0);
  // The counter returns to 0 and not to 12, because the direct update to 12 ran inside the same
  // transaction.
  EXPECT_EQ(Progressivo(tipodoc::kOrdineCliente, 2026), 0);
}

// The counterpart of the order above: with customer commitments switched on, each of the two rows
// writes one movement carrying its ordered quantity, here 5 for DAD-M6.
TEST_P(EngineDocumentsTest, CommittedQuantitiesFollowTheOrder) {
  SetOption("SBAS", "01", "FlGesImpegnatoC", "1");
  Exec("UPDATE CausaliOrdCli SET FlImpegnato = 1 WHERE IdCausale = 'OC'");
  company->StartTransaction();
  QString rif;
  ASSERT_TRUE(
      Document(tipodoc::kOrdineCliente, {{"IdCliente", "C0001"}, {"IdCausale", "OC"}, {"DataDocumento", march2}},
               {Product(tipodoc::kOrdineCliente, "TRP-18V", 2), Product(tipodoc::kOrdineCliente, "DAD-M6", 5)}, rif))
      << Messages().toStdString();
  // Makes sure the option is really read as on, so that the movement counts below test the engine
  // and not a configuration that failed to take.
  ASSERT_TRUE(XZT4Config->SBAS01()->FlGesImpegnatoC());
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM MovImpegno WHERE FlTipoDocum = 2").toInt(), 2);
  EXPECT_EQ(ConfrontaValori(6, Amount("SELECT ImpegnatoCli FROM MovImpegno WHERE IdProdotto = 'DAD-M6'"), 5), 0);
}

TEST_P(EngineDocumentsTest, TheStockPeriodIsCheckedForOrdersNotOffers) {
  SetOption("SOFC", "01", "NumDayVal", "30");
  // Orders and offers both get a number counter for 2031, so the order can only be refused for the
  // stock period, which is what the message below names.
  for (int kind : {2, 4})
    Insert("ProtDocumenti",
           {{"FlTipoDocumento", kind}, {"Anno", 2031}, {"Serie", 1}, {"DsSerie", "Serie 1"}, {"Progressivo", 0}});
  company->StartTransaction();
  const QDateTime date(QDate(2031, 1, 5), QTime(0, 0));
  QString rif;
  EXPECT_FALSE(
      Head(tipodoc::kOrdineCliente, {{"IdCliente", "C0001"}, {"IdCausale", "OC"}, {"DataDocumento", date}}, rif));
  EXPECT_TRUE(Shown().contains("Data documento <05/01/2031> non valida, controllare i protocolli di magazzino."))
      << Messages().toStdString();
  presenter->Clear();
  TFXzqvAgentiDMGeneraDocumenti::SetMainFormPresente(false);
  EXPECT_TRUE(
      Head(tipodoc::kOffertaCliente, {{"IdCliente", "C0001"}, {"IdCausale", "OF"}, {"DataDocumento", date}}, rif))
      << Messages().toStdString();
  TDataSet* h = engine->TRSOfferteTC;
  // 5 January plus the 30 days of NumDayVal: 26 days reach 31 January and the other 4 give 4
  // February.
  EXPECT_EQ(DayOf(h, "DataValidita"), Day(2031, 2, 4));
  EXPECT_EQ(Text(h, "RefInterno"), "");
  EXPECT_EQ(Int(h, "Numero"), 1);
  EXPECT_EQ(Int(h, "Mese"), 1);
}

TEST_P(EngineDocumentsTest, ADeliveryNoteMovesStockOncePerRow) {
  company->StartTransaction();
  // Sums the stock over all warehouses; COALESCE gives 0 instead of NULL for a product that has no
  // stock row.
  const auto level = [&](const char* product) {
    return Amount("SELECT COALESCE(SUM(Esistenza), 0) FROM EsistenzeArt WHERE IdProdotto = :p", {{"p", product}});
  };
  // Must be read before the document is built, because the test compares the change and not a
  // fixed stock level.
  const long double before = level("TRP-18V");
  QString rif;
  ASSERT_TRUE(Document(tipodoc::kBollaCliente, {{"IdCliente", "C0001"}, {"IdCausale", "DV"}, {"DataDocumento", march2}},
                       {Product(tipodoc::kBollaCliente, "TRP-18V", 2),
                        Product(tipodoc::kBollaCliente, "DAD-M6", 50),
                        {{"Descrizione", "Consegna al piano"}}},
                       rif))
      << Messages().toStdString();
  TDataSet* h = engine->TRSBolleTC;
  const int prot = Int(h, "ProtMagazzino");
  EXPECT_GT(prot, 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM MovMagazzinoT").toInt(), 1);
  EXPECT_EQ(Scalar("SELECT Protocollo FROM MovMagazzinoT").toInt(), prot);
  // Three rows give two movements: the third has only a description, with no product to move. Both
  // movements share the one protocol number of their head.
  EXPECT_EQ(
      Scalar("SELECT COUNT(*) FROM MovMagazzino WHERE Protocollo = :p AND FlTipoDocum = 0", {{"p", prot}}).toInt(), 2);
  EXPECT_EQ(ConfrontaValori(6, level("TRP-18V"), before - 2), 0) << double(level("TRP-18V"));
  // The protocol must be in the stored head as well, not only in the engine's table.
  EXPECT_EQ(
      Scalar("SELECT ProtMagazzino FROM BolleCliTeste WHERE KBolleCliT = :k", {{"k", Int(h, "KBolleCliT")}}).toInt(),
      prot);

  // A causal without stock causal moves nothing.
  ASSERT_TRUE(Document(tipodoc::kBollaCliente,
                       {{"IdCliente", "C0001"}, {"IdCausale", "DDT"}, {"DataDocumento", march2}},
                       {Product(tipodoc::kBollaCliente, "TRP-18V", 1)}, rif))
      << Messages().toStdString();
  EXPECT_EQ(Int(engine->TRSBolleTC, "ProtMagazzino"), 0);
  // Still the two movements of the first note; the second note added none.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM MovMagazzino").toInt(), 2);
}

TEST_P(EngineDocumentsTest, SupplierDeliveryNotes) {
  // TipoAnagrafica 1 marks a causal for suppliers. LV neither invoices nor manages prices, while
  // LP differs in FlGesPrezzo 1, which keeps the two apart when the test asks which one was
  // chosen.
  Insert("CausaliBolleCli", {{"IdCausale", "LV"},
                             {"DsCausale", "Conto lavoro"},
                             {"FlUtilizzo", 0},
                             {"Serie", 1},
                             {"FlGeneraFattura", 0},
                             {"FlGesPrezzo", 0},
                             {"TipoAnagrafica", 1}});
  Insert("CausaliBolleCli", {{"IdCausale", "LP"},
                             {"DsCausale", "Conto lavoro a prezzo"},
                             {"FlUtilizzo", 0},
                             {"Serie", 1},
                             {"FlGeneraFattura", 0},
                             {"FlGesPrezzo", 1},
                             {"TipoAnagrafica", 1}});
  SetDefault("IdCausBollaLav", "LV");
  company->StartTransaction();
  QString rif;
  // The head carries no causal on purpose, so the completion has to find one.
  const QVariantMap fo{{"IdCliente", "F0001"}, {"IdClienteTp", "FO"}, {"DataDocumento", march2}};
  // The supplier's own causal, then the default of supplier delivery notes.
  Exec("UPDATE Fornitori SET IdCausBolla = 'LP' WHERE IdConto = 'F0001'");
  ASSERT_TRUE(Head(tipodoc::kBollaCliente, fo, rif)) << Messages().toStdString();
  EXPECT_EQ(Text(engine->TRSBolleTC, "IdCausale"), "LP");
  presenter->Clear();
  // F0002 has not been given LP, so its head falls back to the default set above.
  ASSERT_TRUE(Head(tipodoc::kBollaCliente, With(fo, {{"IdCliente", "F0002"}}), rif)) << Messages().toStdString();
  EXPECT_EQ(Text(engine->TRSBolleTC, "IdCausale"), "LV");
  EXPECT_EQ(Text(engine->TRSBolleTC, "IdClienteTp"), "FO");
  // A row of a causal that neither invoices nor prices has no price.
  rows = 0;
  ASSERT_TRUE(Row(tipodoc::kBollaCliente,
                  Product(tipodoc::kBollaCliente, "TRP-18V", 1, {{"IdClienteTp", "FO"}, {"IdIva", ""}})))
      << Messages().toStdString();
  // Product sends a price of 10. The row belongs to the last head, whose causal is LV, so the
  // price is put to 0.
  EXPECT_EQ(Num(engine->TRSBolleRC, "Prezzo"), 0.0L);
  // A customer causal on a supplier delivery note, and the reverse.
  presenter->Clear();
  EXPECT_FALSE(Head(tipodoc::kBollaCliente, With(fo, {{"IdCausale", "DDT"}}), rif));
  EXPECT_TRUE(Shown().contains("Causale documento <DDT> non coerente")) << Messages().toStdString();
  presenter->Clear();
  EXPECT_FALSE(
      Head(tipodoc::kBollaCliente, {{"IdCliente", "C0001"}, {"IdCausale", "LV"}, {"DataDocumento", march2}}, rif));
  EXPECT_TRUE(Shown().contains("Causale documento <LV> non coerente")) << Messages().toStdString();
}

TEST_P(EngineDocumentsTest, InvoicesAreNumberedOnTheirRegister) {
  Insert("CausaliFattCli", {{"IdCausale", "RIC"},
                            {"DsCausale", "Ricevuta fiscale"},
                            {"SerieRegistro", 1},
                            {"FlRicFiscale", 1},
                            {"FlTipoDocumento", 1},
                            {"FlUtilizzo", 0},
                            {"FlTipoRegistro", 1},
                            {"FlTipoEmissione", 0}});
  Insert("CausaliFattCli", {{"IdCausale", "SCO"},
                            {"DsCausale", "Scontrino"},
                            {"SerieRegistro", 1},
                            {"FlRicFiscale", 4},
                            {"FlTipoDocumento", 1},
                            {"FlUtilizzo", 0},
                            {"FlTipoRegistro", 1},
                            {"FlTipoEmissione", 0}});
  // The sales register starts at 5 and the receipts at 20, so the number a head takes shows which
  // counter it came from. The last invoice date of 10 March lies before the 12 March of the first
  // heads.
  Exec("UPDATE ProtIva SET NumUltFatturaV = 5, NumUltFatturaCR = 20, DataUltFatturaV = :d WHERE Anno = 2026",
       {{"d", QDateTime(QDate(2026, 3, 10), QTime(0, 0))}});
  company->StartTransaction();
  QString rif;
  const QVariantMap head{
      {"IdCliente", "C0001"}, {"IdCausale", "FTV"}, {"DataDocumento", QDateTime(QDate(2026, 3, 12), QTime(0, 0))}};
  // The cases run in order on the same counters and depend on each other: sales 5 to 6, then 6 to
  // 7, and last the receipts 20 to 21 with sales still at 7. The expected values of a case are the
  // state left after it, not its own change.
  struct Case {
    const char* what;
    QVariantMap head;
    QString option;
    int number, lastV, lastCR, registro, tipoDoc;
  } cases[] = {
      {"sales register", head, "0", 6, 6, 20, 0, 0},
      {"sales register and register counter", head, "1", 7, 7, 20, 7, 0},
      {"receipt causal", With(head, {{"IdCausale", "RIC"}}), "0", 21, 7, 21, 7, 1},
  };
  for (const auto& c : cases) {
    SetOption("BCGE", "01", "FlNumFatture", c.option);
    presenter->Clear();
    ASSERT_TRUE(Head(tipodoc::kFatturaCliente, c.head, rif)) << c.what << ": " << Messages().toStdString();
    TDataSet* h = engine->TRSFattureTC;
    EXPECT_EQ(Int(h, "Numero"), c.number) << c.what;
    EXPECT_EQ(Int(h, "FlTipoDoc"), c.tipoDoc) << c.what;
    EXPECT_EQ(ProtIva("NumUltFatturaV").toInt(), c.lastV) << c.what;
    EXPECT_EQ(ProtIva("NumUltFatturaCR").toInt(), c.lastCR) << c.what;
    // This counter moves only with the option at 1, where it takes the invoice's number 7; the
    // receipt case leaves it there.
    EXPECT_EQ(ProtIva("NUltFTRegistroV").toInt(), c.registro) << c.what;
    EXPECT_TRUE(rif.startsWith(c.head.value("IdCausale").toString())) << rif.toStdString();
    // Drops the unposted head before the next case. The counters were already raised by the
    // completion and keep their new values.
    h->Cancel();
  }
  // A date before the register's last warns and still takes the number.
  presenter->Clear();
  ASSERT_TRUE(
      Head(tipodoc::kFatturaCliente, With(head, {{"DataDocumento", QDateTime(QDate(2026, 3, 1), QTime(0, 0))}}), rif));
  // The date shown is 12 March and not the 10 March of the setup, because the heads taken above
  // moved the register's last date forward.
  EXPECT_TRUE(Shown().contains("Data fattura <01/03/2026> precedente a data ultima fattura emessa <12/03/2026>"))
      << Messages().toStdString();
  EXPECT_EQ(Int(engine->TRSFattureTC, "Numero"), 8);
  EXPECT_EQ(ProtIva("NumUltFatturaV").toInt(), 8);
  engine->TRSFattureTC->Cancel();
  // No register row for the year: no number, the head step fails.
  presenter->Clear();
  EXPECT_FALSE(
      Head(tipodoc::kFatturaCliente, With(head, {{"DataDocumento", QDateTime(QDate(2029, 3, 1), QTime(0, 0))}}), rif));
  EXPECT_TRUE(Shown().contains("Errore in aggiornamento protocolli documento")) << Messages().toStdString();
  engine->TRSFattureTC->Cancel();
  // A causal of kind 4 clears the exemption and its rows are checked as receipts.
  presenter->Clear();
  ASSERT_TRUE(Head(tipodoc::kFatturaCliente, With(head, {{"IdCausale", "SCO"}, {"IdEsenzione", "N41"}}), rif))
      << Messages().toStdString();
  // The head was sent with exemption N41, and the completion empties it for this causal.
  EXPECT_EQ(Text(engine->TRSFattureTC, "IdEsenzione"), "");
  rows = 0;
  EXPECT_TRUE(Row(tipodoc::kFatturaCliente, Product(tipodoc::kFatturaCliente, "TRP-18V", 1, {{"IdIva", "O22"}})))
      << Messages().toStdString();
  EXPECT_FALSE(Messages().contains("valido solo per righe omaggio")) << Messages().toStdString();
}

TEST_P(EngineDocumentsTest, ANumberTheSequenceRefusesEndsTheHeadStep) {
  // The fixture's module is destroyed first. The new one is then reached through the global
  // DMISVen and owned by sven, so it is released with the fixture.
  sven.reset();
  auto* refusing = new SequenceRefusing(nullptr);
  refusing->SetDatabase(company.get());
  DMISVen = refusing;
  sven.reset(refusing);
  // The last number is 6, so the next invoice asks for 7, the one number the module above refuses.
  Exec("UPDATE ProtIva SET NumUltFatturaV = 6 WHERE Anno = 2026");
  company->StartTransaction();
  QString rif;
  EXPECT_FALSE(
      Head(tipodoc::kFatturaCliente, {{"IdCliente", "C0001"}, {"IdCausale", "FTV"}, {"DataDocumento", march2}}, rif));
  EXPECT_TRUE(Shown().contains("Il documento n. 7 è già presente in data 01/02/2027")) << Messages().toStdString();
  // The refused number is not used up: the register still stands at 6 after the failed step.
  EXPECT_EQ(ProtIva("NumUltFatturaV").toInt(), 6);
  // The transaction is still usable.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ProtIva WHERE Anno = 2026 AND Serie = 1").toInt(), 1);
}

TEST_P(EngineDocumentsTest, AnInvoiceWithoutVatNumberOrFiscalCodeIsOnlyReported) {
  Exec(
      "UPDATE PianoConti SET PartitaIva = '', CodiceFiscale = '', IdIso = 'IT' WHERE IdContoTp = 'CL' AND IdConto = 'C0004'");
  company->StartTransaction();
  QString rif;
  // The steps are called one by one instead of through Head, because the same head has to be
  // checked twice with different flags.
  TDataSet* h =
      NewHead(tipodoc::kFatturaCliente, {{"IdCliente", "C0004"}, {"IdCausale", "FTV"}, {"DataDocumento", march2}});
  engine->InitVariabiliCFG();
  ASSERT_TRUE(engine->CompletaTestaFAT(h, engine->TRSProtIVA, rif, false)) << Messages().toStdString();
  // Cleared after the completion, so the message expected below can come only from the check.
  presenter->Clear();
  EXPECT_TRUE(engine->ControllaTestaFAT(h, false)) << Messages().toStdString();
  EXPECT_TRUE(Shown().contains("Partita IVA e codice fiscale non presenti per il conto CL - C0004"))
      << Messages().toStdString();
  // The same head is refused once the second argument is true; with false the missing data is
  // shown and the check passes.
  EXPECT_FALSE(engine->ControllaTestaFAT(h, true));
}

TEST_P(EngineDocumentsTest, AnInvoiceFromHeadToTotalsMovesItsStock) {
  company->StartTransaction();
  QString rif;
  ASSERT_TRUE(Document(tipodoc::kFatturaCliente,
                       {{"IdCliente", "C0001"}, {"IdCausale", "FTA"}, {"DataDocumento", march2}},
                       {Product(tipodoc::kFatturaCliente, "TRP-18V", 3)}, rif))
      << Messages().toStdString();
  TDataSet* h = engine->TRSFattureTC;
  EXPECT_EQ(Int(h, "Numero"), 1);
  // The VAT year and month were not sent; they follow from the document date of 2 March 2026.
  EXPECT_EQ(Int(h, "AnnoCompIVA"), 2026);
  EXPECT_EQ(Int(h, "MeseCompIVA"), 3);
  EXPECT_GT(Int(h, "ProtMagazzino"), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM MovMagazzino WHERE FlTipoDocum = 1").toInt(), 1);
  EXPECT_GT(Scalar("SELECT COUNT(*) FROM FattureCliTot WHERE KFattCliT = :k", {{"k", Int(h, "KFattCliT")}}).toInt(), 0);
}

TEST_P(EngineDocumentsTest, DeliveryNoteHeadDatesWarehousesAndTheirChecks) {
  Insert("CausaliBolleCli", {{"IdCausale", "TL"},
                             {"DsCausale", "Trasferimento a terzista"},
                             {"FlUtilizzo", 0},
                             {"Serie", 1},
                             {"FlLavorazione", 1},
                             {"FlTrasferimento", 1},
                             {"FlDataPartenza", 1},
                             {"TipoAnagrafica", 0}});
  // Warehouse 2 is tied to the customer, which is how the head below arrives at IdMagArrivo 2
  // without being told.
  Exec("UPDATE Magazzini SET IdCliente = 'C0001' WHERE IdMagazzino = 2");
  // The one shipping warehouse listed for causal TL is 2, while Product sends warehouse 1; that
  // mismatch makes the row check fail.
  Insert("MagSpedizione", {{"FlTipoDoc", tipodoc::kBollaCliente}, {"IdCausale", "TL"}, {"IdMagazzino", 2}});
  company->StartTransaction();
  QString rif;
  const QDateTime day1(QDate(2026, 3, 1), QTime(0, 0));
  // The arrival warehouse of the customer, the transport date, the down payment date.
  ASSERT_TRUE(Head(tipodoc::kBollaCliente,
                   {{"IdCliente", "C0001"},
                    {"IdCausale", "TL"},
                    {"DataDocumento", march2},
                    {"Acconto", 50},
                    {"DataInizioComp", day1}},
                   rif))
      << Messages().toStdString();
  TDataSet* h = engine->TRSBolleTC;
  EXPECT_EQ(Int(h, "IdMagArrivo"), 2);
  EXPECT_EQ(DayOf(h, "DataTrasporto"), Day(2026, 3, 2));
  // The down payment of 50 came without a date, so it takes the document's.
  EXPECT_EQ(DayOf(h, "DataAcconto"), Day(2026, 3, 2));
  // One competence date missing and no competence management: both cleared.
  EXPECT_EQ(DayOf(h, "DataInizioComp"), 0);
  // A start date was sent without an end date; both read back as day 0, the value of an empty date
  // here.
  EXPECT_EQ(DayOf(h, "DataFineComp"), 0);
  // A row from a warehouse the causal does not ship from: an information that fails the check.
  rows = 0;
  presenter->Clear();
  EXPECT_FALSE(Row(tipodoc::kBollaCliente, Product(tipodoc::kBollaCliente, "TRP-18V", 1)));
  EXPECT_TRUE(Shown().contains("Codice magazzino <1> non ammesso per la causale <TL>")) << Messages().toStdString();
  // Stops the test before back() is called on an empty list, which would be undefined behaviour.
  ASSERT_FALSE(presenter->Shown().empty());
  EXPECT_EQ(presenter->Shown().back().icon, TMessageIcon::Information);
  // Row left the refused row unposted, so it is cancelled before the next head is built.
  engine->TRSBolleRC->Cancel();
  // Dates before the document's.
  presenter->Clear();
  EXPECT_FALSE(Head(tipodoc::kBollaCliente,
                    {{"IdCliente", "C0001"},
                     {"IdCausale", "TL"},
                     {"DataDocumento", march2},
                     {"Acconto", 50},
                     {"DataAcconto", day1},
                     {"DataTrasporto", day1}},
                    rif));
  EXPECT_TRUE(Shown().contains("Data di registrazione acconto <01/03/2026> inferiore alla data documento <02/03/2026>"))
      << Messages().toStdString();
  // Both messages are expected from one head, so the check must go on after the first wrong date.
  EXPECT_TRUE(Shown().contains(
      "La data di inizio trasporto <01/03/2026> non può essere inferiore alla data del documento <02/03/2026>"))
      << Messages().toStdString();
}

// Parameterised tests run only once they are instantiated; this supplies the database backends as
// their parameter.
TAVO_INSTANTIATE_BACKENDS(EngineDocumentsTest);
