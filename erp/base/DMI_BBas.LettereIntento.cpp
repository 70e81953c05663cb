// Declarations of intent: validity, kind, single-operation use, the amount
// other documents use, the part of a document under a declaration and the
// division of a document among several declarations.
#include <QSqlQuery>
#include <cmath>

#include "erp/base/Amounts.h"
#include "erp/base/BaseHelpers.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/VatTables.h"
#include "erp/base/Currencies.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/LettereIntentoSql.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XFieldReads.h"
#include "framework/shell/KMessages.h"

using namespace sqlrows;

using basehelpers::ArrValore;

namespace {

// Amounts are rounded, compared and shown with the decimals of this one format, so a limit shown
// in a message agrees with the comparison behind it.
int DecValori() { return FormatiApplicazione().GetDecimali(fnValoreIT); }
QString MascheraValore(long double v) { return FormatiApplicazione().FormattaDisplay(fnValoreIT, v); }

int AnnoDi(DayNumber d) { return dateFromDayNumber(d).year(); }

// The rules "of the program": the registered instance when there is one.
TDMIBbas& RegoleProgramma(TDMIBbas& self) { return DMIBbas ? *DMIBbas : self; }

// Tells customer documents from supplier ones when the used amount is read. CalcolaImportoIntento
// has a list of its own, without type 100, so a new type has to be considered in both places.
bool IsTipoCliente(int TipoDoc) {
  return TipoDoc == 0 || TipoDoc == 1 || TipoDoc == 2 || TipoDoc == 100 || TipoDoc == 102;
}

// a / b, 0 when the quotient is not a number (a zero divisor).
long double Quoziente(long double a, long double b) {
  // Leaves the callers with a fulfilled value of 0 instead of an infinity, which would spread into
  // the order's total.
  if (b == 0) return 0;
  const long double q = a / b;
  return std::isfinite(q) ? q : 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Validity and kind

bool TDMIBbas::BBAS_LettIntentoValida(DayNumber DataTest, TDataSet* DsCli, int FlTipoAnagrafica, int FlDogana) {
  // Without an account row there is nothing to test, and the exemption counts as not valid.
  // BBAS_ImpostaIdEsenzione relies on this when it finds no row.
  if (!DsCli) return false;
  const QString esenzione = TestoCampo(DsCli, "IdEsenzione");
  // A code that does not call for a declaration is valid at once. Suppliers are judged by
  // CheckEsenzioneAcquisti, customers by kind 1 of CheckTipoEsportazione.
  if (FlTipoAnagrafica != 0) {
    if (!CheckEsenzioneAcquisti(esenzione)) return true;
  } else if (!CheckTipoEsportazione(esenzione, 1)) {
    return true;
  }
  TXDatabase& db = Database();
  const QString tipoConto = TestoCampo(DsCli, "IdContoTp");
  const QString conto = TestoCampo(DsCli, "IdConto");
  // With the history in use, one matching declaration row is enough. The customs flag is bound
  // just for accounts other than CL, because the customer statement is run without it.
  if (ConfigStore().BBAS05()->FlStoricoLettIntento()) {
    QVariantMap params{{QStringLiteral("IdConto"), TextParam(conto)},
                       {QStringLiteral("Data"), MidnightOf(DataTest)},
                       {QStringLiteral("Anno"), AnnoDi(DataTest)}};
    if (tipoConto != QLatin1String("CL")) {
      params.insert(QStringLiteral("FlDogana"), FlDogana);
      return FirstRow(db, lettereintento::SqlControllaLettIntentoFor(), params).has_value();
    }
    return FirstRow(db, lettereintento::SqlControllaLettIntentoCli(), params).has_value();
  }
  const auto piano = TrovaPianoConti(db, tipoConto, conto);
  if (!piano) return false;
  const DayNumber inizio = piano->Day(QStringLiteral("DataInizioIntento"));
  const DayNumber scadenza = piano->Day(QStringLiteral("DataScadIntento"));
  const DayNumber revoca = piano->Day(QStringLiteral("DataRevIntento"));
  // The declaration belongs to the year of its expiry, or of its start when it has no expiry.
  // Started on 10 January 2024 without expiry, it covers June 2024 but not February 2025.
  const DayNumber d = scadenza != 0 ? scadenza : inizio;
  bool valida = inizio != 0 && inizio <= DataTest && d != 0 && AnnoDi(d) == AnnoDi(DataTest);
  // The expiry day is still covered, whereas the day of revocation is already out.
  if (scadenza != 0 && DataTest > scadenza) valida = false;
  if (valida && revoca != 0) valida = DataTest < revoca;
  return valida;
}

int TDMIBbas::BBAS_CheckMultiEsenzione(const QString& IdContoTp, const QString& IdConto, DayNumber vDataDoc,
                                       int FlDogana) {
  // Without the history there are no separate declarations to count, so the answer is 0.
  if (!ConfigStore().BBAS05()->FlStoricoLettIntento()) return 0;
  const QVariant n = Database().ScalarValue(lettereintento::SqlCheckLettIntento(),
                                            {{QStringLiteral("IdContoTp"), TextParam(IdContoTp)},
                                             {QStringLiteral("IdConto"), TextParam(IdConto)},
                                             {QStringLiteral("DataDoc"), MidnightOf(vDataDoc)},
                                             {QStringLiteral("Anno"), AnnoDi(vDataDoc)},
                                             {QStringLiteral("FlDogana"), FlDogana}});
  return n.toInt();
}

int TDMIBbas::BBAS_TestTipoLetteraIntento(int KLettera) {
  const auto row = FirstRow(Database(), lettereintento::SqlLettIntento(), {{QStringLiteral("KLettera"), KLettera}});
  // -1 means that the declaration does not exist, which keeps it apart from the stored kinds.
  return row ? row->Int(QStringLiteral("FlTipoOperazione")) : -1;
}

// Tells whether a declaration is still free of other uses. It is true when the counts returned by
// the statement add up to 0, and also, without a query, for no declaration or for a document type
// not listed here.
bool TDMIBbas::TestLetteraIntentoOpSpec(int TipoDoc, int KLettera, int KTestaDoc) {
  if (KLettera <= 0) return true;
  // The statement needs all the keys bound. They start at 0 and just the one for the document's
  // type receives KTestaDoc; types 100 and 101 share KRegiva.
  QVariantMap params{{QStringLiteral("KLettera"), KLettera}, {QStringLiteral("KFatturaC"), 0},
                     {QStringLiteral("KFatturaF"), 0},       {QStringLiteral("KFatturaA"), 0},
                     {QStringLiteral("KFatturaT"), 0},       {QStringLiteral("KParcella"), 0},
                     {QStringLiteral("KRegiva"), 0}};
  switch (TipoDoc) {
    case 1: params[QStringLiteral("KFatturaC")] = KTestaDoc; break;
    case 11: params[QStringLiteral("KFatturaF")] = KTestaDoc; break;
    case 13: params[QStringLiteral("KFatturaA")] = KTestaDoc; break;
    case 21: params[QStringLiteral("KFatturaT")] = KTestaDoc; break;
    case 100:
    case 101: params[QStringLiteral("KRegiva")] = KTestaDoc; break;
    case 102: params[QStringLiteral("KParcella")] = KTestaDoc; break;
    default: return true;
  }
  long long totale = 0;
  for (const SqlRow& row : AllRows(Database(), lettereintento::SqlCheckIntentoOpSpec(), params))
    totale += row.Int(QStringLiteral("Conta"));
  return totale == 0;
}

// ---------------------------------------------------------------------------
// Amounts used

long double TDMIBbas::CalcolaTotLettIntento(int TipoDoc, int KLettera, int KTestaDoc, const QString& IdCliFor) {
  (void)IdCliFor;
  // The amount that documents have taken from a declaration. The rows are copied to a dataset in
  // memory because those of orders must first be corrected to the value still to be fulfilled;
  // then everything is added up.
  TXZT4Config& cfg = ConfigStore();
  const bool cliente = IsTipoCliente(TipoDoc);
  QVariantMap params{{QStringLiteral("FlAssegnaMulti"), cfg.BBAS05()->FlAssegnaMulti() ? 1 : 0},
                     {QStringLiteral("KLettera"), KLettera},
                     {QStringLiteral("TRConaiSA"), cfg.SCON01()->TipoRigoConaiSA()}};
  auto chiave = [&](const char* name, int tipo) {
    params.insert(QString::fromLatin1(name), TipoDoc == tipo ? KTestaDoc : 0);
  };
  // Customer and supplier statements have different keys. The key for this document type gets
  // KTestaDoc and the others 0, so a KTestaDoc of 0 singles out no document.
  if (cliente) {
    chiave("KBolla", 0);
    chiave("KFattura", 1);
    chiave("KOrdine", 2);
    chiave("KRegiva", 100);
    chiave("KParcella", 102);
  } else {
    chiave("KBolla", 10);
    chiave("KFattFor", 11);
    chiave("KOrdine", 12);
    chiave("KFattAut", 13);
    chiave("KFatturaT", 21);
    chiave("KRegivaT", 101);
  }
  const QString campoOrdine = cliente ? QStringLiteral("KOrdiniCliT") : QStringLiteral("KOrdiniForT");
  TXCustomClientDataSet ds;
  // The order key has a different name on the two sides. ValoreOrdiniDaEvadere looks it up by that
  // name, so the field must be created with the same one.
  ds.FieldDefs().Add(QStringLiteral("FlTipoDoc"), ftInteger, 0);
  ds.FieldDefs().Add(campoOrdine, ftInteger, 0);
  ds.FieldDefs().Add(QStringLiteral("Klettera"), ftInteger, 0);
  ds.FieldDefs().Add(QStringLiteral("FlTipoEvasione"), ftInteger, 0);
  ds.FieldDefs().Add(QStringLiteral("ImportoAss"), ftFloat, 0);
  ds.CreateDataSet();
  const QString sql = cliente ? lettereintento::SqlLeggiDocIntento() : lettereintento::SqlLeggiDocIntentoF();
  for (const SqlRow& row : AllRows(Database(), sql, params)) {
    ds.AppendRecord({row.Int(QStringLiteral("FlTipoDoc")), row.Int(campoOrdine), row.Int(QStringLiteral("Klettera")),
                     row.Int(QStringLiteral("FlTipoEvasione")),
                     QVariant::fromValue(row.Amount(QStringLiteral("ImportoAss")))});
  }
  // Only the order rows are visible while their remaining value is written.
  struct FilterOff {
    TXCustomClientDataSet& ds;
    ~FilterOff() {
      ds.SetFiltered(false);
      ds.SetFilter(QString());
    }
  };
  {
    // The order types are 2 for customers and 12 for suppliers. The calculation runs over the
    // visible rows and overwrites ImportoAss, so without the filter it would also replace the
    // amounts of invoices and delivery notes.
    ds.SetFilter(cliente ? QStringLiteral("FlTipoDoc = 2") : QStringLiteral("FlTipoDoc = 12"));
    ds.SetFiltered(true);
    // The filter is removed when this object goes out of scope, even if the calculation throws. It
    // has to be gone before the sum below, which needs the other documents too.
    FilterOff off{ds};
    if (cliente) {
      CalcolaValoreIntentoAssegnatoOrdini(&ds, QStringLiteral("ImportoAss"));
    } else {
      CalcolaValoreIntentoAssegnatoOrdiniFor(&ds, QStringLiteral("ImportoAss"));
    }
  }
  long double totale = 0;
  for (ds.First(); !ds.Eof(); ds.Next()) totale += NumeroCampo(&ds, QStringLiteral("ImportoAss"));
  return ArrValore(totale);
}

bool TDMIBbas::BBAS_TestLetteraIntentoImporto(int TipoDoc, int KLettera, int KTestaDoc, const QString& IdCliFor,
                                              long double CvlDocumento, bool FlMessaggi) {
  const auto lettera = FirstRow(Database(), lettereintento::SqlLettIntento(), {{QStringLiteral("KLettera"), KLettera}});
  // A missing declaration sets no limit. One of kind 2 is not measured against an amount either.
  if (!lettera || lettera->Int(QStringLiteral("FlTipoOperazione")) == 2) return true;
  const long double importo = lettera->Amount(QStringLiteral("Importo"));
  const long double b =
      ArrValore(CvlDocumento + RegoleProgramma(*this).CalcolaTotLettIntento(TipoDoc, KLettera, KTestaDoc, IdCliFor));
  // Reaching the limit exactly is allowed. With a limit of 10000 and 9500 used by others, a
  // document of 500 passes and one of 600 gives 10100 and exceeds it.
  if (ConfrontaValori(DecValori(), b, importo) <= 0) return true;
  // With messages off, exceeding the limit is a plain refusal, even where the user would have been
  // allowed to go on.
  if (!FlMessaggi) return false;
  const QString testo = QStringLiteral(
                            "Registrando il documento verrà superato il limite di importo previsto dalla dichiarazione "
                            "di intento (%1 su %2).")
                            .arg(MascheraValore(b), MascheraValore(importo));
  // The configuration decides between a firm stop and a question; in the second case the user's
  // yes makes the result true.
  if (ConfigStore().BBAS05()->FlBloccaImporto()) {
    MostraMessaggio(testo + QStringLiteral(" Impossibile proseguire."), mtWarning, {mbOK});
    return false;
  }
  return MostraMessaggio(testo + QStringLiteral(" Proseguo ?"), mtConfirmation, {mbYes, mbNo}, 1) == mrYes;
}

long double TDMIBbas::LeggiSpeseOrdiniIntento(int AKOrdineT) {
  return AmountOf(
      Database().ScalarValue(lettereintento::SqlLeggiSpeseOrdiniIntento(), {{QStringLiteral("KOrdineT"), AKOrdineT}}));
}

long double TDMIBbas::LeggiSpeseOrdiniForIntento(int AKOrdineT) {
  return AmountOf(Database().ScalarValue(lettereintento::SqlLeggiSpeseOrdiniIntentoFor(),
                                         {{QStringLiteral("KOrdineT"), AKOrdineT}}));
}

namespace {

// The remaining value of the order rows of a dataset, customer or supplier.
void ValoreOrdiniDaEvadere(TDMIBbas& regole, TDataSet* ds, const QString& campo, bool cliente) {
  // Does nothing without a dataset or a field to write, so both public methods can pass their
  // arguments straight on.
  if (!ds || campo.isEmpty()) return;
  TXDatabase& db = regole.Database();
  TXZT4Config& cfg = ConfigStore();
  const int trConaiSA = cfg.SCON01()->TipoRigoConaiSA();
  const int trConai = cfg.SCON01()->TipoRigoConai();
  const int trRae = cfg.BBAS08()->TipoRigoRAE();
  const int decQta = FormatiApplicazione().GetDecimali(fnQuantita);
  const int dec = DecValori();
  const QString campoOrdine = cliente ? QStringLiteral("KOrdiniCliT") : QStringLiteral("KOrdiniForT");
  const QString campoRiga = cliente ? QStringLiteral("KOrdiniCliR") : QStringLiteral("KOrdiniForR");
  for (ds->First(); !ds->Eof(); ds->Next()) {
    const int ordine = ds->FieldByName(campoOrdine)->AsInteger();
    const int evasione = ds->FieldByName(QStringLiteral("FlTipoEvasione"))->AsInteger();
    // The total starts from the order's expenses, which belong to the header and are not found
    // among the rows.
    long double t = cliente ? regole.LeggiSpeseOrdiniIntento(ordine) : regole.LeggiSpeseOrdiniForIntento(ordine);
    const QString sqlRighe = cliente ? lettereintento::SqlLeggiRigheOrdini() : lettereintento::SqlLeggiRigheOrdiniFor();
    for (const SqlRow& riga : AllRows(db, sqlRighe, {{QStringLiteral("KTesta"), ordine}})) {
      const int tipoRigo = riga.Int(QStringLiteral("TipoRigo"));
      const long double cv = riga.Amount(QStringLiteral("ControvaloreNN"));
      // On a customer order whose prices exclude VAT the fulfilled values
      // carry the tax of the row's rate.
      const long double aliquota = riga.Amount(QStringLiteral("Aliquota"));
      const bool conIva = cliente && riga.Int(QStringLiteral("FlScorporo")) == 0 && aliquota != 0;
      auto piuIva = [&](long double v) {
        if (!conIva) return v;
        long double iva = 0;
        CalcolaPercentuale(iva, dec, v, aliquota);
        return v + iva;
      };
      // Rows of this type do not count towards the declaration. The statements that read the
      // documents receive the same row type as TRConaiSA.
      if (tipoRigo == trConaiSA) continue;
      // These two row types are settled by value and not by quantity, so the fulfilled value is
      // read from the row itself and no document is searched.
      if (tipoRigo == trRae || tipoRigo == trConai) {
        t += cv - piuIva(riga.Amount(QStringLiteral("ControvSpedito")));
        continue;
      }
      const long double qOrd = riga.Amount(QStringLiteral("QuantitaOrd"));
      const long double qAnn = riga.Amount(QStringLiteral("QuantitaAnn"));
      const long double qSal = riga.Amount(QStringLiteral("QuantitaSal"));
      // A row cancelled or closed in full has nothing left to fulfil and adds nothing, even if
      // documents refer to it.
      if (ConfrontaValori(decQta, qOrd, qAnn) == 0 || ConfrontaValori(decQta, qOrd, qSal) == 0) continue;
      const long double importoNN = riga.Amount(QStringLiteral("ImportoNN"));
      long double d = 0;
      const QString sqlDoc = cliente ? lettereintento::SqlLeggiDocOrdini() : lettereintento::SqlLeggiDocOrdiniFor();
      for (const SqlRow& doc : AllRows(db, sqlDoc, {{QStringLiteral("KOrdineR"), riga.Int(campoRiga)}})) {
        const long double prezzo = doc.Amount(QStringLiteral("Prezzo"));
        const long double evaso = doc.Amount(QStringLiteral("Quantita")) + doc.Amount(QStringLiteral("QuantitaSaldo"));
        long double r = 0;
        // Orders with a fulfilment type other than 0 are measured by price, not by quantity: a
        // document row with price 40 against an amount of 100 takes 40% of the row's value. A
        // price equal to or above the amount takes the whole value.
        if (evasione != 0) {
          const bool proporziona = (cliente || importoNN != 0) && importoNN > prezzo;
          r = proporziona ? ArrotondaValore(dec, Quoziente(cv * prezzo, importoNN)) : cv;
        } else if (ConfrontaValori(decQta, evaso, qOrd - qAnn - qSal) >= 0) {
          r = cv;
        } else {
          // A partial delivery counts in proportion to the ordered quantity: for a value of 1000
          // and 10 ordered, 4 delivered give 400.
          r = ArrotondaValore(dec, Quoziente(cv * evaso, qOrd));
        }
        d += piuIva(r);
      }
      t += cv - d;
    }
    // Writes the result over the field's former content. The edit does not touch the type the
    // caller filters on, so the row stays visible and the loop can go on.
    ds->Edit();
    ds->FieldByName(campo)->SetAsFloat(t);
    ds->Post();
  }
}

}  // namespace

// Goes through the rows of dsOrdiniT and leaves the cursor past the last one. The dataset must
// hold the order key and FlTipoEvasione besides the field to be written.
void TDMIBbas::CalcolaValoreIntentoAssegnatoOrdini(TDataSet* dsOrdiniT, const QString& NomeCampoTotale) {
  ValoreOrdiniDaEvadere(*this, dsOrdiniT, NomeCampoTotale, true);
}

void TDMIBbas::CalcolaValoreIntentoAssegnatoOrdiniFor(TDataSet* AdsOrdiniT, const QString& ANomeCampoTotale) {
  ValoreOrdiniDaEvadere(*this, AdsOrdiniT, ANomeCampoTotale, false);
}

// The taxable amount of a document that falls under a declaration. With tTotali it works on totals
// in memory, for a document being edited; without it, it reads the stored totals of KTesta.
long double TDMIBbas::CalcolaImportoIntento(int FlTipoDocumento, int KTesta, TDataSet* tTotali, TDataSet* ADsTesta,
                                            bool FlFattDef) {
  TXDatabase& db = Database();
  const bool tipoCliente =
      FlTipoDocumento == 0 || FlTipoDocumento == 1 || FlTipoDocumento == 2 || FlTipoDocumento == 102;
  const bool tipoFornitore = (FlTipoDocumento >= 10 && FlTipoDocumento <= 13) || FlTipoDocumento == 21;
  // A VAT code missing from the table does not count. Customer types look at the export kind,
  // supplier types at FlTipoPlafond; for types in neither list a known code is enough.
  auto conta = [&](const QString& idIva) {
    const auto iva = TrovaAliquotaIva(db, idIva);
    if (!iva) return false;
    if (tipoCliente) return iva->Int(QStringLiteral("FlTipoEsportazione")) != 0;
    if (tipoFornitore) return iva->Int(QStringLiteral("FlTipoPlafond")) != 0;
    return true;
  };
  long double somma = 0;
  if (tTotali) {
    for (int i = 1; i <= 10; ++i) {
      // The totals are in ten numbered pairs of fields, with a leading zero: IdIva01 with
      // Imponibile01, up to IdIva10 with Imponibile10.
      const QString n = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
      if (conta(TestoCampo(tTotali, QStringLiteral("IdIva") + n)))
        somma += NumeroCampo(tTotali, QStringLiteral("Imponibile") + n);
    }
    const QString divisa = TestoCampo(ADsTesta, "IdDivisa");
    // Declarations are in euro, so a total in another currency is converted, provided that the
    // currency exists in Divise. The exchange date is passed as 0 when the header has none.
    if (ADsTesta && !divisa.isEmpty() && !IsDivisaEuro(divisa) &&
        db.ScalarValue(QStringLiteral("SELECT COUNT(*) FROM Divise WHERE IdDivisa = :IdDivisa"),
                       {{QStringLiteral("IdDivisa"), divisa}})
                .toInt() > 0) {
      const TXField* data = ADsTesta->FindField(QStringLiteral("DataCambio"));
      const DayNumber dataCambio = data && !data->IsNull() ? dayNumberFromDateTime(data->AsDateTime()) : 0;
      somma = ArrValore(ConvertiInDivisaConto(divisa, DecValori(), somma,
                                              NumeroCampo(ADsTesta, QStringLiteral("Cambio")), dataCambio));
    }
    return somma;
  }
  // A document not yet saved has no stored totals.
  if (KTesta == 0) return 0;
  const QString sql = lettereintento::SqlTotaliIvaDocumento(FlTipoDocumento, FlFattDef);
  // An empty statement means that the type has no stored VAT totals to read, and the amount is 0.
  if (sql.isEmpty()) return 0;
  // FlFattDef chooses the database as well as the statement: the company's one when true, the
  // local one otherwise.
  TXDatabase& conn = FlFattDef ? db : DatabaseLocale();
  for (const SqlRow& row : AllRows(conn, sql, {{QStringLiteral("KTesta"), KTesta}})) {
    if (conta(row.Text(QStringLiteral("IdIva")))) somma += row.Amount(QStringLiteral("Imponibile"));
  }
  return somma;
}

// ---------------------------------------------------------------------------
// Division among several declarations

int TDMIBbas::AssegnaLettereIntentoMultiple(bool FlSimula, const tParamSelLettereIntento& P, QString& ErrMsg) {
  // Spreads the document's value over the declarations in the order the query returns them,
  // filling each up to its remainder. Returns the first declaration used, or 0 for none; ErrMsg is
  // filled when the value does not fit.
  ErrMsg.clear();
  TXDatabase& db = Database();
  TDataSet* ds = P.dsLettereIntentoDoc;
  const int dec = DecValori();
  // The part of the document still to be assigned; it is rounded after each subtraction so that
  // the tests against 0 hold.
  long double a = P.ValoreDocumento;
  int first = 0;
  int last = 0;
  bool vista = false;
  // The work table of the batch is named by the caller: a plain name only.
  const bool residuoLocale = P.FlCheckResiduoLocale && !P.NomeTabLocale.isEmpty();
  // The name is joined to the text of a statement, where a parameter cannot stand for a table, so
  // anything but a plain name is refused before a query runs.
  if (residuoLocale && !NomeSemplice(P.NomeTabLocale)) {
    throw XException(QStringLiteral("Il nome \"%1\" non è un nome di tabella valido!").arg(P.NomeTabLocale));
  }
  // The caller may set the year; otherwise it is that of the document.
  const int anno = P.Anno > 0 ? P.Anno : AnnoDi(P.DataDocumento);
  const QList<SqlRow> lettere = AllRows(db, lettereintento::SqlCercaLettereIntento(),
                                        {{QStringLiteral("IdContoTp"), TextParam(P.IdContoTp)},
                                         {QStringLiteral("IdConto"), TextParam(P.IdConto)},
                                         {QStringLiteral("DataDoc"), MidnightOf(P.DataDocumento)},
                                         {QStringLiteral("Anno"), anno},
                                         {QStringLiteral("IdEsenzione"), TextParam(P.IdEsenzione)}});
  auto imposta = [&](const char* name, const QVariant& v) { ds->FieldByName(QLatin1StringView(name))->SetValue(v); };
  for (const SqlRow& lettera : lettere) {
    if (a <= 0) break;
    vista = true;
    const int k = lettera.Int(QStringLiteral("KLettera"));
    // What is left is the declared amount less the amount used. KTestaDoc is passed as 0, so no
    // document is singled out in that reading.
    long double r =
        ArrotondaValore(dec, lettera.Amount(QStringLiteral("Importo")) -
                                 RegoleProgramma(*this).CalcolaTotLettIntento(P.FlTipoDocumento, k, 0, P.IdConto));
    // In a batch, documents not yet in the main tables have already taken their share. Those
    // amounts are in the local work table; the current document's own rows are left out so that it
    // does not compete with itself.
    if (residuoLocale) {
      const QVariant v =
          DatabaseLocale().ScalarValue(QStringLiteral("SELECT SUM( Importo ) FROM ") + P.NomeTabLocale +
                                           QStringLiteral(" WHERE KLettera = :KLettera AND KTestaDoc <> :KTestaDoc"),
                                       {{QStringLiteral("KLettera"), k}, {QStringLiteral("KTestaDoc"), P.KTestaDoc}});
      // The sum is null when no other document uses this declaration, and the remainder then stays
      // as it is.
      if (!v.isNull()) r = ArrotondaValore(dec, r - AmountOf(v));
    }
    if (a != 0 && r > 0 && ds) {
      // A simulation appends its rows without looking for existing ones. A real assignment reuses
      // the row with the same declaration and document, so repeating it does not create
      // duplicates.
      const bool trovata = !FlSimula && ds->Locate(QStringLiteral("KLettera;FlTipoDocumento;KtestaDoc"),
                                                   QVariantList{k, P.FlTipoDocumento, P.KTestaDoc});
      if (trovata) {
        ds->Edit();
      } else {
        ds->Append();
        imposta("KLettera", k);
        imposta("FlTipoDocumento", P.FlTipoDocumento);
        imposta("KTestaDoc", P.KTestaDoc);
      }
      // For a document of 1000 and remainders of 600 and 700, the first row gets 600 and the
      // second 400; a is then 0 and the loop stops.
      if (a > r) {
        ds->FieldByName(QStringLiteral("Importo"))->SetAsFloat(r);
        a = ArrotondaValore(dec, a - r);
      } else {
        ds->FieldByName(QStringLiteral("Importo"))->SetAsFloat(a);
        a = 0;
      }
      ds->Post();
      // Set after the row is posted, and just once, so it names the first declaration that really
      // took a share.
      if (first == 0) first = k;
    }
    // Updated even for a declaration with nothing left; the simulation needs it to place an excess
    // when none had room.
    last = k;
  }
  if (a > 0) {
    if (FlSimula) {
      // A simulation has to show the whole value, so the excess goes on the current row, which is
      // the last one written if a declaration took a share. With remainders of 600 and 300 for a
      // document of 1000, the second row becomes 400. If there are no declarations and the list is
      // empty, a row with key 0 holds the value.
      if (ds && (first != 0 || !vista)) {
        if (ds->IsEmpty()) {
          // Editing an empty list starts its first row.
          ds->Append();
          imposta("KLettera", 0);
          imposta("FlTipoDocumento", P.FlTipoDocumento);
          imposta("KTestaDoc", P.KTestaDoc);
          ds->FieldByName(QStringLiteral("Importo"))->SetAsFloat(a);
        } else {
          ds->Edit();
          ds->FieldByName(QStringLiteral("Importo"))
              ->SetAsFloat(ArrotondaValore(dec, NumeroCampo(ds, QStringLiteral("Importo")) + a));
        }
        ds->Post();
      } else if (ds) {
        // Declarations exist but none has room: the whole value goes on the last one examined,
        // which is also returned.
        ds->Append();
        imposta("KLettera", last);
        imposta("FlTipoDocumento", P.FlTipoDocumento);
        imposta("KTestaDoc", P.KTestaDoc);
        ds->FieldByName(QStringLiteral("Importo"))->SetAsFloat(a);
        ds->Post();
        first = last;
      }
    } else {
      const QString valore = MascheraValore(a);
      // A remainder different from the document's value means that a part was assigned; an equal
      // one means that no declaration took a share, and the message says so.
      if (a != P.ValoreDocumento) {
        ErrMsg = QStringLiteral(
                     "Codice <%1>: errore in assegnazione lettere di intento, l'importo del documento eccede il totale "
                     "delle lettere disponibili per il valore di <%2>")
                     .arg(P.IdConto, valore);
      } else {
        ErrMsg = QStringLiteral(
                     "Codice <%1>: l'importo del documento eccede il totale delle lettere disponibili per il valore di "
                     "<%2> nessuna lettera assegnata")
                     .arg(P.IdConto, valore);
      }
      // When the configuration blocks the excess, the caller gets 0 as if nothing had been
      // assigned. Otherwise it gets the first declaration together with a filled ErrMsg, so it has
      // to look at both.
      if (ConfigStore().BBAS05()->FlBloccaImporto()) {
        if (ds && (ds->State() == dsEdit || ds->State() == dsInsert)) ds->Cancel();
        first = 0;
      }
    }
  }
  return first;
}
