// The synchronisation events: the selection by event, days and outcome
// without a window, then the view opened from its choice and run.
#include "AgentiViewsFixture.h"
#include "agents/views/ViewsMessages.h"
#include "agents/views/XzqvAgentiDMEventiLog.h"
#include "agents/views/XzqvAgentiViewEventiLog.h"
#include "framework/controls/KDBEdit.h"
#include "framework/controls/KDBFieldControls.h"
#include "framework/controls/KDBGridModel.h"
#include "framework/controls/KDBGriglia.h"
#include "framework/controls/KPageControl.h"
#include "framework/data/XFields.h"
#include "framework/data/XMemTable.h"
#include "framework/data/XQuery.h"
#include "framework/shell/KMessages.h"

#include <QPushButton>

using namespace agentiviews;

// Fixture for the log of synchronisation events. Each run starts from the same four rows, three of
// MOBIL with outcomes 0, 2 and 1 and one of ALTRO, so the expected counts, row order and colours
// can be traced by hand. One test works on the data module alone through Rows; the other opens the
// view and presses its button.
class EventiLogTest : public AgentiViewsFixture {
 protected:
  void SetUp() override {
    AgentiViewsFixture::SetUp();
    if (!company) return;
    company->ExecSQL("DELETE FROM EventiLog");
    // Both events need a row in EventiAppl for their description. A row already present is kept
    // with its own text, and only a missing one is inserted.
    for (const char* e : {"MOBIL", "ALTRO"})
      if (N("SELECT COUNT(*) FROM EventiAppl WHERE IdEvento = :E", {{"E", e}}) == 0)
        company->ExecSQL("INSERT INTO EventiAppl ( IdEvento, DsEvento ) VALUES ( :E, :D )",
                         {{"E", e}, {"D", QString("Evento ") + e}});
    Add("MOBIL", QDateTime(QDate(2026, 3, 14), QTime(10, 0)), 0, "Sincronizzazione del 14");
    // One minute before midnight on purpose: an upper bound compared as midnight of the 15th would
    // lose this row.
    Add("MOBIL", QDateTime(QDate(2026, 3, 15), QTime(23, 59)), 2, "Sincronizzazione del 15 con errori");
    Add("MOBIL", QDateTime(QDate(2026, 3, 16), QTime(8, 0)), 1, "Sincronizzazione del 16 con avvisi");
    Add("ALTRO", QDateTime(QDate(2026, 3, 15), QTime(9, 0)), 0, "Un altro evento");
    UtenteCorrente().ScelteABL << "XZQV1";
  }
  void Add(const char* evento, const QDateTime& data, int stato, const char* log) {
    company->ExecSQL("INSERT INTO EventiLog ( IdEvento, Data, FlStato, Log ) VALUES ( :E, :D, :S, :L )",
                     {{"E", evento}, {"D", data}, {"S", stato}, {"L", log}});
  }
  // The rows the selection finds for the parameters given.
  int Rows(TDMXzqvAgentiEventiLog& dm, const QDate& da, const QDate& a, int stato) {
    // The parameters are opened again on each call, then overwritten except for IdEvento. The
    // event therefore stays the module's own: MOBIL at first, ALTRO after InitForm("ALTRO").
    dm.ApriParametri();
    TXMemTable* p = dm.tPars();
    // An invalid date stands for an open bound and clears the field, so no date is left from the
    // previous case.
    if (da.isValid())
      p->FieldByName("DataDa")->SetAsDateTime(QDateTime(da, QTime(0, 0)));
    else
      p->FieldByName("DataDa")->Clear();
    if (a.isValid())
      p->FieldByName("DataA")->SetAsDateTime(QDateTime(a, QTime(0, 0)));
    else
      p->FieldByName("DataA")->Clear();
    p->FieldByName("FlStato")->SetAsInteger(stato);
    // A selection that reports false counts as 0, the same as one without rows.
    return dm.Seleziona() ? dm.qSel()->RecordCount() : 0;
  }
};

TEST_P(EventiLogTest, SelectionByDaysAndOutcome) {
  TDMXzqvAgentiEventiLog dm(nullptr, company.get());
  dm.ApriParametri();
  EXPECT_EQ(dm.tPars()->FieldByName("IdEvento")->AsString(), "MOBIL");
  EXPECT_EQ(dm.tPars()->FieldByName("FlStato")->AsInteger(), -99);
  struct Caso {
    QDate da, a;
    int stato, righe;
  };
  // The rows fall on the 14th, 15th and 16th. Up to the 15th gives 2, the 15th alone gives 1
  // because the ALTRO row of that day belongs to another event, and -99 lets all the outcomes
  // through.
  const Caso casi[] = {
      {{}, {}, -99, 3},
      {{}, QDate(2026, 3, 15), -99, 2},  // the 23:59 row of the 15th included
      {QDate(2026, 3, 15), QDate(2026, 3, 15), -99, 1},
      {QDate(2026, 3, 16), {}, -99, 1},
      {{}, {}, 2, 1},
      {QDate(2026, 3, 17), {}, -99, 0},
  };
  for (const Caso& c : casi)
    EXPECT_EQ(Rows(dm, c.da, c.a, c.stato), c.righe)
        << c.da.toString().toStdString() << " " << c.a.toString().toStdString() << " " << c.stato;
  // The last case found nothing, so the selection is run again with open bounds before its rows
  // are read.
  Rows(dm, {}, {}, -99);
  TXQuery* q = dm.qSel();
  q->First();
  EXPECT_EQ(q->FieldByName("_DsStato")->AsString(), "Completato");
  EXPECT_EQ(q->FieldByName("DsEvento")->AsString(), "Evento MOBIL");
  // Rows come by date: the 14th has outcome 0, the 15th outcome 2.
  q->Next();
  EXPECT_EQ(q->FieldByName("_DsStato")->AsString(), "Terminato con errori");
  dm.InitForm("ALTRO");
  EXPECT_EQ(Rows(dm, {}, {}, -99), 1);
}

TEST_P(EventiLogTest, TheViewAsksRunsAndColoursTheRows) {
  Scegli("XZQV1");
  auto* v = dynamic_cast<TFXzqvAgentiViewEventiLog*>(Attiva());
  ASSERT_TRUE(v) << Shown().join("|").toStdString();
  EXPECT_EQ(v->windowTitle(), "Analisi Eventi  Sincronizzazioni");
  EXPECT_EQ(v->IdEvento->text(), "MOBIL");
  EXPECT_EQ(v->KPageControl->currentWidget(), v->tsParametri);

  // The answer is queued before the click because the question is asked while the click is being
  // handled. With No the query is not opened.
  messages.presenter->QueueAnswer(mrNo);
  v->btEsegui->click();
  EXPECT_EQ(Shown(), QStringList{"Conferma selezione ? "});
  EXPECT_FALSE(v->DM->qSel()->Active());

  messages.presenter->Clear();
  messages.presenter->QueueAnswer(mrYes);
  v->btEsegui->click();
  EXPECT_EQ(v->KPageControl->currentWidget(), v->tsRisultati);
  TKDBGridModel* m = v->grDati->Model();
  ASSERT_EQ(m->rowCount(), 3);
  const int stato = v->grDati->IndiceColonna("_DsStato");
  ASSERT_GE(stato, 0);
  EXPECT_EQ(m->data(m->index(0, stato), Qt::DisplayRole).toString(), "Completato");
  // The colours follow the row order, whose outcomes are 0, 2 and 1: yellow for warnings comes
  // last, after red for errors.
  const QColor colori[] = {Qt::green, Qt::red, Qt::yellow};
  // The background is read on column 0, not on the outcome column, so the colour is seen to reach
  // beyond the cell it depends on.
  for (int r = 0; r < 3; ++r)
    EXPECT_EQ(m->data(m->index(r, 0), Qt::BackgroundRole).value<QBrush>().color(), colori[r]) << r;

  // An empty range: the message, and the page stays.
  v->KPageControl->setCurrentWidget(v->tsParametri);
  // Later than the newest row of 2026, with the upper bound left as it was.
  v->DM->tPars()->FieldByName("DataDa")->SetAsDateTime(QDateTime(QDate(2027, 1, 1), QTime(0, 0)));
  messages.presenter->Clear();
  messages.presenter->QueueAnswer(mrYes);
  v->btEsegui->click();
  EXPECT_EQ(Shown().last(), viewsmsg::kNessunDatoNeiLimiti);
  EXPECT_EQ(v->KPageControl->currentWidget(), v->tsParametri);
}

TAVO_INSTANTIATE_BACKENDS(EventiLogTest);
