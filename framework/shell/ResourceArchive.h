#pragma once
// Image sets read from resource archives (".xres"): ZIP files whose entries are
// images named folder/name.<scale>.<ext>, or folder/name.<scale>.E.<ext> and
// folder/name.<scale>.D.<ext> for the enabled and disabled halves of a
// two-glyph button. An entry's key is its path without the extension, in lower
// case ("Vari/Esegui.125.png" is "vari/esegui.125"). Callers ask by the name
// without the scale ("Vari/Esegui"); the set inserts its own scale.

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QString>
#include <memory>

class QIcon;
class QImage;
class QPixmap;

enum class TXResourceType { rtNone, rtPng, rtBitmap, rtIco };

// The type an entry's extension gives (".png", ".bmp", ".ico", case ignored).
TXResourceType ResourceTypeOf(const QString& fileName);

class TXResourceItem {
 public:
  TXResourceItem(const QString& AFileName, const QByteArray& ABytes);

  TXResourceType ResourceType() const { return type_; }
  const QByteArray& Bytes() const { return bytes_; }

  // Each raises "Tipo di risorsa non valida." when the item is not of the kind
  // it reads (PNG for the first two), or when the bytes are no such image.
  void GetPng(QImage& APngImage) const;
  // The PNG drawn onto a picture of its size filled with the transparent colour.
  void GetBitmap(QPixmap& ABitmap, const QColor& ATransparentColor) const;
  // A stored bitmap as it is.
  void GetBitmap(QPixmap& ABitmap) const;
  void GetIcon(QIcon& AIcon) const;

 private:
  QByteArray bytes_;
  TXResourceType type_;
};

class TXResource {
 public:
  explicit TXResource(int AScalePercent) : scalePercent_(AScalePercent) {}

  int ScalePercent() const { return scalePercent_; }

  // Empties the set and reads every entry of the archive. A file that cannot
  // be read or an archive with two entries of the same key raises, and the
  // set stays empty.
  void LoadFromFile(const QString& AFileName);

  // The key a requested name is looked up under: lower case, with the set's
  // scale inserted before a final ".e"/".d" state suffix.
  QString ItemKey(const QString& AFileName) const;

  bool CheckItem(const QString& AFileName) const;
  // Raises "Risorsa <name> non trovata." when missing.
  const TXResourceItem& GetItem(const QString& AFileName) const;
  // The PNG item into a picture.
  void AssignTo(const QString& AFileName, QPixmap& APicture) const;
  // The item as a bitmap on the transparent colour; when the name has no item,
  // the two-glyph bitmap of name + ".E" (left) and name + ".D" (right).
  void AssignTo(const QString& AFileName, QPixmap& ABitmap, const QColor& ATransparentColor) const;

  int Count() const { return static_cast<int>(items_.size()); }
  QStringList Keys() const;

 private:
  int scalePercent_;
  QHash<QString, std::shared_ptr<TXResourceItem>> items_;
};
