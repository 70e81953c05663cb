/*
 * Turns key presses made in the controls inside the panel into record moves and record commands.
 * An event filter put on each descendant widget passes a press to ChildKey, which maps it to a
 * panel key and hands it to DoKey. DoKey checks the data source, runs the command on the dataset
 * and then repairs the focus. Tab moves go through SelectNextCTRL, which lets the current control
 * write its value before MuoviRecord posts and changes record. A false result on this path lets
 * the key travel on to the control.
 */
#include "framework/controls/KDBPanel.h"

#include "framework/controls/KDBCtrls.h"
#include "framework/data/XDataSet.h"
#include "framework/data/XErrors.h"
#include "framework/shell/KMessages.h"

#include <QApplication>
#include <QChildEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextEdit>

// isVisible() is also false while an ancestor is hidden, so in a window not yet shown no control
// qualifies.
bool PuoRicevereFocus(const QWidget* control) {
  return control && control->isVisible() && control->isEnabled() && control->focusPolicy() != Qt::NoFocus;
}

// The mask matters because focus policies are bit sets: StrongFocus and WheelFocus contain the
// TabFocus bit and pass, ClickFocus does not.
bool FermataTab(const QWidget* control) { return control && (control->focusPolicy() & Qt::TabFocus) == Qt::TabFocus; }

namespace {

// A control that takes Tab itself.
bool VuoleTab(const QWidget* control) {
  // A read-only editor, or one set to let Tab change the focus, has no use for the key, so the
  // panel may take it.
  if (auto* plain = qobject_cast<const QPlainTextEdit*>(control))
    return !plain->tabChangesFocus() && !plain->isReadOnly();
  if (auto* rich = qobject_cast<const QTextEdit*>(control)) return !rich->tabChangesFocus() && !rich->isReadOnly();
  return false;
}

// The tab-stop widgets of `root`'s window that lie under `root` (the whole
// window for a null `inside`), in the window's tab order.
QList<QWidget*> TabStops(QWidget* root, const QWidget* inside) {
  // Qt's focus chain is a ring through the whole window, so the walk ends when it is back at
  // `root`, which is itself not listed. A widget with a focus proxy is skipped because the proxy
  // gets the focus in its place.
  QList<QWidget*> list;
  QWidget* start = root;
  QWidget* w = start->nextInFocusChain();
  while (w && w != start) {
    const bool under = !inside || inside->isAncestorOf(w);
    if (under && FermataTab(w) && !w->focusProxy()) list << w;
    w = w->nextInFocusChain();
  }
  return list;
}

}  // namespace

TKDBPanel::TKDBPanel(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setAutoFillBackground(true);
  // Takes the focus during a tab move (so the control's exit writes its
  // value), never by Tab.
  setFocusPolicy(Qt::ClickFocus);
}

TDataSet* TKDBPanel::DataSet() const { return DataSource ? DataSource->DataSet() : nullptr; }

// Hidden and disabled tab stops stay in the list; the callers that pick a target filter them with
// PuoRicevereFocus.
QList<QWidget*> TKDBPanel::TabOrderList() const { return TabStops(const_cast<TKDBPanel*>(this), this); }

int TKDBPanel::GetAbsoluteTabOrder(QWidget* control) const { return int(TabOrderList().indexOf(control)); }

QWidget* TKDBPanel::PrimoControllo() const {
  // With no focusable control the panel itself is returned, so callers can use the result without
  // a null check.
  for (QWidget* w : TabOrderList())
    if (PuoRicevereFocus(w)) return w;
  return const_cast<TKDBPanel*>(this);
}

QWidget* TKDBPanel::UltimoControllo() const {
  const QList<QWidget*> list = TabOrderList();
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (PuoRicevereFocus(*it)) return *it;
  return const_cast<TKDBPanel*>(this);
}

// ---- child keys ------------------------------------------------------------------------
void TKDBPanel::Watch(QObject* object) {
  // isWidgetType() can be relied on even for a child still under construction, which is the usual
  // case when ChildAdded arrives. The recursion covers a child that comes with its own children.
  if (!object->isWidgetType()) return;
  object->removeEventFilter(this);
  object->installEventFilter(this);
  for (QObject* child : object->children()) Watch(child);
}

// Sees the panel's direct children; deeper ones are announced to their own parents and picked up
// in eventFilter.
bool TKDBPanel::event(QEvent* event) {
  if (event->type() == QEvent::ChildAdded) Watch(static_cast<QChildEvent*>(event)->child());
  return QFrame::event(event);
}

bool TKDBPanel::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ChildAdded) {
    Watch(static_cast<QChildEvent*>(event)->child());
    return false;
  }
  if (event->type() != QEvent::KeyPress) return false;
  // Only the control that received the key (not its parents on the way up).
  auto* sender = qobject_cast<QWidget*>(watched);
  // An ignored key press climbs to the parent widgets, which are watched too; without this test
  // one press could run the command several times.
  if (!sender || sender != QApplication::focusWidget()) return false;
  return ChildKey(sender, static_cast<QKeyEvent*>(event));
}

bool TKDBPanel::ChildKey(QWidget* sender, QKeyEvent* event) {
  TDataSet* ds = DataSet();
  if (!ds || ds->ControlsDisabled() || sender == this) return false;
  // A pop-up of a control (a combo's list) keeps its own keys.
  if (sender->window() != window()) return false;
  const TKDBPanelKey key =
      TastoPannello(event->key(), event->modifiers(), VuoleTab(sender), NewRecordActionType == atAppend);
  if (key == pkNull) return false;
  bool used = false;
  try {
    // An error, such as a refused post, is shown here and the key counts as used, so the control
    // does not act on it as well. Letting it escape through Qt's event delivery is not supported.
    used = DoKey(key);
  } catch (const std::exception& e) {
    if (MostraErroreControllo()) MostraErroreControllo()(e);
    used = true;
  }
  // Qt passes a key event that is not accepted up to the parent widget, even when a filter has
  // consumed it.
  if (used) event->accept();
  return used;
}

// ---- keys ------------------------------------------------------------------------------
bool TKDBPanel::DoKey(TKDBPanelKey key) {
  QWidget* remembered = QApplication::focusWidget();
  if (!DataSource) {
    MostraMessaggio(QStringLiteral("Attenzione: <DataSource = nil> Movimento impossibile!"), mtError, {mbOK});
    return false;
  }
  TDataSet* ds = DataSource->DataSet();
  if (!ds) {
    MostraMessaggio(QStringLiteral("Attenzione: <DataSource.DataSet = nil> Movimento impossibile!"), mtError, {mbOK});
    return false;
  }
  if (!ds->Active()) {
    MostraMessaggio(QStringLiteral("Attenzione: <NOT DataSource.DataSet.Active> Movimento impossibile!"), mtError,
                    {mbOK});
    return false;
  }
  // ChildKey tests this too, but DoKey is public and can be called directly.
  if (ds->ControlsDisabled()) return false;
  // The key is translated according to the source's sort direction before the switch, so the cases
  // below act on the final key.
  if (auto* xs = dynamic_cast<TXDataSource*>(DataSource)) key = TastoPannelloOrdinato(key, xs->OrdinamentoDESC);
  const auto editing = [ds] { return ds->State() == dsEdit || ds->State() == dsInsert; };
  bool answer = true;
  switch (key) {
    case pkPriorTab: SelectNextCTRL(false); break;
    case pkNextTab: SelectNextCTRL(true); break;
    case pkUp: MuoviRecord(-1); break;
    case pkDown: MuoviRecord(1); break;
    case pkHome:
      ds->CheckBrowseMode();
      ds->First();
      break;
    case pkEnd:
      ds->CheckBrowseMode();
      ds->Last();
      break;
    case pkInsert:
    case pkAppend:
      if (ds->CanModify()) {
        if (key == pkInsert)
          ds->Insert();
        else
          ds->Append();
        IgnoraErrori([this] { PrimoControllo()->setFocus(Qt::OtherFocusReason); });
      } else {
        answer = false;
      }
      break;
    case pkDelete:
      if (ds->CanModify()) {
        // Declining the question still leaves `answer` true: the key was used and must not reach
        // the control as an editing key.
        if (MostraMessaggio(QStringLiteral("Eliminare il record corrente?"), mtConfirmation, {mbYes, mbNo}, 1) == mrYes)
          ds->Delete();
      } else {
        answer = false;
      }
      break;
    case pkCancel:
      // Outside an edit or insert the key is reported unused, so the control or the form can act
      // on it.
      if (ds->CanModify() && editing()) {
        ds->Cancel();
        IgnoraErrori([this] { PrimoControllo()->setFocus(Qt::OtherFocusReason); });
      } else {
        answer = false;
      }
      break;
    case pkPost:
      if (ds->CanModify() && editing())
        ds->Post();
      else
        answer = false;
      break;
    case pkEdit:
      if (ds->CanModify()) {
        ds->Edit();
        IgnoraErrori([this] { PrimoControllo()->setFocus(Qt::OtherFocusReason); });
      } else {
        answer = false;
      }
      break;
    case pkExit:
    case pkExitInd:
      if (ds->CanModify() && editing()) {
        // Pending control text must reach the record first, or Modified() could miss what was just
        // typed. An untouched edit or insert is cancelled, so leaving does not keep an empty
        // record open.
        ds->UpdateRecord();
        // A changed record must be saved or cancelled first.
        if (ds->Modified()) return false;
        ds->Cancel();
      }
      SelezionaSuccessivo(key == pkExit);
      break;
    case pkNull: answer = false; break;
  }
  if (answer) RipristinaFocus(remembered);
  return answer;
}

// Runs after each used key. If the focus is on a usable tab stop, even outside the panel after an
// exit, it stays there; otherwise the next usable control of the panel gets it.
void TKDBPanel::RipristinaFocus(QWidget* remembered) {
  try {
    QWidget* current = QApplication::focusWidget();
    if (!current) current = remembered;
    if (current && PuoRicevereFocus(current) && FermataTab(current)) return;
    const QList<QWidget*> list = TabOrderList();
    const int from = current ? int(list.indexOf(current)) : -1;
    bool wrapped = false;
    const int next = ProssimoControllo(
        int(list.size()), from, true, [&](int i) { return PuoRicevereFocus(list[i]); }, wrapped);
    if (next >= 0) list[next]->setFocus(Qt::OtherFocusReason);
  } catch (...) {
    // A focus that cannot be given back leaves it where it is.
  }
}

// ---- moves -----------------------------------------------------------------------------
void TKDBPanel::SelectNextCTRL(bool vaiAvanti) {
  QWidget* focused = QApplication::focusWidget();
  if (!focused || !isAncestorOf(focused)) return;
  if (OnPrimaDiUscire) OnPrimaDiUscire(focused);
  const QList<QWidget*> list = TabOrderList();
  // `from` is -1 when the focused control is not a tab stop of the panel; the move then changes
  // record too.
  const int from = int(list.indexOf(focused));
  bool wrapped = false;
  const int next = ProssimoControllo(
      int(list.size()), from, vaiAvanti, [&](int i) { return PuoRicevereFocus(list[i]); }, wrapped);
  if (next < 0) return;
  QWidget* target = list[next];
  // The control's exit writes its value; a refused exit takes the focus back.
  setFocus(Qt::TabFocusReason);
  // Delivers calls queued for the control now, so a focus taken back that way shows in the
  // hasFocus() test and stops the move.
  QCoreApplication::sendPostedEvents(focused, QEvent::MetaCall);
  if (!hasFocus()) return;
  // A target at or before the start means the search went round. With three usable controls, Tab
  // on index 2 gives 0, and 0 <= 2 moves to the next record; Shift+Tab on 0 gives 2 and moves to
  // the previous one. A single control gives next == from and changes record both ways.
  const bool moved = vaiAvanti ? (from < 0 || next <= from) : (from < 0 || next >= from);
  if (moved) {
    try {
      MuoviRecord(vaiAvanti ? 1 : -1);
    } catch (...) {
      // When the record cannot be left, the focus returns to the control the user was in, and the
      // error goes on to the caller.
      IgnoraErrori([focused] { focused->setFocus(Qt::OtherFocusReason); });
      throw;
    }
  }
  // Skipped if the record move has already put the focus elsewhere.
  if (hasFocus())
    IgnoraErrori([target, vaiAvanti] { target->setFocus(vaiAvanti ? Qt::TabFocusReason : Qt::BacktabFocusReason); });
}

void TKDBPanel::MuoviRecord(int n) {
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active()) return;
  if (ds->State() == dsEdit || ds->State() == dsInsert) {
    // Writes pending control text into the record before Modified() decides between Post and
    // Cancel.
    ds->UpdateRecord();
    if (ds->Modified()) {
      ds->Post();
    } else if (ds->State() == dsInsert && n < 0) {
      // Going back from an untouched new record drops it and lands on the last record; a further
      // MoveBy(-1) would skip one.
      ds->Cancel();
      ds->Last();
      return;
    } else {
      ds->Cancel();
    }
  }
  ds->MoveBy(n);
  // Moving on past the end opens a new record, which is how continuous entry with Tab or the down
  // key works.
  if (n > 0 && ds->Eof() && ds->CanModify()) ds->Append();
}

void TKDBPanel::SelezionaSuccessivo(bool avanti) {
  if (OnSelezionaSuccessivo) {
    OnSelezionaSuccessivo(this, avanti);
    return;
  }
  try {
    QWidget* top = window();
    const QList<QWidget*> list = TabStops(top, nullptr);
    // Starts from the panel's last usable control, so the search continues after the panel in the
    // window's tab order.
    const int from = int(list.indexOf(UltimoControllo()));
    bool wrapped = false;
    // Forward whatever the direction, as it always did.
    const int next = ProssimoControllo(
        int(list.size()), from, true, [&](int i) { return PuoRicevereFocus(list[i]); }, wrapped);
    if (next >= 0) list[next]->setFocus(Qt::TabFocusReason);
  } catch (...) {
    // A focus that cannot move on leaves it where it is.
  }
}
