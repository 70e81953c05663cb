/*
 * Maps notes and their attachments to SQL rows and back, with values bound as parameters. Writes
 * go through Params and reads through RowOf, and the column list ties the two together, so a new
 * field has to be added to all three and to the two statements that write a note. Keys are drawn
 * by reading the highest one and inserting the next, with a new draw when another session took it
 * first. Linking a note to a record is the exception in style: table and column names must go into
 * the SQL text there, so they are checked first.
 */
#include "framework/shell/XPINStore.h"

#include "framework/data/XDatabase.h"
#include "framework/data/XDizionario.h"
#include "framework/data/XErrors.h"
#include "framework/data/XOwnTransaction.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QStringList>

#include <cmath>

namespace {

// Draws that find their key taken before one succeeds.
constexpr int kTentativi = 20;

// One map serves both the INSERT and the UPDATE, since each names all fourteen parameters. The
// title is cut to 30 characters here, on the way to the database, so the row in memory can hold a
// longer one. The date is bound as midnight of its day because the time travels apart in Ora.
QVariantMap Params(const TXPostINRow& r) {
  return {{QStringLiteral(":KPostIN"), r.KPostIN},
          {QStringLiteral(":IdUtente"), r.IdUtente},
          {QStringLiteral(":Data"), QDateTime(r.Data, QTime(0, 0))},
          {QStringLiteral(":Ora"), r.Ora},
          {QStringLiteral(":IdUtenteDa"), r.IdUtenteDa},
          {QStringLiteral(":Oggetto"), r.Oggetto.left(30)},
          {QStringLiteral(":Messaggio"), r.Messaggio},
          {QStringLiteral(":vTop"), r.vTop},
          {QStringLiteral(":vLeft"), r.vLeft},
          {QStringLiteral(":vHeight"), r.vHeight},
          {QStringLiteral(":vWidth"), r.vWidth},
          {QStringLiteral(":Colore"), r.Colore},
          {QStringLiteral(":FlAperta"), r.FlAperta},
          {QStringLiteral(":FlCollegata"), r.FlCollegata}};
}

// Reads by position, so the query must select kColumns in its order and already stand on a row. A
// NULL number becomes 0 and a NULL text becomes empty.
TXPostINRow RowOf(const QSqlQuery& q) {
  TXPostINRow r;
  r.KPostIN = q.value(0).toInt();
  r.IdUtente = q.value(1).toInt();
  r.Data = q.value(2).toDateTime().date();
  // A value that does not convert to a date with time is tried as a plain date; if that fails too,
  // Data stays invalid.
  if (!r.Data.isValid()) r.Data = q.value(2).toDate();
  r.Ora = q.value(3).toDouble();
  r.IdUtenteDa = q.value(4).toInt();
  r.Oggetto = q.value(5).toString();
  r.Messaggio = q.value(6).toString();
  r.vTop = q.value(7).toInt();
  r.vLeft = q.value(8).toInt();
  r.vHeight = q.value(9).toInt();
  r.vWidth = q.value(10).toInt();
  r.Colore = q.value(11).toInt();
  r.FlAperta = q.value(12).toInt();
  r.FlCollegata = q.value(13).toInt();
  return r;
}

// The order is a contract: RowOf reads these columns by index and the VALUES list of Inserisci
// follows the same sequence.
const char kColumns[] =
    "KPostIN, IdUtente, Data, Ora, IdUtenteDa, Oggetto, Messaggio, vTop, vLeft, vHeight, vWidth, Colore, FlAperta, "
    "FlCollegata";

// MAX over no rows still answers one row holding NULL, hence the null test: the first key is 1,
// and a highest key of 41 gives 42. Gaps below the highest are not filled, but a deleted highest
// key is given out again.
int NextKey(TXDatabase& db, const QString& sql, const QVariantMap& params) {
  QSqlQuery q = db.ExecSQL(sql, params);
  return q.next() && !q.value(0).isNull() ? q.value(0).toInt() + 1 : 1;
}

}  // namespace

// The decimals are minutes, not fractions of an hour: 14:30 becomes 14.3, not 14.5. Seconds are
// dropped. As minutes stay below 60, the numbers still sort in time order.
double OraPostIN(const QTime& time) { return std::round((time.hour() + time.minute() / 100.0) * 100.0) / 100.0; }

// Rounds instead of truncating: 9.05 * 100 may come out just under 905, and a cut to 904 would
// show 09:04. From 905 the division gives 9 and the remainder 5, each padded to two digits.
QString TestoOraPostIN(double ora) {
  const int centesimi = int(std::lround(ora * 100.0));
  return QStringLiteral("%1:%2")
      .arg(centesimi / 100, 2, 10, QLatin1Char('0'))
      .arg(centesimi % 100, 2, 10, QLatin1Char('0'));
}

// Builds the row in memory only; KPostIN stays -1 until Inserisci draws a key. On a screen 1920
// wide the left edge is 1670, so the note, 180 wide, ends 70 before the right border.
TXPostINRow TPostINStore::NuovaNota(int utente, int screenWidth, const QDateTime& now) {
  TXPostINRow r;
  r.IdUtente = r.IdUtenteDa = utente;
  r.Data = now.date();
  r.Ora = OraPostIN(now.time());
  r.Oggetto = QStringLiteral("Nuovo memorandum");
  r.vTop = 10;
  r.vLeft = screenWidth - 250;
  r.vHeight = r.vWidth = 180;
  r.Colore = 0xB4FFFF;
  r.FlAperta = 1;
  r.FlCollegata = 0;
  return r;
}

// The row's key is overwritten at each draw, so after an exception it holds the last key tried,
// not that of a stored note.
int TPostINStore::Inserisci(TXPostINRow& row) {
  const QString insert = QStringLiteral(
                             "INSERT INTO PostIN ( %1 ) VALUES ( :KPostIN, :IdUtente, :Data, :Ora, :IdUtenteDa, "
                             ":Oggetto, :Messaggio, :vTop, :vLeft, :vHeight, :vWidth, :Colore, :FlAperta, "
                             ":FlCollegata )")
                             .arg(QLatin1String(kColumns));
  // Inside a caller's transaction a failed insert may end it: one draw only.
  const int tentativi = db_.InTransaction() ? 1 : kTentativi;
  // The loop has no end condition of its own: it leaves by the return or by the rethrow at the
  // last permitted draw.
  for (int i = 1;; ++i) {
    row.KPostIN = NextKey(db_, QStringLiteral("SELECT MAX( KPostIN ) FROM PostIN"), {});
    try {
      db_.ExecSQL(insert, Params(row));
      return row.KPostIN;
    } catch (const std::exception& e) {
      // Only a duplicate key is worth another draw; other errors would repeat, so they go up at
      // once. The bare throw keeps the exception's original type.
      if (i >= tentativi || !db_.IsDuplicateKeyError(e)) throw;
    }
  }
}

// When the key is not found, row is left as the caller passed it.
bool TPostINStore::Carica(int kPostIN, TXPostINRow& row) const {
  QSqlQuery q = db_.ExecSQL(QStringLiteral("SELECT %1 FROM PostIN WHERE KPostIN = :K").arg(QLatin1String(kColumns)),
                            {{QStringLiteral(":K"), kPostIN}});
  if (!q.next()) return false;
  row = RowOf(q);
  return true;
}

bool TPostINStore::Salva(const TXPostINRow& row) {
  QSqlQuery q = db_.ExecSQL(
      QStringLiteral("UPDATE PostIN SET IdUtente = :IdUtente, Data = :Data, Ora = :Ora, IdUtenteDa = :IdUtenteDa, "
                     "Oggetto = :Oggetto, Messaggio = :Messaggio, vTop = :vTop, vLeft = :vLeft, vHeight = :vHeight, "
                     "vWidth = :vWidth, Colore = :Colore, FlAperta = :FlAperta, FlCollegata = :FlCollegata "
                     "WHERE KPostIN = :KPostIN"),
      Params(row));
  return q.numRowsAffected() > 0;
}

// Attachment rows go before the note they refer to, and Commit is reached only when both deletes
// succeeded. The attached files themselves are not touched, only their stored paths.
void TPostINStore::Elimina(int kPostIN) {
  OwnTransaction t(db_);
  db_.ExecSQL(QStringLiteral("DELETE FROM PostINAll WHERE KPostIN = :K"), {{QStringLiteral(":K"), kPostIN}});
  db_.ExecSQL(QStringLiteral("DELETE FROM PostIN WHERE KPostIN = :K"), {{QStringLiteral(":K"), kPostIN}});
  t.Commit();
}

std::vector<int> TPostINStore::NoteDaMostrare(int utente) const {
  std::vector<int> keys;
  QSqlQuery q = db_.ExecSQL(
      QStringLiteral(
          "SELECT KPostIN FROM PostIN WHERE IdUtente = :U AND FlAperta = 1 AND FlCollegata = 0 ORDER BY KPostIN"),
      {{QStringLiteral(":U"), utente}});
  while (q.next()) keys.push_back(q.value(0).toInt());
  return keys;
}

// Unlike NoteDaMostrare, this takes closed notes too. The key settles the order of notes written
// in the same minute.
std::vector<TXPostINRow> TPostINStore::NoteUtente(int utente) const {
  std::vector<TXPostINRow> rows;
  QSqlQuery q = db_.ExecSQL(QStringLiteral("SELECT %1 FROM PostIN WHERE IdUtente = :U AND FlCollegata = 0 "
                                           "ORDER BY Data DESC, Ora DESC, KPostIN DESC")
                                .arg(QLatin1String(kColumns)),
                            {{QStringLiteral(":U"), utente}});
  while (q.next()) rows.push_back(RowOf(q));
  return rows;
}

std::vector<std::pair<int, QString>> TPostINStore::Allegati(int kPostIN) const {
  std::vector<std::pair<int, QString>> out;
  QSqlQuery q =
      db_.ExecSQL(QStringLiteral("SELECT KAllegato, Allegato FROM PostINAll WHERE KPostIN = :K ORDER BY KAllegato"),
                  {{QStringLiteral(":K"), kPostIN}});
  while (q.next()) out.emplace_back(q.value(0).toInt(), q.value(1).toString());
  return out;
}

// Numbering restarts at 1 within each note, so an attachment is identified by the pair of keys,
// not by KAllegato alone. The draw and retry work as in Inserisci.
int TPostINStore::AggiungiAllegato(int kPostIN, const QString& path) {
  const int tentativi = db_.InTransaction() ? 1 : kTentativi;
  for (int i = 1;; ++i) {
    const int k = NextKey(db_, QStringLiteral("SELECT MAX( KAllegato ) FROM PostINAll WHERE KPostIN = :KPostIN"),
                          {{QStringLiteral(":KPostIN"), kPostIN}});
    try {
      db_.ExecSQL(QStringLiteral("INSERT INTO PostINAll ( KPostIN, KAllegato, Allegato ) VALUES ( :K, :A, :P )"),
                  {{QStringLiteral(":K"), kPostIN}, {QStringLiteral(":A"), k}, {QStringLiteral(":P"), path}});
      return k;
    } catch (const std::exception& e) {
      if (i >= tentativi || !db_.IsDuplicateKeyError(e)) throw;
    }
  }
}

bool TPostINStore::EliminaAllegato(int kPostIN, int kAllegato) {
  QSqlQuery q = db_.ExecSQL(QStringLiteral("DELETE FROM PostINAll WHERE KPostIN = :K AND KAllegato = :A"),
                            {{QStringLiteral(":K"), kPostIN}, {QStringLiteral(":A"), kAllegato}});
  return q.numRowsAffected() > 0;
}

void TPostINStore::AggiornaKPostIN(TXDatabase& db, const QString& table,
                                   const std::vector<std::pair<QString, QVariant>>& key, const QString& keyField,
                                   int kPostIN) {
  // Names come from the dictionary, never from the caller's text.
  static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  // Names cannot be bound as parameters, so their form is checked before they reach even the
  // dictionary lookup; one bad name leaves def null and ends in the exception below.
  bool names = identifier.match(table).hasMatch() && identifier.match(keyField).hasMatch();
  for (const auto& k : key) names = names && identifier.match(k.first).hasMatch();
  const auto def = names ? GetTabellaDef(db, table, QStringLiteral(".deft")) : nullptr;
  // An empty key is refused because the UPDATE would have no condition to pick its record.
  if (!def || !def->GetCampo(keyField) || key.empty())
    throw XException(QStringLiteral("Impossibile collegare il memorandum alla tabella %1.").arg(table));
  QStringList where;
  QVariantMap params;
  params.insert(QStringLiteral(":KPostIN"), kPostIN);
  int i = 0;
  for (const auto& [name, value] : key) {
    const TXRigoTabDef* field = def->GetCampo(name);
    if (!field) throw XException(QStringLiteral("Impossibile collegare il memorandum alla tabella %1.").arg(table));
    // An empty QVariant has none of these types and is refused as well, before any SQL runs.
    switch (value.metaType().id()) {
      case QMetaType::QString:
      case QMetaType::Short:
      case QMetaType::Int:
      case QMetaType::LongLong:
      case QMetaType::Double:
      case QMetaType::QDate:
      case QMetaType::QDateTime:
      case QMetaType::QTime: break;
      default:
        throw XException(QStringLiteral("Il campo '%1' è di un tipo non atteso: impossibile proseguire!").arg(name));
    }
    // Numbered parameters keep the key values apart from :KPostIN. Two fields A and B give "A =
    // :K0 AND B = :K1".
    const QString param = QStringLiteral(":K%1").arg(i++);
    where << name + QStringLiteral(" = ") + param;
    params.insert(param, value);
  }
  db.ExecSQL(
      QStringLiteral("UPDATE %1 SET %2 = :KPostIN WHERE %3").arg(table, keyField, where.join(QStringLiteral(" AND "))),
      params);
}
