#pragma once
// "Configurazione applicazione": the modal editor of the agents module's
// configuration sections. The tree lists the sections in the order file's
// order; the right side holds the controls generated from the section's
// descriptor. F10 saves (also from the right click's menu), F1 opens the
// help; leaving a section or the dialog with unsaved changes asks first.

#include "framework/config/ConfigEditorRules.h"
#include "framework/views/dlgBase.h"

#include <QTreeWidget>
#include <array>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QMenu;
class QScrollArea;
class TConfigOptionControls;
class TDataSource;
class TKLabel;
class TXDatabase;
class TXMemTable;
class XIniText;

// A section tree whose change of section the dialog may refuse before it happens.
class TConfigSectionTree : public QTreeWidget {
 public:
  using QTreeWidget::QTreeWidget;
  std::function<bool()> PuoCambiare;

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
};

class TfXzqvAgentiViewConfigurazioni : public TfdlgBase {
  Q_OBJECT
 public:
  explicit TfXzqvAgentiViewConfigurazioni(QWidget* owner = nullptr);
  ~TfXzqvAgentiViewConfigurazioni() override;

  bool CambiaNodo = true;
  bool InizializzazioneCampi = false;
  std::array<bool, 10> vvCampiVisibili{};
  QStringList Ordinamento;
  QStringList Elenco_OldValori;
  QStringList lbModulo;

  QComboBox* cbArea;
  TKLabel* lblArea;
  QLabel* lblOpzioni;
  TConfigSectionTree* TVModuli;
  QScrollArea* ScrollBox;
  // The right click's menu: "Esc" (the close check) and "F10" (save).
  QMenu* pmEsc;
  QAction* mnuEsc;
  QAction* mnuF10;
  QAction* mnuF1;
  TXMemTable* Tabella() const { return tabella_.get(); }
  TConfigOptionControls* Campi() const { return campi_.get(); }

  void SetDatabase(TXDatabase* db) { database_ = db; }
  virtual void CaricaAree();
  virtual void CaricaModuli();
  virtual void CaricaValori();
  // Saves the current section; false (error shown, edits kept) on a failure.
  virtual bool SalvaConfigModulo();
  virtual bool ControllaDati();
  virtual bool CampoModificato(const QString& campo) const;
  // The check before leaving the section or the dialog; true when it may go on.
  bool PuoLasciareSezione();
  // The F10 save: check, question, save.
  void SalvaF10();
  // Selects a section through the same check as the user's change.
  bool SelezionaSezione(int indice);
  // The descriptor of the current section.
  QString DescrittoreCorrente() const { return descrittore_; }
  bool Modificato() const;
  // Runs inside the save's transaction just before the commit (tests make the commit fail here).
  std::function<void()> PrimaDelCommit;

 public slots:
  void reject() override;

 protected:
  // One notch scrolls ScrollBox by ten steps of its bar, also over the options.
  void wheelEvent(QWheelEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void CaricaSezione(int indice);
  bool ScorriRotella(QWheelEvent* e);
  void OnCampiChange();
  std::vector<configeditor::EditedOption> ValoriCorrenti() const;

  TXDatabase* database_ = nullptr;
  std::unique_ptr<XIniText> ordine_;
  std::unique_ptr<TXMemTable> tabella_;
  std::unique_ptr<TDataSource> dsTabella_;
  std::unique_ptr<TConfigOptionControls> campi_;
  bool campiVisibili_[10] = {};
  QString descrittore_;
  bool modificato_ = false;
  // The section was built before the dialog had its size: built again when shown.
  bool costruitaNascosta_ = false;
};

// Opens the editor modally with the option classes switched on by `classi`
// (up to ten) on the company connection of the base data module.
void ApriConfigurazioneApplicazione(QWidget* owner, const std::vector<bool>& classi);
// The modal run of the launcher (tests drive the dialog instead).
std::function<int(QDialog*)>& EseguiDialogoConfigurazione();

// F1 of the editor: the help topic "BBAS0101F" when help is installed, else
// the standard help.
void MostraHelpConfigurazione();

class TFMDIMainBase;
// The agents menu line of the editor; false for any other choice.
bool EseguiSceltaConfigurazione(TFMDIMainBase* form, const QString& scelta);
