/*
 * Tests the user's settings object, which keeps options in the UtentiDitte table and in an ini
 * file. The database tests read the defaults for a user without a row, save, and read back through
 * a fresh object, so that values can only come from the table. The other tests need no database:
 * they cover colour fallbacks, the choice of the ini file from the command line, the scrambled
 * form of that file, and stored window positions. Mail settings and grid colours live in global
 * objects, which the fixture resets before each test.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include "ShellTestSupport.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/XFolders.h"
#include "framework/shell/XMessageEmailConfig.h"
#include "framework/shell/XPassword.h"
#include "framework/shell/XSqlRows.h"
#include "framework/shell/kIMainFN.h"
#include "support/TestLoginDatabase.h"

using namespace tavotest;

namespace {

QStringList SectionHeaders(const QString& text) {
  QStringList headers;
  for (const QString& line : text.split("\r\n"))
    if (line.startsWith('[')) headers << line;
  return headers;
}

// The program path lies in the temporary folder, so the ini file is looked for there and not
// beside a real program. Application 1 matches the rows that the tests insert.
std::unique_ptr<TIDatiINI> NewDati(const QTemporaryDir& dir) {
  auto dati = std::make_unique<TIDatiINI>(QStringList(), dir.filePath("tavo-agenti"));
  dati->IdApplicazione = 1;
  return dati;
}

class DatiINITest : public DatabaseTest {
 protected:
  void SetUp() override {
    SetUpFromTemplate(LoginTemplate());
    if (!db) return;
    login = ConnectLoginDatabase(*db);
    InsertRow(*login, "Applicazioni", {{"IdApplicazione", 1}, {"FlRicercheSuDatabase", 1}});
    // Both are shared by the whole process, and values left by an earlier test would show up as
    // wrong defaults or be saved into this test's row.
    XMessageEmailConfig().Reset();
    ColoriGriglie() = TColoriGriglie();
  }
  // Fetches the row with an empty company code, which holds the user's general options. The result
  // is empty unless exactly one row matches, so a duplicate fails a test just as a missing row
  // does.
  XSqlRow SettingsRow(int user) {
    const auto rows = SelectRows(*login,
                                 "SELECT IdDitta, Opzioni, Posizioni, Griglie, MenuP FROM UtentiDitte "
                                 "WHERE IdApplicazione = 1 AND IdUtente = :U AND IdDitta = ''",
                                 {{"U", user}});
    return rows.size() == 1 ? rows.front() : XSqlRow();
  }
  std::unique_ptr<TXDatabase> login;
  QTemporaryDir dir;
};

TEST_P(DatiINITest, AUserWithoutARowGetsTheDefaultsAndTheFirstSaveInsertsIt) {
  auto dati = NewDati(dir);
  dati->SalvaPosizioni = true;  // changed before the read: the read restores the default
  dati->LeggiDatiDB(*login, 9);
  // This value comes from the Applicazioni row inserted by SetUp, not from the user's row, so it
  // is set even for a user who has none.
  EXPECT_TRUE(dati->RicercheSuDatabase);
  struct Case {
    const char* what;
    int actual, expected;
  } cases[] = {
      {"StatusBar", dati->VisualizzaStatusBar, 1}, {"Uscita", dati->ConfermaUscita, 1},
      {"Record", dati->SalvaAutomatico, 1},        {"SalvaPosizioni", dati->SalvaPosizioni, 0},
      {"TastoEnter", dati->TastoEnter, 0},         {"TipoOpenMenu", dati->TipoOpenMenu, 0},
      {"ColoreSfondo", dati->ColoreSfondo, 20},    {"CustomColoreSfondo", dati->CustomColoreSfondo, clAppWorkSpace},
      {"ColoreFocus", dati->ColoreFocus, 23},      {"CustomColoreFocus", dati->CustomColoreFocus, clInfoBk},
      {"ColoreReadOnly", dati->ColoreReadOnly, 8}, {"CustomColoreReadOnly", dati->CustomColoreReadOnly, 0xC0C0C0},
      {"IntervalloNote", dati->IntervalloNote, 5}, {"VersioneOffice", dati->VersioneOffice, 5},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
  EXPECT_TRUE(dati->PosizioneFinestre.isEmpty());
  // Reading alone must not create the row; only the save below does.
  EXPECT_TRUE(SettingsRow(9).isEmpty());

  dati->ColoreSfondo = 25;
  dati->CustomColoreSfondo = 0x123456;
  dati->TastoEnter = true;
  // Values are cut at 256 characters when saved. This one has 300, and the next has 257, so just
  // its final "z" is lost.
  dati->MenuUtilita = QStringList{"Calcolatrice=gnome-calculator", "Lungo=" + QString(300, 'x')};
  dati->Pers = QStringList{"Chiave=" + QString(256, 'y') + "z"};
  dati->PosizioneFinestre = QStringList{"TFClienti=10|20|300|400|2"};
  dati->Griglie().WriteString("TFClienti.Griglia", "Colonne", "3");
  dati->Opzioni().WriteString("Altro", "NonSalvata", "1");  // not one of the five sections
  // The mail settings are not members of the object, yet they are saved with it, in the [EMail]
  // section.
  XMessageEmailConfig().FHost = "smtp.example.it";
  XMessageEmailConfig().FPassword = "SmtpSegreta";
  dati->ScriviDatiDB(*login, 9);

  const XSqlRow row = SettingsRow(9);
  ASSERT_FALSE(row.isEmpty());
  EXPECT_EQ(RowValue(row, "IdDitta").toString(), "");
  const QString opzioni = RowValue(row, "Opzioni").toString();
  // Exactly these five sections, in this order. A section added to the saved set has to be added
  // here too.
  EXPECT_EQ(SectionHeaders(opzioni),
            QStringList({"[Generale]", "[Colori Griglie]", "[EMail]", "[Menu Utilita]", "[Personalizzazione]"}));
  // The marker that tells newer options from older ones; the menu-mode test below relies on it.
  // The line breaks on both sides make the check match the whole line.
  EXPECT_TRUE(opzioni.contains("\r\nTipoOpenMenuX=1\r\n"));
  EXPECT_TRUE(opzioni.contains("\r\nVersioneOffice=5\r\n"));
  EXPECT_TRUE(opzioni.contains("\r\nTastoEnter=1\r\n"));
  EXPECT_FALSE(opzioni.contains("NonSalvata"));
  EXPECT_FALSE(opzioni.contains("SmtpSegreta"));
  // The password is stored in the form XCriptaPassword gives it, and the read further down has to
  // give back the plain text.
  EXPECT_TRUE(opzioni.contains("\r\nPassword=" + XCriptaPassword("SmtpSegreta") + "\r\n"));
  EXPECT_TRUE(opzioni.contains("\r\nLungo=" + QString(256, 'x') + "\r\n"));
  EXPECT_TRUE(opzioni.contains("\r\nChiave=" + QString(256, 'y') + "\r\n"));
  EXPECT_EQ(RowValue(row, "Posizioni").toString(), "TFClienti=10|20|300|400|2\r\n");

  // Read back by a fresh object: every value comes back.
  XMessageEmailConfig().Reset();
  auto again = NewDati(dir);
  again->LeggiDatiDB(*login, 9);
  EXPECT_EQ(again->ColoreSfondo, 25);
  EXPECT_EQ(again->GetColoreSfondo(), 0x123456);
  EXPECT_TRUE(again->TastoEnter);
  EXPECT_EQ(again->MenuUtilita.first(), "Calcolatrice=gnome-calculator");
  EXPECT_EQ(again->PosizioneFinestre, QStringList{"TFClienti=10|20|300|400|2"});
  EXPECT_EQ(again->Griglie().ReadString("TFClienti.Griglia", "Colonne"), "3");
  EXPECT_EQ(XMessageEmailConfig().FHost, "smtp.example.it");
  EXPECT_EQ(XMessageEmailConfig().FPassword, "SmtpSegreta");

  // A second save updates the one row.
  again->TastoEnter = false;
  again->ScriviDatiDB(*login, 9);
  EXPECT_EQ(login->ScalarValue("SELECT COUNT(*) FROM UtentiDitte WHERE IdUtente = 9").toInt(), 1);
  EXPECT_TRUE(RowValue(SettingsRow(9), "Opzioni").toString().contains("\r\nTastoEnter=0\r\n"));
}

TEST_P(DatiINITest, FavouritesGoToAnExistingCompanyRowOnlyAndTheMenuModeFollowsTheLook) {
  InsertRow(*login, "UtentiDitte", {{"IdApplicazione", 1}, {"IdUtente", 4}, {"IdDitta", "DEMO"}, {"MenuP", ""}});
  auto dati = NewDati(dir);
  const QStringList favourites{"CLIENTI", "ARTICOLI"};
  dati->ScriviDatiDB(*login, 4, "DEMO", &favourites);
  // Favourites are written by update only, into the row of the given company.
  dati->ScriviDatiDB(*login, 4, "ALTRA", &favourites);  // no row for that company: none is made
  EXPECT_EQ(login->ScalarValue("SELECT MenuP FROM UtentiDitte WHERE IdUtente = 4 AND IdDitta = 'DEMO'").toString(),
            "CLIENTI\r\nARTICOLI\r\n");
  // The two rows are the DEMO row inserted above and the general one with an empty company, made
  // by the first save. ALTRA added none.
  EXPECT_EQ(login->ScalarValue("SELECT COUNT(*) FROM UtentiDitte WHERE IdUtente = 4").toInt(), 2);

  // Options stored before the menu-mode marker existed open the navigation menu with the new look.
  InsertRow(*login, "UtentiDitte",
            {{"IdApplicazione", 1}, {"IdUtente", 5}, {"IdDitta", ""}, {"Opzioni", "[Generale]\r\nTipoOpenMenu=2\r\n"}});
  struct Case {
    bool newLook;
    int expected;
  } cases[] = {{false, 2}, {true, 4}};
  // The stored mode is 2 and the marker is absent. With the old look 2 is kept, with the new look
  // it becomes 4.
  for (const Case& c : cases) {
    auto d = NewDati(dir);
    d->NuovoLook = c.newLook;
    d->LeggiDatiDB(*login, 5);
    EXPECT_EQ(d->TipoOpenMenu, c.expected) << c.newLook;
  }
  dati->NuovoLook = true;
  dati->LeggiDatiDB(*login, 4);  // saved above with the marker
  // Here the marker is present, so the stored mode 0 is taken as it is, even with the new look.
  EXPECT_EQ(dati->TipoOpenMenu, 0);
}

TAVO_INSTANTIATE_BACKENDS(DatiINITest);

TEST(DatiINI, ColoursOutOfRangeTakeTheFallback) {
  QTemporaryDir dir;
  auto dati = NewDati(dir);
  // One custom colour for all three, so that index 25 is easy to tell from the fallbacks, which
  // differ from one property to the next.
  dati->CustomColoreSfondo = dati->CustomColoreFocus = dati->CustomColoreReadOnly = 0x010203;
  // Index 3 is a plain table colour, 24 is the window colour and 25 selects the custom value. 26
  // and -1 lie outside the range and give each property its own default.
  struct Case {
    int index;
    int sfondo, focus, readOnly;
  } cases[] = {
      {3, 0x008080, 0x008080, 0x008080},        {24, clWindow, clWindow, clWindow},
      {25, 0x010203, 0x010203, 0x010203},       {26, clAppWorkSpace, clInfoBk, 0xC0C0C0},
      {-1, clAppWorkSpace, clInfoBk, 0xC0C0C0},
  };
  for (const Case& c : cases) {
    dati->ColoreSfondo = dati->ColoreFocus = dati->ColoreReadOnly = c.index;
    EXPECT_EQ(dati->GetColoreSfondo(), c.sfondo) << c.index;
    EXPECT_EQ(dati->GetColoreFocus(), c.focus) << c.index;
    EXPECT_EQ(dati->GetColoreReadOnly(), c.readOnly) << c.index;
  }
  EXPECT_EQ(ColoreRGB(0x0000FF), 0xFF0000u);  // TColor red is 0x0000FF
  EXPECT_STREQ(ColoreTabella(9).nome, "Rosso");
}

TEST(DatiINI, SettingsFileNamesFromTheCommandLine) {
  // "/W" gives the bare file name, and "/I" takes the path that follows it. "/U" and "/UI" name
  // the file after the user, with .kcf or .ini. An "/I" without a path or a "/U" without a user
  // falls back to the program's own name.
  struct Case {
    QStringList args;
    QString user;
    QString expected;
  } cases[] = {
      {{}, "mario", "/opt/zt4/Agenti.INI"},     {{"/X"}, "mario", "/opt/zt4/Agenti.INI"},
      {{"/w"}, "mario", "Agenti.INI"},          {{"/I", "/etc/zt4.ini"}, "mario", "/etc/zt4.ini"},
      {{"/I"}, "mario", "/opt/zt4/Agenti.INI"}, {{"/U"}, "mario", "/opt/zt4/mario.kcf"},
      {{"/ui"}, "mario", "/opt/zt4/mario.ini"}, {{"/U"}, "", "/opt/zt4/Agenti.INI"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NomeFileINIDaArgomenti(c.args, "/opt/zt4/Agenti.exe", c.user), c.expected)
        << c.args.join(' ').toStdString();
  // A program name without an extension simply gets ".INI" added, and its case is kept.
  EXPECT_EQ(NomeFileINIDaArgomenti({}, "/opt/zt4/agenti", "mario"), "/opt/zt4/agenti.INI");
}

TEST(DatiINI, ScrambledSettingsFileIsReadAndWrittenBackWithoutAClearCopy) {
  // The length is given because the bytes contain a zero, which would otherwise end the text. Each
  // byte has its two halves swapped, so 4A becomes A4 while 00 and FF stay the same, and doing it
  // twice gives back the input.
  QByteArray bytes("\x4A\xA4\x00\xFF", 4);
  EXPECT_EQ(ScambiaSemibyte(bytes), QByteArray("\xA4\x4A\x00\xFF", 4));
  EXPECT_EQ(ScambiaSemibyte(ScambiaSemibyte(bytes)), bytes);

  QTemporaryDir dir, temp;
  const QString user = CartelleSpeciali().NomeUtente();
  const QString kcf = dir.filePath(user + ".kcf");
  {
    QFile f(kcf);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ScambiaSemibyte(QByteArray("[Stampa]\r\nStampante=Ufficio\r\n")));
  }
  {
    // Temporary files go to an empty folder of the test's own, so a clear copy left behind would
    // be seen below. Declared before the settings object, it outlives it and still holds while the
    // object is destroyed.
    shelltest::ScopedEnv tmp("TMPDIR", temp.path().toUtf8());
    TIDatiINI dati({"/U"}, dir.filePath("tavo-agenti"));
    EXPECT_EQ(dati.NomeFileINIOriginale, kcf);
    EXPECT_EQ(dati.FileINI().ReadString("Stampa", "Stampante"), "Ufficio");
    // The file is checked only after the block, when the settings object is gone and the change
    // must have reached the disk in scrambled form.
    dati.FileINI().WriteString("Stampa", "Copie", "2");
  }
  QFile f(kcf);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(ScambiaSemibyte(f.readAll()), QByteArray("[Stampa]\r\nStampante=Ufficio\r\nCopie=2\r\n"));
  EXPECT_TRUE(QDir(temp.path()).isEmpty());

  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{user + ".kcf"});
}

TEST(DatiINI, WindowPositions) {
  QTemporaryDir dir;
  auto dati = NewDati(dir);
  QWidget form;
  form.resize(300, 200);
  // With no stored entry the window is put at 10, 10 and the returned state is 1.
  EXPECT_EQ(dati->LeggiPosFinestra(&form), 1);  // nothing stored
  EXPECT_EQ(form.pos(), QPoint(10, 10));

  ScopedMessagePresenter answers(std::make_shared<TRecordingMessagePresenter>());
  // The cast holds because the presenter installed on the line above is the recording one.
  auto& recorder = static_cast<TRecordingMessagePresenter&>(*MessagePresenter());
  dati->SalvaPosizioni = true;
  dati->ConfermaPosizioni = true;
  form.move(30, 40);
  // A refusal stores nothing. The position is kept only after the yes below.
  recorder.QueueAnswer(mrNo);
  dati->ScriviPosFinestra(&form, 2);
  EXPECT_TRUE(dati->PosizioneFinestre.isEmpty());
  recorder.QueueAnswer(mrYes);
  dati->ScriviPosFinestra(&form, 2);
  // The entry is keyed by the form's class name and holds top, left, height, width and state. The
  // form at x 30, y 40, 300 wide and 200 high therefore gives 40|30|200|300, followed by the state
  // 2 passed in.
  EXPECT_EQ(dati->PosizioneFinestre, QStringList{"QWidget=40|30|200|300|2"});
  const size_t asked = recorder.Shown().size();
  dati->ScriviPosFinestra(&form, 2);  // unchanged: nothing asked
  EXPECT_EQ(recorder.Shown().size(), asked);

  // -1 for top and left means that no position was stored. Height 150 and width 250 are applied,
  // and the last number is returned as the state.
  dati->PosizioneFinestre = QStringList{"QWidget=-1|-1|150|250|3"};
  EXPECT_EQ(dati->LeggiPosFinestra(&form), 3);
  EXPECT_EQ(form.pos(), QPoint(30, 40));  // only the size was stored
  EXPECT_EQ(form.size(), QSize(250, 150));
}

}  // namespace
