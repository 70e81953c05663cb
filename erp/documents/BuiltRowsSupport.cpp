/*
 * Rows built from a product row have to follow it, so the document type is first turned into table
 * and key names that the SQL and the field reads share. While rows are being generated, the
 * product row is read once into a RigoProdotto, and that record then feeds the writers of dates
 * and shipped figures. Later changes of fulfilment go by SQL straight to the stored rows, in the
 * same proportions. Nothing is kept here between calls: the state lives in the datasets and
 * databases passed in, while formats, configuration and two data modules come from globals.
 */
#include "erp/documents/BuiltRowsSupport.h"

#include <QDate>
#include <QSqlQuery>

#include "erp/accounting/DMI_BCge.h"
#include "erp/base/Amounts.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/SqlRowReader.h"
#include "erp/documents/DMI_SBas.h"
#include "erp/documents/DocumentHelpers.h"
#include "erp/documents/ProtocolRowLock.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XTable.h"

namespace builtrows {

using sqlrows::AllRows;
using sqlrows::DecimalText;
using sqlrows::FirstRow;

// Opens no transaction itself, so rows already updated when a later statement raises are undone
// only if the caller holds one. tabellaLegami and colonnaRigo are joined into the SQL as they come
// and must be fixed names, not input.
int AggiornaRigheCollegate(TXDatabase& db, const QString& tabellaLegami, const QString& colonnaRigo, int TipoDoc,
                           int KRigo, const QString& CampoStato, int ValoreStato, long double QtaSpe,
                           long double ImpSpe, long double CValSpe, long double QtaSal) {
  // The state column is a name in the statement: only the one column
  // the fulfilment updates use is accepted.
  if (CampoStato.compare(QLatin1String("FlStato"), Qt::CaseInsensitive) != 0)
    throw XException(QStringLiteral("Campo stato non valido <%1>").arg(CampoStato));
  TabellaTipo t;
  if (!TabellaPerTipo(TipoDoc, t)) throw XException(QStringLiteral("Tipo documento %1 non valido").arg(TipoDoc));
  // These are the types whose quantity column in TabellaPerTipo is QuantitaOrd; they take one
  // UPDATE per built row because each row's figures differ.
  if (TipoDoc == 2 || TipoDoc == 4 || TipoDoc == 12) {
    const auto prodotto = FirstRow(db,
                                   QStringLiteral("SELECT QuantitaOrd, ImportoNN, ControvaloreNN FROM ") + t.tabella +
                                       QStringLiteral(" WHERE ") + t.chiaveRigo + QStringLiteral(" = :KRigo"),
                                   {{QStringLiteral("KRigo"), KRigo}});
    // A missing product row counts as three zero bases: the linked rows still get the new state,
    // with all their figures set to 0.
    const long double q0 = prodotto ? prodotto->Amount(QStringLiteral("QuantitaOrd")) : 0;
    const long double i0 = prodotto ? prodotto->Amount(QStringLiteral("ImportoNN")) : 0;
    const long double c0 = prodotto ? prodotto->Amount(QStringLiteral("ControvaloreNN")) : 0;
    const TKFormati& f = FormatiApplicazione();
    const int decQ = f.GetDecimali(fnQuantita), decV = f.GetDecimali(fnValoreES), decL = f.GetDecimali(fnValoreIT);
    // Declared outside the loop, yet nothing leaks from one row to the next: the bases are the
    // same on each pass, so a figure whose base is zero stays 0 for all rows.
    long double q = 0, i = 0, c = 0, s = 0;
    int aggiornate = 0;
    for (const auto& r : AllRows(db,
                                 QStringLiteral("SELECT R.") + t.chiaveRigo +
                                     QStringLiteral(" AS Chiave, R.QuantitaOrd, R.ImportoNN, R.ControvaloreNN FROM ") +
                                     tabellaLegami + QStringLiteral(" D INNER JOIN ") + t.tabella +
                                     QStringLiteral(" R ON R.") + t.chiaveRigo + QStringLiteral(" = D.") + colonnaRigo +
                                     QStringLiteral(" WHERE D.FlTipoDocumento = :Tipo AND D.KRigoDoc = :KRigo "
                                                    "ORDER BY 1"),
                                 {{QStringLiteral("Tipo"), TipoDoc}, {QStringLiteral("KRigo"), KRigo}})) {
      if (ConfrontaValori(decQ, q0, 0) != 0) {
        // With 10 ordered on the product row and 4 shipped, a built row of 5 gets 5 * 4 / 10 = 2
        // shipped; a remainder of 6 gives it 3. Multiplying before dividing leaves the rounding to
        // the last step.
        q = ArrotondaValore(decQ, r.Amount(QStringLiteral("QuantitaOrd")) * QtaSpe / q0);
        // State 2 forces the remainder to 0 whatever QtaSal says.
        s = ValoreStato == 2 ? 0 : ArrotondaValore(decQ, r.Amount(QStringLiteral("QuantitaOrd")) * QtaSal / q0);
      }
      if (ConfrontaValori(decV, i0, 0) != 0)
        i = ArrotondaValore(decV, r.Amount(QStringLiteral("ImportoNN")) * ImpSpe / i0);
      if (ConfrontaValori(decL, c0, 0) != 0)
        c = ArrotondaValore(decL, r.Amount(QStringLiteral("ControvaloreNN")) * CValSpe / c0);
      QSqlQuery u = db.ExecSQL(QStringLiteral("UPDATE ") + t.tabella +
                                   QStringLiteral(" SET FlStato = :Stato, QuantitaSpe = :Q, ImportoSpedito = :I, "
                                                  "ControvSpedito = :C, QuantitaSal = :S WHERE ") +
                                   t.chiaveRigo + QStringLiteral(" = :Chiave"),
                               {{QStringLiteral("Stato"), ValoreStato},
                                {QStringLiteral("Q"), DecimalText(q)},
                                {QStringLiteral("I"), DecimalText(i)},
                                {QStringLiteral("C"), DecimalText(c)},
                                {QStringLiteral("S"), DecimalText(s)},
                                {QStringLiteral("Chiave"), r.Int(QStringLiteral("Chiave"))}});
      // Overwritten on each pass, not summed: three linked rows updated one by one answer 1, and
      // no linked row answers 0. Qt gives -1 when the count cannot be determined, which ends the
      // loop with that value.
      aggiornate = u.numRowsAffected();
      if (aggiornate < 0) break;
    }
    return aggiornate;
  }
  // The state is the same for all linked rows, so one statement covers them; the quantity and
  // amount arguments are not used for these types.
  QSqlQuery u = db.ExecSQL(
      QStringLiteral("UPDATE ") + t.tabella + QStringLiteral(" SET FlStato = :Stato WHERE EXISTS ( SELECT 1 FROM ") +
          tabellaLegami + QStringLiteral(" D WHERE D.") + colonnaRigo + QStringLiteral(" = ") + t.tabella +
          QStringLiteral(".") + t.chiaveRigo +
          QStringLiteral(" AND D.FlTipoDocumento = :Tipo AND D.KRigoDoc = :KRigo )"),
      {{QStringLiteral("Stato"), ValoreStato}, {QStringLiteral("Tipo"), TipoDoc}, {QStringLiteral("KRigo"), KRigo}});
  return u.numRowsAffected();
}

// On false t is left as it was, so the caller must test the answer before using the names.
bool TabellaPerTipo(int tipo, TabellaTipo& t) {
  struct R {
    int tipo;
    const char *kt, *tab, *kr, *q;
  };
  // A type added here is also accepted by AggiornaRigheCollegate, where it gets the state only
  // unless the list of types there is extended too.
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

// A null dataset also gives an empty name, since a dynamic_cast of null yields null. Callers that
// put the name into SQL must check for that first.
QString NomeTabella(TDataSet* ds) {
  if (auto* ct = dynamic_cast<TXClientTable*>(ds)) return ct->XTableName();
  if (auto* tb = dynamic_cast<TXTable*>(ds)) return tb->TableName();
  return {};
}

// The number is reserved in the caller's set at once: with base 10 and 11 and 12 taken the answer
// is 13, and the next call with the same set gives 14. Passing a copy of the set would hand out 13
// twice.
int PrimoNumeroLibero(int base, QSet<int>& presi) {
  for (int n = base + 1; n <= base + 1024; ++n) {
    if (presi.contains(n)) continue;
    presi.insert(n);
    return n;
  }
  return -1;
}

namespace {}  // namespace

// Reads the current record without moving the cursor, so the caller must already stand on the
// product row.
RigoProdotto LeggiRigoProdotto(TDataSet* righe, const TabellaTipo& t) {
  RigoProdotto r;
  r.chiave = InteroCampo(righe, t.chiaveRigo);
  r.numOrdine = InteroCampo(righe, "NumOrdine");
  r.idMagazzino = InteroCampo(righe, "IdMagazzino");
  r.flStato = InteroCampo(righe, "FlStato");
  r.idProdotto = TestoCampo(righe, "IdProdotto");
  r.idUm = TestoCampo(righe, "IdUm");
  r.idTipoImballaggio = TestoCampo(righe, "IdTipoImballaggio");
  r.flTipoCostituzione = InteroCampo(righe, "FlTipoCostituzione");
  // The column name depends on the type (Quantita or QuantitaOrd); a missing or null field counts
  // as 0.
  const TXField* q = righe->FindField(t.quantita);
  r.quantita = !q || q->IsNull() ? 0 : q->AsFloat();
  r.fattConv = NumeroCampo(righe, "FattConvProd");
  r.pesoConai = NumeroCampo(righe, "PesoConai");
  r.quantitaOrd = NumeroCampo(righe, "QuantitaOrd");
  r.quantitaSpe = NumeroCampo(righe, "QuantitaSpe");
  r.importoNN = NumeroCampo(righe, "ImportoNN");
  r.importoSpedito = NumeroCampo(righe, "ImportoSpedito");
  r.controvaloreNN = NumeroCampo(righe, "ControvaloreNN");
  r.controvSpedito = NumeroCampo(righe, "ControvSpedito");
  // Tells whether the column exists, not whether it holds a date. Without it both days stay 0,
  // which ScriviData later writes as null.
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
// Day 0 or below clears the field, so a date already in the row does not survive when there is
// none to write.
void ScriviData(TDataSet* ds, const char* campo, DayNumber d) {
  TXField* f = ds->FindField(QLatin1StringView(campo));
  if (!f) return;
  if (d > 0)
    f->SetAsDateTime(sqlrows::MidnightOf(d));
  else
    f->Clear();
}
}  // namespace

// For the other types the row is left untouched. The sources are tried in order and the first that
// applies writes both dates.
void AssegnaCompetenzaRigo(TDataSet* rigo, TDataSet* testa, int tipo, bool daProdotto, const RigoProdotto& prodotto) {
  if (tipo != 0 && tipo != 1 && tipo != 10 && tipo != 11 && tipo != 21) return;
  if (daProdotto) {
    ScriviData(rigo, "DataInizioComp", prodotto.dataInizioComp);
    ScriviData(rigo, "DataFineComp", prodotto.dataFineComp);
    return;
  }
  const DayNumber data = sqlrows::FieldDay(testa, QStringLiteral("DataDocumento"));
  // Without the configuration or the DMIBCge module the choice falls through to the document date
  // below.
  if (XZT4Config && XZT4Config->GetBBAS11()->FlCompetenzaContDaIVAVen() && DMIBCge) {
    const DayNumber inizio =
        DMIBCge->AssegnaDataCompetenzaVendite(data, data, InteroCampo(testa, "Anno"), InteroCampo(testa, "Mese"));
    ScriviData(rigo, "DataInizioComp", inizio);
    ScriviData(rigo, "DataFineComp", FineMese(inizio));
    return;
  }
  // Here the dates already in the row stay as they are, rather than being cleared.
  if (!DMISBas) return;
  ScriviData(rigo, "DataInizioComp", DMISBas->DataCompetenzaDoc(0, data, testa));
  ScriviData(rigo, "DataFineComp", DMISBas->DataCompetenzaDoc(1, data, testa));
}

// Separate from ScriviSeEsiste because QVariant has no constructor taking a long double.
void ScriviNumeroSeEsiste(TDataSet* ds, const QString& campo, long double valore) {
  if (TXField* f = ds->FindField(campo)) f->SetAsFloat(valore);
}

// Call it once the built row's own QuantitaOrd, ImportoNN and ControvaloreNN are filled in, as
// they are the factors. If the product row has 25 shipped of an amount of 100, a built row of 40
// gets 40 * 25 / 100 = 10.
void AssegnaSpedito(TDataSet* rigo, const RigoProdotto& p) {
  const TKFormati& f = FormatiApplicazione();
  const int decQ = f.GetDecimali(fnQuantita), decV = f.GetDecimali(fnValoreES), decL = f.GetDecimali(fnValoreIT);
  ScriviSeEsiste(rigo, QStringLiteral("FlStato"), p.flStato);
  // Only the quantity is reset beforehand; with a zero base the two shipped amounts keep what the
  // row already holds.
  ScriviNumeroSeEsiste(rigo, QStringLiteral("QuantitaSpe"), 0);
  if (ConfrontaValori(decQ, p.quantitaOrd, 0) != 0)
    ScriviNumeroSeEsiste(rigo, QStringLiteral("QuantitaSpe"),
                         ArrotondaValore(decQ, NumeroCampo(rigo, "QuantitaOrd") * p.quantitaSpe / p.quantitaOrd));
  if (ConfrontaValori(decV, p.importoNN, 0) != 0)
    ScriviNumeroSeEsiste(rigo, QStringLiteral("ImportoSpedito"),
                         ArrotondaValore(decV, NumeroCampo(rigo, "ImportoNN") * p.importoSpedito / p.importoNN));
  if (ConfrontaValori(decL, p.controvaloreNN, 0) != 0)
    ScriviNumeroSeEsiste(
        rigo, QStringLiteral("ControvSpedito"),
        ArrotondaValore(decL, NumeroCampo(rigo, "ControvaloreNN") * p.controvSpedito / p.controvaloreNN));
}

void EliminaRigheCostruite(TDataSet* dati, const QString& campoChiave, TDataSet* righeApp, const TabellaTipo& t,
                           int TipoDoc) {
  if (!dati->Active()) dati->Open();
  dati->First();
  while (!dati->Eof()) {
    // The key has to be read before the list record is deleted at the end of the pass.
    const int chiave = InteroCampo(dati, campoChiave);
    // Locate must come first, because the Stato read after it belongs to the row it has just
    // found. A row already at 3 stays marked, and a key no longer found only drops out of the
    // list.
    if (righeApp->Locate(t.chiaveRigo, chiave) && InteroCampo(righeApp, QStringLiteral("Stato")) != 3) {
      if (TipoDoc != 6 && InteroCampo(righeApp, QStringLiteral("Stato")) < 2) {
        righeApp->Edit();
        righeApp->FieldByName(QStringLiteral("Stato"))->SetAsInteger(3);
        righeApp->Post();
      } else {
        righeApp->Delete();
      }
    }
    dati->Delete();
    // Each pass removes one record and starts again from the first, so the loop ends when the list
    // is empty.
    dati->First();
  }
}

QSet<int> NumeriRigoPresi(bool FlGenera, int TipoDoc, const TabellaTipo& t, TDataSet* testaDoc, TDataSet* righeDoc,
                          TDataSet* righeApp, const std::function<TXDatabase&()>& locale, TXDatabase& ditta) {
  QSet<int> presi;
  if (!FlGenera && TipoDoc == 6) {
    // This walk leaves righeApp at its end; a caller that needs its position must restore it.
    for (righeApp->First(); !righeApp->Eof(); righeApp->Next())
      presi.insert(InteroCampo(righeApp, QStringLiteral("NumOrdine")));
  } else if (!FlGenera) {
    const QString tabella = NomeTabella(righeDoc);
    if (tabella.isEmpty())
      throw XException(QStringLiteral("Oggetto tRigheDoc non corretto: impossibile determinare nome tabella"));
    // No filter on the document: every row in that local table counts as taken.
    for (const auto& r :
         AllRows(locale(), QStringLiteral("SELECT NumOrdine FROM ") + tabella + QStringLiteral(" ORDER BY 1")))
      presi.insert(r.Int(QStringLiteral("NumOrdine")));
  } else if (TXDatabase* db = ConnessioneDataSet(righeApp); db && db == &ditta) {
    // Reached only when righeApp works on the very connection object passed as ditta. On another
    // connection the set stays empty, and numbering starts at base + 1.
    const QString tabella = NomeTabella(righeApp);
    if (tabella.isEmpty())
      throw XException(QStringLiteral("Oggetto tabella non corretto: impossibile determinare nome tabella"));
    for (const auto& r : AllRows(*db,
                                 QStringLiteral("SELECT NumOrdine FROM ") + tabella + QStringLiteral(" WHERE ") +
                                     t.chiaveTesta + QStringLiteral(" = :KTesta"),
                                 {{QStringLiteral("KTesta"), InteroCampo(testaDoc, t.chiaveTesta)}}))
      presi.insert(r.Int(QStringLiteral("NumOrdine")));
  }
  return presi;
}

}  // namespace builtrows
