// The rows of a posted purchase document after the supplier's: the VAT
// register rows and header, the VAT accounting rows, the cost rows, the
// non-deductible VAT row and the expense rows.
#include "erp/accounting/AccountingHelpers.h"
#include "erp/accounting/DMI_SAcq.h"

#include <QDate>
#include <cmath>

#include "erp/accounting/BBcsFunzioni.h"
#include "erp/accounting/DMI_BCan.h"
#include "erp/accounting/DMI_BCge.h"
#include "framework/config/XZT4Config.h"
#include "erp/base/Amounts.h"
#include "erp/base/Currencies.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/XElencoTipiDocumento.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"

using namespace sqlrows;
using accountinghelpers::Col;
using accountinghelpers::Imposta;
using accountinghelpers::ImpostaData;
using accountinghelpers::ImpostaImporto;
using accountinghelpers::ImpostaTesto;
using accountinghelpers::Testo;

namespace {

// Row maps are keyed by upper-case column names, hence the toUpper; a name not in the map reaches
// DayOf as an invalid QVariant.
DayNumber Data(const QVariantMap& r, const char* nome) { return DayOf(r.value(QString::fromLatin1(nome).toUpper())); }

// Links a document type to its rows table and to the column that holds the document's key there;
// the SQL of the non-deductible VAT is built from it.
struct RigheAcquisto {
  int tipo;
  const char* righe;
  const char* chiave;
};
constexpr RigheAcquisto kRigheAcquisto[] = {
    {11, "FattureForRighe", "KFattForT"}, {13, "FattureAutRighe", "KFattAutT"}, {21, "CLVFattureRighe", "KFattureTT"}};

}  // namespace

// Adds one ledger row and gives back its KMovCon. The amount goes to Dare or Avere as dare says,
// and the other side is written as 0, in both currencies. More rows may follow at once, since
// RateiRisconti runs on the posted row and can append a pair of its own.
int TDMISAcq::AggiungiRigo(const QString& tipoConto, const QString& conto, const QString& tipoContropartita,
                           const QString& contropartita, bool dare, long double importo, long double importoDiv,
                           DayNumber inizio, DayNumber fine, int origine, bool partita) {
  TDataSet* r = TRigheCont;
  r->Append();
  InizializzaRigoContabile();
  ImpostaTesto(r, "IdContoTp", tipoConto);
  ImpostaTesto(r, "IdConto", conto);
  ImpostaTesto(r, "IdContropartitaTp", tipoContropartita);
  ImpostaTesto(r, "IdContropartita", contropartita);
  // Positions advance by 1024: section 4 gives 4096, the next 5120. The counter is shared with
  // RateiRisconti, so the order of the calls is the order of the rows.
  Imposta(r, "NumOrdine", SezioneCont * 1024);
  ++SezioneCont;
  Imposta(r, "FlRigoMod", 1);
  ImpostaImporto(r, "Dare", dare ? importo : 0);
  ImpostaImporto(r, "DareDivisa", dare ? importoDiv : 0);
  ImpostaImporto(r, "Avere", dare ? 0 : importo);
  ImpostaImporto(r, "AvereDivisa", dare ? 0 : importoDiv);
  ImpostaData(r, "DataInizioComp", inizio);
  ImpostaData(r, "DataFineComp", fine);
  if (origine != 0) Imposta(r, "FlOrigine", origine);
  if (partita && FlDef && FlGenPartite && FlPartite != 0) {
    Imposta(r, "FlTipoPartita", FlPartite);
    Imposta(r, "EsercizioPart", esercizioPart_);
    Imposta(r, "ProtocolloPart", ProtocolloPart);
  }
  if (FlDef) Imposta(r, "KMovConT", kMovConT_);
  r->Post();
  // The key is read after Post and before RateiRisconti, which can append rows and move the
  // dataset off this one.
  const int chiave = InteroCampo(r, QStringLiteral("KMovCon"));
  RateiRisconti(r);
  return chiave;
}

// Works on the current ledger row, which must already carry its dates, account and amount. It
// moves the share of the amount that belongs to another fiscal year from the row's account to an
// accrual or deferral account, with two rows that balance each other. Rows without dates, with
// dates inside the fiscal year or on an account whose FlTipoConto is neither 3 nor 4 are left
// alone.
void TDMISAcq::RateiRisconti(TDataSet* r) {
  // 9. The share of a cost outside the document's fiscal year, as a pair
  // of rows at the next positions.
  if (!FlRateiRisconti) return;
  const DayNumber inizio = std::floor(FieldDay(r, QStringLiteral("DataInizioComp")));
  const DayNumber fine = std::floor(FieldDay(r, QStringLiteral("DataFineComp")));
  if (inizio <= 0 || fine <= 0 || fine < inizio) return;
  const DayNumber eInizio = std::floor(DatiEsercizio.DataInizio), eFine = std::floor(DatiEsercizio.DataFine);
  if (inizio >= eInizio && inizio <= eFine && fine >= eInizio && fine <= eFine) return;
  const QString conto = TestoCampo(r, QStringLiteral("IdConto"));
  const auto piano =
      FirstRow(Database(), QStringLiteral("SELECT FlTipoConto FROM PianoConti WHERE IdContoTp = :T AND IdConto = :C"),
               {{QStringLiteral("T"), TextParam(TestoCampo(r, QStringLiteral("IdContoTp")))},
                {QStringLiteral("C"), TextParam(conto)}});
  const int tipoConto = piano ? piano->Int(QStringLiteral("FlTipoConto")) : 0;
  if (tipoConto != 3 && tipoConto != 4) return;
  // With FlCompetenza the days before the current year are moved, so the limit is the last day of
  // the previous one; otherwise the days after the current year are moved.
  const DayNumber riferimento = std::floor(FlCompetenza ? DatiEsercizioPrec.DataFine : DatiEsercizio.DataFine);
  const char* nome =
      tipoConto == 3 ? (FlCompetenza ? "IdRateiP" : "IdRiscontiA") : (FlCompetenza ? "IdRateiA" : "IdRiscontiP");
  const bool risconto = !FlCompetenza;
  // Both end days count: 1 November to 31 January is 92 days. With a limit of 31 December, 31 days
  // lie after it and 61 up to it, so of an amount of 920 the quota is 310 in the first case and
  // 610 in the second.
  const long double totale = fine - inizio + 1;
  long double giorni = 0;
  if (risconto)
    giorni = inizio > riferimento ? totale : std::max<long double>(0, fine - riferimento);
  else
    giorni = std::max<long double>(0, std::min(riferimento, fine) - inizio + 1);
  if (giorni <= 0) return;
  const long double dare = r->FieldByName(QStringLiteral("Dare"))->AsFloat();
  // The side is found by testing for not zero, so a negative Dare still counts as Dare.
  const bool inDare = ConfrontaValori(DecValore, dare, 0) != 0;
  const long double importo = inDare ? dare : r->FieldByName(QStringLiteral("Avere"))->AsFloat();
  const long double quota = ArrotondaValore(DecValore, importo * giorni / totale);
  if (ConfrontaValori(DecValore, quota, 0) == 0) return;
  QString contoRR;
  LeggiContoFisso(QString::fromLatin1(nome), IdCausale, contoRR);
  // Everything needed from the row is read before the first Append, which moves the dataset when r
  // is TRigheCont. The origin is the row's own plus 50: an allowance row with 5 gives 55.
  const int origine = InteroCampo(r, QStringLiteral("FlOrigine")) + 50;
  const QString descrizione = TestoCampo(r, QStringLiteral("Descrizione2"));
  const QString divisa = GetDivisaConto(0);
  const bool salva = FlRateiRisconti;
  FlRateiRisconti = false;  // the pair itself has no competence of its own
  // The pair is written at rate 1, so the currency columns carry the same quota as the base ones.
  auto scrivi = [&](const QString& c, bool lato) {
    TDataSet* n = TRigheCont;
    n->Append();
    InizializzaRigoContabile();
    ImpostaTesto(n, "IdContoTp", QStringLiteral("SC"));
    ImpostaTesto(n, "IdConto", c);
    ImpostaTesto(n, "IdContropartitaTp", IdFornitoreTp);
    ImpostaTesto(n, "IdContropartita", IdFornitore);
    Imposta(n, "NumOrdine", SezioneCont * 1024);
    ++SezioneCont;
    Imposta(n, "FlRigoMod", 1);
    ImpostaTesto(n, "Descrizione2", descrizione);
    if (!divisa.isEmpty()) ImpostaTesto(n, "IdDivisa", divisa);
    ImpostaImporto(n, "Cambio", 1);
    ImpostaImporto(n, "Dare", lato ? quota : 0);
    ImpostaImporto(n, "DareDivisa", lato ? quota : 0);
    ImpostaImporto(n, "Avere", lato ? 0 : quota);
    ImpostaImporto(n, "AvereDivisa", lato ? 0 : quota);
    Imposta(n, "FlOrigine", origine);
    if (FlDef) Imposta(n, "KMovConT", kMovConT_);
    n->Post();
  };
  // The accrual or deferral account takes the quota on the row's own side, and the row's account
  // gives it up on the other. A cost of 920 in Dare with a quota of 310 is thus left with 610.
  scrivi(contoRR.trimmed(), inDare);
  scrivi(conto, !inDare);
  FlRateiRisconti = salva;
}

void TDMISAcq::AnaliticaRigo(const QString& conto, long double importo, DayNumber inizio, DayNumber fine) {
  // Analytic rows of the document rows on a cost account, when posting with
  // a causal that posts analytic costs to an account kept analytically.
  if (!FlDef || !FlCommesse || !DMIBCan) return;
  TXDatabase& db = Database();
  const auto analitico = FirstRow(db, QStringLiteral("SELECT FlContAnalitica FROM Conti WHERE IdConto = :C"),
                                  {{QStringLiteral("C"), TextParam(conto)}});
  if (!analitico || analitico->Int(QStringLiteral("FlContAnalitica")) == 0) return;
  // Same types as kRigheAcquisto, with the row key as well, which joins each row to its details in
  // ContiCCRDetDoc.
  static const struct {
    int tipo;
    const char* righe;
    const char* chiaveT;
    const char* chiaveR;
  } kTipi[] = {{11, "FattureForRighe", "KFattForT", "KFattForR"},
               {13, "FattureAutRighe", "KFattAutT", "KFattAutR"},
               {21, "CLVFattureRighe", "KFattureTT", "KFattureTR"}};
  const char* righe = nullptr;
  const char* chiaveT = nullptr;
  const char* chiaveR = nullptr;
  for (const auto& t : kTipi)
    if (t.tipo == _Parametri.TipoDoc) {
      righe = t.righe;
      chiaveT = t.chiaveT;
      chiaveR = t.chiaveR;
    }
  if (!righe) return;
  // The document's rows of the account grouped by competence and analytic
  // codes; a row split over centres takes its centre details.
  const QString importoRiga = QStringLiteral("COALESCE( D.Importo, R.ControvaloreNN )");
  // The query is closed before its connection and text change. It is neither opened nor given its
  // parameter values here: it goes to GeneraAnaliticaDaRigheDocumenti inside p.
  qDatiRigheF->Close();
  qDatiRigheF->SetSQLConnection(&db);
  // ImportoScorporato takes the VAT out of an amount that contains it, 122 at 22% giving 100,
  // while ImportoIva works out the VAT on an amount without it, 100 giving 22. The first arg call
  // fills %1 to %4 together, the second fills the remaining %5. The parameter keeps the name
  // :KFattForT for the three document types.
  qDatiRigheF->SetSQLText(
      QStringLiteral(
          "SELECT R.DataInizioComp, R.DataFineComp, COALESCE( D.IdContoCCR, R.IdContoCCR ) AS IdContoCCR, "
          "COALESCE( D.IdVoceCR, R.IdVoceCR ) AS IdVoceCR, COALESCE( D.IdCommessa, R.IdCommessa ) AS IdCommessa, "
          "SUM( %1 ) AS Importo, SUM( %1 * 100 / ( 100 + COALESCE( A.Aliquota, 0 ) ) ) AS ImportoScorporato, "
          "SUM( %1 * COALESCE( A.Aliquota, 0 ) / 100 ) AS ImportoIva\r\nFROM %2 R\r\nINNER JOIN TipiRigoCfg C ON "
          "( C.FlTipoDocumento = %5 AND C.IdCausale = '' AND C.TipoRigo = R.TipoRigo )\r\nLEFT JOIN AliquoteIVA A "
          "ON ( A.IdIva = R.IdIva )\r\nLEFT JOIN ContiCCRDetDoc D ON ( D.TipoDocumento = %5 AND D.KTesta = R.%3 AND "
          "D.KRigoDoc = R.%4 )\r\nWHERE R.%3 = :KFattForT AND ( R.IdConto = :IdConto OR :IdConto = '' ) AND "
          "R.ControvaloreNN <> 0 AND C.FlEscludiImporto = 0 AND C.FlClasseRigo IN ( :FlNormali, :FlOmaggioImp, "
          ":FlOmaggioIva )\r\nGROUP BY R.DataInizioComp, R.DataFineComp, COALESCE( D.IdContoCCR, R.IdContoCCR ), "
          "COALESCE( D.IdVoceCR, R.IdVoceCR ), COALESCE( D.IdCommessa, R.IdCommessa )")
          .arg(importoRiga, QLatin1String(righe), QLatin1String(chiaveT), QLatin1String(chiaveR))
          .arg(_Parametri.TipoDoc));
  TParametriGenAnalitica p = ParametriAnalitica(conto, importo, inizio, fine);
  p.qDatiRighe = qDatiRigheF;
  if (!DMIBCan->GeneraAnaliticaDaRigheDocumenti(p, Risultato)) throw EAbort();
}

// For amounts taken as a whole, such as the expenses or the non-deductible VAT: no query on the
// document rows is prepared and FlContAnalitica is not looked at here. On failure the caller's
// message is thrown, so each caller can name its own expense.
void TDMISAcq::AnaliticaSpese(const QString& conto, long double importo, DayNumber inizio, DayNumber fine,
                              const QString& messaggio) {
  if (!FlDef || !FlCommesse || !DMIBCan) return;
  TParametriGenAnalitica p = ParametriAnalitica(conto, importo, inizio, fine);
  if (!DMIBCan->GeneraAnaliticaDaSpese(p, Risultato)) throw XException(messaggio);
}

// Fills what the two analytic generators share; AnaliticaRigo then adds its rows query. A client
// table is opened only if it is closed, so later calls go on with the rows already in it.
TParametriGenAnalitica TDMISAcq::ParametriAnalitica(const QString& conto, long double importo, DayNumber inizio,
                                                    DayNumber fine) {
  TXDatabase& db = Database();
  for (TXClientTable* t : {TRSMovComT, TRSMovComm, TRSSaldiCom}) {
    if (!t->Active()) {
      t->SetDBConnection(&db);
      t->Open();
    }
  }
  TParametriGenAnalitica p;
  p.TipoDoc = _Parametri.TipoDoc;
  p.KTesta = chiaveDoc_;
  p.Anno = annoDoc_.toInt();
  p.Causale = causaleDoc_;
  p.Numero = numeroDoc_.toInt();
  p.DataDoc = FieldDay(Testa(), QStringLiteral("DataDocumento"));
  p.GestioneDateComp = _Parametri.GesDateComp;
  p.IdCausaleCont = IdCausale;
  p.IdConto = conto;
  p.DataInizioComp = inizio;
  p.DataFineComp = fine;
  p.TRigheCont = TRigheCont;
  p.TTesteCont = TRSMovConT;
  p.FlDefinitiva = true;
  p.Scorporo = Scorporo;
  p.FlAvere = FlAvere;
  p.TotRicavo = importo;
  p.TRSSaldiCom = TRSSaldiCom;
  p.TRSMovComm = TRSMovComm;
  p.TRSMovComT = TRSMovComT;
  return p;
}

// Sets the accounts and flags that GeneraRigheDocumento reads, so it has to run first: the VAT
// accounts by register type, the per-document competence, the account of the non-deductible VAT
// and DsRigo.
void TDMISAcq::PreparaRighe() {
  TDataSet* testa = Testa();
  auto fisso = [&](const char* nome) {
    QString v;
    LeggiContoFisso(QString::fromLatin1(nome), IdCausale, v);
    return v.trimmed();
  };
  const TXTipoDocumentoContab* tipo = DMIBase && DMIBase->XElencoTipiDocContab()
                                          ? &DMIBase->XElencoTipiDocContab()->GetTipoDocumento(TipoDocumento)
                                          : nullptr;
  const bool differita = tipo && tipo->FlDifferita;
  if (TipoRegistro == 4) {
    IdContoIva1 = fisso(differita ? "IdIvaAcquistiS" : "IdIvaAcquisti");
    IdContoIva2 = fisso("IdIvaVendite");
    if (FlFatturaCEE != 0) {
      // The accounts for this kind of invoice replace the ordinary ones only where they are
      // configured, each by itself.
      if (const QString c = fisso("IdIvaAcquistiC"); !c.isEmpty()) IdContoIva1 = c;
      if (const QString c = fisso("IdIvaVenditeC"); !c.isEmpty()) IdContoIva2 = c;
    }
    // With FlFatturaCEE 2 the purchase VAT is split over two rows: GeneraRigheDocumento posts the
    // TIC amount, less its non-deductible part, to IdContoIva3.
    if (FlFatturaCEE == 2) IdContoIva3 = fisso(differita ? "IdIvaAcquistiS" : "IdIvaAcquisti");
    if (FlSplitPayment) IdContoIva4 = fisso("IdIvaVenditeSP");
  } else if (TipoRegistro == 5) {
    IdContoIva1 = fisso("IdIvaAcquistiS");
  }
  // A purchase of the previous period deducted there: its VAT waits on the
  // provisional account, and its VAT header takes the per-document competence.
  competenzaDocumento_ = false;
  if (XZT4Config && XZT4Config->GetBCGE01()->FlCompIvaAcqMesePrec() && DMIBCge) {
    const DayNumber dataEst = FieldDay(testa, QStringLiteral("DataDocEsterno"));
    const DayNumber dataDoc = FieldDay(testa, QStringLiteral("DataDocumento"));
    const bool trimestre = XZT4Config->GetBCGE01()->FlTipoLiqIva() == 1;
    const bool precedente = trimestre ? DMIBCge->TestAcquistoTrimestrePrecedente(dataEst, dataDoc, 0, 0, FlFatturaCEE)
                                      : DMIBCge->TestAcquistoMesePrecedente(dataEst, dataDoc, 0, 0, FlFatturaCEE);
    // Two things are needed: the purchase tests as previous, and the document day lies after the
    // day given by AssegnaDataEffettuazioneOperazione. With no IdIvaAcquistiProvv the account
    // chosen above stays.
    if (precedente &&
        std::floor(dataDoc) > std::floor(DMIBCge->AssegnaDataEffettuazioneOperazione(dataEst, dataDoc, 0, 0)))
      if (const QString c = fisso("IdIvaAcquistiProvv"); !c.isEmpty()) IdContoIva1 = c;
    // Read when the VAT header is created; it goes by the month test also where the account went
    // by the quarter.
    competenzaDocumento_ = DMIBCge->TestAcquistoMesePrecedente(dataEst, dataDoc, 0, 0, FlFatturaCEE);
  }
  // Decides where the non-deductible VAT ends up: with an account it gets a row of its own, with
  // none it is added to the cost rows.
  idIvaAcquistiInd_ = fisso("IdIvaAcquistiInd");
  if (DMIBCge)
    DsRigo = DMIBCge->FormattaDsRigoCont(
        TipoRegistro, NumRegistro, ProtIva, TestoCampo(testa, QStringLiteral("NumDocEsterno")),
        FieldDay(testa, QStringLiteral("DataDocEsterno")), QString(), QString(), QString(), QString());
}

// Parametri only tells whether the document type is known; the type and key used for the sum are
// those in _Parametri and chiaveDoc_. The result is added to Importo and ImportoDiv, not assigned,
// so the caller sets their starting value.
void TDMISAcq::SommaIvaIndetraibileConto(const TParamContabilizzaAcq& Parametri, TDataSet* TTotali,
                                         long double& Importo, long double& ImportoDiv) {
  // The non-deductible VAT of the document's rows on the totals row's
  // account, each row rounded as the document's VAT is.
  const char* righe = nullptr;
  for (const auto& r : kRigheAcquisto)
    if (r.tipo == Parametri.TipoDoc) righe = r.righe;
  if (!righe || !TTotali) return;
  IvaIndetraibileConto(TestoCampo(TTotali, QStringLiteral("Codice")), Importo, ImportoDiv);
}

void TDMISAcq::IvaIndetraibileConto(const QString& conto, long double& Importo, long double& ImportoDiv) {
  const char* righe = nullptr;
  const char* chiave = nullptr;
  for (const auto& r : kRigheAcquisto)
    if (r.tipo == _Parametri.TipoDoc) {
      righe = r.righe;
      chiave = r.chiave;
    }
  if (!righe) return;
  const QList<SqlRow> elenco = AllRows(
      Database(),
      QStringLiteral(
          "SELECT R.ControvaloreNN, R.ImportoNN, A.Aliquota, A.Indetraibilita FROM %1 R INNER JOIN AliquoteIVA A "
          "ON ( A.IdIva = R.IdIva ) WHERE R.%2 = :K AND R.IdConto = :C AND A.Indetraibilita <> 0")
          .arg(QLatin1String(righe), QLatin1String(chiave)),
      {{QStringLiteral("K"), chiaveDoc_}, {QStringLiteral("C"), TextParam(conto)}});
  for (const SqlRow& r : elenco) {
    const long double aliquota = r.Amount(QStringLiteral("Aliquota")),
                      perc = r.Amount(QStringLiteral("Indetraibilita"));
    // The VAT is rounded first, then its non-deductible part is rounded again, row by row: 100 at
    // 22% with 40% non-deductible gives 22.00 and then 8.80. Rounding once on the sum could give
    // other cents.
    Importo += ArrotondaValore(
        DecValore,
        ArrotondaValore(DecValore, r.Amount(QStringLiteral("ControvaloreNN")) * aliquota / 100) * perc / 100);
    ImportoDiv += ArrotondaValore(
        DecValore, ArrotondaValore(DecValore, r.Amount(QStringLiteral("ImportoNN")) * aliquota / 100) * perc / 100);
  }
}

// Writes the rows in a fixed sequence: VAT registers, VAT accounts, costs, non-deductible VAT,
// expenses, advance, allowance, split payment. Amounts come from the document's totals, read with
// LeggiTotale by type and position; the Controvalore columns feed the base amounts and the Importo
// columns the currency ones. The sequence matters because each ledger row takes its position from
// SezioneCont, and because later steps depend on earlier ones, as with rigoSospeso.
void TDMISAcq::GeneraRigheDocumento() {
  TXDatabase& db = Database();
  TDataSet* testa = Testa();
  const QString pref = PrefissoDocumento();
  const int anno = InteroCampo(testa, QStringLiteral("Anno"));
  const DayNumber dataDoc = FieldDay(testa, QStringLiteral("DataDocumento"));
  const QDate giorno = dateFromDayNumber(std::floor(dataDoc));
  // Zero at the value decimals, so a leftover below the last decimal produces no row.
  auto zero = [&](long double v) { return ConfrontaValori(DecValore, v, 0) == 0; };

  // A ledger row on the side given (true: the supplier's side).
  auto rigo = [&](const QString& conto, bool latoFornitore, long double importo, long double importoDiv,
                  DayNumber inizio, DayNumber fine, int origine) {
    return AggiungiRigo(QStringLiteral("SC"), conto, IdFornitoreTp, IdFornitore, latoFornitore ? FlDare : FlAvere,
                        importo, importoDiv, inizio, fine, origine, false);
  };
  // 3. The VAT registers, only when posting a causal with a register.
  if (FlDef && TipoRegistro != 0) {
    struct Passo {
      int tipo, serie, numero;
      bool cee;
    };
    // The document goes into its own register and, when FlFatturaCEE is set, a second time into
    // register type 1 under the CEE number.
    std::vector<Passo> passi{{TipoRegistro, NumRegistro, ProtIva, false}};
    if (FlFatturaCEE != 0) passi.push_back({1, NumRegistroCEE, ProtIvaCEE, true});
    for (const Passo& p : passi) {
      // Looks for the number already used in the same year and register. Where NRegistrazione is
      // null or 0, Protocollo is compared instead.
      if (FirstRow(db,
                   QStringLiteral(
                       "SELECT KRegIvaT FROM MovIvaT WHERE Anno = :A AND TipoRegistro = :T AND NumRegistro = :S AND "
                       "( NRegistrazione = :N OR ( COALESCE( NRegistrazione, 0 ) = 0 AND Protocollo = :N ) )"),
                   {{QStringLiteral("A"), anno},
                    {QStringLiteral("T"), p.tipo},
                    {QStringLiteral("S"), p.serie},
                    {QStringLiteral("N"), p.numero}}))
        Annulla(pref + (p.cee ? QStringLiteral(" : Registrazione Iva CEE già presente")
                              : QStringLiteral(" : Registrazione Iva già presente")));
      PrimoRecord = true;
      SezioneIVA = 1;
      long double imponibile = 0, imposta = 0, imponibileDiv = 0, impostaDiv = 0, impostaNonRC = 0, impostaNonRCDiv = 0;
      int kRegIvaT = 0;
      for (int i = 1; i <= 100; ++i) {
        QVariantMap t;
        if (!LeggiTotale(QStringLiteral("IVA"), i, t)) break;
        if (zero(Col(t, "Controvalore1")) && zero(Col(t, "Importo1")) && zero(Col(t, "Importo2")) &&
            zero(Col(t, "Importo3")))
          continue;
        const QString codice = Testo(t, "Codice");
        const auto aliquota =
            FirstRow(db, QStringLiteral("SELECT FlLiquidazione, FlOmaggio FROM AliquoteIVA WHERE IdIva = :I"),
                     {{QStringLiteral("I"), TextParam(codice)}});
        const int liquidazione = aliquota ? aliquota->Int(QStringLiteral("FlLiquidazione")) : 0;
        const int omaggio = aliquota ? aliquota->Int(QStringLiteral("FlOmaggio")) : 0;
        // With FlFatturaCEE 2 the second register takes only codes with FlLiquidazione 2 or more.
        // The number is used up anyway, so a code has the same NumOrdine in both registers: with
        // code A at 0 and code B at 2, B is row 2 in each.
        if (p.cee && FlFatturaCEE == 2 && liquidazione < 2) {
          ++SezioneIVA;
          continue;
        }
        TDataSet* r = TRSMovIva;
        // The row stays unposted until the header exists, because it needs the header's KRegIvaT.
        r->Append();
        Imposta(r, "Anno", anno);
        Imposta(r, "TipoRegistro", p.tipo);
        Imposta(r, "NumRegistro", p.serie);
        Imposta(r, "NRegistrazione", p.numero);
        Imposta(r, "NumOrdine", SezioneIVA++);
        ImpostaData(r, "DataMovimento", dataDoc);
        Imposta(r, "FlTipoDocumento", TipoDocumento);
        ImpostaData(r, "DataDocumento", FieldDay(testa, QStringLiteral("DataDocEsterno")));
        ImpostaTesto(r, "NumDocumento", TestoCampo(testa, QStringLiteral("NumDocEsterno")));
        Imposta(r, "KMovCon", KMovconBase);
        ImpostaTesto(r, "IdDivisa", TestoCampo(testa, QStringLiteral("IdDivisa")));
        ImpostaImporto(r, "Cambio", testa->FieldByName(QStringLiteral("Cambio"))->AsFloat());
        ImpostaTesto(r, "IdContoTp", IdFornitoreTp);
        ImpostaTesto(r, "IdConto", IdFornitore);
        ImpostaTesto(r, "IdIva", codice);
        ImpostaImporto(r, "Imponibile", Col(t, "Controvalore1") + Col(t, "Controvalore3"));
        ImpostaImporto(r, "Imposta", Col(t, "Controvalore2"));
        ImpostaImporto(r, "ImponibileDiv", Col(t, "Importo1") + Col(t, "Importo3"));
        ImpostaImporto(r, "ImpostaDiv", Col(t, "Importo2"));
        Imposta(r, "FlLibero01", (FlFatturaCEE == 1 || (FlFatturaCEE == 2 && liquidazione == 2)) ? 1 : 0);
        Imposta(r, "IdOperatore", DatiUtenteCorrente().IdUtente);
        // Starts from the year and month of the document. The two blocks further down can replace
        // them, and the competence date is then worked out again so that it follows the new
        // period.
        Imposta(r, "AnnoCompetenza", giorno.year());
        Imposta(r, "MeseCompetenza", giorno.month());
        if (DMIBCge) DMIBCge->CalcolaDataCompetenzaIva(r);
        // The intra-community register takes the period the document states
        // for its VAT, when it states one.
        if (p.cee && DMIBCge && InteroCampo(testa, QStringLiteral("AnnoCompIVA")) > 0 &&
            InteroCampo(testa, QStringLiteral("MeseCompIVA")) > 0) {
          DMIBCge->CalcolaPeriodoCompetenzaIva(r, InteroCampo(testa, QStringLiteral("AnnoCompIVA")),
                                               InteroCampo(testa, QStringLiteral("MeseCompIVA")));
          DMIBCge->CalcolaDataCompetenzaIva(r);
        }
        // The header is made from the first row that gets this far, so a register with no rows
        // gets no header.
        if (kRegIvaT == 0) {
          if (!DMIBCge || !DMIBCge->CreaTestaMovimentoIva(TRSMovIvaT, r, false))
            throw XException(QStringLiteral("Errore in creazione testa movimento Iva"));
          TDataSet* h = TRSMovIvaT;
          Imposta(h, "KMovConT", kMovConT_);
          Imposta(h, "Protocollo", p.numero);
          ImpostaTesto(h, "IdCausale", IdCausale);
          ImpostaData(h, "DataRegistrazione", dataDoc);
          ImpostaData(h, "DataCambio", FieldDay(testa, QStringLiteral("DataCambio")));
          if (FlFatturaCEE != 0) Imposta(h, "NRegistrazioneCEE", ProtIvaCEE);
          Imposta(h, "KLettera", InteroCampo(testa, QStringLiteral("KLettera")));
          ImpostaTesto(h, "IdEsenzione", TestoCampo(testa, QStringLiteral("IdEsenzione")));
          // Has to come before the Post, which stores the header; the rows then pick up its
          // competence below.
          if (competenzaDocumento_ && DMIBCge) DMIBCge->ImpostaCompetenzaAcquistiPerDocumento(h, dataDoc);
          h->Post();
          kRegIvaT = InteroCampo(h, QStringLiteral("KRegIvaT"));
          // 4. The document's declarations of intent go with its VAT header.
          if (!p.cee && InteroCampo(testa, QStringLiteral("KLettera")) != 0)
            db.ExecSQL(
                QStringLiteral("INSERT INTO LettereIntentoDoc ( KLettera, FlTipoDocumento, KTestaDoc, Importo ) SELECT "
                               "KLettera, 101, :KRegIvaT, Importo FROM LettereIntentoDoc WHERE FlTipoDocumento = :T "
                               "AND KTestaDoc = :K"),
                {{QStringLiteral("KRegIvaT"), kRegIvaT},
                 {QStringLiteral("T"), _Parametri.TipoDoc},
                 {QStringLiteral("K"), chiaveDoc_}});
        }
        // The header's purchase competence, when it has one, is the row's.
        if (XZT4Config && XZT4Config->GetBCGE01()->FlCompIvaAcqMesePrec() &&
            InteroCampo(TRSMovIvaT, QStringLiteral("AnnoCompetenza")) != 0 &&
            InteroCampo(TRSMovIvaT, QStringLiteral("MeseCompetenza")) != 0) {
          Imposta(r, "AnnoCompetenza", InteroCampo(TRSMovIvaT, QStringLiteral("AnnoCompetenza")));
          Imposta(r, "MeseCompetenza", InteroCampo(TRSMovIvaT, QStringLiteral("MeseCompetenza")));
          if (DMIBCge) DMIBCge->CalcolaDataCompetenzaIva(r);
        }
        Imposta(r, "KRegIvaT", kRegIvaT);
        r->Post();
        // FlOmaggio decides what reaches the header: 0 adds taxable amount and VAT, 1 only the
        // VAT, 2 or more neither. A row of 100 plus 22 with value 1 adds just 22.
        if (omaggio == 0) {
          imponibile += Col(t, "Controvalore1") + Col(t, "Controvalore3");
          imponibileDiv += Col(t, "Importo1") + Col(t, "Importo3");
        }
        if (omaggio < 2) {
          imposta += Col(t, "Controvalore2");
          impostaDiv += Col(t, "Importo2");
          if (liquidazione < 2) {
            impostaNonRC += Col(t, "Controvalore2");
            impostaNonRCDiv += Col(t, "Importo2");
          }
        }
      }
      // The sums are known only after the last row, so the header, already posted, is found again
      // and edited.
      if (kRegIvaT != 0 && (!zero(imponibile) || !zero(imposta))) {
        TDataSet* h = TRSMovIvaT;
        if (!h->Locate(QStringLiteral("KRegIvaT"), kRegIvaT))
          throw XException(QStringLiteral("Errore in creazione testa movimento Iva"));
        h->Edit();
        ImpostaImporto(h, "Imponibile", imponibile);
        ImpostaImporto(h, "Imposta", imposta);
        ImpostaImporto(h, "ImponibileDiv", imponibileDiv);
        ImpostaImporto(h, "ImpostaDiv", impostaDiv);
        // With FlFatturaCEE set, the VAT of codes with FlLiquidazione 2 or more stays out of the
        // total: taxable 300 and VAT 44, of which 22 on such codes, give 322 rather than 344.
        ImpostaImporto(h, "TotDocumento", imponibile + (FlFatturaCEE != 0 ? impostaNonRC : imposta));
        ImpostaImporto(h, "TotDocumentoDiv", imponibileDiv + (FlFatturaCEE != 0 ? impostaNonRCDiv : impostaDiv));
        h->Post();
      }
    }
  }

  // The non-deductible VAT of the document.
  long double ivaInd = 0, ivaIndDiv = 0, ivaRCInd = 0, ivaRCIndDiv = 0;
  if (DMIBCge)
    DMIBCge->CalcolaIvaIndetraibileDocumento(_Parametri.TipoDoc, DecValore, chiaveDoc_, FlFatturaCEE, ivaInd, ivaIndDiv,
                                             ivaRCInd, ivaRCIndDiv, nullptr);

  // 5. The VAT accounting rows.
  if (TipoRegistro != 0) {
    QVariantMap tii, tic;
    if (!LeggiTotale(QStringLiteral("TII"), 1, tii)) Annulla(pref + QStringLiteral(" : Errore in lettura totale IVA"));
    LeggiTotale(QStringLiteral("TIC"), 1, tic);
    const long double iva = Col(tii, "Controvalore2") + Col(tii, "Controvalore3");
    const long double ivaDiv = Col(tii, "Importo2") + Col(tii, "Importo3");
    const long double rc = Col(tic, "Controvalore1"), rcDiv = Col(tic, "Importo1");
    // The purchase account gets the VAT less the TIC amount and the non-deductible VAT; with
    // FlFatturaCEE set, just the deductible part of TIC is taken off. With VAT 220, TIC 50, ivaInd
    // 30 and ivaRCInd 10 that is 140 in the first case and 150 in the second, where IdContoIva2
    // also takes 170 and, for value 2, IdContoIva3 takes 40.
    long double acquisti = iva - rc - ivaInd, acquistiDiv = ivaDiv - rcDiv - ivaIndDiv;
    if (FlFatturaCEE != 0) {
      acquisti = iva - (rc - ivaRCInd) - ivaInd;
      acquistiDiv = ivaDiv - (rcDiv - ivaRCIndDiv) - ivaIndDiv;
    }
    if (!zero(acquisti)) rigo(IdContoIva1, false, acquisti, acquistiDiv, 0, 0, 0);
    if (FlFatturaCEE != 0) {
      if (!zero(iva - rc)) rigo(IdContoIva2, true, iva - rc, ivaDiv - rcDiv, 0, 0, 0);
      // Set, not advanced: the next position is 4096 whether or not both rows above were written.
      SezioneCont = 4;
    }
    if (FlFatturaCEE == 2 && ConfrontaValori(6, rcDiv - ivaRCIndDiv, 0) != 0)
      rigo(IdContoIva3, false, rc - ivaRCInd, rcDiv - ivaRCIndDiv, 0, 0, 0);
  }

  // The competence dates of a cost row.
  auto competenza = [&](const QVariantMap& t, DayNumber& inizio, DayNumber& fine) {
    // Zero dates mean no competence, and RateiRisconti then does nothing. With GesDateComp 1 or 2
    // the dates are those of the totals row, otherwise those of the document, and only if accruals
    // or budget competence need them.
    inizio = fine = 0;
    if (_Parametri.GesDateComp == 1 || _Parametri.GesDateComp == 2) {
      inizio = Data(t, "DataInizio");
      fine = Data(t, "DataFine");
    } else if (FlRateiRisconti || FlCompBudget) {
      inizio = DataCompetenzaDoc(0, dataDoc, nullptr);
      fine = DataCompetenzaDoc(1, dataDoc, nullptr);
    }
  };

  // 6. The cost rows, with the non-deductible VAT of their account when no
  // account of its own receives it. Under simplified cash accounting, for a
  // transitory causal and without advance, one suspended-cost row takes the
  // whole cost instead (taxable, art. 15 expenses and non-deductible VAT).
  sospeso_ =
      ContabilitaSemplificataCassa() && CausaleTransitoriaPartite(IdCausale, 1, false) && !TestAccontoPresente(testa);
  // Becomes true only when the suspended row is really written; steps 7 and 8 then leave out their
  // rows.
  bool rigoSospeso = false;
  if (sospeso_) {
    QVariantMap tii, spe;
    LeggiTotale(QStringLiteral("TII"), 1, tii);
    LeggiTotale(QStringLiteral("SPE"), 1, spe);
    const QString conto = XZT4Config ? XZT4Config->GetBCSP01()->IdCostoSospeso().trimmed() : QString();
    // Taxable 1000, art. 15 expenses 20 and non-deductible VAT 44 make one row of 1064.
    const long double importo = Col(tii, "Controvalore1") + Col(spe, "Controvalore1") + ivaInd;
    const long double importoDiv = Col(tii, "Importo1") + Col(spe, "Importo1") + ivaIndDiv;
    if (!zero(importoDiv)) {
      DayNumber inizio = 0, fine = 0;
      competenza(tii, inizio, fine);
      rigo(conto, false, importo, importoDiv, inizio, fine, 0);
      rigoSospeso = true;
    }
  } else {
    for (int i = 1; i <= 200; ++i) {
      QVariantMap t;
      if (!LeggiTotale(QStringLiteral("PNC"), i, t)) break;
      long double extra = 0, extraDiv = 0;
      // Only without an account of its own; otherwise step 7 would post the same VAT a second
      // time.
      if (idIvaAcquistiInd_.isEmpty()) IvaIndetraibileConto(Testo(t, "Codice"), extra, extraDiv);
      // The test includes the added VAT, so an account with no amount of its own but with
      // non-deductible VAT still gets its row.
      if (zero(Col(t, "Importo1") + extraDiv)) continue;
      DayNumber inizio = 0, fine = 0;
      competenza(t, inizio, fine);
      rigo(Testo(t, "Codice"), false, Col(t, "Controvalore1") + extra, Col(t, "Importo1") + extraDiv, inizio, fine, 0);
      AnaliticaRigo(Testo(t, "Codice"), Col(t, "Controvalore1") + extra, inizio, fine);
    }
  }
  ivaInd_ = ivaInd;
  ivaIndDiv_ = ivaIndDiv;

  // 7. The non-deductible VAT on its own account.
  if (!rigoSospeso && !idIvaAcquistiInd_.isEmpty() && ConfrontaValori(6, ivaInd, 0) != 0) {
    // No totals row gives the dates here, so GesDateComp plays no part: they come from the
    // document or stay 0.
    const DayNumber inizio = (FlRateiRisconti || FlCompBudget) ? DataCompetenzaDoc(0, dataDoc, nullptr) : 0;
    const DayNumber fine = (FlRateiRisconti || FlCompBudget) ? DataCompetenzaDoc(1, dataDoc, nullptr) : 0;
    rigo(idIvaAcquistiInd_, false, ivaInd, ivaIndDiv, inizio, fine, 0);
    AnaliticaSpese(idIvaAcquistiInd_, ivaInd, inizio, fine,
                   QStringLiteral("Errore in generazione contabilità analitica su Iva indetraibile"));
  }

  // 8. The expense rows.
  for (const char* tipo : {"SPT", "SPI", "SPV", "SPE"}) {
    if (rigoSospeso) break;
    QVariantMap t;
    if (!LeggiTotale(QString::fromLatin1(tipo), 1, t) || zero(Col(t, "Importo1"))) continue;
    const bool art15 = QLatin1String(tipo) == QLatin1String("SPE");
    // SPE counts its Controvalore1 alone; the other three types add their Controvalore2.
    const long double importo = Col(t, "Controvalore1") + (art15 ? 0 : Col(t, "Controvalore2"));
    const long double importoDiv = Col(t, "Importo1") + (art15 ? 0 : Col(t, "Importo2"));
    DayNumber inizio = 0, fine = 0;
    competenza(t, inizio, fine);
    rigo(Testo(t, "Codice"), false, importo, importoDiv, inizio, fine, 0);
    const QString k = QLatin1String(tipo);
    AnaliticaSpese(Testo(t, "Codice"), importo, inizio, fine,
                   QStringLiteral("Errore in generazione contabilità analitica su ") +
                       (k == QLatin1String("SPT")   ? QStringLiteral("spese di trasporto")
                        : k == QLatin1String("SPI") ? QStringLiteral("spese di imballo")
                        : k == QLatin1String("SPV") ? QStringLiteral("spese varie")
                                                    : QStringLiteral("spese art. 15")));
  }

  auto fisso = [&](const char* nome) {
    QString v;
    LeggiContoFisso(QString::fromLatin1(nome), IdCausale, v);
    return v.trimmed();
  };
  QVariantMap taa;
  LeggiTotale(QStringLiteral("TAA"), 1, taa);
  TDataSet* header = _Parametri.TRSFattureT;
  // Writes a ledger key back to the document header, in a definitive posting and if the field
  // exists. The header is left in edit, with no Post here. A key already there makes steps 10 and
  // 11 skip their rows, so the advance and the allowance are not posted twice.
  auto imposta = [&](const char* campo, int valore) {
    if (!FlDef || !header->FindField(QLatin1String(campo))) return;
    if (header->State() != dsEdit && header->State() != dsInsert) header->Edit();
    Imposta(header, campo, valore);
  };
  // 10. The advance paid: cash against the supplier.
  if (!zero(Col(taa, "Importo1")) && InteroCampo(testa, QStringLiteral("KMovconAcconto")) == 0) {
    QString cassa = fisso("IdCassa");
    if (InteroCampo(testa, QStringLiteral("FlTipoAcconto")) != 0) {
      const QString assegni = fisso("IdCassaAssegni");
      if (!assegni.isEmpty()) cassa = assegni;
    }
    // Two mirrored rows: cash on one side, the supplier on the other. Only the supplier's row asks
    // for an open item, and its key goes to the document header.
    AggiungiRigo(QStringLiteral("SC"), cassa, IdFornitoreTp, IdFornitore, FlDare, Col(taa, "Controvalore1"),
                 Col(taa, "Importo1"), 0, 0, 4, false);
    const int k = AggiungiRigo(IdFornitoreTp, IdFornitore, QStringLiteral("SC"), cassa, FlAvere,
                               Col(taa, "Controvalore1"), Col(taa, "Importo1"), 0, 0, 4, true);
    imposta("KMovconAcconto", k);
  }
  // 11. The rounding allowance; a negative one goes to the passive account.
  if (!zero(Col(taa, "Importo2")) && InteroCampo(testa, QStringLiteral("KMovconAbbuono")) == 0) {
    // The sign becomes a side: an allowance of -0.30 is posted as 0.30 on IdAbbuoniPas with the
    // two sides swapped, instead of as a negative amount.
    const bool negativo = ConfrontaValori(DecValore, Col(taa, "Importo2"), 0) < 0;
    const long double importo = negativo ? -Col(taa, "Controvalore2") : Col(taa, "Controvalore2");
    const long double importoDiv = negativo ? -Col(taa, "Importo2") : Col(taa, "Importo2");
    const QString conto = fisso(negativo ? "IdAbbuoniPas" : "IdAbbuoniAtt");
    const bool lato = negativo ? FlAvere : FlDare;
    const DayNumber inizio = (FlRateiRisconti || FlCompBudget) ? DataCompetenzaDoc(0, dataDoc, nullptr) : 0;
    const DayNumber fine = (FlRateiRisconti || FlCompBudget) ? DataCompetenzaDoc(1, dataDoc, nullptr) : 0;
    AggiungiRigo(QStringLiteral("SC"), conto, IdFornitoreTp, IdFornitore, lato, importo, importoDiv, inizio, fine, 5,
                 false);
    // The supplier's row has no dates, so an accrual pair can arise from the allowance row only.
    const int k = AggiungiRigo(IdFornitoreTp, IdFornitore, QStringLiteral("SC"), conto, !lato, importo, importoDiv, 0,
                               0, 5, true);
    imposta("KMovconAbbuono", k);
  }
  // 12. Split payment: the VAT leaves the supplier for the sales VAT account.
  if (FlSplitPayment && TipoRegistro != 0) {
    QVariantMap tii, tic;
    LeggiTotale(QStringLiteral("TII"), 1, tii);
    LeggiTotale(QStringLiteral("TIC"), 1, tic);
    // FlFatturaCEE 2 takes the TIC amount, the other cases Controvalore2 of TII, without its
    // Controvalore3.
    const long double iva = FlFatturaCEE == 2 ? Col(tic, "Controvalore1") : Col(tii, "Controvalore2");
    const long double ivaDiv = FlFatturaCEE == 2 ? Col(tic, "Importo1") : Col(tii, "Importo2");
    if (!zero(ivaDiv)) {
      // The supplier's row asks for the open item and its key is kept in KMovconSplit. The VAT row
      // that mirrors it uses IdContoIva4, which PreparaRighe reads for register type 4.
      KMovconSplit = AggiungiRigo(IdFornitoreTp, IdFornitore, QString(), QStringLiteral("DIVERSI"), FlAvere, iva,
                                  ivaDiv, 0, 0, 10, true);
      AggiungiRigo(QStringLiteral("SC"), IdContoIva4, IdFornitoreTp, IdFornitore, FlDare, iva, ivaDiv, 0, 0, 10, false);
      ImportoSplit = iva;
      ImportoSplitDiv = ivaDiv;
    }
  }
}
