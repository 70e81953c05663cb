/*
 * Keeps agents' visit rounds (FVGiriVisiteT) and their stops (FVGiriVisiteD) as master and detail
 * linked by KGiroVisita. Field rules and before-post checks query the database and throw to refuse
 * a value. OldKGiro and InDuplicazione carry a duplicated round from the start of its insert to
 * its post, where the source's stops are copied. InseriscoIO silences the stop rules and the
 * reread after each post while the duplication and the reorder write rows. The import leaves it
 * down, so its rows pass the full checks.
 */
#include "agents/views/XzqvAgentiDMGiriVisitaAgenti.h"

#include "agents/views/FieldReads.h"
#include "agents/views/ViewsHelpers.h"
#include "agents/views/XzqvAgentiFnTavoClienti.h"
#include "agents/views/XzqvAgentiOpzioni.h"
#include "agents/views/dlgOrdinamento.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XTable.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/KUTFunctions.h"

#include <QSqlQuery>

namespace {

const QString kKGiroVisita = QStringLiteral("KGiroVisita");

using campi::InModifica;

using campi::Collega;

// Runs the handler already on the event first, then the new one. Assigning the event directly
// would lose what the shared module had put there; an event still empty is allowed.
template <class F>
void Concatena(TDataSetNotifyEvent& evento, F&& poi) {
  TDataSetNotifyEvent prima = evento;
  evento = [prima, poi = std::forward<F>(poi)](TDataSet* ds) {
    if (prima) prima(ds);
    poi(ds);
  };
}

}  // namespace

TDMXzqvAgentiGiriVisitaAgenti::TDMXzqvAgentiGiriVisitaAgenti(QObject* owner, TXDatabase* database)
    : TXzqvAgentiDMArchivio(owner, database) {
  setObjectName(QStringLiteral("DMXzqvAgentiGiriVisitaAgenti"));
  // ControllaCliente and ClientiAgente later select from fnFV_TavoClienti on this same connection.
  RegistraFnFVTavoClienti(Database());
  TXTable* g = CreaTabella(QStringLiteral("FVGiriVisiteT"));
  g->SetIndexFieldNames(QStringLiteral("IdAgente;IdGiroVisita;KGiroVisita"));
  // The stops hold a plain pointer to this source, which is why the destructor unhooks them.
  dsGiri_ = std::make_unique<TDataSource>(g);

  tTappe_ = new TXTable(this);
  tTappe_->SetName(QStringLiteral("tTappe"));
  tTappe_->SetDatabase(&Database());
  tTappe_->SetTableName(QStringLiteral("FVGiriVisiteD"));
  tTappe_->SetMasterSource(dsGiri_.get());
  tTappe_->SetMasterFields(kKGiroVisita);
  // Within a round the stops run in the order of NumSequenza, the number that the reorder
  // rewrites.
  tTappe_->SetIndexFieldNames(QStringLiteral("KGiroVisita;NumSequenza"));
  const auto calcolato = [this](const char* nome, int size, const QString& etichetta) {
    auto* f = tTappe_->AddField<TXStringField>(QLatin1String(nome), size);
    f->SetFieldKind(fkCalculated);
    f->SetDisplayLabel(etichetta);
  };
  calcolato("_DsCliente", 60, QStringLiteral("Ragione sociale"));
  calcolato("_dsDestinazione", 60, QStringLiteral("Destinazione"));
  calcolato("_DsTipoVisita", 20, QStringLiteral("Tipo visita"));
  // Each calculation queries the client's and the destination's name, unless IdConto is empty, in
  // which case neither statement runs. A FlTipoVisita of 1 reads "Ripasso" and other values read
  // "Normale".
  tTappe_->OnCalcFields = [this](TDataSet* ds) {
    const QString conto = TestoCampoSeAperto(ds, QStringLiteral("IdConto"));
    ds->FieldByName(QStringLiteral("_DsCliente"))->SetAsString(DsCliente(conto));
    ds->FieldByName(QStringLiteral("_dsDestinazione"))
        ->SetAsString(DsDestinazione(conto, InteroCampoSeAperto(ds, QStringLiteral("IdDestinazione"))));
    ds->FieldByName(QStringLiteral("_DsTipoVisita"))
        ->SetAsString(InteroCampoSeAperto(ds, QStringLiteral("FlTipoVisita")) == 1 ? QStringLiteral("Ripasso")
                                                                                   : QStringLiteral("Normale"));
  };
  tTappe_->AfterOpen = [this](TDataSet*) { InstallaRegoleTappe(); };
  // The flag is up from here to AfterInsert, the span in which OnNewRecord fills in the defaults.
  // AfterCancel lowers it as well.
  tTappe_->BeforeInsert = [this](TDataSet*) { nuovaTappa_ = true; };
  tTappe_->AfterInsert = [this](TDataSet*) { nuovaTappa_ = false; };
  tTappe_->AfterCancel = [this](TDataSet*) { nuovaTappa_ = false; };

  // The round's events beside the shared module's own.
  Concatena(g->BeforeInsert, [this](TDataSet* ds) { OldKGiro = InteroCampoSeAperto(ds, kKGiroVisita); });
  // Until now OldKGiro has held the round that was current when the insert began, the source in a
  // duplication. InDuplicazione must fall here, or the next ordinary new round would copy the
  // stops of the one it was started from.
  Concatena(g->AfterPost, [this](TDataSet*) {
    OldKGiro = 0;
    InDuplicazione = false;
  });
  // A duplicate given up must not leave its state to the next insert either.
  Concatena(g->AfterCancel, [this](TDataSet*) {
    OldKGiro = 0;
    InDuplicazione = false;
  });
}

TDMXzqvAgentiGiriVisitaAgenti::~TDMXzqvAgentiGiriVisitaAgenti() {
  // The stops table is a child of this object and is deleted only after the members, dsGiri_
  // included. Closing and unhooking it here keeps it from reaching a master source that is already
  // gone.
  if (tTappe_) {
    tTappe_->Close();
    tTappe_->SetMasterSource(nullptr);
  }
}

QDate TDMXzqvAgentiGiriVisitaAgenti::DataLavoro() { return DataLavoroUtente(); }

QString TDMXzqvAgentiGiriVisitaAgenti::ClienteMagazzino() const {
  return OpzioneAgenti(QStringLiteral("CodiceClienteMagazzino"));
}

int TDMXzqvAgentiGiriVisitaAgenti::KGiroCorrente() const { return InteroCampoSeAperto(tGiri(), kKGiroVisita); }

// ---------------------------------------------------------------- rules' installation

void TDMXzqvAgentiGiriVisitaAgenti::InstallaRegole() { InstallaRegoleGiri(); }

// This runs at each opening of the rounds, so the events are assigned, which replaces the handler,
// and not chained. The chained ones are set once in the constructor; here they would pile up with
// each reopening.
void TDMXzqvAgentiGiriVisitaAgenti::InstallaRegoleGiri() {
  TXTable* g = tGiri();
  Collega(g, QStringLiteral("IdAgente"), nuovo_, [this](TXField* f) { IdAgenteValidate(f); });
  Collega(g, QStringLiteral("IdGiroVisita"), nuovo_, [this](TXField* f) { IdGiroVisitaValidate(f); });
  // The creation date is the working date at midnight, not the clock time.
  g->OnNewRecord = [](TDataSet* ds) {
    ds->FieldByName(QStringLiteral("DataCreazione"))->SetAsDateTime(QDateTime(DataLavoro(), QTime(0, 0)));
  };
  // A duplicated round copies its source's stops at its post.
  g->OnFineDuplicaRecord = [this](TDataSet* ds) {
    // The duplicate is dated as a new round and does not keep its source's creation date.
    ds->FieldByName(QStringLiteral("DataCreazione"))->SetAsDateTime(QDateTime(DataLavoro(), QTime(0, 0)));
    InDuplicazione = true;
  };
  // The stops are copied inside this handler, so a duplicated round gets them only when it is
  // posted.
  g->BeforePost = [this](TDataSet* ds) { GiriBeforePost(ds); };
  g->BeforeCancel = [this](TDataSet* ds) {
    // Stops entered before the new round was saved go with it.
    if (ds->State() == dsInsert) CancellaRigheGiro(InteroCampoSeAperto(ds, kKGiroVisita));
  };
  // The stops go before the round. If their deletion fails, CancellaRigheGiro throws EAbort and
  // the round is not deleted either.
  g->BeforeDelete = [this](TDataSet* ds) { CancellaRigheGiro(InteroCampoSeAperto(ds, kKGiroVisita)); };
}

// The stops' counterpart of InstallaRegoleGiri, run at each opening of the stops table.
void TDMXzqvAgentiGiriVisitaAgenti::InstallaRegoleTappe() {
  TXTable* t = tTappe_;
  for (const char* nome :
       {"NumSequenza", "IdConto", "_DsCliente", "IdDestinazione", "_dsDestinazione", "_DsTipoVisita", "FlUtilizzo"})
    if (TXField* f = t->FindField(QLatin1String(nome))) f->SetVisible(true);
  Collega(t, QStringLiteral("IdConto"), nuovaTappa_, [this](TXField* f) { IdContoValidate(f); });
  Collega(t, QStringLiteral("IdDestinazione"), nuovaTappa_, [this](TXField* f) { IdDestinazioneValidate(f); });
  // The new stop goes to the end: after 100, 200 and 300 it gets 400, and in an empty round, where
  // the maximum is null and reads as 0, it gets 100. Steps of 100 leave free numbers between
  // stops.
  t->OnNewRecord = [this](TDataSet* ds) {
    maxNumSeq = MaxSequenza(InteroCampoSeAperto(ds, kKGiroVisita));
    ds->FieldByName(QStringLiteral("NumSequenza"))->SetAsInteger(maxNumSeq + 100);
  };
  t->BeforeEdit = [this](TDataSet* ds) { maxNumSeq = MaxSequenza(InteroCampoSeAperto(ds, kKGiroVisita)); };
  t->BeforePost = [this](TDataSet* ds) { TappeBeforePost(ds); };
  // With InseriscoIO up the reread is skipped for each row written; OrdinaTappe rereads once at
  // its end.
  t->AfterPost = [this](TDataSet*) {
    if (!InseriscoIO) tTappe_->Refresh();
  };
  t->AfterDelete = [this](TDataSet*) { tTappe_->Refresh(); };
}

// ---------------------------------------------------------------- rounds

void TDMXzqvAgentiGiriVisitaAgenti::IdAgenteValidate(TXField* campo) {
  // The agent must be in FVAgenti; DsAgente takes the description from Agenti, so a code can have
  // a description and still be refused here.
  const QString agente = campo->AsString();
  if (Database()
          .ScalarValue(QStringLiteral("SELECT COUNT(*) FROM FVAgenti WHERE IdAgente = :Agente"),
                       {{QStringLiteral("Agente"), agente}})
          .toInt() == 0)
    throw XException(QStringLiteral("Codice Agente non esistente"));
}

// A null value is looked up as 0, so it passes only if a round numbered 0 exists.
void TDMXzqvAgentiGiriVisitaAgenti::IdGiroVisitaValidate(TXField* campo) {
  if (Database()
          .ScalarValue(QStringLiteral("SELECT COUNT(*) FROM FVGiriVisite WHERE IdGiroVisita = :Giro"),
                       {{QStringLiteral("Giro"), campo->IsNull() ? 0 : campo->AsInteger()}})
          .toInt() == 0)
    throw XException(QStringLiteral("Codice Giro Visita non esistente"));
}

// The pair of agent and round is checked only on insert, and the record's own key is excluded from
// the count.
void TDMXzqvAgentiGiriVisitaAgenti::GiriBeforePost(TDataSet* ds) {
  if (ds->State() == dsInsert &&
      Database()
              .ScalarValue(QStringLiteral("SELECT COUNT(*) FROM FVGiriVisiteT WHERE IdAgente = :Agente AND "
                                          "IdGiroVisita = :Giro AND KGiroVisita <> :K"),
                           {{QStringLiteral("Agente"), TestoCampoSeAperto(ds, QStringLiteral("IdAgente"))},
                            {QStringLiteral("Giro"), InteroCampoSeAperto(ds, QStringLiteral("IdGiroVisita"))},
                            {QStringLiteral("K"), InteroCampoSeAperto(ds, kKGiroVisita)}})
              .toInt() > 0)
    throw XException(QStringLiteral("Combinazione Agente e Giro Visita già presente"));
  // The field rules run again because a field that was never touched has not been validated.
  IdAgenteValidate(ds->FieldByName(QStringLiteral("IdAgente")));
  IdGiroVisitaValidate(ds->FieldByName(QStringLiteral("IdGiroVisita")));
  // The copy comes last, so a round refused by the checks above leaves no stops behind. It also
  // runs before the round itself is written, so the new KGiroVisita must already be set in the
  // record.
  if (InDuplicazione && OldKGiro != 0) CopiaTappeDuplicate(InteroCampoSeAperto(ds, kKGiroVisita));
}

void TDMXzqvAgentiGiriVisitaAgenti::CopiaTappeDuplicate(int nuovoGiro) {
  // The stops in use of the source round, under the new round's counter.
  QSqlQuery q =
      Database().ExecSQL(QStringLiteral("SELECT NumSequenza, IdConto, IdDestinazione, FlTipoVisita FROM FVGiriVisiteD "
                                        "WHERE KGiroVisita = :K AND FlUtilizzo = 0 ORDER BY NumSequenza"),
                         {{QStringLiteral("K"), OldKGiro}});
  // The source stops are gathered in memory first, so the reading query is finished before the
  // stops table writes on the same connection.
  struct Riga {
    int seq, dest, tipo;
    QString conto;
  };
  QVector<Riga> righe;
  while (q.next()) righe.append({q.value(0).toInt(), q.value(2).toInt(), q.value(3).toInt(), q.value(1).toString()});
  q.finish();
  if (!tTappe_->Active()) tTappe_->Open();
  tTappe_->DisableControls();
  // The previous value is put back at the end instead of a plain false, so a caller that had
  // already raised the flag keeps it.
  const bool inseriva = InseriscoIO;
  // Copies of stops already accepted in the source round: the stop rules stay out.
  InseriscoIO = true;
  try {
    // Each stop keeps its source number, gaps included: with 100, 200 and 300 in the source and
    // 200 not in use, the copy has 100 and 300.
    for (const Riga& r : righe) {
      tTappe_->Append();
      tTappe_->FieldByName(kKGiroVisita)->SetAsInteger(nuovoGiro);
      tTappe_->FieldByName(QStringLiteral("NumSequenza"))->SetAsInteger(r.seq);
      tTappe_->FieldByName(QStringLiteral("IdConto"))->SetAsString(r.conto);
      tTappe_->FieldByName(QStringLiteral("IdDestinazione"))->SetAsInteger(r.dest);
      tTappe_->FieldByName(QStringLiteral("FlTipoVisita"))->SetAsInteger(r.tipo);
      tTappe_->FieldByName(QStringLiteral("FlUtilizzo"))->SetAsInteger(0);
      tTappe_->Post();
    }
  } catch (...) {
    // Only the row being entered is undone. Copies already posted stay until the new round is
    // cancelled, when BeforeCancel deletes them by key.
    if (tTappe_->State() == dsInsert) tTappe_->Cancel();
    InseriscoIO = inseriva;
    tTappe_->EnableControls();
    throw;
  }
  InseriscoIO = inseriva;
  tTappe_->EnableControls();
}

// Deletes the stops directly in the database, whether or not the stops table is open.
void TDMXzqvAgentiGiriVisitaAgenti::CancellaRigheGiro(int KGiro) {
  try {
    Database().ExecSQL(QStringLiteral("DELETE FROM FVGiriVisiteD WHERE KGiroVisita = :KGiro"),
                       {{QStringLiteral("KGiro"), KGiro}});
  } catch (const std::exception& e) {
    // The message is shown here, so the silent EAbort stops the caller's operation without a
    // second one.
    MostraMessaggio(QStringLiteral("Errore in cancellazione righe.\n") + MessaggioDi(e), mtInformation, {mbOK});
    throw EAbort();
  }
  // A refresh would disturb a stop being edited, so it is skipped then. Its errors are ignored
  // because the rows are already deleted.
  if (tTappe_->Active() && !InModifica(tTappe_)) IgnoraErrori([&] { tTappe_->Refresh(); });
}

// Only starts the duplicate: OnFineDuplicaRecord marks it, and the stops follow when the user
// posts the round. Without a current round nothing happens.
void TDMXzqvAgentiGiriVisitaAgenti::DuplicaGiro() {
  TXTable* g = tGiri();
  if (!g->Active() || g->IsEmpty()) return;
  g->DuplicaRecord(true);
}

// ---------------------------------------------------------------- stops

void TDMXzqvAgentiGiriVisitaAgenti::ControllaCliente(const QString& conto) {
  // Three conditions in turn: the client is in FVClienti, is not the warehouse client, and is
  // among those fnFV_TavoClienti returns for the agent on the working date.
  if (Database()
          .ScalarValue(QStringLiteral("SELECT COUNT(*) FROM FVClienti WHERE IdConto = :Conto"),
                       {{QStringLiteral("Conto"), conto}})
          .toInt() == 0)
    throw XException(QStringLiteral("Il cliente non esiste sull'anagrafica di Tavo Agenti Mobile"));
  const QString magazzino = ClienteMagazzino();
  // With no warehouse client configured this condition is skipped; otherwise case is ignored, so
  // "mag01" matches "MAG01".
  if (!magazzino.isEmpty() && magazzino.compare(conto, Qt::CaseInsensitive) == 0)
    throw XException(QStringLiteral("Cliente magazzino non utilizzabile"));
  TXDatabase& db = Database();
  // The agent is the one of the current round, so a client accepted in one round may be refused in
  // another.
  const QString agente = TestoCampoSeAperto(tGiri(), QStringLiteral("IdAgente"));
  const QString sql = QStringLiteral("SELECT COUNT( IdConto ) FROM fnFV_TavoClienti( ") +
                      db.LetteraleSQLUnicode(agente) + QStringLiteral(", ") + db.FormatDataSQL(DataLavoro()) +
                      QStringLiteral(" ) S WHERE IdConto = ") + db.LetteraleSQLUnicode(conto);
  if (db.ScalarValue(sql).toInt() < 1) throw XException(QStringLiteral("Cliente non valido per l'agente"));
}

void TDMXzqvAgentiGiriVisitaAgenti::ControllaDestinazione(const QString& conto, int destinazione) {
  ControllaDestinazioneAgenti(Database(), conto, destinazione);
}

void TDMXzqvAgentiGiriVisitaAgenti::IdContoValidate(TXField* campo) {
  if (InseriscoIO) return;
  ControllaCliente(campo->AsString());
}

void TDMXzqvAgentiGiriVisitaAgenti::IdDestinazioneValidate(TXField* campo) {
  if (InseriscoIO) return;
  // The destination is checked against the IdConto already in the row, so code that fills a stop
  // must set the client first, as ImportaClienti does. A null destination counts as 0.
  ControllaDestinazione(TestoCampoSeAperto(tTappe_, QStringLiteral("IdConto")),
                        campo->IsNull() ? 0 : campo->AsInteger());
}

void TDMXzqvAgentiGiriVisitaAgenti::TappeBeforePost(TDataSet* ds) {
  if (InseriscoIO) return;
  const QString conto = TestoCampoSeAperto(ds, QStringLiteral("IdConto"));
  const int dest = InteroCampoSeAperto(ds, QStringLiteral("IdDestinazione"));
  // The field rules hold also for fields the user did not touch.
  ControllaCliente(conto);
  ControllaDestinazione(conto, dest);
  // A changed stop ends its checks here; the two below apply to new stops only.
  if (ds->State() != dsInsert) return;
  // ControllaCliente accepted the client under some destination; here the exact pair must be in
  // FVClienti.
  if (Database()
          .ScalarValue(
              QStringLiteral("SELECT COUNT(*) FROM FVClienti WHERE IdConto = :Conto AND IdDestinazione = :Dest"),
              {{QStringLiteral("Conto"), conto}, {QStringLiteral("Dest"), dest}})
          .toInt() == 0)
    throw XException(QStringLiteral("Cliente/destinazione non presente in anagrafica Mobile"));
  // The visit type is part of the comparison, so the same client and destination may appear once
  // as "Normale" and once as "Ripasso". The new row is not written yet, so a hit is another stop.
  if (Database()
          .ScalarValue(QStringLiteral("SELECT COUNT(*) FROM FVGiriVisiteD WHERE KGiroVisita = :K AND IdConto = :Conto "
                                      "AND IdDestinazione = :Dest AND FlTipoVisita = :Tipo"),
                       {{QStringLiteral("K"), InteroCampoSeAperto(ds, kKGiroVisita)},
                        {QStringLiteral("Conto"), conto},
                        {QStringLiteral("Dest"), dest},
                        {QStringLiteral("Tipo"), InteroCampoSeAperto(ds, QStringLiteral("FlTipoVisita"))}})
          .toInt() > 0)
    throw XException(QStringLiteral("Cliente/destinazione già presente"));
}

// Reads the saved rows, not the open table; a round without stops gives 0.
int TDMXzqvAgentiGiriVisitaAgenti::MaxSequenza(int KGiro) {
  return Database()
      .ScalarValue(QStringLiteral("SELECT MAX( NumSequenza ) FROM FVGiriVisiteD WHERE KGiroVisita = :KGiro"),
                   {{QStringLiteral("KGiro"), KGiro}})
      .toInt();
}

// ---------------------------------------------------------------- descriptions

QString TDMXzqvAgentiGiriVisitaAgenti::DsAgente(const QString& agente) {
  if (agente.isEmpty()) return QString();
  return Database()
      .ScalarValue(QStringLiteral("SELECT DsAgente FROM Agenti WHERE IdAgente = :A"), {{QStringLiteral("A"), agente}})
      .toString();
}

QString TDMXzqvAgentiGiriVisitaAgenti::DsGiroVisita(int giro) {
  return Database()
      .ScalarValue(QStringLiteral("SELECT DsGiroVisita FROM FVGiriVisite WHERE IdGiroVisita = :G"),
                   {{QStringLiteral("G"), giro}})
      .toString();
}

QString TDMXzqvAgentiGiriVisitaAgenti::DsCliente(const QString& conto) {
  if (conto.isEmpty()) return QString();
  return Database()
      .ScalarValue(QStringLiteral("SELECT RagioneSociale FROM Clienti WHERE IdConto = :C"),
                   {{QStringLiteral("C"), conto}})
      .toString();
}

// Limits the search to the destinations of the current stop's client. The brackets keep an OR in
// the existing filter together: "A OR B" becomes "( A OR B ) AND" followed by the client's
// condition. With the stops closed the client is empty.
void TDMXzqvAgentiGiriVisitaAgenti::RicercaDestinazione(QString& where) {
  const QString conto = tTappe_->Active() ? TestoCampoSeAperto(tTappe_, QStringLiteral("IdConto")) : QString();
  const QString filtro = QStringLiteral("Destinazioni.IdContoTp = 'CL' AND Destinazioni.IdConto = ") +
                         Database().LetteraleSQLUnicode(conto);
  // After the edit's own filter.
  where = where.trimmed().isEmpty() ? filtro : QStringLiteral("( ") + where + QStringLiteral(" ) AND ") + filtro;
}

// A destination number is looked up together with its client, so the same number under another
// client does not match.
QString TDMXzqvAgentiGiriVisitaAgenti::DsDestinazione(const QString& conto, int destinazione) {
  if (conto.isEmpty()) return QString();
  return Database()
      .ScalarValue(QStringLiteral("SELECT RagioneSociale FROM Destinazioni WHERE IdContoTp = 'CL' AND IdConto = :C "
                                  "AND IdDestinazione = :D"),
                   {{QStringLiteral("C"), conto}, {QStringLiteral("D"), destinazione}})
      .toString();
}

// ---------------------------------------------------------------- reorder and import

bool TDMXzqvAgentiGiriVisitaAgenti::OrdinamentoAbilitato() const {
  // The round must be in edit or insert while no stop is being edited, since both the reorder and
  // the import move through the stops and write them.
  return InModifica(tGiri()) && tTappe_->Active() && tTappe_->State() == dsBrowse;
}

bool TDMXzqvAgentiGiriVisitaAgenti::ImportazioneAbilitata() const {
  // ImportaClienti numbers its rows from the list alone, without looking at stops already there,
  // so it is offered only for an empty round.
  return OrdinamentoAbilitato() && tTappe_->IsEmpty();
}

// Reorders the stops as one batch: rows are reread, automatic applying is switched off, the dialog
// renumbers them, and the changes are then applied together. Returns false, with pending changes
// dropped, when the dialog does not confirm.
bool TDMXzqvAgentiGiriVisitaAgenti::OrdinaTappe(QWidget* owner, TKDBGriglia* griglia) {
  TParsOrdina pars;
  pars.Tabella = tTappe_;
  pars.CampoOrdine = QStringLiteral("NumSequenza");
  pars.Colonne = QStringLiteral("IdConto;_DsCliente;IdDestinazione;_dsDestinazione;_DsTipoVisita");
  pars.Griglia = griglia;
  // Taken before the Refresh, which may move the cursor, so that the same stop can be found again
  // afterwards.
  const int corrente = InteroCampoSeAperto(tTappe_, QStringLiteral("NumSequenza"));
  tTappe_->Refresh();
  // Only where the cursor stands: the dialog orders the rows from any of them.
  IgnoraErrori([&] {
    tTappe_->Locate(QStringLiteral("KGiroVisita;NumSequenza"), QVariantList{KGiroCorrente(), corrente});
  });
  // The destructor restores automatic applying and the stop rules on each way out, exceptions
  // included.
  const struct Ripristino {
    TDMXzqvAgentiGiriVisitaAgenti* dm;
    ~Ripristino() {
      dm->tTappe_->SetXAutoApply(true);
      dm->InseriscoIO = false;
    }
  } ripristino{this};
  tTappe_->SetXAutoApply(false);
  // While the numbers change, the client, destination and duplicate checks and the reread after
  // each post must stay out.
  InseriscoIO = true;
  if (!EseguiOrdinamento(owner, pars, maxNumSeq)) {
    // Nothing was written; a half-written failure is undone here.
    if (tTappe_->ChangeCount() > 0) tTappe_->CancelUpdates();
    return false;
  }
  try {
    tTappe_->ApplicaAggiornamenti();
    // Applying can leave changes pending without throwing, so leftovers count as a failure,
    // reported with the errors of the rows.
    if (tTappe_->ChangeCount() > 0) throw XException(tTappe_->LastApplyErrors().join(QLatin1Char('\n')));
  } catch (const EAbort&) {
    // Passed on as it is, so a silent abort does not turn into an error message.
    throw;
  } catch (const std::exception& e) {
    throw XException(QStringLiteral("Errore in salvataggio dati ordinati\n") + MessaggioDi(e));
  }
  // The guard would do this only on return, after the Refresh below.
  tTappe_->SetXAutoApply(true);
  tTappe_->Refresh();
  return true;
}

// Lists the clients valid for the agent on the working date, without the warehouse client. The
// left joins keep a client or destination whose name is not found, with an empty name. The order
// of this list sets the stop numbers in ImportaClienti.
QVector<TClienteGiro> TDMXzqvAgentiGiriVisitaAgenti::ClientiAgente(const QString& agente) {
  TXDatabase& db = Database();
  const QString sql =
      QStringLiteral(
          "SELECT S.IdConto, C.RagioneSociale, S.IdDestinazione, DC.RagioneSociale FROM fnFV_TavoClienti( ") +
      db.LetteraleSQLUnicode(agente) + QStringLiteral(", ") + db.FormatDataSQL(DataLavoro()) +
      QStringLiteral(
          " ) S LEFT JOIN Clienti C ON ( C.IdConto = S.IdConto ) LEFT JOIN Destinazioni DC ON ( "
          "DC.IdContoTp = 'CL' AND DC.IdConto = S.IdConto AND DC.IdDestinazione = S.IdDestinazione ) "
          "WHERE S.IdConto <> ") +
      db.LetteraleSQLUnicode(ClienteMagazzino()) + QStringLiteral(" ORDER BY S.IdConto, S.IdDestinazione");
  QVector<TClienteGiro> out;
  QSqlQuery q = db.ExecSQL(sql);
  while (q.next())
    out.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toInt(), q.value(3).toString()});
  return out;
}

// Adds the ticked clients as stops of the current round. InseriscoIO is not raised, so each row
// goes through the field rules and TappeBeforePost, and the first one refused ends the import.
void TDMXzqvAgentiGiriVisitaAgenti::ImportaClienti(const QVector<TClienteGiro>& clienti,
                                                   const QVector<bool>& spuntati) {
  if (!tTappe_->Active()) tTappe_->Open();
  const int giro = KGiroCorrente();
  tTappe_->DisableControls();
  try {
    for (int i = 0; i < clienti.size(); ++i) {
      // A tick list shorter than the client list leaves the remaining clients out.
      if (i >= spuntati.size() || !spuntati[i]) continue;
      tTappe_->Append();
      tTappe_->FieldByName(kKGiroVisita)->SetAsInteger(giro);
      // The number comes from the position in the whole list, not from the count of ticks: ticking
      // the first and third clients gives 100 and 300. It replaces the default set by OnNewRecord.
      tTappe_->FieldByName(QStringLiteral("NumSequenza"))->SetAsInteger((i + 1) * 100);
      tTappe_->FieldByName(QStringLiteral("IdConto"))->SetAsString(clienti[i].IdConto);
      tTappe_->FieldByName(QStringLiteral("IdDestinazione"))->SetAsInteger(clienti[i].IdDestinazione);
      tTappe_->Post();
    }
  } catch (...) {
    // Only the failed row is dropped; the stops posted before it remain in the round.
    if (tTappe_->State() == dsInsert) tTappe_->Cancel();
    tTappe_->EnableControls();
    throw;
  }
  tTappe_->EnableControls();
}
