// The quick maintenance of the customers' mobile data: the selection and the
// registration without a window (creation, reset, a failure half-way), and
// the view opened from its choice and driven as a user would.
#include "AgentiViewsFixture.h"
#include "agents/views/ViewsMessages.h"
#include "agents/views/XzqvAgentiDMManutenzioneRapidaClienti.h"
#include "agents/views/XzqvAgentiViewManutenzioneRapidaClienti.h"
#include "framework/controls/KPageControl.h"
#include "framework/controls/kDBNav.h"
#include "framework/controls/KTastiFunzione.h"

#include <QAction>
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/kIMainFN.h"
#include "framework/controls/KDBGriglia.h"
#include <QImage>

#include <QPushButton>

using namespace agentiviews;

namespace {

QStringList Chiavi(const QList<TRigaManutenzioneRapida>& righe) {
  QStringList out;
  for (const auto& r : righe) out << r.IdConto + "/" + QString::number(r.IdDestinazione) + (r.FlSelez ? "*" : "");
  return out;
}

// Fails at the second row it writes.
class RegistrazioneGuasta : public TXzqvAgentiDMManutenzioneRapidaClienti {
 public:
  using TXzqvAgentiDMManutenzioneRapidaClienti::TXzqvAgentiDMManutenzioneRapidaClienti;
  int righe = 0;

 protected:
  void RegistraRiga(const TRigaManutenzioneRapida& r, const TDefaultManutenzioneRapida& v) override {
    if (++righe == 2) throw XException("Errore di scrittura simulato");
    TXzqvAgentiDMManutenzioneRapidaClienti::RegistraRiga(r, v);
  }
};

}  // namespace

class ManutenzioneRapidaTest : public AgentiViewsFixture {
 protected:
  void SetUp() override {
    AgentiViewsFixture::SetUp();
    if (!company) return;
    UtenteCorrente().ScelteABL << "XZQV5";
    valori.FlVariaPrezzi = 1;
    valori.FlVariaSconti = 1;
    valori.FlDocAbituale = 1;
    valori.IdCausaleDDT = "DV";
    valori.IdCausaleFAT = "FTV";
  }
  TDefaultManutenzioneRapida valori;
};

TEST_P(ManutenzioneRapidaTest, CreationListsOnlyTheMissingRows) {
  TXzqvAgentiDMManutenzioneRapidaClienti dm(*company);
  const auto righe = dm.Seleziona("", "", 1);
  EXPECT_EQ(Chiavi(righe), (QStringList{"C0002/1*", "C0003/0*", "C0004/0*", "C0005/0*", "C0005/1*", "C0006/0*"}));
  EXPECT_EQ(Chiavi(dm.Seleziona("C0001", "C0002", 1)), QStringList{"C0002/1*"});
  // Registering without a toggle creates them all with the defaults.
  EXPECT_EQ(dm.RegistraSelezione(righe, 1, false, valori), 6);
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVClienti WHERE FlVariaPrezzi = 1 AND FlVariaSconti = 1 AND FlDocAbituale = 1 "
              "AND IdCausale = 'FTV' AND (IdConto IN ('C0003', 'C0004', 'C0005', 'C0006') OR "
              "(IdConto = 'C0002' AND IdDestinazione = 1))"),
            6);
  EXPECT_TRUE(dm.Seleziona("", "", 1).isEmpty());
  // The registered office of C0001 is never listed.
  for (const auto& r : dm.Seleziona("", "", 0)) EXPECT_FALSE(r.IdConto == "C0001" && r.IdDestinazione == 2);
}

TEST_P(ManutenzioneRapidaTest, ResetChangesOnlyTheDefaultsAndRollsBackOnFailure) {
  TXzqvAgentiDMManutenzioneRapidaClienti dm(*company);
  auto righe = dm.Seleziona("C0001", "C0001", 0);
  EXPECT_EQ(Chiavi(righe), (QStringList{"C0001/0", "C0001/1"}));
  // Nothing ticked, nothing changed: nothing is written.
  EXPECT_EQ(dm.RegistraSelezione(righe, 0, false, valori), 0);
  righe[0].FlSelez = 1;
  EXPECT_EQ(dm.RegistraSelezione(righe, 0, true, valori), 1);
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVClienti WHERE IdConto = 'C0001' AND IdDestinazione = 0 AND FlDocAbituale = 1 "
              "AND IdCausale = 'FTV' AND FlVariaSconti = 1 AND IdGruppoCliente = 'G01' AND FlDomenica = 3 "
              "AND OraVisita02A = 18"),
            1);

  RegistrazioneGuasta guasta(*company);
  auto tutte = guasta.Seleziona("", "", 1);
  ASSERT_GE(tutte.size(), 2);
  EXPECT_THROW(guasta.RegistraSelezione(tutte, 1, false, valori), XException);
  EXPECT_FALSE(company->InTransaction());
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVClienti WHERE IdConto IN ('C0003', 'C0004', 'C0005', 'C0006')"), 0);
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVClienti WHERE IdConto = 'C0002' AND IdDestinazione = 1"), 0);
}

TEST_P(ManutenzioneRapidaTest, TheViewRunsSelectsAndRegisters) {
  SetOptions("SFVB", "01", "FlVariaPrezzi=1\r\nFlDocAbituale=0\r\nIdCausaleDDT=DV\r\n");
  Scegli("_XZQV5");
  auto* v = dynamic_cast<TFXzqvAgentiViewManutenzioneRapidaClienti*>(Attiva());
  ASSERT_TRUE(v) << Shown().join("|").toStdString();
  EXPECT_EQ(v->windowTitle(), "Manutenzione rapida clienti");
  EXPECT_EQ(v->Pagina(), 0);
  // The selection page is reached only through the run.
  EXPECT_FALSE(v->KPageControl->SelectPage(1));

  // An empty range: the message, the first page kept.
  v->tParam.FieldByName("FlCodAutom")->SetAsInteger(1);
  v->tParam.FieldByName("IdClienteDa")->SetAsString("Z");
  messages.presenter->QueueAnswer(mrYes);
  v->btEsegui->click();
  EXPECT_EQ(Shown(), (QStringList{"Conferma elaborazione ? ", "Nessun dato trovato"}));
  EXPECT_EQ(v->Pagina(), 0);

  messages.presenter->Clear();
  v->tParam.FieldByName("IdClienteDa")->SetAsString("");
  messages.presenter->QueueAnswer(mrYes);
  v->btEsegui->click();
  ASSERT_EQ(v->Pagina(), 1);
  EXPECT_EQ(v->Righe().size(), 6);
  EXPECT_EQ(TFXzqvAgentiViewManutenzioneRapidaClienti::ColoreRiga(false), QColor(Qt::red));
  EXPECT_EQ(TFXzqvAgentiViewManutenzioneRapidaClienti::ColoreRiga(true), QColor(Qt::black));
  // Untick the first, tick it again, untick all, tick all.
  v->InvertiSelezione();
  EXPECT_EQ(v->Righe()[0].FlSelez, 0);
  v->SelezionaTutti(false);
  for (const auto& r : v->Righe()) EXPECT_EQ(r.FlSelez, 0);
  v->SelezionaTutti(true);
  for (const auto& r : v->Righe()) EXPECT_EQ(r.FlSelez, 1);
  {
    // A selected row comes in the user's colours for selected rows; the text
    // black with mobile data, red without.
    v->InvertiSelezione();  // the current (first) row unticked
    v->gRighe->setCurrentIndex({});
    QImage img(v->gRighe->viewport()->size(), QImage::Format_RGB32);
    v->gRighe->viewport()->render(&img);
    const QColor selected = QColor::fromRgb(ColoreRGB(ColoriGriglie().ColoreSelezionatoS));
    auto at = [&](int row) {
      const QRect r = v->gRighe->visualRect(v->gRighe->Model()->index(row, 0));
      return img.pixelColor(r.left() + 1, r.center().y());
    };
    EXPECT_NE(at(0), selected);
    EXPECT_EQ(at(1), selected);
    v->InvertiSelezione();
  }

  // Closing while the selection is pending asks; No keeps the view.
  messages.presenter->Clear();
  messages.presenter->QueueAnswer(mrNo);
  EXPECT_FALSE(v->CloseQuery());
  EXPECT_EQ(
      Shown(),
      QStringList{"E' necessario salvare o annullare le modifiche prima di chiudere! Si desidera annullarle adesso ?"});
  // Changing page asks too.
  messages.presenter->Clear();
  messages.presenter->QueueAnswer(mrNo);
  EXPECT_FALSE(v->KPageControlChanging());
  EXPECT_EQ(Shown(), QStringList{"Ci sono informazioni da salvare. Proseguo ? "});

  // The shortcuts of the popup, F5 and F6 while commands 11 and 12 have no key of their own.
  EXPECT_EQ(v->mnuInverti->shortcut(), TastoFunzione(11).Tasto ? SequenzaComando(11) : QKeySequence(Qt::Key_F5));
  EXPECT_EQ(v->mnuSelezionaTutto->shortcut(), TastoFunzione(12).Tasto ? SequenzaComando(12) : QKeySequence(Qt::Key_F6));
  // No closing while a registration runs.
  v->InRegistrazione = true;
  messages.presenter->Clear();
  EXPECT_FALSE(v->CloseQuery());
  EXPECT_EQ(Shown(), QStringList{"Elaborazione in corso. Attendere..."});
  v->InRegistrazione = false;

  // The navigator's post registers.
  messages.presenter->Clear();
  messages.presenter->QueueAnswer(mrYes);
  EXPECT_THROW(v->DSMainNavClick(nbPost), EAbort);
  EXPECT_EQ(Shown(), QStringList{"Conferma registrazione ? "});
  EXPECT_EQ(v->Pagina(), 0);
  EXPECT_FALSE(v->SelezioneAperta());
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVClienti WHERE IdConto IN ('C0003', 'C0004', 'C0005', 'C0006') AND "
              "FlVariaPrezzi = 1 AND IdCausale = 'DV'"),
            5);

  // Reset mode: nothing ticked; cancel without changes asks nothing.
  v->tParam.FieldByName("FlCodAutom")->SetAsInteger(0);
  messages.presenter->Clear();
  messages.presenter->QueueAnswer(mrYes);
  v->btEsegui->click();
  ASSERT_EQ(v->Pagina(), 1);
  for (const auto& r : v->Righe()) EXPECT_EQ(r.FlSelez, 0);
  EXPECT_THROW(v->DSMainNavClick(nbCancel), EAbort);
  EXPECT_EQ(Shown(), QStringList{"Conferma elaborazione ? "});
  EXPECT_EQ(v->Pagina(), 0);

  // A change, then cancel: the question.
  messages.presenter->Clear();
  messages.presenter->QueueAnswer(mrYes);
  v->btEsegui->click();
  v->InvertiSelezione();
  messages.presenter->QueueAnswer(mrYes);
  EXPECT_THROW(v->DSMainNavClick(nbCancel), EAbort);
  EXPECT_TRUE(Shown().contains(viewsmsg::kAnnullareModifiche));
  EXPECT_EQ(v->Pagina(), 0);
}

TAVO_INSTANTIATE_BACKENDS(ManutenzioneRapidaTest);
