// The last writes of a posted purchase document: the supplier's open items,
// the items of the credit notes that refer to it, the free credit notes and
// advances assigned to it, the certification references.
#include "erp/accounting/AccountingHelpers.h"
#include "erp/accounting/DMI_SAcq.h"

#include <QDate>
#include <algorithm>
#include <cmath>

#include "erp/accounting/DMI_BPCF.h"
#include "erp/base/Amounts.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/ModuleConnection.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/XElencoTipiDocumento.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"

using namespace sqlrows;
using accountinghelpers::Col;
using accountinghelpers::Imposta;
using accountinghelpers::ImpostaTesto;
using accountinghelpers::Testo;

namespace {

// A null source clears the target instead of leaving its earlier value. A field absent on either
// side is skipped silently, so a mistyped name raises no error here; the column just stays
// unfilled.
void CopiaValore(TDataSet* da, const char* campoDa, TDataSet* a, const char* campoA) {
  TXField* f = da->FindField(QLatin1String(campoDa));
  TXField* t = a->FindField(QLatin1String(campoA));
  if (!f || !t) return;
  if (f->IsNull())
    t->Clear();
  else
    t->SetAsVariant(f->AsVariant());
}
// Keys in the total rows are upper case, hence the conversion. A missing column reads as 0.
int Intero(const QVariantMap& r, const char* nome) { return r.value(QString::fromLatin1(nome).toUpper()).toInt(); }

// Four digits of year and five of protocol, read as one number.
qint64 ChiaveEffetto(int esercizio, int protocollo) {
  // Year 2024 and protocol 37 give "2024" and "00037", so 202400037. The padding keeps year and
  // protocol apart; the widths are minimums, so a six-digit protocol makes the key one digit
  // longer.
  return QStringLiteral("%1%2")
      .arg(esercizio, 4, 10, QLatin1Char('0'))
      .arg(protocollo, 5, 10, QLatin1Char('0'))
      .toLongLong();
}

// Returns null when the base module or its list is absent, and the callers then treat the document
// as not being a credit note. The pointer refers to the list's own entry and must not be deleted.
const TXTipoDocumentoContab* TipoContab(int tipo) {
  return DMIBase && DMIBase->XElencoTipiDocContab() ? &DMIBase->XElencoTipiDocContab()->GetTipoDocumento(tipo)
                                                    : nullptr;
}

}  // namespace

// Collects all totals of one record type, ordered by instalment and then by progressive number.
// The numbers are compared as integers, so instalment 10 follows 2, which the order of text keys
// would not give. No match returns an empty list.
QList<QVariantMap> TDMISAcq::RigheTotale(const QString& TipoRecord) const {
  QList<QVariantMap> righe;
  // The closing # makes the whole type match: without it a shorter type would also pick up the
  // records of longer types that begin with the same letters.
  const QString prefisso = TipoRecord.toUpper() + QLatin1Char('#');
  for (auto it = totali_.begin(); it != totali_.end(); ++it)
    if (it.key().startsWith(prefisso)) righe << it.value();
  std::sort(righe.begin(), righe.end(), [](const QVariantMap& a, const QVariantMap& b) {
    const int ra = Intero(a, "NumRata"), rb = Intero(b, "NumRata");
    return ra != rb ? ra < rb : Intero(a, "Progressivo") < Intero(b, "Progressivo");
  });
  return righe;
}

// Writes the rows in a fixed order: instalments, advance, allocation of credit note or advance,
// allowance, split rows, and last the state of each instalment touched. An XException becomes a
// line in Risultato and a false result, while other exceptions pass through. Rows posted before
// the failure are not taken back here, so the caller has to act on false.
bool TDMISAcq::GeneraScadenzeFornitore(TDataSet* TTesta, TDataSet* TRigoFornitore, int KMovconSplit,
                                       long double ImportoSplit, long double ImportoSplitDiv) {
  Q_UNUSED(ImportoSplit);
  try {
    if (!DMIBPCF) throw XException(QStringLiteral("Modulo delle partite non creato"));
    TDMIBPCF& pcf = *DMIBPCF;
    const TXTipoDocumentoContab* tipo = TipoContab(TipoDocumento);
    const bool nota = tipo && tipo->FlNotaCredito;
    // True only for a credit note that names its invoice through KFatturaRif. A free credit note
    // keeps all its instalments and is not allocated here.
    const bool riferita = nota && InteroCampo(TTesta, QStringLiteral("KFatturaRif")) != 0;
    QVariantMap taa;
    LeggiTotale(QStringLiteral("TAA"), 1, taa);
    // Advance and allowance change sign on a credit note: a TAA amount of 100 is written as -100.
    // The SCD and SCS rows are passed on with the sign they already carry.
    const long double segno = nota ? -1 : 1;
    const long double acconto = Col(taa, "Controvalore1") * segno, accontoDiv = Col(taa, "Importo1") * segno;
    const long double abbuono = Col(taa, "Controvalore2") * segno, abbuonoDiv = Col(taa, "Importo2") * segno;
    const int esercizio = InteroCampo(TRigoFornitore, QStringLiteral("EsercizioPart"));
    const int protocollo = InteroCampo(TRigoFornitore, QStringLiteral("ProtocolloPart"));
    const int kMovCon = InteroCampo(TRigoFornitore, QStringLiteral("KMovCon"));
    TDataSet* cfg = DMIBase && DMIBase->lkCfgScad ? static_cast<TDataSet*>(DMIBase->lkCfgScad) : nullptr;
    // Without the shared lookup, one belonging to this module is searched by name before being
    // created, so that repeated calls can reuse it. Its connection is set on each call because
    // Database() decides where this document is read.
    if (!cfg) {
      auto* lk = findChild<TXlkTable*>(QStringLiteral("lkCfgScadAcq"));
      if (!lk) {
        lk = moduleconnection::Lookup(this, "lkCfgScadAcq", "CfgMovScadenze");
      }
      lk->SetSQLConnection(&Database());
      cfg = lk;
    }
    const bool gesNam = XZT4Config && (_Parametri.TipoDoc == 13 ? XZT4Config->GetBNAM01()->FlGesNAMSAFT()
                                                                : XZT4Config->GetBNAM01()->FlGesNAMSACQ());
    // With several banks per account the supplier's preferred one pays.
    QVariant progRifBanca, idBanca, idAgenzia;
    // The values are copied out of the lookup once, so every row written below gets the same bank
    // wherever that cursor moves later.
    bool bancaPreferita = false;
    if (XZT4Config && XZT4Config->GetBBAS01()->FlBancheMultiple() && pcf.lkvBancheCF) {
      TDataSet* lk = pcf.lkvBancheCF;
      if (!lk->Active()) lk->Open();
      if (lk->Locate(QStringLiteral("IdContoTp;IdConto;FlPreferenziale"),
                     QVariantList{IdFornitoreTp, IdFornitore, 1})) {
        bancaPreferita = true;
        progRifBanca = lk->FieldByName(QStringLiteral("ProgRifBanca"))->AsVariant();
        idBanca = lk->FieldByName(QStringLiteral("IdBanca"))->AsVariant();
        idAgenzia = lk->FieldByName(QStringLiteral("IdAgenzia"))->AsVariant();
      }
    }
    std::vector<int> rate;
    // Appends and posts one open item, and returns its KScadenze, which is read after the Post. It
    // captures the surrounding locals by reference, so the lookup, the bank values and the item
    // key must be settled before the first call. As a side effect it records the instalment in
    // rate for the state update at the end.
    auto scrivi = [&](int numRata, const QString& tipoMov, DayNumber scadenza, long double cv, long double imp,
                      int kMov, int scadVista) {
      TDataSet* s = TRSScadenze;
      s->Append();
      Imposta(s, "TipoScadenza", FlPartite);
      Imposta(s, "Esercizio", esercizio);
      Imposta(s, "Protocollo", protocollo);
      Imposta(s, "NumRata", numRata);
      ImpostaTesto(s, "IdContoTp", IdFornitoreTp);
      ImpostaTesto(s, "IdConto", IdFornitore);
      ImpostaTesto(s, "IdTipoMovimento", tipoMov);
      // A day number of zero or less means no due date and is stored as null, not as a date at the
      // start of the calendar count.
      if (std::floor(scadenza) > 0)
        Imposta(s, "DataScadenza", MidnightOf(scadenza));
      else
        Imposta(s, "DataScadenza", QVariant());
      CopiaValore(TTesta, "IdDivisa", s, "IdDivisa");
      CopiaValore(TTesta, "Cambio", s, "Cambio");
      CopiaValore(TTesta, "DataCambio", s, "DataCambio");
      Imposta(s, "NumRegistro", NumRegistro);
      CopiaValore(TTesta, "NumDocEsterno", s, "NumDocumento");
      CopiaValore(TTesta, "DataDocEsterno", s, "DataDocumento");
      CopiaValore(TRigoFornitore, "Descrizione1", s, "Descrizione1");
      CopiaValore(TRigoFornitore, "Descrizione2", s, "Descrizione2");
      CopiaValore(TTesta, "Note", s, "Note");
      CopiaValore(TTesta, "IdContoPresent", s, "IdContoPres");
      CopiaValore(TTesta, "IdBanca", s, "IdBanca");
      CopiaValore(TTesta, "IdAgenzia", s, "IdAgenzia");
      // This must follow the copies from the header, since it replaces the IdBanca and IdAgenzia
      // they have just set.
      if (bancaPreferita) {
        Imposta(s, "ProgRifBanca", progRifBanca);
        Imposta(s, "IdBanca", idBanca);
        Imposta(s, "IdAgenzia", idAgenzia);
      }
      CopiaValore(TTesta, "IdPagamento", s, "IdPagamento");
      Imposta(s, "KMovCon", kMov);
      CopiaValore(TRigoFornitore, "DataMovimento", s, "DataMovimento");
      ImpostaTesto(s, "IdAgente1", QString());
      ImpostaTesto(s, "IdAgente2", QString());
      CopiaValore(TTesta, "IdStagione", s, "IdStagione");
      if (gesNam) CopiaValore(TTesta, "NAMIdRiferimento", s, "NAMIdRiferimento");
      // Only nulls are filled, so values already on the row survive. The zeros matter to later
      // searches: AssegnaNoteCreditoAnticipi tests FlLibero01, FlStato and ProtocolloEP for
      // equality with 0, and in SQL a null would not match.
      for (const char* c : {"EsercizioEP", "ProtocolloEP", "EsitoEffetto", "FlEffetto", "FlStato", "FlLibero01",
                            "KEffetto", "ImportoRit", "CValoreRit", "FlEsposizione"})
        if (s->FindField(QLatin1String(c)) && s->FieldByName(QLatin1String(c))->IsNull()) Imposta(s, c, 0);
      Imposta(s, "FlScadVista", scadVista);
      // The amounts go through the shared routine with the movement configuration, while the row
      // is still in insert state.
      pcf.SetImportiScadenze(s, cfg, cv, imp);
      s->Post();
      // Each instalment is kept once, in the order first written: instalments 1 and 2 followed by
      // an advance on 1 give 1, 2.
      if (std::find(rate.begin(), rate.end(), numRata) == rate.end()) rate.push_back(numRata);
      return InteroCampo(s, QStringLiteral("KScadenze"));
    };
    // A key stays 0 when the corresponding row is not written, and the allocation loop skips it.
    int kNotaRiferita = 0, kAcconto = 0;
    for (const QVariantMap& r : RigheTotale(QStringLiteral("SCD"))) {
      const int numRata = Intero(r, "NumRata");
      // A credit note of an invoice joins the invoice's item with one row.
      if (riferita && numRata != 1) continue;
      const int k =
          scrivi(numRata, nota ? QStringLiteral("NC") : Testo(r, "Codice"), DayOf(r.value(QStringLiteral("DATA"))),
                 Col(r, "Controvalore1"), Col(r, "Importo1"), kMovCon, 0);
      if (riferita) kNotaRiferita = k;
    }
    // The test is on the amount in document currency, not on its countervalue. An advance is
    // always booked on instalment 1 and dated with the document, whatever the payment terms are.
    if (ConfrontaValori(DecValore, accontoDiv, 0) != 0)
      kAcconto = scrivi(1, QStringLiteral("AN"), FieldDay(TTesta, QStringLiteral("DataDocumento")), acconto, accontoDiv,
                        kMovCon, 0);
    // The credit note of an invoice, and the advance, spread over the open
    // instalments of their item as the company allocates them.
    const int assNC = XZT4Config ? XZT4Config->GetBPCF01()->FlAssNCFor() : 0;
    // Zero turns allocation off; any other value is passed on as the allocation mode. This step
    // runs after the instalments exist and before the allowance and split rows are appended, so
    // those rows are not yet in TRSScadenze when the shares are worked out.
    if (assNC != 0) {
      const std::pair<int, const char*> movimenti[] = {
          {kNotaRiferita, "Errore in ripartizione nota di credito assegnata"},
          {kAcconto, "Errore in ripartizione anticipo"}};
      for (const auto& [k, errore] : movimenti) {
        if (k == 0) continue;
        // A failed allocation only warns the user: the items stay posted and the method can still
        // return true.
        if (!pcf.RipartizioneDoc(k, FlPartite, assNC, TRSScadenze, TRSScadenzeNew, TRSProvvT, TRSProvvR, TRSProvvTNew,
                                 TRSProvvRNew, TImportiRipartizione(), 0, 0, 0))
          MostraMessaggio(QString::fromUtf8(errore), mtWarning, {mbOK});
      }
    }
    if (ConfrontaValori(DecValore, abbuonoDiv, 0) != 0)
      scrivi(1, QStringLiteral("SC"), FieldDay(TTesta, QStringLiteral("DataDocumento")), abbuono, abbuonoDiv, kMovCon,
             0);
    // The split rows belong to a different ledger row, KMovconSplit, and are the only ones written
    // with FlScadVista 1. Their instalment numbers match entries of rate where possible, so no
    // instalment is updated twice.
    if (ConfrontaValori(DecValore, ImportoSplitDiv, 0) != 0)
      for (const QVariantMap& r : RigheTotale(QStringLiteral("SCS")))
        scrivi(Intero(r, "NumRata"), QStringLiteral("AC"), DayOf(r.value(QStringLiteral("DATA"))),
               Col(r, "Controvalore1"), Col(r, "Importo1"), KMovconSplit, 1);
    // The state depends on all the rows of an instalment, so it is refreshed only after the last
    // one is written. A failure here, unlike one in the allocation, makes the whole method return
    // false.
    for (int numRata : rate)
      if (!pcf.AggiornaStatoRata(FlPartite, esercizio, protocollo, numRata, -1, -1, -1))
        throw XException(QStringLiteral("Errore in aggiornamento stato rata <%1/%2/%3>")
                             .arg(esercizio)
                             .arg(protocollo)
                             .arg(numRata));
    return true;
  } catch (const XException& e) {
    Risultato << PrefissoDocumento() + QStringLiteral(" : ") + e.Message();
    return false;
  }
}

// Handles credit notes that were posted before the invoice they refer to: their open items are
// moved under the invoice's year and protocol and then allocated. A credit note, or a run without
// the items module, has nothing to do and returns true.
bool TDMISAcq::AggiornaNoteCreditoRiferite() {
  try {
    const TXTipoDocumentoContab* tipo = TipoContab(TipoDocumento);
    if ((tipo && tipo->FlNotaCredito) || !DMIBPCF) return true;
    // The credit notes are searched in the header table of the same document type as the invoice,
    // because chiaveDoc_ is matched against KFatturaRif of that table alone.
    const QString testa = _Parametri.TipoDoc == 11   ? QStringLiteral("FattureForTeste")
                          : _Parametri.TipoDoc == 13 ? QStringLiteral("FattureAutTeste")
                                                     : QStringLiteral("CLVFattureTeste");
    // A non-zero KMovConDoc limits the search to notes already posted, and FlScadenza 2 to their
    // credit note rows. FlLibero01 must still be 0, so items marked by AssegnaNoteCreditoAnticipi
    // are left out.
    const QList<SqlRow> note = AllRows(
        Database(),
        QStringLiteral("SELECT SC.KScadenze FROM %1 TF INNER JOIN Scadenze SC ON SC.KMovCon = TF.KMovConDoc INNER JOIN "
                       "TipiMovScadenze TS ON TS.IdTipoMovimento = SC.IdTipoMovimento WHERE TF.KFatturaRif = :K AND "
                       "TF.KMovConDoc <> 0 AND SC.FlLibero01 = 0 AND TS.FlScadenza = 2")
            .arg(testa),
        {{QStringLiteral("K"), chiaveDoc_}});
    const int assNC = XZT4Config ? XZT4Config->GetBPCF01()->FlAssNCFor() : 0;
    for (const SqlRow& n : note) {
      const int k = n.Int(QStringLiteral("KScadenze"));
      // An item that the dataset cannot find is passed over without a message;
      // AssegnaNoteCreditoAnticipi treats the same case as an error.
      if (!TRSScadenze->Locate(QStringLiteral("KScadenze"), k)) continue;
      TRSScadenze->Edit();
      // Year, protocol and KEffetto must change together, since KEffetto is built from the other
      // two. This edit leaves NumRata and FlLibero01 as they were.
      Imposta(TRSScadenze, "Esercizio", esercizioPart_);
      Imposta(TRSScadenze, "Protocollo", ProtocolloPart);
      Imposta(TRSScadenze, "KEffetto", ChiaveEffetto(esercizioPart_, ProtocolloPart));
      TRSScadenze->Post();
      // The allocation comes after the Post, when the item already carries its new key. The target
      // year and protocol are passed explicitly, where GeneraScadenzeFornitore passes zeros.
      if (assNC != 0 &&
          !DMIBPCF->RipartizioneDoc(k, FlPartite, assNC, TRSScadenze, TRSScadenzeNew, TRSProvvT, TRSProvvR,
                                    TRSProvvTNew, TRSProvvRNew, {}, esercizioPart_, ProtocolloPart, 1))
        MostraMessaggio(QStringLiteral("Errore in ripartizione nota di credito assegnata"), mtWarning, {mbOK});
    }
    return true;
  } catch (const XException& e) {
    Risultato << PrefissoDocumento() + QStringLiteral(" : ") + e.Message();
    return false;
  }
}

// Offers the supplier's unassigned credit notes and advances to the user and moves the accepted
// ones to this invoice, changing both the ledger row and the open item. It returns true when there
// is nothing to assign or the user declines. An XException is shown as a warning and gives false,
// without adding to Risultato.
bool TDMISAcq::AssegnaNoteCreditoAnticipi(TDataSet* TTesta, TDataSet* TRigoFornitore) {
  Q_UNUSED(TRigoFornitore);
  try {
    const TXTipoDocumentoContab* tipo = TipoContab(TipoDocumento);
    const int tipoAss = XZT4Config ? XZT4Config->GetBPCF01()->FlAssegnaNCANContabFattura() : 0;
    if ((tipo && tipo->FlNotaCredito) || tipoAss == 0 || !DMIBPCF) return true;
    // FlScadenza 2 marks credit notes and 3 advances. Setting 1 therefore offers only credit
    // notes, 2 only advances, and any other non-zero value both.
    const QString scadenze = tipoAss == 1   ? QStringLiteral("( 2 )")
                             : tipoAss == 2 ? QStringLiteral("( 3 )")
                                            : QStringLiteral("( 2, 3 )");
    TXDatabase& db = Database();
    // Candidates must be in the invoice's currency, since amounts in different currencies could
    // not be set against each other directly. The invoice's own item is excluded, and so is any
    // document that already has an AC row with the same account, number and date. Ordering by
    // KScadenze makes the assignment order repeatable.
    const QList<SqlRow> libere = AllRows(
        db,
        QStringLiteral(
            "SELECT S.KScadenze, S.KMovCon, TS.FlScadenza FROM Scadenze S INNER JOIN TipiMovScadenze TS ON "
            "TS.IdTipoMovimento = S.IdTipoMovimento WHERE S.TipoScadenza = 2 AND S.IdContoTp = :T AND S.IdConto = "
            ":C AND S.IdDivisa = :D AND S.FlLibero01 = 0 AND S.FlStato = 0 AND S.ProtocolloEP = 0 AND TS.FlScadenza "
            "IN %1 AND NOT ( S.Esercizio = :E AND S.Protocollo = :P ) AND NOT EXISTS ( SELECT A.KScadenze FROM "
            "Scadenze A WHERE A.IdTipoMovimento = 'AC' AND A.TipoScadenza = S.TipoScadenza AND A.IdConto = "
            "S.IdConto AND A.NumDocumento = S.NumDocumento AND A.DataDocumento = S.DataDocumento ) ORDER BY "
            "S.KScadenze")
            .arg(scadenze),
        {{QStringLiteral("T"), TextParam(IdFornitoreTp)},
         {QStringLiteral("C"), TextParam(IdFornitore)},
         {QStringLiteral("D"), TextParam(TestoCampo(TTesta, QStringLiteral("IdDivisa")))},
         {QStringLiteral("E"), esercizioPart_},
         {QStringLiteral("P"), ProtocolloPart}});
    if (libere.isEmpty()) return true;
    const QDate data = dateFromDayNumber(std::floor(FieldDay(TTesta, QStringLiteral("DataDocumento"))));
    // The default answer is No: a run without a user assigns nothing.
    if (MostraMessaggio(
            QStringLiteral("Sono stati trovati note di credito e/o anticipi non assegnati per il fornitore: ") +
                IdFornitore + QStringLiteral(". Vuoi assegnarli al documento ") + numeroDoc_ + QStringLiteral(" del ") +
                data.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" ?"),
            mtConfirmation, {mbYes, mbNo}, 1) != mrYes)
      return true;
    const int assNC = XZT4Config ? XZT4Config->GetBPCF01()->FlAssNCFor() : 0;
    const qint64 effetto = ChiaveEffetto(esercizioPart_, ProtocolloPart);
    for (const SqlRow& l : libere) {
      const int kMov = l.Int(QStringLiteral("KMovCon"));
      // A credit note that already names an invoice is reserved for it and is not assigned here.
      // Advances skip this query, because the test on FlScadenza fails first.
      if (l.Int(QStringLiteral("FlScadenza")) == 2 &&
          db.ScalarValue(
                QStringLiteral("SELECT COUNT(*) FROM FattureForTeste WHERE KMovConDoc = :K AND KFatturaRif > 0"),
                {{QStringLiteral("K"), kMov}})
                  .toInt() > 0)
        continue;
      const int k = l.Int(QStringLiteral("KScadenze"));
      // Both rows are located before either is edited, so a missing one stops the run without
      // leaving this pair half moved. Pairs handled in earlier rounds keep their changes.
      if (!TRSScadenze->Locate(QStringLiteral("KScadenze"), k))
        throw XException(QStringLiteral("Errore in lettura rigo scadenze anticipo"));
      if (!trsMovCon->Locate(QStringLiteral("KMovCon"), kMov))
        throw XException(QStringLiteral("Rigo contabile anticipo scadenza non trovato"));
      trsMovCon->Edit();
      Imposta(trsMovCon, "EsercizioPart", esercizioPart_);
      Imposta(trsMovCon, "ProtocolloPart", ProtocolloPart);
      Imposta(trsMovCon, "KEffetto", effetto);
      // Only the item moves: the row's balance stays as posted.
      auto prima = trsMovCon->BeforePost;
      // The handler is detached for this single Post and put back on both the normal and the
      // exception path. If it stayed detached, later posts on the shared trsMovCon would run
      // without it.
      trsMovCon->BeforePost = nullptr;
      try {
        trsMovCon->Post();
      } catch (...) {
        trsMovCon->BeforePost = prima;
        throw;
      }
      trsMovCon->BeforePost = prima;
      // The item is located again so that the edit falls on row k wherever the ledger post has
      // left the cursor.
      TRSScadenze->Locate(QStringLiteral("KScadenze"), k);
      TRSScadenze->Edit();
      Imposta(TRSScadenze, "Esercizio", esercizioPart_);
      Imposta(TRSScadenze, "Protocollo", ProtocolloPart);
      // The item joins instalment 1 of the invoice. FlLibero01 set to 1 takes it out of the
      // searches here and in AggiornaNoteCreditoRiferite, which both require 0, so it is not
      // offered again for the next invoice.
      Imposta(TRSScadenze, "NumRata", 1);
      Imposta(TRSScadenze, "KEffetto", effetto);
      Imposta(TRSScadenze, "FlLibero01", 1);
      TRSScadenze->Post();
      if (assNC != 0 &&
          !DMIBPCF->RipartizioneDoc(k, FlPartite, assNC, TRSScadenze, TRSScadenzeNew, TRSProvvT, TRSProvvR,
                                    TRSProvvTNew, TRSProvvRNew, {}, esercizioPart_, ProtocolloPart, 1))
        MostraMessaggio(QStringLiteral("Errore in ripartizione anticipo"), mtWarning, {mbOK});
    }
    return true;
  } catch (const XException& e) {
    MostraMessaggio(QStringLiteral("Errore in assegnazione anticipo. Errore: ") + e.Message(), mtWarning, {mbOK});
    return false;
  }
}

// Does nothing without the items module, but reports a failed creation by throwing instead of
// returning false, so the caller must be ready for an exception. Year and month come from the
// document date, not from the posting date.
void TDMISAcq::CreaRiferimentiNAP() {
  if (!DMIBPCF) return;
  const QDate data = dateFromDayNumber(std::floor(FieldDay(Testa(), QStringLiteral("DataDocumento"))));
  for (TXClientTable* t : {TRSNAPMovimentiT, TRSNAPMovimentiD}) {
    if (!t->Active()) {
      t->SetDBConnection(&Database());
      t->Open();
    }
  }
  if (!DMIBPCF->NAP_CreaRiferimentiFor(0, IdFornitoreTp, IdFornitore, _Parametri.TipoDoc, chiaveDoc_, data.year(),
                                       data.month(), kMovConT_, TRSNAPMovimentiT, TRSNAPMovimentiD))
    throw XException(QStringLiteral("Errore in creazione riferimento"));
}

// Moves a cost from the suspense account to its real accounts: one row reverses the suspended
// amount, then one row per cost total carries it to its account. Documents with an advance, or not
// yet definitive, return true with nothing written. Inconsistencies between totals and ledger are
// logged in Risultato and thrown, so false is never returned.
bool TDMISAcq::GeneraMovimentiTransitori(const TParamContabilizzaAcq& Parametri, const QString& IdIvaAcquistiInd,
                                         long double IVA_Ind, long double IVA_IndDiv) {
  Q_UNUSED(IVA_IndDiv);
  Q_UNUSED(Parametri);
  if (TestAccontoPresente(Testa()) || !FlDef) return true;
  TXDatabase& db = Database();
  const QString fattura =
      QStringLiteral("Fattura: ") + annoDoc_ + QLatin1Char('-') + causaleDoc_ + QLatin1Char('-') + numeroDoc_;
  const QString sospeso = XZT4Config ? XZT4Config->GetBCSP01()->IdCostoSospeso().trimmed() : QString();
  QVariantMap tii;
  const bool costi = LeggiTotale(QStringLiteral("TII"), 1, tii);
  // The ledger entry must already be posted under Esercizio and ProtCont. Should it hold several
  // rows on the suspense account, the one with the lowest NumOrdine is used.
  const auto rigo = FirstRow(
      db,
      QStringLiteral("SELECT * FROM MovContabili WHERE IdContoTp = 'SC' AND IdConto = :C AND "
                     "Esercizio = :E AND Protocollo = :P ORDER BY NumOrdine"),
      {{QStringLiteral("C"), TextParam(sospeso)}, {QStringLiteral("E"), Esercizio}, {QStringLiteral("P"), ProtCont}});
  const QString estremi = QStringLiteral("%1-%2").arg(Esercizio).arg(ProtCont);
  // The totals and the ledger must agree: a TII total without a suspense row is an internal error.
  // If both are absent there is nothing to move, and the next test returns true.
  if (costi && !rigo) {
    const QString testo =
        QStringLiteral("Costi sospesi presenti nella fattura <%1> ma non nel relativo movimento contabile <%2>")
            .arg(chiaveDoc_)
            .arg(estremi);
    Risultato << fattura + QStringLiteral(" : ") + testo;
    throw XException(QStringLiteral("<ERRORE INTERNO> ") + testo);
  }
  if (!rigo) return true;
  // The transitory rows are tied to the entry only by KMovConT, so its header is checked before
  // the first one is appended.
  if (!FirstRow(db, QStringLiteral("SELECT KMovConT FROM MovContabiliT WHERE KMovConT = :K"),
                {{QStringLiteral("K"), kMovConT_}})) {
    Risultato << fattura + QStringLiteral(" : Testa movimento contabile <%1> non trovata!").arg(kMovConT_);
    throw XException(QStringLiteral("<ERRORE INTERNO>: Testa movimento contabile <%1> non trovata!").arg(kMovConT_));
  }
  const TXTipoDocumentoContab* tipo = TipoContab(TipoDocumento);
  const bool nota = tipo && tipo->FlNotaCredito;
  if (!TRSCSMovimentiTransitori->Active()) {
    TRSCSMovimentiTransitori->SetDBConnection(&db);
    TRSCSMovimentiTransitori->Open();
  }
  int numOrdine = 0, numRigo = 0;
  // The item reference is taken from the suspense row, and each part falls back separately to this
  // document's value when it is 0. A row with year 0 and protocol 12 thus gives this document's
  // year with protocol 12.
  const int tipoPartita =
      rigo->Int(QStringLiteral("FlTipoPartita")) != 0 ? rigo->Int(QStringLiteral("FlTipoPartita")) : FlPartite;
  const int eseP =
      rigo->Int(QStringLiteral("EsercizioPart")) != 0 ? rigo->Int(QStringLiteral("EsercizioPart")) : esercizioPart_;
  const int protP =
      rigo->Int(QStringLiteral("ProtocolloPart")) != 0 ? rigo->Int(QStringLiteral("ProtocolloPart")) : ProtocolloPart;
  // Appends one transitory row; the counters live outside the lambda, so numbering continues
  // across calls. All rows share the item reference, Descrizione2 and Note of the suspense row,
  // and differ only in account and amounts.
  auto scrivi = [&](const QString& conto, long double dare, long double avere) {
    // 1024, 2048, 3072 ... in the order written.
    numOrdine = (numOrdine / 1024 + (numOrdine % 1024 != 0 ? 1 : 0) + 1) * 1024;
    TDataSet* t = TRSCSMovimentiTransitori;
    t->Append();
    Imposta(t, "NumOrdine", numOrdine);
    Imposta(t, "NumRigo", ++numRigo);
    ImpostaTesto(t, "IdContoTp", QStringLiteral("SC"));
    ImpostaTesto(t, "IdConto", conto);
    Imposta(t, "TipoPartita", tipoPartita);
    Imposta(t, "Esercizio", eseP);
    Imposta(t, "Protocollo", protP);
    ImpostaTesto(t, "Descrizione2", rigo->Text(QStringLiteral("Descrizione2")));
    Imposta(t, "Note", rigo->Value(QStringLiteral("Note")));
    t->FieldByName(QStringLiteral("Dare"))->SetAsFloat(dare);
    t->FieldByName(QStringLiteral("Avere"))->SetAsFloat(avere);
    Imposta(t, "KMovConT", kMovConT_);
    t->Post();
  };
  // The suspended cost, sides swapped.
  scrivi(sospeso, rigo->Amount(QStringLiteral("Avere")), rigo->Amount(QStringLiteral("Dare")));
  // Each cost on the cost side (the other side for a credit note).
  const bool latoDare = FlAvere != nota;
  // Counts cost rows only; the reversal above is left out, so a lone reversal is detected below.
  int righe = 0;
  for (const char* kind : {"PNC", "SPT", "SPI", "SPV", "SPE"}) {
    for (const QVariantMap& t : RigheTotale(QString::fromLatin1(kind))) {
      // A total that is zero in document currency at DecValore decimals is neither written nor
      // counted.
      if (ConfrontaValori(DecValore, Col(t, "Importo1"), 0) == 0) continue;
      long double importo = Col(t, "Controvalore1"), div = 0;
      // Non-deductible VAT follows one of two routes. Without a dedicated account, each cost
      // passes through IvaIndetraibileConto before it is written; with one, costs keep their total
      // and the VAT gets its own row at the end. Doing both would count it twice.
      if (IdIvaAcquistiInd.isEmpty()) IvaIndetraibileConto(Testo(t, "Codice"), importo, div);
      // With FlAvere set, 250.00 on an invoice goes to Dare with 0 in Avere; on a credit note it
      // goes to Avere with 0 in Dare.
      scrivi(Testo(t, "Codice"), latoDare ? importo : 0, latoDare ? 0 : importo);
      ++righe;
    }
  }
  // A reversal needs at least one cost row against it. By now the reversal has been posted to the
  // dataset, so the exception is what tells the caller that the set is incomplete.
  if (righe == 0) {
    Risultato << fattura + QStringLiteral(" : Nessun rigo PNC trovato per la fattura <%1>!").arg(chiaveDoc_);
    throw XException(QStringLiteral("<ERRORE INTERNO>: Nessun rigo PNC trovato per la fattura <%1>!").arg(chiaveDoc_));
  }
  // The VAT row goes on the same side as the costs. It is compared at six decimals instead of
  // DecValore, so an amount too small to show at the usual precision still gets its row.
  if (!IdIvaAcquistiInd.isEmpty() && ConfrontaValori(6, IVA_Ind, 0) != 0)
    scrivi(IdIvaAcquistiInd, latoDare ? IVA_Ind : 0, latoDare ? 0 : IVA_Ind);
  return true;
}
