#include "erp/documents/DMI_SOrc.h"

#include "erp/base/ModuleConnection.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XlkTable.h"

TDMISOrc* DMISOrc = nullptr;

TDMISOrc::TDMISOrc(QObject* owner) : TXDataModule(owner) {
  setObjectName(QStringLiteral("DMISOrc"));
  SetNameRuntime(QStringLiteral("DMISOrc"));
  auto lookup = [this](const char* name, const char* table) {
    auto* lk = new TXlkTable(this);
    lk->SetName(QString::fromLatin1(name));
    lk->SetTableName(QString::fromLatin1(table));
    return lk;
  };
  auto client = [this](const char* name, const char* table, const char* empty) {
    auto* t = new TXClientTable(this);
    t->SetName(QString::fromLatin1(name));
    t->SetXTableName(QString::fromLatin1(table));
    t->SetXWhereVuoto(QString::fromLatin1(empty));
    return t;
  };
  lkOrdiniCliTeste = lookup("lkOrdiniCliTeste", "OrdiniCliTeste");
  lkOrdiniCliRighe = lookup("lkOrdiniCliRighe", "OrdiniCliRighe");
  lkOrdiniCliTot = lookup("lkOrdiniCliTot", "OrdiniCliTot");
  tOrdiniCliTeste = client("tOrdiniCliTeste", "OrdiniCliTeste", "KOrdiniCliT = -1");
  TRSDettQtaDoc = client("TRSDettQtaDoc", "DettQtaDoc", "FlTipoDocumento = -1");
  SetDatabase(nullptr);
}

TDMISOrc::~TDMISOrc() {
  if (DMISOrc == this) DMISOrc = nullptr;
}

void TDMISOrc::SetDatabase(TXDatabase* db) {
  database_ = db;
  moduleconnection::BindDatasets(this, db);
}

TXDatabase& TDMISOrc::Database() const { return moduleconnection::Resolve(database_); }

TDMISOrc* CreaDMISOrc(QObject* owner) {
  DMISOrc = XCreaDataModule<TDMISOrc>(QString::fromLatin1(kDMISOrcClassName), owner);
  return DMISOrc;
}
