#pragma once
// The shared routines of the base module: opening the view of a menu choice
// with the user's access rights, reading those rights, and small dataset,
// text, date and time routines the views and rules use. None of them reports
// an error of its own except PulisciTabella (a warning) and the menu-choice
// launch (a refused access); they answer empty texts, false or 0 instead.

#include "erp/base/BusinessRecords.h"
#include "framework/shell/FormScelta.h"
#include "framework/data/XSQLText.h"

#include <QString>
#include <QStringList>
#include <functional>

class TDataSet;
class TXField;
class TXQuery;
class TXTable;

// ---- menu choice and access

// The menu-choice launch (TFormScelta, ApriFormScelta) is the framework's
// (framework/shell/FormScelta.h); the base module reads the access for it.

// The access type and visibility of a user for a program code, read with
// `query` (its text is replaced): the user's own rows win over user 0's, the
// whole code over its four-letter module, over "*", over the empty program.
// Without a row the access is 3 (refused) and the visibility 0.
void LeggiAccessoProgramma(TXQuery* query, int IdUtente, const QString& Programma, int& TipoAccesso, int& Visibilita);

// ---- datasets

void RiapriDataSet(TDataSet* dataSet);
void ChiudiClientTable(TDataSet* table);
bool PulisciTabella(TXTable* table, bool inMemoria, bool riapri);
void CopiaCampiRecord(TDataSet* target, TDataSet* source, int primo, int ultimo, bool forza);
void CopiaCampo(const QString& campoOrigine, const QString& campoDestinazione, TDataSet* source, TDataSet* target,
                bool soloSeDiverso);
bool ControllaValoreObsoleto(TDataSet* lookup, TXField* campo, bool vuotoAmmesso, bool rispostaDiviseUE, DayNumber data,
                             const QString& campoChiave);
void DescrizioneValoreCampo(TXField* campo, QString& testo);
void SostituisciRigaSQL(QStringList& righe, const QString& chiave, const QString& testo);

// ---- text, dates and times

// VirgolaInPunto is the data layer's (framework/data/XSQLText.h).
int DividiStringa(const QString& testo, QChar separatore, QStringList& parti);
void FormattaDataTipo(int codice, QString& testo, DayNumber data);
DayNumber FineMese(DayNumber data);
int AnnoData(DayNumber data);
long double OraCorrente();
void SecondiInOre(int secondi, int& ore, int& minuti, int& sec);
int OreInSecondi(int ore, int minuti, int secondi);
void FormattaSecondi(int secondi, bool vuotoSeZero, QString& testo);
qint64 OreInMillisecondi(int ore, int minuti, int secondi, int millisecondi);
void MillisecondiInOre(qint64 valore, int& ore, int& minuti, int& secondi, int& millisecondi);
void FormattaMillisecondi(bool vuotoSeZero, QString& testo, qint64 millisecondi);
int OreMinutiInMinuti(long double oreMinuti);
