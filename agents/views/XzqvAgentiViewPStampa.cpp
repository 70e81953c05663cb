/*
 * Runs a parameter form for list prints: an in-memory table holds the parameters, bound controls
 * edit them, and btEseguiClick starts the print. Derived forms build their fields with Edit,
 * Descrizione and Spunta, and read them back through Testo, Intero and Data in Condizioni.
 * StampaReport then creates the report, passes it the options, sets its query and prints.
 * TCondizioniStampa collects the WHERE parts and skips empty values, which is why the readers
 * return an empty text, 0 or an invalid date for a missing value.
 */
#include "agents/views/XzqvAgentiViewPStampa.h"

#include "framework/controls/KDBEdit.h"
#include "framework/controls/KDBFieldControls.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/printing/ZT4ReportB.h"
#include "framework/shell/KUTFunctions.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <memory>

namespace {
// A given database wins over the session's 'GlobalDatabase'. The constructor binds the result to a
// reference, so finding neither must throw.
TXDatabase& DittaDi(TXDatabase* ditta) {
  if (ditta) return *ditta;
  if (TXDatabase* db = BRVSession().GetDatabaseByName(QStringLiteral("GlobalDatabase"))) return *db;
  throw XException(QStringLiteral("Database 'GlobalDatabase' non trovato!"));
}
}  // namespace

void TCondizioniStampa::Testo(const QString& condizione, const QString& valore) {
  if (!valore.isEmpty()) parti_ << condizione + db_.LetteraleSQLUnicode(valore);
}

// Quotes are doubled on a copy, leaving the caller's value alone: O'Neil becomes 'O''Neil'.
void TCondizioniStampa::TestoSemplice(const QString& condizione, const QString& valore) {
  if (!valore.isEmpty()) parti_ << condizione + u'\'' + QString(valore).replace(u'\'', QStringLiteral("''")) + u'\'';
}

// 0 stands for "not filled", so this method can't express a condition on the value 0.
void TCondizioniStampa::Numero(const QString& condizione, int valore) {
  if (valore != 0) parti_ << condizione + QString::number(valore);
}

void TCondizioniStampa::Data(const QString& condizione, const QDate& valore) {
  if (valore.isValid()) parti_ << condizione + db_.FormatDataSQL(valore);
}

TXzqvAgentiVistaParametriStampa::TXzqvAgentiVistaParametriStampa(const QString& caption, const QString& tabellaParametri,
                                                                 TXDatabase* ditta)
    : ditta_(DittaDi(ditta)) {
  setWindowTitle(caption);
  tPars.SetName(QStringLiteral("tPars"));
  tPars.SetDatabase(&ditta_);
  tPars.SetTableName(tabellaParametri);
  DSMain()->SetDataSet(&tPars);
  form_ = new QFormLayout(PannelloParametri);
  spDimW->setGeometry(0, 0, 520, 240);
}

// tPars is a member and is destroyed before the base class part, so DSMain has to let go of it
// first.
TXzqvAgentiVistaParametriStampa::~TXzqvAgentiVistaParametriStampa() { DSMain()->SetDataSet(nullptr); }

void TXzqvAgentiVistaParametriStampa::FormCreate() {
  TFDBChildPars::FormCreate();
  if (!tPars.Active()) tPars.Open();
  // The controls need a record to edit, so an empty table gets one.
  if (tPars.IsEmpty()) tPars.Append();
}

TKDBEdit* TXzqvAgentiVistaParametriStampa::Edit(const QString& caption, const QString& campo, int larghezza) {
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
  form_->addRow(caption, riga);
  ultimo_ = riga;
  return e;
}

// Needs an earlier Edit, whose row ultimo_ points to. Spunta doesn't set ultimo_, so a description
// made after a check box still lands beside the last edit.
QLabel* TXzqvAgentiVistaParametriStampa::Descrizione(const QString& nome) {
  auto* l = new QLabel(ultimo_);
  l->setObjectName(nome);
  l->setMinimumWidth(200);
  // The row holds the edit at index 0 and the stretch at 1, so the label goes between them.
  static_cast<QHBoxLayout*>(ultimo_->layout())->insertWidget(1, l, 1);
  return l;
}

TKDBCheckBox* TXzqvAgentiVistaParametriStampa::Spunta(const QString& caption, const QString& campo) {
  auto* c = new TKDBCheckBox(caption, PannelloParametri);
  c->setObjectName(QStringLiteral("cb") + campo);
  c->ValueChecked = QStringLiteral("1");
  c->ValueUnchecked = QStringLiteral("0");
  c->SetDataSource(DSMain());
  c->SetDataField(campo);
  form_->addRow(QString(), c);
  return c;
}

QString TXzqvAgentiVistaParametriStampa::Testo(const QString& campo) const {
  const TXField* f = tPars.Active() ? tPars.FindField(campo) : nullptr;
  return f ? f->AsString().trimmed() : QString();
}

int TXzqvAgentiVistaParametriStampa::Intero(const QString& campo) const {
  const TXField* f = tPars.Active() ? tPars.FindField(campo) : nullptr;
  return f && !f->IsNull() ? f->AsInteger() : 0;
}

QDate TXzqvAgentiVistaParametriStampa::Data(const QString& campo) const {
  const TXField* f = tPars.Active() ? tPars.FindField(campo) : nullptr;
  return f && !f->IsNull() ? f->AsDateTime().date() : QDate();
}

void TXzqvAgentiVistaParametriStampa::Descrivi(QLabel* label, const QString& sql, const QVariantMap& params) {
  try {
    label->setText(ditta_.ScalarValue(sql, params).toString());
  } catch (const std::exception&) {
    label->clear();
  }
}

void TXzqvAgentiVistaParametriStampa::btEseguiClick() {
  // The focus moves to the button: the value being typed reaches the parameters.
  TFDBChildPars::btEseguiClick();
  btEsegui->setEnabled(false);
  btChiudi->setEnabled(false);
  // The destructor enables the buttons again on every way out, including an exception from
  // StampaReport.
  const struct Pulsanti {
    TXzqvAgentiVistaParametriStampa* v;
    ~Pulsanti() {
      v->btEsegui->setEnabled(true);
      v->btChiudi->setEnabled(true);
    }
  } pulsanti{this};
  StampaReport();
}

void TXzqvAgentiVistaParametriStampa::StampaReport() {
  const QString where = Condizioni();
  std::unique_ptr<TfZT4ReportB> report(CreaReport());
  OpzioniReport(report.get());
  report->InitReport(nullptr);
  // When the query can't be set nothing is printed, and the unique_ptr deletes the report.
  if (!report->ImpostaQuery(report->qMain, 0, where, QString())) return;
  report->ImpostaReport(QString());
  report->EseguiStampa(Anteprima, false);
}
