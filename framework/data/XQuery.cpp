/*
 * Runs SQL texts and stored procedures as read-only datasets. When a query opens, its text may
 * first be converted for the database's dialect, then its unbound parameters are checked against
 * the master's fields, and only then does the base class open it. Field sizes, dictionary data and
 * labels follow, since they work on the opened fields. The lines in sql_ and the command text of
 * the internal dataset are set together by SetSQL, which the other text setters go through. The
 * record count is obtained on demand and forgotten at each open.
 */
#include "framework/data/XQuery.h"

#include "framework/data/XNotifier.h"
#include "framework/data/XSQLText.h"

#include <QLoggingCategory>
#include <QRegularExpression>

Q_LOGGING_CATEGORY(lcQuery, "tavo.data.query")

// ---------------------------------------------------------------------------
// ConvertiSQL

namespace {

// Applies the steps in order to one line and returns it. The searches run on an upper-case copy
// while the cuts are made in the line itself, so keywords match in either case and the rest keeps
// its own.
QString convertLine(QString line) {
  // 1. identifiers beginning with "_" get the prefix "t".
  for (qsizetype i = 0; i < line.size(); ++i) {
    // "SELECT _ID" becomes "SELECT t_ID"; the underscore in "A_ID" stays, having no blank before
    // it.
    if (line[i] == QLatin1Char('_') && (i == 0 || line[i - 1] == QLatin1Char(' '))) {
      line.insert(i, QLatin1Char('t'));
      ++i;
    }
  }
  // 2. "IDX " and the word after it go.
  for (;;) {
    const qsizetype at = line.toUpper().indexOf(QLatin1String("IDX "));
    if (at < 0) break;
    const QString rest = line.mid(at + 4).trimmed();
    const qsizetype blank = rest.indexOf(QLatin1Char(' '));
    // "FROM A IDX K1 WHERE" becomes "FROM A WHERE"; with no blank after the dropped word, nothing
    // follows the part on the left.
    line = line.left(at) + (blank < 0 ? QString() : rest.mid(blank + 1));
  }
  // 3. "OPTI", "OPTF", "OPT" anywhere.
  for (const char* word : {"OPTI", "OPTF", "OPT"}) {
    for (;;) {
      const qsizetype at = line.toUpper().indexOf(QLatin1String(word));
      if (at < 0) break;
      line.remove(at, qsizetype(qstrlen(word)));
    }
  }
  // 4. "#dd/mm/yyyy#" becomes 'mm/dd/yyyy'; "##" the empty date.
  for (;;) {
    const qsizetype at = line.indexOf(QLatin1Char('#'));
    if (at < 0) break;
    const QString before = line.left(at);
    const QString after = line.mid(at + 1).trimmed();
    if (after.startsWith(QLatin1Char('#'))) {
      line = before + QStringLiteral("'01/01/1900'") + after.mid(1);
      continue;
    }
    // The pieces are cut by position, so day and month need two digits each. "#25/12/2023#" gives
    // "25/", "12/" and "2023", put together as '12/25/2023'; the tail then loses its closing "#".
    const QString day = after.mid(0, 3), month = after.mid(3, 3), year = after.mid(6, 4);
    QString tail = after.mid(10);
    const qsizetype close = tail.indexOf(QLatin1Char('#'));
    tail = close < 0 ? tail : tail.mid(close + 1);
    line = before + QLatin1Char('\'') + month + day + year + QLatin1Char('\'') + tail;
  }
  // 5. double quotes become single quotes.
  line.replace(QLatin1Char('"'), QLatin1Char('\''));
  // 6. " DBO." loses "DBO.".
  for (;;) {
    const qsizetype at = line.toUpper().indexOf(QLatin1String(" DBO."));
    if (at < 0) break;
    // The blank before "DBO." stays, so that "FROM DBO.T" becomes "FROM T" and not "FROMT".
    line.remove(at + 1, 4);
  }
  return line;
}

}  // namespace

// Converts the lines in place, each on its own, and returns true if at least one changed;
// InternalOpen replaces the query's text only then.
bool ConvertiSQL(QStringList& righe) {
  bool changed = false;
  for (QString& line : righe) {
    const QString converted = convertLine(line);
    if (converted != line) {
      line = converted;
      changed = true;
    }
  }
  return changed;
}

// ---------------------------------------------------------------------------
// TXQuery

TXQuery::TXQuery(QObject* owner) : TXDataSet(owner) {
  SetOptions(poRetainServerOrder);
  IDataSet()->SetCommandType(ctQuery);
  SetReadOnly(true);
}

// An open query is closed first, whereas ImpostaSQL refuses to work on one.
void TXQuery::SetSQL(const QStringList& lines) {
  if (Active()) Close();
  sql_ = lines;
  IDataSet()->SetCommandText(lines.join(QLatin1Char('\n')));
}

// "\r\n" is tried before the single characters, so that it counts as one line break and adds no
// empty line.
void TXQuery::SetSQLText(const QString& text) { SetSQL(text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))); }

void TXQuery::ImpostaSQL(const QString& where, const QString& orderBy) {
  if (Active()) throw EDBClient(QStringLiteral("Impossibile impostare l'SQL per una query aperta!"));
  QStringList righe;
  // The new text starts from xsql_, not from the current text, so a second call replaces the
  // earlier conditions instead of adding to them.
  ApplicaWhereOrderBy(xsql_, righe, where, orderBy);
  ImpostaTestoSQL(righe.join(QLatin1Char('\n')));
}

void TXQuery::ImpostaTestoSQL(const QString& text) {
  // The parameters are copied before the text changes and their values assigned back afterwards,
  // so a rewritten text keeps the values already set.
  const TXParams saved = Params();
  SetSQLText(text);
  Params().AssignValues(saved);
}

bool TXQuery::TestoEsterno() const { return IDataSet()->TestoEsterno(); }
void TXQuery::SetTestoEsterno(bool value) { IDataSet()->SetTestoEsterno(value); }

TXParam* TXQuery::ParamByName(const QString& nome) const { return IDataSet()->Params().FindParam(nome); }

int TXQuery::ExecSQL() {
  IDataSet()->SetPrepared(false);
  if (!DatabaseName().isEmpty()) {
    // A name the session does not know leaves the connection as it was.
    if (TXDatabase* db = BRVSession().GetDatabaseByName(DatabaseName())) IDataSet()->SetSQLConnection(db);
  }
  for (const auto& p : Params()) {
    if (p->DataType() == ftDate || p->DataType() == ftDateTime) p->SetDataType(ftTimeStamp);
  }
  rowsAffected_ = IDataSet()->ExecSQL();
  return rowsAffected_;
}

// While the query is open, a count already obtained by XGetRecordCount wins over the base class's
// answer.
int TXQuery::RecordCount() const {
  if (Active() && xRecordCount_ >= 0) return xRecordCount_;
  return TXDataSet::RecordCount();
}

int TXQuery::XGetRecordCount() {
  const int n = RecordCount();
  if (!Active() || n >= 0) return n;
  // The counting query runs once per open. A failed count leaves -1 here, so the next call tries
  // again.
  if (xRecordCount_ < 0) xRecordCount_ = ContaRecord();
  return xRecordCount_;
}

// Counts with a second statement built from the query's own text, and answers -1 without a
// database, without "FROM " or on an error.
int TXQuery::ContaRecord() {
  TXDatabase* db = Database();
  if (!db) return -1;
  const QString text = SQLText();
  const qsizetype from = text.toUpper().indexOf(QLatin1String("FROM "));
  if (from < 0) return -1;
  // "SELECT A FROM T WHERE B = 1 ORDER BY A" ends up as "SELECT COUNT( * ) FROM T WHERE B = 1".
  QString sql = QStringLiteral("SELECT COUNT( * ) ") + text.mid(from);
  qsizetype cut = sql.toUpper().indexOf(QLatin1String("GROUP BY "));
  if (cut >= 0) sql = sql.left(cut);
  cut = sql.toUpper().indexOf(QLatin1String("ORDER BY "));
  if (cut >= 0) sql = sql.left(cut);
  int count = -1;
  try {
    db->RunIgnoringErrors([&] {
      TXSQLDataSet q;
      q.SetSQLConnection(db);
      q.SetTestoEsterno(TestoEsterno());
      q.SetCommandText(sql);
      q.Open();
      if (!q.Eof() && !q.Fields().empty() && !q.Field(0)->IsNull()) count = q.Field(0)->AsInteger();
    });
  } catch (...) {
    // A count that cannot be had answers -1, as the caller expects.
  }
  return count;
}

namespace {

// A detail query: every unbound parameter must name a field of the master
// (its value is taken at the open); raises when the master lacks one.
void AssegnaParametriMaster(TXQuery& query) {
  TDataSource* source = query.DataSource();
  TDataSet* master = source ? source->DataSet() : nullptr;
  // Without an open master there is nothing to check against, and the open goes on.
  if (!master || !master->Active()) return;
  for (const auto& p : query.Params()) {
    // The field itself is not used; the lookup is made for the exception it raises.
    if (!p->Bound()) master->FieldByName(p->Name());
  }
}

}  // namespace

void TXQuery::InternalOpen() {
  xRecordCount_ = -1;
  TXDatabase* db = Database();
  if (!DatabaseName().isEmpty()) {
    // The database named by DatabaseName decides whether to convert; Database() does so when the
    // name is empty or unknown.
    if (TXDatabase* named = BRVSession().GetDatabaseByName(DatabaseName())) db = named;
  }
  if (db && (db->FiltraKSQL() || db->TipoDataBase() == tdbDB2 || db->TipoDataBase() == tdbOracle)) {
    QStringList lines = sql_;
    const QString before = SQLText();
    if (ConvertiSQL(lines)) {
      // On DB2 and Oracle the conversion is silent; the user is warned only where FiltraKSQL is
      // on.
      if (db->FiltraKSQL()) {
        DataWarningNotifier().Warning(QStringLiteral("Attenzione!!! Parametri non validi in sintassi SQL!") +
                                      QStringLiteral("\r\r") + before);
      }
      ImpostaTestoSQL(lines.join(QLatin1Char('\n')));
    }
  }
  AssegnaParametriMaster(*this);
  try {
    TXDataSet::InternalOpen();
  } catch (const std::exception& e) {
    // The text may hold customer data: it goes to the log only.
    qCWarning(lcQuery).noquote() << "Apertura della query non riuscita:" << e.what() << "SQL:" << SQLText();
    throw;
  }
  ControllaDimensioniCampi();
  InizializzaDizionario();
  ImpostaEtichette();
}

void TXQuery::InternalClose() { TXDataSet::InternalClose(); }

void TXQuery::InizializzaDizionario() {
  if (!usaDizionario_) return;
  const QString normalised = TestoSenzaWhereOrderBy(SQLText());
  // The text is compared without WHERE and ORDER BY, so going from "WHERE A = 1" to "WHERE A = 2"
  // keeps the dictionary data, while a changed field list or table rebuilds it.
  if (inizializzata_ && normalised == saveNome_) return;
  campi_.ClearFields();
  TXDatabase* db = Database();
  if (!db) return;
  campi_.AnalizzaSQL(*db, SQLText());
  campi_.Fill(*db, *this, true);
  inizializzata_ = true;
  saveNome_ = normalised;
}

void TXQuery::ImpostaEtichette() {
  for (TXField* f : Fields()) {
    // A label equal to the field name counts as not set; a label that differs is left alone.
    if (f->DisplayLabel() != f->FieldName()) continue;
    const QString caption = GetCaptionCampo(f->FieldName());
    if (!caption.isEmpty()) f->SetDisplayLabel(caption);
  }
}

// This getter and those after it look the field up through definition and leave the answer to
// xdizionario; the caption also takes the dataset's field and the name.
QString TXQuery::GetCaptionCampo(const QString& campo) {
  return xdizionario::Caption(definition(campo), FindField(campo), campo);
}
QString TXQuery::GetHelpCampo(const QString& campo) { return xdizionario::Help(definition(campo)); }
QString TXQuery::GetDefaultCampo(const QString& campo) { return xdizionario::Default(definition(campo)); }
int TXQuery::GetAttributoCampo(const QString& campo, TAttributoCampo tipoAttributo, int& sResult) {
  return xdizionario::Attributo(definition(campo), tipoAttributo, sResult);
}
QString TXQuery::GetManutenzioneCampo(const QString& campo, const QString& manutenzione) {
  return xdizionario::Manutenzione(definition(campo), manutenzione);
}
QString TXQuery::GetListaValori(const QString& campo) { return xdizionario::ListaValori(definition(campo)); }
QString TXQuery::GetAssociazioneCampi(const QString& campo) {
  return xdizionario::AssociazioneCampi(definition(campo));
}
QString TXQuery::GetDescrittoreRicerca(const QString& campo) {
  return xdizionario::DescrittoreRicerca(definition(campo));
}

void TXQuery::DisableControls() {
  // Only the first of nested calls saves the setting; a second would save the false written by the
  // first.
  if (!ControlsDisabled()) {
    saveAutoCalc_ = AutoCalcFields();
    SetAutoCalcFields(false);
  }
  TXDataSet::DisableControls();
}

void TXQuery::EnableControls() {
  SetAutoCalcFields(saveAutoCalc_);
  TXDataSet::EnableControls();
}

// ---------------------------------------------------------------------------
// TXStoredProc

TXStoredProc::TXStoredProc(QObject* owner) : TXDataSet(owner) {
  SetOptions(poRetainServerOrder);
  IDataSet()->SetCommandType(ctStoredProc);
  SetReadOnly(true);
}

// Finds a parameter whichever prefix the caller or the procedure uses. "@Codice" is cut to
// "Codice", which matches "Codice" or "@Codice" in either case; on Oracle "v_" is dropped and
// matched likewise. Returns null when none fits.
TXParam* TXStoredProc::ParamByName(const QString& nome) const {
  const TXDatabase* db = Database();
  const bool oracle = db && db->TipoDataBase() == tdbOracle;
  QString name = nome;
  if (name.startsWith(QLatin1Char('@'))) {
    name = name.mid(1);
  } else if (oracle && name.toLower().startsWith(QLatin1String("v_"))) {
    name = name.mid(2);
  }
  for (const auto& p : IDataSet()->Params()) {
    const QString& n = p->Name();
    if (n.compare(name, Qt::CaseInsensitive) == 0 || n.compare(QLatin1Char('@') + name, Qt::CaseInsensitive) == 0 ||
        (oracle && n.compare(QStringLiteral("v_") + name, Qt::CaseInsensitive) == 0)) {
      return p.get();
    }
  }
  return nullptr;
}

// Opens without the text conversion, dictionary and labels of a query; only the field sizes are
// checked.
void TXStoredProc::InternalOpen() {
  TXDataSet::InternalOpen();
  ControllaDimensioniCampi();
}

int TXStoredProc::ExecProc() {
  for (const auto& p : Params()) {
    // Date parameters are sent as timestamps, as in TXQuery::ExecSQL, and the retyping stays on
    // the parameters after the call.
    if (p->DataType() == ftDate || p->DataType() == ftDateTime) p->SetDataType(ftTimeStamp);
  }
  rowsAffected_ = IDataSet()->ExecSQL();
  return rowsAffected_;
}

void TXStoredProc::DisableControls() {
  // As in TXQuery, the setting is saved before it is switched off, and only by the outermost call.
  if (!ControlsDisabled()) {
    saveAutoCalc_ = AutoCalcFields();
    SetAutoCalcFields(false);
  }
  TXDataSet::DisableControls();
}

void TXStoredProc::EnableControls() {
  SetAutoCalcFields(saveAutoCalc_);
  TXDataSet::EnableControls();
}
