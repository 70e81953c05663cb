#pragma once
// Records that replace the standard record of their section: each reads the
// section like the standard one, then corrects options that only make sense
// together with another option (sub-switches of a switched-off feature,
// switches always on, a value taken from another section).

#include "framework/config/XZT4Config.h"

#define TAVO_OVERRIDING_RECORD(KEY) \
  class TXZT4Config##KEY##Custom : public TXZT4Config##KEY { \
   public: \
    explicit TXZT4Config##KEY##Custom(const QStringList& AList); \
  };

TAVO_OVERRIDING_RECORD(BPCF01)
TAVO_OVERRIDING_RECORD(BCAN01)
TAVO_OVERRIDING_RECORD(BPCO01)
TAVO_OVERRIDING_RECORD(BCSP01)
TAVO_OVERRIDING_RECORD(SPAR01)
TAVO_OVERRIDING_RECORD(BBAS08)
TAVO_OVERRIDING_RECORD(SCON01)
TAVO_OVERRIDING_RECORD(BNAM01)
TAVO_OVERRIDING_RECORD(SBAS01)
TAVO_OVERRIDING_RECORD(SORC01)
TAVO_OVERRIDING_RECORD(BPRA01)
TAVO_OVERRIDING_RECORD(SDBA01)
TAVO_OVERRIDING_RECORD(BBAS05)

#undef TAVO_OVERRIDING_RECORD

// Registers the thirteen overriding records in the store. BNAM 01 and
// SDBA 01 read BBAS 00 and SPRB 02 through the global XZT4Config while they
// are built, so the store must be the global one.
void RegisterOverridingConfigRecords(TXZT4Config& store);
