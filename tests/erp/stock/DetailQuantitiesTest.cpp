// Detail quantities of document rows with their batch balances and batch
// origin, the check of a document's detail lines, serial references, the
// deletion of linked stock rows, the product change of a row and the stock
// checks, on the DEMO cable CAV-3G15 (batches C26010001, C26030002).
#include "LedgerFixture.h"
#include "erp/base/CodiciDocumento.h"
#include "erp/base/DMI_BBas.h"
#include "erp/stock/DMI_BMat.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XTable.h"
#include "support/CompanyDatabase.h"
#include "support/TestConnections.h"
#include "erp/stock/StockMessages.h"

namespace {

using sqlrows::AmountOf;
using stocktest::Day;
using stocktest::Memoria;
using stocktest::Movimento;

// Drives the stock object mag over document rows and detail lines held in memory, then reads the
// stored lines, batch records and batch balances back with SQL. Aggiorna hands the current record
// of rigo and the lines in buffer to mag, whose mode argument decides whether they are stored,
// removed or taken off the balances. The checks instead read their lines from work tables in a
// separate local database, so Lavoro has to create the table before LineaLocale fills it. User
// messages collect in the presenter and are read through Shown, which is why repeated calls clear
// it first.
constexpr int kTestaDett = 500, kRigoDett = 5001;

class DetailQuantitiesTest : public stocktest::LedgerTest {
 protected:
  // The INSERT takes its values from the row configured for document type 0, empty causal and row
  // type 10, and changes nothing but the document type, to 12. If that source row were missing,
  // the statement would insert nothing and raise no error, and the fault would show later as a row
  // type nobody knows.
  void BeforeInit() override {
    // Supplier orders take the delivery note's product row type.
    Exec(
        "INSERT INTO TipiRigoCfg (FlTipoDocumento, IdCausale, TipoRigo, FlClasseRigo, FlStampa, FlEsportaOrd,"
        " FlEsportaBol, FlEsportaFat, FlEsportaPak, FlProdotto, FlVociRecSpesa, FlQuantita, FlProvvigioni,"
        " FlDistinta, TipoRigoD, FlEscludiImporto, BandaStampa) SELECT 12, IdCausale, TipoRigo, FlClasseRigo,"
        " FlStampa, FlEsportaOrd, FlEsportaBol, FlEsportaFat, FlEsportaPak, FlProdotto, FlVociRecSpesa,"
        " FlQuantita, FlProvvigioni, FlDistinta, TipoRigoD, FlEscludiImporto, BandaStampa FROM TipiRigoCfg"
        " WHERE FlTipoDocumento = 0 AND IdCausale = '' AND TipoRigo = 10");
  }
  // The base set-up comes first because it provides company and mag. The local database is opened
  // before mag receives it, and the batch options and head 500 are in place before a test appends
  // its first row.
  void SetUp() override {
    LedgerTest::SetUp();
    // Everything below dereferences company, so a base set-up that left it empty ends here.
    // TearDown still has to cope with that half-built state, which is why it tests Connected and
    // can run over an empty tabelle.
    if (!company) return;
    // The work database is SQLite whichever backend the test parameter selects for the company
    // data, so SQL sent to locale needs to suit SQLite alone.
    scratch = tavotest::CreateScratch(tavotest::Backend::SQLite);
    ASSERT_TRUE(scratch);
    tavotest::ConfigureConnection(locale, *scratch, "locale", tdbLocale);
    locale.SetDatabaseName("LocaleDettagli");
    locale.SetPathDizionario(tavotest::DictionaryDir());
    locale.Open();
    mag->SetDatabaseLocale(&locale);
    Exec("UPDATE Articoli SET FlGesLotti = 1 WHERE IdProdotto = 'CAV-3G15'");
    // Two options travel in one text, separated by a line break. IdLottoBase makes BASE the base
    // batch, the value the tests use for a line that needs no record in Lotti.
    Opzione("SLOT", "01", "FlGesLotti=1\nIdLottoBase=BASE");
    Testa(kTestaDett, 123);
    // AppendRecord fills these fields by position. A field added or moved here must be followed in
    // Linea, in the linea lambda of the stock movement test and in the direct AppendRecord call
    // for document 501, or values land in the wrong columns.
    buffer = Memoria({{"KTestaDoc", ftInteger},
                      {"KRigoDoc", ftInteger},
                      {"Stato", ftInteger},
                      {"IdVariante", ftString},
                      {"Gruppo", ftString},
                      {"IdLotto", ftString},
                      {"IdDimensioneD", ftString},
                      {"KDettDocEva", ftInteger},
                      {"Contatore", ftInteger},
                      {"Quantita", ftFloat},
                      {"Quantita2", ftFloat}});
    // The key fields carry the names of the delivery note's own table. Tests for other documents
    // build their own dataset with other key names, such as KVenditaDettT for a sale, and pass it
    // to Aggiorna in place of this one.
    rigo = Memoria({{"KBolleCliT", ftInteger},
                    {"KBolleCliR", ftInteger},
                    {"IdProdotto", ftString},
                    {"TipoRigo", ftInteger},
                    {"Quantita", ftFloat},
                    {"IdMagazzino", ftInteger},
                    {"Stato", ftInteger}});
  }
  // The work tables refer to locale, so they are closed and destroyed before it is closed. The
  // base class goes last because it owns the company side that the whole fixture is built on.
  void TearDown() override {
    for (auto& t : tabelle)
      if (t) t->Close();
    tabelle.clear();
    buffer.reset();
    rigo.reset();
    if (locale.Connected()) locale.Close();
    LedgerTest::TearDown();
  }
  // The number matters as much as the key: storing a detail line copies it into the batch as its
  // origin. Testa(500, 123) is what later makes Lotto("NumDocumento") answer "123".
  void Testa(int k, int numero) {
    company->ExecSQL(
        "INSERT INTO BolleCliTeste (KBolleCliT, IdClienteTp, IdCliente, Anno, Serie, Numero, IdCausale,"
        " DataDocumento, IdDivisa, Cambio, ProtMagazzino) VALUES (:K, 'C', 'C0001', 2026, 1, :N, 'DV',"
        " '2026-06-15 00:00:00.000', 'EUR', 1, 0)",
        {{"K", k}, {"N", numero}});
  }
  // The dataset is left on the appended row, and Aggiorna works on the current one. A test that
  // appends a second row and wants the first again must call First.
  void Rigo(int testa, int k, const char* prodotto, long double q, int stato = 2) {
    rigo->AppendRecord({testa, k, prodotto, 10, double(q), 1, stato});
  }
  // The states used in these tests are 0 for an unchanged line, 1 for a changed one, 2 for a new
  // one and 3 for a deleted one. Contatore is the record count plus one, so lines appended one
  // after another get 1, 2, 3 without the test numbering them.
  void Linea(int stato, const char* lotto, long double q, int testa = kTestaDett, int k = kRigoDett,
             const char* variante = "") {
    buffer->AppendRecord({testa, k, stato, variante, "", lotto, "", 0, buffer->RecordCount() + 1, double(q), 0.0});
  }
  // Mode 0 stores the lines, mode 1 removes the stored ones, and mode 2 takes their quantities off
  // the batch balances. Passing r replaces rigo as the source of the row, which is how the stock
  // movement and the retail sale reach the same call.
  bool Aggiorna(int tipoAgg, int tipoDoc = 0, int saldi = 1, TDataSet* r = nullptr) {
    TDataSet* ds = r ? r : rigo.get();
    return mag->AggiornaDettaglioQta(tipoAgg, tipoDoc, saldi, "CA", ds, buffer.get(), nullptr, nullptr);
  }
  // The answer is text, so a null column and an empty one both come back as "". Where the
  // difference counts, as with the cleared DataDocumento, the test asks the value for isNull
  // instead.
  QString Lotto(const char* colonna, const char* lotto = "C26010001") {
    return company
        ->ScalarValue(
            QString("SELECT %1 FROM Lotti WHERE IdProdotto = 'CAV-3G15' AND IdLotto = '%2'").arg(colonna, lotto))
        .toString();
  }
  // Sums over all years, warehouses and variants of the batch, and COALESCE turns a missing row
  // into 0. A result of 0 therefore doesn't prove that no balance row exists; that takes a count
  // on LottiSaldi.
  long double Saldo(const char* lotto = "C26010001") {
    return AmountOf(company->ScalarValue(
        QString(
            "SELECT COALESCE( SUM( Esistenza ), 0 ) FROM LottiSaldi WHERE IdProdotto = 'CAV-3G15' AND IdLotto = '%1'")
            .arg(lotto)));
  }
  // A work table of the local work database.
  TXTable* Lavoro(const char* nome) {
    // The fixture owns the table and the caller gets a plain pointer. It stays valid when tabelle
    // grows, since only the unique_ptr moves and not the table, and it ends with the clear in
    // TearDown.
    auto t = std::make_unique<TXTable>();
    t->SetDatabase(&locale);
    t->SetTableName(nome);
    t->CreaTabella();
    tabelle.push_back(std::move(t));
    return tabelle.back().get();
  }
  // KTestaDoc is written as 0 although the rows belong to head 500, so the check finds the lines
  // through KRigoDoc. The values are bound as parameters, which lets a batch such as NOLOT'X
  // through with its quote; the table name can't be bound and is put into the text.
  void LineaLocale(const char* tabella, int kRigo_, int stato, const char* lotto, long double q,
                   const char* variante = "", int evasa = 0) {
    locale.ExecSQL(QString("INSERT INTO %1 ( KTestaDoc, KRigoDoc, Stato, IdVariante, Gruppo, IdLotto, IdDimensioneD, "
                           "Quantita, KDettDocEva ) VALUES ( 0, :R, :S, :V, '', :L, '', :Q, :E )")
                       .arg(tabella),
                   {{"R", kRigo_}, {"S", stato}, {"V", variante}, {"L", lotto}, {"Q", double(q)}, {"E", evasa}});
  }

  // Members are destroyed in reverse order of declaration: tables first, then the in-memory
  // datasets, then the connection, and the scratch database last. Moving scratch below locale
  // would remove the database while its connection still exists.
  std::unique_ptr<tavotest::ScratchDatabase> scratch;
  TXDatabase locale;
  std::unique_ptr<TXCustomClientDataSet> buffer, rigo;
  std::vector<std::unique_ptr<TXTable>> tabelle;
};

// A batch keeps the first document that stored it as its origin. Document 500 sets it, 501 neither
// replaces it nor clears it on removal, and removing the lines of 500 empties it.
TEST_P(DetailQuantitiesTest, StoringTheLinesOfADocumentRow) {
  Rigo(kTestaDett, kRigoDett, "CAV-3G15", 25);
  rigo->First();
  // No lines for the row: nothing stored.
  Linea(2, "C26010001", 15, kTestaDett, 9999);
  ASSERT_TRUE(Aggiorna(0));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM DettQtaDoc WHERE FlTipoDocumento = 0"), 0);
  // A delivery note stores its lines and no balance; the first one is the batch's origin.
  Linea(2, "C26010001", 15);
  Linea(2, "C26030002", 10);
  ASSERT_TRUE(Aggiorna(0)) << Shown().join('|').toStdString();
  EXPECT_EQ(Int("SELECT COUNT(*) FROM DettQtaDoc WHERE FlTipoDocumento = 0 AND KTestaDoc = 500 AND KRigoDoc = 5001"),
            2);
  EXPECT_EQ(Saldo(), 0);
  // The zero sum just checked could also come from a row holding 0, so the count shows that no
  // balance row was written, although saldi was passed as 1.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM LottiSaldi"), 0);
  EXPECT_EQ(Lotto("NumDocumento"), "123");
  EXPECT_EQ(Lotto("FlTipoDocumento"), "0");
  // A later document does not take the origin over.
  Testa(501, 124);
  // Appending moves rigo to row 5101, so the next two calls to Aggiorna act on document 501. First
  // brings it back to the row of document 500 before the last removal.
  rigo->AppendRecord({501, 5101, "CAV-3G15", 10, 4.0, 1, 2});
  buffer->AppendRecord({501, 5101, 2, "", "", "C26010001", "", 0, 90, 4.0, 0.0});
  ASSERT_TRUE(Aggiorna(0));
  EXPECT_EQ(Lotto("NumDocumento"), "123");
  // The later document's line goes: the origin stays; the first one's goes: cleared.
  ASSERT_TRUE(Aggiorna(1));
  EXPECT_EQ(Lotto("NumDocumento"), "123");
  rigo->First();
  ASSERT_TRUE(Aggiorna(1));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM DettQtaDoc WHERE KTestaDoc = 500"), 0);
  EXPECT_EQ(Lotto("NumDocumento"), "");
  // A cleared origin isn't type 0, because 0 is the delivery note itself, as the check after the
  // first storing shows. It reads 10, with batch type A and no date.
  EXPECT_EQ(Lotto("FlTipoDocumento"), "10");
  EXPECT_EQ(Lotto("FlTipoLotto"), "A");
  EXPECT_TRUE(company->ScalarValue("SELECT DataDocumento FROM Lotti WHERE IdLotto = 'C26010001'").isNull());
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join('|').toStdString();
}

// The row of 25 is split into 15 and 10. The test posts both, takes them off with mode 2, and
// posts again with one line unchanged and the other deleted; it then turns to the cases that must
// leave Lotti alone.
TEST_P(DetailQuantitiesTest, StatesOfTheBufferLinesOnAStockMovement) {
  // A stock-movement row (type 99) moves the batch balances of every line.
  Movimento m;
  m.KMovMag = 700;
  m.IdProdotto = "CAV-3G15";
  m.DataMovimento = Day(2026, 6, 15);
  m.Quantita = 25;
  m.PrezzoMov = 2;
  Scrivi(m);
  // A stock movement has no head key here: KTestaDoc is 0 and KRigoDoc holds KMovMag, 700. The
  // stored lines are counted by the same row key with document type 99.
  auto linea = [&](int stato, const char* lotto, long double q) {
    buffer->AppendRecord({0, 700, stato, "", "", lotto, "", 0, buffer->RecordCount() + 1, double(q), 0.0});
  };
  linea(2, "C26010001", 15);
  linea(2, "C26030002", 10);
  ASSERT_TRUE(Aggiorna(0, 99, 1, mov.get())) << Shown().join('|').toStdString();
  EXPECT_EQ(Saldo(), 15);
  EXPECT_EQ(Saldo("C26030002"), 10);
  EXPECT_EQ(Lotto("NumDocumento"), "700");  // a movement without reference: its protocol
  // Mode 0 applies unchanged lines again (callers take the stored ones off with mode 2 first).
  ASSERT_TRUE(Aggiorna(2, 99, 1, mov.get()));
  EXPECT_EQ(Saldo(), 0);
  // Both balances stand at 0 after mode 2. State 0 on the first line makes mode 0 add its 15
  // again, while state 3 on the second removes the stored line without posting, so its balance
  // isn't reduced twice to -10.
  buffer->First();
  buffer->Edit();
  buffer->FieldByName("Stato")->SetAsInteger(0);
  buffer->Post();
  buffer->Next();
  buffer->Edit();
  buffer->FieldByName("Stato")->SetAsInteger(3);
  buffer->Post();
  ASSERT_TRUE(Aggiorna(0, 99, 1, mov.get()));
  EXPECT_EQ(Saldo(), 15);
  // The deleted line is gone and its balance left as mode 2 made it.
  EXPECT_EQ(Saldo("C26030002"), 0);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM DettQtaDoc WHERE FlTipoDocumento = 99 AND KRigoDoc = 700"), 1);
  // A changed line without a stored one.
  linea(1, "C26030002", 3);
  // The stored line of C26030002 was removed by the previous call, so a line in state 1 has
  // nothing to change. The call answers false with a message and doesn't fall back to inserting
  // it.
  EXPECT_FALSE(Aggiorna(0, 99, 1, mov.get()));
  EXPECT_EQ(Shown().value(0), stockmsg::kDettaglioNonEsistente);
  // The base batch and a retail sale never touch the batch master.
  Exec("UPDATE Lotti SET NumDocumento = '' WHERE IdProdotto = 'CAV-3G15'");
  buffer->EmptyDataSet();
  Rigo(kTestaDett, kRigoDett, "CAV-3G15", 5);
  rigo->First();
  Linea(2, "BASE", 5);
  ASSERT_TRUE(Aggiorna(0));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM Lotti WHERE NumDocumento <> ''"), 0);
  auto vendita = Memoria({{"KVenditaDettT", ftInteger},
                          {"KVenditaDettR", ftInteger},
                          {"IdProdotto", ftString},
                          {"Quantita", ftFloat},
                          {"ControvaloreNN", ftFloat},
                          {"IdMagazzino", ftInteger}});
  vendita->AppendRecord({kTestaDett, kRigoDett, "CAV-3G15", 5.0, 10.0, 1});
  // The BASE line carries the same keys, 500 and 5001, as the sale. Left in the buffer it would
  // match this row too and disturb the count of one stored line.
  buffer->EmptyDataSet();
  Linea(2, "C26010001", 5);
  ASSERT_TRUE(Aggiorna(0, 6, 0, vendita.get())) << Shown().join('|').toStdString();
  EXPECT_EQ(Int("SELECT COUNT(*) FROM DettQtaDoc WHERE FlTipoDocumento = 6"), 1);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM Lotti WHERE NumDocumento <> ''"), 0);
}

// Changing the detail key from 3 to 7 has to touch the matching records and leave the caller's
// dataset as it was, filter included. Serials A and B follow the new key, while C stays on 4.
TEST_P(DetailQuantitiesTest, SerialReferencesFollowANewKey) {
  std::unique_ptr<TDMIBMat> mat(CreaDMIBMat(nullptr));
  mat->SetDatabase(company.get());
  auto ds =
      Memoria({{"KTestaDoc", ftInteger}, {"KRigoDoc", ftInteger}, {"KDettDoc", ftInteger}, {"IdMatricola", ftString}});
  for (auto [t, r, d, m] : {std::tuple{1, 10, 3, "A"}, {1, 10, 3, "B"}, {1, 11, 4, "C"}})
    ds->AppendRecord({t, r, d, m});
  // The key field is read-only and a filter is active on purpose: the update must write the field
  // all the same and hand the filter back with its text and state unchanged.
  ds->FieldByName("KDettDoc")->SetReadOnly(true);
  ds->SetFilter("KRigoDoc = 10");
  ds->SetFiltered(true);
  // The text starts as "x" so that the later comparison with "" proves that a successful call
  // empties it.
  QString errore = "x";
  ASSERT_TRUE(mat->AggiornaRiferimentiMatricole(1, ds.get(), 3, 7, errore)) << errore.toStdString();
  EXPECT_EQ(errore, "");
  EXPECT_EQ(ds->Filter(), "KRigoDoc = 10");
  EXPECT_TRUE(ds->Filtered());
  ds->SetFiltered(false);
  QStringList dettagli;
  for (ds->First(); !ds->Eof(); ds->Next()) dettagli << ds->FieldByName("KDettDoc")->AsString();
  EXPECT_EQ(dettagli, (QStringList{"7", "7", "4"}));
  EXPECT_FALSE(ds->ControlsDisabled());
  // Nothing for the old key, or the same key: true, nothing moved.
  EXPECT_TRUE(mat->AggiornaRiferimentiMatricole(0, ds.get(), 99, 12, errore));
  EXPECT_TRUE(mat->AggiornaRiferimentiMatricole(0, ds.get(), 11, 11, errore));
  EXPECT_FALSE(ds->Filtered());
  // No record of the dataset holds key 11, and a key without records was accepted just before, so
  // the refusal comes from the first argument, 5.
  EXPECT_FALSE(mat->AggiornaRiferimentiMatricole(5, ds.get(), 11, 12, errore));
  EXPECT_FALSE(errore.isEmpty());
}

// Each step adds one line to the same work table and reads the first complaint. The row asks for
// 12: live lines of 6 and 4 give 10 and fail, 2 more on BASE reach 12 and pass. The later faulty
// lines have quantity 0, so the total stays right and the complaint can only concern their variant
// or batch.
TEST_P(DetailQuantitiesTest, CheckOfTheDetailLines) {
  Lavoro("t_BolleCliDet");
  Exec("UPDATE Articoli SET FlGesVarianti = 1 WHERE IdProdotto = 'CAV-3G15'");
  Exec("INSERT INTO ArticoliVarianti ( IdProdotto, IdVariante ) VALUES ( 'CAV-3G15', 'V1' )");
  Rigo(kTestaDett, kRigoDett, "CAV-3G15", 12);
  Rigo(kTestaDett, 5002, "VIT-M6X20", 3);  // nothing to detail: passes without lines
  // Clearing the presenter makes value(0) the first message of this call and not one left by an
  // earlier step. A refusal without a message would come back as an empty string, which matches
  // none of the expected texts.
  auto esito = [&] {
    presenter->Clear();
    const bool ok = mag->ControllaDettaglioQta(tipodoc::kBollaCliente, rigo.get(), 0);
    return ok ? QString("ok") : Shown().value(0);
  };
  EXPECT_EQ(esito(), "Prodotto: <CAV-3G15> è necessario specificare il dettaglio quantità.");
  LineaLocale("t_BolleCliDet", kRigoDett, 0, "C26010001", 6);
  LineaLocale("t_BolleCliDet", kRigoDett, 1, "C26030002", 4, "V1");
  LineaLocale("t_BolleCliDet", kRigoDett, 3, "XX", 2, "V9");  // deleted: neither checked nor counted
  EXPECT_EQ(esito(), "Prodotto: <CAV-3G15> incoerenza tra quantità del rigo <12,000> e dettaglio <10,000>");
  LineaLocale("t_BolleCliDet", kRigoDett, 2, "BASE", 2);  // the base batch needs no master row
  EXPECT_EQ(esito(), "ok");
  LineaLocale("t_BolleCliDet", kRigoDett, 2, "C26010001", 0, "V9");
  EXPECT_EQ(esito(), "Variante <V9> non valida per il prodotto <CAV-3G15>");
  // The wrong variant must go before the next step, otherwise it would be reported again. The
  // deleted line's V9 is emptied too, which changes nothing because that line isn't checked.
  locale.ExecSQL("UPDATE t_BolleCliDet SET IdVariante = '' WHERE IdVariante = 'V9'");
  LineaLocale("t_BolleCliDet", kRigoDett, 2, "NOLOT'X", 0);
  EXPECT_EQ(esito(), "Lotto <NOLOT'X> non valido per il prodotto <CAV-3G15>");
}

TEST_P(DetailQuantitiesTest, SupplierOrderFromACustomerOrderIsComparedInTotal) {
  Lavoro("t_OrdForDaCliDet");
  auto righe = Memoria({{"KTesta", ftInteger},
                        {"Contatore", ftInteger},
                        {"IdProdotto", ftString},
                        {"TipoRigo", ftInteger},
                        {"QuantitaOrd", ftFloat},
                        {"IdMagazzino", ftInteger}});
  // These rows are keyed by KTesta and Contatore, so the lines carry 4 in KRigoDoc and the message
  // names the row as 31/4. Ten against 12 is refused; the second line brings the total to 12 and
  // passes.
  righe->AppendRecord({31, 4, "CAV-3G15", 10, 12.0, 1});
  // An unknown batch is not looked at: only the total counts.
  LineaLocale("t_OrdForDaCliDet", 4, 0, "NESSUNO", 10);
  EXPECT_FALSE(mag->ControllaDettaglioQta(tipodoc::kOrdineFornitoreDaClienti, righe.get(), 0));
  EXPECT_EQ(Shown().value(0), "Rif. 31/4. Prodotto: <CAV-3G15> incoerenza tra quantità del rigo e dettaglio.");
  LineaLocale("t_OrdForDaCliDet", 4, 0, "NESSUNO", 2);
  presenter->Clear();
  EXPECT_TRUE(mag->ControllaDettaglioQta(tipodoc::kOrdineFornitoreDaClienti, righe.get(), 0));
  EXPECT_TRUE(Shown().isEmpty());
}

// Rows 801 and 802 both refer to 800 and share protocol 40. Deleting 801 takes its 10 off the
// stock of 14 and leaves 4, with the head kept for 802; deleting whatever refers to 800 then
// removes the last row and the head with it.
TEST_P(DetailQuantitiesTest, DeletingALinkedStockRow) {
  Opzione("BMAG", "01", "FlMovDaDbRif=1");
  Exec("INSERT INTO MovMagazzinoT ( Esercizio, Protocollo, IdCausale ) VALUES ( 2026, 40, 'CA' )");
  Movimento m;
  m.IdProdotto = "CAV-3G15";
  m.DataMovimento = Day(2026, 6, 15);
  m.Protocollo = 40;
  m.KMovMag = 801;
  m.Quantita = 10;
  m.Valore = 30;
  m.PrezzoMov = 3;
  ASSERT_TRUE(Carica(m));
  m.KMovMag = 802;
  m.Quantita = 4;
  m.Valore = 12;
  ASSERT_TRUE(Carica(m));
  Exec("UPDATE MovMagazzino SET FlTipoDocum = 99, KMovMagRif = 800 WHERE KMovMag IN ( 801, 802 )");
  // A detail line of the first row and the batch balance it posted.
  Exec(
      "INSERT INTO DettQtaDoc ( KDettQta, FlTipoDocumento, KTestaDoc, KRigoDoc, IdProdotto, IdVariante, Gruppo, "
      "IdLotto, IdDimensioneD, Quantita ) VALUES ( 61, 99, 0, 801, 'CAV-3G15', '', '', 'C26010001', '', 10 )");
  TDatiLotti d;
  mag->InitDatiLotto(d);
  d.Prodotto = "CAV-3G15";
  d.IdMagazzino = 1;
  d.DataDoc = m.DataMovimento;
  d.IdLotto = "C26010001";
  d.Quantita = 10;
  d.Valore = 30;
  d.IdUM = "MT";
  // Posts 10 pieces worth 30 to the batch by hand. The deletion of 801 must bring both back to
  // zero, and so the test later sums ProgrCaricoVal besides the quantity.
  ASSERT_TRUE(mag->AggiornaSaldiLotti(0, "CA", d, mag->TRSLottiSaldi, true, nullptr, 0));
  ASSERT_EQ(Saldo(), 10);
  Exec("INSERT INTO MovMagazzinoD ( KMovMag, IdCosto, Importo ) VALUES ( 801, 'MERCE', 30 )");

  // Rows of the same movement do not count on the company database; the work table counts every live one.
  EXPECT_FALSE(mag->ChekMovMagRiferito(false, 800, 2026, 40));
  // The linked rows belong to protocol 40. Seen from protocol 41 they are rows of another
  // movement, so 800 counts as referred to.
  EXPECT_TRUE(mag->ChekMovMagRiferito(false, 800, 2026, 41));
  Lavoro("t_MovMag");
  // State 3 marks the work row as deleted, so it doesn't count. The row in state 0 added next is
  // what turns the answer to true, until the option FlMovDaDbRif=0 makes it false regardless.
  locale.ExecSQL("INSERT INTO t_MovMag ( KMovMag, Stato, KMovMagRif ) VALUES ( 1, 3, 800 )");
  EXPECT_FALSE(mag->ChekMovMagRiferito(true, 800, 2026, 40));
  locale.ExecSQL("INSERT INTO t_MovMag ( KMovMag, Stato, KMovMagRif ) VALUES ( 2, 0, 800 )");
  EXPECT_TRUE(mag->ChekMovMagRiferito(true, 800, 2026, 40));
  Opzione("BMAG", "01", "FlMovDaDbRif=0");
  EXPECT_FALSE(mag->ChekMovMagRiferito(true, 800, 2026, 40));

  QString errore;
  ASSERT_TRUE(mag->CancellaRigheMagazzino(801, esist.get(), nullptr, nullptr, errore)) << errore.toStdString();
  EXPECT_EQ(AmountOf(Livello("Esistenza", "CAV-3G15")), 4);
  EXPECT_EQ(Saldo(), 0);
  EXPECT_EQ(AmountOf(company->ScalarValue("SELECT COALESCE( SUM( ProgrCaricoVal ), 0 ) FROM LottiSaldi")), 0);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM DettQtaDoc WHERE KRigoDoc = 801"), 0);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovMagazzinoD WHERE KMovMag = 801"), 0);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovMagazzinoT WHERE Protocollo = 40"), 1);
  ASSERT_TRUE(mag->EliminaRigheMagazzinoRiferite(800, esist.get(), nullptr, nullptr, errore));
  EXPECT_EQ(AmountOf(Livello("Esistenza", "CAV-3G15")), 0);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovMagazzinoT WHERE Protocollo = 40"), 0);
  EXPECT_FALSE(mag->CancellaRigheMagazzino(801, esist.get(), nullptr, nullptr, errore));
  EXPECT_EQ(errore, stockmsg::kRigoCollegatoNonTrovato);
}

// The answer depends on the lines and on the option FlCtrlDetProd. When the change is accepted,
// the lines of the old product are dropped or marked, and their quantities leave the totals list.
TEST_P(DetailQuantitiesTest, ProductChangeOnADocumentRow) {
  std::unique_ptr<TDMIBbas> bbas(CreaDMIBbas(nullptr));
  bbas->SetDatabase(company.get());
  TXTable* det = Lavoro("t_BolleCliDet");
  Rigo(kTestaDett, kRigoDett, "CAV-3G15", 12);
  rigo->First();
  // No lines, or base values only: nothing done, the option answered.
  EXPECT_FALSE(mag->ControllaCambioProdotto(tipodoc::kBollaCliente, "CAV-3G15", rigo.get(), det, nullptr));
  LineaLocale("t_BolleCliDet", kRigoDett, 0, "BASE", 12);
  Opzione("SBAS", "01", "FlCtrlDetProd=1");
  EXPECT_TRUE(mag->ControllaCambioProdotto(tipodoc::kBollaCliente, "CAV-3G15", rigo.get(), det, nullptr));
  EXPECT_TRUE(Shown().isEmpty());
  // A line that fulfils another document's line: false with the warning.
  LineaLocale("t_BolleCliDet", kRigoDett, 2, "C26010001", 5, "", 77);
  EXPECT_FALSE(mag->ControllaCambioProdotto(tipodoc::kBollaCliente, "CAV-3G15", rigo.get(), det, nullptr));
  EXPECT_EQ(Shown(), QStringList{"Attenzione! Controllare i dettagli associati al rigo"});
  // A new line leaves the running totals and goes; an older one is marked deleted.
  locale.ExecSQL("UPDATE t_BolleCliDet SET KDettDocEva = 0");
  // CreaChiaveXTmpProgressivi builds the key from the current record of det, so each key has to be
  // taken while the cursor stands on its line. The check on state 2 makes sure the second record
  // is the new line before its key goes into the totals.
  det->Open();
  det->First();
  QStringList totali{"x=1"};
  const QString chiave = bbas->CreaChiaveXTmpProgressivi("CAV-3G15", det, -1, "");
  det->Next();
  ASSERT_EQ(det->FieldByName("Stato")->AsInteger(), 2);
  const QString chiaveNuova = bbas->CreaChiaveXTmpProgressivi("CAV-3G15", det, -1, "");
  totali << chiaveNuova + "=12";
  EXPECT_TRUE(mag->ControllaCambioProdotto(tipodoc::kBollaCliente, "CAV-3G15", rigo.get(), det, &totali));
  // The new line of 5 leaves the total of 12 at 7. That line is then physically deleted, while the
  // older one stays in the table and goes from state 0 to 3.
  EXPECT_EQ(totali.value(1), chiaveNuova + "=7");
  EXPECT_EQ(locale.ScalarValue("SELECT COUNT(*) FROM t_BolleCliDet").toInt(), 1);
  EXPECT_EQ(locale.ScalarValue("SELECT Stato FROM t_BolleCliDet").toInt(), 3);
  // The literal is split because a hex escape takes in every hex digit that follows: in "\x01BASE"
  // the letters B and A would become part of the escape.
  EXPECT_EQ(chiave, QString("CAV-3G15\x01\x01\x01\x01"
                            "BASE\x01"));
}

TEST_P(DetailQuantitiesTest, StockOnHandAndStockChecks) {
  Movimento m;
  m.IdProdotto = "DAD-M6";
  m.DataMovimento = Day(2026, 6, 1);
  m.KMovMag = 901;
  m.Quantita = 12;
  ASSERT_TRUE(Carica(m));
  m.KMovMag = 902;
  m.IdMagazzino1 = 2;
  m.Quantita = 3;
  ASSERT_TRUE(Carica(m));
  // The first argument selects the scope: 1 reads warehouse 1 alone and gives 12, while 3 adds the
  // 3 pieces of warehouse 2 and gives 15.
  EXPECT_EQ(double(mag->LeggiGiacenza(1, "DAD-M6", 1, Day(2026, 6, 15), false)), 12);
  EXPECT_EQ(double(mag->LeggiGiacenza(3, "DAD-M6", 1, Day(2026, 6, 15), false)), 15);

  Exec("UPDATE Articoli SET ScortaMinima = 5 WHERE IdProdotto = 'DAD-M6'");
  Opzione("SBAS", "01", "FlCalcolaScorta=1");
  // With 12 on hand and a minimum stock of 5, an unload of 7 is the last that passes; 8 leaves one
  // piece missing. Kind 2 refuses with a message, kind 0 refuses silently, and kind 3 shows the
  // message but lets the row through.
  auto controllo = [&](int kind, long double q) {
    presenter->Clear();
    return mag->ControlloGiacenza(tipodoc::kBollaCliente, "DAD-M6", "NR", 1, 1, kind, 1, q, 10, 2, Day(2026, 6, 15),
                                  false);
  };
  EXPECT_TRUE(controllo(2, 7));
  EXPECT_FALSE(controllo(2, 8));
  const QString testo = Shown().value(0);
  EXPECT_TRUE(testo.contains("Scorta minima: 5,000\n")) << testo.toStdString();
  EXPECT_TRUE(testo.contains("Quantità mancante: 1,000\n")) << testo.toStdString();
  EXPECT_TRUE(testo.startsWith("Articolo <DAD-M6>\nMagazzino <1>\n\nGiacenza di magazzino insufficiente\n"));
  EXPECT_FALSE(controllo(0, 80));
  EXPECT_TRUE(Shown().isEmpty());
  EXPECT_TRUE(controllo(3, 80));
  EXPECT_EQ(Shown().size(), 1);
  // A causal that moves nothing, or a product without stock, always passes.
  EXPECT_TRUE(
      mag->ControlloGiacenza(tipodoc::kBollaCliente, "DAD-M6", "NR", 1, 0, 2, 1, 80, 10, 2, Day(2026, 6, 15), false));
  Exec("UPDATE Articoli SET FlTipoCarico = 20 WHERE IdProdotto = 'DAD-M6'");
  EXPECT_TRUE(controllo(2, 80));

  TGetProgressiviArt p;
  mag->InitGetProgressiviArt(p);
  p.IdProdotto = "DAD-M6";
  p.IdMagazzino = 1;
  p.DataElab = Day(2026, 6, 15);
  // The record starts with 9 in both fields so that the zeros checked below must have been written
  // by the call. The product no longer keeps stock at this point, so its 12 pieces aren't
  // reported.
  p.Esistenza = 9;
  p.Disponibile = 9;
  mag->GetProgressiviProdottiFasi(p);
  EXPECT_EQ(double(p.Esistenza), 0);
  EXPECT_EQ(double(p.Disponibile), 0);
}

// The base rules (minimum quantities, measures) convert a row's quantity
// through the stock rules while these exist: a row without its factor takes
// the product's own (a box of 12), which the base rules alone cannot.
TEST_P(DetailQuantitiesTest, TheBaseRulesConvertThroughTheStockRules) {
  // Factor 0 means no factor on the row and falls back to the product's 12, so 2 boxes become 24.
  // A given factor wins over it: 3 makes 6, and 1 leaves 2.
  Exec("UPDATE Articoli SET IdUM2 = 'CF', FattConv12 = 12 WHERE IdProdotto = 'CAV-3G15'");
  ASSERT_TRUE(DMIBbasHooks().ConvQuantitaProdotto);
  for (const auto& [fattore, atteso] : std::vector<std::pair<long double, long double>>{{0, 24}, {3, 6}, {1, 2}}) {
    long double q = 2;
    EXPECT_TRUE(DMIBbasHooks().ConvQuantitaProdotto("CAV-3G15", "CF", fattore, q, false));
    EXPECT_EQ(static_cast<double>(q), static_cast<double>(atteso)) << static_cast<double>(fattore);
  }
  // Destroying mag withdraws the hook, so no later caller can reach a stock object that is gone.
  // This has to be the last step of the test, as mag is empty afterwards.
  mag.reset();
  EXPECT_FALSE(DMIBbasHooks().ConvQuantitaProdotto);
}

TAVO_INSTANTIATE_BACKENDS(DetailQuantitiesTest);

}  // namespace
