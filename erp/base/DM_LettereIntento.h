#pragma once
// The declarations-of-intent module and the simulation of their residual
// over the pending delivery notes and orders of an account: the declarations
// valid at a date are loaded with their residual after the invoices, then the
// pending documents are assigned to them in date order. Nothing is written.

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "erp/base/SqlRowReader.h"
#include "erp/base/BusinessRecords.h"
#include "framework/shell/XDataModule.h"

class TDMIBbas;
class TXDatabase;

struct TParamSimulaLettIntento {
  QString IdConto;
  DayNumber DataElab = 0;
  bool FLSimulaDdt = false;
  DayNumber DataDdtDa = 0;
  DayNumber DataDdtA = 0;
  bool FLSimulaOrdini = false;
  DayNumber DataOrdiniDa = 0;
  DayNumber DataOrdiniA = 0;

  void Inizializza();
};

// The pending documents the simulation walks.
enum class TDocumentiPendenti { DdtClienti, OrdiniClienti, DdtFornitori, OrdiniFornitori };

class TDMLettereIntento : public TXDataModule {
  Q_OBJECT
 public:
  explicit TDMLettereIntento(QObject* owner = nullptr);

  // The company connection: the one given, else that of the base rules.
  void SetDatabase(TXDatabase* db) { database_ = db; }
  void SetRegole(TDMIBbas* regole) { regole_ = regole; }
  TXDatabase& Database() const;

  // XSQLCercaLettIntento: the declarations, not of a period, of the account
  // valid at the date.
  QList<sqlrows::SqlRow> CercaLettIntento(const QString& IdContoTp, const QString& IdConto, DayNumber DataDoc);
  // The pending documents with the exemption given; a 0 bound is open.
  QList<sqlrows::SqlRow> LeggiDocumenti(TDocumentiPendenti quali, const QString& IdConto, const QString& IdEsenzione,
                                        DayNumber DataDa, DayNumber DataA);

 private:
  TXDatabase* database_ = nullptr;
  TDMIBbas* regole_ = nullptr;
};

inline constexpr const char* kDMLettereIntentoClassName = "TDMLettereIntento";

// Creates the module through the class substitution, with no owner.
TDMLettereIntento* CreaDMLettereIntento(TDMIBbas* regole);

class TLetteraIntentoDocumento {
 public:
  // The document's data from the row (none: zeros) and its amount.
  TLetteraIntentoDocumento(int ATipoDocumento, const sqlrows::SqlRow* ADsDatiDocumento, long double AImporto);
  virtual ~TLetteraIntentoDocumento() = default;

  int FTipoDocumento = 0;
  int FKDocumento = 0;
  int FAnno = 0;
  int FSerie = 0;
  int FNumero = 0;
  QString FIdCausale;
  QString FDsCausale;
  DayNumber FDataDocumento = 0;
  long double FImportoDocumento = 0;
  long double FImportoAssegnato = 0;
};

class TLetteraIntento {
 public:
  virtual ~TLetteraIntento() = default;

  int FKLettera = 0;
  int FAnno = 0;
  DayNumber FDataRevoca = 0;   // 0: not revoked
  DayNumber FDataIntento = 0;  // documents count from this date
  long double FImporto = 0;
  QString FIdEsenzione;
  long double FResiduo = 0;
  std::vector<std::unique_ptr<TLetteraIntentoDocumento>> FElencoDoc;
};

class TLettereIntentoBase {
 public:
  explicit TLettereIntentoBase(const TParamSimulaLettIntento& AParamSimulaLettIntento);
  virtual ~TLettereIntentoBase() = default;

  virtual void CaricaLettere();
  virtual void SimulaDocumenti(TLetteraIntento& ALettera, int ATipoDocumento, TDocumentiPendenti ADataSet);
  virtual long double ImportoAssegnatoAltreLettere(int AKLettera, int ATipoDocumento, int AKDocumento);
  virtual long double GetResiduoComplessivo();
  virtual long double GetResiduoLettera(int AKLettera);

  const std::vector<std::unique_ptr<TLetteraIntento>>& ElencoLettere() const { return FElencoLettere; }

 protected:
  QString FIdContoTp;
  QString FIdConto;
  DayNumber FDataElaborazione = 0;
  int FTipoDocFattura = 0;
  int FTipoDocDdt = 0;
  int FTipoDocOrdine = 0;
  bool FFLSimulaDdt = false;
  DayNumber FDataDdtDa = 0;
  DayNumber FDataDdtA = 0;
  bool FFLSimulaOrdini = false;
  DayNumber FDataOrdiniDa = 0;
  DayNumber FDataOrdiniA = 0;
  std::vector<std::unique_ptr<TLetteraIntento>> FElencoLettere;
  TDocumentiPendenti FDataSetDdt = TDocumentiPendenti::DdtClienti;
  TDocumentiPendenti FDataSetOrdini = TDocumentiPendenti::OrdiniClienti;
};

class TLettereIntentoClienti : public TLettereIntentoBase {
 public:
  explicit TLettereIntentoClienti(const TParamSimulaLettIntento& p);
};

class TLettereIntentoFornitori : public TLettereIntentoBase {
 public:
  explicit TLettereIntentoFornitori(const TParamSimulaLettIntento& p);
};

// The classes every creation goes through, so that a subclass can be
// registered in place of each. The account classes are created and then
// loaded (CaricaLettere).
class TLetteraIntentoRegister {
 public:
  using TLettereFactory = std::function<std::unique_ptr<TLettereIntentoBase>(const TParamSimulaLettIntento&)>;
  using TLetteraFactory = std::function<std::unique_ptr<TLetteraIntento>()>;
  using TDocumentoFactory =
      std::function<std::unique_ptr<TLetteraIntentoDocumento>(int, const sqlrows::SqlRow*, long double)>;

  TLetteraIntentoRegister();

  TLettereFactory FLettereIntentoClientiClass;
  TLettereFactory FLettereIntentoFornitoriClass;
  TLetteraFactory FLetteraIntentoClass;
  TDocumentoFactory FLetteraIntentoDocumentoClass;

  std::unique_ptr<TLettereIntentoBase> CreaLettereClienti(const TParamSimulaLettIntento& p) const;
  std::unique_ptr<TLettereIntentoBase> CreaLettereFornitori(const TParamSimulaLettIntento& p) const;
};

// The one register of the process.
TLetteraIntentoRegister& LetteraIntentoRegister();
