// A process killed inside the document import leaves each document wholly
// imported or wholly staged, and the next import ends as one clean run; two
// processes on one staged document give one ERP document (both backends).

#include "DocumentImportFixture.h"
#include "erp/base/CodiciDocumento.h"

#include <QProcess>

using namespace importtest;

// The tests start the import in a helper process on the fixture's company database, so that it can
// really die or race another one. StartPaused runs the child until it prints the name of a step
// and waits there; the test then kills it or writes to its standard input. The outcome is judged
// from the child's output and from row counts: State takes them before and after, and Delta gives
// the change that is compared with a clean run.
class ImportDocumentiKillTest : public DocumentImportFixture {
 protected:
  // Row keys come from the document key, so note 3 gets rows 31 and 32 and no two notes share one.
  // The number equals the key, which makes the external reference "0/3".
  void StageNote(int key) {
    StageDocument(key, tipodoc::kBollaCliente, 0, key);
    StageLine(key, key * 10 + 1, "DAD-M6", 4, 0.5);
    StageLine(key, key * 10 + 2, "TRP-18V", 1, 120);
  }
  // Every table the import of a delivery note writes or consumes, and the
  // numbering counter.
  QList<long long> State() {
    // The order of the queries is part of the contract: the test reads index 0 as the note heads
    // and index 7 as the staged heads.
    QList<long long> out;
    for (const char* sql :
         {"SELECT COUNT(*) FROM BolleCliTeste", "SELECT COUNT(*) FROM BolleCliRighe",
          "SELECT COUNT(*) FROM BolleCliTot", "SELECT COUNT(*) FROM MovMagazzino", "SELECT COUNT(*) FROM DettQtaDoc",
          "SELECT COUNT(*) FROM FVTavoImportati", "SELECT COUNT(*) FROM FVDocumentiElab",
          "SELECT COUNT(*) FROM FVTMPDocumentiT", "SELECT COUNT(*) FROM FVTMPDocumentiR",
          "SELECT COALESCE( SUM( Progressivo ), 0 ) FROM ProtDocumenti"}) {
      out << Count(sql);
    }
    return out;
  }
  static QList<long long> Delta(const QList<long long>& a, const QList<long long>& b) {
    QList<long long> d;
    // Tables the import empties give negative numbers. Both lists must come from State, as b is
    // read with the indexes of a.
    for (int i = 0; i < a.size(); ++i) d << b[i] - a[i];
    return d;
  }
  QStringList ChildArgs(const QString& point) {
    QStringList args{QString::number(company->TipoDataBase()), "001", "A1", "documenti", point};
    return args << company->Params();
  }
  QByteArray StartPaused(QProcess& child, const QString& point) {
    child.start(TAVO_IMPORT_HELPER, ChildArgs(point));
    EXPECT_TRUE(child.waitForStarted());
    QByteArray out;
    const QByteArray expected = "PAUSA " + point.toUtf8();
    // The marker may arrive in pieces, so the output is collected until it is whole. The loop also
    // ends when the child exits or stays silent for 30 seconds, and the caller must then check the
    // text.
    while (!out.contains(expected) && child.state() == QProcess::Running && child.waitForReadyRead(30000)) {
      out += child.readAll();
    }
    return out;
  }
  // The next realignment's import, in a process of its own.
  bool RunAgain() {
    QProcess child;
    child.start(TAVO_IMPORT_HELPER, ChildArgs("-"));
    EXPECT_TRUE(child.waitForStarted());
    EXPECT_TRUE(child.waitForFinished(60000));
    const QByteArray out = child.readAll();
    EXPECT_TRUE(out.contains("FINE 1")) << out.toStdString();
    return out.contains("FINE 1");
  }
};

TEST_P(ImportDocumentiKillTest, AKillAtAnyStepLeavesTheDocumentWholeAndTheNextRunImportsItOnce) {
  // One clean run gives the change a document makes.
  StageNote(1);
  const QList<long long> start = State();
  ASSERT_TRUE(RunAgain());
  const QList<long long> clean = Delta(start, State());
  ASSERT_EQ(clean[0], 1);
  // Guards the yardstick: without these two checks, a first run that did nothing would make the
  // later comparisons pass for nothing.
  ASSERT_EQ(clean[7], -1);

  int key = 1;
  for (const char* point : {"testa", "righe", "totali", "conferma", "dopo"}) {
    SCOPED_TRACE(point);
    StageNote(++key);
    const QList<long long> before = State();
    QProcess child;
    const QByteArray out = StartPaused(child, point);
    ASSERT_TRUE(out.contains(QByteArray("PAUSA ") + point)) << out.toStdString();
    child.kill();
    // The counts are read only once the process is gone, not while it may still be ending.
    child.waitForFinished();
    const QList<long long> killed = State();
    // At "dopo" the work is already permanent, so the whole change must be there; at the four
    // earlier steps not even the numbering counter may have moved.
    if (QString(point) == "dopo") {
      EXPECT_EQ(Delta(before, killed), clean);
    } else {
      EXPECT_EQ(killed, before);
    }
    EXPECT_TRUE(RunAgain());
    // Measured from before the kill, so after "dopo" the second run must add nothing, and after
    // the other steps it must do the whole work with a single number.
    EXPECT_EQ(Delta(before, State()), clean);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM BolleCliTeste WHERE NumDocEsterno = :n", {{"n", QString("0/%1").arg(key)}}),
              1);
  }
}

TEST_P(ImportDocumentiKillTest, TwoProcessesOnOneStagedOrderGiveOneOrder) {
  StageDocument(15, tipodoc::kOrdineCliente, 0, 15);
  StageLine(15, 151, "DAD-M6", 10, 0.5);
  QProcess first, second;
  QByteArray firstOut = StartPaused(first, "documento");
  // Both children must be waiting before either is released, otherwise the first could finish
  // before the second has begun.
  QByteArray secondOut = StartPaused(second, "documento");
  ASSERT_TRUE(firstOut.contains("PAUSA documento")) << firstOut.toStdString();
  ASSERT_TRUE(secondOut.contains("PAUSA documento")) << secondOut.toStdString();
  first.write("avanti\n");
  second.write("avanti\n");
  first.closeWriteChannel();
  second.closeWriteChannel();
  ASSERT_TRUE(first.waitForFinished(60000));
  ASSERT_TRUE(second.waitForFinished(60000));
  firstOut += first.readAll();
  secondOut += second.readAll();
  EXPECT_TRUE(firstOut.contains("FINE 1")) << firstOut.toStdString();
  EXPECT_TRUE(secondOut.contains("FINE 1")) << secondOut.toStdString();
  // Which process wins is open, so the two messages are counted over the joined output. The loser
  // also ends with "FINE 1", as a discarded duplicate is no failure.
  const QByteArray both = firstOut + secondOut;
  EXPECT_EQ(both.count("MSG Generato ordine <"), 1) << both.toStdString();
  EXPECT_EQ(both.count("MSG Attenzione Documento: Ordine 0/15 - già importato"), 1) << both.toStdString();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM OrdiniCliTeste"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTavoImportati WHERE FlTipoDocumento = 2"), 1);
  EXPECT_EQ(Staged(), 0);
}

TAVO_INSTANTIATE_BACKENDS(ImportDocumentiKillTest);
