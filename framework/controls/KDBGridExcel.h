#pragma once
// The spreadsheet file of the grid export: one sheet, the header line and the
// rows; the columns marked as text carry the text number format ("@"), every
// other value that reads as a number is written as a number; a memo stays in
// one cell.

#include <QString>
#include <QStringList>
#include <vector>

struct TXlsxSheet {
  QStringList Titoli;              // empty: no header line
  std::vector<bool> ColonneTesto;  // per column
  std::vector<QStringList> Righe;  // the values as texts
};

// Writes the file; raises XException with the Italian text on failure.
void ScriviFoglioXlsx(const QString& path, const TXlsxSheet& sheet);
// A new folder only the user can read, for the exported files.
QString CartellaEsportazioneGriglia();
