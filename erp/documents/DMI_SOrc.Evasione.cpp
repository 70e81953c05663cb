// TDMISOrc: customer orders following their fulfilment: the order row's
// shipped, balance and reserved quantities, its state and shipped values,
// the detail quantities, the head's state and reserved flag, the advance
// links, the commercial users and the order's projects.
#include "erp/base/Amounts.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/TipiRigoDoc.h"
#include "erp/documents/DMI_SBas.h"
#include "erp/documents/DMI_SOrc.h"
#include "erp/documents/DocumentHelpers.h"
#include "erp/documents/FulfilmentSupport.h"
#include "erp/stock/DMI_BMag.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/shell/KMessages.h"

using namespace sqlrows;

namespace {

using documenthelpers::Informa;

// The states of the order's rows that take part in fulfilment (qAppo).
const char kSqlStatiRigheOrdine[] =
    "SELECT R.FlStato FROM OrdiniCliRighe R INNER JOIN TipiRigoCfg C ON ( R.TipoRigo = C.TipoRigo AND "
    "C.FlTipoDocumento = 2 AND C.IdCausale = '' ) WHERE R.KOrdiniCliT = :KOrdine AND R.TipoRigo <> :TipoRigoRAE AND "
    "R.TipoRigo <> :TipoRigoCONAI AND R.TipoRigo <> :TipoRigoCONAI_SA AND ( C.FlEsportaOrd = 1 OR "
    "C.FlEsportaBol = 1 OR C.FlEsportaFat = 1 OR C.FlEsportaPak = 1 )";
// The rows whose type takes part in no fulfilment follow the head (XSQLAggRigheNoEsp).
const char kSqlAggRigheOrdineNoEsp[] =
    "UPDATE OrdiniCliRighe SET FlStato = :NewStato WHERE KOrdiniCliT = :KOrdine AND TipoRigo <> :TipoRigoRAE AND "
    "TipoRigo <> :TipoRigoCONAI AND TipoRigo <> :TipoRigoCONAI_SA AND TipoRigo IN ( SELECT C.TipoRigo FROM "
    "TipiRigoCfg C WHERE C.FlTipoDocumento = 2 AND C.IdCausale = '' AND C.FlEsportaOrd = 0 AND C.FlEsportaBol = 0 "
    "AND C.FlEsportaFat = 0 AND C.FlEsportaPak = 0 )";
// Product rows of the order, all and those not reserved (qAppo).
const char kSqlRigheProdotto[] =
    "SELECT COUNT( R.KOrdiniCliT ) FROM OrdiniCliRighe R INNER JOIN TipiRigoCfg C ON ( R.TipoRigo = C.TipoRigo AND "
    "C.FlTipoDocumento = 2 AND C.IdCausale = '' ) WHERE R.KOrdiniCliT = :KOrdine AND C.FlClasseRigo <> 2 AND "
    "C.FlProdotto = 1";
// A row drops out of this count as soon as QuantitaPre is not zero, so a partly reserved row
// counts as reserved.
const char kSqlRigheNonPrenotate[] =
    "SELECT COUNT( R.KOrdiniCliT ) FROM OrdiniCliRighe R INNER JOIN TipiRigoCfg C ON ( R.TipoRigo = C.TipoRigo AND "
    "C.FlTipoDocumento = 2 AND C.IdCausale = '' ) WHERE R.KOrdiniCliT = :KOrdine AND C.FlClasseRigo <> 2 AND "
    "C.FlProdotto = 1 AND R.QuantitaPre = 0";
// Advance links of the order heads (XSQLEliminaRifDDT, XSQLAggiornaRifDDT,
// XSQLEliminaRifFAT, XSQLAggiornaRifFAT, XSQLAggiornaRifFATDdt).
const char kSqlEliminaRifDDT[] = "UPDATE OrdiniCliTeste SET KBolleCliT = 0 WHERE KBolleCliT = :KTesta";
// Heads that already carry a delivery note or an invoice are left alone, so the first document to
// link an order keeps it and a second run changes nothing. Delivery-note rows with a KFatturaR do
// not link their order here.
const char kSqlAggiornaRifDDT[] =
    "UPDATE OrdiniCliTeste SET KBolleCliT = :KTesta, KFattCliT = 0 WHERE COALESCE( KBolleCliT, 0 ) = 0 AND "
    "COALESCE( KFattCliT, 0 ) = 0 AND KOrdiniCliT IN ( SELECT O.KOrdiniCliT FROM OrdiniCliRighe O INNER JOIN "
    "BolleCliRighe B ON B.KOrdineRifR = O.KOrdiniCliR WHERE B.KBolleCliT = :KTesta AND COALESCE( B.KFatturaR, 0 ) = 0 )";
// Unlinking goes by the document key alone, so it also releases heads whose rows no longer refer
// to the document.
const char kSqlEliminaRifFAT[] = "UPDATE OrdiniCliTeste SET KFattCliT = 0 WHERE KFattCliT = :KTesta";
// Covers invoice rows that refer to the order directly; those with a KBollaR are left to the next
// statement.
const char kSqlAggiornaRifFAT[] =
    "UPDATE OrdiniCliTeste SET KBolleCliT = 0, KFattCliT = :KTesta WHERE COALESCE( KBolleCliT, 0 ) = 0 AND "
    "COALESCE( KFattCliT, 0 ) = 0 AND KOrdiniCliT IN ( SELECT O.KOrdiniCliT FROM OrdiniCliRighe O INNER JOIN "
    "FattureCliRighe F ON F.KOrdineRifR = O.KOrdiniCliR WHERE F.KFattCliT = :KTesta AND COALESCE( F.KBollaR, 0 ) = 0 )";
// Reaches the order through the delivery-note rows whose KFatturaR is a row of this invoice.
const char kSqlAggiornaRifFATDdt[] =
    "UPDATE OrdiniCliTeste SET KBolleCliT = 0, KFattCliT = :KTesta WHERE COALESCE( KBolleCliT, 0 ) = 0 AND "
    "COALESCE( KFattCliT, 0 ) = 0 AND KOrdiniCliT IN ( SELECT O.KOrdiniCliT FROM OrdiniCliRighe O INNER JOIN "
    "BolleCliRighe B ON B.KOrdineRifR = O.KOrdiniCliR WHERE B.KFatturaR IN ( SELECT F.KFattCliR FROM "
    "FattureCliRighe F WHERE F.KFattCliT = :KTesta ) )";
// Commercial users (XSQLTestAddetti, XSQLCheckUtente, XSQLCercaUtenti).
const char kSqlTestAddetti[] = "SELECT COUNT(*) FROM OrdiniCliAddetti WHERE FlUtilizzo = 0";
// FlUtilizzo 0 is the value that selects a usable user in all three statements.
const char kSqlCheckUtente[] =
    "SELECT FlApprovazione, ImportoMin FROM OrdiniCliAddetti WHERE FlUtilizzo = 0 AND IdUtente = :IdUtente";
const char kSqlCercaUtenti[] =
    "SELECT COUNT(*) FROM OrdiniCliAddetti WHERE FlUtilizzo = 0 AND IdResponsabile = :IdResponsabile AND "
    "IdUtente = :IdUtente";
// The order's projects (XSQLAggStatoProgetti).
const char kSqlAggStatoProgetti[] =
    "UPDATE Progetti SET FlStato = :Stato WHERE FlStato <> 1 AND IdProgetto IN ( SELECT R.IdProgetto FROM "
    "OrdiniCliRighe R WHERE R.KOrdiniCliT = :KTesta )";

// The keys of a fulfilling row by kind: head, row, order-row reference.
struct ChiaviDoc {
  const char *testa, *rigo, *riferimento;
};
// A kind 2 row is itself an order row, so KOrdiniCliR is its own key and the row it fulfils is in
// KOrdineRigo. In kind 5 the row key is KPrevR, and KOrdiniCliR is the reference. A kind not
// listed gives null names, which a caller has to handle before using them as field names.
ChiaviDoc ChiaviPerTipo(int TipoDoc) {
  switch (TipoDoc) {
    case 0: return {"KBolleCliT", "KBolleCliR", "KOrdineR"};
    case 1: return {"KFattCliT", "KFattCliR", "KOrdineR"};
    case 2: return {"KOrdiniCliT", "KOrdiniCliR", "KOrdineRigo"};
    case 3: return {"KPackingT", "KPackingR", "KOrdineR"};
    case 5: return {"KPrevT", "KPrevR", "KOrdiniCliR"};
    case 6: return {"KVenditaDettT", "KVenditaDettR", "KOrdineR"};
    case 16: return {"KPrelieviT", "KPrelieviR", "KOrdineR"};
    default: return {nullptr, nullptr, nullptr};
  }
}

// A delivery note, invoice or packing list made from a withdrawal list
// consumes the reservation the list made.
bool DaPrelievo(int TipoDoc, TDataSet* DsDocR) {
  // The kind is tested first, so KPrelieviR is read only from the three kinds of row that can come
  // from a list.
  return (TipoDoc == 0 || TipoDoc == 1 || TipoDoc == 3) && InteroCampo(DsDocR, "KPrelieviR") > 0;
}

}  // namespace

// Finds the order row, works out its new totals in local variables and writes them once at the
// end, by value or by quantity. Adding uses the quantities now in DsDocR, while removing uses
// QtaOld and QtaSaldoOld, because the fulfilling row may already hold new ones. Changing a row
// therefore takes a removal with the old quantities and then an addition.
bool TDMISOrc::AggiornaRigoOrdine(int TipoOp, int TipoDoc, int TipoEvasione, TDataSet* DsDocR, TDataSet* DsOrdR,
                                  long double QtaOld, long double QtaSaldoOld) {
  return EsitoRegola(Informa, [&] {
    const ChiaviDoc k = ChiaviPerTipo(TipoDoc);
    const int riferimento = InteroCampo(DsDocR, k.riferimento ? k.riferimento : "KOrdineR");
    // The row has to be found before Modifica, which works on the current record of DsOrdR. A
    // missing row answers false with no edit opened.
    if (!DsOrdR->Locate(QStringLiteral("KOrdiniCliR"), riferimento)) return false;
    evasione::Modifica(DsOrdR);
    // When this call deals with the row, none of the quantities below are read or changed.
    if (evasione::ChiudiRigoDescrittivo(2, DsOrdR, DsDocR, TipoOp)) return true;
    const TKFormati& f = FormatiApplicazione();
    const int decQ = f.GetDecimali(fnQuantita), decV = f.GetDecimali(fnValoreES);
    const long double ordinata = NumeroCampoObbligatorio(DsOrdR, "QuantitaOrd");
    const long double annullata = NumeroCampoObbligatorio(DsOrdR, "QuantitaAnn");
    long double spedita = NumeroCampoObbligatorio(DsOrdR, "QuantitaSpe");
    long double saldata = NumeroCampoObbligatorio(DsOrdR, "QuantitaSal");
    const bool prelievo = TipoDoc == 16;

    // Fulfilment by value moves the shipped amounts and the balance quantity; QuantitaSpe is read
    // for the residual but not changed.
    if (TipoEvasione != 0) {
      // A withdrawal list reserves quantities: it has nothing to give by value.
      if (prelievo) return false;
      long double importo = NumeroCampoObbligatorio(DsOrdR, "ImportoSpedito");
      long double lordo = NumeroCampoObbligatorio(DsOrdR, "ImportoSpeditoL");
      if (TipoOp == 2) {
        importo += NumeroCampoObbligatorio(DsDocR, "ImportoNN");
        lordo += NumeroCampoObbligatorio(DsDocR, "ImportoLordo");
        saldata += NumeroCampoObbligatorio(DsDocR, "QuantitaSaldo");
      } else if (TipoOp == 3) {
        // The amounts taken off are those DsDocR holds at this moment, so the caller must remove
        // the row while it still carries its former amounts. Only the balance quantity comes in as
        // a parameter.
        importo = ArrotondaValore(decV, importo - NumeroCampoObbligatorio(DsDocR, "ImportoNN"));
        lordo = ArrotondaValore(decV, lordo - NumeroCampoObbligatorio(DsDocR, "ImportoLordo"));
        saldata = ArrotondaValore(decQ, saldata - QtaSaldoOld);
      }
      // The residual is what was ordered less shipped, cancelled and balance quantities. With 10
      // ordered, 4 shipped, 1 cancelled and 2 in balance, 3 are left.
      evasione::ScriviEvasoAValore(DsOrdR, ArrotondaValore(decQ, ordinata - spedita - annullata - saldata), saldata,
                                   importo, lordo);
      return true;
    }

    long double prenotata = NumeroCampoObbligatorio(DsOrdR, "QuantitaPre");
    // An order row used as the fulfilling row keeps its quantity in QuantitaOrd, the other kinds
    // in Quantita.
    const long double quantita = NumeroCampoObbligatorio(DsDocR, TipoDoc == 2 ? "QuantitaOrd" : "Quantita");
    if (TipoOp == 2) {
      if (prelievo) {
        prenotata = ArrotondaValore(decQ, prenotata + NumeroCampoObbligatorio(DsDocR, "Quantita"));
      } else {
        // What ships from a list stops being reserved. If the list reserved 5 and a delivery note
        // made from it ships 3, the reserved quantity goes from 5 to 2 and the shipped one rises
        // by 3.
        if (DaPrelievo(TipoDoc, DsDocR))
          prenotata = ArrotondaValore(decQ, prenotata - NumeroCampoObbligatorio(DsDocR, "Quantita"));
        spedita = ArrotondaValore(decQ, spedita + quantita);
        saldata = ArrotondaValore(decQ, saldata + NumeroCampoObbligatorio(DsDocR, "QuantitaSaldo"));
      }
    } else if (TipoOp == 3) {
      if (prelievo) {
        prenotata = ArrotondaValore(decQ, prenotata - QtaOld);
      } else {
        // Removing the document gives the reservation back to the list: taking off the 3 of that
        // delivery note brings the reserved quantity from 2 to 5 again.
        if (DaPrelievo(TipoDoc, DsDocR)) prenotata = ArrotondaValore(decQ, prenotata + QtaOld);
        spedita = ArrotondaValore(decQ, spedita - QtaOld);
        saldata = ArrotondaValore(decQ, saldata - QtaSaldoOld);
      }
    }
    // The reserved quantity is written for every kind and every TipoOp; a mere re-evaluation
    // writes back the value it read.
    evasione::Scrivi(DsOrdR, "QuantitaPre", prenotata);
    // A withdrawal list ships nothing, so shipped, balance and residual stay as they were and the
    // row is posted here.
    if (prelievo) {
      DsOrdR->Post();
      return true;
    }
    // The residual is computed after shipped and balance have moved, so it already counts this
    // document. A TipoOp other than 2 or 3 gets here with the stored quantities, which is how a
    // row is re-evaluated.
    evasione::ScriviEvasoAQuantita(2, DsOrdR, "KOrdiniCliR",
                                   ArrotondaValore(decQ, ordinata - spedita - annullata - saldata), spedita, saldata,
                                   ordinata, true);
    return true;
  });
}

// Works from the rows as the database has them, so the row updates must have been posted before it
// is called.
bool TDMISOrc::AggiornaStatoTestaOrdine(int KOrdT, TDataSet* DsOrdT, bool FlDocOrigine) {
  return EsitoRegola(Informa, [&] {
    // With FlDocOrigine the caller's position is trusted and KOrdT is not looked at; the key is
    // then read from the head itself.
    if (!FlDocOrigine && !DsOrdT->Locate(QStringLiteral("KOrdiniCliT"), KOrdT)) return false;
    const int chiave = InteroCampo(DsOrdT, QStringLiteral("KOrdiniCliT"));
    evasione::AggiornaStatoTestaDaRighe(Database(), DsOrdT, chiave, QString::fromLatin1(kSqlStatiRigheOrdine),
                                        QString::fromLatin1(kSqlAggRigheOrdineNoEsp), FlDocOrigine);
    // Runs after the state has been set from the rows, because it receives the same head and
    // continues from it. Its result is the answer of the method.
    return evasione::AggiornaDopoStatoTestaOrdine(2, chiave, DsOrdT, FlDocOrigine,
                                                  QStringLiteral("Errore in aggiornamento movimenti impegno"));
  });
}

// Gives AggiornaDettagliEvasi the keys of both rows and a function that applies one detail of
// DsTDet to the current record of TRSDettQtaDoc. The function decides which quantities move for
// the kind of document.
bool TDMISOrc::AggiornaDettaglioRigoOrdine(int TipoOp, int TipoDoc, TDataSet* DsOrdR, TDataSet* DsDocR,
                                           TDataSet* DsTDet) {
  const ChiaviDoc k = ChiaviPerTipo(TipoDoc);
  // Read once here, since it depends on the fulfilling row and not on its single details.
  const bool prelievo = DaPrelievo(TipoDoc, DsDocR);
  return evasione::AggiornaDettagliEvasi(
      TRSDettQtaDoc, DsTDet, InteroCampo(DsDocR, k.testa), InteroCampo(DsDocR, k.rigo), DsOrdR, "KOrdiniCliR",
      InteroCampo(DsDocR, k.riferimento), 2, [&](int decQ) {
        TRSDettQtaDoc->Edit();
        if (TipoOp != 0 && TipoOp != 1) return;
        // One sign serves both directions. Taking off (TipoOp 1) a detail of 4 that came from a
        // list gives q = -4, so the shipped quantity falls by 4 and the reserved one rises by 4.
        const long double segno = TipoOp == 0 ? 1 : -1;
        const long double q = segno * NumeroCampoObbligatorio(DsTDet, "Quantita");
        auto somma = [&](const char* campo, long double v) { evasione::Somma(TRSDettQtaDoc, campo, v, decQ); };
        // A production forecast moves only QuantitaPrd and a withdrawal list only QuantitaPre;
        // neither touches the shipped or balance quantities.
        if (TipoDoc == 5) {
          somma("QuantitaPrd", q);
        } else if (TipoDoc == 16) {
          somma("QuantitaPre", q);
        } else {
          if (prelievo) somma("QuantitaPre", -q);
          somma("QuantitaSpe", q);
          somma("QuantitaSal", segno * NumeroCampoObbligatorio(DsTDet, "QuantitaSaldo"));
        }
        TRSDettQtaDoc->Post();
      });
}

bool TDMISOrc::GestioneQtaSaldo(TDataSet*) { return true; }

// Compares two counts in the database: the flag is 1 when no product row is left without a
// reservation, so the rows must be posted first.
bool TDMISOrc::AggiornaPrenotatoTestaOrdine(int KOrdT, TDataSet* DsOrdT, bool FlDocOrigine) {
  return EsitoRegola(Informa, [&] {
    if (!FlDocOrigine && !DsOrdT->Locate(QStringLiteral("KOrdiniCliT"), KOrdT)) return false;
    const QVariantMap p{{QStringLiteral("KOrdine"), InteroCampo(DsOrdT, QStringLiteral("KOrdiniCliT"))}};
    // An order without product rows keeps the flag it has. Without this exit the second count
    // would also be 0 and the order would be marked as reserved.
    if (IntOf(Database().ScalarValue(QString::fromLatin1(kSqlRigheProdotto), p)) == 0) return true;
    const int prenotato = IntOf(Database().ScalarValue(QString::fromLatin1(kSqlRigheNonPrenotate), p)) == 0 ? 1 : 0;
    // The head is written only when the flag really changes, which spares an edit and a post on
    // each call.
    if (prenotato != InteroCampo(DsOrdT, QStringLiteral("FlPrenotato"))) {
      // The caller's own head is already in edit and is posted by the caller; a head located here
      // is opened and posted here.
      if (!FlDocOrigine) evasione::Modifica(DsOrdT);
      DsOrdT->FieldByName(QStringLiteral("FlPrenotato"))->SetAsInteger(prenotato);
      if (!FlDocOrigine) DsOrdT->Post();
    }
    return true;
  });
}

bool TDMISOrc::AggiornaTestaOrdiniAcconti(bool FlStorno, int FlTipoDoc, int KTestaDoc, QString& ErrMsg) {
  ErrMsg.clear();
  // The error text goes to the caller instead of being shown. ErrMsg is cleared first, so it holds
  // no text from an earlier call.
  return EsitoRegola([&](const QString& testo) { ErrMsg = testo; },
                     [&] {
                       const QVariantMap p{{QStringLiteral("KTesta"), KTestaDoc}};
                       auto esegui = [&](const char* sql) { Database().ExecSQL(QString::fromLatin1(sql), p); };
                       // A document kind other than 0 or 1 runs no statement and still answers
                       // true.
                       if (FlTipoDoc == 0) {
                         esegui(FlStorno ? kSqlEliminaRifDDT : kSqlAggiornaRifDDT);
                       } else if (FlTipoDoc == 1) {
                         if (FlStorno) {
                           esegui(kSqlEliminaRifFAT);
                         } else {
                           // Direct references go first, then those through delivery notes. An
                           // order reached both ways is linked by the first statement and skipped
                           // by the second, which takes only heads with no link.
                           esegui(kSqlAggiornaRifFAT);
                           esegui(kSqlAggiornaRifFATDdt);
                         }
                       }
                       return true;
                     });
}

bool TDMISOrc::TestNessunUtenteComm() {
  // An empty table also counts 0, so a company that never entered commercial users answers true.
  return IntOf(Database().ScalarValue(QString::fromLatin1(kSqlTestAddetti))) == 0;
}

int TDMISOrc::CheckUtenteCommerciale(int AIdUtente, int AIdUtenteOrd, long double& ImportoMin) {
  // A user without a usable row keeps 0 for both the approval and the minimum amount.
  ImportoMin = 0;
  int approvazione = 0;
  if (const auto r =
          FirstRow(Database(), QString::fromLatin1(kSqlCheckUtente), {{QStringLiteral("IdUtente"), AIdUtente}})) {
    approvazione = r->Int(QStringLiteral("FlApprovazione"));
    ImportoMin = r->Amount(QStringLiteral("ImportoMin"));
  }
  // ImportoMin has been filled from the row of AIdUtente by now, so it is returned in the manager
  // case below too, where the approval flag itself is not used.
  if (AIdUtenteOrd == 0 || AIdUtenteOrd == AIdUtente) return approvazione;
  // For an order entered by user 7 and checked by user 3, the answer is 1 only if a usable row has
  // IdUtente 7 and IdResponsabile 3.
  return IntOf(Database().ScalarValue(
             QString::fromLatin1(kSqlCercaUtenti),
             {{QStringLiteral("IdResponsabile"), AIdUtente}, {QStringLiteral("IdUtente"), AIdUtenteOrd}})) > 0
             ? 1
             : 0;
}

bool TDMISOrc::AggiornaStatoProgetti(bool ASospendi, int AKTesta) {
  try {
    // Resuming sets 0 on every project of the order that is not closed, whatever state it had
    // before it was suspended.
    Database().ExecSQL(QString::fromLatin1(kSqlAggStatoProgetti),
                       {{QStringLiteral("Stato"), ASospendi ? 2 : 0}, {QStringLiteral("KTesta"), AKTesta}});
    return true;
  } catch (const EAbort&) {
    // An abort is passed on so that it still stops the caller's operation; other standard
    // exceptions become a plain false.
    throw;
  } catch (const std::exception&) {
  }
  return false;
}
