/*
 * Keeps the program's settings in two stores: an INI file chosen from the command line, and one
 * UtentiDitte row per application and user. Building a TIDatiINI loads the file, and its
 * destructor writes the file back if the text has changed. LeggiDatiDB loads the row and
 * LeggiOpzioni spreads it over the fields, the shared grid colours and the mail configuration;
 * ScriviDatiDB gathers them again through TestoOpzioni and ScriviOpzioni. Load before saving,
 * because a save replaces the stored options with whatever the fields hold. Window positions
 * change in memory until the next ScriviDatiDB.
 */
#include "framework/shell/kIMainFN.h"

#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/XFolders.h"
#include "framework/shell/XMessageEmailConfig.h"
#include "framework/shell/XPassword.h"
#include "framework/shell/XSqlRows.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPalette>
#include <QSaveFile>
#include <QWidget>

namespace {

// The position in this table is what the options store, so reordering or inserting entries would
// change the colours users have saved. Values are 0x00BBGGRR, which is why 0x0000FF is red. The
// defaults in LeggiOpzioni rely on it too: 20 is clAppWorkSpace, 23 clInfoBk and 8 light grey.
const TColoreTabella kColori[kNumeroColori] = {
    {0x000000, "Nero"},
    {0x000080, "Marrone"},
    {0x008000, "Verde"},
    {0x008080, "Verde oliva"},
    {0x800000, "Blue navy"},
    {0x800080, "Porpora"},
    {0x808000, "Verde acqua"},
    {0x808080, "Grigio"},
    {0xC0C0C0, "Grigio chiaro"},
    {0x0000FF, "Rosso"},
    {0x00FF00, "Verde chiaro"},
    {0x00FFFF, "Giallo"},
    {0xFF0000, "Blue"},
    {0xFF00FF, "Fucsia"},
    {0xFFFF00, "Azzurro"},
    {0xFFFFFF, "Bianco"},
    {0xC0DCC0, "Verde moneta"},
    {0xF0CAA6, "Blue cielo"},
    {0xF0FBFF, "Crema"},
    {0xA4A0A0, "Grigio medio"},
    {clAppWorkSpace, "Sfondo applicazione"},
    {clBackground, "Sfondo desktop"},
    {clBtnFace, "Sfondo pulsanti"},
    {clInfoBk, "Sfondo informazioni"},
    {clWindow, "Sfondo finestra"},
};

// These section names are part of the text stored for every user; a renamed one would no longer
// find the saved values.
const QString kGenerale = QStringLiteral("Generale");
const QString kColoriGriglie = QStringLiteral("Colori Griglie");
const QString kEMail = QStringLiteral("EMail");
const QString kMenuUtilita = QStringLiteral("Menu Utilita");
const QString kPersonalizzazione = QStringLiteral("Personalizzazione");
// Longest value, in characters, that ScriviOpzioni keeps for a line of MenuUtilita or Pers; the
// rest is cut off.
constexpr int kMaxValore = 256;

// A static inside the function is built at first use, so callers do not depend on initialisation
// order between source files. The object it holds is destroyed at program exit, which may trigger
// the last save of the INI file.
std::unique_ptr<TIDatiINI>& DatiINIInstance() {
  static std::unique_ptr<TIDatiINI> instance;
  return instance;
}

// QString::left returns the whole text for a negative count, so the clamp to zero is what makes an
// n larger than the text give an empty result.
QString WithoutLast(const QString& text, int n) { return text.left(std::max<qsizetype>(0, text.size() - n)); }

// The trailing slash is kept so that a file name can be appended directly. A path without a slash
// gives an empty folder, and the appended name is then relative to the current directory.
QString FolderOf(const QString& path) {
  const qsizetype slash = path.lastIndexOf(u'/');
  return slash < 0 ? QString() : path.left(slash + 1);
}

// Multi-line texts of the database: CR LF between lines, as always stored.
QStringList SplitLines(const QString& text) {
  // Dropping CR first accepts both CR LF and plain LF. The final line end leaves an empty last
  // element, removed below: "a\r\nb\r\n" splits into a, b and an empty text, and returns a and b.
  // Blank lines in the middle stay.
  QStringList lines = QString(text).remove(u'\r').split(u'\n');
  while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

// The last line gets its CR LF as well; SplitLines drops the empty element this produces, so a
// list without trailing blank lines survives the round trip.
QString JoinLines(const QStringList& lines) {
  QString text;
  for (const QString& l : lines) text += l + QStringLiteral("\r\n");
  return text;
}

// A colour: the table entry, 25 the custom colour, anything else the fallback.
int Colour(int index, int custom, int fallback) {
  // The custom index is tested before the table range. Index 20 gives clAppWorkSpace from the
  // table, while a negative or too large index read from the options ends in the fallback.
  if (index == kColorePersonalizzato) return custom;
  if (index >= 0 && index < kNumeroColori) return kColori[index].colore;
  return fallback;
}

}  // namespace

// The index must be from 0 to kNumeroColori - 1. The custom colour has no entry here, so callers
// handle kColorePersonalizzato themselves.
const TColoreTabella& ColoreTabella(int index) { return kColori[index]; }

// One set shared by the whole program; LeggiOpzioni overwrites it in place and ScriviOpzioni saves
// it.
TColoriGriglie& ColoriGriglie() {
  static TColoriGriglie colours;
  return colours;
}

// Swaps the two halves of each byte in place, so 0x4B becomes 0xB4. Doing it twice restores the
// input, which is why reading and writing a kcf file use the same routine.
void ScambiaSemibyte(char* buffer, qsizetype length) {
  for (qsizetype i = 0; i < length; ++i) {
    const auto b = static_cast<unsigned char>(buffer[i]);
    buffer[i] = static_cast<char>(((b & 0x0F) << 4) | (b >> 4));
  }
}

// The array is taken by value and data() detaches it, so the caller's bytes stay unchanged.
QByteArray ScambiaSemibyte(QByteArray buffer) {
  ScambiaSemibyte(buffer.data(), buffer.size());
  return buffer;
}

// The first argument, in either case, selects the file. For /opt/app/prog.exe the standard name is
// /opt/app/prog.INI; /W keeps just prog.INI, relative to the current directory; /I takes the next
// argument as it is; /U and /UI build a name from the user beside the program. /I without a second
// argument and /U or /UI without a user name fall back to the standard name.
QString NomeFileINIDaArgomenti(const QStringList& arguments, const QString& programPath, const QString& userName) {
  const QFileInfo program(programPath);
  // The program's path with its extension replaced by "INI" (added when it has none).
  const QString standard = program.suffix().isEmpty()
                               ? programPath + QStringLiteral(".INI")
                               : WithoutLast(programPath, int(program.suffix().size())) + QStringLiteral("INI");
  const QString first = arguments.isEmpty() ? QString() : arguments.first().toUpper();
  if (first == QLatin1String("/W")) return QFileInfo(standard).fileName();
  if (first == QLatin1String("/I") && arguments.size() > 1) return arguments[1];
  if ((first == QLatin1String("/U") || first == QLatin1String("/UI")) && !userName.isEmpty()) {
    return FolderOf(programPath) + userName +
           (first == QLatin1String("/U") ? QStringLiteral(".kcf") : QStringLiteral(".ini"));
  }
  return standard;
}

TIDatiINI::TIDatiINI(const QStringList& arguments, const QString& programPath) {
  NomeFileINIOriginale = NomeFileINIDaArgomenti(arguments, programPath, CartelleSpeciali().NomeUtente());
  NomeFileINI = NomeFileINIOriginale;
  TempPath = CartelleSpeciali().Temp();
  // Joins both base names, so programs or INI files with different names get different prefixes.
  // With the standard INI name the two halves are equal: prog.exe gives "progprog".
  PrefissoTemp = QFileInfo(programPath).completeBaseName() + QFileInfo(NomeFileINIOriginale).completeBaseName();
  if (IsKcf()) {
    QFile file(NomeFileINIOriginale);
    if (file.open(QIODevice::ReadOnly)) {
      XIniText::Encoding encoding;
      // The half-bytes must be swapped back before decoding, since the encoding can be recognised
      // only on the plain bytes. It is remembered so that SalvaFileINI writes the same one.
      FFileINI.SetText(XIniText::DecodeFile(ScambiaSemibyte(file.readAll()), &encoding));
      FFileINI.SetFileEncoding(encoding);
    } else {
      // A file that exists but cannot be opened is marked as blocked, and SalvaFileINI then
      // refuses to replace it with the empty text held here. A file that does not exist is not
      // blocked and may be created later.
      FFileINIBloccato = QFileInfo::exists(NomeFileINIOriginale);
    }
  } else if (!FFileINI.LoadFromFile(NomeFileINIOriginale)) {
    FFileINIBloccato = QFileInfo::exists(NomeFileINIOriginale);
  }
  // Snapshot of the text as loaded; the destructor compares against it to decide whether a save is
  // needed.
  FFileINILetto = FFileINI.Text();
  LeggiDatiINI();
}

TIDatiINI::~TIDatiINI() {
  if (FFileINI.Text() != FFileINILetto) SalvaFileINI();
}

bool TIDatiINI::IsKcf() const {
  // Looks at the last three characters of the original name, not at a parsed extension, so a kcf
  // file given through /I is handled like one chosen by /U.
  return NomeFileINIOriginale.right(3).compare(QLatin1String("kcf"), Qt::CaseInsensitive) == 0;
}

bool TIDatiINI::SalvaFileINI() {
  if (FFileINIBloccato) return false;
  bool ok;
  if (IsKcf()) {
    // QSaveFile writes to a temporary file and replaces the real one at commit, so a failed write
    // leaves the previous settings in place. commit also reports earlier write errors, hence write
    // is not checked on its own.
    QSaveFile file(NomeFileINIOriginale);
    ok = file.open(QIODevice::WriteOnly);
    if (ok) {
      file.write(ScambiaSemibyte(XIniText::EncodeFile(FFileINI.Text(), FFileINI.FileEncoding())));
      ok = file.commit();
    }
  } else {
    ok = FFileINI.SaveToFile(NomeFileINIOriginale);
  }
  // The snapshot moves forward only after a successful save, so after a failure the destructor
  // still sees a difference and tries again.
  if (ok) FFileINILetto = FFileINI.Text();
  return ok;
}

void TIDatiINI::LeggiDatiINI() {
  GestioneUtenti = true;
  AperturaTabelle = false;
}

int TIDatiINI::GetColoreSfondo() const { return Colour(ColoreSfondo, CustomColoreSfondo, clAppWorkSpace); }
int TIDatiINI::GetColoreFocus() const { return Colour(ColoreFocus, CustomColoreFocus, clInfoBk); }
int TIDatiINI::GetColoreReadOnly() const { return Colour(ColoreReadOnly, CustomColoreReadOnly, clSilver); }

// Hook returned by reference so that other code can assign it. It starts empty, and LeggiDatiDB
// tests it before calling.
std::function<void(TXDatabase&, int, bool)>& InstallaArchivioRicerche() {
  static std::function<void(TXDatabase&, int, bool)> install;
  return install;
}

void TIDatiINI::LeggiDatiDB(TXDatabase& db, int CodiceUtente) {
  // Cleared first, so a missing row or a failed query leaves the flag false instead of keeping the
  // value of an earlier load.
  RicercheSuDatabase = false;
  db.RunIgnoringErrors([&] {
    const auto rows =
        SelectRows(db, QStringLiteral("SELECT FlRicercheSuDatabase FROM Applicazioni WHERE IdApplicazione = :Id"),
                   {{QStringLiteral("Id"), IdApplicazione}});
    RicercheSuDatabase = !rows.empty() && RowValue(rows.front(), "FlRicercheSuDatabase").toInt() != 0;
  });
  // Called after the flag is settled, and also when it is false, so the hook can react to both
  // states.
  if (InstallaArchivioRicerche()) InstallaArchivioRicerche()(db, IdApplicazione, RicercheSuDatabase);

  // Oracle treats an empty text as NULL, which no equality test matches, so the key there is "*".
  // ScriviDatiDB must build the same key or it would not find the row read here.
  const QString generic = db.TipoDataBase() == tdbOracle ? QStringLiteral("*") : QString();
  const auto rows = SelectRows(db,
                               QStringLiteral("SELECT Opzioni, Griglie, Posizioni FROM UtentiDitte "
                                              "WHERE IdApplicazione = :Applicazione AND IdUtente = :Utente "
                                              "AND IdDitta = :Ditta"),
                               {{QStringLiteral("Applicazione"), IdApplicazione},
                                {QStringLiteral("Utente"), CodiceUtente},
                                {QStringLiteral("Ditta"), generic}});
  if (!rows.empty()) {
    FOpzioni.SetText(RowValue(rows.front(), "Opzioni").toString());
    FGriglie.SetText(RowValue(rows.front(), "Griglie").toString());
    PosizioneFinestre = SplitLines(RowValue(rows.front(), "Posizioni").toString());
  } else {
    // Without a row the previous user's texts are cleared, and LeggiOpzioni below then falls back
    // to its defaults.
    FOpzioni.Clear();
    FGriglie.Clear();
    PosizioneFinestre.clear();
  }
  LeggiOpzioni();
}

void TIDatiINI::LeggiOpzioni() {
  const XIniText& o = FOpzioni;
  auto b = [&](const char* key, bool def) { return o.ReadBool(kGenerale, QString::fromLatin1(key), def); };
  auto i = [&](const char* key, int def) { return o.ReadInteger(kGenerale, QString::fromLatin1(key), def); };
  VisualizzaStatusBar = b("StatusBar", true);
  DescrizioniComandi = b("DescrizioniComandi", true);
  VisualizzaOrologio = b("Orologio", true);
  VisualizzaUtente = b("Utente", true);
  ConfermaUscita = b("Uscita", true);
  SalvaPosizioni = b("SalvaPosizioni", false);
  ConfermaPosizioni = b("ConfermaPosizioni", false);
  SoloDimensioniPos = b("SoloDimensioni", false);
  SalvaAutomatico = b("Record", true);
  SalvaGriglie = b("SalvaGriglie", false);
  ModificaAutomatica = b("AutoEdit", false);
  TastoEnter = b("TastoEnter", false);
  TipoOpenMenu = i("TipoOpenMenu", 0);
  // ScriviOpzioni writes TipoOpenMenuX as 1, so its absence means the options have not yet been
  // saved by that method. With NuovoLook the menu type is then set to 4, even over a stored
  // TipoOpenMenu; after the first save the user's own choice counts.
  if (NuovoLook && i("TipoOpenMenuX", -1) == -1) TipoOpenMenu = 4;
  HideMenu = b("HideMenu", false);
  TipoDashboard = i("TipoDashboard", 0);
  MenuWidth = i("MenuWidth", 0);
  DashboardWidth = i("DashboardWidth", 0);
  FixWindows11Grids = b("FixWindows11Grids", false);
  DisattivaPaginaWebUtente = b("DisattivaPaginaWebUtente", false);
  ColoreSfondo = i("ColoreSfondo", 20);
  // The index must be read before this line, because GetColoreSfondo resolves it into the default.
  // With neither key stored, index 20 makes the custom colour start as clAppWorkSpace. The focus
  // and read-only pairs below depend on the same order.
  CustomColoreSfondo = i("CustomColoreSfondo", GetColoreSfondo());
  TipoRicerca = i("TipoRicerca", 0);
  VersioneOffice = 5;
  TipoFocus = i("TipoFocus", 0);
  ColoreFocus = i("ColoreFocus", 23);
  CustomColoreFocus = i("CustomColoreFocus", GetColoreFocus());
  ColoreReadOnly = i("ColoreReadOnly", 8);
  CustomColoreReadOnly = i("CustomColoreReadOnly", GetColoreReadOnly());
  IntervalloNote = i("IntervalloNote", 5);

  // For the grid colours and the mail settings the default is the current value, not a constant: a
  // missing key leaves what the shared object already holds.
  TColoriGriglie& g = ColoriGriglie();
  auto c = [&](const char* key, int current) {
    return o.ReadInteger(kColoriGriglie, QString::fromLatin1(key), current);
  };
  g.ColoreSelezionatoS = c("ColoreSelezionatoS", g.ColoreSelezionatoS);
  g.ColoreSelezionatoT = c("ColoreSelezionatoT", g.ColoreSelezionatoT);
  g.ColorePSelezionatoS = c("ColorePSelezionatoS", g.ColorePSelezionatoS);
  g.ColorePSelezionatoT = c("ColorePSelezionatoT", g.ColorePSelezionatoT);
  g.ColoreNonSelezionabileS = c("ColoreNonSelezionabileS", g.ColoreNonSelezionabileS);
  g.ColoreNonSelezionabileT = c("ColoreNonSelezionabileT", g.ColoreNonSelezionabileT);

  TXMessageEmailMapiConfigFactory& m = XMessageEmailConfig();
  auto s = [&](const char* key, const QString& current) {
    return o.ReadString(kEMail, QString::fromLatin1(key), current);
  };
  auto n = [&](const char* key, int current) { return o.ReadInteger(kEMail, QString::fromLatin1(key), current); };
  const int type = n("EMailType", m.FEmailType);
  // The stored number is checked before the cast, so a value outside the enumeration leaves the
  // current type in place. TipoSicurezza is treated the same way.
  if (type >= etMapi && type <= etSmtp) m.FEmailType = TXMessageEmailType(type);
  m.FEmailCC = s("CC", m.FEmailCC);
  m.FEmailCCN = s("CCN", m.FEmailCCN);
  m.FHost = s("Host", m.FHost);
  m.FPort = n("Port", m.FPort);
  m.FUserId = s("UserId", m.FUserId);
  // Decrypted only when the key exists; otherwise the password already in the configuration is
  // kept.
  if (o.ValueExists(kEMail, QStringLiteral("Password"))) m.FPassword = XDecriptaPassword(s("Password", QString()));
  m.FNomeMittente = s("NomeMittente", m.FNomeMittente);
  m.FEMailMittente = s("EMailMittente", m.FEMailMittente);
  const int security = n("TipoSicurezza", m.FTipoSicurezza);
  if (security >= tsNessuna && security <= tsTLS) m.FTipoSicurezza = TXMessageSmtpTipoSicurezza(security);

  MenuUtilita = o.ReadSectionValues(kMenuUtilita);
  Pers = o.ReadSectionValues(kPersonalizzazione);
}

// Copies the fields and the two shared objects into FOpzioni in memory; the database is reached
// through ScriviDatiDB. Keys and defaults must stay paired with LeggiOpzioni.
void TIDatiINI::ScriviOpzioni() {
  XIniText& o = FOpzioni;
  auto b = [&](const char* key, bool v) { o.WriteBool(kGenerale, QString::fromLatin1(key), v); };
  auto i = [&](const char* key, int v) { o.WriteInteger(kGenerale, QString::fromLatin1(key), v); };
  b("StatusBar", VisualizzaStatusBar);
  b("DescrizioniComandi", DescrizioniComandi);
  b("Orologio", VisualizzaOrologio);
  b("Utente", VisualizzaUtente);
  b("Uscita", ConfermaUscita);
  b("SalvaPosizioni", SalvaPosizioni);
  b("ConfermaPosizioni", ConfermaPosizioni);
  b("SoloDimensioni", SoloDimensioniPos);
  b("Record", SalvaAutomatico);
  b("SalvaGriglie", SalvaGriglie);
  b("AutoEdit", ModificaAutomatica);
  b("TastoEnter", TastoEnter);
  i("TipoOpenMenu", TipoOpenMenu);
  // Marks the options as saved, so LeggiOpzioni stops forcing the menu type under NuovoLook.
  i("TipoOpenMenuX", 1);
  b("HideMenu", HideMenu);
  i("TipoDashboard", TipoDashboard);
  i("MenuWidth", MenuWidth);
  i("DashboardWidth", DashboardWidth);
  b("FixWindows11Grids", FixWindows11Grids);
  b("DisattivaPaginaWebUtente", DisattivaPaginaWebUtente);
  i("ColoreSfondo", ColoreSfondo);
  i("CustomColoreSfondo", CustomColoreSfondo);
  i("TipoRicerca", TipoRicerca);
  i("VersioneOffice", 5);
  i("TipoFocus", TipoFocus);
  i("ColoreFocus", ColoreFocus);
  i("CustomColoreFocus", CustomColoreFocus);
  i("ColoreReadOnly", ColoreReadOnly);
  i("CustomColoreReadOnly", CustomColoreReadOnly);
  i("IntervalloNote", IntervalloNote);

  const TColoriGriglie& g = ColoriGriglie();
  auto c = [&](const char* key, int v) { o.WriteInteger(kColoriGriglie, QString::fromLatin1(key), v); };
  c("ColoreSelezionatoS", g.ColoreSelezionatoS);
  c("ColoreSelezionatoT", g.ColoreSelezionatoT);
  c("ColorePSelezionatoS", g.ColorePSelezionatoS);
  c("ColorePSelezionatoT", g.ColorePSelezionatoT);
  c("ColoreNonSelezionabileS", g.ColoreNonSelezionabileS);
  c("ColoreNonSelezionabileT", g.ColoreNonSelezionabileT);

  const TXMessageEmailMapiConfigFactory& m = XMessageEmailConfig();
  auto s = [&](const char* key, const QString& v) { o.WriteString(kEMail, QString::fromLatin1(key), v); };
  o.WriteInteger(kEMail, QStringLiteral("EMailType"), m.FEmailType);
  s("CC", m.FEmailCC);
  s("CCN", m.FEmailCCN);
  s("Host", m.FHost);
  o.WriteInteger(kEMail, QStringLiteral("Port"), m.FPort);
  s("UserId", m.FUserId);
  // An empty password is stored as an empty text and does not go through the encryption.
  s("Password", m.FPassword.isEmpty() ? QString() : XCriptaPassword(m.FPassword));
  s("NomeMittente", m.FNomeMittente);
  s("EMailMittente", m.FEMailMittente);
  o.WriteInteger(kEMail, QStringLiteral("TipoSicurezza"), m.FTipoSicurezza);

  auto lines = [&](const QString& section, const QStringList& list) {
    // Erasing first makes entries removed from the list disappear; writing alone would leave their
    // old keys behind.
    o.EraseSection(section);
    for (const QString& line : list) {
      // The first equals sign separates name and value, so "Calc=a=b" is stored under Calc with
      // the value "a=b". A line without one becomes a name with an empty value, and a line with a
      // blank name is skipped.
      const qsizetype eq = line.indexOf(u'=');
      const QString name = eq < 0 ? line : line.left(eq);
      if (name.trimmed().isEmpty()) continue;
      o.WriteString(section, name, eq < 0 ? QString() : line.mid(eq + 1).left(kMaxValore));
    }
  };
  lines(kMenuUtilita, MenuUtilita);
  lines(kPersonalizzazione, Pers);
}

// Refreshes FOpzioni from the fields, then writes out five sections in a fixed order. A section
// not listed here does not reach the database, so a new one must be added to this list.
QString TIDatiINI::TestoOpzioni() {
  ScriviOpzioni();
  QString text;
  for (const QString& section : {kGenerale, kColoriGriglie, kEMail, kMenuUtilita, kPersonalizzazione}) {
    text += u'[' + section + QStringLiteral("]\r\n");
    for (const QString& line : FOpzioni.ReadSectionValues(section)) text += line + QStringLiteral("\r\n");
  }
  return text;
}

// Saves options, positions and grids by trying an update and inserting when no row was hit. menuP
// may be null, which leaves the stored menu alone.
void TIDatiINI::ScriviDatiDB(TXDatabase& db, int CodiceUtente, const QString& dittaCorrente, const QStringList* menuP) {
  const QString opzioni = TestoOpzioni();
  const QString generic = db.TipoDataBase() == tdbOracle ? QStringLiteral("*") : QString();
  const XSqlParams key{{QStringLiteral("Applicazione"), IdApplicazione},
                       {QStringLiteral("Utente"), CodiceUtente},
                       {QStringLiteral("Ditta"), generic},
                       {QStringLiteral("Opzioni"), opzioni},
                       {QStringLiteral("Posizioni"), JoinLines(PosizioneFinestre)},
                       {QStringLiteral("Griglie"), FGriglie.Text()}};
  // A transaction is opened, committed or rolled back here only if none was running; inside a
  // caller's transaction those steps are left to the caller.
  const bool own = !db.InTransaction();
  if (own) db.StartWriteTransaction();
  try {
    const int updated =
        ExecuteCommand(db,
                       QStringLiteral("UPDATE UtentiDitte SET Opzioni = :Opzioni, Posizioni = :Posizioni, "
                                      "Griglie = :Griglie WHERE IdApplicazione = :Applicazione "
                                      "AND IdUtente = :Utente AND IdDitta = :Ditta"),
                       key);
    if (updated == 0) {
      ExecuteCommand(db,
                     QStringLiteral("INSERT INTO UtentiDitte (IdApplicazione, IdUtente, IdDitta, IdGruppoUtenti, "
                                    "Opzioni, Posizioni, Griglie) VALUES (:Applicazione, :Utente, :Ditta, 0, "
                                    ":Opzioni, :Posizioni, :Griglie)"),
                     key);
    }
    // The menu goes into the row of dittaCorrente, not into the generic row written above. This is
    // an update without an insert, so it takes effect only where that row exists.
    if (menuP && !dittaCorrente.isEmpty()) {
      ExecuteCommand(db,
                     QStringLiteral("UPDATE UtentiDitte SET MenuP = :MenuP WHERE IdApplicazione = :Applicazione "
                                    "AND IdUtente = :Utente AND IdDitta = :Ditta"),
                     {{QStringLiteral("MenuP"), JoinLines(*menuP)},
                      {QStringLiteral("Applicazione"), IdApplicazione},
                      {QStringLiteral("Utente"), CodiceUtente},
                      {QStringLiteral("Ditta"), dittaCorrente}});
    }
    if (own) db.Commit();
  } catch (...) {
    if (own) db.Rollback();
    // Rethrown so that the caller learns of the failure and, if the transaction is its own, can
    // undo it.
    throw;
  }
}

// Applies the entry stored under the window's class name and returns its last field, the tab.
// "40|60|300|500|2" moves the window to x 60, y 40, sizes it 500 wide by 300 high and returns 2.
// Windows of one class share an entry.
int TIDatiINI::LeggiPosFinestra(QWidget* form) const {
  const QString key = form->metaObject()->className();
  for (const QString& line : PosizioneFinestre) {
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0 || line.left(eq).compare(key, Qt::CaseInsensitive) != 0) continue;
    const QStringList v = line.mid(eq + 1).split(u'|');
    auto at = [&](int k, int def) {
      bool ok = false;
      // A field that is absent or not a number yields the default, so short or damaged entries
      // keep the window's present size and give tab 1.
      const int n = k < v.size() ? v[k].trimmed().toInt(&ok) : def;
      return ok ? n : def;
    };
    const int top = at(0, -1), left = at(1, -1);
    // ScriviPosFinestra stores -1 for both coordinates when only sizes are kept; the window then
    // stays where it is.
    if (top != -1 && left != -1) form->move(left, top);
    form->resize(at(3, form->width()), at(2, form->height()));
    return at(4, 1);
  }
  // No entry for this class: a fixed position, the size untouched and the first-tab default of 1.
  form->move(10, 10);
  return 1;
}

void TIDatiINI::ScriviPosFinestra(QWidget* form, int tab) {
  // In these states the geometry is not that of the normal window, so the stored entry is left as
  // it was.
  if (form->isMaximized() || form->isMinimized() || form->isFullScreen()) return;
  const QString key = form->metaObject()->className();
  // The order is top, left, height, width, tab, and must match the indexes in LeggiPosFinestra.
  // With SoloDimensioniPos a 500 by 300 window on tab 2 gives "-1|-1|300|500|2".
  const QString value = QStringLiteral("%1|%2|%3|%4|%5")
                            .arg(SoloDimensioniPos ? -1 : form->y())
                            .arg(SoloDimensioniPos ? -1 : form->x())
                            .arg(form->height())
                            .arg(form->width())
                            .arg(tab);
  int found = -1;
  for (int i = 0; i < PosizioneFinestre.size(); ++i) {
    const QString& line = PosizioneFinestre[i];
    const qsizetype eq = line.indexOf(u'=');
    if (eq >= 0 && line.left(eq).compare(key, Qt::CaseInsensitive) == 0) {
      found = i;
      break;
    }
  }
  // An unchanged entry ends here, before the user could be asked about it.
  if (found >= 0 && PosizioneFinestre[found].mid(PosizioneFinestre[found].indexOf(u'=') + 1) == value) return;
  if (ConfermaPosizioni &&
      MostraMessaggio(QStringLiteral("La posizione della finestra e/o le sue dimensioni sono state modificate, "
                                     "Si desidera salvare i cambiamenti?"),
                      mtConfirmation, {mbYes, mbNo}) != mrYes)
    return;
  if (!SalvaPosizioni) return;
  // Replacing the line found keeps a single entry per class, which matters because the reader
  // stops at the first match.
  if (found >= 0)
    PosizioneFinestre[found] = key + u'=' + value;
  else
    PosizioneFinestre << key + u'=' + value;
}

// Null until SetIDatiINI has been called. Ownership stays with the holder, so the pointer must not
// be deleted or kept across a later SetIDatiINI.
TIDatiINI* IDatiINI() { return DatiINIInstance().get(); }
// Takes ownership and destroys the previous object, whose destructor may still write its INI file
// at this point, after the new object has been built.
void SetIDatiINI(std::unique_ptr<TIDatiINI> dati) { DatiINIInstance() = std::move(dati); }

// Turns a stored colour into 0xRRGGBB. A top byte of 0xFF marks a system colour, whose low byte
// selects a palette role; other values just have red and blue exchanged, so 0xF0CAA6 becomes
// 0xA6CAF0.
unsigned ColoreRGB(int color) {
  const auto value = static_cast<unsigned>(color);
  if ((value & 0xFF000000u) == 0xFF000000u) {
    // The application palette needs a QGuiApplication; with a plain QCoreApplication, or none, a
    // default palette is used.
    QPalette palette =
        qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::palette() : QPalette();
    QColor c;
    switch (value & 0xFFu) {
      case 0x0C: c = palette.color(QPalette::Dark); break;
      case 0x01: c = palette.color(QPalette::Shadow); break;
      case 0x0F: c = palette.color(QPalette::Button); break;
      case 0x18: c = palette.color(QPalette::ToolTipBase); break;
      case 0x05: c = palette.color(QPalette::Base); break;
      case 0x0D: c = palette.color(QPalette::Highlight); break;
      case 0x0E: c = palette.color(QPalette::HighlightedText); break;
      case 0x11: c = palette.color(QPalette::Disabled, QPalette::Text); break;
      // System colours without a case of their own take the window background.
      default: c = palette.color(QPalette::Window); break;
    }
    // QColor::rgb carries the alpha in its top byte; masking it gives the same 0xRRGGBB form as
    // the ordinary branch.
    return c.rgb() & 0xFFFFFFu;
  }
  // TColor is 0x00BBGGRR; Qt's rgb is 0xRRGGBB.
  return ((value & 0xFFu) << 16) | (value & 0xFF00u) | ((value >> 16) & 0xFFu);
}
