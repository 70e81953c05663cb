// The key under which one run keeps the detail quantities already assigned:
// the columns of a detail row or of a stock row, the U+0001 separator, and
// the indexed columns of the rows that carry several details.
#include "erp/base/DMI_BBas.h"
#include "framework/data/XDBClient.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

TEST(RunningTotalsKey, ColumnsSeparatorAndIndexedForm) {
  std::unique_ptr<TDMIBbas> rules(CreaDMIBbas(nullptr));
  struct Case {
    const char* nome;
    QStringList colonne;  // text columns of the row, with their values as "Nome=valore"
    int indice;
    const char* fase;
    QString atteso;
  };
  const QChar s(0x0001);
  const Case cases[] = {
      {"a detail row",
       {"IdVariante=V1", "Gruppo=A-01", "IdLotto=L2", "IdDimensioneD=XL"},
       -1,
       "",
       QString("P1") + s + s + "V1" + s + "A-01" + s + "L2" + s + "XL"},
      {"a stock row names its variant Variante and has no dimension",
       {"Variante=V1", "Gruppo=A-01", "IdLotto=L2"},
       -1,
       "",
       QString("P1") + s + s + "V1" + s + "A-01" + s + "L2" + s},
      {"the phase after the product",
       {"IdVariante=", "Gruppo=", "IdLotto="},
       0,
       "F10",
       QString("P1") + s + "F10" + s + s + s + s},
      {"the indexed columns, the variant unindexed",
       {"IdVariante=V1", "Gruppo=G0", "IdLotto=L0", "Gruppo03=G3", "IdLotto03=L3", "IdDimensioneD03=M"},
       3,
       "",
       QString("P1") + s + s + "V1" + s + "G3" + s + "L3" + s + "M"},
      {"an index whose columns are missing reads blanks",
       {"IdVariante=V1", "Gruppo=G0"},
       2,
       "",
       QString("P1") + s + s + "V1" + s + s + s},
      {"no variant column: no key", {"Gruppo=G0", "IdLotto=L0"}, -1, "", QString()},
  };
  for (const Case& c : cases) {
    TXCustomClientDataSet ds;
    for (const QString& col : c.colonne) ds.FieldDefs().Add(col.section('=', 0, 0), ftWideString, 20);
    ds.CreateDataSet();
    ds.Append();
    for (const QString& col : c.colonne) ds.FieldByName(col.section('=', 0, 0))->SetAsString(col.section('=', 1));
    ds.Post();
    EXPECT_EQ(rules->CreaChiaveXTmpProgressivi("P1", &ds, c.indice, QString::fromLatin1(c.fase)), c.atteso) << c.nome;
  }
  EXPECT_EQ(rules->CreaChiaveXTmpProgressivi("P1", nullptr, -1, QString()), QString());
}

}  // namespace
