/*
 * Prints document schemes with their rows, or only the scheme headers when the synthetic option is
 * set. The form's Condizioni filters the schemes, and StampaReport passes that text together with
 * the parameter table, from which InitPars reads FlSintetica. InitPars stores the choice in
 * sintetica_ and resizes or hides the bands that the constructor laid out. The BeforePrint
 * handlers read the same flag during printing, so both places have to agree on what a synthetic
 * print leaves out.
 */
#include "agents/views/XzqvAgentiViewPSchemiDocumento.h"

#include "agents/views/XzqvAgentiViste.h"
#include "framework/data/XDataSet.h"
#include "framework/data/XFields.h"
#include "framework/printing/XDBText.h"

namespace {

using elementi::Campo;
using elementi::Etichetta;

}  // namespace

// The INNER JOIN on the rows means that a scheme without rows does not appear, not even in the
// synthetic print. The other joins are LEFT, so a missing customer, round, product or variant only
// leaves its description empty. Sorting by KSchemaT first keeps the rows of a scheme together for
// the report's group, and NumOrdine then gives their sequence. FlTipoDocAss values other than 1
// and 2, null included, print as 'Tutti i documenti'.
QStringList SQLStampaSchemiDocumento() {
  return {QStringLiteral(
              "SELECT S.KSchemaT, S.IdConto, S.IdDestinazione, S.IdGiroVisita, S.DataCreazione, S.DataInizio, "
              "S.DataFine, S.FlTipoDocAss, S.FlUtilizzo, SR.NumOrdine, SR.TipoRigo, SR.IdProdotto, SR.IdVariante, "
              "SR.IdUm, SR.Quantita, C.RagioneSociale AS _dsCliente, D.RagioneSociale AS _DsDestinazione, "
              "G.DsGiroVisita, A.DsProdotto, T.DsTipoRigo, V.DsVariante, "
              "CASE S.FlTipoDocAss WHEN 1 THEN 'DDT e fatture' WHEN 2 THEN 'Ordini e offerte' "
              "ELSE 'Tutti i documenti' END AS _DsTipoDocAss"),
          QStringLiteral("FROM FVSchemaDocT S"),
          QStringLiteral("INNER JOIN FVSchemaDocR SR ON SR.KSchemaT = S.KSchemaT"),
          QStringLiteral("LEFT JOIN Clienti C ON C.IdConto = S.IdConto"),
          QStringLiteral("LEFT JOIN Destinazioni D ON D.IdContoTp = 'CL' AND D.IdConto = S.IdConto AND "
                         "D.IdDestinazione = S.IdDestinazione"),
          QStringLiteral("LEFT JOIN FVGiriVisite G ON G.IdGiroVisita = S.IdGiroVisita"),
          QStringLiteral("LEFT JOIN Articoli A ON A.IdProdotto = SR.IdProdotto"),
          QStringLiteral("LEFT JOIN TipiRigo T ON T.TipoRigo = SR.TipoRigo"),
          QStringLiteral("LEFT JOIN Varianti V ON V.IdVariante = SR.IdVariante"),
          QStringLiteral("{WHERE XWHERE}"),
          QStringLiteral("ORDER BY S.KSchemaT, SR.NumOrdine{, XORDERBY}")};
}

TfXzqvAgentiStampaSchemiDocumento::TfXzqvAgentiStampaSchemiDocumento(QObject* owner) : TfZT4ReportB(owner) {
  ppTitolo->Caption = QStringLiteral("Schema documenti");
  qMain->SetXSQL(SQLStampaSchemiDocumento());
  ppGroup = ppReport->AddGroup(QStringLiteral("KSchemaT"), 18, 3);
  TXBand* h = ppGroup->Header;
  Etichetta(h, QStringLiteral("Cliente:"), QRectF(0, 0.5, 14, 4.5), true);
  Campo(h, QStringLiteral("IdConto"), QRectF(15, 0.5, 16, 4.5), true);
  Campo(h, QStringLiteral("_dsCliente"), QRectF(32, 0.5, 60, 4.5));
  Etichetta(h, QStringLiteral("Destinazione:"), QRectF(94, 0.5, 20, 4.5), true);
  Campo(h, QStringLiteral("IdDestinazione"), QRectF(115, 0.5, 8, 4.5));
  Campo(h, QStringLiteral("_DsDestinazione"), QRectF(124, 0.5, 72, 4.5));
  Etichetta(h, QStringLiteral("Giro:"), QRectF(0, 6, 10, 4.5), true);
  Campo(h, QStringLiteral("IdGiroVisita"), QRectF(11, 6, 8, 4.5));
  Campo(h, QStringLiteral("DsGiroVisita"), QRectF(20, 6, 40, 4.5));
  Etichetta(h, QStringLiteral("Valido dal"), QRectF(62, 6, 16, 4.5), true);
  Campo(h, QStringLiteral("DataInizio"), QRectF(79, 6, 20, 4.5));
  Etichetta(h, QStringLiteral("Al"), QRectF(100, 6, 5, 4.5), true);
  Campo(h, QStringLiteral("DataFine"), QRectF(106, 6, 20, 4.5));
  Etichetta(h, QStringLiteral("Tipo documento"), QRectF(128, 6, 24, 4.5), true);
  Campo(h, QStringLiteral("_DsTipoDocAss"), QRectF(153, 6, 43, 4.5));
  // The column captions sit in a region of their own so that they can be hidden as one. The region
  // starts at left 0, so its captions use the same horizontal positions as the detail fields:
  // 'Prodotto' spans 37 to 117, over the code at 37 and the description that ends at 60 + 57 =
  // 117. Moving a detail field means moving its caption too.
  RegionInt = new TXRegion(h);
  RegionInt->UserName = QStringLiteral("RegionInt");
  RegionInt->Bounds = QRectF(0, 12, 197, 5.5);
  Etichetta(RegionInt, QStringLiteral("Tipo rigo"), QRectF(5, 0.5, 30, 4.5), true);
  Etichetta(RegionInt, QStringLiteral("Prodotto"), QRectF(37, 0.5, 80, 4.5), true);
  Etichetta(RegionInt, QStringLiteral("Variante"), QRectF(119, 0.5, 40, 4.5), true);
  Etichetta(RegionInt, QStringLiteral("Um"), QRectF(161, 0.5, 10, 4.5), true);
  Etichetta(RegionInt, QString::fromUtf8("Quantità"), QRectF(173, 0.5, 22, 4.5), true);
  ppDetailBand->Height = 5;
  Campo(ppDetailBand, QStringLiteral("TipoRigo"), QRectF(5, 0.3, 6, 4.2));
  Campo(ppDetailBand, QStringLiteral("DsTipoRigo"), QRectF(12, 0.3, 23, 4.2));
  Campo(ppDetailBand, QStringLiteral("IdProdotto"), QRectF(37, 0.3, 22, 4.2));
  Campo(ppDetailBand, QStringLiteral("DsProdotto"), QRectF(60, 0.3, 57, 4.2));
  Campo(ppDetailBand, QStringLiteral("IdVariante"), QRectF(119, 0.3, 12, 4.2));
  Campo(ppDetailBand, QStringLiteral("DsVariante"), QRectF(132, 0.3, 27, 4.2));
  Campo(ppDetailBand, QStringLiteral("IdUm"), QRectF(161, 0.3, 10, 4.2));
  Campo(ppDetailBand, QStringLiteral("Quantita"), QRectF(173, 0.3, 22, 4.2));
  // The handlers read sintetica_ when they are called, not when they are assigned, so a later
  // InitPars still takes effect.
  ppDetailBand->BeforePrint = [this](TXBand& b) { b.Visible = !sintetica_; };
  RegionInt->BeforePrint = [this](TXReportComponent& c) { c.Visible = !sintetica_; };
  ppGroup->Footer->BeforePrint = [this](TXBand& b) { b.Visible = !sintetica_; };
}

// Has to run before printing for the option to count; otherwise sintetica_ stays false and the
// rows are printed.
void TfXzqvAgentiStampaSchemiDocumento::InitPars(TDataSet* tParam) {
  const TXField* f = tParam && tParam->Active() ? tParam->FindField(QStringLiteral("FlSintetica")) : nullptr;
  // A null or closed table, a missing field, a null value and 0 all give the full print; only a
  // non-zero value makes it synthetic.
  sintetica_ = f && !f->IsNull() && f->AsInteger() != 0;
  // The full header needs 18 because the caption region runs from 12 to 17.5. Without it the
  // second line ends at 6 + 4.5 = 10.5, so 12 is enough and no blank strip remains between
  // schemes.
  ppGroup->Header->Height = sintetica_ ? 12 : 18;
  RegionInt->Visible = !sintetica_;
  ppDetailBand->Visible = !sintetica_;
  ppGroup->Footer->Visible = !sintetica_;
}

TFXzqvAgentiViewPSchemiDocumento::TFXzqvAgentiViewPSchemiDocumento(TXDatabase* database, QWidget* owner)
    : TFXzqvAgentiViewPBase(QStringLiteral("Stampa schema documenti"), QStringLiteral("sfvb0110d"), database, owner) {
  setObjectName(QStringLiteral("FXzqvAgentiViewPSchemiDocumento"));
  Edit(QStringLiteral("Cliente:"), QStringLiteral("IdConto"), 90);
  Edit(QStringLiteral("Destinazione:"), QStringLiteral("IdDestinazione"), 50);
  Edit(QStringLiteral("Giro visita:"), QStringLiteral("IdGiroVisita"), 50);
  Spunta(QStringLiteral("Stampa sintetica"), QStringLiteral("FlSintetica"));
}

// The three values are exact matches, with the customer code written as text and the destination
// and round as numbers. FlSintetica is left out because it changes the layout, not the choice of
// schemes.
QString TFXzqvAgentiViewPSchemiDocumento::Condizioni() const {
  using C = TCondizioneParametro;
  return CostruisciCondizioniStampa(
      Database(), {{QStringLiteral(" S.IdConto = "), TestoParametro("IdConto"), C::Testo},
                   {QStringLiteral(" S.IdDestinazione = "), InteroParametro("IdDestinazione"), C::Numero},
                   {QStringLiteral(" S.IdGiroVisita = "), InteroParametro("IdGiroVisita"), C::Numero}});
}

// The parameter table goes along because this report takes an option that the WHERE text doesn't
// carry.
void TFXzqvAgentiViewPSchemiDocumento::StampaReport() {
  EseguiStampaReport<TfXzqvAgentiStampaSchemiDocumento>(QStringLiteral("TfXzqvAgentiStampaSchemiDocumento"),
                                                        Condizioni(), &tParam);
}

void RegistraStampaSchemiDocumento() {
  RegistraVistaAgentiDBSeManca(QStringLiteral("TFXzqvAgentiViewPSchemiDocumento"),
                               [] { return XCreaVista<TFXzqvAgentiViewPSchemiDocumento>(); });
}
