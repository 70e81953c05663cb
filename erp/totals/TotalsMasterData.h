#pragma once
// The master data the totals engine reads, each as one bound statement on the
// company connection: causals, accounting causals, customers, currencies, VAT
// codes, the supplier's intra-EU facts, the meal-voucher collections of a
// retail sale, the credit-note kinds of invoices and the agents' discount
// flags. A thin adapter: no rule lives here.

#include <QList>
#include <QString>
#include <optional>

#include "erp/totals/HeaderTables.h"

class TXDatabase;

namespace totals {

// The supplier's nation, EU membership, invoice causals and the EU-invoice
// flags of their accounting causals (all outer joins).
inline constexpr const char* kSqlDatiFornitore =
    "SELECT F.IdNazione, N.FlMembroCEE, F.IdCausFattura, F.IdCausaleFT, CFA.IdCausaleCont AS IdCausaleContFA, "
    "CFT.IdCausaleCont AS IdCausaleContFT, CCA.FlFatturaCEE AS FlFatturaCeeFA, CCT.FlFatturaCEE AS FlFatturaCeeFT "
    "FROM Fornitori F LEFT JOIN Nazioni N ON N.IdNazione = F.IdNazione "
    "LEFT JOIN CausaliFattFor CFA ON CFA.IdCausale = F.IdCausFattura "
    "LEFT JOIN CLVCausaliFatture CFT ON CFT.IdCausale = F.IdCausaleFT "
    "LEFT JOIN CausaliContab CCA ON CCA.IdCausale = CFA.IdCausaleCont "
    "LEFT JOIN CausaliContab CCT ON CCT.IdCausale = CFT.IdCausaleCont WHERE F.IdConto = :Fornitore";

// The meal-voucher collections of a retail sale.
inline constexpr const char* kSqlTotBuoniPasto =
    "SELECT V.IncassoTIKN FROM VenditeDettInc V INNER JOIN VDTipiIncasso D ON D.IdTipoIncasso = V.IdTipoIncasso "
    "AND D.FlBuonoPasto = 1 WHERE V.KVenditaDettT = :KVenditaDettT";

struct TSupplierIntraData {
  QString IdNazione;
  int FlMembroCEE = 0;
  QString IdCausaleContFA;
  QString IdCausaleContFT;
  int FlFatturaCeeFA = 0;
  int FlFatturaCeeFT = 0;
};

struct TCustomerFlags {
  int FlSoggettoRdA = 0;
  int FlRaggFattura = 0;
};

// What the row steps read of a VAT code of AliquoteIVA.
struct TVatCodeRow {
  long double Aliquota = 0;
  long double AliqVentilaz = 0;
  int FlOmaggio = 0;
  int FlLiquidazione = 0;
  long double Indetraibilita = 0;
  int FlStDicOmaggi = 0;
  int FlBollo = 0;
};

// What the totals rows take of an agent: the commission account and kind.
struct TAgentAccount {
  QString IdConto;
  int FlTipoProvvig = 0;
};

// What the computation reads of a payment term of Pagamenti.
struct TPaymentTerm {
  QString IdTipoMovimento;
  int NumeroRate = 1;
  int FlTrattamIva = 0;
  long double SpeseIncasso = 0;
  long double ValoreMinimo = 0;
  QString IdDivisa;
  QString IdPagamentoAlt;
  long double ScontoPagamento = 0;
};

// One line of a payment term (PagamentiD), in NumeroRata order.
struct TPaymentLine {
  int NumeroRata = 0;
  QString IdTipoMovimento;
  long double Percentuale = 0;
};

// What the computation reads of an instalment movement type (TipiMovScadenze).
struct TInstalmentMovementType {
  int FlScadenza = 0;
  int FlSpeseIncasso = 0;
  QString FlTipoPagamento;  // "TR" bill of exchange, "CR" ...
};

struct TAgentDiscountFlags {
  int FlScontoPag = 0;
  int FlScontiTesta = 0;
  int FlScontiRigo = 0;
};

class TTotalsMasterData {
 public:
  explicit TTotalsMasterData(TXDatabase& db) : db_(db) {}

  std::optional<TCausalRow> Causale(TCausalTable tabella, const QString& IdCausale) const;
  // FlFatturaCEE of an accounting causal.
  std::optional<int> FlFatturaCEECausale(const QString& IdCausale) const;
  std::optional<TCustomerFlags> Cliente(const QString& IdConto) const;
  // The value decimals of a currency of Divise.
  std::optional<int> DecValoreDivisa(const QString& IdDivisa) const;
  // FlLiquidazione of a VAT code.
  std::optional<int> FlLiquidazioneIva(const QString& IdIva) const;
  std::optional<TVatCodeRow> CodiceIva(const QString& IdIva) const;
  // FlApplicaRdA of a product of Articoli (nothing for an unknown product).
  std::optional<int> FlApplicaRdAArticolo(const QString& IdProdotto) const;
  std::optional<TSupplierIntraData> DatiFornitore(const QString& IdFornitore) const;
  // IncassoTIKN of every meal-voucher collection of the sale.
  QList<long double> IncassiBuoniPasto(int KVenditaDettT) const;
  // FlNotaCredito of an invoice document kind (the base module's list when
  // it is there, else the view over TipiDocumento).
  bool NotaCreditoTipoFattura(int FlTipoDocumento) const;
  // The three discount flags of an agent (all 0 for an unknown agent).
  TAgentDiscountFlags ScontiAgente(const QString& IdAgente) const;
  std::optional<TAgentAccount> ContoAgente(const QString& IdAgente) const;
  std::optional<TPaymentTerm> Pagamento(const QString& IdPagamento) const;
  QList<TPaymentLine> RighePagamento(const QString& IdPagamento) const;
  std::optional<TInstalmentMovementType> TipoMovimentoScadenza(const QString& IdTipoMovimento) const;

 private:
  TXDatabase& db_;
};

}  // namespace totals
