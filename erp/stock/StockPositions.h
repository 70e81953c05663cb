#pragma once
// The 42 ledger positions of a stock causal: the flag at position i says how
// a movement moves the stock-level column at position i (of EsistenzeArt and
// of the other ledgers that share the run). The walks go by these arrays,
// never by the column order of a SELECT *.

#include <array>

inline constexpr int kPosizioniMagazzino = 42;

// The stock-level columns, position by position.
inline constexpr std::array<const char*, kPosizioniMagazzino> kColonneEsistenze{
    "Esistenza",     "PrezzoUltMov", "IdContoUltCar",  "RIQuantita",    "RIValore",      "NumCarichi",
    "DataUltCarico", "PrezzoUltCar", "IdContoUltScar", "DataPenCarico", "PrezzoPenCar",  "AcquistiQta",
    "AcquistiVal",   "Libero00",     "AcquistiNonV",   "CaricoLavQta",  "CaricoLavVal",  "CaricoLavNonV",
    "AltriCarQta",   "AltriCarVal",  "NumScarichi",    "DataUltScaric", "PrezzoScarico", "VenditeQta",
    "VenditeVal",    "VenditeNonV",  "ScaricoLavQta",  "ScaricoLavVal", "AltriScarQta",  "ResiCliQta",
    "ResiCliVal",    "ResiForQta",   "Libero01",       "Libero02",      "Libero03",      "Libero04",
    "Libero05",      "Libero06",     "Libero07",       "Libero08",      "Libero09",      "Libero10"};

// The causal flags, paired by index: "Fl" + the column's name.
inline constexpr std::array<const char*, kPosizioniMagazzino> kFlagCausaliMagazzino{
    "FlEsistenza",     "FlPrezzoUltMov", "FlIdContoUltCar",  "FlRIQuantita",    "FlRIValore",      "FlNumCarichi",
    "FlDataUltCarico", "FlPrezzoUltCar", "FlIdContoUltScar", "FlDataPenCarico", "FlPrezzoPenCar",  "FlAcquistiQta",
    "FlAcquistiVal",   "FlLibero00",     "FlAcquistiNonV",   "FlCaricoLavQta",  "FlCaricoLavVal",  "FlCaricoLavNonV",
    "FlAltriCarQta",   "FlAltriCarVal",  "FlNumScarichi",    "FlDataUltScaric", "FlPrezzoScarico", "FlVenditeQta",
    "FlVenditeVal",    "FlVenditeNonV",  "FlScaricoLavQta",  "FlScaricoLavVal", "FlAltriScarQta",  "FlResiCliQta",
    "FlResiCliVal",    "FlResiForQta",   "FlLibero01",       "FlLibero02",      "FlLibero03",      "FlLibero04",
    "FlLibero05",      "FlLibero06",     "FlLibero07",       "FlLibero08",      "FlLibero09",      "FlLibero10"};
