/*
 * Keeps the rules of the FVClienti rows, keyed by customer and destination, and reads the
 * descriptions and visit rounds shown beside them. Opening the table runs InstallaRegole, which
 * ties field handlers and dataset events to the methods below. A new row takes its defaults in
 * NewRecord, and BeforePost repeats the customer, destination and causal checks before the save.
 * ChiaveManutenzione and the global RecordCTRLK carry a key into a new row until AfterPost empties
 * them. A scroll reopens the rounds query and passes the kind of document to OnRicercaCausale.
 */
#include "agents/views/XzqvAgentiDMClienti.h"
#include "agents/views/ViewsMessages.h"

#include <QRegularExpression>
#include <cmath>

#include "agents/views/FieldReads.h"
#include "agents/views/XzqvAgentiOpzioni.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.h"
#include "framework/controls/KDBCtrls.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/data/XTable.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"

#include <QRegularExpression>
#include <cmath>

namespace {

using campi::Collega;
// Writes a default only when the dataset has the field, so a missing column is skipped without an
// error. An int variant goes through SetAsInteger, anything else is written as text.
void Imposta(TDataSet* ds, const char* campo, const QVariant& valore) {
  if (TXField* f = ds->FindField(QLatin1String(campo))) {
    if (valore.typeId() == QMetaType::Int)
      f->SetAsInteger(valore.toInt());
    else
      f->SetAsString(valore.toString());
  }
}
// The causal table of a usual-document kind (empty: none).
QString TabellaCausali(int tipo) {
  // Kind 3 and the -1 used for a kind not set both end in the default; DsCausale takes the empty
  // name as nothing to query.
  switch (tipo) {
    case 0: return QStringLiteral("CausaliBolleCli");
    case 1: return QStringLiteral("CausaliFattCli");
    case 2: return QStringLiteral("CausaliOrdCli");
    case 4: return QStringLiteral("CausaliOffCli");
    default: return QString();
  }
}

}  // namespace

// ---------------------------------------------------------------- mobile rows

TXzqvAgentiDMClienti::TXzqvAgentiDMClienti(QObject* owner, TXDatabase* database)
    : TXzqvAgentiDMArchivio(owner, database) {
  setObjectName(QStringLiteral("DMXzqvAgentiClienti"));
  TXTable* t = CreaTabella(QStringLiteral("FVClienti"));
  // One customer can have several rows, one for each destination, with 0 for the row without one.
  t->SetIndexFieldNames(QStringLiteral("IdConto;IdDestinazione"));
  t->SetUsaDuplicaRecord(true);
  qGiriVisita_ = new TXQuery(this);
  qGiriVisita_->SetName(QStringLiteral("qGiriVisita"));
  qGiriVisita_->SetSQLConnection(&Database());
  qGiriVisita_->SetSQL(SQLGiriVisita());
  // Takes a hand-over already pending when the module is built; NewRecord looks again, since one
  // may also arrive later.
  if (RecordCTRLK.Flag) ChiaveManutenzione = RecordCTRLK.Id.toString();
}

// Defined here because the header only declares TDMIBbas, and the unique_ptr needs the complete
// type to delete it.
TXzqvAgentiDMClienti::~TXzqvAgentiDMClienti() = default;

void TXzqvAgentiDMClienti::InstallaRegole() {
  TDataSet* t = Tabella();
  Collega(t, "IdConto", nuovo_, [this](TXField* f) { IdContoValidate(f); });
  Collega(t, "IdDestinazione", nuovo_, [this](TXField* f) { IdDestinazioneValidate(f); });
  Collega(t, "IdCausale", nuovo_, [this](TXField* f) { IdCausaleValidate(f); });
  // The empty argument means no validation: a new kind is accepted as it is, and only its effects
  // on the causal are handled.
  Collega(t, "FlDocAbituale", nuovo_, {}, [this](TXField* f) { FlDocAbitualeChange(f); });
  // The field keeps the number while the user sees and types hh:mm; the two functions must stay
  // exact inverses of each other.
  for (const char* ora : {"OraVisita01Da", "OraVisita01A", "OraVisita02Da", "OraVisita02A"})
    if (TXField* f = t->FindField(QLatin1String(ora))) {
      f->OnGetText = [](TXField* campo, QString& testo, bool) { testo = TestoOraVisita(campo->GetData()); };
      f->OnSetText = [](TXField* campo, const QString& testo) { campo->SetData(OraVisitaDaTesto(testo)); };
    }
  t->OnNewRecord = [this](TDataSet* ds) { NewRecord(ds); };
  t->BeforePost = [this](TDataSet* ds) { BeforePost(ds); };
  t->AfterPost = [this](TDataSet* ds) { AfterPost(ds); };
  t->AfterScroll = [this](TDataSet* ds) { AfterScroll(ds); };
}

QString TXzqvAgentiDMClienti::TestoOraVisita(const QVariant& valore) {
  if (valore.isNull() || !valore.isValid()) return QString();
  // Rounding is needed because the product can fall just short of the whole number: 00:29 is
  // stored as 0.29, and 0.29 * 100 gives 28.999999999999996, which a plain cut would show as
  // 00:28. For 8.3 the result is 830, split into 8 and 30.
  const long long centesimi = std::llround(valore.toDouble() * 100);
  return QStringLiteral("%1:%2")
      .arg(centesimi / 100, 2, 10, QLatin1Char('0'))
      .arg(centesimi % 100, 2, 10, QLatin1Char('0'));
}

QVariant TXzqvAgentiDMClienti::OraVisitaDaTesto(const QString& testo) {
  const QString t = testo.trimmed();
  if (t.isEmpty()) return QVariant();
  // One or two digits, then optionally a separator with one or two more. Texts such as "830" or
  // "8:" do not match, so the hour stays -1 and the range check below refuses them.
  static const QRegularExpression forma(QStringLiteral("^(\\d{1,2})(?:([:.,])(\\d{1,2}))?$"));
  const QRegularExpressionMatch m = forma.match(t);
  const int ore = m.hasMatch() ? m.captured(1).toInt() : -1;
  // After a decimal sign one digit is tens of minutes, as the stored 8.3 is 08:30.
  const QString min = m.captured(3);
  const bool decimale = m.captured(2) == QLatin1String(".") || m.captured(2) == QLatin1String(",");
  // "8.3" and "8,3" give 30 minutes, "8:3" gives 3 and "8.05" gives 5; a missing part counts as 0.
  const int minuti = min.isEmpty() ? 0 : (decimale && min.size() == 1) ? min.toInt() * 10 : min.toInt();
  if (ore < 0 || ore > 23 || minuti > 59)
    throw XException(QStringLiteral("Ora non valida: \"%1\". Indicare l'ora come hh:mm (per esempio 08:30).").arg(t));
  // 08:30 becomes 8 + 30 / 100.0 = 8.3, the form TestoOraVisita reads back.
  return QVariant(double(ore) + minuti / 100.0);
}

void TXzqvAgentiDMClienti::DividiChiaveManutenzione(const QString& chiave, QString& conto, int& destinazione) {
  destinazione = 0;
  const int sep = chiave.indexOf(u';');
  if (sep < 0) {
    conto = chiave;
    return;
  }
  // The cut is at the first semicolon, and the rest must be one whole number: "C0003;3;4" leaves
  // "3;4", which does not convert, so the destination is 0.
  conto = chiave.left(sep);
  bool ok = false;
  const int n = chiave.mid(sep + 1).trimmed().toInt(&ok);
  destinazione = ok ? n : 0;
}

// Narrower than TabellaCausali: kinds 2 and 4 have a table for the description but no search here.
QString TXzqvAgentiDMClienti::DescrittoreRicercaCausale(int flDocAbituale) {
  if (flDocAbituale == 0) return QStringLiteral("CausaliBolleCli");
  if (flDocAbituale == 1) return QStringLiteral("CausaliFattCli");
  return QString();
}

QString TXzqvAgentiDMClienti::DsTipoVisita(int flTipoVisita) {
  if (flTipoVisita == 0) return QStringLiteral("Normale");
  if (flTipoVisita == 1) return QStringLiteral("Ripasso");
  return QString();
}

QString TXzqvAgentiDMClienti::FiltroDestinazioni(const QString& conto) const {
  // The filter is plain text without parameters, so the account has to be quoted by the database
  // as a literal.
  return QStringLiteral("Destinazioni.IdContoTp = 'CL' AND Destinazioni.IdConto = ") +
         Database().LetteraleSQLUnicode(conto);
}

QStringList TXzqvAgentiDMClienti::SQLGiriVisita() {
  // The CASE repeats the texts of DsTipoVisita, so a change of wording belongs in both. The inner
  // joins leave out a round whose agent or round code no longer exists.
  return {
      QStringLiteral("SELECT T.IdAgente, A.DsAgente, T.IdGiroVisita, G.DsGiroVisita, G.Ordinamento, D.NumSequenza, "
                     "D.FlTipoVisita,"),
      QStringLiteral("  CASE D.FlTipoVisita WHEN 0 THEN 'Normale' WHEN 1 THEN 'Ripasso' ELSE '' END AS _dsTipoVisita"),
      QStringLiteral("FROM FVGiriVisiteD D"),
      QStringLiteral("INNER JOIN FVGiriVisiteT T ON T.KGiroVisita = D.KGiroVisita"),
      QStringLiteral("INNER JOIN Agenti A ON A.IdAgente = T.IdAgente"),
      QStringLiteral("INNER JOIN FVGiriVisite G ON G.IdGiroVisita = T.IdGiroVisita"),
      QStringLiteral("WHERE D.IdConto = :IdConto AND D.IdDestinazione = :IdDestinazione"),
      QStringLiteral("ORDER BY G.Ordinamento, T.IdAgente, T.KGiroVisita, D.NumSequenza")};
}

// Expects a COUNT(*) statement; a result that is null or missing converts to 0 and so counts as
// not found.
bool TXzqvAgentiDMClienti::Esiste(const QString& sql, const QVariantMap& parametri) {
  return Database().ScalarValue(sql, parametri).toInt() > 0;
}

QString TXzqvAgentiDMClienti::DsCliente(const QString& conto) {
  if (conto.isEmpty()) return QString();
  return Database()
      .ScalarValue(QStringLiteral("SELECT RagioneSociale FROM Clienti WHERE IdConto = :IdConto"),
                   {{QStringLiteral("IdConto"), conto}})
      .toString();
}

QString TXzqvAgentiDMClienti::DsDestinazione(const QString& conto, int destinazione) {
  // Destination 0 means the row has none, so there is nothing to look up.
  if (conto.isEmpty() || destinazione == 0) return QString();
  return Database()
      .ScalarValue(
          QStringLiteral("SELECT RagioneSociale FROM Destinazioni WHERE IdContoTp = 'CL' AND IdConto = :IdConto "
                         "AND IdDestinazione = :IdDestinazione"),
          {{QStringLiteral("IdConto"), conto}, {QStringLiteral("IdDestinazione"), destinazione}})
      .toString();
}

QString TXzqvAgentiDMClienti::DsGruppoCliente(const QString& gruppo) {
  if (gruppo.isEmpty()) return QString();
  return Database()
      .ScalarValue(QStringLiteral("SELECT DsGruppoCliente FROM FVGruppiClienti WHERE IdGruppoCliente = :Gruppo"),
                   {{QStringLiteral("Gruppo"), gruppo}})
      .toString();
}

QString TXzqvAgentiDMClienti::DsCausale(int flDocAbituale, const QString& causale) {
  const QString tabella = TabellaCausali(flDocAbituale);
  if (tabella.isEmpty() || causale.isEmpty()) return QString();
  // The table name comes from the fixed list above, never from the user.
  return Database()
      .ScalarValue(QStringLiteral("SELECT DsCausale FROM %1 WHERE IdCausale = :IdCausale").arg(tabella),
                   {{QStringLiteral("IdCausale"), causale}})
      .toString();
}

QString TXzqvAgentiDMClienti::DsCausaleDocumentoAbituale() {
  TXTable* t = Tabella();
  if (!t->Active()) return QString();
  const int tipo = InteroCampoSeAperto(t, "FlDocAbituale", -1);
  // Only the two kinds the frame searches have a description here.
  if (tipo != 0 && tipo != 1) return QString();
  return DsCausale(tipo, TestoCampoSeAperto(t, "IdCausale"));
}

TDMIBbas& TXzqvAgentiDMClienti::RegoleBase() {
  // The shared rules module is preferred. Otherwise a private one is built at the first need on
  // this module's database and kept in regole_ for later calls.
  if (DMIBbas) return *DMIBbas;
  if (!regole_) {
    regole_ = std::make_unique<TDMIBbas>();
    regole_->SetDatabase(&Database());
  }
  return *regole_;
}

void TXzqvAgentiDMClienti::Rifiuta(const QString& messaggio) {
  MostraMessaggio(messaggio, mtInformation, {mbOK});
  throw EAbort();
}

void TXzqvAgentiDMClienti::NewRecord(TDataSet* ds) {
  // A hand-over without text does not overwrite a key set earlier in ChiaveManutenzione.
  if (RecordCTRLK.Flag && !RecordCTRLK.Id.toString().isEmpty()) ChiaveManutenzione = RecordCTRLK.Id.toString();
  if (!ChiaveManutenzione.isEmpty()) {
    QString conto;
    int destinazione = 0;
    DividiChiaveManutenzione(ChiaveManutenzione, conto, destinazione);
    Imposta(ds, "IdConto", conto);
    Imposta(ds, "IdDestinazione", destinazione);
  }
  Imposta(ds, "FlVariaPrezzi", OpzioneAgentiIntera(QStringLiteral("FlVariaPrezzi")));
  Imposta(ds, "FlVariaSconti", OpzioneAgentiIntera(QStringLiteral("FlVariaSconti")));
  const int tipo = OpzioneAgentiIntera(QStringLiteral("FlDocAbituale"));
  // The kind is written before the causal: FlDocAbitualeChange empties the causal, and
  // IdCausaleValidate judges it by the kind already in the row, so the reverse order could lose
  // the default.
  Imposta(ds, "FlDocAbituale", tipo);
  QString causale;
  // Only kinds 0 and 1 have a default causal; with another kind the field is set to empty text.
  if (tipo == 0) causale = OpzioneAgenti(QStringLiteral("IdCausaleDDT"));
  if (tipo == 1) causale = OpzioneAgenti(QStringLiteral("IdCausaleFAT"));
  Imposta(ds, "IdCausale", causale);
}

void TXzqvAgentiDMClienti::IdContoValidate(TXField* campo) {
  const QString conto = campo->AsString();
  // An empty code gets no early exit here; it is searched like any other and refused when no
  // customer has it.
  if (!Esiste(QStringLiteral("SELECT COUNT(*) FROM Clienti WHERE IdConto = :IdConto"),
              {{QStringLiteral("IdConto"), conto}}))
    Rifiuta(QStringLiteral("Codice Cliente non valido"));
}

void TXzqvAgentiDMClienti::IdDestinazioneValidate(TXField* campo) {
  // Null and 0 both mean no destination and pass without a lookup.
  const int destinazione = campo->IsNull() ? 0 : campo->AsInteger();
  if (destinazione == 0) return;
  // The lookup is found once and kept: the base module's when there is one, else the one Lookup
  // returns.
  if (!lkDestinazioni_)
    lkDestinazioni_ = DMIBase && DMIBase->lkDestinazioni
                          ? DMIBase->lkDestinazioni
                          : Lookup(QStringLiteral("lkDestinazioni"), QStringLiteral("Destinazioni"));
  // The rule shows its own message.
  if (!RegoleBase().TestDestinazione(lkDestinazioni_, QStringLiteral("CL"), TestoCampoSeAperto(Tabella(), "IdConto"),
                                     destinazione, 0, -1))
    throw EAbort();
}

// An empty causal passes with any kind, and a filled one is refused when the kind is -1. For kinds
// 0 and 1 it must exist in the kind's own table, so with kind 1 it is searched in CausaliFattCli;
// other kinds pass without a search.
void TXzqvAgentiDMClienti::ControllaCausale(int tipo, const QString& causale) {
  if (causale.isEmpty()) return;
  if (tipo == -1)
    Rifiuta(QStringLiteral(
        "Se il Tipo documento abituale non è definito la Causale documento non deve essere valorizzata"));
  if (tipo != 0 && tipo != 1) return;
  const QString tabella = TabellaCausali(tipo);
  if (!Esiste(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE IdCausale = :IdCausale").arg(tabella),
              {{QStringLiteral("IdCausale"), causale}}))
    Rifiuta(QStringLiteral("Causale documento abituale non valida"));
}

void TXzqvAgentiDMClienti::IdCausaleValidate(TXField* campo) {
  ControllaCausale(InteroCampoSeAperto(Tabella(), "FlDocAbituale", -1), campo->AsString());
}

void TXzqvAgentiDMClienti::FlDocAbitualeChange(TXField* campo) {
  TXField* causale = Tabella()->FieldByName(QStringLiteral("IdCausale"));
  // A causal belongs to the table of its kind, so the old one means nothing after a change.
  // Writing the empty text is not refused, as ControllaCausale lets it pass.
  if (!causale->AsString().isEmpty()) causale->SetAsString(QString());
  if (OnRicercaCausale) OnRicercaCausale(campo->IsNull() ? -1 : campo->AsInteger());
}

void TXzqvAgentiDMClienti::BeforePost(TDataSet* ds) {
  const QString conto = TestoCampoSeAperto(ds, "IdConto");
  const int destinazione = InteroCampoSeAperto(ds, "IdDestinazione");
  // Only an insert looks for the key, since a row being edited is already stored and would find
  // itself.
  if (ds->State() == dsInsert &&
      Esiste(QStringLiteral(
                 "SELECT COUNT(*) FROM FVClienti WHERE IdConto = :IdConto AND IdDestinazione = :IdDestinazione"),
             {{QStringLiteral("IdConto"), conto}, {QStringLiteral("IdDestinazione"), destinazione}}))
    throw XException(viewsmsg::kClienteDestinazioneGiaPresente);
  // The field rules hold also for values the user did not type (a maintenance key, a default).
  IdContoValidate(ds->FieldByName(QStringLiteral("IdConto")));
  IdDestinazioneValidate(ds->FieldByName(QStringLiteral("IdDestinazione")));
  // The values are read from the dataset being posted, so a kind changed after the causal is
  // judged together with it.
  ControllaCausale(InteroCampoSeAperto(ds, "FlDocAbituale", -1), TestoCampoSeAperto(ds, "IdCausale"));
}

void TXzqvAgentiDMClienti::AfterPost(TDataSet*) {
  // A maintenance key fills one record only.
  ChiaveManutenzione.clear();
  // The hand-over must go together with the key: NewRecord copies RecordCTRLK into
  // ChiaveManutenzione again, and the next new row would repeat the same customer.
  RecordCTRLK.Id = QVariant();
  RecordCTRLK.Flag = false;
}

void TXzqvAgentiDMClienti::AfterScroll(TDataSet* ds) {
  if (OnRicercaCausale) OnRicercaCausale(InteroCampoSeAperto(ds, "FlDocAbituale", -1));
  AggiornaGiriVisita();
}

void TXzqvAgentiDMClienti::AggiornaGiriVisita() {
  TXTable* t = Tabella();
  // Closing comes first, so the rounds of the previous row do not stay visible when the table is
  // closed, and the new parameters take effect at the reopening.
  qGiriVisita_->Close();
  if (!t->Active()) return;
  if (TXParam* p = qGiriVisita_->ParamByName(QStringLiteral("IdConto"))) p->SetValue(TestoCampoSeAperto(t, "IdConto"));
  if (TXParam* p = qGiriVisita_->ParamByName(QStringLiteral("IdDestinazione")))
    p->SetValue(InteroCampoSeAperto(t, "IdDestinazione"));
  qGiriVisita_->Open();
}

// ---------------------------------------------------------------- groups

TXzqvAgentiDMGruppiClienti::TXzqvAgentiDMGruppiClienti(QObject* owner, TXDatabase* database)
    : TXzqvAgentiDMArchivio(owner, database) {
  setObjectName(QStringLiteral("DMXzqvAgentiGruppiClienti"));
  // The groups are read in the order of their code.
  CreaTabella(QStringLiteral("FVGruppiClienti"))->SetIndexFieldNames(QStringLiteral("IdGruppoCliente"));
}
