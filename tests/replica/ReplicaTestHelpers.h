#pragma once
// Small pieces several of the replication program's tests share.

#include "framework/data/XErrors.h"

#include <QString>
#include <functional>

namespace replicatest {

// The text of the error a step raises, empty when it raises none.
inline QString MessageOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const XException& e) {
    return e.Message();
  }
  return QString();
}

}  // namespace replicatest
