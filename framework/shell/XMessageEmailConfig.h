#pragma once
// The process-wide e-mail settings that the senders of mail take their
// account from. The per-user settings read and write them; the SMTP password
// is plain in memory only and is stored scrambled, never logged.

#include <QString>

enum TXMessageEmailType : int { etMapi = 0, etOle = 1, etSmtp = 2 };
enum TXMessageSmtpTipoSicurezza : int { tsNessuna = 0, tsSSL = 1, tsTLS = 2 };

struct TXMessageEmailMapiConfigFactory {
  TXMessageEmailType FEmailType = etSmtp;
  QString FEmailCC;
  QString FEmailCCN;
  QString FHost;
  int FPort = 25;
  QString FUserId;
  QString FPassword;
  QString FNomeMittente;
  QString FEMailMittente;
  TXMessageSmtpTipoSicurezza FTipoSicurezza = tsNessuna;

  // Back to the defaults above (a new user's settings start from them).
  void Reset() { *this = TXMessageEmailMapiConfigFactory(); }
};

// The one instance of the process.
TXMessageEmailMapiConfigFactory& XMessageEmailConfig();
