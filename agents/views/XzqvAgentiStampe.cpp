/*
 * Holds what the list prints share and the device list built on it. A print is created through
 * CreaStampaElenco, gets its kind through InitPars and then runs; FlSintetica_ carries that kind
 * to the BeforePrint callbacks, which show or hide the detailed parts. The device list differs
 * from the shared scheme in that its detail band prints in both kinds and only the region below
 * the first line disappears.
 */
#include "agents/views/XzqvAgentiStampe.h"

#include "framework/data/XErrors.h"
#include "framework/printing/XDBText.h"

namespace {

using elementi::Campo;
using elementi::Etichetta;
using elementi::Casella;

// Equal to the top of the device list's region, so the summary band ends exactly where the
// technical data would begin.
constexpr double kAltezzaSintetica = 5;
constexpr double kAltezzaAnaliticaDispositivi = 36;

}  // namespace

void TXzqvAgentiStampaElenco::StampaAnalitica(TXReportComponent* sender) {
  // Visible is assigned in both directions, so a component hidden by an earlier summary run comes
  // back in a detailed one.
  if (sender)
    sender->Visible = !FlSintetica_;
  else
    ppDetailBand->Visible = !FlSintetica_;
}

TXRegion* TXzqvAgentiStampaElenco::RegioneAnalitica(double altezza, double altezzaRegione) {
  ppDetailBand->Height = altezza;
  // The null sender makes StampaAnalitica act on the detail band itself. Assigning another
  // BeforePrint to this band later would drop that rule.
  ppDetailBand->BeforePrint = [this](TXBand&) { StampaAnalitica(nullptr); };
  auto* r = new TXRegion(ppDetailBand);
  r->UserName = QStringLiteral("RegionAnalitica");
  r->Bounds = QRectF(0, 0, 197, altezzaRegione);
  r->BeforePrint = [this](TXReportComponent& c) { StampaAnalitica(&c); };
  return r;
}

TXzqvAgentiStampaElenco* CreaStampaElenco(const TXReportClass& classe, const QString& nome, QObject* owner) {
  TfZT4ReportB* r = GetClasseReport(classe).create(owner);
  // The registered class may be a replacement, so its type is known only at run time; the cast
  // makes sure that InitPars can be called on it.
  if (auto* typed = dynamic_cast<TXzqvAgentiStampaElenco*>(r)) return typed;
  // The report was already created with an owner, so it is deleted here rather than left to live
  // on unused until the owner goes.
  delete r;
  throw XException(QStringLiteral("La classe registrata al posto di '") + nome + QStringLiteral("' non ne deriva."));
}

QStringList SQLStampaDispositivi() {
  // Every column the list prints, the login password left out.
  return {QStringLiteral("SELECT D.IdDispositivo, D.DsDispositivo, D.IdAgente, D.vUserName, D.PrefissoNuoviClienti, "
                         "D.FlTipoStampante, D.CartellaDati, D.FlZoomGiacenza, D.FlStorico, D.FlFrequenti, "
                         "D.FlAssegnaLotto, D.FlUtilizzo, D.Matricola, D.NumeroCopie, D.IdTipoImmagine, "
                         "D.DimensioneFile, D.IdAutomezzo, A.DsAgente, T.DsTipoImmagine"),
          QStringLiteral("FROM FVDispositivi D"),
          QStringLiteral("LEFT JOIN Agenti A ON A.IdAgente = D.IdAgente"),
          QStringLiteral("LEFT JOIN FVTipiImmagine T ON T.IdTipoImmagine = D.IdTipoImmagine"),
          QStringLiteral("{WHERE XWHERE}"),
          QStringLiteral("{ORDER BY XORDERBY}")};
}

TfXzqvAgentiStampaDispositivi::TfXzqvAgentiStampaDispositivi(QObject* owner) : TXzqvAgentiStampaElenco(owner) {
  ppTitolo->Caption = QStringLiteral("Dispositivi");
  qMain->SetXSQL(SQLStampaDispositivi());

  ppColumnHeaderBand = ppReport->AddBand(TXBandKind::ColumnHeader, 6);
  Etichetta(ppColumnHeaderBand, QStringLiteral("Dispositivo"), QRectF(0, 0.5, 70, 4.5), true);
  Etichetta(ppColumnHeaderBand, QStringLiteral("Matricola"), QRectF(72, 0.5, 40, 4.5), true);
  Etichetta(ppColumnHeaderBand, QStringLiteral("Agente"), QRectF(114, 0.5, 70, 4.5), true);
  Etichetta(ppColumnHeaderBand, QStringLiteral("Obs"), QRectF(186, 0.5, 10, 4.5), true);

  ppDetailBand->Height = kAltezzaAnaliticaDispositivi;
  Campo(ppDetailBand, QStringLiteral("IdDispositivo"), QRectF(0, 0.3, 10, 4.2), true);
  Campo(ppDetailBand, QStringLiteral("DsDispositivo"), QRectF(11, 0.3, 59, 4.2));
  Campo(ppDetailBand, QStringLiteral("Matricola"), QRectF(72, 0.3, 40, 4.2));
  Campo(ppDetailBand, QStringLiteral("IdAgente"), QRectF(114, 0.3, 10, 4.2));
  Campo(ppDetailBand, QStringLiteral("DsAgente"), QRectF(125, 0.3, 59, 4.2));
  Casella(ppDetailBand, QStringLiteral("FlUtilizzo"), QRectF(188, 0.6, 3.5, 3.5));

  ppRegionAnalitica = new TXRegion(ppDetailBand);
  ppRegionAnalitica->UserName = QStringLiteral("RegionAnalitica");
  // Begins below the device line, which ends at 4.5, and takes the remaining 31 of the band.
  ppRegionAnalitica->Bounds = QRectF(0, 5, 197, kAltezzaAnaliticaDispositivi - 5);
  ppRegionAnalitica->BeforePrint = [this](TXReportComponent&) { ppRegionAnaliticaPrint(); };
  struct Riga {
    const char* caption;
    const char* campo;
    const char* campo2;
  };
  const Riga righe[] = {{"Cartella dati:", "CartellaDati", nullptr},
                        {"Numero copie:", "NumeroCopie", nullptr},
                        {"Tipo immagine:", "IdTipoImmagine", "DsTipoImmagine"},
                        {"Prefisso nuovi clienti:", "PrefissoNuoviClienti", nullptr},
                        {"Dimensione file (kb):", "DimensioneFile", nullptr},
                        {"User name:", "vUserName", nullptr}};
  // Six rows at a step of 4.8 put the last one at 24.5, ending at 28.7; the region's height of 31
  // leaves room for no further row.
  double y = 0.5;
  for (const Riga& r : righe) {
    Etichetta(ppRegionAnalitica, QString::fromUtf8(r.caption), QRectF(11, y, 40, 4.2));
    // A code with a description takes 52 to 64 and the description 65 to 132; a single field takes
    // the whole 52 to 132. Both stop short of the check boxes at 135.
    Campo(ppRegionAnalitica, QLatin1String(r.campo), QRectF(52, y, r.campo2 ? 12 : 80, 4.2));
    if (r.campo2) Campo(ppRegionAnalitica, QLatin1String(r.campo2), QRectF(65, y, 67, 4.2));
    y += 4.8;
  }
  struct Spunta {
    const char* caption;
    const char* campo;
  };
  const Spunta spunte[] = {{"Gestione articoli frequenti", "FlFrequenti"},
                           {"Gestione storico articoli", "FlStorico"},
                           {"Visualizzazione solo articoli con giacenza", "FlZoomGiacenza"},
                           {"Assegnazione automatica lotto", "FlAssegnaLotto"}};
  // Back to the top: the check boxes form a second column beside the rows above.
  y = 0.5;
  for (const Spunta& s : spunte) {
    Casella(ppRegionAnalitica, QLatin1String(s.campo), QRectF(135, y + 0.3, 3.5, 3.5));
    Etichetta(ppRegionAnalitica, QString::fromUtf8(s.caption), QRectF(140, y, 57, 4.2));
    y += 4.8;
  }
}

// Has to be called before printing. Until then FlSintetica_ is true while the band still has the
// detailed height given by the constructor.
void TfXzqvAgentiStampaDispositivi::InitPars(bool FlSintetica) {
  TXzqvAgentiStampaElenco::InitPars(FlSintetica);
  ppDetailBand->Height = FlSintetica ? kAltezzaSintetica : kAltezzaAnaliticaDispositivi;
  ppRegionAnalitica->Visible = !FlSintetica;
}

// Runs before the region prints and follows the flag as it stands then. The detail band is left
// alone because it carries the device line of the summary.
void TfXzqvAgentiStampaDispositivi::ppRegionAnaliticaPrint() { ppRegionAnalitica->Visible = !FlSintetica_; }
