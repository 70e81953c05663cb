/*
 * Checks the form scale, from rounding and size arithmetic to its storage in the user's
 * preferences and its hand-over to Qt at start-up, and then the translation of dialog properties
 * into a QFileDialog. The scale is one value for the whole process, so the order of calls within a
 * test matters. Tests that store something first redirect the registry to a temporary folder.
 */
#include <QFileDialog>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "framework/data/XErrors.h"
#include "framework/shell/XDialogs.h"
#include "framework/shell/XRegistryStore.h"
#include "framework/shell/XScaleForm.h"
#include "ShellTestSupport.h"

namespace {

// Puts the shared scale back to 100, so that no test starts from the value of another.
class ScaleTest : public ::testing::Test {
 protected:
  void TearDown() override { ImpostaScala(100); }
};

// The steps are 25 apart from 100 to 200, with the borders halfway: 112 is below 112.5 and gives
// 100, 113 gives 125. Values outside the range take the nearest end.
TEST_F(ScaleTest, ScaleIsTheNearestStep) {
  const std::pair<int, int> cases[] = {{130, 125}, {138, 150}, {90, 100},  {250, 200}, {0, 100},   {-5, 100},
                                       {112, 100}, {113, 125}, {175, 175}, {187, 175}, {188, 200}, {200, 200}};
  for (auto [given, scale] : cases) {
    ImpostaScala(given);
    EXPECT_EQ(GetScalaForm(), scale) << given;
  }
}

// The fraction is cut off: 101 at 125 gives 126.25, so 126, and unscaling 101 gives 80.8, so 80.
// Scaling and unscaling therefore need not lead back to the same size.
TEST_F(ScaleTest, SizesScaleAndUnscaleTruncating) {
  ImpostaScala(150);
  EXPECT_EQ(ScalaDimensione(64), 96);
  EXPECT_EQ(DescalaDimensione(96), 64);
  ImpostaScala(125);
  EXPECT_EQ(DescalaDimensione(101), 80);
  EXPECT_EQ(ScalaDimensione(101), 126);
  ImpostaScala(100);
  EXPECT_EQ(ScalaDimensione(101), 101);
  EXPECT_EQ(DescalaDimensione(101), 101);
}

TEST_F(ScaleTest, ScaleIsReadFromTheUsersPreferences) {
  shelltest::ScopedRegistry registry;
  // The path ends in a backslash on purpose: PercorsoPreferenze adds one only where it is lacking,
  // as the second path shows.
  const QString base = "\\SOFTWARE\\Brevanta\\ZT4\\";
  EXPECT_EQ(PercorsoPreferenze(base), "\\SOFTWARE\\Brevanta\\ZT4\\Preferenze");
  EXPECT_EQ(PercorsoPreferenze("\\SOFTWARE\\X"), "\\SOFTWARE\\X\\Preferenze");
  try {
    PercorsoPreferenze("");
    ADD_FAILURE();
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), "RegPathBase non può essere vuota.");
  }

  LeggiScalaForm(base);
  EXPECT_EQ(GetScalaForm(), 100) << "no value";
  // A stored value is rounded like any other; empty text and text that is no number count as 100.
  for (auto [stored, scale] : {std::pair<QString, int>{"138", 150}, {"", 100}, {"abc", 100}, {"250", 200}}) {
    WriteRegistryString(TRegistryRoot::CurrentUser, base + "Preferenze", "ScaleForm", stored);
    LeggiScalaForm(base);
    EXPECT_EQ(GetScalaForm(), scale) << stored.toStdString();
  }

  ScriviScalaForm(base, 175);
  EXPECT_EQ(GetScalaForm(), 200) << "the running program keeps its scale";
  EXPECT_EQ(ReadRegistryString(TRegistryRoot::CurrentUser, base + "Preferenze", "ScaleForm"), "175");
  // A negative value stores the running scale, still 200 from the last turn of the loop.
  ScriviScalaForm(base, -1);
  EXPECT_EQ(ReadRegistryString(TRegistryRoot::CurrentUser, base + "Preferenze", "ScaleForm"), "200");
}

TEST_F(ScaleTest, QtTakesTheStoredScaleAtStartUp) {
  shelltest::ScopedRegistry registry;
  const QString base = "\\SOFTWARE\\Brevanta\\ZT4\\";
  {
    // Both variables start out empty, which does not count as a factor chosen by the user, and get
    // their old values back when the block ends.
    shelltest::ScopedEnv user("QT_SCALE_FACTOR", "");
    shelltest::ScopedEnv own("TAVO_QT_SCALE_FACTOR", "");
    ImpostaScala(100);
    ScriviScalaForm(base, 150);
    ApplicaScalaUtenteAllAvvio(base);
    EXPECT_EQ(GetScalaForm(), 150);
    EXPECT_EQ(qgetenv("QT_SCALE_FACTOR"), "1.5");
    // A restart inherits the factor: back at 100 it is not left zoomed.
    ScriviScalaForm(base, 100);
    ApplicaScalaUtenteAllAvvio(base);
    EXPECT_EQ(qgetenv("QT_SCALE_FACTOR"), "1");
  }
  // A factor the user set stays.
  shelltest::ScopedEnv user("QT_SCALE_FACTOR", "3");
  ScriviScalaForm(base, 125);
  ApplicaScalaUtenteAllAvvio(base);
  EXPECT_EQ(GetScalaForm(), 125);
  EXPECT_EQ(qgetenv("QT_SCALE_FACTOR"), "3");
}

// Label and patterns alternate between the bars. Qt wants the patterns in brackets after the
// label, so brackets already there are replaced, semicolons become spaces and *.* becomes *.
TEST(FileDialogs, FilterTextBecomesQtFilters) {
  EXPECT_EQ(FiltriFileDialog("File di testo (*.txt)|*.txt;*.csv|Tutti i file (*.*)|*.*"),
            (QStringList{"File di testo (*.txt *.csv)", "Tutti i file (*)"}));
  EXPECT_EQ(FiltriFileDialog("Excel|*.xlsx"), (QStringList{"Excel (*.xlsx)"}));
  EXPECT_EQ(FiltriFileDialog(""), QStringList{});
}

TEST(FileDialogs, PropertiesGoToTheDialogAndBack) {
  QTemporaryDir dir;
  TXSaveDialog save;
  save.Filter = "Testo|*.txt|PDF|*.pdf";
  // The index counts from 1, so 2 picks the PDF filter.
  save.FilterIndex = 2;
  // The leading dot is dropped on the way to Qt, which gets "pdf".
  save.DefaultExt = ".pdf";
  save.InitialDir = dir.path();
  save.FileName = "stampa";
  save.Options = ofOverwritePrompt;
  QFileDialog dialog;
  save.Configure(dialog, true);
  EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
  EXPECT_EQ(dialog.selectedNameFilter(), "PDF (*.pdf)");
  EXPECT_EQ(dialog.defaultSuffix(), "pdf");
  EXPECT_FALSE(dialog.testOption(QFileDialog::DontConfirmOverwrite));
  EXPECT_EQ(dialog.directory().absolutePath(), QDir(dir.path()).absolutePath());

  TXOpenDialog open;
  open.Options = ofAllowMultiSelect;
  QFileDialog openDialog;
  open.Configure(openDialog, false);
  EXPECT_EQ(openDialog.fileMode(), QFileDialog::ExistingFiles);
  open.Options = ofFileMustExist;
  // The same dialog is configured again, so the mode must also go back from several files to one.
  open.Configure(openDialog, false);
  EXPECT_EQ(openDialog.fileMode(), QFileDialog::ExistingFile);
}

}  // namespace
