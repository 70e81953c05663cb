// The computation log and the report of a buffer bound.
#include "TotalsFixture.h"

#include "framework/shell/KUTFunctions.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

using totalstest::TotalsTest;

// Makes the engine report that a document exceeds the bound of VAT codes and follows the text to
// the places it reaches: vMessaggio, one information message and a single EventiLog row. The
// logged text adds the user, the PC and the time to the message.
TEST_P(TotalsTest, BoundReportedAndLogged) {
  const TUtenteCorrente previous = UtenteCorrente();
  UtenteCorrente().Codice = 7;
  UtenteCorrente().Nome = "Rossi";
  engine->RifDocumento = "Fattura FV-15 del 01/03/2026: ";
  engine->SegnalaLimiteTotali(TLimiteTotali::CodiciIva);
  // UtenteCorrente() is shared state. It is restored before the first assertion, because a failing
  // ASSERT leaves the test at once and later tests would run as user 7.
  UtenteCorrente() = previous;

  const QString testo = MessaggioLimiteTotali(TLimiteTotali::CodiciIva, "Fattura FV-15 del 01/03/2026: ");
  EXPECT_EQ(engine->vMessaggio, testo);
  ASSERT_EQ(presenter->Shown().size(), 1u) << Shown().join(" | ").toStdString();
  EXPECT_EQ(presenter->Shown()[0].text, testo);
  EXPECT_EQ(presenter->Shown()[0].icon, TMessageIcon::Information);

  QSqlQuery q = company->ExecSQL("SELECT FlStato, Log FROM EventiLog WHERE IdEvento = 'CTOTD'");
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.value(0).toInt(), -1);
  const QStringList righe = q.value(1).toString().split(QRegularExpression("\r?\n"), Qt::SkipEmptyParts);
  ASSERT_EQ(righe.size(), 4) << q.value(1).toString().toStdString();
  EXPECT_EQ(righe[0], testo);
  EXPECT_EQ(righe[1], "Utente: 7 - Rossi");
  EXPECT_TRUE(righe[2].startsWith("Nome PC: "));
  EXPECT_TRUE(QRegularExpression("^Data/Ora: \\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d$").match(righe[3]).hasMatch())
      << righe[3].toStdString();
  EXPECT_FALSE(q.next());
}

}  // namespace
