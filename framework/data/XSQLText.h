#pragma once
// Stateless helpers of the dataset classes: SQL templates with optional
// WHERE and ORDER BY blocks, the column-origin analyser of a SELECT, table
// name normalisation, system columns, the date expressions of dictionary
// default values and the number helpers of field writes.

#include <QDate>
#include <QString>
#include <QStringList>

// Expands every template line ("{WHERE XWHERE}", "{ AND XWHERE}",
// "{ORDER BY XORDERBY}" blocks) into `righe`, dropping lines left blank. A
// leading "WHERE " of `where` and "ORDER BY " of `orderBy` are dropped first.
void ApplicaWhereOrderBy(const QStringList& modello, QStringList& righe, const QString& where, const QString& orderBy);
// One template line: a block with "XWHERE" survives with a where text, one
// with "XORDERBY" with an order text; every other block goes.
QString EspandiRigaModello(const QString& riga, const QString& where, const QString& orderBy);

// The text before its first " WHERE ", or else before its first " ORDER BY ".
QString TestoSenzaWhereOrderBy(const QString& sql);

class TXDatabase;

// Which table and column each result column of a plain SELECT comes from:
// one line per kept column, "alias=table.column", or "*n=table" for the n-th
// star item. An expression column is left out. Nothing for a text that is not
// a SELECT. With a connection the tables are reduced with its
// NomeTabellaSemplice.
void AnalizzaSelect(const TXDatabase* db, const QString& sql, QStringList& origini, QString& tabellaPrincipale,
                    int& numeroAsterischi);

// The name without a leading "dbo." and a trailing ".db".
QString NormalizzaNomeTabella(const QString& nome);

// Columns the grids and filter dialogs leave out.
bool IsCampoDiSistema(const QString& nomeCampo);

// The dataset-free core of the counter-column test: an autoincrement field, a
// dictionary default "+++", or an integer "Contatore" of a local work table.
bool IsCounterColumn(bool autoIncrement, const QString& dictionaryDefault, const QString& fieldName, bool integerField,
                     bool localWorkDatabase);

// The date of a default-value expression (DATE, INIZIOA, FINEA, INIZIOM, FINEM
// with an optional offset "(A<n>)", "(M<n>)", "(G<n>)") on a base date; an
// invalid date when the expression gives none. A day missing in the target
// month raises.
QDate CalcolaDataDefault(const QString& espressione, const QDate& base);
// The same on the current user's working date, or today when none is set.
QDate CalcolaDataDefaultUtente(const QString& espressione);

// The working date the default values use; set by the login, cleared with an
// invalid date.
void SetDefaultsWorkingDate(const QDate& date);
QDate DefaultsWorkingDate();

// The number rounded as the display format shows it ("0.00", "#,##0.000";
// an empty format rounds to six decimals).
long double ArrotondaFormato(const QString& formato, long double numero);

// The number of a text made only of the digits 0-9, else the default.
int InteroDaCifre(const QString& testo, int predefinito);

// Every "," becomes ".".
QString VirgolaInPunto(const QString& testo);
