#pragma once
// TDMISCla: the procedures of customers' own material: the price a customer
// pays for a product (through the procedure spCLALeggiPrezzoCliente), the
// allocation of a quantity to open rows of incoming delivery notes, and
// whether a component is the customer's own material. One instance for the
// program's life (CreaDMISCla, global DMISCla); the rules are virtual.

#include <QString>
#include <QStringList>

#include "erp/base/BusinessRecords.h"
#include "framework/shell/XDataModule.h"

class TDataSet;
class TXDatabase;
class TXQuery;

// The price found for a customer: TipoPrezzo 1 unit price, 2 flat price,
// -1 none; FlagDivisa the price came in the requested currency.
struct TDatiCLAListino {
  long double Prezzo = 0;
  long double Sconto1 = 0, Sconto2 = 0, Sconto3 = 0, Sconto4 = 0, Sconto5 = 0;
  int TipoPrezzo = -1;
  bool FlagDivisa = false;
  QString IdDivisa;
  QString IdUm;
};

class TDMISCla : public TXDataModule {
  Q_OBJECT
 public:
  explicit TDMISCla(QObject* owner = nullptr);
  ~TDMISCla() override;

  void SetDatabase(TXDatabase* db);
  TXDatabase& Database() const;

  virtual void CLALeggiPrezzoCliente(const QString& IdCliente, const QString& IdProdotto, const QString& IdVariante,
                                     const QString& IdDivisa, const QString& IdUm, DayNumber DataTest,
                                     long double Quantita, long double FattConv, long double Cambio,
                                     TDatiCLAListino& Result);
  // Spreads QtaEva over the open rows of the selected incoming delivery
  // notes (work tables T_SELDDTCLIT/T_SELDDTCLIR of qDdtITmp's connection):
  // entries "key#taken#kind", a final "0#left#0"; notes another user holds
  // are skipped. False when no row was found.
  virtual bool CheckDDTIngresso(const QString& IdProdotto, long double QtaEva, QStringList& ElencoRigheDdtI,
                                TDataSet* tDdtITmpT, TDataSet* tDdtITmpR, TDataSet* qDdtITmp, QStringList* ElencoTeste);
  // The component (any variant when IdVarianteComp is empty) is the
  // customer's material in use.
  virtual bool CheckComponenteCliente(const QString& IdCliente, const QString& IdComponente,
                                      const QString& IdVarianteComp);

  TXQuery* XSQLCheckComponente = nullptr;

 private:
  TXDatabase* database_ = nullptr;
};

extern TDMISCla* DMISCla;

inline constexpr const char* kDMISClaClassName = "TDMISCla";

TDMISCla* CreaDMISCla(QObject* owner);

// Registers the SQLite form of spCLALeggiPrezzoCliente (PostgreSQL and SQL
// Server have theirs in the company scripts).
void RegistraProceduraPrezzoClienteSqlite();
