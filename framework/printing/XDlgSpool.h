#pragma once
// Stored prints ("stampe di spool"): laser archives (".raf", ".kpr" listed as
// laser prints too) and dot-matrix texts (".kpa" with their definition file,
// the name's last character replaced by "D"), kept in the user's private and
// the company's public spool folders (XSpool()) or anywhere the user picks.
// XGetNomeFileSpool asks for a name to save or a print to open through the
// dialog TfXDlgSpool; ApriStampaSpool is the main window's spool command.
//
// The dialog and its file dialogs run through SpoolDialogs(), which tests
// replace to drive them; messages go through the message box.

#include <QDialog>
#include <QList>
#include <QString>
#include <functional>

class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

enum TXSpoolType { stSalva = 0, stApri = 1 };
enum TXPrintType { ptAll = 0, ptRB = 1, ptAghi = 2 };

// Per kind: the default extension, the folder list's mask and the file
// dialogs' filter (in the "name|masks|..." form).
QString EstensioneSpool(TXPrintType kind);
QString MascheraSpool(TXPrintType kind);
QString FiltroSpool(TXPrintType kind);
// The filter in Qt's form ("Stampe laser (*.raf);;...").
QString FiltroSpoolQt(TXPrintType kind);
// A proposed name with " * / : < > ? \ | replaced by "_".
QString NomeSpoolProposto(const QString& nome);
// Whether a typed name holds a character the file systems refuse.
bool NomeSpoolValido(const QString& nome);

// One stored print of a folder, as the list shows it.
struct TXVoceSpool {
  QString caption;  // the name without ".raf" / ".kpa"; other files keep their extension
  QString tipo;     // "Laser" or "Aghi"
  QString data;     // "dd/mm/yyyy hh:nn"
  QString ordine;   // "yyyymmddhhnn", the date sort key
  int icon = -1;    // 0 laser, 1 dot-matrix, -1 none
  QString fileName;
};
// The files of `folder` matching the kind's mask (empty when the folder is missing).
QList<TXVoceSpool> ElencaStampeSpool(const QString& folder, TXPrintType kind);
// The list's comparison: column 0 the captions, 1 the type, 2 the hidden date
// key; plain character codes.
int ConfrontaVociSpool(const TXVoceSpool& a, const TXVoceSpool& b, int column);
// The definition file of a ".kpa" (its last character replaced by "D").
QString FileDefinizioneAghi(const QString& kpa);

class TfXDlgSpool : public QDialog {
  Q_OBJECT
 public:
  static constexpr int AltreStampe = 2;  // the dialog's result for " Altre stampe"

  explicit TfXDlgSpool(QWidget* parent = nullptr);
  void Imposta(const QString& nome, TXSpoolType tipo, TXPrintType tipoStampa, const QString& pathPrivata,
               const QString& pathPubblica);

  // Fills the list from the private or the public folder.
  void CambiaPath();
  // The checks of "&Ok"; the dialog ends with OK when they pass.
  void idOKClick();
  void sbAltreClick();
  void ElencoFileChange(QTreeWidgetItem* item);
  void ElencoFileDblClick(QTreeWidgetItem* item);
  void ElencoFileColumnClick(int column);
  void mnuEliminaStampaClick();

  QString NomeFileCompleto() const { return vvNomeFile; }
  QString Cartella() const;
  TXSpoolType Tipo() const { return vvTipo; }
  TXPrintType TipoStampa() const { return vvTipoStampa; }
  int ColonnaOrdine() const { return ColumnOrder; }
  bool OrdineDiscendente() const { return ColumnOrderDesc; }

  QLineEdit* NomeFile = nullptr;
  QTreeWidget* ElencoFile = nullptr;
  QToolButton* sbPrivate = nullptr;
  QToolButton* sbPubbliche = nullptr;
  QPushButton* sbAltre = nullptr;
  QPushButton* idOK = nullptr;
  QPushButton* idAnnulla = nullptr;
  QMenu* pmElimina = nullptr;
  QAction* mnuEliminaStampa = nullptr;

 private:
  void Ordina();
  bool InizializzoIO = false;
  QString vvPath, vvNomeFile, vvPublicPath, vvPrivatePath;
  TXSpoolType vvTipo = stApri;
  TXPrintType vvTipoStampa = ptAll;
  int ColumnOrder = 0;
  bool ColumnOrderDesc = false;
  QList<TXVoceSpool> voci_;
};

// How the dialogs are shown: tests replace both.
struct TXSpoolDialogs {
  // Shows the prepared spool dialog and answers its result (exec by default).
  std::function<int(TfXDlgSpool&)> Run;
  // A file dialog: save or open, starting folder/name, Qt filter, title.
  // Answers the chosen name or an empty text.
  std::function<QString(QWidget* parent, bool save, const QString& start, const QString& filter,
                        const QString& defaultSuffix)>
      FileDialog;
};
TXSpoolDialogs& SpoolDialogs();

// Asks for a name to save (stSalva) or a stored print to open (stApri).
bool XGetNomeFileSpool(QWidget* owner, const QString& nome, TXSpoolType tipo, TXPrintType tipoStampa,
                       QString& nomeFile);

// The main window's spool command: a stored print of any kind, shown (an
// archive in the previewer, a dot-matrix print in the dot-matrix preview;
// a missing or invalid definition file is said in a warning).
void ApriStampaSpool(QWidget* owner);
