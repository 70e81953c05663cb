// The program's start-up on a login database and a DEMO company, on SQLite
// and on PostgreSQL, with a scripted login.
#include "agents/replication/TavoDBFunzioni.h"
#include "agents/views/ViewsMessages.h"
#include "agents/views/AvvioProgramma.h"
#include "agents/views/DMI_Base_Agenti.h"
#include "agents/views/Mdimain.h"
#include "agents/views/XzqvAgentiScelte.h"
#include "erp/base/CodiciDocumento.h"
#include "erp/base/DMI_BMin.h"
#include "erp/base/DMI_BNam.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/DocumentDispatch.h"
#include "erp/documents/DMI_SBas.h"
#include "framework/shell/kAbout.h"
#include "erp/documents/DMI_SVed.h"
#include "framework/printing/ReportB.h"
#include "framework/printing/ReportDialogs.h"
#include "framework/printing/XDlgSpool.h"
#include "framework/printing/XReport.h"
#include "framework/shell/AccessLog.h"
#include "framework/shell/ConnectionsModule.h"
#include "framework/shell/KMainMenu.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/KUTFunctions.h"
#include "framework/shell/KUTLogin.h"
#include "framework/shell/XCfgRegistry.h"
#include "framework/shell/XPasswordHash.h"
#include "framework/shell/XRegistryStore.h"
#include "framework/views/DBChildren.h"
#include "framework/shell/ShellTestSupport.h"
#include "support/CompanyDatabase.h"
#include "support/TestConnections.h"
#include "support/TestLoginDatabase.h"
#include "StartupFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMdiSubWindow>
#include <QSqlQuery>
#include <QLabel>
#include "agents/import/DMI_GeneraDocumenti.h"
#include "agents/import/DMI_SFvb.h"

#include <QLineEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <memory>

using namespace tavotest;

namespace {

// One long walk through a running program, where later steps rest on earlier ones: the log counts,
// the recorded choices and the favourites all depend on the order.
TEST_P(StartupTest, TheMainWindowComesUpOnTheCompany) {
  if (!db) return;
  // On failure the recorded messages are printed, which usually name the reason the start gave up.
  ASSERT_TRUE(avvio->Avvia()) << Shown().join(" | ").toStdString();
  EXPECT_EQ(logins, 1);
  TMDIMainForm* main = avvio->MainForm();
  // versioneLogin stays empty when the label is hidden, so this also shows that the label was
  // displayed.
  EXPECT_EQ(versioneLogin, main->AboutDlg->Versione) << "the login shows the about box's version";
  EXPECT_TRUE(versioneLogin.startsWith("Versione 5.5")) << versioneLogin.toStdString();
  EXPECT_TRUE(main->isEnabled());
  EXPECT_EQ(main->windowTitle(), "Tavo Agenti Server - Ferramenta Demo S.r.l.");

  // The business modules in the table's order, the base one the agents' own.
  EXPECT_EQ(ModuliCreati(),
            (QStringList{"DMIDataBases", "DMIBase", "DMIBbas", "DMIBCge", "DMIBPCF", "DMIBMag", "DMIBCes",
                         "DMIBrda",      "DMIBCan", "DMIBPra", "DMIBCor", "DMIBPos", "DMIBMin", "DMIBAbi",
                         "DMIBBcs",      "DMIBIdm", "DMIBNam", "DMIBClv", "DMIBMat", "DMISBas", "DMISVen",
                         "DMISLis",      "DMISDba", "DMISOrc", "DMISOrf", "DMISAcq", "DMISCom", "DMISPkg",
                         "DMISOfc",      "DMISPRL", "DMISVed", "DMIEBAS", "DMISRaf", "DMISClv", "DMISLpr",
                         "DMISPar",      "DMISFvb", "DMISCon", "DMISOff", "DMISPrb", "DMISPrp", "DMISCla"}));
  // The standard import module is there, and its engine one object.
  ASSERT_NE(DMISFvb, nullptr);
  EXPECT_TRUE(DMISFvb->ModuloStandard());
  // Compares the pointers of two calls: equal means that no second engine was made.
  EXPECT_EQ(TDMIGeneraDocumenti::Instance(), TDMIGeneraDocumenti::Instance());
  ASSERT_TRUE(DMISVed);
  EXPECT_TRUE(DMISVed->GeneraPartite());
  // The sales document rules reach the dispatch rules for a document's recipients.
  ASSERT_TRUE(DMIBIdm && DMIEBAS && DMISBas && DMISBas->GetIndirizzoEMail);
  // The hook is tested for being set before it is called here; the expected address belongs to
  // customer C0001 in the company data.
  EXPECT_EQ(DMISBas->GetIndirizzoEMail("CL", "C0001", 0, tipodoc::kFatturaCliente), "fatture@rinaldi-demo.it");
  ASSERT_TRUE(DMIBase);
  // The cast gives null for a plain base module, so it tells the agents' own class from the
  // general one.
  EXPECT_TRUE(dynamic_cast<TDMIBase_Agenti*>(DMIBase));
  // The Intrastat and public-contract rules answer on the company.
  ASSERT_TRUE(DMIBMin && DMIBNam);
  EXPECT_TRUE(DMIBMin->IsIntra2022(dayNumberFromDate(QDate(2022, 1, 1))));
  EXPECT_EQ(DMIBNam->CreaRiferimentoCommessa("CUP-RINALDI"), "");  // NAM rows off in the DEMO
  EXPECT_EQ(DMIBase->objectName(), "DMIBase");
  // The window title used DsDitta from the login database; this longer name is not in that row.
  EXPECT_EQ(main->RagioneSocialeDitta, "Ferramenta Demo S.r.l. Forniture per l'industria");

  // The version is read from the company database instead of being written here, so a new database
  // version needs no change to the test.
  const TRTavoVersione v = TFTavoDMDBFunzioni::RecuperaVersione(DMIDataBases->KDBBase, "TavoAgentiServer");
  EXPECT_EQ(main->lblVersione->text(), "Tavo Agenti Rel. " + QString::number(v.IdVersione));

  // The access log: the logon, then the opening and closing of a view.
  EXPECT_EQ(Scalar(*LoginAgain(), "SELECT COUNT(*) FROM LogAccessi").toInt(), 1);
  // Stands in for a menu click: the log stores this value as DettagliForm for both the opening and
  // the closing.
  main->kUltimaScelta = "XZQV1";
  auto* view = new TFDBChild;
  view->setWindowTitle("Prova");
  view->AfterConstruction();
  view->Show();
  view->Chiudi();
  // No event loop runs in the test, so a deferred delete would stay queued; this delivers it
  // before the log is read.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  {
    auto check = LoginAgain();
    QSqlQuery q = check->ExecSQL("SELECT Operazione, Titolo, DettagliForm FROM LogAccessi");
    QStringList rows;
    while (q.next()) rows << q.value(0).toString() + "|" + q.value(1).toString() + "|" + q.value(2).toString();
    // The logon row has neither title nor form, hence the two bare separators.
    QStringList expected{AccessLogOperation(altLogon) + "||", AccessLogOperation(altFormOpen) + "|Prova|XZQV1",
                         AccessLogOperation(altFormClose) + "|Prova|XZQV1"};
    // The query has no ORDER BY, so both lists are sorted and only their contents are compared.
    rows.sort();
    expected.sort();
    EXPECT_EQ(rows, expected);
  }

  // The user's rights come from the application's menu.
  QStringList calls;
  // Records each choice instead of running it. Joining it with kUltimaScelta gives "XZQV0@XZQV0",
  // which shows that the form had already stored the choice when the entry was called.
  SetEseguiSceltaEntry([&](TFMDIMainBase* form, const QString& scelta) {
    calls << scelta + "@" + form->kUltimaScelta;
    return true;
  });
  // Drops the messages of the start, so that the refusal below is the only one left to compare.
  recorder->Clear();
  const auto found = main->TavoMenuTreeView->findItems("Sincronizzazione dati", Qt::MatchExactly | Qt::MatchRecursive);
  ASSERT_EQ(found.size(), 1);
  // The click handler is called directly and takes no item, so the current item has to be set
  // first.
  main->TavoMenuTreeView->setCurrentItem(found.front());
  main->TavoMenuTreeViewClick();
  EXPECT_EQ(calls, QStringList{"XZQV0@XZQV0"});
  // XZQV2 is not in the seeded menu, so the choice is refused with a message.
  main->SceltaMenu("XZQV", "XZQV2");
  EXPECT_EQ(Shown(), QStringList{viewsmsg::kAccessoNonConsentito});

  // The user's menu model is loaded into the main-menu form.
  ASSERT_TRUE(KMenu());
  QStringList menu;
  // Only top-level items are collected, so Log, a child of Servizi, is not expected.
  for (int i = 0; i < KMenu()->Menu->topLevelItemCount(); ++i) menu << KMenu()->Menu->topLevelItem(i)->text(0);
  EXPECT_EQ(menu, (QStringList{"Sincronizzazione dati", "Servizi"}));

  // A user change saves the favourites into the user; a cancelled login keeps the program.
  const auto sync = KMenu()->Menu->findItems("Sincronizzazione dati", Qt::MatchExactly);
  ASSERT_EQ(sync.size(), 1);
  // The favourite is added from the current item, so this must come before mnuAggiungiClick.
  KMenu()->Menu->setCurrentItem(sync.front());
  KMenu()->mnuAggiungiClick();
  // Takes effect at the login that CambioUtente opens; the first login has already passed.
  cancelLogin = true;
  main->CambioUtente();
  // The user's MenuP was seeded without this entry, so the line can only come from the favourite
  // just added, in the same form as the application's menu.
  EXPECT_EQ(UtenteCorrente().MenuP, QStringList{"01;Sincronizzazione dati;XZQV0;M;;1"});
  EXPECT_FALSE(main->FIsRestarting);

  // A picture of the window: the tree is painted.
  main->resize(1024, 700);
  const QImage shot = main->grab().toImage();
  const QString file = db->filePath("TavoAgentiServer.png");
  EXPECT_TRUE(shot.save(file));
  const QImage tree = main->TavoMenuTreeView->grab().toImage();
  EXPECT_GT(tree.width(), 100);
  // Samples every third pixel in both directions. A blank tree would give a single colour, so more
  // than two means that something was drawn on it.
  QSet<QRgb> colours;
  for (int y = 0; y < tree.height(); y += 3)
    for (int x = 0; x < tree.width(); x += 3) colours.insert(tree.pixel(x, y));
  EXPECT_GT(colours.size(), 2);

  // The end of the program writes the logoff row and frees the modules.
  avvio.reset();
  EXPECT_FALSE(DMIBase);
  EXPECT_FALSE(DMIDataBases);
  // The databases outlive the program object, so a new connection can still read the row written
  // at its end.
  EXPECT_EQ(Scalar(*LoginAgain(), "SELECT COUNT(*) FROM LogAccessi WHERE Operazione = :Op",
                   {{"Op", AccessLogOperation(altLogOff)}})
                .toInt(),
            1);
}

// Checks the hooks that the start installs in the shared printing objects, and that ending the
// program removes them.
TEST_P(StartupTest, TheProgramWiresThePrintingLayerToItsWindow) {
  if (!db) return;
  ASSERT_TRUE(avvio->Avvia()) << Shown().join(" | ").toStdString();
  TMDIMainForm* main = avvio->MainForm();

  // The reports' footer follows the company name the window shows.
  ASSERT_TRUE(ReportSession().RagioneSocialeDitta);
  EXPECT_EQ(ReportSession().RagioneSocialeDitta(), "Ferramenta Demo S.r.l. Forniture per l'industria");
  // The session holds a function, not a copied text, so the new name must show up without any
  // further call.
  main->SetRagioneSocialeDitta("Altra ditta");
  EXPECT_EQ(ReportSession().RagioneSocialeDitta(), "Altra ditta");

  // The report dialogs show windows; previewer, print and cancel dialogs are in place.
  auto presenter = SetReportDialogsPresenter(nullptr);
  EXPECT_TRUE(std::dynamic_pointer_cast<TWidgetReportDialogsPresenter>(presenter));
  SetReportDialogsPresenter(presenter);
  EXPECT_TRUE(ReportDevices().Preview);
  EXPECT_TRUE(ReportDevices().PrintDialog);
  EXPECT_TRUE(ReportDevices().CancelDialog);

  // "Stampe di spool" opens the spool dialog on the main window.
  QWidget* parent = nullptr;
  QString caption;
  // The real runner is saved and put back after the click, because the replacement refers to
  // locals of this test.
  const auto run = SpoolDialogs().Run;
  SpoolDialogs().Run = [&](TfXDlgSpool& dialog) {
    parent = dialog.parentWidget();
    caption = dialog.windowTitle();
    return int(QDialog::Rejected);
  };
  main->mnuSpool->trigger();
  SpoolDialogs().Run = run;
  // parent starts as null, so this would also fail if the replacement had never been called.
  EXPECT_EQ(parent, main);
  EXPECT_FALSE(caption.isEmpty());

  // The end of the program takes them back.
  avvio.reset();
  EXPECT_FALSE(ReportSession().RagioneSocialeDitta);
  EXPECT_FALSE(ReportDevices().Preview);
  EXPECT_FALSE(ReportDevices().PrintDialog);
  EXPECT_FALSE(ReportDevices().CancelDialog);
  // Reads the presenter by replacing it again; here null may stay, as the program has ended.
  EXPECT_FALSE(std::dynamic_pointer_cast<TWidgetReportDialogsPresenter>(SetReportDialogsPresenter(nullptr)));
}

TEST_P(StartupTest, AMissingCompanyGetsItsPlaceholderRow) {
  if (!db) return;
  // Must happen before Avvia, which looks for the company row and adds one when it is gone.
  OnCompany("DELETE FROM Ditta");
  ASSERT_TRUE(avvio->Avvia()) << Shown().join(" | ").toStdString();
  // Looks for the message anywhere in the list, so other messages of the start do not matter. The
  // start itself still succeeds.
  EXPECT_TRUE(Shown().contains(viewsmsg::kDittaNonEsistente));
  EXPECT_EQ(Scalar(DMIDataBases->KDBBase, "SELECT RagioneSociale FROM Ditta WHERE IdDitta = 'DEMO'").toString(),
            "** Ditta non configurata **");
}

// With the Versione rows gone the version check fails, and the start has to report it, ask for
// termination and return false.
TEST_P(StartupTest, AFailingCompanyInitialisationEndsWithAnError) {
  if (!db) return;
  OnCompany("DELETE FROM Versione");
  EXPECT_FALSE(avvio->Avvia());
  EXPECT_EQ(avvio->CodiceUscita(), 1);
  // Guards the index below: size() - 2 needs at least two messages.
  ASSERT_GE(Shown().size(), 2);
  // The reason comes last but one and the closing notice last, so the order of the two is checked
  // as well.
  EXPECT_TRUE(Shown()[Shown().size() - 2].startsWith("La versione del database")) << Shown().join(" | ").toStdString();
  EXPECT_EQ(Shown().back(), "L'applicazione verrà terminata!");
  EXPECT_TRUE(TerminazioneRichiesta());
}

TEST_P(StartupTest, LoginFailuresEndTheProgram) {
  if (!db) return;
  cancelLogin = true;
  EXPECT_FALSE(avvio->Avvia());
  // Cancelling is the user's choice and not an error, so the code is 0, unlike the 1 expected
  // further down.
  EXPECT_EQ(avvio->CodiceUscita(), 0);
  EXPECT_TRUE(ModuliCreati().isEmpty());

  // An unusable login database: the message, and no login.
  avvio.reset();
  avvio = std::make_unique<TAvvioTavoAgentiServer>(QStringList{});
  AnnullaTerminazione();
  LiberaXRegistry();
  // The cancelled attempt has already counted one login, which would spoil the check for zero
  // below.
  logins = 0;
  // Sets the SQLite type on both backends, so the same message is expected whichever one the test
  // runs on.
  ASSERT_TRUE(WriteRegistryString(TRegistryRoot::LocalMachine, QString(kBase) + "Login", "TipoDB",
                                  QString::number(int(tdbSQLite))));
  ASSERT_TRUE(WriteRegistryString(TRegistryRoot::LocalMachine, QString(kBase) + "Login", "Database", ""));
  recorder->Clear();
  EXPECT_FALSE(avvio->Avvia());
  EXPECT_EQ(avvio->CodiceUscita(), 1);
  EXPECT_EQ(logins, 0);
  ASSERT_EQ(Shown().size(), 1);
  EXPECT_TRUE(
      Shown()[0].startsWith("Le opzioni per la connessione al database di login non sono corrette oppure il "
                            "server indicato non è disponibile!"));
  // The fixed text is followed by the detail of the failure, of which only the lead-in is checked.
  EXPECT_TRUE(Shown()[0].contains("Errore: '")) << Shown()[0].toStdString();
}

// The fields of the value are split by semicolons: 1 becomes the user code, DEMO the company and
// 15/06/2026 the working date, 15 June 2026. The /R: argument carries the value and /T: the token
// written for it.
TEST_P(StartupTest, AnAutomaticLoginShowsNoDialog) {
  if (!db) return;
  const QString value = ";1;DEMO;15/06/2026";
  const QString token = ScriviTokenAutoLogin(value);
  avvio = std::make_unique<TAvvioTavoAgentiServer>(QStringList{"/R:" + value, "/T:" + token});
  ASSERT_TRUE(avvio->Avvia()) << Shown().join(" | ").toStdString();
  // The runner was never called, so the user, date and company checked below can only come from
  // the command line.
  EXPECT_EQ(logins, 0);
  EXPECT_EQ(UtenteCorrente().Codice, 1);
  EXPECT_EQ(UtenteCorrente().Data.date(), QDate(2026, 6, 15));
  EXPECT_EQ(avvio->MainForm()->IdDittaINI, "DEMO");
  EXPECT_EQ(avvio->MainForm()->windowTitle(), "Tavo Agenti Server - Ferramenta Demo S.r.l.");

  // The same command line again: the token was used, so the dialog comes.
  avvio.reset();
  AnnullaTerminazione();
  LiberaXRegistry();
  avvio = std::make_unique<TAvvioTavoAgentiServer>(QStringList{"/R:" + value, "/T:" + token});
  ASSERT_TRUE(avvio->Avvia()) << Shown().join(" | ").toStdString();
  // The counter was still 0 after the first start, so 1 means that exactly this second start
  // asked.
  EXPECT_EQ(logins, 1);
}

TEST_P(StartupTest, AnUnreadableLoginDatabaseEndsWithAnError) {
  if (!db) return;
  // Each table the login reads first: its error is shown, the exit code is 1,
  // and nothing escapes the start-up. A missing table the start-up's upgrade
  // would make again: a view of the same name without its columns stands in
  // its place, which no upgrade replaces.
  for (const char* table : {"PasswordPolicy", "Utenti"}) {
    // Names the table in any failure message, since the same checks run twice.
    SCOPED_TRACE(table);
    // A view cannot take the name while the table still holds it, so the drop comes first.
    LoginAgain()->ExecSQL(QStringLiteral("DROP TABLE ") + table);
    LoginAgain()->ExecSQL(QStringLiteral("CREATE VIEW %1 AS SELECT 1 AS Nessuna").arg(table));
    avvio = std::make_unique<TAvvioTavoAgentiServer>(QStringList{});
    AnnullaTerminazione();
    LiberaXRegistry();
    // Frees what an earlier pass may have left, so that the policy is read anew.
    LiberaPasswordPolicy();
    recorder->Clear();
    EXPECT_FALSE(avvio->Avvia());
    EXPECT_EQ(avvio->CodiceUscita(), 1);
    // The counter is not reset between passes, so it has to remain 0 over the whole loop.
    EXPECT_EQ(logins, 0);
    EXPECT_FALSE(Shown().isEmpty());
    EXPECT_TRUE(ModuliCreati().isEmpty());
    EXPECT_TRUE(TerminazioneRichiesta());
  }
}

TEST_P(StartupTest, AMenuPackageCannotGiveBackAnExcludedChoice) {
  if (!db) return;
  {
    // The block closes this helper's scope before the program starts on the same database.
    auto l = LoginAgain();
    l->ExecSQL("UPDATE Applicazioni SET Menu = :Menu",
               {{"Menu",
                 "01;Sincronizzazione dati;XZQV0;M;;1\r\n07;Utilità;[07];;;1\r\n0701;Pulisce;XZQV22;M;;1\r\n"
                 "08;Altro;[08];;;1\r\n0801;Altro;XZQV23;M;;1"}});
    l->ExecSQL("UPDATE UtentiDitte SET Menu = '07'");
  }
  const QString custom = db->filePath("custom");
  QDir().mkpath(custom + "/Packages");
  // The [Moduli] section names Extra, and the section of that name holds the lines, each with its
  // menu code as the key.
  QFile package(custom + "/Packages/extra.kmnu");
  ASSERT_TRUE(package.open(QIODevice::WriteOnly));
  package.write("[Moduli]\r\nExtra=1\r\n[Extra]\r\n0799=Pulisce;XZQV22;M;;1\r\n0899=Pacchetto;XZQV24;M;;1\r\n");
  package.close();
  // Has to be written before Avvia, which finds the Packages folder through this path.
  ASSERT_TRUE(WriteRegistryString(TRegistryRoot::LocalMachine, QString(kBase) + "Login", "PathCustom", custom));

  ASSERT_TRUE(avvio->Avvia()) << Shown().join(" | ").toStdString();
  EXPECT_FALSE(SceltaAbilitata("XZQV22"));
  // The control case: a choice outside the excluded branch keeps its right.
  EXPECT_TRUE(SceltaAbilitata("XZQV23"));
  EXPECT_TRUE(SceltaAbilitata("XZQV24")) << "a package line outside the exclusions joins";
  // Both excluded lines have the caption "Pulisce", so one search of the tree covers the menu's
  // own entry and the package's.
  EXPECT_TRUE(
      avvio->MainForm()->TavoMenuTreeView->findItems("Pulisce", Qt::MatchExactly | Qt::MatchRecursive).isEmpty());
  ASSERT_TRUE(KMenu());
  EXPECT_TRUE(KMenu()->Menu->findItems("Pulisce", Qt::MatchExactly | Qt::MatchRecursive).isEmpty());
  // Exactly one match: the package line is merged, and merged once.
  EXPECT_EQ(KMenu()->Menu->findItems("Pacchetto", Qt::MatchExactly | Qt::MatchRecursive).size(), 1);
}

// TEST_P only defines a pattern; the tests above run once the suite is instantiated, here for the
// database backends.
TAVO_INSTANTIATE_BACKENDS(StartupTest);

}  // namespace
