#pragma once
// A dialog a launch routine creates under a control: the control (and the
// dialog with it, as its child) may go while the dialog runs, when its view
// closes. Freed exactly once, by whichever goes first.

#include <QPointer>
#include <utility>

template <class T>
class TDialogoLancio {
 public:
  template <class... A>
  explicit TDialogoLancio(A&&... args) : p_(new T(std::forward<A>(args)...)) {}
  ~TDialogoLancio() { delete p_.data(); }
  TDialogoLancio(const TDialogoLancio&) = delete;
  TDialogoLancio& operator=(const TDialogoLancio&) = delete;
  T* get() const { return p_.data(); }
  T* operator->() const { return p_.data(); }
  T& operator*() const { return *p_.data(); }
  // False once the dialog went with its owner.
  explicit operator bool() const { return !p_.isNull(); }

 private:
  QPointer<T> p_;
};
