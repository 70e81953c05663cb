/*
 * Finds the replication ini file, copies its sections into string lists and turns single lines
 * into table records and SQL fragments. A line reads "table=part;part;...": the text before the
 * first "=" names the concentrator table, and the rest is cut at semicolons into a list padded to
 * kMaxParti. The record fillers index that list by position, so the order of the parts is the file
 * format. The lists stay empty until a load; the other functions are static and keep no state.
 */
#include "agents/replication/ReplicaConfig.h"

#include "agents/replication/ReplicationMessages.h"
#include "agents/replication/TavoDBFunzioni.h"
#include "framework/data/XErrors.h"
#include "framework/shell/XIniText.h"

#include <QDateTime>
#include <QFileInfo>

namespace {

QString mobileFolder(const QString& cartellaCustom) {
  QString folder = QString(cartellaCustom).replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder + QStringLiteral("Mobile/");
}

// Yields kMaxParti entries whatever the line holds, missing ones empty, which lets callers read
// p[5] from a line of two parts. Cutting at the first "=" leaves later ones, as in a filter,
// untouched.
QStringList parts(const QString& riga) {
  const int eq = riga.indexOf(QLatin1Char('='));
  QStringList out;
  TFTavoDMDBFunzioni::DividiStringa(eq < 0 ? QString() : riga.mid(eq + 1), QLatin1Char(';'), out,
                                    TXReplicaConfig::kMaxParti);
  return out;
}

// Counts the parts present and not the padding: "X=T;K" gives 2, "X=T;" gives 1.
int countParts(const QString& riga) {
  const int eq = riga.indexOf(QLatin1Char('='));
  QStringList out;
  return TFTavoDMDBFunzioni::DividiStringa(eq < 0 ? QString() : riga.mid(eq + 1), QLatin1Char(';'), out,
                                           TXReplicaConfig::kMaxParti);
}

int toInt(const QString& s) {
  bool ok = false;
  const int v = s.trimmed().toInt(&ok);
  return ok ? v : 0;
}

}  // namespace

QString TXReplicaConfig::TrovaFile(const QString& cartellaCustom, const QString& codiceDitta) {
  const QString folder = mobileFolder(cartellaCustom);
  const QString own =
      TFTavoDMDBFunzioni::TrovaFile(folder, codiceDitta + QStringLiteral("_ReplicaConcentratoreConfig.ini"));
  // With no company code the first name would begin with "_", so a file found under it is not
  // taken.
  if (!codiceDitta.isEmpty() && !own.isEmpty()) return own;
  const QString common = folder + QStringLiteral("TavoServer_ReplicaConcentratoreConfig.ini");
  const QString found =
      TFTavoDMDBFunzioni::TrovaFile(folder, QStringLiteral("TavoServer_ReplicaConcentratoreConfig.ini"));
  if (found.isEmpty()) throw XException(replicamsg::FileConfigurazioneNonTrovato(common));
  return found;
}

void TXReplicaConfig::Carica(const QString& path, bool soloRicezione, bool eseguiSP) {
  XIniText ini;
  if (!ini.LoadFromFile(path)) throw XException(replicamsg::FileConfigurazioneNonTrovato(path));
  CaricaTesto(ini.Text(), soloRicezione, eseguiSP);
}

void TXReplicaConfig::CaricaTesto(const QString& text, bool soloRicezione, bool eseguiSP) {
  const XIniText ini(text);
  ListaTabIn = ini.ReadSectionValues(kElencoTabelleIn);
  // Emptied before the early return, so a receive-only load into a used object keeps nothing from
  // the load before.
  ListaTabOut.clear();
  TabDispositivi.clear();
  TabConfigWS.clear();
  TabConfig.clear();
  ListaSP.clear();
  if (soloRicezione) return;
  ListaTabOut = ini.ReadSectionValues(kElencoTabelleOut);
  TabDispositivi = ini.ReadSectionValues(kTabellaDispositivi);
  TabConfigWS = ini.ReadSectionValues(kTabellaConfigurazioneWS);
  TabConfig = ini.ReadSectionValues(kTabellaConfigurazione);
  if (eseguiSP) ListaSP = ini.ReadSectionValues(kSPZT4);
}

// Semicolons already separate the parts of a line, so a list inside one part is written with
// commas: "A,B" becomes "A;B".
QString TXReplicaConfig::ConvertiVirgole(const QString& testo) {
  return QString(testo).replace(QLatin1Char(','), QLatin1Char(';'));
}

QString TXReplicaConfig::ChiaveRiga(const QString& riga) {
  const int eq = riga.indexOf(QLatin1Char('='));
  return eq < 0 ? QString() : riga.left(eq).trimmed();
}

bool TXReplicaConfig::RiempiInfoTabIn(const QString& riga, TInfoTab& info) {
  // Reset first, so a record reused from line to line carries nothing over, even when the answer
  // is false.
  info = TInfoTab{};
  info.TabellaConcentratore = ChiaveRiga(riga);
  if (info.TabellaConcentratore.isEmpty() || countParts(riga) < 2) return false;
  const QStringList p = parts(riga);
  info.TabellaZT4 = p[0];
  info.Chiave = ConvertiVirgole(p[1]);
  info.EscludiCampi = p[2];
  info.Filtro = p[3];
  return true;
}

bool TXReplicaConfig::RiempiInfoTabOut(const QString& riga, const TXDatabase& db, const TValoriSegnaposto& valori,
                                       TInfoTab& info) {
  info = TInfoTab{};
  info.TabellaConcentratore = ChiaveRiga(riga);
  if (info.TabellaConcentratore.isEmpty() || countParts(riga) < 2) return false;
  // The line is cut before the placeholders are filled in, so a semicolon inside a value cannot
  // shift the parts.
  const QStringList p = parts(riga);
  info.TabellaZT4 = SostituisciSegnaposto(p[0], db, valori);
  info.TipoGestione = toInt(p[1]);
  info.MetodologiaAllineamento = toInt(p[2]);
  info.Chiave = ConvertiVirgole(p[3]);
  info.EscludiCampi = ConvertiVirgole(p[4]);
  info.Filtro = p[5];
  return true;
}

bool TXReplicaConfig::RiempiInfoTabDispositivi(const QString& riga, TInfoTab& info) {
  info = TInfoTab{};
  info.TabellaConcentratore = ChiaveRiga(riga);
  const QStringList p = parts(riga);
  info.TabellaZT4 = p[0];
  info.EscludiCampi = ConvertiVirgole(p[1]);
  return true;
}

QString TXReplicaConfig::SostituisciSegnaposto(const QString& sorgente, const TXDatabase& db,
                                               const TValoriSegnaposto& valori) {
  QString s = sorgente;
  s.replace(QStringLiteral("[Agente]"), db.LetteraleSQLUnicode(valori.Agente));
  s.replace(QStringLiteral("[ListaArticoli]"), db.LetteraleSQLUnicode(valori.ListaArticoli));
  s.replace(QStringLiteral("[Dispositivo]"), db.LetteraleSQLUnicode(valori.Dispositivo));
  if (s.contains(QStringLiteral("[GetDate]"))) {
    // Without a valid working date, today's date is used.
    const QDate date = valori.DataLavoro.isValid() ? valori.DataLavoro : QDate::currentDate();
    s.replace(QStringLiteral("[GetDate]"), db.FormatDataSQL(date));
  }
  return s;
}

QString TXReplicaConfig::CondizioneFiltroReplica(const QString& filtro, const QString& alias) {
  const QString f = filtro.trimmed();
  if (f.isEmpty()) return {};
  // The result starts with " and ", so it must follow an existing condition: "[P].X = 1" with
  // alias "a" gives " and a.X = 1".
  return QStringLiteral(" and ") + QString(f).replace(QStringLiteral("[P]"), alias);
}

QString TXReplicaConfig::IncorniciaEsclusi(const QString& escludiCampi) {
  // Semicolons on both ends let a search for ";Id;" match the whole name and miss "IdCliente";
  // "A;B" becomes ";A;B;BRVRowVersion;".
  return QLatin1Char(';') + escludiCampi + QStringLiteral(";BRVRowVersion;");
}

// Expects the text framed by IncorniciaEsclusi; in a bare list the first and last names would not
// be found.
bool TXReplicaConfig::CampoEscluso(const QString& esclusiIncorniciati, const QString& campo, TTipoDataBase kind) {
  const QString wanted = QLatin1Char(';') + campo + QLatin1Char(';');
  if (kind == tdbPostgreSQL) return esclusiIncorniciati.toLower().contains(wanted.toLower());
  return esclusiIncorniciati.contains(wanted);
}
