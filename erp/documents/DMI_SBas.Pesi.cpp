// TDMISBas: packages, weights and volume of rows and headers, the labour
// total, the residual totals of orders, offers and delivery notes, and the
// fulfilment state of detail rows.
#include "erp/base/Amounts.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/RowValues.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/TipiRigoDoc.h"
#include "erp/documents/DMI_SBas.h"
#include "erp/documents/DocumentHelpers.h"
#include "erp/documents/FulfilmentSupport.h"
#include "erp/totals/CalcoloTotaliDocs.h"
#include "erp/totals/TotalsRecords.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/controls/NumberMask.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"

#include <memory>

using namespace sqlrows;

namespace {

using evasione::Modifica;

using documenthelpers::Config;
using documenthelpers::Scrivi;

QString CampoQuantita(int tipoDoc) {
  return tipoDoc == 2 || tipoDoc == 4 ? QStringLiteral("QuantitaOrd") : QStringLiteral("Quantita");
}

// The rows table of a document type for the header sums: stored rows with
// their header key, the work table of the local work database, the extra
// condition.
struct TabellaRighe {
  // For the work table the key stays unused, as its rows are chosen by Stato alone. The extra
  // condition applies to the stored and the work table alike.
  QString stored, key, temp, extra;
};

// Both header calculations use this map and throw when it returns false, in which case t is left
// untouched.
bool TabellaRighePerTipo(int tipo, TabellaRighe& t) {
  switch (tipo) {
    case 0:
      // Types 0 and 1 can hold rows that come from a packing list. Their packages and weights are
      // recorded on the packing list header, so the rows are kept out of the row sums.
      t = {QStringLiteral("BolleCliRighe"), QStringLiteral("KBolleCliT"), QStringLiteral("t_RigheBolleCli"),
           QStringLiteral(" AND KPackingR = 0")};
      return true;
    case 1:
      t = {QStringLiteral("FattureCliRighe"), QStringLiteral("KFattCliT"), QStringLiteral("t_RigheFattCli"),
           QStringLiteral(" AND KPackingR = 0")};
      return true;
    case 2:
      t = {QStringLiteral("OrdiniCliRighe"), QStringLiteral("KOrdiniCliT"), QStringLiteral("t_RigheOrdCli"), {}};
      return true;
    case 4:
      t = {QStringLiteral("OfferteCliRighe"), QStringLiteral("KOfferteCliT"), QStringLiteral("t_RigheOffCli"), {}};
      return true;
    case 16:
      t = {QStringLiteral("LPRPrelieviR"), QStringLiteral("KPrelieviT"), QStringLiteral("t_LPRPrelieviR"), {}};
      return true;
    default: return false;
  }
}

// Two decimals give "#,##0.00"; zero or a negative count gives "#,##0" without a separator.
QString Maschera(int decimali) {
  return decimali > 0 ? QStringLiteral("#,##0.") + QString(decimali, QLatin1Char('0')) : QStringLiteral("#,##0");
}

}  // namespace

// ---------------------------------------------------------------------------
// One row

void TDMISBas::CalcolaPesiVolumeRigoDoc(TDataSet* TRighe, TDataSet* dsArticoli, int TipoCalcolo, int TipoDocumento,
                                        bool ArticoliProvv) {
  const auto* sbas = Config().GetSBAS01();
  // Divisor that brings product and packaging weights to the unit of the row: with 1000, a product
  // of weight 250 in 4 pieces gives 1.
  const long double D = sbas->FlTipoPesi() == 1 ? 1000 : 1;
  const bool gestImballi = sbas->FlGestPesiVolMod();
  const QString prodotto = TestoCampo(TRighe, QStringLiteral("IdProdotto"));

  long double lordoArt = 0, nettoArt = 0, volumeArt = 0, pesoImballo = 0;
  QString umVolume;
  if (dsArticoli) {
    // The caller's lookup is placed on the row's product when it is not there.
    if (const TXField* id = dsArticoli->FindField(QStringLiteral("IdProdotto"));
        id && id->AsString() != prodotto && !prodotto.isEmpty())
      dsArticoli->Locate(QStringLiteral("IdProdotto"), prodotto);
    lordoArt = NumeroCampo(dsArticoli, QStringLiteral("PesoLordo"));
    nettoArt = NumeroCampo(dsArticoli, QStringLiteral("PesoNetto"));
    volumeArt = NumeroCampo(dsArticoli, QStringLiteral("Volume"));
    umVolume = TestoCampo(dsArticoli, QStringLiteral("UmVolume"));
    const QString imballo = TestoCampo(TRighe, QStringLiteral("IdImballo"));
    if (!imballo.isEmpty() && DMIBase && DMIBase->lkImballi) {
      // The packaging lookup is opened on first use. Packaging that is not found leaves its weight
      // at 0.
      if (!DMIBase->lkImballi->Active()) DMIBase->lkImballi->Open();
      if (DMIBase->lkImballi->Locate(QStringLiteral("IdImballo"), imballo))
        pesoImballo = NumeroCampo(DMIBase->lkImballi, QStringLiteral("Peso"));
    }
  } else {
    // The left join keeps the product's row when the row has no packaging, and COALESCE turns the
    // missing weight into 0. An unknown product returns no row, so all the figures stay 0.
    const auto r =
        FirstRow(Database(),
                 QStringLiteral("SELECT A.PesoLordo, A.PesoNetto, A.UmVolume, A.Volume, "
                                "COALESCE( I.Peso, 0 ) AS PesoImballo FROM ") +
                     (ArticoliProvv ? QStringLiteral("ArticoliProvv") : QStringLiteral("Articoli")) +
                     QStringLiteral(" A LEFT JOIN Imballi I ON I.IdImballo = :Imballo WHERE A.IdProdotto = :Prodotto"),
                 {{QStringLiteral("Imballo"), TextParam(TestoCampo(TRighe, QStringLiteral("IdImballo")))},
                  {QStringLiteral("Prodotto"), TextParam(prodotto)}});
    if (r) {
      lordoArt = r->Amount(QStringLiteral("PesoLordo"));
      nettoArt = r->Amount(QStringLiteral("PesoNetto"));
      volumeArt = r->Amount(QStringLiteral("Volume"));
      umVolume = r->Text(QStringLiteral("UmVolume"));
      pesoImballo = r->Amount(QStringLiteral("PesoImballo"));
    }
  }
  // Without the setting, packaging weight counts only for types 3 and 16. Setting it to 0 here
  // steers the formulas below to their branch without packaging.
  if (!gestImballi && TipoDocumento != 3 && TipoDocumento != 16) pesoImballo = 0;

  const TTipoRigoDoc* tr = TrovaTipoRigoDoc(TipoDocumento, QString(), InteroCampo(TRighe, QStringLiteral("TipoRigo")));
  // Leaves before Modifica, so a row of an unknown type is not even put into edit mode.
  if (!tr) return;
  const long double quantita = NumeroCampoObbligatorio(TRighe, CampoQuantita(TipoDocumento));
  long double fattore = NumeroCampo(TRighe, QStringLiteral("FattConvProd"));
  // A row without a factor is in the product's own unit.
  if (ConfrontaValori(6, fattore, 0) == 0) fattore = 1;
  const int decQ = FormatiApplicazione().GetDecimali(fnQuantita);
  Modifica(TRighe);

  // TipoCalcolo selects what is rewritten: 0 gross weight, 1 net weight, 2 volume, 3 number of
  // packages, -1 all of them.
  auto chiede = [&](int tipo) { return TipoCalcolo == -1 || TipoCalcolo == tipo; };
  // A package count already on the row is respected, unless the setting asks for it to be
  // recalculated each time.
  if (chiede(3) && (InteroCampo(TRighe, QStringLiteral("NumeroImballi")) == 0 || gestImballi)) {
    const long double perImballo = NumeroCampoObbligatorio(TRighe, QStringLiteral("QtaImballo"));
    // Rounded up, since a part-filled package is still a package: 25 pieces at 10 each give 2.5
    // and so 3. Rounding to six decimals first stops a division residue such as 3.0000000001 from
    // becoming 4. A package quantity of 0 gives 0 and avoids the division.
    Scrivi(
        TRighe, "NumeroImballi",
        ConfrontaValori(decQ, perImballo, 0) == 0 ? 0 : ArrotondaEccesso(0, ArrotondaValore(6, quantita / perImballo)));
  }
  // Written whatever TipoCalcolo asks for, so the row's volume unit follows the product even when
  // the volume itself is not recalculated.
  TRighe->FieldByName(QStringLiteral("UmVolume"))->SetAsString(umVolume);
  if (chiede(2)) Scrivi(TRighe, "Volume", tr->FlProdotto ? ArrotondaValore(6, volumeArt * quantita) : 0);

  // Read back only after the package step, so a count just calculated enters the gross weight.
  const long double imballi = NumeroCampoObbligatorio(TRighe, QStringLiteral("NumeroImballi"));
  // Packaging enters the gross weight only if it has a weight and there is at least some package;
  // otherwise the product's own gross weight is the basis.
  const bool conImballo = ConfrontaValori(6, pesoImballo, 0) > 0 && ConfrontaValori(6, imballi, 0) > 0;
  const bool kg = TestoCampo(TRighe, QStringLiteral("IDUM")).compare(QLatin1String("KG"), Qt::CaseInsensitive) == 0;
  if (kg) {
    // A row sold by the kilogram carries its net weight in the quantity, so this also holds for
    // rows that are not products.
    if (chiede(1)) Scrivi(TRighe, "PesoNetto", ArrotondaValore(3, quantita));
    // The product's net weight is a divisor below, so a product without one keeps the gross weight
    // already on the row. PesoNetto is read after the step above and is therefore the new figure
    // when both are calculated. With packaging of weight 500, 3 packages, divisor 1000 and 10 kg,
    // the gross weight is 1.5 + 10 = 11.5.
    if (chiede(0) && tr->FlProdotto && ConfrontaValori(6, nettoArt, 0) > 0) {
      const long double netto = NumeroCampoObbligatorio(TRighe, QStringLiteral("PesoNetto"));
      Scrivi(TRighe, "PesoLordo",
             ArrotondaValore(3, conImballo ? pesoImballo * imballi / D + quantita : lordoArt * (netto / nettoArt) / D));
    }
  } else if (tr->FlProdotto) {
    // With packaging, the gross weight is the product's net weight plus the packages, not its
    // gross weight, which would count wrapping twice. Net weight 200, quantity 6, factor 2 and
    // divisor 1000 give 2.4; two packages of weight 300 add 0.6, making 3.
    if (chiede(0))
      Scrivi(TRighe, "PesoLordo",
             ArrotondaValore(3, conImballo ? nettoArt * quantita * fattore / D + pesoImballo * imballi / D
                                           : lordoArt * quantita * fattore / D));
    if (chiede(1)) Scrivi(TRighe, "PesoNetto", ArrotondaValore(3, nettoArt * quantita * fattore / D));
  } else {
    // A row that is neither a product nor in kilograms has no weight to derive, so old figures are
    // cleared rather than kept.
    if (chiede(0)) Scrivi(TRighe, "PesoLordo", 0);
    if (chiede(1)) Scrivi(TRighe, "PesoNetto", 0);
  }
}

// ---------------------------------------------------------------------------
// Header sums

void TDMISBas::CalcolaPesiVolumeTestaDoc(TDataSet* TTesta, int TipoOp, int TipoDocumento, bool Temp, bool Messaggio) {
  // Recalculates packages, weights and volume from the rows, then decides what to do with the
  // header: fill it silently, leave it, or ask the user when stored and recalculated figures
  // differ.
  TabellaRighe t;
  if (!TabellaRighePerTipo(TipoDocumento, t)) {
    throw XException(
        QStringLiteral("Tipo documento %1 non previsto per il calcolo di colli, pesi e volume").arg(TipoDocumento));
  }
  auto* scon = Config().GetSCON01();
  const int tipoRae = Config().GetBBAS08()->TipoRigoRAE();
  const QString tabella = Temp ? t.temp : t.stored;
  QVariantMap p;
  QString filtro = QStringLiteral(" WHERE ");
  // The work table is read without a header key: every row with Stato below 3 is taken as part of
  // the document. Stored rows are selected by the key in TTesta.
  if (Temp) {
    filtro += QStringLiteral(" Stato < 3 ");
  } else {
    filtro += t.key + QStringLiteral(" = :KTesta");
    p.insert(QStringLiteral("KTesta"), InteroCampo(TTesta, t.key));
  }
  // Contribution rows of the CONAI and RAE types repeat goods already present on other rows, so
  // they stay out of packages, weights and volume.
  filtro += QStringLiteral(" AND ( ( TipoRigo <> %1 ) AND ( TipoRigo <> %2 ) ) AND ( TipoRigo <> %3 ) ")
                .arg(scon->TipoRigoConai())
                .arg(scon->TipoRigoConaiSA())
                .arg(tipoRae);
  // The work table lives in the local database reached through DMIBbas, which must therefore exist
  // when Temp is set.
  TXDatabase& db = Temp ? DMIBbas->DatabaseLocale() : Database();

  long double colli = 0, lordo = 0, netto = 0, volume = 0;
  if (const auto r =
          FirstRow(db,
                   QStringLiteral("SELECT SUM( NumeroImballi ) AS NumeroColli, SUM( PesoLordo ) AS PesoLordo, "
                                  "SUM( PesoNetto ) AS PesoNetto FROM ") +
                       tabella + filtro + t.extra,
                   p)) {
    colli = r->Amount(QStringLiteral("NumeroColli"));
    lordo = r->Amount(QStringLiteral("PesoLordo"));
    netto = r->Amount(QStringLiteral("PesoNetto"));
  }
  long double altri = 0;
  // Volume cannot be summed in SQL like the weights, because rows may use different units. Cubic
  // metres and the rest are added up separately.
  for (const auto& r : AllRows(db, QStringLiteral("SELECT UmVolume, Volume FROM ") + tabella + filtro + t.extra, p)) {
    if (r.Text(QStringLiteral("UmVolume")).compare(QLatin1String("MC"), Qt::CaseInsensitive) == 0)
      volume = ArrotondaValore(6, volume + r.Amount(QStringLiteral("Volume")));
    else
      altri = ArrotondaValore(6, altri + r.Amount(QStringLiteral("Volume")));
  }
  // Other units are cubic centimetres.
  if (ConfrontaValori(6, altri, 0) > 0) volume = ArrotondaValore(6, volume + altri / 1000000);

  // Adds back, from the packing list headers, what the KPackingR = 0 condition kept out of the row
  // sums.
  if (Temp && (TipoDocumento == 0 || TipoDocumento == 1)) {
    QStringList chiavi;
    for (const auto& r : AllRows(db, QStringLiteral("SELECT KPackingR FROM ") + tabella +
                                         QStringLiteral(" WHERE Stato < 3 AND KPackingR <> 0 GROUP BY KPackingR")))
      chiavi << QString::number(r.Int(QStringLiteral("KPackingR")));
    // Besides sparing a query, the test matters because an empty list would produce IN ( ), which
    // is not valid SQL.
    if (!chiavi.isEmpty()) {
      // Keys are integers read back from the work table.
      for (const auto& r :
           AllRows(Database(), QStringLiteral("SELECT DISTINCT T.KPackingT, T.NumeroColli, T.PesoLordo, "
                                              "T.PesoNetto, T.TotaleVolume FROM PackingTeste T INNER JOIN "
                                              "PackingRighe R ON R.KPackingT = T.KPackingT WHERE R.KPackingR IN ( ") +
                                   chiavi.join(QStringLiteral(", ")) + QStringLiteral(" ) ORDER BY T.KPackingT"))) {
        // DISTINCT yields one line per packing list however many of its rows are on the document:
        // three rows from a list of 5 packages add 5, not 15.
        colli += r.Amount(QStringLiteral("NumeroColli"));
        lordo += r.Amount(QStringLiteral("PesoLordo"));
        netto += r.Amount(QStringLiteral("PesoNetto"));
        volume = ArrotondaValore(6, volume + r.Amount(QStringLiteral("TotaleVolume")));
      }
    }
  }

  // Each figure is compared at the decimals it is stored with: 0 for packages, 3 for weights and 6
  // for volume.
  const bool tuttoZero = ConfrontaValori(0, colli, 0) == 0 && ConfrontaValori(3, lordo, 0) == 0 &&
                         ConfrontaValori(3, netto, 0) == 0 && ConfrontaValori(6, volume, 0) == 0;
  // Outside operation 0, rows that give nothing leave the header alone, so figures typed by hand
  // are not replaced by zeros.
  if (TipoOp != 0 && tuttoZero) return;
  auto assegna = [&] {
    Modifica(TTesta);
    TTesta->FieldByName(QStringLiteral("NumeroColli"))->SetAsFloat(ArrotondaValore(0, colli));
    Scrivi(TTesta, "PesoLordo", ArrotondaValore(3, lordo));
    Scrivi(TTesta, "PesoNetto", ArrotondaValore(3, netto));
    Scrivi(TTesta, "TotaleVolume", ArrotondaValore(6, volume));
  };
  // Type 16 without messages takes the new figures at once, with no comparison against the header.
  if (TipoDocumento == 16 && !Messaggio) {
    assegna();
    return;
  }
  const long double hColli = NumeroCampoObbligatorio(TTesta, QStringLiteral("NumeroColli"));
  const long double hLordo = NumeroCampoObbligatorio(TTesta, QStringLiteral("PesoLordo"));
  const long double hNetto = NumeroCampoObbligatorio(TTesta, QStringLiteral("PesoNetto"));
  const long double hVolume = NumeroCampoObbligatorio(TTesta, QStringLiteral("TotaleVolume"));
  const bool testaZero = ConfrontaValori(0, hColli, 0) == 0 && ConfrontaValori(3, hLordo, 0) == 0 &&
                         ConfrontaValori(3, hNetto, 0) == 0 && ConfrontaValori(6, hVolume, 0) == 0;
  // In operation 0 an empty header has nothing to lose, so it is filled without a question.
  if (TipoOp == 0 && testaZero) {
    assegna();
    return;
  }
  // Equal figures end here, before assegna, so an unchanged header is not put into edit mode.
  if (ConfrontaValori(0, hColli, colli) == 0 && ConfrontaValori(3, hLordo, lordo) == 0 &&
      ConfrontaValori(3, hNetto, netto) == 0 && ConfrontaValori(6, hVolume, volume) == 0)
    return;
  // Without permission to ask, a difference changes nothing: the stored figures win.
  if (!Messaggio) return;
  const QString m3 = QStringLiteral("#,##0.000"), m6 = QStringLiteral("#,##0.000000");
  const QString testo =
      QStringLiteral("Il totale colli, pesi, volume presente risulta diverso da quello ricalcolato.\n") +
      QStringLiteral("totale colli %1 ricalcolato %2\n")
          .arg(formatNumberMask(m3, hColli), formatNumberMask(m3, colli)) +
      QStringLiteral("peso lordo %1 ricalcolato %2\n").arg(formatNumberMask(m3, hLordo), formatNumberMask(m3, lordo)) +
      QStringLiteral("peso netto %1 ricalcolato %2\n").arg(formatNumberMask(m3, hNetto), formatNumberMask(m3, netto)) +
      QStringLiteral("totale volume %1 ricalcolato %2")
          .arg(formatNumberMask(m6, hVolume), formatNumberMask(m6, volume)) +
      QStringLiteral("\r\nSi vuole aggiornare il documento con i valori ricalcolati ? ");
  // Without a user the figures stay as they are (No).
  if (MostraMessaggio(testo, mtConfirmation, {mbYes, mbNo}, 1) == mrYes) assegna();
}

// ---------------------------------------------------------------------------
// Labour

void TDMISBas::CalcolaManodoperaTestaDoc(TDataSet* TTesta, int TipoOp, int TipoDocumento, int DecPrezzo, int DecValore,
                                         bool Temp, bool Messaggio) {
  TabellaRighe t;
  // Type 16 has a rows table for weights but is refused here before the map is consulted.
  if (TipoDocumento == 16 || !TabellaRighePerTipo(TipoDocumento, t)) {
    throw XException(
        QStringLiteral("Tipo documento %1 non previsto per il calcolo della manodopera").arg(TipoDocumento));
  }
  TXDatabase& db = Temp ? DMIBbas->DatabaseLocale() : Database();
  // The condition is shared by the count and the row query, so both see the same rows. Only the
  // stored variant has a :Chiave parameter to bind.
  const QString where = Temp ? QStringLiteral(" Stato < 3 AND PercManodopera <> 0")
                             : QStringLiteral(" PercManodopera <> 0 AND ") + t.key + QStringLiteral(" = :Chiave");
  const QVariantMap chiave = Temp ? QVariantMap() : QVariantMap{{QStringLiteral("Chiave"), InteroCampo(TTesta, t.key)}};
  // Most documents have no labour row: a count on a kept statement spares
  // them the open of every row column.
  const bool conManodopera = db.ScalarValue(QStringLiteral("SELECT COUNT(*) FROM ") + (Temp ? t.temp : t.stored) +
                                                QStringLiteral(" WHERE ") + where,
                                            chiave)
                                 .toLongLong() > 0;
  long double totale = 0;
  if (conManodopera) {
    TXQuery righe;
    righe.SetSQLConnection(&db);
    // The header key bound, so the statement stays prepared on the connection
    // from one document to the next.
    righe.SetSQLText(QStringLiteral("SELECT * FROM ") + (Temp ? t.temp : t.stored) + QStringLiteral(" WHERE ") + where);
    if (!Temp) righe.ParamByName(QStringLiteral("Chiave"))->SetAsInteger(InteroCampo(TTesta, t.key));
    righe.Open();
    const XContestoValoriRigo ctx = ContestoValoriRigoDitta();
    for (righe.First(); !righe.Eof(); righe.Next()) {
      TKRigoDoc r;
      if (!LeggiPrezzoOrigine(TipoDocumento, TTesta, &righe, DMIBase ? DMIBase->lkDivise : nullptr, r)) {
        throw XException(QStringLiteral("Errore in lettura del rigo per il calcolo della manodopera"));
      }
      // Set after LeggiPrezzoOrigine has filled r, so that the caller's decimals are the ones used
      // for the valuation.
      r.DecPrezzo = DecPrezzo;
      r.DecValore = DecValore;
      const bool forfait = TipoDocumento <= 2 && InteroCampo(&righe, QStringLiteral("FlPrezzoForf")) == 1;
      // Mode 3 is the valuation that CalcolaImportiRigoVariante stores as ImportoNN, so labour is
      // a percentage of that amount and not of the gross one.
      const long double valore = CalcolaValoreRigoDoc(ctx, r, 3, forfait, QString(), false, false, false, false);
      // Each row is rounded before it is added, so the total matches the sum of the single
      // amounts. Two rows of 10.32 at 5% give 0.516 each, rounded to 0.52, for a total of 1.04;
      // rounding once at the end would give 1.03.
      totale +=
          ArrotondaValore(DecValore, NumeroCampoObbligatorio(&righe, QStringLiteral("PercManodopera")) * valore / 100);
    }
    righe.Close();
  }
  totale = ArrotondaValore(DecValore, totale);
  const long double presente = NumeroCampoObbligatorio(TTesta, QStringLiteral("TotaleManodopera"));
  auto assegna = [&] {
    Modifica(TTesta);
    Scrivi(TTesta, "TotaleManodopera", totale);
  };
  // A header without a labour total is filled silently in operation 0; any other difference goes
  // through the question below.
  if (TipoOp == 0 && ConfrontaValori(DecValore, presente, 0) == 0) {
    assegna();
    return;
  }
  // The stored total is also kept when it differs but messages are off.
  if (ConfrontaValori(DecValore, totale, presente) == 0 || !Messaggio) return;
  const QString m = Maschera(DecValore);
  const QString testo = QStringLiteral("Il totale manodopera presente risulta diverso da quello ricalcolato.\n") +
                        QStringLiteral("totale manodopera %1 ricalcolato %2")
                            .arg(formatNumberMask(m, presente), formatNumberMask(m, totale)) +
                        QStringLiteral("\r\nSi vuole aggiornare il documento con il valore ricalcolato ? ");
  // Without a user the stored total stays (No).
  if (MostraMessaggio(testo, mtConfirmation, {mbYes, mbNo}, 1) == mrYes) assegna();
}

// ---------------------------------------------------------------------------
// Residual totals and fulfilment states

bool TDMISBas::AggiornaTotDocDaEvadere(int TipoDoc, TDataSet* dsTesta) {
  // The document type selects three names that belong together: totals table, rows table and
  // header key. The key column must exist in dsTesta too, as its value is read from there.
  QString totali, righe, chiave;
  switch (TipoDoc) {
    case 0:
      totali = QStringLiteral("BolleCliTot");
      righe = QStringLiteral("BolleCliRighe");
      chiave = QStringLiteral("KBolleCliT");
      break;
    case 2:
      totali = QStringLiteral("OrdiniCliTot");
      righe = QStringLiteral("OrdiniCliRighe");
      chiave = QStringLiteral("KOrdiniCliT");
      break;
    case 4:
      totali = QStringLiteral("OfferteCliTot");
      righe = QStringLiteral("OfferteCliRighe");
      chiave = QStringLiteral("KOfferteCliT");
      break;
    case 10:
      totali = QStringLiteral("BolleForTot");
      righe = QStringLiteral("BolleForRighe");
      chiave = QStringLiteral("KBolleForT");
      break;
    case 12:
      totali = QStringLiteral("OrdiniForTot");
      righe = QStringLiteral("OrdiniForRighe");
      chiave = QStringLiteral("KOrdiniForT");
      break;
    case 22:
      totali = QStringLiteral("CLVOrdiniTot");
      righe = QStringLiteral("CLVOrdiniRighe");
      chiave = QStringLiteral("KOrdTT");
      break;
    // Other types keep no residual totals: nothing to do, nothing failed.
    default: return true;
  }
  TXClientTable tabellaTotali;
  tabellaTotali.SetName(QStringLiteral("TRSTotaliDaEvadere"));
  tabellaTotali.SetDBConnection(&Database());
  tabellaTotali.SetXTableName(totali);
  tabellaTotali.SetXWhereVuoto(chiave + QStringLiteral(" = -1"));
  RiapriDataSet(&tabellaTotali);
  TXQuery qRighe;
  qRighe.SetSQLConnection(&Database());
  qRighe.SetSQLText(QStringLiteral("SELECT * FROM ") + righe + QStringLiteral(" WHERE ") + chiave +
                    QStringLiteral(" = :KDoc"));
  qRighe.ParamByName(QStringLiteral("KDoc"))->SetAsInteger(InteroCampo(dsTesta, chiave));
  qRighe.Open();
  TXQuery qAppo;
  qAppo.SetSQLConnection(&Database());
  // P only points to the local datasets and to dsTesta, so they must stay alive until
  // CalcolaTotaliDocs returns. The rows query is already open when it is handed over, while qAppo
  // has just a connection.
  TXParam_TotaliDocs P;
  P.FlTipoDocumento = TipoDoc;
  P.DST = dsTesta;
  P.DSR = &qRighe;
  P.DSTotDoc = nullptr;
  P.DSTotali = &tabellaTotali;
  P.QAppo = &qAppo;
  P.TipoOperazione = 1;
  // Types 4 and 22 never use variable due dates, whatever the setting says.
  P.FlScadenzeVariabili = TipoDoc != 4 && TipoDoc != 22 && Config().GetBBAS01()->FlScadVariabili();
  // The engine has shown its warning on failure; the caller rolls back.
  const bool ok = CalcolaTotaliDocs(P, true);
  qRighe.Close();
  return ok;
}

// Returns 2 when every row is fulfilled, 0 when none has been touched or there are no rows, and 1
// for anything in between. The dataset is walked from start to end and its cursor is not put back.
int TDMISBas::AggStatoSaldoDettaglio(TDataSet* dsDettaglio) {
  const int decQ = FormatiApplicazione().GetDecimali(fnQuantita);
  int righe = 0, evase = 0, intatte = 0;
  for (dsDettaglio->First(); !dsDettaglio->Eof(); dsDettaglio->Next()) {
    ++righe;
    const long double quantita = NumeroCampo(dsDettaglio, QStringLiteral("Quantita"));
    // What is left after the selected, shipped and settled quantities. For 10 ordered, 4 selected
    // and 6 shipped leave 0, a fulfilled row; with only the 4 selected, 6 remain and the row
    // counts as neither fulfilled nor untouched, which leads to state 1.
    const long double resto =
        ArrotondaValore(decQ, quantita - NumeroCampo(dsDettaglio, QStringLiteral("QtaSelez")) -
                                  NumeroCampo(dsDettaglio, QStringLiteral("QuantitaSpe")) -
                                  NumeroCampo(dsDettaglio, QStringLiteral("QuantitaSaldoDaRigo")) -
                                  NumeroCampo(dsDettaglio, QStringLiteral("QuantitaSal")));
    // Zero is tested first, so a row with quantity 0 and no movements counts as fulfilled and not
    // as untouched.
    if (ConfrontaValori(decQ, resto, 0) == 0)
      ++evase;
    else if (ConfrontaValori(decQ, resto, quantita) == 0)
      ++intatte;
  }
  // Must come before the comparison with evase: with no rows both counters are 0 and the result
  // would be 2.
  if (righe == 0) return 0;
  if (evase == righe) return 2;
  if (intatte == righe) return 0;
  return 1;
}

bool TDMISBas::IsTipoRigoProvvisorio(int ATipoDocumento, int ATipoRigo) {
  // A missing module is reported as an exception with a readable text instead of a call through a
  // null pointer.
  if (!DMIBbas) throw XException(QStringLiteral("Modulo DMIBbas non disponibile"));
  return DMIBbas->IsTipoRigoProvvisorio(ATipoDocumento, ATipoRigo);
}
