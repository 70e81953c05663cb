#pragma once
// The memorandum notes' rows: PostIN (one note: for a user, from a user,
// title, text, window placement and colour, open and linked flags) and
// PostINAll (the paths of its attached files), on the company database.
// The note windows (XPINMain.h) read and write them only through here.
//
// A new note's key is the highest + 1; two sessions that draw the same key
// at once both keep their note: the one that finds the key taken draws again.

#include <QDate>
#include <QString>
#include <QTime>
#include <QVariant>

#include <utility>
#include <vector>

class TXDatabase;

struct TXPostINRow {
  int KPostIN = -1;
  int IdUtente = 0;
  QDate Data;
  double Ora = 0;
  int IdUtenteDa = 0;
  QString Oggetto;
  QString Messaggio;
  int vTop = 10, vLeft = 0, vHeight = 180, vWidth = 180;
  int Colore = 0xB4FFFF;
  int FlAperta = 1;
  int FlCollegata = 0;
};

// The time as the notes store it: hours + minutes / 100 (09:05 is 9.05).
double OraPostIN(const QTime& time);
// Back as "hh:mm" ("09:05").
QString TestoOraPostIN(double ora);

class TPostINStore {
 public:
  explicit TPostINStore(TXDatabase& db) : db_(db) {}

  // A new note for `utente` written by `utente` now: "Nuovo memorandum", the
  // window's default placement at the right of a screen `screenWidth` wide.
  static TXPostINRow NuovaNota(int utente, int screenWidth, const QDateTime& now);
  // Inserts the note under the next key (set into row.KPostIN) and answers it.
  int Inserisci(TXPostINRow& row);
  bool Carica(int kPostIN, TXPostINRow& row) const;
  // Writes every field of the note; false when it no longer exists.
  bool Salva(const TXPostINRow& row);
  // The note and its attachments, in one transaction.
  void Elimina(int kPostIN);
  // The keys of the open, unlinked notes of a user.
  std::vector<int> NoteDaMostrare(int utente) const;
  // Every note of a user that is not linked to a record (the list), newest first.
  std::vector<TXPostINRow> NoteUtente(int utente) const;

  // The attachments, in key order: (KAllegato, path).
  std::vector<std::pair<int, QString>> Allegati(int kPostIN) const;
  int AggiungiAllegato(int kPostIN, const QString& path);
  bool EliminaAllegato(int kPostIN, int kAllegato);

  // Writes the note key into the record of `table` identified by the key
  // fields and their values (bound, never glued into the text). The table
  // must be a table of the dictionary, the key field one of its columns; a
  // key value of another type than text, number or date raises "Il campo
  // '<name>' è di un tipo non atteso: impossibile proseguire!".
  static void AggiornaKPostIN(TXDatabase& db, const QString& table,
                              const std::vector<std::pair<QString, QVariant>>& key, const QString& keyField,
                              int kPostIN);

 private:
  TXDatabase& db_;
};
