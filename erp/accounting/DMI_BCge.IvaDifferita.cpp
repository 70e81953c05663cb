// Deferred VAT fallen due on a document and the non-deductible VAT of a
// commercial document (TDMIBCge).
#include <cmath>

#include "erp/accounting/DMI_BCge.h"
#include "erp/base/Amounts.h"
#include "erp/base/SqlRowReader.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDataSet.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XFields.h"

using namespace sqlrows;

namespace {

// Number of decimals of the local currency, taken from the application's formats. Local amounts in
// both methods below are rounded and compared with it; currency amounts of the non-deductible VAT
// use the caller's DecValore instead.
int DecimaliLocali() { return FormatiApplicazione().GetDecimali(fnValoreIT); }

// The two flags that steer the deferred-VAT calculation. They start false, so a document type that
// is not found in TipiDocumento is handled like an ordinary invoice.
struct TipoDocIva {
  bool NotaCredito = false;
  bool Differita = false;
};

TipoDocIva LeggiTipoDocumento(TXDatabase& db, int flTipoDocumento) {
  TipoDocIva t;
  const auto r = FirstRow(db,
                          QStringLiteral("SELECT FlNotaCredito, FlDifferita FROM TipiDocumento WHERE FlTipoDocumento = "
                                         ":FlTipoDocumento"),
                          {{QStringLiteral("FlTipoDocumento"), flTipoDocumento}});
  if (r) {
    t.NotaCredito = r->Int(QStringLiteral("FlNotaCredito")) == 1;
    t.Differita = r->Int(QStringLiteral("FlDifferita")) == 1;
  }
  return t;
}

// Settings of one VAT code. Aliquota and Indetraibilita are percentages (22 means 22%). With an
// unknown code all four stay 0, so its amounts pass through without any of the gift or settlement
// exceptions.
struct CodiceIva {
  long double Aliquota = 0;
  int FlLiquidazione = 0;
  long double Indetraibilita = 0;
  int FlOmaggio = 0;
};

CodiceIva LeggiCodiceIva(TXDatabase& db, const QString& idIva) {
  CodiceIva c;
  const auto r = FirstRow(db,
                          QStringLiteral("SELECT Aliquota, FlLiquidazione, Indetraibilita, FlOmaggio FROM AliquoteIVA "
                                         "WHERE IdIva = :IdIva"),
                          {{QStringLiteral("IdIva"), TextParam(idIva)}});
  if (r) {
    c.Aliquota = r->Amount(QStringLiteral("Aliquota"));
    c.FlLiquidazione = r->Int(QStringLiteral("FlLiquidazione"));
    c.Indetraibilita = r->Amount(QStringLiteral("Indetraibilita"));
    c.FlOmaggio = r->Int(QStringLiteral("FlOmaggio"));
  }
  return c;
}

// The document's identification as bound by the deferred-VAT statements.
QVariantMap ParametriDocumento(const TXParam_IvaDifferitaCalcoloIncassi& p, int tipoRegistro) {
  // IdIva is bound under two names because the statements test it twice: IdIva1 is compared with
  // the row's code, IdIva2 with '' to switch that filter off. DataDocumento is matched by
  // equality, so it has to be bound as midnight of the day.
  return {{QStringLiteral("IdContoTp"), TextParam(p.IdContoTP)},
          {QStringLiteral("IdConto"), TextParam(p.IdConto)},
          {QStringLiteral("NumDocumento"), TextParam(p.NumDocumento)},
          {QStringLiteral("DataDocumento"), MidnightOf(p.DataDocumento)},
          {QStringLiteral("IdIva1"), TextParam(p.IdIva)},
          {QStringLiteral("IdIva2"), TextParam(p.IdIva)},
          {QStringLiteral("TipoRegistro"), tipoRegistro}};
}

// Rows of kind 0: the document's own VAT rows of the types that transform
// VAT, per code.
const char* const kSqlIvaPropria =
    "SELECT I.IdIva, SUM( I.Imponibile ) AS Imponibile, SUM( I.Imposta ) AS Imposta, "
    "SUM( I.ImponibileDiv ) AS ImponibileDiv, SUM( I.ImpostaDiv ) AS ImpostaDiv "
    "FROM MovIvaT T INNER JOIN MovIva I ON I.KRegIvaT = T.KRegIvaT "
    "INNER JOIN TipiDocumento D ON D.FlTipoDocumento = T.FlTipoDocumento "
    "WHERE T.IdContoTp = :IdContoTp AND T.IdConto = :IdConto AND T.NumDocumento = :NumDocumento "
    "AND T.DataDocumento = :DataDocumento AND ( I.IdIva = :IdIva1 OR :IdIva2 = '' ) "
    "AND T.TipoRegistro = :TipoRegistro AND D.FlTrasformaIva = 1 "
    "GROUP BY I.IdIva ORDER BY I.IdIva";

// Rows of kind 1 of an invoice: the deferred credit notes placed on its
// instalments, each with the VAT rows of its movement and its total.
const char* const kSqlNoteSuFattura =
    "SELECT S2.KScadenze, S2.TipoScadenza, S2.Dare, S2.Avere, S2.DareDiv, S2.AvereDiv, T2.TotDocumento, I.IdIva, "
    "I.Imponibile, I.Imposta, I.ImponibileDiv, I.ImpostaDiv "
    "FROM Scadenze S1 "
    "INNER JOIN Scadenze S2 ON S2.TipoScadenza = S1.TipoScadenza AND S2.Esercizio = S1.Esercizio "
    "AND S2.Protocollo = S1.Protocollo AND S2.NumRata = S1.NumRata AND S2.FlLibero01 = 1 "
    "AND S2.NumDocumento <> S1.NumDocumento "
    "INNER JOIN TipiMovScadenze TS ON TS.IdTipoMovimento = S2.IdTipoMovimento AND TS.FlScadenza = 2 "
    "INNER JOIN TipiMovScadenze TS1 ON TS1.IdTipoMovimento = S1.IdTipoMovimento AND TS1.FlScadenza = 1 "
    "INNER JOIN MovIvaT T2 ON T2.KRegIvaT = S2.KMovIva "
    "INNER JOIN TipiDocumento D2 ON D2.FlTipoDocumento = T2.FlTipoDocumento AND D2.FlNotaCredito = 1 "
    "AND D2.FlDifferita = 1 "
    "INNER JOIN MovIva I ON I.KRegIvaT = T2.KRegIvaT "
    "WHERE S1.IdContoTp = :IdContoTp AND S1.IdConto = :IdConto AND S1.NumDocumento = :NumDocumento "
    "AND S1.DataDocumento = :DataDocumento AND ( I.IdIva = :IdIva1 OR :IdIva2 = '' ) "
    "AND T2.TipoRegistro = :TipoRegistro "
    "ORDER BY S2.KScadenze, I.IdIva";

// Rows of kind 1 of a deferred credit note: its VAT rows of the code on the
// instalments it settles, per instalment document, with that invoice.
const char* const kSqlFattureDiNota =
    "SELECT S.TipoScadenza, S.Esercizio, S.Protocollo, S.NumRata, I.IdIva, "
    "SUM( S.Dare ) AS Dare, SUM( S.Avere ) AS Avere, SUM( S.DareDiv ) AS DareDiv, SUM( S.AvereDiv ) AS AvereDiv, "
    "MAX( I.Imponibile ) AS Imponibile, MAX( I.Imposta ) AS Imposta, MAX( I.ImponibileDiv ) AS ImponibileDiv, "
    "MAX( I.ImpostaDiv ) AS ImpostaDiv "
    "FROM MovIvaT T INNER JOIN MovIva I ON I.KRegIvaT = T.KRegIvaT "
    "INNER JOIN Scadenze S ON S.KMovIva = T.KRegIvaT AND S.FlLibero01 = 1 "
    "WHERE T.IdContoTp = :IdContoTp AND T.IdConto = :IdConto AND T.NumDocumento = :NumDocumento "
    "AND T.DataDocumento = :DataDocumento AND ( I.IdIva = :IdIva1 OR :IdIva2 = '' ) "
    "AND T.TipoRegistro = :TipoRegistro "
    "GROUP BY S.TipoScadenza, S.Esercizio, S.Protocollo, S.NumRata, I.IdIva, I.KRegIva "
    "ORDER BY S.Esercizio, S.Protocollo, S.NumRata, I.IdIva";

// The invoice an instalment belongs to: its first instalment row.
const char* const kSqlDocumentoRata =
    "SELECT S.NumDocumento, S.DataDocumento FROM Scadenze S "
    "INNER JOIN TipiMovScadenze TS ON TS.IdTipoMovimento = S.IdTipoMovimento AND TS.FlScadenza = 1 "
    "WHERE S.TipoScadenza = :TipoScadenza AND S.Esercizio = :Esercizio AND S.Protocollo = :Protocollo "
    "AND S.NumRata = :NumRata ORDER BY S.KScadenze";

// Credit minus debit on customer items, debit minus credit otherwise.
long double ImportoRata(const SqlRow& r, bool divisa) {
  const long double dare = r.Amount(divisa ? QStringLiteral("DareDiv") : QStringLiteral("Dare"));
  const long double avere = r.Amount(divisa ? QStringLiteral("AvereDiv") : QStringLiteral("Avere"));
  // The sign is chosen so that an amount reducing the customer's or supplier's debt comes out
  // positive: for TipoScadenza 1, Dare 0 and Avere 122 give 122; for other kinds, Dare 122 and
  // Avere 0 give 122.
  return r.Int(QStringLiteral("TipoScadenza")) == 1 ? avere - dare : dare - avere;
}

}  // namespace

// Sums taxable amount plus VAT of the document's rows whose type does not transform VAT, leaving
// out zero-rate codes, codes with FlLiquidazione 2 and fully non-deductible ones. Only Totale and
// TotaleDiv of Param are written, and only on success; on false they keep their earlier values.
bool TDMIBCge::CheckDatiFatturaAssociata(TXParam_IvaDifferitaCalcoloIncassi& Param) {
  QVariantMap p = ParametriDocumento(Param, 0);
  // This statement does not filter on the register, so the parameter is taken out to leave only
  // names that occur in the SQL.
  p.remove(QStringLiteral("TipoRegistro"));
  const auto r =
      FirstRow(Database(),
               QStringLiteral("SELECT COUNT( * ) AS Righe, SUM( I.Imponibile ) AS Imponibile, SUM( I.Imposta ) "
                              "AS Imposta, SUM( I.ImponibileDiv ) AS ImponibileDiv, SUM( I.ImpostaDiv ) AS "
                              "ImpostaDiv "
                              "FROM MovIvaT T INNER JOIN MovIva I ON I.KRegIvaT = T.KRegIvaT "
                              "INNER JOIN TipiDocumento D ON D.FlTipoDocumento = T.FlTipoDocumento "
                              "INNER JOIN AliquoteIVA A ON A.IdIva = I.IdIva "
                              "WHERE T.IdContoTp = :IdContoTp AND T.IdConto = :IdConto "
                              "AND T.NumDocumento = :NumDocumento AND T.DataDocumento = :DataDocumento "
                              "AND ( I.IdIva = :IdIva1 OR :IdIva2 = '' ) AND COALESCE( D.FlTrasformaIva, 0 ) = 0 "
                              "AND A.Aliquota <> 0 AND COALESCE( A.FlLiquidazione, 0 ) <> 2 "
                              "AND COALESCE( A.Indetraibilita, 0 ) < 100"),
               p);
  // An aggregate without GROUP BY returns one row even when nothing matches, so the row count, not
  // the presence of a row, tells whether the document has usable VAT.
  if (!r || r->Int(QStringLiteral("Righe")) == 0) return false;
  Param.Totale = r->Amount(QStringLiteral("Imponibile")) + r->Amount(QStringLiteral("Imposta"));
  Param.TotaleDiv = r->Amount(QStringLiteral("ImponibileDiv")) + r->Amount(QStringLiteral("ImpostaDiv"));
  return true;
}

// Works in two passes: it first collects VAT rows of kind 0 (the document's own) and kind 1
// (credit notes against invoices), then filters, scales and sums them into Param. The result is
// true whatever was found; a document without rows simply leaves the six amounts at 0.
bool TDMIBCge::CalcoliFattureIvaDifferita(TXParam_IvaDifferitaCalcoloIncassi& Param) {
  Param.Imponibile = Param.Imposta = Param.Totale = 0;
  Param.ImponibileDiv = Param.ImpostaDiv = Param.TotaleDiv = 0;
  // Register 1 for customers ("CL"), 4 for any other account type. It restricts the statements and
  // is also passed to the test for excluded VAT codes.
  const int tipoRegistro = Param.IdContoTP == QLatin1String("CL") ? 1 : 4;
  const int dec = DecimaliLocali();
  const TipoDocIva tipo = LeggiTipoDocumento(Database(), Param.FlTipoDocumento);
  // Both flags are required. A credit note that is not deferred takes the same path as an invoice
  // below, including its added rather than subtracted amounts.
  const bool notaDifferita = tipo.NotaCredito && tipo.Differita;
  const QVariantMap p = ParametriDocumento(Param, tipoRegistro);

  struct Riga {
    int Tipo = 0;
    QString IdIva;
    long double I = 0, T = 0, Id = 0, Td = 0;
    long double ImportoCvl = 0, ImportoDiv = 0, TotDocumento = 0;
    QString NumFattura;
    DayNumber DataFattura = 0;
  };
  std::vector<Riga> righe;
  // Shared by the three statements, which therefore have to keep the same column names for the VAT
  // amounts.
  auto amounts = [](const SqlRow& r, Riga& x) {
    x.IdIva = r.Text(QStringLiteral("IdIva"));
    x.I = r.Amount(QStringLiteral("Imponibile"));
    x.T = r.Amount(QStringLiteral("Imposta"));
    x.Id = r.Amount(QStringLiteral("ImponibileDiv"));
    x.Td = r.Amount(QStringLiteral("ImpostaDiv"));
  };
  // TipoSelezione 1 takes only the document's own rows, 2 only the credit-note links, 0 both;
  // other values collect nothing and the amounts stay 0.
  if (Param.TipoSelezione == 0 || Param.TipoSelezione == 1) {
    for (const SqlRow& r : AllRows(Database(), QString::fromLatin1(kSqlIvaPropria), p)) {
      Riga x;
      amounts(r, x);
      righe.push_back(x);
    }
  }
  if (Param.TipoSelezione == 0 || Param.TipoSelezione == 2) {
    if (notaDifferita) {
      // The statement joins each VAT row to its instalments, which repeats the VAT amounts; that
      // is why it takes their MAX but the SUM of the instalment amounts. For these rows the VAT
      // amounts are replaced in the second pass, so what counts is the code, the placed amount and
      // the invoice found next.
      for (const SqlRow& r : AllRows(Database(), QString::fromLatin1(kSqlFattureDiNota), p)) {
        Riga x;
        x.Tipo = 1;
        amounts(r, x);
        x.ImportoCvl = ImportoRata(r, false);
        x.ImportoDiv = ImportoRata(r, true);
        const auto doc = FirstRow(Database(), QString::fromLatin1(kSqlDocumentoRata),
                                  {{QStringLiteral("TipoScadenza"), r.Int(QStringLiteral("TipoScadenza"))},
                                   {QStringLiteral("Esercizio"), r.Int(QStringLiteral("Esercizio"))},
                                   {QStringLiteral("Protocollo"), r.Int(QStringLiteral("Protocollo"))},
                                   {QStringLiteral("NumRata"), r.Int(QStringLiteral("NumRata"))}});
        // Number and date are the link to the invoice for the check in the second pass.
        if (doc) {
          x.NumFattura = doc->Text(QStringLiteral("NumDocumento"));
          x.DataFattura = doc->Day(QStringLiteral("DataDocumento"));
        }
        righe.push_back(x);
      }
    } else {
      for (const SqlRow& r : AllRows(Database(), QString::fromLatin1(kSqlNoteSuFattura), p)) {
        Riga x;
        x.Tipo = 1;
        amounts(r, x);
        x.ImportoCvl = ImportoRata(r, false);
        x.ImportoDiv = ImportoRata(r, true);
        x.TotDocumento = r.Amount(QStringLiteral("TotDocumento"));
        righe.push_back(x);
      }
    }
  }

  for (Riga& x : righe) {
    const CodiceIva c = LeggiCodiceIva(Database(), x.IdIva);
    // TipoCodici 1 keeps only the codes that IvaDifferitaIdIvaEscluso reports as excluded, 2 only
    // the others, and 0 skips the test and keeps every code.
    if (Param.TipoCodici != 0) {
      const bool escluso =
          IvaDifferitaIdIvaEscluso(x.IdIva, tipoRegistro, c.Aliquota, c.FlLiquidazione, c.Indetraibilita);
      if ((escluso && Param.TipoCodici == 2) || (!escluso && Param.TipoCodici == 1)) continue;
    }
    long double I = x.I, T = x.T, Id = x.Id, Td = x.Td;
    if (x.Tipo == 1 && notaDifferita) {
      // Up to what the invoice behind the credit note still holds.
      TXParam_IvaDifferitaCalcoloIncassi f;
      // A separate parameter block is needed because CheckDatiFatturaAssociata writes Totale and
      // TotaleDiv, which in Param are the running sums of this loop.
      f.IdContoTP = Param.IdContoTP;
      f.IdConto = Param.IdConto;
      f.IdIva = x.IdIva;
      f.NumDocumento = x.NumFattura;
      f.DataDocumento = x.DataFattura;
      if (CheckDatiFatturaAssociata(f)) {
        // The smaller of placed amount and invoice total, negated because the amounts of a
        // deferred credit note are subtracted further down. With 122 placed, an invoice total of
        // 61 and a 22% rate, a is -61, split into -50 and -11, and the subtraction adds 50 and 11
        // back.
        const long double a = -(ConfrontaValori(dec, x.ImportoCvl, f.Totale) < 0 ? x.ImportoCvl : f.Totale);
        const long double ad = -(ConfrontaValori(dec, x.ImportoDiv, f.TotaleDiv) < 0 ? x.ImportoDiv : f.TotaleDiv);
        ScorporoIva(dec, I, T, a, c.Aliquota);
        ScorporoIva(dec, Id, Td, ad, c.Aliquota);
      } else {
        // With no usable VAT rows on the invoice nothing is given back, so the row must not keep
        // the amounts read from the credit note.
        I = T = Id = Td = 0;
      }
    } else if (x.Tipo == 1) {
      // The share of the credit note's VAT its placed amount stands for.
      const long double importo = std::fabs(x.ImportoCvl);
      // The ratio stays 1 when the credit note's total is zero, which also avoids the division, or
      // when the placed amount reaches the total. A note of 122 with 61 placed gives 0.5, so 100
      // and 22 become 50 and 11.
      long double r = 1;
      if (ConfrontaValori(dec, x.TotDocumento, 0) != 0 && ConfrontaValori(dec, importo, x.TotDocumento) < 0)
        r = importo / x.TotDocumento;
      I = ArrotondaValore(dec, I * r);
      T = ArrotondaValore(dec, T * r);
      Id = ArrotondaValore(dec, Id * r);
      Td = ArrotondaValore(dec, Td * r);
    }
    // Imponibile and Imposta are summed before the gift and settlement rules below, so they hold
    // the full amounts, while Totale holds only what those rules leave. Moving this block after
    // them would change both.
    if (notaDifferita) {
      Param.Imponibile -= I;
      Param.Imposta -= T;
      Param.ImponibileDiv -= Id;
      Param.ImpostaDiv -= Td;
    } else {
      Param.Imponibile += I;
      Param.Imposta += T;
      Param.ImponibileDiv += Id;
      Param.ImpostaDiv += Td;
    }
    // Gifts and VAT outside settlement count for the taxable part only.
    if (c.FlOmaggio == 2) {
      // From here the zeroing affects only Totale and TotaleDiv. For 100 plus 22, FlOmaggio 2
      // contributes 0, FlOmaggio 1 contributes the tax of 22, FlLiquidazione 2 contributes 100,
      // and otherwise the row contributes 122. The gift flag is tested first and wins over
      // FlLiquidazione.
      I = T = Id = Td = 0;
    } else if (c.FlOmaggio == 1) {
      I = Id = 0;
    } else if (c.FlLiquidazione == 2) {
      T = Td = 0;
    }
    // A credit note's total takes the sign of its amounts (the amounts are
    // subtracted above, so the total is too).
    const int segno = notaDifferita ? -1 : 1;
    Param.Totale += segno * (I + T);
    Param.TotaleDiv += segno * (Id + Td);
  }
  return true;
}

// Computes the non-deductible VAT from the document's stored totals, then, if a dataset is given,
// spreads it over that dataset's rows and makes the rows add up to the same figure. The return
// value depends on the stored totals alone: true when the local non-deductible VAT is not zero.
bool TDMIBCge::CalcolaIvaIndetraibileDocumento(int TipoDocumento, int DecValore, int ValoreChiave, int FlFatturaCEE,
                                               long double& IVA_Ind, long double& IVA_IndDiv, long double& IVARC_Ind,
                                               long double& IVARC_IndDiv, TDataSet* cdsTotaliIvaInd) {
  // Cleared before any exit, so a caller gets zeros, not old values, for an unsupported document
  // type.
  IVA_Ind = IVA_IndDiv = IVARC_Ind = IVARC_IndDiv = 0;
  struct Tabella {
    int tipo;
    const char* tabella;
    const char* chiave;
  };
  // Maps the document type to its totals table and key column. A new document type has to be added
  // here, and also to the bolla test below if its totals can carry IVD records.
  static const Tabella tabelle[] = {{0, "BolleCliTot", "KBolleCliT"},   {1, "FattureCliTot", "KFattCliT"},
                                    {10, "BolleForTot", "KBolleForT"},  {11, "FattureForTot", "KFattForT"},
                                    {13, "FattureAutTot", "KFattAutT"}, {21, "CLVFattureTot", "KFattureTT"}};
  const Tabella* t = nullptr;
  for (const Tabella& x : tabelle)
    if (x.tipo == TipoDocumento) t = &x;
  if (!t) return false;
  const int decLocali = DecimaliLocali();
  const bool bolla = TipoDocumento == 0 || TipoDocumento == 10;

  // Adds the rows of one record type to the four outputs, so they must be zero before each call.
  // Table and column names cannot be bound as parameters and are inserted from the fixed list
  // above; the key and record type are bound.
  auto leggi = [&](const QString& tipoRecord) {
    const QString sql = QStringLiteral(
                            "SELECT R.Controvalore2, R.Importo2, A.Indetraibilita, A.FlLiquidazione "
                            "FROM %1 R INNER JOIN AliquoteIVA A ON A.IdIva = R.Codice "
                            "WHERE R.%2 = :Chiave AND R.TipoRecord = :TipoRecord AND A.Indetraibilita <> 0 "
                            "ORDER BY R.Progressivo")
                            .arg(QLatin1String(t->tabella), QLatin1String(t->chiave));
    for (const SqlRow& r : AllRows(
             Database(), sql, {{QStringLiteral("Chiave"), ValoreChiave}, {QStringLiteral("TipoRecord"), tipoRecord}})) {
      const long double perc = r.Amount(QStringLiteral("Indetraibilita"));
      // Each row is rounded before it is added: a tax of 33.33 at 40% gives 13.332 and counts as
      // 13.33 with two decimals. The dataset pass below can round differently, hence its final
      // adjustment.
      const long double ind = ArrotondaValore(decLocali, r.Amount(QStringLiteral("Controvalore2")) * perc / 100);
      const long double indDiv = ArrotondaValore(DecValore, r.Amount(QStringLiteral("Importo2")) * perc / 100);
      IVA_Ind += ind;
      IVA_IndDiv += indDiv;
      // The IVARC pair is the part of the same amounts counted when FlFatturaCEE is 2, without
      // codes whose FlLiquidazione is 2; in all other cases it stays 0.
      if (FlFatturaCEE == 2 && r.Int(QStringLiteral("FlLiquidazione")) != 2) {
        IVARC_Ind += ind;
        IVARC_IndDiv += indDiv;
      }
    }
    // Tests the sum, not the number of rows, so rows that cancel out count as nothing found.
    return ConfrontaValori(6, IVA_Ind, 0) != 0;
  };
  // Types 0 and 10 look for IVD records first and fall back to IVA records when those sum to zero.
  // For the other types the short circuit skips the first read.
  bool risultato = bolla && leggi(QStringLiteral("IVD"));
  if (!risultato) {
    // Needed because the first read may have left amounts that cancel only in IVA_Ind while the
    // other three are not zero.
    IVA_Ind = IVA_IndDiv = IVARC_Ind = IVARC_IndDiv = 0;
    risultato = leggi(QStringLiteral("IVA"));
  }

  if (!cdsTotaliIvaInd) return risultato;
  // The dataset is closed so that it is read again with the new parameters, and its filter is
  // removed so that no row is missing from the sums compared below. It is left open for the
  // caller.
  cdsTotaliIvaInd->Close();
  cdsTotaliIvaInd->SetFiltered(false);
  cdsTotaliIvaInd->SetFilter(QString());
  if (auto* ds = dynamic_cast<TXDataSet*>(cdsTotaliIvaInd)) {
    if (bolla)
      if (TXParam* par = ds->Params().FindParam(QStringLiteral("TipoDocumento"))) par->SetValue(TipoDocumento);
    if (TXParam* par = ds->Params().FindParam(QStringLiteral("KCodice"))) par->SetValue(ValoreChiave);
  }
  cdsTotaliIvaInd->Open();
  long double somma = 0, sommaDiv = 0;
  bool ultima = false;
  for (cdsTotaliIvaInd->First(); !cdsTotaliIvaInd->Eof(); cdsTotaliIvaInd->Next()) {
    auto num = [&](const char* n) { return cdsTotaliIvaInd->FieldByName(QLatin1StringView(n))->AsFloat(); };
    const long double aliquota = num("Aliquota");
    // Zero-rate rows carry no VAT; they are skipped and their two result fields are not touched.
    if (ConfrontaValori(6, aliquota, 0) == 0) continue;
    long double ivaDiv = 0, ivaLoc = 0;
    // With FlScorporo 1 the amount includes VAT and the tax is split out of it: 122 at 22% gives
    // 22. Otherwise the tax is computed on top: 100 at 22% also gives 22. The net part is not
    // used.
    if (cdsTotaliIvaInd->FieldByName(QStringLiteral("FlScorporo"))->AsInteger() == 1) {
      long double netto = 0;
      ScorporoIva(DecValore, netto, ivaDiv, num("ImportoNN"), aliquota);
      ScorporoIva(decLocali, netto, ivaLoc, num("ControvaloreNN"), aliquota);
    } else {
      CalcolaPercentuale(ivaDiv, DecValore, num("ImportoNN"), aliquota);
      CalcolaPercentuale(ivaLoc, decLocali, num("ControvaloreNN"), aliquota);
    }
    const long double perc = num("Indetraibilita");
    // The tax was already rounded above and is rounded again after the percentage, in local
    // decimals here and in DecValore for the currency amount.
    const long double ind = ArrotondaValore(decLocali, ivaLoc * perc / 100);
    const long double indDiv = ArrotondaValore(DecValore, ivaDiv * perc / 100);
    cdsTotaliIvaInd->Edit();
    cdsTotaliIvaInd->FieldByName(QStringLiteral("IVA_Ind"))->SetAsFloat(ind);
    cdsTotaliIvaInd->FieldByName(QStringLiteral("IVA_IndDiv"))->SetAsFloat(indDiv);
    cdsTotaliIvaInd->Post();
    somma += ind;
    sommaDiv += indDiv;
    ultima = true;
  }
  // The last row counted takes what the per-code rounding left over.
  if (ultima) {
    // A correction is made only if the rows produced some amount; a zero sum is left alone even
    // when the stored totals are not zero. Local and currency amounts are judged separately, since
    // either can be off alone.
    const bool diff = ConfrontaValori(6, somma, 0) != 0 && ConfrontaValori(6, somma, IVA_Ind) != 0;
    const bool diffDiv = ConfrontaValori(6, sommaDiv, 0) != 0 && ConfrontaValori(6, sommaDiv, IVA_IndDiv) != 0;
    if (diff || diffDiv) {
      // Walks back over trailing zero-rate rows, which took no part in the sums. The flag ultima
      // guarantees that a row with a rate exists.
      cdsTotaliIvaInd->Last();
      while (!cdsTotaliIvaInd->Bof() &&
             ConfrontaValori(6, cdsTotaliIvaInd->FieldByName(QStringLiteral("Aliquota"))->AsFloat(), 0) == 0)
        cdsTotaliIvaInd->Prior();
      cdsTotaliIvaInd->Edit();
      TXField* f = cdsTotaliIvaInd->FieldByName(QStringLiteral("IVA_Ind"));
      TXField* fd = cdsTotaliIvaInd->FieldByName(QStringLiteral("IVA_IndDiv"));
      // Adds the signed difference: with IVA_Ind 10.00, a row sum of 10.01 and 3.34 on this row,
      // it becomes 3.33 and the rows add up to 10.00.
      if (diff) f->SetAsFloat(f->AsFloat() + IVA_Ind - somma);
      if (diffDiv) fd->SetAsFloat(fd->AsFloat() + IVA_IndDiv - sommaDiv);
      cdsTotaliIvaInd->Post();
    }
  }
  return risultato;
}
