#pragma once
// The grid's rules as plain functions, so tests reach them without a window:
// the find match, the copied value and line, the ini layout of the columns and
// the list of the column dialog. TKDBGriglia only presents them.

#include <QString>
#include <QStringList>
#include <map>
#include <vector>

class XIniText;

// One column as the rules see it: field name, title, width (0 or less is
// hidden), visibility.
struct TKDBGridColumnState {
  QString FieldName;
  QString Title;
  int Width = 64;
  bool Visible = true;
};

// Find on a column: without match case both texts in upper case; whole word:
// equal; a text beginning with "*" (removed) occurs anywhere; any other text
// begins the value.
bool CorrispondeRicercaGriglia(const QString& valore, const QString& cerca, bool maiuscole, bool paroleIntere);

// A copied value: '"' becomes "'"; for the spreadsheet a memo loses its
// carriage returns and goes between double quotes.
QString TestoValoreCopia(const QString& valore, bool memo, bool perExcel);
// Column texts joined by the separator (no trailing separator).
QString RigoCopia(const QStringList& valori, const QString& separatore = QStringLiteral("\t"));
// Lines joined by CRLF, the text ending with one; empty lines are dropped.
QString TestoCopia(const QStringList& righi);
// A copied column: visible (width above 0) and not the row version.
bool ColonnaCopiata(const TKDBGridColumnState& colonna);
// The spreadsheet's line limit for the clipboard, header included.
inline constexpr int kLimiteRigheExcel = 1000000;

// Ini layout: per column, key field name, value "position,width", -1 width
// for a hidden column. Write errors are ignored.
void ScriviLayoutColonne(XIniText& ini, const QString& sezione, const std::vector<TKDBGridColumnState>& colonne);
// Applies a section to the columns: widths and visibility, then the
// remembered positions (0..50) in increasing order by exchanging columns.
void LeggiLayoutColonne(const XIniText& ini, const QString& sezione, std::vector<TKDBGridColumnState>& colonne);

// One line of the column dialog.
struct TKDBGridDialogItem {
  QString FieldName;
  QString Caption;
  bool Checked = false;
};
// The caption rule: empty or blank gives the field name; a caption equal to
// the field name loses its leading "_".
QString DidascaliaColonna(const QString& titolo, const QString& nomeCampo);
