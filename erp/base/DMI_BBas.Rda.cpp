// Withholding on sales: the parameters of a kind and the yearly ceiling.

#include <QDate>

#include "erp/base/Amounts.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/SqlRowReader.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XDatabase.h"

using namespace sqlrows;

// Reads the withholding parameters valid on a date, and cuts the taxable amount of a sales
// document to what is left under a ceiling. The first method supplies the ceiling, its calculation
// type and its start date, which the second needs to sum the other invoices of the year. The
// settings give only fallback percentages: a dated row in AliquoteRDA replaces them, and without
// one the ceiling outputs keep what the caller put in them.
void TDMIBbas::RDAAttivaLeggiParametri(DayNumber DataRicerca, int TipoRicerca, long double& PercAss,
                                       long double& PercRit, long double& Massimale, int& TipoCalcoloMassimale,
                                       DayNumber& ADataMassimale) {
  if (XZT4Config) {
    if (TipoRicerca == 1) {
      PercAss = XZT4Config->SBAS01()->PercSoggettoRdA();
      PercRit = XZT4Config->SBAS01()->AliquotaRdA();
    } else if (TipoRicerca == 2) {
      PercAss = XZT4Config->SBAS01()->PercSoggettoRdAAgg();
      PercRit = XZT4Config->SBAS01()->AliquotaRdAAgg();
    }
  }
  TXDatabase& db = Database();
  // Descending order and a limit of one row pick the latest validity not after DataRicerca: with
  // rows from 1 January and 1 July, 15 March takes the January one.
  const auto r = FirstRowValues(
      db,
      db.Dialect().ApplyRowLimit(
          QStringLiteral("SELECT DataValidita, PercSoggettoRdA, AliquotaRdA, MassimaleRda, FlTipoCalcoloMassimale "
                         "FROM AliquoteRDA WHERE DataValidita <= :DataRicerca AND FlTipo = :Tipo "
                         "ORDER BY DataValidita DESC"),
          1),
      {{QStringLiteral("DataRicerca"), MidnightOf(DataRicerca)}, {QStringLiteral("Tipo"), TipoRicerca}});
  if (!r || r->size() < 5) return;
  ADataMassimale = DayOf(r->at(0));
  PercAss = AmountOf(r->at(1));
  PercRit = AmountOf(r->at(2));
  Massimale = AmountOf(r->at(3));
  TipoCalcoloMassimale = IntOf(r->at(4));
}

// Limits TotaleImponibileRDA to the ceiling less E, the amount other invoices have used. With a
// ceiling of 1000 and E at 700, an amount of 500 becomes 300 and one of 200 stays; once E reaches
// 1000 the result is 0.
void TDMIBbas::RDACalcolaImponibile(int ATipoRDA, long double AMassimale, int ANumDec, int AFlTipoCalcMassimale,
                                    TDataSet* ADsTestaDoc, long double& TotaleImponibileRDA, int /*AFlSoggettoRda*/,
                                    int AFlTipoRda, DayNumber ADataMassimale) {
  const DayNumber dataDoc = FieldDay(ADsTestaDoc, QStringLiteral("DataDocumento"));
  const QDate d = dateFromDayNumber(dataDoc);
  // The document's own key is passed so that the query leaves it out; otherwise recalculating a
  // saved invoice would count its amount against its own ceiling.
  QVariantMap params{{QStringLiteral("Anno"), d.isValid() ? d.year() : 0},
                     {QStringLiteral("DataDoc"), MidnightOf(dataDoc)},
                     {QStringLiteral("DataMassimale"), MidnightOf(ADataMassimale)},
                     {QStringLiteral("KTesta"), InteroCampo(ADsTestaDoc, "KFattCliT")},
                     {QStringLiteral("FlTipoRda"), AFlTipoRda}};
  // The invoices of the year, each signed by its kind (credit notes subtract).
  QString sql = QStringLiteral(
      "SELECT SUM(CASE WHEN T.Progressivo = 2 THEN V.FlSegno * T.Controvalore1 ELSE 0 END), "
      "SUM(CASE WHEN T.Progressivo = 3 THEN V.FlSegno * T.Controvalore1 ELSE 0 END) "
      "FROM FattureCliTeste F "
      "INNER JOIN Clienti C ON C.IdConto = F.IdCliente "
      "INNER JOIN CausaliFattCli CF ON CF.IdCausale = F.IdCausale "
      "INNER JOIN vTipiDocumentoFatture V ON V.FlTipoDocumento = CF.FlTipoDocumento "
      "INNER JOIN FattureCliTot T ON T.KFattCliT = F.KFattCliT AND T.TipoRecord = 'TDN' AND T.Progressivo IN (2, 3) "
      "WHERE F.IdClienteTp = 'CL' AND F.Anno = :Anno AND F.DataDocumento >= :DataMassimale "
      "AND F.DataDocumento <= :DataDoc AND F.KFattCliT <> :KTesta AND COALESCE(F.FlTipoRDA, 0) = :FlTipoRda");
  // Type 1 counts the invoices of this customer alone; with other types those of all customers use
  // up the ceiling.
  if (AFlTipoCalcMassimale == 1) {
    sql += QStringLiteral(" AND F.IdCliente = :IdCliente");
    params[QStringLiteral("IdCliente")] = TextParam(TestoCampo(ADsTestaDoc, "IdCliente"));
  }
  long double E = 0;
  // Kind 1 reads the first sum and kind 2 the second, hence the index ATipoRDA - 1. Another kind
  // runs no query and leaves E at 0, so the whole ceiling is available.
  if (ATipoRDA == 1 || ATipoRDA == 2) {
    const auto r = FirstRowValues(Database(), sql, params);
    if (r && r->size() >= 2) E = AmountOf(r->at(ATipoRDA - 1));
    if (ConfrontaValori(ANumDec, E, 0) == 0) E = 0;
  }
  if (ConfrontaValori(ANumDec, E, AMassimale) < 0) {
    const long double F = ArrotondaValore(ANumDec, AMassimale - E);
    if (F < TotaleImponibileRDA) TotaleImponibileRDA = F;
  } else {
    TotaleImponibileRDA = 0;
  }
}
