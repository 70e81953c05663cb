#pragma once
// TFZoomWizardDlg ("Wizard gestione ricerche"): users compose a search
// without writing SQL - tables and their relations, fields, criteria,
// ordering, a preview, column captions - and save it as a public or private,
// default or named definition (XZoomConfig.h). The rules are TXZoomWizard
// (XZoomWizard.h); this presents them, with the three small dialogs of the
// wizard: the table chooser, the relation editor and the criterion editor.
// The search dialog's "Modifica/creazione ricerche" button opens it.

#include "framework/search/XZoomWizard.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableWidget;
class QToolButton;
class TKDBGriglia;
class TXDataSource;
class TXDatabase;
class TXQuery;

// How every modal window of the wizard is shown (the wizard itself, its
// dialogs, the column title question); tests drive them. By default exec.
std::function<int(QDialog*)>& EseguiDialogoWizard();

class TFZoomWizardDlg : public QDialog {
 public:
  explicit TFZoomWizardDlg(QWidget* owner = nullptr);
  ~TFZoomWizardDlg() override;

  // The wizard's own connection ("ZoomWiz") takes the search connection's
  // kind, parameters and dictionary folders; it only reads.
  void ImpostaConnessione(TXDatabase& sorgente);
  // Reads a definition through the store; an error is shown and answers false.
  bool LeggiRicerca(const QString& NomeFile, const QString& Codice);

  // Handlers of the user's actions (tests call them as the buttons do).
  void btAddClick();
  void btDeleteClick();
  void TabelleClick();
  void lbRelDblClick();
  void AggiungiTogli(QObject* sender);
  void AggiungiTogliORD(QObject* sender);
  void NotebookPageChanged();
  void btIndietroClick();
  void btAvantiClick();
  void CriteriGDblClick();
  void KDBGrigliaTColumnMoved();
  void KDBGrigliaTTitleClick(int colonna);
  void rbNomeClick();
  void edNomeExit();
  void btSalvaClick();
  void AnteprimaRicerca();

  TXZoomWizard Wiz;
  std::unique_ptr<TXDatabase> DataBase;
  TXQuery* XQuery;
  TXDataSource* dsAnteprima;
  QString _NomeFile;

  QLabel* lblTitoloPagina;
  QStackedWidget* Notebook;
  QPushButton* btIndietro;
  QPushButton* btAvanti;
  QPushButton* btAnnulla;
  // page 0
  QListWidget* Tabelle;
  QPushButton* btAdd;
  QPushButton* btDelete;
  QListWidget* Campi;
  QListWidget* CampiSEL;
  QToolButton* sbAddCampoT;
  QToolButton* sbAddCampo;
  QToolButton* sbDelCampo;
  QToolButton* sbDelCampoT;
  QPlainTextEdit* lbRel;
  // page 1
  QTableWidget* CriteriG;
  QListWidget* CampiOrd;
  QListWidget* OrderBY;
  QToolButton* sbAddOrd;
  QToolButton* sbDeleteORD;
  // page 2
  TKDBGriglia* KDBGrigliaT;
  QLineEdit* edTitolo;
  QCheckBox* ckPrivata;
  QRadioButton* rbDefault;
  QRadioButton* rbNomeRicerca;
  QLineEdit* edNome;
  QPushButton* btSalva;

  // The lists on screen from the rules.
  void MostraTabelle(int selezione);
  void MostraCampiSelezionati();
  void MostraCriteri();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void AggiornaCriteri();
  void ImpostaColonneAnteprima();
  void ImpostaIntestazioneCriteri();
  QString TabellaSelezionata() const;
  bool spostando_ = false;
};

// Opens the wizard on a definition of a search; answers the file saved, or
// empty when nothing was saved (or the definition could not be read).
QString ModificaRicerca(QWidget* owner, TXDatabase* connessione, const QString& NomeFile, const QString& Codice);

// ---- the wizard's dialogs

// "Seleziona tabella": a table of the connection, empty when none was chosen.
class TfXZoomOpenTable : public QDialog {
 public:
  explicit TfXZoomOpenTable(QWidget* owner = nullptr);
  void OKEYClick();
  QListWidget* Tabelle;
  QPushButton* btOk;
  QPushButton* btAnnulla;
};
QString ScegliTabella(QWidget* wizard, TXDatabase& connessione);

// "Relazione": how a related table joins the tables already chosen.
class TfXZoomRelazioniDlg : public QDialog {
 public:
  TfXZoomRelazioniDlg(TFZoomWizardDlg* wizard, const QString& tabella);
  void IndiceClick();
  void CollegataConClick();
  void Campi1Click();
  void CampiCClick();
  void Campi2Click();
  void OKEYClick();

  QLabel* Tabella;
  QComboBox* Indice;
  QListWidget* Campi1;
  QListWidget* CampiC;
  QComboBox* CollegataCon;
  QListWidget* Campi2;
  QCheckBox* TipoJoin;
  QPushButton* btOk;
  QPushButton* btAnnulla;

 private:
  void ImpostaRelazione(const QString& tabella);
  TFZoomWizardDlg* wizard_;
  TRelazione vIndice;  // the relation being edited
  TRelazione* slot_ = nullptr;
  int OldIDX = -1;
  QString OldTBL;
};
bool ModificaRelazione(TFZoomWizardDlg* wizard, const QString& tabella);

// "Criteri": the condition, values and visibility of one selected field.
class TfXZoomCriteriDlg : public QDialog {
 public:
  TfXZoomCriteriDlg(TFZoomWizardDlg* wizard, int riga);
  void CriterioClick();
  // -1 the previous field, +1 the next one.
  void CambiaCampo(int passo);
  void OKEYClick();
  bool CriterioCompleto() const;
  void ScriviCriterio();
  int Riga() const { return riga_; }

  QLabel* Campo;
  QComboBox* Criterio;
  QStackedWidget* Pagine;
  QLineEdit* Valore;
  QLineEdit* Valore1;
  QLineEdit* Valore2;
  QTableWidget* Lista;
  QCheckBox* Visibile;
  QToolButton* sbCampoP;
  QToolButton* sbCampoS;
  QPushButton* btOk;
  QPushButton* btAnnulla;

 private:
  void PulisciValori();
  void LeggiCriterio();
  TFZoomWizardDlg* wizard_;
  int riga_;
};
void ModificaCriterio(TFZoomWizardDlg* wizard, int riga);
