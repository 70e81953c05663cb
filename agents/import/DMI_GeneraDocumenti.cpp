/*
 * Builds and serves the single document engine of the standard import, and adds to the inherited
 * row checks a refusal of obsolete articles. Callers reach the object through Instance, which
 * makes it on first use, and IstanzaDriver leads back to the same one. Both row checks run the
 * inherited rules first and then pass the row to ArticoloAmmesso, which shows as a warning the
 * text that ArticoloObsoleto composes. An empty text means that the article may be used.
 */
#include "agents/import/DMI_GeneraDocumenti.h"

#include "agents/import/XzqvAgentiDMGeneraDocumenti.Support.h"
#include "erp/base/DMI_Base.h"
#include "framework/data/XErrors.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/XDataModule.h"

#include <QCoreApplication>
#include <QPointer>
#include <cmath>

using namespace generadoc;

namespace {

// A guarded pointer: it turns null by itself when the application object, its owner, destroys the
// engine, so Instance never returns a dangling one.
QPointer<TDMIGeneraDocumenti>& istanzaDMI() {
  static QPointer<TDMIGeneraDocumenti> engine;
  return engine;
}

}  // namespace

TDMIGeneraDocumenti::TDMIGeneraDocumenti(QObject* owner, TXDatabase* database)
    : TFXzqvAgentiDMGeneraDocumenti(owner, database) {
  setObjectName(QStringLiteral("DMIGeneraDocumenti"));
}

TDMIGeneraDocumenti* TDMIGeneraDocumenti::Instance() {
  auto& engine = istanzaDMI();
  if (!engine) {
    // The registry may supply a registered class in place of this one. An object that does not
    // derive from TDMIGeneraDocumenti is deleted again before the exception, so nothing stays half
    // installed.
    const TXDataModuleClass cls = GetClasseDataModule(DataModuleClassOf<TDMIGeneraDocumenti>(kNomeClasse));
    TXDataModule* m = XCreaDataModule(cls, QCoreApplication::instance());
    auto* typed = dynamic_cast<TDMIGeneraDocumenti*>(m);
    if (!typed) {
      delete m;
      throw XException(QStringLiteral("Impossibile creare il modulo di generazione documenti!"));
    }
    engine = typed;
  }
  return engine.data();
}

void TDMIGeneraDocumenti::LiberaIstanza() {
  auto& engine = istanzaDMI();
  delete engine.data();
  engine.clear();
}

TFXzqvAgentiDMGeneraDocumenti* TDMIGeneraDocumenti::IstanzaDriver() const { return Instance(); }

int TDMIGeneraDocumenti::FlagTestConto(int Tipo, bool emissioneDifferita) const {
  if (Tipo == tdFAT) return emissioneDifferita ? 7 : 9;
  if (Tipo == tdDDT) return 7;
  return TFXzqvAgentiDMGeneraDocumenti::FlagTestConto(Tipo, emissioneDifferita);
}

QString TDMIGeneraDocumenti::ArticoloObsoleto(const QString& IdProdotto, TDataSet* dsTesta) {
  if (IdProdotto.isEmpty()) return {};
  TXlkTable* articoli = Base().lkArticoli;
  if (!articoli || !articoli->Locate(QStringLiteral("IdProdotto"), IdProdotto)) return {};
  if (InteroCampo(articoli, QStringLiteral("FlStato")) != 1) return {};
  // Obsolete from the day of the change: a document of a later day refuses it.
  const DayNumber cambio = Giorno(articoli, QStringLiteral("DataCambioStato"));
  const DayNumber data = Giorno(dsTesta, QStringLiteral("DataDocumento"));
  // Whole days are compared, without the time: a change at 45000.6 refuses a document of 45000.0,
  // while one of 44999 passes.
  if (std::floor(cambio) > std::floor(data)) return {};
  QString testo = QStringLiteral("Il prodotto risulta obsoleto <") + IdProdotto + QLatin1Char('>');
  const QString alternativo = TestoCampo(articoli, QStringLiteral("IdProdottoAlt"));
  if (!alternativo.isEmpty()) testo += QStringLiteral("\nUtilizzare codice alternativo: ") + alternativo;
  return testo;
}

bool TDMIGeneraDocumenti::ArticoloAmmesso(TDataSet* dsTesta, TDataSet* dsRigo) const {
  return Passo([&] {
    const QString testo = ArticoloObsoleto(TestoCampo(dsRigo, QStringLiteral("IdProdotto")), dsTesta);
    if (testo.isEmpty()) return true;
    Avviso(testo);
    return false;
  });
}

bool TDMIGeneraDocumenti::ControllaRigoBase(int Tipo, int TipoCF, TDataSet* dsTesta, TDataSet* dsRigo) {
  // The article is checked even when the inherited rules have already refused the row, so its
  // warning is still shown. The check can turn the result to false but never back to true.
  bool risultato = TFXzqvAgentiDMGeneraDocumenti::ControllaRigoBase(Tipo, TipoCF, dsTesta, dsRigo);
  if (!ArticoloAmmesso(dsTesta, dsRigo)) risultato = false;
  return risultato;
}

bool TDMIGeneraDocumenti::ControllaRigoMAG(TDataSet* dsTesta, TDataSet* dsRigo) {
  bool risultato = TFXzqvAgentiDMGeneraDocumenti::ControllaRigoMAG(dsTesta, dsRigo);
  if (!ArticoloAmmesso(dsTesta, dsRigo)) risultato = false;
  return risultato;
}
