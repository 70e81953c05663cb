#pragma once
// The agents module's base business data module: the ERP's base module with
// its own reading of the company record. Registered under "TDMIBase" (the
// run-time name stays "DMIBase"), so the start-up creates it in the base
// module's place.

#include "erp/base/DMI_Base.h"

class TDMIBase_Agenti : public TDMIBase {
  Q_OBJECT
 public:
  explicit TDMIBase_Agenti(QObject* owner = nullptr, TXDatabase* database = nullptr);

  // The company row (a placeholder row when missing), its name and data, the
  // current fiscal year; the registers' heading takes the name and data only
  // while it is empty (the companies table's heading columns are not read).
  bool LeggiInfoDitta(TDataSet* Tabella, const QString& IdDitta) override;
};

// Puts TDMIBase_Agenti in place of TDMIBase.
void RegistraDMIBaseAgenti();
