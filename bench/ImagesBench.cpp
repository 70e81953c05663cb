// The picture resampler ("Mitchell") against Qt's smooth scaling to the same
// sizes in the same run: 2400 x 1800 to 800 x 600 and to 120 x 90, 400 x 300
// to 1200 x 900. Alternating runs, median of each; the ratio is printed
// against its goal (15x at most). Exits 1 when a ratio misses it.
//
//   bench_ImagesBench [--runs N]
#include "agents/images/XIMGStretch.h"

#include <QGuiApplication>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

double elapsedMs(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

QImage Picture(int w, int h) {
  QImage img(w, h, QImage::Format_RGB888);
  for (int y = 0; y < h; ++y) {
    uchar* line = img.scanLine(y);
    for (int x = 0; x < w; ++x) {
      line[3 * x] = uchar((x * 7 + y) & 0xFF);
      line[3 * x + 1] = uchar((y * 5) & 0xFF);
      line[3 * x + 2] = uchar((x ^ y) & 0xFF);
    }
  }
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  int runs = 5;
  for (int i = 1; i + 1 < argc; ++i)
    if (QByteArray(argv[i]) == "--runs") runs = std::max(1, atoi(argv[i + 1]));
  struct Work {
    int w, h, W, H;
  };
  const Work works[] = {{2400, 1800, 800, 600}, {2400, 1800, 120, 90}, {400, 300, 1200, 900}};
  constexpr double kGoal = 15.0;
  bool ok = true;
  for (const Work& work : works) {
    const QImage src = Picture(work.w, work.h);
    std::vector<double> ours, qt;
    for (int r = 0; r < runs; ++r) {
      ours.push_back(elapsedMs([&] {
        QImage dst(work.W, work.H, QImage::Format_RGB888);
        RidimensionaBitmap(src, dst, &MitchellFilter, 2.0f);
      }));
      qt.push_back(elapsedMs([&] {
        const QImage dst = src.scaled(work.W, work.H, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        (void)dst;
      }));
    }
    const double a = median(ours), b = median(qt), ratio = a / std::max(b, 1e-6);
    const bool met = ratio <= kGoal;
    ok = ok && met;
    std::printf(
        "RidimensionaBitmap Mitchell %dx%d -> %dx%d: %.2f ms, Qt smooth %.2f ms, ratio %.1fx (goal <= %.0fx) %s\n",
        work.w, work.h, work.W, work.H, a, b, ratio, kGoal, met ? "ok" : "MISSED");
  }
  return ok ? 0 : 1;
}
