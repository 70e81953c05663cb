// The configuration editor's rules without a window: the section list, the
// change log, the merge of two editors and the save transaction.
#include "framework/config/ConfigEditorRules.h"
#include "framework/data/XErrors.h"
#include "framework/shell/XIniText.h"
#include "framework/shell/XPassword.h"
#include "support/CompanyDatabase.h"

#include <gtest/gtest.h>

namespace {

using namespace configeditor;
using namespace tavotest;

// Cuts the four letters after "CFG_", so CFG_SFBB01_P becomes SFBB. The section number is lost,
// and sections 01 and 50 of one module look alike.
QStringList Names(const std::vector<SectionEntry>& list) {
  QStringList out;
  for (const auto& e : list) out << e.descriptor.mid(4, 4);
  return out;
}

TEST(ConfigEditorSections, OrderFileAreasAndHiddenSections) {
  // Between them the descriptors cover a plain number (AA, BB), a negative one (CC), one that is
  // not a number (DD) and no mention at all (EE).
  const std::vector<std::pair<QString, QString>> descriptors = {{"CFG_SFAA01_P", "Sezione AA"},
                                                                {"CFG_SFBB01_P", "Sezione BB"},
                                                                {"CFG_SFCC01_P", "Sezione CC"},
                                                                {"CFG_SFDD01_P", "Sezione DD"},
                                                                {"CFG_SFEE01_P", "Sezione EE"}};
  const XIniText order(
      "[Aree]\r\nUno=\r\nDue=\r\n[Uno]\r\nCFG_SFBB01_P=10\r\nCFG_SFCC01_P=-1\r\nCFG_SFDD01_P=abc\r\n"
      "[Due]\r\nCFG_SFAA01_P=10\r\nCFG_SFCC01_P=5\r\n");
  const auto all = SectionList(descriptors, order, kAllAreas);
  // Only the negative number hides a section. AA and BB share the number 10 and come out by name;
  // DD and EE, with no usable number, follow them.
  EXPECT_EQ(Names(all), (QStringList{"SFAA", "SFBB", "SFDD", "SFEE"}));
  // The order number is padded to four digits in front of the descriptor.
  EXPECT_EQ(all.front().Entry(), "0010_CFG_SFAA01_P=Sezione AA");
  EXPECT_EQ(all.front().descriptor, "CFG_SFAA01_P");
  // The first area listing a descriptor gives its number: SFCC stays hidden.
  EXPECT_EQ(Names(SectionList(descriptors, order, "Due")), (QStringList{"SFAA"}));
  // An empty order file hides nothing, so CC is back.
  EXPECT_EQ(Names(SectionList(descriptors, XIniText(), kAllAreas)),
            (QStringList{"SFAA", "SFBB", "SFCC", "SFDD", "SFEE"}));
}

TEST(ConfigEditorSections, ShippedOrderFile) {
  XIniText order;
  ASSERT_TRUE(order.LoadFromFile(DictionaryDir() + "CFGOrdConfig.ini"));
  const std::vector<std::pair<QString, QString>> descriptors = {
      {"CFG_SFVB01_P", ""}, {"CFG_SFVB50_P", ""}, {"CFG_SFVB51_P", ""}, {"CFG_SFVR01_P", ""}, {"CFG_SFVT01_P", ""}};
  // SFVB appears three times because Names drops the section numbers 01, 50 and 51.
  const QStringList expected{"SFVB", "SFVB", "SFVB", "SFVR", "SFVT"};
  EXPECT_EQ(Names(SectionList(descriptors, order, kAllAreas)), expected);
  EXPECT_EQ(Names(SectionList(descriptors, order, "Importazione")), (QStringList{"SFVR", "SFVT"}));
}

TEST(ConfigEditorLog, ChangedOptionsOnlyAndPasswordsMasked) {
  // Single-digit day, month and time parts, so that the zero padding in the log shows.
  const QDateTime when(QDate(2026, 3, 5), QTime(9, 7, 3));
  const std::vector<EditedOption> options = {{"NumDecimaliQta", "0", "3"},
                                             {"NomeServer", "srv", "SRV"},  // case only: not logged
                                             {"PasswordSMTP", "vecchia", "nuova", true}};
  const QStringList log = ChangeLog(options, "1 Mario", when, "PC01", "CFG_SFVB01_P");
  EXPECT_EQ(log, (QStringList{"Utente=1 Mario", "Data/Ora: 05/03/2026 09:07:03", "Nome PC: PC01",
                              "Configurazione: CFG_SFVB01_P",
                              "Parametro: NumDecimaliQta - Valore precedente: 0 - Nuovo valore: 3",
                              "Parametro: PasswordSMTP - Valore precedente: *** - Nuovo valore: ***"}));
  // With no change to report, the four heading lines are left out as well.
  EXPECT_TRUE(ChangeLog({{"A", "x", "X"}}, "u", when, "pc", "d").isEmpty());
}

TEST(ConfigEditorMerge, OwnChangesOverTheCurrentRow) {
  // This editor loaded FlStorico=0, MaxAbbuono=0 and changed MaxAbbuono; meanwhile
  // another saved FlStorico=1. Case-only changes are exact changes for the merge.
  const std::vector<EditedOption> options = {
      {"FlStorico", "0", "0"}, {"MaxAbbuono", "0", "2,5"}, {"NomeServer", "srv", "SRV"}, {"IdMastro", " ", " "}};
  // The second argument is the row as stored now. FlStorico was not touched here, so the stored 1
  // wins; the two edited options replace theirs. IdMastro is not in the row and is added with its
  // loaded blank. Vecchia is not an option of this editor and disappears. The result follows the
  // order of the options.
  const QStringList merged = MergedLines(options, {"FlStorico=1", "MaxAbbuono=0", "NomeServer=srv", "Vecchia=1"});
  EXPECT_EQ(merged, (QStringList{"FlStorico=1", "MaxAbbuono=2,5", "NomeServer=SRV", "IdMastro= "}));

  const QStringList secret = MergedLines({{"PasswordSMTP", "", "segreta", true}}, {});
  ASSERT_EQ(secret.size(), 1);
  EXPECT_NE(secret.front(), "PasswordSMTP=segreta");
  // The 13 characters skipped are "PasswordSMTP=". Reading the stored text back as a password must
  // return what was typed.
  EXPECT_EQ(LoadedValue(secret.front().mid(13), true), "segreta");
  EXPECT_EQ(LoadedValue("chiara", true), "chiara");  // a clear value already stored still reads
  // An unchanged clear password is scrambled at the next save.
  EXPECT_NE(MergedLines({{"PasswordSMTP", "chiara", "chiara", true}}, {"PasswordSMTP=chiara"}).front(),
            "PasswordSMTP=chiara");
}

TEST(ConfigEditorChecks, QuantityDecimals) {
  // The first number is checked against the second as an upper limit: 4 over 3 gives the message,
  // 3 on 3 passes, and without a limit even 9 passes.
  EXPECT_EQ(CheckQuantityDecimals(4, 3), kMsgDecimaliQta);
  EXPECT_EQ(CheckQuantityDecimals(3, 3), "");
  EXPECT_EQ(CheckQuantityDecimals(9, std::nullopt), "");
}

class ConfigEditorSaveTest : public CompanyDatabaseTest {
 protected:
  // Reads the row back through a query, so the checks see what the database holds and not what
  // SaveSection was given. Descriptor CFG_SFVB51_P corresponds to Modulo SFVB and NumConfig 51.
  QString Row(const QString& modulo, const QString& numero) {
    return company
        ->ScalarValue("SELECT Opzioni FROM Configurazioni WHERE Modulo = :m AND NumConfig = :n",
                      {{"m", modulo}, {"n", numero}})
        .toString();
  }
};

// The steps build on each other: the row written by the first save is what the failed save must
// leave alone and what both editors later start from.
TEST_P(ConfigEditorSaveTest, SavesLogsAndRollsBack) {
  if (!company) return;
  // Removes any existing row, so that the first save has to create one.
  company->ExecSQL("DELETE FROM Configurazioni WHERE Modulo = 'SFVB' AND NumConfig = '51'");
  QStringList logged;
  const auto log = [&logged](const QStringList& l) { logged = l; };
  const std::vector<EditedOption> options = {{"FlStampaIncassi", "1", "0"}, {"PortaSMTP", "25", "25"}};
  // A section without a row gets one.
  SaveSection(*company, "CFG_SFVB51_P", options, {"riga"}, log);
  // Unchanged options are written too, and no line break follows the last one.
  EXPECT_EQ(Row("SFVB", "51"), "FlStampaIncassi=0\r\nPortaSMTP=25");
  EXPECT_EQ(logged, QStringList{"riga"});

  // A failure before the commit leaves the row as it was.
  logged.clear();
  // The last argument is run before the commit, and its exception stands for a database failure.
  // It must reach the caller after the rollback.
  EXPECT_THROW(SaveSection(*company, "CFG_SFVB51_P", {{"FlStampaIncassi", "0", "1"}, {"PortaSMTP", "25", "26"}},
                           {"riga"}, log, [] { throw EXDatabaseError("guasto"); }),
               EXDatabaseError);
  EXPECT_EQ(Row("SFVB", "51"), "FlStampaIncassi=0\r\nPortaSMTP=25");
  // A transaction left open would carry over into the next save.
  EXPECT_FALSE(company->InTransaction());

  // Two editors: each keeps the other's change.
  SaveSection(*company, "CFG_SFVB51_P", {{"FlStampaIncassi", "0", "1"}, {"PortaSMTP", "25", "25"}}, {}, log);
  // This editor still holds the 0 loaded before the save above. Since it did not change that
  // option, the stored 1 must survive while its own port goes in.
  SaveSection(*company, "CFG_SFVB51_P", {{"FlStampaIncassi", "0", "0"}, {"PortaSMTP", "25", "587"}}, {}, log);
  EXPECT_EQ(Row("SFVB", "51"), "FlStampaIncassi=1\r\nPortaSMTP=587");
}

// Without this line the TEST_P above has no backends to run on.
TAVO_INSTANTIATE_BACKENDS(ConfigEditorSaveTest);

}  // namespace
