#pragma once
// TFXzqvAgentiViewAgenti ("Agenti"): the agents' mobile settings on the pages
// "Dati", "Documenti" (the causals per document kind) and "Gruppo Agenti",
// over the rules of XzqvAgentiDMAgentiVista.h. Its print runs the agents'
// list through "_XZQVAGENTI0105D_A"/"_S", only while browsing.

#include "framework/views/DBChildren.h"

class QLabel;
class QTabWidget;
class TDBNavigatore;
class TKComboBox;
class TKDBCheckBox;
class TKDBEdit;
class TKDBGriglia;
class TXDataSource;
class TXzqvAgentiDMAgentiVista;

class TFXzqvAgentiViewAgenti : public TFDBChild {
  Q_OBJECT
 public:
  explicit TFXzqvAgentiViewAgenti(QWidget* owner = nullptr);
  ~TFXzqvAgentiViewAgenti() override;

  // Virtual operations, in slot order.
  virtual void ImpostaRicercaCausale();
  virtual void ImpostaRicercaCausaleDettaglio();

  void FormCreate() override;
  void XFormXStampa(bool Anteprima);
  void StatoCambiato();
  void AggiornaDescrizioni();

  TXzqvAgentiDMAgentiVista* DM = nullptr;
  TDBNavigatore* Navigatore = nullptr;
  QTabWidget* GestioneAgentiPageControl = nullptr;
  TKDBEdit* IdAgente = nullptr;
  QLabel* _dsAgente = nullptr;
  QLabel *_dsAutomezzo = nullptr, *_dsListeArticoli = nullptr, *_dsContoIncassi = nullptr,
         *_dsCaualeRegistrazioneIncassi = nullptr, *_DsListino = nullptr, *_DsLingua = nullptr,
         *_DsTestoInvio = nullptr;
  TKDBEdit* IdAutomezzo = nullptr;
  TKDBEdit* IdListaArticoli = nullptr;
  TKDBEdit* UT_IdLingua = nullptr;
  TKDBEdit* UT_IdListino = nullptr;
  TKDBEdit* IdCausaleRegInc = nullptr;
  TKDBEdit* IdContoIncassi = nullptr;
  TKDBEdit* UT_IdTesto = nullptr;
  TKComboBox* FlDocAbituale = nullptr;
  TKDBEdit* IdCausale = nullptr;
  QLabel* _dsDocumentoAbituale = nullptr;
  TKComboBox* FlTipoGestione = nullptr;
  TKComboBox* FlControlloGiacenza = nullptr;
  QWidget* pDettaglio = nullptr;
  TXDataSource* dsDettaglio = nullptr;
  TKDBGriglia* grDettaglio = nullptr;
  TDBNavigatore* DettaglioDBNav = nullptr;
  TKComboBox* FlTipoDocumento = nullptr;
  TKDBEdit* IdCausaleDettaglio = nullptr;
  QWidget* pGruppoAgenti = nullptr;
  TXDataSource* dsGruppo = nullptr;
  TKDBGriglia* grGruppo = nullptr;
  TDBNavigatore* GruppoAgentiDBNav = nullptr;
  TKDBEdit* IdAgenteCollegato = nullptr;
};

// Registers the agents' view and its print form.
void RegistraVisteAgentiVista();
