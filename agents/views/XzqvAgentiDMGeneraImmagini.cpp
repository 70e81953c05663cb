/*
 * Turns product pictures into the JPEG files shown on the devices. Esegui checks the folder and
 * the sizes, asks for confirmation, creates the output folder and then walks the list from
 * Prodotti. For each product SorgenteImmagineProdotto finds the source, the code is rewritten into
 * a usable file name, and a zoom image and an icon are written. Products without a source are
 * skipped, while a failed copy, read or write ends the run and leaves the files already written in
 * place.
 */
#include "agents/views/XzqvAgentiDMGeneraImmagini.h"
#include "agents/views/ViewsMessages.h"

#include "agents/images/XIMGStretch.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/shell/KMessages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSqlQuery>

// The code "A/B*2" gives "A[Slash]B[Star]2".
QString SostituisciCaratteriRiservati(const QString& codice) {
  QString out;
  out.reserve(codice.size());
  for (const QChar c : codice) {
    switch (c.unicode()) {
      case '/': out += QStringLiteral("[Slash]"); break;
      case '*': out += QStringLiteral("[Star]"); break;
      case '<': out += QStringLiteral("[Less]"); break;
      case '|': out += QStringLiteral("[Pipe]"); break;
      case '\\': out += QStringLiteral("[BackSlash]"); break;
      case ':': out += QStringLiteral("[Colon]"); break;
      case '?': out += QStringLiteral("[Question]"); break;
      case '>': out += QStringLiteral("[Greater]"); break;
      default: out += c;
    }
  }
  return out;
}

QString CartellaConSeparatore(const QString& cartella) {
  QString c = QDir::fromNativeSeparators(cartella.trimmed());
  // An empty folder stays empty; with a separator added it would become "/", the root.
  if (!c.isEmpty() && !c.endsWith(QLatin1Char('/'))) c += QLatin1Char('/');
  return c;
}

// A linked file wins over the input folder whatever its extension. A link that is not an existing
// file falls through to the search by code, and a relative link is resolved against the current
// directory of the process.
QString SorgenteImmagineProdotto(const QString& cartellaInput, const QString& prodotto, const QString& allegato) {
  if (!allegato.trimmed().isEmpty()) {
    const QFileInfo f(QDir::fromNativeSeparators(allegato.trimmed()));
    if (f.isFile()) return f.absoluteFilePath();
  }
  if (cartellaInput.trimmed().isEmpty() || prodotto.isEmpty()) return QString();
  const QString base = QDir(CartellaConSeparatore(cartellaInput)).absolutePath();
  // The closing separator matters for the prefix test: with "/img/in/" a path such as
  // "/img/in2/x.jpg" does not pass as being inside "/img/in".
  const QString radice = QDir::cleanPath(base) + QLatin1Char('/');
  for (const char* estensione : {".jpg", ".jpeg", ".bmp"}) {
    // cleanPath resolves the ".." parts before the comparison: from "/img/in" the code "../x"
    // becomes "/img/x.jpg" and is refused, while "A/B" becomes "/img/in/A/B.jpg".
    const QString percorso = QDir::cleanPath(base + QLatin1Char('/') + prodotto + QLatin1String(estensione));
    // A code may name a sub-folder ("A/B"), never a place outside the folder.
    if (!percorso.startsWith(radice)) return QString();
    if (QFileInfo(percorso).isFile()) return percorso;
  }
  return QString();
}

// The filters that are not empty narrow the list together, joined by AND. A product with a null
// FlStato is left out too, because in SQL the comparison with null is not true.
QList<QPair<QString, QString>> TGeneraImmagini::Prodotti(const TParametriGeneraImmagini& p) {
  QString sql = QStringLiteral("SELECT IdProdotto, Allegati FROM Articoli WHERE FlTrattaFV = 1 AND FlStato <> 1");
  QVariantMap params;
  if (!p.IdProdotto.isEmpty()) {
    sql += QStringLiteral(" AND IdProdotto = :IdProdotto");
    params.insert(QStringLiteral("IdProdotto"), p.IdProdotto);
  }
  if (!p.IdCategoria.isEmpty()) {
    sql += QStringLiteral(" AND IdCategoria = :IdCategoria");
    params.insert(QStringLiteral("IdCategoria"), p.IdCategoria);
  }
  if (!p.IdCategoriaP.isEmpty()) {
    sql += QStringLiteral(" AND IdCategoriaP = :IdCategoriaP");
    params.insert(QStringLiteral("IdCategoriaP"), p.IdCategoriaP);
  }
  QList<QPair<QString, QString>> out;
  QSqlQuery q = db_.ExecSQL(sql, params);
  while (q.next()) out.append({q.value(0).toString(), q.value(1).toString()});
  return out;
}

bool TGeneraImmagini::Esegui(TParametriGeneraImmagini p) {
  if (p.CartellaOutput.trimmed().isEmpty()) {
    MostraMessaggio(QStringLiteral("Non è stata definita la cartella immagini di destinazione !"), mtWarning, {mbOK});
    return false;
  }
  // The parameters are passed by value, so the normalised folders stay local to this run. The
  // trailing separator lets the file names below be appended directly.
  p.CartellaInput = CartellaConSeparatore(p.CartellaInput);
  p.CartellaOutput = CartellaConSeparatore(p.CartellaOutput);
  // The four sizes must be positive even when the original picture is kept, although the zoom
  // sizes are not used then.
  if (p.AltezzaImg <= 0 || p.LarghezzaImg <= 0 || p.AltezzaIcona <= 0 || p.LarghezzaIcona <= 0) {
    MostraMessaggio(QStringLiteral("Dimensioni Immagini non valide"), mtWarning, {mbOK});
    return false;
  }
  // The question comes before the folder is created, so answering No leaves the disk untouched.
  if (MostraMessaggio(QStringLiteral("Conferma generazione ?"), mtConfirmation, {mbYes, mbNo}) != mrYes) return false;
  if (!QDir().mkpath(p.CartellaOutput)) {
    MostraMessaggio(QStringLiteral("Impossibile creare la cartella <%1>").arg(p.CartellaOutput), mtWarning, {mbOK});
    return false;
  }
  const auto avviso = [](const QString& testo) { MostraMessaggio(testo, mtWarning, {mbOK}); };
  if (!EsitoRegola(avviso, [&] {
        const auto prodotti = Prodotti(p);
        const int totale = int(prodotti.size());
        int fatti = 0;
        if (Avanzamento) Avanzamento(0, totale, QStringLiteral("Elaborazione in corso. Attendere..."));
        for (const auto& [codice, allegato] : prodotti) {
          // The count advances before the source is looked up, so skipped products count too and
          // the progress reaches the total.
          if (Avanzamento) Avanzamento(++fatti, totale, QStringLiteral("Elaborazione in corso. Attendere..."));
          const QString sorgente = SorgenteImmagineProdotto(p.CartellaInput, codice, allegato);
          if (sorgente.isEmpty()) continue;
          const QString nome = SostituisciCaratteriRiservati(codice);
          const QString immagine = nome + QStringLiteral(".jpg");
          const QString icona = nome + QStringLiteral("_icona.jpg");
          const QString destinazione = p.CartellaOutput + immagine;
          if (p.FlOriginale) {
            // The format is detected from the file's content, so a bitmap named ".jpg" is
            // converted instead of copied.
            const QByteArray formato = QImageReader::imageFormat(sorgente);
            if (formato == "jpeg" || formato == "jpg") {
              // Input and output may be the same folder; without this test the remove below would
              // delete the source itself.
              if (QFileInfo(sorgente).absoluteFilePath() != QFileInfo(destinazione).absoluteFilePath()) {
                // QFile::copy does not overwrite, so a picture from an earlier run has to go
                // first.
                QFile::remove(destinazione);
                if (!QFile::copy(sorgente, destinazione))
                  throw XException(QStringLiteral("Impossibile copiare <%1> in <%2>").arg(sorgente, destinazione));
              }
            } else {
              // Another format: the same picture, as the JPEG the devices look for.
              QImageReader reader(sorgente);
              const QImage img = reader.read();
              if (img.isNull())
                throw XException(
                    QStringLiteral("Impossibile leggere l'immagine <%1>: %2").arg(sorgente, reader.errorString()));
              QImageWriter writer(destinazione, "jpeg");
              writer.setQuality(kQualitaJpeg);
              if (!writer.write(img.convertToFormat(QImage::Format_RGB888)))
                throw XException(
                    QStringLiteral("Impossibile scrivere l'immagine <%1>: %2").arg(destinazione, writer.errorString()));
            }
          } else {
            RidimensionaImmagineJpeg(sorgente, destinazione, p.LarghezzaImg, p.AltezzaImg);
          }
          if (Scritto) Scritto(immagine);
          // The icon is scaled in both modes; FlOriginale changes only the zoom image.
          RidimensionaImmagineJpeg(sorgente, p.CartellaOutput + icona, p.LarghezzaIcona, p.AltezzaIcona);
          if (Scritto) Scritto(icona);
        }
        return true;
      }))
    return false;
  MostraMessaggio(viewsmsg::kGenerazioneTerminata, mtInformation, {mbOK});
  return true;
}
