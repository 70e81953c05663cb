// Stock parcels and project stock: one stock-movement row posted on (or
// taken back from) its parcel of PartiteMaga and its project row of
// EsistenzeProgetti.
#include <cmath>

#include "erp/base/Amounts.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/VatTables.h"
#include "erp/stock/DMI_BMag.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"

using namespace sqlrows;

namespace {

int Decimali(TFormatoNumero formato) { return FormatiApplicazione().GetDecimali(formato); }

long double Numero(TDataSet* ds, const char* nome) {
  const TXField* f = ds->FindField(QLatin1StringView(nome));
  return f ? f->AsFloat() : 0.0L;
}

void Somma(TDataSet* ds, const char* nome, long double delta, int decimali = -1) {
  TXField* f = ds->FieldByName(QLatin1StringView(nome));
  const long double v = f->AsFloat() + delta;
  f->SetAsFloat(decimali >= 0 ? ArrotondaValore(decimali, v) : v);
}

// Positions the causals' dataset on the row's causal (raises when missing).
void CercaCausale(TDataSet* DsCausMag, const QString& causale) {
  if (!DsCausMag->Active()) DsCausMag->Open();
  if (!DsCausMag->Locate(QStringLiteral("IdCausale"), causale)) {
    throw XException(QStringLiteral("Causale di magazzino <") + causale + QStringLiteral("> non trovata!"));
  }
}

QString TestoDi(const std::exception& e) {
  const auto* x = dynamic_cast<const XException*>(&e);
  return x ? x->Message() : QString::fromUtf8(e.what());
}

}  // namespace

bool TDMIBMag::AggiornaPartiteMagazzino(bool FlStorno, TDataSet* DsMovMag, TDataSet* DsCausMag, TDataSet* DsPartite,
                                        bool FlTrattaDati) {
  try {
    if (!DsMovMag || !DsCausMag || !DsPartite) throw XException(QStringLiteral("Dati del movimento di magazzino mancanti!"));
    CercaCausale(DsCausMag, FieldText(DsMovMag, QStringLiteral("IdCausale")));
    const int flPartita = FieldInt(DsCausMag, QStringLiteral("FlPartita"));
    const QString partita = FieldText(DsMovMag, QStringLiteral("Partita"));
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
        const DayNumber data = std::floor(FieldDay(DsMovMag, QStringLiteral("DataMovimento")));
        if (data != 0) DsPartite->FieldByName(QStringLiteral("DataInizio"))->SetAsDateTime(MidnightOf(data));
      } else {
        throw XException(QStringLiteral("Partita <") + partita + QStringLiteral("> - Prodotto <") + prodotto +
                         QStringLiteral("> non trovati "));
      }
    }
    if (flPartita == 1) {
      DsPartite->FieldByName(QStringLiteral("IdMagazzino"))->SetAsInteger(FieldInt(DsMovMag, QStringLiteral("IdMagazzino1")));
    }
    const long double q = Numero(DsMovMag, "Quantita") * (FlStorno ? -segno : segno);
    const int dec = Decimali(fnQuantita);
    if (segno > 0) {
      Somma(DsPartite, "QuantitaCarico", q, dec);
    } else {
      Somma(DsPartite, "QuantitaScarico", -q, dec);
    }
    if (FlTrattaDati) DsPartite->Post();
    return true;
  } catch (const std::exception& e) {
    Avviso(TestoDi(e));
    return false;
  }
}

bool TDMIBMag::AggiornaEsistenzeProgetti(bool FlStorno, TDataSet* DsMovMag, TDataSet* DsCausMag, TDataSet* DsEsistProg) {
  try {
    if (!DsMovMag || !DsCausMag || !DsEsistProg) throw XException(QStringLiteral("Dati del movimento di magazzino mancanti!"));
    const QString progetto = FieldText(DsMovMag, QStringLiteral("IdProgetto"));
    if (progetto.isEmpty() || !ConfigStore().GetSCOM01()->FlSaldiProgetto()) return true;
    CercaCausale(DsCausMag, FieldText(DsMovMag, QStringLiteral("IdCausale")));
    if (FieldInt(DsCausMag, QStringLiteral("FlGesProgetti")) == 0) return true;
    const QString prodotto = FieldText(DsMovMag, QStringLiteral("IdProdotto"));
    const int esercizio = FieldInt(DsMovMag, QStringLiteral("Esercizio"));
    if (!DsEsistProg->Active()) DsEsistProg->Open();
    if (DsEsistProg->Locate(QStringLiteral("IdProgetto;IdProdotto;Esercizio"),
                            QVariant(QVariantList{progetto, prodotto, esercizio}))) {
      DsEsistProg->Edit();
    } else {
      DsEsistProg->Append();
      DsEsistProg->FieldByName(QStringLiteral("IdProgetto"))->SetAsString(progetto);
      DsEsistProg->FieldByName(QStringLiteral("IdProdotto"))->SetAsString(prodotto);
      DsEsistProg->FieldByName(QStringLiteral("Esercizio"))->SetAsInteger(esercizio);
      DsEsistProg->FieldByName(QStringLiteral("IdMagazzino"))->SetAsInteger(FieldInt(DsMovMag, QStringLiteral("IdMagazzino1")));
    }
    const int s = FieldInt(DsCausMag, QStringLiteral("FlEsistenza"));
    if (s != 0) {
      const int m = FlStorno ? -s : s;
      const long double quantita = Numero(DsMovMag, "Quantita");
      const long double valore = Numero(DsMovMag, "Valore");
      Somma(DsEsistProg, "Esistenza", quantita * m);
      if (s == 1) {
        Somma(DsEsistProg, "QuantitaCarico", quantita * m);
        Somma(DsEsistProg, "ValoreCarico", valore * m);
        const long double prezzo = Numero(DsMovMag, "PrezzoMov");
        if (!FlStorno && ConfrontaValori(6, prezzo, 0) != 0) {
          DsEsistProg->FieldByName(QStringLiteral("PrezzoUltCarico"))->SetAsFloat(prezzo);
        }
        const long double qc = Numero(DsEsistProg, "QuantitaCarico");
        if (ConfrontaValori(Decimali(fnQuantita), qc, 0) != 0) {
          DsEsistProg->FieldByName(QStringLiteral("PrezzoMedio"))
              ->SetAsFloat(ArrotondaValore(Decimali(fnPrezzoIT), Numero(DsEsistProg, "ValoreCarico") / qc));
        }
      } else {
        Somma(DsEsistProg, "QuantitaScarico", -quantita * m);
        Somma(DsEsistProg, "ValoreScarico", -valore * m);
      }
    }
    DsEsistProg->Post();
    return true;
  } catch (const std::exception& e) {
    Avviso(TestoDi(e));
    return false;
  }
}
