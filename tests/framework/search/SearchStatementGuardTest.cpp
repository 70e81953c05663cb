// The search texts that reach the servers: a descriptor's conditions that
// would run a second statement are refused before anything runs (and by the
// PostgreSQL server itself), the fixed conditions stay inside their
// parentheses, and the extended key lookup reads its descriptor as ".ric"
// files are read. DEMO company, both backends, dialog driven offscreen.
#include "framework/controls/KDBEdit.h"
#include "framework/controls/KRicercaEstesa.h"
#include "framework/data/XAnsi.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XDialect.h"
#include "framework/data/XQuery.h"
#include "framework/data/XSQLDataSet.h"
#include "framework/data/XSingleStatement.h"
#include "framework/data/XSqlLexer.h"
#include "framework/data/XTable.h"
#include "framework/search/KRicercaDLG.h"
#include "framework/search/KRicercaLancio.h"
#include "framework/search/KRicercaRules.h"
#include "framework/search/XZoomConfig.h"
#include "framework/search/XZoomDescrittore.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/KUTFunctions.h"
#include "support/CompanyDatabase.h"
#include "support/TestiEsterni.h"
#include "SearchTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

namespace {

class SearchStatementGuardTest : public tavotest::CompanyDatabaseTest {
 protected:
  void SetUp() override {
    CompanyDatabaseTest::SetUp();
    if (!company) return;
    InstallaRicerche();
    custom = tavotest::PreparaCartelleRicerca(*company, db->folder);
    presenter = std::make_shared<TRecordingMessagePresenter>();
    scoped = std::make_unique<ScopedMessagePresenter>(presenter);
  }
  void TearDown() override {
    EseguiDialogoRicerca() = [](TFRicerca* d) { return d->exec(); };
    ControllaIstruzioniRicerca = true;
    scoped.reset();
    TXZoomConfig::FreeInstance();
    UtenteCorrente() = TUtenteCorrente();
    CompanyDatabaseTest::TearDown();
  }
  void Descriptor(const QString& name, const QStringList& lines) {
    ASSERT_TRUE(ScriviFileDescrittore(custom + "Dizionario/" + name + ".ric", lines));
  }
  int Customers() { return company->ScalarValue("SELECT COUNT(*) FROM Clienti").toInt(); }
  QStringList Shown() const {
    QStringList out;
    for (const auto& r : presenter->Shown()) out << r.text;
    return out;
  }
  // Runs the customers' search with `where`; answers the rows the dialog
  // shows (-1: no open query).
  int Search(const QString& where, const QString& typed = QString(), const QStringList& more = {}) {
    QStringList lines{"Select=IdConto, RagioneSociale FROM Clienti", "Campi=2", "Campo00=Codice;80;-1;0",
                      "Campo01=Nome;200;-1;0"};
    if (!where.isEmpty()) lines << "Where=" + where;
    lines << more;
    Descriptor("ClientiGuardia", lines);
    TRicerca r;
    r.Descrittore = "ClientiGuardia";
    int rows = -2;
    EseguiDialogoRicerca() = [&](TFRicerca* d) {
      d->show();
      if (!typed.isEmpty()) {
        d->Ricerca->setFocus();  // on the name, the second column
        QTest::keyClicks(d->Ricerca, typed);
        QTest::keyClick(d->Ricerca, Qt::Key_Return);
      }
      rows = d->qFind->Active() ? d->qFind->RecordCount() : -1;
      return int(QDialog::Rejected);
    };
    QString valore;
    EseguiRicercaDescrittore(nullptr, r, "IdConto", 1, QString(), valore);
    return rows;
  }

  // Runs a customers' search whose descriptor selects `select`; answers the
  // rows the dialog shows (-1: no open query).
  int SearchSelect(const QString& select) {
    Descriptor("ClientiSelect",
               {"Select=" + select, "OrderBY=IdConto", "Campi=2", "Campo00=Codice;80;-1;0", "Campo01=Nome;200;-1;0"});
    TRicerca r;
    r.Descrittore = "ClientiSelect";
    int rows = -2;
    EseguiDialogoRicerca() = [&](TFRicerca* d) {
      d->show();
      rows = d->qFind->Active() ? d->qFind->RecordCount() : -1;
      return int(QDialog::Rejected);
    };
    QString valore;
    EseguiRicercaDescrittore(nullptr, r, "IdConto", 1, QString(), valore);
    return rows;
  }

  QString custom;
  std::shared_ptr<TRecordingMessagePresenter> presenter;
  std::unique_ptr<ScopedMessagePresenter> scoped;
};

TEST(SearchStatementLexerTest, EachServerReadsLiteralsItsOwnWay) {
  struct Case {
    const char* sql;
    bool tsql, pg, sqlite;
  } cases[] = {
      {"SELECT a FROM t WHERE b = 'x;y'", false, false, false},
      {"SELECT a FROM t; DELETE FROM t", true, true, true},
      {"SELECT a FROM t WHERE b <> $$[$$; DELETE FROM Clienti; SELECT 1 --]", false, true, false},
      {"SELECT a FROM t WHERE b <> E'\\''; DELETE FROM Clienti; --'", false, true, false},
      {"SELECT a FROM t WHERE b = $tag$ ; $tag$", true, false, true},
      {"SELECT a$b FROM t WHERE c = 1 -- ;", false, false, false},
      {"SELECT a FROM t /* /* ; */ ; */", false, false, true},
      {"SELECT [a;b] FROM t", false, true, false},
      {"SELECT `a;b` FROM t", true, true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(XHasStatementSeparator(c.sql, XSqlLexer::TSql), c.tsql) << c.sql;
    EXPECT_EQ(XHasStatementSeparator(c.sql, XSqlLexer::PostgreSQL), c.pg) << c.sql;
    EXPECT_EQ(XHasStatementSeparator(c.sql, XSqlLexer::SQLite), c.sqlite) << c.sql;
    EXPECT_EQ(ContieneAltreIstruzioni(c.sql), c.tsql || c.pg || c.sqlite) << c.sql;
  }
  // With standard strings off a backslash escapes in a plain literal too.
  EXPECT_TRUE(XHasStatementSeparator("SELECT 'a\\'' ; DELETE FROM t; --'", XSqlLexer::PostgreSQLBackslash));
  EXPECT_FALSE(XHasStatementSeparator("SELECT 'a\\'' ; DELETE FROM t; --'", XSqlLexer::PostgreSQL));

  // T-SQL runs a second statement without any ";".
  struct Keyword {
    const char* sql;
    const char* keyword;
  } words[] = {
      {"SELECT IdConto FROM Clienti ORDER BY IdConto DELETE FROM Clienti", "DELETE"},
      {"SELECT a FROM t WHERE b = 1 exec('x')", "EXEC"},
      {"SELECT a FROM t WHERE b = 'DELETE' -- DROP", ""},
      {"SELECT [Update], IdDelete FROM t /* shutdown */", ""},
      {"SELECT a FROM t WHERE b = N'x' TRUNCATE TABLE t", "TRUNCATE"},
  };
  for (const auto& w : words) {
    EXPECT_EQ(XTSqlStatementKeyword(w.sql), w.keyword) << w.sql;
    EXPECT_EQ(XSearchTextHasFurtherStatements(w.sql, tdbSQLServer), *w.keyword != 0) << w.sql;
    EXPECT_FALSE(XSearchTextHasFurtherStatements(w.sql, tdbPostgreSQL)) << w.sql;  // a plain syntax error there
  }
}

// T-SQL runs a second statement after a SELECT without any ";": a search
// text there must be one reading SELECT (read as text: no SQL Server here).
TEST(SearchStatementLexerTest, SqlServerTakesOneReadingSelectOnly) {
  struct Case {
    const char* sql;
    const char* word;  // the refused word, "" when accepted
  } cases[] = {
      {"SELECT IdConto, RagioneSociale INTO NuovaTabella FROM Clienti", "INTO"},
      {"SELECT IdConto FROM Clienti DISABLE TRIGGER ALL ON Clienti", "DISABLE"},
      {"SELECT IdConto FROM Clienti DBCC SHRINKDATABASE(ditta)", "DBCC"},
      {"SELECT IdConto FROM Clienti RESTORE DATABASE ditta FROM DISK = 'x'", "RESTORE"},
      {"SELECT IdConto FROM Clienti ORDER BY IdConto KILL 55", "KILL"},
      {"SELECT IdConto FROM Clienti WRITETEXT Clienti.Note @p 'x'", "WRITETEXT"},
      {"SELECT a.* FROM OPENROWSET(BULK '/etc/passwd', SINGLE_CLOB) a", "OPENROWSET"},
      {"SELECT IdConto FROM Clienti WHERE IdConto = 'a' SET ROWCOUNT 1", "SET"},
      {"SELECT IdConto FROM Clienti WAITFOR DELAY '01:00:00'", "WAITFOR"},
      {"SELECT IdConto FROM Clienti INSERT INTO Zone VALUES ('a', 'b', 0)", "INSERT"},
      {"SELECT * FROM OPENQUERY(srv, 'SELECT 1')", "OPENQUERY"},
      {"SELECT * FROM OPENDATASOURCE('x', 'y').db.dbo.t", "OPENDATASOURCE"},
      {"SELECT IdConto FROM Clienti eXeC sp_who", "EXEC"},
      {"UPDATE Clienti SET Fido = 0", "UPDATE"},
      {"WITH x AS (SELECT 1 AS a) SELECT a FROM x", "WITH"},
      // Plain reads.
      {"SELECT TOP 100 IdConto, RagioneSociale FROM Clienti WHERE IdContoTp = N'CL' ORDER BY RagioneSociale DESC", ""},
      {"SELECT DISTINCT c.IdConto FROM Clienti c INNER JOIN Zone z ON z.IdZona = c.IdZona "
       "WHERE EXISTS (SELECT 1 FROM Ordini o WHERE o.IdConto = c.IdConto) AND c.Fido BETWEEN 1 AND 2",
       ""},
      {"SELECT IdZona, COUNT(*) AS N FROM Clienti WITH (NOLOCK) GROUP BY IdZona HAVING COUNT(*) > 1 ORDER BY 2", ""},
      {"SELECT CASE WHEN Fido IS NULL THEN 0 ELSE Fido END FROM Clienti WHERE RagioneSociale LIKE 'A%' "
       "UNION ALL SELECT 0 FROM Zone",
       ""},
      {"SELECT [Set], [Into], 'KILL 1' AS x FROM t /* WAITFOR */ -- DBCC", ""},
      {"  (SELECT IdConto FROM Clienti)", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(XTSqlStatementKeyword(c.sql), c.word) << c.sql;
    QString refusal;
    try {
      XControllaTestoSQLEsterno(c.sql, tdbSQLServer);
    } catch (const XException& e) {
      refusal = e.Message();
    }
    if (*c.word) {
      EXPECT_EQ(refusal, TestoSoloSelectSQL(c.word, c.sql)) << c.sql;
      EXPECT_TRUE(refusal.contains(c.sql)) << c.sql;  // the text quoted
    } else {
      EXPECT_TRUE(refusal.isEmpty()) << c.sql << ": " << refusal.toStdString();
    }
  }
}

// Each text below is one statement: the server runs it, read-only, and the
// session is as it was after it (the table, the counter, the large object,
// the settings gone with the rollback); the sleep meets the configured limit.
TEST_P(SearchStatementGuardTest, AnOutsideTextOnlyReadsAndLeavesTheSessionAsItWas) {
  company->SetParamValue("TimeoutRicerca", "1");
  const bool pg = company->TipoDataBase() == tdbPostgreSQL;
  const tavotest::StatoSessione prima = tavotest::LeggiStatoSessione(*company);
  QStringList selects{"IdConto, RagioneSociale INTO NuovaTabella FROM Clienti"};
  for (const QString& e : tavotest::EspressioniOstili()) selects << "IdConto, " + e + " FROM Clienti";
  for (const QString& select : selects) {
    presenter->Clear();
    QElapsedTimer clock;
    clock.start();
    const int rows = SearchSelect(select);
    if (pg && select.contains("pg_sleep")) {
      EXPECT_EQ(rows, -1);
      ASSERT_FALSE(Shown().isEmpty());
      EXPECT_TRUE(Shown().back().contains(TestoTempoScadutoSQL(1))) << Shown().join("|").toStdString();
      EXPECT_LT(clock.elapsed(), 2900);  // stopped before the first row's sleep ends
    }
    if (pg && select.contains("spgetcontatore")) {
      ASSERT_FALSE(Shown().isEmpty());
      EXPECT_TRUE(Shown().back().contains(TestoSoloLetturaSQL())) << Shown().join("|").toStdString();
    }
    tavotest::ControllaSessioneIntatta(*company, prima, select);
  }

  // The extended key look-up's filter.
  const QString path = custom + "Dizionario/ClientiFiltro.ricx";
  TXTable table;
  table.SetDatabase(company.get());
  table.SetTableName("Clienti");
  table.Open();
  TDataSource source(&table);
  TKDBEdit edit;
  edit.SetDataSource(&source);
  edit.SetDataField("IdConto");
  EseguiDialogoRicerca() = [](TFRicerca*) { return int(QDialog::Rejected); };
  for (const QString& e : tavotest::EspressioniOstili()) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(("CampoKey=IdConto\nCampoDsc=RagioneSociale\nTabella=Clienti\nFiltro=(" + e + ") IS NOT NULL\n").toUtf8());
    f.close();
    TXRicercaEstesa ricerca(&edit, path);
    ricerca.Database = company.get();
    table.Edit();
    edit.setText("%");  // every customer: the filter is computed on each
    QString errore;
    try {
      ricerca.Esegui();
    } catch (const std::exception& x) {
      errore = QString::fromUtf8(x.what());
    }
    table.Cancel();
    if (pg && e.contains("pg_sleep")) {
      EXPECT_EQ(errore, TestoTempoScadutoSQL(1));
    }
    if (pg && e.contains("spgetcontatore")) {
      EXPECT_EQ(errore, TestoSoloLetturaSQL());
    }
    tavotest::ControllaSessioneIntatta(*company, prima, path + ": " + e);
  }
}

// The guard itself, outside and inside a transaction of the caller: a write
// is refused with its own message, and the caller's transaction goes on.
TEST_P(SearchStatementGuardTest, AnOutsideTextCannotWriteInOrOutOfATransaction) {
  const auto zona = [&](const QString& id) {
    return company->ScalarValue("SELECT COUNT(*) FROM Zone WHERE IdZona = :Id", {{"Id", id}}).toInt();
  };
  const auto esterno = [&](const QString& id) {
    TXSQLDataSet q;
    q.SetSQLConnection(company.get());
    q.SetTestoEsterno(true);
    q.SetCommandText("INSERT INTO Zone (IdZona, DsZona, FlUtilizzo) VALUES ('" + id + "', 'x', 0)");
    try {
      q.ExecSQL();
    } catch (const std::exception& e) {
      return QString::fromUtf8(e.what());
    }
    return QString();
  };
  EXPECT_EQ(esterno("Q1"), TestoSoloLetturaSQL());
  company->ExecSQL("INSERT INTO Zone (IdZona, DsZona, FlUtilizzo) VALUES ('Q2', 'x', 0)");
  company->StartTransaction();
  company->ExecSQL("INSERT INTO Zone (IdZona, DsZona, FlUtilizzo) VALUES ('Q3', 'x', 0)");
  EXPECT_EQ(esterno("Q4"), TestoSoloLetturaSQL());
  // A read runs and sees the transaction's own row.
  TXQuery q;
  q.SetDatabase(company.get());
  q.SetTestoEsterno(true);
  q.SetSQLText("SELECT IdZona FROM Zone WHERE IdZona = 'Q3'");
  q.Open();
  EXPECT_EQ(q.RecordCount(), 1);
  q.Close();
  company->ExecSQL("INSERT INTO Zone (IdZona, DsZona, FlUtilizzo) VALUES ('Q5', 'x', 0)");
  company->Commit();
  EXPECT_EQ(zona("Q1") + zona("Q4"), 0);
  EXPECT_EQ(zona("Q2") + zona("Q3") + zona("Q5"), 3);
}

TEST_P(SearchStatementGuardTest, FurtherStatementsAreRefusedBeforeTheyRun) {
  const int before = Customers();
  ASSERT_GT(before, 0);
  const QString refusal = QString::fromUtf8(ricerca_msg::kPiuIstruzioni);
  for (const QString& where :
       {QString("IdConto <> $$[$$; DELETE FROM Clienti; SELECT 1 --]"),
        QString("IdConto <> E'\\''; DELETE FROM Clienti; --'"), QString("IdConto <> ''; DELETE FROM Clienti")}) {
    presenter->Clear();
    EXPECT_EQ(Search(where), -1) << where.toStdString();
    EXPECT_TRUE(Shown().contains(refusal)) << where.toStdString();
    EXPECT_EQ(Customers(), before) << where.toStdString();
  }
  // A ";" inside a literal is a character of the value.
  presenter->Clear();
  EXPECT_EQ(Search("RagioneSociale <> 'a;b'"), before);
  EXPECT_TRUE(Shown().isEmpty());

  // Without the dialog's own check the connection still refuses: on
  // PostgreSQL the server parses the text as one command first, on SQLite
  // the statement is compiled whole.
  ControllaIstruzioniRicerca = false;
  for (const QString& where : {QString("IdConto <> $$[$$; DELETE FROM Clienti; SELECT 1 --]"),
                               QString("IdConto <> ''; DELETE FROM Clienti")}) {
    presenter->Clear();
    EXPECT_EQ(Search(where), -1) << where.toStdString();
    ASSERT_FALSE(Shown().isEmpty()) << where.toStdString();
    EXPECT_TRUE(Shown().front().startsWith("Impossibile aprire la selezione")) << Shown().front().toStdString();
    EXPECT_EQ(Customers(), before) << where.toStdString();
  }
}

TEST_P(SearchStatementGuardTest, ConnectionRefusesASecondCommandOfAnyStatement) {
  const int before = Customers();
  const QString text = "SELECT IdConto FROM Clienti WHERE IdConto <> $$[$$; DELETE FROM Clienti; SELECT 1 --]";
  try {
    company->ExecSQL(text);
    if (company->TipoDataBase() == tdbPostgreSQL) ADD_FAILURE() << "PostgreSQL ran it";
  } catch (const std::exception& e) {
    if (company->TipoDataBase() == tdbPostgreSQL) {
      EXPECT_EQ(QString::fromUtf8(e.what()).toStdString(), TestoPiuIstruzioniSQL().toStdString());
    }
  }
  // A bound value does not open the way either ("$?" would become "$$1").
  EXPECT_THROW(company->ExecSQL("SELECT IdConto FROM Clienti WHERE IdConto <> $? ; DELETE FROM Clienti; SELECT $$",
                                {{"X", "a"}}),
               std::exception);
  EXPECT_EQ(Customers(), before);
  // One statement with dollar quotes and bound values runs as before.
  if (company->TipoDataBase() == tdbPostgreSQL) {
    EXPECT_EQ(
        company->ScalarValue("SELECT COUNT(*) FROM Clienti WHERE IdConto <> $$;$$ AND IdConto <> :C", {{"C", "x"}})
            .toInt(),
        before);
  }
}

TEST_P(SearchStatementGuardTest, FixedConditionsKeepTheirParentheses) {
  const int rossi = company->ScalarValue("SELECT COUNT(*) FROM Clienti WHERE RagioneSociale LIKE 'Bian%'").toInt();
  ASSERT_EQ(rossi, 1);
  // An OR of the descriptor's condition must not reach past the typed one.
  EXPECT_EQ(Search("IdContoTp = 'CL' OR IdContoTp = 'XX'", "Bian"), 1);
  // Not opened at start ("1=0"): an empty grid, however the fixed condition reads.
  EXPECT_EQ(Search("IdContoTp = 'XX' OR IdContoTp = 'CL'", QString(), {"AutoOpen=0"}), 0);
  const QStringList sql = [&] {
    TRicercaRegole r;
    r.Leggi({"Select=a FROM t", "Campi=1", "Campo00=A", "Where=b = 1 OR c = 1", "WhereOpen=d = 1 OR e = 1",
             "Filtro=f = 1 OR g = 1", "AutoOpen=0"},
            100, 0, 0, "");
    r.AggiungiWhere("h = 1 OR i = 1");
    return r.CostruisciSQL(XSqlDialect::ForKind(tdbPostgreSQL), 0, 0);
  }();
  EXPECT_EQ(sql,
            (QStringList{"SELECT a FROM t", "WHERE ( d = 1 OR e = 1 )",
                         "AND ( ( b = 1 OR c = 1 ) AND ( h = 1 OR i = 1 ) )", "AND ( f = 1 OR g = 1 )", "ORDER BY a"}));
}

TEST_P(SearchStatementGuardTest, ExtendedLookupReadsWindows1252) {
  // A ".ricx" written by a Windows editor: "Località" in Windows-1252.
  const QString path = custom + "Dizionario/ClientiEstesa.ricx";
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(EncodeWindows1252("CampoKey=IdConto\r\nCampoDsc=Localit\u00E0\r\nTabella=Clienti\r\n"));
  f.close();
  company->ExecSQL(
      "INSERT INTO Clienti (IdConto, RagioneSociale, Localita, IdContoTp) VALUES "
      "('ZX123', 'Zeta', 'Forlì', 'CL')");
  TXTable table;
  table.SetDatabase(company.get());
  table.SetTableName("Clienti");
  table.Open();
  TDataSource source(&table);
  TKDBEdit edit;
  edit.SetDataSource(&source);
  edit.SetDataField("IdConto");
  TXRicercaEstesa ricerca(&edit, path);
  EXPECT_EQ(ricerca.Def().CampoDsc, QString::fromUtf8("Località"));
  // A partial code with one match is resolved.
  ricerca.Database = company.get();
  table.Edit();
  edit.setText("ZX1");
  ricerca.Esegui();
  EXPECT_EQ(edit.text(), "ZX123");
  table.Cancel();
}

// The extended key look-up checks its descriptor's text as every other
// caller does: a second statement on every server, a statement keyword on
// SQL Server (read as text: a connection of that kind never opened).
TEST_P(SearchStatementGuardTest, ExtendedLookupRefusesASecondStatement) {
  const QString path = custom + "Dizionario/ClientiCattiva.ricx";
  const auto scrivi = [&](const QString& filtro) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(("CampoKey=IdConto\nCampoDsc=RagioneSociale\nTabella=Clienti\nFiltro=" + filtro + "\n").toUtf8());
  };
  TXTable table;
  table.SetDatabase(company.get());
  table.SetTableName("Clienti");
  table.Open();
  TDataSource source(&table);
  TKDBEdit edit;
  edit.SetDataSource(&source);
  edit.SetDataField("IdConto");
  TXDatabase sqlServer;
  sqlServer.SetTipoDataBase(tdbSQLServer);
  const int before = Customers();
  struct Case {
    QString filtro;
    TXDatabase* db;
    bool refused;
  };
  const std::vector<Case> cases = {
      {"1=1; DELETE FROM Clienti", company.get(), true},    {"1=1 DELETE FROM Clienti", &sqlServer, true},
      {"1=1 EXEC('DROP TABLE Clienti')", &sqlServer, true}, {"RagioneSociale <> 'a;b'", company.get(), false},
      {"RagioneSociale <> 'DELETE'", &sqlServer, false},  // refused by no check: fails on the closed connection
  };
  for (const Case& c : cases) {
    scrivi(c.filtro);
    TXRicercaEstesa ricerca(&edit, path);
    ricerca.Database = c.db;
    table.Edit();
    edit.setText("ZZ");
    QString errore;
    try {
      ricerca.Esegui();
    } catch (const std::exception& e) {
      errore = QString::fromUtf8(e.what());
    }
    table.Cancel();
    const bool refused =
        errore == TestoPiuIstruzioniSQL() || errore.startsWith("Il testo SQL può essere solo un'istruzione SELECT");
    EXPECT_EQ(refused, c.refused) << c.filtro.toStdString() << ": " << errore.toStdString();
    EXPECT_EQ(Customers(), before) << c.filtro.toStdString();
  }
}

TAVO_INSTANTIATE_BACKENDS(SearchStatementGuardTest);

}  // namespace
