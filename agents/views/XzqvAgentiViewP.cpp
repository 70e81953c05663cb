/*
 * Gives the parameter print forms their common base and turns parameter values into SQL
 * conditions. The constructor ties the in-memory tParam to DSMain, and FormCreate opens it and
 * puts it into edit, so the controls made by Edit and Spunta write into its record. btEseguiClick
 * then calls StampaReport with the buttons disabled. TestoParametro, InteroParametro and
 * DataParametro read the values back, and EseguiReport runs a report with a finished where text.
 */
#include "agents/views/XzqvAgentiViewP.h"

#include "framework/controls/KDBEdit.h"
#include "framework/controls/KDBFieldControls.h"
#include "framework/data/XDataSet.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFieldReads.h"
#include "framework/data/XFields.h"
#include "framework/printing/ZT4ReportB.h"
#include "framework/shell/KUTFunctions.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

// Joins the conditions in list order, leaving out those without a value; if none has one the
// result is empty. The value is appended directly to condizione, which must therefore end with its
// operator. A TestoSemplice condition "Citta=" with the value L'Aquila becomes Citta='L''Aquila'.
QString CostruisciCondizioniStampa(const TXDatabase& db, const QList<TCondizioneParametro>& condizioni) {
  static const QString kAnd = QStringLiteral(" AND ");
  QString testo;
  for (const TCondizioneParametro& c : condizioni) {
    switch (c.tipo) {
      case TCondizioneParametro::Testo: {
        const QString v = c.valore.toString();
        if (!v.isEmpty()) testo += c.condizione + db.LetteraleSQLUnicode(v) + kAnd;
        break;
      }
      case TCondizioneParametro::TestoSemplice: {
        QString v = c.valore.toString();
        if (!v.isEmpty()) testo += c.condizione + u'\'' + v.replace(u'\'', QStringLiteral("''")) + u'\'' + kAnd;
        break;
      }
      case TCondizioneParametro::Numero: {
        // A null or non-numeric value converts to 0 and is left out like a real 0, so a Numero
        // condition cannot ask for zero.
        const qlonglong n = c.valore.toLongLong();
        if (n != 0) testo += c.condizione + QString::number(n) + kAnd;
        break;
      }
      case TCondizioneParametro::Data: {
        // A null or unreadable date converts to an invalid QDateTime and adds nothing.
        const QDateTime d = c.valore.toDateTime();
        if (d.isValid()) testo += c.condizione + db.FormatDataSQL(d) + kAnd;
        break;
      }
    }
  }
  // Each condition brings its own " AND ", so one is left over at the end: "A=1 AND B=2 AND "
  // loses its last 5 characters and becomes "A=1 AND B=2".
  if (testo.endsWith(kAnd)) testo.chop(kAnd.size());
  return testo;
}

// The list is built at the first call and lives until the program ends, so the reference may be
// kept.
const QList<TIstanzaStampaParametri>& IstanzeStampaParametri() {
  static const QList<TIstanzaStampaParametri> istanze = {
      {"TFXzqvAgentiViewPClienti", "Stampa clienti", "SFvb0104d", "TfXzqvAgentiStampaClienti", "XZQVAGENTI0104D"},
      {"TFXzqvAgentiViewPAgenti", "Stampa agenti", "SFvb0105d", "TfXzqvAgentiStampaAgenti", "XZQVAGENTI0105D"},
      {"TFXzqvAgentiViewPGiriVisitaAgenti", "Stampa schema documenti", "SFvb0106d",
       "TfXzqvAgentiStampaGiriVisitaAgenti", "XZQVAGENTI0106D"},
      {"TFXzqvAgentiViewPSchemiDocumento", "Stampa schema documenti", "sfvb0110d", "TfXzqvAgentiStampaSchemiDocumento",
       "XZQVAGENTI0110D"},
      {"TFXzqvAgentiViewPMessaggi", "Stampa messaggi", "sfvb0111d", "TfXzqvAgentiStampaMessaggi", "XZQVAGENTI0111D"},
      {"TFXzqvAgentiViewPSostituzioneAgenti", "Stampa sostituzioni", "sfvb0112d",
       "TfXzqvAgentiStampaSostituzioneAgenti", "XZQVAGENTI0112D"},
  };
  return istanze;
}

// database_ is set before the body runs because Database() is already needed here; with a null
// database and no GlobalDatabase the constructor throws.
TFXzqvAgentiViewPBase::TFXzqvAgentiViewPBase(const QString& caption, const QString& tabellaMemoria,
                                             TXDatabase* database, QWidget* owner)
    : TFDBChildPars(owner), database_(database) {
  setWindowTitle(caption);
  tParam.SetName(QStringLiteral("tParam"));
  tParam.SetDatabase(&Database());
  tParam.SetTableName(tabellaMemoria);
  DSMain()->SetDataSet(&tParam);
  spDimW->setGeometry(0, 0, 520, 240);
}

TFXzqvAgentiViewPBase::~TFXzqvAgentiViewPBase() {
  // The forms' handlers reach members already gone; the parameter controls
  // let go of DSMain before it and the table go.
  DSMain()->OnDataChange = nullptr;
  delete PannelloParametri;
  PannelloParametri = nullptr;
  DSMain()->SetDataSet(nullptr);
}

TXDatabase& TFXzqvAgentiViewPBase::Database() const {
  if (database_) return *database_;
  if (TXDatabase* db = BRVSession().GetDatabaseByName(QStringLiteral("GlobalDatabase"))) return *db;
  throw XException(QStringLiteral("Database 'GlobalDatabase' non trovato!"));
}

// Opens the table only if it is closed and starts the edit only from browse, so a record already
// in edit is left alone.
void TFXzqvAgentiViewPBase::FormCreate() {
  TFDBChildPars::FormCreate();
  if (!tParam.Active()) tParam.Open();
  if (tParam.State() == dsBrowse) tParam.Edit();
}

void TFXzqvAgentiViewPBase::btEseguiClick() {
  TFDBChildPars::btEseguiClick();
  // The edit in progress reaches the record.
  if (QWidget* f = focusWidget()) f->clearFocus();
  btEsegui->setEnabled(false);
  btChiudi->setEnabled(false);
  // The destructor of this local gives the buttons back on every way out, including an exception
  // from StampaReport. It holds a plain pointer, so the form must outlive the call.
  struct Riabilita {
    TFXzqvAgentiViewPBase* v;
    ~Riabilita() {
      v->btEsegui->setEnabled(true);
      v->btChiudi->setEnabled(true);
    }
  } riabilita{this};
  StampaReport();
}

// The query is set before the report layout, and a false from ImpostaQuery ends the run with
// nothing printed. Whether it is a preview comes from the form's Anteprima.
void TFXzqvAgentiViewPBase::EseguiReport(TfZT4ReportB& report, const QString& where) {
  report.InitReport(nullptr);
  if (!report.ImpostaQuery(report.qMain, 0, where, QString())) return;
  report.ImpostaReport(QString());
  report.EseguiStampa(Anteprima, false);
}

// The trim turns a value of blanks into an empty text, which CostruisciCondizioniStampa leaves
// out.
QString TFXzqvAgentiViewPBase::TestoParametro(const char* campo) const {
  return TestoCampoSeAperto(&tParam, QLatin1String(campo)).trimmed();
}

int TFXzqvAgentiViewPBase::InteroParametro(const char* campo) const {
  return InteroCampoSeAperto(&tParam, QLatin1String(campo));
}

// A closed table, an unknown field and a null value all give an invalid QDateTime, which
// CostruisciCondizioniStampa takes as no condition.
QDateTime TFXzqvAgentiViewPBase::DataParametro(const char* campo) const {
  const TXField* f = tParam.Active() ? tParam.FindField(QLatin1String(campo)) : nullptr;
  return f && !f->IsNull() ? f->AsDateTime() : QDateTime();
}

QFormLayout* TFXzqvAgentiViewPBase::Righe() {
  // Made at the first row: the forms that lay out their own panel have none.
  if (!righe_) righe_ = new QFormLayout(PannelloParametri);
  return righe_;
}

// The edit sits in a small row widget of its own, with a stretch after it, to leave room for a
// label beside it. ultimaRiga_ remembers that widget for Descrizione.
TKDBEdit* TFXzqvAgentiViewPBase::Edit(const QString& caption, const QString& campo, int larghezza) {
  auto* riga = new QWidget(PannelloParametri);
  auto* h = new QHBoxLayout(riga);
  h->setContentsMargins(0, 0, 0, 0);
  auto* e = new TKDBEdit(riga);
  e->setObjectName(QStringLiteral("ed") + campo);
  e->setFixedWidth(larghezza);
  e->SetDataSource(DSMain());
  e->SetDataField(campo);
  h->addWidget(e);
  h->addStretch(1);
  Righe()->addRow(caption, riga);
  ultimaRiga_ = riga;
  return e;
}

// Call it after Edit: the label goes into the row of the last one. Index 1 puts it between the
// edit at 0 and the stretch. Spunta does not move ultimaRiga_, so a call after Spunta still
// reaches the last Edit row.
QLabel* TFXzqvAgentiViewPBase::Descrizione(const QString& nome) {
  auto* l = new QLabel(ultimaRiga_);
  l->setObjectName(nome);
  l->setMinimumWidth(200);
  static_cast<QHBoxLayout*>(ultimaRiga_->layout())->insertWidget(1, l, 1);
  return l;
}

// The field receives the texts "1" and "0". The caption belongs to the box itself, so the form row
// has an empty label and the box lines up with the edits.
TKDBCheckBox* TFXzqvAgentiViewPBase::Spunta(const QString& caption, const QString& campo) {
  auto* c = new TKDBCheckBox(caption, PannelloParametri);
  c->setObjectName(QStringLiteral("cb") + campo);
  c->ValueChecked = QStringLiteral("1");
  c->ValueUnchecked = QStringLiteral("0");
  c->SetDataSource(DSMain());
  c->SetDataField(campo);
  Righe()->addRow(QString(), c);
  return c;
}

// The description is only an aid, so an error in the lookup, a missing database included, clears
// the label and does not reach the caller.
void TFXzqvAgentiViewPBase::Descrivi(QLabel* label, const QString& sql, const QVariantMap& params) {
  try {
    label->setText(Database().ScalarValue(sql, params).toString());
  } catch (const std::exception&) {
    label->clear();
  }
}
