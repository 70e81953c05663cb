// Writing the totals rows of a computed document, and realigning the row
// amounts to the discounted goods total.
#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "erp/base/Amounts.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/Instalments.h"
#include "erp/base/SqlRowReader.h"
#include "erp/totals/CalcoloTotaliDocs.h"
#include "erp/totals/TotalsHelpers.h"
#include "erp/totals/TotalsMessages.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XSQLStatement.h"
#include "framework/shell/KMessages.h"

using namespace totals;
using totalshelpers::Configurazione;
using totalshelpers::In;

namespace {

// Types whose totals rows carry a competence period.
bool ConCompetenza(int tipo) { return In(tipo, {0, 1, 10, 11, 21}); }

// A day number of 0 stands for no date, so the field is cleared to null instead of receiving the
// midnight of day 0. DataRigo applies the same convention to the bound statements.
void ScriviDataCampo(TXField* f, DayNumber d) {
  if (d == 0)
    f->Clear();
  else
    f->SetAsDateTime(sqlrows::MidnightOf(d));
}

// The filter of a dataset purge, switched off again (with the caller's
// filter text back) on every path.
class FiltroTemporaneo {
 public:
  FiltroTemporaneo(TDataSet* ds, const QString& filtro) : ds_(ds), testo_(ds->Filter()), filtrato_(ds->Filtered()) {
    // The caller's filter text and on/off state are already saved by the initialiser list at this
    // point. The filter is switched off before its text changes and on again afterwards, so the
    // dataset does not run with a half-changed filter.
    ds_->SetFiltered(false);
    ds_->SetFilter(filtro);
    ds_->SetFiltered(true);
  }
  ~FiltroTemporaneo() {
    // A destructor is noexcept by default, so an exception leaving it would end the program, above
    // all while another one is already unwinding through ScriviRigoTotali. Hence the catch that
    // swallows it.
    try {
      ds_->SetFiltered(false);
      ds_->SetFilter(testo_);
      if (filtrato_) ds_->SetFiltered(true);
    } catch (...) {
      // Leaving the dataset unfiltered is the safe side.
    }
  }

 private:
  TDataSet* ds_;
  QString testo_;
  bool filtrato_;
};

}  // namespace

// ---------------------------------------------------------------- one row

void TDMICalcoloTotaliDocs::NuovoRigoTotali(const TXParam_TotaliDocs& P, TKRigoTotali& Rigo, int Progressivo,
                                            const QString& TipoRecord) {
  const TTipoDocTotali* t = TrovaTipoDocTotali(P.FlTipoDocumento);
  // ScriviRigheTotali calls this method outside the try block of ScriviRigoTotali, so an unknown
  // document type goes up to the caller as an exception and is not turned into a warning with a
  // false result.
  if (!t) throw XException(RifDocumento + QString::fromUtf8(totalsmsg::kTipoDocumentoNonValido));
  // The caller reuses one row variable for many kinds. Resetting it here keeps the amounts, code,
  // dates and instalment number of the previous kind from leaking into the next.
  Rigo = TKRigoTotali{};
  Rigo.FlTipoDocumento = P.FlTipoDocumento;
  // Without a header dataset the document key is 0.
  Rigo.KDoc = P.DST ? P.DST->FieldByName(QLatin1String(t->ChiaveTesta))->AsInteger() : 0;
  Rigo.TipoRecord = TipoRecord;
  Rigo.Progressivo = Progressivo;
}

namespace {

// The stored values of a row equal the row's: amounts at 6 decimals, dates
// as dates, the competence period only where the type keeps one.
bool StessiValori(const TKRigoTotali& a, const TKRigoTotali& b) {
  auto importo = [](long double x, long double y) { return ConfrontaValori(6, x, y) == 0; };
  // Document, kind and number are not compared, because the two rows were already matched on them.
  // The competence test looks at the type of b, which in ScriviRigoTotali is the row about to be
  // written.
  return a.Codice == b.Codice && importo(a.Importo1, b.Importo1) && importo(a.Importo2, b.Importo2) &&
         importo(a.Importo3, b.Importo3) && importo(a.Controvalore1, b.Controvalore1) &&
         importo(a.Controvalore2, b.Controvalore2) && importo(a.Controvalore3, b.Controvalore3) && a.Data == b.Data &&
         a.NumRata == b.NumRata &&
         (!ConCompetenza(b.FlTipoDocumento) || (a.DataInizio == b.DataInizio && a.DataFine == b.DataFine));
}

// The row the current record of the dataset holds.
TKRigoTotali RigoDelDataSet(TDataSet* DS, const TKRigoTotali& chiave) {
  // Starting from the wanted row supplies the type and the key, so the fields read below are just
  // those that StessiValori compares.
  TKRigoTotali r = chiave;
  r.Codice = DS->FieldByName(QStringLiteral("Codice"))->AsString();
  r.Importo1 = DS->FieldByName(QStringLiteral("Importo1"))->AsFloat();
  r.Importo2 = DS->FieldByName(QStringLiteral("Importo2"))->AsFloat();
  r.Importo3 = DS->FieldByName(QStringLiteral("Importo3"))->AsFloat();
  r.Controvalore1 = DS->FieldByName(QStringLiteral("Controvalore1"))->AsFloat();
  r.Controvalore2 = DS->FieldByName(QStringLiteral("Controvalore2"))->AsFloat();
  r.Controvalore3 = DS->FieldByName(QStringLiteral("Controvalore3"))->AsFloat();
  r.Data = sqlrows::FieldDay(DS->FieldByName(QStringLiteral("Data")));
  r.NumRata = DS->FieldByName(QStringLiteral("NumRata"))->AsInteger();
  // Only types with a competence period have these two fields looked up. For the others the dates
  // stay as copied from the wanted row, and StessiValori ignores them.
  if (ConCompetenza(chiave.FlTipoDocumento)) {
    r.DataInizio = sqlrows::FieldDay(DS->FieldByName(QStringLiteral("DataInizio")));
    r.DataFine = sqlrows::FieldDay(DS->FieldByName(QStringLiteral("DataFine")));
  }
  return r;
}

}  // namespace

// Reads the stored rows of the document once while ScriviTotali writes a
// client table; forgets them on every path.
class RigheTotaliLette {
 public:
  RigheTotaliLette(TDMICalcoloTotaliDocs& engine, const TXParam_TotaliDocs& P) : engine_(engine) {
    // Drops inserts left waiting by an earlier run before this one starts to queue its own.
    engine_.ScartaInserimenti();
    auto* tabella = dynamic_cast<TXClientTable*>(P.DSTotali);
    const TTipoDocTotali* t = TrovaTipoDocTotali(P.FlTipoDocumento);
    // Leaving here keeps righeLette_ false, and ScriviRigoTotali then finds each row with a Locate
    // on the dataset instead of looking in the map.
    if (!tabella || !t || !P.DST) return;
    // The table's own connection comes first and the engine's is the fallback. ScriviRigoTotali
    // and IstruzioniPer choose in the same way, so the rows are read from the connection they will
    // be written to.
    TXDatabase& db = tabella->DBConnection() ? *tabella->DBConnection() : engine_.Database();
    const QString chiave = QLatin1String(t->ChiaveTesta);
    const int k = P.DST->FieldByName(chiave)->AsInteger();
    const bool competenza = ConCompetenza(P.FlTipoDocumento);
    const auto righe = sqlrows::AllRows(
        db,
        QStringLiteral("SELECT TipoRecord, Progressivo, Codice, Importo1, Importo2, Importo3, Controvalore1, "
                       "Controvalore2, Controvalore3, Data, NumRata%1 FROM %2 WHERE %3 = :KDoc")
            .arg(competenza ? QStringLiteral(", DataInizio, DataFine") : QString(), tabella->XTableName(), chiave),
        {{QStringLiteral("KDoc"), k}});
    for (const auto& r : righe) {
      TKRigoTotali v;
      v.FlTipoDocumento = P.FlTipoDocumento;
      v.KDoc = k;
      v.TipoRecord = r.Text(QStringLiteral("TipoRecord"));
      v.Progressivo = r.Int(QStringLiteral("Progressivo"));
      v.Codice = r.Text(QStringLiteral("Codice"));
      v.Importo1 = r.Amount(QStringLiteral("Importo1"));
      v.Importo2 = r.Amount(QStringLiteral("Importo2"));
      v.Importo3 = r.Amount(QStringLiteral("Importo3"));
      v.Controvalore1 = r.Amount(QStringLiteral("Controvalore1"));
      v.Controvalore2 = r.Amount(QStringLiteral("Controvalore2"));
      v.Controvalore3 = r.Amount(QStringLiteral("Controvalore3"));
      v.Data = r.Day(QStringLiteral("Data"));
      v.NumRata = r.Int(QStringLiteral("NumRata"));
      if (competenza) {
        v.DataInizio = r.Day(QStringLiteral("DataInizio"));
        v.DataFine = r.Day(QStringLiteral("DataFine"));
      }
      // The map is keyed by kind and number and kept in that order, so the rows of a kind lie next
      // to each other by rising number. The range deletes in ScriviRigoTotali depend on this when
      // they start at lower_bound and walk until the kind changes.
      engine_.righeTotali_[{v.TipoRecord, v.Progressivo}] = v;
    }
    // From here on a key absent from the map counts as absent from the table, which saves a lookup
    // per row. This holds only while each write in ScriviRigoTotali also updates the map.
    engine_.righeLette_ = true;
    // A plain client table holds no row of its own meanwhile: the rows go
    // straight to the table, and the caller's next locate reads them.
    engine_.scritturaDiretta_ = TabellaSemplice(*tabella);
    if (engine_.scritturaDiretta_) {
      // Open as a write through the dataset leaves it, holding no row.
      if (tabella->Active())
        tabella->Svuota();
      else
        tabella->Open();
    }
  }
  ~RigheTotaliLette() {
    // On success ScriviTotali has already sent the waiting rows when this runs. What is still
    // queued here belongs to a run that failed, and it is dropped so that a later run cannot
    // insert it.
    engine_.ScartaInserimenti();
    engine_.righeLette_ = false;
    engine_.scritturaDiretta_ = false;
    engine_.righeTotali_.clear();
  }

  // The client table itself, with none of the handlers a write through the
  // dataset would run.
  static bool TabellaSemplice(TXClientTable& t) {
    // typeid asks for exactly this class, where a dynamic_cast would also accept a derived one
    // that may write in its own way. A single assigned handler is enough to refuse direct writing,
    // since statements sent straight to the database would bypass it.
    return typeid(t) == typeid(TXClientTable) && !t.BeforeInsert && !t.AfterInsert && !t.BeforeEdit && !t.AfterEdit &&
           !t.BeforePost && !t.AfterPost && !t.BeforeDelete && !t.AfterDelete && !t.OnNewRecord;
  }

 private:
  TDMICalcoloTotaliDocs& engine_;
};

// The four statements of a totals table, composed when the table, its key
// or its competence columns change; each stays prepared on the connection
// (KeptPlace) and is bound again row after row.
struct TDMICalcoloTotaliDocs::IstruzioniRighe {
  // These two pointers serve IstruzioniPer as identities: it compares them with the current table
  // and connection to decide whether the cached texts still fit.
  const TXClientTable* dataset = nullptr;
  const TXDatabase* db = nullptr;
  QString tabella, chiave;
  bool competenza = false;
  // It becomes true only at the very end of IstruzioniPer. A table that fails one of the checks is
  // therefore remembered as refused, and the checks are not repeated for each row.
  bool usabile = false;  // the table has exactly the columns the statements write
  bool conDate = false;  // it has the competence columns (the insert names them)
  QString inserisci, aggiorna, cancella, purga;
  // ScriviRigoTotali uses place 1 for the update, 2 for the delete of one row and 3 for the purge
  // of a range.
  TXDatabase::KeptPlace posti[4];
  // The insert of several rows at once: its head and the columns of a row.
  QString inserisciTesta;
  // ScaricaInserimenti cuts the flat list of waiting values by this number, so it must equal the
  // values queued per row: 3 for the key, 9 for code, amounts, date and instalment, and 2 more
  // when the table has the competence columns, that is 12 or 14.
  int colonneRigo = 0;
};

// Returns the cached statements for this table, composing them on the first call or after a
// change. A null result means that the table cannot be written with these fixed statements, and
// the caller goes on through the dataset or its own delete.
TDMICalcoloTotaliDocs::IstruzioniRighe* TDMICalcoloTotaliDocs::IstruzioniPer(TXClientTable& tabella,
                                                                             const QString& chiave, bool competenza) {
  TXDatabase& db = tabella.DBConnection() ? *tabella.DBConnection() : Database();
  IstruzioniRighe* I = istruzioni_.get();
  if (I && I->dataset == &tabella && I->db == &db && I->competenza == competenza && I->chiave == chiave &&
      I->tabella == tabella.XTableName())
    return I->usabile ? I : nullptr;
  // A new object is made instead of overwriting the old one, because inserts still waiting share
  // ownership of the statements they were queued with and need their text and column count
  // unchanged.
  istruzioni_ = std::make_shared<IstruzioniRighe>();
  I = istruzioni_.get();
  I->dataset = &tabella;
  I->db = &db;
  I->tabella = tabella.XTableName();
  I->chiave = chiave;
  I->competenza = competenza;
  static const QStringList valori{
      QStringLiteral("Codice"),        QStringLiteral("Importo1"),      QStringLiteral("Importo2"),
      QStringLiteral("Importo3"),      QStringLiteral("Controvalore1"), QStringLiteral("Controvalore2"),
      QStringLiteral("Controvalore3"), QStringLiteral("Data"),          QStringLiteral("NumRata")};
  static const QStringList date{QStringLiteral("DataInizio"), QStringLiteral("DataFine")};
  // The columns a write through the dataset would give a value: any other
  // (a table of its own kind) keeps that path.
  QStringList colonne{chiave, QStringLiteral("TipoRecord"), QStringLiteral("Progressivo")};
  colonne << valori;
  const bool conDate = tabella.FindField(date[0]) && tabella.FindField(date[1]);
  if (conDate) colonne << date;
  I->conDate = conDate;
  // A type that keeps a period cannot use a table without both date columns. Returning here leaves
  // usabile false, so the next call for the same table gets null straight from the cache.
  if (competenza && !conDate) return nullptr;
  // A data field outside the known list would be left without a value by the fixed insert, so its
  // presence refuses the table. Fields that are not data fields do not count, and letter case is
  // ignored.
  for (TXField* f : tabella.Fields()) {
    if (f->IsDataField() && !colonne.contains(f->FieldName(), Qt::CaseInsensitive)) return nullptr;
  }
  // The opposite check: each column named by the statements must exist among the table's fields.
  for (const QString& c : colonne)
    if (!tabella.FindField(c)) return nullptr;
  QStringList segni;
  // The values are bound by position, so the order of the column list is a contract.
  // ScriviRigoTotali queues key, kind and number first, then ValoriRigo adds the rest in the order
  // of valori and date. Moving a column here means moving its value there.
  for (int i = 0; i < colonne.size(); ++i) segni << QStringLiteral(":V%1").arg(i);
  I->inserisci = QStringLiteral("INSERT INTO %1 ( %2 ) VALUES ( %3 )")
                     .arg(I->tabella, colonne.join(QStringLiteral(", ")), segni.join(QStringLiteral(", ")));
  I->inserisciTesta =
      QStringLiteral("INSERT INTO %1 ( %2 ) VALUES ").arg(I->tabella, colonne.join(QStringLiteral(", ")));
  I->colonneRigo = int(colonne.size());
  // The update writes the competence columns only for types that keep a period, whereas the insert
  // names them whenever the table has them. An update for another type thus leaves the stored
  // dates alone.
  QStringList scritte = valori;
  if (competenza) scritte << date;
  QStringList assegna;
  for (int i = 0; i < scritte.size(); ++i) assegna << QStringLiteral("%1 = :V%2").arg(scritte[i]).arg(i);
  const QString riga = QStringLiteral(" WHERE %1 = :KDoc AND TipoRecord = :TipoRecord AND Progressivo ").arg(chiave);
  // The three key values stand in the WHERE clause, after the assignments, so the caller appends
  // them after the row's values. In the insert they come first.
  I->aggiorna = QStringLiteral("UPDATE %1 SET %2").arg(I->tabella, assegna.join(QStringLiteral(", "))) + riga +
                QStringLiteral("= :Progressivo");
  I->cancella = QStringLiteral("DELETE FROM %1").arg(I->tabella) + riga + QStringLiteral("= :Progressivo");
  // This differs from the single delete only in the comparison: it removes the given number and
  // the higher ones of the same kind.
  I->purga = QStringLiteral("DELETE FROM %1").arg(I->tabella) + riga + QStringLiteral(">= :Progressivo");
  I->usabile = true;
  return I;
}

namespace {

QVariant DataRigo(DayNumber d) { return d == 0 ? QVariant() : QVariant(sqlrows::MidnightOf(d)); }

// One statement of the totals rows, prepared once per connection and text.
int EseguiTenuta(TXDatabase& db, const QString& sql, TXDatabase::KeptPlace& posto, QVariantList&& valori) {
  // The statement is taken out of the connection's store while it runs and handed back only after
  // it succeeds. If Execute throws, the unique_ptr destroys it, and the next call prepares a fresh
  // one.
  std::unique_ptr<XSqlStatement> s = db.TakeStatement(sql, posto);
  if (!s) {
    s = std::make_unique<XSqlStatement>(db);
    s->Prepare(sql);
  }
  s->BindPositional(std::move(valori));
  s->Execute();
  // Read before the statement is moved back to the connection, after which s is empty.
  const int righe = s->RowsAffected();
  db.KeepStatement(sql, std::move(s), posto);
  return righe;
}

// The rows waiting to be inserted go in statements of up to this many rows
// (SQLite takes at most 999 values a statement in older versions).
constexpr int kRigheInserimento = 64;

// The text of an insert of `righe` rows: the head, then a group of marks per row.
QString TestoInserimentoRighe(const QString& testa, int colonne, int righe) {
  // For 2 columns and 2 rows the result is the head followed by ( :R0C0, :R0C1 ), ( :R1C0, :R1C1
  // ). Row and column in each mark keep the names distinct. With the widest row of 14 columns, 64
  // rows make 896 marks, which stays under the limit of 999.
  QString sql = testa;
  for (int r = 0; r < righe; ++r) {
    sql += r ? QStringLiteral(", ( ") : QStringLiteral("( ");
    for (int c = 0; c < colonne; ++c) {
      if (c) sql += QStringLiteral(", ");
      sql += QStringLiteral(":R%1C%2").arg(r).arg(c);
    }
    sql += QStringLiteral(" )");
  }
  return sql;
}

// The values of a row in the statements' order (the competence dates when asked).
void ValoriRigo(const TKRigoTotali& r, bool date, QVariantList& v) {
  // Appends 9 values, or 11 with the dates, in the order of the column lists in IstruzioniPer. An
  // empty code and a day number of 0 are bound as null.
  v << (r.Codice.isEmpty() ? QVariant() : QVariant(r.Codice)) << sqlrows::DecimalText(r.Importo1)
    << sqlrows::DecimalText(r.Importo2) << sqlrows::DecimalText(r.Importo3) << sqlrows::DecimalText(r.Controvalore1)
    << sqlrows::DecimalText(r.Controvalore2) << sqlrows::DecimalText(r.Controvalore3) << DataRigo(r.Data) << r.NumRata;
  if (date) v << DataRigo(r.DataInizio) << DataRigo(r.DataFine);
}

}  // namespace

// Elimina removes the rows of the kind from the given number upwards and takes precedence over
// Cancella, which removes just this row. With neither, the row is inserted or updated. The work
// takes one of three paths: fixed statements, a client table whose stored rows are known, or a
// plain dataset searched row by row. Errors caught here are shown and give false.
bool TDMICalcoloTotaliDocs::ScriviRigoTotali(const TXParam_TotaliDocs& P, const TKRigoTotali& Rigo, bool Cancella,
                                             bool Elimina) {
  const TTipoDocTotali* t = TrovaTipoDocTotali(Rigo.FlTipoDocumento);
  if (!t) {
    SegnalaErroreRigo(QString::fromUtf8(totalsmsg::kDocumentoNonValidoCalcolo));
    return false;
  }
  TDataSet* DS = P.DSTotali;
  const QString chiave = QLatin1String(t->ChiaveTesta);
  auto* tabella = dynamic_cast<TXClientTable*>(DS);
  const bool lette = righeLette_ && tabella;
  const std::pair<QString, int> chiaveRigo{Rigo.TipoRecord, Rigo.Progressivo};
  try {
    // Thrown inside the try so that a missing table ends as a warning and a false result, like the
    // other write errors.
    if (!DS) throw XException(QStringLiteral("Tabella dei totali non assegnata"));
    const bool competenzaRigo = ConCompetenza(Rigo.FlTipoDocumento);
    if (IstruzioniRighe* I = lette && scritturaDiretta_ ? IstruzioniPer(*tabella, chiave, competenzaRigo) : nullptr) {
      TXDatabase& db = tabella->DBConnection() ? *tabella->DBConnection() : Database();
      const QVariant tipoRecord = sqlrows::TextParam(Rigo.TipoRecord);
      if (Elimina) {
        // Finds the first stored row of this kind at or above the given number. With IVD rows 101
        // to 104 stored and a purge from 103, the range covers 103 and 104. When it is empty no
        // statement is sent, which is the usual case if a document has not shrunk.
        auto da = righeTotali_.lower_bound(chiaveRigo);
        auto a = da;
        while (a != righeTotali_.end() && a->first.first == Rigo.TipoRecord) ++a;
        if (da == a) return true;
        righeTotali_.erase(da, a);
        // The map also lists rows that are only queued. They must reach the table before the
        // DELETE runs, otherwise a queued row in the range would be inserted after its own purge.
        ScaricaInserimenti();
        EseguiTenuta(db, I->purga, I->posti[3], {Rigo.KDoc, tipoRecord, Rigo.Progressivo});
        return true;
      }
      const auto it = righeTotali_.find(chiaveRigo);
      if (it == righeTotali_.end()) {
        if (Cancella) return true;
        QVariantList v{Rigo.KDoc, tipoRecord, Rigo.Progressivo};
        // The insert names the competence columns whenever the table has them.
        TKRigoTotali scritto = Rigo;
        // Revenue and cost-centre rows may carry dates even for a type that keeps no period. They
        // are cleared in the copy so that the insert stores null in the competence columns.
        if (!competenzaRigo) scritto.DataInizio = scritto.DataFine = 0;
        ValoriRigo(scritto, I->conDate, v);
        // Waits for the next statement on the table (or the end of the
        // writing) and goes in with the other new rows, in one statement.
        inAttesa_.db = &db;
        inAttesa_.istruzioni = istruzioni_;
        inAttesa_.valori.append(std::move(v));
        ++inAttesa_.righe;
        // The map learns of the row as soon as it is queued. A second write of the same key in
        // this run therefore finds it and becomes an update, not a second insert.
        righeTotali_[chiaveRigo] = Rigo;
        return true;
      }
      // The row found in the map may itself still be waiting. The queue is sent first so that the
      // DELETE or UPDATE below has a stored row to act on.
      ScaricaInserimenti();
      if (Cancella) {
        EseguiTenuta(db, I->cancella, I->posti[2], {Rigo.KDoc, tipoRecord, Rigo.Progressivo});
        righeTotali_.erase(it);
        return true;
      }
      // An unchanged row costs no statement, so recomputing a document with the same totals leaves
      // its stored rows untouched.
      if (StessiValori(it->second, Rigo)) return true;
      QVariantList v;
      ValoriRigo(Rigo, competenzaRigo, v);
      v << Rigo.KDoc << tipoRecord << Rigo.Progressivo;
      EseguiTenuta(db, I->aggiorna, I->posti[1], std::move(v));
      // Updated only after the statement has succeeded, so the map does not claim values that the
      // table refused.
      it->second = Rigo;
      return true;
    }
    if (Elimina) {
      if (tabella) {
        if (lette) {
          // Nothing stored in the range: no statement.
          auto da = righeTotali_.lower_bound(chiaveRigo);
          auto a = da;
          while (a != righeTotali_.end() && a->first.first == Rigo.TipoRecord) ++a;
          if (da == a) return true;
          righeTotali_.erase(da, a);
        }
        // Names from the code and the client table; the values are bound.
        TXDatabase* db = tabella->DBConnection() ? tabella->DBConnection() : &Database();
        db->ExecSQL(QStringLiteral("DELETE FROM %1 WHERE %2 = :KDoc AND TipoRecord = :TipoRecord AND Progressivo >= "
                                   ":Progressivo")
                        .arg(tabella->XTableName(), chiave),
                    {{QStringLiteral("KDoc"), Rigo.KDoc},
                     {QStringLiteral("TipoRecord"), sqlrows::TextParam(Rigo.TipoRecord)},
                     {QStringLiteral("Progressivo"), Rigo.Progressivo}});
        return true;
      }
      if (!DS->Active()) DS->Open();
      FiltroTemporaneo filtro(DS, QStringLiteral("%1 = %2 AND TipoRecord = '%3' AND Progressivo >= %4")
                                      .arg(chiave)
                                      .arg(Rigo.KDoc)
                                      .arg(QString(Rigo.TipoRecord).remove(QLatin1Char('\'')))
                                      .arg(Rigo.Progressivo));
      // A deleted record drops out of the filtered view, so going back to the first one and
      // deleting until the view is empty clears the range without relying on where the cursor
      // lands.
      while (!DS->IsEmpty()) {
        DS->First();
        DS->Delete();
      }
      return true;
    }

    if (!DS->Active()) DS->Open();
    bool trovato = false;
    if (lette) {
      const auto it = righeTotali_.find(chiaveRigo);
      // A key missing from the map needs no Locate: trovato stays false and the row is appended,
      // or there is nothing to delete.
      if (it == righeTotali_.end()) {
        if (Cancella) return true;
      } else {
        if (!Cancella && StessiValori(it->second, Rigo)) return true;
        // The map knows that the row exists, but the dataset's cursor still has to be placed on it
        // before Edit or Delete.
        trovato = DS->Locate(chiave + QStringLiteral(";TipoRecord;Progressivo"),
                             QVariantList{Rigo.KDoc, Rigo.TipoRecord, Rigo.Progressivo});
      }
    } else {
      trovato = DS->Locate(chiave + QStringLiteral(";TipoRecord;Progressivo"),
                           QVariantList{Rigo.KDoc, Rigo.TipoRecord, Rigo.Progressivo});
    }
    const bool competenza = ConCompetenza(Rigo.FlTipoDocumento);
    if (trovato && Cancella) {
      DS->Delete();
      if (lette) righeTotali_.erase(chiaveRigo);
      return true;
    }
    if (trovato) {
      // Compares with the record under the cursor before opening an edit, so an unchanged row
      // causes no Edit and Post and does not run the dataset's handlers.
      if (StessiValori(RigoDelDataSet(DS, Rigo), Rigo)) return true;
      DS->Edit();
    } else {
      if (Cancella) return true;
      DS->Append();
      // The key fields are set only on a new record. An existing one was located by these same
      // three values.
      DS->FieldByName(chiave)->SetAsInteger(Rigo.KDoc);
      DS->FieldByName(QStringLiteral("TipoRecord"))->SetAsString(Rigo.TipoRecord);
      DS->FieldByName(QStringLiteral("Progressivo"))->SetAsInteger(Rigo.Progressivo);
    }
    try {
      DS->FieldByName(QStringLiteral("Codice"))->SetAsString(Rigo.Codice);
      DS->FieldByName(QStringLiteral("Importo1"))->SetAsFloat(Rigo.Importo1);
      DS->FieldByName(QStringLiteral("Importo2"))->SetAsFloat(Rigo.Importo2);
      DS->FieldByName(QStringLiteral("Importo3"))->SetAsFloat(Rigo.Importo3);
      DS->FieldByName(QStringLiteral("Controvalore1"))->SetAsFloat(Rigo.Controvalore1);
      DS->FieldByName(QStringLiteral("Controvalore2"))->SetAsFloat(Rigo.Controvalore2);
      DS->FieldByName(QStringLiteral("Controvalore3"))->SetAsFloat(Rigo.Controvalore3);
      ScriviDataCampo(DS->FieldByName(QStringLiteral("Data")), Rigo.Data);
      DS->FieldByName(QStringLiteral("NumRata"))->SetAsInteger(Rigo.NumRata);
      if (competenza) {
        ScriviDataCampo(DS->FieldByName(QStringLiteral("DataInizio")), Rigo.DataInizio);
        ScriviDataCampo(DS->FieldByName(QStringLiteral("DataFine")), Rigo.DataFine);
      }
      DS->Post();
    } catch (...) {
      // A refused row leaves no pending edit behind for the next one.
      DS->Cancel();
      throw;
    }
    // Reached only after Post has succeeded, which keeps the map in step with the table.
    if (lette) righeTotali_[chiaveRigo] = Rigo;
    return true;
  } catch (const EAbort&) {
    // An abort passes through without a message and stops the caller's whole sequence. The
    // handlers below turn other errors into a warning and a false result.
    throw;
  } catch (const XException& e) {
    SegnalaErroreRigo(e.Message());
  } catch (const std::exception& e) {
    SegnalaErroreRigo(QString::fromUtf8(e.what()));
  }
  return false;
}

// ---------------------------------------------------------------- all rows

namespace {

// The countervalue rules of the rows.
struct Controvalori {
  bool divisa;
  long double cambio;
  int decLire;
  // Rule C recomputes the countervalue from the amount. In foreign currency, with an exchange of
  // 1.1 and 2 decimals, 3.33 gives 3.663, stored as 3.66. In the home currency the amount itself
  // is returned, unrounded.
  long double C(long double v) const { return divisa ? ArrotondaValore(decLire, v * cambio) : v; }
  // Rule F takes the countervalue already computed for the entry and does not convert again, so
  // roundings adjusted earlier are kept. In the home currency it falls back to the amount.
  long double F(long double cv, long double v) const { return divisa ? cv : v; }
};

}  // namespace

namespace {

// Two sessions writing one document's totals at once: the document's header
// row is locked before its stored totals rows are read, so the second waits
// for the first's commit, then reads what the first wrote and keeps one set
// of rows. SQLite needs no lock of its own: a writing transaction holds the
// file from its start. Outside a transaction there is nothing to hold it.
void BloccaTestaDocumento(TXDatabase& db, const TTipoDocTotali& t, int kDoc) {
  const QString testa = QLatin1String(t.TabellaTeste), chiave = QLatin1String(t.ChiaveTesta);
  QString sql;
  switch (db.TipoDataBase()) {
    case tdbPostgreSQL: sql = QStringLiteral("SELECT %1 FROM %2 WHERE %1 = :K FOR UPDATE").arg(chiave, testa); break;
    case tdbSQLServer:
      // The count itself is not used. The query is run for its lock hints, which hold the header
      // row until the transaction ends.
      sql = QStringLiteral("SELECT COUNT(*) FROM %2 WITH (UPDLOCK, ROWLOCK) WHERE %1 = :K").arg(chiave, testa);
      break;
    default: return;
  }
  // Kept prepared: the import computes one document after the other.
  db.WithStatement(sql, {{QStringLiteral("K"), kDoc}}, [](QSqlQuery&) {});
}

}  // namespace

bool TDMICalcoloTotaliDocs::ScriviTotali(const TXParam_TotaliDocs& P, bool Residuo) {
  // 1. Nothing to write.
  if (P.TipoOperazione == 2) return true;
  // Inside the caller's transaction the rows of a company table are written
  // under the document's lock.
  auto* tabella = dynamic_cast<TXClientTable*>(P.DSTotali);
  const TTipoDocTotali* t = TrovaTipoDocTotali(P.FlTipoDocumento);
  // A local dataset is not shared with other sessions, so there is nothing to lock. The lock must
  // be taken before RigheTotaliLette reads the stored rows below, or a waiting session would work
  // from rows that the first one is about to replace.
  if (tabella && t && P.DST && !DataSetLocale(P.DSTotali)) {
    TXDatabase& db = tabella->DBConnection() ? *tabella->DBConnection() : Database();
    TXField* k = P.DST->FindField(QLatin1String(t->ChiaveTesta));
    if (k && db.InTransaction()) BloccaTestaDocumento(db, *t, k->AsInteger());
  }
  // This object must live until the return expression has been evaluated. Its constructor reads
  // the stored rows, and its destructor throws away whatever is still queued, so
  // ScaricaRigheInAttesa has to run while it is in scope.
  const RigheTotaliLette lette(*this, P);
  // The new rows still waiting go in once all are known.
  return ScriviRigheTotali(P, Residuo) && ScaricaRigheInAttesa();
}

// Writes the kinds in a fixed order and stops at the first failure, leaving rows already sent for
// the caller's transaction to keep or undo. For most numbered kinds it writes 1 to n and then
// purges from n + 1, so a document that now has fewer entries keeps no leftovers.
bool TDMICalcoloTotaliDocs::ScriviRigheTotali(const TXParam_TotaliDocs& P, bool Residuo) {
  TXZT4Config& cfg = Configurazione();
  const int tipo = P.FlTipoDocumento;
  TKDati_TotaliDocs& D = CDati;
  const Controvalori cv{MovimentoInDivisa, P.Cambio, P.DecLire};
  // The one row shared by the lambdas below. Calling nuovo resets it, the caller fills it, and
  // scrivi sends it, so whatever is set before nuovo is lost.
  TKRigoTotali R;

  auto nuovo = [&](int n, const char* k) { NuovoRigoTotali(P, R, n, QLatin1String(k)); };
  auto scrivi = [&](bool cancella = false) { return ScriviRigoTotali(P, R, cancella, false); };
  auto elimina = [&](int n, const char* k) {
    // A separate row, so that a purge does not wipe the one being built in R.
    TKRigoTotali E;
    NuovoRigoTotali(P, E, n, QLatin1String(k));
    return ScriviRigoTotali(P, E, false, true);
  };
  // A row of three amounts with rule C.
  auto tre = [&](int n, const char* k, long double a1, long double a2, long double a3) {
    nuovo(n, k);
    R.Importo1 = a1;
    R.Importo2 = a2;
    R.Importo3 = a3;
    R.Controvalore1 = cv.C(a1);
    R.Controvalore2 = cv.C(a2);
    R.Controvalore3 = cv.C(a3);
    return scrivi();
  };
  // A row of three amounts with stored countervalues (rule S).
  auto treS = [&](int n, const char* k, long double a1, long double a2, long double a3, long double c1, long double c2,
                  long double c3) {
    // Unlike tre, this lambda does not write. The caller must call scrivi itself, after adding a
    // code or dates where needed, or with the flag that deletes the row when its amounts are zero.
    nuovo(n, k);
    R.Importo1 = a1;
    R.Importo2 = a2;
    R.Importo3 = a3;
    R.Controvalore1 = c1;
    R.Controvalore2 = c2;
    R.Controvalore3 = c3;
  };
  const bool scorporo = P.Scorporo;
  auto lordo = [&](int i) { return scorporo ? D.ImpLordo[size_t(i)] : D.ImpNetto[size_t(i)]; };
  const long double merceLorda = scorporo ? D.TotaleMerceLordo : D.TotaleMerce;
  // The goods rows of band b (1 or 101) and b + 10.
  auto righeMerce = [&](int b) {
    // Rows b and b + 10 hold the same figures when prices exclude VAT. With VAT-inclusive prices
    // the second one takes the gross values. In the TML rows the third amount is the difference of
    // the first two.
    return tre(b, "TML", D.TotaleMerce, D.TotaleMerceNoSCT, D.TotaleMerce - D.TotaleMerceNoSCT) &&
           tre(b + 10, "TML", merceLorda, D.TotaleMerceNoSCT, merceLorda - D.TotaleMerceNoSCT) &&
           tre(b, "TMN", D.ImpNetto[0], D.ImpNetto[1], D.ImpNetto[2]) &&
           tre(b + 10, "TMN", lordo(0), lordo(1), lordo(2)) &&
           tre(b, "TMF", D.ImpNetto[3], D.ImpNetto[4], D.ImpNetto[5]) &&
           tre(b + 10, "TMF", lordo(3), lordo(4), lordo(5));
  };
  auto rigoIva = [&](int n, const char* k, const TKIva_TotaliDocs& V) {
    nuovo(n, k);
    R.Codice = V.IdIva;
    R.Importo1 = V.Imponibile;
    R.Importo2 = V.ImportoIva;
    R.Importo3 = V.Omaggio;
    R.Controvalore1 = cv.F(V.CVImponibile, V.Imponibile);
    R.Controvalore2 = cv.F(V.CVIva, V.ImportoIva);
    R.Controvalore3 = cv.F(V.CVOmaggi, V.Omaggio);
    return scrivi();
  };

  // 2. Competence date.
  DayNumber competenza = 0;
  // When the option is off for the type, the date stays 0 and dateCompetenza leaves the row's
  // period empty.
  if (In(tipo, {0, 1}) && cfg.SVEN01()->FlDateComp() != 0) {
    competenza = AssegnaDataCompetenzaVendite(P.DataDoc, P.DataDoc, InteroCampo(P.DST, "AnnoCompIva"),
                                              InteroCampo(P.DST, "MeseCompIva"));
  } else if ((In(tipo, {10, 11, 13}) && cfg.SACQ01()->FlDateComp() != 0) ||
             (tipo == 21 && cfg.SCLV01()->FlDateComp() != 0)) {
    competenza = AssegnaDataCompetenzaAcquisti(InteroCampo(P.DST, "AnnoCompIva"), InteroCampo(P.DST, "MeseCompIva"),
                                               P.FlFattCEE, sqlrows::FieldDay(P.DST, "DataDocumento"), P.DataDoc);
  }
  auto dateCompetenza = [&] {
    if (competenza <= 0) return;
    if (DMIBbas) {
      R.DataInizio = DMIBbas->BBAS_DataCompetenzaDoc(0, competenza, P.DST);
      R.DataFine = DMIBbas->BBAS_DataCompetenzaDoc(1, competenza, P.DST);
    } else {
      // Without the DMIBbas module the period runs from the competence day to the last day of its
      // month: 15 February in a leap year gives 15 to 29 February.
      const QDate d = dateFromDayNumber(competenza);
      R.DataInizio = competenza;
      R.DataFine = dayNumberFromDate(QDate(d.year(), d.month(), d.daysInMonth()));
    }
  };

  // 3. Residual band.
  if (In(tipo, {0, 2, 4, 10, 12, 22}) && (P.TipoOperazione == 0 || Residuo)) {
    treS(101, "TDC", D.TotaleDocumento, 0, 0, D.CVTotaleDocumento, 0, 0);
    if (!scrivi()) return false;
    treS(101, "TII", D.TotaleImponibile, D.TotaleIva, D.TotaleIvaOmaggi, D.CVTotaleImponibile, D.CVTotaleIva,
         D.CVTotaleIvaOmaggi);
    if (!scrivi()) return false;
    if (!righeMerce(101)) return false;
    // Entries of the residual band are numbered from 101. Three VAT entries fill 101 to 103, and
    // the purge after the loop starts at 104.
    for (int i = 0; i < D.MaxIva; ++i)
      if (!rigoIva(101 + i, "IVD", D.VIva[size_t(i)])) return false;
    if (!elimina(101 + D.MaxIva, "IVD")) return false;
    // A residual run ends here, so the rows of the main band, numbered from 1, keep what they
    // held.
    if (Residuo) return true;
  }

  // 4. Goods.
  if (!tre(1, "TVD", D.TotaleRigheBollo, D.TotaleOmaggi, D.TotaleCessioni)) return false;
  if (!righeMerce(1)) return false;
  if (!tre(1, "TPA", D.TotaleProdotti, D.TotaleNoProdotti, 0)) return false;

  // 5. Flat-rate reversals.
  if (tipo == 1) {
    // The flat-rate reversal is written to rows 1 and 11 with the same figures: the reversal
    // alone, and the reversal plus the sixth goods amount, which is gross when prices include VAT.
    const long double s = D.TotaleStorniForfait;
    if (!tre(1, "TSF", s, s + lordo(5), 0) || !tre(11, "TSF", s, s + lordo(5), 0)) return false;
  }

  // 6. Expenses.
  const bool fornitore = In(tipo, {10, 11, 13, 21});
  const bool avvisa = In(tipo, {1, 10, 11, 13, 21});
  // With a virtual stamp, the SPE row below splits its total and the SPX row is written. Without
  // an account for virtual stamps the split is not made, even for an electronic invoice.
  const bool bolloVirtuale = tipo == 1 && P.FlFatturaXML && !ContoBolliVirtuali.isEmpty();
  struct Spesa {
    const char* kind;
    const char* contoF;
    const char* conto;
    const char* testo;
    long double a1, a2, a3, c1, c2, c3;
  };
  // In the SPE entry, article 15 expenses of 30 and a stamp of 2 give 32, 30 and 2 with a virtual
  // stamp, and 32, 0 and 0 otherwise. The first amount is the total in both cases.
  const Spesa spese[] = {
      {"SPT", "IdSpTrasportoF", "IdSpTrasporto",
       "Non è stato definito il conto fisso di riferimento per le spese di trasporto", D.SpeseTrasporto,
       D.SpeseTrasporto_IvaInd, 0, D.CVSpeseTrasporto, D.CVSpeseTrasporto_IvaInd, 0},
      {"SPI", "IdSpImballoF", "IdSpImballo",
       "Non è stato definito il conto fisso di riferimento per le spese di imballo", D.SpeseImballo,
       D.SpeseImballo_IvaInd, 0, D.CVSpeseImballo, D.CVSpeseImballo_IvaInd, 0},
      {"SPV", "IdSpIncassoF", "IdSpIncasso",
       "Non è stato definito il conto fisso di riferimento per le spese di incasso", D.SpeseVarie + D.SpeseIncassoNR,
       D.SpeseVarie_IvaInd + D.SpeseIncasso_IvaInd, 0, D.CVSpeseVarie + D.CVSpeseIncassoNR,
       D.CVSpeseVarie_IvaInd + D.CVSpeseIncasso_IvaInd, 0},
      {"SPE", "IdSpArt15F", "IdSpArt15", "Non è stato definito il conto fisso di riferimento per le spese articolo 15",
       D.SpeseArt15 + D.BolloEsenzione, bolloVirtuale ? D.SpeseArt15 : 0, bolloVirtuale ? D.BolloEsenzione : 0,
       D.CVSpeseArt15 + D.CVBolloEsenzione, bolloVirtuale ? D.CVSpeseArt15 : 0, bolloVirtuale ? D.CVBolloEsenzione : 0},
  };
  for (const Spesa& s : spese) {
    treS(1, s.kind, s.a1, s.a2, s.a3, s.c1, s.c2, s.c3);
    // Must come after treS, which resets the row and with it the code. Supplier types read the
    // account whose name ends in F.
    LeggiContoFisso(QLatin1String(fornitore ? s.contoF : s.conto), P.IdCausaleCont, R.Codice);
    // A missing account only warns, and only when there is an amount to post. The row is still
    // written, with an empty code.
    if (avvisa && R.Codice.isEmpty() && ConfrontaValori(P.DecDivisa, R.Importo1, 0) != 0)
      MostraMessaggio(RifDocumento + QStringLiteral("\r\n") + QString::fromUtf8(s.testo), mtWarning, {mbOK});
    dateCompetenza();
    // An expense of zero asks for deletion, so an amount removed from the document also removes
    // the row stored for it earlier.
    if (!scrivi(R.Importo1 == 0)) return false;
  }

  // 7. Virtual stamp.
  nuovo(1, "SPX");
  // When there is no virtual stamp the row keeps the zero amount that nuovo gave it, and the write
  // below then deletes any stored SPX row.
  if (bolloVirtuale) {
    R.Codice = ContoBolliVirtuali;
    R.Importo1 = D.BolloEsenzione;
    R.Controvalore1 = D.CVBolloEsenzione;
    if (cfg.SVEN01()->FlDateComp() != 0) dateCompetenza();
  }
  if (!scrivi(R.Importo1 == 0)) return false;

  // 8. Withholding and its instalments.
  if (In(tipo, {0, 1, 2, 4, 101})) {
    const long double a3 = ArrotondaValore(P.DecDivisa, D.TotaleDocumento - D.TotaleRda);
    if (!tre(1, "TDN", D.TotaleImponibileRDA, D.TotaleRda, a3)) return false;
    const long double cvRda = cv.C(D.TotaleRda);
    std::array<long double, kMaxRateTotali + 1> cvRate{};
    long double somma = 0;
    for (int i = 0; i < D.MaxRate; ++i) {
      cvRate[size_t(i)] = cv.C(D.VRateRDA[size_t(i)]);
      somma += cvRate[size_t(i)];
    }
    // Converting the instalments one by one can miss the converted total, and the first instalment
    // absorbs the difference. With an exchange of 1.005, amounts 3.34, 3.33 and 3.33 become 3.36,
    // 3.35 and 3.35, or 10.06, while 10.00 becomes 10.05. The first is lowered to 3.35.
    if (D.MaxRate > 0 && ConfrontaValori(P.DecLire, somma, cvRda) != 0)
      cvRate[0] = ArrotondaValore(P.DecLire, cvRate[0] + (cvRda - somma));
    for (int i = 0; i < D.MaxRate; ++i) {
      nuovo(i + 1, "SCN");
      R.Importo1 = D.VRateRDA[size_t(i)];
      R.Controvalore1 = cvRate[size_t(i)];
      R.NumRata = i + 1;
      if (!scrivi()) return false;
    }
    if (!elimina(D.MaxRate + 1, "SCN")) return false;
    if (!tre(2, "TDN", D.TotaleImponibileRDABase, D.TotaleRdaBase, 0)) return false;
    if (!tre(3, "TDN", D.TotaleImponibileRDAAgg, D.TotaleRdaAgg, 0)) return false;
  }

  // 9, 10. Taxable and VAT, reverse charge.
  treS(1, "TII", D.TotaleImponibile, D.TotaleIva, D.TotaleIvaOmaggi, D.CVTotaleImponibile, D.CVTotaleIva,
       D.CVTotaleIvaOmaggi);
  if (!scrivi()) return false;
  // Type 6 repeats this total in row 201 with the TIK amounts and the sign reversed. Steps 13, 14
  // and 15 follow the same pattern.
  if (tipo == 6 && !tre(201, "TII", -D.TotaleImponibileTIK, -D.TotaleIvaTIK, 0)) return false;
  treS(1, "TIC", D.TotaleIvaRC, 0, 0, D.CVTotaleIvaRC, 0, 0);
  if (!scrivi()) return false;

  // 11. Commissions per agent group.
  for (int i = 0; i < D.MaxProvv; ++i) {
    // Taken by reference on purpose: the agent's commission type is stored back into the group,
    // and step 17 reads it to decide how the commission is divided. If the agent is not found, the
    // code stays empty and the type keeps its earlier value.
    TKProvv_TotaliDocs& G = D.VProvv[size_t(i)];
    nuovo(i + 1, "TIP");
    if (const auto agente = Anagrafiche().ContoAgente(G.IdAgente)) {
      R.Codice = agente->IdConto;
      G.TipoProvv = agente->FlTipoProvvig;
    }
    R.Importo1 = G.Imponibile;
    R.Importo2 = G.Provvigioni;
    R.Importo3 = G.Perc;
    R.Controvalore1 = cv.C(G.Imponibile);
    R.Controvalore2 = cv.C(G.Provvigioni);
    if (!scrivi()) return false;
  }
  if (!elimina(D.MaxProvv + 1, "TIP")) return false;

  // 12. Advances and allowances, roundings, contribution.
  treS(1, "TAA", D.TotaleAcconti - D.TotaleAbbuoni - D.TotValoreVoucher, D.TotaleAbbuoni, D.TotValoreVoucher,
       D.CVTotaleAcconti - D.CVTotaleAbbuoni - D.CVTotValoreVoucher, D.CVTotaleAbbuoni, D.CVTotValoreVoucher);
  // The row goes only if all three amounts are zero. With advances of 25, allowances of 5 and
  // vouchers of 20 the first amount is 0, but the other two still have to be stored.
  if (!scrivi(R.Importo1 == 0 && R.Importo2 == 0 && R.Importo3 == 0)) return false;
  treS(1, "TAR", D.TotValoreArrotondamenti, D.TotValoreScontoAPagare, 0, D.CVTotValoreArrotondamenti,
       D.CVTotValoreScontoAPagare, 0);
  if (!scrivi(R.Importo1 == 0 && R.Importo2 == 0)) return false;
  treS(1, "TCO", D.TotValoreContributo, 0, 0, D.CVTotValoreContributo, 0, 0);
  if (!scrivi(R.Importo1 == 0)) return false;

  // 13. Document total.
  treS(1, "TDC", D.TotaleDocumento, 0, 0, D.CVTotaleDocumento, 0, 0);
  if (!scrivi()) return false;
  if (tipo == 6 && !tre(201, "TDC", -D.TotaleDocumentoTIK, 0, 0)) return false;

  // 14. VAT entries and the expenses allotted to them.
  for (int i = 0; i < D.MaxIva; ++i) {
    const TKIva_TotaliDocs& V = D.VIva[size_t(i)];
    // An entry with an empty code warns the user, and its rows are written all the same.
    if (In(tipo, {1, 11, 21}) && V.IdIva.isEmpty())
      MostraMessaggio(RifDocumento + QStringLiteral("\r\nAttenzione è presente un codice IVA vuoto: controllare "
                                                    "codice IVA spese Art. 15 nei codici fissi"),
                      mtWarning, {mbOK});
    if (!rigoIva(i + 1, "IVA", V)) return false;
    // With VAT-inclusive prices the expenses of the entry have their VAT taken out first, so that
    // the IVS row adds up taxable amounts only.
    const long double speseCodice =
        scorporo ? ImponibileScorporato(V.IdIva, P.DecDivisa, V.ImportoSpese) : V.ImportoSpese;
    if (!tre(i + 1, "IVS", D.VSpeseImp[size_t(i)] + speseCodice, 0, 0)) return false;
  }
  // The purge has no upper bound and so also takes the IVA rows from 201 up. The rows with
  // reversed sign must therefore be written after it.
  if (!elimina(D.MaxIva + 1, "IVA") || !elimina(D.MaxIva + 1, "IVS")) return false;
  if (tipo == 6) {
    if (!elimina(201, "IVA")) return false;
    for (int i = 0; i < D.MaxIva; ++i) {
      const TKIva_TotaliDocs& V = D.VIva[size_t(i)];
      // Entries without a TIK amount are skipped, and their number stays a gap: if only the first
      // and third have one, rows 201 and 203 exist. No old row 202 can remain, because the band
      // was purged beforehand.
      if (ConfrontaValori(P.DecDivisa, V.ImponibileTIK, 0) == 0) continue;
      nuovo(201 + i, "IVA");
      R.Codice = V.IdIva;
      R.Importo1 = -V.ImponibileTIK;
      R.Importo2 = -V.ImportoIvaTIK;
      R.Controvalore1 = cv.C(R.Importo1);
      R.Controvalore2 = cv.C(R.Importo2);
      if (!scrivi()) return false;
    }
  }

  // 15. Revenue or cost accounts.
  auto rigoConto = [&](int n, TKRicavi_TotaliDocs& A, bool ticket) {
    nuovo(n, "PNC");
    R.Codice = A.Conto;
    R.Importo1 = ticket ? -A.ImportoTIK : A.Importo;
    // Reversed amounts are converted afresh from the signed value, while ordinary ones use the
    // countervalue already held by the account.
    R.Controvalore1 = ticket ? cv.C(R.Importo1) : cv.F(A.CValore, A.Importo);
    R.DataInizio = A.DataInizio;
    R.DataFine = A.DataFine;
    // Step 18 reads this number to tie a cost centre to the row of its account, so the accounts
    // have to be written before the cost centres.
    A.NRigo = n;
    return scrivi();
  };
  for (int i = 0; i < D.MaxRicavi; ++i)
    if (!rigoConto(i + 1, D.VRicavi[size_t(i)], false)) return false;
  if (!elimina(D.MaxRicavi + 1, "PNC")) return false;
  if (tipo == 6) {
    if (!elimina(201, "PNC")) return false;
    if (ConfrontaValori(P.DecDivisa, D.TotaleImponibileTIK, 0) != 0)
      for (int i = 0; i < D.MaxRicavi; ++i)
        if (!rigoConto(201 + i, D.VRicavi[size_t(i)], true)) return false;
  }

  // 16. Instalments.
  const bool variabile = P.FlScadenzeVariabili && P.FlScadVariate != 0;
  // With a varied schedule no SCD row is built from the computed instalments, and the purge from 1
  // clears the kind. Step 20 then deals with the schedule's rows.
  if (!variabile) {
    for (int i = 0; i < D.MaxRate; ++i) {
      const TKRataTotali& Q = D.VRate[size_t(i)];
      nuovo(i + 1, "SCD");
      R.Codice = VTTipi[size_t(i)];
      R.Importo1 = Q.Rata;
      R.Importo2 = Q.Acconto;
      R.Importo3 = Q.Rata - Q.Acconto;
      R.Controvalore1 = cv.F(Q.CVRata, Q.Rata);
      R.Controvalore2 = cv.F(Q.CVAcconto, Q.Acconto);
      // Taken as the difference of the two countervalues, not converted on its own, so that the
      // row still adds up after rounding.
      R.Controvalore3 = R.Controvalore1 - R.Controvalore2;
      R.Data = Q.Scadenza;
      R.NumRata = i + 1;
      if (!scrivi()) return false;
    }
    if (!elimina(D.MaxRate + 1, "SCD")) return false;
  } else if (!elimina(1, "SCD")) {
    return false;
  }

  // 17. Commissions per instalment.
  if (!elimina(1, "PRV")) return false;
  const auto pagamento = Anagrafiche().Pagamento(P.IdPagamento);
  // An offset of 1 leaves the first instalment out of the division of commissions, and 0 includes
  // it.
  const int o = pagamento && pagamento->FlTrattamIva == 2 ? 1 : 0;
  // With the VAT as a separate first instalment the commission shares
  // follow the percentages of the instalments that carry the taxable.
  TPercentualiRate percentuali{};
  // With an offset of 1, the percentages of instalments 2 and 3 move to places 0 and 1. The two
  // limits keep the index inside both arrays.
  for (int j = 0; j + o < kMaxRate && j + o <= kMaxRateTotali; ++j) percentuali[size_t(j)] = VTPerc[size_t(j + o)];
  // A value of -1 in the first place would be lost by the shift above, so it is carried over to
  // the shifted list.
  if (ArrotondaValore(0, VTPerc[0]) == -1) percentuali[0] = -1;
  // Counts rows across all groups, so the numbering does not start again for each agent.
  int c = 0;
  for (int g = 0; g < D.MaxProvv; ++g) {
    const TKProvv_TotaliDocs& G = D.VProvv[size_t(g)];
    int quote = 0;
    const bool perRata = G.TipoProvv == 1 || G.TipoProvv == 3;
    // Types 0 and 2 give a single row with the full commission, and types 1 and 3 one row per
    // instalment. Any other type leaves quote at 0, and the group writes no row.
    if (G.TipoProvv == 0 || G.TipoProvv == 2) {
      quote = 1;
      VProvvImponibile[0] = G.Imponibile;
      VProvvImporto[0] = G.Provvigioni;
    } else if (perRata) {
      // With three instalments and an offset of 1 there are two shares. The limit at 0 covers a
      // document without instalments, where the subtraction would give -1.
      quote = std::max(0, D.MaxRate - o);
      TImportiRate imponibili{};
      TImportiRate provvigioni{};
      RipartisciImportoRate(quote, 0, P.DecDivisa, G.Imponibile, 0, percentuali, imponibili);
      RipartisciImportoRate(quote, 0, P.DecDivisa, G.Provvigioni, 0, percentuali, provvigioni);
      for (int j = 0; j < quote && j <= kMaxRateTotali; ++j) {
        VProvvImponibile[size_t(j)] = imponibili[size_t(j)];
        VProvvImporto[size_t(j)] = provvigioni[size_t(j)];
      }
    }
    for (int j = 0; j < quote; ++j) {
      ++c;
      nuovo(c, "PRV");
      R.Codice = G.IdAgente;
      // The instalment number includes the offset: two shares with an offset of 1 belong to
      // instalments 2 and 3, and the due date is read from those same entries.
      R.NumRata = j + 1 + o;
      R.Importo3 = G.Perc;
      R.Data = perRata ? D.VRate[size_t(R.NumRata - 1)].Scadenza : P.DataDoc;
      R.Importo1 = VProvvImponibile[size_t(j)];
      R.Importo2 = VProvvImporto[size_t(j)];
      R.Controvalore1 = cv.C(R.Importo1);
      R.Controvalore2 = cv.C(R.Importo2);
      if (!scrivi()) return false;
    }
  }

  // 18. Cost centres, numbered by their revenue account's row.
  if (!elimina(1, "COM")) return false;
  for (int i = 0; i < D.MaxCommesse; ++i) {
    const TKCommesse_TotaliDocs& M = D.VCommesse[size_t(i)];
    int nRigo = 0;
    for (int j = 0; j < D.MaxRicavi; ++j) {
      const TKRicavi_TotaliDocs& A = D.VRicavi[size_t(j)];
      // Account and both period dates must agree, since one account can appear with different
      // periods. The first match wins.
      if (A.Conto == M.IdConto && A.DataInizio == M.DataInizio && A.DataFine == M.DataFine) {
        nRigo = A.NRigo;
        break;
      }
    }
    // Without a matching account row the cost centre is not written, and its number stays unused.
    // The earlier purge of the kind ensures that no old row sits in the gap.
    if (nRigo <= 0) continue;
    nuovo(i + 1, "COM");
    R.Codice = M.IdContoCCR;
    R.Importo1 = M.Importo;
    R.Controvalore1 = cv.F(M.CValore, M.Importo);
    // For COM rows this field holds the number of the PNC row they belong to, not an instalment.
    R.NumRata = nRigo;
    R.DataInizio = M.DataInizio;
    R.DataFine = M.DataFine;
    if (!scrivi()) return false;
  }

  // 19. Split payment.
  if (!elimina(1, "SCS")) return false;
  // The purge above has already cleared the kind, so a document whose split VAT has gone back to
  // zero ends up with no SCS rows.
  if (ConfrontaValori(P.DecDivisa, D.TotaleIvaSplit, 0) != 0) {
    for (int i = 0; i < D.MaxRate; ++i) {
      nuovo(i + 1, "SCS");
      R.Importo1 = D.VRateSplit[size_t(i)];
      R.Controvalore1 = D.VRateSplitCV[size_t(i)];
      R.NumRata = i + 1;
      if (!scrivi()) return false;
    }
    if (!elimina(D.MaxRate + 1, "SCS")) return false;
  }

  // 20. The rows of a variable schedule.
  if (P.FlScadenzeVariabili && (P.FlScadVariate != 0 || tipo >= 3))
    if (!ScaricaRigheInAttesa() || !ScriviRigheScadenze(P)) return false;
  return true;
}

void TDMICalcoloTotaliDocs::ScartaInserimenti() { inAttesa_ = {}; }

void TDMICalcoloTotaliDocs::ScaricaInserimenti() {
  if (inAttesa_.righe == 0) return;
  // The queue is emptied before anything is executed, so if an insert fails the same rows are not
  // sent again by the next call. The explicit reset is needed because a move leaves plain members
  // such as the row count unchanged.
  const InserimentiInAttesa attesa = std::move(inAttesa_);
  inAttesa_ = {};
  // The queue holds its own share of the statements, so they stay valid even if IstruzioniPer has
  // since replaced the current ones.
  const IstruzioniRighe& I = *attesa.istruzioni;
  for (int da = 0; da < attesa.righe; da += kRigheInserimento) {
    // 150 waiting rows go out as 64, 64 and 22.
    const int righe = std::min(kRigheInserimento, attesa.righe - da);
    // The values lie in one flat list, row after row. With 14 columns the second batch starts at
    // value 896.
    QVariantList valori = attesa.valori.mid(qsizetype(da) * I.colonneRigo, qsizetype(righe) * I.colonneRigo);
    // The text depends on the number of rows, so full batches share one text and can reuse one
    // kept statement. A single row uses the plain insert.
    const QString sql = righe == 1 ? I.inserisci : TestoInserimentoRighe(I.inserisciTesta, I.colonneRigo, righe);
    std::unique_ptr<XSqlStatement> s = attesa.db->TakeStatement(sql);
    if (!s) {
      s = std::make_unique<XSqlStatement>(*attesa.db);
      s->Prepare(sql);
    }
    s->BindPositional(std::move(valori));
    s->Execute();
    const int n = s->RowsAffected();
    attesa.db->KeepStatement(sql, std::move(s));
    // A count other than the one sent is treated as a failed write. Both callers catch the
    // exception and report it as a warning with a false result.
    if (n != righe) throw XException(QStringLiteral("Errore in inserimento dati: %1 Record(s) inseriti!").arg(n));
  }
}

void TDMICalcoloTotaliDocs::SegnalaErroreRigo(const QString& motivo) {
  // The text is kept as well as shown, so the last error can still be read after the message is
  // closed.
  UltimoErroreRigo = RifDocumento + motivo;
  MostraMessaggio(UltimoErroreRigo, mtWarning, {mbOK});
}

bool TDMICalcoloTotaliDocs::ScaricaRigheInAttesa() {
  try {
    // Gives the deferred inserts the same error handling as ScriviRigoTotali. Step 20 of
    // ScriviRigheTotali also calls this method, so that the queued rows are in the table before
    // ScriviRigheScadenze runs.
    ScaricaInserimenti();
    return true;
  } catch (const EAbort&) {
    throw;
  } catch (const XException& e) {
    SegnalaErroreRigo(e.Message());
  } catch (const std::exception& e) {
    SegnalaErroreRigo(QString::fromUtf8(e.what()));
  }
  return false;
}

// ---------------------------------------------------------------- VAT-inclusive amounts

long double TDMICalcoloTotaliDocs::ImponibileScorporato(const QString& IdIva, int Decimali, long double Importo) {
  // An empty code, like an unknown one below, has no rate to take out, so the amount comes back
  // whole and without rounding.
  if (IdIva.isEmpty()) return Importo;
  const TVatCodeRow* c = CodiceIvaRighe(IdIva);
  if (!c) return Importo;
  long double imponibile = 0;
  long double imposta = 0;
  // The AliqVentilaz rate is used when it is not zero, otherwise the ordinary one. At a rate of
  // 22, an amount of 122.00 gives a taxable part of 100.00.
  ScorporoIva(Decimali, imponibile, imposta, Importo, c->AliqVentilaz != 0 ? c->AliqVentilaz : c->Aliquota);
  return imponibile;
}

// ---------------------------------------------------------------- realignment

void TDMICalcoloTotaliDocs::AllineaImportiRighe(const TXParam_TotaliDocs& P) {
  // 1. Only with the option and a header discount.
  if (!Configurazione().BBAS01()->FlRiallineaImporti()) return;
  bool sconto = false;
  // One non-zero discount among the six is enough. Without any, the method returns before reading
  // a row.
  for (long double s : {P.Sconto1, P.Sconto2, P.Sconto3, P.Sconto4, P.Sconto5, P.ScontoPag})
    sconto = sconto || ConfrontaValori(-1, s, 0) != 0;
  if (!sconto) return;

  // 2, 3. Target and tables.
  const long double G = CDati.ImpNetto[5];
  // The target countervalue is converted from the total in one step. The rows were rounded one by
  // one, so their sum can differ from it by some units of the last decimal.
  const long double GC = ArrotondaValore(P.DecLire, G * P.Cambio);
  const TTipoDocTotali* t = TrovaTipoDocTotali(P.FlTipoDocumento);
  if (!t) {
    MostraMessaggio(RifDocumento + QString::fromUtf8(totalsmsg::kDocumentoNonValidoRiallineamento), mtWarning, {mbOK});
    return;
  }
  TXDatabase& db = Database();
  const QString righe = QLatin1String(t->TabellaRighe);
  const QString chiaveT = QLatin1String(t->ChiaveTesta);
  const QString chiaveR = QLatin1String(t->ChiaveRighe);
  const int k = P.DST ? P.DST->FieldByName(chiaveT)->AsInteger() : 0;
  const QVariantMap chiave{{QStringLiteral("K"), k}, {QStringLiteral("Tipo"), P.FlTipoDocumento}};
  // Names from the table of document types; the values are bound.
  const QString join = QStringLiteral(
      " R INNER JOIN TipiRigoCfg TR ON TR.FlTipoDocumento = :Tipo AND TR.IdCausale = '' "
      "AND TR.TipoRigo = R.TipoRigo AND TR.FlClasseRigo = 0 ");

  // 4. The sums of the class-0 rows.
  long double S = 0;
  long double SC = 0;
  // With VAT-inclusive prices the VAT must be taken out and rounded row by row, which a SUM in the
  // query could not do. The LEFT JOIN keeps rows whose VAT code has no entry in the rates table.
  if (P.Scorporo) {
    const auto lette = sqlrows::AllRows(
        db,
        QStringLiteral("SELECT R.ImportoNN, R.ControvaloreNN, A.Aliquota FROM %1%2LEFT JOIN AliquoteIVA A ON "
                       "A.IdIva = R.IdIva WHERE R.%3 = :K")
            .arg(righe, join, chiaveT),
        chiave);
    for (const auto& r : lette) {
      const long double importo = r.Amount(QStringLiteral("ImportoNN"));
      if (ConfrontaValori(-1, importo, 0) == 0) continue;
      const long double aliquota = r.Amount(QStringLiteral("Aliquota"));
      long double imponibile = 0;
      long double imposta = 0;
      ScorporoIva(P.DecDivisa, imponibile, imposta, importo, aliquota);
      S += imponibile;
      // Amount and countervalue are split separately, each at its own number of decimals. The same
      // two variables are reused, so the taxable amount has to be added to S before this call.
      ScorporoIva(P.DecLire, imponibile, imposta, r.Amount(QStringLiteral("ControvaloreNN")), aliquota);
      SC += imponibile;
    }
  } else {
    const auto r = sqlrows::FirstRow(db,
                                     QStringLiteral("SELECT SUM(R.ImportoNN) AS S, SUM(R.ControvaloreNN) AS SC FROM "
                                                    "%1%2WHERE R.%3 = :K")
                                         .arg(righe, join, chiaveT),
                                     chiave);
    if (r) {
      S = r->Amount(QStringLiteral("S"));
      SC = r->Amount(QStringLiteral("SC"));
    }
  }

  // 5. Already in line.
  if (ConfrontaValori(P.DecDivisa, S, G) == 0 && ConfrontaValori(P.DecLire, SC, GC) == 0) return;

  // 6. One unit of the last decimal per row, as many rows as units.
  const long double passo = std::pow(10.0L, -P.DecDivisa);
  const long double passoCV = std::pow(10.0L, -P.DecLire);
  // With 2 decimals, a target of 100.00 and a sum of 99.97 the difference is 0.03, which gives
  // three units of +0.01. A sum of 100.02 gives two units of -0.01.
  const long double d = ArrotondaValore(P.DecDivisa, G - S);
  const long double dc = ArrotondaValore(P.DecLire, GC - SC);
  // Rounded, not truncated: 0.03 divided by 0.01 can come out just below 3, and truncation would
  // lose a unit.
  int n = int(std::llround(std::fabs(d) / passo));
  int nc = int(std::llround(std::fabs(dc) / passoCV));
  const long double unita = d < 0 ? -passo : passo;
  const long double unitaCV = dc < 0 ? -passoCV : passoCV;

  // 7, 8. Candidates, largest amount first, then by key.
  const auto candidati = sqlrows::AllRows(
      db,
      QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :K AND ImportoNN > :Passo ORDER BY ImportoNN DESC, %1")
          .arg(chiaveR, righe, chiaveT),
      {{QStringLiteral("K"), k}, {QStringLiteral("Passo"), double(passo)}});
  // Each candidate is visited once and takes at most one unit of each kind. The query asks for
  // amounts above one unit, so lowering an amount by a unit leaves it positive. If there are fewer
  // candidates than units, the rest of the difference stays.
  for (const auto& c : candidati) {
    if (n <= 0 && nc <= 0) break;
    QStringList set;
    QVariantMap valori{{QStringLiteral("Chiave"), c.Int(chiaveR)}};
    if (n > 0) {
      set << QStringLiteral("ImportoNN = ImportoNN + :D");
      valori[QStringLiteral("D")] = double(unita);
    }
    if (nc > 0) {
      set << QStringLiteral("ControvaloreNN = ControvaloreNN + :DC");
      valori[QStringLiteral("DC")] = double(unitaCV);
    }
    db.ExecSQL(
        QStringLiteral("UPDATE %1 SET %2 WHERE %3 = :Chiave").arg(righe, set.join(QStringLiteral(", ")), chiaveR),
        valori);
    // Both counters go down together, and one may pass below zero while the other still has units.
    // With n = 3 and nc = 1, the first row gets both corrections and the next two only the amount,
    // hence the tests on n > 0 and nc > 0.
    --n;
    --nc;
  }
}
