// The DEMO company's product pictures: a picture of the screw (".jpg") and
// one of the nut (".bmp") under <demo folder>/immagini, and the agents'
// data folder (SFVB/01 CartellaDati) on the demo folder, so that the image
// generation finds them.
//   tavo-demo-immagini <demo folder> <file.sqlite>
#include <QGuiApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <cstdio>

namespace {

int Fail(const QString& text) {
  std::fprintf(stderr, "%s\n", qUtf8Printable(text));
  return 1;
}

QImage Picture(const QColor& fondo, const QString& testo) {
  QImage img(400, 300, QImage::Format_RGB888);
  img.fill(fondo);
  QPainter p(&img);
  p.setPen(Qt::white);
  p.drawRect(20, 20, 360, 260);
  p.drawText(img.rect(), Qt::AlignCenter, testo);
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() != 3) return Fail(QStringLiteral("Uso: tavo-demo-immagini <cartella demo> <ditta.sqlite>"));
  const QString cartella = QDir(args[1]).absolutePath();
  const QString immagini = cartella + QStringLiteral("/immagini");
  if (!QDir().mkpath(immagini)) return Fail(QStringLiteral("Impossibile creare la cartella ") + immagini);
  if (!Picture(QColor(90, 90, 110), QStringLiteral("VIT-M6X20")).save(immagini + QStringLiteral("/VIT-M6X20.jpg"), "JPEG", 90) ||
      !Picture(QColor(140, 110, 60), QStringLiteral("DAD-M6")).save(immagini + QStringLiteral("/DAD-M6.bmp"), "BMP"))
    return Fail(QStringLiteral("Impossibile scrivere le immagini in ") + immagini);

  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
  db.setDatabaseName(args[2]);
  if (!db.open()) return Fail(QStringLiteral("Impossibile aprire ") + args[2] + QStringLiteral(": ") + db.lastError().text());
  QSqlQuery q(db);
  q.prepare(QStringLiteral("SELECT Opzioni FROM Configurazioni WHERE Modulo = 'SFVB' AND NumConfig = '01'"));
  if (!q.exec() || !q.next()) return Fail(QStringLiteral("Configurazione SFVB 01 non trovata"));
  const QString opzioni = q.value(0).toString();
  const QString separatore = opzioni.contains(QStringLiteral("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
  QStringList righe = opzioni.split(separatore);
  righe.removeIf([](const QString& r) { return r.startsWith(QLatin1String("CartellaDati="), Qt::CaseInsensitive); });
  while (!righe.isEmpty() && righe.last().isEmpty()) righe.removeLast();
  righe << QStringLiteral("CartellaDati=") + cartella;
  QSqlQuery u(db);
  u.prepare(QStringLiteral("UPDATE Configurazioni SET Opzioni = :o WHERE Modulo = 'SFVB' AND NumConfig = '01'"));
  u.bindValue(QStringLiteral(":o"), righe.join(separatore));
  if (!u.exec()) return Fail(u.lastError().text());
  std::printf("Immagini dimostrative in %s\n", qUtf8Printable(immagini));
  return 0;
}
