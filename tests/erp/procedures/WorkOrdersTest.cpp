// Work orders of the DEMO production case launched, their launches
// cancelled, balanced and reversed, their subcontractor orders balanced and
// deleted, the production orders' states and the queries on events; each
// case inside a transaction of the test's that it rolls back.
#include "erp/base/CodiciDocumento.h"
#include "erp/documents/DocumentsFixture.h"

#include "erp/base/SqlRowReader.h"
#include "erp/procedures/DMI_SPrb.h"
#include "erp/procedures/ProcedureMessages.h"
#include "erp/stock/DMI_BClv.h"
#include "erp/stock/DMI_BMag.h"
#include "erp/stock/DMI_BMat.h"
#include "erp/stock/DMI_SClv.h"
#include "framework/data/XClientDataSet.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XFields.h"
#include "support/DemoTipiRigo.h"

#include <QSqlQuery>
#include <QSqlRecord>

using namespace documentstest;

namespace {

// Records the SQL Server texts of the statements the module runs.
class RecordingPrb : public TDMISPrb {
 public:
  using TDMISPrb::TDMISPrb;
  // Statements in the order they ran. The list is not cleared between calls, so fixed positions
  // such as testi[4] hold just for the first launch of a test.
  QStringList testi;

 protected:
  // The text is stored before the base class runs it, so a statement that fails is still on the
  // list. Passing it on keeps the launch real: a test can compare both the SQL text and the rows
  // it changed.
  void EseguiODL(TXSQLDataSet* ds, const QString& sqlServer) override {
    testi << sqlServer;
    TDMISPrb::EseguiODL(ds, sqlServer);
  }
};

// Connects the stock, subcontracting, serial and production modules to one company connection, so
// that what they write falls inside the transaction opened in SetUp and can be undone together.
class WorkOrdersTest : public DocumentsTest {
 protected:
  void SetUp() override {
    DocumentsTest::SetUp();
    // Without a company connection there is nothing to attach the modules to. TearDown still runs
    // after this early return, which is why it tests company before using it.
    if (!company) return;
    // The global is set before the modules are created and cleared after they are destroyed, so it
    // is valid for as long as they live.
    DMIBbas = bbas.get();
    mag.reset(CreaDMIBMag(nullptr));
    mag->SetDatabase(company.get());
    clv.reset(CreaDMIBClv(nullptr));
    clv->SetDatabase(company.get());
    mat.reset(CreaDMIBMat(nullptr));
    mat->SetDatabase(company.get());
    sclv.reset(CreaDMISClv(nullptr));
    sclv->SetDatabase(company.get());
    prb = std::make_unique<RecordingPrb>();
    // The global points at the recording object, so code that reaches the production module
    // through DMISPrb and the tests that use prb work on the same instance.
    DMISPrb = prb.get();
    prb->SetDatabase(company.get());
    // Started last, after the modules have their database. The tests' own updates and the modules'
    // statements then both belong to this transaction.
    company->StartTransaction();
  }
  void TearDown() override {
    // A test may have rolled back by itself, or SetUp may have stopped early, so the rollback
    // depends on an open transaction. It comes first, while the modules and the connection still
    // exist.
    if (company && company->InTransaction()) company->Rollback();
    // The modules go in the reverse order of their creation, and before the base class tears down
    // the connection they were given.
    prb.reset();
    sclv.reset();
    mat.reset();
    clv.reset();
    mag.reset();
    DMIBbas = nullptr;
    DocumentsTest::TearDown();
  }

  // A client table as a caller hands one in.
  TXClientTable* Tabella(const QString& table, const QString& empty) {
    // The fixture's datasets list owns the table and the caller gets a plain pointer that must not
    // be deleted. The second argument is the condition the table opens with; the tests pass a key
    // of -1 so that it starts without rows.
    auto t = std::make_unique<TXClientTable>();
    t->SetDBConnection(company.get());
    t->SetXTableName(table);
    t->SetXWhereVuoto(empty);
    t->Open();
    TXClientTable* raw = t.get();
    datasets.push_back(std::move(t));
    return raw;
  }
  // The caller's balance records.
  TXCustomClientDataSet* Saldi() {
    // An in-memory dataset with the fields SaldoODL fills. The tests expect a balance to add one
    // record for the work order and a reversal to take it away again. Ownership stays with the
    // datasets list, as for Tabella.
    auto ds = std::make_unique<TXCustomClientDataSet>();
    ds->FieldDefs().Add("KODL", ftInteger, 0);
    ds->FieldDefs().Add("KODP", ftInteger, 0);
    ds->FieldDefs().Add("Data", ftDateTime, 0);
    ds->FieldDefs().Add("Quantita", ftFloat, 0);
    ds->FieldDefs().Add("IdOperatore", ftInteger, 0);
    ds->CreateDataSet();
    TXCustomClientDataSet* raw = ds.get();
    datasets.push_back(std::move(ds));
    return raw;
  }
  // The rows of a statement as "a|b; c|d", numbers in their shortest form.
  std::string Righe(const QString& sql) {
    // No rows give an empty string, which some tests use as a check for "nothing there". Row order
    // is the statement's, so a query that can return several different rows needs an ORDER BY to
    // be comparable.
    QStringList out;
    QSqlQuery q = company->ExecSQL(sql);
    while (q.next()) {
      QStringList c;
      for (int i = 0; i < q.record().count(); ++i) {
        const QVariant v = q.value(i);
        bool numero = false;
        // Text that reads as a number goes through a double, so 2.50 and 2.5 compare equal
        // whatever scale the database returns. QString::number keeps six significant digits, so
        // larger values differing beyond the sixth digit would look the same here.
        const double d = v.toString().toDouble(&numero);
        c << (v.isNull() ? QStringLiteral("null") : numero ? QString::number(d) : v.toString());
      }
      out << c.join('|');
    }
    return out.join("; ").toStdString();
  }
  int Int(const QString& sql) { return sqlrows::IntOf(Scalar(sql)); }
  double Num(const QString& sql) { return double(sqlrows::AmountOf(Scalar(sql))); }
  // Writes a component's commitment as type 33: the production order 801 is the head, the work
  // order the row and the component the detail. The quantity goes into ImpegnatoPrd and the
  // warehouse is 1, so a launch that moves the commitment is visible.
  void Impegno(int kodl, int kodlc, const char* prodotto, double q) {
    Insert("MovImpegno", {{"FlTipoDocum", 33},
                          {"KTestaDoc", 801},
                          {"KRigoDoc", kodl},
                          {"KDettaglio", kodlc},
                          {"Esercizio", 2026},
                          {"IdProdotto", prodotto},
                          {"IdVariante", ""},
                          {"Gruppo", ""},
                          {"IdLotto", ""},
                          {"IdFase", ""},
                          {"IdDimensioneD", ""},
                          {"IdMagazzino", 1},
                          {"FlStatoProvvisorio", 0},
                          {"ImpegnatoCli", 0},
                          {"OrdinatoFor", 0},
                          {"ImpegnatoPrd", q},
                          {"OrdinatoPrd", 0}});
  }

  std::unique_ptr<TDMIBMag> mag;
  std::unique_ptr<TDMIBClv> clv;
  std::unique_ptr<TDMIBMat> mat;
  std::unique_ptr<TDMISClv> sclv;
  // Declared with the recording type rather than TDMISPrb so that the tests can reach testi.
  std::unique_ptr<RecordingPrb> prb;
};

TEST_P(WorkOrdersTest, LaunchingAPlannedWorkOrder) {
  // 811 planned, its production order too; the components' commitments on warehouse 1.
  Exec("UPDATE PRDODLFasi SET FlStato = 1, DataLancio = NULL WHERE KODL = 811");
  // Activity and production order are lowered to 1 as well, because the launch is expected to
  // raise them along with the work order. The statement on PRDODP acts on orders in state 1, so at
  // 2 it would have nothing to change.
  Exec("UPDATE PRDODLFasiSK SET FlStato = 1 WHERE KODL = 811");
  Exec("UPDATE PRDODP SET FlStato = 1 WHERE KODP = 801");
  Impegno(811, 821, "VIT-M6X20", 40);
  Impegno(811, 822, "CAV-3G15", 15);
  prb->LanciaODL(811, QDateTime(QDate(2026, 3, 9), QTime()));
  EXPECT_EQ(Righe("SELECT FlStato FROM PRDODLFasi WHERE KODL = 811"), "2");
  EXPECT_EQ(StoredDay("SELECT DataLancio FROM PRDODLFasi WHERE KODL = 811"), Day(2026, 3, 9));
  EXPECT_EQ(Int("SELECT FlStato FROM PRDODP WHERE KODP = 801"), 2);
  // R-BANCO has no WIP warehouse: its department's (6).
  EXPECT_EQ(Righe("SELECT KODLC, IdMagazzinoScarico FROM PRDODLComponenti WHERE KODL = 811 ORDER BY KODLC"),
            "821|6; 822|6");
  // The commitments must follow the components to the new warehouse. Both started on 1; if just
  // PRDODLComponenti changed, the stock would stay committed where the material is no longer taken
  // from.
  EXPECT_EQ(Righe("SELECT KDettaglio, IdMagazzino FROM MovImpegno WHERE FlTipoDocum = 33 ORDER BY KDettaglio"),
            "821|6; 822|6");
  // The activity takes its state from the work order, here 2, and is bound because it is
  // scheduled.
  EXPECT_EQ(Righe("SELECT FlStato, FlVincolata FROM PRDODLFasiSK WHERE KODL = 811"), "2|1");
  // The statements as the system always sent them (SQL Server keeps them as written).
  ASSERT_EQ(prb->testi.size(), 6);
  // The recorded text is compared character by character, spaces included. FormatDataSQL builds
  // the expected date so that the test does not depend on how the connection writes it. Positions
  // 2 and 3 are covered by the count and by the warehouse checks above, not by their text.
  EXPECT_EQ(prb->testi[0], "UPDATE PRDODLFasi SET FlStato = 2, DataLancio = " +
                               company->FormatDataSQL(QDateTime(QDate(2026, 3, 9), QTime())) +
                               " WHERE FlFaseEsterna = 0 AND KODL = 811");
  EXPECT_EQ(prb->testi[1], "UPDATE PRDODP SET FlStato = 2 WHERE FlStato = 1 AND KODP = 801");
  // This one runs after the work order's update, from which it copies the state. Placed before it,
  // the activity would receive the old state 1.
  EXPECT_EQ(prb->testi[4],
            "UPDATE S   SET S.FlStato = O.FlStato FROM PRDODLFasiSK S INNER JOIN PRDODLFasi O ON ( O.KODL = "
            "S.KODL ) WHERE O.FlFaseEsterna = 0 AND S.KODL = 811");
  EXPECT_EQ(prb->testi[5],
            "UPDATE PRDODLFasiSK   SET FlVincolata = 1, FlVincolataLancio = 1 WHERE FlSchedulato = 1 AND "
            "FlVincolata = 0 AND KODL = 811");

  // The resource's own WIP warehouse comes first.
  Exec("UPDATE PRDODLFasi SET FlStato = 1, DataLancio = NULL WHERE KODL = 811");
  // The components are already on 6 from the first launch, so the 9 expected below also shows that
  // a new launch replaces a warehouse assigned earlier. The production order is at 2 by now and
  // its statement finds nothing to change.
  Exec("UPDATE PRDRisorse SET IdMagazzinoWip = 9 WHERE IdRisorsa = 'R-BANCO'");
  prb->LanciaODL(811, QDateTime(QDate(2026, 3, 10), QTime()));
  EXPECT_EQ(Righe("SELECT IdMagazzinoScarico FROM PRDODLComponenti WHERE KODL = 811"), "9; 9");
  EXPECT_EQ(Righe("SELECT IdMagazzino FROM MovImpegno WHERE FlTipoDocum = 33"), "9; 9");
}

TEST_P(WorkOrdersTest, AnExternalPhaseLaunchesOnlyItsProductionOrderAndOtherStatesNothing) {
  Exec("UPDATE PRDODP SET FlStato = 1 WHERE KODP = 801");
  // The work order's update carries the condition FlFaseEsterna = 0, so 812 keeps state 1 and a
  // null launch date, while its production order still goes from 1 to 2.
  prb->LanciaODL(812, QDateTime(QDate(2026, 3, 9), QTime()));
  EXPECT_EQ(Righe("SELECT FlStato, DataLancio FROM PRDODLFasi WHERE KODL = 812"), "1|null");
  EXPECT_EQ(Int("SELECT FlStato FROM PRDODP WHERE KODP = 801"), 2);

  // One row per component with the work order's state, the load warehouse and the production
  // order's state: the values a launch would alter. Taking it before and after a call shows
  // whether the call did anything.
  const QString sql =
      "SELECT F.KODL, F.FlStato, C.IdMagazzinoScarico, O.FlStato FROM PRDODLFasi F INNER JOIN "
      "PRDODLComponenti C ON C.KODL = F.KODL INNER JOIN PRDODP O ON O.KODP = F.KODP ORDER BY C.KODLC";
  const std::string prima = Righe(sql);
  prb->LanciaODL(811, QDateTime(QDate(2026, 3, 9), QTime()));  // already launched
  // Key 0 stands for no work order and must pass without an effect.
  prb->LanciaODL(0, QDateTime(QDate(2026, 3, 9), QTime()));
  EXPECT_EQ(Righe(sql), prima);
  // Back to state 1, so that the state no longer stops the launch and the missing production unit
  // is the reason left. The snapshot is taken again because these two updates change it.
  Exec("UPDATE PRDODLFasi SET FlStato = 1 WHERE KODL = 811");
  Exec("UPDATE PRDODP SET IdUnitaProd = '' WHERE KODP = 801");  // no production unit
  const std::string senzaUnita = Righe(sql);
  prb->LanciaODL(811, QDateTime(QDate(2026, 3, 9), QTime()));
  EXPECT_EQ(Righe(sql), senzaUnita);
}

TEST_P(WorkOrdersTest, CancellingLaunchesReleasesTheSerials) {
  // Set by hand because a launch leaves an external phase at state 1. The cancel must bring 812
  // back as well, whichever way it got to state 2.
  Exec("UPDATE PRDODLFasi SET FlStato = 2, DataLancio = '2026-03-02 00:00:00.000' WHERE KODL = 812");
  // Puts the components on the warehouse a launch would have chosen, so that the return to 1
  // checked below is a real change.
  Exec("UPDATE PRDODLComponenti SET IdMagazzinoScarico = 6 WHERE KODL = 811");
  Exec("UPDATE MATMatricole SET FlPrenotato = 1 WHERE IdProdotto = 'TRP-18V' AND IdMatricola = 'TR2600001'");
  // Ties the serial to work order 811 through a detail of type 133 whose head is the work order's
  // key. The cancel must remove this row and also clear FlPrenotato on the serial; doing one
  // without the other would leave the serial booked for nothing or used twice.
  Insert("MATDettMatricole", {{"KDettMat", 951},
                              {"FlTipoDocumento", 133},
                              {"KTestaDoc", 811},
                              {"KRigoDoc", 0},
                              {"IdProdotto", "TRP-18V"},
                              {"IdMagazzino", 1},
                              {"IdMatricola", "TR2600001"},
                              {"KDettDoc", 0},
                              {"FlTipoMovimento", 0},
                              {"Quantita", 1}});
  // Starts with text in it so that the empty message expected afterwards proves the call cleared
  // it.
  QString errore = "x";
  // The key list may end with a comma: the two keys are read and no third, empty one is reported.
  prb->AnnullaLanci("811,812,", errore);
  EXPECT_EQ(errore, "");
  EXPECT_EQ(Righe("SELECT KODL, FlStato, DataLancio FROM PRDODLFasi WHERE KODP = 801 ORDER BY KODL"),
            "811|1|null; 812|1|null");
  EXPECT_EQ(Righe("SELECT IdMagazzinoScarico FROM PRDODLComponenti WHERE KODL = 811"), "1; 1");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MATDettMatricole WHERE FlTipoDocumento = 133"), 0);
  EXPECT_EQ(Int("SELECT FlPrenotato FROM MATMatricole WHERE IdMatricola = 'TR2600001'"), 0);
  EXPECT_EQ(Righe("SELECT FlStato FROM PRDODLFasiSK WHERE KODP = 801 ORDER BY KODLSK"), "1; 1");

  const std::string ora = Righe("SELECT KODL, FlStato FROM PRDODLFasi ORDER BY KODL");
  // An empty list is no error and must change no work order, rather than being read as no
  // restriction.
  prb->AnnullaLanci("", errore);
  EXPECT_EQ(errore, "");
  EXPECT_EQ(Righe("SELECT KODL, FlStato FROM PRDODLFasi ORDER BY KODL"), ora);
  Exec("UPDATE PRDODLFasi SET FlStato = 2 WHERE KODL = 811");
  // The bad key comes after a good one. 811 is still at 2 afterwards, so an invalid list is
  // refused as a whole and not processed up to the bad entry.
  prb->AnnullaLanci("811,x", errore);
  EXPECT_EQ(errore, proceduremsg::ElencoChiaviNonValido(QStringLiteral("811,x")));
  EXPECT_EQ(Int("SELECT FlStato FROM PRDODLFasi WHERE KODL = 811"), 2);
}

// A launch then its cancel: commitments, production order, work order,
// components and activities as they were, column by column.
TEST_P(WorkOrdersTest, ACancelledLaunchLeavesEverythingAsBefore) {
  Exec("UPDATE PRDODLFasi SET FlStato = 1, DataLancio = NULL WHERE KODL = 811");
  // Not bound, by the launch or otherwise (the demo's row leaves the mark out).
  Exec(
      "UPDATE PRDODLFasiSK SET FlStato = 1, FlSchedulato = 1, FlVincolata = 0, FlVincolataLancio = 0 WHERE KODL = 811");
  Exec("UPDATE PRDODP SET FlStato = 1 WHERE KODP = 801");
  // The load warehouse starts equal to the commitment warehouse, the state a cancelled launch is
  // expected to return to. Otherwise the comparison by column could fail on the starting data.
  Exec("UPDATE PRDODLComponenti SET IdMagazzinoScarico = IdMagazzinoImpegno WHERE KODL = 811");
  Impegno(811, 821, "VIT-M6X20", 40);
  Impegno(811, 822, "CAV-3G15", 15);
  // SELECT * brings columns added later into the comparison without touching the test. The ORDER
  // BY keeps the rows in the same sequence before and after.
  const QStringList tabelle = {"SELECT * FROM MovImpegno WHERE FlTipoDocum = 33 ORDER BY KDettaglio",
                               "SELECT * FROM PRDODP WHERE KODP = 801",
                               "SELECT * FROM PRDODLFasi WHERE KODP = 801 ORDER BY KODL",
                               "SELECT * FROM PRDODLComponenti WHERE KODL = 811 ORDER BY KODLC",
                               "SELECT * FROM PRDODLFasiSK WHERE KODP = 801 ORDER BY KODLSK"};
  std::vector<std::string> prima;
  for (const QString& t : tabelle) prima.push_back(Righe(t));
  prb->LanciaODL(811, QDateTime(QDate(2026, 3, 9), QTime()));
  // These three assertions prove that the launch changed the state, the warehouses and the
  // binding. Without them a launch that did nothing would pass the comparison that follows.
  ASSERT_EQ(Int("SELECT FlStato FROM PRDODP WHERE KODP = 801"), 2);
  ASSERT_EQ(Righe("SELECT IdMagazzino FROM MovImpegno WHERE FlTipoDocum = 33"), "6; 6");
  ASSERT_EQ(Righe("SELECT FlVincolata FROM PRDODLFasiSK WHERE KODL = 811"), "1");
  QString errore = "x";
  prb->AnnullaLanci("811", errore);
  EXPECT_EQ(errore, "");
  for (int i = 0; i < tabelle.size(); ++i) EXPECT_EQ(Righe(tabelle[i]), prima[size_t(i)]) << tabelle[i].toStdString();
  // Another work order of the production order still launched keeps it launched.
  Exec("UPDATE PRDODLFasi SET FlStato = 1 WHERE KODP = 801");
  prb->LanciaODL(811, QDateTime(QDate(2026, 3, 9), QTime()));
  // Raised by hand, since 812 is an external phase and a launch would not do it. Cancelling 811
  // then leaves one work order at 1 and one at 2, so the production order has to stay at 2.
  Exec("UPDATE PRDODLFasi SET FlStato = 2 WHERE KODL = 812");
  prb->AnnullaLanci("811", errore);
  EXPECT_EQ(Int("SELECT FlStato FROM PRDODP WHERE KODP = 801"), 2);
}

// The cancel unbinds only what its launch bound: an activity bound by hand
// before the launch stays bound, the one the launch bound is free again.
TEST_P(WorkOrdersTest, ACancelKeepsAnActivityBoundBeforeTheLaunch) {
  Exec("UPDATE PRDODLFasi SET FlStato = 1, DataLancio = NULL WHERE KODL = 811");
  Exec("UPDATE PRDODLFasiSK SET FlStato = 1, FlSchedulato = 1, FlVincolata = 0 WHERE KODL = 811");
  Exec("UPDATE PRDODP SET FlStato = 1 WHERE KODP = 801");
  // Copies the activity under key 849, one step later in the sequence and already bound.
  // FlVincolataLancio is left out of the list: the new row is bound without the mark that a launch
  // sets.
  Exec(
      "INSERT INTO PRDODLFasiSK ( KODLSK, KODL, KODP, NumSequenza, IdFase, IdRisorsa, FlStato, FlSchedulato, FlVincolata ) "
      "SELECT 849, KODL, KODP, NumSequenza + 1, IdFase, IdRisorsa, 1, 1, 1 FROM PRDODLFasiSK WHERE KODL = 811");
  const QString activities = "SELECT NumSequenza, FlVincolata FROM PRDODLFasiSK WHERE KODL = 811 ORDER BY NumSequenza";
  const std::string before = Righe(activities);
  ASSERT_EQ(Int("SELECT COUNT(*) FROM PRDODLFasiSK WHERE KODL = 811 AND FlVincolata = 1"), 1);
  prb->LanciaODL(811, QDateTime(QDate(2026, 3, 9), QTime()));
  // From one bound activity to two. The launch statement sets FlVincolataLancio where FlVincolata
  // = 0, so it marks the first row and skips 849; that difference tells the cancel which of the
  // two to unbind.
  ASSERT_EQ(Int("SELECT COUNT(*) FROM PRDODLFasiSK WHERE KODL = 811 AND FlVincolata = 1"), 2);
  QString errore = "x";
  prb->AnnullaLanci("811", errore);
  EXPECT_EQ(errore, "");
  EXPECT_EQ(Righe(activities), before);
  // Launched and cancelled again: the same.
  prb->LanciaODL(811, QDateTime(QDate(2026, 3, 10), QTime()));
  prb->AnnullaLanci("811", errore);
  EXPECT_EQ(Righe(activities), before);
}

// The production case's quantities, states and commitments.
QString Istantanea() {
  // The letter in the first column says which table a row comes from and the zeros fill columns
  // that table has no value for, since a UNION needs the same number in each part. Sorting by
  // position makes two snapshots comparable as text.
  return QStringLiteral(
      "SELECT 'F', KODL, FlStato, QuantitaSal, 0, 0 FROM PRDODLFasi UNION ALL "
      "SELECT 'C', KODLC, 0, QuantitaSal, 0, 0 FROM PRDODLComponenti UNION ALL "
      "SELECT 'D', KODLCD, 0, QuantitaSal, 0, 0 FROM PRDODLComponentiD UNION ALL "
      "SELECT 'S', KODLSK, FlStato, 0, 0, 0 FROM PRDODLFasiSK UNION ALL "
      "SELECT 'P', KODP, FlStato, QuantitaSal, 0, 0 FROM PRDODP UNION ALL "
      "SELECT 'M', FlTipoDocum, KRigoDoc, ImpegnatoPrd, OrdinatoPrd, IdMagazzino FROM MovImpegno "
      "WHERE FlTipoDocum IN ( 31, 32, 33 ) ORDER BY 1, 2, 3, 4");
}

TEST_P(WorkOrdersTest, BalanceAndReversal) {
  // Deposited quantity and launch state go in, balanced quantity and the two states come out. The
  // balanced quantity is what is still missing from 10: 10 - 7.5 = 2.5, or the full 10 when
  // nothing was deposited.
  struct Case {
    const char* nome;
    int kodl;
    double rientrata;
    bool lanciato;
    double saldata;
    // The balance closes the work order at 4. The reversal has no stored earlier state to check
    // here, so the expected one follows from the data: 3 with a deposit, 2 with a launch date
    // alone, 1 with neither.
    int statoSaldo, statoStorno;
  };
  const Case casi[] = {
      {"7.5 deposited of 10", 811, 7.5, true, 2.5, 4, 3},
      {"nothing deposited, launched", 811, 0, true, 10, 4, 2},
      {"nothing deposited, never launched", 812, 0, false, 10, 4, 1},
  };
  for (const Case& c : casi) {
    SCOPED_TRACE(c.nome);
    // Undoes the previous case and opens a new transaction, so that each case starts from the demo
    // data. The last one is left for TearDown to roll back.
    company->Rollback();
    company->StartTransaction();
    Exec(QString("UPDATE PRDODLFasi SET QuantitaRie = %1 WHERE KODL = %2").arg(c.rientrata).arg(c.kodl));
    // The launch date is what separates the second case from the third, so it has to be empty for
    // a work order that was not launched.
    if (!c.lanciato) Exec(QString("UPDATE PRDODLFasi SET DataLancio = NULL WHERE KODL = %1").arg(c.kodl));
    // Brings the type 33 commitments of production order 801 in line with the case before the
    // balance touches them.
    ASSERT_TRUE(mag->AggiornaMovImpegno(33, 801, -1));
    TXClientTable* fasi = Tabella("PRDODLFasi", "KODL = -1");
    TXCustomClientDataSet* saldi = Saldi();
    QString msg = "x";
    ASSERT_TRUE(prb->SaldoODL(saldi, fasi, false, c.kodl, 801, msg)) << msg.toStdString();
    EXPECT_EQ(msg, "");
    EXPECT_DOUBLE_EQ(Num(QString("SELECT QuantitaSal FROM PRDODLFasi WHERE KODL = %1").arg(c.kodl)), c.saldata);
    EXPECT_EQ(Int(QString("SELECT FlStato FROM PRDODLFasi WHERE KODL = %1").arg(c.kodl)), c.statoSaldo);
    // The count must be exactly one, and the record is read straight afterwards without
    // positioning, so an extra record would make the field checks ambiguous.
    ASSERT_EQ(saldi->RecordCount(), 1);
    EXPECT_EQ(saldi->FieldByName("KODL")->AsInteger(), c.kodl);
    EXPECT_DOUBLE_EQ(double(saldi->FieldByName("Quantita")->AsFloat()), c.saldata);
    EXPECT_EQ(saldi->FieldByName("Data")->AsDateTime().date(), QDate(2026, 6, 15));
    // The same datasets are passed again with the flag true. The reversal must clear the balanced
    // quantity and also remove the record that the balance added to saldi, hence the count of 0.
    ASSERT_TRUE(prb->SaldoODL(saldi, fasi, true, c.kodl, 801, msg)) << msg.toStdString();
    EXPECT_EQ(Int(QString("SELECT FlStato FROM PRDODLFasi WHERE KODL = %1").arg(c.kodl)), c.statoStorno);
    EXPECT_EQ(Num(QString("SELECT QuantitaSal FROM PRDODLFasi WHERE KODL = %1").arg(c.kodl)), 0);
    EXPECT_EQ(saldi->RecordCount(), 0);
  }
}

TEST_P(WorkOrdersTest, BalancingAndReversingLeavesTheCaseAsItWas) {
  // Part of a component used; the commitments as the database keeps them.
  Exec("UPDATE PRDODLComponenti SET QuantitaUti = 30 WHERE KODLC = 821");
  // The three commitment types are rebuilt before the snapshot. The balance and its reversal touch
  // these rows, and the final comparison holds only if the starting ones already have the form the
  // module writes.
  ASSERT_TRUE(mag->AggiornaMovImpegno(31, 801, -1));
  ASSERT_TRUE(mag->AggiornaMovImpegno(32, 801, -1));
  ASSERT_TRUE(mag->AggiornaMovImpegno(33, 801, -1));
  const std::string prima = Righe(Istantanea());
  // Guards against an empty starting point: with no commitments of type 33, the check that the
  // balance removes them would pass without proving anything.
  ASSERT_FALSE(Righe("SELECT 1 FROM MovImpegno WHERE FlTipoDocum = 33").empty());
  TXClientTable* fasi = Tabella("PRDODLFasi", "KODL = -1");
  TXCustomClientDataSet* saldi = Saldi();
  QString msg;
  ASSERT_TRUE(prb->SaldoODL(saldi, fasi, false, 811, 801, msg)) << msg.toStdString();
  EXPECT_EQ(Righe("SELECT KODLC, QuantitaSal FROM PRDODLComponenti WHERE KODL = 811 ORDER BY KODLC"), "821|10; 822|15");
  EXPECT_EQ(Righe("SELECT FlStato FROM PRDODLFasiSK WHERE KODL = 811"), "4");
  EXPECT_EQ(Int("SELECT FlStato FROM PRDODP WHERE KODP = 801"), 3);  // 4 and 1
  // A balanced work order needs no more material, so none of its component commitments may remain.
  EXPECT_TRUE(Righe("SELECT 1 FROM MovImpegno WHERE FlTipoDocum = 33 AND KRigoDoc = 811").empty());
  ASSERT_TRUE(prb->SaldoODL(saldi, fasi, true, 811, 801, msg)) << msg.toStdString();
  // States, balanced quantities and commitments of the three types must match the first snapshot,
  // including the 10 left to use of component 821.
  EXPECT_EQ(Righe(Istantanea()), prima);
}

TEST_P(WorkOrdersTest, TheLastPhaseClosesTheProductionOrderOnlyWithAllItsWorkOrders) {
  TXClientTable* fasi = Tabella("PRDODLFasi", "KODL = -1");
  TXCustomClientDataSet* saldi = Saldi();
  // With 6 pieces deposited, closing the production order has to balance the remaining 4, the
  // figure expected further down.
  Exec("UPDATE PRDODP SET QuantitaRie = 6 WHERE KODP = 801");
  // A second work order of the last phase, still planned.
  Insert("PRDODLFasi", {{"KODLFase", 813},
                        {"KODL", 813},
                        {"IdProdotto", "TRP-18V"},
                        {"IdUm", "NR"},
                        {"Quantita", 5},
                        {"KODP", 801},
                        {"NumSequenza", 20},
                        {"IdFase", "VER"},
                        {"FlStato", 1},
                        {"IdRisorsa", ""},
                        {"FlFaseEsterna", 1},
                        {"KODLRagg", 0},
                        {"QuantitaRie", 0},
                        {"QuantitaSal", 0}});
  QString msg;
  // 812 is closed but 813, in the same last phase, is still at 1. The production order moves to 3
  // and its balanced quantity stays 0.
  ASSERT_TRUE(prb->SaldoODL(saldi, fasi, false, 812, 801, msg)) << msg.toStdString();
  EXPECT_EQ(Int("SELECT FlStato FROM PRDODLFasi WHERE KODL = 812"), 4);
  EXPECT_EQ(Righe("SELECT FlStato, QuantitaSal FROM PRDODP WHERE KODP = 801"), "3|0");
  // With 813 closed too, the last phase is complete and the production order closes with 10 - 6 =
  // 4 balanced. Work order 811 of the earlier phase was not balanced in this test, so it is the
  // last phase that decides.
  ASSERT_TRUE(prb->SaldoODL(saldi, fasi, false, 813, 801, msg)) << msg.toStdString();
  EXPECT_EQ(Righe("SELECT FlStato, QuantitaSal FROM PRDODP WHERE KODP = 801"), "4|4");
  // Reopening one of the two work orders is enough to reopen the production order and clear its
  // balanced quantity, although 812 is still closed.
  ASSERT_TRUE(prb->SaldoODL(saldi, fasi, true, 813, 801, msg)) << msg.toStdString();
  EXPECT_EQ(Righe("SELECT FlStato, QuantitaSal FROM PRDODP WHERE KODP = 801"), "3|0");

  // No work order has key 999: the call returns false and the message names the key.
  EXPECT_FALSE(prb->SaldoODL(saldi, fasi, false, 999, 801, msg));
  EXPECT_EQ(msg, proceduremsg::ErroreLetturaODL(999));
}

TEST_P(WorkOrdersTest, GroupsCloseWithAllTheirMembers) {
  Insert("PRDODLFasiRagg",
         {{"KODLRagg", 71}, {"Descrizione", "Gruppo"}, {"IdRisorsa", ""}, {"IdUnitaProd", "PR1"}, {"FlStato", 0}});
  // Puts the demo's work orders in group 71, so that the group's state depends on more than one
  // member.
  Exec("UPDATE PRDODLFasi SET KODLRagg = 71");
  QString msg = "x";
  // Neither a key nor a list means nothing to align, which counts as success with an empty
  // message.
  EXPECT_TRUE(prb->AllineaODLRaggruppati(0, "", msg));
  EXPECT_EQ(msg, "");
  Exec("UPDATE PRDODLFasi SET FlStato = 4");
  // The list names one member, yet the group closes because the others are at 4 as well. The key
  // argument is 0 when the list is used.
  EXPECT_TRUE(prb->AllineaODLRaggruppati(0, "811,", msg)) << msg.toStdString();
  EXPECT_EQ(Int("SELECT FlStato FROM PRDODLFasiRagg WHERE KODLRagg = 71"), 1);
  Exec("UPDATE PRDODLFasi SET FlStato = 3 WHERE KODL = 812");
  // Here the single key is used in place of the list. One member at 3 is enough to take the group
  // from 1 back to 0.
  EXPECT_TRUE(prb->AllineaODLRaggruppati(812, "", msg));
  EXPECT_EQ(Int("SELECT FlStato FROM PRDODLFasiRagg WHERE KODLRagg = 71"), 0);
  // The separator is a comma; a semicolon makes the list invalid instead of being read as two
  // keys.
  EXPECT_FALSE(prb->AllineaODLRaggruppati(0, "1;2", msg));
  EXPECT_EQ(msg, proceduremsg::ElencoChiaviNonValido(QStringLiteral("1;2")));
}

// The subcontractor order of work order 812: row 881 of head 871, with a
// component detail and the quantity details of both.
class SubcontractorOrdersTest : public WorkOrdersTest {
 protected:
  void SetUp() override {
    WorkOrdersTest::SetUp();
    // The base SetUp can return without a connection, and the inserts below need one.
    if (!company) return;
    Insert("TipiRigoCfg", {{"FlTipoDocumento", tipodoc::kOrdineContoLavoro},
                           {"IdCausale", ""},
                           {"TipoRigo", tipirigodemo::kProdotto},
                           {"FlClasseRigo", classerigo::kNormale},
                           {"FlStampa", 1},
                           {"FlEsportaOrd", 1},
                           {"FlEsportaBol", 1},
                           {"FlEsportaFat", 1},
                           {"FlEsportaPak", 1},
                           {"FlProdotto", 1},
                           {"FlVociRecSpesa", 0},
                           {"FlQuantita", 1},
                           {"FlProvvigioni", 0},
                           {"FlDistinta", 0},
                           {"TipoRigoD", 0},
                           {"FlEscludiImporto", 0},
                           {"BandaStampa", 0}});
    // Row 881 is partly returned: 4 of 10 pieces, with return state 1. A balance therefore has 6
    // left to write and a reversal has to come back to state 1, not to 0.
    Exec("UPDATE CLVOrdiniRighe SET QuantitaRie = 4, FlStatoRie = 1, FlStato = 2, IdIva = '22' WHERE KOrdTR = 881");
    // Marks the request as having produced an order, so that the deletion test can see the mark go
    // back to 0.
    Exec("UPDATE CLVRichiesteLav SET FlGeneraOrd = 1 WHERE KRicLav = 861");
    Dettaglio(931, 22, 871, 881, 10, 4);
    // Keeps the proportions of the row: 40 components for 10 pieces is 4 each, so the 4 pieces
    // returned account for 16 and 24 remain to be balanced.
    Insert("CLVOrdiniDet", {{"KOrdTD", 891},
                            {"KOrdTR", 881},
                            {"KOrdTT", 871},
                            {"IdComponente", "DAD-M6"},
                            {"IdUm", "NR"},
                            {"Quantita", 40},
                            {"QuantitaRie", 16},
                            {"QuantitaRieSal", 0}});
    // The component's quantity detail hangs on the component row 891, with head 0, under type 97.
    // The order row's own detail uses type 22 and carries both head and row.
    Dettaglio(932, 97, 0, 891, 40, 16);
    Insert("CLVOrdiniTot",
           {{"KOrdTT", 871}, {"TipoRecord", "TML"}, {"Progressivo", 1}, {"Codice", ""}, {"Importo1", 45}});
  }
  // The type also selects the product: 22 is the order row's TRP-18V, any other value the
  // component DAD-M6. Row, component and details must agree on the quantities, since the tests
  // compare their balances with each other.
  void Dettaglio(int k, int tipo, int testa, int rigo, double q, double rie) {
    Insert("DettQtaDoc", {{"KDettQta", k},
                          {"FlTipoDocumento", tipo},
                          {"KTestaDoc", testa},
                          {"KRigoDoc", rigo},
                          {"KDettDocEva", 0},
                          {"IdVariante", ""},
                          {"IdProdotto", tipo == 22 ? "TRP-18V" : "DAD-M6"},
                          {"IdLotto", ""},
                          {"Quantita", q},
                          {"QuantitaRie", rie},
                          {"QuantitaRieSal", 0}});
  }
};

TEST_P(SubcontractorOrdersTest, BalancingTheWorkOrderBalancesItsOrderRow) {
  TXClientTable* teste = Tabella("CLVOrdiniTeste", "KOrdTT = -1");
  TXClientTable* righe = Tabella("CLVOrdiniRighe", "KOrdTR = -1");
  QString msg = "x";
  // The balance starts from the work order and must find row 881 by itself, then write the missing
  // quantity in four places: 10 - 4 = 6 on the row and its detail, 40 - 16 = 24 on the component
  // and its detail.
  ASSERT_TRUE(prb->SaldoODLAggiornaDatiCLV(teste, righe, false, 812, msg)) << msg.toStdString();
  EXPECT_EQ(msg, "");
  EXPECT_EQ(Righe("SELECT QuantitaRieSal, FlStatoRie FROM CLVOrdiniRighe WHERE KOrdTR = 881"), "6|2");
  EXPECT_EQ(Righe("SELECT FlTipoDocumento, QuantitaRieSal FROM DettQtaDoc WHERE FlTipoDocumento IN ( 22, 97 ) "
                  "ORDER BY FlTipoDocumento"),
            "22|6; 97|24");
  EXPECT_EQ(Righe("SELECT QuantitaRieSal FROM CLVOrdiniDet WHERE KOrdTD = 891"), "24");
  EXPECT_EQ(Int("SELECT FlStato FROM CLVOrdiniTeste WHERE KOrdTT = 871"), 2);

  // The reversal clears the balanced quantities. The return state goes back to 1 because the 4
  // pieces already returned are untouched.
  ASSERT_TRUE(prb->SaldoODLAggiornaDatiCLV(teste, righe, true, 812, msg)) << msg.toStdString();
  EXPECT_EQ(Righe("SELECT QuantitaRieSal, FlStatoRie FROM CLVOrdiniRighe WHERE KOrdTR = 881"), "0|1");
  EXPECT_EQ(Righe("SELECT QuantitaRieSal FROM DettQtaDoc WHERE FlTipoDocumento IN ( 22, 97 ) ORDER BY FlTipoDocumento"),
            "0; 0");

  // Without an order row: true, nothing changed.
  const std::string prima = Righe("SELECT KOrdTR, QuantitaRieSal, FlStatoRie FROM CLVOrdiniRighe ORDER BY KOrdTR");
  // A work order done in house has no order row. That is a normal case for the caller, so the
  // result is true with an empty message.
  EXPECT_TRUE(prb->SaldoODLAggiornaDatiCLV(teste, righe, false, 811, msg));
  EXPECT_EQ(msg, "");
  EXPECT_EQ(Righe("SELECT KOrdTR, QuantitaRieSal, FlStatoRie FROM CLVOrdiniRighe ORDER BY KOrdTR"), prima);
}

TEST_P(SubcontractorOrdersTest, DeletingTheOnlyRowDeletesTheHead) {
  // Gives the work order the state and date that the deletion of its order has to take away.
  Exec("UPDATE PRDODLFasi SET FlStato = 2, DataLancio = '2026-03-05 00:00:00.000' WHERE KODL = 812");
  QString msg = "x";
  // 881 is the only row of head 871, so nothing would be left to keep the head for. The counts
  // below follow the order through its head, rows, totals, components and the quantity details of
  // both types.
  ASSERT_TRUE(prb->EliminaOrdiniTerzisti("881,", msg)) << msg.toStdString();
  EXPECT_EQ(msg, "");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM CLVOrdiniTeste WHERE KOrdTT = 871"), 0);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM CLVOrdiniRighe WHERE KOrdTT = 871"), 0);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM CLVOrdiniTot WHERE KOrdTT = 871"), 0);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM CLVOrdiniDet WHERE KOrdTR = 881"), 0);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM DettQtaDoc WHERE FlTipoDocumento IN ( 22, 97 )"), 0);
  // The request is detached from the deleted order: the mark is cleared and the row key is 0, so
  // it no longer points at a row that is gone.
  EXPECT_EQ(Righe("SELECT FlGeneraOrd, KOrdTR FROM CLVRichiesteLav WHERE KRicLav = 861"), "0|0");
  EXPECT_EQ(Righe("SELECT FlStato, DataLancio FROM PRDODLFasi WHERE KODL = 812"), "1|null");
  EXPECT_TRUE(prb->EliminaOrdiniTerzisti("", msg));
}

TEST_P(SubcontractorOrdersTest, DeletingOneOfTwoRowsKeepsTheHeadWithItsTotals) {
  // The second row differs from 881 where it matters: 2 pieces at 10 make 20 against the stored
  // total of 45, and its state is 0 where 881 has 2. KRicLav 0 means it has no request to release.
  Insert("CLVOrdiniRighe", {{"KOrdTT", 871},
                            {"KOrdTR", 882},
                            {"NumOrdine", 2048},
                            {"TipoRigo", tipirigodemo::kProdotto},
                            {"IdProdotto", "TRP-18V"},
                            {"Descrizione", "Montaggio"},
                            {"IdUm", "NR"},
                            {"Quantita", 2},
                            {"QuantitaOrd", 2},
                            {"Prezzo", 10},
                            {"ImportoLordo", 20},
                            {"ImportoNetto", 20},
                            {"ImportoNN", 20},
                            {"FlStato", 0},
                            {"IdIva", "22"},
                            {"IdAlternativa", 0},
                            {"KRicLav", 0}});
  QString msg;
  // The key is given without a trailing comma, the other form of the list that is accepted.
  ASSERT_TRUE(prb->EliminaOrdiniTerzisti("881", msg)) << msg.toStdString();
  EXPECT_EQ(Int("SELECT COUNT(*) FROM CLVOrdiniTeste WHERE KOrdTT = 871"), 1);
  EXPECT_EQ(Righe("SELECT KOrdTR FROM CLVOrdiniRighe WHERE KOrdTT = 871"), "882");
  EXPECT_GT(Int("SELECT COUNT(*) FROM CLVOrdiniTot WHERE KOrdTT = 871"), 0);
  // The totals recomputed from the remaining row (the stale 45 replaced).
  EXPECT_EQ(Righe("SELECT Importo1 FROM CLVOrdiniTot WHERE KOrdTT = 871 AND TipoRecord = 'TML' AND Progressivo = 1"),
            "20");
  // The remaining row is open: the head follows it.
  EXPECT_EQ(Int("SELECT FlStato FROM CLVOrdiniTeste WHERE KOrdTT = 871"), 0);
}

TEST_P(SubcontractorOrdersTest, AMissingRequestFailsTheDeletion) {
  // Points the row at request 869, which the data does not contain, so the deletion fails when it
  // tries to release the request.
  Exec("UPDATE CLVOrdiniRighe SET KRicLav = 869 WHERE KOrdTR = 881");
  QString msg;
  EXPECT_FALSE(prb->EliminaOrdiniTerzisti("881", msg));
  EXPECT_EQ(msg, proceduremsg::ErroreRichiestaLavorazione(869));
  // The module's dataset must be closed on the failing path as well as on success, since the same
  // module object serves later calls.
  EXPECT_FALSE(prb->TRSOrdiniR->Active());
  // The caller's transaction can still be rolled back and used.
  company->Rollback();
  // After the rollback the query runs outside a transaction and finds row 881 again, so the failed
  // deletion left nothing behind. TearDown then has no transaction to roll back.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM CLVOrdiniRighe WHERE KOrdTR = 881"), 1);
}

TEST_P(WorkOrdersTest, ProductionOrderStatesFollowTheirWorkOrders) {
  struct Case {
    int a, b, atteso;
  };
  // The pairs are the states of 811 and 812 with the state expected for 801. Two equal states pass
  // through, as 4 and 4 give 4. A 4 beside a 2, or a 3 beside a 0, gives 3: work has begun but is
  // not finished. States 1 and 2 give 2.
  for (const Case& c : {Case{2, 4, 3}, Case{1, 2, 2}, Case{4, 4, 4}, Case{3, 0, 3}, Case{1, 1, 1}}) {
    SCOPED_TRACE(QString("%1 %2").arg(c.a).arg(c.b).toStdString());
    Exec(QString("UPDATE PRDODLFasi SET FlStato = %1 WHERE KODL = 811").arg(c.a));
    Exec(QString("UPDATE PRDODLFasi SET FlStato = %1 WHERE KODL = 812").arg(c.b));
    prb->AggiornaStatoODP(801);
    EXPECT_EQ(Int("SELECT FlStato FROM PRDODP WHERE KODP = 801"), c.atteso);
  }
  // With no work orders left there is no state to derive, and the production order falls back to
  // 0.
  Exec("DELETE FROM PRDODLFasi WHERE KODP = 801");
  prb->AggiornaStatoODP(801);
  EXPECT_EQ(Int("SELECT FlStato FROM PRDODP WHERE KODP = 801"), 0);
}

TEST_P(WorkOrdersTest, SmallQueries) {
  auto ds = std::make_unique<TXCustomClientDataSet>();
  ds->FieldDefs().Add("KODL", ftInteger, 0);
  ds->FieldDefs().Add("KODLSK", ftInteger, 0);
  ds->CreateDataSet();
  // The reference is built from the current record, which is the one just appended. An activity
  // key of 0 is left out, so the text is 120 and not 120/0.
  ds->AppendRecord({120, 0});
  EXPECT_EQ(prb->VisualizzaRifODL(ds.get()), "120");
  ds->AppendRecord({120, 7});
  EXPECT_EQ(prb->VisualizzaRifODL(ds.get()), "120/7");

  EXPECT_EQ(prb->GetODPDaODL(812), 801);
  // An unknown work order gives 0 as its production order, not an error.
  EXPECT_EQ(prb->GetODPDaODL(999), 0);
  // The arguments are a work order and one of its activities. The demo has events for 811 and none
  // for 812, so the two calls cover both answers.
  EXPECT_TRUE(prb->CheckEventiJob(811, 841));
  EXPECT_FALSE(prb->CheckEventiJob(812, 842));
  EXPECT_TRUE(prb->CheckEventiProdAperti(811, 841));  // 852 is still open
  // 852 was the open event left on this activity. Once it is closed the answer turns false,
  // although the events themselves still exist.
  Exec("UPDATE PRDEventiJob SET FlChiuso = 1 WHERE KEvento = 852");
  EXPECT_FALSE(prb->CheckEventiProdAperti(811, 841));
  EXPECT_FALSE(prb->CheckODPFaseSaldata(801, 10));
  // 811 is the work order of phase 10 in production order 801, so closing it makes that phase
  // balanced.
  Exec("UPDATE PRDODLFasi SET FlStato = 4 WHERE KODL = 811");
  EXPECT_TRUE(prb->CheckODPFaseSaldata(801, 10));
  // A phase number without work orders must not count as balanced merely because none of its work
  // orders is open.
  EXPECT_FALSE(prb->CheckODPFaseSaldata(801, 99));

  // Movements of the subcontracting stock: a deposit of 811 and a return of 812's order row.
  Insert("PRDVersamenti", {{"KVersamento", 911},
                           {"KODL", 811},
                           {"IdProdotto", "TRP-18V"},
                           {"Quantita", 1},
                           {"KODP", 801},
                           {"KMovimentiBM", 0},
                           {"IdVariante", ""},
                           {"IdMagazzino", 1}});
  // Type 32 says that KRigoDoc is a deposit: movement 901 leads to deposit 911, and that row
  // carries work order 811.
  Insert("CLVMovMagazzino", {{"KMagTR", 901},
                             {"KMagT", 0},
                             {"IdProdotto", "TRP-18V"},
                             {"IdFase", ""},
                             {"IdMagazzino", 1},
                             {"Quantita", 1},
                             {"KMovMag", 0},
                             {"FlTipoDocum", 32},
                             {"KRigoDoc", 911}});
  Insert("CLVMovRientroD", {{"KMovRieD", 921},
                            {"KMovRieT", 0},
                            {"IdProdotto", "TRP-18V"},
                            {"IdUm", "NR"},
                            {"Quantita", 1},
                            {"KMovRie", 0},
                            {"FlTipoQuantita", 0},
                            {"KOrdTR", 881}});
  // Type 23 takes a longer way: movement 902 leads to return detail 921, that to order row 881,
  // and the row to work order 812.
  Insert("CLVMovMagazzino", {{"KMagTR", 902},
                             {"KMagT", 0},
                             {"IdProdotto", "TRP-18V"},
                             {"IdFase", ""},
                             {"IdMagazzino", 1},
                             {"Quantita", 1},
                             {"KMovMag", 0},
                             {"FlTipoDocum", 23},
                             {"KRigoDoc", 921}});
  EXPECT_EQ(prb->CalcolaKODLMovMagazzino(901), 811);
  EXPECT_EQ(prb->CalcolaKODLMovMagazzino(902), 812);
  // There is no movement 903, and the result is 0 as for GetODPDaODL.
  EXPECT_EQ(prb->CalcolaKODLMovMagazzino(903), 0);
}

TEST_P(WorkOrdersTest, QuantitiesFromEventsAndTheStateShown) {
  // 851: closed, 4 good pieces, not yet processed. Two more closed ones:
  // 853 already taken by the deposit of its movement 77, 854 with movement
  // 78 that no deposit has: 1 good, 1 scrap, 0.5 recoverable scrap.
  auto evento = [&](int k, int movimento, double q, double sca, double rec) {
    Insert("PRDEventiJob", {{"KEvento", k},
                            {"IdEvento", "FIN"},
                            {"KODL", 811},
                            {"KODLSK", 841},
                            {"KODLRagg", 0},
                            {"IdRisorsa", "R-BANCO"},
                            {"IdOperatore", 1},
                            {"Quantita", q},
                            {"QuantitaSca", sca},
                            {"QuantitaScaRec", rec},
                            {"FlChiuso", 1},
                            {"FlElaborato", 1},
                            {"FlElaboratoOpe", 1},
                            {"FlNonAssistita", 0},
                            {"FlAddebitoODL", 1},
                            {"KMovimentiBM", movimento}});
  };
  // Movement 77 is the same one that deposit 912 below carries. That link is what marks the 3
  // pieces as already deposited and keeps them out of the quantity.
  evento(853, 77, 3, 0, 0);
  evento(854, 78, 1, 1, 0.5);
  Insert("PRDVersamenti", {{"KVersamento", 912},
                           {"KODL", 811},
                           {"IdProdotto", "TRP-18V"},
                           {"Quantita", 3},
                           {"KODP", 801},
                           {"KMovimentiBM", 77},
                           {"IdVariante", ""},
                           {"IdMagazzino", 1}});
  // 4 from event 851, plus 1 + 1 + 0.5 from event 854, makes 6.5. Scrap and recoverable scrap
  // count with the good pieces, and the 3 of event 853 are left out. Activity 0 means the whole
  // work order, and here both calls agree because the counted events belong to 841.
  EXPECT_DOUBLE_EQ(double(prb->CalcolaQuantitaDaEventi(811, 0)), 6.5);
  EXPECT_DOUBLE_EQ(double(prb->CalcolaQuantitaDaEventi(811, 841)), 6.5);
  // Activity 842 belongs to 812, so together with 811 it matches no event and the sum is 0.
  EXPECT_DOUBLE_EQ(double(prb->CalcolaQuantitaDaEventi(811, 842)), 0);
  EXPECT_DOUBLE_EQ(double(prb->CalcolaQuantitaDaEventi(0, 0)), 0);

  TXClientTable* fasi = Tabella("PRDODLFasi", "KODL = -1");
  // The table was opened with a condition that excludes this row, so the test relies on Locate to
  // bring it in and stops if it does not.
  ASSERT_TRUE(fasi->Locate("KODL", 811));
  TXField* stato = fasi->FieldByName("FlStato");
  // The stored state is 2, and the events turn it into 3 for display. With the first flag false,
  // the call below gives the stored 2 unchanged.
  EXPECT_EQ(prb->AssegnaValoreCampoStato(true, true, stato), 3);  // launched, with events
  EXPECT_EQ(prb->AssegnaValoreCampoStato(false, true, stato), 2);
  ASSERT_TRUE(fasi->Locate("KODL", 812));
  // 812 is at 1, and a work order that is still planned is shown as such even with both flags
  // true.
  EXPECT_EQ(prb->AssegnaValoreCampoStato(true, true, fasi->FieldByName("FlStato")), 1);
  Exec("UPDATE PRDODLFasi SET FlStato = 2 WHERE KODL = 812");
  // The update went straight to the database, so the record is located again to make the table
  // read the new state 2.
  ASSERT_TRUE(fasi->Locate("KODL", 812));
  EXPECT_EQ(prb->AssegnaValoreCampoStato(true, true, fasi->FieldByName("FlStato")), 2);   // no events of its own
  // The last two calls differ in the second flag alone: true looks for events of the work order
  // itself, false for events of its production order. 812 has none, but 811 in the same production
  // order does.
  EXPECT_EQ(prb->AssegnaValoreCampoStato(true, false, fasi->FieldByName("FlStato")), 3);  // its production order has
}

// A parameterised suite runs its tests only where it is instantiated, here once per database
// backend. The derived suite needs its own line, and it runs the tests declared under its own name
// without repeating those of WorkOrdersTest.
TAVO_INSTANTIATE_BACKENDS(WorkOrdersTest);
TAVO_INSTANTIATE_BACKENDS(SubcontractorOrdersTest);

}  // namespace
