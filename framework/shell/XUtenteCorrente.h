#pragma once
// The logged-in user and company: one process-wide record, filled by the
// login and read by the rules (the events log writes the user's code and
// name). Everything runs on the user-interface thread.

#include <QDate>
#include <QString>
#include <QStringList>

struct TUtenteCorrente {
  int Codice = 0;  // user code
  QString Nome;
  bool Admin = false;
  struct {
    QString Id;  // current company code
    QString PublicSpool;
  } DatiDitta;
  QDate Data;           // working date
  QStringList Opzioni;  // the user's options, "name=value"
  struct {
    QString Custom;   // custom folder, with a final separator
    QString Modelli;  // models folder, with a final separator
  } Cartelle;
};

extern TUtenteCorrente UtenteCorrente;
