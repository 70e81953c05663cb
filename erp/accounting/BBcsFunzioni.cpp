/*
 * Answers questions about fee notes and cash-basis accounting, mostly by reading one row and
 * turning a missing row into a fixed fallback. Queries go through Db(), and settings through
 * Spar() and Bcsp(), which look up the global configuration at each call and may give null. The
 * description functions take their label from Etichetta, which asks LinguaConto for the customer's
 * language, and then append formatted numbers. No results are cached, so each call sees the
 * current rows and settings.
 */
#include "erp/accounting/BBcsFunzioni.h"

#include <QDate>

#include "erp/base/Amounts.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/ModuleConnection.h"
#include "erp/base/SqlRowReader.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XFormatSettings.h"

using namespace sqlrows;

namespace {

// Chosen anew at each call, so a base module created or given its connection later is picked up.
TXDatabase& Db() {
  if (DMIBase && DMIBase->KDBBase()) return *DMIBase->KDBBase();
  return moduleconnection::Resolve(nullptr);
}

// The label in the customer's language, else the built-in text.
QString Etichetta(int voce, const QString& conto, const QString& predefinita) {
  QString testo;
  if (DMIBbas) {
    try {
      // LinguaConto runs its query inside the try too, so a failure in either call ends in the
      // built-in text instead of stopping the description.
      testo = DMIBbas->LeggiVoce(voce, LinguaConto(conto));
    } catch (const std::exception&) {
      testo.clear();
    }
  }
  return testo.trimmed().isEmpty() ? predefinita : testo;
}

// The flag of the product's service type, -1 without one.
int FlagTipoPrestazione(const QString& colonna, const QString& prodotto) {
  // The column name is pasted into the statement because a name cannot be bound, so pass only
  // literal column names; the product is bound. A null flag and a missing row both give -1.
  const auto r =
      FirstRowValues(Db(),
                     QStringLiteral("SELECT COALESCE( tpr.%1, -1 ) FROM PATipiPrestazioni tpr "
                                    "LEFT JOIN Articoli art ON tpr.IdTipoPrestazione = art.IdTipoPrestazione "
                                    "WHERE art.IdProdotto = :IdProdotto")
                         .arg(colonna),
                     {{QStringLiteral("IdProdotto"), TextParam(prodotto)}});
  return r ? IntOf(r->value(0)) : -1;
}

const TXZT4ConfigSPAR01* Spar() { return XZT4Config ? XZT4Config->GetSPAR01() : nullptr; }
const TXZT4ConfigBCSP01* Bcsp() { return XZT4Config ? XZT4Config->GetBCSP01() : nullptr; }

}  // namespace

QString DescrizioneRitenutaAcconto(const QString& IdConto, int Decimali, long double Aliquota, long double Imponibile) {
  if (ConfrontaValori(Decimali, Imponibile, 0) == 0) return {};
  // Two decimals give "#,##0.00"; with none the point is left out as well. A rate of 20 on a base
  // of 500 at 0 decimals reads "Ritenuta d'acconto del 20% su 500".
  const QString formato =
      Decimali > 0 ? QStringLiteral("#,##0.") + QString(Decimali, QLatin1Char('0')) : QStringLiteral("#,##0");
  return Etichetta(124, IdConto, QStringLiteral("Ritenuta d'acconto")) + QStringLiteral(" del ") +
         FormatFloat(QStringLiteral("#,##0.##"), Aliquota) + QStringLiteral("% su ") + FormatFloat(formato, Imponibile);
}

QString DescrizioneIva(const QString& IdConto, long double Aliquota) {
  if (ConfrontaValori(6, Aliquota, 0) <= 0) return {};
  return Etichetta(48, IdConto, QStringLiteral("Iva")) + QLatin1Char(' ') +
         FormatFloat(QStringLiteral("#,###.##"), Aliquota) + QLatin1Char('%');
}

// Unlike the two texts above, this one is written even when the rate is 0.
QString DescrizioneCassaPrevidenza(const QString& IdConto, DayNumber Data) {
  return Etichetta(119, IdConto, QStringLiteral("Cassa previdenza")) + QLatin1Char(' ') +
         FormatFloat(QStringLiteral("#,##0.##"), PercCassaPrevidenzaCliente(IdConto, Data)) + QLatin1Char('%');
}

int LinguaConto(const QString& IdConto) {
  const auto r = FirstRowValues(Db(), QStringLiteral("SELECT IdLingua FROM Clienti WHERE IdConto = :IdConto"),
                                {{QStringLiteral("IdConto"), TextParam(IdConto)}});
  return r ? IntOf(r->value(0)) : -1;
}

long double LeggiAliquotaIvaCodice(const QString& IdIva) {
  const auto r = FirstRowValues(Db(), QStringLiteral("SELECT Aliquota FROM AliquoteIVA WHERE IdIva = :IdIva"),
                                {{QStringLiteral("IdIva"), TextParam(IdIva)}});
  // -1 lets a caller tell an unknown code from a real rate of 0; LeggiAliquotaIva folds both into
  // 0.
  return r ? AmountOf(r->value(0)) : -1;
}

long double LeggiAliquotaIva(const QString& IdIva) {
  const long double a = LeggiAliquotaIvaCodice(IdIva);
  return a < 0 ? 0 : a;
}

bool IvaCassaPrevidenza(long double& Aliquota, QString& IdIva, const QString& IdIvaEsplicito, DayNumber Data) {
  // Each later source is tried only while the code is still empty, which sets the precedence.
  IdIva = IdIvaEsplicito;
  if (IdIva.isEmpty() && Data > 0)
    LeggiCodiceIvaFisso(QStringLiteral("IdIvaCassaPrevidenza"), IdIva, dateFromDayNumber(Data));
  if (IdIva.isEmpty() && Spar()) IdIva = Spar()->IdIva();
  // Set before the early return: when the contribution is not subject to VAT the caller gets rate
  // 0, yet IdIva still holds the code found.
  Aliquota = 0;
  if (!Spar() || !Spar()->FlCPSoggettaIVA()) return false;
  Aliquota = LeggiAliquotaIva(IdIva);
  return true;
}

bool CassaPrevidenzaSoggettaRA() { return Spar() && Spar()->FlCPSoggettaRA(); }

bool ProdottoSoggettoRA(const QString& IdProdotto) {
  return FlagTipoPrestazione(QStringLiteral("FlSoggettoRA"), IdProdotto) == 1;
}

bool ProdottoSoggettoCP(const QString& IdProdotto) {
  return FlagTipoPrestazione(QStringLiteral("FlSoggettoCP"), IdProdotto) == 1;
}

int ClasseTipoPrestazione(const QString& IdProdotto) {
  return FlagTipoPrestazione(QStringLiteral("FlClasse"), IdProdotto);
}

long double PercCassaPrevidenzaCliente(const QString& IdConto, DayNumber Data) {
  TXDatabase& db = Db();
  // Newest first and cut to one row: with rates valid from January and from June, a March document
  // takes January's and a July one June's.
  const QString sql = db.Dialect().ApplyRowLimit(
      QStringLiteral("SELECT Aliquota FROM PAAliquoteCPCli WHERE IdConto = :IdConto AND DataValidita <= :DataDocumento "
                     "AND FlUtilizzo = 0 ORDER BY DataValidita DESC"),
      1);
  const auto r = FirstRowValues(
      db, sql, {{QStringLiteral("IdConto"), TextParam(IdConto)}, {QStringLiteral("DataDocumento"), MidnightOf(Data)}});
  // A stored rate of 0 counts as found and is not replaced by the general setting.
  if (r) return AmountOf(r->value(0));
  return Spar() ? Spar()->AliquotaCassaPrevidenza() : 0;
}

bool CausaleTransitoriaPartite(const QString& IdCausale, int FlMovPartite, bool FlSemplificata) {
  const int tipo = Bcsp() ? Bcsp()->FlTipoCont() : 0;
  if (tipo == 0) return false;
  // Type 2 goes on to the causal only under simplified cash-basis accounting and when
  // FlSemplificata is false; other non-zero types go straight to the query.
  if (tipo == 2 && (FlSemplificata || !ContabilitaSemplificataCassa())) return false;
  const auto r = FirstRow(
      Db(), QStringLiteral("SELECT FlMovTransitorio, FlMovPartite FROM CausaliContab WHERE IdCausale = :IdCausale"),
      {{QStringLiteral("IdCausale"), TextParam(IdCausale)}});
  return r && r->Int(QStringLiteral("FlMovTransitorio")) == 1 && r->Int(QStringLiteral("FlMovPartite")) == FlMovPartite;
}

bool ContabilitaSemplificataCassa() {
  return Bcsp() && Bcsp()->FlTipoCont() == 2 && Bcsp()->FlSemplificataCassa() == 1;
}
