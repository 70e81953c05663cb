// Stock parcels and project stock: one stock-movement row posted on (or
// taken back from) its parcel of PartiteMaga and its project row of
// EsistenzeProgetti.
#include <cmath>

#include "erp/base/Amounts.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/VatTables.h"
#include "erp/stock/DMI_BMag.h"
#include "erp/stock/StockHelpers.h"
#include "erp/stock/StockMessages.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"

using namespace sqlrows;

namespace {

using stockhelpers::Dec;
using stockhelpers::Somma;

// Positions the causals' dataset on the row's causal (raises when missing).
void CercaCausale(TDataSet* DsCausMag, const QString& causale) {
  // Callers read the causal's flags straight from this dataset afterwards, so the row found here
  // must stay current until they are done.
  if (!DsCausMag->Active()) DsCausMag->Open();
  if (!DsCausMag->Locate(QStringLiteral("IdCausale"), causale)) {
    throw XException(stockmsg::CausaleNonTrovata(causale));
  }
}

}  // namespace

// There are two routes to the same result: a client table with a database is updated by one
// statement, while other datasets are edited and posted row by row. Errors on both end in the
// catch below as a warning and false.
bool TDMIBMag::AggiornaPartiteMagazzino(bool FlStorno, TDataSet* DsMovMag, TDataSet* DsCausMag, TDataSet* DsPartite,
                                        bool FlTrattaDati) {
  try {
    if (!DsMovMag || !DsCausMag || !DsPartite)
      throw XException(QStringLiteral("Dati del movimento di magazzino mancanti!"));
    CercaCausale(DsCausMag, TestoCampo(DsMovMag, "IdCausale"));
    const int flPartita = InteroCampo(DsCausMag, "FlPartita");
    const QString partita = TestoCampo(DsMovMag, "Partita");
    if (flPartita <= 0 || partita.isEmpty()) return true;
    const int segno = InteroCampo(DsCausMag, "FlEsistenza");
    if (segno == 0) throw XException(QString::fromUtf8(stockmsg::kSegnoNonValido));
    const QString prodotto = TestoCampo(DsMovMag, "IdProdotto");
    // Without FlTrattaDati the pointer stays null on purpose: the caller then holds the row in
    // edit state, and the change has to go into that row rather than to the server.
    auto* tabella = FlTrattaDati ? dynamic_cast<TXClientTable*>(DsPartite) : nullptr;
    if (tabella && tabella->Database()) {
      // One statement adds to the parcel on the server and answers it.
      const bool carico = segno > 0;
      const QString colonna = carico ? QStringLiteral("QuantitaCarico") : QStringLiteral("QuantitaScarico");
      // COALESCE is needed because in SQL a null plus a number is null, so a column never filled
      // would stay empty.
      QString sets = colonna + QStringLiteral(" = COALESCE( ") + colonna + QStringLiteral(", 0 ) + :Q");
      if (flPartita == 1) sets += QStringLiteral(",\rIdMagazzino = :M");
      const QStringList chiavi{QStringLiteral("Partita"), QStringLiteral("IdProdotto")};
      TXDatabase& db = *tabella->Database();
      // The key holds what makes the text differ: database type, column and flPartita, which
      // decides on IdMagazzino. Anything new that alters sets must enter the key too, or a
      // statement kept for another case would be used.
      stockledger::Istruzione& istruzione = istruzioniLedger_.Per(
          QStringLiteral("PartiteMaga%1%2%3").arg(int(db.TipoDataBase())).arg(colonna).arg(flPartita),
          [&] { return stockledger::TestoAggiornamento(db.Dialect(), QStringLiteral("PartiteMaga"), sets, chiavi); });
      const long double q = NumeroCampo(DsMovMag, "Quantita") * (FlStorno ? -segno : segno);
      const int dec = Dec(fnQuantita);
      // Here the movement is rounded before the server adds it. Q is positive on posting and
      // negative on reversal for both columns: with segno -1 and quantity 5, q is -5 and Q is 5.
      QHash<QString, QVariant> params{{QStringLiteral("Q"), XVariantFromFloat(ArrotondaValore(dec, carico ? q : -q))},
                                      {QStringLiteral("M"), InteroCampo(DsMovMag, "IdMagazzino1")}};
      // The start date travels apart from sets, so the update text does not touch the date of a
      // parcel that already exists.
      QList<QPair<QString, QVariant>> nuova;
      const DayNumber data = std::floor(FieldDay(DsMovMag, QStringLiteral("DataMovimento")));
      if (data != 0) nuova.append({QStringLiteral("DataInizio"), MidnightOf(data)});
      if (!stockledger::Aggiorna(*tabella, istruzione, chiavi, {partita, prodotto}, std::move(params), flPartita == 1,
                                 nuova)) {
        throw XException(stockmsg::PartitaNonTrovata(partita, prodotto));
      }
      // Leaves before the dataset route, which would add the same quantity a second time.
      return true;
    }
    if (FlTrattaDati) {
      if (!DsPartite->Active()) DsPartite->Open();
      if (DsPartite->Locate(QStringLiteral("Partita;IdProdotto"), QVariant(QVariantList{partita, prodotto}))) {
        DsPartite->Edit();
      } else if (flPartita == 1) {
        DsPartite->Append();
        DsPartite->FieldByName(QStringLiteral("Partita"))->SetAsString(partita);
        DsPartite->FieldByName(QStringLiteral("IdProdotto"))->SetAsString(prodotto);
        const DayNumber data = std::floor(FieldDay(DsMovMag, QStringLiteral("DataMovimento")));
        if (data != 0) DsPartite->FieldByName(QStringLiteral("DataInizio"))->SetAsDateTime(MidnightOf(data));
      } else {
        throw XException(stockmsg::PartitaNonTrovata(partita, prodotto));
      }
    }
    if (flPartita == 1) {
      DsPartite->FieldByName(QStringLiteral("IdMagazzino"))->SetAsInteger(InteroCampo(DsMovMag, "IdMagazzino1"));
    }
    const long double q = NumeroCampo(DsMovMag, "Quantita") * (FlStorno ? -segno : segno);
    const int dec = Dec(fnQuantita);
    // In the unload branch q is already negative on posting, so the minus makes QuantitaScarico
    // grow; a reversal makes it shrink.
    if (segno > 0) {
      Somma(DsPartite, "QuantitaCarico", q, dec);
    } else {
      Somma(DsPartite, "QuantitaScarico", -q, dec);
    }
    if (FlTrattaDati) DsPartite->Post();
    return true;
  } catch (const std::exception& e) {
    Avviso(MessaggioDi(e));
    return false;
  }
}

// There is no FlTrattaDati here: the method finds or creates the project row and posts it itself.
// True also means that projects do not concern this movement.
bool TDMIBMag::AggiornaEsistenzeProgetti(bool FlStorno, TDataSet* DsMovMag, TDataSet* DsCausMag,
                                         TDataSet* DsEsistProg) {
  try {
    if (!DsMovMag || !DsCausMag || !DsEsistProg)
      throw XException(QStringLiteral("Dati del movimento di magazzino mancanti!"));
    const QString progetto = TestoCampo(DsMovMag, "IdProgetto");
    // Tested before the causal is looked up, so a movement without a project cannot fail for a
    // missing causal.
    if (progetto.isEmpty() || !ConfigStore().GetSCOM01()->FlSaldiProgetto()) return true;
    CercaCausale(DsCausMag, TestoCampo(DsMovMag, "IdCausale"));
    if (InteroCampo(DsCausMag, "FlGesProgetti") == 0) return true;
    const QString prodotto = TestoCampo(DsMovMag, "IdProdotto");
    const int esercizio = InteroCampo(DsMovMag, "Esercizio");
    if (auto* tabella = dynamic_cast<TXClientTable*>(DsEsistProg); tabella && tabella->Database()) {
      PostaEsistenzeProgetto(FlStorno, DsMovMag, DsCausMag, *tabella, progetto, prodotto, esercizio);
      return true;
    }
    if (!DsEsistProg->Active()) DsEsistProg->Open();
    // The warehouse is not part of the key. It is written when the row is created, and later
    // movements from other warehouses add to the same row without changing it.
    if (DsEsistProg->Locate(QStringLiteral("IdProgetto;IdProdotto;Esercizio"),
                            QVariant(QVariantList{progetto, prodotto, esercizio}))) {
      DsEsistProg->Edit();
    } else {
      DsEsistProg->Append();
      DsEsistProg->FieldByName(QStringLiteral("IdProgetto"))->SetAsString(progetto);
      DsEsistProg->FieldByName(QStringLiteral("IdProdotto"))->SetAsString(prodotto);
      DsEsistProg->FieldByName(QStringLiteral("Esercizio"))->SetAsInteger(esercizio);
      DsEsistProg->FieldByName(QStringLiteral("IdMagazzino"))->SetAsInteger(InteroCampo(DsMovMag, "IdMagazzino1"));
    }
    const int s = InteroCampo(DsCausMag, "FlEsistenza");
    // With a zero sign the sums are left alone, but the row is still posted, so a new one comes
    // into being with its keys.
    if (s != 0) {
      // For a load of 10 worth 50, m is 1 and stock, load quantity and load value rise by 10, 10
      // and 50; its reversal has m -1 and lowers them by as much.
      const int m = FlStorno ? -s : s;
      const long double quantita = NumeroCampo(DsMovMag, "Quantita");
      const long double valore = NumeroCampo(DsMovMag, "Valore");
      Somma(DsEsistProg, "Esistenza", quantita * m);
      if (s == 1) {
        Somma(DsEsistProg, "QuantitaCarico", quantita * m);
        Somma(DsEsistProg, "ValoreCarico", valore * m);
        const long double prezzo = NumeroCampo(DsMovMag, "PrezzoMov");
        // A reversal does not bring back the previous last price, and a price of zero does not
        // overwrite the one stored.
        if (!FlStorno && ConfrontaValori(6, prezzo, 0) != 0) {
          DsEsistProg->FieldByName(QStringLiteral("PrezzoUltCarico"))->SetAsFloat(prezzo);
        }
        // Read after the sums above, so the average includes this movement: 10 pieces worth 50
        // plus 10 worth 70 give 120 / 20 = 6. If the loaded quantity comes to zero, the old
        // average stays.
        const long double qc = NumeroCampo(DsEsistProg, "QuantitaCarico");
        if (ConfrontaValori(Dec(fnQuantita), qc, 0) != 0) {
          DsEsistProg->FieldByName(QStringLiteral("PrezzoMedio"))
              ->SetAsFloat(ArrotondaValore(Dec(fnPrezzoIT), NumeroCampo(DsEsistProg, "ValoreCarico") / qc));
        }
      } else {
        // For an unload s is -1, so m is -1 on posting and the two minus signs make the column
        // grow.
        Somma(DsEsistProg, "QuantitaScarico", -quantita * m);
        Somma(DsEsistProg, "ValoreScarico", -valore * m);
      }
    }
    DsEsistProg->Post();
    return true;
  } catch (const std::exception& e) {
    Avviso(MessaggioDi(e));
    return false;
  }
}

// The project row moved by one statement that adds to it and answers it;
// the average load price then from the sums answered, on the row this
// transaction holds.
void TDMIBMag::PostaEsistenzeProgetto(bool FlStorno, TDataSet* DsMovMag, TDataSet* DsCausMag, TXClientTable& tabella,
                                      const QString& progetto, const QString& prodotto, int esercizio) {
  // The caller has already checked the database and placed DsCausMag on the causal. Nothing is
  // caught here, so a failure reaches the caller's catch.
  TXDatabase& db = *tabella.Database();
  const int s = InteroCampo(DsCausMag, "FlEsistenza");
  const int m = FlStorno ? -s : s;
  QStringList sets;
  // Writes one "column = old value + factor * parameter" term. The factor is part of the text and
  // not a parameter, which is why m has to be in the statement's key.
  auto somma = [&](const char* colonna, int fattore, const char* valore) {
    const QString c = QLatin1StringView(colonna);
    sets << c + QStringLiteral(" = COALESCE( ") + c + QStringLiteral(", 0 ) + ") + stockledger::Fattore(fattore) +
                QStringLiteral(" * :") + QLatin1StringView(valore);
  };
  if (s != 0) {
    somma("Esistenza", m, "Q");
    if (s == 1) {
      somma("QuantitaCarico", m, "Q");
      somma("ValoreCarico", m, "V");
      // The choice on the price is left to the CP parameter, so one text serves movements with and
      // without a price. On a reversal the term is missing altogether.
      if (!FlStorno) sets << QStringLiteral("PrezzoUltCarico = CASE WHEN :CP = 1 THEN :P ELSE PrezzoUltCarico END");
    } else {
      somma("QuantitaScarico", -m, "Q");
      somma("ValoreScarico", -m, "V");
    }
  }
  // An UPDATE needs at least one assignment. With a zero sign this one changes nothing, yet lets
  // the row be handled as on the dataset route.
  if (sets.isEmpty()) sets << QStringLiteral("Esercizio = Esercizio");
  const QStringList chiavi{QStringLiteral("IdProgetto"), QStringLiteral("IdProdotto"), QStringLiteral("Esercizio")};
  // m alone would not do as a key: it is -1 both for an unload and for the reversal of a load,
  // which move different columns. The last part tells them apart, as "-1,0" and "-1,1".
  stockledger::Istruzione& istruzione = istruzioniLedger_.Per(
      QStringLiteral("EsistenzeProgetti%1,%2,%3").arg(int(db.TipoDataBase())).arg(m).arg(FlStorno ? 1 : 0), [&] {
        return stockledger::TestoAggiornamento(db.Dialect(), QStringLiteral("EsistenzeProgetti"),
                                               sets.join(QStringLiteral(",\r")), chiavi);
      });
  const long double prezzo = NumeroCampo(DsMovMag, "PrezzoMov");
  QHash<QString, QVariant> params{{QStringLiteral("Q"), XVariantFromFloat(NumeroCampo(DsMovMag, "Quantita"))},
                                  {QStringLiteral("V"), XVariantFromFloat(NumeroCampo(DsMovMag, "Valore"))},
                                  {QStringLiteral("P"), XVariantFromFloat(prezzo)},
                                  {QStringLiteral("CP"), ConfrontaValori(6, prezzo, 0) != 0 ? 1 : 0}};
  // IdMagazzino is passed outside sets, so the update text leaves the warehouse of an existing row
  // alone.
  stockledger::Aggiorna(tabella, istruzione, chiavi, {progetto, prodotto, esercizio}, std::move(params), true,
                        {{QStringLiteral("IdMagazzino"), InteroCampo(DsMovMag, "IdMagazzino1")}});
  // Only loads change the sums behind the average. Reversed loads pass here too, since s is the
  // causal's own sign and not m.
  if (s != 1) return;
  const long double qc = NumeroCampo(&tabella, "QuantitaCarico");
  // Avoids dividing by a loaded quantity that is zero at the quantity decimals; PrezzoMedio then
  // keeps its value.
  if (ConfrontaValori(Dec(fnQuantita), qc, 0) == 0) return;
  const long double medio = ArrotondaValore(Dec(fnPrezzoIT), NumeroCampo(&tabella, "ValoreCarico") / qc);
  // The average takes a second write, which is spared when it equals the stored one to six
  // decimals.
  if (ConfrontaValori(6, medio, NumeroCampo(&tabella, "PrezzoMedio")) == 0) return;
  tabella.Edit();
  tabella.FieldByName(QStringLiteral("PrezzoMedio"))->SetAsFloat(medio);
  tabella.Post();
}
