/*
 * Runs the database side of a replication over two connections copied from the company's: one to
 * the company database, one to the concentrator whose name the company's configuration gives.
 * InitDB has to run before the methods that query, because it opens both connections. Device
 * reservations go through procedures called by name, which on SQLite are the C++ functions
 * registered by the constructor. The log writers swallow database errors, while reservations and
 * reads raise them. Password hashes of devices are kept up to date with a keyed digest stored
 * beside them, so an unchanged password costs no slow hash; the digest's key lives in a file that
 * is made on first need.
 */
#include "agents/replication/XzqvAgentiDMReplica.h"

#include "framework/data/XQuery.h"

#include "agents/replication/ReplicationMessages.h"
#include "agents/replication/TavoStrUtils.h"
#include "agents/replication/XzqvDMDBUpdate.h"
#include "framework/data/XDizionario.h"
#include "framework/data/XReservations.h"
#include "framework/shell/XPasswordHash.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <atomic>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A free database name of the session: the wanted one, else with a number.
QString freeName(const QString& wanted) {
  // With KDBConc in use the loop tries KDBConc_2, then KDBConc_3. The search reserves nothing: the
  // name counts as taken only once the caller has given it to a database.
  if (!BRVSession().GetDatabaseByName(wanted)) return wanted;
  for (int i = 2;; ++i) {
    const QString name = wanted + QLatin1Char('_') + QString::number(i);
    if (!BRVSession().GetDatabaseByName(name)) return name;
  }
}

// Leaves the target closed, so the caller can still change its parameters before opening it. The
// isolation level is not copied and has to be set separately.
void copyConnection(const TXDatabase& from, TXDatabase& to) {
  to.Close();
  to.SetTipoDataBase(from.TipoDataBase());
  to.SetParams(from.Params());
  to.SetPathDizionario(from.PathDizionario());
  to.SetCodiceDitta(from.CodiceDitta());
}

// SQLite: a device reservation belongs to one connected life of a
// connection (host, pid, process start, session token); one whose process
// has gone, or whose connection in this process is closed, is taken over.
XProcedureResult sqlitePrenotaDispositivo(TXDatabase& db, const QStringList& a) {
  const QString id = a.value(0);
  QSqlDatabase& c = db.Connection();
  // Works on the raw connection, so that the BEGIN IMMEDIATE and COMMIT below go out as plain
  // statements. A failure in prepare or exec becomes an EXSQLError carrying the driver's text and
  // the statement.
  auto run = [&](const QString& sql, const QVariantMap& params) {
    QSqlQuery q(c);
    q.setForwardOnly(true);
    bool ok = q.prepare(sql);
    if (ok) {
      for (auto it = params.cbegin(); it != params.cend(); ++it) q.bindValue(QLatin1Char(':') + it.key(), it.value());
      ok = q.exec();
    }
    if (!ok) throw EXSQLError(q.lastError().databaseText(), q.lastError().nativeErrorCode(), sql);
    return q;
  };
  // Inside a transaction of the caller's, the work joins it and leaves commit and rollback to the
  // caller.
  const bool own = !db.InTransaction();
  // IMMEDIATE takes SQLite's write lock before the SELECT. With a plain BEGIN two programs could
  // both read the device as free before either of them wrote.
  if (own) run(QStringLiteral("BEGIN IMMEDIATE"), {});
  int stato = 0;
  try {
    QSqlQuery q = run(QStringLiteral("SELECT Host, Processo, InizioSessione, Sessione FROM Prenotazioni "
                                     "WHERE IdDispositivo = :id"),
                      {{QStringLiteral("id"), id}});
    // Three results follow: take stays true and the device is reserved (Stato 0), this session
    // already holds it (take false, Stato 0), or someone else has it (take false, Stato 1).
    bool take = true;
    if (q.next()) {
      const QString host = q.value(0).toString();
      const qint64 pid = q.value(1).toLongLong();
      const QString start = q.value(2).toString();
      const QString token = q.value(3).toString();
      // Drops the open SELECT before its table is written and the transaction ends.
      q = QSqlQuery();
      // Reserving again from the same session succeeds without a second row. Reservations are not
      // counted, so a single release frees the device.
      if (token == db.SessionToken()) {
        take = false;
      } else if (SqliteSessionAlive(host, pid, start, token)) {
        take = false;
        stato = 1;
      } else {
        // The holder is gone, so take stays true and a new row is inserted below. The device flag
        // is not consulted on this path: it would still be 1 from the dead holder's transfer and
        // would block the takeover.
        run(QStringLiteral("DELETE FROM Prenotazioni WHERE IdDispositivo = :id"), {{QStringLiteral("id"), id}});
      }
    } else {
      // Flagged by a transfer that holds no reservation of ours: busy until it
      // ends or the reservations are reset.
      q = QSqlQuery();
      QSqlQuery flag =
          run(QStringLiteral("SELECT FlTrasferimentoInCorso FROM FVCDispositivi WHERE IdDispositivo = :id"),
              {{QStringLiteral("id"), id}});
      if (flag.next() && flag.value(0).toInt() == 1) {
        take = false;
        stato = 1;
      }
    }
    if (take) {
      // Host, process, start and token are what a later caller passes to SqliteSessionAlive to
      // judge this holder. The number alone would not do, since the system can give a finished
      // process's number to a new one.
      run(QStringLiteral(
              "INSERT INTO Prenotazioni ( IdDispositivo, Host, Processo, InizioSessione, Sessione, DataOra ) "
              "VALUES ( :id, :host, :pid, :start, :token, :now )"),
          {{QStringLiteral("id"), id},
           {QStringLiteral("host"), QSysInfo::machineHostName()},
           {QStringLiteral("pid"), static_cast<qint64>(getpid())},
           {QStringLiteral("start"), CurrentProcessStart()},
           {QStringLiteral("token"), db.SessionToken()},
           {QStringLiteral("now"), QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))}});
      // Set in the same transaction as the row, so other programs see both changes or neither.
      run(QStringLiteral("UPDATE FVCDispositivi SET FlTrasferimentoInCorso = 1 WHERE IdDispositivo = :id"),
          {{QStringLiteral("id"), id}});
    }
    if (own) run(QStringLiteral("COMMIT"), {});
  } catch (...) {
    // The result of the rollback is ignored on purpose: the exception being handled is the one
    // rethrown.
    if (own) QSqlQuery(c).exec(QStringLiteral("ROLLBACK"));
    throw;
  }
  // One row with one column, which is the shape Prenota reads through FirstValue.
  XProcedureResult r;
  r.columns = QStringList{QStringLiteral("Stato")};
  r.rows.append(QVariantList{stato});
  return r;
}

// Deletes only the row bearing this session's token, and clears the flag only if no reservation of
// the device remains. If session B releases a device held by session A, the DELETE finds nothing,
// NOT EXISTS is false, and both A's row and the flag stay.
XProcedureResult sqliteRilasciaDispositivo(TXDatabase& db, const QStringList& a) {
  const QString id = a.value(0);
  const QVariantMap params{{QStringLiteral("id"), id}, {QStringLiteral("token"), db.SessionToken()}};
  // Both or neither: a process that died in between would leave the device
  // busy until an administrator reset it.
  const bool own = !db.InTransaction();
  if (own) db.StartWriteTransaction();
  try {
    db.ExecSQL(QStringLiteral("DELETE FROM Prenotazioni WHERE IdDispositivo = :id AND Sessione = :token"), params);
    db.ExecSQL(QStringLiteral("UPDATE FVCDispositivi SET FlTrasferimentoInCorso = 0 WHERE IdDispositivo = :id "
                              "AND NOT EXISTS ( SELECT 1 FROM Prenotazioni WHERE IdDispositivo = :id )"),
               {{QStringLiteral("id"), id}});
    if (own) db.Commit();
  } catch (...) {
    // The statement's failure is the one the caller gets.
    if (own && db.InTransaction()) IgnoraErrori([&] { db.Rollback(); });
    throw;
  }
  XProcedureResult r;
  r.columns = QStringList{QStringLiteral("Risultato")};
  // The result is 0 even when there was no row to delete; failures arrive as exceptions.
  r.rows.append(QVariantList{0});
  return r;
}

}  // namespace

// The static local is initialised once per process, under the language's own lock, so creating
// several modules registers the procedures a single time.
void TFXzqvAgentiDMReplica::RegistraProcedureSQLite() {
  static const bool registered = [] {
    RegisterSqliteProcedure(QStringLiteral("spPrenotaDispositivo"), sqlitePrenotaDispositivo);
    RegisterSqliteProcedure(QStringLiteral("spRilasciaDispositivo"), sqliteRilasciaDispositivo);
    return true;
  }();
  (void)registered;
}

// Only names the two connections; they stay closed until InitDB. Taking free names lets several
// modules exist in one session.
TFXzqvAgentiDMReplica::TFXzqvAgentiDMReplica(QObject* owner)
    : TXDataModule(owner), dbConcentratore_(std::make_unique<TXDatabase>()), dbZT4_(std::make_unique<TXDatabase>()) {
  dbConcentratore_->SetDatabaseName(freeName(QStringLiteral("KDBConc")));
  dbZT4_->SetDatabaseName(freeName(QStringLiteral("KDBZT4")));
  dbZT4_->SetTransIsolation(tiDirtyRead);
  RegistraProcedureSQLite();
}

TFXzqvAgentiDMReplica::~TFXzqvAgentiDMReplica() {
  // The query refers to the concentrator connection, so it goes before that connection is closed.
  qLog_.reset();
  // A destructor raises nothing; the server drops the sessions either way.
  IgnoraErrori([&] {
    dbConcentratore_->Close();
    dbZT4_->Close();
  });
}

// Returns the value of the first line whose name matches, without regard to case. From "DBtransito
// = Conc1" the "=" is found at 11, and both sides are trimmed, giving "Conc1". A missing row, a
// missing option, an empty value and a failed query all give an empty string, so the caller cannot
// tell them apart.
QString TFXzqvAgentiDMReplica::LeggiOpzioneSFVB(const QString& nome) {
  QString value;
  dbZT4_->RunIgnoringErrors([&] {
    QSqlQuery q = dbZT4_->ExecSQL(
        QStringLiteral("SELECT Opzioni FROM Configurazioni WHERE Modulo = :Modulo "
                       "AND NumConfig = :NumConfig"),
        {{QStringLiteral("Modulo"), QStringLiteral("SFVB")}, {QStringLiteral("NumConfig"), QStringLiteral("01")}});
    if (!q.next()) return;
    const QStringList lines = q.value(0).toString().split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    for (const QString& line : lines) {
      // The split is at the first "=", so a value may contain others. The test eq > 0 skips lines
      // without "=" (-1) and lines that start with it (0).
      const int eq = line.indexOf(QLatin1Char('='));
      if (eq > 0 && line.left(eq).trimmed().compare(nome, Qt::CaseInsensitive) == 0) {
        value = line.mid(eq + 1).trimmed();
        return;
      }
    }
  });
  return value;
}

QString TFXzqvAgentiDMReplica::LeggiDBTransito() { return LeggiOpzioneSFVB(QStringLiteral("DBtransito")); }

// The order is fixed: the company connection opens first because the concentrator's name is read
// through it, and the concentrator's schema update comes last because it needs that connection
// open. cartellaCustom_ must be set before the call, as the update uses it.
void TFXzqvAgentiDMReplica::InitDB(TXDatabase& ditta) {
  colonneTenute_.clear();  // new connections, maybe another database
  copyConnection(ditta, *dbZT4_);
  // Repeated here although the constructor sets it too, because the connection has just been given
  // the company's settings.
  dbZT4_->SetTransIsolation(tiDirtyRead);
  dbZT4_->Open();

  // Without a configured name the connection would reach some default
  // database: refuse before anything is written.
  const QString name = LeggiDBTransito();
  if (name.isEmpty()) {
    throw XException(
        QStringLiteral("Database del concentratore non configurato: indicare l'opzione \"DBtransito\" "
                       "nella configurazione SFVB 01."));
  }
  // The name becomes part of a file path on SQLite, so separators, dots and quotes are refused.
  // "Conc_2" passes; "2Conc" and "../Conc" do not.
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  if (!plain.match(name).hasMatch()) {
    throw XException(replicamsg::NomeConcentratoreNonValido(name));
  }

  copyConnection(ditta, *dbConcentratore_);
  switch (ditta.TipoDataBase()) {
    // PostgreSQL folds unquoted names to lower case, so "MyConc" is asked for as "myconc".
    case tdbPostgreSQL: dbConcentratore_->SetParametro(tpDatabase, name.toLower()); break;
    case tdbSQLite:
    case tdbLocale: {
      // One file per logical database, beside the company's; the company is
      // reached from the concentrator by its logical name.
      const QFileInfo company(ditta.ParamValue(QStringLiteral("DataBase")));
      // Opening a missing file would make an empty one.
      if (!TFTavoDMDBFunzioni::TestEsistenzaDataBase(*dbZT4_, name)) {
        throw XException(QStringLiteral("Il database '") + name + QStringLiteral("' non esiste!"));
      }
      // For a company file /dati/Ditta.sqlite and the name Conc, the path looked up is
      // /dati/Conc.sqlite.
      dbConcentratore_->SetParamValue(
          QStringLiteral("DataBase"),
          FindFileNoCase(company.absolutePath() + QLatin1Char('/') + name + QStringLiteral(".sqlite")));
      dbConcentratore_->SetAttachedDatabaseFile(ditta.LogicalDatabase(), company.absoluteFilePath());
      break;
    }
    default: dbConcentratore_->SetParametro(tpDatabase, name); break;
  }
  dbConcentratore_->Open();
  if (ditta.TipoDataBase() == tdbSQLite || ditta.TipoDataBase() == tdbLocale) {
    // The receive writes both files in one transaction, and SQLite attaches
    // only outside one; the document log reads the concentrator from the
    // company connection.
    dbConcentratore_->PrepareSQL(QStringLiteral("SELECT * FROM ") + NomeDBZT4() + QStringLiteral("..TavoVersione"));
    // The opposite direction can be set up only now, once the concentrator's file path has been
    // worked out. The statement prepared next names that database so that it is attached at this
    // point and not in the middle of a transaction.
    dbZT4_->SetAttachedDatabaseFile(dbConcentratore_->LogicalDatabase(),
                                    dbConcentratore_->ParamValue(QStringLiteral("DataBase")));
    dbZT4_->PrepareSQL(QStringLiteral("SELECT * FROM ") + dbConcentratore_->LogicalDatabase() +
                       QStringLiteral("..TavoVersione"));
  }

  TXzqvDMDBUpdate update;
  update.SetCartellaCustom(cartellaCustom_);
  update.UpdateDBConcentratore(*dbConcentratore_);
}

// Adds a row with Esito 0 and the in-progress note, and returns its number for SetEsitoLogExport
// to complete later. A database failure gives -1 instead of an exception, so a missing log row
// does not stop the caller.
int TFXzqvAgentiDMReplica::NewLogExport(const TInfoDispositivo& info) {
  const QDateTime now = QDateTime::currentDateTime();
  bool ok = false;
  // Hours and minutes written as a decimal, not a fraction of an hour: 14:35 becomes "1435" and
  // then 14.35, and 09:05 becomes 9.05.
  const double ora = now.time().toString(QStringLiteral("HHmm")).toInt(&ok) / 100.0;
  // Two programs may append at the same moment: a duplicate key takes the next number.
  for (int attempt = 0; attempt < 5; ++attempt) {
    try {
      // On an empty table MAX is null, which toInt turns into 0, so the first number is 1.
      const int k =
          dbConcentratore_->ScalarValue(QStringLiteral("SELECT MAX( KTrasferimento ) FROM LogExport")).toInt() + 1;
      dbConcentratore_->ExecSQL(
          QStringLiteral("INSERT INTO LogExport ( KTrasferimento, Data, Ora, IdAgente, IdDispositivo, Esito, Note ) "
                         "VALUES ( :K, :Data, :Ora, :IdAgente, :IdDispositivo, 0, :Note )"),
          {{QStringLiteral("K"), k},
           {QStringLiteral("Data"), QDateTime(now.date(), QTime(0, 0))},
           {QStringLiteral("Ora"), ok ? ora : 0.0},
           {QStringLiteral("IdAgente"), info.IdAgente},
           {QStringLiteral("IdDispositivo"), info.IdDispositivo},
           {QStringLiteral("Note"), kNotaInCorso}});
      return k;
    } catch (const std::exception& e) {
      // Only a duplicate key is worth another round, which reads MAX again and finds the other
      // program's row. Any other error gives up at once, and so does a fifth collision.
      if (!dbConcentratore_->IsDuplicateKeyError(e)) return -1;
    } catch (...) {
      return -1;
    }
  }
  return -1;
}

// The -1 of a failed NewLogExport can be passed in: the numbers given there start at 1, so the
// update matches no row.
void TFXzqvAgentiDMReplica::SetEsitoLogExport(int kTrasferimento, int esito, const QString& note) {
  // The run's own row, even when another program appended a newer one meanwhile.
  dbConcentratore_->RunIgnoringErrors([&] {
    dbConcentratore_->ExecSQL(
        QStringLiteral("UPDATE LogExport SET Esito = :Esito, Note = :Note WHERE KTrasferimento = :K"),
        {{QStringLiteral("Esito"), esito}, {QStringLiteral("Note"), note}, {QStringLiteral("K"), kTrasferimento}});
  });
}

// Returns normally only when this session holds the device. A nonzero state, which on SQLite means
// another live session or a flag set without a reservation, raises an exception.
void TFXzqvAgentiDMReplica::Prenota(const QString& dispositivo) {
  const XProcedureResult r = dbConcentratore_->CallProcedure(QStringLiteral("spPrenotaDispositivo"), {dispositivo});
  if (r.FirstValue().toInt() != 0) throw XException(replicamsg::DispositivoOccupato(dispositivo));
}

// Unlike the log writers, it lets a database error reach the caller, since the device may then
// still be marked busy.
void TFXzqvAgentiDMReplica::Rilascia(const QString& dispositivo) {
  dbConcentratore_->CallProcedure(QStringLiteral("spRilasciaDispositivo"), {dispositivo});
}

// The text is stored even without a label, because AggiungiSegnalazione puts it in front of its
// messages. processEvents repaints the label during a long run, but it also delivers other pending
// events, so their handlers can run in the middle of the caller's work.
void TFXzqvAgentiDMReplica::CambiaTestoEtichetta(TInfoDispositivo& info, const QString& testo) {
  info.TestoEtichetta = testo;
  if (info.Etichetta) {
    info.Etichetta->setText(testo);
    QCoreApplication::processEvents();
  }
}

// The counters rise even when there is no widget to write to, so totals can be relied on in runs
// without a window. Kinds other than warning and error are written but not counted.
void TFXzqvAgentiDMReplica::AggiungiSegnalazione(TInfoDispositivo& info, TTipoSegnalazione tipo, const QString& testo) {
  if (info.Info) info.Info->append(info.TestoEtichetta + QStringLiteral(": ") + testo);
  if (tipo == ttsWarning) ++info.NWarning;
  if (tipo == ttsErrore) ++info.NErrori;
}

// LeggiDispositivi returns FlUtilizzo without filtering on it, so this check is left to whoever
// uses the list.
bool TFXzqvAgentiDMReplica::ValidaUtilizzoDispositivo(int flUtilizzo) { return flUtilizzo == 0 || flUtilizzo == 2; }

// Keeps the latest operation for each device and job type, not a history: the existing row is
// overwritten, and one is inserted only when the update touched none. Both statements use the same
// five parameters, so one map serves them.
bool TFXzqvAgentiDMReplica::UpdateLogImportExport(int tipoLavoro, const QString& dispositivo, const QString& note) {
  const QDateTime now = QDateTime::currentDateTime();
  const QVariantMap params{{QStringLiteral("IdDispositivo"), dispositivo},
                           {QStringLiteral("FlTipoLavoro"), tipoLavoro},
                           {QStringLiteral("Data"), now},
                           {QStringLiteral("Ora"), TXTavoStrUtils::OraMinuti(now.time())},
                           {QStringLiteral("Note"), note}};
  return dbConcentratore_->RunIgnoringErrors([&] {
    QSqlQuery q = dbConcentratore_->ExecSQL(
        QStringLiteral("UPDATE TavoLogImportExport SET DataOperazione = :Data, OraOperazione = :Ora, Note = :Note "
                       "WHERE IdDispositivo = :IdDispositivo AND FlTipoLavoro = :FlTipoLavoro"),
        params);
    if (q.numRowsAffected() > 0) return;
    dbConcentratore_->ExecSQL(
        QStringLiteral(
            "INSERT INTO TavoLogImportExport ( IdDispositivo, FlTipoLavoro, DataOperazione, OraOperazione, Note ) "
            "VALUES ( :IdDispositivo, :FlTipoLavoro, :Data, :Ora, :Note )"),
        params);
  });
}

bool VerificaPasswordDispositivo(const QString& hash, const QString& password) {
  return VerifyPasswordHashAsTyped(hash, password);
}

namespace {

// Counts the slow password operations, both verifying and making a hash, in
// AggiornaHashPasswordDispositivi. Digest comparisons are not counted, so a run over unchanged
// passwords leaves it as it was.
std::atomic<int> operazioniHash{0};

// Empty means the default location applies. No lock guards it, so it should be set before threads
// that compute digests start.
QString& fileChiave() {
  static QString path;
  return path;
}

// libsodium's recommended key length for this hash, 32 bytes; the file holds them raw, with no
// header or line end.
constexpr qsizetype kByteChiave = crypto_generichash_KEYBYTES;

// The key of an owner-only file of ours, exactly kByteChiave bytes; empty
// otherwise.
QByteArray leggiChiave(const QByteArray& path) {
  // O_NOFOLLOW refuses a symbolic link in place of the key file, and O_CLOEXEC keeps the
  // descriptor out of programs started meanwhile. The checks below use the open descriptor, so the
  // file examined is the very one read.
  const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return {};
  // One byte of room beyond the key exposes a file that is too long: 33 bytes are read and
  // refused, where an exact buffer would accept the first 32.
  QByteArray key(kByteChiave + 1, '\0');
  struct stat st {};
  // Any permission for group or others disqualifies the file: 0600 & 077 is 0 and passes, 0640 &
  // 077 leaves 040 and fails.
  const bool ours = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
  const ssize_t n = ours ? ::read(fd, key.data(), size_t(key.size())) : -1;
  ::close(fd);
  if (n != kByteChiave) {
    sodium_memzero(key.data(), size_t(key.size()));
    return {};
  }
  key.resize(kByteChiave);
  return key;
}

// Read, or made at the first run: written whole into a file of its own and
// then linked under the name, so a kill never leaves a short key and two
// runs that make one at once agree on the first.
QByteArray chiaveImpronte() {
  static QMutex mutex;
  static QString fatta;
  static QByteArray chiave;
  QMutexLocker lock(&mutex);
  const QString path = TFXzqvAgentiDMReplica::FileChiaveImpronte();
  // The cached key belongs to one path, so changing the path forces a new read. An empty key is
  // never served from the cache, so a failure is tried again at the next call.
  if (fatta == path && !chiave.isEmpty()) return chiave;
  const QByteArray name = QFile::encodeName(path);
  QByteArray key = leggiChiave(name);
  if (key.isEmpty()) {
    const QString folder = QFileInfo(path).absolutePath();
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    // The temporary file sits in the destination folder because link and rename work only within
    // one file system.
    QByteArray tmp = QFile::encodeName(folder + QStringLiteral("/.chiave-XXXXXX"));
    const int fd = ::mkstemp(tmp.data());
    if (fd >= 0) {
      unsigned char fresh[kByteChiave];
      randombytes_buf(fresh, sizeof fresh);
      // The data must be complete and synced before the file gets its final name. link fails if
      // that name exists, so a sound key made by another run survives; rename replaces it only
      // when leggiChiave rejects what is there.
      const bool written =
          ::fchmod(fd, 0600) == 0 && ::write(fd, fresh, sizeof fresh) == ssize_t(sizeof fresh) && ::fsync(fd) == 0;
      sodium_memzero(fresh, sizeof fresh);
      ::close(fd);
      // A file there that is not a sound key of ours gives way to the new one.
      if (written && ::link(tmp.constData(), name.constData()) != 0 && leggiChiave(name).isEmpty())
        ::rename(tmp.constData(), name.constData());
      ::unlink(tmp.constData());
    }
    // Read back from the final name rather than kept from memory: if another run linked its key
    // first, this one must use that key too.
    key = leggiChiave(name);
  }
  if (!chiave.isEmpty()) sodium_memzero(chiave.data(), size_t(chiave.size()));
  chiave = key;
  fatta = path;
  return chiave;
}

// The password's keyed digest beside its hash: keyed by the programs' own
// key, over the hash and the password, it tells at the cost of a digest
// whether the stored password is still the one hashed; without the key
// nobody computes it, so it is no fast test of a guess. Empty without a key.
QString ImprontaPassword(const QString& hash, const QString& password) {
  // Without a hash or a key the digest is empty, which StessaImpronta never accepts as a match.
  if (hash.isEmpty()) return QString();
  QByteArray chiave = chiaveImpronte();
  if (chiave.isEmpty()) return QString();
  // The zero byte marks where the hash ends. Without it "ab" with "c" and "a" with "bc" would give
  // the same input.
  QByteArray p = hash.toUtf8() + '\0' + password.toUtf8();
  unsigned char out[crypto_generichash_BYTES];
  crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(p.constData()), size_t(p.size()),
                     reinterpret_cast<const unsigned char*>(chiave.constData()), size_t(chiave.size()));
  sodium_memzero(p.data(), size_t(p.size()));
  sodium_memzero(chiave.data(), size_t(chiave.size()));
  // 32 bytes become 64 hexadecimal characters.
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(out), sizeof out).toHex());
}

// The size test comes first because sodium_memcmp reads the same length from both sides. Two empty
// digests count as different, so a missing one is never taken as proof.
bool StessaImpronta(const QString& a, const QString& b) {
  const QByteArray x = a.toLatin1(), y = b.toLatin1();
  return x.size() == y.size() && !x.isEmpty() && sodium_memcmp(x.constData(), y.constData(), size_t(x.size())) == 0;
}

}  // namespace

int TFXzqvAgentiDMReplica::OperazioniHashPassword() { return operazioniHash.load(); }

QString TFXzqvAgentiDMReplica::FileChiaveImpronte() {
  if (!fileChiave().isEmpty()) return fileChiave();
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/tavo/chiave-impronte");
}

// An empty path brings back the default location. The key is read again at the next digest,
// because the cache compares paths.
void TFXzqvAgentiDMReplica::SetFileChiaveImpronte(const QString& path) { fileChiave() = path; }

// The first pass reads and hashes, the second writes only the devices that need it. A device whose
// digest still matches costs one SELECT and one digest.
void TFXzqvAgentiDMReplica::AggiornaHashPasswordDispositivi(const QList<TXDispositivoDaAllineare>& dispositivi) {
  struct Dovuto {
    QString id, password, hash, impronta;
  };
  QList<Dovuto> dovuti;
  for (const TXDispositivoDaAllineare& d : dispositivi) {
    QSqlQuery q = dbZT4_->ExecSQL(
        QStringLiteral(
            "SELECT vPassword, vPasswordHash, vPasswordImpronta FROM FVDispositivi WHERE IdDispositivo = :Id"),
        {{QStringLiteral("Id"), d.IdDispositivo}});
    if (!q.next()) continue;
    const QString password = q.value(0).toString();
    const QString hash = q.value(1).toString();
    const QString impronta = q.value(2).toString();
    // A device without a password keeps no hash: leftovers are queued for clearing, and nothing is
    // written if both columns are already empty.
    if (password.isEmpty()) {
      if (!hash.isEmpty() || !impronta.isEmpty()) dovuti.append({d.IdDispositivo, password, QString(), QString()});
      continue;
    }
    // When no key can be had nothing matches here, so every call goes on to verify or remake the
    // hash.
    if (!hash.isEmpty() && StessaImpronta(impronta, ImprontaPassword(hash, password))) continue;
    // A hash made before its digest was kept is verified once; a hash that
    // no longer matches the password is made again.
    if (!hash.isEmpty() && impronta.isEmpty()) {
      ++operazioniHash;
      if (VerifyPasswordHashAsTyped(hash, password)) {
        // The stored hash stays as it is and only its digest is added, so the next call stops at
        // the comparison above.
        dovuti.append({d.IdDispositivo, password, hash, ImprontaPassword(hash, password)});
        continue;
      }
    }
    // Reached when there is no hash, when verification failed, or when a stored digest does not
    // match. In the last case the old hash is not verified first; it is simply replaced.
    ++operazioniHash;
    const QString nuovo = HashPasswordAsTyped(password);
    dovuti.append({d.IdDispositivo, password, nuovo, ImprontaPassword(nuovo, password)});
  }
  // Only while the password is still the one hashed: one changed meanwhile
  // gets its hash at the next call.
  for (const Dovuto& d : dovuti) {
    dbZT4_->ExecSQL(QStringLiteral("UPDATE FVDispositivi SET vPasswordHash = :Hash, vPasswordImpronta = :Impronta "
                                   "WHERE IdDispositivo = :Id AND vPassword = :Password"),
                    {{QStringLiteral("Hash"), d.hash},
                     {QStringLiteral("Impronta"), d.impronta},
                     {QStringLiteral("Id"), d.id},
                     {QStringLiteral("Password"), d.password}});
  }
}

// The inner join leaves out devices with no agent and those whose agent has a FlUtilizzo other
// than 0. The device's own FlUtilizzo is only returned.
QList<TXDispositivoDaAllineare> TFXzqvAgentiDMReplica::LeggiDispositivi(const QString& dispositivo) {
  QList<TXDispositivoDaAllineare> out;
  QSqlQuery q = dbZT4_->ExecSQL(
      QStringLiteral(
          "SELECT D.IdDispositivo, D.DsDispositivo, D.IdAgente, D.FlUtilizzo, A.FlTipoGestione, A.IdListaArticoli "
          "FROM FVDispositivi D INNER JOIN FVAgenti A ON D.IdAgente = A.IdAgente AND A.FlUtilizzo = 0 "
          "WHERE ( D.IdDispositivo = :Dispositivo OR :Dispositivo = '' ) ORDER BY D.IdDispositivo"),
      {{QStringLiteral("Dispositivo"), dispositivo}});
  while (q.next()) {
    TXDispositivoDaAllineare d;
    d.IdDispositivo = q.value(0).toString();
    d.DsDispositivo = q.value(1).toString();
    d.IdAgente = q.value(2).toString();
    d.FlUtilizzo = q.value(3).toInt();
    d.FlTipoGestione = q.value(4).toInt();
    d.IdListaArticoli = q.value(5).toString();
    out << d;
  }
  return out;
}

// Built at the first call and reused afterwards; the module keeps ownership. The caller sets
// :IdDispositivo before opening it.
TXQuery& TFXzqvAgentiDMReplica::qLog() {
  if (!qLog_) {
    qLog_ = std::make_unique<TXQuery>();
    qLog_->SetName(QStringLiteral("qLog"));
    qLog_->SetDatabase(dbConcentratore_.get());
    qLog_->SetSQL({QStringLiteral("SELECT D.IdDispositivo, IE.DataOperazione, IE.OraOperazione, IE.Note"),
                   QStringLiteral("FROM FVCDispositivi D"),
                   QStringLiteral("LEFT JOIN TavoLogImportExport IE ON IE.IdDispositivo = D.IdDispositivo"),
                   QStringLiteral("WHERE D.IdDispositivo = :IdDispositivo"),
                   QStringLiteral("ORDER BY IE.DataOperazione DESC, IE.OraOperazione DESC")});
  }
  return *qLog_;
}

// The left join gives a known device with no log one row, with an invalid date, time 0 and an
// empty note. An unknown device gives an empty list. Otherwise the newest operation comes first.
QList<TXRigaLogDispositivo> TFXzqvAgentiDMReplica::LeggiLog(const QString& dispositivo) {
  QList<TXRigaLogDispositivo> out;
  QSqlQuery q = dbConcentratore_->ExecSQL(
      QStringLiteral("SELECT D.IdDispositivo, D.IdAgente, IE.DataOperazione, IE.OraOperazione, IE.Note "
                     "FROM FVCDispositivi D LEFT JOIN TavoLogImportExport IE ON IE.IdDispositivo = D.IdDispositivo "
                     "WHERE D.IdDispositivo = :IdDispositivo "
                     "ORDER BY D.IdDispositivo, IE.DataOperazione DESC, IE.OraOperazione DESC"),
      {{QStringLiteral("IdDispositivo"), dispositivo}});
  while (q.next()) {
    TXRigaLogDispositivo r;
    r.IdDispositivo = q.value(0).toString();
    r.IdAgente = q.value(1).toString();
    r.DataOperazione = q.value(2).toDateTime();
    r.OraOperazione = q.value(3).toDouble();
    r.Note = q.value(4).toString();
    out << r;
  }
  return out;
}
