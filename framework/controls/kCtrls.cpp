/*
 * Implements the controls that are not bound to data: labels that act as links to the maintenance
 * of their focus control, a hand-painted button, line edits for text, dates and numbers, and two
 * containers that let the parent's background through. Labels and edits finish their setup in
 * EseguiLoaded at the first show, when properties set after construction are in place.
 * TKCustomEdit runs the editing cycle: Entrata on entry, Uscita on exit, and an exception from
 * Uscita brings the focus back. The date and number edits validate and rewrite their text through
 * these steps.
 */
#include "framework/controls/kCtrls.h"

#include "framework/controls/KDBEdit.h"
#include "framework/controls/KDBFieldControls.h"
#include "framework/controls/KTastiFunzione.h"
#include "framework/controls/kdlgData.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XFormatSettings.h"

#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QShortcutEvent>

// Link style shared by the labels. Colour and cursor are applied when a label loads, so a later
// change misses labels already loaded; the underlines are read again whenever the mouse enters or
// leaves.
bool LinkEtichetteAttivo = true;
QColor ColoreLinkEtichette;  // invalid: the palette's highlight colour
bool StileLinkSopraSottolineato = true;
bool StileLinkNormaleSottolineato = false;
Qt::CursorShape CursoreLink = Qt::PointingHandCursor;

void RipristinaImpostazioniEtichette() {
  // These values repeat the initial ones above and must change together with them.
  LinkEtichetteAttivo = true;
  ColoreLinkEtichette = QColor();
  StileLinkSopraSottolineato = true;
  StileLinkNormaleSottolineato = false;
  CursoreLink = Qt::PointingHandCursor;
}

// Holds the search launcher that another module installs through the returned reference. It starts
// empty, and EseguiRicerca then opens nothing.
TEseguiRicercaValori& EseguiRicercaValoriInstallata() {
  static TEseguiRicercaValori launch;
  return launch;
}

namespace {

const QString kHintLink =
    QStringLiteral("Manutenzione (Ctrl+W)|Esegue la manutenzione dell'archivio associato al campo");

}  // namespace

// ==== TKLabel ===============================================================================
TKLabel::TKLabel(QWidget* parent) : QLabel(parent) { Init(); }

TKLabel::TKLabel(const QString& caption, QWidget* parent) : QLabel(caption, parent) { Init(); }

void TKLabel::Init() { SetXColoreAutomatico(true); }

void TKLabel::SetXColoreAutomatico(bool value) {
  xColoreAutomatico_ = value;
  // Transparent: the parent's background shows through.
  if (value) setAutoFillBackground(false);
}

void TKLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::ParentChange && xColoreAutomatico_) setAutoFillBackground(false);
}

void TKLabel::showEvent(QShowEvent* event) {
  QLabel::showEvent(event);
  // Delayed to the first show because the focus control and OnClick are set after construction.
  // Later shows skip it.
  if (!shownOnce_) {
    shownOnce_ = true;
    RunGuarded([this] { EseguiLoaded(); });
  }
}

// Reads the maintenance target from the focus control. Both values are cleared first, so a label
// without such a control, or with one of another type, has no target. The data-bound controls run
// their own EseguiLoaded before they are read.
void TKLabel::PrendiManutenzione() {
  manutenzione_ = nullptr;
  manutenzioneS_.clear();
  QWidget* control = FocusControl();
  if (auto* edit = dynamic_cast<TKCustomEdit*>(control)) {
    manutenzione_ = edit->Manutenzione;
    manutenzioneS_ = edit->ManutenzioneS;
  } else if (auto* dbEdit = dynamic_cast<TKDBEdit*>(control)) {
    dbEdit->EseguiLoaded(false);
    manutenzione_ = dbEdit->Manutenzione;
    manutenzioneS_ = dbEdit->ManutenzioneS;
  } else if (auto* combo = dynamic_cast<TKDBLUCombo*>(control)) {
    combo->EseguiLoaded(false);
    manutenzione_ = combo->Manutenzione;
    manutenzioneS_ = combo->ManutenzioneS;
  }
}

void TKLabel::ApplicaStile(bool underline) {
  QFont f = font();
  f.setUnderline(underline);
  setFont(f);
}

void TKLabel::EseguiLoaded() {
  if (xColoreAutomatico_) setAutoFillBackground(false);
  PrendiManutenzione();
  // Without an action, a maintenance name or OnClick the label stays plain. link_ then remains
  // false, and the mouse handlers leave its font alone.
  if (!LinkEtichetteAttivo || (!manutenzione_ && manutenzioneS_.isEmpty() && !OnClick)) return;
  link_ = true;
  QPalette p = palette();
  p.setColor(QPalette::WindowText,
             ColoreLinkEtichette.isValid() ? ColoreLinkEtichette : QApplication::palette().color(QPalette::Highlight));
  setPalette(p);
  ApplicaStile(StileLinkNormaleSottolineato);
  setCursor(CursoreLink);
  if (hint_.isEmpty() && toolTip().isEmpty()) hint_ = kHintLink;
  // The short part is the tip, the long one the status-bar text.
  setToolTip(hint_.section(QLatin1Char('|'), 0, 0));
  setStatusTip(hint_.section(QLatin1Char('|'), 1));
}

void TKLabel::enterEvent(QEnterEvent* event) {
  QLabel::enterEvent(event);
  mouseInControl_ = true;
  if (link_ && isEnabled() && LinkEtichetteAttivo) ApplicaStile(StileLinkSopraSottolineato);
}

void TKLabel::leaveEvent(QEvent* event) {
  QLabel::leaveEvent(event);
  mouseInControl_ = false;
  // Unlike enterEvent this does not ask for an enabled label, so one disabled under the mouse
  // still gets its normal style back.
  if (link_ && LinkEtichetteAttivo) ApplicaStile(StileLinkNormaleSottolineato);
}

QVariant TKLabel::ValoreFocusControl() const {
  QWidget* control = FocusControl();
  // A plain edit gives the text on screen and a data-bound edit its field's value. A value that
  // cannot be read becomes an empty string, so maintenance can still open.
  try {
    if (auto* edit = dynamic_cast<TKCustomEdit*>(control)) return edit->text();
    if (auto* combo = dynamic_cast<TKDBLUCombo*>(control)) return combo->ValoreManutenzione();
    TXField* field = nullptr;
    if (auto* dbEdit = dynamic_cast<TKDBEdit*>(control)) field = dbEdit->Field();
    return field ? field->AsString() : QString();
  } catch (const std::exception&) {
    return QString();
  }
}

void TKLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  const bool inside = rect().contains(event->position().toPoint());
  RunGuarded([&] {
    // OnClick runs even when links are switched off. The target is read again after it, since the
    // handler may have changed it; an action takes precedence over a maintenance name.
    if (inside && OnClick) OnClick(this);
    PrendiManutenzione();
    if (!LinkEtichetteAttivo || !inside) return;
    if (manutenzione_)
      manutenzione_->trigger();
    else if (!manutenzioneS_.isEmpty())
      EseguiManutenzioneCampo(nullptr, manutenzioneS_, ValoreFocusControl());
  });
}

// ==== TKPulsante ============================================================================
TKPulsante::TKPulsante(QWidget* parent) : QWidget(parent) { Init(); }

TKPulsante::TKPulsante(const QString& caption, QWidget* parent) : QWidget(parent) {
  Init();
  SetCaption(caption);
}

void TKPulsante::Init() {
  setFocusPolicy(Qt::StrongFocus);
  resize(85, 25);
  setAttribute(Qt::WA_Hover);
  // Not opaque: the parent's background is painted first.
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TKPulsante::SetCaption(const QString& caption) {
  caption_ = caption;
  // The old key is released first, otherwise the button would keep answering to it. An id of 0
  // means no shortcut; "&Salva" asks for Alt+S where mnemonics are in use.
  if (shortcutId_) releaseShortcut(shortcutId_);
  shortcutId_ = 0;
  const QKeySequence mnemonic = QKeySequence::mnemonic(caption);
  if (!mnemonic.isEmpty()) shortcutId_ = grabShortcut(mnemonic);
  update();
}

QString TKPulsante::TestoSenzaAcceleratore() const {
  QString t = caption_;
  // Doubled ampersands are set aside as character 1 so that removing the single ones does not
  // touch them: "R&&S &Ok" becomes "R&S Ok".
  t.replace(QLatin1String("&&"), QString(QChar(1)));
  t.remove(QLatin1Char('&'));
  t.replace(QChar(1), QLatin1Char('&'));
  return t;
}

// Mouse, keyboard and shortcut all end here, so the OnClick handler runs before the slots
// connected to clicked().
void TKPulsante::Click() {
  if (OnClick) OnClick(this);
  emit clicked();
}

QRect TKPulsante::RettangoloFocus() const {
  const QFontMetrics fm(font());
  // Leaves 2 pixels around the centred text: width 85 and text 41 give (85 - 41) / 2 - 2 = 20, so
  // the rectangle runs from 20 to 64, 45 pixels wide.
  const int h = (width() - fm.horizontalAdvance(TestoSenzaAcceleratore())) / 2 - 2;
  const int v = (height() - fm.height()) / 2 - 2;
  QRect r(QPoint(h, v), QPoint(width() - h - 1, height() - v - 1));
  if (mouseGiu_ && mouseInControl_) r.translate(1, 1);
  return r;
}

void TKPulsante::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor parentColour = parentWidget() ? parentWidget()->palette().color(parentWidget()->backgroundRole())
                                             : palette().color(QPalette::Window);
  p.fillRect(rect(), parentColour);
  const QColor silver(0xC0, 0xC0, 0xC0);
  // Silver would vanish on a silver parent, so the border turns black there.
  const QColor border = parentColour.rgb() == silver.rgb() ? QColor(Qt::black) : silver;
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setBrush(Qt::NoBrush);
  const bool pressed = mouseGiu_ && mouseInControl_;
  auto rounded = [&](int left, int top, int width) {
    p.setPen(QPen(border, width));
    // The corners are inclusive: on a button 85 wide, left 1 ends at 83 and left 2 at 84, so the
    // pressed outline is the same size moved by one pixel.
    p.drawRoundedRect(QRect(QPoint(left, top), QPoint(this->width() - 2 + left - 1, height() - 2 + top - 1)), 7.5, 7.5);
  };
  if (!pressed) {
    rounded(1, 1, mouseInControl_ ? 2 : 1);
  } else {
    rounded(2, 2, 2);
    rounded(2, 2, 1);
  }
  const int flags = Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
  QRect textRect = rect();
  if (pressed) textRect.translate(1, 1);
  if (!isEnabled()) {
    // Disabled text looks engraved: a light copy one pixel down and right, then the dark text over
    // it. The dark one must be drawn last.
    p.setPen(palette().color(QPalette::Light));
    p.drawText(textRect.translated(1, 1), flags, caption_);
    p.setPen(palette().color(QPalette::Dark));
    p.drawText(textRect, flags, caption_);
  } else {
    p.setPen(palette().color(QPalette::ButtonText));
    p.drawText(textRect, flags, caption_);
  }
  if (hasFocus() && isEnabled()) {
    // A dotted rectangle: every other pixel, as the classic focus rectangle.
    const QRect r = RettangoloFocus();
    p.setPen(palette().color(QPalette::ButtonText));
    for (int x = r.left(); x <= r.right(); x += 2) {
      p.drawPoint(x, r.top());
      p.drawPoint(x, r.bottom());
    }
    for (int y = r.top(); y <= r.bottom(); y += 2) {
      p.drawPoint(r.left(), y);
      p.drawPoint(r.right(), y);
    }
  }
}

void TKPulsante::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  // A disabled button takes no hover state, so its border stays thin.
  if (!isEnabled()) return;
  mouseInControl_ = true;
  update();
}

void TKPulsante::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  mouseInControl_ = false;
  update();
}

void TKPulsante::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !isEnabled()) {
    QWidget::mousePressEvent(event);
    return;
  }
  mouseGiu_ = true;
  mouseInControl_ = rect().contains(event->position().toPoint());
  setFocus(Qt::MouseFocusReason);
  update();
}

void TKPulsante::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  // A click needs both press and release on the button; releasing outside cancels it. The state is
  // reset before Click, so a handler that opens a dialog leaves no button drawn as pressed.
  const bool wasPressed = mouseGiu_;
  mouseGiu_ = false;
  mouseInControl_ = rect().contains(event->position().toPoint());
  update();
  if (wasPressed && mouseInControl_) Click();
}

void TKPulsante::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
    if (isEnabled()) Click();
    // Accepting the key keeps it from going on to the parent, where Enter could trigger a dialog's
    // default button.
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool TKPulsante::event(QEvent* event) {
  // The key grabbed in SetCaption arrives here as a Shortcut event, not as a key press.
  if (event->type() == QEvent::Shortcut) {
    if (isEnabled()) Click();
    return true;
  }
  return QWidget::event(event);
}

void TKPulsante::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
}

void TKPulsante::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

void TKPulsante::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::EnabledChange) update();
}

// ==== TKCustomEdit ==========================================================================
TKCustomEdit::TKCustomEdit(QWidget* parent) : QLineEdit(parent) {}

TKCustomEdit::~TKCustomEdit() {
  // An exception leaving a destructor would end the program, so it is caught here.
  try {
    AbilitaRicercaManutenzione(false, false, false, false);
  } catch (...) {
    // Going away: the commands' state is refreshed by the next control.
  }
}

void TKCustomEdit::showEvent(QShowEvent* event) {
  QLineEdit::showEvent(event);
  if (!shownOnce_) {
    shownOnce_ = true;
    RunGuarded([this] { EseguiLoaded(); });
  }
}

void TKCustomEdit::EseguiLoaded() {
  // This must come first, because kSetReadOnly works on the same saved state.
  SalvaAspettoSolaLettura(this, saveReadOnly_, true);
  if (isReadOnly()) kSetReadOnly(true);
  ApplicaAllineamento();
}

// QLineEdit::setReadOnly alone changes the behaviour and not the look, so read-only changes should
// go through this method.
void TKCustomEdit::kSetReadOnly(bool value) {
  ApplicaAspettoSolaLettura(this, saveReadOnly_, value);
  setReadOnly(value);
}

void TKCustomEdit::ApplicaAllineamento() { setAlignment(hasFocus() ? Qt::AlignLeft : allineamento_); }

// Runs a command by number: 1 help, 2 search, 3 maintenance, 4 navigation. Other numbers are
// ignored, and a date edit opens its date selection in place of the search.
void TKCustomEdit::EventiInterni(int evento) {
  switch (evento) {
    case 1: MostraAiuto(); break;
    case 2:
      if (IsDataEdit())
        EseguiRicercaData();
      else
        EseguiRicerca(TipoRicercaDefault);
      break;
    case 3: EseguiManutenzione(); break;
    case 4: EseguiNavigazione(); break;
    default: break;
  }
}

// The leading :: is required, since the member hides the free function of the same name.
void TKCustomEdit::NotificaComandi() { ::NotificaComandi(ricerca_, Manutenzione || !ManutenzioneS.isEmpty(), Aiuto); }

bool TKCustomEdit::MostraAiuto() {
  QString aiuto = Aiuto;
  return MostraAiutoCampo(this, nullptr, QString(), aiuto);
}

void TKCustomEdit::EseguiManutenzione() { EseguiManutenzioneCampo(Manutenzione, ManutenzioneS, text()); }

void TKCustomEdit::EseguiNavigazione() {
  if (ricerca_.Tipo == trNessuna) return;
  // Both hooks are empty until the navigation registry is first created, so they are tested before
  // being called.
  if (!NavigazioneAttiva() || !NavigazioneAttiva()(ricerca_.Descrittore)) return;
  if (Naviga()) Naviga()(ricerca_.Descrittore, text());
}

void TKCustomEdit::EseguiRicerca(int tipo) {
  QString where;
  // The handler may add a condition in `where`, and it is called even if no launcher is installed.
  if (OnRicerca) OnRicerca(this, where);
  const TEseguiRicercaValori& launch = EseguiRicercaValoriInstallata();
  if (!launch) return;
  QString valore = text();
  // The edit may go with its view while the dialog runs.
  const QPointer<TKCustomEdit> self(this);
  // `valore` goes in as the current text and comes back as the choice. The type is passed only
  // with PassaTipoRicerca, otherwise -1 takes its place.
  const bool chosen = launch(this, ricerca_, RicercaCampo, PassaTipoRicerca ? tipo : -1, &RetRicerca, where, valore);
  // `self` is tested before the members are used: if the edit was destroyed meanwhile, even
  // setText would be invalid.
  if (!self || !chosen) return;
  setText(valore);
  if (OnEndRicerca) OnEndRicerca(this);
}

void TKCustomEdit::keyPressEvent(QKeyEvent* event) {
  const bool handled =
      EseguiTastoComandoCampo(event, ricerca_, Manutenzione || !ManutenzioneS.isEmpty(),
                              {[this](int command, Qt::KeyboardModifiers) {
                                 // Only a date edit takes command 8; false tells the shared
                                 // handler that it was not dealt with here.
                                 if (command != 8 || !IsDataEdit()) return false;
                                 EseguiRicercaData();
                                 return true;
                               },
                               [this](int modo) { EseguiRicerca(modo); }, [this] { EseguiManutenzione(); },
                               [this] { EseguiNavigazione(); }, [this] { return MostraAiuto(); }});
  if (handled) {
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void TKCustomEdit::mouseDoubleClickEvent(QMouseEvent* event) {
  if (IsDataEdit())
    RunGuarded([this] { EseguiRicercaData(); });
  else if (ricerca_.Tipo != trNessuna)
    RunGuarded([this] { EseguiRicerca(TipoRicercaDefault); });
  else
    QLineEdit::mouseDoubleClickEvent(event);
}

void TKCustomEdit::focusInEvent(QFocusEvent* event) {
  // Returning from another window is not a new entry. entered_ also stays true after a refused
  // exit, so Entrata does not run again on the text that failed.
  if (CambioFinestra(event) || entered_) {
    QLineEdit::focusInEvent(event);
    return;
  }
  entered_ = true;
  RunGuarded([this] {
    MostraKHint(this, KHint);
    highlight_.Entra();
  });
  setAlignment(Qt::AlignLeft);
  // Entrata may replace the text, so it comes before the base handler, which selects all on a Tab
  // entry; a later setText would lose that selection.
  RunGuarded([this] { Entrata(); });
  QLineEdit::focusInEvent(event);
  RunGuarded([this] { NotificaComandi(); });
}

void TKCustomEdit::focusOutEvent(QFocusEvent* event) {
  if (CambioFinestra(event)) {
    QLineEdit::focusOutEvent(event);
    return;
  }
  try {
    // Validation comes before any other exit step. If it throws, entered_, hint and highlight stay
    // as they are, because the editing is still going on.
    Uscita();
  } catch (const std::exception& e) {
    // The exit does not complete: the focus comes back, the text selected.
    QLineEdit::focusOutEvent(event);
    RiprendiFocusConErrore(this, e);
    return;
  }
  entered_ = false;
  try {
    MostraKHint(this, QString());
    highlight_.Esci();
    AbilitaRicercaManutenzione(false, false, false, false);
  } catch (...) {
    // The exit is complete: hint, highlight and commands are only its show.
  }
  QLineEdit::focusOutEvent(event);
  ApplicaAllineamento();
  // Last, so the handler sees the text as Uscita left it.
  if (OnExit) RunGuarded([this] { OnExit(this); });
}

// ==== TDataEdit =============================================================================
TDataEdit::TDataEdit(QWidget* parent) : TKCustomEdit(parent) {
  setText(DateToStr(QDate::currentDate()));
  resize(70, sizeHint().height());
}

void TDataEdit::SetAlignment(Qt::Alignment alignment) {
  allineamento_ = alignment;
  ApplicaAllineamento();
}

QDate TDataEdit::AsDateTime() const {
  // A null date is returned only for blank text with AccettaNulla; other unreadable text throws.
  if (text().trimmed().isEmpty() && AccettaNulla) return QDate();
  const QDate date = LeggiDataEdit(text());
  if (!date.isValid()) throw XException(QStringLiteral("\"") + text() + QStringLiteral("\" non è una data valida"));
  return date;
}

void TDataEdit::SetFormato(TDataEditFormat formato) {
  formato_ = formato;
  if (text().trimmed().isEmpty() && AccettaNulla) return;
  update();
  // Throws if the text is not a date; the new format is then already stored and the text
  // unchanged.
  const QDate date = AsDateTime();
  setText(date.toString(MascheraDataEdit(formato_)));
}

void TDataEdit::ApplicaUscita() {
  if (text().trimmed().isEmpty() && AccettaNulla) {
    // Text made only of spaces becomes truly empty.
    setText(QString());
    return;
  }
  const QDate date = AsDateTime();
  setText(date.toString(MascheraDataEdit(formato_)));
}

void TDataEdit::Uscita() {
  try {
    ApplicaUscita();
  } catch (...) {
    // The text is selected before the exception goes on, so when focusOutEvent takes the focus
    // back, typing replaces the wrong date.
    selectAll();
    throw;
  }
}

void TDataEdit::EseguiRicercaData() {
  QDate start = QDate::currentDate();
  try {
    if (!text().trimmed().isEmpty()) {
      const QDate d = AsDateTime();
      if (d.isValid()) start = d;
    }
  } catch (const std::exception&) {
    // Unreadable text does not block the dialog, which then starts from today.
    start = QDate::currentDate();
  }
  const QPointer<TDataEdit> self(this);
  if (!SelezionaData(this, start) || !self) return;
  setText(DateToStr(start));
  // Reads back the date just written and rewrites it in this edit's own mask.
  SetFormato(formato_);
}

void TDataEdit::keyPressEvent(QKeyEvent* event) {
  const QString t = event->text();
  // Only plain printable characters are filtered, so Backspace and Ctrl or Alt combinations reach
  // the base class.
  if (!t.isEmpty() && t.at(0).isPrint() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
      !CarattereDataAccettato(t.at(0))) {
    Beep();
    event->accept();
    return;
  }
  TKCustomEdit::keyPressEvent(event);
}

// ==== TNumEdit ==============================================================================
TNumEdit::TNumEdit(QWidget* parent) : TKCustomEdit(parent) {
  allineamento_ = Qt::AlignRight;
  // Riformatta works on the text, so the zero must be there before it puts it into the mask.
  setText(QStringLiteral("0"));
  Riformatta();
  ApplicaAllineamento();
  resize(70, sizeHint().height());
}

void TNumEdit::SetAlignment(Qt::Alignment alignment) {
  allineamento_ = alignment;
  ApplicaAllineamento();
}

long double TNumEdit::AsFloat() const {
  long double value = 0;
  if (!LeggiNumEdit(text(), value))
    throw XException(QStringLiteral("\"") + text() + QStringLiteral("\" non è un numero valido"));
  return value;
}

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
int TNumEdit::AsInteger() const { return int(std::llround(AsFloat())); }

void TNumEdit::SetValue(long double value) {
  // While the user is editing, the text takes the plain form that Entrata also writes; otherwise
  // it goes through the mask.
  setText(hasFocus() ? TestoNumeroPiano(value) : FormatFloat(MascheraNumEdit(formato_, decimali_), value));
}

void TNumEdit::Riformatta() {
  long double value = 0;
  // Unlike AsFloat this does not throw: unreadable text becomes 0, so a change of format or
  // decimals always leaves a number.
  if (!LeggiNumEdit(text(), value)) value = 0;
  setText(FormatFloat(MascheraNumEdit(formato_, decimali_), value));
}

void TNumEdit::SetFormato(TNumEditFormat formato) {
  formato_ = formato;
  Riformatta();
}

void TNumEdit::SetDecimali(int decimali) {
  decimali_ = decimali;
  Riformatta();
}

void TNumEdit::Entrata() { setText(TestoNumeroPiano(AsFloat())); }

void TNumEdit::ApplicaUscita() {
  const long double value = AsFloat();
  setText(FormatFloat(MascheraNumEdit(formato_, decimali_), value));
  // The range is checked after the text is rewritten, so a refused value stays visible in its
  // mask. Unreadable text throws earlier, in AsFloat, and is left as typed.
  ControllaIntervalloNumEdit(value, MinValue, MaxValue);
}

void TNumEdit::Uscita() {
  try {
    ApplicaUscita();
  } catch (...) {
    selectAll();
    throw;
  }
  update();
}

void TNumEdit::keyPressEvent(QKeyEvent* event) {
  // The keypad flag is dropped, so Ctrl+0 works from the keypad too. It inserts three zeros at the
  // cursor: "12" becomes "12000".
  const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  if (mods == Qt::ControlModifier && event->key() == Qt::Key_0) {
    insert(QStringLiteral("000"));
    event->accept();
    return;
  }
  const QString t = event->text();
  if (!t.isEmpty() && t.at(0).isPrint() && !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
    const QChar c = CarattereNumEdit(t.at(0), formato_);
    if (c.isNull()) {
      Beep();
      event->accept();
      return;
    }
    if (c != t.at(0)) {
      // The accepted character differs from the typed one, so a copy of the event carries it
      // through the normal key handling in place of the original.
      QKeyEvent replaced(event->type(), event->key(), event->modifiers(), QString(c), event->isAutoRepeat(),
                         event->count());
      TKCustomEdit::keyPressEvent(&replaced);
      return;
    }
  }
  TKCustomEdit::keyPressEvent(event);
}

// ==== panel and scroll box ==================================================================
TXBRVPanel::TXBRVPanel(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setAutoFillBackground(true);  // ParentBackground false at construction ...
  SetXColoreAutomatico(true);   // ... then the automatic colour takes the parent's
}

void TXBRVPanel::SetXColoreAutomatico(bool value) {
  xColoreAutomatico_ = value;
  // As in TKLabel, only true acts on the background.
  if (value) setAutoFillBackground(false);
}

void TXBRVPanel::changeEvent(QEvent* event) {
  QFrame::changeEvent(event);
  if (event->type() == QEvent::ParentChange && xColoreAutomatico_) setAutoFillBackground(false);
}

TXBRVScrollBox::TXBRVScrollBox(QWidget* parent) : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  SetXColoreAutomatico(true);
}

// QScrollArea::setWidget switches background filling on for its widget, so this has to run after
// the widget is set to have effect on it.
void TXBRVScrollBox::Applica() {
  viewport()->setAutoFillBackground(false);
  if (widget()) widget()->setAutoFillBackground(false);
}

void TXBRVScrollBox::SetXColoreAutomatico(bool value) {
  xColoreAutomatico_ = value;
  if (value) Applica();
}

// Read from the viewport itself, so it also reflects a change made without SetXColoreAutomatico.
bool TXBRVScrollBox::ParentBackground() const { return !viewport()->autoFillBackground(); }

void TXBRVScrollBox::changeEvent(QEvent* event) {
  QScrollArea::changeEvent(event);
  if (event->type() == QEvent::ParentChange && xColoreAutomatico_) Applica();
}
