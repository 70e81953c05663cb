#include "agents/views/XzqvAgentiFnTavoClienti.h"

#include "framework/data/XDatabase.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>
#include <sqlite3.h>
#include <string>
#include <utility>
#include <vector>

namespace {

// The rule of the schema scripts, on SQLite's stored dates (compared by day);
// a row whose customer or destination is gone is nobody's.
const char* const kSelect =
    "SELECT F.IdConto, F.IdDestinazione FROM FVClienti F "
    "LEFT JOIN Clienti C ON C.IdConto = F.IdConto "
    "LEFT JOIN Destinazioni D ON D.IdContoTp = 'CL' AND D.IdConto = F.IdConto "
    "AND D.IdDestinazione = F.IdDestinazione AND F.IdDestinazione <> 0 "
    "WHERE F.FlUtilizzo = 0 AND COALESCE( NULLIF( D.IdAgente1, '' ), C.IdAgente1 ) = ?1 COLLATE NOCASE "
    "AND ( F.IdDestinazione = 0 OR D.IdConto IS NOT NULL ) "
    "UNION "
    "SELECT F.IdConto, F.IdDestinazione FROM FVAgentiSost S "
    "INNER JOIN FVClienti F ON F.FlUtilizzo = 0 "
    "LEFT JOIN Clienti C ON C.IdConto = F.IdConto "
    "LEFT JOIN Destinazioni D ON D.IdContoTp = 'CL' AND D.IdConto = F.IdConto "
    "AND D.IdDestinazione = F.IdDestinazione AND F.IdDestinazione <> 0 "
    "WHERE S.IdAgenteA = ?1 AND S.FlTuttiClienti = 1 "
    "AND substr( ?2, 1, 10 ) >= substr( S.DataInizio, 1, 10 ) AND substr( ?2, 1, 10 ) <= substr( S.DataFine, 1, 10 ) "
    "AND COALESCE( NULLIF( D.IdAgente1, '' ), C.IdAgente1 ) = S.IdAgenteDa COLLATE NOCASE "
    "AND ( F.IdDestinazione = 0 OR D.IdConto IS NOT NULL ) "
    "UNION "
    "SELECT F.IdConto, F.IdDestinazione FROM FVAgentiSost S "
    "INNER JOIN FVAgentiSostD SD ON SD.KSostituzione = S.KSostituzione "
    "INNER JOIN FVClienti F ON F.IdConto = SD.IdConto AND F.IdDestinazione = SD.IdDestinazione "
    "LEFT JOIN Clienti C ON C.IdConto = F.IdConto "
    "LEFT JOIN Destinazioni D ON D.IdContoTp = 'CL' AND D.IdConto = F.IdConto "
    "AND D.IdDestinazione = F.IdDestinazione AND F.IdDestinazione <> 0 "
    "WHERE S.IdAgenteA = ?1 AND COALESCE( S.FlTuttiClienti, 0 ) = 0 "
    "AND substr( ?2, 1, 10 ) >= substr( S.DataInizio, 1, 10 ) AND substr( ?2, 1, 10 ) <= substr( S.DataFine, 1, 10 ) "
    "AND F.FlUtilizzo = 0 AND C.IdConto IS NOT NULL AND ( F.IdDestinazione = 0 OR D.IdConto IS NOT NULL )";

struct Tabella {
  sqlite3_vtab base{};
  sqlite3* db = nullptr;
};

struct Cursore {
  sqlite3_vtab_cursor base{};
  std::vector<std::pair<std::string, sqlite3_int64>> righe;
  size_t at = 0;
};

enum { kColConto = 0, kColDestinazione = 1, kColAgente = 2, kColData = 3 };

int Connetti(sqlite3* db, void*, int, const char* const*, sqlite3_vtab** out, char**) {
  const int rc = sqlite3_declare_vtab(
      db, "CREATE TABLE x( IdConto TEXT, IdDestinazione INTEGER, Agente HIDDEN, Data HIDDEN )");
  if (rc != SQLITE_OK) return rc;
  auto* t = new Tabella;
  t->db = db;
  *out = &t->base;
  return SQLITE_OK;
}

int Disconnetti(sqlite3_vtab* vtab) {
  delete reinterpret_cast<Tabella*>(vtab);
  return SQLITE_OK;
}

int MiglioreIndice(sqlite3_vtab*, sqlite3_index_info* info) {
  // Both arguments are needed: the agent as argument 1, the date as 2.
  int agente = -1, data = -1;
  for (int i = 0; i < info->nConstraint; ++i) {
    const auto& c = info->aConstraint[i];
    if (c.op != SQLITE_INDEX_CONSTRAINT_EQ) continue;
    if (c.iColumn == kColAgente) {
      if (!c.usable) return SQLITE_CONSTRAINT;
      agente = i;
    } else if (c.iColumn == kColData) {
      if (!c.usable) return SQLITE_CONSTRAINT;
      data = i;
    }
  }
  if (agente < 0 || data < 0) return SQLITE_CONSTRAINT;
  info->aConstraintUsage[agente].argvIndex = 1;
  info->aConstraintUsage[agente].omit = 1;
  info->aConstraintUsage[data].argvIndex = 2;
  info->aConstraintUsage[data].omit = 1;
  info->estimatedCost = 100;
  return SQLITE_OK;
}

int Apri(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
  auto* c = new Cursore;
  *out = &c->base;
  return SQLITE_OK;
}

int Chiudi(sqlite3_vtab_cursor* cur) {
  delete reinterpret_cast<Cursore*>(cur);
  return SQLITE_OK;
}

int Filtra(sqlite3_vtab_cursor* cur, int, const char*, int argc, sqlite3_value** argv) {
  auto* c = reinterpret_cast<Cursore*>(cur);
  auto* t = reinterpret_cast<Tabella*>(cur->pVtab);
  c->righe.clear();
  c->at = 0;
  if (argc < 2) return SQLITE_OK;
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(t->db, kSelect, -1, &st, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_free(cur->pVtab->zErrMsg);
    cur->pVtab->zErrMsg = sqlite3_mprintf("%s", sqlite3_errmsg(t->db));
    return rc;
  }
  sqlite3_bind_value(st, 1, argv[0]);
  sqlite3_bind_value(st, 2, argv[1]);
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    const unsigned char* conto = sqlite3_column_text(st, 0);
    c->righe.emplace_back(conto ? reinterpret_cast<const char*>(conto) : "", sqlite3_column_int64(st, 1));
  }
  if (rc != SQLITE_DONE) {
    sqlite3_free(cur->pVtab->zErrMsg);
    cur->pVtab->zErrMsg = sqlite3_mprintf("%s", sqlite3_errmsg(t->db));
    sqlite3_finalize(st);
    return rc;
  }
  sqlite3_finalize(st);
  return SQLITE_OK;
}

int Prossima(sqlite3_vtab_cursor* cur) {
  ++reinterpret_cast<Cursore*>(cur)->at;
  return SQLITE_OK;
}

int Fine(sqlite3_vtab_cursor* cur) {
  auto* c = reinterpret_cast<Cursore*>(cur);
  return c->at >= c->righe.size();
}

int Colonna(sqlite3_vtab_cursor* cur, sqlite3_context* ctx, int n) {
  auto* c = reinterpret_cast<Cursore*>(cur);
  const auto& r = c->righe[c->at];
  if (n == kColConto)
    sqlite3_result_text(ctx, r.first.c_str(), int(r.first.size()), SQLITE_TRANSIENT);
  else if (n == kColDestinazione)
    sqlite3_result_int64(ctx, r.second);
  else
    sqlite3_result_null(ctx);
  return SQLITE_OK;
}

int IdRiga(sqlite3_vtab_cursor* cur, sqlite_int64* id) {
  *id = sqlite_int64(reinterpret_cast<Cursore*>(cur)->at);
  return SQLITE_OK;
}

sqlite3_module Modulo() {
  sqlite3_module m{};
  m.iVersion = 0;
  m.xCreate = nullptr;  // eponymous only
  m.xConnect = Connetti;
  m.xBestIndex = MiglioreIndice;
  m.xDisconnect = Disconnetti;
  m.xDestroy = Disconnetti;
  m.xOpen = Apri;
  m.xClose = Chiudi;
  m.xFilter = Filtra;
  m.xNext = Prossima;
  m.xEof = Fine;
  m.xColumn = Colonna;
  m.xRowid = IdRiga;
  return m;
}

const sqlite3_module& ModuloFunzione() {
  static const sqlite3_module m = Modulo();
  return m;
}

void Registra(sqlite3* db) {
  sqlite3_create_module(db, "fnFV_TavoClienti", &ModuloFunzione(), nullptr);
}

int Estensione(sqlite3* db, char**, const sqlite3_api_routines*) {
  Registra(db);
  return SQLITE_OK;
}

sqlite3* Handle(TXDatabase& db) {
  const QVariant h = db.Connection().driver()->handle();
  return h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0 ? *static_cast<sqlite3* const*>(h.constData()) : nullptr;
}

}  // namespace

void RegistraFnFVTavoClienti(TXDatabase& db) {
  const TTipoDataBase tipo = db.TipoDataBase();
  if (tipo != tdbSQLite && tipo != tdbLocale) return;
  static const bool automatica = [] {
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&Estensione));
    return true;
  }();
  (void)automatica;
  if (!db.Connected()) return;
  sqlite3* h = Handle(db);
  if (!h) return;
  // A connection opened before the automatic registration gets it now.
  sqlite3_stmt* st = nullptr;
  bool presente = false;
  if (sqlite3_prepare_v2(h, "SELECT 1 FROM pragma_module_list WHERE name = 'fnfv_tavoclienti' COLLATE NOCASE", -1, &st,
                         nullptr) == SQLITE_OK) {
    presente = sqlite3_step(st) == SQLITE_ROW;
    sqlite3_finalize(st);
  }
  if (!presente) Registra(h);
}
