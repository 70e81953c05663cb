#pragma once
// The launch routines of the search dialog: they open it for a caller, and
// write the chosen row back (EseguiRicercaCampo), give one value back
// (EseguiRicercaDescrittore) or every field of the row too
// (EseguiRicercaValori). InstallaRicerche puts them behind the field
// controls' launch hooks and the saved-search store behind the dictionary's
// look-up of ".ric" files and the login.

#include "framework/controls/KDBCtrls.h"

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;
class TDataSet;
class TFRicerca;
class TXField;

// True when a row was chosen and transferred.
bool EseguiRicercaCampo(QWidget* control, TRicerca& ricerca, TXField* field, const QString& paramEx,
                        const QString& testo, int tipo, const TRicercaEvent& onRicerca);
// `valore` is looked for first and, on success, is the chosen row's `campo`.
bool EseguiRicercaDescrittore(QWidget* owner, TRicerca& ricerca, const QString& campo, int tipo, const QString& where,
                              QString& valore);
// As above; `valori` (when given) receives "name=value" for every field of the row.
bool EseguiRicercaValori(QWidget* owner, TRicerca& ricerca, const QString& campo, int tipo, QStringList* valori,
                         const QString& where, QString& valore);

// Moves the dialog's query onto the caller's value (errors ignored): by all
// associations with "=" when there are several, else by the field's own.
void PosizionaSuValore(TFRicerca& dlg, TXField* field, TDataSet* dataSet, const QString& testo,
                       const QStringList& associazioni);

// How the dialog is shown (tests drive it); by default a modal exec.
std::function<int(TFRicerca*)>& EseguiDialogoRicerca();

// Installs the launch routines behind the field controls, the store's test
// behind the dictionary's ".ric" look-up and the current user's code, and the
// store's choice at login. Called once by the program (idempotent).
void InstallaRicerche();
