#pragma once
// Purchasing procedures: the checks of a purchase document around its
// posting (VAT data changed, interchangeable causals, competence dates)
// and the repair of the VAT protocol counters.

#include <QString>

#include "erp/base/BusinessRecords.h"
#include "framework/shell/XDataModule.h"

class TDataSet;
class TXDatabase;

class TDMISAcq : public TXDataModule {
  Q_OBJECT
 public:
  explicit TDMISAcq(QObject* owner = nullptr);
  ~TDMISAcq() override;

  void SetDatabase(TXDatabase* db);
  TXDatabase& Database() const;

  // Whether the stored VAT data of the document (kinds 11, 13, 21) differ
  // from the header and rows being edited.
  virtual bool CheckDatiIvaModificati(int AFlTipoDocumento, TDataSet* ADsTestaDoc, TDataSet* ADsRigheLocale);
  // Whether two invoice causals (kinds 11 and 21) agree on document kind,
  // VAT register and tax-inclusive pricing; other kinds raise.
  virtual bool CheckCoerenzaCausaliFattura(int AFlTipoDocumento, const QString& AIdCausale1, const QString& AIdCausale2);
  virtual DayNumber CalcolaDataCompetenzaAcquisti(TDataSet* ATesta, bool AFlFatturaCEE);
  // Kind 0 the date itself, any other kind the last day of its month (a
  // date of 0 takes the table's DataDocumento).
  virtual DayNumber DataCompetenzaDoc(int ATipoData, DayNumber ADataDoc, TDataSet* ATabella);
  // For each row of qProtIva (Anno, TipoRegistro, Serie, UltimoProt) brings
  // the register's counter back to its highest registration (0 when none);
  // a missing protocol row raises, the earlier rows stay written.
  virtual void AggiornaProtocolliIva(const QString& NomeTabella, TDataSet* qProtIva);

 private:
  TXDatabase* database_ = nullptr;
};

extern TDMISAcq* DMISAcq;

inline constexpr const char* kDMISAcqClassName = "TDMISAcq";

// Creates the module through the data-module registry and makes it DMISAcq.
TDMISAcq* CreaDMISAcq(QObject* owner);
