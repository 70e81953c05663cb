/*
 * Decides which SQL texts of a batch run may be answered from memory, holds the values read and
 * drops them all when a write names one of the run's tables. DaRicordare and Esegue judge a text
 * once and keep the verdict, which survives a clear because it depends only on the text and the
 * fixed table set. Values are stored by Ricorda and found by Trova under the key Chiave builds.
 * XLettureCorsaAttive puts such a store on a connection and takes it off again.
 */
#include "framework/data/XLettureCorsa.h"

#include "framework/data/XDatabase.h"

#include <QDateTime>
#include <QRegularExpression>

XLettureCorsa::XLettureCorsa(const QStringList& tabelle) {
  for (const QString& t : tabelle) tabelle_.insert(t.toUpper());
}

namespace {

const QRegularExpression& sorgenti() {
  // A table after FROM or JOIN, and what follows it (a comma joins another).
  static const QRegularExpression re(QStringLiteral("\\b(?:FROM|JOIN)\\s+([A-Za-z_][A-Za-z0-9_]*)((?:\\s+(?:AS\\s+)?"
                                                    "[A-Za-z_][A-Za-z0-9_]*)?\\s*,)?"),
                                     QRegularExpression::CaseInsensitiveOption);
  return re;
}

const QRegularExpression& parole() {
  static const QRegularExpression re(QStringLiteral("[A-Za-z_][A-Za-z0-9_]*"));
  return re;
}

}  // namespace

bool XLettureCorsa::soloTabelle(const QString& sql) const {
  const QString testo = sql.trimmed();
  if (!testo.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive)) return false;
  if (testo.contains(QLatin1String("FOR UPDATE"), Qt::CaseInsensitive) || testo.contains(QLatin1Char(';')))
    return false;
  bool almenoUna = false;
  for (auto it = sorgenti().globalMatch(testo); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    // Group 2 is filled only when a comma follows: "FROM A X, B" captures " X,". The pattern would
    // never look at B, so the whole text is refused.
    if (!m.captured(2).isEmpty() || !tabelle_.contains(m.captured(1).toUpper())) return false;
    almenoUna = true;
  }
  // A SELECT with no table found, such as "SELECT 1", is not kept.
  return almenoUna;
}

bool XLettureCorsa::nomina(const QString& sql) const {
  for (auto it = parole().globalMatch(sql); it.hasNext();)
    if (tabelle_.contains(it.next().captured(0).toUpper())) return true;
  return false;
}

bool XLettureCorsa::DaRicordare(const QString& sql) {
  auto it = letture_.constFind(sql);
  if (it == letture_.cend()) it = letture_.insert(sql, soloTabelle(sql));
  return *it;
}

// nullptr means a miss; a kept null value comes back as a pointer to a null QVariant. The pointer
// holds only until the next Ricorda or clear.
const QVariant* XLettureCorsa::Trova(const QString& chiave) const {
  const auto it = valori_.constFind(chiave);
  return it == valori_.cend() ? nullptr : &*it;
}

void XLettureCorsa::Ricorda(const QString& chiave, QVariant valore) { valori_.insert(chiave, std::move(valore)); }

void XLettureCorsa::Esegue(const QString& sql) {
  if (valori_.isEmpty()) return;
  auto it = scritture_.constFind(sql);
  if (it == scritture_.cend()) {
    const QString testo = sql.trimmed();
    // A read writes nothing (a procedure it calls does not name the tables).
    const bool lettura = testo.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive);
    // Whole words are compared, wherever they stand: "ART" is not found in "ARTICOLI", but a
    // column or quoted word called ART counts, which costs only an extra clear.
    it = scritture_.insert(sql, !lettura && nomina(testo));
  }
  if (*it) valori_.clear();
}

// An int 5 for C appends 0x1f and "C=2:5"; the type id keeps it apart from the string "5". The map
// iterates in key order, so the order of binding does not matter. A null is written as 0x1e,
// unlike an empty string.
QString XLettureCorsa::Chiave(char tipo, const QString& sql, const QVariantMap& params) {
  QString k;
  k.reserve(sql.size() + 16 * params.size() + 2);
  k += QLatin1Char(tipo);
  k += sql;
  for (auto it = params.cbegin(); it != params.cend(); ++it) {
    k += QChar(0x1f);
    k += it.key();
    k += QLatin1Char('=');
    k += QString::number(it.value().typeId());
    k += QLatin1Char(':');
    if (it.value().typeId() == QMetaType::QDateTime)
      k += it.value().toDateTime().toString(Qt::ISODateWithMs);
    else if (!it.value().isNull())
      k += it.value().toString();
    else
      k += QChar(0x1e);
  }
  return k;
}

XLettureCorsaAttive::XLettureCorsaAttive(TXDatabase& db, const QStringList& tabelle) : db_(db) {
  if (db_.LettureCorsa()) return;
  db_.letture_ = std::make_shared<XLettureCorsa>(tabelle);
  attivate_ = true;
}

// Only the instance that installed the store removes it, so the end of a nested one leaves the
// outer run's values alone.
XLettureCorsaAttive::~XLettureCorsaAttive() {
  if (attivate_) db_.letture_.reset();
}
