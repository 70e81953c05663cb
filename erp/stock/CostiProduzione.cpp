/*
 * Works out what a cycle phase costs on a resource at a given date. The constructor only stores
 * the keys; CalcolaCosti fills the cost fields, and the getters just return them, so they read
 * zero before it has run. The phase's own figures come first, a flat cost then cancels both hourly
 * costs, and an hourly cost still at zero is looked up from the resource.
 */
#include "erp/stock/CostiProduzione.h"

#include "erp/base/Amounts.h"
#include "erp/base/ModuleConnection.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/VatTables.h"
#include "erp/stock/DMI_BMag.h"
#include "erp/stock/StockHelpers.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDatabase.h"

using namespace sqlrows;

namespace {

using stockhelpers::Dec;

// A local static is built at its first use, so a descendant can register itself during static
// initialization, whatever the order of the modules.
TXCostiProduzione::TClasse& Classe() {
  static TXCostiProduzione::TClasse classe;
  return classe;
}

}  // namespace

TXCostiProduzione::TXCostiProduzione(const QString& AIdRisorsa, const QString& AIdCiclo, const QString& AIdFase,
                                     DayNumber ADataValore, long double AQuantita)
    : FIdRisorsa(AIdRisorsa), FIdCiclo(AIdCiclo), FIdFase(AIdFase), FDataValore(ADataValore), FQuantita(AQuantita) {}

std::unique_ptr<TXCostiProduzione> TXCostiProduzione::CreateInstance(const QString& AIdRisorsa, const QString& AIdCiclo,
                                                                     const QString& AIdFase, DayNumber ADataValore,
                                                                     long double AQuantita) {
  if (const TClasse& c = Classe()) return c(AIdRisorsa, AIdCiclo, AIdFase, ADataValore, AQuantita);
  return std::make_unique<TXCostiProduzione>(AIdRisorsa, AIdCiclo, AIdFase, ADataValore, AQuantita);
}

void TXCostiProduzione::RegistraClasse(TClasse classe) { Classe() = std::move(classe); }

TXDatabase& TXCostiProduzione::Database() const {
  if (FDatabase) return *FDatabase;
  if (DMIBMag) return DMIBMag->Database();
  return moduleconnection::Resolve(nullptr);
}

// The flat cost is compared with zero at the price decimals. The answer depends on FCostoForfait,
// hence on CalcolaCosti having read the phase.
bool TXCostiProduzione::GetIsForfait() const { return ConfrontaValori(Dec(fnPrezzoIT), FCostoForfait, 0) != 0; }

void TXCostiProduzione::CalcolaCosti(bool FlDaVersamento) {
  TXDatabase& db = Database();
  const int decPrezzo = Dec(fnPrezzoIT);
  if (!FIdCiclo.isEmpty() && !FIdFase.isEmpty()) {
    // XSQLLeggiDatiCiclo
    const auto r =
        FirstRow(db,
                 QStringLiteral("SELECT C.CostoForfait, C.CostoAggiuntivo, C.CostoRisorsa, C.CostoOperatori, "
                                "C.SetupHH, C.SetupMM, C.SetupSS, C.CapacitaQta, F.FlFaseCapacita FROM "
                                "PRDCicliFasi C INNER JOIN CLVFasi F ON F.IdFase = C.IdFase WHERE C.IdCiclo "
                                "= :IdCiclo AND C.IdFase = :IdFase"),
                 {{QStringLiteral("IdCiclo"), TextParam(FIdCiclo)}, {QStringLiteral("IdFase"), TextParam(FIdFase)}});
    // When the phase isn't found the fields keep their zeros, and both hourly costs are searched
    // on the resource below.
    if (r) {
      FCostoForfait = r->Amount(QStringLiteral("CostoForfait"));
      // With the setting on, the flat cost counts per unit: 50 for a quantity of 3 becomes 150,
      // rounded as a value and no longer as a price.
      if (!FlDaVersamento && ConfigStore().GetSPRB02()->FlCostoForfXCap())
        FCostoForfait = ArrotondaValore(Dec(fnValoreIT), FCostoForfait * FQuantita);
      FCostoSetup = r->Amount(QStringLiteral("CostoAggiuntivo"));
      FCostoRisorsa = r->Amount(QStringLiteral("CostoRisorsa"));
      FCostoOperatori = r->Amount(QStringLiteral("CostoOperatori"));
      // Setup time is kept in seconds: 1 h 30 min 15 s gives 3600 + 1800 + 15 = 5415.
      FTempoSetup = r->Int(QStringLiteral("SetupHH")) * 3600 + r->Int(QStringLiteral("SetupMM")) * 60 +
                    r->Int(QStringLiteral("SetupSS"));
      FCapacitaQta = r->Amount(QStringLiteral("CapacitaQta"));
      FFlFaseCapacita = r->Int(QStringLiteral("FlFaseCapacita")) == 1;
    }
  }
  const QVariantMap chiave{{QStringLiteral("IdRisorsa"), TextParam(FIdRisorsa)},
                           {QStringLiteral("Data"), MidnightOf(FDataValore)}};
  // This goes through the virtual GetIsForfait, so a descendant's rule decides here too. It must
  // follow the reading of the phase, which sets the flat cost.
  if (IsForfait()) {
    FCostoRisorsa = 0;
  } else if (ConfrontaValori(decPrezzo, FCostoRisorsa, 0) == 0) {
    // XSQLCostoRisorsa
    const auto r = FirstRow(db,
                            QStringLiteral("SELECT CostoOrario FROM PRDRisorseCosti WHERE IdRisorsa = :IdRisorsa AND "
                                           "DataInizio <= :Data AND DataFine >= :Data ORDER BY DataInizio DESC"),
                            chiave);
    // If several periods cover the date, the one that started last wins, because of the descending
    // order.
    if (r) FCostoRisorsa = r->Amount(QStringLiteral("CostoOrario"));
  }
  if (IsForfait()) {
    FCostoOperatori = 0;
  } else if (ConfrontaValori(decPrezzo, FCostoOperatori, 0) == 0) {
    // XSQLCostoOperatori
    const QList<SqlRow> righe = AllRows(
        db,
        QStringLiteral("SELECT T.CostoOrario, D.NumAddetti, D.Percentuale FROM PRDRisorseAttivita D INNER JOIN "
                       "PRDTipiAttivitaD T ON T.IdTipoAttivita = D.IdTipoAttivita AND T.IdFasciaOraria = 0 WHERE "
                       "D.IdRisorsa = :IdRisorsa AND T.DataInizio <= :Data AND T.DataFine >= :Data ORDER BY "
                       "D.IdTipoAttivita"),
        chiave);
    // Each activity adds its share, rounded on its own: 2 operators at 50 percent of 30 an hour
    // add 2 * (50 * 30 / 100) = 30. No activity leaves the cost at zero.
    for (const SqlRow& r : righe)
      FCostoOperatori += ArrotondaValore(
          decPrezzo, r.Amount(QStringLiteral("NumAddetti")) *
                         (r.Amount(QStringLiteral("Percentuale")) * r.Amount(QStringLiteral("CostoOrario")) / 100));
  }
}
