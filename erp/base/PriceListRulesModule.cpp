// The base rules module's price-list operations: they run on TPriceListRules,
// whose own calls come back through the module's virtual operations, so that
// a registered subclass of the module replaces them everywhere.
#include "erp/base/DMI_BBas.h"
#include "erp/base/PriceListChanges.h"

namespace {

// Closes the loop between the rules and the module. A call that the rules code makes to one of
// these operations lands in the override here, goes to the module's operation of the same name,
// and from there, unless a subclass has replaced it, back to the TPriceListRules body. Each
// override passes its arguments unchanged, so the rules behave the same with or without the
// detour.
class ModuleRules final : public TPriceListRules {
 public:
  ModuleRules(TXDatabase& db, TDMIBbas& module) : TPriceListRules(db), module_(module) {}

  bool RegistraVariazioniPrezzi(int tipo, const QString& contratto, TDataSet* ds, DayNumber data) override {
    return module_.RegistraVariazioniPrezzi(tipo, contratto, ds, data);
  }
  bool RegistraPrezziContratto(const QString& contratto, TDataSet* ds, DayNumber data) override {
    return module_.RegistraPrezziContratto(contratto, ds, data);
  }
  bool RegistraPrezziListinoSpeciale(TDataSet* ds) override { return module_.RegistraPrezziListinoSpeciale(ds); }
  bool RegistraPrezziListinoProdotto(TDataSet* ds) override { return module_.RegistraPrezziListinoProdotto(ds); }
  bool AggiornaPrezziDaRegole(TXElencoModificheListino* elenco, DayNumber data) override {
    return module_.AggiornaPrezziDaRegole(elenco, data);
  }
  void LeggiCambioListini(const QString& divisa, DayNumber data, int tipo, DayNumber& dataCambio,
                          long double& cambio) override {
    module_.LeggiCambioListini(divisa, data, tipo, dataCambio, cambio);
  }
  long double CalcolaPrezzoCambioListini(const QString& da, const QString& a, DayNumber data, long double v) override {
    return module_.CalcolaPrezzoCambioListini(da, a, data, v);
  }

 private:
  // Not owned: this object lives in the module's own priceListRules_, and it must not be used
  // after the module is gone.
  TDMIBbas& module_;
};

}  // namespace

// Builds the rules object on first use and keeps it while Database() returns the same object; the
// test compares addresses. On a change the old object is dropped with whatever it had collected,
// so do not hold the returned reference across a change of connection.
TPriceListRules& TDMIBbas::PriceListRules() {
  TXDatabase& db = Database();
  // A change of company connection brings new client tables.
  if (!priceListRules_ || &priceListRules_->Connessione() != &db)
    priceListRules_ = std::make_shared<ModuleRules>(db, *this);
  return *priceListRules_;
}

// Does not create the rules object: before the first price-list operation the answer is null, and
// callers must allow for that.
TXElencoModificheListino* TDMIBbas::ElencoListiniMod() {
  return priceListRules_ ? priceListRules_->ElencoListiniMod() : nullptr;
}

// The qualified call matters here and in the operations below. An unqualified one would dispatch
// to the ModuleRules override, which calls this method again, and the two would recurse without
// end.
bool TDMIBbas::RegistraPrezziContratto(const QString& IdContratto, TDataSet* dsDati, DayNumber Data) {
  return PriceListRules().TPriceListRules::RegistraPrezziContratto(IdContratto, dsDati, Data);
}

bool TDMIBbas::RegistraPrezziListinoSpeciale(TDataSet* dsDati) {
  return PriceListRules().TPriceListRules::RegistraPrezziListinoSpeciale(dsDati);
}

bool TDMIBbas::RegistraPrezziListinoProdotto(TDataSet* dsDati) {
  return PriceListRules().TPriceListRules::RegistraPrezziListinoProdotto(dsDati);
}

bool TDMIBbas::RegistraVariazioniPrezzi(int FlTipoAggPre, const QString& IdContrattoAgg, TDataSet* dsDatiPre,
                                        DayNumber DataDocumento) {
  return PriceListRules().TPriceListRules::RegistraVariazioniPrezzi(FlTipoAggPre, IdContrattoAgg, dsDatiPre,
                                                                    DataDocumento);
}

bool TDMIBbas::AggiornaPrezziDaRegole(TXElencoModificheListino* VElencoDL, DayNumber DataCambio) {
  return PriceListRules().TPriceListRules::AggiornaPrezziDaRegole(VElencoDL, DataCambio);
}

// DataCambio and Cambio are the results; they go down by reference, so what the rules code writes
// reaches the caller directly.
void TDMIBbas::LeggiCambioListini(const QString& IdDivisa, DayNumber DataTest, int TipoRic, DayNumber& DataCambio,
                                  long double& Cambio) {
  PriceListRules().TPriceListRules::LeggiCambioListini(IdDivisa, DataTest, TipoRic, DataCambio, Cambio);
}

long double TDMIBbas::CalcolaPrezzoCambioListini(const QString& IdDivisaOri, const QString& IdDivisaDest,
                                                 DayNumber DataCambio, long double ValoreOri) {
  return PriceListRules().TPriceListRules::CalcolaPrezzoCambioListini(IdDivisaOri, IdDivisaDest, DataCambio, ValoreOri);
}
