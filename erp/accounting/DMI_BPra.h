#pragma once
// TDMIBPra: the sales agents' commissions module. One instance for the
// program's life, created through the data-module registry (CreaDMIBPra) and
// reached through the global DMIBPra; every rule is virtual, in slot order.
//
// The commission of a document line comes from a contract, else from the
// commission table PercProvvigioni searched by the agent's priority levels,
// else from the product's commission, else from the agent's default. Values
// of the table search are bound parameters (amounts compared as numbers).
// Statements run on the company connection: the one given with SetDatabase,
// else the session's "GlobalDatabase". Dates are day numbers.

#include <QString>
#include <QStringList>

#include "erp/base/BusinessRecords.h"
#include "framework/shell/XDataModule.h"

class TDataSet;
class TXDatabase;

// TAgenteInfo and TProvvInfo (the agents of a line and their levels) are
// shared business records (erp/base/BusinessRecords.h).

// The input of one line.
struct TParamCalcoloProvv {
  QString Tipo, Cliente;
  int Dest = 0;
  QString Prodotto, Listino, Divisa;
  long double ScT1 = 0, ScT2 = 0, ScT3 = 0, ScT4 = 0, ScT5 = 0;
  long double ScR1 = 0, ScR2 = 0, ScR3 = 0, ScR4 = 0, ScR5 = 0;
  long double Prezzo = 0, ImpNN = 0, Quantita = 0;
  DayNumber DataDoc = 0;
  QString IdUmDoc;
  long double FattConvProd = 0;
  bool FlProvvisorio = false;
};

// Keys derived from the product and the customer.
struct TInternalParamCalcoloProvv {
  int Fascia = 0;
  QString Nazione, Zona, CategoriaP, Attivita, GruppoPrv;
};

struct TParamCtrlAgenteDoc {
  QString IdCliente;
  int IdDestinazione = 0;
  QString IdAgente;
  int TipoAgente = 0;  // 1 first agent, 2 second
  DayNumber DataCTRL = 0;
};

struct TParamCalcolaProvvDoc {
  int TipoDocumento = 0;
  TDataSet* DsTestaDoc = nullptr;
  TDataSet* DsRigheDoc = nullptr;
  long double ControValore = 0;
};

void InitParamCtrlAgenteDoc(TParamCtrlAgenteDoc& p);
void InitParamCalcoloProvv(TParamCalcoloProvv& p);
void InitInternalParamCalcoloProvv(TInternalParamCalcoloProvv& p);

class TDMIBPra : public TXDataModule {
  Q_OBJECT
 public:
  explicit TDMIBPra(QObject* owner = nullptr);
  ~TDMIBPra() override;

  void SetDatabase(TXDatabase* db);
  TXDatabase& Database() const;

  // --- virtual rules, in slot order ---
  virtual bool CercaPercProvvigione(TAgenteInfo& AgenteInfo, const TParamCalcoloProvv& Param, long double& Provv,
                                    const TInternalParamCalcoloProvv& Interni);
  virtual void CalcolaProvvigioni(const TProvvInfo& PInfo, const TParamCalcoloProvv& AParamCalcoloProvv,
                                  long double& Provv1, long double& Provv2, long double& Provv3);
  // Lines "level;agent;base;percentage" of the agent and its chain of area
  // managers; always 0.
  virtual int CalcoloCapoArea(const QString& AAgente, long double APerc, DayNumber AData, QStringList& Lista);
  virtual QString CalcoloIdAgente(const QString& AIdCliente, const QString& AIdProdotto, int AIdDestinazione,
                                  int AFascia, DayNumber ADataDoc, bool AFlProvvisorio);
  virtual void AgenteTipoSconti(const QString& AIdAgente, int& FlScontoPag, int& FlScontiTesta, int& FlScontiRigo);
  virtual QString AssegnaAgenteData(const TParamCtrlAgenteDoc& ParamCtrlAgenteDoc);
  virtual void InizializzaProvvAgente(int ANumAgente, const QString& AIdAgente, TProvvInfo& ProvvInfo);
  virtual void CalcoloProvvigioniDocumenti(const TParamCalcolaProvvDoc& AParamCalcolaProvvDoc, const TProvvInfo& PInfo,
                                           long double& Provv1, long double& Provv2, long double& Provv3);

 private:
  bool LocalizzaPercProvvigione(const QString& sql, const QVariantMap& params, const QStringList& campi,
                                const QStringList& valori, long double& Provv);
  bool ProvvigioneContratto(const TParamCalcoloProvv& p, const TInternalParamCalcoloProvv& interni,
                            const QString& agente, long double& provv);

  TXDatabase* database_ = nullptr;
};

extern TDMIBPra* DMIBPra;

inline constexpr const char* kDMIBPraClassName = "TDMIBPra";

TDMIBPra* CreaDMIBPra(QObject* owner);
