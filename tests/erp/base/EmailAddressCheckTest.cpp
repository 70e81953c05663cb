// The e-mail list check of the base rules: the list's entries as a delimited
// text reads them, the sender prefix, the address pattern.
#include "erp/base/DMI_BBas.h"
#include "erp/base/EmailAddressCheck.h"

#include <gtest/gtest.h>

namespace {

TEST(EmailAddressCheck, ListsOfAddresses) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"Mittente:a@b.it;c.d@e.com", true},
      {"a@b", false},  // no dot after the domain
      {"", false},
      {"a@b.it-", false},            // ends with a hyphen
      {"uno@x.it; due@y.it", true},  // a blank separates too
      {"MITTENTE:ufficio@demo.it", true},
      {"a@b.it;;c@d.it", false},     // an empty entry
      {"a@b.it;", false},            // a trailing delimiter leaves an empty entry
      {"\"a@b.it\";c@d.it", true},   // quotes group an entry
      {"nome cognome@x.it", false},  // the blank splits: "nome" is no address
      {"a@b.it\r\nBcc:x@y.it", false},
      {"mario.rossi+ordini@sub.dominio.it", true},
      {"àlfa@b.it", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IndirizziEMailValidi(QString::fromUtf8(c.text)), c.valid) << c.text;
  }
  TDMIBbas rules;
  EXPECT_TRUE(rules.TestIndirizzoEMail(QStringLiteral("Mittente:a@b.it;c.d@e.com")));
  EXPECT_FALSE(rules.TestIndirizzoEMail(QStringLiteral("a@b")));
}

TEST(EmailAddressCheck, DelimitedEntries) {
  EXPECT_EQ(VociElencoDelimitato(QStringLiteral(" a ; b;\"c d\"; "), u';'),
            (QStringList{"a", "b", "c d"}));  // a blank after the last delimiter adds nothing
  EXPECT_EQ(VociElencoDelimitato(QStringLiteral("a;;b"), u';'), (QStringList{"a", "", "b"}));
  EXPECT_EQ(VociElencoDelimitato(QString(), u';'), QStringList{});
  EXPECT_EQ(VociElencoDelimitato(QStringLiteral("\"x\"\"y\""), u';'), QStringList{"x\"y"});
}

}  // namespace
