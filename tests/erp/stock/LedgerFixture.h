#pragma once
// The stock rules with the base rules module, and the tables a stock
// movement goes through: movement rows written to MovMagazzino, the stock
// levels on a client table, the causals through the module's look-up.

#include <QDate>
#include <algorithm>
#include <memory>

#include "StockFixture.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/SqlRowReader.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XFields.h"
#include "framework/data/XlkTable.h"

namespace stocktest {

// One stock-movement row.
struct Movimento {
  int KMovMag = 0;
  QString IdCausale = QStringLiteral("CA");
  QString IdProdotto = QStringLiteral("DAD-M6");
  int IdMagazzino1 = 1;
  DayNumber DataMovimento = 0;
  long double Quantita = 0;
  long double Valore = 0;
  long double PrezzoMov = 0;
  int Protocollo = 0;
  QString IdConto;
};

class LedgerTest : public StockTest {
 protected:
  void SetUp() override {
    StockTest::SetUp();
    if (!company) return;
    rules.reset(CreaDMIBbas(nullptr));
    rules->SetDatabase(company.get());
    mov = TabellaClient(company.get(), "MovMagazzino", "KMovMag = -1");
    esist = TabellaClient(company.get(), "EsistenzeArt", "Esercizio = -1");
  }
  void TearDown() override {
    esist.reset();
    mov.reset();
    rules.reset();
    if (XZT4Config) XZT4Config->Clear();
    StockTest::TearDown();
  }

  // Serials managed: the serial settings hold that option alone.
  void GestisciMatricole() {
    Exec("DELETE FROM Configurazioni WHERE Modulo = 'SMAT' AND NumConfig = '01'");
    Exec(
        "INSERT INTO Configurazioni (Modulo, NumConfig, Opzioni, FlStatoTrf, kPostIN, kTrasferimento)"
        " VALUES ('SMAT', '01', 'FlGesMatricole=1', 0, 0, 0)");
    ValoriConfigImposti.clear();  // the company initialisation keeps serials off
    XZT4Config->Clear();
  }

  // Sets option lines to a configuration section (creating it) and drops the cached records.
  void Opzione(const QString& modulo, const QString& num, const QString& righe) {
    const QString attuali = company
                                ->ScalarValue("SELECT Opzioni FROM Configurazioni WHERE Modulo = :M AND NumConfig = :N",
                                              {{"M", modulo}, {"N", num}})
                                .toString();
    if (company
            ->ScalarValue("SELECT COUNT(*) FROM Configurazioni WHERE Modulo = :M AND NumConfig = :N",
                          {{"M", modulo}, {"N", num}})
            .toInt() == 0) {
      company->ExecSQL(
          "INSERT INTO Configurazioni (Modulo, NumConfig, Opzioni, FlStatoTrf, kPostIN, kTrasferimento)"
          " VALUES (:M, :N, :O, 0, 0, 0)",
          {{"M", modulo}, {"N", num}, {"O", righe}});
    } else {
      // The first line of an option wins: the new value replaces the old one.
      QStringList linee = attuali.split('\n');
      for (const QString& nuova : righe.split('\n')) {
        const QString nome = nuova.section('=', 0, 0) + '=';
        linee.erase(std::remove_if(linee.begin(), linee.end(),
                                   [&](const QString& l) { return l.startsWith(nome, Qt::CaseInsensitive); }),
                    linee.end());
        linee << nuova;
      }
      company->ExecSQL("UPDATE Configurazioni SET Opzioni = :O WHERE Modulo = :M AND NumConfig = :N",
                       {{"M", modulo}, {"N", num}, {"O", linee.join('\n')}});
    }
    XZT4Config->Clear();
  }

  // Writes the movement row and leaves it current in `mov`.
  void Scrivi(const Movimento& m) {
    if (!mov->Active()) mov->Open();
    mov->Append();
    auto set = [&](const char* name, const QVariant& v) { mov->FieldByName(QString::fromLatin1(name))->SetValue(v); };
    set("KMovMag", m.KMovMag);
    set("Esercizio", dateFromDayNumber(m.DataMovimento).year());
    set("Protocollo", m.Protocollo ? m.Protocollo : m.KMovMag);
    set("IdCausale", m.IdCausale);
    set("IdProdotto", m.IdProdotto);
    set("IdMagazzino1", m.IdMagazzino1);
    set("KLotto", 0);
    set("DataMovimento", sqlrows::MidnightOf(m.DataMovimento));
    mov->FieldByName("Quantita")->SetAsFloat(m.Quantita);
    mov->FieldByName("Valore")->SetAsFloat(m.Valore);
    mov->FieldByName("PrezzoMov")->SetAsFloat(m.PrezzoMov);
    set("IdConto", m.IdConto);
    mov->Post();
  }
  // A movement of DAD-M6 in warehouse 1 on account F0001.
  Movimento Mov(int k, const char* causale, long double q, long double valore, long double prezzo, DayNumber data) {
    Movimento m;
    m.KMovMag = k;
    m.IdCausale = QString::fromLatin1(causale);
    m.Quantita = q;
    m.Valore = valore;
    m.PrezzoMov = prezzo;
    m.DataMovimento = data;
    m.IdConto = QStringLiteral("F0001");
    return m;
  }
  // Posts (or takes back) the current movement row on the stock levels.
  bool Aggiorna(bool storno) {
    return mag->AggiornaEsistenzeMagazzino(storno, mov.get(), mag->lkCausaliMagaz, esist.get(), true);
  }
  bool Carica(const Movimento& m) {
    Scrivi(m);
    return Aggiorna(false);
  }
  // The current row of `mov` taken back and deleted.
  bool Storna() {
    const bool ok = Aggiorna(true);
    mov->Delete();
    return ok;
  }

  // A stock-level column of the product in warehouse 1, batch key 0, 2026.
  QVariant Livello(const char* colonna, const QString& prodotto = QStringLiteral("DAD-M6"), int magazzino = 1) {
    return company->ScalarValue(QStringLiteral("SELECT %1 FROM EsistenzeArt WHERE IdProdotto = :P AND IdMagazzino = :M"
                                               " AND KLotto = 0 AND Esercizio = 2026")
                                    .arg(QLatin1String(colonna)),
                                {{"P", prodotto}, {"M", magazzino}});
  }
  long double Num(const char* colonna) { return sqlrows::AmountOf(Livello(colonna)); }
  DayNumber Data(const char* colonna) { return sqlrows::DayOf(Livello(colonna)); }

  std::unique_ptr<TDMIBbas> rules;
  std::unique_ptr<TXClientTable> mov;
  std::unique_ptr<TXClientTable> esist;
};

}  // namespace stocktest
