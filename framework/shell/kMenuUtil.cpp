/*
 * Lets the user edit a list of utility commands in two modal dialogs, one for the whole list and
 * one for a single description and its command. The caller's lines are parsed into a vector held
 * by the list dialog; a change goes into that vector first and both list widgets are then rebuilt
 * from it, so a row number is also a vector index. The vector is turned back into lines only on
 * acceptance, so a cancelled edit leaves the caller's list as it was. The running of the dialogs
 * and the file chooser are replaceable functions, so the flow can be driven without a user.
 */
#include "framework/shell/kMenuUtil.h"

#include "framework/shell/KMessages.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

// The static is returned by reference: a function assigned to the result stays in force for both
// editors until another one is assigned.
std::function<int(QDialog&)>& EseguiDialogoUtilita() {
  static std::function<int(QDialog&)> run = [](QDialog& d) { return d.exec(); };
  return run;
}

// The command editor -------------------------------------------------------------

std::function<QString(QWidget*, const QString&)>& TFEditMenuUtility::SceltaFile() {
  // A cancelled choice gives an empty string, which sbComandoClick takes as "keep the command
  // already there".
  static std::function<QString(QWidget*, const QString&)> choose = [](QWidget* parent, const QString& current) {
    QFileDialog dlg(parent, QStringLiteral("Selezione comando"), current);
    dlg.setDefaultSuffix(QStringLiteral("exe"));
    dlg.setNameFilters({QStringLiteral("Programma (*.exe)"), QStringLiteral("Tutti i file (*)")});
    dlg.setFileMode(QFileDialog::ExistingFile);
    if (!current.isEmpty()) dlg.selectFile(current);
    return dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty() ? dlg.selectedFiles().first() : QString();
  };
  return choose;
}

TFEditMenuUtility::TFEditMenuUtility(QWidget* parent, bool nuovo) : QDialog(parent) {
  setObjectName(QStringLiteral("FEditMenuUtility"));
  setWindowTitle(nuovo ? QStringLiteral("Nuovo Comando Menù") : QStringLiteral("Modifica Comando Menù"));
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(QStringLiteral("Descrizione"), this), 0, 0);
  EDescrizione = new QLineEdit(this);
  EDescrizione->setObjectName(QStringLiteral("EDescrizione"));
  EDescrizione->setStatusTip(QStringLiteral("Descrizione del comando menù"));
  grid->addWidget(EDescrizione, 0, 1, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("Comando"), this), 1, 0);
  EComando = new QLineEdit(this);
  EComando->setObjectName(QStringLiteral("EComando"));
  EComando->setStatusTip(QStringLiteral("Nome dell'applicazione da eseguire"));
  grid->addWidget(EComando, 1, 1);
  sbComando = new QToolButton(this);
  sbComando->setObjectName(QStringLiteral("sbComando"));
  sbComando->setText(QStringLiteral("..."));
  grid->addWidget(sbComando, 1, 2);
  auto* buttons = new QHBoxLayout;
  Button1 = new QPushButton(QStringLiteral("&Ok"), this);
  Button1->setDefault(true);
  Button2 = new QPushButton(QStringLiteral("&Annulla"), this);
  Help = new QPushButton(QStringLiteral("&?"), this);
  Help->setEnabled(false);
  buttons->addStretch();
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  buttons->addWidget(Help);
  grid->addLayout(buttons, 2, 0, 1, 3);
  connect(EDescrizione, &QLineEdit::textChanged, this, [this] { AggiornaStato(); });
  connect(sbComando, &QToolButton::clicked, this, [this] { sbComandoClick(); });
  connect(Button1, &QPushButton::clicked, this, [this] {
    // The button's enabled state holds the validity of the description, so an invalid one does not
    // get past this point.
    if (Button1->isEnabled()) accept();
  });
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
  // textChanged has not fired for the empty description, so the first state is set by hand. A
  // later setText with an empty text would not fire it either.
  AggiornaStato();
}

void TFEditMenuUtility::AggiornaStato() {
  const QString d = EDescrizione->text();
  // A lone "-" is a separator and has no command to type or choose. Disabling keeps the text
  // already in EComando, so Aggiungi and EditClick overwrite the command themselves.
  EComando->setEnabled(d != QLatin1String("-"));
  sbComando->setEnabled(EComando->isEnabled());
  Button1->setEnabled(DescrizioneUtilitaValida(d));
}

void TFEditMenuUtility::sbComandoClick() {
  const QString chosen = SceltaFile()(this, EComando->text());
  if (!chosen.isEmpty()) EComando->setText(chosen);
}

// The two strings are the initial texts and are written only on acceptance; on cancel they keep
// their values. Of helpContext only zero or non-zero matters here: it enables the Help button.
bool EditaComandoUtilita(QString& descrizione, QString& comando, bool nuovo, int helpContext, QWidget* parent) {
  TFEditMenuUtility dlg(parent, nuovo);
  dlg.Help->setEnabled(helpContext != 0);
  dlg.EDescrizione->setText(descrizione);
  dlg.EComando->setText(comando);
  if (EseguiDialogoUtilita()(dlg) != QDialog::Accepted) return false;
  descrizione = dlg.EDescrizione->text();
  comando = dlg.EComando->text();
  return true;
}

// The utilities editor -------------------------------------------------------------

TFMenuUtilita::TFMenuUtilita(QWidget* parent, const QStringList& righe)
    : QDialog(parent), FCoppie(ComandiUtilita(righe)) {
  setObjectName(QStringLiteral("FMenuUtilita"));
  setWindowTitle(QStringLiteral("Menù Utilità"));
  setAcceptDrops(true);
  auto* row = new QHBoxLayout(this);
  Descrizioni = new QListWidget(this);
  Descrizioni->setObjectName(QStringLiteral("Descrizioni"));
  Descrizioni->setStatusTip(QStringLiteral("Lista dei comandi del menù utilità"));
  row->addWidget(Descrizioni, 1);
  Comandi = new QListWidget(this);
  Comandi->setObjectName(QStringLiteral("Comandi"));
  Comandi->hide();
  auto* col = new QVBoxLayout;
  // The member pointers have no value until this assigns them, hence the reference to the pointer.
  // The captions go through fromUtf8 because some have accented letters.
  const auto button = [&](QPushButton*& b, const char* text) {
    b = new QPushButton(QString::fromUtf8(text), this);
    col->addWidget(b);
  };
  button(New, "&Nuovo");
  button(Edit, "&Modifica");
  button(Delete, "&Elimina");
  button(MoveUp, "&Sposta Sù");
  button(MoveDown, "S&posta Giù");
  col->addStretch();
  button(Button1, "&Ok");
  button(Button2, "&Annulla");
  button(Help, "&?");
  Help->setEnabled(false);
  row->addLayout(col);
  connect(New, &QPushButton::clicked, this, [this] { NewClick(); });
  connect(Edit, &QPushButton::clicked, this, [this] { EditClick(); });
  connect(Descrizioni, &QListWidget::itemDoubleClicked, this, [this] { EditClick(); });
  connect(Delete, &QPushButton::clicked, this, [this] { DeleteClick(); });
  connect(MoveUp, &QPushButton::clicked, this, [this] { MoveUpClick(); });
  connect(MoveDown, &QPushButton::clicked, this, [this] { MoveDownClick(); });
  connect(Descrizioni, &QListWidget::currentRowChanged, this, [this] { AggiornaPulsanti(); });
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
  // Row -1 stands for no selection, the only possible one in an empty list.
  Ricarica(FCoppie.empty() ? -1 : 0);
}

// Rebuilds both widgets from FCoppie and selects the given row. Whatever changes FCoppie must end
// here, or the rows no longer match the vector's indexes.
void TFMenuUtilita::Ricarica(int selezione) {
  // During the rebuild the rows and FCoppie can disagree, and AggiornaPulsanti indexes FCoppie
  // with the current row. Signals stay blocked until the two match, and the buttons are then
  // updated once by hand.
  Descrizioni->blockSignals(true);
  Descrizioni->clear();
  Comandi->clear();
  for (const TXComandoUtilita& c : FCoppie) {
    Descrizioni->addItem(c.Descrizione);
    // A separator is shown as "-=SEP" whatever command its pair holds; a pair "Calc" and
    // "calc.exe" gives "Calc=calc.exe".
    Comandi->addItem(c.Descrizione == QLatin1String("-") ? QStringLiteral("-=SEP") : c.Descrizione + u'=' + c.Comando);
  }
  Descrizioni->setCurrentRow(selezione);
  Descrizioni->blockSignals(false);
  AggiornaPulsanti();
}

// With three entries, row 2 can move up but not down (2 < 2 is false) and row 0 only down. Without
// a selection the four buttons are disabled.
void TFMenuUtilita::AggiornaPulsanti() {
  const int row = Descrizioni->currentRow();
  const int n = int(FCoppie.size());
  Delete->setEnabled(n > 0 && row >= 0);
  // The row test comes first because -1 must not reach the index. A separator has nothing to edit,
  // yet it can be moved and deleted.
  Edit->setEnabled(row >= 0 && FCoppie[size_t(row)].Descrizione != QLatin1String("-"));
  MoveUp->setEnabled(row > 0);
  MoveDown->setEnabled(row >= 0 && row < n - 1);
}

QStringList TFMenuUtilita::Righe() const { return RigheMenuUtilita(FCoppie); }

// Shared by the New button and a dropped file. The editor works on copies, so a cancel adds
// nothing; a new entry goes to the end and becomes the selected one.
void TFMenuUtilita::Aggiungi(const QString& descrizione, const QString& comando, bool nuovo) {
  QString d = descrizione, c = comando;
  if (!EditaComandoUtilita(d, c, nuovo, Help->isEnabled() ? 1 : 0, this)) return;
  // Replaces whatever was left in the disabled command field, so separators all carry the same
  // command.
  if (d == QLatin1String("-")) c = QStringLiteral("SEP");
  FCoppie.push_back({d, c});
  Ricarica(int(FCoppie.size()) - 1);
}

void TFMenuUtilita::NewClick() { Aggiungi(QString(), QString(), true); }

void TFMenuUtilita::EditClick() {
  const int row = Descrizioni->currentRow();
  // A double click arrives here whatever the state of the Edit button, so its conditions are
  // tested again.
  if (row < 0 || FCoppie[size_t(row)].Descrizione == QLatin1String("-")) return;
  QString d = FCoppie[size_t(row)].Descrizione, c = FCoppie[size_t(row)].Comando;
  if (!EditaComandoUtilita(d, c, false, Help->isEnabled() ? 1 : 0, this)) return;
  // Renaming an entry to "-" turns it into a separator, and its former command is lost.
  if (d == QLatin1String("-")) c = QStringLiteral("SEP");
  FCoppie[size_t(row)] = {d, c};
  Ricarica(row);
}

void TFMenuUtilita::DeleteClick() {
  const int row = Descrizioni->currentRow();
  if (row < 0) return;
  if (MostraMessaggio(QStringLiteral("Eliminare il comando menù selezionato ?"), mtConfirmation, {mbYes, mbNo}) !=
      mrYes)
    return;
  FCoppie.erase(FCoppie.begin() + row);
  // The entry that moved up into the gap is selected, or the new last one. Deleting row 2 of three
  // gives min(2, 1) = 1, deleting row 0 selects 0 again.
  Ricarica(FCoppie.empty() ? -1 : std::min(row, int(FCoppie.size()) - 1));
}

void TFMenuUtilita::MoveUpClick() {
  const int row = Descrizioni->currentRow();
  if (row <= 0) return;
  std::swap(FCoppie[size_t(row)], FCoppie[size_t(row - 1)]);
  // The selection follows the moved entry, so repeated clicks carry it further up.
  Ricarica(row - 1);
}

void TFMenuUtilita::MoveDownClick() {
  const int row = Descrizioni->currentRow();
  if (row < 0 || row >= int(FCoppie.size()) - 1) return;
  std::swap(FCoppie[size_t(row)], FCoppie[size_t(row + 1)]);
  Ricarica(row + 1);
}

// Name and path are only proposals: the command editor opens on them, and the user can change or
// cancel them.
void TFMenuUtilita::FileRilasciato(const QString& path) {
  const QFileInfo info(path);
  Aggiungi(info.fileName(), info.absoluteFilePath(), true);
}

void TFMenuUtilita::dragEnterEvent(QDragEnterEvent* e) {
  // Qt delivers the drop only to a widget that has accepted the drag.
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void TFMenuUtilita::dropEvent(QDropEvent* e) {
  for (const QUrl& url : e->mimeData()->urls())
    if (url.isLocalFile()) {
      FileRilasciato(url.toLocalFile());
      break;  // one entry per drop
    }
  e->acceptProposedAction();
}

bool EditaMenuUtilita(QStringList& righe, int helpContext, QWidget* parent) {
  // The wait cursor covers the building of the dialog only; it must be restored before the dialog
  // runs, or the user would work under it.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  TFMenuUtilita dlg(parent, righe);
  dlg.Help->setEnabled(helpContext != 0);
  QApplication::restoreOverrideCursor();
  if (EseguiDialogoUtilita()(dlg) != QDialog::Accepted) return false;
  righe = dlg.Righe();
  return true;
}
