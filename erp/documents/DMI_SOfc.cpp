#include "erp/documents/DMI_SOfc.h"

#include "erp/base/ModuleConnection.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XlkTable.h"

TDMISOfc* DMISOfc = nullptr;

namespace {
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
