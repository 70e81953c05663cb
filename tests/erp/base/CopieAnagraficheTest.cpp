// Copies of master data between accounts on the DEMO company: the master
// record into a new row, contacts, addresses and recipients moved to the
// other side or duplicated, services, materials, and a failed copy that
// leaves nothing of itself.
#include "DMIBaseTestSupport.h"
#include "erp/base/DMI_BBas.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XErrors.h"
#include "erp/base/BaseMessages.h"

#include <gtest/gtest.h>

namespace {

// Customer C0001 is given rows that a copy must take next to rows it must leave behind, so that
// each test can tell a filtered copy from a blind one. Targets such as F0100 and C0100 are written
// as bare account codes.
class CopieAnagraficheTest : public basetest::DMIBaseTest {
 protected:
  void SetUp() override {
    DMIBaseTest::SetUp();
    // Without a company connection there is nothing to prepare; the tests look at the same pointer
    // and skip.
    if (!company) return;
    Init();
    rules.reset(CreaDMIBbas(nullptr));
    rules->SetDatabase(company.get());
    // C0001: a second contact (retired), a second address (obsolete), an
    // order recipient, one bound to the obsolete address, one for every
    // document with its text.
    Exec("UPDATE Clienti SET IdPagamento = 'RB', Sconto1 = 2.5, Indirizzo2 = 'Scala B' WHERE IdConto = 'C0001'");
    Exec(
        "INSERT INTO Contatti (IdContoTp, IdConto, IdContatto, RagioneSociale, Qualifica, DataObsoleto) "
        "VALUES ('CL', 'C0001', 2, 'Ex referente', 'Acquisti', '2025-01-01 00:00:00.000')");
    Exec(
        "INSERT INTO Destinazioni (IdContoTp, IdConto, IdDestinazione, RagioneSociale, Localita, FlUtilizzo, FlTipo) "
        "VALUES ('CL', 'C0001', 1, 'Magazzino Rinaldi', 'Bologna', 0, 0)");
    Exec(
        "INSERT INTO Destinazioni (IdContoTp, IdConto, IdDestinazione, RagioneSociale, Localita, FlUtilizzo, FlTipo, "
        "DataObsoleto) VALUES ('CL', 'C0001', 2, 'Vecchio magazzino', 'Imola', 1, 0, '2025-01-01 00:00:00.000')");
    // Recapiti() results are compared as whole lists, so recipients the account already has would
    // upset them.
    Exec("DELETE FROM IDMCliFor WHERE IdContoTp = 'CL' AND IdConto = 'C0001'");
    // FlTipoDocumento 1 is the invoice, 2 the customer's order and -1 every document.
    // IdDestinazione 0 is neither of the addresses above, so these three do not depend on the
    // obsolete one.
    Exec(
        "INSERT INTO IDMCliFor (IdContoTp, IdConto, IdDestinazione, FlTipoDocumento, FlTipoInvio, FlUtilizzo, "
        "Recapito, IdTesto) VALUES ('CL', 'C0001', 0, 1, 0, 0, 'fatture@rinaldi-demo.it', 'TXT1')");
    Exec(
        "INSERT INTO IDMCliFor (IdContoTp, IdConto, IdDestinazione, FlTipoDocumento, FlTipoInvio, FlUtilizzo, "
        "Recapito, IdTesto) VALUES ('CL', 'C0001', 0, 2, 0, 0, 'ordini@rinaldi-demo.it', 'TXT2')");
    Exec(
        "INSERT INTO IDMCliFor (IdContoTp, IdConto, IdDestinazione, FlTipoDocumento, FlTipoInvio, FlUtilizzo, "
        "Recapito, IdTesto) VALUES ('CL', 'C0001', 0, -1, 0, 0, 'info@rinaldi-demo.it', 'TXT3')");
    Exec(
        "INSERT INTO IDMCliFor (IdContoTp, IdConto, IdDestinazione, FlTipoDocumento, FlTipoInvio, FlUtilizzo, "
        "Recapito) VALUES ('CL', 'C0001', 2, 2, 0, 0, 'vecchio@rinaldi-demo.it')");
  }
  void TearDown() override {
    // The rules module works on the company connection, so it goes before the base class tears
    // down.
    rules.reset();
    DMIBaseTest::TearDown();
  }
  int Count(const QString& sql) { return company->ScalarValue(sql).toInt(); }
  // The account's recipients as "type:text" in type order.
  QStringList Recapiti(const QString& tp, const QString& conto) {
    QStringList out;
    // Sorting by type gives the lists a fixed order, with -1 first. A recipient without a text
    // reads as an empty string, so a supplier order without one appears as "12:".
    QSqlQuery q = company->ExecSQL(
        "SELECT FlTipoDocumento, IdTesto FROM IDMCliFor WHERE IdContoTp = :tp AND IdConto = :c ORDER BY FlTipoDocumento",
        {{"tp", tp}, {"c", conto}});
    while (q.next()) out << q.value(0).toString() + ":" + q.value(1).toString();
    return out;
  }
  std::unique_ptr<TDMIBbas> rules;
};

// CopiaAnagrafica fills the caller's dataset and leaves the row in insert state; giving it a key
// and posting it stay with the caller.
TEST_P(CopieAnagraficheTest, TheMasterRecordFillsTheNewRowUnposted) {
  if (!company) GTEST_SKIP();
  for (bool giaInInserimento : {false, true}) {
    TXClientTable clienti;
    clienti.SetDBConnection(company.get());
    clienti.SetXTableName("Clienti");
    // No customer has an empty code, so the dataset opens without rows.
    clienti.SetXWhereVuoto("IdConto = ''");
    clienti.Open();
    // In the first pass the dataset is only open and the copy has to start the insert itself; in
    // the second it must use the row already begun.
    if (giaInInserimento) clienti.Append();
    QString err;
    ASSERT_TRUE(rules->CopiaAnagrafica(&clienti, "CL", "C0001", err)) << err.toStdString();
    EXPECT_EQ(clienti.State(), dsInsert);
    EXPECT_EQ(clienti.FieldByName("RagioneSociale")->AsString(), "Officine Meccaniche Rinaldi S.p.A.");
    EXPECT_EQ(clienti.FieldByName("Indirizzo")->AsString(), "Via Emilia Ponente 210");
    // This field, the payment and the discount were set in SetUp, so they show that the copy goes
    // beyond name and street.
    EXPECT_EQ(clienti.FieldByName("Indirizzo2")->AsString(), "Scala B");
    EXPECT_EQ(clienti.FieldByName("IdPagamento")->AsString(), "RB");
    EXPECT_EQ(clienti.FieldByName("Sconto1")->AsFloat(), 2.5L);
    EXPECT_EQ(clienti.FieldByName("IdConto")->AsString(), "");  // the key is the caller's
    clienti.Cancel();
  }
  // The two counts differ as soon as a row without a code has been posted.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Clienti"), Count("SELECT COUNT(*) FROM Clienti WHERE IdConto <> ''"));
}

// Contacts, addresses and recipients are copied by separate calls, each naming the source and the
// target by account type and code.
TEST_P(CopieAnagraficheTest, ACustomerBecomesASupplierOrIsDuplicated) {
  if (!company) GTEST_SKIP();
  QString err;
  ASSERT_TRUE(rules->CopiaAnagraficaContatti("CL", "C0001", "FO", "F0100", err)) << err.toStdString();
  ASSERT_TRUE(rules->CopiaAnagraficaDestinazioni("CL", "C0001", "FO", "F0100", err)) << err.toStdString();
  ASSERT_TRUE(rules->CopiaAnagraficaRecapiti("CL", "C0001", "FO", "F0100", false, err)) << err.toStdString();
  // C0001 has two contacts, but the one with a past DataObsoleto stays behind.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Contatti WHERE IdContoTp = 'FO' AND IdConto = 'F0100'"), 1);
  EXPECT_EQ(company->ScalarValue("SELECT RagioneSociale FROM Contatti WHERE IdConto = 'F0100'").toString(),
            "Marco Rinaldi");
  EXPECT_EQ(company->ScalarValue("SELECT DataCreazione FROM Contatti WHERE IdConto = 'F0100'").toString().left(10),
            "2026-06-15");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Destinazioni WHERE IdContoTp = 'FO' AND IdConto = 'F0100'"), 1);
  // The query returns the address number itself: the valid address has number 1 here as it has at
  // the source.
  EXPECT_EQ(Count("SELECT IdDestinazione FROM Destinazioni WHERE IdConto = 'F0100'"), 1);
  // Invoices dropped, the order turned into a supplier order without its
  // text, the every-document one kept with it; the obsolete address's gone.
  EXPECT_EQ(Recapiti("FO", "F0100"), (QStringList{"-1:TXT3", "12:"}));

  ASSERT_TRUE(rules->CopiaAnagraficaRecapiti("CL", "C0001", "CL", "C0100", true, err)) << err.toStdString();
  // On the same side types and texts stay as they are, invoice included. The recipient of the
  // obsolete address is left out here too.
  EXPECT_EQ(Recapiti("CL", "C0100"), (QStringList{"-1:TXT3", "1:TXT1", "2:TXT2"}));

  // Back from the supplier to a customer: 12 becomes 2.
  ASSERT_TRUE(rules->CopiaAnagraficaRecapiti("FO", "F0100", "CL", "C0101", false, err)) << err.toStdString();
  // The source is now F0100, which holds only what the first copy left: the invoice recipient does
  // not come back, and neither does the order's text.
  EXPECT_EQ(Recapiti("CL", "C0101"), (QStringList{"-1:TXT3", "2:"}));
  // A source that does not exist copies nothing and succeeds.
  EXPECT_TRUE(rules->CopiaAnagraficaContatti("CL", "NESSUNO", "FO", "F0101", err));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Contatti WHERE IdConto = 'F0101'"), 0);
}

TEST_P(CopieAnagraficheTest, ServicesAndMaterials) {
  if (!company) GTEST_SKIP();
  // 77 and 88 are references belonging to this row alone; the copy must come out with both at 0.
  Exec(
      "INSERT INTO PAPrestazioniRicorrenti (KPrestazione, IdContoTp, IdConto, NumOrdine, IdProdotto, Quantita, "
      "Prezzo, KPrestazioneR, KMovManodoperaR) VALUES (501, 'CL', 'C0001', 2, 'TRASP', 1, 30, 77, 88)");
  Exec(
      "INSERT INTO PAPrestazioniRicorrenti (KPrestazione, IdContoTp, IdConto, NumOrdine, IdProdotto, Quantita, "
      "Prezzo, DataObsolescenza) VALUES (502, 'CL', 'C0001', 1, 'TRASP', 1, 10, '2026-01-01 00:00:00.000')");
  // An obsolescence date does not exclude a row by itself. Row 502, obsolete since January 2026,
  // is left out, while 503, obsolete only from January 2027, is still copied.
  Exec(
      "INSERT INTO PAPrestazioniRicorrenti (KPrestazione, IdContoTp, IdConto, NumOrdine, IdProdotto, Quantita, "
      "Prezzo, DataObsolescenza) VALUES (503, 'CL', 'C0001', 3, 'TRASP', 2, 20, '2027-01-01 00:00:00.000')");
  QString err;
  ASSERT_TRUE(rules->CopiaAnagraficaPrestazioni("CL", "C0001", "CL", "C0100", err)) << err.toStdString();
  QSqlQuery q = company->ExecSQL(
      "SELECT NumOrdine, Prezzo, KPrestazioneR, KMovManodoperaR, KPrestazione FROM PAPrestazioniRicorrenti "
      "WHERE IdConto = 'C0100' ORDER BY NumOrdine");
  QStringList righe;
  while (q.next()) {
    // Each line reads order/price/KPrestazioneR/KMovManodoperaR. The expected 2 and 3 show that
    // the order numbers are kept, with no closing of the gap left by row 502.
    righe << QString("%1/%2/%3/%4")
                 .arg(q.value(0).toInt())
                 .arg(q.value(1).toDouble())
                 .arg(q.value(2).toInt())
                 .arg(q.value(3).toInt());
    // A copy needs a key of its own: 0 would mean that none was given, 501 that the source's was
    // carried over.
    EXPECT_GT(q.value(4).toInt(), 0);
    EXPECT_NE(q.value(4).toInt(), 501);
  }
  EXPECT_EQ(righe, (QStringList{"2/30/0/0", "3/20/0/0"}));

  Exec(
      "INSERT INTO CLAMaterialiCliente (IdCliente, IdProdotto, IdVariante, FlUtilizzo) VALUES ('C0001', 'VIT-M6X20', '', 0)");
  // FlUtilizzo 1 takes this material out of use, so it must not reach C0100; the total count of 1
  // below checks that.
  Exec(
      "INSERT INTO CLAMaterialiCliente (IdCliente, IdProdotto, IdVariante, FlUtilizzo) VALUES ('C0001', 'DAD-M6', '', 1)");
  // Suppliers keep their materials in another table, with IdFornitore as the key; the account type
  // passed to CopiaMateriali decides which table is copied. The variant is filled in here to see
  // it carried along.
  Exec(
      "INSERT INTO PRDMaterialiTerzista (IdFornitore, IdProdotto, IdVariante, FlUtilizzo) VALUES ('F0001', 'CAV-3G15', 'R', 0)");
  ASSERT_TRUE(rules->CopiaMateriali("CL", "C0001", "CL", "C0100", err)) << err.toStdString();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM CLAMaterialiCliente WHERE IdCliente = 'C0100' AND IdProdotto = 'VIT-M6X20'"),
            1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM CLAMaterialiCliente WHERE IdCliente = 'C0100'"), 1);
  ASSERT_TRUE(rules->CopiaMateriali("FO", "F0001", "FO", "F0100", err)) << err.toStdString();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM PRDMaterialiTerzista WHERE IdFornitore = 'F0100' AND IdVariante = 'R'"), 1);

  // Emptied first, so that the text found below comes from this call.
  err.clear();
  // XX is neither customer nor supplier and has no table of materials, so the call returns false
  // with a message instead of throwing.
  EXPECT_FALSE(rules->CopiaMateriali("XX", "C0001", "XX", "C0100", err));
  EXPECT_EQ(err, basemsg::kParametriErrati);
}

// A failure at the second contact leaves the new account without any: the
// copy's rows go together, on their own or inside the caller's transaction.
TEST_P(CopieAnagraficheTest, AFailedCopyLeavesNothingOfItself) {
  if (!company) GTEST_SKIP();
  // The second contact has to be valid again: a retired one would be skipped, and the copy would
  // never meet the taken key.
  Exec("UPDATE Contatti SET DataObsoleto = NULL WHERE IdConto = 'C0001'");
  for (bool chiamanteInTransazione : {false, true}) {
    // The second contact's key is taken in the target already.
    Exec("DELETE FROM Contatti WHERE IdConto = 'F0100'");
    // The copy keeps the contact numbers, so contact 2 of C0001 runs into this row.
    Exec("INSERT INTO Contatti (IdContoTp, IdConto, IdContatto, RagioneSociale) VALUES ('FO', 'F0100', 2, 'Occupato')");
    if (chiamanteInTransazione) {
      company->StartTransaction();
      // An unrelated row written by the caller shows whether the failed copy undoes only its own
      // part or the whole transaction.
      Exec("INSERT INTO Zone (IdZona, DsZona, FlUtilizzo) VALUES ('ZZ', 'Del chiamante', 0)");
    }
    QString err;
    EXPECT_FALSE(rules->CopiaAnagraficaContatti("CL", "C0001", "FO", "F0100", err)) << chiamanteInTransazione;
    EXPECT_FALSE(err.isEmpty());
    if (chiamanteInTransazione) {
      ASSERT_TRUE(company->InTransaction());
      // On PostgreSQL a failed statement blocks the transaction until something is rolled back, so
      // this commit can keep the zone only if the copy has already undone its own part.
      company->Commit();
      EXPECT_EQ(Count("SELECT COUNT(*) FROM Zone WHERE IdZona = 'ZZ'"), 1);  // the caller's work stays
    }
    // The one row left is the occupying one; contact 1 of C0001 must not be there.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Contatti WHERE IdConto = 'F0100'"), 1) << chiamanteInTransazione;
    EXPECT_EQ(company->ScalarValue("SELECT RagioneSociale FROM Contatti WHERE IdConto = 'F0100'").toString(),
              "Occupato");
    // The next copy works on the same tables.
    Exec("DELETE FROM Contatti WHERE IdConto = 'F0100'");
    // With the key free again the same call succeeds and brings both contacts, so the failure left
    // nothing behind in the rules module either.
    EXPECT_TRUE(rules->CopiaAnagraficaContatti("CL", "C0001", "FO", "F0100", err)) << err.toStdString();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Contatti WHERE IdConto = 'F0100'"), 2);
  }
}

TAVO_INSTANTIATE_BACKENDS(CopieAnagraficheTest);

}  // namespace
