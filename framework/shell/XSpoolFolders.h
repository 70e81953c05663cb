#pragma once
// The two folders where finished prints are kept: the company's public spool
// folder and the user's private one.

#include <QString>

struct TXSpool {
  QString PathPubblica;  // the company's public spool folder (set at every refresh of the main window)
  QString PathPrivata;   // the user's own spool folder
};

// The one instance of the process.
TXSpool& XSpool();

// The private folder: the local work folder + "Spool" when a local folder is
// given, else the documents folder + "Spool/" + the program's name without
// extension; created when missing. Answers the folder, with a final "/".
QString ImpostaSpoolPrivata(const QString& cartellaLocale, const QString& cartellaDocumenti,
                            const QString& percorsoProgramma);
