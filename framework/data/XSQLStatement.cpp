/*
 * Runs one SQL text against the connected database and turns its result into typed values. Prepare
 * rewrites ":name" parameters as "?", one of the bind methods supplies the values, Execute runs
 * the text and describes the columns, and Next and the read methods walk the rows. SQLite normally
 * runs on the connection's own handle, while the other servers go through QSqlQuery, with
 * PostgreSQL values also read straight from the PGresult. Column descriptions are kept between
 * runs and carry a serial that changes when they are worked out again.
 */
#include "framework/data/XSQLStatement.h"

#include "framework/data/XLettureCorsa.h"

#include "framework/data/DataHelpers.h"
#include "framework/data/XDecimalText.h"
#include "framework/data/XFields.h"

#include "framework/data/XDatabase.h"
#include "framework/data/XSingleStatement.h"

#include <QRegularExpression>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>
#include <QStringEncoder>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <libpq-fe.h>
#include <sqlite3.h>

// ---------------------------------------------------------------------------
// Parameters

namespace {

// Serials of column descriptions, unique in the process.
quint64 NuovoSerialeColonne() {
  // Counting starts at 1, so 0 stays free to mean "no columns described", which is what
  // columnsSerial_ holds after Prepare or a command without a result. The counter is atomic
  // because statements on different threads share it.
  static std::atomic<quint64> next{0};
  return ++next;
}

bool isNameStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

}  // namespace

// Scans the text once, copying it to out.text and replacing each ":name" with "?". For "a = :Id OR
// b = :id" the text becomes "a = ? OR b = ?", occurrences holds Id and id, and names holds just
// Id, since names are compared without regard to case. The order of occurrences is the order in
// which values are bound.
XParsedSql XParseSqlParameters(const QString& sql) {
  XParsedSql out;
  out.text.reserve(sql.size());
  QSet<QString> seen;
  const qsizetype n = sql.size();
  qsizetype i = 0;
  // Expects i to stand on the opening character. Nothing inside the run is taken as a parameter,
  // so '10:mm' keeps its colon. A run that is not closed is copied up to the end of the text.
  auto copyUntil = [&](QChar close) {
    // Copies a quoted run; a doubled closing character stays inside it.
    out.text += sql[i++];
    while (i < n) {
      const QChar c = sql[i];
      out.text += c;
      ++i;
      if (c == close) {
        // For 'it''s' the second quote is found right after the first, both are copied and the run
        // goes on to the last one. Without this the text after the pair would be read as SQL
        // outside quotes.
        if (i < n && sql[i] == close && close != QLatin1Char(']')) {
          out.text += sql[i++];
          continue;
        }
        return;
      }
    }
  };
  while (i < n) {
    const QChar c = sql[i];
    if (c == QLatin1Char('\'')) {
      copyUntil(QLatin1Char('\''));
    } else if (c == QLatin1Char('"')) {
      copyUntil(QLatin1Char('"'));
    } else if (c == QLatin1Char('[')) {
      copyUntil(QLatin1Char(']'));
    } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
      while (i < n && sql[i] != QLatin1Char('\n') && sql[i] != QLatin1Char('\r')) out.text += sql[i++];
    } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
      const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
      const qsizetype stop = end < 0 ? n : end + 2;
      out.text += sql.mid(i, stop - i);
      i = stop;
    } else if (c == QLatin1Char(':')) {
      if (i + 1 < n && sql[i + 1] == QLatin1Char(':')) {
        // A cast: "::type" is not a parameter, nor is the type after it.
        out.text += QLatin1String("::");
        i += 2;
        while (i < n && isNameChar(sql[i])) out.text += sql[i++];
      } else if (i + 1 < n && isNameStart(sql[i + 1])) {
        qsizetype j = i + 1;
        while (j < n && isNameChar(sql[j])) ++j;
        const QString name = sql.mid(i + 1, j - i - 1);
        out.occurrences.append(name);
        // The upper-case key serves the comparison only; names keeps the spelling of the first
        // occurrence.
        const QString key = name.toUpper();
        if (!seen.contains(key)) {
          seen.insert(key);
          out.names.append(name);
        }
        out.text += QLatin1Char('?');
        i = j;
      } else {
        // A colon followed by something that cannot start a name, such as a digit, is ordinary
        // text and is copied.
        out.text += c;
        ++i;
      }
    } else {
      out.text += c;
      ++i;
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// Types and values

XColumnInfo XColumnFromDeclaredType(const QString& declared) {
  XColumnInfo info;
  const QString t = declared.trimmed().toUpper();
  // Takes one or two numbers in brackets: "NUMERIC(12,2)" gives a = 12 and b = 2, "VARCHAR(40)"
  // gives a = 40 and b = 0. Without brackets both stay 0, which the description uses for "not
  // stated".
  static const QRegularExpression args(QStringLiteral("\\(\\s*(\\d+)\\s*(?:,\\s*(\\d+)\\s*)?\\)"));
  const QRegularExpressionMatch m = args.match(t);
  const int a = m.hasMatch() ? m.captured(1).toInt() : 0;
  const int b = m.hasMatch() && !m.captured(2).isEmpty() ? m.captured(2).toInt() : 0;
  // The tests look for a word anywhere in the type, so their order decides. BIGINT and SMALLINT
  // must come before INT, DATETIME and TIMESTAMP before DATE and TIME, and CITEXT before TEXT;
  // otherwise the shorter word would claim the longer type. A type that matches no word ends as
  // String, and an absent one as Unknown.
  auto has = [&](const char* word) { return t.contains(QLatin1String(word)); };
  if (t.isEmpty()) {
    info.kind = XColumnKind::Unknown;
  } else if (has("BOOL") || t.startsWith(QLatin1String("BIT"))) {
    info.kind = XColumnKind::Boolean;
  } else if (has("BIGINT") || has("INT8")) {
    info.kind = XColumnKind::BigInt;
  } else if (has("SMALLINT") || has("TINYINT") || has("INT2")) {
    info.kind = XColumnKind::SmallInt;
  } else if (has("INT")) {
    info.kind = XColumnKind::Integer;
  } else if (has("MONEY")) {
    info.kind = XColumnKind::Currency;
  } else if (has("NUMERIC") || has("DECIMAL")) {
    info.kind = XColumnKind::Decimal;
    info.precision = a;
    info.scale = b;
  } else if (has("DOUB") || has("FLOA") || has("REAL")) {
    info.kind = XColumnKind::Float;
  } else if (has("TIMESTAMP") || has("DATETIME")) {
    info.kind = XColumnKind::DateTime;
  } else if (has("DATE")) {
    info.kind = XColumnKind::Date;
  } else if (has("TIME")) {
    info.kind = XColumnKind::Time;
  } else if (has("BLOB") || has("BINARY") || has("BYTEA") || has("IMAGE")) {
    info.kind = XColumnKind::Blob;
  } else if (has("CHAR") || has("CITEXT") || has("UUID") || has("GUID")) {
    info.kind = XColumnKind::String;
    info.size = a;
  } else if (has("TEXT") || has("CLOB") || has("MEMO")) {
    info.kind = XColumnKind::Memo;
  } else {
    info.kind = XColumnKind::String;
  }
  return info;
}

QString XDecimalText(long double value) {
  // Infinity and NaN have no decimal form to send to a server, so they are written as 0.
  if (!std::isfinite(value)) return QStringLiteral("0");
  // The shortest text that reads back to the same value, with "." whatever
  // the process locale (the C library's printf would write "1,5" under an
  // Italian one).
  char buf[64];
  // A whole number without trailing zeros is written the same by the
  // integer routine, many times cheaper than the long double one.
  if (std::fabs(value) < 1e15L) {
    // The bound above keeps the cast within the range of long long. 125 takes this path; 1.5 does
    // not, because the cast gives 1, and 120 does not, because it ends in zero and the general
    // routine may choose an exponent for such numbers. Negative zero is also left to that routine,
    // since an integer would lose its sign.
    const auto whole = static_cast<long long>(value);
    if (static_cast<long double>(whole) == value && (whole == 0 ? !std::signbit(value) : whole % 10 != 0)) {
      const auto res = std::to_chars(buf, buf + sizeof buf, whole);
      return QString::fromLatin1(buf, res.ptr - buf);
    }
  }
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  return QString::fromLatin1(buf, res.ptr - buf);
}

bool XParseDecimal(const QString& text, long double& value) {
  // Blanks around the number are accepted, but an empty text is a failure and not a zero, so
  // callers can tell the two apart.
  const QByteArray bytes = text.trimmed().toLatin1();
  if (bytes.isEmpty()) return false;
  return parseDecimalText(std::string_view(bytes.constData(), bytes.size()), value);
}

namespace {

// "YYYY-MM-DD[ HH:MM[:SS[.zzz]]]" (or "T" between) read by hand: the general
// parser is slow for rows by the hundred thousand.
bool parseIsoDateTime(const QString& t, QDateTime& out) {
  // Reads exactly count digits starting at a position and checks the length first, so it can be
  // called past the end of the text. A sign or a blank makes it fail.
  auto digits = [&](qsizetype at, int count, int& value) {
    if (at + count > t.size()) return false;
    value = 0;
    for (int i = 0; i < count; ++i) {
      const QChar c = t[at + i];
      if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
      value = value * 10 + (c.unicode() - '0');
    }
    return true;
  };
  int y, mo, d, h = 0, mi = 0, sec = 0, ms = 0;
  // The length test comes first because t[4] and t[7] are read without a check of their own. A
  // date alone is enough, and the time then stays at midnight.
  if (t.size() < 10 || !digits(0, 4, y) || t[4] != QLatin1Char('-') || !digits(5, 2, mo) || t[7] != QLatin1Char('-') ||
      !digits(8, 2, d)) {
    return false;
  }
  if (t.size() > 10) {
    // Hours and minutes come together: "2024-03-05 10" is refused, "2024-03-05 10:30" is accepted.
    // The test for 16 characters has to precede the reading of t[13].
    if ((t[10] != QLatin1Char(' ') && t[10] != QLatin1Char('T')) || !digits(11, 2, h) || t.size() < 16 ||
        t[13] != QLatin1Char(':') || !digits(14, 2, mi)) {
      return false;
    }
    if (t.size() > 16) {
      if (t[16] != QLatin1Char(':') || !digits(17, 2, sec)) return false;
      if (t.size() > 19) {
        if (t[19] != QLatin1Char('.')) return false;
        int frac = 0;
        // Up to three digits are read and then scaled to milliseconds: ".5" gives 5, then 500, and
        // ".123456" gives 123, the further digits being dropped. A point with nothing after it
        // gives n = 0 and is refused.
        const int n = int(std::min<qsizetype>(3, t.size() - 20));
        if (n <= 0 || !digits(20, n, frac)) return false;
        for (int i = n; i < 3; ++i) frac *= 10;
        ms = frac;
      }
    }
  }
  const QDate date(y, mo, d);
  const QTime time(h, mi, sec, ms);
  // The digits may still spell an impossible day or hour, such as 2024-02-30, and Qt's own
  // validity test rejects it. out is written only after this, so a failed call leaves it as it
  // was.
  if (!date.isValid() || !time.isValid()) return false;
  out = QDateTime(date, time);
  return true;
}

}  // namespace

namespace {
// A decimal column kept as a binary double (SQLite) is the value its shortest
// text writes; a floating-point column is its double exactly.
long double storedReal(XColumnKind kind, double value) {
  // For a stored 0.1, a Float column gives the double as it is, about 0.1000000000000000055, while
  // a Decimal or Currency column gives the value written as 0.1.
  return kind == XColumnKind::Float ? static_cast<long double>(value) : longDoubleFromStoredDouble(value);
}
}  // namespace

QDateTime XParseStoredDateTime(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return {};
  QDateTime d;
  if (parseIsoDateTime(t, d)) return d;
  // A time alone is placed on 1899-12-30, the same day that Bindable writes in front of a time for
  // SQLite, so "10:30:00.000" reads back as 10:30 of that day. A text in neither form gives a null
  // date-time.
  const QTime time = QTime::fromString(t, QStringLiteral("HH:mm:ss.zzz"));
  if (time.isValid()) return QDateTime(QDate(1899, 12, 30), time);
  return {};
}

namespace {

template <class T>
T* handleOf(const QSqlQuery& q, const char* typeName, const char* alternative = "") {
  // The driver hands out its native handle inside a QVariant, and the type name is compared before
  // the cast because a wrong type would be read as an unrelated pointer. The pointer still belongs
  // to the query: it must not be freed here, nor used after the query is finished or run again.
  const QSqlResult* r = q.result();
  if (!r) return nullptr;
  const QVariant v = r->handle();
  if (!v.isValid()) return nullptr;
  // The driver names the handle after the C struct ("pg_result*" for PGresult*).
  const char* name = v.typeName();
  if (qstrcmp(name, typeName) != 0 && qstrcmp(name, alternative) != 0) return nullptr;
  return *static_cast<T* const*>(v.constData());
}

bool isSqlite(TTipoDataBase k) { return k == tdbSQLite || k == tdbLocale; }

// Re-cases a name the server folded to lower case with the statement's own
// spelling of it, when the statement spells it.
QString recased(const QString& name, const QString& sql) {
  // A name that contains a capital was not folded, so it is left alone. Otherwise the first word
  // of the statement that matches without regard to case wins: "codcliente" becomes "CodCliente"
  // when the text spells it so.
  if (name != name.toLower()) return name;
  static const QRegularExpression ident(QStringLiteral("[A-Za-z_][A-Za-z0-9_]*"));
  auto it = ident.globalMatch(sql);
  while (it.hasNext()) {
    const QString word = it.next().captured(0);
    if (word.compare(name, Qt::CaseInsensitive) == 0) return word;
  }
  return name;
}

}  // namespace

// ---------------------------------------------------------------------------
// XSqlStatement

XSqlStatement::XSqlStatement(TXDatabase& db) : db_(db) {}

// The compiled statement belongs to this object, while the SQLite handle it runs on belongs to the
// connection and is not closed here.
XSqlStatement::~XSqlStatement() {
  if (direct_) sqlite3_finalize(direct_);
}

sqlite3* XSqlStatement::sqliteHandle() const {
  // A null answer sends Execute through QSqlQuery instead of SQLite's own handle.
  if (!sqlite_) return nullptr;
  return xdata::SqliteHandle(db_.Connection());
}

void XSqlStatement::ExecuteCommand() { Execute(); }

[[noreturn]] void XSqlStatement::failDirect(sqlite3* handle) {
  // The message and the code are read before the reset, because both live on the connection and a
  // later SQLite call may replace them.
  const QString message = QString::fromUtf8(sqlite3_errmsg(handle));
  const int code = sqlite3_extended_errcode(handle);
  // The reset leaves the statement ready to be bound and run again after the caller has dealt with
  // the exception.
  if (direct_) sqlite3_reset(direct_);
  throw EXSQLError(db_.ServerErrorText(message, QString::number(code)), QString::number(code), serverText_);
}

namespace {
QString storedDateTimeText(const QDate& d, const QTime& t);

// A text as UTF-8 into a buffer of the statement, kept from run to run: its
// room only grows, so a bound text costs no allocation once the statement
// ran. Answers the length of the bytes written (the buffer may be longer).
int utf8Into(QByteArray& out, QStringView text) {
  const qsizetype n = text.size();
  // One UTF-16 unit takes at most 3 bytes in UTF-8 (a surrogate pair takes 4 for its two units),
  // so 10 units need no more than 30 bytes. The encoder writes without checking the room, hence
  // the resize before it.
  if (out.size() < 3 * n) out.resize(3 * n);
  char* p = out.data();
  QStringEncoder encoder(QStringEncoder::Utf8);
  return int(encoder.appendToBuffer(p, text) - p);
}
}  // namespace

// SQLite: the statement runs on the connection's own handle, prepared once;
// values are read as SQLite stores them (a float exactly, not the driver's
// 15-digit text).
void XSqlStatement::executeDirect(sqlite3* handle) {
  // Compiled on the first run after Prepare and reused after that, so a loop that binds and
  // executes pays for the compilation once.
  if (!direct_) {
    const QByteArray text = serverText_.toUtf8();
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(handle, text.constData(), int(text.size()), &direct_, &tail) != SQLITE_OK) {
      // The pointer has to be null before failDirect is called, since failDirect resets whatever
      // statement direct_ names.
      direct_ = nullptr;
      failDirect(handle);
    }
    // SQLite compiles the first statement only: a further one would be
    // dropped without a word. Comments and blanks after it are fine.
    if (tail && *tail) {
      sqlite3_stmt* further = nullptr;
      // The rest of the text is compiled only to see whether it holds anything. Blanks or comments
      // give no statement and no error; a second command gives a statement, and broken text gives
      // an error code. In the last two cases the whole text is refused before any of it has run.
      const int rc = sqlite3_prepare_v2(handle, tail, -1, &further, nullptr);
      if (further || rc != SQLITE_OK) {
        sqlite3_finalize(further);
        sqlite3_finalize(direct_);
        direct_ = nullptr;
        throw EXSQLError(TestoPiuIstruzioniSQL(), QString::number(SQLITE_ERROR), serverText_);
      }
    }
  }
  // SQLite refuses new bindings on a statement that is still part way through its rows, so the
  // reset must come before them. It leaves the old bindings in place.
  sqlite3_reset(direct_);
  // Every parameter is bound below: the old bindings need clearing only
  // when the text has parameters of its own beyond ours.
  if (sqlite3_bind_parameter_count(direct_) != int(parsed_.occurrences.size())) sqlite3_clear_bindings(direct_);
  // One buffer per parameter: the bytes live until the next run.
  if (boundTexts_.size() < size_t(parsed_.occurrences.size())) boundTexts_.resize(size_t(parsed_.occurrences.size()));
  static const QVariant none;
  for (qsizetype i = 0; i < parsed_.occurrences.size(); ++i) {
    // Values come from the caller's own variants after BindReferences, otherwise from values_. A
    // list shorter than the parameters is not an error: the positions without a value are bound as
    // NULL.
    const QVariant* source = references_ ? (size_t(i) < references_->size() ? (*references_)[size_t(i)] : &none)
                                         : (i < values_.size() ? &values_.at(i) : &none);
    // SQLite counts parameters from 1, the lists here from 0.
    const int at = int(i) + 1;
    int rc;
    QVariant converted;
    if (!bindsAsIs(*source)) {
      // The store's decimals and date-times go in without a variant between.
      if (source->metaType() == QMetaType::fromType<long double>()) {
        // SQLite stores a real as an 8-byte double, so the extra digits of the long double end
        // here.
        rc = sqlite3_bind_double(direct_, at,
                                 static_cast<double>(*static_cast<const long double*>(source->constData())));
        if (rc != SQLITE_OK) {
          // Dropped before the exception leaves, because the caller's vector may be gone by the
          // time this statement is run again. The other failure exits do the same.
          references_ = nullptr;
          failDirect(handle);
        }
        continue;
      }
      if (source->typeId() == QMetaType::QDateTime) {
        const QDateTime& dt = *static_cast<const QDateTime*>(source->constData());
        if (dt.isValid()) {
          QByteArray& t = boundTexts_[size_t(i)];
          // SQLITE_STATIC makes SQLite keep the pointer and not a copy, so the buffer must stay
          // untouched until the parameter is bound again. The length is passed on its own because
          // the buffer may be longer than the 23 characters of a usual date-time.
          const int length = utf8Into(t, storedDateTimeText(dt.date(), dt.time()));
          rc = sqlite3_bind_text(direct_, at, t.constData(), length, SQLITE_STATIC);
          if (rc != SQLITE_OK) {
            references_ = nullptr;
            failDirect(handle);
          }
          continue;
        }
      }
      // The converted variant lives in the loop body, which is long enough: texts are encoded into
      // boundTexts_, blobs are copied by SQLite and numbers are passed by value.
      converted = Bindable(db_, *source);
      source = &converted;
    }
    const QVariant& v = *source;
    // Numbers are never null: the null test is left to the other kinds.
    const int typeId = v.typeId();
    const bool number = typeId == QMetaType::Int || typeId == QMetaType::LongLong || typeId == QMetaType::Double;
    if (!number && (!v.isValid() || v.isNull())) {
      rc = sqlite3_bind_null(direct_, at);
    } else {
      switch (typeId) {
        case QMetaType::Int: rc = sqlite3_bind_int64(direct_, at, *static_cast<const int*>(v.constData())); break;
        case QMetaType::LongLong:
          rc = sqlite3_bind_int64(direct_, at, *static_cast<const qlonglong*>(v.constData()));
          break;
        case QMetaType::Double:
          rc = sqlite3_bind_double(direct_, at, *static_cast<const double*>(v.constData()));
          break;
        case QMetaType::Short:
        case QMetaType::UInt: rc = sqlite3_bind_int64(direct_, at, v.toLongLong()); break;
        case QMetaType::Float: rc = sqlite3_bind_double(direct_, at, v.toDouble()); break;
        case QMetaType::QByteArray: {
          const QByteArray b = v.toByteArray();
          // SQLITE_TRANSIENT makes SQLite take its own copy, which is needed because b goes out of
          // scope at the end of this case while the statement has yet to run.
          rc = sqlite3_bind_blob(direct_, at, b.constData(), int(b.size()), SQLITE_TRANSIENT);
          break;
        }
        default: {
          // As UTF-8, the file's own encoding: SQLite neither copies nor
          // translates it for every comparison. The bytes live until the
          // next run.
          QByteArray& t = boundTexts_[size_t(i)];
          const int length = v.typeId() == QMetaType::QString ? utf8Into(t, *static_cast<const QString*>(v.constData()))
                                                              : utf8Into(t, v.toString());
          rc = sqlite3_bind_text(direct_, at, t.constData(), length, SQLITE_STATIC);
        }
      }
    }
    if (rc != SQLITE_OK) {
      references_ = nullptr;
      failDirect(handle);
    }
  }
  references_ = nullptr;  // references bind one run only
  // The first step does the work of a command and, for a query, already fetches the first row.
  // That row is held back through firstAvailable_ and pendingFirst_ until Next is called.
  const int rc = sqlite3_step(direct_);
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) failDirect(handle);
  // Having result columns is what makes a statement a query here, whatever its first word. Such a
  // statement reports 0 changed rows.
  directSelect_ = sqlite3_column_count(direct_) > 0;
  // The count belongs to the connection and not to the statement, so it is taken at once, before
  // another command on the same handle can replace it.
  directChanges_ = directSelect_ ? 0 : sqlite3_changes(handle);
  if (directSelect_) {
    firstAvailable_ = rc == SQLITE_ROW;
    pendingFirst_ = true;
    // Has to follow the step and the setting of firstAvailable_: a column without a declared type
    // gets its kind from the value in the first row.
    describeSqlite();
  } else {
    columns_.clear();
    columnsSerial_ = 0;
    sqlite3_reset(direct_);
  }
}

QVariant XSqlStatement::directValue(int column) const {
  switch (sqlite3_column_type(direct_, column)) {
    case SQLITE_INTEGER: return qlonglong(sqlite3_column_int64(direct_, column));
    case SQLITE_FLOAT: return sqlite3_column_double(direct_, column);
    case SQLITE_TEXT: {
      // The text is requested before its length, because the request may convert the value to
      // UTF-16 and the length must be that of the converted text.
      const void* text = sqlite3_column_text16(direct_, column);
      const int bytes = sqlite3_column_bytes16(direct_, column);
      // The length is in bytes and a QChar takes two, so 10 bytes make 5 characters. The
      // constructor copies them, as SQLite's pointer does not outlive the next step or reset.
      return QString(reinterpret_cast<const QChar*>(text), bytes / 2);
    }
    case SQLITE_BLOB: {
      const void* blob = sqlite3_column_blob(direct_, column);
      return QByteArray(static_cast<const char*>(blob), sqlite3_column_bytes(direct_, column));
    }
    default: return QVariant();
  }
}

void XSqlStatement::Prepare(const QString& sql) {
  // The connection is needed already here, because the kind of database decides how the text is
  // adapted and which route Execute takes. The text itself is not compiled until Execute.
  if (!db_.EnsureConnected()) throw EXDatabaseError(QStringLiteral("Il database non è connesso!"));
  sqlite_ = isSqlite(db_.TipoDataBase());
  postgres_ = db_.TipoDataBase() == tdbPostgreSQL;
  parsed_ = XParseSqlParameters(db_.PrepareSQL(sql));
  upperOccurrences_.clear();
  upperNames_.clear();
  occurrenceName_.clear();
  // Links each occurrence to its distinct name. For ":A, :b, :a" upperOccurrences_ holds A, B, A,
  // upperNames_ holds A, B and occurrenceName_ holds 0, 1, 0, so Bind can convert the value of A
  // once and place it twice.
  QHash<QString, int> placeOfName;
  for (const QString& name : parsed_.occurrences) {
    const QString upper = name.toUpper();
    upperOccurrences_ << upper;
    const auto it = placeOfName.constFind(upper);
    int at = 0;
    if (it == placeOfName.cend()) {
      at = int(upperNames_.size());
      placeOfName.insert(upper, at);
      upperNames_ << upper;
    } else {
      at = *it;
    }
    occurrenceName_.push_back(at);
  }
  serverText_ = parsed_.text;
  // From here on, whatever was derived from the previous text is dropped. A description left
  // behind could be taken for that of the new statement.
  values_.clear();
  columns_.clear();
  columnsSerial_ = 0;
  describedSqlite_.clear();
  describedDirect_.clear();
  // SQLite's count of recompilations starts at 0, so -1 cannot match it and the next run has to
  // describe its columns afresh.
  describedDirectReprepares_ = -1;
  describedDirectSerial_ = 0;
  describedPostgres_.clear();
  describedPostgresSerial_ = 0;
  // Makes the next run through the driver start with a new QSqlQuery.
  prepared_ = false;
  if (direct_) {
    sqlite3_finalize(direct_);
    direct_ = nullptr;
  }
  directHandle_ = nullptr;
}

namespace {

// "YYYY-MM-DD HH:MM:SS.zzz", written by hand (the general formatter parses
// its format text on every call).
QString storedDateTimeTextOf(const QDate& d, const QTime& t);

QString storedDateTimeText(const QDate& d, const QTime& t) {
  // Rows repeat their dates: the last text is kept (per thread).
  thread_local qint64 lastDay = std::numeric_limits<qint64>::min();
  thread_local int lastMsecs = -1;
  thread_local QString lastText;
  const qint64 day = d.toJulianDay();
  const int msecs = t.isValid() ? t.msecsSinceStartOfDay() : -1;
  // A hit needs the same day and the same millisecond of the day. An invalid time gives -1 and is
  // kept out of the cache on both the reading and the storing side.
  if (day == lastDay && msecs == lastMsecs && msecs >= 0) return lastText;
  QString text = storedDateTimeTextOf(d, t);
  if (msecs >= 0 && d.isValid()) {
    lastDay = day;
    lastMsecs = msecs;
    lastText = text;
  }
  return text;
}

QString storedDateTimeTextOf(const QDate& d, const QTime& t) {
  const int year = d.year();
  // The fast path below has room for exactly four digits of year and none for a sign, so other
  // years go through the general formatter.
  if (year < 0 || year > 9999) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", year, d.month(), d.day(), t.hour(), t.minute(),
                  t.second(), t.msec());
    return QString::fromLatin1(buf);
  }
  // Exactly the 23 characters of the text, with no terminating zero; this is why the length is
  // passed when the QString is made.
  char buf[23];
  auto put = [&buf](int at, int value, int digits) {
    // Fills from the last digit backwards and pads with zeros: the month 3 written at 5 with two
    // digits puts '3' at 6 and '0' at 5. The fixed width makes the texts sort in order of time.
    for (int i = digits - 1; i >= 0; --i, value /= 10) buf[at + i] = char('0' + value % 10);
  };
  put(0, year, 4);
  buf[4] = '-';
  put(5, d.month(), 2);
  buf[7] = '-';
  put(8, d.day(), 2);
  buf[10] = ' ';
  put(11, t.hour(), 2);
  buf[13] = ':';
  put(14, t.minute(), 2);
  buf[16] = ':';
  put(17, t.second(), 2);
  buf[19] = '.';
  put(20, t.msec(), 3);
  return QString::fromLatin1(buf, sizeof buf);
}

}  // namespace

QString XStoredDateTimeText(const QDateTime& value) {
  return value.isValid() ? storedDateTimeText(value.date(), value.time()) : QString();
}

// Turns a value into a form the connected server can take, and a null or invalid variant into
// NULL. The two kinds of server differ mainly because SQLite has no date, time or boolean types of
// its own.
QVariant XSqlStatement::Bindable(const TXDatabase& db, const QVariant& v) {
  if (!v.isValid() || v.isNull()) return QVariant();
  const bool lite = isSqlite(db.TipoDataBase());
  if (v.metaType() == QMetaType::fromType<long double>()) {
    const long double x = v.value<long double>();
    // SQLite gets a double. Other servers get the decimal as text, so that its digits are not
    // first rounded to binary: 0.1 is sent as "0.1".
    if (lite) return static_cast<double>(x);
    return XDecimalText(x);
  }
  switch (v.typeId()) {
    case QMetaType::QDateTime: {
      const QDateTime dt = v.toDateTime();
      return storedDateTimeText(dt.date(), dt.time());
    }
    case QMetaType::QDate:
      // On SQLite a plain date is given midnight, so it has the same form as a stored date-time
      // and compares correctly with one as text: 2024-03-05 becomes "2024-03-05 00:00:00.000".
      return lite ? storedDateTimeText(v.toDate(), QTime(0, 0)) : v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
      return lite ? QStringLiteral("1899-12-30 ") + v.toTime().toString(QStringLiteral("HH:mm:ss.zzz"))
                  : v.toTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    case QMetaType::Bool: return lite ? QVariant(v.toBool() ? 1 : 0) : v;
    case QMetaType::QString:
      // An empty text is a text on every server: the drivers would send a
      // null QString as NULL (SQLite's own binding already sends '').
      return static_cast<const QString*>(v.constData())->isNull() ? QVariant(QString(QLatin1String(""))) : v;
    default: return v;
  }
}

// The keys of the hash must be in upper case, as they are looked up with the upper-case names made
// by Prepare. A parameter missing from the hash is bound as NULL without an error.
void XSqlStatement::Bind(const QHash<QString, QVariant>& valuesByUpperName) {
  references_ = nullptr;
  values_.clear();
  values_.reserve(upperOccurrences_.size());
  // Equal sizes mean that no name is repeated, so the values can be appended directly in the order
  // of the occurrences.
  if (upperNames_.size() == upperOccurrences_.size()) {
    for (const QString& name : upperOccurrences_) {
      const auto it = valuesByUpperName.constFind(name);
      if (it == valuesByUpperName.cend())
        values_.append(QVariant());
      else
        values_.append(bindsAsIs(*it) ? *it : Bindable(db_, *it));
    }
    return;
  }
  // A name used more than once: looked up and converted once.
  QVariantList perNome;
  perNome.reserve(upperNames_.size());
  for (const QString& name : upperNames_) {
    const auto it = valuesByUpperName.constFind(name);
    if (it == valuesByUpperName.cend())
      perNome.append(QVariant());
    else
      perNome.append(bindsAsIs(*it) ? *it : Bindable(db_, *it));
  }
  // Spreads the converted values over the occurrences. With occurrenceName_ 0, 1, 0 the result is
  // the first value, the second, and the first again.
  for (int at : occurrenceName_) values_.append(perNome.at(at));
}

// Values go by position in the text, so a name used twice needs its value twice. Those beyond the
// last parameter are ignored by Execute, and missing ones become NULL.
void XSqlStatement::BindPositional(const QVariantList& values) {
  references_ = nullptr;
  values_.clear();
  values_.reserve(values.size());
  for (const QVariant& v : values) values_.append(Bindable(db_, v));
}

bool XSqlStatement::bindsAsIs(const QVariant& v) {
  // Integers, floats and texts bind as they are; the rest are converted.
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double: return true;
    // A null QString is sent through Bindable, which makes an empty text of it; bound as it is, a
    // driver would store NULL.
    case QMetaType::QString: return !static_cast<const QString*>(v.constData())->isNull();
    default: return false;
  }
}

// Takes over the caller's list and converts it in place, touching only the entries that need it.
// Unlike the copying overload, it may leave decimals and date-times in values_ on SQLite, so the
// driver route in Execute passes them through Bindable again.
void XSqlStatement::BindPositional(QVariantList&& values) {
  references_ = nullptr;
  values_ = std::move(values);
  static const QMetaType decimale = QMetaType::fromType<long double>();
  for (QVariant& v : values_) {
    if (bindsAsIs(v)) continue;
    // On SQLite decimals and date-times are bound as they are (executeDirect
    // takes them without a variant between).
    if (sqlite_ && (v.metaType() == decimale || v.typeId() == QMetaType::QDateTime)) continue;
    v = Bindable(db_, v);
  }
}

// On SQLite's own handle only the address of the vector is kept, so the vector and the variants it
// points to must stay alive and unchanged until Execute. They serve a single run: executing again
// without binding would give NULL for the parameters. The pointers must not be null, since both
// routes follow them.
void XSqlStatement::BindReferences(const std::vector<const QVariant*>& values) {
  if (directHandle_ || (sqlite_ && sqliteHandle())) {
    // Read in place when the statement runs on SQLite's own handle.
    references_ = &values;
    values_.clear();
    return;
  }
  references_ = nullptr;
  values_.clear();
  values_.reserve(qsizetype(values.size()));
  for (const QVariant* v : values) values_.append(Bindable(db_, *v));
}

// Runs the statement and leaves it in front of the first row. There are three ways in: a statement
// already compiled on SQLite's handle, the first run on that handle, and QSqlQuery for the rest.
// Failures are thrown as EXSQLError with the server's text and code.
void XSqlStatement::Execute() {
  if (XLettureCorsa* letture = db_.LettureCorsa()) letture->Esegue(serverText_);
  pendingFirst_ = false;
  firstAvailable_ = false;
  // The PGresult belongs to query_, which frees it when finished or run again, so the pointer is
  // dropped before either can happen.
  pgResult_ = nullptr;
  pgTypes_.clear();
  // A statement prepared on the connection's handle stays on it (its
  // columns are set by executeDirect).
  if (direct_ && directHandle_) {
    executeDirect(directHandle_);
    return;
  }
  if (sqlite3* handle = sqliteHandle()) {
    // Remembered until the next Prepare, so that later runs skip the lookup of the connection's
    // handle.
    directHandle_ = handle;
    executeDirect(handle);
    return;
  }
  columns_.clear();
  columnsSerial_ = 0;
  bool ok = true;
  if (!prepared_) {
    query_ = QSqlQuery(db_.Connection());
    // PostgreSQL streams a forward-only result row by row and the connection
    // cannot run the catalogue statements meanwhile: read it whole.
    query_.setForwardOnly(!postgres_);
    XCheckOneCommand(db_, serverText_, !parsed_.occurrences.isEmpty());
    // A text without parameters is not prepared but handed whole to exec on each run.
    if (!parsed_.occurrences.isEmpty()) ok = query_.prepare(serverText_);
    // Also true for a text without parameters: it records that query_ is set up. After a failed
    // prepare it stays false, and the next Execute starts again with a fresh query.
    prepared_ = ok;
  } else {
    // Releases the previous result but keeps the prepared statement, which is then bound with the
    // new values.
    query_.finish();
  }
  if (ok) {
    if (parsed_.occurrences.isEmpty()) {
      ok = query_.exec(serverText_);
    } else {
      for (qsizetype i = 0; i < parsed_.occurrences.size(); ++i) {
        // SQLite's values may still be decimals or date-times (BindPositional).
        query_.bindValue(int(i), i >= values_.size() ? QVariant()
                                 : sqlite_           ? Bindable(db_, values_.at(i))
                                                     : values_.at(i));
      }
      ok = query_.exec();
    }
  }
  if (!ok) {
    // The server's own message is preferred. The driver's general text serves only when the server
    // gave none, for instance when the failure arose in the driver.
    const QSqlError e = query_.lastError();
    QString text = e.databaseText().trimmed();
    if (text.isEmpty()) text = e.text().trimmed();
    throw EXSQLError(db_.ServerErrorText(text, e.nativeErrorCode()), e.nativeErrorCode(), serverText_);
  }
  if (query_.isSelect()) {
    // Fetched now so that the columns can be described with a row at hand, as SQLite expressions
    // need; Next hands it out later.
    firstAvailable_ = query_.next();
    pendingFirst_ = true;
    describeColumns();
    if (postgres_) {
      // The result is read whole: its rows stay in this PGresult.
      pgResult_ = handleOf<PGresult>(query_, "PGresult*", "pg_result*");
      if (pgResult_) {
        // The type numbers are the same for the whole result, so they are read once here and not
        // for each value.
        for (int i = 0; i < PQnfields(pgResult_); ++i) pgTypes_.push_back(PQftype(pgResult_, i));
      }
    }
  }
}

bool XSqlStatement::Next() {
  // The first call moves nothing and reports the row that Execute already fetched. For a result of
  // one row the calls give true from here, then false from the step; for an empty result the first
  // call gives false.
  if (pendingFirst_) {
    pendingFirst_ = false;
    return firstAvailable_;
  }
  if (direct_) {
    const int rc = sqlite3_step(direct_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) failDirect(sqliteHandle());
    return false;
  }
  return query_.next();
}

void XSqlStatement::describeColumns() {
  if (sqlite_) {
    describeSqlite();
  } else if (postgres_) {
    describePostgres();
  } else {
    // This branch keeps no earlier description to compare with, so each run gets a new serial.
    columnsSerial_ = NuovoSerialeColonne();
    // Other servers: the driver's own description.
    const QSqlRecord rec = query_.record();
    for (int i = 0; i < rec.count(); ++i) {
      const QSqlField f = rec.field(i);
      XColumnInfo c;
      switch (f.metaType().id()) {
        case QMetaType::Bool: c.kind = XColumnKind::Boolean; break;
        case QMetaType::Short: c.kind = XColumnKind::SmallInt; break;
        case QMetaType::Int: c.kind = XColumnKind::Integer; break;
        case QMetaType::LongLong: c.kind = XColumnKind::BigInt; break;
        case QMetaType::Double:
          // A number with decimal places declared is taken as a Decimal and one without them as a
          // Float.
          c.kind = f.precision() > 0 ? XColumnKind::Decimal : XColumnKind::Float;
          c.precision = f.length();
          // Qt uses a negative number for an unknown length or precision, which is turned into 0
          // here and in the size below.
          c.scale = std::max(0, f.precision());
          break;
        case QMetaType::QDate: c.kind = XColumnKind::Date; break;
        case QMetaType::QTime: c.kind = XColumnKind::Time; break;
        case QMetaType::QDateTime: c.kind = XColumnKind::DateTime; break;
        case QMetaType::QByteArray: c.kind = XColumnKind::Blob; break;
        default:
          // A length from 1 to 7999 makes a String; an unknown length or one of 8000 and more
          // makes a Memo.
          c.kind = f.length() > 0 && f.length() < 8000 ? XColumnKind::String : XColumnKind::Memo;
          c.size = std::max(0, f.length());
      }
      c.name = f.name();
      c.baseTable = f.tableName();
      c.baseColumn = f.name();
      columns_.push_back(c);
    }
  }
}

void XSqlStatement::describeSqlite() {
  sqlite3_stmt* stmt = direct_ ? direct_ : handleOf<sqlite3_stmt>(query_, "sqlite3_stmt*");
  if (!stmt) return;
  // SQLite recompiles a statement by itself when the schema has changed and counts each time. A
  // different count therefore means that the kept description may be out of date.
  const int reprepares = direct_ ? sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_REPREPARE, 0) : -1;
  if (direct_ && reprepares == describedDirectReprepares_) {
    // Run again: the columns it already holds, unless something else came between.
    if (columnsSerial_ != describedDirectSerial_ || columns_.size() != describedDirect_.size())
      columns_ = describedDirect_;
    // Giving back the old serial tells whoever compares serials that the columns are the same as
    // before.
    columnsSerial_ = describedDirectSerial_;
    return;
  }
  columns_.clear();
  columnsSerial_ = NuovoSerialeColonne();
  const int count = sqlite3_column_count(stmt);
  // A different number of columns makes the kept entries useless, so they start again as not
  // fixed.
  if (describedSqlite_.size() != size_t(count)) describedSqlite_.assign(size_t(count), DescribedColumn{});
  bool allFixed = true;
  for (int i = 0; i < count; ++i) {
    const char* decl = sqlite3_column_decltype(stmt, i);
    const char* name = sqlite3_column_name(stmt, i);
    const char* table = sqlite3_column_table_name(stmt, i);
    const char* origin = sqlite3_column_origin_name(stmt, i);
    // A statement run again describes the same columns: a column of a
    // declared type is worked out once (an expression's kind follows its row).
    DescribedColumn& known = describedSqlite_[size_t(i)];
    // An absent name and an empty one are different things: a null pointer matches only a null
    // QByteArray.
    auto same = [](const QByteArray& kept, const char* now) { return now ? kept == now : kept.isNull(); };
    if (known.fixed && same(known.decl, decl) && same(known.name, name) && same(known.table, table) &&
        same(known.origin, origin)) {
      columns_.push_back(known.info);
      continue;
    }
    XColumnInfo c = XColumnFromDeclaredType(decl ? QString::fromUtf8(decl) : QString());
    c.name = QString::fromUtf8(name);
    if (table) c.baseTable = QString::fromUtf8(table);
    if (origin) c.baseColumn = QString::fromUtf8(origin);
    // Decided before the kind of an expression is guessed below, so a guess taken from one row is
    // not kept for the next run.
    known.fixed = c.kind != XColumnKind::Unknown;
    if (known.fixed) {
      known.decl = decl ? QByteArray(decl) : QByteArray();
      known.name = name ? QByteArray(name) : QByteArray();
      known.table = table ? QByteArray(table) : QByteArray();
      known.origin = origin ? QByteArray(origin) : QByteArray();
      known.info = c;
    }
    allFixed = allFixed && known.fixed;
    if (c.kind == XColumnKind::Unknown) {
      // An expression: the storage class of the first row says what it is.
      switch (firstAvailable_ ? sqlite3_column_type(stmt, i) : SQLITE_NULL) {
        case SQLITE_INTEGER: c.kind = XColumnKind::Integer; break;
        case SQLITE_FLOAT: c.kind = XColumnKind::Float; break;
        case SQLITE_BLOB: c.kind = XColumnKind::Blob; break;
        // A NULL in the first row, or no row at all, says nothing about the type, so the column is
        // read as text.
        default: c.kind = XColumnKind::String; break;
      }
      if (c.kind == XColumnKind::Integer) {
        const sqlite3_int64 v = sqlite3_column_int64(stmt, i);
        // Decided by the first row alone: a count of 5 gives an Integer, 3000000000 does not fit
        // 32 bits and gives a BigInt.
        if (v > INT32_MAX || v < INT32_MIN) c.kind = XColumnKind::BigInt;
      }
    }
    columns_.push_back(c);
  }
  // The whole set is kept only when each column has a declared type. A single expression among
  // them forces a new description on each run, because its kind may change with the first row.
  if (direct_ && allFixed) {
    describedDirect_ = columns_;
    describedDirectReprepares_ = reprepares;
    describedDirectSerial_ = columnsSerial_;
  } else {
    describedDirectReprepares_ = -1;
  }
}

// Describes the columns from the numbers carried by the result and asks the server's catalogue
// just for the names that the connection has not read yet. Those queries use the same connection,
// which works because Execute had the main result read whole.
void XSqlStatement::describePostgres() {
  PGresult* res = handleOf<PGresult>(query_, "PGresult*", "pg_result*");
  if (!res) return;
  const int count = PQnfields(res);
  // A statement run again gives the same columns: the description is reused
  // while the result's types, sources and names stay those it was made from.
  if (describedPostgres_.size() == size_t(count) && count > 0) {
    bool same = true;
    for (int i = 0; same && i < count; ++i) {
      const DescribedPgColumn& k = describedPostgres_[size_t(i)];
      // The modifier is compared as well as the type, since a column altered from one length to
      // another keeps its type number.
      same = k.type == PQftype(res, i) && k.mod == PQfmod(res, i) && k.table == PQftable(res, i) &&
             k.column == PQftablecol(res, i) && k.name == PQfname(res, i);
    }
    if (same) {
      for (const DescribedPgColumn& k : describedPostgres_) columns_.push_back(k.info);
      columnsSerial_ = describedPostgresSerial_;
      return;
    }
  }
  describedPostgres_.clear();
  columnsSerial_ = NuovoSerialeColonne();
  describedPostgresSerial_ = columnsSerial_;
  QSet<Oid> tables;
  QSet<Oid> unknownTypes;
  std::vector<Oid> types(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    types[size_t(i)] = PQftype(res, i);
    const Oid table = PQftable(res, i);
    // A computed column has no source table and reports InvalidOid, so there is nothing to look up
    // for it.
    if (table != InvalidOid) tables.insert(table);
  }
  // Maps the fixed type numbers of PostgreSQL to kinds and answers false for the others, which are
  // then looked up by name.
  auto kindOf = [](Oid type, int mod, XColumnInfo& c) {
    switch (type) {
      case 16: c.kind = XColumnKind::Boolean; return true;
      case 20: c.kind = XColumnKind::BigInt; return true;
      case 21: c.kind = XColumnKind::SmallInt; return true;
      case 23:
      case 26: c.kind = XColumnKind::Integer; return true;
      case 700:
      case 701: c.kind = XColumnKind::Float; return true;
      case 790: c.kind = XColumnKind::Currency; return true;
      case 1700:
        c.kind = XColumnKind::Decimal;
        // The modifier packs precision and scale and adds 4. NUMERIC(12,2) arrives as 786438: less
        // 4 it is 786434, whose upper 16 bits give 12 and whose lower 16 give 2. A column without
        // declared digits has -1, and both stay 0.
        if (mod >= 4) {
          c.precision = ((mod - 4) >> 16) & 0xffff;
          c.scale = (mod - 4) & 0xffff;
        }
        return true;
      case 25: c.kind = XColumnKind::Memo; return true;
      case 18:
        c.kind = XColumnKind::String;
        c.size = 1;
        return true;
      case 19:
        c.kind = XColumnKind::String;
        c.size = 64;
        return true;
      case 1042:
      case 1043:
        c.kind = XColumnKind::String;
        // The same offset of 4 applies to lengths: a column of 40 characters has the modifier 44.
        // Without a declared length the size stays 0.
        c.size = mod >= 4 ? mod - 4 : 0;
        return true;
      case 2950:
        c.kind = XColumnKind::String;
        c.size = 38;
        return true;
      case 1082: c.kind = XColumnKind::Date; return true;
      case 1083:
      case 1266: c.kind = XColumnKind::Time; return true;
      case 1114:
      case 1184: c.kind = XColumnKind::DateTime; return true;
      case 17: c.kind = XColumnKind::Blob; return true;
      default: return false;
    }
  };
  for (int i = 0; i < count; ++i) {
    // Only the answer of kindOf matters here; the description it fills is thrown away.
    XColumnInfo probe;
    if (!kindOf(types[size_t(i)], PQfmod(res, i), probe)) unknownTypes.insert(types[size_t(i)]);
  }
  // Names of the tables and columns the result comes from, and of the types
  // the server defines at run time (citext): numbers from the server, so the
  // lists are plain digits. The connection keeps what it read.
  TXDatabase::PgCatalogue& known = db_.PostgresCatalogue();
  // These are references and not copies, so the names inserted by the two queries below are
  // visible when the columns are built.
  const QHash<Oid, QString>& tableNames = known.tableNames;
  const QHash<QPair<Oid, int>, QString>& columnNames = known.columnNames;
  const QHash<Oid, QString>& typeNames = known.typeNames;
  auto oidList = [](const QSet<Oid>& set) {
    QStringList out;
    for (Oid o : set) out.append(QString::number(o));
    return out.join(QLatin1Char(','));
  };
  // Removes the tables and types already in the connection's catalogue. When nothing is left,
  // neither query is sent, which would otherwise mean a round trip for each new statement.
  for (auto it = tables.begin(); it != tables.end();) it = known.tableNames.contains(*it) ? tables.erase(it) : ++it;
  for (auto it = unknownTypes.begin(); it != unknownTypes.end();)
    it = known.typeNames.contains(*it) ? unknownTypes.erase(it) : ++it;
  if (!tables.isEmpty()) {
    QSqlQuery q(db_.Connection());
    q.setForwardOnly(true);
    // Reads the names of all the user columns of each table at once, so another statement on the
    // same tables finds them ready. A failure here is not raised: the columns are then described
    // without their source names.
    if (q.exec(QStringLiteral("SELECT c.oid, c.relname, a.attnum, a.attname FROM pg_class c "
                              "JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 WHERE c.oid IN (%1)")
                   .arg(oidList(tables)))) {
      while (q.next()) {
        const Oid oid = Oid(q.value(0).toLongLong());
        known.tableNames.insert(oid, q.value(1).toString());
        known.columnNames.insert({oid, q.value(2).toInt()}, q.value(3).toString());
      }
    }
  }
  if (!unknownTypes.isEmpty()) {
    QSqlQuery q(db_.Connection());
    q.setForwardOnly(true);
    if (q.exec(QStringLiteral("SELECT oid, typname FROM pg_type WHERE oid IN (%1)").arg(oidList(unknownTypes)))) {
      while (q.next()) known.typeNames.insert(Oid(q.value(0).toLongLong()), q.value(1).toString());
    }
  }
  for (int i = 0; i < count; ++i) {
    XColumnInfo c;
    if (!kindOf(types[size_t(i)], PQfmod(res, i), c)) {
      const QString name = typeNames.value(types[size_t(i)]);
      // A type whose name could not be read is treated as "text" and becomes a Memo, while a known
      // name such as citext goes through the same rules as a declared type.
      c = XColumnFromDeclaredType(name.isEmpty() ? QStringLiteral("text") : name);
    }
    // PostgreSQL folds unquoted names to lower case, so the spelling used in the statement is
    // restored.
    c.name = recased(QString::fromUtf8(PQfname(res, i)), serverText_);
    const Oid table = PQftable(res, i);
    if (table != InvalidOid) {
      c.baseTable = tableNames.value(table);
      c.baseColumn = columnNames.value({table, PQftablecol(res, i)});
    }
    columns_.push_back(c);
  }
  // Kept only when the catalogue answered for every table and type.
  for (int i = 0; i < count; ++i) {
    // If a lookup failed, the description serves this run but is not kept, so the next run asks
    // the catalogue again and does not repeat incomplete names.
    const Oid table = PQftable(res, i);
    XColumnInfo probe;
    if ((table != InvalidOid && !known.tableNames.contains(table)) ||
        (!kindOf(types[size_t(i)], PQfmod(res, i), probe) && !known.typeNames.contains(types[size_t(i)]))) {
      describedPostgres_.clear();
      return;
    }
    // Counts back from the end of columns_ to find the column just built: with 3 columns and i =
    // 1, 3 - 3 + 1 gives 1.
    describedPostgres_.push_back({types[size_t(i)], PQfmod(res, i), table, PQftablecol(res, i),
                                  QByteArray(PQfname(res, i)), columns_[columns_.size() - size_t(count) + size_t(i)]});
  }
}

// Answers only for a statement on SQLite's own handle. On the driver route it gives false for a
// NULL too, so false does not prove that there is a value.
bool XSqlStatement::NullSullaConnessione(int column) const {
  return direct_ && sqlite3_column_type(direct_, column) == SQLITE_NULL;
}

// Converts a value of the current row to the form that belongs to the column's kind, whatever type
// the driver delivered: decimals as long double, integers as qlonglong, dates and times as
// QDateTime. A null, or a text that cannot be read as the number or date wanted, comes back as an
// invalid variant.
QVariant XSqlStatement::Value(int column) {
  const QVariant raw = direct_ ? directValue(column) : query_.value(column);
  if (raw.isNull()) return QVariant();
  const XColumnKind kind = size_t(column) < columns_.size() ? columns_[size_t(column)].kind : XColumnKind::Unknown;
  switch (kind) {
    case XColumnKind::Float:
    case XColumnKind::Currency:
    case XColumnKind::Decimal: {
      if (sqlite_ && !direct_) {
        // The stored double exactly (the driver's text has 15 digits only).
        if (sqlite3_stmt* stmt = handleOf<sqlite3_stmt>(query_, "sqlite3_stmt*")) {
          const int type = sqlite3_column_type(stmt, column);
          if (type == SQLITE_FLOAT)
            return QVariant::fromValue<long double>(storedReal(kind, sqlite3_column_double(stmt, column)));
          if (type == SQLITE_INTEGER) return QVariant::fromValue<long double>(sqlite3_column_int64(stmt, column));
        }
      }
      if (raw.typeId() == QMetaType::QString) {
        long double x = 0;
        QString text = raw.toString();
        // Money arrives with its symbol and separators: "$1,234.50" is cut down to "1234.50"
        // before it is read.
        if (kind == XColumnKind::Currency) text.remove(QRegularExpression(QStringLiteral("[^0-9.\\-]")));
        if (XParseDecimal(text, x)) return QVariant::fromValue<long double>(x);
        return QVariant();
      }
      if (raw.typeId() == QMetaType::Double) return QVariant::fromValue<long double>(storedReal(kind, raw.toDouble()));
      return QVariant::fromValue<long double>(raw.toLongLong());
    }
    case XColumnKind::SmallInt:
    case XColumnKind::Integer:
    case XColumnKind::BigInt:
      if (raw.typeId() == QMetaType::QString) {
        // A decimal text in an integer column (SQLite keeps what it is given).
        long double x = 0;
        // Rounds to the nearest integer, halves going away from zero: "2.5" gives 3 and "-2.5"
        // gives -3.
        if (XParseDecimal(raw.toString(), x)) return qlonglong(std::llround(x));
        return QVariant();
      }
      return raw.toLongLong();
    case XColumnKind::Boolean:
      if (raw.typeId() == QMetaType::QString) {
        const QString t = raw.toString().trimmed().toLower();
        // Any other text counts as true, "t" and "1" included.
        return !(t.isEmpty() || t == QLatin1String("0") || t == QLatin1String("f") || t == QLatin1String("false"));
      }
      return raw.toBool();
    case XColumnKind::Date:
    case XColumnKind::Time:
    case XColumnKind::DateTime:
      switch (raw.typeId()) {
        case QMetaType::QDateTime: return raw;
        case QMetaType::QDate: return QDateTime(raw.toDate(), QTime(0, 0));
        // A time alone gets the same base day as in XParseStoredDateTime, so both ways of reading
        // a time agree.
        case QMetaType::QTime: return QDateTime(QDate(1899, 12, 30), raw.toTime());
        default: {
          // Rows repeat their dates: each distinct text is converted once.
          const QString text = raw.toString();
          auto it = dateCache_.constFind(text);
          if (it != dateCache_.cend()) return it.value();
          const QDateTime d = XParseStoredDateTime(text);
          const QVariant v = d.isValid() ? QVariant(d) : QVariant();
          // Texts that are not dates are kept too, as invalid variants, so they are not parsed
          // again. Once 4096 texts are held no more are added, which bounds the memory on columns
          // with few repeats.
          if (dateCache_.size() < 4096) dateCache_.insert(text, v);
          return v;
        }
      }
    case XColumnKind::Blob: return raw.toByteArray();
    case XColumnKind::String:
    case XColumnKind::Memo:
    case XColumnKind::Unknown:
      if (raw.typeId() == QMetaType::QByteArray) return QString::fromUtf8(raw.toByteArray());
      return raw.toString();
  }
  return raw;
}

// ---------------------------------------------------------------------------
// Values in store form

namespace {

// The number has to fill the whole text: "12.5" stops at the point and fails, and so does a value
// too large for 64 bits.
bool parseInteger(const char* text, int bytes, qlonglong& value) {
  const auto r = std::from_chars(text, text + bytes, value);
  return r.ec == std::errc() && r.ptr == text + bytes;
}

// The narrow form is an int variant, meant for values that fit 32 bits.
QVariant integerVariant(qlonglong value, bool narrow) { return narrow ? QVariant(int(value)) : QVariant(value); }

}  // namespace

// Turns a stored date text into a variant, looking first at the previous text, then in the cache,
// and parsing last. The pointer it returns refers to lastDate_, which the next call may overwrite,
// so callers copy the value at once. A null pointer means that the text has to go through the
// general conversion.
const QVariant* XSqlStatement::storeDate(const char* text, int bytes) {
  // Wraps the bytes without copying them, which is enough for a lookup. It must not be stored,
  // because the bytes belong to the database library and go away with the row.
  const QByteArray key = QByteArray::fromRawData(text, bytes);
  if (key == lastDateText_) return &lastDate_;
  auto it = storeDates_.constFind(key);
  if (it == storeDates_.cend()) {
    // More than 3 decimals of a second, or a text of another form: the
    // general conversion decides.
    if (bytes > 23) return nullptr;
    QDateTime d;
    if (!parseIsoDateTime(QString::fromLatin1(text, bytes), d)) return nullptr;
    // When full, this cache is emptied and starts again, so it follows the dates of the rows now
    // being read. lastDate_ is a separate copy and is not affected.
    if (storeDates_.size() >= 4096) storeDates_.clear();
    // The key is built as a real copy of the bytes here, since it has to outlive the row.
    it = storeDates_.insert(QByteArray(text, bytes), QVariant(XWallClock(d)));
  }
  lastDateText_ = it.key();
  lastDate_ = it.value();
  return &lastDate_;
}

// A faster way than Value, for results that can be read in place. False is not an error: it means
// that this value has no direct form, out is untouched, and the caller has to convert it another
// way, such as with Value. A NULL is a success and gives an invalid variant.
bool XSqlStatement::ReadStoreValue(int column, bool narrowInteger, QVariant& out) {
  const XColumnKind kind = size_t(column) < columns_.size() ? columns_[size_t(column)].kind : XColumnKind::Unknown;
  if (direct_) return directStoreValue(column, kind, narrowInteger, out);
  if (pgResult_) return postgresStoreValue(column, kind, narrowInteger, out);
  return false;
}

// Works as ReadStoreValue does, but the caller states the kind wanted instead of taking it from
// the column's description.
bool XSqlStatement::ReadStoreValueAs(int column, XColumnKind kind, bool narrowInteger, QVariant& out) {
  if (direct_) return directStoreValue(column, kind, narrowInteger, out);
  if (pgResult_) return postgresStoreValue(column, kind, narrowInteger, out);
  return false;
}

bool XSqlStatement::directStoreValue(int column, XColumnKind kind, bool narrowInteger, QVariant& out) {
  // SQLite gives each value its own type whatever the column declares, so the type is tested on
  // each row and not once per column.
  const int type = sqlite3_column_type(direct_, column);
  if (type == SQLITE_NULL) {
    out = QVariant();
    return true;
  }
  switch (kind) {
    case XColumnKind::SmallInt:
    case XColumnKind::Integer:
    case XColumnKind::BigInt:
      // A text or a real found in an integer column is left to Value, which rounds a text such as
      // "2.5".
      if (type != SQLITE_INTEGER) return false;
      out = integerVariant(sqlite3_column_int64(direct_, column), narrowInteger);
      return true;
    case XColumnKind::Float:
    case XColumnKind::Currency:
    case XColumnKind::Decimal: {
      long double x = 0;
      if (type == SQLITE_FLOAT)
        x = storedReal(kind, sqlite3_column_double(direct_, column));
      else if (type == SQLITE_INTEGER)
        x = sqlite3_column_int64(direct_, column);
      else
        return false;
      // A decimal is held out of the variant: one already there takes the
      // new value in place (a copy still sharing it keeps the old one).
      static const QMetaType decimale = QMetaType::fromType<long double>();
      // Writing in place saves an allocation for each row when the caller reuses the same variant.
      // Calling data() detaches it first, which is what keeps other copies unchanged.
      if (out.metaType() == decimale)
        *static_cast<long double*>(out.data()) = x;
      else
        out = QVariant::fromValue<long double>(x);
      return true;
    }
    case XColumnKind::Date:
    case XColumnKind::Time:
    case XColumnKind::DateTime: {
      if (type != SQLITE_TEXT) return false;
      // The text is asked for before its length, so that the length is that of the UTF-8 form.
      const char* text = reinterpret_cast<const char*>(sqlite3_column_text(direct_, column));
      const QVariant* d = storeDate(text, sqlite3_column_bytes(direct_, column));
      if (!d) return false;
      out = *d;
      return true;
    }
    case XColumnKind::String:
    case XColumnKind::Memo:
    case XColumnKind::Unknown:
      // A number in a text column is refused here and turned into text by Value.
      if (type != SQLITE_TEXT) return false;
      out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(direct_, column)),
                              sqlite3_column_bytes(direct_, column));
      return true;
    default: return false;
  }
}

bool XSqlStatement::postgresStoreValue(int column, XColumnKind kind, bool narrowInteger, QVariant& out) {
  // Qt and libpq both count rows from 0, so the query's position indexes the PGresult directly. A
  // negative position means that the query is not on a row.
  const int row = query_.at();
  if (row < 0 || row >= PQntuples(pgResult_) || column >= int(pgTypes_.size())) return false;
  // Tested before the value is read, because libpq returns an empty text for a NULL as well.
  if (PQgetisnull(pgResult_, row, column)) {
    out = QVariant();
    return true;
  }
  const char* text = PQgetvalue(pgResult_, row, column);
  const int bytes = PQgetlength(pgResult_, row, column);
  const unsigned type = pgTypes_[size_t(column)];
  switch (kind) {
    case XColumnKind::SmallInt:
    case XColumnKind::Integer:
    case XColumnKind::BigInt: {
      qlonglong v = 0;
      // The type delivered is checked along with the kind, because the caller of ReadStoreValueAs
      // may ask for an integer from a column of another type.
      if ((type != 20 && type != 21 && type != 23) || !parseInteger(text, bytes, v)) return false;
      out = integerVariant(v, narrowInteger);
      return true;
    }
    case XColumnKind::Decimal: {
      long double v = 0;
      if (type != 1700 || !parseDecimalText(std::string_view(text, size_t(bytes)), v)) return false;
      out = QVariant::fromValue<long double>(v);
      return true;
    }
    case XColumnKind::Date:
    case XColumnKind::DateTime: {
      // Without a time zone only (a timestamptz goes through the driver).
      if (type != 1082 && type != 1114) return false;
      const QVariant* d = storeDate(text, bytes);
      if (!d) return false;
      out = *d;
      return true;
    }
    case XColumnKind::String:
    case XColumnKind::Memo: out = QString::fromUtf8(text, bytes); return true;
    // Floats, money, booleans, blobs and times have no direct reading here and go through the
    // driver's conversion.
    default: return false;
  }
}

void XSqlStatement::Finish() {
  if (direct_) {
    // Ends the reading of the rows but keeps the compiled statement, so Execute can run it again
    // without compiling.
    sqlite3_reset(direct_);
  } else {
    query_.finish();
  }
}
