#include "agents/images/XIMGStretch.h"

#include "framework/data/XErrors.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <algorithm>
#include <cfenv>
#include <cmath>
#include <vector>

namespace {

// π as the single-precision value the kernels multiply by.
constexpr float kPi = 3.14159265358979323846f;

float SinC(float x) {
  if (x == 0.0f) return 1.0f;
  const float px = x * kPi;
  return static_cast<float>(std::sin(static_cast<long double>(px)) / px);
}

// A channel sum as a byte: clamped, halves to even.
inline unsigned char Byte(float v) {
  if (v > 255.0f) return 255;
  if (v < 0.0f) return 0;
  // Within 0-255, adding 2^23 leaves the sum no fraction bits: it is rounded
  // as the current mode rounds, as nearbyint would, without a library call
  // per channel.
  const float r = (v + 8388608.0f) - 8388608.0f;
  return static_cast<unsigned char>(r);
}

// A tap's source index: mirrored at both edges, then kept inside the picture.
inline int Rifletti(int j, int n) {
  int k = j;
  if (k < 0)
    k = -k;
  else if (k >= n)
    k = 2 * n - k - 1;
  if (k < 0) k = 0;
  if (k >= n) k = n - 1;
  return k;
}

// Halves to even at the precision of long double.
long double ArrotondaPari(long double v) {
  const int modo = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const long double r = std::nearbyintl(v);
  std::fesetround(modo);
  return r;
}

}  // namespace

float BoxFilter(float x) { return (x > -0.5f && x <= 0.5f) ? 1.0f : 0.0f; }

float TriangleFilter(float x) {
  if (x < 0.0f) x = -x;
  return x < 1.0f ? 1.0f - x : 0.0f;
}

float HermiteFilter(float x) {
  if (x < 0.0f) x = -x;
  if (x >= 1.0f) return 0.0f;
  const float a = 2.0f * x - 3.0f;
  const float xx = x * x;
  const float b = a * xx;
  return b + 1.0f;
}

float BellFilter(float x) {
  if (x < 0.0f) x = -x;
  if (x < 0.5f) {
    const float xx = x * x;
    return 0.75f - xx;
  }
  if (x < 1.5f) {
    const float d = x - 1.5f;
    const float dd = d * d;
    return 0.5f * dd;
  }
  return 0.0f;
}

float SplineFilter(float x) {
  if (x < 0.0f) x = -x;
  if (x < 1.0f) {
    const float xx = x * x;
    const float xxx = xx * x;
    const float a = 0.5f * xxx;
    const float b = a - xx;
    return b + 2.0f / 3.0f;
  }
  if (x < 2.0f) {
    const float d = 2.0f - x;
    const float ddd = d * d * d;
    return ddd / 6.0f;
  }
  return 0.0f;
}

float Lanczos3Filter(float x) {
  if (x < 0.0f) x = -x;
  if (x >= 3.0f) return 0.0f;
  const float a = SinC(x);
  const float b = SinC(x / 3.0f);
  return a * b;
}

float MitchellFilter(float x) {
  if (x < 0.0f) x = -x;
  const float tt = x * x;
  const float ttt = x * tt;
  if (x < 1.0f) {
    const float a = 7.0f * ttt;
    const float b = -12.0f * tt;
    const float s = a + b;
    const float t = s + 16.0f / 3.0f;
    return t / 6.0f;
  }
  if (x < 2.0f) {
    const float a = (-7.0f / 3.0f) * ttt;
    const float b = 12.0f * tt;
    const float c = -20.0f * x;
    const float s1 = a + b;
    const float s2 = s1 + c;
    const float t = s2 + 32.0f / 3.0f;
    return t / 6.0f;
  }
  return 0.0f;
}

const std::array<TVoceFiltro, 7>& FiltriResampling() {
  static const std::array<TVoceFiltro, 7> filtri{{{"Box", &BoxFilter, 0.5f},
                                                  {"Triangle", &TriangleFilter, 1.0f},
                                                  {"Hermite", &HermiteFilter, 1.0f},
                                                  {"Bell", &BellFilter, 1.5f},
                                                  {"B-Spline", &SplineFilter, 2.0f},
                                                  {"Lanczos3", &Lanczos3Filter, 3.0f},
                                                  {"Mitchell", &MitchellFilter, 2.0f}}};
  return filtri;
}

float ScalaResampling(int destinazione, int sorgente) {
  // A destination of one pixel has no span to spread over: it takes the plain ratio.
  if (sorgente == 1 || destinazione == 1) return float(destinazione) / float(sorgente);
  return float(destinazione - 1) / float(sorgente - 1);
}

std::vector<std::vector<TContributo>> ContributiResampling(int destinazione, int sorgente, float scala,
                                                           TFiltroResampling filtro, float supporto) {
  std::vector<std::vector<TContributo>> liste(size_t(std::max(destinazione, 0)));
  for (int i = 0; i < destinazione; ++i) {
    std::vector<TContributo>& lista = liste[size_t(i)];
    const float centro = float(i) / scala;
    if (scala < 1.0f) {
      const float larghezza = supporto / scala;
      const float fattore = 1.0f / scala;
      lista.reserve(size_t(2.0f * (larghezza + 1.0f)) + 2);
      const int sinistra = int(std::floor(centro - larghezza));
      const int destra = int(std::ceil(centro + larghezza));
      for (int j = sinistra; j <= destra; ++j) {
        const float x = (centro - float(j)) / fattore;
        const float f = filtro(x);
        const float peso = f / fattore;
        if (peso == 0.0f) continue;
        lista.push_back({Rifletti(j, sorgente), peso});
      }
    } else {
      lista.reserve(size_t(2.0f * (supporto + 1.0f)) + 2);
      const int sinistra = int(std::floor(centro - supporto));
      const int destra = int(std::ceil(centro + supporto));
      for (int j = sinistra; j <= destra; ++j) {
        const float x = centro - float(j);
        const float peso = filtro(x);
        if (peso == 0.0f) continue;
        lista.push_back({Rifletti(j, sorgente), peso});
      }
    }
  }
  return liste;
}

void RidimensionaBitmap(const QImage& sorgente, QImage& destinazione, TFiltroResampling filtro, float supporto) {
  const int W = destinazione.width(), H = destinazione.height();
  const int w = sorgente.width(), h = sorgente.height();
  if (w < 1 || h < 1) throw XException(QStringLiteral("Source bitmap too small"));
  const QImage src =
      sorgente.format() == QImage::Format_RGB888 ? sorgente : sorgente.convertToFormat(QImage::Format_RGB888);
  QImage dst(std::max(W, 0), std::max(H, 0), QImage::Format_RGB888);
  if (W < 1 || H < 1) {
    destinazione = dst;
    return;
  }
  QImage lavoro(W, h, QImage::Format_RGB888);

  // Each pixel's channel is the sum, tap after tap in the list's order, of
  // the tap's byte times its weight, in single precision: the loops below
  // keep that order for every pixel, so the picture is the same whichever
  // way they walk it.

  // First pass: the source rows into W columns, eight rows at a time. The
  // block's bytes are made floats once and laid out column by column (a
  // channel of one column is eight floats side by side), so that each tap
  // adds the eight rows' channels in one go, in the list's order as before.
  {
    const auto liste = ContributiResampling(W, w, ScalaResampling(W, w), filtro, supporto);
    constexpr int kRighe = 8;
    const size_t valori = size_t(3) * size_t(w);
    std::vector<float> blocco(valori * kRighe);
    for (int k0 = 0; k0 < h; k0 += kRighe) {
      const int righe = std::min(kRighe, h - k0);
      // The lanes past the last row keep the previous block's values: their
      // sums are not written.
      uchar* out[kRighe];
      for (int r = 0; r < righe; ++r) {
        const uchar* in = src.constScanLine(k0 + r);
        for (size_t j = 0; j < valori; ++j) blocco[j * kRighe + size_t(r)] = float(in[j]);
        out[r] = lavoro.scanLine(k0 + r);
      }
      for (int i = 0; i < W; ++i) {
        float c0[kRighe] = {}, c1[kRighe] = {}, c2[kRighe] = {};
        for (const TContributo& c : liste[size_t(i)]) {
          const float* p = blocco.data() + size_t(3 * kRighe) * size_t(c.Pixel);
          const float peso = c.Peso;
          for (int r = 0; r < kRighe; ++r) c0[r] = c0[r] + p[r] * peso;
          for (int r = 0; r < kRighe; ++r) c1[r] = c1[r] + p[kRighe + r] * peso;
          for (int r = 0; r < kRighe; ++r) c2[r] = c2[r] + p[2 * kRighe + r] * peso;
        }
        for (int r = 0; r < righe; ++r) {
          uchar* q = out[r] + 3 * i;
          q[0] = Byte(c0[r]);
          q[1] = Byte(c1[r]);
          q[2] = Byte(c2[r]);
        }
      }
    }
  }
  // Second pass: every row of the result from the rows of the work picture
  // its taps name, added a whole row at a time (walking columns would read
  // a scan line per tap and pixel).
  {
    const auto liste = ContributiResampling(H, h, ScalaResampling(H, h), filtro, supporto);
    const size_t larghezza = size_t(3) * size_t(W);
    std::vector<float> somme(larghezza);
    for (int k = 0; k < H; ++k) {
      std::fill(somme.begin(), somme.end(), 0.0f);
      float* s = somme.data();
      for (const TContributo& c : liste[size_t(k)]) {
        const uchar* p = lavoro.constScanLine(c.Pixel);
        const float peso = c.Peso;
        for (size_t j = 0; j < larghezza; ++j) s[j] = s[j] + float(p[j]) * peso;
      }
      uchar* q = dst.scanLine(k);
      for (size_t j = 0; j < larghezza; ++j) q[j] = Byte(s[j]);
    }
  }
  destinazione = dst;
}

QSize AdattaDimensioni(const QSize& immagine, int larghezzaMax, int altezzaMax) {
  const long double w = immagine.width(), h = immagine.height();
  if (w <= 0 || h <= 0 || larghezzaMax <= 0 || altezzaMax <= 0) return QSize(0, 0);
  if (w / larghezzaMax > h / altezzaMax) {
    const long double dw = larghezzaMax;
    return QSize(larghezzaMax, int(ArrotondaPari((dw * h) / w)));
  }
  const long double dh = altezzaMax;
  return QSize(int(ArrotondaPari((dh * w) / h)), altezzaMax);
}

void RidimensionaImmagineJpeg(const QString& sorgente, const QString& destinazione, int larghezzaMax, int altezzaMax) {
  const auto pulisci = [] {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
  };
  try {
    QImageReader reader(sorgente);
    reader.setDecideFormatFromContent(true);
    QImage immagine = reader.read();
    if (immagine.isNull())
      throw XException(QStringLiteral("Impossibile leggere l'immagine <%1>: %2").arg(sorgente, reader.errorString()));
    immagine = immagine.convertToFormat(QImage::Format_RGB888);
    const QSize dimensioni = AdattaDimensioni(immagine.size(), larghezzaMax, altezzaMax);
    if (dimensioni.width() < 1 || dimensioni.height() < 1)
      throw XException(QStringLiteral("Dimensioni immagine non valide per <%1>").arg(sorgente));
    QImage risultato;
    if (dimensioni == immagine.size()) {
      risultato = immagine;
    } else {
      risultato = QImage(dimensioni, QImage::Format_RGB888);
      RidimensionaBitmap(immagine, risultato, &MitchellFilter, 2.0f);
    }
    QImageWriter writer(destinazione, "jpeg");
    writer.setQuality(kQualitaJpeg);
    if (!writer.write(risultato))
      throw XException(
          QStringLiteral("Impossibile scrivere l'immagine <%1>: %2").arg(destinazione, writer.errorString()));
  } catch (...) {
    pulisci();
    throw;
  }
  pulisci();
}
