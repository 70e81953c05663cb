#pragma once
// The options dialog: the user's personal options of the per-user settings
// (IDatiINI) on four pages ("Standard", "Visualizza", "Griglie", "Email").
// OK copies the controls back into the settings, the field controls' and the
// grids' process-wide colours and the e-mail account; it writes only the zoom
// to the registry. Cancel changes nothing. The main window stores the
// settings in the database after an OK.

#include <QColor>
#include <QComboBox>
#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

// A colour list: the 25 colours of the table and "Personalizzato...", each
// item holding its colour (a TColor) and drawn as a swatch and its name.
// Choosing the last item opens the colour dialog on its colour.
class TXColorList : public QComboBox {
  Q_OBJECT
 public:
  explicit TXColorList(QWidget* parent, const QString& name);
  // Fills the table and the custom item with `personalizzato`.
  void Riempi(int personalizzato);
  int Colore(int index) const;
  void ImpostaColore(int index, int colore);
  // The custom item's colour.
  int Personalizzato() const { return Colore(count() - 1); }
  // The last item, when selected: the colour dialog on its colour.
  void ScegliPersonalizzato();

 private:
  void Disegna(int index);
};

// What the dialog takes from the layers above the shell.
struct TOpzioniHooks {
  // The help (whether there is any, and a page).
  std::function<bool()> HelpDisponibile;
  std::function<void(const QString& topic)> MostraHelp;
  // The colour dialog on a colour (a TColor); nothing when cancelled.
  std::function<std::optional<int>(QWidget* parent, int colore)> ScegliColore;
  // Runs the modal dialog (tests drive it instead of exec).
  std::function<int(QDialog&)> Run;
};
TOpzioniHooks& OpzioniHooks();

class TOpzioni : public QDialog {
  Q_OBJECT
 public:
  explicit TOpzioni(QWidget* owner = nullptr);

  bool STDMenu = false;  // "Menù windows standard" was the choice at opening
  int OLDScale = 0;      // the zoom item at opening
  bool FRestartRequired = false;

  virtual int IndiceColore(const QComboBox* list, int colore) const;
  virtual int ColoreSelezionato(const QComboBox* list) const;

  void BtnOkeyClick();
  void GuidaInLinea();
  // The topic of the active page.
  QString ArgomentoHelp() const;

  QTabWidget* PageControl;
  // Standard
  QCheckBox *StatusBar, *ConfermaUscita, *SalvaRecord, *AutoEdit, *TastoEnter;
  QComboBox* TipoRicerca;
  QCheckBox *SalvaPosFinestre, *SalvaSoloDimFinestre, *ConfermaSalvaPosFinestre, *SalvaGriglie;
  // Visualizza
  TXColorList* ColoreSfondo;
  QComboBox* TipoOpenMenu;
  QCheckBox* HideMenu;
  QLabel* lblTipoDashboard;
  QComboBox* TipoDashboard;
  QComboBox* TipoFocus;
  TXColorList *ColoreFocus, *ColoreRO;
  QComboBox* cbScaleForm;
  QCheckBox* ckDisattivaPaginaWeb;
  QLabel* lblStile;
  QLineEdit* StileCorrente;
  QPushButton* StileButton;
  // Griglie
  TXColorList *GrigliaPSelezionataS, *GrigliaSelezionataS, *GrigliaNonSelezionabileS;
  TXColorList *GrigliaPSelezionataT, *GrigliaSelezionataT, *GrigliaNonSelezionabileT;
  QCheckBox* cbFixWindows11Grids;
  // Email
  QComboBox* TipoInvio;
  QLineEdit *IndirizziCC, *IndirizziCCN, *Host;
  QSpinBox* Port;
  QLineEdit *UserId, *Password, *NomeMittente, *EMailMittente;
  QComboBox* Sicurezza;
  QComboBox* verOffice;

  QPushButton *BtnOkey, *BtnAnnulla, *BtnHelp;

 private:
  void MostraOpzioni();
  void AbilitaControlli();
  void TipoFocusCambiato(int index);
};

// The zoom of a list item and back: "[Nessuno]" 0, then 125 ... 200.
int ScalaDaIndice(int index);
int IndiceDaScala(int scala);
