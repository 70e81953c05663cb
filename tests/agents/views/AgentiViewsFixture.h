#pragma once
// The agents module's views on the demo company with the agents' tables and
// rows (the demo concentrator's template): a main window, the base module,
// a recording message box, the current user's rights.

#include "agents/import/XzqvAgentiDMElaborazioni.h"
#include "agents/replication/ReplicaFixture.h"
#include "agents/replication/XzqvAgentiDMAgenti.h"
#include "agents/views/XzqvAgentiScelte.h"
#include "agents/views/XzqvAgentiScelteSincronizzazione.h"
#include "agents/views/XzqvAgentiViewDispositivi.h"
#include "agents/views/XzqvAgentiViste.h"
#include "erp/base/DMI_Base.h"
#include "framework/data/XErrors.h"
#include "framework/shell/KUTFunctions.h"
#include "framework/shell/MdiMainBase.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <memory>

namespace agentiviews {

class AgentiViewsFixture : public tavotest::DatabaseTest {
 protected:
  // What each case starts from; the suites that read the login database
  // take the template with it (tavotest::CompanyAgentsAndLoginTemplate).
  virtual const tavotest::DatabaseTemplate& Modello() const { return tavotest::DemoConcentratorTemplate(); }
  void SetUp() override {
    SetUpFromTemplate(Modello());
    if (!db) GTEST_SKIP();
    company = tavotest::OpenCompanyDatabase(*db, QStringLiteral("GlobalDatabase"));
    company->SetCodiceDitta(QStringLiteral("DEMO"));
    // Every user may edit and delete in the views of these cases.
    company->ExecSQL("UPDATE Accessi SET TipoAccesso = 0");
    base = std::make_unique<TDMIBase>(nullptr, company.get());
    DMIBase = base.get();
    UtenteCorrente().ScelteABL = {"XZQV2",  "XZQV3",  "XZQV15",          "XZQV91", "XZQV8",
                                  "XZQV20", "XZQV23", "XZQVAGENTI0105D", "SFVB2"};
    UtenteCorrente().Admin = false;
    aggiornamento = AggiornamentoDittaAgenti();
    AggiornamentoDittaAgenti() = [this] { ++upgrades; };
    window = std::make_unique<TFMDIMainBase>();
    window->setEnabled(true);
    window->resize(1000, 700);
    window->show();
  }
  void TearDown() override {
    if (window) {
      CloseAll();
      window.reset();
    }
    SceltaAgentiHooks() = TSceltaAgentiHooks{};
    AzzeraAvvioAgenti();
    if (aggiornamento) AggiornamentoDittaAgenti() = aggiornamento;
    AzzeraVisteAgenti();
    TXzqvAgentiVistaScheda::AzzeraUltimiRecord();
    delete FXzqvAgentiDMElaborazioni;
    FXzqvAgentiDMElaborazioni = nullptr;
    delete FXzqvAgentiDMAgenti;
    FXzqvAgentiDMAgenti = nullptr;
    if (DMIBase == base.get()) DMIBase = nullptr;
    base.reset();
    company.reset();
    UtenteCorrente() = TUtenteCorrente();
    DatabaseTest::TearDown();
  }

  // Closes every view and lets the closed frames go.
  void CloseAll() {
    window->MdiArea()->closeAllSubWindows();
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // A choice as the tree or a menu item sends it.
  void Scegli(const QString& scelta, const QString& modulo = QStringLiteral("XZQV")) {
    EseguiSceltaModulo(window.get(), modulo, scelta);
    QApplication::processEvents();
  }
  QWidget* Attiva() const {
    QMdiSubWindow* sub = window->MdiArea()->activeSubWindow();
    if (!sub && !window->MdiArea()->subWindowList().isEmpty()) sub = window->MdiArea()->subWindowList().last();
    return sub ? sub->widget() : nullptr;
  }
  QStringList Shown() const { return messages.Texts(); }
  void SetOptions(const QString& module, const QString& number, const QString& options) {
    company->ExecSQL("DELETE FROM Configurazioni WHERE Modulo = :m AND NumConfig = :n", {{"m", module}, {"n", number}});
    company->ExecSQL("INSERT INTO Configurazioni ( Modulo, NumConfig, Opzioni ) VALUES ( :m, :n, :o )",
                     {{"m", module}, {"n", number}, {"o", options}});
  }
  long long N(const QString& sql, const QVariantMap& p = {}) { return tavotest::Count(*company, sql, p); }
  QVariant V(const QString& sql, const QVariantMap& p = {}) { return company->ScalarValue(sql, p); }

  std::unique_ptr<TXDatabase> company;
  std::unique_ptr<TDMIBase> base;
  std::unique_ptr<TFMDIMainBase> window;
  tavotest::RecordingMessages messages;
  int upgrades = 0;
  std::function<void()> aggiornamento;
};

// The text of the exception a step raises ("" when it raises none, "<abort>" for the silent abort).
template <class F>
QString Raised(F&& step) {
  try {
    step();
  } catch (const EAbort&) {
    return "<abort>";
  } catch (const XException& e) {
    return e.Message();
  }
  return QString();
}

}  // namespace agentiviews
