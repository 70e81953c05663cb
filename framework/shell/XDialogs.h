#pragma once
// The framework's open and save dialogs, which every form uses. They keep the
// usual properties of such dialogs (title, initial folder, file name, a filter
// "Descrizione|*.a;*.b|...", 1-based filter index, default extension, options)
// and show Qt's own file dialog with Italian captions.

#include <QString>
#include <QStringList>

class QFileDialog;
class QWidget;

enum TXDialogOption : unsigned {
  ofOverwritePrompt = 1u << 0,   // save: ask before replacing a file
  ofAllowMultiSelect = 1u << 1,  // open: several files (Files)
  ofFileMustExist = 1u << 2,     // open: only an existing file
};

// "Testo (*.txt)|*.txt;*.csv|Tutti i file|*.*" to Qt's name filters
// ("Testo (*.txt *.csv)", "Tutti i file (*)"); "*.*" means every file.
QStringList FiltriFileDialog(const QString& Filter);

class TXFileDialog {
 public:
  QString Title;
  QString InitialDir;
  QString FileName;
  QString Filter;
  int FilterIndex = 1;
  QString DefaultExt;
  unsigned Options = 0;
  QStringList Files;
  QWidget* Owner = nullptr;

  // Puts the properties on a Qt dialog, and reads its answer back.
  void Configure(QFileDialog& dialog, bool save) const;
  void TakeResult(const QFileDialog& dialog);

 protected:
  bool Run(bool save);
};

class TXOpenDialog : public TXFileDialog {
 public:
  // True when the user chose a file: FileName (and Files) hold it.
  bool Execute() { return Run(false); }
};

class TXSaveDialog : public TXFileDialog {
 public:
  bool Execute() { return Run(true); }
};
