// Commissions: the rate of a line (contract, table by the agent's levels,
// product, agent), the agents of a customer and a date, the area managers.
#include "AccountingFixture.h"
#include "erp/accounting/DMI_BPra.h"
#include "erp/base/CodiciDocumento.h"
#include "framework/data/XClientDataSet.h"

namespace {

using accountingtest::Day;

// Checks the commission module: the rate for up to three agents on a sales line, the choice of
// agent for a customer and date, and the chain of area managers. Livelli and Riga set an agent's
// search levels and rate rows, Agenti loads the agents into a TProvvInfo, Linea describes the
// line, and Calcola returns the three rates. Levels have to be set before Agenti reads them,
// whereas rate rows are looked up at calculation time. The last test replaces the calculation with
// a recorder to see which parameters a document passes on.
class CommissionsTest : public accountingtest::AccountingTest {
 protected:
  // Zone, nation and activity are set here because rate rows and agent assignments are matched
  // against them; the IND activity, for one, decides which agent C0001 gets in
  // AgentOfACustomerAndAtADate.
  void SetUp() override {
    AccountingTest::SetUp();
    if (!company) return;
    pra.reset(CreaDMIBPra(nullptr));
    pra->SetDatabase(company.get());
    // C0001: Italy, zone Z1 (in the chart of accounts the lookup reads).
    Exec(
        "UPDATE PianoConti SET IdNazione = 'IT', IdZona = 'Z1', IdAttivita = 'IND' WHERE IdContoTp = 'CL' AND IdConto = 'C0001'");
  }
  void TearDown() override {
    pra.reset();
    AccountingTest::TearDown();
  }
  // All twelve levels are cleared first, so an agent searches by the levels named in set and by no
  // others. An empty set leaves it without levels, which skips the rate table altogether.
  void Livelli(const char* agente, const QString& set) {
    Exec(QString("UPDATE Agenti SET LivNazione = 0, LivZona = 0, LivCategoria = 0, LivProdotto = 0, LivImporto = 0, "
                 "LivSconto = 0, LivListino = 0, LivDivisa = 0, LivCliente = 0, LivAttivita = 0, LivGruppoPrv = 0, "
                 "LivScontoT = 0 WHERE IdAgente = '%1'")
             .arg(agente));
    if (!set.isEmpty()) Exec(QString("UPDATE Agenti SET %1 WHERE IdAgente = '%2'").arg(set, agente));
  }
  // An empty nation, zone or product leaves that key open in the row. The text in extra supplies
  // four values at once: amount from and to, then discount from and to.
  void Riga(const char* agente, int fascia, const char* data, const char* naz, const char* zona, const char* prodotto,
            double perc, const char* extra = "0, 0, 0, 0") {
    Exec(
        QString(
            "INSERT INTO PercProvvigioni (KPercProvvigioni, IdAgente, Fascia, DataInizioVal, IdNazione, IdZona, "
            "IdCategoriaP, IdProdotto, IdListino, IdDivisa, IdConto, IdAttivita, IdGruppoPrv, ImportoMin, ImportoMax, "
            "ScontoMin, ScontoMax, PercProvvigione) VALUES (%1, '%2', %3, '%4 00:00:00.000', '%5', '%6', '', '%7', '', "
            "'', '', '', '', %8, %9)")
            .arg(++chiave)
            .arg(agente)
            .arg(fascia)
            .arg(data, naz, zona, prodotto, extra)
            .arg(perc));
  }
  // A new TProvvInfo is built on each call. An agent already loaded in one is not read again, so
  // reusing it after Livelli would keep the old levels.
  TProvvInfo Agenti(const QString& a1, const QString& a2, const QString& a3) {
    TProvvInfo info;
    pra->InizializzaProvvAgente(1, a1, info);
    pra->InizializzaProvvAgente(2, a2, info);
    pra->InizializzaProvvAgente(3, a3, info);
    return info;
  }
  TParamCalcoloProvv Linea(DayNumber data = Day(2024, 6, 1)) {
    TParamCalcoloProvv p;
    InitParamCalcoloProvv(p);
    p.Tipo = "CL";
    p.Cliente = "C0001";
    p.Prodotto = "VIT-M6X20";
    p.Divisa = "EUR";
    p.Prezzo = 100;
    p.ImpNN = 100;
    p.Quantita = 1;
    p.DataDoc = data;
    return p;
  }
  std::array<long double, 3> Calcola(const TProvvInfo& info, const TParamCalcoloProvv& p) {
    // Starting from -1 makes a rate the module failed to write visible, since 0 is a valid result.
    std::array<long double, 3> r{-1, -1, -1};
    pra->CalcolaProvvigioni(info, p, r[0], r[1], r[2]);
    return r;
  }

  std::unique_ptr<TDMIBPra> pra;
  int chiave = 100;
};

TEST_P(CommissionsTest, AContractEndsTheSearchForEveryAgent) {
  // The contract covers the whole of 2024, names agent A2 alone and leaves product and customer
  // open; its line gives 8.
  Exec(
      "INSERT INTO ContrattiT (KContrattoT, IdContratto, DsContratto, IdDivisa, DataInizio, DataFine, FlQuantita, FlUtilizzo) "
      "VALUES (10, 'CT10', 'Agente 2', 'EUR', '2024-01-01 00:00:00.000', '2024-12-31 00:00:00.000', 0, 0)");
  Exec(
      "INSERT INTO ContrattiR (KContrattoR, KContrattoT, IdAttivita, IdZona, IdAgente, IdContoTp, IdConto, IdDestinazione) "
      "VALUES (10, 10, '', '', 'A2', '', '', 0)");
  Exec(
      "INSERT INTO ContrattiD (KContrattoD, KContrattoT, IdProdotto, IdCategoriaP, QuantitaMin, IdUm, Prezzo, Sconto1, "
      "Sconto2, Sconto3, Sconto4, Sconto5, Provvigione, ProvvigioneQ) VALUES (10, 10, '', '', 0, 'NR', 0, 0, 0, 0, 0, 0, 8, 0)");
  Livelli("A3", "LivNazione = 1");
  Riga("A3", 2, "2024-01-01", "IT", "", "", 11);
  // A1 and A3 get 0 although both have rate rows that match: once a contract is found for one
  // agent, the table is not searched for the others either.
  const auto r = Calcola(Agenti("A1", "A2", "A3"), Linea());
  EXPECT_EQ(r[0], 0);  // A1 has demo rows, A3 a row of its own: both 0
  EXPECT_EQ(r[1], 8);
  EXPECT_EQ(r[2], 0);
  // Out of the contract's period the table applies again.
  const auto r2 = Calcola(Agenti("A1", "A2", "A3"), Linea(Day(2025, 6, 1)));
  EXPECT_EQ(r2[0], 7.5L);  // Italy, the screws
  EXPECT_EQ(r2[2], 11);    // agent 3 in band 2
}

TEST_P(CommissionsTest, SearchKeysPositionsAndFallbacks) {
  // Nation 1, zone 2, amount 3, product 4: the keys are nation and zone; the
  // product only restricts the rows.
  Livelli("A2", "LivNazione = 1, LivZona = 2, LivImporto = 3, LivProdotto = 4");
  const char* importo = "0, 1000000, 0, 0";
  // This row fits nation and zone best but is for another product, so its 20 must never be
  // returned. If the product did not restrict the rows, it would win over the 9.
  Riga("A2", 2, "2024-01-01", "IT", "Z1", "ALTRO", 20, importo);
  Riga("A2", 2, "2024-01-01", "", "", "", 7, importo);
  Riga("A2", 2, "2024-01-01", "", "Z1", "", 8, importo);
  Riga("A2", 2, "2024-01-01", "IT", "", "VIT-M6X20", 9, importo);
  const TProvvInfo info = Agenti("", "A2", "");
  // With nation at level 1 and zone at level 2, a match on nation (9) beats a match on zone alone
  // (8), and the fully open row (7) comes last. The deletions remove the winner each time to
  // reveal the next. The same info is used throughout, as the rows are not kept in it.
  EXPECT_EQ(Calcola(info, Linea())[1], 9);
  Exec("DELETE FROM PercProvvigioni WHERE PercProvvigione = 9");
  EXPECT_EQ(Calcola(info, Linea())[1], 8);
  Exec("DELETE FROM PercProvvigioni WHERE PercProvvigione = 8");
  EXPECT_EQ(Calcola(info, Linea())[1], 7);
  // An amount out of every range: no row; the product has no commission,
  // so the agent's own 4 %.
  TParamCalcoloProvv fuori = Linea();
  // The rows cover amounts from 0 to 1,000,000, so 2,000,000 matches none of them and the search
  // falls through to the product, then to the agent.
  fuori.ImpNN = 2000000;
  EXPECT_EQ(Calcola(info, fuori)[1], 4);
  Exec("UPDATE Articoli SET Provvigione = 3.5 WHERE IdProdotto = 'VIT-M6X20'");
  EXPECT_EQ(Calcola(info, fuori)[1], 3.5L);
  // An agent without levels: the product's commission, else its own.
  Livelli("A2", "");
  const TProvvInfo senza = Agenti("", "A2", "");
  EXPECT_EQ(Calcola(senza, Linea())[1], 3.5L);
  Exec("UPDATE Articoli SET Provvigione = 0 WHERE IdProdotto = 'VIT-M6X20'");
  EXPECT_EQ(Calcola(senza, Linea())[1], 4);
}

TEST_P(CommissionsTest, ValidityAndDiscountRanges) {
  Livelli("A2", "LivNazione = 1");
  Riga("A2", 2, "2023-01-01", "IT", "", "", 5.1);
  Riga("A2", 2, "2024-01-01", "IT", "", "", 5.2);
  const TProvvInfo info = Agenti("", "A2", "");
  // Both rows match in June 2024, and the one that started later wins. In June 2023 the second has
  // not started, so the first still applies. Where long double is wider than double, 5.2L differs
  // from a widened 5.2, so the rate must come back at full precision.
  EXPECT_EQ(Calcola(info, Linea(Day(2024, 6, 1)))[1], 5.2L);
  EXPECT_EQ(Calcola(info, Linea(Day(2023, 6, 1)))[1], 5.1L);

  // For a negative discount ScontoMin is the upper bound.
  Exec("DELETE FROM PercProvvigioni");
  Livelli("A2", "LivSconto = 1");
  // The range runs from -15 to -5, written with -5 as ScontoMin. A line discount of -10 falls
  // inside and gives 12; -20 and -3 fall outside on either side and give the agent's own 4.
  Riga("A2", 2, "2024-01-01", "", "", "", 12, "0, 0, -5, -15");
  const TProvvInfo sconto = Agenti("", "A2", "");
  struct Caso {
    long double prezzo, sconto, atteso;
  };
  for (const Caso& c : {Caso{100, -10, 12}, Caso{0, -10, 12}, Caso{100, -20, 4}, Caso{0, -3, 4}}) {
    SCOPED_TRACE(double(c.prezzo));
    SCOPED_TRACE(double(c.sconto));
    TParamCalcoloProvv p = Linea();
    p.Prezzo = c.prezzo;  // a zero price counts as 1
    p.ScR1 = c.sconto;
    EXPECT_EQ(Calcola(sconto, p)[1], c.atteso);
  }
}

TEST_P(CommissionsTest, AgentOfACustomerAndAtADate) {
  Exec(
      "INSERT INTO AgentiAttrib (KAgentiAttrib, IdAgente, IdAttivita, IdNazione, IdZona, IdCategoriaP, IdProdotto, Fascia, "
      "DataInizioVal) VALUES (1, 'A3', '', '', '', '', 'VIT-M6X20', 1, '2024-01-01 00:00:00.000'), "
      "(2, 'A2', 'IND', '', '', '', '', 1, '2024-01-01 00:00:00.000')");
  // Both assignments fit: A3 by product, A2 by the customer's activity. The activity takes
  // precedence. Asking for band 2, or for a date before the start of 2024, finds no assignment and
  // returns an empty code.
  EXPECT_EQ(pra->CalcoloIdAgente("C0001", "VIT-M6X20", 0, 1, Day(2024, 6, 1), false), "A2");
  EXPECT_EQ(pra->CalcoloIdAgente("C0001", "VIT-M6X20", 0, 2, Day(2024, 6, 1), false), "");
  EXPECT_EQ(pra->CalcoloIdAgente("C0001", "VIT-M6X20", 0, 1, Day(2023, 6, 1), false), "");

  TParamCtrlAgenteDoc p;
  InitParamCtrlAgenteDoc(p);
  p.IdAgente = "A3";
  // The end date is exclusive: an agent ending on 31 December 2030 is valid up to the 30th. An
  // agent that is not valid, or not known, comes back as an empty code.
  p.DataCTRL = Day(2030, 12, 31);  // A3 ends that day: not valid
  EXPECT_EQ(pra->AssegnaAgenteData(p), "");
  p.DataCTRL = Day(2030, 12, 30);
  EXPECT_EQ(pra->AssegnaAgenteData(p), "A3");
  p.IdAgente = "A1";  // no end date: always valid
  p.DataCTRL = Day(2099, 1, 1);
  EXPECT_EQ(pra->AssegnaAgenteData(p), "A1");
  p.IdAgente = "ZZ";
  EXPECT_EQ(pra->AssegnaAgenteData(p), "");

  // From the customer, the destination's agent when it has one.
  Exec(
      "INSERT INTO Destinazioni (IdContoTp, IdConto, IdDestinazione, RagioneSociale, IdAgente1) VALUES "
      "('CL', 'C0001', 1, 'Magazzino', ''), ('CL', 'C0001', 2, 'Cantiere', 'A2')");
  // The code is emptied so that the agent must come from the customer. The date is still 1 January
  // 2099 from the checks above, so the agents returned here must also be valid on that day.
  p.IdAgente.clear();
  p.IdCliente = "C0001";
  p.TipoAgente = 1;
  // No destination, and a destination whose agent is empty, both give the customer's A1;
  // destination 2 gives its own A2.
  for (const auto& [dest, atteso] : {std::pair{0, "A1"}, {1, "A1"}, {2, "A2"}}) {
    p.IdDestinazione = dest;
    EXPECT_EQ(pra->AssegnaAgenteData(p), atteso) << dest;
  }
  p.TipoAgente = 2;
  p.IdDestinazione = 0;
  EXPECT_EQ(pra->AssegnaAgenteData(p), "");
}

TEST_P(CommissionsTest, LevelsReadOnceAndDiscountKinds) {
  TProvvInfo info;
  pra->InizializzaProvvAgente(1, "A1", info);
  EXPECT_TRUE(info.Agente1.FLValida);
  EXPECT_EQ(info.Agente1.LivNazione, 1);
  EXPECT_EQ(info.Agente1.LivProdotto, 2);
  EXPECT_EQ(info.Agente1.PercProvv, 5);
  Exec("UPDATE Agenti SET LivNazione = 7 WHERE IdAgente = 'A1'");
  // The code is matched without regard to blanks and case, so " a1 " is recognised as the agent
  // already loaded. The level stays 1 although the table now says 7.
  pra->InizializzaProvvAgente(1, " a1 ", info);
  EXPECT_EQ(info.Agente1.LivNazione, 1);
  // An unknown agent keeps its code but is marked as not valid, so a caller has to test FLValida
  // and not whether the code is empty.
  pra->InizializzaProvvAgente(2, "ZZ", info);
  EXPECT_FALSE(info.Agente2.FLValida);
  EXPECT_EQ(info.Agente2.Codice, "ZZ");
  pra->InizializzaProvvAgente(4, "A1", info);  // no fourth agent: nothing changes

  int pag = -1, testa = -1, rigo = -1;
  pra->AgenteTipoSconti("A3", pag, testa, rigo);
  EXPECT_EQ(std::tuple(pag, testa, rigo), std::tuple(0, 0, 1));
  // The line value is still 1 from A3, so the zeros show that an unknown agent resets all three.
  pra->AgenteTipoSconti("ZZ", pag, testa, rigo);
  EXPECT_EQ(std::tuple(pag, testa, rigo), std::tuple(0, 0, 0));
}

TEST_P(CommissionsTest, AreaManagersChain) {
  // The old entry must disappear: the function replaces the list and does not append to it.
  QStringList lista{"vecchia"};
  EXPECT_EQ(pra->CalcoloCapoArea("A1", 4, Day(2026, 6, 15), lista), 0);
  EXPECT_EQ(lista, QStringList({"00;A1;4,00;4,00", "01;A3;2,00;3"}));
  // A chain that loops back stops at level 99.
  Exec(
      "INSERT INTO PercCapoArea (KPercCapoArea, IdAgente, IdAgenteC, PercImponibile, PercProvvigione, DataInizio, DataFine) "
      "VALUES (2, 'A3', 'A1', 100, 5, '2024-01-01 00:00:00.000', '2099-12-31 00:00:00.000')");
  // With A3 reporting back to A1 the chain has no natural end. The entries run from 00 to 100,
  // which makes 101, and the two-digit level grows to three digits in the last one.
  pra->CalcoloCapoArea("A1", 4, Day(2026, 6, 15), lista);
  ASSERT_EQ(lista.size(), 101);
  EXPECT_TRUE(lista.last().startsWith("100;")) << lista.last().toStdString();
  // Out of the period: the agent alone.
  pra->CalcoloCapoArea("A1", 4, Day(2023, 6, 15), lista);
  EXPECT_EQ(lista, QStringList({"00;A1;4,00;4,00"}));
}

// Records what the document rule hands to the line calculation.
class RecordingPra : public TDMIBPra {
 public:
  using TDMIBPra::TDMIBPra;
  // The document rule reaches the calculation through a virtual call, so this override intercepts
  // it and keeps a copy of the parameters. The rates are set to zero so that the caller does not
  // read unset values.
  void CalcolaProvvigioni(const TProvvInfo&, const TParamCalcoloProvv& p, long double& a, long double& b,
                          long double& c) override {
    last = p;
    a = b = c = 0;
  }
  TParamCalcoloProvv last;
};

TEST_P(CommissionsTest, DocumentLineParameters) {
  RecordingPra rec;
  rec.SetDatabase(company.get());
  TXCustomClientDataSet testa, rigo;
  for (const char* f : {"IdClienteTp", "IdCliente", "IdDivisa", "IdListino"})
    testa.FieldDefs().Add(f, ftWideString, 10);
  for (const char* f : {"FlTipoDest", "IdDestinazione"}) testa.FieldDefs().Add(f, ftInteger);
  testa.FieldDefs().Add("DataDocumento", ftDateTime);
  testa.FieldDefs().Add("Sconto1", ftFloat);
  testa.CreateDataSet();
  // Values are matched to fields by position, so they must follow the order in which the FieldDefs
  // were added: four codes, destination type and number, date, discount. The same holds for the
  // line record below.
  testa.AppendRecord({"CL", "C0001", "EUR", "L1", 1, 3, QDateTime(QDate(2026, 6, 15), QTime(0, 0)), -2.5});
  for (const char* f : {"IdProdotto", "IdListino", "IdUm"}) rigo.FieldDefs().Add(f, ftWideString, 20);
  for (const char* f : {"Prezzo", "Quantita", "QuantitaOrd", "FattConvProd", "Sconto1"})
    rigo.FieldDefs().Add(f, ftFloat);
  rigo.FieldDefs().Add("TipoRigo", ftInteger);
  rigo.CreateDataSet();
  rigo.AppendRecord({"VIT-M6X20", "L2", "NR", 10.5, 3, 7, 2, -10, 1});
  TParamCalcolaProvvDoc d{1, &testa, &rigo, 31.5};
  long double a, b, c;
  rec.CalcoloProvvigioniDocumenti(d, TProvvInfo{}, a, b, c);
  // The price list on the line, L2, wins over the header's L1. The quantity stays 3 in spite of a
  // conversion factor of 2, and the discounts of header and line arrive separately, signs
  // unchanged.
  EXPECT_EQ(rec.last.Dest, 3);
  EXPECT_EQ(rec.last.Listino, "L2");
  EXPECT_EQ(rec.last.Quantita, 3);
  EXPECT_EQ(rec.last.ScT1, -2.5L);
  EXPECT_EQ(rec.last.ScR1, -10);
  EXPECT_EQ(rec.last.ImpNN, 31.5L);
  EXPECT_EQ(rec.last.DataDoc, Day(2026, 6, 15));
  // From here just the document type changes; header and line stay the same, so each difference in
  // the recorded parameters is due to the type.
  d.TipoDocumento = tipodoc::kVenditaDettaglio;  // a retail sale: no destination
  rec.CalcoloProvvigioniDocumenti(d, TProvvInfo{}, a, b, c);
  EXPECT_EQ(rec.last.Dest, 0);
  d.TipoDocumento = tipodoc::kOrdineCliente;  // an order: the ordered quantity
  rec.CalcoloProvvigioniDocumenti(d, TProvvInfo{}, a, b, c);
  EXPECT_EQ(rec.last.Quantita, 7);
  d.TipoDocumento = tipodoc::kPackingList;  // the header's price list
  rec.CalcoloProvvigioniDocumenti(d, TProvvInfo{}, a, b, c);
  EXPECT_EQ(rec.last.Listino, "L1");
}

TAVO_INSTANTIATE_BACKENDS(CommissionsTest);

}  // namespace
