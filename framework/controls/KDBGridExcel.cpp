/*
 * Writes a table of strings to a one-sheet xlsx workbook, and separately creates a temporary
 * folder that outlives the call. A column's text flag, then whether the string parses, decides
 * between text and number cells. Failures to create the folder or to create or save the workbook
 * surface as XException.
 */
#include "framework/controls/KDBGridExcel.h"

#include "framework/data/XErrors.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <xlsxwriter.h>

void ScriviFoglioXlsx(const QString& path, const TXlsxSheet& sheet) {
  const QByteArray file = QFile::encodeName(path);
  lxw_workbook* wb = workbook_new(file.constData());
  if (!wb) throw XException(QStringLiteral("Impossibile creare il file '%1'").arg(path));
  lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
  lxw_format* text = workbook_add_format(wb);
  format_set_num_format(text, "@");
  lxw_format* wrap = workbook_add_format(wb);
  format_set_num_format(wrap, "@");
  format_set_text_wrap(wrap);
  const size_t cols = sheet.ColonneTesto.size();
  // The column format also covers cells left unwritten, so values typed there later stay text.
  for (size_t c = 0; c < cols; ++c)
    if (sheet.ColonneTesto[c]) worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), 16, text);
  lxw_row_t row = 0;
  if (!sheet.Titoli.isEmpty()) {
    for (int c = 0; c < sheet.Titoli.size(); ++c)
      worksheet_write_string(ws, row, lxw_col_t(c), sheet.Titoli[c].toUtf8().constData(), nullptr);
    ++row;
  }
  const QLocale c_locale = QLocale::c();
  for (const QStringList& values : sheet.Righe) {
    for (int c = 0; c < values.size(); ++c) {
      const QString& v = values[c];
      // Columns beyond the end of ColonneTesto count as not text.
      const bool isText = size_t(c) < cols && sheet.ColonneTesto[size_t(c)];
      bool ok = false;
      double number = 0;
      // The C locale keeps parsing independent of the user's settings: "1.50" becomes the number
      // 1.5, and "007" becomes 7 unless its column is flagged as text.
      if (!isText && !v.isEmpty()) number = c_locale.toDouble(v, &ok);
      if (ok)
        worksheet_write_number(ws, row, lxw_col_t(c), number, nullptr);
      else if (!v.isEmpty())
        worksheet_write_string(ws, row, lxw_col_t(c), v.toUtf8().constData(),
                               isText ? (v.contains(QLatin1Char('\n')) ? wrap : text) : nullptr);
    }
    ++row;
  }
  // Closing saves the file and frees the workbook even on error, so wb must not be used
  // afterwards.
  const lxw_error err = workbook_close(wb);
  if (err != LXW_NO_ERROR)
    throw XException(
        QStringLiteral("Impossibile scrivere il file '%1': %2").arg(path, QString::fromUtf8(lxw_strerror(err))));
}

QString CartellaEsportazioneGriglia() {
  // QTemporaryDir makes the folder with owner-only permissions.
  QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/tavo-griglia-XXXXXX"));
  if (!dir.isValid()) throw XException(QStringLiteral("Impossibile creare la cartella temporanea"));
  // Otherwise the destructor would delete the folder on return; removing it is now up to the
  // caller.
  dir.setAutoRemove(false);
  return dir.path();
}
