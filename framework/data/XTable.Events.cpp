/*
 * Keeps each event's handlers in a list keyed by object and method, so that removal finds an entry
 * by the key it was added with. A plain function is keyed by its own address. Firing an event
 * walks the list, and a single set of events serves the whole process.
 */
#include "framework/data/XTable.Events.h"

#include <algorithm>

void TDataMulticastEvent::Add(void (*function)(TDataSet*)) {
  AddKeyed(reinterpret_cast<const void*>(function), QByteArray("function"), function);
}

void TDataMulticastEvent::Remove(void (*function)(TDataSet*)) {
  RemoveKeyed(reinterpret_cast<const void*>(function), QByteArray("function"));
}

void TDataMulticastEvent::AddKeyed(const void* object, const QByteArray& method, Handler handler) {
  // The first registration wins: a second callable under the same owner is dropped, not swapped
  // in.
  for (const Entry& e : entries_)
    if (e.object == object && e.method == method) return;
  entries_.push_back({object, method, std::move(handler)});
}

void TDataMulticastEvent::RemoveKeyed(const void* object, const QByteArray& method) {
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&](const Entry& e) { return e.object == object && e.method == method; });
  if (it != entries_.end()) entries_.erase(it);
}

void TDataMulticastEvent::Invoke(TDataSet* dataSet) const {
  if (entries_.empty()) return;
  // A copy, so that a handler may add or remove handlers while we walk.
  const std::vector<Entry> copy = entries_;
  // A handler removed during this walk is still called, so its object must outlive the walk.
  for (const Entry& e : copy) e.handler(dataSet);
}

TDataEvents& DataEvents() {
  static TDataEvents instance;
  return instance;
}
