/*
 * Hosts the customers' frame in a child view and turns the print command into a menu choice. The
 * constructor builds just the navigator and an empty container; FormCreate then puts the frame
 * into that container and binds it to DSMain, and both FormClose and the destructor unbind it.
 * Printing is split between SceltaStampa, which works out the code from two flags alone, and a
 * replaceable function that passes the code to the main window.
 */
#include "agents/views/XzqvAgentiViewClienti.h"

#include "agents/views/RecordRows.h"
#include "agents/views/XzqvAgentiDMClienti.h"
#include "agents/views/XzqvAgentiFrameClienti.h"
#include "agents/views/XzqvAgentiViewAgenti.h"
#include "agents/views/XzqvAgentiViewGruppiClienti.h"
#include "agents/views/XzqvAgentiViewManutenzioneRapidaClienti.h"
#include "agents/views/XzqvAgentiViewPClienti.h"
#include "agents/views/XzqvAgentiViste.h"
#include "framework/controls/KDBEdit.h"
#include "framework/controls/kDBNav.h"
#include "framework/data/XDataSet.h"
#include "framework/shell/MdiMainBase.h"

#include <QVBoxLayout>

TfXzqvAgentiViewClienti::TfXzqvAgentiViewClienti(QWidget* owner) : TFDBChild(owner) {
  setWindowTitle(QStringLiteral("Clienti"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  Navigatore = CreaNavigatore(this, DSMain(), QStringLiteral("Navigatore"));
  layout->addWidget(Navigatore);
  contenitore_ = new QWidget(this);
  contenitore_->setObjectName(QStringLiteral("pFrame"));
  layout->addWidget(contenitore_, 1);
  spDimW->setGeometry(0, 0, 780, 600);
  SetOnXStampa([this](bool anteprima) { XFormXStampa(anteprima); });
}

// The frame pointer is null when FormCreate has not run. After a FormClose the frame still exists
// but is already unbound, so ToglieDataSource is called on it a second time here and has to bear
// that.
TfXzqvAgentiViewClienti::~TfXzqvAgentiViewClienti() {
  // The navigator and the frame let go of DSMain before it goes.
  delete Navigatore;
  Navigatore = nullptr;
  if (FFrameFVClienti) {
    FFrameFVClienti->ToglieDataSource(DSMain());
    delete FFrameFVClienti;
    FFrameFVClienti = nullptr;
  }
}

// The frame has to exist before PrimoControllo is set, because the first control, IdConto, belongs
// to the frame and not to the view.
void TfXzqvAgentiViewClienti::FormCreate() {
  TFDBChild::FormCreate();
  FFrameFVClienti = CreateFrame<TFXzqvAgentiFrameClienti>(QStringLiteral("TFXzqvAgentiFrameClienti"), contenitore_);
  FFrameFVClienti->AssegnaDataSource(DSMain());
  PrimoControllo = FFrameFVClienti->IdConto;
  InitAreaUtente();
}

void TfXzqvAgentiViewClienti::FormClose() {
  if (FFrameFVClienti) FFrameFVClienti->ToglieDataSource(DSMain());
  TFDBChild::FormClose();
}

QString TfXzqvAgentiViewClienti::SceltaStampa(bool Anteprima, bool inModifica) {
  if (inModifica) return QString();
  return Anteprima ? QStringLiteral("_XZQVAGENTI0104D_A") : QStringLiteral("_XZQVAGENTI0104D_S");
}

// An empty choice means the record is in edit or insert, and the command then ends without a
// message.
void TfXzqvAgentiViewClienti::XFormXStampa(bool Anteprima) {
  const TDataSetState s = DSMain()->State();
  const QString scelta = SceltaStampa(Anteprima, s == dsEdit || s == dsInsert);
  if (scelta.isEmpty()) return;
  if (EseguiSceltaStampaAgenti()) EseguiSceltaStampaAgenti()(MainWindowBase(), QStringLiteral("XZQV"), scelta);
}

// The function-local static is returned by reference, so assigning to the result replaces the
// runner for later prints. It may also be assigned empty, which is why XFormXStampa tests it
// before the call.
std::function<void(TFMDIMainBase*, const QString&, const QString&)>& EseguiSceltaStampaAgenti() {
  static std::function<void(TFMDIMainBase*, const QString&, const QString&)> esegui =
      [](TFMDIMainBase* main, const QString& modulo, const QString& scelta) {
        if (main) main->SceltaMenu(modulo, scelta);
      };
  return esegui;
}

void RegistraVisteClienti() {
  RegistraVistaAgentiDBSeManca(QStringLiteral("TfXzqvAgentiViewClienti"),
                               [] { return XCreaVista<TfXzqvAgentiViewClienti>(); });
  RegistraVistaAgentiDBSeManca(QStringLiteral("TFXzqvAgentiViewGruppiClienti"),
                               [] { return XCreaVista<TFXzqvAgentiViewGruppiClienti>(); });
  RegistraVistaAgentiDBSeManca(QStringLiteral("TFXzqvAgentiViewPClienti"),
                               [] { return XCreaVista<TFXzqvAgentiViewPClienti>(); });
  RegistraVistaAgentiDBSeManca(QStringLiteral("TFXzqvAgentiViewManutenzioneRapidaClienti"),
                               [] { return XCreaVista<TFXzqvAgentiViewManutenzioneRapidaClienti>(); });
  RegistraVisteAgentiVista();
}
