/*
 * Builds the two saved-selection dialogs in code and runs them modally. Each Run function creates
 * its dialog, hands it its data with InitDlg and only then calls exec; before InitDlg the handlers
 * find a null pointer and do nothing. The save dialog passes the user's choice to the caller's
 * logic object, while the management dialog writes to the store at each edit or confirmed
 * deletion. Errors take two routes: the save dialog keeps them for its runner to raise again, the
 * management dialog shows an XException as a warning and reloads its table.
 */
#include "erp/base/SavedSelectionsDialogs.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "framework/data/XErrors.h"
#include "framework/shell/ClassRegistry.h"
#include "framework/shell/KMessages.h"

TFDlgFormParamsSave::TFDlgFormParamsSave(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QStringLiteral("Salva parametri di selezione"));
  auto* layout = new QVBoxLayout(this);
  auto* box = new QGroupBox(QStringLiteral(" Selezione salvaggio (sostituzione / nuovo) "), this);
  auto* boxLayout = new QVBoxLayout(box);
  auto* radios = new QHBoxLayout;
  rbNuovo = new QRadioButton(QStringLiteral("Nuovo"), box);
  rbSostituisci = new QRadioButton(QStringLiteral("Sostituisci"), box);
  rbNuovo->setChecked(true);
  radios->addWidget(rbNuovo);
  radios->addWidget(rbSostituisci);
  boxLayout->addLayout(radios);
  edNome = new QLineEdit(box);
  edNome->setMaxLength(128);
  boxLayout->addWidget(edNome);
  DBGNomi = new QListWidget(box);
  boxLayout->addWidget(DBGNomi);
  layout->addWidget(box);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  btOk = buttons->button(QDialogButtonBox::Ok);
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annulla"));
  layout->addWidget(buttons);
  // One connection serves both radio buttons: they share a parent and exclude each other, so
  // choosing either one toggles rbNuovo.
  connect(rbNuovo, &QRadioButton::toggled, this, [this] { AggiornaAbilitazioni(); });
  // OK goes to btOkClick and not straight to accept, so the dialog stays open when the logic
  // refuses the input.
  connect(btOk, &QPushButton::clicked, this, [this] { btOkClick(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // rbNuovo was checked before its signal was connected, so the first enabling has to be done by
  // hand.
  AggiornaAbilitazioni();
}

void TFDlgFormParamsSave::InitDlg(TSaveSelectionLogic& logic) {
  logic_ = &logic;
  DBGNomi->clear();
  // Rows are added in the order of Selezioni(), so the current row is the index that Conferma
  // expects; an empty list gives -1, its value for no selection.
  for (const TSelezioneSalvata& s : logic.Selezioni()) DBGNomi->addItem(s.Nome);
  if (DBGNomi->count() > 0) DBGNomi->setCurrentRow(0);
}

void TFDlgFormParamsSave::AggiornaAbilitazioni() {
  edNome->setEnabled(rbNuovo->isChecked());
  DBGNomi->setEnabled(!rbNuovo->isChecked());
}

void TFDlgFormParamsSave::btOkClick() {
  // Cleared at each attempt, so that an earlier error is not raised for a later OK.
  errore_ = nullptr;
  if (!logic_) return;
  try {
    if (logic_->Conferma(rbNuovo->isChecked(), edNome->text(), DBGNomi->currentRow())) accept();
  } catch (...) {
    // No exception crosses the event loop: the runner raises it again.
    errore_ = std::current_exception();
    reject();
  }
}

TFDlgFormParamsgGestione::TFDlgFormParamsgGestione(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QStringLiteral("Gestione parametri di selezione"));
  auto* layout = new QVBoxLayout(this);
  DBGrid1 = new QTableWidget(0, 1, this);
  DBGrid1->setHorizontalHeaderLabels({QStringLiteral("Nome selezione parametri")});
  DBGrid1->horizontalHeader()->setStretchLastSection(true);
  DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  layout->addWidget(DBGrid1);
  auto* row = new QHBoxLayout;
  btElimina = new QPushButton(QStringLiteral("Elimina"), this);
  auto* chiudi = new QPushButton(QStringLiteral("Chiudi"), this);
  row->addWidget(btElimina);
  row->addStretch();
  row->addWidget(chiudi);
  layout->addLayout(row);
  connect(btElimina, &QPushButton::clicked, this, [this] { EliminaCorrente(); });
  connect(chiudi, &QPushButton::clicked, this, &QDialog::accept);
  // An edited name is written as soon as the cell is left.
  connect(DBGrid1, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    // Filling the table emits itemChanged too; without filling_ each loaded row would be written
    // back to the store as a rename.
    if (filling_ || !store_) return;
    try {
      store_->Rinomina(nomeForm_, idUtente_, item->data(Qt::UserRole).toInt(), item->text());
    } catch (const XException& e) {
      MostraMessaggio(e.Message(), mtWarning, {mbOK});
      // Reading again puts the stored name back in place of the one that was refused.
      Aggiorna();
    }
  });
}

void TFDlgFormParamsgGestione::InitDlg(TSavedSelectionStore& store, const QString& nomeForm, int idUtente) {
  store_ = &store;
  nomeForm_ = nomeForm;
  idUtente_ = idUtente;
  Aggiorna();
}

void TFDlgFormParamsgGestione::Aggiorna() {
  if (!store_) return;
  filling_ = true;
  // The last argument also lists number 0, the shell's selection, which the store leaves out by
  // default.
  const std::vector<TSelezioneSalvata> list = store_->Elenco(nomeForm_, idUtente_, true);
  DBGrid1->setRowCount(int(list.size()));
  for (size_t i = 0; i < list.size(); ++i) {
    auto* item = new QTableWidgetItem(list[i].Nome);
    // The number travels with the item, so rename and delete address the stored row by number,
    // whatever its position or edited name.
    item->setData(Qt::UserRole, list[i].Progressivo);
    DBGrid1->setItem(int(i), 0, item);
  }
  if (!list.empty()) DBGrid1->setCurrentCell(0, 0);
  filling_ = false;
}

void TFDlgFormParamsgGestione::EliminaCorrente() {
  QTableWidgetItem* item = DBGrid1->currentItem();
  if (!item || !store_) return;
  if (MostraMessaggio(QStringLiteral("Eliminare la selezione \"%1\"?").arg(item->text()), mtConfirmation,
                      {mbYes, mbNo}) != mrYes)
    return;
  try {
    store_->Elimina(nomeForm_, idUtente_, item->data(Qt::UserRole).toInt());
  } catch (const XException& e) {
    MostraMessaggio(e.Message(), mtWarning, {mbOK});
  }
  // Also runs after a failed deletion, so the table shows what the store really holds.
  Aggiorna();
}

bool RunSaveSelectionDialog(TSaveSelectionLogic& logic, QWidget* owner) {
  // The dialog has an owner but is deleted here on return; a QObject leaves its parent when
  // deleted, so the owner does not delete it again.
  std::unique_ptr<TFDlgFormParamsSave> dlg(
      XCreaDialogo<TFDlgFormParamsSave>(QStringLiteral("TFDlgFormParamsSave"), owner));
  dlg->InitDlg(logic);
  const bool ok = dlg->exec() == QDialog::Accepted;
  // Raised only after exec has returned, on the caller's stack: a failed save reaches the caller
  // as an exception, a cancelled one as false.
  if (dlg->Errore()) std::rethrow_exception(dlg->Errore());
  return ok;
}

void RunManageSelectionsDialog(TSavedSelectionStore& store, const QString& nomeForm, int idUtente, QWidget* owner) {
  std::unique_ptr<TFDlgFormParamsgGestione> dlg(
      XCreaDialogo<TFDlgFormParamsgGestione>(QStringLiteral("TFDlgFormParamsgGestione"), owner));
  dlg->InitDlg(store, nomeForm, idUtente);
  dlg->exec();
}
