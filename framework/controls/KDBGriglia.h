#pragma once
// TKDBGriglia: the data grid of every list view, a QTableView over one
// TKDBGridModel (no row is copied into items). The dataset's current record
// and the view's current row follow each other. The grid adds the record
// commands of the function-key table, the find on the current column, the
// corner menu (export, filters, columns), the sort by a title click with its
// mark, the filter marks, the column dialog, the designed-column restore, the
// ini layout and the clipboard/spreadsheet copy. The rules are in
// KDBGridRules.h; this class presents them.

#include "framework/controls/KDBGridModel.h"
#include "framework/controls/KDBGridRules.h"
#include "framework/shell/XFormGridsAndPosManager.h"

#include <QColor>
#include <QHash>
#include <QHeaderView>
#include <QPointer>
#include <QStringList>
#include <QStyle>
#include <QTableView>
#include <functional>
#include <memory>
#include <vector>

#include <QDialog>
class QMenu;
class QProgressBar;
class QAction;
class TKDBGriglia;

enum TKDBGrigliaOpzione { ogSalvaColonne = 0x1, ogNascondiScopri = 0x2, ogOrdinamento = 0x4, ogFiltro = 0x8 };
using TKDBGrigliaOpzioni = int;
enum TKDBGrigliaEsportazione { egAppunti = 0x1, egExcel = 0x2 };
using TKDBGrigliaEsportazioni = int;
enum TXNewRecordActionType { atInsert, atAppend };

// One designed column.
struct TKDBGridColumn {
  QString FieldName;
  int Width = 64;
  bool Visible = true;
};

// The user's row colours are the shell's ColoriGriglie() (kIMainFN.h).

// Builds each copied line instead of the grid.
using TXOnEsportaRigo =
    std::function<void(TDataSet* dataSet, bool intestazione, const QString& separatore, QString& rigo)>;

// A view's own drawing of one cell (the column-drawing event). The canvas
// comes with the cell's default colours (brush: background, pen: text) and
// font; the view changes them (from ColoriGriglie, a row's state) and draws
// the cell with XDefaultDrawColumnCell. `riga` is the view row drawn.
using TXOnDrawColumnCell = std::function<void(QPainter* canvas, const QRect& rect, int riga, int dataCol,
                                              TXField* column, QStyle::State state)>;

// The title row: draws the sort and filter marks after the titles.
class TKDBGridHeader : public QHeaderView {
 public:
  explicit TKDBGridHeader(TKDBGriglia* grid);
  // Where the marks of a section go (for tests and painting).
  QRect SortMarkRect(int logicalIndex) const;
  QRect FilterMarkRect(int logicalIndex) const;

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

 private:
  TKDBGriglia* grid_;
};

class TKDBGriglia : public QTableView, public IXGrigliaLayout {
 public:
  explicit TKDBGriglia(QWidget* parent = nullptr);
  ~TKDBGriglia() override;

  void SetDataSource(TDataSource* source);
  TDataSource* DataSource() const { return model_->DataSource(); }
  TDataSet* DataSet() const { return model_->DataSet(); }
  TKDBGridModel* Model() const { return model_; }

  // Designed columns; recorded once as the defaults (the loading step).
  void SetColonne(const std::vector<TKDBGridColumn>& colonne);
  void DoLoaded();
  // The width an automatic column (no designed width) opens with: the widest
  // of its heading, a date's or a number's display width and its first rows'
  // values (at most 40 characters wide).
  int LarghezzaAutomatica(int colonna) const;
  const std::vector<TKDBGridColumn>& ColonnePredefinite() const { return columnsDefault_; }
  int ColumnCount() const { return model_->columnCount(); }
  int IndiceColonna(const QString& nomeCampo) const;
  TXField* CampoColonna(int colonna) const { return model_->FieldOf(colonna); }
  QString TitoloColonna(int colonna) const { return model_->TitleOf(colonna); }
  bool ColonnaVisibile(int colonna) const { return colonna >= 0 && !isColumnHidden(colonna); }
  void ImpostaColonnaVisibile(const QString& nomeCampo, bool visibile);
  std::vector<TKDBGridColumnState> StatoColonne() const;

  TKDBGrigliaOpzioni Opzioni = ogSalvaColonne | ogNascondiScopri;
  TKDBGrigliaEsportazioni Esportazioni = egAppunti | egExcel;
  TXNewRecordActionType NewRecordActionType = atInsert;
  bool ConfermaEliminazione = true;
  bool IndicatoreRiga() const;
  void SetIndicatoreRiga(bool value);
  void SetMultiSelezione(bool value);
  int AltezzaRiga() const;
  void SetAltezzaRiga(int value);
  QStringList CampiNascosti;
  TXOnEsportaRigo OnEsportaRigo;

  // Cell drawing: with OnDrawColumnCell set, every data cell is drawn by it.
  TXOnDrawColumnCell OnDrawColumnCell;
  // The default drawing of a cell in the canvas's colours and font: the
  // background, then the check box or the text (a left-aligned text one pixel
  // further right).
  void XDefaultDrawColumnCell(QPainter* canvas, const QRect& rect, int riga, int dataCol, TXField* column,
                              QStyle::State state) const;
  // A field's value at a view row (for the drawing events), empty without one.
  QVariant ValoreCampo(int riga, const QString& campo) const { return model_->ValoreCampo(riga, campo); }

  // The column dialog ("Mostra/Nascondi colonne"). The runner shows it (tests
  // answer it); by default a modal exec.
  void NascondiScopri();
  std::function<int(QDialog*)> EseguiDialogo;
  void RipristinaColonnePredefinite();
  void FiltraDati();
  void RimuoviFiltri();
  void SalvaConfigurazione(XIniText& ini, const QString& sezione) const;
  // The form layout's section of the grid: field = width,visible in column order.
  bool SalvaColonneLayout() const override { return (Opzioni & ogSalvaColonne) != 0; }
  void ScriviLayout(XIniText& ini, const QString& sezione) const override;
  void LeggiLayout(const XIniText& ini, const QString& sezione) override;
  void LeggiConfigurazione(const XIniText& ini, const QString& sezione);

  // Part of the copy: the text that would go to the clipboard (false: nothing).
  bool TestoPerCopia(bool intestazioni, bool perExcel, QProgressBar* pb, QStringList& righi);
  bool CopiaInAppunti(bool intestazioni, QProgressBar* pb = nullptr, bool daExcel = false);
  bool CopiaInExcel(bool intestazioni, QProgressBar* pb = nullptr);
  // The save dialog used above the clipboard limit (tests answer it).
  std::function<QString()> ScegliFileTesto;
  // Opens the written file (QDesktopServices by default; tests replace it).
  std::function<bool(const QString& path)> ApriFile;
  QString UltimoFileExcel() const { return lastXlsx_; }

  // The find on the current column (command 8).
  void ApriRicerca();
  QDialog* DialogoRicerca() const { return findDialog_; }
  // One "find next" with the dialog's text and choices.
  void TrovaSuccessivo(const QString& testo, bool maiuscole, bool paroleIntere);
  void ChiudiRicerca();

  // The corner menu, built once; its actions in the order of the menu.
  QMenu* MenuGriglia();
  void AggiornaMenu();
  QAction* ExcelMenuItem = nullptr;
  QAction* ClipboardMenuItem = nullptr;
  QAction* FilterMenuItem = nullptr;
  QAction* DeleteFilterMenuItem = nullptr;
  QAction* ColumnsMenuItem = nullptr;
  QAction* DefaultColumnsMenuItem = nullptr;
  // How the menu opens (tests record it); by default popup at the point.
  std::function<void(QMenu*, const QPoint&)> MostraMenu;

  // Sort by the column's field (ogOrdinamento and a framework dataset).
  void TitleClick(int colonna);

  // The double-click handler; while there is one the cursor over the cells
  // is the link cursor (CursoreLink), else the default one.
  void SetOnDblClick(std::function<void()> handler);
  const std::function<void()>& OnDblClick() const { return onDblClick_; }
  // Asked before a cell becomes the current one (by mouse or keys);
  // CanSelect false keeps the current cell.
  std::function<void(int ACol, int ARow, bool& CanSelect)> OnSelectCell;
  virtual bool SelectCell(int ACol, int ARow);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
  void wheelEvent(QWheelEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

 private:
  bool ChildKey(QKeyEvent* event);
  void FollowDataSet(int row);
  void ApplyColumnStates(const std::vector<TKDBGridColumnState>& states);
  // Moves a column, its width and visibility with it.
  void SpostaColonna(int from, int to);
  void ShowError(const std::exception& error);

  TKDBGridModel* model_;
  TKDBGridHeader* header_;
  std::vector<TKDBGridColumn> columnsDefault_;
  // The widths a layout gave columns it hid (a hidden column reports none): written back as read.
  QHash<QString, int> hiddenWidths_;
  bool loaded_ = false;
  bool following_ = false;
  bool inExport_ = false;
  QMenu* menu_ = nullptr;
  QWidget* cornerMark_ = nullptr;
  QString lastXlsx_;
  std::function<void()> onDblClick_;
  void ApplicaCursore();
  // The find in progress.
  QPointer<QDialog> findDialog_;
  struct GridFind {
    int Riga = -1;
    int Colonna = -1;
    QString Campo;
    bool Riavviato = false;
  } gridFind_;
};
