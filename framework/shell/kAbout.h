#pragma once
// The program's version text, the about box "Informazioni su..." and the
// start-up splash in its two layouts. The main window owns one TAboutDlg.

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QTimer;

// The about box.
class TAboutFrm : public QDialog {
  Q_OBJECT
 public:
  // mainForm: the program's main window (an MDI frame shows the class chain
  // of its active child in the support panel).
  explicit TAboutFrm(QWidget* mainForm, QWidget* parent = nullptr);

  QLabel* AppName;
  QLabel* AppName1;
  QLabel* Versione;
  // The maker's contact labels: no address belongs to this system, so they
  // stay empty and hidden.
  QLabel* lblEMail;
  QLabel* lblWeb;
  QFrame* TopPanel;        // double click: the support panel
  QFrame* ContenitoreLic;  // the picture panel
  QLabel* Immagine1;
  QLabel* Immagine2;  // always hidden
  QFrame* Pannello;   // support panel, hidden at first
  QLabel* Classe[5];
  QFrame* SeparatoriL[5];  // [0] unused: the first label has no separator
  QFrame* SeparatoriT[5];
  QWidget* pLinkWEB;  // the web links: no link provider here, so hidden
  QComboBox* cbElencoLink;
  QPushButton* btOk;

  bool VisualizzaPannello = false;
  // The class names the panel shows, most derived first.
  QStringList Classi() const;
  // The double click on the top panel or its picture.
  void CommutaPannello();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// The older splash: 400 x 234, closed by its timer's first tick.
class TInitForm : public QWidget {
  Q_OBJECT
 public:
  explicit TInitForm(QWidget* owner);
  ~TInitForm() override;
  QLabel* AppName;
  QLabel* Versione;
  QLabel* Icona;
  QLabel* Note;
  QTimer* Timer;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QPointer<QWidget> owner_;
  bool cursor_ = false;
};

// The newer splash: 562 x 301 on its background picture.
class TNewInitForm : public QWidget {
  Q_OBJECT
 public:
  explicit TNewInitForm(QWidget* owner);
  ~TNewInitForm() override;
  QLabel* SfondoXP;
  QLabel* Sfondo;
  QLabel* AppName;
  QLabel* Versione;
  // Shrinks AppName's font a point at a time until the title fits.
  void AdattaTitolo();

 private:
  bool cursor_ = false;
};

class TAboutDlg : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString Versione MEMBER Versione)
  Q_PROPERTY(bool NewInit MEMBER NewInit)
  Q_PROPERTY(bool XPLogo MEMBER XPLogo)
 public:
  // owner: the main form.
  explicit TAboutDlg(QWidget* owner);
  ~TAboutDlg() override;

  QString Versione;
  bool NewInit = false;
  bool XPLogo = false;

  // Shows the about box modally and frees it; the second form shows the
  // given text in place of Versione (the version with its installation date).
  void Execute();
  void Execute(const QString& testoVersione);
  // Builds the about box Execute shows.
  TAboutFrm* CreaForm(const QString& testoVersione) const;

  void ExecuteInitFrm();
  void AbilitaTimerInitForm();
  void ChiudiInitForm();
  // The splash on screen, null when none.
  QWidget* InitForm() const { return initForm_; }

 private:
  QWidget* MainForm() const;
  QPointer<QWidget> initForm_;
};
