#include "framework/printing/MailClientLauncher.h"

#include "framework/printing/XMessageEmail.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

QString& program() {
  static QString p;
  return p;
}

}  // namespace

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

QString MailClientLauncher::Program() {
  return program().isEmpty() ? QStringLiteral("xdg-email") : program();
}

void MailClientLauncher::SetProgram(const QString& path) { program() = path; }

QString MailClientLauncher::IndirizzoNonValido(const TXMessaggioPosta& m) {
  // The program would read such an address as one of its options.
  for (const QStringList* lista : {&m.A, &m.CC, &m.CCN})
    for (const QString& a : *lista)
      if (a.trimmed().startsWith(QLatin1Char('-')))
        return QStringLiteral("Indirizzo e-mail non valido: <%1>. Un indirizzo non può iniziare con \"-\"").arg(a.trimmed());
  // The SMTP path's check, and on the whole item too: the program builds a
  // "mailto:" link of the addresses, where "?" and "&" would add its fields
  // ("?attach=/etc/passwd").
  for (const QStringList* lista : {&m.A, &m.CC, &m.CCN})
    for (const QString& a : *lista) {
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
  if (!eseguibile.contains(QLatin1Char('/'))) eseguibile = QStandardPaths::findExecutable(eseguibile);
  if (eseguibile.isEmpty() || !QFileInfo(eseguibile).isExecutable()) {
    if (errore) *errore = kPostaNonDisponibile;
    return false;
  }
  if (!QProcess::startDetached(eseguibile, Arguments(messaggio))) {
    if (errore) *errore = kPostaNonDisponibile;
    return false;
  }
  return true;
}
