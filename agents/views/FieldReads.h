#pragma once
// Reads and rule hooks the agents' data modules share. A missing data set, a
// closed one or a missing field reads as empty: the views ask for fields of
// whatever record is current, also before the first open (the texts and
// integers through TestoCampoSeAperto / InteroCampoSeAperto).

#include "framework/data/XDataSetBase.h"
#include "framework/data/XFieldReads.h"
#include "framework/data/XFields.h"

#include <QDate>
#include <QString>
#include <utility>

namespace campi {

inline QDate Giorno(TDataSet* ds, const QString& campo) {
  const TXField* f = ds && ds->Active() ? ds->FindField(campo) : nullptr;
  return f && !f->IsNull() ? f->AsDateTime().date() : QDate();
}

// True while the data set is edited or inserted.
inline bool InModifica(const TDataSet* ds) { return ds && (ds->State() == dsEdit || ds->State() == dsInsert); }

// Field rules that judge what the user writes, not the defaults of a new
// record: while `nuovo` holds they stay silent.
inline void Collega(TDataSet* ds, const QString& campo, const bool& nuovo, TFieldNotifyEvent validate,
                    TFieldNotifyEvent change = {}) {
  TXField* f = ds->FindField(campo);
  if (!f) return;
  if (validate)
    f->OnValidate = [&nuovo, validate = std::move(validate)](TXField* c) {
      if (!nuovo) validate(c);
    };
  if (change)
    f->OnChange = [&nuovo, change = std::move(change)](TXField* c) {
      if (!nuovo) change(c);
    };
}

}  // namespace campi
