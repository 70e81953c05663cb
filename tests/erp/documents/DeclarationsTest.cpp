// Declarations of intent on documents: reading one, choosing one, the expiry
// warning and the texts printed with the exemption. The DEMO exporter C0006
// has declaration 1 (protocolled 12/01/2026) and 2 (protocolled 05/03/2026).
#include "DocumentsFixture.h"

#include "framework/shell/KMessages.h"

using namespace documentstest;

namespace {

// Adds nothing to the base fixture; the separate name lets this suite be instantiated for the
// backends on its own.
class DeclarationsTest : public DocumentsTest {};

TEST_P(DeclarationsTest, ReadingADeclarationByKeyOrForTheAccount) {
  tLetteraIntento l;
  l.DataTest = Day(2026, 3, 10);
  l.IdContoTp = "CL";
  l.IdConto = "C0006";
  // A leftover value, to check that a failed reading also clears the fields of the previous
  // declaration.
  l.NumLettIntento = "vecchio";
  EXPECT_FALSE(sbas->LeggiLettIntento(l, false)) << "after 28/02/2017 only when generating";
  EXPECT_TRUE(l.NumLettIntento.isEmpty());
  EXPECT_EQ(l.KLettera, 0);

  // With a key set, the declaration is read by that key, even though the second argument is false.
  l.KLettera = 2;
  ASSERT_TRUE(sbas->LeggiLettIntento(l, false));
  EXPECT_EQ(l.NumLettIntento, "2026/02");
  EXPECT_EQ(static_cast<int>(l.NumProtIntento), 2);
  EXPECT_EQ(l.DataLettIntento, Day(2026, 3, 2));
  EXPECT_EQ(l.DataProtIntento, Day(2026, 3, 5));
  EXPECT_EQ(l.ProtTelematico, "26030212345678902");
  EXPECT_EQ(l.ProtDocumento, "000002");
  EXPECT_NE(l.DataRicevuta, 0);

  l.KLettera = 99;
  EXPECT_FALSE(sbas->LeggiLettIntento(l, false));

  // The key must go back to 0, or the 99 would be looked up again. With 0 and the second argument
  // true the search goes by account, and the key found, here 1, is written back into the
  // structure.
  l.KLettera = 0;
  ASSERT_TRUE(sbas->LeggiLettIntento(l, true));
  EXPECT_EQ(l.KLettera, 1);
  EXPECT_EQ(l.NumLettIntento, "2026/01");

  // Reset once more because the successful search left 1 here, and a reading by key would succeed
  // whatever the account.
  l.KLettera = 0;
  l.IdContoTp = "XX";
  EXPECT_FALSE(sbas->LeggiLettIntento(l, true));
  l.IdContoTp = "CL";
  l.IdConto = "C0001";
  EXPECT_FALSE(sbas->LeggiLettIntento(l, true));
}

TEST_P(DeclarationsTest, OneValidDeclarationIsChosenWithoutAsking) {
  // On 1 February only declaration 1 is in force, since 2 is protocolled in March, so no question
  // is shown. An account without declarations gives 0.
  EXPECT_EQ(sbas->SelMultiEsenzione("CL", "C0006", Day(2026, 2, 1), -1), 1);
  EXPECT_TRUE(Shown().isEmpty());
  EXPECT_EQ(sbas->SelMultiEsenzione("CL", "C0001", Day(2026, 2, 1), -1), 0);
  EXPECT_TRUE(sbas->CheckLettIntentoAttiva(1, Day(2026, 2, 1)));
  EXPECT_FALSE(sbas->CheckLettIntentoAttiva(1, Day(2027, 2, 1))) << "another year";
  // The day of revocation already counts as not active: revoked on 1 February, the declaration is
  // still good on 31 January only.
  company->ExecSQL("UPDATE LettereIntento SET DataRevIntento = :d WHERE KLettera = 1", {{"d", QDate(2026, 2, 1)}});
  EXPECT_FALSE(sbas->CheckLettIntentoAttiva(1, Day(2026, 2, 1))) << "revoked that day";
  EXPECT_TRUE(sbas->CheckLettIntentoAttiva(1, Day(2026, 1, 31)));
  SetOption("BBAS", "05", "FlStoricoLettIntento", "0");
  EXPECT_EQ(sbas->SelMultiEsenzione("CL", "C0006", Day(2026, 2, 1), -1), 0);
}

TEST_P(DeclarationsTest, AnExpiredDeclarationIsReportedWithinTheDays) {
  Insert("LettereIntento", {{"KLettera", 10},
                            {"IdContoTp", "CL"},
                            {"IdConto", "C0001"},
                            {"Anno", 2026},
                            {"NumLettIntento", "2026/10"},
                            {"DataScadIntento", QDate(2026, 2, 20)}});
  // Until NumDayScad is set, the expired declaration gives no warning.
  sbas->CheckDataScadIntento("CL", "C0001", Day(2026, 3, 2));
  EXPECT_TRUE(Shown().isEmpty()) << "no days set";
  SetOption("BBAS", "05", "NumDayScad", "30");
  // 2 March is 10 days after the expiry of 20 February, within the 30 allowed. 1 April, tried
  // below, is 40 days after it and stays silent, as does an account without an expired
  // declaration.
  sbas->CheckDataScadIntento("CL", "C0001", Day(2026, 3, 2));
  EXPECT_EQ(Shown(), QStringList{"Attenzione è presente una lettera di intento scaduta il 20/02/2026"});
  presenter->Clear();
  sbas->CheckDataScadIntento("CL", "C0001", Day(2026, 4, 1));
  sbas->CheckDataScadIntento("CL", "C0002", Day(2026, 3, 2));
  EXPECT_TRUE(Shown().isEmpty());
}

TEST_P(DeclarationsTest, TheExemptionTextAndTheTelematicProtocol) {
  // N8 and N3 share text 50, so the differences in the results below come from the exemption codes
  // and not from the text.
  Exec("UPDATE AliquoteIVA SET IdTestoEsportazione = '50' WHERE IdIva = 'N8'");
  Insert("AliquoteIVA", {{"IdIva", "N3"},
                         {"DsIva", "Cessione intracomunitaria"},
                         {"Aliquota", 0},
                         {"FlTipoIva", 1},
                         {"FlUtilizzo", 0},
                         {"FlTipoEsportazione", 2},
                         {"IdTestoEsportazione", "50"}});
  Insert("TestiStampe", {{"CodStampa", 50}, {"IdLingua", 0}, {"NoteTesta", "Non imponibile art. 8"}});
  // Only languages 0 and 2 exist, so asking for language 7 has to fall back to 0.
  Insert("TestiStampe", {{"CodStampa", 50}, {"IdLingua", 2}, {"NoteTesta", "Not taxable"}});
  const DayNumber lett = Day(2026, 3, 2), prot = Day(2026, 3, 5);
  EXPECT_EQ(sbas->CalcolaDsEsenzione("N3", 0, "2026/02", 2, lett, prot), "Non imponibile art. 8");
  // N8 adds the reference to the declaration directly after the text, with no separator; N3, given
  // the same arguments, prints the text alone.
  EXPECT_EQ(
      sbas->CalcolaDsEsenzione("N8", 0, "2026/02", 2, lett, prot),
      "Non imponibile art. 8Rif. dichiarazione d'intento n. 2026/02 del 02/03/2026 protocollo n. 2 del 05/03/2026");
  // The empty declaration number also drops the reference, even though protocol and dates are
  // given.
  EXPECT_EQ(sbas->CalcolaDsEsenzione("N8", 7, "", 2, lett, prot), "Non imponibile art. 8") << "language 0 as fallback";
  EXPECT_EQ(sbas->CalcolaDsEsenzione("N3", 2, "2026/02", 2, lett, prot), "Not taxable");
  // These codes give an empty string, not a reference standing on its own.
  EXPECT_EQ(sbas->CalcolaDsEsenzione("22", 0, "2026/02", 2, lett, prot), "");
  EXPECT_EQ(sbas->CalcolaDsEsenzione("ZZ", 0, "2026/02", 2, lett, prot), "");
  // Switches off the reference for N8 while the exemption text stays.
  SetOption("BBAS", "05", "FlStRifLettera", "0");
  EXPECT_EQ(sbas->CalcolaDsEsenzione("N8", 0, "2026/02", 2, lett, prot), "Non imponibile art. 8");

  // FlStRifLettera is still off here, so the telematic protocol does not depend on it. It does
  // depend on the exemption code: N8 prints it, N3 gives an empty string.
  EXPECT_EQ(sbas->CalcolaDsProtTelematicoIntenti("N8", 0, "26030212345678902", "000002", Day(2026, 3, 3)),
            "Protocollo telematico 26030212345678902 000002 ricevuta del 03/03/2026");
  EXPECT_EQ(sbas->CalcolaDsProtTelematicoIntenti("N3", 0, "26030212345678902", "000002", Day(2026, 3, 3)), "");
}

TAVO_INSTANTIATE_BACKENDS(DeclarationsTest);

}  // namespace
