// Monthly VAT progressives: the settlement and competence rows of a VAT row,
// the non-deductible share, modify and delete, the reversal of a row never
// posted, two connections on one month, and a registered subclass.
#include <QThread>
#include <atomic>
#include <thread>

#include "AccountingFixture.h"
#include "framework/shell/XDataModule.h"
#include "support/CompanyDatabase.h"

namespace {

using accountingtest::Day;

// The tests post in 2031 and read ProgressiviIva back. The row counts, and the queries that name
// only a month, rely on that table holding nothing but the test's own rows.
class VatProgressivesTest : public accountingtest::AccountingTest {
 protected:
  // Type 14 has FlSegno -1, so its positive amounts are subtracted. The three codes are marked as
  // settled, because a code that is not settled leaves the progressives alone.
  void BeforeInit() override {
    Exec(
        "INSERT INTO TipiDocumento (FlTipoDocumento, DsTipoDocumento, FlFattura, FlNotaCredito, FlNotaDebito, FlSegno, "
        "FlDifferita, FlSplitPay, FlStorno, FlTrasformaIva, FlContabile) VALUES (14, 'Nota di credito da fornitore', 1, "
        "1, 0, -1, 0, 0, 0, 0, 1)");
    Exec("UPDATE AliquoteIVA SET FlLiquidazione = 1 WHERE IdIva IN ('22', '10', '4')");
  }
  // Builds a row of code 22 on register number 1. Registers from 4 up get a supplier, the others a
  // customer. Anno stays 2031 even when the document date is in 2030.
  static TDatiIva Riga(int registro, DayNumber movimento, DayNumber documento, long double imponibile,
                       long double imposta, int tipoDoc = 1) {
    TDatiIva d;
    InitDatiIva(d);
    d.Anno = 2031;
    d.TipoRegistro = registro;
    d.NumRegistro = 1;
    d.DataMovimento = movimento;
    d.DataDocumento = documento;
    d.IdIva = "22";
    d.Imponibile = imponibile;
    d.Imposta = imposta;
    d.FlTipoDocumento = tipoDoc;
    d.IdContoTp = registro >= 4 ? "FO" : "CL";
    d.IdConto = registro >= 4 ? "F0001" : "C0001";
    return d;
  }
  // The old row is taken out and the new one added: 0 inserts, 1 modifies, 2 deletes. The hundreds
  // of `tipo` select which amounts are left out, as the checks with 100 and 200 show.
  bool Aggiorna(const TDatiIva& vecchia, const TDatiIva& nuova, int tipo, bool anagrafici = false) {
    return cge->AggiornaProgressiviIva(nullptr, nullptr, nullptr, vecchia, nuova, tipo, 0, 0, anagrafici);
  }
  // The six amounts of a month's row of code 22 on register `registro`/1.
  std::vector<long double> Mese(int anno, int mese, int registro = 1) {
    std::vector<long double> r;
    // The column order is the order of the expected lists: settlement, non-deductible share,
    // competence, each as taxable amount and tax. A month without a row reads as -999, so zeros
    // prove that the row exists.
    for (const char* c : {"Imponibile", "Imposta", "ImponibileInd", "ImpostaInd", "ImponibileComp", "ImpostaComp"})
      r.push_back(Amount(QString("SELECT %1 FROM ProgressiviIva WHERE Anno = %2 AND Mese = %3 AND IdIva = '22' AND "
                                 "TipoRegistro = %4 AND NumRegistro = 1")
                             .arg(c)
                             .arg(anno)
                             .arg(mese)
                             .arg(registro)));
    return r;
  }
  int Righe() { return Int("SELECT COUNT(*) FROM ProgressiviIva"); }
  using V = std::vector<long double>;
};

TEST_P(VatProgressivesTest, SettlementAndCompetenceRowsOfOneVatRow) {
  const TDatiIva vuota;
  // Same month: one row with all six columns.
  ASSERT_TRUE(Aggiorna(vuota, Riga(1, Day(2031, 1, 31), Day(2031, 1, 31), 100, 22), 0))
      << Shown().join("|").toStdString();
  EXPECT_EQ(Mese(2031, 1), (V{100, 22, 0, 0, 100, 22}));
  EXPECT_EQ(Righe(), 1);
  // A document of December before: January takes the settlement amounts,
  // December the competence ones.
  Exec("DELETE FROM ProgressiviIva");
  // The movement date chooses the settlement month and the document date the competence month, so
  // one VAT row touches two rows here.
  ASSERT_TRUE(Aggiorna(vuota, Riga(1, Day(2031, 1, 31), Day(2030, 12, 28), 100, 22), 0));
  EXPECT_EQ(Mese(2031, 1), (V{100, 22, 0, 0, 0, 0}));
  EXPECT_EQ(Mese(2030, 12), (V{0, 0, 0, 0, 100, 22}));

  // A purchase with 40 % non-deductible, then its credit note.
  Exec("DELETE FROM ProgressiviIva");
  Exec("UPDATE AliquoteIVA SET Indetraibilita = 40 WHERE IdIva = '22'");
  ASSERT_TRUE(Aggiorna(vuota, Riga(4, Day(2031, 1, 20), Day(2031, 1, 10), 100, 22), 0));
  // 40 % of 100 and of 22 are 40 and 8.8, which leaves 60 and 13.2 as deductible. The competence
  // columns stay at 0 for this purchase.
  EXPECT_EQ(Mese(2031, 1, 4), (V{60, 13.2L, 40, 8.8L, 0, 0}));
  // The credit note passes the same positive amounts; its type turns them negative, and the row
  // returns to zero without being removed.
  ASSERT_TRUE(Aggiorna(vuota, Riga(4, Day(2031, 1, 20), Day(2031, 1, 10), 100, 22, 14), 0));
  EXPECT_EQ(Mese(2031, 1, 4), (V{0, 0, 0, 0, 0, 0}));
  // Deducted in the yearly return: the row is made, nothing is added.
  TDatiIva annuale = Riga(4, Day(2031, 2, 20), Day(2031, 2, 10), 100, 22);
  annuale.FlDetrazioneIva = 2;
  ASSERT_TRUE(Aggiorna(vuota, annuale, 0));
  EXPECT_EQ(Mese(2031, 2, 4), (V{0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join("|").toStdString();
}

TEST_P(VatProgressivesTest, ModifyMoveAndDelete) {
  const TDatiIva vuota;
  const TDatiIva gennaio = Riga(1, Day(2031, 1, 15), Day(2031, 1, 15), 100, 22);
  TDatiIva piu = gennaio;
  piu.Imponibile = 150;
  piu.Imposta = 33;
  TDatiIva febbraio = piu;
  // Both dates move, so the settlement and the competence amounts go to February together.
  febbraio.DataMovimento = febbraio.DataDocumento = Day(2031, 2, 10);
  // The rows are held by reference, so the variables above must outlive the steps.
  struct Passo {
    const char* nome;
    const TDatiIva& vecchia;
    const TDatiIva& nuova;
    int tipo;
    V attesoGennaio, attesoFebbraio;
  };
  // The steps build on one another: the old row of each is the new row of the one before. After
  // the move and after the deletion, the emptied months keep a row of zeros.
  const Passo passi[] = {
      {"insert", vuota, gennaio, 0, {100, 22, 0, 0, 100, 22}, {-999, -999, -999, -999, -999, -999}},
      {"same key", gennaio, piu, 1, {150, 33, 0, 0, 150, 33}, {-999, -999, -999, -999, -999, -999}},
      {"to February", piu, febbraio, 1, {0, 0, 0, 0, 0, 0}, {150, 33, 0, 0, 150, 33}},
      {"delete", febbraio, vuota, 2, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
  };
  for (const Passo& p : passi) {
    // ASSERT, because the following steps would compare against a state that was never reached.
    ASSERT_TRUE(Aggiorna(p.vecchia, p.nuova, p.tipo)) << p.nome << " " << Shown().join("|").toStdString();
    EXPECT_EQ(Mese(2031, 1), p.attesoGennaio) << p.nome;
    EXPECT_EQ(Mese(2031, 2), p.attesoFebbraio) << p.nome;
  }

  // h = 1: settlement amounts untouched, a missing row still made.
  ASSERT_TRUE(Aggiorna(vuota, Riga(1, Day(2031, 3, 5), Day(2031, 3, 5), 80, 17.6L), 100));
  // Zeros, not -999: the March row was created although no settlement amount was added.
  EXPECT_EQ(Mese(2031, 3), (V{0, 0, 0, 0, 0, 0}));
  // h = 2: the settlement row takes its amounts; the competence row of the
  // document's month (February) is made but takes nothing.
  ASSERT_TRUE(Aggiorna(vuota, Riga(1, Day(2031, 3, 5), Day(2031, 2, 25), 80, 17.6L), 200));
  EXPECT_EQ(Mese(2031, 3), (V{80, 17.6L, 0, 0, 0, 0}));
  EXPECT_EQ(Mese(2031, 2), (V{0, 0, 0, 0, 0, 0}));

  // A code not settled: nothing, and true.
  Exec("UPDATE AliquoteIVA SET FlLiquidazione = 0 WHERE IdIva = '22'");
  // Counted beforehand to show that the call succeeds without creating a row.
  const int righe = Righe();
  EXPECT_TRUE(Aggiorna(vuota, Riga(1, Day(2031, 4, 5), Day(2031, 4, 5), 10, 2.2L), 0));
  EXPECT_EQ(Righe(), righe);
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join("|").toStdString();
}

TEST_P(VatProgressivesTest, AReversalOfARowNeverPostedChangesNothing) {
  const TDatiIva vuota;
  // Movement in January 2031 and document in December 2030, so the reversal needs two rows.
  const TDatiIva dicembre = Riga(1, Day(2031, 1, 20), Day(2030, 12, 20), 100, 22);
  // The settlement row is there, the competence row is not: the whole
  // reversal goes back.
  Exec(
      "INSERT INTO ProgressiviIva (Anno, Mese, IdIva, TipoRegistro, NumRegistro, Imponibile, Imposta, ImponibileInd, "
      "ImpostaInd, ImponibileComp, ImpostaComp) VALUES (2031, 1, '22', 1, 1, 500, 110, 0, 0, 0, 0)");
  // January could be reversed to 400 and 88, but the December row is missing. The call fails,
  // names that month, and January keeps 500 and 110.
  EXPECT_FALSE(Aggiorna(dicembre, vuota, 2));
  EXPECT_EQ(Shown(), QStringList{"Errore in lettura progressivi mensili Iva: Anno <2030> Mese <12> Tipo registro <1> "
                                 "Serie registro <1> Codice Iva <22>"});
  EXPECT_EQ(Mese(2031, 1), (V{500, 110, 0, 0, 0, 0}));
  // Empties the shown messages so that the next comparison sees only the next one.
  presenter->Clear();
  // Inside the caller's transaction, which stays usable.
  Exec("DELETE FROM ProgressiviIva");
  company->StartTransaction();
  // A reversal does not create the row it misses, unlike an insertion. The failure must also leave
  // the caller's transaction open, since the Commit below belongs to it.
  EXPECT_FALSE(Aggiorna(Riga(1, Day(2031, 1, 31), Day(2031, 1, 31), 100, 22), vuota, 2));
  EXPECT_EQ(Shown(), QStringList{"Errore in lettura progressivi mensili Iva: Anno <2031> Mese <1> Tipo registro <1> "
                                 "Serie registro <1> Codice Iva <22>"});
  EXPECT_EQ(Righe(), 0);
  company->Commit();
}

TEST_P(VatProgressivesTest, ANewRowTakesTheCodesAttributesAndTheRegistersActivity) {
  // Enables several VAT activities; the row inserted next ties register 1/1 to activity A2.
  Config("BCGE", "01", "FlMultiAttIva=1");
  Exec("INSERT INTO AttivitaIvaD (TipoRegistro, NumRegistro, IdAttivitaIva) VALUES (1, 1, 'A2')");
  // The last argument asks for the code's attributes and the activity to be written into a newly
  // created row.
  ASSERT_TRUE(Aggiorna(TDatiIva(), Riga(1, Day(2031, 5, 5), Day(2031, 5, 5), 10, 2.2L), 0, true));
  EXPECT_EQ(Amount("SELECT Aliquota FROM ProgressiviIva WHERE Mese = 5"), 22);
  EXPECT_EQ(company->ScalarValue("SELECT DsIva FROM ProgressiviIva WHERE Mese = 5").toString(),
            company->ScalarValue("SELECT DsIva FROM AliquoteIVA WHERE IdIva = '22'").toString());
  EXPECT_EQ(company->ScalarValue("SELECT IdAttivitaIva FROM ProgressiviIva WHERE Mese = 5").toString(), "A2");
  // An existing row keeps what it has.
  Exec("UPDATE AliquoteIVA SET DsIva = 'Cambiata' WHERE IdIva = '22'");
  ASSERT_TRUE(Aggiorna(TDatiIva(), Riga(1, Day(2031, 5, 6), Day(2031, 5, 6), 10, 2.2L), 0, true));
  // The attributes are written at creation only. The second posting adds its amounts, 10 + 10 and
  // 2.2 + 2.2, but leaves the description as it was.
  EXPECT_NE(company->ScalarValue("SELECT DsIva FROM ProgressiviIva WHERE Mese = 5").toString(), "Cambiata");
  EXPECT_EQ(Mese(2031, 5), (V{20, 4.4L, 0, 0, 20, 4.4L}));
  // Without the flag: no attributes.
  ASSERT_TRUE(Aggiorna(TDatiIva(), Riga(1, Day(2031, 6, 6), Day(2031, 6, 6), 10, 2.2L), 0, false));
  EXPECT_TRUE(company->ScalarValue("SELECT DsIva FROM ProgressiviIva WHERE Mese = 6").isNull());
}

TEST_P(VatProgressivesTest, TwoConnectionsOnOneEmptyMonthBothCount) {
  TDatiIva a = Riga(1, Day(2031, 7, 10), Day(2031, 7, 10), 100, 22);
  TDatiIva b = Riga(1, Day(2031, 7, 12), Day(2031, 7, 12), 50, 11);
  // The July row stays uncommitted while the second connection posts to the same month.
  company->StartTransaction();
  ASSERT_TRUE(Aggiorna(TDatiIva(), a, 0));
  // Shared between the two threads, hence atomic. -1 means that the second call has not returned
  // yet.
  std::atomic<bool> chiamata{false};
  std::atomic<int> esito{-1};
  std::thread t([&] {
    auto altra = tavotest::OpenCompanyDatabase(*db);
    {
      // Lives in an inner block so that it is destroyed before the connection it points to is
      // closed.
      TDMIBCge seconda;
      seconda.SetDatabase(altra.get());
      // Set just before the call, so the main thread does not commit before the second module is
      // ready.
      chiamata = true;
      esito = seconda.AggiornaProgressiviIva(nullptr, nullptr, nullptr, TDatiIva(), b, 0, 0, 0, false) ? 1 : 0;
    }
    altra.reset();
  });
  while (!chiamata) QThread::msleep(5);
  // Gives the second connection time to meet the uncommitted row. The expected totals are the same
  // whichever of the two gets there first.
  QThread::msleep(1500);
  // Must come before the join: if the second connection is waiting for this transaction, joining
  // first would never end.
  company->Commit();
  t.join();
  EXPECT_EQ(esito, 1);
  // 100 + 50 and 22 + 11 on a single row: neither posting is lost or overwritten by the other.
  EXPECT_EQ(Mese(2031, 7), (V{150, 33, 0, 0, 150, 33}));
}

// A subclass registered in the module registry decides through DMIBCge.
class CgeSenzaProgressivi : public TDMIBCge {
 public:
  using TDMIBCge::TDMIBCge;
  // Keeps the amounts out of the progressives, which gives a visible effect when the base class's
  // own update runs.
  bool IvaInProgressivi(const TDatiIva&) override { return false; }
  bool TestAcquistoTrimestrePrecedente(DayNumber, DayNumber, int, int, int) override { return true; }
};

TEST_P(VatProgressivesTest, ARegisteredSubclassIsTheOneCalled) {
  // Registers the subclass under the base class's name, so that CreaDMIBCge creates it in place of
  // the base.
  XRegisterDMClass(kDMIBCgeClassName, DataModuleClassOf<CgeSenzaProgressivi>("CgeSenzaProgressivi"), true, false);
  std::unique_ptr<TDMIBCge> sub(CreaDMIBCge(nullptr));
  // The base class is registered again at once, as the registry outlives this test; the instance
  // just created is not affected.
  XRegisterDMClass(kDMIBCgeClassName, DataModuleClassOf<TDMIBCge>(kDMIBCgeClassName), true, false);
  ASSERT_NE(dynamic_cast<CgeSenzaProgressivi*>(DMIBCge), nullptr);
  // The new module has no connection of its own and needs the test's database before it can post.
  DMIBCge->SetDatabase(company.get());
  // Two equal dates are not a purchase of the previous quarter, so true can only come from the
  // override.
  EXPECT_TRUE(DMIBCge->TestAcquistoTrimestrePrecedente(Day(2031, 1, 1), Day(2031, 1, 1), 0, 0, 0));
  ASSERT_TRUE(DMIBCge->AggiornaProgressiviIva(nullptr, nullptr, nullptr, TDatiIva(),
                                              Riga(1, Day(2031, 8, 8), Day(2031, 8, 8), 100, 22), 0, 0, 0, false));
  // The update ran and created the row, but the override kept the 100 and 22 out of it.
  EXPECT_EQ(Mese(2031, 8), (V{0, 0, 0, 0, 0, 0}));
}

TAVO_INSTANTIATE_BACKENDS(VatProgressivesTest);

}  // namespace
