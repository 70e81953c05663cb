// TDMISPRL: the yearly numbering of production forecasts following the
// numbers used and released.
#include "erp/base/DMI_Base.Routines.h"
#include "erp/procedures/DMI_SPrl.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/shell/KMessages.h"

bool TDMISPRL::SetProtocolloPrev(TDataSet* Tabella, int Anno, int Serie, int Numero, int TipoAgg) {
  try {
    const QVariantMap p{{QStringLiteral("Anno"), Anno}, {QStringLiteral("Serie"), Serie},
                        {QStringLiteral("Numero"), Numero}};
    // Each change is one conditional statement on the stored value in the
    // caller's transaction: the row stays locked until the caller ends, and
    // two sessions never lower or skip each other's number.
    QString sql;
    if (TipoAgg == 0)
      sql = QStringLiteral("UPDATE ProtPrevProd SET Progressivo = :Numero WHERE Anno = :Anno AND Serie = :Serie AND "
                           "Progressivo < :Numero");
    else if (TipoAgg == 1)
      sql = QStringLiteral("UPDATE ProtPrevProd SET Progressivo = Progressivo - 1 WHERE Anno = :Anno AND Serie = :Serie "
                           "AND Progressivo = :Numero");
    if (!sql.isEmpty()) Database().ExecSQL(sql, p);
    if (Database()
            .ScalarValue(QStringLiteral("SELECT COUNT(*) FROM ProtPrevProd WHERE Anno = :Anno AND Serie = :Serie"), p)
            .toInt() == 0)
      throw XException(QStringLiteral("Protocolli disposizioni non trovati per anno <%1> serie <%2>").arg(Anno).arg(Serie));
    if (Tabella && Tabella->Active()) {
      if (Tabella->State() == dsEdit || Tabella->State() == dsInsert) Tabella->Cancel();
      RiapriDataSet(Tabella);
    }
    return true;
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception& e) {
    MostraMessaggio(QStringLiteral("Aggiornamento protocolli disposizioni. ") + MessaggioDi(e), mtWarning, {mbOK});
  }
  return false;
}
