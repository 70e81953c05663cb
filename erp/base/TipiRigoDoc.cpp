/*
 * Answers which row type a document row gets, from settings held in one process-wide cache keyed
 * by document type. Lookups go through TipoDocumento, which has CaricaTipiRigoDoc read a type from
 * the database the first time it is asked for. The searches then scan the loaded rows in the order
 * of the query, so its ORDER BY decides which candidate wins. ReinizializzaTipiRigoDoc must have
 * run before a lookup can find anything. The TrovaTipoRigo searches that return a number differ
 * only in the filter they pass to CercaTipoRigo.
 */
#include "erp/base/TipiRigoDoc.h"

#include <QSqlQuery>
#include <QRegularExpression>
#include <QSqlRecord>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "erp/base/SqlRowReader.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/shell/KMessages.h"

namespace {

// The row types of one document type, in the order of the loading query.
struct TipiRigoDocumento {
  std::vector<std::unique_ptr<TTipoRigoDoc>> righe;
};

// A null db stops further loading, yet the types already in the map still answer.
struct TipiRigoCache {
  TXDatabase* db = nullptr;
  std::map<int, std::unique_ptr<TipiRigoDocumento>> tipi;
};

// Returned by reference to the pointer itself, so that callers can replace or reset the cache and
// not just its contents.
std::unique_ptr<TipiRigoCache>& Cache() {
  static std::unique_ptr<TipiRigoCache> cache;
  return cache;
}

int IntValue(const QSqlQuery& q, const char* name) { return sqlrows::IntOf(q.value(QString::fromLatin1(name))); }

// Any value other than 0 counts as set, and a null column reads as false.
bool FlagValue(const QSqlQuery& q, const char* name) { return IntValue(q, name) != 0; }

QString TextValue(const QSqlQuery& q, const char* name) { return sqlrows::TextOf(q.value(QString::fromLatin1(name))); }

// The map is searched again after the load because CaricaTipiRigoDoc reports no outcome: only the
// second search tells whether anything was kept.
const TipiRigoDocumento* TipoDocumento(int TipoDoc) {
  auto& cache = Cache();
  if (!cache) return nullptr;
  auto it = cache->tipi.find(TipoDoc);
  if (it == cache->tipi.end()) {
    CaricaTipiRigoDoc(TipoDoc);
    it = cache->tipi.find(TipoDoc);
    if (it == cache->tipi.end()) return nullptr;
  }
  return it->second.get();
}

// The key of a row type: IdCausale + "#" + TipoRigo, without regard to case.
bool SameKey(const TTipoRigoDoc& r, const QString& IdCausale, int TipoRigo) {
  return r.TipoRigo == TipoRigo && r.IdCausale.compare(IdCausale, Qt::CaseInsensitive) == 0;
}

// One pass gathers the causal's own candidates and the generic ones side by side. With accepted
// rows ("", 3), ("", 5) and ("V", 7), causal "V" gives 7 and the list "7", while causal "X" gives
// 3 and "3, 5". Since -1 stands for "none yet", the row types must be zero or greater.
int CercaTipoRigo(int TipoDoc, const QString& IdCausale, QString& Elenco,
                  const std::function<bool(const TTipoRigoDoc&)>& filtro) {
  Elenco.clear();
  const TipiRigoDocumento* tipo = TipoDocumento(TipoDoc);
  if (!tipo) return -1;
  int causale = -1;
  int generico = -1;
  QStringList elencoCausale;
  QStringList elencoGenerico;
  for (const auto& r : tipo->righe) {
    if (!filtro(*r)) continue;
    if (r->IdCausale.compare(IdCausale, Qt::CaseInsensitive) == 0) {
      if (causale < 0) causale = r->TipoRigo;
      elencoCausale << QString::number(r->TipoRigo);
    }
    // Not an else branch: with an empty IdCausale the same row goes into both lists, and the
    // outcome is the same either way.
    if (r->IdCausale.isEmpty()) {
      if (generico < 0) generico = r->TipoRigo;
      elencoGenerico << QString::number(r->TipoRigo);
    }
  }
  const QString separatore = QStringLiteral(", ");
  // The two lists are never mixed: one accepted row of the causal hides all the generic ones.
  if (causale >= 0) {
    Elenco = elencoCausale.join(separatore);
    return causale;
  }
  Elenco = elencoGenerico.join(separatore);
  return generico;
}

}  // namespace

// Only the connection's address is stored here; rows are read at the first lookup of each document
// type.
void ReinizializzaTipiRigoDoc(TXDatabase& db) {
  SvuotaTipiRigoDoc();
  Cache() = std::make_unique<TipiRigoCache>();
  Cache()->db = &db;
}

void SvuotaTipiRigoDoc() { Cache().reset(); }

void CaricaTipiRigoDoc(int TipoDoc) {
  auto& cache = Cache();
  if (!cache || !cache->db) return;
  // A connection closed since the company initialisation loads nothing.
  if (!BRVSession().Contains(cache->db)) {
    // With the pointer dropped, later calls leave at the first check and no longer ask the session
    // about it.
    cache->db = nullptr;
    return;
  }
  // Filled aside and put into the cache only after the whole read succeeded, so an error halfway
  // leaves no partial list behind.
  auto tipo = std::make_unique<TipiRigoDocumento>();
  QString errore;
  // Under a savepoint: a failed read is shown and leaves the caller's
  // transaction usable on PostgreSQL.
  const bool letti = cache->db->RunIgnoringErrors(
      [&] {
        // The inner join leaves out settings whose TipoRigo has no row in TipiRigo. Sorting by
        // TipoRigo within a causal makes the lowest one the first candidate.
        QSqlQuery q = cache->db->ExecSQL(QStringLiteral("SELECT C.* \r\nFROM TipiRigoCfg C \r\n"
                                                        "INNER JOIN TipiRigo T ON T.TipoRigo = C.TipoRigo\r\n"
                                                        "WHERE C.FlTipoDocumento = :TipoDoc\r\n"
                                                        "ORDER BY C.IdCausale, C.TipoRigo"),
                                         {{QStringLiteral("TipoDoc"), TipoDoc}});
        while (q.next()) {
          auto r = std::make_unique<TTipoRigoDoc>();
          r->FlTipoDocumento = TipoDoc;
          r->IdCausale = TextValue(q, "IdCausale");
          r->TipoRigo = IntValue(q, "TipoRigo");
          r->FlClasseRigo = IntValue(q, "FlClasseRigo");
          r->FlStampa = FlagValue(q, "FlStampa");
          r->FlEsportaOrd = FlagValue(q, "FlEsportaOrd");
          r->FlEsportaBol = FlagValue(q, "FlEsportaBol");
          r->FlEsportaFat = FlagValue(q, "FlEsportaFat");
          r->FlEsportaPak = FlagValue(q, "FlEsportaPak");
          r->FlProdotto = FlagValue(q, "FlProdotto");
          r->FlVociRecSpesa = FlagValue(q, "FlVociRecSpesa");
          r->FlTrattaQta = FlagValue(q, "FlQuantita");
          r->FlProvvigioni = FlagValue(q, "FlProvvigioni");
          r->FlDistinta = FlagValue(q, "FlDistinta");
          r->TipoRigoD = IntValue(q, "TipoRigoD");
          r->FlEsclusioneValore = FlagValue(q, "FlEscludiImporto");
          r->BandaStampa = IntValue(q, "BandaStampa");
          // A null column takes this path too, since IntValue reads it as 0.
          if (r->BandaStampa == 0) r->BandaStampa = r->TipoRigo;
          const QString campi = TextValue(q, "GestioneCampi");
          if (!campi.isEmpty()) {
            // The pair "\r\n" stands first in the pattern so that it counts as one line end.
            // "A\r\nB\r\n" splits into "A", "B" and an empty text; the next line drops that last
            // one, while empty lines in between stay.
            r->GestioneCampi = campi.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
            if (!r->GestioneCampi.isEmpty() && r->GestioneCampi.last().isEmpty()) r->GestioneCampi.removeLast();
          }
          // The first row of a key counts (the loading order is the key order).
          const bool doppio = std::any_of(tipo->righe.begin(), tipo->righe.end(),
                                          [&](const auto& x) { return SameKey(*x, r->IdCausale, r->TipoRigo); });
          if (!doppio) tipo->righe.push_back(std::move(r));
        }
      },
      &errore);
  if (!letti) {
    MostraMessaggio(errore, mtInformation, {mbOK});
    return;
  }
  // Calling the load again for a type already present replaces its entry and frees the former
  // records.
  if (!tipo->righe.empty()) cache->tipi[TipoDoc] = std::move(tipo);
}

// Two passes, because generic rows have an empty IdCausale and can stand before the causal's own:
// a single pass taking the first fit could return the generic setting although a specific one
// exists.
const TTipoRigoDoc* TrovaTipoRigoDoc(int TipoDoc, const QString& IdCausale, int TipoRigo) {
  const TipiRigoDocumento* tipo = TipoDocumento(TipoDoc);
  if (!tipo) return nullptr;
  for (const auto& r : tipo->righe)
    if (SameKey(*r, IdCausale, TipoRigo)) return r.get();
  for (const auto& r : tipo->righe)
    if (SameKey(*r, QString(), TipoRigo)) return r.get();
  return nullptr;
}

int TrovaTipoRigoDescrittivo(int TipoDoc, const QString& IdCausale, QString& Elenco) {
  return CercaTipoRigo(TipoDoc, IdCausale, Elenco, [](const TTipoRigoDoc& r) { return r.FlClasseRigo == 2; });
}

// Shares class 0 and FlTrattaQta with TrovaTipoRigoNonProdotto; FlProdotto alone separates the
// two, so no row satisfies both.
int TrovaTipoRigoProdotto(int TipoDoc, const QString& IdCausale, QString& Elenco) {
  return CercaTipoRigo(TipoDoc, IdCausale, Elenco,
                       [](const TTipoRigoDoc& r) { return r.FlClasseRigo == 0 && r.FlProdotto && r.FlTrattaQta; });
}

int TrovaTipoRigoSpese(int TipoDoc, const QString& IdCausale, QString& Elenco) {
  return CercaTipoRigo(TipoDoc, IdCausale, Elenco,
                       [](const TTipoRigoDoc& r) { return r.FlClasseRigo == 0 && r.FlVociRecSpesa; });
}

// Class 1 rows accepted here also pass TrovaTipoRigoClasse1, which does not look at
// FlVociRecSpesa.
int TrovaTipoRigoSpeseOmaggio(int TipoDoc, const QString& IdCausale, QString& Elenco) {
  return CercaTipoRigo(TipoDoc, IdCausale, Elenco, [](const TTipoRigoDoc& r) {
    return r.FlVociRecSpesa && (r.FlClasseRigo == 1 || r.FlClasseRigo == 4);
  });
}

int TrovaTipoRigoSpeseClasse5(int TipoDoc, const QString& IdCausale, QString& Elenco) {
  return CercaTipoRigo(TipoDoc, IdCausale, Elenco,
                       [](const TTipoRigoDoc& r) { return r.FlVociRecSpesa && r.FlClasseRigo == 5; });
}

int TrovaTipoRigoClasse1(int TipoDoc, const QString& IdCausale, QString& Elenco) {
  return CercaTipoRigo(TipoDoc, IdCausale, Elenco, [](const TTipoRigoDoc& r) { return r.FlClasseRigo == 1; });
}

int TrovaTipoRigoNonProdotto(int TipoDoc, const QString& IdCausale, QString& Elenco) {
  return CercaTipoRigo(TipoDoc, IdCausale, Elenco,
                       [](const TTipoRigoDoc& r) { return r.FlClasseRigo == 0 && r.FlTrattaQta && !r.FlProdotto; });
}
