// The detail quantities of a document row: stored, deleted and taken back
// with their batch balances and the batch master's origin; and the check
// of the detail lines of a document's rows before it is saved.
#include <QDate>
#include <cmath>

#include "erp/base/Amounts.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/Products.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/TipiRigoDoc.h"
#include "erp/base/VatTables.h"
#include "erp/stock/DMI_BMag.h"
#include "erp/stock/DMI_BMat.h"
#include "erp/stock/DocumentDetailTables.h"
#include "erp/stock/StockHelpers.h"
#include "erp/stock/StockMessages.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/data/XSQLDataSet.h"
#include "framework/shell/KMessages.h"

using namespace sqlrows;

namespace {

using stockhelpers::Dec;
using stockhelpers::Pronta;

// Head and row key columns of a document row, by document type.
struct ChiaviDoc {
  QString testa;  // empty: no head (key 0)
  QString rigo;
};

// The names returned are fields of the row dataset passed to AggiornaDettaglioQta. An unlisted
// type throws, because without a key its detail lines could not be told from those of other rows.
ChiaviDoc Chiavi(int tipo) {
  auto c = [](const char* t, const char* r) { return ChiaviDoc{QString::fromLatin1(t), QString::fromLatin1(r)}; };
  switch (tipo) {
    case 0: return c("KBolleCliT", "KBolleCliR");
    case 1: return c("KFattCliT", "KFattCliR");
    case 2: return c("KOrdiniCliT", "KOrdiniCliR");
    case 3: return c("KPackingT", "KPackingR");
    case 4: return c("KOfferteCliT", "KOfferteCliR");
    case 5: return c("KPrevT", "KPrevR");
    case 6: return c("KVenditaDettT", "KVenditaDettR");
    case 10: return c("KBolleForT", "KBolleForR");
    case 11: return c("KFattForT", "KFattForR");
    case 12: return c("KOrdiniForT", "KOrdiniForR");
    case 13: return c("KFattAutT", "KFattAutR");
    case 14: return c("KOfferteForT", "KOfferteForR");
    case 15: return c("KRDAT", "KRDAR");
    case 16: return c("KPrelieviT", "KPrelieviR");
    case 20: return c("KBolleTT", "KBolleTR");
    case 21: return c("KFattureTT", "KFattureTR");
    case 22: return c("KOrdTT", "KOrdTR");
    case 23: return c("", "KMovRieD");
    case 97: return c("", "KOrdTD");
    case 98: return c("", "KPrevD");
    case 99: return c("", "KMovMag");
    case 199: return c("", "KMagTR");
    default: throw XException(QStringLiteral("Tipo documento <%1> non previsto per il dettaglio quantità").arg(tipo));
  }
}

// The head a batch's origin is read from: table and key (a row key for
// the two movement tables).
struct TestaOrigine {
  // An empty tabella means that the type has no head to read the origin from.
  QString tabella, chiave;
  // Set for the movement tables, where the record is found with the row key and the number, date
  // and account are read from other columns.
  bool movimento = false;
};

// The types of Chiavi that are absent here never ask for a table: AggiornaAnagraficaLotto either
// leaves early for them or, for type 23, uses the row itself.
TestaOrigine Origine(int tipo) {
  auto o = [](const char* t, const char* k, bool m = false) {
    return TestaOrigine{QString::fromLatin1(t), QString::fromLatin1(k), m};
  };
  switch (tipo) {
    case 0: return o("BolleCliTeste", "KBolleCliT");
    case 1: return o("FattureCliTeste", "KFattCliT");
    case 2: return o("OrdiniCliTeste", "KOrdiniCliT");
    case 3: return o("PackingTeste", "KPackingT");
    case 4: return o("OfferteCliTeste", "KOfferteCliT");
    case 5: return o("PrevProduzTeste", "KPrevT");
    case 10: return o("BolleForTeste", "KBolleForT");
    case 11: return o("FattureForTeste", "KFattForT");
    case 12: return o("OrdiniForTeste", "KOrdiniForT");
    case 13: return o("FattureAutTeste", "KFattAutT");
    case 14: return o("OfferteForTeste", "KOfferteForT");
    case 15: return o("RDATeste", "KRDAT");
    case 99: return o("MovMagazzino", "KMovMag", true);
    case 199: return o("CLVMovMagazzino", "KMagTR", true);
    default: return {};
  }
}

// The field order must match the list built by ChiaveRiga, since Locate pairs names and values by
// position.
const char* kChiaveDettaglio = "FlTipoDocumento;KTestaDoc;KRigoDoc;IdVariante;Gruppo;IdLotto;IdDimensioneD";

}  // namespace

namespace {

// One call of AggiornaDettaglioQta: the row, its keys and the balance data.
struct DettaglioRigo {
  // Holds a reference to the module, so an instance must not outlive it; AggiornaDettaglioQta
  // creates one on its stack for each call.
  explicit DettaglioRigo(TDMIBMag& m) : mag(m) {}
  TDMIBMag& mag;
  int TipoDoc = 0;
  TDataSet* TRigo = nullptr;
  QString prodotto;
  // K is the head key, 0 for types whose ChiaviDoc has no head, and R is the row key. Together
  // with TipoDoc they identify the row's detail lines.
  int K = 0, R = 0;
  // True only when the caller asks for balances and the type is 6 or 99, the types for which base
  // and unitario are filled.
  bool saldi = false;
  TDatiLotti base;
  long double unitario = 0;

  // Records (mode 0) or forgets (mode 1) the current document as the
  // batch's origin; false when the batch or the origin cannot be read or
  // written.
  bool AggiornaAnagraficaLotto(int Modo, const QString& lotto) {
    // These types do not record themselves as a batch's origin, so for them there is nothing to do
    // in either mode.
    switch (TipoDoc) {
      case 6:
      case 16:
      case 20:
      case 21:
      case 22:
      case 97:
      case 98: return true;
      default: break;
    }
    // The base batch is shared and belongs to no single document, so it gets no origin.
    if (lotto.isEmpty() || lotto == ConfigStore().GetSLOT01()->IdLottoBase()) return true;
    try {
      TXDatabase& db = mag.Database();
      const QVariantMap chiave{{QStringLiteral("P"), TextParam(prodotto)}, {QStringLiteral("L"), TextParam(lotto)}};
      const auto batch = FirstRowValues(db,
                                        QStringLiteral("SELECT NumDocumento FROM Lotti WHERE IdProdotto = :P "
                                                       "AND IdLotto = :L"),
                                        chiave);
      if (!batch) return false;
      const QString numeroLotto = TextOf(batch->value(0)).trimmed();
      // The first document wins: an origin is written only while NumDocumento is empty. Storing a
      // second document for the same batch leaves the first one in place.
      if (Modo == 0 && !numeroLotto.isEmpty()) return true;
      if (Modo == 1 && numeroLotto.isEmpty()) return true;
      QVariantMap v = chiave;
      // Type 23 has no table in Origine; its number, date and supplier are in the row being saved.
      if (TipoDoc != 23) {
        const TestaOrigine o = Origine(TipoDoc);
        if (o.tabella.isEmpty()) return false;
        // Table and key names come from the fixed list above.
        const auto testa = FirstRow(db, QStringLiteral("SELECT * FROM %1 WHERE %2 = :K").arg(o.tabella, o.chiave),
                                    {{QStringLiteral("K"), o.movimento ? R : K}});
        if (!testa) return false;
        // Before the origin is cleared, the number read from this document must equal the one the
        // batch holds. If it differs, the batch is left alone and the result is still true.
        if (Modo == 1) {
          bool origine = true;
          if (o.movimento) {
            const QString rif = TextOf(testa->Value(QStringLiteral("RifDocumento"))).trimmed();
            const int protocollo = IntOf(testa->Value(QStringLiteral("Protocollo")));
            // The same choice as when recording: the reference if there is one, otherwise the
            // protocol number. A movement with no reference and protocol 57 matches a batch that
            // holds "57". With neither, the movement counts as the origin.
            if (!rif.isEmpty())
              origine = rif == numeroLotto;
            else if (protocollo != 0)
              origine = QString::number(protocollo) == numeroLotto;
          } else {
            origine = TextOf(testa->Value(QStringLiteral("Numero"))).trimmed() == numeroLotto;
          }
          if (!origine) return true;
        }
        if (Modo == 0) {
          QString numero;
          DayNumber data = 0;
          QVariant fornitore;  // null: left as it is
          if (o.movimento) {
            const QString rif = TextOf(testa->Value(QStringLiteral("RifDocumento"))).trimmed();
            // Number and date are chosen as a pair, so that a reference is never stored with the
            // date of the movement.
            if (!rif.isEmpty()) {
              numero = rif;
              data = DayOf(testa->Value(QStringLiteral("DataDocumento")));
            } else {
              numero = QString::number(IntOf(testa->Value(QStringLiteral("Protocollo"))));
              data = DayOf(testa->Value(QStringLiteral("DataMovimento")));
            }
            // A movement's account may belong to someone other than a supplier. Only accounts of
            // type FO are taken; otherwise the batch keeps its supplier.
            if (TextOf(testa->Value(QStringLiteral("IdContoTp"))) == QLatin1String("FO"))
              fornitore = TextOf(testa->Value(QStringLiteral("IdConto")));
          } else {
            numero = TextOf(testa->Value(QStringLiteral("Numero"))).trimmed();
            data = DayOf(testa->Value(QStringLiteral("DataDocumento")));
            const bool esterno =
                TipoDoc == 0 || TipoDoc == 1 || TipoDoc == 10 || TipoDoc == 11 || TipoDoc == 13 || TipoDoc == 21;
            const QString numEsterno = TextOf(testa->Value(QStringLiteral("NumDocEsterno"))).trimmed();
            // For these types the other party's number and date replace the document's own. With
            // Numero 120 and NumDocEsterno "A/7" the batch records "A/7" and DataDocEsterno.
            if (esterno && !numEsterno.isEmpty()) {
              numero = numEsterno;
              data = DayOf(testa->Value(QStringLiteral("DataDocEsterno")));
            }
            if (TipoDoc == 15)
              fornitore = QString();
            else if (TipoDoc >= 10 && TipoDoc <= 14)
              fornitore = TextOf(testa->Value(QStringLiteral("IdFornitore")));
            else if (TipoDoc != 5 && TextOf(testa->Value(QStringLiteral("IdClienteTp"))) == QLatin1String("FO"))
              fornitore = TextOf(testa->Value(QStringLiteral("IdCliente")));
          }
          v.insert(QStringLiteral("Tipo"), TipoDoc == 5 ? QStringLiteral("P") : QStringLiteral("A"));
          v.insert(QStringLiteral("Doc"), TipoDoc);
          v.insert(QStringLiteral("Num"), TextParam(numero));
          // Day 0 means no date and is stored as NULL.
          v.insert(QStringLiteral("Data"), data != 0 ? QVariant(MidnightOf(data)) : QVariant());
          QString sql = QStringLiteral(
              "UPDATE Lotti SET FlTipoLotto = :Tipo, FlTipoDocumento = :Doc, "
              "NumDocumento = :Num, DataDocumento = :Data");
          // The column is added only if a supplier was determined, so an existing one is not
          // overwritten with nothing.
          if (!fornitore.isNull()) {
            sql += QStringLiteral(", IdFornitore = :For");
            v.insert(QStringLiteral("For"), TextParam(fornitore.toString()));
          }
          db.ExecSQL(sql + QStringLiteral(" WHERE IdProdotto = :P AND IdLotto = :L"), v);
          return true;
        }
      } else if (Modo == 0) {
        v.insert(QStringLiteral("Doc"), TipoDoc);
        v.insert(QStringLiteral("Num"), TextParam(TestoCampo(TRigo, "NumDocEsterno")));
        const DayNumber data = FieldDay(TRigo, QStringLiteral("DataDocEsterno"));
        v.insert(QStringLiteral("Data"), data != 0 ? QVariant(MidnightOf(data)) : QVariant());
        v.insert(QStringLiteral("For"), TextParam(TestoCampo(TRigo, "IdFornitore")));
        db.ExecSQL(QStringLiteral("UPDATE Lotti SET FlTipoLotto = 'P', FlTipoDocumento = :Doc, NumDocumento = :Num, "
                                  "DataDocumento = :Data, IdFornitore = :For WHERE IdProdotto = :P AND IdLotto = :L"),
                   v);
        return true;
      }
      // Reached only in mode 1. Emptying NumDocumento is what lets a later document record itself
      // as the origin. Type 23 arrives here without a comparison of numbers.
      db.ExecSQL(QStringLiteral("UPDATE Lotti SET FlTipoDocumento = 10, NumDocumento = '', DataDocumento = NULL, "
                                "IdFornitore = '', FlTipoLotto = 'A' WHERE IdProdotto = :P AND IdLotto = :L"),
                 chiave);
      return true;
    } catch (const std::exception&) {
      // Any error, including one from the database, becomes a plain false, which Anagrafica turns
      // into a message.
      return false;
    }
  }
  // Failing to update the batch master only informs the user. It does not throw, so the detail
  // line is still stored or deleted.
  void Anagrafica(int modo, const QString& lotto) {
    if (!AggiornaAnagraficaLotto(modo, lotto))
      MostraMessaggio(QStringLiteral("Non è stato possibile aggiornare l'anagrafica dei lotti <%1>").arg(lotto),
                      mtInformation, {mbOK});
  }

  // The batch balances of one line (TipoAgg 0 posts, 1 takes back).
  void Saldi(int tipoAgg, const QString& causale, TDataSet* riga, const char* errore) {
    // Starts from a copy of the row's common data and adds what belongs to the line. The dataset
    // passed decides which quantities count: the stored line when taking back, the buffer when
    // posting.
    TDatiLotti d = base;
    d.IdVariante = TestoCampo(riga, "IdVariante");
    d.Gruppo = TestoCampo(riga, "Gruppo");
    d.IdLotto = TestoCampo(riga, "IdLotto");
    d.IdDimensioneD = TestoCampo(riga, "IdDimensioneD");
    d.Quantita = NumeroCampo(riga, "Quantita");
    // The value is derived from the line's own quantity: 4 pieces at a unit value of 2.50 give
    // 10.00.
    d.Valore = ArrotondaValore(Dec(fnValoreIT), d.Quantita * unitario);
    // A failed balance ends the whole operation, unlike a failed update of the batch master.
    if (!mag.AggiornaSaldiLotti(tipoAgg, causale, d, mag.TRSLottiSaldi, true, nullptr, 0))
      throw XException(QString::fromUtf8(errore));
  }
  // Type, head and row come from this call and the rest from the buffer, in the order of
  // kChiaveDettaglio.
  QVariant ChiaveRiga(TDataSet* buffer) const {
    return QVariantList{TipoDoc,
                        K,
                        R,
                        TextParam(TestoCampo(buffer, "IdVariante")),
                        TextParam(TestoCampo(buffer, "Gruppo")),
                        TextParam(TestoCampo(buffer, "IdLotto")),
                        TextParam(TestoCampo(buffer, "IdDimensioneD"))};
  }
  // Deletes nothing: it tells whether the buffer line carries this call's head and row keys. The
  // buffer may hold the lines of several rows, so each loop over it tests this first.
  bool DelRigo(TDataSet* buffer) const {
    return InteroCampo(buffer, "KTestaDoc") == K && InteroCampo(buffer, "KRigoDoc") == R;
  }
};

}  // namespace

// TipoAgg 0 stores the buffer's lines, 1 deletes the stored lines and 2 only takes their balances
// back. Mode 0 posts balances for unchanged lines too and takes none back, so a row already posted
// needs mode 2 first, while the stored lines still hold the old quantities; otherwise they would
// count twice.
bool TDMIBMag::AggiornaDettaglioQta(int TipoAgg, int TipoDoc, int AggSaldi, const QString& IdCauMag, TDataSet* TRigo,
                                    TDataSet* TDetQtaTemp, TDataSet* qAggCollegati, TDataSet* cdsAggCollegatiAdd) {
  if (TipoAgg < 0 || TipoAgg > 2) return true;
  return EsitoRegola(
      [&](const QString& testo) {
        // An exception may leave a record half inserted or edited. It is cancelled before the
        // warning is shown, so that the next call finds the table in a browsing state. Lines
        // posted earlier are not undone here.
        if (TRSDettQtaDoc->Active() && (TRSDettQtaDoc->State() == dsInsert || TRSDettQtaDoc->State() == dsEdit))
          TRSDettQtaDoc->Cancel();
        Avviso(testo);
      },
      [&] {
        DettaglioRigo g(*this);
        g.TipoDoc = TipoDoc;
        g.TRigo = TRigo;
        g.saldi = AggSaldi != 0 && (TipoDoc == 6 || TipoDoc == 99);
        InitDatiLotto(g.base);
        Pronta(TRSDettQtaDoc);
        const ChiaviDoc c = Chiavi(TipoDoc);
        // For these two types the article whose batches are handled is the component.
        g.prodotto = TestoCampo(
            TRigo, (TipoDoc == 97 || TipoDoc == 98) ? QStringLiteral("IdComponente") : QStringLiteral("IdProdotto"));
        g.K = c.testa.isEmpty() ? 0 : InteroCampo(TRigo, c.testa);
        g.R = InteroCampo(TRigo, c.rigo);
        g.base.Prodotto = g.prodotto;
        if (TipoDoc == 6) {
          g.base.IdMagazzino = InteroCampo(TRigo, "IdMagazzino");
          const auto testa = FirstRowValues(Database(),
                                            QStringLiteral("SELECT DataDocumento FROM VenditeDettT "
                                                           "WHERE KVenditaDettT = :K"),
                                            {{QStringLiteral("K"), g.K}});
          // The balance is dated by the document's head; the user's working date stands in when
          // the head cannot be found.
          g.base.DataDoc = testa ? DayOf(testa->value(0)) : dayNumberFromDate(DatiUtenteCorrente().Data);
          g.base.IdUM = TestoCampo(TRigo, "IdUm");
          g.base.FattConvProd = NumeroCampo(TRigo, "FattConvProd");
          const long double q = NumeroCampo(TRigo, "Quantita");
          // The unit value is the row's total divided by its quantity, for example 150 / 12 =
          // 12.5. A quantity that is zero to six decimals gives 0 and avoids the division.
          g.unitario = ConfrontaValori(6, q, 0) != 0 ? NumeroCampo(TRigo, "ControvaloreNN") / q : 0;
        } else if (TipoDoc == 99) {
          g.base.IdMagazzino = InteroCampo(TRigo, "IdMagazzino1");
          // Cuts off any fraction, so that only whole days are compared.
          g.base.DataDoc = std::floor(FieldDay(TRigo, QStringLiteral("DataMovimento")));
          if (const auto a =
                  FirstRowValues(Database(), QStringLiteral("SELECT IdUm1 FROM Articoli WHERE IdProdotto = :P"),
                                 {{QStringLiteral("P"), TextParam(g.prodotto)}}))
            g.base.IdUM = TextOf(a->value(0));
          // The unit is the article's IdUm1, hence no conversion.
          g.base.FattConvProd = 1;
          g.unitario = NumeroCampo(TRigo, "PrezzoMov");
        }
        if (g.saldi) Pronta(TRSLottiSaldi);

        if (TipoAgg == 1) {
          // The keys are collected beforehand because the loop deletes from the table it would
          // otherwise be walking through. This mode does not need the buffer.
          const auto righe =
              AllRows(Database(),
                      QStringLiteral("SELECT KDettQta FROM DettQtaDoc WHERE FlTipoDocumento = :T "
                                     "AND KTestaDoc = :K AND KRigoDoc = :R ORDER BY KDettQta"),
                      {{QStringLiteral("T"), TipoDoc}, {QStringLiteral("K"), g.K}, {QStringLiteral("R"), g.R}});
          for (const auto& r : righe) {
            if (!TRSDettQtaDoc->Locate(QStringLiteral("KDettQta"), r.Value(QStringLiteral("KDettQta")))) continue;
            // Balance and batch origin must be handled before Delete, as both read the current
            // record of TRSDettQtaDoc.
            if (g.saldi) g.Saldi(1, IdCauMag, TRSDettQtaDoc, "Errore in annullamento progressivi lotto");
            g.Anagrafica(1, TestoCampo(TRSDettQtaDoc, "IdLotto"));
            TRSDettQtaDoc->Delete();
          }
          return true;
        }
        // No buffer means no detail to store or take back, which is not an error.
        if (!TDetQtaTemp) return true;
        if (!TDetQtaTemp->Active()) TDetQtaTemp->Open();
        if (TipoAgg == 2) {
          for (TDetQtaTemp->First(); !TDetQtaTemp->Eof(); TDetQtaTemp->Next()) {
            if (!g.DelRigo(TDetQtaTemp)) continue;
            // Lines that are only in the buffer were never posted and have nothing to take back.
            if (!TRSDettQtaDoc->Locate(QString::fromLatin1(kChiaveDettaglio), g.ChiaveRiga(TDetQtaTemp))) continue;
            // Uses the stored line and not the buffer, whose quantity may already have been
            // changed by the user.
            if (g.saldi) g.Saldi(1, IdCauMag, TRSDettQtaDoc, "Errore in storno progressivi lotto");
          }
          return true;
        }

        const bool matricole = ConfigStore().GetSMAT01()->FlGesMatricole();
        for (TDetQtaTemp->First(); !TDetQtaTemp->Eof(); TDetQtaTemp->Next()) {
          if (!g.DelRigo(TDetQtaTemp)) continue;
          // State 2 is a new line, 1 a changed one and 3 a deleted one. With any other state the
          // stored line is only looked up and its balance posted.
          const int stato = InteroCampo(TDetQtaTemp, "Stato");
          if (stato == 2) {
            TRSDettQtaDoc->Append();
            // Read right after Append and before Post, so the key must already be assigned on
            // insertion. The linked records need it to replace their temporary number.
            const int nuovo = InteroCampo(TRSDettQtaDoc, "KDettQta");
            const int contatore = InteroCampo(TDetQtaTemp, "Contatore");
            // Moves serial number references from the buffer's Contatore to the new KDettQta. It
            // does nothing without a dataset, serial number management or the DMIBMat module; a
            // refused update throws and so cancels the new line.
            auto rilega = [&](TDataSet* ds) {
              if (!ds || !matricole || !DMIBMat) return;
              QString errore;
              if (!DMIBMat->AggiornaRiferimentiMatricole(1, ds, contatore, nuovo, errore)) throw XException(errore);
            };
            // For types 3 and 15 qAggCollegati is a query that replaces the old key with the new
            // one, and the serial numbers are in the additional dataset. For the other types
            // qAggCollegati itself holds the serial numbers.
            if (TipoDoc == 3 || TipoDoc == 15) {
              if (auto* q = dynamic_cast<TXQuery*>(qAggCollegati)) {
                q->ParamByName(QStringLiteral("OldKDett"))->SetAsInteger(contatore);
                q->ParamByName(QStringLiteral("NewKDett"))->SetAsInteger(nuovo);
                q->ExecSQL();
              }
              rilega(cdsAggCollegatiAdd);
            } else {
              rilega(qAggCollegati);
            }
            TRSDettQtaDoc->FieldByName(QStringLiteral("FlTipoDocumento"))->SetAsInteger(TipoDoc);
            TRSDettQtaDoc->FieldByName(QStringLiteral("KTestaDoc"))->SetAsInteger(g.K);
            TRSDettQtaDoc->FieldByName(QStringLiteral("KRigoDoc"))->SetAsInteger(g.R);
            TRSDettQtaDoc->FieldByName(QStringLiteral("IdProdotto"))->SetAsString(g.prodotto);
            for (const char* n : {"IdVariante", "Gruppo", "IdLotto", "IdDimensioneD"})
              TRSDettQtaDoc->FieldByName(QLatin1StringView(n))
                  ->SetAsString(TestoCampo(TDetQtaTemp, QString::fromLatin1(n)));
            TRSDettQtaDoc->FieldByName(QStringLiteral("KDettDocEva"))
                ->SetAsInteger(InteroCampo(TDetQtaTemp, "KDettDocEva"));
          } else {
            // The search uses the buffer's variant, location, batch and dimension. A line in state
            // 1 must therefore have kept them; changing one of these codes takes a deleted line
            // and a new one.
            if (!TRSDettQtaDoc->Locate(QString::fromLatin1(kChiaveDettaglio), g.ChiaveRiga(TDetQtaTemp)))
              throw XException(QString::fromUtf8(stockmsg::kDettaglioNonEsistente));
            // The origin is released while the record is still there. The jump to the next line
            // also skips the posting of balances at the end of the loop.
            if (stato == 3) {
              g.Anagrafica(1, TestoCampo(TRSDettQtaDoc, "IdLotto"));
              TRSDettQtaDoc->Delete();
              continue;
            }
            if (stato == 1) TRSDettQtaDoc->Edit();
          }
          if (stato == 1 || stato == 2) {
            QStringList campi{
                QStringLiteral("Quantita"),     QStringLiteral("Quantita2"),     QStringLiteral("QuantitaSpe"),
                QStringLiteral("Quantita2Spe"), QStringLiteral("QuantitaSal"),   QStringLiteral("Quantita2Sal"),
                QStringLiteral("Prezzo"),       QStringLiteral("QuantitaAnn"),   QStringLiteral("QuantitaSaldo"),
                QStringLiteral("QuantitaRie"),  QStringLiteral("QuantitaRieSal")};
            if (TipoDoc == 23) campi << QStringLiteral("QuantitaORI");
            if (TipoDoc == 20) campi << QStringLiteral("QuantitaMag");
            // Buffers differ by document type, so a quantity is copied only if the buffer has the
            // field.
            for (const QString& n : campi)
              if (TDetQtaTemp->FindField(n)) CopiaCampo(n, QString(), TDetQtaTemp, TRSDettQtaDoc, false);
            // Comes after the codes are set, since it reads the batch from the record being
            // written.
            g.Anagrafica(0, TestoCampo(TRSDettQtaDoc, "IdLotto"));
            TRSDettQtaDoc->Post();
          }
          // Runs for each line that is not deleted, changed or not, and takes the quantity from
          // the buffer.
          if (g.saldi) g.Saldi(0, IdCauMag, TDetQtaTemp, "Errore in generazione progressivi lotto");
        }
        return true;
      });
}

// Compares each product row with its detail lines in the local work table. The first inconsistency
// throws, and EsitoRegola has it shown as a warning. A null dataset passes.
bool TDMIBMag::ControllaDettaglioQta(int TipoDoc, TDataSet* tRighe, int IdMagazzinoTesta) {
  if (!tRighe) return true;
  const bool vendita = TipoDoc == 6;
  if (vendita) tRighe->DisableControls();
  // The destructor switches the controls back on however the method is left, including by an
  // exception.
  struct Riabilita {
    TDataSet* ds;
    bool attivo;
    ~Riabilita() {
      if (attivo) ds->EnableControls();
    }
  } riabilita{tRighe, vendita};
  return EsitoRegola(
      [this](const QString& testo) { Avviso(testo); },
      [&] {
        // Gives the work table and the names of the row's key and quantity fields for this type;
        // the checks below work on any type through them.
        const TabellaDettaglioDoc t = TabellaDettaglio(TipoDoc);
        if (t.tabella.isEmpty())
          throw XException(QStringLiteral("Tipo documento <%1> senza dettaglio quantità").arg(TipoDoc));
        TXZT4Config& cfg = ConfigStore();
        const bool lottiGestiti = cfg.GetSLOT01()->FlGesLotti();
        const bool variantiGestite = cfg.GetSVVA01()->FlGesVarianti();
        const bool gruppiGestiti = cfg.GetSBAS01()->FlGesGruppi();
        const QString lottoBase = cfg.GetSLOT01()->IdLottoBase();
        const QString gruppoBase = cfg.GetSBAS01()->GruppoBASE();
        const bool componente = TipoDoc == 97 || TipoDoc == 98;
        const QString campoProdotto = componente ? QStringLiteral("IdComponente") : QStringLiteral("IdProdotto");
        const QString etichetta = componente ? QStringLiteral("Componente") : QStringLiteral("Prodotto");
        // The movement types keep their warehouse in a differently named field.
        const QString campoMagazzino =
            (TipoDoc == 99 || TipoDoc == 199) ? QStringLiteral("IdMagazzino1") : QStringLiteral("IdMagazzino");
        const int dec = Dec(fnQuantita);
        auto numero = [](long double v) { return FormatiApplicazione().FormattaDisplay(fnQuantita, v); };
        auto ubicazione = [&](const QString& prodotto, int magazzino, int flArt) {
          return DMIBbas ? DMIBbas->TestUbicazione(prodotto, magazzino, flArt)
                         : ::TestUbicazione(Database(), prodotto, magazzino, flArt);
        };
        TXDatabase& locale = DatabaseLocale();

        RiapriDataSet(tRighe);
        for (tRighe->First(); !tRighe->Eof(); tRighe->Next()) {
          bool prodottoRigo = false;
          // For these types each row is about a product. For the others the row type decides, with
          // 112 using the row types of 12; an unknown row type counts as no product.
          switch (TipoDoc) {
            case 5:
            case 23:
            case 97:
            case 98:
            case 99:
            case 114:
            case 199: prodottoRigo = true; break;
            default: {
              const TTipoRigoDoc* tipo =
                  TrovaTipoRigoDoc(TipoDoc == 112 ? 12 : TipoDoc, QString(), InteroCampo(tRighe, "TipoRigo"));
              prodottoRigo = tipo && tipo->FlProdotto;
            }
          }
          // Rows marked as deleted are left out. Types 6 and 114 are not tested for Stato at all.
          if (TipoDoc != 6 && TipoDoc != 114 && InteroCampo(tRighe, "Stato") >= 3) continue;
          if (!prodottoRigo) continue;
          const long double qtaRigo = NumeroCampo(tRighe, t.quantitaRigo);
          // A quantity that rounds to zero needs no detail, so such a row is not checked.
          if (ConfrontaValori(dec, qtaRigo, 0) == 0) continue;
          const QString prodotto = TestoCampo(tRighe, campoProdotto);
          const auto art = FirstRowValues(Database(),
                                          QStringLiteral("SELECT FlGesLotti, FlGesVarianti, FlGesGruppi, IdSettore "
                                                         "FROM Articoli WHERE IdProdotto = :P"),
                                          {{QStringLiteral("P"), TextParam(prodotto)}});
          if (!art) continue;
          const bool artLotti = IntOf(art->value(0)) == 1;
          const bool artVarianti = IntOf(art->value(1)) == 1;
          const int artGruppi = IntOf(art->value(2));
          const bool settore = !TextOf(art->value(3)).trimmed().isEmpty();
          const int magazzino = InteroCampo(tRighe, campoMagazzino);
          // The location test is made for the row's warehouse and for the head's, and one positive
          // answer is enough. A transfer from a warehouse without locations to one with them thus
          // still needs detail.
          const bool ubicRigo = gruppiGestiti && ubicazione(prodotto, magazzino, artGruppi);
          const bool ubicTesta =
              gruppiGestiti && IdMagazzinoTesta != 0 && ubicazione(prodotto, IdMagazzinoTesta, artGruppi);
          const bool perUbicazione = ubicRigo || ubicTesta;
          // Detail is required only if batches, variants or locations are managed both in general
          // and for this article, or if the article has an IdSettore. Other rows pass without a
          // look at the work table.
          if (!(lottiGestiti && artLotti) && !(variantiGestite && artVarianti) && !perUbicazione && !settore) continue;

          const QVariantMap chiave{{QStringLiteral("K"), InteroCampo(tRighe, t.chiaveRigo)}};
          // The table name comes from the fixed list of work tables.
          const auto righe = AllRows(
              locale, QStringLiteral("SELECT * FROM %1 WHERE Stato < 3 AND KRigoDoc = :K").arg(t.tabella), chiave);
          if (righe.isEmpty())
            throw XException(etichetta + QStringLiteral(": <") + prodotto +
                             QStringLiteral("> è necessario specificare il dettaglio quantità."));
          long double somma = 0;
          for (const auto& r : righe) somma += AmountOf(r.Value(QStringLiteral("Quantita")));
          // For type 112 only the sum is compared, and the message names the row by KTesta and
          // Contatore. The checks of the single codes are skipped.
          if (TipoDoc == 112) {
            if (ConfrontaValori(dec, somma, qtaRigo) != 0)
              throw XException(QStringLiteral("Rif. ") + QString::number(InteroCampo(tRighe, "KTesta")) +
                               QLatin1Char('/') + QString::number(InteroCampo(tRighe, "Contatore")) +
                               QStringLiteral(". ") + etichetta + QStringLiteral(": <") + prodotto +
                               QStringLiteral("> incoerenza tra quantità del rigo e dettaglio."));
            continue;
          }
          for (const auto& r : righe) {
            const QString lotto = TextOf(r.Value(QStringLiteral("IdLotto"))).trimmed();
            const QString gruppo = TextOf(r.Value(QStringLiteral("Gruppo"))).trimmed();
            const QString variante = TextOf(r.Value(QStringLiteral("IdVariante"))).trimmed();
            // A batch code on an article without batches means that the detail no longer fits the
            // article's settings.
            if (lottiGestiti && !artLotti && !lotto.isEmpty())
              throw XException(etichetta + QStringLiteral(": <") + prodotto +
                               QStringLiteral("> Lotti non gestiti. Dettaglio incoerente."));
            if (gruppiGestiti && IdMagazzinoTesta != 0 && !perUbicazione && !gruppo.isEmpty())
              throw XException(etichetta + QStringLiteral(": <") + prodotto +
                               QStringLiteral("> Ubicazioni non gestite. Dettaglio incoerente."));
            // The base location is exempt, as in CheckCollocazioniMagazzino. Any other one must
            // belong to the row's warehouse or, if given, the head's: with 3 and 7 a location of
            // either is accepted.
            if (perUbicazione && !gruppo.isEmpty() && gruppo != gruppoBase) {
              QString sql = QStringLiteral(
                  "SELECT COUNT( * ) FROM vCollocazioniMag WHERE IdCollocazione = :G "
                  "AND ( IdMagazzino = :M");
              QVariantMap p{{QStringLiteral("G"), gruppo}, {QStringLiteral("M"), magazzino}};
              if (IdMagazzinoTesta != 0) {
                sql += QStringLiteral(" OR IdMagazzino = :T");
                p.insert(QStringLiteral("T"), IdMagazzinoTesta);
              }
              // The closing bracket is added only here, because the condition on the head's
              // warehouse may have been appended inside it.
              if (IntOf(Database().ScalarValue(sql + QStringLiteral(" )"), p)) == 0)
                throw XException(
                    QStringLiteral("Ubicazione <%1> non valida per il magazzino <%2>").arg(gruppo).arg(magazzino));
            }
            // Checked whenever a variant is given, regardless of the settings for variants.
            if (!variante.isEmpty() &&
                IntOf(Database().ScalarValue(QStringLiteral("SELECT COUNT( * ) FROM ArticoliVarianti "
                                                            "WHERE IdProdotto = :P AND IdVariante = :V"),
                                             {{QStringLiteral("P"), prodotto}, {QStringLiteral("V"), variante}})) == 0)
              throw XException(QStringLiteral("Variante <%1> non valida per il prodotto <%2>").arg(variante, prodotto));
            // Apart from the base batch, a batch must already be in the master for this product;
            // this check does not create it.
            if (lottiGestiti && artLotti && !lotto.isEmpty() && lotto != lottoBase &&
                IntOf(Database().ScalarValue(QStringLiteral("SELECT COUNT( * ) FROM Lotti WHERE IdProdotto = :P "
                                                            "AND IdLotto = :L"),
                                             {{QStringLiteral("P"), prodotto}, {QStringLiteral("L"), lotto}})) == 0)
              throw XException(QStringLiteral("Lotto <%1> non valido per il prodotto <%2>").arg(lotto, prodotto));
          }
          // Comes after the checks of the codes, so a wrong code is reported first. Both sides are
          // compared to the decimals of quantities: a row of 10 with lines of 4 and 5 sums to 9
          // and is refused.
          if (ConfrontaValori(dec, somma, qtaRigo) != 0)
            throw XException(QStringLiteral("%1: <%2> incoerenza tra quantità del rigo <%3> e dettaglio <%4>")
                                 .arg(etichetta, prodotto, numero(qtaRigo), numero(somma)));
        }
        return true;
      });
}
