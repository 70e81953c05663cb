// TDMISVed: the cost-centre movements of posted retail sales. A revenue row
// is spread over centres, items and job orders from the group's sales rows
// (or by the account's distribution keys); every other row with an amount
// goes to the accounting module's generator. Every cost-centre row passes
// TRSMovCommBeforePost, whose refusals end the group.
#include "erp/accounting/DMI_BCan.h"
#include "erp/base/Amounts.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/SqlRowReader.h"
#include "erp/documents/DMI_SVed.h"
#include "erp/documents/DocumentHelpers.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XlkTable.h"

using namespace sqlrows;

namespace {

using documenthelpers::Copia;

// The distribution keys of an account valid at a date (qRipartizioni).
const char kSqlRipartizioni[] =
    "SELECT R.IdConto, R.IdPeriodo, R.IdContoCCR, R.IdVoceCR, R.Parametro, R.Percentuale, P.DataInizio, P.DataFine "
    "FROM RipContiCCR R INNER JOIN PeriodiRip P ON P.IdPeriodo = R.IdPeriodo WHERE R.IdConto = :Codice AND "
    "P.DataInizio <= :Data AND P.DataFine >= :Data ORDER BY R.NumRigo, R.IdContoCCR";

// Stops with a readable error when the accounting module has not been created, so callers can use
// the reference without a test.
TDMIBCan& Can() {
  if (!DMIBCan) throw XException(QStringLiteral("Modulo della contabilità analitica non disponibile"));
  return *DMIBCan;
}

}  // namespace

// Fills the part of the parameters that is the same for the whole group. It must run before
// GeneraAnaliticaImporto, which adds the account, dates and amount of each accounting row to the
// same structure.
void TDMISVed::InitParametriGenAnalitica(TDataSet*) {
  TParametriGenAnalitica& p = FParametriGenAnalitica;
  // Starting from an empty structure keeps the document data of the previous group from passing
  // into this one.
  p = TParametriGenAnalitica{};
  p.TipoDoc = 6;
  if (gruppo_) {
    p.DataDoc = gruppo_->Data;
    p.IdCausaleCont = gruppo_->IdCausaleCont;
    p.Scorporo = gruppo_->FlScorporo == 1;
    // Only a group with FlGenPartite 1 names a single sale. Otherwise, or when the sale is not
    // found, the key, year, causal and number keep their defaults.
    if (gruppo_->FlGenPartite == 1) {
      const auto v = FirstRow(Database(),
                              QStringLiteral("SELECT KVenditaDettT, Anno, IdCausale, Numero FROM VenditeDettT WHERE "
                                             "KVenditaDettT = :K"),
                              {{QStringLiteral("K"), gruppo_->KVenditaDettT}});
      if (v) {
        p.KTesta = v->Int(QStringLiteral("KVenditaDettT"));
        p.Anno = v->Int(QStringLiteral("Anno"));
        p.Causale = v->Text(QStringLiteral("IdCausale")).trimmed();
        p.Numero = v->Int(QStringLiteral("Numero"));
      }
    }
  }
  p.TRigheCont = trsMovCon;
  p.TTesteCont = TRSMovConT;
  p.FlDefinitiva = true;
  p.TRSSaldiCom = TRSSaldiCom;
  p.TRSMovComm = TRSMovComm;
  p.TRSMovComT = TRSMovComT;
}

// Reads the account and the accrual dates from the current record of tRigheCont, so the accounting
// row must be the current one when this is called.
bool TDMISVed::GeneraAnaliticaImporto(int GestioneDateComp, QStringList& Messaggi, long double Importo) {
  TParametriGenAnalitica& p = FParametriGenAnalitica;
  p.IdConto = TestoCampo(tRigheCont, QStringLiteral("IdConto"));
  p.DataInizioComp = FieldDay(tRigheCont, QStringLiteral("DataInizioComp"));
  p.DataFineComp = FieldDay(tRigheCont, QStringLiteral("DataFineComp"));
  p.GestioneDateComp = GestioneDateComp;
  p.TotRicavo = Importo;
  return Can().GeneraAnaliticaDaSpese(p, Messaggi);
}

void TDMISVed::AnaliticaImporto(long double Importo, const char* Cosa) {
  // Without FlDef or without FlCommesse nothing is generated, and the caller goes on as after a
  // success.
  if (!FlDef || !FlCommesse) return;
  // The generator's messages collect in Risultato. The exception adds only which amount failed,
  // and missing parameters count as date handling 0.
  if (!GeneraAnaliticaImporto(parametri_ ? parametri_->GesDateComp : 0, Risultato, Importo))
    throw XException(QStringLiteral("Errore in generazione contabilità analitica su ") + QString::fromUtf8(Cosa));
}

// Checks the codes against the movement date, then adds the row to the balances. A refusal shows
// its message and throws EAbort, so the row is not posted.
void TDMISVed::TRSMovCommBeforePost(TDataSet* DataSet) {
  TDMIBCan& can = Can();
  const DayNumber data = FieldDay(DataSet, QStringLiteral("DataMovimento"));
  auto rifiuta = [this](const QString& testo) {
    Messaggio(testo);
    throw EAbort();
  };
  TXField* centro = DataSet->FieldByName(QStringLiteral("IdContoCCR"));
  // The centre is checked even when it is blank, while item and job order are checked only when
  // they are filled in.
  if (!ControllaValoreObsoleto(can.lkContiCCR, centro, false, false, data, QStringLiteral("IdContoCCR")))
    rifiuta(QStringLiteral("Codice centro di ricavo <%1> non valido").arg(centro->AsString().trimmed()));
  TXField* voce = DataSet->FieldByName(QStringLiteral("IdVoceCR"));
  if (!voce->AsString().trimmed().isEmpty() &&
      !ControllaValoreObsoleto(can.lkVociCR, voce, false, false, data, QStringLiteral("IdVoceCR")))
    rifiuta(QStringLiteral("Codice voce di ricavo <%1> non valido").arg(voce->AsString().trimmed()));
  TXField* commessa = DataSet->FieldByName(QStringLiteral("IdCommessa"));
  if (!commessa->AsString().trimmed().isEmpty() &&
      !ControllaValoreObsoleto(can.lkCommesse, commessa, false, false, data, QStringLiteral("IdCommessa")))
    rifiuta(QStringLiteral("Codice commessa <%1> non valido").arg(commessa->AsString().trimmed()));
  const TXField* dare = DataSet->FieldByName(QStringLiteral("Dare"));
  const TXField* avere = DataSet->FieldByName(QStringLiteral("Avere"));
  // The balances come last, so a row with a refused code has not touched them. They go under the
  // month of the movement date, and an empty debit or credit counts as 0.
  if (!can.AggiornaSaldiCommesse(TRSSaldiCom, TestoCampo(DataSet, QStringLiteral("IdContoTp")),
                                 TestoCampo(DataSet, QStringLiteral("IdConto")), QString(), QString(),
                                 centro->AsString(), QString(), InteroCampo(DataSet, QStringLiteral("EsercizioComp")),
                                 0, dateFromDayNumber(data).month(), 0, dare->IsNull() ? 0 : dare->AsFloat(),
                                 avere->IsNull() ? 0 : avere->AsFloat(), 0, 0, 0))
    rifiuta(QStringLiteral("Errore in aggiornamento saldi C.C/R"));
}

// Collects the revenue of account Conto from the sales rows, turns it into shares in CDCRigo,
// makes their total agree with the posted amount M, then writes one header and one row for each
// share. tRigheCont must stand on the accounting row of the revenue, as header and rows copy their
// data from it.
void TDMISVed::AnaliticaRicavo(const QString& Conto, long double M) {
  TXDatabase& db = Database();
  const Gruppo& g = *gruppo_;
  // Without a configuration the items, job orders and accrual dates are off and the mode is 0, so
  // the account's distribution keys decide the centres.
  const auto* bcan = XZT4Config ? XZT4Config->GetBCAN01() : nullptr;
  const bool voci = bcan && bcan->FlGesVociCR();
  const int commesse = bcan ? bcan->FlGesCommesse() : 0;
  const bool competenza = bcan && bcan->FlGesCompetenza();
  const int dec = FormatiApplicazione().GetDecimali(fnValoreIT);

  // 1. The amounts of the revenue by centre, item and job order.
  QVariantMap par = g.Param;
  par.insert(QStringLiteral("Codice"), Conto);
  // With FlScorporo 1 the VAT is taken out of each sales row before summing: 122 at a rate of 22
  // gives 122 * 100 / 122 = 100. A row without a matching rate counts as 0 per cent and keeps its
  // full amount.
  const QString valore = g.FlScorporo == 1
                             ? QStringLiteral("SUM( R.ControvaloreNN * 100.0 / ( 100.0 + COALESCE( A.Aliquota, 0 ) ) )")
                             : QStringLiteral("SUM( R.ControvaloreNN )");
  const QList<SqlRow> importi = AllRows(
      db,
      QStringLiteral("SELECT R.IdContoCCR AS IdContoCCR, R.IdVoceCR AS IdVoceCR, R.IdCommessa AS IdCommessa, ") +
          valore +
          QStringLiteral(
              " AS Importo FROM VenditeDettR R INNER JOIN VenditeDettT T ON T.KVenditaDettT = R.KVenditaDettT "
              "INNER JOIN CausaliVendita CV ON CV.IdCausale = T.IdCausale INNER JOIN CausaliContab CC ON "
              "CC.IdCausale = CV.IdCausaleCont LEFT JOIN AliquoteIVA A ON A.IdIva = R.IdIva WHERE ") +
          g.Filtro +
          QStringLiteral(" AND R.IdConto = :Codice AND COALESCE( R.ControvaloreNN, 0 ) <> 0 GROUP BY R.IdContoCCR, "
                         "R.IdVoceCR, R.IdCommessa ORDER BY R.IdContoCCR, R.IdVoceCR, R.IdCommessa"),
      par);
  // 2-3. The shares.
  MaxCDC = 0;
  // CDCRigo has a fixed size, so the limit is tested before writing. One share too many stops the
  // generation instead of dropping revenue.
  auto aggiungi = [&](const TDatiCDC& d) {
    if (MaxCDC >= int(CDCRigo.size()))
      throw XException(QStringLiteral("Il conto ricavi <%1> si ripartisce su più di %2 centri di ricavo: "
                                      "contabilità analitica non generata")
                           .arg(Conto)
                           .arg(CDCRigo.size()));
    CDCRigo[size_t(MaxCDC++)] = d;
  };
  QList<SqlRow> chiavi;
  // The keys are needed only in modes 0 and 2, where the centre does not come from the sales row.
  // Both ends of the period are included.
  if (commesse == 0 || commesse == 2)
    chiavi = AllRows(db, QString::fromLatin1(kSqlRipartizioni),
                     {{QStringLiteral("Codice"), Conto}, {QStringLiteral("Data"), MidnightOf(g.Data)}});
  for (const SqlRow& r : importi) {
    const long double importo = ArrotondaValore(dec, r.Amount(QStringLiteral("Importo")));
    const QString voce = voci ? r.Text(QStringLiteral("IdVoceCR")).trimmed() : QString();
    const QString commessa =
        commesse == 2 || commesse == 3 ? r.Text(QStringLiteral("IdCommessa")).trimmed() : QString();
    // In modes 1 and 3 the sales rows name their own centre and each amount is one share. In modes
    // 0 and 2 each amount is split over all the keys, so 2 amounts and 3 keys make 6 shares. The
    // job order is kept in modes 2 and 3.
    if (commesse == 1 || commesse == 3) {
      aggiungi(TDatiCDC{r.Text(QStringLiteral("IdContoCCR")).trimmed(), voce, commessa, importo, 0, 0});
    } else {
      for (const SqlRow& k : chiavi) {
        const long double perc = k.Amount(QStringLiteral("Percentuale"));
        // The item of the sales row wins over the item of the key. Each share is rounded by
        // itself, so the shares need not add up to the amount.
        aggiungi(TDatiCDC{k.Text(QStringLiteral("IdContoCCR")).trimmed(),
                          voce.isEmpty() ? k.Text(QStringLiteral("IdVoceCR")).trimmed() : voce, commessa,
                          ArrotondaValore(dec, importo * perc / 100), k.Amount(QStringLiteral("Parametro")), perc});
      }
    }
  }
  // With no revenue found, or no valid key in modes 0 and 2, not even the header is written.
  if (MaxCDC == 0) return;
  // 4. The last share takes the difference (also for a negative revenue).
  long double somma = 0;
  for (int i = 0; i < MaxCDC; ++i) somma += CDCRigo[size_t(i)].Importo;
  // With two decimals, 10.00 over three keys of 33.33 per cent gives 3.33 three times, 9.99 in
  // all; the last share takes the missing 0.01 and becomes 3.34. Shares that add up to zero are
  // left as they are.
  if (ConfrontaValori(dec, somma, 0) != 0 && ConfrontaValori(dec, somma, M) != 0) {
    TDatiCDC& ultimo = CDCRigo[size_t(MaxCDC - 1)];
    ultimo.Importo = ArrotondaValore(dec, ultimo.Importo + ArrotondaValore(dec, M - somma));
  }
  // The side of an amount: with FlAvere debit, else credit; a negative one turns.
  auto lato = [&](TDataSet* ds, long double v) {
    // The amount written is never negative: with FlAvere set, 50 goes to debit, while -50 goes to
    // credit as 50.
    bool dare = FlAvere;
    if (ConfrontaValori(dec, v, 0) < 0) {
      v = -v;
      dare = !dare;
    }
    ds->FieldByName(QStringLiteral("Dare"))->SetAsFloat(dare ? v : 0);
    ds->FieldByName(QStringLiteral("Avere"))->SetAsFloat(dare ? 0 : v);
  };
  // 5. The header.
  TDataSet* rigo = tRigheCont;
  // The header comes before the rows because each of them stores its key.
  TRSMovComT->Append();
  for (const char* c : {"Esercizio", "Protocollo", "DataMovimento", "DataDocumento", "NumRegistro", "NumDocumento",
                        "Descrizione1", "Descrizione2", "Note", "IdContoTp", "IdConto", "IdContropartitaTp",
                        "IdContropartita", "EsercizioComp", "IdOperatore"})
    Copia(rigo, TRSMovComT, c);
  TRSMovComT->FieldByName(QStringLiteral("KMovcon"))->SetAsInteger(InteroCampo(rigo, QStringLiteral("KMovCon")));
  lato(TRSMovComT, M);
  // The key is read while the new header is still the current record, so it must already be
  // present after Append.
  const int kTesta = InteroCampo(TRSMovComT, QStringLiteral("KMovcomT"));
  TRSMovComT->Post();
  // 6. The rows.
  TXlkTable* centri = Can().lkContiCCR;
  for (int i = 0; i < MaxCDC; ++i) {
    const TDatiCDC& d = CDCRigo[size_t(i)];
    TRSMovComm->Append();
    TRSMovComm->FieldByName(QStringLiteral("KMovcomT"))->SetAsInteger(kTesta);
    // The counter is not reset here, so the numbers go on growing from one revenue account to the
    // next: 1 gives 1024 and 2 gives 2048, with room between them.
    TRSMovComm->FieldByName(QStringLiteral("NumOrdine"))->SetAsInteger(SezioneComm * 1024);
    ++SezioneComm;
    Copia(rigo, TRSMovComm, "DataMovimento");
    // The field is optional in the table; where it exists it takes the document date, not the
    // movement date.
    if (TXField* f = TRSMovComm->FindField(QStringLiteral("DataCompetenza")))
      f->SetAsVariant(rigo->FieldByName(QStringLiteral("DataDocumento"))->AsVariant());
    TRSMovComm->FieldByName(QStringLiteral("IdContoCCR"))->SetAsString(d.IdContoCCR);
    TRSMovComm->FieldByName(QStringLiteral("IdVoceCR"))->SetAsString(d.IdVoceCR);
    TRSMovComm->FieldByName(QStringLiteral("IdCommessa"))->SetAsString(d.IdCommessa);
    for (const char* c : {"IdContoTp", "IdConto", "Descrizione1", "Descrizione2", "Note", "IdContropartitaTp",
                          "IdContropartita", "EsercizioComp"})
      Copia(rigo, TRSMovComm, c);
    TRSMovComm->FieldByName(QStringLiteral("KMovcon"))->SetAsInteger(InteroCampo(rigo, QStringLiteral("KMovCon")));
    TRSMovComm->FieldByName(QStringLiteral("Parametro"))->SetAsFloat(d.Parametro);
    TRSMovComm->FieldByName(QStringLiteral("Percentuale"))->SetAsFloat(d.Percentuale);
    lato(TRSMovComm, d.Importo);
    if (competenza) {
      Copia(rigo, TRSMovComm, "DataInizioComp");
      Copia(rigo, TRSMovComm, "DataFineComp");
    }
    // A centre that is blank or not found leaves both flags as Append set them.
    if (centri && !d.IdContoCCR.isEmpty() && centri->Locate(QStringLiteral("IdContoCCR"), d.IdContoCCR)) {
      TRSMovComm->FieldByName(QStringLiteral("FlRibaltamento"))
          ->SetAsInteger(InteroCampo(centri, QStringLiteral("FlTipo")) > 0 ? 1 : 0);
      TRSMovComm->FieldByName(QStringLiteral("FlRipartizione"))
          ->SetAsInteger(InteroCampo(centri, QStringLiteral("FlTransitorio")));
    }
    // Everything must be filled in by now, since the check before posting reads the codes, the
    // date and the amounts from this record.
    TRSMovComm->Post();
  }
}
