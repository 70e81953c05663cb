/*
 * Prints the agents' list: a parameter form collects an agent range and a synthetic choice, and a
 * report lays out one group per agent. StampaReport builds the WHERE text, creates the report,
 * hands it the synthetic choice through InitPars and then runs it. The analytic kind adds a
 * settings region and a subreport whose own query is reopened for the agent being printed. Coded
 * values and causal descriptions are worked out in BeforePrint handlers, since they depend on the
 * current record and on the connection qMain has by then.
 */
#include "agents/views/XzqvAgentiViewPAgenti.h"

#include "agents/views/FieldReads.h"
#include "agents/views/XzqvAgentiDMAgentiVista.h"
#include "framework/controls/KCtrlsRules.h"
#include "framework/controls/KDBEdit.h"
#include "framework/controls/KDBFieldControls.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XDizionario.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/printing/XDBText.h"

#include <QGridLayout>
#include <QLabel>
#include <memory>

namespace {

using elementi::Campo;
using elementi::Etichetta;
using elementi::Casella;
// The agents module's one rule of a causal's description.
QString DsCausale(TXDatabase* db, int tipo, const QString& causale, bool dettaglio) {
  // A missing connection, an empty causal and a failed look-up all give an empty text, so a
  // description that can't be found doesn't stop the print.
  if (!db || causale.isEmpty()) return QString();
  try {
    return TXzqvAgentiDMAgentiVista::DsCausale(*db, tipo, causale, dettaglio);
  } catch (const std::exception&) {
    return QString();
  }
}

// Turns a stored code into the text the dictionary's value list pairs with it. Values and items
// run in parallel, so the position of the code in values picks the item: with values 0, 1, 2 the
// code 2 takes items[2]. Without a connection, a definition, a list or a match, the number itself
// is returned.
QString TestoCodificato(TXDatabase* db, const QString& tabella, const QString& campo, int valore) {
  if (!db) return QString::number(valore);
  const auto def = GetTabellaDef(*db, tabella, QStringLiteral(".deft"));
  const TXRigoTabDef* c = def ? def->GetCampo(campo) : nullptr;
  QStringList values, items;
  if (c && DividiListaValori(dizionario::GetListaValori(def.get(), campo), values, items)) {
    const int i = int(values.indexOf(QString::number(valore)));
    if (i >= 0 && i < items.size()) return items[i];
  }
  return QString::number(valore);
}

// The analytic layout derives from this height: 30 passes 30 and 24 to RegioneAnalitica and puts
// the top of srCausali at 25, just under the last check box row, which ends at 24.3. One more row
// needs a larger value.
constexpr double kAltezzaAnaliticaAgenti = 30;

}  // namespace

// Condizioni filters on the alias A, so the two must change together. The left joins keep an agent
// whose vehicle, list or causal is missing, and MIN makes the account sub-select yield a single
// value even if Conti has several rows for one IdConto.
QStringList SQLStampaAgenti() {
  // The account's name from the chart of accounts (Conti keeps it in DsConto).
  return {QStringLiteral("SELECT A.*, AG.DsAgente, M.DsAutomezzo, L.DsListaArticoli, "
                         "( SELECT MIN(C.DsConto) FROM Conti C WHERE C.IdConto = A.IdContoIncassi ) AS dsContoIncassi, "
                         "CC.DsCausale AS dsCausaleIncassi"),
          QStringLiteral("FROM FVAgenti A"),
          QStringLiteral("LEFT JOIN Agenti AG ON AG.IdAgente = A.IdAgente"),
          QStringLiteral("LEFT JOIN FVAutomezzi M ON M.IdAutomezzo = A.IdAutomezzo"),
          QStringLiteral("LEFT JOIN FVListeArticoli L ON L.IdListaArticoli = A.IdListaArticoli"),
          QStringLiteral("LEFT JOIN CausaliContab CC ON CC.IdCausale = A.IdCausaleRegInc"),
          QStringLiteral("{WHERE XWHERE}"),
          QStringLiteral("{ORDER BY XORDERBY}")};
}

TfXzqvAgentiStampaAgenti::TfXzqvAgentiStampaAgenti(QObject* owner) : TXzqvAgentiStampaElenco(owner) {
  ppTitolo->Caption = QStringLiteral("Agenti");
  qMain->SetXSQL(SQLStampaAgenti());
  ppGroup = ppReport->AddGroup(QStringLiteral("IdAgente"), 10, 2);
  TXBand* h = ppGroup->Header;
  Etichetta(h, QStringLiteral("Agente"), QRectF(0, 0.3, 16, 4));
  Campo(h, QStringLiteral("IdAgente"), QRectF(16, 0.3, 10, 4), true);
  Campo(h, QStringLiteral("DsAgente"), QRectF(27, 0.3, 70, 4));
  Etichetta(h, QStringLiteral("Obs"), QRectF(186, 0.3, 7, 4));
  Casella(h, QStringLiteral("FlUtilizzo"), QRectF(193, 0.6, 3.5, 3.5));
  Etichetta(h, QStringLiteral("Automezzo"), QRectF(0, 5, 16, 4));
  Campo(h, QStringLiteral("IdAutomezzo"), QRectF(16, 5, 10, 4));
  Campo(h, QStringLiteral("DsAutomezzo"), QRectF(27, 5, 60, 4));
  Etichetta(h, QStringLiteral("Lista"), QRectF(98, 5, 12, 4));
  Campo(h, QStringLiteral("IdListaArticoli"), QRectF(110, 5, 10, 4));
  Campo(h, QStringLiteral("DsListaArticoli"), QRectF(121, 5, 64, 4));

  RegionAnalitica = RegioneAnalitica(kAltezzaAnaliticaAgenti, kAltezzaAnaliticaAgenti - 6);
  const char* spunte[][2] = {{"Consenti variazione prezzi", "FlVariaPrezzi"},
                             {"Consenti variazione pagamento", "FlVariaPagamento"},
                             {"Consenti variazione tipo documento", "FlVariaTipoDocumento"},
                             {"Esporta tutti i clienti", "FlTuttiIClienti"},
                             {"Consenti inserimento nuovi clienti", "FlNuoviClienti"},
                             {"Gestione magazzino", "FlGestioneMagazzino"}};
  double y = 0.3;
  for (const auto& s : spunte) {
    Casella(RegionAnalitica, QLatin1String(s[1]), QRectF(16, y + 0.3, 3.5, 3.5));
    Etichetta(RegionAnalitica, QString::fromUtf8(s[0]), QRectF(21, y, 60, 4));
    y += 4;
  }
  auto* documento = Etichetta(RegionAnalitica, QString(), QRectF(85, 0.3, 112, 4));
  // The same causal code is described according to its document type, so tipo feeds both the coded
  // text and the causal look-up.
  documento->BeforePrint = [this, documento](TXReportComponent&) {
    const int tipo = InteroCampoSeAperto(qMain, "FlDocAbituale", -1);
    documento->Caption =
        QStringLiteral("Documento abituale: ") +
        TestoCodificato(qMain->Database(), QStringLiteral("FVAgenti"), QStringLiteral("FlDocAbituale"), tipo) +
        QStringLiteral("  ") + TestoCampoSeAperto(qMain, "IdCausale") + QStringLiteral(" ") +
        DsCausale(qMain->Database(), tipo, TestoCampoSeAperto(qMain, "IdCausale"), false);
  };
  auto* gestione = Etichetta(RegionAnalitica, QString(), QRectF(85, 4.3, 112, 4));
  gestione->BeforePrint = [this, gestione](TXReportComponent&) {
    gestione->Caption =
        QStringLiteral("Tipo gestione: ") +
        TestoCodificato(qMain->Database(), QStringLiteral("FVAgenti"), QStringLiteral("FlTipoGestione"),
                        InteroCampoSeAperto(qMain, "FlTipoGestione")) +
        QStringLiteral("   Controllo giacenza: ") +
        TestoCodificato(qMain->Database(), QStringLiteral("FVAgenti"), QStringLiteral("FlControlloGiacenza"),
                        InteroCampoSeAperto(qMain, "FlControlloGiacenza"));
  };
  Etichetta(RegionAnalitica, QStringLiteral("Causale incassi:"), QRectF(85, 8.3, 25, 4));
  Campo(RegionAnalitica, QStringLiteral("IdCausaleRegInc"), QRectF(111, 8.3, 10, 4));
  Campo(RegionAnalitica, QStringLiteral("dsCausaleIncassi"), QRectF(122, 8.3, 75, 4));
  Etichetta(RegionAnalitica, QStringLiteral("Conto incassi:"), QRectF(85, 12.3, 25, 4));
  Campo(RegionAnalitica, QStringLiteral("IdContoIncassi"), QRectF(111, 12.3, 16, 4));
  Campo(RegionAnalitica, QStringLiteral("dsContoIncassi"), QRectF(128, 12.3, 69, 4));

  // The causals have a query of their own, which reaches the child report through dsCausali and
  // plCausali. It stays closed here because the agent is known only while printing.
  qCausali = new TXQuery(this);
  qCausali->SetName(QStringLiteral("qCausali"));
  qCausali->SetSQL({QStringLiteral("SELECT IdAgente, FlTipoDocumento, IdCausale, FlUtilizzo FROM FVAgentiCausali"),
                    QStringLiteral("WHERE IdAgente = :IdAgente ORDER BY FlTipoDocumento, IdCausale")});
  dsCausali = new TXDataSource(qCausali);
  plCausali = new TXDBPipeline(this);
  plCausali->DataSource = dsCausali;
  srCausali = new TXSubReport(ppDetailBand);
  srCausali->UserName = QStringLiteral("srCausali");
  srCausali->Bounds = QRectF(16, kAltezzaAnaliticaAgenti - 5, 180, 0);
  srCausali->BeforePrint = [this](TXReportComponent& c) {
    // This has to run before the test below: the Visible value read there decides whether the
    // causals are queried at all, so a hidden subreport costs no query per agent.
    StampaAnalitica(&c);
    if (c.Visible) ApriCausali();
  };
  TXReport* figlio = srCausali->Child();
  figlio->DataPipeline = plCausali;
  TXBand* d = figlio->AddBand(TXBandKind::Detail, 4.5);
  auto* tipo = Etichetta(d, QString(), QRectF(0, 0.2, 40, 4));
  tipo->BeforePrint = [this, tipo](TXReportComponent&) {
    tipo->Caption =
        TestoCodificato(qMain->Database(), QStringLiteral("FVAgentiCausali"), QStringLiteral("FlTipoDocumento"),
                        InteroCampoSeAperto(qCausali, "FlTipoDocumento"));
  };
  // The pipeline is passed explicitly because this band reads the causals' rows, not the agents'
  // rows of qMain.
  Campo(d, QStringLiteral("IdCausale"), QRectF(42, 0.2, 12, 4), false, plCausali);
  auto* descr = Etichetta(d, QString(), QRectF(56, 0.2, 100, 4));
  descr->BeforePrint = [this, descr](TXReportComponent&) {
    const int k = InteroCampoSeAperto(qCausali, "FlTipoDocumento");
    // Only 0, 1, 2, 4 and 401 to 406 get a description. A type such as 3 or 400 leaves it blank,
    // while the causal's code still prints.
    const bool conosciuto = k == 0 || k == 1 || k == 2 || k == 4 || (k > 400 && k <= 406);
    descr->Caption =
        conosciuto ? DsCausale(qMain->Database(), k, TestoCampoSeAperto(qCausali, "IdCausale"), true) : QString();
  };
  Etichetta(d, QStringLiteral("Obsoleto"), QRectF(160, 0.2, 14, 4));
  Casella(d, QStringLiteral("FlUtilizzo"), QRectF(175, 0.5, 3.5, 3.5), plCausali);
  ppGroup->Footer->BeforePrint = [this](TXBand& b) { b.Visible = !FlSintetica_; };
}

// Must be called before the print. The base step receives the flag too, because the footer's
// handler reads the inherited FlSintetica_, which is not set here.
void TfXzqvAgentiStampaAgenti::InitPars(bool FlSintetica) {
  TXzqvAgentiStampaElenco::InitPars(FlSintetica);
  ppDetailBand->Visible = !FlSintetica;
  RegionAnalitica->Visible = !FlSintetica;
  srCausali->Visible = !FlSintetica;
  ppGroup->Footer->Visible = !FlSintetica;
}

void TfXzqvAgentiStampaAgenti::ApriCausali() {
  // Closing first makes the query run again with the next agent's value instead of keeping the
  // previous agent's rows. Without a connection it stays closed and the subreport has no causals
  // to show.
  qCausali->Close();
  if (!qMain->Database()) return;
  qCausali->SetSQLConnection(qMain->Database());
  if (TXParam* p = qCausali->ParamByName(QStringLiteral("IdAgente")))
    p->SetValue(TestoCampoSeAperto(qMain, "IdAgente"));
  qCausali->Open();
}

TFXzqvAgentiViewPAgenti::TFXzqvAgentiViewPAgenti(TXDatabase* database, QWidget* owner)
    : TFXzqvAgentiViewPBase(QStringLiteral("Stampa agenti"), QStringLiteral("SFvb0105d"), database, owner) {
  auto* g = new QGridLayout(PannelloParametri);
  // Builds one captioned row bound to a field of the parameter table; the control's object name
  // equals the field name.
  const auto edit = [&](int row, const QString& caption, const QString& campo) {
    auto* e = new TKDBEdit(PannelloParametri);
    e->setObjectName(campo);
    e->setFixedWidth(60);
    e->SetDataSource(DSMain());
    e->SetDataField(campo);
    g->addWidget(new QLabel(caption, PannelloParametri), row, 0);
    g->addWidget(e, row, 1);
    return e;
  };
  IdAgenteDa = edit(0, QStringLiteral("Da agente:"), QStringLiteral("IdAgenteDa"));
  IdAgenteA = edit(1, QStringLiteral("A agente:"), QStringLiteral("IdAgenteA"));
  FlSintetica = new TKDBCheckBox(QStringLiteral("Stampa sintetica"), PannelloParametri);
  FlSintetica->setObjectName(QStringLiteral("FlSintetica"));
  FlSintetica->ValueChecked = QStringLiteral("1");
  FlSintetica->ValueUnchecked = QStringLiteral("0");
  FlSintetica->SetDataSource(DSMain());
  FlSintetica->SetDataField(QStringLiteral("FlSintetica"));
  g->addWidget(FlSintetica, 2, 1);
  g->setRowStretch(3, 1);
  spDimW->setGeometry(0, 0, 420, 180);
}

QString TFXzqvAgentiViewPAgenti::Condizioni() const {
  using C = TCondizioneParametro;
  // Both bounds are inclusive and an empty one is dropped: with only IdAgenteDa filled, the text
  // holds just the >= condition, and with neither filled it is empty and the list is not
  // restricted.
  return CostruisciCondizioniStampa(Database(),
                                    {{QStringLiteral("A.IdAgente >= "), TestoParametro("IdAgenteDa"), C::Testo},
                                     {QStringLiteral("A.IdAgente <= "), TestoParametro("IdAgenteA"), C::Testo}});
}

void TFXzqvAgentiViewPAgenti::StampaReport() {
  const QString where = Condizioni();
  // The pointer owns the report, so it is destroyed also when the print throws. InitPars comes
  // before EseguiReport because it fixes which bands are visible.
  std::unique_ptr<TXzqvAgentiStampaElenco> report(
      CreaStampaElenco(ReportClassOf<TfXzqvAgentiStampaAgenti>(QStringLiteral("TfXzqvAgentiStampaAgenti")),
                       QStringLiteral("TfXzqvAgentiStampaAgenti"), this));
  report->InitPars(InteroParametro("FlSintetica") == 1);
  EseguiReport(*report, where);
}
