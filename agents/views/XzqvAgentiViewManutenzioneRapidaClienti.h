#pragma once
// TFXzqvAgentiViewManutenzioneRapidaClienti ("Manutenzione rapida clienti"):
// the kind of operation and the customer range on the first page, the
// selection on the second ("Selezione"), registered through the rules of
// XzqvAgentiDMManutenzioneRapidaClienti.h.

#include "agents/views/XzqvAgentiDMManutenzioneRapidaClienti.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XMemTable.h"
#include "framework/views/DBChildren.h"

#include <QColor>
#include <memory>

class QAction;
class QMenu;
class TKComboBox;
class TKDBEdit;
class TKDBGriglia;
class TXDataSource;

class TFXzqvAgentiViewManutenzioneRapidaClienti : public TFDBChildParsPage {
  Q_OBJECT
 public:
  explicit TFXzqvAgentiViewManutenzioneRapidaClienti(TXDatabase* database = nullptr, QWidget* owner = nullptr);
  ~TFXzqvAgentiViewManutenzioneRapidaClienti() override;

  void FormCreate() override;
  void FormClose() override;
  bool CloseQuery() override;
  void ChildKeyPress(int key, Qt::KeyboardModifiers shift, bool& Continua) override;
  void btEseguiClick() override;

  // Virtual operations, in slot order.
  virtual void InvertiSelezione();
  virtual void SelezionaTutti(bool Seleziona);
  virtual void RegistraSelezione();
  virtual void AnnullaSelezione();

  // The main navigator's buttons on DSMain (post and cancel act on the selection page).
  void DSMainNavClick(int button);
  // The user's page change: false refuses it.
  bool KPageControlChanging();
  // The text colour of a row: black with mobile data, red without.
  static QColor ColoreRiga(bool haDatiMobili);
  // The lines of the selection as the grid holds them.
  QList<TRigaManutenzioneRapida> Righe() const;
  bool SelezioneAperta() const { return cdsSel.Active(); }
  bool SelezioneModificata() const { return modificata_; }
  int Pagina() const;
  void MostraPagina(int pagina);
  int FlCodAutom() const;

  TXMemTable tParam;
  TXCustomClientDataSet cdsSel;
  TXDataSource* DsRighe = nullptr;
  TKComboBox* cbFlCodAutom = nullptr;
  TKDBEdit* IdClienteDa = nullptr;
  TKDBEdit* IdClienteA = nullptr;
  TKDBGriglia* gRighe = nullptr;
  QMenu* pmSelezione = nullptr;
  QAction *mnuInverti = nullptr, *mnuSelezionaTutto = nullptr, *mnuAnnullaTutto = nullptr;
  std::unique_ptr<TXzqvAgentiDMManutenzioneRapidaClienti> DM;
  // True while a registration runs.
  bool InRegistrazione = false;

 private:
  TXDatabase& Database() const;
  void CaricaSelezione(const QList<TRigaManutenzioneRapida>& righe);
  TXDatabase* database_ = nullptr;
  bool modificata_ = false;
  bool cambioInterno_ = false;
};
