/*
 * Gives tests of TDMIBase a company database, a current user they can change, and recorders in
 * place of the message box and the program stop. SetUp installs the recorders and keeps what they
 * replace, and TearDown puts that back. The module is built on the first call of Module() or
 * Init(), so a test can still change the user, rows or options before it exists. Shown() and
 * Stops() then return the texts the recorders collected.
 */
#pragma once
// The base module on the DEMO company, with the message box and the program
// stop recording, and a logged-in user the test chooses.

#include "erp/base/DMI_Base.h"
#include "erp/base/ProgramStop.h"
#include "framework/config/XZT4Config.h"
#include "framework/shell/KMessages.h"
#include "support/CompanyDatabase.h"

#include <QRegularExpression>

#include <algorithm>
#include <memory>

namespace basetest {

class DMIBaseTest : public tavotest::CompanyDatabaseTest {
 protected:
  void SetUp() override {
    CompanyDatabaseTest::SetUp();
    if (!company) return;
    presenter = std::make_shared<TRecordingMessagePresenter>();
    previousPresenter = SetMessagePresenter(presenter);
    stop = std::make_shared<RecordingProgramStop>();
    previousStop = SetProgramStopPolicy(stop);
    user.IdUtente = 0;
    user.CodiceDitta = QStringLiteral("DEMO");
    user.Data = QDate(2026, 6, 15);
    // The lambda reads user at each call, so a change a test makes to its fields after SetUp is
    // seen by the next caller.
    SetUtenteCorrenteProvider([this] { return user; });
  }
  // The module goes first because it was built on the company's connection, and the base fixture
  // goes last. The provider must be removed because its lambda captures this fixture. Without a
  // company SetUp replaced nothing, so there is nothing to put back.
  void TearDown() override {
    module.reset();
    if (company) {
      SetUtenteCorrenteProvider({});
      SetProgramStopPolicy(previousStop);
      SetMessagePresenter(previousPresenter);
    }
    CompanyDatabaseTest::TearDown();
  }

  // The module as the program creates it, on the test's connection.
  TDMIBase& Module() {
    if (!module) {
      module = std::make_unique<TDMIBase>(nullptr, company.get());
      DMIBase = module.get();
    }
    return *module;
  }
  void Init() { Module().InitDatiDitta(true); }

  QStringList Shown() const {
    QStringList texts;
    for (const auto& r : presenter->Shown()) texts << r.text;
    return texts;
  }
  QStringList Stops() const {
    QStringList texts;
    for (const auto& m : stop->Messages()) texts << m;
    return texts;
  }
  void Exec(const QString& sql) { company->ExecSQL(sql); }

  // Sets one option of a configuration section and forgets the cached records.
  void SetOption(const QString& modulo, const QString& num, const QString& nome, const QString& valore) {
    const QVariantMap key{{"m", modulo}, {"n", num}};
    const QVariant v =
        company->ScalarValue("SELECT Opzioni FROM Configurazioni WHERE Modulo = :m AND NumConfig = :n", key);
    QStringList righe = v.toString().split(QRegularExpression("\r?\n"), Qt::SkipEmptyParts);
    // Drops the lines already holding this name, whatever their case, before the new one is added:
    // setting FlX to 2 over "flx=1" leaves only "FlX=2".
    righe.erase(
        std::remove_if(righe.begin(), righe.end(),
                       [&](const QString& r) { return r.section('=', 0, 0).compare(nome, Qt::CaseInsensitive) == 0; }),
        righe.end());
    righe << nome + "=" + valore;
    QVariantMap p = key;
    p["o"] = righe.join("\r\n");
    if (v.isNull())
      company->ExecSQL("INSERT INTO Configurazioni (Modulo, NumConfig, Opzioni) VALUES (:m, :n, :o)", p);
    else
      company->ExecSQL("UPDATE Configurazioni SET Opzioni = :o WHERE Modulo = :m AND NumConfig = :n", p);
    XZT4Config->Clear();
  }

  std::shared_ptr<TRecordingMessagePresenter> presenter;
  std::shared_ptr<IMessagePresenter> previousPresenter;
  std::shared_ptr<RecordingProgramStop> stop;
  std::shared_ptr<ProgramStopPolicy> previousStop;
  TDatiUtenteCorrente user;
  std::unique_ptr<TDMIBase> module;
};

}  // namespace basetest
