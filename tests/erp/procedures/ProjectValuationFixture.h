/*
 * Prepares a project valuation run and reads its results back. SetUp adds a local SQLite work
 * database to the company connection of the base fixture and hands both to the module under test.
 * A test then inserts articles, movements or documents, fills the parameters through Param, runs
 * Valorizza and compares the stored totals, the detail rows or a text snapshot of both. For the
 * temporary mode CreaTemporanee has to run first, because the parameters carry plain pointers to
 * datasets that the fixture owns.
 */
#pragma once
// The project valuation on the DEMO company: project P1 (key 1, customer
// C0001, group IMP), the projects module on the company connection and a
// local work database of its own; temporary-mode datasets as a caller
// hands them in.

#include "erp/documents/DocumentsFixture.h"

#include "erp/procedures/CalcolaValoriProgetti.h"
#include "erp/procedures/DMI_SCom.h"
#include "framework/data/XClientDataSet.h"
#include "framework/data/XFields.h"
#include <QSqlRecord>
#include "support/TestConnections.h"

// Readable failures of text comparisons.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace valprogtest {

using documentstest::Day;

// The empty braces are a null time, which QDateTime turns into midnight when the date is valid.
inline QDateTime Ts(int y, int m, int d) { return QDateTime(QDate(y, m, d), {}); }

// Four kinds of value for each of the six endings PC, PR, CC, CR, PrC and PrR, plus ValFatturato:
// 25 columns. The same list builds the temporary dataset and drives the check of the zero row, so
// a column added here reaches both.
inline const char* const kColonneValori[] = {
    "ValMaterialiPC",   "ValManodoperaPC",  "ValLavorazioniPC",  "ValVariePC",        "ValMaterialiPR",
    "ValManodoperaPR",  "ValLavorazioniPR", "ValVariePR",        "ValMaterialiCC",    "ValManodoperaCC",
    "ValLavorazioniCC", "ValVarieCC",       "ValMaterialiCR",    "ValManodoperaCR",   "ValLavorazioniCR",
    "ValVarieCR",       "ValMaterialiPrC",  "ValManodoperaPrC",  "ValLavorazioniPrC", "ValVariePrC",
    "ValMaterialiPrR",  "ValManodoperaPrR", "ValLavorazioniPrR", "ValVariePrR",       "ValFatturato"};

class ProjectValuationTest : public documentstest::DocumentsTest {
 protected:
  // Leaves com null when there is no company connection, so derived fixtures must test company
  // again before they go on.
  void SetUp() override {
    DocumentsTest::SetUp();
    if (!company) return;
    // The work database is SQLite whichever backend the company uses, so GetParam has no influence
    // on it.
    scratch = tavotest::CreateScratch(tavotest::Backend::SQLite);
    ASSERT_TRUE(scratch);
    tavotest::ConfigureConnection(locale, *scratch, "locale", tdbLocale);
    locale.SetDatabaseName("LocaleProgetti");
    locale.SetPathDizionario(tavotest::DictionaryDir());
    locale.Open();
    com.reset(CreaDMISCom(nullptr));
    com->SetDatabase(company.get());
    com->SetDatabaseLocale(&locale);
    // Drops what the preparation may have shown, so that Shown lists the messages of the test
    // alone.
    presenter->Clear();
  }
  // Also runs after a SetUp that stopped early, hence the test on Connected. The module goes
  // before the local database it works on is closed.
  void TearDown() override {
    tempD.reset();
    temp.reset();
    com.reset();
    if (locale.Connected()) locale.Close();
    DocumentsTest::TearDown();
  }

  // With tutti false no group is asked for, and the test switches on the flags it wants.
  // Inizializza comes first so that it cannot undo the fields set after it.
  TParamValorizzaProgetti Param(bool tutti = true) {
    TParamValorizzaProgetti p;
    p.Inizializza();
    p.FlTutti = tutti;
    p.IdProgetto = "P1";
    return p;
  }
  bool Valorizza(const TParamValorizzaProgetti& p) { return com->CalcolaValoriProgetto(p); }

  // Deletes an article of the same code first, so DEMO articles can be redefined. The load type
  // carico decides the column: 0 and 1 go to materials, 11 to labour, 13 to sundries, and 14 to
  // none.
  void Articolo(const QString& id, int carico, double costo = 0, const QString& um = "NR") {
    company->ExecSQL("DELETE FROM Articoli WHERE IdProdotto = :P", {{"P", id}});
    Insert("Articoli", {{"IdProdotto", id},
                        {"DsProdotto", "Articolo " + id},
                        {"IdUm1", um},
                        {"FlTipoCarico", carico},
                        {"CostoStandard", costo},
                        {"FlStato", 0}});
  }
  // A manual movement of P1: kind (0-5), group (1, 11, 12, 13), value.
  void Movimento(int k, int tipo, int gruppo, double valore, const QDateTime& data, const QString& prodotto = "",
                 const QString& descrizione = "") {
    // Kinds 0 to 2 are costs and 3 to 5 revenues. Kind and group together choose the column: kind
    // 0 with group 1 is ValMaterialiPC, kind 4 with group 11 is ValManodoperaCR. KMovCon 0 means
    // no accounting entry is linked.
    Insert("MovProgetti", {{"KMovProgetti", k},
                           {"IdProgetto", "P1"},
                           {"FlTipoValore", tipo},
                           {"FlCostoRicavo", tipo > 2 ? 1 : 0},
                           {"FlTipoCarico", gruppo},
                           {"IdProdotto", prodotto},
                           {"Descrizione", descrizione},
                           {"Quantita", 1},
                           {"Prezzo", valore},
                           {"Valore", valore},
                           {"NumDocumento", QString("M%1").arg(k)},
                           {"DataDocumento", data},
                           {"DataRegistrazione", data},
                           {"KMovCon", 0}});
  }
  double Valore(const char* colonna) {
    return Scalar(QString("SELECT %1 FROM ValoriProgetti WHERE KProgetto = 1").arg(colonna)).toDouble();
  }
  int Conta(const QString& sql) { return Scalar(sql).toInt(); }
  // The detail rows: type, line, cost/revenue, order number, value.
  QStringList Dettagli(const QString& where = "1 = 1") {
    QStringList out;
    QSqlQuery q = company->ExecSQL(
        "SELECT FlTipoDocumento, FlVoce, FlCostoRicavo, NumOrdine, Quantita, Valore, RifDocumento, KRigoDoc FROM "
        "ValoriProgettiD WHERE KProgetto = 1 AND " +
        where + " ORDER BY FlVoce, FlCostoRicavo, NumOrdine");
    while (q.next())
      out << QString("%1/%2/%3/%4 q%5 v%6 %7 k%8")
                 .arg(q.value(0).toInt())
                 .arg(q.value(1).toInt())
                 .arg(q.value(2).toInt())
                 .arg(q.value(3).toInt())
                 .arg(sqlrows::AmountOf(q.value(4)) == 0
                          ? QString("0")
                          : QString::number(double(sqlrows::AmountOf(q.value(4))), 'f', 2))
                 .arg(QString::number(double(sqlrows::AmountOf(q.value(5))), 'f', 2))
                 .arg(q.value(6).toString())
                 .arg(q.value(7).toInt());
    return out;
  }
  // Everything the stored tables hold for the project, as text.
  QString Fotografia() {
    // All the columns of the totals are taken, the update date included. The two sheet tables
    // enter with their row counts alone, so a changed amount inside them would not show.
    QStringList parti;
    QSqlQuery q = company->ExecSQL("SELECT * FROM ValoriProgetti ORDER BY KProgetto");
    while (q.next()) {
      QStringList r;
      for (int i = 0; i < q.record().count(); ++i) r << q.value(i).toString();
      parti << r.join(",");
    }
    parti << Dettagli().join(";");
    parti << Scalar("SELECT COUNT(*) FROM PRDValoriSKProgettoT").toString() +
                 Scalar("SELECT COUNT(*) FROM PRDValoriSKProgettoD").toString();
    return parti.join("|");
  }

  // A further call replaces the datasets and frees the former ones, so parameters filled earlier
  // must be given the new pointers. The fields have to be defined before CreateDataSet builds the
  // structure.
  void CreaTemporanee() {
    temp = std::make_unique<TXCustomClientDataSet>();
    temp->FieldDefs().Add("KProgetto", ftInteger, 0);
    for (const char* c : kColonneValori) temp->FieldDefs().Add(c, ftFloat, 0);
    for (const char* c : {"IdProgetto", "DsProgetto", "IdCliente", "RagioneSociale", "IdGruppoProgetto",
                          "DsGruppoProgetto", "IdStatoProgetto"})
      temp->FieldDefs().Add(c, ftString, 80);
    temp->FieldDefs().Add("FlStato", ftInteger, 0);
    temp->FieldDefs().Add("DataFine", ftDateTime, 0);
    temp->FieldDefs().Add("DataAgg", ftDateTime, 0);
    temp->CreateDataSet();
    tempD = std::make_unique<TXCustomClientDataSet>();
    for (const char* c : {"Contatore", "KProgettoD", "KProgetto", "FlCostoRicavo", "FlVoce", "NumOrdine",
                          "FlTipoDocumento", "KRigoDoc"})
      tempD->FieldDefs().Add(c, ftInteger, 0);
    for (const char* c : {"RifDocumento", "IdProdotto", "DsProdotto", "IdUm"}) tempD->FieldDefs().Add(c, ftString, 80);
    tempD->FieldDefs().Add("DataDocumento", ftDateTime, 0);
    for (const char* c : {"Quantita", "Prezzo", "Valore"}) tempD->FieldDefs().Add(c, ftFloat, 0);
    tempD->CreateDataSet();
  }

  // Declared before locale and so destroyed after it: the scratch database outlives the connection
  // opened on it.
  std::unique_ptr<tavotest::ScratchDatabase> scratch;
  TXDatabase locale;
  std::unique_ptr<TDMISCom> com;
  std::unique_ptr<TXCustomClientDataSet> temp, tempD;
};

}  // namespace valprogtest
