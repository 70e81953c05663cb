// fnSDBADistintaBase on SQLite: an eponymous virtual table whose three hidden
// columns are the function's arguments, over the query the servers' function
// runs, so "FROM fnSDBADistintaBase( :Composto, :Variante, :Data ) F" runs
// unchanged on the three.
#include <QSqlDriver>
#include <QVariant>
#include <sqlite3.h>
#include <vector>

#include "erp/stock/DistintaBase.h"
#include "framework/data/XDatabase.h"

QString SelectRigheDistintaBase(const QString& condizioneTestata);

namespace {

const char* const kColonne =
    "CREATE TABLE x( NumOrdine, KDistintaB, KDistintaD, IdComponente, IdVarianteComp, IdUm, Quantita, PercValore, "
    "Descrizione, Note, IdUM1, IdUM2, IdUM3, FattConv12, FattConv13, FlDistintaBase, FlTipoCarico, FlTipoVal, "
    "IdListino, PercRicarico, FlCompVar, FlSfrido, IdFase, Distinta, PercConsAgg, TipoArrConsAgg, NumDecConsAgg, "
    "IdAlternativa, FlArticoloSoloCosto, pProdotto HIDDEN, pVariante HIDDEN, pData HIDDEN )";
constexpr int kColonneRiga = 29;
constexpr int kArgomenti = 3;

const QByteArray& Interrogazione() {
  static const QByteArray sql =
      SelectRigheDistintaBase(
          QStringLiteral("H.KDistintaB = ( SELECT MIN( Y.KDistintaB ) FROM DistintaBase Y WHERE Y.IdProdotto = "
                         ":Composto AND Y.IdVariante = COALESCE( :Variante, '' ) AND Y.DataInizio <= :Data "
                         "AND Y.DataFine >= :Data )"))
          .toUtf8();
  return sql;
}

struct Tabella {
  sqlite3_vtab base{};
  sqlite3* db = nullptr;
};

struct Cursore {
  sqlite3_vtab_cursor base{};
  std::vector<std::vector<sqlite3_value*>> righe;
  size_t at = 0;
  void Svuota() {
    for (auto& r : righe)
      for (auto* v : r) sqlite3_value_free(v);
    righe.clear();
    at = 0;
  }
};

int Connetti(sqlite3* db, void*, int, const char* const*, sqlite3_vtab** out, char**) {
  const int rc = sqlite3_declare_vtab(db, kColonne);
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
  int posto[kArgomenti] = {-1, -1, -1};
  for (int i = 0; i < info->nConstraint; ++i) {
    const auto& c = info->aConstraint[i];
    if (c.op != SQLITE_INDEX_CONSTRAINT_EQ || c.iColumn < kColonneRiga) continue;
    if (!c.usable) return SQLITE_CONSTRAINT;
    posto[c.iColumn - kColonneRiga] = i;
  }
  for (int a = 0; a < kArgomenti; ++a) {
    if (posto[a] < 0) return SQLITE_CONSTRAINT;
    info->aConstraintUsage[posto[a]].argvIndex = a + 1;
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

int Errore(sqlite3_vtab_cursor* cur, sqlite3* db, int rc) {
  sqlite3_free(cur->pVtab->zErrMsg);
  cur->pVtab->zErrMsg = sqlite3_mprintf("%s", sqlite3_errmsg(db));
  return rc;
}

int Filtra(sqlite3_vtab_cursor* cur, int, const char*, int argc, sqlite3_value** argv) {
  auto* c = reinterpret_cast<Cursore*>(cur);
  auto* t = reinterpret_cast<Tabella*>(cur->pVtab);
  c->Svuota();
  if (argc < kArgomenti) return SQLITE_OK;
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(t->db, Interrogazione().constData(), -1, &st, nullptr);
  if (rc != SQLITE_OK) return Errore(cur, t->db, rc);
  const char* const nomi[kArgomenti] = {":Composto", ":Variante", ":Data"};
  for (int a = 0; a < kArgomenti; ++a) {
    const int n = sqlite3_bind_parameter_index(st, nomi[a]);
    if (n > 0) sqlite3_bind_value(st, n, argv[a]);
  }
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    std::vector<sqlite3_value*> riga(kColonneRiga);
    for (int i = 0; i < kColonneRiga; ++i) riga[size_t(i)] = sqlite3_value_dup(sqlite3_column_value(st, i));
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
  if (n < kColonneRiga)
    sqlite3_result_value(ctx, c->righe[c->at][size_t(n)]);
  else
    sqlite3_result_null(ctx);
  return SQLITE_OK;
}

int IdRiga(sqlite3_vtab_cursor* cur, sqlite_int64* id) {
  *id = sqlite_int64(reinterpret_cast<Cursore*>(cur)->at);
  return SQLITE_OK;
}

const sqlite3_module& Modulo() {
  static const sqlite3_module m = [] {
    sqlite3_module x{};
    x.xConnect = Connetti;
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

void Registra(sqlite3* db) { sqlite3_create_module(db, "fnSDBADistintaBase", &Modulo(), nullptr); }

int Estensione(sqlite3* db, char**, const sqlite3_api_routines*) {
  Registra(db);
  return SQLITE_OK;
}

sqlite3* Handle(TXDatabase& db) {
  const QVariant h = db.Connection().driver()->handle();
  return h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0 ? *static_cast<sqlite3* const*>(h.constData()) : nullptr;
}

}  // namespace

void RegistraFnSDBADistintaBase(TXDatabase& db) {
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
  if (sqlite3_prepare_v2(h, "SELECT 1 FROM pragma_module_list WHERE name = 'fnsdbadistintabase' COLLATE NOCASE", -1,
                         &st, nullptr) == SQLITE_OK) {
    presente = sqlite3_step(st) == SQLITE_ROW;
    sqlite3_finalize(st);
  }
  if (!presente) Registra(h);
}
