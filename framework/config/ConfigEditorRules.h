#pragma once
// The rules of the configuration editor that need no window: the list of
// sections in the order file's order, the change log of a save, the checks
// before saving and the save itself (one transaction over the section's row).

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class TXDatabase;
class XIniText;

namespace configeditor {

// One section of the tree.
struct SectionEntry {
  QString descriptor;  // "CFG_SFVB01_P"
  QString title;       // field 0's display label
  int order = 9999;
  QString Entry() const;  // "0010_CFG_SFVB01_P=" + title, the text the list sorts
};

// Every descriptor line of every area section, areas in the order of [Aree];
// `areas` receives the area names.
QStringList OrderLines(const XIniText& orderFile, QStringList* areas = nullptr);

// The sections of an area ("[Tutte]" for all) from the descriptors (name and
// title), sorted by order number then name; negative numbers are hidden, a
// descriptor no area lists comes with 9999.
std::vector<SectionEntry> SectionList(const std::vector<std::pair<QString, QString>>& descriptors,
                                      const XIniText& orderFile, const QString& area);
inline const QString kAllAreas = QStringLiteral("[Tutte]");

// Module code and section number of a descriptor name ("CFG_SFVB01_P").
QString ModuleOf(const QString& descriptor);
QString NumberOf(const QString& descriptor);

// One option as loaded and as it is now, by name, in descriptor order.
struct EditedOption {
  QString name;
  QString oldValue;
  QString newValue;
  bool password = false;
};

// The "CONFG" event lines of the options whose value changed (letter case
// alone is no change); empty when none changed. Passwords are logged "***".
QStringList ChangeLog(const std::vector<EditedOption>& options, const QString& user, const QDateTime& when,
                      const QString& computer, const QString& descriptor);

// The Opzioni lines to write: the options this editor changed (exact
// comparison) take the new value; the others keep the row's current value
// when the row has the option, else the loaded one. Lines the descriptor
// does not describe are dropped. Password options are stored scrambled.
QStringList MergedLines(const std::vector<EditedOption>& options, const QStringList& currentRow);

// The value shown for a stored line: passwords unscrambled.
QString LoadedValue(const QString& stored, bool password);

// The message of the quantity decimals check, or empty when it passes.
QString CheckQuantityDecimals(int numDecimaliQta, std::optional<int> formatDecimals);
inline const QString kMsgDecimaliQta = QStringLiteral(
    "Il mumero decimali previsto per la quantità non può essere superiore a quello indicato nelle "
    "\"Impostazioni formati\"");

// Saves a section in one transaction: re-reads the row, writes the merged
// lines (inserting the row when missing), then calls `writeLog` with the
// change lines (it runs under its own savepoint and may fail without
// stopping the save), and commits. On a failure everything is rolled back and
// the error is raised. Answers the lines written.
QStringList SaveSection(TXDatabase& db, const QString& descriptor, const std::vector<EditedOption>& options,
                        const QStringList& logLines, const std::function<void(const QStringList&)>& writeLog,
                        const std::function<void()>& beforeCommit = {});

}  // namespace configeditor
