/*
 * Sets up the customer-order datasets and their connection; the rules that use them are member
 * functions defined elsewhere. The constructor creates the datasets first and binds them last,
 * since BindDatasets works on what the module already owns. CreaDMISOrc publishes the instance and
 * the destructor withdraws it.
 */
#include "erp/documents/DMI_SOrc.h"

#include "erp/base/ModuleConnection.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XlkTable.h"

TDMISOrc* DMISOrc = nullptr;

TDMISOrc::TDMISOrc(QObject* owner) : TXDataModule(owner) {
  setObjectName(QStringLiteral("DMISOrc"));
  SetNameRuntime(QStringLiteral("DMISOrc"));
  auto lookup = [this](const char* name, const char* table) { return moduleconnection::Lookup(this, name, table); };
  auto client = [this](const char* name, const char* table, const char* empty) {
    return moduleconnection::Client(this, name, table, empty);
  };
  lkOrdiniCliTeste = lookup("lkOrdiniCliTeste", "OrdiniCliTeste");
  lkOrdiniCliRighe = lookup("lkOrdiniCliRighe", "OrdiniCliRighe");
  lkOrdiniCliTot = lookup("lkOrdiniCliTot", "OrdiniCliTot");
  tOrdiniCliTeste = client("tOrdiniCliTeste", "OrdiniCliTeste", "KOrdiniCliT = -1");
  TRSDettQtaDoc = client("TRSDettQtaDoc", "DettQtaDoc", "FlTipoDocumento = -1");
  SetDatabase(nullptr);
}

TDMISOrc::~TDMISOrc() {
  // The test keeps the global valid when an instance other than the published one is destroyed.
  if (DMISOrc == this) DMISOrc = nullptr;
}

void TDMISOrc::SetDatabase(TXDatabase* db) {
  database_ = db;
  moduleconnection::BindDatasets(this, db);
}

// Resolved at each call, so a later SetDatabase takes effect at once.
TXDatabase& TDMISOrc::Database() const { return moduleconnection::Resolve(database_); }

TDMISOrc* CreaDMISOrc(QObject* owner) {
  DMISOrc = XCreaDataModule<TDMISOrc>(QString::fromLatin1(kDMISOrcClassName), owner);
  return DMISOrc;
}
