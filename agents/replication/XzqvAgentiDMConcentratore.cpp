/*
 * Resets the transfer flags and reservations of the concentrator database, and creates a new
 * concentrator next to the company's database. The reset works under the company-wide agents
 * reservation, so it cannot overlap a realignment that holds it. Creation validates the name and
 * loads the script first, then creates and opens the database as its kind requires, runs the
 * script, and only at the end records the name in the company's configuration through
 * RegistraDBTransito. The remaining functions supply the default name, the script's path, the SQL
 * Server statements and the editing of the options text.
 */
#include "agents/replication/XzqvAgentiDMConcentratore.h"

#include "agents/replication/TavoDBFunzioni.h"
#include "agents/replication/XzqvAgentiDMReplica.h"
#include "agents/replication/XzqvDemoConcentratore.h"
#include "agents/replication/XzqvSincronizzazione.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/shell/KMessages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>

namespace {

// Both kinds are databases kept in a file of their own, which is what CreaDatabaseConcentratore
// needs to know to set the file's permissions.
bool IsSqlite(const TXDatabase& db) { return db.TipoDataBase() == tdbSQLite || db.TipoDataBase() == tdbLocale; }

}  // namespace

// ---- reservation reset ------------------------------------------------------------------

TEsitoPulizia TFXzqvAgentiDMConcetratore::RipuliscePrenotazioni(TXDatabase& ditta, const QString& cartellaCustom) {
  // Asked before anything is reserved or opened, so a refusal leaves nothing to undo.
  if (MostraMessaggio(kDomanda, mtWarning, {mbYes, mbNo}, 1) != mrYes) return TEsitoPulizia::Annullata;
  bool prenotato = false;
  // Success is assumed, and each handler below lowers it to Fallita.
  TEsitoPulizia esito = TEsitoPulizia::Eseguita;
  try {
    // Held by a live session: a realignment runs now and owns the device flags.
    prenotato = ditta.Prenota(kPrenotazioneTavoAgenti, kPrenotazioneTavoAgenti, kPrenotazioneTavoAgenti);
    if (!prenotato) {
      MostraMessaggio(kInCorso, mtWarning, {mbOK});
      return TEsitoPulizia::InCorso;
    }
    // Lives only inside this block, so the replica module is gone before the reservation is
    // released.
    TFXzqvAgentiDMReplica modulo;
    modulo.SetCartellaCustom(cartellaCustom);
    try {
      modulo.InitDB(ditta);
      TXDatabase& conc = modulo.DBConcentratore();
      // The flags and the reservations are reset in one transaction: if the DELETE fails, the
      // devices keep their flags as well.
      conc.StartWriteTransaction();
      try {
        conc.ExecSQL(QStringLiteral("UPDATE FVCDispositivi SET FlTrasferimentoInCorso = 0"));
        conc.ExecSQL(QStringLiteral("DELETE FROM Prenotazioni"));
        conc.Commit();
      } catch (...) {
        conc.Rollback();
        throw;
      }
    } catch (...) {
      // Both connections are closed on failure too, InitDB's included, and the exception goes on
      // to the outer handler, which shows it.
      modulo.DBConcentratore().Close();
      modulo.DBZT4().Close();
      throw;
    }
    modulo.DBConcentratore().Close();
    modulo.DBZT4().Close();
  } catch (const std::exception& e) {
    esito = TEsitoPulizia::Fallita;
    MostraMessaggio(QStringLiteral("Pulizia delle prenotazioni non eseguita: ") + MessaggioDi(e), mtError, {mbOK});
  }
  // Placed after the handler so that the reservation is given back after a failed reset too, but
  // only if this call obtained it: a realignment's reservation must not be released here.
  if (prenotato) {
    try {
      ditta.Rilascia(kPrenotazioneTavoAgenti, kPrenotazioneTavoAgenti, kPrenotazioneTavoAgenti);
    } catch (const std::exception& e) {
      // A reset that worked is still reported as failed when the reservation cannot be released,
      // since it could hold up the next run.
      esito = TEsitoPulizia::Fallita;
      MostraMessaggio(MessaggioDi(e), mtError, {mbOK});
    }
  }
  return esito;
}

// ---- concentrator creation ---------------------------------------------------------------

bool NomeConcentratoreValido(const QString& nome) {
  // The name goes unquoted into CREATE DATABASE and into file names, hence the narrow set. A name
  // that is empty, has 51 characters or contains a blank or an accented letter is refused.
  static const QRegularExpression valido(QStringLiteral("^[A-Za-z0-9_]{1,50}$"));
  return valido.match(nome).hasMatch();
}

// Code "01" gives "01_Concentratore". The suffix takes 14 characters, so codes up to 36 stay
// within the 50 that NomeConcentratoreValido accepts.
QString NomeConcentratorePredefinito(const QString& codiceDitta) {
  return codiceDitta + QStringLiteral("_Concentratore");
}

QString ScriptCreazioneConcentratore(const QString& cartellaCustom, const QString& codiceDitta) {
  const QString mobile = QDir(cartellaCustom).filePath(QStringLiteral("Mobile"));
  // The company's own script wins over the common one: for code "01" it is
  // "01_TavoServer_DBConcentratore.sql" in the Mobile folder.
  const QString proprio =
      TFTavoDMDBFunzioni::TrovaFile(mobile, codiceDitta + QStringLiteral("_TavoServer_DBConcentratore.sql"));
  if (!proprio.isEmpty()) return proprio;
  const QString comune = TFTavoDMDBFunzioni::TrovaFile(mobile, QStringLiteral("TavoServer_DBConcentratore.sql"));
  if (!comune.isEmpty()) return comune;
  throw XException(QStringLiteral("Impossibile trovare lo script per la generazione del database. <") +
                   QDir(mobile).filePath(QStringLiteral("TavoServer_DBConcentratore.sql")) + QStringLiteral(">"));
}

// `cartella` must end with its separator because the file name is simply appended: "D:\Dati\" and
// "Demo" give "D:\Dati\Demo.MDF". The database must exist before the second statement, so the
// order counts.
QStringList TestiCreazioneSQLServer(const QString& nome, const QString& cartella) {
  return {QStringLiteral("CREATE DATABASE ") + nome + QStringLiteral("\r\nON ( NAME = '") + nome +
              QStringLiteral("_dat', FILENAME = '") + cartella + nome + QStringLiteral(".MDF' )\r\nLOG ON ( NAME = '") +
              nome + QStringLiteral("_log', FILENAME = '") + cartella + nome + QStringLiteral(".LDF' )"),
          QStringLiteral("ALTER DATABASE %1 SET AUTO_CREATE_STATISTICS ON, AUTO_UPDATE_STATISTICS ON, RECOVERY SIMPLE, "
                         "AUTO_CLOSE OFF")
              .arg(nome)};
}

// Setting DBTransito to "Nuovo" in "A=1", "dbtransito=x", "DBTransito=y", "" gives "A=1",
// "DBTransito=Nuovo": the first match is replaced in place, later duplicates are dropped, and
// blank lines at the end are removed.
QStringList ImpostaOpzione(const QStringList& righe, const QString& nome, const QString& valore) {
  QStringList out;
  bool impostata = false;
  for (const QString& riga : righe) {
    // Lines without "=" or starting with it are kept as they are. Only the first "=" separates, so
    // a value may contain others.
    const int eq = riga.indexOf(QLatin1Char('='));
    if (eq > 0 && riga.left(eq).trimmed().compare(nome, Qt::CaseInsensitive) == 0) {
      if (!impostata) out << nome + QLatin1Char('=') + valore;
      impostata = true;
      continue;
    }
    out << riga;
  }
  while (!out.isEmpty() && out.last().isEmpty()) out.removeLast();
  // Added after the trailing blanks are gone, so a new option follows the last real line directly.
  if (!impostata) out << nome + QLatin1Char('=') + valore;
  return out;
}

void RegistraDBTransito(TXDatabase& ditta, const QString& nome) {
  const QVariantMap chiave{{QStringLiteral("Modulo"), QStringLiteral("SFVB")},
                           {QStringLiteral("NumConfig"), QStringLiteral("01")}};
  QSqlQuery q = ditta.ExecSQL(
      QStringLiteral("SELECT Opzioni FROM Configurazioni WHERE Modulo = :Modulo AND NumConfig = :NumConfig"), chiave);
  const bool esiste = q.next();
  // "\r\n" comes first in the pattern so that the pair counts as one line end; otherwise each line
  // would be followed by an empty one.
  const QStringList righe =
      esiste ? q.value(0).toString().split(QRegularExpression(QStringLiteral("\r\n|\n|\r"))) : QStringList();
  // Lets go of the read query before the same table is written.
  q = QSqlQuery();
  QVariantMap valori = chiave;
  valori.insert(
      QStringLiteral("Opzioni"),
      ImpostaOpzione(righe, QStringLiteral("DBTransito"), nome).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
  // Decided by the row's presence, not by its text: a row with empty options is updated, not
  // inserted a second time.
  if (esiste)
    ditta.ExecSQL(QStringLiteral("UPDATE Configurazioni SET Opzioni = :Opzioni WHERE Modulo = :Modulo AND "
                                 "NumConfig = :NumConfig"),
                  valori);
  else
    ditta.ExecSQL(QStringLiteral("INSERT INTO Configurazioni ( Modulo, NumConfig, Opzioni ) VALUES ( :Modulo, "
                                 ":NumConfig, :Opzioni )"),
                  valori);
  // The next reader sees the new name.
  if (XZT4Config) XZT4Config->Clear();
}

void CreaDatabaseConcentratore(TXDatabase& ditta, const QString& nome, const QString& fileScript,
                               const QString& passwordSa) {
  if (nome.isEmpty())
    throw XException(QStringLiteral("E' necessario indicare il nome del database del concentratore."));
  if (!NomeConcentratoreValido(nome))
    throw XException(
        QStringLiteral("Il nome del database del concentratore può contenere solo lettere, cifre e \"_\" "
                       "(al massimo 50 caratteri)."));
  // Loaded before anything is created, so a script that cannot be loaded leaves no new database
  // behind.
  const QStringList righe = TFTavoDMDBFunzioni::CaricaScript(fileScript);
  TXDatabase conc;
  try {
    switch (ditta.TipoDataBase()) {
      case tdbSQLServer: {
        // ConnettiMaster, CreaDatabaseFisico.
        TXDatabase master;
        master.SetTipoDataBase(ditta.TipoDataBase());
        master.SetParams(ditta.Params());
        master.SetParametro(tpDatabase, QStringLiteral("master"));
        // The database is created with the "sa" login. `passwordSa` is used only when the
        // company's connection has another user; otherwise its own password stays.
        if (ditta.GetParametro(tpUserName).compare(QStringLiteral("sa"), Qt::CaseInsensitive) != 0) {
          master.SetParametro(tpUserName, QStringLiteral("sa"));
          master.SetParametro(tpPassword, passwordSa);
        }
        try {
          master.Open();
        } catch (const std::exception& e) {
          throw XException(QStringLiteral("Errore in connessione al database master: \"") + MessaggioDi(e) +
                           QStringLiteral("\"."));
        }
        // The new files go beside the company's first database file: "D:\Dati\Ditta.mdf" is cut
        // after the last backslash to "D:\Dati\". Without a backslash the folder is empty.
        QSqlQuery path = ditta.ExecSQL(QStringLiteral("SELECT filename FROM SysFiles WHERE fileid = 1"));
        QString cartella = path.next() ? path.value(0).toString().trimmed() : QString();
        cartella = cartella.left(cartella.lastIndexOf(QLatin1Char('\\')) + 1);
        for (const QString& sql : TestiCreazioneSQLServer(nome, cartella)) master.ExecSQL(sql);
        master.Close();
        conc.SetTipoDataBase(ditta.TipoDataBase());
        // Starts from the master connection's parameters, so the script runs with the same login
        // that created the database; only the database name changes.
        conc.SetParams(master.Params());
        conc.SetParametro(tpDatabase, nome);
        break;
      }
      case tdbPostgreSQL:
        // Here the company's own connection creates the database, and `conc` is configured for it
        // afterwards.
        ditta.CreaDatabaseLogico(nome);
        TXDemoConcentratore::ConfiguraConcentratore(ditta, conc, nome);
        break;
      default: {
        TXDemoConcentratore::ConfiguraConcentratore(ditta, conc, nome);
        const QString file = conc.ParamValue(QStringLiteral("DataBase"));
        // Opening an existing file would run the creation script over its data, so the call stops
        // before Open.
        if (QFileInfo::exists(file))
          throw XException(QStringLiteral("Il database '") + file + QStringLiteral("' esiste già."));
        break;
      }
    }
    // ConnettiNuovoDatabase, EseguiScriptCreazione.
    try {
      conc.Open();
    } catch (const std::exception& e) {
      throw XException(QStringLiteral("Errore in connessione al database ") + nome + QStringLiteral(": \"") +
                       MessaggioDi(e) + QStringLiteral("\"."));
    }
    // Done after Open, when the file exists, and before the script fills it: only the owner keeps
    // read and write access.
    if (IsSqlite(conc))
      QFile::setPermissions(conc.ParamValue(QStringLiteral("DataBase")), QFile::ReadOwner | QFile::WriteOwner);
    TFTavoDMDBFunzioni::EseguiScriptCreazione(conc, righe);
    conc.Close();
  } catch (...) {
    conc.Close();
    throw;
  }
  // Reached only when the script has run to its end, so a failed creation leaves the configured
  // DBTransito as it was.
  RegistraDBTransito(ditta, nome);
}
