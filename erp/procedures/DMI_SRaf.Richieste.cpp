// TDMISRaf: purchase requests following the supplier documents that fulfil
// them: fulfilled and balanced quantities, row and head states, the request
// rows' details, the received quantity, the workflow state and the history.
#include "erp/base/Amounts.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/TipiRigoDoc.h"
#include "erp/documents/FulfilmentSupport.h"
#include "erp/procedures/DMI_SRaf.h"
#include "erp/procedures/ProcedureHelpers.h"
#include "erp/procedures/ProcedureMessages.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XFormatSettings.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"

#include <QDateTime>
#include <QSqlQuery>

using namespace sqlrows;
using procedurehelpers::Avvisa;
using procedurehelpers::Config;
using procedurehelpers::DecimaliQuantita;

namespace {

// The request row a supplier document row fulfils: KRDARifR of delivery
// notes, invoices, orders and quotation requests, KRDAR of a request row.
int ChiaveRichiesta(int TipoDoc, TDataSet* DsDocR) {
  // Any other document type gives 0, which AggiornaStatoRigo and GesCronologia take as no request
  // row and answer with false.
  switch (TipoDoc) {
    case 10:
    case 11:
    case 12:
    case 14: return InteroCampo(DsDocR, "KRDARifR");
    case 15: return InteroCampo(DsDocR, "KRDAR");
    default: return 0;
  }
}

// An order row made from an offer row.
bool DaOfferta(int TipoDoc, TDataSet* DsDocR) { return TipoDoc == 12 && InteroCampo(DsDocR, "KOffertaR") != 0; }

// A field the dataset lacks and a null date both give an empty text, so the history note is still
// written, with a blank where the date would stand.
QString DataTesto(TDataSet* ds, const char* campo) {
  const TXField* f = ds->FindField(QLatin1String(campo));
  if (!f || f->IsNull()) return QString();
  return f->AsDateTime().date().toString(QStringLiteral("dd/MM/yyyy"));
}

// "#,##0." and the quantity decimals.
QString Quantita(long double q) {
  // With three quantity decimals the mask becomes "#,##0.000", so the zeros after the point are
  // shown even for a whole quantity.
  return FormatFloat(QStringLiteral("#,##0.") + QString(DecimaliQuantita(), QLatin1Char('0')), q);
}

}  // namespace

// The value-initialised struct takes the default member values of the declaration, so a field
// added there with a default is reset here too.
void AzzeraParamMisureArt(TXParamMisureArt& p) { p = TXParamMisureArt{}; }

// DsRDAR is left standing on the request row, and quantities and state go out in one Post so that
// they cannot disagree. On a failure the pending edit is cancelled first and the warning shown
// afterwards; the inner IgnoraErrori keeps an error of the Cancel itself from hiding the first
// one.
bool TDMISRaf::AggiornaRigoRichiesta(int TipoOp, int TipoDoc, TDataSet* DsDocR, TDataSet* DsRDAR, long double QtaOld,
                                     long double QtaSaldoOld) {
  return EsitoRegola(
      [&](const QString& testo) {
        IgnoraErrori([&] { DsRDAR->Cancel(); });
        Avvisa(testo);
      },
      [&] {
        // A request row that is not found ends the call before any edit is begun.
        if (!DsRDAR->Locate(QStringLiteral("KRDAR"), ChiaveRichiesta(TipoDoc, DsDocR))) return false;
        evasione::Modifica(DsRDAR);
        const bool offerta = DaOfferta(TipoDoc, DsDocR);
        auto stato = [&](int s) { DsRDAR->FieldByName(QStringLiteral("FlStato"))->SetAsInteger(s); };
        // The row type is looked up among those of document type 15, the request, whatever
        // supplier document is calling. A type that is not found goes on to the quantity rules
        // below.
        const TTipoRigoDoc* tipo = TrovaTipoRigoDoc(15, QString(), InteroCampo(DsRDAR, QStringLiteral("TipoRigo")));
        // A class 2 row skips the quantities: its state is 2 or 0, with no value between. From an
        // offer, everything but TipoOp 3 gives 2; otherwise the supplier row must also carry
        // FlSaldoRigo 1, so a row with FlSaldoRigo 0 sets the state back to 0.
        if (tipo && tipo->FlClasseRigo == 2) {
          if (offerta)
            stato(TipoOp == 3 ? 0 : 2);
          else
            stato(TipoOp != 3 && InteroCampo(DsDocR, "FlSaldoRigo") == 1 ? 2 : 0);
          DsRDAR->Post();
          return true;
        }
        const int decQ = DecimaliQuantita();
        long double spedita = NumeroCampoObbligatorio(DsRDAR, "QuantitaSpe");
        long double saldata = NumeroCampoObbligatorio(DsRDAR, "QuantitaSal");
        const long double richiesta = NumeroCampoObbligatorio(DsRDAR, "QuantitaOrd");
        // A TipoOp other than 2 and 3 leaves both quantities as read, yet the code below still
        // writes them and works out the state again.
        if (TipoOp == 2) {
          if (offerta) {
            // The quantity of the order row is not looked at: an order of 8 made from an offer for
            // a request of 10 still sets 10 fulfilled and 0 balanced, which leaves a residual of
            // 0.
            spedita = richiesta;
            saldata = 0;
          } else {
            // Delivery notes and invoices carry no ordered quantity: their own.
            const char* campo = DsDocR->FindField(QStringLiteral("QuantitaOrd")) ? "QuantitaOrd" : "Quantita";
            // For a request of 10 with 4 fulfilled and 0 balanced, a row of 5 with a balance of 1
            // gives 9 and 1. Each sum is rounded at once, so that binary remainders do not build
            // up over repeated calls.
            spedita = ArrotondaValore(decQ, spedita + NumeroCampoObbligatorio(DsDocR, campo));
            saldata = ArrotondaValore(decQ, saldata + NumeroCampoObbligatorio(DsDocR, "QuantitaSaldo"));
          }
        } else if (TipoOp == 3) {
          if (offerta) {
            spedita = 0;
            saldata = 0;
          } else {
            // The amounts to take back come from the caller and not from DsDocR, whose current
            // values may differ from those added earlier. Continuing the example, 9 - 5 gives 4
            // fulfilled and 1 - 1 gives 0 balanced.
            spedita = ArrotondaValore(decQ, spedita - QtaOld);
            saldata = ArrotondaValore(decQ, saldata - QtaSaldoOld);
          }
        }
        evasione::Scrivi(DsRDAR, "QuantitaSpe", spedita);
        evasione::Scrivi(DsRDAR, "QuantitaSal", saldata);
        // The residual is rounded before it is judged, because a tiny remainder would otherwise
        // count as quantity still open. In the example it is 10 - 9 - 1 = 0 after the addition and
        // 10 - 4 - 0 = 6 after the withdrawal.
        stato(evasione::StatoDaResiduo(ArrotondaValore(decQ, richiesta - spedita - saldata), spedita));
        DsRDAR->Post();
        return true;
      });
}

// With FlDocOrigine true the head belongs to the caller: the method sets FlStato at most, and the
// search, edit, post and cancel are left out, since a Post or Cancel here would end the caller's
// own edit. KRDAT is then used just for reading the rows.
bool TDMISRaf::AggiornaStatoTestaRichiesta(int KRDAT, TDataSet* DsRDAT, bool FlDocOrigine) {
  return EsitoRegola(
      [&](const QString& testo) {
        if (!FlDocOrigine) IgnoraErrori([&] { DsRDAT->Cancel(); });
        Avvisa(testo);
      },
      [&] {
        if (!FlDocOrigine && !DsRDAT->Locate(QStringLiteral("KRDAT"), KRDAT)) return false;
        // The states are read from the database and not from a dataset, so row changes must have
        // been written there before this call. The inner join leaves out rows whose type has no
        // matching configuration, and class 2 rows count only with FlEsportaOrd 1.
        const QList<SqlRow> righe = AllRows(
            Database(),
            QStringLiteral(
                "SELECT R.FlStato FROM RDARighe R INNER JOIN TipiRigoCfg C ON ( R.TipoRigo = C.TipoRigo AND "
                "C.FlTipoDocumento = 15 AND C.IdCausale = '' ) WHERE R.KRDAT = :KRDAT AND ( C.FlClasseRigo <> 2 "
                "OR ( C.FlClasseRigo = 2 AND C.FlEsportaOrd = 1 ) )"),
            {{QStringLiteral("KRDAT"), KRDAT}});
        const int stato = evasione::StatoTesta(evasione::ContaStati(righe), false);
        // An unchanged state causes no edit and no write, and the answer is still true.
        if (stato != InteroCampo(DsRDAT, QStringLiteral("FlStato"))) {
          if (!FlDocOrigine) evasione::Modifica(DsRDAT);
          DsRDAT->FieldByName(QStringLiteral("FlStato"))->SetAsInteger(stato);
          if (!FlDocOrigine) DsRDAT->Post();
        }
        return true;
      });
}

// TipoOp has its own codes here, 0 to carry and 1 to take back, not the 2 and 3 of
// AggiornaRigoRichiesta. The writes go to this module's TRSDettQtaDoc; DsTDet and DsOrdR are only
// read and moved, so the caller finds their cursors elsewhere afterwards.
bool TDMISRaf::AggiornaDettaglioRigoRichiesta(int TipoOp, int TipoDoc, TDataSet* DsOrdR, TDataSet* DsDocR,
                                              TDataSet* DsTDet) {
  (void)TipoDoc;
  return EsitoRegola(
      [&](const QString& testo) {
        // Reported, not swallowed: a failed detail update is never taken for done.
        IgnoraErrori([&] { TRSDettQtaDoc->Cancel(); });
        Avvisa(testo);
      },
      [&] {
        // The table is created closed, so it has to be opened before the Locate calls in the loop.
        RiapriDataSet(TRSDettQtaDoc);
        const int testa = InteroCampo(DsDocR, "KOrdiniForT");
        const int rigo = InteroCampo(DsDocR, "KOrdiniForR");
        const int richiesta = InteroCampo(DsDocR, "KRDARifR");
        // From an offer the order's own details play no part: one statement sets each detail of
        // the request row, so a detail of 6 becomes 6 fulfilled and 0 balanced. It goes straight
        // to the database and returns before TRSDettQtaDoc is used. A TipoOp other than 0 clears
        // both quantities.
        if (InteroCampo(DsDocR, "KOffertaR") != 0) {
          Database().ExecSQL(TipoOp == 0
                                 ? QStringLiteral("UPDATE DettQtaDoc SET QuantitaSpe = Quantita, QuantitaSal = 0 "
                                                  "WHERE FlTipoDocumento = 15 AND KRigoDoc = :KRigo")
                                 : QStringLiteral("UPDATE DettQtaDoc SET QuantitaSpe = 0, QuantitaSal = 0 "
                                                  "WHERE FlTipoDocumento = 15 AND KRigoDoc = :KRigo"),
                             {{QStringLiteral("KRigo"), richiesta}});
          return true;
        }
        // It must stay a named local: a temporary would be destroyed at the end of this statement,
        // before the loop has started.
        const evasione::FiltroDettagli filtro(DsTDet, testa, rigo);
        const int decQ = DecimaliQuantita();
        for (DsTDet->First(); !DsTDet->Eof(); DsTDet->Next()) {
          // The check sits inside the loop, so an order row without details answers true even when
          // its request row is absent from DsOrdR. When it fails, nothing is undone here; that is
          // left to the caller's rollback.
          if (!DsOrdR->Locate(QStringLiteral("KRDAR"), richiesta)) return false;
          // KDettDocEva names the request detail that this detail fulfils. A detail with no match,
          // or whose match belongs to another document type, is passed over and is not a failure.
          // The type is tested because DettQtaDoc holds the details of several document types.
          if (!TRSDettQtaDoc->Locate(QStringLiteral("KDettQta"), InteroCampo(DsTDet, QStringLiteral("KDettDocEva"))) ||
              InteroCampo(TRSDettQtaDoc, QStringLiteral("FlTipoDocumento")) != 15)
            continue;
          if (TipoOp != 0 && TipoOp != 1) continue;
          TRSDettQtaDoc->Edit();
          // A request detail with 4 fulfilled that receives a detail of 3 goes to 7; taking the
          // same detail back gives 4 again.
          if (TipoOp == 0) {
            evasione::Scrivi(TRSDettQtaDoc, "QuantitaSpe",
                             ArrotondaValore(decQ, NumeroCampoObbligatorio(TRSDettQtaDoc, "QuantitaSpe") +
                                                       NumeroCampoObbligatorio(DsTDet, "Quantita")));
            evasione::Scrivi(TRSDettQtaDoc, "QuantitaSal",
                             ArrotondaValore(decQ, NumeroCampoObbligatorio(TRSDettQtaDoc, "QuantitaSal") +
                                                       NumeroCampoObbligatorio(DsTDet, "QuantitaSaldo")));
          } else {
            evasione::Scrivi(TRSDettQtaDoc, "QuantitaSpe",
                             ArrotondaValore(decQ, NumeroCampoObbligatorio(TRSDettQtaDoc, "QuantitaSpe") -
                                                       NumeroCampoObbligatorio(DsTDet, "Quantita")));
            evasione::Scrivi(TRSDettQtaDoc, "QuantitaSal", 0);
          }
          TRSDettQtaDoc->Post();
        }
        return true;
      });
}

// The early answers come in a fixed order: no request key gives false, a request still shared with
// other supplier rows gives true without a write, and only then is DsRDAR moved and edited. True
// therefore does not prove that FlIter now equals Stato.
bool TDMISRaf::AggiornaStatoRigo(int TipoDoc, int Stato, TDataSet* DsDocR, TDataSet* DsRDAR) {
  return EsitoRegola(
      [&](const QString& testo) {
        IgnoraErrori([&] { DsRDAR->Cancel(); });
        Avvisa(testo);
      },
      [&] {
        const int chiave = ChiaveRichiesta(TipoDoc, DsDocR);
        if (chiave == 0) return false;
        // The table name is put into the text because a name cannot be bound as a parameter; the
        // calls below pass literals. The key itself is bound.
        auto conta = [&](const char* tabella) {
          return Database()
              .ScalarValue(
                  QStringLiteral("SELECT COUNT( * ) FROM %1 WHERE KRDARifR = :KRigo").arg(QLatin1String(tabella)),
                  {{QStringLiteral("KRigo"), chiave}})
              .toInt();
        };
        if (TipoDoc == 12 && Stato == 3) {
          // When two or more order rows refer to the same request row, going to state 3 would
          // ignore the others, so the row keeps its present state. The count covers the stored
          // rows, the calling one included while it is still in the table.
          if (conta("OrdiniForRighe") >= 2) return true;
          if (DaOfferta(TipoDoc, DsDocR)) {
            // The request row itself, wherever the caller's dataset stands.
            if (!DsRDAR->Locate(QStringLiteral("KRDAR"), chiave)) return false;
            evasione::Modifica(DsRDAR);
            // An order row made from an offer puts the request in state 6 in place of the 3 that
            // was asked for. CercaRDAdaEva counts that state as open when FlGesGenRDO is on.
            DsRDAR->FieldByName(QStringLiteral("FlIter"))->SetAsInteger(6);
            DsRDAR->Post();
            return true;
          }
        }
        // The same rule for quotation requests: "more than 1" and the "at least 2" used for orders
        // are the same limit. With a single row the requested state is written below.
        if (TipoDoc == 14 && Stato == 3 && conta("OfferteForRighe") > 1) return true;
        if (!DsRDAR->Locate(QStringLiteral("KRDAR"), chiave)) return false;
        evasione::Modifica(DsRDAR);
        DsRDAR->FieldByName(QStringLiteral("FlIter"))->SetAsInteger(Stato);
        // The acceptance date is written only when the request itself is the calling document, so
        // an order that brings the row to 3 leaves the earlier date alone. The date comes from the
        // current user's data, and the empty QTime makes it midnight.
        if (TipoDoc == 15 && (Stato == 3 || Stato == 9))
          DsRDAR->FieldByName(QStringLiteral("DataAccettazione"))
              ->SetAsDateTime(QDateTime(DatiUtenteCorrente().Data, QTime()));
        DsRDAR->Post();
        return true;
      });
}

// TipoOp is here the kind of history row, not the 2 and 3 of the quantity methods. The note is
// built in order from the standing text of the kind, a line on the supplier document and a line on
// the assigned user, each present only when it applies.
bool TDMISRaf::GesCronologia(int TipoDoc, int TipoOp, TDataSet* DsDocR, TDataSet* DsRDAR, TDataSet* DsDocT) {
  return EsitoRegola(
      [&](const QString& testo) {
        IgnoraErrori([&] { TRSRDACronologia->Cancel(); });
        Avvisa(testo);
      },
      [&] {
        RiapriDataSet(TRSRDACronologia);
        const int chiave = ChiaveRichiesta(TipoDoc, DsDocR);
        // Without a request row there is nothing to attach the history to. The search also places
        // DsRDAR on the row whose keys and assigned user are read below.
        if (chiave == 0 || !DsRDAR->Locate(QStringLiteral("KRDAR"), chiave)) return false;
        TRSRDACronologia->Append();
        auto set = [&](const char* campo, const QVariant& v) {
          TRSRDACronologia->FieldByName(QLatin1String(campo))->SetValue(v);
        };
        // A number is drawn from the counter only when the new row has no key yet, so a key
        // already set by Append is kept and no counter value is wasted.
        if (InteroCampo(TRSRDACronologia, QStringLiteral("KCronologia")) == 0)
          set("KCronologia", Database().GetContatore(QStringLiteral("RDACronologia")));
        set("KRDAR", InteroCampo(DsRDAR, QStringLiteral("KRDAR")));
        set("KRDAT", InteroCampo(DsRDAR, QStringLiteral("KRDAT")));
        const TDatiUtenteCorrente utente = DatiUtenteCorrente();
        TRSRDACronologia->FieldByName(QStringLiteral("DataOperazione"))->SetAsDateTime(QDateTime(utente.Data, QTime()));
        TRSRDACronologia->FieldByName(QStringLiteral("OraOperazione"))->SetAsFloat(OraCorrente());
        set("IdUtenteOperazione", utente.IdUtente);
        QString note;
        const QList<SqlRow> tipi = AllRows(
            Database(), QStringLiteral("SELECT * FROM RDATipiCronologia WHERE FlTipoMovCrono = :FlTipoMovCrono"),
            {{QStringLiteral("FlTipoMovCrono"), TipoOp}});
        // A kind that is not in RDATipiCronologia leaves the kind and its description unset, but
        // the history row is still written with date, user and note.
        if (!tipi.isEmpty()) {
          set("FlTipoMovCrono", TipoOp);
          set("DsOperazione", tipi.first().Text(QStringLiteral("DsTipoMovCrono")));
          note = tipi.first().Text(QStringLiteral("NoteTipoMovCrono"));
        }
        // The line break is added only between two texts, so a kind without a standing note does
        // not start with a blank line.
        auto aggiungi = [&](const QString& riga) {
          if (!note.isEmpty()) note += QStringLiteral("\r\n");
          note += riga;
        };
        // With no document head the note has no document line, and DsDocR serves only for the
        // request key.
        if (DsDocT) {
          auto riferimento = [&](int tipo) {
            const int anno = InteroCampo(DsDocT, "Anno");
            const int numero = InteroCampo(DsDocT, "Numero");
            const QString causale = TestoCampo(DsDocT, QStringLiteral("IdCausale"));
            // The two-text form of arg fills both places in one pass, so a percent sign followed
            // by a digit inside the causale is not taken for a place to fill. The text is also the
            // fallback when the DMIBbas module does not exist.
            const QString base =
                QStringLiteral("%1/%2/%3").arg(anno).arg(causale, FormatFloat(QStringLiteral("#,##0"), numero));
            return DMIBbas ? DMIBbas->ImpostaRiferimentoDoc(tipo, causale, anno, InteroCampo(DsDocT, "Serie"), numero,
                                                            base, true)
                           : base;
          };
          if (TipoOp == 4 || TipoOp == 24 || TipoOp == 6 || TipoOp == 26) {
            // Kinds 4 and 24 are read as orders and 6 and 26 as quotation requests, whatever
            // TipoDoc says. Both lines take QuantitaOrd, so DsDocR must have that field; the
            // delivery branch below takes Quantita.
            const bool ordine = TipoOp == 4 || TipoOp == 24;
            aggiungi((ordine ? QStringLiteral("Ordine ") : QStringLiteral("Richiesta di offerta ")) +
                     riferimento(ordine ? 12 : 14) + QStringLiteral(" del ") + DataTesto(DsDocT, "DataDocumento") +
                     QStringLiteral(" - Quantità: ") + Quantita(NumeroCampoObbligatorio(DsDocR, "QuantitaOrd")));
          } else if (TipoOp == 5 || TipoOp == 25) {
            // Type 11 gives the invoice wording and all other types the delivery note one.
            const QString documento = TipoDoc == 11 ? QStringLiteral("Fattura ") : QStringLiteral("DDT ");
            // Trailing spaces are cut so that a padded number such as "12/A   " does not leave a
            // gap before " del "; leading spaces are kept.
            QString esterno = TestoCampo(DsDocT, QStringLiteral("NumDocEsterno"));
            while (esterno.endsWith(QLatin1Char(' '))) esterno.chop(1);
            // Two references are given: the supplier's number with DataDocEsterno, then the
            // internal year/causale/number with DataDocumento as the registration date.
            aggiungi(documento + esterno + QStringLiteral(" del ") + DataTesto(DsDocT, "DataDocEsterno") +
                     QStringLiteral(". Rif. ") +
                     QStringLiteral("%1/%2/%3")
                         .arg(InteroCampo(DsDocT, "Anno"))
                         .arg(TestoCampo(DsDocT, QStringLiteral("IdCausale")),
                              FormatFloat(QStringLiteral("#,##0"), InteroCampo(DsDocT, "Numero"))) +
                     QStringLiteral(" reg. il ") + DataTesto(DsDocT, "DataDocumento") +
                     QStringLiteral(" - Quantità: ") + Quantita(NumeroCampoObbligatorio(DsDocR, "Quantita")));
          }
        }
        if (TipoOp == 30 || TipoOp == 31) {
          // The text for no user stands unless the lookup finds IdUtenteAcq, so an unassigned
          // request and an unknown user read the same.
          QString nome = proceduremsg::kNessunUtente;
          if (lkRDAUtentiAcq->Locate(QStringLiteral("IdUtente"), InteroCampo(DsRDAR, QStringLiteral("IdUtenteAcq"))))
            nome = TestoCampo(lkRDAUtentiAcq, QStringLiteral("DsUtente"));
          aggiungi(QString::fromUtf8(TipoOp == 30 ? proceduremsg::kAssegnatoUtenteAcquisti
                                                  : proceduremsg::kSostituitoAssegnatario) +
                   nome);
        }
        set("NoteOperazione", note);
        TRSRDACronologia->Post();
        return true;
      });
}

// Works on this module's own TRSRDARighe, which it reopens and moves, so any position a caller had
// in that table is lost.
bool TDMISRaf::AggiornaQtaRicevutaDaOrd(int TipoDoc, int TipoOp, TDataSet* DsDocR, TDataSet* DsDocT) {
  return EsitoRegola(
      [&](const QString& testo) {
        IgnoraErrori([&] { TRSRDARighe->Cancel(); });
        Avvisa(testo);
      },
      [&] {
        const int chiave = InteroCampo(DsDocR, "KRDARifR");
        // A supplier row that refers to no request is an ordinary case and answers true, while the
        // methods built on ChiaveRichiesta answer false for a key of 0.
        if (chiave == 0) return true;
        RiapriDataSet(TRSRDARighe);
        // A request row that is not found is passed over here. With the history on, GesCronologia
        // then looks for the same key, answers false, and the whole call fails.
        if (TRSRDARighe->Locate(QStringLiteral("KRDAR"), chiave)) {
          const int decQ = DecimaliQuantita();
          const long double q = NumeroCampoObbligatorio(DsDocR, "Quantita");
          evasione::Modifica(TRSRDARighe);
          long double ricevuta = NumeroCampoObbligatorio(TRSRDARighe, "QuantitaRic");
          // With 3 received, TipoOp 2 and a row of 2 give 5; TipoOp 3 and a row of 3 give 0. Other
          // values of TipoOp leave the quantity alone.
          if (TipoOp == 2) ricevuta += q;
          if (TipoOp == 3) ricevuta -= q;
          evasione::Scrivi(TRSRDARighe, "QuantitaRic", ArrotondaValore(decQ, ricevuta));
          // One piece received out of ten is enough for state 5, as the requested quantity is not
          // compared. The test is made at the quantity decimals, so a remainder too small to be
          // stored counts as 0 and gives 4.
          TRSRDARighe->FieldByName(QStringLiteral("FlIter"))
              ->SetAsInteger(ConfrontaValori(decQ, ricevuta, 0) > 0 ? 5 : 4);
          TRSRDARighe->Post();
        }
        if (Config().GetSRAF01()->FlGesCronologia()) {
          // The global instance may be a registered subclass with its own GesCronologia, so it is
          // preferred; this instance serves when there is no global one. The request rows handed
          // over are those of this instance.
          TDMISRaf* modulo = DMISRaf ? DMISRaf : this;
          // The exception turns a missing history row into a failure of the operation. The
          // received quantity has already been posted by then, so it is the caller's rollback that
          // keeps the two together.
          if (!modulo->GesCronologia(TipoDoc, TipoOp == 2 ? 5 : 25, DsDocR, TRSRDARighe, DsDocT))
            throw XException(proceduremsg::kErroreCronologiaRichiesta);
        }
        return true;
      });
}

// One SELECT is put together from optional parts and answers a single sum. The aliases D, DC and M
// exist only when their joins were added, so each condition or group column that uses one must
// depend on the same flag as its join. No EsitoRegola is used here, so no warning is shown.
long double TDMISRaf::CercaRDAdaEva(const QString& IdProgetto, const QString& IdProdotto, const QString& IdVariante,
                                    const QString& RifCommProd, const QDateTime& DataConsegnaDa,
                                    const QDateTime& DataConsegnaA, int FlGesCommProd,
                                    const TXParamMisureArt& ParamMisureArt) {
  // 0 ignores RifCommProd, 1 looks for it in RDADettComPrd and 2 on the request row; other values
  // answer 0 without a query.
  if (FlGesCommProd < 0 || FlGesCommProd > 2) return 0;
  TXZT4Config& cfg = Config();
  const auto* sraf = cfg.GetSRAF01();
  // All three are needed for a search by variant. With an empty IdVariante the whole request row
  // is summed, over all its variants.
  const bool varianti = cfg.GetSVVA01()->FlGesVarianti() && cfg.GetSBAS01()->FlGesRDA() && !IdVariante.isEmpty();
  const bool progetto = sraf->FlAttProgetto();
  TXDatabase& db = Database();
  QVariantMap p{{QStringLiteral("IdProdotto"), TextParam(IdProdotto)}};
  QStringList sql;
  // The variant sum is made on the details, the other on the rows, where QuantitaAnn is subtracted
  // too: 10 ordered, 4 fulfilled, 1 in QuantitaAnn and 2 balanced leave 3.
  if (varianti) {
    sql << QStringLiteral("SELECT SUM( D.Quantita - D.QuantitaSpe - D.QuantitaSal )")
        << QStringLiteral("FROM  RDARighe R")
        << QStringLiteral(
               "INNER JOIN DettQtaDoc D ON ( D.FlTipoDocumento = 15 AND D.KTestaDoc = R.KRDAT AND D.KRigoDoc = "
               "R.KRDAR )");
  } else {
    sql << QStringLiteral("SELECT SUM( R.QuantitaOrd - R.QuantitaSpe - R.QuantitaAnn - R.QuantitaSal )")
        << QStringLiteral("FROM RDARighe R");
  }
  // With variants the join must also match KDettQta; on KRDAR alone each RDADettComPrd row would
  // pair with every detail of the request row and its quantity would be summed more than once.
  if (FlGesCommProd == 1)
    sql << (varianti
                ? QStringLiteral("INNER JOIN RDADettComPrd DC ON ( DC.KRDAR = R.KRDAR AND DC.KDettQta = D.KDettQta )")
                : QStringLiteral("INNER JOIN RDADettComPrd DC ON ( DC.KRDAR = R.KRDAR )"));
  // A left join, so that request rows without measures stay in the result; an inner join would
  // drop them even when the filter asks for 0.
  if (ParamMisureArt.FlFiltraMisure)
    sql << QStringLiteral(
        "LEFT JOIN MisureDocumenti M ON ( M.FlTipoDocumento = 15 AND M.KTestaDoc = R.KRDAT AND "
        "M.KRigoDoc = R.KRDAR )");
  sql << QStringLiteral("WHERE R.IdProdotto = :IdProdotto");
  if (FlGesCommProd == 1) sql << QStringLiteral(" AND DC.RifCommProd = :RifCommProd");
  if (FlGesCommProd == 2) sql << QStringLiteral(" AND R.RifCommProd = :RifCommProd");
  // Bound only when one of the two conditions above has put the placeholder into the text, so that
  // parameters and placeholders agree.
  if (FlGesCommProd != 0) p.insert(QStringLiteral("RifCommProd"), TextParam(RifCommProd));
  if (varianti) {
    sql << QStringLiteral(" AND D.IdVariante = :IdVariante");
    p.insert(QStringLiteral("IdVariante"), TextParam(IdVariante));
  }
  // The two limits work separately and both include their own day and time; an invalid date leaves
  // its side open.
  if (DataConsegnaDa.isValid() && !DataConsegnaDa.isNull())
    sql << QStringLiteral(" AND R.DataConsegna >= ") + db.FormatDataSQL(DataConsegnaDa);
  if (DataConsegnaA.isValid() && !DataConsegnaA.isNull())
    sql << QStringLiteral(" AND R.DataConsegna <= ") + db.FormatDataSQL(DataConsegnaA);
  // IdProgetto has an effect only when projects are active; otherwise requests of all projects are
  // summed together.
  if (progetto) {
    sql << QStringLiteral(" AND R.IdProgetto = :IdProgetto");
    p.insert(QStringLiteral("IdProgetto"), TextParam(IdProgetto));
  }
  if (ParamMisureArt.FlFiltraMisure) {
    const struct {
      const char* colonna;
      QVariant valore;
    } misure[] = {{"FlUmPSpecifico", ParamMisureArt.FlUmPSpecifico},
                  {"PesoSpecifico", DecimalText(ParamMisureArt.PesoSpecifico)},
                  {"FlUmMisure", ParamMisureArt.FlUmMisure},
                  {"Larghezza", DecimalText(ParamMisureArt.Larghezza)},
                  {"Lunghezza", DecimalText(ParamMisureArt.Lunghezza)},
                  {"Altezza", DecimalText(ParamMisureArt.Altezza)},
                  {"Diametro", DecimalText(ParamMisureArt.Diametro)},
                  {"Spessore", DecimalText(ParamMisureArt.Spessore)},
                  {"ChiaveEsagonale", DecimalText(ParamMisureArt.ChiaveEsagonale)}};
    // Each measure must be equal, with a missing one counted as 0, so a filter value of 0 does not
    // mean "any". Larghezza, for instance, is compared with the parameter :MLarghezza.
    for (const auto& m : misure) {
      const QString nome = QStringLiteral("M") + QLatin1String(m.colonna);
      // Whole-number codes are bound as they are. The other values are cast to a decimal in the
      // statement, so that the server compares numbers and not texts.
      const bool intero = m.valore.typeId() == QMetaType::Int;
      sql << QStringLiteral(" AND COALESCE( M.%1, 0 ) = %2")
                 .arg(QLatin1String(m.colonna),
                      intero ? QStringLiteral(":") + nome : QStringLiteral("CAST( :%1 AS DECIMAL(19,6) )").arg(nome));
      p.insert(nome, m.valore);
    }
  }
  // The open workflow states in use; with none of them in use every open
  // row counts (the rule would leave an empty condition).
  QStringList stati;
  if (sraf->FlGesInValutazione()) stati << QStringLiteral("R.FlIter = 1");
  if (sraf->FlGesApprovato()) stati << QStringLiteral("R.FlIter = 2");
  if (sraf->FlGesAccettato()) stati << QStringLiteral("R.FlIter = 3") << QStringLiteral("R.FlIter = 4");
  if (sraf->FlGesGenRDO()) stati << QStringLiteral("R.FlIter = 6");
  // The brackets are needed because AND binds more tightly than OR. With only FlGesAccettato on,
  // the condition is R.FlIter = 3 or R.FlIter = 4, so rows in state 5 or 9 are left out.
  if (!stati.isEmpty()) sql << QStringLiteral(" AND ( ") + stati.join(QStringLiteral(" OR ")) + QStringLiteral(" )");
  QStringList gruppo;
  // Each group column is also fixed to one value by the conditions above, so the statement gives
  // one group at most and reading its first row is enough. A column added here without such a
  // condition would split the sum.
  if (progetto) gruppo << QStringLiteral("R.IdProgetto");
  gruppo << QStringLiteral("R.IdProdotto");
  if (FlGesCommProd == 0 && varianti) gruppo << QStringLiteral("D.IdVariante");
  if (FlGesCommProd == 1) {
    if (varianti) gruppo << QStringLiteral("D.IdVariante");
    gruppo << QStringLiteral("DC.RifCommProd");
  }
  if (FlGesCommProd == 2) {
    gruppo << QStringLiteral("R.RifCommProd");
    if (varianti) gruppo << QStringLiteral("D.IdVariante");
  }
  sql << QStringLiteral("GROUP BY ") + gruppo.join(QStringLiteral(", "))
      << QStringLiteral("ORDER BY ") + gruppo.join(QStringLiteral(", "));
  QSqlQuery q = db.ExecSQL(sql.join(QStringLiteral("\r\n")), p);
  // With GROUP BY, no matching request means no row at all, while null quantities can give a row
  // with a null sum; both cases answer 0.
  if (!q.next() || q.value(0).isNull()) return 0;
  return AmountOf(q.value(0));
}
