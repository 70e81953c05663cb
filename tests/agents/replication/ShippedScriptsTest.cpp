#include "agents/replication/TavoDBFunzioni.h"
#include "agents/replication/XzqvDMDBUpdate.h"
#include "support/TestBackends.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

const QStringList kServers{"sqlserver", "postgresql", "sqlite"};

QStringList scriptsOf(const QList<TXzqvPassoNumerato>& numerati, const QList<TXzqvPassoDatato>& datati) {
  QStringList out;
  for (const auto& p : numerati)
    for (const auto& a : p.azioni)
      if (a.tipo == TXzqvAzioneUpdate::Script) out << a.testo;
  for (const auto& p : datati)
    if (!p.script.isEmpty()) out << p.script;
  return out;
}

QString read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

}  // namespace

// Every script a step names is shipped for every server, and nothing else is.
TEST(ShippedScripts, EveryStepHasItsScriptOnEveryServer) {
  for (const QString& server : kServers) {
    const QString mobile = tavotest::SourceDir() + "/custom/" + server + "/Mobile/";
    const TTipoDataBase kind = server == "sqlserver"    ? tdbSQLServer
                               : server == "postgresql" ? tdbPostgreSQL
                                                        : tdbSQLite;
    struct Folder {
      QString name;
      QStringList scripts;
    };
    const Folder folders[] = {
        {"DittaScript", scriptsOf(TXzqvDMDBUpdate::PassiNumeratiDitta(kind), TXzqvDMDBUpdate::PassiDatatiDitta()) +
                            QStringList{"00_TavoServer_TabelleServer.sql", "01_TavoServer_OggettiServer.sql"}},
        {"ConcentratoreScript",
         scriptsOf(TXzqvDMDBUpdate::PassiNumeratiConcentratore(kind), TXzqvDMDBUpdate::PassiDatatiConcentratore())},
    };
    for (const Folder& f : folders) {
      QStringList wanted;
      for (const QString& s : f.scripts) {
        const QString found = TFTavoDMDBFunzioni::TrovaFile(mobile + f.name, s);
        EXPECT_FALSE(found.isEmpty()) << (server + "/" + f.name + "/" + s).toStdString();
        wanted << QFileInfo(found).fileName();
      }
      for (const QString& shipped : QDir(mobile + f.name).entryList(QDir::Files)) {
        EXPECT_TRUE(wanted.contains(shipped)) << "not used: " << (server + "/" + shipped).toStdString();
      }
    }
    EXPECT_FALSE(TFTavoDMDBFunzioni::TrovaFile(mobile, "TavoServer_DBConcentratore.sql").isEmpty());
  }
}

// The SQL Server scripts are never run here: check that they carry no text of
// the other servers and that the reservation procedures are in.
TEST(ShippedScripts, SqlServerScriptsSpeakSqlServer) {
  const QString mobile = tavotest::SourceDir() + "/custom/sqlserver/Mobile/";
  QStringList files;
  for (const QString& folder : {QString("DittaScript/"), QString("ConcentratoreScript/")})
    for (const QString& name : QDir(mobile + folder).entryList(QDir::Files)) files << mobile + folder + name;
  files << mobile + "TavoServer_DBConcentratore.sql";
  for (const QString& file : files) {
    const QString text = read(file);
    ASSERT_FALSE(text.isEmpty()) << file.toStdString();
    for (const char* foreign : {"TABLE IF NOT EXISTS", "INDEX IF NOT EXISTS", "citext", "COLLATE NOCASE", "$$",
                                "DROP VIEW IF EXISTS", "LIMIT "}) {
      EXPECT_FALSE(text.contains(foreign)) << foreign << " in " << file.toStdString();
    }
  }
  const QString creation = read(mobile + "TavoServer_DBConcentratore.sql");
  EXPECT_TRUE(creation.contains("CREATE PROCEDURE spPrenotaDispositivo"));
  EXPECT_TRUE(creation.contains("CREATE PROCEDURE spRilasciaDispositivo"));
}

// A step does the same on every server: no server's script of a step is an
// empty stand-in ("SELECT 1") where another's does work, except where that
// server has nothing to do, for the reason given.
TEST(ShippedScripts, NoServerSkipsTheWorkOfAStep) {
  const QHash<QString, QString> nothingToDo{
      {"DittaScript/20261219_update.sql", "sqlite"},                     // a table-valued function of the program
      {"DittaScript/20261222_update.sql", "sqlserver sqlite"},           // their text keys already compare as written
      {"DittaScript/20261227_update.sql", "sqlite"},                     // the ERP's tables come from the dictionary
      {"ConcentratoreScript/20261224_update.sql", "postgresql sqlite"},  // text has no length there
  };
  auto works = [](const QString& text) {
    for (const QString& line : text.split('\n')) {
      const QString t = line.trimmed();
      if (!t.isEmpty() && !t.startsWith("--") && t.compare("GO", Qt::CaseInsensitive) != 0 && t != "SELECT 1")
        return true;
    }
    return false;
  };
  const QString custom = tavotest::SourceDir() + "/custom/";
  for (const QString folder : {"DittaScript", "ConcentratoreScript"}) {
    for (const QString& name : QDir(custom + "sqlite/Mobile/" + folder).entryList(QDir::Files)) {
      const QString step = folder + "/" + name;
      QStringList idle, busy;
      for (const QString& server : kServers) (works(read(custom + server + "/Mobile/" + step)) ? busy : idle) << server;
      if (busy.isEmpty() || idle.isEmpty()) continue;
      EXPECT_EQ(idle.join(' '), nothingToDo.value(step))
          << step.toStdString() << ": works on " << busy.join(' ').toStdString();
    }
  }
}
