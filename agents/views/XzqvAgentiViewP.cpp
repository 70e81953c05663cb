#include "agents/views/XzqvAgentiViewP.h"

#include "framework/data/XDataSet.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/printing/ZT4ReportB.h"
#include "framework/shell/KUTFunctions.h"

#include <QPushButton>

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
        const qlonglong n = c.valore.toLongLong();
        if (n != 0) testo += c.condizione + QString::number(n) + kAnd;
        break;
      }
      case TCondizioneParametro::Data: {
        const QDateTime d = c.valore.toDateTime();
        if (d.isValid()) testo += c.condizione + db.FormatDataSQL(d) + kAnd;
        break;
      }
    }
  }
  if (testo.endsWith(kAnd)) testo.chop(kAnd.size());
  return testo;
}

const QList<TIstanzaStampaParametri>& IstanzeStampaParametri() {
  static const QList<TIstanzaStampaParametri> istanze = {
      {"TFXzqvAgentiViewPClienti", "Stampa clienti", "SFvb0104d", "TfXzqvAgentiStampaClienti", "XZQVAGENTI0104D"},
      {"TFXzqvAgentiViewPAgenti", "Stampa agenti", "SFvb0105d", "TfXzqvAgentiStampaAgenti", "XZQVAGENTI0105D"},
      {"TFXzqvAgentiViewPGiriVisitaAgenti", "Stampa schema documenti", "SFvb0106d", "TfXzqvAgentiStampaGiriVisitaAgenti",
       "XZQVAGENTI0106D"},
      {"TFXzqvAgentiViewPSchemiDocumento", "Stampa schema documenti", "sfvb0110d", "TfXzqvAgentiStampaSchemiDocumento",
       "XZQVAGENTI0110D"},
      {"TFXzqvAgentiViewPMessaggi", "Stampa messaggi", "sfvb0111d", "TfXzqvAgentiStampaMessaggi", "XZQVAGENTI0111D"},
      {"TFXzqvAgentiViewPSostituzioneAgenti", "Stampa sostituzioni", "sfvb0112d",
       "TfXzqvAgentiStampaSostituzioneAgenti", "XZQVAGENTI0112D"},
  };
  return istanze;
}

TFXzqvAgentiViewPBase::TFXzqvAgentiViewPBase(const QString& caption, const QString& tabellaMemoria,
                                             TXDatabase* database, QWidget* owner)
    : TFDBChildPars(owner), database_(database) {
  setWindowTitle(caption);
  tParam.SetName(QStringLiteral("tParam"));
  tParam.SetDatabase(&Database());
  tParam.SetTableName(tabellaMemoria);
  DSMain()->SetDataSet(&tParam);
}

TFXzqvAgentiViewPBase::~TFXzqvAgentiViewPBase() {
  // The parameter controls let go of DSMain before it and the table go.
  delete PannelloParametri;
  PannelloParametri = nullptr;
  DSMain()->SetDataSet(nullptr);
}

TXDatabase& TFXzqvAgentiViewPBase::Database() const {
  if (database_) return *database_;
  if (TXDatabase* db = BRVSession().GetDatabaseByName(QStringLiteral("GlobalDatabase"))) return *db;
  throw XException(QStringLiteral("Database 'GlobalDatabase' non trovato!"));
}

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
  struct Riabilita {
    TFXzqvAgentiViewPBase* v;
    ~Riabilita() {
      v->btEsegui->setEnabled(true);
      v->btChiudi->setEnabled(true);
    }
  } riabilita{this};
  StampaReport();
}

void TFXzqvAgentiViewPBase::EseguiReport(TfZT4ReportB& report, const QString& where) {
  report.InitReport(nullptr);
  if (!report.ImpostaQuery(report.qMain, 0, where, QString())) return;
  report.ImpostaReport(QString());
  report.EseguiStampa(Anteprima, false);
}

QString TFXzqvAgentiViewPBase::TestoParametro(const char* campo) const {
  const TXField* f = tParam.Active() ? tParam.FindField(QLatin1String(campo)) : nullptr;
  return f ? f->AsString().trimmed() : QString();
}

int TFXzqvAgentiViewPBase::InteroParametro(const char* campo) const {
  const TXField* f = tParam.Active() ? tParam.FindField(QLatin1String(campo)) : nullptr;
  return f && !f->IsNull() ? f->AsInteger() : 0;
}
