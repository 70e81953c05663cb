// Device passwords leave the company only as salted hashes: the
// concentrator's vPassword is the Argon2id string of the password as typed,
// kept while it still verifies, made again when the password changes.
#include "DispositivoSimulato.h"
#include "ReplicaFixture.h"

#include "agents/replication/XzqvAgentiDMReplica.h"
#include "agents/replication/XzqvRiallineamento.h"
#include "framework/shell/XPasswordHash.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <sodium.h>

using namespace tavotest;

class DevicePasswordTest : public ReplicaFixture {
 protected:
  void SetUp() override {
    ReplicaFixture::SetUp();
    // Cheap hashes: a stored hash carries its own settings.
    SetPasswordHashCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    ditta->ExecSQL("UPDATE FVDispositivi SET vPassword = 'Abc-12' WHERE IdDispositivo = '001'");
    ditta->ExecSQL("UPDATE FVDispositivi SET vPassword = '' WHERE IdDispositivo = '002'");
  }
  void TearDown() override {
    ResetPasswordHashCost();
    ReplicaFixture::TearDown();
  }
  // A realignment of every device, or of the one device a step is about.
  bool Run(const char* device = "") {
    int errors = 0, warnings = 0;
    return RiallineaDatiConcentratore(*ditta, custom, "DEMO", device, QDateTime::currentDateTime(), false, false, false,
                                      true, lines, errors, warnings, nullptr, nullptr, {}, false);
  }
  QString Sent(const char* device) {
    return conc.ScalarValue("SELECT vPassword FROM FVCDispositivi WHERE IdDispositivo = :d", {{"d", device}})
        .toString();
  }
  QString Kept(const char* column, const char* device) {
    return ditta
        ->ScalarValue(QString("SELECT %1 FROM FVDispositivi WHERE IdDispositivo = :d").arg(column), {{"d", device}})
        .toString();
  }
};

TEST_P(DevicePasswordTest, TheConcentratorHoldsOnlyHashes) {
  Run();
  const QString hash = Sent("001");
  EXPECT_TRUE(hash.startsWith("$argon2id$")) << qPrintable(hash);
  EXPECT_FALSE(hash.contains("Abc-12"));
  EXPECT_EQ(Sent("002"), "");
  EXPECT_EQ(Kept("vPassword", "001"), "Abc-12");
  EXPECT_EQ(Kept("vPasswordHash", "001"), hash);
  EXPECT_EQ(Kept("vPasswordHash", "002"), "");

  const TDispositivoSimulato device(conc);
  EXPECT_TRUE(device.Accedi("001", "Abc-12"));
  for (const char* wrong : {"abc-12", "Abc-1", "Abc-12 ", ""}) EXPECT_FALSE(device.Accedi("001", wrong)) << wrong;
  // No password: nothing logs in.
  EXPECT_FALSE(device.Accedi("002", ""));

  // Unchanged: the hash stays and the device is not sent again.
  conc.ExecSQL("UPDATE FVCDispositivi SET FlDatiZT4Modificati = 0 WHERE IdDispositivo = '001'");
  Run("001");
  EXPECT_EQ(Count(conc, "SELECT FlDatiZT4Modificati FROM FVCDispositivi WHERE IdDispositivo = '001'"), 0);
  EXPECT_EQ(Sent("001"), hash);
  EXPECT_EQ(Kept("vPasswordHash", "001"), hash);

  // Changed outside the program (no hash written with it): a new hash for
  // the new password only.
  ditta->ExecSQL("UPDATE FVDispositivi SET vPassword = 'Xyz-99' WHERE IdDispositivo = '001'");
  Run("001");
  EXPECT_NE(Sent("001"), hash);
  EXPECT_TRUE(device.Accedi("001", "Xyz-99"));
  EXPECT_FALSE(device.Accedi("001", "Abc-12"));
  EXPECT_EQ(Count(conc, "SELECT FlDatiZT4Modificati FROM FVCDispositivi WHERE IdDispositivo = '001'"), 1);

  // Only the case changed: the device's login keeps case, so a new hash.
  ditta->ExecSQL("UPDATE FVDispositivi SET vPassword = 'XYZ-99' WHERE IdDispositivo = '001'");
  Run("001");
  EXPECT_TRUE(device.Accedi("001", "XYZ-99"));
  EXPECT_FALSE(device.Accedi("001", "Xyz-99"));

  // A password removed: its hash goes with it.
  ditta->ExecSQL("UPDATE FVDispositivi SET vPassword = '' WHERE IdDispositivo = '001'");
  Run("001");
  EXPECT_EQ(Sent("001"), "");
  EXPECT_FALSE(device.Accedi("001", "XYZ-99"));
  for (const QString& line : lines) {
    EXPECT_FALSE(line.contains("XYZ-99") || line.contains("$argon2id$")) << qPrintable(line);
  }
}

// A receive-only call hashes too, before anything goes out.
TEST_P(DevicePasswordTest, AReceiveOnlyCallHashesFirst) {
  int errors = 0, warnings = 0;
  RiallineaDatiConcentratore(*ditta, custom, "DEMO", "001", QDateTime::currentDateTime(), false, false, true, true,
                             lines, errors, warnings, nullptr, nullptr, {}, false);
  EXPECT_TRUE(VerificaPasswordDispositivo(Kept("vPasswordHash", "001"), "Abc-12"));
  EXPECT_FALSE(Sent("001").contains("Abc-12"));
}

// A call verifies only its own devices, and a hash only once: after that the
// password's keyed digest beside the hash says whether it changed.
TEST_P(DevicePasswordTest, ACallHashesOnlyItsDevicesAndOnlyWhatChanged) {
  for (int i = 0; i < 40; ++i) {
    ditta->ExecSQL(
        "INSERT INTO FVDispositivi ( IdDispositivo, DsDispositivo, IdAgente, vPassword, vPasswordHash ) "
        "SELECT :Id, DsDispositivo, IdAgente, :Pw, :Hash FROM FVDispositivi WHERE IdDispositivo = '001'",
        {{"Id", QString("X%1").arg(i, 2, 10, QChar('0'))},
         {"Pw", QString("Pw-%1").arg(i)},
         {"Hash", HashPasswordAsTyped(QString("Pw-%1").arg(i))}});
  }
  auto hashes = [] { return TFXzqvAgentiDMReplica::OperazioniHashPassword(); };
  int before = hashes();
  Run("001");
  EXPECT_EQ(hashes() - before, 1);  // its new hash; the 40 others untouched
  EXPECT_EQ(Count(*ditta, "SELECT COUNT(*) FROM FVDispositivi WHERE vPasswordImpronta <> ''"), 1);
  const QString digest = Kept("vPasswordImpronta", "001");
  EXPECT_EQ(digest.size(), 64);
  EXPECT_FALSE(digest.contains("Abc-12"));

  before = hashes();
  Run("001");
  Run("X07");  // a hash made before the digest was kept: verified once
  Run("X07");
  EXPECT_EQ(hashes() - before, 1);
  EXPECT_EQ(Kept("vPasswordHash", "X07"), Sent("X07"));
  EXPECT_TRUE(VerificaPasswordDispositivo(Sent("X07"), "Pw-7"));

  // Changed under an unchanged hash: made again at the device's next call.
  ditta->ExecSQL("UPDATE FVDispositivi SET vPassword = 'Nuova-7' WHERE IdDispositivo = 'X07'");
  before = hashes();
  Run("X07");
  EXPECT_EQ(hashes() - before, 1);
  EXPECT_TRUE(VerificaPasswordDispositivo(Sent("X07"), "Nuova-7"));
  EXPECT_FALSE(VerificaPasswordDispositivo(Sent("X07"), "Pw-7"));
}

// The digest is keyed by an owner-only file of the programs' own, made at
// the first run: the company's rows alone do not give it. A digest written
// from them (keyed by the hash beside it, or by nothing) for a changed
// password is a miss, and the password gets its Argon2id hash again.
TEST_P(DevicePasswordTest, TheDigestIsKeyedByAFileOfTheProgramsOwn) {
  QTemporaryDir keys;
  ASSERT_TRUE(keys.isValid());
  const QString file = keys.filePath("tavo/chiave-impronte");
  TFXzqvAgentiDMReplica::SetFileChiaveImpronte(file);
  struct Restore {
    ~Restore() { TFXzqvAgentiDMReplica::SetFileChiaveImpronte(QString()); }
  } restore;
  Run("001");
  ASSERT_TRUE(QFileInfo::exists(file));
  EXPECT_EQ(QFileInfo(file).size(), crypto_generichash_KEYBYTES);
  EXPECT_EQ(QFile::permissions(file) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ReadOwner | QFile::WriteOwner),
            QFile::Permissions());
  const QString hash = Kept("vPasswordHash", "001");
  ASSERT_TRUE(VerificaPasswordDispositivo(hash, "Abc-12"));

  const auto forged = [&](const QString& password, bool keyedByHash) {
    const QByteArray h = hash.toUtf8(), p = password.toUtf8(), hp = h + '\0' + p;
    unsigned char key[crypto_generichash_KEYBYTES], out[crypto_generichash_BYTES];
    crypto_generichash(key, sizeof key, reinterpret_cast<const unsigned char*>(h.constData()), size_t(h.size()),
                       nullptr, 0);
    if (keyedByHash)
      crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(p.constData()), size_t(p.size()), key,
                         sizeof key);
    else
      crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(hp.constData()), size_t(hp.size()),
                         nullptr, 0);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(out), sizeof out).toHex());
  };
  EXPECT_NE(Kept("vPasswordImpronta", "001"), forged("Abc-12", true));
  EXPECT_NE(Kept("vPasswordImpronta", "001"), forged("Abc-12", false));

  int n = 0;
  for (bool keyedByHash : {true, false}) {
    const QString password = QString("Nuova-%1").arg(++n);
    ditta->ExecSQL("UPDATE FVDispositivi SET vPassword = :Pw, vPasswordImpronta = :Forged WHERE IdDispositivo = '001'",
                   {{"Pw", password}, {"Forged", forged(password, keyedByHash)}});
    const int before = TFXzqvAgentiDMReplica::OperazioniHashPassword();
    Run("001");
    EXPECT_EQ(TFXzqvAgentiDMReplica::OperazioniHashPassword() - before, 1);
    EXPECT_TRUE(VerificaPasswordDispositivo(Sent("001"), password)) << keyedByHash;
    EXPECT_FALSE(VerificaPasswordDispositivo(Sent("001"), "Abc-12")) << keyedByHash;
  }
  // The same key at the next run: nothing to verify.
  const int before = TFXzqvAgentiDMReplica::OperazioniHashPassword();
  Run("001");
  EXPECT_EQ(TFXzqvAgentiDMReplica::OperazioniHashPassword() - before, 0);
}

TAVO_INSTANTIATE_BACKENDS(DevicePasswordTest);
