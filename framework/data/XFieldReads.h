#pragma once
// The values of a dataset's current record read by name, for the rules that
// read a field a row table may lack (row tables differ by document type). A
// missing field, a null value or no dataset reads empty or 0; the names are
// also taken as literals, found by their text with no name built per row.
// The variants say their difference in the name.

#include <QString>

class TDataSet;

// The text of the field; empty when the dataset lacks it.
QString TestoCampo(const TDataSet* ds, const QString& nome);
QString TestoCampo(const TDataSet* ds, const char* nome);
// The same without the blanks at the ends (codes padded by the server).
QString TestoCampoPulito(const TDataSet* ds, const QString& nome);
QString TestoCampoPulito(const TDataSet* ds, const char* nome);
// The text of a field the dataset must have: "Campo 'X' non trovato" otherwise.
QString TestoCampoObbligatorio(const TDataSet* ds, const QString& nome);
QString TestoCampoObbligatorio(const TDataSet* ds, const char* nome);
// The integer of the field; 0 when missing or null.
int InteroCampo(const TDataSet* ds, const QString& nome);
int InteroCampo(const TDataSet* ds, const char* nome);
// The integer of a field the dataset must have; a null reads 0.
int InteroCampoObbligatorio(const TDataSet* ds, const QString& nome);
int InteroCampoObbligatorio(const TDataSet* ds, const char* nome);
// The number of the field; 0 when missing or null.
long double NumeroCampo(const TDataSet* ds, const QString& nome);
long double NumeroCampo(const TDataSet* ds, const char* nome);

// The reads of a dataset that may not be open yet (a view asks before its
// first open): a closed dataset reads like one without the field; the integer
// answers `predefinito` then, or for a null.
QString TestoCampoSeAperto(const TDataSet* ds, const QString& nome);
int InteroCampoSeAperto(const TDataSet* ds, const QString& nome, int predefinito = 0);

// The number of a field the dataset must have ("Campo 'X' non trovato"
// otherwise); a null reads 0.
long double NumeroCampoObbligatorio(const TDataSet* ds, const QString& nome);
long double NumeroCampoObbligatorio(const TDataSet* ds, const char* nome);
// The number or integer of a field read once, a null left to the field
// itself (a number field reads 0; a date field its day number): the per-row
// loops over numeric columns.
long double NumeroCampoNumerico(const TDataSet* ds, const char* nome);
int InteroCampoNumerico(const TDataSet* ds, const char* nome);
