#pragma once
// Reading a PDF back the way a user sees it, over poppler-utils: the texts
// (pdftotext, with -bbox for the words' positions) and the pages as pixels
// (pdftoppm to PNG). For the report tests of this and later layers.

#include <QImage>
#include <QRectF>
#include <QString>
#include <QVector>

namespace tavotest {

// The text of the PDF in its layout (pdftotext -layout); pages separated by form feeds.
QString PdfText(const QString& pdf);
// The number of pages (form feeds of pdftotext).
int PdfPageCount(const QString& pdf);

struct PdfWord {
  int page = 0;  // 1-based
  QString text;
  QRectF box;  // points from the page's top-left corner
};
QVector<PdfWord> PdfWords(const QString& pdf);

// A page rendered at the given resolution (pdftoppm -png).
QImage PdfPageImage(const QString& pdf, int page, int dpi);

}  // namespace tavotest
