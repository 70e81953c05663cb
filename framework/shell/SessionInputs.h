#pragma once
// What the forms take from the logged-in session: plain values that the login
// fills once the user is known (and tests set directly).

#include <QString>

struct TXSessionInputs {
  QString UserCode;      // the user's code
  int GroupCode = 0;     // the user's group
  QString CustomFolder;  // the custom folder (with or without a trailing separator)
};

// The process's one record.
TXSessionInputs& SessionInputs();
