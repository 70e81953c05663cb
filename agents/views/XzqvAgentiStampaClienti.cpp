/*
 * Lays out the customers' print and fills it row by row. The constructor builds the bands once and
 * attaches callbacks; during the run plain fields come straight from qMain, while coded texts,
 * closing days and hours are worked out in BeforePrint from the current row. The visit rounds come
 * from a second query, reopened when their sub-report is about to print. InitPars sets the kind of
 * print first, and the callbacks read the same FlSintetica_ again.
 */
#include "agents/views/XzqvAgentiStampaClienti.h"

#include "agents/views/FieldReads.h"
#include "agents/views/XzqvAgentiDMClienti.h"
#include "framework/controls/KCtrlsRules.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XDizionario.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/printing/XDBText.h"

namespace {

using elementi::Campo;
using elementi::Etichetta;
using elementi::Casella;
// Hours kept as 8.3 for 8:30.
QString Ora(TDataSet* ds, const char* campo) {
  // A closed data set is treated like a missing field and gives an empty text.
  const TXField* f = ds && ds->Active() ? ds->FindField(QLatin1String(campo)) : nullptr;
  if (!f || f->IsNull()) return QString();
  const long double v = f->AsFloat();
  // Zero counts as no hour set. Other values get two fixed decimals and a comma, so 8.3 prints as
  // "8,30".
  if (v == 0) return QString();
  return QString::number(double(v), 'f', 2).replace(u'.', u',');
}

// The analytic region is made 1 shorter than this band height, so it ends at 25.
constexpr double kAltezzaAnaliticaClienti = 26;

}  // namespace

// The left joins keep a customer row whose account, destination or group has no match; its
// description is then null. Destinations are matched on IdContoTp 'CL' as well, because account
// and number alone do not restrict the join to customers.
QStringList SQLStampaClienti() {
  return {QStringLiteral("SELECT C.*, CL.RagioneSociale AS dsCliente, D.RagioneSociale AS dsDestinazione, "
                         "G.DsGruppoCliente"),
          QStringLiteral("FROM FVClienti C"),
          QStringLiteral("LEFT JOIN Clienti CL ON CL.IdConto = C.IdConto"),
          QStringLiteral("LEFT JOIN Destinazioni D ON D.IdContoTp = 'CL' AND D.IdConto = C.IdConto "
                         "AND D.IdDestinazione = C.IdDestinazione"),
          QStringLiteral("LEFT JOIN FVGruppiClienti G ON G.IdGruppoCliente = C.IdGruppoCliente"),
          QStringLiteral("{WHERE XWHERE}"),
          QStringLiteral("{ORDER BY XORDERBY}")};
}

QString TfXzqvAgentiStampaClienti::Gruppo(const QString& conto, int destinazione) {
  // The fixed width keeps the pairs apart: account "1" with destination 21 gives "1000000021" and
  // account "12" with destination 1 gives "12000000001", where plain joining would give "121" for
  // both.
  return conto + QStringLiteral("%1").arg(destinazione, 9, 10, QLatin1Char('0'));
}

TfXzqvAgentiStampaClienti::TfXzqvAgentiStampaClienti(QObject* owner) : TXzqvAgentiStampaElenco(owner) {
  ppTitolo->Caption = QStringLiteral("Clienti");
  qMain->SetXSQL(SQLStampaClienti());

  ppGroup = ppReport->AddGroup(QString(), 10, 2);
  // The group is added without a field name because its key is made of two columns. The key is
  // computed from the row qMain stands on when the report asks for it.
  ppGroup->BreakValue = [this] {
    return QVariant(Gruppo(TestoCampoSeAperto(qMain, "IdConto"), InteroCampoSeAperto(qMain, "IdDestinazione")));
  };
  TXBand* h = ppGroup->Header;
  Etichetta(h, QStringLiteral("Cliente"), QRectF(0, 0.3, 18, 4));
  Campo(h, QStringLiteral("IdConto"), QRectF(18, 0.3, 20, 4), true);
  Campo(h, QStringLiteral("dsCliente"), QRectF(39, 0.3, 80, 4));
  Etichetta(h, QStringLiteral("Gruppo"), QRectF(122, 0.3, 14, 4));
  Campo(h, QStringLiteral("IdGruppoCliente"), QRectF(136, 0.3, 10, 4));
  Campo(h, QStringLiteral("DsGruppoCliente"), QRectF(147, 0.3, 38, 4));
  Etichetta(h, QStringLiteral("Obs"), QRectF(186, 0.3, 7, 4));
  Casella(h, QStringLiteral("FlUtilizzo"), QRectF(193, 0.6, 3.5, 3.5));
  Etichetta(h, QStringLiteral("Destinazione"), QRectF(0, 5, 18, 4));
  Campo(h, QStringLiteral("IdDestinazione"), QRectF(18, 5, 20, 4));
  Campo(h, QStringLiteral("dsDestinazione"), QRectF(39, 5, 80, 4));

  RegionAnalitica = RegioneAnalitica(kAltezzaAnaliticaClienti, kAltezzaAnaliticaClienti - 1);
  Casella(RegionAnalitica, QStringLiteral("FlVariaPrezzi"), QRectF(18, 0.6, 3.5, 3.5));
  Etichetta(RegionAnalitica, QStringLiteral("Consenti variazione prezzi"), QRectF(23, 0.3, 50, 4));
  Casella(RegionAnalitica, QStringLiteral("FlVariaSconti"), QRectF(18, 5.4, 3.5, 3.5));
  Etichetta(RegionAnalitica, QStringLiteral("Consenti variazione sconti"), QRectF(23, 5.1, 50, 4));
  Etichetta(RegionAnalitica, QStringLiteral("Documento abituale:"), QRectF(80, 0.3, 30, 4));
  auto* tipo = Etichetta(RegionAnalitica, QString(), QRectF(111, 0.3, 25, 4));
  // The caption is made at print time, since no row is current while the constructor runs. The
  // fallback is -1 because 0 is itself a valid kind of document.
  tipo->BeforePrint = [this, tipo](TXReportComponent&) {
    tipo->Caption = TestoCodificato(QStringLiteral("FlDocAbituale"), InteroCampoSeAperto(qMain, "FlDocAbituale", -1));
  };
  Campo(RegionAnalitica, QStringLiteral("IdCausale"), QRectF(137, 0.3, 10, 4));
  auto* causale = Etichetta(RegionAnalitica, QString(), QRectF(148, 0.3, 49, 4));
  causale->BeforePrint = [this, causale](TXReportComponent&) { causale->Caption = DsCausaleDocAb(); };
  // The weekly closing of the days that close, and the two visiting windows.
  auto* chiusura = Etichetta(RegionAnalitica, QString(), QRectF(18, 10.2, 179, 4));
  chiusura->BeforePrint = [this, chiusura](TXReportComponent&) {
    const char* giorni[][2] = {{"Lunedì", "FlLunedi"},    {"Martedì", "FlMartedi"}, {"Mercoledì", "FlMercoledi"},
                               {"Giovedì", "FlGiovedi"},  {"Venerdì", "FlVenerdi"}, {"Sabato", "FlSabato"},
                               {"Domenica", "FlDomenica"}};
    QStringList parti;
    for (const auto& g : giorni) {
      // A day with value 0 is left out. With only FlSabato set, the line reads "Chiusura
      // settimanale: Sabato: " followed by the dictionary text of its value; with no day set it
      // ends in "nessuna".
      const int v = InteroCampoSeAperto(qMain, g[1]);
      if (v != 0) parti << QString::fromUtf8(g[0]) + QStringLiteral(": ") + TestoCodificato(QLatin1String(g[1]), v);
    }
    chiusura->Caption = QStringLiteral("Chiusura settimanale: ") +
                        (parti.isEmpty() ? QStringLiteral("nessuna") : parti.join(QStringLiteral(", ")));
  };
  auto* orari = Etichetta(RegionAnalitica, QString(), QRectF(18, 15, 179, 4));
  orari->BeforePrint = [this, orari](TXReportComponent&) {
    QStringList fasce;
    const QString da1 = Ora(qMain, "OraVisita01Da"), a1 = Ora(qMain, "OraVisita01A");
    const QString da2 = Ora(qMain, "OraVisita02Da"), a2 = Ora(qMain, "OraVisita02A");
    // One end is enough to print a window. Hours 8.3, 12, 14 and 18.3 give "dalle 8,30 alle 12,00;
    // dalle 14,00 alle 18,30".
    if (!da1.isEmpty() || !a1.isEmpty()) fasce << QStringLiteral("dalle ") + da1 + QStringLiteral(" alle ") + a1;
    if (!da2.isEmpty() || !a2.isEmpty()) fasce << QStringLiteral("dalle ") + da2 + QStringLiteral(" alle ") + a2;
    orari->Caption = QStringLiteral("Orari di visita: ") + fasce.join(QStringLiteral("; "));
  };

  // The visit rounds of the customer and destination of the current row.
  qGiriVisita = new TXQuery(this);
  qGiriVisita->SetName(QStringLiteral("qGiriVisita"));
  qGiriVisita->SetSQL(TXzqvAgentiDMClienti::SQLGiriVisita());
  dsGiriVisita = new TXDataSource(qGiriVisita);
  plGiriVisita = new TXDBPipeline(this);
  plGiriVisita->DataSource = dsGiriVisita;
  srGiriVisita = new TXSubReport(ppDetailBand);
  srGiriVisita->UserName = QStringLiteral("srGiriVisita");
  // Starts at 20, just below the visiting hours, which end at 19. The height of 0 is only the
  // starting value for a list whose length changes from row to row.
  srGiriVisita->Bounds = QRectF(18, 20, 179, 0);
  srGiriVisita->BeforePrint = [this](TXReportComponent& c) {
    // StampaAnalitica has to come first because it sets c.Visible, which then decides whether the
    // query runs. A summary print therefore never opens the visit rounds.
    StampaAnalitica(&c);
    if (c.Visible) ApriGiriVisita();
  };
  TXReport* figlio = srGiriVisita->Child();
  figlio->DataPipeline = plGiriVisita;
  TXBand* d = figlio->AddBand(TXBandKind::Detail, 4.5);
  Campo(d, QStringLiteral("IdAgente"), QRectF(0, 0.2, 10, 4), false, plGiriVisita);
  Campo(d, QStringLiteral("DsAgente"), QRectF(11, 0.2, 50, 4), false, plGiriVisita);
  Campo(d, QStringLiteral("IdGiroVisita"), QRectF(62, 0.2, 10, 4), false, plGiriVisita);
  Campo(d, QStringLiteral("DsGiroVisita"), QRectF(73, 0.2, 60, 4), false, plGiriVisita);
  Campo(d, QStringLiteral("_dsTipoVisita"), QRectF(134, 0.2, 40, 4), false, plGiriVisita);

  ppGroup->Footer->BeforePrint = [this](TXBand& b) { b.Visible = !FlSintetica_; };
}

void TfXzqvAgentiStampaClienti::InitPars(bool FlSintetica) {
  // The base call stores FlSintetica_, which the BeforePrint callbacks use to set these
  // visibilities again during the run. In the summary kind only the group header is left for each
  // customer and destination.
  TXzqvAgentiStampaElenco::InitPars(FlSintetica);
  ppDetailBand->Visible = !FlSintetica;
  RegionAnalitica->Visible = !FlSintetica;
  srGiriVisita->Visible = !FlSintetica;
  ppGroup->Footer->Visible = !FlSintetica;
}

QString TfXzqvAgentiStampaClienti::DsCausaleDocAb() {
  const int tipo = InteroCampoSeAperto(qMain, "FlDocAbituale", -1);
  const QString causale = TestoCampoSeAperto(qMain, "IdCausale");
  // The index is the value of FlDocAbituale. Kind 3 has no table of causals and so gives an empty
  // description; a new kind needs both an entry here and a wider range check below.
  static const char* tabelle[] = {"CausaliBolleCli", "CausaliFattCli", "CausaliOrdCli", nullptr, "CausaliOffCli"};
  if (causale.isEmpty() || tipo < 0 || tipo > 4 || !tabelle[tipo] || !qMain->Database()) return QString();
  try {
    // Only the table name is put into the text, and it comes from the fixed list above; the
    // causal's code is passed as a parameter.
    return qMain->Database()
        ->ScalarValue(
            QStringLiteral("SELECT DsCausale FROM %1 WHERE IdCausale = :IdCausale").arg(QLatin1String(tabelle[tipo])),
            {{QStringLiteral("IdCausale"), causale}})
        .toString();
  } catch (const std::exception&) {
    // A failed lookup leaves the description blank so that the print can go on.
    return QString();
  }
}

QString TfXzqvAgentiStampaClienti::TestoCodificato(const QString& campo, int valore) {
  TXDatabase* db = qMain->Database();
  if (!db) return QString::number(valore);
  const auto def = GetTabellaDef(*db, QStringLiteral("FVClienti"), QStringLiteral(".deft"));
  const TXRigoTabDef* c = def ? def->GetCampo(campo) : nullptr;
  QStringList values, items;
  // values and items run in parallel: the position of the number in values picks the text in
  // items. With values "0", "1" and items "No", "Yes", 1 gives "Yes".
  if (c && DividiListaValori(dizionario::GetListaValori(def.get(), campo), values, items)) {
    const int i = int(values.indexOf(QString::number(valore)));
    // The two lists may differ in length, so the position is checked against items too. A value
    // without a text prints as its number.
    if (i >= 0 && i < items.size()) return items[i];
  }
  return QString::number(valore);
}

void TfXzqvAgentiStampaClienti::ApriGiriVisita() {
  // Closing comes before the database check, so the rounds of the previous row cannot remain open
  // when there is no connection. The parameters must be set before Open, as they select the rounds
  // of the current customer and destination.
  qGiriVisita->Close();
  if (!qMain->Database()) return;
  qGiriVisita->SetSQLConnection(qMain->Database());
  if (TXParam* p = qGiriVisita->ParamByName(QStringLiteral("IdConto")))
    p->SetValue(TestoCampoSeAperto(qMain, "IdConto"));
  if (TXParam* p = qGiriVisita->ParamByName(QStringLiteral("IdDestinazione")))
    p->SetValue(InteroCampoSeAperto(qMain, "IdDestinazione"));
  qGiriVisita->Open();
}
