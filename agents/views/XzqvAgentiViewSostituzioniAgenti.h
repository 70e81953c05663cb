#pragma once
// "Sostituzioni agenti": who stands in for whom and when, with the chosen
// customers of the replaced agent (a check list, enabled only while editing
// and without "Tutti i clienti"). The rules are the data module's
// (XzqvAgentiDMSostituzioniAgenti.h).

#include "framework/views/DBChildren.h"

#include <QVector>

class QAction;
class QMenu;
class QTreeWidget;
class TDBNavigatore;
class TDMXzqvAgentiSostituzioniAgenti;
class TKDBCheckBox;
class TKDBEdit;
class TXDatabase;
struct TClienteSostituzione;

class TFXzqvAgentiViewSostituzioniAgenti : public TFDBChild {
  Q_OBJECT
 public:
  explicit TFXzqvAgentiViewSostituzioniAgenti(TXDatabase* ditta = nullptr);
  ~TFXzqvAgentiViewSostituzioniAgenti() override;

  TDMXzqvAgentiSostituzioniAgenti* DM = nullptr;
  TDBNavigatore* Navigatore = nullptr;
  TKDBEdit* edIdAgenteDa = nullptr;
  TKDBEdit* edIdAgenteA = nullptr;
  TKDBEdit* edDataInizio = nullptr;
  TKDBEdit* edDataFine = nullptr;
  TKDBCheckBox* cbFlTuttiClienti = nullptr;
  QTreeWidget* lvDettaglio = nullptr;
  QMenu* pmSelezione = nullptr;
  QAction* mnuSelezionaTutto = nullptr;
  QAction* mnuAnnullaSelezioni = nullptr;

  virtual void CaricaClientiSostituzione();
  virtual void ImpostaSelezione(bool Value);
  // The list's items as the module saves them.
  QVector<TClienteSostituzione> Elenco() const;
  void XFormXStampa(bool Anteprima);

 private:
  void AbilitaElenco();
  bool chiusa_ = false;
};

void RegistraVisteSostituzioniAgenti();
