/*
 * Lets an SQLite query be called as a table-valued function, through one virtual table module
 * shared by the registered functions. RegistraFunzioneTabellaSQLite stores the definition and
 * installs the module, with that definition as its aux data. SQLite then calls Connetti to declare
 * the columns, MiglioreIndice to map the arguments, and Filtra to run the query and copy its rows
 * into the cursor, from which Colonna answers. The list of definitions is shared by all
 * connections and guarded by gMutex.
 */
#include "framework/data/XSqliteModules.h"

#include "framework/data/DataHelpers.h"
#include <QSqlDriver>
#include <QVariant>
#include <deque>
#include <mutex>
#include <sqlite3.h>

#include "framework/data/XDatabase.h"

namespace {

// SQLite holds a pointer to base and the callbacks cast it back to Tabella, so base must stay the
// first member; the same holds for Cursore.
struct Tabella {
  sqlite3_vtab base{};
  sqlite3* db = nullptr;
  const XFunzioneTabellaSQLite* f = nullptr;
  int colonne = 0;
};

struct Cursore {
  sqlite3_vtab_cursor base{};
  std::vector<std::vector<sqlite3_value*>> righe;
  size_t at = 0;
  // The cursor owns the copied values and has no destructor to free them, so this must run before
  // the rows are dropped or refilled.
  void Svuota() {
    for (auto& r : righe)
      for (auto* v : r) sqlite3_value_free(v);
    righe.clear();
    at = 0;
  }
};

int Connetti(sqlite3* db, void* aux, int, const char* const*, sqlite3_vtab** out, char**) {
  const auto* f = static_cast<const XFunzioneTabellaSQLite*>(aux);
  std::string dichiarazione = "CREATE TABLE x( " + f->colonne;
  for (size_t a = 0; a < f->argomenti.size(); ++a) dichiarazione += ", tavo_arg" + std::to_string(a) + " HIDDEN";
  dichiarazione += " )";
  const int rc = sqlite3_declare_vtab(db, dichiarazione.c_str());
  if (rc != SQLITE_OK) return rc;
  auto* t = new Tabella;
  t->db = db;
  t->f = f;
  t->colonne = 1;
  // Counts the commas: "IdConto, IdDestinazione" gives 2, so the hidden arguments start at column
  // 2. A comma inside a column's definition would shift them.
  for (char c : f->colonne) t->colonne += c == ',';
  *out = &t->base;
  return SQLITE_OK;
}

int Disconnetti(sqlite3_vtab* vtab) {
  delete reinterpret_cast<Tabella*>(vtab);
  return SQLITE_OK;
}

// Every argument is needed, bound by equality on its hidden column.
int MiglioreIndice(sqlite3_vtab* vtab, sqlite3_index_info* info) {
  const auto* t = reinterpret_cast<Tabella*>(vtab);
  std::vector<int> posto(t->f->argomenti.size(), -1);
  for (int i = 0; i < info->nConstraint; ++i) {
    const auto& c = info->aConstraint[i];
    if (c.op != SQLITE_INDEX_CONSTRAINT_EQ || c.iColumn < t->colonne) continue;
    // The argument depends on a table not yet read in this join order; SQLITE_CONSTRAINT rejects
    // this plan and lets the planner try another.
    if (!c.usable) return SQLITE_CONSTRAINT;
    posto[size_t(c.iColumn - t->colonne)] = i;
  }
  for (size_t a = 0; a < posto.size(); ++a) {
    if (posto[a] < 0) return SQLITE_CONSTRAINT;
    // argvIndex counts from 1, so argument a reaches Filtra as argv[a]. With omit SQLite need not
    // test the equality again; Colonna answers null for hidden columns, and that test would
    // discard the rows.
    info->aConstraintUsage[posto[a]].argvIndex = int(a) + 1;
    info->aConstraintUsage[posto[a]].omit = 1;
  }
  info->estimatedCost = 100;
  return SQLITE_OK;
}

int Apri(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
  *out = &(new Cursore)->base;
  return SQLITE_OK;
}

int Chiudi(sqlite3_vtab_cursor* cur) {
  auto* c = reinterpret_cast<Cursore*>(cur);
  c->Svuota();
  delete c;
  return SQLITE_OK;
}

// SQLite frees zErrMsg with sqlite3_free, hence the copy through sqlite3_mprintf. Filtra calls
// this before finalizing, while the connection still holds the message of the failed step.
int Errore(sqlite3_vtab_cursor* cur, sqlite3* db, int rc) {
  sqlite3_free(cur->pVtab->zErrMsg);
  cur->pVtab->zErrMsg = sqlite3_mprintf("%s", sqlite3_errmsg(db));
  return rc;
}

int Filtra(sqlite3_vtab_cursor* cur, int, const char*, int argc, sqlite3_value** argv) {
  auto* c = reinterpret_cast<Cursore*>(cur);
  auto* t = reinterpret_cast<Tabella*>(cur->pVtab);
  // SQLite may filter one cursor many times, as for the inner table of a join, so the rows of the
  // previous call go first.
  c->Svuota();
  if (size_t(argc) < t->f->argomenti.size()) return SQLITE_OK;
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(t->db, t->f->query.c_str(), -1, &st, nullptr);
  if (rc != SQLITE_OK) return Errore(cur, t->db, rc);
  for (size_t a = 0; a < t->f->argomenti.size(); ++a) {
    const int n = sqlite3_bind_parameter_index(st, t->f->argomenti[a].c_str());
    // The index is 0 when the query does not use that parameter, and the argument is then ignored.
    if (n > 0) sqlite3_bind_value(st, n, argv[a]);
  }
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    std::vector<sqlite3_value*> riga(size_t(t->colonne));
    // A column's value lasts only until the next step, so it is duplicated to outlive the
    // statement.
    for (int i = 0; i < t->colonne; ++i) riga[size_t(i)] = sqlite3_value_dup(sqlite3_column_value(st, i));
    c->righe.push_back(std::move(riga));
  }
  if (rc != SQLITE_DONE) {
    Errore(cur, t->db, rc);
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
  const auto& riga = c->righe[c->at];
  if (size_t(n) < riga.size())
    sqlite3_result_value(ctx, riga[size_t(n)]);
  else
    sqlite3_result_null(ctx);
  return SQLITE_OK;
}

// The row id is just the position in the current result and identifies nothing across calls.
int IdRiga(sqlite3_vtab_cursor* cur, sqlite_int64* id) {
  *id = sqlite_int64(reinterpret_cast<Cursore*>(cur)->at);
  return SQLITE_OK;
}

const sqlite3_module& Modulo() {
  static const sqlite3_module m = [] {
    sqlite3_module x{};
    x.xConnect = Connetti;  // eponymous only: no xCreate
    x.xBestIndex = MiglioreIndice;
    x.xDisconnect = Disconnetti;
    x.xDestroy = Disconnetti;
    x.xOpen = Apri;
    x.xClose = Chiudi;
    x.xFilter = Filtra;
    x.xNext = Prossima;
    x.xEof = Fine;
    x.xColumn = Colonna;
    x.xRowid = IdRiga;
    return x;
  }();
  return m;
}

std::mutex gMutex;
// The functions registered so far; a deque keeps their addresses (the modules' aux data).
std::deque<XFunzioneTabellaSQLite>& Funzioni() {
  static std::deque<XFunzioneTabellaSQLite> funzioni;
  return funzioni;
}

// SQLite keeps the address of f for as long as the module lives, so f must be an element of
// Funzioni, not a caller's object.
void Crea(sqlite3* db, const XFunzioneTabellaSQLite& f) {
  sqlite3_create_module(db, f.nome.c_str(), &Modulo(), const_cast<XFunzioneTabellaSQLite*>(&f));
}

// Every connection opened after the first registration gets every function.
int Estensione(sqlite3* db, char**, const sqlite3_api_routines*) {
  // Runs inside the opening of a connection, on whichever thread opens it. The mutex is not
  // recursive: opening an SQLite connection while holding it would deadlock.
  std::lock_guard<std::mutex> lock(gMutex);
  for (const auto& f : Funzioni()) Crea(db, f);
  return SQLITE_OK;
}

}  // namespace

void RegistraFunzioneTabellaSQLite(TXDatabase& db, const XFunzioneTabellaSQLite& funzione) {
  const TTipoDataBase tipo = db.TipoDataBase();
  if (tipo != tdbSQLite && tipo != tdbLocale) return;
  const XFunzioneTabellaSQLite* f = nullptr;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    // A name registered before keeps its first definition; the new one is not stored.
    for (const auto& g : Funzioni())
      if (g.nome == funzione.nome) f = &g;
    if (!f) {
      Funzioni().push_back(funzione);
      f = &Funzioni().back();
    }
  }
  // Done once per process, and after the function is in the list, so that a connection opened from
  // here on finds it.
  static const bool automatica = [] {
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&Estensione));
    return true;
  }();
  (void)automatica;
  if (!db.Connected()) return;
  sqlite3* h = xdata::SqliteHandle(db.Connection());
  if (!h) return;
  // A connection opened before the automatic registration gets it now.
  sqlite3_stmt* st = nullptr;
  // A connection already open received only the functions known when it was opened; one registered
  // later is missing from its module list and is added below. Module names ignore case in SQLite,
  // hence NOCASE.
  bool presente = false;
  if (sqlite3_prepare_v2(h, "SELECT 1 FROM pragma_module_list WHERE name = ?1 COLLATE NOCASE", -1, &st, nullptr) ==
      SQLITE_OK) {
    sqlite3_bind_text(st, 1, f->nome.c_str(), -1, SQLITE_TRANSIENT);
    presente = sqlite3_step(st) == SQLITE_ROW;
    sqlite3_finalize(st);
  }
  if (!presente) Crea(h, *f);
}
