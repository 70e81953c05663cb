// TDMISBas: the automatic expenses of a sales document (which apply, their
// value, the header fields they fill, the old expense rows they replace) and
// the package count of a partly fulfilled row.
#include "erp/documents/DMI_SBas.h"

#include "erp/base/Amounts.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/SqlRowReader.h"
#include "erp/documents/BuiltRowsSupport.h"
#include "erp/documents/DocumentExpenses.h"
#include "erp/documents/DocumentHelpers.h"
#include "erp/documents/DocumentRowAmounts.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XSQLDataSet.h"

using namespace sqlrows;
using builtrows::ScriviSeEsiste;

namespace {

using documenthelpers::Config;
using documenthelpers::ParametroGiorno;
using documenthelpers::Regole;

// The header field of an expense kind; empty for a kind without one.
QString CampoTestaSpesa(int tipo) {
  switch (tipo) {
    case kSpesaTrasporto: return QStringLiteral("SpeseTrasporto");
    case kSpesaImballo: return QStringLiteral("SpeseImballo");
    case kSpesaIncasso: return QStringLiteral("SpeseIncasso");
    // GeneraSpeseTesta skips an expense when it gets the empty name, so a kSpesaRigo entry in the
    // same list is left to GeneraRigheSpese.
    default: return {};
  }
}

// The measure a tier compares and its decimals; false for a kind that never applies.
bool MisuraScaglione(const tParamCalcolaSpese& p, int tipo, long double& misura, int& decimali) {
  // Amounts are compared at the decimals configured for fnValoreIT, weights at 3, packages at 0
  // and volume at 6. The amounts used here are the Cvl ones, while CalcolaPercentualeSpesa works
  // on the Tot ones, so a tier can be chosen on one figure and its percentage taken on another.
  const int decL = FormatiApplicazione().GetDecimali(fnValoreIT);
  switch (tipo) {
    case 0:
      misura = p.CvlDocumento;
      decimali = decL;
      return true;
    case 1:
      misura = p.CvlImponibile;
      decimali = decL;
      return true;
    case 2:
      misura = p.CvlMerceLordo;
      decimali = decL;
      return true;
    case 3:
      misura = p.CvlMerceNetto;
      decimali = decL;
      return true;
    case 4:
      misura = p.PesoLordo;
      decimali = 3;
      return true;
    case 5:
      misura = p.PesoNetto;
      decimali = 3;
      return true;
    case 6:
      misura = p.NumeroColli;
      decimali = 0;
      return true;
    case 7:
      misura = p.TotaleVolume;
      decimali = 6;
      return true;
    // The two output values stay untouched, so the caller must test the result before using them;
    // GetValoreSpesa skips the tier.
    default: return false;
  }
}

// The work table of a document type's rows and the condition of the rows
// that come from no other document.
bool RigheSpeseLocali(int tipo, QString& tabella, QString& origine) {
  // Joins the columns into " AND COALESCE( K1, 0 ) = 0 AND COALESCE( K2, 0 ) = 0". A null link and
  // a link of 0 both count as no source. The leading AND lets EliminaRigheSpese append the text to
  // a WHERE that already holds conditions.
  auto nessuna = [](std::initializer_list<const char*> chiavi) {
    QStringList parti;
    for (const char* k : chiavi) parti << QStringLiteral("COALESCE( %1, 0 ) = 0").arg(QLatin1String(k));
    return QStringLiteral(" AND ") + parti.join(QStringLiteral(" AND "));
  };
  switch (tipo) {
    case 0:
      tabella = QStringLiteral("t_RigheBolleCli");
      origine = nessuna(
          {"KOrdineR", "KPackingR", "KFatturaR", "KOffertaR", "KPrelieviR", "KMovRie", "KBollaR", "KOrdineRifR"});
      return true;
    case 1:
      tabella = QStringLiteral("t_RigheFattCli");
      origine = nessuna({"KOrdineR", "KPackingR", "KFatturaR", "KOffertaR", "KPrelieviR", "KRicevutaT", "KParcellaR",
                         "KMovRie", "KBolleCliT", "KOrdineRifR"});
      return true;
    case 2:
      tabella = QStringLiteral("t_RigheOrdCli");
      origine = nessuna({"KOrdineRigo", "KOffertaR"});
      return true;
    case 4:
      tabella = QStringLiteral("t_RigheOffCli");
      // No origin condition for this type: the text is emptied so that nothing left in the
      // caller's variable ends up in the SQL, and the row type and code alone select the rows.
      origine.clear();
      return true;
    default: return false;
  }
}

}  // namespace

// FlApplPerc picks the document total the percentage is taken on: with FlApplPerc 1, a
// TotImponibile of 1250 and 2 percent the result is 25. It is returned unrounded because
// GetValoreSpesa adds several such parts and rounds the sum once.
long double TDMISBas::CalcolaPercentualeSpesa(const tParamCalcolaSpese& ParCalcolaSpese, int FlApplPerc,
                                              long double Percentuale) {
  long double totale = 0;
  switch (FlApplPerc) {
    case 0: totale = ParCalcolaSpese.TotDocumento; break;
    case 1: totale = ParCalcolaSpese.TotImponibile; break;
    case 2: totale = ParCalcolaSpese.TotMerceLordo; break;
    case 3: totale = ParCalcolaSpese.TotMerceNetto; break;
    // An unknown base yields 0, so the expense or tier still counts with its fixed Importo.
    default: return 0;
  }
  if (ConfrontaValori(6, Percentuale, 0) == 0 || ConfrontaValori(6, totale, 0) == 0) return 0;
  return totale * Percentuale / 100;
}

// There are two ways to get the count. One divides the quantity by the content of a package; the
// other scales the packages of the order by the share of the ordered quantity now selected. The
// configured mode and whether the row is completely fulfilled decide which one applies.
double TDMISBas::RicalcoloImballi(double AQuantita, double AQuantitaImballo, double ANumeroImballi, double AQuantitaOrd,
                                  double AQuantitaSel, bool AFlRigoEvasoTotalmente) {
  const int modo = Config().GetSBAS03()->FlRicalcoloImballi();
  // Mode 1 counts by package content for partly fulfilled rows only, mode 2 and above for
  // completely fulfilled ones too; with 0 the count stays proportional in both cases.
  const bool perImballo = (modo > 0 && !AFlRigoEvasoTotalmente) || (modo > 1 && AFlRigoEvasoTotalmente);
  const long double divisore = perImballo ? AQuantitaImballo : AQuantitaOrd;
  // Nothing to divide by: no packages (never an infinite count).
  if (ConfrontaValori(6, divisore, 0) == 0) return 0;
  // By content: quantity 25 in packages of 12 gives 2.08. In proportion: 10 packages for 100
  // ordered, with 25 selected, gives 10 / 100 * 25 = 2.5. The cast comes before the division so
  // that it runs in long double. ArrotondaEccesso then turns the fraction into a whole number of
  // packages.
  const long double colli = perImballo ? static_cast<long double>(AQuantita) / divisore
                                       : static_cast<long double>(ANumeroImballi) / divisore * AQuantitaSel;
  return static_cast<double>(ArrotondaEccesso(0, colli));
}

// Adds the expenses that match the document to ElencoSpese without emptying it first, so the
// caller decides what the list starts with. The query gives one row per matching association: an
// expense with two matching associations is read twice, the more specific one first.
void TDMISBas::LeggiSpeseDocumenti(TXElencoSpeseDoc& ElencoSpese, const tParamCalcolaSpese& AParCalcolaSpese) {
  // The most specific association first (empty codes, destination 0 and
  // type -1 sort after given ones), then the one ending first; the
  // association's own key last, so that equal rows come in one order on
  // every database.
  TXSQLDataSet q;
  q.SetSQLConnection(&Database());
  // A field left empty in the association matches any document, except IdContoTp, which must be
  // equal. IdCausale counts only together with a document type: an association with a causale but
  // type -1 or null matches nothing. Both dates are inclusive, and a null one leaves that side of
  // the period open.
  q.SetCommandText(QStringLiteral(
      "SELECT A.IdSpesa, S.FlTipoSpesa, S.IdVoceSpesaGen, A.FlForzaCalcolo, A.FlDocDaEvasione "
      "FROM SPEAssSpese A INNER JOIN SPECfgSpese S ON S.IdSpesa = A.IdSpesa "
      "WHERE ( COALESCE( A.IdSpedizione, '' ) = '' OR A.IdSpedizione = :IdSpedizione ) "
      "AND ( COALESCE( A.IdZonaConsegna, '' ) = '' OR A.IdZonaConsegna = :IdZonaConsegna ) "
      "AND A.IdContoTp = :IdContoTp "
      "AND ( COALESCE( A.IdConto, '' ) = '' OR A.IdConto = :IdConto ) "
      "AND ( COALESCE( A.IdDestinazione, 0 ) = 0 OR A.IdDestinazione = :IdDestinazione ) "
      "AND ( COALESCE( A.FlTipoDocumento, -1 ) = -1 OR A.FlTipoDocumento = :FlTipoDocumento ) "
      "AND ( COALESCE( A.IdCausale, '' ) = '' "
      "OR ( COALESCE( A.FlTipoDocumento, -1 ) <> -1 AND A.IdCausale = :IdCausale ) ) "
      "AND ( A.DataInizio IS NULL OR A.DataInizio <= :DataDocumento ) "
      "AND ( A.DataFine IS NULL OR A.DataFine >= :DataDocumento ) "
      "ORDER BY COALESCE( A.IdSpedizione, '' ) DESC, COALESCE( A.IdZonaConsegna, '' ) DESC, A.IdContoTp, "
      "COALESCE( A.IdConto, '' ) DESC, COALESCE( A.IdDestinazione, 0 ) DESC, COALESCE( A.FlTipoDocumento, -1 ) DESC, "
      "COALESCE( A.IdCausale, '' ) DESC, CASE WHEN A.DataFine IS NULL THEN 1 ELSE 0 END, A.DataFine, "
      "CASE WHEN A.DataInizio IS NULL THEN 0 ELSE 1 END, A.DataInizio, S.FlTipoSpesa, A.NumOrdine, "
      "S.IdVoceSpesaGen, A.IdSpesa"));
  q.ParamByName(QStringLiteral("IdSpedizione"))->SetValue(TextParam(AParCalcolaSpese.IdSpedizione));
  q.ParamByName(QStringLiteral("IdZonaConsegna"))->SetValue(TextParam(AParCalcolaSpese.IdZonaConsegna));
  q.ParamByName(QStringLiteral("IdContoTp"))->SetValue(TextParam(AParCalcolaSpese.IdContoTp));
  q.ParamByName(QStringLiteral("IdConto"))->SetValue(TextParam(AParCalcolaSpese.IdConto));
  q.ParamByName(QStringLiteral("IdDestinazione"))->SetValue(AParCalcolaSpese.IdDestinazione);
  q.ParamByName(QStringLiteral("FlTipoDocumento"))->SetValue(AParCalcolaSpese.FlTipoDocumento);
  q.ParamByName(QStringLiteral("IdCausale"))->SetValue(TextParam(AParCalcolaSpese.IdCausale));
  q.ParamByName(QStringLiteral("DataDocumento"))->SetValue(ParametroGiorno(AParCalcolaSpese.DataDocumento));
  q.Open();
  // A row expense needs a configured row type and a voce. GeneraRigheSpese writes both into the
  // row, and EliminaRigheSpese finds the row again through them, so an expense lacking either is
  // dropped here. Header expenses need neither.
  const bool righeSpese = Config().GetSBAS01()->TipoRigoSPE() != 0;
  for (q.First(); !q.Eof(); q.Next()) {
    if (InteroCampo(&q, QStringLiteral("FlTipoSpesa")) == kSpesaRigo &&
        (!righeSpese || TestoCampo(&q, QStringLiteral("IdVoceSpesaGen")).isEmpty()))
      continue;
    auto spesa = CreaSpesaDoc();
    spesa->SetByDataSet(&q);
    // The object moves into the list; spesa must not be used after this line.
    ElencoSpese.Add(std::move(spesa));
  }
  q.Close();
}

// Adds the expense's fixed amount, its percentage and the tiers that apply. With Importo 5, 2
// percent on a base of 1000 and one matching tier of Importo 3, the value is 5 + 20 + 3 = 28. The
// configuration is read from the database at each call.
long double TDMISBas::GetValoreSpesa(const QString& AIdSpesa, const tParamCalcolaSpese& ParCalcolaSpese) {
  const auto spesa = FirstRow(
      Database(), QStringLiteral("SELECT Importo, Percentuale, FlApplPerc FROM SPECfgSpese WHERE IdSpesa = :IdSpesa"),
      {{QStringLiteral("IdSpesa"), TextParam(AIdSpesa)}});
  // An expense without configuration is worth 0, which both GeneraSpeseTesta and GeneraRigheSpese
  // treat as nothing to write.
  if (!spesa) return 0;
  long double valore = spesa->Amount(QStringLiteral("Importo")) +
                       CalcolaPercentualeSpesa(ParCalcolaSpese, spesa->Int(QStringLiteral("FlApplPerc")),
                                               spesa->Amount(QStringLiteral("Percentuale")));
  // Tiers are not exclusive: every one whose bounds hold the measure adds.
  for (const auto& s :
       AllRows(Database(),
               QStringLiteral("SELECT FlTipoScaglione, ValoreMin, ValoreMax, Importo, Percentuale, FlApplPerc "
                              "FROM SPECfgSpeseD WHERE IdSpesa = :IdSpesa "
                              "ORDER BY FlTipoScaglione, ValoreMin"),
               {{QStringLiteral("IdSpesa"), TextParam(AIdSpesa)}})) {
    long double misura = 0;
    int decimali = 0;
    if (!MisuraScaglione(ParCalcolaSpese, s.Int(QStringLiteral("FlTipoScaglione")), misura, decimali)) continue;
    // The lower bound is excluded and the upper one included, so adjoining tiers do not overlap:
    // with tiers 0-100 and 100-200 a measure of 100 falls in the first only. A measure of 0 stays
    // outside a tier that starts at 0.
    if (ConfrontaValori(decimali, misura, s.Amount(QStringLiteral("ValoreMin"))) <= 0 ||
        ConfrontaValori(decimali, misura, s.Amount(QStringLiteral("ValoreMax"))) > 0)
      continue;
    valore += s.Amount(QStringLiteral("Importo")) + CalcolaPercentualeSpesa(ParCalcolaSpese,
                                                                            s.Int(QStringLiteral("FlApplPerc")),
                                                                            s.Amount(QStringLiteral("Percentuale")));
  }
  // The only rounding, to the currency's decimals; rounding each part instead could shift the
  // total.
  return ArrotondaValore(ParCalcolaSpese.NumDecDivisa, valore);
}

// Works on the local work table, not on the document's dataset. Rows with Stato 2 are deleted
// outright, while those below 2 stay in the table with Stato 3. Running it a second time finds
// nothing more to change. Document types without a known work table are left alone.
void TDMISBas::EliminaRigheSpese(int ATipoDocumento, const QString& AIdVoceSpesaGen) {
  QString tabella, origine;
  if (!RigheSpeseLocali(ATipoDocumento, tabella, origine)) return;
  QVariantMap par{{QStringLiteral("TipoRigo"), Config().GetSBAS01()->TipoRigoSPE()}};
  QString filtro = QStringLiteral(" WHERE TipoRigo = :TipoRigo AND ");
  if (AIdVoceSpesaGen.isEmpty()) {
    // Without a voce the rows of all voci are taken, but a row of the expense type with an empty
    // or null DsCodProdotto is spared: GeneraRigheSpese fills that field with the voce.
    filtro += QStringLiteral("DsCodProdotto <> ''");
  } else {
    filtro += QStringLiteral("DsCodProdotto = :Voce");
    par.insert(QStringLiteral("Voce"), TextParam(AIdVoceSpesaGen));
  }
  // Keeps expense rows that came from another document out of both statements.
  filtro += origine;
  TXDatabase& locale = Regole().DatabaseLocale();
  locale.ExecSQL(QStringLiteral("DELETE FROM ") + tabella + filtro + QStringLiteral(" AND Stato = 2"), par);
  locale.ExecSQL(QStringLiteral("UPDATE ") + tabella + QStringLiteral(" SET Stato = 3") + filtro +
                     QStringLiteral(" AND Stato < 2"),
                 par);
}

// Reduces the list to the expenses to be computed and clears what they will replace. It has to run
// before GeneraSpeseTesta and GeneraRigheSpese: run afterwards, it would set the new header values
// back to zero and remove the new rows. The result is true when a header field was cleared or the
// row removal was called, even if that found no rows.
bool TDMISBas::ControllaSpese(TXElencoSpeseDoc& ElencoSpese, const tParamCalcolaSpese& AParCalcolaSpese,
                              TDataSet* ADsTesta) {
  bool risultato = false, primaRigo = true, rigoForzato = false;
  int i = 0;
  while (i < ElencoSpese.Count()) {
    const TXSpesaDoc* spesa = ElencoSpese.SpesaDoc(i);
    // Which force flag counts depends on DocEvade: FlForzaEvasi when it is set, FlForzaCalcolo
    // otherwise. The other flag is ignored.
    const bool forzata =
        (AParCalcolaSpese.DocEvade && spesa->FlForzaEvasi) || (!AParCalcolaSpese.DocEvade && spesa->FlForzaCalcolo);
    bool resta = forzata;
    if (spesa->FlTipoSpesa == kSpesaRigo) {
      // The old rows are removed once, at the first row expense met. primaRigo also keeps the
      // removal from being repeated when the scan starts again after a deletion.
      if (primaRigo && AParCalcolaSpese.FlEliminaRigheSG) {
        EliminaRigheSpese(AParCalcolaSpese.FlTipoDocumento, QString());
        risultato = true;
      }
      primaRigo = false;
      rigoForzato = rigoForzato || forzata;
    } else {
      const QString campo = CampoTestaSpesa(spesa->FlTipoSpesa);
      const long double attuale = NumeroCampo(ADsTesta, campo);
      const bool zero = ConfrontaValori(AParCalcolaSpese.NumDecDivisa, attuale, 0) == 0;
      if (forzata && !zero) {
        ADsTesta->FieldByName(campo)->SetAsFloat(0);
        risultato = true;
      }
      // A forced expense stays, its field now being zero. An unforced one stays only if the header
      // holds no value yet and DocEvade is off: with 12.50 already in the field it leaves the
      // list, and 12.50 is kept. Row expenses stay only when forced.
      resta = forzata || (!AParCalcolaSpese.DocEvade && zero);
    }
    if (resta) {
      ++i;
    } else {
      ElencoSpese.Delete(i);
      // Starting again is harmless: entries already kept pass the same test, since their header
      // field is zero or they are forced. Each restart follows a deletion, so the loop ends.
      i = 0;
    }
  }
  // Covers a list without row expenses, where the loop removed nothing: rows left from an earlier
  // calculation must go even when no expense now produces any.
  if (!rigoForzato && AParCalcolaSpese.FlEliminaRigheSG) {
    EliminaRigheSpese(AParCalcolaSpese.FlTipoDocumento, QString());
    risultato = true;
  }
  return risultato;
}

// Takes the list as it is, without looking at the force flags, so ControllaSpese must already have
// dropped what may not be overwritten. The value replaces the field's content and is not added to
// it. Neither Edit nor Post is called on the header; both remain with the caller.
void TDMISBas::GeneraSpeseTesta(const TXElencoSpeseDoc& ElencoSpese, const tParamCalcolaSpese& AParCalcolaSpese,
                                TDataSet* ADsTesta) {
  for (int i = 0; i < ElencoSpese.Count(); ++i) {
    const TXSpesaDoc* spesa = ElencoSpese.SpesaDoc(i);
    const QString campo = CampoTestaSpesa(spesa->FlTipoSpesa);
    if (campo.isEmpty()) continue;
    const long double valore = GetValoreSpesa(spesa->IdSpesa, AParCalcolaSpese);
    if (ConfrontaValori(AParCalcolaSpese.NumDecDivisa, valore, 0) == 0) continue;
    ADsTesta->FieldByName(campo)->SetAsFloat(valore);
    // Reset only along with a computed amount; an expense worth zero leaves the flag as it was.
    if (spesa->FlTipoSpesa == kSpesaIncasso) ADsTesta->FieldByName(QStringLiteral("FlSpeseIncasso"))->SetAsInteger(0);
  }
}

// Appends and posts one row for each kSpesaRigo expense with a value other than zero and a known
// voce. Both checks come before Append, so a skipped expense leaves no half-filled row behind. The
// result tells whether at least one row was added.
bool TDMISBas::GeneraRigheSpese(const TXElencoSpeseDoc& ElencoSpese, const tParamCalcolaSpese& AParCalcolaSpese,
                                TDataSet* ADsTesta, TDataSet* ADsRighe,
                                const TXCalcolaImportiRigoDoc& AfnCalcolaImportiRighe) {
  const int tipo = AParCalcolaSpese.FlTipoDocumento;
  QString chiaveTesta, chiaveRigo;
  switch (tipo) {
    case 0: chiaveTesta = QStringLiteral("KBolleCliT"), chiaveRigo = QStringLiteral("KBolleCliR"); break;
    case 1: chiaveTesta = QStringLiteral("KFattCliT"), chiaveRigo = QStringLiteral("KFattCliR"); break;
    case 2: chiaveTesta = QStringLiteral("KOrdiniCliT"), chiaveRigo = QStringLiteral("KOrdiniCliR"); break;
    case 4: chiaveTesta = QStringLiteral("KOfferteCliT"), chiaveRigo = QStringLiteral("KOfferteCliR"); break;
    default: return false;  // no expense rows for another document type
  }
  const bool ordinata = tipo == 2 || tipo == 4;
  const int tipoRigo = Config().GetSBAS01()->TipoRigoSPE();
  // A base of 0 leaves NumOrdine to the dataset. Otherwise the rows follow the base in steps of
  // 1024: with base 2048 they get 3072, 4096 and so on. Skipped expenses use up no number.
  int numero = AParCalcolaSpese.NumOrdineBase;
  bool aggiunte = false;
  for (int i = 0; i < ElencoSpese.Count(); ++i) {
    const TXSpesaDoc* spesa = ElencoSpese.SpesaDoc(i);
    if (spesa->FlTipoSpesa != kSpesaRigo) continue;
    const long double valore = GetValoreSpesa(spesa->IdSpesa, AParCalcolaSpese);
    if (ConfrontaValori(AParCalcolaSpese.NumDecDivisa, valore, 0) == 0) continue;
    const auto voce =
        FirstRow(Database(),
                 QStringLiteral("SELECT DsVoceRecupero, IdIva, IdTipoRicavo, IdConto, IdContoCCR, IdVoceCR, "
                                "IdCommessa FROM VociRecupero WHERE IdVoceRecupero = :IdVoce"),
                 {{QStringLiteral("IdVoce"), TextParam(spesa->IdVoceSpesaGen)}});
    if (!voce) continue;

    ADsRighe->Append();
    ADsRighe->FieldByName(chiaveTesta)->SetAsInteger(InteroCampo(ADsTesta, chiaveTesta));
    // Must come before the VAT code is chosen, which reads IdClienteTp back from the row.
    // FindField lets a header without one of these fields pass.
    for (const char* campo : {"DataDocumento", "IdClienteTp", "IdCliente", "IdDestinazione"})
      if (const TXField* f = ADsTesta->FindField(QLatin1String(campo)))
        ScriviSeEsiste(ADsRighe, QLatin1String(campo), f->Value());
    if (numero != 0) {
      numero += 1024;
      ADsRighe->FieldByName(QStringLiteral("NumOrdine"))->SetAsInteger(numero);
    }
    ADsRighe->FieldByName(QStringLiteral("TipoRigo"))->SetAsInteger(tipoRigo);
    ADsRighe->FieldByName(QStringLiteral("DsCodProdotto"))->SetAsString(spesa->IdVoceSpesaGen);
    // The text just read is handed over as the base, which saves a second query on VociRecupero
    // unless it is empty; the header's language may replace it with a translation.
    ADsRighe->FieldByName(QStringLiteral("Descrizione"))
        ->SetAsString(LeggiDsVoceRecupero(spesa->IdVoceSpesaGen, InteroCampo(ADsTesta, QStringLiteral("IdLingua")),
                                          voce->Text(QStringLiteral("DsVoceRecupero"))));
    QString iva;
    if (TestoCampo(ADsRighe, QStringLiteral("IdClienteTp")) == QLatin1String("CL")) {
      iva = AssegnaCodiceIvaRigoNoProdDocVendita(voce->Text(QStringLiteral("IdIva")), tipo, tipoRigo, ADsTesta);
    } else {
      // For account types other than CL the header's exemption wins, and the voce's own VAT code
      // serves only when there is none.
      iva = TestoCampo(ADsTesta, QStringLiteral("IdEsenzione"));
      if (iva.isEmpty()) iva = voce->Text(QStringLiteral("IdIva"));
    }
    ADsRighe->FieldByName(QStringLiteral("IdIva"))->SetAsString(iva);
    for (const char* campo : {"IdTipoRicavo", "IdConto", "IdContoCCR", "IdVoceCR", "IdCommessa"})
      ScriviSeEsiste(ADsRighe, QLatin1String(campo), voce->Text(QLatin1String(campo)));
    // The whole expense goes into the price and the quantity is set to 1, so price times quantity
    // gives back the value.
    ADsRighe->FieldByName(QStringLiteral("Prezzo"))->SetAsFloat(valore);
    if (ordinata) {
      ADsRighe->FieldByName(QStringLiteral("QuantitaOrd"))->SetAsFloat(1);
      // The delivery date is whatever the row holds after Append, as nothing here sets it; without
      // a valid date year and month become 0.
      const DayNumber consegna = FieldDay(ADsRighe, QStringLiteral("DataConsegna"));
      const QDate data = consegna > 0 ? dateFromDayNumber(consegna) : QDate();
      ScriviSeEsiste(ADsRighe, QStringLiteral("AnnoConsegna"), data.isValid() ? data.year() : 0);
      ScriviSeEsiste(ADsRighe, QStringLiteral("MeseConsegna"), data.isValid() ? data.month() : 0);
    } else {
      ADsRighe->FieldByName(QStringLiteral("Quantita"))->SetAsFloat(1);
    }
    // The amounts depend on the price, quantity and VAT code set above, so they are computed last,
    // just before Post. A function given by the caller takes the place of the standard
    // calculation.
    if (AfnCalcolaImportiRighe)
      AfnCalcolaImportiRighe(ADsTesta, ADsRighe, false);
    else
      CalcolaImportiRigoVariante(TVarianteImportiRigo::Spese, ADsTesta, ADsRighe, tipo, chiaveTesta, chiaveRigo, false);
    ADsRighe->Post();
    aggiunte = true;
  }
  return aggiunte;
}
