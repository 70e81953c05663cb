#pragma once
// The desktop's mail program opened on a message, for the e-mail kinds that
// hand the message to the user (MAPI and mail client): `xdg-email` started
// directly with an argument list, never through a shell, so no text of the
// message is ever read as a command. The user sends it from the mail program.

#include <QString>
#include <QStringList>

struct TXMessaggioPosta {
  QStringList A, CC, CCN;
  QString Oggetto, Corpo;
  // Full paths; an item "path|shown name" gives its path.
  QStringList Allegati;
};

class MailClientLauncher {
 public:
  // The arguments for the program: "--cc" and "--bcc" per address,
  // "--subject", "--body", "--attach" per attachment, the To addresses last.
  static QStringList Arguments(const TXMessaggioPosta& messaggio);
  // The program started ("xdg-email" unless set; empty restores it).
  static QString Program();
  static void SetProgram(const QString& path);
  // The Italian text that refuses the message when one of its addresses
  // begins with "-" or fails the SMTP path's check (IndirizzoEmailValido;
  // a "mailto:", a "?" or a "&" anywhere in the item); empty when every
  // address may go to the program.
  static QString IndirizzoNonValido(const TXMessaggioPosta& messaggio);
  // The attachments as the program gets them: an item "path|name" whose name
  // differs from the file's own is a copy named so in a private temporary
  // folder (mode 0700) of its own, left for the program, which reads it after
  // this process went on; such folders of this user older than a day are
  // removed. A name is cut to a plain file name; a copy that fails leaves
  // the path.
  static QStringList AllegatiConNome(const QStringList& allegati);
  // Starts the program on the message without waiting for it: true when it
  // started; else `errore` says why (an address beginning with "-" is
  // refused before the program is looked for).
  static bool Launch(const TXMessaggioPosta& messaggio, QString* errore = nullptr);
};

inline const QString kPostaNonDisponibile =
    QStringLiteral("Programma di posta non disponibile: usare il servizio SMTP");
