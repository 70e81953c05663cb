/*
 * Checks and completes a message record, with the kind in FlTipoDestinatario deciding which
 * recipient fields count. InstallaRegole ties the rules to the table's events: defaults on a new
 * record, checks on single fields, and BeforePost, which clears the unused fields and runs the
 * checks again on the whole record. A broken rule raises an XException. The sender starts as the
 * current user's name and can be replaced through RicercaMittente while the record is edited.
 */
#include "agents/views/XzqvAgentiDMMessaggi.h"

#include "agents/views/FieldReads.h"
#include "agents/views/ViewsHelpers.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XTable.h"
#include "framework/controls/KDBCtrls.h"
#include "framework/controls/kCtrls.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/KUTFunctions.h"

namespace {

using campi::InModifica;

using campi::Collega;

}  // namespace

// Kind 1 gives agent only and kind 2 customer only; 0 and any other number give neither, so no
// recipient is checked or kept.
TDestinatarioMessaggio AbilitaDestinatario(int tipo) { return {tipo == 1, tipo == 2}; }

TDMXzqvAgentiMessaggi::TDMXzqvAgentiMessaggi(QObject* owner, TXDatabase* database)
    : TXzqvAgentiDMArchivio(owner, database) {
  setObjectName(QStringLiteral("DMXzqvAgentiMessaggi"));
  CreaTabella(QStringLiteral("FVMessaggi"));
}

// Read from the record at each call, so the checks follow the kind it holds at that moment.
int TDMXzqvAgentiMessaggi::Tipo() const { return InteroCampo(tMessaggi(), "FlTipoDestinatario"); }

void TDMXzqvAgentiMessaggi::InstallaRegole() {
  TXTable* t = tMessaggi();
  Collega(t, "Data", nuovo_, [this](TXField* f) { DataValidate(f); });
  Collega(t, "IdAgente", nuovo_, [this](TXField* f) { IdAgenteValidate(f); });
  Collega(t, "IdConto", nuovo_, [this](TXField* f) { IdContoValidate(f); });
  Collega(t, "IdDestinazione", nuovo_, [this](TXField* f) { IdDestinazioneValidate(f); });
  // The empty braces fill the place of the validate rule: the kind has only a change rule, which
  // clears fields instead of refusing the value.
  Collega(t, "FlTipoDestinatario", nuovo_, {}, [this](TXField* f) { FlTipoDestinatarioChange(f); });
  t->OnNewRecord = [](TDataSet* ds) {
    // An invalid working date falls back on the system's date. The time is set to midnight, so
    // Data holds the day alone.
    const QDate d = UtenteCorrente().Data.date();
    ds->FieldByName(QStringLiteral("Data"))
        ->SetAsDateTime(QDateTime(d.isValid() ? d : QDate::currentDate(), QTime(0, 0)));
    ds->FieldByName(QStringLiteral("Mittente"))->SetAsString(UtenteCorrente().Nome.left(30));
  };
  t->BeforePost = [this](TDataSet* ds) { BeforePost(ds); };
}

void TDMXzqvAgentiMessaggi::DataValidate(TXField* campo) {
  if (campo->IsNull()) throw XException(QStringLiteral("E' necessario indicare la data del messaggio"));
}

// The early return lets an empty agent through for the kinds that do not use it. For kind 1 the
// code must be filled in and present in FVAgenti.
void TDMXzqvAgentiMessaggi::IdAgenteValidate(TXField* campo) {
  if (!AbilitaDestinatario(Tipo()).Agente) return;
  const QString agente = campo->AsString();
  if (agente.isEmpty()) throw XException(QStringLiteral("E' necessario indicare l'agente"));
  if (Database()
          .ScalarValue(QStringLiteral("SELECT COUNT(*) FROM FVAgenti WHERE IdAgente = :A"),
                       {{QStringLiteral("A"), agente}})
          .toInt() == 0)
    throw XException(QStringLiteral("L'agente non esiste sull'anagrafica di Tavo Agenti Mobile"));
}

void TDMXzqvAgentiMessaggi::IdContoValidate(TXField* campo) {
  if (!AbilitaDestinatario(Tipo()).Cliente) return;
  ControllaClienteAgenti(Database(), campo->AsString());
}

// The destination is checked together with the customer now in the record, so IdConto has to be
// set first. A null destination counts as 0.
void TDMXzqvAgentiMessaggi::IdDestinazioneValidate(TXField* campo) {
  if (!AbilitaDestinatario(Tipo()).Cliente) return;
  ControllaDestinazioneAgenti(Database(), tMessaggi()->FieldByName(QStringLiteral("IdConto"))->AsString(),
                              campo->IsNull() ? 0 : campo->AsInteger());
}

// A null kind counts as 0 and clears all three fields. Going from kind 2 to kind 1 keeps IdAgente,
// empties IdConto and sets IdDestinazione to 0.
void TDMXzqvAgentiMessaggi::FlTipoDestinatarioChange(TXField* campo) {
  const TDestinatarioMessaggio d = AbilitaDestinatario(campo->IsNull() ? 0 : campo->AsInteger());
  TXTable* t = tMessaggi();
  if (!d.Agente) t->FieldByName(QStringLiteral("IdAgente"))->SetAsString(QString());
  if (!d.Cliente) {
    t->FieldByName(QStringLiteral("IdConto"))->SetAsString(QString());
    t->FieldByName(QStringLiteral("IdDestinazione"))->SetAsInteger(0);
  }
}

void TDMXzqvAgentiMessaggi::BeforePost(TDataSet* ds) {
  // Either field satisfies this first test, whatever the kind. A kind 1 record with only a
  // customer passes here, then loses the customer in the clearing below and is refused by
  // IdAgenteValidate.
  if (Tipo() != 0 && ds->FieldByName(QStringLiteral("IdAgente"))->AsString().isEmpty() &&
      ds->FieldByName(QStringLiteral("IdConto"))->AsString().isEmpty())
    throw XException(QStringLiteral("E' necessario specificare almeno l'agente o il cliente"));
  // Fields the kind does not use are saved empty.
  FlTipoDestinatarioChange(ds->FieldByName(QStringLiteral("FlTipoDestinatario")));
  // The field rules run again so that a field never filled in, such as a missing date, is caught
  // too. They come after the clearing, to judge the values that will be saved.
  DataValidate(ds->FieldByName(QStringLiteral("Data")));
  IdAgenteValidate(ds->FieldByName(QStringLiteral("IdAgente")));
  IdContoValidate(ds->FieldByName(QStringLiteral("IdConto")));
  IdDestinazioneValidate(ds->FieldByName(QStringLiteral("IdDestinazione")));
}

// Outside edit nothing is written and the answer is false. The name is cut to 30 characters, the
// same limit as on a new record.
bool TDMXzqvAgentiMessaggi::ImpostaMittente(const QString& dsUtente) {
  if (!InModifica(tMessaggi())) return false;
  tMessaggi()->FieldByName(QStringLiteral("Mittente"))->SetAsString(dsUtente.left(30));
  return true;
}

bool TDMXzqvAgentiMessaggi::RicercaMittente(QWidget* owner) {
  if (!InModifica(tMessaggi())) return false;
  TXDatabase* login = BRVSession().GetDatabaseByName(QStringLiteral("DBLogon"));
  if (!login) {
    MostraMessaggio(QStringLiteral("Database di login non disponibile!"), mtWarning, {mbOK});
    return false;
  }
  // The users' descriptor is in the company's dictionary: the login
  // connection borrows its path and gets its own back on every way out.
  struct Percorso {
    // The old path is read when this object is built, before the change below. Being declared
    // outside the try, it restores the path on leaving the method, after any warning has been
    // shown. Errors are swallowed because an exception leaving a destructor would end the program.
    TXDatabase* db;
    QString salvato;
    ~Percorso() {
      IgnoraErrori([&] { db->SetPathDizionario(salvato); });
    }
  } percorso{login, login->PathDizionario()};
  // An EAbort ends quietly, while other standard errors are shown first; both then reach the final
  // false.
  try {
    login->SetPathDizionario(Database().PathDizionario());
    TRicerca ricerca;
    ricerca.DataBase = login;
    ricerca.Colonna = 1;
    ricerca.Descrittore = QStringLiteral("BBAS|Utenti");
    ricerca.Tipo = trLookUp;
    QString utente;
    const TEseguiRicercaValori& lancia = EseguiRicercaValoriInstallata();
    // No installed search and a search without a choice both answer false and leave the sender as
    // it was.
    if (!lancia || !lancia(owner, ricerca, QStringLiteral("DsUtente"), -1, nullptr, QString(), utente)) return false;
    return ImpostaMittente(utente);
  } catch (const EAbort&) {
  } catch (const XException& e) {
    MostraMessaggio(e.Message(), mtWarning, {mbOK});
  } catch (const std::exception& e) {
    MostraMessaggio(QString::fromUtf8(e.what()), mtWarning, {mbOK});
  }
  return false;
}

void TDMXzqvAgentiMessaggi::RicercaDestinazione(QString& where) const {
  where = QStringLiteral("Destinazioni.IdContoTp = 'CL' AND Destinazioni.IdConto = ") +
          Database().LetteraleSQLUnicode(tMessaggi()->FieldByName(QStringLiteral("IdConto"))->AsString());
}

QString TDMXzqvAgentiMessaggi::DsDestinazione(const QString& conto, int destinazione) {
  // Without a customer the answer is an empty text and no query is run.
  if (conto.isEmpty()) return QString();
  return Database()
      .ScalarValue(QStringLiteral("SELECT RagioneSociale FROM Destinazioni WHERE IdContoTp = 'CL' AND IdConto = :C AND "
                                  "IdDestinazione = :D"),
                   {{QStringLiteral("C"), conto}, {QStringLiteral("D"), destinazione}})
      .toString();
}
