#pragma once
// The reads a batch run repeats for every item it processes (master data,
// causals, VAT codes, configuration records), kept for the length of the run
// on its connection: while an XLettureCorsaAttive lives, the read helpers
// (TXDatabase::ScalarValue, the erp row readers) answer a second read of the
// same text with the same values from memory, when the text reads only the
// tables the run named. A statement on the connection that writes one of
// those tables forgets everything kept; the run's end does too.

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

class TXDatabase;

class XLettureCorsa {
 public:
  explicit XLettureCorsa(const QStringList& tabelle);
  // Whether `sql` is a plain read of the named tables only (decided once a text).
  bool DaRicordare(const QString& sql);
  const QVariant* Trova(const QString& chiave) const;
  void Ricorda(const QString& chiave, QVariant valore);
  // A statement that may write: forgets every read kept when it names one
  // of the tables.
  void Esegue(const QString& sql);
  static QString Chiave(char tipo, const QString& sql, const QVariantMap& params);

 private:
  bool soloTabelle(const QString& sql) const;
  bool nomina(const QString& sql) const;
  QSet<QString> tabelle_;           // upper-cased
  QHash<QString, bool> letture_;    // text: a read to keep
  QHash<QString, bool> scritture_;  // text: names one of the tables
  QHash<QString, QVariant> valori_;
};

// Keeps the reads of `tabelle` on `db` while it lives; a nested one leaves
// the outer one's in place.
class XLettureCorsaAttive {
 public:
  XLettureCorsaAttive(TXDatabase& db, const QStringList& tabelle);
  ~XLettureCorsaAttive();
  XLettureCorsaAttive(const XLettureCorsaAttive&) = delete;
  XLettureCorsaAttive& operator=(const XLettureCorsaAttive&) = delete;

 private:
  TXDatabase& db_;
  bool attivate_ = false;
};
