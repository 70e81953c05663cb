/*
 * Checks that XCriptaPassword and XDecriptaPassword undo each other, that scrambling the same text
 * twice gives the same result, and that XDecriptaPassword returns text that was never scrambled as
 * it came.
 */
#include <QStringList>
#include <gtest/gtest.h>

#include "framework/shell/XPassword.h"

namespace {

TEST(Password, EmptyPasswordGivesFourCharacters) {
  const QString scrambled = XCriptaPassword("");
  EXPECT_EQ(scrambled.size(), 4);
  EXPECT_EQ(XDecriptaPassword(scrambled), "");
}

TEST(Password, PasswordsRoundTrip) {
  for (const QString& pw : QStringList{"a", "Segreto1", "sa", "pass word", "{}", "{x}", "0123456789", "àèìòù€",
                                       "p=w;\\\"'", QString(510, 'z')}) {
    const QString scrambled = XCriptaPassword(pw);
    // Two letters per character plus four more: "Segreto1" has 8 characters and gives 20 letters.
    EXPECT_EQ(scrambled.size(), 2 * (pw.size() + 2)) << pw.toStdString();
    EXPECT_EQ(XDecriptaPassword(scrambled), pw) << pw.toStdString();
    EXPECT_EQ(XCriptaPassword(pw), scrambled) << "no random element";
    EXPECT_NE(scrambled, pw);
    for (QChar c : scrambled) EXPECT_TRUE(c.isLetter() && c.unicode() < 128) << scrambled.toStdString();
    // The configuration reader and the main window both unscramble.
    EXPECT_EQ(XDecriptaPassword(XDecriptaPassword(scrambled)), pw) << pw.toStdString();
  }
}

TEST(Password, PlainValuePassesUnchanged) {
  // "DDDD" and "ABCDEFGH" consist of letters and have lengths scrambled text can have, so neither
  // property alone marks a value as scrambled.
  for (const QString& plain : QStringList{"", "x", "password", "Segreto1", "{abc}", "DDDD", "ABCDEFGH", "àè"})
    EXPECT_EQ(XDecriptaPassword(plain), plain) << plain.toStdString();
}

TEST(Password, CharactersOutsideTheCodePageAreLost) {
  EXPECT_EQ(XDecriptaPassword(XCriptaPassword(QString::fromUtf8("a\u4e2db"))), "a?b");
}

}  // namespace
