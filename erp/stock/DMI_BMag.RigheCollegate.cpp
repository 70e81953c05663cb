// Stock rows that hang on other rows (deleted with all they posted), and
// the detail lines of a document row whose product changes.
#include <QSqlQuery>

#include "erp/base/Amounts.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/VatTables.h"
#include "erp/stock/DMI_BMag.h"
#include "erp/stock/DocumentDetailTables.h"
#include "erp/stock/StockHelpers.h"
#include "erp/stock/StockMessages.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XlkTable.h"

using namespace sqlrows;

namespace {}  // namespace

// Takes back what a stock row posted to stock, projects, batches and lots, then deletes the row,
// and the header if nothing else uses it. The balances are worked out from the row itself, so the
// row must go last. Returns the outcome of the rule, with the message in ErrMsg on failure.
bool TDMIBMag::CancellaRigheMagazzino(int KMovMag, TDataSet* TRSEsistenze_, TDataSet* TRSEsistenzeProgetti_,
                                      TDataSet* TRSPartiteMaga_, QString& ErrMsg) {
  ErrMsg.clear();
  // A caller can pass its own balance tables, so that these changes land together with its own; a
  // null falls back to the module's table.
  TDataSet* esistenze = TRSEsistenze_ ? TRSEsistenze_ : TRSEsistenze;
  TDataSet* progetti = TRSEsistenzeProgetti_ ? TRSEsistenzeProgetti_ : TRSEsistenzeProgetti;
  TDataSet* partite = TRSPartiteMaga_ ? TRSPartiteMaga_ : TRSPartiteMaga;
  return EsitoRegola(
      [&](const QString& testo) {
        // Runs with the error text: it keeps the message for the caller and closes the four
        // working tables, which the next call reopens before use.
        ErrMsg = testo;
        for (TDataSet* t : {static_cast<TDataSet*>(TRSMovMagGes), static_cast<TDataSet*>(TRSDettQtaDoc),
                            static_cast<TDataSet*>(TRSLottiSaldi), static_cast<TDataSet*>(TRSMovMagazzinoT)})
          ChiudiClientTable(t);
      },
      [&] {
        for (TDataSet* t : {static_cast<TDataSet*>(TRSMovMagGes), static_cast<TDataSet*>(TRSDettQtaDoc),
                            static_cast<TDataSet*>(TRSLottiSaldi), static_cast<TDataSet*>(TRSMovMagazzinoT)})
          RiapriDataSet(t);
        // Balance tables already open are left as they are, since they may belong to the caller;
        // only closed ones are opened.
        for (TDataSet* t : {esistenze, progetti, partite})
          if (t && !t->Active()) t->Open();
        // Puts the table on the row to delete. Every later step reads the current row of
        // TRSMovMagGes, so nothing in between may move it.
        if (!TRSMovMagGes->Locate(QStringLiteral("KMovMag"), KMovMag))
          throw XException(QString::fromUtf8(stockmsg::kRigoCollegatoNonTrovato));
        // The shared look-up of the base module is preferred, and the stock module's own serves
        // when that does not exist.
        TDataSet* causali =
            DMIBase && DMIBase->lkCausMagaz ? static_cast<TDataSet*>(DMIBase->lkCausMagaz) : lkCausaliMagaz;
        if (!AggiornaEsistenzeMagazzino(true, TRSMovMagGes, causali, esistenze, true))
          throw XException(QStringLiteral("Errore in aggiornamento esistenze righe collegate"));
        if (!AggiornaEsistenzeProgetti(true, TRSMovMagGes, causali, progetti))
          throw XException(QStringLiteral("Errore in aggiornamento esistenze progetti righe collegate"));
        // Batch balances are touched only from management level 2 upwards.
        if (ConfigStore().GetBMAG01()->FlGesPartite() >= 2 &&
            !AggiornaPartiteMagazzino(true, TRSMovMagGes, causali, partite, true))
          throw XException(QStringLiteral("Errore in aggiornamento partite righe collegate"));
        TXDatabase& db = Database();
        db.ExecSQL(QStringLiteral("DELETE FROM MovMagazzinoD WHERE KMovMag = :K"), {{QStringLiteral("K"), KMovMag}});

        // The value each line posted: PrezzoMov for rows of stock-movement
        // documents, Valore / Quantita for rows written from document rows.
        long double unitario = NumeroCampo(TRSMovMagGes, "PrezzoMov");
        // For a row with value 50 and quantity 4 the unit value is 12.5, so a detail line of 3
        // takes back 37.5. A quantity of zero or less gives a unit value of 0, which reverses
        // quantities without any value.
        if (InteroCampo(TRSMovMagGes, "FlTipoDocum") != 99) {
          const long double q = NumeroCampo(TRSMovMagGes, "Quantita");
          unitario = ConfrontaValori(6, q, 0) > 0 ? NumeroCampo(TRSMovMagGes, "Valore") / q : 0;
        }
        const QString prodotto = TestoCampo(TRSMovMagGes, "IdProdotto");
        QString um;
        if (const auto r = FirstRowValues(db, QStringLiteral("SELECT IdUm1 FROM Articoli WHERE IdProdotto = :P"),
                                          {{QStringLiteral("P"), TextParam(prodotto)}}))
          um = TextOf(r->value(0));
        const auto righe = AllRows(db,
                                   QStringLiteral("SELECT KDettQta FROM DettQtaDoc WHERE FlTipoDocumento = 99 "
                                                  "AND KTestaDoc = 0 AND KRigoDoc = :K ORDER BY KDettQta"),
                                   {{QStringLiteral("K"), KMovMag}});
        // The loop follows the list of keys and not the table, because each Delete below shifts
        // the table's current row. Keys the open table does not contain are skipped.
        for (const auto& r : righe) {
          if (!TRSDettQtaDoc->Locate(QStringLiteral("KDettQta"), r.Value(QStringLiteral("KDettQta")))) continue;
          TDatiLotti d;
          InitDatiLotto(d);
          d.Prodotto = prodotto;
          d.IdMagazzino = InteroCampo(TRSMovMagGes, "IdMagazzino1");
          d.DataDoc = FieldDay(TRSMovMagGes, QStringLiteral("DataMovimento"));
          d.IdVariante = TestoCampo(TRSDettQtaDoc, "IdVariante");
          d.Gruppo = TestoCampo(TRSDettQtaDoc, "Gruppo");
          d.IdLotto = TestoCampo(TRSDettQtaDoc, "IdLotto");
          d.IdDimensioneD = TestoCampo(TRSDettQtaDoc, "IdDimensioneD");
          d.Quantita = NumeroCampo(TRSDettQtaDoc, "Quantita");
          d.Valore = ArrotondaValore(FormatiApplicazione().GetDecimali(fnValoreIT), d.Quantita * unitario);
          d.IdUM = um;
          // The lot balances must be reversed before the line is deleted, as d is filled from that
          // line. A failure here stops the whole deletion.
          if (!AggiornaSaldiLotti(1, TestoCampo(TRSMovMagGes, "IdCausale"), d, TRSLottiSaldi, true, nullptr, 0))
            throw XException(QStringLiteral("Errore in annullamento progressivi dettaglio righe collegate"));
          TRSDettQtaDoc->Delete();
        }
        // Year and protocol are kept now, since after the Delete the current row is no longer this
        // one.
        const int esercizio = InteroCampo(TRSMovMagGes, "Esercizio");
        const int protocollo = InteroCampo(TRSMovMagGes, "Protocollo");
        TRSMovMagGes->Delete();
        const QVariantMap testa{{QStringLiteral("E"), esercizio}, {QStringLiteral("P"), protocollo}};
        // The count comes after the row's own deletion, so the last row of a protocol takes the
        // header with it while other rows keep it alive.
        if (IntOf(db.ScalarValue(QStringLiteral("SELECT COUNT( * ) FROM MovMagazzino WHERE Esercizio = :E "
                                                "AND Protocollo = :P"),
                                 testa)) == 0)
          db.ExecSQL(QStringLiteral("DELETE FROM MovMagazzinoT WHERE Esercizio = :E AND Protocollo = :P"), testa);
        return true;
      });
}

// Deletes the rows that point to KMovMag through KMovMagRif, one level deep: rows that refer to
// those in turn are not followed. It stops at the first row that fails and returns false with that
// row's message; finding no rows counts as success.
bool TDMIBMag::EliminaRigheMagazzinoRiferite(int KMovMag, TDataSet* TRSEsistenze_, TDataSet* TRSEsistenzeProgetti_,
                                             TDataSet* TRSPartiteMaga_, QString& ErrMsg) {
  ErrMsg.clear();
  QList<SqlRow> righe;
  try {
    // All the keys are read before the first deletion, because the loop then removes rows from the
    // same table.
    righe = AllRows(Database(), QStringLiteral("SELECT KMovMag FROM MovMagazzino WHERE KMovMagRif = :K"),
                    {{QStringLiteral("K"), KMovMag}});
  } catch (const std::exception& e) {
    ErrMsg = MessaggioDi(e);
    return false;
  }
  for (const auto& r : righe)
    if (!CancellaRigheMagazzino(IntOf(r.Value(QStringLiteral("KMovMag"))), TRSEsistenze_, TRSEsistenzeProgetti_,
                                TRSPartiteMaga_, ErrMsg))
      return false;
  return true;
}

// Tells whether other rows refer to this one. The local check reads the working table, leaves out
// rows in state 3 and ignores year and protocol. The other check reads the database, within the
// same year but under other protocols. With FlMovDaDbRif off the answer is false without any
// query.
bool TDMIBMag::ChekMovMagRiferito(bool Locale, int KMovMag, int Esercizio, int Protocollo) {
  if (!ConfigStore().GetBMAG01()->FlMovDaDbRif()) return false;
  if (Locale)
    return IntOf(DatabaseLocale().ScalarValue(
               QStringLiteral("SELECT COUNT( * ) FROM t_MovMag WHERE Stato <> 3 AND KMovMagRif = :K"),
               {{QStringLiteral("K"), KMovMag}})) > 0;
  return IntOf(Database().ScalarValue(
             QStringLiteral("SELECT COUNT( * ) FROM MovMagazzino WHERE KMovMagRif = :K "
                            "AND Esercizio = :E AND Protocollo <> :P"),
             {{QStringLiteral("K"), KMovMag}, {QStringLiteral("E"), Esercizio}, {QStringLiteral("P"), Protocollo}})) >
         0;
}

// Decides whether the product of a document row may change and, if so, clears the row's detail
// lines. False means the change is refused; a warning is shown only when there are lines to check.
// A document type without a detail table raises an exception, which is not caught here.
bool TDMIBMag::ControllaCambioProdotto(int TipoDoc, const QString& OldIdProdotto, TDataSet* tRigo, TDataSet* tDetQta,
                                       QStringList* SLProgressivi) {
  const TabellaDettaglioDoc t = TabellaDettaglio(TipoDoc);
  if (t.tabella.isEmpty())
    throw XException(QStringLiteral("Tipo documento <%1> senza dettaglio quantità").arg(TipoDoc));
  const int kRigo = InteroCampo(tRigo, t.chiaveRigo);
  TXZT4Config& cfg = ConfigStore();
  // The table name comes from the fixed list; the base values are bound.
  const auto r =
      FirstRowValues(DatabaseLocale(),
                     QStringLiteral("SELECT COUNT( * ), MAX( KDettDocEva ) FROM %1 WHERE KRigoDoc = :K AND ( "
                                    "( COALESCE( IdVariante, '' ) <> '' AND IdVariante <> :V ) OR "
                                    "( COALESCE( Gruppo, '' ) <> '' AND Gruppo <> :G ) OR "
                                    "( COALESCE( IdLotto, '' ) <> '' AND IdLotto <> :L ) )")
                         .arg(t.tabella),
                     {{QStringLiteral("K"), kRigo},
                      {QStringLiteral("V"), TextParam(cfg.GetSVVA01()->IdVarianteBASE())},
                      {QStringLiteral("G"), TextParam(cfg.GetSBAS01()->GruppoBASE())},
                      {QStringLiteral("L"), TextParam(cfg.GetSLOT01()->IdLottoBase())}});
  // Counts only lines with a variant, group or lot that is filled and differs from the base one.
  // Lines holding just base values do not stand in the way of a change.
  const int righe = r ? IntOf(r->value(0)) : 0;
  const int evasa = r ? IntOf(r->value(1)) : 0;
  // One fulfilled line is enough to refuse: the query returns the highest KDettDocEva, and
  // anything above 0 blocks the change.
  const bool risultato = cfg.GetSBAS01()->FlCtrlDetProd() && evasa <= 0;
  if (righe == 0) return risultato;
  if (!risultato) {
    Avviso(QStringLiteral("Attenzione! Controllare i dettagli associati al ") + t.parola);
    return false;
  }
  // From here on all lines of the row are handled, those with base values included, not just the
  // ones counted above.
  RiapriDataSet(tDetQta);
  tDetQta->First();
  while (!tDetQta->Eof()) {
    if (InteroCampo(tDetQta, "KRigoDoc") != kRigo) {
      tDetQta->Next();
      continue;
    }
    // Lines in state 2 are removed at once and their quantity is taken out of the progressives in
    // memory. Lines in other states stay in the table and are marked 3.
    if (InteroCampo(tDetQta, "Stato") == 2) {
      if (SLProgressivi && DMIBbas) {
        const QString chiave = DMIBbas->CreaChiaveXTmpProgressivi(OldIdProdotto, tDetQta, -1, QString());
        // The equals sign belongs to the searched text, so that key A1 does not match the entry
        // "A10=5".
        const QString prefisso = chiave + QLatin1Char('=');
        qsizetype indice = -1;
        for (qsizetype i = 0; i < SLProgressivi->size(); ++i)
          if (SLProgressivi->at(i).startsWith(prefisso)) {
            indice = i;
            break;
          }
        bool ok = false;
        long double valore = 0;
        if (indice >= 0) {
          valore = SLProgressivi->at(indice).mid(prefisso.size()).toDouble(&ok);
          // An entry without a readable number counts as 0, as does a missing one.
          if (!ok) valore = 0;
        }
        // An entry of 5 and a line of 3 leave 2; without an entry a new one with -3 is added, so
        // the list holds differences that may be negative.
        valore -= NumeroCampo(tDetQta, "Quantita");
        const QString riga = prefisso + QString::number(static_cast<double>(valore), 'g', 15);
        if (indice >= 0)
          (*SLProgressivi)[indice] = riga;
        else
          SLProgressivi->append(riga);
      }
      tDetQta->Delete();
      // The scan starts again because the Delete changed the current row. It still ends, as every
      // restart has one line fewer, and lines already marked 3 are simply marked again.
      tDetQta->First();
      continue;
    }
    tDetQta->Edit();
    tDetQta->FieldByName(QStringLiteral("Stato"))->SetAsInteger(3);
    tDetQta->Post();
    tDetQta->Next();
  }
  return true;
}
