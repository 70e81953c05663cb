// The Intrastat rules of document rows on the DEMO company: which fields a
// row fills (the configuration's handling, the transaction type's where it
// sets one, the 2022 move of the transaction field), the transaction-type
// checks, the net mass in the alternative unit and the country-code fix.
#include "erp/base/DMI_BMin.h"

#include <gtest/gtest.h>

#include <QDate>
#include <array>
#include <memory>

#include "framework/config/ConfigTestSupport.h"
#include "framework/data/XErrors.h"
#include "support/CompanyDatabase.h"
#include "BaseTestValues.h"

using namespace tavotest;

using basetest::Day;

namespace {

using Campi = std::array<int, 15>;
// Flattens the fifteen flags into one array so a single comparison checks a whole row of the
// table. The order here is the order of the expected columns in the cases. The elements are plain
// ints, so a swapped pair would still compile and would surface as wrong expectations.
Campi Valori(const TConfCampiIntra& c) {
  return {c.FlModoTrasporto, c.FlRegime,       c.FlMassa,          c.FlTransazione, c.FlTransazioneT,
          c.FlValoreStat,    c.FlNomenclatura, c.FlIsoDes,         c.FlIsoProv,     c.FlProvv,
          c.FlImportoDivisa, c.FlRifFattura,   c.FlModoErogazione, c.FlModoIncasso, c.FlIsoPagamento};
}

// Configuration values differ from those of the DEMO transaction types, so
// each field shows where it came from.
constexpr const char* kBMIN01 =
    "FlModoTrasportoCes=1\r\nFlRegimeCes=1\r\nFlMassaCes=2\r\nFlTransazioneCes=2\r\nFlValoreStatCes=1\r\n"
    "FlNomenclaturaCes=2\r\nFlPaeseDestCes=2\r\nFlProvvOrigineCes=2\r\nFlPaeseOrigCes=2\r\n"
    "FlModoTrasportoAcq=1\r\nFlRegimeAcq=1\r\nFlMassaAcq=2\r\nFlTransazioneAcq=2\r\nFlValoreStatAcq=1\r\n"
    "FlNomenclaturaAcq=2\r\nFlPaeseOrigAcq=2\r\nFlPaeseProvAcq=2\r\nFlProvvDestAcq=2\r\nFlImportoDivisaAcq=1\r\n"
    "FlRifFatturaServRes=1\r\nFlCodServizioServRes=2\r\nFlModErogazioneServRes=1\r\nFlModIncassoServRes=2\r\n"
    "FlPaesePagServRes=1\r\nFlRifFatturaServRic=2\r\nFlCodServizioServRic=1\r\nFlModErogazioneServRic=2\r\n"
    "FlModIncassoServRic=1\r\nFlPaesePagServRic=2\r\nFlImportoDivisaServRic=2\r\nFlTipoUM=1";

// Runs the Intrastat rules module against the company database, with its options served from an
// installed configuration store instead of real settings. SetUp builds store, options and module
// in that order, the tests may swap the options midway through Config, and TearDown takes things
// apart in reverse. The suite is value-parameterised, so each test body runs once for each backend
// instantiated at the end.
class IntrastatRulesTest : public CompanyDatabaseTest {
 protected:
  void SetUp() override {
    CompanyDatabaseTest::SetUp();
    // GTEST_SKIP leaves SetUp at once, so store and rules stay null on this path. TearDown still
    // runs after a skip, which is why it has to cope with null pointers.
    if (!company) GTEST_SKIP();
    store = std::make_unique<configtest::InstalledStore>();
    // The options go in before the module is created, so whatever it reads first already comes
    // from kBMIN01.
    Config(kBMIN01);
    rules.reset(CreaDMIBMin(nullptr));
    ASSERT_NE(rules, nullptr);
    rules->SetDatabase(company.get());
  }
  // The module goes first because it holds a raw pointer to the company database, which the base
  // class still owns at this point. The global configuration pointer is cleared once the store is
  // gone, so it does not carry over into the next test.
  void TearDown() override {
    rules.reset();
    store.reset();
    XZT4Config = nullptr;
    CompanyDatabaseTest::TearDown();
  }
  // Sets the whole option text of BMIN 01, not a single key, so a caller that changes one option
  // passes the full text again. Clearing the store afterwards lets a change made in the middle of
  // a test reach the next read.
  void Config(const QString& opzioni) {
    store->rows->Set("BMIN", "01", opzioni);
    (*store)->Clear();
  }
  // Turns the outcome of a call into text. The sentinel for no exception is a visible phrase, so
  // it cannot be mistaken for an exception with an empty message. Exceptions of types other than
  // XException pass through and fail the test.
  QString Raised(const std::function<void()>& call) {
    try {
      call();
    } catch (const XException& e) {
      return e.Message();
    }
    return QStringLiteral("(nessuna eccezione)");
  }

  std::unique_ptr<configtest::InstalledStore> store;
  std::unique_ptr<TDMIBMin> rules;
};

// Compares all fifteen flags for sales, purchases and services. TipoIntra is 1 for a sale and 2
// for a purchase, and TipoCodice 1 selects services. The configured transport mode for sales is 1,
// so the 2 expected for type 1 can come only from the transaction type's own row.
TEST_P(IntrastatRulesTest, FieldsOfARowByKindDateAndTransactionType) {
  struct Case {
    const char* name;
    const char* tipo;
    int tipoIntra, tipoCodice;
    DayNumber data;
    Campi expected;  // ModoTrasporto Regime Massa Transazione TransazioneT ValoreStat Nomenclatura IsoDes
                     // IsoProv Provv ImportoDivisa RifFattura ModoErogazione ModoIncasso IsoPagamento
  };
  // For type 2 the mass becomes 0 and the transaction 1, while mode, regime and the others keep
  // the configured values. From 1 January 2022 the transaction value moves from the fourth column
  // to the fifth: with an unknown type, the configured 2 is found in TransazioneT and Transazione
  // is 0. Sales also start to fill IsoProv from that date.
  const Case cases[] = {
      {"sale 2021, type 1 of TipiTransazioni",
       "1",
       1,
       0,
       Day(2021, 12, 31),
       {2, 2, 1, 1, 0, 2, 1, 1, 0, 1, 0, 0, 0, 0, 0}},
      {"sale 2021, type 2: -1 keeps the configuration",
       "2",
       1,
       0,
       Day(2021, 12, 31),
       {1, 1, 0, 1, 0, 1, 2, 2, 0, 2, 0, 0, 0, 0, 0}},
      {"sale 2021, no type", "", 1, 0, Day(2021, 12, 31), {1, 1, 2, 2, 0, 1, 2, 2, 0, 2, 0, 0, 0, 0, 0}},
      {"sale 2022, type 1 of IntraTipiTransazioniT",
       "1",
       1,
       0,
       Day(2022, 1, 1),
       {2, 2, 1, 0, 1, 2, 1, 1, 1, 1, 0, 0, 0, 0, 0}},
      {"sale 2022, unknown type", "X", 1, 0, Day(2022, 1, 1), {1, 1, 2, 0, 2, 1, 2, 2, 2, 2, 0, 0, 0, 0, 0}},
      {"purchase 2021, type 2", "2", 2, 0, Day(2021, 6, 30), {1, 1, 0, 1, 0, 1, 2, 2, 2, 2, 1, 0, 0, 0, 0}},
      {"purchase 2022, type 1", "1", 2, 0, Day(2022, 3, 1), {2, 2, 1, 0, 1, 2, 1, 1, 1, 1, 2, 0, 0, 0, 0}},
      {"services sold", "1", 1, 1, Day(2022, 3, 1), {0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 1, 2, 1}},
      {"services bought", "1", 2, 1, Day(2022, 3, 1), {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 2, 2, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TParamImpostaCampiIntra p;
    p.TipoTransazione = QString::fromLatin1(c.tipo);
    p.TipoIntra = c.tipoIntra;
    p.TipoCodice = c.tipoCodice;
    p.DataCompetenza = c.data;
    TConfCampiIntra campi;
    // No expected row contains 9, so a flag left untouched by the call would show up in the
    // comparison.
    campi.FlRifFattura = campi.FlMassa = 9;  // every field is written
    rules->ImpostaCampiIntra(p, campi);
    EXPECT_EQ(Valori(campi), c.expected);
  }
}

// The start date is inclusive: without an option it is 1 January 2022, and DataIntra2022 moves it.
// The last part checks that the moved date also governs which fields a row fills, not just the
// answer of IsIntra2022.
TEST_P(IntrastatRulesTest, TheDateOfThe2022RulesComesFromTheConfiguration) {
  EXPECT_FALSE(rules->IsIntra2022(Day(2021, 12, 31)));
  EXPECT_TRUE(rules->IsIntra2022(Day(2022, 1, 1)));
  // The option is appended to the standard text, so the field options stay as they were and the
  // date is the one difference.
  Config(QString::fromLatin1(kBMIN01) + "\r\nDataIntra2022=01/07/2022");
  EXPECT_FALSE(rules->IsIntra2022(Day(2022, 6, 30)));
  EXPECT_TRUE(rules->IsIntra2022(Day(2022, 7, 1)));
  // A sale in March 2022 then still reads the old table and keeps its transaction field.
  TParamImpostaCampiIntra p{QStringLiteral("1"), 1, 0, Day(2022, 3, 1)};
  TConfCampiIntra campi;
  rules->ImpostaCampiIntra(p, campi);
  // The 1 is the value of type 1, as in the 2021 sale; the configuration alone would give 2. The
  // two zeros below confirm that the fields of the 2022 layout stay empty.
  EXPECT_EQ(campi.FlTransazione, 1);
  EXPECT_EQ(campi.FlTransazioneT, 0);
  EXPECT_EQ(campi.FlIsoProv, 0);
}

// The third argument sets how strict the check is: 1 demands a valid code, 2 accepts an empty code
// but still rejects an unknown one, and 0 accepts everything, even an unknown detail. An obsolete
// code has its own message, distinct from an unknown one, and an empty detail is accepted with 1.
TEST_P(IntrastatRulesTest, TransactionTypeChecks) {
  struct Case {
    const char* tipo;
    const char* dettaglio;  // null: the type's check
    int gestione;
    const char* expected;  // empty: accepted
  };
  const Case cases[] = {
      {"", nullptr, 1, "Tipo transazione <> non valido"},
      {"", nullptr, 2, ""},
      {"", nullptr, 0, ""},
      {"X", nullptr, 2, "Tipo transazione <X> non valido"},
      {"X", nullptr, 0, ""},
      {"9", nullptr, 1, "Tipo transazione <9> obsoleto non utilizzabile"},
      {"1", nullptr, 1, ""},
      {"1", "9", 1, "Dettaglio <9> non valido per tipo transazione <1>"},
      {"1", "3", 2, "Dettaglio tipo transazione <3> obsoleto non utilizzabile"},
      {"1", "1", 1, ""},
      {"1", "", 1, ""},
      {"1", "9", 0, ""},
      // A code is bound, never part of the statement.
      {"1' OR '1' = '1", nullptr, 1, "Tipo transazione <1' OR '1' = '1> non valido"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tipo) + "/" + (c.dettaglio ? c.dettaglio : "-") + "/" + std::to_string(c.gestione));
    const QString tipo = QString::fromLatin1(c.tipo);
    // A null detail selects the check of the type alone, whereas an empty string is a real
    // argument passed to the detail check. The two must stay distinct in the table.
    const QString raised = Raised([&] {
      if (c.dettaglio)
        rules->ValidaTipoTransazioneD(tipo, QString::fromLatin1(c.dettaglio), c.gestione);
      else
        rules->ValidaTipoTransazioneT(tipo, c.gestione);
    });
    EXPECT_EQ(raised, *c.expected ? QString::fromLatin1(c.expected) : QStringLiteral("(nessuna eccezione)"));
  }
}

// The type chooses the formula: 0 is mass by the first factor, 1 quantity by the first factor, 2
// mass by the second factor, 3 quantity by the second factor. Type 3 gives 400 x 2.5 / 1000 = 1
// and type 2 gives 12 x 0.5 = 6 with no division. An empty unit or type 4 gives 0.
TEST_P(IntrastatRulesTest, NetMassInTheAlternativeUnitAndCountryOfOrigin) {
  struct Case {
    const char* um;
    int tipo;
    long double qta, massa, tarFC, artFC;
    long double expected;
  };
  // FlTipoUM 1: quantities are divided by 1000.
  const Case cases[] = {
      {"KG", 3, 400, 0, 0, 2.5L, 1}, {"KG", 0, 0, 12, 0.8L, 0, 0.8L * 12}, {"KG", 1, 400, 0, 2.5L, 0, 1},
      {"KG", 2, 0, 12, 0, 0.5L, 6},  {"", 0, 0, 12, 0.8L, 0, 0},           {"KG", 4, 400, 12, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.tipo) + c.um);
    // The comparison is exact, so the expected value of the type 0 case is written as the product
    // 0.8L * 12 and carries the same rounding as the calculation.
    EXPECT_EQ(rules->CalcolaMassaNettaUMAlt(QString::fromLatin1(c.um), c.tipo, c.qta, c.massa, c.tarFC, c.artFC),
              c.expected);
  }
  // With FlTipoUM 0 the quantity is not divided: 400 x 2.5 stays 1000, against 1 in the same case
  // above.
  Config(QString::fromLatin1(kBMIN01).replace("FlTipoUM=1", "FlTipoUM=0"));
  EXPECT_EQ(rules->CalcolaMassaNettaUMAlt("KG", 3, 400, 0, 0, 2.5L), 1000);

  // The replacement matches the exact upper-case code; lower-case and other codes come back
  // unchanged.
  EXPECT_EQ(rules->ControllaPaeseOrigine("EL"), "GR");
  EXPECT_EQ(rules->ControllaPaeseOrigine("el"), "el");
  EXPECT_EQ(rules->ControllaPaeseOrigine("DE"), "DE");
}

TAVO_INSTANTIATE_BACKENDS(IntrastatRulesTest);

}  // namespace
