/*
 * Builds the surroundings a single engine step needs, so that a test can call the step without a
 * full import. SetUp goes from the bottom up: the current user, the base module with the company
 * data, the business modules, and last the engine, which is a singleton and only borrows the
 * database. TearDown undoes this in the opposite order. In between, tests change options with
 * SetOption(), read and write dataset fields through the short static helpers, and look at what
 * was shown through the message presenter.
 */
#pragma once
// The document engine on the DEMO company with the business modules it
// calls (base, base rules, stock, commissions, document rules), a
// customer C0001 in euro paying "RD", a logged-in user working
// on 15/06/2026 and the engine's singleton pointed at the case's database.
// A test may put a subclass of the base rules in place (`Regole<T>()`).

#include "ImportFixture.h"
#include "agents/import/XzqvAgentiDMGeneraDocumenti.Support.h"
#include "agents/import/XzqvAgentiDMGeneraDocumenti.h"
#include "erp/accounting/DMI_BPra.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.h"
#include "erp/documents/DMI_SBas.h"
#include "erp/documents/DMI_SOfc.h"
#include "erp/documents/DMI_SOrc.h"
#include "erp/documents/DMI_SVen.h"
#include "erp/totals/CalcoloTotaliDocs.h"
#include "erp/stock/DMI_BMag.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XFields.h"
#include "framework/shell/XDataModule.h"

#include <QDate>
#include <QRegularExpression>
#include <algorithm>
#include <memory>

namespace importtest {

// Owns the modules but not the engine. A derived fixture that overrides SetUp must check `company`
// after calling this one, since a skip returns from this function alone.
class EngineStepsTest : public ImportFixture {
 protected:
  void SetUp() override {
    ImportFixture::SetUp();
    // Googletest still calls TearDown after a skip, with `engine` null and the modules not
    // created; hence the null checks there.
    if (!company) GTEST_SKIP() << "backend not available";
    user.IdUtente = 7;
    user.CodiceDitta = QStringLiteral("DEMO");
    user.Data = QDate(2026, 6, 15);
    // The provider reads `user` at each call, so a test may change the user halfway. It holds
    // `this` and therefore must be removed before the fixture goes away.
    SetUtenteCorrenteProvider([this] { return user; });
    Exec("UPDATE Clienti SET IdDivisa = 'EUR', IdPagamento = 'RD' WHERE IdConto = 'C0001'");
    BeforeInit();
    base = std::make_unique<TDMIBase>(nullptr, company.get());
    // The global is a plain pointer to the object that `base` owns.
    DMIBase = base.get();
    // Runs after BeforeInit(), the last point at which a test can add rows for this step to read.
    base->InitDatiDitta(true);
    CreaModuli();
    engine = TFXzqvAgentiDMGeneraDocumenti::Instance();
    engine->SetDatabase(company.get());
    messages.presenter->Clear();
  }
  // Detaches the engine first, because the singleton outlives the test and would keep a pointer to
  // a closed database. An open transaction is rolled back while its connection still exists, and
  // the modules are freed in exactly the reverse of their creation.
  void TearDown() override {
    if (engine) engine->SetDatabase(nullptr);
    if (company && company->InTransaction()) company->Rollback();
    LiberaDMICalcoloTotaliDocs();
    bpra.reset();
    sofc.reset();
    sorc.reset();
    sven.reset();
    sbas.reset();
    mag.reset();
    bbas.reset();
    base.reset();
    // Removes the class that Regole() may have registered, so the next test gets the ordinary
    // rules.
    XClearDMClasses();
    generadoc::RinnovaConfigurazione();
    SetUtenteCorrenteProvider({});
    ImportFixture::TearDown();
  }
  // Rows the company initialisation must already see.
  virtual void BeforeInit() {}

  // Each module is created with no owner, so the unique_ptr alone frees it, and then receives the
  // company's database. The base module must already exist.
  void CreaModuli() {
    bbas.reset(CreaDMIBbas(nullptr));
    bbas->SetDatabase(company.get());
    mag.reset(CreaDMIBMag(nullptr));
    mag->SetDatabase(company.get());
    sbas.reset(CreaDMISBas(nullptr));
    sbas->SetDatabase(company.get());
    sven.reset(CreaDMISVen(nullptr));
    sven->SetDatabase(company.get());
    sorc.reset(CreaDMISOrc(nullptr));
    sorc->SetDatabase(company.get());
    sofc.reset(CreaDMISOfc(nullptr));
    sofc->SetDatabase(company.get());
    bpra.reset(CreaDMIBPra(nullptr));
    bpra->SetDatabase(company.get());
  }

  // Replaces the base rules module with a subclass (made through the registry).
  template <class T>
  T* Regole() {
    // Frees the present module before its replacement is created, so the two never exist together.
    bbas.reset();
    XRegisterDMClass(QStringLiteral("TDMIBbas"), DataModuleClassOf<T>(QStringLiteral("TDMIBbas")), true, false);
    bbas.reset(CreaDMIBbas(nullptr));
    bbas->SetDatabase(company.get());
    // `bbas` keeps the ownership. The result is null if the registry made something other than a
    // T.
    return dynamic_cast<T*>(bbas.get());
  }

  // Sets one option of a configuration section and forgets the cached records.
  void SetOption(const QString& modulo, const QString& num, const QString& nome, const QString& valore) {
    const QVariantMap key{{"m", modulo}, {"n", num}};
    const QVariant v =
        company->ScalarValue("SELECT Opzioni FROM Configurazioni WHERE Modulo = :m AND NumConfig = :n", key);
    // Accepts both line endings and drops blank lines; the text is written back with CRLF.
    QStringList righe = v.toString().split(QRegularExpression("\r?\n"), Qt::SkipEmptyParts);
    // Removes an earlier line for the same option, comparing the part before '=' without regard to
    // case. Setting FlAgentiRigo to 1 thus replaces "flagentirigo=0" and leaves no second line
    // behind.
    righe.erase(
        std::remove_if(righe.begin(), righe.end(),
                       [&](const QString& r) { return r.section('=', 0, 0).compare(nome, Qt::CaseInsensitive) == 0; }),
        righe.end());
    righe << nome + "=" + valore;
    QVariantMap p = key;
    p["o"] = righe.join("\r\n");
    if (v.isNull())
      Exec(
          "INSERT INTO Configurazioni (Modulo, NumConfig, Opzioni, FlStatoTrf, kPostIN, kTrasferimento) "
          "VALUES (:m, :n, :o, 0, 0, 0)",
          p);
    else
      Exec("UPDATE Configurazioni SET Opzioni = :o WHERE Modulo = :m AND NumConfig = :n", p);
    if (XZT4Config) XZT4Config->Clear();
    generadoc::RinnovaConfigurazione();
  }

  QStringList Texts() const { return messages.Texts(); }
  QString AllTexts() const { return Texts().join(" | "); }
  // Matches a whole message, not a part of one.
  bool Shown(const QString& text) const { return Texts().contains(text); }

  static QString S(TDataSet* ds, const char* f) { return ds->FieldByName(QString::fromLatin1(f))->AsString(); }
  static int I(TDataSet* ds, const char* f) { return ds->FieldByName(QString::fromLatin1(f))->AsInteger(); }
  static double D(TDataSet* ds, const char* f) { return double(ds->FieldByName(QString::fromLatin1(f))->AsFloat()); }
  static QDate Date(TDataSet* ds, const char* f) {
    return ds->FieldByName(QString::fromLatin1(f))->AsDateTime().date();
  }
  static void Set(TDataSet* ds, const char* f, const QVariant& v) {
    ds->FieldByName(QString::fromLatin1(f))->SetAsVariant(v);
  }

  TDatiUtenteCorrente user;
  // Declared in creation order: members are destroyed in reverse, so even without TearDown the
  // base module would go last.
  std::unique_ptr<TDMIBase> base;
  std::unique_ptr<TDMIBbas> bbas;
  std::unique_ptr<TDMIBMag> mag;
  std::unique_ptr<TDMISBas> sbas;
  std::unique_ptr<TDMISVen> sven;
  std::unique_ptr<TDMISOrc> sorc;
  std::unique_ptr<TDMISOfc> sofc;
  std::unique_ptr<TDMIBPra> bpra;
  // Not owned; it stays null when SetUp skips.
  TFXzqvAgentiDMGeneraDocumenti* engine = nullptr;
};

}  // namespace importtest
