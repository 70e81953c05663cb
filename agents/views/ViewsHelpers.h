#pragma once
// Look-ups several of the agents' views and data modules make the same way.

#include <QDate>
#include <QString>

class TXDatabase;

// The company connection a view was given, else the session's
// "GlobalDatabase"; raises when there is neither.
TXDatabase& DittaDi(TXDatabase* ditta);

// The current user's working date, today when the user has none.
QDate DataLavoroUtente();

// A customer of the agents' archive: raises when empty or not in it.
void ControllaClienteAgenti(TXDatabase& db, const QString& conto);
// A customer's destination (0, the customer's own address, is always one)
// that the agents' archive holds for the customer.
void ControllaDestinazioneAgenti(TXDatabase& db, const QString& conto, int destinazione);
