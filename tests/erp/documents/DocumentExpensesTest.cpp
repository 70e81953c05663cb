// The automatic expenses of a sales document on the DEMO company: the list
// an association query fills, the value of an expense with its percentage
// and tiers, the header fields and old expense rows a recalculation clears
// and writes, and the package count of a row being fulfilled.
#include "DocumentsFixture.h"

#include "erp/base/CodiciDocumento.h"
#include "erp/documents/DocumentExpenses.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XDizionario.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XSchema.h"
#include "framework/shell/ClassRegistry.h"
#include "support/TestConnections.h"

using namespace documentstest;

namespace {

// Adds nothing to its base; its separate type is what a dynamic_cast can recognise when the
// factory is asked for an expense.
class TXSpesaDocProva : public TXSpesaDoc {};

// Builds an expense in memory, without touching the tables. Inside the fixture the member function
// of the same name hides it, hence the :: in front of the calls.
std::unique_ptr<TXSpesaDoc> Spesa(const char* id, int tipo) {
  auto s = std::make_unique<TXSpesaDoc>();
  s->IdSpesa = id;
  s->FlTipoSpesa = tipo;
  return s;
}

// Keeps the order of the list, so comparing the result checks order as well as content.
QStringList Codici(const TXElencoSpeseDoc& elenco) {
  QStringList out;
  for (int i = 0; i < elenco.Count(); ++i) out << elenco.SpesaDoc(i)->IdSpesa;
  return out;
}

// Supplies a parameter record for a delivery note of customer C0001 and an in-memory header to
// receive the expense values. Tests change par and then call the rules, so each call sees the
// values par holds at that moment.
class DocumentExpensesTest : public DocumentsTest {
 protected:
  void SetUp() override {
    DocumentsTest::SetUp();
    if (!company) return;
    // The defaults come first because the assignments below override some of them; done later, it
    // would wipe them.
    InitParamCalcolaSpese(par);
    par.FlTipoDocumento = tipodoc::kBollaCliente;
    par.IdContoTp = "CL";
    par.IdConto = "C0001";
    par.DataDocumento = Day(2026, 5, 4);
    par.NumDecDivisa = 2;
    testa = std::make_unique<TXCustomClientDataSet>();
    for (const char* f : {"SpeseTrasporto", "SpeseImballo", "SpeseIncasso"}) testa->FieldDefs().Add(f, ftFloat, 0);
    testa->FieldDefs().Add("FlSpeseIncasso", ftInteger, 0);
    testa->CreateDataSet();
    // The record is appended but not posted, so the dataset stays in insert state and fields can
    // be written without a further Edit.
    testa->Append();
    for (const char* f : {"SpeseTrasporto", "SpeseImballo", "SpeseIncasso"}) testa->FieldByName(f)->SetAsFloat(0);
    // Starts at 1 so that the 0 written together with a recalculated collection expense can be
    // seen.
    testa->FieldByName("FlSpeseIncasso")->SetAsInteger(1);
  }
  void TearDown() override {
    // An assertion that stops a test early skips that test's own Clear; repeating it here keeps a
    // registered replacement class from reaching the next test.
    TXFactory::Clear();
    testa.reset();
    // The work database is detached from bbas before it is destroyed, since bbas would otherwise
    // keep a pointer to a dead object. Only tests that called RigheLocali have one.
    if (locale) bbas->SetDatabaseLocale(nullptr);
    locale.reset();
    DocumentsTest::TearDown();
  }
  // Stores a flat expense: percentage 0 and no forcing flags, so its value is the amount alone
  // until a test updates the row or adds tiers.
  void Spesa(const char* id, int tipo, double importo, const char* voce = "") {
    Insert("SPECfgSpese", {{"IdSpesa", id},
                           {"DsSpesa", id},
                           {"FlTipoSpesa", tipo},
                           {"IdVoceSpesaGen", voce},
                           {"Importo", importo},
                           {"Percentuale", 0},
                           {"FlApplPerc", 0},
                           {"FlForzaCalcolo", 0},
                           {"FlDocDaEvasione", 0}});
  }
  // Without overrides the association holds for customer accounts, whatever the document type,
  // through the whole of 2026. The entries of valori are inserted last and replace the defaults
  // with the same key.
  void Associa(const char* id, int num, const QVariantMap& valori) {
    QVariantMap v{{"IdSpesa", id},
                  {"NumOrdine", num},
                  {"IdSpedizione", ""},
                  {"IdZonaConsegna", ""},
                  {"IdContoTp", "CL"},
                  {"IdConto", ""},
                  {"IdDestinazione", 0},
                  {"FlTipoDocumento", tipodoc::kOgniTipo},
                  {"IdCausale", ""},
                  {"DataInizio", QDateTime(QDate(2026, 1, 1), QTime())},
                  {"DataFine", QDateTime(QDate(2026, 12, 31), QTime())},
                  {"FlForzaCalcolo", 0},
                  {"FlDocDaEvasione", 0}};
    for (auto it = valori.begin(); it != valori.end(); ++it) v.insert(it.key(), it.value());
    Insert("SPEAssSpese", v);
  }
  QStringList Lette() {
    TXElencoSpeseDoc elenco;
    sbas->LeggiSpeseDocumenti(elenco, par);
    return Codici(elenco);
  }
  // The delivery-note and invoice rows being edited, in the local work tables (the stored rows plus Stato).
  void RigheLocali() {
    locale = std::make_unique<TXDatabase>();
    tavotest::ConfigureConnection(*locale, *db);
    locale->Open();
    bbas->SetDatabaseLocale(locale.get());
    // The work tables are built from the same table definitions as the stored ones, in the dialect
    // of the connected database. Stato is not part of them and has to be added. A failed ASSERT
    // here leaves only this helper, not the test that called it.
    for (auto [descrittore, tabella] : std::vector<std::pair<const char*, const char*>>{
             {"BolleCliRighe.deft", "t_RigheBolleCli"}, {"FattureCliRighe.deft", "t_RigheFattCli"}}) {
      TXTabellaDef def;
      ASSERT_TRUE(def.Apri(tavotest::DictionaryDir() + descrittore, ""));
      for (const QString& sql : SchemaTableDDL(def, tabella, locale->TipoDataBase())) locale->ExecSQL(sql);
      locale->ExecSQL(QString("ALTER TABLE %1 ADD Stato INTEGER").arg(tabella));
    }
  }
  static QString Chiave(bool fattura) { return fattura ? "KFattCliR" : "KBolleCliR"; }
  static QString Tabella(bool fattura) { return fattura ? "t_RigheFattCli" : "t_RigheBolleCli"; }
  // The argument origine is the name of a source column to fill, with 5 as an arbitrary key; when
  // it is null no source column is set. The names are put into the statement text, while the
  // values are bound as parameters.
  void RigoLocale(int k, int tipo, const char* voce, int stato, const char* origine = nullptr, bool fattura = false) {
    QString colonne =
        Chiave(fattura) + (fattura ? ", KFattCliT" : ", KBolleCliT") + ", NumOrdine, TipoRigo, DsCodProdotto, Stato";
    QString valori = ":k, 1, :n, :t, :v, :s";
    if (origine) {
      colonne += QString(", ") + origine;
      valori += ", 5";
    }
    locale->ExecSQL(QString("INSERT INTO %1 (%2) VALUES (%3)").arg(Tabella(fattura), colonne, valori),
                    {{"k", k}, {"n", k * 1024}, {"t", tipo}, {"v", voce}, {"s", stato}});
  }
  // The rows are inserted with a non-null Stato, so a null result means that the row is gone. This
  // is how the tests tell a deleted row from one that is only marked.
  QVariant StatoLocale(int k, bool fattura = false) {
    return locale->ScalarValue(QString("SELECT Stato FROM %1 WHERE %2 = :k").arg(Tabella(fattura), Chiave(fattura)),
                               {{"k", k}});
  }

  tParamCalcolaSpese par;
  std::unique_ptr<TXCustomClientDataSet> testa;
  // Stays null until RigheLocali runs; RigoLocale and StatoLocale dereference it.
  std::unique_ptr<TXDatabase> locale;
};

TEST_P(DocumentExpensesTest, TheListKeepsTheFirstExpenseOfEachHeaderKindAndEveryExpenseRow) {
  TXElencoSpeseDoc elenco;
  // T2 and I2 are turned away because T1 and I1 already hold kinds 0 and 2. Kinds 9 and 5 occur
  // twice and both entries stay. Order of insertion is kept.
  for (auto&& [id, tipo] : std::vector<std::pair<const char*, int>>{
           {"T1", 0}, {"R1", 9}, {"T2", 0}, {"I1", 2}, {"R2", 9}, {"B1", 1}, {"I2", 2}, {"X1", 5}, {"X2", 5}})
    elenco.Add(::Spesa(id, tipo));
  EXPECT_EQ(Codici(elenco), QStringList({"T1", "R1", "I1", "R2", "B1", "X1", "X2"}));
  elenco.Delete(0);
  elenco.Add(::Spesa("T3", 0));
  EXPECT_EQ(Codici(elenco), QStringList({"R1", "I1", "R2", "B1", "X1", "X2", "T3"})) << "a deleted kind is free again";
  // Seven entries make 0 to 6 the valid indexes, so 7 is the first one past the end.
  EXPECT_THROW(elenco.SpesaDoc(7), XException);
  EXPECT_THROW(elenco.Delete(-1), XException);

  // An expense takes its flags from the association row: only 1 forces.
  auto* righe = Rows(
      "SELECT 'E1' AS IdSpesa, 9 AS FlTipoSpesa, 'V1' AS IdVoceSpesaGen, 1 AS FlForzaCalcolo, "
      "2 AS FlDocDaEvasione");
  auto s = CreaSpesaDoc();
  s->SetByDataSet(righe);
  EXPECT_EQ(s->IdSpesa, "E1");
  EXPECT_EQ(s->FlTipoSpesa, 9);
  EXPECT_EQ(s->IdVoceSpesaGen, "V1");
  EXPECT_TRUE(s->FlForzaCalcolo);
  EXPECT_FALSE(s->FlForzaEvasi);
  s->Clear();
  EXPECT_TRUE(s->IdSpesa.isEmpty() && s->IdVoceSpesaGen.isEmpty());
  EXPECT_EQ(s->FlTipoSpesa, -1);

  // A class registered in place of the expense is the one made, also for the list the rules fill.
  TXFactory::Register(kSpesaDocClassName, FactoryClassOf<TXSpesaDocProva>("TXSpesaDocProva"), true, false);
  EXPECT_NE(dynamic_cast<TXSpesaDocProva*>(CreaSpesaDoc().get()), nullptr);
  TXElencoSpeseDoc lette;
  sbas->LeggiSpeseDocumenti(lette, par);
  // SpesaDoc throws on an index outside the list, so an empty list has to stop the test before
  // entry 0 is read.
  ASSERT_GT(lette.Count(), 0);
  EXPECT_NE(dynamic_cast<TXSpesaDocProva*>(lette.SpesaDoc(0)), nullptr);
  TXFactory::Clear();
}

TEST_P(DocumentExpensesTest, TheRecordTakesTheHeaderAndTheTotals) {
  auto* testaDoc = Rows(
      "SELECT 'SP1' AS IdSpedizione1, 'Z2' AS IdZonaConsegna, 'CL' AS IdClienteTp, 'C0002' AS IdCliente, "
      "3 AS IdDestinazione, 'BC' AS IdCausale, 1.5 AS Cambio, 12.5 AS PesoLordo, 11 AS PesoNetto, "
      "4 AS NumeroColli, 0.75 AS TotaleVolume");
  // TotMerceNetto and TotMerceNetto3 differ, 80 against 70.333, so the checks can tell which of
  // them reaches the record.
  auto* totali = Rows(
      "SELECT 120 AS TotDocumento, 100 AS TotImponibile, 90.555 AS TotMerceLordo, 80 AS TotMerceNetto, "
      "70.333 AS TotMerceNetto3, 180 AS CvlDocumento, 150 AS CvlImponibile");
  tParamCalcolaSpese p;
  InitParamCalcolaSpese(p);
  EXPECT_EQ(p.FlTipoDocumento, -1);
  EXPECT_TRUE(p.FlEliminaRigheSG);
  EXPECT_FALSE(p.DocEvade);
  SetParamCalcolaSpese(p, tipodoc::kFatturaCliente, 3, testaDoc, true);
  SetTotaliParamCalcolaSpese(p, testaDoc, totali);
  EXPECT_EQ(p.FlTipoDocumento, tipodoc::kFatturaCliente);
  EXPECT_EQ(p.NumDecDivisa, 3);
  EXPECT_TRUE(p.DocEvade);
  EXPECT_EQ(QStringList({p.IdSpedizione, p.IdZonaConsegna, p.IdContoTp, p.IdConto, p.IdCausale}),
            QStringList({"SP1", "Z2", "CL", "C0002", "BC"}));
  EXPECT_EQ(p.IdDestinazione, 3);
  EXPECT_DOUBLE_EQ(double(p.TotMerceNetto), 70.333) << "from TotMerceNetto3";
  EXPECT_DOUBLE_EQ(double(p.CvlMerceLordo), 135.83) << "1.5 x 90.555 at the local decimals";
  // 1.5 x 70.333 is 105.4995, which rounds to 105.50 at two decimals. The document's own three
  // decimals, passed to SetParamCalcolaSpese, do not apply to this value.
  EXPECT_DOUBLE_EQ(double(p.CvlMerceNetto), 105.5);
  EXPECT_DOUBLE_EQ(double(p.CvlDocumento), 180);
  EXPECT_DOUBLE_EQ(double(p.PesoLordo), 12.5);
  EXPECT_DOUBLE_EQ(double(p.NumeroColli), 4);
  EXPECT_DOUBLE_EQ(double(p.TotaleVolume), 0.75);
}

TEST_P(DocumentExpensesTest, AnExpenseIsItsAmountItsPercentageAndEveryTierHoldingTheMeasure) {
  // Four different totals, so 2 % gives a different result for each base: 20, 16, 12 and 10. The
  // result alone tells which base was used.
  par.TotDocumento = 1000;
  par.TotImponibile = 800;
  par.TotMerceLordo = 600;
  par.TotMerceNetto = 500;
  struct Caso {
    int FlApplPerc;
    double percentuale, atteso;
  };
  // An FlApplPerc without a base, such as 7, gives 0. So does a percentage of 0.0000001, which on
  // 500 would otherwise leave a tiny non-zero value.
  for (const Caso& c : std::vector<Caso>{{0, 2, 20}, {1, 2, 16}, {2, 2, 12}, {3, 2, 10}, {7, 2, 0}, {3, 0.0000001, 0}})
    EXPECT_DOUBLE_EQ(double(sbas->CalcolaPercentualeSpesa(par, c.FlApplPerc, c.percentuale)), c.atteso) << c.FlApplPerc;

  // DEMO transport: 10.00 + 2 % of the net goods, 3.00 above 0 up to 5 packages, 6.00 above 5 up to 10.
  for (auto [colli, atteso] :
       std::vector<std::pair<double, double>>{{0, 20}, {5, 23}, {5.4, 23}, {6, 26}, {7, 26}, {10, 26}, {11, 20}}) {
    par.NumeroColli = colli;
    EXPECT_DOUBLE_EQ(double(sbas->GetValoreSpesa("TRASP", par)), atteso) << colli << " packages";
  }
  EXPECT_DOUBLE_EQ(double(sbas->GetValoreSpesa("NESSUNA", par)), 0);

  // Tiers are not exclusive and measure their own quantity at its decimals;
  // the result is rounded at the document currency's decimals.
  Spesa("MISTA", 1, 1);
  // 0.001 % of the net goods, 500, is 0.005: just enough to show that rounding happens once, on
  // the final sum.
  company->ExecSQL("UPDATE SPECfgSpese SET Percentuale = 0.001, FlApplPerc = 3 WHERE IdSpesa = 'MISTA'");
  // The first two tiers overlap on the gross weight, the third measures the gross goods value in
  // local currency and the fourth the volume. The last covers an enormous range under a type that
  // measures nothing here, so its 100 must not appear in the total.
  for (auto [tipo, min, max, importo] : std::vector<std::tuple<int, double, double, double>>{
           {4, 10, 20, 1}, {4, 12, 13, 2}, {2, 100, 200, 4}, {7, 0.5, 1, 8}, {9, 0, 1e9, 100}})
    Insert("SPECfgSpeseD", {{"IdSpesa", "MISTA"},
                            {"FlTipoScaglione", tipo},
                            {"ValoreMin", min},
                            {"ValoreMax", max},
                            {"Importo", importo},
                            {"Percentuale", 0},
                            {"FlApplPerc", 0}});
  par.PesoLordo = 12.0004;  // 12.000 at 3 decimals: the second tier's lower bound excludes it
  par.CvlMerceLordo = 150;
  par.TotaleVolume = 1;
  // The sum is 14.005 and becomes 14.01 at two decimals. The volume of 1 equals its tier's upper
  // bound and still counts.
  EXPECT_DOUBLE_EQ(double(sbas->GetValoreSpesa("MISTA", par)), 14.01) << "1 + 0.005 + 1 + 4 + 8";
  par.PesoLordo = 12.5;
  par.NumDecDivisa = 0;
  // At 12.5 the weight lies in both of its tiers, which adds 2: 16.005, rounded to 16 with no
  // decimals.
  EXPECT_DOUBLE_EQ(double(sbas->GetValoreSpesa("MISTA", par)), 16);
}

TEST_P(DocumentExpensesTest, TheMostSpecificAssociationOfAKindWins) {
  EXPECT_EQ(Lette(), QStringList({"TRASP", "INCASSO"}));
  par.DataDocumento = Day(2025, 12, 31);
  EXPECT_TRUE(Lette().isEmpty()) << "outside the associations' dates";
  par.DataDocumento = Day(2026, 5, 4);
  par.IdContoTp = "FO";
  EXPECT_TRUE(Lette().isEmpty()) << "the account type must match";
  par.IdContoTp = "CL";

  Spesa("TRASPD", 0, 7);
  Associa("TRASPD", 1024, {{"IdDestinazione", 3}});
  Spesa("TRASPC", 0, 8);
  Associa("TRASPC", 1024, {{"IdCausale", "XX"}});  // a causal needs a document type
  par.IdCausale = "XX";
  // Neither new association applies yet: one wants destination 3, the other names a causal without
  // a document type. The generic one therefore still wins its kind.
  EXPECT_EQ(Lette(), QStringList({"TRASP", "INCASSO"}));
  par.IdDestinazione = 3;
  EXPECT_EQ(Lette(), QStringList({"TRASPD", "INCASSO"}));
  // Type 0 is the delivery note that par describes, so from here on TRASPC can match. The next
  // check still has destination 3 set and both specific associations applicable, which shows their
  // ranking.
  company->ExecSQL("UPDATE SPEAssSpese SET FlTipoDocumento = 0 WHERE IdSpesa = 'TRASPC'");
  EXPECT_EQ(Lette(), QStringList({"TRASPD", "INCASSO"})) << "the destination outranks the document type";
  par.IdDestinazione = 0;
  EXPECT_EQ(Lette(), QStringList({"TRASPC", "INCASSO"}));
  par.FlTipoDocumento = tipodoc::kFatturaCliente;
  // The causal still matches, but TRASPC is now tied to delivery notes and par describes an
  // invoice, so the kind falls back to the generic association.
  EXPECT_EQ(Lette(), QStringList({"TRASP", "INCASSO"}));

  // Expense rows: every one listed, given a row type and a recovery item.
  Spesa("RIGA1", 9, 5, "V1");
  Associa("RIGA1", 1024, {});
  Spesa("RIGA2", 9, 5, "V2");
  Associa("RIGA2", 2048, {{"IdConto", "C0001"}});
  Spesa("RIGA3", 9, 5, "");
  Associa("RIGA3", 1024, {});
  // RIGA2 leads because its association names the account, which ranks it before the generic ones.
  // The others follow in their own order, with expense rows and header expenses in the same list.
  EXPECT_EQ(Lette(), QStringList({"RIGA2", "TRASP", "INCASSO", "RIGA1"}));
  // With the expense row type set to 0 there is no type to give such rows, so they drop out and
  // only the header expenses remain.
  SetOption("SBAS", "01", "TipoRigoSPE", "0");
  EXPECT_EQ(Lette(), QStringList({"TRASP", "INCASSO"}));

  TXElencoSpeseDoc elenco;
  sbas->LeggiSpeseDocumenti(elenco, par);
  ASSERT_EQ(elenco.Count(), 2);
  EXPECT_FALSE(elenco.SpesaDoc(0)->FlForzaCalcolo);
  EXPECT_TRUE(elenco.SpesaDoc(1)->FlForzaCalcolo) << "the association's flag";
}

TEST_P(DocumentExpensesTest, ARecalculationClearsForcedHeaderValuesAndWritesTheNewOnes) {
  par.TotMerceNetto = 500;
  par.NumeroColli = 5;
  // This test does not open the local work tables, so the removal of old expense rows is switched
  // off.
  par.FlEliminaRigheSG = false;

  // A document that fulfils an order keeps the values typed in its header.
  par.DocEvade = true;
  testa->FieldByName("SpeseTrasporto")->SetAsFloat(12);
  testa->FieldByName("SpeseIncasso")->SetAsFloat(4);
  TXElencoSpeseDoc elenco;
  // ControllaSpese takes entries out of the list it is given, so each part of this test reads a
  // fresh one instead of reusing an earlier list.
  sbas->LeggiSpeseDocumenti(elenco, par);
  EXPECT_FALSE(sbas->ControllaSpese(elenco, par, testa.get()));
  EXPECT_EQ(Codici(elenco), QStringList()) << "unforced on a fulfilling document (INCASSO forces only new ones)";
  EXPECT_DOUBLE_EQ(testa->FieldByName("SpeseTrasporto")->AsFloat(), 12);
  EXPECT_DOUBLE_EQ(testa->FieldByName("SpeseIncasso")->AsFloat(), 4);

  // Forced also on fulfilling documents, the collection expense is recalculated there.
  company->ExecSQL("UPDATE SPEAssSpese SET FlDocDaEvasione = 1 WHERE IdSpesa = 'INCASSO'");
  TXElencoSpeseDoc evasione;
  sbas->LeggiSpeseDocumenti(evasione, par);
  // The result is true while something is left to recalculate. The header value is cleared in this
  // step and written only by GeneraSpeseTesta, so the two have to run in this order with the same
  // list.
  EXPECT_TRUE(sbas->ControllaSpese(evasione, par, testa.get()));
  EXPECT_EQ(Codici(evasione), QStringList({"INCASSO"}));
  EXPECT_DOUBLE_EQ(testa->FieldByName("SpeseIncasso")->AsFloat(), 0);
  sbas->GeneraSpeseTesta(evasione, par, testa.get());
  EXPECT_DOUBLE_EQ(testa->FieldByName("SpeseIncasso")->AsFloat(), 2.5);
  EXPECT_EQ(testa->FieldByName("FlSpeseIncasso")->AsInteger(), 0);
  EXPECT_DOUBLE_EQ(testa->FieldByName("SpeseTrasporto")->AsFloat(), 12);
  // The generation above has set the flag to 0; it goes back to 1 so that the next part can see it
  // change again.
  testa->FieldByName("FlSpeseIncasso")->SetAsInteger(1);

  // A new document: the forced collection expense clears its header value,
  // the transport one stays while its header value is 0.
  par.DocEvade = false;
  testa->FieldByName("SpeseTrasporto")->SetAsFloat(0);
  testa->FieldByName("SpeseIncasso")->SetAsFloat(4);
  TXElencoSpeseDoc nuovo;
  sbas->LeggiSpeseDocumenti(nuovo, par);
  EXPECT_TRUE(sbas->ControllaSpese(nuovo, par, testa.get()));
  EXPECT_EQ(Codici(nuovo), QStringList({"TRASP", "INCASSO"}));
  EXPECT_DOUBLE_EQ(testa->FieldByName("SpeseIncasso")->AsFloat(), 0);
  sbas->GeneraSpeseTesta(nuovo, par, testa.get());
  // 10 + 2 % of 500 + 3 for the tier holding 5 packages.
  EXPECT_DOUBLE_EQ(testa->FieldByName("SpeseTrasporto")->AsFloat(), 23);
  EXPECT_DOUBLE_EQ(testa->FieldByName("SpeseIncasso")->AsFloat(), 2.5);
  EXPECT_EQ(testa->FieldByName("FlSpeseIncasso")->AsInteger(), 0);
  EXPECT_DOUBLE_EQ(testa->FieldByName("SpeseImballo")->AsFloat(), 0);

  // A typed transport value on a new document is left to the user.
  testa->FieldByName("SpeseTrasporto")->SetAsFloat(9);
  TXElencoSpeseDoc digitata;
  sbas->LeggiSpeseDocumenti(digitata, par);
  // An unforced expense whose header value is not 0 leaves the list here, so a later generation
  // would not overwrite the typed 9.
  sbas->ControllaSpese(digitata, par, testa.get());
  EXPECT_EQ(Codici(digitata), QStringList({"INCASSO"}));
  EXPECT_DOUBLE_EQ(testa->FieldByName("SpeseTrasporto")->AsFloat(), 9);
}

TEST_P(DocumentExpensesTest, OldExpenseRowsOfTheEditedDocumentAreRemovedUnlessTheyComeFromAnotherDocument) {
  // The rows below cover both outcomes. A new row, state 2, is not stored yet and is simply
  // deleted. A stored one, state 0 or 1, must become 3 so that the deletion can still be carried
  // out on the real table.
  RigheLocali();
  RigoLocale(1, 62, "V1", 2);              // new expense row: deleted
  RigoLocale(2, 62, "V1", 0);              // stored: marked for deletion
  RigoLocale(3, 62, "V2", 1);              // stored and changed: marked
  RigoLocale(4, 62, "V1", 0, "KOrdineR");  // from an order: kept
  RigoLocale(5, 62, "V1", 0, "KBollaR");   // from another delivery note: kept
  RigoLocale(6, 10, "V1", 0);              // another row type: kept
  RigoLocale(7, 62, "", 2);                // no item: kept
  RigoLocale(8, 62, "V1", 3);              // already to delete
  // Run with V2 first: row 3 must change while row 2, an equally removable row with item V1, stays
  // for the second call.
  sbas->EliminaRigheSpese(tipodoc::kBollaCliente, "V2");
  EXPECT_EQ(StatoLocale(3).toInt(), 3);
  EXPECT_EQ(StatoLocale(2).toInt(), 0) << "only the item given";
  sbas->EliminaRigheSpese(tipodoc::kBollaCliente, "");
  EXPECT_TRUE(StatoLocale(1).isNull());
  for (auto [k, stato] : std::vector<std::pair<int, int>>{{2, 3}, {3, 3}, {4, 0}, {5, 0}, {6, 0}, {7, 2}, {8, 3}})
    EXPECT_EQ(StatoLocale(k).toInt(), stato) << "row " << k;

  // The recalculation removes them once when an expense row is met, and once more when none stays forced.
  RigoLocale(9, 62, "V3", 2);
  Spesa("RIGA1", 9, 5, "V1");
  Associa("RIGA1", 1024, {});
  par.FlEliminaRigheSG = true;
  TXElencoSpeseDoc elenco;
  sbas->LeggiSpeseDocumenti(elenco, par);
  EXPECT_TRUE(sbas->ControllaSpese(elenco, par, testa.get()));
  EXPECT_TRUE(StatoLocale(9).isNull());
  EXPECT_EQ(Codici(elenco), QStringList({"TRASP", "INCASSO"})) << "an unforced expense row is not recalculated";
  sbas->EliminaRigheSpese(7, "");  // a type without a work table changes nothing

  // An invoice's rows: its own sources are left too, the delivery note's rows are not touched.
  RigoLocale(1, 62, "V1", 2, nullptr, true);
  RigoLocale(2, 62, "V1", 0, nullptr, true);
  RigoLocale(3, 62, "V1", 0, "KOrdineR", true);
  RigoLocale(4, 62, "V1", 0, "KRicevutaT", true);
  // The sources that protect a row depend on the document. KBolleCliT is the delivery note's own
  // head key, but on an invoice row it names the note being invoiced, so this row keeps its state
  // 1.
  RigoLocale(5, 62, "V1", 1, "KBolleCliT", true);
  // Carries the same type and item as the invoice rows being removed, but sits in the
  // delivery-note table, so it would be marked if the wrong table were used.
  RigoLocale(10, 62, "V1", 0);
  sbas->EliminaRigheSpese(tipodoc::kFatturaCliente, "V1");
  EXPECT_TRUE(StatoLocale(1, true).isNull());
  for (auto [k, stato] : std::vector<std::pair<int, int>>{{2, 3}, {3, 0}, {4, 0}, {5, 1}})
    EXPECT_EQ(StatoLocale(k, true).toInt(), stato) << "invoice row " << k;
  EXPECT_EQ(StatoLocale(10).toInt(), 0);
}

// There are two ways to count. By package size, 25 / 10 = 2.5 becomes 3. By share of the row's
// packages, 4 / 40 x 25 = 2.5 also becomes 3. The case with 31 pieces separates them: 3.1 gives 4
// by size, while the share would give 3.
TEST_P(DocumentExpensesTest, PackagesOfARowBeingFulfilled) {
  struct Caso {
    const char* modo;
    double quantita, perImballo, imballi, ordinata, selezionata;
    bool evasoTutto;
    double colli;
  };
  for (const Caso& c :
       std::vector<Caso>{
           {"1", 25, 10, 4, 40, 25, false, 3},  // by the package size
           {"1", 25, 10, 4, 40, 25, true, 3},   // a fully fulfilled row: share of the row's 4 packages, 2.5 up
           {"2", 25, 10, 4, 40, 25, true, 3},   // mode 2 also on a fully fulfilled row
           {"2", 31, 10, 4, 40, 25, true, 4},
           {"0", 25, 10, 4, 40, 10, false, 1},     // mode 0: 4 / 40 x 10
           {"0", -25, 10, 4, 40, -25, false, -3},  // rounded away from zero
           {"1", 25, 0, 4, 40, 25, false, 0},      // no package size: no packages
           {"0", 25, 10, 4, 0, 25, false, 0},      // no ordered quantity: no packages
           {"0", 25, 0, 4, 40, 10, false, 1}})     // the package size of the other branch does not matter
  {
    // The mode is changed between calls on the same object, so the option has to take effect at
    // each call.
    SetOption("SBAS", "03", "FlRicalcoloImballi", c.modo);
    EXPECT_DOUBLE_EQ(
        sbas->RicalcoloImballi(c.quantita, c.perImballo, c.imballi, c.ordinata, c.selezionata, c.evasoTutto), c.colli)
        << "mode " << c.modo << ", quantity " << c.quantita << ", fully fulfilled " << c.evasoTutto;
  }
}

TEST_P(DocumentExpensesTest, EachExpenseRowIsAppendedWithItsItemAfterTheLastRow) {
  Spesa("RIGA1", 9, 12.5, "SPE");
  Associa("RIGA1", 1024, {});
  Spesa("RIGA2", 9, 4, "SPE");
  Associa("RIGA2", 2048, {});
  Spesa("RIGA0", 9, 0, "SPE");  // no value: no row
  Associa("RIGA0", 3072, {});
  Spesa("RIGAX", 9, 3, "NOVOCE");  // an unknown item: no row
  Associa("RIGAX", 4096, {});
  // The list also holds the header expenses of the DEMO company. They must not produce rows, which
  // the count of 2 further down confirms together with the two expenses set up to be skipped.
  TXElencoSpeseDoc elenco;
  sbas->LeggiSpeseDocumenti(elenco, par);

  auto header = std::make_unique<TXCustomClientDataSet>();
  // The header carries the keys of both a delivery note and an order, 77 and 78, so one record
  // serves both runs and shows which key each of them copies to its rows.
  for (const char* f : {"KBolleCliT", "KOrdiniCliT", "IdDestinazione", "IdLingua"})
    header->FieldDefs().Add(f, ftInteger, 0);
  for (const char* f : {"IdClienteTp", "IdCliente", "IdEsenzione", "IdDivisa"})
    header->FieldDefs().Add(f, ftString, 20);
  header->FieldDefs().Add("DataDocumento", ftDateTime, 0);
  for (const char* f : {"Cambio", "Sconto1", "Sconto2", "Sconto3", "Sconto4", "Sconto5", "ScontoPagamento"})
    header->FieldDefs().Add(f, ftFloat, 0);
  header->CreateDataSet();
  header->Append();
  header->FieldByName("KBolleCliT")->SetAsInteger(77);
  header->FieldByName("KOrdiniCliT")->SetAsInteger(78);
  header->FieldByName("IdDestinazione")->SetAsInteger(2);
  header->FieldByName("IdClienteTp")->SetAsString("CL");
  header->FieldByName("IdCliente")->SetAsString("C0001");
  header->FieldByName("IdDivisa")->SetAsString("EUR");
  // Zero discounts, with the exchange rate of 1 below, make the net amount and its countervalue
  // equal to the price, so one expected number checks all three.
  for (const char* f : {"Sconto1", "Sconto2", "Sconto3", "Sconto4", "Sconto5", "ScontoPagamento"})
    header->FieldByName(f)->SetAsFloat(0);
  header->FieldByName("Cambio")->SetAsFloat(1);
  header->FieldByName("DataDocumento")->SetValue(QDateTime(QDate(2026, 5, 4), QTime()));
  header->Post();
  // Builds an empty row dataset with the key and quantity fields of both document types. Each run
  // gets its own, so the record counts do not mix.
  auto rows = [] {
    auto r = std::make_unique<TXCustomClientDataSet>();
    for (const char* f : {"KBolleCliT", "KBolleCliR", "KOrdiniCliT", "KOrdiniCliR", "NumOrdine", "TipoRigo",
                          "IdDestinazione", "FlPrezzoForf", "AnnoConsegna", "MeseConsegna"})
      r->FieldDefs().Add(f, ftInteger, 0);
    for (const char* f : {"IdClienteTp", "IdCliente", "DsCodProdotto", "Descrizione", "IdIva", "IdTipoRicavo",
                          "IdConto", "IdContoCCR", "IdVoceCR", "IdCommessa", "IdProdotto"})
      r->FieldDefs().Add(f, ftString, 80);
    for (const char* f :
         {"Prezzo", "Quantita", "QuantitaOrd", "ImportoLordo", "ImportoNetto", "ImportoNN", "ControvaloreL",
          "ControvaloreN", "ControvaloreNN", "Sconto1", "Sconto2", "Sconto3", "Sconto4", "Sconto5"})
      r->FieldDefs().Add(f, ftFloat, 0);
    r->FieldDefs().Add("DataDocumento", ftDateTime, 0);
    r->FieldDefs().Add("DataConsegna", ftDateTime, 0);
    r->CreateDataSet();
    return r;
  };

  // A delivery note: amounts by the expense-row variant.
  auto righe = rows();
  // The base is added to each expense's own order number: 40 + 1024 = 1064 and 40 + 2048 = 2088,
  // which places the new rows after the existing ones in the order of the list.
  par.NumOrdineBase = 40;
  // Without a callback the method computes the amounts itself; the order run further down passes
  // one and gets its amounts from there.
  ASSERT_TRUE(sbas->GeneraRigheSpese(elenco, par, header.get(), righe.get(), nullptr))
      << Shown().join(" | ").toStdString();
  ASSERT_EQ(righe->RecordCount(), 2);
  struct Atteso {
    int numOrdine;
    double prezzo;
  };
  righe->First();
  for (const Atteso& a : std::vector<Atteso>{{1064, 12.5}, {2088, 4}}) {
    EXPECT_EQ(righe->FieldByName("KBolleCliT")->AsInteger(), 77);
    EXPECT_EQ(righe->FieldByName("NumOrdine")->AsInteger(), a.numOrdine);
    EXPECT_EQ(righe->FieldByName("TipoRigo")->AsInteger(), 62);
    EXPECT_EQ(righe->FieldByName("IdDestinazione")->AsInteger(), 2);
    EXPECT_EQ(
        QStringList({righe->FieldByName("IdClienteTp")->AsString(), righe->FieldByName("IdCliente")->AsString(),
                     righe->FieldByName("DsCodProdotto")->AsString(), righe->FieldByName("Descrizione")->AsString(),
                     righe->FieldByName("IdIva")->AsString(), righe->FieldByName("IdConto")->AsString()}),
        QStringList({"CL", "C0001", "SPE", "Spese di spedizione", "22", "40010001"}));
    EXPECT_DOUBLE_EQ(righe->FieldByName("Prezzo")->AsFloat(), a.prezzo);
    EXPECT_DOUBLE_EQ(righe->FieldByName("Quantita")->AsFloat(), 1);
    EXPECT_DOUBLE_EQ(righe->FieldByName("ImportoNetto")->AsFloat(), a.prezzo);
    EXPECT_DOUBLE_EQ(righe->FieldByName("ControvaloreNN")->AsFloat(), a.prezzo);
    righe->Next();
  }

  // An order: quantity ordered 1, the delivery's year and month, the caller's amounts; a supplier-side
  // party takes the header's exemption.
  auto ordine = rows();
  // The delivery date is supplied by the dataset's new-record event, not by the header. Year 2026
  // and month 7, checked below, must be derived from it after the append.
  ordine->OnNewRecord = [](TDataSet* r) {
    r->FieldByName("DataConsegna")->SetValue(QDateTime(QDate(2026, 7, 15), QTime()));
  };
  par.FlTipoDocumento = tipodoc::kOrdineCliente;
  par.NumOrdineBase = 0;
  header->Edit();
  header->FieldByName("IdClienteTp")->SetAsString("FO");
  header->FieldByName("IdEsenzione")->SetAsString("E8");
  header->Post();
  int chiamate = 0;
  // The callback receives the header and the row being built, and may write to the row directly.
  // The 99 differs from both prices, so finding it afterwards shows that the caller's amount is
  // kept.
  ASSERT_TRUE(sbas->GeneraRigheSpese(elenco, par, header.get(), ordine.get(), [&](TDataSet* t, TDataSet* r, bool calc) {
    EXPECT_EQ(t, header.get());
    EXPECT_FALSE(calc);
    r->FieldByName("ImportoNetto")->SetAsFloat(99);
    ++chiamate;
  }));
  EXPECT_EQ(chiamate, 2);
  ordine->First();
  EXPECT_EQ(ordine->FieldByName("KOrdiniCliT")->AsInteger(), 78);
  EXPECT_EQ(ordine->FieldByName("NumOrdine")->AsInteger(), 0) << "NumOrdineBase 0 leaves the dataset's own";
  EXPECT_DOUBLE_EQ(ordine->FieldByName("QuantitaOrd")->AsFloat(), 1);
  EXPECT_EQ(ordine->FieldByName("AnnoConsegna")->AsInteger(), 2026);
  EXPECT_EQ(ordine->FieldByName("MeseConsegna")->AsInteger(), 7);
  // For the first run the same item gave 22; the header's exemption now takes its place because
  // the party type is FO.
  EXPECT_EQ(ordine->FieldByName("IdIva")->AsString(), "E8");
  EXPECT_DOUBLE_EQ(ordine->FieldByName("ImportoNetto")->AsFloat(), 99);

  par.FlTipoDocumento = tipodoc::kPackingList;
  auto altro = rows();
  // The refusal comes before the first append, so the caller's dataset stays empty.
  EXPECT_FALSE(sbas->GeneraRigheSpese(elenco, par, header.get(), altro.get(), nullptr))
      << "a type without expense rows";
  EXPECT_EQ(altro->RecordCount(), 0);
}

TAVO_INSTANTIATE_BACKENDS(DocumentExpensesTest);

}  // namespace
