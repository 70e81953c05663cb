// The steps of delivery notes (kind 0), to a customer or, with IdClienteTp
// "FO", to a supplier; and the row steps invoices share with them.

#include "agents/import/XzqvAgentiDMGeneraDocumenti.Support.h"
#include "agents/import/XzqvAgentiDMGeneraDocumenti.h"

#include "erp/base/Amounts.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/TipiRigoDoc.h"
#include "erp/documents/DMI_SBas.h"
#include "erp/documents/DMI_SVen.h"
#include "erp/stock/DMI_BMag.h"
#include "erp/stock/StockDocumentMovements.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/data/XlkTable.h"
#include "framework/controls/KFormati.h"
#include "framework/shell/KMessages.h"

#include <QSqlQuery>

using namespace generadoc;

namespace generadoc {

// The case is ignored, so "fo" counts as a supplier too; every other value, an empty one included,
// makes the note a customer's. The row steps ask both the row and the head, and one "FO" is
// enough.
bool DDTFornitore(TDataSet* ds) {
  return TestoCampo(ds, QStringLiteral("IdClienteTp")).compare(QLatin1String("FO"), Qt::CaseInsensitive) == 0;
}

// The transport date and time of a causal that starts the transport.
void DataTrasporto(TDataSet* dsTesta) {
  // A transport date already on the head leaves both the date and the time untouched, so a start
  // given by the device is kept. Day zero stands for no date.
  if (Giorno(dsTesta, QStringLiteral("DataTrasporto")) != 0) return;
  SetGiorno(dsTesta, QStringLiteral("DataTrasporto"), Giorno(dsTesta, QStringLiteral("DataDocumento")));
  // hours.minutes, stored as the time of day
  const long double ora = OraCorrente();
  // For 14.35 the whole part gives 14 hours and the rest, 0.35 * 100, gives 35 minutes; the stored
  // value is (14 * 60 + 35) / 1440, about 0.6076 of a day.
  const int ore = static_cast<int>(ora);
  // The rounding to no decimals has to come before the cast: 0.35 has no exact binary form, and a
  // product of 34.999... would be cut to 34.
  const int minuti = static_cast<int>(ArrotondaValore(0, (ora - ore) * 100));
  SetGiorno(dsTesta, QStringLiteral("OraTrasporto"), (ore * 60 + minuti) / 1440.0);
}

// Reports a transport that starts before the document's day. A head without a transport date
// passes, since the date is filled only for causals that ask for it.
void ControllaDataTrasporto(TDataSet* dsTesta, const std::function<void(const QString&)>& errore) {
  const DayNumber trasporto = Giorno(dsTesta, QStringLiteral("DataTrasporto"));
  const DayNumber data = Giorno(dsTesta, QStringLiteral("DataDocumento"));
  // The casts drop the time of day, so only whole days count: 45000.25 against 45000.75 is the
  // same day and passes, 44999.9 against 45000 is refused.
  if (trasporto != 0 && static_cast<long long>(trasporto) < static_cast<long long>(data))
    errore(QStringLiteral("La data di inizio trasporto <%1> non può essere inferiore alla data del documento <%2>")
               .arg(TestoGiorno(trasporto), TestoGiorno(data)));
}

// A warehouse not admitted for the causal (an information that fails the check).
void ControllaMagazzinoSpedizione(TXDatabase& db, int tipoDoc, TDataSet* dsTesta, TDataSet* dsRigo,
                                  const std::function<void(const QString&)>& informazione) {
  // MagSpedizione acts as a list of admitted warehouses for each pair of document kind and causal;
  // a pair without rows there has no restriction.
  const QString causale = TestoCampo(dsTesta, QStringLiteral("IdCausale"));
  // Bound values, one text: a run keeps the answer (every row asks).
  const QList<sqlrows::SqlRow> ammessi = sqlrows::AllRows(
      db,
      QStringLiteral("SELECT IdMagazzino FROM MagSpedizione WHERE FlTipoDoc = :FlTipoDoc AND IdCausale = :IdCausale"),
      {{QStringLiteral("FlTipoDoc"), tipoDoc}, {QStringLiteral("IdCausale"), causale}});
  // Two flags are needed to tell a causal without a list from one whose list lacks this warehouse;
  // only the second is reported.
  bool righe = false, ammesso = false;
  const int magazzino = InteroCampo(dsRigo, QStringLiteral("IdMagazzino"));
  for (const sqlrows::SqlRow& r : ammessi) {
    righe = true;
    if (r.Int(QStringLiteral("IdMagazzino")) == magazzino) ammesso = true;
  }
  // With warehouses 1 and 3 listed, a row on 2 is reported; with nothing listed, the same row
  // passes.
  if (righe && !ammesso)
    informazione(QStringLiteral("Codice magazzino <%1> non ammesso per la causale <%2>").arg(magazzino).arg(causale));
}

// A lot given on the row must exist when its stock causal asks for it.
void ControllaPartita(TDataSet* dsRigo, const QString& causaleMaga, const std::function<void(const QString&)>& errore) {
  // Without a configuration store the level is 0. Any level below 2 skips the check altogether,
  // and the lot on the row is not looked at.
  const int gesPartite = XZT4Config ? XZT4Config->BMAG01()->FlGesPartite() : 0;
  if (gesPartite < 2) return;
  TXlkTable* causali = Base().lkCausMagaz;
  int flag = 0;
  if (!causaleMaga.isEmpty() && causali->Locate(QStringLiteral("IdCausale"), causaleMaga)) {
    flag = InteroCampo(causali, QStringLiteral("FlPartita"));
    // Copied out before the next Locate, which moves this same lookup to the counterpart causal.
    const QString contropartita = TestoCampo(causali, QStringLiteral("IdContropartita"));
    // A class 4 causal with no lot flag of its own takes the flag of its counterpart. If the
    // counterpart is not found, the flag stays 0 and the lot is not checked.
    if (flag == 0 && InteroCampo(causali, QStringLiteral("FlClasse")) == 4 && !contropartita.isEmpty() &&
        causali->Locate(QStringLiteral("IdCausale"), contropartita))
      flag = InteroCampo(causali, QStringLiteral("FlPartita"));
  }
  const QString partita = TestoCampo(dsRigo, QStringLiteral("Partita"));
  const QString prodotto = TestoCampo(dsRigo, QStringLiteral("IdProdotto"));
  // Only flag 2 demands an existing lot, and an empty lot passes even then. The lot is searched
  // together with the article, so the same lot code under another article does not count. When the
  // lot lookup has not been created, the lot counts as not existing.
  if (!partita.isEmpty() && flag == 2 &&
      !(BMag().lkPartiteMaga &&
        BMag().lkPartiteMaga->Locate(QStringLiteral("Partita;IdProdotto"), QVariantList{partita, prodotto})))
    errore(QStringLiteral("La partita di magazzino <%1> non esiste per il prodotto <%2>").arg(partita, prodotto));
}

// Notes, warehouse and row type of a delivery-note (0) or invoice (1) row
// from its article; answers whether the article was found.
bool CompletaRigoVendita(int Tipo, TDataSet* dsTesta, TDataSet* dsRigo, int magSpedizione, bool dsEstesa,
                         int tipoRigoPS, const QString& campoNote) {
  // Works by filling gaps: note and warehouse are written only where the row has none, so what
  // came with the row wins. An empty or unknown article code answers false before the row is put
  // in edit.
  TDMIBase& base = Base();
  TXlkTable* articoli = base.lkArticoli;
  const QString prodotto = TestoCampo(dsRigo, QStringLiteral("IdProdotto"));
  if (prodotto.isEmpty() || !articoli->Locate(QStringLiteral("IdProdotto"), prodotto)) return false;
  InModifica(dsRigo);
  // The article's values are copied here, so the steps below do not depend on where the lookup
  // stands after other calls have used it.
  const bool noteFisse = InteroCampo(articoli, QStringLiteral("FlNoteFisse")) != 0;
  const QString note = TestoCampo(articoli, QStringLiteral("Note"));
  const int magArticolo = InteroCampo(articoli, QStringLiteral("IdMagazzino"));
  const int tipoCarico = InteroCampo(articoli, QStringLiteral("FlTipoCarico"));
  if (TestoCampo(dsRigo, campoNote).isEmpty() && dsEstesa && !noteFisse) SetTesto(dsRigo, campoNote, note);
  const int lingua = InteroCampo(dsTesta, QStringLiteral("IdLingua"));
  if (lingua > 0 && base.lkDescrLingua->Locate(QStringLiteral("Tabella;Codice;IdLingua"),
                                               QVariantList{QStringLiteral("Articoli"), prodotto, lingua})) {
    const QString tradotta = TestoCampo(base.lkDescrLingua, QStringLiteral("Note"));
    if (TestoCampo(dsRigo, campoNote).isEmpty() && dsEstesa && !noteFisse && !tradotta.isEmpty())
      SetTesto(dsRigo, campoNote, tradotta);
  }
  // Zero means that no warehouse was chosen yet. The candidates passed are the causal's shipping
  // warehouse and the article's own; the result goes straight into the row's field, which is why
  // the row must already be in edit.
  if (InteroCampo(dsRigo, QStringLiteral("IdMagazzino")) == 0)
    Bbas().AssegnaMagazzinoRigo(Tipo, DatiUtenteCorrente().IdUtente, TestoCampo(dsTesta, QStringLiteral("IdCausale")),
                                0, magSpedizione, magArticolo, Campo(dsRigo, QStringLiteral("IdMagazzino")));
  // Only there to receive the list that TrovaTipoRigoProdotto fills; it is not used afterwards.
  QString elenco;
  // The type changes only while the row still has the default product type of this document kind,
  // so a type chosen on purpose survives. An article with FlTipoCarico 10 switches the row to
  // tipoRigoPS, one with 9 does not; a tipoRigoPS of 0 turns the step off.
  if (tipoRigoPS != 0 &&
      InteroCampo(dsRigo, QStringLiteral("TipoRigo")) == TrovaTipoRigoProdotto(Tipo, QString(), elenco) &&
      tipoCarico >= 10)
    SetIntero(dsRigo, QStringLiteral("TipoRigo"), tipoRigoPS);
  return true;
}

void DateCompetenzaRigo(int gesDateComp, TDataSet* dsTesta, TDataSet* dsRigo) {
  // One missing date is enough to go on; only a row that has both is left alone, and then it is
  // not even put in edit.
  if (Giorno(dsRigo, QStringLiteral("DataInizioComp")) != 0 && Giorno(dsRigo, QStringLiteral("DataFineComp")) != 0)
    return;
  InModifica(dsRigo);
  SBas().AssegnaDateCompetenzaRigoDoc(gesDateComp, dsTesta, dsRigo, 0);
}

// The stock movement of one delivery-note (0) or invoice (1) row: the first
// stock-moving row of the document takes the stock protocol and makes the
// movement head, every one its movement row.
bool MovimentaRigo(TFXzqvAgentiDMGeneraDocumenti& engine, int Tipo, TDataSet* dsTesta, TDataSet* dsRigo,
                   bool flDettCosti) {
  // An unusable causal is answered with a message and false, while failures of the stock calls
  // further down throw XException. A caller has to handle both ways out.
  TXlkTable* causali = Tipo == 0 ? Base().lkCausBolleCli : Base().lkCausFattCli;
  const QString causale = TestoCampo(dsTesta, QStringLiteral("IdCausale"));
  if (causale.isEmpty() || !causali->Locate(QStringLiteral("IdCausale"), causale)) {
    MostraMessaggio(QStringLiteral("Causale documento non valida <") + causale + QStringLiteral(">"), mtWarning,
                    {mbOK});
    return false;
  }
  const QString causaleMaga = TestoCampo(causali, QStringLiteral("IdCausaleMaga"));
  // A causal without a stock causal moves no stock: this is success, and no protocol is taken.
  if (causaleMaga.isEmpty()) return true;
  const TTipoRigoDoc* tr = TrovaTipoRigoDoc(Tipo, QString(), InteroCampo(dsRigo, QStringLiteral("TipoRigo")));
  // Rows whose type is unknown or is not a product are also a success without movement. They must
  // leave before the protocol step, or a descriptive row would open a movement head with nothing
  // to move.
  if (!tr || !tr->FlProdotto) return true;
  // A zero protocol on the head marks the first stock-moving row. In a document with a text row
  // and two product rows, the text row has left above, the first product row makes the movement
  // head, and the second finds the protocol set and adds only its own row. All rows must therefore
  // be passed with the same dsTesta.
  if (InteroCampo(dsTesta, QStringLiteral("ProtMagazzino")) == 0) {
    InModifica(dsTesta);
    if (!BMag().GetProtocolloMagazzino(Tipo, dsTesta))
      throw XException(QStringLiteral("Errore in aggiornamenti protocolli di magazzino"));
    TFXzqvAgentiDMGeneraDocumenti::RiapriVuota(engine.TRSMovMagT);
    const int magRigo = InteroCampo(dsRigo, QStringLiteral("IdMagazzino"));
    const int arrivo = InteroCampo(dsTesta, QStringLiteral("IdMagArrivo"));
    // Without an arrival warehouse on the head, the row's own is used for both ends: row 5 and
    // arrival 0 give 5 and 5, row 5 and arrival 7 give 5 and 7.
    if (!BMag().GeneraTestaMovMagazzino(2, Tipo, causaleMaga, dsTesta, engine.TRSMovMagT, magRigo,
                                        arrivo != 0 ? arrivo : magRigo))
      throw XException(QStringLiteral("Errore in inserimento testa movimento di magazzino"));
  }
  // These two are emptied for every row, unlike TRSMovMagT above, which is reopened only when a
  // new movement head is made and so keeps the head for the rows that follow.
  TFXzqvAgentiDMGeneraDocumenti::RiapriVuota(engine.TRSMovMag);
  TFXzqvAgentiDMGeneraDocumenti::RiapriVuota(engine.TRSEsistenzeArt);
  const QString chiave = Tipo == 0 ? QStringLiteral("KBolleCliT") : QStringLiteral("KFattCliT");
  // The serial numbers are passed only when rows handle them and this document has some; otherwise
  // the stock routine gets null. The document is found by its own key field, which differs between
  // delivery notes and invoices.
  TDataSet* matricole = engine.GesMatricoleRighe() && engine.EsistonoMatricole(Tipo, InteroCampo(dsTesta, chiave))
                            ? engine.TavoMatricoleCDS
                            : nullptr;
  const QString voceMerce = XZT4Config ? XZT4Config->SVEN01()->IdCostoMerce() : QString();
  if (!BMag().GeneraMovimentoMagazzino(2, Tipo, causaleMaga, voceMerce, flDettCosti, dsTesta, dsRigo, engine.TRSMovMag,
                                       engine.TRSEsistenzeArt, engine.TRSPartiteMaga, engine.TRSMovMagD,
                                       engine.TRSQAppo, matricole))
    throw XException(QStringLiteral("Errore in generazione magazzino"));
  return true;
}

}  // namespace generadoc

bool TFXzqvAgentiDMGeneraDocumenti::CompletaTestaDDT(TDataSet* dsTesta, TDataSet* dsProto, QString& RifDoc,
                                                     bool AggScontiT) {
  // Cleared before anything can fail, so the caller never sees the reference of an earlier
  // document. It is filled only if the causal is found, because numbering takes place in that
  // branch.
  RifDoc.clear();
  return Passo([&] {
    TDMIBase& base = Base();
    const bool fornitore = DDTFornitore(dsTesta);
    const int tipoCF = fornitore ? 2 : 0;
    TXlkTable* controparti = fornitore ? base.lkFornitori : base.lkClienti;
    // This is the only result the method answers. A missing causal does not turn it false here;
    // ControllaTestaDDT reports that later.
    const bool risultato = CompletaTestaBase(tipoCF, dsTesta, AggScontiT, true);
    const QString conto = TestoCampo(dsTesta, QStringLiteral("IdCliente"));
    // On a supplier note IdCliente holds a supplier's account, so the billing customer is looked
    // up for customers only, and only when the head names none.
    if (!fornitore && TestoCampo(dsTesta, QStringLiteral("IdClienteFatt")).isEmpty() && !conto.isEmpty() &&
        controparti->Locate(QStringLiteral("IdConto"), conto))
      SetTesto(dsTesta, QStringLiteral("IdClienteFatt"), TestoCampo(controparti, QStringLiteral("IdClienteFatt")));
    if (!fornitore) TipoClienteFatturazione(dsTesta);
    const DayNumber data = Giorno(dsTesta, QStringLiteral("DataDocumento"));
    SetIntero(dsTesta, QStringLiteral("Mese"), dateFromDayNumber(data).month());
    // Has to run before the causal is read below, since numbering, series and arrival warehouse
    // all depend on it.
    CausaleDefault(dsTesta, controparti, QStringLiteral("IdCausBolla"),
                   fornitore ? QStringLiteral("IdCausBollaLav") : QStringLiteral("IdCausBollaCli"));
    const QString causale = TestoCampo(dsTesta, QStringLiteral("IdCausale"));
    TXlkTable* causali = base.lkCausBolleCli;
    if (!causale.isEmpty() && causali->Locate(QStringLiteral("IdCausale"), causale)) {
      // The series is written before NumeraDocumento receives the head. The causal's other values
      // are copied out first, so numbering may move the lookup without effect on the steps after
      // it.
      SetIntero(dsTesta, QStringLiteral("Serie"), InteroCampo(causali, QStringLiteral("Serie")));
      const int magDestino = InteroCampo(causali, QStringLiteral("IdMagDestino"));
      const bool lavorazione = InteroCampo(causali, QStringLiteral("FlLavorazione")) != 0;
      const bool trasferimento = InteroCampo(causali, QStringLiteral("FlTrasferimento")) != 0;
      const bool partenza = InteroCampo(causali, QStringLiteral("FlDataPartenza")) != 0;
      RifDoc = NumeraDocumento(tdDDT, dsTesta, dsProto);
      if (InteroCampo(dsTesta, QStringLiteral("IdMagArrivo")) == 0)
        SetIntero(dsTesta, QStringLiteral("IdMagArrivo"), magDestino);
      // Last source for the arrival warehouse, after the head and the causal: the party's own
      // warehouse with the lowest number. With 7 and 12 it takes 7; with none the field stays 0,
      // which ControllaTestaDDT refuses for a transfer.
      if (lavorazione && trasferimento && InteroCampo(dsTesta, QStringLiteral("IdMagArrivo")) == 0) {
        TXDatabase& db = Database();
        QSqlQuery q =
            db.ExecSQL(QStringLiteral("SELECT IdMagazzino FROM Magazzini\n") +
                       (fornitore ? QStringLiteral("WHERE IdFornitore = ") : QStringLiteral("WHERE IdCliente = ")) +
                       Letterale(db, conto) + QStringLiteral("\nORDER BY IdMagazzino"));
        if (q.next()) SetIntero(dsTesta, QStringLiteral("IdMagArrivo"), q.value(0).toInt());
      }
      if (partenza) DataTrasporto(dsTesta);
    }
    // down payment date
    const int decValore = FormatiApplicazione().GetDecimali(fnValoreIT);
    // The amount is compared at the decimals of the currency format: with two decimals, 0.001
    // counts as no down payment and gets no date.
    if (ConfrontaValori(decValore, NumeroCampo(dsTesta, QStringLiteral("Acconto")), 0) != 0 &&
        Giorno(dsTesta, QStringLiteral("DataAcconto")) == 0)
      SetGiorno(dsTesta, QStringLiteral("DataAcconto"), data);
    // competence dates
    if (Giorno(dsTesta, QStringLiteral("DataInizioComp")) == 0 ||
        Giorno(dsTesta, QStringLiteral("DataFineComp")) == 0) {
      // With GesDateComp 1 only the missing date is computed and the given one is kept. With any
      // other value an incomplete pair is emptied: a start without an end becomes no dates at all.
      // A complete pair does not reach this point.
      if (GesDateComp == 1) {
        if (Giorno(dsTesta, QStringLiteral("DataInizioComp")) == 0)
          SetGiorno(dsTesta, QStringLiteral("DataInizioComp"), SBas().DataCompetenzaDoc(0, data, dsTesta));
        if (Giorno(dsTesta, QStringLiteral("DataFineComp")) == 0)
          SetGiorno(dsTesta, QStringLiteral("DataFineComp"), SBas().DataCompetenzaDoc(1, data, dsTesta));
      } else {
        SetGiorno(dsTesta, QStringLiteral("DataInizioComp"), 0);
        SetGiorno(dsTesta, QStringLiteral("DataFineComp"), 0);
      }
    }
    return risultato;
  });
}

// Runs through all the checks instead of stopping at the first failure, so the user gets every
// message of a head in one pass.
bool TFXzqvAgentiDMGeneraDocumenti::ControllaTestaDDT(TDataSet* dsTesta) {
  return Passo([&] {
    TDMIBase& base = Base();
    const bool fornitore = DDTFornitore(dsTesta);
    bool risultato = ControllaTestaBase(fornitore ? 2 : 0, dsTesta);
    auto errore = [&](const QString& testo) {
      Avviso(testo);
      risultato = false;
    };
    const int flagTest = FlagTestConto(tdDDT, false);
    ControllaConto(dsTesta, QStringLiteral("IdCliente"), QStringLiteral("IdClienteTp"),
                   QStringLiteral("Codice cliente <%1> non valido"), errore, flagTest);
    ControllaDataMagazzino(dsTesta, errore);
    const QString causale = TestoCampo(dsTesta, QStringLiteral("IdCausale"));
    TXlkTable* causali = base.lkCausBolleCli;
    const bool trovata = !causale.isEmpty() && causali->Locate(QStringLiteral("IdCausale"), causale);
    if (!trovata) errore(QStringLiteral("Causale documento non valida <") + causale + QStringLiteral(">"));
    ControllaNumero(dsTesta, SVen().lkBolleCliTeste, errore);
    // Located again because ControllaNumero has run in between; the fields below must come from
    // this causal wherever the lookup was left.
    if (trovata && causali->Locate(QStringLiteral("IdCausale"), causale)) {
      const int anagrafica = InteroCampo(causali, QStringLiteral("TipoAnagrafica"));
      const bool trasferimento = InteroCampo(causali, QStringLiteral("FlTrasferimento")) != 0;
      // TipoAnagrafica 0 belongs to customers and any other value to suppliers; a causal of one
      // side on a note of the other is refused.
      if ((!fornitore && anagrafica != 0) || (fornitore && anagrafica == 0))
        errore(QStringLiteral("Causale documento <%1> non coerente").arg(causale));
      // Shown as information rather than a warning, yet it fails the head all the same.
      if (trasferimento && InteroCampo(dsTesta, QStringLiteral("IdMagArrivo")) == 0) {
        Informazione(QStringLiteral("Magazzino di destinazione non presente"));
        risultato = false;
      }
    }
    const int arrivo = InteroCampo(dsTesta, QStringLiteral("IdMagArrivo"));
    // Zero means no arrival warehouse and is accepted here; any other number must exist, even if
    // the causal makes no transfer.
    if (arrivo != 0 && !base.lkMagazzini->Locate(QStringLiteral("IdMagazzino"), arrivo))
      errore(QStringLiteral("Magazzino di destinazione non esistente <%1>").arg(arrivo));
    ControllaDataTrasporto(dsTesta, errore);
    if (!TestoCampo(dsTesta, QStringLiteral("IdClienteFatt")).isEmpty())
      ControllaConto(dsTesta, QStringLiteral("IdClienteFatt"), QStringLiteral("IdClienteFattTp"),
                     QStringLiteral("Codice cliente di fatturazione non valido <%1>"), errore, flagTest);
    const int decValore = FormatiApplicazione().GetDecimali(fnValoreIT);
    const DayNumber acconto = Giorno(dsTesta, QStringLiteral("DataAcconto"));
    const DayNumber data = Giorno(dsTesta, QStringLiteral("DataDocumento"));
    // A down payment without a date passes, and so does one dated the same day, since only whole
    // days are compared.
    if (ConfrontaValori(decValore, NumeroCampo(dsTesta, QStringLiteral("Acconto")), 0) != 0 && acconto != 0 &&
        static_cast<long long>(acconto) < static_cast<long long>(data))
      errore(QStringLiteral("Data di registrazione acconto <%1> inferiore alla data documento <%2>")
                 .arg(TestoGiorno(acconto), TestoGiorno(data)));
    return risultato;
  });
}

bool TFXzqvAgentiDMGeneraDocumenti::CompletaRigoDDT(TDataSet* dsTesta, TDataSet* dsRigo, bool AssegnaPrezzo) {
  return Passo([&] {
    const bool fornitore = DDTFornitore(dsRigo) || DDTFornitore(dsTesta);
    const bool risultato = CompletaRigoBase(tdDDT, fornitore ? 2 : 0, dsTesta, dsRigo, AssegnaPrezzo);
    TXlkTable* causali = Base().lkCausBolleCli;
    const QString causale = TestoCampo(dsTesta, QStringLiteral("IdCausale"));
    int magSpedizione = 0;
    // Both start true so that a row whose causal is not found keeps its price: the zeroing below
    // needs both to be false.
    bool fatturato = true, prezzato = true;
    if (!causale.isEmpty() && causali->Locate(QStringLiteral("IdCausale"), causale)) {
      magSpedizione = InteroCampo(causali, QStringLiteral("IdMagSpedizione"));
      fatturato = InteroCampo(causali, QStringLiteral("FlGeneraFattura")) == 1;
      prezzato = InteroCampo(causali, QStringLiteral("FlGesPrezzo")) == 1;
    }
    // The answer is ignored on purpose of the result: an article that is not found leaves the row
    // as it is and does not make this step fail.
    CompletaRigoVendita(tdDDT, dsTesta, dsRigo, magSpedizione, SVEN_FlImportaDSEstesa, TipoRigoPS,
                        QStringLiteral("Note01"));
    // Must follow CompletaRigoBase, which may just have assigned a price. Only the value 1 of the
    // causal's two flags counts as yes, so a supplier note whose flags are 0 and 2 also gets a
    // zero price.
    if (fornitore && !fatturato && !prezzato) {
      InModifica(dsRigo);
      SetValore(dsRigo, QStringLiteral("Prezzo"), 0);
    }
    DateCompetenzaRigo(GesDateComp, dsTesta, dsRigo);
    return risultato;
  });
}

bool TFXzqvAgentiDMGeneraDocumenti::ControllaRigoDDT(TDataSet* dsTesta, TDataSet* dsRigo) {
  return Passo([&] {
    const bool fornitore = DDTFornitore(dsRigo) || DDTFornitore(dsTesta);
    bool risultato = ControllaRigoBase(tdDDT, fornitore ? 2 : 0, dsTesta, dsRigo);
    auto errore = [&](const QString& testo) {
      Avviso(testo);
      risultato = false;
    };
    // Differs from errore only in how the text is shown; both make the row fail.
    auto informazione = [&](const QString& testo) {
      Informazione(testo);
      risultato = false;
    };
    // With warehouse type 2 the list of admitted warehouses is not consulted at all.
    if (Configurazione(Database()).BBAS01()->FlTipoMagazzini() != 2)
      ControllaMagazzinoSpedizione(Database(), 0, dsTesta, dsRigo, informazione);
    const QString causale = TestoCampo(dsTesta, QStringLiteral("IdCausale"));
    // Stays empty when the causal is not found; ControllaPartita then has no stock causal to ask
    // and accepts any lot.
    QString causaleMaga;
    if (!causale.isEmpty() && Base().lkCausBolleCli->Locate(QStringLiteral("IdCausale"), causale))
      causaleMaga = TestoCampo(Base().lkCausBolleCli, QStringLiteral("IdCausaleMaga"));
    ControllaPartita(dsRigo, causaleMaga, errore);
    return risultato;
  });
}

bool TFXzqvAgentiDMGeneraDocumenti::AggiornaDatiTestaDDT(TDataSet* dsTesta) {
  return CalcolaTotaliTesta(tdDDT, dsTesta);
}

bool TFXzqvAgentiDMGeneraDocumenti::AggiornaDatiRigheDDT(TDataSet* dsTesta, TDataSet* dsRigo) {
  const bool risultato = AggiornaDatiRigheBase(tdDDT, dsTesta, dsRigo);
  // Runs even if the update before it answered false, as its result is joined only at the end.
  // Whoever calls this must undo the stock movement too when the answer is false.
  const bool movimento = Passo([&] { return MovimentaRigo(*this, tdDDT, dsTesta, dsRigo, FlDettCosti); });
  return risultato && movimento;
}

bool TFXzqvAgentiDMGeneraDocumenti::AggiornaDatiDettagliDDT(TDataSet* dsTesta, TDataSet* dsRigo,
                                                            TDataSet* dsDettaglio) {
  return AggiornaDatiDettagliBase(tdDDT, dsTesta, dsRigo, dsDettaglio);
}
