/*
 * Shows a dataset in a table view and connects it with keys, mouse, menu, sorting, filters, find,
 * column layouts and export. The current row travels both ways: the model calls FollowDataSet when
 * the dataset moves, and currentChanged moves the dataset when the user picks a cell, with
 * following_ stopping the echo. Keys from the grid and from an open cell editor both pass through
 * ChildKey. Columns are identified by field name; hiddenWidths_ keeps the widths of hidden ones
 * and columnsDefault_ the designed state. The exports walk the dataset itself with its controls
 * disabled and then put its record back.
 */
#include "framework/controls/KDBGriglia.h"
#include "framework/controls/kCtrls.h"

#include <QMouseEvent>

#include "framework/controls/KDBCtrls.h"
#include "framework/controls/KDBGridExcel.h"
#include "framework/controls/KTastiFunzione.h"
#include "framework/data/XDataSet.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XFormatSettings.h"
#include "framework/data/XSQLText.h"
#include "framework/data/XTable.h"
#include "framework/data/ui/XTable.Filter.Dialog.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/XIniText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace {

// Decides where a typed comma or point becomes the decimal separator, and which columns the
// spreadsheet export writes as numbers.
bool IsNumeric(const TXField* f) {
  switch (f->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
    case ftAutoInc:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd: return true;
    default: return false;
  }
}

bool IsText(const TXField* f) { return f->DataType() == ftString || f->DataType() == ftWideString; }

// The types that ApriRicerca accepts. Large integers, BCD numbers and memo types fall to the
// default and are refused.
bool IsSearchable(const TXField* f) {
  switch (f->DataType()) {
    case ftString:
    case ftWideString:
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftBoolean:
    case ftFloat:
    case ftCurrency:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftAutoInc: return true;
    default: return false;
  }
}

// A memo: a memo field, or a memo of the table's dictionary (PostgreSQL's
// citext reads as a plain string).
bool IsMemoConDizionario(const TXField* f) {
  if (dynamic_cast<const TXMemoField*>(f) || f->DataType() == ftMemo || f->DataType() == ftWideMemo) return true;
  if (auto* t = dynamic_cast<const TXTable*>(f->DataSet()))
    if (t->TabellaDef())
      if (const TXRigoTabDef* c = t->TabellaDef()->GetCampo(f->FieldName())) return c->TipoDati() == 7;
  return false;
}

// The cell editors pass their keys through the grid first (the child keys).
class GridDelegate : public QStyledItemDelegate {
 public:
  explicit GridDelegate(TKDBGriglia* grid) : QStyledItemDelegate(grid), grid_(grid) {}
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    // The filter leads the editor's keys to TKDBGriglia::eventFilter; the base class may return no
    // editor, hence the test.
    if (editor) editor->installEventFilter(grid_);
    return editor;
  }
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    TXField* f = grid_->CampoColonna(index.column());
    if (!grid_->OnDrawColumnCell || !f) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    // The view's drawing event on a canvas holding the cell's default colours.
    QStyleOptionViewItem opt(option);
    // Fills the option from the model's roles, so a row colour or the find highlight arrives as
    // backgroundBrush.
    initStyleOption(&opt, index);
    const QPalette::ColorGroup cg = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                    : (opt.state & QStyle::State_Active) ? QPalette::Active
                                                                         : QPalette::Inactive;
    const bool selected = opt.state & QStyle::State_Selected;
    // Selection wins over the model's brush, which wins over the plain base colour.
    QBrush background = opt.palette.brush(cg, QPalette::Base);
    if (selected)
      background = opt.palette.brush(cg, QPalette::Highlight);
    else if (opt.backgroundBrush.style() != Qt::NoBrush)
      background = opt.backgroundBrush;
    const QColor text = opt.palette.color(cg, selected ? QPalette::HighlightedText : QPalette::Text);
    painter->save();
    painter->setBrush(background);
    painter->setPen(text);
    painter->setFont(opt.font);
    // The handler paints the whole cell, background included. It can change the painter's brush,
    // pen or font and then call XDefaultDrawColumnCell, which draws with them; the save and
    // restore around the call keep such changes out of the next cell.
    grid_->OnDrawColumnCell(painter, opt.rect, index.row(), index.column(), f, opt.state);
    painter->restore();
  }

 private:
  TKDBGriglia* grid_;
};

// The marks: sort 9x4, menu 8x10, filter 8x10.
// The header's own drawing leaves a clip to its text: the marks lift it.
void DrawSortMark(QPainter* p, const QRect& r, bool ascending) {
  // In a rectangle 9 pixels wide right() is left() + 8, so left() + 4 is the middle and the
  // triangle comes out symmetrical.
  QPolygon tri;
  if (ascending)
    tri << QPoint(r.left() + 4, r.top()) << QPoint(r.left(), r.bottom()) << QPoint(r.right(), r.bottom());
  else
    tri << QPoint(r.left(), r.top()) << QPoint(r.right(), r.top()) << QPoint(r.left() + 4, r.bottom());
  p->save();
  p->setClipping(false);
  p->setPen(Qt::black);
  p->setBrush(Qt::black);
  p->drawPolygon(tri);
  p->restore();
}

void DrawFilterMark(QPainter* p, const QRect& r) {
  QPolygon funnel;
  funnel << QPoint(r.left(), r.top()) << QPoint(r.right(), r.top()) << QPoint(r.left() + 5, r.top() + 4)
         << QPoint(r.left() + 5, r.bottom()) << QPoint(r.left() + 3, r.bottom()) << QPoint(r.left() + 3, r.top() + 4);
  p->save();
  p->setClipping(false);
  p->setPen(QColor(0, 0, 128));
  p->setBrush(QColor(0, 0, 128));
  p->drawPolygon(funnel);
  p->restore();
}

QPixmap MenuMark() {
  QPixmap pm(8, 10);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setPen(Qt::black);
  for (int y : {1, 4, 7}) p.drawLine(0, y, 7, y);
  return pm;
}

}  // namespace

// ---------------------------------------------------------------------------
TKDBGridHeader::TKDBGridHeader(TKDBGriglia* grid) : QHeaderView(Qt::Horizontal, grid), grid_(grid) {
  // A header view created by hand does not react to clicks by default, and sorting depends on its
  // sectionClicked signal.
  setSectionsClickable(true);
  setHighlightSections(false);
}

// Centres the 9 pixel mark at the top of the section, in viewport coordinates: a section at 100
// with width 59 puts it at 125.
QRect TKDBGridHeader::SortMarkRect(int logicalIndex) const {
  const int x = sectionViewportPosition(logicalIndex);
  const int w = sectionSize(logicalIndex);
  return QRect(x + (w - 9) / 2, 1, 9, 4);
}

// The mark stands at the end away from the title's text. A section at 100 with width 80 gives 168
// for a left-aligned field and 104 for a right-aligned one.
QRect TKDBGridHeader::FilterMarkRect(int logicalIndex) const {
  const int x = sectionViewportPosition(logicalIndex);
  const int w = sectionSize(logicalIndex);
  const int y = (height() - 10) / 2;
  TXField* f = grid_->CampoColonna(logicalIndex);
  if (f && f->Alignment() == taRightJustify) return QRect(x + 4, y, 8, 10);
  return QRect(x + w - 4 - 8, y, 8, 10);
}

void TKDBGridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  // The base class draws first, because its background would cover the marks.
  QHeaderView::paintSection(painter, rect, logicalIndex);
  auto* ds = dynamic_cast<TXDataSet*>(grid_->DataSet());
  TXField* f = grid_->CampoColonna(logicalIndex);
  if (!ds || !ds->Active() || !f) return;
  // The mark rectangles are in viewport coordinates while rect is where this call paints; the
  // difference moves the marks along when the two are not the same.
  const int x0 = rect.left() - sectionViewportPosition(logicalIndex);
  if ((grid_->Opzioni & ogOrdinamento) && ds->SortFieldName().compare(f->FieldName(), Qt::CaseInsensitive) == 0 &&
      ds->SortType() != dstNone)
    DrawSortMark(painter, SortMarkRect(logicalIndex).translated(x0, rect.top()), ds->SortType() == dstAscending);
  if ((grid_->Opzioni & ogFiltro) && ds->GridFilters().IsFiltered(f))
    DrawFilterMark(painter, FilterMarkRect(logicalIndex).translated(x0, rect.top()));
}

// ---------------------------------------------------------------------------
TKDBGriglia::TKDBGriglia(QWidget* parent) : QTableView(parent), model_(new TKDBGridModel(this)) {
  header_ = new TKDBGridHeader(this);
  setHorizontalHeader(header_);
  setModel(model_);
  setItemDelegate(new GridDelegate(this));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed);
  setWordWrap(false);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  verticalHeader()->setFixedWidth(14);
  connect(header_, &QHeaderView::sectionClicked, this, [this](int c) { TitleClick(c); });
  // From here on each change of the dataset's row reported by the model moves the view's current
  // cell.
  model_->OnCurrentRowChanged = [this](int row) { FollowDataSet(row); };
  // Automatic columns have no designed width: each opens wide enough for its
  // heading or its values.
  connect(model_, &QAbstractItemModel::modelReset, this, [this] {
    // Widths are computed again at each reset of automatic columns, so a width set by hand lasts
    // until the next one. Designed columns get theirs from SetColonne or a stored layout.
    if (!model_->AutomaticColumns()) return;
    for (int i = 0; i < model_->columnCount(); ++i) setColumnWidth(i, LarghezzaAutomatica(i));
  });
  // The table view's own corner button is the button found here. It serves as the place to open
  // the grid menu, through eventFilter.
  if (auto* corner = findChild<QAbstractButton*>()) {
    corner->installEventFilter(this);
    auto* mark = new QLabel(corner);
    mark->setPixmap(MenuMark());
    // Lets clicks pass through the label to the corner button, where the filter waits for them.
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    mark->resize(8, 10);
    cornerMark_ = mark;
    corner->installEventFilter(this);
  }
}

TKDBGriglia::~TKDBGriglia() {
  // The dialog is a child of the grid, and the base destructor would delete it after the grid's
  // own members are gone; deleting it here avoids that order.
  if (findDialog_) delete findDialog_.data();
}

namespace {

// Hides or shows a column on every path (dialog, setter, layout): the
// width of a column going from shown to hidden is remembered by field (a
// hidden column reports none), and forgotten when it is shown again.
void ColonnaNascosta(QTableView& view, QHash<QString, int>& widths, const QString& field, int col, bool hidden) {
  // The old state has to be read before the change, since a hidden column reports width 0. Hiding
  // a column twice touches neither branch the second time, so the width remembered first, say 120,
  // survives.
  const bool was = view.isColumnHidden(col);
  if (hidden && !was && view.columnWidth(col) > 0)
    widths.insert(field.toUpper(), view.columnWidth(col));
  else if (!hidden)
    widths.remove(field.toUpper());
  view.setColumnHidden(col, hidden);
}

}  // namespace

void TKDBGriglia::SetDataSource(TDataSource* source) { model_->SetDataSource(source); }

// The order matters: SetColumns resets the model, widths and visibility are then set by index, and
// DoLoaded comes last so that it can record them as the defaults. Titles are passed empty, so the
// fields' display labels appear.
void TKDBGriglia::SetColonne(const std::vector<TKDBGridColumn>& colonne) {
  std::vector<TKDBGridModelColumn> cols;
  for (const auto& c : colonne) cols.push_back({c.FieldName, QString(), nullptr});
  model_->SetColumns(cols);
  for (size_t i = 0; i < colonne.size(); ++i) {
    setColumnWidth(int(i), colonne[i].Width);
    ColonnaNascosta(*this, hiddenWidths_, colonne[i].FieldName, int(i), !colonne[i].Visible);
  }
  DoLoaded();
}

// Takes the widest of the title, a typical value for the type and the texts of the first rows,
// then adds the margin. With a "0" 7 pixels wide, a number of display width 10 asks for 70 pixels
// and beats a title of 50.
int TKDBGriglia::LarghezzaAutomatica(int colonna) const {
  const QFontMetrics intestazione(header_->font());
  const int margine = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this) + 8;
  int w = intestazione.horizontalAdvance(model_->headerData(colonna, Qt::Horizontal, Qt::DisplayRole).toString());
  if (const TXField* f = model_->FieldOf(colonna)) {
    const QFontMetrics celle(font());
    // A date and time as the grid writes it, a number by its display width; a
    // text by its values below.
    const TFieldType t = f->DataType();
    const int valore = t == ftDate          ? celle.horizontalAdvance(QStringLiteral("00/00/0000"))
                       : t == ftTime        ? celle.horizontalAdvance(QStringLiteral("00:00:00"))
                       : XIsDateTimeType(t) ? celle.horizontalAdvance(QStringLiteral("00/00/0000 00:00:00"))
                       : XIsStringType(t)   ? 0
                                          : std::min(f->DisplayWidth(), 40) * celle.horizontalAdvance(QLatin1Char('0'));
    w = std::max(w, valore);
  }
  // The values of the first rows, a text of unbounded size (a note) included,
  // up to the width of 40 characters.
  const QFontMetrics celle(font());
  const int massimo = 40 * celle.horizontalAdvance(QLatin1Char('0'));
  // Reads at most 50 rows and stops early once the limit of 40 characters is reached. The limit
  // applies to values, so a longer title still gets its full width.
  for (int r = 0, n = std::min(model_->rowCount(), 50); r < n && w < massimo; ++r)
    w = std::max(w, std::min(massimo, celle.horizontalAdvance(
                                          model_->data(model_->index(r, colonna), Qt::DisplayRole).toString())));
  return w + margine;
}

void TKDBGriglia::DoLoaded() {
  ApplicaCursore();
  if (loaded_ && !columnsDefault_.empty()) return;
  loaded_ = true;
  // The defaults are taken once, from designed columns. With automatic ones the list stays empty,
  // which RipristinaColonnePredefinite takes as the order to go back to automatic columns.
  if (!columnsDefault_.empty() || model_->AutomaticColumns()) return;
  for (int i = 0; i < model_->columnCount(); ++i) {
    const auto& c = model_->Columns()[size_t(i)];
    if (!c.FieldName.isEmpty()) columnsDefault_.push_back({c.FieldName, columnWidth(i), !isColumnHidden(i)});
  }
}

int TKDBGriglia::IndiceColonna(const QString& nomeCampo) const {
  const auto& cols = model_->Columns();
  for (size_t i = 0; i < cols.size(); ++i)
    if (cols[i].FieldName.compare(nomeCampo, Qt::CaseInsensitive) == 0) return int(i);
  return -1;
}

void TKDBGriglia::ImpostaColonnaVisibile(const QString& nomeCampo, bool visibile) {
  const int i = IndiceColonna(nomeCampo);
  if (i < 0) return;
  ColonnaNascosta(*this, hiddenWidths_, nomeCampo, i, !visibile);
}

// The index in the result is the column's position, which ScriviLayoutColonne stores. A hidden
// column appears with width 0 and Visible false.
std::vector<TKDBGridColumnState> TKDBGriglia::StatoColonne() const {
  std::vector<TKDBGridColumnState> out;
  for (int i = 0; i < model_->columnCount(); ++i)
    out.push_back({model_->Columns()[size_t(i)].FieldName, model_->TitleOf(i), columnWidth(i), !isColumnHidden(i)});
  return out;
}

// Moves the column in the model itself, so the model's index stays equal to the position on
// screen. Widths and visibility belong to the view's sections and are therefore saved, reordered
// the same way and set again: widths 50, 60, 70 with column 0 moved to 2 become 60, 70, 50.
void TKDBGriglia::SpostaColonna(int from, int to) {
  if (from == to || from < 0 || to < 0 || from >= model_->columnCount() || to >= model_->columnCount()) return;
  // The widths travel with the columns.
  std::vector<int> widths;
  std::vector<bool> hidden;
  for (int i = 0; i < model_->columnCount(); ++i) {
    widths.push_back(horizontalHeader()->sectionSize(i) > 0 ? columnWidth(i) : 0);
    hidden.push_back(isColumnHidden(i));
  }
  model_->MoveColumn(from, to);
  const int w = widths[size_t(from)];
  const bool h = hidden[size_t(from)];
  widths.erase(widths.begin() + from);
  hidden.erase(hidden.begin() + from);
  widths.insert(widths.begin() + to, w);
  hidden.insert(hidden.begin() + to, h);
  for (int i = 0; i < model_->columnCount(); ++i) {
    // A hidden column was saved with width 0; setting that would lose the size it needs when shown
    // again.
    if (widths[size_t(i)] > 0) setColumnWidth(i, widths[size_t(i)]);
    setColumnHidden(i, hidden[size_t(i)]);
  }
}

// Writes "width,visible" under each field name, a different format from SalvaConfigurazione, which
// writes "position,width". No position is stored: LeggiLayout takes it from the order of the
// lines.
void TKDBGriglia::ScriviLayout(XIniText& ini, const QString& sezione) const {
  for (int i = 0; i < model_->columnCount(); ++i) {
    const QString field = model_->Columns()[size_t(i)].FieldName;
    if (field.isEmpty()) continue;
    const bool visible = !isColumnHidden(i);
    // A hidden column reports no width: its designed one is kept.
    int width = columnWidth(i);
    if (!visible || width <= 0) {
      // Later sources override earlier ones: 64, then the designed width, then the width the
      // column had when it was hidden. A column hidden at 120 is thus written as "120,0".
      width = 64;
      for (const auto& c : columnsDefault_)
        if (c.FieldName.compare(field, Qt::CaseInsensitive) == 0) width = c.Width;
      if (const auto it = hiddenWidths_.constFind(field.toUpper()); it != hiddenWidths_.constEnd()) width = *it;
    }
    try {
      ini.WriteString(sezione, field, QStringLiteral("%1,%2").arg(width).arg(visible ? 1 : 0));
    } catch (const std::exception&) {
    }
  }
}

// Applies the lines in their order: posto counts the accepted ones, and each takes the next place
// from the left. From "A=80,1" and "B=120,0", A goes to 0 with width 80, and B to 1, hidden, with
// 120 remembered. Columns the section does not name end up after these.
void TKDBGriglia::LeggiLayout(const XIniText& ini, const QString& sezione) {
  int posto = 0;
  for (const QString& line : ini.ReadSectionValues(sezione)) {
    const qsizetype eq = line.indexOf(u'=');
    const QString field = line.left(eq).trimmed();
    const QString value = line.mid(eq + 1);
    if (field.isEmpty() || !value.contains(u',')) continue;
    int col = IndiceColonna(field);
    if (col < 0) {
      // A field without a column gets one at the end, and the move below then brings it to its
      // place.
      model_->AddColumn(field);
      col = model_->columnCount() - 1;
    }
    const QStringList parts = value.split(u',');
    bool ok = false;
    int width = parts.value(0).trimmed().toInt(&ok);
    if (!ok) width = 64;
    bool okVisible = false;
    const int visible = parts.value(1).trimmed().toInt(&okVisible);
    SpostaColonna(col, posto);
    // The move comes first, because width and visibility are set at the new index.
    if (width > 0) setColumnWidth(posto, width);
    // A missing or unreadable flag counts as visible.
    const bool hidden = okVisible && visible == 0;
    // The width is recorded by hand here, since it comes from the text and not from the column's
    // state on screen.
    if (hidden && width > 0)
      hiddenWidths_.insert(field.toUpper(), width);
    else
      hiddenWidths_.remove(field.toUpper());
    setColumnHidden(posto, hidden);
    ++posto;
  }
}

// Builds the order from the left: each column is fetched to its index in states, and later moves
// from the right do not disturb those already placed. A name without a column is skipped.
void TKDBGriglia::ApplyColumnStates(const std::vector<TKDBGridColumnState>& states) {
  for (size_t to = 0; to < states.size(); ++to) {
    const int from = IndiceColonna(states[to].FieldName);
    if (from < 0) continue;
    SpostaColonna(from, int(to));
    if (states[to].Visible && states[to].Width > 0) setColumnWidth(int(to), states[to].Width);
    ColonnaNascosta(*this, hiddenWidths_, states[to].FieldName, int(to), !states[to].Visible);
  }
}

bool TKDBGriglia::IndicatoreRiga() const { return verticalHeader()->isVisible(); }
// Hiding the indicator also closes the way to the corner menu, because eventFilter opens it while
// the indicator is shown.
void TKDBGriglia::SetIndicatoreRiga(bool value) {
  verticalHeader()->setVisible(value);
  if (cornerMark_) cornerMark_->setVisible(value);
}
// Multiple selection works on whole rows. FollowDataSet reads the selection behaviour to select
// the full row, and ChildKey counts the selected rows before it deletes.
void TKDBGriglia::SetMultiSelezione(bool value) {
  setSelectionMode(value ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
  setSelectionBehavior(value ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}
int TKDBGriglia::AltezzaRiga() const { return verticalHeader()->defaultSectionSize(); }
void TKDBGriglia::SetAltezzaRiga(int value) { verticalHeader()->setDefaultSectionSize(value); }

// The handler, when one is set, takes the place of the message box.
void TKDBGriglia::ShowError(const std::exception& error) {
  if (MostraErroreControllo())
    MostraErroreControllo()(error);
  else
    MostraMessaggio(QString::fromUtf8(error.what()), mtError, {mbOK});
}

// --- drawing
void TKDBGriglia::XDefaultDrawColumnCell(QPainter* canvas, const QRect& rect, int riga, int dataCol, TXField* column,
                                         QStyle::State state) const {
  // Draws with the brush, pen and font already on the painter, as prepared by the delegate and
  // perhaps changed by the OnDrawColumnCell handler.
  canvas->save();
  canvas->fillRect(rect, canvas->brush());
  const QModelIndex index = model_->index(riga, dataCol);
  if (column && column->DataType() == ftBoolean) {
    QStyleOptionViewItem check;
    check.initFrom(this);
    // Of the cell's state the enabled and active flags are passed on; the check mark itself comes
    // from the model.
    check.state = state & (QStyle::State_Enabled | QStyle::State_Active);
    check.state |= index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
    const int size = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this);
    check.rect = QRect(rect.center().x() - size / 2, rect.center().y() - size / 2, size, size);
    style()->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, canvas, this);
  } else {
    int align = index.data(Qt::TextAlignmentRole).value<Qt::Alignment>().toInt();
    // An alignment without a vertical part would put the text at the top of the cell.
    if (!(align & Qt::AlignVertical_Mask)) align |= Qt::AlignVCenter;
    const int horizontal = align & Qt::AlignHorizontal_Mask;
    // The item views' own text margin, one pixel more on the left of a left-aligned text.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const int left = horizontal == 0 || horizontal == Qt::AlignLeft ? margin + 1 : margin;
    const QRect textRect = rect.adjusted(left, 0, -margin, 0);
    const QString text =
        canvas->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textRect.width());
    // Intersecting keeps the clip the view has set, so the text cannot spill into neighbouring
    // cells or outside the painted area.
    canvas->setClipRect(rect, Qt::IntersectClip);
    canvas->drawText(textRect, align, text);
  }
  if (state & QStyle::State_HasFocus) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = rect;
    focus.backgroundColor = canvas->brush().color();
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, canvas, this);
  }
  canvas->restore();
}

// --- current row, both ways
void TKDBGriglia::FollowDataSet(int row) {
  // While this is set currentChanged does not move the dataset, so following its row does not send
  // a second move back to it.
  following_ = true;
  if (row >= 0 && row < model_->rowCount()) {
    // The current column is kept; if it is hidden, the search goes right to the next visible one,
    // stopping at the last column.
    int col = currentIndex().isValid() ? currentIndex().column() : 0;
    while (col < model_->columnCount() - 1 && isColumnHidden(col)) ++col;
    const QModelIndex idx = model_->index(row, col);
    if (idx.isValid()) {
      selectionModel()->setCurrentIndex(
          idx, QItemSelectionModel::ClearAndSelect |
                   (selectionBehavior() == SelectRows ? QItemSelectionModel::Rows : QItemSelectionModel::NoUpdate));
      scrollTo(idx);
    }
  }
  // The row mark is computed in headerData from the current row, and the model emits no header
  // signal for it, so the repaint is asked for here, also when there is no row.
  verticalHeader()->viewport()->update();
  following_ = false;
}

// The way from the view to the dataset: a cell chosen on another row moves the record. A change of
// column alone ends at the row comparison.
void TKDBGriglia::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  if (following_ || !current.isValid()) return;
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active()) return;
  const int have = model_->CurrentRow();
  if (current.row() == have) return;
  try {
    // Comes before the move, so a pending edit is settled, or fails, while the dataset is still on
    // its record.
    ds->CheckBrowseMode();
    // The extra row of an insert can disappear in the step above, so the row is limited to the
    // records now there. With 5 records, view row 5 becomes record 5.
    ds->SetRecNo(std::min(current.row(), ds->RecordCount() - 1) + 1);
  } catch (const std::exception& e) {
    ShowError(e);
    // After a failed move the view goes back to the record the dataset is really on.
    FollowDataSet(model_->CurrentRow());
  }
}

bool TKDBGriglia::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
  return QTableView::edit(index, trigger, event);
}

// --- keys
bool TKDBGriglia::ChildKey(QKeyEvent* e) {
  // Handles the grid's commands for both keyPressEvent and the cell editors. True means the key is
  // used up and must go no further; commands that do not fit the dataset's state fall through to
  // false.
  TDataSet* ds = DataSet();
  const int cmd = TastoComando(e->key(), e->modifiers());
  const bool editing = ds && (ds->State() == dsEdit || ds->State() == dsInsert);
  try {
    if (e->key() == Qt::Key_Escape && editing) {
      ds->Cancel();
      return true;
    }
    if ((e->key() == Qt::Key_Delete && e->modifiers() == Qt::ControlModifier) || cmd == 5) {
      // With several rows selected nothing is deleted, since Delete removes the current record
      // alone. The key still counts as used, so it does not reach an editor.
      const int selected = selectionModel() ? int(selectionModel()->selectedRows().size()) : 0;
      if (ds && ds->Active() && !ds->IsEmpty() && ds->CanModify() && selected <= 1) {
        // When ConfermaEliminazione is off, the record is deleted without a question.
        if (!ConfermaEliminazione ||
            MostraMessaggio(QStringLiteral("Eliminare il record corrente?"), mtConfirmation, {mbYes, mbNo}, 1) == mrYes)
          ds->Delete();
      }
      return true;
    }
    if (e->key() == Qt::Key_F8 && e->modifiers() == Qt::ControlModifier) {
      if (window()->focusWidget() == this || isAncestorOf(window()->focusWidget())) {
        // The next control of the form's tab order that takes the focus.
        QWidget* w = nextInFocusChain();
        // The focus chain is a ring, so the walk ends when it comes back to the grid. The grid's
        // own children are passed over, or the focus would stay inside.
        while (w && w != this) {
          if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !isAncestorOf(w) &&
              w->window() == window()) {
            w->setFocus(Qt::TabFocusReason);
            break;
          }
          w = w->nextInFocusChain();
        }
      }
      return true;
    }
    const bool browsing = ds && ds->State() == dsBrowse && ds->CanModify();
    if (cmd == 2 && browsing) {
      ds->Edit();
      return true;
    }
    if (cmd == 3 && browsing) {
      if (NewRecordActionType == atAppend) {
        // Must be set before Append, because the model places the extra row as soon as it hears of
        // the new state.
        model_->SetNextInsertAppends(true);
        ds->Append();
      } else {
        ds->Insert();
      }
      return true;
    }
    if (cmd == 8) {
      ApriRicerca();
      return true;
    }
    if (cmd == 10 && editing) {
      ds->Post();
      return true;
    }
  } catch (const std::exception& ex) {
    // The failure is shown and the key counts as used, so it is not handled a second time by the
    // view or the editor.
    ShowError(ex);
    return true;
  }
  return false;
}

void TKDBGriglia::keyPressEvent(QKeyEvent* event) {
  if (ChildKey(event)) return;
  TDataSet* ds = DataSet();
  if (event->key() == Qt::Key_Escape) {
    // Neither editing nor inserting: the form's own Esc.
    event->ignore();
    return;
  }
  // "," and "." in a numeric field give the user's decimal separator.
  if ((event->text() == QLatin1String(",") || event->text() == QLatin1String(".")) && ds) {
    TXField* f = CampoColonna(currentIndex().column());
    if (f && IsNumeric(f)) {
      const QString sep(FormatSettings().DecimalSeparator);
      // The key is sent on with the user's separator as its text, so an editor opened by it starts
      // with the right character: with a decimal comma, a typed "." arrives as ",".
      QKeyEvent mapped(event->type(), event->key(), event->modifiers(), sep);
      QTableView::keyPressEvent(&mapped);
      return;
    }
  }
  QTableView::keyPressEvent(event);
}

// The wheel moves the current record instead of the scroll bar, and the view follows.
void TKDBGriglia::wheelEvent(QWheelEvent* event) {
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active()) {
    event->ignore();
    return;
  }
  // One wheel notch is 120 units. A turn up by one notch gives 1 and MoveBy(-1), the previous
  // record; a delta below 120 gives 0 and moves nothing.
  const int notches = event->angleDelta().y() / 120;
  try {
    if (notches != 0) ds->MoveBy(-notches);
  } catch (const std::exception& e) {
    ShowError(e);
  }
  event->accept();
}

// Serves two kinds of objects: the corner button, where a press opens the menu, and the cell
// editors, whose keys are offered to ChildKey before the editor sees them.
bool TKDBGriglia::eventFilter(QObject* watched, QEvent* event) {
  auto* corner = findChild<QAbstractButton*>();
  if (watched == corner && corner) {
    if (event->type() == QEvent::MouseButtonPress && IndicatoreRiga()) {
      auto* me = static_cast<QMouseEvent*>(event);
      // The entries depend on options and dataset that can change between two openings, so they
      // are refreshed before each showing.
      AggiornaMenu();
      if (MostraMenu)
        MostraMenu(MenuGriglia(), me->globalPosition().toPoint());
      else
        MenuGriglia()->popup(me->globalPosition().toPoint());
      return true;
    }
    // Keeps the 8 by 10 mark centred when the corner changes size.
    if (event->type() == QEvent::Resize && cornerMark_)
      cornerMark_->move((corner->width() - 8) / 2, (corner->height() - 10) / 2);
    return false;
  }
  if (event->type() == QEvent::KeyPress && watched != this) {
    // A key in a cell editor: the child keys first.
    auto* ke = static_cast<QKeyEvent*>(event);
    // Esc on a browsing dataset has no record to cancel and is left to the base handling.
    if (ke->key() != Qt::Key_Escape || (DataSet() && DataSet()->State() != dsBrowse)) {
      if (ke->key() == Qt::Key_Escape) {
        // The editor's change is dropped with the record's.
        closeEditor(qobject_cast<QWidget*>(watched), QAbstractItemDelegate::RevertModelCache);
      }
      if (ChildKey(ke)) return true;
    }
    if ((ke->text() == QLatin1String(",") || ke->text() == QLatin1String(".")) && DataSet()) {
      TXField* f = CampoColonna(currentIndex().column());
      if (f && IsNumeric(f)) {
        if (auto* le = qobject_cast<QLineEdit*>(watched)) {
          // The separator goes straight into the line edit and the original key is dropped.
          // Editors of another kind get the key unchanged.
          le->insert(QString(FormatSettings().DecimalSeparator));
          return true;
        }
      }
    }
  }
  return QTableView::eventFilter(watched, event);
}

// --- menu
QMenu* TKDBGriglia::MenuGriglia() {
  // Built at first use and kept, since the item members point at its actions.
  if (menu_) return menu_;
  menu_ = new QMenu(this);
  ExcelMenuItem = menu_->addAction(QStringLiteral("Esporta su excel"), this, [this] {
    // The exports can throw, and an exception must not pass through Qt's signal handling, so it is
    // caught inside the slot.
    try {
      CopiaInExcel(true, nullptr);
    } catch (const std::exception& e) {
      ShowError(e);
    }
  });
  ClipboardMenuItem = menu_->addAction(QStringLiteral("Copia in appunti"), this, [this] {
    try {
      CopiaInAppunti(true, nullptr);
    } catch (const std::exception& e) {
      ShowError(e);
    }
  });
  menu_->addSeparator();
  FilterMenuItem = menu_->addAction(QStringLiteral("Filtra dati..."), this, [this] { FiltraDati(); });
  DeleteFilterMenuItem = menu_->addAction(QStringLiteral("Rimuovi filtri dati"), this, [this] { RimuoviFiltri(); });
  menu_->addSeparator();
  ColumnsMenuItem =
      menu_->addAction(QStringLiteral("Nascondi o scopri colonne..."), this, [this] { NascondiScopri(); });
  DefaultColumnsMenuItem = menu_->addAction(QStringLiteral("Ripristina colonne predefinite"), this,
                                            [this] { RipristinaColonnePredefinite(); });
  return menu_;
}

void TKDBGriglia::AggiornaMenu() {
  // Creates the menu if needed; without it the item pointers below would not be set yet.
  MenuGriglia();
  // Grid filters belong to TXDataSet, so for other datasets both filter entries are disabled.
  const bool framework = dynamic_cast<TXDataSet*>(DataSet()) != nullptr;
  ExcelMenuItem->setEnabled(Esportazioni & egExcel);
  ClipboardMenuItem->setEnabled(Esportazioni & egAppunti);
  FilterMenuItem->setEnabled((Opzioni & ogFiltro) && framework);
  DeleteFilterMenuItem->setEnabled((Opzioni & ogFiltro) && framework);
  ColumnsMenuItem->setEnabled((Opzioni & ogNascondiScopri) && DataSet());
  DefaultColumnsMenuItem->setEnabled((Opzioni & ogNascondiScopri) && DataSet());
}

void TKDBGriglia::FiltraDati() {
  auto* ds = dynamic_cast<TXDataSet*>(DataSet());
  if (!ds) return;
  try {
    TXFilterDialog::ShowDialog(ds, &ds->GridFilters(), CampiNascosti, this);
  } catch (const std::exception& e) {
    ShowError(e);
  }
  // The filter marks are painted by the header from the dataset's filters, so it has to be
  // redrawn.
  header_->viewport()->update();
}

void TKDBGriglia::RimuoviFiltri() {
  auto* ds = dynamic_cast<TXDataSet*>(DataSet());
  if (!ds) return;
  try {
    ds->GridFilters().Clear();
    // Switching the filter off and on again brings a real change of state, with the emptied
    // filters in place. The dataset ends with its filter on in either case.
    if (ds->Filtered()) ds->SetFiltered(false);
    ds->SetFiltered(true);
  } catch (const std::exception& e) {
    ShowError(e);
  }
  header_->viewport()->update();
}

// --- sort
void TKDBGriglia::TitleClick(int colonna) {
  if (!(Opzioni & ogOrdinamento)) return;
  auto* ds = dynamic_cast<TXDataSet*>(DataSet());
  TXField* f = CampoColonna(colonna);
  if (!ds || !ds->Active() || !f) return;
  try {
    // The field alone is passed: the dataset settles the direction, and the header reads it back
    // from SortType.
    ds->SortBy(f);
  } catch (const std::exception& e) {
    ShowError(e);
  }
  header_->viewport()->update();
}

// --- columns
void TKDBGriglia::NascondiScopri() {
  // Lists the dataset's fields rather than the grid's columns, so a field without a column can be
  // ticked and added. Nothing changes in the grid until the dialog is accepted.
  TDataSet* ds = DataSet();
  if (!ds) return;
  QDialog dlg(this);
  dlg.setWindowTitle(QStringLiteral("Mostra/Nascondi colonne"));
  dlg.setObjectName(QStringLiteral("fdlgKDBGriglia"));
  auto* lay = new QVBoxLayout(&dlg);
  auto* label = new QLabel(QStringLiteral("Elenco colonne"), &dlg);
  label->setObjectName(QStringLiteral("Label1"));
  lay->addWidget(label);
  auto* list = new QListWidget(&dlg);
  list->setObjectName(QStringLiteral("Colonne"));
  lay->addWidget(list);
  auto* buttons = new QDialogButtonBox(&dlg);
  auto* ok = buttons->addButton(QStringLiteral("&Ok"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("btnOKEY"));
  ok->setDefault(true);
  buttons->addButton(QStringLiteral("&Annulla"), QDialogButtonBox::RejectRole)
      ->setObjectName(QStringLiteral("btnAnnulla"));
  lay->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  QStringList names;
  for (TXField* f : ds->Fields()) {
    if (IsCampoDiSistema(f->FieldName()) || CampiNascosti.contains(f->FieldName(), Qt::CaseInsensitive)) continue;
    const int col = IndiceColonna(f->FieldName());
    const QString title = col >= 0 ? TitoloColonna(col) : f->DisplayName();
    auto* item = new QListWidgetItem(DidascaliaColonna(title, f->FieldName()), list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(col >= 0 && !isColumnHidden(col) ? Qt::Checked : Qt::Unchecked);
    // The caption may differ from the field name, so the name is kept with the item for use after
    // the dialog.
    item->setData(Qt::UserRole, f->FieldName());
    names << f->FieldName();
  }
  if (list->count() > 0) list->setCurrentRow(0);
  // EseguiDialogo, when set, answers in place of the dialog's own loop.
  const int answer = EseguiDialogo ? EseguiDialogo(&dlg) : dlg.exec();
  if (answer != QDialog::Accepted) return;
  for (int i = 0; i < list->count(); ++i) {
    const QString name = list->item(i)->data(Qt::UserRole).toString();
    const bool checked = list->item(i)->checkState() == Qt::Checked;
    int col = IndiceColonna(name);
    if (col >= 0) {
      // Unticking hides the column but leaves it in the model, so its place and width are there
      // when it is ticked again.
      ColonnaNascosta(*this, hiddenWidths_, name, col, !checked);
    } else if (checked) {
      if (model_->AutomaticColumns()) {
        // The automatic columns become designed ones before one is added.
        std::vector<TKDBGridModelColumn> cols = model_->Columns();
        model_->SetColumns(cols);
      }
      model_->AddColumn(name, DidascaliaColonna(name, name));
    }
  }
  viewport()->update();
}

// Puts back the designed columns with their order, widths and visibility. Columns added later
// disappear, because SetColumns replaces the whole list.
void TKDBGriglia::RipristinaColonnePredefinite() {
  if (columnsDefault_.empty()) {
    model_->SetColumns({});
    for (int i = 0; i < model_->columnCount(); ++i)
      ColonnaNascosta(*this, hiddenWidths_, model_->Columns()[size_t(i)].FieldName, i, false);
    return;
  }
  std::vector<TKDBGridModelColumn> cols;
  std::vector<TKDBGridColumn> kept;
  for (const auto& c : columnsDefault_) {
    if (CampiNascosti.contains(c.FieldName, Qt::CaseInsensitive)) continue;
    const int have = IndiceColonna(c.FieldName);
    // A title changed at run time lives in the present column, so it is copied before the list is
    // replaced.
    cols.push_back({c.FieldName, have >= 0 ? model_->Columns()[size_t(have)].Title : QString(), nullptr});
    // This list stays parallel to cols when a field is left out: from A, B, C without B, index 1
    // is C in both, and the loop below can set widths by index.
    kept.push_back(c);
  }
  model_->SetColumns(cols);
  for (size_t i = 0; i < kept.size(); ++i) {
    setColumnWidth(int(i), kept[i].Width);
    ColonnaNascosta(*this, hiddenWidths_, kept[i].FieldName, int(i), !kept[i].Visible);
  }
}

// A failure while saving is dropped, so the caller goes on without the stored layout.
void TKDBGriglia::SalvaConfigurazione(XIniText& ini, const QString& sezione) const {
  try {
    ScriviLayoutColonne(ini, sezione, StatoColonne());
  } catch (const std::exception&) {
  }
}

void TKDBGriglia::LeggiConfigurazione(const XIniText& ini, const QString& sezione) {
  try {
    // The section is applied to a copy, and the grid changes in the last step; a failure while
    // reading therefore leaves the columns as they were.
    auto states = StatoColonne();
    LeggiLayoutColonne(ini, sezione, states);
    ApplyColumnStates(states);
  } catch (const std::exception&) {
  }
}

// --- find
void TKDBGriglia::ApriRicerca() {
  const int col = currentIndex().isValid() ? currentIndex().column() : -1;
  TXField* f = CampoColonna(col);
  if (!f || !IsSearchable(f) || IsMemoConDizionario(f)) {
    MostraMessaggio(QStringLiteral("Impossibile effettuare la ricerca sul campo selezionato!"), mtError, {mbOK});
    return;
  }
  // One find dialog at a time: a second request brings the open one to the front and keeps its
  // column.
  if (findDialog_) {
    findDialog_->raise();
    return;
  }
  // The field is remembered by name, so the search stays on it even if the user moves to another
  // column while the dialog is open.
  gridFind_ = GridFind{model_->CurrentRow(), col, f->FieldName(), false};
  model_->SetHighlightedColumn(col, palette().color(QPalette::ToolTipBase), Qt::black);
  auto* dlg = new QDialog(this);
  dlg->setObjectName(QStringLiteral("FindDialog"));
  dlg->setWindowTitle(QStringLiteral("Trova"));
  dlg->setModal(false);
  // The dialog deletes itself once closed, so findDialog_ must not be used as an owned object
  // after that.
  dlg->setAttribute(Qt::WA_DeleteOnClose);
  auto* lay = new QVBoxLayout(dlg);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QStringLiteral("Trova:"), dlg));
  auto* text = new QLineEdit(dlg);
  text->setObjectName(QStringLiteral("TestoRicerca"));
  row->addWidget(text);
  lay->addLayout(row);
  auto* whole = new QCheckBox(QStringLiteral("Solo parole intere"), dlg);
  whole->setObjectName(QStringLiteral("ParoleIntere"));
  auto* match = new QCheckBox(QStringLiteral("Maiuscole/minuscole"), dlg);
  match->setObjectName(QStringLiteral("Maiuscole"));
  lay->addWidget(whole);
  lay->addWidget(match);
  auto* buttons = new QHBoxLayout;
  auto* next = new QPushButton(QStringLiteral("Trova &successivo"), dlg);
  next->setObjectName(QStringLiteral("TrovaSuccessivo"));
  next->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Annulla"), dlg);
  buttons->addWidget(next);
  buttons->addWidget(cancel);
  lay->addLayout(buttons);
  connect(next, &QPushButton::clicked, this,
          [this, text, match, whole] { TrovaSuccessivo(text->text(), match->isChecked(), whole->isChecked()); });
  connect(cancel, &QPushButton::clicked, dlg, &QDialog::reject);
  // The button, Esc and the window's close all end in finished, so the highlight and the search
  // state are cleared in one place.
  connect(dlg, &QDialog::finished, this, [this] { ChiudiRicerca(); });
  findDialog_ = dlg;
  dlg->show();
}

// Reads the values by position and moves the dataset on a match alone, so the rows passed over do
// not make the view scroll. Datasets other than the client kind are not searched.
void TKDBGriglia::TrovaSuccessivo(const QString& testo, bool maiuscole, bool paroleIntere) {
  auto* cds = model_->ClientDataSet();
  TDataSet* ds = DataSet();
  if (!cds || !ds || !ds->Active()) return;
  TXField* f = ds->FindField(gridFind_.Campo);
  if (!f) return;
  try {
    ds->CheckBrowseMode();
    const int count = ds->RecordCount();
    // RecNo counts from 1 and rows from 0, so RecNo already is the index of the next row: on
    // record 3, row 2, the search starts at row 3.
    int start = std::max(ds->RecNo(), 0);  // the row after the current one
    gridFind_.Riga = ds->RecNo() - 1;
    for (;;) {
      for (int r = start; r < count; ++r) {
        if (CorrispondeRicercaGriglia(cds->DisplayTextAt(r, f), testo, maiuscole, paroleIntere)) {
          gridFind_.Riga = r;
          gridFind_.Riavviato = false;
          ds->SetRecNo(r + 1);
          return;
        }
      }
      // Set after a first pass reached the end, so the pass just finished began at row 0 and
      // covered all rows; asking again would loop without end. With 5 rows and record 4 current,
      // row 4 is tested, then the question comes, then rows 0 to 4.
      if (gridFind_.Riavviato) {
        MostraMessaggio(QStringLiteral("Impossibile trovare il valore indicato!"), mtInformation, {mbOK});
        gridFind_.Riavviato = false;
        return;
      }
      if (MostraMessaggio(QStringLiteral("Raggiunta la fine del file, ricominciare dall'inizio?"), mtConfirmation,
                          {mbYes, mbNo}) != mrYes) {
        // Refusing to start again also ends the search, and closing the dialog leads to
        // ChiudiRicerca.
        if (findDialog_) findDialog_->close();
        return;
      }
      gridFind_.Riavviato = true;
      start = 0;
    }
  } catch (const std::exception& e) {
    ShowError(e);
  }
}

// Takes the user back to the last match, or to the record where the last search began, and selects
// the searched column there.
void TKDBGriglia::ChiudiRicerca() {
  model_->SetHighlightedColumn(-1);
  TDataSet* ds = DataSet();
  // The stored row may be gone after a filter or a deletion, and a record being edited must not be
  // left, hence the tests on range and state.
  if (ds && ds->Active() && gridFind_.Riga >= 0 && gridFind_.Riga < ds->RecordCount() && ds->State() == dsBrowse) {
    try {
      if (ds->RecNo() != gridFind_.Riga + 1) ds->SetRecNo(gridFind_.Riga + 1);
    } catch (const std::exception& e) {
      ShowError(e);
    }
  }
  if (gridFind_.Colonna >= 0 && model_->CurrentRow() >= 0)
    setCurrentIndex(model_->index(model_->CurrentRow(), gridFind_.Colonna));
  gridFind_ = GridFind{};
  if (findDialog_) {
    QDialog* d = findDialog_;
    // Cleared before close(), because closing can raise finished and call this method again; the
    // second call then finds no dialog.
    findDialog_ = nullptr;
    d->close();
  }
}

// --- copy
bool TKDBGriglia::TestoPerCopia(bool intestazioni, bool perExcel, QProgressBar* pb, QStringList& righi) {
  // Collects the header and one line per record in righi. It works in browse state alone, since
  // the walk over the records would otherwise disturb a pending edit.
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active() || ds->State() != dsBrowse) return false;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  ds->DisableControls();
  const int recNo = ds->RecNo();
  const auto states = StatoColonne();
  std::vector<int> copied;
  for (size_t i = 0; i < states.size(); ++i)
    if (ColonnaCopiata(states[i]) && CampoColonna(int(i))) copied.push_back(int(i));
  const QString sep = QStringLiteral("\t");
  // Undoes everything in its destructor, so normal returns and exceptions leave the grid the same
  // way. The record is put back before the controls are enabled, so they do not show the last one
  // first.
  struct Restore {
    TKDBGriglia* g;
    TDataSet* ds;
    int recNo;
    ~Restore() {
      g->inExport_ = false;
      try {
        // An exception leaving a destructor would end the program, so it is stopped here.
        if (recNo > 0) ds->SetRecNo(recNo);
      } catch (...) {
        // The export is done; a record that cannot be reached again leaves the current one.
      }
      ds->EnableControls();
      QApplication::restoreOverrideCursor();
    }
  } restore{this, ds, recNo};
  if (pb) {
    int max = ds->RecordCount();
    // A negative count means the number is not known yet; going to the last record may settle it,
    // and otherwise 1000 serves as the bar's maximum.
    if (max < 0) {
      ds->Last();
      max = ds->RecordCount();
    }
    pb->setMaximum(max < 0 ? 1000 : max);
    pb->setValue(0);
  }
  inExport_ = true;
  // Comes after the count above, which may have left the dataset on its last record.
  ds->First();
  if (intestazioni) {
    QString rigo;
    // A handler writes the whole line in place of the column values; leaving it empty drops the
    // record from the copy.
    if (OnEsportaRigo) {
      OnEsportaRigo(ds, true, sep, rigo);
    } else {
      QStringList t;
      for (int c : copied) t << TitoloColonna(c);
      rigo = RigoCopia(t, sep);
    }
    if (!rigo.isEmpty()) righi << rigo;
  }
  while (!ds->Eof()) {
    if (pb) {
      pb->setValue(pb->value() + 1);
      // Lets the progress bar repaint during the long loop. Other pending events run here too,
      // while inExport_ is set.
      QCoreApplication::processEvents();
    }
    QString rigo;
    if (OnEsportaRigo) {
      OnEsportaRigo(ds, false, sep, rigo);
    } else {
      QStringList t;
      for (int c : copied) {
        TXField* f = CampoColonna(c);
        t << TestoValoreCopia(f->AsString(), IsMemoConDizionario(f), perExcel);
      }
      rigo = RigoCopia(t, sep);
    }
    if (!rigo.isEmpty()) righi << rigo;
    ds->Next();
  }
  return true;
}

// The result tells whether the text is on the clipboard, and CopiaInExcel goes on only then. With
// daExcel the success message is left out, because the caller reports the outcome.
bool TKDBGriglia::CopiaInAppunti(bool intestazioni, QProgressBar* pb, bool daExcel) {
  QStringList righi;
  if (!TestoPerCopia(intestazioni, daExcel, pb, righi)) return false;
  const QString text = TestoCopia(righi);
  if (!daExcel) {
    QApplication::clipboard()->setText(text);
    MostraMessaggio(QStringLiteral("I dati sono disponibili negli appunti. E' adesso possibile incollarli in altre "
                                   "applicazioni."),
                    mtInformation, {mbOK});
    return true;
  }
  // The header line counts too: 999999 records and a header still fit, one record more goes to a
  // text file and the method returns false.
  if (righi.size() <= kLimiteRigheExcel) {
    QApplication::clipboard()->setText(text);
    return true;
  }
  QString path;
  if (ScegliFileTesto) {
    path = ScegliFileTesto();
  } else {
    QFileDialog dlg(this);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setNameFilters({QStringLiteral("File di testo (*.txt)"), QStringLiteral("Tutti i file (*.*)")});
    dlg.setDefaultSuffix(QStringLiteral("txt"));
    if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty()) path = dlg.selectedFiles().first();
  }
  // An empty path means the choice was cancelled, and nothing is written.
  if (!path.isEmpty()) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
      throw XException(QStringLiteral("Impossibile scrivere il file '%1'").arg(path));
    file.write(text.toUtf8());
  }
  return false;
}

bool TKDBGriglia::CopiaInExcel(bool intestazioni, QProgressBar* pb) {
  // The clipboard is filled first, so the data can still be pasted if the sheet cannot be made, as
  // the message at the end says.
  if (!CopiaInAppunti(intestazioni, pb, true)) return false;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  struct Cursor {
    ~Cursor() { QApplication::restoreOverrideCursor(); }
  } cursor;
  QString error;
  try {
    // The sheet from the dataset's values: numbers with a "." point, texts as texts.
    TDataSet* ds = DataSet();
    TXlsxSheet sheet;
    std::vector<int> copied;
    const auto states = StatoColonne();
    for (size_t i = 0; i < states.size(); ++i)
      if (ColonnaCopiata(states[i]) && CampoColonna(int(i))) copied.push_back(int(i));
    for (int c : copied) {
      TXField* f = CampoColonna(c);
      // True for everything that is not a plain number, dates included, so the spreadsheet does
      // not reinterpret those values.
      sheet.ColonneTesto.push_back(IsText(f) || IsMemoConDizionario(f) || !(IsNumeric(f)));
      if (intestazioni) sheet.Titoli << TitoloColonna(c);
    }
    ds->DisableControls();
    const int recNo = ds->RecNo();
    struct Restore {
      TDataSet* ds;
      int recNo;
      // Runs on success and on failure, before the catch below, so the dataset is back on its
      // record when a message appears.
      ~Restore() {
        try {
          if (recNo > 0) ds->SetRecNo(recNo);
        } catch (...) {
          // The export is done; a record that cannot be reached again leaves the current one.
        }
        ds->EnableControls();
      }
    } restore{ds, recNo};
    for (ds->First(); !ds->Eof(); ds->Next()) {
      QStringList values;
      for (int c : copied) {
        TXField* f = CampoColonna(c);
        // A null must be caught before the number branch, where it would be written as a number
        // instead of an empty cell.
        if (f->IsNull())
          values << QString();
        else if (IsNumeric(f))
          values << QString::number(double(f->AsFloat()), 'g', 17);
        else if (IsMemoConDizionario(f))
          values << f->AsString().remove(QLatin1Char('\r'));
        else
          values << f->AsString();
      }
      sheet.Righe.push_back(values);
    }
    QString name = window() ? window()->windowTitle() : QString();
    // These characters are not allowed in Windows file names: "Clienti: A/B." becomes "Clienti_
    // A_B_"-like text only where they occur, so its final form here is "Clienti_ A_B".
    name.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]")), QStringLiteral("_"));
    // A title ending in a full stop would give "..xlsx".
    while (name.endsWith(QLatin1Char('.'))) name.chop(1);
    if (name.trimmed().isEmpty()) name = QStringLiteral("Griglia");
    // The folder is a new one for each export, so two sheets with the same title do not overwrite
    // each other.
    lastXlsx_ = CartellaEsportazioneGriglia() + QLatin1Char('/') + name + QStringLiteral(".xlsx");
    ScriviFoglioXlsx(lastXlsx_, sheet);
    // ApriFile, when set, opens the file in place of the desktop. If nothing opens it, the sheet
    // stays on disk, the message gives its path and the method returns false.
    const bool opened = ApriFile ? ApriFile(lastXlsx_) : QDesktopServices::openUrl(QUrl::fromLocalFile(lastXlsx_));
    if (opened) return true;
    MostraMessaggio(
        QStringLiteral("Il foglio di calcolo è stato salvato nel file %1, ma nessun programma lo ha aperto.")
            .arg(lastXlsx_),
        mtInformation, {mbOK});
    return false;
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  MostraMessaggio(QStringLiteral("E' stato impossibile creare il foglio di calcolo (Errore: <%1>): i dati sono "
                                 "disponibili negli appunti. E' possibile incollarli in un nuovo foglio di lavoro!")
                      .arg(error),
                  mtInformation, {mbOK});
  return false;
}

// --- double click and cell selection
void TKDBGriglia::ApplicaCursore() {
  // The link cursor shows that a double click does something, so it follows the presence of the
  // handler.
  if (onDblClick_)
    viewport()->setCursor(CursoreLink);
  else
    viewport()->unsetCursor();
}

void TKDBGriglia::SetOnDblClick(std::function<void()> handler) {
  onDblClick_ = std::move(handler);
  ApplicaCursore();
}

void TKDBGriglia::mouseDoubleClickEvent(QMouseEvent* event) {
  QTableView::mouseDoubleClickEvent(event);
  // The base class has already handled the event; the handler runs for a double click on a cell,
  // not on the empty area beside the rows.
  if (!onDblClick_ || !indexAt(event->position().toPoint()).isValid()) return;
  try {
    onDblClick_();
  } catch (const std::exception& e) {
    ShowError(e);
  }
}

// Without a handler any cell may be chosen. The handler gets the column before the row and refuses
// by setting canSelect to false.
bool TKDBGriglia::SelectCell(int ACol, int ARow) {
  bool canSelect = true;
  if (OnSelectCell) OnSelectCell(ACol, ARow, canSelect);
  return canSelect;
}

void TKDBGriglia::mousePressEvent(QMouseEvent* event) {
  const QModelIndex at = indexAt(event->position().toPoint());
  // The question comes before the base class sees the press, so after a refusal both the current
  // cell and the dataset's record stay where they were. The cell that is already current is not
  // asked about.
  if (at.isValid() && at != currentIndex() && !SelectCell(at.column(), at.row())) {
    event->accept();
    return;
  }
  QTableView::mousePressEvent(event);
}

// The same refusal for the keyboard: returning the current index makes the key leave the cursor in
// place.
QModelIndex TKDBGriglia::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
  const QModelIndex next = QTableView::moveCursor(cursorAction, modifiers);
  if (next.isValid() && next != currentIndex() && !SelectCell(next.column(), next.row())) return currentIndex();
  return next;
}
