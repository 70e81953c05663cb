// The company initialisation of the base module on the DEMO company: the
// order of its steps, what it loads, and how it stops the program.
#include "DMIBaseTestSupport.h"

#include "erp/base/Amounts.h"
#include "erp/base/BusinessRecords.h"
#include "erp/base/CodiciDocumento.h"
#include "erp/base/XElencoTipiDocumento.h"
#include "framework/config/XParametriConfigAuto.h"
#include "framework/data/XDizionario.h"
#include "framework/data/XErrors.h"
#include "framework/data/XQuery.h"
#include "framework/data/XlkTable.h"
#include "erp/base/BaseMessages.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using basetest::DMIBaseTest;

class CompanyInitTest : public DMIBaseTest {};

TEST_P(CompanyInitTest, DemoCompanyInitialisesWithoutAMessage) {
  Init();
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join(" | ").toStdString();
  EXPECT_TRUE(Stops().isEmpty());
  EXPECT_FALSE(stop->Terminating());

  EXPECT_EQ(ApplConfig.RagioneDitta, "Ferramenta Demo S.r.l.");
  EXPECT_EQ(ApplConfig.RagioneDittaBollati, "Ferramenta Demo S.r.l.");  // empty: the plain name
  EXPECT_EQ(ApplConfig.NumScontiR, 3);
  EXPECT_EQ(ApplConfig.SegnoSconto, -1);  // the DEMO stores discounts as reductions
  EXPECT_EQ(ApplConfig.EsercizioAttuale, 2026);
  EXPECT_EQ(ApplConfig.DivisaEuro, "EUR");
  EXPECT_EQ(ApplConfig.DivisaLire, "ITL");
  EXPECT_EQ(ApplConfig.DsMonetaConto, "€");
  EXPECT_EQ(ApplConfig.CambioEURO, 1936.27L);  // exactly, also from SQLite's double
  EXPECT_EQ(ApplConfig.MaxDiviseUE, 2);
  EXPECT_EQ(ApplConfig.MaxDecimaliValore, 2);
  EXPECT_EQ(ApplConfig.MaxDecimaliPrezzo, 4);
  EXPECT_EQ(NumEsercizi, 5);
  EXPECT_EQ(EserciziContabili[0].Esercizio, 2024);
  EXPECT_TRUE(EserciziContabili[0].FlChiusura);
  EXPECT_EQ(EserciziContabili[4].IdDivisa, "EUR");
  EXPECT_FALSE(FlRimInizCarico);

  // The result comes back through the argument: GC must overwrite the 1 left from RB with an empty
  // text, not leave it there.
  QString tipo;
  TipoPagamentoMovScad("RB", tipo);
  EXPECT_EQ(tipo, "1");
  TipoPagamentoMovScad("GC", tipo);  // no instalments
  EXPECT_EQ(tipo, "");

  ASSERT_NE(Module().XElencoTipiDocContab(), nullptr);
  EXPECT_EQ(Module().XElencoTipiDocContab()->GetTipoDocumento(11).DsTipoDocumento, "Fattura da fornitore");
  EXPECT_TRUE(Module().XElencoTipiDocFatture()->GetTipoDocumento(13).FlFattura);
  ASSERT_NE(Module().ParametriConfigAuto(), nullptr);
  EXPECT_FALSE(Module().ParametriConfigAuto()->FlBoxFattureAttivo());

  // The look-up tables read the master tables on demand.
  int lookups = 0;
  // The look-ups are children of the module, so the count covers the whole set. Adding or removing
  // one means changing 106 with it.
  for (QObject* child : Module().children()) lookups += dynamic_cast<TXlkTable*>(child) ? 1 : 0;
  EXPECT_EQ(lookups, 106);
  ASSERT_TRUE(Module().lkClienti->Locate("IdConto", "C0002"));
  EXPECT_EQ(Module().lkClienti->FieldByName("Localita")->AsString(), "Modena");
  EXPECT_EQ(Module().lkArticoli->Lookup("IdProdotto", "TRP-18V", "IdUm1").toString(), "NR");
  EXPECT_FALSE(Module().lkMagazzini->Locate("IdMagazzino", 99));
}

// Every look-up of the module stands on a table of the company, so a rule
// or a view that opens one finds it; the address and customs tables carry
// the DEMO rows the customers and products refer to.
TEST_P(CompanyInitTest, EveryLookupOpensOnTheDemoCompany) {
  Init();
  // Walking the children instead of a list of names brings in new look-ups without a change here.
  // The checks are non-fatal, so one missing table does not hide the next.
  for (QObject* child : Module().children()) {
    auto* lk = dynamic_cast<TXlkTable*>(child);
    if (!lk) continue;
    EXPECT_NO_THROW(lk->Open()) << lk->TableName().toStdString();
    EXPECT_TRUE(lk->Active()) << lk->TableName().toStdString();
    lk->Close();
  }
  EXPECT_EQ(Module().lkProvince->Lookup("IdProvincia", "MO", "DsProvincia").toString(), "Modena");
  EXPECT_EQ(Module().lkProvince->Lookup("IdProvincia", "MO", "IdRegione").toString(), "EMR");
  EXPECT_EQ(Module().lkRegioni->Lookup("IdRegione", "EMR", "DsRegione").toString(), "Emilia-Romagna");
  ASSERT_TRUE(Module().lkTariffeDog->Locate("IdTariffa", "84672110"));
  EXPECT_EQ(Module().lkTariffeDog->FieldByName("FlUtilizzo")->AsInteger(), 0);
  EXPECT_EQ(Module().lkArticoli->Lookup("IdProdotto", "TRP-18V", "IdTariffa").toString(), "84672110");
  // Every province of a customer's address is known.
  EXPECT_EQ(company
                ->ScalarValue("SELECT COUNT(*) FROM Clienti C WHERE C.IdProvincia <> '' AND NOT EXISTS "
                              "(SELECT 1 FROM Province P WHERE P.IdProvincia = C.IdProvincia)")
                .toInt(),
            0);
}

TEST_P(CompanyInitTest, MissingOptionsAreWrittenAndStoredValuesKept) {
  // A partly filled section: two options are stored, and the others have to be added behind them.
  Exec(
      "INSERT INTO Configurazioni (Modulo, NumConfig, Opzioni) VALUES ('SBAS', '01', 'FlGesBollaCli=0\r\nFlVisPrezzi=1')");
  Exec("INSERT INTO Configurazioni (Modulo, NumConfig, Opzioni) VALUES ('BMAG', '02', 'Vecchia=7')");  // no descriptor
  // FlGesMagazzino is stored as 0 while the forced value is 1, so at the end the value read and
  // the value in the table have to differ.
  Exec(
      "UPDATE Configurazioni SET Opzioni = 'IdCausaleRimIniz=RI\r\nFlGesMagazzino=0' WHERE Modulo = 'BMAG' AND NumConfig = '01'");
  Init();
  ASSERT_TRUE(Stops().isEmpty()) << Stops().join(" | ").toStdString();

  QStringList descriptors;
  GetMemFileNames(*company, descriptors, "CFG_*");
  descriptors.removeDuplicates();
  // One row per descriptor, plus the row of no descriptor, left alone.
  QSet<QString> sections;  // an editor descriptor (CFG_xxxxNN_P) shares its section row
  // The six characters from position 4 are module and number: CFG_SFVB51_P gives SFVB51, the same
  // as a plain CFG_SFVB51 would, and the set counts it once.
  for (const QString& name : descriptors) sections.insert(name.mid(4, 6).toUpper());
  EXPECT_EQ(company->ScalarValue("SELECT COUNT(*) FROM Configurazioni").toInt(), sections.size() + 1);
  EXPECT_EQ(
      company->ScalarValue("SELECT Opzioni FROM Configurazioni WHERE Modulo = 'BMAG' AND NumConfig = '02'").toString(),
      "Vecchia=7");
  // A section that only an editor descriptor names gets its row too.
  const QStringList sfvb51 =
      company->ScalarValue("SELECT Opzioni FROM Configurazioni WHERE Modulo = 'SFVB' AND NumConfig = '51'")
          .toString()
          .split("\r\n", Qt::SkipEmptyParts);
  EXPECT_TRUE(sfvb51.contains("FlStampaIncassi=1"));
  EXPECT_TRUE(sfvb51.contains("PortaSMTP=25"));
  EXPECT_TRUE(company->ScalarValue("SELECT Opzioni FROM Configurazioni WHERE Modulo = 'SFVR' AND NumConfig = '01'")
                  .toString()
                  .contains("FlAbilitaBeVi=0"));

  const QString sbas =
      company->ScalarValue("SELECT Opzioni FROM Configurazioni WHERE Modulo = 'SBAS' AND NumConfig = '01'").toString();
  const QStringList lines = sbas.split("\r\n", Qt::SkipEmptyParts);
  EXPECT_EQ(lines.mid(0, 2), (QStringList{"FlGesBollaCli=0", "FlVisPrezzi=1"}));  // stored values first, unchanged
  EXPECT_TRUE(lines.contains("FlGesImpegnatoC=0"));
  EXPECT_TRUE(lines.contains("LenDsProdotto1=60"));  // the descriptor's default
  EXPECT_TRUE(lines.contains("FlConsentiInsInEvaDet=1"));

  // Forced values win over the table.
  EXPECT_TRUE(XZT4Config->GetSBAS01()->FlGesBollaCli());
  // Forced values act on the options as they are read, so the switch is on here although the row
  // says 0.
  EXPECT_TRUE(XZT4Config->GetBMAG01()->FlGesMagazzino());
  EXPECT_EQ(company->ScalarValue("SELECT Opzioni FROM Configurazioni WHERE Modulo = 'BMAG' AND NumConfig = '01'")
                .toString()
                .split("\r\n")
                .at(1),
            "FlGesMagazzino=0");  // the table itself keeps its value

  // A second run finds nothing to add.
  const QString before = sbas;
  // Comparing the whole text catches an option added twice or moved, which a search for single
  // lines would miss.
  Init();
  EXPECT_EQ(
      company->ScalarValue("SELECT Opzioni FROM Configurazioni WHERE Modulo = 'SBAS' AND NumConfig = '01'").toString(),
      before);
}

TEST_P(CompanyInitTest, ForcedValuesChangeOnlyLinesThatExist) {
  // A dictionary without the SBAS 01 descriptor: the section gets no lines,
  // so its forced switches never apply.
  QTemporaryDir copy;
  ASSERT_TRUE(copy.isValid());
  // Everything but one descriptor is copied, so the other sections initialise as usual and the
  // difference comes from SBAS 01 alone. A failed copy ends the test, since a second missing
  // descriptor would blur the result.
  for (const QFileInfo& f : QDir(tavotest::DictionaryDir()).entryInfoList(QDir::Files))
    if (f.fileName() != "CFG_SBAS01.defm") {
      ASSERT_TRUE(QFile::copy(f.filePath(), copy.filePath(f.fileName())));
    }
  company->SetPathDizionario(copy.path());
  Init();
  // No descriptor means no row, and without a row there is no line for the forced value to change:
  // FlGesBollaCli stays false, while BMAG 01 still gets its 1.
  EXPECT_EQ(
      company->ScalarValue("SELECT COUNT(*) FROM Configurazioni WHERE Modulo = 'SBAS' AND NumConfig = '01'").toInt(),
      0);
  EXPECT_FALSE(XZT4Config->GetSBAS01()->FlGesBollaCli());
  EXPECT_TRUE(XZT4Config->GetBMAG01()->FlGesMagazzino());
  QString v;
  EXPECT_TRUE(LeggiVariabileConfig(Module().lkConfigurazioni, "BMAG", "01", "FlGesMagazzino", v));
  EXPECT_EQ(v, "1");

  // The list rule itself: the entry's value without its V, one blank for an empty one.
  ValoriConfigImposti = QStringList{"BPOS.01.FLRICBARCODE=V0", "BPOS.01.IDVUOTO=V"};
  // Module, number and option are matched regardless of case, and the V marks where the value
  // begins: FLRICBARCODE=V0 turns FlRicBarcode=1 into FlRicBarcode=0 and keeps the spelling of the
  // line. The list assigned above replaces the one in force during Init, so checks that need that
  // one must come before it.
  QStringList lines{"FlRicBarcode=1", "IdVuoto=X", "Altro=5"};
  ApplicaValoriConfigImposti("bpos", "01", lines);
  EXPECT_EQ(lines, (QStringList{"FlRicBarcode=0", "IdVuoto= ", "Altro=5"}));
}

TEST_P(CompanyInitTest, LiraRateAndFiscalYearFallbacks) {
  Exec("DELETE FROM Divise WHERE IdDivisa = 'ITL'");
  // This date lies past the last fiscal year, so no year contains it: the current year becomes -1
  // and the user gets a single message. The deleted lira row does not add one, since the rate then
  // comes out as 1936.27 all the same.
  user.Data = QDate(2031, 2, 1);
  Init();
  EXPECT_EQ(ApplConfig.CambioEURO, 1936.27L);
  EXPECT_EQ(ApplConfig.EsercizioAttuale, -1);
  ASSERT_EQ(Shown().size(), 1);
  EXPECT_EQ(Shown()[0],
            QStringLiteral("Attenzione: la data inserita non appartiene ad alcun esercizio. \n\r Utilizzare l'apposita "
                           "procedura 'Generazione esercizio' presente nel menù 'Servizi/Generali'"));
  EXPECT_TRUE(Stops().isEmpty());  // the initialisation goes on
  // The flag asks for an open year. 2024 is closed, so it is found with false and refused with
  // true, the latter with a message.
  EXPECT_EQ(Module().TrovaEsercizioBase(QDate(2024, 3, 1), false), 2024);
  EXPECT_EQ(Module().TrovaEsercizioBase(QDate(2024, 3, 1), true), -1);
  EXPECT_EQ(Shown().last(), basemsg::kEsercizioChiuso);
  // Both ends of a year belong to it.
  EXPECT_EQ(Module().TrovaEsercizioBase(QDate(2025, 1, 1), true), 2025);
  EXPECT_EQ(Module().TrovaEsercizioBase(QDate(2025, 12, 31), true), 2025);
}

TEST_P(CompanyInitTest, VersionRecordMustBeReadable) {
  struct Case {
    const char* setup;
    const char* stopMessage;  // null: no stop
  };
  // The version record is the one with IdVersione 0, so changing that to 1 has the same effect as
  // deleting the row.
  const Case cases[] = {
      {"DELETE FROM Versione",
       "La versione del database (N/D) non è allineata con quella richiesta dal programma (5.05.08). L'applicazione "
       "verrà terminata!"},
      {"UPDATE Versione SET IdVersione = 1",
       "La versione del database (N/D) non è allineata con quella richiesta dal programma (5.05.08). L'applicazione "
       "verrà terminata!"},
      {"UPDATE Versione SET VersionePGM = 50400", nullptr},  // shown, never compared
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setup);
    // Every case starts again from one good row, because the statement of the case before has
    // changed or removed it.
    Exec("DELETE FROM Versione");
    Exec("INSERT INTO Versione (IdVersione, VersionePGM) VALUES (0, 50508)");
    Exec(c.setup);
    // Stops and settings outlive a run. With both emptied here, a blank RagioneDitta afterwards
    // shows that this run did not get as far as the company data.
    stop->Reset();
    clearCompanySettings();
    Init();
    if (c.stopMessage) {
      EXPECT_EQ(Stops(), QStringList{QString::fromUtf8(c.stopMessage)});
      EXPECT_EQ(ApplConfig.RagioneDitta, "");  // nothing after the version step ran
    } else {
      EXPECT_TRUE(Stops().isEmpty());
      EXPECT_EQ(ApplConfig.RagioneDitta, "Ferramenta Demo S.r.l.");
    }
  }
}

TEST_P(CompanyInitTest, ThrowingPolicyEndsTheUnattendedRun) {
  Exec("DROP TABLE Versione");
  // With true the policy throws, which is how a stop leaves Init when nobody is there to answer.
  // FAIL covers the case where Init simply returns; an exception of another type leaves the block
  // and fails the test too.
  SetProgramStopPolicy(std::make_shared<RecordingProgramStop>(true));
  try {
    Init();
    FAIL() << "no stop";
  } catch (const ProgramStopped& e) {
    EXPECT_TRUE(e.Message().startsWith("La versione del database (N/D)"));
  }
}

TEST_P(CompanyInitTest, MissingCompanyRowIsCreated) {
  // No row exists for this code. The module inserts one with a placeholder name and the later
  // steps work with it, so the user is told but the program does not end.
  user.CodiceDitta = "NUOVA";
  Init();
  ASSERT_FALSE(Shown().isEmpty());
  EXPECT_EQ(Shown()[0], basemsg::kDittaNonEsistente);
  EXPECT_EQ(company->ScalarValue("SELECT RagioneSociale FROM Ditta WHERE IdDitta = 'NUOVA'").toString(),
            basemsg::kDittaNonConfigurata);
  EXPECT_EQ(ApplConfig.RagioneDitta, basemsg::kDittaNonConfigurata);
  EXPECT_TRUE(Stops().isEmpty());
  EXPECT_FALSE(stop->Terminating());
  EXPECT_EQ(NumEsercizi, 5);  // the initialisation went on
}

TEST_P(CompanyInitTest, OpenYearsOlderThanAClosedOneAreReported) {
  Exec("DELETE FROM ProtContabili");
  // 2025 is the latest closed year. The open years before it, 2024 and 2023, are reported; 2026 is
  // open as well but comes after it and is left out.
  const char* rows[] = {"(2026, '2026-01-01 00:00:00.000', '2026-12-31 00:00:00.000', 0)",
                        "(2025, '2025-01-01 00:00:00.000', '2025-12-31 00:00:00.000', 1)",
                        "(2024, '2024-01-01 00:00:00.000', '2024-12-31 00:00:00.000', 0)",
                        "(2023, '2023-01-01 00:00:00.000', '2023-12-31 00:00:00.000', 0)"};
  for (const char* r : rows)
    Exec(QStringLiteral("INSERT INTO ProtContabili (Esercizio, DataInizio, DataFine, FlChiusura) VALUES %1").arg(r));
  // For the assets a year counts as closed once DataStampaLibro is set: 2025 has a date, 2024 and
  // 2019 have none.
  Exec("INSERT INTO ProtCespiti (Esercizio, DataStampaLibro) VALUES (2025, '2025-12-31 00:00:00.000')");
  Exec("INSERT INTO ProtCespiti (Esercizio, DataStampaLibro) VALUES (2024, NULL)");
  Exec("INSERT INTO ProtCespiti (Esercizio, DataStampaLibro) VALUES (2019, NULL)");  // no accounting year: last
  Init();
  EXPECT_TRUE(
      Shown().contains("Protocolli contabili non corretti: \nEsercizio chiuso 2025\nEsercizi aperti: \n2024\n2023"))
      << Shown().join(" | ").toStdString();
  EXPECT_TRUE(
      Shown().contains("Protocolli cespiti non corretti: \nEsercizio chiuso 2025\nEsercizi aperti: \n2024\n2019"))
      << Shown().join(" | ").toStdString();
  EXPECT_TRUE(Stops().isEmpty());
}

TEST_P(CompanyInitTest, ProductionUnitsWithoutWarehouses) {
  Exec(
      "INSERT INTO PRDUnitaProd (IdUnitaProd, IdMagazzinoPF, IdMagazzinoSL, IdMagazzinoMP, IdMagazzinoSCA, "
      "IdMagazzinoSCAREC) VALUES ('UP8', 1, 1, 1, 1, 1)");
  // UP8 has its five warehouses and stays out of the message. In UP9 a single 0, in IdMagazzinoSL,
  // is enough to be reported.
  Exec(
      "INSERT INTO PRDUnitaProd (IdUnitaProd, IdMagazzinoPF, IdMagazzinoSL, IdMagazzinoMP, IdMagazzinoSCA, "
      "IdMagazzinoSCAREC) VALUES ('UP9', 1, 0, 1, 1, 1)");
  Init();
  EXPECT_EQ(Shown(), QStringList{"Unità produttiva <UP9>: presenza di magazzini non definiti"});
  EXPECT_FALSE(stop->Terminating());

  // Without the table the check raises: its text as information, and the program ends.
  Exec("DROP TABLE PRDUnitaProd");
  presenter->Clear();
  Init();
  ASSERT_EQ(presenter->Shown().size(), 1u);
  EXPECT_EQ(presenter->Shown()[0].icon, TMessageIcon::Information);
  EXPECT_TRUE(stop->Terminating());
}

TEST_P(CompanyInitTest, DefaultsAndUserPreferences) {
  Exec("UPDATE Configurazioni SET Opzioni = 'IdIva= 22 \r\nIdUm=NR' WHERE Modulo = 'BBAS' AND NumConfig = '02'");
  Exec(
      "INSERT INTO Configurazioni (Modulo, NumConfig, Opzioni) VALUES ('BBAS', '02', 'IdIva= 22 \r\nIdUm=NR\r\nIdPagamento=RD\r\nIdMagazzino=1')");
  // Preferences win over the configured defaults except where they hold nothing: the 0 for the
  // warehouse and the empty currency fall back to the configuration.
  Exec(
      "INSERT INTO PreferenzeUtenti (IdUtente, IdMagazzino, IdPagamento, IdDivisa, IdListino, ScontoCliente, "
      "DataRiferimento) VALUES (0, 0, 'RB30', '', 3, 12.5, '2026-03-05 00:00:00.000')");
  Init();
  struct Case {
    const char* name;
    const char* value;
  };
  // Names are matched in any case, and values come back as text in a fixed form: 12.5 becomes the
  // whole number 13, and 5 March 2026 becomes 05/03/26.
  const Case cases[] = {
      {"IdIva", "22"},          // trimmed
      {"iddivisa", ""},         // an empty preference does not override (and none is configured)
      {"IdMagazzino", "1"},     // a preference of 0 does not override
      {"IdPagamento", "RB30"},  // a preference overrides
      {"IdListino", "3"},
      {"ScontoCliente", "13"},  // a whole number
      {"DataRiferimento", "05/03/26"},
      {"Inesistente", ""},
  };
  for (const Case& c : cases) {
    QString v;
    LeggiValoreDefault(QString::fromUtf8(c.name), v);
    EXPECT_EQ(v, QString::fromUtf8(c.value)) << c.name;
  }
}

TEST_P(CompanyInitTest, FixedAccountsAndCodes) {
  Exec(
      "UPDATE Configurazioni SET Opzioni = 'IdDivisaLire=ITL\r\nIdDivisaEuro=EUR\r\nIdNazioneDef=IT\r\n"
      "IdContoVendite= 0401001 \r\nIdContoVenditeFor=0501001\r\nIdIvaArt15=E15X' WHERE Modulo = 'BBAS' AND NumConfig = '03'");
  // An account stored for a causale, FV here, wins over the general one. It keeps its trailing
  // blank, while configured values are trimmed.
  Exec("INSERT INTO CausaliContabCF (IdCausale, NomeCampo, ValoreCampo) VALUES ('FV', 'IdContoVendite', '0401099 ')");
  // This row applies from 1 July 2022, that day included. Before it the earlier row with E15
  // holds, and a date older than the first row falls back to IdIvaArt15 of the configuration,
  // E15X.
  Exec("INSERT INTO CodiciIvaFissi (DataValidita, IdIvaArt15) VALUES ('2022-07-01 00:00:00.000', 'N15')");
  // This row starts in 2030: it must not touch the amount for 2026, which stays 2, and gives 3 in
  // 2031.
  Exec("INSERT INTO SpeseBolli (DataInizio, ImpBollo, MinimoBollo) VALUES ('2030-01-01 00:00:00.000', 3, 100)");
  Init();
  QString v;
  LeggiContoFisso("idcontovendite", "", v);
  EXPECT_EQ(v, "0401001");
  LeggiContoFisso("IdContoVendite", "FV", v);
  EXPECT_EQ(v, "0401099 ");  // as stored
  LeggiContoFisso("IdContoVendite", "XX", v);
  EXPECT_EQ(v, "0401001");
  // The account whose name ends in For is used for a supplier invoice, and also when the third
  // argument is 4, even on a customer invoice. With -1 the document type decides.
  LeggiContoFissoDoc("IdContoVendite", "", -1, tipodoc::kFatturaFornitore, v);
  EXPECT_EQ(v, "0501001");
  LeggiContoFissoDoc("IdContoVendite", "", 4, tipodoc::kFatturaCliente, v);
  EXPECT_EQ(v, "0501001");
  LeggiContoFissoDoc("IdContoVendite", "", -1, tipodoc::kFatturaCliente, v);
  EXPECT_EQ(v, "0401001");
  // Neither IdContoAcquisti nor a For variant of it is configured: the result is empty, not the
  // account left in v by the call before.
  LeggiContoFissoDoc("IdContoAcquisti", "", -1, tipodoc::kFatturaFornitore, v);
  EXPECT_EQ(v, "");

  LeggiCodiceIvaFisso("IdIvaArt15", v, QDate(2021, 5, 1));
  EXPECT_EQ(v, "E15");
  LeggiCodiceIvaFisso("IdIvaArt15", v, QDate(2022, 7, 1));
  EXPECT_EQ(v, "N15");
  LeggiCodiceIvaFisso("IdIvaArt15", v, QDate(2019, 1, 1));  // no row: the fixed account of that name
  EXPECT_EQ(v, "E15X");
  // A text that is not a plain field name raises an exception; it does not fall back to the fixed
  // accounts as a date without a row does.
  EXPECT_THROW(LeggiCodiceIvaFisso("IdIva FROM Ditta --", v, QDate(2021, 5, 1)), XException);

  long double bollo = 0, minimo = 0;
  LeggiImportiBollo(bollo, minimo, QDate(2026, 1, 1));
  EXPECT_EQ(bollo, 2.0L);
  EXPECT_EQ(ConfrontaValori(2, minimo, 77.47L), 0);
  LeggiImportiBollo(bollo, minimo, QDate(2031, 1, 1));
  EXPECT_EQ(bollo, 3.0L);
}

TEST_P(CompanyInitTest, DocumentTypeLists) {
  Exec("UPDATE TipiDocumento SET FlStorno = 2, FlSegno = -1 WHERE FlTipoDocumento = 13");
  Init();
  const TXElencoTipiDocContab& contab = *Module().XElencoTipiDocContab();
  EXPECT_EQ(contab.GetTipoDocumento(13).FlSegno, -1);
  EXPECT_FALSE(contab.GetTipoDocumento(13).FlStorno);  // 2 is not 1
  EXPECT_TRUE(contab.GetTipoDocumento(13).FlTrasformaIva);
  // An unknown code gives a reference to a neutral entry instead of failing. Its type -1 tells
  // callers that nothing was found, and its sign 1 leaves an amount unchanged when multiplied.
  const TXTipoDocumentoContab& nullo = contab.GetTipoDocumento(999);
  EXPECT_EQ(nullo.FlTipoDocumento, -1);
  EXPECT_EQ(nullo.FlSegno, 1);
  EXPECT_FALSE(nullo.FlFattura || nullo.FlNotaCredito || nullo.FlDifferita || nullo.FlSplitPay || nullo.FlStorno);
  EXPECT_EQ(Module().XElencoTipiDocFatture()->GetTipoDocumento(0).FlTipoDocumento, -1);  // not an invoice
  EXPECT_EQ(Module().XElencoTipiDocFatture()->Count(), 5);

  // A code twice in a view fails the construction.
  Exec("DROP VIEW vTipiDocumentoContab");
  // Type 1 now comes twice. The list is then built directly on the company, because those of the
  // module already exist since Init.
  Exec(
      "CREATE VIEW vTipiDocumentoContab AS SELECT * FROM TipiDocumento UNION ALL SELECT * FROM TipiDocumento "
      "WHERE FlTipoDocumento = 1");
  EXPECT_THROW(TXElencoTipiDocContab list(*company), XException);
}

TAVO_INSTANTIATE_BACKENDS(CompanyInitTest);

TEST(FormattaVersione, Cases) {
  // From 10000 on the number splits into three parts, below that into two, with two digits for the
  // parts after the first: 50508 gives 5, 05 and 08, while 1234 gives 12 and 34. The first part is
  // not padded, so 7 becomes 0.07.
  const std::pair<int, const char*> cases[] = {{50508, "5.05.08"}, {100508, "10.05.08"}, {1234, "12.34"},
                                               {505, "5.05"},      {1000, "10.00"},      {7, "0.07"}};
  for (const auto& [n, text] : cases) EXPECT_EQ(FormattaVersione(n), text) << n;
}

}  // namespace
