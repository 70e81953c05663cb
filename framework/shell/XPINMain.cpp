/*
 * Shows memorandum notes as small tool windows, each registered in ListaPostIN from its
 * constructor to its destructor. Carica fills Riga from the store and ApplicaRiga puts it on
 * screen; LeggiFinestra takes the edits back before a save. vKPostIT ties a window to its stored
 * row, and closeEvent saves unless it is negative, so code that has already saved, sent or deleted
 * the note sets it to -1 before closing. The free functions at the end open, find and close these
 * windows.
 */
#include "framework/shell/XPINMain.h"

#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFormatSettings.h"
#include "framework/shell/BaseForms.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/KUTFunctions.h"
#include "framework/shell/MdiMainBase.h"
#include "framework/shell/XPINElenco.h"
#include "framework/shell/kIMainFN.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSqlQuery>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Red sits in the lowest byte: 0x71B8FF gives red 0xFF, green 0xB8 and blue 0x71. ToColourNumber
// is the inverse and drops any alpha.
QColor FromColourNumber(int bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }
int ToColourNumber(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

TPostINStore Store() {
  if (!DatabasePostIN()) throw XException(QStringLiteral("Database dei memorandum non impostato."));
  return TPostINStore(*DatabasePostIN());
}

// Wraps the work of slots and event handlers, since an exception must not travel through Qt's
// event loop. EAbort ends the step without a message; other standard exceptions are shown to the
// user.
void Guarded(const std::function<void()>& step) {
  try {
    step();
  } catch (const std::exception& e) {
    if (!dynamic_cast<const EAbort*>(&e)) MostraMessaggio(MessaggioDi(e), mtError, {mbOK});
  }
}

// An attachment entry is "path|number": from "C:\a.pdf|3" PathOf takes "C:\a.pdf" and NumberOf
// takes 3, the number the store knows the attachment by.
QString PathOf(const QString& entry) { return entry.section(QLatin1Char('|'), 0, 0); }
int NumberOf(const QString& entry) { return entry.section(QLatin1Char('|'), 1, 1).toInt(); }

// The open lists of notes read the notes again (one was added, linked or deleted).
void AggiornaElenchi() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* elenco = qobject_cast<TfPINElenco*>(w)) elenco->Riempi();
}

void ShowWithoutActivating(QWidget* w) {
  // The window that had the focus keeps it (also where the platform ignores the attribute).
  QWidget* active = QApplication::activeWindow();
  w->setAttribute(Qt::WA_ShowWithoutActivating);
  w->show();
  // Gives the focus back only if showing the window really took it.
  if (active && active != w && QApplication::activeWindow() != active) QApplication::setActiveWindow(active);
}

}  // namespace

TXDatabase*& DatabasePostIN() {
  static TXDatabase* db = nullptr;
  return db;
}

TXDatabase*& DatabaseUtenti() {
  static TXDatabase* db = nullptr;
  return db;
}

QList<TfPINMain*>& ListaPostIN() {
  static QList<TfPINMain*> list;
  return list;
}

// The function returns a QDialog result code. The callers own the dialog and read its fields after
// the call, so a replacement only has to fill them in and return.
std::function<int(QDialog&)>& EseguiDialogoPostIN() {
  static std::function<int(QDialog&)> run = [](QDialog& d) { return d.exec(); };
  return run;
}

std::function<bool(const QString&)>& ApriFileDesktop() {
  static std::function<bool(const QString&)> open = [](const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
  };
  return open;
}

// An empty path means that the user cancelled.
std::function<QString(QWidget*)>& ScegliAllegato() {
  static std::function<QString(QWidget*)> choose = [](QWidget* parent) {
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Aggiungi allegato"), QString(),
                                        QStringLiteral("Tutti i file (*)"));
  };
  return choose;
}

// The title dialog ----------------------------------------------------------------

TfPINOggetto::TfPINOggetto(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Titolo memorandum"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Immettere il titolo per il memorandum:"), this));
  Titolo = new QLineEdit(this);
  Titolo->setMaxLength(20);
  layout->addWidget(Titolo);
  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton(QStringLiteral("&Ok"), this);
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("&Annulla"), this);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The link dialog ----------------------------------------------------------------------

TfPINForms::TfPINForms(QWidget* parent, const QStringList& titoli) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Collega memorandum a record"));
  auto* layout = new QVBoxLayout(this);
  Elenco = new QListWidget(this);
  Elenco->addItems(titoli);
  if (!titoli.isEmpty()) Elenco->setCurrentRow(0);
  layout->addWidget(Elenco);
  auto* buttons = new QHBoxLayout;
  btOk = new QPushButton(QStringLiteral("&Ok"), this);
  auto* cancel = new QPushButton(QStringLiteral("&Annulla"), this);
  buttons->addStretch();
  buttons->addWidget(btOk);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(btOk, &QPushButton::clicked, this, [this] {
    // Without a selected row the dialog stays open.
    if (Elenco->currentRow() >= 0) accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Asks each visible child window of the main window whether it accepts a note. A form without the
// handler is skipped, and so is one whose handler leaves abilitato false. The result keeps the
// forms paired with their titles, so a row of the link dialog is also an index into it.
std::vector<std::pair<TXForm*, QString>> MaschereAssociabili() {
  std::vector<std::pair<TXForm*, QString>> out;
  TFMDIMainBase* main = MainWindowBase();
  if (!main) return out;
  for (QMdiSubWindow* sub : main->MdiArea()->subWindowList()) {
    auto* form = qobject_cast<TXForm*>(sub->widget());
    if (!form || !form->OnXUsaPostIN || sub->isHidden()) continue;
    bool abilitato = false;
    QString titolo;
    form->OnXUsaPostIN(abilitato, titolo);
    if (abilitato) out.emplace_back(form, titolo);
  }
  return out;
}

// The note window -------------------------------------------------------------------

TfPINMain::TfPINMain(QWidget* owner) : QWidget(owner, Qt::Tool) {
  setObjectName(QStringLiteral("fPINMain"));
  setAttribute(Qt::WA_DeleteOnClose);
  setAcceptDrops(true);
  setMinimumSize(180, 180);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  Contenitore = new QWidget(this);
  Contenitore->setObjectName(QStringLiteral("Contenitore"));
  outer->addWidget(Contenitore);
  auto* layout = new QVBoxLayout(Contenitore);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(1);
  Da = new QWidget(Contenitore);
  Da->setObjectName(QStringLiteral("Da"));
  auto* da = new QHBoxLayout(Da);
  da->setContentsMargins(2, 0, 2, 0);
  da->addWidget(new QLabel(QStringLiteral("Da:"), Da));
  lblUtente = new QLabel(Da);
  QFont bold = lblUtente->font();
  bold.setBold(true);
  lblUtente->setFont(bold);
  da->addWidget(lblUtente, 1);
  layout->addWidget(Da);
  Note = new QPlainTextEdit(Contenitore);
  Note->setObjectName(QStringLiteral("Note"));
  Note->setFrameShape(QFrame::NoFrame);
  Note->setTabChangesFocus(false);
  // With this policy the editor leaves the context menu to its parents, so a right click on the
  // text reaches contextMenuEvent of the note window.
  Note->setContextMenuPolicy(Qt::NoContextMenu);
  // Mouse events over the text go to the viewport, not to the editor itself, so the drag detection
  // in eventFilter has to listen there.
  Note->viewport()->installEventFilter(this);
  layout->addWidget(Note, 1);
  Data = new QWidget(Contenitore);
  Data->setObjectName(QStringLiteral("Data"));
  auto* data = new QHBoxLayout(Data);
  data->setContentsMargins(2, 0, 2, 0);
  lblData = new QLabel(Data);
  data->addWidget(lblData, 1);
  imgAllegati = new QToolButton(Data);
  imgAllegati->setObjectName(QStringLiteral("imgAllegati"));
  imgAllegati->setAutoRaise(true);
  imgAllegati->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
  imgAllegati->hide();
  data->addWidget(imgAllegati);
  layout->addWidget(Data);

  PopupMenu = new QMenu(this);
  mnuTitolo = PopupMenu->addAction(QStringLiteral("Titolo memorandum"));
  mnuColore = PopupMenu->addAction(QStringLiteral("Cambia colore"));
  PopupMenu->addSeparator();
  mnuNuovoAllegato = PopupMenu->addAction(QStringLiteral("Nuovo allegato"));
  mnuEliminaAllegato = PopupMenu->addMenu(QStringLiteral("Elimina allegato"));
  mnuSepInvia = PopupMenu->addSeparator();
  mnuInviaA = PopupMenu->addMenu(QStringLiteral("Invia a"));
  mnuCollega = PopupMenu->addAction(QStringLiteral("Collega a record..."));
  PopupMenu->addSeparator();
  mnuElimina = PopupMenu->addAction(QStringLiteral("Elimina"));
  mnuElimina->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
  // The action is added to the window too, so that Ctrl+Delete works while the popup menu is
  // closed.
  addAction(mnuElimina);
  pmAllegati = new QMenu(this);

  connect(mnuTitolo, &QAction::triggered, this, [this] { Guarded([this] { ChiediTitolo(); }); });
  connect(mnuColore, &QAction::triggered, this, [this] {
    // The notes' own colours among the custom ones (the first eight), the rest white.
    static const int preset[] = {0xB4FFFF, 0xFFFFB9, 0xA8FFA8, 0xFF97FF, 0x71B8FF, 0xD4D4D4, 0xBEBE7C, 0xFFB9B9};
    for (int i = 0; i < QColorDialog::customCount(); ++i)
      QColorDialog::setCustomColor(i, i < 8 ? FromColourNumber(preset[i]) : QColor(Qt::white));
    const QColor chosen = QColorDialog::getColor(FromColourNumber(Riga.Colore), this);
    if (!chosen.isValid()) return;
    Riga.Colore = ToColourNumber(chosen);
    ApplicaRiga();
  });
  connect(mnuNuovoAllegato, &QAction::triggered, this, [this] {
    Guarded([this] {
      const QString path = ScegliAllegato()(this);
      if (!path.isEmpty()) AggiungiAllegato(path);
    });
  });
  connect(mnuElimina, &QAction::triggered, this, [this] { Guarded([this] { Elimina(); }); });
  connect(mnuCollega, &QAction::triggered, this, [this] { Guarded([this] { CollegaARecord(); }); });
  connect(imgAllegati, &QToolButton::clicked, this, [this] {
    Guarded([this] {
      InizializzaAllegati();
      pmAllegati->popup(Data->mapToGlobal(QPoint(Data->width(), 0)));
    });
  });
  ListaPostIN().append(this);
}

// Also covers a window destroyed by its owner without a close, so the list holds no dead pointers.
TfPINMain::~TfPINMain() { ListaPostIN().removeAll(this); }

// A negative K prepares a new note in memory only; otherwise the row K is read, and false means
// the store has none. The flags are reset so that the user and attachment menus are filled again
// for the note now loaded.
bool TfPINMain::Carica(int K) {
  UtentiInizializzati = AllegatiInizializzati = false;
  TPostINStore store = Store();
  if (K < 0) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    Riga = TPostINStore::NuovaNota(UtenteCorrente().Codice, screen ? screen->availableGeometry().width() : 1024,
                                   QDateTime::currentDateTime());
  } else if (!store.Carica(K, Riga)) {
    return false;
  }
  // Must be filled before ApplicaRiga, which looks up the sender's name in it. For a linked note
  // it stays empty, as such a note shows no sender and cannot be sent. The GROUP BY gives each
  // user once even with several UtentiDitte rows.
  Utenti.clear();
  if (!Riga.FlCollegata && DatabaseUtenti()) {
    QSqlQuery q = DatabaseUtenti()->ExecSQL(
        QStringLiteral(
            "SELECT U.IdUtente, U.DsUtente FROM UtentiDitte UD INNER JOIN Utenti U ON ( U.IdUtente = UD.IdUtente ) "
            "WHERE UD.IdApplicazione = :IdApplicazione AND UD.IdDitta = :IdDitta "
            "GROUP BY U.IdUtente, U.DsUtente ORDER BY U.DsUtente"),
        {{QStringLiteral(":IdApplicazione"),
          IDatiINI() && IDatiINI()->IdApplicazione > 0 ? IDatiINI()->IdApplicazione : 1},
         {QStringLiteral(":IdDitta"), UtenteCorrente().DatiDitta.Id}});
    while (q.next()) Utenti.emplace_back(q.value(0).toInt(), q.value(1).toString());
  }
  ApplicaRiga();
  // A new note has no key until ApriPostIN inserts it; a close before that saves nothing.
  vKPostIT = K < 0 ? -1 : K;
  if (K >= 0) {
    // This first reading decides whether the attachment button shows. AllegatiInizializzati stays
    // false, so InizializzaAllegati reads the list once more when a menu first needs it.
    Allegati.clear();
    for (const auto& [n, path] : store.Allegati(K)) Allegati << path + QLatin1Char('|') + QString::number(n);
    RicostruisciMenuAllegati();
  }
  return true;
}

void TfPINMain::ApplicaRiga() {
  setWindowTitle(Riga.Oggetto);
  resize(std::max(180, Riga.vWidth), std::max(180, Riga.vHeight));
  int left = Riga.vLeft, top = Riga.vTop;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect desk = screen->availableGeometry();
    // Brings a note back that would pass the right edge: on a desktop 1920 wide, a note 200 wide
    // stored at 1800 would end at 2000, so it moves to 1920 - 200 - 30 = 1690. The next line does
    // the same for the height.
    if (left + width() > desk.width()) left = desk.width() - width() - 30;
    if (top + height() > desk.height()) top = desk.height() - height() - 30;
  }
  move(left, top);
  QPalette pal = Note->palette();
  // The editor paints its text area with Base and the container its background with Window; both
  // get the note's colour so that the window looks like one sheet.
  pal.setColor(QPalette::Base, FromColourNumber(Riga.Colore));
  pal.setColor(QPalette::Window, FromColourNumber(Riga.Colore));
  Note->setPalette(pal);
  Contenitore->setAutoFillBackground(true);
  Contenitore->setPalette(pal);
  if (Note->toPlainText() != Riga.Messaggio) Note->setPlainText(Riga.Messaggio);
  Note->moveCursor(QTextCursor::Start);
  QString sender;
  for (const auto& [code, name] : Utenti)
    if (code == Riga.IdUtenteDa) sender = name;
  lblUtente->setText(sender);
  // The sender line is for notes received from someone else whose name was found; a note of one's
  // own has the same user on both sides.
  Da->setVisible(!Riga.FlCollegata && Riga.IdUtenteDa != Riga.IdUtente && !sender.isEmpty());
  lblData->setText(QLatin1Char(' ') + DateToStr(Riga.Data) + QLatin1Char(' ') + TestoOraPostIN(Riga.Ora));
  mnuInviaA->menuAction()->setVisible(!Riga.FlCollegata);
  mnuSepInvia->setVisible(!Riga.FlCollegata);
  mnuCollega->setVisible(!Riga.FlCollegata);
}

void TfPINMain::LeggiFinestra() {
  Riga.Oggetto = windowTitle();
  // x() and y() count the window frame as move() does, and width() and height() leave it out as
  // resize() does, so a saved note reopens in the same place and size.
  Riga.vLeft = x();
  Riga.vTop = y();
  Riga.vWidth = width();
  Riga.vHeight = height();
  Riga.Messaggio = Note->toPlainText();
}

// R is the new recipient, S the new sender and A the open flag; a negative R or S keeps the user
// the note has. With a recipient the window also lets go of the note and closes.
void TfPINMain::SalvaPostIN(int R, int A, int S) {
  if (vKPostIT > 0) {
    TPostINStore store = Store();
    TXPostINRow stored;
    // The row is read again first: a note deleted meanwhile is not written, and the link flag is
    // taken from the store rather than from this window's older copy.
    if (store.Carica(vKPostIT, stored)) {
      LeggiFinestra();
      if (R >= 0) Riga.IdUtente = R;
      if (S >= 0) Riga.IdUtenteDa = S;
      Riga.FlCollegata = stored.FlCollegata;
      Riga.FlAperta = A;
      store.Salva(Riga);
    }
  }
  if (R >= 0) {
    // Cleared before the close; otherwise closeEvent would save again with the open flag 0 and
    // undo the 1 that InviaA has just stored.
    vKPostIT = -1;
    close();
  }
}

// Changes only the window title and Riga; the store gets the title with the next insert or save.
// False means the user cancelled and nothing changed.
bool TfPINMain::ChiediTitolo() {
  TfPINOggetto dlg(this);
  dlg.Titolo->setText(windowTitle());
  if (EseguiDialogoPostIN()(dlg) != QDialog::Accepted) return false;
  setWindowTitle(dlg.Titolo->text());
  Riga.Oggetto = dlg.Titolo->text();
  return true;
}

void TfPINMain::InizializzaUtenti() {
  // Filled once for each loaded note, the first time the context menu opens. The current user is
  // left out of the recipients.
  if (UtentiInizializzati) return;
  UtentiInizializzati = true;
  mnuInviaA->clear();
  for (const auto& [code, name] : Utenti) {
    if (code == UtenteCorrente().Codice) continue;
    QAction* a = mnuInviaA->addAction(name);
    a->setData(code);
    connect(a, &QAction::triggered, this, [this, code = code] { Guarded([this, code] { InviaA(code); }); });
  }
}

// The recipient becomes the note's user, the current user its sender, and the note is marked open.
// If the save raises, the close is not reached and the window stays.
void TfPINMain::InviaA(int utente) { SalvaPostIN(utente, 1, UtenteCorrente().Codice); }

void TfPINMain::Elimina() {
  // No (the second button) is proposed: Enter keeps the note.
  if (MostraMessaggio(QStringLiteral("Eliminare il memorandum?"), mtConfirmation, {mbYes, mbNo}, 1) != mrYes) return;
  TPostINStore store = Store();
  TXPostINRow stored;
  if (vKPostIT <= 0 || !store.Carica(vKPostIT, stored)) return;
  // The record has to release a linked note before the row goes, or it would keep the key of a
  // deleted note. Key 0 asks the form to unlink; if it refuses, or no form is known, associato
  // stays false and the note is kept.
  if (stored.FlCollegata) {
    bool associato = false;
    if (FormCollegata && FormCollegata->OnXCollegaPostIN) FormCollegata->OnXCollegaPostIN(0, associato);
    if (!associato)
      throw XException(
          QStringLiteral("Non è stato possibile scollegare il PostIn dal record. E' possibile che il "
                         "record sia in fase di modifica."));
  }
  store.Elimina(vKPostIT);
  vKPostIT = -1;
  AggiornaElenchi();
  close();
}

void TfPINMain::CollegaRecord(TXForm* form) {
  // Only a note already in the store can be linked, since the record receives its key.
  if (!form || !form->OnXCollegaPostIN || vKPostIT <= 0) return;
  TPostINStore store = Store();
  TXPostINRow stored;
  if (!store.Carica(vKPostIT, stored)) return;
  // The text is kept first, unlinked: a link that fails loses nothing typed.
  LeggiFinestra();
  // The users come from the stored row, so linking does not change whose note it is.
  Riga.IdUtente = stored.IdUtente;
  Riga.IdUtenteDa = stored.IdUtenteDa;
  Riga.FlCollegata = 0;
  store.Salva(Riga);
  bool associato = false;
  form->OnXCollegaPostIN(vKPostIT, associato);
  if (!associato)
    throw XException(
        QStringLiteral("Non è stato possibile collegare il memorandum al record. E' possibile che il "
                       "record sia in fase di modifica."));
  // The record holds the key: the note says it is linked, or the record lets it go again.
  Riga.FlCollegata = 1;
  bool salvata = false;
  try {
    salvata = store.Salva(Riga);
  } catch (...) {
    // The record already holds the key, so it is asked to drop it before the error goes on. The
    // answer is not looked at, as the first error is the one to report.
    bool scollegato = false;
    form->OnXCollegaPostIN(0, scollegato);
    throw;
  }
  if (!salvata) {
    bool scollegato = false;
    form->OnXCollegaPostIN(0, scollegato);
    return;
  }
  AggiornaElenchi();
  FormCollegata = form;
  // The look ApplicaRiga gives a linked note, set directly so that the window is not moved or its
  // text replaced.
  Da->hide();
  mnuInviaA->menuAction()->setVisible(false);
  mnuSepInvia->setVisible(false);
  mnuCollega->setVisible(false);
}

void TfPINMain::CollegaARecord() {
  const auto forms = MaschereAssociabili();
  if (forms.empty()) {
    MostraMessaggio(QStringLiteral("Non è stata trovata nessuna maschera associabile al memorandum."), mtInformation,
                    {mbOK});
    return;
  }
  QStringList titoli;
  for (const auto& f : forms) titoli << f.second;
  TfPINForms dlg(this, titoli);
  // The row is checked again because a replaced dialog function may accept without a selection.
  if (EseguiDialogoPostIN()(dlg) != QDialog::Accepted || dlg.Elenco->currentRow() < 0) return;
  CollegaRecord(forms[size_t(dlg.Elenco->currentRow())].first);
}

void TfPINMain::InizializzaAllegati() {
  // A hidden button means that no attachments are known, so the query is spared.
  if (AllegatiInizializzati || imgAllegati->isHidden()) return;
  AllegatiInizializzati = true;
  Allegati.clear();
  for (const auto& [n, path] : Store().Allegati(vKPostIT)) Allegati << path + QLatin1Char('|') + QString::number(n);
  RicostruisciMenuAllegati();
}

void TfPINMain::AggiungiAllegato(const QString& path) {
  if (vKPostIT <= 0) return;
  // The existing entries are read before the insert. Read afterwards, they would already include
  // the new attachment, and the append below would list it twice.
  InizializzaAllegati();
  const int n = Store().AggiungiAllegato(vKPostIT, path);
  Allegati << path + QLatin1Char('|') + QString::number(n);
  // InizializzaAllegati returns early for a note without attachments and leaves this false. Set
  // here, it keeps the next menu from reading again a list that is already complete.
  AllegatiInizializzati = true;
  RicostruisciMenuAllegati();
}

void TfPINMain::RicostruisciMenuAllegati() {
  pmAllegati->clear();
  mnuEliminaAllegato->clear();
  const QFileIconProvider icons;
  // Goes from the last entry to the first, so the attachment added last heads both menus. Each
  // action keeps its index into Allegati, so the menus must be rebuilt after every change to that
  // list, or an action would act on the wrong entry.
  for (int i = int(Allegati.size()) - 1; i >= 0; --i) {
    const QString path = PathOf(Allegati[i]);
    const QFileInfo info(path);
    const QIcon icon = icons.icon(info.exists() ? info : QFileInfo(info.fileName()));
    QAction* open = pmAllegati->addAction(icon, info.completeBaseName());
    open->setToolTip(path);
    open->setData(i);
    // A missing file cannot be opened, but its entry can still be deleted from the other menu.
    open->setEnabled(info.exists());
    connect(open, &QAction::triggered, this, [this, i] { Guarded([this, i] { EseguiAllegato(i); }); });
    QAction* del = mnuEliminaAllegato->addAction(icon, info.completeBaseName());
    del->setToolTip(path);
    del->setData(i);
    connect(del, &QAction::triggered, this, [this, i] { Guarded([this, i] { EliminaAllegato(i); }); });
  }
  imgAllegati->setVisible(!Allegati.isEmpty());
  mnuEliminaAllegato->setEnabled(!Allegati.isEmpty());
}

void TfPINMain::EseguiAllegato(int index) {
  if (index < 0 || index >= Allegati.size()) return;
  const QString path = PathOf(Allegati[index]);
  // Checked again, as the file may have gone since the menu was built.
  if (!QFileInfo::exists(path)) throw XException(QStringLiteral("Il file '%1' non esiste!").arg(path));
  if (!ApriFileDesktop()(path))
    throw XException(QStringLiteral("Il file '%1' non è associato a nessuna applicazione!").arg(path));
}

void TfPINMain::EliminaAllegato(int index) {
  if (index < 0 || index >= Allegati.size()) return;
  QString caption = QFileInfo(PathOf(Allegati[index])).completeBaseName();
  caption.remove(QLatin1Char('&'));
  if (MostraMessaggio(QStringLiteral("Eliminare l'allegato '%1'?").arg(caption), mtConfirmation, {mbYes, mbNo}, 1) !=
      mrYes)
    return;
  TPostINStore store = Store();
  TXPostINRow stored;
  if (vKPostIT <= 0 || !store.Carica(vKPostIT, stored))
    throw XException(QStringLiteral("Memorandum non valido o non trovato!"));
  // The store deletes by the number inside the entry, not by the position in the menu:
  // "C:\a.pdf|3" at index 0 removes attachment 3.
  if (!store.EliminaAllegato(vKPostIT, NumberOf(Allegati[index])))
    throw XException(QStringLiteral("Allegato non valido o non trovato!"));
  Allegati.removeAt(index);
  RicostruisciMenuAllegati();
}

void TfPINMain::closeEvent(QCloseEvent* e) {
  // Closed by hand: the note no longer shows on its own.
  Guarded([this] {
    // Saves with the open flag 0 and both users unchanged. A save that fails is reported, and the
    // window closes all the same.
    if (vKPostIT >= 0) SalvaPostIN(-1, 0, -1);
  });
  e->accept();
}

void TfPINMain::contextMenuEvent(QContextMenuEvent* e) {
  // Both menus are filled on demand; if that fails, the error is shown and the popup still opens.
  Guarded([this] {
    InizializzaUtenti();
    InizializzaAllegati();
  });
  PopupMenu->popup(e->globalPos());
}

QMimeData* TfPINMain::DatiTrascinamento() const {
  // Nothing to drag for a note not yet stored or already linked. Otherwise the caller owns the
  // returned data, which carries the key as decimal text.
  if (vKPostIT <= 0 || Riga.FlCollegata == 1 || FormCollegata) return nullptr;
  auto* dati = new QMimeData;
  dati->setData(QString::fromLatin1(kMimePostIN), QByteArray::number(vKPostIT));
  return dati;
}

TfPINMain* PostINTrascinato(const QMimeData* dati) {
  if (!dati || !dati->hasFormat(QString::fromLatin1(kMimePostIN))) return nullptr;
  bool ok = false;
  const int k = dati->data(QString::fromLatin1(kMimePostIN)).toInt(&ok);
  if (!ok || k <= 0) return nullptr;
  // A key alone is not enough: the note must be open in a window here, since the drop works on
  // that window.
  for (TfPINMain* w : ListaPostIN())
    if (w->vKPostIT == k) return w;
  return nullptr;
}

bool TfPINMain::eventFilter(QObject* watched, QEvent* e) {
  if (watched != Note->viewport()) return QWidget::eventFilter(watched, e);
  if (e->type() == QEvent::MouseButtonPress) {
    auto* m = static_cast<QMouseEvent*>(e);
    // Only a plain left press can start a drag; with a modifier the press is left to the editor.
    // The filter returns false here, so the cursor is placed as usual.
    premuto_ = m->button() == Qt::LeftButton && m->modifiers() == Qt::NoModifier;
    inizioTrascinamento_ = m->position().toPoint();
  } else if (e->type() == QEvent::MouseButtonRelease) {
    premuto_ = false;
  } else if (e->type() == QEvent::MouseMove && premuto_) {
    auto* m = static_cast<QMouseEvent*>(e);
    if ((m->position().toPoint() - inizioTrascinamento_).manhattanLength() < QApplication::startDragDistance())
      return false;
    // Cleared before the drag starts, so one press gives one drag at most. For a note that cannot
    // be dragged, later moves go straight to the editor and select text.
    premuto_ = false;
    QMimeData* dati = DatiTrascinamento();
    if (!dati) return false;
    auto* drag = new QDrag(this);
    // The drag object takes ownership of the data.
    drag->setMimeData(dati);
    drag->setPixmap(Contenitore->grab().scaledToWidth(std::min(Contenitore->width(), 120)));
    drag->exec(Qt::LinkAction);
    // The move that started the drag is kept from the editor, which would otherwise extend the
    // selection.
    return true;
  }
  return false;
}

void TfPINMain::dragEnterEvent(QDragEnterEvent* e) {
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void TfPINMain::dropEvent(QDropEvent* e) {
  const QList<QUrl> urls = e->mimeData()->urls();
  Guarded([&] {
    // Added in reverse because the menus run from the last entry to the first: files a, b, c are
    // stored as c, b, a and listed as a, b, c. Links that are not local files are skipped, and an
    // error stops the remaining ones.
    for (auto it = urls.rbegin(); it != urls.rend(); ++it)
      if (it->isLocalFile()) AggiungiAllegato(it->toLocalFile());
  });
  e->acceptProposedAction();
}

// The routines -----------------------------------------------------------------------

TfPINMain* ApriPostIN(QWidget* owner, int K, bool mostra, bool elimina) {
  // A note has one window at most: if it is already open, that window is shown, even when mostra
  // is false, and returned. A second one would save its own copy over the first.
  if (K >= 0)
    for (TfPINMain* w : ListaPostIN())
      if (w->vKPostIT == K) {
        w->mnuElimina->setEnabled(elimina);
        ShowWithoutActivating(w);
        return w;
      }
  auto* w = new TfPINMain(owner);
  if (!w->Carica(K)) {
    delete w;
    return nullptr;
  }
  if (K < 0) {
    if (mostra) w->show();
    // Lets the new window paint before the title dialog blocks. The row is inserted only once the
    // title is accepted, so cancelling leaves nothing in the store.
    QCoreApplication::processEvents();
    if (!w->ChiediTitolo()) {
      w->vKPostIT = -1;
      w->close();
      return nullptr;
    }
    w->vKPostIT = TPostINStore(*DatabasePostIN()).Inserisci(w->Riga);
    AggiornaElenchi();
  } else if (mostra) {
    ShowWithoutActivating(w);
  }
  // Remembers the record's form that opened the note; Elimina needs it to have the record release
  // the key.
  if (w->Riga.FlCollegata)
    if (auto* form = qobject_cast<TXForm*>(owner)) w->FormCollegata = form;
  w->mnuElimina->setEnabled(elimina);
  return w;
}

TfPINMain* NuovoPostIN(QWidget* owner) { return ApriPostIN(owner, -1, true, true); }

void ChiudiPostIN(int K) {
  for (TfPINMain* w : ListaPostIN())
    if (w->vKPostIT == K) {
      w->close();
      // Leaves at once, since closing can change the list being walked. The close goes through
      // closeEvent, which saves the note as no longer open.
      return;
    }
}

void ChiudiTuttiPostIN(bool libera) {
  // Works on a copy, as closing windows can change the shared list.
  const QList<TfPINMain*> windows = ListaPostIN();
  for (TfPINMain* w : windows) {
    // Guarded one by one, so a note that fails to save does not keep the others from being saved.
    Guarded([w] { w->SalvaPostIN(-1, 1, -1); });
    // Saved as open: the window's closing must not mark the note closed.
    w->vKPostIT = -1;
    if (libera) w->close();
  }
}

void CercaNote(QWidget* owner) {
  if (!DatabasePostIN()) return;
  QWidget* active = QApplication::activeWindow();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  std::vector<int> keys;
  try {
    keys = TPostINStore(*DatabasePostIN()).NoteDaMostrare(UtenteCorrente().Codice);
    // The windows are created hidden and shown together below, after the wait cursor is gone. The
    // catch restores the cursor, which would otherwise stay for the whole application.
    for (int k : keys) ApriPostIN(owner, k, false, true);
  } catch (...) {
    QApplication::restoreOverrideCursor();
    throw;
  }
  QApplication::restoreOverrideCursor();
  for (TfPINMain* w : ListaPostIN()) ShowWithoutActivating(w);
  // Hands the focus back to the window the user was working in before the notes appeared.
  if (!keys.empty() && active) active->activateWindow();
}
