/*
 * Passes the generation engine's calls on to the document rules module and reads a currency's
 * decimals from a lookup dataset. Most functions only forward their arguments. The labour total
 * also moves the shared module to the engine's connection for the length of the call, since the
 * module reads the rows itself.
 */
#include "erp/documents/DocumentEngineServices.h"

#include "erp/base/Amounts.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/SqlRowReader.h"
#include "erp/documents/DMI_SBas.h"
#include "erp/documents/DocumentHelpers.h"
#include "erp/documents/ProtocolRowLock.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"

namespace {

using documenthelpers::RegoleDocumenti;

// The rules module on the connection of the engine's rows for one call: the
// document's rows are not committed yet, so they are read inside its
// transaction.
class RegoleSuConnessione {
 public:
  RegoleSuConnessione(TDMISBas& regole, TXDatabase* db) : regole_(regole), prima_(regole.DatabaseAssegnato()) {
    // A null connection, or the one already in use, changes nothing, and the destructor then has
    // nothing to restore.
    cambiata_ = db && db != &regole.Database();
    if (cambiata_) regole_.SetDatabase(db);
  }
  // Runs when the rule raises as well, so the shared module does not stay on the engine's
  // connection.
  ~RegoleSuConnessione() {
    if (cambiata_) regole_.SetDatabase(prima_);
  }

 private:
  TDMISBas& regole_;
  TXDatabase* prima_;
  bool cambiata_ = false;
};

}  // namespace

void CalcolaPesiVolumeRigoDoc(TDataSet* TRighe, TDataSet* dsArticoli, int TipoCalcolo, int TipoDocumento,
                              bool ArticoliProvv) {
  RegoleDocumenti().CalcolaPesiVolumeRigoDoc(TRighe, dsArticoli, TipoCalcolo, TipoDocumento, ArticoliProvv);
}

void CalcolaManodoperaTestaDoc(TDataSet* TTesta, TDataSet* righe, int TipoOp, int TipoDocumento, int DecPrezzo,
                               int DecValore, bool Temp, bool Messaggio) {
  TDMISBas& regole = RegoleDocumenti();
  // With Temp set or no rows, null is passed and the module keeps its own connection. The guard
  // must stay a named variable: a temporary would restore the connection before the next line
  // runs.
  const RegoleSuConnessione su(regole, righe && !Temp ? ConnessioneDataSet(righe) : nullptr);
  regole.CalcolaManodoperaTestaDoc(TTesta, TipoOp, TipoDocumento, DecPrezzo, DecValore, Temp, Messaggio);
}

void AggiornaValoreContributo(TDataSet* ADsTesta, TDataSet* ADsRighe) {
  RegoleDocumenti().AggiornaValoreContributo(ADsTesta, ADsRighe);
}

bool LeggiDecimaliDivisaDataset(TDataSet* lkDivise, const QString& IdDivisa, int& DecValore, int& DecPrezzo) {
  // Zeroed before the checks, so every false return leaves 0 in both. On success the dataset stays
  // open on the currency found.
  DecValore = 0;
  DecPrezzo = 0;
  if (!lkDivise || IdDivisa.isEmpty()) return false;
  if (!lkDivise->Active()) lkDivise->Open();
  if (!lkDivise->Locate(QStringLiteral("IdDivisa"), IdDivisa)) return false;
  DecValore = InteroCampo(lkDivise, QStringLiteral("DecValore"));
  DecPrezzo = InteroCampo(lkDivise, QStringLiteral("DecPrezzo"));
  return true;
}

bool ImpostaContiRigoDoc(int TipoDoc, TDataSet* tTesta, TDataSet* tRighe) {
  return RegoleDocumenti().ImpostaContiRigoDoc(TipoDoc, tTesta, tRighe);
}
