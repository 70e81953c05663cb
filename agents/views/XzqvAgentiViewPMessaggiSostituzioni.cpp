/*
 * Prints the messages and the agent substitutions, each through a report class and a parameter
 * form. A form's StampaReport turns the parameters into WHERE text with Condizioni and passes it,
 * with the report class, to EseguiStampaReport. The report's constructor gives qMain its query and
 * lays out bands whose fields name the query's columns. Both queries sort first by the column
 * their report groups on, so aliases, ORDER BY and layout have to change together. The
 * registration function at the end makes the two forms creatable by class name.
 */
#include "agents/views/XzqvAgentiViewPMessaggiSostituzioni.h"

#include "agents/views/XzqvAgentiViste.h"
#include "framework/data/XDataSet.h"
#include "framework/data/XFields.h"
#include "framework/printing/XDBText.h"

#include <QLabel>

namespace {

using elementi::Campo;
using elementi::Etichetta;

}  // namespace

// The LEFT JOINs keep a message that has no agent, customer or destination; the joined
// descriptions are then null. The CASE gives 'Agente' for 1 and 'Cliente' for 2, while any other
// value, null included, falls to ELSE and prints as 'Tutti i dispositivi'. Destinations are
// matched on the 'CL' account type, the account and the number together, because the number is
// only looked up within its customer.
QStringList SQLStampaMessaggi() {
  return {
      QStringLiteral("SELECT M.KFVMessaggio, M.Data, M.FlTipoDestinatario, M.IdAgente, M.IdConto, M.IdDestinazione, "
                     "M.Messaggio, M.FlTipoMessaggio, M.DataScadenza, M.Mittente, M.Oggetto, "
                     "C.RagioneSociale AS _DsCliente, D.RagioneSociale AS _DsDestinazione, A.DsAgente, "
                     "CASE M.FlTipoDestinatario WHEN 1 THEN 'Agente' WHEN 2 THEN 'Cliente' ELSE 'Tutti i dispositivi' "
                     "END AS _DsDestinatario"),
      QStringLiteral("FROM FVMessaggi M"),
      QStringLiteral("LEFT JOIN Clienti C ON C.IdConto = M.IdConto"),
      QStringLiteral("LEFT JOIN Destinazioni D ON D.IdContoTp = 'CL' AND D.IdConto = M.IdConto AND "
                     "D.IdDestinazione = M.IdDestinazione"),
      QStringLiteral("LEFT JOIN Agenti A ON A.IdAgente = M.IdAgente"),
      QStringLiteral("{WHERE XWHERE}"),
      QStringLiteral("ORDER BY M.Data, M.IdAgente, M.IdConto, M.IdDestinazione{, XORDERBY}")};
}

// The date sits in the group header, so it isn't repeated per message. Each message takes three
// lines in the detail band, at tops 0.3, 5 and 10; the last ends at 10 + 4.2 = 14.2, inside the
// height of 16. A further line needs a taller band.
TfXzqvAgentiStampaMessaggi::TfXzqvAgentiStampaMessaggi(QObject* owner) : TfZT4ReportB(owner) {
  ppTitolo->Caption = QStringLiteral("Messaggi");
  qMain->SetXSQL(SQLStampaMessaggi());
  TXReportGroup* g = ppReport->AddGroup(QStringLiteral("Data"), 6, 2);
  Etichetta(g->Header, QStringLiteral("Data:"), QRectF(0, 0.5, 12, 4.5), true);
  Campo(g->Header, QStringLiteral("Data"), QRectF(13, 0.5, 30, 4.5), true);
  ppDetailBand->Height = 16;
  Campo(ppDetailBand, QStringLiteral("_DsDestinatario"), QRectF(0, 0.3, 30, 4.2));
  Campo(ppDetailBand, QStringLiteral("IdAgente"), QRectF(31, 0.3, 10, 4.2));
  Campo(ppDetailBand, QStringLiteral("DsAgente"), QRectF(42, 0.3, 45, 4.2));
  Campo(ppDetailBand, QStringLiteral("IdConto"), QRectF(88, 0.3, 16, 4.2));
  Campo(ppDetailBand, QStringLiteral("_DsCliente"), QRectF(105, 0.3, 50, 4.2));
  Campo(ppDetailBand, QStringLiteral("_DsDestinazione"), QRectF(156, 0.3, 40, 4.2));
  Etichetta(ppDetailBand, QStringLiteral("Scadenza:"), QRectF(0, 5, 15, 4.2));
  Campo(ppDetailBand, QStringLiteral("DataScadenza"), QRectF(16, 5, 25, 4.2));
  Etichetta(ppDetailBand, QStringLiteral("Mittente:"), QRectF(42, 5, 15, 4.2));
  Campo(ppDetailBand, QStringLiteral("Mittente"), QRectF(58, 5, 50, 4.2));
  Etichetta(ppDetailBand, QStringLiteral("Oggetto:"), QRectF(110, 5, 15, 4.2));
  Campo(ppDetailBand, QStringLiteral("Oggetto"), QRectF(126, 5, 70, 4.2));
  Etichetta(ppDetailBand, QStringLiteral("Messaggio:"), QRectF(0, 10, 18, 4.2));
  Campo(ppDetailBand, QStringLiteral("Messaggio"), QRectF(19, 10, 177, 4.2));
}

// One row comes out per customer row of a substitution. The LEFT JOIN on FVAgentiSostD also keeps
// a substitution without customer rows, as a single row with null customer columns. Agenti is
// joined twice, as AD for the replaced agent and AA for the replacement, so each description needs
// its own alias.
QStringList SQLStampaSostituzioneAgenti() {
  return {
      QStringLiteral("SELECT S.KSostituzione, S.IdAgenteDa, S.IdAgenteA, S.DataInizio, S.DataFine, S.FlTuttiClienti, "
                     "SR.IdConto, SR.IdDestinazione, C.RagioneSociale AS _dsCliente, D.RagioneSociale AS "
                     "_DsDestinazione, AD.DsAgente AS DsAgenteDa, AA.DsAgente AS DsAgenteA"),
      QStringLiteral("FROM FVAgentiSost S"),
      QStringLiteral("LEFT JOIN FVAgentiSostD SR ON SR.KSostituzione = S.KSostituzione"),
      QStringLiteral("LEFT JOIN Clienti C ON C.IdConto = SR.IdConto"),
      QStringLiteral("LEFT JOIN Destinazioni D ON D.IdContoTp = 'CL' AND D.IdConto = SR.IdConto AND "
                     "D.IdDestinazione = SR.IdDestinazione"),
      QStringLiteral("LEFT JOIN Agenti AD ON AD.IdAgente = S.IdAgenteDa"),
      QStringLiteral("LEFT JOIN Agenti AA ON AA.IdAgente = S.IdAgenteA"),
      QStringLiteral("{WHERE XWHERE}"),
      QStringLiteral("ORDER BY S.KSostituzione, SR.IdConto, SR.IdDestinazione{, XORDERBY}")};
}

// The header shows the substitution once, on two lines at tops 0.5 and 6: the replaced agent with
// the period, then the replacement. The second line ends at 10.5, inside the header height of 12.
// The detail band repeats for each customer row of the same KSostituzione.
TfXzqvAgentiStampaSostituzioneAgenti::TfXzqvAgentiStampaSostituzioneAgenti(QObject* owner) : TfZT4ReportB(owner) {
  ppTitolo->Caption = QStringLiteral("Sostituzioni");
  qMain->SetXSQL(SQLStampaSostituzioneAgenti());
  TXReportGroup* g = ppReport->AddGroup(QStringLiteral("KSostituzione"), 12, 2);
  TXBand* h = g->Header;
  Etichetta(h, QStringLiteral("Agente:"), QRectF(0, 0.5, 14, 4.5), true);
  Campo(h, QStringLiteral("IdAgenteDa"), QRectF(15, 0.5, 10, 4.5), true);
  Campo(h, QStringLiteral("DsAgenteDa"), QRectF(26, 0.5, 50, 4.5));
  Etichetta(h, QStringLiteral("Validità dal:"), QRectF(78, 0.5, 20, 4.5), true);
  Campo(h, QStringLiteral("DataInizio"), QRectF(99, 0.5, 22, 4.5));
  Etichetta(h, QStringLiteral("Al:"), QRectF(123, 0.5, 6, 4.5), true);
  Campo(h, QStringLiteral("DataFine"), QRectF(130, 0.5, 22, 4.5));
  Etichetta(h, QStringLiteral("Sostituito da:"), QRectF(0, 6, 22, 4.5), true);
  Campo(h, QStringLiteral("IdAgenteA"), QRectF(23, 6, 10, 4.5), true);
  Campo(h, QStringLiteral("DsAgenteA"), QRectF(34, 6, 50, 4.5));
  // The flag is drawn as a box instead of a number, so the component is set up by hand and not
  // through Campo. It spans 150 to 153.5, which leaves a gap before its caption at 155.
  auto* tutti = new TXCheckBox(h);
  tutti->UserName = QStringLiteral("FlTuttiClienti");
  tutti->Bounds = QRectF(150, 6.8, 3.5, 3.5);
  tutti->DataField = QStringLiteral("FlTuttiClienti");
  Etichetta(h, QStringLiteral("Tutti i clienti"), QRectF(155, 6, 40, 4.5));
  ppDetailBand->Height = 5;
  Etichetta(ppDetailBand, QStringLiteral("Cliente"), QRectF(5, 0.3, 12, 4.2));
  Campo(ppDetailBand, QStringLiteral("IdConto"), QRectF(18, 0.3, 16, 4.2));
  Campo(ppDetailBand, QStringLiteral("_dsCliente"), QRectF(35, 0.3, 60, 4.2));
  Etichetta(ppDetailBand, QStringLiteral("Destinazione"), QRectF(97, 0.3, 20, 4.2));
  Campo(ppDetailBand, QStringLiteral("IdDestinazione"), QRectF(118, 0.3, 8, 4.2));
  Campo(ppDetailBand, QStringLiteral("_DsDestinazione"), QRectF(127, 0.3, 69, 4.2));
}

// ---------------------------------------------------------------- the parameter forms

TFXzqvAgentiViewPMessaggi::TFXzqvAgentiViewPMessaggi(TXDatabase* database, QWidget* owner)
    : TFXzqvAgentiViewPBase(QStringLiteral("Stampa messaggi"), QStringLiteral("sfvb0111d"), database, owner) {
  setObjectName(QStringLiteral("FXzqvAgentiViewPMessaggi"));
  Edit(QStringLiteral("Da data:"), QStringLiteral("DataDa"), 100);
  Edit(QStringLiteral("A data:"), QStringLiteral("DataA"), 100);
  Edit(QStringLiteral("Agente:"), QStringLiteral("IdAgente"), 50);
  Edit(QStringLiteral("Cliente:"), QStringLiteral("IdConto"), 90);
  Edit(QStringLiteral("Destinazione:"), QStringLiteral("IdDestinazione"), 50);
}

// The period is inclusive at both ends, while agent, customer and destination must match exactly.
// Each entry joins a condition's text, the parameter's value and the kind that says how the value
// is written into SQL. The M. prefix is the alias of FVMessaggi in SQLStampaMessaggi, so renaming
// it there breaks these conditions.
QString TFXzqvAgentiViewPMessaggi::Condizioni() const {
  using C = TCondizioneParametro;
  return CostruisciCondizioniStampa(
      Database(), {{QStringLiteral(" M.Data >= "), DataParametro("DataDa"), C::Data},
                   {QStringLiteral(" M.Data <= "), DataParametro("DataA"), C::Data},
                   {QStringLiteral(" M.IdAgente = "), TestoParametro("IdAgente"), C::Testo},
                   {QStringLiteral(" M.IdConto = "), TestoParametro("IdConto"), C::Testo},
                   {QStringLiteral(" M.IdDestinazione = "), InteroParametro("IdDestinazione"), C::Numero}});
}

// The report class is given both as template argument and as text; the two have to name the same
// class when one is changed.
void TFXzqvAgentiViewPMessaggi::StampaReport() {
  EseguiStampaReport<TfXzqvAgentiStampaMessaggi>(QStringLiteral("TfXzqvAgentiStampaMessaggi"), Condizioni());
}

TFXzqvAgentiViewPSostituzioneAgenti::TFXzqvAgentiViewPSostituzioneAgenti(TXDatabase* database, QWidget* owner)
    : TFXzqvAgentiViewPBase(QStringLiteral("Stampa sostituzioni"), QStringLiteral("sfvb0112d"), database, owner) {
  setObjectName(QStringLiteral("FXzqvAgentiViewPSostituzioneAgenti"));
  Edit(QStringLiteral("Da Agente:"), QStringLiteral("IdAgenteDa"), 50);
  _dsAgenteDa = Descrizione(QStringLiteral("_dsAgenteDa"));
  Edit(QStringLiteral("A Agente:"), QStringLiteral("IdAgenteA"), 50);
  _dsAgenteA = Descrizione(QStringLiteral("_dsAgenteA"));
  // Any change in the parameter record looks up both descriptions again, whichever field changed,
  // so the labels follow the codes as they are entered or cleared.
  DSMain()->OnDataChange = [this](TDataSource*, TXField*) {
    // With the parameter table closed there are no codes to look up, so the labels stay as they
    // are.
    if (!tParam.Active()) return;
    // Both look-ups share this text and differ only in the value bound to :A. Binding keeps a code
    // with an apostrophe from breaking the statement.
    const QString sql = QStringLiteral("SELECT DsAgente FROM Agenti WHERE IdAgente = :A");
    Descrivi(_dsAgenteDa, sql, {{QStringLiteral("A"), TestoParametro("IdAgenteDa")}});
    Descrivi(_dsAgenteA, sql, {{QStringLiteral("A"), TestoParametro("IdAgenteA")}});
  };
}

QString TFXzqvAgentiViewPSostituzioneAgenti::Condizioni() const {
  // Both codes bound the replaced agent, in quotes without the Unicode prefix.
  using C = TCondizioneParametro;
  // The parameter IdAgenteA is the upper end of the range, not the column of the same name. With
  // A01 and A05 entered, the conditions are S.IdAgenteDa >= 'A01' and S.IdAgenteDa <= 'A05'.
  // S.IdAgenteA, the replacement, is not restricted at all.
  return CostruisciCondizioniStampa(
      Database(), {{QStringLiteral(" S.IdAgenteDa >= "), TestoParametro("IdAgenteDa"), C::TestoSemplice},
                   {QStringLiteral(" S.IdAgenteDa <= "), TestoParametro("IdAgenteA"), C::TestoSemplice}});
}

void TFXzqvAgentiViewPSostituzioneAgenti::StampaReport() {
  EseguiStampaReport<TfXzqvAgentiStampaSostituzioneAgenti>(QStringLiteral("TfXzqvAgentiStampaSostituzioneAgenti"),
                                                           Condizioni());
}

// The names registered here carry the leading T of the class, whereas the forms' object names drop
// it. Each form is built inside its lambda, so this function itself creates none.
void RegistraStampeMessaggiSostituzioni() {
  RegistraVistaAgentiDBSeManca(QStringLiteral("TFXzqvAgentiViewPMessaggi"),
                               [] { return XCreaVista<TFXzqvAgentiViewPMessaggi>(); });
  RegistraVistaAgentiDBSeManca(QStringLiteral("TFXzqvAgentiViewPSostituzioneAgenti"),
                               [] { return XCreaVista<TFXzqvAgentiViewPSostituzioneAgenti>(); });
}
