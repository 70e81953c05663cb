/*
 * Turns business documents into stock movements: a header per document and, for each document row
 * that moves stock, one movement row or a mirrored pair, with the effects on levels, parcels,
 * project stock, batch balances, costs and serials. The header call comes first and empties a
 * shared context, which the rows then fill and reuse for as long as the head values stay the same.
 * Operation 1 rewrites, 3 deletes and the rest add; an earlier row is reversed while it still
 * holds its old values, and only then changed or removed. The inner steps report failure by
 * throwing, and the module's methods run them under EsitoRegola with a handler that cancels
 * pending edits and shows the text.
 */
#include "erp/stock/StockDocumentMovements.h"

#include "erp/base/Amounts.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/TipiRigoDoc.h"
#include "erp/base/VatTables.h"
#include "erp/stock/DMI_BMag.h"
#include "erp/stock/DMI_BMat.h"
#include "erp/stock/StockHelpers.h"
#include "erp/stock/StockMessages.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"

#include <QDate>
#include <QPointer>
#include <QSqlQuery>
#include <cmath>
#include <memory>
#include <optional>
#include <QHash>

using namespace sqlrows;

namespace {

using stockhelpers::Annulla;
using stockhelpers::Avviso;
using stockhelpers::DataTesto;
using stockhelpers::Dec;
using stockhelpers::Giorno;
using stockhelpers::Magazzino;
using stockhelpers::Matricole;
using stockhelpers::MatricoleGestite;
using stockhelpers::Pronta;
using stockhelpers::ScriviGiorno;
using stockhelpers::ScriviValore;
using stockhelpers::Zero;

// Writes a field when the target has it.
void ScriviONullo(TDataSet* ds, const char* nome, const QVariant& valore) {
  // A target without the column is passed over silently, which lets one fill serve tables with
  // different columns; it also means that a mistyped name raises no error here. A null variant
  // clears the field.
  TXField* f = ds->FindField(QLatin1StringView(nome));
  if (!f) return;
  if (valore.isNull())
    f->Clear();
  else
    f->SetValue(valore);
}

TDMIBase& Base() {
  if (!DMIBase) throw XException(QStringLiteral("Modulo DMIBase non disponibile"));
  return *DMIBase;
}
TXDatabase& Db() { return Magazzino().Database(); }
TDataSet* Causali() { return Base().lkCausMagaz; }

bool Cliente(int t) { return t == 0 || t == 1; }
bool Fornitore(int t) { return t == 10 || t == 11 || t == 13; }
// The handled kinds are 0, 1, 6, 10, 11 and 13. A new one has to be added here and in the three
// switches below, since the keys and the causal table are looked up separately.
bool TipoGestito(int t) { return Cliente(t) || t == 6 || Fornitore(t); }

// Null for a kind not listed; the callers then leave the key at 0 instead of asking for a column.
const char* ChiaveTesta(int t) {
  switch (t) {
    case 0: return "KBolleCliT";
    case 1: return "KFattCliT";
    case 6: return "KVenditaDettT";
    case 10: return "KBolleForT";
    case 11: return "KFattForT";
    case 13: return "KFattAutT";
    default: return nullptr;
  }
}
const char* ChiaveRigo(int t) {
  switch (t) {
    case 0: return "KBolleCliR";
    case 1: return "KFattCliR";
    case 6: return "KVenditaDettR";
    case 10: return "KBolleForR";
    case 11: return "KFattForR";
    case 13: return "KFattAutR";
    default: return nullptr;
  }
}
// The name goes into the statement text, because a table cannot be a bound value, so these entries
// have to stay literals. An empty result makes Esegui skip the FlScorporo read.
QString TabellaCausaliDocumento(int t) {
  switch (t) {
    case 0: return QStringLiteral("CausaliBolleCli");
    case 1: return QStringLiteral("CausaliFattCli");
    case 6: return QStringLiteral("CausaliVendita");
    case 10: return QStringLiteral("CausaliBolleFor");
    case 11: return QStringLiteral("CausaliFattFor");
    case 13: return QStringLiteral("CausaliFattAut");
    default: return {};
  }
}

// The flags of a stock causal that decide the rows, read into plain values
// so that no later positioning of a shared look-up changes them.
struct Causale {
  // Tells a causal that does not exist from one whose flags are all 0; id is filled in both cases,
  // so messages can name it.
  bool trovata = false;
  QString id;
  int FlEsistenza = 0;
  int FlClasse = 0;
  int FlPartita = 0;
  QString IdContropartita;
  // Decides between one movement row and two: either class 4 or a named counterpart is enough for
  // the mirrored row.
  bool Doppia() const { return FlClasse == 4 || !IdContropartita.isEmpty(); }
};

Causale LeggiCausaleDalDatabase(const QString& id) {
  Causale c;
  c.id = id;
  // The usual way out for a causal without a counterpart: Esegui asks for its empty
  // IdContropartita and gets a causal that is not found, with no query run.
  if (id.isEmpty()) return c;
  const auto row = FirstRowValues(
      Db(),
      QStringLiteral("SELECT FlEsistenza, FlClasse, FlPartita, IdContropartita FROM CausaliMagaz WHERE IdCausale = :C"),
      {{QStringLiteral("C"), TextParam(id)}});
  if (!row) return c;
  c.trovata = true;
  // Read by position, so the order here must follow the column list of the SELECT.
  c.FlEsistenza = IntOf((*row)[0]);
  c.FlClasse = IntOf((*row)[1]);
  c.FlPartita = IntOf((*row)[2]);
  c.IdContropartita = TextOf((*row)[3]).trimmed();
  return c;
}

// The head values the shared reads below depend on, as the document head
// gives them, with the connection's connected life: a value added here is
// part of the comparison by itself.
struct ChiaveContesto {
  QString sessione;
  // Starts at -1, which is none of the handled kinds, so the key of an empty context does not
  // match that of a real document.
  int tipoDoc = -1;
  int chiaveTesta = 0;
  QString causaleDoc;
  DayNumber data = 0;
  QString divisa;
  int anno = 0, serie = 0, numero = 0;
  bool operator==(const ChiaveContesto&) const = default;
  static ChiaveContesto DellaTesta(int TipoDoc, TDataSet* DsDocT);
};

// What the rows of one document share: read once for its rows, not once per
// row. It holds for the head values it was read with (its key) and starts
// again with each head (GeneraTestaMovMagazzino) and with any other key.
struct ContestoDocumento {
  ChiaveContesto chiave;
  std::optional<int> esercizio;
  std::optional<QString> riferimento;
  std::optional<bool> scorporo;
  // An entry without a value records that the table was read and has no line for that row type; a
  // missing entry means it has not been read yet. Without the distinction the query would run
  // again for each such row.
  QHash<int, std::optional<QString>> causaliScarico;  // by row type
  QHash<QString, Causale> causali;
  TDMIBMag::TLettureDocumento letture;  // products, currencies, VAT rates
  // The movement rows' plain record, its columns resolved once per document
  // for the movement table it was made for (gone with the table).
  std::shared_ptr<XRigaNuova> riga;
  // QPointer turns null when the table is destroyed, so a new table that happens to get the same
  // address is not taken for the one the record was built on.
  QPointer<TDataSet> rigaTabella;
  std::vector<int> rigaColonne;
  // The kept reads of the rows' detail quantities (without and with the head).
  TXDatabase::KeptPlace dettagliQuantita[2];
};

ContestoDocumento& ContestoCorrente() {
  // One context for the whole process, holding one document at a time. Rows of two documents in
  // alternation still give right results, but each change of document drops what was read for the
  // other.
  static ContestoDocumento contesto;
  return contesto;
}
void AzzeraContesto() { ContestoCorrente() = ContestoDocumento(); }

const char* ChiaveTesta(int t);

ChiaveContesto ChiaveContesto::DellaTesta(int TipoDoc, TDataSet* DsDocT) {
  ChiaveContesto k;
  k.sessione = Db().SessionToken();
  k.tipoDoc = TipoDoc;
  const char* campoChiave = ChiaveTesta(TipoDoc);
  // For a kind without a key column the key is 0, and the causal, date and document numbers have
  // to tell documents apart.
  k.chiaveTesta = campoChiave ? InteroCampo(DsDocT, campoChiave) : 0;
  k.causaleDoc = TestoCampo(DsDocT, "IdCausale");
  k.data = Giorno(DsDocT, "DataDocumento");
  k.divisa = TestoCampo(DsDocT, "IdDivisa");
  k.anno = InteroCampo(DsDocT, "Anno");
  k.serie = InteroCampo(DsDocT, "Serie");
  k.numero = InteroCampo(DsDocT, "Numero");
  return k;
}

ContestoDocumento& Contesto(int TipoDoc, TDataSet* DsDocT) {
  ContestoDocumento& c = ContestoCorrente();
  // The key is built again from the head at each call, so a head whose date or causal has changed
  // does not get the exercise or reference of the earlier values. The context is replaced in
  // place: a reference taken before stays usable but shows the new document's contents.
  ChiaveContesto k = ChiaveContesto::DellaTesta(TipoDoc, DsDocT);
  if (!(c.chiave == k)) {
    c = ContestoDocumento();
    c.chiave = std::move(k);
  }
  return c;
}

int EsercizioDalDatabase(TDataSet* DsDocT) {
  const DayNumber data = Giorno(DsDocT, "DataDocumento");
  int esercizio = 0;
  // A refusal and an exercise of 0 are treated alike: without a valid exercise neither the header
  // nor a row can be identified.
  if (!Magazzino().TrovaEsercizioDallaData(data, esercizio, true, true, false) || esercizio == 0)
    throw XException(stockmsg::EsercizioNonValidoDocumento(DataTesto(data)));
  return esercizio;
}

QString RiferimentoDalDatabase(int TipoDoc, TDataSet* DsDocT) {
  const QString causale = TestoCampo(DsDocT, "IdCausale");
  const int numero = InteroCampo(DsDocT, "Numero");
  // The default reference is causal and number, the number padded to six digits: causal ABC and
  // number 42 give ABC-000042, while a longer number is not cut. The DMIBbas module, when present,
  // receives this text and has the last word.
  const QString rif = TipoGestito(TipoDoc)
                          ? causale + QStringLiteral("-") + QStringLiteral("%1").arg(numero, 6, 10, QLatin1Char('0'))
                          : QString();
  if (!DMIBbas) return rif;
  return DMIBbas->ImpostaRiferimentoDoc(TipoDoc, causale, InteroCampo(DsDocT, "Anno"), InteroCampo(DsDocT, "Serie"),
                                        numero, rif, true);
}

// The context given is the one of the document DsDocT (Contesto).
int EsercizioDocumento(ContestoDocumento& c, TDataSet* DsDocT) {
  // If the read throws, the optional stays empty, so a failure is not remembered and the next row
  // tries again.
  if (!c.esercizio) c.esercizio = EsercizioDalDatabase(DsDocT);
  return *c.esercizio;
}
int EsercizioDocumento(int TipoDoc, TDataSet* DsDocT) { return EsercizioDocumento(Contesto(TipoDoc, DsDocT), DsDocT); }
QString RiferimentoDocumento(ContestoDocumento& c, int TipoDoc, TDataSet* DsDocT) {
  if (!c.riferimento) c.riferimento = RiferimentoDalDatabase(TipoDoc, DsDocT);
  return *c.riferimento;
}
QString RiferimentoDocumento(int TipoDoc, TDataSet* DsDocT) {
  return RiferimentoDocumento(Contesto(TipoDoc, DsDocT), TipoDoc, DsDocT);
}
// A stock causal as the document's rows read it.
Causale LeggiCausale(ContestoDocumento& c, const QString& id) {
  // Causals that were not found are kept too, which saves repeating the query. A copy is returned,
  // so a later insertion into the hash cannot disturb the caller's flags.
  if (const auto it = c.causali.constFind(id); it != c.causali.cend()) return it.value();
  const Causale letta = LeggiCausaleDalDatabase(id);
  c.causali.insert(id, letta);
  return letta;
}

void Informazione(const QString& testo) { MostraMessaggio(testo, mtInformation, {mbOK}); }

// Closing and opening again discards pending edits and rows read earlier, so the caller starts
// from what the database holds now.
void Riapri(TDataSet* ds) {
  Annulla(ds);
  if (ds->Active()) ds->Close();
  ds->Open();
}

// The serial details of the current movement row go before it is reversed.
void EliminaMatricoleRigo(TDataSet* mov) {
  // The row must still be current and not yet deleted, since the serials are found through it;
  // kind 99 marks details that belong to a stock movement.
  if (!MatricoleGestite()) return;
  QString errore;
  if (!Matricole().EliminaMatricoleMag(99, mov, errore))
    throw XException(QStringLiteral("Errore in cancellazione matricole da magazzino: ") + errore);
}

// The batch line of a quantity detail of the movement row: the row's
// product, warehouse and date, the detail's variant, location, batch and
// dimension.
TDatiLotti LottoDelDettaglio(TDMIBMag& mag, TDataSet* mov, const SqlRow& d) {
  // Quantity, value and unit are left to the caller, because posting and reversal work them out
  // differently. The initialisation comes first so that fields not set here do not hold leftovers.
  TDatiLotti dati;
  mag.InitDatiLotto(dati);
  dati.Prodotto = TestoCampo(mov, "IdProdotto");
  dati.IdMagazzino = InteroCampo(mov, "IdMagazzino1");
  dati.DataDoc = Giorno(mov, "DataMovimento");
  dati.IdVariante = TextOf(d.Value(QStringLiteral("IdVariante")));
  dati.Gruppo = TextOf(d.Value(QStringLiteral("Gruppo")));
  dati.IdLotto = TextOf(d.Value(QStringLiteral("IdLotto")));
  dati.IdDimensioneD = TextOf(d.Value(QStringLiteral("IdDimensioneD")));
  return dati;
}

// The unit value with which a movement row posted its batch balances: rows
// of stock-movement documents carry it in PrezzoMov, rows written from
// document rows posted Valore / Quantita (nothing for a quantity not above 0).
long double ValoreUnitarioLotti(TDataSet* mov) {
  // Posting and reversal both get their unit value from here, so that what was added is what is
  // taken away: a row with Valore 50 and Quantita 4 gives 12.5, and a batch detail of 3 is posted
  // and reversed at 37.5. The test on the quantity also avoids a division by zero.
  if (InteroCampo(mov, "FlTipoDocum") == 99) return NumeroCampo(mov, "PrezzoMov");
  const long double q = NumeroCampo(mov, "Quantita");
  return ConfrontaValori(6, q, 0) > 0 ? NumeroCampo(mov, "Valore") / q : 0;
}

// Takes back the batch balances of the detail quantities of the current
// movement row and deletes those details; false at the first refusal.
bool StornaDettagliQuantita(TDataSet* mov) {
  TDMIBMag& mag = Magazzino();
  const int k = InteroCampo(mov, "KMovMag");
  const long double unitario = ValoreUnitarioLotti(mov);
  QString um;
  if (const auto p = mag.ProdottoMovimento(TestoCampo(mov, "IdProdotto"))) um = p->IdUm1;
  // The key is the one ScriviDettagliQuantita writes: kind 99, header 0 and the movement's KMovMag
  // as row. The details are loaded as a list before balances are touched.
  const auto dettagli =
      AllRows(Db(),
              QStringLiteral("SELECT IdVariante, Gruppo, IdLotto, IdDimensioneD, Quantita FROM DettQtaDoc"
                             " WHERE FlTipoDocumento = 99 AND KTestaDoc = 0 AND KRigoDoc = :K"
                             " ORDER BY KDettQta"),
              {{QStringLiteral("K"), k}});
  Pronta(mag.TRSLottiSaldi);
  for (const auto& d : dettagli) {
    TDatiLotti dati = LottoDelDettaglio(mag, mov, d);
    dati.Quantita = AmountOf(d.Value(QStringLiteral("Quantita")));
    dati.Valore = ArrotondaValore(Dec(fnValoreIT), dati.Quantita * unitario);
    dati.IdUM = um;
    // The first argument 1 takes the quantity back, where the posting passes 0. A refusal leaves
    // before the DELETE below, so the details are still there for the balances that were not
    // reversed.
    if (!mag.AggiornaSaldiLotti(1, TestoCampo(mov, "IdCausale"), dati, mag.TRSLottiSaldi, true, nullptr, 0))
      return false;
  }
  Db().ExecSQL(QStringLiteral("DELETE FROM DettQtaDoc WHERE FlTipoDocumento = 99 AND KTestaDoc = 0 AND KRigoDoc = :K"),
               {{QStringLiteral("K"), k}});
  return true;
}

// Reverses one row of a header being deleted: batch balances, stock levels,
// parcels, project stock. False at the first refusal (already shown).
bool StornaRigoTesta(TDataSet* mov) {
  TDMIBMag& mag = Magazzino();
  // Stops with an error when the product cannot be read, before balances or levels are touched.
  if (!mag.ProdottoMovimento(TestoCampo(mov, "IdProdotto")))
    throw XException(QStringLiteral("Errore in lettura prodotto <%1>").arg(TestoCampo(mov, "IdProdotto")));
  if (!StornaDettagliQuantita(mov)) return false;
  EliminaMatricoleRigo(mov);
  Pronta(mag.TRSEsistenze);
  if (!mag.AggiornaEsistenzeMagazzino(true, mov, Causali(), mag.TRSEsistenze, true)) return false;
  // Parcels are reversed from setting 2 upwards, the same condition under which Registra posts
  // them; the two tests have to change together.
  if (ConfigStore().GetBMAG01()->FlGesPartite() >= 2) {
    Pronta(mag.TRSPartiteMaga);
    if (!mag.AggiornaPartiteMagazzino(true, mov, Causali(), mag.TRSPartiteMaga, true)) return false;
  }
  Pronta(mag.TRSEsistenzeProgetti);
  return mag.AggiornaEsistenzeProgetti(true, mov, Causali(), mag.TRSEsistenzeProgetti);
}

// The columns of a movement header from its document header.
void CompilaTesta(int TipoDoc, TDataSet* DsDocT, TDataSet* t, const QString& causale, int Mag1, int Mag2) {
  const DayNumber data = Giorno(DsDocT, "DataDocumento");
  const QDate giorno = dateFromDayNumber(data);
  ScriviONullo(t, "IdCausale", causale);
  ScriviGiorno(t, "DataMovimento", data);
  ScriviGiorno(t, "DataCompetenza", data);
  ScriviONullo(t, "AnnoCompetenza", giorno.year());
  ScriviONullo(t, "MeseCompetenza", giorno.month());
  // For other kinds the partner, agent and project columns are not written, so a header being
  // edited keeps the ones it has. Supplier documents take the external date and number; for the
  // rest DataDocumento equals the movement date.
  if (TipoGestito(TipoDoc)) {
    const bool forn = Fornitore(TipoDoc);
    ScriviGiorno(t, "DataDocumento", forn ? Giorno(DsDocT, "DataDocEsterno") : data);
    ScriviONullo(t, "RifFornitore", forn ? TestoCampo(DsDocT, "NumDocEsterno") : QString());
    ScriviONullo(t, "IdContoTp", forn ? TestoCampo(DsDocT, "IdFornitoreTp") : TestoCampo(DsDocT, "IdClienteTp"));
    ScriviONullo(t, "IdConto", forn ? TestoCampo(DsDocT, "IdFornitore") : TestoCampo(DsDocT, "IdCliente"));
    ScriviONullo(t, "IdDestinazione", Cliente(TipoDoc) ? InteroCampo(DsDocT, "IdDestinazione") : 0);
    ScriviONullo(t, "IdAgente1", forn ? QString() : TestoCampo(DsDocT, "IdAgente1"));
    ScriviONullo(t, "IdAgente2", forn ? QString() : TestoCampo(DsDocT, "IdAgente2"));
    ScriviONullo(t, "IdProgetto", TipoDoc == 6 ? QString() : TestoCampo(DsDocT, "IdProgetto"));
    if (TipoDoc != 13) ScriviONullo(t, "IdStagione", TestoCampo(DsDocT, "IdStagione"));
  }
  // Cut to 60 characters here and in the rows, so the header and its rows carry the same text.
  ScriviONullo(t, "RifDocumento", RiferimentoDocumento(TipoDoc, DsDocT).left(60));
  ScriviONullo(t, "IdDivisa", TestoCampo(DsDocT, "IdDivisa"));
  ScriviValore(t, "Cambio", NumeroCampo(DsDocT, "Cambio"));
  ScriviGiorno(t, "DataCambio", Giorno(DsDocT, "DataCambio"));
  for (const char* s : {"Sconto1", "Sconto2", "Sconto3", "Sconto4", "Sconto5", "ScontoPagamento"})
    ScriviValore(t, s, NumeroCampo(DsDocT, s));
  ScriviONullo(t, "IdOperatore", DatiUtenteCorrente().IdUtente);
  ScriviONullo(t, "IdMagazzino1", Mag1);
  ScriviONullo(t, "IdMagazzino2", Mag2);
}

}  // namespace

namespace {

// Returns false so that a caller can warn and leave in one statement.
bool SenzaModulo() {
  Avviso(QStringLiteral("Errore in generazione magazzino: Modulo DMIBMag non disponibile"));
  return false;
}

}  // namespace

bool GeneraTestaMovMagazzino(int TipoOp, int TipoDoc, const QString& IdCausMag, TDataSet* DsDocT, TDataSet* DsMovMagT,
                             int Mag1, int Mag2) {
  if (!DMIBMag) return SenzaModulo();
  return DMIBMag->GeneraTestaMovMagazzino(TipoOp, TipoDoc, IdCausMag, DsDocT, DsMovMagT, Mag1, Mag2);
}

bool GeneraTestaMovMagazzinoDaRigo(TDataSet* DsMovMag, TDataSet* DsMovMagT) {
  if (!DMIBMag) return SenzaModulo();
  return DMIBMag->GeneraTestaMovMagazzinoDaRigo(DsMovMag, DsMovMagT);
}

bool GeneraMovimentoMagazzino(int TipoOp, int TipoDoc, const QString& IdCausMag, const QString& IdVoceMerce,
                              bool FlDettCosti, TDataSet* DsDocT, TDataSet* DsDocR, TDataSet* DsMovMag,
                              TDataSet* DsEsistMag, TDataSet* DsPartite, TDataSet* DsMovMagD, TXQuery* QAppo,
                              TDataSet* cdsMovMatricole) {
  if (!DMIBMag) return SenzaModulo();
  return DMIBMag->GeneraMovimentoMagazzino(TipoOp, TipoDoc, IdCausMag, IdVoceMerce, FlDettCosti, DsDocT, DsDocR,
                                           DsMovMag, DsEsistMag, DsPartite, DsMovMagD, QAppo, cdsMovMatricole);
}

bool TDMIBMag::GeneraTestaMovMagazzino(int TipoOp, int TipoDoc, const QString& IdCausMag, TDataSet* DsDocT,
                                       TDataSet* DsMovMagT, int Mag1, int Mag2) {
  TDMIBMag* mag = this;
  return EsitoRegola(
      [&](const QString& testo) {
        Annulla(DsMovMagT);
        Avviso(testo);
      },
      [&] {
        // With this setting at 2 neither headers nor rows are generated, and the answer is still
        // success, so the caller does not see an error.
        if (ConfigStore().GetBBAS01()->FlTipoMagazzini() == 2) return true;
        // A head starts its document: what its rows share is read again.
        AzzeraContesto();
        const int protocollo = InteroCampo(DsDocT, "ProtMagazzino");
        if (protocollo <= 0)
          throw XException(QStringLiteral("Protocollo di magazzino non specificato sulla testa del documento"));
        // The first shared value read after the reset: the exercise stays in the context and the
        // rows of the same head find it there.
        const int esercizio = EsercizioDocumento(TipoDoc, DsDocT);
        if (!DsMovMagT->Active()) DsMovMagT->Open();
        bool trovata = false;
        // Operation 1 with no header found falls through to the append below, so an update also
        // creates a missing header. Other operations than 1 and 3 do not search at all.
        if (TipoOp == 1 || TipoOp == 3)
          trovata =
              DsMovMagT->Locate(QStringLiteral("Esercizio;Protocollo"), QVariant(QVariantList{esercizio, protocollo}));
        if (TipoOp != 3) {
          // InternalTS counts the writes of the header: a new one gets 1, and one found at 4 goes
          // to 5.
          int versione = 0;
          if (trovata) {
            versione = InteroCampo(DsMovMagT, "InternalTS");
            DsMovMagT->Edit();
          } else {
            DsMovMagT->Append();
            ScriviONullo(DsMovMagT, "Esercizio", esercizio);
            ScriviONullo(DsMovMagT, "Protocollo", protocollo);
          }
          CompilaTesta(TipoDoc, DsDocT, DsMovMagT, IdCausMag, Mag1, Mag2);
          ScriviONullo(DsMovMagT, "InternalTS", versione + 1);
          DsMovMagT->Post();
          return true;
        }
        // Nothing to delete counts as success.
        if (!trovata) return true;

        // Rows still on the header belong to other documents: they go with it.
        TXClientTable* tabelle[] = {mag->TRSLottiSaldi, mag->TRSDettQtaDoc, mag->TRSEsistenzeProgetti,
                                    mag->TRSMovMagGes,  mag->TRSEsistenze,  mag->TRSPartiteMaga};
        // The reversal reads and updates these tables, so they must not work on rows loaded for an
        // earlier call.
        for (TXClientTable* t : tabelle) Riapri(t);
        // The keys are collected before the loop because the loop deletes the very rows the query
        // would be walking through.
        QList<int> righe;
        Db().WithStatement(QStringLiteral("SELECT KMovMag FROM MovMagazzino WHERE Esercizio = :E AND Protocollo = :P"),
                           {{QStringLiteral("E"), esercizio}, {QStringLiteral("P"), protocollo}}, [&](QSqlQuery& q) {
                             while (q.next()) righe << IntOf(q.value(0));
                           });
        try {
          for (int k : righe) {
            TXClientTable* mov = mag->TRSMovMagGes;
            // The row has to be current in the table before it is reversed: StornaRigoTesta reads
            // product, quantity, warehouse and causal from it. Deletion comes last for the same
            // reason.
            if (!mov->Locate(QStringLiteral("KMovMag"), k))
              throw XException(QStringLiteral("Errore in lettura rigo movimento di magazzino (cancellazione)"));
            if (!StornaRigoTesta(mov)) throw XException(QStringLiteral("Errore in storno progressivi"));
            Db().ExecSQL(
                QStringLiteral("DELETE FROM DettQtaDoc WHERE FlTipoDocumento = 99 AND KTestaDoc = 0 AND KRigoDoc = :K"),
                {{QStringLiteral("K"), k}});
            Db().ExecSQL(QStringLiteral("DELETE FROM MovMagazzinoD WHERE KMovMag = :K"), {{QStringLiteral("K"), k}});
            mov->Delete();
          }
        } catch (...) {
          // Closed as well as cancelled, so that a half-finished reversal is not found in them by
          // the next user; the exception then goes on unchanged to the outer handler.
          for (TXClientTable* t : tabelle) {
            Annulla(t);
            t->Close();
          }
          throw;
        }
        // The header goes after its rows, so a refusal in the loop leaves it in place.
        DsMovMagT->Delete();
        if (!righe.isEmpty())
          ConfermaConTasto(
              QStringLiteral("Attenzione sono state cancellate altre righe di magazzino collegate al movimento, "
                             "ma non appartenenti al documento corrente."),
              mtWarning, QLatin1Char('X'));
        return true;
      });
}

bool TDMIBMag::GeneraTestaMovMagazzinoDaRigo(TDataSet* DsMovMag, TDataSet* DsMovMagT) {
  return EsitoRegola(
      [&](const QString& testo) {
        Annulla(DsMovMagT);
        Informazione(QString::fromUtf8(stockmsg::kErroreTestaMovimento) + testo);
      },
      [&] {
        if (!DsMovMag || !DsMovMagT) throw XException(QStringLiteral("Dati del movimento di magazzino mancanti!"));
        if (!DsMovMagT->Active()) DsMovMagT->Open();
        // No search for an existing header is made here: a successful call adds one.
        DsMovMagT->Append();
        // Every column of both by name, the row version and counters left out.
        CopiaCampiRecord(DsMovMagT, DsMovMag, 0, 0, false);
        DsMovMagT->Post();
        return true;
      });
}

namespace {

// The columns the row fill writes, by name for a dataset and by position
// for the plain record.
// clang-format off
#define COLONNE_MOV(X)                                                                                                \
  X(Esercizio) X(Protocollo) X(SubNumOrdine) X(NumOrdine) X(DataMovimento) X(DataCompetenza) X(AnnoCompetenza)      \
  X(MeseCompetenza) X(DataDocumento) X(RifFornitore) X(IdContoTp) X(IdConto) X(IdDestinazione) X(IdAgente1)         \
  X(IdAgente2) X(IdProgetto) X(Partita) X(KLotto) X(IdImballo) X(IdDimensione) X(IdStagione) X(RifDocumento)        \
  X(OrdineValutaz) X(IdCausale) X(IdStabilimento) X(IdMagazzino1) X(IdMagazzino2) X(IdReparto) X(IdProdotto)        \
  X(FattConvProd) X(IdUm) X(Quantita) X(Quantita2) X(ValoreMerce) X(ValoreSecondari) X(IdDivisa) X(Cambio)          \
  X(DataCambio) X(FlTipoDocum) X(KRigoDoc) X(KTestaDoc) X(IdUmDoc) X(QuantitaDoc) X(PrezzoMov) X(Valore)            \
  X(IdOperatore) X(FlValutazione) X(LivelloDB) X(Prezzo) X(Sconto1) X(Sconto2) X(Sconto3) X(Sconto4) X(Sconto5)
// clang-format on
enum ColonnaMov {
// The enum and the name table below are expanded from the same list, so position and name cannot
// drift apart: cEsercizio is 0 and kNomiColonne[0] is "Esercizio". A new column is added to the
// list alone, and cNumeroColonne, standing last, counts it.
#define COLONNA_ENUM(n) c##n,
  COLONNE_MOV(COLONNA_ENUM)
#undef COLONNA_ENUM
      cNumeroColonne
};
const char* const kNomiColonne[cNumeroColonne] = {
#define COLONNA_NOME(n) #n,
    COLONNE_MOV(COLONNA_NOME)
#undef COLONNA_NOME
};
#undef COLONNE_MOV

// Where the fill writes: the current row (in edit or insert) of a dataset,
// or the plain record of a new row.
struct RigaMov {
  // With riga set, the Set calls go to the plain record and ds is not touched until ScriviRiga;
  // reading the new row back from ds before that would show another row. pos is needed just with
  // riga.
  TDataSet* ds = nullptr;
  XRigaNuova* riga = nullptr;
  const int* pos = nullptr;  // the record's column of each

  void Set(ColonnaMov c, const QString& v) {
    if (riga)
      riga->Testo(pos[c], v);
    else
      ScriviONullo(ds, kNomiColonne[c], v);
  }
  void Set(ColonnaMov c, int v) {
    if (riga)
      riga->Intero(pos[c], v);
    else
      ScriviONullo(ds, kNomiColonne[c], v);
  }
  void Numero(ColonnaMov c, long double v) {
    if (riga)
      riga->Numero(pos[c], v);
    else
      ScriviValore(ds, kNomiColonne[c], v);
  }
  void Giorno(ColonnaMov c, DayNumber g) {
    if (!riga) return ScriviGiorno(ds, kNomiColonne[c], g);
    // Day 0 stands for no date and empties the column instead of writing the calendar's first day.
    if (g == 0)
      riga->Vuoto(pos[c]);
    else
      riga->DataOra(pos[c], dateTimeFromDayNumber(g));
  }
};

// One call of the row generation: the datasets given and what the steps
// work out on the way.
struct GenerazioneRigo {
  // 1 rewrites the row, 2 adds it, 3 deletes it. Esegui may turn 1 into 3 when the row no longer
  // moves stock.
  int TipoOp = 2;
  int TipoDoc = 0;
  QString IdVoceMerce;
  bool FlDettCosti = false;
  TDataSet* DsDocT = nullptr;
  TDataSet* DsDocR = nullptr;
  TDataSet* DsMovMag = nullptr;
  TDataSet* DsEsistMag = nullptr;
  TDataSet* DsPartite = nullptr;
  TDataSet* DsMovMagD = nullptr;
  TDataSet* matricole = nullptr;  // the document's serial details
  // Owns the query that matricole points to when the caller gave no serials, so both live as long
  // as this object.
  std::unique_ptr<TXQuery> matricoleProprie;
  ContestoDocumento* contesto = nullptr;  // of DsDocT, set first

  Causale causale;        // the effective causal
  Causale contropartita;  // its counterpart (not found: every flag 0)
  int esercizio = 0;
  int chiaveRigo = 0;
  int chiaveTesta = 0;
  const TTipoRigoDoc* tipoRigo = nullptr;
  bool scorporo = false;
  int tipoReso1 = 0;
  int tipoReso2 = 0;
  QString umProdotto;  // the product's first unit
  // What the steps read of the document row more than once, read once.
  QString prodottoRigo;
  QString umRigo;
  long double fattConvRigo = 0;
  int tipoRigoRigo = 0;
  // Must run before the steps that use these values: TipoReso, Converti and Compila read the
  // copies and not the dataset, so a later change to the document row would not reach them.
  void LeggiRigo() {
    prodottoRigo = TestoCampo(DsDocR, "IdProdotto");
    umRigo = TestoCampo(DsDocR, "IdUm");
    fattConvRigo = NumeroCampo(DsDocR, "FattConvProd");
    tipoRigoRigo = InteroCampo(DsDocR, "TipoRigo");
  }

  bool TipoReso() const {
    // A row is of a return type when its type equals a configured one. A setting of 0 means not
    // configured and matches nothing, which keeps rows of type 0 from passing as returns.
    if (TipoDoc != 0 && TipoDoc != 1 && TipoDoc != 6) return false;
    const int tr = tipoRigoRigo;
    return (tipoReso1 != 0 && tr == tipoReso1) || (tipoReso2 != 0 && tr == tipoReso2);
  }
  // Both conditions are needed: a return type with a positive quantity is handled as an ordinary
  // row.
  bool Reso() const { return TipoReso() && ConfrontaValori(Dec(fnQuantita), NumeroCampo(DsDocR, "Quantita"), 0) < 0; }

  long double Netto(long double importo, int decimali) const {
    // Takes the VAT out of an amount when the document's causal says prices include it: 122 at a
    // rate of 22 gives 100. A missing code, an unknown rate or an error gives the amount back
    // unchanged, so this step does not stop the movement. Negative decimals mean not known and
    // count as 6.
    if (!scorporo) return importo;
    try {
      const QString iva = TestoCampo(DsDocR, "IdIva");
      if (iva.isEmpty()) return importo;
      const auto aliquota = Magazzino().AliquotaIva(iva);
      if (!aliquota) return importo;
      long double imponibile = 0, imposta = 0;
      ScorporoIva(decimali < 0 ? 6 : decimali, imponibile, imposta, importo, *aliquota);
      return imponibile;
    } catch (const std::exception&) {
      return importo;
    }
  }

  QString RiferimentoErrore() const {
    return QStringLiteral("\nDocumento: %1-%2-%3 del %4")
        .arg(InteroCampo(DsDocT, "Anno"))
        .arg(TestoCampo(DsDocT, "IdCausale"))
        .arg(InteroCampo(DsDocT, "Numero"))
        .arg(DataTesto(Giorno(DsDocT, "DataDocumento")));
  }
  long double Converti(long double q, bool secondaria) const {
    const QString& prodotto = prodottoRigo;
    // The call changes q in place, which is why it is taken by value and returned. The main and
    // the secondary quantity go through the same unit and factor; secondaria chooses the message.
    if (!Magazzino().ConvQuantitaProdotto(prodotto, umRigo, fattConvRigo, q, false))
      throw XException((secondaria ? QStringLiteral("Impossibile convertire quantità secondaria.\nCodice articolo: ")
                                   : QStringLiteral("Impossibile convertire quantità.\nCodice articolo: ")) +
                       prodotto + RiferimentoErrore());
    return q;
  }

  // The reversal of the current row of DsMovMag.
  void Storna() {
    // Reads the quantities from the current row, so it has to run before Compila overwrites them
    // or Delete removes them. The first argument true takes back what Registra posts with false.
    TDMIBMag& mag = Magazzino();
    if (!mag.AggiornaEsistenzeMagazzino(true, DsMovMag, Causali(), DsEsistMag, true))
      throw XException(QStringLiteral("Errore in aggiornamento esistenze!"));
    if (ConfigStore().GetBMAG01()->FlGesPartite() >= 2 &&
        !mag.AggiornaPartiteMagazzino(true, DsMovMag, Causali(), DsPartite, true))
      throw XException(QStringLiteral("Errore in aggiornamento partite!"));
    Pronta(mag.TRSEsistenzeProgetti);
    if (!mag.AggiornaEsistenzeProgetti(true, DsMovMag, Causali(), mag.TRSEsistenzeProgetti))
      throw XException(QStringLiteral("Errore in aggiornamento esistenze progetti!"));
  }
  void StornaDettagli() {
    // Cost lines are removed just when the caller works with them, as Registra writes them under
    // the same flag.
    if (FlDettCosti)
      Db().ExecSQL(QStringLiteral("DELETE FROM MovMagazzinoD WHERE KMovMag = :K"),
                   {{QStringLiteral("K"), InteroCampo(DsMovMag, "KMovMag")}});
    Pronta(Magazzino().TRSDettQtaDoc);
    if (!StornaDettagliQuantita(DsMovMag)) throw XException(QStringLiteral("Errore in annullamento progressivi lotto"));
    EliminaMatricoleRigo(DsMovMag);
  }

  // The document's serial details when the caller gave none.
  void ApriMatricole() {
    // Needs chiaveTesta, so Esegui calls it after reading the keys. The query loads the serials of
    // the whole document, not of the single row.
    if (matricole || !MatricoleGestite()) return;
    matricoleProprie = std::make_unique<TXQuery>();
    matricoleProprie->SetDatabase(&Db());
    matricoleProprie->SetSQLText(
        QStringLiteral("SELECT * FROM MATDettMatricole WHERE FlTipoDocumento = :Tipo "
                       "AND KTestaDoc = :KTesta ORDER BY KDettMat"));
    matricoleProprie->ParamByName(QStringLiteral("Tipo"))->SetValue(TipoDoc);
    matricoleProprie->ParamByName(QStringLiteral("KTesta"))->SetValue(chiaveTesta);
    matricoleProprie->Open();
    matricole = matricoleProprie.get();
  }
  void GeneraMatricole(TDataSet* dettaglio, int oriKDett, int newKDett) {
    if (!MatricoleGestite()) return;
    QString errore;
    // A null detail registers the serials of the whole movement row. With a detail, the old and
    // new keys link the document's quantity detail to the movement's copy of it.
    if (!Matricole().GeneraMatricoleMag(false, 99, DsMovMag, matricole, dettaglio, oriKDett, newKDett, errore, true))
      throw XException((dettaglio ? QStringLiteral("Errore in registrazione dettaglio matricole da magazzino: ")
                                  : QStringLiteral("Errore in registrazione matricole da magazzino: ")) +
                       errore);
  }

  // Fills the current row (in edit or insert) of DsMovMag; the sign of a
  // flipped return is the one of the causal the row is written with.
  void Compila(RigaMov& m, int sub, bool nuovo, const Causale& segno) {
    // A row being rewritten keeps its exercise, protocol and SubNumOrdine. The last tells the main
    // row (0) from the mirrored one (1), and CercaRigo finds them by it.
    if (TipoOp == 2 || nuovo) {
      m.Set(cEsercizio, esercizio);
      m.Set(cProtocollo, InteroCampo(DsDocT, "ProtMagazzino"));
      m.Set(cSubNumOrdine, sub);
    }
    m.Set(cNumOrdine, InteroCampo(DsDocR, "NumOrdine"));
    const DayNumber data = Giorno(DsDocT, "DataDocumento");
    const QDate giorno = dateFromDayNumber(data);
    m.Giorno(cDataMovimento, data);
    m.Giorno(cDataCompetenza, data);
    m.Set(cAnnoCompetenza, giorno.year());
    m.Set(cMeseCompetenza, giorno.month());
    const bool agentiRigo = ConfigStore().GetBPRA01()->FlAgentiRigo();
    // The main row carries the parcel when either causal handles parcels, the mirrored one just
    // when the counterpart does: with FlPartita 0 on the causal and 1 on the counterpart both rows
    // keep it.
    const bool partita = (sub == 0 && (causale.FlPartita > 0 || contropartita.FlPartita > 0)) ||
                         (sub == 1 && contropartita.FlPartita > 0);
    if (Cliente(TipoDoc) || TipoDoc == 6) {
      m.Giorno(cDataDocumento, data);
      m.Set(cRifFornitore, QString());
      m.Set(cIdContoTp, TestoCampo(DsDocT, "IdClienteTp"));
      m.Set(cIdConto, TestoCampo(DsDocT, "IdCliente"));
      m.Set(cIdDestinazione, TipoDoc == 6 ? 0 : InteroCampo(DsDocT, "IdDestinazione"));
      // The agents come from the document row or from its head, as the setting says; the client
      // and destination stay those of the head.
      TDataSet* agenti = agentiRigo ? DsDocR : DsDocT;
      m.Set(cIdAgente1, TestoCampo(agenti, "IdAgente1"));
      m.Set(cIdAgente2, TestoCampo(agenti, "IdAgente2"));
      if (TipoDoc == 6) {
        m.Set(cIdProgetto, QString());
        m.Set(cPartita, QString());
      } else {
        m.Set(cKLotto, InteroCampo(DsDocR, "KLotto"));
        m.Set(cIdImballo, TestoCampo(DsDocR, "IdImballo").left(5));
        m.Set(cPartita, partita ? TestoCampo(DsDocR, "Partita") : QString());
        m.Set(cIdProgetto, TestoCampo(DsDocR, "IdProgetto"));
      }
      m.Set(cIdDimensione, TestoCampo(DsDocR, "IdDimensione"));
      m.Set(cIdStagione, TestoCampo(DsDocT, "IdStagione"));
    } else if (Fornitore(TipoDoc)) {
      m.Giorno(cDataDocumento, Giorno(DsDocT, "DataDocEsterno"));
      m.Set(cRifFornitore, TestoCampo(DsDocT, "NumDocEsterno"));
      m.Set(cIdContoTp, TestoCampo(DsDocT, "IdFornitoreTp"));
      m.Set(cIdConto, TestoCampo(DsDocT, "IdFornitore"));
      m.Set(cIdDestinazione, 0);
      m.Set(cIdAgente1, QString());
      m.Set(cIdAgente2, QString());
      m.Set(cKLotto, InteroCampo(DsDocR, "KLotto"));
      m.Set(cIdImballo, TestoCampo(DsDocR, "IdImballo").left(5));
      m.Set(cPartita, partita ? TestoCampo(DsDocR, "Partita") : QString());
      m.Set(cIdProgetto, TestoCampo(DsDocR, "IdProgetto"));
      if (TipoDoc != 13) {
        m.Set(cIdDimensione, TestoCampo(DsDocR, "IdDimensione"));
        m.Set(cIdStagione, TestoCampo(DsDocT, "IdStagione"));
      }
    }
    m.Set(cRifDocumento, RiferimentoDocumento(*contesto, TipoDoc, DsDocT).left(60));
    m.Set(cOrdineValutaz, 0);
    m.Set(cIdCausale, causale.id);
    m.Set(cIdStabilimento, QString());
    const int magRigo = InteroCampo(DsDocR, "IdMagazzino");
    const int arrivo = InteroCampo(DsDocT, "IdMagArrivo");
    m.Set(cIdMagazzino1, magRigo);
    // A single row names its own warehouse twice. With two rows the second warehouse is the
    // arrival one, or the row's when none is given: row 1 and arrival 3 give 1 and 3 here, and
    // Esegui swaps them on the mirrored row.
    m.Set(cIdMagazzino2, (!causale.Doppia() || TipoDoc == 6) ? magRigo : (arrivo != 0 ? arrivo : magRigo));
    m.Set(cIdReparto, QString());
    m.Set(cIdProdotto, prodottoRigo);
    m.Numero(cFattConvProd, fattConvRigo);
    m.Set(cIdUm, umProdotto);

    const bool reso = Reso();
    const int s = segno.FlEsistenza;
    const long double qRigo = NumeroCampo(DsDocR, "Quantita");
    long double q = qRigo;
    long double q2 = NumeroCampo(DsDocR, "Quantita2");
    // A return of -5 becomes 5 with FlEsistenza 1 and -5 with FlEsistenza -1, so quantity times
    // flag is 5 either way; a flag of 0 gives 0. The flag is that of the causal this row is
    // written with, so the two rows of a pair get their own signs.
    if (reso) {
      q = -q * s;
      q2 = -q2 * s;
    }
    // Row types that do not handle quantities are written with 0 and skip the conversion, which
    // could otherwise fail for them. An unknown row type counts as one that does handle
    // quantities.
    if (tipoRigo && !tipoRigo->FlTrattaQta) {
      q = 0;
      q2 = 0;
    } else {
      q = Converti(q, false);
      q2 = Converti(q2, true);
    }
    m.Numero(cQuantita, q);
    m.Numero(cQuantita2, q2);

    long double prezzoMov = Magazzino().CalcoloPrezzoMovMagazzino(DsDocT, DsDocR, umRigo, scorporo, false);
    long double valore =
        ArrotondaValore(Dec(fnValoreIT), Netto(NumeroCampo(DsDocR, "ControvaloreNN"), Dec(fnValoreIT)));
    // The value follows the sign rule of the quantity, so that dividing one by the other below
    // gives a consistent unit price.
    if (reso) valore = -valore * s;
    // With a payment discount the price is worked back from the net value: a value of 90 over a
    // quantity of 4 gives 22.5. A zero quantity keeps the price already calculated.
    if (!Zero(NumeroCampo(DsDocT, "ScontoPagamento")) && !Zero(q))
      prezzoMov = ArrotondaValore(Dec(fnPrezzoIT), valore / q);
    m.Set(cValoreMerce, 0);
    m.Set(cValoreSecondari, 0);
    m.Set(cIdDivisa, TestoCampo(DsDocT, "IdDivisa"));
    m.Numero(cCambio, NumeroCampo(DsDocT, "Cambio"));
    m.Giorno(cDataCambio, Giorno(DsDocT, "DataCambio"));
    m.Set(cFlTipoDocum, TipoDoc);
    m.Set(cKRigoDoc, chiaveRigo);
    m.Set(cKTestaDoc, chiaveTesta);
    m.Set(cIdUmDoc, umRigo);
    m.Numero(cQuantitaDoc, reso ? -qRigo * s : qRigo);
    if (FlDettCosti) {
      // The merchandise voice is left out of the sum because its amount is already in valore. A
      // value of 100 with other costs of 20 becomes 120 and, for a quantity of 10, a price of 12;
      // with no quantity to divide by, the price is the whole value.
      const long double costi = AmountOf(Db().ScalarValue(
          QStringLiteral(
              "SELECT COALESCE(SUM(Importo), 0) FROM DettCostiDoc WHERE FlTipoDocumento = :T AND KRigoDoc = :K"
              " AND IdCosto <> %1")
              .arg(Db().LetteraleSQLUnicode(IdVoceMerce)),
          {{QStringLiteral("T"), TipoDoc}, {QStringLiteral("K"), chiaveRigo}}));
      if (!Zero(costi, Dec(fnValoreIT))) {
        valore += costi;
        prezzoMov = !Zero(q, Dec(fnQuantita)) ? ArrotondaValore(Dec(fnPrezzoIT), valore / q) : valore;
      }
    }
    // A return row's stock price is positive, as its Prezzo, whichever step
    // set it: a negative one would become the level's last and unload price.
    if (TipoReso() && prezzoMov < 0) prezzoMov = -prezzoMov;
    m.Numero(cPrezzoMov, prezzoMov);
    m.Numero(cValore, valore);
    m.Set(cIdOperatore, DatiUtenteCorrente().IdUtente);
    m.Set(cFlValutazione, 0);
    m.Set(cLivelloDB, 0);

    // Stays at -1 when no VAT is taken out or the currency is not found, and Netto and the sign
    // test then use 6 decimals.
    int decPrezzo = -1;
    if (scorporo) {
      if (const auto d = Magazzino().DecimaliDivisa(TestoCampo(DsDocT, "IdDivisa"))) decPrezzo = d->DecPrezzo;
    }
    long double prezzo = Netto(NumeroCampo(DsDocR, "Prezzo"), decPrezzo);
    // Tested on the row type alone and not on the quantity, so a negative price is turned on a
    // return row whichever sign its quantity has.
    if (TipoReso() && ConfrontaValori(decPrezzo < 0 ? 6 : decPrezzo, prezzo, 0) < 0) prezzo = -prezzo;
    m.Numero(cPrezzo, prezzo);
    m.Numero(cSconto1, NumeroCampo(DsDocR, "Sconto1"));
    m.Numero(cSconto2, NumeroCampo(DsDocR, "Sconto2"));
    m.Numero(cSconto3, NumeroCampo(DsDocR, "Sconto3"));
    m.Numero(cSconto4, NumeroCampo(DsDocR, "Sconto4"));
    m.Numero(cSconto5, NumeroCampo(DsDocR, "Sconto5"));
  }

  // Stock levels, parcels, project stock and details of the row just posted.
  void Registra(const Causale& segno) {
    TDMIBMag& mag = Magazzino();
    // Kind 6 posts stock levels just when its head has FlAggSaldi at 1; parcels and project stock
    // are not subject to that flag. The calls read the row from DsMovMag, so it has to be written
    // and current by now.
    if (!(TipoDoc == 6 && InteroCampo(DsDocT, "FlAggSaldi") != 1) &&
        !mag.AggiornaEsistenzeMagazzino(false, DsMovMag, Causali(), DsEsistMag, true))
      throw XException(QStringLiteral("Errore in aggiornamento esistenze!"));
    if (ConfigStore().GetBMAG01()->FlGesPartite() >= 2 &&
        !mag.AggiornaPartiteMagazzino(false, DsMovMag, Causali(), DsPartite, true))
      throw XException(QStringLiteral("Errore in aggiornamento partite!"));
    Pronta(mag.TRSEsistenzeProgetti);
    if (!mag.AggiornaEsistenzeProgetti(false, DsMovMag, Causali(), mag.TRSEsistenzeProgetti))
      throw XException(QStringLiteral("Errore in aggiornamento esistenze progetti!"));
    if (FlDettCosti) ScriviDettagliCosti();
    ScriviDettagliQuantita(segno);
  }

  void ScriviDettagliCosti() {
    TDataSet* d = DsMovMagD;
    if (!d->Active()) d->Open();
    // The key exists once the movement row is written, and it ties the cost lines to that row.
    const int k = InteroCampo(DsMovMag, "KMovMag");
    if (!IdVoceMerce.isEmpty()) {
      d->Append();
      ScriviONullo(d, "KMovMag", k);
      ScriviONullo(d, "IdCosto", IdVoceMerce);
      for (const char* c : {"IdContoTp", "IdConto", "IdDivisa"}) ScriviONullo(d, c, TestoCampo(DsMovMag, c));
      ScriviGiorno(d, "DataCambio", Giorno(DsMovMag, "DataCambio"));
      ScriviValore(d, "Cambio", NumeroCampo(DsMovMag, "Cambio"));
      long double prezzo = 0;
      // A price that cannot be calculated is written as 0 and the cost line is still produced,
      // whereas the same failure in Compila stops the movement.
      try {
        prezzo = Magazzino().CalcoloPrezzoMovMagazzino(DsDocT, DsDocR, TestoCampo(DsDocR, "IdUm"), scorporo, true);
      } catch (const std::exception&) {
        prezzo = 0;
      }
      // Falls back to 6 decimals when the currency is not found, so the amount is not cut to a
      // precision nobody stated.
      int decDivisa = 6;
      if (const auto r = Magazzino().DecimaliDivisa(TestoCampo(DsDocT, "IdDivisa"))) decDivisa = r->DecValore;
      const long double importoDivisa = Netto(NumeroCampo(DsDocR, "ImportoNN"), decDivisa);
      const long double importo = Netto(NumeroCampo(DsDocR, "ControvaloreNN"), Dec(fnValoreIT));
      const long double q = NumeroCampo(DsMovMag, "Quantita");
      // The same rule as for the row's price: under a payment discount it is the amount over the
      // movement's quantity, already converted to the product's unit.
      if (!Zero(NumeroCampo(DsDocT, "ScontoPagamento")) && !Zero(q))
        prezzo = ArrotondaValore(Dec(fnPrezzoIT), importo / q);
      ScriviValore(d, "PrezzoDivisa", prezzo);
      ScriviValore(d, "ImportoDivisa", importoDivisa);
      ScriviValore(d, "Importo", importo);
      d->Post();
    }
    const auto costi =
        AllRows(Db(),
                QStringLiteral("SELECT IdCosto, IdConto, IdDivisa, DataCambio, Cambio, ImportoDivisa, Importo"
                               " FROM DettCostiDoc WHERE FlTipoDocumento = :T AND KRigoDoc = :K"
                               " ORDER BY IdCosto"),
                {{QStringLiteral("T"), TipoDoc}, {QStringLiteral("K"), chiaveRigo}});
    for (const auto& c : costi) {
      d->Append();
      ScriviONullo(d, "KMovMag", k);
      ScriviONullo(d, "IdCosto", TextOf(c.Value(QStringLiteral("IdCosto"))));
      ScriviONullo(d, "IdConto", TextOf(c.Value(QStringLiteral("IdConto"))));
      ScriviONullo(d, "IdDivisa", TextOf(c.Value(QStringLiteral("IdDivisa"))));
      ScriviGiorno(d, "DataCambio", DayOf(c.Value(QStringLiteral("DataCambio"))));
      ScriviValore(d, "Cambio", AmountOf(c.Value(QStringLiteral("Cambio"))));
      ScriviValore(d, "ImportoDivisa", AmountOf(c.Value(QStringLiteral("ImportoDivisa"))));
      ScriviValore(d, "Importo", AmountOf(c.Value(QStringLiteral("Importo"))));
      d->Post();
    }
  }

  void ScriviDettagliQuantita(const Causale& segno) {
    // A movement without quantity gets no quantity details, no serials and no batch postings.
    if (Zero(NumeroCampo(DsMovMag, "Quantita"), Dec(fnQuantita))) return;
    TDMIBMag& mag = Magazzino();
    TXClientTable* dett = mag.TRSDettQtaDoc;
    Pronta(dett);
    // Read for every row of the document: the statement is kept with its
    // place in the document's context.
    static const QString kDettagli = QStringLiteral(
        "SELECT KDettQta, IdVariante, Gruppo, IdLotto, IdDimensioneD, Prezzo, Quantita, Quantita2 FROM DettQtaDoc"
        " WHERE FlTipoDocumento = :T AND KRigoDoc = :K ORDER BY KDettQta");
    static const QString kDettagliTesta = QStringLiteral(
        "SELECT KDettQta, IdVariante, Gruppo, IdLotto, IdDimensioneD, Prezzo, Quantita, Quantita2 FROM DettQtaDoc"
        " WHERE FlTipoDocumento = :T AND KRigoDoc = :K AND KTestaDoc = :H ORDER BY KDettQta");
    // For handled kinds the head key narrows the search as well; for others chiaveTesta was not
    // read and stays 0, so it cannot be part of the condition. The values are bound in the order
    // of the statement, and each of the two statements has its own kept place, chosen by the same
    // flag.
    const bool conTesta = TipoGestito(TipoDoc);
    QVariantList par{TipoDoc, chiaveRigo};
    if (conTesta) par.append(chiaveTesta);
    const auto righe = AllRowsTyped(Db(), conTesta ? kDettagliTesta : kDettagli, std::move(par),
                                    contesto->dettagliQuantita[conTesta ? 1 : 0]);
    // A row without details registers its serials against the movement row itself; otherwise they
    // follow detail by detail in the loop.
    if (righe.isEmpty()) GeneraMatricole(nullptr, 0, 0);
    const long double unitario = righe.isEmpty() ? 0 : ValoreUnitarioLotti(DsMovMag);
    const bool tipoReso = TipoReso();
    const bool saldi = !(TipoDoc == 6 && InteroCampo(DsDocT, "FlAggSaldi") != 1);
    Pronta(mag.TRSLottiSaldi);
    for (const auto& r : righe) {
      long double q = AmountOf(r.Value(QStringLiteral("Quantita")));
      long double q2 = AmountOf(r.Value(QStringLiteral("Quantita2")));
      // The sign is judged on the detail's own quantity, with the rule used for the row: -2 with
      // FlEsistenza 1 becomes 2. The flip comes before the conversion, as in Compila.
      if (tipoReso && ConfrontaValori(Dec(fnQuantita), q, 0) < 0) {
        q = -q * segno.FlEsistenza;
        q2 = -q2 * segno.FlEsistenza;
      }
      q = Converti(q, false);
      q2 = Converti(q2, true);
      dett->Append();
      // These three values are the key by which the reversal finds the details again, so a change
      // here has to be made in StornaDettagliQuantita too.
      ScriviONullo(dett, "FlTipoDocumento", 99);
      ScriviONullo(dett, "KTestaDoc", 0);
      ScriviONullo(dett, "KRigoDoc", InteroCampo(DsMovMag, "KMovMag"));
      ScriviONullo(dett, "IdProdotto", TestoCampo(DsMovMag, "IdProdotto"));
      for (const char* c : {"IdVariante", "Gruppo", "IdLotto", "IdDimensioneD"})
        ScriviONullo(dett, c, TextParam(TextOf(r.Value(QString::fromLatin1(c)))));
      ScriviValore(dett, "Prezzo", AmountOf(r.Value(QStringLiteral("Prezzo"))));
      ScriviValore(dett, "Quantita", q);
      ScriviValore(dett, "Quantita2", q2);
      for (const char* c : {"QuantitaSpe", "Quantita2Spe", "QuantitaSal", "Quantita2Sal"}) ScriviValore(dett, c, 0);
      dett->Post();
      // Runs after Post because the new detail's KDettQta is read from the stored row, next to the
      // key of the document detail it was copied from.
      GeneraMatricole(dett, IntOf(r.Value(QStringLiteral("KDettQta"))), InteroCampo(dett, "KDettQta"));
      // Without the balance update the detail and its serials are still recorded; just the batch
      // posting is skipped.
      if (!saldi) continue;
      TDatiLotti dati = LottoDelDettaglio(mag, DsMovMag, r);
      dati.Quantita = q;
      // The row's unit value is spread over its details by quantity: at 12.5 a detail of 3 gets
      // 37.5.
      dati.Valore = ArrotondaValore(Dec(fnValoreIT), q * unitario);
      dati.IdUM = umRigo;
      dati.FattConvProd = fattConvRigo;
      if (!mag.AggiornaSaldiLotti(0, TestoCampo(DsMovMag, "IdCausale"), dati, mag.TRSLottiSaldi, true, nullptr, 0))
        throw XException(QStringLiteral("Errore in generazione progressivi lotto"));
    }
  }

  // A new row goes into the document's plain record when the movement
  // table takes it (a client table without handlers); an earlier version,
  // or a dataset of another kind, is written through its fields.
  RigaMov Destinazione(bool nuovo) {
    RigaMov m;
    m.ds = DsMovMag;
    auto* tabella = dynamic_cast<TXClientTable*>(DsMovMag);
    // From here the row is filled through the dataset's fields, and the null riga in the result
    // tells Set and ScriviRiga so.
    if (!nuovo || !tabella) {
      if (nuovo)
        DsMovMag->Append();
      else
        DsMovMag->Edit();
      return m;
    }
    ContestoDocumento& c = *contesto;
    // A record made for another table, or no longer valid, is dropped before a new one is tried,
    // so if the table does not allow one the old record cannot be used by mistake.
    if (!c.riga || c.rigaTabella != DsMovMag || !c.riga->Valida()) {
      c.riga.reset();
      c.rigaTabella = nullptr;
      if (XRigaNuova::Possibile(*tabella)) {
        c.riga = std::make_shared<XRigaNuova>(*tabella);
        c.rigaTabella = DsMovMag;
        c.rigaColonne.resize(cNumeroColonne);
        // Resolved once and kept in the context, so filling a row needs no search by column name.
        for (int i = 0; i < cNumeroColonne; ++i)
          c.rigaColonne[size_t(i)] = c.riga->Colonna(QLatin1StringView(kNomiColonne[i]));
      }
    }
    // Asked for each new row, as the table's state may have changed since the record was made; if
    // it is not ready the row goes through Append.
    if (!c.riga || !XRigaNuova::Pronta(*tabella)) {
      DsMovMag->Append();
      return m;
    }
    m.riga = c.riga.get();
    m.pos = c.rigaColonne.data();
    m.riga->Inizia();
    return m;
  }
  void ScriviRiga(RigaMov& m) {
    // Has to match the way Destinazione opened the row: a record is written as a whole, a dataset
    // row is posted.
    if (m.riga)
      m.riga->Scrivi();
    else
      DsMovMag->Post();
  }

  // Finds the movement by document kind, row key and sub-number and leaves DsMovMag on it; the
  // reversal and rewriting steps that follow work on that position.
  bool CercaRigo(int sub) {
    if (!DsMovMag->Active()) DsMovMag->Open();
    return DsMovMag->Locate(QStringLiteral("FlTipoDocum;KRigoDoc;SubNumOrdine"),
                            QVariant(QVariantList{TipoDoc, chiaveRigo, sub}));
  }
  // Reverses and deletes the mirrored row when there is one.
  bool EliminaSpecchio() {
    // False means there was no mirrored row; a reversal that fails throws instead. The delete
    // comes last because both reversals read the row.
    if (!CercaRigo(1)) return false;
    Storna();
    StornaDettagli();
    DsMovMag->Delete();
    return true;
  }

  bool Esegui(const QString& IdCausMag) {
    // Set before the rest because Compila, Destinazione and the quantity details go through this
    // pointer without testing it.
    contesto = &Contesto(TipoDoc, DsDocT);
    LeggiRigo();
    const QString& prodotto = prodottoRigo;
    // What the document's rows read of master data, kept for its other rows.
    const TDMIBMag::TUsaLettureDocumento letture(Magazzino(), contesto->letture);
    // The caller's level table is not read from here on: the levels are
    // posted in the database without reading each row back into it.
    const TDMIBMag::TLivelliSenzaRiga senzaRiga(Magazzino());
    // The two named objects above stay in force until Esegui returns, postings and reversals
    // included; written as unnamed temporaries they would end at once.
    const auto articolo = prodotto.isEmpty() ? std::nullopt : Magazzino().ProdottoMovimento(prodotto);
    if (!articolo) throw XException(stockmsg::ProdottoNonEsistente(prodotto));
    const int tipoCarico = articolo->FlTipoCarico;
    umProdotto = articolo->IdUm1;
    const bool senzaMagazzino = (tipoCarico >= 10 && tipoCarico <= 13) || tipoCarico == 20 ||
                                (TipoDoc == 0 && InteroCampo(DsDocT, "FlContoLavoro") == 1 &&
                                 tipoRigoRigo == ConfigStore().GetSCLA01()->TipoRigoDdtIng());
    // A row that does not move stock has nothing to add. On a rewrite the operation becomes a
    // deletion instead, so the movement left by an earlier version, when the product or row type
    // was different, is reversed and removed.
    if (senzaMagazzino) {
      if (TipoOp == 2 || InteroCampo(DsDocT, "ProtMagazzino") < 1) return true;
      TipoOp = 3;
    }
    if (ConfigStore().GetBBAS01()->FlTipoMagazzini() == 2) return true;
    if (IdCausMag.isEmpty()) throw XException(QStringLiteral("Causale di magazzino vuota"));
    if (InteroCampo(DsDocT, "ProtMagazzino") < 1)
      throw XException(QStringLiteral("Protocollo di magazzino non specificato sulla testa del documento"));

    const int tipoRigoDoc = tipoRigoRigo;
    // A line in CausaliMagScar for this document causal and row type takes the place of the causal
    // the caller passed. The answer, found or not, is kept by row type for the document's other
    // rows.
    auto scarico = contesto->causaliScarico.constFind(tipoRigoDoc);
    if (scarico == contesto->causaliScarico.cend()) {
      std::optional<QString> letta;
      if (const auto r = FirstRowValues(
              Db(),
              QStringLiteral("SELECT IdCausaleMaga FROM CausaliMagScar WHERE FlTipoDoc = :T AND IdCausale = :C"
                             " AND TipoRigo = :R"),
              {{QStringLiteral("T"), TipoDoc},
               {QStringLiteral("C"), TextParam(TestoCampo(DsDocT, "IdCausale"))},
               {QStringLiteral("R"), tipoRigoDoc}}))
        letta = TextOf((*r)[0]).trimmed();
      scarico = contesto->causaliScarico.insert(tipoRigoDoc, letta);
    }
    const QString effettiva = scarico.value() ? *scarico.value() : IdCausMag;
    // The caller's causal was checked above, so an empty one here comes from the table: a line
    // with a blank causal means that this row type makes no movement.
    if (effettiva.isEmpty()) return true;
    causale = LeggiCausale(*contesto, effettiva);
    if (!causale.trovata) throw XException(QStringLiteral("Causale di magazzino <%1> non valida").arg(effettiva));
    // A causal without counterpart gives one that is not found, with flags at 0, so the parcel
    // tests below need no special case.
    contropartita = LeggiCausale(*contesto, causale.IdContropartita);
    esercizio = EsercizioDocumento(*contesto, DsDocT);
    // The keys come before ApriMatricole and CercaRigo, which search by them; a kind without key
    // columns leaves them at 0.
    if (const char* c = ChiaveRigo(TipoDoc)) chiaveRigo = InteroCampo(DsDocR, c);
    if (const char* c = ChiaveTesta(TipoDoc)) chiaveTesta = InteroCampo(DsDocT, c);
    tipoRigo = TrovaTipoRigoDoc(TipoDoc, QString(), tipoRigoRigo);
    ApriMatricole();
    const QString tabella = TabellaCausaliDocumento(TipoDoc);
    if (!tabella.isEmpty()) {
      ContestoDocumento& c = *contesto;
      // Read once per document. A causal missing from the table counts as prices without VAT.
      if (!c.scorporo) {
        // The table name comes from the fixed list above.
        const auto r =
            FirstRowValues(Db(), QStringLiteral("SELECT FlScorporo FROM %1 WHERE IdCausale = :C").arg(tabella),
                           {{QStringLiteral("C"), TextParam(TestoCampo(DsDocT, "IdCausale"))}});
        c.scorporo = r && IntOf((*r)[0]) == 1;
      }
      scorporo = *c.scorporo;
    }
    // For the other kinds both types stay 0, so TipoReso finds no return among their rows.
    if (Cliente(TipoDoc)) {
      tipoReso1 = ConfigStore().GetSFVB01()->TipoRigoResoMerce();
      tipoReso2 = ConfigStore().GetSFVB01()->TipoRigoResoScarto();
    } else if (TipoDoc == 6) {
      tipoReso1 = ConfigStore().GetSVED01()->TipoRigoReso();
    }
    if (!DsMovMag->Active()) DsMovMag->Open();
    if (!DsEsistMag->Active()) DsEsistMag->Open();

    // The earlier version of the row.
    bool trovata = false;
    // Stays empty when no earlier row is found, so its Doppia answers false and no mirrored row is
    // looked for in its name.
    Causale precedente;
    if (TipoOp == 1 || TipoOp == 3) {
      trovata = CercaRigo(0);
      if (trovata) {
        // The earlier causal is noted before the reversal and may differ from the new one: it, not
        // the new one, tells whether a mirrored row exists from the last time.
        const QString idPrec = TestoCampo(DsMovMag, "IdCausale");
        Storna();
        precedente = LeggiCausale(*contesto, idPrec);
        if (!precedente.trovata)
          throw XException(QStringLiteral("Causale di magazzino precedente <%1> non valida").arg(idPrec));
        StornaDettagli();
      }
    }
    if (TipoOp == 3) {
      if (trovata) DsMovMag->Delete();
      // A missing mirrored row is reported as information and does not undo the deletion of the
      // main one. When no earlier row was found the call ends here with success.
      if (precedente.Doppia() && !EliminaSpecchio()) Informazione(QString::fromUtf8(stockmsg::kMovimentoNonTrovato));
      return true;
    }

    {
      RigaMov m = Destinazione(!trovata);
      Compila(m, 0, !trovata, causale);
      if (causale.FlPartita == 0 && contropartita.FlPartita == 0) m.Set(cPartita, QString());
      ScriviRiga(m);
    }
    // Follows the write because the postings and details read the stored row and its KMovMag from
    // DsMovMag.
    Registra(causale);

    if (causale.Doppia()) {
      bool nuovo = true;
      // Two rows before and two now: the mirrored one is reversed and then edited in place. If the
      // earlier version had one row, the mirrored one is added as new.
      if (TipoOp == 1 && trovata && precedente.Doppia()) {
        if (!CercaRigo(1)) throw XException(QStringLiteral("Rigo di magazzino non trovato"));
        Storna();
        StornaDettagli();
        nuovo = false;
      }
      RigaMov m = Destinazione(nuovo);
      // Takes the counterpart's sign, so a return is flipped by the flag of the causal this row
      // ends up with.
      Compila(m, 1, nuovo, contropartita);
      const int magRigo = InteroCampo(DsDocR, "IdMagazzino");
      const int arrivo = InteroCampo(DsDocT, "IdMagArrivo");
      // Compila has written the main row's causal and warehouses, so these come after it: row 1
      // and arrival 3 become 3 and 1 here. Without an arrival warehouse both stay the row's.
      m.Set(cIdCausale, contropartita.id);
      m.Set(cIdMagazzino1, arrivo != 0 ? arrivo : magRigo);
      m.Set(cIdMagazzino2, magRigo);
      if (contropartita.FlPartita == 0) m.Set(cPartita, QString());
      ScriviRiga(m);
      Registra(contropartita);
    } else if (TipoOp == 1) {
      // The row used to be a pair and may now be single, so a mirrored row left from the earlier
      // version is reversed and removed; finding none is normal and the result is ignored.
      EliminaSpecchio();
    }
    return true;
  }
};

}  // namespace

bool TDMIBMag::GeneraMovimentoMagazzino(int TipoOp, int TipoDoc, const QString& IdCausMag, const QString& IdVoceMerce,
                                        bool FlDettCosti, TDataSet* DsDocT, TDataSet* DsDocR, TDataSet* DsMovMag,
                                        TDataSet* DsEsistMag, TDataSet* DsPartite, TDataSet* DsMovMagD,
                                        TXQuery* /*QAppo*/, TDataSet* cdsMovMatricole) {
  GenerazioneRigo g;
  // Operations other than 1 and 3 count as an addition.
  g.TipoOp = (TipoOp == 1 || TipoOp == 3) ? TipoOp : 2;
  g.TipoDoc = TipoDoc;
  g.IdVoceMerce = IdVoceMerce;
  g.FlDettCosti = FlDettCosti;
  g.DsDocT = DsDocT;
  g.DsDocR = DsDocR;
  g.DsMovMag = DsMovMag;
  g.DsEsistMag = DsEsistMag;
  // The parcel table may be missing and the module's own is used, which is why the check for
  // missing datasets below does not mention it.
  g.DsPartite = DsPartite ? DsPartite : TRSPartiteMaga;
  g.DsMovMagD = DsMovMagD;
  g.matricole = cdsMovMatricole;
  return EsitoRegola(
      [&](const QString& testo) {
        // The tables the steps may have left in edit are cancelled before the message, so no
        // half-filled row stays pending while the user reads it.
        Annulla(DsMovMag);
        Annulla(DsMovMagD);
        Annulla(TRSDettQtaDoc);
        if (DMIBMat) Annulla(DMIBMat->TRSMATDettMatricole);
        Avviso(testo);
      },
      [&] {
        // Tested inside the rule and not before it, so that a missing dataset is reported the same
        // way as the other failures.
        if (!DsDocT || !DsDocR || !DsMovMag || !DsEsistMag || !DsMovMagD)
          throw XException(QStringLiteral("Dati del movimento di magazzino mancanti!"));
        return g.Esegui(IdCausMag);
      });
}

bool AggiornaMovImpegno(int TipoDocumento, int KTesta, int FlAzione) {
  // Warns and answers false without the module, as the other entry points do, but with a text of
  // its own that names the operation.
  if (!DMIBMag) {
    Avviso(QStringLiteral("Errore in aggiornamento movimenti impegno: Modulo DMIBMag non disponibile"));
    return false;
  }
  return DMIBMag->AggiornaMovImpegno(TipoDocumento, KTesta, FlAzione);
}
