#pragma once
// Process-wide dataset events: code that wants to watch every framework
// dataset (auditing, tracing, counting) adds handlers here. The framework's
// SQL datasets fire them before their own handlers; memory tables do not.

#include <QByteArray>
#include <functional>
#include <vector>

class TDataSet;

// One multicast event. A handler is held at most once: two handlers are the
// same when they are the same method of the same object (or the same function,
// or the same owner key for a handler given as a callable).
class TDataMulticastEvent {
 public:
  using Handler = std::function<void(TDataSet*)>;

  template <class T>
  void Add(T* object, void (T::*method)(TDataSet*)) {
    AddKeyed(object, MethodKey(method), [object, method](TDataSet* ds) { (object->*method)(ds); });
  }
  template <class T>
  void Remove(T* object, void (T::*method)(TDataSet*)) {
    RemoveKeyed(object, MethodKey(method));
  }
  void Add(void (*function)(TDataSet*));
  void Remove(void (*function)(TDataSet*));
  // A callable handler identified by its owner (one per owner).
  void Add(const void* owner, Handler handler) { AddKeyed(owner, QByteArray("callable"), std::move(handler)); }
  void Remove(const void* owner) { RemoveKeyed(owner, QByteArray("callable")); }
  // Calls every handler in the order added. An exception leaves at once and
  // goes on to the dataset step that fired the event. Handlers added or
  // removed meanwhile take effect from the next call.
  void Invoke(TDataSet* dataSet) const;
  int Count() const { return int(entries_.size()); }

 private:
  struct Entry {
    const void* object;
    QByteArray method;
    Handler handler;
  };
  template <class M>
  static QByteArray MethodKey(M method) {
    return QByteArray(reinterpret_cast<const char*>(&method), int(sizeof(method)));
  }
  void AddKeyed(const void* object, const QByteArray& method, Handler handler);
  void RemoveKeyed(const void* object, const QByteArray& method);
  std::vector<Entry> entries_;
};

class TDataEvents {
 public:
  TDataEvents() = default;
  TDataEvents(const TDataEvents&) = delete;
  TDataEvents& operator=(const TDataEvents&) = delete;

  TDataMulticastEvent& BeforeOpen() { return beforeOpen_; }
  TDataMulticastEvent& AfterOpen() { return afterOpen_; }
  TDataMulticastEvent& BeforeClose() { return beforeClose_; }
  TDataMulticastEvent& AfterClose() { return afterClose_; }
  TDataMulticastEvent& BeforeInsert() { return beforeInsert_; }
  TDataMulticastEvent& AfterInsert() { return afterInsert_; }
  TDataMulticastEvent& BeforeEdit() { return beforeEdit_; }
  TDataMulticastEvent& AfterEdit() { return afterEdit_; }
  TDataMulticastEvent& BeforePost() { return beforePost_; }
  TDataMulticastEvent& AfterPost() { return afterPost_; }
  TDataMulticastEvent& BeforeCancel() { return beforeCancel_; }
  TDataMulticastEvent& AfterCancel() { return afterCancel_; }
  TDataMulticastEvent& BeforeDelete() { return beforeDelete_; }
  TDataMulticastEvent& AfterDelete() { return afterDelete_; }
  TDataMulticastEvent& BeforeRefresh() { return beforeRefresh_; }
  TDataMulticastEvent& AfterRefresh() { return afterRefresh_; }
  TDataMulticastEvent& BeforeScroll() { return beforeScroll_; }
  TDataMulticastEvent& AfterScroll() { return afterScroll_; }

  void DoBeforeOpen(TDataSet* ds) { beforeOpen_.Invoke(ds); }
  void DoAfterOpen(TDataSet* ds) { afterOpen_.Invoke(ds); }
  void DoBeforeClose(TDataSet* ds) { beforeClose_.Invoke(ds); }
  void DoAfterClose(TDataSet* ds) { afterClose_.Invoke(ds); }
  void DoBeforeInsert(TDataSet* ds) { beforeInsert_.Invoke(ds); }
  void DoAfterInsert(TDataSet* ds) { afterInsert_.Invoke(ds); }
  void DoBeforeEdit(TDataSet* ds) { beforeEdit_.Invoke(ds); }
  void DoAfterEdit(TDataSet* ds) { afterEdit_.Invoke(ds); }
  void DoBeforePost(TDataSet* ds) { beforePost_.Invoke(ds); }
  void DoAfterPost(TDataSet* ds) { afterPost_.Invoke(ds); }
  void DoBeforeCancel(TDataSet* ds) { beforeCancel_.Invoke(ds); }
  void DoAfterCancel(TDataSet* ds) { afterCancel_.Invoke(ds); }
  void DoBeforeDelete(TDataSet* ds) { beforeDelete_.Invoke(ds); }
  void DoAfterDelete(TDataSet* ds) { afterDelete_.Invoke(ds); }
  void DoBeforeRefresh(TDataSet* ds) { beforeRefresh_.Invoke(ds); }
  void DoAfterRefresh(TDataSet* ds) { afterRefresh_.Invoke(ds); }
  void DoBeforeScroll(TDataSet* ds) { beforeScroll_.Invoke(ds); }
  void DoAfterScroll(TDataSet* ds) { afterScroll_.Invoke(ds); }

 private:
  TDataMulticastEvent beforeOpen_, afterOpen_, beforeClose_, afterClose_, beforeInsert_, afterInsert_, beforeEdit_,
      afterEdit_, beforePost_, afterPost_, beforeCancel_, afterCancel_, beforeDelete_, afterDelete_, beforeRefresh_,
      afterRefresh_, beforeScroll_, afterScroll_;
};

// The one process-wide instance (created on first use, lives to program end).
TDataEvents& DataEvents();
