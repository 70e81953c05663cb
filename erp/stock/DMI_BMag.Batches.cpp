// Batch balances and phase stock: one movement posted on (or taken back
// from) its row of LottiSaldi or CLVEsistenzeArtFase position by position,
// the stock on hand of a combination and the batch stock check of a
// document row.
#include <cmath>

#include "erp/base/Amounts.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/Products.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/TipiRigoDoc.h"
#include "erp/base/VatTables.h"
#include "erp/stock/DMI_BMag.h"
#include "erp/stock/StockHelpers.h"
#include "erp/stock/StockPositions.h"
#include "erp/stock/StockMessages.h"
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

using stockhelpers::Dec;
using stockhelpers::Somma;

// Tells whether the stock of this product in this warehouse is kept by location. The callers clear
// Gruppo when the answer is no, so that movements naming different locations still meet on one row
// whose Gruppo is ''. Posting and checking must both ask here, or the check would look for stock
// under a key that the posting did not use.
bool PerUbicazione(TXDatabase& db, const QString& prodotto, int magazzino) {
  if (DMIBbas) return DMIBbas->TestUbicazione(prodotto, magazzino, -1);
  return ::TestUbicazione(db, prodotto, magazzino, -1);
}

// The causals' dataset positioned on the causal: the caller's, else the
// base module's look-up refreshed, else the stock module's.
TDataSet* ApriCausale(TDataSet* propria, TDataSet* riserva, const QString& causale) {
  // A dataset passed by the caller is used as it stands and at most opened; the shared look-up is
  // refreshed first. The result is the dataset itself with its cursor on the causal, not a copy of
  // the row, so nothing may move that cursor until the flags have been read.
  TDataSet* ds = propria;
  if (!ds) {
    ds = (DMIBase && DMIBase->lkCausMagaz) ? static_cast<TDataSet*>(DMIBase->lkCausMagaz) : riserva;
    RiapriDataSet(ds);
  }
  if (!ds->Active()) ds->Open();
  // An unknown causal ends the posting with an exception, because the flags of whatever row
  // happened to be current would otherwise drive the balances.
  if (!ds->Locate(QStringLiteral("IdCausale"), causale)) {
    throw XException(stockmsg::CausaleNonTrovata(causale));
  }
  return ds;
}

// A text key value never null (an empty code is stored as '').
QVariant Codice(const QString& s) { return s.isNull() ? QVariant(QStringLiteral("")) : QVariant(s); }

// The walk of the causal's positions on a batch-balance or phase-stock row
// (the same column names); `resi` tells whether positions 29 and 30 count.
void Percorri(TDataSet* causale, TDataSet* riga, bool storno, const TDatiLotti& d, bool resi) {
  // Each flag is a signed factor: its sign gives the direction and its size multiplies the amount.
  // With quantity 5 and flag 0 at -1, Esistenza goes down by 5, and a reversal turns the factor to
  // +1 and gives the 5 back. ListaLotti holds the same rules as SQL, so a change to one position
  // has to be made in both.
  const long double quantita = d.Quantita, valore = d.Valore;
  long double prezzo = 0;
  // The unit price is worked out only when the quantity is not zero at its own decimals, and a
  // result that is not finite counts as 0. A zero price then holds back the last price, and also
  // the last date when flag 6 is 1.
  if (ConfrontaValori(Dec(fnQuantita), quantita, 0) != 0) {
    const long double p = valore / quantita;
    prezzo = std::isfinite(double(p)) ? ArrotondaValore(Dec(fnPrezzoIT), p) : 0;
  }
  auto flag = [causale](int i) {
    // A causal table without the column reads as flag 0, so that position moves nothing.
    const TXField* f = causale->FindField(QLatin1StringView(kFlagCausaliMagazzino[size_t(i)]));
    return f ? f->AsInteger() : 0;
  };
  // Read before the walk because positions 29 and 30 depend on them: a return lowers the load
  // columns only if the causal does not already move them through 11 or 12.
  const bool conCarico = flag(11) != 0, conValore = flag(12) != 0;
  const DayNumber data = std::floor(d.DataDoc);
  for (int i = 0; i < kPosizioniMagazzino; ++i) {
    int k = flag(i);
    if (k == 0) continue;
    // Turning the sign here reverses all the sums below at once. Positions 6 and 7 are
    // replacements and not sums, so they test storno themselves.
    if (storno) k = -k;
    switch (i) {
      case 0: Somma(riga, "Esistenza", k * quantita); break;
      case 3: Somma(riga, "RIQta", k * quantita); break;
      case 4: Somma(riga, "RIValore", k * valore); break;
      case 11:
      case 15: Somma(riga, "QtaCarico", k * quantita); break;
      case 12:
      case 16: Somma(riga, "ProgrCaricoVal", k * valore); break;
      case 23:
      case 26: Somma(riga, "QtaScarico", k * quantita); break;
      case 24:
      case 27: Somma(riga, "ProgrScaricoVal", k * valore); break;
      case 29:
        // The sign is opposite to that of the other positions: flag 1 with quantity 5 takes 5 off
        // QtaCarico, and its reversal adds 5 again.
        if (resi && !conCarico) Somma(riga, "QtaCarico", -k * quantita);
        break;
      case 30:
        if (resi && !conValore) Somma(riga, "ProgrCaricoVal", -k * valore);
        break;
      case 6: {
        // A reversal leaves the date alone, since the row does not keep the date that stood there
        // before.
        if (storno) break;
        TXField* f = riga->FieldByName(QStringLiteral("DataUltCarico"));
        const DayNumber attuale = std::floor(FieldDay(f));
        // The date only moves forward, so a movement entered late with an older day does not
        // replace a newer one. Flag 1 also asks for a price other than 0, while flag 2 takes the
        // day whatever the price.
        if (attuale < data && ((k == 1 && ConfrontaValori(6, prezzo, 0) != 0) || k == 2)) {
          f->SetAsDateTime(MidnightOf(data));
        }
        break;
      }
      case 7:
        // Unlike the date, the price is not compared with the day already on the row: the movement
        // posted last wins, even if its document is older.
        if (!storno && k > 0 && ConfrontaValori(6, prezzo, 0) != 0) {
          riga->FieldByName(QStringLiteral("PrezzoUltCarico"))->SetAsFloat(prezzo);
        }
        break;
      default: break;
    }
  }
}

// The SET list of the same walk as one statement: positions that move one
// column add up into one factor; the dates and the price read the row as it
// was. Bound: :Q, :V, :PZ the unit price, :CPZ 1 when it is not 0, :D the day.
QString ListaLotti(TDataSet* causale, bool storno, bool resi, QString& firma) {
  auto flag = [causale](int i) {
    const TXField* f = causale->FindField(QLatin1StringView(kFlagCausaliMagazzino[size_t(i)]));
    return f ? f->AsInteger() : 0;
  };
  // The same condition as in Percorri, taken from the causal's flags and not from the summed
  // factors, which could cancel out to 0.
  const bool conCarico = flag(11) != 0, conValore = flag(12) != 0;
  // Column, bound value, factor, in a fixed order.
  struct Somma {
    // This local struct hides the helper Somma inside this function; here a movement is only
    // collected as a factor, and no field is touched.
    const char* colonna;
    const char* valore;
    int fattore;
  };
  // The order is fixed twice over: the switch below addresses the entries by index, and firma
  // lists their factors in this order. A new column goes at the end, with its own case.
  Somma somme[] = {{"Esistenza", "Q", 0},      {"RIQta", "Q", 0},          {"RIValore", "V", 0},
                   {"QtaCarico", "Q", 0},      {"ProgrCaricoVal", "V", 0}, {"QtaScarico", "Q", 0},
                   {"ProgrScaricoVal", "V", 0}};
  int data = 0;
  bool prezzo = false;
  for (int i = 0; i < kPosizioniMagazzino; ++i) {
    int k = flag(i);
    if (k == 0) continue;
    if (storno) k = -k;
    switch (i) {
      case 0: somme[0].fattore += k; break;
      case 3: somme[1].fattore += k; break;
      case 4: somme[2].fattore += k; break;
      case 11:
      // Flags 11 and 15 both at 1 give factor 2 on QtaCarico, the same result as two separate
      // additions in Percorri. They have to be merged because one UPDATE may set a column only
      // once.
      case 15: somme[3].fattore += k; break;
      case 12:
      case 16: somme[4].fattore += k; break;
      case 23:
      case 26: somme[5].fattore += k; break;
      case 24:
      case 27: somme[6].fattore += k; break;
      case 29:
        if (resi && !conCarico) somme[3].fattore -= k;
        break;
      case 30:
        if (resi && !conValore) somme[4].fattore -= k;
        break;
      case 6:
        // Keeps which of the two date rules applies, since 1 needs the price condition in the SQL
        // and 2 does not. Other values leave the date out, as in Percorri.
        if (!storno && (k == 1 || k == 2)) data = k;
        break;
      case 7:
        if (!storno && k > 0) prezzo = true;
        break;
      default: break;
    }
  }
  QStringList sets;
  for (const Somma& x : somme) {
    // The factor enters firma even when it is 0 and its column is skipped, so the position in the
    // list still says which column it belongs to. Causals with different codes but equal factors
    // end up with the same firma and the same text.
    firma += QLatin1Char(',') + QString::number(x.fattore);
    if (x.fattore == 0) continue;
    const QString c = QLatin1StringView(x.colonna);
    // The factor is written into the text and not bound, which is why it has to be part of firma.
    // COALESCE lets a column that is still null start from 0; without it the sum would stay null.
    sets << c + QStringLiteral(" = COALESCE( ") + c + QStringLiteral(", 0 ) + ") + stockledger::Fattore(x.fattore) +
                QStringLiteral(" * :") + QLatin1StringView(x.valore);
  }
  // The date rule and the price switch also change the text. A causal that only adds 1 to
  // Esistenza, with no date or price, yields ",1,0,0,0,0,0,0,0,0".
  firma += QStringLiteral(",%1,%2").arg(data).arg(prezzo ? 1 : 0);
  if (data != 0)
    sets << QStringLiteral("DataUltCarico = CASE WHEN ") + (data == 1 ? QStringLiteral(":CPZ = 1 AND ") : QString()) +
                QStringLiteral("( DataUltCarico IS NULL OR DataUltCarico < :D ) THEN :D ELSE DataUltCarico END");
  if (prezzo) sets << QStringLiteral("PrezzoUltCarico = CASE WHEN :CPZ = 1 THEN :PZ ELSE PrezzoUltCarico END");
  // A causal that moves nothing would leave an empty SET list, which is not valid SQL. Assigning a
  // key column to itself keeps the statement valid and the row unchanged.
  if (sets.isEmpty()) sets << QStringLiteral("Esercizio = Esercizio");
  return sets.join(QStringLiteral(",\r"));
}

}  // namespace

// A batch-balance or phase-stock row moved by one statement that adds to it
// and answers it (the walk of Percorri on the server).
void TDMIBMag::PostaLedgerLotti(const QString& nomeTabella, const QStringList& chiavi, const QVariantList& valori,
                                TDataSet* causale, TXClientTable& riga, bool storno, const TDatiLotti& d, bool resi) {
  // The table must have a database, which both callers test before they come here.
  TXDatabase& db = *riga.Database();
  // The key starts with all that shapes the text besides the flags: the table, the kind of
  // database whose dialect is used, the direction and the treatment of returns. The key columns
  // are not in it, so a table name must always come with the same chiavi; the two callers keep to
  // this.
  QString firma = nomeTabella + QString::number(int(db.TipoDataBase())) +
                  (storno ? QLatin1Char('S') : QLatin1Char('C')) + (resi ? QLatin1Char('R') : QLatin1Char('-'));
  const QString sets = ListaLotti(causale, storno, resi, firma);
  stockledger::Istruzione& istruzione = istruzioniLedger_.Per(
      firma, [&] { return stockledger::TestoAggiornamento(db.Dialect(), nomeTabella, sets, chiavi); });
  // The same price rule as in Percorri, with the same decimals, so that a row gets the same last
  // price whichever way it is posted. Value 100 on quantity 8 gives 12.5.
  long double prezzo = 0;
  if (ConfrontaValori(Dec(fnQuantita), d.Quantita, 0) != 0) {
    const long double p = d.Valore / d.Quantita;
    prezzo = std::isfinite(double(p)) ? ArrotondaValore(Dec(fnPrezzoIT), p) : 0;
  }
  const DayNumber data = std::floor(d.DataDoc);
  // CPZ carries the result of the price test so that the comparison at 6 decimals is made here and
  // not by the server. A day of 0 is bound as null, which leaves DataUltCarico as it was, because
  // a comparison with null is not true and a null column just stays null.
  QHash<QString, QVariant> params{{QStringLiteral("Q"), XVariantFromFloat(d.Quantita)},
                                  {QStringLiteral("V"), XVariantFromFloat(d.Valore)},
                                  {QStringLiteral("PZ"), XVariantFromFloat(prezzo)},
                                  {QStringLiteral("CPZ"), ConfrontaValori(6, prezzo, 0) != 0 ? 1 : 0},
                                  {QStringLiteral("D"), data == 0 ? QVariant() : QVariant(MidnightOf(data))}};
  stockledger::Aggiorna(riga, istruzione, chiavi, valori, std::move(params));
}

void TDMIBMag::InitDatiLotto(TDatiLotti& DatiLotto) { DatiLotto = TDatiLotti(); }

// A fiscal year given by the caller is taken as it is, without comparing it with the date; 0 asks
// for the year to be found from the document date. If none is found it throws, since the year is
// part of the row key and a 0 there would open a balance of its own.
int TDMIBMag::EsercizioDelMovimento(int EsercizioMov, DayNumber DataDoc) {
  if (EsercizioMov != 0) return EsercizioMov;
  int esercizio = 0;
  if (!TrovaEsercizioDallaData(DataDoc, esercizio, true, false, true)) {
    QString giorno;
    FormattaDataTipo(8, giorno, DataDoc);
    throw XException(stockmsg::EsercizioNonValidoDocumento(giorno));
  }
  return esercizio;
}

// TipoAgg 1 takes the movement back, any other value posts it. With FlTrattaDati the method finds
// or creates the row and saves it; without it, the caller has already put TLottiSaldi on the right
// row in edit state and posts it later. Errors are shown to the user and come back as false, so
// the caller has to test the result.
bool TDMIBMag::AggiornaSaldiLotti(int TipoAgg, const QString& IdCauMag, const TDatiLotti& DatiLotto,
                                  TDataSet* TLottiSaldi, bool FlTrattaDati, TDataSet* qCausaliMag, int EsercizioMov) {
  try {
    // Works on a copy, so clearing Gruppo below does not change the caller's movement.
    TDatiLotti d = DatiLotto;
    if (!TLottiSaldi) throw XException(QStringLiteral("Dati del movimento di magazzino mancanti!"));
    const int esercizio = EsercizioDelMovimento(EsercizioMov, d.DataDoc);
    TDataSet* causale = ApriCausale(qCausaliMag, lkCausaliMagaz, IdCauMag);
    if (FlTrattaDati) {
      if (!PerUbicazione(Database(), d.Prodotto, d.IdMagazzino)) d.Gruppo.clear();
      // With no variant, location, batch or detail there is no batch balance to keep, and that
      // counts as success. The test comes after Gruppo has been cleared, so a location given for a
      // warehouse not managed by location does not create a row by itself.
      if (d.IdVariante.isEmpty() && d.Gruppo.isEmpty() && d.IdLotto.isEmpty() && d.IdDimensioneD.isEmpty()) return true;
      const QVariantList chiave{Codice(d.Prodotto), Codice(d.IdVariante),    Codice(d.Gruppo),
                                Codice(d.IdLotto),  Codice(d.IdDimensioneD), esercizio,
                                d.IdMagazzino};
      // A client table tied to a database is moved by one statement that adds on the server, so no
      // amount read earlier is written back. Other datasets follow the locate, edit and post path
      // below.
      if (auto* tabella = dynamic_cast<TXClientTable*>(TLottiSaldi); tabella && tabella->Database()) {
        PostaLedgerLotti(QStringLiteral("LottiSaldi"),
                         {QStringLiteral("IdProdotto"), QStringLiteral("Variante"), QStringLiteral("Gruppo"),
                          QStringLiteral("IdLotto"), QStringLiteral("IdDimensioneD"), QStringLiteral("Esercizio"),
                          QStringLiteral("IdMagazzino")},
                         chiave, causale, *tabella, TipoAgg == 1, d, true);
        return true;
      }
      RiapriDataSet(TLottiSaldi);
      if (!TLottiSaldi->Active()) TLottiSaldi->Open();
      // The field list, the values in chiave and the names in nomi are matched by position, so the
      // three must keep the same order.
      if (TLottiSaldi->Locate(QStringLiteral("IdProdotto;Variante;Gruppo;IdLotto;IdDimensioneD;Esercizio;IdMagazzino"),
                              QVariant(chiave))) {
        TLottiSaldi->Edit();
      } else {
        TLottiSaldi->Insert();
        const char* nomi[] = {"IdProdotto",    "Variante",  "Gruppo",     "IdLotto",
                              "IdDimensioneD", "Esercizio", "IdMagazzino"};
        for (int i = 0; i < 7; ++i) TLottiSaldi->FieldByName(QLatin1StringView(nomi[i]))->SetValue(chiave[i]);
      }
    }
    Percorri(causale, TLottiSaldi, TipoAgg == 1, d, true);
    if (FlTrattaDati) TLottiSaldi->Post();
    return true;
  } catch (const std::exception& e) {
    Avviso(MessaggioDi(e));
    return false;
  }
}

// Follows the same path as AggiornaSaldiLotti on the phase-stock row, but passes resi as false, so
// positions 29 and 30 do not touch it. Without FlTrattaDati the row is again the caller's to
// position and post.
bool TDMIBMag::SCLV_AggiornaEsistenzeFasi(bool FlStorno, const QString& IdCauMag, const TDatiLotti& DatiLotto,
                                          TDataSet* tEsistenzeFasi, bool /*FlTrattaQta*/, bool FlTrattaDati,
                                          int EsercizioMov) {
  try {
    TDatiLotti d = DatiLotto;
    // The detail dimension is not part of the phase-stock key.
    d.IdDimensioneD.clear();
    // This test stands before the one on the table, so a movement without a phase succeeds even
    // when no table is passed.
    if (d.IdFase.isEmpty()) return true;
    if (!tEsistenzeFasi) throw XException(QStringLiteral("Dati del movimento di magazzino mancanti!"));
    const int esercizio = EsercizioDelMovimento(EsercizioMov, d.DataDoc);
    TDataSet* causale = ApriCausale(nullptr, lkCausaliMagaz, IdCauMag);
    // A causal that does not handle phases is a success with nothing written, not an error.
    if (InteroCampo(causale, "FlGesFase") == 0) return true;
    if (!PerUbicazione(Database(), d.Prodotto, d.IdMagazzino)) d.Gruppo.clear();
    if (FlTrattaDati) {
      // The order differs from that of LottiSaldi: here the warehouse comes before the fiscal
      // year, and the variant column is IdVariante.
      const QVariantList chiave{Codice(d.Prodotto), Codice(d.IdVariante), Codice(d.Gruppo), Codice(d.IdLotto),
                                Codice(d.IdFase),   d.IdMagazzino,        esercizio};
      if (auto* tabella = dynamic_cast<TXClientTable*>(tEsistenzeFasi); tabella && tabella->Database()) {
        PostaLedgerLotti(QStringLiteral("CLVEsistenzeArtFase"),
                         {QStringLiteral("IdProdotto"), QStringLiteral("IdVariante"), QStringLiteral("Gruppo"),
                          QStringLiteral("IdLotto"), QStringLiteral("IdFase"), QStringLiteral("IdMagazzino"),
                          QStringLiteral("Esercizio")},
                         chiave, causale, *tabella, FlStorno, d, false);
        return true;
      }
      RiapriDataSet(tEsistenzeFasi);
      if (!tEsistenzeFasi->Active()) tEsistenzeFasi->Open();
      if (tEsistenzeFasi->Locate(QStringLiteral("IdProdotto;IdVariante;Gruppo;IdLotto;IdFase;IdMagazzino;Esercizio"),
                                 QVariant(chiave))) {
        tEsistenzeFasi->Edit();
      } else {
        tEsistenzeFasi->Insert();
        const char* nomi[] = {"IdProdotto", "IdVariante", "Gruppo", "IdLotto", "IdFase", "IdMagazzino", "Esercizio"};
        for (int i = 0; i < 7; ++i) tEsistenzeFasi->FieldByName(QLatin1StringView(nomi[i]))->SetValue(chiave[i]);
      }
    }
    Percorri(causale, tEsistenzeFasi, FlStorno, d, false);
    if (FlTrattaDati) tEsistenzeFasi->Post();
    return true;
  } catch (const std::exception& e) {
    Avviso(MessaggioDi(e));
    return false;
  }
}

// ProgressiviDettaglio prepares the request, the detail dimension is added to it, and
// InternalGetProgressivi fills in the totals. With GiacNetta the reserved quantity is taken off:
// 10 on hand and 4 reserved give 6.
long double TDMIBMag::LeggiGiacenzaLotto(int TipoCalcolo, const TDatiLotti& DatiLotto, bool GiacNetta) {
  TInternalGetProgressivi p = ProgressiviDettaglio(1, TipoCalcolo, DatiLotto);
  p.IdDimensioneD = DatiLotto.IdDimensioneD;
  InternalGetProgressivi(p);
  return ArrotondaValore(Dec(fnQuantita), GiacNetta ? p.Esistenza - p.Prenotata : p.Esistenza);
}

bool TDMIBMag::ControlloGiacenzaLotto(int TipoDoc, const TDatiLotti& DatiLotto, const QString& /*IdUM*/,
                                      bool FlTipoCausale, int FlCheckGiacenza, int TipoRigo, int StatoRigo,
                                      long double QtaDoc, bool GiacNetta) {
  // True means that the row may go on. The tests that need no stock reading come first: rows
  // without product, warehouse or quantity, with FlTipoCausale set, in a state other than 2 or of
  // a type that carries no product are let through. TipoDoc 99 has no row type to look up.
  // Exceptions are not caught here and reach the caller.
  TDatiLotti d = DatiLotto;
  const int dec = Dec(fnQuantita);
  const TTipoRigoDoc* tipo = TipoDoc != 99 ? TrovaTipoRigoDoc(TipoDoc, QString(), TipoRigo) : nullptr;
  if (d.Prodotto.isEmpty() || d.IdMagazzino == 0 || ConfrontaValori(dec, d.Quantita, 0) == 0 || FlTipoCausale ||
      StatoRigo != 2 || (TipoDoc != 99 && (!tipo || !tipo->FlProdotto))) {
    return true;
  }
  TXDatabase& db = Database();
  if (!PerUbicazione(db, d.Prodotto, d.IdMagazzino)) d.Gruppo.clear();

  // A missing detail threshold comes back as -1, so that a stored 0 remains a real choice. No row
  // comes back for a warehouse with FlEscludiScorta 1; the check then goes on with a minimum stock
  // of 0.
  const auto scorte = FirstRowValues(
      db,
      QStringLiteral("SELECT A.FlTipoCarico, COALESCE( A.ScortaMinima, 0 ), COALESCE( D.ScortaMinima, -1 ),"
                     " COALESCE( V.ScortaMinima, -1 ), COALESCE( VM.ScortaMinima, -1 )\n"
                     "FROM Articoli A\n"
                     "LEFT JOIN DettScorte D ON D.IdProdotto = A.IdProdotto AND D.IdMagazzino = :IdMagazzino\n"
                     "LEFT JOIN DettScorteVar V ON V.IdProdotto = A.IdProdotto AND V.IdVariante = :IdVariante"
                     " AND V.IdMagazzino = 0\n"
                     "LEFT JOIN DettScorteVar VM ON VM.IdProdotto = A.IdProdotto AND VM.IdVariante = :IdVariante"
                     " AND VM.IdMagazzino = :IdMagazzino\n"
                     "WHERE A.IdProdotto = :IdProdotto AND NOT EXISTS ( SELECT 1 FROM Magazzini M"
                     " WHERE M.IdMagazzino = :IdMagazzino AND COALESCE( M.FlEscludiScorta, 0 ) = 1 )"),
      {{"IdProdotto", TextParam(d.Prodotto)}, {"IdVariante", TextParam(d.IdVariante)}, {"IdMagazzino", d.IdMagazzino}});
  if (scorte) {
    const int tipoCarico = IntOf(scorte->value(0));
    if (tipoCarico == 10 || tipoCarico == 11 || tipoCarico == 12 || tipoCarico == 13 || tipoCarico == 20) return true;
  }
  if (MagazzinoEscludeGiacDisp(d.IdMagazzino, FlCheckGiacenza)) return true;

  const long double giacenza = LeggiGiacenzaLotto(FlCheckGiacenza, d, GiacNetta);
  // The requested quantity is converted before it is compared with the stock. QtaDoc is not
  // converted, so it must arrive in the unit of the stock.
  long double quantita = d.Quantita;
  if (!ConvQuantitaProdotto(d.Prodotto, d.IdUM, d.FattConvProd, quantita, false)) {
    throw XException(QStringLiteral("Impossibile convertire la quantità per controllare le giacenze del dettaglio"));
  }
  long double scorta = 0;
  const int calcola = ConfigStore().GetSBAS01()->FlCalcolaScorta();
  // The thresholds are stored by product, variant and warehouse, so none applies once a batch or a
  // location is named.
  if (d.IdLotto.isEmpty() && d.Gruppo.isEmpty() && calcola != 0 && calcola != 2 && scorte) {
    const long double art = AmountOf(scorte->value(1)), mag = AmountOf(scorte->value(2));
    const long double var = AmountOf(scorte->value(3)), varMag = AmountOf(scorte->value(4));
    auto impostato = [dec](long double v) { return ConfrontaValori(dec, v, -1) != 0; };
    scorta = -1;
    // The most specific threshold wins: variant in this warehouse, variant in general, product in
    // this warehouse, then the product itself. With -1, -1, 5 and 3 in that order the minimum is
    // 5; a variant threshold of 0 would stop the search at 0.
    if (!d.IdVariante.isEmpty()) scorta = impostato(varMag) ? varMag : var;
    if (!impostato(scorta)) scorta = (d.IdMagazzino != 0 && impostato(mag)) ? mag : art;
  }
  // With 8 in stock, QtaDoc 2 and a minimum of 3, 7 are available: a request for 7 passes, and one
  // for 9 lacks 2.
  const long double disponibile = giacenza + QtaDoc - scorta;
  if (ConfrontaValori(dec, disponibile, quantita) >= 0) return true;

  auto numero = [](long double v) { return FormatiApplicazione().FormattaDisplay(fnQuantita, v); };
  QString testo = QStringLiteral("Articolo <") + d.Prodotto + QStringLiteral(">\n");
  if (!d.IdVariante.isEmpty()) testo += QStringLiteral("Variante <") + d.IdVariante + QStringLiteral(">\n");
  if (!d.Gruppo.isEmpty()) testo += QStringLiteral("Ubicazione <") + d.Gruppo + QStringLiteral(">\n");
  if (!d.IdLotto.isEmpty()) testo += QStringLiteral("Lotto <") + d.IdLotto + QStringLiteral(">\n");
  if (!d.IdDimensioneD.isEmpty()) testo += QStringLiteral("Dettaglio <") + d.IdDimensioneD + QStringLiteral(">\n");
  if (FlCheckGiacenza == 1 || FlCheckGiacenza == 2) {
    testo += QStringLiteral("Magazzino <") + QString::number(d.IdMagazzino) + QStringLiteral(">\n");
  }
  testo += QStringLiteral("\nGiacenza di magazzino insufficiente (dettaglio)\n");
  testo += QStringLiteral("Quantità richiesta: ") + numero(quantita) + QLatin1Char('\n');
  testo += QStringLiteral("Giacenza attuale: ") + numero(giacenza + QtaDoc) + QLatin1Char('\n');
  if (ConfrontaValori(dec, scorta, 0) != 0)
    testo += QStringLiteral("Scorta minima: ") + numero(scorta) + QLatin1Char('\n');
  testo += QStringLiteral("Quantità mancante: ") + numero(quantita - disponibile) + QLatin1Char('\n');
  if (FlCheckGiacenza > 0) Informazione(testo);
  // After a shortage, 1 and 3 only warn and let the row through, while 2 shows the message and
  // refuses. With 0 or less the refusal comes without a message.
  return FlCheckGiacenza == 1 || FlCheckGiacenza == 3;
}
