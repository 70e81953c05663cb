// A collection refused on business grounds is not staged any more, yet kept
// with its payment and its reason, column for column, until the office
// settles it; sent again under its key it is kept once and reported as
// already refused. Nothing is posted for it.

#include "ImportFixture.h"
#include "agents/import/XzqvAgentiDMElaborazioni.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/ProgramStop.h"
#include "erp/totals/CalcoloTotaliDocs.h"

#include <QSqlRecord>

using namespace importtest;

// Stages payments (FVTMPIncassiDoc) with their collections (FVTMPIncassi), runs the import and
// compares what it keeps in FVIncassiRifiutati with what was staged. The fixture also sets up what
// the import needs around it: a current user, the base module and a program stop policy, all
// process-wide, so TearDown has to undo them.
class RefusedCollectionsTest : public ImportFixture {
 protected:
  void SetUp() override {
    ImportFixture::SetUp();
    if (!company) GTEST_SKIP() << "backend not available";
    Device("001", "A1");
    user.CodiceDitta = "DEMO";
    user.Data = QDate(2026, 6, 15);
    // The provider reads the member user at each call through this, so it must be replaced before
    // the fixture is destroyed.
    SetUtenteCorrenteProvider([this] { return user; });
    // The policy in force until now is kept, so that TearDown can put it back for the tests that
    // follow.
    previousStop = SetProgramStopPolicy(std::make_shared<RecordingProgramStop>());
    base = std::make_unique<TDMIBase>(nullptr, company.get());
    DMIBase = base.get();
    base->InitDatiDitta(false);
  }
  // Without a company SetUp skipped before it installed anything, so there is nothing to undo.
  // Otherwise the modules are released before the base TearDown, while the company they work on is
  // still there.
  void TearDown() override {
    if (company) {
      base.reset();
      LiberaDMICalcoloTotaliDocs();
      SetProgramStopPolicy(previousStop);
      SetUtenteCorrenteProvider({});
    }
    ImportFixture::TearDown();
  }
  // An invoice of C0001 with a total of 30. The number is the key less 8000, so key 9401 is number
  // 1401. The arguments posted and assignedTo fill FlContab and KFatturaRif, the two columns that
  // decide the refusals of invoices here.
  void Invoice(int key, int posted, int assignedTo) {
    Exec(
        "INSERT INTO FattureCliTeste ( KFattCliT, IdClienteTp, IdCliente, Anno, Serie, Numero, IdCausale, "
        "DataDocumento, IdDivisa, Cambio, IdPagamento, Acconto, Abbuono, FlContab, KFatturaRif ) VALUES ( :k, 'CL', "
        "'C0001', 2026, 1, :n, 'FTV', :d, 'EUR', 1, 'RD', 0, 0, :c, :r )",
        {{"k", key},
         {"n", key - 8000},
         {"c", posted},
         {"r", assignedTo},
         {"d", QDateTime(QDate(2026, 3, 1), QTime(0, 0))}});
    Exec("INSERT INTO FattureCliTot ( KFattCliT, TipoRecord, Progressivo, Importo1 ) VALUES ( :k, 'TDC', 1, 30 )",
         {{"k", key}});
  }
  // The same for a delivery note, where invoiced fills FlGenFattura on the head; a note can also
  // be invoiced by single rows, which a test adds itself.
  void DeliveryNote(int key, int invoiced) {
    Exec(
        "INSERT INTO BolleCliTeste ( KBolleCliT, IdClienteTp, IdCliente, Anno, Serie, Numero, IdCausale, "
        "DataDocumento, IdDivisa, Cambio, IdPagamento, Acconto, Abbuono, FlGenFattura, IdAgente1 ) VALUES ( :k, 'CL', "
        "'C0001', 2026, 1, :n, 'DDT', :d, 'EUR', 1, 'RD', 0, 0, :f, 'A1' )",
        {{"k", key}, {"n", key - 8000}, {"f", invoiced}, {"d", QDateTime(QDate(2026, 3, 1), QTime(0, 0))}});
    Exec("INSERT INTO BolleCliTot ( KBolleCliT, TipoRecord, Progressivo, Importo1 ) VALUES ( :k, 'TDC', 1, 30 )",
         {{"k", key}});
  }
  // One payment with a hostile note and one collection with hostile texts.
  void Stage(int key, int origin, int item, const QString& movement) {
    // The quote, percent sign and underscore in the texts would break or alter a statement that
    // pasted them in, so they show that values reach the refusal unchanged.
    Exec(
        "INSERT INTO FVTMPIncassiDoc ( IdDispositivo, KIncassoDoc, IdConto, NumDocIncasso, DataIncasso, "
        "ImportoAssegno, Note ) VALUES ( '001', :k, 'C0001', :n, :d, 0, :note )",
        {{"k", key}, {"n", "R'%_1"}, {"d", QDateTime(QDate(2026, 3, 4), QTime(10, 15))}, {"note", note}});
    // The key serves both as KIncasso and as KIncassoDoc, so each collection staged here has a
    // payment of its own.
    Exec(
        "INSERT INTO FVTMPIncassi ( IdDispositivo, KIncasso, KIncassoDoc, FlTipoOrigine, KRigo, DataDocumento, "
        "DataScadenza, ImportoIncasso, IdTipoMovimento, FlTipoIncasso, DsIncasso, NumDocumento ) VALUES ( '001', :k, :k, "
        ":o, :r, :d, :s, 30.25, :m, 0, :ds, :n )",
        {{"k", key},
         {"o", origin},
         {"r", item},
         {"m", movement},
         {"ds", QString::fromUtf8("l'incasso \"%_\" 💶 di Zoë")},
         {"n", "N'%_" + QString::number(key)},
         {"d", QDateTime(QDate(2026, 3, 1), QTime(0, 0))},
         {"s", QDateTime(QDate(2026, 4, 30), QTime(0, 0))}});
  }
  // The columns of a row as texts.
  QStringList Row(const QString& table, const QString& keyColumn, int key, const QStringList& columns) {
    // Table and column names go into the statement as text, since they cannot be bound; only the
    // key is a parameter.
    QSqlQuery q = company->ExecSQL(
        QString("SELECT %1 FROM %2 WHERE IdDispositivo = '001' AND %3 = :k").arg(columns.join(", "), table, keyColumn),
        {{"k", key}});
    QStringList out;
    // A missing row gives an empty list, which cannot equal the values of a row that was found.
    if (!q.next()) return out;
    for (int i = 0; i < columns.size(); ++i) out << q.value(i).toString();
    return out;
  }
  // A new module for each run, so what a second run knows of earlier refusals can only come from
  // the database.
  bool Run() {
    TFXzqvAgentiDMElaborazioni m(nullptr, company.get());
    return m.EseguiImportazioneIncassi("001", "A1", QDateTime(QDate(2026, 4, 1), QTime(9, 0)));
  }
  QString Messages() { return messages.Texts().join(" | "); }

  // The phrase is 25 UTF-16 units long, the emoji counting as two, so 160 repeats give exactly
  // 4000 and left() cuts nothing. The note therefore tests length as well as special characters.
  const QString note = QString::fromUtf8("Nota dell'agente \"%_\" 😀 ").repeated(160).left(4000);
  TDatiUtenteCorrente user;
  std::unique_ptr<TDMIBase> base;
  std::shared_ptr<ProgramStopPolicy> previousStop;
};

TEST_P(RefusedCollectionsTest, EachRefusalIsKeptWithItsReasonAndNothingIsPosted) {
  // One document per reason: 9401 is posted, 9402 is not posted but assigned to 9401, 9403 is
  // invoiced as a whole, and 9404 is not invoiced on its head but has one invoiced row.
  Invoice(9401, 1, 0);
  Invoice(9402, 0, 9401);
  DeliveryNote(9403, 1);
  DeliveryNote(9404, 0);
  Exec("INSERT INTO BolleCliRighe ( KBolleCliR, KBolleCliT, NumOrdine, FlGenFattura ) VALUES ( 94041, 9404, 1024, 1 )");
  // Origin 1 points item at an invoice and origin 2 at a delivery note; origin 0 with item 0 names
  // no due item at all. Case 3 uses movement NC because its refusal concerns credit notes.
  const struct {
    int key, origin, item;
    const char* movement;
    const char* reason;
  } cases[] = {
      {1, 0, 0, "RD", "Scadenza non indicata"},
      {2, 1, 9401, "RD", "Documento già contabilizzato"},
      {3, 1, 9402, "NC", "Nota di credito già assegnata a fattura"},
      {4, 2, 9403, "RD", "Documento già fatturato"},
      {5, 2, 9404, "RD", "Documento con righe già fatturate"},
  };
  const QStringList columns{"KIncasso",      "KIncassoDoc",  "FlTipoOrigine",  "KRigo",
                            "DataDocumento", "DataScadenza", "ImportoIncasso", "IdTipoMovimento",
                            "FlTipoIncasso", "DsIncasso",    "NumDocumento"};
  const QStringList payment{"KIncassoDoc", "IdConto", "NumDocIncasso", "DataIncasso", "ImportoAssegno", "Note"};
  QMap<int, QStringList> staged, stagedPayment;
  for (const auto& c : cases) {
    Stage(c.key, c.origin, c.item, c.movement);
    // Read back before the run, because the import removes the staged rows. Comparing two reads
    // from the same database also avoids differences in how a value is turned into text.
    staged[c.key] = Row("FVTMPIncassi", "KIncasso", c.key, columns);
    stagedPayment[c.key] = Row("FVTMPIncassiDoc", "KIncassoDoc", c.key, payment);
  }
  // The company may already have due items, so the count is compared with this one and not with
  // zero.
  const long long items = Count("SELECT COUNT(*) FROM Scadenze");
  Run();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPIncassi"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPIncassiDoc"), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    EXPECT_EQ(Row("FVIncassiRifiutati", "KIncasso", c.key, columns), staged[c.key]);
    // The payment's columns are read from the same row as the collection's: each refusal carries
    // its own copy of the payment.
    EXPECT_EQ(Row("FVIncassiRifiutati", "KIncasso", c.key, payment), stagedPayment[c.key]);
    // FlGestito starts at 0, the refusal being still open for the office.
    EXPECT_EQ(Row("FVIncassiRifiutati", "KIncasso", c.key, {"Motivo", "FlGestito"}), (QStringList{c.reason, "0"}));
    // value(0) yields an empty text when the row is missing, so the check fails instead of reading
    // past the end of the list.
    EXPECT_FALSE(Row("FVIncassiRifiutati", "KIncasso", c.key, {"DataRifiuto"}).value(0).isEmpty());
  }
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVIncassiRifiutati"), 5);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Scadenze"), items);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM MovContabili"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FattureCliTeste WHERE Acconto <> 0"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM BolleCliTeste WHERE Acconto <> 0"), 0);

  // Sent again under the same keys: kept once, reported as refused.
  messages.presenter->Clear();
  // The same keys can be staged again only because the first run emptied both staging tables.
  for (const auto& c : cases) Stage(c.key, c.origin, c.item, c.movement);
  Run();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVIncassiRifiutati"), 5);
  // The payment is kept in the refusal's own row, so this table stays empty.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVIncassiRifiutatiDoc"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPIncassi"), 0);
  // Counted in the joined text of all messages: one report for each of the five collections.
  EXPECT_EQ(Messages().count("Incasso già rifiutato"), 5) << Messages().toStdString();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM MovContabili"), 0);
}

// A restarted device sends payment key 3 again, for another customer on
// another day, with another refused collection: each refusal keeps the
// payment it came with, and the list shows each under its own customer.
TEST_P(RefusedCollectionsTest, ARefusedCollectionKeepsItsOwnPaymentUnderAReusedPaymentKey) {
  // The invoice is posted, which is the ground on which both collections below are refused.
  Invoice(9401, 1, 0);
  const struct {
    int collection;
    const char* customer;
    QDate day;
    const char* note;
  } sent[] = {{31, "C0001", QDate(2026, 3, 4), "prima nota"}, {32, "C0002", QDate(2026, 7, 1), "seconda nota "}};
  // Staged and run one at a time: the first payment 3 must have left staging before the second
  // arrives under the same key.
  for (const auto& p : sent) {
    Exec(
        "INSERT INTO FVTMPIncassiDoc ( IdDispositivo, KIncassoDoc, IdConto, NumDocIncasso, DataIncasso, ImportoAssegno, "
        "Note ) VALUES ( '001', 3, :c, :n, :d, 0, :note )",
        {{"c", p.customer},
         {"n", QString("A-%1").arg(p.collection)},
         {"d", QDateTime(p.day, QTime(9, 0))},
         {"note", p.note}});
    Exec(
        "INSERT INTO FVTMPIncassi ( IdDispositivo, KIncasso, KIncassoDoc, FlTipoOrigine, KRigo, DataDocumento, "
        "ImportoIncasso, IdTipoMovimento, FlTipoIncasso, NumDocumento ) VALUES ( '001', :k, 3, 1, 9401, :d, 10, 'RD', "
        "0, 'N1' )",
        {{"k", p.collection}, {"d", QDateTime(QDate(2026, 3, 1), QTime(0, 0))}});
    Run();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPIncassi"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPIncassiDoc"), 0);  // gone only once kept
  }
  // Checked only after both runs, so that a second payment overwriting the first one's data would
  // show up in the row of collection 31.
  for (const auto& p : sent) {
    SCOPED_TRACE(p.collection);
    const QStringList row =
        Row("FVIncassiRifiutati", "KIncasso", p.collection, {"IdConto", "NumDocIncasso", "DataIncasso", "Note"});
    // Must be an ASSERT: with no row found the list is empty and row[0] would be out of range.
    ASSERT_EQ(row.size(), 4);
    EXPECT_EQ(row[0], p.customer);
    EXPECT_EQ(row[1], QString("A-%1").arg(p.collection));
    // Only the day is compared, as the start of the text; the time after it is left out.
    EXPECT_TRUE(row[2].startsWith(p.day.toString(Qt::ISODate))) << row[2].toStdString();
    // The second note ends in a blank, so a trimmed copy would fail here.
    EXPECT_EQ(row[3], p.note);
  }
  // The office's list: each refusal under its own payment's customer.
  QSqlQuery q = company->ExecSQL("SELECT R.KIncasso, R.IdConto FROM FVIncassiRifiutati R ORDER BY R.KIncasso");
  QStringList listed;
  while (q.next()) listed << q.value(0).toString() + " " + q.value(1).toString();
  // Both collections came under payment key 3, yet each is listed with the customer of its own
  // payment.
  EXPECT_EQ(listed, (QStringList{"31 C0001", "32 C0002"}));
}

TAVO_INSTANTIATE_BACKENDS(RefusedCollectionsTest);
