// The DEMO company's product pictures: a picture of the screw (".jpg") and
// one of the nut (".bmp") under <demo folder>/immagini, and the agents'
// data folder (SFVB/01 CartellaDati) on the demo folder, so that the image
// generation finds them.
//   tavo-demo-immagini [--postgresql] <demo folder> <file.sqlite | schema>
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "tools/ToolDatabase.h"

#include <QGuiApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <cstdio>

namespace {

int Fail(const QString& text) {
  std::fprintf(stderr, "%s\n", qUtf8Printable(text));
  return 1;
}

// Draws a white frame and a centred caption on a plain background. The frame starts at 20,20 and
// measures 360 by 260, which leaves the same 20-pixel margin on all sides of the 400 by 300
// picture.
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
  // Must come before the QGuiApplication, which picks its platform plugin when it is constructed;
  // with "offscreen" the tool can draw text on a machine without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QStringList args = app.arguments();
  // The flag is taken out before the arguments are counted, so it may stand anywhere; the program
  // name and the two paths must remain.
  const bool server = args.removeAll(QStringLiteral("--postgresql")) > 0;
  if (args.size() != 3)
    return Fail(QStringLiteral("Uso: tavo-demo-immagini [--postgresql] <cartella demo> <ditta.sqlite | schema>"));
  // Made absolute because this path is stored in the database and read later from other working
  // directories.
  const QString cartella = QDir(args[1]).absolutePath();
  const QString immagini = cartella + QStringLiteral("/immagini");
  if (!QDir().mkpath(immagini)) return Fail(QStringLiteral("Impossibile creare la cartella ") + immagini);
  if (!Picture(QColor(90, 90, 110), QStringLiteral("VIT-M6X20"))
           .save(immagini + QStringLiteral("/VIT-M6X20.jpg"), "JPEG", 90) ||
      !Picture(QColor(140, 110, 60), QStringLiteral("DAD-M6")).save(immagini + QStringLiteral("/DAD-M6.bmp"), "BMP"))
    return Fail(QStringLiteral("Impossibile scrivere le immagini in ") + immagini);

  try {
    TXDatabase db;
    if (server) {
      ToolServer s = ServerFromEnvironment();
      ConfigureServerConnection(db, s, args[2]);
    } else {
      db.SetTipoDataBase(tdbSQLite);
      db.SetParams({QStringLiteral("DataBase=") + args[2]});
    }
    db.Open();
    const QVariant value =
        db.ScalarValue(QStringLiteral("SELECT Opzioni FROM Configurazioni WHERE Modulo = 'SFVB' AND NumConfig = '01'"));
    if (!value.isValid()) return Fail(QStringLiteral("Configurazione SFVB 01 non trovata"));
    const QString opzioni = value.toString();
    // Keeps the line ending already used by the stored text: CRLF if it occurs anywhere, otherwise
    // a bare line feed.
    const QString separatore = opzioni.contains(QStringLiteral("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QStringList righe = opzioni.split(separatore);
    // Old entries go first, whatever their letter case, so a second run replaces the folder
    // instead of adding another line.
    righe.removeIf([](const QString& r) { return r.startsWith(QLatin1String("CartellaDati="), Qt::CaseInsensitive); });
    while (!righe.isEmpty() && righe.last().isEmpty()) righe.removeLast();
    // Added after the empty lines at the end are gone. With CRLF endings, the lines A=1,
    // CartellaDati=/old and an empty one become A=1 and CartellaDati=/new, with no line break at
    // the end.
    righe << QStringLiteral("CartellaDati=") + cartella;
    db.ExecSQL(QStringLiteral("UPDATE Configurazioni SET Opzioni = :o WHERE Modulo = 'SFVB' AND NumConfig = '01'"),
               {{QStringLiteral("o"), righe.join(separatore)}});
    db.Close();
  } catch (const XException& e) {
    return Fail(e.Message());
  }
  std::printf("Immagini dimostrative in %s\n", qUtf8Printable(immagini));
  return 0;
}
