/*
 * Answers lookups of master data by running a parameterised SELECT and copying the row found into
 * a small record. Nothing is cached and no call depends on an earlier one, so a repeated question
 * goes to the database again, except where NotaCreditoTipoFattura can use the base module's list.
 * The connection is held by reference and must outlive the object. Lookups that return an optional
 * give nothing when the row is missing, while a NULL number in a row that exists is read as 0
 * through the helpers here.
 */
#include "erp/totals/TotalsMasterData.h"

#include "erp/base/DMI_Base.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/XElencoTipiDocumento.h"
#include "framework/data/XDatabase.h"

namespace totals {

using sqlrows::FirstRow;
using sqlrows::TextParam;

namespace {
// NULL becomes 0, so a caller cannot tell an unset flag from one stored as 0. Decimals are cut
// off, not rounded: 2.9 gives 2.
int IntOf(const sqlrows::SqlRow& r, const char* column) {
  const QVariant v = r.Value(QLatin1String(column));
  return v.isNull() ? 0 : int(sqlrows::AmountOf(v));
}
QString TextOf(const sqlrows::SqlRow& r, const char* column) { return sqlrows::TextOf(r.Value(QLatin1String(column))); }
}  // namespace

// Each table is asked just for the columns its case lists, and None returns before any query. A
// new TCausalTable value needs its own case, or colonne stays empty and the SELECT is malformed.
std::optional<TCausalRow> TTotalsMasterData::Causale(TCausalTable tabella, const QString& IdCausale) const {
  QString colonne;
  switch (tabella) {
    case TCausalTable::None: return std::nullopt;
    case TCausalTable::BolleCli:
    case TCausalTable::OrdCli:
    case TCausalTable::OffCli: colonne = QStringLiteral("FlScorporo, FlIvaManodopera"); break;
    case TCausalTable::FattCli:
      colonne =
          QStringLiteral("FlScorporo, FlIvaManodopera, IdCausaleCont, FlTipoDocumento, FlTipoEmissione, FlFatturaXML");
      break;
    case TCausalTable::Vendita:
    case TCausalTable::FattAut:
    case TCausalTable::CLVFatture: colonne = QStringLiteral("FlScorporo, IdCausaleCont"); break;
    case TCausalTable::BolleFor: colonne = QStringLiteral("FlScorporo"); break;
    case TCausalTable::FattFor: colonne = QStringLiteral("FlScorporo, IdCausaleCont, FlTipoDocumento"); break;
  }
  // Table and column names come from the code above, never from the document.
  const auto r = FirstRow(
      db_, QStringLiteral("SELECT %1 FROM %2 WHERE IdCausale = :IdCausale").arg(colonne, CausalTableName(tabella)),
      {{QStringLiteral("IdCausale"), TextParam(IdCausale)}});
  if (!r) return std::nullopt;
  // All six fields are read whichever columns were selected. For BolleFor, which selects
  // FlScorporo alone, the other reads count on Value giving a null for a column that is not in the
  // row, which IntOf turns into 0.
  TCausalRow c;
  c.FlScorporo = IntOf(*r, "FlScorporo");
  c.FlIvaManodopera = IntOf(*r, "FlIvaManodopera");
  c.IdCausaleCont = TextOf(*r, "IdCausaleCont");
  c.FlTipoDocumento = IntOf(*r, "FlTipoDocumento");
  c.FlTipoEmissione = IntOf(*r, "FlTipoEmissione");
  c.FlFatturaXML = IntOf(*r, "FlFatturaXML");
  return c;
}

// An empty result means the causal does not exist; 0 means it exists with the flag at 0 or NULL.
// Callers should test the optional before its value.
std::optional<int> TTotalsMasterData::FlFatturaCEECausale(const QString& IdCausale) const {
  const auto r = FirstRow(db_, QStringLiteral("SELECT FlFatturaCEE FROM CausaliContab WHERE IdCausale = :IdCausale"),
                          {{QStringLiteral("IdCausale"), TextParam(IdCausale)}});
  if (!r) return std::nullopt;
  return IntOf(*r, "FlFatturaCEE");
}

std::optional<TVatCodeRow> TTotalsMasterData::CodiceIva(const QString& IdIva) const {
  const auto r = FirstRow(db_,
                          QStringLiteral("SELECT Aliquota, AliqVentilaz, FlOmaggio, FlLiquidazione, Indetraibilita, "
                                         "FlStDicOmaggi, FlBollo FROM AliquoteIVA WHERE IdIva = :IdIva"),
                          {{QStringLiteral("IdIva"), TextParam(IdIva)}});
  if (!r) return std::nullopt;
  // Does for decimal columns what IntOf does for whole numbers: NULL becomes 0, but a rate such as
  // 5.5 keeps its fraction.
  auto amount = [&](const char* c) {
    const QVariant v = r->Value(QLatin1String(c));
    return v.isNull() ? 0.0L : sqlrows::AmountOf(v);
  };
  TVatCodeRow v;
  v.Aliquota = amount("Aliquota");
  v.AliqVentilaz = amount("AliqVentilaz");
  v.FlOmaggio = IntOf(*r, "FlOmaggio");
  v.FlLiquidazione = IntOf(*r, "FlLiquidazione");
  v.Indetraibilita = amount("Indetraibilita");
  v.FlStDicOmaggi = IntOf(*r, "FlStDicOmaggi");
  v.FlBollo = IntOf(*r, "FlBollo");
  return v;
}

std::optional<int> TTotalsMasterData::FlApplicaRdAArticolo(const QString& IdProdotto) const {
  const auto r = FirstRow(db_, QStringLiteral("SELECT FlApplicaRdA FROM Articoli WHERE IdProdotto = :IdProdotto"),
                          {{QStringLiteral("IdProdotto"), TextParam(IdProdotto)}});
  if (!r) return std::nullopt;
  return IntOf(*r, "FlApplicaRdA");
}

std::optional<TCustomerFlags> TTotalsMasterData::Cliente(const QString& IdConto) const {
  const auto r =
      FirstRow(db_, QStringLiteral("SELECT FlSoggettoRdA, FlRaggFattura FROM Clienti WHERE IdConto = :IdConto"),
               {{QStringLiteral("IdConto"), TextParam(IdConto)}});
  if (!r) return std::nullopt;
  // The values are matched to the struct by position. Both members are int, so swapping them here
  // or in TCustomerFlags would still compile and silently exchange the flags.
  return TCustomerFlags{IntOf(*r, "FlSoggettoRdA"), IntOf(*r, "FlRaggFattura")};
}

// Zero is a valid answer, for a currency without decimals, so an unknown currency has to be
// recognised by the empty optional and not by the value.
std::optional<int> TTotalsMasterData::DecValoreDivisa(const QString& IdDivisa) const {
  const auto r = FirstRow(db_, QStringLiteral("SELECT DecValore FROM Divise WHERE IdDivisa = :IdDivisa"),
                          {{QStringLiteral("IdDivisa"), TextParam(IdDivisa)}});
  if (!r) return std::nullopt;
  return IntOf(*r, "DecValore");
}

std::optional<int> TTotalsMasterData::FlLiquidazioneIva(const QString& IdIva) const {
  const auto r = FirstRow(db_, QStringLiteral("SELECT FlLiquidazione FROM AliquoteIVA WHERE IdIva = :IdIva"),
                          {{QStringLiteral("IdIva"), TextParam(IdIva)}});
  if (!r) return std::nullopt;
  return IntOf(*r, "FlLiquidazione");
}

// A row comes back whenever the supplier exists, because the joins to the nation and causals are
// outer ones. A supplier without IdCausaleFT, for example, still returns its nation, with
// FlFatturaCeeFT at 0. Codes are trimmed so that padded values compare equal to plain ones.
std::optional<TSupplierIntraData> TTotalsMasterData::DatiFornitore(const QString& IdFornitore) const {
  const auto r =
      FirstRow(db_, QString::fromLatin1(kSqlDatiFornitore), {{QStringLiteral("Fornitore"), TextParam(IdFornitore)}});
  if (!r) return std::nullopt;
  TSupplierIntraData d;
  d.IdNazione = TextOf(*r, "IdNazione").trimmed();
  d.FlMembroCEE = IntOf(*r, "FlMembroCEE");
  d.IdCausaleContFA = TextOf(*r, "IdCausaleContFA").trimmed();
  d.IdCausaleContFT = TextOf(*r, "IdCausaleContFT").trimmed();
  d.FlFatturaCeeFA = IntOf(*r, "FlFatturaCeeFA");
  d.FlFatturaCeeFT = IntOf(*r, "FlFatturaCeeFT");
  return d;
}

// Gives one amount per collection and leaves any adding up to the caller. The query has no ORDER
// BY, so the order must not be relied on; a sale without meal vouchers gives an empty list.
QList<long double> TTotalsMasterData::IncassiBuoniPasto(int KVenditaDettT) const {
  QList<long double> importi;
  for (const auto& r : sqlrows::AllRows(db_, QString::fromLatin1(kSqlTotBuoniPasto),
                                        {{QStringLiteral("KVenditaDettT"), KVenditaDettT}}))
    importi << r.Amount(QStringLiteral("IncassoTIKN"));
  return importi;
}

bool TTotalsMasterData::NotaCreditoTipoFattura(int FlTipoDocumento) const {
  if (DMIBase && DMIBase->XElencoTipiDocFatture())
    return DMIBase->XElencoTipiDocFatture()->GetTipoDocumento(FlTipoDocumento).FlNotaCredito;
  const auto r = FirstRow(
      db_, QStringLiteral("SELECT FlNotaCredito FROM vTipiDocumentoFatture WHERE FlTipoDocumento = :FlTipoDocumento"),
      {{QStringLiteral("FlTipoDocumento"), FlTipoDocumento}});
  // Testing the row first matters, since an empty optional must not be dereferenced. A kind
  // missing from the view therefore counts as not being a credit note.
  return r && IntOf(*r, "FlNotaCredito") != 0;
}

// Returns a plain record, not an optional, so an unknown agent looks the same as one with every
// flag at 0. ContoAgente reads the same table and does tell the two apart.
TAgentDiscountFlags TTotalsMasterData::ScontiAgente(const QString& IdAgente) const {
  const auto r = FirstRow(
      db_, QStringLiteral("SELECT FlScontoPag, FlScontiTesta, FlScontiRigo FROM Agenti WHERE IdAgente = :IdAgente"),
      {{QStringLiteral("IdAgente"), TextParam(IdAgente)}});
  if (!r) return {};
  return TAgentDiscountFlags{IntOf(*r, "FlScontoPag"), IntOf(*r, "FlScontiTesta"), IntOf(*r, "FlScontiRigo")};
}

std::optional<TAgentAccount> TTotalsMasterData::ContoAgente(const QString& IdAgente) const {
  const auto r = FirstRow(db_, QStringLiteral("SELECT IdConto, FlTipoProvvig FROM Agenti WHERE IdAgente = :IdAgente"),
                          {{QStringLiteral("IdAgente"), TextParam(IdAgente)}});
  if (!r) return std::nullopt;
  return TAgentAccount{TextOf(*r, "IdConto"), IntOf(*r, "FlTipoProvvig")};
}

std::optional<TPaymentTerm> TTotalsMasterData::Pagamento(const QString& IdPagamento) const {
  const auto r = FirstRow(
      db_,
      QStringLiteral("SELECT IdTipoMovimento, NumeroRate, FlTrattamIva, SpeseIncasso, ValoreMinimo, "
                     "IdPagamentoAlt, ScontoPagamento, IdDivisa FROM Pagamenti WHERE IdPagamento = :IdPagamento"),
      {{QStringLiteral("IdPagamento"), TextParam(IdPagamento)}});
  if (!r) return std::nullopt;
  TPaymentTerm t;
  t.IdTipoMovimento = TextOf(*r, "IdTipoMovimento");
  // A NULL here yields 0 and replaces the struct's default of 1, so callers cannot count on at
  // least one instalment.
  t.NumeroRate = IntOf(*r, "NumeroRate");
  t.FlTrattamIva = IntOf(*r, "FlTrattamIva");
  t.SpeseIncasso = r->Amount(QStringLiteral("SpeseIncasso"));
  t.ValoreMinimo = r->Amount(QStringLiteral("ValoreMinimo"));
  // Just the code of the alternative term is returned; it is not followed, so reading that term
  // takes another call to Pagamento.
  t.IdPagamentoAlt = TextOf(*r, "IdPagamentoAlt");
  t.ScontoPagamento = r->Amount(QStringLiteral("ScontoPagamento"));
  t.IdDivisa = TextOf(*r, "IdDivisa").trimmed();
  return t;
}

// An unknown term and a term without lines both give an empty list. The percentages are passed on
// as stored, with no check that they add up to 100.
QList<TPaymentLine> TTotalsMasterData::RighePagamento(const QString& IdPagamento) const {
  QList<TPaymentLine> righe;
  for (const auto& r :
       sqlrows::AllRows(db_,
                        QStringLiteral("SELECT NumeroRata, IdTipoMovimento, Percentuale FROM PagamentiD "
                                       "WHERE IdPagamento = :IdPagamento ORDER BY NumeroRata"),
                        {{QStringLiteral("IdPagamento"), TextParam(IdPagamento)}}))
    righe << TPaymentLine{IntOf(r, "NumeroRata"), TextOf(r, "IdTipoMovimento"),
                          r.Amount(QStringLiteral("Percentuale"))};
  return righe;
}

// FlTipoPagamento is text, unlike the two numeric flags beside it. It is trimmed so that a padded
// "TR " equals "TR" when a caller compares it.
std::optional<TInstalmentMovementType> TTotalsMasterData::TipoMovimentoScadenza(const QString& IdTipoMovimento) const {
  const auto r = FirstRow(db_,
                          QStringLiteral("SELECT FlScadenza, FlSpeseIncasso, FlTipoPagamento FROM TipiMovScadenze "
                                         "WHERE IdTipoMovimento = :IdTipoMovimento"),
                          {{QStringLiteral("IdTipoMovimento"), TextParam(IdTipoMovimento)}});
  if (!r) return std::nullopt;
  return TInstalmentMovementType{IntOf(*r, "FlScadenza"), IntOf(*r, "FlSpeseIncasso"),
                                 TextOf(*r, "FlTipoPagamento").trimmed()};
}

}  // namespace totals
