#pragma once
// TDMIBrda: withholding taxes and social contributions of payees (suppliers
// who are professionals, agents, collaborators). One instance for the
// program's life, created through the data-module registry (CreaDMIBrda) and
// reached through the global DMIBrda; every rule is virtual, in slot order.
// Statements run on the company connection (SetDatabase, else
// "GlobalDatabase") with bound values; dates are day numbers.

#include <QString>

#include "erp/base/BusinessRecords.h"
#include "framework/shell/XDataModule.h"

class TDataSet;
class TXClientTable;
class TXDatabase;
class TXlkTable;

// The withholding totals of one supplier document.
struct TDatiDocumentoRit {
  QString IdFornitore;
  QString NumDocumento;
  DayNumber DataDocumento = 0;
  int TipoLettura = -1;  // movement kind read, -1 every kind
  long double NettoDaPagare = 0, TotaleDocumento = 0, ImportoRDA = 0, ImportoInpsC = 0, ImportoInailC = 0;
  long double EnasarcoC = 0, EnasarcoA = 0;
  bool FlEnasarco = false;
};

class TDMIBrda : public TXDataModule {
  Q_OBJECT
 public:
  explicit TDMIBrda(QObject* owner = nullptr);
  ~TDMIBrda() override;

  void SetDatabase(TXDatabase* db);
  TXDatabase& Database() const;

  // --- virtual rules, in slot order ---
  // Adds the movement row of tMov times Segno (+1, -1) to the payee's
  // progressives (and to the INAIL ones when it has a position and a code);
  // the caller's datasets write. A failure is a warning and false.
  virtual bool AggiornaProgPerc(int Segno, TDataSet* tMov, TDataSet* tProgPerc, TDataSet* tProgInail);
  // The year-to-date compensation subject to contribution of the payee of
  // the movement row: pension-fund movements, else the progressive.
  virtual long double LeggiTotaleCompensi(TDataSet* tRighe);
  // The totals of a document net of split-payment VAT and pension fund;
  // false without movements, else whether the net amount is not 0.
  virtual bool CalcolaImportiDocumento(TDatiDocumentoRit& DatiDoc);
  virtual bool CalcolaImportoEnasarco(const QString& IdFornitore, const QString& NumDocumento, DayNumber DataDocumento,
                                      long double& EnasarcoC, long double& EnasarcoA);
  // What is missing to reach the minimum contribution of the period that
  // ends with Mese (0 when nothing or no check in that month).
  virtual long double VerificaMinimale(const QString& IdConto, const QString& IdCodiceInps, int Anno, int Mese,
                                       long double Compenso, long double ImportoInpsC, long double ImportoInpsA);
  virtual bool EsisteMovRitenuteFornitore(const QString& AIdFornitore);

  // --- components (closed until an operation or a caller opens them)
  TXClientTable* tProtRitenute = nullptr;
  TXlkTable* lkCodiciTributo = nullptr;
  TXlkTable* lkDatiPercepenti = nullptr;
  TXlkTable* lkSezioniDelega = nullptr;
  TXlkTable* lkSediInps = nullptr;
  TXlkTable* lkQuadriT = nullptr;
  TXlkTable* lkQuadriR = nullptr;
  TXlkTable* lkTributiMin = nullptr;
  TXlkTable* lkMatricoleInps = nullptr;
  TXlkTable* lkAliquoteTributo = nullptr;
  TXlkTable* lkCodiciInps = nullptr;
  TXlkTable* lkAliquoteInps = nullptr;
  TXlkTable* lkAttivitaInps = nullptr;
  TXlkTable* lkTributiInps = nullptr;
  TXlkTable* lkTipiCollab = nullptr;
  TXlkTable* lkMovPercepenti = nullptr;
  TXlkTable* lkProgrPerc = nullptr;
  TXlkTable* lkProtRitenute = nullptr;
  TXlkTable* lkCodiciInail = nullptr;
  TXlkTable* lkAliquoteInail = nullptr;
  TXlkTable* lkSediInail = nullptr;
  TXlkTable* lkPosizioniInail = nullptr;

 private:
  TXDatabase* database_ = nullptr;
};

extern TDMIBrda* DMIBrda;

inline constexpr const char* kDMIBrdaClassName = "TDMIBrda";

TDMIBrda* CreaDMIBrda(QObject* owner);
