#pragma once
// The synchronisation view "Sincronizzazione Dati": the usable devices with
// their ticks, the run's parameters, and "&Riallinea", which realigns every
// ticked device under the "TavoAgenti" reservation, importing what each sent
// (XzqvSincronizzazione.h holds the rules and the run; the view presents them). Closing is refused
// while a run lasts. The page "Incassi rifiutati" lists the collections the
// import refused and not yet settled (XzqvIncassiRifiutati.h), settles the
// current one after a confirmation and prints the list shown.

#include "agents/replication/XzqvIncassiRifiutati.h"
#include "agents/replication/XzqvSincronizzazione.h"
#include "framework/views/DBChildren.h"

#include <memory>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class TKDBCheckBox;
class TKDBEdit;
class TKDBGriglia;
class TKPageControl;
class TXDataSource;

class TFXzqvAgentiViewSincronizzazione : public TFDBChildPars {
  Q_OBJECT
 public:
  // On the session's company connection ("GlobalDatabase") unless given.
  explicit TFXzqvAgentiViewSincronizzazione(TXDatabase* ditta = nullptr);
  ~TFXzqvAgentiViewSincronizzazione() override;

  TXzqvSincronizzazione& Dati() { return *dati_; }
  TXIncassiRifiutati& Rifiutati() { return *rifiutati_; }

  TKPageControl* PageControl;
  QWidget *tsSelezione, *tsRiepilogo, *tsRifiutati;
  TKDBGriglia* ElencoDatiGrid;
  TKDBCheckBox *cbEseguiSP, *cbStampaIncassi, *cbStampaClientiNuovi, *cbStampaElencoDocumenti;
  TKDBEdit* edDataElaborazione;
  QPushButton *btSeleziona, *btSoloRicezione, *btTotale;
  QPlainTextEdit* Memo;
  QLabel* lblStato;
  QProgressBar* ProgressBar;
  std::unique_ptr<TXDataSource> dsDispositivi;
  TKDBGriglia* RifiutatiGrid;
  QCheckBox* cbAncheGestiti;
  QPushButton *btSegnaGestito, *btStampaRifiutati;
  std::unique_ptr<TXDataSource> dsRifiutati;

  // "Segna come gestito" on the current refused collection: asks first; true
  // when it was settled.
  bool SegnaGestito();
  // The printed list of the refused collections shown (to `filePdf` when given).
  void StampaRifiutati(const QString& filePdf = QString());

  void FormCreate() override;
  // "Seleziona", "Solo Ric." and "Totale": the pressed button's flags into every row.
  void SelezionaButtonClick(QPushButton* pulsante);
  // A tick clicked in the devices' grid (its column): "Solo Ricezione" and
  // "Invio Totale" exclude each other, either selects the device.
  void ElencoDatiGridCellCheckBoxClick(int colonna);
  void btEseguiClick() override;
  // No close while a run lasts.
  bool XFormCloseQuery();
  bool CloseQuery() override { return XFormCloseQuery(); }
  void FormClose() override;

 private:
  std::unique_ptr<TXzqvSincronizzazione> dati_;
  std::unique_ptr<TXIncassiRifiutati> rifiutati_;
  void CaricaRifiutati();
  // The run's import (unless one is set): the program's import module, made
  // when missing.
  void BindImport();
  bool spuntaInCorso_ = false;
};

// The view's global reference (ApriVista).
extern TFormScelta* FXzqvAgentiViewSincronizzazione;
