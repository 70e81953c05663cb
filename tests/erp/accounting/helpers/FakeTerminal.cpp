// A barcode terminal driver for the tests: Port names a text file whose lines
// are the codes read; Parametri "ok" answers them, anything else answers
// false with Parametri as the message.
#include <QFile>
#include <QString>
#include <QStringList>

extern "C" {

Q_DECL_EXPORT void ImpostaConfigurazione(const QString&) {}

Q_DECL_EXPORT bool LeggiTerminaleBarcode(const QString& Port, const QString& Parametri, QStringList& Lista,
                                         QString& Messaggio) {
  if (Parametri != QStringLiteral("ok")) {
    Messaggio = Parametri;
    return false;
  }
  QFile f(Port);
  if (!f.open(QIODevice::ReadOnly)) {
    Messaggio = QStringLiteral("porta non disponibile");
    return false;
  }
  for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts)) Lista << line;
  return true;
}
}
