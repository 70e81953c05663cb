/*
 * Runs the poppler command-line tools as child processes and turns their output into text, page
 * counts, word boxes and page images. The functions go through Run, which gives an empty byte
 * array on failure, so a missing tool or unreadable PDF shows up as empty text, no words or zero
 * pages instead of an error. PdfPageCount builds on PdfText, while PdfPageImage takes its result
 * from a file in a temporary folder.
 */
#include "PdfCheck.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

namespace tavotest {

namespace {
QByteArray Run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  // A tool that fails to start, runs past 60 seconds, crashes or exits non-zero gives empty
  // output; its partial output is dropped.
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return {};
  return p.readAllStandardOutput();
}
}  // namespace

QString PdfText(const QString& pdf) {
  return QString::fromUtf8(Run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}));
}

int PdfPageCount(const QString& pdf) {
  const QString text = PdfText(pdf);
  // pdftotext ends each page with a form feed, so three pages give a count of 3.
  return int(text.count(QChar('\f')));
}

QVector<PdfWord> PdfWords(const QString& pdf) {
  QVector<PdfWord> words;
  QXmlStreamReader xml(Run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")}));
  int page = 0;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    if (xml.name() == QLatin1String("page")) ++page;
    if (xml.name() != QLatin1String("word")) continue;
    const auto a = xml.attributes();
    PdfWord w;
    w.page = page;
    const double x0 = a.value("xMin").toDouble(), y0 = a.value("yMin").toDouble();
    w.box = QRectF(x0, y0, a.value("xMax").toDouble() - x0, a.value("yMax").toDouble() - y0);
    // readElementText moves the reader on to the closing tag, so the attributes are taken before
    // it.
    w.text = xml.readElementText();
    words.push_back(w);
  }
  return words;
}

QImage PdfPageImage(const QString& pdf, int page, int dpi) {
  QTemporaryDir dir;
  const QString prefix = dir.filePath(QStringLiteral("page"));
  Run(QStringLiteral("pdftoppm"),
      {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), QString::number(page),
       QStringLiteral("-l"), QString::number(page), QStringLiteral("-singlefile"), pdf, prefix});
  // With -singlefile the name gets no page number, just "page.png". The image is loaded before dir
  // goes out of scope and deletes the folder.
  return QImage(prefix + QStringLiteral(".png"));
}

}  // namespace tavotest
