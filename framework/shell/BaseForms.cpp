/*
 * Takes a window from its constructor to its first showing. The constructors merely create the
 * settings objects; the later step that names, scales and customises the form and runs its
 * creation handler comes from XCreaForm or, failing that, from setVisible. The session inputs and
 * the extended-data builder are process-wide statics, so they have to be filled before a form that
 * relies on them is finished.
 */
#include "framework/shell/BaseForms.h"

#include "framework/shell/FormCustomization.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/SessionInputs.h"
#include "framework/shell/XScaleForm.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <QVBoxLayout>

TXSessionInputs& SessionInputs() {
  static TXSessionInputs inputs;
  return inputs;
}

namespace {
TXForm::EstensioneBuilder& Builder() {
  static TXForm::EstensioneBuilder builder;
  return builder;
}

// Painting stays off while OnXCreate runs, and comes back however it ends.
class PaintingSuspended {
 public:
  explicit PaintingSuspended(QWidget* w) : w_(w), was_(w->updatesEnabled()) { w_->setUpdatesEnabled(false); }
  ~PaintingSuspended() { w_->setUpdatesEnabled(was_); }

 private:
  QWidget* w_;
  bool was_;
};
}  // namespace

TXForm::TXForm(QWidget* owner, Qt::WindowFlags flags)
    : QWidget(owner, flags), estensione_(new TXEstensione(this)), fileStore_(new TXFileStore(this)) {}

TXForm::~TXForm() = default;

void TXForm::AfterConstruction() {
  // The flag goes up before the work starts: a customisation or handler that shows the form comes
  // back through setVisible and must not start a second round.
  if (constructed_) return;
  constructed_ = true;
  if (objectName().isEmpty()) {
    const QString cls = QString::fromLatin1(metaObject()->className());
    // TFrmClienti becomes FrmClienti. The name has to exist before the customisation runs, which
    // finds the form's own element by it.
    setObjectName(cls.startsWith(u'T') ? cls.mid(1) : cls);
  }
  ScalaForm(this);
  // A broken customisation file must not keep the window from opening: the
  // user is told and the window opens as designed.
  try {
    ApplicaPersonalizzazioneForm(this, SessionInputs().CustomFolder);
  } catch (const XException& e) {
    MostraMessaggio(e.Message(), mtWarning, {mbOK});
  }
  if (OnXCreate) {
    // Lets a pending repaint through before the handler runs, while user input stays queued.
    update();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    PaintingSuspended frozen(this);
    OnXCreate();
  }
}

void TXForm::setVisible(bool visible) {
  if (visible && !constructed_) AfterConstruction();
  QWidget::setVisible(visible);
}

bool TXForm::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate && OnActivate) OnActivate();
  return QWidget::event(e);
}

void TXForm::SetOnXStampa(TXStampaEvent handler) {
  onStampa_ = std::move(handler);
  if (OnActivate) OnActivate();
}

void TXForm::InitDatiEstensione(TXDataSource* DataSource, TXTable* Tabella) {
  if (estensione_->Manuale() || !Builder()) return;
  Builder()(*this, DataSource, Tabella);
}

void TXForm::SetEstensioneBuilder(EstensioneBuilder builder) { Builder() = std::move(builder); }

TXFrame::TXFrame(QWidget* owner) : QFrame(owner) {}

void TXFrame::InstallIn(QWidget* AParent) {
  ScalaForm(this);
  setAutoFillBackground(false);  // the parent's background shows through
  setFrameShape(QFrame::NoFrame);
  if (AParent) {
    if (parentWidget() != AParent) setParent(AParent);
    // A layout already there keeps its margins; a new one gets zero margins so the frame reaches
    // the edges.
    QLayout* layout = AParent->layout();
    if (!layout) {
      layout = new QVBoxLayout(AParent);
      layout->setContentsMargins(0, 0, 0, 0);
      layout->setSpacing(0);
    }
    layout->addWidget(this);
  }
  // Needed because setParent hides the widget.
  show();
}
