/*
 * Draws a complete set of placeholder pictures with QPainter, stores them as PNG entries in zip
 * archives, and supplies sample dashboard rows. WriteDemoLook drives the drawing: for scales 100
 * to 200 in steps of 25 it asks the Demo...Pictures functions for named images and hands them to
 * WriteResourceArchive. The small helpers at the top draw the strips, ends and icons those
 * functions share. DemoTileRows and DemoTileAreas stand apart from the pictures and just return
 * data.
 */
#include "replica/DemoLook.h"

#include "framework/data/XErrors.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <zip.h>

namespace {

// Scales a size by a percentage in integers, with halves rounded up: 10 at 125 gives (1250 + 50) /
// 100 = 13. Meant for sizes that are not negative.
int Sc(int v, int scale) { return (v * scale + 50) / 100; }

// The colour of each menu area (1-8) and of each tile type (index by type).
const QColor kAreaColours[9] = {QColor(),
                                QColor(230, 160, 30),
                                QColor(40, 120, 200),
                                QColor(60, 160, 90),
                                QColor(200, 70, 60),
                                QColor(130, 90, 180),
                                QColor(90, 110, 130),
                                QColor(30, 150, 160),
                                QColor(180, 120, 60)};

QImage Blank(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32);
  // A new QImage has undefined pixels, so it must be filled before anything is painted over it.
  image.fill(Qt::transparent);
  return image;
}

// A strip of the item body: light with a darker border line at the bottom.
QImage Body(int w, int h, const QColor& top, const QColor& bottom) {
  QImage image = Blank(w, h);
  QPainter p(&image);
  QLinearGradient g(0, 0, 0, h);
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  // The lowest three rows are set apart and do not scale. With a height of 44 the gradient fills
  // rows 0 to 40, the border line is row 41, and rows 42 and 43 stay transparent.
  p.fillRect(QRect(0, 0, w, h - 3), g);
  p.fillRect(QRect(0, h - 3, w, 1), bottom.darker(120));
  return image;
}

// The left end: a coloured band with rounded corners on the left.
QImage LeftEnd(int w, int h, const QColor& colour, const QColor& body) {
  // The plain body is painted over the full width first, so the fifth to the right of the band
  // already looks like the middle strip that follows it.
  QImage image = Body(w, h, QColor(250, 250, 250), body);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath band;
  band.addRoundedRect(QRectF(0, 0, w * 0.8, h - 3), 4, 4);
  p.fillPath(band, colour);
  return image;
}

QImage RightEnd(int w, int h, const QColor& body) {
  QImage image = Blank(w, h);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath end;
  // The rectangle is twice the image's width and starts at -w, so its left corners fall outside
  // and just the right ones show as rounded. A width of 10 runs from -10 to 10.
  end.addRoundedRect(QRectF(-w, 0, 2 * w, h - 3), 4, 4);
  QLinearGradient g(0, 0, 0, h);
  g.setColorAt(0, QColor(250, 250, 250));
  g.setColorAt(1, body);
  p.fillPath(end, g);
  return image;
}

// An icon: a white disc with a mark in the given colour.
QImage Icon(int size, const QColor& colour, int kind) {
  QImage image = Blank(size, size);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(Qt::white);
  // The outline grows with the icon but never drops below one pixel: size 28 gives 1, size 56
  // gives 3.
  p.setPen(QPen(colour.darker(130), std::max(1, size / 16)));
  p.drawEllipse(QRectF(1, 1, size - 2, size - 2));
  p.setBrush(colour);
  p.setPen(Qt::NoPen);
  // The mark takes the middle 40 percent: in an icon of 20 it runs from 6 to 14.
  const QRectF inner(size * 0.3, size * 0.3, size * 0.4, size * 0.4);
  // The remainder chooses the mark: 0 a square, 1 a disc, 2 a triangle. Callers can therefore pass
  // a running number, and area 5 gets a triangle.
  switch (kind % 3) {
    case 0: p.drawRect(inner); break;
    case 1: p.drawEllipse(inner); break;
    default: {
      QPolygonF tri;
      tri << QPointF(inner.left(), inner.bottom()) << QPointF(inner.center().x(), inner.top())
          << QPointF(inner.right(), inner.bottom());
      p.drawPolygon(tri);
    }
  }
  return image;
}

QByteArray PngBytes(const QImage& image) {
  QByteArray bytes;
  // The buffer writes straight into the byte array, which holds the whole PNG once the image is
  // saved.
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

}  // namespace

// Returns name and image pairs; the archive writer adds the scale and the extension to the names.
// Pieces that sit side by side must share a height: h0 for the Level0 strip, h for the other one.
std::vector<TXLookPicture> DemoMainMenuPictures(int scale) {
  std::vector<TXLookPicture> out;
  const QColor body(225, 228, 232);
  const int h0 = Sc(44, scale), h = Sc(34, scale);
  for (int area = 1; area <= 8; ++area) {
    // The precision in the format pads with a zero, so area 1 becomes "Level0/Left01".
    out.emplace_back(QString::asprintf("Level0/Left%.2d", area), LeftEnd(Sc(52, scale), h0, kAreaColours[area], body));
    out.emplace_back(QString::asprintf("Level0/Icon%.2d", area), Icon(Sc(28, scale), kAreaColours[area], area));
  }
  out.emplace_back(QStringLiteral("Level0/Middle"), Body(Sc(8, scale), h0, QColor(250, 250, 250), body));
  out.emplace_back(QStringLiteral("Level0/Right"), RightEnd(Sc(10, scale), h0, body));
  out.emplace_back(QStringLiteral("Left"), LeftEnd(Sc(40, scale), h, QColor(120, 130, 140), body));
  out.emplace_back(QStringLiteral("Middle"), Body(Sc(8, scale), h, QColor(250, 250, 250), body));
  out.emplace_back(QStringLiteral("Right"), RightEnd(Sc(10, scale), h, body));
  // These icons take colours 2 to 7, one ahead of their number, which stays inside the nine
  // entries of the colour table.
  for (int i = 1; i <= 6; ++i)
    out.emplace_back(QString::asprintf("Icon%.2d", i), Icon(Sc(20, scale), kAreaColours[i + 1], i));
  out.emplace_back(QStringLiteral("IconMenu"), Icon(Sc(28, scale), QColor(255, 204, 0), 0));
  return out;
}

std::vector<TXLookPicture> DemoTilePictures(int scale) {
  std::vector<TXLookPicture> out;
  const int h = Sc(90, scale);
  const QColor body(240, 242, 245);
  // The type is at once the colour index, the number in the name and the choice of mark, so a new
  // type needs an entry in kAreaColours. The areas of the sample rows, 2 and 3, are both in this
  // list.
  for (int type : {2, 3, 4, 5, 6, 8}) {
    // A flat block of colour over the full height, unlike the body strips, which leave their last
    // rows transparent. The inner braces end the painter before the image is copied into the list.
    QImage left = Blank(Sc(50, scale), h);
    {
      QPainter p(&left);
      p.fillRect(left.rect(), kAreaColours[type]);
    }
    out.emplace_back(QString::asprintf("Left%.2d", type), left);
    out.emplace_back(QString::asprintf("Icon%.2d", type), Icon(Sc(24, scale), kAreaColours[type], type));
  }
  out.emplace_back(QStringLiteral("TileLeft"), Body(Sc(10, scale), h, QColor(252, 252, 252), body));
  out.emplace_back(QStringLiteral("TileMiddle"), Body(Sc(4, scale), h, QColor(252, 252, 252), body));
  out.emplace_back(QStringLiteral("TileRight"), RightEnd(Sc(10, scale), h, body));
  out.emplace_back(QStringLiteral("Refresh"), Icon(Sc(16, scale), QColor(255, 255, 255), 1));
  out.emplace_back(QStringLiteral("IconTile"), Icon(Sc(24, scale), QColor(255, 204, 0), 2));
  out.emplace_back(QStringLiteral("ConfigTile"), Icon(Sc(20, scale), QColor(90, 110, 130), 0));
  return out;
}

std::vector<TXLookPicture> DemoButtonPictures(int scale) {
  // One picture a button: the toolkit draws the disabled form itself.
  const char* names[] = {"Uscita",  "Menu",    "Preferiti", "Maschera", "Griglia",     "Ricerca",
                         "CtrlW",   "Spool",   "Anteprima", "Stampa",   "Navigazione", "Allegati",
                         "LoadPar", "SavePar", "HelpCampo", "Help",     "Tiles"};
  std::vector<TXLookPicture> out;
  int i = 0;
  for (const char* name : names) {
    // Adding 1 skips the empty colour at index 0, and the remainder wraps after eight. Colour and
    // mark together repeat only after 24 numbers, so the 17 buttons all differ: the first and the
    // ninth share a colour but have a square and a triangle.
    out.emplace_back(QStringLiteral("Toolbar/") + QLatin1String(name), Icon(Sc(22, scale), kAreaColours[1 + i % 8], i));
    ++i;
  }
  return out;
}

std::vector<TXLookPicture> DemoLogoPictures(int scale) {
  std::vector<TXLookPicture> out;
  const int h = Sc(24, scale);
  {
    // Three rising bars in a rounded frame.
    QImage image = Blank(Sc(60, scale), h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Integer division: the frame is one pixel wide up to scale 175 and two at 200.
    p.setPen(QPen(kAreaColours[2], std::max(1, scale / 100)));
    p.setBrush(Qt::white);
    // The half-pixel offset centres a one-pixel line on the pixels, so antialiasing does not smear
    // it over two.
    p.drawRoundedRect(QRectF(0.5, 0.5, image.width() - 1, h - 1), 4, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(kAreaColours[2]);
    for (int b = 0; b < 3; ++b) {
      // The bars are 0.3, 0.5 and 0.7 of the height and share a base three pixels above the
      // bottom. At scale 100 they are 7.2, 12 and 16.8 high and start at 12, 25.2 and 38.4.
      const qreal bar = h * (0.3 + 0.2 * b);
      p.drawRect(QRectF(image.width() * (0.2 + 0.22 * b), h - 3 - bar, image.width() * 0.14, bar));
    }
    out.emplace_back(QStringLiteral("ZT4"), image);
  }
  {
    // A disc with two lines beside it.
    QImage image = Blank(Sc(80, scale), h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kAreaColours[4]);
    p.drawEllipse(QRectF(1, 1, h - 2, h - 2));
    p.setBrush(kAreaColours[6]);
    // The disc occupies a square of side h, so the lines start just past it. At scale 100 the
    // upper one runs from 28 to 78 in an image 80 wide, and the lower one is 33.6 long.
    p.drawRect(QRectF(h + Sc(4, scale), h * 0.3, image.width() - h - Sc(6, scale), h * 0.15));
    p.drawRect(QRectF(h + Sc(4, scale), h * 0.6, (image.width() - h) * 0.6, h * 0.15));
    out.emplace_back(QStringLiteral("Brevanta"), image);
  }
  return out;
}

// Builds the archive under a temporary name beside the target, so an existing archive stays in
// place until the new one is fully written. The list must not be empty: libzip writes no file for
// an archive without entries, and the final rename would then throw.
void WriteResourceArchive(const QString& fileName, int scale, const std::vector<TXLookPicture>& pictures) {
  const QString tmp = fileName + QStringLiteral(".tmp");
  QFile::remove(tmp);
  int error = 0;
  zip_t* z = zip_open(QFile::encodeName(tmp).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!z) throw XException(QStringLiteral("Impossibile creare l'archivio %1.").arg(fileName));
  std::vector<QByteArray> keep;  // libzip reads the buffers at close
  keep.reserve(pictures.size());
  for (const auto& [name, image] : pictures) {
    keep.push_back(PngBytes(image));
    // The scale goes into the entry name as well: "Level0/Left01" at 125 becomes
    // "Level0/Left01.125.png".
    const QByteArray entry = QStringLiteral("%1.%2.png").arg(name).arg(scale).toUtf8();
    // The last argument 0 tells libzip not to free the data, which stays owned by keep.
    zip_source_t* src = zip_source_buffer(z, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
    if (!src || zip_file_add(z, entry.constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
      // A successful zip_file_add takes over the source, so it is freed here only when adding
      // failed.
      if (src) zip_source_free(src);
      zip_discard(z);
      throw XException(QStringLiteral("Impossibile creare l'archivio %1.").arg(fileName));
    }
  }
  if (zip_close(z) != 0) {
    // A failed close leaves the archive open, so it still has to be discarded to release it.
    zip_discard(z);
    throw XException(QStringLiteral("Impossibile creare l'archivio %1.").arg(fileName));
  }
  // QFile::rename does not overwrite an existing file, so the old archive must go first.
  QFile::remove(fileName);
  if (!QFile::rename(tmp, fileName))
    throw XException(QStringLiteral("Impossibile creare l'archivio %1.").arg(fileName));
}

// Writes four archives at each of five scales, twenty in all: menu and tile pictures in the folder
// itself, buttons and logos in its "Default" subfolder. Existing archives with these names are
// replaced. An exception stops the run and leaves the archives already written.
void WriteDemoLook(const QString& folder) {
  QDir().mkpath(folder);
  for (int scale = 100; scale <= 200; scale += 25) {
    WriteResourceArchive(QDir(folder).filePath(QStringLiteral("MainMenu_%1.xres").arg(scale)), scale,
                         DemoMainMenuPictures(scale));
    WriteResourceArchive(QDir(folder).filePath(QStringLiteral("Tile_%1.xres").arg(scale)), scale,
                         DemoTilePictures(scale));
  }
  const QString style = QDir(folder).filePath(QStringLiteral("Default"));
  QDir().mkpath(style);
  for (int scale = 100; scale <= 200; scale += 25) {
    WriteResourceArchive(QDir(style).filePath(QStringLiteral("Buttons_%1.xres").arg(scale)), scale,
                         DemoButtonPictures(scale));
    WriteResourceArchive(QDir(style).filePath(QStringLiteral("Loghi_%1.xres").arg(scale)), scale,
                         DemoLogoPictures(scale));
  }
}

std::vector<TXTileRow> DemoTileRows() {
  std::vector<TXTileRow> rows(3);
  rows[0].IdTile = QStringLiteral("ORDINIAPERTI");
  rows[0].IdTileArea = 2;
  rows[0].SceltaMenu = QStringLiteral("XZQV6");
  rows[0].DsTile = QStringLiteral("Ordini clienti aperti");
  // The raw pieces join into one JSON text. A closing parenthesis directly followed by a double
  // quote ends a raw literal, so SQL ending in a parenthesis would need a custom delimiter. The N
  // in "Valore" and "Hint" is the ValueName, which is also the column alias in the SQL.
  rows[0].TileData = QStringLiteral(
      R"({"Values": [{"ValueName": "N", "ValueType": "Intero"}],)"
      R"( "SQL": "SELECT COUNT(*) AS N FROM OrdiniCliTeste WHERE FlStato < 2",)"
      R"( "Titolo": "Ordini clienti aperti", "Valore": "N", "Hint": "{N} ordini da evadere", "NoCache": false})");
  rows[1].IdTile = QStringLiteral("BOLLEOGGI");
  rows[1].IdTileArea = 3;
  rows[1].SceltaMenu = QStringLiteral("XZQV0");
  rows[1].DsTile = QStringLiteral("Bolle di oggi");
  // The one sample with a parameter: the ParamName "Oggi" appears in the SQL as {Oggi}.
  rows[1].TileData = QStringLiteral(
      R"({"Params": [{"ParamName": "Oggi", "ParamType": "Data", "ParamValue": "OGGI"}],)"
      R"( "Values": [{"ValueName": "N", "ValueType": "Intero"}],)"
      R"( "SQL": "SELECT COUNT(*) AS N FROM BolleCliTeste WHERE DataDocumento = {Oggi}",)"
      R"( "Titolo": "Bolle di oggi", "Valore": "N", "Hint": "{N} bolle emesse oggi", "NoCache": false})");
  rows[2].IdTile = QStringLiteral("CLIENTI");
  rows[2].IdTileArea = 3;
  rows[2].SceltaMenu = QStringLiteral("XZQV6");
  rows[2].DsTile = QStringLiteral("Clienti");
  // The one sample that also carries a DetailSQL, listing the customers behind the count.
  rows[2].TileData = QStringLiteral(
      R"({"Values": [{"ValueName": "N", "ValueType": "Intero"}],)"
      R"( "SQL": "SELECT COUNT(*) AS N FROM Clienti",)"
      R"( "Titolo": "Clienti", "Valore": "N", "Hint": "{N} clienti in anagrafica", "NoCache": false,)"
      R"( "DetailSQL": "SELECT IdConto, RagioneSociale, Localita FROM Clienti ORDER BY RagioneSociale"})");
  // Copies the area names from DemoTileAreas, so area 2 becomes "Vendite". A row whose area is not
  // listed there keeps an empty name.
  for (TXTileRow& r : rows)
    for (const auto& [area, name] : DemoTileAreas())
      if (area == r.IdTileArea) r.DsTileArea = name;
  return rows;
}

std::vector<std::pair<int, QString>> DemoTileAreas() {
  return {{2, QStringLiteral("Vendite")}, {3, QStringLiteral("Clienti e consegne")}};
}
