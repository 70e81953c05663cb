/*
 * Creates the offer datasets by name and table, then hands the module to BindDatasets through
 * SetDatabase, which can be called again with another connection. CreaDMISOfc publishes the
 * instance in the global pointer and the destructor withdraws it. The program version is kept here
 * too, as one value for the whole process.
 */
#include "erp/documents/DMI_SOfc.h"

#include "erp/base/ModuleConnection.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XlkTable.h"

TDMISOfc* DMISOfc = nullptr;

namespace {
// The static inside the function is set up on first use, so the version can be read before
// anything has recorded it and then gives 0.
int& versione() {
  static int value = 0;
  return value;
}
}  // namespace

int VersionePGMCorrente() { return versione(); }
void SetVersionePGMCorrente(int v) { versione() = v; }

TDMISOfc::TDMISOfc(QObject* owner) : TXDataModule(owner) {
  setObjectName(QStringLiteral("DMISOfc"));
  SetNameRuntime(QStringLiteral("DMISOfc"));
  auto lookup = [this](const char* name, const char* table) { return moduleconnection::Lookup(this, name, table); };
  auto client = [this](const char* name, const char* table, const char* empty) {
    return moduleconnection::Client(this, name, table, empty);
  };
  LkClientiProvv = lookup("LkClientiProvv", "ClientiProvv");
  LkArticoliProvv = lookup("LkArticoliProvv", "ArticoliProvv");
  TRSOfferteCliTeste = client("TRSOfferteCliTeste", "OfferteCliTeste", "KOfferteCliT = -1");
  LkCausaliOff = lookup("LkCausaliOff", "CausaliOffCli");
  lkTestiOfferte = lookup("lkTestiOfferte", "OfferteTestiNote");
  TRSDettQtaDoc = client("TRSDettQtaDoc", "DettQtaDoc", "FlTipoDocumento = -1");
  lkOfferteCliTeste = lookup("lkOfferteCliTeste", "OfferteCliTeste");
  SetDatabase(nullptr);
}

TDMISOfc::~TDMISOfc() {
  // Destroying an instance that is not the published one leaves the global as it is.
  if (DMISOfc == this) DMISOfc = nullptr;
}

void TDMISOfc::SetDatabase(TXDatabase* db) {
  database_ = db;
  moduleconnection::BindDatasets(this, db);
}

TXDatabase& TDMISOfc::Database() const { return moduleconnection::Resolve(database_); }

TDMISOfc* CreaDMISOfc(QObject* owner) {
  DMISOfc = XCreaDataModule<TDMISOfc>(QString::fromLatin1(kDMISOfcClassName), owner);
  return DMISOfc;
}
