/*
 * Prints the agents' visit rounds, one group per round with a detail line per stop, from a form
 * that takes agent and round ranges. StampaReport passes the conditions and the parameter table to
 * the base's print template, which creates the report, lets InitPars read the synthetic choice and
 * then runs it. That choice is kept in sintetica_, and the BeforePrint handlers consult it for
 * every part that belongs to the stops. In the form, a change of the parameters looks up the
 * agents' and rounds' names again.
 */
#include "agents/views/XzqvAgentiViewPGiriVisitaAgenti.h"

#include "framework/data/XDataSet.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/printing/XDBText.h"

#include <QLabel>

namespace {

using elementi::Campo;
using elementi::Etichetta;
using elementi::Casella;

}  // namespace

// The inner join leaves out a round that has no stops, while the left joins keep a stop whose
// customer or destination is missing. The stop's own flag is renamed FlUtilizzoR so that it
// doesn't clash with the round's FlUtilizzo. A visit type of 1 reads 'Ripasso'; another value,
// null included, reads 'Normale'. KGiroVisita has to stay in the fixed order ahead of NumSequenza,
// because the report groups on it and needs each round's rows together.
QStringList SQLStampaGiriVisitaAgenti() {
  return {
      QStringLiteral("SELECT G.KGiroVisita, G.IdAgente, G.IdGiroVisita, G.FlUtilizzo, G.DataCreazione, "
                     "GR.NumSequenza, GR.IdConto, GR.IdDestinazione, GR.FlTipoVisita, GR.FlUtilizzo AS FlUtilizzoR, "
                     "A.DsAgente, V.DsGiroVisita, C.RagioneSociale AS _dsCliente, D.RagioneSociale AS _DsDestinazione, "
                     "CASE WHEN GR.FlTipoVisita = 1 THEN 'Ripasso' ELSE 'Normale' END AS _DsTipoVisita"),
      QStringLiteral("FROM FVGiriVisiteT G"),
      QStringLiteral("INNER JOIN FVGiriVisiteD GR ON GR.KGiroVisita = G.KGiroVisita"),
      QStringLiteral("LEFT JOIN Agenti A ON A.IdAgente = G.IdAgente"),
      QStringLiteral("LEFT JOIN FVGiriVisite V ON V.IdGiroVisita = G.IdGiroVisita"),
      QStringLiteral("LEFT JOIN Clienti C ON C.IdConto = GR.IdConto"),
      QStringLiteral("LEFT JOIN Destinazioni D ON D.IdContoTp = 'CL' AND D.IdConto = GR.IdConto AND "
                     "D.IdDestinazione = GR.IdDestinazione"),
      QStringLiteral("{WHERE XWHERE}"),
      QStringLiteral("ORDER BY G.IdAgente, G.IdGiroVisita, G.KGiroVisita, GR.NumSequenza{, XORDERBY}")};
}

TfXzqvAgentiStampaGiriVisitaAgenti::TfXzqvAgentiStampaGiriVisitaAgenti(QObject* owner) : TfZT4ReportB(owner) {
  ppTitolo->Caption = QStringLiteral("Giri visita agenti");
  qMain->SetXSQL(SQLStampaGiriVisitaAgenti());

  // Grouping on KGiroVisita keeps two rounds apart even when they share the agent and the
  // IdGiroVisita.
  ppGroup = ppReport->AddGroup(QStringLiteral("KGiroVisita"), 12, 3);
  TXBand* h = ppGroup->Header;
  Etichetta(h, QStringLiteral("Agente:"), QRectF(0, 0.5, 14, 4.5), true);
  Campo(h, QStringLiteral("IdAgente"), QRectF(15, 0.5, 10, 4.5), true);
  Campo(h, QStringLiteral("DsAgente"), QRectF(26, 0.5, 60, 4.5));
  Etichetta(h, QStringLiteral("Giro:"), QRectF(88, 0.5, 10, 4.5), true);
  Campo(h, QStringLiteral("IdGiroVisita"), QRectF(99, 0.5, 10, 4.5), true);
  Campo(h, QStringLiteral("DsGiroVisita"), QRectF(110, 0.5, 70, 4.5));
  Etichetta(h, QStringLiteral("Obs"), QRectF(182, 0.5, 8, 4.5), true);
  Casella(h, QStringLiteral("FlUtilizzo"), QRectF(191, 0.8, 3.5, 3.5));
  // The stops' column titles sit in a region of their own so that they can be hidden together. It
  // spans 6 to 11.5 inside the header's 12, below the round's line.
  RegionInt = new TXRegion(h);
  RegionInt->UserName = QStringLiteral("RegionInt");
  RegionInt->Bounds = QRectF(0, 6, 197, 5.5);
  Etichetta(RegionInt, QStringLiteral("Cliente"), QRectF(5, 0.5, 80, 4.5), true);
  Etichetta(RegionInt, QStringLiteral("Destinazione"), QRectF(88, 0.5, 70, 4.5), true);
  Etichetta(RegionInt, QStringLiteral("Tipo visita"), QRectF(160, 0.5, 22, 4.5), true);
  Etichetta(RegionInt, QStringLiteral("Obs"), QRectF(184, 0.5, 10, 4.5), true);

  ppDetailBand->Height = 5;
  Campo(ppDetailBand, QStringLiteral("IdConto"), QRectF(5, 0.3, 16, 4.2));
  Campo(ppDetailBand, QStringLiteral("_dsCliente"), QRectF(22, 0.3, 64, 4.2));
  Campo(ppDetailBand, QStringLiteral("IdDestinazione"), QRectF(88, 0.3, 8, 4.2));
  Campo(ppDetailBand, QStringLiteral("_DsDestinazione"), QRectF(97, 0.3, 61, 4.2));
  Campo(ppDetailBand, QStringLiteral("_DsTipoVisita"), QRectF(160, 0.3, 22, 4.2));
  Casella(ppDetailBand, QStringLiteral("FlUtilizzoR"), QRectF(186, 0.6, 3.5, 3.5));
  // The handlers read sintetica_ when a part is about to print, so they follow the choice InitPars
  // makes after construction.
  ppReport->BandOf(TXBandKind::Detail)->BeforePrint = [this](TXBand& b) { b.Visible = !sintetica_; };
  RegionInt->BeforePrint = [this](TXReportComponent& c) { c.Visible = !sintetica_; };
  ppGroup->Footer->BeforePrint = [this](TXBand& b) { b.Visible = !sintetica_; };
}

void TfXzqvAgentiStampaGiriVisitaAgenti::InitPars(TDataSet* tParam) {
  // A null or closed table, a missing field and a null value all mean the analytic print; a value
  // other than 0 means synthetic. The table is only read here and its pointer is not kept.
  const TXField* f = tParam && tParam->Active() ? tParam->FindField(QStringLiteral("FlSintetica")) : nullptr;
  sintetica_ = f && !f->IsNull() && f->AsInteger() != 0;
  // The header shrinks to the round's line without the stops' titles.
  ppGroup->Header->Height = sintetica_ ? 6 : 12;
  RegionInt->Visible = !sintetica_;
  ppDetailBand->Visible = !sintetica_;
  ppGroup->Footer->Visible = !sintetica_;
}

// ---------------------------------------------------------------- the parameter form

TFXzqvAgentiViewPGiriVisitaAgenti::TFXzqvAgentiViewPGiriVisitaAgenti(TXDatabase* database, QWidget* owner)
    : TFXzqvAgentiViewPBase(QStringLiteral("Stampa schema documenti"), QStringLiteral("SFvb0106d"), database, owner) {
  setObjectName(QStringLiteral("FXzqvAgentiViewPGiriVisitaAgenti"));
  // Each Descrizione must directly follow its Edit, because the label is placed beside the last
  // edit added.
  Edit(QStringLiteral("Da agente:"), QStringLiteral("IdAgenteDa"), 50);
  _dsAgenteDa = Descrizione(QStringLiteral("_dsAgenteDa"));
  Edit(QStringLiteral("A agente:"), QStringLiteral("IdAgenteA"), 50);
  _dsAgenteA = Descrizione(QStringLiteral("_dsAgenteA"));
  Edit(QStringLiteral("Da giro visita:"), QStringLiteral("IdGiroVisitaDa"), 50);
  _dsGiroVisitaDa = Descrizione(QStringLiteral("_dsGiroVisitaDa"));
  Edit(QStringLiteral("A giro visita:"), QStringLiteral("IdGiroVisitaA"), 50);
  _dsGiroVisitaA = Descrizione(QStringLiteral("_dsGiroVisitaA"));
  Spunta(QStringLiteral("Stampa sintetica"), QStringLiteral("FlSintetica"));
  DSMain()->OnDataChange = [this](TDataSource*, TXField*) { AggiornaDescrizioni(); };
}

void TFXzqvAgentiViewPGiriVisitaAgenti::AggiornaDescrizioni() {
  // Parameters can be read only while the table is open, so a change signalled before or after
  // that is ignored.
  if (!tParam.Active()) return;
  const QString agente = QStringLiteral("SELECT DsAgente FROM Agenti WHERE IdAgente = :A");
  const QString giro = QStringLiteral("SELECT DsGiroVisita FROM FVGiriVisite WHERE IdGiroVisita = :G");
  Descrivi(_dsAgenteDa, agente, {{QStringLiteral("A"), TestoParametro("IdAgenteDa")}});
  Descrivi(_dsAgenteA, agente, {{QStringLiteral("A"), TestoParametro("IdAgenteA")}});
  // Rounds are looked up by number and agents by text, matching the types used in Condizioni. An
  // empty round is searched as 0.
  Descrivi(_dsGiroVisitaDa, giro, {{QStringLiteral("G"), InteroParametro("IdGiroVisitaDa")}});
  Descrivi(_dsGiroVisitaA, giro, {{QStringLiteral("G"), InteroParametro("IdGiroVisitaA")}});
}

QString TFXzqvAgentiViewPGiriVisitaAgenti::Condizioni() const {
  using C = TCondizioneParametro;
  // Blank agents and rounds equal to 0 set no bound. With IdAgenteDa filled, IdAgenteA blank and
  // rounds 3 to 5, three conditions remain: the agent's lower bound, G.IdGiroVisita >= 3 and
  // G.IdGiroVisita <= 5.
  return CostruisciCondizioniStampa(
      Database(), {{QStringLiteral(" G.IdAgente >= "), TestoParametro("IdAgenteDa"), C::Testo},
                   {QStringLiteral(" G.IdAgente <= "), TestoParametro("IdAgenteA"), C::Testo},
                   {QStringLiteral(" G.IdGiroVisita >= "), InteroParametro("IdGiroVisitaDa"), C::Numero},
                   {QStringLiteral(" G.IdGiroVisita <= "), InteroParametro("IdGiroVisitaA"), C::Numero}});
}

void TFXzqvAgentiViewPGiriVisitaAgenti::StampaReport() {
  // The table reaches InitPars only if the report created is a TfXzqvAgentiStampaGiriVisitaAgenti
  // or derives from it; a different class registered in its place prints with the conditions alone
  // and has to find the synthetic choice by itself.
  EseguiStampaReport<TfXzqvAgentiStampaGiriVisitaAgenti>(QStringLiteral("TfXzqvAgentiStampaGiriVisitaAgenti"),
                                                         Condizioni(), &tParam);
}
