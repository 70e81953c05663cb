// Fee-note totals: fees, expenses and advances, the pension-fund
// contribution, the withholding and its instalment shares, the net to pay,
// the suspended revenue of cash-basis accounting, and the alignment of the
// taxable amount, the VAT, the total and the instalments to the contribution.
//
// Each step works on totals rows when the caller gave a work query (row
// mode), else on the fields of the header-totals dataset (header-field mode).
// The rows of a document being edited live in the local work database.
#include <algorithm>

#include "erp/accounting/BBcsFunzioni.h"
#include "erp/base/Amounts.h"
#include "erp/base/Currencies.h"
#include "erp/base/Instalments.h"
#include "erp/base/SqlRowReader.h"
#include "erp/totals/CalcoloTotaliDocs.h"
#include "erp/totals/TotalsHelpers.h"
#include "erp/totals/TotalsMessages.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDataSet.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XFormatSettings.h"
#include "framework/data/XQuery.h"
#include "framework/data/XSQLDataSet.h"
#include "framework/shell/KMessages.h"

using namespace totals;
using totalshelpers::Configurazione;
using totalshelpers::NN;
using totalshelpers::Zero;

namespace {

// The reference points into the configuration object; callers here use it within a single
// expression and do not keep it.
const TXZT4ConfigSPAR01& Spar() { return *Configurazione().GetSPAR01(); }
const TXZT4ConfigBCSP01& Bcsp() { return *Configurazione().GetBCSP01(); }

// Opens the dataset if needed and enters edit state only when it is in neither edit nor insert, so
// field values a caller has already set there are not disturbed. Posting is left to the caller.
void Modifica(TDataSet* DS) {
  if (!DS->Active()) DS->Open();
  if (DS->State() != dsEdit && DS->State() != dsInsert) DS->Edit();
}

// For fields the step relies on, hence FieldByName; optional columns elsewhere go through
// FindField and a null test.
void Imposta(TDataSet* DS, const QString& campo, long double v) { DS->FieldByName(campo)->SetAsFloat(v); }

// What every fee-note step reads of the header: decimals of its currency,
// the accounting decimals, the key and the conversion of an amount.
struct Testata {
  // Decimals of the document currency, used to round and to compare amounts. Countervalues use
  // decIT instead, so the two must not be swapped: 0.004 is zero at two decimals but not at three.
  int d = 0;
  int decIT = 0;
  int chiave = 0;
  QString divisa;
  DayNumber data = 0;
  // Read from the header and handed to the conversion together with the document date; it stays 0
  // when the header has no such field.
  long double cambio = 0;
  // A euro amount comes back exactly as given, with no rounding to decIT, so callers pass amounts
  // they have already rounded. Other currencies go through the conversion with the header's rate
  // and date.
  long double CV(long double x) const {
    return IsDivisaEuro(divisa) ? x : ConvertiInDivisaConto(divisa, decIT, x, cambio, data);
  }
};

}  // namespace

// ---------------------------------------------------------------- connections

TXDatabase& TDMICalcoloTotaliDocs::DatabaseLocale() const {
  // A connection set on the engine wins over the session's named one. Callers get a reference, so
  // the absence of both has to end in an exception rather than a null.
  if (databaseLocale_) return *databaseLocale_;
  if (TXDatabase* db = BRVSession().GetDatabaseByName(QStringLiteral("LocalDatabase"))) return *db;
  throw XException(QStringLiteral("Database temporaneo non disponibile!"));
}

// Decides whether the rows come from the work database or the stored tables. The database name is
// tried first, regardless of case; failing that, the connection objects are compared by address.
bool TDMICalcoloTotaliDocs::DataSetLocale(TDataSet* DS) const {
  if (!DS) return false;
  TXDatabase* connessione = nullptr;
  if (auto* x = dynamic_cast<TXDataSet*>(DS)) {
    if (x->DatabaseName().compare(QLatin1String("LocalDatabase"), Qt::CaseInsensitive) == 0) return true;
    connessione = x->Database();
  } else if (auto* s = dynamic_cast<TXSQLDataSet*>(DS)) {
    connessione = s->SQLConnection();
  }
  // Without this test a dataset with no connection would match a missing local database, because
  // two null pointers compare equal.
  if (!connessione) return false;
  // Looked up here rather than through DatabaseLocale(), which throws when there is no local
  // database; for this question the answer is simply false.
  TXDatabase* locale =
      databaseLocale_ ? databaseLocale_ : BRVSession().GetDatabaseByName(QStringLiteral("LocalDatabase"));
  return connessione == locale;
}

// Finds one totals row and copies it into R. With Codice the search is by record type and code and
// Progressivo plays no part in it; without it, by record type and Progressivo. A false result
// after the search leaves R reset to a new row, not with its earlier content.
bool TDMICalcoloTotaliDocs::LeggiRigoTotali(const TXParam_TotaliDocs& P, const QString& TipoRecord, int Progressivo,
                                            TKRigoTotali& R, const QString* Codice) {
  const TTipoDocTotali* t = TrovaTipoDocTotali(P.FlTipoDocumento);
  TDataSet* DS = P.DSTotali;
  if (!t || !DS) return false;
  // Has to come before the search, which takes the document key from R.KDoc. It also drops what a
  // reused R still held from the previous row.
  NuovoRigoTotali(P, R, Progressivo, TipoRecord);
  if (!DS->Active()) DS->Open();
  const QString chiave = QLatin1String(t->ChiaveTesta);
  const bool trovato =
      Codice ? DS->Locate(chiave + QStringLiteral(";TipoRecord;Codice"), QVariantList{R.KDoc, TipoRecord, *Codice})
             : DS->Locate(chiave + QStringLiteral(";TipoRecord;Progressivo"),
                          QVariantList{R.KDoc, TipoRecord, Progressivo});
  if (!trovato) return false;
  // Read back because a search by code may start from a placeholder number: the VAT row is asked
  // for with 0, and the row written back later must carry its real number.
  R.Progressivo = DS->FieldByName(QStringLiteral("Progressivo"))->AsInteger();
  R.Codice = DS->FieldByName(QStringLiteral("Codice"))->AsString();
  R.Importo1 = NumeroCampoObbligatorio(DS, QStringLiteral("Importo1"));
  R.Importo2 = NumeroCampoObbligatorio(DS, QStringLiteral("Importo2"));
  R.Importo3 = NumeroCampoObbligatorio(DS, QStringLiteral("Importo3"));
  R.Controvalore1 = NumeroCampoObbligatorio(DS, QStringLiteral("Controvalore1"));
  R.Controvalore2 = NumeroCampoObbligatorio(DS, QStringLiteral("Controvalore2"));
  R.Controvalore3 = NumeroCampoObbligatorio(DS, QStringLiteral("Controvalore3"));
  R.Data = sqlrows::FieldDay(DS->FieldByName(QStringLiteral("Data")));
  R.NumRata = DS->FieldByName(QStringLiteral("NumRata"))->AsInteger();
  // The two period dates are optional columns, so a totals table without them is still readable
  // and R keeps the values of a new row.
  if (TXField* f = DS->FindField(QStringLiteral("DataInizio"))) R.DataInizio = sqlrows::FieldDay(f);
  if (TXField* f = DS->FindField(QStringLiteral("DataFine"))) R.DataFine = sqlrows::FieldDay(f);
  return true;
}

namespace {

// The header facts of a fee-note step.
Testata LeggiTestata(TDMICalcoloTotaliDocs& engine, const TXParam_TotaliDocs& P) {
  // Called afresh by each step, so a step sees the header as it stands at that moment and shares
  // no copy with the others.
  Testata t;
  t.divisa = TestoCampo(P.DST, QStringLiteral("IdDivisa"));
  // A currency with no known decimals counts as having 0, so amounts are then rounded to whole
  // units.
  t.d = engine.Anagrafiche().DecValoreDivisa(t.divisa).value_or(0);
  t.decIT = FormatiApplicazione().GetDecimali(fnValoreIT);
  // With no key field name set there is nothing to look up and the key is 0.
  t.chiave = engine.NomeRifTeste.isEmpty() ? 0 : InteroCampo(P.DST, engine.NomeRifTeste);
  t.data = sqlrows::FieldDay(P.DST, QStringLiteral("DataDocumento"));
  if (const TXField* f = P.DST ? P.DST->FindField(QStringLiteral("Cambio")) : nullptr) t.cambio = f->AsFloat();
  return t;
}

// The company connection of the stored totals: the totals table's own, else the engine's.
TXDatabase& ConnessioneTotali(TDMICalcoloTotaliDocs& engine, const TXParam_TotaliDocs& P) {
  // The totals rows may live on another connection than the engine's. Reading them through the
  // table's own connection keeps the queries on the same data that the dataset shows.
  if (auto* t = dynamic_cast<TXClientTable*>(P.DSTotali); t && t->DBConnection()) return *t->DBConnection();
  return engine.Database();
}

// One fee-note row reduced to what the steps need: the product, which decides its class and
// whether it bears contribution or withholding, and the net amount to sum.
struct RigaPrestazione {
  QString IdProdotto;
  long double Importo = 0;
};

}  // namespace

// ---------------------------------------------------------------- shared row reading

namespace {

// The rows of the fee note with a product: the local work rows of a
// document being edited (their net amount), else the stored rows (the net
// of the header discounts). False, with the message shown, for a type that
// is no fee note.
bool RighePrestazioni(TDMICalcoloTotaliDocs& engine, const TXParam_TotaliDocs& P, const char* passo, int chiave,
                      QList<RigaPrestazione>& righe) {
  // Cleared first, so the caller never adds to rows left from an earlier call, even when the type
  // is refused.
  righe.clear();
  QString tabella, tabellaLocale, campoChiave;
  // Two signs of a provisional document: the flag the driver sets from tag 1, and tag 2 read
  // directly from the rows dataset. For invoices this selects the local table, and for both types
  // it decides the status filter below.
  const bool provvisoria = engine.FlGenProvvisoria || (P.DSR && P.DSR->Tag() == 2);
  if (P.FlTipoDocumento == 101) {
    tabella = QStringLiteral("PAParcelleRighe");
    tabellaLocale = QStringLiteral("t_PAParcelleRighe");
    campoChiave = QStringLiteral("KParcellaT");
  } else if (P.FlTipoDocumento == 1) {
    tabella = QStringLiteral("FattureCliRighe");
    tabellaLocale = provvisoria ? QStringLiteral("t_FattureCliR") : QStringLiteral("t_RigheFattCli");
    campoChiave = QStringLiteral("KFattCliT");
  } else {
    // The user sees this text at once; the callers then return false with their own message still
    // empty, so the driver adds only its general warning.
    MostraMessaggio(QStringLiteral("ERRORE INTERNO in <%1>: Tipo documento <%2> non gestito!")
                        .arg(QLatin1String(passo))
                        .arg(P.FlTipoDocumento),
                    mtInformation, {mbOK});
    return false;
  }
  // Where the dataset lives, not the provisional flag, chooses between local and stored rows. A
  // missing rows dataset counts as not local and leads to the stored table.
  const bool locale = engine.DataSetLocale(P.DSR);
  // Table names from the code; the key is bound.
  QString sql = QStringLiteral("SELECT IdProdotto, %1 AS Importo FROM %2 WHERE IdProdotto <> '' AND %3 = :K")
                    .arg(locale ? QStringLiteral("ImportoNetto") : QStringLiteral("ImportoNN"),
                         locale ? tabellaLocale : tabella, campoChiave);
  // Rows with status 3 are left out of the sums only for local rows of a document that is not
  // provisional; the other queries carry no status condition.
  if (locale && !provvisoria) sql += QStringLiteral(" AND Stato <> 3");
  TXDatabase& db = locale ? engine.DatabaseLocale() : engine.Database();
  for (const auto& r : sqlrows::AllRows(db, sql, {{QStringLiteral("K"), chiave}}))
    righe << RigaPrestazione{r.Text(QStringLiteral("IdProdotto")), r.Amount(QStringLiteral("Importo"))};
  return true;
}

}  // namespace

// ---------------------------------------------------------------- driver

bool TDMICalcoloTotaliDocs::SPAR_CalcolaTotali(TXParam_TotaliDocs& P) {
  // 1.
  if (!Spar().FlParcellazione() && !ContabilitaSemplificataCassa()) return true;
  // 2, 3.
  FlTipoTotaliProForma = 0;
  // This value steers the later steps: 1 for document type 101, 2 for an invoice whose FlTipoDoc
  // is 2. SPAR_CreaRigoPNS picks its table by it and SPAR_CalcolaImportoNN its quantity field. At
  // 0 the fee-note steps do not run.
  if (P.FlTipoDocumento == 101) FlTipoTotaliProForma = 1;
  if (P.FlTipoDocumento == 1 && P.FlTipoDoc == 2) FlTipoTotaliProForma = 2;
  // Only tag 1 sets the flag. Tag 2 is tested separately where the tables are chosen, so both
  // checks must be kept together when the tags change.
  FlGenProvvisoria = P.DSR && P.DSR->Tag() == 1;
  // 4. Not a fee note: the suspended revenue of cash-basis invoices only.
  if (FlTipoTotaliProForma == 0) {
    if (ContabilitaSemplificataCassa() && P.FlTipoDocumento == 1) {
      // Set to 2 although this is no fee note, because SPAR_CreaRigoPNS needs it to find the
      // invoice totals table and throws on 0.
      FlTipoTotaliProForma = 2;
      return SPAR_CreaRigoPNS(P);
    }
    return true;
  }
  // 5. The header again, now with the fee-note names.
  LeggiTestaDocumento(P);
  bool risultato = true;
  QString messaggio;
  // Reports a failed step and remembers the failure. The step runs while the argument is
  // evaluated, before this body, so messaggio already holds that step's text when it is shown.
  auto passo = [&](bool ok) {
    if (ok) return;
    MostraMessaggio(messaggio + QString::fromUtf8(totalsmsg::kTotaliNonAllineati), mtInformation, {mbOK});
    risultato = false;
  };
  // 6.
  passo(SPAR_LeggiAliquoteIva(messaggio, P));
  // The order from here on carries data. The contribution step sets ImportoCP, which the
  // withholding may add to its base; the alignment rewrites the document total, which the net to
  // pay then reads; the instalments and the suspended revenue come last because they read the
  // aligned rows.
  passo(SPAR_CreaRigoTOA(messaggio, P));
  if (risultato) passo(SPAR_CreaRigoTCP(messaggio, P));
  if (risultato) passo(SPAR_CreaRigoTRA(messaggio, P));
  if (risultato) passo(SPAR_AllineaTotImponibile(messaggio, P));
  if (risultato) passo(SPAR_CreaRigoTNP(messaggio, P));
  // Instalments edited by hand are left as they are.
  if (risultato && (!P.FlScadenzeVariabili || P.FlScadVariate == 0)) passo(SPAR_AllineaScadenze(messaggio, P));
  // Not passed through passo: this step shows its own message, and a second one would follow for
  // the same failure.
  if (risultato && !SPAR_CreaRigoPNS(P)) risultato = false;
  return risultato;
}

// ---------------------------------------------------------------- VAT rates

bool TDMICalcoloTotaliDocs::SPAR_LeggiAliquoteIva(QString& Messaggio, TXParam_TotaliDocs& P) {
  Messaggio.clear();
  // These members are the step's result and SPAR_AllineaTotImponibile reads them later. Resetting
  // them first keeps the rates of a previous document out when this one has fewer VAT lines or the
  // step stops early.
  Aliquota1 = Aliquota2 = 0;
  IdIva1.clear();
  IdIva2.clear();
  ImponibileIva1 = ImponibileIva2 = ImportoIva1 = ImportoIva2 = 0;
  const QString troppi = QStringLiteral(
      "Errore in <CalcolaTotaliDocs>:Documento con %1 diversi codici iva, numero massimo di codici iva gestiti: %2!");
  return EsitoRegola(
      [&](const QString& testo) { Messaggio = testo; },
      [&] {
        struct Linea {
          QString IdIva;
          long double Imponibile = 0;
          long double Imposta = 0;
          long double Aliquota = 0;
        };
        // Both modes fill this list and the members are taken from it afterwards, so the checks
        // below do not depend on where the lines came from.
        QList<Linea> linee;
        if (P.QAppo) {
          const int k = InteroCampo(P.DST, NomeRifTeste);
          if (!DataSetLocale(P.QAppo)) {
            // Stored rows get their rate from the same query. The left join keeps a VAT row whose
            // code has no entry in the rates table and gives it rate 0, so it still counts toward
            // the limit of two.
            const auto righe = sqlrows::AllRows(
                ConnessioneTotali(*this, P),
                QStringLiteral("SELECT COALESCE(T.Codice, '') AS IdIva, COALESCE(T.Importo1, 0) AS ImponibileIva, "
                               "COALESCE(T.Importo2, 0) AS ImportoIva, COALESCE(A.Aliquota, 0) AS Aliquota FROM %1 T "
                               "LEFT JOIN AliquoteIVA A ON T.Codice = A.IdIva WHERE T.TipoRecord = 'IVA' AND T.%2 = :K "
                               "ORDER BY T.Progressivo")
                    .arg(NomeTabellaTotali, NomeRifTeste),
                {{QStringLiteral("K"), k}});
            for (const auto& r : righe)
              linee << Linea{r.Text(QStringLiteral("IdIva")), r.Amount(QStringLiteral("ImponibileIva")),
                             r.Amount(QStringLiteral("ImportoIva")), r.Amount(QStringLiteral("Aliquota"))};
          } else {
            // The local query reads the totals rows alone and the rate is then looked up code by
            // code with LeggiAliquotaIva, instead of joining the rates table.
            const auto righe = sqlrows::AllRows(
                DatabaseLocale(),
                QStringLiteral(
                    "SELECT T.Codice AS IdIva, T.Importo1 AS ImponibileIva, T.Importo2 AS ImportoIva FROM %1 T "
                    "WHERE T.TipoRecord = 'IVA' AND T.%2 = :K ORDER BY T.Progressivo")
                    .arg(NomeTabellaTotaliTmp, NomeRifTeste),
                {{QStringLiteral("K"), k}});
            for (const auto& r : righe) {
              const QString codice = r.Text(QStringLiteral("IdIva"));
              linee << Linea{codice, r.Amount(QStringLiteral("ImponibileIva")), r.Amount(QStringLiteral("ImportoIva")),
                             LeggiAliquotaIva(codice)};
            }
          }
          // Stops before any member is filled, so after this failure the codes, rates and amounts
          // remain empty and zero.
          if (linee.size() > 2) {
            Messaggio = troppi.arg(linee.size()).arg(2);
            return false;
          }
        } else if (P.DSTotDoc) {
          TDataSet* S = P.DSTotDoc;
          // Counts the filled slots among the five, while linee keeps the first two only. With
          // four filled slots the message can therefore say 4 and not 3. A code repeated in two
          // slots counts twice.
          int codici = 0;
          for (int n = 1; n <= 5; ++n) {
            const QString codice = S->FieldByName(QStringLiteral("IdIva") + NN(n))->AsString();
            if (codice.isEmpty()) continue;
            ++codici;
            if (linee.size() < 2)
              linee << Linea{codice, NumeroCampoObbligatorio(S, QStringLiteral("Imponibile") + NN(n)),
                             NumeroCampoObbligatorio(S, QStringLiteral("Iva") + NN(n)), LeggiAliquotaIvaCodice(codice)};
          }
          if (codici > 2) {
            Messaggio = troppi.arg(codici).arg(2);
            return false;
          }
        }
        // With no VAT line the members keep their zeros and the step still succeeds.
        if (!linee.isEmpty()) {
          IdIva1 = linee[0].IdIva;
          Aliquota1 = linee[0].Aliquota;
          ImponibileIva1 = linee[0].Imponibile;
          ImportoIva1 = linee[0].Imposta;
        }
        if (linee.size() > 1) {
          IdIva2 = linee[1].IdIva;
          Aliquota2 = linee[1].Aliquota;
          ImponibileIva2 = linee[1].Imponibile;
          ImportoIva2 = linee[1].Imposta;
        }
        // At most one rate other than zero (a missing code counts as one).
        if (Aliquota1 != 0 && Aliquota2 != 0) {
          Messaggio = QStringLiteral("Errore in <CalcolaTotaliDocs>: trovate due diverse aliquote iva: ") +
                      FormatFloat(QStringLiteral("#,##0.00"), Aliquota1) + QStringLiteral(" e ") +
                      FormatFloat(QStringLiteral("#,##0.00"), Aliquota2) + QStringLiteral(" !");
          return false;
        }
        return true;
      });
}

// ---------------------------------------------------------------- fees, contribution, withholding

bool TDMICalcoloTotaliDocs::SPAR_CreaRigoTOA(QString& Messaggio, TXParam_TotaliDocs& P) {
  // Splits the fee-note rows by product class into fees, expenses and advances, and stores the
  // three sums. Rows of 1000 in class 0, 50 in class 1 and 16 in class 2 give Importo1 = 1000,
  // Importo2 = 50 and Importo3 = 16.
  Messaggio.clear();
  return EsitoRegola(
      [&](const QString& testo) {
        Messaggio = QStringLiteral("Errore in creazione rigo prestazioni (TOA): \r\n") + testo;
      },
      [&] {
        const Testata t = LeggiTestata(*this, P);
        QList<RigaPrestazione> righe;
        if (!RighePrestazioni(*this, P, "SPAR_CreaRigoTOA", t.chiave, righe)) return false;
        long double onorari = 0, spese = 0, anticipazioni = 0;
        for (const RigaPrestazione& r : righe) {
          switch (ClasseTipoPrestazione(r.IdProdotto)) {
            case 0: onorari += r.Importo; break;
            case 1: spese += r.Importo; break;
            case 2: anticipazioni += r.Importo; break;
            default:
              // A product outside the three classes stops the step before anything is written,
              // since its amount would be missing from all three sums.
              MostraMessaggio(totalsmsg::PrestazioneNonValida(r.IdProdotto), mtInformation, {mbOK});
              return false;
          }
        }
        // Rounded once after adding, not row by row, so rounding differences do not pile up with
        // the number of rows.
        onorari = ArrotondaValore(t.d, onorari);
        spese = ArrotondaValore(t.d, spese);
        anticipazioni = ArrotondaValore(t.d, anticipazioni);
        if (P.QAppo) {
          TKRigoTotali R;
          NuovoRigoTotali(P, R, 1, QStringLiteral("TOA"));
          R.Importo1 = onorari;
          R.Importo2 = spese;
          R.Importo3 = anticipazioni;
          R.Controvalore1 = t.CV(onorari);
          R.Controvalore2 = t.CV(spese);
          R.Controvalore3 = t.CV(anticipazioni);
          // Without a totals dataset the row is only prepared and the step still counts as done;
          // the contribution and net-to-pay steps follow the same rule.
          if (P.DSTotali && !ScriviRigoTotali(P, R, false, false))
            throw XException(QStringLiteral("Errore in scrittura rigo totali \"TOA\""));
        } else if (TDataSet* S = P.DSTotDoc) {
          Modifica(S);
          Imposta(S, NomeOnorari, onorari);
          Imposta(S, NomeSpese, spese);
          Imposta(S, NomeAnticipazioni, anticipazioni);
          // The stamp amount is written here in header-field mode only; the TOA row has no place
          // for it.
          Imposta(S, NomeBollo, CDati.BolloEsenzione);
          S->Post();
        }
        return true;
      });
}

bool TDMICalcoloTotaliDocs::SPAR_CreaRigoTCP(QString& Messaggio, TXParam_TotaliDocs& P) {
  // Computes the pension-fund contribution in two percentages: the share of the subject fees that
  // counts, then the customer's rate on that share. With 1000 of subject fees, a share of 100 and
  // a rate of 4, ImponibileCPAssog is 1000 and ImportoCP is 40.
  Messaggio.clear();
  return EsitoRegola(
      [&](const QString& testo) { Messaggio = testo; },
      [&] {
        const Testata t = LeggiTestata(*this, P);
        long double somma = 0;
        const auto cliente = sqlrows::FirstRow(
            Database(), QStringLiteral("SELECT FlNoAddCassaPrev FROM Clienti WHERE IdConto = :IdConto"),
            {{QStringLiteral("IdConto"), sqlrows::TextParam(P.IdCliente)}});
        // A customer that is not found, or has the flag set, leaves the sum at 0. The step then
        // goes on and writes a zero contribution instead of failing.
        if (cliente && cliente->Int(QStringLiteral("FlNoAddCassaPrev")) == 0) {
          QList<RigaPrestazione> righe;
          if (!RighePrestazioni(*this, P, "SPAR_CreaRigoTCP", t.chiave, righe)) return false;
          for (const RigaPrestazione& r : righe)
            if (ProdottoSoggettoCP(r.IdProdotto)) somma += r.Importo;
        }
        // Reset on each run because both are members: the withholding step adds ImportoCP to its
        // base and would otherwise pick up the contribution of the previous document.
        ImponibileCPAssog = 0;
        ImportoCP = 0;
        long double cv = 0;
        if (!Zero(t.d, somma)) {
          const long double perc = Spar().PercAssogCassaPrevidenza();
          // A warning only. The computation goes on with the zero percentage and the contribution
          // comes out as 0.
          if (Zero(-1, perc))
            MostraMessaggio(QStringLiteral("ATTENZIONE: Gestione cassa previdenza attiva ma % assoggettamento uguale a "
                                           "zero o non valida!"),
                            mtInformation, {mbOK});
          // The base is rounded before the rate is applied, so the contribution agrees with the
          // base as stored in the member.
          ImponibileCPAssog = ArrotondaValore(t.d, perc * somma / 100);
          ImportoCP =
              ArrotondaValore(t.d, PercCassaPrevidenzaCliente(P.IdCliente, P.DataDoc) * ImponibileCPAssog / 100);
          cv = t.CV(ImportoCP);
        }
        if (P.QAppo) {
          // Written even when the contribution is 0, because SPAR_AllineaTotImponibile treats a
          // missing TCP row as an error in row mode.
          TKRigoTotali R;
          NuovoRigoTotali(P, R, 1, QStringLiteral("TCP"));
          R.Importo1 = ImportoCP;
          R.Controvalore1 = cv;
          if (P.DSTotali && !ScriviRigoTotali(P, R, false, false))
            throw XException(QStringLiteral("Errore in scrittura rigo totali \"TCP\""));
        } else if (TDataSet* S = P.DSTotDoc) {
          Modifica(S);
          Imposta(S, NomeCP, ImportoCP);
          // The label goes with the amount: with a contribution that rounds to zero the text is
          // emptied, so no label from an earlier computation remains beside a zero. The amount is
          // read back from the field just set.
          S->FieldByName(NomeDsCP)->SetAsString(Zero(t.d, NumeroCampoObbligatorio(S, NomeCP))
                                                    ? QString()
                                                    : DescrizioneCassaPrevidenza(P.IdCliente, t.data) +
                                                          QStringLiteral(" :"));
          S->Post();
        }
        return true;
      });
}

bool TDMICalcoloTotaliDocs::SPAR_CreaRigoTRA(QString& Messaggio, TXParam_TotaliDocs& P) {
  // Computes the withholding on the rows subject to it. With 1000 of subject fees, a contribution
  // of 40 that is itself subject, a share of 100 and a rate of 20, the base is 1040 and the
  // withholding 208; without the contribution in the base they are 1000 and 200.
  Messaggio.clear();
  return EsitoRegola(
      [&](const QString& testo) { Messaggio = testo; },
      [&] {
        const Testata t = LeggiTestata(*this, P);
        QList<RigaPrestazione> righe;
        if (!RighePrestazioni(*this, P, "SPAR_CreaRigoTRA", t.chiave, righe)) return false;
        long double somma = 0;
        for (const RigaPrestazione& r : righe)
          if (ProdottoSoggettoRA(r.IdProdotto)) somma += r.Importo;
        // A customer that does not withhold, or a contribution value, leaves nothing to withhold.
        if (P.FlSoggettoRDA == 0 || !Zero(-1, P.ValoreContributo)) somma = 0;
        long double base = 0, ritenuta = 0, cvBase = 0, cvRitenuta = 0;
        if (!Zero(t.d, somma)) {
          if (Zero(-1, Spar().PercAssogRA()))
            MostraMessaggio(
                QStringLiteral("ATTENZIONE: Gestione ritenuta d'acconto attiva ma % assoggettamento uguale a "
                               "zero o non valida!"),
                mtInformation, {mbOK});
          // Added only inside this branch, so a document with no subject fees has no withholding
          // on its contribution alone. It needs ImportoCP from the contribution step, already
          // rounded.
          if (CassaPrevidenzaSoggettaRA()) somma += ImportoCP;
          base = ArrotondaValore(t.d, Spar().PercAssogRA() * somma / 100);
          ritenuta = ArrotondaValore(t.d, Spar().AliquotaRA() * base / 100);
          cvBase = t.CV(base);
          cvRitenuta = t.CV(ritenuta);
        }
        if (P.QAppo) {
          // The row is written also with zero amounts, since the net-to-pay step throws when it
          // finds no TRA row.
          TKRigoTotali R;
          NuovoRigoTotali(P, R, 1, QStringLiteral("TRA"));
          R.Importo1 = base;
          R.Importo2 = ritenuta;
          R.Controvalore1 = cvBase;
          R.Controvalore2 = cvRitenuta;
          // Leaves before the instalment shares too, as they are rows of the same dataset.
          if (!P.DSTotali) return true;
          if (!ScriviRigoTotali(P, R, false, false))
            throw XException(QStringLiteral("Errore in scrittura rigo totali \"TRA\""));
          // The shares per instalment: the countervalue at the accounting currency's decimals.
          const int n = std::clamp(CDati.MaxRate, 0, kMaxRateTotali);
          // Slots past the copied percentages stay 0 through the empty initialiser.
          TPercentualiRate perc{};
          std::copy(VTPerc.begin(), VTPerc.begin() + kMaxRate, perc.begin());
          TImportiRate quote{};
          TImportiRate quoteCV{};
          // The withholding is spread with VAT treatment 0 and no VAT. Amount and countervalue are
          // spread separately, each from its own total and at its own decimals, rather than
          // converting every share.
          RipartisciImportoRate(n, 0, P.DecDivisa, ritenuta, 0, perc, quote);
          RipartisciImportoRate(n, 0, P.DecLire, cvRitenuta, 0, perc, quoteCV);
          for (int i = 1; i <= n; ++i) {
            // R is started anew for each share, so nothing of the TRA row or the previous share
            // passes into it; the instalment number goes both in Progressivo and in NumRata.
            NuovoRigoTotali(P, R, i, QStringLiteral("SCN"));
            R.NumRata = i;
            R.Importo1 = quote[size_t(i - 1)];
            R.Controvalore1 = quoteCV[size_t(i - 1)];
            if (!ScriviRigoTotali(P, R, false, false)) {
              // Here the text of the failed write reaches the user, while the TRA row above raises
              // a fixed one.
              Messaggio = UltimoErroreRigo;
              return false;
            }
          }
          // The closing call takes the first number after the shares, n + 1, and passes true as
          // last argument where the share rows pass false. With n = 0 it starts at row 1.
          NuovoRigoTotali(P, R, n + 1, QStringLiteral("SCN"));
          if (!ScriviRigoTotali(P, R, false, true)) {
            Messaggio = UltimoErroreRigo;
            return false;
          }
        } else if (TDataSet* S = P.DSTotDoc) {
          Modifica(S);
          Imposta(S, NomeTotRa, ritenuta);
          S->FieldByName(NomeDsRA)->SetAsString(
              Zero(t.d, NumeroCampoObbligatorio(S, NomeTotRa))
                  ? QString()
                  : DescrizioneRitenutaAcconto(P.IdCliente, t.d, Spar().AliquotaRA(), base) + QStringLiteral(" :"));
          S->Post();
        }
        return true;
      });
}

bool TDMICalcoloTotaliDocs::SPAR_CreaRigoTNP(QString& Messaggio, TXParam_TotaliDocs& P) {
  // Net to pay = document total less withholding less contribution value, never below zero. A
  // total of 1268.80 with a withholding of 208 and no contribution value gives 1060.80. It must
  // follow the alignment, which changes the total.
  Messaggio.clear();
  return EsitoRegola(
      [&](const QString& testo) { Messaggio = testo; },
      [&] {
        const Testata t = LeggiTestata(*this, P);
        if (!P.QAppo) {
          if (TDataSet* S = P.DSTotDoc) {
            Modifica(S);
            const long double netto =
                ArrotondaValore(t.d, NumeroCampoObbligatorio(S, QStringLiteral("TotDocumento")) -
                                         NumeroCampoObbligatorio(S, NomeTotRa) - P.ValoreContributo);
            // When the deductions exceed the total there is nothing to pay, so a negative result
            // is stored as 0.
            Imposta(S, NomeNettoPagare, ConfrontaValori(t.d, netto, 0) < 0 ? 0 : netto);
            S->Post();
          }
          return true;
        }
        auto manca = [&](const char* tipo) {
          return XException(
              QStringLiteral("Errore interno in <SPAR_CreaRigoTNP>: Rigo <%1> con riferimento <%2 non trovato!")
                  .arg(QLatin1String(tipo))
                  .arg(t.chiave));
        };
        TKRigoTotali totale, ritenuta;
        // Both rows are required: a net computed with a missing withholding taken as zero would be
        // too high, so their absence is an error rather than a 0.
        if (!LeggiRigoTotali(P, QStringLiteral("TDC"), 1, totale)) throw manca("TDC");
        if (!LeggiRigoTotali(P, QStringLiteral("TRA"), 1, ritenuta)) throw manca("TRA");
        TKRigoTotali R;
        NuovoRigoTotali(P, R, 1, QStringLiteral("TNP"));
        R.Importo1 = ArrotondaValore(t.d, totale.Importo1 - ritenuta.Importo2 - P.ValoreContributo);
        if (ConfrontaValori(t.decIT, R.Importo1, 0) < 0) R.Importo1 = 0;
        // The countervalue is built from the stored countervalues of the two rows, not by
        // converting the net, so it agrees with the rows it comes from. Only the contribution
        // value is converted here, with the exchange rate of P.
        R.Controvalore1 = ArrotondaValore(t.decIT, (totale.Controvalore1 - ritenuta.Controvalore2) -
                                                       ArrotondaValore(P.DecLire, P.ValoreContributo * P.Cambio));
        if (ConfrontaValori(t.decIT, R.Controvalore1, 0) < 0) R.Controvalore1 = 0;
        if (P.DSTotali && !ScriviRigoTotali(P, R, false, false))
          throw XException(QStringLiteral("Errore in scrittura rigo totali \"TNP\""));
        return true;
      });
}

// Stores the revenue still suspended under cash-basis accounting: the document total less its VAT,
// on the configured account. It reads the totals rows by query, so they must already be written
// and aligned when it runs.
bool TDMICalcoloTotaliDocs::SPAR_CreaRigoPNS(TXParam_TotaliDocs& P) {
  // 1, 2.
  if (FlGenProvvisoria || !P.DSTotali) return true;
  return EsitoRegola(
      [](const QString& testo) { MostraMessaggio(testo, mtInformation, {mbOK}); },
      [&] {
        // Accounting types outside these two need no such row, and the account is not even checked
        // for them.
        if (Bcsp().FlTipoCont() != 1 && !ContabilitaSemplificataCassa()) return true;
        // 3. The suspended-revenue account.
        const QString conto = Bcsp().IdRicavoSospeso();
        QString testo;
        if (conto.isEmpty()) {
          testo = QStringLiteral("Ricavo sospeso non presente nella configurazione moduli!");
        } else if (Database()
                       .ScalarValue(QStringLiteral("SELECT COUNT(*) FROM Conti WHERE IdConto = :IdConto"),
                                    {{QStringLiteral("IdConto"), conto}})
                       .toInt() == 0) {
          testo = QStringLiteral("Ricavo sospeso <") + conto + QStringLiteral("> inesistente!");
        }
        if (!testo.isEmpty()) throw XException(QStringLiteral("Errore in <SPAR_CreaRigoPNS>: \r\n") + testo);
        // 4.
        QString tabella, chiave;
        bool locale = false;
        if (FlTipoTotaliProForma == 1) {
          tabella = QStringLiteral("PAParcelleTot");
          chiave = QStringLiteral("KParcellaT");
        } else if (FlTipoTotaliProForma == 2) {
          chiave = QStringLiteral("KFattCliT");
          // Only an invoice can have its totals in the local database here, and only with rows
          // dataset tag 2; type 1 totals are read from the stored table.
          locale = P.DSR && P.DSR->Tag() == 2;
          tabella = locale ? QStringLiteral("t_FattureCliTot") : QStringLiteral("FattureCliTot");
        } else {
          throw XException(QStringLiteral("ERRORE INTERNO in <SPAR_CreaRigoPNS>: Valore di FlTipoTotaliProForma <%1> "
                                          "non gestito!")
                               .arg(FlTipoTotaliProForma));
        }
        TXDatabase& db = locale ? DatabaseLocale() : ConnessioneTotali(*this, P);
        const int k = InteroCampo(P.DST, chiave);
        // Reads the first row of a record type by Progressivo, with nulls taken as 0. A missing
        // row throws, because a zero total would produce a plausible but wrong suspended revenue.
        auto rigo = [&](const char* tipo) {
          const auto r = sqlrows::FirstRow(
              db,
              QStringLiteral("SELECT COALESCE(Importo1, 0) AS Importo1, COALESCE(Importo2, 0) AS Importo2, "
                             "COALESCE(Importo3, 0) AS Importo3, COALESCE(Controvalore1, 0) AS Controvalore1, "
                             "COALESCE(Controvalore2, 0) AS Controvalore2, COALESCE(Controvalore3, 0) AS Controvalore3 "
                             "FROM %1 WHERE %2 = :K AND TipoRecord = :Tipo ORDER BY Progressivo")
                  .arg(tabella, chiave),
              {{QStringLiteral("K"), k}, {QStringLiteral("Tipo"), QLatin1String(tipo)}});
          if (!r)
            throw XException(
                QStringLiteral("ERRORE INTERNO in <SPAR_CreaRigoPNS>: Record totali <%1> non trovato per il "
                               "documento <%2>!")
                    .arg(QLatin1String(tipo))
                    .arg(k));
          return *r;
        };
        // 5, 6.
        const sqlrows::SqlRow tdc = rigo("TDC");
        const sqlrows::SqlRow tii = rigo("TII");
        const long double T = tdc.Amount(QStringLiteral("Importo1"));
        const long double TC = tdc.Amount(QStringLiteral("Controvalore1"));
        // The VAT to take off is the sum of two amounts of the TII row. With a total of 1268.80,
        // Importo2 of 228.80 and Importo3 of 0, the suspended revenue is 1040.
        const long double V = tii.Amount(QStringLiteral("Importo2")) + tii.Amount(QStringLiteral("Importo3"));
        const long double VC =
            tii.Amount(QStringLiteral("Controvalore2")) + tii.Amount(QStringLiteral("Controvalore3"));
        // 7.
        if (P.QAppo) {
          TKRigoTotali R;
          NuovoRigoTotali(P, R, 1, QStringLiteral("PNS"));
          // The account travels in the row's code.
          R.Codice = conto;
          R.Importo1 = ArrotondaValore(P.DecDivisa, T - V);
          R.Controvalore1 = ArrotondaValore(P.DecLire, TC - VC);
          if (!ScriviRigoTotali(P, R, false, false))
            throw XException(QStringLiteral("Errore in scrittura rigo totali \"PNS\""));
        }
        return true;
      });
}

// ---------------------------------------------------------------- alignments

bool TDMICalcoloTotaliDocs::SPAR_AllineaTotImponibile(QString& Messaggio, TXParam_TotaliDocs& P) {
  // Adds the contribution to the taxable amount, then recomputes VAT and total. With 1000 taxable,
  // a contribution of 40, VAT at 22 and no stamp: if the contribution bears that VAT, 1040 +
  // 228.80 = 1268.80; if not, VAT stays on 1000 and the total is 1040 + 220 = 1260.
  Messaggio.clear();
  return EsitoRegola(
      [&](const QString& testo) { Messaggio = testo; },
      [&] {
        const Testata t = LeggiTestata(*this, P);
        // 2 - 5. The main VAT line and whether the contribution carries its VAT.
        const QString E = TestoCampo(P.DST, QStringLiteral("IdEsenzione"));
        long double rc = 0;
        QString codiceCP;
        const bool S = IvaCassaPrevidenza(rc, codiceCP, E, P.DataRicerca);
        // Picks the main VAT line: the first if it is taxed or if its code is the contribution's
        // own, else the second. With rates 0 and 22 and the contribution on the second code, the
        // second line is chosen and r is 22.
        const bool prima = Aliquota1 != 0 || codiceCP == IdIva1;
        const long double r = prima ? Aliquota1 : Aliquota2;
        const QString c = prima ? IdIva1 : IdIva2;
        const long double imponibile = prima ? ImponibileIva1 : ImponibileIva2;
        // True when the contribution carries VAT at the same rate as the main line; only then does
        // it enter the base on which VAT is computed. The taxable total grows by it in either
        // case.
        const bool K = S && ConfrontaValori(-1, rc, r) == 0;

        // 6. Header-field mode.
        if (!P.QAppo && !FlGenProvvisoria) {
          TDataSet* D = P.DSTotDoc;
          if (!D) return true;
          Modifica(D);
          const long double CP = NumeroCampoObbligatorio(D, NomeCP);
          // A zero contribution leaves the three totals untouched, but the VAT description below
          // is still written and posted.
          if (!Zero(t.d, CP)) {
            Imposta(D, QStringLiteral("TotImponibile"),
                    ArrotondaValore(t.d, NumeroCampoObbligatorio(D, QStringLiteral("TotImponibile")) + CP));
            long double iva = 0;
            CalcolaPercentuale(iva, t.d, K ? CP + imponibile : imponibile, r);
            Imposta(D, QStringLiteral("TotIVA"), iva);
            // Uses the taxable amount set a few lines above, so the contribution is already in it
            // and must not be added again.
            Imposta(D, QStringLiteral("TotDocumento"),
                    ArrotondaValore(
                        t.d, NumeroCampoObbligatorio(D, QStringLiteral("TotImponibile")) + iva + CDati.BolloEsenzione));
          }
          const QString ds = DescrizioneIva(P.IdCliente, r);
          D->FieldByName(NomeDsIVA)->SetAsString(ds.isEmpty() ? ds : ds + QStringLiteral(" :"));
          D->Post();
          return true;
        }

        // 7. Row mode.
        auto manca = [&](const char* tipo, const char* fine) {
          return XException(
              QStringLiteral("Errore interno in <SPAR_AllineaTotImponibile>: Rigo <%1> con riferimento <%2%3")
                  .arg(QLatin1String(tipo))
                  .arg(t.chiave)
                  .arg(QLatin1String(fine)));
        };
        auto scrivi = [&](const TKRigoTotali& R) {
          if (!ScriviRigoTotali(P, R, false, false))
            throw XException(QStringLiteral("Errore in scrittura rigo totali \"%1\"").arg(R.TipoRecord));
        };
        TKRigoTotali R;
        // One R serves the whole sequence, each read replacing it. Values needed after the next
        // read are therefore copied out first, as CP, CPC, O and N are.
        if (!LeggiRigoTotali(P, QStringLiteral("TCP"), 1, R)) throw manca("TCP", " non trovato!");
        const long double CP = R.Importo1;
        const long double CPC = R.Controvalore1;
        // Nothing to add when either figure is zero at its own decimals; the totals rows then stay
        // as the main computation left them.
        if (Zero(t.d, CP) || Zero(t.decIT, CPC)) return true;
        if (!LeggiRigoTotali(P, QStringLiteral("TII"), 1, R)) throw manca("TII", " non trovato!");
        R.Importo1 = ArrotondaValore(t.d, R.Importo1 + CP);
        R.Controvalore1 = ArrotondaValore(t.decIT, R.Controvalore1 + CPC);
        // The VAT before the change, kept because the next line overwrites it and the
        // split-payment test further down compares against it.
        const long double O = R.Importo2;
        CalcolaPercentuale(R.Importo2, t.d, K ? CP + imponibile : imponibile, r);
        R.Controvalore2 = ConvertiInDivisaConto(t.divisa, t.decIT, R.Importo2, t.cambio, t.data);
        // The enlarged taxable amount, needed for the document total after R has moved on to other
        // rows.
        const long double N = R.Importo1;
        scrivi(R);
        long double V = 0;
        // Skipped when the main line has rate 0 and is not the header's exemption code; V then
        // stays 0 and the total has no VAT. With the exemption code the row is still updated, so
        // that its taxable amount can take the contribution.
        if (r != 0 || (!E.isEmpty() && E == c)) {
          // Found by code, since the main line may be the first or the second VAT row; the 0 given
          // as number is not used in the search.
          if (!LeggiRigoTotali(P, QStringLiteral("IVA"), 0, R, &c)) throw manca("IVA", "> non trovato!");
          R.Importo1 = ArrotondaValore(t.d, R.Importo1 + (K ? CP : 0));
          R.Controvalore1 = ArrotondaValore(t.decIT, R.Controvalore1 + (K ? CPC : 0));
          // VAT is recomputed on the whole enlarged amount rather than adding the VAT of the
          // contribution, so it is rounded once. The countervalue is computed the same way on its
          // own base.
          CalcolaPercentuale(V, t.d, r, R.Importo1);
          R.Importo2 = V;
          CalcolaPercentuale(R.Controvalore2, t.decIT, r, R.Controvalore1);
          scrivi(R);
        }
        if (!LeggiRigoTotali(P, QStringLiteral("TDC"), 1, R)) throw manca("TDC", " non trovato!");
        // Rebuilt from its parts, not increased by a difference: with 1040, VAT of 228.80 and a
        // stamp of 2 it becomes 1270.80.
        R.Importo1 = ArrotondaValore(t.d, N + V + CDati.BolloEsenzione);
        R.Controvalore1 = ConvertiInDivisaConto(t.divisa, t.decIT, R.Importo1, t.cambio, t.data);
        scrivi(R);
        // Split-payment instalments follow a changed VAT.
        if (!Zero(t.decIT, CDati.TotaleIvaSplit) && ConfrontaValori(t.decIT, V, O) != 0) {
          // Counts the leading non-zero split shares; the first zero ends the count. The new VAT
          // is spread over that many instalments.
          int m = 0;
          while (m < kMaxRateTotali && !Zero(t.decIT, CDati.VRateSplit[size_t(m)])) ++m;
          TPercentualiRate perc{};
          std::copy(VTPerc.begin(), VTPerc.begin() + kMaxRate, perc.begin());
          TImportiRate quote{};
          RipartisciImportoRate(m, 0, t.decIT, V, 0, perc, quote);
          for (int i = 1; i <= m; ++i) {
            // A share without its row is passed over, unlike the totals rows above, whose absence
            // is an error.
            if (!LeggiRigoTotali(P, QStringLiteral("SCS"), i, R)) continue;
            // Amount and countervalue are the same figure here, as the spread was already made at
            // the accounting decimals.
            R.Importo1 = R.Controvalore1 = quote[size_t(i - 1)];
            scrivi(R);
          }
        }
        // The first instalment's countervalues grow with the contribution, as
        // every total did (the amounts follow when the instalments are re-spread).
        if (LeggiRigoTotali(P, QStringLiteral("SCD"), 1, R)) {
          R.Controvalore1 = ArrotondaValore(t.decIT, R.Controvalore1 + CPC);
          R.Controvalore3 = ArrotondaValore(t.decIT, R.Controvalore3 + CPC);
          scrivi(R);
        }
        return true;
      });
}

bool TDMICalcoloTotaliDocs::SPAR_AllineaScadenze(QString& Messaggio, TXParam_TotaliDocs& P) {
  // Spreads the aligned totals over the instalments again, since the earlier shares were made
  // before the contribution entered the taxable amount and the VAT.
  Messaggio.clear();
  return EsitoRegola(
      [&](const QString& testo) { Messaggio = testo; },
      [&] {
        const Testata t = LeggiTestata(*this, P);
        // 1, 2. The payment's VAT treatment; the instalments and their
        // percentages as the main computation read them from the same payment
        // (without lines these are the even shares).
        const auto pagamento = Anagrafiche().Pagamento(P.IdPagamento);
        // At least one instalment, so the whole amount always has a share to go to. With no
        // payment found there is exactly one, with VAT treatment 0.
        const int n = pagamento ? std::clamp(CDati.MaxRate, 1, kMaxRateTotali) : 1;
        const int modo = pagamento ? pagamento->FlTrattamIva : 0;
        TPercentualiRate perc{};
        if (pagamento)
          std::copy(VTPerc.begin(), VTPerc.begin() + kMaxRate, perc.begin());
        else
          perc[0] = -1;
        TImportiRate quote{};

        // 3. Header-field mode.
        if (!P.QAppo) {
          TDataSet* D = P.DSTotDoc;
          if (!D) return true;
          if (!D->Active()) D->Open();
          // Taxable amount and stamp are spread together, VAT separately, because the payment's
          // VAT treatment decides how VAT is placed among the instalments.
          const long double A = NumeroCampoObbligatorio(D, QStringLiteral("TotImponibile")) +
                                NumeroCampoObbligatorio(D, QStringLiteral("Bollo"));
          const long double I = NumeroCampoObbligatorio(D, QStringLiteral("TotIva"));
          RipartisciImportoRate(n, modo, t.d, A, I, perc, quote);
          Modifica(D);
          for (int i = 1; i <= n; ++i) {
            const long double q = quote[size_t(i - 1)];
            // The same share goes to the computed data, to the caller's list and to the header
            // fields; all three must change together or the screens and later steps would
            // disagree.
            CDati.VRate[size_t(i - 1)].Rata = q;
            CDati.VRate[size_t(i - 1)].CVRata = t.CV(q);
            P.ElencoScadenze[size_t(i - 1)].Rata = q;
            // The header has fields for twelve instalments at most. Later ones, and those whose
            // field is absent, are kept only in the two lists.
            if (i <= 12)
              if (TXField* f = D->FindField(QStringLiteral("Rata") + NN(i))) f->SetAsFloat(q);
          }
          D->Post();
          // Runs after the post, so the schedule text is made from the new shares.
          TestoScadenzario(D, P);
          return true;
        }

        // 4. Row mode.
        auto manca = [&](const char* tipo, const char* fine) {
          return XException(QStringLiteral("Errore interno in <SPAR_AllineaScadenze>: Rigo <%1> con riferimento <%2%3")
                                .arg(QLatin1String(tipo))
                                .arg(t.chiave)
                                .arg(QLatin1String(fine)));
        };
        TKRigoTotali R;
        if (!LeggiRigoTotali(P, QStringLiteral("TII"), 1, R)) throw manca("TII", " non trovato!");
        long double A = R.Importo1;
        const long double I = R.Importo2;
        // The SPE row is optional: its first amount joins the base when present, and without it
        // the base is the taxable amount alone.
        if (LeggiRigoTotali(P, QStringLiteral("SPE"), 1, R)) A += R.Importo1;
        const bool locale = FlGenProvvisoria || (P.DSR && P.DSR->Tag() == 2);
        const QString tabella = !locale ? NomeTabellaTotali
                                        : (P.FlTipoDocumento == 101 ? QStringLiteral("t_PAParcelleTotali")
                                                                    : QStringLiteral("t_FattureCliTot"));
        // Only the number of rows found is used. Each is then looked up by its position, so the
        // instalment rows must be numbered 1, 2, 3 without gaps; a gap ends in the error below.
        const auto scadenze = sqlrows::AllRows(
            locale ? DatabaseLocale() : ConnessioneTotali(*this, P),
            QStringLiteral("SELECT Progressivo FROM %1 WHERE %2 = :K AND TipoRecord = 'SCD' ORDER BY Progressivo")
                .arg(tabella, NomeRifTeste),
            {{QStringLiteral("K"), t.chiave}});
        RipartisciImportoRate(n, modo, t.d, A, I, perc, quote);
        for (int k = 1; k <= scadenze.size(); ++k) {
          if (!LeggiRigoTotali(P, QStringLiteral("SCD"), k, R)) throw manca("SCD", "> non trovato!");
          // Rows beyond the payment's instalments are kept with amount 0, not deleted. With two
          // instalments and three rows, the third gets 0.
          R.Importo1 = k <= n ? quote[size_t(k - 1)] : 0;
          R.Controvalore1 = t.CV(R.Importo1);
          // Importo2 is left as read and Importo3 is kept as the difference, so a row with 634.40
          // and an Importo2 of 100 gets 534.40. The countervalues follow the same rule.
          R.Importo3 = R.Importo1 - R.Importo2;
          R.Controvalore3 = R.Controvalore1 - R.Controvalore2;
          if (!ScriviRigoTotali(P, R, false, false))
            throw XException(QStringLiteral("Errore in scrittura rigo totali \"SCD\""));
        }
        return true;
      });
}

// ---------------------------------------------------------------- a row's net amount

long double TDMICalcoloTotaliDocs::SPAR_CalcolaImportoNN(const TXParam_TotaliDocs& P) {
  // Net amount of the current row: quantity by price, then the row discounts, then the header and
  // payment discounts. It rounds after the row discounts and again at the end, and stays 0 when
  // the document is no fee note.
  long double a = 0;
  int decimali = 2;
  try {
    // If the format cannot be read, two decimals are used and the computation goes on.
    decimali = FormatiApplicazione().GetDecimali(fnValoreES);
  } catch (const std::exception&) {
  }
  // Fetched at each use, inside the try blocks, so a failure to get the configuration is handled
  // there and does not escape.
  const auto cfg = [] { return Configurazione().BBAS01(); };
  // Discounts apply in cascade, each on what the previous one left, with the sign taken from the
  // configuration. With sign -1, an amount of 200 and discounts of 10 and 5 it goes 200, 180, 171;
  // with sign 1 the percentages would add instead.
  auto applica = [&](long double d, long double segno) { a = a + d * (a * segno) / 100; };
  try {
    const long double s = cfg()->FlTipoSconti();
    if (FlTipoTotaliProForma == 1)
      a = NumeroCampoObbligatorio(P.DSR, QStringLiteral("QuantitaOrd")) *
          NumeroCampoObbligatorio(P.DSR, QStringLiteral("Prezzo"));
    else if (FlTipoTotaliProForma == 2)
      a = NumeroCampoObbligatorio(P.DSR, QStringLiteral("Quantita")) *
          NumeroCampoObbligatorio(P.DSR, QStringLiteral("Prezzo"));
    // The configured number of discounts is capped at five, and the field names Sconto1 to Sconto5
    // follow from the counter.
    for (int k = 1; k <= std::min(cfg()->FlNumScontiR(), 5); ++k)
      applica(NumeroCampoObbligatorio(P.DSR, QStringLiteral("Sconto%1").arg(k)), s);
    a = ArrotondaValore(decimali, a);
  } catch (const EAbort&) {
    // Caught first and passed on, so that an abort is not turned into a message and a zero by the
    // general handler below.
    throw;
  } catch (const std::exception& e) {
    MostraMessaggio(MessaggioDi(e), mtInformation, {mbOK});
    // After an error the partial amount is dropped. The header discounts below then work on 0 and
    // the result is 0.
    a = 0;
  }
  try {
    const long double s = cfg()->FlTipoSconti();
    for (int k = 1; k <= std::min(cfg()->FlNumScontiT(), 5); ++k)
      applica(NumeroCampoObbligatorio(P.DST, QStringLiteral("Sconto%1").arg(k)), s);
    // The payment discount comes last, on the amount already reduced by the header discounts.
    applica(NumeroCampoObbligatorio(P.DST, QStringLiteral("ScontoPagamento")), s);
    return ArrotondaValore(decimali, a);
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception&) {
    // An error in the header part returns 0 without a message, unlike an error in the row part.
    return 0;
  }
}
