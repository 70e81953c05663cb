/*
 * Selects rows of EventiLog for one event, with optional day bounds and an optional outcome. The
 * criteria live in a one-record memory table; Seleziona opens it, works out which criteria are
 * set, has TestoSelezione write a statement with just those clauses, then binds and opens the
 * query. The flags that shape the text must also govern the binding, since a clause left out has
 * no parameter. The event held in evento_ feeds the parameters both on a new record and whenever
 * they are opened, and the outcome texts come from the parameters' own value list.
 */
#include "agents/views/XzqvAgentiDMEventiLog.h"

#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XMemTable.h"
#include "framework/data/XQuery.h"
#include "framework/data/XSQLDataSet.h"

#include <QStringList>

namespace {

// A date-time as its day, the same way on both sides of a comparison.
QString GiornoSQL(TTipoDataBase kind, const QString& espressione) {
  // The column and the bound go through the same expression, so the time of day drops out on both.
  // In the default branch style 112 gives yyyymmdd: 5 March 2024 14:30 becomes 20240305, which
  // converts back to that day at midnight.
  switch (kind) {
    case tdbPostgreSQL: return QStringLiteral("CAST(") + espressione + QStringLiteral(" AS date)");
    case tdbSQLite:
    case tdbLocale: return QStringLiteral("date(") + espressione + QLatin1Char(')');
    default: return QStringLiteral("CONVERT(datetime, CONVERT(varchar, ") + espressione + QStringLiteral(", 112))");
  }
}

// A null or invalid date sets no bound, and the first day that counts is 31 December 1899.
bool DataImpostata(TXField* f) {
  if (!f || f->IsNull()) return false;
  const QDateTime d = f->AsDateTime();
  // The zero date of the parameters means no bound.
  return d.isValid() && d.date() > QDate(1899, 12, 30);
}

}  // namespace

TDMXzqvAgentiEventiLog::TDMXzqvAgentiEventiLog(QObject* owner, TXDatabase* database)
    : QObject(owner), database_(database) {
  setObjectName(QStringLiteral("DMXzqvAgentiEventiLog"));
  tPars_ = new TXMemTable(this);
  tPars_->SetName(QStringLiteral("tPars"));
  // Database() throws when no connection was given and "GlobalDatabase" is not found, so the
  // constructor can fail here.
  tPars_->SetDatabase(&Database());
  tPars_->SetTableName(QStringLiteral("bbas0164d"));
  // evento_ is read when the record is created, so an InitForm called before the opening takes
  // effect.
  tPars_->OnNewRecord = [this](TDataSet* ds) {
    if (TXField* f = ds->FindField(QStringLiteral("IdEvento"))) f->SetAsString(evento_);
  };
  qSel_ = new TXQuery(this);
  qSel_->SetName(QStringLiteral("qSel"));
  qSel_->SetSQLConnection(&Database());
  qSel_->AddField<TXStringField>(QStringLiteral("_DsStato"), 50)->SetFieldKind(fkCalculated);
  // A null outcome shows an empty text rather than the text of value 0.
  qSel_->OnCalcFields = [this](TDataSet* ds) {
    const TXField* stato = ds->FindField(QStringLiteral("FlStato"));
    ds->FieldByName(QStringLiteral("_DsStato"))
        ->SetAsString(stato && !stato->IsNull() ? DsStato(stato->AsInteger()) : QString());
  };
  qSel_->AfterOpen = [](TDataSet* ds) {
    for (TXField* f : ds->Fields()) f->SetVisible(true);
  };
}

TDMXzqvAgentiEventiLog::~TDMXzqvAgentiEventiLog() = default;

TXDatabase& TDMXzqvAgentiEventiLog::Database() const {
  if (database_) return *database_;
  TXDatabase* db = BRVSession().GetDatabaseByName(QStringLiteral("GlobalDatabase"));
  if (!db) throw XException(QStringLiteral("Database della ditta non disponibile!"));
  return *db;
}

// The event is rewritten at each call, while -99 is set only on a null outcome, so a choice
// already made survives the next Seleziona.
void TDMXzqvAgentiEventiLog::ApriParametri() {
  if (!tPars_->Active()) tPars_->Open();
  if (TXField* f = tPars_->FindField(QStringLiteral("IdEvento"))) f->SetAsString(evento_);
  if (TXField* f = tPars_->FindField(QStringLiteral("FlStato")))
    if (f->IsNull()) f->SetAsInteger(-99);
}

// The event is kept for a later opening and, if the parameters are already open, also written to
// the current record.
void TDMXzqvAgentiEventiLog::InitForm(const QString& IdEvento) {
  evento_ = IdEvento;
  if (tPars_->Active())
    if (TXField* f = tPars_->FindField(QStringLiteral("IdEvento"))) f->SetAsString(IdEvento);
}

QString TDMXzqvAgentiEventiLog::TestoSelezione(bool conDa, bool conA, bool conStato) const {
  const TTipoDataBase kind = Database().TipoDataBase();
  // The inner join leaves out log rows whose event has no entry in EventiAppl.
  QStringList sql{QStringLiteral("SELECT L.KLogEvento, L.IdEvento, L.Data, L.FlStato, L.Log, E.DsEvento"),
                  QStringLiteral("FROM EventiLog L"),
                  QStringLiteral("INNER JOIN EventiAppl E ON E.IdEvento = L.IdEvento"),
                  QStringLiteral("WHERE L.IdEvento = :IdEvento")};
  // Both bounds are inclusive: the same day in DataDa and DataA selects that whole day.
  if (conDa)
    sql << QStringLiteral("AND ") + GiornoSQL(kind, QStringLiteral("L.Data")) + QStringLiteral(" >= ") +
               GiornoSQL(kind, QStringLiteral(":DataDa"));
  if (conA)
    sql << QStringLiteral("AND ") + GiornoSQL(kind, QStringLiteral("L.Data")) + QStringLiteral(" <= ") +
               GiornoSQL(kind, QStringLiteral(":DataA"));
  if (conStato) sql << QStringLiteral("AND L.FlStato = :FlStato");
  // KLogEvento settles the order of rows with the same Data.
  sql << QStringLiteral("ORDER BY L.Data, L.KLogEvento");
  return sql.join(QLatin1Char('\n'));
}

bool TDMXzqvAgentiEventiLog::Seleziona() {
  ApriParametri();
  if (tPars_->State() == dsEdit || tPars_->State() == dsInsert) tPars_->UpdateRecord();
  TXField* da = tPars_->FieldByName(QStringLiteral("DataDa"));
  TXField* a = tPars_->FieldByName(QStringLiteral("DataA"));
  TXField* stato = tPars_->FieldByName(QStringLiteral("FlStato"));
  const bool conDa = DataImpostata(da), conA = DataImpostata(a);
  const bool conStato = !stato->IsNull() && stato->AsInteger() != -99;
  qSel_->Close();
  // The text must be set before the binding below, because it decides which parameters exist.
  qSel_->SetSQLText(TestoSelezione(conDa, conA, conStato));
  qSel_->ParamByName(QStringLiteral("IdEvento"))
      ->SetAsString(tPars_->FieldByName(QStringLiteral("IdEvento"))->AsString());
  if (conDa)
    qSel_->ParamByName(QStringLiteral("DataDa"))->SetAsDateTime(QDateTime(da->AsDateTime().date(), QTime(0, 0)));
  if (conA) qSel_->ParamByName(QStringLiteral("DataA"))->SetAsDateTime(QDateTime(a->AsDateTime().date(), QTime(0, 0)));
  if (conStato) qSel_->ParamByName(QStringLiteral("FlStato"))->SetAsInteger(stato->AsInteger());
  qSel_->Open();
  return !qSel_->IsEmpty();
}

// The list holds entries "value=text" separated by character 1. The split is at the first equals
// sign, so the text may hold others; a value not in the list gives an empty string.
QString TDMXzqvAgentiEventiLog::DsStato(int stato) const {
  const QString lista = tPars_->GetListaValori(QStringLiteral("FlStato"));
  const QString valore = QString::number(stato);
  for (const QString& voce : lista.split(QChar(1))) {
    const int eq = voce.indexOf(QLatin1Char('='));
    if (eq >= 0 && voce.left(eq).trimmed() == valore) return voce.mid(eq + 1);
  }
  return QString();
}

QColor TDMXzqvAgentiEventiLog::ColoreStato(int stato) {
  switch (stato) {
    case 0: return QColor(Qt::green);
    case 1: return QColor(Qt::yellow);
    case 2: return QColor(Qt::red);
    default: return QColor();
  }
}

QString TDMXzqvAgentiEventiLog::DsEvento(const QString& evento) {
  return Database()
      .ScalarValue(QStringLiteral("SELECT DsEvento FROM EventiAppl WHERE IdEvento = :IdEvento"),
                   {{QStringLiteral("IdEvento"), evento}})
      .toString();
}
