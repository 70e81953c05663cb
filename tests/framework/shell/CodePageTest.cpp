// The ini text (shell) and the data dictionary (data) read Windows-1252 files
// through one decoder; this program links both, as the programs do.
#include "framework/data/XDizionario.h"
#include "framework/shell/XIniText.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(CodePage1252, IniTextAndDictionaryDecodeAlike) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Euro sign, S caron, an undefined byte (0x81), Y diaeresis, e grave.
  const QByteArray value("\x80\x8a\x81\x9f\xe8");
  const QString expected = QString::fromUtf8("€Š\u0081Ÿè");
  const QString ini = dir.filePath("prova.ini");
  const QString deft = dir.filePath("Prova.deft");
  for (const auto& [path, bytes] : {std::pair{ini, QByteArray("[S]\r\nk=") + value + "\r\n"},
                                    std::pair{deft, QByteArray("_VERSIONE_=1\r\n") + value + "\r\n"}}) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
  }

  XIniText text;
  ASSERT_TRUE(text.LoadFromFile(ini));
  EXPECT_EQ(text.FileEncoding(), XIniText::Encoding::Windows1252);
  EXPECT_EQ(text.ReadString("s", "k"), expected);

  QStringList lines;
  ASSERT_TRUE(ReadDictionaryText(deft, lines));
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[1], expected);
  EXPECT_EQ(DecodeWindows1252(value), expected);
}

}  // namespace
