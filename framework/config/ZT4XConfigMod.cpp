/*
 * Adjusts typed records at the end of their construction: the base constructor reads the options,
 * then the derived one overwrites the members that depend on something else.
 * RegisterOverridingConfigRecords makes the store build these classes in place of the standard
 * ones. Two of them take a value from another section through Store(), so building one record can
 * set off the building of another.
 */
#include "framework/config/ZT4XConfigMod.h"

#include "framework/data/XErrors.h"

namespace {

// A record constructor receives only its own option list, so the global store is its way to other
// sections. A missing store raises an error here instead of a null dereference.
TXZT4Config& Store() {
  if (!XZT4Config) throw XException(QStringLiteral("Archivio di configurazione non inizializzato."));
  return *XZT4Config;
}

}  // namespace

// These five classes change nothing; their sections read exactly like the standard records.
TXZT4ConfigBPCF01Custom::TXZT4ConfigBPCF01Custom(const QStringList& AList) : TXZT4ConfigBPCF01(AList) {}
TXZT4ConfigBCAN01Custom::TXZT4ConfigBCAN01Custom(const QStringList& AList) : TXZT4ConfigBCAN01(AList) {}
TXZT4ConfigBPCO01Custom::TXZT4ConfigBPCO01Custom(const QStringList& AList) : TXZT4ConfigBPCO01(AList) {}
TXZT4ConfigSPAR01Custom::TXZT4ConfigSPAR01Custom(const QStringList& AList) : TXZT4ConfigSPAR01(AList) {}
TXZT4ConfigBPRA01Custom::TXZT4ConfigBPRA01Custom(const QStringList& AList) : TXZT4ConfigBPRA01(AList) {}

TXZT4ConfigBCSP01Custom::TXZT4ConfigBCSP01Custom(const QStringList& AList) : TXZT4ConfigBCSP01(AList) {
  // With FFlTipoCont at 0 or below, a stored FFlRegimeContProf of 2 becomes 0; with FFlTipoCont at
  // 1 it stays 2.
  if (FFlTipoCont <= 0) FFlRegimeContProf = 0;
}

TXZT4ConfigBBAS08Custom::TXZT4ConfigBBAS08Custom(const QStringList& AList) : TXZT4ConfigBBAS08(AList) {
  // With the main switch off, the dependent flags are cleared whatever the table holds, so a
  // caller can test one of them alone. With it on, they stay as read.
  if (!FFlGesRae) {
    FFlGesRaeSVEN = false;
    FFlGesRaeSVED = false;
    FFlGesRaeSOFC = false;
    FFlGesRaeSORC = false;
    FFlGesRaeSORF = false;
    FFlGesRaeSACQ = false;
    FFlStRieDoc = false;
    FFlStTotMerce = false;
    FFlIvaSuTasse = false;
  }
}

TXZT4ConfigSCON01Custom::TXZT4ConfigSCON01Custom(const QStringList& AList) : TXZT4ConfigSCON01(AList) {
  // Same pattern as BBAS 08. A new flag that depends on FFlGesConai has to be added to this list,
  // or it keeps its stored value while the feature is off.
  if (!FFlGesConai) {
    FFlGesConaiSVEN = false;
    FFlGesConaiSVED = false;
    FFlGesConaiSOFC = false;
    FFlGesConaiSORC = false;
    FFlGesConaiSORF = false;
    FFlGesConaiSACQ = false;
    FFlGesConaiSAFT = false;
    FFlGesConaiSCLV = false;
    FFlDestinazione = false;
    FFlDescMateriale = false;
    FFlDicPesoUni = false;
    FFlStRieDoc = false;
    FFlGesScT = false;
    FFlStTotMerce = false;
  }
}

TXZT4ConfigBNAM01Custom::TXZT4ConfigBNAM01Custom(const QStringList& AList) : TXZT4ConfigBNAM01(AList) {
  // The main switch belongs to BBAS 00, which gets built here if it is not yet in memory. The BBAS
  // 00 record must not ask for BNAM 01 in turn, or the store reports a section requiring itself.
  // The conjunctions below can only switch flags off: a flag stored as false stays false.
  const bool gesNam = Store().GetBBAS00()->FlGesNAM();
  FFlGesNAMSVEN = FFlGesNAMSVEN && gesNam;
  FFlGesNAMSOFC = FFlGesNAMSOFC && gesNam;
  FFlGesNAMSORC = FFlGesNAMSORC && gesNam;
  FFlGesNAMSORF = FFlGesNAMSORF && gesNam;
  FFlGesNAMSACQ = FFlGesNAMSACQ && gesNam;
  FFlGesNAMSAFT = FFlGesNAMSAFT && gesNam;
  FFlGesNAMSPAR = FFlGesNAMSPAR && gesNam;
  FFlRaggrNAM = FFlRaggrNAM && gesNam;
}

TXZT4ConfigSBAS01Custom::TXZT4ConfigSBAS01Custom(const QStringList& AList) : TXZT4ConfigSBAS01(AList) {
  // Set after the base constructor has run, so neither stored nor forced option values can turn
  // these four off.
  FFlGesImpegnatoC = true;
  FFlGesOrdinatoF = true;
  FFlGesImpegnatoP = true;
  FFlGesOrdinatoP = true;
}

TXZT4ConfigSORC01Custom::TXZT4ConfigSORC01Custom(const QStringList& AList) : TXZT4ConfigSORC01(AList) {
  FDataPR = true;
}

TXZT4ConfigSDBA01Custom::TXZT4ConfigSDBA01Custom(const QStringList& AList) : TXZT4ConfigSDBA01(AList) {
  // Overwrites the level read from this section with that of SPRB 02, so both records agree. SPRB
  // 02 must not depend on SDBA 01.
  FMaxLivello = Store().GetSPRB02()->MaxLivello();
}

TXZT4ConfigBBAS05Custom::TXZT4ConfigBBAS05Custom(const QStringList& AList) : TXZT4ConfigBBAS05(AList) {
  FFlStoricoLettIntento = true;
}

// Call it before these sections are first requested, since a record already built stays until
// Clear. Each class must go with the section of its base: a mismatch compiles, because
// ConfigClassOf checks only the common base, and raises an error in Record at the first access.
void RegisterOverridingConfigRecords(TXZT4Config& store) {
  store.RegistraClasse<TXZT4ConfigBPCF01Custom>(QStringLiteral("BPCF"), QStringLiteral("01"));
  store.RegistraClasse<TXZT4ConfigBCAN01Custom>(QStringLiteral("BCAN"), QStringLiteral("01"));
  store.RegistraClasse<TXZT4ConfigBPCO01Custom>(QStringLiteral("BPCO"), QStringLiteral("01"));
  store.RegistraClasse<TXZT4ConfigBCSP01Custom>(QStringLiteral("BCSP"), QStringLiteral("01"));
  store.RegistraClasse<TXZT4ConfigSPAR01Custom>(QStringLiteral("SPAR"), QStringLiteral("01"));
  store.RegistraClasse<TXZT4ConfigBBAS08Custom>(QStringLiteral("BBAS"), QStringLiteral("08"));
  store.RegistraClasse<TXZT4ConfigSCON01Custom>(QStringLiteral("SCON"), QStringLiteral("01"));
  store.RegistraClasse<TXZT4ConfigBNAM01Custom>(QStringLiteral("BNAM"), QStringLiteral("01"));
  store.RegistraClasse<TXZT4ConfigSBAS01Custom>(QStringLiteral("SBAS"), QStringLiteral("01"));
  store.RegistraClasse<TXZT4ConfigSORC01Custom>(QStringLiteral("SORC"), QStringLiteral("01"));
  store.RegistraClasse<TXZT4ConfigBPRA01Custom>(QStringLiteral("BPRA"), QStringLiteral("01"));
  store.RegistraClasse<TXZT4ConfigSDBA01Custom>(QStringLiteral("SDBA"), QStringLiteral("01"));
  store.RegistraClasse<TXZT4ConfigBBAS05Custom>(QStringLiteral("BBAS"), QStringLiteral("05"));
}
