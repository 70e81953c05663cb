/*
 * Reads a zip archive of images into memory and hands its entries out as Qt images, pixmaps and
 * icons. LoadFromFile fills items_ under lower-case paths without extension; until it has run,
 * lookups find nothing. ItemKey turns a requested name and scalePercent_ into the same form. Items
 * keep the undecoded bytes, so each Get call decodes again and throws when the type taken from the
 * extension does not fit or the bytes cannot be read.
 */
#include "framework/shell/ResourceArchive.h"

#include "framework/data/XErrors.h"

#include <QBuffer>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <zip.h>

namespace {

[[noreturn]] void InvalidType() { throw XException(QStringLiteral("Tipo di risorsa non valida.")); }

// Bytes that do not decode raise the same error as a wrong type, so callers never receive a null
// image.
QImage ReadImage(const QByteArray& bytes, const char* format) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, format);
  QImage image = reader.read();
  if (image.isNull()) InvalidType();
  return image;
}

// The key of an archive entry: the path without its extension (and without a
// dot left at the end), in lower case.
QString EntryKey(const QString& entryName) {
  QString key = entryName;
  const int dot = key.lastIndexOf(u'.');
  // Only a dot after the last slash starts an extension: "Icons/Save.150.E.PNG" becomes
  // "icons/save.150.e", while "v1.2/logo" keeps its dot.
  if (dot > key.lastIndexOf(u'/')) key.truncate(dot);
  if (key.endsWith(u'.')) key.chop(1);
  return key.toLower();
}

struct ZipCloser {
  // Closes the archive without writing anything back, which suits one opened read-only.
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

QString ZipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  // fromUtf8 copies the text, which must happen before zip_error_fini releases the error.
  const QString text = QString::fromUtf8(zip_error_strerror(&error));
  zip_error_fini(&error);
  return text;
}

}  // namespace

TXResourceType ResourceTypeOf(const QString& fileName) {
  const int dot = fileName.lastIndexOf(u'.');
  // A dot that belongs to a folder name does not count as an extension.
  if (dot < 0 || dot < fileName.lastIndexOf(u'/')) return TXResourceType::rtNone;
  const QString ext = fileName.mid(dot).toUpper();
  if (ext == QLatin1String(".PNG")) return TXResourceType::rtPng;
  if (ext == QLatin1String(".BMP")) return TXResourceType::rtBitmap;
  if (ext == QLatin1String(".ICO")) return TXResourceType::rtIco;
  return TXResourceType::rtNone;
}

TXResourceItem::TXResourceItem(const QString& AFileName, const QByteArray& ABytes)
    : bytes_(ABytes), type_(ResourceTypeOf(AFileName)) {}

void TXResourceItem::GetPng(QImage& APngImage) const {
  if (type_ != TXResourceType::rtPng) InvalidType();
  APngImage = ReadImage(bytes_, "png");
}

void TXResourceItem::GetBitmap(QPixmap& ABitmap, const QColor& ATransparentColor) const {
  if (type_ != TXResourceType::rtPng) InvalidType();
  const QImage png = ReadImage(bytes_, "png");
  QPixmap bitmap(png.size());
  // The fill comes first, so that the transparent parts of the PNG show ATransparentColor and
  // half-transparent pixels blend with it.
  bitmap.fill(ATransparentColor);
  QPainter painter(&bitmap);
  painter.drawImage(0, 0, png);
  painter.end();
  ABitmap = bitmap;
}

void TXResourceItem::GetBitmap(QPixmap& ABitmap) const {
  if (type_ != TXResourceType::rtBitmap) InvalidType();
  ABitmap = QPixmap::fromImage(ReadImage(bytes_, "bmp"));
}

void TXResourceItem::GetIcon(QIcon& AIcon) const {
  if (type_ != TXResourceType::rtIco) InvalidType();
  // Every size the icon file holds, so that Qt picks the one it draws.
  QBuffer buffer;
  buffer.setData(bytes_);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "ico");
  QIcon icon;
  // An image that cannot be read ends the loop but keeps the sizes already added; only an icon
  // without any size is an error.
  for (QImage image = reader.read(); !image.isNull(); image = reader.read()) {
    icon.addPixmap(QPixmap::fromImage(image));
    if (!reader.jumpToNextImage()) break;
  }
  if (icon.isNull()) InvalidType();
  AIcon = icon;
}

void TXResource::LoadFromFile(const QString& AFileName) {
  // The old items go first and the new ones are collected in a local table, so a failed load
  // leaves the resource empty, never half filled.
  items_.clear();
  int errorCode = 0;
  const QByteArray path = QFile::encodeName(AFileName);
  std::unique_ptr<zip_t, ZipCloser> archive(zip_open(path.constData(), ZIP_RDONLY, &errorCode));
  if (!archive)
    throw XException(
        QStringLiteral("Impossibile aprire il file di risorse %1: %2").arg(AFileName, ZipErrorText(errorCode)));

  QHash<QString, std::shared_ptr<TXResourceItem>> loaded;
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* rawName = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    if (!rawName) continue;
    // Some archivers write Windows separators.
    const QString name = QString::fromUtf8(rawName).replace(u'\\', u'/');
    if (name.endsWith(u'/')) continue;  // a folder
    const QString key = EntryKey(name);
    // The extension is not part of the key, so "ok.150.png" and "OK.150.ico" collide here.
    if (loaded.contains(key))
      throw XException(QStringLiteral("Il file di risorse %1 contiene due volte la risorsa %2.").arg(AFileName, key));

    // Declared after the archive, so it is destroyed first: the entry closes before the archive it
    // reads from, also when an exception is thrown.
    std::unique_ptr<zip_file_t, ZipFileCloser> entry(zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(i), 0));
    if (!entry)
      throw XException(QStringLiteral("Impossibile leggere la risorsa %1 dal file %2: %3")
                           .arg(name, AFileName, QString::fromUtf8(zip_strerror(archive.get()))));
    QByteArray bytes;
    char chunk[16384];
    for (;;) {
      // A call may deliver less than a full chunk; only 0 marks the end of the entry.
      const zip_int64_t n = zip_fread(entry.get(), chunk, sizeof chunk);
      if (n < 0)
        throw XException(QStringLiteral("Impossibile leggere la risorsa %1 dal file %2: %3")
                             .arg(name, AFileName, QString::fromUtf8(zip_file_strerror(entry.get()))));
      if (n == 0) break;
      bytes.append(chunk, static_cast<qsizetype>(n));
    }
    loaded.insert(key, std::make_shared<TXResourceItem>(name, bytes));
  }
  items_ = std::move(loaded);
}

QString TXResource::ItemKey(const QString& AFileName) const {
  const QString name = AFileName.toLower();
  // The scale goes before a closing state letter: at 150, "Save.E" gives "save.150.e" and "Save"
  // gives "save.150". Backslashes are not converted here as they are on loading, so callers must
  // write folders with "/".
  if (name.endsWith(QLatin1String(".e")) || name.endsWith(QLatin1String(".d")))
    return QStringLiteral("%1.%2%3").arg(name.left(name.size() - 2)).arg(scalePercent_).arg(name.right(2));
  return QStringLiteral("%1.%2").arg(name).arg(scalePercent_);
}

bool TXResource::CheckItem(const QString& AFileName) const { return items_.contains(ItemKey(AFileName)); }

const TXResourceItem& TXResource::GetItem(const QString& AFileName) const {
  auto it = items_.constFind(ItemKey(AFileName));
  if (it == items_.constEnd()) throw XException(QStringLiteral("Risorsa %1 non trovata.").arg(AFileName));
  // The reference points to an item held by items_, so do not keep it across another LoadFromFile.
  return *it.value();
}

void TXResource::AssignTo(const QString& AFileName, QPixmap& APicture) const {
  QImage png;
  GetItem(AFileName).GetPng(png);
  APicture = QPixmap::fromImage(png);
}

void TXResource::AssignTo(const QString& AFileName, QPixmap& ABitmap, const QColor& ATransparentColor) const {
  // A single image under the plain name wins over the pair of images below. It must be a BMP or a
  // PNG; an icon throws.
  if (CheckItem(AFileName)) {
    const TXResourceItem& item = GetItem(AFileName);
    if (item.ResourceType() == TXResourceType::rtBitmap)
      item.GetBitmap(ABitmap);
    else
      item.GetBitmap(ABitmap, ATransparentColor);
    return;
  }
  QImage enabled, disabled;
  // ItemKey moves the suffix behind the scale. Both images must exist as PNGs, otherwise the call
  // throws and ABitmap stays unchanged.
  GetItem(AFileName + QStringLiteral(".E")).GetPng(enabled);
  GetItem(AFileName + QStringLiteral(".D")).GetPng(disabled);
  // The two states stand side by side, enabled on the left: two images of 16 x 16 give one of 32 x
  // 16. If the heights differ, the fill shows below the shorter one.
  QPixmap bitmap(enabled.width() + disabled.width(), std::max(enabled.height(), disabled.height()));
  bitmap.fill(ATransparentColor);
  QPainter painter(&bitmap);
  painter.drawImage(0, 0, enabled);
  painter.drawImage(enabled.width(), 0, disabled);
  painter.end();
  ABitmap = bitmap;
}

QStringList TXResource::Keys() const {
  // The hash has no stable order, hence the sort. The keys still contain the scale, so they are
  // not names to pass to GetItem.
  QStringList keys = items_.keys();
  keys.sort();
  return keys;
}
