/*
 * Holds the base shared by the archive modules, then the devices module and three smaller ones.
 * The base builds one table on the given database or the global one, runs the derived
 * InstallaRegole after each open and keeps nuovo_ true while a new row is being prepared. Field
 * handlers check values through lookups and count queries and refuse them by an exception;
 * BeforePost repeats some checks for fields the user left alone. In the devices module,
 * confermato_ remembers an accepted sharing of an agent between the field check and the save.
 */
#include "agents/views/XzqvAgentiDMDispositivi.h"
#include "agents/views/ViewsMessages.h"

#include "agents/views/FieldReads.h"
#include "agents/import/XzqvAgentiDMElaborazioni.h"
#include "agents/replication/XzqvAgentiDMAgenti.h"
#include "agents/views/XzqvAgentiOpzioni.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/DMI_Base.Routines.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XTable.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"

#include <QSqlQuery>

namespace {

using campi::Collega;
}  // namespace

// ---------------------------------------------------------------- shared part

TXzqvAgentiDMArchivio::TXzqvAgentiDMArchivio(QObject* owner, TXDatabase* database)
    : QObject(owner), database_(database) {}

TXzqvAgentiDMArchivio::~TXzqvAgentiDMArchivio() = default;

// The database given to the constructor wins; otherwise the global one is searched by name at each
// call. Callers get a reference and need no null test, because a missing database raises here.
TXDatabase& TXzqvAgentiDMArchivio::Database() const {
  if (database_) return *database_;
  TXDatabase* db = BRVSession().GetDatabaseByName(QStringLiteral("GlobalDatabase"));
  if (!db) throw XException(QStringLiteral("Database della ditta non disponibile!"));
  return *db;
}

// A caller may pass its own table object; without one a plain TXTable owned by the module is made.
// The name gets a "t" in front, so FVDispositivi becomes tFVDispositivi. AfterOpen, BeforeInsert,
// AfterInsert and AfterCancel are taken here: a derived module that assigned one of them would cut
// off its rules or the nuovo_ flag.
TXTable* TXzqvAgentiDMArchivio::CreaTabella(const QString& nome, TXTable* tabella) {
  tabella_ = tabella ? tabella : new TXTable(this);
  tabella_->SetName(QStringLiteral("t") + nome);
  tabella_->SetDatabase(&Database());
  tabella_->SetTableName(nome);
  // Default fields are made at each open: the rules go on them each time.
  tabella_->AfterOpen = [this](TDataSet*) { InstallaRegole(); };
  // The flag is up only from BeforeInsert to AfterInsert, while defaults are filled in. A cancel
  // lowers it too, in case AfterInsert was not reached.
  tabella_->BeforeInsert = [this](TDataSet*) { nuovo_ = true; };
  tabella_->AfterInsert = [this](TDataSet*) { nuovo_ = false; };
  tabella_->AfterCancel = [this](TDataSet*) { nuovo_ = false; };
  return tabella_;
}

TXlkTable* TXzqvAgentiDMArchivio::Lookup(const QString& nome, const QString& tabella) {
  // The processing module's lookup is shared when it exists, first by exact object name, then by
  // Name without regard to case. In that case the table name passed in is not used.
  if (FXzqvAgentiDMElaborazioni) {
    if (auto* lk = FXzqvAgentiDMElaborazioni->findChild<TXlkTable*>(nome, Qt::FindDirectChildrenOnly)) return lk;
    for (TXlkTable* lk : FXzqvAgentiDMElaborazioni->findChildren<TXlkTable*>(QString(), Qt::FindDirectChildrenOnly))
      if (lk->Name().compare(nome, Qt::CaseInsensitive) == 0) return lk;
  }
  for (TXlkTable* lk : findChildren<TXlkTable*>(QString(), Qt::FindDirectChildrenOnly))
    if (lk->Name().compare(nome, Qt::CaseInsensitive) == 0) return lk;
  // The new lookup is a child of this module, so the next call with the same name finds it in the
  // loop above instead of making another.
  auto* lk = new TXlkTable(this);
  lk->SetName(nome);
  lk->SetTableName(tabella);
  lk->SetSQLConnection(&Database());
  return lk;
}

QString TXzqvAgentiDMArchivio::DsTipoStampante(int tipo) {
  // Type 0 means no printer type, so the query is spared.
  if (tipo == 0) return QString();
  const QVariant v = Database().ScalarValue(
      QStringLiteral("SELECT DsTipoStampante FROM FVTavoTipoStampanti WHERE FlTipoStampante = :Tipo"),
      {{QStringLiteral("Tipo"), tipo}});
  return v.toString();
}

void TXzqvAgentiDMArchivio::ControllaTipoStampante(TXField* campo) {
  // Null and 0 pass, so the printer type may be left out both on a device and on a print layout.
  if (campo->IsNull() || campo->AsInteger() == 0) return;
  if (!ControllaValoreObsoleto(Lookup(QStringLiteral("lkTipiStampanti"), QStringLiteral("FVTavoTipoStampanti")), campo,
                               true, false, 0, QStringLiteral("FlTipoStampante")))
    throw XException(viewsmsg::kTipoStampanteNonTrovato);
}

// ---------------------------------------------------------------- devices

TDMXzqvAgentiDispositivi::TDMXzqvAgentiDispositivi(QObject* owner, TXDatabase* database)
    : TXzqvAgentiDMArchivio(owner, database) {
  setObjectName(QStringLiteral("DMXzqvAgentiDispositivi"));
  CreaTabella(QStringLiteral("FVDispositivi"))->SetIndexFieldNames(QStringLiteral("IdDispositivo"));
  // The two options are read once, so a change made later counts only for a module built after it.
  flStorico_ = OpzioneAgentiAttiva(QStringLiteral("FlStorico"));
  flFrequenti_ = OpzioneAgentiAttiva(QStringLiteral("FlFrequenti"));
  // The view's own agents module, freed with it.
  agenti_ = std::make_unique<TFXzqvAgentiDMAgenti>(nullptr, &Database());
}

TDMXzqvAgentiDispositivi::~TDMXzqvAgentiDispositivi() = default;

void TDMXzqvAgentiDispositivi::InstallaRegole() {
  TDataSet* t = Tabella();
  Collega(t, "IdDispositivo", nuovo_, [this](TXField* f) { IdDispositivoValidate(f); });
  Collega(
      t, "FlTipoStampante", nuovo_, [this](TXField* f) { FlTipoStampanteValidate(f); },
      [this](TXField* f) { FlTipoStampanteChange(f); });
  Collega(
      t, "IdAgente", nuovo_, [this](TXField* f) { IdAgenteValidate(f); }, [this](TXField* f) { IdAgenteChange(f); });
  Collega(t, "IdAutomezzo", nuovo_, [this](TXField* f) { IdAutomezzoValidate(f); });
  Collega(t, "PrefissoNuoviClienti", nuovo_, [this](TXField* f) { PrefissoNuoviClientiValidate(f); });
  t->BeforePost = [this](TDataSet* ds) { BeforePost(ds); };
  // A confirmation holds for the record where it was given; moving to another row forgets it, and
  // the question is asked again there.
  t->AfterScroll = [this](TDataSet*) { confermato_.clear(); };
}

void TDMXzqvAgentiDispositivi::IdDispositivoValidate(TXField* campo) {
  const QString codice = campo->AsString();
  if (codice.isEmpty()) return;
  // Editing a record keeps its own code.
  if (Tabella()->State() == dsEdit && campo->OldValue().toString().compare(codice, Qt::CaseInsensitive) == 0) return;
  // A row found here belongs to another device: a record being inserted is not stored yet, and an
  // edit that keeps its code, even with other capitals, has already left above.
  if (Database()
          .ScalarValue(QStringLiteral("SELECT COUNT(*) FROM FVDispositivi WHERE IdDispositivo = :Dispositivo"),
                       {{QStringLiteral("Dispositivo"), codice}})
          .toInt() > 0)
    throw XException(viewsmsg::kDispositivoGiaPresente);
}

void TDMXzqvAgentiDispositivi::FlTipoStampanteValidate(TXField* campo) { ControllaTipoStampante(campo); }

void TDMXzqvAgentiDispositivi::FlTipoStampanteChange(TXField* campo) {
  TDataSet* t = Tabella();
  // The data folder depends on the device code and the printer type, so a new type rewrites it,
  // using the code the record holds at that moment.
  t->FieldByName(QStringLiteral("CartellaDati"))
      ->SetAsString(agenti_->AggiornaServizioUUID(TestoCampoSeAperto(t, "IdDispositivo"), campo->AsInteger()));
}

// The agent must first be accepted by the lookup check, then must not be on another device unless
// the user agrees. With domanda true the question is asked each time, as when the field is
// changed; with false an earlier yes is enough.
void TDMXzqvAgentiDispositivi::ControllaAgente(TXField* campo, bool domanda) {
  const QString agente = campo->AsString();
  if (agente.isEmpty()) return;
  if (!ControllaValoreObsoleto(Lookup(QStringLiteral("lkFVAgenti"), QStringLiteral("FVAgenti")), campo, true, false, 0,
                               QStringLiteral("IdAgente")))
    throw XException(viewsmsg::kAgenteCollegatoNonValido);
  const QString dispositivo = TestoCampoSeAperto(Tabella(), "IdDispositivo");
  // The record's own device is left out, so saving it again does not report itself. The order
  // makes the device named in the question the first by code.
  QSqlQuery q = Database().ExecSQL(
      QStringLiteral(
          "SELECT IdDispositivo FROM FVDispositivi WHERE IdAgente = :Agente AND IdDispositivo <> :Dispositivo "
          "ORDER BY IdDispositivo"),
      {{QStringLiteral("Agente"), agente}, {QStringLiteral("Dispositivo"), dispositivo}});
  if (!q.next()) return;
  // The key holds both codes, so changing either one brings the question back. The line break
  // keeps them apart: D1 with 15 and D11 with 5 would otherwise give the same text.
  const QString chiave = dispositivo.toUpper() + u'\n' + agente.toUpper();
  // A sharing the user already confirmed for this record is not asked again at post.
  if (!domanda && confermato_ == chiave) return;
  const QString altro = q.value(0).toString();
  // No is the preset button, and an answer other than yes aborts silently, before the confirmation
  // is stored.
  if (MostraMessaggio(
          QStringLiteral("L'agente è già stato assegnato al dispositivo ") + altro + QStringLiteral(". Proseguo ? "),
          mtConfirmation, {mbYes, mbNo}, mbNo) != mrYes)
    throw EAbort();
  confermato_ = chiave;
}

void TDMXzqvAgentiDispositivi::IdAgenteValidate(TXField* campo) { ControllaAgente(campo, true); }

void TDMXzqvAgentiDispositivi::IdAgenteChange(TXField* campo) {
  TXField* user = Tabella()->FieldByName(QStringLiteral("vUserName"));
  // The user name is only proposed: choosing A5 fills an empty name with A5, and a later change to
  // A7 leaves it as it is.
  if (user->AsString().isEmpty()) user->SetAsString(campo->AsString());
}

void TDMXzqvAgentiDispositivi::IdAutomezzoValidate(TXField* campo) {
  // The vehicle is optional, so a null or blank code is accepted without a lookup.
  if (campo->IsNull() || campo->AsString().trimmed().isEmpty()) return;
  // An obsolete vehicle asks for confirmation.
  if (!ControllaValoreObsoleto(Lookup(QStringLiteral("lkFVAutomezzi"), QStringLiteral("FVAutomezzi")), campo, true,
                               false, 0, QStringLiteral("IdAutomezzo")))
    throw XException(viewsmsg::kAutomezzoNonValido);
}

// The prefix is mandatory and belongs to one device. The record's own code is excluded from the
// count: D1 can be saved again with AB, while D2 with AB is refused.
void TDMXzqvAgentiDispositivi::ControllaPrefisso(TXField* campo) {
  const QString prefisso = campo->AsString();
  if (prefisso.trimmed().isEmpty()) throw XException(viewsmsg::kPrefissoObbligatorio);
  if (Database()
          .ScalarValue(QStringLiteral("SELECT COUNT(*) FROM FVDispositivi WHERE PrefissoNuoviClienti = :PrefCli "
                                      "AND IdDispositivo <> :IdDispositivo"),
                       {{QStringLiteral("PrefCli"), prefisso},
                        {QStringLiteral("IdDispositivo"), TestoCampoSeAperto(Tabella(), "IdDispositivo")}})
          .toInt() > 0)
    throw XException(viewsmsg::kPrefissoGiaUsato);
}

void TDMXzqvAgentiDispositivi::PrefissoNuoviClientiValidate(TXField* campo) { ControllaPrefisso(campo); }

void TDMXzqvAgentiDispositivi::BeforePost(TDataSet* ds) {
  // With the option off the flag is forced to 0 at each save, whatever the record held before.
  if (!flStorico_) ds->FieldByName(QStringLiteral("FlStorico"))->SetAsInteger(0);
  if (!flFrequenti_) ds->FieldByName(QStringLiteral("FlFrequenti"))->SetAsInteger(0);
  // The rules hold also for fields the user did not touch.
  ControllaPrefisso(ds->FieldByName(QStringLiteral("PrefissoNuoviClienti")));
  // Passing false avoids a second question for a sharing accepted while the field was edited. One
  // not yet confirmed, as on a record stored earlier, is still asked here.
  ControllaAgente(ds->FieldByName(QStringLiteral("IdAgente")), false);
}

QString TDMXzqvAgentiDispositivi::DsAgente(const QString& agente) {
  if (agente.isEmpty()) return QString();
  // The base module's lookup is used when present; the query serves a module running without it.
  // An agent not found gives an empty text either way.
  if (DMIBase && DMIBase->lkAgenti) {
    const QVariant v = DMIBase->lkAgenti->Lookup(QStringLiteral("IdAgente"), agente, QStringLiteral("DsAgente"));
    return v.toString();
  }
  return Database()
      .ScalarValue(QStringLiteral("SELECT DsAgente FROM Agenti WHERE IdAgente = :Agente"),
                   {{QStringLiteral("Agente"), agente}})
      .toString();
}

QString TDMXzqvAgentiDispositivi::DsAutomezzo(const QString& automezzo) {
  if (automezzo.trimmed().isEmpty()) return QString();
  return Database()
      .ScalarValue(QStringLiteral("SELECT DsAutomezzo FROM FVAutomezzi WHERE IdAutomezzo = :Automezzo"),
                   {{QStringLiteral("Automezzo"), automezzo}})
      .toString();
}

// ---------------------------------------------------------------- the other three

TDMXzqvAgentiDispositiviDatAgg::TDMXzqvAgentiDispositiviDatAgg(QObject* owner, TXDatabase* database)
    : TXzqvAgentiDMArchivio(owner, database) {
  setObjectName(QStringLiteral("DMXzqvAgentiDispositiviDatAgg"));
  // This module and the next add no rules in this code, just the table and its order.
  CreaTabella(QStringLiteral("FVTavoAgentiDispositivi"))->SetIndexFieldNames(QStringLiteral("IdDispositivo"));
}

TDMXzqvAgentiTipiStampanti::TDMXzqvAgentiTipiStampanti(QObject* owner, TXDatabase* database)
    : TXzqvAgentiDMArchivio(owner, database) {
  setObjectName(QStringLiteral("DMXzqvAgentiTipiStampanti"));
  CreaTabella(QStringLiteral("FVTavoTipoStampanti"))->SetIndexFieldNames(QStringLiteral("FlTipoStampante"));
}

TDMXzqvAgentiTracciatiStampa::TDMXzqvAgentiTracciatiStampa(QObject* owner, TXDatabase* database)
    : TXzqvAgentiDMArchivio(owner, database) {
  setObjectName(QStringLiteral("DMXzqvAgentiTracciatiStampa"));
  // The order keeps the rows of one printer type together, then those of one document type, by
  // section.
  CreaTabella(QStringLiteral("FVTavoTracciatiStampa"))
      ->SetIndexFieldNames(QStringLiteral("FlTipoStampante;FlTipoDocumento;Sezione"));
}

void TDMXzqvAgentiTracciatiStampa::InstallaRegole() {
  Collega(Tabella(), "FlTipoStampante", nuovo_, [this](TXField* f) { FlTipoStampanteValidate(f); });
  Tabella()->BeforePost = [this](TDataSet* ds) { BeforePost(ds); };
}

void TDMXzqvAgentiTracciatiStampa::BeforePost(TDataSet* ds) {
  // Validation runs when the field is written, so the type is checked again for a row where it was
  // not touched. Null or 0 still passes.
  ControllaTipoStampante(ds->FieldByName(QStringLiteral("FlTipoStampante")));
}
