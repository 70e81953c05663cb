#pragma once
// The expansion of a product's structure into a flat list of components.
//
// Two structures exist: the bill of materials (DistintaBase / DistintaBaseD)
// read before the production start date (SPRB 01 DataAttivazione), and the
// production technical sheet (PRDArticoliSchedeT / PRDSchedaTecnicaT /
// PRDSchedaTecnicaD / PRDArticoliSchedeTSP) read from that date on. Every
// level is read once per set of parameters and kept in the expander's cache;
// each row becomes an item with its quantity multiplied along the path and
// converted to the component's primary unit; the kind of expansion decides
// whether an item is listed, expanded further, or both. Statements take their
// values as bound parameters and run unchanged on the three servers
// (fnSDBADistintaBase is shipped with the stock procedures; on SQLite it is a
// table-valued function of the program, see RegistraFnSDBADistintaBase).

#include <QString>
#include <QVariantList>
#include <functional>
#include <memory>
#include <vector>

#include "erp/base/BusinessRecords.h"

class TXDatabase;
class TXCustomClientDataSet;

enum TXTipoEspansioneDistintaBase {
  tedbTuttiComp = 0,
  tedbRaggruppato = 1,
  tedbPrimoLivello = 2,
  tedbMovMag = 3,
  tedbStampaTutto = 4,
  tedbStampaPrimo = 5,
  tedbRaggruppatoValore = 6,
  tedbRaggruppatoXFase = 7,
  tedbRaggruppatoValoreXFase = 8,
};

enum TXDistintaBaseTipoItem { tdbiComponente = 0, tdbiSemilavorato = 1, tdbiAggregato = 2 };

enum TXCustomDistintaBaseSqlCommandType { sctNessuno = 0, sctProdotto = 1, sctKScheda = 2 };

// Parameters of one expansion, also the key of the cache.
class TXDistintaBaseParams {
 public:
  TXDistintaBaseParams();
  virtual ~TXDistintaBaseParams() = default;
  virtual void Assign(const TXDistintaBaseParams& Source);
  // Product and variant equal without regard to case, every other field exactly.
  virtual bool IsEqual(const TXDistintaBaseParams& Other) const;

  QString Composto;
  QString Variante;
  int IdAlternativa = 0;
  int KSchedaTecT = 0;
  DayNumber Data = 0;  // today at creation
  TXTipoEspansioneDistintaBase TipoEspansione = tedbTuttiComp;
  int MaxLivelli = 0;
  long double QuantitaDaEspandere = 0;  // negative: one unit without additional consumption
  int DecimaliArrotondamento = 0;
};

// One structure row as read: the 29 columns of every structure statement.
class TXDistintaBaseCachedItem {
 public:
  virtual ~TXDistintaBaseCachedItem() = default;
  int NumOrdine = 0;
  int KDistintaB = 0;
  int KDistintaD = 0;
  QString IdComponente, IdVarianteComp, IdUm;
  long double Quantita = 0;
  long double PercValore = 0;
  QString Descrizione, Note;
  QString IdUM1, IdUM2, IdUM3;
  long double FattConv12 = 0, FattConv13 = 0;
  int FlDistintaBase = 0;  // for a technical sheet the row's FlTipoUtilizzoSL
  int FlTipoCarico = 0;
  int FlTipoVal = 0;
  QString IdListino;
  long double PercRicarico = 0;
  int FlCompVar = 0;
  int FlSfrido = 0;
  QString IdFase;
  int Distinta = 0;  // key of the component's own structure at the date, 0 none
  long double PercConsAgg = 0;
  short TipoArrConsAgg = 0;
  short NumDecConsAgg = 0;
  short IdAlternativa = 0;
  short FlArticoloSoloCosto = 0;
};

// One expanded component.
class TXDistintaBaseItem {
 public:
  virtual ~TXDistintaBaseItem() = default;
  // The order of merging: -1 for a kind that does not merge.
  virtual int Compare(const TXDistintaBaseItem& Other, TXTipoEspansioneDistintaBase TipoEspansione) const;

  int KDistintaB = 0, KDistintaD = 0;
  int Livello = 0;
  QString IdComponente, IdVariante;
  QString IdUm;
  long double Quantita = 0;
  long double PercValore = 0;
  QString Descrizione, Note;
  int FlTipoVal = 0;
  QString IdListino;
  long double PercRicarico = 0;
  int FlCompVar = 0, FlSfrido = 0;
  int FlDistinta = 0;
  QString IdFase;
  TXDistintaBaseTipoItem TipoElemento = tdbiComponente;
  QString IdUmOriginale;
  long double QuantitaOriginale = 0;
  long double QuantitaOriginaleUM1 = 0;
  long double PercConsAgg = 0;
  short TipoArrConsAgg = 0, NumDecConsAgg = 0;
  short IdAlternativa = 0;
  short FlArticoloSoloCosto = 0;
  bool HasDistinta = false;
  bool ArticoloEspandiDistinta = false;
};

class TXDistintaBaseItemCollection {
 public:
  TXDistintaBaseItemCollection(const TXDistintaBaseParams* AParams, TXDatabase* ADatabase);
  virtual ~TXDistintaBaseItemCollection();
  int Count() const { return int(FLista.size()); }
  TXDistintaBaseItem* GetItem(int Index) const { return FLista.at(size_t(Index)).get(); }

  virtual void Add(std::unique_ptr<TXDistintaBaseItem> Item);
  virtual void ClearDataset();
  // Merges equal components (kinds 1, 6, 7, 8; any other leaves the list).
  virtual void Raggruppa(TXTipoEspansioneDistintaBase TipoEspansione);
  // The items as an in-memory dataset owned by the collection; with
  // AddDescrizioni also the descriptions of component, variant and phase.
  virtual TXCustomClientDataSet* GetDataset(bool AddDescrizioni);

  QString FTableNameArticoli = QStringLiteral("Articoli");
  QString FTableNameVarianti = QStringLiteral("Varianti");
  QString FTableNameFasi = QStringLiteral("CLVFasi");

 private:
  const TXDistintaBaseParams* FParams;
  TXDatabase* FDatabase;
  std::vector<std::unique_ptr<TXDistintaBaseItem>> FLista;
  std::unique_ptr<TXCustomClientDataSet> FDataset;
};

class TXDistintaBaseCachedItemCollection {
 public:
  virtual ~TXDistintaBaseCachedItemCollection() = default;
  int Count() const { return int(FLista.size()); }
  TXDistintaBaseCachedItem* GetItem(int Index) const { return FLista.at(size_t(Index)).get(); }
  virtual void Add(std::unique_ptr<TXDistintaBaseCachedItem> Item) { FLista.push_back(std::move(Item)); }

 private:
  std::vector<std::unique_ptr<TXDistintaBaseCachedItem>> FLista;
};

class TXDistintaBaseCacheItem {
 public:
  TXDistintaBaseCacheItem() = default;
  virtual ~TXDistintaBaseCacheItem() = default;
  TXDistintaBaseParams FParams;
  std::unique_ptr<TXDistintaBaseCachedItemCollection> FItems;
};

// Levels read, by parameters; never emptied (it lives as long as its expander).
class TXDistintaBaseCache {
 public:
  virtual ~TXDistintaBaseCache() = default;
  virtual void Add(const TXDistintaBaseParams& Params, std::unique_ptr<TXDistintaBaseCachedItemCollection> Items);
  // The first entry, in insertion order, whose key IsEqual the parameters; null when none.
  virtual TXDistintaBaseCachedItemCollection* Find(const TXDistintaBaseParams& Params) const;
  int Count() const { return int(FLista.size()); }

 private:
  std::vector<std::unique_ptr<TXDistintaBaseCacheItem>> FLista;
};

// A structure reader: the statements and the row rules of one kind of structure.
class TXCustomDistintaBase {
 public:
  explicit TXCustomDistintaBase(TXDatabase& ADatabase);
  virtual ~TXCustomDistintaBase();

  TXDistintaBaseParams& Params() { return FParams; }
  void SetCache(TXDistintaBaseCache* c) { FCache = c; }
  void SetItems(TXDistintaBaseItemCollection* i) { FItems = i; }
  int NumLivelliEspansi() const { return FNumLivelliEspansi; }

  // --- in slot order
  virtual void ImpostaTipoComando(TXCustomDistintaBaseSqlCommandType Tipo) = 0;
  virtual void ImpostaParametri(const QString& Composto, const QString& Variante, int KSchedaTecT, DayNumber Data,
                                int IdAlternativa) = 0;
  // The row values of the open statement by position (the 29 columns).
  virtual void CollegaCampi(const QVariantList& Riga) = 0;
  virtual bool RigaValida() = 0;
  virtual void LeggiRiga(TXDistintaBaseCachedItem& CachedItem) = 0;
  virtual void CreaItem(TXDistintaBaseItem& Item, const TXDistintaBaseCachedItem& CachedItem, bool ApplicaConsAgg,
                        long double QtaOriginaleUM1, long double Quantita, int Livello) = 0;
  virtual void ValutaItem(const TXDistintaBaseItem& Item, bool& Aggiungi, bool& Espandi) = 0;
  virtual void EspandiLivello(const QString& Composto, const QString& Variante, int IdAlternativa, DayNumber Data,
                              int Livello, long double Quantita, long double QtaOriginaleUM1, bool ApplicaConsAgg,
                              const QString& IdFase, int KSchedaTecT);
  virtual void PreparaTrova() = 0;
  virtual void ImpostaParametriTrova(const QString& Composto, const QString& Variante, DayNumber Data,
                                     int IdAlternativa) = 0;
  // ArrotondaModo of Quantita increased by Perc %.
  virtual long double CalcolaConsumoAggiuntivo(int TipoArr, int NumDec, long double Perc, long double Quantita);
  virtual void Espandi();
  // Header key of the structure valid at the date; -1 when none.
  virtual int Trova(const QString& Composto, const QString& Variante, int IdAlternativa, DayNumber Data);

 protected:
  // The factor from the row's unit to the component's primary unit; false when none applies.
  static bool FattoreUM1(const TXDistintaBaseCachedItem& c, long double& fattore);
  // The 29 columns of the current row into the cached item.
  void LeggiColonne(TXDistintaBaseCachedItem& c) const;
  // The steps of CreaItem both readers share; Arrotonda rounds the converted quantities.
  void CreaItemComune(TXDistintaBaseItem& Item, const TXDistintaBaseCachedItem& c, bool ApplicaConsAgg,
                      long double QtaOriginaleUM1, long double Quantita, int Livello, bool Arrotonda);
  // The common part of ValutaItem.
  void ValutaComune(const TXDistintaBaseItem& Item, bool& Aggiungi, bool& Espandi) const;
  TXDatabase& FDatabase;
  TXCustomDistintaBaseSqlCommandType FDataSetCommandType = sctNessuno;
  QString FSql;            // the prepared statement
  QVariantMap FSqlParams;  // its parameters
  QString FTrovaSql;
  QVariantMap FTrovaParams;
  QVariantList FRiga;  // the current row (CollegaCampi)
  TXDistintaBaseParams FParams;
  TXDistintaBaseCache* FCache = nullptr;
  TXDistintaBaseItemCollection* FItems = nullptr;
  int FNumLivelliEspansi = 0;
};

class TXDistintaBase : public TXCustomDistintaBase {
 public:
  explicit TXDistintaBase(TXDatabase& ADatabase) : TXCustomDistintaBase(ADatabase) {}
  void ImpostaTipoComando(TXCustomDistintaBaseSqlCommandType Tipo) override;
  void ImpostaParametri(const QString& Composto, const QString& Variante, int KSchedaTecT, DayNumber Data,
                        int IdAlternativa) override;
  void CollegaCampi(const QVariantList& Riga) override { FRiga = Riga; }
  bool RigaValida() override;
  void LeggiRiga(TXDistintaBaseCachedItem& CachedItem) override { LeggiColonne(CachedItem); }
  void CreaItem(TXDistintaBaseItem& Item, const TXDistintaBaseCachedItem& CachedItem, bool ApplicaConsAgg,
                long double QtaOriginaleUM1, long double Quantita, int Livello) override;
  void ValutaItem(const TXDistintaBaseItem& Item, bool& Aggiungi, bool& Espandi) override;
  void PreparaTrova() override;
  void ImpostaParametriTrova(const QString& Composto, const QString& Variante, DayNumber Data,
                             int IdAlternativa) override;
};

class TXSchedaTecnica : public TXCustomDistintaBase {
 public:
  explicit TXSchedaTecnica(TXDatabase& ADatabase) : TXCustomDistintaBase(ADatabase) {}
  void ImpostaTipoComando(TXCustomDistintaBaseSqlCommandType Tipo) override;
  void ImpostaParametri(const QString& Composto, const QString& Variante, int KSchedaTecT, DayNumber Data,
                        int IdAlternativa) override;
  void CollegaCampi(const QVariantList& Riga) override { FRiga = Riga; }
  bool RigaValida() override;
  void LeggiRiga(TXDistintaBaseCachedItem& CachedItem) override { LeggiColonne(CachedItem); }
  void CreaItem(TXDistintaBaseItem& Item, const TXDistintaBaseCachedItem& CachedItem, bool ApplicaConsAgg,
                long double QtaOriginaleUM1, long double Quantita, int Livello) override;
  void ValutaItem(const TXDistintaBaseItem& Item, bool& Aggiungi, bool& Espandi) override;
  void PreparaTrova() override;
  void ImpostaParametriTrova(const QString& Composto, const QString& Variante, DayNumber Data,
                             int IdAlternativa) override;
};

// The production start date, read once per program from SPRB 01.
class TXConfigDistintaBase {
 public:
  explicit TXConfigDistintaBase(DayNumber data) : DataAttivazione(data) {}
  DayNumber DataAttivazione = 0;
};
// The one instance, created on first need from the configuration store.
TXConfigDistintaBase& ConfigDistintaBase();
// Forgets the instance (tests that change the option between runs).
void DimenticaConfigDistintaBase();

using TXDistintaBaseFactory = std::unique_ptr<TXCustomDistintaBase> (*)(TXDatabase&);

// The facade the rest of the system uses.
class TXEspandiDistintaBase {
 public:
  explicit TXEspandiDistintaBase(TXDatabase& ADatabase);
  // On the connection the function answers at each use (a module whose
  // connection is set after its creation).
  explicit TXEspandiDistintaBase(std::function<TXDatabase&()> AConnessione);
  virtual ~TXEspandiDistintaBase();

  int NumLivelliEspansi() const { return FNumLivelliDBUltimaEspansione; }
  TXDistintaBaseItemCollection* Items() const { return FItems.get(); }

  virtual QString Composto() const { return FParams.Composto; }
  virtual QString Variante() const { return FParams.Variante; }
  virtual DayNumber Data() const { return FParams.Data; }
  virtual TXTipoEspansioneDistintaBase TipoEspansione() const { return FParams.TipoEspansione; }
  virtual int MaxLivelli() const { return FParams.MaxLivelli; }

  virtual void EseguiEspansione(long double Quantita, const QString& Composto, const QString& Variante,
                                int IdAlternativa, int KSchedaTecT, DayNumber Data,
                                TXTipoEspansioneDistintaBase TipoEspansione, int MaxLivelli, int NumDecimali);

  void Espandi(const QString& Composto, const QString& Variante, DayNumber Data,
               TXTipoEspansioneDistintaBase TipoEspansione, int MaxLivelli, int NumDecimali);
  void Espandi(const QString& Composto, const QString& Variante, int IdAlternativa, DayNumber Data,
               TXTipoEspansioneDistintaBase TipoEspansione, int MaxLivelli, int NumDecimali);
  void Espandi(long double Quantita, const QString& Composto, const QString& Variante, DayNumber Data,
               TXTipoEspansioneDistintaBase TipoEspansione, int MaxLivelli, int NumDecimali);
  void Espandi(long double Quantita, const QString& Composto, const QString& Variante, int IdAlternativa,
               DayNumber Data, TXTipoEspansioneDistintaBase TipoEspansione, int MaxLivelli, int NumDecimali);
  void Espandi(int KSchedaTecT, DayNumber Data, TXTipoEspansioneDistintaBase TipoEspansione, int MaxLivelli,
               int NumDecimali);
  void Espandi(long double Quantita, int KSchedaTecT, DayNumber Data, TXTipoEspansioneDistintaBase TipoEspansione,
               int MaxLivelli, int NumDecimali);

  int Trova(const QString& Composto, const QString& Variante, DayNumber Data);
  int Trova(const QString& Composto, const QString& Variante, int IdAlternativa, DayNumber Data);

  // Classes used in place of the two readers from then on (null: the standard ones).
  static void RegisterDistintaBaseClass(TXDistintaBaseFactory AClass);
  static void RegisterSchedaTecnicaClass(TXDistintaBaseFactory AClass);

 protected:
  // The reader for FParams.Data: the bill before the production start date, else the sheet.
  virtual std::unique_ptr<TXCustomDistintaBase> GetDistintaBaseClass();

 private:
  TXDatabase& Connessione();
  std::function<TXDatabase&()> FDatabase;
  TXDatabase* FRegistrata = nullptr;  // the connection the SQLite function was registered on
  TXDistintaBaseCache FCache;
  TXDistintaBaseParams FParams;
  std::unique_ptr<TXDistintaBaseItemCollection> FItems;
  int FNumLivelliDBUltimaEspansione = 0;
};

// fnSDBADistintaBase( product, variant, date ) on SQLite connections: a
// table-valued function of the program over the query the servers' function
// runs. Registered on the connection and on every SQLite connection opened
// later; nothing on the other servers.
void RegistraFnSDBADistintaBase(TXDatabase& db);
