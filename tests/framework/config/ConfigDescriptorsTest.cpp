// The CFG_* descriptors of the dictionary folder and the records agree: the
// options a company initialisation writes from the descriptors' defaults read
// back exactly as a section without options.
#include "ConfigTestSupport.h"
#include "support/TestBackends.h"

#include "framework/config/XZT4ConfigProbe.h"
#include "framework/data/XDizionario.h"

#include <gtest/gtest.h>

using configtest::InstalledStore;

namespace {

QStringList SectionKeys() {
  QStringList keys;
#define TAVO_KEY(KEY, MODULO, NUM) keys.append(QStringLiteral(#KEY));
  TAVO_CONFIG_SECTIONS(TAVO_KEY)
#undef TAVO_KEY
  return keys;
}

TEST(ConfigDescriptors, DefaultsWrittenFromTheDescriptorsReadAsTheRecordDefaults) {
  InstalledStore empty;
  InstalledStore written;
  for (const QString& key : SectionKeys()) {
    SCOPED_TRACE(key.toStdString());
    TXTabellaDef def;
    ASSERT_TRUE(def.Apri(tavotest::SourceDir() + "/dictionary/CFG_" + key + ".defm", QString()));
    ASSERT_GE(def.Count(), 2);
    EXPECT_EQ(def.Items().front()->NomeCampo(), "Sezione");

    const configprobe::Values defaults = configprobe::RecordValues(*empty, key);
    ASSERT_EQ(def.Count() - 1, int(defaults.size()));
    QStringList lines;
    for (int i = 1; i < def.Count(); ++i) {
      const TXRigoTabDef& field = *def.Items()[i];
      EXPECT_EQ(field.NomeCampo(), defaults[i - 1].first);
      QString value = field.DefaultVal();
      // A numeric field without a default is written as "0".
      if (value.isEmpty() && field.TipoDati() != 0 && field.TipoDati() != 7) value = QStringLiteral("0");
      lines.append(field.NomeCampo() + u'=' + value);
    }
    written.rows->Set(key.left(4), key.mid(4), lines.join(QStringLiteral("\r\n")));
    written->Clear();  // the table is read once between clears
    const configprobe::Values read = configprobe::RecordValues(*written, key);
    ASSERT_EQ(read.size(), defaults.size());
    for (size_t i = 0; i < read.size(); ++i)
      EXPECT_EQ(read[i].second.toStdString(), defaults[i].second.toStdString()) << read[i].first.toStdString();
  }
}

}  // namespace
