#include "erp/stock/StockLedgerRows.h"

#include "framework/data/XClientTable.h"
#include "framework/data/XDialect.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XSQLStatement.h"

#include <memory>

namespace stockledger {

Istruzione& Istruzioni::Per(const QString& firma, const std::function<QString()>& testo) {
  std::unique_ptr<Istruzione>& ist = map_[firma];
  if (!ist) {
    ist = std::make_unique<Istruzione>();
    ist->sql = testo();
  }
  return *ist;
}

const std::vector<TXField*>& CampiPerNome::Di(TDataSet* ds, const char* const* names, size_t count) {
  bool valido = ds == ds_ && names == names_ && trovati_.size() == count && ds->Fields() == campiDataset_;
  for (size_t i = 0; valido && i < count; ++i) {
    if (!trovati_[i]) continue;
    // The name the field had when found, shared with it: the same text
    // until the field is renamed.
    const QString& nome = trovati_[i]->FieldName();
    if (nome.constData() == nomiTrovati_[i].constData() && nome.size() == nomiTrovati_[i].size()) continue;
    valido = nome == QLatin1StringView(names[i]);
    if (valido) nomiTrovati_[i] = nome;
  }
  if (!valido) {
    ds_ = ds;
    names_ = names;
    campiDataset_ = ds->Fields();
    trovati_.assign(count, nullptr);
    nomiTrovati_.assign(count, QString());
    for (size_t i = 0; i < count; ++i) {
      trovati_[i] = ds->FindField(QLatin1StringView(names[i]));
      if (trovati_[i]) nomiTrovati_[i] = trovati_[i]->FieldName();
    }
  }
  return trovati_;
}

QString ParametroChiave(int i) {
  // Asked row after row for the same few keys.
  static const QStringList kNomi{QStringLiteral("XK0"), QStringLiteral("XK1"), QStringLiteral("XK2"),
                                 QStringLiteral("XK3"), QStringLiteral("XK4"), QStringLiteral("XK5")};
  return i >= 0 && i < kNomi.size() ? kNomi[i] : QStringLiteral("XK%1").arg(i);
}

QString TestoAggiornamento(const XSqlDialect& dialect, const QString& table, const QString& sets,
                           const QStringList& keyColumns) {
  QStringList where;
  for (int i = 0; i < keyColumns.size(); ++i) where << keyColumns[i] + QStringLiteral(" = :") + ParametroChiave(i);
  return dialect.UpdateRestituisciRighe(table, sets, where.join(QStringLiteral(" AND ")));
}

QString Fattore(int k) { return QString::number(k) + QStringLiteral(".0"); }

namespace {

std::unique_ptr<XSqlStatement> Prendi(TXDatabase& db, const QString& sql, TXDatabase::KeptPlace& place) {
  std::unique_ptr<XSqlStatement> st = db.TakeStatement(sql, place);
  if (!st) {
    st = std::make_unique<XSqlStatement>(db);
    st->Prepare(sql);
  }
  return st;
}

// SQLite answers RETURNING through a temporary table made at every run,
// which costs about as much again as the update. Inside a transaction the
// row is read back by its key instead: the connection holds the database's
// write lock from its first write to its commit, so no other session changes
// the row in between and the read sees what the update left. False when the
// update is to answer its row itself.
bool LeggiDopo(TXDatabase& db, Istruzione& ist, const QStringList& keyColumns) {
  const TTipoDataBase tipo = db.TipoDataBase();
  if ((tipo != tdbSQLite && tipo != tdbLocale) || !db.InTransaction()) return false;
  if (ist.sqlSenzaRisposta.isEmpty()) {
    static const QString kRisposta = QStringLiteral("\rRETURNING *");
    static const QString kInizio = QStringLiteral("UPDATE ");
    const qsizetype set = ist.sql.indexOf(QStringLiteral(" SET\r"));
    if (!ist.sql.startsWith(kInizio) || !ist.sql.endsWith(kRisposta) || set <= kInizio.size()) return false;
    QStringList where;
    for (int i = 0; i < keyColumns.size(); ++i) where << keyColumns[i] + QStringLiteral(" = :") + ParametroChiave(i);
    ist.sqlRiga = QStringLiteral("SELECT * FROM ") + ist.sql.mid(kInizio.size(), set - kInizio.size()) +
                  QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    ist.sqlSenzaRisposta = ist.sql.chopped(kRisposta.size());
  }
  return true;
}

// The values of an update: by name, or by position for the names given
// (then the keys), placed on the text's marks as worked out once per text.
struct Valori {
  const QHash<QString, QVariant>* perNome = nullptr;
  const QStringList* nomi = nullptr;
  const QVariantList* valori = nullptr;
  const QVariantList* chiave = nullptr;

  void Lega(XSqlStatement& st, Istruzione::Marche& marche) const {
    if (perNome) {
      st.Bind(*perNome);
      return;
    }
    const QString& testo = st.Parsed().text;
    const bool stessoTesto =
        (marche.testo.constData() == testo.constData() && marche.testo.size() == testo.size()) || marche.testo == testo;
    if (marche.nomi != nomi || !stessoTesto) {
      marche.posti.clear();
      for (const QString& marca : st.Parsed().occurrences) {
        int posto = -1;
        for (int i = 0; posto < 0 && i < nomi->size(); ++i)
          if (marca.compare((*nomi)[i], Qt::CaseInsensitive) == 0) posto = i;
        for (int i = 0; posto < 0 && i < 16; ++i)
          if (marca.compare(ParametroChiave(i), Qt::CaseInsensitive) == 0) posto = int(nomi->size()) + i;
        marche.posti.push_back(posto);
      }
      marche.nomi = nomi;
    }
    marche.testo = testo;
    QVariantList legati;
    legati.reserve(qsizetype(marche.posti.size()));
    const int n = int(nomi->size());
    for (int posto : marche.posti) {
      if (posto < 0)
        legati.append(QVariant());  // a name not given is null, as by name
      else if (posto < n)
        legati.append(valori->value(posto));
      else
        legati.append(chiave->value(posto - n));
    }
    st.BindPositional(std::move(legati));
  }
};

// The update once; true when it found the row (answered and adopted, unless
// `riga` is off and the update does not answer it).
bool Esegui(TXClientTable& tabella, Istruzione& ist, const QStringList& keyColumns, const QString& keyFields,
            const QVariantList& keyValues, const Valori& valori, bool riga) {
  TXDatabase& db = *tabella.Database();
  if (LeggiDopo(db, ist, keyColumns)) {
    std::unique_ptr<XSqlStatement> st = Prendi(db, ist.sqlSenzaRisposta, ist.placeSenzaRisposta);
    valori.Lega(*st, ist.marcheSenzaRisposta);
    st->Execute();
    const bool cambiata = st->RowsAffected() > 0;
    st->Finish();
    db.KeepStatement(ist.sqlSenzaRisposta, std::move(st), ist.placeSenzaRisposta);
    if (!riga) return cambiata;
    // Read even when the update found no row: the table is left as an
    // answer without rows leaves it (open, without a row).
    std::unique_ptr<XSqlStatement> riga = Prendi(db, ist.sqlRiga, ist.placeRiga);
    // The key's marks, in order (a missing value is null, as by name).
    if (keyValues.size() >= keyColumns.size()) {
      riga->BindPositional(keyValues.mid(0, keyColumns.size()));
    } else {
      QVariantList chiave = keyValues;
      while (chiave.size() < keyColumns.size()) chiave.append(QVariant());
      riga->BindPositional(std::move(chiave));
    }
    riga->Execute();
    const bool found = tabella.AdottaRiga(*riga, keyFields, keyValues);
    riga->Finish();
    db.KeepStatement(ist.sqlRiga, std::move(riga), ist.placeRiga);
    return found;
  }
  std::unique_ptr<XSqlStatement> st = Prendi(db, ist.sql, ist.place);
  valori.Lega(*st, ist.marche);
  st->Execute();
  const bool found = tabella.AdottaRiga(*st, keyFields, keyValues);
  st->Finish();
  db.KeepStatement(ist.sql, std::move(st), ist.place);
  return found;
}

void InserisciChiave(TXClientTable& tabella, const QStringList& keyColumns, const QVariantList& keyValues,
                     const QList<QPair<QString, QVariant>>& nuovaRiga) {
  TXDatabase& db = *tabella.Database();
  const bool sottoSalvataggio = db.InTransaction();
  const QString savepoint = QStringLiteral("xsp_riga_ledger");
  if (sottoSalvataggio) db.ExecSQL(db.Dialect().SqlSavepoint(savepoint));
  try {
    tabella.Insert();
    for (int i = 0; i < keyColumns.size(); ++i) tabella.FieldByName(keyColumns[i])->SetValue(keyValues.value(i));
    for (const auto& [campo, valore] : nuovaRiga) tabella.FieldByName(campo)->SetValue(valore);
    tabella.Post();
    if (sottoSalvataggio) {
      const QString release = db.Dialect().SqlReleaseSavepoint(savepoint);
      if (!release.isEmpty()) db.ExecSQL(release);
    }
  } catch (const std::exception& e) {
    if (tabella.State() == dsInsert || tabella.State() == dsEdit) tabella.Cancel();
    if (sottoSalvataggio) {
      db.ExecSQL(db.Dialect().SqlRollbackToSavepoint(savepoint));
      const QString release = db.Dialect().SqlReleaseSavepoint(savepoint);
      if (!release.isEmpty()) db.ExecSQL(release);
    }
    // Inserted by another connection first: the row is there.
    if (!db.IsDuplicateKeyError(e)) throw;
  }
}

bool AggiornaCon(TXClientTable& tabella, Istruzione& ist, const QStringList& keyColumns, const QVariantList& keyValues,
                 const Valori& valori, bool crea, const QList<QPair<QString, QVariant>>& nuovaRiga, bool riga = true) {
  const QString keyFields = keyColumns.join(QLatin1Char(';'));
  if (Esegui(tabella, ist, keyColumns, keyFields, keyValues, valori, riga)) return true;
  if (!crea) return false;
  InserisciChiave(tabella, keyColumns, keyValues, nuovaRiga);
  if (!Esegui(tabella, ist, keyColumns, keyFields, keyValues, valori, riga))
    throw XException(QStringLiteral("Riga di ") + tabella.XTableName() +
                     QStringLiteral(" non trovata dopo l'inserimento!"));
  return true;
}

void SenzaConnessione(const TXClientTable& tabella) {
  if (!tabella.Database())
    throw XException(QStringLiteral("Tabella ") + tabella.XTableName() + QStringLiteral(" senza connessione!"));
}

}  // namespace

bool Aggiorna(TXClientTable& tabella, Istruzione& ist, const QStringList& keyColumns, const QVariantList& keyValues,
              QHash<QString, QVariant> params, bool crea, const QList<QPair<QString, QVariant>>& nuovaRiga) {
  SenzaConnessione(tabella);
  // The names are upper case already.
  for (int i = 0; i < keyColumns.size(); ++i) params.insert(ParametroChiave(i), keyValues.value(i));
  Valori valori;
  valori.perNome = &params;
  return AggiornaCon(tabella, ist, keyColumns, keyValues, valori, crea, nuovaRiga);
}

bool Aggiorna(TXClientTable& tabella, Istruzione& ist, const QStringList& keyColumns, const QVariantList& keyValues,
              const QStringList& names, const QVariantList& values, bool crea,
              const QList<QPair<QString, QVariant>>& nuovaRiga, bool riga) {
  SenzaConnessione(tabella);
  Valori valori;
  valori.nomi = &names;
  valori.valori = &values;
  valori.chiave = &keyValues;
  return AggiornaCon(tabella, ist, keyColumns, keyValues, valori, crea, nuovaRiga, riga);
}

}  // namespace stockledger
