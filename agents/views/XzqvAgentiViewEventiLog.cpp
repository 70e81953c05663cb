/*
 * Runs a log search in two steps over one data module. The edits of the parameters page are bound
 * through DSMain to tPars, Seleziona then runs the selection, and risultati_ hands qSel to both
 * the grid and the memo, so the memo shows the text of the grid's current row. FormCreate must
 * open the parameters before the outcome list and the event description are read. EseguiSelezione
 * picks the page to show from what Seleziona returns.
 */
#include "agents/views/XzqvAgentiViewEventiLog.h"
#include "agents/views/ViewsMessages.h"

#include "agents/views/XzqvAgentiDMEventiLog.h"
#include "agents/views/RecordRows.h"
#include "agents/views/XzqvAgentiViewArchiviMinori.h"
#include "agents/views/XzqvAgentiViste.h"
#include "framework/controls/KCtrlsRules.h"
#include "framework/controls/KDBEdit.h"
#include "framework/controls/KDBFieldControls.h"
#include "framework/controls/KDBGridModel.h"
#include "framework/controls/KDBGriglia.h"
#include "framework/controls/KPageControl.h"
#include "framework/data/XDataSet.h"
#include "framework/data/XFields.h"
#include "framework/data/XMemTable.h"
#include "framework/data/XQuery.h"
#include "framework/shell/KMessages.h"

#include <QLabel>
#include <QVBoxLayout>

TFXzqvAgentiViewEventiLog::TFXzqvAgentiViewEventiLog(QWidget* owner) : TFDBChildParsPage(owner) {
  setWindowTitle(QStringLiteral("Analisi Eventi  Sincronizzazioni"));
  DM = new TDMXzqvAgentiEventiLog(this);
  DSMain()->SetDataSet(DM->tPars());
  TSchedaCampi s(PannelloParametri, DSMain());
  IdEvento = s.Edit(QStringLiteral("Evento"), QStringLiteral("IdEvento"), 60);
  _DsEvento = s.Descrizione(QStringLiteral("_DsEvento"));
  DataDa = s.Edit(QStringLiteral("Da data"), QStringLiteral("DataDa"), 100);
  DataA = s.Edit(QStringLiteral("A data"), QStringLiteral("DataA"), 100);
  FlStato = s.Lista(QStringLiteral("Esito:"), QStringLiteral("FlStato"), DM->tPars()->GetListaValori("FlStato"));
  s.Griglia()->setRowStretch(s.riga, 1);

  risultati_ = std::make_unique<TXDataSource>(DM->qSel());
  auto* r = new QVBoxLayout(tsRisultati);
  grDati = new TKDBGriglia(tsRisultati);
  grDati->setObjectName(QStringLiteral("grDati"));
  grDati->SetDataSource(risultati_.get());
  grDati->SetColonne(
      {{QStringLiteral("Data"), 150}, {QStringLiteral("_DsStato"), 180}, {QStringLiteral("KLogEvento"), 80}});
  // Green for a run without errors, yellow with warnings, red with errors.
  grDati->Model()->ColoreRiga = [this](int riga) {
    // A null FlStato must be caught before toInt(), which would turn it into 0 and give the row
    // the colour of a real outcome. Such a row gets an invalid QColor instead.
    const QVariant stato = grDati->Model()->ValoreCampo(riga, QStringLiteral("FlStato"));
    return stato.isValid() && !stato.isNull() ? TDMXzqvAgentiEventiLog::ColoreStato(stato.toInt()) : QColor();
  };
  r->addWidget(grDati, 2);
  Log = new TKDBMemo(tsRisultati);
  Log->setObjectName(QStringLiteral("Log"));
  Log->setReadOnly(true);
  Log->SetDataSource(risultati_.get());
  Log->SetDataField(QStringLiteral("Log"));
  r->addWidget(Log, 1);
}

TFXzqvAgentiViewEventiLog::~TFXzqvAgentiViewEventiLog() {
  // Unlinks the source from qSel while both objects still exist.
  if (risultati_) risultati_->SetDataSet(nullptr);
}

void TFXzqvAgentiViewEventiLog::FormCreate() {
  TFDBChildParsPage::FormCreate();
  DM->ApriParametri();
  // The outcomes come from the parameters' descriptor, read once they are open.
  if (FlStato->Values().isEmpty()) {
    // Reached only while the combo has no values, so a list that is already there is kept. If the
    // descriptor cannot be split, the combo stays as it is.
    QStringList valori, voci;
    if (DividiListaValori(DM->tPars()->GetListaValori(QStringLiteral("FlStato")), valori, voci)) {
      FlStato->SetItems(voci);
      FlStato->SetValues(valori);
    }
  }
  _DsEvento->setText(DM->DsEvento(DM->tPars()->FieldByName(QStringLiteral("IdEvento"))->AsString()));
  KPageControl->setCurrentWidget(tsParametri);
}

void TFXzqvAgentiViewEventiLog::InitForm(const QString& IdEvento, const QString& Titolo) {
  DM->InitForm(IdEvento);
  if (!Titolo.isEmpty()) setWindowTitle(Titolo);
  // FormCreate has already described the event that was in the parameters, so the label is set
  // again here for the new one.
  _DsEvento->setText(DM->DsEvento(IdEvento));
}

void TFXzqvAgentiViewEventiLog::btEseguiClick() {
  TFDBChildParsPage::btEseguiClick();
  // The question comes after the base's own click handling, and answering No leaves both the page
  // and the previous results untouched.
  if (MostraMessaggio(QStringLiteral("Conferma selezione ? "), mtConfirmation, {mbYes, mbNo}) == mrNo) return;
  EseguiSelezione();
}

void TFXzqvAgentiViewEventiLog::EseguiSelezione() {
  if (DM->Seleziona()) {
    KPageControl->setCurrentWidget(tsRisultati);
  } else {
    MostraMessaggio(viewsmsg::kNessunDatoNeiLimiti, mtInformation, {mbOK});
    // With no rows found the user is taken back to the parameters, where the limits can be
    // changed.
    KPageControl->setCurrentWidget(tsParametri);
  }
}

void RegistraVistaEventiLog() {
  RegistraVistaAgentiDBSeManca(QStringLiteral("TFXzqvAgentiViewEventiLog"),
                               [] { return XCreaVista<TFXzqvAgentiViewEventiLog>(); });
}
