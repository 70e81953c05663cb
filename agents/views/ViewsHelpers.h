#pragma once
// Look-ups several of the agents' views and data modules make the same way.

#include <QDate>

class TXDatabase;

// The company connection a view was given, else the session's
// "GlobalDatabase"; raises when there is neither.
TXDatabase& DittaDi(TXDatabase* ditta);

// The current user's working date, today when the user has none.
QDate DataLavoroUtente();
