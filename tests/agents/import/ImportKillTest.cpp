// A process killed inside an import: the database is as before that unit,
// and the next import takes each item exactly once (both backends). The
// child program is the generic import helper, stopped at a named point.

#include "ImportFixture.h"
#include "agents/import/XzqvAgentiDMElaborazioni.h"

#include "erp/base/CodiciDocumento.h"
#include "framework/data/XQuery.h"

#include <QProcess>

using namespace importtest;

class ImportKillTest : public ImportFixture {
 protected:
  void SeedAll() {
    Device("001", "A1");
    Exec("INSERT INTO FVAutomezzi ( IdAutomezzo, DsAutomezzo, IdMagazzino ) VALUES ( 'V1', 'Furgone', 5 )");
    Exec("UPDATE FVAgenti SET IdAutomezzo = 'V1' WHERE IdAgente = 'A1'");
    SetOptions("BBAS", "01", "FlTipoCodifica=1");
    StageCustomer("001", "CN", "N00001", "{G1}", {{"RagioneSociale", "Primo"}, {"Localita", "Bologna"}});
    StageCustomer("001", "CN", "N00002", "{G2}", {{"RagioneSociale", "Secondo"}, {"Localita", "Imola"}});
    for (int head : {7, 8}) {
      StageHead("001", head, tipodoc::kRichiestaReintegro);
      StageRow("001", head, head * 10 + 1, "DAD-M6");
      StageRow("001", head, head * 10 + 2, "TRP-18V");
    }
    StageHead("001", 9, tipodoc::kInventario);
    Exec("UPDATE FVTMPDocumentiT SET DataDocumento = :d WHERE KDocumentoT = 9",
         {{"d", QDateTime(QDate(2024, 3, 7), QTime(0, 0))}});
    StageRow("001", 9, 91, "DAD-M6");
    StageDetail("001", 91, 911, "L1");
  }
  // Everything the three imports write or consume (the counter apart: a
  // draw is kept even when its customer is rolled back).
  QString State() {
    QStringList parts;
    for (const char* sql : {"SELECT COUNT(*) FROM Clienti", "SELECT COUNT(*) FROM FVClienti",
                            "SELECT COUNT(*) FROM FVTMPClienti", "SELECT COUNT(*) FROM FVTMPTavoAgentiRicReintegro",
                            "SELECT COUNT(*) FROM InventarioGiacT", "SELECT COUNT(*) FROM InventarioGiac",
                            "SELECT COUNT(*) FROM FVTavoImportati", "SELECT COUNT(*) FROM FVTMPDocumentiT",
                            "SELECT COUNT(*) FROM FVTMPDocumentiR", "SELECT COUNT(*) FROM FVTMPDocumentiD"}) {
      parts << QString::number(Count(sql));
    }
    return parts.join(' ');
  }
  QStringList ChildArgs(const QString& import, const QString& point) {
    QStringList args{QString::number(company->TipoDataBase()), "001", "A1", import, point};
    return args << company->Params();
  }
  // Starts the helper and reads until it pauses; the output so far.
  QByteArray StartPaused(QProcess& child, const QString& import, const QString& point) {
    child.start(TAVO_IMPORT_HELPER, ChildArgs(import, point));
    EXPECT_TRUE(child.waitForStarted());
    QByteArray out;
    const QByteArray expected = "PAUSA " + point.section(':', 0, 0).toUtf8();
    while (!out.contains(expected) && child.state() == QProcess::Running && child.waitForReadyRead(30000)) {
      out += child.readAll();
    }
    return out;
  }
  // Runs one import unit in this process, as the next realignment would.
  bool RunHere(const QString& import) {
    TFXzqvAgentiDMElaborazioni m(nullptr, company.get());
    if (import == "clienti") return m.EseguiImportazioneClienti("001", "A1");
    if (import == "reintegro") return m.EseguiImportazioneRichiesteReintegro("001", "A1");
    m.ApriDocumentiDispositivo("001");
    if (!m.cdsDocumentiT->Locate("KTesta", 9)) return true;
    return m.EseguiImportazioneInventario("001", "A1", "1/90", m.cdsDocumentiT);
  }
};

TEST_P(ImportKillTest, AKilledImportLeavesItsUnitAsBeforeAndTheNextOneTakesEachItemOnce) {
  SeedAll();
  struct Unit {
    const char* import;
    const char* point;
    const char* after;  // State() once the unit is imported
  } units[] = {
      {"clienti", "clienti", "8 2 0 0 0 0 2 3 5 1"},
      {"reintegro", "reintegro", "8 2 0 4 0 0 4 1 1 1"},
      {"inventario", "inventario", "8 2 0 4 1 1 5 0 0 0"},
  };
  ASSERT_EQ(Count("SELECT COUNT(*) FROM Clienti"), 6);
  for (const Unit& u : units) {
    SCOPED_TRACE(u.import);
    const QString before = State();
    const long long counterBefore = Counter("Clienti_CP");
    QProcess child;
    const QByteArray out = StartPaused(child, u.import, u.point);
    ASSERT_TRUE(out.contains(QByteArray("PAUSA ") + u.point)) << out.toStdString();
    child.kill();
    child.waitForFinished();
    EXPECT_EQ(State(), before);

    // The helper again, this time told to go on at the point.
    QProcess again;
    const QByteArray paused = StartPaused(again, u.import, u.point);
    ASSERT_TRUE(paused.contains(QByteArray("PAUSA ") + u.point)) << paused.toStdString();
    again.write("avanti\n");
    again.closeWriteChannel();
    again.waitForFinished(60000);
    const QByteArray rest = paused + again.readAll();
    EXPECT_TRUE(rest.contains("FINE 1")) << rest.toStdString();
    EXPECT_EQ(State(), QString(u.after)) << rest.toStdString();

    // Nothing more the next time.
    EXPECT_TRUE(RunHere(u.import));
    EXPECT_EQ(State(), QString(u.after));
    if (QString(u.import) == "clienti") {
      // Two new customers, two codes from the counter; the killed run's
      // draws may have left a gap, never a code given twice.
      const long long counter = Counter("Clienti_CP");
      EXPECT_GE(counter, counterBefore + 2);
      EXPECT_EQ(Count("SELECT COUNT(*) FROM Clienti WHERE RagioneSociale IN ( 'Primo', 'Secondo' )"), 2);
      EXPECT_EQ(Count("SELECT COUNT(*) FROM Clienti WHERE IdConto = :c",
                      {{"c", QString::number(counter).rightJustified(8, '0')}}),
                1);
    }
  }
}

TEST_P(ImportKillTest, KilledAtTheSecondRequestTheFirstStaysImported) {
  SeedAll();
  QProcess child;
  const QByteArray out = StartPaused(child, "reintegro", "reintegro:2");
  ASSERT_TRUE(out.contains("PAUSA reintegro")) << out.toStdString();
  child.kill();
  child.waitForFinished();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPTavoAgentiRicReintegro WHERE Numero = 70"), 2);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPTavoAgentiRicReintegro WHERE Numero = 80"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPDocumentiT WHERE KDocumentoT = 8"), 1);
  EXPECT_TRUE(RunHere("reintegro"));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPTavoAgentiRicReintegro WHERE Numero = 80"), 2);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTavoImportati WHERE FlTipoDocumento = 410"), 2);
}

TEST_P(ImportKillTest, TwoProcessesOnTheSameStagedCustomersGiveOneCustomerEach) {
  SeedAll();
  QProcess first;
  const QByteArray out = StartPaused(first, "clienti", "clienti");
  ASSERT_TRUE(out.contains("PAUSA clienti")) << out.toStdString();
  // The second one meets the first's uncommitted customers.
  QProcess second;
  second.start(TAVO_IMPORT_HELPER, ChildArgs("clienti", "-"));
  ASSERT_TRUE(second.waitForStarted());
  if (backend() == tavotest::Backend::PostgreSQL) {
    // Wait until it really waits on the first one's keys.
    bool waiting = false;
    for (int i = 0; i < 400 && !waiting && second.state() == QProcess::Running; ++i) {
      waiting = Count(
                    "SELECT COUNT(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND "
                    "datname = current_database()") > 0;
      if (!waiting) second.waitForReadyRead(25);
    }
    EXPECT_TRUE(waiting);
  }
  first.write("avanti\n");
  first.closeWriteChannel();
  ASSERT_TRUE(first.waitForFinished(60000));
  EXPECT_TRUE((out + first.readAll()).contains("FINE 1"));
  ASSERT_TRUE(second.waitForFinished(60000));
  const QByteArray secondOut = second.readAll();
  EXPECT_TRUE(secondOut.contains("FINE")) << secondOut.toStdString();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Clienti WHERE RagioneSociale IN ( 'Primo', 'Secondo' )"), 2)
      << secondOut.toStdString();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVClienti"), 2);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTavoImportati WHERE TipoElemento = 2"), 2);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPClienti"), 0);
}

TAVO_INSTANTIATE_BACKENDS(ImportKillTest);
