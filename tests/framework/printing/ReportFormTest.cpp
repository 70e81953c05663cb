// The report module base and the report form: document names, the report and
// printer look-ups of the login database, the association dialog and the
// variant choice.

#include "framework/data/XQuery.h"
#include "framework/printing/ZT4ReportB.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/KUTFunctions.h"
#include "framework/shell/XFolders.h"
#include "framework/shell/kIMainFN.h"
#include "support/TestLoginDatabase.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavotest;

namespace {

class TfXzqvAgentiStampaAgenti : public TfZT4ReportB {
  Q_OBJECT
 public:
  explicit TfXzqvAgentiStampaAgenti(QObject* owner = nullptr) : TfZT4ReportB(owner) {}
};

TEST(ReportModule, DocumentNames) {
  TfXzqvAgentiStampaAgenti m;
  struct Case {
    const char* in;
    const char* out;
  };
  // Each refused character becomes one hyphen, so the length never changes: in the second case
  // seven different characters give seven hyphens. Letters, digits and spaces pass through
  // untouched.
  for (const Case& c :
       {Case{"Ordini 1/2: riepilogo", "Ordini 1-2- riepilogo"}, Case{"a*b?c\"d<e>f|g\\h", "a-b-c-d-e-f-g-h"},
        Case{"Lettere e cifre 123", "Lettere e cifre 123"}})
    EXPECT_EQ(m.NomeDocumentoValido(QString::fromUtf8(c.in)), QString::fromUtf8(c.out));
  // A control character such as a tab is replaced just like the punctuation.
  EXPECT_EQ(m.NomeDocumentoValido(QStringLiteral("a\tb")), QStringLiteral("a-b"));

  // The caption goes in raw; InitReport has to turn its slash and colon into hyphens before it
  // becomes the document name.
  m.ppTitolo->Caption = QStringLiteral("Ordini 1/2: riepilogo");
  m.InitReport(nullptr);
  EXPECT_TRUE(m.Inizializzato);
  EXPECT_EQ(m.ppReport->PrinterSetup.DocumentName, QStringLiteral("Ordini 1-2- riepilogo"));
  EXPECT_EQ(m.GetNomeReport(), QStringLiteral("XzqvAgentiStampaAgenti"));

  // With no title component left, the document name falls back to the report name in capitals,
  // whereas GetNomeReport returned it in mixed case.
  delete m.ppTitolo;
  m.ppTitolo = nullptr;
  m.InitReport(nullptr);
  EXPECT_EQ(m.ppReport->PrinterSetup.DocumentName, QStringLiteral("XZQVAGENTISTAMPAAGENTI"));
}

TEST(ReportModule, CompanyNameOnlyOnALabel) {
  // The callback sits in the shared report session, so it is cleared at the end of the test; left
  // in place, it would still supply this company name to modules created by later tests.
  ReportSession().RagioneSocialeDitta = [] { return QStringLiteral("Ferramenta Demo S.r.l."); };
  {
    TfXzqvAgentiStampaAgenti m;
    m.InitReport(nullptr);
    EXPECT_EQ(m.ppRagSocDitta->Caption, QStringLiteral("Ferramenta Demo S.r.l."));
  }
  {
    TfXzqvAgentiStampaAgenti m;
    delete m.ppRagSocDitta;
    // The data-bound text takes over the name of the deleted label. InitReport must not treat it
    // as the label: its DataField has to survive, and the kind checks must tell the two apart.
    auto* text = m.ppFooterBand->Add<TXDBText>(QStringLiteral("RagSocDitta"), QRectF(50, 1, 90, 4));
    text->DataField = QStringLiteral("RagioneSociale");
    m.InitReport(nullptr);
    EXPECT_EQ(text->DataField, QStringLiteral("RagioneSociale"));
    EXPECT_TRUE(m.IsDBText(text));
    EXPECT_TRUE(m.IsXDBText(text));
    EXPECT_FALSE(m.IsLabel(text));
  }
  ReportSession().RagioneSocialeDitta = nullptr;
}

TEST(ReportModule, CheckOggettoAndKinds) {
  TfXzqvAgentiStampaAgenti m;
  EXPECT_FALSE(m.CheckOggetto(nullptr, nullptr));
  // A null report stands for the module's own report. The same band is accepted here and refused
  // below when a different report is passed.
  EXPECT_TRUE(m.CheckOggetto(m.ppHeaderBand, nullptr));
  EXPECT_TRUE(m.CheckOggetto(m.ppTitolo, nullptr));
  TXReport other;
  EXPECT_FALSE(m.CheckOggetto(m.ppHeaderBand, &other));
  // The sub-report has a child report with bands of its own, so a search limited to the bands of
  // the main report would miss the texts added to it.
  auto* sub = m.ppDetailBand->Add<TXSubReport>(QStringLiteral("Righe"), QRectF(0, 0, 100, 0));
  TXBand* childDetail = sub->Child()->AddBand(TXBandKind::Detail, 4);
  auto* childText = childDetail->Add<TXLabel>(QStringLiteral("Figlio"), QRectF(0, 0, 10, 4));
  EXPECT_TRUE(m.CheckOggetto(childText, nullptr));  // found by the child report
  // Created without a name and given its UserName afterwards, so the look-up must also cope with
  // objects that were renamed after being added.
  auto* stray = childDetail->Add<TXLabel>(QString(), QRectF());
  stray->UserName = QStringLiteral("Figlio2");
  EXPECT_TRUE(m.CheckOggetto(stray, nullptr));
  EXPECT_TRUE(m.IsBand(m.ppHeaderBand));
  EXPECT_TRUE(m.IsLabel(m.ppTitolo));
  EXPECT_FALSE(m.IsRegion(m.ppTitolo));
  // The kind checks accept null and answer false, so callers may pass the result of a failed
  // look-up.
  EXPECT_FALSE(m.IsBand(nullptr));
}

// The printer list of the tests.
class ListaStampanti : public IXPrinterList {
 public:
  // Laser is at index 0 and is also the default. The printer cases rely on this when they select
  // index 0 or expect Laser to be current again.
  QStringList names{QStringLiteral("Laser"), QStringLiteral("Ufficio"), QStringLiteral("Aghi")};
  QStringList Names() const override { return names; }
  QString DefaultName() const override { return QStringLiteral("Laser"); }
};

// Answers the variant choice and records what it was offered.
class ScegliVariante : public TUnattendedReportDialogsPresenter {
 public:
  // Any negative value means "take the first variant offered"; other values are returned as they
  // are, as the Progressivo of the chosen variant.
  int scelta = -1;
  // Stays empty when the module settles on a report without asking, which is how a test proves
  // that no dialog was needed.
  QList<TXVariantiReport> offerte;
  // While scelta is negative the list must hold at least one entry, since its first element is
  // read without a check. The second half of each pair is the Progressivo.
  int SelezionaReport(const TXVariantiReport& v) override {
    offerte << v;
    return scelta < 0 ? v[0].second : scelta;
  }
};

class ReportFormTest : public DatabaseTest {
 protected:
  // Returns early when no database could be set up, which leaves login null; each database test
  // checks login first and then ends without doing anything.
  void SetUp() override {
    SetUpFromTemplate(LoginTemplate());
    if (!db) return;
    login = ConnectLoginDatabase(*db);
    // Copied before the first change, because TearDown writes this copy back over the shared user.
    savedUser_ = UtenteCorrente();
    // User 1 and company DEMO are the keys the look-ups match against, so a row for user 2 or
    // company ALTRA must never win.
    UtenteCorrente().Codice = 1;
    UtenteCorrente().DatiDitta.Id = QStringLiteral("DEMO");
    UtenteCorrente().Cartelle.Custom = db->folder + QStringLiteral("/custom/");
    UtenteCorrente().Cartelle.Modelli = db->folder + QStringLiteral("/modelli/");
    // The company subfolder and ReportAghi are created up front because Write opens files without
    // creating missing folders.
    QDir().mkpath(db->folder + QStringLiteral("/custom/Reports/DEMO"));
    QDir().mkpath(db->folder + QStringLiteral("/modelli/ReportAghi"));
    auto dati = std::make_unique<TIDatiINI>(QStringList{}, QStringLiteral("/tmp/programma"));
    // Must equal the IdApplicazione that Report and Stampante put into their rows, otherwise the
    // inserted rows would belong to another application.
    dati->IdApplicazione = 1;
    SetIDatiINI(std::move(dati));
    auto list = std::make_shared<ListaStampanti>();
    Printers().SetList(list);
    messages = std::make_shared<TRecordingMessagePresenter>();
    previousMessages_ = SetMessagePresenter(messages);
    varianti = std::make_shared<ScegliVariante>();
    previousDialogs_ = SetReportDialogsPresenter(varianti);
  }
  // Restores only when login was set. After an early return from SetUp nothing had been saved, and
  // the empty savedUser_ would overwrite the real current user.
  void TearDown() override {
    if (login) {
      SetReportDialogsPresenter(previousDialogs_);
      SetMessagePresenter(previousMessages_);
      Printers().SetList(std::make_shared<TQtPrinterList>());
      SetIDatiINI(nullptr);
      UtenteCorrente() = savedUser_;
      // The connection is released before the base class tears down the database it is connected
      // to.
      login.reset();
    }
    DatabaseTest::TearDown();
  }
  // An empty ditta means all companies and utente 0 means all users. When ds is left empty the
  // file name doubles as the description shown in the variant choice.
  void Report(const QString& ditta, int utente, int progressivo, const QString& file, const QString& ds = {},
              const QString& id = QStringLiteral("XzqvAgentiStampaAgenti")) {
    InsertRow(*login, "ReportsUtenti",
              QVariantMap{{"IdApplicazione", 1},
                          {"IdReport", id},
                          {"IdDitta", ditta},
                          {"IdUtente", utente},
                          {"Progressivo", progressivo},
                          {"NomeFile", file},
                          {"DsReport", ds.isEmpty() ? file : ds}});
  }
  // The same wildcards apply as in Report, and an empty pc stands for any computer. The cases
  // below expect fl 0 to switch off both preview and direct printing, fl 2 to switch direct
  // printing on, and a copie of 0 to count as one copy.
  void Stampante(const QString& ditta, int utente, const QString& pc, const QString& stampante, int fl, int copie,
                 int emulazione = 0) {
    InsertRow(*login, "ReportsStampanti",
              QVariantMap{{"IdApplicazione", 1},
                          {"IdReport", "XzqvAgentiStampaAgenti"},
                          {"IdDitta", ditta},
                          {"IdUtente", utente},
                          {"NomePC", pc},
                          {"NomeStampante", stampante},
                          {"FlAnteprima", fl},
                          {"NumeroCopie", copie},
                          {"IdTipoEmulazione", emulazione}});
  }
  // The folder must already exist. A failed assertion leaves only this helper, not the calling
  // test. The file is closed when f goes out of scope, so the text is on disk once the call
  // returns.
  void Write(const QString& relative, const QByteArray& text) {
    QFile f(db->folder + QLatin1Char('/') + relative);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  // Uses a new module for every look-up, because a module keeps the report it has found and would
  // not notice rows changed between two calls.
  QString Resolve() {
    TfXzqvAgentiStampaAgenti m;
    QString nome;
    m.CercaReportUtente(nome);
    return nome;
  }

  std::unique_ptr<TXDatabase> login;
  std::shared_ptr<TRecordingMessagePresenter> messages;
  std::shared_ptr<ScegliVariante> varianti;

 private:
  TUtenteCorrente savedUser_;
  std::shared_ptr<IMessagePresenter> previousMessages_;
  std::shared_ptr<IReportDialogsPresenter> previousDialogs_;
};

TEST_P(ReportFormTest, ReportLookUp) {
  if (!login) return;
  EXPECT_EQ(Resolve(), QStringLiteral("XzqvAgentiStampaAgenti"));  // no row: the identifier itself

  // Of these four rows only the general one and the one for DEMO and user 1 apply to the current
  // user. The more specific of the two wins; the rows for another company or another user are
  // passed over.
  Report("", 0, 1, "Generale");
  Report("DEMO", 1, 1, "DittaUtente");
  Report("ALTRA", 1, 1, "AltraDitta");
  Report("DEMO", 2, 1, "AltroUtente");
  EXPECT_EQ(Resolve(), QStringLiteral("DittaUtente"));
  EXPECT_TRUE(varianti->offerte.isEmpty());  // one variant of the winning owner

  // With no exact match left, the two half-specific rows compete, and the company decides: DEMO
  // for all users beats user 1 for all companies.
  login->ExecSQL("DELETE FROM ReportsUtenti");
  Report("DEMO", 0, 1, "DittaTuttiGliUtenti");
  Report("", 1, 1, "UtenteTutteLeDitte");
  EXPECT_EQ(Resolve(), QStringLiteral("DittaTuttiGliUtenti"));
}

TEST_P(ReportFormTest, VariantsOfferedByProgressivo) {
  if (!login) return;
  // Inserted in the order 3, 1, 2 but expected as 1, 2, 3, so the offer follows Progressivo and
  // not insertion. The general row is absent from the offer because only the variants of the
  // winning owner are listed.
  Report("DEMO", 1, 3, "Terza", "Report terzo");
  Report("DEMO", 1, 1, "Prima", "Report primo");
  Report("DEMO", 1, 2, "Seconda", "Report secondo");
  Report("", 0, 4, "Generale", "Report generale");
  EXPECT_EQ(Resolve(), QStringLiteral("Prima"));  // leaving the choice keeps the first
  ASSERT_EQ(varianti->offerte.size(), 1);
  const TXVariantiReport expected{{"Report primo", 1}, {"Report secondo", 2}, {"Report terzo", 3}};
  EXPECT_EQ(varianti->offerte[0], expected);
  // 3 is a Progressivo, not a list position; the list has positions 0 to 2 only.
  varianti->scelta = 3;
  EXPECT_EQ(Resolve(), QStringLiteral("Terza"));
}

TEST_P(ReportFormTest, QueriesFromTheSqlFile) {
  if (!login) return;
  // The row names the file Utenti, so the queries must come from Utenti.sql and not from a file
  // called after the report identifier.
  Report("DEMO", 1, 1, "Utenti");
  // Covers several parsing rules at once: text before the first section is ignored, section names
  // match in any case, and a line in braces is a placeholder that is filled in or dropped. Section
  // 3 holds two statements on purpose.
  Write("custom/Reports/Utenti.sql",
        "prima del primo\n[SQL_1]\nSELECT IdUtente, DsUtente FROM Utenti\n{WHERE XWHERE}\n\n"
        "[sql_2]\nSELECT IdDitta FROM Ditte\n{WHERE XWHERE}\n{ORDER BY XORDERBY}\n\n"
        "[SQL_3]\nSELECT 1 FROM Utenti; DELETE FROM Utenti\n");
  // Gives the queries data to read; user 1 is expected to come back as ROSSI.
  SeedLoginDatabase(*login, {QString(), QStringLiteral("x"), QString()});

  TfXzqvAgentiStampaAgenti m;
  TXQuery q;
  q.SetDatabase(login.get());
  // The WHERE argument carries its own keyword and replaces the whole braced line, so the result
  // has one WHERE and not two.
  ASSERT_TRUE(m.ImpostaQuery(&q, 1, QStringLiteral("WHERE IdUtente = 1"), QString()));
  EXPECT_EQ(q.SQL(), (QStringList{"SELECT IdUtente, DsUtente FROM Utenti", "WHERE IdUtente = 1"}));
  EXPECT_EQ(q.FieldByName("DsUtente")->AsString(), QStringLiteral("ROSSI"));
  EXPECT_EQ(m.StampaSu->XDEFFiles.SQL, db->folder + QStringLiteral("/custom/Reports/Utenti.sql"));

  // The second section of the same report does not read ReportsUtenti again.
  login->ExecSQL("DELETE FROM ReportsUtenti");
  // An empty condition removes the WHERE line altogether. The ordering is passed without its
  // keywords, and "IdDitta" becomes "ORDER BY IdDitta".
  ASSERT_TRUE(m.ImpostaQuery(&q, 2, QString(), QStringLiteral("IdDitta")));
  EXPECT_EQ(q.SQL(), (QStringList{"SELECT IdDitta FROM Ditte", "ORDER BY IdDitta"}));
  EXPECT_TRUE(messages->Shown().empty());

  // A missing section leaves an empty SQL, which does not open.
  EXPECT_FALSE(m.ImpostaQuery(&q, 9, QString(), QString()));
  // The text of section 2 is cleared rather than kept, so a failed call cannot leave the query
  // running an earlier statement.
  EXPECT_TRUE(q.SQL().isEmpty());
  ASSERT_EQ(messages->Shown().size(), 1u);

  // A second statement is refused before anything runs.
  EXPECT_FALSE(m.ImpostaQuery(&q, 3, QString(), QString()));
  ASSERT_EQ(messages->Shown().size(), 2u);
  EXPECT_TRUE(messages->Shown().back().text.contains(QStringLiteral("una sola istruzione SELECT")));
  // The single seeded user is still there, which shows that the DELETE in section 3 never reached
  // the database.
  EXPECT_EQ(login->ScalarValue("SELECT COUNT(*) FROM Utenti").toInt(), 1);
}

TEST_P(ReportFormTest, FilesInTheFolders) {
  if (!login) return;
  const QString custom = db->folder + QStringLiteral("/custom/Reports/");
  const QString modelli = db->folder + QStringLiteral("/modelli/");
  // The only .sql file is placed in the models folder. The look-up still has to answer with the
  // custom path, although nothing exists there.
  Write("modelli/XzqvAgentiStampaAgenti.sql", "[SQL_1]\nSELECT 1\n");
  Write("modelli/ReportAghi/Presente.rep", "x");
  TfXzqvAgentiStampaAgenti m;
  QString path;
  m.CercaFileReport(QStringLiteral("XzqvAgentiStampaAgenti"), QStringLiteral(".sql"), path, QString());
  EXPECT_EQ(path, custom + QStringLiteral("XzqvAgentiStampaAgenti.sql"));  // the models folder is not looked at
  // An empty name stands for the report's own identifier. No such .rep file exists in either
  // folder, and the answer is then the path under the ReportAghi models.
  EXPECT_EQ(m.GetDescrittoreAGHI(QString()), modelli + QStringLiteral("ReportAghi/XzqvAgentiStampaAgenti.rep"));

  Write("custom/Reports/XzqvAgentiStampaAgenti.rtm", "layout");
  // Both layouts exist, so this checks the order of the search: the company's subfolder comes
  // before the common custom folder.
  Write("custom/Reports/DEMO/XzqvAgentiStampaAgenti.rtm", "layout della ditta");
  ASSERT_TRUE(m.ImpostaReport(QString()));
  EXPECT_EQ(m.StampaSu->XDEFFiles.Report, custom + QStringLiteral("DEMO/XzqvAgentiStampaAgenti.rtm"));
  EXPECT_EQ(m.ppReport->Template, m.StampaSu->XDEFFiles.Report);
  // Choosing the layout does not initialise the module; InitReport is still a separate step.
  EXPECT_FALSE(m.Inizializzato);
  // The same .rep now exists under custom and under the models, and the custom copy has to win.
  Write("custom/Reports/Presente.rep", "x");
  m.CercaFileReport(QStringLiteral("Presente"), QStringLiteral(".rep"), path, QStringLiteral("ReportAghi"));
  EXPECT_EQ(path, custom + QStringLiteral("Presente.rep"));
}

TEST_P(ReportFormTest, PrinterAssociation) {
  if (!login) return;
  // The computer name is part of the key of a printer row, so it is read from the same source the
  // module is compared with.
  const QString pc = CartelleSpeciali().NomeComputer();
  TfXzqvAgentiStampaAgenti m;
  // Both flags start as true, so that "kept" can be told apart from "reset to false" when no row
  // is found.
  m.StampaSu->StampaDiretta = true;
  bool anteprima = true;
  m.ImpostaStampante(anteprima);  // no row: one copy, the flags kept
  EXPECT_EQ(m.NumeroCopie, 1);
  EXPECT_EQ(m.ppReport->PrinterSetup.Copies, 1);
  EXPECT_TRUE(anteprima);
  EXPECT_TRUE(m.StampaSu->StampaDiretta);

  // The sequences are stored as text and must arrive unchanged in Emulazione. The columns have
  // other names there: Set17 is read back as Set17CPI and ResetS as ResetSottolineato.
  InsertRow(*login, "Emulazioni",
            QVariantMap{{"IdTipoEmulazione", 4},
                        {"DsTipoEmulazione", "Epson"},
                        {"SetBase", "1B40"},
                        {"Set10", "1B50"},
                        {"Set12", "1B4D"},
                        {"Set17", "0F"},
                        {"SetG", "1B45"},
                        {"ResetG", "1B46"},
                        {"SetS", "1B2D31"},
                        {"ResetS", "1B2D30"}});
  // Applies to everyone and asks for 5 copies on Ufficio, so any value taken from it by mistake
  // would show up in the checks.
  Stampante("", 0, "", "Ufficio", 1, 5);
  Stampante("DEMO", 1, pc, "Aghi", 0, 0, 4);  // the most specific row
  QString nome;
  m.CercaReportUtente(nome);
  m.ImpostaStampante(anteprima);
  // The winning row stores 0 copies, which is raised to 1; the 5 of the general row plays no part.
  EXPECT_EQ(m.NumeroCopie, 1);
  EXPECT_FALSE(anteprima);
  EXPECT_FALSE(m.StampaSu->StampaDiretta);
  EXPECT_EQ(m.TipoEmulazione, 4);
  EXPECT_EQ(m.StampaSu->Emulazione.Set17CPI, QStringLiteral("0F"));
  EXPECT_EQ(m.StampaSu->Emulazione.ResetSottolineato, QStringLiteral("1B2D30"));
  EXPECT_EQ(Printers().CurrentName(), QStringLiteral("Aghi"));

  login->ExecSQL(
      "UPDATE ReportsStampanti SET FlAnteprima = 2, NumeroCopie = 3, NomeStampante = 'Sconosciuta' "
      "WHERE IdDitta = 'DEMO'");
  // Moves the selection away from Aghi first. Otherwise the last check could not tell an ignored
  // printer name from one that was never looked up.
  Printers().SetCurrentIndex(0);
  m.ImpostaStampante(anteprima);
  EXPECT_TRUE(m.StampaSu->StampaDiretta);
  EXPECT_EQ(m.ppReport->PrinterSetup.Copies, 3);
  EXPECT_EQ(Printers().CurrentName(), QStringLiteral("Laser"));  // not listed: ignored
}

TEST_P(ReportFormTest, PrintRestoresThePreviousPrinter) {
  if (!login) return;
  // The empty computer name matches whatever machine the test runs on.
  Stampante("DEMO", 1, "", "Ufficio", 0, 2);
  TfXzqvAgentiStampaAgenti m;
  QString nome;
  m.CercaReportUtente(nome);
  QString printedOn;
  int copies = 0;
  // The printer and the copies are read inside the dialog callback, while the print is in
  // progress; after EseguiStampa returns, the earlier printer is current again.
  SetStampaSuDialogo([&](TXStampaSu& s, bool) {
    printedOn = Printers().CurrentName();
    copies = s.Report->PrinterSetup.Copies;
  });
  m.EseguiStampa(false, false);
  // Cleared before the test ends because the callback refers to local variables of this function.
  SetStampaSuDialogo(nullptr);
  EXPECT_EQ(printedOn, QStringLiteral("Ufficio"));
  EXPECT_EQ(copies, 2);
  EXPECT_EQ(Printers().CurrentName(), QStringLiteral("Laser"));
}

TEST_P(ReportFormTest, AssociationSavedFromTheDialog) {
  if (!login) return;
  InsertRow(*login, "Emulazioni",
            QVariantMap{{"IdTipoEmulazione", 4},
                        {"DsTipoEmulazione", "Epson"},
                        {"SetBase", "1B40"},
                        {"Set10", ""},
                        {"Set12", ""},
                        {"Set17", "0F"},
                        {"SetG", ""},
                        {"ResetG", ""},
                        {"SetS", ""},
                        {"ResetS", ""}});
  // Uses the real widget dialogs. Run takes the place of the modal loop, so the test can work the
  // controls and return the result without waiting for a user.
  auto widgets = std::make_shared<TWidgetReportDialogsPresenter>();
  bool laserEnabled = true;
  widgets->Run = [&](QDialog& d) {
    // The cast holds because the association dialog is the only one opened while this hook is
    // installed.
    auto& dlg = static_cast<TfdlgDefReports&>(d);
    laserEnabled = dlg.NumeroCopie->isEnabled();
    // Selects by the stored emulation number and not by position in the list.
    dlg._DsTipoEmulazione->setCurrentIndex(dlg._DsTipoEmulazione->findData(4));
    dlg.btOk->click();
    return d.result();
  };
  SetReportDialogsPresenter(widgets);
  TfXzqvAgentiStampaAgenti m;
  QString nome;
  m.CercaReportUtente(nome);
  // Asks for 3 copies, yet a dot-matrix association stores 1 and the module's own count drops to 1
  // as well; the copies box is disabled for the same reason.
  m.NumeroCopie = 3;
  m.StampaSuSalvaDefault(nullptr, QStringLiteral("Aghi"), true);
  EXPECT_FALSE(laserEnabled);
  EXPECT_EQ(m.NumeroCopie, 1);
  EXPECT_EQ(m.TipoEmulazione, 4);
  EXPECT_EQ(m.StampaSu->Emulazione.Set17CPI, QStringLiteral("0F"));
  const QString pc = CartelleSpeciali().NomeComputer();
  // The query names every key of the row, so a wrong company, user, computer, printer or flag
  // finds nothing, and the value then reads as 0 instead of 1.
  EXPECT_EQ(login
                ->ScalarValue("SELECT NumeroCopie FROM ReportsStampanti WHERE IdDitta = 'DEMO' AND IdUtente = 1 "
                              "AND NomePC = :P AND NomeStampante = 'Aghi' AND FlAnteprima = 0",
                              {{"P", pc}})
                .toInt(),
            1);

  // Cancelled: nothing stored, nothing changed.
  widgets->Run = [](QDialog& d) {
    static_cast<TfdlgDefReports&>(d).btAnnulla->click();
    return d.result();
  };
  // A value different from the stored 1, so that a cancelled dialog overwriting the count would be
  // noticed. The table must also still hold just the one row.
  m.NumeroCopie = 2;
  m.StampaSuSalvaDefault(nullptr, QStringLiteral("Laser"), false);
  EXPECT_EQ(m.NumeroCopie, 2);
  EXPECT_EQ(login->ScalarValue("SELECT COUNT(*) FROM ReportsStampanti").toInt(), 1);
}

TEST_P(ReportFormTest, VariantChoiceDialogByKeyboard) {
  if (!login) return;
  Report("DEMO", 1, 1, "Prima", "Report primo");
  Report("DEMO", 1, 2, "Seconda", "Report secondo");
  Report("DEMO", 1, 3, "Terza", "Report terzo");
  auto widgets = std::make_shared<TWidgetReportDialogsPresenter>();
  int visibleRows = 0;
  bool grabbed = false;
  widgets->Run = [&](QDialog& d) {
    auto& dlg = static_cast<TfdlgSelReports&>(d);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Selezione tipo report"));
    EXPECT_FALSE(dlg.btAnnulla->isVisible());
    dlg.show();
    // Lets Qt carry out the pending show, layout and focus events; the row rectangles measured
    // below depend on them.
    QApplication::processEvents();
    // On a platform that gives the window no focus there is no focus widget, and the keys then go
    // straight to the list.
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : dlg.lbReports;
    // The first variant starts out selected, so one step down lands on "Report secondo" and the
    // look-up must return Seconda.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(focus, &down);
    const QImage image = dlg.grab().toImage();
    grabbed = !image.isNull();
    const QRect viewport = dlg.lbReports->viewport()->rect();
    for (int i = 0; i < dlg.lbReports->count(); ++i) {
      const QRect r = dlg.lbReports->visualItemRect(dlg.lbReports->item(i));
      // Counts only rows that lie wholly inside the viewport. Three means that every variant can
      // be read without scrolling.
      if (!r.isEmpty() && viewport.contains(r)) ++visibleRows;
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // The focus is asked for again, since handling the first key may have moved it.
    QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : focus, &enter);
    return d.result();
  };
  SetReportDialogsPresenter(widgets);
  EXPECT_EQ(Resolve(), QStringLiteral("Seconda"));
  EXPECT_TRUE(grabbed);
  EXPECT_EQ(visibleRows, 3);
}

TAVO_INSTANTIATE_BACKENDS(ReportFormTest);

}  // namespace

#include "ReportFormTest.moc"
