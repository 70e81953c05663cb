// The posting run of supplier invoices on the DEMO invoices of 2031: what a
// posted document leaves (header, movement, protocols), the documents that are
// skipped or cancelled alone, the reservations, the simulation.
#include "AccountingFixture.h"
#include "erp/accounting/DMI_BPCF.h"
#include "erp/accounting/DMI_SAcq.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "support/CompanyDatabase.h"
#include "support/TestConnections.h"

namespace {

class PurchasePostingTest : public accountingtest::AccountingTest {
 protected:
  void BeforeInit() override {
    // The year and the registers of 2031 the DEMO invoices post to.
    Exec("INSERT INTO ProtContabili (Esercizio, DataStGiornale, DataInizio, DataFine, NumeroMesi, EsercizioPrec, "
         "EsercizioSucc, FlChiusura, FlApertura, ProtStGiornale, Progressivo) VALUES (2031, NULL, '2031-01-01 00:00:00.000', "
         "'2031-12-31 00:00:00.000', 12, 2030, 2032, 0, 0, 0, 0)");
    Exec("INSERT INTO ProtIva (Anno, Serie, DsSerie, TipoRegistro, NumUltFatturaV, NUltFTRegistroV, NumUltFatturaA) "
         "VALUES (2031, 1, 'Registro acquisti', 4, 0, 0, 0)");
    Exec("INSERT INTO ProtIVABase (Anno) VALUES (2031)");
    // The purchase VAT account among the fixed accounts.
    Exec("INSERT INTO PianoConti (IdContoTp, IdConto, DsConto, IdContropartita, IdStato) VALUES ('SC', '15010001', 'Iva "
         "su acquisti', '', 0)");
    const QString opzioni =
        company->ScalarValue("SELECT Opzioni FROM Configurazioni WHERE Modulo = 'BBAS' AND NumConfig = '03'").toString();
    const QString acapo = opzioni.contains("\r\n") ? "\r\n" : "\n";
    company->ExecSQL("UPDATE Configurazioni SET Opzioni = :O WHERE Modulo = 'BBAS' AND NumConfig = '03'",
                     {{"O", QString(opzioni).replace("IdIvaAcquisti=22", "IdIvaAcquisti=15010001")}});
    Q_UNUSED(acapo);
    Exec("INSERT INTO ProtPartite (Esercizio, ProgrClienti, ProgrFornitori, ProgrConti, ProgrEffettoCli, ProgrPagamFor, "
         "ProgrDistCli, ProgrDistFor, ProgrAntCli, ProgrAntFor, FlStatoTrf) VALUES (2031, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)");
  }
  void SetUp() override {
    AccountingTest::SetUp();
    if (!company) return;
    pcf.reset(CreaDMIBPCF(nullptr));
    pcf->SetDatabase(company.get());
    scratch = tavotest::CreateScratch(tavotest::Backend::SQLite);
    ASSERT_TRUE(scratch);
    tavotest::ConfigureConnection(locale, *scratch, "locale", tdbLocale);
    locale.SetDatabaseName("LocaleAcquisti");
    locale.SetPathDizionario(tavotest::DictionaryDir());
    locale.Open();
  }
  void TearDown() override {
    acq.reset();
    locale.Close();
    pcf.reset();
    AccountingTest::TearDown();
  }
  TDMISAcq& Acq() {
    if (!acq) {
      acq.reset(CreaDMISAcq(nullptr));
      acq->SetDatabase(company.get());
      acq->SetDatabaseLocale(&locale);
    }
    return *acq;
  }
  struct Esito {
    bool ok = false;
    QStringList messaggi;
    int esercizio = 0, protDa = 0, protA = 0, numCont = 0;
    QString ultimo;
  };
  Esito Posta(bool definitiva, int numeroDa = 1, int numeroA = 3) {
    TParamContabilizzaAcq p;
    p.FlDefinitiva = definitiva;
    p.AnnoDa = p.AnnoA = 2031;
    p.NumeroDa = numeroDa;
    p.NumeroA = numeroA;
    p.Programma = "SACQ0001";
    p.TipoDoc = 11;
    Esito e;
    e.ok = Acq().ContabilizzaFatturaAcq(p, e.messaggi, e.esercizio, e.protDa, e.protA, e.numCont, e.ultimo);
    return e;
  }
  // Row counts of every company table a posting writes.
  std::vector<int> Conteggi() {
    std::vector<int> n;
    for (const char* t : {"MovContabiliT", "MovContabili", "MovIvaT", "MovIva", "ContiSaldi", "ProgressiviIva",
                          "ProgrCliFor", "Scadenze", "PrenotazioniRecord"})
      n.push_back(Int(QString("SELECT COUNT(*) FROM ") + t));
    n.push_back(Int("SELECT COALESCE( SUM( FlContab ), 0 ) FROM FattureForTeste"));
    n.push_back(Int("SELECT Progressivo FROM ProtContabili WHERE Esercizio = 2031"));
    n.push_back(Int("SELECT NumUltFatturaA FROM ProtIva WHERE Anno = 2031 AND Serie = 1"));
    return n;
  }
  int Contab(int numero) { return Int(QString("SELECT FlContab FROM FattureForTeste WHERE Anno = 2031 AND Numero = %1").arg(numero)); }

  std::unique_ptr<TDMIBPCF> pcf;
  std::unique_ptr<TDMISAcq> acq;
  std::unique_ptr<tavotest::ScratchDatabase> scratch;
  TXDatabase locale;
};

TEST_P(PurchasePostingTest, ThreeInvoicesPostedOnePerProtocol) {
  const Esito e = Posta(true);
  EXPECT_TRUE(e.ok) << e.messaggi.join("\n").toStdString();
  EXPECT_EQ(e.numCont, 3);
  EXPECT_EQ(e.esercizio, 2031);
  EXPECT_EQ(e.protDa, 1);
  EXPECT_EQ(e.protA, 3);
  EXPECT_EQ(e.ultimo, "Registrazione: 2031/3 - Protocollo Iva: 3");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovContabiliT WHERE Esercizio = 2031"), 3);
  for (auto [numero, totale, protocollo] : {std::tuple{1, 122.0, 1}, {2, 244.0, 2}, {3, 61.0, 3}}) {
    SCOPED_TRACE(numero);
    EXPECT_EQ(Contab(numero), 1);
    const QString k = QString::number(9100 + numero);
    const int riga = Int("SELECT KMovConDoc FROM FattureForTeste WHERE KFattForT = " + k);
    ASSERT_GT(riga, 0);
    const QString dove = " FROM MovContabili WHERE KMovCon = " + QString::number(riga);
    EXPECT_EQ(Amount("SELECT Avere" + dove), totale);
    EXPECT_EQ(Amount("SELECT Dare" + dove), 0);
    EXPECT_EQ(company->ScalarValue("SELECT IdContropartita" + dove).toString(), "DIVERSI");
    EXPECT_EQ(Int("SELECT Protocollo" + dove), protocollo);
    EXPECT_EQ(Int("SELECT T.Protocollo FROM MovContabiliT T INNER JOIN MovContabili R ON R.KMovConT = T.KMovConT WHERE "
                  "R.KMovCon = " + QString::number(riga)),
              protocollo);
    // Cleared: the registration is reached through KMovConDoc.
    EXPECT_EQ(Int("SELECT NRegistrazione FROM FattureForTeste WHERE KFattForT = " + k), 0);
  }
  EXPECT_EQ(Amount("SELECT AvereCorrente FROM ContiSaldi WHERE IdContoTp = 'FO' AND IdConto = 'F0001' AND Esercizio = 2031"), 183);
  EXPECT_EQ(Int("SELECT NumUltFatturaA FROM ProtIva WHERE Anno = 2031 AND Serie = 1"), 3);
  EXPECT_EQ(Int("SELECT Progressivo FROM ProtContabili WHERE Esercizio = 2031"), 3);
  // Each movement balances: VAT and cost rows against the supplier's.
  EXPECT_EQ(Amount("SELECT SUM( Dare - Avere ) FROM MovContabili WHERE Esercizio = 2031"), 0);
  EXPECT_EQ(Amount("SELECT Dare FROM MovContabili WHERE Esercizio = 2031 AND Protocollo = 1 AND IdConto = '15010001'"), 22);
  EXPECT_EQ(Amount("SELECT Dare FROM MovContabili WHERE Esercizio = 2031 AND Protocollo = 1 AND IdConto = '30010001'"), 100);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovIvaT WHERE Anno = 2031 AND TipoRegistro = 4 AND NumRegistro = 1"), 3);
  EXPECT_EQ(Amount("SELECT TotDocumento FROM MovIvaT WHERE Anno = 2031 AND NRegistrazione = 2"), 244);
  EXPECT_EQ(Int("SELECT NumDocumenti FROM ProgrCliFor WHERE IdContoTp = 'FO' AND IdConto = 'F0001' AND Anno = 2031"), 2);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM PrenotazioniRecord"), 0);

  // Nothing is left to select.
  presenter->Clear();
  const Esito ancora = Posta(true);
  EXPECT_FALSE(ancora.ok);
  EXPECT_EQ(Shown(), QStringList{"Nessun documento trovato"});
}

TEST_P(PurchasePostingTest, SkippedDocumentsLeaveTheOthersPosted) {
  struct Caso {
    const char* nome;
    const char* preparazione;
    int numero;
    const char* messaggio;
  };
  // The invoice 3 of F0001 is already in register 1 as registration 7.
  const char* registrata =
      "INSERT INTO MovContabili (KMovCon, Esercizio, Protocollo, NumOrdine, IdContoTp, IdConto, Dare, Avere) VALUES "
      "(9501, 2030, 44, 1, 'FO', 'F0001', 0, 61)";
  for (const Caso& c : {Caso{"blocked supplier", "UPDATE PianoConti SET IdStato = 9 WHERE IdContoTp = 'FO' AND IdConto = 'F0002'",
                             2, "Documento: 2031-FA-2 : Fornitore bloccato"},
                        Caso{"registered, answered No", registrata, 3,
                             "Documento: 2031-FA-3 : già presente su registro Iva 1/7"},
                        Caso{"missing payment", "UPDATE FattureForTeste SET IdPagamento = 'XX' WHERE KFattForT = 9101", 1,
                             "Documento: 2031-FA-1 : Pagamento errato"}}) {
    SCOPED_TRACE(c.nome);
    Exec(c.preparazione);
    if (c.numero == 3) {
      Exec("INSERT INTO MovIva (KRegIva, KRegIvaT, NumOrdine, IdIva, Imponibile, Imposta, Anno, TipoRegistro, NumRegistro, "
           "NRegistrazione, IdContoTp, IdConto, DataDocumento, NumDocumento, KMovCon) VALUES (9501, 9501, 1, '22', 50, 11, "
           "2030, 4, 1, 7, 'FO', 'F0001', '2031-03-14 00:00:00.000', 'VL-117', 9501)");
      presenter->QueueAnswer(mrNo);
    }
    const Esito e = Posta(true);
    EXPECT_FALSE(e.ok);
    EXPECT_TRUE(e.messaggi.contains(c.messaggio)) << e.messaggi.join("\n").toStdString();
    EXPECT_EQ(e.numCont, 2);
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(Contab(n), n == c.numero ? 0 : 1) << n;
    EXPECT_EQ(Int("SELECT COUNT(*) FROM MovContabiliT WHERE Esercizio = 2031"), 2);
    EXPECT_EQ(Int("SELECT Progressivo FROM ProtContabili WHERE Esercizio = 2031"), 2);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM PrenotazioniRecord"), 0);
    // The next case starts again from the DEMO rows.
    TearDown();
    SetUp();
  }
}

TEST_P(PurchasePostingTest, ReservedByAnotherConnectionStopsBeforeAnything) {
  auto altra = tavotest::OpenCompanyDatabase(*db);
  ASSERT_TRUE(altra->Prenota("FattureForTeste", "SACQ0001", "9102"));
  const std::vector<int> prima = Conteggi();
  const Esito e = Posta(true);
  EXPECT_FALSE(e.ok);
  EXPECT_EQ(e.messaggi,
            QStringList{"Attenzione, il documento <2031/1/2> è attualmente in uso da un altro utente.\r\nLa "
                        "contabilizzazione al momento non può essere effettuata."});
  EXPECT_EQ(e.numCont, 0);
  EXPECT_EQ(Conteggi(), prima) << "nothing written, the other user's reservation kept";
  // The other user's reservation holds after this run's release.
  EXPECT_FALSE(company->Prenota("FattureForTeste", "SACQ0001", "9102"));
  altra->Rilascia("FattureForTeste", "SACQ0001", "9102");
  EXPECT_TRUE(Posta(true).ok);
}

TEST_P(PurchasePostingTest, SimulationWritesOnlyTheWorkTable) {
  const std::vector<int> prima = Conteggi();
  const Esito e = Posta(false);
  EXPECT_TRUE(e.ok) << e.messaggi.join("\n").toStdString();
  EXPECT_EQ(e.numCont, 3);
  EXPECT_EQ(e.protDa, 1);
  EXPECT_EQ(e.protA, 3);
  EXPECT_EQ(Conteggi(), prima);
  QStringList righe;
  // The supplier's row, its VAT row and its cost row per document.
  EXPECT_EQ(locale.ScalarValue("SELECT COUNT(*) FROM t_FattureForMovCont").toInt(), 9);
  EXPECT_EQ(locale.ScalarValue("SELECT MAX( KMovCon ) FROM t_FattureForMovCont").toInt(), 9);
  QSqlQuery q = locale.ExecSQL("SELECT KMovCon, Protocollo, IdConto FROM t_FattureForMovCont WHERE IdContoTp = 'FO' ORDER BY "
                               "KMovCon");
  while (q.next()) righe << q.value(0).toString() + "/" + q.value(1).toString() + "/" + q.value(2).toString();
  EXPECT_EQ(righe, (QStringList{"1/1/F0001", "4/2/F0002", "7/3/F0001"}));
}

// A failure after the supplier's row cancels that document alone.
class TDMISAcqGuasto : public TDMISAcq {
 public:
  bool GeneraScadenzeFornitore(TDataSet* TTesta, TDataSet*, int, long double, long double) override {
    if (TTesta->FieldByName("KFattForT")->AsInteger() == 9102) throw XException("Errore simulato");
    return true;
  }
};

TEST_P(PurchasePostingTest, FailureAfterTheSupplierRowCancelsThatDocumentOnly) {
  TDMISAcqGuasto guasto;
  guasto.SetDatabase(company.get());
  guasto.SetDatabaseLocale(&locale);
  TParamContabilizzaAcq p;
  p.FlDefinitiva = true;
  p.AnnoDa = p.AnnoA = 2031;
  p.NumeroDa = 1;
  p.NumeroA = 3;
  p.Programma = "SACQ0001";
  Esito e;
  e.ok = guasto.ContabilizzaFatturaAcq(p, e.messaggi, e.esercizio, e.protDa, e.protA, e.numCont, e.ultimo);
  EXPECT_FALSE(e.ok);
  EXPECT_TRUE(e.messaggi.contains("Documento: 2031-FA-2 : Errore simulato")) << e.messaggi.join("\n").toStdString();
  EXPECT_EQ(Contab(2), 0);
  EXPECT_EQ(Contab(3), 1);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovContabili WHERE IdConto = 'F0002'"), 0);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM ContiSaldi WHERE IdConto = 'F0002'"), 0);
  // The cancelled document's protocols were given back with it.
  EXPECT_EQ(Int("SELECT Progressivo FROM ProtContabili WHERE Esercizio = 2031"), 2);
  EXPECT_EQ(Int("SELECT NumUltFatturaA FROM ProtIva WHERE Anno = 2031 AND Serie = 1"), 2);
  EXPECT_EQ(e.ultimo, "Registrazione: 2031/2 - Protocollo Iva: 2");
}

TAVO_INSTANTIATE_BACKENDS(PurchasePostingTest);

}  // namespace
