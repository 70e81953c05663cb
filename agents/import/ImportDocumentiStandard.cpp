// The ERP's standard document import: its engine, the options it leaves
// out, its down payment and its row details; everything else is the shared
// walk.

#include "agents/import/ImportDocumenti.h"

#include "agents/import/DMI_GeneraDocumenti.h"
#include "agents/import/ImportSupport.h"
#include "agents/import/XzqvAgentiDMElaborazioni.h"
#include "erp/base/Amounts.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/stock/DMI_BMag.h"
#include "framework/data/XFieldReads.h"
#include "framework/data/XFields.h"
#include "framework/data/XlkTable.h"

#include <cmath>

using namespace importsupport;

namespace importdocumenti {

ImportatoreDocumentiStandard::ImportatoreDocumentiStandard(TFXzqvAgentiDMElaborazioni& modulo,
                                                           const QString& dispositivo, const QString& agente)
    : ImportatoreDocumenti(modulo, dispositivo, agente) {}

IstanzaMotore ImportatoreDocumentiStandard::istanzaMotore() const {
  return []() -> TFXzqvAgentiDMGeneraDocumenti* { return TDMIGeneraDocumenti::Instance(); };
}

void ImportatoreDocumentiStandard::valoriPropri() {
  // The standard import knows neither the annotations option, fee rows nor
  // serial numbers.
  v_.flAnnotazioni = 0;
  v_.tipoRigoRae = 0;
  v_.gesMatricole = false;
}

void ImportatoreDocumentiStandard::acconto() {
  const int t = d_.tipoDispositivo;
  TDataSet* T = m_.cdsDocumentiT;
  TDataSet* H = d_.testa;
  if (!(t == 0 || t == 1) || ConfrontaValori(6, NumeroCampo(H, "Acconto"), 0) == 0) return;
  const long double resto = NumeroCampo(T, "TotDocumento") - NumeroCampo(T, "Acconto");
  const long double assoluto = std::fabs(resto);
  if (ConfrontaValori(6, assoluto, 0) > 0 && ConfrontaValori(6, assoluto, v_.maxAbbuono) < 0) {
    setImporto(H, "Abbuono", resto);
  }
  imposta(H, QStringLiteral("FlTipoAcconto"), InteroCampo(H, "NumDocAcconto") != 0 ? 1 : 0);
  const QString conto =
      m_.Database()
          .ScalarValue(QStringLiteral("SELECT IdContoIncassi FROM FVAgenti WHERE IdAgente = :IdAgente"),
                       {{QStringLiteral("IdAgente"), agente_}})
          .toString()
          .trimmed();
  if (!conto.isEmpty()) imposta(H, QStringLiteral("IdContoIncasso"), conto);
}

// Movements too join the register (every type but orders and offers).
bool ImportatoreDocumentiStandard::registraNumeroElaborato() const {
  return d_.tipoDispositivo != 2 && d_.tipoDispositivo != 4;
}

}  // namespace importdocumenti
