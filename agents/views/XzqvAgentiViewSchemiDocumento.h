#pragma once
// "Schemi documento": the scheme's head and its product rows; the rows
// panel works only while the head is edited and everything is written by the
// head's post. The rules are the data module's (XzqvAgentiDMSchemiDocumento.h).

#include "framework/controls/KDBCtrls.h"
#include "framework/views/DBChildren.h"

#include <memory>

class QLabel;
class TDBNavigatore;
class TDMXzqvAgentiSchemiDocumento;
class TKComboBox;
class TKDBEdit;
class TKDBGriglia;
class TXDatabase;
class TXDataSource;

class TFXzqvAgentiViewSchemiDocumento : public TFDBChild {
  Q_OBJECT
 public:
  explicit TFXzqvAgentiViewSchemiDocumento(TXDatabase* ditta = nullptr);
  ~TFXzqvAgentiViewSchemiDocumento() override;

  TDMXzqvAgentiSchemiDocumento* DM = nullptr;
  TDBNavigatore* Navigatore = nullptr;
  TKDBEdit* edIdConto = nullptr;
  TKDBEdit* edIdDestinazione = nullptr;
  TKDBEdit* edIdGiroVisita = nullptr;
  TKDBEdit* edDataInizio = nullptr;
  TKDBEdit* edDataFine = nullptr;
  TKComboBox* cbFlTipoDocAss = nullptr;
  QWidget* pnDettaglio = nullptr;
  TDBNavigatore* NavDettaglio = nullptr;
  // The row editors.
  TKDBEdit* edTipoRigo = nullptr;
  TKDBEdit* edIdProdotto = nullptr;
  QLabel* lbVariante = nullptr;
  TKDBEdit* edIdVariante = nullptr;
  TKDBEdit* edIdUm = nullptr;
  TKDBEdit* edQuantita = nullptr;
  TKDBGriglia* DBGDettaglio = nullptr;
  std::unique_ptr<TXDataSource> dsDettaglio;

  // The print choice "_XZQVAGENTI0110D_A" / "_S"; only while browsing.
  void XFormXStampa(bool Anteprima);

 protected:
  void FormCreate() override;

 private:
  void StatoTesta();
  bool chiusa_ = false;
  // The customer edit's own search, given back in edit and insert.
  QString sRicerca;
  TTipoRicerca sTipoRic = trNessuna;
};

void RegistraVisteSchemiDocumento();
