// The rows of a posted purchase document after the supplier's: the VAT
// register rows and header, the VAT accounting rows, the cost rows, the
// non-deductible VAT row and the expense rows.
#include "erp/accounting/DMI_SAcq.h"

#include <QDate>
#include <cmath>

#include "erp/accounting/DMI_BCge.h"
#include "erp/base/Amounts.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/XElencoTipiDocumento.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"

using namespace sqlrows;

namespace {

long double Col(const QVariantMap& r, const char* nome) { return AmountOf(r.value(QString::fromLatin1(nome).toUpper())); }
QString Testo(const QVariantMap& r, const char* nome) { return r.value(QString::fromLatin1(nome).toUpper()).toString().trimmed(); }
DayNumber Data(const QVariantMap& r, const char* nome) { return DayOf(r.value(QString::fromLatin1(nome).toUpper())); }

void Imposta(TDataSet* ds, const char* nome, const QVariant& v) {
  if (TXField* f = ds->FindField(QLatin1String(nome))) {
    if (v.isNull())
      f->Clear();
    else
      f->SetAsVariant(v);
  }
}
void ImpostaTesto(TDataSet* ds, const char* nome, const QString& v) {
  if (TXField* f = ds->FindField(QLatin1String(nome))) f->SetAsString(f->Size() > 0 ? v.left(f->Size()) : v);
}
void ImpostaImporto(TDataSet* ds, const char* nome, long double v) {
  if (TXField* f = ds->FindField(QLatin1String(nome))) f->SetAsFloat(v);
}
void ImpostaData(TDataSet* ds, const char* nome, DayNumber d) {
  if (TXField* f = ds->FindField(QLatin1String(nome))) {
    if (std::floor(d) <= 0)
      f->Clear();
    else
      f->SetAsDateTime(MidnightOf(d));
  }
}

struct RigheAcquisto {
  int tipo;
  const char* righe;
  const char* chiave;
};
constexpr RigheAcquisto kRigheAcquisto[] = {
    {11, "FattureForRighe", "KFattForT"}, {13, "FattureAutRighe", "KFattAutT"}, {21, "CLVFattureRighe", "KFattureTT"}};

}  // namespace

void TDMISAcq::PreparaRighe() {
  TDataSet* testa = Testa();
  auto fisso = [&](const char* nome) {
    QString v;
    LeggiContoFisso(QString::fromLatin1(nome), IdCausale, v);
    return v.trimmed();
  };
  const TXTipoDocumentoContab* tipo =
      DMIBase && DMIBase->XElencoTipiDocContab() ? &DMIBase->XElencoTipiDocContab()->GetTipoDocumento(TipoDocumento) : nullptr;
  const bool differita = tipo && tipo->FlDifferita;
  if (TipoRegistro == 4) {
    IdContoIva1 = fisso(differita ? "IdIvaAcquistiS" : "IdIvaAcquisti");
    IdContoIva2 = fisso("IdIvaVendite");
    if (FlFatturaCEE != 0) {
      if (const QString c = fisso("IdIvaAcquistiC"); !c.isEmpty()) IdContoIva1 = c;
      if (const QString c = fisso("IdIvaVenditeC"); !c.isEmpty()) IdContoIva2 = c;
    }
    if (FlFatturaCEE == 2) IdContoIva3 = fisso(differita ? "IdIvaAcquistiS" : "IdIvaAcquisti");
    if (FlSplitPayment) IdContoIva4 = fisso("IdIvaVenditeSP");
  } else if (TipoRegistro == 5) {
    IdContoIva1 = fisso("IdIvaAcquistiS");
  }
  idIvaAcquistiInd_ = fisso("IdIvaAcquistiInd");
  if (DMIBCge)
    DsRigo = DMIBCge->FormattaDsRigoCont(TipoRegistro, NumRegistro, ProtIva, FieldText(testa, QStringLiteral("NumDocEsterno")),
                                         FieldDay(testa, QStringLiteral("DataDocEsterno")), QString(), QString(), QString(),
                                         QString());
}

void TDMISAcq::SommaIvaIndetraibileConto(const TParamContabilizzaAcq& Parametri, TDataSet* TTotali,
                                         long double& Importo, long double& ImportoDiv) {
  // The non-deductible VAT of the document's rows on the totals row's
  // account, each row rounded as the document's VAT is.
  const char* righe = nullptr;
  for (const auto& r : kRigheAcquisto)
    if (r.tipo == Parametri.TipoDoc) righe = r.righe;
  if (!righe || !TTotali) return;
  IvaIndetraibileConto(FieldText(TTotali, QStringLiteral("Codice")), Importo, ImportoDiv);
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
      QStringLiteral("SELECT R.ControvaloreNN, R.ImportoNN, A.Aliquota, A.Indetraibilita FROM %1 R INNER JOIN AliquoteIVA A "
                     "ON ( A.IdIva = R.IdIva ) WHERE R.%2 = :K AND R.IdConto = :C AND A.Indetraibilita <> 0")
          .arg(QLatin1String(righe), QLatin1String(chiave)),
      {{QStringLiteral("K"), chiaveDoc_}, {QStringLiteral("C"), TextParam(conto)}});
  for (const SqlRow& r : elenco) {
    const long double aliquota = r.Amount(QStringLiteral("Aliquota")), perc = r.Amount(QStringLiteral("Indetraibilita"));
    Importo += ArrotondaValore(DecValore, ArrotondaValore(DecValore, r.Amount(QStringLiteral("ControvaloreNN")) * aliquota / 100) * perc / 100);
    ImportoDiv += ArrotondaValore(DecValore, ArrotondaValore(DecValore, r.Amount(QStringLiteral("ImportoNN")) * aliquota / 100) * perc / 100);
  }
}

void TDMISAcq::GeneraRigheDocumento() {
  TXDatabase& db = Database();
  TDataSet* testa = Testa();
  const QString pref = PrefissoDocumento();
  const int anno = FieldInt(testa, QStringLiteral("Anno"));
  const DayNumber dataDoc = FieldDay(testa, QStringLiteral("DataDocumento"));
  const QDate giorno = dateFromDayNumber(std::floor(dataDoc));
  auto zero = [&](long double v) { return ConfrontaValori(DecValore, v, 0) == 0; };

  // A ledger row on the side given (true: the supplier's side).
  auto rigo = [&](const QString& conto, bool latoFornitore, long double importo, long double importoDiv, DayNumber inizio,
                  DayNumber fine, int origine) {
    TDataSet* r = TRigheCont;
    r->Append();
    InizializzaRigoContabile();
    ImpostaTesto(r, "IdContoTp", QStringLiteral("SC"));
    ImpostaTesto(r, "IdConto", conto);
    ImpostaTesto(r, "IdContropartitaTp", IdFornitoreTp);
    ImpostaTesto(r, "IdContropartita", IdFornitore);
    Imposta(r, "NumOrdine", SezioneCont * 1024);
    ++SezioneCont;
    Imposta(r, "FlRigoMod", 1);
    const bool dare = latoFornitore ? FlDare : FlAvere;
    ImpostaImporto(r, "Dare", dare ? importo : 0);
    ImpostaImporto(r, "DareDivisa", dare ? importoDiv : 0);
    ImpostaImporto(r, "Avere", dare ? 0 : importo);
    ImpostaImporto(r, "AvereDivisa", dare ? 0 : importoDiv);
    ImpostaData(r, "DataInizioComp", inizio);
    ImpostaData(r, "DataFineComp", fine);
    if (origine != 0) Imposta(r, "FlOrigine", origine);
    if (FlDef) Imposta(r, "KMovConT", kMovConT_);
    r->Post();
  };

  // 3. The VAT registers, only when posting a causal with a register.
  if (FlDef && TipoRegistro != 0) {
    struct Passo {
      int tipo, serie, numero;
      bool cee;
    };
    std::vector<Passo> passi{{TipoRegistro, NumRegistro, ProtIva, false}};
    if (FlFatturaCEE != 0) passi.push_back({1, NumRegistroCEE, ProtIvaCEE, true});
    for (const Passo& p : passi) {
      if (FirstRow(db,
                   QStringLiteral("SELECT KRegIvaT FROM MovIvaT WHERE Anno = :A AND TipoRegistro = :T AND NumRegistro = :S AND "
                                  "( NRegistrazione = :N OR ( COALESCE( NRegistrazione, 0 ) = 0 AND Protocollo = :N ) )"),
                   {{QStringLiteral("A"), anno}, {QStringLiteral("T"), p.tipo}, {QStringLiteral("S"), p.serie},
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
        if (zero(Col(t, "Controvalore1")) && zero(Col(t, "Importo1")) && zero(Col(t, "Importo2")) && zero(Col(t, "Importo3")))
          continue;
        const QString codice = Testo(t, "Codice");
        const auto aliquota = FirstRow(db, QStringLiteral("SELECT FlLiquidazione, FlOmaggio FROM AliquoteIVA WHERE IdIva = :I"),
                                       {{QStringLiteral("I"), TextParam(codice)}});
        const int liquidazione = aliquota ? aliquota->Int(QStringLiteral("FlLiquidazione")) : 0;
        const int omaggio = aliquota ? aliquota->Int(QStringLiteral("FlOmaggio")) : 0;
        if (p.cee && FlFatturaCEE == 2 && liquidazione < 2) {
          ++SezioneIVA;
          continue;
        }
        TDataSet* r = TRSMovIva;
        r->Append();
        Imposta(r, "Anno", anno);
        Imposta(r, "TipoRegistro", p.tipo);
        Imposta(r, "NumRegistro", p.serie);
        Imposta(r, "NRegistrazione", p.numero);
        Imposta(r, "NumOrdine", SezioneIVA++);
        ImpostaData(r, "DataMovimento", dataDoc);
        Imposta(r, "FlTipoDocumento", TipoDocumento);
        ImpostaData(r, "DataDocumento", FieldDay(testa, QStringLiteral("DataDocEsterno")));
        ImpostaTesto(r, "NumDocumento", FieldText(testa, QStringLiteral("NumDocEsterno")));
        Imposta(r, "KMovCon", KMovconBase);
        ImpostaTesto(r, "IdDivisa", FieldText(testa, QStringLiteral("IdDivisa")));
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
        Imposta(r, "AnnoCompetenza", giorno.year());
        Imposta(r, "MeseCompetenza", giorno.month());
        if (DMIBCge) DMIBCge->CalcolaDataCompetenzaIva(r);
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
          Imposta(h, "KLettera", FieldInt(testa, QStringLiteral("KLettera")));
          ImpostaTesto(h, "IdEsenzione", FieldText(testa, QStringLiteral("IdEsenzione")));
          h->Post();
          kRegIvaT = FieldInt(h, QStringLiteral("KRegIvaT"));
          // 4. The document's declarations of intent go with its VAT header.
          if (!p.cee && FieldInt(testa, QStringLiteral("KLettera")) != 0)
            db.ExecSQL(QStringLiteral("INSERT INTO LettereIntentoDoc ( KLettera, FlTipoDocumento, KTestaDoc, Importo ) SELECT "
                                      "KLettera, 101, :KRegIvaT, Importo FROM LettereIntentoDoc WHERE FlTipoDocumento = :T "
                                      "AND KTestaDoc = :K"),
                       {{QStringLiteral("KRegIvaT"), kRegIvaT}, {QStringLiteral("T"), _Parametri.TipoDoc},
                        {QStringLiteral("K"), chiaveDoc_}});
        }
        Imposta(r, "KRegIvaT", kRegIvaT);
        r->Post();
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
      if (kRegIvaT != 0 && (!zero(imponibile) || !zero(imposta))) {
        TDataSet* h = TRSMovIvaT;
        if (!h->Locate(QStringLiteral("KRegIvaT"), kRegIvaT)) throw XException(QStringLiteral("Errore in creazione testa movimento Iva"));
        h->Edit();
        ImpostaImporto(h, "Imponibile", imponibile);
        ImpostaImporto(h, "Imposta", imposta);
        ImpostaImporto(h, "ImponibileDiv", imponibileDiv);
        ImpostaImporto(h, "ImpostaDiv", impostaDiv);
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
    long double acquisti = iva - rc - ivaInd, acquistiDiv = ivaDiv - rcDiv - ivaIndDiv;
    if (FlFatturaCEE != 0) {
      acquisti = iva - (rc - ivaRCInd) - ivaInd;
      acquistiDiv = ivaDiv - (rcDiv - ivaRCIndDiv) - ivaIndDiv;
    }
    if (!zero(acquisti)) rigo(IdContoIva1, false, acquisti, acquistiDiv, 0, 0, 0);
    if (FlFatturaCEE != 0) {
      if (!zero(iva - rc)) rigo(IdContoIva2, true, iva - rc, ivaDiv - rcDiv, 0, 0, 0);
      SezioneCont = 4;
    }
    if (FlFatturaCEE == 2 && ConfrontaValori(6, rcDiv - ivaRCIndDiv, 0) != 0)
      rigo(IdContoIva3, false, rc - ivaRCInd, rcDiv - ivaRCIndDiv, 0, 0, 0);
  }

  // The competence dates of a cost row.
  auto competenza = [&](const QVariantMap& t, DayNumber& inizio, DayNumber& fine) {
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
  // account of its own receives it.
  for (int i = 1; i <= 200; ++i) {
    QVariantMap t;
    if (!LeggiTotale(QStringLiteral("PNC"), i, t)) break;
    long double extra = 0, extraDiv = 0;
    if (idIvaAcquistiInd_.isEmpty()) IvaIndetraibileConto(Testo(t, "Codice"), extra, extraDiv);
    if (zero(Col(t, "Importo1") + extraDiv)) continue;
    DayNumber inizio = 0, fine = 0;
    competenza(t, inizio, fine);
    rigo(Testo(t, "Codice"), false, Col(t, "Controvalore1") + extra, Col(t, "Importo1") + extraDiv, inizio, fine, 0);
  }

  // 7. The non-deductible VAT on its own account.
  if (!idIvaAcquistiInd_.isEmpty() && ConfrontaValori(6, ivaInd, 0) != 0) {
    const DayNumber inizio = (FlRateiRisconti || FlCompBudget) ? DataCompetenzaDoc(0, dataDoc, nullptr) : 0;
    const DayNumber fine = (FlRateiRisconti || FlCompBudget) ? DataCompetenzaDoc(1, dataDoc, nullptr) : 0;
    rigo(idIvaAcquistiInd_, false, ivaInd, ivaIndDiv, inizio, fine, 0);
  }

  // 8. The expense rows.
  for (const char* tipo : {"SPT", "SPI", "SPV", "SPE"}) {
    QVariantMap t;
    if (!LeggiTotale(QString::fromLatin1(tipo), 1, t) || zero(Col(t, "Importo1"))) continue;
    const bool art15 = QLatin1String(tipo) == QLatin1String("SPE");
    const long double importo = Col(t, "Controvalore1") + (art15 ? 0 : Col(t, "Controvalore2"));
    const long double importoDiv = Col(t, "Importo1") + (art15 ? 0 : Col(t, "Importo2"));
    DayNumber inizio = 0, fine = 0;
    competenza(t, inizio, fine);
    rigo(Testo(t, "Codice"), false, importo, importoDiv, inizio, fine, 0);
  }
}
