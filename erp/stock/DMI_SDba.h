#pragma once
// TDMISDba: the bill-of-materials costing procedure module. One instance
// for the program's life, created through the data-module registry
// (CreaDMISDba) and reached through the global DMISDba; every rule is
// virtual so that a registered subclass can replace it. The rules are
// declared in the order of their slots; those whose area is not built yet
// are left out.
//
// ValorizzaDistinta values the bills of a range of products (or of
// technical sheets) and writes their costing sheet - components, phases,
// cost items by level, totals, sale price, markup and unit cost - into the
// caller's work table of the local work database (columns as
// dictionary/t_ValDistintaBase.deft). Statements run on the company
// connection with bound values; the work table's statements on the local
// work database (SetDatabaseLocale's, else the session's "LocalDatabase").

#include <QString>
#include <optional>
#include <vector>

#include "erp/base/BusinessRecords.h"
#include "erp/stock/DMI_BClv.h"
#include "erp/stock/DistintaBase.h"
#include "framework/shell/XDataModule.h"

class TDataSet;
class TXClientTable;
class TXDatabase;
class TXQuery;
class TXSQLDataSet;
class TXTable;

// The parameters of one valuation; InitValorizzaDBParametri gives the defaults.
struct TValorizzaDB_Parametri {
  QString IdProdottoDa, IdProdottoA;
  QString IdVarianteDa, IdVarianteA;
  int IdAlternativaDa = -1, IdAlternativaA = -1;
  QString IdListino;
  int FlTipoValore = 0;
  DayNumber DataElaborazione = 0;
  TDataSet* tDati = nullptr;
  QString IdLavorante;
  int LivelloVal = 0;
  int ValScalare = 0;
  bool ValInterna = false;
  long double Prezzo = 0;
  long double QtaSvl = 0;
  bool FlUsaLottoProd = false;
  TXDistintaBaseTipoItem TipoElemento = tdbiComponente;
  bool FlUsaScheda = false;
  QString IdSchedaDa, IdSchedaA;
  int IndiceRevDa = 0, IndiceRevA = 0;
  QString IdProgetto;
  bool FasiValoreZero = false;
  bool SvuotaTabella = true;
  QString IdProdottoBase, IdVarianteBase;
  int IdAlternativaBase = -1;
};

void InitValorizzaDBParametri(TValorizzaDB_Parametri& ParamValor);

class TDMISDba : public TXDataModule {
  Q_OBJECT
 public:
  explicit TDMISDba(QObject* owner = nullptr);
  ~TDMISDba() override;

  void SetDatabase(TXDatabase* db);
  TXDatabase& Database() const;
  void SetDatabaseLocale(TXDatabase* db) { databaseLocale_ = db; }
  TXDatabase& DatabaseLocale() const;

  // --- virtual rules, in slot order ---

  // Rewrites Query as the list of bills: by product (technical-sheet
  // assignments valid at :Data in the product, variant and alternative
  // ranges) or by sheet (code "/" revision); the caller binds and opens it.
  virtual void PreparaElencoDistinte(bool FlUsaScheda, TXQuery* Query);
  // Whether the subcontractor of the cycle's external phase supplies the
  // component himself.
  virtual bool IsMaterialeTerzista(const QString& IdCiclo, const QString& IdFase, const QString& IdProdotto,
                                   const QString& IdVariante);
  // The phases in use of the cycle of technical sheet KSchedaTecT into qDati
  // (the phase reader's columns); the row count.
  virtual int LeggiFasiScheda(TXQuery* qDati, TXTipoLetturaCiclo TipoSelezione, const QString& vOrderBY, DayNumber Data,
                              int KSchedaTecT);
  // Values the bills of the parameters into ParamValor.tDati; false after
  // its message (the progress bar closed on every path).
  virtual bool ValorizzaDistinta(TValorizzaDB_Parametri& ParamValor, bool FlProgetti);

  // The article's CostoStandard (TipoPrezzo 4) or Prezzo (any other);
  // "Prodotto <%s> non esistente" for an unknown product.
  virtual void AggiornaPrezzoArticolo(const QString& IdProdotto, int TipoPrezzo, long double Prezzo);
  // The price of the product (in its primary unit) in the price list for a
  // period: a row ending on DataFineListino is overwritten when it starts on
  // DataInizioListino, else it ends the day before and a new row follows.
  virtual void AggiornaPrezzoListino(const QString& IdProdotto, int KListino, DayNumber DataInizioListino,
                                     DayNumber DataFineListino, long double Prezzo);
  // The valuation type and price list of the rows of the product's bill
  // valid at DataAgg and of the bill it refers to (TipoAgg 1), of the open
  // production-request details of the product (2; with a variant only those
  // whose detail quantities carry it), or of both (3).
  virtual void AggiornaCriteriValutazione(int TipoAgg, int TipoVal, const QString& IdProdotto,
                                          const QString& IdVariante, const QString& IdListino, DayNumber DataAgg);

  // The cascaded costing: every bill's tree valued level by level in the
  // work table t_AppValDBScalare (semi-finished nodes by an inner
  // ValorizzaDistinta, then rolled up from their rows), its material rows
  // written into ParamValor.tDati, then phases, cost items and closing rows
  // as ValorizzaDistinta writes them. The parameters are read only.
  virtual bool ValorizzaDistintaScalare(const TValorizzaDB_Parametri& ParamValor, bool FlProgetti);

  // Files the current row of tDati under the base product with TipoRecord.
  void AssegnaChiaveBase(TValorizzaDB_Parametri& ParamValor, int TipoRecord);

  // The date of the last valuation.
  DayNumber DataElaborazione = 0;

  TXQuery* qElencoDistinte = nullptr;
  TXQuery* qElencoDistSca = nullptr;
  TXQuery* qCosti = nullptr;
  TXQuery* qPulisci = nullptr;  // on the local work database
  TXSQLDataSet* XSQLCheckMaterialiTerzista = nullptr;
  TXClientTable* TRSArticoli = nullptr;  // empty filter "IdProdotto = ''"
  TXClientTable* TRSListiniD = nullptr;  // empty filter "KListino = -1"

 private:
  struct Distinta;
  struct Corsa;
  void ValorizzaUna(TValorizzaDB_Parametri& P, bool FlProgetti, Corsa& c, const Distinta& d);
  // The list of bills of the parameters through Query; empty when none.
  std::vector<Distinta> LeggiElenco(const TValorizzaDB_Parametri& P, TXQuery* Query);
  // The tree of one bill in the work table, rolled up, and its material
  // rows in P.tDati; the level-1 total, none when the expansion is empty.
  std::optional<long double> AlberoScalare(const TValorizzaDB_Parametri& P, bool FlProgetti, Corsa& c,
                                           const Distinta& d, TXTable& lavoro);

  TXDatabase* database_ = nullptr;
  TXDatabase* databaseLocale_ = nullptr;
};

extern TDMISDba* DMISDba;

inline constexpr const char* kDMISDbaClassName = "TDMISDba";

TDMISDba* CreaDMISDba(QObject* owner);
