/*
 * Lays out a banded report as a list of pages of drawing items in millimetres, then paints, saves
 * or prints those pages. TXReport::Render runs a TXRenderer, which walks the data pipeline,
 * measures the bands, breaks pages and collects the items in a TXPageArchive. PaintArchivePage
 * turns such a page into painter calls, and images, PDF files and printers share it. Print methods
 * choose the output from a device name, and previews, dialogs and printer choice go through the
 * hooks and the state held by ReportDevices() and Printers().
 */
#include "framework/printing/XReport.h"

#include "framework/controls/NumberMask.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XFormatSettings.h"

#include <QDataStream>
#include <QFile>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>
#include <algorithm>

namespace {

constexpr quint32 kArchiveMagic = 0x54524146;  // "TRAF"
// 2: the column captions are marked; archives of version 1 still read.
constexpr quint16 kArchiveVersion = 2;

// Text is measured on a fixed high-resolution device, so that the layout does
// not depend on the screen the program runs on.
const QImage& MeasureDevice() {
  // The image is only a carrier for its resolution, so one pixel is enough. 1200 / 0.0254 rounds
  // to 47244 dots per metre, which must stay in step with kMeasureDpi.
  static const QImage image = [] {
    QImage i(1, 1, QImage::Format_RGB32);
    i.setDotsPerMeterX(qRound(1200 / 0.0254));
    i.setDotsPerMeterY(qRound(1200 / 0.0254));
    return i;
  }();
  return image;
}
constexpr double kMeasureDpi = 1200;

// 1200 pixels on the measuring device are 25.4 mm, so 600 pixels give 12.7 mm; MmToPx is the
// inverse.
double PxToMm(double px) { return px * 25.4 / kMeasureDpi; }
double MmToPx(double mm) { return mm * kMeasureDpi / 25.4; }

}  // namespace

QFont TXFontSpec::Font() const {
  QFont f(name);
  f.setPointSizeF(size);
  f.setBold(bold);
  f.setItalic(italic);
  f.setUnderline(underline);
  return f;
}

// Rebuilds the font from the values stored in the item, so a loaded archive can be painted without
// the report that made it.
QFont TXDrawItem::Font() const {
  TXFontSpec spec;
  spec.name = fontName;
  spec.size = fontSize;
  spec.bold = bold;
  spec.italic = italic;
  spec.underline = underline;
  return spec.Font();
}

// ---------------------------------------------------------------------------
// Archive

QStringList TXPageArchive::Texts(int page) const {
  // A page outside the archive gives an empty list, not an error. The index is zero-based, while
  // the page numbers shown to the user start at 1.
  QStringList texts;
  if (page < 0 || page >= pages.size()) return texts;
  for (const TXDrawItem& item : pages[page].items)
    if (item.kind == TXDrawKind::Text) texts << item.text;
  return texts;
}

void TXPageArchive::Write(QDataStream& out) const {
  // The stream version is pinned, here and in Read, so that Qt encodes rectangles, colours and
  // images the same way whatever Qt release is running.
  out.setVersion(QDataStream::Qt_6_4);
  out << kArchiveMagic << kArchiveVersion << paperSize << documentName << qint32(pages.size());
  for (const TXArchivePage& page : pages) {
    out << qint32(page.items.size());
    for (const TXDrawItem& i : page.items) {
      // The fields have no tags, so their order and widths are the format: Read must take them in
      // the same sequence. A new field goes at the end, with a higher kArchiveVersion and a
      // version test in Read.
      out << quint8(i.kind) << i.rect << i.text << i.fontName << i.fontSize << i.bold << i.italic << i.underline
          << qint32(i.alignment) << i.wordWrap << i.penWidth << i.color << i.fill << i.picture << i.checked
          << i.caption;
    }
  }
}

void TXPageArchive::Read(QDataStream& in) {
  in.setVersion(QDataStream::Qt_6_4);
  quint32 magic = 0;
  quint16 version = 0;
  in >> magic >> version;
  // Version 0 and versions above kArchiveVersion are refused, since an unknown layout would shift
  // the fields that follow.
  if (magic != kArchiveMagic || version < 1 || version > kArchiveVersion)
    throw XException(QStringLiteral("Il file non è un archivio di stampa valido."));
  // Everything is read into a local archive and moved over this one at the end, so a damaged file
  // leaves the current contents as they were.
  TXPageArchive read;
  qint32 count = 0;
  in >> read.paperSize >> read.documentName >> count;
  // The stream status is part of both loop conditions: a truncated file with a large page count
  // stops at the first failed read instead of adding empty pages up to that count.
  for (qint32 p = 0; p < count && in.status() == QDataStream::Ok; ++p) {
    TXArchivePage page;
    qint32 items = 0;
    in >> items;
    for (qint32 n = 0; n < items && in.status() == QDataStream::Ok; ++n) {
      TXDrawItem i;
      quint8 kind = 0;
      qint32 alignment = 0;
      in >> kind >> i.rect >> i.text >> i.fontName >> i.fontSize >> i.bold >> i.italic >> i.underline >> alignment >>
          i.wordWrap >> i.penWidth >> i.color >> i.fill >> i.picture >> i.checked;
      // Version 1 items end at the checked flag; reading a caption there would consume the first
      // byte of the next item.
      if (version >= 2) in >> i.caption;
      // CheckBox is taken as the highest kind. Marking the stream corrupt ends both loops and
      // leads to the error below, so the cast value is discarded with the local archive.
      if (kind > quint8(TXDrawKind::CheckBox)) in.setStatus(QDataStream::ReadCorruptData);
      i.kind = TXDrawKind(kind);
      i.alignment = alignment;
      page.items.push_back(std::move(i));
    }
    read.pages.push_back(std::move(page));
  }
  // A negative count skips the page loop with the stream still Ok, so it needs its own test.
  if (in.status() != QDataStream::Ok || count < 0)
    throw XException(QStringLiteral("L'archivio di stampa è danneggiato."));
  *this = std::move(read);
}

void TXPageArchive::Save(const QString& path) const {
  // QSaveFile writes to a temporary file and replaces the target only in commit(). An earlier
  // failure or exception therefore leaves an existing archive untouched.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    throw XException(
        QStringLiteral("Impossibile scrivere l'archivio di stampa '%1': %2").arg(path, file.errorString()));
  QDataStream out(&file);
  Write(out);
  // The stream status is tested first, so a failed write is never committed.
  if (out.status() != QDataStream::Ok || !file.commit())
    throw XException(
        QStringLiteral("Impossibile scrivere l'archivio di stampa '%1': %2").arg(path, file.errorString()));
}

void TXPageArchive::Load(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw XException(QStringLiteral("Impossibile leggere l'archivio di stampa '%1': %2").arg(path, file.errorString()));
  QDataStream in(&file);
  try {
    Read(in);
  } catch (const XException& e) {
    // Read knows only the stream, so its message is thrown again here with the path added.
    throw XException(QStringLiteral("%1 (%2)").arg(e.Message(), path));
  }
}

// ---------------------------------------------------------------------------
// Painting

void PaintArchivePage(QPainter& painter, const TXArchivePage& page) {
  QPaintDevice* device = painter.device();
  // Items are in millimetres from the paper's corner, and the device's logical resolution gives
  // the scale. At 300 dpi, 10 mm become about 118.1 pixels. Without a device, 96 dpi is assumed.
  const double kx = device ? device->logicalDpiX() / 25.4 : 96 / 25.4;
  const double ky = device ? device->logicalDpiY() / 25.4 : 96 / 25.4;
  auto toPx = [&](const QRectF& r) { return QRectF(r.x() * kx, r.y() * ky, r.width() * kx, r.height() * ky); };
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  for (const TXDrawItem& item : page.items) {
    const QRectF r = toPx(item.rect);
    switch (item.kind) {
      case TXDrawKind::Text: {
        // The font is set in points, and the painter scales it by the device resolution itself, so
        // it must not be multiplied by kx or ky.
        painter.setFont(item.Font());
        painter.setPen(item.color);
        painter.drawText(r, item.alignment | (item.wordWrap ? int(Qt::TextWordWrap) : 0), item.text);
        break;
      }
      case TXDrawKind::Line: {
        // The width is held to at least one pixel: 0.1 mm at 96 dpi would be about 0.38 pixels.
        // The same floor applies to boxes and check boxes.
        QPen pen(item.color, std::max(item.penWidth * kx, 1.0), Qt::SolidLine, Qt::FlatCap);
        painter.setPen(pen);
        painter.drawLine(r.topLeft(), r.bottomRight());
        break;
      }
      case TXDrawKind::Box: {
        // Zero width means no outline. It needs NoPen, because a QPen of width 0 still draws a
        // one-pixel line.
        if (item.penWidth > 0)
          painter.setPen(QPen(item.color, std::max(item.penWidth * kx, 1.0)));
        else
          painter.setPen(Qt::NoPen);
        painter.setBrush(item.fill);
        painter.drawRect(r);
        // The brush is cleared so that the fill does not carry over to later items.
        painter.setBrush(Qt::NoBrush);
        break;
      }
      case TXDrawKind::Picture: {
        if (item.picture.isNull()) break;
        // The picture keeps its proportions and sits in the top left corner of its box: 200 x 100
        // pixels in a 40 x 40 box are drawn 40 x 20.
        QSizeF size = QSizeF(item.picture.size()).scaled(r.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(r.topLeft(), size), item.picture);
        break;
      }
      case TXDrawKind::CheckBox: {
        painter.setPen(QPen(item.color, std::max(item.penWidth * kx, 1.0)));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(r);
        if (item.checked) {
          painter.drawLine(r.topLeft(), r.bottomRight());
          painter.drawLine(r.bottomLeft(), r.topRight());
        }
        break;
      }
    }
  }
  painter.restore();
}

QImage RenderArchivePage(const TXPageArchive& archive, int page, int dpi) {
  // Paper millimetres become pixels: 210 mm at 96 dpi give 793.7, rounded to 794.
  const QSize size(qRound(archive.paperSize.width() * dpi / 25.4), qRound(archive.paperSize.height() * dpi / 25.4));
  QImage image(size, QImage::Format_RGB32);
  // PaintArchivePage takes its scale from the image's resolution, so it must be set before the
  // painter is opened; otherwise the items would not match the size computed above.
  image.setDotsPerMeterX(qRound(dpi / 0.0254));
  image.setDotsPerMeterY(qRound(dpi / 0.0254));
  image.fill(Qt::white);
  // A page number outside the archive gives a blank white sheet.
  if (page >= 0 && page < archive.pages.size()) {
    QPainter painter(&image);
    PaintArchivePage(painter, archive.pages[page]);
  }
  return image;
}

namespace {
QPageLayout LayoutOf(const TXPageArchive& archive) {
  const QSizeF s = archive.paperSize;
  const bool landscape = s.width() > s.height();
  // The size is given to QPageSize in portrait form and the orientation apart: 297 x 210 becomes
  // 210 x 297 plus Landscape. Passing the wide size together with Landscape would turn it twice.
  QPageSize size(landscape ? s.transposed() : s, QPageSize::Millimeter);
  // The margins are zero because the renderer has already added the report's margins to the item
  // positions.
  return QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                     QPageLayout::Millimeter);
}
}  // namespace

void PrintArchiveToPdf(const TXPageArchive& archive, const QString& path, const QString& title) {
  QPdfWriter writer(path);
  writer.setResolution(1200);
  // The layout has to be in place before the painter begins, as it decides the size of the first
  // page.
  writer.setPageLayout(LayoutOf(archive));
  writer.setTitle(title.isEmpty() ? archive.documentName : title);
  writer.setCreator(QStringLiteral("Tavo"));
  QPainter painter;
  if (!painter.begin(&writer)) throw XException(QStringLiteral("Impossibile creare il file PDF '%1'.").arg(path));
  for (int p = 0; p < archive.pages.size(); ++p) {
    // Beginning the painter already opens the first page, so a new one is asked for only from the
    // second on.
    if (p > 0) writer.newPage();
    PaintArchivePage(painter, archive.pages[p]);
  }
  if (!painter.end()) throw XException(QStringLiteral("Impossibile scrivere il file PDF '%1'.").arg(path));
  if (!QFile::exists(path)) throw XException(QStringLiteral("Impossibile creare il file PDF '%1'.").arg(path));
}

void PrintArchiveToPrinter(const TXPageArchive& archive, QPrinter& printer,
                           const std::function<void(int page)>& beforePage) {
  // With the full page the origin is the paper's corner, as the item coordinates expect; otherwise
  // the printer's own margins would shift the output.
  printer.setFullPage(true);
  printer.setPageLayout(LayoutOf(archive));
  // A document name the caller has set on the printer wins over the archive's.
  if (printer.docName().isEmpty()) printer.setDocName(archive.documentName);
  QPainter painter;
  if (!painter.begin(&printer))
    throw XException(QStringLiteral("Impossibile stampare sulla stampante '%1'.").arg(printer.printerName()));
  for (int p = 0; p < archive.pages.size(); ++p) {
    if (beforePage) {
      try {
        // The callback gets a number starting at 1 and runs before the page is begun. It stops the
        // job by throwing: the job is aborted, the painter closed while the printer still exists,
        // and the exception passed on.
        beforePage(p + 1);
      } catch (...) {
        printer.abort();
        painter.end();
        throw;
      }
    }
    if (p > 0) printer.newPage();
    PaintArchivePage(painter, archive.pages[p]);
  }
  painter.end();
}

// ---------------------------------------------------------------------------
// Pipelines

QVariant TXDataPipeline::Value(const QString& alias) const {
  TXField* f = FieldByAlias(alias);
  // An unknown alias gives an invalid variant, the same for each row, so a group that breaks on it
  // sees no change.
  return f ? f->AsVariant() : QVariant();
}

TDataSet* TXDBPipelineBase::DataSet() const { return DataSource ? DataSource->DataSet() : nullptr; }
void TXDBPipelineBase::First() {
  // With no dataset, or a closed one, the moves do nothing. Eof then answers true, so RunRows
  // leaves before printing a row.
  if (TDataSet* ds = DataSet(); ds && ds->Active()) ds->First();
}
void TXDBPipelineBase::Next() {
  if (TDataSet* ds = DataSet(); ds && ds->Active()) ds->Next();
}
void TXDBPipelineBase::Prior() {
  if (TDataSet* ds = DataSet(); ds && ds->Active()) ds->Prior();
}
bool TXDBPipelineBase::Eof() const {
  TDataSet* ds = DataSet();
  return !ds || !ds->Active() || ds->Eof();
}
// The alias is the field's display label, so changing a label also changes the name by which
// bands, groups and calcs find the field.
QString TXDBPipelineBase::FieldAlias(const TXField* field) const { return field->DisplayLabel(); }
TXField* TXDBPipelineBase::FieldByAlias(const QString& alias) const {
  TDataSet* ds = DataSet();
  if (!ds) return nullptr;
  for (TXField* f : ds->Fields())
    if (FieldAlias(f).compare(alias, Qt::CaseInsensitive) == 0) return f;
  return nullptr;
}

// ---------------------------------------------------------------------------
// The renderer

class TXRenderer {
 public:
  explicit TXRenderer(TXReport& report) : report_(report) {}

  TXPageArchive Run();
  void Add(TXDrawItem item) { archive_.pages.back().items.push_back(std::move(item)); }
  // This is the outermost report, also while a subreport's components are printing, so they see
  // the page number of the whole print.
  TXReport& Report() { return report_; }
  QDate PrintDate() const { return report_.PrintDate.isValid() ? report_.PrintDate : QDate::currentDate(); }

 private:
  void StartPage();
  void EndPage();
  void PrintBand(TXBand* band, double xOffset, bool mayBreak = true);
  void PrintSubReports(TXBand* band, double xOffset);
  void RunRows(TXReport& report, double xOffset);

  TXReport& report_;
  TXPageArchive archive_;
  // The area within the margins, in millimetres. y_ is the top of the next band and bottom_ the
  // limit for bands that may break, which leaves room for the page footer.
  QRectF printable_;
  double y_ = 0;
  double bottom_ = 0;
  bool pageOpen_ = false;
  std::unique_ptr<IXPrintProgress> progress_;
};

namespace {
std::vector<TXDBCalc*> CalcsOf(TXReport& report) {
  std::vector<TXDBCalc*> calcs;
  // findChildren goes down into subreports too. The test on the nearest report keeps their calcs
  // out, since each child report resets and sums its own in RunRows.
  for (TXDBCalc* c : report.findChildren<TXDBCalc*>())
    if (c->Report() == &report) calcs.push_back(c);
  return calcs;
}
}  // namespace

void TXRenderer::StartPage() {
  if (progress_) {
    // Cancelling is tested on both sides of the Progress call, so a request that arrives during it
    // also stops the run before the page is added.
    if (progress_->Cancelled()) throw EAbort();
    progress_->Progress(QStringLiteral("Stampo la pagina %1").arg(archive_.pages.size() + 1));
    if (progress_->Cancelled()) throw EAbort();
  }
  archive_.pages.push_back({});
  pageOpen_ = true;
  // The number is set before the header bands print, because their texts may show it.
  report_.pageNo_ = int(archive_.pages.size());
  y_ = printable_.top();
  // The bands of the page opening must not break: a header too tall for the page would call
  // StartPage again from within itself, without end.
  PrintBand(report_.BandOf(TXBandKind::PageHeader), 0, false);
  if (report_.pageNo_ == 1) PrintBand(report_.BandOf(TXBandKind::Title), 0, false);
  PrintBand(report_.BandOf(TXBandKind::ColumnHeader), 0, false);
}

void TXRenderer::EndPage() {
  if (TXBand* footer = report_.BandOf(TXBandKind::PageFooter)) {
    // The footer is placed from the bottom up, whatever space the rows left free. It lies below
    // bottom_, so it is printed with breaking turned off.
    y_ = printable_.bottom() - footer->Height;
    PrintBand(footer, 0, false);
  }
  pageOpen_ = false;
}

void TXRenderer::PrintBand(TXBand* band, double xOffset, bool mayBreak) {
  if (!band) return;
  // The hook runs before the test on Visible, so it can show or hide the band for this one
  // printing. The elements below follow the same order.
  if (band->BeforePrint) band->BeforePrint(*band);
  if (!band->Visible) return;
  struct Placed {
    TXReportComponent* c;
    double h;
  };
  // Measuring and printing are two passes: the band's full height must be known before deciding on
  // a page break, and the break decides the origin of each element.
  std::vector<Placed> placed;
  double height = band->Height;
  for (TXReportComponent* c : band->Elements()) {
    if (c->BeforePrint) c->BeforePrint(*c);
    if (!c->Visible) continue;
    const double h = c->PrintHeight(*this);
    placed.push_back({c, h});
    // Only a dynamic band grows, and it never shrinks below Height: with Height 10, an element at
    // 2 that needs 15 makes the band 17 high.
    if (band->DynamicHeight) height = std::max(height, c->Bounds.top() + h);
  }
  const double pageTop = printable_.top();
  // With y_ at 250, a height of 30 and bottom_ at 270, the band moves to a new page. At the very
  // top of a page it prints where it is, since a break would gain nothing. The 1e-9 absorbs
  // rounding in the sums.
  if (mayBreak && y_ + height > bottom_ + 1e-9 && y_ > pageTop + 1e-9) {
    EndPage();
    StartPage();
  }
  const QPointF origin(printable_.left() + xOffset, y_);
  // Items from this index on belong to this band, so only its own texts are marked below and not
  // those already on the page.
  const qsizetype first = archive_.pages.isEmpty() ? 0 : archive_.pages.back().items.size();
  for (const Placed& p : placed) p.c->Print(*this, origin, p.h);
  if ((band->Kind == TXBandKind::ColumnHeader || band->Kind == TXBandKind::PageFooter) && !archive_.pages.isEmpty()) {
    auto& items = archive_.pages.back().items;
    for (qsizetype i = first; i < items.size(); ++i) {
      if (items[i].kind != TXDrawKind::Text) continue;
      if (band->Kind == TXBandKind::ColumnHeader)
        items[i].caption = true;
      else
        items[i].pageFooter = true;
    }
  }
  // The position moves on before the subreports print, so they start below the band. They also
  // come after the marking, so their texts are not taken for captions.
  y_ += height;
  PrintSubReports(band, xOffset);
}

void TXRenderer::PrintSubReports(TXBand* band, double xOffset) {
  for (TXReportComponent* c : band->Elements()) {
    auto* sub = qobject_cast<TXSubReport*>(c);
    if (!sub || !sub->Visible) continue;
    TXReport& child = *sub->Child();
    // Offsets add up through nested subreports, since PrintBand passes its own on. Only the
    // child's title, groups, detail and summary print; page headers and footers come from the
    // outer report.
    const double x = xOffset + sub->Bounds.left();
    PrintBand(child.BandOf(TXBandKind::Title), x);
    RunRows(child, x);
    PrintBand(child.BandOf(TXBandKind::Summary), x);
  }
}

void TXRenderer::RunRows(TXReport& report, double xOffset) {
  const std::vector<TXDBCalc*> calcs = CalcsOf(report);
  // Sums start from zero on each run, so a subreport repeated for every row of its parent does not
  // carry totals over.
  for (TXDBCalc* c : calcs) c->Value = 0;
  const auto& groups = report.Groups();
  const int n = int(groups.size());
  TXBand* detail = report.BandOf(TXBandKind::Detail);
  auto accumulate = [&] {
    for (TXDBCalc* c : calcs) {
      // A calc may sum from a pipeline of its own; otherwise it follows the report's. Null and
      // unknown fields add nothing.
      TXDataPipeline* p = c->DataPipeline ? c->DataPipeline : report.DataPipeline;
      TXField* f = p ? p->FieldByAlias(c->DataField) : nullptr;
      if (f && !f->IsNull()) c->Value += f->AsFloat();
    }
  };
  auto headers = [&](int from) {
    // Groups are ordered from outer to inner, and a break in one restarts all those inside it.
    // Their calcs are cleared before the header prints; a calc without a ResetGroup goes on
    // through the whole run.
    for (int g = from; g < n; ++g) {
      for (TXDBCalc* c : calcs)
        if (c->ResetGroup == groups[g]) c->Value = 0;
      PrintBand(groups[g]->Header, xOffset);
    }
  };
  auto footers = [&](int downTo) {
    // Footers close from the innermost outwards. With three groups and a break in group 1, footers
    // 2 and 1 print, then headers 1 and 2.
    for (int g = n - 1; g >= downTo; --g) PrintBand(groups[g]->Footer, xOffset);
  };
  TXDataPipeline* pipeline = report.DataPipeline;
  // Without a pipeline the report is a fixed form: one detail, with each group header and footer
  // once.
  if (!pipeline) {
    headers(0);
    PrintBand(detail, xOffset);
    accumulate();
    footers(0);
    return;
  }
  pipeline->First();
  // An empty pipeline prints no groups and no detail; the title and summary are printed by the
  // callers and still appear.
  if (pipeline->Eof()) return;
  headers(0);
  while (true) {
    PrintBand(detail, xOffset);
    // The row is added before any footer can print, so group totals include the group's last row.
    accumulate();
    std::vector<QVariant> keys;
    // The keys are taken before moving on, as they can only be read from the current row.
    for (TXReportGroup* g : groups) keys.push_back(g->Key());
    pipeline->Next();
    if (pipeline->Eof()) break;
    // The outermost group whose key changed decides, and n stands for no change.
    int changed = n;
    for (int g = 0; g < n; ++g)
      if (XCompareValues(groups[g]->Key(), keys[size_t(g)]) != 0) {
        changed = g;
        break;
      }
    if (changed < n) {
      // The footers show their group's last row.
      pipeline->Prior();
      footers(changed);
      pipeline->Next();
      headers(changed);
    }
  }
  footers(0);
}

TXPageArchive TXRenderer::Run() {
  archive_.paperSize = report_.PrinterSetup.PaperSize;
  archive_.documentName = report_.PrinterSetup.DocumentName;
  printable_ = report_.PrintableRect();
  TXBand* footer = report_.BandOf(TXBandKind::PageFooter);
  // The footer's visibility is read once here, before its BeforePrint hook has run, and fixes the
  // space reserved on all pages.
  bottom_ = printable_.bottom() - (footer && footer->Visible ? footer->Height : 0);
  progress_ = OpenPrintProgress(report_.ShowCancelDialog, report_.DeviceType);
  try {
    StartPage();
    RunRows(report_, 0);
    PrintBand(report_.BandOf(TXBandKind::Summary), 0);
    EndPage();
  } catch (...) {
    // The page number goes back to 0 on failure as well as on success, so it is set only during a
    // run. A cancel arrives here as EAbort and is passed on.
    report_.pageNo_ = 0;
    throw;
  }
  report_.pageNo_ = 0;
  // The archive is a member, so the move must be written out. It leaves the renderer empty, which
  // is why Render creates a new one for each call.
  return std::move(archive_);
}

// ---------------------------------------------------------------------------
// Components

TXReportComponent::TXReportComponent(QObject* parent) : QObject(parent) {}

TXReport* TXReportComponent::Report() const {
  // The nearest report wins: a component inside a subreport gets the child report, and so the
  // child's default pipeline.
  for (QObject* o = parent(); o; o = o->parent())
    if (auto* r = qobject_cast<TXReport*>(o)) return r;
  return nullptr;
}

TXBand* TXReportComponent::Band() const {
  for (QObject* o = parent(); o; o = o->parent())
    if (auto* b = qobject_cast<TXBand*>(o)) return b;
  return nullptr;
}

double TXReportComponent::PrintHeight(TXRenderer&) { return Bounds.height(); }

std::vector<TXReportComponent*> TXRegion::Elements() const {
  std::vector<TXReportComponent*> list;
  // Only direct children are listed, in the order Qt keeps them. That is also the printing order,
  // so later elements are painted over earlier ones.
  for (QObject* o : children())
    if (auto* c = qobject_cast<TXReportComponent*>(o)) list.push_back(c);
  return list;
}

double TXRegion::PrintHeight(TXRenderer& r) {
  double h = Bounds.height();
  // Without Stretch the elements are not looked at here, and their hooks run in Print instead.
  if (!Stretch) return h;
  for (TXReportComponent* c : Elements()) {
    if (c->BeforePrint) c->BeforePrint(*c);
    if (c->Visible) h = std::max(h, c->Bounds.top() + c->PrintHeight(r));
  }
  return h;
}

void TXRegion::Print(TXRenderer& r, QPointF origin, double) {
  // Elements are placed relative to the region's own corner, so moving the region moves its
  // contents.
  const QPointF inner = origin + Bounds.topLeft();
  for (TXReportComponent* c : Elements()) {
    // Stretch already ran the hooks while measuring.
    if (!Stretch && c->BeforePrint) c->BeforePrint(*c);
    if (c->Visible) c->Print(r, inner, c->PrintHeight(r));
  }
}

double TXCustomText::PrintHeight(TXRenderer& r) {
  // Text grows only when both WordWrap and Stretch are set; otherwise the designed height stands.
  if (!(WordWrap && Stretch)) return Bounds.height();
  // The text is fetched here and again in Print, so an OnGetText hook runs twice for a stretching
  // text and should give the same answer both times.
  const QString text = Text(r);
  QFontMetricsF metrics(Font.Font(), &const_cast<QImage&>(MeasureDevice()));
  const QRectF box =
      metrics.boundingRect(QRectF(0, 0, MmToPx(Bounds.width()), 1e7), Qt::TextWordWrap | Alignment, text);
  return std::max(Bounds.height(), PxToMm(box.height()));
}

void TXCustomText::Print(TXRenderer& r, QPointF origin, double height) {
  TXDrawItem item;
  item.kind = TXDrawKind::Text;
  item.rect = QRectF(origin + Bounds.topLeft(), QSizeF(Bounds.width(), height));
  item.text = Text(r);
  item.fontName = Font.name;
  item.fontSize = Font.size;
  item.bold = Font.bold;
  item.italic = Font.italic;
  item.underline = Font.underline;
  item.color = Font.color;
  item.alignment = Alignment;
  item.wordWrap = WordWrap;
  r.Add(std::move(item));
}

TXField* TXDBTextBase::Field() const {
  // The component's own pipeline comes first, then that of the nearest report. An empty DataField
  // or no pipeline means no field.
  TXDataPipeline* p = DataPipeline ? DataPipeline : (Report() ? Report()->DataPipeline : nullptr);
  return p && !DataField.isEmpty() ? p->FieldByAlias(DataField) : nullptr;
}

QString TXDBTextBase::FieldText() const {
  TXField* f = Field();
  if (!f || f->IsNull()) return QString();
  const TFieldType t = f->DataType();
  // The format is read as a number mask or a date pattern according to the field's type. For other
  // types it is ignored and the field's display text is used.
  if (!DisplayFormat.isEmpty()) {
    if (XIsFloatType(t) || XIsIntegerType(t)) return formatNumberMask(DisplayFormat, f->AsFloat());
    if (XIsDateTimeType(t)) return XFormatDateTime(DisplayFormat, f->AsDateTime());
  }
  return f->DisplayText();
}

QString TXDBTextBase::Text(TXRenderer&) {
  QString text = FieldText();
  // The hook is called even for a missing or null field, with an empty text, so it can supply one.
  if (OnGetText) OnGetText(*this, text);
  return text;
}

QString TXSystemVariable::Text(TXRenderer& r) {
  QString text =
      VarType == TXSystemVarKind::PageNumber ? QString::number(r.Report().PageNo()) : DateToStr(r.PrintDate());
  if (OnGetText) OnGetText(*this, text);
  return text;
}

QString TXDBCalc::Text(TXRenderer&) {
  // Shows the sum as it stands when the band prints, so where the calc is placed decides which
  // rows it covers.
  return DisplayFormat.isEmpty() ? formatNumberMask(QStringLiteral("0.##"), Value)
                                 : formatNumberMask(DisplayFormat, Value);
}

void TXLine::Print(TXRenderer& r, QPointF origin, double) {
  TXDrawItem item;
  item.kind = TXDrawKind::Line;
  const QPointF a = origin + Bounds.topLeft();
  // The rectangle has no height, or no width for a vertical line. PaintArchivePage draws from its
  // top left to its bottom right, which gives the stroke itself.
  const QPointF b = Vertical ? QPointF(a.x(), a.y() + Bounds.height()) : QPointF(a.x() + Bounds.width(), a.y());
  item.rect = QRectF(a, b);
  item.penWidth = Weight;
  r.Add(std::move(item));
}

void TXShape::Print(TXRenderer& r, QPointF origin, double height) {
  TXDrawItem item;
  item.kind = TXDrawKind::Box;
  item.rect = QRectF(origin + Bounds.topLeft(), QSizeF(Bounds.width(), height));
  item.penWidth = Weight;
  item.fill = Fill;
  r.Add(std::move(item));
}

void TXCheckBox::Print(TXRenderer& r, QPointF origin, double height) {
  TXDrawItem item;
  item.kind = TXDrawKind::CheckBox;
  item.rect = QRectF(origin + Bounds.topLeft(), QSizeF(Bounds.width(), height));
  item.checked = Checked;
  if (!DataField.isEmpty()) {
    TXDataPipeline* p = DataPipeline ? DataPipeline : (Report() ? Report()->DataPipeline : nullptr);
    TXField* f = p ? p->FieldByAlias(DataField) : nullptr;
    // With a DataField set, the data replaces the Checked property: a missing or null field prints
    // unchecked even if Checked is true.
    item.checked = f && !f->IsNull() && f->AsBoolean();
  }
  r.Add(std::move(item));
}

void TXImage::Print(TXRenderer& r, QPointF origin, double height) {
  TXDrawItem item;
  item.kind = TXDrawKind::Picture;
  item.rect = QRectF(origin + Bounds.topLeft(), QSizeF(Bounds.width(), height));
  item.picture = Picture;
  r.Add(std::move(item));
}

// The child report is owned by this component and is deleted with it.
TXSubReport::TXSubReport(QObject* parent) : TXReportComponent(parent), child_(new TXReport(this)) {}

// ---------------------------------------------------------------------------
// Bands, groups, report

TXBand::TXBand(TXReport* report, TXBandKind kind, double height) : QObject(report), Kind(kind), Height(height) {}

std::vector<TXReportComponent*> TXBand::Elements() const {
  std::vector<TXReportComponent*> list;
  for (QObject* o : children())
    if (auto* c = qobject_cast<TXReportComponent*>(o)) list.push_back(c);
  return list;
}

TXReport* TXBand::Report() const { return qobject_cast<TXReport*>(parent()); }

TXReportGroup::TXReportGroup(TXReport* report) : QObject(report) {}

QVariant TXReportGroup::Key() const {
  // A BreakValue function takes precedence over BreakField. Without it the field is read from the
  // group's pipeline or, failing that, the report's.
  if (BreakValue) return BreakValue();
  TXDataPipeline* p = DataPipeline;
  if (!p)
    if (auto* r = qobject_cast<TXReport*>(parent())) p = r->DataPipeline;
  return p ? p->Value(BreakField) : QVariant();
}

TXReport::TXReport(QObject* parent) : QObject(parent) {}

TXBand* TXReport::AddBand(TXBandKind kind, double height) {
  auto* band = new TXBand(this, kind, height);
  bands_.push_back(band);
  return band;
}

TXReportGroup* TXReport::AddGroup(const QString& breakField, double headerHeight, double footerHeight) {
  auto* group = new TXReportGroup(this);
  group->BreakField = breakField;
  // Both bands belong to the report and are added to its list, so FindUserObject searches them
  // too. The order of the AddGroup calls sets the nesting, the first group being the outermost.
  group->Header = new TXBand(this, TXBandKind::GroupHeader, headerHeight);
  group->Footer = new TXBand(this, TXBandKind::GroupFooter, footerHeight);
  group->Header->Group = group->Footer->Group = group;
  bands_.push_back(group->Header);
  bands_.push_back(group->Footer);
  groups_.push_back(group);
  return group;
}

TXBand* TXReport::BandOf(TXBandKind kind) const {
  for (TXBand* b : bands_)
    if (b->Kind == kind) return b;
  return nullptr;
}

namespace {
TXReportComponent* FindIn(const std::vector<TXReportComponent*>& list, const QString& name) {
  for (TXReportComponent* c : list) {
    if (c->UserName.compare(name, Qt::CaseInsensitive) == 0) return c;
    // The search goes down into regions but not into the child report of a subreport, which has to
    // be searched on its own.
    if (auto* region = qobject_cast<TXRegion*>(c))
      if (TXReportComponent* found = FindIn(region->Elements(), name)) return found;
  }
  return nullptr;
}
}  // namespace

TXReportComponent* TXReport::FindUserObject(const QString& name) const {
  for (TXBand* b : bands_)
    if (TXReportComponent* c = FindIn(b->Elements(), name)) return c;
  return nullptr;
}

QRectF TXReport::PrintableRect() const {
  const QMarginsF& m = PrinterSetup.Margins;
  const QSizeF& s = PrinterSetup.PaperSize;
  // A 210 x 297 sheet with margins of 10 on every side gives 190 x 277 starting at (10, 10).
  return QRectF(m.left(), m.top(), s.width() - m.left() - m.right(), s.height() - m.top() - m.bottom());
}

TXPageArchive TXReport::Render() {
  TXRenderer renderer(*this);
  return renderer.Run();
}

void TXReport::Print() {
  // The device name is matched without regard to case or outer spaces. Missing file names and a
  // missing preview are reported before Render, so no report is run for nothing.
  const QString device = DeviceType.trimmed();
  if (device.compare(QLatin1String("ArchiveFile"), Qt::CaseInsensitive) == 0) {
    if (ArchiveFileName.isEmpty()) throw XException(QStringLiteral("Manca il nome dell'archivio di stampa."));
    Render().Save(ArchiveFileName);
  } else if (device.compare(QLatin1String("PDF"), Qt::CaseInsensitive) == 0) {
    if (TextFileName.isEmpty()) throw XException(QStringLiteral("Manca il nome del file PDF."));
    PrintArchiveToPdf(Render(), TextFileName, PrinterSetup.DocumentName);
  } else if (device.compare(QLatin1String("Printer"), Qt::CaseInsensitive) == 0) {
    const TXPageArchive archive = Render();
    PrintArchiveOnPrinter(archive, PrinterSetup, ShowPrintDialog, ShowCancelDialog);
  } else if (device.compare(QLatin1String("Screen"), Qt::CaseInsensitive) == 0) {
    if (!ReportDevices().Preview) throw XException(QStringLiteral("L'anteprima di stampa non è disponibile."));
    const TXPageArchive archive = Render();
    TXPreviewSource source;
    source.documentName = PrinterSetup.DocumentName;
    source.report = this;
    source.textSearch = TextSearchSettings;
    ReportDevices().Preview(archive, source);
  } else {
    throw XException(QStringLiteral("Dispositivo di stampa sconosciuto: '%1'.").arg(DeviceType));
  }
}

// These tests also accept derived classes, and a null object gives false.
bool IsReportBand(const QObject* o) { return qobject_cast<const TXBand*>(o) != nullptr; }
bool IsReportRegion(const QObject* o) { return qobject_cast<const TXRegion*>(o) != nullptr; }
bool IsReportLabel(const QObject* o) { return qobject_cast<const TXLabel*>(o) != nullptr; }
bool IsReportDBText(const QObject* o) { return qobject_cast<const TXDBTextBase*>(o) != nullptr; }

// ---------------------------------------------------------------------------
// Printers and devices

QStringList TQtPrinterList::Names() const { return QPrinterInfo::availablePrinterNames(); }
QString TQtPrinterList::DefaultName() const { return QPrinterInfo::defaultPrinterName(); }

void TXPrinters::SetList(std::shared_ptr<IXPrinterList> list) {
  list_ = std::move(list);
  // -2 means that nothing has been chosen yet and CurrentIndex follows the system default; -1
  // means no printer at all.
  current_ = -2;
  outputFile_.clear();
}
QStringList TXPrinters::Names() const {
  if (!list_) return {};
  return list_->Names();
}
int TXPrinters::IndexOf(const QString& name) const {
  if (name.isEmpty()) return -1;
  return int(Names().indexOf(name));
}
int TXPrinters::CurrentIndex() const {
  if (current_ != -2) return current_;
  return list_ ? IndexOf(list_->DefaultName()) : -1;
}
// An index outside the list is stored as -1, which also stops the fallback to the default printer.
void TXPrinters::SetCurrentIndex(int index) { current_ = index >= 0 && index < Names().size() ? index : -1; }
QString TXPrinters::CurrentName() const {
  const int i = CurrentIndex();
  const QStringList names = Names();
  // The choice is kept as an index while the list is asked for anew each time, so the range is
  // checked again in case it has become shorter.
  return i >= 0 && i < names.size() ? names[i] : QString();
}

std::function<int(QPrintDialog&)>& ImpostaStampanteRunner() {
  static std::function<int(QPrintDialog&)> run;
  // When set, this function is called in place of the dialog's own exec() and its result is used
  // as the dialog's.
  return run;
}

bool ImpostaStampante(QWidget* parent) {
  TXPrinters& printers = Printers();
  QPrinter printer(QPrinter::HighResolution);
  // A PDF file chosen earlier takes precedence over the current printer, as it does in
  // PrintArchiveOnPrinter.
  if (!printers.OutputFile().isEmpty()) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(printers.OutputFile());
  } else if (!printers.CurrentName().isEmpty()) {
    printer.setPrinterName(printers.CurrentName());
  }
  QPrintDialog dialog(&printer, parent);
  dialog.setWindowTitle(QStringLiteral("Imposta stampante"));
  // The setup form: the printer and its settings, no pages to choose.
  dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
  const int result = ImpostaStampanteRunner() ? ImpostaStampanteRunner()(dialog) : dialog.exec();
  // Cancelling leaves the stored printer and output file as they were.
  if (result != QDialog::Accepted) return false;
  if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
    printers.SetOutputFile(printer.outputFileName());
  } else {
    // Choosing a real printer must clear the file, or later prints would still go to the PDF.
    printers.SetOutputFile(QString());
    printers.SetCurrentIndex(printers.IndexOf(printer.printerName()));
  }
  return true;
}

QString MessaggioStampanteNonTrovata() {
  if (Printers().Names().isEmpty())
    return QStringLiteral(
        "Nessuna stampante installata: per stampare su file PDF sceglierlo in \"Imposta "
        "stampante...\" del menu File.");
  return QStringLiteral("Stampante non trovata: sceglierne una in \"Imposta stampante...\" del menu File.");
}

QString TestoNessunaStampante() { return QStringLiteral("Nessuna stampante installata su questo computer"); }

TXPrinters& Printers() {
  static TXPrinters printers = [] {
    TXPrinters p;
    p.SetList(std::make_shared<TQtPrinterList>());
    return p;
  }();
  return printers;
}

TXReportDevices& ReportDevices() {
  static TXReportDevices devices;
  return devices;
}

std::unique_ptr<IXPrintProgress> OpenPrintProgress(bool show, const QString& device) {
  // No progress object is returned if it is not wanted or no dialog is installed, so callers must
  // test for null.
  if (!show || !ReportDevices().CancelDialog) return nullptr;
  return ReportDevices().CancelDialog(device, true);
}

bool PrintArchiveOnPrinter(const TXPageArchive& archive, const TXPrinterSetup& setup, bool showPrintDialog,
                           bool showCancelDialog) {
  TXReportDevices& devices = ReportDevices();
  // A printer named in the setup and present in the list overrides both the current printer and
  // the chosen PDF file. An unknown name falls back to them without an error.
  const bool own = Printers().IndexOf(setup.PrinterName) >= 0;
  const QString name = own ? setup.PrinterName : Printers().CurrentName();
  // The printer setup may have chosen a PDF file for the run's prints.
  const QString file = own ? QString() : Printers().OutputFile();
  // A PrintOut hook takes over the output, so with it a missing printer is no error.
  if (name.isEmpty() && file.isEmpty() && !devices.PrintOut) throw XException(MessaggioStampanteNonTrovata());
  QPrinter printer(QPrinter::HighResolution);
  if (!file.isEmpty()) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
  } else if (!name.isEmpty()) {
    printer.setPrinterName(name);
  }
  printer.setDocName(archive.documentName.isEmpty() ? setup.DocumentName : archive.documentName);
  printer.setCopyCount(std::max(1, setup.Copies));
  // False means only that the print dialog was refused. Cancelling during the print leaves as
  // EAbort instead.
  if (showPrintDialog && devices.PrintDialog && !devices.PrintDialog(printer)) return false;
  // The total is known here: the cancel dialog shows "Stampo la pagina n su m".
  std::unique_ptr<IXPrintProgress> progress = OpenPrintProgress(showCancelDialog, QStringLiteral("Printer"));
  auto beforePage = [&](int p) {
    if (!progress) return;
    progress->Progress(QStringLiteral("Stampo la pagina %1 su %2").arg(p).arg(archive.PageCount()));
    if (progress->Cancelled()) throw EAbort();
  };
  if (devices.PrintOut) {
    // The hook takes the whole archive at once, so progress for all pages runs beforehand and a
    // cancel prevents the hand-over.
    for (int p = 1; p <= archive.PageCount(); ++p) beforePage(p);
    devices.PrintOut(archive, printer);
  } else {
    PrintArchiveToPrinter(archive, printer, beforePage);
  }
  return true;
}

void TXArchiveReader::Print() {
  if (ArchiveFileName.isEmpty()) throw XException(QStringLiteral("Manca il nome dell'archivio di stampa."));
  TXPageArchive archive;
  // The archive is loaded before the device is looked at, so an unreadable file is reported first.
  // Only the printer and the screen are accepted here.
  archive.Load(ArchiveFileName);
  const QString device = DeviceType.trimmed();
  if (device.compare(QLatin1String("Printer"), Qt::CaseInsensitive) == 0) {
    PrintArchiveOnPrinter(archive, PrinterSetup, ShowPrintDialog, ShowCancelDialog);
  } else if (device.compare(QLatin1String("Screen"), Qt::CaseInsensitive) == 0) {
    if (!ReportDevices().Preview) throw XException(QStringLiteral("L'anteprima di stampa non è disponibile."));
    TXPreviewSource source;
    // The name stored in the archive wins, and the setup's name is used only when it is empty.
    source.documentName = archive.documentName.isEmpty() ? PrinterSetup.DocumentName : archive.documentName;
    source.archiveFileName = ArchiveFileName;
    source.textSearch = TextSearchSettings;
    ReportDevices().Preview(archive, source);
  } else {
    throw XException(QStringLiteral("Dispositivo di stampa sconosciuto: '%1'.").arg(DeviceType));
  }
}
