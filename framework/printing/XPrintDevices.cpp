/*
 * Exports a saved print archive as PDF, XLSX, HTML or plain text. A report is first printed to a
 * temporary archive, while an existing archive is used directly; Print then looks up the device
 * registered for the requested type, whose Execute loads the archive and calls that format's
 * writer. The registered types come from one database row, read once when CreaPrintDevices builds
 * the shared instance, and must be loaded before Print is used. The writers share the page range
 * rules, and the text and spreadsheet ones rebuild lines from the positions of the drawn items.
 * Errors travel as XException, until Print turns those of the export into a message and a false
 * result.
 */
#include "framework/printing/XPrintDevices.h"

#include <xlsxwriter.h>

#include <QBuffer>
#include <QDesktopServices>
#include <QFile>
#include <QSqlQuery>
#include <QTextStream>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/printing/XReport.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/XFolders.h"

namespace {

// The pages a range asks for, 0-based; 0 and 0 (or any bound out of the
// print) falls back to its end of the print.
std::vector<int> Pagine(const TXPageArchive& archive, int daPagina, int aPagina) {
  // With 10 pages, 0 and 0 give indexes 0 to 9, and 3 and 99 give 2 to 9. A first page past the
  // end isn't pulled back: 12 and 0 give an empty range and throw, as does an archive without
  // pages. Callers can therefore count on at least one valid index.
  const int n = archive.PageCount();
  int from = daPagina > 0 ? daPagina : 1;
  int to = aPagina > 0 ? std::min(aPagina, n) : n;
  std::vector<int> out;
  for (int p = from; p <= to; ++p) out.push_back(p - 1);
  if (out.empty())
    throw XException(
        QStringLiteral("Nessuna pagina da esportare nell'intervallo indicato (%1 - %2).").arg(daPagina).arg(aPagina));
  return out;
}

QString HtmlEscape(const QString& s) { return s.toHtmlEscaped(); }

// QString::number writes a decimal point whatever the locale, which CSS needs: 12.5 gives
// "12.50mm".
QString Mm(double v) { return QString::number(v, 'f', 2) + QStringLiteral("mm"); }

// The text items of a page (and its check boxes when asked) by line: an item
// belongs to the line it starts in (within half its own height of the line's
// first item); each line left to right.
std::vector<std::vector<const TXDrawItem*>> LineeTesto(const TXPageArchive& archive, int page, bool caselle = false) {
  // The result points into the archive's own items, so the archive must outlive it and stay
  // unchanged.
  std::vector<const TXDrawItem*> items;
  for (const TXDrawItem& it : archive.pages.at(page).items)
    if ((it.kind == TXDrawKind::Text && !it.text.trimmed().isEmpty()) || (caselle && it.kind == TXDrawKind::CheckBox))
      items.push_back(&it);
  std::stable_sort(items.begin(), items.end(),
                   [](const TXDrawItem* a, const TXDrawItem* b) { return a->rect.top() < b->rect.top(); });
  std::vector<std::vector<const TXDrawItem*>> lines;
  double lineTop = 0;
  for (const TXDrawItem* it : items) {
    // The distance is measured from the line's first item, not from the previous one, so a
    // staircase of items can't drift into one line. With a line at 20, an item 4 high joins at
    // 21.5 (1.5 is within 2) and opens a new line at 22.5. The minimum of 0.5 covers very flat
    // items.
    if (lines.empty() || it->rect.top() - lineTop > std::max(0.5, it->rect.height() / 2)) {
      lines.emplace_back();
      lineTop = it->rect.top();
    }
    lines.back().push_back(it);
  }
  // Items were gathered by top edge, so each line still needs its own order by left edge; the
  // stable sort keeps items with the same left edge in their earlier order.
  for (auto& line : lines)
    std::stable_sort(line.begin(), line.end(),
                     [](const TXDrawItem* a, const TXDrawItem* b) { return a->rect.left() < b->rect.left(); });
  return lines;
}

}  // namespace

// The name is used in error texts; a value outside the enumeration is shown as its number, so the
// message still says what was asked for.
QString NomeTipoExport(TMornavoType tipo) {
  switch (tipo) {
    case etPDF: return QStringLiteral("etPDF");
    case etExcel: return QStringLiteral("etExcel");
    case etWord: return QStringLiteral("etWord");
    case etHTML: return QStringLiteral("etHTML");
    case etTXT: return QStringLiteral("etTXT");
  }
  return QString::number(int(tipo));
}

QString DescrizioneTipoExport(TMornavoType tipo) {
  switch (tipo) {
    case etPDF: return QStringLiteral("Acrobat");
    case etExcel: return QStringLiteral("Excel");
    case etWord: return QStringLiteral("Word");
    case etHTML: return QStringLiteral("HTML");
    case etTXT: return QStringLiteral("File di testo");
  }
  return QString();
}

QString EstensioneTipoExport(TMornavoType tipo) {
  switch (tipo) {
    case etPDF: return QStringLiteral("pdf");
    // The workbook written is XLSX: a ".xls" name would be refused by spreadsheet programs.
    case etExcel: return QStringLiteral("xlsx");
    case etWord: return QStringLiteral("rtf");
    case etHTML: return QStringLiteral("htm");
    case etTXT: return QStringLiteral("txt");
  }
  return QString();
}

// Check boxes are left out here. Each text has its inner breaks and runs of blanks reduced to one
// space, so a drawn line stays one line of output: "Totale" and "12,50" give "Totale 12,50".
QStringList RigheTestoPagina(const TXPageArchive& archive, int page) {
  QStringList out;
  for (const auto& line : LineeTesto(archive, page)) {
    QStringList parts;
    for (const TXDrawItem* it : line) parts << it->text.simplified();
    out << parts.join(QLatin1Char(' '));
  }
  return out;
}

// The PDF printer takes a whole archive, so the chosen pages are copied into a smaller one. Just
// paper size, document name and pages are carried over; anything else the PDF comes to depend on
// must be copied here as well.
void EsportaArchivioPdf(const TXPageArchive& archive, const QString& file, int daPagina, int aPagina) {
  TXPageArchive part;
  part.paperSize = archive.paperSize;
  part.documentName = archive.documentName;
  for (int p : Pagine(archive, daPagina, aPagina)) part.pages.push_back(archive.pages.at(p));
  PrintArchiveToPdf(part, file, archive.documentName);
}

namespace {

// The left edges of a page's column captions, left to right.
std::vector<double> ColonneDidascalie(const TXArchivePage& page) {
  std::vector<double> lefts;
  for (const TXDrawItem& it : page.items)
    if (it.caption && it.kind == TXDrawKind::Text && !it.text.trimmed().isEmpty()) lefts.push_back(it.rect.left());
  // Sorting comes first because std::unique compares neighbours. Edges closer than 0.5 count as
  // one column: 10.0, 10.3 and 40.0 leave 10.0 and 40.0.
  std::sort(lefts.begin(), lefts.end());
  lefts.erase(std::unique(lefts.begin(), lefts.end(), [](double a, double b) { return std::abs(a - b) < 0.5; }),
              lefts.end());
  return lefts;
}

}  // namespace

// Puts all pages on one sheet, one below the other. The range is resolved before the workbook is
// created, so an empty range throws with nothing to release.
void EsportaArchivioXlsx(const TXPageArchive& archive, const QString& file, int daPagina, int aPagina) {
  const std::vector<int> pages = Pagine(archive, daPagina, aPagina);
  const QByteArray path = QFile::encodeName(file);
  lxw_workbook* wb = workbook_new(path.constData());
  if (!wb) throw XException(QStringLiteral("Impossibile creare il file '%1'.").arg(file));
  lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
  // The row counter runs on across pages; columns also outlives a page, for those without captions
  // of their own.
  lxw_row_t row = 0;
  std::vector<int> widths;
  std::vector<double> columns;
  for (int p : pages) {
    // A page without captions keeps the columns of the page before.
    if (std::vector<double> own = ColonneDidascalie(archive.pages.at(p)); !own.empty()) columns = std::move(own);
    for (const auto& line : LineeTesto(archive, p, true)) {
      // Each text goes in the column of the caption it falls under (from the
      // caption's left edge to the next one's); without captions, each text
      // of the line in the next cell; the page footer in the first column.
      std::vector<QStringList> cells;
      for (const TXDrawItem* it : line) {
        // An unticked box gives an empty text: nothing is written for it, yet it still takes its
        // place among the cells, so on a page without columns the texts to its right don't shift.
        const QString text =
            it->kind == TXDrawKind::CheckBox ? (it->checked ? QStringLiteral("X") : QString()) : it->text.simplified();
        size_t col = cells.size();
        if (it->pageFooter) {
          col = 0;
        } else if (!columns.empty()) {
          // With column edges 10, 40 and 80, a text at 39.6 goes to the second column thanks to
          // the 0.5 tolerance, one at 5 to the first and one at 95 to the last.
          col = 0;
          while (col + 1 < columns.size() && it->rect.left() >= columns[col + 1] - 0.5) ++col;
        }
        // Skipped columns become empty lists, which the writing loop passes over. Texts that land
        // in the same column are joined with a space.
        if (cells.size() <= col) cells.resize(col + 1);
        if (!text.isEmpty()) cells[col] << text;
      }
      bool written = false;
      for (size_t c = 0; c < cells.size(); ++c) {
        if (cells[c].isEmpty()) continue;
        const QString text = cells[c].join(QLatin1Char(' '));
        if (widths.size() <= c) widths.resize(c + 1, 0);
        widths[c] = std::max(widths[c], int(text.size()));
        // Values are written as strings, numbers and dates included, so the sheet shows them
        // exactly as printed and not as values to calculate with.
        worksheet_write_string(ws, row, lxw_col_t(c), text.toUtf8().constData(), nullptr);
        written = true;
      }
      // The row moves on just when something was written, so a line of unticked boxes leaves no
      // blank row.
      if (written) ++row;
    }
  }
  // Widths are in characters: the longest text plus 2, held between 8 and 60. A longest text of 3
  // gives 8, one of 20 gives 22 and one of 100 gives 60.
  for (size_t c = 0; c < widths.size(); ++c)
    worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), std::clamp(widths[c] + 2, 8, 60), nullptr);
  // The file is written by this call, which is where a full disk or a locked file shows up. It
  // also frees the workbook, so wb must not be used afterwards.
  const lxw_error err = workbook_close(wb);
  if (err != LXW_NO_ERROR)
    throw XException(
        QStringLiteral("Impossibile scrivere il file '%1': %2").arg(file, QString::fromUtf8(lxw_strerror(err))));
}

// Each page becomes a block of the paper's size, with its items placed absolutely in millimetres
// from the page corner. Items are written in archive order, so a later one covers an earlier one
// just as in the print.
void EsportaArchivioHtml(const TXPageArchive& archive, const QString& file, int daPagina, int aPagina) {
  const std::vector<int> pages = Pagine(archive, daPagina, aPagina);
  QString html;
  QTextStream out(&html);
  out << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" << HtmlEscape(archive.documentName)
      << "</title>\n<style>.pagina{position:relative;background:#fff;margin:8px auto;border:1px solid #999;"
         "overflow:hidden}.pagina div,.pagina img{position:absolute;box-sizing:border-box}"
         "body{background:#ddd}</style></head><body>\n";
  for (int p : pages) {
    out << "<div class=\"pagina\" style=\"width:" << Mm(archive.paperSize.width())
        << ";height:" << Mm(archive.paperSize.height()) << "\">\n";
    for (const TXDrawItem& it : archive.pages.at(p).items) {
      // CSS rejects negative lengths, so a width or height below zero is written as 0.
      const QString box = QStringLiteral("left:%1;top:%2;width:%3;height:%4;")
                              .arg(Mm(it.rect.left()), Mm(it.rect.top()), Mm(std::max(0.0, it.rect.width())),
                                   Mm(std::max(0.0, it.rect.height())));
      switch (it.kind) {
        case TXDrawKind::Text: {
          // The font name is escaped because it stands inside a double-quoted attribute.
          QString style = box + QStringLiteral("font-family:'%1';font-size:%2pt;color:%3;")
                                    .arg(HtmlEscape(it.fontName))
                                    .arg(it.fontSize)
                                    .arg(it.color.name());
          if (it.bold) style += QStringLiteral("font-weight:bold;");
          if (it.italic) style += QStringLiteral("font-style:italic;");
          if (it.underline) style += QStringLiteral("text-decoration:underline;");
          if (it.alignment & Qt::AlignRight)
            style += QStringLiteral("text-align:right;");
          else if (it.alignment & Qt::AlignHCenter)
            style += QStringLiteral("text-align:center;");
          // Both values keep the text's own blanks and line breaks; they differ in whether a long
          // line may also wrap at the edge of its box.
          style += it.wordWrap ? QStringLiteral("white-space:pre-wrap;") : QStringLiteral("white-space:pre;");
          out << "<div style=\"" << style << "\">" << HtmlEscape(it.text) << "</div>\n";
          break;
        }
        case TXDrawKind::Line: {
          // A line is an empty block with one visible border, since the border's thickness can
          // carry the pen width. The longer side decides the direction: 50 by 0 is drawn as a top
          // border, 0 by 50 as a left border. Equal sides count as vertical.
          const bool horizontal = it.rect.height() < it.rect.width();
          const QString line = horizontal ? QStringLiteral("left:%1;top:%2;width:%3;height:0;border-top:%4 solid %5;")
                                                .arg(Mm(it.rect.left()), Mm(it.rect.top()), Mm(it.rect.width()),
                                                     Mm(it.penWidth), it.color.name())
                                          : QStringLiteral("left:%1;top:%2;width:0;height:%3;border-left:%4 solid %5;")
                                                .arg(Mm(it.rect.left()), Mm(it.rect.top()), Mm(it.rect.height()),
                                                     Mm(it.penWidth), it.color.name());
          out << "<div style=\"" << line << "\"></div>\n";
          break;
        }
        case TXDrawKind::Box:
          // A fill with alpha 0 writes no background, so what lies under the box stays visible.
          // Other fills are written without their alpha, that is, as solid colours.
          out << "<div style=\"" << box << "border:" << Mm(it.penWidth) << " solid " << it.color.name() << ";"
              << (it.fill.alpha() > 0 ? QStringLiteral("background:%1;").arg(it.fill.name()) : QString())
              << "\"></div>\n";
          break;
        case TXDrawKind::CheckBox:
          out << "<div style=\"" << box << "border:" << Mm(it.penWidth) << " solid " << it.color.name()
              << ";text-align:center;line-height:1\">" << (it.checked ? "&#10003;" : "") << "</div>\n";
          break;
        case TXDrawKind::Picture: {
          if (it.picture.isNull()) break;
          QByteArray png;
          // The picture is encoded as PNG in memory and embedded in the page, so the export stays
          // a single file that can be moved or mailed.
          QBuffer buffer(&png);
          buffer.open(QIODevice::WriteOnly);
          it.picture.save(&buffer, "PNG");
          out << "<img style=\"" << box << "\" src=\"data:image/png;base64," << png.toBase64() << "\" alt=\"\">\n";
          break;
        }
      }
    }
    out << "</div>\n";
  }
  out << "</body></html>\n";
  // The stream may still be holding text, so it is flushed before the string is read.
  out.flush();
  QFile f(file);
  // The bytes are UTF-8, as the page's charset declaration says. The file is opened after the
  // whole page has been built, so an error while building leaves an existing file untouched at
  // this point.
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(html.toUtf8()) < 0)
    throw XException(QStringLiteral("Impossibile scrivere il file '%1'.").arg(file));
}

void EsportaArchivioTesto(const TXPageArchive& archive, const QString& file, int daPagina, int aPagina) {
  // The text is collected before the file is opened, so an invalid range throws first. Lines end
  // in CR LF and are UTF-8; pages follow one another without a separator.
  QByteArray text;
  for (int p : Pagine(archive, daPagina, aPagina))
    for (const QString& line : RigheTestoPagina(archive, p)) text += line.toUtf8() + "\r\n";
  QFile f(file);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) < 0)
    throw XException(QStringLiteral("Impossibile scrivere il file '%1'.").arg(file));
}

// The requested type alone selects the writer; the device's library name plays no part. The
// archive is loaded afresh on each call.
void TXExternDevice::Execute(const QString& raf, const QString& output, TMornavoType tipo, int daPagina,
                             int aPagina) const {
  TXPageArchive archive;
  archive.Load(raf);
  switch (tipo) {
    case etPDF: EsportaArchivioPdf(archive, output, daPagina, aPagina); return;
    case etExcel: EsportaArchivioXlsx(archive, output, daPagina, aPagina); return;
    case etHTML: EsportaArchivioHtml(archive, output, daPagina, aPagina); return;
    case etTXT: EsportaArchivioTesto(archive, output, daPagina, aPagina); return;
    // Leaves the switch for the exception below, as does a value outside the enumeration.
    case etWord: break;
  }
  throw XException(QStringLiteral("Esportazione %1 non disponibile.").arg(NomeTipoExport(tipo)));
}

// Fills the type-to-device map from one row of ExportDevices. The first call counts: a later one
// returns at once, even with another database. After a failure the object still counts as
// initialized, so queries answer from whatever was registered so far instead of throwing.
void TXPrintDevices::Initialize(TXDatabase* login) {
  if (FInitialized) return;
  FInitialized = true;  // a failure is not tried again by later calls
  try {
    TXDatabase* db = login ? login : BRVSession().GetDatabaseByName(QStringLiteral("DBLogon"));
    if (!db) throw XException(QStringLiteral("Il database di accesso non è disponibile."));
    QSqlQuery q = db->ExecSQL(
        QStringLiteral("SELECT AcrobatLibrary, ExcelLibrary, WordLibrary, HTMLLibrary, TextLibrary FROM ExportDevices "
                       "WHERE IdExportDevices = 0"));
    // A missing row isn't an error; it leaves no export type active.
    if (!q.next()) return;
    // The order must follow the columns of the SELECT, as value(i) is matched to kinds[i] by
    // position.
    const TMornavoType kinds[] = {etPDF, etExcel, etWord, etHTML, etTXT};
    for (int i = 0; i < 5; ++i) {
      const QString name = q.value(i).toString().trimmed();
      // No device of ours writes the word processor's format.
      if (name.isEmpty() || kinds[i] == etWord || FPrintDeviceList.count(kinds[i])) continue;
      // Types that name the same library, upper or lower case aside, share one device: "LibA" for
      // PDF and "liba" for HTML create one object and two map entries. FExternDevices owns the
      // objects; the map's plain pointers stay valid when the vector grows, because the
      // unique_ptrs move and not the devices.
      TXExternDevice* device = nullptr;
      for (auto& d : FExternDevices)
        if (d->LibraryName().compare(name, Qt::CaseInsensitive) == 0) device = d.get();
      if (!device) {
        FExternDevices.push_back(std::make_unique<TXExternDevice>(name));
        device = FExternDevices.back().get();
      }
      FPrintDeviceList[kinds[i]] = device;
    }
  } catch (const std::exception& e) {
    // An XException gives its own message, others the UTF-8 text of what(). Rethrowing as
    // XException lets callers handle one type for both.
    const auto* x = dynamic_cast<const XException*>(&e);
    throw XException(QStringLiteral("Errore durante l'inizializzazione del \"Print Devices\":\r\r") +
                     (x ? x->Message() : QString::fromUtf8(e.what())));
  }
}

void TXPrintDevices::CheckInitialized() const {
  if (!FInitialized) throw XException(QStringLiteral("Il \"Print Devices\" non è stato inizializzato"));
}

bool TXPrintDevices::GetActive(TMornavoType tipo) const {
  CheckInitialized();
  return FPrintDeviceList.count(tipo) > 0;
}

// Counts active types, not libraries: one library that serves PDF, HTML and text counts as 3.
int TXPrintDevices::DevicesCount() const {
  CheckInitialized();
  return int(FPrintDeviceList.size());
}

// Returns null for a type that isn't registered and doesn't check the initialization; callers do
// that first. The object stays owned by this instance.
const TXExternDevice* TXPrintDevices::Device(TMornavoType tipo) const {
  const auto it = FPrintDeviceList.find(tipo);
  return it == FPrintDeviceList.end() ? nullptr : it->second;
}

// Prints the report into a temporary archive and exports that. The report's output settings are
// borrowed for the time of the print and given back whether it succeeds or throws.
bool TXPrintDevices::Print(TXReport& report, const QString& fileDest, TMornavoType tipo, int daPagina, int aPagina) {
  CheckInitialized();
  const QString raf = CartelleSpeciali().NomeFileTemporaneo(QStringLiteral("raf"), QString());
  if (raf.isEmpty()) throw XException(QStringLiteral("Impossibile creare il file temporaneo della stampa."));
  // Deletes the temporary archive on every way out, exceptions included. As a local object it is
  // destroyed after the nested Print in the return statement has finished reading the file.
  struct RemoveAtEnd {
    QString file;
    ~RemoveAtEnd() { QFile::remove(file); }
  } remove{raf};
  // A further report property changed for this print must be saved here and restored in both
  // places below, in the catch block and after it.
  const QString device = report.DeviceType;
  const QString archiveName = report.ArchiveFileName;
  const bool printDialog = report.ShowPrintDialog;
  report.DeviceType = QStringLiteral("ArchiveFile");
  report.ArchiveFileName = raf;
  report.ShowPrintDialog = false;
  try {
    report.Print();
  } catch (...) {
    report.DeviceType = device;
    report.ArchiveFileName = archiveName;
    report.ShowPrintDialog = printDialog;
    throw;
  }
  report.DeviceType = device;
  report.ArchiveFileName = archiveName;
  report.ShowPrintDialog = printDialog;
  // The exported file isn't opened on this route; a caller who wants that can use
  // ApriFileEsportato.
  return Print(raf, fileDest, tipo, false, daPagina, aPagina);
}

// Problems are reported in two ways: a missing initialization or an unregistered type throws,
// while an XException raised during the export is shown to the user and answered with false. Other
// exceptions pass through to the caller.
bool TXPrintDevices::Print(const QString& fileSrc, const QString& fileDest, TMornavoType tipo, bool visualizza,
                           int daPagina, int aPagina) {
  CheckInitialized();
  const TXExternDevice* device = Device(tipo);
  if (!device)
    throw XException(QStringLiteral("Il device indicato \"%1\" non è stato trovato nel \"Print Devices\".")
                         .arg(NomeTipoExport(tipo)));
  try {
    device->Execute(fileSrc, fileDest, tipo, daPagina, aPagina);
  } catch (const XException& e) {
    QFile::remove(fileDest);  // no half-written file is left under the user's name
    MostraMessaggio(QStringLiteral("Errore in esportazione stampa: \r\r") + e.Message(), mtWarning, {mbOK});
    return false;
  }
  // Reached after a successful export. A file that then can't be opened gives a warning of its
  // own, and the result stays true.
  if (visualizza) ApriFileEsportato(fileDest);
  return true;
}

// A hook, when set, replaces the desktop call altogether and its answer counts as the outcome.
// fromLocalFile turns the path into a proper file URL, with blanks and special characters handled.
void ApriFileEsportato(const QString& file) {
  const bool opened = PrintDevicesHooks().ApriFile ? PrintDevicesHooks().ApriFile(file)
                                                   : QDesktopServices::openUrl(QUrl::fromLocalFile(file));
  if (!opened)
    MostraMessaggio(QStringLiteral("Errore in apertura file '") + file +
                        QStringLiteral("'. L'estensione del file non è associata con nessuna applicazione "
                                       "oppure il file è inesistente!"),
                    mtWarning, {mbOK});
}

namespace {
// Returns the owning pointer by reference, so that the functions below can create, read and
// release the same instance. Being a local static, it is set up at first use and doesn't depend on
// the start-up order of other files.
std::unique_ptr<TXPrintDevices>& Instance() {
  static std::unique_ptr<TXPrintDevices> devices;
  return devices;
}
}  // namespace

// Null before CreaPrintDevices has run and after LiberaPrintDevices.
TXPrintDevices* PrintDevices() { return Instance().get(); }

// The login database matters to the call that creates the instance and is ignored afterwards. The
// instance is stored before it is initialized: if Initialize throws, this call passes the error
// on, but the next one returns the stored object without trying again.
TXPrintDevices& CreaPrintDevices(TXDatabase* login) {
  if (!Instance()) {
    Instance() = std::make_unique<TXPrintDevices>();
    Instance()->Initialize(login);
  }
  return *Instance();
}

// Pointers and references obtained earlier, devices included, are invalid after this. The next
// CreaPrintDevices reads the table again, which is also how a failed initialization can be
// repeated.
void LiberaPrintDevices() { Instance().reset(); }

// Kept apart from the shared instance, so the hooks can be set before it exists and remain in
// force after it is released.
TXPrintDevicesHooks& PrintDevicesHooks() {
  static TXPrintDevicesHooks hooks;
  return hooks;
}
