#pragma once
// "Giri visita agenti": the rounds of each agent with their stops, on the
// framework's single-record view. The stops panel works only while the round
// is edited; "Ordina" reorders the stops (dlgOrdinamento.h), "Importa
// clienti" fills an empty round with the agent's customers
// (TfXzqvAgentiViewDGiriVisitaAgenti). The rules are the data module's
// (XzqvAgentiDMGiriVisitaAgenti.h).

#include "framework/controls/KDBCtrls.h"
#include "framework/views/DBChildren.h"
#include "framework/views/dlgBase.h"

#include <QVector>
#include <memory>

class QLabel;
class QMenu;
class QPushButton;
class QTreeWidget;
class TDBNavigatore;
class TDMXzqvAgentiGiriVisitaAgenti;
class TKDBCheckBox;
class TKDBEdit;
class TKDBGriglia;
class TXDatabase;
class TXDataSource;
struct TClienteGiro;

class TFXzqvAgentiViewGiriVisitaAgenti : public TFDBChild {
  Q_OBJECT
 public:
  explicit TFXzqvAgentiViewGiriVisitaAgenti(TXDatabase* ditta = nullptr);
  ~TFXzqvAgentiViewGiriVisitaAgenti() override;

  TDMXzqvAgentiGiriVisitaAgenti* DM = nullptr;
  TDBNavigatore* Navigatore = nullptr;
  TKDBEdit* edIdAgente = nullptr;
  QLabel* _dsAgente = nullptr;
  TKDBEdit* edIdGiroVisita = nullptr;
  QLabel* _dsGiroVisita = nullptr;
  // The current stop's customer and destination, below the stops' grid.
  TKDBEdit* edIdConto = nullptr;
  TKDBEdit* edIdDestinazione = nullptr;
  TKDBEdit* edDataCreazione = nullptr;
  TKDBCheckBox* cbFlUtilizzo = nullptr;
  QWidget* pnDettaglio = nullptr;
  TDBNavigatore* NavDettaglio = nullptr;
  TKDBGriglia* DBGDettaglio = nullptr;
  QPushButton* btnOrdina = nullptr;
  QPushButton* btnImportaCli = nullptr;
  QPushButton* btnDuplica = nullptr;
  std::unique_ptr<TXDataSource> dsDettaglio;

  void FormCreate() override;
  void FormClose() override;
  // The print choice "_XZQVAGENTI0106D_A" (preview) or "_S"; only while browsing.
  void XFormXStampa(bool Anteprima);
  void btnOrdinaClick();
  void btnImportaCliClick();

 private:
  void StatoGiri();
  void dsDettaglioStateChange();
  void AggiornaDescrizioni();

  QString sRicerca;
  TTipoRicerca sTipoRic = trNessuna;
  bool chiusa_ = false;
};

// "Importazione clienti": the agent's customers and destinations, all ticked;
// OK appends a stop per ticked item.
class TfXzqvAgentiViewDGiriVisitaAgenti : public TfdlgBase {
  Q_OBJECT
 public:
  explicit TfXzqvAgentiViewDGiriVisitaAgenti(QWidget* owner = nullptr);

  QTreeWidget* lvDettaglio;
  QMenu* pmSelezione;
  QAction* mnuSelezionaTutto;
  QAction* mnuAnnullaSelezioni;

  // The round's module (its rounds and stops); fills the list.
  virtual void InitPars(TDMXzqvAgentiGiriVisitaAgenti* dm);
  virtual void ImpostaSelezione(bool Value);
  void btOkClick();

 private:
  TDMXzqvAgentiGiriVisitaAgenti* dm_ = nullptr;
  QVector<TClienteGiro> clienti_;
};

// The modal run of the import dialog (tests drive it instead); by default exec().
std::function<int(TfXzqvAgentiViewDGiriVisitaAgenti&)>& EseguiDialogoImportaClienti();

// Registers the view and the print's parameter form.
void RegistraVisteGiriVisitaAgenti();
