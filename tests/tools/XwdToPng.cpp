// Turns an X window dump (xwd, ZPixmap, 24 or 32 bits per pixel) into a PNG,
// so that a picture grabbed from the X server can be checked with QImage.
//   tavo-xwd-png <in.xwd> <out.png>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QtEndian>
#include <cstdio>

namespace {

// The whole dump is read into memory, its header is decoded here as big-endian 32-bit words, and
// main rejects what it can't convert before it builds the image pixel by pixel from the colour
// masks. A word's index times four is its byte position, and no bounds are checked here, so the
// caller must check the size first. Wrong arguments exit with 2, every later failure with 1.
quint32 Field(const QByteArray& data, int index) {
  return qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(data.constData()) + 4 * index);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "uso: tavo-xwd-png <file.xwd> <file.png>\n");
    return 2;
  }
  QFile in(QString::fromLocal8Bit(argv[1]));
  if (!in.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "impossibile leggere %s\n", argv[1]);
    return 1;
  }
  const QByteArray data = in.readAll();
  // The highest word read below is 19, bytes 76 to 79, so this minimum must hold before the first
  // call of Field.
  if (data.size() < 100) return 1;
  const quint32 headerSize = Field(data, 0), version = Field(data, 1), format = Field(data, 2);
  const quint32 width = Field(data, 4), height = Field(data, 5), byteOrder = Field(data, 7);
  const quint32 bitsPerPixel = Field(data, 11), bytesPerLine = Field(data, 12);
  const quint32 redMask = Field(data, 14), greenMask = Field(data, 15), blueMask = Field(data, 16);
  const quint32 colours = Field(data, 19);
  if (version != 7 || format != 2 || (bitsPerPixel != 32 && bitsPerPixel != 24) || width == 0 || height == 0 ||
      width > 16384 || height > 16384) {
    std::fprintf(stderr, "formato xwd non gestito\n");
    return 1;
  }
  // The colour table, 12 bytes an entry, lies between header and pixels: a header of 108 bytes
  // with 256 colours puts the first pixel at 3180. The sum is 64-bit because both values come from
  // the file.
  const qint64 offset = qint64(headerSize) + qint64(colours) * 12;
  if (offset + qint64(bytesPerLine) * height > data.size()) {
    std::fprintf(stderr, "file xwd troncato\n");
    return 1;
  }
  // Counts the zero bits below a mask, so 0x00FF0000 gives 16. A mask of zero ends the loop at
  // once and gives 0.
  auto shift = [](quint32 mask) {
    int s = 0;
    while (mask && !(mask & 1u)) {
      mask >>= 1;
      ++s;
    }
    return s;
  };
  const int rs = shift(redMask), gs = shift(greenMask), bs = shift(blueMask);
  QImage image(int(width), int(height), QImage::Format_RGB32);
  const int bytes = int(bitsPerPixel / 8);
  for (quint32 y = 0; y < height; ++y) {
    const auto* line = reinterpret_cast<const uchar*>(data.constData() + offset + qint64(y) * bytesPerLine);
    for (quint32 x = 0; x < width; ++x) {
      const uchar* p = line + x * bytes;
      quint32 v = 0;
      // Byte order 0 puts the lowest byte first: 30 20 10 00 (hex) becomes 0x00102030, and a red
      // mask of 0x00FF0000 then yields 0x10. With any other order the first byte is the highest,
      // shifted by 16 at 24 bits per pixel.
      for (int i = 0; i < bytes; ++i) v |= quint32(p[i]) << (byteOrder == 0 ? 8 * i : 8 * (bytes - 1 - i));
      image.setPixel(int(x), int(y),
                     qRgb(int((v & redMask) >> rs), int((v & greenMask) >> gs), int((v & blueMask) >> bs)));
    }
  }
  return image.save(QString::fromLocal8Bit(argv[2]), "PNG") ? 0 : 1;
}
