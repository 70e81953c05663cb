// The stock-level update: one movement row posted on (or taken back from)
// its row of EsistenzeArt, position by position as the causal's flags say.
#include <QSqlQuery>
#include <cmath>

#include "erp/base/Amounts.h"
#include "erp/base/SqlRowReader.h"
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
#include "framework/data/XFieldReads.h"
#include "framework/data/XFields.h"
#include "erp/base/VatTables.h"

using namespace sqlrows;

namespace {

using stockhelpers::DecPrezzo;

// Posts a warehouse movement on its row of EsistenzeArt, or takes it back, as the flags of its
// causal direct. AggiornaEsistenzeMagazzino is the way in: it finds the causal, then either edits
// the fields of the dataset or, for a client table with a database, leaves the work to
// PostaEsistenze and one SQL statement. Both routes take the rule of each position from RegolaDi,
// and their conditions must stay alike or the same movement would give different levels. A
// reversal negates the flags; last dates and prices can't be undone that way, so
// RicalcolaUltimiCarichi may rebuild them from the remaining movements.
TXField* Colonna(TDataSet* ds, int i) { return ds->FieldByName(QLatin1StringView(kColonneEsistenze[size_t(i)])); }

void ImpostaData(TXField* f, DayNumber giorno) {
  // Day 0 stands for no date. RicalcolaUltimiCarichi passes it when no movement is left to supply
  // one, and the column is then emptied.
  if (giorno == 0) {
    f->Clear();
  } else {
    f->SetAsDateTime(MidnightOf(giorno));
  }
}

// What a position does with the causal's flag.
enum class Regola {
  // The first three rules add to the column, so a negated flag undoes them exactly. The others
  // overwrite it and lose the old value, which is why a reversal leaves them out.
  Quantita,
  Valore,
  Contatore,
  PrezzoUltMov,
  Conto,
  DataUltCarico,
  PrezzoUltCar,
  DataPenCarico,
  PrezzoPenCar,
  DataUltScaric,
  PrezzoScarico,
  Nessuna
};

// The position indexes both kFlagCausaliMagazzino and kColonneEsistenze, so a change in the order
// of those arrays needs the same change here. A position without a case gets Nessuna, and its
// column stays put whatever the flag.
Regola RegolaDi(int i) {
  switch (i) {
    case 0:
    case 3:
    case 11:
    case 14:
    case 15:
    case 17:
    case 18:
    case 23:
    case 25:
    case 26:
    case 28:
    case 29:
    case 31: return Regola::Quantita;
    case 4:
    case 12:
    case 16:
    case 19:
    case 24:
    case 27:
    case 30: return Regola::Valore;
    case 5:
    case 20: return Regola::Contatore;
    case 1: return Regola::PrezzoUltMov;
    case 2:
    case 8: return Regola::Conto;
    case 6: return Regola::DataUltCarico;
    case 7: return Regola::PrezzoUltCar;
    case 9: return Regola::DataPenCarico;
    case 10: return Regola::PrezzoPenCar;
    case 21: return Regola::DataUltScaric;
    case 22: return Regola::PrezzoScarico;
    default: return Regola::Nessuna;
  }
}

// The SET list of a stock-level update by the causal's flags (already
// negated for a reversal, which moves only quantities, values and counters).
// Right-hand sides read the row as it was before the update: the values
// "held before" of the last-load and last-unload rules. Bound: :Q quantity,
// :V value, :P price, :CP 1 when the price is not 0, :D the movement's day,
// :C its account.
QString ListaAggiornamenti(const int (&k)[kPosizioniMagazzino], bool storno) {
  QStringList sets;
  // The same day counts as a later load, so a second load of the day replaces the price of the
  // first.
  const QString giaCaricato = QStringLiteral("( DataUltCarico IS NULL OR :D >= DataUltCarico )");
  // The limit is half a unit of the sixth decimal, the SQL counterpart of the comparison at 6
  // decimals made on the dataset route.
  const QString prezzoUltCarHeld = QStringLiteral("ABS( COALESCE( PrezzoUltCar, 0 ) ) >= 0.0000005");
  for (int i = 0; i < kPosizioniMagazzino; ++i) {
    if (k[i] == 0) continue;
    const QString c = QString::fromLatin1(kColonneEsistenze[size_t(i)]);
    // The ELSE branch writes the column back to itself, so an unmet condition changes nothing. A
    // comparison with a null day is not true in SQL and ends there too.
    auto caso = [&](const QString& quando, const QString& valore) {
      sets << c + QStringLiteral(" = CASE WHEN ") + quando + QStringLiteral(" THEN ") + valore +
                  QStringLiteral(" ELSE ") + c + QStringLiteral(" END");
    };
    const Regola r = RegolaDi(i);
    // The sign tests below would not be enough: the account rule has none, and a negative flag
    // turns positive when negated. Without this line a reversal could overwrite an account, a date
    // or a price.
    if (storno && r != Regola::Quantita && r != Regola::Valore && r != Regola::Contatore) continue;
    switch (r) {
      case Regola::Quantita:
        // COALESCE is needed because a null column plus a quantity would stay null. With 12 held,
        // flag -1 and a quantity of 5, the column goes to 7.
        sets << c + QStringLiteral(" = COALESCE( ") + c + QStringLiteral(", 0 ) + ") + stockledger::Fattore(k[i]) +
                    QStringLiteral(" * :Q");
        break;
      case Regola::Valore:
        sets << c + QStringLiteral(" = COALESCE( ") + c + QStringLiteral(", 0 ) + ") + stockledger::Fattore(k[i]) +
                    QStringLiteral(" * :V");
        break;
      case Regola::Contatore:
        // The counter moves by the flag itself, not by the quantity: flag 1 adds one whether 5 or
        // 500 pieces move.
        sets << c + QStringLiteral(" = COALESCE( ") + c + QStringLiteral(", 0 ) + ") + QString::number(k[i]);
        break;
      case Regola::PrezzoUltMov:
        if (k[i] >= 1) caso(QStringLiteral(":CP = 1"), QStringLiteral(":P"));
        break;
      case Regola::Conto: sets << c + QStringLiteral(" = :C"); break;
      case Regola::DataUltCarico:
      case Regola::DataUltScaric: {
        const QString dopo = QStringLiteral("( ") + c + QStringLiteral(" IS NULL OR :D > ") + c + QStringLiteral(" )");
        // Flag 1 moves the date for a movement with a price, flag 2 for one without as well. Other
        // values add nothing to the list.
        if (k[i] == 1) caso(QStringLiteral(":CP = 1 AND ") + dopo, QStringLiteral(":D"));
        if (k[i] == 2) caso(dopo, QStringLiteral(":D"));
        break;
      }
      case Regola::PrezzoUltCar:
        if (k[i] >= 1) caso(QStringLiteral(":CP = 1 AND ") + giaCaricato, QStringLiteral(":P"));
        break;
      case Regola::DataPenCarico:
        // A load dated before the last one leaves the penultimate alone,
        // as its price does.
        if (k[i] == 1) caso(giaCaricato + QStringLiteral(" AND ") + prezzoUltCarHeld, QStringLiteral("DataUltCarico"));
        // Flag 2 shifts the date even when the last load held no price.
        if (k[i] == 2) caso(giaCaricato, QStringLiteral("DataUltCarico"));
        break;
      case Regola::PrezzoPenCar:
        // Say the row holds a last load of day 10 at price 4 and a load of day 12 at price 6
        // arrives, with these flags at 1. The last load becomes day 12 at 6 and the penultimate
        // day 10 at 4. A load of day 8 would leave all four columns alone.
        if (k[i] >= 1) caso(giaCaricato + QStringLiteral(" AND ") + prezzoUltCarHeld, QStringLiteral("PrezzoUltCar"));
        break;
      case Regola::PrezzoScarico:
        if (k[i] >= 1)
          caso(QStringLiteral(":CP = 1 AND ( DataUltScaric IS NULL OR :D >= DataUltScaric )"), QStringLiteral(":P"));
        break;
      case Regola::Nessuna: break;
    }
  }
  // No column moves: the row is still made and answered.
  if (sets.isEmpty()) sets << QStringLiteral("Esercizio = Esercizio");
  return sets.join(QStringLiteral(",\r"));
}

// The order of the names matters: PostaEsistenze passes the key values as a parallel list, so both
// must list product, warehouse, lot and year alike.
const QStringList& ChiaviEsistenze() {
  static const QStringList chiavi{QStringLiteral("IdProdotto"), QStringLiteral("IdMagazzino"), QStringLiteral("KLotto"),
                                  QStringLiteral("Esercizio")};
  return chiavi;
}

}  // namespace

// The text depends on nothing but the dialect, the flags and the direction; movement values enter
// as bound parameters. That lets PostaEsistenze reuse one text for many movements.
QString TestoAggiornamentoEsistenze(const XSqlDialect& dialect, const int (&flag)[kPosizioniMagazzino], bool storno) {
  int k[kPosizioniMagazzino];
  // ListaAggiornamenti expects flags that are already negated; the caller's array keeps its signs.
  for (int i = 0; i < kPosizioniMagazzino; ++i) k[i] = storno ? -flag[i] : flag[i];
  return stockledger::TestoAggiornamento(dialect, QStringLiteral("EsistenzeArt"), ListaAggiornamenti(k, storno),
                                         ChiaviEsistenze());
}

// With FlTrattaDati this method finds or creates the stock row and posts it. Without it,
// DsEsistMag must already stand on the right row ready for editing, and posting is left to the
// caller. Errors don't leave the method: they are shown and the answer is false.
bool TDMIBMag::AggiornaEsistenzeMagazzino(bool FlStorno, TDataSet* DsMovMag, TDataSet* DsCausMag, TDataSet* DsEsistMag,
                                          bool FlTrattaDati) {
  try {
    if (!DsMovMag || !DsCausMag || !DsEsistMag)
      throw XException(QStringLiteral("Dati del movimento di magazzino mancanti!"));
    const QString causale = TestoCampo(DsMovMag, "IdCausale");
    if (!DsCausMag->Active()) DsCausMag->Open();
    // Locate also places DsCausMag on the causal, and both routes read their flags from that
    // current record.
    if (!DsCausMag->Locate(QStringLiteral("IdCausale"), causale)) {
      throw XException(stockmsg::CausaleNonTrovata(causale));
    }
    // Posted here on a client table: one statement adds to the row on the
    // server and answers it, so a posting of another session counts too.
    auto* tabella = FlTrattaDati ? dynamic_cast<TXClientTable*>(DsEsistMag) : nullptr;
    // A dataset of another kind, or a client table without a database, goes on to the
    // field-by-field route below.
    if (tabella && tabella->Database()) {
      PostaEsistenze(FlStorno, DsMovMag, DsCausMag, *tabella);
      return true;
    }
    if (FlTrattaDati) {
      const QVariantList chiave{TestoCampo(DsMovMag, "IdProdotto"), InteroCampo(DsMovMag, "IdMagazzino1"),
                                InteroCampo(DsMovMag, "KLotto"), InteroCampo(DsMovMag, "Esercizio")};
      if (!DsEsistMag->Active()) DsEsistMag->Open();
      if (DsEsistMag->Locate(QStringLiteral("IdProdotto;IdMagazzino;KLotto;Esercizio"), QVariant(chiave))) {
        DsEsistMag->Edit();
      } else {
        // A new row starts with its key alone. The key must be complete before Post, and the
        // warehouse comes from IdMagazzino1 of the movement.
        DsEsistMag->Insert();
        DsEsistMag->FieldByName(QStringLiteral("IdProdotto"))->SetAsString(chiave[0].toString());
        DsEsistMag->FieldByName(QStringLiteral("IdMagazzino"))->SetAsInteger(chiave[1].toInt());
        DsEsistMag->FieldByName(QStringLiteral("KLotto"))->SetAsInteger(chiave[2].toInt());
        DsEsistMag->FieldByName(QStringLiteral("Esercizio"))->SetAsInteger(chiave[3].toInt());
      }
    }

    // A field the movement dataset lacks counts as 0, so a dataset without PrezzoMov is treated as
    // a movement without a price.
    auto importo = [DsMovMag](const char* nome) {
      const TXField* f = DsMovMag->FindField(QLatin1StringView(nome));
      return f ? f->AsFloat() : 0.0L;
    };
    const long double quantita = importo("Quantita");
    const long double valore = importo("Valore");
    const long double prezzoMov = importo("PrezzoMov");
    const bool conPrezzo = ConfrontaValori(6, prezzoMov, 0) != 0;
    // The time of day is dropped, so two movements of one day compare as equal.
    const DayNumber dataMov = std::floor(FieldDay(DsMovMag, QStringLiteral("DataMovimento")));
    const QString conto = TestoCampo(DsMovMag, "IdConto");

    // The values held before this update.
    const DayNumber dataUltCarico = std::floor(FieldDay(DsEsistMag, QStringLiteral("DataUltCarico")));
    const DayNumber dataUltScaric = std::floor(FieldDay(DsEsistMag, QStringLiteral("DataUltScaric")));
    // These have to be read before the loop. Positions 6 and 7 overwrite the last load date and
    // price, and positions 9 and 10 then need the old ones to fill the penultimate columns.
    const long double prezzoUltCar = DsEsistMag->FieldByName(QStringLiteral("PrezzoUltCar"))->AsFloat();
    const bool conPrezzoUltCar = ConfrontaValori(6, prezzoUltCar, 0) != 0;

    for (int i = 0; i < kPosizioniMagazzino; ++i) {
      TXField* flag = DsCausMag->FindField(QLatin1StringView(kFlagCausaliMagazzino[size_t(i)]));
      int k = flag ? flag->AsInteger() : 0;
      if (k == 0) continue;
      if (FlStorno) k = -k;
      TXField* col = Colonna(DsEsistMag, i);
      switch (RegolaDi(i)) {
        // For a flag of 1 and a quantity of 5, posting takes 20 to 25 and the reversal, with k at
        // -1, takes it back to 20.
        case Regola::Quantita: col->SetAsFloat(col->AsFloat() + k * quantita); break;
        case Regola::Valore: col->SetAsFloat(col->AsFloat() + k * valore); break;
        case Regola::Contatore: col->SetAsFloat(col->AsFloat() + k); break;
        case Regola::PrezzoUltMov:
          // FlStorno is tested as well as the sign, because a flag of -1 becomes 1 in a reversal
          // and would pass k >= 1.
          if (!FlStorno && k >= 1 && conPrezzo) col->SetAsFloat(prezzoMov);
          break;
        case Regola::Conto:
          if (!FlStorno) col->SetAsString(conto);
          break;
        case Regola::DataUltCarico:
        case Regola::DataUltScaric: {
          if (FlStorno) break;
          const DayNumber attuale = std::floor(FieldDay(col));
          if ((k == 1 && dataMov > attuale && conPrezzo) || (k == 2 && dataMov > attuale)) ImpostaData(col, dataMov);
          break;
        }
        case Regola::PrezzoUltCar:
          if (!FlStorno && k >= 1 && dataMov >= dataUltCarico && conPrezzo) col->SetAsFloat(prezzoMov);
          break;
        case Regola::DataPenCarico:
          // A load dated before the last one leaves the penultimate alone,
          // as its price does.
          if (!FlStorno && dataMov >= dataUltCarico && ((k == 1 && conPrezzoUltCar) || k == 2)) {
            ImpostaData(col, dataUltCarico);
          }
          break;
        case Regola::PrezzoPenCar:
          if (!FlStorno && k >= 1 && dataMov >= dataUltCarico && conPrezzoUltCar) col->SetAsFloat(prezzoUltCar);
          break;
        case Regola::PrezzoScarico:
          if (!FlStorno && k >= 1 && dataMov >= dataUltScaric && conPrezzo) col->SetAsFloat(prezzoMov);
          break;
        case Regola::Nessuna:  // 13 and the free positions 32 to 41
          break;
      }
    }

    // This comes after the loop because the average is worked out from the quantities and values
    // as just updated.
    if (DsCausMag->FieldByName(QStringLiteral("FlPrezzoMedio"))->AsInteger() > 0) {
      long double medio = 0;
      try {
        auto f = [&](const char* name) { return DsEsistMag->FieldByName(QLatin1StringView(name))->AsFloat(); };
        medio = ArrotondaValore(
            DecPrezzo(), CalcolaPrezzoMedio(f("AcquistiQta"), f("AcquistiVal"), f("CaricoLavQta"), f("CaricoLavVal"),
                                            f("RIQuantita"), f("RIValore"), f("AcquistiNonV"), f("CaricoLavNonV")));
      } catch (const std::exception&) {
        // A failed calculation leaves an average of 0 and does not stop the posting of the levels.
        medio = 0;
      }
      DsEsistMag->FieldByName(QStringLiteral("PrezzoMedio"))->SetAsFloat(medio);
    }

    if (FlStorno && FlTrattaDati) {
      const int ricalcola = ConfigStore().GetBMAG01()->FlRicalcolaCostoUltimoCS();
      // Setting 1 rebuilds the loads, 2 the unloads and 3 both. The loop has left these columns
      // untouched in a reversal, so they may still show the movement being taken back.
      if (ricalcola == 1 || ricalcola == 3) RicalcolaUltimiCarichi(DsMovMag, DsEsistMag, false);
      if (ricalcola == 2 || ricalcola == 3) RicalcolaUltimiCarichi(DsMovMag, DsEsistMag, true);
    }
    if (FlTrattaDati) DsEsistMag->Post();
    return true;
  } catch (const std::exception& e) {
    Avviso(MessaggioDi(e));
    return false;
  }
}

// Needs DsCausMag already placed on the causal and a table with a database;
// AggiornaEsistenzeMagazzino sees to both and catches what is thrown here.
void TDMIBMag::PostaEsistenze(bool FlStorno, TDataSet* DsMovMag, TDataSet* DsCausMag, TXClientTable& tabella) {
  TXDatabase& db = *tabella.Database();
  int flag[kPosizioniMagazzino];
  // The text follows the flags: a causal changed since gets a text of its own.
  // One character per flag (offset, so a negative one stays distinct).
  QString firma;
  firma.reserve(kPosizioniMagazzino + 16);
  // The signature must hold everything the text depends on: database type, direction and flags. If
  // one were left out, two different updates would share a statement.
  firma += QStringLiteral("EsistenzeArt") + QChar(ushort(0x100 + int(db.TipoDataBase()))) +
           (FlStorno ? QLatin1Char('S') : QLatin1Char('C'));
  const std::vector<TXField*>& campiFlag =
      flagCausale_.Di(DsCausMag, kFlagCausaliMagazzino.data(), kPosizioniMagazzino);
  for (int i = 0; i < kPosizioniMagazzino; ++i) {
    const TXField* f = campiFlag[size_t(i)];
    flag[i] = f ? f->AsInteger() : 0;
    // For example, -1 gives 0x7FFF, 0 gives 0x8000 and 1 gives 0x8001.
    firma += QChar(ushort(0x8000 + flag[i]));
  }
  stockledger::Istruzione& istruzione =
      istruzioniLedger_.Per(firma, [&] { return TestoAggiornamentoEsistenze(db.Dialect(), flag, FlStorno); });
  auto importo = [DsMovMag](const char* nome) {
    const TXField* f = DsMovMag->FindField(QLatin1StringView(nome));
    return f ? f->AsFloat() : 0.0L;
  };
  const long double prezzoMov = importo("PrezzoMov");
  const DayNumber dataMov = std::floor(FieldDay(DsMovMag->FindField(QLatin1StringView("DataMovimento"))));
  // The text's values (see ListaAggiornamenti), by position.
  static const QStringList kNomi{QStringLiteral("Q"),  QStringLiteral("V"), QStringLiteral("P"),
                                 QStringLiteral("CP"), QStringLiteral("D"), QStringLiteral("C")};
  // The values follow the order of kNomi. Quantity and value go in with their own sign even for a
  // reversal, since the text already carries the negated factors; negating them here too would
  // post the movement a second time.
  const QVariantList valori{XVariantFromFloat(importo("Quantita")),
                            XVariantFromFloat(importo("Valore")),
                            XVariantFromFloat(prezzoMov),
                            ConfrontaValori(6, prezzoMov, 0) != 0 ? 1 : 0,
                            dataMov == 0 ? QVariant() : QVariant(MidnightOf(dataMov)),
                            TestoCampo(DsMovMag, "IdConto")};
  const QVariantList chiave{TestoCampo(DsMovMag, "IdProdotto"), InteroCampo(DsMovMag, "IdMagazzino1"),
                            InteroCampo(DsMovMag, "KLotto"), InteroCampo(DsMovMag, "Esercizio")};
  // The average cost from the sums just answered, and after a reversal the
  // last loads and unloads: on the row this transaction now holds.
  const bool medio = DsCausMag->FieldByName(QLatin1StringView("FlPrezzoMedio"))->AsInteger() > 0;
  // Outside a reversal this stays 0, whatever the setting, so an ordinary posting does not search
  // the older movements.
  const int ricalcola = FlStorno ? ConfigStore().GetBMAG01()->FlRicalcolaCostoUltimoCS() : 0;
  // The code below reads sums and dates from tabella, so the row is needed whenever the average or
  // the recalculation follows; livelliSenzaRiga_ counts just for the plain case.
  const bool riga = !livelliSenzaRiga_ || medio || ricalcola != 0;
  stockledger::Aggiorna(tabella, istruzione, ChiaviEsistenze(), chiave, kNomi, valori, true, {}, riga);
  if (!medio && ricalcola == 0) return;
  // The average and the recalculated columns go in through a second write, because they depend on
  // the result of the first.
  tabella.Edit();
  if (medio) {
    long double valore = 0;
    try {
      auto f = [&](const char* name) { return tabella.FieldByName(QLatin1StringView(name))->AsFloat(); };
      valore = ArrotondaValore(
          DecPrezzo(), CalcolaPrezzoMedio(f("AcquistiQta"), f("AcquistiVal"), f("CaricoLavQta"), f("CaricoLavVal"),
                                          f("RIQuantita"), f("RIValore"), f("AcquistiNonV"), f("CaricoLavNonV")));
    } catch (const std::exception&) {
      valore = 0;
    }
    tabella.FieldByName(QStringLiteral("PrezzoMedio"))->SetAsFloat(valore);
  }
  if (ricalcola == 1 || ricalcola == 3) RicalcolaUltimiCarichi(DsMovMag, &tabella, false);
  if (ricalcola == 2 || ricalcola == 3) RicalcolaUltimiCarichi(DsMovMag, &tabella, true);
  tabella.Post();
}

// The last (and for loads the penultimate) date and price from the
// movements that remain of the product in the year and warehouse.
void TDMIBMag::RicalcolaUltimiCarichi(TDataSet* DsMovMag, TDataSet* DsEsistMag, bool Scarichi) {
  const int decPrezzo = DecPrezzo();
  // The same query serves loads and unloads; these two causal columns are what changes, and they
  // go into the text as names since a column can't be a bound parameter.
  const QString flData = Scarichi ? QStringLiteral("FlDataUltScaric") : QStringLiteral("FlDataUltCarico");
  const QString flPrezzo = Scarichi ? QStringLiteral("FlPrezzoScarico") : QStringLiteral("FlPrezzoUltCar");
  // The movement being reversed is left out by its KMovMag, or it could be found again as the
  // latest one. Newest come first, with Protocollo settling the order within a day, so the reading
  // can stop early.
  const QString sql =
      QStringLiteral(
          "SELECT M.DataMovimento, M.PrezzoMov, C.%1 AS FlData, C.%2 AS FlPrezzo\n"
          "FROM MovMagazzino M JOIN CausaliMagaz C ON C.IdCausale = M.IdCausale\n"
          "WHERE M.Esercizio = :Esercizio AND M.IdProdotto = :IdProdotto AND M.IdMagazzino1 = :IdMagazzino"
          " AND M.KMovMag <> :KMovMag\n"
          " AND ( C.%1 = 2 OR ( C.%1 = 1 AND M.PrezzoMov <> 0 ) OR C.%2 <> 0 )\n"
          "ORDER BY M.DataMovimento DESC, M.Protocollo DESC")
          .arg(flData, flPrezzo);
  // Loads need the last and the penultimate, unloads just the last.
  const int servono = Scarichi ? 1 : 2;
  DayNumber date[2] = {0, 0};
  long double prezzi[2] = {0, 0};
  int nDate = 0, nPrezzi = 0;
  Database().WithStatement(sql,
                           {{"Esercizio", InteroCampo(DsMovMag, "Esercizio")},
                            {"IdProdotto", TextParam(TestoCampo(DsMovMag, "IdProdotto"))},
                            {"IdMagazzino", InteroCampo(DsMovMag, "IdMagazzino1")},
                            {"KMovMag", InteroCampo(DsMovMag, "KMovMag")}},
                           [&](QSqlQuery& q) {
                             // Dates and prices fill up separately. Take loads of day 20 without a
                             // price and date flag 2, then day 15 at 4 and day 10 at 3 with both
                             // flags at 1: the dates are 20 and 15, the prices 4 and 3. The counts
                             // are tested before next(), so no further row is fetched once both
                             // are full.
                             while ((nDate < servono || nPrezzi < servono) && q.next()) {
                               const long double prezzo = AmountOf(q.value(1));
                               // The query compares the stored price with 0, this line the price
                               // at the price decimals, so a tiny price let through by the query
                               // can still count as none.
                               const bool conPrezzo = ConfrontaValori(decPrezzo, prezzo, 0) != 0;
                               const int fd = IntOf(q.value(2));
                               if (nDate < servono && (fd == 2 || (fd == 1 && conPrezzo))) {
                                 date[nDate++] = std::floor(DayOf(q.value(0)));
                               }
                               if (nPrezzi < servono && IntOf(q.value(3)) != 0 && conPrezzo) prezzi[nPrezzi++] = prezzo;
                             }
                           });
  auto sostituisci = [&](const char* campoData, const char* campoPrezzo, DayNumber data, long double prezzo) {
    TXField* d = DsEsistMag->FieldByName(QLatin1StringView(campoData));
    // A held date earlier than the one found stays, together with its price. Held day 12 and found
    // day 10 gives 10; held day 8 stays 8. When nothing was found the day is 0, so a held date is
    // cleared and its price goes to 0.
    if (std::floor(FieldDay(d)) < data) return;
    ImpostaData(d, data);
    TXField* p = DsEsistMag->FieldByName(QLatin1StringView(campoPrezzo));
    // The price is written just when it differs at the price decimals, so an equal one is not
    // replaced by its rounded twin.
    if (ConfrontaValori(decPrezzo, p->AsFloat(), prezzo) != 0) p->SetAsFloat(prezzo);
  };
  if (Scarichi) {
    sostituisci("DataUltScaric", "PrezzoScarico", date[0], prezzi[0]);
  } else {
    sostituisci("DataUltCarico", "PrezzoUltCar", date[0], prezzi[0]);
    sostituisci("DataPenCarico", "PrezzoPenCar", date[1], prezzi[1]);
  }
}
