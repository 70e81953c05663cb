#pragma once
// The translations of the forms' texts, without widgets: the texts
// (TavoTraduzioniT) with their translations (TavoTraduzioniR), the deletion
// of a text with its translations in one transaction, and the import of
// translated texts from sheet "Foglio1" of a workbook into the login
// database's TraduzR (administrators only).
//
// The sheet is read from an Excel 97-2003 workbook (".xls", through
// libfreexl) or from an XLSX workbook (a ZIP of XML parts: the workbook, its
// relations, the shared strings and the sheet, inline strings and numbers),
// whichever the file's content is; any other file is refused naming it.

#include "agents/views/XzqvAgentiDMArchiviMinori.h"

#include <QList>
#include <QString>
#include <QStringList>

// The rows of a sheet of an XLSX workbook, each the texts of its cells by
// column (A is 0); raises with the file's name when it cannot be read.
QList<QStringList> LeggiFoglioXlsx(const QString& file, const QString& foglio);
// The same from an Excel 97-2003 workbook.
QList<QStringList> LeggiFoglioXls(const QString& file, const QString& foglio);
// The rows of a sheet of either kind of workbook, told by the file's content.
QList<QStringList> LeggiFoglioExcel(const QString& file, const QString& foglio);

class TDMPersTavoTraduzioni : public TDMXzqvAgentiArchivioMinore {
  Q_OBJECT
 public:
  explicit TDMPersTavoTraduzioni(QObject* owner = nullptr, TXDatabase* database = nullptr);
  TXTable* tTesti() const { return Tabella(); }
  TXTable* tTraduzioni() const { return traduzioni_; }
  // Reads the translations of the current text again.
  void SelezionaTraduzioni();

  // Deletes a text and its translations; false (the message shown) on failure.
  virtual bool EliminaTraduzione(int KTesta);
  // Imports the translated texts of the sheet for a language into TraduzR
  // of the login connection; the rows written before a failure stay. The
  // number of rows written.
  int Importa(const QString& file, int IdLingua, TXDatabase& login);
  // The proposed file of the import.
  static QString FileProposto();

 protected:
  void InstallaRegole() override;

 private:
  TXTable* traduzioni_ = nullptr;
};
