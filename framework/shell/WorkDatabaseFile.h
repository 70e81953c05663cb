#pragma once
// The local work database of one running copy of the program: an SQLite file
// in the session's work folder, made afresh from the empty template
// "DBTemp.Empty" of the program's folder.
//
// The file is held with an exclusive flock on "<file>.lock" for as long as it
// is in use, so a second copy of the program that shares the folder (no
// terminal-session slots, "/TS=0") never overwrites a live work database: it
// takes the next free name ("<program>.2.TempDB", ...) or, when every name is
// in use, is refused. The kernel drops the lock when the process ends.

#include <QString>

class TXDatabase;

// The template's file name in the program's folder.
inline constexpr const char* kDBTempTemplate = "DBTemp.Empty";

// The most work files one folder holds for one program.
inline constexpr int kMaxWorkDatabaseFiles = 99;

class XWorkDatabaseFile {
 public:
  XWorkDatabaseFile() = default;
  ~XWorkDatabaseFile();
  XWorkDatabaseFile(const XWorkDatabaseFile&) = delete;
  XWorkDatabaseFile& operator=(const XWorkDatabaseFile&) = delete;

  // Takes and locks the first free work file of `folder` (created when
  // missing) for `programName`. Does nothing while a file is held. Raises
  // with the Italian text when the folder cannot be made or every name is in
  // use.
  void Acquire(const QString& folder, const QString& programName);
  bool Held() const { return fd_ >= 0; }
  // The held file (empty when none).
  const QString& Path() const { return path_; }

  // Puts a copy of the template in place of the held file (its old journal
  // files go too, so nothing of the last run is replayed into the copy).
  // False, with the reason, when the copy failed; the old file is then
  // removed as well, so the database starts empty instead of with the last
  // run's data.
  bool RipristinaDaModello(const QString& templatePath, QString* error = nullptr);

  // Unlocks and forgets the file (the file itself stays).
  void Release();

 private:
  QString path_;
  int fd_ = -1;
};

// The file name of the n-th work file of a program: "<program>.TempDB", then
// "<program>.<n>.TempDB".
QString NomeFileDBTemp(const QString& programName, int n);

// Makes the empty template at `file` (which must not exist) from the tables
// the dictionary lists under "[Locale]" of its Schema.ini. Raises on failure
// and leaves no file behind.
void CreaModelloDBTemp(const QString& file, const QString& dictionaryFolder);
