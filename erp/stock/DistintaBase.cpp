/*
 * Expands a product or a structure key into its components, level by level, and offers the result
 * as a list or a dataset. TXEspandiDistintaBase stores the request, picks the bill or the
 * technical sheet reader by date and hands it the shared row cache and a new item collection. The
 * reader fetches the rows of one level, turns them into items with quantities multiplied down from
 * the parent, and recurses into those that have a structure of their own. Grouping, where asked
 * for, comes after the last level, and the dataset is built when it is first requested.
 */
#include "erp/stock/DistintaBase.h"

#include <QDate>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

#include "erp/base/Amounts.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/VatTables.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XFields.h"

using namespace sqlrows;

namespace {

// Codes are compared without regard to case throughout, so the cache, the grouping and the unit
// lookup agree that "kg" and "KG" are the same.
int CompareText(const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive); }

// Null until a class is registered, in which case GetDistintaBaseClass makes the built-in reader.
// They are shared by all the expanders of the program.
TXDistintaBaseFactory gDistintaBaseClass = nullptr;
TXDistintaBaseFactory gSchedaTecnicaClass = nullptr;
std::unique_ptr<TXConfigDistintaBase> gConfig;

DayNumber Oggi() { return dayNumberFromDate(QDate::currentDate()); }

}  // namespace

// ---------------------------------------------------------------------------
// Parameters

TXDistintaBaseParams::TXDistintaBaseParams() : Data(Oggi()) {}

void TXDistintaBaseParams::Assign(const TXDistintaBaseParams& Source) { *this = Source; }

// Decides whether a cached level can be reused. QuantitaDaEspandere and DecimaliArrotondamento
// count too, but EspandiLivello leaves both at their initial values in its keys, so they do not
// separate entries there.
bool TXDistintaBaseParams::IsEqual(const TXDistintaBaseParams& o) const {
  return CompareText(Composto, o.Composto) == 0 && CompareText(Variante, o.Variante) == 0 &&
         IdAlternativa == o.IdAlternativa && KSchedaTecT == o.KSchedaTecT && Data == o.Data &&
         TipoEspansione == o.TipoEspansione && MaxLivelli == o.MaxLivelli &&
         QuantitaDaEspandere == o.QuantitaDaEspandere && DecimaliArrotondamento == o.DecimaliArrotondamento;
}

// ---------------------------------------------------------------------------
// Items

int TXDistintaBaseItem::Compare(const TXDistintaBaseItem& o, TXTipoEspansioneDistintaBase t) const {
  // For the types that do not group, the constant -1 means "not equal" and is no ordering: a
  // before b and b before a would both hold. Raggruppa therefore leaves before sorting with these
  // types.
  if (t != tedbRaggruppato && t != tedbRaggruppatoValore && t != tedbRaggruppatoXFase &&
      t != tedbRaggruppatoValoreXFase)
    return -1;
  if (int c = CompareText(IdComponente, o.IdComponente)) return c;
  if (int c = CompareText(IdVariante, o.IdVariante)) return c;
  if (int c = CompareText(IdUm, o.IdUm)) return c;
  // The flags keep rows apart even for the same component: a waste row (FlSfrido 1) is not added
  // to a normal one.
  if (int c = FlCompVar - o.FlCompVar) return c;
  if (int c = FlSfrido - o.FlSfrido) return c;
  if (t == tedbRaggruppatoXFase || t == tedbRaggruppatoValoreXFase) {
    if (int c = CompareText(IdFase, o.IdFase)) return c;
  }
  // Price list, valuation type and markup split the groups when values matter, so 2 pieces at
  // markup 10 and 3 at markup 15 stay two items. The markup is compared exactly, with no
  // tolerance.
  if (t == tedbRaggruppatoValore || t == tedbRaggruppatoValoreXFase) {
    if (int c = CompareText(IdListino, o.IdListino)) return c;
    if (int c = FlTipoVal - o.FlTipoVal) return c;
    if (PercRicarico < o.PercRicarico) return -1;
    if (PercRicarico > o.PercRicarico) return 1;
  }
  return 0;
}

TXDistintaBaseItemCollection::TXDistintaBaseItemCollection(const TXDistintaBaseParams* AParams, TXDatabase* ADatabase)
    : FParams(AParams), FDatabase(ADatabase) {}

TXDistintaBaseItemCollection::~TXDistintaBaseItemCollection() = default;

void TXDistintaBaseItemCollection::Add(std::unique_ptr<TXDistintaBaseItem> Item) { FLista.push_back(std::move(Item)); }

// Add and Raggruppa do not touch the dataset, so it has to be dropped here before the list
// changes; GetDataset then builds a new one.
void TXDistintaBaseItemCollection::ClearDataset() { FDataset.reset(); }

// Merges equal components by sorting them next to each other and summing their quantities. Items
// merged away are destroyed, so pointers to items taken before this call must not be used after
// it.
void TXDistintaBaseItemCollection::Raggruppa(TXTipoEspansioneDistintaBase t) {
  if (t != tedbRaggruppato && t != tedbRaggruppatoValore && t != tedbRaggruppatoXFase &&
      t != tedbRaggruppatoValoreXFase)
    return;
  // A stable sort keeps the expansion order among equal components, so the
  // first of them is the one that survives.
  std::stable_sort(FLista.begin(), FLista.end(), [t](const auto& a, const auto& b) { return a->Compare(*b, t) < 0; });
  std::vector<std::unique_ptr<TXDistintaBaseItem>> uniti;
  for (auto& item : FLista) {
    // After the sort, equal items are adjacent and comparing with the last survivor is enough. A
    // 2, B 1, A 3 becomes A 2, A 3, B 1 and then A 5, B 1.
    if (!uniti.empty() && uniti.back()->Compare(*item, t) == 0)
      uniti.back()->Quantita += item->Quantita;
    else
      uniti.push_back(std::move(item));
  }
  FLista = std::move(uniti);
  // A merged item no longer stands for one row, so what belongs to a single row or level is
  // blanked, even for an item that had nothing to merge with.
  for (auto& i : FLista) {
    i->Livello = 0;
    i->PercValore = 0;
    i->Descrizione.clear();
    i->Note.clear();
    i->KDistintaB = 0;
    i->KDistintaD = 0;
    i->FlDistinta = 0;
    // When the phase did not take part in the comparison, the survivor holds just the phase of the
    // first item, which would mislead; the same goes for the valuation fields below.
    if (t == tedbRaggruppato || t == tedbRaggruppatoValore) i->IdFase.clear();
    if (t == tedbRaggruppato || t == tedbRaggruppatoXFase) {
      i->FlTipoVal = 0;
      i->IdListino.clear();
      i->PercRicarico = 0;
    }
  }
}

// The structure is created on the first call and the rows are filled in while it is empty; later
// calls return the same filled dataset. The pointer stays owned by the collection and is valid
// until ClearDataset or the end of the collection.
TXCustomClientDataSet* TXDistintaBaseItemCollection::GetDataset(bool AddDescrizioni) {
  if (!FDataset) {
    auto ds = std::make_unique<TXCustomClientDataSet>();
    // The records are appended by position, so the order of these fields must match the value list
    // built in the loop below, with the three descriptions last.
    auto& d = ds->FieldDefs();
    d.Add(QStringLiteral("Livello"), ftSmallint, 0);
    d.Add(QStringLiteral("IdComponente"), ftWideString, 22);
    d.Add(QStringLiteral("IdVarianteComp"), ftWideString, 22);
    d.Add(QStringLiteral("IdUm"), ftWideString, 3);
    d.Add(QStringLiteral("Quantita"), ftFloat, 0);
    d.Add(QStringLiteral("PercValore"), ftFloat, 0);
    d.Add(QStringLiteral("Descrizione"), ftWideString, 60);
    d.Add(QStringLiteral("Note"), ftWideString, 30);
    d.Add(QStringLiteral("FlTipoVal"), ftSmallint, 0);
    d.Add(QStringLiteral("IdListino"), ftWideString, 3);
    d.Add(QStringLiteral("PercRicarico"), ftFloat, 0);
    d.Add(QStringLiteral("FlCompVar"), ftSmallint, 0);
    d.Add(QStringLiteral("KDistintaB"), ftInteger, 0);
    d.Add(QStringLiteral("KDistintaD"), ftInteger, 0);
    d.Add(QStringLiteral("FlDistinta"), ftSmallint, 0);
    d.Add(QStringLiteral("FlSfrido"), ftSmallint, 0);
    d.Add(QStringLiteral("IdFase"), ftWideString, 8);
    d.Add(QStringLiteral("TipoElemento"), ftSmallint, 0);
    d.Add(QStringLiteral("IdUmOriginale"), ftWideString, 3);
    d.Add(QStringLiteral("QuantitaOriginale"), ftFloat, 0);
    d.Add(QStringLiteral("PercConsAgg"), ftFloat, 0);
    d.Add(QStringLiteral("TipoArrConsAgg"), ftSmallint, 0);
    d.Add(QStringLiteral("NumDecConsAgg"), ftSmallint, 0);
    d.Add(QStringLiteral("IdAlternativa"), ftSmallint, 0);
    if (AddDescrizioni) {
      d.Add(QStringLiteral("_DsComponente"), ftWideString, 60);
      d.Add(QStringLiteral("_DsVarianteComp"), ftWideString, 50);
      d.Add(QStringLiteral("_DsFase"), ftWideString, 60);
    }
    ds->CreateDataSet();
    ds->SetLogChanges(false);
    FDataset = std::move(ds);
  }
  if (FDataset->RecordCount() > 0) return FDataset.get();

  // Without a database the description columns still exist but stay empty.
  const bool descrizioni = AddDescrizioni && FDatabase && FDataset->FindField(QStringLiteral("_DsComponente"));
  const TXTipoEspansioneDistintaBase tipo = FParams ? FParams->TipoEspansione : tedbTuttiComp;
  QHash<QString, QString> fasi;
  // Those two groupings have cleared IdFase, so reading the phases would be wasted.
  const bool leggiFasi = descrizioni && tipo != tedbRaggruppato && tipo != tedbRaggruppatoValore;
  if (leggiFasi) {
    // Phases are loaded in one go under upper-case keys, which makes the lookup below ignore case;
    // products and variants are instead queried once per item.
    QSqlQuery q = FDatabase->ExecSQL(QStringLiteral("SELECT IdFase, DsFase FROM %1").arg(FTableNameFasi));
    while (q.next()) fasi.insert(q.value(0).toString().toUpper(), q.value(1).toString());
  }
  // An empty code or a code with no row gives an empty description, not an error.
  const auto descrizione = [&](const QString& sql, const QString& param, const QString& chiave) -> QString {
    if (chiave.isEmpty()) return {};
    const auto row = FirstRowValues(*FDatabase, sql, {{param, chiave}});
    return row ? TextOf(row->value(0)) : QString();
  };
  const QString sqlProdotto =
      QStringLiteral("SELECT DsProdotto FROM %1 WHERE IdProdotto = :IdProdotto").arg(FTableNameArticoli);
  const QString sqlVariante =
      QStringLiteral("SELECT DsVariante FROM %1 WHERE IdVariante = :IdVariante").arg(FTableNameVarianti);
  // Bound controls are held still while the rows go in. Both the normal way out and the catch must
  // enable them again, or they would stay frozen after an error.
  FDataset->DisableControls();
  try {
    for (const auto& i : FLista) {
      QVariantList v{i->Livello,
                     i->IdComponente,
                     i->IdVariante,
                     i->IdUm,
                     double(i->Quantita),
                     double(i->PercValore),
                     i->Descrizione,
                     i->Note,
                     i->FlTipoVal,
                     i->IdListino,
                     double(i->PercRicarico),
                     i->FlCompVar,
                     i->KDistintaB,
                     i->KDistintaD,
                     i->FlDistinta,
                     i->FlSfrido,
                     i->IdFase,
                     int(i->TipoElemento),
                     i->IdUmOriginale,
                     double(i->QuantitaOriginale),
                     double(i->PercConsAgg),
                     int(i->TipoArrConsAgg),
                     int(i->NumDecConsAgg),
                     int(i->IdAlternativa)};
      if (AddDescrizioni) {
        // Empty texts are appended even when nothing was looked up, so that the number of values
        // still matches the number of fields.
        v << (descrizioni ? descrizione(sqlProdotto, QStringLiteral("IdProdotto"), i->IdComponente) : QString())
          << (descrizioni ? descrizione(sqlVariante, QStringLiteral("IdVariante"), i->IdVariante) : QString())
          << (leggiFasi && !i->IdFase.isEmpty() ? fasi.value(i->IdFase.toUpper()) : QString());
      }
      FDataset->AppendRecord(v);
    }
  } catch (...) {
    FDataset->EnableControls();
    throw;
  }
  FDataset->First();
  FDataset->EnableControls();
  return FDataset.get();
}

// ---------------------------------------------------------------------------
// Cache

void TXDistintaBaseCache::Add(const TXDistintaBaseParams& Params,
                              std::unique_ptr<TXDistintaBaseCachedItemCollection> Items) {
  // Does not look for an entry with equal parameters; EspandiLivello calls Find first and adds
  // only on a miss.
  auto e = std::make_unique<TXDistintaBaseCacheItem>();
  e->FParams.Assign(Params);
  e->FItems = std::move(Items);
  FLista.push_back(std::move(e));
}

// Returns a pointer the cache still owns, or null on a miss. The rows are held through their own
// pointer, so entries added by deeper levels do not move them while an outer level is still at
// work.
TXDistintaBaseCachedItemCollection* TXDistintaBaseCache::Find(const TXDistintaBaseParams& Params) const {
  for (const auto& e : FLista)
    if (e->FParams.IsEqual(Params)) return e->FItems.get();
  return nullptr;
}

// ---------------------------------------------------------------------------
// Reader

TXCustomDistintaBase::TXCustomDistintaBase(TXDatabase& ADatabase) : FDatabase(ADatabase) {}
TXCustomDistintaBase::~TXCustomDistintaBase() = default;

// Adds the percentage before rounding with the row's own mode and decimals: 8 with 5 per cent is
// 8.4, which is then rounded.
long double TXCustomDistintaBase::CalcolaConsumoAggiuntivo(int TipoArr, int NumDec, long double Perc,
                                                           long double Quantita) {
  return ArrotondaModo(TipoArr, NumDec, Quantita + Quantita * Perc / 100, 0);
}

// Looks for the factor that turns the row's unit into the article's first unit. False means that
// the quantity and unit stay as they are, either because the row is already in IdUM1 or because
// its unit is neither of the other two; fattore is then not written.
bool TXCustomDistintaBase::FattoreUM1(const TXDistintaBaseCachedItem& c, long double& fattore) {
  if (CompareText(c.IdUm, c.IdUM1) == 0) return false;
  if (CompareText(c.IdUm, c.IdUM2) == 0) {
    fattore = c.FattConv12;
    return true;
  }
  if (CompareText(c.IdUm, c.IdUM3) == 0) {
    fattore = c.FattConv13;
    return true;
  }
  return false;
}

// The positions are those of the select lists of both readers, so inserting a column there shifts
// everything after it. FlDistintaBase (15) carries a different meaning for the technical sheet,
// which is why each reader's CreaItem interprets it.
void TXCustomDistintaBase::LeggiColonne(TXDistintaBaseCachedItem& c) const {
  const auto& r = FRiga;
  c.NumOrdine = IntOf(r.value(0));
  c.KDistintaB = IntOf(r.value(1));
  c.KDistintaD = IntOf(r.value(2));
  c.IdComponente = TextOf(r.value(3));
  c.IdVarianteComp = TextOf(r.value(4));
  c.IdUm = TextOf(r.value(5));
  c.Quantita = AmountOf(r.value(6));
  c.PercValore = AmountOf(r.value(7));
  c.Descrizione = TextOf(r.value(8));
  c.Note = TextOf(r.value(9)).left(30);
  c.IdUM1 = TextOf(r.value(10));
  c.IdUM2 = TextOf(r.value(11));
  c.IdUM3 = TextOf(r.value(12));
  c.FattConv12 = AmountOf(r.value(13));
  c.FattConv13 = AmountOf(r.value(14));
  c.FlDistintaBase = IntOf(r.value(15));
  c.FlTipoCarico = IntOf(r.value(16));
  c.FlTipoVal = IntOf(r.value(17));
  c.IdListino = TextOf(r.value(18));
  c.PercRicarico = AmountOf(r.value(19));
  c.FlCompVar = IntOf(r.value(20));
  c.FlSfrido = IntOf(r.value(21));
  c.IdFase = TextOf(r.value(22));
  c.Distinta = IntOf(r.value(23));
  c.PercConsAgg = AmountOf(r.value(24));
  c.TipoArrConsAgg = short(IntOf(r.value(25)));
  c.NumDecConsAgg = short(IntOf(r.value(26)));
  c.IdAlternativa = short(IntOf(r.value(27)));
  c.FlArticoloSoloCosto = short(IntOf(r.value(28)));
}

void TXCustomDistintaBase::CreaItemComune(TXDistintaBaseItem& i, const TXDistintaBaseCachedItem& c, bool ApplicaConsAgg,
                                          long double QtaOriginaleUM1, long double Quantita, int Livello,
                                          bool Arrotonda) {
  i.KDistintaB = c.KDistintaB;
  i.KDistintaD = c.KDistintaD;
  i.IdComponente = c.IdComponente;
  i.IdVariante = c.IdVarianteComp;
  i.IdUm = c.IdUm;
  i.PercValore = c.PercValore;
  i.Descrizione = c.Descrizione;
  i.Note = c.Note;
  i.FlTipoVal = c.FlTipoVal;
  i.IdListino = c.IdListino;
  i.PercRicarico = c.PercRicarico;
  i.FlCompVar = c.FlCompVar;
  i.FlSfrido = c.FlSfrido;
  i.IdFase = c.IdFase;
  i.Livello = Livello;
  // Quantita and QtaOriginaleUM1 are the parent's quantities, so each level multiplies the one
  // above. With a parent of 10 and 0.5 boxes per unit, all three start at 5; if a box is 12 of the
  // first unit, Quantita and QuantitaOriginaleUM1 become 60 below, while QuantitaOriginale stays 5
  // in IdUmOriginale.
  i.Quantita = Quantita * c.Quantita;
  i.QuantitaOriginale = QtaOriginaleUM1 * c.Quantita;
  i.QuantitaOriginaleUM1 = QtaOriginaleUM1 * c.Quantita;
  i.IdUmOriginale = c.IdUm;
  i.FlDistinta = c.Distinta != 0 ? 1 : 0;
  i.HasDistinta = i.FlDistinta != 0;
  long double fattore = 0;
  // tedbStampaPrimo keeps the unit written on the row, so nothing is converted for it.
  if (FParams.TipoEspansione != tedbStampaPrimo && FattoreUM1(c, fattore)) {
    i.Quantita *= fattore;
    i.QuantitaOriginaleUM1 *= fattore;
    if (Arrotonda) {
      i.Quantita = ArrotondaValore(FParams.DecimaliArrotondamento, i.Quantita);
      i.QuantitaOriginaleUM1 = ArrotondaValore(FParams.DecimaliArrotondamento, i.QuantitaOriginaleUM1);
    }
    // The unit changes together with the quantity; a row without a factor keeps both.
    i.IdUm = c.IdUM1;
  }
  // The extra consumption comes after the conversion, so its rounding applies to the first unit
  // for Quantita and to the row's unit for QuantitaOriginale. Going on from 60 and 5, 10 per cent
  // gives 66 and 5.5 before rounding.
  if (ApplicaConsAgg && c.PercConsAgg != 0) {
    i.Quantita = CalcolaConsumoAggiuntivo(c.TipoArrConsAgg, c.NumDecConsAgg, c.PercConsAgg, i.Quantita);
    i.QuantitaOriginale =
        CalcolaConsumoAggiuntivo(c.TipoArrConsAgg, c.NumDecConsAgg, c.PercConsAgg, i.QuantitaOriginale);
    i.QuantitaOriginaleUM1 =
        CalcolaConsumoAggiuntivo(c.TipoArrConsAgg, c.NumDecConsAgg, c.PercConsAgg, i.QuantitaOriginaleUM1);
  }
  i.PercConsAgg = c.PercConsAgg;
  i.TipoArrConsAgg = c.TipoArrConsAgg;
  i.NumDecConsAgg = c.NumDecConsAgg;
  i.IdAlternativa = c.IdAlternativa;
  i.FlArticoloSoloCosto = c.FlArticoloSoloCosto;
}

void TXCustomDistintaBase::ValutaComune(const TXDistintaBaseItem& i, bool& Aggiungi, bool& Espandi) const {
  const auto t = FParams.TipoEspansione;
  // An item is opened if it has a structure and either is marked for it or the type opens
  // everything. The level limit also ends a structure that contains itself: with MaxLivelli 3, an
  // item on level 3 is not opened.
  Espandi = i.HasDistinta && (i.ArticoloEspandiDistinta || t == tedbTuttiComp || t == tedbStampaTutto) &&
            t != tedbPrimoLivello && t != tedbStampaPrimo && i.Livello < FParams.MaxLivelli;
  // An item that is opened is replaced by its components, except under tedbStampaTutto, which
  // lists both. One stopped by the level limit is therefore listed itself instead of being lost.
  Aggiungi = !Espandi || t == tedbStampaTutto;
}

// Handles one level and calls itself for the items to open. Quantita and QtaOriginaleUM1 are those
// of the parent, and IdFase is the phase that components without their own inherit. FSql,
// FSqlParams and FRiga are shared by all levels, so the rows are fully read before any recursion.
void TXCustomDistintaBase::EspandiLivello(const QString& Composto, const QString& Variante, int IdAlternativa,
                                          DayNumber Data, int Livello, long double Quantita,
                                          long double QtaOriginaleUM1, bool ApplicaConsAgg, const QString& IdFase,
                                          int KSchedaTecT) {
  FNumLivelliEspansi = std::max(FNumLivelliEspansi, Livello);
  // The key leaves out the quantity and the decimals because the cached rows are per unit of the
  // parent; the same rows serve an expansion of 1 and one of 500. The type must be in it, since
  // RigaValida filters by type.
  TXDistintaBaseParams chiave;
  chiave.Composto = Composto;
  chiave.Variante = Variante;
  chiave.IdAlternativa = IdAlternativa;
  chiave.KSchedaTecT = KSchedaTecT;
  chiave.Data = Data;
  chiave.TipoEspansione = FParams.TipoEspansione;
  chiave.MaxLivelli = FParams.MaxLivelli;
  TXDistintaBaseCachedItemCollection* righe = FCache ? FCache->Find(chiave) : nullptr;
  // Owns the rows for the length of this call when there is no cache to take them over.
  std::unique_ptr<TXDistintaBaseCachedItemCollection> lette;
  if (!righe) {
    lette = std::make_unique<TXDistintaBaseCachedItemCollection>();
    const auto tipo = KSchedaTecT != 0 ? sctKScheda : sctProdotto;
    // The statement is rebuilt only when the kind changes, typically after a first level read by
    // key. The parameters come after it because they depend on the kind.
    if (tipo != FDataSetCommandType) ImpostaTipoComando(tipo);
    ImpostaParametri(Composto, Variante, KSchedaTecT, Data, IdAlternativa);
    QSqlQuery q = FDatabase.ExecSQL(FSql, FSqlParams);
    const int colonne = q.record().count();
    while (q.next()) {
      QVariantList riga;
      riga.reserve(colonne);
      for (int c = 0; c < colonne; ++c) riga << q.value(c);
      // Makes the copied row the current one, which RigaValida then tests; a refused row never
      // becomes a cached item.
      CollegaCampi(riga);
      if (!RigaValida()) continue;
      auto item = std::make_unique<TXDistintaBaseCachedItem>();
      LeggiRiga(*item);
      lette->Add(std::move(item));
    }
    // The plain pointer has to be taken before the move, after which lette is empty and the cache
    // owns the rows.
    righe = lette.get();
    if (FCache) FCache->Add(chiave, std::move(lette));
  }
  std::vector<std::unique_ptr<TXDistintaBaseItem>> livello;
  livello.reserve(size_t(righe->Count()));
  for (int n = 0; n < righe->Count(); ++n) {
    auto item = std::make_unique<TXDistintaBaseItem>();
    CreaItem(*item, *righe->GetItem(n), ApplicaConsAgg, QtaOriginaleUM1, Quantita, Livello);
    livello.push_back(std::move(item));
  }
  for (auto& item : livello) {
    // Applied after CreaItem and on the item alone, so the cached row keeps its empty phase and
    // can be reused under a parent with another phase.
    if (!IdFase.isEmpty() && item->IdFase.isEmpty()) item->IdFase = IdFase;
    bool aggiungi = false, espandi = false;
    ValutaItem(*item, aggiungi, espandi);
    // Adding the item moves its ownership to FItems and empties the local pointer, yet the
    // recursion below still needs its fields. If it is not added, livello keeps it alive.
    TXDistintaBaseItem* it = item.get();
    if (aggiungi && FItems) FItems->Add(std::move(item));
    if (espandi) {
      // An aggregate passes its phase, which may itself be inherited, to its components; other
      // items pass on the phase received from above.
      const QString fase = it->TipoElemento == tdbiAggregato ? it->IdFase : IdFase;
      // The item's final quantity goes down, extra consumption included, so it compounds: 100 with
      // 10 per cent on two levels, one piece each, gives 110 and then 121 if rounding changes
      // nothing. The closing 0 makes deeper levels search by product instead of by key.
      EspandiLivello(it->IdComponente, it->IdVariante, it->IdAlternativa, Data, Livello + 1, it->Quantita,
                     it->QuantitaOriginaleUM1, ApplicaConsAgg, fase, 0);
    }
  }
}

void TXCustomDistintaBase::Espandi() {
  // Drops the dataset but not the items already in the collection; a collection passed in with
  // items would have the new ones added to them.
  if (FItems) FItems->ClearDataset();
  // A negative quantity asks for the structure per single unit: it is expanded as 1 and without
  // extra consumption. Zero is a real quantity and gives items of 0.
  if (FParams.QuantitaDaEspandere >= 0)
    EspandiLivello(FParams.Composto, FParams.Variante, FParams.IdAlternativa, FParams.Data, 1,
                   FParams.QuantitaDaEspandere, FParams.QuantitaDaEspandere, true, QString(), FParams.KSchedaTecT);
  else
    EspandiLivello(FParams.Composto, FParams.Variante, FParams.IdAlternativa, FParams.Data, 1, 1, 1, false, QString(),
                   FParams.KSchedaTecT);
  const auto t = FParams.TipoEspansione;
  // Grouping has to wait until all levels are in, since the same component can turn up on
  // different ones.
  if (FItems && (t == tedbRaggruppato || t == tedbRaggruppatoValore || t == tedbRaggruppatoXFase ||
                 t == tedbRaggruppatoValoreXFase))
    FItems->Raggruppa(t);
}

// Returns the key of the structure valid at the date, or -1. No row, a null and a key of 0 all
// count as not found.
int TXCustomDistintaBase::Trova(const QString& Composto, const QString& Variante, int IdAlternativa, DayNumber Data) {
  PreparaTrova();
  ImpostaParametriTrova(Composto, Variante, Data, IdAlternativa);
  const auto row = FirstRowValues(FDatabase, FTrovaSql, FTrovaParams);
  if (!row || row->isEmpty() || row->value(0).isNull()) return -1;
  const int k = row->value(0).toInt();
  return k == 0 ? -1 : k;
}

// ---------------------------------------------------------------------------
// Configuration and facade

TXConfigDistintaBase& ConfigDistintaBase() {
  // The activation date is read from the configuration on first use and then kept, until
  // DimenticaConfigDistintaBase makes the next call read it again. References obtained earlier are
  // invalid after that.
  if (!gConfig) gConfig = std::make_unique<TXConfigDistintaBase>(ConfigStore().GetSPRB01()->DataAttivazione());
  return *gConfig;
}

void DimenticaConfigDistintaBase() { gConfig.reset(); }

// Keeps the address of the database, which must therefore outlive the expander.
TXEspandiDistintaBase::TXEspandiDistintaBase(TXDatabase& ADatabase)
    : FDatabase([db = &ADatabase]() -> TXDatabase& { return *db; }) {}

TXEspandiDistintaBase::TXEspandiDistintaBase(std::function<TXDatabase&()> AConnessione)
    : FDatabase(std::move(AConnessione)) {}

// The connection is asked for on each use and may change. The SQL function is registered again
// only when the address differs from the last one, so repeated calls on the same connection cost
// nothing more.
TXDatabase& TXEspandiDistintaBase::Connessione() {
  TXDatabase& db = FDatabase();
  if (FRegistrata != &db) {
    RegistraFnSDBADistintaBase(db);
    FRegistrata = &db;
  }
  return db;
}

TXEspandiDistintaBase::~TXEspandiDistintaBase() = default;

void TXEspandiDistintaBase::RegisterDistintaBaseClass(TXDistintaBaseFactory AClass) { gDistintaBaseClass = AClass; }
void TXEspandiDistintaBase::RegisterSchedaTecnicaClass(TXDistintaBaseFactory AClass) { gSchedaTecnicaClass = AClass; }

std::unique_ptr<TXCustomDistintaBase> TXEspandiDistintaBase::GetDistintaBaseClass() {
  TXDatabase& db = Connessione();
  // The activation day itself already belongs to the technical sheets: with activation on day 100,
  // a date of 99 reads the bill and 100 the sheet. FParams.Data must be set before this is called.
  if (ConfigDistintaBase().DataAttivazione > FParams.Data) {
    if (gDistintaBaseClass) return gDistintaBaseClass(db);
    return std::make_unique<TXDistintaBase>(db);
  }
  if (gSchedaTecnicaClass) return gSchedaTecnicaClass(db);
  return std::make_unique<TXSchedaTecnica>(db);
}

// All the Espandi overloads end here. The previous result is freed first, so items and datasets
// obtained from it are no longer valid.
void TXEspandiDistintaBase::EseguiEspansione(long double Quantita, const QString& Composto, const QString& Variante,
                                             int IdAlternativa, int KSchedaTecT, DayNumber Data,
                                             TXTipoEspansioneDistintaBase TipoEspansione, int MaxLivelli,
                                             int NumDecimali) {
  FItems.reset();
  FParams.Composto = Composto;
  FParams.Variante = Variante;
  FParams.IdAlternativa = IdAlternativa;
  FParams.KSchedaTecT = KSchedaTecT;
  FParams.Data = Data;
  FParams.TipoEspansione = TipoEspansione;
  FParams.MaxLivelli = MaxLivelli;
  FParams.QuantitaDaEspandere = Quantita;
  // A negative NumDecimali stands for the application's own number of decimals for quantities; 0
  // is taken literally and rounds to whole numbers.
  FParams.DecimaliArrotondamento = NumDecimali < 0 ? FormatiApplicazione().GetDecimali(fnQuantita) : NumDecimali;
  try {
    std::unique_ptr<TXCustomDistintaBase> lettore = GetDistintaBaseClass();
    FItems = std::make_unique<TXDistintaBaseItemCollection>(&FParams, &Connessione());
    lettore->Params().Assign(FParams);
    // The cache belongs to the expander and outlives the reader, so expanding the same product
    // again with another quantity needs no new query. The date in the key also keeps bill rows and
    // sheet rows apart while the activation date stands.
    lettore->SetCache(&FCache);
    lettore->SetItems(FItems.get());
    lettore->Espandi();
    FNumLivelliDBUltimaEspansione = lettore->NumLivelliEspansi();
  } catch (...) {
    // After an error there is no result at all, rather than a partly filled one, and the caller
    // still gets the exception.
    FItems.reset();
    throw;
  }
}

void TXEspandiDistintaBase::Espandi(const QString& Composto, const QString& Variante, DayNumber Data,
                                    TXTipoEspansioneDistintaBase TipoEspansione, int MaxLivelli, int NumDecimali) {
  // The -1 selects the expansion per unit without extra consumption; the two zeros are the
  // alternative and the structure key, so the search goes by product.
  EseguiEspansione(-1, Composto, Variante, 0, 0, Data, TipoEspansione, MaxLivelli, NumDecimali);
}

void TXEspandiDistintaBase::Espandi(const QString& Composto, const QString& Variante, int IdAlternativa, DayNumber Data,
                                    TXTipoEspansioneDistintaBase TipoEspansione, int MaxLivelli, int NumDecimali) {
  EseguiEspansione(-1, Composto, Variante, IdAlternativa, 0, Data, TipoEspansione, MaxLivelli, NumDecimali);
}

void TXEspandiDistintaBase::Espandi(long double Quantita, const QString& Composto, const QString& Variante,
                                    DayNumber Data, TXTipoEspansioneDistintaBase TipoEspansione, int MaxLivelli,
                                    int NumDecimali) {
  EseguiEspansione(Quantita, Composto, Variante, 0, 0, Data, TipoEspansione, MaxLivelli, NumDecimali);
}

void TXEspandiDistintaBase::Espandi(long double Quantita, const QString& Composto, const QString& Variante,
                                    int IdAlternativa, DayNumber Data, TXTipoEspansioneDistintaBase TipoEspansione,
                                    int MaxLivelli, int NumDecimali) {
  EseguiEspansione(Quantita, Composto, Variante, IdAlternativa, 0, Data, TipoEspansione, MaxLivelli, NumDecimali);
}

void TXEspandiDistintaBase::Espandi(int KSchedaTecT, DayNumber Data, TXTipoEspansioneDistintaBase TipoEspansione,
                                    int MaxLivelli, int NumDecimali) {
  // The reader is still chosen by the date, so before the activation date the key is matched
  // against KDistintaB of a bill header, and from that day on against KSchedaTecT.
  EseguiEspansione(-1, QString(), QString(), 0, KSchedaTecT, Data, TipoEspansione, MaxLivelli, NumDecimali);
}

void TXEspandiDistintaBase::Espandi(long double Quantita, int KSchedaTecT, DayNumber Data,
                                    TXTipoEspansioneDistintaBase TipoEspansione, int MaxLivelli, int NumDecimali) {
  EseguiEspansione(Quantita, QString(), QString(), 0, KSchedaTecT, Data, TipoEspansione, MaxLivelli, NumDecimali);
}

int TXEspandiDistintaBase::Trova(const QString& Composto, const QString& Variante, DayNumber Data) {
  return Trova(Composto, Variante, 0, Data);
}

int TXEspandiDistintaBase::Trova(const QString& Composto, const QString& Variante, int IdAlternativa, DayNumber Data) {
  // The reader is chosen by the date of the last expansion (or the day the
  // expander was made), not by the date asked.
  std::unique_ptr<TXCustomDistintaBase> lettore = GetDistintaBaseClass();
  // The key returned belongs to whichever reader was chosen, a bill header or a technical sheet,
  // and the bill ignores the alternative.
  return lettore->Trova(Composto, Variante, IdAlternativa, Data);
}
