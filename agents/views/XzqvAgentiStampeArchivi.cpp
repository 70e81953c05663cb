/*
 * Defines four list prints, each made of a query template and a fixed layout. Vehicles, categories
 * and visit rounds are flat lists with one line per row; they keep the base InitPars, so the kind
 * of print does not change them. Article lists are grouped by list, and there the kind decides
 * whether the rows and their captions appear. Field names in a layout must match the columns or
 * aliases of its query.
 */
#include "agents/views/XzqvAgentiStampeArchivi.h"

#include "framework/printing/XDBText.h"

namespace {

using elementi::Campo;
using elementi::Etichetta;
using elementi::Casella;

}  // namespace

// The left join keeps a vehicle without a matching warehouse. IdMagazzino exists in both tables,
// so a filter or sort put into the template has to qualify it with A or M.
QStringList SQLStampaAutomezzi() {
  return {QStringLiteral("SELECT A.*, M.RagioneSociale AS dsMagazzino"), QStringLiteral("FROM FVAutomezzi A"),
          QStringLiteral("LEFT JOIN Magazzini M ON M.IdMagazzino = A.IdMagazzino"), QStringLiteral("{WHERE XWHERE}"),
          QStringLiteral("{ORDER BY XORDERBY}")};
}

// The table is joined to itself: C is the category printed and C1 the one its IdCategoriaFVRif
// refers to. The alias DsCategoriaRif keeps the two descriptions apart, and a category that refers
// to none still prints, with that description null.
QStringList SQLStampaCategorieFV() {
  return {QStringLiteral("SELECT C.*, C1.DsCategoriaFV AS DsCategoriaRif"), QStringLiteral("FROM FVCategorie C"),
          QStringLiteral("LEFT JOIN FVCategorie C1 ON C1.IdCategoriaFV = C.IdCategoriaFVRif"),
          QStringLiteral("{WHERE XWHERE}"), QStringLiteral("{ORDER BY XORDERBY}")};
}

// With a single table and no alias, filters and sorts can use the bare column names.
QStringList SQLStampaGiriVisita() {
  return {QStringLiteral("SELECT * FROM FVGiriVisite"), QStringLiteral("{WHERE XWHERE}"),
          QStringLiteral("{ORDER BY XORDERBY}")};
}

// The inner join leaves out a list that has no rows, in the summary kind too. The left joins keep
// a row that matches only a category or only a product. FlUtilizzo exists on both the list and its
// rows, so the row's flag is renamed FlUtilizzoRigo for its own check box.
QStringList SQLStampaListeArticoli() {
  return {QStringLiteral("SELECT L.IdListaArticoli, L.DsListaArticoli, L.FlUtilizzo, LD.IdCategoria, LD.IdProdotto, "
                         "LD.FlUtilizzo AS FlUtilizzoRigo, A.DsProdotto, CM.DsCategoria"),
          QStringLiteral("FROM FVListeArticoli L"),
          QStringLiteral("INNER JOIN FVListeArticoliD LD ON LD.IdListaArticoli = L.IdListaArticoli"),
          QStringLiteral("LEFT JOIN Articoli A ON A.IdProdotto = LD.IdProdotto"),
          QStringLiteral("LEFT JOIN CategorieMerc CM ON CM.IdCategoria = LD.IdCategoria"),
          QStringLiteral("{WHERE XWHERE}"),
          QStringLiteral("{ORDER BY XORDERBY}")};
}

TfXzqvAgentiStampaAutomezzi::TfXzqvAgentiStampaAutomezzi(QObject* owner) : TXzqvAgentiStampaElenco(owner) {
  ppTitolo->Caption = QStringLiteral("Automezzi");
  qMain->SetXSQL(SQLStampaAutomezzi());
  TXBand* h = ppReport->AddBand(TXBandKind::ColumnHeader, 6);
  // A caption spans the code and description below it: 0 to 80 covers the code at 0 to 10 and the
  // description at 11 to 80.
  Etichetta(h, QStringLiteral("Automezzo"), QRectF(0, 0.5, 80, 4.5), true);
  Etichetta(h, QStringLiteral("Targa"), QRectF(82, 0.5, 25, 4.5), true);
  Etichetta(h, QStringLiteral("Magazzino"), QRectF(109, 0.5, 70, 4.5), true);
  Etichetta(h, QStringLiteral("Obsoleto"), QRectF(182, 0.5, 15, 4.5), true);
  ppDetailBand->Height = 5;
  Campo(ppDetailBand, QStringLiteral("IdAutomezzo"), QRectF(0, 0.3, 10, 4.2), true);
  Campo(ppDetailBand, QStringLiteral("DsAutomezzo"), QRectF(11, 0.3, 69, 4.2));
  Campo(ppDetailBand, QStringLiteral("Targa"), QRectF(82, 0.3, 25, 4.2));
  Campo(ppDetailBand, QStringLiteral("IdMagazzino"), QRectF(109, 0.3, 10, 4.2));
  Campo(ppDetailBand, QStringLiteral("dsMagazzino"), QRectF(120, 0.3, 59, 4.2));
  Casella(ppDetailBand, QStringLiteral("FlUtilizzo"), QRectF(186, 0.6, 3.5, 3.5));
}

TfXzqvAgentiStampaCategorieFV::TfXzqvAgentiStampaCategorieFV(QObject* owner) : TXzqvAgentiStampaElenco(owner) {
  ppTitolo->Caption = QStringLiteral("Categorie");
  qMain->SetXSQL(SQLStampaCategorieFV());
  TXBand* h = ppReport->AddBand(TXBandKind::ColumnHeader, 6);
  Etichetta(h, QStringLiteral("Categoria"), QRectF(0, 0.5, 80, 4.5), true);
  Etichetta(h, QStringLiteral("Obsoleto"), QRectF(182, 0.5, 15, 4.5), true);
  ppDetailBand->Height = 5;
  Campo(ppDetailBand, QStringLiteral("IdCategoriaFV"), QRectF(0, 0.3, 18, 4.2), true);
  Campo(ppDetailBand, QStringLiteral("DsCategoriaFV"), QRectF(19, 0.3, 70, 4.2));
  // The second pair shows the category referred to: its code comes from the row itself, its
  // description from the self join.
  Campo(ppDetailBand, QStringLiteral("IdCategoriaFVRif"), QRectF(91, 0.3, 18, 4.2));
  Campo(ppDetailBand, QStringLiteral("DsCategoriaRif"), QRectF(110, 0.3, 70, 4.2));
  Casella(ppDetailBand, QStringLiteral("FlUtilizzo"), QRectF(186, 0.6, 3.5, 3.5));
}

TfXzqvAgentiStampaGiriVisita::TfXzqvAgentiStampaGiriVisita(QObject* owner) : TXzqvAgentiStampaElenco(owner) {
  ppTitolo->Caption = QStringLiteral("Giri visita");
  qMain->SetXSQL(SQLStampaGiriVisita());
  TXBand* h = ppReport->AddBand(TXBandKind::ColumnHeader, 6);
  Etichetta(h, QStringLiteral("Giro visita"), QRectF(0, 0.5, 100, 4.5), true);
  Etichetta(h, QStringLiteral("Ordinamento"), QRectF(140, 0.5, 25, 4.5), true);
  Etichetta(h, QStringLiteral("Obsoleto"), QRectF(182, 0.5, 15, 4.5), true);
  ppDetailBand->Height = 5;
  Campo(ppDetailBand, QStringLiteral("IdGiroVisita"), QRectF(0, 0.3, 12, 4.2), true);
  Campo(ppDetailBand, QStringLiteral("DsGiroVisita"), QRectF(13, 0.3, 100, 4.2));
  // Ordinamento is only printed here; the order of the lines comes from the sort put into the
  // query template.
  Campo(ppDetailBand, QStringLiteral("Ordinamento"), QRectF(140, 0.3, 20, 4.2));
  Casella(ppDetailBand, QStringLiteral("FlUtilizzo"), QRectF(186, 0.6, 3.5, 3.5));
}

TfXzqvAgentiStampaListeArticoli::TfXzqvAgentiStampaListeArticoli(QObject* owner) : TXzqvAgentiStampaElenco(owner) {
  ppTitolo->Caption = QStringLiteral("Liste articoli");
  qMain->SetXSQL(SQLStampaListeArticoli());
  // A new group starts when IdListaArticoli changes, so the sort has to keep the rows of a list
  // together. The height of 11 is that of the detailed kind.
  ppGruppoLista = ppReport->AddGroup(QStringLiteral("IdListaArticoli"), 11, 2);
  TXBand* h = ppGruppoLista->Header;
  Etichetta(h, QStringLiteral("Lista"), QRectF(0, 0.5, 12, 4.5), true);
  Campo(h, QStringLiteral("IdListaArticoli"), QRectF(13, 0.5, 12, 4.5), true);
  Campo(h, QStringLiteral("DsListaArticoli"), QRectF(26, 0.5, 120, 4.5), true);
  Etichetta(h, QStringLiteral("Obsoleto"), QRectF(170, 0.5, 14, 4.5));
  Casella(h, QStringLiteral("FlUtilizzo"), QRectF(186, 0.8, 3.5, 3.5));
  // These two captions are kept as members because StampaAnalitica switches them; they head the
  // columns of the rows and sit on the header's second line.
  lbCategoria = Etichetta(h, QStringLiteral("Categoria"), QRectF(13, 6, 80, 4.5), true);
  lbProdotto = Etichetta(h, QStringLiteral("Prodotto"), QRectF(95, 6, 80, 4.5), true);
  ppDetailBand->Height = 5;
  Campo(ppDetailBand, QStringLiteral("IdCategoria"), QRectF(13, 0.3, 18, 4.2));
  Campo(ppDetailBand, QStringLiteral("DsCategoria"), QRectF(32, 0.3, 60, 4.2));
  Campo(ppDetailBand, QStringLiteral("IdProdotto"), QRectF(95, 0.3, 30, 4.2));
  Campo(ppDetailBand, QStringLiteral("DsProdotto"), QRectF(126, 0.3, 58, 4.2));
  Casella(ppDetailBand, QStringLiteral("FlUtilizzoRigo"), QRectF(186, 0.6, 3.5, 3.5));
  ppDetailBand->BeforePrint = [this](TXBand&) { StampaAnalitica(); };
}

void TfXzqvAgentiStampaListeArticoli::InitPars(bool FlSintetica) {
  TXzqvAgentiStampaElenco::InitPars(FlSintetica);
  // Applied here as well as before each row, because a group header prints ahead of its rows and
  // needs its height and captions settled by then.
  StampaAnalitica();
}

// Taking no argument, this hides the base's StampaAnalitica(sender) within the class; the base
// version has to be called with its class name.
void TfXzqvAgentiStampaListeArticoli::StampaAnalitica() {
  const bool analitica = !FlSintetica_;
  lbCategoria->Visible = analitica;
  lbProdotto->Visible = analitica;
  ppDetailBand->Visible = analitica;
  // The captions start at 6 and end at 10.5, so a height of 11 holds them. With them hidden, 6 is
  // enough for the first line, which ends at 5, and leaves no empty strip between lists.
  ppGruppoLista->Header->Height = analitica ? 11 : 6;
}
