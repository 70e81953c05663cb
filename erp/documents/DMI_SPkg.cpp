/*
 * Sets up the packing-list datasets on one connection and answers one question about a row by a
 * direct query. CreaDMISPkg publishes the instance in the global pointer, and the destructor
 * clears it only if it still points to that instance. The query does not use the datasets, so it
 * neither needs them open nor moves their position.
 */
#include "erp/documents/DMI_SPkg.h"

#include "erp/base/ModuleConnection.h"
#include "erp/base/SqlRowReader.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XlkTable.h"

TDMISPkg* DMISPkg = nullptr;

namespace {
// FlImpegnatoDoc of the causal of the packing list of a row (QTestCausale).
const char kSqlTestCausale[] =
    "SELECT C.FlImpegnatoDoc FROM PackingRighe R "
    "INNER JOIN PackingTeste T ON T.KPackingT = R.KPackingT "
    "INNER JOIN CausaliPacking C ON C.IdCausale = T.IdCausale "
    "WHERE R.KPackingR = :KPackingR";
}  // namespace

TDMISPkg::TDMISPkg(QObject* owner) : TXDataModule(owner) {
  setObjectName(QStringLiteral("DMISPkg"));
  SetNameRuntime(QStringLiteral("DMISPkg"));
  auto lookup = [this](const char* name, const char* table) { return moduleconnection::Lookup(this, name, table); };
  tPackingTeste = moduleconnection::Client(this, "tPackingTeste", "PackingTeste", "KPackingT = -1");
  lkPackingTeste = lookup("lkPackingTeste", "PackingTeste");
  lkPackingRighe = lookup("lkPackingRighe", "PackingRighe");
  lkPackingDettaglio = lookup("lkPackingDettaglio", "PackingDettaglio");
  SetDatabase(nullptr);
}

TDMISPkg::~TDMISPkg() {
  if (DMISPkg == this) DMISPkg = nullptr;
}

void TDMISPkg::SetDatabase(TXDatabase* db) {
  database_ = db;
  moduleconnection::BindDatasets(this, db);
}

TXDatabase& TDMISPkg::Database() const { return moduleconnection::Resolve(database_); }

TDMISPkg* CreaDMISPkg(QObject* owner) {
  DMISPkg = XCreaDataModule<TDMISPkg>(QString::fromLatin1(kDMISPkgClassName), owner);
  return DMISPkg;
}

// The inner joins give no record when the row, its head or its causal is missing. That case is
// read as 0 and answers true, the same as a causal with FlImpegnatoDoc 0; any other value answers
// false.
bool TDMISPkg::TestTipoAggImpegnato(int KRigo) {
  const auto riga =
      sqlrows::FirstRowValues(Database(), QString::fromLatin1(kSqlTestCausale), {{QStringLiteral("KPackingR"), KRigo}});
  return (riga ? sqlrows::IntOf(riga->value(0)) : 0) == 0;
}
