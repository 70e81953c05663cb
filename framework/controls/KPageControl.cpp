/*
 * Filters the key presses of the widgets on its pages to replace Qt's Tab handling with a walk
 * that stays on the active page and then moves to the neighbouring one. Watch puts the filter on
 * the widget tree and on children added later; eventFilter picks out Tab and calls SelectNext,
 * which makes the current control exit before it chooses where the focus lands. Page changes by
 * key or menu go through MuoviPagina or SelectPage, so that OnChanging can refuse them and
 * OnChange hears of them.
 */
#include "framework/controls/KPageControl.h"

#include "framework/controls/KCtrlsRules.h"
#include "framework/controls/KDBCtrls.h"
#include "framework/controls/KDBPanel.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QChildEvent>
#include <QKeyEvent>
#include <QMenu>

namespace {

bool IsGrid(const QWidget* w) { return qobject_cast<const QAbstractItemView*>(w) != nullptr; }

}  // namespace

TKPageControl::TKPageControl(QWidget* parent) : QTabWidget(parent) {
  // The tab widget's own parts (the page stack) came before this filter.
  for (QObject* child : children()) Watch(child);
  menu_ = new QMenu(this);
  const auto add = [this](const QString& text, const QKeySequence& key, std::function<void()> run) {
    auto* a = menu_->addAction(text);
    a->setShortcut(key);
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Adding the action to the widget as well as to the menu lets its shortcut work while the menu
    // is closed.
    addAction(a);
    connect(a, &QAction::triggered, this, std::move(run));
    return a;
  };
  add(QStringLiteral("Pagina precedente"), QKeySequence(Qt::Key_PageUp), [this] { MuoviPagina(false); });
  add(QStringLiteral("Pagina successiva"), QKeySequence(Qt::Key_PageDown), [this] { MuoviPagina(true); });
  menu_->addSeparator();
  for (int n = 1; n <= 9; ++n)
    add(QStringLiteral("Pagina %1").arg(n), QKeySequence(Qt::ControlModifier | Qt::Key(Qt::Key_0 + n)),
        [this, n] { VaiAPagina(n); });
  connect(menu_, &QMenu::aboutToShow, this, [this] {
    const QList<QAction*> actions = menu_->actions();
    for (int n = 1; n <= 9; ++n) {
      // Actions 0 and 1 are previous and next and 2 is the separator, so page n sits at 2 + n; an
      // entry inserted above would shift this.
      QAction* a = actions.at(2 + n);
      const bool exists = n <= count() && isTabVisible(n - 1);
      a->setVisible(exists);
      if (exists) a->setText(tabText(n - 1));
    }
  });
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) { menu_->popup(mapToGlobal(p)); });
}

void TKPageControl::Watch(QObject* object) {
  // A child may still be under construction when ChildAdded arrives; isWidgetType is already
  // reliable then, a cast to the widget's own class is not.
  if (!object->isWidgetType()) return;
  object->removeEventFilter(this);
  object->installEventFilter(this);
  for (QObject* child : object->children()) Watch(child);
}

bool TKPageControl::event(QEvent* event) {
  if (event->type() == QEvent::ChildAdded) Watch(static_cast<QChildEvent*>(event)->child());
  return QTabWidget::event(event);
}

bool TKPageControl::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ChildAdded) {
    Watch(static_cast<QChildEvent*>(event)->child());
    return false;
  }
  if (event->type() != QEvent::KeyPress) return false;
  auto* sender = qobject_cast<QWidget*>(watched);
  // An unaccepted key press travels on to the parent widgets, which carry this filter too; testing
  // for the focused widget keeps one press from being handled again there.
  if (!sender || sender != QApplication::focusWidget() || sender == this || sender->window() != window()) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if ((key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab) || (key->modifiers() & Qt::ControlModifier))
    return false;
  // A grid, or a cell editor inside one, keeps its Tab.
  for (QWidget* w = sender; w && w != this; w = w->parentWidget())
    if (IsGrid(w)) return false;
  const bool back = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
  // An exception must not travel through Qt's event dispatch, so it is reported here.
  try {
    SelectNext(!back);
  } catch (const std::exception& e) {
    if (MostraErroreControllo()) MostraErroreControllo()(e);
  }
  // The key is consumed even when the focus stayed where it was, otherwise Qt's own Tab handling
  // would move it.
  return true;
}

QWidget* TKPageControl::PaginaDi(QWidget* control) const {
  for (int i = 0; i < count(); ++i)
    if (widget(i) == control || widget(i)->isAncestorOf(control)) return widget(i);
  return nullptr;
}

QList<QWidget*> TKPageControl::TabOrderList() const {
  QList<QWidget*> list;
  auto* self = const_cast<TKPageControl*>(this);
  // The focus chain is a ring through the whole window, so the walk ends on coming back to this
  // control and keeps just its descendants.
  for (QWidget* w = self->nextInFocusChain(); w && w != self; w = w->nextInFocusChain())
    if (isAncestorOf(w) && FermataTab(w) && !w->focusProxy() && !qobject_cast<QTabBar*>(w)) list << w;
  return list;
}

QWidget* TKPageControl::EstremoPagina(bool primo) const {
  QWidget* page = currentWidget();
  QList<QWidget*> list = TabOrderList();
  if (!primo) std::reverse(list.begin(), list.end());
  for (QWidget* w : list)
    if (page && page->isAncestorOf(w) && PuoRicevereFocus(w)) return w;
  return nullptr;
}

bool TKPageControl::SelectPage(int index) {
  if (index < 0 || index >= count()) return false;
  if (index == currentIndex()) return true;
  if (OnChanging && !OnChanging()) return false;
  setCurrentIndex(index);
  if (OnChange) OnChange(this);
  return true;
}

bool TKPageControl::MuoviPagina(bool avanti) {
  const int n = count();
  if (n == 0) return false;
  int i = currentIndex();
  for (int step = 0; step < n; ++step) {
    // Adding n keeps the remainder from going negative: with 3 pages, back from page 0 is (0 - 1 +
    // 3) % 3 = 2. If no other page is visible and enabled, n steps end on the current page and
    // nothing changes.
    i = (i + (avanti ? 1 : -1) + n) % n;
    if (isTabVisible(i) && isTabEnabled(i)) break;
  }
  if (i == currentIndex()) return false;
  if (OnChanging && !OnChanging()) return false;
  setCurrentIndex(i);
  if (OnChange) OnChange(this);
  return true;
}

void TKPageControl::VaiAPagina(int numero) {
  if (numero < 1 || numero > count() || !isTabVisible(numero - 1) || !SelectPage(numero - 1)) Beep();
}

void TKPageControl::Focalizza(QWidget* target, bool avanti) {
  if (target && PuoRicevereFocus(target)) {
    target->setFocus(avanti ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // setFocus may have no effect, or a focus handler may send the focus elsewhere, so the result
    // is checked before falling back to the page's edge.
    if (target->hasFocus() || QApplication::focusWidget() == target) return;
  }
  // Step 8: the first (forward) or last (backward) control of the active page.
  if (QWidget* w = EstremoPagina(avanti)) w->setFocus(avanti ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

void TKPageControl::SelectNext(bool vaiAvanti) {
  QWidget* c = QApplication::focusWidget();
  if (!c || !isAncestorOf(c)) return;
  QWidget* page = PaginaDi(c);
  if (OnPrimaDiUscire) OnPrimaDiUscire(c);
  // The list is built after OnPrimaDiUscire, so what the handler changes in the controls is taken
  // into account.
  const QList<QWidget*> list = TabOrderList();
  const int from = int(list.indexOf(c));
  bool wrapped = false;
  const int found = ProssimoControllo(
      int(list.size()), from, vaiAvanti,
      [&](int i) { return i == from || (PuoRicevereFocus(list[i]) && page && page->isAncestorOf(list[i])); }, wrapped);
  QWidget* t = found >= 0 ? list[found] : nullptr;
  // The control's exit runs now (the page takes the focus); a refused exit
  // takes it back and the walk stops.
  QWidget* sink = page ? page : this;
  sink->setFocus(Qt::TabFocusReason);
  // Calls queued for the control are delivered now, so that a refusal posted by its exit shows in
  // the focus test below.
  QCoreApplication::sendPostedEvents(c, QEvent::MetaCall);
  if (QApplication::focusWidget() != sink) return;
  const int index = currentIndex();
  try {
    // A position at or before the start means no later control was found on this page: starting at
    // 4, a result of 2 leads to the next page.
    if (vaiAvanti && (found < 0 || found <= from)) {
      if (index < count() - 1) {
        MuoviPagina(true);
        Focalizza(EstremoPagina(true), true);
      } else {
        // From the last page MuoviPagina wraps round to the first page that can be shown.
        if (PrimaPAG) MuoviPagina(true);
        Focalizza(succ_, true);
      }
      return;
    }
    if (!vaiAvanti && (found < 0 || found >= from)) {
      if (index > 0) {
        MuoviPagina(false);
        Focalizza(EstremoPagina(false), false);
      } else {
        // If this control is missing or cannot take the focus, Focalizza uses the last control of
        // the active page instead.
        Focalizza(prec_, false);
      }
      return;
    }
  } catch (...) {
    // A failed page change puts the user back in the control just left; eventFilter then reports
    // the error.
    c->setFocus(Qt::OtherFocusReason);
    throw;
  }
  Focalizza(t, vaiAvanti);
}
