// TDMISPRL: the yearly numbering of production forecasts following the
// numbers used and released.
#include "erp/base/DMI_Base.Routines.h"
#include "erp/procedures/DMI_SPrl.h"
#include "erp/procedures/ProcedureMessages.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XTable.h"
#include "framework/shell/KMessages.h"

#include <QRegularExpression>

namespace {

// The numbering table behind the caller's dataset: its own table when it is
// one over a table, else the forecasts' (ProtPrevProd).
QString TabellaNumerazione(TDataSet* ds) {
  QString nome;
  if (auto* ct = dynamic_cast<TXClientTable*>(ds))
    nome = ct->XTableName();
  else if (auto* tb = dynamic_cast<TXTable*>(ds))
    nome = tb->TableName();
  nome = nome.trimmed();
  if (nome.isEmpty()) return QStringLiteral("ProtPrevProd");
  static const QRegularExpression semplice(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  if (!semplice.match(nome).hasMatch())
    throw XException(QStringLiteral("Tabella dei protocolli disposizioni non valida: <%1>").arg(nome));
  return nome;
}

}  // namespace

bool TDMISPRL::SetProtocolloPrev(TDataSet* Tabella, int Anno, int Serie, int Numero, int TipoAgg) {
  return EsitoRegola(
      [&](const QString& testo) {
        MostraMessaggio(proceduremsg::ErroreProtocolliDisposizioni(testo), mtWarning, {mbOK});
      },
      [&] {
        const QVariantMap p{
            {QStringLiteral("Anno"), Anno}, {QStringLiteral("Serie"), Serie}, {QStringLiteral("Numero"), Numero}};
        // Each change is one conditional statement on the stored value in the
        // caller's transaction: the row stays locked until the caller ends, and
        // two sessions never lower or skip each other's number.
        const QString tabella = TabellaNumerazione(Tabella);
        QString sql;
        if (TipoAgg == 0)
          sql = QStringLiteral(
              "UPDATE %1 SET Progressivo = :Numero WHERE Anno = :Anno AND Serie = :Serie AND "
              "Progressivo < :Numero");
        else if (TipoAgg == 1)
          sql = QStringLiteral(
              "UPDATE %1 SET Progressivo = Progressivo - 1 WHERE Anno = :Anno AND Serie = :Serie "
              "AND Progressivo = :Numero");
        if (!sql.isEmpty()) Database().ExecSQL(sql.arg(tabella), p);
        const QVariant ultimo = Database().ScalarValue(
            QStringLiteral("SELECT Progressivo FROM %1 WHERE Anno = :Anno AND Serie = :Serie").arg(tabella), p);
        if (!ultimo.isValid()) throw XException(proceduremsg::ProtocolliDisposizioniNonTrovati(Anno, Serie));
        if (Tabella && Tabella->Active()) {
          if (Tabella->State() == dsEdit || Tabella->State() == dsInsert) {
            // The caller's pending edit is kept; on the numbering row itself it
            // takes the stored number, so that its post does not undo it.
            TXField* a = Tabella->FindField(QStringLiteral("Anno"));
            TXField* se = Tabella->FindField(QStringLiteral("Serie"));
            TXField* pr = Tabella->FindField(QStringLiteral("Progressivo"));
            if (a && se && pr && a->AsInteger() == Anno && se->AsInteger() == Serie) pr->SetValue(ultimo);
          } else {
            RiapriDataSet(Tabella);
          }
        }
        return true;
      });
}
