// The plug-in package loaded as the host loads it: from its built file, its
// entries looked up by name.
#include <gtest/gtest.h>

#include <QLibrary>

#include "plugin/PersTavoModuli.h"

namespace {

using EseguiSceltaFn = bool (*)(TFMDIMainBase*, const char*);
using InfoFn = const TPackageInfoTable* (*)();
using VoidFn = void (*)();

std::vector<std::string> Lista(const char* const* voci) {
  std::vector<std::string> out;
  for (; voci && *voci; ++voci) out.emplace_back(*voci);
  return out;
}

TEST(PersTavoModuli, LoadsAndHandlesNoChoice) {
  QLibrary lib(QStringLiteral(TAVO_PLUGIN_FILE));
  ASSERT_TRUE(lib.load()) << lib.errorString().toStdString();

  auto esegui = reinterpret_cast<EseguiSceltaFn>(lib.resolve("EseguiScelta"));
  auto info = reinterpret_cast<InfoFn>(lib.resolve("GetPackageInfoTable"));
  auto init = reinterpret_cast<VoidFn>(lib.resolve("Initialize"));
  auto fini = reinterpret_cast<VoidFn>(lib.resolve("Finalize"));
  ASSERT_TRUE(esegui && info && init && fini);

  init();
  // A fake window pointer: the entry must not touch what it is given.
  auto* form = reinterpret_cast<TFMDIMainBase*>(0x1);
  for (const char* scelta : {"", "XZQV01", "_XZQV01;X", static_cast<const char*>(nullptr)}) {
    EXPECT_FALSE(esegui(nullptr, scelta)) << (scelta ? scelta : "(null)");
    EXPECT_FALSE(esegui(form, scelta)) << (scelta ? scelta : "(null)");
  }

  const TPackageInfoTable* t = info();
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->Descrizione, "Libreria Tavo VCL  Base");
  EXPECT_EQ(Lista(t->Unita), (std::vector<std::string>{"PersTavoModuli", "_PersTavoModuli"}));
  const auto richiesti = Lista(t->PackageRichiesti);
  for (const char* p : {"ZT4DMS", "ZT4Com", "ZT4DMB", "ZT4Base"})
    EXPECT_NE(std::find(richiesti.begin(), richiesti.end(), p), richiesti.end()) << p;
  fini();
  EXPECT_TRUE(lib.unload());
}

}  // namespace
