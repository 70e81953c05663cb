/*
 * Lets the user rename, delete and reorder the favorites of the main menu. The constructor copies
 * the menu's favorites into FItems and gives each list row a pointer to its copy; edits work on
 * the rows and copies alone. Only Ok writes back, rebuilding the favorites folder in the order of
 * the rows, so a cancel leaves the menu as it was. FItems owns the copies, so a row must not
 * outlive its entry there.
 */
#include "framework/shell/MainMenuFavorites.h"

#include "framework/shell/KMessages.h"
#include "framework/shell/MainMenuModel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Holds the plain pointer to the row's TXMenuFavorite, read back by FavoriteOf.
constexpr int kFavoriteRole = Qt::UserRole + 1;

// Starts empty; ShowDialog then runs the form with exec().
std::function<bool(TOrganizeFavoritesForm&)>& Runner() {
  static std::function<bool(TOrganizeFavoritesForm&)> runner;
  return runner;
}

}  // namespace

void TOrganizeFavoritesForm::SetDialogRunner(std::function<bool(TOrganizeFavoritesForm&)> runner) {
  Runner() = std::move(runner);
}

TOrganizeFavoritesForm::TOrganizeFavoritesForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("OrganizeFavoritesForm"));
  setWindowTitle(QStringLiteral("Organizza preferiti"));
  setWindowIcon(QApplication::windowIcon());
  resize(518, 289);
  ListView = new QListWidget(this);
  ListView->setObjectName(QStringLiteral("ListView"));
  ListView->setDragDropMode(QAbstractItemView::InternalMove);
  // No click or key opens the editor by itself; the rename button calls editItem, which still
  // works because the rows are flagged editable.
  ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  const auto button = [this](const char* text) { return new QPushButton(QString::fromUtf8(text), this); };
  btnRinomina = button("&Rinomina");
  btnElimina = button("&Elimina");
  btnSu = button("S&posta in alto");
  btnGiu = button("Sposta in &basso");
  btnOk = button("&Ok");
  btnOk->setDefault(true);
  btnAnnulla = button("&Annulla");
  auto* buttons = new QVBoxLayout;
  for (QPushButton* b : {btnRinomina, btnElimina, btnSu, btnGiu}) buttons->addWidget(b);
  buttons->addStretch();
  buttons->addWidget(btnOk);
  buttons->addWidget(btnAnnulla);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(ListView, 1);
  layout->addLayout(buttons);

  // Without a favorites folder the list stays empty, and UpdateButtons disables the four editing
  // buttons.
  if (const TXMenuItem* folder = XMenu().FavoritesItem()) {
    for (TXMenuItem* item : folder->Items()) {
      auto fav = std::make_unique<TXMenuFavorite>();
      fav->FMenuItem = item;
      fav->FDescription = item->Description();
      auto* row = new QListWidgetItem(fav->FDescription, ListView);
      row->setData(kFavoriteRole, QVariant::fromValue(static_cast<void*>(fav.get())));
      row->setIcon(QApplication::style()->standardIcon(QStyle::SP_FileIcon));
      row->setFlags(row->flags() | Qt::ItemIsEditable);
      // Moving the unique_ptr does not move the object, so the pointer stored in the row stays
      // valid as the vector grows.
      FItems.push_back(std::move(fav));
    }
  }
  // Done before the signals are connected, hence the UpdateButtons call at the end of the
  // constructor.
  if (ListView->count() > 0) ListView->setCurrentRow(0);

  connect(ListView, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
  // Both an edit in the list and Rinomina end here, so the description follows the row's text.
  connect(ListView, &QListWidget::itemChanged, this, [this](QListWidgetItem* row) {
    if (TXMenuFavorite* fav = FavoriteOf(row)) fav->FDescription = row->text();
  });
  // A drag can change the position of the current row, and with it which moves are possible.
  connect(ListView->model(), &QAbstractItemModel::rowsMoved, this, [this] { UpdateButtons(); });
  connect(btnRinomina, &QPushButton::clicked, this, [this] {
    if (QListWidgetItem* row = ListView->currentItem()) ListView->editItem(row);
  });
  connect(btnElimina, &QPushButton::clicked, this, [this] { Elimina(); });
  connect(btnSu, &QPushButton::clicked, this, [this] { SpostaSu(); });
  connect(btnGiu, &QPushButton::clicked, this, [this] { SpostaGiu(); });
  connect(btnOk, &QPushButton::clicked, this, [this] { Ok(); });
  connect(btnAnnulla, &QPushButton::clicked, this, &QDialog::reject);
  UpdateButtons();
}

TOrganizeFavoritesForm::~TOrganizeFavoritesForm() = default;

bool TOrganizeFavoritesForm::ShowDialog(QWidget* parent) {
  TOrganizeFavoritesForm form(parent);
  if (Runner()) return Runner()(form);
  return form.exec() == QDialog::Accepted;
}

TXMenuFavorite* TOrganizeFavoritesForm::FavoriteOf(const QListWidgetItem* row) const {
  return row ? static_cast<TXMenuFavorite*>(row->data(kFavoriteRole).value<void*>()) : nullptr;
}

int TOrganizeFavoritesForm::Count() const { return ListView->count(); }
QString TOrganizeFavoritesForm::Caption(int row) const {
  const QListWidgetItem* r = ListView->item(row);
  return r ? r->text() : QString();
}
int TOrganizeFavoritesForm::CurrentRow() const { return ListView->currentRow(); }
void TOrganizeFavoritesForm::SetCurrentRow(int row) { ListView->setCurrentRow(row); }

// With three rows, row 0 can only go down, row 2 only up and row 1 both ways; without a current
// row all four buttons are off.
void TOrganizeFavoritesForm::UpdateButtons() {
  const int row = ListView->currentRow();
  const bool selected = row >= 0;
  btnRinomina->setEnabled(selected);
  btnElimina->setEnabled(selected);
  btnSu->setEnabled(selected && row > 0);
  btnGiu->setEnabled(selected && row < ListView->count() - 1);
}

void TOrganizeFavoritesForm::Rinomina(const QString& text) {
  QListWidgetItem* row = ListView->currentItem();
  if (!row) return;
  row->setText(text);  // itemChanged keeps the description
}

void TOrganizeFavoritesForm::Elimina() {
  QListWidgetItem* row = ListView->currentItem();
  if (!row) return;
  const QString question = QStringLiteral("Eliminare la scelta \"%1\"?.").arg(row->text());
  if (MostraMessaggio(question, mtConfirmation, {mbYes, mbNo}, 1) != mrYes) return;
  // The pointer is read before the row is deleted. The row goes first and its favorite second, so
  // no row is left pointing to a freed object.
  TXMenuFavorite* fav = FavoriteOf(row);
  delete row;
  std::erase_if(FItems, [fav](const auto& f) { return f.get() == fav; });
  if (ListView->count() > 0) ListView->setCurrentRow(0);
  // Called explicitly because the current row number may not have changed, in which case no signal
  // refreshes the buttons.
  UpdateButtons();
}

// `before` counts positions as they are before the row is taken out, from 0 to Count(), the latter
// meaning the end. Positions outside the list are ignored.
void TOrganizeFavoritesForm::Sposta(int from, int before) {
  if (from < 0 || from >= ListView->count() || before < 0 || before > ListView->count()) return;
  QListWidgetItem* row = ListView->takeItem(from);
  // Taking the row out shifts the later ones up by one: moving row 0 before 2 inserts at 1, just
  // after the old row 1.
  if (before > from) --before;
  // takeItem handed the row over to this method; inserting it gives it back to the list.
  ListView->insertItem(before, row);
  ListView->setCurrentItem(row);
  ListView->scrollToItem(row);
  UpdateButtons();
}

void TOrganizeFavoritesForm::SpostaSu() {
  const int row = ListView->currentRow();
  if (row > 0) Sposta(row, row - 1);
}

void TOrganizeFavoritesForm::SpostaGiu() {
  const int row = ListView->currentRow();
  // The target is the place after the next row, hence +2; the check on the last row keeps it
  // within Count().
  if (row >= 0 && row < ListView->count() - 1) Sposta(row, row + 2);
}

void TOrganizeFavoritesForm::Ok() {
  QStringList lines;
  for (int i = 0; i < ListView->count(); ++i) {
    TXMenuFavorite* fav = FavoriteOf(ListView->item(i));
    if (!fav || !fav->FMenuItem) continue;
    // The description is set before Line() is read, because the folder is rebuilt from these lines
    // alone.
    fav->FMenuItem->SetDescription(fav->FDescription);
    lines << fav->FMenuItem->Line();
  }
  // The items go with the folder: only their lines are kept.
  XMenu().ClearFavorites();
  for (const QString& line : lines) {
    // Lives for one pass of the loop, so AddToFavorites must not keep the pointer it is given.
    const TXMenuItem temporary(line);
    XMenu().AddToFavorites(&temporary);
  }
  accept();
}
