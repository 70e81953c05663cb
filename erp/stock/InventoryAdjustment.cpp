// Physical-inventory adjustments of the ordinary stock (TDMIBMag) and of the
// phase stock (TDMIBClv), one counted line at a time, and the split of a
// load row by the load price of its batches.
#include "erp/stock/InventoryAdjustment.h"

#include <QDate>
#include <QHash>
#include <QSqlQuery>
#include <cmath>
#include <optional>

#include "erp/base/Amounts.h"
#include "erp/base/BusinessRecords.h"
#include "erp/base/Currencies.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/Prices.h"
#include "erp/base/ModuleConnection.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/VatTables.h"
#include "erp/stock/DMI_BClv.h"
#include "erp/stock/DMI_BMag.h"
#include "erp/stock/DMI_BMat.h"
#include "erp/stock/StockHelpers.h"
#include "erp/stock/StockMessages.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XOwnTransaction.h"
#include "framework/shell/KMessages.h"

using namespace sqlrows;

namespace {

using stockhelpers::Annulla;
using stockhelpers::Dec;
using stockhelpers::Giorno;
using stockhelpers::InModifica;
using stockhelpers::Magazzino;
using stockhelpers::Matricole;
using stockhelpers::Scrivi;
using stockhelpers::ScriviValore;
using stockhelpers::Zero;

// A dataset without the named field is left as it is, so one call serves tables whose columns
// differ.
void ScriviData(TDataSet* ds, const char* nome, DayNumber g) {
  if (TXField* f = ds->FindField(QLatin1StringView(nome))) f->SetAsDateTime(dateTimeFromDayNumber(g));
}
// Opens only a closed dataset: one the caller already has open keeps its cursor and its rows.
void Apri(TDataSet* ds) {
  if (!ds->Active()) ds->Open();
}
// Value per unit, 0 when the quantity is zero or negative at 6 decimals, which also avoids a
// division by zero. 50 over 10 gives 5; 50 over 0 gives 0.
long double Unitario(long double valore, long double quantita) {
  return ConfrontaValori(6, quantita, 0) > 0 ? valore / quantita : 0;
}

// The base rules module as a reference; its absence becomes an exception, which ends the line
// being adjusted.
TDMIBbas& RegoleBase() {
  if (!DMIBbas) throw XException(QStringLiteral("Modulo DMIBbas non disponibile"));
  return *DMIBbas;
}

// The next protocol of the year from `colonna` of ProtMagazzino: one
// increment, read back in the caller's transaction (its own when none is
// open), so that two sessions never take the same number.
int PrelevaProtocollo(TXDatabase& db, const QString& colonna, int anno) {
  // Both the increment and the read back happen before Commit. Read outside the same transaction,
  // the number could already be another session's.
  OwnTransaction tx(db);
  // The column name goes into the text because an identifier cannot be a bound parameter; Esegui
  // passes one of two literals. COALESCE starts a counter still null at 1, and a counter at 41
  // gives 42.
  QSqlQuery upd = db.ExecSQL(
      QStringLiteral("UPDATE ProtMagazzino SET %1 = COALESCE( %1, 0 ) + 1 WHERE Esercizio = :E").arg(colonna),
      {{QStringLiteral("E"), anno}});
  // No row updated means that the year has no ProtMagazzino record: numbering is not started here,
  // the year must exist beforehand.
  if (upd.numRowsAffected() != 1)
    throw XException(QStringLiteral("Esercizio di magazzino <%1> non esistente").arg(anno));
  const auto r = FirstRowValues(db, QStringLiteral("SELECT %1 FROM ProtMagazzino WHERE Esercizio = :E").arg(colonna),
                                {{QStringLiteral("E"), anno}});
  if (!r) throw XException(QStringLiteral("Esercizio di magazzino <%1> non esistente").arg(anno));
  tx.Commit();
  return IntOf((*r)[0]);
}

// One counted line, of the ordinary or of the phase stock.
struct Rettifica {
  // Selects the tables, the key column, the detail type and the stock rules in everything below;
  // set before Esegui runs.
  bool fase = false;
  TXDatabase* db = nullptr;
  TDMIBMag* magazzino_ = nullptr;  // the stock rules the line goes through
  TXClientTable* matricoleTab = nullptr;
  // Variant, group, batch and dimension together identify the detail line; idFase is filled for
  // the phase stock only.
  QString inventario, prodotto, idFase, variante, gruppo, lotto, dimensione, causale;
  int magazzino = 0, anno = 0;
  // Signed differences, counted minus recorded: 8 counted against 10 recorded gives D = -2. D2 is
  // the same for the second quantity and is written only when qta2 is set.
  long double D = 0, D2 = 0;
  DayNumber data = 0;
  bool ignoraVal = false;
  // The datasets belong to the caller, who passes them in the parameters; nothing here frees them.
  // lottiSaldi stays null for the phase stock, whose balances go through EsistenzeFase.
  TDataSet* righe = nullptr;
  TDataSet* teste = nullptr;
  TDataSet* dettagli = nullptr;
  TDataSet* esistenze = nullptr;
  TDataSet* lottiSaldi = nullptr;
  // Entries of the form "serial=quantity", read by RegistraMatricole. The list is the caller's and
  // must outlive the run; null turns serial handling off.
  const QStringList* elenco = nullptr;

  // Worked out by Prepara from the configuration and the product; RigoEsistente and ConDettaglio
  // depend on them, so Prepara comes first.
  bool qta2 = false, matricole = false, perDettaglio = false;
  QString umProdotto;
  long double costoStandard = 0, prezzoVendita = 0;

  const char* Chiave() const { return fase ? "KMagTR" : "KMovMag"; }
  // The FlTipoDocumento under which DettQtaDoc and MATDettMatricole keep the lines of these rows,
  // always with KTestaDoc 0. It keeps the two stocks apart, since their row keys come from
  // different tables.
  int TipoDett() const { return fase ? 199 : 99; }
  QString TabRighe() const { return fase ? QStringLiteral("CLVMovMagazzino") : QStringLiteral("MovMagazzino"); }
  QString TabTeste() const { return fase ? QStringLiteral("CLVMovMagazzinoT") : QStringLiteral("MovMagazzinoT"); }
  // The dimension counts for the ordinary stock only: a phase detail line is written with it
  // blank, so it could not tell two lines apart.
  bool ChiaveDettaglio() const {
    return !variante.isEmpty() || !gruppo.isEmpty() || !lotto.isEmpty() || (!fase && !dimensione.isEmpty());
  }
  // Both are needed: a product or request that calls for detail, and at least one key value to put
  // on it. Otherwise the quantity stays on the row alone.
  bool ConDettaglio() const { return perDettaglio && ChiaveDettaglio(); }

  void Prepara(bool vDettAuto) {
    const auto* bmag = ConfigStore().GetBMAG01();
    // The second quantity is moved only when it is managed and also included in inventories.
    qta2 = bmag->FlGesQuantita2() && bmag->FlQta2InvGiac();
    const auto* smat = ConfigStore().GetSMAT01();
    // The start date loses its time of day, so a line dated on the very day management starts
    // already counts. Without a list there is nothing to register and the flag stays false.
    matricole = smat->FlGesMatricole() && std::floor(smat->DataInizioGestione()) <= data && elenco &&
                Matricole().CheckProdottoMatricole(prodotto, data);
    const auto a =
        FirstRow(*db,
                 QStringLiteral("SELECT FlGesVarianti, FlGesGruppi, FlGesLotti, IdUm1, CostoStandard, Prezzo "
                                "FROM Articoli WHERE IdProdotto = :P"),
                 {{QStringLiteral("P"), TextParam(prodotto)}});
    if (!a) throw XException(prodotto + QStringLiteral(": Articolo non valido"));
    umProdotto = a->Text(QStringLiteral("IdUm1"));
    costoStandard = AmountOf(a->Value(QStringLiteral("CostoStandard")));
    prezzoVendita = AmountOf(a->Value(QStringLiteral("Prezzo")));
    // Any one of four reasons is enough: the caller's request, managed variants, the location test
    // on product and warehouse, managed batches.
    perDettaglio = vDettAuto || IntOf(a->Value(QStringLiteral("FlGesVarianti"))) == 1 ||
                   RegoleBase().TestUbicazione(prodotto, magazzino, IntOf(a->Value(QStringLiteral("FlGesGruppi")))) ||
                   IntOf(a->Value(QStringLiteral("FlGesLotti"))) == 1;
  }

  // The inventory's row to extend: same product (and phase), date, causal
  // and warehouse on an adjustment header, already carrying detail lines.
  int RigoEsistente() const {
    const int modo = ConfigStore().GetBMAG01()->FlChDettInvGiac();
    // A return of 0 makes Esegui write a new row. Mode 2 asks for one row per line, serial lines
    // get their own row, and a line without detail has nothing to add to an existing breakdown.
    if (modo == 2 || matricole || !ConDettaglio()) return 0;
    const QString k = QLatin1String(Chiave());
    // FlOrigine 3 is what Esegui writes on its headers, so rows of other origins are left alone.
    // The EXISTS keeps out rows without a breakdown: adding a detail of 2 to a plain row of 5
    // would leave 5 units not described by any detail.
    QString sql = QStringLiteral(
                      "SELECT M.%1 FROM %2 M INNER JOIN %3 T ON T.Esercizio = M.Esercizio AND T.Protocollo = "
                      "M.Protocollo WHERE T.FlOrigine = 3 AND M.IdProdotto = :P AND M.DataMovimento = :D AND "
                      "M.IdCausale = :C AND M.IdMagazzino1 = :M AND EXISTS ( SELECT 1 FROM DettQtaDoc Q WHERE "
                      "Q.FlTipoDocumento = :Tipo AND Q.KTestaDoc = 0 AND Q.KRigoDoc = M.%1 )")
                      .arg(k, TabRighe(), TabTeste());
    QVariantMap par{{QStringLiteral("P"), TextParam(prodotto)},
                    {QStringLiteral("D"), MidnightOf(data)},
                    {QStringLiteral("C"), TextParam(causale)},
                    {QStringLiteral("M"), magazzino},
                    {QStringLiteral("Tipo"), TipoDett()}};
    if (fase) {
      sql += QStringLiteral(" AND M.IdFase = :F");
      par.insert(QStringLiteral("F"), TextParam(idFase));
    }
    // Mode 1 restricts the search to rows carrying this inventory's reference; in the remaining
    // mode a row of another inventory with the same keys can be extended too.
    if (modo == 1) {
      sql += QStringLiteral(" AND M.RifDocumento = :R");
      par.insert(QStringLiteral("R"), TextParam(inventario));
    }
    // With several candidates the lowest key wins, so repeated lines keep going to the same row.
    const auto r = FirstRowValues(*db, sql + QStringLiteral(" ORDER BY M.%1").arg(k), par);
    return r ? IntOf((*r)[0]) : 0;
  }

  // The row's value from its causal (class 0 with a price kind).
  void Valorizza() {
    // Leaves the row's value as it stands: the 0 written at creation, or the earlier value of an
    // extended row.
    if (ignoraVal) return;
    const auto c =
        FirstRow(*db, QStringLiteral("SELECT FlClasse, FlTipoPrezzo, IdListino FROM CausaliMagaz WHERE IdCausale = :C"),
                 {{QStringLiteral("C"), TextParam(TestoCampo(righe, "IdCausale"))}});
    if (!c || IntOf(c->Value(QStringLiteral("FlClasse"))) != 0) return;
    const int tipoPrezzo = IntOf(c->Value(QStringLiteral("FlTipoPrezzo")));
    if (tipoPrezzo == 0) return;
    const QString listino = c->Text(QStringLiteral("IdListino")).trimmed();
    TDMIBMag& mag = *magazzino_;
    TCalcolaPrezzoDB p;
    mag.InitCalcolaPrezzo(p);
    // The causal counts its price kinds from 1, with 0 for none, while the price routine counts
    // from 0: kind 5 becomes 4, the price list case tested below.
    p.TipoValore = tipoPrezzo - 1;
    p.IdMagazzino = InteroCampo(righe, "IdMagazzino1");
    p.IdComponente = prodotto;
    if (fase) p.IdFase = idFase;
    p.IdListino = listino;
    p.DataElaborazione = Giorno(righe, "DataMovimento");
    p.CostoStandard = costoStandard;
    p.PrezzoVendita = prezzoVendita;
    p.PercRic = 0;
    long double prezzo = 0;
    // Kind 4 without a list code goes to CalcolaPrezzoDB like the other kinds.
    if (p.TipoValore == 4 && !listino.isEmpty()) {
      TXParamLeggiPrezzoListino l;
      l.Inizializza();
      l.IdListino = listino;
      l.IdProdotto = prodotto;
      l.IdDivisa = TestoCampo(righe, "IdDivisa");
      l.Cambio = NumeroCampo(righe, "Cambio");
      l.DataTest = p.DataElaborazione;
      // Row currency, exchange rate and quantity go into the search, so for an extended row the
      // price is looked up with the new total and not with the line's difference.
      l.FlClasse = 3;
      l.FlTipoRicerca = 1;
      l.Quantita = NumeroCampo(righe, "Quantita");
      TDatiListino dati;
      RegoleBase().LeggiPrezzoSconti(l, dati);
      // No list price found: the function leaves before touching discounts, price or value.
      if (Zero(dati.Prezzo)) return;
      prezzo = dati.Prezzo;
      RegoleBase().AssegnaSconti(righe, QStringLiteral("Sconto"), dati.Sconto1, dati.Sconto2, dati.Sconto3,
                                 dati.Sconto4, dati.Sconto5, false);
    } else {
      mag.CalcolaPrezzoDB(p, prezzo, 0);
    }
    if (Zero(prezzo)) return;
    // Price and discounts must be on the row first, because CalcoloPrezzoMovMagazzino is handed
    // the row and its header and not the price itself.
    ScriviValore(righe, "Prezzo", prezzo);
    const long double prezzoMov =
        mag.CalcoloPrezzoMovMagazzino(teste, righe, TestoCampo(righe, "IdUmDoc"), false, false);
    ScriviValore(righe, "PrezzoMov", prezzoMov);
    // The value takes the sign of the quantity: -3 at 2.50 gives -7.50.
    ScriviValore(righe, "Valore", ArrotondaValore(Dec(fnValoreIT), NumeroCampo(righe, "Quantita") * prezzoMov));
  }

  // The serials of the line, on the row or on its detail line.
  void RegistraMatricole(TDataSet* dettaglio) {
    if (!matricole || !elenco) return;
    // The direction comes from the detail line's quantity when there is one, otherwise from the
    // row's.
    const long double q = dettaglio ? NumeroCampo(dettaglio, "Quantita") : NumeroCampo(righe, "Quantita");
    const int segno = ConfrontaValori(Dec(fnQuantita), q, 0) < 0 ? -1 : 1;
    TDMIBMat& mat = Matricole();
    const int tipo = mat.CalcolaTipoMovimento(TipoDett(), 0, TestoCampo(righe, "IdCausale"));
    // Type 0 follows the sign of the quantity, type 1 reverses it, any other gives 0. A shortage
    // of 2 is -1 with type 0 and +1 with type 1.
    const int movimento = tipo == 0 ? segno : tipo == 1 ? -segno : 0;
    matricoleTab->SetDBConnection(db);
    RiapriDataSet(matricoleTab);
    Apri(matricoleTab);
    for (const QString& voce : *elenco) {
      // "AB12=1" gives serial AB12 with quantity 1. Without "=", or with text that is not a
      // number, the quantity is 0 and the entry is skipped below.
      const qsizetype eq = voce.indexOf(QLatin1Char('='));
      const QString codice = (eq < 0 ? voce : voce.left(eq)).trimmed();
      bool ok = false;
      long double quantita = eq < 0 ? 0 : voce.mid(eq + 1).trimmed().toDouble(&ok);
      if (!ok) quantita = 0;
      // Serial quantities are stored without sign; the direction is in FlTipoMovimento.
      quantita = std::fabs(quantita);
      if (codice.isEmpty() || Zero(quantita, Dec(fnIntero))) continue;
      matricoleTab->Append();
      Scrivi(matricoleTab, "FlTipoDocumento", TipoDett());
      Scrivi(matricoleTab, "KTestaDoc", 0);
      Scrivi(matricoleTab, "KRigoDoc", InteroCampo(righe, Chiave()));
      // 0 ties the serial to the row itself, a key to one of its detail lines.
      // ScomponiRientroXPrezzoLotto finds serials again by this pair of keys.
      Scrivi(matricoleTab, "KDettDoc", dettaglio ? InteroCampo(dettaglio, "KDettQta") : 0);
      Scrivi(matricoleTab, "IdProdotto", prodotto);
      Scrivi(matricoleTab, "IdFase", fase ? idFase : QString());
      Scrivi(matricoleTab, "IdMagazzino", InteroCampo(righe, "IdMagazzino1"));
      Scrivi(matricoleTab, "IdMatricola", codice);
      ScriviValore(matricoleTab, "Quantita", quantita);
      Scrivi(matricoleTab, "FlTipoMovimento", movimento);
      if (dettaglio) {
        Scrivi(matricoleTab, "IdVariante", TestoCampo(dettaglio, "IdVariante"));
        Scrivi(matricoleTab, "Gruppo", TestoCampo(dettaglio, "Gruppo"));
        Scrivi(matricoleTab, "IdLotto", TestoCampo(dettaglio, "IdLotto"));
        Scrivi(matricoleTab, "IdDimensioneD", fase ? QString() : TestoCampo(dettaglio, "IdDimensioneD"));
      }
      matricoleTab->Post();
      // Called after Post, once the serial's new movement has been written.
      mat.AggiornaStatoMatricole(0, prodotto, codice, fase ? idFase : QString(), InteroCampo(righe, "IdMagazzino1"),
                                 true);
    }
  }

  // Puts the header cursor on the row's own header. Valorizza passes both datasets to the price
  // calculation, so a header left on another protocol would price the row with the wrong document.
  void PosizionaTesta() {
    Apri(teste);
    const int e = InteroCampo(righe, "Esercizio"), p = InteroCampo(righe, "Protocollo");
    if (!teste->Locate(QStringLiteral("Esercizio;Protocollo"), QVariant(QVariantList{e, p})))
      throw XException(QStringLiteral("Errore in lettura testa magazzino <%1/%2>").arg(e).arg(p));
  }

  // The phase stock of the combination, posted or taken back.
  void EsistenzeFase(bool storno, const QString& v, const QString& g, const QString& l, long double q,
                     long double valore) {
    // Taking back and posting differ only in the storno flag: the caller passes the quantity and
    // value that were, or are to be, in stock. Warehouse, date and phase come from the current
    // row, which must therefore be the right one.
    TDMIBMag& mag = *magazzino_;
    TDatiLotti d;
    mag.InitDatiLotto(d);
    d.Prodotto = prodotto;
    d.IdFase = TestoCampo(righe, "IdFase");
    d.IdMagazzino = InteroCampo(righe, "IdMagazzino1");
    d.DataDoc = Giorno(righe, "DataMovimento");
    d.FattConvProd = NumeroCampo(righe, "FattConvProd");
    d.IdVariante = v;
    d.Gruppo = g;
    d.IdLotto = l;
    d.Quantita = q;
    d.Valore = valore;
    if (!mag.SCLV_AggiornaEsistenzeFasi(storno, TestoCampo(righe, "IdCausale"), d, esistenze, true, true, 0))
      throw XException(storno ? QStringLiteral("Errore in storno giacenze")
                              : QStringLiteral("Errore in aggiornamento giacenze"));
  }

  // Writes one line in three steps: create or extend the movement row, bring the stock in line
  // with it, then add detail and serials where they apply. Sezione and Protocollo are the caller's
  // running state: passed back unchanged for the next line, they keep the rows under one header.
  void Esegui(bool vDettAuto, int& Sezione, int& Protocollo) {
    Prepara(vDettAuto);
    TDMIBMag& mag = *magazzino_;
    const int esistente = RigoEsistente();
    long double vecchiaQ = 0, vecchioV = 0;
    Apri(righe);
    if (esistente == 0) {
      // Section 0 means that no document is open, so a new protocol is drawn; otherwise the row
      // joins the protocol the caller holds.
      if (Sezione == 0)
        Protocollo =
            PrelevaProtocollo(*db, fase ? QStringLiteral("CLVProgressivo") : QStringLiteral("Progressivo"), anno);
      righe->Append();
      Scrivi(righe, "Esercizio", anno);
      Scrivi(righe, "Protocollo", Protocollo);
      ++Sezione;
      // Rows are numbered 1024, 2048, 3072, which leaves room in between; the batch split uses it
      // to place its rows right after their source.
      Scrivi(righe, "NumOrdine", Sezione * 1024);
      const QDate giorno = dateFromDayNumber(data);
      ScriviData(righe, "DataMovimento", data);
      ScriviData(righe, "DataCompetenza", data);
      Scrivi(righe, "AnnoCompetenza", giorno.year());
      Scrivi(righe, "MeseCompetenza", giorno.month());
      Scrivi(righe, "IdCausale", causale);
      Scrivi(righe, "IdStabilimento", QString());
      Scrivi(righe, "IdMagazzino1", magazzino);
      Scrivi(righe, "IdProdotto", prodotto);
      if (fase) Scrivi(righe, "IdFase", idFase);
      ScriviValore(righe, "Quantita", D);
      if (qta2) ScriviValore(righe, "Quantita2", D2);
      ScriviValore(righe, "Valore", 0);
      // Values are in the year's accounting currency, hence the exchange rate of 1 below.
      Scrivi(righe, "IdDivisa", GetDivisaConto(anno));
      ScriviData(righe, "DataCambio", data);
      ScriviValore(righe, "Cambio", 1);
      Scrivi(righe, "IdOperatore", DatiUtenteCorrente().IdUtente);
      Scrivi(righe, "IdProgetto", QString());
      Scrivi(righe, "RifDocumento", inventario.left(60));
      Scrivi(righe, "IdUmDoc", umProdotto);
      ScriviValore(righe, "QuantitaDoc", D);
      // The document unit is the product's primary unit, so the factor is 1 and QuantitaDoc equals
      // Quantita.
      ScriviValore(righe, "FattConvProd", 1);
      // The header is generated from the first row of a protocol; later rows only move to it.
      if (Sezione == 1) {
        if (!mag.GeneraTestaMovMagazzinoDaRigo(righe, teste))
          throw XException(QStringLiteral("Errore in generazione testa"));
        PosizionaTesta();
        teste->Edit();
        // Marks the header as an inventory adjustment, the mark RigoEsistente searches for.
        Scrivi(teste, "FlOrigine", 3);
        if (fase) Scrivi(teste, "FlEsterna", 0);
        teste->Post();
      } else {
        PosizionaTesta();
      }
      // Pricing needs the header in place and the row still being edited, so it sits between
      // PosizionaTesta and Post.
      Valorizza();
      if (!ConDettaglio()) RegistraMatricole(nullptr);
      righe->Post();
      // Closes the document after its 101st row: the next new row finds section 0, draws another
      // protocol and generates another header.
      if (Sezione > 100) Sezione = 0;
    } else {
      if (!righe->Locate(QLatin1String(Chiave()), esistente))
        throw XException(QStringLiteral("Errore in lettura rigo magazzino <%1>").arg(esistente));
      PosizionaTesta();
      vecchiaQ = NumeroCampo(righe, "Quantita");
      vecchioV = NumeroCampo(righe, "Valore");
      // The old effect is taken out while the row still holds its old figures; after the edit it
      // could no longer be worked out. For a row of 5 and D = -2, 5 is taken back here and 3 is
      // posted below. The phase stock does this later, by detail line.
      if (!fase && !mag.AggiornaEsistenzeMagazzino(true, righe, mag.lkCausaliMagaz, esistenze, true))
        throw XException(QStringLiteral("Errore in aggiornamento giacenze"));
      righe->Edit();
      ScriviValore(righe, "Quantita", vecchiaQ + D);
      ScriviValore(righe, "QuantitaDoc", NumeroCampo(righe, "QuantitaDoc") + D);
      if (qta2) ScriviValore(righe, "Quantita2", NumeroCampo(righe, "Quantita2") + D2);
      Valorizza();
      if (!ConDettaglio()) RegistraMatricole(nullptr);
      righe->Post();
    }

    const int k = InteroCampo(righe, Chiave());
    if (!fase) {
      // Runs after Post for new and extended rows alike and posts the row's full quantity, which
      // for an extended row replaces the effect taken back above.
      if (!mag.AggiornaEsistenzeMagazzino(false, righe, mag.lkCausaliMagaz, esistenze, true))
        throw XException(QStringLiteral("Errore in aggiornamento giacenze"));
      if (!ConDettaglio()) return;
      // The detail comes before its serials, because they store its key.
      TDataSet* det = ScriviDettaglio(k);
      RegistraMatricole(det);
      TDatiLotti d;
      mag.InitDatiLotto(d);
      d.Prodotto = prodotto;
      d.IdVariante = variante;
      d.Gruppo = gruppo;
      d.IdLotto = lotto;
      d.IdDimensioneD = dimensione;
      d.IdMagazzino = magazzino;
      d.DataDoc = data;
      // Batch balances move by the difference alone: unlike the row, the old detail quantity was
      // not taken back, so posting the total would count it twice. The value is passed as 0.
      d.Quantita = D;
      d.Valore = 0;
      d.IdUM = umProdotto;
      if (!mag.AggiornaSaldiLotti(0, causale, d, lottiSaldi, true, nullptr, 0))
        throw XException(QStringLiteral("Errore in aggiornamento saldi lotti"));
      return;
    }
    // Phase stock: the old effect at the old unit value, the new at the new.
    const long double vecchioU = Unitario(vecchioV, vecchiaQ);
    // The two unit values differ when the extended row was priced again. If 10 worth 50 becomes 12
    // worth 72, the unit goes from 5 to 6: a detail of 4 is taken back at 20 and, grown to 6,
    // posted again at 36.
    const long double nuovoU = Unitario(NumeroCampo(righe, "Valore"), NumeroCampo(righe, "Quantita"));
    const int decV = Dec(fnValoreIT);
    if (ConDettaglio()) {
      Apri(dettagli);
      const bool trovato =
          dettagli->Locate(QStringLiteral("FlTipoDocumento;KTestaDoc;KRigoDoc;IdVariante;Gruppo;IdLotto"),
                           QVariant(QVariantList{199, 0, k, TextParam(variante), TextParam(gruppo), TextParam(lotto)}));
      // A key new to the row has no earlier effect to take back.
      if (trovato) {
        const long double q = NumeroCampo(dettagli, "Quantita");
        EsistenzeFase(true, variante, gruppo, lotto, q, ArrotondaValore(decV, q * vecchioU));
      }
      // The result of the search is passed on and the cursor is still on the line found, so
      // ScriviDettaglio can edit it without searching again.
      TDataSet* det = ScriviDettaglio(k, trovato);
      RegistraMatricole(det);
      const long double q = NumeroCampo(det, "Quantita");
      EsistenzeFase(false, variante, gruppo, lotto, q, ArrotondaValore(decV, q * nuovoU));
    } else {
      if (esistente != 0) EsistenzeFase(true, QString(), QString(), QString(), vecchiaQ, vecchioV);
      EsistenzeFase(false, QString(), QString(), QString(), NumeroCampo(righe, "Quantita"),
                    NumeroCampo(righe, "Valore"));
    }
  }

  // The line's detail, added to the row's line of the same key or new.
  TDataSet* ScriviDettaglio(int k, std::optional<bool> trovato = std::nullopt) {
    // Returns the dataset standing on the posted line, which the callers read for its key and
    // quantity. When trovato is true the cursor must already be on the line to extend.
    Apri(dettagli);
    const bool c =
        trovato ? *trovato
                : dettagli->Locate(QStringLiteral("FlTipoDocumento;KTestaDoc;KRigoDoc;IdVariante;Gruppo;IdLotto;"
                                                  "IdDimensioneD"),
                                   QVariant(QVariantList{TipoDett(), 0, k, TextParam(variante), TextParam(gruppo),
                                                         TextParam(lotto), TextParam(dimensione)}));
    if (c) {
      dettagli->Edit();
      ScriviValore(dettagli, "Quantita", NumeroCampo(dettagli, "Quantita") + D);
      if (qta2) ScriviValore(dettagli, "Quantita2", NumeroCampo(dettagli, "Quantita2") + D2);
    } else {
      dettagli->Append();
      Scrivi(dettagli, "FlTipoDocumento", TipoDett());
      Scrivi(dettagli, "KTestaDoc", 0);
      Scrivi(dettagli, "KRigoDoc", k);
      Scrivi(dettagli, "IdProdotto", prodotto);
      Scrivi(dettagli, "IdVariante", variante);
      Scrivi(dettagli, "Gruppo", gruppo);
      Scrivi(dettagli, "IdLotto", lotto);
      // Blank for the phase stock, in keeping with its search key, which leaves the dimension out.
      Scrivi(dettagli, "IdDimensioneD", fase ? QString() : dimensione);
      ScriviValore(dettagli, "Quantita", D);
      if (qta2) ScriviValore(dettagli, "Quantita2", D2);
    }
    dettagli->Post();
    return dettagli;
  }
};

// What the counted lines of the ordinary and of the phase stock share; `D`
// is the quantity the adjustment moves.
template <class Parametri>
void LeggiLinea(Rettifica& r, const Parametri& P, long double D) {
  r.inventario = P.IdInventario;
  r.prodotto = P.IdProdotto;
  r.variante = P.IdVariante;
  r.gruppo = P.Gruppo;
  r.lotto = P.Lotto;
  r.causale = P.IdCausaleMov;
  r.magazzino = P.Magazzino;
  r.anno = P.Anno;
  r.D = D;
  // Not checked against zero: the callers decide on D alone whether there is a line to write.
  r.D2 = P.QtaFis2 - P.QtaMov2;
  // The time of day is dropped, so that the search for an existing row and the serial start date
  // compare whole days.
  r.data = std::floor(P.DataMov);
  r.ignoraVal = P.FlIgnoraVal;
  r.elenco = P.ElencoMatricole;
}

// How a failed adjustment is told: the pending rows dropped, the message
// shown under its title.
auto Fallita(Rettifica& r, const QString& titolo) {
  // The line is captured by reference because its datasets are filled in later, inside the rule:
  // the handler must see them as they are at the moment of failure. The title is copied.
  return [&r, titolo](const QString& testo) {
    Annulla(r.righe);
    Annulla(r.dettagli);
    MostraMessaggio(titolo + testo, mtWarning, {mbOK});
  };
}

}  // namespace

// ---------------------------------------------------------------------------
// Ordinary stock

void TDMIBMag::CreaComponentiRettifica() {
  // Creates the module's own work tables, each with its table name and opening condition. The two
  // phase tables serve the batch split, the serial table serves both the adjustment and
  // RegistraMatricole.
  auto client = [this](const char* name, const char* table, const char* empty) {
    return moduleconnection::Client(this, name, table, empty);
  };
  TRSMovMagCLV = client("TRSMovMagCLV", "CLVMovMagazzino", "KMagTR = -1");
  TRSEsistenzeArtFase = client("TRSEsistenzeArtFase", "CLVEsistenzeArtFase", "IdProdotto = ''");
  TRSMATDettMatricole = client("TRSMATDettMatricole", "MATDettMatricole", "KDettMat = -1");
}

// Adjusts the ordinary stock for one counted line: gathers the parameters and the caller's
// datasets into a Rettifica and runs it. Failures inside the rule are told to the user by the
// Fallita handler.
bool TDMIBMag::CreaMovRettificaInvFisico(bool vDettAuto, const TParamMovRetInvFis& P, int& Sezione, int& Protocollo) {
  const long double D = P.QtaFis - P.QtaMov;
  // Count and record agree: success with nothing written, and no protocol drawn.
  if (Zero(D)) return true;
  Rettifica r;
  return EsitoRegola(Fallita(r, QString::fromUtf8(stockmsg::kErroreRettifica)), [&] {
    r.fase = false;
    r.db = &Database();
    r.magazzino_ = this;
    r.matricoleTab = TRSMATDettMatricole;
    LeggiLinea(r, P, D);
    r.dimensione = P.IdDimensioneD;
    r.righe = P.TRSMovMagazzino;
    r.teste = P.TRSMovMagazzinoT;
    r.dettagli = P.TRSDettQtaDoc;
    r.esistenze = P.TRSEsistenze;
    r.lottiSaldi = P.TRSLottiSaldi;
    // Checked before Esegui, so a missing dataset stops the line before a protocol is drawn or a
    // row appended.
    if (!r.righe || !r.teste || !r.dettagli || !r.esistenze || !r.lottiSaldi)
      throw XException(QStringLiteral("Dati del movimento di magazzino mancanti!"));
    r.Esegui(vDettAuto, Sezione, Protocollo);
    return true;
  });
}

// ---------------------------------------------------------------------------
// Phase stock

bool TDMIBClv::CreaMovRettificaCLVInvFisico(bool vDettAuto, const TParamCLVMovRetInvFis& P, int& Sezione,
                                            int& Protocollo) {
  // The phase counterpart of CreaMovRettificaInvFisico: same steps, with the phase, the CLV
  // datasets and no dimension or batch balances.
  const long double D = P.QtaFis - P.QtaMov;
  if (Zero(D)) return true;
  Rettifica r;
  return EsitoRegola(Fallita(r, QString::fromUtf8(stockmsg::kErroreRettificaFasi)), [&] {
    r.fase = true;
    r.db = &Database();
    // Prices and phase balances go through the ordinary stock module, which holds both sets of
    // rules.
    r.magazzino_ = &Magazzino();
    TRSMATDettMatricole->SetDBConnection(r.db);
    r.matricoleTab = TRSMATDettMatricole;
    LeggiLinea(r, P, D);
    r.idFase = P.IdFase;
    r.righe = P.TRSCLVMovMagazzino;
    r.teste = P.TRSCLVMovMagazzinoT;
    r.dettagli = P.TRSDettQtaDoc;
    r.esistenze = P.TRSCLVEsistenzeArtFase;
    if (!r.righe || !r.teste || !r.dettagli || !r.esistenze)
      throw XException(QStringLiteral("Dati del movimento di magazzino mancanti!"));
    r.Esegui(vDettAuto, Sezione, Protocollo);
    return true;
  });
}

// ---------------------------------------------------------------------------
// Batch return price split

bool TDMIBMag::ScomponiRientroXPrezzoLotto(int TipoMov, TDataSet* dsMovMag, bool FlAggProgressivi, bool FlDetMagazzino,
                                           long double& PrezzoComposto, QStringList* ListaKMovGen) {
  const auto* slot = ConfigStore().GetSLOT01();
  // Without batch pricing there is nothing to split, and that counts as success.
  if (!slot->FlGesCMULot()) return true;
  // Type 0 is a row of the ordinary stock; types 1 and 2 both work on the phase tables and differ
  // only in where the component is looked up.
  const bool stock = TipoMov == 0;
  const char* chiave = stock ? "KMovMag" : "KMagTR";
  const int tipoDett = stock ? 99 : 199;
  TXClientTable* lavoro = stock ? TRSMovMagGes : TRSMovMagCLV;
  TXDatabase& db = Database();
  // The valuation type of the component the row comes from.
  std::optional<QVariantList> tv;
  const int kRigoDoc = InteroCampo(dsMovMag, "KRigoDoc");
  // Each movement type is paired with one document type, and KRigoDoc is the key in that
  // document's component table. Any other pairing finds no valuation type and the row is left as
  // it is.
  const int tipoDocum = InteroCampo(dsMovMag, "FlTipoDocum");
  if (TipoMov == 0 && tipoDocum == 98)
    tv = FirstRowValues(db, QStringLiteral("SELECT FlTipoVal FROM PrevProduzDett WHERE KPrevD = :K"),
                        {{QStringLiteral("K"), kRigoDoc}});
  else if (TipoMov == 1 && tipoDocum == 96)
    tv = FirstRowValues(
        db,
        QStringLiteral("SELECT O.FlTipoVal FROM CLVMovRientroDC C INNER JOIN CLVOrdiniDet O ON O.KOrdTD = "
                       "C.KOrdTD WHERE C.KMovRieDC = :K"),
        {{QStringLiteral("K"), kRigoDoc}});
  else if (TipoMov == 2 && tipoDocum == 33)
    tv = FirstRowValues(
        db,
        QStringLiteral("SELECT O.FlTipoVal FROM PRDVersamentiC C INNER JOIN PRDODLComponenti O ON O.KODLC "
                       "= C.KODLC WHERE C.KVersamentoC = :K"),
        {{QStringLiteral("K"), kRigoDoc}});
  const int tipoVal = tv ? IntOf((*tv)[0]) : 0;
  // Only valuation types 1 and 2 are split; the same number is later passed to CalcoloPrezzoCarico
  // as the price kind.
  if (tipoVal != 1 && tipoVal != 2) return true;
  return EsitoRegola(
      [&](const QString& testo) {
        Annulla(lavoro);
        Annulla(TRSDettQtaDoc);
        MostraMessaggio(testo, mtWarning, {mbOK});
      },
      [&] {
        const int kRigo = InteroCampo(dsMovMag, chiave);
        // qLeggiDet
        const auto dettagli =
            AllRows(db,
                    QStringLiteral("SELECT * FROM DettQtaDoc WHERE FlTipoDocumento = :FlTipoDocumento AND "
                                   "KTestaDoc = 0 AND KRigoDoc = :KRigoDoc AND COALESCE( IdLotto, '' ) <> '' "
                                   "AND IdLotto <> :IdLottoBase ORDER BY KDettQta"),
                    {{QStringLiteral("FlTipoDocumento"), tipoDett},
                     {QStringLiteral("KRigoDoc"), kRigo},
                     {QStringLiteral("IdLottoBase"), TextParam(slot->IdLottoBase())}});
        // Details without a batch, or on the base batch, are not selected: their quantity stays on
        // the source row at its price.
        if (dettagli.isEmpty()) return true;
        TXClientTable* tabelle[] = {lavoro,        TRSDettQtaDoc,      TRSEsistenze, TRSEsistenzeProgetti,
                                    TRSLottiSaldi, TRSEsistenzeArtFase};
        for (TXClientTable* t : tabelle) {
          // The connection is set only while a table is closed; one already open keeps its own.
          if (!t->Active()) t->SetDBConnection(&db);
          RiapriDataSet(t);
          Apri(t);
        }
        // The work is done on the module's own copy of the row; dsMovMag is only read.
        if (!lavoro->Locate(QLatin1String(chiave), kRigo))
          throw XException(QStringLiteral("Errore in lettura rigo magazzino <%1>").arg(kRigo));
        TDataSet* mov = lavoro;
        TDataSet* causali = DMIBase ? DMIBase->lkCausMagaz : lkCausaliMagaz;
        QString um;
        if (const auto p = ProdottoMovimento(TestoCampo(mov, "IdProdotto"))) um = p->IdUm1;
        // Fills the balance parameters from the movement row and the detail. The row is an
        // argument because the loop uses it for the source and for the new row.
        auto lotti = [&](const SqlRow* det, TDataSet* riga, long double q, long double valore) {
          TDatiLotti d;
          InitDatiLotto(d);
          d.Prodotto = TestoCampo(riga, "IdProdotto");
          d.IdMagazzino = InteroCampo(riga, "IdMagazzino1");
          d.DataDoc = Giorno(riga, "DataMovimento");
          d.IdUM = um;
          d.IdFase = stock ? QString() : TestoCampo(riga, "IdFase");
          if (det) {
            d.IdVariante = det->Text(QStringLiteral("IdVariante"));
            d.Gruppo = det->Text(QStringLiteral("Gruppo"));
            d.IdLotto = det->Text(QStringLiteral("IdLotto"));
            d.IdDimensioneD = det->Text(QStringLiteral("IdDimensioneD"));
          }
          d.Quantita = q;
          d.Valore = valore;
          return d;
        };
        // Posts or takes back one batch at unit value u, on the batch balances for the ordinary
        // stock and on the phase balances otherwise.
        auto ledgerDettaglio = [&](bool storno, const SqlRow& det, TDataSet* riga, long double q, long double u) {
          const TDatiLotti d = lotti(&det, riga, q, ArrotondaValore(Dec(fnValoreIT), q * u));
          const QString causale = TestoCampo(riga, "IdCausale");
          if (stock) {
            if (!AggiornaSaldiLotti(storno ? 1 : 0, causale, d, TRSLottiSaldi, true, nullptr, 0))
              throw XException(
                  storno ? QStringLiteral("Errore in storno progressivi variante/lotto da scomposizione movimento")
                         : QStringLiteral("Errore in aggiornamento progressivi variante/lotto da scomposizione "
                                          "movimento"));
          } else if (!SCLV_AggiornaEsistenzeFasi(storno, causale, d, TRSEsistenzeArtFase, true, true, 0)) {
            throw XException(storno ? QStringLiteral("Errore in storno esistenze da scomposizione movimento")
                                    : QStringLiteral("Errore in aggiornamento esistenze da scomposizione movimento"));
          }
        };

        TXParamCalcoloPrezzoCarico pc;
        pc.Inizializza();
        // With warehouse detail the price is looked up in the row's warehouse alone; otherwise
        // warehouse 0 goes with the flag off.
        pc.IdMagazzino = FlDetMagazzino ? InteroCampo(mov, "IdMagazzino1") : 0;
        pc.IdProdotto = TestoCampo(mov, "IdProdotto");
        pc.DataTest = Giorno(mov, "DataMovimento");
        pc.Esercizio = InteroCampo(mov, "Esercizio");
        pc.FlRicMagazzino = FlDetMagazzino ? 1 : 0;
        pc.TipoPrezzo = tipoVal;
        const int decQ = Dec(fnQuantita), decV = Dec(fnValoreIT), decP = Dec(fnPrezzoIT);
        int passo = 10;
        const int numOrdine = InteroCampo(mov, "NumOrdine");
        // stornato: the source row's stock effect is out and must be posted again after the loop.
        // correggi: its amount is out of PrezzoComposto and the pieces are being added back.
        bool stornato = false, correggi = false;
        const auto* smat = ConfigStore().GetSMAT01();
        const bool seriali =
            smat->FlGesMatricole() && std::floor(smat->DataInizioGestione()) <= Giorno(mov, "DataMovimento");
        for (const SqlRow& det : dettagli) {
          int es = 0;
          // With no stock year for the date the loop stops; batches already split stay split and
          // the closing steps below still run.
          if (!TrovaEsercizioDallaData(Giorno(mov, "DataMovimento"), es, false, true, false)) break;
          pc.IdVariante = det.Text(QStringLiteral("IdVariante"));
          pc.IdLotto = det.Text(QStringLiteral("IdLotto"));
          const long double prezzo = CalcoloPrezzoCarico(pc);
          // A batch whose price equals the row's at 6 decimals needs no row of its own and stays
          // in the remainder.
          if (ConfrontaValori(6, prezzo, NumeroCampo(mov, "PrezzoMov")) == 0) continue;
          // Done once, before the first change, while the row still has its full quantity. For a
          // row of 10 with a batch of 4, 10 is taken back here, 4 is posted with the new row and
          // the remaining 6 after the loop.
          if (FlAggProgressivi && stock && !stornato) {
            if (!AggiornaEsistenzeMagazzino(true, mov, causali, TRSEsistenze, true))
              throw XException(QStringLiteral("Errore in storno esistenze da scomposizione movimento"));
            if (!AggiornaEsistenzeProgetti(true, mov, causali, TRSEsistenzeProgetti))
              throw XException(QStringLiteral("Errore in storno esistenze progetti da scomposizione movimento"));
            stornato = true;
          }
          const long double qDet = AmountOf(det.Value(QStringLiteral("Quantita")));
          const long double u = Unitario(NumeroCampo(mov, "Valore"), NumeroCampo(mov, "Quantita"));
          // The batch leaves the balances at the source row's unit value, the one it was loaded
          // at, and comes back below at its own price.
          if (FlAggProgressivi) ledgerDettaglio(true, det, mov, qDet, u);
          // The caller's total loses the row's old amount once and then gains each piece. With a
          // total of 200, a row of 10 at 5 and a batch of 4 at 6: 200 - 50 + 24 + 30 = 204. A
          // total of zero or less is left alone.
          if (!correggi && ConfrontaValori(6, PrezzoComposto, 0) > 0) {
            PrezzoComposto -= ArrotondaValore(decP, NumeroCampo(mov, "Quantita") * NumeroCampo(mov, "PrezzoMov"));
            correggi = true;
          }
          InModifica(mov);
          // Compared with what is left on the row, not with its first quantity. Of 10 split into
          // batches of 4 and 6, the first gets a new row and the second matches the remaining 6,
          // so no empty row is left behind.
          if (ConfrontaValori(decQ, qDet, NumeroCampo(mov, "Quantita")) == 0) {
            // The whole row is this batch: revalued in place.
            ScriviValore(mov, "PrezzoMov", prezzo);
            ScriviValore(mov, "Valore", ArrotondaValore(decV, NumeroCampo(mov, "Quantita") * prezzo));
            if (!stock) ScriviValore(mov, "Prezzo", prezzo);
            if (FlAggProgressivi)
              ledgerDettaglio(false, det, mov, qDet,
                              Unitario(NumeroCampo(mov, "Valore"), NumeroCampo(mov, "Quantita")));
            // The remaining quantity is used up by this batch, so there is nothing more to split.
            break;
          }
          // The batch becomes a row of its own.
          auto qDoc = [&](long double q) {
            // Converts a quantity in the product's unit to the row's document unit. It reads unit
            // and factor from the current row, so on the new row it must run after the fields are
            // copied.
            long double v = q;
            if (Zero(NumeroCampo(mov, "FattConvProd"))) return v;  // no factor: nothing to divide by
            ConvQuantitaProdotto(TestoCampo(mov, "IdProdotto"), TestoCampo(mov, "IdUmDoc"),
                                 NumeroCampo(mov, "FattConvProd"), v, true);
            return v;
          };
          // The source row's values, kept before the work table moves on.
          QHash<QString, QVariant> sorgente;
          // mov and lavoro are the same table: once Append moves the cursor the source values can
          // no longer be read through either. Names are lowered to match without regard to case.
          for (TXField* f : mov->Fields()) sorgente.insert(f->FieldName().toLower(), f->Value());
          const QString nomeChiave = QLatin1String(chiave);
          // Saves the changes pending on the source row before the cursor leaves it.
          mov->Post();
          lavoro->Append();
          // The key given at Append is the new row's own; the copy below skips that field, so the
          // source key does not overwrite it.
          const int kNuovo = InteroCampo(lavoro, chiave);
          for (TXField* f : lavoro->Fields()) {
            if (f->FieldName().compare(nomeChiave, Qt::CaseInsensitive) == 0) continue;
            const QVariant v = sorgente.value(f->FieldName().toLower());
            if (v.isNull())
              f->Clear();
            else
              f->SetValue(v);
          }
          Scrivi(lavoro, chiave, kNuovo);
          // The new rows follow their source: from a row numbered 2048 they get 2058, 2068 and so
          // on.
          Scrivi(lavoro, "NumOrdine", numOrdine + passo);
          passo += 10;
          ScriviValore(lavoro, "Quantita", qDet);
          ScriviValore(lavoro, "QuantitaDoc", qDoc(qDet));
          ScriviValore(lavoro, "PrezzoMov", prezzo);
          ScriviValore(lavoro, "Valore", ArrotondaValore(decV, qDet * prezzo));
          if (!stock) ScriviValore(lavoro, "Prezzo", prezzo);
          lavoro->Post();
          if (correggi)
            PrezzoComposto += ArrotondaValore(decP, NumeroCampo(lavoro, "Quantita") * NumeroCampo(lavoro, "PrezzoMov"));
          // Kept now, because the unit value for the batch balances is worked out further down.
          const long double valoreNuovo = NumeroCampo(lavoro, "Valore");
          // Its detail line.
          TRSDettQtaDoc->Append();
          // As for the row, the new detail keeps its own key; all other fields come from the
          // detail read at the start, then KRigoDoc is pointed at the new row.
          const int kDett = InteroCampo(TRSDettQtaDoc, "KDettQta");
          for (TXField* f : TRSDettQtaDoc->Fields()) {
            if (f->FieldName().compare(QLatin1String("KDettQta"), Qt::CaseInsensitive) == 0) continue;
            const QVariant v = det.Value(f->FieldName());
            if (v.isNull())
              f->Clear();
            else
              f->SetValue(v);
          }
          Scrivi(TRSDettQtaDoc, "KDettQta", kDett);
          Scrivi(TRSDettQtaDoc, "KRigoDoc", kNuovo);
          TRSDettQtaDoc->Post();
          const int kDettVecchio = IntOf(det.Value(QStringLiteral("KDettQta")));
          // The serials follow their batch: both keys change together, from the old row and detail
          // to the new ones, otherwise they would still name the detail deleted below.
          if (seriali)
            db.ExecSQL(
                QStringLiteral("UPDATE MATDettMatricole SET KRigoDoc = :KRigoNew, KDettDoc = :KDettaglioNew WHERE "
                               "FlTipoDocumento = :FlTipoDoc AND KTestaDoc = 0 AND KRigoDoc = :KRigoOld AND KDettDoc = "
                               ":KDettaglioOld"),
                {{QStringLiteral("KRigoNew"), kNuovo},
                 {QStringLiteral("KDettaglioNew"), kDett},
                 {QStringLiteral("FlTipoDoc"), tipoDett},
                 {QStringLiteral("KRigoOld"), kRigo},
                 {QStringLiteral("KDettaglioOld"), kDettVecchio}});
          if (FlAggProgressivi) {
            // Taken from the rounded value of the new row, so that balances and row agree.
            const long double uNuovo = Unitario(valoreNuovo, qDet);
            if (stock) {
              if (!AggiornaEsistenzeMagazzino(false, lavoro, causali, TRSEsistenze, true))
                throw XException(QStringLiteral("Errore in aggiornamento esistenze da scomposizione movimento"));
              if (!AggiornaEsistenzeProgetti(false, lavoro, causali, TRSEsistenzeProgetti))
                throw XException(
                    QStringLiteral("Errore in aggiornamento esistenze progetti da scomposizione movimento"));
            }
            ledgerDettaglio(false, det, lavoro, qDet, uNuovo);
          }
          // Only keys of new phase rows are reported, and only if the caller passed a list.
          if (!stock && ListaKMovGen) ListaKMovGen->append(QString::number(kNuovo));
          // Back on the source row, reduced by the batch.
          if (!lavoro->Locate(nomeChiave, kRigo))
            throw XException(QStringLiteral("Errore in lettura rigo magazzino <%1>").arg(kRigo));
          mov = lavoro;
          mov->Edit();
          // The source keeps what the batch did not take: 10 less 4 leaves 6, and the next batch
          // is compared with 6.
          const long double resto = ArrotondaValore(decQ, NumeroCampo(mov, "Quantita") - qDet);
          ScriviValore(mov, "Quantita", resto);
          ScriviValore(mov, "QuantitaDoc", qDoc(resto));
          // The remainder is still valued at the row's original PrezzoMov, which splitting does
          // not change.
          ScriviValore(mov, "Valore", ArrotondaValore(decV, resto * NumeroCampo(mov, "PrezzoMov")));
          if (!stock) ScriviValore(mov, "Prezzo", prezzo);
          // The batch now lives in the copy under the new row; leaving the old detail would count
          // it twice.
          db.ExecSQL(QStringLiteral("DELETE FROM DettQtaDoc WHERE KDettQta = :K"),
                     {{QStringLiteral("K"), kDettVecchio}});
        }
        // The loop can end with the source row still being edited; it must be saved before its
        // final figures are added to the total and to the stock.
        if (mov->State() == dsEdit || mov->State() == dsInsert) mov->Post();
        if (correggi)
          PrezzoComposto += ArrotondaValore(decP, NumeroCampo(mov, "Quantita") * NumeroCampo(mov, "PrezzoMov"));
        // The counterpart of the single take-back: posts what is left on the source row, at its
        // final quantity and value, to the stock and project balances.
        if (stornato) {
          if (!AggiornaEsistenzeMagazzino(false, mov, causali, TRSEsistenze, true))
            throw XException(QStringLiteral("Errore in aggiornamento esistenze da scomposizione movimento"));
          if (!AggiornaEsistenzeProgetti(false, mov, causali, TRSEsistenzeProgetti))
            throw XException(QStringLiteral("Errore in aggiornamento esistenze progetti da scomposizione movimento"));
        }
        return true;
      });
}
