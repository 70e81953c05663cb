// The rows the document rules build after their product rows: WEEE fee rows
// and packaging-contribution (CONAI) rows, their links, their fulfilment
// updates and the clean-up of their links. Documents are generated straight
// into the company database, as the supplier-order generation does.
#include "DocumentsFixture.h"
#include "TextPrinters.h"

#include <QWidget>

#include "erp/base/BusinessRecords.h"
#include "erp/base/CodiciDocumento.h"
#include "erp/documents/DMI_SCon.h"
#include "erp/documents/DocumentMessages.h"
#include "erp/stock/DMI_BMag.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDizionario.h"
#include "framework/data/XSchema.h"
#include "framework/data/XTable.h"
#include "support/TestConnections.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XFields.h"
#include "framework/data/XlkTable.h"
#include "framework/data/XQuery.h"
#include "framework/shell/KMessages.h"

using namespace documentstest;
using Campi = QList<QPair<QString, TFieldType>>;

namespace {

// Names the tables and key columns of one document type, so that the helpers below can build their
// SQL for whichever type they are given. The quantity column is part of it because orders keep it
// in QuantitaOrd and the other three types in Quantita.
struct Tipo {
  const char *teste, *righe, *chiaveT, *chiaveR, *quantita;
};
const Tipo kOrdine{"OrdiniCliTeste", "OrdiniCliRighe", "KOrdiniCliT", "KOrdiniCliR", "QuantitaOrd"};
const Tipo kBolla{"BolleCliTeste", "BolleCliRighe", "KBolleCliT", "KBolleCliR", "Quantita"};
const Tipo kFattura{"FattureCliTeste", "FattureCliRighe", "KFattCliT", "KFattCliR", "Quantita"};
const Tipo kBollaFor{"BolleForTeste", "BolleForRighe", "KBolleForT", "KBolleForR", "Quantita"};

// Common base of the fee and contribution suites. A test stores a header with Testa and rows with
// Rigo, runs the module under test over Scansione and Tabella, then compares the text that Righe
// makes of the stored result.
class BuiltRowsTest : public DocumentsTest {
 protected:
  void SetUp() override {
    DocumentsTest::SetUp();
    // A skip or a fatal failure in the base SetUp only returns from that function, so each derived
    // SetUp has to check for itself that there is a database to work on.
    if (!company) return;
    mag.reset(CreaDMIBMag(nullptr));
    mag->SetDatabase(company.get());
    con.reset(CreaDMISCon(nullptr));
    con->SetDatabase(company.get());
  }
  void TearDown() override {
    // The datasets and modules were handed the raw connection of the base fixture, so they go
    // before its TearDown runs. Left to the destructors, they would still be alive while the base
    // cleans up.
    owned.clear();
    con.reset();
    mag.reset();
    DocumentsTest::TearDown();
  }

  // A stored header of the type (key 1) read back as callers hand it in.
  TDataSet* Testa(const Tipo& t, QVariantMap v) {
    // The key is always 1, so a test that wants a second header of the same type has to empty the
    // table first, as the exemption cases do.
    v[t.chiaveT] = 1;
    // These defaults fill only the columns the caller left out: the purchase test passes IdDivisa
    // USD and Cambio 1.2 and keeps both.
    for (const auto& [k, d] : std::initializer_list<std::pair<const char*, QVariant>>{
             {"Anno", 2026},
             {"Serie", 1},
             {"Numero", 7},
             {"IdDivisa", "EUR"},
             {"Cambio", 1},
             {"DataDocumento", QDateTime(QDate(2026, 6, 15), QTime())}})
      if (!v.contains(k)) v[k] = d;
    Insert(t.teste, v);
    // Read whole, so no cursor stays open on the file (SQLite).
    auto q = std::make_unique<TXQuery>();
    q->SetSQLConnection(company.get());
    q->SetSQLText(QString("SELECT * FROM %1 WHERE %2 = 1").arg(t.teste, t.chiaveT));
    q->Open();
    // The fixture keeps the query alive because callers get a bare pointer, which stays valid
    // until TearDown.
    owned.push_back(std::move(q));
    return owned.back().get();
  }
  // The key, number, product and quantity arguments overwrite whatever v holds under those
  // columns, while row type, conversion factor, unit and price are defaults that v can replace.
  // The header key matches the one Testa stores.
  void Rigo(const Tipo& t, int chiave, int numOrdine, const QString& prodotto, double quantita, QVariantMap v = {}) {
    v[t.chiaveR] = chiave;
    v[t.chiaveT] = 1;
    v["NumOrdine"] = numOrdine;
    if (!v.contains("TipoRigo")) v["TipoRigo"] = 10;
    v["IdProdotto"] = prodotto;
    v[t.quantita] = quantita;
    if (!v.contains("FattConvProd")) v["FattConvProd"] = 1;
    if (!v.contains("IdUm")) v["IdUm"] = "NR";
    if (!v.contains("Prezzo")) v["Prezzo"] = 10;
    Insert(t.righe, v);
  }
  // The document's rows as scanned, the rows table the built rows go to (a
  // key from a counter of the test), and a links table.
  TDataSet* Scansione(const Tipo& t) {
    // The query is opened here, so the rows of the document have to be inserted before this call.
    // NumOrdine order puts the product rows in the sequence of the document.
    auto q = std::make_unique<TXQuery>();
    q->SetSQLConnection(company.get());
    q->SetSQLText(QString("SELECT * FROM %1 WHERE %2 = 1 ORDER BY NumOrdine").arg(t.righe, t.chiaveT));
    q->Open();
    owned.push_back(std::move(q));
    return owned.back().get();
  }
  // Callers pass a condition on a key of -1, which no row of these tests has, so what the table
  // holds afterwards are the rows the module appended.
  TXClientTable* Tabella(const QString& nome, const QString& vuoto) {
    auto c = std::make_unique<TXClientTable>();
    c->SetDBConnection(company.get());
    c->SetXTableName(nome);
    c->SetXWhereVuoto(vuoto);
    c->Open();
    // Taken before the move, which leaves c null.
    TXClientTable* raw = c.get();
    owned.push_back(std::move(c));
    return raw;
  }
  // Gives each built row its own key and ties it to header 1. The type is captured by copy, so the
  // callback does not depend on the caller's variable, but it does need the fixture, whose counter
  // it advances.
  TDataSetNotifyEvent Chiavi(const Tipo& t) {
    return [this, t](TDataSet* ds) {
      ds->FieldByName(t.chiaveR)->SetAsInteger(++prossimo);
      ds->FieldByName(t.chiaveT)->SetAsInteger(1);
    };
  }
  // The rows' columns, one row per entry, joined by " | " (numbers without trailing zeros).
  std::string Righe(const Tipo& t, const QString& cosa, const QString& dove) {
    // The column list serves twice, in the SELECT and split on ", " to read the values back, so it
    // must be plain column names with exactly that separator.
    QStringList out;
    for (const auto& r : sqlrows::AllRows(
             *company, QString("SELECT %1 FROM %2 WHERE %3 ORDER BY NumOrdine").arg(cosa, t.righe, dove))) {
      QStringList campi;
      for (const QString& c : cosa.split(", ")) {
        const QVariant v = r.Value(c);
        bool numero = false;
        // Whatever reads as a number is printed again with up to 10 digits, so 15.0000 and 15
        // compare equal on each backend; an account such as 40010002 comes out unchanged. A null
        // or empty value does not parse and leaves an empty field, seen as two spaces in a row in
        // some expected texts.
        const double d = v.toString().toDouble(&numero);
        campi << (numero ? QString::number(d, 'g', 10) : v.toString().trimmed());
      }
      out << campi.join(' ');
    }
    return out.join(" | ").toStdString();
  }

  std::unique_ptr<TDMIBMag> mag;
  std::unique_ptr<TDMISCon> con;
  // Holding pointers rather than objects keeps the addresses given to callers valid when the
  // vector grows.
  std::vector<std::unique_ptr<TDataSet>> owned;
  // Incremented before use, so the first built row gets key 101, clear of the small keys the tests
  // give to their own rows.
  int prossimo = 100;
};

// ---------------------------------------------------------------------------
// WEEE fee rows

class RaeTest : public BuiltRowsTest {
 protected:
  // Gives TRP-18V a second fee, two units of 1.5 per piece, beside the RAE-R4 fee that the fixture
  // data already links to it. Two fees on one product show that each gets its own row and its own
  // link.
  void SetUp() override {
    BuiltRowsTest::SetUp();
    if (!company) return;
    Insert("RAETasse", {{"IdTassa", "RAE-X"},
                        {"DsTassa", "Contributo batterie"},
                        {"ImpTassa", 1.5},
                        {"IdIva", "22"},
                        {"IdContoRicavoTp", "SC"},
                        {"IdContoRicavo", "40010002"}});
    Insert("RAEArticoliTasse", {{"IdProdotto", "TRP-18V"}, {"IdTassa", "RAE-X"}, {"Quantita", 2}});
    Exec("UPDATE Articoli SET FlGesRAE = 1 WHERE IdProdotto = 'TRP-18V'");
    // The first option switches the fee management on and the second enables it for customer
    // orders; other document types stay off unless a test enables them. Type 18 is the one the
    // built rows carry, and the queries below select on it.
    SetOption("BBAS", "08", "FlGesRae", "1");
    SetOption("BBAS", "08", "FlGesRaeSORC", "1");
    SetOption("BBAS", "08", "TipoRigoRAE", "18");
  }
  // Runs the build over the stored rows and sends links and fee rows to tables opened empty. Call
  // it after the product rows are in place, since Scansione reads them at that moment.
  bool Genera(const Tipo& t, int tipo, TDataSet* testa) {
    return sbas->RAEGestioneTasse(true, tipo, testa, Scansione(t), Tabella("RAEDatiDoc", "KRigoRAE = -1"),
                                  Tabella(t.righe, QString(t.chiaveR) + " = -1"), {}, {}, {}, Chiavi(t));
  }
};

// The header carries a discount of 10, yet gross, net and final amounts of the fee rows are
// expected to be equal, because header discounts must not touch a fee.
TEST_P(RaeTest, FeeRowsFollowTheirProductRowUndiscounted) {
  TDataSet* testa =
      Testa(kOrdine, {{"IdClienteTp", "CL"}, {"IdCliente", "C0001"}, {"IdCausale", "OC"}, {"Sconto1", -10}});
  // Three boxes of 10 pieces with one box already shipped: the fee counts pieces, so the quantity
  // is 3 x 10 = 30, and the shipped part is 1 x 10 = 10. RAE-X takes two units a piece, giving 60
  // and 20, and 60 x 1.5 = 90.
  Rigo(kOrdine, 1, 10, "TRP-18V", 3, {{"IdUm", "CF"}, {"FattConvProd", 10}, {"QuantitaSpe", 1}});
  // Neither this product nor the next yields a fee row. Number 20 also leaves 11 and 12 free for
  // the two fees of the first row.
  Rigo(kOrdine, 2, 20, "VIT-M6X20", 5);
  Rigo(kOrdine, 3, 30, "DAD-M6", 5);
  ASSERT_TRUE(Genera(kOrdine, 2, testa)) << Shown().join(" | ").toStdString();
  // 3 boxes of 10 pieces: 30 fee units of RAE-R4, 60 of RAE-X; gross everywhere.
  EXPECT_EQ(Righe(kOrdine, "NumOrdine, DsCodProdotto, QuantitaOrd, ImportoLordo, ImportoNetto, ImportoNN, QuantitaSpe",
                  "TipoRigo = 18"),
            "11 RAE-R4 30 15 15 15 10 | 12 RAE-X 60 90 90 90 20");
  EXPECT_EQ(
      Scalar("SELECT COUNT(*) FROM RAEDatiDoc WHERE FlTipoDocumento = 2 AND KRigoDoc = 1 AND KTestaDoc = 1").toInt(),
      2);

  // Fulfilment: 1 of the 3 boxes shipped, the order row closed; then open again.
  Exec("UPDATE OrdiniCliRighe SET ImportoNN = 300, ControvaloreNN = 300 WHERE KOrdiniCliR = 1");
  // Quantities pass in proportion to the product row: 1 box of 3 gives 10 of 30 and 20 of 60.
  // Amounts pass in proportion to its ImportoNN: 60 of 300 is a fifth, so 3 of 15 and 18 of 90.
  // With state 2 nothing is left to ship. The result is 1 although two fee rows change, so it is
  // not a count of rows.
  EXPECT_EQ(sbas->RAEAggiornaRigheTasse(tipodoc::kOrdineCliente, 1, "FlStato", 2, 1, 60, 60, 2), 1);
  EXPECT_EQ(Righe(kOrdine, "DsCodProdotto, FlStato, QuantitaSpe, QuantitaSal, ImportoSpedito", "TipoRigo = 18"),
            "RAE-R4 2 10 0 3 | RAE-X 2 20 0 18");
  // Back in state 1 the residual returns as the share of 2 boxes in 3, which is 20 of 30 and 40 of
  // 60.
  EXPECT_EQ(sbas->RAEAggiornaRigheTasse(tipodoc::kOrdineCliente, 1, "FlStato", 1, 1, 60, 60, 2), 1);
  EXPECT_EQ(Righe(kOrdine, "FlStato, QuantitaSal", "TipoRigo = 18"), "1 20 | 1 40");
  EXPECT_EQ(sbas->RAEAggiornaRigheTasse(tipodoc::kOrdineCliente, 1, "FlStato", 2, 1, 60, 60, 2), 1);
  // A state column other than the fulfilment state is refused.
  EXPECT_EQ(sbas->RAEAggiornaRigheTasse(tipodoc::kOrdineCliente, 1, "FlStato = 0, Prezzo", 1, 0, 0, 0, 0), -1);
  // Both rows still hold state 2 from the call before, so the refused call wrote nothing.
  EXPECT_EQ(Righe(kOrdine, "FlStato", "TipoRigo = 18"), "2 | 2");
  // Cleaning drops only the links whose fee row is gone.
  Exec("DELETE FROM OrdiniCliRighe WHERE DsCodProdotto = 'RAE-X'");
  EXPECT_EQ(sbas->RAEPulisciRifDoc(tipodoc::kOrdineCliente), 1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM RAEDatiDoc").toInt(), 1);
  // With the management switched off the clean-up leaves the links alone and returns 0.
  SetOption("BBAS", "08", "FlGesRae", "0");
  EXPECT_EQ(sbas->RAEPulisciRifDoc(tipodoc::kOrdineCliente), 0);
}

// Fee rows need a number after their product row. When none can be found the build must fail with
// a message naming the product, and must not leave some of the fee rows behind.
TEST_P(RaeTest, AProductRowWithoutFreeNumbersFails) {
  TDataSet* testa = Testa(kOrdine, {{"IdClienteTp", "CL"}, {"IdCliente", "C0001"}, {"IdCausale", "OC"}});
  Rigo(kOrdine, 1, 10, "TRP-18V", 1);
  // Fills numbers 11 to 1034, all 1024 places after the product row at 10, with keys 1011 to 2034.
  // Number 1035 is free, yet the build is expected to give up rather than place a fee that far
  // from its product.
  Exec(
      "INSERT INTO OrdiniCliRighe (KOrdiniCliR, KOrdiniCliT, NumOrdine, TipoRigo) WITH RECURSIVE n(x) AS "
      "(SELECT 11 UNION ALL SELECT x + 1 FROM n WHERE x < 1034) SELECT x + 1000, 1, x, 11 FROM n");
  EXPECT_FALSE(Genera(kOrdine, 2, testa));
  EXPECT_EQ(Shown(), QStringList{documentmsg::ErroreSalvataggioRigoRaee("TRP-18V")});
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM OrdiniCliRighe WHERE TipoRigo = 18").toInt(), 0);
}

TEST_P(RaeTest, WhichDocumentsNeedFeeRows) {
  Exec("UPDATE Clienti SET FlGesRae = 1 WHERE IdConto = 'C0001'");
  SetOption("BBAS", "08", "FlGesRaeSOFC", "1");
  // Closed after the UPDATE so that the next customer lookup reads the new FlGesRae value.
  Module().lkClienti->Close();
  auto righe = std::make_unique<TXCustomClientDataSet>();
  for (const char* f : {"TipoRigo", "Stato"}) righe->FieldDefs().Add(f, ftInteger, 0);
  righe->FieldDefs().Add("IdProdotto", ftWideString, 20);
  righe->CreateDataSet();
  righe->Append();
  righe->FieldByName("TipoRigo")->SetAsInteger(10);
  righe->FieldByName("Stato")->SetAsInteger(2);
  righe->FieldByName("IdProdotto")->SetAsString("TRP-18V");
  righe->Post();
  // A header made of constants is enough here, since the answers depend on the document type, the
  // counterpart and the options. Passing CP with the same account code shows that the counterpart
  // type counts too.
  auto testa = [&](const char* tp) {
    return Rows(QString("SELECT '%1' AS IdClienteTp, 'C0001' AS IdCliente").arg(tp));
  };
  EXPECT_TRUE(sbas->RAETestRigheNuove(tipodoc::kOrdineCliente, testa("CL"), righe.get()));
  EXPECT_TRUE(sbas->RAETestRigheNuove(tipodoc::kOffertaCliente, testa("CL"), righe.get()));
  EXPECT_FALSE(sbas->RAETestRigheNuove(tipodoc::kOffertaCliente, testa("CP"), righe.get())) << "an offer to a prospect";
  EXPECT_FALSE(sbas->RAETestRigheNuove(tipodoc::kFatturaCliente, testa("CL"), righe.get())) << "sales area off";
}

// The last argument chooses the column that is rewritten: false replaces a product row key in
// KRigoDoc, true a fee row key in KRigoRAE.
TEST_P(RaeTest, LinksFollowANewKeyAndFeeRowsTakeTheirGross) {
  auto links = std::make_unique<TXCustomClientDataSet>();
  for (const char* f : {"FlTipoDocumento", "KTestaDoc", "KRigoDoc", "KRigoRAE"})
    links->FieldDefs().Add(f, ftInteger, 0);
  links->CreateDataSet();
  // Two links share product row 5, so changing 5 to 9 has to reach both of them, while the link of
  // row 6 must keep its document key when its fee key goes from 61 to 71.
  for (const auto& [doc, rae] : {std::pair{5, 51}, std::pair{5, 52}, std::pair{6, 61}}) {
    links->Append();
    links->FieldByName("KRigoDoc")->SetAsInteger(doc);
    links->FieldByName("KRigoRAE")->SetAsInteger(rae);
    links->Post();
  }
  EXPECT_TRUE(sbas->RAEAggiornaRiferimenti(links.get(), 5, 9, false));
  EXPECT_TRUE(sbas->RAEAggiornaRiferimenti(links.get(), 61, 71, true));
  QStringList v;
  for (links->First(); !links->Eof(); links->Next())
    v << QString("%1/%2")
             .arg(links->FieldByName("KRigoDoc")->AsInteger())
             .arg(links->FieldByName("KRigoRAE")->AsInteger());
  EXPECT_EQ(v, (QStringList{"9/51", "9/52", "6/71"}));
}

// A stored fee row and an unsaved one are treated differently: the first is kept and marked, as
// the database still holds it, while the second can simply vanish.
TEST_P(RaeTest, RebuildingAnEditedDocumentReplacesItsFeeRows) {
  // The document being edited lives in a work table of the local work database.
  auto locale = std::make_unique<TXDatabase>();
  tavotest::ConfigureConnection(*locale, *db);
  locale->Open();
  // The module keeps a bare pointer to a connection that belongs to this test, hence the reset to
  // null at the end, before the connection is destroyed.
  bbas->SetDatabaseLocale(locale.get());
  TXTabellaDef def;
  ASSERT_TRUE(def.Apri(tavotest::DictionaryDir() + "OrdiniCliRighe.deft", ""));
  for (const QString& sql : SchemaTableDDL(def, "t_RigheOrdCli", locale->TipoDataBase())) locale->ExecSQL(sql);
  // The definition read above is that of the stored rows table; the work copy needs this extra
  // column to track the editing state of each row.
  locale->ExecSQL("ALTER TABLE t_RigheOrdCli ADD Stato INTEGER");
  auto riga = [&](int k, int num, int tipo, const char* prodotto, int stato) {
    locale->ExecSQL(
        "INSERT INTO t_RigheOrdCli (KOrdiniCliR, KOrdiniCliT, NumOrdine, TipoRigo, IdProdotto, QuantitaOrd, "
        "FattConvProd, IdUm, Prezzo, Stato) VALUES (:k, 1, :n, :t, :p, 2, 1, 'NR', 10, :s)",
        {{"k", k}, {"n", num}, {"t", tipo}, {"p", prodotto}, {"s", stato}});
  };
  riga(1, 10, 10, "TRP-18V", 0);
  riga(2, 11, 18, "", 0);  // a stored fee row
  riga(3, 12, 18, "", 2);  // a fee row not saved yet
  auto links = std::make_unique<TXCustomClientDataSet>();
  for (const char* f : {"FlTipoDocumento", "KTestaDoc", "KRigoDoc", "KRigoRAE"})
    links->FieldDefs().Add(f, ftInteger, 0);
  links->CreateDataSet();
  for (int rae : {2, 3}) {
    links->Append();
    links->FieldByName("KRigoDoc")->SetAsInteger(1);
    links->FieldByName("KRigoRAE")->SetAsInteger(rae);
    links->Post();
  }
  TXTable righe;
  righe.SetDatabase(locale.get());
  // The work table has its own name and the added Stato column, so it is opened without the data
  // dictionary.
  righe.SetUsaDizionario(false);
  righe.SetTableName("t_RigheOrdCli");
  righe.Open();
  TDataSet* testa = Testa(kOrdine, {{"IdClienteTp", "CL"}, {"IdCliente", "C0001"}, {"IdCausale", "OC"}});
  // Does the work of Chiavi for the work table and also marks each built row as not saved yet with
  // Stato 2.
  const TDataSetNotifyEvent nuovo = [&](TDataSet* ds) {
    ds->FieldByName("KOrdiniCliR")->SetAsInteger(++prossimo);
    ds->FieldByName("KOrdiniCliT")->SetAsInteger(1);
    ds->FieldByName("Stato")->SetAsInteger(2);
  };
  // The same table is both scanned and written to, unlike in Genera, and the first argument is
  // false for a document still being edited.
  ASSERT_TRUE(
      sbas->RAEGestioneTasse(false, tipodoc::kOrdineCliente, testa, &righe, links.get(), &righe, {}, {}, {}, nuovo))
      << Shown().join(" | ").toStdString();
  QStringList v;
  for (const auto& r : sqlrows::AllRows(*locale,
                                        "SELECT KOrdiniCliR, NumOrdine, Stato, DsCodProdotto FROM t_RigheOrdCli "
                                        "WHERE TipoRigo = 18 ORDER BY NumOrdine"))
    v << QString("%1 %2 %3 %4")
             .arg(r.Int("KOrdiniCliR"))
             .arg(r.Int("NumOrdine"))
             .arg(r.Int("Stato"))
             .arg(r.Text("DsCodProdotto").trimmed());
  // Stored row 2 stays at number 11 with Stato 3, and unsaved row 3 is gone, which frees number
  // 12. The new fees therefore take 12 and 13, with keys 101 and 102. The text of the first entry
  // ends in a space because its DsCodProdotto is empty.
  EXPECT_EQ(v, (QStringList{"2 11 3 ", "101 12 2 RAE-R4", "102 13 2 RAE-X"}));
  // There were two links and there are two new fee rows, so a total of 2 rather than 4 shows that
  // the old links were dropped.
  EXPECT_EQ(links->RecordCount(), 2);
  righe.Close();
  bbas->SetDatabaseLocale(nullptr);
}

// Parametrised tests run only once their suite is instantiated, so each suite needs its own line
// like this one.
TAVO_INSTANTIATE_BACKENDS(RaeTest);

// ---------------------------------------------------------------------------
// Packaging contribution rows

class ConaiTest : public BuiltRowsTest {
 protected:
  void SetUp() override {
    BuiltRowsTest::SetUp();
    if (!company) return;
    // The general switch and the one for sales documents. Orders, offers and purchases have
    // switches of their own, which the tests turn on where they need them.
    SetOption("SCON", "01", "FlGesConai", "1");
    SetOption("SCON", "01", "FlGesConaiSVEN", "1");
    Exec("UPDATE PianoConti SET IdNazione = 'IT' WHERE IdConto IN ('C0001', 'C0002')");
    // One flat rate for all materials makes the expected amounts easy to follow: half the
    // quantity, before any exemption.
    Exec("UPDATE CPContributiNazione SET Contributo = 0.5");
    Exec("UPDATE Clienti SET FlAddebitoConai = 1");
    Module().lkClienti->Close();
    // Quantities are weights and need the three decimals: in the tonnes case 14 kilograms become
    // 0.014, which fewer decimals would lose.
    formati.SetDecimali(fnPrezzoES, 4);
    formati.SetDecimali(fnQuantita, 3);
  }
  // Returns void because ASSERT_TRUE needs it. A failure ends this helper but not the calling
  // test, whose later checks still run.
  void Genera(const Tipo& t, int tipo, TDataSet* testa) {
    ASSERT_TRUE(con->CONAIGestione(true, tipo, testa, Scansione(t), Tabella("CPConaiDatiDoc", "KRigoCONAI = -1"),
                                   Tabella(t.righe, QString(t.chiaveR) + " = -1"), formati, {}, {}, {}, Chiavi(t)));
  }
  TDataSet* Bolla(const char* cliente = "C0001") {
    return Testa(kBolla, {{"IdClienteTp", "CL"}, {"IdCliente", cliente}, {"IdCausale", "DDT"}});
  }
  TKFormati formati;
};

// The weight is quantity times PesoConai, split by the materials of the article. Row 1 weighs 10 x
// 2 = 20, giving 14 of CA-SCAT and 6 of PL-BLIS; row 2 weighs 5, giving 3.5 and 1.5. At 0.5 the
// first amount is 7.
TEST_P(ConaiTest, OneRowPerMaterialAtTheRateOfItsType) {
  TDataSet* testa = Bolla();
  Rigo(kBolla, 1, 10, "TRP-18V", 10, {{"PesoConai", 2}, {"IdTipoImballaggio", "SC"}});
  // Placed directly after the first row, so the contributions of row 10 cannot start at 11 and go
  // to 12 and 13, and those of row 11 follow at 14 and 15. It has no packaging type, which leaves
  // that field empty in the expected text.
  Rigo(kBolla, 2, 11, "TRP-18V", 5, {{"PesoConai", 1}});
  Rigo(kBolla, 3, 20, "VIT-M6X20", 5, {{"PesoConai", 1}});
  Genera(kBolla, 0, testa);
  EXPECT_EQ(
      Righe(kBolla, "NumOrdine, TipoRigo, DsCodProdotto, Quantita, Prezzo, ImportoNetto, IdTipoImballaggio, IdConto",
            "TipoRigo IN (36, 37)"),
      "12 36 CA-SCAT 14 0.5 7 SC 40010002 | 13 36 PL-BLIS 6 0.5 3 SC 40010002 | 14 36 CA-SCAT 3.5 0.5 1.75  40010002 | 15 36 PL-BLIS 1.5 0.5 0.75  40010002");
  EXPECT_EQ(Scalar("SELECT Descrizione FROM BolleCliRighe WHERE NumOrdine = 12").toString(),
            "Contributo ambientale CONAI (Carta e cartone)");
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM CPConaiDatiDoc WHERE FlTipoDocumento = 0 AND KRigoDoc = 1").toInt(), 2);
  // The note closes with the total weight, printed with the three decimals set in SetUp.
  EXPECT_TRUE(Scalar("SELECT Note01 FROM BolleCliRighe WHERE NumOrdine = 12").toString().endsWith("P.Tot.  14,000"))
      << Scalar("SELECT Note01 FROM BolleCliRighe WHERE NumOrdine = 12").toString().toStdString();
}

TEST_P(ConaiTest, PackagingArticlesDivisorsNotChargedAndExemptions) {
  // Each case changes one condition on the same row of weight 20 and gives the rows it expects. An
  // article that is itself a packaging puts the whole 20 on CA-SCAT. In tonnes the amounts are
  // 0.007 and 0.003, rounded to 0.01 and 0. A customer not charged gets the same amounts on rows
  // of type 37 instead of 36.
  struct Case {
    const char* what;
    std::function<void()> prepara;
    std::string attese;
  } cases[] = {
      {"an article that is itself a packaging",
       [&] { Exec("UPDATE Articoli SET FlTipoImballaggio = 1 WHERE IdProdotto = 'TRP-18V'"); }, "36 CA-SCAT 20 0 10"},
      {"kilograms in tonnes", [&] { SetOption("SCON", "01", "FlTipoUM", "1000"); },
       "36 CA-SCAT 0.014 0 0.01 | 36 PL-BLIS 0.006 0 0"},
      {"a customer not charged",
       [&] {
         Exec("UPDATE Clienti SET FlAddebitoConai = 0");
         Module().lkClienti->Close();
       },
       "37 CA-SCAT 14 0 7 | 37 PL-BLIS 6 0 3"},
      {"an exemption of 50 with negative discounts",
       [&] {
         SetOption("BBAS", "01", "FlTipoSconti", "-1");
         // The exemption expired on 10 June, but its 10 days of extension reach 20 June and so
         // cover the document of 15 June. It concerns material type CA alone: CA-SCAT drops from 7
         // to 3.5 and PL-BLIS stays at 3.
         Insert("CPEsenzioniConai", {{"IdContoTp", "CL"},
                                     {"IdConto", "C0001"},
                                     {"IdTipoMateriale", "CA"},
                                     {"PercEsenzione", 50},
                                     {"DataScadenza", QDateTime(QDate(2026, 6, 10), QTime())},
                                     {"GiorniProroga", 10}});
       },
       "36 CA-SCAT 14 50 3.5 | 36 PL-BLIS 6 0 3"},
  };
  for (const auto& c : cases) {
    // The cases share one database, so settings and documents are put back before prepara runs;
    // resetting afterwards would undo the case. The exemption row is not among the things cleared,
    // which is why its case stands last.
    Exec("UPDATE Articoli SET FlTipoImballaggio = 0");
    Exec("UPDATE Clienti SET FlAddebitoConai = 1");
    Module().lkClienti->Close();
    SetOption("SCON", "01", "FlTipoUM", "1");
    SetOption("BBAS", "01", "FlTipoSconti", "1");
    Exec("DELETE FROM BolleCliRighe");
    Exec("DELETE FROM BolleCliTeste");
    Exec("DELETE FROM CPConaiDatiDoc");
    c.prepara();
    TDataSet* testa = Bolla();
    Rigo(kBolla, 1, 1024, "TRP-18V", 10, {{"PesoConai", 2}});
    Genera(kBolla, 0, testa);
    EXPECT_EQ(Righe(kBolla, "TipoRigo, DsCodProdotto, Quantita, Sconto1, ImportoNetto", "TipoRigo IN (36, 37)"),
              c.attese)
        << c.what;
  }
}

TEST_P(ConaiTest, ACausalSwitchedOffBuildsNothing) {
  // The entry for this document type and causal switches the management off, while the general one
  // below switches it on. The specific entry has to win.
  Insert("CPConfigCausali",
         {{"FlTipoDocumento", tipodoc::kBollaCliente}, {"IdCausale", "DDT"}, {"FlAttivaGestione", 0}});
  Insert("CPConfigCausali", {{"FlTipoDocumento", tipodoc::kOgniTipo}, {"IdCausale", ""}, {"FlAttivaGestione", 1}});
  TDataSet* testa = Bolla();
  Rigo(kBolla, 1, 1024, "TRP-18V", 10, {{"PesoConai", 2}});
  Genera(kBolla, 0, testa);
  // The product row is the only one left in the table. Genera still expects success, so building
  // nothing is not an error.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM BolleCliRighe").toInt(), 1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM CPConaiDatiDoc").toInt(), 0);
}

// With grouping on, each product row keeps its detail rows as type 37, and the charge moves to one
// row of type 36 per material type at the end of the document.
TEST_P(ConaiTest, InvoicesGroupTheRowsOfAMaterialType) {
  SetOption("SCON", "01", "FlGenRigoRag", "1");
  Exec("UPDATE Articoli SET FlGesConai = 1 WHERE IdProdotto = 'DAD-M6'");
  Insert("CPArticoliConai",
         {{"IdProdotto", "DAD-M6"}, {"IdMateriale", "CA-SCAT"}, {"Percentuale", 100}, {"FlUtilizzo", 0}});
  TDataSet* testa = Testa(kFattura, {{"IdClienteTp", "CL"}, {"IdCliente", "C0001"}, {"IdCausale", "FI"}});
  Rigo(kFattura, 1, 1024, "TRP-18V", 10, {{"PesoConai", 2}});
  Rigo(kFattura, 2, 2048, "DAD-M6", 4, {{"PesoConai", 1}});
  Genera(kFattura, 1, testa);
  // The grouped rows sum the details: 14 + 4 = 18 and 6. Details take the number right after their
  // product row, while grouped rows are spaced by 1024 from the last number: 2049, 3073, 4097.
  // They have no article code, hence the double space.
  EXPECT_EQ(Righe(kFattura, "NumOrdine, TipoRigo, DsCodProdotto, Quantita", "TipoRigo IN (36, 37)"),
            "1025 37 CA-SCAT 14 | 1026 37 PL-BLIS 6 | 2049 37 CA-SCAT 4 | 3073 36  18 | 4097 36  6");
  // A grouped row belongs to no single product row, so its link carries -1 as KRigoDoc.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM CPConaiDatiDoc WHERE KRigoDoc = -1").toInt(), 2);
}

TEST_P(ConaiTest, PurchasesTakeTheNationalRateInTheDocumentCurrency) {
  SetOption("SCON", "01", "FlGesConaiSACQ", "1");
  // ApplConfig outlives the test, so its values are saved here and put back at the end for the
  // tests that follow.
  const QString nazione = ApplConfig.NazioneDef, euro = ApplConfig.DivisaEuro;
  ApplConfig.NazioneDef = "IT";
  ApplConfig.DivisaEuro = "EUR";
  // A rate of 9 in the currency of the document, there to show that it is not picked. The expected
  // price is the national rate converted at the exchange rate, 0.5 x 1.2 = 0.6.
  Insert("CPContributiNazione", {{"IdNazione", "IT"},
                                 {"IdDivisa", "USD"},
                                 {"IdTipoMateriale", "CA"},
                                 {"DataInizio", QDateTime(QDate(2026, 1, 1), QTime())},
                                 {"DataFine", QDateTime(QDate(2026, 12, 31), QTime())},
                                 {"Contributo", 9}});
  TDataSet* testa = Testa(
      kBollaFor,
      {{"IdFornitoreTp", "FO"}, {"IdFornitore", "F0001"}, {"IdCausale", "BF"}, {"IdDivisa", "USD"}, {"Cambio", 1.2}});
  Rigo(kBollaFor, 1, 1024, "TRP-18V", 10, {{"PesoConai", 2}});
  Genera(kBollaFor, 10, testa);
  // Purchases book the contribution to account 30010002, where the sales rows above use 40010002.
  EXPECT_EQ(Righe(kBollaFor, "DsCodProdotto, Prezzo, IdConto", "TipoRigo IN (36, 37)"),
            "CA-SCAT 0.6 30010002 | PL-BLIS 0.6 30010002");
  ApplConfig.NazioneDef = nazione;
  ApplConfig.DivisaEuro = euro;
}

TEST_P(ConaiTest, FulfilmentPassesToTheContributionRows) {
  // The product row has a zero amount, so no proportion of amounts can be formed and the shipped
  // amount of the contribution must come out as 0.
  Insert("OrdiniCliRighe", {{"KOrdiniCliR", 1},
                            {"KOrdiniCliT", 1},
                            {"NumOrdine", 1024},
                            {"QuantitaOrd", 100},
                            {"ImportoNN", 0},
                            {"ControvaloreNN", 0}});
  Insert("OrdiniCliRighe", {{"KOrdiniCliR", 2},
                            {"KOrdiniCliT", 1},
                            {"NumOrdine", 1025},
                            {"QuantitaOrd", 25},
                            {"ImportoNN", 12.5},
                            {"FlStato", 0}});
  Insert("CPConaiDatiDoc",
         {{"FlTipoDocumento", tipodoc::kOrdineCliente}, {"KTestaDoc", 1}, {"KRigoDoc", 1}, {"KRigoCONAI", 2}});
  QString errore;
  // 40 of 100 shipped is 40 percent of the 25 on the contribution row, so 10; the residual of 20
  // passes in the same way, 25 x 20 / 100 = 5.
  EXPECT_EQ(con->CONAIAggiornaRighe(tipodoc::kOrdineCliente, 1, "FlStato", 1, errore, 40, 0, 0, 20), 1)
      << errore.toStdString();
  EXPECT_EQ(Righe(kOrdine, "FlStato, QuantitaSpe, QuantitaSal, ImportoSpedito", "KOrdiniCliR = 2"), "1 10 5 0");
  EXPECT_EQ(con->CONAIAggiornaRighe(tipodoc::kOrdineCliente, 1, "FlStato", 2, errore, 40, 0, 0, 20), 1);
  // State 2 clears the residual even though the call again passes 20.
  EXPECT_EQ(Righe(kOrdine, "FlStato, QuantitaSpe, QuantitaSal", "KOrdiniCliR = 2"), "2 10 0");
  EXPECT_EQ(con->CONAIAggiornaRighe(tipodoc::kOrdineCliente, 1, "Prezzo = 0, FlStato", 0, errore, 0, 0, 0, 0), -1);
  EXPECT_FALSE(errore.isEmpty());
  // The refused call asked for state 0; the row still has 2.
  EXPECT_EQ(Righe(kOrdine, "FlStato", "KOrdiniCliR = 2"), "2");
  // Cleaning keeps grouped links and those whose row exists.
  Insert("CPConaiDatiDoc",
         {{"FlTipoDocumento", tipodoc::kOrdineCliente}, {"KTestaDoc", 1}, {"KRigoDoc", 1}, {"KRigoCONAI", 99}});
  Insert("CPConaiDatiDoc",
         {{"FlTipoDocumento", tipodoc::kOrdineCliente}, {"KTestaDoc", 1}, {"KRigoDoc", -1}, {"KRigoCONAI", 98}});
  // Of the three links, the one to missing row 99 goes. The link to 98 has no row either, but its
  // KRigoDoc of -1 marks it as grouped and it stays.
  EXPECT_EQ(con->CONAIPulisciRifDoc(tipodoc::kOrdineCliente, errore), 1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM CPConaiDatiDoc").toInt(), 2);
}

TEST_P(ConaiTest, WhichCounterpartsPayTheContribution) {
  SetOption("SCON", "01", "FlGesConaiSOFC", "1");
  Exec("UPDATE Fornitori SET FlEsclusioneConai = 1 WHERE IdConto = 'F0002'");
  Module().lkFornitori->Close();
  // A sales document names its counterpart in the customer columns even when it is a supplier,
  // which is why IdFornitore is empty and FO goes into IdClienteTp.
  auto testa = [&](const char* tp, const char* conto) {
    return Rows(QString("SELECT '%1' AS IdClienteTp, '%2' AS IdCliente, '' AS IdFornitore").arg(tp, conto));
  };
  EXPECT_TRUE(con->CONAITestCliFor(tipodoc::kOffertaCliente, testa("CL", "C0001")));
  EXPECT_FALSE(con->CONAITestCliFor(tipodoc::kOffertaCliente, testa("CP", "C0001"))) << "an offer to a prospect";
  EXPECT_TRUE(con->CONAITestCliFor(tipodoc::kBollaCliente, testa("FO", "F0001")));
  EXPECT_FALSE(con->CONAITestCliFor(tipodoc::kBollaCliente, testa("FO", "F0002"))) << "an excluded supplier";
  EXPECT_FALSE(con->CONAITestCliFor(tipodoc::kBollaCliente, testa("CL", "NESSUNO")));
  EXPECT_FALSE(con->CONAITestCliFor(tipodoc::kOrdineCliente, testa("CL", "C0001"))) << "orders off";
  EXPECT_FALSE(con->EsisteCPExportProgressivi(0));
  // Asked once before the insert and once after, so an earlier negative answer must not be
  // remembered.
  EXPECT_FALSE(con->EsisteCPExportProgressivi(2025));
  Insert("CPExportProgressivi", {{"Anno", 2025}});
  EXPECT_TRUE(con->EsisteCPExportProgressivi(2025));
  EXPECT_TRUE(con->CONAITestArticolo(nullptr, "TRP-18V"));
  EXPECT_FALSE(con->CONAITestArticolo(nullptr, "VIT-M6X20"));
  EXPECT_FALSE(con->CONAITestArticolo(nullptr, ""));
}

TEST_P(ConaiTest, AnEditedContributionRowIsRevaluedAndTheButtonFollowsTheArticle) {
  // Builds a one-row dataset in memory and leaves the record unposted, so the module can write the
  // recalculated amounts straight into it.
  auto ds = [&](const Campi& campi, const QVariantMap& v) {
    auto m = std::make_unique<TXCustomClientDataSet>();
    for (const auto& [n, t] : campi) m->FieldDefs().Add(n, t, t == ftWideString ? 20 : 0);
    m->CreateDataSet();
    m->Append();
    for (auto it = v.cbegin(); it != v.cend(); ++it) m->FieldByName(it.key())->SetAsVariant(it.value());
    owned.push_back(std::move(m));
    return owned.back().get();
  };
  TDataSet* testa =
      ds({{"IdDivisa", ftWideString}, {"Cambio", ftFloat}, {"Sconto1", ftFloat}, {"ScontoPagamento", ftFloat}},
         {{"IdDivisa", "EUR"}, {"Cambio", 1}, {"Sconto1", 10}});
  Campi campiRigo;
  for (const char* f : {"Quantita", "Prezzo", "Sconto1", "ImportoLordo", "ImportoNetto", "ImportoNN", "ControvaloreL",
                        "ControvaloreN", "ControvaloreNN"})
    campiRigo.append({f, ftFloat});
  campiRigo.append({"IdProdotto", ftWideString});
  // An exemption of 50 (DEMO discounts: a positive one reduces): valued on 7 of 14.
  TDataSet* rigo = ds(campiRigo, {{"Quantita", 14}, {"Prezzo", 0.5}, {"Sconto1", 50}});
  // The exemption already reduces the gross amount: 14 x 0.5 = 7, and half of that is 3.5.
  con->CONAISistemaRigheDoc(rigo, testa, tipodoc::kBollaCliente);
  EXPECT_NEAR(double(rigo->FieldByName("ImportoLordo")->AsFloat()), 3.5, 1e-9);
  EXPECT_NEAR(double(rigo->FieldByName("ImportoNN")->AsFloat()), 3.5, 1e-9) << "header discounts off (FlGesScT)";
  SetOption("SCON", "01", "FlGesScT", "1");
  // Now the header discount of 10 counts as well: 3.5 x 0.9 = 3.15. The same record is valued a
  // second time, so the result must not build on discounts applied earlier.
  con->CONAISistemaRigheDoc(rigo, testa, tipodoc::kBollaCliente);
  EXPECT_NEAR(double(rigo->FieldByName("ImportoNN")->AsFloat()), 3.15, 1e-9);

  QWidget bottone;
  // The first argument decides whether the button is shown, and the article decides whether it is
  // enabled: for a product without contribution it stays visible but disabled.
  con->AbilitaBtnCONAIDoc(false, &bottone, nullptr, "TRP-18V");
  EXPECT_TRUE(bottone.isHidden());
  con->AbilitaBtnCONAIDoc(true, &bottone, nullptr, "TRP-18V");
  EXPECT_FALSE(bottone.isHidden());
  EXPECT_TRUE(bottone.isEnabled());
  con->AbilitaBtnCONAIDoc(true, &bottone, nullptr, "VIT-M6X20");
  EXPECT_FALSE(bottone.isEnabled());
}

TAVO_INSTANTIATE_BACKENDS(ConaiTest);

}  // namespace
