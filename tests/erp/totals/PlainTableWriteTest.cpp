// Totals rows written to a plain client table go straight to the table: the
// same rows as through the dataset, in the same order, nothing written for
// an unchanged document, and the caller's table reads them afterwards.
#include "TotalsFixture.h"

#include "erp/base/CodiciDocumento.h"
#include "erp/base/SqlRowReader.h"
#include "erp/totals/CalcoloTotaliDocs.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XFields.h"

#include <QSqlQuery>

namespace {

using totalstest::Day;
using totalstest::TotalsTest;

// A client table that writes through the dataset (a subclass with a hook of its own).
class TabellaConGancio : public TXClientTable {
 protected:
  void DoBeforePost() override { TXClientTable::DoBeforePost(); }
};

class PlainTableWriteTest : public TotalsTest {
 protected:
  void SetUp() override {
    TotalsTest::SetUp();
    if (!company) return;
    SetOption("BBAS", "01", "FlTipoSconti", "-1");
    // Every write of a totals row is counted, in the order it comes.
    Exec("CREATE TABLE ScrittureTot (N INTEGER, Tipo VARCHAR(20))");
    if (backend() == tavotest::Backend::PostgreSQL) {
      Exec("CREATE SEQUENCE scritture_n");
      Exec(
          "CREATE FUNCTION conta_tot() RETURNS trigger AS $$ BEGIN INSERT INTO ScrittureTot VALUES "
          "(nextval('scritture_n'), TG_OP || ' ' || COALESCE(NEW.TipoRecord, OLD.TipoRecord) || ' ' || "
          "COALESCE(NEW.Progressivo, OLD.Progressivo)); RETURN NULL; END $$ LANGUAGE plpgsql");
      Exec(
          "CREATE TRIGGER conta_tot AFTER INSERT OR UPDATE OR DELETE ON FattureCliTot FOR EACH ROW EXECUTE "
          "FUNCTION conta_tot()");
    } else {
      for (const char* op : {"INSERT", "UPDATE", "DELETE"}) {
        const QString riga = QString(op) == "DELETE" ? "OLD" : "NEW";
        Exec(QString("CREATE TRIGGER conta_%1 AFTER %1 ON FattureCliTot BEGIN INSERT INTO ScrittureTot VALUES ("
                     "(SELECT COUNT(*) + 1 FROM ScrittureTot), '%1 ' || %2.TipoRecord || ' ' || %2.Progressivo); END")
                 .arg(op, riga));
      }
    }
  }

  // One invoice row of `imponibile` at 22 %, in `rate` instalments of RD.
  void Fattura(double imponibile, int rate) {
    engine->AzzeraTotali();
    TKDati_TotaliDocs& d = engine->CDati;
    const double iva = imponibile * 22 / 100;
    d.TotaleMerce = imponibile;
    d.ImpNetto.fill(imponibile);
    d.TotaleProdotti = imponibile;
    d.TotaleImponibile = d.CVTotaleImponibile = imponibile;
    d.TotaleIva = d.CVTotaleIva = iva;
    d.TotaleDocumento = d.CVTotaleDocumento = imponibile + iva;
    d.MaxIva = 1;
    d.VIva[0].IdIva = "22";
    d.VIva[0].Imponibile = d.VIva[0].CVImponibile = imponibile;
    d.VIva[0].ImportoIva = d.VIva[0].CVIva = iva;
    d.MaxRicavi = 1;
    d.VRicavi[0].Conto = "R";
    d.VRicavi[0].Importo = d.VRicavi[0].CValore = imponibile;
    d.MaxRate = rate;
    for (int i = 0; i < rate; ++i) {
      d.VRate[size_t(i)].Scadenza = Day(2026, 3 + i, 28);
      d.VRate[size_t(i)].Rata = d.VRate[size_t(i)].CVRata = (imponibile + iva) / rate;
      engine->VTTipi[size_t(i)] = "RD";
    }
  }

  // The writes since the last call, in their order.
  QStringList Scritture() {
    QStringList l;
    QSqlQuery q = company->ExecSQL("SELECT Tipo FROM ScrittureTot ORDER BY N");
    while (q.next()) l << q.value(0).toString();
    Exec("DELETE FROM ScrittureTot");
    return l;
  }
  // Every stored row as text, by kind and number.
  QStringList Righe() {
    QStringList l;
    QSqlQuery q = company->ExecSQL(
        "SELECT TipoRecord, Progressivo, Codice, Importo1, Importo2, Importo3, Controvalore1, Controvalore2, "
        "Controvalore3, Data, NumRata, DataInizio, DataFine FROM FattureCliTot ORDER BY TipoRecord, Progressivo");
    while (q.next()) {
      QStringList c;
      for (int i = 0; i < 13; ++i) {
        const QVariant v = q.value(i);
        if (i >= 3 && i <= 8)
          c << QString::number(double(sqlrows::AmountOf(v)), 'f', 6);
        else if (i == 9 || i >= 11)
          c << QString::number(sqlrows::DayOf(v));
        else
          c << v.toString();
      }
      l << c.join('|');
    }
    return l;
  }
  // Runs the steps on the table; answers the writes and the rows after each.
  std::vector<std::pair<QStringList, QStringList>> Passi(TXClientTable& tabella) {
    Exec("DELETE FROM FattureCliTot");
    Exec("DELETE FROM FattureCliTeste");
    Scritture();
    tabella.SetDBConnection(company.get());
    tabella.SetXTableName("FattureCliTot");
    tabella.SetXWhereVuoto("KFattCliT = -1");
    TXParam_TotaliDocs p =
        Read(tipodoc::kFatturaCliente, Header(tipodoc::kFatturaCliente, Usual(tipodoc::kFatturaCliente)));
    p.DSTotali = &tabella;
    std::vector<std::pair<QStringList, QStringList>> esiti;
    for (const auto& [imponibile, rate] :
         {std::pair{100.0, 2}, std::pair{100.0, 2}, std::pair{200.0, 2}, std::pair{200.0, 1}}) {
      Fattura(imponibile, rate);
      EXPECT_TRUE(engine->ScriviTotali(p, false)) << Shown().join(" | ").toStdString();
      esiti.emplace_back(Scritture(), Righe());
    }
    return esiti;
  }
};

TEST_P(PlainTableWriteTest, ThePlainTableGetsTheRowsTheDatasetWouldWrite) {
  TXClientTable semplice;
  const auto diretti = Passi(semplice);
  TabellaConGancio conGancio;
  const auto perDataset = Passi(conGancio);
  ASSERT_EQ(diretti.size(), perDataset.size());
  for (size_t i = 0; i < diretti.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "step " << i);
    EXPECT_EQ(diretti[i].first, perDataset[i].first);
    EXPECT_EQ(diretti[i].second, perDataset[i].second);
  }
  // First writing: inserts only; the same document again writes nothing;
  // a new amount updates; one instalment less purges the second.
  EXPECT_FALSE(diretti[0].first.isEmpty());
  for (const QString& s : diretti[0].first) EXPECT_TRUE(s.startsWith("INSERT")) << s.toStdString();
  EXPECT_TRUE(diretti[1].first.isEmpty()) << diretti[1].first.join(", ").toStdString();
  EXPECT_TRUE(diretti[2].first.contains("UPDATE TDC 1"));
  for (const QString& s : diretti[2].first) EXPECT_TRUE(s.startsWith("UPDATE")) << s.toStdString();
  EXPECT_TRUE(diretti[3].first.contains("DELETE SCD 2")) << diretti[3].first.join(", ").toStdString();

  // The caller's table reads what was written.
  ASSERT_TRUE(semplice.Locate("KFattCliT;TipoRecord;Progressivo", QVariantList{1, "TDC", 1}));
  EXPECT_NEAR(double(semplice.FieldByName("Importo1")->AsFloat()), 244, 1e-9);
  EXPECT_FALSE(semplice.Locate("KFattCliT;TipoRecord;Progressivo", QVariantList{1, "SCD", 2}));
}

TAVO_INSTANTIATE_BACKENDS(PlainTableWriteTest);

}  // namespace
