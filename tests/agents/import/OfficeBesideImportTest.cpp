// Office users beside a long import on SQLite: another process holds the
// company's write lock inside its customer import while an office user
// computes an order's totals and registers the agents' quick customer
// maintenance. Each waits for the import's commit and succeeds; a wait that
// runs out tells the user, in Italian, that another program is writing.
#include "ImportFixture.h"
#include "agents/views/XzqvAgentiDMManutenzioneRapidaClienti.h"
#include "erp/base/CodiciDocumento.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.h"
#include "erp/totals/CalcoloTotaliDocs.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XLockWait.h"
#include "framework/data/XSQLDataSet.h"

#include <QElapsedTimer>
#include <QProcess>

using namespace importtest;

class OfficeBesideImportTest : public ImportFixture {
 protected:
  void SetUp() override {
    ImportFixture::SetUp();
    if (!company) return;
    if (backend() != tavotest::Backend::SQLite) GTEST_SKIP() << "the file's write lock is SQLite's";
    Device("001", "A1");
    SetOptions("BBAS", "01", "FlTipoCodifica=1");
    Exec(
        "INSERT INTO OrdiniCliTeste (KOrdiniCliT, Anno, Serie, Numero, IdCausale, DataDocumento, IdDivisa, Cambio, "
        "IdClienteTp, IdCliente, IdPagamento) VALUES (901, 2026, 1, 901, 'OC', :d, 'EUR', 1, 'CL', 'C0001', 'RD')",
        {{"d", QDate(2026, 3, 1)}});
    for (int r = 1; r <= 3; ++r)
      Exec(
          "INSERT INTO OrdiniCliRighe (KOrdiniCliR, KOrdiniCliT, NumOrdine, TipoRigo, IdProdotto, IdIva, IdConto, "
          "Quantita, Prezzo, ImportoNetto, ImportoLordo, ImportoNN, ControvaloreNN) "
          "VALUES (:r, 901, :r, 10, 'P1', '22', 'R1', 1, :a, :a, :a, :a, :a)",
          {{"r", 9010 + r}, {"a", 10.0 * r}});
    SetUtenteCorrenteProvider([] {
      TDatiUtenteCorrente u;
      u.CodiceDitta = QStringLiteral("DEMO");
      u.Data = QDate(2026, 6, 15);
      return u;
    });
    base = std::make_unique<TDMIBase>(nullptr, company.get());
    DMIBase = base.get();
    base->InitDatiDitta(true);
    rules.reset(CreaDMIBbas(nullptr));
    rules->SetDatabase(company.get());
    LiberaDMICalcoloTotaliDocs();
    GetDMICalcoloTotaliDocs()->SetDatabase(company.get());
  }
  void TearDown() override {
    if (base) {
      LiberaDMICalcoloTotaliDocs();
      rules.reset();
      DMIBase = nullptr;
      base.reset();
      SetUtenteCorrenteProvider({});
    }
    if (holder && holder->state() == QProcess::Running) {
      holder->kill();
      holder->waitForFinished();
    }
    ImportFixture::TearDown();
  }

  // The customer import of another process, stopped inside its transaction
  // after its writes: it holds the company's write lock.
  void HoldImport() {
    ++held;
    StageCustomer("001", "CN", QString("N%1").arg(held, 5, 10, QChar('0')), QString("{G%1}").arg(held),
                  {{"RagioneSociale", QString("Nuovo %1").arg(held)}, {"Localita", "Bologna"}});
    QStringList args{QString::number(company->TipoDataBase()), "001", "A1", "clienti", "clienti"};
    holder = std::make_unique<QProcess>();
    holder->start(TAVO_IMPORT_HELPER, args << company->Params());
    ASSERT_TRUE(holder->waitForStarted());
    QByteArray out;
    while (!out.contains("PAUSA clienti") && holder->state() == QProcess::Running && holder->waitForReadyRead(30000))
      out += holder->readAll();
    ASSERT_TRUE(out.contains("PAUSA clienti")) << out.toStdString();
  }
  QByteArray EndImport(const QByteArray& line = "avanti\n") {
    holder->write(line);
    holder->closeWriteChannel();
    holder->waitForFinished(60000);
    return holder->readAll();
  }

  // The office user's computation of order 901's totals: a transaction
  // begun for writing before the order is read (a read cursor open on SQLite
  // could not wait for the lock), committed at the end. The error text,
  // empty on success.
  QString OrderTotals() {
    try {
      company->StartWriteTransaction();
    } catch (const XException& e) {
      return e.Message();
    }
    TXSQLDataSet testa;
    testa.SetSQLConnection(company.get());
    testa.SetCommandText("SELECT * FROM OrdiniCliTeste WHERE KOrdiniCliT = 901");
    testa.Open();
    TXSQLDataSet righe;
    righe.SetSQLConnection(company.get());
    righe.SetCommandText("SELECT * FROM OrdiniCliRighe WHERE KOrdiniCliT = 901 ORDER BY NumOrdine");
    TXClientTable totali;
    totali.SetDBConnection(company.get());
    totali.SetXTableName("OrdiniCliTot");
    totali.SetXWhereVuoto("KOrdiniCliT = -1");
    TXParam_TotaliDocs p;
    p.FlTipoDocumento = tipodoc::kOrdineCliente;
    p.DST = &testa;
    p.DSR = &righe;
    p.DSTotali = &totali;
    QString errore;
    try {
      if (CalcolaTotaliDocs(p, false))
        company->Commit();
      else
        errore = "calcolo non riuscito";
    } catch (const XException& e) {
      errore = e.Message();
    }
    if (company->InTransaction()) company->Rollback();
    return errore;
  }
  // The quick maintenance's creation of the mobile rows of C0002 to C0006.
  QString QuickMaintenance() {
    TXzqvAgentiDMManutenzioneRapidaClienti dm(*company);
    TDefaultManutenzioneRapida valori;
    valori.FlVariaPrezzi = 1;
    valori.IdCausaleDDT = "DV";
    valori.IdCausaleFAT = "FTV";
    try {
      dm.RegistraSelezione(dm.Seleziona("C0002", "C0006", 1), 1, false, valori);
      return {};
    } catch (const XException& e) {
      return e.Message();
    }
  }

  std::unique_ptr<TDMIBase> base;
  std::unique_ptr<TDMIBbas> rules;
  std::unique_ptr<QProcess> holder;
  int held = 0;
};

TEST_P(OfficeBesideImportTest, EachWaitsForTheImportThenSucceedsOrIsToldInItalian) {
  const struct {
    const char* name;
    std::function<QString()> work;
    const char* rows;
  } users[] = {
      {"totali ordine", [this] { return OrderTotals(); }, "SELECT COUNT(*) FROM OrdiniCliTot WHERE KOrdiniCliT = 901"},
      {"manutenzione rapida", [this] { return QuickMaintenance(); },
       "SELECT COUNT(*) FROM FVClienti WHERE IdConto BETWEEN 'C0002' AND 'C0006'"},
  };
  for (const auto& u : users) {
    SCOPED_TRACE(u.name);
    // Too long a hold for the user's wait: the Italian message, nothing written.
    const long long before = Count(u.rows);
    HoldImport();
    SetSqliteLockWaitOnce(*company, 300);
    const QString refused = u.work();
    SetSqliteLockWaitOnce(*company, -1);
    EXPECT_TRUE(refused.contains("Un altro programma sta scrivendo nel database", Qt::CaseInsensitive))
        << refused.toStdString();
    EXPECT_FALSE(refused.contains("locked")) << refused.toStdString();
    EXPECT_EQ(Count(u.rows), before);
    EXPECT_TRUE(EndImport().contains("FINE 1"));

    // The import commits a second and a half later: the user waits for it.
    HoldImport();
    holder->write("avanti 1500\n");
    holder->waitForBytesWritten();
    QElapsedTimer t;
    t.start();
    const QString fatto = u.work();
    EXPECT_TRUE(fatto.isEmpty()) << fatto.toStdString();
    EXPECT_GE(t.elapsed(), 1000) << "the user waited for the import";
    EXPECT_GT(Count(u.rows), before);
    const QByteArray end = EndImport("");
    EXPECT_TRUE(end.contains("FINE 1")) << end.toStdString();
  }
  // Each hold's customer imported once.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Clienti WHERE RagioneSociale LIKE 'Nuovo %'"), held);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPClienti"), 0);
}

TAVO_INSTANTIATE_BACKENDS(OfficeBesideImportTest);
