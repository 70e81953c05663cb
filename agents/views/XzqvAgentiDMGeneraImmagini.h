#pragma once
// The product pictures the devices show, without widgets: for every product
// handled by the devices (Articoli.FlTrattaFV = 1, not obsolete) the linked
// picture or the one named after the product in the input folder becomes a
// zoom image and an icon of the requested sizes, written as JPEG files into
// the output folder (XIMGStretch.h).
//
// A source found by the product's code stays inside the input folder: a code
// that leads out of it ("..") finds nothing. With the original picture kept,
// a JPEG source is copied under the image name and any other format written
// as a JPEG of its own size under it, so that the devices find "<code>.jpg".

#include <QString>
#include <QStringList>
#include <functional>

class TXDatabase;

struct TParametriGeneraImmagini {
  int AltezzaImg = 0;
  int LarghezzaImg = 0;
  int AltezzaIcona = 0;
  int LarghezzaIcona = 0;
  QString CartellaInput;
  QString CartellaOutput;
  bool FlOriginale = false;
  QString IdProdotto;
  QString IdCategoria;
  QString IdCategoriaP;
};

// The product code with the characters a file name cannot hold replaced by
// bracketed words ("/" "[Slash]", "*" "[Star]", ...).
QString SostituisciCaratteriRiservati(const QString& codice);
// The folder with the platform's separator at its end.
QString CartellaConSeparatore(const QString& cartella);
// The picture of a product: the linked file when it exists, else the first
// of <input>/<code>.jpg, .jpeg, .bmp inside the input folder; empty for none.
QString SorgenteImmagineProdotto(const QString& cartellaInput, const QString& prodotto, const QString& allegato);

class TGeneraImmagini {
 public:
  explicit TGeneraImmagini(TXDatabase& db) : db_(db) {}

  // Progress: the products done and their number, and the text to show.
  std::function<void(int fatti, int totale, const QString& testo)> Avanzamento;
  // A file name written (the result memo).
  std::function<void(const QString& nome)> Scritto;

  // The checks and the question, then the run; the messages go through the
  // message box. False when the run did not start or stopped on a failure.
  bool Esegui(TParametriGeneraImmagini p);
  // The products of the run (code and linked file).
  QList<QPair<QString, QString>> Prodotti(const TParametriGeneraImmagini& p);

 private:
  TXDatabase& db_;
};
