// The 42 ledger positions: the descriptors of the causals and of the stock
// levels list their columns in the order of the two arrays.
#include <gtest/gtest.h>

#include "erp/stock/StockPositions.h"
#include "framework/data/XDizionario.h"
#include "support/CompanyDatabase.h"

namespace {

// The descriptor's field names from `first` on, as many as there are positions.
QStringList PositionRun(const char* table, const char* first) {
  TXTabellaDef def;
  EXPECT_TRUE(def.Apri(tavotest::DictionaryDir() + table + ".deft", ""));
  QStringList names;
  bool inRun = false;
  for (const auto& field : def.Items()) {
    if (field->NomeCampo() == QLatin1String(first)) inRun = true;
    if (inRun && names.size() < kPosizioniMagazzino) names << field->NomeCampo();
  }
  return names;
}

TEST(StockPositions, DescriptorsFollowTheArrays) {
  QStringList colonne, flag;
  for (int i = 0; i < kPosizioniMagazzino; ++i) {
    colonne << QString::fromLatin1(kColonneEsistenze[size_t(i)]);
    flag << QString::fromLatin1(kFlagCausaliMagazzino[size_t(i)]);
    EXPECT_EQ(flag.last(), "Fl" + colonne.last()) << i;
  }
  EXPECT_EQ(PositionRun("EsistenzeArt", "Esistenza"), colonne);
  EXPECT_EQ(PositionRun("CausaliMagaz", "FlEsistenza"), flag);
  EXPECT_EQ(colonne.value(21), "DataUltScaric");
  EXPECT_EQ(flag.value(41), "FlLibero10");
}

}  // namespace
