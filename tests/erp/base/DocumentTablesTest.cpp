// The document tables of the fourteen types, the numbering tables and the
// DEMO company's document settings, on a freshly built company.
#include "DMIBaseTestSupport.h"

#include "erp/base/Amounts.h"
#include "erp/base/CodiciDocumento.h"
#include "erp/base/TipiRigoDoc.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDizionario.h"
#include "framework/data/XErrors.h"
#include "framework/data/XSQLDataSet.h"
#include "framework/data/XSchema.h"

#include <gtest/gtest.h>

namespace {

using basetest::DMIBaseTest;

// The tables and key columns of one document type. The header key chiaveT appears in all three
// tables, and chiaveR only in the rows table.
struct DocumentTables {
  // Used only to label failures in the key test.
  int tipo;
  const char *teste, *righe, *totali, *chiaveT, *chiaveR;
  // Selects the party columns to check: when true, the customer and agent columns of the header
  // and rows; when false, the supplier columns of the header, with no extra row columns. Types 20
  // to 22 are checked with the supplier columns.
  bool cliente;
};

// Both the column test and the key test loop over this list, so a type added here is covered by
// both. The names are written out because they follow no single pattern: FattureCliTeste has the
// key KFattCliT, while BolleCliTeste has KBolleCliT.
const DocumentTables kTipi[] = {
    {0, "BolleCliTeste", "BolleCliRighe", "BolleCliTot", "KBolleCliT", "KBolleCliR", true},
    {1, "FattureCliTeste", "FattureCliRighe", "FattureCliTot", "KFattCliT", "KFattCliR", true},
    {2, "OrdiniCliTeste", "OrdiniCliRighe", "OrdiniCliTot", "KOrdiniCliT", "KOrdiniCliR", true},
    {4, "OfferteCliTeste", "OfferteCliRighe", "OfferteCliTot", "KOfferteCliT", "KOfferteCliR", true},
    {6, "VenditeDettT", "VenditeDettR", "VenditeDettTot", "KVenditaDettT", "KVenditaDettR", true},
    {10, "BolleForTeste", "BolleForRighe", "BolleForTot", "KBolleForT", "KBolleForR", false},
    {11, "FattureForTeste", "FattureForRighe", "FattureForTot", "KFattForT", "KFattForR", false},
    {12, "OrdiniForTeste", "OrdiniForRighe", "OrdiniForTot", "KOrdiniForT", "KOrdiniForR", false},
    {13, "FattureAutTeste", "FattureAutRighe", "FattureAutTot", "KFattAutT", "KFattAutR", false},
    {14, "OfferteForTeste", "OfferteForRighe", "OfferteForTot", "KOfferteForT", "KOfferteForR", false},
    {20, "CLVBolleTeste", "CLVBolleRighe", "CLVBolleTot", "KBolleTT", "KBolleTR", false},
    {21, "CLVFattureTeste", "CLVFattureRighe", "CLVFattureTot", "KFattureTT", "KFattureTR", false},
    {22, "CLVOrdiniTeste", "CLVOrdiniRighe", "CLVOrdiniTot", "KOrdTT", "KOrdTR", false},
    {101, "PAParcelleTeste", "PAParcelleRighe", "PAParcelleTot", "KParcellaT", "KParcellaR", true},
};

// What the header reading, the summary write-back, the row load and the totals rows use.
const char* const kTesta[] = {
    "Anno", "Serie", "Numero", "IdCausale", "DataDocumento", "DataDocEsterno", "IdClienteFatt", "IdDestinazione",
    "IdDestinazioneAmm", "IdEsenzione", "IdDivisa", "Cambio", "IdPagamento", "DataPagamento", "IdEsclusione",
    "IdListino", "Sconto1", "Sconto2", "Sconto3", "Sconto4", "Sconto5", "ScontoPagamento", "SpeseTrasporto",
    "SpeseImballo", "SpeseVarie", "SpeseArt15", "SpeseIncasso", "Acconto", "Abbuono", "FlSpeseIncasso", "FlSpeseBolli",
    "FlSpeseBolliEse", "FlScadVariate", "TotaleManodopera", "DataInizioComp", "DataFineComp",
    // write-back of the summary
    "TotMerceLordo", "TotMerceNetto1", "TotMerceNetto2", "TotMerceNetto3", "TotDocumento", "TotImponibile",
    "CvlDocumento", "CvlImponibile", "CVLIva", "TotSconto", "TotIva", "TotProdotti", "TotRicavi", "IdIva01", "IdIva10",
    "Imponibile01", "Imponibile10", "Iva01", "Iva10", "TotRigheRAE", "TotMerceNettoSC3", "TotMerceNettoSC4",
    "TotMerceNettoSC5", "CVLSpeseTrasporto", "CVLSpeseImballo", "CVLSpeseVarie", "SpeseEsenti", "CVLSpeseEsenti",
    "Scadenzario"};
// Checked only on headers whose entry has cliente set.
const char* const kTestaCliente[] = {"IdClienteTp", "IdCliente",    "IdAgente1",      "Provvigione1",
                                     "IdAgente2",   "Provvigione2", "FlTipoRegimeOSS"};
// Checked on the remaining headers, so each header is tested for exactly one of the two party
// lists.
const char* const kTestaFornitore[] = {"IdFornitoreTp", "IdFornitore"};
// Required in the rows table of every type; columns that only some types have belong in kPerTipo
// or kRigheCliente.
const char* const kRighe[] = {
    "NumOrdine",          "TipoRigo",       "IdProdotto",   "IdIva",         "IdConto",       "ImportoNetto",
    "ImportoLordo",       "ImportoNN",      "Quantita",     "Prezzo",        "Sconto1",       "Sconto5",
    "IdCommessa",         "IdContoCCR",     "IdListino",    "IdUm",          "FattConvProd",  "FlPrezzoForf",
    "FlTipoCostituzione", "DataInizioComp", "DataFineComp", "ControvaloreN", "ControvaloreL", "ControvaloreNN"};
const char* const kRigheCliente[] = {"IdAgente1", "IdAgente2", "Provvigione1", "Provvigione2"};
// The totals tables share one layout for all types. TipoRecord and Progressivo complete the
// primary key after the header key, so they are as necessary as the amounts.
const char* const kTotali[] = {"TipoRecord", "Progressivo",   "Codice",        "Importo1",      "Importo2",
                               "Importo3",   "Controvalore1", "Controvalore2", "Controvalore3", "Data",
                               "NumRata",    "DataInizio",    "DataFine"};

// Type-dependent columns (header / rows).
const std::pair<const char*, const char*> kPerTipo[] = {
    {"FattureCliTeste", "FlTipoDoc"},
    {"FattureCliTeste", "FlTipoRDA"},
    {"FattureCliTeste", "FlDurata"},
    {"FattureCliTeste", "ValoreContributo"},
    {"FattureCliTeste", "FlNoContabContributo"},
    {"FattureCliTeste", "TotRA"},
    {"FattureCliTeste", "NettoPagare"},
    {"FattureCliTeste", "Bollo"},
    {"VenditeDettT", "IdAgenteAddetto"},
    {"VenditeDettT", "ProvvigioneAddetto"},
    {"VenditeDettT", "ValoreVoucher"},
    {"VenditeDettT", "Arrotondamento"},
    {"VenditeDettT", "ScontoAPagare"},
    {"VenditeDettR", "ProvvigioneAddetto"},
    {"BolleCliRighe", "FlGenFattura"},
    {"BolleForRighe", "FlGenFattura"},
    {"FattureCliRighe", "FlSospFattura"},
    {"FattureForRighe", "FlSospFattura"},
    {"OrdiniCliRighe", "QuantitaOrd"},
    {"OrdiniCliRighe", "QuantitaSpe"},
    {"OrdiniCliRighe", "QuantitaAnn"},
    {"OrdiniCliRighe", "QuantitaSal"},
    {"OrdiniCliRighe", "FlStato"},
    {"OfferteCliRighe", "FlStato"},
    {"OrdiniForRighe", "FlStato"},
    {"CLVOrdiniRighe", "QuantitaRie"},
    {"CLVOrdiniRighe", "QuantitaRieSal"},
    {"CLVOrdiniRighe", "FlStatoRie"},
    {"OfferteForRighe", "QuantitaOrd"},
    {"PAParcelleRighe", "QuantitaOrd"},
    {"DettQtaDoc", "KDettQta"},
    {"DettQtaDoc", "KDettDocEva"},
    {"DettQtaDoc", "QtaSelez"},
    {"DettQtaDoc", "QuantitaSaldoDaRigo"},
    {"DettQtaDoc", "QuantitaDoc"},
    {"DettQtaDoc", "Gruppo"},
    {"DettQtaDoc", "IdDimensioneD"},
    {"ProtDocumenti", "Progressivo"},
    {"ProtDocumenti", "DataUltDocum"},
    {"ProtIva", "NumUltFatturaV"},
    {"ProtIva", "NUltFTRegistroV"},
    {"ProtIva", "DataUltFatturaV"},
    {"ProtIva", "NumUltFatturaC"},
    {"ProtIva", "DataUltFatturaS"},
    {"ProtIva", "NumUltFatturaCR"},
    {"ProtIva", "NumUltCorr"},
    {"ProtIva", "DataUltFatturaCR"},
    {"AliquoteIVA", "AliqVentilaz"},
    {"AliquoteIVA", "FlOmaggio"},
    {"AliquoteIVA", "FlStDicOmaggi"},
    {"AliquoteIVA", "FlBollo"},
    {"AliquoteIVA", "Indetraibilita"},
    {"AliquoteIVA", "IdTestoEsportazione"},
    {"AliquoteIVA", "FlRiservatoOSS"},
    {"Pagamenti", "FlTrattamIva"},
    {"Pagamenti", "IdDivisa"},
    {"Pagamenti", "SpeseIncasso"},
    {"Pagamenti", "ValoreMinimo"},
    {"Pagamenti", "IdPagamentoAlt"},
    {"PagamentiD", "IdTipoMovimento"},
    {"PagamentiD", "Percentuale"},
    {"TipiMovScadenze", "FlSpeseIncasso"},
    {"CausaliFattCli", "IdCausaleCont"},
    {"CausaliFattCli", "FlTipoEmissione"},
    {"CausaliFattCli", "FlFatturaXML"},
    {"CausaliFattCli", "FlIvaManodopera"},
    {"CausaliBolleCli", "FlScorporo"},
    {"CausaliOffCli", "FlIvaManodopera"},
    {"CausaliVendita", "IdCausaleCont"},
    {"CausaliFattFor", "IdCausaleCont"},
    {"CausaliFattAut", "IdCausaleCont"},
    {"CLVCausaliFatture", "IdCausaleCont"},
    {"CausaliContab", "FlFatturaCEE"},
    {"Clienti", "FlRaggFattura"},
    {"Clienti", "FlNoAddCassaPrev"},
    {"Fornitori", "IdCausFattura"},
    {"Fornitori", "IdCausaleFT"},
    {"Articoli", "FlApplicaRdA"},
    {"Articoli", "IdTipoPrestazione"},
    {"Articoli", "FlGesRAE"},
    {"CodiciIvaFissi", "IdIvaSpeseIncasso"},
    {"CodiciIvaFissi", "IdIvaSpeseTrasporto"},
    {"CodiciIvaFissi", "IdIvaSpeseImballo"},
    {"CodiciIvaFissi", "IdIvaSpeseVarie"},
    {"CodiciIvaFissi", "IdIvaRidottaRistr"},
    {"CodiciIvaFissi", "IdIvaCassaPrevidenza"},
    {"Agenti", "IdConto"},
    {"Agenti", "FlTipoProvvig"},
    {"Agenti", "PercProvvigione"},
    {"Agenti", "FlScontoPag"},
    {"Agenti", "FlScontiTesta"},
    {"Agenti", "FlScontiRigo"},
    {"RAETasse", "ImpTassa"},
    {"RAEArticoliTasse", "Quantita"},
    {"RAEDatiDoc", "KRigoRAE"},
};

class DocumentTablesTest : public DMIBaseTest {
 protected:
  // Finds out whether a column exists by selecting it, which needs no catalogue query specific to
  // one database. A missing table also gives false, because its query fails in the same way.
  bool HasColumn(const QString& table, const QString& column) {
    try {
      // The condition 1 = 0 returns no rows, so the statement is checked by the database without
      // reading data. The first placeholder is the column and the second the table.
      company->ExecSQL(QStringLiteral("SELECT %1 FROM %2 WHERE 1 = 0").arg(column, table));
      return true;
    } catch (const XException&) {
      // Any XException counts as a missing column, so a query that fails for another reason is
      // reported in the same way.
      return false;
    }
  }
  // Reads one amount straight from the database through a separate dataset, so the value does not
  // come from the client table that wrote it. The query must name its column V and return a row.
  long double ReadAmount(const QString& sql) {
    TXSQLDataSet ds;
    ds.SetSQLConnection(company.get());
    ds.SetCommandText(sql);
    ds.Open();
    const long double v = ds.FieldByName(QStringLiteral("V"))->AsFloat();
    ds.Close();
    return v;
  }
};

TEST_P(DocumentTablesTest, EveryColumnTheDocumentsReadExists) {
  // Missing columns are collected and reported together as Table.Column, so one run lists every
  // gap and does not stop at the first.
  QStringList missing;
  auto check = [&](const QString& table, const char* column) {
    if (!HasColumn(table, QLatin1String(column))) missing << table + QLatin1Char('.') + QLatin1String(column);
  };
  for (const auto& t : kTipi) {
    check(t.teste, t.chiaveT);
    for (const char* c : kTesta) check(t.teste, c);
    for (const char* c : kTestaCliente)
      if (t.cliente) check(t.teste, c);
    for (const char* c : kTestaFornitore)
      if (!t.cliente) check(t.teste, c);
    check(t.righe, t.chiaveR);
    // The rows table needs the header key besides its own, because that column ties a row to its
    // document.
    check(t.righe, t.chiaveT);
    for (const char* c : kRighe) check(t.righe, c);
    for (const char* c : kRigheCliente)
      if (t.cliente) check(t.righe, c);
    // The totals table has no key column of its own to check; its rows are identified by the
    // header key with the kind and number in kTotali.
    check(t.totali, t.chiaveT);
    for (const char* c : kTotali) check(t.totali, c);
  }
  // These pairs also cover tables outside the document types, such as the VAT registers, payments
  // and agents.
  for (const auto& [table, column] : kPerTipo) check(QLatin1String(table), column);
  EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char(' ')).toStdString();
  // The replaced columns are gone.
  EXPECT_FALSE(HasColumn("ProtIva", "NumUltFattura"));
  // HasColumn also gives false when the table itself is missing. These two checks keep their
  // meaning because kPerTipo requires other columns of ProtIva and DettQtaDoc, so a missing table
  // already fails above.
  EXPECT_FALSE(HasColumn("DettQtaDoc", "KDettaglio"));
}

// Works on the generated SQL Server script as text and needs no database, so it is a plain TEST
// that runs once and not once per backend.
TEST(DocumentTablesText, KeysOfTheTablesOnSqlServer) {
  const QString ddl =
      SchemaDDL(DictionaryFolders{tavotest::DictionaryDir(), {}, {}}, "Ditta", tdbSQLServer).join(QLatin1Char('\n'));
  // One key is spelled out in full, so at least this check does not depend on the names in kTipi,
  // from which the loop below builds its expectations.
  EXPECT_TRUE(ddl.contains("PRIMARY KEY (KFattCliT, TipoRecord, Progressivo)"));
  for (const auto& t : kTipi) {
    SCOPED_TRACE(t.tipo);
    // For type 0 the text sought is CONSTRAINT PK_BolleCliTot PRIMARY KEY (KBolleCliT, TipoRecord,
    // Progressivo).
    EXPECT_TRUE(ddl.contains(QStringLiteral("CONSTRAINT PK_%1 PRIMARY KEY (%2, TipoRecord, Progressivo)")
                                 .arg(QLatin1String(t.totali), QLatin1String(t.chiaveT))));
    EXPECT_TRUE(ddl.contains(QStringLiteral("CONSTRAINT PK_%1 PRIMARY KEY (%2)").arg(t.teste, t.chiaveT)));
    EXPECT_TRUE(ddl.contains(QStringLiteral("CONSTRAINT PK_%1 PRIMARY KEY (%2)").arg(t.righe, t.chiaveR)));
    // Expects an index on the header key and then the row order, which suits reading a document's
    // rows in sequence. Only the end of the statement is matched, so the index name is left free.
    EXPECT_TRUE(ddl.contains(QStringLiteral(" ON %1 (%2, NumOrdine)").arg(t.righe, t.chiaveT)));
    // Header and row keys are drawn from the counters.
    TXTabellaDef def;
    // An assertion and not an expectation, because the next line dereferences a field of the
    // definition opened here.
    ASSERT_TRUE(def.Apri(tavotest::DictionaryDir() + t.teste + ".deft", ""));
    EXPECT_EQ(def.GetCampo(t.chiaveT)->DefaultVal(), "+++");
    // The same definition object is opened again on the rows file, so the header's fields must be
    // checked before this line.
    ASSERT_TRUE(def.Apri(tavotest::DictionaryDir() + t.righe + ".deft", ""));
    EXPECT_EQ(def.GetCampo(t.chiaveR)->DefaultVal(), "+++");
  }
  EXPECT_TRUE(ddl.contains("CONSTRAINT PK_DettQtaDoc PRIMARY KEY (KDettQta)"));
  // Amounts are exact decimals with six places.
  EXPECT_TRUE(ddl.contains("  Importo1 DECIMAL(19,6)"));
  // The leading blanks belong to the match: they tie it to the start of the column name, so a
  // longer name with the same ending cannot satisfy it. DECIMAL(19,6) leaves 13 digits before the
  // decimal point.
  EXPECT_TRUE(ddl.contains("  TotDocumento DECIMAL(19,6)"));
}

// Two instalments of one movement type share their code; only the number tells them apart.
TEST_P(DocumentTablesTest, TotalsRowsAreKeyedByKindAndNumber) {
  // The placeholder %1 occurs twice and arg replaces both, so Progressivo and NumRata always get
  // the same number. Everything else in the row is identical from one insert to the next.
  const QString insert = QStringLiteral(
      "INSERT INTO FattureCliTot ( KFattCliT, TipoRecord, Progressivo, Codice, Importo1, Controvalore1, Data, NumRata ) "
      "VALUES ( 7, 'SCD', %1, 'RB', 50, 50, NULL, %1 )");
  EXPECT_NO_THROW(company->ExecSQL(insert.arg(1)));
  // The key (7, SCD, 2) differs from the first row's only in the number, and that must be enough
  // for the database to accept it.
  EXPECT_NO_THROW(company->ExecSQL(insert.arg(2)));
  try {
    // Repeats the second key and must throw. If it does not, ADD_FAILURE reports it, since the
    // catch block would otherwise be skipped in silence.
    company->ExecSQL(insert.arg(2));
    ADD_FAILURE() << "a third row with an existing triple went in";
  } catch (const std::exception& e) {
    // Failing is not enough: the connection must recognise the error of its own database as a
    // duplicate key, and not as some other failed statement.
    EXPECT_TRUE(company->IsDuplicateKeyError(e)) << e.what();
  }
  // The refused insert must leave the first two rows as they were.
  EXPECT_EQ(company->ScalarValue("SELECT COUNT(*) FROM FattureCliTot WHERE KFattCliT = 7 AND Codice = 'RB'").toInt(),
            2);
}

// Writes three amounts through a client table and reads them back with separate queries, to show
// that neither the write nor the column type changes a value within six decimals.
TEST_P(DocumentTablesTest, AnAmountReadsBackAsItWasWritten) {
  // 99.99 less 10 % is 89.991, rounded to the cent.
  const long double netto = ArrotondaValore(2, 99.99L * (100.0L - 10.0L) / 100.0L);
  const long double fine = 1234567.123457L;  // six decimals kept exactly
  TXClientTable righe;
  righe.SetDBConnection(company.get());
  righe.SetXTableName("FattureCliRighe");
  // No row has the key -1 here, so the table opens empty but with its fields ready for Append.
  righe.SetXWhereVuoto("KFattCliR = -1");
  righe.Open();
  righe.Append();
  // The key is set by hand so that the queries below can find the row by KFattCliR = 1.
  righe.FieldByName("KFattCliR")->SetAsInteger(1);
  righe.FieldByName("KFattCliT")->SetAsInteger(1);
  righe.FieldByName("ImportoNetto")->SetAsFloat(netto);
  righe.FieldByName("Prezzo")->SetAsFloat(fine);
  // The smallest amount six decimals can hold, and negative: a column or conversion with fewer
  // places would turn it into zero.
  righe.FieldByName("Quantita")->SetAsFloat(-0.000001L);
  // Post alone must bring the row to the database, because the queries below read it from there
  // with no further call in between.
  righe.Post();
  // Zero means equal at the given number of decimals. Comparing this way avoids an exact match of
  // binary floating-point values that have passed through a decimal column.
  EXPECT_EQ(ConfrontaValori(6, ReadAmount("SELECT ImportoNetto AS V FROM FattureCliRighe WHERE KFattCliR = 1"), netto),
            0);
  // The same amount is compared at two decimals with a literal 89.99, so an error in
  // ArrotondaValore could not hide in both sides of the comparison.
  EXPECT_EQ(ConfrontaValori(2, ReadAmount("SELECT ImportoNetto AS V FROM FattureCliRighe WHERE KFattCliR = 1"), 89.99L),
            0);
  EXPECT_EQ(ConfrontaValori(6, ReadAmount("SELECT Prezzo AS V FROM FattureCliRighe WHERE KFattCliR = 1"), fine), 0);
  EXPECT_EQ(ConfrontaValori(6, ReadAmount("SELECT Quantita AS V FROM FattureCliRighe WHERE KFattCliR = 1"), -0.000001L),
            0);
}

// Loads the settings of the demo company and checks them in two ways: through the lookup methods
// the documents use, and by queries on the tables behind them.
TEST_P(DocumentTablesTest, DemoDocumentSettings) {
  Init();
  // Checked straight after Init, so that a problem reported while loading is seen before the
  // lookups below can add messages of their own.
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join(" | ").toStdString();
  EXPECT_TRUE(Stops().isEmpty());

  QString codice;
  LeggiCodiceIvaFisso("IdIvaRidottaRistr", codice, QDate(2026, 6, 15));
  EXPECT_EQ(codice, "10");
  // The variable still holds "10" from the lookup above, so the second call has to overwrite it
  // for "E15" to appear.
  LeggiCodiceIvaFisso("IdIvaSpeseIncasso", codice, QDate(2026, 6, 15));
  EXPECT_EQ(codice, "E15");
  QString tipo;
  // TR stays as it is, while BB is turned into BO, so the method translates some codes and passes
  // others through.
  TipoPagamentoMovScad("TR", tipo);
  EXPECT_EQ(tipo, "TR");
  TipoPagamentoMovScad("BB", tipo);
  EXPECT_EQ(tipo, "BO");
  QString conto;
  LeggiContoFisso("IdRicavoForfait", QString(), conto);
  EXPECT_EQ(conto, "40010004");

  for (int doc : {0, 1, 2, 4}) {
    SCOPED_TRACE(doc);
    QString elenco;
    const int rigo = TrovaTipoRigoProdotto(doc, "", elenco);
    // The row type found here is passed to TrovaTipoRigoDoc below, so the test stops if nothing
    // was found.
    ASSERT_GT(rigo, 0);
    // Guards the dereference on the next line: a null result ends the test and does not crash it.
    ASSERT_NE(TrovaTipoRigoDoc(doc, "", rigo), nullptr);
    EXPECT_EQ(TrovaTipoRigoDoc(doc, "", rigo)->FlClasseRigo, classerigo::kNormale);
    // For the other kinds of row only a positive number is required, not a particular one, so the
    // demo types can be renumbered without touching this test.
    EXPECT_GT(TrovaTipoRigoDescrittivo(doc, "", elenco), 0);
    EXPECT_GT(TrovaTipoRigoSpese(doc, "", elenco), 0);
    EXPECT_GT(TrovaTipoRigoNonProdotto(doc, "", elenco), 0);
    EXPECT_GT(TrovaTipoRigoClasse1(doc, "", elenco), 0);
  }
  // The numbering, the causals and their accounting causals.
  EXPECT_EQ(
      company->ScalarValue("SELECT COUNT(*) FROM ProtDocumenti WHERE FlTipoDocumento IN (0, 2, 4) AND Anno = 2026")
          .toInt(),
      3);
  // The sales register of each year, and the receipts register of 2026.
  EXPECT_EQ(company->ScalarValue("SELECT COUNT(*) FROM ProtIva WHERE Anno BETWEEN 2025 AND 2028 AND Serie = 1").toInt(),
            4);
  EXPECT_EQ(company->ScalarValue("SELECT TipoRegistro FROM ProtIva WHERE Anno = 2026 AND Serie = 5").toInt(), 3);
  // Follows supplier F0002 to its invoice causal and from there to the accounting causal. If a
  // link is broken the join returns no row, the value reads as 0 and the check fails.
  EXPECT_EQ(company
                ->ScalarValue("SELECT C.FlFatturaCEE FROM Fornitori F JOIN CausaliFattFor FA ON FA.IdCausale = "
                              "F.IdCausFattura JOIN CausaliContab C ON C.IdCausale = FA.IdCausaleCont "
                              "WHERE F.IdConto = 'F0002'")
                .toInt(),
            1);
  EXPECT_EQ(company->ScalarValue("SELECT FlScorporo FROM CausaliVendita WHERE IdCausale = 'VB'").toInt(), 1);
  // The comparison with an empty text also leaves out agents whose account is NULL.
  EXPECT_EQ(company->ScalarValue("SELECT COUNT(*) FROM Agenti WHERE IdConto <> ''").toInt(), 3);
  // The instalments of a payment must cover the whole amount, so their percentages have to add up
  // to 100.
  EXPECT_EQ(company->ScalarValue("SELECT SUM( Percentuale ) FROM PagamentiD WHERE IdPagamento = 'RBP3'").toDouble(),
            100.0);
  EXPECT_EQ(company->ScalarValue("SELECT IdPagamentoAlt FROM Pagamenti WHERE ValoreMinimo > 0").toString(), "RD");
  // Starts from the articles flagged with FlGesRAE and joins their tax rows, so a flagged article
  // without a tax row would return nothing and fail.
  EXPECT_EQ(company
                ->ScalarValue("SELECT T.IdTassa FROM Articoli A JOIN RAEArticoliTasse T ON T.IdProdotto = "
                              "A.IdProdotto WHERE A.FlGesRAE <> 0")
                .toString(),
            "RAE-R4");
}

TAVO_INSTANTIATE_BACKENDS(DocumentTablesTest);

}  // namespace
