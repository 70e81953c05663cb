// Special VAT checks: split payment of a VAT row, publishing-VAT codes, the
// margin scheme of second-hand goods and the customs supplier.
#include "AccountingFixture.h"
#include "erp/accounting/AccountingMessages.h"
#include "erp/base/SqlRowReader.h"
#include "framework/data/XErrors.h"

namespace {

using accountingtest::Day;
using sqlrows::MidnightOf;

// Each test starts from the demo company plus the causals added below, and calls the accounting
// module through `cge`. Expected values depend on that data, so a change to customer C0003 or
// supplier F0001 there moves results here.
class SpecialVatTest : public accountingtest::AccountingTest {
 protected:
  using accountingtest::AccountingTest::Exec;
  // Declaring an Exec here hides the inherited ones, so the using-declaration above is needed to
  // keep the one-argument form callable.
  void Exec(const QString& sql, const QVariantMap& params) { company->ExecSQL(sql, params); }
  // XSP differs by its FlSplitPayment flag, XCO by register type 3 and XCE by FlFatturaCEE with
  // register type 4, so a refusal can be traced to one column.
  void BeforeInit() override {
    // Causals that take a row out of split payment, one flag each.
    Exec(
        "INSERT INTO CausaliContab (IdCausale, DsCausale, FlFatturaCEE, FlPartite, FlMovPartite, Segno, FormatoDsRigo, "
        "FlTipoRegistro, FlSplitPayment) VALUES ('XSP', 'Esclusa split', 0, 1, 0, 'D', '', 1, 1), "
        "('XCO', 'Corrispettivi', 0, 0, 0, 'D', '', 3, 0), ('XCE', 'Acquisto CEE', 1, 1, 0, 'A', '', 4, 0)");
  }
  // The defaults describe a row that qualifies (document type 1, no gift, rate 22, settled), so a
  // check changes only the argument under test. Reaching a later parameter means spelling out the
  // earlier ones.
  bool Split(const QString& tp, const QString& conto, DayNumber data, const QString& causale = QString(),
             const QString& causaleFatt = QString(), int tipoDoc = -1, int flTipoDocumento = 1, int omaggio = 0,
             long double aliquota = 22, int liquidazione = 1) {
    // The two causals swap places here: Split takes the accounting causal first, the module takes
    // the invoice causal first. Document number and header key stay empty, which keeps the lookup
    // by VAT header out of these checks.
    return cge->IsCodiceSplitPayment(tp, conto, data, causaleFatt, causale, "", 0, tipoDoc, flTipoDocumento, omaggio,
                                     aliquota, liquidazione);
  }
};

TEST_P(SpecialVatTest, RowsUnderSplitPayment) {
  // DEMO: customers from 01/07/2017, C0003 (a public body) under it.
  const DayNumber d = Day(2026, 5, 10);
  EXPECT_TRUE(Split("CL", "C0003", d, "FV"));
  // The start date itself is included: 01/07/2017 qualifies and 30/06/2017 does not.
  EXPECT_TRUE(Split("CL", "C0003", Day(2017, 7, 1)));
  EXPECT_FALSE(Split("CL", "C0003", Day(2017, 6, 30))) << "before the start";
  EXPECT_FALSE(Split("CL", "C0001", d)) << "customer not under split payment";
  EXPECT_FALSE(Split("FO", "F0001", d)) << "suppliers not enabled";
  EXPECT_FALSE(Split("CL", "C0003", d, "XSP")) << "causal flag";
  EXPECT_FALSE(Split("CL", "C0003", d, "XCO")) << "daily takings register";
  // The same causal gives the opposite answer for a supplier further down, once FlSplitPayment=3
  // is set.
  EXPECT_TRUE(Split("CL", "C0003", d, "XCE")) << "intra-EU causal counts only with suppliers enabled";
  EXPECT_FALSE(Split("CL", "C0003", d, "", "", -1, 1, 2)) << "gift row";
  EXPECT_FALSE(Split("CL", "C0003", d, "", "", -1, 1, 0, 0)) << "rate 0";
  EXPECT_FALSE(Split("CL", "C0003", d, "", "", -1, 1, 0, 22, 2)) << "not settled";
  EXPECT_FALSE(Split("CL", "C0003", d, "", "", 1)) << "FlTipoDoc 1";
  EXPECT_FALSE(Split("CL", "C0003", d, "", "", -1, 13)) << "self-invoice type";
  // With no accounting causal given, it is taken from CausaliFattCli.IdCausaleCont of FTV.
  // Pointing that column to XCO flips the answer, so the link is read again on the next call.
  EXPECT_TRUE(Split("CL", "C0003", d, "", "FTV")) << "the invoice causal's accounting causal";
  Exec("UPDATE CausaliFattCli SET IdCausaleCont = 'XCO' WHERE IdCausale = 'FTV'");
  EXPECT_FALSE(Split("CL", "C0003", d, "", "FTV"));

  // Customers and suppliers; a supplier row counts without a document type
  // or with a deferred one.
  Config("BCGE", "01", "FlSplitPayment=3\r\nDataInizioSplitPayment=01/07/2017");
  // Enabling both sides does not lift the customer's own condition: C0001 stays out and C0003
  // stays in.
  EXPECT_FALSE(Split("CL", "C0001", d));
  EXPECT_TRUE(Split("CL", "C0003", d));
  EXPECT_TRUE(Split("FO", "F0001", d, "", "", -1, -1));
  EXPECT_FALSE(Split("FO", "F0001", d, "", "", -1, 11)) << "type not deferred";
  EXPECT_FALSE(Split("FO", "F0001", d, "XCE", "", -1, -1)) << "intra-EU causal";
  EXPECT_FALSE(Split("FO", "F0001", Day(2017, 6, 1), "", "", -1, -1));
  // Fee notes with withholding tax: from their own start date.
  Config("SPAR", "01", "FlRA=1");
  EXPECT_TRUE(Split("FO", "F0001", d, "", "", 2, -1)) << "no start date of their own";
  // With FlSplitPayment=2 only suppliers count. The fee-note date now prevails over the general
  // one: 30/06/2018 is past 01/07/2017 but before 01/07/2018, so the row is refused.
  Config("BCGE", "01", "FlSplitPayment=2\r\nDataInizioSplitPayment=01/07/2017\r\nDataInizioSplitPaymentPAR=01/07/2018");
  EXPECT_TRUE(Split("FO", "F0001", d, "", "", 2, -1));
  EXPECT_FALSE(Split("FO", "F0001", Day(2018, 6, 30), "", "", 2, -1));
  EXPECT_FALSE(Split("CL", "C0003", d)) << "customers not enabled";
  Config("BCGE", "01", "FlSplitPayment=0");
  EXPECT_FALSE(Split("CL", "C0003", d));
}

TEST_P(SpecialVatTest, CausalOfTheDocumentsFirstVatHeader) {
  const DayNumber d = Day(2026, 5, 10);
  // The accounting movement carries XCO, whose register type excludes split payment; the VAT
  // header inserted next points to it through KMovConT. Neither causal is passed to the calls, so
  // a refusal can only come from this link.
  Exec("INSERT INTO MovContabiliT (KMovConT, IdCausale, DataMovimento) VALUES (9001, 'XCO', :d)",
       {{"d", MidnightOf(d)}});
  Exec(
      "INSERT INTO MovIvaT (KRegIvaT, IdContoTp, IdConto, DataDocumento, NumDocumento, KMovConT, Anno, TipoRegistro, "
      "NumRegistro) VALUES (9001, 'CL', 'C0003', :d, '15', 9001, 2026, 1, 1)",
      {{"d", MidnightOf(d)}});
  // Account, date and number 15 lead to the header and so to XCO. Number 16 matches nothing, and
  // the row qualifies until key 9001 names the header directly.
  EXPECT_FALSE(cge->IsCodiceSplitPayment("CL", "C0003", d, "", "", "15", 0, -1, 1, 0, 22, 1));
  EXPECT_TRUE(cge->IsCodiceSplitPayment("CL", "C0003", d, "", "", "16", 0, -1, 1, 0, 22, 1));
  EXPECT_FALSE(cge->IsCodiceSplitPayment("CL", "C0003", d, "", "", "16", 9001, -1, 1, 0, 22, 1)) << "the header given";
}

TEST_P(SpecialVatTest, PublishingVatCodes) {
  // ParametriIvaEditoria is global state, so it is copied here and put back at the end. The checks
  // in between are EXPECT ones, which do not leave the test early and skip the restore.
  const TParsIvaEditoria prima = ParametriIvaEditoria;
  ParametriIvaEditoria = TParsIvaEditoria{};
  EXPECT_FALSE(cge->IvaEditoria_ControllaIdIva("E4", 0)) << "no configuration";
  // NumCfg has to cover both filled slots. The codes sit at different indexes, E4 at 1 and L4 at
  // 0, so finding them takes a search through the slots.
  ParametriIvaEditoria.NumCfg = 2;
  ParametriIvaEditoria.IdIvaEditoriF[1] = "E4";
  ParametriIvaEditoria.IdIvaEditoriL[0] = "L4";
  // Kind 0 accepts a code from either list, kind 1 only from IdIvaEditoriF, kind 2 only from
  // IdIvaEditoriL, and kind 3 accepts neither.
  const struct {
    const char* iva;
    int tipo;
    bool attesa;
  } cases[] = {{"E4", 0, true}, {"L4", 0, true},  {"E4", 1, true},  {"L4", 1, false}, {"E4", 2, false},
               {"L4", 2, true}, {"E4", 3, false}, {"L4", 3, false}, {"22", 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.iva) + " " + std::to_string(c.tipo));
    EXPECT_EQ(cge->IvaEditoria_ControllaIdIva(c.iva, c.tipo), c.attesa);
  }
  ParametriIvaEditoria = prima;
}

TEST_P(SpecialVatTest, InvoicesLinkedToMarginSchemeMovements) {
  Exec("INSERT INTO RMASchede (IdScheda, DsScheda) VALUES ('S1', 'Auto usata'), ('S2', 'Orologio')");
  // Pairs of row key and invoice key: invoice 1 has rows 11 and 12, invoice 2 has row 21, invoice
  // 3 has row 31. Margin movements point to rows, while the check is asked about invoices.
  for (const auto& [riga, testa] : std::vector<std::pair<int, int>>{{11, 1}, {12, 1}, {21, 2}, {31, 3}})
    Exec("INSERT INTO FattureCliRighe (KFattCliR, KFattCliT, TipoRigo, IdIva) VALUES (:r, :t, 1, '22')",
         {{"r", riga}, {"t", testa}});
  Exec("INSERT INTO FattureForRighe (KFattForR, KFattForT, TipoRigo, IdIva) VALUES (11, 1, 1, '22')");
  // Only rows 21 and 31 get a movement, so invoices 2 and 3 are linked and invoice 1 is free.
  // Their cards, numbers and customers differ, so the message shows which movement was found.
  Exec(
      "INSERT INTO RMAMovimenti (KRMAMov, IdScheda, FlTipoOrigine, KOrigine, DataDocumento, NumDocumento, IdContoTp, "
      "IdConto) VALUES (1, 'S2', 2, 21, :d2, '8', 'CL', 'C0002'), (2, 'S1', 2, 31, :d3, '9', 'CL', 'C0001')",
      {{"d2", MidnightOf(Day(2026, 2, 3))}, {"d3", MidnightOf(Day(2026, 3, 4))}});
  QString msg;
  EXPECT_TRUE(cge->CheckMovMargine(1, 2, 1, msg, "")) << "no movement";
  EXPECT_TRUE(msg.isEmpty());
  EXPECT_TRUE(cge->CheckMovMargine(1, 3, 1, msg, "")) << "same key, other origin";
  // Invoice 3 leads to row 31 and card S1. A first argument of 1 gives the short message, 2 the
  // long one that names the document.
  EXPECT_FALSE(cge->CheckMovMargine(1, 2, 3, msg, ""));
  EXPECT_EQ(msg, QString("Attenzione: il documento è associato alla scheda S1 - Auto usata della gestione del regime "
                         "margine. "));
  // Two linked invoices: the long message of the first linked row only.
  EXPECT_FALSE(cge->CheckMovMargine(2, 2, 0, msg, "1, 2,3"));
  EXPECT_EQ(msg, QString("Attenzione: il documento num. 8 del 03/02/2026 conto CL - C0002\r\nè associato alla scheda "
                         "S2 - Orologio della gestione del regime margine. \r\nImpossibile cancellare il documento.\r\n"
                         "E' necessario eliminare il movimento margine prima di poter proseguire."));
  EXPECT_TRUE(cge->CheckMovMargine(1, 2, 0, msg, "1"));
  // A list with more in it than keys and commas ends in an exception, not in a true or false
  // result.
  EXPECT_THROW(cge->CheckMovMargine(1, 2, 0, msg, "1) OR (1=1"), XException);
  EXPECT_TRUE(cge->CheckMovMargine(1, 5, 3, msg, "")) << "other document kinds are not checked";
}

TEST_P(SpecialVatTest, MarginRegistersPrintDates) {
  Exec("DELETE FROM ProtIVABase WHERE Anno = 2026");
  // Three different dates, one for each register, make it visible in the message which column was
  // compared.
  Exec(
      "INSERT INTO ProtIVABase (Anno, DataUltRegMargineCaricoScarico, DataUltRegMargineScarico, "
      "DataUltRegMargineCarico) VALUES (2026, :a, :b, :c)",
      {{"a", MidnightOf(Day(2026, 3, 31))}, {"b", MidnightOf(Day(2026, 4, 30))}, {"c", MidnightOf(Day(2026, 5, 31))}});
  QString msg;
  Config("BCGE", "01", "FlRegimeMargine=1");
  // The date of the last final print is itself closed: 31/03 is refused and 01/04 passes.
  EXPECT_FALSE(cge->ControlloDataRegimeMargine(nullptr, Day(2026, 3, 31), 1, 1, msg));
  EXPECT_EQ(msg,
            QString("Data del movimento <31/03/2026> non coerente con la data definitiva di stampa del registro del "
                    "margine <31/03/2026>"));
  EXPECT_TRUE(cge->ControlloDataRegimeMargine(nullptr, Day(2026, 4, 1), 1, 1, msg));
  // 01/03 is earlier than the three stored dates, yet it passes, because the fourth argument 2
  // asks for the separate registers and FlRegimeMargine=1 does not enable them.
  EXPECT_TRUE(cge->ControlloDataRegimeMargine(nullptr, Day(2026, 3, 1), 1, 2, msg)) << "separate registers off";
  Config("BCGE", "01", "FlRegimeMargine=3");
  EXPECT_FALSE(cge->ControlloDataRegimeMargine(nullptr, Day(2026, 4, 30), 3, 2, msg));
  EXPECT_EQ(msg, QString("Data del movimento <30/04/2026> non coerente con la data definitiva di stampa del registro "
                         "margine di scarico <30/04/2026>"));
  // 01/05 is after the unloading date 30/04 but before the loading date 31/05. Movement types 1
  // and 2 pass, so they are not held to the loading date, while type 4 is.
  EXPECT_TRUE(cge->ControlloDataRegimeMargine(nullptr, Day(2026, 5, 1), 1, 2, msg));
  EXPECT_FALSE(cge->ControlloDataRegimeMargine(nullptr, Day(2026, 5, 1), 4, 2, msg));
  EXPECT_TRUE(msg.contains("registro margine di carico <31/05/2026>"));
  EXPECT_TRUE(cge->ControlloDataRegimeMargine(nullptr, Day(2026, 5, 1), 2, 2, msg));
  // Without general VAT protocols for the year there is no date to compare, and the check refuses
  // with its own message.
  EXPECT_FALSE(cge->ControlloDataRegimeMargine(nullptr, Day(2031, 5, 1), 1, 1, msg));
  EXPECT_EQ(msg, accountingmsg::ProtocolliIvaGeneraliAssenti(2031));
}

TEST_P(SpecialVatTest, CustomsSupplier) {
  EXPECT_FALSE(cge->IsFornitoreDogana("F0001", "FO", "", 0));
  // Kind 1 is asked with an empty account. It is false while no customs supplier exists and turns
  // true once F0001 is flagged.
  EXPECT_FALSE(cge->IsFornitoreDogana("", "FO", "", 1));
  Exec("UPDATE Fornitori SET FlDogana = 1 WHERE IdConto = 'F0001'");
  EXPECT_TRUE(cge->IsFornitoreDogana("F0001", "FO", "", 0));
  EXPECT_FALSE(cge->IsFornitoreDogana("F0002", "FO", "", 0));
  EXPECT_TRUE(cge->IsFornitoreDogana("", "FO", "", 1));
  EXPECT_FALSE(cge->IsFornitoreDogana("F0001", "CL", "", 0)) << "only suppliers";
  EXPECT_FALSE(cge->IsFornitoreDogana("F0001", "FO", "", 2)) << "other kinds of check";
  // The company's fixed account of customs bills (read at start-up).
  const TContiFissi prima = ContiFissi;
  int i = 0;
  // Looks for the slot already holding this name; if there is none, i stops at MaxConti, the first
  // free slot.
  while (i < ContiFissi.MaxConti && ContiFissi.IdConto[size_t(i)].compare("IdBollDogana", Qt::CaseInsensitive) != 0)
    ++i;
  // Stops before writing past the arrays. Nothing has been changed yet, so leaving without the
  // restore does no harm.
  ASSERT_LT(i, kMaxContiFissi);
  ContiFissi.IdConto[size_t(i)] = "IdBollDogana";
  ContiFissi.VFConto[size_t(i)] = "F0009";
  // Grows the count only for a new slot. With 5 accounts, a name found at index 2 leaves 5, and
  // one added at index 5 makes it 6.
  ContiFissi.MaxConti = std::max(ContiFissi.MaxConti, i + 1);
  // The fixed account is recognised even with type CL, where a flagged supplier such as F0001 is
  // not.
  EXPECT_TRUE(cge->IsFornitoreDogana("F0009", "CL", "", 0)) << "the fixed account";
  EXPECT_TRUE(cge->IsFornitoreDogana("X", "CL", "", 1));
  EXPECT_FALSE(cge->IsFornitoreDogana("X", "CL", "", 0));
  ContiFissi = prima;
}

TEST_P(SpecialVatTest, CodesExcludedFromDeferredVat) {
  // Makes code 10 fully non-deductible in the table, for the cases that read their attributes from
  // there.
  Exec("UPDATE AliquoteIVA SET Indetraibilita = 100 WHERE IdIva = '10'");
  Config("BCGE", "01", "FlIvaDifferitaAcquisti=0");
  EXPECT_FALSE(cge->IvaDifferitaIdIvaEscluso("E15", 4, 0, 1, 0)) << "deferral off: none excluded";
  EXPECT_FALSE(cge->IvaDifferitaIdIvaEscluso("10", 4, -1, 0, 0));
  Config("BCGE", "01", "FlIvaDifferitaAcquisti=1");
  // A rate of -1 has the attributes read from AliquoteIVA instead of the arguments: code 10 is
  // passed with a share of 0 but is excluded on register 4 by the 100 stored above. A share of 100
  // does not exclude a sale, nor does 40 a purchase. An unknown code is excluded.
  const struct {
    const char* nome;
    const char* iva;
    int registro;
    long double aliquota;
    int liquidazione;
    long double indetraibilita;
    bool escluso;
  } cases[] = {
      {"aliquota zero", "X", 1, 0, 1, 0, true},
      {"ordinaria", "X", 4, 22, 1, 0, false},
      {"non liquidata", "X", 1, 22, 2, 0, true},
      {"acquisto indetraibile", "X", 4, 22, 1, 100, true},
      {"vendita indetraibile", "X", 1, 22, 1, 100, false},
      {"acquisto in parte indetraibile", "X", 5, 22, 1, 40, false},
      {"letta: esente", "E15", 4, -1, 1, 0, true},
      {"letta: ordinaria", "22", 4, -1, 0, 0, false},
      {"letta: indetraibile, acquisto", "10", 4, -1, 0, 0, true},
      {"letta: indetraibile, vendita", "10", 1, -1, 0, 0, false},
      {"codice inesistente", "ZZ", 1, -1, 0, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(cge->IvaDifferitaIdIvaEscluso(c.iva, c.registro, c.aliquota, c.liquidazione, c.indetraibilita),
              c.escluso);
  }
  EXPECT_EQ(cge->FlDetrazioneIvaTesto(2), QString("Detrazione in dichiarazione"));
  EXPECT_EQ(cge->FlDetrazioneIvaTesto(7), QString("Detrazione in liquidazione (esigibilità anno corr.)"));
}

// The TEST_P bodies run only through this instantiation, once for each backend it supplies.
TAVO_INSTANTIATE_BACKENDS(SpecialVatTest);

}  // namespace
