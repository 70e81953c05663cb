/*
 * Hands a finished message to the desktop's mail program as a separate process. Launch runs the
 * steps in a fixed order: the addresses are checked, the executable is found, attachments with a
 * different shown name are copied under that name, and last the arguments are built from the
 * changed message. The program path is one static string that SetProgram writes and Program reads,
 * with empty standing for the default.
 */
#include "framework/printing/MailClientLauncher.h"

#include "framework/printing/XMessageEmail.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

QString& program() {
  static QString p;
  return p;
}

const QString kPrefissoCartella = QStringLiteral("tavo-posta-");

// A file name of its own: no folder part, no control characters.
QString NomeFileSemplice(const QString& nome) {
  QString n = nome;
  // Backslashes become slashes before the cut, so both path styles lose their folders:
  // "C:\docs\offerta.pdf" gives "offerta.pdf".
  n.replace(QLatin1Char('\\'), QLatin1Char('/'));
  n = n.section(QLatin1Char('/'), -1);
  n.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
  n = n.trimmed();
  // "." and ".." name folders, not files. The empty answer makes AllegatiConNome pass the plain
  // path instead.
  return n == QLatin1String(".") || n == QLatin1String("..") ? QString() : n;
}

void RimuoviCartelleVecchie() {
  const QDir temp(QDir::tempPath());
  const QDateTime limite = QDateTime::currentDateTime().addDays(-1);
  // A symbolic link is skipped because the recursive removal would empty the folder it points to.
  for (const QFileInfo& f :
       temp.entryInfoList({kPrefissoCartella + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot))
    if (!f.isSymLink() && f.ownerId() == uint(::getuid()) && f.lastModified() < limite)
      QDir(f.absoluteFilePath()).removeRecursively();
}

}  // namespace

QStringList MailClientLauncher::AllegatiConNome(const QStringList& allegati) {
  QStringList out;
  // The old folders are cleared at most once per call, and only when some attachment needs a copy.
  bool pulito = false;
  for (const QString& item : allegati) {
    const QString path = item.section(QLatin1Char('|'), 0, 0).trimmed();
    const QString nome =
        item.contains(QLatin1Char('|')) ? NomeFileSemplice(item.section(QLatin1Char('|'), 1)) : QString();
    if (nome.isEmpty() || nome == QFileInfo(path).fileName()) {
      out << path;
      continue;
    }
    if (!pulito) {
      RimuoviCartelleVecchie();
      pulito = true;
    }
    // One folder per attachment, so two attachments with the same shown name cannot collide.
    QTemporaryDir cartella(QDir::temp().filePath(kPrefissoCartella + QStringLiteral("XXXXXX")));
    const QString copia = cartella.filePath(nome);
    if (cartella.isValid() && QFile::copy(path, copia)) {
      // Until this call the folder is deleted when `cartella` leaves scope, which also clears up
      // after a failed copy. From here on it must outlive this process's interest in it.
      cartella.setAutoRemove(false);
      // The copy takes over the source's permissions; these replace them with read and write for
      // the owner alone.
      QFile::setPermissions(copia, QFile::ReadOwner | QFile::WriteOwner);
      out << copia;
    } else {
      out << path;
    }
  }
  return out;
}

QStringList MailClientLauncher::Arguments(const TXMessaggioPosta& m) {
  QStringList args;
  for (const QString& a : m.CC) args << QStringLiteral("--cc") << a;
  for (const QString& a : m.CCN) args << QStringLiteral("--bcc") << a;
  if (!m.Oggetto.isEmpty()) args << QStringLiteral("--subject") << m.Oggetto;
  if (!m.Corpo.isEmpty()) args << QStringLiteral("--body") << m.Corpo;
  for (const QString& f : m.Allegati) args << QStringLiteral("--attach") << f.section(QLatin1Char('|'), 0, 0).trimmed();
  args << m.A;
  return args;
}

QString MailClientLauncher::Program() { return program().isEmpty() ? QStringLiteral("xdg-email") : program(); }

void MailClientLauncher::SetProgram(const QString& path) { program() = path; }

QString MailClientLauncher::IndirizzoNonValido(const TXMessaggioPosta& m) {
  // The program would read such an address as one of its options.
  for (const QStringList* lista : {&m.A, &m.CC, &m.CCN})
    for (const QString& a : *lista)
      if (a.trimmed().startsWith(QLatin1Char('-')))
        return QStringLiteral("Indirizzo e-mail non valido: <%1>. Un indirizzo non può iniziare con \"-\"")
            .arg(a.trimmed());
  // The SMTP path's check, and on the whole item too: the program builds a
  // "mailto:" link of the addresses, where "?" and "&" would add its fields
  // ("?attach=/etc/passwd").
  for (const QStringList* lista : {&m.A, &m.CC, &m.CCN})
    for (const QString& a : *lista) {
      // Only for the error text, which stays on one line. The checks below read the raw item, so
      // even a trailing line break refuses it.
      const QString t = a.simplified();
      if (!IndirizzoEmailValido(IndirizzoEmail(a)) || a.contains(QLatin1Char('?')) || a.contains(QLatin1Char('&')) ||
          a.contains(QLatin1Char('\r')) || a.contains(QLatin1Char('\n')) ||
          a.contains(QLatin1String("mailto:"), Qt::CaseInsensitive))
        return QStringLiteral("Indirizzo e-mail non valido: <%1>.").arg(t);
    }
  return QString();
}

bool MailClientLauncher::Launch(const TXMessaggioPosta& messaggio, QString* errore) {
  if (const QString motivo = IndirizzoNonValido(messaggio); !motivo.isEmpty()) {
    if (errore) *errore = motivo;
    return false;
  }
  QString eseguibile = Program();
  // A name with a slash is used as a path; a bare one is searched in PATH and comes back empty
  // when not found.
  if (!eseguibile.contains(QLatin1Char('/'))) eseguibile = QStandardPaths::findExecutable(eseguibile);
  if (eseguibile.isEmpty() || !QFileInfo(eseguibile).isExecutable()) {
    if (errore) *errore = kPostaNonDisponibile;
    return false;
  }
  TXMessaggioPosta conNomi = messaggio;
  // Done after the executable check, so a missing program leaves no copies behind. The caller's
  // message keeps its own items.
  conNomi.Allegati = AllegatiConNome(messaggio.Allegati);
  if (!QProcess::startDetached(eseguibile, Arguments(conNomi))) {
    if (errore) *errore = kPostaNonDisponibile;
    return false;
  }
  return true;
}
