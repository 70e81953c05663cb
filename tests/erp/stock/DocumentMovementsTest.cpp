// Stock movements of document rows: the movement head of a delivery note,
// its rows with their stock levels, lot details and batch balances, cost
// details, transfers with their mirrored row, changes and deletions.
#include "LedgerFixture.h"
#include "erp/base/Amounts.h"
#include "erp/base/CodiciDocumento.h"
#include "erp/stock/DMI_BMat.h"
#include "erp/stock/StockDocumentMovements.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XQuery.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDataSetBase.h"
#include "erp/stock/StockMessages.h"

namespace {

using sqlrows::AmountOf;

// Posts a delivery note to stock and checks what is written to the movement, stock level, batch
// and cost tables. Testa writes the movement head and Movimenta one row; Documento runs both for
// the four rows of the note. Operation 2 inserts, 1 changes and 3 deletes, and a change or
// deletion must first reverse what was posted. The tests alter the document with SQL between
// calls, so the helpers reopen their datasets and locate the record again each time.
constexpr int kTesta = 500;
constexpr int kCavo = 5001, kVite = 5002, kDadi = 5003, kServizio = 5004;

class DocumentMovementsTest : public stocktest::LedgerTest {
 protected:
  // Builds one delivery note with four rows: a cable with two batches, screws sold by the box,
  // returned nuts and a service. The tests count on this mix, for instance three movements out of
  // four rows.
  void SetUp() override {
    LedgerTest::SetUp();
    if (!company) return;
    auto client = [&](const char* table, const char* empty) {
      return stocktest::TabellaClient(company.get(), table, empty);
    };
    testaMov = client("MovMagazzinoT", "Esercizio = -1");
    partite = client("PartiteMaga", "IdProdotto = ''");
    movD = client("MovMagazzinoD", "KMovMag = -1");
    testa = client("BolleCliTeste", "KBolleCliT = -1");
    righe = client("BolleCliRighe", "KBolleCliR = -1");
    // Load type 10 makes TRASP a product that isn't kept in stock, so its row is accepted but
    // produces no movement.
    Exec("UPDATE Articoli SET FlTipoCarico = 10 WHERE IdProdotto = 'TRASP'");
    // ProtMagazzino 7 becomes the protocol of the movement head and rows, and number 123 with
    // causal DV gives the reference DV-000123. IdMagArrivo is 0, so the transfer tests set an
    // arrival warehouse themselves.
    Exec(QStringLiteral("INSERT INTO BolleCliTeste (KBolleCliT, IdClienteTp, IdCliente, Anno, Serie, Numero, IdCausale,"
                        " DataDocumento, IdDivisa, Cambio, ProtMagazzino, IdMagArrivo, ScontoPagamento)"
                        " VALUES (%1, 'C', 'C0001', 2026, 1, 123, 'DV', '2026-06-15 00:00:00.000', 'EUR', 1, 7, 0, 0)")
             .arg(kTesta));
    Riga(kCavo, 10, "CAV-3G15", "MT", 1, 25, 0.98, 24.50);
    // Two boxes at a factor of 100 are 200 pieces in stock, while the document quantity stays 2.
    // The nuts in the next row are a return, with quantity, price and value all negative.
    Riga(kVite, 10, "VIT-M6X20", "CF", 100, 2, 8.5, 17);
    Riga(kDadi, 19, "DAD-M6", "NR", 1, -5, -0.10, -0.50);
    Riga(kServizio, 10, "TRASP", "NR", 1, 1, 12, 12);
    Dettaglio(9001, kCavo, "C26010001", 15);
    Dettaglio(9002, kCavo, "C26030002", 10);
  }
  // The datasets work on the company database and so are closed and released before the base class
  // takes it down. A pointer can still be null when SetUp returned early, hence the test before
  // Close.
  void TearDown() override {
    for (auto* t : {testaMov.get(), partite.get(), movD.get(), testa.get(), righe.get()})
      if (t) t->Close();
    testaMov.reset();
    partite.reset();
    movD.reset();
    testa.reset();
    righe.reset();
    LedgerTest::TearDown();
  }

  // NumOrdine is derived from the key, so row 5001 becomes 1. ImportoNN and ControvaloreNN get the
  // same value; a test that needs them to differ, such as the one for the payment discount,
  // updates one of them afterwards.
  void Riga(int k, int tipoRigo, const char* prodotto, const char* um, long double fattore, long double q,
            long double prezzo, long double valore, int magazzino = 1) {
    company->ExecSQL(
        "INSERT INTO BolleCliRighe (KBolleCliR, KBolleCliT, NumOrdine, TipoRigo, IdProdotto, IdUm,"
        " FattConvProd, Quantita, Prezzo, ImportoNN, ControvaloreNN, IdIva, IdMagazzino)"
        " VALUES (:K, :T, :N, :R, :P, :U, :F, :Q, :Pr, :V, :V, '22', :M)",
        {{"K", k},
         {"T", kTesta},
         {"N", k - 5000},
         {"R", tipoRigo},
         {"P", prodotto},
         {"U", um},
         {"F", sqlrows::DecimalText(fattore)},
         {"Q", sqlrows::DecimalText(q)},
         {"Pr", sqlrows::DecimalText(prezzo)},
         {"V", sqlrows::DecimalText(valore)},
         {"M", magazzino}});
  }
  // These are the document's own lines, type 0 and keyed by the document row. Posting the row
  // writes a second set as type 99, keyed by the movement, and the tests count that set
  // separately.
  void Dettaglio(int k, int rigo, const char* lotto, long double q) {
    company->ExecSQL(
        "INSERT INTO DettQtaDoc (KDettQta, FlTipoDocumento, KTestaDoc, KRigoDoc, IdVariante, Gruppo,"
        " IdLotto, IdDimensioneD, Quantita, Prezzo) VALUES (:K, 0, :T, :R, '', '', :L, '', :Q, 0)",
        {{"K", k}, {"T", kTesta}, {"R", rigo}, {"L", lotto}, {"Q", sqlrows::DecimalText(q)}});
  }
  // The head is read again from the database on each call, so an UPDATE made by the test is seen.
  // The causal passed here is the stock causal SV, not the DV that the document carries.
  bool Testa(int op, const QString& causale = "SV") {
    testa->Close();
    testa->Open();
    EXPECT_TRUE(testa->Locate("KBolleCliT", kTesta));
    testaMov->Close();
    testaMov->Open();
    return GeneraTestaMovMagazzino(op, tipodoc::kBollaCliente, causale, testa.get(), testaMov.get(), 1, 1);
  }
  // Works on a single row and doesn't write the movement head, so a test can post a row after
  // changing the document head and see whether the new values are picked up. Both document
  // datasets must stand on their record when the writer is called.
  bool Movimenta(int op, int k, const QString& causale = "SV", bool dettCosti = false) {
    testa->Close();
    testa->Open();
    EXPECT_TRUE(testa->Locate("KBolleCliT", kTesta));
    righe->Close();
    righe->Open();
    EXPECT_TRUE(righe->Locate("KBolleCliR", k));
    // The target tables are reopened so that the writer doesn't work on records read before the
    // test's own SQL. The Active test covers datasets that are already closed.
    for (auto* t : {mov.get(), esist.get(), partite.get(), movD.get()}) {
      if (t->Active()) t->Close();
      t->Open();
    }
    return GeneraMovimentoMagazzino(op, tipodoc::kBollaCliente, causale, "MERCE", dettCosti, testa.get(), righe.get(),
                                    mov.get(), esist.get(), partite.get(), movD.get(), nullptr, nullptr);
  }
  // The head goes first, as in a real posting. Movimenta stands on the left of &&, so the
  // remaining rows are still processed after one has failed; with the operands swapped, the first
  // failure would skip them.
  bool Documento(int op) {
    bool ok = Testa(op);
    for (int k : {kCavo, kVite, kDadi, kServizio}) ok = Movimenta(op, k) && ok;
    return ok;
  }
  // SubNumOrdine 0 is the row's own movement and 1 the mirrored row of a transfer. When there is
  // no such movement the value is null, which is how the tests prove that a row wrote nothing or
  // was removed.
  QVariant Mov(const char* col, int k, int sub = 0) {
    return company->ScalarValue(QStringLiteral("SELECT %1 FROM MovMagazzino WHERE FlTipoDocum = 0 AND KRigoDoc = :K"
                                               " AND SubNumOrdine = :S")
                                    .arg(QLatin1String(col)),
                                {{"K", k}, {"S", sub}});
  }
  long double MovNum(const char* col, int k, int sub = 0) { return AmountOf(Mov(col, k, sub)); }
  long double Esistenza(const char* prodotto, int magazzino = 1) {
    return AmountOf(Livello("Esistenza", QString::fromLatin1(prodotto), magazzino));
  }
  // Reads one balance row, that of year 2026 and warehouse 1, and not a sum. A batch moved in
  // another warehouse wouldn't show here.
  long double Saldo(const char* col, const char* lotto) {
    return AmountOf(company->ScalarValue(QStringLiteral("SELECT %1 FROM LottiSaldi WHERE IdProdotto = 'CAV-3G15'"
                                                        " AND IdLotto = :L AND Esercizio = 2026 AND IdMagazzino = 1")
                                             .arg(QLatin1String(col)),
                                         {{"L", lotto}}));
  }
  void Aggiorna(const char* sql) { Exec(QString::fromLatin1(sql)); }

  // testa and righe are the document being read; testaMov, partite and movD are written by the
  // posting, together with mov and esist from the base fixture.
  std::unique_ptr<TXClientTable> testaMov, partite, movD, testa, righe;
};

// Inserts the whole note and follows each kind of row to its movement and stock level. The
// presenter must stay empty, so even a warning makes the test fail.
TEST_P(DocumentMovementsTest, DeliveryNoteMovesEachProductRow) {
  ASSERT_TRUE(Documento(2)) << Shown().join('|').toStdString();
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovMagazzinoT WHERE Esercizio = 2026 AND Protocollo = 7"), 1);
  EXPECT_EQ(company->ScalarValue("SELECT RifDocumento FROM MovMagazzinoT").toString(), "DV-000123");
  EXPECT_EQ(Int("SELECT InternalTS FROM MovMagazzinoT"), 1);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovMagazzino"), 3);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovMagazzino WHERE SubNumOrdine <> 0 OR Protocollo <> 7 OR Esercizio <> 2026"),
            0);
  EXPECT_EQ(Mov("IdProdotto", kVite).toString(), "VIT-M6X20");
  // The movement counts in the product's unit, 2 boxes of 100 being 200, while QuantitaDoc keeps
  // the 2 of the document.
  EXPECT_EQ(MovNum("Quantita", kVite), 200);
  EXPECT_EQ(MovNum("QuantitaDoc", kVite), 2);
  EXPECT_EQ(MovNum("Quantita", kDadi), -5);
  EXPECT_EQ(MovNum("QuantitaDoc", kDadi), -5);
  EXPECT_EQ(Mov("IdCausale", kDadi).toString(), "SV");
  // The document row has a price of -0.10 and a quantity of -5. The movement keeps the negative
  // quantity but a positive price, and unloading -5 raises the stock to 5.
  EXPECT_EQ(MovNum("Prezzo", kDadi), 0.10L);
  EXPECT_TRUE(Mov("KMovMag", kServizio).isNull());
  EXPECT_EQ(Esistenza("CAV-3G15"), -25);
  EXPECT_EQ(Esistenza("VIT-M6X20"), -200);
  EXPECT_EQ(Esistenza("DAD-M6"), 5);
  const int kMovCavo = Mov("KMovMag", kCavo).toInt();
  // The two batch lines of the cable are stored again under type 99 with head 0 and the movement's
  // key, and the batch balances of -15 and -10 come from them.
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM DettQtaDoc WHERE FlTipoDocumento = 99 AND KTestaDoc = 0"
                               " AND KRigoDoc = %1")
                    .arg(kMovCavo)),
            2);
  EXPECT_EQ(Saldo("Esistenza", "C26010001"), -15);
  EXPECT_EQ(Saldo("Esistenza", "C26030002"), -10);
  EXPECT_TRUE(presenter->Shown().empty()) << Shown().join('|').toStdString();
}

// What the rows of a document share is read once for that document: the
// rows of another document, and the rows after a new head, read their own
// settings and master data.
// A new movement row is written from a plain record with its columns
// resolved once: every column holds what a row written through the fields
// holds (the defaults of the columns the fill leaves alone included), and
// the movement dataset is left on the row just written either way.
TEST_P(DocumentMovementsTest, ThePlainRecordWritesWhatTheFieldsWrite) {
  // With an arrival warehouse the transfer of the screws writes a mirrored row as well. Three
  // document rows thus give four movements, the number expected at the end.
  Aggiorna("UPDATE BolleCliTeste SET IdMagArrivo = 2");
  // KMovMag is left out because each run draws new keys; every other column of the movement
  // dataset must match between the two runs.
  auto scritte = [&] {
    QStringList righe;
    for (const auto& r : sqlrows::AllRows(*company, "SELECT * FROM MovMagazzino ORDER BY KRigoDoc, SubNumOrdine")) {
      QStringList colonne;
      for (TXField* f : mov->Fields())
        if (f->FieldName() != QLatin1String("KMovMag"))
          colonne << f->FieldName() + '=' + r.Value(f->FieldName()).toString();
      righe << colonne.join(';');
    }
    return righe;
  };
  // Reads the same columns from the dataset's current record and not from the database, to compare
  // what the writer leaves in memory on either path.
  auto corrente = [&] {
    QStringList colonne;
    for (TXField* f : mov->Fields())
      if (f->FieldName() != QLatin1String("KMovMag")) colonne << f->FieldName() + '=' + f->AsString();
    return colonne.join(';');
  };
  // Each run works inside a transaction and rolls it back after taking its copies, so the second
  // starts from the same data as the first. Without the rollback it would meet the movements and
  // stock levels of the first.
  auto genera = [&](bool campi) {
    company->StartTransaction();
    EXPECT_TRUE(Testa(2));
    bool ok = true;
    for (int k : {kCavo, kDadi, kVite}) {
      if (campi) mov->AfterPost = [](TDataSet*) {};  // a handler: written through the fields
      ok = Movimenta(2, k, k == kVite ? QStringLiteral("TR") : QStringLiteral("SV")) && ok;
    }
    EXPECT_TRUE(ok) << Shown().join('|').toStdString();
    EXPECT_EQ(mov->State(), dsBrowse);
    EXPECT_EQ(mov->UltimaIstruzione().left(24), "INSERT INTO MovMagazzino");
    const QStringList righe = scritte();
    const QString ultima = corrente();
    // The screws come last and with causal TR, so the last record written is their mirrored row.
    // The dataset must stand on it, which the query confirms by SubNumOrdine 1 for the current
    // key.
    const int chiave = mov->FieldByName("KMovMag")->AsInteger();
    EXPECT_EQ(
        Int(QStringLiteral("SELECT COUNT(*) FROM MovMagazzino WHERE KMovMag = %1 AND SubNumOrdine = 1").arg(chiave)),
        1);
    company->Rollback();
    mov->AfterPost = nullptr;
    return std::make_pair(righe, ultima);
  };
  const auto record = genera(false);
  const auto campi = genera(true);
  ASSERT_EQ(record.first.size(), 4);
  EXPECT_EQ(record.first, campi.first);
  EXPECT_EQ(record.second.toStdString(), campi.second.toStdString());
}

// Posts the first note, then a row of a second one with its own number, causal and protocol, then
// changes the first again. The unit of the screws changes from NR to KG in between, which would
// expose settings carried over from one document to the other.
TEST_P(DocumentMovementsTest, EachDocumentsRowsReadTheirOwnHeadSettings) {
  ASSERT_TRUE(Documento(2)) << Shown().join('|').toStdString();
  EXPECT_EQ(Mov("RifDocumento", kVite).toString(), "DV-000123");
  EXPECT_EQ(Mov("IdUm", kVite).toString(), "NR");
  Exec("UPDATE Articoli SET IdUm1 = 'KG' WHERE IdProdotto = 'VIT-M6X20'");
  // A second delivery note, number 124 with causal DT on the transfer, its
  // row moved without a head of its own in between.
  Exec(
      "INSERT INTO BolleCliTeste (KBolleCliT, IdClienteTp, IdCliente, Anno, Serie, Numero, IdCausale, DataDocumento,"
      " IdDivisa, Cambio, ProtMagazzino, IdMagArrivo, ScontoPagamento)"
      " VALUES (501, 'C', 'C0001', 2026, 1, 124, 'DT', '2026-06-15 00:00:00.000', 'EUR', 1, 8, 0, 0)");
  // The row has the same product as row 5002, so product data kept from the first document would
  // show up here as unit NR in place of KG.
  company->ExecSQL(
      "INSERT INTO BolleCliRighe (KBolleCliR, KBolleCliT, NumOrdine, TipoRigo, IdProdotto, IdUm,"
      " FattConvProd, Quantita, Prezzo, ImportoNN, ControvaloreNN, IdIva, IdMagazzino)"
      " VALUES (5101, 501, 1, 10, 'VIT-M6X20', 'CF', 100, 1, 8.5, 8.5, 8.5, '22', 1)");
  testa->Close();
  testa->Open();
  ASSERT_TRUE(testa->Locate("KBolleCliT", 501));
  righe->Close();
  righe->Open();
  ASSERT_TRUE(righe->Locate("KBolleCliR", 5101));
  for (auto* t : {mov.get(), esist.get()}) {
    t->Close();
    t->Open();
  }
  ASSERT_TRUE(GeneraMovimentoMagazzino(2, tipodoc::kBollaCliente, "SV", "MERCE", false, testa.get(), righe.get(),
                                       mov.get(), esist.get(), partite.get(), movD.get(), nullptr, nullptr))
      << Shown().join('|').toStdString();
  EXPECT_EQ(Mov("RifDocumento", 5101).toString(), "DT-000124");
  EXPECT_EQ(Int("SELECT Protocollo FROM MovMagazzino WHERE KRigoDoc = 5101"), 8);
  EXPECT_EQ(Mov("IdUm", 5101).toString(), "KG");
  // The cable becomes a service: the first document's rows, after a new
  // head, take its movement back.
  Exec("UPDATE Articoli SET FlTipoCarico = 10 WHERE IdProdotto = 'CAV-3G15'");
  // A reference layout set afterwards: the next head of the first document
  // and its rows follow it.
  Exec("INSERT INTO CfgRifDocs ( FlTipoDocumento, IdCausale, FlTipoRifDoc ) VALUES ( 0, 'DV', 1 )");
  ASSERT_TRUE(Documento(1)) << Shown().join('|').toStdString();
  // The head written anew follows the layout just configured and gives DV/123 in place of
  // DV-000123, and the screws' row takes the same text. The cable's movement is gone and its stock
  // is back to 0, because the change reversed the posting before finding that the product keeps no
  // stock.
  EXPECT_EQ(company->ScalarValue("SELECT RifDocumento FROM MovMagazzinoT WHERE Protocollo = 7").toString(), "DV/123");
  EXPECT_EQ(Mov("RifDocumento", kVite).toString(), "DV/123");
  EXPECT_EQ(Mov("IdUm", kVite).toString(), "KG");
  EXPECT_TRUE(Mov("KMovMag", kCavo).isNull());
  EXPECT_EQ(Esistenza("CAV-3G15"), 0);
}

// What the rows of a document share is kept by its head's values: a head
// value changed since the last row, with no head posted in between, is what
// the next row reads.
TEST_P(DocumentMovementsTest, ARowSeesAChangedHeadValue) {
  ASSERT_TRUE(Documento(2)) << Shown().join('|').toStdString();
  EXPECT_EQ(Mov("RifDocumento", kVite).toString(), "DV-000123");
  const struct {
    const char* change;
    const char* riferimento;
  } cases[] = {
      {"UPDATE BolleCliTeste SET Numero = 125", "DV-000125"},
      {"UPDATE BolleCliTeste SET IdCausale = 'DT'", "DT-000125"},
  };
  // The changes add up: the second case still has number 125 from the first, hence DT-000125. Only
  // the row is posted in each pass, and the count of one shows that it was rewritten and not added
  // again.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    Exec(c.change);
    ASSERT_TRUE(Movimenta(1, kVite)) << Shown().join('|').toStdString();
    EXPECT_EQ(Mov("RifDocumento", kVite).toString(), c.riferimento);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM MovMagazzino WHERE KRigoDoc = " + QString::number(kVite)), 1);
  }
}

// The causal is set to take VAT out of the prices, and one row gets an extra transport cost. The
// value of that row becomes goods plus cost, and its stock price is worked out from this value and
// not from the price on the document.
TEST_P(DocumentMovementsTest, PricesNetOfVatPaymentDiscountAndCostDetails) {
  Aggiorna("UPDATE CausaliBolleCli SET FlScorporo = 1 WHERE IdCausale = 'DV'");
  company->ExecSQL(
      "INSERT INTO DettCostiDoc (FlTipoDocumento, KRigoDoc, IdCosto, IdConto, IdDivisa, Cambio,"
      " ImportoDivisa, Importo) VALUES (0, :K, 'TRASPORTO', '', 'EUR', 1, 3, 3)",
      {{"K", kVite}});
  ASSERT_TRUE(Testa(2));
  ASSERT_TRUE(Movimenta(2, kVite, "SV", true)) << Shown().join('|').toStdString();
  // 17 with VAT at 22 % is 13.93 net; the transport cost adds 3.
  EXPECT_EQ(MovNum("Valore", kVite), 16.93L);
  // The price at the currency's price decimals; the stock price follows the value.
  EXPECT_EQ(MovNum("Prezzo", kVite), 6.9672L);
  EXPECT_EQ(MovNum("PrezzoMov", kVite), ArrotondaValore(FormatiApplicazione().GetDecimali(fnPrezzoIT), 16.93L / 200));
  const int k = Mov("KMovMag", kVite).toInt();
  // The value of 16.93 is split into two cost rows, 13.93 for the goods under MERCE and 3 under
  // TRASPORTO, which add up to the movement's value.
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM MovMagazzinoD WHERE KMovMag = %1").arg(k)), 2);
  EXPECT_EQ(AmountOf(company->ScalarValue(
                QStringLiteral("SELECT Importo FROM MovMagazzinoD WHERE KMovMag = %1 AND IdCosto = 'MERCE'").arg(k))),
            13.93L);
  EXPECT_EQ(
      AmountOf(company->ScalarValue(
          QStringLiteral("SELECT Importo FROM MovMagazzinoD WHERE KMovMag = %1 AND IdCosto = 'TRASPORTO'").arg(k))),
      3);
  // Without extra costs the stock price is the row's net of VAT.
  ASSERT_TRUE(Movimenta(2, kCavo)) << Shown().join('|').toStdString();
  EXPECT_EQ(MovNum("PrezzoMov", kCavo), ArrotondaValore(FormatiApplicazione().GetDecimali(fnPrezzoIT), 0.98L / 1.22L));
  // The row's 24.50 divided by 1.22 is 20.0819 and is rounded to 20.08.
  EXPECT_EQ(MovNum("Valore", kCavo), 20.08L);
  // Reversing the row takes its cost details away.
  ASSERT_TRUE(Movimenta(3, kVite, "SV", true));
  // The count covers the whole table. The cable was posted without cost details, so nothing of its
  // own could remain here.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovMagazzinoD"), 0);
  EXPECT_EQ(Esistenza("VIT-M6X20"), 0);
}

TEST_P(DocumentMovementsTest, PaymentDiscountGivesValueOverQuantity) {
  Aggiorna("UPDATE BolleCliTeste SET ScontoPagamento = 2");
  // The row's 17 less the 2 % payment discount is 16.66. The price on the row stays at 8.5 per
  // box, so the stock price has to come from the value: 16.66 over 200 pieces is 0.0833.
  Aggiorna("UPDATE BolleCliRighe SET ControvaloreNN = 16.66 WHERE KBolleCliR = 5002");
  ASSERT_TRUE(Testa(2));
  ASSERT_TRUE(Movimenta(2, kVite));
  EXPECT_EQ(MovNum("Valore", kVite), 16.66L);
  EXPECT_EQ(MovNum("PrezzoMov", kVite), ArrotondaValore(FormatiApplicazione().GetDecimali(fnPrezzoIT), 16.66L / 200));
}

// A return row of -4 nuts at -2.00 on a causal that unloads: its stock
// price is positive whichever step set it, so the level's last and unload
// prices never turn negative.
TEST_P(DocumentMovementsTest, AReturnRowKeepsAPositiveStockPrice) {
  struct Caso {
    const char* nome;
    long double scontoPagamento, controvalore, prezzoMov;
  };
  // Both ways to the stock price start from negative figures. Without a discount the row's price
  // of -2 gives 2; with 2 % off, the value is -7.84, and divided by -4 pieces it gives 1.96.
  const Caso casi[] = {{"the row's price", 0, -8, 2}, {"value over quantity", 2, -7.84L, 1.96L}};
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.nome);
    // Each case starts without stock levels and heads from the one before, and the loop ends by
    // deleting the movement. Levels left over would hide a negative price set by the current case.
    Exec("DELETE FROM EsistenzeArt");
    Exec("DELETE FROM MovMagazzinoT");
    company->ExecSQL("UPDATE BolleCliTeste SET ScontoPagamento = :S", {{"S", sqlrows::DecimalText(c.scontoPagamento)}});
    company->ExecSQL(
        "UPDATE BolleCliRighe SET Quantita = -4, Prezzo = -2, ImportoNN = :V, ControvaloreNN = :V"
        " WHERE KBolleCliR = :K",
        {{"V", sqlrows::DecimalText(c.controvalore)}, {"K", kDadi}});
    ASSERT_TRUE(Testa(2));
    ASSERT_TRUE(Movimenta(2, kDadi)) << Shown().join('|').toStdString();
    EXPECT_EQ(MovNum("Quantita", kDadi), -4);
    EXPECT_EQ(MovNum("Valore", kDadi), c.controvalore);
    EXPECT_EQ(MovNum("PrezzoMov", kDadi), c.prezzoMov);
    EXPECT_EQ(MovNum("Prezzo", kDadi), 2);
    EXPECT_EQ(Esistenza("DAD-M6"), 4);
    EXPECT_GE(AmountOf(Livello("PrezzoScarico")), 0);
    EXPECT_GE(AmountOf(Livello("PrezzoUltMov")), 0);
    // Asks for the unload price as well as the stored columns, because a later unload would be
    // valued with what this call answers.
    EXPECT_GE(mag->CalcolaPrezzoScarico(2, 0, 2026, 0, 0, "DAD-M6", stocktest::Day(2026, 12, 31), true), 0);
    ASSERT_TRUE(Movimenta(3, kDadi));
  }
}

// Three refusals in a row: an unknown stock causal, an unknown product and a quantity that can't
// be converted. Each must answer false and leave its reason as the first message.
TEST_P(DocumentMovementsTest, RefusalsAreCollectedAndAnswerFalse) {
  ASSERT_TRUE(Testa(2));
  // The caller's rollback leaves nothing of the refused row.
  company->StartTransaction();
  EXPECT_FALSE(Movimenta(2, kVite, "XX"));
  company->Rollback();
  EXPECT_EQ(Shown().value(0), "Causale di magazzino <XX> non valida");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovMagazzino"), 0);

  presenter->Clear();
  Aggiorna("UPDATE BolleCliRighe SET IdProdotto = 'ZZ' WHERE KBolleCliR = 5002");
  EXPECT_FALSE(Movimenta(2, kVite));
  EXPECT_EQ(Shown().value(0), stockmsg::ProdottoNonEsistente("ZZ"));

  // A unit the stock rules refuse to convert names the row and the document.
  presenter->Clear();
  Aggiorna("UPDATE BolleCliRighe SET IdProdotto = 'VIT-M6X20' WHERE KBolleCliR = 5002");
  // Replaces a single rule of the stock object and inherits the rest, so the row goes through
  // normal processing up to the conversion and fails there.
  struct SenzaConversione : TDMIBMag {
    bool ConvQuantitaProdotto(const QString&, const QString&, long double, long double&, bool) override {
      return false;
    }
  };
  SenzaConversione rifiuta;
  rifiuta.SetDatabase(company.get());
  // The writer reaches the stock rules through this global pointer. It is set back to mag straight
  // after the call, before the results are checked, because rifiuta is a local object and must not
  // be reachable once the test ends.
  DMIBMag = &rifiuta;
  const bool ok = Movimenta(2, kVite);
  DMIBMag = mag.get();
  EXPECT_FALSE(ok);
  EXPECT_EQ(Shown().value(0),
            "Impossibile convertire quantità.\nCodice articolo: VIT-M6X20\n"
            "Documento: 2026-DV-123 del 15/06/2026");
}

// The causal TR unloads warehouse 1 and its counterpart TA loads warehouse 2, with the two
// warehouses exchanged on the mirrored row. Stock moves by -200 and +200, so the total over both
// stays the same.
TEST_P(DocumentMovementsTest, TransferWritesTheMirroredRow) {
  Aggiorna("UPDATE BolleCliTeste SET IdMagArrivo = 2");
  ASSERT_TRUE(Testa(2, "TR"));
  ASSERT_TRUE(Movimenta(2, kVite, "TR")) << Shown().join('|').toStdString();
  EXPECT_EQ(Mov("IdCausale", kVite, 0).toString(), "TR");
  EXPECT_EQ(Mov("IdMagazzino1", kVite, 0).toInt(), 1);
  EXPECT_EQ(Mov("IdMagazzino2", kVite, 0).toInt(), 2);
  EXPECT_EQ(Mov("IdCausale", kVite, 1).toString(), "TA");
  EXPECT_EQ(Mov("IdMagazzino1", kVite, 1).toInt(), 2);
  EXPECT_EQ(Mov("IdMagazzino2", kVite, 1).toInt(), 1);
  EXPECT_EQ(Esistenza("VIT-M6X20", 1), -200);
  EXPECT_EQ(Esistenza("VIT-M6X20", 2), 200);

  // Changed to a plain unload: the mirrored row is reversed and deleted.
  ASSERT_TRUE(Movimenta(1, kVite, "SV")) << Shown().join('|').toStdString();
  // With causal SV there is no second side any more. Warehouse 2 returns to 0, and warehouse 1
  // stays at -200 because the old unload is reversed and an equal one is posted.
  EXPECT_TRUE(Mov("KMovMag", kVite, 1).isNull());
  EXPECT_EQ(Esistenza("VIT-M6X20", 2), 0);
  EXPECT_EQ(Esistenza("VIT-M6X20", 1), -200);
}

// The head has arrival warehouse 0, so both rows fall back to the row's warehouse 1. Their -200
// and +200 cancel out and the stock stays at 0.
TEST_P(DocumentMovementsTest, TransferWithoutArrivalKeepsTheRowsWarehouse) {
  ASSERT_TRUE(Testa(2, "TR"));
  ASSERT_TRUE(Movimenta(2, kVite, "TR"));
  for (int sub : {0, 1}) {
    EXPECT_EQ(Mov("IdMagazzino1", kVite, sub).toInt(), 1);
    EXPECT_EQ(Mov("IdMagazzino2", kVite, sub).toInt(), 1);
  }
  EXPECT_EQ(Esistenza("VIT-M6X20", 1), 0);
}

// A change must undo the old posting before it writes the new one. The screws go from 2 boxes to 3
// and end at -300; without the reversal they would stand at -500.
TEST_P(DocumentMovementsTest, ChangeAndDeletionReverseWhatWasPosted) {
  ASSERT_TRUE(Documento(2));
  Aggiorna("UPDATE BolleCliRighe SET Quantita = 3 WHERE KBolleCliR = 5002");
  ASSERT_TRUE(Movimenta(1, kVite));
  EXPECT_EQ(MovNum("Quantita", kVite), 300);
  EXPECT_EQ(Esistenza("VIT-M6X20"), -300);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovMagazzino WHERE KRigoDoc = 5002"), 1);

  // The cable changed: its lot postings go back before the new ones.
  Aggiorna("UPDATE DettQtaDoc SET Quantita = 5 WHERE KDettQta = 9002");
  // The row's 20 matches the batch lines, 15 unchanged plus 5, and 20 at 0.98 is 19.60. The
  // balances then show -15 and -5, and two stored lines rather than four show that the old ones
  // were replaced.
  Aggiorna("UPDATE BolleCliRighe SET Quantita = 20, ControvaloreNN = 19.60 WHERE KBolleCliR = 5001");
  ASSERT_TRUE(Movimenta(1, kCavo));
  EXPECT_EQ(Saldo("Esistenza", "C26010001"), -15);
  EXPECT_EQ(Saldo("Esistenza", "C26030002"), -5);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM DettQtaDoc WHERE FlTipoDocumento = 99"), 2);

  // A transfer row deleted: both rows go, stock back to nothing.
  ASSERT_TRUE(Movimenta(1, kDadi, "TR"));
  // The nuts were posted as a plain unload before. Changing them with causal TR adds the mirrored
  // row, so the deletion that follows has two rows to take back.
  EXPECT_FALSE(Mov("KMovMag", kDadi, 1).isNull());
  ASSERT_TRUE(Movimenta(3, kDadi, "TR"));
  EXPECT_TRUE(Mov("KMovMag", kDadi, 0).isNull());
  EXPECT_TRUE(Mov("KMovMag", kDadi, 1).isNull());
  EXPECT_EQ(Esistenza("DAD-M6"), 0);

  // A deletion that finds no mirrored row only informs.
  ASSERT_TRUE(Movimenta(1, kDadi, "TR"));
  Aggiorna("DELETE FROM MovMagazzino WHERE KRigoDoc = 5003 AND SubNumOrdine = 1");
  // Messages of the earlier steps would spoil the comparison with a one-element list. The call
  // still answers true: a missing mirrored row is reported but doesn't stop the deletion.
  presenter->Clear();
  ASSERT_TRUE(Movimenta(3, kDadi, "TR"));
  EXPECT_EQ(Shown(), QStringList{stockmsg::kMovimentoNonTrovato});
}

TEST_P(DocumentMovementsTest, HeaderUpdateAndDeletionWithRowsOfOtherDocuments) {
  ASSERT_TRUE(Documento(2));
  // Posting the head again raises InternalTS from 1 to 2 and keeps a single head, which tells an
  // update from a deletion followed by a new insert.
  ASSERT_TRUE(Testa(1));
  EXPECT_EQ(Int("SELECT InternalTS FROM MovMagazzinoT"), 2);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovMagazzinoT"), 1);
  // The document's own rows go first; the cable is left as if another document's.
  for (int k : {kVite, kDadi, kServizio}) ASSERT_TRUE(Movimenta(3, k));
  // The cable's movement is still attached to protocol 7. Deleting the head takes it along with
  // its batch lines, and reverses the stock and batch balances, so nothing is left pointing to a
  // missing head; the user is told through one confirmation.
  ASSERT_TRUE(Testa(3)) << Shown().join('|').toStdString();
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovMagazzinoT"), 0);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovMagazzino"), 0);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM DettQtaDoc WHERE FlTipoDocumento = 99"), 0);
  EXPECT_EQ(Esistenza("CAV-3G15"), 0);
  EXPECT_EQ(Saldo("Esistenza", "C26010001"), 0);
  ASSERT_EQ(presenter->KeyConfirmations().size(), 1u);
  EXPECT_EQ(presenter->KeyConfirmations()[0].text,
            "Attenzione sono state cancellate altre righe di magazzino collegate al movimento, ma non appartenenti al "
            "documento corrente.");
  // Nothing left: the deletion finds no header and does nothing.
  EXPECT_TRUE(Testa(3));
}

TEST_P(DocumentMovementsTest, HeaderFromAMovementRow) {
  // An update of a header not written yet inserts it.
  ASSERT_TRUE(Testa(1));
  EXPECT_EQ(Int("SELECT InternalTS FROM MovMagazzinoT WHERE Esercizio = 2026 AND Protocollo = 7"), 1);
  ASSERT_TRUE(Movimenta(2, kVite));
  // Removes the head behind the writer's back and leaves its row in place. The head can then be
  // rebuilt from the movement row, on which mov must be positioned beforehand.
  Exec("DELETE FROM MovMagazzinoT");
  ASSERT_TRUE(mov->Locate("KMovMag", Mov("KMovMag", kVite).toInt()));
  // The head table is handed over closed, so the call can't rely on the caller having opened it.
  testaMov->Close();
  ASSERT_TRUE(GeneraTestaMovMagazzinoDaRigo(mov.get(), testaMov.get()));
  EXPECT_EQ(
      company->ScalarValue("SELECT IdCausale FROM MovMagazzinoT WHERE Esercizio = 2026 AND Protocollo = 7").toString(),
      "SV");
  // The same head again: refused by its key, reported as information.
  EXPECT_FALSE(GeneraTestaMovMagazzinoDaRigo(mov.get(), testaMov.get()));
  ASSERT_FALSE(presenter->Shown().empty());
  EXPECT_TRUE(Shown().last().startsWith(stockmsg::kErroreTestaMovimento));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovMagazzinoT"), 1);
}

// A return of -4 on an unload causal raises the batch from 50 to 54, and deleting it must restore
// every total. Comparing the five columns catches a reversal that gets the balance right but adds
// to the load side what was taken from the unload side.
TEST_P(DocumentMovementsTest, ReturnOfALotLeavesItsBalanceAsItWas) {
  Aggiorna(
      "UPDATE BolleCliRighe SET TipoRigo = 19, Quantita = -4, Prezzo = -0.98, ControvaloreNN = -3.92"
      " WHERE KBolleCliR = 5001");
  Aggiorna("DELETE FROM DettQtaDoc WHERE KDettQta = 9002");
  Aggiorna("UPDATE DettQtaDoc SET Quantita = -4 WHERE KDettQta = 9001");
  // The starting balance is consistent: 60 loaded less 10 unloaded is 50 on hand. The amounts 55.5
  // and 9.8 aren't zero, so a value left changed by the reversal would show.
  Exec(
      "INSERT INTO LottiSaldi (Esercizio, IdMagazzino, IdProdotto, Variante, Gruppo, IdLotto, IdDimensioneD, Esistenza,"
      " RIQta, RIValore, QtaCarico, ProgrCaricoVal, QtaScarico, ProgrScaricoVal) VALUES (2026, 1, 'CAV-3G15', '', '',"
      " 'C26010001', '', 50, 0, 0, 60, 55.5, 10, 9.8)");
  const char* colonne[] = {"Esistenza", "QtaCarico", "ProgrCaricoVal", "QtaScarico", "ProgrScaricoVal"};
  std::vector<long double> prima;
  for (const char* c : colonne) prima.push_back(Saldo(c, "C26010001"));
  ASSERT_TRUE(Testa(2));
  ASSERT_TRUE(Movimenta(2, kCavo)) << Shown().join('|').toStdString();
  EXPECT_EQ(MovNum("Quantita", kCavo), -4);
  EXPECT_EQ(Esistenza("CAV-3G15"), 4);
  EXPECT_EQ(Saldo("Esistenza", "C26010001"), 54);
  ASSERT_TRUE(Movimenta(3, kCavo));
  for (size_t i = 0; i < prima.size(); ++i) EXPECT_EQ(Saldo(colonne[i], "C26010001"), prima[i]) << colonne[i];
  EXPECT_EQ(Esistenza("CAV-3G15"), 0);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM DettQtaDoc WHERE FlTipoDocumento = 99"), 0);
}

// For a company set up without stock the functions answer true and write nothing. The caller can
// go on saving its document without knowing about the setting.
TEST_P(DocumentMovementsTest, CompanyWithoutStockWritesNothing) {
  Opzione("BBAS", "01", "FlTipoMagazzini=2");
  EXPECT_TRUE(Documento(2));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovMagazzinoT"), 0);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovMagazzino"), 0);
}

// Follows two serials through insertion, change and deletion of a row, then once more with serials
// switched off. One is in stock beforehand and the other was never loaded, so they must return to
// different states at the end.
TEST_P(DocumentMovementsTest, SerialsFollowTheMovementRows) {
  constexpr int kTrapano = 5005;
  std::unique_ptr<TDMIBMat> mat(CreaDMIBMat(nullptr));
  mat->SetDatabase(company.get());
  Exec("DELETE FROM Configurazioni WHERE Modulo = 'SMAT'");
  Exec(
      "INSERT INTO Configurazioni (Modulo, NumConfig, Opzioni, FlStatoTrf, kPostIN, kTrasferimento)"
      " VALUES ('SMAT', '01', 'FlGesMatricole=1', 0, 0, 0)");
  ValoriConfigImposti.clear();  // the company initialisation keeps serials off
  // The settings already read are dropped so that the new SMAT row is used. The same call is
  // needed later, when the option is switched off with SQL.
  XZT4Config->Clear();
  Riga(kTrapano, 10, "TRP-18V", "NR", 1, 2, 89, 178);
  // Both serials of the row: one in stock, one never loaded.
  Exec(
      "INSERT INTO MovMagazzino (KMovMag, IdCausale, IdProdotto, IdMagazzino1, Quantita, DataMovimento, Protocollo)"
      " VALUES (900, 'CA', 'TRP-18V', 1, 1, '2026-02-01 00:00:00.000', 1)");
  int kDett = 100;
  // The counter gives each line its own key, starting at 101. The movement argument is 1 for a
  // load and -1 for an unload, and the parameter kTesta hides the constant of the same name.
  auto serial = [&](int tipo, int kTesta, int kRigo, int movimento, const char* codice) {
    company->ExecSQL(
        "INSERT INTO MATDettMatricole (KDettMat, FlTipoDocumento, KTestaDoc, KRigoDoc, KDettDoc,"
        " FlTipoMovimento, IdProdotto, IdMagazzino, IdMatricola, Quantita, KDettMatEva)"
        " VALUES (:K, :T, :H, :R, 0, :M, 'TRP-18V', 1, :S, 1, 0)",
        {{"K", ++kDett}, {"T", tipo}, {"H", kTesta}, {"R", kRigo}, {"M", movimento}, {"S", codice}});
  };
  // Movement 900 loads the first serial, and the call after it brings the serial's state into line
  // with that. The second serial gets no load, which causes the warning expected after the
  // posting.
  serial(99, 0, 900, 1, "TR2600001");
  mat->AggiornaStatoMatricole(0, "TRP-18V", "TR2600001", "", 1, false);
  serial(0, kTesta, kTrapano, -1, "TR2600001");
  serial(0, kTesta, kTrapano, -1, "TR2600002");
  // In this test state 1 is a serial in stock, 2 one that has been unloaded and 0 one with no
  // movement left. Zero is also what a count of nothing would look like, so the line counts are
  // checked separately.
  auto stato = [&](const char* codice) {
    return Int(QString("SELECT FlStato FROM MATMatricole WHERE IdMatricola = '%1'").arg(codice));
  };
  ASSERT_TRUE(Testa(2));
  // The document's serials read by the writer itself.
  ASSERT_TRUE(Movimenta(2, kTrapano)) << Shown().join('|').toStdString();
  const int k = Mov("KMovMag", kTrapano).toInt();
  EXPECT_EQ(Int(QString("SELECT COUNT(*) FROM MATDettMatricole WHERE FlTipoDocumento = 99 AND KRigoDoc = %1"
                        " AND FlTipoMovimento = -1")
                    .arg(k)),
            2);
  EXPECT_EQ(stato("TR2600001"), 2);
  EXPECT_EQ(stato("TR2600002"), 2);
  EXPECT_EQ(Shown(), QStringList{"Prodotto <TRP-18V> matricola <TR2600002>: attenzione lo scarico risulta maggiore "
                                 "del carico"});
  // A change rewrites them once; a deletion takes them away.
  TXQuery dsMat;
  dsMat.SetDatabase(company.get());
  // This time the serials reach the writer as an open dataset instead of a null pointer. The
  // result must be the same two stored lines; counting them without movement 900 leaves out the
  // load made by the test.
  dsMat.SetSQLText(QString("SELECT * FROM MATDettMatricole WHERE FlTipoDocumento = 0 AND KTestaDoc = %1").arg(kTesta));
  dsMat.Open();
  testa->Close();
  testa->Open();
  ASSERT_TRUE(testa->Locate("KBolleCliT", kTesta));
  righe->Close();
  righe->Open();
  ASSERT_TRUE(righe->Locate("KBolleCliR", kTrapano));
  ASSERT_TRUE(GeneraMovimentoMagazzino(1, tipodoc::kBollaCliente, "SV", "MERCE", false, testa.get(), righe.get(),
                                       mov.get(), esist.get(), partite.get(), movD.get(), nullptr, &dsMat));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MATDettMatricole WHERE FlTipoDocumento = 99 AND KRigoDoc <> 900"), 2);
  dsMat.Close();
  ASSERT_TRUE(Movimenta(3, kTrapano));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MATDettMatricole WHERE FlTipoDocumento = 99 AND KRigoDoc <> 900"), 0);
  // The deletion restores what was there before the note: the first serial goes back into stock
  // through its load, while the second, which never had one, returns to 0.
  EXPECT_EQ(stato("TR2600001"), 1);
  EXPECT_EQ(stato("TR2600002"), 0);
  // Serials off: the writer leaves them alone.
  Exec("UPDATE Configurazioni SET Opzioni = 'FlGesMatricole=0' WHERE Modulo = 'SMAT'");
  XZT4Config->Clear();
  ASSERT_TRUE(Movimenta(2, kTrapano));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MATDettMatricole WHERE FlTipoDocumento = 99 AND KRigoDoc <> 900"), 0);
}

TAVO_INSTANTIATE_BACKENDS(DocumentMovementsTest);

}  // namespace
