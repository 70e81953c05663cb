#include "erp/documents/BuiltRowsSupport.h"

#include <QDate>

#include "erp/accounting/DMI_BCge.h"
#include "erp/base/Amounts.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/SqlRowReader.h"
#include "erp/documents/DMI_SBas.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XFields.h"
#include "framework/data/XTable.h"

namespace builtrows {

bool TabellaPerTipo(int tipo, TabellaTipo& t) {
  struct R {
    int tipo;
    const char *kt, *tab, *kr, *q;
  };
  static const R righe[] = {
      {0, "KBolleCliT", "BolleCliRighe", "KBolleCliR", "Quantita"},
      {1, "KFattCliT", "FattureCliRighe", "KFattCliR", "Quantita"},
      {2, "KOrdiniCliT", "OrdiniCliRighe", "KOrdiniCliR", "QuantitaOrd"},
      {4, "KOfferteCliT", "OfferteCliRighe", "KOfferteCliR", "QuantitaOrd"},
      {6, "KVenditaDettT", "VenditeDettR", "KVenditaDettR", "Quantita"},
      {10, "KBolleForT", "BolleForRighe", "KBolleForR", "Quantita"},
      {11, "KFattForT", "FattureForRighe", "KFattForR", "Quantita"},
      {12, "KOrdiniForT", "OrdiniForRighe", "KOrdiniForR", "QuantitaOrd"},
      {13, "KFattAutT", "FattureAutRighe", "KFattAutR", "Quantita"},
      {21, "KFattureTT", "CLVFattureRighe", "KFattureTR", "Quantita"},
  };
  for (const R& r : righe) {
    if (r.tipo != tipo) continue;
    t = {r.tipo, QString::fromLatin1(r.kt), QString::fromLatin1(r.tab), QString::fromLatin1(r.kr),
         QString::fromLatin1(r.q)};
    return true;
  }
  return false;
}

QString NomeTabella(TDataSet* ds) {
  if (auto* ct = dynamic_cast<TXClientTable*>(ds)) return ct->XTableName();
  if (auto* tb = dynamic_cast<TXTable*>(ds)) return tb->TableName();
  return {};
}

int PrimoNumeroLibero(int base, QSet<int>& presi) {
  for (int n = base + 1; n <= base + 1024; ++n) {
    if (presi.contains(n)) continue;
    presi.insert(n);
    return n;
  }
  return -1;
}

namespace {
long double Numero(TDataSet* ds, const char* nome) {
  const TXField* f = ds->FindField(QString::fromLatin1(nome));
  return !f || f->IsNull() ? 0 : f->AsFloat();
}
int Intero(TDataSet* ds, const char* nome) { return sqlrows::FieldInt(ds, QString::fromLatin1(nome)); }
QString Testo(TDataSet* ds, const char* nome) { return sqlrows::FieldText(ds, QString::fromLatin1(nome)); }
}  // namespace

RigoProdotto LeggiRigoProdotto(TDataSet* righe, const TabellaTipo& t) {
  RigoProdotto r;
  r.chiave = sqlrows::FieldInt(righe, t.chiaveRigo);
  r.numOrdine = Intero(righe, "NumOrdine");
  r.idMagazzino = Intero(righe, "IdMagazzino");
  r.flStato = Intero(righe, "FlStato");
  r.idProdotto = Testo(righe, "IdProdotto");
  r.idUm = Testo(righe, "IdUm");
  r.idTipoImballaggio = Testo(righe, "IdTipoImballaggio");
  r.flTipoCostituzione = Intero(righe, "FlTipoCostituzione");
  const TXField* q = righe->FindField(t.quantita);
  r.quantita = !q || q->IsNull() ? 0 : q->AsFloat();
  r.fattConv = Numero(righe, "FattConvProd");
  r.pesoConai = Numero(righe, "PesoConai");
  r.quantitaOrd = Numero(righe, "QuantitaOrd");
  r.quantitaSpe = Numero(righe, "QuantitaSpe");
  r.importoNN = Numero(righe, "ImportoNN");
  r.importoSpedito = Numero(righe, "ImportoSpedito");
  r.controvaloreNN = Numero(righe, "ControvaloreNN");
  r.controvSpedito = Numero(righe, "ControvSpedito");
  r.haComp = righe->FindField(QStringLiteral("DataInizioComp")) != nullptr;
  if (r.haComp) {
    r.dataInizioComp = sqlrows::FieldDay(righe, QStringLiteral("DataInizioComp"));
    r.dataFineComp = sqlrows::FieldDay(righe, QStringLiteral("DataFineComp"));
  }
  return r;
}

void ScriviSeEsiste(TDataSet* ds, const QString& campo, const QVariant& valore) {
  if (TXField* f = ds->FindField(campo)) f->SetAsVariant(valore);
}

namespace {
void ScriviData(TDataSet* ds, const char* campo, DayNumber d) {
  TXField* f = ds->FindField(QString::fromLatin1(campo));
  if (!f) return;
  if (d > 0) f->SetAsDateTime(sqlrows::MidnightOf(d));
  else f->Clear();
}
}  // namespace

void AssegnaCompetenzaRigo(TDataSet* rigo, TDataSet* testa, int tipo, bool daProdotto, const RigoProdotto& prodotto) {
  if (tipo != 0 && tipo != 1 && tipo != 10 && tipo != 11 && tipo != 21) return;
  if (daProdotto) {
    ScriviData(rigo, "DataInizioComp", prodotto.dataInizioComp);
    ScriviData(rigo, "DataFineComp", prodotto.dataFineComp);
    return;
  }
  const DayNumber data = sqlrows::FieldDay(testa, QStringLiteral("DataDocumento"));
  if (XZT4Config && XZT4Config->GetBBAS11()->FlCompetenzaContDaIVAVen() && DMIBCge) {
    const DayNumber inizio = DMIBCge->AssegnaDataCompetenzaVendite(data, data, Intero(testa, "Anno"), Intero(testa, "Mese"));
    ScriviData(rigo, "DataInizioComp", inizio);
    ScriviData(rigo, "DataFineComp", FineMese(inizio));
    return;
  }
  if (!DMISBas) return;
  ScriviData(rigo, "DataInizioComp", DMISBas->DataCompetenzaDoc(0, data, testa));
  ScriviData(rigo, "DataFineComp", DMISBas->DataCompetenzaDoc(1, data, testa));
}

void ScriviNumeroSeEsiste(TDataSet* ds, const QString& campo, long double valore) {
  if (TXField* f = ds->FindField(campo)) f->SetAsFloat(valore);
}

void AssegnaSpedito(TDataSet* rigo, const RigoProdotto& p) {
  const TKFormati& f = FormatiApplicazione();
  const int decQ = f.GetDecimali(fnQuantita), decV = f.GetDecimali(fnValoreES), decL = f.GetDecimali(fnValoreIT);
  ScriviSeEsiste(rigo, QStringLiteral("FlStato"), p.flStato);
  ScriviNumeroSeEsiste(rigo, QStringLiteral("QuantitaSpe"), 0);
  if (ConfrontaValori(decQ, p.quantitaOrd, 0) != 0)
    ScriviNumeroSeEsiste(rigo, QStringLiteral("QuantitaSpe"),
                         ArrotondaValore(decQ, Numero(rigo, "QuantitaOrd") * p.quantitaSpe / p.quantitaOrd));
  if (ConfrontaValori(decV, p.importoNN, 0) != 0)
    ScriviNumeroSeEsiste(rigo, QStringLiteral("ImportoSpedito"),
                         ArrotondaValore(decV, Numero(rigo, "ImportoNN") * p.importoSpedito / p.importoNN));
  if (ConfrontaValori(decL, p.controvaloreNN, 0) != 0)
    ScriviNumeroSeEsiste(rigo, QStringLiteral("ControvSpedito"),
                         ArrotondaValore(decL, Numero(rigo, "ControvaloreNN") * p.controvSpedito / p.controvaloreNN));
}

}  // namespace builtrows
