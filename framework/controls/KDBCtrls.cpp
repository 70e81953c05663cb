/*
 * Holds the settings and replaceable hooks the field controls share, and turns key presses,
 * dictionary attributes and field states into calls on them. A control hands a key to
 * EseguiTastoComandoCampo, which picks one of that control's callbacks and runs it inside
 * RunGuarded, so a standard exception ends in MostraErroreControllo instead of leaving the event
 * handler. The container routines find controls by a dynamic_cast to IKFieldControl. Order matters
 * in two places: the look is saved before the read-only look is applied, and a highlight's Entra
 * comes before its Esci.
 */
#include "framework/controls/KDBCtrls.h"

#include "framework/controls/KDBEdit.h"

#include "framework/controls/KFormati.h"
#include "framework/controls/KTastiFunzione.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XTable.Dizionario.h"
#include "framework/data/XTable.h"
#include "framework/shell/KMainMenu.h"
#include "framework/shell/KMessages.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QToolTip>
#include <QWidget>

// Both events start empty; AbilitaRicercaManutenzione and MostraKHint test them first, so without
// a listener a notification is simply dropped.
TAbilitaRicercaManutenzioneEvent OnAbilitaRicercaManutenzione;
TMostraKHintEvent OnMostraKHint;
bool PassaTipoRicerca = false;
int TipoRicercaDefault = 0;
int TipoFocusControlli = 0;
QColor ColoreFocusControlli = QColor(0xFF, 0xFF, 0x00);
QColor ColoreReadOnlyControlli = QColor(0xC0, 0xC0, 0xC0);
TkRecordCTRLK RecordCTRLK;
bool RicercaEstesaAttiva = false;
int MaxRecRicerca = 1000;

// The values repeat the initialisers above, so a changed default has to be changed in both places.
// The hooks further down (beep, search launch, navigation, help, errors) are not reset here: a
// test that replaces one puts it back itself.
void RipristinaImpostazioniControlli() {
  OnAbilitaRicercaManutenzione = nullptr;
  OnMostraKHint = nullptr;
  PassaTipoRicerca = false;
  TipoRicercaDefault = 0;
  TipoFocusControlli = 0;
  ColoreFocusControlli = QColor(0xFF, 0xFF, 0x00);
  ColoreReadOnlyControlli = QColor(0xC0, 0xC0, 0xC0);
  RecordCTRLK = {};
  RicercaEstesaAttiva = false;
  MaxRecRicerca = 1000;
}

// ---- hooks ----------------------------------------------------------------------------
std::function<void()>& SegnaleAcustico() {
  // Built on the first call and returned by reference: assigning to the result replaces the beep.
  // The other hooks below work the same way.
  static std::function<void()> beep = [] { QApplication::beep(); };
  return beep;
}

void Beep() {
  // An emptied hook mutes the beep; calling an empty std::function would throw
  // std::bad_function_call.
  if (SegnaleAcustico()) SegnaleAcustico()();
}

TEseguiRicercaCampo& EseguiRicercaCampoInstallata() {
  static TEseguiRicercaCampo launch;
  return launch;
}

std::function<bool(const QString&)>& NavigazioneAttiva() {
  static std::function<bool(const QString&)> active = [](const QString&) { return false; };
  return active;
}

std::function<void(const QString&, const QString&)>& Naviga() {
  // Starts empty, unlike NavigazioneAttiva, so a caller tests it before the jump.
  static std::function<void(const QString&, const QString&)> go;
  return go;
}

std::function<void(QWidget*, const QString&)>& MostraMiniAiuto() {
  static std::function<void(QWidget*, const QString&)> show = [](QWidget* control, const QString& testo) {
    // The point (0, height) is just below the control's lower left corner, so the text does not
    // cover what the user typed.
    QToolTip::showText(control->mapToGlobal(QPoint(0, control->height())), testo, control);
  };
  return show;
}

std::function<void(const std::exception&)>& MostraErroreControllo() {
  static std::function<void(const std::exception&)> show = [](const std::exception& e) {
    // EAbort stops an operation without telling the user, so it gets no message box.
    if (dynamic_cast<const EAbort*>(&e)) return;
    MostraMessaggio(QString::fromUtf8(e.what()), mtError, {mbOK});
  };
  return show;
}

// Catches only what derives from std::exception; anything else goes through to the caller. So does
// an exception thrown by the error hook itself, because it runs in the handler, outside the try.
void RunGuarded(const std::function<void()>& step) {
  try {
    step();
  } catch (const std::exception& e) {
    if (MostraErroreControllo()) MostraErroreControllo()(e);
  }
}

bool IsPrintableKey(const QKeyEvent* event) {
  const QString t = event->text();
  // Backspace and similar keys carry a control character, which isPrint() refuses, so callers that
  // care about editing keys must test for them separately.
  return !t.isEmpty() && t.at(0).isPrint() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

bool EseguiTastoComandoCampo(const QKeyEvent* event, const TRicerca& ricerca, bool haManutenzione,
                             const TTastiComandoCampo& azioni) {
  // Drops modifiers such as the keypad flag, which would otherwise make the exact comparisons
  // below fail.
  const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  const int key = event->key();
  bool handled = false;
  RunGuarded([&] {
    const int command = TastoComando(key, mods);
    // A false answer from `prima` claims nothing: the shared rules below are still tried.
    if (azioni.prima && azioni.prima(command, mods)) {
      handled = true;
    } else if ((command == 8 || command == 9) && ricerca.Tipo != trNessuna) {
      // Set before the action runs: if the search throws, RunGuarded shows the error and the key
      // still counts as handled, so it does not reach the edit as well.
      handled = true;
      azioni.ricerca(ModoRicercaComando(command, TipoRicercaDefault));
    } else if (mods == Qt::ControlModifier && key == Qt::Key_W && haManutenzione) {
      handled = true;
      azioni.manutenzione();
    } else if (mods == Qt::ControlModifier && key == Qt::Key_D) {
      handled = true;
      azioni.navigazione();
    } else if (key == Qt::Key_F1 && mods == Qt::NoModifier) {
      // Here the answer comes from the call, so F1 without a help text stays unhandled and goes on
      // to the control.
      handled = azioni.aiuto();
    }
  });
  return handled;
}

// ---- rules ----------------------------------------------------------------------------
void AbilitaRicercaManutenzione(bool ricerca, bool manutenzione, bool aiuto, bool navigazione) {
  if (OnAbilitaRicercaManutenzione) OnAbilitaRicercaManutenzione(ricerca, manutenzione, aiuto, navigazione);
}

void NotificaComandi(const TRicerca& ricerca, bool haManutenzione, const QString& aiuto) {
  const bool cerca = ricerca.Tipo != trNessuna;
  // Navigation uses the search's descriptor, so without a search the registry is not even asked.
  bool naviga = false;
  if (cerca && NavigazioneAttiva()) naviga = NavigazioneAttiva()(ricerca.Descrittore);
  AbilitaRicercaManutenzione(cerca, haManutenzione, !aiuto.isEmpty(), naviga);
}

void MostraKHint(QObject* sender, const QString& kHint) {
  if (OnMostraKHint) OnMostraKHint(sender, EspandiTastiFunzione(kHint));
}

// A lookup field borrows the search type, the column and the associations from its key field,
// while the descriptor is still asked under the field's own name.
void ImpostaRicercaDaDizionario(TRicerca& ricerca, TDataSet* dataSet, const QString& nomeCampo) {
  if (!dataSet) return;
  bool lookup = false;
  QString campo = nomeCampo;
  try {
    if (const TXField* f = dataSet->FindField(nomeCampo); f && f->Lookup()) {
      lookup = true;
      campo = f->KeyFields();
    }
  } catch (const std::exception&) {
    // The error may come from KeyFields(), after `lookup` was already set, so both variables go
    // back to the plain-field case together.
    lookup = false;
    campo = nomeCampo;
  }
  int colonna = -1;
  const int tipo = GetAttributoCampoDataSet(dataSet, campo, acTipoRicerca, colonna);
  if (tipo == 1)
    ricerca.Tipo = trLookUp;
  else if (tipo == 2)
    ricerca.Tipo = trPosizione;
  else
    return;
  // A plain field takes the dictionary's column as it is; a lookup field takes it plus one, and
  // only where the form left 0. Dictionary column 2 thus gives 2 for a plain field and 3 for a
  // lookup field, while a lookup field with 5 set in the form keeps 5.
  if (!lookup)
    ricerca.Colonna = colonna;
  else if (ricerca.Colonna == 0)
    ricerca.Colonna = colonna + 1;
  ricerca.Descrittore = GetDescrittoreRicercaDataSet(dataSet, nomeCampo);
  if (ricerca.Tipo != trLookUp) return;
  const QString assoc = GetAssociazioneCampiDataSet(dataSet, campo);
  // Without associations in the dictionary the form's own list stays.
  if (assoc.isEmpty()) return;
  ricerca.AssocCampi = assoc.split(QChar(1));
}

bool CampoSolaLettura(const TXField* field) {
  // An unbound control is not restricted, while a field that holds no data of its own is read-only
  // whatever its flag says.
  if (!field) return false;
  if (!field->IsDataField()) return true;
  if (!field->ReadOnly()) return false;
  if (auto* table = dynamic_cast<TXTable*>(field->DataSet())) return table->CheckCampoModificabile(field->FieldName());
  return true;
}

bool IsCampoData(const TXField* field) {
  if (!field) return false;
  const TFieldType t = field->DataType();
  return t == ftDate || t == ftDateTime || t == ftTimeStamp;
}

bool IsCampoNumerico(const TXField* field) {
  if (!field) return false;
  switch (field->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
    case ftAutoInc:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd: return true;
    default: return false;
  }
}

bool IsCampoStringa(const TXField* field) {
  return field && (field->DataType() == ftString || field->DataType() == ftWideString);
}

void EseguiManutenzioneCampo(QAction* manutenzione, const QString& codice, const QVariant& valore) {
  // The action wins over the code, and on this path RecordCTRLK is not filled.
  if (manutenzione) {
    manutenzione->trigger();
    return;
  }
  if (codice.isEmpty()) return;
  if (!OnSceltaMenu()) throw XException(QStringLiteral("Evento 'OnSceltaMenu' non assegnato!"));
  // The hand-over lasts exactly as long as the call, whatever it does.
  struct Reset {
    ~Reset() {
      // Flag, not Id, tells whether a hand-over is under way: Id ends as an empty string here but
      // as an invalid QVariant in RipristinaImpostazioniControlli.
      RecordCTRLK.Id = QString();
      RecordCTRLK.Flag = false;
    }
  } reset;
  RecordCTRLK.Id = valore;
  RecordCTRLK.Flag = true;
  OnSceltaMenu()(codice.left(4), codice);
}

bool MostraAiutoCampo(QWidget* control, TDataSet* dataSet, const QString& campo, QString& aiuto) {
  if (dataSet && !campo.isEmpty()) aiuto = GetHelpCampoDataSet(dataSet, campo, aiuto);
  if (aiuto.isEmpty()) return false;
  if (MostraMiniAiuto()) MostraMiniAiuto()(control, aiuto);
  // The answer depends on the text, not on the pop-up: with the hook emptied, F1 still counts as
  // handled.
  return true;
}

void EventiInterniControllo(QWidget* controllo, int evento) {
  // A null control is fine too, since dynamic_cast of a null pointer gives null.
  if (auto* c = dynamic_cast<IKFieldControl*>(controllo)) c->EventiInterni(evento);
}

// Walks the widget tree and stops at each field control, whose inner widgets are its own affair;
// other widgets are searched recursively. Modes other than 1 and 2 set the formats only.
void ImpostaFormatiControlli(QWidget* contenitore, const TKFormati* formati, int modo) {
  if (!contenitore) return;
  for (QObject* child : contenitore->children()) {
    auto* w = qobject_cast<QWidget*>(child);
    if (!w) continue;
    if (auto* c = dynamic_cast<IKFieldControl*>(w)) {
      c->ImpostaFormato(formati ? *formati : FormatiApplicazione());
      if (c->Protezione() != 0) {
        if (modo == 1)
          c->SetProtCampo(pReadOnly);
        else if (modo == 2)
          c->SetProtCampo(pInvisible);
      }
    } else {
      ImpostaFormatiControlli(w, formati, modo);
    }
  }
}

void ImpostaFocusSicuro(QWidget* controllo) {
  try {
    if (controllo && controllo->isVisible() && controllo->isEnabled() && controllo->focusPolicy() != Qt::NoFocus)
      controllo->setFocus();
  } catch (...) {
    // A focus that cannot be set leaves it where it is.
  }
}

// ---- look -----------------------------------------------------------------------------
QColor ColoreControllo(const QWidget* control) { return control->palette().color(QPalette::Base); }

void ImpostaColoreControllo(QWidget* control, const QColor& colour) {
  QPalette p = control->palette();
  p.setColor(QPalette::Base, colour);
  control->setPalette(p);
}

void SalvaAspettoSolaLettura(QWidget* control, TkSaveReadOnly& save, bool ogniVolta) {
  // The first save wins: saving again once the control is grey would store the read-only colour as
  // the one to return to.
  if (save.Salvato && !ogniVolta) return;
  save.Color = ColoreControllo(control);
  save.TabStop = control->focusPolicy() & Qt::TabFocus;
  save.Salvato = true;
}

void ApplicaAspettoSolaLettura(QWidget* control, const TkSaveReadOnly& save, bool value, bool colore) {
  if (value) {
    if (colore) ImpostaColoreControllo(control, ColoreReadOnlyControlli);
    // Without a tab stop a click still focuses the control.
    if (control->focusPolicy() != Qt::NoFocus) control->setFocusPolicy(Qt::ClickFocus);
  } else {
    // A look that was never saved has an invalid colour, and then the present background stays.
    if (colore && save.Color.isValid()) ImpostaColoreControllo(control, save.Color);
    if (control->focusPolicy() != Qt::NoFocus) control->setFocusPolicy(save.TabStop ? Qt::StrongFocus : Qt::ClickFocus);
  }
}

namespace {

// The focus frame: a rectangle of the focus colour with a clear inside,
// under the control among its siblings, so only its border shows.
class FocusFrame : public QWidget {
 public:
  explicit FocusFrame(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("KFocusRect"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
  }
  QColor colour;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(colour);
    p.setBrush(Qt::NoBrush);
    // A one-pixel pen draws one pixel beyond the rectangle's width and height, so without the -1
    // the right and bottom edges would fall outside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
};

bool Terminating() { return QCoreApplication::closingDown(); }

}  // namespace

TKFocusHighlight::~TKFocusHighlight() {
  // The frame belongs to the control's parent; if that deleted it first, the QPointer is already
  // null and nothing is deleted twice.
  if (frame_ && !Terminating()) delete frame_.data();
}

void TKFocusHighlight::Entra(bool soloCornice) {
  // In mode 1 a second Entra without an Esci would save the highlight colour as the control's own;
  // TKDBEdit avoids this with its entered_ flag.
  if (TipoFocusControlli == 1 && !soloCornice) {
    saveColor_ = ColoreControllo(control_);
    coloured_ = true;
    ImpostaColoreControllo(control_, ColoreFocusControlli);
  } else if (TipoFocusControlli == 2) {
    MostraRettangoloFocus();
  }
}

void TKFocusHighlight::Esci(bool soloCornice) {
  if (TipoFocusControlli == 1 && !soloCornice) {
    if (coloured_) ImpostaColoreControllo(control_, saveColor_);
    coloured_ = false;
  } else if (TipoFocusControlli == 2) {
    NascondiRettangoloFocus();
  }
  // A mode change while focused must not leave a colour behind.
  if (coloured_ && TipoFocusControlli != 1) {
    ImpostaColoreControllo(control_, saveColor_);
    coloured_ = false;
  }
}

void TKFocusHighlight::MostraRettangoloFocus() {
  if (Terminating()) return;
  try {
    QWidget* parent = control_->parentWidget();
    if (!parent) return;
    // A sibling of the control, not its child, because a child would be clipped to the control's
    // area.
    if (!frame_) frame_ = new FocusFrame(parent);
    auto* frame = static_cast<FocusFrame*>(frame_.data());
    // The control may have moved to another container. stackUnder() below needs a common parent,
    // and setParent() hides the frame, hence the show().
    if (frame->parentWidget() != parent) frame->setParent(parent);
    frame->colour = ColoreFocusControlli;
    // In the parent's coordinates: a control at (10,10) of 100 by 20 gets a frame at (9,9) of 102
    // by 22.
    frame->setGeometry(control_->geometry().adjusted(-1, -1, 1, 1));
    frame->stackUnder(control_);
    frame->show();
    frame->update();
  } catch (...) {
    // The focus frame is decoration: a control without it works the same.
  }
}

void TKFocusHighlight::NascondiRettangoloFocus() {
  try {
    if (frame_) frame_->hide();
  } catch (...) {
    // The focus frame is decoration: a control without it works the same.
  }
}
