// TDMISBas: the accounts of a row, header discounts by goods total, the
// account's row discounts, the minimum price list, the account's article
// codes, the exchange rate of purchases and the orders a read quantity
// fulfils.
#include "erp/accounting/DMI_BPos.h"
#include "erp/base/Amounts.h"
#include "erp/base/Currencies.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/TipiRigoDoc.h"
#include "erp/documents/DMI_SBas.h"
#include "erp/documents/DlgSingleSel.h"
#include "erp/documents/DocumentHelpers.h"
#include "erp/documents/DocumentMessages.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/ClassRegistry.h"
#include "framework/shell/KMessages.h"

#include <memory>

using namespace sqlrows;

namespace {

using documenthelpers::Config;
using documenthelpers::RegoleBbas;

// A null dataset counts as not being edited, so callers can use this as their null check too.
bool InCorsoDiModifica(TDataSet* ds) { return ds && (ds->State() == dsEdit || ds->State() == dsInsert); }

// The quantity comparisons and roundings of CheckOrdiniBCDett share this number of decimals.
int DecimaliQuantita() { return FormatiApplicazione().GetDecimali(fnQuantita); }

}  // namespace

QString TestoQuantita(long double q) { return QString::number(double(q), 'g', 15); }

// Gives the group under which CheckOrdiniBCDett reserves order headers. A type not listed gives an
// empty string, which the caller passes on as it is.
QString GruppoPrenotazioneOrdini(int FlTipoDoc) {
  switch (FlTipoDoc) {
    case 0: return QStringLiteral("SVEN0001F");
    case 1: return QStringLiteral("SVEN0008F");
    case 3: return QStringLiteral("SPKG0001F");
    case 6: return QStringLiteral("SVED0001F");
    case 10: return QStringLiteral("SACQ0001F");
    case 11: return QStringLiteral("SACQ0008F");
    case 12: return QStringLiteral("SORF0013F");
    default: return QString();
  }
}

// Builds the sort terms from up to three configured keys, the first one weighing most. A key with
// another code is skipped, so the list can be empty. The terms use the alias T, which the query
// that takes them must give to the order headers.
QStringList PrecedenzaOrdini() {
  QStringList ordine;
  const auto* bpos = Config().GetBPOS01();
  const int chiavi[3] = {bpos->FlRicOrdine1(), bpos->FlRicOrdine2(), bpos->FlRicOrdine3()};
  const int versi[3] = {bpos->FlOrdRicOrdine1(), bpos->FlOrdRicOrdine2(), bpos->FlOrdRicOrdine3()};
  for (int i = 0; i < 3; ++i) {
    // The leading space matters, since the text is glued to the column name. With first key 1
    // descending and second key 3 ascending the list is T.DataConsegna DESC, T.Anno, T.Serie,
    // T.Numero.
    const QString desc = versi[i] == 1 ? QStringLiteral(" DESC") : QString();
    if (chiavi[i] == 1)
      ordine << QStringLiteral("T.DataConsegna") + desc;
    else if (chiavi[i] == 2)
      ordine << QStringLiteral("T.DataDocumento") + desc;
    else if (chiavi[i] == 3)
      ordine << QStringLiteral("T.Anno") + desc << QStringLiteral("T.Serie") + desc
             << QStringLiteral("T.Numero") + desc;
  }
  return ordine;
}

// ---------------------------------------------------------------------------
// Accounts

bool TDMISBas::ImpostaContiRigoDoc(int TipoDoc, TDataSet* tTesta, TDataSet* tRighe) {
  // A row that is not being edited is left alone and reported as success, so false means only that
  // the account calculation failed.
  if (!InCorsoDiModifica(tRighe)) return true;
  QString conto, ccr, voce, commessa;
  const bool ok = RegoleBbas().CalcolaContiRigo(TipoDoc, tTesta, tRighe, conto, ccr, voce, commessa);
  // The four fields are written together and only on success; after a failure the row keeps the
  // accounts it had.
  if (ok) {
    tRighe->FieldByName(QStringLiteral("IdConto"))->SetAsString(conto);
    tRighe->FieldByName(QStringLiteral("IdContoCCR"))->SetAsString(ccr);
    tRighe->FieldByName(QStringLiteral("IdVoceCR"))->SetAsString(voce);
    tRighe->FieldByName(QStringLiteral("IdCommessa"))->SetAsString(commessa);
  }
  return ok;
}

// ---------------------------------------------------------------------------
// Discounts

void TDMISBas::ApplicaScontiSI(int TipoOp, int CliFor, TDataSet* dsTesta, long double TotMerce, int DecValore) {
  // Operation 2 never touches the header discounts.
  if (TipoOp == 2) return;
  // Any CliFor other than 0 reads the supplier fields, 0 the customer ones.
  const QString campoTp = CliFor != 0 ? QStringLiteral("IdFornitoreTp") : QStringLiteral("IdClienteTp");
  const QString campoConto = CliFor != 0 ? QStringLiteral("IdFornitore") : QStringLiteral("IdCliente");
  // The activity is optional: a header without the field passes an empty text, while the other
  // fields are read directly.
  const TXField* attivita = dsTesta->FindField(QStringLiteral("_IdAttivita"));
  long double s[5] = {0, 0, 0, 0, 0};
  int trovato = -1;
  RegoleBbas().LeggiScontiSI(attivita ? attivita->AsString() : QString(), TestoCampo(dsTesta, campoTp),
                             TestoCampo(dsTesta, campoConto), TestoCampo(dsTesta, QStringLiteral("IdDivisa")),
                             FieldDay(dsTesta, QStringLiteral("DataDocumento")), TotMerce, DecValore, s[0], s[1], s[2],
                             s[3], s[4], trovato);
  // The company's procedure answers 1 when a scale applies, 0 when none
  // does (zeros) and the base rules -1 when the call failed: only a scale
  // found changes the header.
  if (trovato != 1) return;
  // One pass answers two questions: whether the header already has the five discounts found, and
  // whether it has no discount at all. Both comparisons use six decimals, so smaller differences
  // do not count as a change.
  bool uguali = true, zero = true;
  for (int i = 0; i < 5; ++i) {
    const long double h = NumeroCampoObbligatorio(dsTesta, QStringLiteral("Sconto%1").arg(i + 1));
    if (ConfrontaValori(6, h, s[i]) != 0) uguali = false;
    if (ConfrontaValori(6, h, 0) != 0) zero = false;
  }
  // Leaving here avoids a needless question and write when the scale found is the one already
  // applied.
  if (uguali) return;
  // Only operation 0 on a header whose discounts are all zero is filled in silently. In every
  // other case, such as a header holding 5 when the scale gives 10, the discounts are replaced
  // only after a Yes.
  if (!(TipoOp == 0 && zero) &&
      MostraMessaggio(QStringLiteral("Gli sconti di testa sono cambiati. Si vuole aggiornare il documento ? "),
                      mtConfirmation, {mbYes, mbNo}, 0) != mrYes)
    return;
  RegoleBbas().AssegnaSconti(dsTesta, QStringLiteral("Sconto"), s[0], s[1], s[2], s[3], s[4], true);
}

// Copies the account's five row discounts to a row being edited, for the row types that qualify.
// It leaves the row as it is when the setting is off, the type is null or the account cannot be
// found.
void TDMISBas::AssegnaScontiCliForRigoNoProd(const TTipoRigoDoc* TR, const QString& IdContoTp, const QString& IdConto,
                                             TDataSet* dsRighe) {
  if (!Config().GetSBAS01()->FlAppScRigoClFo() || !TR || !InCorsoDiModifica(dsRighe)) return;
  if (TR->FlClasseRigo == 2) return;
  // A product row qualifies only if its type also has FlVociRecSpesa; a row that is not a product
  // needs no such flag.
  if (TR->FlProdotto && !TR->FlVociRecSpesa) return;
  TDataSet* conti = nullptr;
  // The account type selects one of four lookups, in either letter case. The CL and FO lookups
  // belong to DMIBase and may be missing, and an unknown type leaves conti null; both end at the
  // check below.
  const QString tipo = IdContoTp.toUpper();
  if (tipo == QLatin1String("CL"))
    conti = DMIBase ? DMIBase->lkClienti : nullptr;
  else if (tipo == QLatin1String("CP"))
    conti = LkClientiProvv;
  else if (tipo == QLatin1String("FO"))
    conti = DMIBase ? DMIBase->lkFornitori : nullptr;
  else if (tipo == QLatin1String("FP"))
    conti = lkFornitoriProvv;
  if (!conti) return;
  if (!conti->Active()) conti->Open();
  // Without this exit the discounts would be read from whatever record the shared lookup happens
  // to stand on.
  if (!conti->Locate(QStringLiteral("IdConto"), IdConto)) return;
  RegoleBbas().AssegnaSconti(dsRighe, QStringLiteral("Sconto"),
                             NumeroCampoObbligatorio(conti, QStringLiteral("ScontoRigo1")),
                             NumeroCampoObbligatorio(conti, QStringLiteral("ScontoRigo2")),
                             NumeroCampoObbligatorio(conti, QStringLiteral("ScontoRigo3")),
                             NumeroCampoObbligatorio(conti, QStringLiteral("ScontoRigo4")),
                             NumeroCampoObbligatorio(conti, QStringLiteral("ScontoRigo5")), false);
}

// ---------------------------------------------------------------------------
// Minimum price list

bool TDMISBas::CheckPrezzoListinoMinimo(const QString& IdDivisa, const QString& IdProdotto, const QString& IdUm,
                                        DayNumber DataElab, long double Prezzo, long double Cambio,
                                        long double FattConvProd, const TKFormati& LFormati, bool VisPrezzo,
                                        bool FlVisMsg) {
  const auto* sbas03 = Config().GetSBAS03();
  const QString listino = sbas03->IdListinoMinimo();
  // Without a configured minimum list there is nothing to compare with, so the price passes.
  if (listino.trimmed().isEmpty()) return true;
  const int decPrezzo = LFormati.GetDecimali(fnPrezzoES);
  // The query accepts lists in the document's currency or in this accounting currency, and the
  // flags it returns tell the two apart.
  const QString divisaConto = GetDivisaConto(0);
  // Exact unit and currency first; the first unit and the accounting
  // currency stand in for them.
  const auto righe = AllRows(
      Database(),
      QStringLiteral("SELECT CASE WHEN D.IdUm = :UmA THEN 0 ELSE 1 END AS InUmA, "
                     "CASE WHEN L.IdDivisa = :DivA THEN 0 ELSE 1 END AS InDivG, "
                     "CASE WHEN L.IdDivisa = :DivB THEN D.Prezzo ELSE 0 END AS PrezzoDiv, "
                     "CASE WHEN L.IdDivisa = :DivC THEN 0 ELSE D.Prezzo END AS PrezzoDG "
                     "FROM ListiniD D INNER JOIN Listini L ON L.KListino = D.KListino "
                     "WHERE L.IdListino = :Listino AND ( L.IdDivisa = :DivD OR L.IdDivisa = :DivConto ) "
                     "AND D.IdProdotto = :Prodotto AND ( D.IdUm = :UmB OR D.IdUm = ( SELECT A.IdUm1 FROM Articoli A "
                     "WHERE A.IdProdotto = :ProdottoA ) ) "
                     "AND D.DataInizio <= :DataA AND ( D.DataFine IS NULL OR D.DataFine >= :DataB ) "
                     "ORDER BY 1, 2"),
      {{QStringLiteral("UmA"), TextParam(IdUm)},
       {QStringLiteral("DivA"), TextParam(IdDivisa)},
       {QStringLiteral("DivB"), TextParam(IdDivisa)},
       {QStringLiteral("DivC"), TextParam(IdDivisa)},
       {QStringLiteral("Listino"), TextParam(listino)},
       {QStringLiteral("DivD"), TextParam(IdDivisa)},
       {QStringLiteral("DivConto"), TextParam(divisaConto)},
       {QStringLiteral("Prodotto"), TextParam(IdProdotto)},
       {QStringLiteral("UmB"), TextParam(IdUm)},
       {QStringLiteral("ProdottoA"), TextParam(IdProdotto)},
       {QStringLiteral("DataA"), MidnightOf(DataElab)},
       {QStringLiteral("DataB"), MidnightOf(DataElab)}});
  // inUmA ends up true when the price found is for the article's first unit instead of the
  // requested one, inDivG when it is in the accounting currency instead of the document's. Each
  // one calls for a conversion below.
  bool trovato = false, inUmA = false, inDivG = false;
  long double minimo = 0;
  // The rows come with the requested unit first and, within a unit, the document's currency first.
  // The first row whose rounded price is not zero wins, so a zero price on a better match does not
  // hide a usable one further down.
  for (const auto& r : righe) {
    // The query puts the price in one of the two columns according to the list's currency and 0 in
    // the other, so at most one of them is not zero.
    const long double div = ArrotondaValore(decPrezzo, r.Amount(QStringLiteral("PrezzoDiv")));
    const long double dg = ArrotondaValore(decPrezzo, r.Amount(QStringLiteral("PrezzoDG")));
    if (ConfrontaValori(decPrezzo, div, 0) != 0)
      minimo = div;
    else if (ConfrontaValori(decPrezzo, dg, 0) != 0)
      minimo = dg;
    else
      continue;
    trovato = true;
    inUmA = r.Int(QStringLiteral("InUmA")) == 1;
    inDivG = r.Int(QStringLiteral("InDivG")) == 1;
    break;
  }
  // No price valid on the date means no minimum, and the check passes.
  if (!trovato) return true;
  // Takes the price from the first unit to the requested one: 2.50 with a factor of 12 becomes
  // 30.00. A factor of 1 needs no change.
  if (inUmA && ConfrontaValori(6, FattConvProd, 1) != 0) minimo = ArrotondaValore(decPrezzo, FattConvProd * minimo);
  // The currency comes after the unit, so the amount converted is already the one for the
  // requested unit.
  if (inDivG) minimo = ConvertiDaDivisaConto(IdDivisa, decPrezzo, minimo, Cambio, DataElab);
  // A price equal to the minimum at the list's decimals is not below it.
  const bool sotto = ConfrontaValori(decPrezzo, Prezzo, minimo) < 0;
  if (FlVisMsg && sotto) {
    QString testo = QStringLiteral("Il prezzo è inferiore al listino minimo");
    if (VisPrezzo) testo += QStringLiteral(" (") + LFormati.FormattaDisplay(fnPrezzoES, minimo) + QStringLiteral(")");
    Avviso(testo);
  }
  // The warning and the block are independent: a low price fails only with FlBloccoLisMin set,
  // even if FlVisMsg kept the message back, and without the block it passes after the warning.
  return !(sbas03->FlBloccoLisMin() && sotto);
}

// ---------------------------------------------------------------------------
// The account's article codes

bool TDMISBas::SelArticoloCliForDoc(TDataSet* dsDati, const QString& IdContoTp, const QString& IdConto,
                                    const QString& IdProdotto, const QString& DsCodProdotto) {
  // All three keys are needed to find the codes, and a target dataset to receive the choice;
  // blanks count as missing.
  if (IdContoTp.trimmed().isEmpty() || IdConto.trimmed().isEmpty() || IdProdotto.trimmed().isEmpty() || !dsDati)
    return false;
  const auto righe =
      AllRows(Database(),
              QStringLiteral("SELECT DsCodProdotto, DsProdotto FROM ArticoliCliFor "
                             "WHERE IdContoTp = :IdContoTp AND IdConto = :IdConto AND IdProdotto = :IdProdotto "
                             "ORDER BY DsCodProdotto"),
              {{QStringLiteral("IdContoTp"), TextParam(IdContoTp)},
               {QStringLiteral("IdConto"), TextParam(IdConto)},
               {QStringLiteral("IdProdotto"), TextParam(IdProdotto)}});
  QStringList lista;
  QString predefinito;
  // Each entry joins code and description with character 1, which keeps them separable even if
  // either contains spaces or punctuation.
  for (const auto& r : righe) {
    const QString codice = r.Text(QStringLiteral("DsCodProdotto"));
    lista << codice + QChar(1) + r.Text(QStringLiteral("DsProdotto"));
    // The preselected code is compared without regard to case but kept in its stored spelling.
    // With no match it stays empty.
    if (codice.compare(DsCodProdotto, Qt::CaseInsensitive) == 0) predefinito = codice;
  }
  // The dialog opens only when there is something to choose. A single code is not written to
  // dsDati, though the method still returns true.
  if (lista.size() > 1) {
    // The dialog has no parent, so the unique_ptr alone destroys it, also when the choice is
    // cancelled.
    std::unique_ptr<TFDlgSingleSel> dlg(XCreaDialogo<TFDlgSingleSel>(QStringLiteral("TFDlgSingleSel"), nullptr));
    // If the dialog cannot be prepared it is not run, and both then and after a cancel dsDati
    // keeps its values.
    if (dlg->InitForm(QStringLiteral("Selezione prodotti"), lista, 2, predefinito) &&
        EseguiDialogoSceltaSingola()(*dlg) == QDialog::Accepted) {
      QString codice, descrizione;
      DividiSceltaCodiceDescrizione(dlg->ElencoCampiSel(), codice, descrizione);
      dsDati->FieldByName(QStringLiteral("DsCodProdotto"))->SetAsString(codice);
      dsDati->FieldByName(QStringLiteral("Descrizione"))->SetAsString(descrizione);
    }
  }
  // Tells whether the account has codes for the article, not whether the user picked one.
  return !lista.isEmpty();
}

// Fills the account's code and description on a row being edited: the given code is tried first,
// then the first usable code by KArtCF. Unlike SelArticoloCliForDoc it asks nothing and reads only
// codes with FlUtilizzo 0.
void TDMISBas::AssegnaArticoloCliForDoc(TDataSet* dsRigheDoc, const QString& IdContoTp, const QString& IdConto,
                                        const QString& IdProdotto, const QString& DsCodProdotto) {
  if (!InCorsoDiModifica(dsRigheDoc)) return;
  // The unit is looked up with the code as it was passed in, before the row's code field is
  // overwritten below. The row's present unit goes along as an argument.
  if (!DsCodProdotto.isEmpty() && DMIBPos && DMIBPos->GestioneBarcodeUM()) {
    TXField* um = dsRigheDoc->FieldByName(QStringLiteral("IdUm"));
    um->SetAsString(DMIBPos->LeggiUMBarcode(IdContoTp, IdConto, IdProdotto, DsCodProdotto, um->AsString()));
  }
  const QVariantMap p{{QStringLiteral("IdContoTp"), TextParam(IdContoTp)},
                      {QStringLiteral("IdConto"), TextParam(IdConto)},
                      {QStringLiteral("IdProdotto"), TextParam(IdProdotto)},
                      {QStringLiteral("DsCod"), TextParam(DsCodProdotto)}};
  const QString base = QStringLiteral(
      "SELECT DsCodProdotto, DsProdotto FROM ArticoliCliFor WHERE IdContoTp = :IdContoTp AND IdConto = :IdConto "
      "AND IdProdotto = :IdProdotto AND FlUtilizzo = 0");
  std::optional<SqlRow> r;
  if (!DsCodProdotto.isEmpty()) {
    QVariantMap pc = p;
    r = FirstRow(Database(), base + QStringLiteral(" AND DsCodProdotto = :DsCod ORDER BY KArtCF"), pc);
  }
  // Reached with no result either because no code was given or because the given one is not among
  // the usable codes.
  if (!r) {
    QVariantMap pb = p;
    // The second statement has no :DsCod placeholder, so its value is taken out to keep parameters
    // and text in step.
    pb.remove(QStringLiteral("DsCod"));
    r = FirstRow(Database(), base + QStringLiteral(" ORDER BY KArtCF"), pb);
  }
  if (r) {
    // The stored code replaces the one passed in, so after the fallback the row can carry a
    // different code.
    dsRigheDoc->FieldByName(QStringLiteral("DsCodProdotto"))->SetAsString(r->Text(QStringLiteral("DsCodProdotto")));
    dsRigheDoc->FieldByName(QStringLiteral("Descrizione"))->SetAsString(r->Text(QStringLiteral("DsProdotto")));
  } else {
    // Only the code is cleared; the description already on the row stays.
    dsRigheDoc->FieldByName(QStringLiteral("DsCodProdotto"))->SetAsString(QString());
  }
}

// ---------------------------------------------------------------------------
// Exchange rate of purchase documents

void TDMISBas::AssegnaCambioDocAcq(int FlTipoOp, int FlTipoCampo, const QString& IdDivisa, DayNumber DataReg,
                                   DayNumber DataDoc, TDataSet* dsTestaDoc) {
  // An empty currency leaves both the rate and its date as they are.
  if (!InCorsoDiModifica(dsTestaDoc) || IdDivisa.isEmpty()) return;
  const int tipoData = Config().GetSBAS01()->FlDataCambioAcq();
  // Value 2 always goes on; 0 or 1 goes on only if it equals the configured date type. With the
  // setting at 0, for example, a call with 1 changes nothing.
  if (FlTipoCampo != 2 && FlTipoCampo != tipoData) return;
  // Setting 0 takes the registration date and 1 the document date. A missing date falls back to
  // the registration date and then to the user's current date, so setting 1 with both dates at 0
  // ends on the latter.
  DayNumber data = tipoData == 0 ? DataReg : (tipoData == 1 ? DataDoc : 0);
  if (data <= 0) data = DataReg;
  if (data <= 0) data = dayNumberFromDate(DatiUtenteCorrente().Data);
  // Whether the currency is foreign is judged on the registration date, not on the date chosen
  // above.
  if (!IsDivisaEstera(IdDivisa, DataReg)) {
    dsTestaDoc->FieldByName(QStringLiteral("DataCambio"))->SetAsDateTime(MidnightOf(data));
    // The rate becomes 1 only for a call with value 2; for a date change the rate is left
    // untouched and only its date moves.
    if (FlTipoCampo == 2) dsTestaDoc->FieldByName(QStringLiteral("Cambio"))->SetAsFloat(1);
    return;
  }
  // Changing a stored document's rate is the user's call (No without a user).
  const bool leggi = FlTipoOp == 0 || FlTipoCampo == 2 ||
                     (FlTipoOp == 1 &&
                      MostraMessaggio(QStringLiteral("Ricalcolo cambio ?"), mtConfirmation, {mbYes, mbNo}, 1) == mrYes);
  // The question is the last term of the condition, so it appears only for operation 1 with a
  // field value other than 2. Any other operation without value 2 stops here with the header
  // unchanged.
  if (!leggi) return;
  // Starting from zero means that a read that fills in nothing is recognised below by its missing
  // date.
  DayNumber dataCambio = 0;
  long double cambio = 0;
  RegoleBbas().LeggiCambio(IdDivisa, data, 1, dataCambio, cambio);
  // A rate without a date clears DataCambio instead of storing day 0. Cambio is written in both
  // cases, so date and rate come from the same read.
  if (dataCambio > 0)
    dsTestaDoc->FieldByName(QStringLiteral("DataCambio"))->SetAsDateTime(MidnightOf(dataCambio));
  else
    dsTestaDoc->FieldByName(QStringLiteral("DataCambio"))->Clear();
  dsTestaDoc->FieldByName(QStringLiteral("Cambio"))->SetAsFloat(cambio);
}

// ---------------------------------------------------------------------------
// Orders fulfilled by a read quantity

bool TDMISBas::CheckOrdiniBCDett(int FlTipoDoc, const QString& IdProdotto, const QString& IdVariante,
                                 const QString& Gruppo, const QString& IdLotto, long double QtaEva,
                                 QStringList& ElencoDatiOrdini, QStringList* ElencoTeste) {
  const int decQ = DecimaliQuantita();
  // Without a product or a quantity that survives rounding there is nothing to share out.
  if (IdProdotto.isEmpty() || ConfrontaValori(decQ, QtaEva, 0) == 0) return false;
  const QString gruppoPrenotazione = GruppoPrenotazioneOrdini(FlTipoDoc);
  // These types work on supplier orders, all others on customer orders. The same flag picks the
  // tables to reserve, the key names and the selection tables, which have to agree with one
  // another.
  const bool fornitori = FlTipoDoc >= 10 && FlTipoDoc <= 12;
  const QString testate = fornitori ? QStringLiteral("OrdiniForTeste") : QStringLiteral("OrdiniCliTeste");
  const QString chiaveT = fornitori ? QStringLiteral("KOrdiniForT") : QStringLiteral("KOrdiniCliT");
  const QString chiaveR = fornitori ? QStringLiteral("KOrdiniForR") : QStringLiteral("KOrdiniCliR");
  // These selection tables are read from the local database, while testate names the order table
  // whose headers are reserved on the main one.
  QString tDett, tTeste, tRighe;
  if (fornitori) {
    tDett = QStringLiteral("T_SelOrdForDet");
    tTeste = QStringLiteral("t_SelOrdForBT");
    tRighe = QStringLiteral("t_SelOrdForBR");
  } else if (FlTipoDoc == 3) {
    tDett = QStringLiteral("T_SelOrdCliPacDet");
    tTeste = QStringLiteral("t_SelOrdCliPacT");
    tRighe = QStringLiteral("t_SelOrdCliPacR");
  } else {
    tDett = QStringLiteral("T_SelOrdCliDet");
    tTeste = QStringLiteral("t_SelOrdCliBT");
    tRighe = QStringLiteral("t_SelOrdCliBR");
  }

  // The counter closes the sort, so the clause is valid even with no configured key, and rows
  // equal on the configured keys follow the counter.
  QStringList ordine = PrecedenzaOrdini();
  ordine << QStringLiteral("D.Contatore");

  // Only rows of selected headers and with a state below 2 take part. The five names are filled in
  // by position, so their order must follow the numbered places in the text.
  QString sql = QStringLiteral(
                    "SELECT D.KDettQta, D.Quantita, D.QuantitaSpe, D.QuantitaSal, D.KTestaDoc, D.KRigoDoc, "
                    "T.DataDocumento, T.DataConsegna, T.Anno, T.Serie, T.Numero, T.IdCausale FROM %1 D "
                    "INNER JOIN %2 R ON R.%3 = D.KRigoDoc INNER JOIN %4 T ON T.%5 = D.KTestaDoc "
                    "WHERE T.FlSelez = 1 AND R.FlStato < 2 AND R.IdProdotto = :Prodotto")
                    .arg(tDett, tRighe, chiaveR, tTeste, chiaveT);
  QVariantMap p{{QStringLiteral("Prodotto"), TextParam(IdProdotto)}};
  // Each optional filter adds its condition and its parameter together; an empty argument adds
  // neither and leaves that property unrestricted.
  if (!IdVariante.isEmpty()) {
    sql += QStringLiteral(" AND D.IdVariante = :Variante");
    p.insert(QStringLiteral("Variante"), TextParam(IdVariante));
  }
  // A given group matches its own rows, rows with no group and rows of the base group, so an order
  // that does not specify one can still be fulfilled. The lot filter below works the same way.
  if (!Gruppo.isEmpty()) {
    sql += QStringLiteral(" AND ( COALESCE( D.Gruppo, '' ) = '' OR D.Gruppo = :GruppoBase OR D.Gruppo = :Gruppo )");
    p.insert(QStringLiteral("GruppoBase"), TextParam(Config().GetSBAS01()->GruppoBASE()));
    p.insert(QStringLiteral("Gruppo"), TextParam(Gruppo));
  }
  if (!IdLotto.isEmpty()) {
    sql += QStringLiteral(" AND ( COALESCE( D.IdLotto, '' ) = '' OR D.IdLotto = :LottoBase OR D.IdLotto = :Lotto )");
    p.insert(QStringLiteral("LottoBase"), TextParam(Config().GetSLOT01()->IdLottoBase()));
    p.insert(QStringLiteral("Lotto"), TextParam(IdLotto));
  }
  sql += QStringLiteral(" ORDER BY ") + ordine.join(QStringLiteral(", "));
  const auto dettagli = AllRows(RegoleBbas().DatabaseLocale(), sql, p);
  // False tells the caller that no order row matches, and the output lists have not been touched.
  if (dettagli.isEmpty()) return false;

  long double residuo = QtaEva;
  for (const auto& d : dettagli) {
    // What is still open on the row: ordered 10, less 3 and 2 in the other two fields, leaves 5.
    const long double aperta =
        ArrotondaValore(decQ, d.Amount(QStringLiteral("Quantita")) - d.Amount(QStringLiteral("QuantitaSpe")) -
                                  d.Amount(QStringLiteral("QuantitaSal")));
    if (ConfrontaValori(decQ, aperta, 0) == 0) continue;
    const QString chiave = QString::number(d.Int(QStringLiteral("KTestaDoc")));
    // A header is reserved when its first row is used and then remembered, so its other rows do
    // not reserve it again. Passing a null list turns reservations off altogether.
    if (ElencoTeste && !ElencoTeste->contains(chiave)) {
      if (!Database().Prenota(testate, gruppoPrenotazione, chiave)) {
        MostraMessaggio(documentmsg::OrdineInUso(d.Text(QStringLiteral("IdCausale")), d.Int(QStringLiteral("Numero")),
                                                 TestoData(d.Day(QStringLiteral("DataDocumento")))),
                        mtInformation, {mbOK});
        // An order that cannot be reserved is reported and skipped, and its share stays in residuo
        // for the rows that follow.
        continue;
      }
      ElencoTeste->append(chiave);
    }
    // Each row takes what it can in sort order. A quantity of 8 against rows open for 5 and 6
    // takes 5, leaves 3, then takes 3 and stops.
    const long double presa = aperta < residuo ? aperta : residuo;
    residuo = ArrotondaValore(decQ, residuo - presa);
    // An entry reads detail key, quantity, row key, separated by "#", for example "41#5#17".
    // Entries are added to the caller's list, which is not emptied first.
    ElencoDatiOrdini << QString::number(d.Int(QStringLiteral("KDettQta"))) + QStringLiteral("#") +
                            TestoQuantita(presa) + QStringLiteral("#") +
                            QString::number(d.Int(QStringLiteral("KRigoDoc")));
    if (ConfrontaValori(decQ, residuo, 0) <= 0) break;
  }
  // What no order could absorb becomes an entry with both keys 0: a quantity of 8 with only 5 open
  // adds "0#3#0". The entries thus still account for the whole quantity read.
  if (ConfrontaValori(decQ, residuo, 0) > 0)
    ElencoDatiOrdini << QStringLiteral("0#") + TestoQuantita(residuo) + QStringLiteral("#0");
  // True means that matching rows were found, even if none could be reserved and the whole
  // quantity went into the entry without an order.
  return true;
}
