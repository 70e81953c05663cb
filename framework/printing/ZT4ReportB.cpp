/*
 * Finds the files and the printer a report uses, through lookups in the login database that share
 * the single query qTemp. CercaReportUtente turns a report's name into a file name and remembers
 * the pair in NomeOriginale and FNomeReport; CercaFileReport then turns that file name into a
 * path. ImpostaReport, ImpostaQuery and GetDescrittoreAGHI chain the two, and show a warning
 * instead of letting an exception out. ImpostaStampante and StampaSuSalvaDefault use NomeOriginale
 * as their key, so a name lookup has to come before them. Because qTemp is shared, each lookup
 * closes it before setting its own text.
 */
#include "framework/printing/ZT4ReportB.h"

#include "framework/data/XDizionario.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFieldReads.h"
#include "framework/data/XFields.h"
#include "framework/data/XFormatSettings.h"
#include "framework/data/XSQLText.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/KUTFunctions.h"
#include "framework/shell/XFolders.h"

#include <QFileInfo>

namespace {

// Turns "C:\Dati\Custom" into "C:/Dati/Custom/", ready for a name to be appended. An empty folder
// stays empty, since a lone "/" would point at the root.
QString WithSeparator(QString folder) {
  folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder;
}

// The existing file a path names (names matched without regard to case), or empty.
QString Existing(const QString& path) { return FindFileNoCase(path); }

// The methods that return a success flag or a path end here from their catch blocks. An XException
// shows its own QString message; other exceptions show what() read as UTF-8.
void Avviso(const std::exception& e) {
  const auto* x = dynamic_cast<const XException*>(&e);
  MostraMessaggio(x ? x->Message() : QString::fromUtf8(e.what()), mtWarning, {mbOK});
}

// The statement must contain all four parameters, because the result of ParamByName is used
// without a check. The report's name comes separately from the keys, as it belongs to the module
// and not to the current user.
void BindKeys(TXQuery& q, const TXReportKeys& k, const QString& idReport) {
  q.ParamByName(QStringLiteral("IdApplicazione"))->SetValue(k.IdApplicazione);
  q.ParamByName(QStringLiteral("IdReport"))->SetValue(idReport);
  q.ParamByName(QStringLiteral("IdDitta"))->SetValue(k.IdDitta);
  q.ParamByName(QStringLiteral("IdUtente"))->SetValue(k.IdUtente);
}

// Built on the first call, so a class can be registered during the start-up of another source file
// whatever the order in which static objects are initialised.
TXClassRegistry<TXReportClass>& ReportClasses() {
  static TXClassRegistry<TXReportClass> registry(QStringLiteral("La classe di report '%1' è già registrata."));
  return registry;
}

}  // namespace

// With section 2 and the lines "[SQL_1]", "SELECT A", "[SQL_2]", "SELECT B", only "SELECT B" is
// returned. The whole header is compared, so "[SQL_1]" does not match "[SQL_10]". Reading stops at
// the next line starting with "[SQL_", so when a section is repeated the first one counts. A
// header must start in the first column; an indented one is taken as text.
QStringList SezioneSQL(const QStringList& righe, int Sezione) {
  const QString header = QStringLiteral("[SQL_%1]").arg(Sezione);
  QStringList out;
  bool inside = false;
  for (const QString& riga : righe) {
    if (riga.startsWith(QLatin1String("[SQL_"), Qt::CaseInsensitive)) {
      if (inside) break;
      inside = riga.trimmed().compare(header, Qt::CaseInsensitive) == 0;
      continue;
    }
    if (inside) out << riga;
  }
  return out;
}

// Works on a copy in which each literal, quoted name and comment becomes one space, so a semicolon
// inside them does not count. "SELECT 'a;b' FROM T;" passes: the literal is gone and the closing
// semicolon is cut. "SELECT 1; DELETE FROM T" raises, as a semicolon is left in the middle. A
// statement starting with another word, such as WITH, raises too. The parameter origine only
// serves the message.
void ControllaSelectUnica(const QString& sql, const QString& origine) {
  // The text outside literals, quoted names and comments.
  QString plain;
  for (int i = 0; i < sql.size(); ++i) {
    const QChar c = sql[i];
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      int j = i + 1;
      while (j < sql.size()) {
        if (sql[j] == c) {
          // A doubled quote is an escaped quote and does not end the literal: 'it''s' is skipped
          // as one piece.
          if (j + 1 < sql.size() && sql[j + 1] == c) {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      plain += QLatin1Char(' ');
      // Leaves i on the closing quote, which the loop's own increment then passes. Without a
      // closing quote, j is the text's length and the scan ends.
      i = j;
    } else if (c == QLatin1Char('-') && i + 1 < sql.size() && sql[i + 1] == QLatin1Char('-')) {
      while (i < sql.size() && sql[i] != QLatin1Char('\n')) ++i;
      plain += QLatin1Char(' ');
    } else if (c == QLatin1Char('/') && i + 1 < sql.size() && sql[i + 1] == QLatin1Char('*')) {
      const int end = sql.indexOf(QLatin1String("*/"), i + 2);
      // An unclosed comment swallows the rest of the text.
      i = end < 0 ? int(sql.size()) : end + 1;
      plain += QLatin1Char(' ');
    } else {
      plain += c;
    }
  }
  QString text = plain.trimmed();
  while (text.endsWith(QLatin1Char(';'))) text = text.chopped(1).trimmed();
  if (text.isEmpty()) return;
  // The word must end after six characters, so "SELECTED" is refused. The size test comes first
  // because text[6] does not exist when the text is just "SELECT".
  const bool select = text.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive) &&
                      (text.size() == 6 || !text[6].isLetterOrNumber());
  if (!select || text.contains(QLatin1Char(';')))
    throw XException(
        QStringLiteral("Il file '%1' deve contenere una sola istruzione SELECT per ogni sezione.").arg(origine));
}

TfZT4ReportB::TfZT4ReportB(QObject* owner) : TfReportB(owner) {
  qTemp = new TXQuery(this);
  qTemp->setObjectName(QStringLiteral("qTemp"));
  qTemp->SetUsaDizionario(false);
  // The login database may not be there yet when the module is built; the lookups that run first
  // try again before they use qTemp.
  if (TXDatabase* login = DatabaseLoginReport()) qTemp->SetDatabase(login);
  NomeOriginale.clear();
  FNomeReport.clear();
  NomePC = CartelleSpeciali().NomeComputer();
  // The handlers capture this module, so they may only fire while it exists.
  ppData->OnGetText = [this](TXSystemVariable& v, QString& text) { ppDataGetText(&v, text); };
  StampaSu->OnEMailA = [this](QObject* sender, QString& email) { SelezionaEMail(sender, email); };
  StampaSu->OnEMailCC = [this](QObject* sender, QString& email) { SelezionaEMail(sender, email); };
  StampaSu->OnSalvaDefault = [this](QObject* sender, const QString& stampante, bool flAghi) {
    StampaSuSalvaDefault(sender, stampante, flAghi);
  };
}

TfZT4ReportB::~TfZT4ReportB() = default;

QString TfZT4ReportB::GetCartellaReport() {
  return WithSeparator(UtenteCorrente().Cartelle.Custom) + QStringLiteral("Reports/");
}

QString TfZT4ReportB::GetNomeReport() { return ClassName().mid(2); }

// On return Nome holds the file name to look for. Rows for the current company and user compete
// with general ones (empty company, user 0), and the descending order puts the most specific
// first. Only rows with the first row's company and user count as variants, and the user is asked
// when there are several. Without rows the name stays as it was.
void TfZT4ReportB::CercaReportUtente(QString& Nome) {
  if (Nome.isEmpty()) Nome = GetNomeReport();
  // The same report asked for again gets the remembered answer, so preparing the layout and then
  // several queries neither repeats the lookup nor asks the user again for a variant.
  if (!NomeOriginale.isEmpty() && NomeOriginale.compare(Nome, Qt::CaseInsensitive) == 0) {
    Nome = FNomeReport;
    return;
  }
  NomeOriginale = Nome;
  // The emulation belongs to the previous report; ImpostaStampante sets it again when the new one
  // has its own.
  TipoEmulazione = 0;
  const TXReportKeys k = ChiaviReportCorrenti();
  qTemp->Close();
  if (!qTemp->Database())
    if (TXDatabase* login = DatabaseLoginReport()) qTemp->SetDatabase(login);
  qTemp->SetSQL({QStringLiteral("SELECT R.IdDitta, R.IdUtente, R.NomeFile, R.Progressivo, R.DsReport"),
                 QStringLiteral("FROM ReportsUtenti R"), QStringLiteral("WHERE R.IdApplicazione = :IdApplicazione AND"),
                 QStringLiteral("R.IdReport = :IdReport AND"),
                 QStringLiteral("( R.IdDitta = :IdDitta OR R.IdDitta = '' ) AND"),
                 QStringLiteral("( R.IdUtente = :IdUtente OR R.IdUtente = 0 )"),
                 QStringLiteral("ORDER BY R.IdDitta DESC, R.IdUtente DESC, R.Progressivo")});
  BindKeys(*qTemp, k, Nome);
  qTemp->Open();
  // Closes qTemp on every way out, also when an exception leaves the choice of the variant.
  struct CloseAtEnd {
    TXQuery* q;
    ~CloseAtEnd() { q->Close(); }
  } closeAtEnd{qTemp};
  if (!qTemp->IsEmpty()) {
    qTemp->First();
    Nome = qTemp->FieldByName(QStringLiteral("NomeFile"))->AsString();
    const QString ditta = qTemp->FieldByName(QStringLiteral("IdDitta"))->AsString();
    const int utente = qTemp->FieldByName(QStringLiteral("IdUtente"))->AsInteger();
    const int primo = qTemp->FieldByName(QStringLiteral("Progressivo"))->AsInteger();
    TXVariantiReport varianti;
    struct Row {
      int progressivo;
      QString nomeFile;
    };
    // The choice shows descriptions and gives back a Progressivo; these rows lead from that number
    // to the file name.
    QList<Row> rows;
    for (; !qTemp->Eof(); qTemp->Next()) {
      // The rows are sorted by company and user, so the first different pair ends the group. With
      // rows (01, 5), (01, 5), (01, 0), the first two are the variants and the general third one
      // is left out.
      if (qTemp->FieldByName(QStringLiteral("IdDitta"))->AsString() != ditta ||
          qTemp->FieldByName(QStringLiteral("IdUtente"))->AsInteger() != utente)
        break;
      const int progressivo = qTemp->FieldByName(QStringLiteral("Progressivo"))->AsInteger();
      varianti << qMakePair(qTemp->FieldByName(QStringLiteral("DsReport"))->AsString(), progressivo);
      rows << Row{progressivo, qTemp->FieldByName(QStringLiteral("NomeFile"))->AsString()};
    }
    if (varianti.size() > 1) {
      const int scelto = SelezionaReport(varianti);
      if (scelto != primo)
        for (const Row& r : rows)
          if (r.progressivo == scelto) {
            Nome = r.nomeFile;
            break;
          }
    }
  }
  FNomeReport = Nome;
}

// Tries the company's folder, then the common one, then the templates if a subfolder is given. For
// "Fatture", ".rep" and company "01" that means Reports/01/Fatture.rep, Reports/Fatture.rep and
// finally ReportAghi/Fatture.rep under the templates folder. When nothing is found, Percorso still
// holds the last path tried, so callers must test that the file exists.
void TfZT4ReportB::CercaFileReport(const QString& Nome, const QString& Estensione, QString& Percorso,
                                   const QString& SottoCartellaModelli) {
  const QString cartella = GetCartellaReport();
  Percorso = cartella + UtenteCorrente().DatiDitta.Id + QLatin1Char('/') + Nome + Estensione;
  if (const QString found = Existing(Percorso); !found.isEmpty()) {
    Percorso = found;
    return;
  }
  Percorso = cartella + Nome + Estensione;
  if (const QString found = Existing(Percorso); !found.isEmpty()) {
    Percorso = found;
    return;
  }
  if (!SottoCartellaModelli.isEmpty()) {
    Percorso =
        WithSeparator(UtenteCorrente().Cartelle.Modelli) + SottoCartellaModelli + QLatin1Char('/') + Nome + Estensione;
    if (const QString found = Existing(Percorso); !found.isEmpty()) Percorso = found;
  }
}

bool TfZT4ReportB::ImpostaReport(const QString& NomeReport) {
  try {
    QString Nome = NomeReport;
    CercaReportUtente(Nome);
    QString layout, aghi;
    CercaFileReport(Nome, QStringLiteral(".rtm"), layout, QString());
    StampaSu->XDEFFiles.Report = layout;
    CercaFileReport(Nome, QStringLiteral(".rep"), aghi, QStringLiteral("ReportAghi"));
    StampaSu->XDEFFiles.Aghi = aghi;
    // The layout of the original report pack cannot be read here: the report
    // keeps the layout of its code, with the file's path for the print-to dialog.
    if (QFileInfo::exists(layout)) {
      XReport->Template = layout;
      Inizializzato = false;
    }
    return true;
  } catch (const std::exception& e) {
    Avviso(e);
    return false;
  }
}

// A ".sql" file takes precedence over the statement set in the code. With an empty NomeReport,
// CercaReportUtente falls back on the name taken from the class. Returns true only with the query
// open.
bool TfZT4ReportB::ImpostaQuery(TXQuery* Query, int Sezione, const QString& Where, const QString& OrderBy,
                                const QString& NomeReport) {
  try {
    Query->Close();
    QString Nome = NomeReport;
    CercaReportUtente(Nome);
    QString path;
    CercaFileReport(Nome, QStringLiteral(".sql"), path, QString());
    StampaSu->XDEFFiles.SQL = path;
    // Taken before the text is replaced, so that values the caller has already bound can be put
    // back by name below. Parameters the new text lacks, or that were never bound, are skipped.
    const TXParams saved = Query->Params();
    if (QFileInfo::exists(path)) {
      QStringList righe;
      if (!ReadDictionaryText(path, righe))
        throw XException(QStringLiteral("Impossibile leggere il file '%1'.").arg(path));
      QStringList sql;
      ApplicaWhereOrderBy(SezioneSQL(righe, Sezione), sql, Where, OrderBy);
      // Checked after the conditions and the order are merged in, so the rule holds for the text
      // that is run and not just for the file's section.
      ControllaSelectUnica(sql.join(QLatin1Char('\n')), path);
      Query->SetSQL(sql);
    } else if (!Query->XSQL().join(QString()).trimmed().isEmpty()) {
      Query->ImpostaSQL(Where, OrderBy);
    }
    for (int i = 0; i < saved.Count(); ++i)
      if (TXParam* p = Query->ParamByName(saved[i]->Name()); p && saved[i]->Bound()) p->SetValue(saved[i]->Value());
    // An empty text (a missing section) cannot open; the statement layer must not see it.
    if (Query->SQLText().trimmed().isEmpty())
      throw XException(
          QStringLiteral("Manca il testo SQL della sezione [SQL_%1] del report '%2'.").arg(Sezione).arg(Nome));
    Query->Open();
    return true;
  } catch (const std::exception& e) {
    Avviso(e);
    return false;
  }
}

// The path comes back even when no such file exists; it is empty only after an error.
QString TfZT4ReportB::GetDescrittoreAGHI(const QString& NomeReport) {
  try {
    QString Nome = NomeReport;
    CercaReportUtente(Nome);
    QString path;
    CercaFileReport(Nome, QStringLiteral(".rep"), path, QStringLiteral("ReportAghi"));
    return path;
  } catch (const std::exception& e) {
    Avviso(e);
    return QString();
  }
}

// The dataset must stand on a row. Both statements that feed it have to select these eight columns
// under the same names.
void TfZT4ReportB::CopiaEmulazione(TDataSet& q) {
  TXEmulazione& e = StampaSu->Emulazione;
  e.Reset = TestoCampoObbligatorio(&q, "SetBase");
  e.Set10CPI = TestoCampoObbligatorio(&q, "Set10");
  e.Set12CPI = TestoCampoObbligatorio(&q, "Set12");
  e.Set17CPI = TestoCampoObbligatorio(&q, "Set17");
  e.SetGrassetto = TestoCampoObbligatorio(&q, "SetG");
  e.ResetGrassetto = TestoCampoObbligatorio(&q, "ResetG");
  e.SetSottolineato = TestoCampoObbligatorio(&q, "SetS");
  e.ResetSottolineato = TestoCampoObbligatorio(&q, "ResetS");
}

// Rows are ranked as in CercaReportUtente, with the computer as a third key, and only the first is
// used. Without a row, AnteprimaDEF and StampaDiretta keep their values and one copy is printed.
void TfZT4ReportB::ImpostaStampante(bool& AnteprimaDEF) {
  NumeroCopie = 1;
  const TXReportKeys k = ChiaviReportCorrenti();
  qTemp->Close();
  if (!qTemp->Database())
    if (TXDatabase* login = DatabaseLoginReport()) qTemp->SetDatabase(login);
  qTemp->SetSQL(
      {QStringLiteral("SELECT R.IdDitta, R.IdUtente, R.NomePC, R.NomeStampante, R.FlAnteprima, R.NumeroCopie,"),
       QStringLiteral("E.IdTipoEmulazione, E.SetBase, E.Set10, E.Set12, E.Set17, E.SetG, E.ResetG, E.SetS, E.ResetS"),
       QStringLiteral("FROM ReportsStampanti R"),
       QStringLiteral("LEFT JOIN Emulazioni E ON R.IdTipoEmulazione = E.IdTipoEmulazione"),
       QStringLiteral("WHERE R.IdApplicazione = :IdApplicazione AND"), QStringLiteral("R.IdReport = :IdReport AND"),
       QStringLiteral("( R.IdDitta = :IdDitta OR R.IdDitta = '' ) AND"),
       QStringLiteral("( R.IdUtente = :IdUtente OR R.IdUtente = 0 ) AND"),
       QStringLiteral("( R.NomePC = :NomePC OR R.NomePC = '' )"),
       QStringLiteral("ORDER BY R.IdDitta DESC, R.IdUtente DESC, R.NomePC DESC")});
  // Associations are stored under the report's original name, not under the file name of the
  // chosen variant.
  BindKeys(*qTemp, k, NomeOriginale);
  qTemp->ParamByName(QStringLiteral("NomePC"))->SetValue(NomePC);
  qTemp->Open();
  QString stampante;
  if (!qTemp->IsEmpty()) {
    qTemp->First();
    stampante = qTemp->FieldByName(QStringLiteral("NomeStampante"))->AsString();
    NumeroCopie = qTemp->FieldByName(QStringLiteral("NumeroCopie"))->AsInteger();
    if (NumeroCopie == 0) NumeroCopie = 1;
    const int fl = qTemp->FieldByName(QStringLiteral("FlAnteprima"))->AsInteger();
    // The flag holds three cases: 1 gives the preview, 2 direct printing, and other values such as
    // 0 neither.
    AnteprimaDEF = fl == 1;
    StampaSu->StampaDiretta = fl == 2;
    // The LEFT JOIN keeps a printer row that has no emulation and leaves this column null;
    // TipoEmulazione and the printer commands then stay as they are.
    if (TXField* e = qTemp->FieldByName(QStringLiteral("IdTipoEmulazione")); !e->IsNull()) {
      TipoEmulazione = e->AsInteger();
      CopiaEmulazione(*qTemp);
    }
  }
  qTemp->Close();
  XReport->PrinterSetup.Copies = NumeroCopie;
  if (!stampante.isEmpty()) {
    const int index = Printers().IndexOf(stampante);
    // A stored printer that this computer does not list leaves the current one selected.
    if (index >= 0) Printers().SetCurrentIndex(index);
  }
}

void TfZT4ReportB::ppDataGetText(QObject*, QString& Text) {
  const QDateTime data = UtenteCorrente().Data;
  // Without a valid working date the text stays as it was passed in.
  if (data.isValid()) Text = DateToStr(data.date());
}

void TfZT4ReportB::SelezionaEMail(QObject*, QString& EMail) {
  if (!ScegliIndirizziEMail(EMail)) Abort();
}

void TfZT4ReportB::StampaSuSalvaDefault(QObject*, const QString& Stampante, bool FlAghi) {
  if (FlAghi) NumeroCopie = 1;
  // AssociaReportStampante can change TipoEmulazione. The old value tells whether the printer
  // commands must be read again.
  const int emulazionePrima = TipoEmulazione;
  if (!AssociaReportStampante(NomeOriginale, Stampante, TipoEmulazione, NumeroCopie, false, FlAghi)) return;
  XReport->PrinterSetup.Copies = NumeroCopie;
  if (TipoEmulazione == emulazionePrima) return;
  qTemp->Close();
  qTemp->SetSQL({QStringLiteral("SELECT"),
                 QStringLiteral("IdTipoEmulazione, SetBase, Set10, Set12, Set17, SetG, ResetG, SetS, ResetS"),
                 QStringLiteral("FROM Emulazioni"), QStringLiteral("WHERE IdTipoEmulazione = :IdTipoEmulazione")});
  qTemp->ParamByName(QStringLiteral("IdTipoEmulazione"))->SetValue(TipoEmulazione);
  qTemp->Open();
  if (!qTemp->IsEmpty()) {
    qTemp->First();
    if (!qTemp->FieldByName(QStringLiteral("IdTipoEmulazione"))->IsNull()) CopiaEmulazione(*qTemp);
  }
  qTemp->Close();
}

void XRegisterReportClass(const QString& name, const TXReportClass& cls, bool replace, bool raise) {
  ReportClasses().Register(name, cls, replace, raise);
}
TXReportClass GetClasseReport(const TXReportClass& Classe) { return ReportClasses().Get(Classe); }
void XClearReportClasses() { ReportClasses().Clear(); }
