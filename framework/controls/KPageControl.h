#pragma once
// TKPageControl: the tabbed page control of the forms. Tab walks the
// controls of the active page and then on to the next page; before the
// first or after the last page the focus leaves for CTRLPrec / CTRLSucc
// (PrimaPAG brings page 1 back first). A grid on a page keeps its Tab. Its
// pop-up menu and shortcuts select pages: Page Up / Page Down the previous
// or next page, Ctrl+1..Ctrl+9 a page (a beep for a page that is not there).

#include <QPointer>
#include <QTabWidget>
#include <functional>

class QMenu;

class TKPageControl : public QTabWidget {
 public:
  explicit TKPageControl(QWidget* parent = nullptr);

  std::function<void(QObject* sender)> OnPrimaDiUscire;
  // Asked before a page change; false keeps the page.
  std::function<bool()> OnChanging;
  std::function<void(QObject* sender)> OnChange;
  QWidget* CTRLPrec() const { return prec_; }
  void SetCTRLPrec(QWidget* control) { prec_ = control; }
  QWidget* CTRLSucc() const { return succ_; }
  void SetCTRLSucc(QWidget* control) { succ_ = control; }
  bool PrimaPAG = false;

  void SelectNext(bool vaiAvanti);
  // Changes to a page (OnChanging may refuse); true when it changed.
  bool SelectPage(int index);
  // One visible page forward or back, wrapping; true when it changed.
  bool MuoviPagina(bool avanti);
  // The entry "Pagina n" (1-9): a beep when there is no such page.
  void VaiAPagina(int numero);
  QMenu* MenuPagine() const { return menu_; }

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Watch(QObject* object);
  QWidget* PaginaDi(QWidget* control) const;
  QList<QWidget*> TabOrderList() const;
  QWidget* EstremoPagina(bool primo) const;
  void Focalizza(QWidget* target, bool avanti);

  QPointer<QWidget> prec_, succ_;
  QMenu* menu_ = nullptr;
};
