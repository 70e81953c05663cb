/*
 * Gives tests a TXResource loaded from a real zip file in the caller's temporary directory. Png
 * encodes each picture in memory, TileSet names and packs them with libzip, and gtest expectations
 * check the archive on the way.
 */
#pragma once
// A "Tile" picture set of plain coloured pictures, written as an archive and read back.
#include "framework/shell/ResourceArchive.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zip.h>

#include <memory>
#include <vector>

namespace tiletest {

// The buffer writes into bytes, which holds the complete PNG once save returns.
inline QByteArray Png(int w, int h, const QColor& c) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(c);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// The set's pictures: the types 2-6 and 8, the body strips and the small pictures.
inline std::unique_ptr<TXResource> TileSet(const QTemporaryDir& dir) {
  std::vector<std::pair<QByteArray, QByteArray>> entries;
  // There is no type 7. Red grows with the type, 40 for type 2 and 160 for type 8, so a pixel of a
  // Left picture tells its type; the icons are all alike.
  for (int type : {2, 3, 4, 5, 6, 8}) {
    entries.emplace_back(QString::asprintf("Left%.2d.100.png", type).toUtf8(), Png(50, 90, QColor(20 * type, 90, 160)));
    entries.emplace_back(QString::asprintf("Icon%.2d.100.png", type).toUtf8(), Png(24, 24, Qt::yellow));
  }
  entries.emplace_back("TileLeft.100.png", Png(10, 90, QColor(200, 0, 0)));
  entries.emplace_back("TileMiddle.100.png", Png(4, 90, QColor(0, 200, 0)));
  entries.emplace_back("TileRight.100.png", Png(10, 90, QColor(0, 0, 200)));
  entries.emplace_back("Refresh.100.png", Png(16, 16, Qt::white));
  entries.emplace_back("IconTile.100.png", Png(24, 24, Qt::cyan));
  entries.emplace_back("ConfigTile.100.png", Png(20, 20, Qt::magenta));
  const QString path = dir.filePath(QStringLiteral("Tile_100.xres"));
  int error = 0;
  // Truncating drops an earlier archive of the same name, so a second call on one directory starts
  // empty.
  zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  EXPECT_NE(z, nullptr);
  for (const auto& [name, bytes] : entries) {
    // The source keeps a pointer, not a copy, and the final 0 leaves freeing to us: entries must
    // live until zip_close, which reads the bytes.
    zip_source_t* src = zip_source_buffer(z, bytes.constData(), bytes.size(), 0);
    zip_file_add(z, name.constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
  }
  // The file is written only here, so loading has to come after.
  EXPECT_EQ(zip_close(z), 0);
  auto set = std::make_unique<TXResource>(100);
  set->LoadFromFile(path);
  return set;
}

}  // namespace tiletest
