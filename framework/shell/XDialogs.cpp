/*
 * Turns the dialog properties into settings of a Qt file dialog and reads the user's choice back.
 * Run builds the dialog, Configure fills it, and TakeResult copies the answer only after
 * confirmation, so cancelling leaves the properties as they were.
 */
#include "framework/shell/XDialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

QStringList FiltriFileDialog(const QString& Filter) {
  QStringList out;
  const QStringList parts = Filter.split(u'|');
  // Parts are taken in pairs, so a last description without patterns is dropped and an empty
  // filter gives an empty list.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString description = parts[i].trimmed();
    // The description often repeats the patterns in brackets; Qt adds its own.
    description.remove(QRegularExpression(QStringLiteral("\\s*\\([^()]*\\)\\s*$")));
    QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
    for (QString& p : patterns) {
      p = p.trimmed();
      if (p == QStringLiteral("*.*")) p = QStringLiteral("*");
    }
    out << description + QStringLiteral(" (") + patterns.join(u' ') + QStringLiteral(")");
  }
  return out;
}

void TXFileDialog::Configure(QFileDialog& dialog, bool save) const {
  // The captions below are set on Qt's own widget dialog; a native one may ignore them.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setWindowTitle(!Title.isEmpty() ? Title : save ? QStringLiteral("Salva con nome") : QStringLiteral("Apri"));
  dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Cerca in:"));
  dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Nome file:"));
  dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Tipo file:"));
  dialog.setLabelText(QFileDialog::Accept, save ? QStringLiteral("Salva") : QStringLiteral("Apri"));
  dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Annulla"));
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  if (save)
    dialog.setFileMode(QFileDialog::AnyFile);
  else
    dialog.setFileMode((Options & ofAllowMultiSelect) ? QFileDialog::ExistingFiles
                       : (Options & ofFileMustExist)  ? QFileDialog::ExistingFile
                                                      : QFileDialog::AnyFile);
  // Qt's option is the negative of ours: it asks unless told not to.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !(Options & ofOverwritePrompt));
  // The suffix is passed without its dot: ".txt" becomes "txt".
  if (!DefaultExt.isEmpty()) dialog.setDefaultSuffix(DefaultExt.startsWith(u'.') ? DefaultExt.mid(1) : DefaultExt);

  const QStringList filters = FiltriFileDialog(Filter);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    // FilterIndex 2 selects element 1; an index out of range falls back to the first filter.
    dialog.selectNameFilter(filters.value(FilterIndex - 1, filters.first()));
  }
  const QFileInfo name(FileName);
  if (!InitialDir.isEmpty()) dialog.setDirectory(InitialDir);
  if (!FileName.isEmpty()) {
    // Set after InitialDir, so a folder within FileName wins over it; a bare name leaves
    // InitialDir in force.
    if (FileName.contains(u'/')) dialog.setDirectory(name.absolutePath());
    dialog.selectFile(name.fileName());
  }
}

void TXFileDialog::TakeResult(const QFileDialog& dialog) {
  Files = dialog.selectedFiles();
  FileName = Files.value(0);
  const qsizetype index = dialog.nameFilters().indexOf(dialog.selectedNameFilter());
  // A filter that is not in the list leaves the former FilterIndex.
  if (index >= 0) FilterIndex = int(index) + 1;
}

bool TXFileDialog::Run(bool save) {
  QFileDialog dialog(Owner);
  Configure(dialog, save);
  if (dialog.exec() != QDialog::Accepted) return false;
  TakeResult(dialog);
  return true;
}
