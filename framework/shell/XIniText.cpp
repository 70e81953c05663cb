/*
 * Holds an ini text as a list of sections, each a list of lines in their original wording, so that
 * Text() gives back unchanged what was not written. SetText splits the text, and Reindex builds
 * index_, from folded section name to position in sections_; Find answers from it for reading and
 * writing alike. Element 0 of sections_ holds the lines before the first header and is never
 * indexed. Whatever adds or removes a section must call Reindex before the next Find.
 */
#include "framework/shell/XIniText.h"

#include <QFile>
#include <algorithm>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>

#include "framework/data/XErrors.h"
#include "framework/data/XAnsi.h"

namespace {

bool HasLineBreak(const QString& text) { return text.contains(u'\n') || text.contains(u'\r'); }

}  // namespace

XIniText::Line XIniText::ParseLine(const QString& raw) {
  Line line{raw, {}, {}};
  const QString trimmed = raw.trimmed();
  const qsizetype eq = trimmed.indexOf(u'=');
  // A line without a usable key, such as a comment, a blank or "=x", keeps an empty one and lives
  // on as raw text only. The first "=" splits, so "a = b = c" gives the key "a" and the value "b =
  // c".
  if (eq > 0 && !trimmed.startsWith(u';')) {
    line.key = trimmed.left(eq).trimmed();
    line.value = trimmed.mid(eq + 1).trimmed();
  }
  return line;
}

void XIniText::SetText(const QString& text) {
  // One "\r\n" anywhere makes Text() end every line that way, and so does a text with no line
  // feed, the empty one included.
  crlf_ = text.contains(QStringLiteral("\r\n")) || !text.contains(u'\n');
  sections_.assign(1, Section{});
  QStringList lines = text.split(u'\n');
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();  // the final line end
  for (QString raw : lines) {
    if (raw.endsWith(u'\r')) raw.chop(1);
    const QString trimmed = raw.trimmed();
    if (trimmed.startsWith(u'[')) {
      const qsizetype close = trimmed.indexOf(u']');
      Section s;
      // An unclosed "[Abc" is still the section Abc; what follows "]" survives only in the header.
      s.name = (close < 0 ? trimmed.mid(1) : trimmed.mid(1, close - 1)).trimmed();
      s.header = raw;
      sections_.push_back(std::move(s));
    } else {
      sections_.back().lines.push_back(ParseLine(raw));
    }
  }
  Reindex();
}

QStringList XIniText::Lines() const {
  QStringList out;
  for (std::size_t i = 0; i < sections_.size(); ++i) {
    if (i > 0) out << sections_[i].header;
    for (const Line& l : sections_[i].lines) out << l.raw;
  }
  return out;
}

QString XIniText::Text() const {
  const QString end = crlf_ ? QStringLiteral("\r\n") : QStringLiteral("\n");
  QString text;
  for (const QString& line : Lines()) text += line + end;
  return text;
}

QString XIniText::DecodeFile(const QByteArray& bytes, Encoding* found) {
  Encoding e = Encoding::Windows1252;
  QString text;
  if (bytes.startsWith("\xEF\xBB\xBF")) {
    e = Encoding::Utf8Bom;
    text = QString::fromUtf8(bytes.mid(3));
  } else if (bytes.startsWith("\xFF\xFE")) {
    e = Encoding::Utf16LeBom;
    // The decoder's result converts to text lazily, so the assignment must stay in the statement
    // where the decoder lives.
    text = QStringDecoder(QStringConverter::Utf16LE)(bytes.mid(2));
  } else if (bytes.startsWith("\xFE\xFF")) {
    e = Encoding::Utf16BeBom;
    text = QStringDecoder(QStringConverter::Utf16BE)(bytes.mid(2));
  } else {
    text = DecodeWindows1252(bytes);
  }
  if (found) *found = e;
  return text;
}

QByteArray XIniText::EncodeFile(const QString& text, Encoding encoding) {
  // The byte order mark is put back by hand because the encoders, made with default flags, write
  // none.
  switch (encoding) {
    case Encoding::Utf8Bom: return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case Encoding::Utf16LeBom:
      return QByteArray("\xFF\xFE") + QByteArray(QStringEncoder(QStringConverter::Utf16LE)(text));
    case Encoding::Utf16BeBom:
      return QByteArray("\xFE\xFF") + QByteArray(QStringEncoder(QStringConverter::Utf16BE)(text));
    case Encoding::Windows1252: break;
  }
  return EncodeWindows1252(text);
}

bool XIniText::LoadFromFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    Clear();
    return false;
  }
  Encoding e;
  SetText(DecodeFile(file.readAll(), &e));
  encoding_ = e;
  return true;
}

bool XIniText::SaveToFile(const QString& path, bool ownerOnly) const {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (ownerOnly) file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  file.write(EncodeFile(Text(), encoding_));
  // QSaveFile replaces the target only here, and answers false if an earlier write failed, which
  // is why write() goes unchecked.
  return file.commit();
}

void XIniText::Reindex() {
  index_.clear();
  for (std::size_t i = 1; i < sections_.size(); ++i) {
    const QString key = Fold(sections_[i].name);
    // Of sections with the same name the first wins; the later ones stay in the text but cannot be
    // found.
    if (!index_.contains(key)) index_.insert(key, i);
  }
}

const XIniText::Section* XIniText::Find(const QString& section) const {
  const auto it = index_.constFind(Fold(section.trimmed()));
  return it == index_.constEnd() ? nullptr : &sections_[*it];
}

XIniText::Section* XIniText::Find(const QString& section) {
  return const_cast<Section*>(static_cast<const XIniText*>(this)->Find(section));
}

const XIniText::Line* XIniText::FindKey(const Section& section, const QString& key) {
  const QString wanted = key.trimmed();
  for (const Line& l : section.lines)
    if (!l.key.isEmpty() && l.key.compare(wanted, Qt::CaseInsensitive) == 0) return &l;
  return nullptr;
}

QString XIniText::ReadString(const QString& section, const QString& key, const QString& defaultValue) const {
  const Section* s = Find(section);
  const Line* l = s ? FindKey(*s, key) : nullptr;
  return l ? l->value : defaultValue;
}

int XIniText::ReadInteger(const QString& section, const QString& key, int defaultValue) const {
  const QString text = ReadString(section, key);
  bool ok = false;
  int value = 0;
  // Hexadecimal is written "$1F" or "0x1F", both 31. Text with anything left over, such as "12px",
  // and numbers too large for an int give the default.
  if (text.startsWith(u'$'))
    value = text.mid(1).toInt(&ok, 16);
  else if (text.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive))
    value = text.mid(2).toInt(&ok, 16);
  else
    value = text.toInt(&ok, 10);
  return ok ? value : defaultValue;
}

bool XIniText::ReadBool(const QString& section, const QString& key, bool defaultValue) const {
  // Any number but 0 is true; a word such as "true" is no number and gives the default.
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void XIniText::WriteString(const QString& section, const QString& key, const QString& value) {
  const QString sectionName = section.trimmed();
  const QString keyName = key.trimmed();
  // Names and values that SetText would split or read differently are refused before anything
  // changes: "a=b" as a key would come back as the key "a".
  if (sectionName.isEmpty() || sectionName.contains(u']') || HasLineBreak(sectionName))
    throw XException(QStringLiteral("Nome di sezione non valido per un file ini: \"%1\"").arg(section));
  if (keyName.isEmpty() || keyName.contains(u'=') || keyName.startsWith(u'[') || keyName.startsWith(u';') ||
      HasLineBreak(keyName))
    throw XException(QStringLiteral("Nome di chiave non valido per un file ini: \"%1\"").arg(key));
  if (HasLineBreak(value))
    throw XException(QStringLiteral("Il valore della chiave \"%1\" non può andare a capo in un file ini.").arg(key));

  Section* s = Find(sectionName);
  if (!s) {
    Section fresh;
    fresh.name = sectionName;
    fresh.header = QLatin1Char('[') + sectionName + QLatin1Char(']');
    sections_.push_back(std::move(fresh));
    Reindex();
    s = &sections_.back();
  }
  for (Line& l : s->lines) {
    if (!l.key.isEmpty() && l.key.compare(keyName, Qt::CaseInsensitive) == 0) {
      // The stored spelling of the key stays, the spacing does not: writing 7 over "Width = 5"
      // gives "Width=7".
      l = ParseLine(l.key + QLatin1Char('=') + value);
      return;
    }
  }
  // A new key goes after the section's last non-blank line.
  auto at = s->lines.end();
  while (at != s->lines.begin() && std::prev(at)->raw.trimmed().isEmpty()) --at;
  s->lines.insert(at, ParseLine(keyName + QLatin1Char('=') + value));
}

void XIniText::WriteInteger(const QString& section, const QString& key, int value) {
  WriteString(section, key, QString::number(value));
}

void XIniText::WriteBool(const QString& section, const QString& key, bool value) {
  WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool XIniText::SectionExists(const QString& section) const { return Find(section) != nullptr; }

bool XIniText::ValueExists(const QString& section, const QString& key) const {
  const Section* s = Find(section);
  return s && FindKey(*s, key);
}

QStringList XIniText::ReadSections() const {
  QStringList names;
  // Repeated names are listed once: only the section the index points to passes.
  for (std::size_t i = 1; i < sections_.size(); ++i)
    if (index_.value(Fold(sections_[i].name)) == i) names << sections_[i].name;
  return names;
}

QStringList XIniText::ReadSection(const QString& section) const {
  QStringList keys;
  QSet<QString> seen;
  if (const Section* s = Find(section))
    for (const Line& l : s->lines)
      if (!l.key.isEmpty() && !seen.contains(Fold(l.key))) {
        seen.insert(Fold(l.key));
        keys << l.key;
      }
  return keys;
}

QStringList XIniText::ReadSectionValues(const QString& section) const {
  QStringList lines;
  const Section* s = Find(section);
  // s is null only when ReadSection returns nothing, so the loop never follows a null; each key
  // comes from this section, so FindKey finds it.
  for (const QString& key : ReadSection(section)) lines << key + QLatin1Char('=') + FindKey(*s, key)->value;
  return lines;
}

// All sections of the name go, not just the first, or Reindex would bring a later one to light.
void XIniText::EraseSection(const QString& section) {
  const QString wanted = Fold(section.trimmed());
  // The lines before the first section are never a section.
  sections_.erase(
      std::remove_if(sections_.begin() + 1, sections_.end(), [&](const Section& s) { return Fold(s.name) == wanted; }),
      sections_.end());
  Reindex();
}

// Removes repeated keys as well, since a later one would otherwise be read in place of the first.
// The section remains, even without lines.
void XIniText::DeleteKey(const QString& section, const QString& key) {
  if (Section* s = Find(section))
    std::erase_if(s->lines, [&](const Line& l) {
      return !l.key.isEmpty() && l.key.compare(key.trimmed(), Qt::CaseInsensitive) == 0;
    });
}
