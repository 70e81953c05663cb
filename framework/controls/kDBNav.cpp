/*
 * Runs a record navigation bar: a row of tool buttons that move through, edit and save the dataset
 * behind a data source. Free functions hold the rules for hints, button geometry, enabling and
 * descending order, working only on their arguments and the button table, while the widget feeds
 * them its state and applies the results. Notifications from the data link recompute which buttons
 * are enabled. A click or the space bar goes through Premuto, which blocks moves during an edit
 * and catches errors, then BtnClick, which runs the event hooks around the dataset call. Hidden
 * buttons still exist, so every table and array is indexed by the button number whatever is
 * visible.
 */
#include "framework/controls/kDBNav.h"

#include "framework/controls/KDBCtrls.h"
#include "framework/controls/KTastiFunzione.h"
#include "framework/data/XDataSet.h"
#include "framework/data/XErrors.h"
#include "framework/shell/KMessages.h"

#include <QApplication>
#include <QKeyEvent>
#include <QStyle>
#include <QToolButton>

bool NavigatoreGlifiEstesi = true;
// Read when a bar builds its hints, so tooltips already set keep their text until ApplicaHint runs
// again.
bool NavigatoreHintConTasti = true;

namespace {

struct ButtonText {
  const char* hint;
  const char* caption;
  int command;  // 0 none, -1 "Esc"
  QStyle::StandardPixmap glyph;
};

// Indexed directly by TNavigateBtn, so the rows must keep the order of that enum. In a hint, '%'
// marks where the key text goes and '|' parts the short text from the long one.
const ButtonText kButtons[kPulsantiNavigatore] = {
    {"Primo%|Seleziona il primo record", "Primo", 0, QStyle::SP_MediaSkipBackward},
    {"Precedente%|Seleziona il record precedente", "Prec.", 6, QStyle::SP_MediaSeekBackward},
    {"Successivo%|Seleziona il record successivo", "Succ.", 7, QStyle::SP_MediaSeekForward},
    {"Ultimo%|Seleziona l'ultimo record", "Ultimo", 0, QStyle::SP_MediaSkipForward},
    {"Nuovo%|Inserisce un nuovo record", "Nuovo", 3, QStyle::SP_FileIcon},
    {"Elimina%|Elimina il record corrente", "Elimina", 4, QStyle::SP_TrashIcon},
    {"Modifica%|Modifica il record corrente", "Modifica", 2, QStyle::SP_FileDialogDetailedView},
    {"Salva%|Salva le modifiche apportate al record corrente", "Salva", 10, QStyle::SP_DialogSaveButton},
    {"Annulla%|Annulla le modifiche apportate al record corrente", "Annulla", -1, QStyle::SP_DialogCancelButton},
    {"Refresh%|Riesegue la lettura dei dati della tabella corrente", "Refresh", 0, QStyle::SP_BrowserReload},
    {"Apply updates", "Apply updates", 0, QStyle::SP_DialogApplyButton},
    {"Cancel updates", "Cancel updates", 0, QStyle::SP_DialogDiscardButton},
};

constexpr int kMinW = 20, kMinH = 18;

// The buttons that close a group. LayoutNavigatore and minimumSizeHint both reserve exactly three
// gaps, so another group end here means changing that factor in both.
bool Gap(int button) { return button == nbLast || button == nbEdit || button == nbCancel; }

}  // namespace

// ---- rules -------------------------------------------------------------------------
QString TestoTastoPulsante(TNavigateBtn button) {
  const int command = kButtons[button].command;
  if (command == 0) return QString();
  // Esc is not a command number, so it must not reach TestoTastoComando.
  const QString key = command < 0 ? QStringLiteral("Esc") : TestoTastoComando(command);
  return QStringLiteral(" (") + key + QLatin1Char(')');
}

QString HintPulsanteNavigatore(TNavigateBtn button, bool conTasti, const QStringList& hints) {
  // A custom hint is returned as it is, with no '%' replaced. A missing or empty entry falls back
  // to the built-in text, so a list may override just some buttons.
  if (button < hints.size() && !hints.at(button).isEmpty()) return hints.at(button);
  QString hint = QString::fromUtf8(kButtons[button].hint);
  const int pct = hint.indexOf(QLatin1Char('%'));
  // For the cancel button "Annulla%|Annulla le..." becomes "Annulla (Esc)|Annulla le..." with keys
  // and "Annulla|Annulla le..." without, because the key text brings its own leading space.
  if (pct >= 0) hint.replace(pct, 1, conTasti ? TestoTastoPulsante(button) : QString());
  return hint;
}

QString CaptionPulsanteNavigatore(TNavigateBtn button) { return QString::fromUtf8(kButtons[button].caption); }

QString NomeAccessibilePulsanteNavigatore(TNavigateBtn button) {
  return HintPulsanteNavigatore(button, false).section(QLatin1Char('|'), 0, 0);
}

TNavLayout LayoutNavigatore(TNavButtonSet visibili, int width, int height, int distanza, bool allineato) {
  TNavLayout l;
  int n = 0;
  for (int i = 0; i < kPulsantiNavigatore; ++i)
    if (visibili & (1u << i)) ++n;
  // With no visible button the divisions below would be by zero.
  if (n == 0) n = 1;
  const int gaps = 3 * distanza;
  width = std::max(width, n * kMinW + gaps);
  height = std::max(height, kMinH);
  l.ButtonWidth = (width - gaps) / n;
  // Unaligned, the bar shrinks to a whole number of equal buttons, which makes the remainder zero:
  // 3 buttons in 100 pixels without gaps give a width of 99.
  if (!allineato) width = n * l.ButtonWidth + gaps;
  l.Width = width;
  l.Height = height;
  // The pixels left by the integer division, from 0 to n - 1. The loop spreads them evenly: each
  // visible button takes rest from the counter, and when it drops below zero the button grows by
  // one pixel and the counter regains n. With 3 buttons in 100 pixels and no gaps, rest is 1 and
  // the counter runs 1, 0, -1 (back to 2), 1, giving widths 33, 34, 33.
  const int rest = width - (n * l.ButtonWidth + gaps);
  int counter = n / 2;
  int x = 0;
  for (int i = 0; i < kPulsantiNavigatore; ++i) {
    if (!(visibili & (1u << i))) {
      // Hidden buttons are parked just past the right edge and take no share of the remainder.
      l.Rects[size_t(i)] = QRect(width + 1, 0, l.ButtonWidth, height);
      continue;
    }
    int w = l.ButtonWidth;
    if (rest != 0) {
      counter -= rest;
      if (counter < 0) {
        counter += n;
        ++w;
      }
    }
    l.Rects[size_t(i)] = QRect(x, 0, w, height);
    x += w;
    if (Gap(i)) x += distanza;
  }
  return l;
}

std::array<bool, kPulsantiNavigatore> AbilitazioneNavigatore(const TNavStato& s) {
  std::array<bool, kPulsantiNavigatore> on{};
  // Inactive leaves all buttons off, and the other fields of the state are not looked at.
  if (!s.Attivo) return on;
  const bool blocked = !s.MuoviSuEdit && s.InModifica;
  // In descending order the user's first record is the dataset's last, so the two ends trade
  // places here just as PulsanteOrdinato trades the moves. Changing one without the other would
  // disable the wrong arrows.
  const bool atStart = s.Discendente ? s.Eof : s.Bof;
  const bool atEnd = s.Discendente ? s.Bof : s.Eof;
  on[nbFirst] = on[nbPrior] = !atStart;
  on[nbNext] = on[nbLast] = !atEnd;
  // Bof and Eof both true is taken as an empty dataset, with nothing to delete.
  on[nbDelete] = s.Modificabile && !(s.Bof && s.Eof);
  on[nbInsert] = s.Modificabile;
  on[nbEdit] = s.Modificabile && !s.InModifica;
  on[nbPost] = s.Modificabile && s.InModifica;
  on[nbCancel] = s.Modificabile && s.InModifica;
  on[nbRefresh] = s.Modificabile && !s.InModifica;
  // Applied last so that it overrides the values above. Post and Cancel are left out because they
  // are the way out of the edit.
  if (blocked)
    for (TNavigateBtn b : {nbFirst, nbPrior, nbNext, nbLast, nbDelete, nbInsert, nbEdit}) on[b] = false;
  return on;
}

TNavigateBtn PulsanteOrdinato(TNavigateBtn button, bool discendente) {
  if (!discendente) return button;
  switch (button) {
    case nbFirst: return nbLast;
    case nbLast: return nbFirst;
    case nbPrior: return nbNext;
    case nbNext: return nbPrior;
    default: return button;
  }
}

// ---- the bar -----------------------------------------------------------------------
class TDBNavigatore::Link : public TDataLink {
 public:
  explicit Link(TDBNavigatore* nav) : nav_(nav) {}

 protected:
  // All three notifications lead to the same full recomputation, which reads the state afresh, so
  // their order does not matter.
  void ActiveChanged() override { nav_->AggiornaAbilitazione(); }
  void RecordChanged(TXField*) override { nav_->AggiornaAbilitazione(); }
  void EditingChanged() override { nav_->AggiornaAbilitazione(); }

 private:
  TDBNavigatore* nav_;
};

TDBNavigatore::TDBNavigatore(QWidget* parent) : QWidget(parent), link_(std::make_unique<Link>(this)) {
  setFocusPolicy(Qt::NoFocus);  // TabStop false
  for (int i = 0; i < kPulsantiNavigatore; ++i) {
    auto* b = new QToolButton(this);
    b->setFocusPolicy(Qt::NoFocus);
    b->setIcon(style()->standardIcon(kButtons[i].glyph));
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Holding the button down repeats the click, which makes sense only for single-record steps.
    b->setAutoRepeat(i == nbPrior || i == nbNext);
    const auto button = TNavigateBtn(i);
    // What a screen reader says of an icon-only button.
    b->setAccessibleName(NomeAccessibilePulsanteNavigatore(button));
    connect(b, &QToolButton::clicked, this, [this, button] { Premuto(button); });
    // The arrow keys and the space bar continue from the button last pressed with the mouse.
    connect(b, &QToolButton::pressed, this, [this, button] { focused_ = button; });
    buttons_[size_t(i)] = b;
  }
  ApplicaHint();
  // A bar of fixed height: a layout gives it its buttons' height, never less.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  resize(241, 25);
  // A widget not yet shown gets its resize event only on showing, so the first layout is done
  // directly.
  Disponi();
  AggiornaAbilitazione();
}

// Detached while the bar is still whole, since the link's callbacks use both link_ and the
// buttons.
TDBNavigatore::~TDBNavigatore() { link_->SetDataSource(nullptr); }

TDataSource* TDBNavigatore::DataSource() const { return link_->DataSource(); }

void TDBNavigatore::SetDataSource(TDataSource* source) {
  link_->SetDataSource(source);
  AggiornaAbilitazione();
}

void TDBNavigatore::SetCaptions(bool value) {
  captions_ = value;
  for (int i = 0; i < kPulsantiNavigatore; ++i) {
    buttons_[size_t(i)]->setText(value ? CaptionPulsanteNavigatore(TNavigateBtn(i)) : QString());
    buttons_[size_t(i)]->setToolButtonStyle(value ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
  }
  updateGeometry();
}

void TDBNavigatore::SetMuoviSuEdit(bool value) {
  muoviSuEdit_ = value;
  AggiornaAbilitazione();
}

void TDBNavigatore::SetDistanzaBTN(int value) {
  distanza_ = value;
  updateGeometry();
  Disponi();
}

void TDBNavigatore::SetVisibleButtons(TNavButtonSet value) {
  visibili_ = value;
  updateGeometry();
  Disponi();
}

void TDBNavigatore::SetHints(const QStringList& hints) {
  hints_ = hints;
  ApplicaHint();
}

QString TDBNavigatore::Hint(TNavigateBtn button) const {
  return HintPulsanteNavigatore(button, NavigatoreHintConTasti, hints_);
}

void TDBNavigatore::ApplicaHint() {
  for (int i = 0; i < kPulsantiNavigatore; ++i) {
    const QString hint = Hint(TNavigateBtn(i));
    // The short part is the tip, the long one the status-bar text.
    buttons_[size_t(i)]->setToolTip(hint.section(QLatin1Char('|'), 0, 0));
    buttons_[size_t(i)]->setStatusTip(hint.section(QLatin1Char('|'), 1));
  }
}

void TDBNavigatore::Disponi() {
  // The resize below can re-enter through resizeEvent. The outer call already holds rectangles for
  // the final size, so the inner one must do nothing.
  if (layingOut_) return;
  layingOut_ = true;
  const TNavLayout l = LayoutNavigatore(visibili_, width(), height(), distanza_, Allineato);
  buttonWidth_ = l.ButtonWidth;
  if (l.Width != width() || l.Height != height()) resize(l.Width, l.Height);
  for (int i = 0; i < kPulsantiNavigatore; ++i) {
    buttons_[size_t(i)]->setGeometry(l.Rects[size_t(i)]);
    buttons_[size_t(i)]->setVisible(visibili_ & (1u << i));
  }
  layingOut_ = false;
}

QSize TDBNavigatore::minimumSizeHint() const {
  int n = 0;
  for (int i = 0; i < kPulsantiNavigatore; ++i)
    if (visibili_ & (1u << i)) ++n;
  int h = 25;
  if (captions_)
    for (const QToolButton* b : buttons_) h = std::max(h, b->sizeHint().height());
  return {std::max(n, 1) * kMinW + 3 * distanza_, h};
}

QSize TDBNavigatore::sizeHint() const {
  const QSize m = minimumSizeHint();
  // Asks for about 24 pixels a button instead of 20: 12 buttons without gaps have a minimum of 240
  // and a hint of 288. The division truncates, so for one button with a distance of 6 it gives 24,
  // and the maximum keeps the needed 38.
  return {std::max(m.width(), m.width() / kMinW * 24), m.height()};
}

void TDBNavigatore::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Disponi();
}

void TDBNavigatore::AggiornaAbilitazione() {
  TNavStato s;
  TDataSet* ds = link_->DataSet();
  s.Attivo = isEnabled() && link_->Active() && ds;
  if (s.Attivo) {
    s.Modificabile = ds->CanModify();
    s.InModifica = ds->State() == dsEdit || ds->State() == dsInsert;
    s.Bof = ds->Bof();
    s.Eof = ds->Eof();
    // Only a TXDataSource carries the descending flag; with another source the order stays at the
    // default of TNavStato.
    if (auto* xs = dynamic_cast<TXDataSource*>(link_->DataSource())) s.Discendente = xs->OrdinamentoDESC;
  }
  s.MuoviSuEdit = muoviSuEdit_;
  const auto on = AbilitazioneNavigatore(s);
  for (int i = 0; i < kPulsantiNavigatore; ++i) buttons_[size_t(i)]->setEnabled(on[size_t(i)]);
}

void TDBNavigatore::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Disabling the bar turns each button off explicitly, and Qt would keep them off after
  // re-enabling, so the state must be recomputed both ways.
  if (event->type() == QEvent::EnabledChange) AggiornaAbilitazione();
}

void TDBNavigatore::Premuto(TNavigateBtn button) {
  TDataSet* ds = link_->DataSet();
  const bool editing = ds && (ds->State() == dsEdit || ds->State() == dsInsert);
  // While a record is being edited only Post and Cancel pass, unless moving during an edit is
  // allowed. A direct call to BtnClick skips this check and relies on the enabled state alone.
  if (!muoviSuEdit_ && link_->DataSource() && editing && button != nbPost && button != nbCancel) return;
  // Qt does not support exceptions leaving a slot, so errors from the dataset or the hooks are
  // caught here and handed to the installed handler.
  try {
    BtnClick(button);
  } catch (const std::exception& e) {
    if (MostraErroreControllo()) MostraErroreControllo()(e);
  }
}

void TDBNavigatore::BtnClick(TNavigateBtn button) {
  // Tested before the order swap, because the enabled state belongs to the button as the user sees
  // it.
  if (!buttons_[button]->isEnabled()) return;
  if (OnBeforeClick) OnBeforeClick(this, button);
  TDataSource* source = link_->DataSource();
  if (source && source->State() != dsInactive) {
    if (BeforeAction) BeforeAction(this, button);
    auto* xs = dynamic_cast<TXDataSource*>(source);
    if (xs && xs->OnNavClick) {
      // The data source's veto: its silent abort.
      try {
        xs->OnNavClick(this, int(button));
      } catch (const EAbort&) {
        // Leaves the whole method, so a veto skips the final OnClick as well as the action.
        return;
      }
    }
    // The hooks above saw the button pressed, while OnClick below gets the swapped one: in
    // descending order nbFirst calls Last and OnClick receives nbLast.
    if (xs) button = PulsanteOrdinato(button, xs->OrdinamentoDESC);
    TDataSet* ds = source->DataSet();
    switch (button) {
      case nbFirst: ds->First(); break;
      case nbPrior: ds->Prior(); break;
      case nbNext: ds->Next(); break;
      case nbLast: ds->Last(); break;
      case nbInsert:
        if (NewRecordActionType == atAppend)
          ds->Append();
        else
          ds->Insert();
        break;
      case nbDelete:
        // The question is skipped when ConfirmDelete is false. Any answer but yes leaves the
        // record in place, yet OnClick still runs.
        if (!ConfirmDelete ||
            MostraMessaggio(QStringLiteral("Eliminare il record corrente?"), mtConfirmation, {mbYes, mbNo}, 1) == mrYes)
          ds->Delete();
        break;
      case nbEdit: ds->Edit(); break;
      case nbPost: ds->Post(); break;
      case nbCancel: ds->Cancel(); break;
      case nbRefresh: ds->Refresh(); break;
      default: break;
    }
  }
  if (OnClick) OnClick(this, button);
}

void TDBNavigatore::keyPressEvent(QKeyEvent* event) {
  const auto visible = [this](int i) { return (visibili_ & (1u << i)) != 0; };
  switch (event->key()) {
    case Qt::Key_Space:
      // Goes through Premuto so the keyboard obeys the same edit check and error handling as the
      // mouse. The key is consumed even when the button is disabled.
      if (buttons_[focused_]->isEnabled()) Premuto(focused_);
      return;
    case Qt::Key_Left:
      // Skips hidden buttons but not disabled ones, and stays put when none is visible on that
      // side.
      for (int i = focused_ - 1; i >= 0; --i)
        if (visible(i)) {
          focused_ = TNavigateBtn(i);
          break;
        }
      update();
      return;
    case Qt::Key_Right:
      for (int i = focused_ + 1; i < kPulsantiNavigatore; ++i)
        if (visible(i)) {
          focused_ = TNavigateBtn(i);
          break;
        }
      update();
      return;
    default: QWidget::keyPressEvent(event);
  }
}
