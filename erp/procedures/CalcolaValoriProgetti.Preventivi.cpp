// The project valuation's estimate: estimated costs by price, standard cost
// or production structure, estimated revenues from the quotations, and the
// project's production cost sheet.
#include <QDate>
#include <QSqlQuery>
#include <QSqlRecord>

#include "erp/base/Amounts.h"

#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/VatTables.h"
#include "erp/procedures/CalcolaValoriProgetti.h"
#include "erp/procedures/DMI_SCom.h"
#include "erp/procedures/ProcedureHelpers.h"
#include "erp/procedures/ProcedureMessages.h"
#include "erp/procedures/ProcedureSql.h"
#include "erp/stock/DMI_BMag.h"
#include "erp/stock/DMI_SDba.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XSQLDataSet.h"
#include "framework/data/XTable.h"
#include "framework/data/XlkTable.h"

using namespace sqlrows;
using procedurehelpers::Magazzino;

namespace {

// Computes a project's estimated costs and revenues and adds them to the totals the run stores at
// its end. Cost rows with a technical sheet are valued through the production structure, the
// others by quantity times price; revenues come from queries of their own. When the detail option
// is on, these paths also write detail rows through ScriviDettaglioValore, numbered by the shared
// FMaxNumOrdine. The cost loop hands its current row to the production path in FRigaPrevCosti. A
// stored run replaces the project's earlier rows and saves a cost sheet for the structures it
// values; a temporary run does neither.
QString RiferimentoDoc(const SqlRow& r) {
  return r.Text(QStringLiteral("IdCausale")) + QLatin1Char('/') + QString::number(r.Int(QStringLiteral("Serie"))) +
         QLatin1Char('/') + QString::number(r.Int(QStringLiteral("Numero")));
}

// The detail row of an estimate's document row, on line `voce`, keyed by
// its `chiave`; the unit, quantity, price and value are the caller's.
ValoriProgettiD DettaglioPreventivo(const SqlRow& r, int costoRic, int voce, int tipoDoc, const char* chiave) {
  ValoriProgettiD d = DettaglioDaRigo(r, costoRic, voce, tipoDoc, chiave);
  d.RifDoc = RiferimentoDoc(r);
  return d;
}

// The estimated value line of a group (0, 3, 6, 9).
int VocePreventivo(int gruppo) { return 3 * gruppo; }

// Gives 0 when the base module or its product lookup is not there, or when the lookup returns no
// valid value. That 0 then goes into the price calculation as the standard cost.
long double CostoStandardArticolo(const QString& prodotto) {
  if (!DMIBase || !DMIBase->lkArticoli) return 0;
  const QVariant v =
      DMIBase->lkArticoli->Lookup(QStringLiteral("IdProdotto"), prodotto, QStringLiteral("CostoStandard"));
  return v.isValid() ? AmountOf(v) : 0;
}

}  // namespace

// Values the estimate rows one by one: through the production structure when a technical sheet
// exists for product, variant and document date, otherwise with the unit price from
// SDBA_CalcolaPrezzoDB. An exception raised here is caught by Calcola and ends the whole run.
void TXCalcolaValoriProgetti::CalcolaPreventivoCosti() {
  TDMISCom& m = M();
  TXDatabase& db = Db();
  if (!FFlTemporanea) {
    const QVariantMap id{{QStringLiteral("IdProgetto"), TextParam(FIdProgetto)}};
    // The sheet's rows are found through their headers, so they are deleted first; with the
    // headers gone the subquery would match nothing and the rows would stay behind.
    db.ExecSQL(QStringLiteral("DELETE FROM PRDValoriSKProgettoD WHERE KValoreSKT IN ( SELECT T.KValoreSKT FROM "
                              "PRDValoriSKProgettoT T WHERE T.IdProgetto = :IdProgetto )"),
               id);
    db.ExecSQL(QStringLiteral("DELETE FROM PRDValoriSKProgettoT WHERE IdProgetto = :IdProgetto"), id);
    CancellaDettagli(QStringLiteral("FlCostoRicavo = 0 AND FlVoce IN (0, 3, 6, 9)"));
  }
  // The numbering starts again now that the old rows are gone. The production path goes on with
  // the same counter, so the first detail row of either kind gets 1.
  FMaxNumOrdine = 0;

  QVariantMap p = ParametriLimiteData();
  // TipoOrigine is needed twice: its value here among the parameters, and its name and type in the
  // list below, from which the SQL Server text declares the variable.
  p.insert(QStringLiteral("TipoOrigine"), ConfigStore().GetSPRC01()->FlDatiValCostiPrev());
  const QString sql =
      TestoConLimiteData(m.qPrevCosti->CommandText(), {{QStringLiteral("TipoOrigine"), QStringLiteral("integer")}});
  const QList<SqlRow> righe = AllRows(db, sql, p);
  const auto* scom = ConfigStore().GetSCOM01();
  const bool dettaglio = DettaglioAttivo();
  for (const SqlRow& r : righe) {
    // CalcolaPreventivoDaProduzione takes no argument and reads its row from this field, so it
    // must be set before the call.
    FRigaPrevCosti = r;
    const QString prodotto = r.Text(QStringLiteral("IdProdotto"));
    const QString variante = r.Text(QStringLiteral("IdVariante"));
    const DayNumber data = r.Day(QStringLiteral("DataDocumento"));
    // A row with a technical sheet leaves the loop here whatever its load type and whatever the
    // valuation returns; it is not priced a second time below.
    if (m.EsisteSchedaTecnica(prodotto, variante, data)) {
      CalcolaPreventivoDaProduzione();
      continue;
    }
    // Load types of 14 and up belong to no group: no project cost.
    const int gruppo = GruppoTipoCarico(r.Int(QStringLiteral("FlTipoCarico")));
    if (gruppo < 0) continue;

    TCalcolaPrezzoDB c;
    Magazzino().InitCalcolaPrezzo(c);
    // Each group has its own configured way of pricing. The default branch can only be group 3,
    // since negative groups were skipped above.
    switch (gruppo) {
      case 0: c.TipoValore = scom->FlTipoValMatCP(); break;
      case 1: c.TipoValore = scom->FlTipoValManCP(); break;
      case 2: c.TipoValore = scom->FlTipoValLavCP(); break;
      default: c.TipoValore = scom->FlTipoValVarCP(); break;
    }
    c.IdMagazzino = 0;
    c.IdComponente = prodotto;
    c.IdVarianteComp = variante;
    c.IdStabilimento.clear();
    c.IdListino = scom->IdListinoPrev();
    c.DataElaborazione = data;
    c.CostoStandard = CostoStandardArticolo(prodotto);
    c.PrezzoVendita = 0;
    c.PercRic = 0;
    c.IdProgetto = FIdProgetto;
    // The call receives this variable to put the price in.
    long double prezzo = 0;
    SDBA_CalcolaPrezzoDB(c, prezzo, 0);

    const long double qtaDettaglio = r.Amount(QStringLiteral("Quantita"));
    // A detail quantity that is zero at the quantity decimals gives way to the ordered one. qtaDoc
    // stays in the document's unit for the detail row, while the copy in qta is converted for the
    // valuation.
    const long double qtaDoc = QuantitaZero(qtaDettaglio) ? r.Amount(QStringLiteral("QuantitaOrd")) : qtaDettaglio;
    long double qta = qtaDoc;
    if (!Magazzino().ConvQuantitaProdotto(prodotto, r.Text(QStringLiteral("IdUm")),
                                          r.Amount(QStringLiteral("FattConvProd")), qta, false))
      throw XException(proceduremsg::kQuantitaMaterialiNonConvertibile);
    // Rounding comes before the sum, so the rows priced here add up to what their detail rows
    // show: with two decimals, three rows of 3.333 add 3.33 each and make 9.99, not 10.00.
    const long double valore = Arrotonda(qta * prezzo);
    const int voce = VocePreventivo(gruppo);
    *Totale(voce, 0) += valore;
    if (!dettaglio) continue;
    FDatiValD = DettaglioPreventivo(r, 0, voce, r.Int(QStringLiteral("FlTipoDocumento")), "KRigo");
    FDatiValD.NumOrdine = ++FMaxNumOrdine;
    FDatiValD.IdUm = r.Text(QStringLiteral("IdUm"));
    FDatiValD.Qta = qtaDoc;
    FDatiValD.Prezzo = prezzo;
    FDatiValD.Valore = valore;
    ScriviDettaglioValore(FDatiValD);
  }
  // The field is emptied so that no row stays behind for a later call.
  FRigaPrevCosti = SqlRow();
}

// Adds one amount of a valued structure to an estimated cost total and, with the detail option on,
// writes its detail row. Type 0 goes to materials; for types 1 to 4 the configuration chooses the
// line, and an unknown type is ignored.
void TXCalcolaValoriProgetti::AssegnaValorePreventivo(TParamAssegnaValoriProduzione& Valore) {
  const auto* sprc = ConfigStore().GetSPRC01();
  int voce = 0;
  if (Valore.Tipo == 0) {
    voce = 0;
  } else {
    int scelta = 0;
    switch (Valore.Tipo) {
      case 1: scelta = sprc->FlCostoLavInternaRisorse(); break;
      case 2: scelta = sprc->FlCostoLavInternaOperatori(); break;
      case 3: scelta = sprc->FlCostoLavEsterna(); break;
      case 4: scelta = sprc->FlCostoProduzione(); break;
      default: return;
    }
    // 0 labour, 1 processing, 2 sundries; another choice adds nothing.
    if (scelta < 0 || scelta > 2) return;
    // The choice counts from labour, which is group 1, hence the added 1: choice 1 gives 3 * 2 =
    // 6, the processing line.
    voce = 3 * (scelta + 1);
  }
  *Totale(voce, 0) += Valore.Importo;
  if (!DettaglioAttivo()) return;
  FDatiValD = DettaglioPreventivo(Valore.Riga, 0, voce, Valore.Riga.Int(QStringLiteral("FlTipoDocumento")), "KRigo");
  // This continues the count of the priced rows, so both kinds of cost rows form one sequence.
  FDatiValD.NumOrdine = ++FMaxNumOrdine;
  Valore.Riempie(FDatiValD);
  ScriviDettaglioValore(FDatiValD);
}

// Takes the first column of the first row the query returns for product, variant and project. With
// no row the answer is 0, which the valuation receives as the alternative.
int TXCalcolaValoriProgetti::TrovaAlternativaProgetto(const QString& IdProdotto, const QString& IdVariante) {
  const auto r = FirstRowValues(Db(), M().XSQLTrovaAlternativa->CommandText(),
                                {{QStringLiteral("IdProdotto"), TextParam(IdProdotto)},
                                 {QStringLiteral("IdVariante"), TextParam(IdVariante)},
                                 {QStringLiteral("IdProgetto"), TextParam(FIdProgetto)}});
  return r && !r->isEmpty() ? IntOf(r->first()) : 0;
}

// Has DMISDba value the row's production structure into the local work table, then reads that
// table back with grouped queries and passes the amounts to AssegnaValorePreventivo. It works on
// the row left in FRigaPrevCosti by the cost loop. In stored mode it finally saves the valuation
// as a cost sheet.
void TXCalcolaValoriProgetti::CalcolaPreventivoDaProduzione() {
  TDMISCom& m = M();
  const SqlRow r = FRigaPrevCosti;
  const QString prodotto = r.Text(QStringLiteral("IdProdotto"));
  const QString variante = r.Text(QStringLiteral("IdVariante"));
  const int alternativa = TrovaAlternativaProgetto(prodotto, variante);

  const long double qtaDettaglio = r.Amount(QStringLiteral("Quantita"));
  long double Q = QuantitaZero(qtaDettaglio) ? r.Amount(QStringLiteral("QuantitaOrd")) : qtaDettaglio;
  // The work table is shared with the previous row's valuation, and SalvaValoriSchedaProgetto
  // leaves it open, so it is closed before being filled again.
  if (m.tDatiValSK->Active()) m.tDatiValSK->Close();
  if (!Magazzino().ConvQuantitaProdotto(prodotto, r.Text(QStringLiteral("IdUm")),
                                        r.Amount(QStringLiteral("FattConvProd")), Q, false))
    throw XException(
        QStringLiteral("Impossibile convertire quantità del documento per calcolo costo materiali da produzione"));
  // Q is a divisor further down. A quantity that is zero at six decimals becomes 1, so the
  // structure is valued for one unit and the price equals the amount.
  if (ConfrontaValori(6, Q, 0) == 0) Q = 1;

  TValorizzaDB_Parametri v;
  InitValorizzaDBParametri(v);
  // From and to are the same, which narrows the range to this one product; variant and alternative
  // are set likewise.
  v.IdProdottoDa = v.IdProdottoA = prodotto;
  v.IdVarianteDa = v.IdVarianteA = variante;
  v.IdAlternativaDa = v.IdAlternativaA = alternativa;
  v.IdListino.clear();
  v.FlTipoValore = 5;
  v.DataElaborazione = r.Day(QStringLiteral("DataDocumento"));
  v.tDati = m.tDatiValSK;
  v.IdLavorante.clear();
  v.LivelloVal = 0;
  v.ValScalare = ConfigStore().GetSPRC01()->FlTipoValSL();
  v.ValInterna = false;
  v.Prezzo = 0;
  v.QtaSvl = Q;
  v.FlUsaLottoProd = false;
  v.TipoElemento = tdbiSemilavorato;
  v.IdProgetto = FIdProgetto;
  if (!DMISDba) throw XException(QStringLiteral("Modulo di valorizzazione distinte non disponibile"));
  // Both calls take the same parameters; a configured value of 1 or more selects the scalar
  // valuation.
  const bool valorizzata =
      v.ValScalare < 1 ? DMISDba->ValorizzaDistinta(v, true) : DMISDba->ValorizzaDistintaScalare(v, true);
  // Without a valuation the row adds no total, no detail row and no cost sheet, and the cost loop
  // goes on with the next one.
  if (!valorizzata) return;

  TXDatabase& locale = m.DatabaseLocale();
  auto assegna = [&](int tipo, long double qta, long double prezzo, long double importo, const QString& um) {
    TParamAssegnaValoriProduzione a{tipo, qta, prezzo, importo, um, m.qPrevCosti, r};
    AssegnaValorePreventivo(a);
  };
  // Runs the text on the local database, where the work table lives, and not on Db(). The rows are
  // copied out in full, so the query is finished before assegna starts writing; columns are then
  // read by position.
  auto leggi = [&](const QString& sql) {
    m.XSQLTmpAppo->SetCommandText(sql);
    QList<QVariantList> out;
    QSqlQuery q = locale.ExecSQL(sql);
    while (q.next()) {
      QVariantList riga;
      for (int i = 0; i < q.record().count(); ++i) riga << q.value(i);
      out << riga;
    }
    return out;
  };

  // Materials: the components' sum or the valuation's raw-material total.
  const QString sqlMateriali =
      ConfigStore().GetSPRB02()->FlValCostiPreventivi() == 1
          ? QStringLiteral(
                "SELECT SUM( Importo ) FROM T_VALDBProgettiPRD WHERE FlDistinta = 0 AND Livello <> 0 AND "
                "IdRigo <> '' AND TipoRecord NOT IN (1, 11, 2, 12)")
          : QStringLiteral(
                "SELECT Importo FROM T_VALDBProgettiPRD WHERE Livello = 0 AND FlFormato = 2 AND TipoRecord = 9 "
                "AND FlTipoCosto = 0 ");
  const QList<QVariantList> materiali = leggi(sqlMateriali);
  // The SUM form returns one row even when nothing matches, while the other form may return none.
  if (!materiali.isEmpty()) {
    const long double V = AmountOf(materiali.first().value(0));
    // The price is worked back from the amount, and only the price is rounded: with two price
    // decimals, 100 over 3 units gives 33.33, and the value stays 100.
    const long double prezzo = ArrotondaPrezzo(V / Q);
    if (!ValoreZero(V)) assegna(0, Q, prezzo, V, r.Text(QStringLiteral("IdUm")));
  }
  // Resources, operators, external work: their hours and amounts by unit.
  const QString base = QStringLiteral(
      "SELECT IdUmRigo, SUM(Quantita), SUM(Importo) FROM T_VALDBProgettiPRD WHERE Livello = 0 AND FlFormato = 1 AND "
      "TipoRecord IN ( 1, 11 ) AND %1 GROUP BY IdUmRigo");
  // Cost types 1 and 3 count together as resources, 2 as operators and 4 as external work.
  // SalvaValoriSchedaProgetto splits its totals by the same codes, so a change here belongs there
  // too.
  const std::pair<int, const char*> fasi[] = {
      {1, "FlTipoCosto IN (1, 3)"}, {2, "FlTipoCosto = 2"}, {3, "FlTipoCosto = 4"}};
  for (const auto& [tipo, condizione] : fasi) {
    // Grouping by unit gives one amount per unit of measure, so quantities in different units are
    // not added together.
    for (const QVariantList& g : leggi(base.arg(QLatin1String(condizione)))) {
      const long double Qr = AmountOf(g.value(1));
      const long double V = AmountOf(g.value(2));
      // An amount without quantity still counts; its price becomes 0 instead of a division by
      // zero.
      const long double prezzo = QuantitaZero(Qr) ? 0 : ArrotondaPrezzo(V / Qr);
      if (!ValoreZero(V)) assegna(tipo, Qr, prezzo, V, TextOf(g.value(0)));
    }
  }
  // Production costs.
  for (const QVariantList& g : leggi(QStringLiteral(
           "SELECT IdUmRigo, SUM(Quantita), SUM(Importo) FROM t_ValDBProgettiPRD WHERE FlFormato = 1 AND "
           "TipoRecord IN ( 2, 12 ) AND FlTipoCosto = 1 GROUP BY IdUmRigo"))) {
    const long double V = AmountOf(g.value(2));
    // These costs are spread over the quantity of the product, Q, and not over the group's own
    // summed quantity in column 1.
    const long double prezzo = ArrotondaPrezzo(V / Q);
    if (!ValoreZero(V)) assegna(4, Q, prezzo, V, TextOf(g.value(0)));
  }
  // A temporary run must leave the stored sheets alone, just as it did not delete them at the
  // start.
  if (!FFlTemporanea) SalvaValoriSchedaProgetto(v);
}

// Saves the valuation in the work table as one header with its rows. A single pass over the
// records builds the header's totals and copies the rows. Nothing is saved when tDati is not a
// TXTable or holds no records.
void TXCalcolaValoriProgetti::SalvaValoriSchedaProgetto(TValorizzaDB_Parametri& ParamValor) {
  TDMISCom& m = M();
  auto* dati = dynamic_cast<TXTable*>(ParamValor.tDati);
  if (!dati) return;
  // Closing and opening again makes the table show what the valuation has just written.
  if (dati->Active()) dati->Close();
  dati->Open();
  if (dati->IsEmpty()) return;
  const bool preventivi = ConfigStore().GetSPRB02()->FlValCostiPreventivi() == 1;

  TXClientTable* testa = m.TRSPRDValoriSKProgettoT;
  TXClientTable* righe = m.TRSPRDValoriSKProgettoD;
  // A pending edit is dropped before the reopening, so a half-filled record is not carried into
  // this sheet.
  testa->Cancel();
  RiapriDataSet(testa);
  righe->Cancel();
  RiapriDataSet(righe);
  testa->Append();
  // The key is read straight after Append because the rows need it before the header is posted;
  // the dataset must have assigned it by then.
  const int chiave = testa->FieldByName(QStringLiteral("KValoreSKT"))->AsInteger();

  long double materiali = 0, risorse = 0, operatori = 0, lavorazioni = 0, costiProd = 0;
  bool materialiTotale = false;
  auto intero = [&](const char* nome) { return InteroCampoObbligatorio(dati, nome); };
  for (dati->First(); !dati->Eof(); dati->Next()) {
    const int livello = intero("Livello");
    const int tipoRecord = intero("TipoRecord");
    const int formato = intero("FlFormato");
    const int tipoCosto = intero("FlTipoCosto");
    const long double importo = dati->FieldByName(QStringLiteral("Importo"))->AsFloat();
    // Without the components' sum option, type 0 records deeper than level 1 are neither totalled
    // nor copied.
    if (tipoRecord == 0 && livello > 1 && !preventivi) continue;
    if (preventivi) {
      // With the option on, materials are the sum of the type 0 components below the top level
      // that carry a row key and are not themselves structures.
      if (intero("FlDistinta") == 0 && livello != 0 &&
          !dati->FieldByName(QStringLiteral("IdRigo"))->AsString().isEmpty() && tipoRecord == 0)
        materiali += importo;
    } else if (!materialiTotale && livello == 0 && formato == 2 && tipoRecord == 9 && tipoCosto == 0) {
      // The first matching total record wins; the flag keeps later ones from replacing it.
      materiali = importo;
      materialiTotale = true;
    }
    if (livello == 0 && formato == 1 && (tipoRecord == 1 || tipoRecord == 11)) {
      if (tipoCosto == 1 || tipoCosto == 3)
        risorse += importo;
      else if (tipoCosto == 2)
        operatori += importo;
      else if (tipoCosto == 4)
        lavorazioni += importo;
    }
    // As in the query for production costs, the level is not tested here.
    if (formato == 1 && (tipoRecord == 2 || tipoRecord == 12) && tipoCosto == 1) costiProd += importo;
    // Types 11 and up have already counted in the totals above but are not copied: a type 12
    // record with cost type 1 adds to costiProd and stops here.
    if (tipoRecord >= 11) continue;
    righe->Append();
    CopiaCampiRecord(righe, dati, 0, 0, false);
    // Set after the copy, so that a value copied from the work table cannot replace the link to
    // the header.
    righe->FieldByName(QStringLiteral("KValoreSKT"))->SetAsInteger(chiave);
    righe->Post();
  }

  auto campo = [&](const char* nome) { return testa->FieldByName(QLatin1String(nome)); };
  campo("IdProgetto")->SetAsString(FIdProgetto);
  campo("IdProdotto")->SetAsString(ParamValor.IdProdottoDa);
  campo("IdVariante")->SetAsString(ParamValor.IdVarianteDa);
  campo("IdAlternativa")->SetAsString(QString::number(ParamValor.IdAlternativaDa));
  campo("Quantita")->SetAsFloat(ParamValor.QtaSvl);
  // The sums are rounded once, here, and not record by record.
  campo("TotMateriali")->SetAsFloat(Arrotonda(materiali));
  campo("TotRisorse")->SetAsFloat(Arrotonda(risorse));
  campo("TotOperatori")->SetAsFloat(Arrotonda(operatori));
  campo("TotLavorazioni")->SetAsFloat(Arrotonda(lavorazioni));
  campo("TotCostiProd")->SetAsFloat(Arrotonda(costiProd));
  campo("DataValorizzazione")->SetAsVariant(QDateTime(DatiUtenteCorrente().Data, QTime()));
  testa->Post();
}

// Takes the revenue totals from one query and the detail rows from another, both with the same
// date limit. Rows whose load type has no group are left out of both.
void TXCalcolaValoriProgetti::CalcolaPreventivoRicavi() {
  TDMISCom& m = M();
  CancellaDettagli(QStringLiteral("FlCostoRicavo = 1 AND FlVoce IN (0, 3, 6, 9)"));
  // Revenue rows are numbered apart from the cost rows, again from 1.
  FMaxNumOrdine = 0;
  const QVariantMap p = ParametriLimiteData();
  for (const SqlRow& r : AllRows(Db(), TestoConLimiteData(m.qPrevRicavi->CommandText()), p)) {
    const int gruppo = GruppoTipoCarico(r.Int(QStringLiteral("FlTipoCarico")));
    if (gruppo < 0) continue;
    *Totale(VocePreventivo(gruppo), 1) += r.Amount(QStringLiteral("Totale"));
  }
  // The amounts were added as read, so the rounding falls on the four totals, even when no detail
  // is written.
  FTMaterialiPR = Arrotonda(FTMaterialiPR);
  FTManodoperaPR = Arrotonda(FTManodoperaPR);
  FTLavorazioniPR = Arrotonda(FTLavorazioniPR);
  FTVariePR = Arrotonda(FTVariePR);
  if (!DettaglioAttivo()) return;
  for (const SqlRow& r : AllRows(Db(), TestoConLimiteData(m.qPrevRicaviValD->CommandText()), p)) {
    const int gruppo = GruppoTipoCarico(r.Int(QStringLiteral("FlTipoCarico")));
    if (gruppo < 0) continue;
    const long double qtaDettaglio = r.Amount(QStringLiteral("Quantita"));
    FDatiValD = DettaglioPreventivo(r, 1, VocePreventivo(gruppo), 4, "KOfferteCliR");
    FDatiValD.NumOrdine = ++FMaxNumOrdine;
    FDatiValD.IdUm = r.Text(QStringLiteral("IdUm"));
    // The same fallback as for costs: the ordered quantity stands in for a zero one. No conversion
    // is needed, as price and value are taken from the row.
    FDatiValD.Qta = QuantitaZero(qtaDettaglio) ? r.Amount(QStringLiteral("QuantitaOrd")) : qtaDettaglio;
    FDatiValD.Prezzo = r.Amount(QStringLiteral("Prezzo"));
    FDatiValD.Valore = r.Amount(QStringLiteral("ControValoreNN"));
    ScriviDettaglioValore(FDatiValD);
  }
}
