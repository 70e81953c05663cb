#pragma once
// The print-to dialog "Stampa...": two groups of kind buttons ("Stampa..."
// and "Esporta..."), a page per button (printers, e-mail fields, file name),
// "&Ok" running the choice, "&Predefinito..." storing the printer
// association, and for administrators the shortcuts Alt+F12 ("Modifica
// stampa") and Ctrl+F12 ("Salva query"). The web mode never applies here.
//
// The rules (which buttons show, which one a group presses, the file names,
// the data-only exports) are plain functions below; the dialog presents them.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

#include "framework/printing/XPrintDevices.h"
#include "framework/printing/XStampaSu.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QFrame;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QWidget;

// The kind buttons, tag = the print kind's place + 1.
struct TXPulsanteStampaSu {
  int tag;
  int gruppo;  // 1 print, 2 export
  const char* nome;
  const char* caption;
  const char* hint;
};
// In the order they are stacked.
const std::array<TXPulsanteStampaSu, 12>& PulsantiStampaSu();
// The notebook page of a tag (0 printers, 1 e-mail, 2 fax, 3 file, 4 empty).
int PaginaTagStampaSu(int tag);
// The file extension of a tag (empty for the three print kinds).
QString EstensioneTagStampaSu(int tag);
// The text with " * / : < > ? \ | . each replaced by "_".
QString NomeFileValido(const QString& Testo);

// Which buttons show, by tag (index 0 unused).
using TXVisibiliStampaSu = std::array<bool, 13>;
TXVisibiliStampaSu PulsantiVisibili(const TXStampaSu& stampaSu, const TXPrintDevices* devices);
// The button a group presses for a preferred tag: that one when visible (a
// tag of the other group means the group's first), else the group's first
// visible; 0 when none is visible.
int PulsanteDelGruppo(int gruppo, int tag, const TXVisibiliStampaSu& visibili);
// "Esportazione dei soli dati" applies to the workbook and the text file.
inline bool SoliDatiPossibile(int tag) { return tag == 7 || tag == 10; }
// The export writes the raw data instead of the report's pages.
inline bool EsportaSoliDati(TXTipoStampa tipo, bool soliDati) {
  return tipo == tsXML || ((tipo == tsExcel || tipo == tsTXT) && soliDati);
}
// The raw data of a report, when it can be exported: its database
// pipeline's dataset (null otherwise).
TDataSet* DatiEsportabili(const TXStampaSu& stampaSu);
// The lines "Salva query" writes: per query of the owner with SQL text,
// "[SQL_<index>]", the text, an empty line.
QStringList RigheSalvaQuery(const QObject* owner);

// The windows' hooks the tests replace: running a dialog, the beep.
struct TXStampaSuHooks {
  std::function<int(QDialog&)> Run;
  std::function<void()> Beep;
};
TXStampaSuHooks& StampaSuHooks();

class TfXStampaSu : public QDialog {
  Q_OBJECT
 public:
  explicit TfXStampaSu(TXStampaSu& stampaSu, QWidget* parent = nullptr);

  void PreparaDialogo(bool Anteprima);
  void DimensionaPulsantiera(int gruppo);
  bool SelezionaGruppo(int Gruppo, int Tag);
  void GestionePulsanti(QAbstractButton* sender);
  void btOkeyClick();
  void btnDefaultClick();
  void sbFileClick();
  void mnuModificaStampaClick();
  void mnuSalvaQueryClick();
  void EseguiReport(TXReport& Report);
  void EseguiAghi();
  void InviaEMail(const QString& NomeFile);

  // The pressed button's tag (0 none) and the open group (1 or 2).
  int TagPremuto() const;
  int GruppoAperto() const { return gruppoAperto_; }
  QAbstractButton* Pulsante(int tag) const { return pulsanti_[tag]; }

  TXStampaSu& XStampaSu;
  std::array<int, 3> XDefScelte{0, 2, 6};

  QPushButton *btnStampa = nullptr, *btnEsporta = nullptr;
  QWidget *pnlStampa = nullptr, *pnlEsporta = nullptr;
  QStackedWidget* Pagine = nullptr;
  QListWidget* lvStampanti = nullptr;
  QLineEdit *edEMailA = nullptr, *edEMailCC = nullptr, *edOggetto = nullptr, *edFile = nullptr;
  QToolButton *sbEMailA = nullptr, *sbEMailCC = nullptr, *sbFile = nullptr;
  QPlainTextEdit* mmMessaggio = nullptr;
  QCheckBox *ckConfermaLettura = nullptr, *ckVisualizza = nullptr, *ckSoliDati = nullptr;
  QPushButton *btOkey = nullptr, *btAnnulla = nullptr, *btnDefault = nullptr;
  QMenu* PopupMenu = nullptr;

 private:
  // The button of the tag may run: pressed, enabled, visible, in the open group.
  bool PulsanteValido(int tag) const;
  // An export's file name given and its folder there (made when the user agrees).
  void ControllaFileEsportazione(const QString& file);
  void FocusPagina();
  void ApriFile(const QString& file);
  std::array<QAbstractButton*, 13> pulsanti_{};
  QButtonGroup* gruppo_ = nullptr;
  int gruppoAperto_ = 1;
  bool rawData_ = false;
};

// Installs the dialog as the print-to component's (the programs call it at
// start-up) and takes it back.
void InstallaDialogoStampaSu();
void RimuoviDialogoStampaSu();
