/*
 * Reads the data dictionary's text files and answers questions about table fields from them. A
 * request on a connection goes through its descriptor cache, which reduces the table name, looks
 * for the file in the custom and standard folders, and parses it together with an optional
 * extension file. The parsed fields are then read by the rule functions and the dizionario
 * functions, which accept a missing descriptor or field. Search files follow their own folder
 * order and can be served by hooks instead of the disk. When the program starts, the counter field
 * look-up is also installed on the connection class.
 */
#include "framework/data/XDizionario.h"

#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFormatSettings.h"
#include "framework/data/XNotifier.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>

// ------------------------------------------------------------ text files

bool ReadDictionaryText(const QString& path, QStringList& lines) {
  // Cleared before the file is opened, so a failed read leaves no old lines behind.
  lines.clear();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return false;
  QString text;
  // The byte order mark chooses the decoding and is cut off, otherwise it would stick to the first
  // line and spoil the version check. A file without a mark is read as Windows-1252, even if it
  // was saved as UTF-8.
  if (bytes.startsWith("\xEF\xBB\xBF")) {
    text = QStringDecoder(QStringConverter::Utf8)(bytes.mid(3));
  } else if (bytes.startsWith("\xFF\xFE")) {
    text = QStringDecoder(QStringConverter::Utf16LE)(bytes.mid(2));
  } else if (bytes.startsWith("\xFE\xFF")) {
    text = QStringDecoder(QStringConverter::Utf16BE)(bytes.mid(2));
  } else {
    text = DecodeWindows1252(bytes);
  }
  // Lines end at CR LF, LF or CR; a final line break opens no line.
  int start = 0;
  const int n = text.size();
  for (int i = 0; i < n; ++i) {
    const QChar c = text[i];
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
      lines << text.mid(start, i - start);
      // The LF of a CR LF pair is skipped so that it does not open an empty line: "a\r\n\r\nb"
      // gives "a", "" and "b".
      if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n')) ++i;
      start = i + 1;
    }
  }
  if (start < n) lines << text.mid(start);
  return true;
}

QString FindFileNoCase(const QString& path) {
  // Finds a path on a file system that tells case apart, returning it as spelled on disk, or
  // empty. Backslashes count as separators.
  if (path.isEmpty()) return QString();
  QString p = path;
  p.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (QFileInfo::exists(p)) return p;
  const bool absolute = p.startsWith(QLatin1Char('/'));
  const QStringList parts = p.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (parts.isEmpty()) return QString();
  auto join = [](const QString& current, const QString& part) {
    return current.isEmpty() || current.endsWith(QLatin1Char('/')) ? current + part : current + QLatin1Char('/') + part;
  };
  // The folders that exist as spelled are taken as they are, from the
  // deepest one up (nearly always only the file is missing or spelled
  // otherwise); only the parts below it are looked for without regard to case.
  QStringList prefixes;
  QString current = absolute ? QStringLiteral("/") : QString();
  for (const QString& part : parts) prefixes << (current = join(current, part));
  // Example: for "/dati/Diz/clienti.deft" with only "/dati/diz" on disk, start falls from 2 to 1
  // because "/dati/Diz" is missing, and the search begins in "/dati" with the part "Diz".
  qsizetype start = parts.size() - 1;
  while (start > 0 && !QFileInfo::exists(prefixes[start - 1])) --start;
  current = start > 0 ? prefixes[start - 1] : (absolute ? QStringLiteral("/") : QString());
  for (qsizetype i = start; i < parts.size(); ++i) {
    const QString& part = parts[i];
    // A relative path with nothing resolved yet is listed from the current folder, but the "." is
    // not joined to the result, which stays relative.
    const QString base = current.isEmpty() ? QStringLiteral(".") : current;
    const QString joined = join(current, part);
    // "." and ".." are accepted as they are, since the listing below leaves them out and they
    // would find no match.
    if (part == QLatin1String(".") || part == QLatin1String("..") || QFileInfo::exists(joined)) {
      current = joined;
      continue;
    }
    const QStringList entries =
        QDir(base).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // If several entries differ only in case, the first of the listing is taken, and a dead end
    // further down does not try the others.
    const auto match = std::find_if(entries.begin(), entries.end(),
                                    [&](const QString& e) { return e.compare(part, Qt::CaseInsensitive) == 0; });
    if (match == entries.end()) return QString();
    current = join(current, *match);
  }
  return QFileInfo::exists(current) ? current : QString();
}

// ------------------------------------------------------------- DividiTesto

namespace {
// Cuts blanks and control characters (code 32 and below) at the right end; those at the left are
// kept.
QString TrimRight(const QString& s) {
  int n = s.size();
  while (n > 0 && s[n - 1].unicode() <= ' ') --n;
  return s.left(n);
}
}  // namespace

// Answers the number of parts, at least 1: an empty text gives one empty part. With usaApici,
// double quotes are dropped and protect the separators between them: with ';' the text a;"b;c";d
// gives a, b;c and d. Trimming comes after the quotes are gone, so blanks at the end of a quoted
// part are lost too.
int DividiTesto(const QString& testo, QChar separatore, QStringList& parti, bool usaApici) {
  parti.clear();
  QString current;
  bool quoted = false;
  for (const QChar c : testo) {
    if (usaApici && c == QLatin1Char('"')) {
      quoted = !quoted;
    } else if (c == separatore && !quoted) {
      parti << TrimRight(current);
      current.clear();
    } else {
      current += c;
    }
  }
  parti << TrimRight(current);
  return static_cast<int>(parti.size());
}

// ------------------------------------------------------------- descriptors

namespace {

// A format error: the text shown in the warning.
struct FormatError {
  QString text;
};

QString FormatMessage(const QString& path, int line) {
  return QStringLiteral("Formato descrittore %1 non valido (riga %2)")
      .arg(QFileInfo(path).absoluteFilePath())
      .arg(line);
}

QString AttributeMessage(const QString& path, int line) {
  return QStringLiteral("Tipo campo aggiuntivo in %1 non valido (riga %2)")
      .arg(QFileInfo(path).absoluteFilePath())
      .arg(line);
}

// Takes the value from the whole line rather than from the split parts, so a value holding further
// '=' signs stays complete.
QString AfterFirstEquals(const QString& line) { return line.mid(line.indexOf(QLatin1Char('=')) + 1); }

}  // namespace

TXRigoTabDef* TXTabellaDef::GetCampo(const QString& NomeCampo) const {
  // The first match wins when a name occurs twice. The pointer belongs to the descriptor and must
  // not outlive it.
  for (const auto& f : FLista) {
    if (f->FNomeCampo.compare(NomeCampo, Qt::CaseInsensitive) == 0) return f.get();
  }
  return nullptr;
}

// Reads one file: -1 when it cannot be read, 0 when it has no line, 1 when
// read. Format errors raise FormatError.
int TXTabellaDef::ReadFile(const QString& fileName, bool extension) {
  QStringList lines;
  if (!ReadDictionaryText(fileName, lines)) return -1;
  if (lines.isEmpty()) return 0;
  static const QString kVersion = QStringLiteral("_VERSIONE_=");
  // The first line must be the version line, in any case of letters. The error carries the text of
  // EAbort instead of a line message.
  if (!lines[0].startsWith(kVersion, Qt::CaseInsensitive)) throw FormatError{EAbort().Message()};
  // "_VERSIONE_=12" gives 12, and a value that is no number gives -1. An extension file has its
  // own version line, which replaces the base file's version.
  FVersione = StrToIntDef(lines[0].mid(kVersion.size()), -1);

  QStringList parts;
  QStringList columns;
  for (int index = 1; index < lines.size(); ++index) {
    const QString& line = lines[index];
    const int lineNo = index + 1;
    if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    if (DividiTesto(line, QLatin1Char('='), parts) < 2) throw FormatError{FormatMessage(fileName, lineNo)};
    const QString& name = parts[0];
    const int dot = name.indexOf(QLatin1Char('.'));
    if (dot < 0) {
      TXRigoTabDef* existing = extension ? GetCampo(name) : nullptr;
      // An extension file may redefine fields of the base file or add fields whose name begins
      // with UT_ in capitals. Other field lines are skipped before their columns are counted, so
      // they raise no error.
      if (extension && !existing && !name.startsWith(QLatin1String("UT_"))) continue;
      // A field line has exactly 18 columns, read below as 0 to 17. A new column needs this count
      // and the indexes changed together.
      if (DividiTesto(parts[1], QLatin1Char('|'), columns) != 18) throw FormatError{FormatMessage(fileName, lineNo)};
      TXRigoTabDef* f = existing;
      std::unique_ptr<TXRigoTabDef> fresh;
      if (!f) {
        fresh = std::make_unique<TXRigoTabDef>();
        f = fresh.get();
        f->FNomeCampo = name;
        // Data type, length and decimals are set only when the field is created: an extension that
        // redefines a field changes the other properties but not these three.
        f->FTipoDati = StrToIntDef(columns[0], 0);
        f->FLunghezza = StrToIntDef(columns[1], 0);
        f->FDecimali = StrToIntDef(columns[2], 0);
      }
      // The fallbacks matter for empty or unreadable columns: such a field is visible and
      // modifiable, but not required.
      f->FVisibile = StrToIntDef(columns[3], 1) != 0;
      f->FModificabile = StrToIntDef(columns[4], 1) != 0;
      f->FRichiesto = StrToIntDef(columns[5], 0) != 0;
      f->FValoreMin = columns[6];
      f->FValoreMax = columns[7];
      f->FFormato = StrToIntDef(columns[8], 0);
      f->FTipoInput = StrToIntDef(columns[9], 0);
      f->FLivelloProt = StrToIntDef(columns[10], 0);
      f->FTipoRicerca = StrToIntDef(columns[11], 0);
      f->FColonnaRicerca = StrToIntDef(columns[12], 0);
      f->FManutenzione = columns[13];
      // Three asterisks in the default column mark a password field, whose default value is then
      // left empty so that the mark is not taken for a value.
      f->FPassword = columns[14] == QLatin1String("***");
      f->FDefaultVal = f->FPassword ? QString() : columns[14];
      f->FFileRicerca = columns[15];
      f->FRicerca = columns[16];
      f->FEtichetta = columns[17];
      if (fresh) {
        if (extension) {
          // The fields added by the extension are listed by name, as in "UT_A;UT_B".
          if (!FCampiAreaUT.isEmpty()) FCampiAreaUT += QLatin1Char(';');
          FCampiAreaUT += name;
        }
        FLista.push_back(std::move(fresh));
      }
    } else if (name.toUpper().startsWith(QLatin1String("KEY."))) {
      // Key lines are gathered in file order, those of the extension after those of the base file.
      FChiavi << AfterFirstEquals(line);
    } else {
      const QString attribute = name.mid(dot + 1);
      const QString value = AfterFirstEquals(line);
      // Attribute lines refer to a field already read, so they must follow its line. In an
      // extension they can also refer to fields of the base file. For an unknown field the value
      // is dropped, yet an unknown attribute name still raises.
      TXRigoTabDef* f = GetCampo(name.left(dot));
      if (attribute.compare(QLatin1String("ElencoValori"), Qt::CaseInsensitive) == 0) {
        if (f) f->FElencoValori = value;
      } else if (attribute.compare(QLatin1String("AssocCampi"), Qt::CaseInsensitive) == 0) {
        if (f) f->FAssocCampi = value;
      } else if (attribute.compare(QLatin1String("Help"), Qt::CaseInsensitive) == 0) {
        if (f) f->FHelp = value;
      } else {
        throw FormatError{AttributeMessage(fileName, lineNo)};
      }
    }
  }
  return 1;
}

// Loads the base file, then the extension over it, and the order matters because the extension
// looks up the base fields. On false the object may hold part of a file and should be discarded,
// as the cache does. Format errors are shown as a warning and do not reach the caller.
bool TXTabellaDef::Apri(const QString& NomeFile, const QString& NomeFileEXT) {
  if (NomeFile.isEmpty()) return false;
  FLista.clear();
  FChiavi.clear();
  bool result = false;
  try {
    const int base = ReadFile(NomeFile, false);
    // A base file that cannot be read ends here; an empty one goes on with no fields.
    if (base < 0) return false;
    result = base > 0;
    FCampiAreaUT.clear();
    // When an extension is named, its outcome alone decides the result: if it is empty or cannot
    // be read, the whole load answers false.
    if (!NomeFileEXT.isEmpty()) result = ReadFile(NomeFileEXT, true) > 0;
  } catch (const FormatError& e) {
    DataWarningNotifier().Warning(e.text);
    return false;
  }
  return result;
}

// ------------------------------------------------------------ file look-up

namespace {

std::function<int()>& UserCodeHook() {
  // A static inside the function is built at its first use, so the hook can be set even from
  // another file's static initialisation.
  static std::function<int()> hook;
  return hook;
}

std::function<bool(const QString&)>& SearchExistsHook() {
  static std::function<bool(const QString&)> hook;
  return hook;
}

// A folder with a final separator, or empty.
QString Folder(const QString& folder) {
  if (folder.isEmpty()) return QString();
  QString f = folder;
  f.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (!f.endsWith(QLatin1Char('/'))) f += QLatin1Char('/');
  return f;
}

// The existing file, in its own spelling, or empty.
QString ExistingFile(const QString& path) {
  const QString found = FindFileNoCase(path);
  // A folder bearing the wanted name does not count as a file.
  return !found.isEmpty() && QFileInfo(found).isFile() ? found : QString();
}

// Company and user codes become folder names: nothing that leaves the folder.
void CheckFolderName(const QString& code, const QString& what) {
  // An empty code passes, and the callers leave its folder out. Two dots are refused anywhere in
  // the code, even in "a..b".
  if (code.contains(QLatin1Char('/')) || code.contains(QLatin1Char('\\')) || code.contains(QLatin1String("..")) ||
      code.contains(QChar(0))) {
    throw XException(QStringLiteral("Il %1 \"%2\" non è valido come cartella del dizionario dati!").arg(what, code));
  }
}

}  // namespace

void SetDictionaryUserCode(std::function<int()> userCode) { UserCodeHook() = std::move(userCode); }

namespace {
std::function<bool(const QString&, QStringList&)>& SearchReadHook() {
  static std::function<bool(const QString&, QStringList&)> hook;
  return hook;
}
}  // namespace

void SetSearchFileReadHook(std::function<bool(const QString& path, QStringList& lines)> read) {
  SearchReadHook() = std::move(read);
}

bool ReadSearchFile(const QString& path, QStringList& lines) {
  // An installed hook replaces the disk entirely: when it answers false, the file is not tried on
  // disk.
  if (SearchReadHook()) return SearchReadHook()(path, lines);
  return ReadDictionaryText(path, lines);
}

void SetSearchFileExistsHook(std::function<bool(const QString& path)> exists) {
  SearchExistsHook() = std::move(exists);
}

// Answers the path of a dictionary file, or empty when there is none. Search files take the first
// candidate found, from the most specific folder to the standard one; table descriptors must not
// exist in both the custom and the standard folder. An unknown extension raises.
QString FindDictionaryFile(const DictionaryFolders& folders, const QString& nome, const QString& estensione) {
  const QString ext = estensione.toLower();
  const QString custom = Folder(folders.custom);
  const QString standard = Folder(folders.standard);
  // The extension is lowered only for the comparisons; the file name keeps the caller's spelling,
  // and the look-up ignores case anyway.
  const QString file = nome + estensione;
  CheckFolderName(folders.codiceDitta, QStringLiteral("codice ditta"));

  if (ext == QLatin1String(".ric") || ext == QLatin1String(".ricx")) {
    QStringList candidates;
    if (!custom.isEmpty() && ext == QLatin1String(".ric")) {
      // The user code is padded to three digits: 7 gives "User.007/", and without a hook the
      // folder is "User.000/". The .ricx files have no user folder.
      const int user = UserCodeHook() ? UserCodeHook()() : 0;
      candidates << custom + QStringLiteral("User.%1/").arg(user, 3, 10, QLatin1Char('0')) + file;
    }
    if (!custom.isEmpty()) candidates << custom + file;
    if (!standard.isEmpty()) candidates << standard + file;
    for (const QString& c : candidates) {
      // For .ric files the hook alone decides whether a candidate exists. It may accept a file
      // that is not on disk, and then the candidate path itself is returned, as a name that the
      // read hook can be asked for.
      if (ext == QLatin1String(".ric") && SearchExistsHook()) {
        if (SearchExistsHook()(c)) {
          const QString onDisk = ExistingFile(c);
          return onDisk.isEmpty() ? c : onDisk;
        }
      } else if (const QString onDisk = ExistingFile(c); !onDisk.isEmpty()) {
        return onDisk;
      }
    }
    return QString();
  }

  const bool descriptor = ext == QLatin1String(".deft") || ext == QLatin1String(".defm");
  const bool extensionFile = ext == QLatin1String(".deftx") || ext == QLatin1String(".defmx");
  if (!descriptor && !extensionFile) {
    throw XException(QStringLiteral("Estensione <%1> non supportata all'interno del dizionario dati!").arg(estensione));
  }
  QString found;
  if (!custom.isEmpty()) {
    // The company's folder comes before the common custom folder.
    if (!folders.codiceDitta.isEmpty()) found = ExistingFile(custom + folders.codiceDitta + QLatin1Char('/') + file);
    if (found.isEmpty()) found = ExistingFile(custom + file);
  }
  // Extension files are looked for in the custom folders alone, so the duplicate check below does
  // not concern them.
  if (extensionFile) return found;
  const QString standardFile = standard.isEmpty() ? QString() : ExistingFile(standard + file);
  if (!found.isEmpty()) {
    // A custom descriptor may not hide a standard one: the clash raises, and changes to a standard
    // table go into an extension file.
    if (!standardFile.isEmpty()) {
      throw XException(QStringLiteral(
          "Attenzione: è stata trovata una definizione di tabella personalizzata con lo stesso nome di una "
          "definizione standard!"));
    }
    return found;
  }
  return standardFile;
}

void GetMemFileNames(const DictionaryFolders& folders, QStringList& lista, const QString& pattern) {
  lista.clear();
  // The pattern may hold a subfolder: with "sub/A*" the files are sought in "sub", but the names
  // are listed without it.
  auto collect = [&](const QString& folder) {
    const QFileInfo info(Folder(folder) + pattern + QStringLiteral(".defm"));
    const QString dir = FindFileNoCase(info.path());
    if (dir.isEmpty() || !QFileInfo(dir).isDir()) return;
    const QStringList names = QDir(dir).entryList({info.fileName()}, QDir::Files | QDir::Hidden);
    // Cuts the five characters of ".defm". The lists of the two folders are simply joined, so a
    // name present in both appears twice.
    for (const QString& n : names) lista << n.left(n.size() - 5);
  };
  if (!folders.standard.isEmpty()) collect(folders.standard);
  if (!folders.custom.isEmpty()) {
    const QString custom = FindFileNoCase(Folder(folders.custom));
    if (!custom.isEmpty() && QFileInfo(custom).isDir()) collect(custom);
  }
  std::sort(lista.begin(), lista.end(),
            [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
}

// ------------------------------------------------------------------- cache

std::shared_ptr<TXTabellaDef> TXDescrittoriCache::GetTabellaDef(const DictionaryFolders& folders, const QString& nome,
                                                                const QString& estensione,
                                                                const Simplifier& simplifier) {
  // A .defm name containing a path is read straight from that place, without extension file or
  // cache, so each request reads it again.
  if (estensione == QLatin1String(".defm") && (nome.contains(QLatin1Char('/')) || nome.contains(QLatin1Char('\\')))) {
    const QString raw = nome + estensione;
    const QString onDisk = FindFileNoCase(raw);
    auto def = std::make_shared<TXTabellaDef>();
    if (!def->Apri(onDisk.isEmpty() ? raw : onDisk, QString())) return nullptr;
    return def;
  }
  // Names that the simplifier reduces to the same table share one entry, whatever their case:
  // "Clienti" with ".deft" has the key "CLIENTI.DEFT". The folders are not part of the key, so one
  // cache must serve a single set of folders.
  const QString simple = simplifier ? simplifier(nome) : nome;
  const QString key = simple.toUpper() + estensione.toUpper();
  if (const auto it = cache_.find(key); it != cache_.end()) return it->second;
  // A descriptor file created after a failed look-up is not noticed while its key is in missing_.
  if (missing_.contains(key)) return nullptr;
  const QString file = FindDictionaryFile(folders, simple, estensione);
  if (file.isEmpty()) {
    // A table without a descriptor is asked for on every field write:
    // remember that there is none (a file that does not read is not
    // remembered, so its warning shows each time).
    missing_.insert(key);
    return nullptr;
  }
  auto def = std::make_shared<TXTabellaDef>();
  // The added 'x' names the extension file, ".deftx" for ".deft". An empty answer is normal and
  // means the base file stands alone.
  const QString extension = FindDictionaryFile(folders, simple, estensione + QLatin1Char('x'));
  if (!def->Apri(file, extension)) return nullptr;
  // Stored only after a complete load, so a half-read descriptor is not shared. Callers share the
  // same object with the cache.
  cache_[key] = def;
  return def;
}

// ------------------------------------------------------------- field rules

bool IsCampoCodiceRicerca(const TXRigoTabDef* campo) {
  if (!campo) return false;
  // A code field is one that cannot be modified, or one with search type 1 and a length of at most
  // 22; at 23 it no longer counts.
  return !campo->Modificabile() || (campo->TipoRicerca() == 1 && campo->Lunghezza() < 23);
}

namespace {
const TXRigoTabDef* Definition(const TXTabellaDef* tabella, const TXRigoTabDef* campo, const QString& nome) {
  // A given table decides alone: if it lacks the name the answer is null, even when campo is set.
  return tabella ? tabella->GetCampo(nome) : campo;
}
}  // namespace

bool VerificaAttributoCampo(int tipo, const TXTabellaDef* tabella, const TXRigoTabDef* campo,
                            const QString& nomeCampo) {
  const TXRigoTabDef* def = Definition(tabella, campo, nomeCampo);
  // Without a definition the questions differ: 1 (code field) answers false, 2 (not a password)
  // answers true.
  switch (tipo) {
    case 1: return def ? IsCampoCodiceRicerca(def) : false;
    case 2: return def ? !def->Password() : true;
    default: return false;
  }
}

bool TestoSenzaApici(const QString& testo) {
  return !testo.contains(QLatin1Char('\'')) && !testo.contains(QLatin1Char('"'));
}

void ControllaApiciCampo(const TXTabellaDef* tabella, const TXRigoTabDef* campo, const QString& nomeCampo,
                         const QString& valore) {
  const TXRigoTabDef* def = Definition(tabella, campo, nomeCampo);
  // A null definition is no code field, so the test stops before the label is read from it below.
  if (IsCampoCodiceRicerca(def) && !TestoSenzaApici(valore)) {
    throw XException(QStringLiteral("Il campo \"%1\" non può contenere caratteri speciali come ad esempio "
                                    "l'apostrofo ed i doppi apici!")
                         .arg(def->Etichetta()));
  }
}

QString ConvertiSeparatoriLista(const QString& lista) {
  QString s = lista;
  // Each bar becomes the character with code 1, in a copy; the stored list keeps its bars.
  return s.replace(QLatin1Char('|'), QChar(1));
}

namespace dizionario {

namespace {
const TXRigoTabDef* Field(const TXTabellaDef* def, const QString& campo) {
  // Null for a missing descriptor as well as for an unknown field, so the functions below treat
  // both alike.
  return def ? def->GetCampo(campo) : nullptr;
}
}  // namespace

bool CheckCampoModificabile(const TXTabellaDef* def, const QString& campo) {
  const TXRigoTabDef* f = Field(def, campo);
  // A field the dictionary does not know may be modified.
  return f ? f->Modificabile() : true;
}

QString GetCaptionCampo(const TXTabellaDef* def, const QString& campo, const QString& displayLabel) {
  const TXRigoTabDef* f = Field(def, campo);
  // An empty label counts as none: the display label comes next, then the field name.
  if (f && !f->Etichetta().isEmpty()) return f->Etichetta();
  return displayLabel.isEmpty() ? campo : displayLabel;
}

QString GetHelpCampo(const TXTabellaDef* def, const QString& campo, const QString& predefinito) {
  const TXRigoTabDef* f = Field(def, campo);
  // The caller's text serves only for an unknown field; a known field without help gives an empty
  // text.
  return f ? f->Help() : predefinito;
}

QString GetDefaultCampo(const TXTabellaDef* def, const QString& campo) {
  const TXRigoTabDef* f = Field(def, campo);
  return f ? f->DefaultVal() : QString();
}

int GetAttributoCampo(const TXTabellaDef* def, const QString& campo, TAttributoCampo tipo, int& colonna) {
  // The column stays -1 for every attribute but the search type, which alone fills it.
  colonna = -1;
  const TXRigoTabDef* f = Field(def, campo);
  if (!f) return 0;
  switch (tipo) {
    case acTipoInput: return f->TipoInput();
    case acTipoNumero: return f->Formato() > 99 ? 0 : f->Formato();
    case acTipoRicerca: colonna = f->ColonnaRicerca(); return f->TipoRicerca();
    case acProtezione: return f->LivelloProt();
    case acVisibile: return f->Visibile() ? 1 : 0;
    case acPassword: return f->Password() ? 1 : 0;
  }
  return 0;
}

QString GetManutenzioneCampo(const TXTabellaDef* def, const QString& campo, const QString& manutenzione) {
  const TXRigoTabDef* f = Field(def, campo);
  return f && !f->Manutenzione().isEmpty() ? f->Manutenzione() : manutenzione;
}

QString GetListaValori(const TXTabellaDef* def, const QString& campo) {
  const TXRigoTabDef* f = Field(def, campo);
  return f ? ConvertiSeparatoriLista(f->ElencoValori()) : QString();
}

QString GetAssociazioneCampi(const TXTabellaDef* def, const QString& campo) {
  const TXRigoTabDef* f = Field(def, campo);
  return f ? ConvertiSeparatoriLista(f->AssocCampi()) : QString();
}

QString GetDescrittoreRicerca(const TXTabellaDef* def, const QString& campo) {
  const TXRigoTabDef* f = Field(def, campo);
  return f ? f->FileRicerca() + QLatin1Char('|') + f->Ricerca() : QString();
}

void GetMinMaxCampo(const TXTabellaDef* def, const QString& campo, QString& min, QString& max) {
  min.clear();
  max.clear();
  const TXRigoTabDef* f = Field(def, campo);
  // The limits are given as a pair: with a minimum of "0" and no maximum, both come back empty.
  if (f && !f->ValoreMin().isEmpty() && !f->ValoreMax().isEmpty()) {
    min = f->ValoreMin();
    max = f->ValoreMax();
  }
}

}  // namespace dizionario

// -------------------------------------------------------- the connection

DictionaryFolders DictionaryFoldersOf(const TXDatabase& db) {
  // The values are matched by position, so their order must follow that of the members of
  // DictionaryFolders.
  return DictionaryFolders{db.Dizionario(), db.PathCustom(), db.CodiceDitta()};
}

QString GetNomeDescrittore(const TXDatabase& db, const QString& nome, const QString& estensione) {
  return FindDictionaryFile(DictionaryFoldersOf(db), nome, estensione);
}

TXDescrittoriCache& DescrittoriCacheOf(TXDatabase& db) {
  // Created at the first request and kept by the connection, so each connection has its own
  // descriptors and its own list of missing ones.
  if (!db.DescrittoriCache()) db.SetDescrittoriCache(std::make_shared<TXDescrittoriCache>());
  return *db.DescrittoriCache();
}

std::shared_ptr<TXTabellaDef> GetTabellaDef(TXDatabase& db, const QString& nome, const QString& estensione) {
  const TXDatabase* connection = &db;
  // The lambda holds a bare pointer to the connection, which is enough because the cache uses the
  // simplifier during the call and does not store it.
  return DescrittoriCacheOf(db).GetTabellaDef(
      DictionaryFoldersOf(db), nome, estensione,
      [connection](const QString& n) { return connection->NomeTabellaSemplice(n); });
}

void GetMemFileNames(const TXDatabase& db, QStringList& lista, const QString& pattern) {
  GetMemFileNames(DictionaryFoldersOf(db), lista, pattern);
}

QString CampoContatore(TXDatabase& db, const QString& tabella) {
  const auto def = GetTabellaDef(db, tabella, QStringLiteral(".deft"));
  if (!def) return QString();
  for (const auto& f : def->Items()) {
    // The first field with the default "+++" is the counter. A password field cannot be it, since
    // its default is emptied on reading.
    if (f->DefaultVal() == QLatin1String("+++")) return f->NomeCampo();
  }
  return QString();
}

namespace {
// The connection aligns a table's counter with the field its descriptor marks.
const bool kCounterLookupInstalled = [] {
  // Runs during static initialisation; the constant exists to trigger it. The connection class
  // thus reaches the dictionary through a function it is given.
  TXDatabase::SetCounterFieldLookup([](TXDatabase& db, const QString& table) { return CampoContatore(db, table); });
  return true;
}();
}  // namespace
