// The resampler on pixel tables, the fit into a box and the JPEG file.
#include "agents/images/XIMGStretch.h"
#include "framework/data/XErrors.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

namespace {

QImage Picture(int w, int h, const std::function<QColor(int x, int y)>& colour) {
  QImage img(w, h, QImage::Format_RGB888);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixelColor(x, y, colour(x, y));
  return img;
}

QImage Resampled(const QImage& src, int W, int H, int filter) {
  QImage dst(W, H, QImage::Format_RGB888);
  const TVoceFiltro& f = FiltriResampling()[size_t(filter)];
  RidimensionaBitmap(src, dst, f.Filtro, f.Supporto);
  return dst;
}

}  // namespace

TEST(Resampling, FilterTable) {
  const char* names[] = {"Box", "Triangle", "Hermite", "Bell", "B-Spline", "Lanczos3", "Mitchell"};
  const float supports[] = {0.5f, 1, 1, 1.5f, 2, 3, 2};
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_STREQ(FiltriResampling()[i].Nome, names[i]);
    EXPECT_EQ(FiltriResampling()[i].Supporto, supports[i]);
    EXPECT_EQ(FiltriResampling()[i].Filtro(supports[i] + 0.01f), 0.0f) << names[i];
  }
  EXPECT_EQ(BoxFilter(-0.5f), 0.0f);
  EXPECT_EQ(BoxFilter(0.5f), 1.0f);
  EXPECT_FLOAT_EQ(MitchellFilter(0), 16.0f / 18.0f);
  EXPECT_NEAR(MitchellFilter(1), 1.0f / 18.0f, 1e-6);  // single-precision sums
  EXPECT_FLOAT_EQ(Lanczos3Filter(0), 1.0f);
  EXPECT_NEAR(Lanczos3Filter(1), 0.0f, 1e-6);
  EXPECT_FLOAT_EQ(SplineFilter(0), 2.0f / 3.0f);
  EXPECT_FLOAT_EQ(BellFilter(1), 0.125f);
  EXPECT_FLOAT_EQ(HermiteFilter(0.5f), 0.5f);
}

TEST(Resampling, OnePixelWideStretchedWithTriangle) {
  EXPECT_EQ(ScalaResampling(10, 1), 10.0f);
  const QImage src = Picture(1, 2, [](int, int y) { return y ? QColor(10, 20, 30) : QColor(200, 100, 50); });
  const QImage dst = Resampled(src, 10, 2, 1);
  for (int x = 0; x < 10; ++x) {
    EXPECT_EQ(dst.pixelColor(x, 0), QColor(200, 100, 50)) << x;
    EXPECT_EQ(dst.pixelColor(x, 1), QColor(10, 20, 30)) << x;
  }
}

TEST(Resampling, BoxHalfWayTakesTheLeftPixel) {
  // 3 to 5 columns: scale 2, the centre of column 1 lies at 0.5, of column 3 at 1.5.
  const QImage src = Picture(3, 1, [](int x, int) { return QColor(x * 100, 0, 0); });
  const QImage dst = Resampled(src, 5, 1, 0);
  EXPECT_EQ(dst.pixelColor(1, 0).red(), 0);    // centre 0.5: pixel 0, not 1
  EXPECT_EQ(dst.pixelColor(3, 0).red(), 100);  // centre 1.5: pixel 1
  EXPECT_EQ(dst.pixelColor(4, 0).red(), 200);
}

TEST(Resampling, RingingIsClampedNotWrapped) {
  const QImage src = Picture(8, 1, [](int x, int) { return x < 4 ? QColor(0, 0, 0) : QColor(255, 255, 255); });
  for (int filter : {5, 6}) {
    for (int W : {5, 23}) {
      const QImage dst = Resampled(src, W, 1, filter);
      // Monotone step: the left end stays dark, the right end light (a wrap would flip them).
      EXPECT_LT(dst.pixelColor(0, 0).red(), 30) << filter << " " << W;
      EXPECT_GT(dst.pixelColor(W - 1, 0).red(), 225) << filter << " " << W;
    }
  }
  // Beside the step the sums pass 255 and go below 0: a wrapped byte would
  // show as a dark pixel on the light side or a light one on the dark side.
  for (int filter : {5, 6}) {
    const QImage dst = Resampled(src, 23, 1, filter);
    const float scale = ScalaResampling(23, 8);
    for (int x = 0; x < 23; ++x) {
      const float at = float(x) / scale;
      if (at >= 4.0f) {
        EXPECT_GE(dst.pixelColor(x, 0).red(), 200) << filter << " " << x;
      }
      if (at <= 3.0f) {
        EXPECT_LE(dst.pixelColor(x, 0).red(), 55) << filter << " " << x;
      }
    }
  }
}

TEST(Resampling, TapsAreMirroredAtTheEdgesAndKeptInside) {
  // Enlarging 10 to 10 columns with Lanczos3: column 0 reaches to -3, column 9 to 12.
  const auto lists = ContributiResampling(10, 10, 1.0f, &Lanczos3Filter, 3.0f);
  bool minusTwo = false, plusOne = false;
  for (const TContributo& c : lists[0]) {
    EXPECT_GE(c.Pixel, 0);
    if (c.Pixel == 2) minusTwo = true;
  }
  for (const TContributo& c : lists[9]) {
    EXPECT_LT(c.Pixel, 10);
    if (c.Pixel == 8) plusOne = true;  // tap w + 1 reads w - 2
  }
  EXPECT_TRUE(minusTwo);
  EXPECT_TRUE(plusOne);
  // Mirroring alone leaves a 2-pixel source; the taps stay inside it.
  for (const auto& list : ContributiResampling(7, 2, ScalaResampling(7, 2), &Lanczos3Filter, 3.0f))
    for (const TContributo& c : list) {
      EXPECT_GE(c.Pixel, 0);
      EXPECT_LT(c.Pixel, 2);
    }
  const QImage two = Picture(2, 2, [](int x, int) { return QColor(x * 255, 0, 0); });
  const QImage dst = Resampled(two, 7, 3, 5);
  EXPECT_EQ(dst.width(), 7);
  // No zero weight is kept.
  for (const auto& list : ContributiResampling(5, 17, ScalaResampling(5, 17), &MitchellFilter, 2.0f))
    for (const TContributo& c : list) EXPECT_NE(c.Peso, 0.0f);
}

namespace {

// Each pixel on its own, as the method is stated: the first pass sums a work
// pixel's taps from the source row in the list's order and rounds it to a
// byte, the second sums the work column's taps the same way.
QImage PixelByPixel(const QImage& src, int W, int H, TFiltroResampling filter, float support) {
  const int w = src.width(), h = src.height();
  const auto byte = [](float v) { return uchar(v > 255.0f ? 255.0f : v < 0.0f ? 0.0f : std::nearbyint(v)); };
  const auto across = ContributiResampling(W, w, ScalaResampling(W, w), filter, support);
  QImage work(W, h, QImage::Format_RGB888);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < W; ++x)
      for (int c = 0; c < 3; ++c) {
        float sum = 0.0f;
        for (const TContributo& t : across[size_t(x)])
          sum = sum + float(src.constScanLine(y)[3 * t.Pixel + c]) * t.Peso;
        work.scanLine(y)[3 * x + c] = byte(sum);
      }
  const auto down = ContributiResampling(H, h, ScalaResampling(H, h), filter, support);
  QImage out(W, H, QImage::Format_RGB888);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < 3 * W; ++x) {
      float sum = 0.0f;
      for (const TContributo& t : down[size_t(y)]) sum = sum + float(work.constScanLine(t.Pixel)[x]) * t.Peso;
      out.scanLine(y)[x] = byte(sum);
    }
  return out;
}

}  // namespace

TEST(Resampling, EveryPixelAsSummedOnItsOwn) {
  // Source heights around the rows the first pass takes together (8), every
  // filter, shrinking and enlarging.
  struct Case {
    int w, h, W, H;
  };
  const Case cases[] = {{13, 1, 5, 3}, {7, 7, 20, 2}, {30, 8, 11, 8}, {5, 9, 9, 15}, {40, 17, 23, 6}, {19, 33, 64, 40}};
  quint32 seed = 12345;
  for (const Case& c : cases) {
    const QImage src = Picture(c.w, c.h, [&](int, int) {
      seed = seed * 1664525u + 1013904223u;
      return QColor(int(seed >> 24), int((seed >> 16) & 0xFF), int((seed >> 8) & 0xFF));
    });
    for (size_t f = 0; f < 7; ++f) {
      const TVoceFiltro& filter = FiltriResampling()[f];
      EXPECT_EQ(Resampled(src, c.W, c.H, int(f)), PixelByPixel(src, c.W, c.H, filter.Filtro, filter.Supporto))
          << filter.Nome << " " << c.w << "x" << c.h << " -> " << c.W << "x" << c.H;
    }
  }
}

TEST(Resampling, AnEmptySourceIsRefused) {
  QImage dst(4, 4, QImage::Format_RGB888);
  try {
    RidimensionaBitmap(QImage(), dst, &MitchellFilter, 2.0f);
    FAIL();
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), "Source bitmap too small");
  }
}

TEST(Resampling, FittingIntoTheBox) {
  EXPECT_EQ(AdattaDimensioni({400, 300}, 200, 200), QSize(200, 150));
  EXPECT_EQ(AdattaDimensioni({400, 300}, 300, 100), QSize(133, 100));
  EXPECT_EQ(AdattaDimensioni({100, 50}, 400, 400), QSize(400, 200));  // enlarged
  EXPECT_EQ(AdattaDimensioni({3, 1}, 2, 2), QSize(2, 1));             // 0.667 rounds to 1
  EXPECT_EQ(AdattaDimensioni({4, 1}, 3, 3), QSize(3, 1));             // 0.75
  EXPECT_EQ(AdattaDimensioni({8, 5}, 4, 4), QSize(4, 2));             // 2.5: half to even
}

TEST(Resampling, JpegFilesAsQtWritesThemAtQuality90) {
  QTemporaryDir dir;
  const QImage src = Picture(400, 300, [](int x, int y) { return QColor(x % 256, y % 256, (x + y) % 256); });
  ASSERT_TRUE(src.save(dir.filePath("a.bmp"), "BMP"));
  RidimensionaImmagineJpeg(dir.filePath("a.bmp"), dir.filePath("a.jpg"), 200, 200);
  const QImage out(dir.filePath("a.jpg"));
  EXPECT_EQ(out.size(), QSize(200, 150));

  // A picture of the fitted size is written as it is.
  RidimensionaImmagineJpeg(dir.filePath("a.bmp"), dir.filePath("b.jpg"), 400, 400);
  QByteArray expected;
  QBuffer buffer(&expected);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(90);
  ASSERT_TRUE(writer.write(src));
  QFile written(dir.filePath("b.jpg"));
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(), expected);

  // The resampled one as well: the same bytes as Qt's writer of the resampled picture.
  QImage resized(200, 150, QImage::Format_RGB888);
  RidimensionaBitmap(src, resized, &MitchellFilter, 2.0f);
  QByteArray expected2;
  QBuffer buffer2(&expected2);
  buffer2.open(QIODevice::WriteOnly);
  QImageWriter writer2(&buffer2, "jpeg");
  writer2.setQuality(90);
  ASSERT_TRUE(writer2.write(resized));
  QFile written2(dir.filePath("a.jpg"));
  ASSERT_TRUE(written2.open(QIODevice::ReadOnly));
  EXPECT_EQ(written2.readAll(), expected2);

  EXPECT_THROW(RidimensionaImmagineJpeg(dir.filePath("missing.jpg"), dir.filePath("c.jpg"), 10, 10), XException);
}
