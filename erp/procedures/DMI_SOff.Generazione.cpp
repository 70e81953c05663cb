// TDMISOff: supplier orders generated from chosen offer rows. Definitive:
// one transaction per order on the company connection, started with its
// head and committed when it is closed; a preview writes only into the
// caller's datasets and keeps its numbers per year and series.
#include "erp/base/Amounts.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/RowValues.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/TipiRigoDoc.h"
#include "erp/base/CompanyUpgrades.h"
#include "erp/documents/DMI_SBas.h"
#include "erp/documents/DMI_SCon.h"
#include "erp/documents/FulfilmentSupport.h"
#include "erp/procedures/DMI_SOff.h"
#include "erp/procedures/DMI_SRaf.h"
#include "erp/procedures/ProcedureHelpers.h"
#include "erp/procedures/ProcedureMessages.h"
#include "erp/procedures/ProcedureSql.h"
#include "erp/stock/DMI_BMag.h"
#include "erp/totals/CalcoloTotaliDocs.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XDialect.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XOwnTransaction.h"
#include "framework/data/XQuery.h"
#include "framework/data/XSQLDataSet.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMainMenu.h"
#include "framework/shell/KMessages.h"

#include <QSqlDatabase>
#include <QSqlRecord>

using namespace sqlrows;
using procedurehelpers::AnnullaModifica;
using procedurehelpers::Avvisa;
using procedurehelpers::Campo;
using procedurehelpers::Config;
using procedurehelpers::Scrivi;
using procedurehelpers::Valore;

namespace {

// The fields of source copied into the current record of target by name
// (the target's own key fields excepted).
void CopiaPerNome(TDataSet* target, TDataSet* source, const QStringList& esclusi) {
  // Driven by the source's fields: one without a namesake in the target is skipped silently.
  // Callers run this right after Append and write their own values afterwards, because the copy
  // overwrites whatever the target held.
  for (TXField* f : source->Fields()) {
    if (esclusi.contains(f->FieldName(), Qt::CaseInsensitive)) continue;
    if (TXField* t = target->FindField(f->FieldName())) {
      if (t->ReadOnly()) continue;
      t->SetValue(f->Value());
    }
  }
}

// Opens a lookup on first use and hands back the same pointer, so calls can be nested; null passes
// straight through.
TDataSet* Aperto(TDataSet* lk) {
  if (lk && !lk->Active()) lk->Open();
  return lk;
}

// A located row of one of the base module's lookups, null when not found.
TDataSet* Trova(TDataSet* lk, const char* campo, const QVariant& valore) {
  // The result is the shared lookup itself, placed on the row found, not a copy. Another search on
  // the same lookup moves it, so read the fields needed before searching again.
  if (!Aperto(lk)) return nullptr;
  return lk->Locate(QLatin1String(campo), valore) ? lk : nullptr;
}

// Used for the grouping key: a null discount and a discount of zero must give the same text,
// otherwise two offers with equal terms would end up in separate orders.
QString TestoNumero(const QVariant& v) { return v.isNull() ? QStringLiteral("0") : DecimalText(AmountOf(v)); }

// The packaging of an article as the contribution needs it: the weight per
// unit (the weight of its package, Imballi.Peso, over the pieces a package
// holds, QtaImballo, when set) and the package as packaging type when that
// code is one of the contribution's types (CPTipiImballaggi); nothing for an
// article without packaging materials (CPArticoliConai).
struct DatiImballo {
  long double peso = 0;
  QString tipo;
};
// Gives up in steps: without a package code, without a CPArticoliConai row or without the package
// itself, the result stays at weight 0 and empty type. The search leaves DMIBase->lkImballi on the
// article's package.
DatiImballo ImballoArticolo(TXDatabase& db, TDataSet* art) {
  DatiImballo d;
  const QString prodotto = TestoCampo(art, "IdProdotto");
  const QString imballo = TestoCampo(art, "IdImballo").trimmed();
  if (imballo.isEmpty() || !FirstRowValues(db, QStringLiteral("SELECT 1 FROM CPArticoliConai WHERE IdProdotto = :P"),
                                           {{QStringLiteral("P"), TextParam(prodotto)}}))
    return d;
  TDataSet* pacco = DMIBase ? Trova(DMIBase->lkImballi, "IdImballo", imballo) : nullptr;
  if (!pacco) return d;
  d.peso = AmountOf(Valore(pacco, "Peso"));
  const long double pezzi = AmountOf(Valore(art, "QtaImballo"));
  // The test also keeps a missing or zero piece count out of the division; the package weight then
  // stands as it is. Example: a package of 0.5 holding 12 pieces gives 0.5 / 12 = 0.041667.
  if (ConfrontaValori(6, pezzi, 0) > 0) d.peso = ArrotondaValore(6, d.peso / pezzi);  // the column keeps 6 decimals
  // A package code that is not a contribution type still leaves the weight filled in; just the
  // type stays empty.
  if (FirstRowValues(db, QStringLiteral("SELECT 1 FROM CPTipiImballaggi WHERE IdTipoImballaggio = :T"),
                     {{QStringLiteral("T"), TextParam(imballo)}}))
    d.tipo = imballo;
  return d;
}

// A head post refused because the key (or the number) is taken.
bool ChiaveDoppia(TXDatabase& db, const std::exception& e) { return db.IsDuplicateKeyError(e); }

}  // namespace

// Reads the current record of TRSOrdiniTF, so that dataset must still be on the order being built.
// ChiudiOrdineFornitore uses this to fill the fee rows added while an order is closed.
void TDMISOff::ImpostaCampiTesta(TDataSet* DataSet) {
  for (const char* c : {"KOrdiniForT", "DataDocumento", "IdFornitoreTp", "IdFornitore", "IdDestinazione"})
    Scrivi(DataSet, c, Valore(TRSOrdiniTF, c));
}

// Needs the date, the supplier and the copied exemption already in the head, so
// CreaTestaOrdineFornitore calls it after writing them. The exemption is handled first because the
// check further down reads IdEsenzione back from the head.
void TDMISOff::AssegnaLetteraIntentoOrdine(TDataSet* Testa) {
  const DayNumber data = FieldDay(Testa, QStringLiteral("DataDocumento"));
  if (DMISBas) DMISBas->ImpostaIdEsenzione(1, Testa, data, 12);
  const auto* bbas05 = Config().BBAS05();
  // The letter is looked up here only with FlGestioneOF at 0, the letter history on and multiple
  // assignment off; any other setting leaves KLettera as it is.
  if (bbas05->FlGestioneOF() != 0 || !bbas05->FlStoricoLettIntento() || bbas05->FlAssegnaMulti()) return;
  // A letter already on the head, for instance one copied from the offer, is kept.
  if (InteroCampo(Testa, "KLettera") != 0) return;
  if (!DMIBbas || !DMIBbas->CheckEsenzioneAcquisti(TestoCampo(Testa, "IdEsenzione"))) return;
  tLetteraIntento l;
  InitLetteraIntento(l);
  l.DataTest = data;
  l.IdConto = TestoCampo(Testa, "IdFornitore");
  l.IdContoTp = QStringLiteral("FO");
  if (DMISBas && DMISBas->LeggiLettIntento(l, true) && l.KLettera != 0) Scrivi(Testa, "KLettera", l.KLettera);
}

// Builds and posts one order head from the offer head OffT and the current selected row. A refusal
// drops the pending record, shows its text and is reported to the caller as false. In definitive
// mode the transaction stays open on success, because the rows and ChiudiOrdineFornitore have to
// work inside it.
bool TDMISOff::CreaTestaOrdineFornitore(bool FlDefinitivo, TDataSet* Testa, TDataSet* OffT, TDataSet* SelRighe,
                                        const QString& IdCausaleORF, bool ProgettoTesta, QStringList& Numeri) {
  TXDatabase& db = Database();
  return EsitoRegola(
      [&](const QString& testo) {
        AnnullaModifica(Testa);
        Avvisa(testo);
      },
      [&] {
        // The order's transaction begins here, before the counter and the protocol are touched, so
        // that a rollback takes the whole order back. One that is already open is joined.
        if (FlDefinitivo && !db.InTransaction()) db.StartWriteTransaction();
        Testa->Append();
        // The copy comes before the explicit writes below, which replace the offer's own year,
        // date, number, state and discounts. The order key is excluded so that a value on the
        // offer cannot pass for the new order's key.
        CopiaPerNome(Testa, OffT, {QStringLiteral("KOfferteForT"), QStringLiteral("KOrdiniForT")});
        // Without projects on the head the field is blanked on purpose, since the copy may have
        // brought in the offer's project.
        Scrivi(Testa, "IdProgetto", ProgettoTesta ? Valore(SelRighe, "IdProgettoTesta") : QVariant(QString()));
        // Discounts beyond the configured count are set to zero instead of being left as copied.
        // With FlNumScontiT at 2, Sconto1 and Sconto2 come from Sconto1T and Sconto2T, while
        // Sconto3 to Sconto5 become 0.
        const int sconti = Config().BBAS01()->FlNumScontiT();
        for (int n = 1; n <= 5; ++n) {
          const QByteArray nome = "Sconto" + QByteArray::number(n);
          const QByteArray origine = nome + "T";
          Scrivi(Testa, nome.constData(),
                 n <= sconti ? QVariant(double(AmountOf(Valore(SelRighe, origine.constData())))) : QVariant(0.0));
        }
        // The user's working date wins over the system date. Year, month, document date and
        // protocol year all derive from this one value, so they cannot disagree, even around
        // midnight.
        const QDate oggi = DatiUtenteCorrente().Data.isValid() ? DatiUtenteCorrente().Data : QDate::currentDate();
        const QDateTime data(oggi, QTime(0, 0));
        Scrivi(Testa, "Anno", oggi.year());
        Scrivi(Testa, "DataDocumento", data);
        Scrivi(Testa, "DataPagamento", data);
        Scrivi(Testa, "IdOperatore", DatiUtenteCorrente().IdUtente);
        Scrivi(Testa, "DataRichiesta", Valore(OffT, "DataConsegna"));
        // The causal passed by the caller has priority; otherwise the supplier's IdCausOrdine is
        // used. With neither the order is refused, because the series and the order type are read
        // from the causal.
        QString causale = IdCausaleORF;
        if (causale.isEmpty()) {
          const QString fornitore = TestoCampo(SelRighe, "IdFornitore");
          TDataSet* f = DMIBase ? Trova(DMIBase->lkFornitori, "IdConto", fornitore) : nullptr;
          if (f) causale = TestoCampo(f, "IdCausOrdine");
          if (causale.isEmpty()) throw XException(proceduremsg::ErroreLetturaFornitore(fornitore));
        }
        Scrivi(Testa, "IdCausale", causale);
        Scrivi(Testa, "FlStato", 0);
        Scrivi(Testa, "FlStampa", 0);
        Scrivi(Testa, "Mese", oggi.month());
        TDataSet* caus = DMIBase ? Trova(DMIBase->lkCausOrdFor, "IdCausale", causale) : nullptr;
        if (!caus) throw XException(QStringLiteral("Errore in lettura causale ordine <%1>").arg(causale));
        const int serie = InteroCampo(caus, "Serie");
        Scrivi(Testa, "Serie", serie);
        Scrivi(Testa, "IdTipoOrdine", Valore(caus, "IdTipoOrdine"));
        AssegnaLetteraIntentoOrdine(Testa);
        if (InteroCampo(Testa, "KOrdiniForT") == 0)
          Scrivi(Testa, "KOrdiniForT",
                 FlDefinitivo ? db.GetContatore(QStringLiteral("OrdiniForTeste")) : -(Numeri.size() + 1) * 1000 - 1);
        // Entries of Numeri read "year.series=number". With "2030.1=57" in the list, the next
        // preview order of series 1 in 2030 starts from 58; a series not listed yet leaves numero
        // at 0.
        const QString chiave = QString::number(oggi.year()) + QLatin1Char('.') + QString::number(serie);
        int numero = 0;
        for (const QString& r : Numeri)
          if (r.section(QLatin1Char('='), 0, 0) == chiave) numero = r.section(QLatin1Char('='), 1).toInt() + 1;
        // A definitive order rereads the protocol every time. A preview reads it just for the
        // first order of a year and series, then goes on from Numeri, since it does not write its
        // numbers back to the protocol.
        if (FlDefinitivo || numero == 0) {
          RiapriDataSet(TRSProtoDoc);
          numero = DMISBas ? DMISBas->GetProtocolloDoc(TRSProtoDoc, 12, oggi.year(), serie) : -1;
          // Zero from the protocol means numbering starts at 1. A negative value, also the result
          // when DMISBas is absent, is refused below.
          if (numero == 0) numero = 1;
        }
        if (numero < 1) throw XException(QStringLiteral("Errore in lettura protocolli ordini fornitori"));
        // A number taken meanwhile by another session: the next one, each attempt
        // under a savepoint so that the transaction stays usable; any other
        // refusal ends the order.
        const QString sp = QStringLiteral("xsp_testa_ordine_for");
        bool salvata = false;
        // Starting from 57, at most the numbers 57 to 156 are tried. The number goes up only after
        // a refusal, so on leaving the loop with salvata set, numero is the one actually posted
        // and can go to the protocol.
        for (int tentativo = 0; tentativo < 100 && !salvata; ++tentativo) {
          Scrivi(Testa, "Numero", numero);
          // A preview posts into the caller's datasets, so it takes no savepoint.
          const bool sotto = FlDefinitivo && db.InTransaction();
          if (sotto) db.ExecSQL(db.Dialect().SqlSavepoint(sp));
          try {
            Testa->Post();
            if (sotto) {
              // The dialect may return an empty text when it has no release statement; an empty
              // command must not be executed.
              const QString rel = db.Dialect().SqlReleaseSavepoint(sp);
              if (!rel.isEmpty()) db.ExecSQL(rel);
            }
            salvata = true;
          } catch (const EAbort&) {
            // EAbort must be caught ahead of the general handler, which would otherwise inspect it
            // as a database refusal.
            throw;
          } catch (const std::exception& e) {
            if (sotto) {
              // After a failed statement some databases, PostgreSQL among them, reject everything
              // until a rollback. Returning to the savepoint lifts that without losing the work
              // done earlier in the transaction, and has to come before the next attempt.
              db.ExecSQL(db.Dialect().SqlRollbackToSavepoint(sp));
              const QString rel = db.Dialect().SqlReleaseSavepoint(sp);
              if (!rel.isEmpty()) db.ExecSQL(rel);
            }
            // Trying the next number makes sense for a duplicate key alone. The clash is raised by
            // the unique index on Anno, Serie and Numero that AggiornaIndiceNumeriOrdiniFor
            // creates; without it two sessions could post the same number unnoticed.
            if (!ChiaveDoppia(db, e)) throw;
            // The failed post may have left the dataset out of edit mode, and the next pass has to
            // write Numero again.
            if (Testa->State() != dsInsert && Testa->State() != dsEdit) Testa->Edit();
            ++numero;
          }
        }
        if (!salvata) throw XException(proceduremsg::kErroreTestaOrdineFornitore);
        if (FlDefinitivo) {
          // Stores the number really used, which can be higher than the one read, in the same
          // transaction as the head: if the order is rolled back, the protocol goes back with it.
          if (!DMISBas || !DMISBas->SetProtocolloDoc(TRSProtoDoc, 12, oggi.year(), serie, numero, 0,
                                                     FieldDay(Testa, QStringLiteral("DataDocumento")), true))
            throw XException(QStringLiteral("Errore in aggiornamento protocolli ordini fornitori"));
        } else {
          Numeri.removeIf([&](const QString& r) { return r.section(QLatin1Char('='), 0, 0) == chiave; });
          Numeri << chiave + QLatin1Char('=') + QString::number(numero);
        }
        return true;
      });
}

// Turns the current offer row into an order row, preceded by a descriptive reference row when
// configured. Keys and header fields are set first, then VAT, accounts, amounts, packaging and
// quantity details; the row is posted after its details. Only a definitive run then carries the
// quantities back to the offer and the purchase request. Both datasets must be open and Testa must
// be on the order.
bool TDMISOff::CreaRigaOrdineFornitore(bool FlDefinitivo, TDataSet* Righe, TDataSet* Dettaglio, TDataSet* OffT,
                                       TDataSet* Testa, TDataSet* SelRighe, int FlOrdinato, int FlStRifOfferta,
                                       bool ProgettoTesta, bool FlProgettoRigo, bool FlGesCronologia,
                                       const QString& DescDocumento, int& Contatore) {
  TXDatabase& db = Database();
  const bool preview = !FlDefinitivo;
  // Preview keys are negative and built from the head key and the row counter: head -1001 with
  // Contatore 1 gives -(1001000 + 1) = -1001001. The key must be taken before datiTesta, which
  // advances the counter.
  auto chiaveRigo = [&]() {
    return preview ? -(InteroCampo(Testa, "KOrdiniForT") * -1000 + Contatore)
                   : db.GetContatore(QStringLiteral("OrdiniForRighe"));
  };
  auto datiTesta = [&]() {
    Scrivi(Righe, "KOrdiniForT", Valore(Testa, "KOrdiniForT"));
    // Rows are spaced 1024 apart: 1024, 2048, 3072. Contatore belongs to the caller and restarts
    // at 1 with each order, so the reference row and the product row use up one step each.
    Scrivi(Righe, "NumOrdine", Contatore * 1024);
    ++Contatore;
    for (const char* c : {"DataDocumento", "IdFornitoreTp", "IdFornitore", "IdDestinazione"})
      Scrivi(Righe, c, Valore(Testa, c));
  };
  return EsitoRegola(
      [&](const QString& testo) {
        AnnullaModifica(Righe);
        Avvisa(testo);
      },
      [&] {
        // FlStRifOfferta chooses the text: 1 gives the offer's reference and date, 2 its
        // RifOrdine, 3 both, 0 no reference row. The choice is made on each call, so the reference
        // row goes ahead of every offer row copied.
        if (FlStRifOfferta != 0) {
          QString testo = DescDocumento + QLatin1Char(' ');
          if (FlStRifOfferta == 1 || FlStRifOfferta == 3) {
            const QString rif =
                DMIBbas ? DMIBbas->ImpostaRiferimentoDoc(
                              14, TestoCampo(OffT, "IdCausale"), InteroCampo(OffT, "Anno"), InteroCampo(OffT, "Serie"),
                              InteroCampo(OffT, "Numero"),
                              TestoCampo(OffT, "IdCausale") + QLatin1Char('-') + TestoCampo(OffT, "Numero"), true)
                        : TestoCampo(OffT, "Numero");
            const QDateTime d = Valore(OffT, "DataDocumento").toDateTime();
            testo += rif + QLatin1Char(' ') + d.date().toString(QStringLiteral("dd/MM/yyyy"));
          }
          if (FlStRifOfferta == 2 || FlStRifOfferta == 3) testo += QLatin1Char(' ') + TestoCampo(OffT, "RifOrdine");
          Righe->Append();
          Scrivi(Righe, "KOrdiniForR", chiaveRigo());
          datiTesta();
          QString elenco;
          // A negative result means that no descriptive row type is configured for document type
          // 12. The exception then reaches the handler above, which discards the row just
          // appended.
          const int tipo = TrovaTipoRigoDescrittivo(12, QString(), elenco);
          if (tipo < 0)
            throw XException(QStringLiteral("Tipo rigo descrittivo degli ordini fornitori non configurato"));
          Scrivi(Righe, "TipoRigo", tipo);
          if (DMISBas)
            DMISBas->AssegnaRiferimentoARigoDocumento(12, Righe, testo);
          else
            Scrivi(Righe, "Descrizione", testo);
          Righe->Post();
        }
        Righe->Append();
        // The selection carries both the offer row's columns and those of its head, and all fields
        // with a matching name are taken. The offer keys are left out; the link to the source row
        // is kept in KOffertaR instead.
        CopiaPerNome(Righe, SelRighe, {QStringLiteral("KOfferteForR"), QStringLiteral("KOfferteForT")});
        Scrivi(Righe, "KOrdiniForR", chiaveRigo());
        datiTesta();
        Scrivi(Righe, "FlOrdinato", FlOrdinato);
        const QVariant consegna = Valore(SelRighe, "DataConsegna");
        Scrivi(Righe, "DataRichiesta", consegna);
        Scrivi(Righe, "KOffertaR", Valore(SelRighe, "KOfferteForR"));
        Scrivi(Righe, "NoteVarie", QString());
        Scrivi(Righe, "FlSaldoRigo", 1);
        // The copy may have brought in the progress of the offer row. The new order row starts
        // with nothing delivered, so these fields go back to zero.
        for (const char* c : {"QuantitaSal", "QuantitaSpe", "ImportoSpedito", "ControvSpedito"}) Scrivi(Righe, c, 0.0);
        Scrivi(Righe, "FlStato", 0);
        const QDate dc = consegna.toDateTime().date();
        // Without a valid delivery date, year and month are written as 0, not left with copied
        // values.
        Scrivi(Righe, "AnnoConsegna", dc.isValid() ? dc.year() : 0);
        Scrivi(Righe, "MeseConsegna", dc.isValid() ? dc.month() : 0);
        // GeneraOrdiniFornitori passes the two project flags as opposites: a row either takes the
        // head's project or keeps the one copied from its offer row.
        if (ProgettoTesta)
          Scrivi(Righe, "IdProgetto", Valore(Testa, "IdProgetto"));
        else if (!FlProgettoRigo)
          Scrivi(Righe, "IdProgetto", QString());
        // VAT, cost and accounts.
        const QString prodotto = TestoCampo(Righe, "IdProdotto");
        // Rows without a product, or with one not found, leave art null. The cost type, the
        // packaging contribution and the quantity details below are then skipped, while VAT and
        // accounts are still handled.
        TDataSet* art = prodotto.isEmpty() || !DMIBase ? nullptr : Trova(DMIBase->lkArticoli, "IdProdotto", prodotto);
        if (DMISBas) {
          // Depends on the row type copied from the offer and on the finished head, so it cannot
          // move above those steps.
          const QString iva = DMISBas->GetIdIvaRigoDoc(12, InteroCampo(Righe, "TipoRigo"), Testa, art, prodotto, false);
          Scrivi(Righe, "IdIva", DMISBas->AssegnaCodiceIva(iva, InteroCampo(Righe, "TipoRigo"), 12));
        }
        if (art) Scrivi(Righe, "IdTipoCosto", Valore(art, "IdTipoCosto"));
        if (Config().BBAS01()->FlTipoMagazzini() == 2) Scrivi(Righe, "IdMagazzino", QVariant());
        if (TestoCampo(Righe, "DsCodProdotto").isEmpty()) Scrivi(Righe, "DsCodProdotto", prodotto);
        if (DMISBas) DMISBas->ImpostaContiRigoDoc(12, Testa, Righe);
        // Amounts: the six kinds of value of the row.
        TKRigoDoc rigo;
        // When the price data cannot be read, the amounts are not recalculated and the row keeps
        // what it has.
        if (LeggiPrezzoOrigine(12, Testa, Righe, DMIBase ? DMIBase->lkDivise : nullptr, rigo)) {
          const XContestoValoriRigo ctx = ContestoValoriRigoDitta();
          // The order of the names is tied to the calculation mode, modo - 1 being the index: mode
          // 1 fills ImportoLordo, mode 4 ControvaloreL. Reordering the list would put values in
          // the wrong columns.
          const char* campi[] = {"ImportoLordo",  "ImportoNetto",  "ImportoNN",
                                 "ControvaloreL", "ControvaloreN", "ControvaloreNN"};
          for (int modo = 1; modo <= 6; ++modo)
            Scrivi(Righe, campi[modo - 1],
                   double(CalcolaValoreRigoDoc(ctx, rigo, modo, false, QString(), false, false, true, true)));
        }
        // Packaging contribution of the article.
        Scrivi(Righe, "PesoConai", 0.0);
        Scrivi(Righe, "IdTipoImballaggio", QString());
        Scrivi(Righe, "FlTipoCostituzione", 0);
        if (art && Config().SCON01()->FlGesConaiSORF()) {
          // DMIBase needs no check here: art is non-null only if it was found through DMIBase.
          TDataSet* f = Trova(DMIBase->lkFornitori, "IdConto", TestoCampo(Testa, "IdFornitore"));
          if (f && InteroCampo(f, "FlEsclusioneConai") == 0 && InteroCampo(art, "FlGesCONAI") == 1) {
            const DatiImballo imballo = ImballoArticolo(db, art);
            Scrivi(Righe, "PesoConai", double(imballo.peso));
            Scrivi(Righe, "IdTipoImballaggio", imballo.tipo);
          }
        }
        // Quantity details of the offer row.
        if (art && Config().SBAS01()->FlGesOffertaFor() && Config().SBAS01()->FlGesOrdineFor()) {
          // In DettQtaDoc type 14 marks the details of an offer and 12 those of a supplier order.
          // The offer's details are read whole into a list before new ones are written to the same
          // table.
          const QList<SqlRow> dett =
              AllRows(db,
                      QStringLiteral(
                          "SELECT * FROM DettQtaDoc WHERE FlTipoDocumento = 14 AND KTestaDoc = :T AND KRigoDoc = :R"),
                      {{QStringLiteral("T"), InteroCampo(SelRighe, "KOfferteForT")},
                       {QStringLiteral("R"), InteroCampo(SelRighe, "KOfferteForR")}});
          const int decQ = FormatiApplicazione().GetDecimali(fnQuantita);
          for (const SqlRow& d : dett) {
            Dettaglio->Append();
            // Only a definitive detail draws a key from the counter; in a preview KDettQta is not
            // assigned here.
            if (FlDefinitivo) Scrivi(Dettaglio, "KDettQta", db.GetContatore(QStringLiteral("DettQtaDoc")));
            Scrivi(Dettaglio, "FlTipoDocumento", 12);
            // The order row is not posted yet, but its keys were set above and can already be used
            // for the details.
            Scrivi(Dettaglio, "KTestaDoc", Valore(Righe, "KOrdiniForT"));
            Scrivi(Dettaglio, "KRigoDoc", Valore(Righe, "KOrdiniForR"));
            for (const char* c :
                 {"IdVariante", "Gruppo", "IdLotto", "IdDimensioneD", "Quantita", "Quantita2", "Prezzo"})
              Scrivi(Dettaglio, c, d.Value(QLatin1String(c)));
            // Links the new detail to the offer detail it fulfils.
            Scrivi(Dettaglio, "KDettDocEva", d.Value(QStringLiteral("KDettQta")));
            Dettaglio->Post();
            if (FlDefinitivo) {
              // The offer detail accumulates what has been ordered. From an empty QuantitaSpe, an
              // order of 5 gives 5 and a further one of 3 gives 8. COALESCE covers an empty column
              // and the zero parameter an empty QuantitaSaldo; a null in either place would turn
              // the sum into null.
              db.ExecSQL(
                  QStringLiteral("UPDATE DettQtaDoc SET QuantitaSpe = ROUND( COALESCE( QuantitaSpe, 0 ) + :Q, %1 ), "
                                 "QuantitaSal = ROUND( COALESCE( QuantitaSal, 0 ) + :S, %1 ) WHERE KDettQta = :K")
                      .arg(decQ),
                  {{QStringLiteral("Q"), d.Value(QStringLiteral("Quantita"))},
                   {QStringLiteral("S"), d.Value(QStringLiteral("QuantitaSaldo")).isNull()
                                             ? QVariant(0)
                                             : d.Value(QStringLiteral("QuantitaSaldo"))},
                   {QStringLiteral("K"), d.Value(QStringLiteral("KDettQta"))}});
            }
          }
        }
        Righe->Post();
        // From here on other documents are changed, which a preview must not do. A refusal throws,
        // the method reports false, and GeneraOrdiniFornitori rolls back the order together with
        // these updates.
        if (FlDefinitivo) {
          RiapriDataSet(TRSOfferteForRighe);
          if (!AggiornaRigoOfferta(2, 12, Righe, TRSOfferteForRighe, NumeroCampoObbligatorio(Righe, "QuantitaOrd"),
                                   NumeroCampoObbligatorio(Righe, "QuantitaSaldo")))
            throw XException(QStringLiteral("Errore in aggiornamento righe richiesta di offerta"));
          // The offer row is updated first, then the state of its head.
          RiapriDataSet(TRSOfferteForTeste);
          if (!AggiornaStatoTestaOfferta(InteroCampo(OffT, "KOfferteForT"), TRSOfferteForTeste, false))
            throw XException(QStringLiteral("Errore in aggiornamento stato testa richiesta"));
          const int krda = InteroCampo(Righe, "KRDARifR");
          RiapriDataSet(TRSRDARighe);
          // The search also places TRSRDARighe on the request row that the calls below work on.
          // Rows with no linked request, or whose request row is not found, skip the whole block.
          if (krda != 0 && DMISRaf && TRSRDARighe->Locate(QStringLiteral("KRDAR"), krda)) {
            if (!DMISRaf->AggiornaRigoRichiesta(2, 12, Righe, TRSRDARighe,
                                                NumeroCampoObbligatorio(Righe, "QuantitaOrd"), 0))
              throw XException(QStringLiteral("Errore in aggiornamento righe richiesta"));
            if (!DMISRaf->AggiornaDettaglioRigoRichiesta(0, 12, TRSRDARighe, Righe, nullptr))
              throw XException(QStringLiteral("Errore in aggiornamento dettaglio righe richieste"));
            if (!DMISRaf->AggiornaStatoRigo(12, 4, Righe, TRSRDARighe))
              throw XException(QStringLiteral("Errore in aggiornamento stato righe richiesta di acquisto"));
            if (FlGesCronologia && !DMISRaf->GesCronologia(12, 4, Righe, TRSRDARighe, Testa))
              throw XException(QStringLiteral("Errore in aggiornamento cronologia richiesta di acquisto"));
            // The request key is taken from the located row, and the head's state is updated last,
            // after quantities, details, row state and history.
            const int krdat = InteroCampo(TRSRDARighe, "KRDAT");
            RiapriDataSet(TRSRDATeste);
            if (!DMISRaf->AggiornaStatoTestaRichiesta(krdat, TRSRDATeste, false))
              throw XException(QStringLiteral("Errore in aggiornamento stato testa richiesta di acquisto"));
          }
        }
        return true;
      });
}

// Completes a definitive order: dates, fee rows, totals, commitments, supplier balances and
// finally the commit. The sequence matters, since fee rows enter the totals and nothing may become
// permanent before the last step has succeeded. Testa must still be on the order just built.
bool TDMISOff::ChiudiOrdineFornitore(TDataSet* Testa) {
  TXDatabase& db = Database();
  return EsitoRegola(Avvisa, [&] {
    const int kt = InteroCampo(Testa, "KOrdiniForT");
    // The head takes the latest dates among its rows. The query runs on the connection that holds
    // the open transaction, so it sees rows not yet committed.
    const QList<SqlRow> date = AllRows(
        db,
        QStringLiteral(
            "SELECT MAX( DataRichiesta ) AS DR, MAX( DataConsegna ) AS DC FROM OrdiniForRighe WHERE KOrdiniForT = :K"),
        {{QStringLiteral("K"), kt}});
    if (Testa->State() != dsEdit && Testa->State() != dsInsert) Testa->Edit();
    if (!date.isEmpty()) {
      Scrivi(Testa, "DataRichiesta", date.first().Value(QStringLiteral("DR")));
      Scrivi(Testa, "DataConsegna", date.first().Value(QStringLiteral("DC")));
    }
    Testa->Post();
    TKFormati formati = FormatiApplicazione();
    // Decimals used when the order's currency is not found. The formats are adjusted in a local
    // copy.
    int decV = 2, decP = 6;
    if (DMIBase && DMIBase->lkDivise) {
      TDataSet* dv = Trova(DMIBase->lkDivise, "IdDivisa", Valore(Testa, "IdDivisa"));
      if (dv) {
        decV = InteroCampo(dv, "DecValore");
        decP = InteroCampo(dv, "DecPrezzo");
      }
    }
    ImpostaFormatiDivisa(&formati, decV, decP);
    // qRigheGen is a separate query and does not notice rows added through TRSOrdiniRF. It has to
    // be reopened after each fee step, otherwise the next step and the totals would miss the new
    // rows.
    auto apriRighe = [&] {
      qRigheGen->Close();
      qRigheGen->ParamByName(QStringLiteral("KOrdiniForT"))->SetAsInteger(kt);
      qRigheGen->Open();
    };
    apriRighe();
    // The fee rows (CONAI, WEEE) of the order's product rows, with their links.
    TDataSet* fornitore = DMIBase ? Trova(DMIBase->lkFornitori, "IdConto", Valore(Testa, "IdFornitore")) : nullptr;
    // Taken once, before fee rows are added, and shared by both fee steps.
    const bool conRighe = !qRigheGen->IsEmpty();
    if (conRighe && !TRSOrdiniRF->Active()) TRSOrdiniRF->Open();
    // Handed to both fee routines to prepare the rows they add: header fields from TRSOrdiniTF,
    // and a key from the counter unless the row already has one.
    const TDataSetNotifyEvent nuovoRigo = [this, &db](TDataSet* ds) {
      ImpostaCampiTesta(ds);
      if (InteroCampo(ds, "KOrdiniForR") == 0)
        Scrivi(ds, "KOrdiniForR", db.GetContatore(QStringLiteral("OrdiniForRighe")));
    };
    // The two supplier flags work in opposite directions: CONAI rows are made unless the supplier
    // is excluded, WEEE rows only when FlGesRae is 1.
    if (Config().GetSCON01()->FlGesConaiSORF() && fornitore && InteroCampo(fornitore, "FlEsclusioneConai") == 0 &&
        conRighe) {
      RiapriDataSet(cdsCPConaiDatiDoc);
      if (!DMISCon || !DMISCon->CONAIGestione(true, 12, Testa, qRigheGen, cdsCPConaiDatiDoc, TRSOrdiniRF, formati, {},
                                              {}, {}, nuovoRigo))
        throw XException(QStringLiteral("Errore in creazione righe tasse CONAI"));
      // The links are held as pending changes and written here, inside the order's transaction. A
      // result above zero counts as failure and stops the order.
      if (cdsCPConaiDatiDoc->ChangeCount() > 0 && cdsCPConaiDatiDoc->ApplyUpdates(0) > 0)
        throw XException(QStringLiteral("Errore in salvataggio riferimenti CONAI"));
      apriRighe();
    }
    if (Config().GetBBAS08()->FlGesRaeSORF() && fornitore && InteroCampo(fornitore, "FlGesRae") == 1 && conRighe) {
      RiapriDataSet(cdsRAEDatiDoc);
      if (!DMISBas ||
          !DMISBas->RAEGestioneTasse(true, 12, Testa, qRigheGen, cdsRAEDatiDoc, TRSOrdiniRF, {}, {}, {}, nuovoRigo))
        throw XException(QStringLiteral("Errore in creazione righe tasse RAEE"));
      if (cdsRAEDatiDoc->ChangeCount() > 0 && cdsRAEDatiDoc->ApplyUpdates(0) > 0)
        throw XException(QStringLiteral("Errore in salvataggio riferimenti RAEE"));
      apriRighe();
    }
    // Totals.
    RiapriDataSet(TRSOrdiniTotF);
    TXParam_TotaliDocs P;
    P.FlTipoDocumento = 12;
    P.DST = Testa;
    P.DSR = qRigheGen;
    P.DSTotDoc = nullptr;
    P.DSTotali = TRSOrdiniTotF;
    // The helper query shares the order's connection, so it reads the uncommitted rows. It is a
    // local whose address goes into P, hence it must outlive the calculation.
    TXQuery appo;
    appo.SetSQLConnection(&db);
    P.QAppo = &appo;
    P.TipoOperazione = 1;
    if (!CalcolaTotaliDocs(P, false)) throw XException(QStringLiteral("Errore in calcolo totali ordine fornitore"));
    qRigheGen->Close();
    if (!DMIBMag || !DMIBMag->AggiornaMovImpegno(12, kt, -1))
      throw XException(QStringLiteral("Errore in aggiornamento movimenti impegno"));
    if (!DMIBbas ||
        !DMIBbas->AggiornaSaldiCF(TestoCampo(Testa, "IdFornitoreTp"), TestoCampo(Testa, "IdFornitore"), 12)) {
      // This step shows its own text and returns false instead of throwing. The commit below is
      // not reached, and the caller undoes the order.
      Avvisa(QStringLiteral("Errore in aggiornamento progressivi fornitore"));
      return false;
    }
    if (db.InTransaction()) db.Commit();
    return true;
  });
}

// Walks the chosen offer rows in grouping order and opens a new order whenever the key changes.
// Definitive orders are committed one by one, so a failure in the third leaves the first two in
// place and listed. A preview needs the three datasets passed by the caller; a definitive run
// ignores them.
void TDMISOff::GeneraOrdiniFornitori(bool FlDefinitivo, const QString& IdCausaleORF, const QString& ListaKR,
                                     TDataSet* tTesta, TDataSet* tRighe, TDataSet* tDettaglio) {
  OrdiniGenerati.clear();
  QString lista = ListaKR.trimmed();
  // One trailing comma is accepted: "12,15," becomes "12,15". A list with nothing else in it ends
  // with a warning.
  if (lista.endsWith(QLatin1Char(','))) lista.chop(1);
  if (lista.trimmed().isEmpty()) {
    Avvisa(proceduremsg::kImpossibileGenerareOrdini);
    return;
  }
  TXDatabase& db = Database();
  QStringList chiaviOrdini;
  QList<int> numeriOrdini;
  // chiusi counts the orders already committed; the clean-up at the end trims the lists to this
  // number.
  int chiusi = 0, annoPrimo = 0, seriePrimo = 0;
  QString messaggio;
  try {
    // The text is turned into integers first and the IN list is rebuilt from them, so the caller's
    // string does not enter the SQL.
    const QList<qint64> chiavi = LeggiElencoChiavi(lista);
    TXZT4Config& cfg = Config();
    const bool progettoTesta = !cfg.SCOM01()->FlProgettoRigo();
    const bool progettoRigo = cfg.SCOM01()->FlProgettoRigo();
    const int sconti = cfg.BBAS01()->FlNumScontiT();
    const auto* soff = cfg.SOFF01();
    // Head columns such as Sconto1T and IdProgettoTesta have aliases to keep them apart from
    // columns that R.* may bring under the same name. ORDER BY supports the grouping below, which
    // compares a row with the previous one only: a field added to the key needs its place there
    // too. The bare WHERE line is filled in next.
    QStringList sql = {
        QStringLiteral(
            "SELECT T.IdFornitore, T.IdDestinazione, T.IdPagamento, T.IdEsclusione, T.IdDivisa, T.IdEsenzione,"),
        QStringLiteral(" T.ScontoPagamento, T.Sconto1 AS Sconto1T, T.Sconto2 AS Sconto2T, T.Sconto3 AS Sconto3T,"),
        QStringLiteral(
            " T.Sconto4 AS Sconto4T, T.Sconto5 AS Sconto5T, T.IdProgetto AS IdProgettoTesta, T.DataDocumento,"),
        QStringLiteral(" T.Serie, T.Numero, R.*, F.FlRaggOrdini"),
        QStringLiteral("FROM OfferteForRighe R"),
        QStringLiteral("INNER JOIN OfferteForTeste T ON ( T.KOfferteForT = R.KOfferteForT )"),
        QStringLiteral("INNER JOIN TipiRigoCfg C ON ( C.FlTipoDocumento = 14 AND C.IdCausale = '' AND C.TipoRigo = "
                       "R.TipoRigo AND C.FlClasseRigo <> 2 AND C.FlEsportaOrd = 1 )"),
        QStringLiteral("LEFT JOIN Fornitori F ON ( F.IdConto = T.IdFornitore )"),
        QStringLiteral("WHERE "),
        QStringLiteral(
            "ORDER BY T.IdFornitore, T.IdDestinazione, T.IdPagamento, T.IdEsclusione, T.IdDivisa, T.IdEsenzione,"),
        QStringLiteral(" T.ScontoPagamento, T.Sconto1, T.Sconto2, T.Sconto3, T.Sconto4, T.Sconto5, T.IdProgetto,"),
        QStringLiteral(" T.DataDocumento, T.Serie, T.Numero, R.KOfferteForT, R.NumOrdine, R.KOfferteForR")};
    SostituisciRigaSQL(sql, QStringLiteral("WHERE"),
                       QStringLiteral("T.IdFornitoreTp = 'FO' AND R.FlStato < 2 AND R.TipoRigo NOT IN ( :PN, :PO ) "
                                      "AND R.FlDefinito = 2 AND R.KOfferteForR IN ( ") +
                           ElencoChiaviSQL(chiavi) + QStringLiteral(" )"));
    qSelRighe->Close();
    qSelRighe->SetCommandText(sql.join(QStringLiteral("\r\n")));
    qSelRighe->ParamByName(QStringLiteral("PN"))->SetAsInteger(soff->TipoRigoProdPN());
    qSelRighe->ParamByName(QStringLiteral("PO"))->SetAsInteger(soff->TipoRigoProdPO());
    qSelRighe->Open();
    // The conditions can exclude every requested row, for example when their state is already 2 or
    // more. This is reported as information, not as an error.
    if (qSelRighe->Eof()) {
      qSelRighe->Close();
      MostraMessaggio(proceduremsg::kNessunOrdineGenerato, mtInformation, {mbOK});
      return;
    }
    TDataSet* testa = FlDefinitivo ? TRSOrdiniTF : tTesta;
    TDataSet* righe = FlDefinitivo ? TRSOrdiniRF : tRighe;
    TDataSet* dettaglio = FlDefinitivo ? TRSDettQtaDoc : tDettaglio;
    if (FlDefinitivo) {
      for (TDataSet* t :
           std::initializer_list<TDataSet*>{TRSOrdiniTF, TRSOrdiniRF, TRSDettQtaDoc, TRSOrdiniTotF, TRSProtoDoc,
                                            TRSRDATeste, TRSRDARighe, TRSOfferteForRighe, TRSOfferteForTeste})
        RiapriDataSet(t);
    } else {
      // The caller's datasets are opened if closed but not emptied.
      for (TDataSet* t : {tTesta, tRighe, tDettaglio})
        if (t && !t->Active()) t->Open();
    }
    QStringList numeri;
    QString precedente;
    bool primo = true;
    int contatore = 1, flOrdinato = 0;
    TDataSet* lk = Aperto(lkOfferteForTeste);
    for (qSelRighe->First(); !qSelRighe->Eof(); qSelRighe->Next()) {
      QString chiave;
      // With FlRaggOrdini set, offers of one supplier with the same terms share an order;
      // otherwise each offer gets its own, keyed by KOfferteForT.
      if (InteroCampo(qSelRighe, "FlRaggOrdini") != 0) {
        QStringList parti = {TestoCampo(qSelRighe, "IdFornitore"),
                             TestoCampo(qSelRighe, "IdDestinazione"),
                             TestoCampo(qSelRighe, "IdPagamento"),
                             TestoCampo(qSelRighe, "IdEsclusione"),
                             TestoCampo(qSelRighe, "IdDivisa"),
                             TestoCampo(qSelRighe, "IdEsenzione"),
                             TestoNumero(Valore(qSelRighe, "ScontoPagamento"))};
        for (int n = 1; n <= sconti && n <= 5; ++n)
          parti << TestoNumero(Valore(qSelRighe, ("Sconto" + QByteArray::number(n) + "T").constData()));
        if (progettoTesta) parti << TestoCampo(qSelRighe, "IdProgettoTesta");
        // The separator keeps neighbouring values distinct: without it "AB" followed by "C" would
        // equal "A" followed by "BC".
        chiave = parti.join(QChar(1));
      } else {
        chiave = QString::number(InteroCampo(qSelRighe, "KOfferteForT"));
      }
      // Done for every row and not just at a new order, because grouped rows can come from
      // different offers and the reference text is read from the offer located here.
      if (!lk->Locate(QStringLiteral("KOfferteForT"), InteroCampo(qSelRighe, "KOfferteForT")))
        throw XException(
            QStringLiteral("Offerta fornitore %1 non trovata").arg(InteroCampo(qSelRighe, "KOfferteForT")));
      // primo marks that no order is open yet, so the first row does not try to close one.
      if (primo || chiave != precedente) {
        if (FlDefinitivo && !primo) {
          // The previous order must be closed while testa is still on it and before the next head
          // is appended; its commit also lets the next head start its own transaction.
          if (!ChiudiOrdineFornitore(testa))
            throw XException(QStringLiteral("Errore in creazione chiusura ordine fornitore"));
          ++chiusi;
        }
        // The specific reason has already been shown by the called method; the exception here ends
        // the run and supplies the closing message.
        if (!CreaTestaOrdineFornitore(FlDefinitivo, testa, lk, qSelRighe, IdCausaleORF, progettoTesta, numeri))
          throw XException(QStringLiteral("Errore in creazione testa ordine fornitore"));
        // Listed as year/causal/number with the number padded to six digits: 57 appears as 000057.
        // The order enters the lists before it is committed, so it can be removed again at the
        // end.
        OrdiniGenerati << QString::number(InteroCampo(testa, "Anno")) + QLatin1Char('/') +
                              TestoCampo(testa, "IdCausale") + QLatin1Char('/') +
                              QStringLiteral("%1").arg(InteroCampo(testa, "Numero"), 6, 10, QLatin1Char('0'));
        chiaviOrdini << QString::number(InteroCampo(testa, "KOrdiniForT"));
        numeriOrdini << InteroCampo(testa, "Numero");
        if (numeriOrdini.size() == 1) {
          annoPrimo = InteroCampo(testa, "Anno");
          seriePrimo = InteroCampo(testa, "Serie");
        }
        TDataSet* caus = DMIBase ? Trova(DMIBase->lkCausOrdFor, "IdCausale", Valore(testa, "IdCausale")) : nullptr;
        flOrdinato = caus ? InteroCampo(caus, "FlOrdinato") : 0;
        // Row numbering restarts with each order, and FlOrdinato is read again because the causal
        // can differ between suppliers.
        contatore = 1;
        precedente = chiave;
        primo = false;
      }
      if (!CreaRigaOrdineFornitore(FlDefinitivo, righe, dettaglio, lk, testa, qSelRighe, flOrdinato,
                                   soff->FlStRifOfferta(), progettoTesta, progettoRigo,
                                   cfg.GetSRAF01()->FlGesCronologia(), soff->DescDocumento(), contatore))
        throw XException(QStringLiteral("Errore in creazione righe ordine fornitore"));
    }
    if (FlDefinitivo) {
      // The loop closes an order only when the next one begins, so the last is closed here. At
      // least one exists, since an empty selection returned earlier.
      if (!ChiudiOrdineFornitore(testa))
        throw XException(QStringLiteral("Errore in creazione chiusura ordine fornitore"));
      ++chiusi;
    }
    qSelRighe->Close();
  } catch (const EAbort&) {
    // An abort undoes the order in progress and passes on to the caller without a message or a
    // list of orders.
    if (FlDefinitivo && db.InTransaction()) db.Rollback();
    throw;
  } catch (const std::exception& e) {
    // The text is kept and shown after the rollback, so that the transaction is not held open
    // while the user reads it.
    messaggio = MessaggioDi(e);
  }
  if (FlDefinitivo) {
    if (db.InTransaction()) {
      for (TDataSet* t : {static_cast<TDataSet*>(TRSOrdiniTF), static_cast<TDataSet*>(TRSOrdiniRF),
                          static_cast<TDataSet*>(TRSDettQtaDoc)}) {
        // Pending edits are dropped before the rollback. Errors are ignored here because a dataset
        // that refuses to close must not prevent the rollback that follows.
        IgnoraErrori([&] {
          if (t->State() == dsInsert || t->State() == dsEdit) t->Cancel();
          t->Close();
        });
      }
      db.Rollback();
    }
    // The order in progress is gone: only the committed ones are listed.
    while (OrdiniGenerati.size() > chiusi) {
      // The three lists run in parallel and must shrink together. If the third order fails, chiusi
      // is 2 and the third entry goes from each.
      OrdiniGenerati.removeLast();
      chiaviOrdini.removeLast();
      numeriOrdini.removeLast();
    }
    if (!messaggio.isEmpty()) Avvisa(messaggio);
    if (!OrdiniGenerati.isEmpty()) {
      QString elenco = proceduremsg::kOrdiniGenerati;
      // Two orders per line: even positions start a new line, odd ones follow after a dash.
      for (int i = 0; i < OrdiniGenerati.size(); ++i)
        elenco += (i % 2 == 0 ? QStringLiteral("\n") : QStringLiteral(" - ")) + OrdiniGenerati[i];
      MostraMessaggio(elenco, mtInformation, {mbOK});
      if (MostraMessaggio(proceduremsg::kStampaOrdiniGenerati, mtConfirmation, {mbYes, mbNo}) == mrYes &&
          OnSceltaMenu()) {
        const QString anno = QString::number(annoPrimo), serie = QString::number(seriePrimo);
        // The print command carries year, series and number of the first order, then the same for
        // the last, and finally the order keys separated by "|". The order of the parts is the
        // contract with the menu entry.
        OnSceltaMenu()(QStringLiteral("SORF"),
                       QStringLiteral("_SORF0002D_R;") + anno + QLatin1Char(';') + serie + QLatin1Char(';') +
                           QString::number(numeriOrdini.first()) + QLatin1Char(';') + anno + QLatin1Char(';') + serie +
                           QLatin1Char(';') + QString::number(numeriOrdini.last()) + QLatin1Char(';') +
                           chiaviOrdini.join(QLatin1Char('|')) + QLatin1Char(';'));
      }
    }
  } else if (!messaggio.isEmpty()) {
    // A preview opened no transaction here, so an error is just reported; rows already written
    // stay in the caller's datasets.
    Avvisa(messaggio);
  }
}

// ---------------------------------------------------------------------------
// Company upgrade: one number per year and series of the supplier orders

namespace {

// Whether the index of the numbers is unique: 1 yes, 0 no, -1 missing.
int IndiceNumeriUnico(TXDatabase& db) {
  const QVariant v = db.ScalarValue(
      db.Dialect().SqlIndexIsUnique(QStringLiteral("OrdiniForTeste"), QStringLiteral("IDXOrdiniForTeste3")));
  return v.isNull() ? -1 : v.toInt();
}

}  // namespace

// Creates the unique index on which the number retry in CreaTestaOrdineFornitore relies. It can
// run repeatedly: a missing table or an index that is already unique ends it without changes.
void AggiornaIndiceNumeriOrdiniFor(TXDatabase& db) {
  // PostgreSQL folds unquoted names to lower case, and the Qt catalogue lookup needs the name as
  // stored. An empty record means that the table does not exist.
  if (db.Connection()
          .record(db.TipoDataBase() == tdbPostgreSQL ? QStringLiteral("ordiniforteste")
                                                     : QStringLiteral("OrdiniForTeste"))
          .isEmpty())
    return;
  const int unico = IndiceNumeriUnico(db);
  if (unico == 1) return;
  // Numbers already repeated stay as they are: the user decides which order
  // gets another one, and the step runs again at the next upgrade.
  QStringList doppi;
  // Creating the index would fail on repeated numbers anyway; searching first allows a message
  // that names them, for example 2030/1/57.
  for (const SqlRow& r :
       AllRows(db, QStringLiteral("SELECT Anno, Serie, Numero FROM OrdiniForTeste GROUP BY Anno, Serie, "
                                  "Numero HAVING COUNT( * ) > 1 ORDER BY Anno, Serie, Numero")))
    doppi << QStringLiteral("%1/%2/%3")
                 .arg(r.Int(QStringLiteral("Anno")))
                 .arg(r.Int(QStringLiteral("Serie")))
                 .arg(r.Int(QStringLiteral("Numero")));
  if (!doppi.isEmpty())
    throw XException(QStringLiteral("Numeri di ordini fornitori ripetuti (anno/serie/numero): %1. Assegnare un numero "
                                    "diverso agli ordini ripetuti.")
                         .arg(doppi.join(QStringLiteral(", "))));
  OwnTransaction tx(db);
  // Only an existing non-unique index has to be dropped; with -1 there is none, and dropping it
  // would be an error.
  if (unico == 0)
    db.ExecSQL(db.Dialect().SqlDropIndex(QStringLiteral("IDXOrdiniForTeste3"), QStringLiteral("OrdiniForTeste")));
  db.ExecSQL(QStringLiteral("CREATE UNIQUE INDEX IDXOrdiniForTeste3 ON OrdiniForTeste (Anno, Serie, Numero)"));
  tx.Commit();
}

namespace {
// The constant exists for its initialiser, which registers the step during static initialisation,
// before main starts. No database is touched then; the lambda runs later with the one passed to
// it.
const bool kAggiornamentoNumeriOrdiniFor =
    RegistraAggiornamentoDitta({QStringLiteral("numeri univoci degli ordini fornitori"),
                                [](TXDatabase& db) { AggiornaIndiceNumeriOrdiniFor(db); }});
}  // namespace
