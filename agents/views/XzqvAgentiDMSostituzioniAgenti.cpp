/*
 * Saves an agent substitution together with the customers chosen for it, and builds the list from
 * which they are chosen. A head post runs the validators and the period check, takes the ticked
 * customers from the screen into scelti_, and then calls Salva from the after-post handler. Salva
 * queues the removal of the old customer rows and the new ones, then applies head and rows
 * together. Deletion follows the same pattern through the before-delete and after-delete handlers.
 * A small registry at the end lets a subclass be created in place of the module.
 */
#include "agents/views/XzqvAgentiDMSostituzioniAgenti.h"

#include "agents/views/FieldReads.h"
#include "agents/views/ViewsHelpers.h"
#include "agents/views/XzqvAgentiFnTavoClienti.h"
#include "agents/views/XzqvAgentiOpzioni.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XTable.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/KUTFunctions.h"

#include <QSqlQuery>

namespace {

using campi::Giorno;

using campi::Collega;

}  // namespace

// Both ends belong to the period. Days 1-10 and 10-20 overlap because 10 >= 10; days 1-10 and
// 11-20 do not, because 10 >= 11 fails. ControllaPeriodo writes the same condition in SQL.
bool PeriodiSovrapposti(const QDate& inizio, const QDate& fine, const QDate& altroInizio, const QDate& altroFine) {
  return inizio <= altroFine && fine >= altroInizio;
}

TDMXzqvAgentiSostituzioniAgenti::TDMXzqvAgentiSostituzioniAgenti(QObject* owner, TXDatabase* database)
    : TXzqvAgentiDMArchivio(owner, database) {
  setObjectName(QStringLiteral("DMXzqvAgentiSostituzioniAgenti"));
  // CaricaClientiSostituzione selects from fnFV_TavoClienti, so the registration is made on this
  // database before the module is used.
  RegistraFnFVTavoClienti(Database());
  TXTable* t = CreaTabella(QStringLiteral("FVAgentiSost"));
  // Head and chosen customers are written together by Salva.
  t->SetXAutoApply(false);
  righe_ = new TXTable(this);
  righe_->SetName(QStringLiteral("TRSFVAgentiSostD"));
  righe_->SetDatabase(&Database());
  righe_->SetTableName(QStringLiteral("FVAgentiSostD"));
  righe_->SetXAutoApply(false);
}

void TDMXzqvAgentiSostituzioniAgenti::InstallaRegole() {
  TXTable* t = tSostituzioni();
  Collega(t, "DataInizio", nuovo_, [this](TXField* f) { DataInizioValidate(f); });
  Collega(t, "DataFine", nuovo_, [this](TXField* f) { DataFineValidate(f); });
  Collega(t, "IdAgenteDa", nuovo_, [this](TXField* f) { IdAgenteDaValidate(f); });
  Collega(t, "IdAgenteA", nuovo_, [this](TXField* f) { IdAgenteAValidate(f); });
  t->BeforePost = [this](TDataSet* ds) { BeforePost(ds); };
  // By now BeforePost has filled scelti_, and the head is no longer being edited, so Salva goes
  // straight to the rows instead of posting again.
  t->AfterPost = [this](TDataSet*) { Salva(scelti_); };
  // The customers go with the substitution, in the same transaction.
  t->BeforeDelete = [this](TDataSet*) {
    try {
      CancellaClientiSostituzione();
    } catch (...) {
      righe_->CancelUpdates();
      throw;
    }
  };
  // Head and customer deletions are applied together. On failure both sets of pending deletions
  // are cancelled and the head is read again, so the substitution reappears before the error goes
  // on.
  t->AfterDelete = [this](TDataSet*) {
    try {
      ApplicaModifiche(Database(), {tSostituzioni(), righe_});
    } catch (...) {
      righe_->CancelUpdates();
      tSostituzioni()->CancelUpdates();
      tSostituzioni()->Refresh();
      throw;
    }
  };
}

void TDMXzqvAgentiSostituzioniAgenti::DataInizioValidate(TXField* campo) {
  if (campo->IsNull()) throw XException(QStringLiteral("E' necessario indicare la data di inizio validità"));
}

void TDMXzqvAgentiSostituzioniAgenti::DataFineValidate(TXField* campo) {
  if (campo->IsNull()) throw XException(QStringLiteral("E' necessario indicare la data di fine validità"));
}

void TDMXzqvAgentiSostituzioniAgenti::IdAgenteDaValidate(TXField* campo) {
  const QString agente = campo->AsString();
  if (agente.isEmpty()) throw XException(QStringLiteral("E' necessario indicare l'agente da sostituire"));
  if (Database()
          .ScalarValue(QStringLiteral("SELECT COUNT(*) FROM FVAgenti WHERE IdAgente = :A"),
                       {{QStringLiteral("A"), agente}})
          .toInt() == 0)
    throw XException(QStringLiteral("L'agente da sostituire non esiste sull'anagrafica di Tavo Agenti Mobile"));
  // The agent is known to be non-empty here, so a replacement not yet entered cannot match it. The
  // comparison ignores case: "ag1" and "AG1" are the same agent. IdAgenteAValidate makes the
  // mirrored check, so the two fields can be filled in either order.
  if (agente.compare(TestoCampoSeAperto(tSostituzioni(), "IdAgenteA"), Qt::CaseInsensitive) == 0)
    throw XException(QStringLiteral("L'agente da sostituire ed in sostituzione devono essere diversi"));
}

void TDMXzqvAgentiSostituzioniAgenti::IdAgenteAValidate(TXField* campo) {
  const QString agente = campo->AsString();
  if (agente.isEmpty()) throw XException(QStringLiteral("E' necessario indicare l'agente in sostituzione"));
  if (Database()
          .ScalarValue(QStringLiteral("SELECT COUNT(*) FROM FVAgenti WHERE IdAgente = :A"),
                       {{QStringLiteral("A"), agente}})
          .toInt() == 0)
    throw XException(QStringLiteral("L'agente in sostituzione non esiste sull'anagrafica di Tavo Agenti Mobile"));
  if (agente.compare(TestoCampoSeAperto(tSostituzioni(), "IdAgenteDa"), Qt::CaseInsensitive) == 0)
    throw XException(QStringLiteral("L'agente da sostituire ed in sostituzione devono essere diversi"));
}

// The choice is read only after all checks have passed. Without a callback the list is empty, and
// the save that follows stores no customers for the substitution.
void TDMXzqvAgentiSostituzioniAgenti::BeforePost(TDataSet* ds) {
  DataInizioValidate(ds->FieldByName(QStringLiteral("DataInizio")));
  DataFineValidate(ds->FieldByName(QStringLiteral("DataFine")));
  IdAgenteDaValidate(ds->FieldByName(QStringLiteral("IdAgenteDa")));
  IdAgenteAValidate(ds->FieldByName(QStringLiteral("IdAgenteA")));
  if (ControllaPeriodo()) throw EAbort();
  // What is ticked now: the screen may reload once the record is posted.
  scelti_ = OnClientiScelti ? OnClientiScelti() : QVector<TClienteSostituzione>();
}

bool TDMXzqvAgentiSostituzioniAgenti::ControllaPeriodo() {
  TXTable* t = tSostituzioni();
  // Other substitutions only (the edited one keeps its stored period until saved),
  // and any shared day is an overlap.
  TXDatabase& db = Database();
  // Both agents must match, so the same agent may be replaced by two different ones on the same
  // days. The dates were checked for null before this call in BeforePost.
  const QString sql = QStringLiteral("SELECT COUNT( * ) FROM FVAgentiSost WHERE IdAgenteDa = ") +
                      db.LetteraleSQLUnicode(TestoCampoSeAperto(t, "IdAgenteDa")) +
                      QStringLiteral(" AND IdAgenteA = ") + db.LetteraleSQLUnicode(TestoCampoSeAperto(t, "IdAgenteA")) +
                      QStringLiteral(" AND KSostituzione <> :K AND DataInizio <= ") +
                      db.FormatDataSQL(Giorno(t, "DataFine")) + QStringLiteral(" AND DataFine >= ") +
                      db.FormatDataSQL(Giorno(t, "DataInizio"));
  if (db.ScalarValue(sql, {{QStringLiteral("K"), t->FieldByName(QStringLiteral("KSostituzione"))->AsInteger()}})
          .toInt() == 0)
    return false;
  MostraMessaggio(QStringLiteral("Periodo non valido"), mtWarning, {mbOK});
  return true;
}

QVector<TClienteSostituzione> TDMXzqvAgentiSostituzioniAgenti::CaricaClientiSostituzione() {
  QVector<TClienteSostituzione> out;
  TXTable* t = tSostituzioni();
  if (!t->Active()) return out;
  const QString agente = TestoCampoSeAperto(t, "IdAgenteDa");
  if (agente.isEmpty()) return out;
  TXDatabase& db = Database();
  const QString magazzino = db.LetteraleSQLUnicode(OpzioneAgenti(QStringLiteral("CodiceClienteMagazzino")));
  const QString funzione = QStringLiteral("FROM fnFV_TavoClienti( ") + db.LetteraleSQLUnicode(agente) +
                           QStringLiteral(", ") + db.FormatDataSQL(DataLavoroUtente()) + QStringLiteral(" ) S ");
  // Outer joins keep a customer or destination whose master record is missing, with an empty name.
  // The alias S stands for the function in one query and for FVAgentiSostD in the other, which
  // lets the same text serve both.
  const QString nomi = QStringLiteral(
      "LEFT JOIN Clienti C ON ( C.IdConto = S.IdConto ) LEFT JOIN Destinazioni DC ON ( DC.IdContoTp = 'CL' AND "
      "DC.IdConto = S.IdConto AND DC.IdDestinazione = S.IdDestinazione ) ");
  const QString colonne =
      QStringLiteral("SELECT S.IdConto, C.RagioneSociale, S.IdDestinazione, DC.RagioneSociale AS DsDest, ");
  QString sql;
  QVariantMap params;
  if (t->State() == dsInsert) {
    sql = colonne + QStringLiteral("CAST( 0 AS INTEGER ) AS Spuntato ") + funzione + nomi +
          QStringLiteral("WHERE S.IdConto <> ") + magazzino + QStringLiteral(" ORDER BY 1, 3");
  } else {
    params.insert(QStringLiteral("K"), t->FieldByName(QStringLiteral("KSostituzione"))->AsInteger());
    // The first half lists the saved customers; the second adds those of the function that have no
    // saved row, found by the outer join with SD left null. The halves cannot share a pair, so
    // UNION ALL repeats none between them: with C1 saved and the function giving C1 and C2, C1
    // comes ticked and C2 unticked. A saved customer the function no longer returns still appears.
    sql = colonne + QStringLiteral("CAST( 1 AS INTEGER ) AS Spuntato FROM FVAgentiSostD S ") + nomi +
          QStringLiteral("WHERE S.KSostituzione = :K UNION ALL ") + colonne +
          QStringLiteral("CAST( 0 AS INTEGER ) AS Spuntato ") + funzione +
          QStringLiteral(
              "LEFT JOIN FVAgentiSostD SD ON ( SD.KSostituzione = :K AND SD.IdConto = S.IdConto AND "
              "SD.IdDestinazione = S.IdDestinazione ) ") +
          nomi + QStringLiteral("WHERE SD.IdConto IS NULL AND S.IdConto <> ") + magazzino +
          QStringLiteral(" ORDER BY 1, 3");
  }
  QSqlQuery q = db.ExecSQL(sql, params);
  // Values are read by position, so this order must follow the column list in colonne, with the
  // tick last.
  while (q.next())
    out.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toInt(), q.value(3).toString(),
                q.value(4).toInt() == 1});
  return out;
}

// Reloads the rows of the current key, which discards any left from an earlier attempt, and queues
// their deletion. The table stays open and empty, ready for RegistraClientiSostituzione to append
// to.
void TDMXzqvAgentiSostituzioniAgenti::CancellaClientiSostituzione() {
  CaricaRighe(tSostituzioni()->FieldByName(QStringLiteral("KSostituzione"))->AsInteger());
  while (!righe_->IsEmpty()) {
    righe_->First();
    righe_->Delete();
  }
}

void TDMXzqvAgentiSostituzioniAgenti::RegistraClientiSostituzione(const QVector<TClienteSostituzione>& clienti) {
  const int k = tSostituzioni()->FieldByName(QStringLiteral("KSostituzione"))->AsInteger();
  // After CancellaClientiSostituzione the table is already open and is left alone, since reloading
  // would lose the queued deletions and bring the old rows back.
  if (!righe_->Active()) CaricaRighe(k);
  for (const TClienteSostituzione& c : clienti) {
    if (!c.Spuntato) continue;
    righe_->Append();
    righe_->FieldByName(QStringLiteral("KSostituzione"))->SetAsInteger(k);
    righe_->FieldByName(QStringLiteral("IdConto"))->SetAsString(c.IdConto);
    righe_->FieldByName(QStringLiteral("IdDestinazione"))->SetAsInteger(c.IdDestinazione);
    righe_->Post();
  }
}

void TDMXzqvAgentiSostituzioniAgenti::ImpostaSelezione(QVector<TClienteSostituzione>& clienti, bool Value) {
  for (TClienteSostituzione& c : clienti) c.Spuntato = Value;
}

void TDMXzqvAgentiSostituzioniAgenti::Salva(const QVector<TClienteSostituzione>& clienti) {
  TXTable* t = tSostituzioni();
  // If the head is still being edited, this Post comes back into Salva through AfterPost with
  // scelti_. When it returns, the outer call goes on and replaces those rows with the list it was
  // given.
  if (t->State() == dsEdit || t->State() == dsInsert) t->Post();
  const bool tutti = t->FieldByName(QStringLiteral("FlTuttiClienti"))->AsInteger() != 0;
  // The chosen customers are rewritten as a whole, with the head.
  try {
    CancellaClientiSostituzione();
    // With the all-customers flag set no rows are stored; the flag on the head stands for them.
    if (!tutti) RegistraClientiSostituzione(clienti);
    ApplicaModifiche(Database(), {t, righe_});
  } catch (...) {
    // An error between Append and Post leaves a row half entered; it is cancelled before the
    // pending changes are dropped.
    if (righe_->State() == dsInsert) righe_->Cancel();
    // Nothing was written: the rows' pending changes go, the head's stay
    // pending for the user to correct or cancel.
    righe_->CancelUpdates();
    throw;
  }
}

void TDMXzqvAgentiSostituzioniAgenti::CaricaRighe(int k) {
  righe_->Close();
  righe_->XFiltro().Active = true;
  righe_->XFiltro().Where = QStringLiteral("KSostituzione = ") + QString::number(k);
  righe_->Open();
}

// Does nothing on a closed or empty table. The table's delete handlers take care of the customers
// and of the write.
void TDMXzqvAgentiSostituzioniAgenti::Elimina() {
  TXTable* t = tSostituzioni();
  if (!t->Active() || t->IsEmpty()) return;
  t->Delete();
}

namespace {

// Built at the first call and kept for the whole run, so registering, clearing and creating work
// on the same list.
TXClassRegistry<TDMSostituzioniAgentiClass>& registroSostituzioni() {
  static TXClassRegistry<TDMSostituzioniAgentiClass> r(
      QStringLiteral("Il modulo delle sostituzioni di nome '%1' è già stato registrato!"));
  return r;
}

const QString kClasseSostituzioni = QStringLiteral("TDMXzqvAgentiSostituzioniAgenti");

}  // namespace

void RegistraClasseDMSostituzioniAgenti(const TDMSostituzioniAgentiClass& cls) {
  registroSostituzioni().Register(kClasseSostituzioni, cls, true, false);
}

void AzzeraClassiDMSostituzioniAgenti() { registroSostituzioni().Clear(); }

// The registry is asked for a replacement, with the module's own class as the reference. If what
// it returns is not valid, the own class is created, so callers get a module even when nothing is
// registered.
TDMXzqvAgentiSostituzioniAgenti* CreaDMSostituzioniAgenti(QObject* owner, TXDatabase* database) {
  const TDMSostituzioniAgentiClass proprio{
      kClasseSostituzioni, [](QObject* o, TXDatabase* db) { return new TDMXzqvAgentiSostituzioniAgenti(o, db); }};
  const TDMSostituzioniAgentiClass cls = registroSostituzioni().Get(proprio);
  return (cls.valid() ? cls : proprio).create(owner, database);
}
