// The posting run of supplier invoices on the DEMO invoices of 2031: what a
// posted document leaves (header, movement, protocols), the documents that are
// skipped or cancelled alone, the reservations, the simulation.
#include "AccountingFixture.h"
#include "erp/accounting/DMI_BCan.h"
#include "erp/accounting/DMI_BPCF.h"
#include "erp/accounting/DMI_Brda.h"
#include "erp/accounting/DMI_SAcq.h"
#include "erp/base/CodiciDocumento.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "support/CompanyDatabase.h"
#include "support/TestConnections.h"
#include "support/DemoTipiRigo.h"

namespace {

// Posts supplier invoices and self-invoices into the accounts and reads back the rows, counters
// and flags this leaves. BeforeInit adds the 2031 year, registers and accounts; Documento adds
// invoices beyond the DEMO ones; Posta and PostaChiavi run the posting, and Righe and Conteggi
// turn the result into comparable values. Failures are provoked by subclasses of the modules,
// either used in place of the real posting module or swapped into a global pointer for one run.
// Tests that need a fresh database in mid-course call TearDown and SetUp themselves.
class PurchasePostingTest : public accountingtest::AccountingTest {
 protected:
  void BeforeInit() override {
    // The year and the registers of 2031 the DEMO invoices post to.
    Exec(
        "INSERT INTO ProtContabili (Esercizio, DataStGiornale, DataInizio, DataFine, NumeroMesi, EsercizioPrec, "
        "EsercizioSucc, FlChiusura, FlApertura, ProtStGiornale, Progressivo) VALUES (2031, NULL, '2031-01-01 00:00:00.000', "
        "'2031-12-31 00:00:00.000', 12, 2030, 2032, 0, 0, 0, 0)");
    // The purchase register, type 4, starts with NumUltFatturaA at 0. The first invoice posted in
    // a test therefore gets VAT protocol 1, which is what the expected numbers below count on.
    Exec(
        "INSERT INTO ProtIva (Anno, Serie, DsSerie, TipoRegistro, NumUltFatturaV, NUltFTRegistroV, NumUltFatturaA) "
        "VALUES (2031, 1, 'Registro acquisti', 4, 0, 0, 0)");
    Exec("INSERT INTO ProtIVABase (Anno) VALUES (2031)");
    // The purchase VAT account among the fixed accounts.
    Exec(
        "INSERT INTO PianoConti (IdContoTp, IdConto, DsConto, IdContropartita, IdStato) VALUES ('SC', '15010001', 'Iva "
        "su acquisti', '', 0)");
    const QString opzioni =
        company->ScalarValue("SELECT Opzioni FROM Configurazioni WHERE Modulo = 'BBAS' AND NumConfig = '03'")
            .toString();
    const QString acapo = opzioni.contains("\r\n") ? "\r\n" : "\n";
    // Only the value of one option is swapped inside the stored text. The replacement depends on
    // the exact text IdIvaAcquisti=22: if the DEMO configuration held another value, it would
    // change nothing and the VAT rows would not land on 15010001.
    company->ExecSQL("UPDATE Configurazioni SET Opzioni = :O WHERE Modulo = 'BBAS' AND NumConfig = '03'",
                     {{"O", QString(opzioni).replace("IdIvaAcquisti=22", "IdIvaAcquisti=15010001")}});
    Q_UNUSED(acapo);
    // Non-deductible VAT: 10 %, 40 % not deducted; supplier items of the FA causal.
    Exec(
        "INSERT INTO AliquoteIVA (IdIva, DsIva, Aliquota, FlTipoIva, Indetraibilita, FlUtilizzo) VALUES ('10I', 'Iva 10% "
        "indetraibile 40%', 10, 0, 40, 0)");
    Exec("UPDATE AliquoteIVA SET FlLiquidazione = 1 WHERE IdIva IN ('22', '10I')");
    Exec("UPDATE CausaliContab SET FlPartite = 2 WHERE IdCausale = 'FA'");
    // This deferral account takes effect only in the test that names it through ContoFisso; the
    // other tests merely have it in the chart of accounts.
    Exec(
        "INSERT INTO PianoConti (IdContoTp, IdConto, DsConto, IdContropartita, IdStato) VALUES ('SC', '19010001', 'Risconti "
        "attivi', '', 0)");
    // The account for non-deductible VAT exists from the start but is not yet set as a fixed
    // account. One test relies on that: it first posts without the setting and then with it.
    Exec(
        "INSERT INTO PianoConti (IdContoTp, IdConto, DsConto, IdContropartita, IdStato) VALUES ('SC', '30090001', 'Iva "
        "indetraibile', '', 0)");
    // All item counters of 2031 start at 0, so the first supplier item opened gets number 1. The
    // failure message <2031/1/1> expected further down depends on it.
    Exec(
        "INSERT INTO ProtPartite (Esercizio, ProgrClienti, ProgrFornitori, ProgrConti, ProgrEffettoCli, ProgrPagamFor, "
        "ProgrDistCli, ProgrDistFor, ProgrAntCli, ProgrAntFor, FlStatoTrf) VALUES (2031, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)");
  }
  void SetUp() override {
    AccountingTest::SetUp();
    if (!company) return;
    // No test calls pcf or rda directly. The posting finds the item module through the global
    // DMIBPCF, which one test below replaces.
    pcf.reset(CreaDMIBPCF(nullptr));
    pcf->SetDatabase(company.get());
    rda.reset(CreaDMIBrda(nullptr));
    rda->SetDatabase(company.get());
    scratch = tavotest::CreateScratch(tavotest::Backend::SQLite);
    ASSERT_TRUE(scratch);
    tavotest::ConfigureConnection(locale, *scratch, "locale", tdbLocale);
    locale.SetDatabaseName("LocaleAcquisti");
    locale.SetPathDizionario(tavotest::DictionaryDir());
    locale.Open();
  }
  void TearDown() override {
    // The posting module goes first because it was given the address of locale; the remaining
    // modules follow before the base class takes down the company database.
    acq.reset();
    locale.Close();
    rda.reset();
    pcf.reset();
    AccountingTest::TearDown();
  }
  // The module is created on first use. Tests that post with a subclass of their own never create
  // it, and after a TearDown and SetUp within a test the next call builds a new one on the new
  // company database.
  TDMISAcq& Acq() {
    if (!acq) {
      acq.reset(CreaDMISAcq(nullptr));
      acq->SetDatabase(company.get());
      acq->SetDatabaseLocale(&locale);
    }
    return *acq;
  }
  // Gathers the return value and the output parameters of one posting run, so that a test can
  // check them after the call. The zeros show up unchanged when a run sets nothing.
  struct Esito {
    bool ok = false;
    QStringList messaggi;
    int esercizio = 0, protDa = 0, protA = 0, numCont = 0;
    QString ultimo;
  };
  // The default range 1 to 3 covers the DEMO invoices. With definitiva false the run is a
  // simulation, which reports the same counts and protocols but must not touch the company tables.
  Esito Posta(bool definitiva, int numeroDa = 1, int numeroA = 3) {
    TParamContabilizzaAcq p;
    p.FlDefinitiva = definitiva;
    p.AnnoDa = p.AnnoA = 2031;
    p.NumeroDa = numeroDa;
    p.NumeroA = numeroA;
    // The reservation test reserves under this same name, together with the table and the document
    // key. Changing it here alone would stop that test from colliding with the run.
    p.Programma = "SACQ0001";
    p.TipoDoc = tipodoc::kFatturaFornitore;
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
    // Row counts alone would miss a changed flag or counter. The sum of FlContab shows a document
    // marked as posted, and the two numbers below show a protocol that was drawn and not given
    // back.
    n.push_back(Int("SELECT COALESCE( SUM( FlContab ), 0 ) FROM FattureForTeste"));
    n.push_back(Int("SELECT Progressivo FROM ProtContabili WHERE Esercizio = 2031"));
    n.push_back(Int("SELECT NumUltFatturaA FROM ProtIva WHERE Anno = 2031 AND Serie = 1"));
    return n;
  }
  // Looks the invoice up by year and number only, so a test must not reuse a number for a second
  // invoice of 2031.
  int Contab(int numero) {
    return Int(QString("SELECT FlContab FROM FattureForTeste WHERE Anno = 2031 AND Numero = %1").arg(numero));
  }

  // A supplier invoice of F0001 (or the supplier given) of 15/03/2031 on
  // causal FA with its totals rows: {kind, number, code, amount1, amount2, date, instalment}.
  struct Tot {
    const char* tipo;
    int progressivo;
    const char* codice;
    double importo1, importo2;
    const char* data = nullptr;
    int rata = 0;
    const char* inizio = nullptr;
    const char* fine = nullptr;
  };
  void Documento(int chiave, int numero, const std::vector<Tot>& totali, const char* causale = "FA",
                 const char* fornitore = "F0001", int fatturaRif = 0) {
    // QString::arg replaces all occurrences of the lowest numbered marker, so %2 fills both the
    // number and the external number: 21 gives D-21. The calls have to follow the order of the
    // markers, whatever their place in the text.
    Exec(
        QString("INSERT INTO FattureForTeste (KFattForT, IdFornitoreTp, IdFornitore, Anno, Serie, Numero, IdCausale, "
                "DataDocumento, NumDocEsterno, DataDocEsterno, IdDivisa, Cambio, DataCambio, IdPagamento, FlContab, "
                "KMovConDoc, NRegistrazione, NRegistrazioneCEE, ProtocolloPart, KEffetto, KFatturaRif, KMovconAcconto, "
                "KMovconAbbuono) VALUES (%1, 'FO', '%4', 2031, 1, %2, '%3', '2031-03-15 00:00:00.000', 'D-%2', "
                "'2031-03-12 00:00:00.000', 'EUR', 1, '2031-03-15 00:00:00.000', 'RD', 0, 0, 0, 0, 0, 0, %5, 0, 0)")
            .arg(chiave)
            .arg(numero)
            .arg(causale, fornitore)
            .arg(fatturaRif));
    for (const Tot& t : totali) {
      // The same bound values fill the amounts and their countervalues. That fits the head above,
      // which is in EUR at an exchange rate of 1.
      company->ExecSQL(
          "INSERT INTO FattureForTot (KFattForT, TipoRecord, Progressivo, Codice, Importo1, Importo2, Importo3, "
          "Controvalore1, Controvalore2, Controvalore3, Data, NumRata, DataInizio, DataFine) VALUES (:K, :T, :P, "
          ":C, :I1, :I2, 0, :I1, :I2, 0, :D, :R, :DI, :DF)",
          {{"K", chiave},
           {"T", t.tipo},
           {"P", t.progressivo},
           {"C", t.codice},
           {"I1", t.importo1},
           {"I2", t.importo2},
           {"D", t.data ? QVariant(QDateTime::fromString(t.data, Qt::ISODate)) : QVariant()},
           {"R", t.rata},
           {"DI", t.inizio ? QVariant(QDateTime::fromString(t.inizio, Qt::ISODate)) : QVariant()},
           {"DF", t.fine ? QVariant(QDateTime::fromString(t.fine, Qt::ISODate)) : QVariant()}});
    }
  }
  // Sets one fixed account in the stored options. An existing line for the name is removed before
  // the new one is added, so the name never appears twice, and the separator found in the text is
  // kept.
  void ContoFisso(const QString& nome, const QString& conto) {
    QString opzioni =
        company->ScalarValue("SELECT Opzioni FROM Configurazioni WHERE Modulo = 'BBAS' AND NumConfig = '03'")
            .toString();
    const QString acapo = opzioni.contains("\r\n") ? "\r\n" : "\n";
    QStringList righe = opzioni.split(acapo);
    righe.removeIf([&](const QString& r) { return r.startsWith(nome + "="); });
    righe << nome + "=" + conto;
    company->ExecSQL("UPDATE Configurazioni SET Opzioni = :O WHERE Modulo = 'BBAS' AND NumConfig = '03'",
                     {{"O", righe.join(acapo)}});
    // The options were changed by SQL behind the configuration object. Clearing it and running
    // Init again makes the modules work with the new account; without this they could go on with
    // what was read earlier.
    XZT4Config->Clear();
    Init();
  }
  // Takes document numbers, not keys, in spite of its name. Unlike Posta it always posts for real,
  // leaves the document type at its default and can pass the mode for accrual periods.
  Esito PostaChiavi(int numeroDa, int numeroA, int gesDateComp = 0) {
    TParamContabilizzaAcq p;
    p.FlDefinitiva = true;
    p.AnnoDa = p.AnnoA = 2031;
    p.NumeroDa = numeroDa;
    p.NumeroA = numeroA;
    p.GesDateComp = gesDateComp;
    p.Programma = "SACQ0001";
    Esito e;
    e.ok = Acq().ContabilizzaFatturaAcq(p, e.messaggi, e.esercizio, e.protDa, e.protA, e.numCont, e.ultimo);
    return e;
  }
  // The rows of the movement that posted document `chiave`: "account side amount origin".
  QStringList Righe(int chiave) {
    QStringList r;
    // KMovConDoc of the invoice points at the supplier's own row. Joining the movement rows to
    // themselves through KMovConT widens that one row to the whole movement, listed in row order.
    QSqlQuery q = company->ExecSQL(
        "SELECT R.IdConto, R.Dare, R.Avere, R.FlOrigine FROM MovContabili R INNER JOIN MovContabili F ON F.KMovConT = "
        "R.KMovConT INNER JOIN FattureForTeste T ON T.KMovConDoc = F.KMovCon WHERE T.KFattForT = :K ORDER BY R.NumOrdine",
        {{"K", chiave}});
    while (q.next()) {
      long double dare = 0, avere = 0;
      parseDecimalText(q.value(1).toString().toStdString(), dare);
      parseDecimalText(q.value(2).toString().toStdString(), avere);
      // A row with a debit other than zero is printed as D, anything else as A. A row of zero on
      // both sides would thus read "A 0.00".
      r << QString("%1 %2 %3 %4")
               .arg(q.value(0).toString(), dare != 0 ? "D" : "A",
                    QString::number(double(dare != 0 ? dare : avere), 'f', 2), q.value(3).toString());
    }
    return r;
  }

  // The modules are declared before locale and would outlive it if left to the destructor, so
  // TearDown resets them explicitly.
  std::unique_ptr<TDMIBPCF> pcf;
  std::unique_ptr<TDMIBrda> rda;
  std::unique_ptr<TDMISAcq> acq;
  std::unique_ptr<tavotest::ScratchDatabase> scratch;
  TXDatabase locale;
};

TEST_P(PurchasePostingTest, ThreeInvoicesPostedOnePerProtocol) {
  const Esito e = Posta(true);
  EXPECT_TRUE(e.ok) << e.messaggi.join("\n").toStdString();
  // Three documents get three consecutive protocols, 1 to 3, and the closing text names the last
  // pair drawn.
  EXPECT_EQ(e.numCont, 3);
  EXPECT_EQ(e.esercizio, 2031);
  EXPECT_EQ(e.protDa, 1);
  EXPECT_EQ(e.protA, 3);
  EXPECT_EQ(e.ultimo, "Registrazione: 2031/3 - Protocollo Iva: 3");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovContabiliT WHERE Esercizio = 2031"), 3);
  for (auto [numero, totale, protocollo] : {std::tuple{1, 122.0, 1}, {2, 244.0, 2}, {3, 61.0, 3}}) {
    SCOPED_TRACE(numero);
    EXPECT_EQ(Contab(numero), 1);
    // The DEMO invoices have keys 9101 to 9103, that is 9100 plus their number.
    const QString k = QString::number(9100 + numero);
    const int riga = Int("SELECT KMovConDoc FROM FattureForTeste WHERE KFattForT = " + k);
    // Fatal on purpose: the queries below select by this key, and with 0 they would compare values
    // of a row that does not exist.
    ASSERT_GT(riga, 0);
    const QString dove = " FROM MovContabili WHERE KMovCon = " + QString::number(riga);
    EXPECT_EQ(Amount("SELECT Avere" + dove), totale);
    EXPECT_EQ(Amount("SELECT Dare" + dove), 0);
    // The supplier's row faces more than one other row, VAT and cost, so its counterpart is the
    // collective DIVERSI instead of an account.
    EXPECT_EQ(company->ScalarValue("SELECT IdContropartita" + dove).toString(), "DIVERSI");
    EXPECT_EQ(Int("SELECT Protocollo" + dove), protocollo);
    EXPECT_EQ(Int("SELECT T.Protocollo FROM MovContabiliT T INNER JOIN MovContabili R ON R.KMovConT = T.KMovConT WHERE "
                  "R.KMovCon = " +
                  QString::number(riga)),
              protocollo);
    // Cleared: the registration is reached through KMovConDoc.
    EXPECT_EQ(Int("SELECT NRegistrazione FROM FattureForTeste WHERE KFattForT = " + k), 0);
  }
  // Invoices 1 and 3 belong to F0001 and invoice 2 to F0002. The credit balance is therefore 122 +
  // 61 = 183, and the document count further down is 2.
  EXPECT_EQ(
      Amount("SELECT AvereCorrente FROM ContiSaldi WHERE IdContoTp = 'FO' AND IdConto = 'F0001' AND Esercizio = 2031"),
      183);
  EXPECT_EQ(Int("SELECT NumUltFatturaA FROM ProtIva WHERE Anno = 2031 AND Serie = 1"), 3);
  EXPECT_EQ(Int("SELECT Progressivo FROM ProtContabili WHERE Esercizio = 2031"), 3);
  // Each movement balances: VAT and cost rows against the supplier's.
  EXPECT_EQ(Amount("SELECT SUM( Dare - Avere ) FROM MovContabili WHERE Esercizio = 2031"), 0);
  EXPECT_EQ(Amount("SELECT Dare FROM MovContabili WHERE Esercizio = 2031 AND Protocollo = 1 AND IdConto = '15010001'"),
            22);
  EXPECT_EQ(Amount("SELECT Dare FROM MovContabili WHERE Esercizio = 2031 AND Protocollo = 1 AND IdConto = '30010001'"),
            100);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovIvaT WHERE Anno = 2031 AND TipoRegistro = 4 AND NumRegistro = 1"), 3);
  EXPECT_EQ(Amount("SELECT TotDocumento FROM MovIvaT WHERE Anno = 2031 AND NRegistrazione = 2"), 244);
  EXPECT_EQ(Int("SELECT NumDocumenti FROM ProgrCliFor WHERE IdContoTp = 'FO' AND IdConto = 'F0001' AND Anno = 2031"),
            2);
  // The reservations taken for the run must be gone once it has finished.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM PrenotazioniRecord"), 0);

  // Nothing is left to select.
  presenter->Clear();
  // The first run set FlContab on the three invoices, so the same selection is now empty. An empty
  // selection answers false with a message, not true with a count of 0.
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
  // Each case spoils one of the three invoices in a different way: a blocked supplier, a document
  // already found in the VAT register, a payment code that does not exist. The expected message
  // always names the spoiled document.
  for (const Caso& c :
       {Caso{"blocked supplier", "UPDATE PianoConti SET IdStato = 9 WHERE IdContoTp = 'FO' AND IdConto = 'F0002'", 2,
             "Documento: 2031-FA-2 : Fornitore bloccato"},
        Caso{"registered, answered No", registrata, 3, "Documento: 2031-FA-3 : già presente su registro Iva 1/7"},
        Caso{"missing payment", "UPDATE FattureForTeste SET IdPagamento = 'XX' WHERE KFattForT = 9101", 1,
             "Documento: 2031-FA-1 : Pagamento errato"}}) {
    SCOPED_TRACE(c.nome);
    Exec(c.preparazione);
    // The duplicate is recognised only with a VAT register row beside the ledger row, linked to it
    // by KMovCon 9501. The user is then asked whether to go on, and the queued No makes the run
    // skip the document.
    if (c.numero == 3) {
      Exec(
          "INSERT INTO MovIva (KRegIva, KRegIvaT, NumOrdine, IdIva, Imponibile, Imposta, Anno, TipoRegistro, NumRegistro, "
          "NRegistrazione, IdContoTp, IdConto, DataDocumento, NumDocumento, KMovCon) VALUES (9501, 9501, 1, '22', 50, 11, "
          "2030, 4, 1, 7, 'FO', 'F0001', '2031-03-14 00:00:00.000', 'VL-117', 9501)");
      presenter->QueueAnswer(mrNo);
    }
    const Esito e = Posta(true);
    EXPECT_FALSE(e.ok);
    EXPECT_TRUE(e.messaggi.contains(c.messaggio)) << e.messaggi.join("\n").toStdString();
    EXPECT_EQ(e.numCont, 2);
    // Only the spoiled invoice stays unposted. The others are posted even when they come after it
    // in the range.
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(Contab(n), n == c.numero ? 0 : 1) << n;
    EXPECT_EQ(Int("SELECT COUNT(*) FROM MovContabiliT WHERE Esercizio = 2031"), 2);
    // Two documents posted leave the counter at 2: a skipped document uses up no number.
    EXPECT_EQ(Int("SELECT Progressivo FROM ProtContabili WHERE Esercizio = 2031"), 2);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM PrenotazioniRecord"), 0);
    // The next case starts again from the DEMO rows.
    TearDown();
    // The fixture must be left set up even after the last case, because the test framework runs
    // TearDown once more when the body ends.
    SetUp();
  }
}

TEST_P(PurchasePostingTest, ReservedByAnotherConnectionStopsBeforeAnything) {
  auto altra = tavotest::OpenCompanyDatabase(*db);
  // Holds invoice 2 from a second connection with the table, name and key the posting itself uses.
  // One document in use stops the whole run, while the faulty documents of the test before are
  // only skipped.
  ASSERT_TRUE(altra->Prenota("FattureForTeste", "SACQ0001", "9102"));
  // Counted after the foreign reservation was made, so that row is part of the starting state.
  // Equal counts later mean that it is still there and that the run left none of its own.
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
  // Once the other connection lets go, the same selection posts without further preparation, so
  // the refused run left nothing behind that blocks it.
  altra->Rilascia("FattureForTeste", "SACQ0001", "9102");
  EXPECT_TRUE(Posta(true).ok);
}

TEST_P(PurchasePostingTest, SimulationWritesOnlyTheWorkTable) {
  // The counts include the protocol counters and the posted flags, so equality below proves more
  // than the absence of new rows.
  const std::vector<int> prima = Conteggi();
  const Esito e = Posta(false);
  EXPECT_TRUE(e.ok) << e.messaggi.join("\n").toStdString();
  EXPECT_EQ(e.numCont, 3);
  // The simulation numbers its documents 1 to 3 as a real run would, although the stored counters
  // stay where they were.
  EXPECT_EQ(e.protDa, 1);
  EXPECT_EQ(e.protA, 3);
  EXPECT_EQ(Conteggi(), prima);
  QStringList righe;
  // The supplier's row, its VAT row and its cost row per document.
  EXPECT_EQ(locale.ScalarValue("SELECT COUNT(*) FROM t_FattureForMovCont").toInt(), 9);
  // Keys in the work table are counted from 1 without gaps. With three rows per document the
  // suppliers' rows are 1, 4 and 7, as the list below expects.
  EXPECT_EQ(locale.ScalarValue("SELECT MAX( KMovCon ) FROM t_FattureForMovCont").toInt(), 9);
  QSqlQuery q = locale.ExecSQL(
      "SELECT KMovCon, Protocollo, IdConto FROM t_FattureForMovCont WHERE IdContoTp = 'FO' ORDER BY "
      "KMovCon");
  while (q.next()) righe << q.value(0).toString() + "/" + q.value(1).toString() + "/" + q.value(2).toString();
  EXPECT_EQ(righe, (QStringList{"1/1/F0001", "4/2/F0002", "7/3/F0001"}));
}

// The suppliers' balances refreshed at the end of the run: one that fails,
// by its answer or by an error, is told in the list and the run is not all
// done, while the documents stay posted.
class TDMIBbasSaldiGuasti : public TDMIBbas {
 public:
  // Chooses the kind of failure: false makes the refresh answer false, true makes it raise. The
  // run has to report both in the same way.
  bool lancia = false;
  bool AggiornaSaldiCF(const QString&, const QString&, int) override {
    if (lancia) throw XException("Errore simulato");
    return false;
  }
};

TEST_P(PurchasePostingTest, FailedBalanceRefreshMakesTheRunAnswerFalse) {
  for (const bool lancia : {false, true}) {
    SCOPED_TRACE(lancia ? "raises" : "answers false");
    // The first pass posts the invoices. Without a fresh database the second would find nothing to
    // post.
    TearDown();
    SetUp();
    TDMIBbasSaldiGuasti guasto;
    guasto.lancia = lancia;
    guasto.SetDatabase(company.get());
    // The posting reaches this module through the global pointer, so the failing one is put there
    // for a single run. The real pointer is restored right after it, because guasto is local to
    // the loop body and disappears at its end.
    TDMIBbas* vero = DMIBbas;
    DMIBbas = &guasto;
    const Esito e = Posta(true);
    DMIBbas = vero;
    EXPECT_FALSE(e.ok);
    // The answer is false although all three documents count as posted: the refresh runs on
    // documents already posted and cannot undo them.
    EXPECT_EQ(e.numCont, 3);
    EXPECT_TRUE(e.messaggi.contains("Conto: FO-F0001 : Errore in calcolo saldi progressivi"))
        << e.messaggi.join("\n").toStdString();
    for (int numero : {1, 2, 3}) EXPECT_EQ(Contab(numero), 1) << numero;
  }
}

// A failure after the supplier's row cancels that document alone.
class TDMISAcqGuasto : public TDMISAcq {
 public:
  // Raises an error for invoice 9102 only. For the other documents it answers true and generates
  // no instalments, so tests using this class must not look for rows in Scadenze.
  bool GeneraScadenzeFornitore(TDataSet* TTesta, TDataSet*, int, long double, long double) override {
    if (TTesta->FieldByName("KFattForT")->AsInteger() == 9102) throw XException("Errore simulato");
    return true;
  }
};

TEST_P(PurchasePostingTest, FailureAfterTheSupplierRowCancelsThatDocumentOnly) {
  // This module stands in for the one Acq would create, so both database connections have to be
  // set here by hand.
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
  // The error comes after the supplier's row was written. No ledger row and no balance of F0002
  // may remain, which shows that the whole document was undone and not just its last step.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovContabili WHERE IdConto = 'F0002'"), 0);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM ContiSaldi WHERE IdConto = 'F0002'"), 0);
  // The cancelled document's protocols were given back with it.
  EXPECT_EQ(Int("SELECT Progressivo FROM ProtContabili WHERE Esercizio = 2031"), 2);
  EXPECT_EQ(Int("SELECT NumUltFatturaA FROM ProtIva WHERE Anno = 2031 AND Serie = 1"), 2);
  // Invoice 3 takes the numbers that the cancelled invoice 2 gave back. Two postings therefore end
  // at registration 2 and VAT protocol 2, without a gap.
  EXPECT_EQ(e.ultimo, "Registrazione: 2031/2 - Protocollo Iva: 2");
}

// Another run posts document 2 while this one writes it.
class TDMISAcqConteso : public TDMISAcq {
 public:
  // Imitates a second run by setting the posted flag in the middle of this one, at a point where
  // the document has been selected but not yet finished. Other invoices pass through unchanged and
  // without instalments.
  bool GeneraScadenzeFornitore(TDataSet* TTesta, TDataSet*, int, long double, long double) override {
    if (TTesta->FieldByName("KFattForT")->AsInteger() == 9102)
      Database().ExecSQL("UPDATE FattureForTeste SET FlContab = 1 WHERE KFattForT = 9102");
    return true;
  }
};

TEST_P(PurchasePostingTest, ADocumentPostedMeanwhileIsNotPostedAgain) {
  TDMISAcqConteso conteso;
  conteso.SetDatabase(company.get());
  conteso.SetDatabaseLocale(&locale);
  TParamContabilizzaAcq p;
  p.FlDefinitiva = true;
  p.AnnoDa = p.AnnoA = 2031;
  p.NumeroDa = 1;
  p.NumeroA = 3;
  p.Programma = "SACQ0001";
  Esito e;
  e.ok = conteso.ContabilizzaFatturaAcq(p, e.messaggi, e.esercizio, e.protDa, e.protA, e.numCont, e.ultimo);
  EXPECT_FALSE(e.ok);
  // The list is compared as a whole: the conflict is the only thing reported, so invoices 1 and 3
  // went through without remark.
  EXPECT_EQ(e.messaggi, QStringList{"Documento: 2031-FA-2 : documento già contabilizzato da un altro utente"});
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovContabili WHERE IdConto = 'F0002'"), 0);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovContabiliT WHERE Esercizio = 2031"), 2);
  EXPECT_EQ(Int("SELECT Progressivo FROM ProtContabili WHERE Esercizio = 2031"), 2);
  EXPECT_EQ(Contab(1), 1);
  EXPECT_EQ(Contab(3), 1);
}

TEST_P(PurchasePostingTest, VatCostAndSupplierRowsOfAnInvoice) {
  // Net 100 at 22 % gives VAT of 22, and net 50 at 10 % gives 5, of which 40 % or 2 cannot be
  // deducted. The total 177 is 150 + 27 and is split into two instalments of 88.50.
  const std::vector<Tot> totali{{"IVA", 1, "22", 100, 22},
                                {"IVA", 2, "10I", 50, 5},
                                {"PNC", 1, "30010001", 150, 0},
                                {"TII", 1, "", 150, 27},
                                {"TDC", 1, "", 177, 0},
                                {"SCD", 1, "RD", 88.5, 0, "2031-04-15T00:00:00", 1},
                                {"SCD", 2, "RD", 88.5, 0, "2031-05-15T00:00:00", 2}};
  Documento(9201, 21, totali);
  // Two detail rows repeat the taxable amounts of the VAT totals, 100 and 50, on the same cost
  // account 30010001.
  for (auto [n, iva, importo] : {std::tuple{1, "22", 100.0}, {2, "10I", 50.0}})
    tavotest::InsertRow(*company, "FattureForRighe",
                        {{"KFattForR", 92010 + n},
                         {"KFattForT", 9201},
                         {"NumOrdine", n},
                         {"IdIva", iva},
                         {"IdConto", "30010001"},
                         {"ImportoNN", importo},
                         {"ControvaloreNN", importo}});
  const Esito e = PostaChiavi(21, 21);
  ASSERT_TRUE(e.ok) << e.messaggi.join("\n").toStdString();
  // Without an account of its own the non-deductible VAT joins the cost.
  EXPECT_EQ(Righe(9201), (QStringList{"F0001 A 177.00 1", "15010001 D 25.00 1", "30010001 D 152.00 1"}));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovIva WHERE Anno = 2031 AND NRegistrazione = 1"), 2);
  EXPECT_EQ(Amount("SELECT Imponibile FROM MovIvaT WHERE Anno = 2031 AND NRegistrazione = 1"), 150);
  EXPECT_EQ(Amount("SELECT Imposta FROM MovIvaT WHERE Anno = 2031 AND NRegistrazione = 1"), 27);
  EXPECT_EQ(Amount("SELECT TotDocumento FROM MovIvaT WHERE Anno = 2031 AND NRegistrazione = 1"), 177);
  EXPECT_EQ(Amount("SELECT Imponibile FROM ProgressiviIva WHERE Anno = 2031 AND Mese = 3 AND IdIva = '22'"), 100);
  EXPECT_EQ(Amount("SELECT Imposta FROM ProgressiviIva WHERE Anno = 2031 AND Mese = 3 AND IdIva = '22'"), 22);
  // The 50 at rate 10I is split by the 40 % that is not deductible: 30 taxable with VAT of 3 on
  // the deductible side, 20 with VAT of 2 in the columns ending in Ind. Rate 22 has no such share
  // and keeps 100 and 22.
  EXPECT_EQ(Amount("SELECT Imponibile FROM ProgressiviIva WHERE Anno = 2031 AND Mese = 3 AND IdIva = '10I'"), 30);
  EXPECT_EQ(Amount("SELECT Imposta FROM ProgressiviIva WHERE Anno = 2031 AND Mese = 3 AND IdIva = '10I'"), 3);
  EXPECT_EQ(Amount("SELECT ImponibileInd FROM ProgressiviIva WHERE Anno = 2031 AND Mese = 3 AND IdIva = '10I'"), 20);
  EXPECT_EQ(Amount("SELECT ImpostaInd FROM ProgressiviIva WHERE Anno = 2031 AND Mese = 3 AND IdIva = '10I'"), 2);
  EXPECT_EQ(Int("SELECT NumDocumenti FROM ProgrCliFor WHERE IdContoTp = 'FO' AND IdConto = 'F0001' AND Anno = 2031"),
            1);
  // Two supplier items of 88.50 on the item of the supplier's row.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM Scadenze WHERE TipoScadenza = 2 AND IdConto = 'F0001' AND Esercizio = 2031"), 2);
  EXPECT_EQ(
      Amount("SELECT SUM( Avere ) FROM Scadenze WHERE TipoScadenza = 2 AND IdConto = 'F0001' AND Esercizio = 2031"),
      177);
  // An item is tied to the supplier's ledger row by year, item number and row key together. Both
  // instalments must match on all three.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM Scadenze S INNER JOIN MovContabili M ON M.EsercizioPart = S.Esercizio AND "
                "M.ProtocolloPart = S.Protocollo AND M.KMovCon = S.KMovCon WHERE S.IdConto = 'F0001'"),
            2);

  // With the non-deductible VAT account: a row of its own.
  TearDown();
  SetUp();
  // Has to follow SetUp, since the option is stored in the database that SetUp has just renewed.
  // The document is added again for the same reason.
  ContoFisso("IdIvaAcquistiInd", "30090001");
  Documento(9201, 21, totali);
  ASSERT_TRUE(PostaChiavi(21, 21).ok);
  // Deductible VAT is 22 + 3 = 25 as before. The 2.00 that earlier raised the cost to 152.00 now
  // stands on 30090001, and the cost falls back to 150.00.
  EXPECT_EQ(Righe(9201),
            (QStringList{"F0001 A 177.00 1", "15010001 D 25.00 1", "30010001 D 150.00 1", "30090001 D 2.00 1"}));
}

TEST_P(PurchasePostingTest, DeferralAndNegativeRoundingAllowance) {
  Exec("UPDATE CausaliContab SET FlRateiRisconti = 1 WHERE IdCausale = 'FA'");
  Exec("UPDATE PianoConti SET FlTipoConto = 3 WHERE IdContoTp = 'SC' AND IdConto = '30010001'");
  ContoFisso("IdRiscontiA", "19010001");
  // The period from 1 October 2031 to 31 March 2032 has 183 days, so the amount of 183 is worth 1
  // a day. October to December takes 92 of them; January to March 2032, with 29 days in February,
  // leaves 91 to defer.
  Documento(9202, 22,
            {{"PNC", 1, "30010001", 183, 0, nullptr, 0, "2031-10-01T00:00:00", "2032-03-31T00:00:00"},
             {"TDC", 1, "", 183, 0},
             {"TII", 1, "", 183, 0},
             {"TAA", 1, "", 0, -0.40}});
  // The last argument switches on the handling of accrual periods; the other tests post with 0.
  const Esito e = PostaChiavi(22, 22, 2);
  ASSERT_TRUE(e.ok) << e.messaggi.join("\n").toStdString();
  // The first two rows are the invoice itself with origin 1. The next pair moves 91.00 from the
  // cost to the deferral account with origin 51. The negative allowance of 0.40 becomes a debit on
  // 58010001 and a further credit to the supplier, with origin 5.
  EXPECT_EQ(Righe(9202), (QStringList{"F0001 A 183.00 1", "30010001 D 183.00 1", "19010001 D 91.00 51",
                                      "30010001 A 91.00 51", "58010001 D 0.40 5", "F0001 A 0.40 5"}));
  EXPECT_EQ(Amount("SELECT SUM( Dare - Avere ) FROM MovContabili WHERE Esercizio = 2031"), 0);
  // The allowance is recorded on the invoice through a key of its own, apart from KMovConDoc.
  EXPECT_GT(Int("SELECT KMovconAbbuono FROM FattureForTeste WHERE KFattForT = 9202"), 0);
}

// The open items: a credit note on an invoice with three instalments joins
// its item once; a failed instalment state cancels the document.
class TDMIBPCFGuasto : public TDMIBPCF {
 public:
  // Answers false for whichever instalment is asked, without raising, so the test covers the plain
  // refusal. The rest of the item module stays real.
  bool AggiornaStatoRata(int, int, int, int, int, int, int) override { return false; }
};

TEST_P(PurchasePostingTest, CreditNoteItemAndFailedInstalmentState) {
  Exec(
      "INSERT INTO TipiDocumento (FlTipoDocumento, DsTipoDocumento, FlFattura, FlNotaCredito, FlNotaDebito, FlSegno, "
      "FlDifferita, FlSplitPay, FlStorno, FlTrasformaIva, FlContabile) VALUES (98, 'Nota di credito da fornitore', 0, 1, 0, "
      "-1, 0, 0, 1, 0, 1)");
  Exec(
      "INSERT INTO CausaliContab (IdCausale, DsCausale, FlFatturaCEE, FlPartite, FlMovPartite, Segno, FormatoDsRigo, "
      "FlTipoRegistro, FlTipoDocumento) VALUES ('NCF', 'Nota di credito da fornitore', 0, 2, 0, 'D', '', 4, 98)");
  // The credit note needs three linked records: the document type with a negative sign, the ledger
  // causal that names type 98, and this purchase causal that names the ledger causal.
  Exec(
      "INSERT INTO CausaliFattFor (IdCausale, DsCausale, SerieRegistro, FlTipoRegistro, IdCausaleCont, FlGenPartite) "
      "VALUES ('NCF', 'Nota di credito', 1, 4, 'NCF', 1)");
  // The causals and the document type were inserted after the fixture had been initialised, so
  // Init is run again before they are used.
  Init();
  // Builds a document of three equal instalments without VAT, its total being three times the
  // instalment: 100 gives 300.
  auto rate = [](double importo) {
    return std::vector<Tot>{{"TDC", 1, "", importo * 3, 0},
                            {"TII", 1, "", importo * 3, 0},
                            {"SCD", 1, "RD", importo, 0, "2031-04-30T00:00:00", 1},
                            {"SCD", 2, "RD", importo, 0, "2031-05-31T00:00:00", 2},
                            {"SCD", 3, "RD", importo, 0, "2031-06-30T00:00:00", 3}};
  };
  Documento(9203, 23, rate(100));
  // The last argument names invoice 9203 as the one the credit note refers to. Both are posted in
  // the same run, and the invoice has the lower number, so its item exists when the credit note
  // looks for it.
  Documento(9204, 24, rate(10), "NCF", "F0001", 9203);
  const Esito e = PostaChiavi(23, 24);
  ASSERT_TRUE(e.ok) << e.messaggi.join("\n").toStdString();
  // The item number is read from the first instalment alone, because the invoice has three rows in
  // Scadenze with the same number.
  const int prot =
      Int("SELECT S.Protocollo FROM Scadenze S INNER JOIN FattureForTeste T ON T.KMovConDoc = S.KMovCon WHERE "
          "T.KFattForT = 9203 AND S.NumRata = 1");
  // The credit note has three instalments of its own and refers to an invoice with three. Exactly
  // one row must come out of it, on the invoice's item and with movement type NC.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM Scadenze S INNER JOIN FattureForTeste T ON T.KMovConDoc = S.KMovCon WHERE "
                "T.KFattForT = 9204"),
            1);
  EXPECT_EQ(Int("SELECT S.Protocollo FROM Scadenze S INNER JOIN FattureForTeste T ON T.KMovConDoc = S.KMovCon WHERE "
                "T.KFattForT = 9204"),
            prot);
  EXPECT_EQ(company
                ->ScalarValue("SELECT S.IdTipoMovimento FROM Scadenze S INNER JOIN FattureForTeste T ON T.KMovConDoc = "
                              "S.KMovCon WHERE T.KFattForT = 9204")
                .toString(),
            "NC");

  // The state of an instalment that cannot be written.
  TearDown();
  SetUp();
  Documento(9203, 23, rate(100));
  Documento(9205, 25, rate(20));
  TDMIBPCFGuasto guasto;
  guasto.SetDatabase(company.get());
  TDMIBPCF* vero = DMIBPCF;
  // The failing module takes the place of the real one for the first invoice only. The counts are
  // taken after both documents were inserted, so they describe the state just before the posting.
  DMIBPCF = &guasto;
  const std::vector<int> prima = Conteggi();
  const Esito f = PostaChiavi(23, 23);
  DMIBPCF = vero;
  EXPECT_FALSE(f.ok);
  EXPECT_TRUE(f.messaggi.contains("Documento: 2031-FA-23 : Errore in aggiornamento stato rata <2031/1/1>"))
      << f.messaggi.join("\n").toStdString();
  EXPECT_EQ(Conteggi(), prima) << "nothing of the document remains";
  // Invoice 25 is posted with the real module back in place, which shows that the cancelled
  // document does not disturb a later run on the same connection.
  EXPECT_TRUE(PostaChiavi(25, 25).ok);
  EXPECT_EQ(Contab(25), 1);
}

TEST_P(PurchasePostingTest, FreeCreditNoteOfferedToTheInvoice) {
  Config("BPCF", "01", "FlAssegnaNCANContabFattura=1");
  // A free credit note of F0001 already posted on item 2031/90.
  Exec(
      "INSERT INTO MovContabili (KMovCon, Esercizio, Protocollo, NumOrdine, IdContoTp, IdConto, Dare, Avere, EsercizioPart, "
      "ProtocolloPart, FlTipoPartita) VALUES (9601, 2031, 90, 1024, 'FO', 'F0001', 30, 0, 2031, 90, 2)");
  // The instalment that goes with the ledger row above, linked by KMovCon 9601. FlLibero01 at 0
  // marks it as not yet allocated, and item 90 is where it must stay unless the user agrees.
  tavotest::InsertRow(*company, "Scadenze",
                      {{"KScadenze", 9601},
                       {"TipoScadenza", 2},
                       {"Esercizio", 2031},
                       {"Protocollo", 90},
                       {"NumRata", 1},
                       {"IdContoTp", "FO"},
                       {"IdConto", "F0001"},
                       {"IdTipoMovimento", "NC"},
                       {"IdDivisa", "EUR"},
                       {"Dare", 30},
                       {"DareDiv", 30},
                       {"KMovCon", 9601},
                       {"FlLibero01", 0},
                       {"FlStato", 0},
                       {"ProtocolloEP", 0},
                       {"NumDocumento", "NC-1"}});
  // The pass without consent comes first and leaves the credit note free, so the second pass can
  // still offer it. Reversed, the note would be taken already and no question would follow.
  for (bool si : {false, true}) {
    SCOPED_TRACE(si);
    Documento(si ? 9207 : 9206, si ? 27 : 26,
              {{"TDC", 1, "", 122, 0}, {"TII", 1, "", 100, 22}, {"SCD", 1, "RD", 122, 0, "2031-04-30T00:00:00", 1}});
    presenter->Clear();
    // An answer is queued only for the second pass. In the first the question appears without a
    // prepared answer, and the test expects that to count as a refusal.
    if (si) presenter->QueueAnswer(mrYes);
    const Esito e = PostaChiavi(si ? 27 : 26, si ? 27 : 26);
    ASSERT_TRUE(e.ok) << e.messaggi.join("\n").toStdString();
    ASSERT_FALSE(Shown().isEmpty());
    EXPECT_TRUE(
        Shown().last().startsWith("Sono stati trovati note di credito e/o anticipi non assegnati per il fornitore: "
                                  "F0001. Vuoi assegnarli al documento "));
    const int prot =
        Int(QString("SELECT M.ProtocolloPart FROM MovContabili M INNER JOIN FattureForTeste T ON T.KMovConDoc = "
                    "M.KMovCon WHERE T.KFattForT = %1")
                .arg(si ? 9207 : 9206));
    EXPECT_EQ(Int("SELECT FlLibero01 FROM Scadenze WHERE KScadenze = 9601"), si ? 1 : 0);
    // On consent the credit note leaves item 90 for the item of the new invoice, and it does so in
    // both tables. If only one of them changed, the instalment and its ledger row would point at
    // different items.
    EXPECT_EQ(Int("SELECT Protocollo FROM Scadenze WHERE KScadenze = 9601"), si ? prot : 90);
    EXPECT_EQ(Int("SELECT ProtocolloPart FROM MovContabili WHERE KMovCon = 9601"), si ? prot : 90);
  }
}

TEST_P(PurchasePostingTest, WithholdingMovementOfASelfInvoice) {
  Exec("UPDATE CausaliContab SET FlPercepente = 1, FlTipoDocumento = 13 WHERE IdCausale = 'AF'");
  Exec("UPDATE CausaliFattAut SET FlTipoRegistro = 4 WHERE IdCausale = 'AF'");
  Exec("UPDATE TipiCollab SET IdTributo = '1040', IdCausalePag = 'A' WHERE IdTipoCollab = 'PR'");
  Exec("UPDATE CodiciInps SET PercAzienda = 66.67, IdTributoInps = 'P' WHERE IdCodiceInps = 'GS'");
  Exec("INSERT INTO AliquoteTributo (IdTributo, Anno, PercSoggetto, Aliquota) VALUES ('1040', 2031, 100, 20)");
  Exec(
      "INSERT INTO AliquoteInps (IdCodiceInps, Anno, ImportoDa, ImportoA, PercSoggetto, Aliquota, Minimale, "
      "PeriodicitaMinimale) VALUES ('GS', 2031, 0, 999999, 100, 24, 0, 0)");
  // The withholding counter starts at 4, so the first movement of the year must get protocol 5.
  Exec("INSERT INTO ProtRitenute (Anno, ProgrRitenute) VALUES (2031, 4)");
  // Inserts a self-invoice with a fee of 1000, withholding of 200 and a contribution of 80 charged
  // to the payee. The amount to pay is 1220 - 200 - 80 = 940, where 1220 includes VAT of 220.
  auto autofattura = [&](int chiave, int numero) {
    Exec(QString(
             "INSERT INTO FattureAutTeste (KFattAutT, IdFornitoreTp, IdFornitore, Anno, Serie, Numero, IdCausale, "
             "DataDocumento, NumDocEsterno, DataDocEsterno, IdDivisa, Cambio, DataCambio, IdPagamento, FlContab, "
             "KMovConDoc, NRegistrazione, NRegistrazioneCEE, ProtocolloPart, KEffetto, KFatturaRif, KMovconAcconto, "
             "KMovconAbbuono, ImpSoggetto, NonSoggetto, ImportoRda, CompensoInps, ImportoInpsC, NettoDaPagare) VALUES "
             "(%1, 'FO', 'F0003', 2031, 1, %2, 'AF', '2031-03-15 00:00:00.000', 'P-%2', '2031-03-12 00:00:00.000', "
             "'EUR', 1, '2031-03-15 00:00:00.000', 'RD', 0, 0, 0, 0, 0, 0, 0, 0, 0, 1000, 0, 200, 1000, 80, 940)")
             .arg(chiave)
             .arg(numero));
    for (auto [tipo, importo1, importo2] : {std::tuple{"TDC", 1220.0, 0.0}, {"TII", 1000.0, 220.0}})
      company->ExecSQL(
          "INSERT INTO FattureAutTot (KFattAutT, TipoRecord, Progressivo, Codice, Importo1, Importo2, "
          "Importo3, Controvalore1, Controvalore2, Controvalore3) VALUES (:K, :T, 1, '', :I1, :I2, 0, :I1, "
          ":I2, 0)",
          {{"K", chiave}, {"T", tipo}, {"I1", importo1}, {"I2", importo2}});
  };
  // Self-invoices are posted by the same method as supplier invoices. The document type is what
  // directs it to the FattureAut tables, so Posta cannot be used here.
  auto posta = [&](int numero) {
    TParamContabilizzaAcq p;
    p.FlDefinitiva = true;
    p.AnnoDa = p.AnnoA = 2031;
    p.NumeroDa = p.NumeroA = numero;
    p.Programma = "SACQ0008";
    p.TipoDoc = tipodoc::kAutofattura;
    Esito e;
    e.ok = Acq().ContabilizzaFatturaAcq(p, e.messaggi, e.esercizio, e.protDa, e.protA, e.numCont, e.ultimo);
    return e;
  };
  // A payee without collaboration type: no movement.
  Exec("UPDATE Fornitori SET FlPercepente = 1, IdTipoCollab = '' WHERE IdConto = 'F0003'");
  autofattura(9301, 31);
  // The supplier is marked as a payee but has no collaboration type. The posting must still
  // succeed and only leave out the withholding movement.
  Esito e = posta(31);
  ASSERT_TRUE(e.ok) << e.messaggi.join("\n").toStdString();
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovRitenute"), 0);

  // The missing type is filled in and a second self-invoice is posted. The first one stays posted
  // without a movement, so the count of 1 below belongs to the second alone.
  Exec("UPDATE Fornitori SET IdTipoCollab = 'PR' WHERE IdConto = 'F0003'");
  autofattura(9302, 32);
  e = posta(32);
  ASSERT_TRUE(e.ok) << e.messaggi.join("\n").toStdString() << Shown().join("\n").toStdString();
  const QString m = " FROM MovRitenute WHERE IdConto = 'F0003'";
  EXPECT_EQ(Int("SELECT COUNT(*)" + m), 1);
  EXPECT_EQ(Int("SELECT Protocollo" + m), 5);
  EXPECT_EQ(Amount("SELECT ImponibileSogg" + m), 1000);
  // The contribution is 24 % of 1000 = 240. The company bears 66.67 % of it, 160.008, which is
  // rounded to 160.01.
  EXPECT_EQ(Amount("SELECT ImportoInps" + m), 240);
  EXPECT_EQ(Amount("SELECT ImportoInpsA" + m), 160.01L);
  EXPECT_EQ(Amount("SELECT Iva" + m), 220);
  EXPECT_EQ(Int("SELECT ProgrRitenute FROM ProtRitenute WHERE Anno = 2031"), 5);
  EXPECT_EQ(Amount("SELECT ImportoInps FROM ProgrPercepente WHERE IdConto = 'F0003' AND Anno = 2031"), 240);
  // The withholding movement carries the key of the supplier's ledger row, the same one the
  // self-invoice keeps in KMovConDoc.
  EXPECT_EQ(Int("SELECT KMovCon" + m), Int("SELECT KMovConDoc FROM FattureAutTeste WHERE KFattAutT = 9302"));
}

TEST_P(PurchasePostingTest, SuspendedCostAndTransitRowsUnderSimplifiedCashAccounting) {
  Config("BCSP", "01", "FlTipoCont=2\r\nFlSemplificataCassa=1\r\nIdCostoSospeso=30010003");
  Exec("UPDATE CausaliContab SET FlMovTransitorio = 1, FlMovPartite = 1 WHERE IdCausale = 'FA'");
  // The cost comes from two sources, a cost row of 80 and an expense row of 20 on different
  // accounts. There is no VAT row, so the 22.00 expected below stems from the document totals.
  Documento(9208, 28,
            {{"PNC", 1, "30010001", 80, 0},
             {"SPT", 1, "30010002", 20, 0},
             {"TII", 1, "", 100, 22},
             {"TDC", 1, "", 122, 0},
             {"SCD", 1, "RD", 122, 0, "2031-04-30T00:00:00", 1}});
  const Esito e = PostaChiavi(28, 28);
  ASSERT_TRUE(e.ok) << e.messaggi.join("\n").toStdString();
  // Both costs are gathered as 100.00 on the suspended account 30010003, and neither of the two
  // real cost accounts appears in the ledger movement.
  EXPECT_EQ(Righe(9208), (QStringList{"F0001 A 122.00 1", "15010001 D 22.00 1", "30010003 D 100.00 1"}));
  QStringList transitori;
  QSqlQuery q =
      company->ExecSQL("SELECT NumOrdine, IdConto, Dare, Avere FROM CSMovimentiTransitori ORDER BY NumOrdine");
  while (q.next()) {
    long double dare = 0, avere = 0;
    parseDecimalText(q.value(2).toString().toStdString(), dare);
    parseDecimalText(q.value(3).toString().toStdString(), avere);
    transitori << QString("%1 %2 %3/%4")
                      .arg(q.value(0).toString(), q.value(1).toString())
                      .arg(double(dare))
                      .arg(double(avere));
  }
  // The transit rows hold what will later move the cost: 100 out of the suspended account, 80 and
  // 20 into the real ones, so the two sides agree. Row numbers go up in steps of 1024.
  EXPECT_EQ(transitori, (QStringList{"1024 30010003 0/100", "2048 30010001 80/0", "3072 30010002 20/0"}));
}

TEST_P(PurchasePostingTest, AnalyticRowsOfTheCostAccount) {
  // The module is not called directly, but it has to exist while the posting runs. As a local it
  // is destroyed at the end of the test body, before TearDown takes the database away.
  auto can = std::unique_ptr<TDMIBCan>(CreaDMIBCan(nullptr));
  can->SetDatabase(company.get());
  Config("BCAN", "01", "FlGesCommesse=1");
  Exec("UPDATE CausaliContab SET FlContCosto = 1 WHERE IdCausale = 'FA'");
  // The yearly counter of the analytic accounts is added only where the DEMO data has none for
  // 2031, which avoids a second row for the same year.
  if (Int("SELECT COUNT(*) FROM ProtAnalitica WHERE Esercizio = 2031") == 0)
    tavotest::InsertRow(*company, "ProtAnalitica", {{"Esercizio", 2031}, {"Progressivo", 0}});
  // The causal's centre receives the expense row's cost.
  Exec("UPDATE CausaliFattFor SET IdContoCCR = 'CC02', IdVoceCR = '', IdCommessa = '' WHERE IdCausale = 'FA'");
  // Goods of 100 and expenses of 10 go to the same account 30010002. Only the cost centre can tell
  // them apart, and that is what the test checks.
  Documento(9209, 29,
            {{"PNC", 1, "30010002", 100, 0},
             {"SPT", 1, "30010002", 10, 0},
             {"TII", 1, "", 110, 24.2},
             {"TDC", 1, "", 134.2, 0}});
  // The detail row brings its own centre CC01 for the 100. The expense has no detail row and
  // therefore falls to CC02, the centre of the causal.
  tavotest::InsertRow(*company, "FattureForRighe",
                      {{"KFattForR", 92091},
                       {"KFattForT", 9209},
                       {"NumOrdine", 1},
                       {"TipoRigo", tipirigodemo::kProdotto},
                       {"IdIva", "22"},
                       {"IdConto", "30010002"},
                       {"IdContoCCR", "CC01"},
                       {"IdVoceCR", ""},
                       {"IdCommessa", ""},
                       {"ImportoNN", 100},
                       {"ControvaloreNN", 100}});
  const Esito e = PostaChiavi(29, 29);
  ASSERT_TRUE(e.ok) << e.messaggi.join("\n").toStdString() << Shown().join("\n").toStdString();
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovAnaliticaR WHERE IdContoCCR = 'CC01'"), 1);
  // Debit and credit are added so that the check covers the amount on the centre and not the side
  // it was written on.
  EXPECT_EQ(Amount("SELECT Dare + Avere FROM MovAnaliticaR WHERE IdContoCCR = 'CC01'"), 100);
  EXPECT_EQ(Amount("SELECT Dare + Avere FROM MovAnaliticaR WHERE IdContoCCR = 'CC02'"), 10);
}

TEST_P(PurchasePostingTest, PurchaseOfThePreviousMonthWaitsOnTheProvisionalAccount) {
  Config("BCGE", "01", "FlCompIvaAcqMesePrec=1");
  Exec(
      "INSERT INTO PianoConti (IdContoTp, IdConto, DsConto, IdContropartita, IdStato) VALUES ('SC', '15010002', 'Iva "
      "acquisti provvisoria', '', 0)");
  // The provisional VAT account must be set before the posting. ContoFisso also runs Init again,
  // after both this option and the one above are stored.
  ContoFisso("IdIvaAcquistiProvv", "15010002");
  Documento(
      9210, 30,
      {{"IVA", 1, "22", 100, 22}, {"PNC", 1, "30010001", 100, 0}, {"TII", 1, "", 100, 22}, {"TDC", 1, "", 122, 0}});
  // Documento fixes both dates in March, so they are changed afterwards: registered on 10 April,
  // issued by the supplier on 28 March. The different months are what brings the provisional
  // account into play.
  Exec(
      "UPDATE FattureForTeste SET DataDocumento = '2031-04-10 00:00:00.000', DataDocEsterno = '2031-03-28 00:00:00.000' "
      "WHERE KFattForT = 9210");
  const Esito e = PostaChiavi(30, 30);
  ASSERT_TRUE(e.ok) << e.messaggi.join("\n").toStdString();
  // The VAT of 22.00 stands on 15010002 instead of the usual 15010001, while the VAT rows checked
  // below keep March as their period.
  EXPECT_EQ(Righe(9210), (QStringList{"F0001 A 122.00 1", "15010002 D 22.00 1", "30010001 D 100.00 1"}));
  EXPECT_EQ(Int("SELECT MeseCompetenza FROM MovIvaT WHERE Anno = 2031 AND NRegistrazione = 1"), 3);
  EXPECT_EQ(Int("SELECT MeseCompetenza FROM MovIva WHERE Anno = 2031 AND NRegistrazione = 1"), 3);
}

// One option of a configuration record set, the record's other options kept.
void Opzione(TXDatabase& db, const QString& modulo, const QString& num, const QString& nome, const QString& valore) {
  const QVariant v = db.ScalarValue("SELECT Opzioni FROM Configurazioni WHERE Modulo = :M AND NumConfig = :N",
                                    {{"M", modulo}, {"N", num}});
  QString opzioni = v.toString();
  const QString acapo = opzioni.contains("\r\n") ? "\r\n" : "\n";
  QStringList righe = opzioni.isEmpty() ? QStringList() : opzioni.split(acapo);
  // The old line of the option is removed before the new one is added, so an option has one value;
  // the remaining lines pass through untouched.
  righe.removeIf([&](const QString& r) { return r.startsWith(nome + "="); });
  righe << nome + "=" + valore;
  if (v.isNull())
    db.ExecSQL("INSERT INTO Configurazioni (Modulo, NumConfig, Opzioni) VALUES (:M, :N, :O)",
               {{"M", modulo}, {"N", num}, {"O", righe.join(acapo)}});
  else
    db.ExecSQL("UPDATE Configurazioni SET Opzioni = :O WHERE Modulo = :M AND NumConfig = :N",
               {{"M", modulo}, {"N", num}, {"O", righe.join(acapo)}});
  // Drops the configuration held in memory so that the next reading sees the new text. Unlike
  // ContoFisso, this does not run Init.
  XZT4Config->Clear();
}

// With several banks per account the supplier's preferred bank goes on its
// items; without, the items keep the document's bank.
TEST_P(PurchasePostingTest, PreferredBankOfTheSupplierOnItsItems) {
  // F0001 has two banks and only the second is preferred; F0002 has a preferred one of its own.
  // Taking the first bank found, or ignoring the supplier, would give a result the query below
  // does not accept.
  Exec(
      "INSERT INTO BancheCliFor (IdContoTp, IdConto, ProgRifBanca, IdBanca, IdAgenzia, FlPreferenziale) VALUES "
      "('FO', 'F0001', 1, '1111', '11', 0)");
  Exec(
      "INSERT INTO BancheCliFor (IdContoTp, IdConto, ProgRifBanca, IdBanca, IdAgenzia, FlPreferenziale) VALUES "
      "('FO', 'F0001', 2, '3069', '12', 1)");
  Exec(
      "INSERT INTO BancheCliFor (IdContoTp, IdConto, ProgRifBanca, IdBanca, IdAgenzia, FlPreferenziale) VALUES "
      "('FO', 'F0002', 1, '5000', '50', 1)");
  for (bool multiple : {true, false}) {
    SCOPED_TRACE(multiple);
    Opzione(*company, "BBAS", "01", "FlBancheMultiple", multiple ? "1" : "0");
    // Each pass posts a new invoice on the same database, so keys and numbers have to differ. The
    // query goes by the invoice key and does not see the items of the other pass.
    const int k = multiple ? 9211 : 9212, numero = multiple ? 31 : 32;
    Documento(k, numero,
              {{"TDC", 1, "", 122, 0},
               {"TII", 1, "", 100, 22},
               {"SCD", 1, "RD", 61, 0, "2031-04-30T00:00:00", 1},
               {"SCD", 2, "RD", 61, 0, "2031-05-31T00:00:00", 2}});
    const Esito e = PostaChiavi(numero, numero);
    ASSERT_TRUE(e.ok) << e.messaggi.join("\n").toStdString();
    // Only %1 is filled here. The marker %2 stays in the text and later takes the condition, so
    // one query serves both checks.
    const QString sql = QString(
                            "SELECT COUNT(*) FROM Scadenze S INNER JOIN FattureForTeste T ON T.KMovConDoc = S.KMovCon "
                            "WHERE T.KFattForT = %1 AND %2")
                            .arg(k);
    EXPECT_EQ(Int(sql.arg("COALESCE( S.ProgRifBanca, 0 ) = 2 AND S.IdBanca = 3069 AND S.IdAgenzia = 12")),
              multiple ? 2 : 0);
    // An item without a supplier bank may hold null or 0, and COALESCE counts both. The two checks
    // complete each other: both instalments have the bank, or neither does.
    EXPECT_EQ(Int(sql.arg("COALESCE( S.ProgRifBanca, 0 ) = 0")), multiple ? 0 : 2);
  }
}

// With the credit notes of a supplier allocated, the credit note of an
// invoice and the advance of an invoice spread over the open instalments
// of their item: evenly (1) or in instalment order (2).
TEST_P(PurchasePostingTest, CreditNoteAndAdvanceSpreadOverTheItemsInstalments) {
  auto causaleNota = [&] {
    Exec(
        "INSERT INTO TipiDocumento (FlTipoDocumento, DsTipoDocumento, FlFattura, FlNotaCredito, FlNotaDebito, FlSegno, "
        "FlDifferita, FlSplitPay, FlStorno, FlTrasformaIva, FlContabile) VALUES (98, 'Nota di credito da fornitore', 0, 1, 0, "
        "-1, 0, 0, 1, 0, 1)");
    Exec(
        "INSERT INTO CausaliContab (IdCausale, DsCausale, FlFatturaCEE, FlPartite, FlMovPartite, Segno, FormatoDsRigo, "
        "FlTipoRegistro, FlTipoDocumento) VALUES ('NCF', 'Nota di credito da fornitore', 0, 2, 0, 'D', '', 4, 98)");
    Exec(
        "INSERT INTO CausaliFattFor (IdCausale, DsCausale, SerieRegistro, FlTipoRegistro, IdCausaleCont, FlGenPartite) "
        "VALUES ('NCF', 'Nota di credito', 1, 4, 'NCF', 1)");
  };
  struct Caso {
    int modo;
    const char* nota;     // the credit note's rows on the invoice's item: "instalment amount"
    const char* acconto;  // the advance's rows on its invoice's item
  };
  // In mode 1 an amount of 10.00 over three instalments gives 3.34, 3.33 and 3.33, the odd cent
  // going to the first, and the advance of 20 gives 10 on each of two. In mode 2 the first
  // instalment takes the whole amount, since 100 and 61 are large enough for it.
  const Caso casi[] = {{1, "1 3.34|2 3.33|3 3.33", "1 10.00|2 10.00"}, {2, "1 10.00", "1 20.00"}};
  // Lists the rows of one movement type on the item of the given invoice as "instalment amount"
  // texts joined by bars. It reaches the item through the supplier's ledger row, so credit notes
  // that belong to another item are not picked up.
  auto righe = [&](int chiave, const char* tipo) {
    QStringList r;
    QSqlQuery q = company->ExecSQL(
        "SELECT S.NumRata, S.Dare, S.FlLibero01 FROM Scadenze S WHERE S.IdTipoMovimento = :T AND S.Esercizio = 2031 AND "
        "S.Protocollo = ( SELECT M.ProtocolloPart FROM MovContabili M INNER JOIN FattureForTeste F ON F.KMovConDoc = M.KMovCon "
        "WHERE F.KFattForT = :K ) ORDER BY S.NumRata",
        {{"T", tipo}, {"K", chiave}});
    while (q.next()) {
      long double dare = 0;
      parseDecimalText(q.value(1).toString().toStdString(), dare);
      EXPECT_EQ(q.value(2).toInt(), 1) << "an allocated row";
      r << QString("%1 %2").arg(q.value(0).toInt()).arg(double(dare), 0, 'f', 2);
    }
    return r.join("|");
  };
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.modo);
    // Each mode needs untouched documents and counters. The causal of the credit note is lost with
    // the old database and is inserted again, followed by Init.
    TearDown();
    SetUp();
    causaleNota();
    Init();
    Opzione(*company, "BPCF", "01", "FlAssNCFor", QString::number(c.modo));
    // Builds a document of n equal instalments at the ends of April, May and June. Three is the
    // useful maximum, because a fourth would again be due on 30 June.
    auto rate = [](double importo, int n) {
      std::vector<Tot> t{{"TDC", 1, "", importo * n, 0}, {"TII", 1, "", importo * n, 0}};
      for (int i = 1; i <= n; ++i)
        t.push_back({"SCD", i, "RD", importo, 0,
                     i == 1   ? "2031-04-30T00:00:00"
                     : i == 2 ? "2031-05-31T00:00:00"
                              : "2031-06-30T00:00:00",
                     i});
      return t;
    };
    // The credit note refers to invoice 9213. The third document stands alone with two instalments
    // of 61 and an advance of 20 in its TAA row, so the two kinds of allocation do not mix on one
    // item.
    Documento(9213, 33, rate(100, 3));
    Documento(9214, 34, rate(10, 3), "NCF", "F0001", 9213);
    std::vector<Tot> anticipata = rate(61, 2);
    anticipata.push_back({"TAA", 1, "", 20, 0});
    Documento(9215, 35, anticipata);
    const Esito e = PostaChiavi(33, 35);
    ASSERT_TRUE(e.ok) << e.messaggi.join("\n").toStdString();
    EXPECT_EQ(righe(9213, "NC"), QString(c.nota));
    EXPECT_EQ(righe(9215, "AN"), QString(c.acconto));
    // Every instalment of the invoice still shows what is left on it.
    EXPECT_EQ(
        Amount("SELECT SUM( Avere - Dare ) FROM Scadenze WHERE TipoScadenza = 2 AND Esercizio = 2031 AND Protocollo = "
               "( SELECT M.ProtocolloPart FROM MovContabili M INNER JOIN FattureForTeste F ON F.KMovConDoc = "
               "M.KMovCon WHERE F.KFattForT = 9213 )"),
        290);
  }
}

// The intra-community register takes the VAT period the document states;
// the purchase register keeps the document's month.
TEST_P(PurchasePostingTest, IntraCommunityRegisterRowsInTheDocumentsVatPeriod) {
  // The intra-community entry needs a sales register of its own, number 2 of type 1, beside the
  // purchase register that BeforeInit creates. The causal is then pointed at it by NumRegistroCEE.
  Exec(
      "INSERT INTO ProtIva (Anno, Serie, DsSerie, TipoRegistro, NumUltFatturaV, NUltFTRegistroV, NumUltFatturaA) "
      "VALUES (2031, 2, 'Registro vendite CEE', 1, 0, 0, 0)");
  Exec("UPDATE CausaliContab SET FlFatturaCEE = 1, NumRegistroCEE = 2 WHERE IdCausale = 'FA'");
  ContoFisso("IdIvaVendite", "25010001");
  // The first pass states February as the VAT period, and the second states none by leaving year
  // and month at 0.
  for (int mese : {2, 0}) {
    SCOPED_TRACE(mese);
    const int k = mese ? 9216 : 9217, numero = mese ? 36 : 37;
    // The total owed to the supplier is 100 although VAT of 22 is calculated, because in an
    // intra-community purchase the buyer accounts for the tax himself.
    Documento(
        k, numero,
        {{"IVA", 1, "22", 100, 22}, {"PNC", 1, "30010001", 100, 0}, {"TII", 1, "", 100, 22}, {"TDC", 1, "", 100, 0}});
    Exec(QString("UPDATE FattureForTeste SET AnnoCompIVA = %1, MeseCompIVA = %2 WHERE KFattForT = %3")
             .arg(mese ? 2031 : 0)
             .arg(mese)
             .arg(k));
    const Esito e = PostaChiavi(numero, numero);
    ASSERT_TRUE(e.ok) << e.messaggi.join("\n").toStdString();
    // The three markers are filled later by chained calls: column, document key, register type.
    // The same text thus reads the purchase register with 4 and the intra-community one with 1.
    const QString sql = QString(
        "SELECT %1 FROM MovIva I INNER JOIN FattureForTeste T ON T.KMovConDoc = I.KMovCon WHERE "
        "T.KFattForT = %2 AND I.TipoRegistro = %3");
    EXPECT_EQ(Int(sql.arg("I.MeseCompetenza").arg(k).arg(4)), 3);
    // A stated period of February is taken over; without one the row falls back to March, the
    // month of the document. The purchase register above answers 3 in both passes.
    EXPECT_EQ(Int(sql.arg("I.MeseCompetenza").arg(k).arg(1)), mese ? 2 : 3);
    EXPECT_EQ(Int(sql.arg("I.AnnoCompetenza").arg(k).arg(1)), 2031);
  }
}

TAVO_INSTANTIATE_BACKENDS(PurchasePostingTest);

}  // namespace
