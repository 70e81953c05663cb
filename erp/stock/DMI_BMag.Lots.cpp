// Parcels and batch balances: one stock-movement row on its parcel
// (PartiteMaga) and one detail of it on its batch balance (LottiSaldi).
#include <cmath>

#include "erp/base/Amounts.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/SqlRowReader.h"
#include "erp/stock/DMI_BMag.h"
#include "erp/stock/StockPositions.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XlkTable.h"

using namespace sqlrows;

namespace {

// The decimals are read from the application's formats at each call, so rounding and the tests for
// zero follow the same setting.
int Decimali(TFormatoNumero f) { return FormatiApplicazione().GetDecimali(f); }

// Keeps the framework's own message for an XException and takes what() as UTF-8 for the rest. The
// catch blocks below hand the result to Avviso.
QString TestoEccezioneMag(const std::exception& e) {
  const auto* x = dynamic_cast<const XException*>(&e);
  return x ? x->Message() : QString::fromUtf8(e.what());
}

// A column absent from the dataset counts as 0, so a movement row without Quantita moves the
// parcel by nothing instead of failing.
long double Importo(TDataSet* ds, const char* nome) {
  const TXField* f = ds->FindField(QString::fromLatin1(nome));
  return f ? f->AsFloat() : 0.0L;
}

// Reads the causal on which the dataset currently stands, so Locate must have run first. A flag
// column that is absent gives 0, which the position loop skips.
int Flag(TDataSet* causali, int posizione) {
  const TXField* f = causali->FindField(QString::fromLatin1(kFlagCausaliMagazzino[size_t(posizione)]));
  return f ? f->AsInteger() : 0;
}

// Adds without rounding. The row must already be in edit or insert state, and it is left to the
// caller to post it.
void Aggiungi(TDataSet* ds, const char* colonna, long double delta) {
  TXField* f = ds->FieldByName(QString::fromLatin1(colonna));
  f->SetAsFloat(f->AsFloat() + delta);
}

}  // namespace

// With FlTrattaDati the method finds or creates the parcel and posts it. Without it, DsPartite
// must already stand on the right row in edit state, and posting stays with the caller. True also
// covers the case of nothing to do; false means that a warning was shown.
bool TDMIBMag::AggiornaPartiteMagazzino(bool FlStorno, TDataSet* DsMovMag, TDataSet* DsCausMag, TDataSet* DsPartite,
                                        bool FlTrattaDati) {
  try {
    if (!DsMovMag || !DsCausMag || !DsPartite) throw XException(QStringLiteral("Dati del movimento di magazzino mancanti!"));
    const QString causale = FieldText(DsMovMag, QStringLiteral("IdCausale"));
    if (!DsCausMag->Active()) DsCausMag->Open();
    if (!DsCausMag->Locate(QStringLiteral("IdCausale"), causale)) {
      throw XException(QStringLiteral("Causale di magazzino <") + causale + QStringLiteral("> non trovata!"));
    }
    const int flPartita = FieldInt(DsCausMag, QStringLiteral("FlPartita"));
    const QString partita = FieldText(DsMovMag, QStringLiteral("Partita"));
    // This test comes before the one on the sign, so a causal that keeps no parcels may have a
    // zero FlEsistenza without raising an error.
    if (flPartita <= 0 || partita.isEmpty()) return true;
    const int segno = FieldInt(DsCausMag, QStringLiteral("FlEsistenza"));
    if (segno == 0) throw XException(QStringLiteral("Segno non valido"));
    const QString prodotto = FieldText(DsMovMag, QStringLiteral("IdProdotto"));
    if (FlTrattaDati) {
      if (!DsPartite->Active()) DsPartite->Open();
      if (DsPartite->Locate(QStringLiteral("Partita;IdProdotto"), QVariant(QVariantList{partita, prodotto}))) {
        DsPartite->Edit();
      } else if (flPartita == 1) {
        DsPartite->Append();
        DsPartite->FieldByName(QStringLiteral("Partita"))->SetAsString(partita);
        DsPartite->FieldByName(QStringLiteral("IdProdotto"))->SetAsString(prodotto);
        // DataInizio is set at creation alone, so later movements leave it as it is. The time of
        // day is dropped, and a day of 0 leaves the field unset.
        const DayNumber data = std::floor(FieldDay(DsMovMag, QStringLiteral("DataMovimento")));
        if (data != 0) DsPartite->FieldByName(QStringLiteral("DataInizio"))->SetAsDateTime(MidnightOf(data));
      } else {
        throw XException(QStringLiteral("Partita <") + partita + QStringLiteral("> - Prodotto <") + prodotto +
                         QStringLiteral("> non trovati "));
      }
    }
    // Runs for parcels found as well as new ones, so the parcel carries the warehouse of the last
    // movement handled, reversals included.
    if (flPartita == 1) {
      DsPartite->FieldByName(QStringLiteral("IdMagazzino"))->SetAsInteger(FieldInt(DsMovMag, QStringLiteral("IdMagazzino1")));
    }
    // The sign of the causal also picks the column, so both columns grow on posting and shrink on
    // reversal. With segno -1 and quantity 5, q is -5 and QuantitaScarico gains 5; on a reversal q
    // is 5 and it loses 5.
    const long double q = Importo(DsMovMag, "Quantita") * (FlStorno ? -segno : segno);
    const int decQta = Decimali(fnQuantita);
    TXField* colonna = DsPartite->FieldByName(segno > 0 ? QStringLiteral("QuantitaCarico") : QStringLiteral("QuantitaScarico"));
    colonna->SetAsFloat(ArrotondaValore(decQta, segno > 0 ? colonna->AsFloat() + q : colonna->AsFloat() - q));
    if (FlTrattaDati) DsPartite->Post();
    return true;
  } catch (const std::exception& e) {
    Avviso(TestoEccezioneMag(e));
    return false;
  }
}

void TDMIBMag::InitDatiLotto(TDatiLotti& DatiLotto) { DatiLotto = TDatiLotti(); }

// TipoAgg 0 posts the detail and 1 takes it back by turning the flags' signs. Without FlTrattaDati
// the balance row must already be current and in edit state, and neither the group check nor the
// empty-key exit applies.
bool TDMIBMag::AggiornaSaldiLotti(int TipoAgg, const QString& IdCauMag, const TDatiLotti& DatiLotto,
                                  TDataSet* TLottiSaldi, bool FlTrattaDati, TDataSet* qCausaliMag, int EsercizioMov) {
  try {
    // Works on a copy because parts of the key may be replaced below, while the caller's detail is
    // const.
    TDatiLotti d = DatiLotto;
    // Empty parts of the key are stored as empty texts, never as nulls.
    for (QString* parte : {&d.IdVariante, &d.Gruppo, &d.IdLotto, &d.IdDimensioneD}) {
      if (parte->isNull()) *parte = QStringLiteral("");
    }
    int esercizio = EsercizioMov;
    // A year given by the caller is taken as it is; 0 means that it has to be found from the
    // document date.
    if (esercizio == 0 && !TrovaEsercizioDallaData(d.DataDoc, esercizio, true, false, true)) {
      QString data;
      FormattaDataTipo(8, data, d.DataDoc);
      throw XException(
          QStringLiteral("Esercizio di magazzino non trovato o non valido con la data del documento <%1>").arg(data));
    }
    TDataSet* causali = qCausaliMag;
    if (!causali) {
      if (!DMIBase || !DMIBase->lkCausMagaz) throw XException(QStringLiteral("Causali di magazzino non disponibili"));
      causali = DMIBase->lkCausMagaz;
      RiapriDataSet(causali);
    } else if (!causali->Active()) {
      causali->Open();
    }
    // Besides checking that the causal exists, this makes it the current row, which the Flag calls
    // below read.
    if (!causali->Locate(QStringLiteral("IdCausale"), IdCauMag)) {
      throw XException(QStringLiteral("Causale di magazzino <") + IdCauMag + QStringLiteral("> non trovata!"));
    }
    if (!TLottiSaldi) throw XException(QStringLiteral("Tabella dei saldi lotti mancante!"));
    if (FlTrattaDati) {
      if (DMIBbas && !d.Gruppo.isEmpty() && !DMIBbas->TestUbicazione(d.Prodotto, d.IdMagazzino, -1)) {
        d.Gruppo = QStringLiteral("");
      }
      // Must follow the group check: a detail whose only part was a group cleared there has no key
      // left, and ends here with success and no balance row.
      if (d.IdVariante.isEmpty() && d.Gruppo.isEmpty() && d.IdLotto.isEmpty() && d.IdDimensioneD.isEmpty()) return true;
      RiapriDataSet(TLottiSaldi);
      // The values stand in the order of the column names given to Locate. A new row gets the same
      // seven, so that the next detail with this key finds it.
      const QVariantList chiave{d.Prodotto, d.IdVariante, d.Gruppo, d.IdLotto, d.IdDimensioneD, esercizio, d.IdMagazzino};
      if (TLottiSaldi->Locate(QStringLiteral("IdProdotto;Variante;Gruppo;IdLotto;IdDimensioneD;Esercizio;IdMagazzino"),
                              QVariant(chiave))) {
        TLottiSaldi->Edit();
      } else {
        TLottiSaldi->Insert();
        TLottiSaldi->FieldByName(QStringLiteral("IdProdotto"))->SetAsString(d.Prodotto);
        TLottiSaldi->FieldByName(QStringLiteral("Variante"))->SetAsString(d.IdVariante);
        TLottiSaldi->FieldByName(QStringLiteral("Gruppo"))->SetAsString(d.Gruppo);
        TLottiSaldi->FieldByName(QStringLiteral("IdLotto"))->SetAsString(d.IdLotto);
        TLottiSaldi->FieldByName(QStringLiteral("IdDimensioneD"))->SetAsString(d.IdDimensioneD);
        TLottiSaldi->FieldByName(QStringLiteral("Esercizio"))->SetAsInteger(esercizio);
        TLottiSaldi->FieldByName(QStringLiteral("IdMagazzino"))->SetAsInteger(d.IdMagazzino);
      }
    }
    long double prezzoUnitario = 0;
    // A quantity that is zero at the quantity decimals leaves the price at 0 and avoids the
    // division. Otherwise a value of 30 for a quantity of 4 gives 7.5.
    if (ConfrontaValori(Decimali(fnQuantita), d.Quantita, 0) != 0) {
      const long double p = d.Valore / d.Quantita;
      prezzoUnitario = std::isfinite(static_cast<double>(p)) ? ArrotondaValore(Decimali(fnPrezzoIT), p) : 0;
    }
    const bool conPrezzo = ConfrontaValori(6, prezzoUnitario, 0) != 0;
    const bool carico11 = Flag(causali, 11) != 0;
    const bool carico12 = Flag(causali, 12) != 0;
    const DayNumber dataDoc = std::floor(d.DataDoc);
    for (int i = 0; i < kPosizioniMagazzino; ++i) {
      int k = Flag(causali, i);
      if (k == 0) continue;
      if (TipoAgg == 1) k = -k;
      // Positions 11 and 29 both move QtaCarico, with opposite signs. With both flags at 1 and
      // quantity 5 they would cancel out, so 29 is skipped and the column gains 5. Positions 12
      // and 30 do the same on ProgrCaricoVal.
      if ((i == 29 && carico11) || (i == 30 && carico12)) continue;
      switch (i) {
        case 0: Aggiungi(TLottiSaldi, "Esistenza", k * d.Quantita); break;
        case 3: Aggiungi(TLottiSaldi, "RIQta", k * d.Quantita); break;
        case 4: Aggiungi(TLottiSaldi, "RIValore", k * d.Valore); break;
        case 11: case 15: Aggiungi(TLottiSaldi, "QtaCarico", k * d.Quantita); break;
        case 12: case 16: Aggiungi(TLottiSaldi, "ProgrCaricoVal", k * d.Valore); break;
        case 23: case 26: Aggiungi(TLottiSaldi, "QtaScarico", k * d.Quantita); break;
        case 24: case 27: Aggiungi(TLottiSaldi, "ProgrScaricoVal", k * d.Valore); break;
        // The minus is on top of the sign from TipoAgg: a flag of 1 lowers QtaCarico on posting
        // and raises it again when taken back.
        case 29: Aggiungi(TLottiSaldi, "QtaCarico", -k * d.Quantita); break;
        case 30: Aggiungi(TLottiSaldi, "ProgrCaricoVal", -k * d.Valore); break;
        // The date only moves forward, and taking a movement back does not restore the earlier
        // one. Flag 1 also needs a unit price other than zero; flag 2 does without it.
        case 6: {
          if (TipoAgg != 0) break;
          TXField* f = TLottiSaldi->FieldByName(QStringLiteral("DataUltCarico"));
          const DayNumber attuale = std::floor(FieldDay(f));
          if (attuale < dataDoc && ((k == 1 && conPrezzo) || k == 2)) f->SetAsDateTime(MidnightOf(dataDoc));
          break;
        }
        case 7:
          if (TipoAgg == 0 && k > 0 && conPrezzo) {
            TLottiSaldi->FieldByName(QStringLiteral("PrezzoUltCarico"))->SetAsFloat(prezzoUnitario);
          }
          break;
        default:
          break;
      }
    }
    if (FlTrattaDati) TLottiSaldi->Post();
    return true;
  } catch (const std::exception& e) {
    Avviso(TestoEccezioneMag(e));
    return false;
  }
}
