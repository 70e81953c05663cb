#pragma once
// A transaction of a rule's own when its caller has none open: rolled back
// unless committed, and never the caller's (inside the caller's transaction
// both Commit and Rollback leave it to the caller).

#include "framework/data/XDatabase.h"

class OwnTransaction {
 public:
  explicit OwnTransaction(TXDatabase& db) : db_(db), own_(!db.InTransaction()) {
    if (own_) db_.StartWriteTransaction();
  }
  OwnTransaction(const OwnTransaction&) = delete;
  OwnTransaction& operator=(const OwnTransaction&) = delete;
  ~OwnTransaction() { Rollback(); }

  void Commit() {
    if (own_ && db_.InTransaction()) db_.Commit();
    own_ = false;
  }
  void Rollback() noexcept {
    if (own_ && db_.InTransaction()) {
      try {
        db_.Rollback();
      } catch (...) {
        // Nothing is committed either way; the failure being handled is the one to report.
      }
    }
    own_ = false;
  }

 private:
  TXDatabase& db_;
  bool own_;
};
