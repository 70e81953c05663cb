#pragma once
// Resizing pictures for the devices, without widgets: a two-pass separable
// resampler of 24-bit pictures (QImage::Format_RGB888 scan lines) with seven
// filter kernels, and the routine that loads a picture file, fits it into a
// box keeping its proportions, resamples it with "Mitchell" and writes it as
// a JPEG file of quality 90.
//
// Weights are computed once per destination column and once per destination
// row (the contributor lists); zero weights are dropped. Taps beyond the
// edges are mirrored, then kept inside the picture (a source narrower than
// the filter's reach). Every intermediate is single precision; each channel
// sum is clamped to 0..255 and rounded half to even.

#include <QImage>
#include <QSize>
#include <QString>
#include <array>
#include <vector>

using TFiltroResampling = float (*)(float);

float BoxFilter(float x);
float TriangleFilter(float x);
float HermiteFilter(float x);
float BellFilter(float x);
float SplineFilter(float x);
float Lanczos3Filter(float x);
float MitchellFilter(float x);

struct TVoceFiltro {
  const char* Nome;
  TFiltroResampling Filtro;
  float Supporto;
};
// The filter table, in order: Box, Triangle, Hermite, Bell, B-Spline, Lanczos3, Mitchell.
const std::array<TVoceFiltro, 7>& FiltriResampling();

// One source pixel's share of a destination pixel.
struct TContributo {
  int Pixel;
  float Peso;
};
// The contributor lists of `destinazione` pixels from `sorgente` pixels at
// scale `scala` (single precision, as the resampler builds them).
std::vector<std::vector<TContributo>> ContributiResampling(int destinazione, int sorgente, float scala,
                                                           TFiltroResampling filtro, float supporto);
// The scale of one direction: destination / source for a source of one
// pixel, else (destination - 1) / (source - 1).
float ScalaResampling(int destinazione, int sorgente);

// Resamples the whole source into the destination's current width and
// height; the destination becomes a 24-bit picture of that size. A source
// without pixels raises "Source bitmap too small".
void RidimensionaBitmap(const QImage& sorgente, QImage& destinazione, TFiltroResampling filtro, float supporto);

// The size of a picture fitted into a box keeping its proportions (pictures
// smaller than the box are enlarged), halves rounded to even.
QSize AdattaDimensioni(const QSize& immagine, int larghezzaMax, int altezzaMax);

// Loads the picture (any format the platform reads), fits it into the box,
// resamples it with "Mitchell" unless it already has the fitted size and
// writes it as JPEG of quality 90. Failures raise with the file's name.
void RidimensionaImmagineJpeg(const QString& sorgente, const QString& destinazione, int larghezzaMax, int altezzaMax);
// The JPEG quality the routine writes.
inline constexpr int kQualitaJpeg = 90;
