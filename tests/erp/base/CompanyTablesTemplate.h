#pragma once
// The company database with the system scripts and the dictionary's tables,
// no views, no rows: built once per run as a template, each case a copy.

#include <memory>

#include "framework/data/XDatabase.h"
#include "framework/data/XSchema.h"
#include "support/DatabaseTemplates.h"
#include "support/TestBackends.h"
#include "support/TestConnections.h"

namespace baserules {

inline const tavotest::DatabaseTemplate& BaseRulesTemplate() {
  static const tavotest::DatabaseTemplate recipe{QStringLiteral("ditta-tabelle"),
                                                 {QStringLiteral("dictionary"), QStringLiteral("sql")},
                                                 {},
                                                 [](const tavotest::ScratchDatabase& s) {
                                                   auto c = tavotest::OpenCompany(s);
                                                   c->SetPathDizionario(tavotest::SourceDir() + "/dictionary");
                                                   CreaSchemaDizionario(*c, kSchemaDitta);
                                                 }};
  return recipe;
}

TAVO_REGISTER_TEMPLATE(BaseRulesTemplate);

// A connection on the copy of the template, with the dictionary's folder as
// the build had it.
inline std::unique_ptr<TXDatabase> OpenCompanyTables(const tavotest::ScratchDatabase& s) {
  auto c = std::make_unique<TXDatabase>();
  tavotest::ConfigureConnection(*c, s);
  c->SetPathDizionario(tavotest::SourceDir() + "/dictionary");
  c->Open();
  return c;
}

}  // namespace baserules
