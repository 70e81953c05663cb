// The steps of customer offers (kind 4) and customer orders (kind 2).

#include "agents/import/XzqvAgentiDMGeneraDocumenti.Support.h"
#include "agents/import/XzqvAgentiDMGeneraDocumenti.h"

#include "erp/base/Amounts.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.h"
#include "erp/documents/DMI_SBas.h"
#include "erp/documents/DMI_SOfc.h"
#include "erp/documents/DMI_SOrc.h"
#include "erp/stock/DMI_BMag.h"
#include "erp/stock/StockDocumentMovements.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XlkTable.h"

#include <QSqlQuery>

using namespace generadoc;

namespace generadoc {

// Series and number of an offer, order or delivery note on ProtDocumenti:
// a head without number takes the next one; the number is then registered,
// which raises the counter to it (never lowers it). Answers the reference.
QString NumeraDocumento(int Tipo, TDataSet* dsTesta, TDataSet* dsProto) {
  // Year and series pick the counter, and the causal goes into the reference, so all three must be
  // on the head before this call.
  const int anno = InteroCampo(dsTesta, QStringLiteral("Anno"));
  const int serie = InteroCampo(dsTesta, QStringLiteral("Serie"));
  const QString causale = TestoCampo(dsTesta, QStringLiteral("IdCausale"));
  // A number already on the head is kept: a head with 57 skips the counter reading and goes
  // straight to the registration of 57.
  if (InteroCampo(dsTesta, QStringLiteral("Numero")) == 0) {
    const int numero = SBas().GetProtocolloDoc(dsProto, Tipo, anno, serie);
    // Below 1: no protocol row, or a reading already reported.
    SetIntero(dsTesta, QStringLiteral("Numero"), numero > 0 ? numero : 0);
  }
  // Read again from the head because the branch above may just have set it. With 0 the
  // registration below is skipped, and ControllaNumero later reports the missing number.
  const int numero = InteroCampo(dsTesta, QStringLiteral("Numero"));
  // A failed registration ends the completion with an exception, so no reference is answered for a
  // number the counter did not take.
  if (numero > 0 && !SBas().SetProtocolloDoc(dsProto, Tipo, anno, serie, numero, 0,
                                             Giorno(dsTesta, QStringLiteral("DataDocumento")), true))
    throw XException(QStringLiteral("Errore in aggiornamento protocolli documento"));
  // Causal "OV" and number 12 give "OV-12". This text is only an input: the caller gets what
  // ImpostaRiferimentoDoc answers.
  const QString rif = causale + QStringLiteral("-") + QString::number(numero);
  return Bbas().ImpostaRiferimentoDoc(Tipo, causale, anno, serie, numero, rif, true);
}

// The causal of a head without one: the counterpart's, else the default.
void CausaleDefault(TDataSet* dsTesta, TXlkTable* controparti, const QString& campoControparte,
                    const QString& nomeDefault) {
  // A causal already on the head wins over both the counterpart's and the default.
  if (!TestoCampo(dsTesta, QStringLiteral("IdCausale")).isEmpty()) return;
  const QString conto = TestoCampo(dsTesta, QStringLiteral("IdCliente"));
  // The causal is read from the row on which Locate leaves the table, so the read depends on a
  // successful search.
  if (!conto.isEmpty() && controparti->Locate(QStringLiteral("IdConto"), conto))
    SetTesto(dsTesta, QStringLiteral("IdCausale"), TestoCampo(controparti, campoControparte));
  // Tested again instead of using an else, so that the default also covers an account that is
  // found but has no causal of its own, besides a missing or unknown account.
  if (TestoCampo(dsTesta, QStringLiteral("IdCausale")).isEmpty()) {
    // Starts empty: if no default is read into it, the head stays without causal and the
    // completions skip series and number.
    QString valore;
    LeggiValoreDefault(nomeDefault, valore);
    SetTesto(dsTesta, QStringLiteral("IdCausale"), valore);
  }
}

// The head checks the offers, orders, delivery notes and invoices share
// after the base check: the account, the causal, the number and its use.
void ControllaConto(TDataSet* dsTesta, const QString& campo, const QString& campoTp, const QString& messaggio,
                    const std::function<void(const QString&)>& errore, int flagTest) {
  TDMIBase& base = Base();
  const QString conto = TestoCampo(dsTesta, campo);
  // The account is judged at the document's date, not today's. The field names are parameters so
  // that the customer and the invoicing customer of an order go through the same test, each with
  // its own message.
  if (!Bbas().TestContoTp(base.lkPianoConti, base.lkStatoConti, conto, TestoCampo(dsTesta, campoTp), flagTest,
                          Giorno(dsTesta, QStringLiteral("DataDocumento"))))
    errore(messaggio.arg(conto));
}

// Both tests report through the callback and neither returns early, so one call can give more than
// one message. A null table of existing documents skips only the duplicate test.
void ControllaNumero(TDataSet* dsTesta, TXlkTable* esistenti, const std::function<void(const QString&)>& errore) {
  const int anno = InteroCampo(dsTesta, QStringLiteral("Anno"));
  const int serie = InteroCampo(dsTesta, QStringLiteral("Serie"));
  const int numero = InteroCampo(dsTesta, QStringLiteral("Numero"));
  if (numero == 0) errore(QStringLiteral("Numero documento non assegnato"));
  // Year, series and number form the key together, so number 15 may occur again in another series
  // or year. The head must not yet be in the table, or it would find itself.
  if (esistenti && esistenti->Locate(QStringLiteral("Anno;Serie;Numero"), QVariantList{anno, serie, numero}))
    errore(
        QStringLiteral("Documento già esistente con il numero impostato <%1/%2/%3>").arg(anno).arg(serie).arg(numero));
}

// ControllaTestaORC runs this check and ControllaTestaOFC does not: an offer's date is not held
// against the stock protocols.
void ControllaDataMagazzino(TDataSet* dsTesta, const std::function<void(const QString&)>& errore) {
  const DayNumber data = Giorno(dsTesta, QStringLiteral("DataDocumento"));
  if (!BMag().ControllaDataMovimento(data, true, true))
    errore(QStringLiteral("Data documento <%1> non valida, controllare i protocolli di magazzino.")
               .arg(TestoGiorno(data)));
}

// The article's supplier, note and warehouse on an offer or order row.
void CompletaRigoDaArticolo(int Tipo, TDataSet* dsTesta, TDataSet* dsRigo, bool gesFornitore, bool dsEstesa,
                            const QString& campoNote) {
  TDMIBase& base = Base();
  const QString prodotto = TestoCampo(dsRigo, QStringLiteral("IdProdotto"));
  TXlkTable* articoli = base.lkArticoli;
  // A row without article, or with an unknown one, leaves here before InModifica and is therefore
  // not touched at all.
  if (prodotto.isEmpty() || !articoli->Locate(QStringLiteral("IdProdotto"), prodotto)) return;
  InModifica(dsRigo);
  // A supplier given on the row is kept; the article's is copied only when suppliers are managed
  // and the field is blank.
  if (gesFornitore && TestoCampo(dsRigo, QStringLiteral("IdFornitore")).isEmpty())
    SetTestoSeEsiste(dsRigo, QStringLiteral("IdFornitore"), TestoCampo(articoli, QStringLiteral("IdFornitore")));
  // A nonzero FlNoteFisse keeps the article's notes, translated or not, off the row.
  const bool noteFisse = InteroCampo(articoli, QStringLiteral("FlNoteFisse")) != 0;
  // The target field depends on the document: the offers pass NoteVarie, the orders NoteOrdine. A
  // note already on the row is kept.
  if (TestoCampo(dsRigo, campoNote).isEmpty() && dsEstesa && !noteFisse)
    SetTesto(dsRigo, campoNote, TestoCampo(articoli, QStringLiteral("Note")));
  // Taken while the table still stands on the article found above; it is needed only at the end,
  // for the warehouse.
  const int magazzinoArticolo = InteroCampo(articoli, QStringLiteral("IdMagazzino"));
  const int lingua = InteroCampo(dsTesta, QStringLiteral("IdLingua"));
  // Translations are keyed by table name, article code and language, so the fixed text "Articoli"
  // is part of the key. Language 0 means none and skips the search.
  if (lingua > 0 && base.lkDescrLingua->Locate(QStringLiteral("Tabella;Codice;IdLingua"),
                                               QVariantList{QStringLiteral("Articoli"), prodotto, lingua})) {
    const QString nota = TestoCampo(base.lkDescrLingua, QStringLiteral("Note"));
    if (TestoCampo(dsRigo, campoNote).isEmpty() && dsEstesa && !noteFisse && !nota.isEmpty())
      SetTesto(dsRigo, campoNote, nota);
  }
  // Warehouse 0 counts as not given; any other value on the row is kept. The field itself is
  // handed over rather than its value, so that the call can write its choice on the row.
  if (InteroCampo(dsRigo, QStringLiteral("IdMagazzino")) == 0)
    Bbas().AssegnaMagazzinoRigo(Tipo, DatiUtenteCorrente().IdUtente, TestoCampo(dsTesta, QStringLiteral("IdCausale")),
                                0, 0, magazzinoArticolo, Campo(dsRigo, QStringLiteral("IdMagazzino")));
}

// An invoicing customer is a customer account.
void TipoClienteFatturazione(TDataSet* dsTesta) {
  // The type is added only beside an account code, only where the head has the field, and only
  // when it is blank. An existing type is kept.
  if (!TestoCampo(dsTesta, QStringLiteral("IdClienteFatt")).isEmpty() &&
      HaCampo(dsTesta, QStringLiteral("IdClienteFattTp")) &&
      TestoCampo(dsTesta, QStringLiteral("IdClienteFattTp")).isEmpty())
    SetTesto(dsTesta, QStringLiteral("IdClienteFattTp"), QStringLiteral("CL"));
}

// Day number 0 stands for no date. The head completions below give the head a delivery date first,
// falling back to the document date, so they must run before the rows are completed.
void DataConsegnaRigo(TDataSet* dsTesta, TDataSet* dsRigo) {
  if (Giorno(dsRigo, QStringLiteral("DataConsegna")) == 0) {
    InModifica(dsRigo);
    SetGiorno(dsRigo, QStringLiteral("DataConsegna"), Giorno(dsTesta, QStringLiteral("DataConsegna")));
  }
}

}  // namespace generadoc

namespace {

// The user's description for RefInterno, from the users table of the main
// window's connection.
QString DescrizioneUtente() {
  // The main window's connection is preferred and the session's DBLogon database is the fallback.
  // With neither, the description is empty and RefInterno stays blank.
  TXDatabase* db = nullptr;
  if (DMIBaseMainWindow()) db = DMIBaseMainWindow()->ConnessioneUtenti();
  if (!db) db = BRVSession().GetDatabaseByName(QStringLiteral("DBLogon"));
  if (!db) return QString();
  QSqlQuery q = db->ExecSQL(QStringLiteral("SELECT * FROM Utenti\nWHERE IdUtente = :IdUtente"),
                            {{QStringLiteral("IdUtente"), DatiUtenteCorrente().IdUtente}});
  // No matching user gives an empty text, not an error.
  return q.next() ? q.value(QStringLiteral("DsUtente")).toString() : QString();
}

}  // namespace

// ---------------------------------------------------------------- offers

bool TFXzqvAgentiDMGeneraDocumenti::CompletaTestaOFC(TDataSet* dsTesta, TDataSet* dsProto, QString& RifDoc,
                                                     bool AggScontiT) {
  // Cleared outside the step, so that a head that never reaches the numbering does not leave the
  // previous document's reference with the caller.
  RifDoc.clear();
  return Passo([&] {
    // The base result is kept and answered at the end. A false here does not stop the dates,
    // causal and number below from being filled in.
    const bool risultato = CompletaTestaBase(0, dsTesta, AggScontiT, false);
    if (TestoCampo(dsTesta, QStringLiteral("RefInterno")).isEmpty() && MainFormPresente())
      SetTesto(dsTesta, QStringLiteral("RefInterno"), DescrizioneUtente());
    // Read after the base completion; the delivery date, the validity and the month below all
    // derive from it.
    const DayNumber data = Giorno(dsTesta, QStringLiteral("DataDocumento"));
    if (Giorno(dsTesta, QStringLiteral("DataConsegna")) == 0) SetGiorno(dsTesta, QStringLiteral("DataConsegna"), data);
    // The validity counts from the document date: with NumDayVal at 30, an offer of day 45000 is
    // valid until day 45030. A validity already given is kept.
    if (Giorno(dsTesta, QStringLiteral("DataValidita")) == 0)
      SetGiorno(dsTesta, QStringLiteral("DataValidita"), data + NumDayVal);
    // Set every time from the document date, unlike the dates above, so a month already on the
    // head is replaced.
    SetIntero(dsTesta, QStringLiteral("Mese"), dateFromDayNumber(data).month());
    // Has to come before the numbering, because the causal decides the series and the series
    // decides the counter.
    CausaleDefault(dsTesta, Base().lkClienti, QStringLiteral("IdCausOfferta"), QStringLiteral("IdCausOffCli"));
    const QString causale = TestoCampo(dsTesta, QStringLiteral("IdCausale"));
    TXlkTable* causali = Base().lkCausOffCli;
    if (!causale.isEmpty() && causali->Locate(QStringLiteral("IdCausale"), causale)) {
      // The causal's series replaces the head's. It must be written before NumeraDocumento, which
      // reads Serie back from the head. With an unknown causal neither series nor number is
      // assigned and RifDoc stays empty.
      SetIntero(dsTesta, QStringLiteral("Serie"), InteroCampo(causali, QStringLiteral("Serie")));
      RifDoc = NumeraDocumento(tdOFC, dsTesta, dsProto);
    }
    return risultato;
  });
}

bool TFXzqvAgentiDMGeneraDocumenti::ControllaTestaOFC(TDataSet* dsTesta) {
  return Passo([&] {
    bool risultato = ControllaTestaBase(0, dsTesta);
    // Warns and marks the head as refused without throwing, so the remaining checks still run and
    // the user sees all the problems in one pass.
    auto errore = [&](const QString& testo) {
      Avviso(testo);
      risultato = false;
    };
    ControllaConto(dsTesta, QStringLiteral("IdCliente"), QStringLiteral("IdClienteTp"),
                   QStringLiteral("Codice cliente <%1> non valido"), errore);
    ControllaCausale(dsTesta, Base().lkCausOffCli, errore);
    ControllaNumero(dsTesta, SOfc().lkOfferteCliTeste, errore);
    return risultato;
  });
}

// The base completion has already computed the amounts when the supplier, notes, warehouse and
// delivery date are added. That order is sound because none of these enters the amounts.
bool TFXzqvAgentiDMGeneraDocumenti::CompletaRigoOFC(TDataSet* dsTesta, TDataSet* dsRigo, bool AssegnaPrezzo) {
  return Passo([&] {
    const bool risultato = CompletaRigoBase(tdOFC, 0, dsTesta, dsRigo, AssegnaPrezzo);
    CompletaRigoDaArticolo(tdOFC, dsTesta, dsRigo, GesFornitore, SOFC_FlImportaDSEstesa, QStringLiteral("NoteVarie"));
    DataConsegnaRigo(dsTesta, dsRigo);
    return risultato;
  });
}

bool TFXzqvAgentiDMGeneraDocumenti::ControllaRigoOFC(TDataSet* dsTesta, TDataSet* dsRigo) {
  return ControllaRigoBase(tdOFC, 0, dsTesta, dsRigo);
}

// Offers stop at the totals, whereas AggiornaDatiTestaORC goes on to the commitment movements.
bool TFXzqvAgentiDMGeneraDocumenti::AggiornaDatiTestaOFC(TDataSet* dsTesta) {
  return CalcolaTotaliTesta(tdOFC, dsTesta);
}

// Has an effect only on rows of articles sold by details, and must follow the storing of those
// details.
bool TFXzqvAgentiDMGeneraDocumenti::AggiornaDatiRigheOFC(TDataSet* dsTesta, TDataSet* dsRigo) {
  return AggiornaDatiRigheBase(tdOFC, dsTesta, dsRigo);
}

bool TFXzqvAgentiDMGeneraDocumenti::AggiornaDatiDettagliOFC(TDataSet* dsTesta, TDataSet* dsRigo,
                                                            TDataSet* dsDettaglio) {
  return AggiornaDatiDettagliBase(tdOFC, dsTesta, dsRigo, dsDettaglio);
}

// ---------------------------------------------------------------- orders

bool TFXzqvAgentiDMGeneraDocumenti::CompletaTestaORC(TDataSet* dsTesta, TDataSet* dsProto, QString& RifDoc,
                                                     bool AggScontiT) {
  RifDoc.clear();
  return Passo([&] {
    // The last argument is true here and false for offers; the result is again held back until the
    // whole head is filled in.
    const bool risultato = CompletaTestaBase(0, dsTesta, AggScontiT, true);
    // Stored as not suspended; with suspended orders managed, approved now.
    SetIntero(dsTesta, QStringLiteral("FlSospeso"), 0);
    // The approval carries the current user and the session's date, which can differ from the
    // document date.
    if (Configurazione(Database()).SORC01()->FlOrdiniSospesi()) {
      SetIntero(dsTesta, QStringLiteral("IdOpeApprovazione"), DatiUtenteCorrente().IdUtente);
      SetGiorno(dsTesta, QStringLiteral("DataApprovazione"), dayNumberFromDate(DatiUtenteCorrente().Data));
    }
    TXlkTable* clienti = Base().lkClienti;
    const QString cliente = TestoCampo(dsTesta, QStringLiteral("IdCliente"));
    // The customer's own invoicing account is only a proposal: one already on the head is kept. If
    // the customer has none either, the field stays blank.
    if (TestoCampo(dsTesta, QStringLiteral("IdClienteFatt")).isEmpty() && !cliente.isEmpty() &&
        clienti->Locate(QStringLiteral("IdConto"), cliente))
      SetTesto(dsTesta, QStringLiteral("IdClienteFatt"), TestoCampo(clienti, QStringLiteral("IdClienteFatt")));
    // Must follow the copy above, since the type is added only when there is a code. Run earlier,
    // a code taken from the customer would have no type when ControllaTestaORC tests the pair.
    TipoClienteFatturazione(dsTesta);
    const DayNumber data = Giorno(dsTesta, QStringLiteral("DataDocumento"));
    if (Giorno(dsTesta, QStringLiteral("DataConsegna")) == 0) SetGiorno(dsTesta, QStringLiteral("DataConsegna"), data);
    SetIntero(dsTesta, QStringLiteral("Mese"), dateFromDayNumber(data).month());
    CausaleDefault(dsTesta, clienti, QStringLiteral("IdCausOrdine"), QStringLiteral("IdCausOrdCli"));
    const QString causale = TestoCampo(dsTesta, QStringLiteral("IdCausale"));
    TXlkTable* causali = Base().lkCausOrdCli;
    if (!causale.isEmpty() && causali->Locate(QStringLiteral("IdCausale"), causale)) {
      // Order type and series both come from the causal and replace what the head had; the series
      // must be there before the number is taken.
      SetTesto(dsTesta, QStringLiteral("IdTipoOrdine"), TestoCampo(causali, QStringLiteral("IdTipoOrdine")));
      SetIntero(dsTesta, QStringLiteral("Serie"), InteroCampo(causali, QStringLiteral("Serie")));
      RifDoc = NumeraDocumento(tdORC, dsTesta, dsProto);
    }
    return risultato;
  });
}

bool TFXzqvAgentiDMGeneraDocumenti::ControllaTestaORC(TDataSet* dsTesta) {
  return Passo([&] {
    bool risultato = ControllaTestaBase(0, dsTesta);
    auto errore = [&](const QString& testo) {
      Avviso(testo);
      risultato = false;
    };
    ControllaConto(dsTesta, QStringLiteral("IdCliente"), QStringLiteral("IdClienteTp"),
                   QStringLiteral("Codice cliente <%1> non valido"), errore);
    // Placed between the account and causal checks; like the others it only adds a message and
    // lets the next ones run.
    ControllaDataMagazzino(dsTesta, errore);
    ControllaCausale(dsTesta, Base().lkCausOrdCli, errore);
    ControllaNumero(dsTesta, SOrc().lkOrdiniCliTeste, errore);
    // The invoicing customer is optional: a blank one passes, a given one is tested like the
    // customer, at the same document date.
    if (!TestoCampo(dsTesta, QStringLiteral("IdClienteFatt")).isEmpty())
      ControllaConto(dsTesta, QStringLiteral("IdClienteFatt"), QStringLiteral("IdClienteFattTp"),
                     QStringLiteral("Codice cliente di fatturazione non valido <%1>"), errore);
    return risultato;
  });
}

bool TFXzqvAgentiDMGeneraDocumenti::CompletaRigoORC(TDataSet* dsTesta, TDataSet* dsRigo, bool AssegnaPrezzo) {
  return Passo([&] {
    const bool risultato = CompletaRigoBase(tdORC, 0, dsTesta, dsRigo, AssegnaPrezzo);
    CompletaRigoDaArticolo(tdORC, dsTesta, dsRigo, GesFornitore, SORC_FlImportaDSEstesa, QStringLiteral("NoteOrdine"));
    const QString causale = TestoCampo(dsTesta, QStringLiteral("IdCausale"));
    TXlkTable* causali = Base().lkCausOrdCli;
    // FlImpegnato follows the causal even if the row already had a value. Without a known causal
    // the row keeps its own.
    if (!causale.isEmpty() && causali->Locate(QStringLiteral("IdCausale"), causale)) {
      InModifica(dsRigo);
      SetIntero(dsRigo, QStringLiteral("FlImpegnato"), InteroCampo(causali, QStringLiteral("FlImpegnato")));
    }
    DataConsegnaRigo(dsTesta, dsRigo);
    return risultato;
  });
}

bool TFXzqvAgentiDMGeneraDocumenti::ControllaRigoORC(TDataSet* dsTesta, TDataSet* dsRigo) {
  return ControllaRigoBase(tdORC, 0, dsTesta, dsRigo);
}

bool TFXzqvAgentiDMGeneraDocumenti::AggiornaDatiTestaORC(TDataSet* dsTesta) {
  // Totals come first; if they fail, the commitment movements are not touched.
  if (!CalcolaTotaliTesta(tdORC, dsTesta)) return false;
  // The movements are found through the order's key, so the head must already have its
  // KOrdiniCliT.
  return Passo([&] { return AggiornaMovImpegno(tdORC, InteroCampo(dsTesta, QStringLiteral("KOrdiniCliT")), -1); });
}

bool TFXzqvAgentiDMGeneraDocumenti::AggiornaDatiRigheORC(TDataSet* dsTesta, TDataSet* dsRigo) {
  return AggiornaDatiRigheBase(tdORC, dsTesta, dsRigo);
}

// The shared method does no work and answers true; rows with details are brought up to date by
// AggiornaDatiRigheORC.
bool TFXzqvAgentiDMGeneraDocumenti::AggiornaDatiDettagliORC(TDataSet* dsTesta, TDataSet* dsRigo,
                                                            TDataSet* dsDettaglio) {
  return AggiornaDatiDettagliBase(tdORC, dsTesta, dsRigo, dsDettaglio);
}
