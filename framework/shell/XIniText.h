#pragma once
// Ini texts with the rules of the Windows profile functions, held in memory.
// Every ini file and ini text of the system goes through this class (per-user
// settings, the replication configuration, the ".Patch" file, layouts, print
// descriptors...); QSettings never parses them, since it escapes backslashes
// and splits commas.
//
// Rules:
//  - section and key names are matched without regard to case;
//  - the first occurrence wins: of a section, and of a key in its section;
//  - a key line is everything before the first "=", its value everything after
//    it; both are trimmed; no escapes, no quotes removed, no lists;
//  - lines beginning with ";" and lines without "=" are kept but carry no key;
//  - lines end with CR LF or LF; a text is written back with the line ends it
//    was read with (CR LF for a new text);
//  - files are Windows-1252 unless they begin with a UTF-8 or UTF-16 byte-order
//    mark, and are saved in the encoding they were read in.
// Editing keeps every other line (comments, blank lines, order) as it was.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

class XIniText {
 public:
  enum class Encoding { Windows1252, Utf8Bom, Utf16LeBom, Utf16BeBom };

  XIniText() = default;
  explicit XIniText(const QString& text) { SetText(text); }

  void SetText(const QString& text);
  QString Text() const;
  QStringList Lines() const;
  void Clear() { SetText(QString()); }

  // Reads a file; false (and an empty text) when it cannot be read.
  bool LoadFromFile(const QString& path);
  // Writes the whole text in one step (a failed write leaves the old file).
  // ownerOnly: the file is readable and writable by its owner only.
  bool SaveToFile(const QString& path, bool ownerOnly = false) const;

  Encoding FileEncoding() const { return encoding_; }
  void SetFileEncoding(Encoding encoding) { encoding_ = encoding; }
  bool UsesCrLf() const { return crlf_; }
  void SetUsesCrLf(bool crlf) { crlf_ = crlf; }

  static QString DecodeFile(const QByteArray& bytes, Encoding* found = nullptr);
  static QByteArray EncodeFile(const QString& text, Encoding encoding);

  QString ReadString(const QString& section, const QString& key, const QString& defaultValue = QString()) const;
  // Decimal, or hexadecimal after "$" or "0x"; anything else gives the default.
  int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
  // A number other than 0 is true; anything else gives the default.
  bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;

  // Raises XException for a name or value that cannot be written as one line.
  void WriteString(const QString& section, const QString& key, const QString& value);
  void WriteInteger(const QString& section, const QString& key, int value);
  void WriteBool(const QString& section, const QString& key, bool value);

  bool SectionExists(const QString& section) const;
  bool ValueExists(const QString& section, const QString& key) const;
  QStringList ReadSections() const;                             // each name once, in order
  QStringList ReadSection(const QString& section) const;        // its keys, each once
  QStringList ReadSectionValues(const QString& section) const;  // "key=value" lines
  void EraseSection(const QString& section);                    // every section of the name
  void DeleteKey(const QString& section, const QString& key);

 private:
  struct Line {
    QString raw;
    QString key;    // trimmed key, empty when the line carries none
    QString value;  // trimmed value
  };
  struct Section {
    QString name;    // trimmed; empty for the lines before the first section
    QString header;  // the "[...]" line as written
    std::vector<Line> lines;
  };

  static Line ParseLine(const QString& raw);
  static QString Fold(const QString& name) { return name.toCaseFolded(); }
  const Section* Find(const QString& section) const;
  Section* Find(const QString& section);
  static const Line* FindKey(const Section& section, const QString& key);
  void Reindex();

  std::vector<Section> sections_{Section{}};  // the first holds the lines before any section
  QHash<QString, std::size_t> index_;         // folded name -> first section of that name
  Encoding encoding_ = Encoding::Windows1252;
  bool crlf_ = true;
};
