// The error boundaries (IgnoraErrori, EsitoRegola) and the field reads by
// name every rule uses for a field its dataset may lack.
#include "framework/data/XDBClient.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFieldReads.h"

#include <gtest/gtest.h>
#include <functional>
#include <stdexcept>

namespace {

// Drives the two error wrappers with functions that return, throw or abort, and then reads fields
// by name from a dataset in memory. In the first test each body runs through IgnoraErrori, which
// lets nothing out, and then through EsitoRegola, which turns an error into false and a text for
// the channel but lets a silent abort pass. In the second, the plain reads give empty or zero for
// a null field, a missing field or no dataset, while the Obbligatorio reads throw when the field
// is missing.
TEST(ErrorBoundaries, WhatEachHelperLetsThroughAndWhatItTells) {
  struct Case {
    const char* name;
    // The bodies that throw spell out their bool return type: without a return statement it would
    // be deduced as void, which does not convert to this type.
    std::function<bool()> body;
    bool answer;       // what EsitoRegola answers
    const char* told;  // the text the channel receives (nullptr: none)
    // When set, the loop expects EAbort and does not look at answer.
    bool abortPasses;  // EsitoRegola lets the failure through
  } cases[] = {
      {"true", [] { return true; }, true, nullptr, false},
      {"false", [] { return false; }, false, nullptr, false},
      {"user's error", []() -> bool { throw XException(QStringLiteral("Cliente inesistente")); }, false,
       "Cliente inesistente", false},
      {"library error", []() -> bool { throw std::runtime_error("disco pieno"); }, false, "disco pieno", false},
      {"silent abort", []() -> bool { Abort(); }, false, nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool ran = false;
    IgnoraErrori([&] {
      ran = true;
      c.body();
    });
    // ran shows that the body was entered. Getting here at all shows that nothing escaped
    // IgnoraErrori, the silent abort included.
    EXPECT_TRUE(ran);

    QStringList told;
    const auto canale = [&](const QString& t) { told << t; };
    if (c.abortPasses) {
      EXPECT_THROW(EsitoRegola(canale, c.body), EAbort);
    } else {
      EXPECT_EQ(EsitoRegola(canale, c.body), c.answer);
    }
    // The whole list is compared, so a second text would fail as well. A silent abort must leave
    // it empty.
    EXPECT_EQ(told, c.told ? QStringList{QString::fromUtf8(c.told)} : QStringList());
  }
}

TEST(FieldReads, MissingNullAndPaddedFieldsReadEmptyOrZero) {
  TXCustomClientDataSet ds;
  ds.FieldDefs().Add("Codice", ftWideString, 10);
  ds.FieldDefs().Add("Numero", ftInteger);
  ds.FieldDefs().Add("Prezzo", ftFloat);
  // Never written below, so it stays null; "Manca" in the cases is not defined at all. Both must
  // read alike.
  ds.FieldDefs().Add("Nullo", ftWideString, 10);
  ds.CreateDataSet();
  ds.Append();
  ds.FieldByName("Codice")->SetAsString(QStringLiteral("  C01 "));
  ds.FieldByName("Numero")->SetAsInteger(42);
  ds.FieldByName("Prezzo")->SetAsFloat(2.5L);
  ds.Post();

  struct Case {
    const TDataSet* ds;
    const char* field;
    const char* text;
    const char* trimmed;
    // False for Codice, whose text is not a number: the numeric reads are not tried on it.
    bool numeric;  // read as a number too
    int integer;
    long double number;
  } cases[] = {
      {&ds, "Codice", "  C01 ", "C01", false, 0, 0},
      {&ds, "codice", "  C01 ", "C01", false, 0, 0},
      {&ds, "Numero", "42", "42", true, 42, 42},
      {&ds, "Prezzo", "2,5", "2,5", true, 2, 2.5L},
      {&ds, "Nullo", "", "", true, 0, 0},
      {&ds, "Manca", "", "", true, 0, 0},
      {nullptr, "Codice", "", "", true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.field << (c.ds ? "" : " without a dataset"));
    const QString name = QString::fromLatin1(c.field);
    // Each read is made with a char literal and with a QString, as both forms of the name must
    // give the same answer.
    EXPECT_EQ(TestoCampo(c.ds, c.field), QString::fromUtf8(c.text));
    EXPECT_EQ(TestoCampo(c.ds, name), QString::fromUtf8(c.text));
    EXPECT_EQ(TestoCampoPulito(c.ds, c.field), QString::fromUtf8(c.trimmed));
    EXPECT_EQ(TestoCampoPulito(c.ds, name), QString::fromUtf8(c.trimmed));
    if (c.numeric) {
      // The 2.5 of Prezzo reads as the integer 2, while its text shows a decimal comma.
      EXPECT_EQ(InteroCampo(c.ds, c.field), c.integer);
      EXPECT_EQ(InteroCampo(c.ds, name), c.integer);
      EXPECT_EQ(NumeroCampo(c.ds, c.field), c.number);
      EXPECT_EQ(NumeroCampo(c.ds, name), c.number);
    }
  }

  // The field the dataset must have: found as the others, or the user is told.
  EXPECT_EQ(TestoCampoObbligatorio(&ds, "Codice"), QStringLiteral("  C01 "));
  EXPECT_EQ(InteroCampoObbligatorio(&ds, QStringLiteral("Numero")), 42);
  // A null field is present, so the required read gives 0 and does not throw.
  EXPECT_EQ(InteroCampoObbligatorio(&ds, "Nullo"), 0);
  // Text and integer reads, each with both forms of the name, must give one and the same message.
  // If a read does not throw, told stays empty and the comparison fails.
  for (const std::function<void()>& read : std::initializer_list<std::function<void()>>{
           [&] { TestoCampoObbligatorio(&ds, "Manca"); }, [&] { TestoCampoObbligatorio(&ds, QStringLiteral("Manca")); },
           [&] { InteroCampoObbligatorio(&ds, "Manca"); },
           [&] { InteroCampoObbligatorio(&ds, QStringLiteral("Manca")); }}) {
    QString told;
    try {
      read();
    } catch (const XException& e) {
      told = e.Message();
    }
    EXPECT_EQ(told, QStringLiteral("Campo 'Manca' non trovato"));
  }
}

}  // namespace
