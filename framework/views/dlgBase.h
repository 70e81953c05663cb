#pragma once
// The framework's modal dialogs: TfdlgBase (an "&Esegui" and a "&Chiudi"
// button, Enter and the arrows as field moves, pictures of itself),
// TfdlgBaseICO (with the application's icon) and TfdlgSegnalazioni, the
// notice dialog of up to four read-only text pages with "&Appunti", which
// MostraSegnalazioni shows. Every dialog is created through the dialog
// registry (XGetDlgClass), so a customisation can put its own class there.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTextEdit;
class TKPageControl;

class TfdlgBase : public QDialog {
  Q_OBJECT
 public:
  explicit TfdlgBase(QWidget* owner = nullptr);

  QPushButton* btOk;
  QPushButton* btAnnulla;
  QMenu* PopupBitmap;
  QAction* mnuSalvabitmap;
  QAction* mnuSalvaPngInterno;
  // The area for the dialog's fields, above the buttons.
  QWidget* Contenuto;

  // The key rules on a key of a focused control; true when used.
  bool ChildKey(QWidget* focused, int key, Qt::KeyboardModifiers mods);
  // Saves the dialog's picture in the user's "Bitmaps" folder; the file (empty on failure).
  QString SalvaImmagine(bool interno);

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void done(int r) override;

 private:
  void Watch(QObject* object);
  void Muovi(bool avanti);
  bool layoutLoaded_ = false;
};

class TfdlgBaseICO : public TfdlgBase {
  Q_OBJECT
 public:
  explicit TfdlgBaseICO(QWidget* owner = nullptr);
  QLabel* AppIcon;
};

class TfdlgSegnalazioni : public TfdlgBaseICO {
  Q_OBJECT
 public:
  explicit TfdlgSegnalazioni(QWidget* owner = nullptr);
  TKPageControl* PageControl;
  std::array<QWidget*, 4> tsPagina{};
  std::array<QTextEdit*, 4> reMessaggio{};

  // Caption and texts in pairs (page caption, page text), n the highest index.
  virtual void ImpostaSegnalazioni(const QString& titolo, const QStringList& testi, int n);
  // "&Appunti": the active page's text to the clipboard, then the confirmation.
  void CopiaAppunti();
};

// Shows the notice dialog (through the registry) modally and frees it.
void MostraSegnalazioni(QWidget* owner, const QString& titolo, const QStringList& testi, int n);
// The modal run of MostraSegnalazioni (tests look at the dialog instead).
std::function<int(QDialog*)>& EseguiDialogoSegnalazioni();
