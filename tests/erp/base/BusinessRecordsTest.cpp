/*
 * Checks how the business records hold and reset their values: the conversion between calendar
 * dates and day numbers, the initialisers that put records back to their starting values, and the
 * size-limited tables of company settings. The tests work on plain records and on globals such as
 * ApplConfig, NumEsercizi and XZT4Config. Those globals outlive a test, so the one that swaps the
 * configuration pointer puts the old one back, and the one that fills the settings tables clears
 * them before and after.
 */
#include "erp/base/BusinessRecords.h"

#include <gtest/gtest.h>

#include <memory>

#include "framework/config/ConfigTestSupport.h"

namespace {}  // namespace

TEST(BusinessRecords, DayNumbers) {
  struct Case {
    QDate date;
    DayNumber day;
  };
  // Day 0 is 30 December 1899, so 1 January 1900 is 2 and 29 December 1899 is -1. Each row is
  // checked in both directions.
  const Case cases[] = {
      {QDate(1899, 12, 30), 0},
      {QDate(1900, 1, 1), kEarliestDate},
      {QDate(1999, 1, 1), kEuroStartDate},
      {QDate(2001, 12, 31), kLastEuroAreaCurrencyDate},
      {QDate(2017, 2, 28), kDeclarationsOfIntentCutOff},
      {QDate(2100, 12, 31), kOpenEndDate},
      {QDate(1899, 12, 29), -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dayNumberFromDate(c.date), c.day) << c.date.toString().toStdString();
    EXPECT_EQ(dateFromDayNumber(c.day), c.date);
  }
  EXPECT_EQ(kDateBounds.openEnd, kOpenEndDate);
  EXPECT_EQ(kDateBounds.earliest, kEarliestDate);
  // An invalid date also gives 0, and the way back from 0 is 30 December 1899, so the number alone
  // cannot tell the two apart.
  EXPECT_EQ(dayNumberFromDate(QDate()), 0);

  const QDateTime noon(QDate(1999, 1, 1), QTime(12, 0));
  EXPECT_EQ(dayNumberFromDateTime(noon), 36161.5);
  EXPECT_EQ(dateTimeFromDayNumber(36161.5), noon);
  EXPECT_EQ(dateTimeFromDayNumber(36161.75).time(), QTime(18, 0));
  // Below zero the fraction still counts forward from midnight: -1.25 is day -1 plus a quarter, 29
  // December at 06:00. Plain addition would give 28 December at 18:00.
  EXPECT_EQ(dateTimeFromDayNumber(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
}

TEST(BusinessRecords, Initialisers) {
  TDatiListino listino;
  listino.Prezzo = 12;
  listino.Sconto3 = 5;
  listino.IdDivisa = QStringLiteral("EUR");
  listino.TipoListino = listino.TipoSconti = listino.TipoDocRet = listino.SerieDocRet = 7;
  listino.FlScontiCM = listino.FlScontiCF = 0;
  listino.FlagDivisa = true;
  listino.DataListino = listino.DataDocRet = 40000;
  listino.Inizializza();
  EXPECT_EQ(listino.Prezzo, 0);
  EXPECT_EQ(listino.Sconto3, 0);
  EXPECT_TRUE(listino.IdDivisa.isEmpty());
  // Zeroing the whole record would not do: these four go back to -1 and the two FlSconti flags to
  // 2.
  EXPECT_EQ(listino.TipoListino, -1);
  EXPECT_EQ(listino.TipoSconti, -1);
  EXPECT_EQ(listino.TipoDocRet, -1);
  EXPECT_EQ(listino.SerieDocRet, -1);
  EXPECT_EQ(listino.FlScontiCM, 2);
  EXPECT_EQ(listino.FlScontiCF, 2);
  EXPECT_FALSE(listino.FlagDivisa);
  EXPECT_EQ(listino.DataListino, 0);
  EXPECT_EQ(listino.DataDocRet, 0);

  TDatiIva iva;
  iva.Imponibile = 100;
  iva.IdIva = QStringLiteral("22");
  iva.FlFatturaCEE = true;
  iva.DataDocumento = 40000;
  iva.InitValori(true);
  EXPECT_EQ(iva.Imponibile, 0);
  EXPECT_TRUE(iva.IdIva.isEmpty());
  EXPECT_FALSE(iva.FlFatturaCEE);
  EXPECT_EQ(iva.DataDocumento, 0);
  EXPECT_TRUE(iva.FlCompIvaAcqMesePrec);
  iva.InitValori(false);  // the configuration of the moment of the call
  EXPECT_FALSE(iva.FlCompIvaAcqMesePrec);

  // Without arguments the flag comes from the configuration store.
  auto source = std::make_unique<configtest::MemoryRows>();
  // The store takes over the rows, so a plain pointer is kept to change them later; it is good
  // only while the store lives.
  configtest::MemoryRows* rows = source.get();
  rows->Set("BCGE", "01", "FlCompIvaAcqMesePrec=1");
  TXZT4Config store(std::move(source));
  // The store is local to this test, so the global must not keep pointing at it after the end.
  TXZT4Config* previous = XZT4Config;
  XZT4Config = &store;
  iva.InitValori();
  EXPECT_TRUE(iva.FlCompIvaAcqMesePrec);
  rows->Set("BCGE", "01", "FlCompIvaAcqMesePrec=0");
  // The row has changed underneath the store; clearing it keeps the next read from resting on the
  // earlier 1.
  store.Clear();
  iva.InitValori();
  EXPECT_FALSE(iva.FlCompIvaAcqMesePrec);
  XZT4Config = nullptr;
  // Set to true first, so that the false below is the work of InitValori without a store and not a
  // leftover.
  iva.FlCompIvaAcqMesePrec = true;
  iva.InitValori();
  EXPECT_FALSE(iva.FlCompIvaAcqMesePrec);
  XZT4Config = previous;

  TProvvInfo provv;
  provv.FlProvvRigo = provv.FlAgentiRigo = true;
  for (TAgenteInfo* agent : {&provv.Agente1, &provv.Agente2, &provv.Agente3}) {
    agent->FLValida = agent->FlCalcola = true;
    agent->Codice = QStringLiteral("A1");
    agent->LivZona = agent->LivScontoT = 3;
    agent->PercProvv = agent->TotScG = 5;
    // This address is no dataset: Inizializza may only drop the pointer, since deleting it or
    // reading through it would hit provv itself.
    agent->QProvv = reinterpret_cast<TXDataSet*>(&provv);
  }
  provv.Inizializza();
  EXPECT_FALSE(provv.FlProvvRigo);
  EXPECT_FALSE(provv.FlAgentiRigo);
  for (const TAgenteInfo* agent : {&provv.Agente1, &provv.Agente2, &provv.Agente3}) {
    EXPECT_FALSE(agent->FLValida);
    EXPECT_FALSE(agent->FlCalcola);
    EXPECT_TRUE(agent->Codice.isEmpty());
    EXPECT_EQ(agent->LivZona, 0);
    EXPECT_EQ(agent->LivScontoT, 0);
    EXPECT_EQ(agent->PercProvv, 0);
    EXPECT_EQ(agent->TotScG, 0);
    EXPECT_EQ(agent->QProvv, nullptr);
  }
}

TEST(BusinessRecords, CompanySettingsTables) {
  clearCompanySettings();
  EXPECT_EQ(ApplConfig.EsercizioAttuale, -1);
  EXPECT_EQ(ApplConfig.FlFiltroOperatore, -1);
  for (int i = 0; i < kMaxEserciziContabili; ++i) {
    TDatiProtCont year;
    year.Esercizio = 1950 + i;
    ASSERT_TRUE(addFiscalYear(year));
  }
  TDatiProtCont extra;
  extra.Esercizio = 3000;
  EXPECT_FALSE(addFiscalYear(extra));
  EXPECT_EQ(NumEsercizi, kMaxEserciziContabili);
  // The refused year 3000 must not have replaced the last accepted one.
  EXPECT_EQ(EserciziContabili[kMaxEserciziContabili - 1].Esercizio, 1950 + kMaxEserciziContabili - 1);

  for (int i = 0; i < kMaxDiviseUE; ++i) ASSERT_TRUE(addEuroAreaCurrency(QString::number(i), 1));
  EXPECT_FALSE(addEuroAreaCurrency(QStringLiteral("XXX"), 1));
  // MaxDiviseUE counts the currencies in use, while kMaxDiviseUE is the limit; after clearing, the
  // count is 0 again.
  EXPECT_EQ(ApplConfig.MaxDiviseUE, kMaxDiviseUE);

  ApplConfig.RagioneDitta = QStringLiteral("Ditta");
  ContiFissi.MaxConti = 3;
  BARCConfig.FlAbilita = true;
  FlRimInizCarico = true;
  TestoErrore = QStringLiteral("errore");
  clearCompanySettings();
  EXPECT_TRUE(ApplConfig.RagioneDitta.isEmpty());
  EXPECT_EQ(ApplConfig.MaxDiviseUE, 0);
  EXPECT_EQ(NumEsercizi, 0);
  // The slots themselves are wiped, not just their count.
  EXPECT_EQ(EserciziContabili[0].Esercizio, 0);
  EXPECT_EQ(ContiFissi.MaxConti, 0);
  EXPECT_FALSE(BARCConfig.FlAbilita);
  EXPECT_FALSE(FlRimInizCarico);
  EXPECT_TRUE(TestoErrore.isEmpty());
}
