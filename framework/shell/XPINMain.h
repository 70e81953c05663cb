#pragma once
// Memorandum notes on screen: each note is a small tool window of its own
// (title as caption, "Da:" with the sender, the text, the date and time, the
// attachments' picture) with its pop-up menu; the routines open, find, save
// and close them. The rows go through TPostINStore (XPINStore.h).

#include "framework/shell/XPINStore.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

class QAction;
class QLabel;
class QMimeData;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TXDatabase;
class TXForm;

// The company database (PostIN, PostINAll) and the login database (the user
// names), set by the main window before the first search; null before.
TXDatabase*& DatabasePostIN();
TXDatabase*& DatabaseUtenti();

class TfPINMain;
// The open note windows (each adds itself when made, leaves when destroyed).
QList<TfPINMain*>& ListaPostIN();

// "Titolo memorandum": the title, at most 20 characters.
class TfPINOggetto : public QDialog {
  Q_OBJECT
 public:
  explicit TfPINOggetto(QWidget* parent);
  QLineEdit* Titolo;
};

// "Collega memorandum a record": the open views that take a note now.
class TfPINForms : public QDialog {
  Q_OBJECT
 public:
  TfPINForms(QWidget* parent, const QStringList& titoli);
  class QListWidget* Elenco;
  QPushButton* btOk;
};

// The drag format of a note and the open note window a drop carries (null:
// none, or the window is gone).
inline constexpr const char* kMimePostIN = "application/x-tavo-postin";
TfPINMain* PostINTrascinato(const QMimeData* dati);

// The main window's views that take a note now, with the titles they give.
std::vector<std::pair<TXForm*, QString>> MaschereAssociabili();

class TfPINMain : public QWidget {
  Q_OBJECT
 public:
  explicit TfPINMain(QWidget* owner);
  ~TfPINMain() override;

  // Loads note K (K < 0: a new note of the current user, inserted); false
  // when the note does not exist.
  bool Carica(int K);
  // Saves the window into the note: recipient R and sender S when >= 0, open flag A.
  void SalvaPostIN(int R, int A, int S);
  // The title dialog: true on OK (the caption becomes the title).
  bool ChiediTitolo();
  void InviaA(int utente);
  // "Elimina": asks, unlinks a linked note first, deletes it with its attachments.
  void Elimina();
  void CollegaRecord(TXForm* form);
  // What dragging the note onto a view carries (its key); null for a note
  // that cannot be linked (linked already, or not saved).
  QMimeData* DatiTrascinamento() const;
  // "Collega a record...": the views that take a note, one chosen.
  void CollegaARecord();
  void AggiungiAllegato(const QString& path);
  // Opens or deletes the attachment at `index` of Allegati.
  void EseguiAllegato(int index);
  void EliminaAllegato(int index);
  // Fills the recipients' menu and the attachments once.
  void InizializzaUtenti();
  void InizializzaAllegati();
  void RicostruisciMenuAllegati();

  int vKPostIT = -1;
  QPointer<TXForm> FormCollegata;
  bool UtentiInizializzati = false;
  bool AllegatiInizializzati = false;
  QStringList Allegati;  // path + "|" + attachment number
  TXPostINRow Riga;

  QWidget* Contenitore;
  QWidget* Da;
  QLabel* lblUtente;
  QPlainTextEdit* Note;
  QWidget* Data;
  QLabel* lblData;
  QToolButton* imgAllegati;
  QMenu* PopupMenu;
  QAction *mnuTitolo, *mnuColore, *mnuNuovoAllegato, *mnuSepInvia, *mnuCollega, *mnuElimina;
  QMenu* mnuEliminaAllegato;
  QMenu* mnuInviaA;
  QMenu* pmAllegati;

  // The users of the company (code, name) as "Invia a" lists them.
  std::vector<std::pair<int, QString>> Utenti;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  // A left-button drag without modifiers from the text of an unlinked note
  // carries the note to a view.
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  QPoint inizioTrascinamento_;
  bool premuto_ = false;
  void ApplicaRiga();
  void LeggiFinestra();
};

// The dialogs of the notes run through here (tests answer them): the result code.
std::function<int(QDialog&)>& EseguiDialogoPostIN();
// Opens a file with the desktop's program; false when the desktop refuses.
std::function<bool(const QString& path)>& ApriFileDesktop();
// Chooses a file to attach ("Aggiungi allegato"); empty when cancelled.
std::function<QString(QWidget* parent)>& ScegliAllegato();

// Opens note K (K < 0: a new one) owned by `owner`; with `mostra` shown,
// with `elimina` its "Elimina" entry enabled. One window per note.
TfPINMain* ApriPostIN(QWidget* owner, int K, bool mostra, bool elimina);
TfPINMain* NuovoPostIN(QWidget* owner);
// Closes the open window of the note (saved as closed).
void ChiudiPostIN(int K);
// Saves every open note as open; with `libera` closes the windows too.
void ChiudiTuttiPostIN(bool libera);
// The current user's open, unlinked notes, shown.
void CercaNote(QWidget* owner);
