/*
 * Checks the registry that lets a program put its own subclass in place of a data module, and the
 * cache of live modules. A class is registered under a name, and XCreaDataModule then creates the
 * registered class for that name. The registry is global, so the fixture empties it before and
 * after each test.
 */
#include "framework/shell/XDataModule.h"

#include "framework/data/XErrors.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

class TDMProva : public TXDataModule {
 public:
  using TXDataModule::TXDataModule;
  virtual QString Kind() const { return "base"; }
};

class TDMProvaSub : public TDMProva {
 public:
  using TDMProva::TDMProva;
  QString Kind() const override { return "sub"; }
};

class TDMProvaAltra : public TDMProva {
 public:
  using TDMProva::TDMProva;
  QString Kind() const override { return "altra"; }
};

QString CreatedKind() {
  // With nothing registered under the name, the class given as template argument is created, hence
  // "base" at the start. A null result becomes an empty string, which matches none of the kinds.
  std::unique_ptr<TDMProva> m(XCreaDataModule<TDMProva>("TDMProva", nullptr));
  return m ? m->Kind() : QString();
}

class DataModuleRegistry : public ::testing::Test {
 protected:
  void SetUp() override { XClearDMClasses(); }
  void TearDown() override { XClearDMClasses(); }
};

TEST_F(DataModuleRegistry, KeysIgnoreCaseAndFlagsDecide) {
  EXPECT_EQ(CreatedKind(), "base");
  XRegisterDMClass("tdmprova", DataModuleClassOf<TDMProvaSub>("TDMProvaSub"), false, false);
  EXPECT_EQ(CreatedKind(), "sub");
  // Neither flag: the first class stays, silently.
  XRegisterDMClass("TDMPROVA", DataModuleClassOf<TDMProvaAltra>("TDMProvaAltra"), false, false);
  EXPECT_EQ(CreatedKind(), "sub");
  try {
    XRegisterDMClass("TDMProva", DataModuleClassOf<TDMProvaAltra>("TDMProvaAltra"), false, true);
    FAIL() << "expected a refusal";
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), QString::fromUtf8("Il DataModule di nome 'TDMProva' è già stato registrato!"));
  }
  // The first flag replaces the registered class and wins over the second, which alone turns a
  // duplicate into an exception.
  XRegisterDMClass("TDMProva", DataModuleClassOf<TDMProvaAltra>("TDMProvaAltra"), true, true);
  EXPECT_EQ(CreatedKind(), "altra");
}

TEST_F(DataModuleRegistry, RuntimeNameAndCache) {
  std::unique_ptr<TDMProva> m(XCreaDataModule<TDMProva>("TDMProva", nullptr));
  // The default object name is the class name without its leading "T".
  EXPECT_EQ(m->objectName(), "DMProva");
  m->SetNameRuntime("DMIAltro");
  m->ApplicaNameRuntime();
  EXPECT_EQ(m->objectName(), "DMIAltro");
  DatamoduleCache().Add(m.get());
  // Adding the same module twice leaves one entry. Destroying the module takes it out of the
  // cache, so no dangling pointer stays there.
  DatamoduleCache().Add(m.get());
  EXPECT_EQ(DatamoduleCache().Modules().size(), 1u);
  m.reset();
  EXPECT_TRUE(DatamoduleCache().Modules().empty());
}

}  // namespace
