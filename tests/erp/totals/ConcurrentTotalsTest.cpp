// Two sessions computing one order's totals at the same moment (two
// processes, both backends): the second waits for the first's commit and
// the order keeps one set of totals rows, the one a computation alone writes.
#include "TotalsFixture.h"
#include "erp/base/CodiciDocumento.h"

#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>

#include <gtest/gtest.h>

namespace {

using totalstest::TotalsTest;

class ConcurrentTotalsTest : public TotalsTest {
 protected:
  // Written by statements alone: a dataset left open would hold a read on
  // the SQLite file that keeps the sessions from committing.
  void StoreOrder() {
    QVariantMap head = Usual(tipodoc::kOrdineCliente);
    head["KOrdiniCliT"] = 1;
    QStringList columns, marks;
    for (auto it = head.cbegin(); it != head.cend(); ++it) {
      columns << it.key();
      marks << ":" + it.key();
    }
    company->ExecSQL("INSERT INTO OrdiniCliTeste (" + columns.join(", ") + ") VALUES (" + marks.join(", ") + ")", head);
    const double amounts[] = {10.5, 20, 7.25};
    int k = 0;
    for (double a : amounts) {
      ++k;
      company->ExecSQL(
          "INSERT INTO OrdiniCliRighe (KOrdiniCliR, KOrdiniCliT, NumOrdine, TipoRigo, IdProdotto, IdIva, "
          "IdConto, Quantita, Prezzo, ImportoNetto, ImportoLordo, ImportoNN, ControvaloreNN) "
          "VALUES (:r, 1, :r, 10, 'P1', '22', 'R1', 1, :a, :a, :a, :a, :a)",
          {{"r", k}, {"a", a}});
    }
  }
  // Starts a session on order 1 and reads its output until it pauses before
  // its commit or ends, for at most `ms`.
  QByteArray Start(QProcess& p, int ms = 60000) {
    QStringList args{QString::number(company->TipoDataBase()), "1"};
    p.start(TAVO_TOTALS_HELPER, args << company->Params());
    EXPECT_TRUE(p.waitForStarted());
    return ReadUntilPause(p, ms);
  }
  static QByteArray ReadUntilPause(QProcess& p, int ms) {
    QByteArray out;
    QElapsedTimer t;
    t.start();
    while (!out.contains("PAUSA") && p.state() == QProcess::Running && t.elapsed() < ms &&
           p.waitForReadyRead(int(std::max<qint64>(1, ms - t.elapsed()))))
      out += p.readAll();
    return out;
  }
  static QByteArray Finish(QProcess& p) {
    p.write("avanti\n");
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return p.readAll();
  }
};

TEST_P(ConcurrentTotalsTest, TwoSessionsOnOneOrderLeaveOneSetOfRows) {
  StoreOrder();
  QProcess alone;
  ASSERT_TRUE(Start(alone).contains("PAUSA"));
  const QByteArray aloneEnd = Finish(alone);
  ASSERT_TRUE(aloneEnd.contains("FINE 1")) << aloneEnd.toStdString();
  const auto expected = StoredRows("OrdiniCliTot");
  ASSERT_FALSE(expected.empty());
  company->ExecSQL("DELETE FROM OrdiniCliTot");

  QProcess first, second;
  ASSERT_TRUE(Start(first).contains("PAUSA"));
  // The second waits for the first's commit (the order's lock; on SQLite the
  // file's write lock).
  QByteArray out = Start(second, 700);
  EXPECT_FALSE(out.contains("PAUSA")) << out.toStdString();
  const QByteArray firstEnd = Finish(first);
  EXPECT_TRUE(firstEnd.contains("FINE 1")) << firstEnd.toStdString();
  out += ReadUntilPause(second, 60000);
  EXPECT_TRUE(out.contains("PAUSA")) << out.toStdString();
  out += Finish(second);
  EXPECT_TRUE(out.contains("FINE 1")) << out.toStdString();

  const auto stored = StoredRows("OrdiniCliTot");
  ASSERT_EQ(stored.size(), expected.size());
  for (const auto& [key, row] : expected) {
    SCOPED_TRACE(key.toStdString());
    ASSERT_TRUE(stored.count(key));
    EXPECT_EQ(stored.at(key).codice, row.codice);
    EXPECT_AMOUNTS(stored.at(key), row.i1, row.i2, row.i3);
  }
}

TAVO_INSTANTIATE_BACKENDS(ConcurrentTotalsTest);

}  // namespace
