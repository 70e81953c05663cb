/*
 * Checks how the replica configuration text becomes lists, records and SQL fragments. CaricaTesto
 * splits a text into one list per section, and the RiempiInfoTab functions then turn a line of
 * such a list into a TInfoTab. Placeholder, filter and exclusion helpers are compared across three
 * database kinds without opening a connection, since the TXDatabase there just carries its kind.
 * The last test writes files into a temporary folder to see which one TrovaFile picks before
 * Carica reads it.
 */
#include "agents/replication/ReplicaConfig.h"
#include "agents/replication/ReplicationMessages.h"
#include "framework/data/XErrors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Section names match without regard to case: this text writes [elencotabellein], the last test
// [ElencoTabelleIn], and both fill ListaTabIn. Some lines are incomplete on purpose, such as a
// table without a key, an empty value and an x where a number belongs.
const char* kFile =
    "; Tabelle del concentratore\r\n"
    "[elencotabellein]\r\n"
    "FVCDocumentiT = FVTMPDocumentiT ; IdDispositivo,KDocumentoT ; BRVRowVersion ; FlTipoDocumento <> 406\r\n"
    "FVCClienti = FVTMPClienti\r\n"
    "FVCSoloChiave =\r\n"
    "[ElencoTabelleOut]\r\n"
    "FVCArticoli = vFVTavoArticoli ; 3 ; 1 ; IdProdotto ; Prezzo,Costo ; [P].IdListino = [ListaArticoli]\r\n"
    "FVCClienti = fnFV_TavoClienti([Agente], [GetDate]) ; x ; ; IdContoTp,IdConto,IdDestinazione\r\n"
    "FVCMessaggi = (SELECT * FROM FVMessaggi WHERE IdDispositivo = [Dispositivo] OR IdAgente = [Agente])\r\n"
    "[TabellaDispositivi]\r\n"
    "FVCDispositivi = vFVTavoDispositivi ; vPassword,vUserName\r\n"
    "FVCSolo = vSolo\r\n"
    "[TabellaConfigurazioneWS]\r\n"
    "FVCConfigurazioneWS = fnFVTavoConfig ; SFVB.51.FlArchiviazione\r\n"
    "[TabellaConfigurazione]\r\n"
    "FVCConfigurazioneDispositivo = fnFVTavoConfig ; Ditta..RagioneSociale\r\n"
    "[SPZT4]\r\n"
    "1 = spFVPreparaDati\r\n";

TEST(ReplicaConfig, ReadsTheSectionsARunNeeds) {
  TXReplicaConfig c;
  c.CaricaTesto(kFile, false, true);
  // Loading does not judge the lines: the one with nothing after its equals sign is counted too,
  // and is refused later by RiempiInfoTabIn.
  EXPECT_EQ(c.ListaTabIn.size(), 3);
  EXPECT_EQ(c.ListaTabOut.size(), 3);
  EXPECT_EQ(c.TabDispositivi.size(), 2);
  // Blanks around the first equals sign are dropped on loading, while those around the semicolons
  // stay until the line is split into parts.
  EXPECT_EQ(c.TabConfigWS, QStringList{"FVCConfigurazioneWS=fnFVTavoConfig ; SFVB.51.FlArchiviazione"});
  EXPECT_EQ(c.TabConfig.size(), 1);
  EXPECT_EQ(c.ListaSP, QStringList{"1=spFVPreparaDati"});

  // The same object is loaded again, so the empty list also shows that a load replaces what the
  // previous one left.
  c.CaricaTesto(kFile, false, false);  // no procedures asked for
  EXPECT_TRUE(c.ListaSP.isEmpty());
  // Receive only wins over the procedures flag: the third argument is true here and ListaSP still
  // ends up empty.
  c.CaricaTesto(kFile, true, true);  // receive only
  EXPECT_EQ(c.ListaTabIn.size(), 3);
  EXPECT_TRUE(c.ListaTabOut.isEmpty() && c.TabDispositivi.isEmpty() && c.TabConfigWS.isEmpty() &&
              c.TabConfig.isEmpty() && c.ListaSP.isEmpty());
  c.CaricaTesto("[Altro]\r\nx=y\r\n", false, true);  // missing sections are empty
  EXPECT_TRUE(c.ListaTabIn.isEmpty() && c.ListaTabOut.isEmpty());
}

TEST(ReplicaConfig, TableLinesBecomeRecords) {
  TXReplicaConfig c;
  c.CaricaTesto(kFile, false, true);
  TInfoTab t;
  ASSERT_TRUE(TXReplicaConfig::RiempiInfoTabIn(c.ListaTabIn[0], t));
  EXPECT_EQ(t.TabellaConcentratore, "FVCDocumentiT");
  EXPECT_EQ(t.TabellaZT4, "FVTMPDocumentiT");
  // The parts after the table are key, excluded columns and filter. Commas inside a column list
  // become semicolons, so IdDispositivo,KDocumentoT is kept as IdDispositivo;KDocumentoT.
  EXPECT_EQ(t.Chiave, "IdDispositivo;KDocumentoT");
  EXPECT_EQ(t.EscludiCampi, "BRVRowVersion");
  EXPECT_EQ(t.Filtro, "FlTipoDocumento <> 406");
  EXPECT_TRUE(TXReplicaConfig::RiempiInfoTabIn(c.ListaTabIn[1], t) == false);  // one part only
  EXPECT_FALSE(TXReplicaConfig::RiempiInfoTabIn(c.ListaTabIn[2], t));
  EXPECT_FALSE(TXReplicaConfig::RiempiInfoTabIn("senza uguale", t));

  // A TabellaDispositivi line is used with any number of parts.
  ASSERT_TRUE(TXReplicaConfig::RiempiInfoTabDispositivi(c.TabDispositivi[0], t));
  EXPECT_EQ(t.TabellaZT4, "vFVTavoDispositivi");
  EXPECT_EQ(t.EscludiCampi, "vPassword;vUserName");
  // The record was last filled from a receive line with a key and a filter, and neither may
  // survive into this one.
  EXPECT_TRUE(t.Chiave.isEmpty() && t.Filtro.isEmpty());
  ASSERT_TRUE(TXReplicaConfig::RiempiInfoTabDispositivi(c.TabDispositivi[1], t));
  EXPECT_EQ(t.TabellaZT4, "vSolo");
}

TEST(ReplicaConfig, PlaceholdersAreLiteralsOfTheConnection) {
  TXReplicaConfig c;
  c.CaricaTesto(kFile, false, true);
  // The quote in the agent code must come out doubled, and 31 December shows the order of month
  // and day.
  const TValoriSegnaposto v{"A'1", "L1", "001", QDate(2024, 12, 31)};
  struct Case {
    TTipoDataBase kind;
    const char* articoli;
    const char* clienti;
    const char* messaggi;
    const char* tutti;  // every placeholder, values with quotes, twice
  };
  const Case cases[] = {
      {tdbSQLServer, "vFVTavoArticoli", "fnFV_TavoClienti(N'A''1', '12/31/2024')",
       "(SELECT * FROM FVMessaggi WHERE IdDispositivo = N'001' OR IdAgente = N'A''1')",
       "fn(N'L''1', N'0''1', N'A''1', '12/31/2024', N'L''1')"},
      {tdbPostgreSQL, "vFVTavoArticoli", "fnFV_TavoClienti('A''1', '2024-12-31')",
       "(SELECT * FROM FVMessaggi WHERE IdDispositivo = '001' OR IdAgente = 'A''1')",
       "fn('L''1', '0''1', 'A''1', '2024-12-31', 'L''1')"},
      {tdbSQLite, "vFVTavoArticoli", "fnFV_TavoClienti('A''1', '2024-12-31 00:00:00.000')",
       "(SELECT * FROM FVMessaggi WHERE IdDispositivo = '001' OR IdAgente = 'A''1')",
       "fn('L''1', '0''1', 'A''1', '2024-12-31 00:00:00.000', 'L''1')"},  // dates are stored as text
  };
  const TValoriSegnaposto quoted{"A'1", "L'1", "0'1", QDate(2024, 12, 31)};
  for (const Case& k : cases) {
    TXDatabase db;
    db.SetTipoDataBase(k.kind);
    TInfoTab t;
    ASSERT_TRUE(TXReplicaConfig::RiempiInfoTabOut(c.ListaTabOut[0], db, v, t));
    EXPECT_EQ(t.TabellaZT4.toStdString(), k.articoli);
    EXPECT_EQ(t.TipoGestione, 3);
    EXPECT_EQ(t.MetodologiaAllineamento, 1);
    EXPECT_EQ(t.Chiave, "IdProdotto");
    EXPECT_EQ(t.EscludiCampi, "Prezzo;Costo");
    // The filter keeps its placeholders until it is used with the alias.
    EXPECT_EQ(t.Filtro, "[P].IdListino = [ListaArticoli]");
    // The result starts with " and " so it can be appended to an existing condition. [P] becomes
    // the alias, while [ListaArticoli] still has to go through SostituisciSegnaposto.
    EXPECT_EQ(TXReplicaConfig::CondizioneFiltroReplica(t.Filtro, "O"), " and O.IdListino = [ListaArticoli]");
    ASSERT_TRUE(TXReplicaConfig::RiempiInfoTabOut(c.ListaTabOut[1], db, v, t));
    EXPECT_EQ(t.TabellaZT4.toStdString(), k.clienti);
    EXPECT_EQ(t.TipoGestione, 0);  // not a number
    // The empty third part keeps its place, so the key is still read from the fourth.
    EXPECT_EQ(t.Chiave, "IdContoTp;IdConto;IdDestinazione");
    EXPECT_FALSE(TXReplicaConfig::RiempiInfoTabOut(c.ListaTabOut[2], db, v, t));  // fewer than two parts
    EXPECT_EQ(TXReplicaConfig::SostituisciSegnaposto("[Dispositivo]", db, v).toStdString(),
              k.kind == tdbSQLServer ? "N'001'" : "'001'");
    EXPECT_EQ(TXReplicaConfig::SostituisciSegnaposto("fn([ListaArticoli], [Dispositivo], [Agente], [GetDate], "
                                                     "[ListaArticoli])",
                                                     db, quoted)
                  .toStdString(),
              k.tutti);
  }
  // A blank filter must add nothing, because a lone " and " would break the statement it is
  // appended to.
  EXPECT_EQ(TXReplicaConfig::CondizioneFiltroReplica("   ", "O"), "");
}

TEST(ReplicaConfig, ExcludedColumnsAlwaysIncludeTheRowVersion) {
  // Semicolons at both ends allow a whole name to be looked up as ;Prezzo; so that Prezzo2 is not
  // taken for it.
  const QString framed = TXReplicaConfig::IncorniciaEsclusi("Prezzo;Costo");
  EXPECT_EQ(framed, ";Prezzo;Costo;BRVRowVersion;");
  struct Case {
    TTipoDataBase kind;
    const char* column;
    bool excluded;
  };
  // PostgreSQL folds unquoted names to lower case, so its columns must match in any case; for SQL
  // Server brvrowversion is a different name from BRVRowVersion.
  const Case cases[] = {
      {tdbSQLServer, "BRVRowVersion", true},   {tdbSQLServer, "brvrowversion", false},
      {tdbSQLServer, "Prezzo", true},          {tdbSQLServer, "Prezzo2", false},
      {tdbSQLite, "BRVRowVersion", true},      {tdbSQLite, "Costo", true},
      {tdbPostgreSQL, "brvrowversion", true},  {tdbPostgreSQL, "prezzo", true},
      {tdbPostgreSQL, "iddispositivo", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TXReplicaConfig::CampoEscluso(framed, c.column, c.kind), c.excluded) << c.column << " " << c.kind;
  }
}

TEST(ReplicaConfig, TheCompanyFileWinsOverTheCommonOne) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString custom = dir.path() + "/custom";
  // The inner catch checks the text and throws again, because EXPECT_THROW sees just the type. The
  // message names the common file although a company was given.
  EXPECT_THROW(
      {
        try {
          TXReplicaConfig::TrovaFile(custom, "DEMO");
        } catch (const XException& e) {
          EXPECT_EQ(e.Message(), replicamsg::FileConfigurazioneNonTrovato(
                                     custom + "/Mobile/TavoServer_ReplicaConcentratoreConfig.ini"));
          throw;
        }
      },
      XException);
  QDir().mkpath(custom + "/Mobile");
  // The file is closed when the lambda returns, so the text is on disk before the next TrovaFile
  // or Carica.
  auto write = [](const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  };
  write(custom + "/Mobile/TavoServer_ReplicaConcentratoreConfig.ini", "[ElencoTabelleIn]\r\nFVCComune=T;K\r\n");
  EXPECT_TRUE(TXReplicaConfig::TrovaFile(custom + "/", "DEMO").endsWith("TavoServer_ReplicaConcentratoreConfig.ini"));
  write(custom + "/Mobile/demo_ReplicaConcentratoreConfig.INI", "[ElencoTabelleIn]\r\nFVCDitta=T;K\r\n");
  const QString own = TXReplicaConfig::TrovaFile(custom, "DEMO");
  EXPECT_TRUE(own.endsWith("demo_ReplicaConcentratoreConfig.INI"));
  TXReplicaConfig c;
  c.Carica(own, false, false);
  EXPECT_EQ(c.ListaTabIn, QStringList{"FVCDitta=T;K"});
  // Another company still gets the common file, even with the file of DEMO beside it.
  EXPECT_TRUE(TXReplicaConfig::TrovaFile(custom, "ALTRA").endsWith("TavoServer_ReplicaConcentratoreConfig.ini"));
}

}  // namespace
