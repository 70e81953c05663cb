#pragma once
// Price-list changes: the list of rows of ListiniCF or ListiniD that were
// added, changed or deleted; the registration of the prices decided on a
// document into a contract, a supplier's special prices or a price list; the
// update of the price lists derived from them by their rules (ListiniRegole);
// the price-list exchange rates.
//
// TPriceListRules holds the base rules module's operations of this area and
// its four client tables; its operations are virtual so that a module
// subclass can replace them.

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "erp/base/BusinessRecords.h"
#include "framework/data/XClientTable.h"

class TDataSet;
class TXDatabase;

// One price row as the change list sees it.
class TXListino {
 public:
  QString IdProdotto;
  QString IdUm;
  DayNumber DataInizio = 0;  // DataValidita in ListiniCF, DataInizio in ListiniD
  DayNumber DataFine = 0;
  long double Prezzo = 0;
  std::array<long double, 5> Sconto{};  // Sconto1 ... Sconto5

  void CopyFrom(const TXListino& other) { *this = other; }
};

// Kinds of change: 2 new row, 3 deleted row, 1 changed row plus 10 (end
// date), 100 (price), 1000 (discounts).
inline constexpr int kStatoOpNuovo = 2;
inline constexpr int kStatoOpEliminato = 3;
inline constexpr int kStatoOpVariato = 1;

class TXModificheListino {
 public:
  const TXListino& DatiOld() const { return datiOld_; }
  const TXListino& DatiNew() const { return datiNew_; }
  int StatoOp() const { return statoOp_; }
  bool FlTrattato = false;  // already applied in the current pass

 private:
  friend class TXElencoModificheListino;
  TXListino datiOld_;
  TXListino datiNew_;
  int statoOp_ = 0;
};

// The change list of a price list (IdListino, IdDivisa) or of a supplier's
// special prices (IdContoTp "FO", IdConto, IdDivisa); IdListinoDest and
// IdDivisaDest, both given, restrict the update to one derived list.
class TXElencoModificheListino {
 public:
  TXElencoModificheListino(TDataSet* DataSet, const QString& IdListino, const QString& IdDivisa,
                           const QString& IdContoTp, const QString& IdConto, const QString& IdListinoDest,
                           const QString& IdDivisaDest);

  // The same header and dataset, holding the same entries in the same order;
  // entries added to either list later stay in that list alone.
  std::unique_ptr<TXElencoModificheListino> Clone() const;
  bool IsClone() const { return isClone_; }

  // Entries read from the dataset's current row.
  TXModificheListino* AddNew();
  TXModificheListino* AddDel();
  // Old values from before the pending edit, new ones from the current values.
  TXModificheListino* AddVar();

  TXModificheListino* GetDatiListino(int Index) const { return lista_.at(size_t(Index)).get(); }
  void ClearTrattato();
  int Count() const { return int(lista_.size()); }

  TDataSet* DataSet() const { return dataSet_; }
  const QString& IdListino() const { return idListino_; }
  const QString& IdDivisa() const { return idDivisa_; }
  const QString& IdContoTp() const { return idContoTp_; }
  const QString& IdConto() const { return idConto_; }
  const QString& IdListinoDest() const { return idListinoDest_; }
  const QString& IdDivisaDest() const { return idDivisaDest_; }

 private:
  TXModificheListino* NuovaModifica(int statoOp);
  TDataSet* dataSet_;
  QString idListino_, idDivisa_, idContoTp_, idConto_, idListinoDest_, idDivisaDest_;
  // Shared with the clones: an entry lives as long as a list holds it.
  std::vector<std::shared_ptr<TXModificheListino>> lista_;
  bool isClone_ = false;
};

// The report of a batch: a title and pages given as (caption, text) pairs.
// The default shows a modal dialog only when the message box is interactive,
// else it hands the texts to the message box, which records them.
using TSegnalazioniPresenter = std::function<void(const QString& titolo, const QStringList& pagine)>;
void SetSegnalazioniPresenter(TSegnalazioniPresenter presenter);
void MostraSegnalazioniListini(const QString& titolo, const QStringList& pagine);
// The report dialog itself: one tab per page with a text.
class QDialog;
class QWidget;
std::unique_ptr<QDialog> CreaDialogoSegnalazioni(const QString& titolo, const QStringList& pagine, QWidget* owner);

class TPriceListRules {
 public:
  explicit TPriceListRules(TXDatabase& db);
  virtual ~TPriceListRules();
  TPriceListRules(const TPriceListRules&) = delete;
  TPriceListRules& operator=(const TPriceListRules&) = delete;

  // Kind 1 a contract (IdContrattoAgg), 2 special prices, 3 a price list:
  // writes every row of dsDatiPre in one transaction, then updates the lists
  // derived from the changed supplier prices or price list. True; failures
  // roll back everything and raise.
  virtual bool RegistraVariazioniPrezzi(int FlTipoAggPre, const QString& IdContrattoAgg, TDataSet* dsDatiPre,
                                        DayNumber DataDocumento);
  // The three registrations answer false after showing their error.
  virtual bool RegistraPrezziContratto(const QString& IdContratto, TDataSet* dsDati, DayNumber Data);
  virtual bool RegistraPrezziListinoSpeciale(TDataSet* dsDati);
  virtual bool RegistraPrezziListinoProdotto(TDataSet* dsDati);
  // Applies the changes of the list to every derived list, one transaction
  // per derived list; a report lists the rows not found and the lists updated.
  virtual bool AggiornaPrezziDaRegole(TXElencoModificheListino* VElencoDL, DayNumber DataCambio);
  // TipoRic 0: the rate of that very date; otherwise the latest on or before it.
  virtual void LeggiCambioListini(const QString& IdDivisa, DayNumber DataTest, int TipoRic, DayNumber& DataCambio,
                                  long double& Cambio);
  virtual long double CalcolaPrezzoCambioListini(const QString& IdDivisaOri, const QString& IdDivisaDest,
                                                 DayNumber DataCambio, long double ValoreOri);

  // The change list the table events fill; only during RegistraVariazioniPrezzi.
  TXElencoModificheListino* ElencoListiniMod() const { return elencoListiniMod_.get(); }

  TXClientTable TRSListiniCF;
  TXClientTable TRSListiniD;
  TXClientTable TRSContrattiD;
  TXClientTable TRSContrattiR;

  TXDatabase& Connessione() const { return db_; }

 private:
  // The event handlers of the two price-row client tables: a change is
  // recorded in the changes list when that list is on the table.
  void TRSListiniCFBeforePost(TDataSet* ds);
  void TRSListiniCFBeforeDelete(TDataSet* ds);
  void TRSListiniDBeforePost(TDataSet* ds);
  void TRSListiniDBeforeDelete(TDataSet* ds);
  void RegistraModifica(TDataSet* ds);
  void RegistraEliminazione(TDataSet* ds);
  bool ValiditaAccettata(bool speciale, TDataSet* riga);
  void RiapriTabelle();
  void ChiudiTabelle();

  TXDatabase& db_;
  std::unique_ptr<TXElencoModificheListino> elencoListiniMod_;
};
