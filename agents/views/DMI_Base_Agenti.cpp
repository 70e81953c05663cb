/*
 * Reads a company's row into the shared configuration and the main window's heading, and registers
 * the class that does so under the base module's name. The substitution acts when a module is
 * created, so it has to be registered before the base module is made.
 */
#include "agents/views/DMI_Base_Agenti.h"
#include "agents/views/ViewsMessages.h"

#include "erp/base/BusinessRecords.h"
#include "framework/data/XDBClient.h"
#include "framework/shell/KMessages.h"

TDMIBase_Agenti::TDMIBase_Agenti(QObject* owner, TXDatabase* database) : TDMIBase(owner, database) {
  setObjectName(QStringLiteral("DMIBase_Agenti"));
  SetNameRuntime(QStringLiteral("DMIBase"));
}

bool TDMIBase_Agenti::LeggiInfoDitta(TDataSet* Tabella, const QString& IdDitta) {
  if (!Tabella->Active()) Tabella->Open();
  if (!Tabella->Locate(QStringLiteral("IdDitta"), IdDitta)) {
    MostraMessaggio(viewsmsg::kDittaNonEsistente, mtWarning, {mbOK});
    try {
      Tabella->Insert();
      Tabella->FieldByName(QStringLiteral("IdDitta"))->SetAsString(IdDitta);
      Tabella->FieldByName(QStringLiteral("RagioneSociale"))
          ->SetAsString(QStringLiteral("** Ditta non configurata **"));
      // The posted placeholder is then the current row, so the reads below take its name just as
      // they would a real company's.
      Tabella->Post();
    } catch (const std::exception&) {
      // Cancel leaves insert mode, and the return comes before ApplConfig is touched, so the
      // previous company's values stay.
      Tabella->Cancel();
      return false;
    }
  }
  ApplConfig.RagioneDitta = Tabella->FieldByName(QStringLiteral("RagioneSociale"))->AsString();
  ApplConfig.DatiAggDitta = Tabella->FieldByName(QStringLiteral("DatiAggiuntivi"))->AsString();
  if (TDMIBaseMainWindow* window = DMIBaseMainWindow())
    window->SetRagioneSocialeDitta(ApplConfig.RagioneDitta + QLatin1Char(' ') + ApplConfig.DatiAggDitta);
  ApplConfig.EsercizioAttuale = TrovaEsercizioBase(DatiUtenteCorrente().Data, false);
  if (ApplConfig.RagioneDittaBollati.isEmpty()) ApplConfig.RagioneDittaBollati = ApplConfig.RagioneDitta;
  if (ApplConfig.DatiAggDittaBollati.isEmpty()) ApplConfig.DatiAggDittaBollati = ApplConfig.DatiAggDitta;
  return true;
}

void RegistraDMIBaseAgenti() {
  XRegisterDMClass(QStringLiteral("TDMIBase"), DataModuleClassOf<TDMIBase_Agenti>(QStringLiteral("TDMIBase_Agenti")),
                   true, false);
}
