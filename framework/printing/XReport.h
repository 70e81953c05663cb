#pragma once
// The report layer: a report is defined in code as bands holding elements
// (labels, data texts, lines, boxes, check boxes, pictures, sums, sub-reports),
// measured in millimetres on an A4 page. Rendering walks the data pipeline and
// paginates onto a page archive of our own (each page a list of drawn items),
// which is saved and read with QDataStream (".raf") and painted by one routine
// on the screen, on QPdfWriter and on QPrinter.
//
// The rules here need no widget: tests render a report and read the archive
// or the PDF.

#include <QColor>
#include <QDate>
#include <QFont>
#include <QImage>
#include <QMarginsF>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>
#include <vector>

class QDataStream;
class QPainter;
class QPrinter;
class QPrintDialog;
class QWidget;
class TDataSet;
class TDataSource;
class TXField;

// ---------------------------------------------------------------------------
// Page archive

enum class TXDrawKind : quint8 { Text = 0, Line = 1, Box = 2, Picture = 3, CheckBox = 4 };

// One drawn item; the rectangle in millimetres from the paper's top-left
// corner (a line runs from its top-left to its bottom-right corner).
struct TXDrawItem {
  TXDrawKind kind = TXDrawKind::Text;
  QRectF rect;
  QString text;
  QString fontName = QStringLiteral("Arial");
  double fontSize = 10;  // points
  bool bold = false, italic = false, underline = false;
  int alignment = Qt::AlignLeft | Qt::AlignTop;
  bool wordWrap = false;
  double penWidth = 0.2;  // millimetres
  QColor color = Qt::black;
  QColor fill = Qt::transparent;
  QImage picture;
  bool checked = false;
  // A text of a column-header band: its left edge opens a column of the
  // spreadsheet export.
  bool caption = false;
  // A text of the page-footer band: the spreadsheet export writes it in the
  // first column, whatever caption it falls under.
  bool pageFooter = false;

  QFont Font() const;
};

struct TXArchivePage {
  QVector<TXDrawItem> items;
};

// The rendered pages of one print.
class TXPageArchive {
 public:
  QSizeF paperSize{210, 297};  // millimetres
  QString documentName;
  QVector<TXArchivePage> pages;

  int PageCount() const { return int(pages.size()); }
  // Every text item of a page, in drawing order.
  QStringList Texts(int page) const;

  // ".raf" file: a magic, a version, then the pages. Errors raise XException.
  void Save(const QString& path) const;
  void Load(const QString& path);
  void Write(QDataStream& out) const;
  void Read(QDataStream& in);
};

// Draws a page on any painter whose device reports its resolution (screen
// widget, QImage with dots per metre, QPdfWriter, QPrinter); millimetres map
// to device pixels by the device's logical resolution, and the painter's own
// transformation (a preview's zoom) applies on top.
void PaintArchivePage(QPainter& painter, const TXArchivePage& page);
// A page as an image at the given resolution (white paper).
QImage RenderArchivePage(const TXPageArchive& archive, int page, int dpi);
// The whole archive into a PDF file (fonts embedded by Qt).
void PrintArchiveToPdf(const TXPageArchive& archive, const QString& path, const QString& title = {});
// The whole archive on a printer set up by the caller (full page, copies).
// `beforePage` runs before each page (1-based) is drawn; it may raise to stop.
void PrintArchiveToPrinter(const TXPageArchive& archive, QPrinter& printer,
                           const std::function<void(int page)>& beforePage = {});

// ---------------------------------------------------------------------------
// Data pipelines

// The rows a report walks. A report without a pipeline prints its detail once.
class TXDataPipeline : public QObject {
  Q_OBJECT
 public:
  explicit TXDataPipeline(QObject* parent = nullptr) : QObject(parent) {}
  QString UserName;
  virtual void First() = 0;
  virtual void Next() = 0;
  virtual bool Eof() const = 0;
  // Back one row (a group footer prints with its group's last row).
  virtual void Prior() = 0;
  // The field the layouts name `alias`, or null.
  virtual TXField* FieldByAlias(const QString& alias) const = 0;
  // The dataset behind, when it is a database pipeline.
  virtual TDataSet* DataSet() const { return nullptr; }
  QVariant Value(const QString& alias) const;
};

// The pack's database pipeline: over a data source's dataset; a field's alias
// is its display label.
class TXDBPipelineBase : public TXDataPipeline {
  Q_OBJECT
 public:
  explicit TXDBPipelineBase(QObject* parent = nullptr) : TXDataPipeline(parent) {}
  TDataSource* DataSource = nullptr;
  TDataSet* DataSet() const override;
  void First() override;
  void Next() override;
  bool Eof() const override;
  void Prior() override;
  TXField* FieldByAlias(const QString& alias) const override;
  virtual QString FieldAlias(const TXField* field) const;
};

// ---------------------------------------------------------------------------
// Components

class TXReport;
class TXBand;
class TXReportGroup;
class TXRenderer;

struct TXFontSpec {
  QString name = QStringLiteral("Arial");
  double size = 10;
  bool bold = false, italic = false, underline = false;
  QColor color = Qt::black;
  QFont Font() const;
};

// An element of a band or region; Bounds in millimetres from the top-left
// corner of its band or region. The user name is how layouts and code find it.
class TXReportComponent : public QObject {
  Q_OBJECT
 public:
  explicit TXReportComponent(QObject* parent);
  QString UserName;
  QRectF Bounds;
  bool Visible = true;
  // Runs before the element prints (each time): may change what it shows or hide it.
  std::function<void(TXReportComponent&)> BeforePrint;

  // The first report up the parent chain (a sub-report's own report for its elements).
  TXReport* Report() const;
  TXBand* Band() const;

  // Height the element takes when it prints now (stretching texts grow).
  virtual double PrintHeight(TXRenderer& r);
  // Adds the element's items at `origin` (its container's corner, millimetres).
  virtual void Print(TXRenderer& r, QPointF origin, double height) = 0;
};

// A container of elements inside a band, with its own visibility.
class TXRegion : public TXReportComponent {
  Q_OBJECT
 public:
  explicit TXRegion(QObject* parent) : TXReportComponent(parent) {}
  bool Stretch = false;
  std::vector<TXReportComponent*> Elements() const;
  double PrintHeight(TXRenderer& r) override;
  void Print(TXRenderer& r, QPointF origin, double height) override;
};

class TXCustomText : public TXReportComponent {
  Q_OBJECT
 public:
  explicit TXCustomText(QObject* parent) : TXReportComponent(parent) {}
  TXFontSpec Font;
  int Alignment = Qt::AlignLeft | Qt::AlignTop;
  bool WordWrap = false;
  bool Stretch = false;  // with WordWrap, the height grows to the text
  virtual QString Text(TXRenderer& r) = 0;
  double PrintHeight(TXRenderer& r) override;
  void Print(TXRenderer& r, QPointF origin, double height) override;
};

class TXLabel : public TXCustomText {
  Q_OBJECT
 public:
  explicit TXLabel(QObject* parent) : TXCustomText(parent) {}
  QString Caption;
  QString Text(TXRenderer&) override { return Caption; }
};

// The pack's data text: one field of a pipeline.
class TXDBTextBase : public TXCustomText {
  Q_OBJECT
 public:
  explicit TXDBTextBase(QObject* parent) : TXCustomText(parent) {}
  TXDataPipeline* DataPipeline = nullptr;
  QString DataField;
  QString DisplayFormat;
  std::function<void(TXDBTextBase&, QString& text)> OnGetText;
  QString Text(TXRenderer& r) override;
  // The field's value as text through DisplayFormat.
  virtual QString FieldText() const;
  TXField* Field() const;
};

enum class TXSystemVarKind { PrintDate, PageNumber };

class TXSystemVariable : public TXCustomText {
  Q_OBJECT
 public:
  explicit TXSystemVariable(QObject* parent) : TXCustomText(parent) {}
  TXSystemVarKind VarType = TXSystemVarKind::PrintDate;
  std::function<void(TXSystemVariable&, QString& text)> OnGetText;
  QString Text(TXRenderer& r) override;
};

// A sum of a pipeline field over the detail rows, restarted at each header of
// ResetGroup (null: over the whole report).
class TXDBCalc : public TXCustomText {
  Q_OBJECT
 public:
  explicit TXDBCalc(QObject* parent) : TXCustomText(parent) {}
  TXDataPipeline* DataPipeline = nullptr;
  QString DataField;
  QString DisplayFormat;
  TXReportGroup* ResetGroup = nullptr;
  long double Value = 0;
  QString Text(TXRenderer& r) override;
};

class TXLine : public TXReportComponent {
  Q_OBJECT
 public:
  explicit TXLine(QObject* parent) : TXReportComponent(parent) {}
  bool Vertical = false;  // along the left edge; otherwise along the top edge
  double Weight = 0.26;   // millimetres
  void Print(TXRenderer& r, QPointF origin, double height) override;
};

class TXShape : public TXReportComponent {
  Q_OBJECT
 public:
  explicit TXShape(QObject* parent) : TXReportComponent(parent) {}
  double Weight = 0.26;
  QColor Fill = Qt::transparent;
  void Print(TXRenderer& r, QPointF origin, double height) override;
};

class TXCheckBox : public TXReportComponent {
  Q_OBJECT
 public:
  explicit TXCheckBox(QObject* parent) : TXReportComponent(parent) {}
  TXDataPipeline* DataPipeline = nullptr;
  QString DataField;  // empty: Checked
  bool Checked = false;
  void Print(TXRenderer& r, QPointF origin, double height) override;
};

class TXImage : public TXReportComponent {
  Q_OBJECT
 public:
  explicit TXImage(QObject* parent) : TXReportComponent(parent) {}
  QImage Picture;
  void Print(TXRenderer& r, QPointF origin, double height) override;
};

// A child report printed inside a band once per master row: its detail rows
// follow the band's elements, page by page. BeforePrint is where code feeds
// the child's pipeline from the master row.
class TXSubReport : public TXReportComponent {
  Q_OBJECT
 public:
  explicit TXSubReport(QObject* parent);
  TXReport* Child() const { return child_; }
  double PrintHeight(TXRenderer&) override { return 0; }
  void Print(TXRenderer&, QPointF, double) override {}

 private:
  TXReport* child_;
};

// ---------------------------------------------------------------------------
// Bands, groups, the report

enum class TXBandKind { Title, PageHeader, ColumnHeader, GroupHeader, Detail, GroupFooter, PageFooter, Summary };

class TXBand : public QObject {
  Q_OBJECT
 public:
  TXBand(TXReport* report, TXBandKind kind, double height);
  TXBandKind Kind;
  double Height;
  bool Visible = true;
  bool DynamicHeight = false;  // grows to its stretching elements
  TXReportGroup* Group = nullptr;
  std::function<void(TXBand&)> BeforePrint;
  std::vector<TXReportComponent*> Elements() const;
  TXReport* Report() const;

  template <class T>
  T* Add(const QString& userName, QRectF bounds) {
    auto* c = new T(this);
    c->UserName = userName;
    c->Bounds = bounds;
    return c;
  }
};

// Rows with the same key form a group; the header prints before its first row,
// the footer after its last.
class TXReportGroup : public QObject {
  Q_OBJECT
 public:
  explicit TXReportGroup(TXReport* report);
  TXDataPipeline* DataPipeline = nullptr;
  QString BreakField;
  std::function<QVariant()> BreakValue;  // instead of BreakField
  TXBand* Header = nullptr;
  TXBand* Footer = nullptr;
  QVariant Key() const;
};

// The text search the preview offers over the shown pages.
struct TXTextSearchSettings {
  bool Enabled = true;
  QString DefaultString;  // the text the search panel starts with
};

// The printer's paper and the job.
struct TXPrinterSetup {
  QString DocumentName = QStringLiteral("Report");
  QString PrinterName = QStringLiteral("Default");
  QSizeF PaperSize{210, 297};
  QMarginsF Margins{6.35, 6.35, 6.35, 6.35};
  int Copies = 1;
};

class TXReport : public QObject {
  Q_OBJECT
 public:
  explicit TXReport(QObject* parent = nullptr);
  TXPrinterSetup PrinterSetup;
  TXDataPipeline* DataPipeline = nullptr;
  // "Screen", "Printer", "PDF", "ArchiveFile".
  QString DeviceType = QStringLiteral("Screen");
  QString TextFileName;     // the output file of "PDF"
  QString ArchiveFileName;  // the output file of "ArchiveFile"
  bool ShowPrintDialog = true;
  // The cancel dialog ("Stampa in corso...") while the pages are made.
  bool ShowCancelDialog = false;
  QString Template;  // the layout file the report was looked up under (not read)
  // The date the print-date variables show (today when invalid).
  QDate PrintDate;
  TXTextSearchSettings TextSearchSettings;

  TXBand* AddBand(TXBandKind kind, double height);
  TXReportGroup* AddGroup(const QString& breakField, double headerHeight, double footerHeight);
  const std::vector<TXBand*>& Bands() const { return bands_; }
  const std::vector<TXReportGroup*>& Groups() const { return groups_; }
  TXBand* BandOf(TXBandKind kind) const;
  // The element with that user name among the bands and regions (not in
  // sub-reports), or null.
  TXReportComponent* FindUserObject(const QString& name) const;
  // The printable rectangle in millimetres.
  QRectF PrintableRect() const;

  // The page being rendered (1-based), 0 outside a rendering.
  int PageNo() const { return pageNo_; }
  TXPageArchive Render();
  // Renders and sends to DeviceType.
  void Print();

 private:
  friend class TXRenderer;
  std::vector<TXBand*> bands_;
  std::vector<TXReportGroup*> groups_;
  int pageNo_ = 0;
};

// The kinds of report object the report modules test for.
bool IsReportBand(const QObject* o);
bool IsReportRegion(const QObject* o);
bool IsReportLabel(const QObject* o);
bool IsReportDBText(const QObject* o);

// ---------------------------------------------------------------------------
// Printers and devices

// The printers the operating system lists; the programs use QPrinterInfo,
// tests a list of their own.
class IXPrinterList {
 public:
  virtual ~IXPrinterList() = default;
  virtual QStringList Names() const = 0;
  virtual QString DefaultName() const = 0;
};
class TQtPrinterList : public IXPrinterList {
 public:
  QStringList Names() const override;
  QString DefaultName() const override;
};

// The current printer of the process, as an index into the list (-1 none).
class TXPrinters {
 public:
  void SetList(std::shared_ptr<IXPrinterList> list);
  QStringList Names() const;
  int IndexOf(const QString& name) const;  // exact name, -1 when not listed
  int CurrentIndex() const;                // the default printer until one is chosen
  void SetCurrentIndex(int index);
  QString CurrentName() const;
  // The PDF file the printer setup chose in place of a printer (empty: none).
  QString OutputFile() const { return outputFile_; }
  void SetOutputFile(const QString& file) { outputFile_ = file; }

 private:
  std::shared_ptr<IXPrinterList> list_;
  QString outputFile_;
  int current_ = -2;  // -2: the list's default
};
TXPrinters& Printers();
// Why a print to the printer cannot start (no printer chosen or the one chosen
// is gone), with what to do: the set-up offers the PDF file when no printer is installed.
QString MessaggioStampanteNonTrovata();
// The text an empty printers' list shows in place of the printers.
QString TestoNessunaStampante();

// "Imposta stampante...": the printer-setup dialog on the current printer;
// the printer chosen there (or the PDF file, the one choice offered when no
// printer is installed) becomes the printer of the following prints of the
// run. True after OK.
bool ImpostaStampante(QWidget* parent);
// Runs the setup dialog (tests drive it instead of exec).
std::function<int(QPrintDialog&)>& ImpostaStampanteRunner();

// What a preview window is given besides the pages.
struct TXPreviewSource {
  QString documentName;
  QString archiveFileName;     // the archive the pages came from (may be gone after the print)
  TXReport* report = nullptr;  // the report, when it printed to the screen itself
  TXTextSearchSettings textSearch;
};

// The print in progress as the cancel dialog follows it.
class IXPrintProgress {
 public:
  virtual ~IXPrintProgress() = default;
  // The pack's progress text ("Stampo la pagina 3 su 10").
  virtual void Progress(const QString& text) = 0;
  // The user confirmed the stop.
  virtual bool Cancelled() const = 0;
};

// What the devices hand to the window system; tests replace them.
struct TXReportDevices {
  // "Screen": the previewer (installed by the preview layer); without one the print fails.
  std::function<void(const TXPageArchive& archive, const TXPreviewSource& source)> Preview;
  // "Printer" with ShowPrintDialog: the print dialog on the printer; false cancels.
  // Without one the print goes out as set up.
  std::function<bool(QPrinter& printer)> PrintDialog;
  // "Printer": the printer's output (a real printer by default; tests write a PDF).
  std::function<void(const TXPageArchive& archive, QPrinter& printer)> PrintOut;
  // The cancel dialog of a print on `device`; null: prints show none.
  std::function<std::unique_ptr<IXPrintProgress>(const QString& device, bool canCancel)> CancelDialog;
};
TXReportDevices& ReportDevices();

// The cancel dialog of one print (none when not asked for or not installed).
std::unique_ptr<IXPrintProgress> OpenPrintProgress(bool show, const QString& device);

// The archive on the printer: the set-up's printer when it is listed, else
// the current one; the print dialog when asked for (false: cancelled by the
// user, nothing printed). Without any printer (and no test output) it fails
// with "Nome di stampante non valido o non trovato. Errore inatteso!".
bool PrintArchiveOnPrinter(const TXPageArchive& archive, const TXPrinterSetup& setup, bool showPrintDialog,
                           bool showCancelDialog);

// The pack's archive reader: prints a stored archive (".raf") to the
// "Screen" (the previewer) or the "Printer".
class TXArchiveReader {
 public:
  QString ArchiveFileName;
  QString DeviceType = QStringLiteral("Screen");
  bool ShowPrintDialog = true;
  bool ShowCancelDialog = true;
  TXPrinterSetup PrinterSetup;  // printer and copies (the document name is the archive's)
  TXTextSearchSettings TextSearchSettings;
  void Print();
};
