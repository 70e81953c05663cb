/*
 * Works out the commission percentages of up to three agents on a document line and resolves which
 * agent a document gets. InizializzaProvvAgente loads an agent's levels into a TProvvInfo;
 * CalcoloProvvigioniDocumenti then turns header and row fields into a TParamCalcoloProvv and hands
 * both to CalcolaProvvigioni. That method tries contracts, then the table search, then the
 * fallbacks, and each stage runs only if the earlier ones left something to fill. Agent lookup is
 * a separate path: CalcoloIdAgente picks a code from the assignment table and AssegnaAgenteData
 * checks it against the agent's end date. The statements all go through Database().
 */
#include "erp/accounting/DMI_BPra.h"

#include <cmath>
#include <optional>
#include <vector>

#include "erp/base/DMI_BBas.h"
#include "erp/base/Prices.h"
#include "erp/base/SqlRowReader.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XDataSet.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XFormatSettings.h"

using namespace sqlrows;

// Set by CreaDMIBPra and cleared by the destructor, so it is null before creation and after
// destruction.
TDMIBPra* DMIBPra = nullptr;

namespace {

// Tests v after rounding to the given number of decimals, so tiny remainders count as zero: with 2
// decimals 0.004 becomes 0 and gives false, 0.006 becomes 1 and gives true.
bool NonZero(long double v, int decimals) { return std::llround(v * std::pow(10.0L, decimals)) != 0; }

// Form used to compare agent codes: outer spaces and case do not count.
QString Norm(const QString& s) { return s.trimmed().toUpper(); }

// One key of the table search: its column and its level.
struct Criterio {
  const char* campo;
  // 1 or more is the position of the column in the search order; 0 or less means the table row
  // must have the column empty.
  int livello;
  QString valore;
};

// Resets validity, levels and default percentage only. Codice, FlCalcola and the discount totals
// keep their values, so the caller must set the code itself.
void PulisciAgente(TAgenteInfo& a) {
  a.FLValida = false;
  a.LivNazione = a.LivZona = a.LivCateg = a.LivProdotto = a.LivImporto = a.LivSconto = 0;
  a.LivListino = a.LivDivisa = a.LivCliente = a.LivAttivita = a.LivGruppoPrv = a.LivScontoT = 0;
  a.PercProvv = 0;
}

}  // namespace

void InitParamCtrlAgenteDoc(TParamCtrlAgenteDoc& p) { p = TParamCtrlAgenteDoc(); }
void InitParamCalcoloProvv(TParamCalcoloProvv& p) { p = TParamCalcoloProvv(); }
void InitInternalParamCalcoloProvv(TInternalParamCalcoloProvv& p) { p = TInternalParamCalcoloProvv(); }

TDMIBPra::TDMIBPra(QObject* owner) : TXDataModule(owner) {
  setObjectName(QStringLiteral("DMIBPra"));
  SetNameRuntime(QStringLiteral("DMIBPra"));
}

TDMIBPra::~TDMIBPra() {
  // The test on this matters when more than one instance exists: destroying another one must not
  // clear the pointer to the current one.
  if (DMIBPra == this) DMIBPra = nullptr;
}

// The pointer is only stored, never deleted here, so the connection must outlive its use by this
// module. Null goes back to the session's connection.
void TDMIBPra::SetDatabase(TXDatabase* db) { database_ = db; }

// The connection is looked up at each call and not cached, so a change of session database takes
// effect at the next statement. Throws XException when neither source gives one, so callers get a
// reference without testing for null.
TXDatabase& TDMIBPra::Database() const {
  TXDatabase* db = database_ ? database_ : BRVSession().GetDatabaseByName(QStringLiteral("GlobalDatabase"));
  if (!db) throw XException(QStringLiteral("Connessione al database della ditta (GlobalDatabase) non trovata!"));
  return *db;
}

TDMIBPra* CreaDMIBPra(QObject* owner) {
  // Creation goes through the class name, not a direct new, so the registry decides which object
  // is built. The global is replaced at each call.
  DMIBPra = XCreaDataModule<TDMIBPra>(QString::fromLatin1(kDMIBPraClassName), owner);
  return DMIBPra;
}

// ---------------------------------------------------------------------------
// Commission of a line

bool TDMIBPra::ProvvigioneContratto(const TParamCalcoloProvv& p, const TInternalParamCalcoloProvv& in,
                                    const QString& agente, long double& provv) {
  // The most specific assignment valid on the date wins; then its first row
  // for the product, else for the category, else a generic one.
  const auto contratto = FirstRow(
      Database(),
      QStringLiteral(
          "SELECT T.KContrattoT, T.FlQuantita FROM ContrattiR R\r\n"
          "INNER JOIN ContrattiT T ON T.KContrattoT = R.KContrattoT\r\n"
          "WHERE (T.IdDivisa = :Divisa OR T.IdDivisa = '') AND T.DataInizio <= :Data AND T.DataFine >= :Data\r\n"
          "AND T.FlUtilizzo = 0\r\n"
          "AND ((R.IdContoTp = :ContoTp AND R.IdConto = :Conto) OR R.IdConto = '')\r\n"
          "AND (R.IdZona = :Zona OR R.IdZona = '') AND (R.IdAttivita = :Attivita OR R.IdAttivita = '')\r\n"
          "AND (R.IdAgente = :Agente OR R.IdAgente = '')\r\n"
          "AND EXISTS (SELECT 1 FROM ContrattiD D WHERE D.KContrattoT = T.KContrattoT\r\n"
          "  AND (D.IdProdotto = :Prodotto OR D.IdProdotto = '') AND (D.IdCategoriaP = :CatP OR D.IdCategoriaP = ''))\r\n"
          "ORDER BY R.IdConto DESC, R.IdZona DESC, R.IdAttivita DESC, R.IdAgente DESC, T.KContrattoT"),
      {{QStringLiteral("Divisa"), TextParam(p.Divisa)},
       {QStringLiteral("Data"), MidnightOf(p.DataDoc)},
       {QStringLiteral("ContoTp"), TextParam(p.Tipo)},
       {QStringLiteral("Conto"), TextParam(p.Cliente)},
       {QStringLiteral("Zona"), TextParam(in.Zona)},
       {QStringLiteral("Attivita"), TextParam(in.Attivita)},
       {QStringLiteral("Agente"), TextParam(agente)},
       {QStringLiteral("Prodotto"), TextParam(p.Prodotto)},
       {QStringLiteral("CatP"), TextParam(in.CategoriaP)}});
  // In the query above each key column holds either the line's value or an empty string, and
  // descending order puts the value first. Customer outranks zone, zone outranks activity,
  // activity outranks agent. The EXISTS drops contracts with no row for the product before the
  // first one is taken.
  if (!contratto) return false;
  // Product outranks category here for the same reason: empty strings sort last. QuantitaMin only
  // orders rows that are otherwise equal, so the one with the smallest minimum comes first.
  const auto riga = FirstRow(Database(),
                             QStringLiteral("SELECT Provvigione, ProvvigioneQ FROM ContrattiD\r\n"
                                            "WHERE KContrattoT = :K AND (IdProdotto = :Prodotto OR IdProdotto = '')\r\n"
                                            "AND (IdCategoriaP = :CatP OR IdCategoriaP = '')\r\n"
                                            "ORDER BY IdProdotto DESC, IdCategoriaP DESC, QuantitaMin, KContrattoD"),
                             {{QStringLiteral("K"), contratto->Int(QStringLiteral("KContrattoT"))},
                              {QStringLiteral("Prodotto"), TextParam(p.Prodotto)},
                              {QStringLiteral("CatP"), TextParam(in.CategoriaP)}});
  if (!riga) return false;
  // Selects the column that holds the percentage: 0 reads Provvigione, 1 reads ProvvigioneQ, and
  // another value gives no contract commission.
  const int flQuantita = contratto->Int(QStringLiteral("FlQuantita"));
  const long double pr = riga->Amount(QStringLiteral("Provvigione"));
  const long double prQ = riga->Amount(QStringLiteral("ProvvigioneQ"));
  // A percentage that rounds to 0.00, or a negative one, counts as no contract, so the caller goes
  // on to the table search instead of fixing the commission at zero.
  if (flQuantita == 0 && NonZero(pr, 2) && pr > 0) {
    provv = pr;
    return true;
  }
  if (flQuantita == 1 && NonZero(prQ, 2) && prQ > 0) {
    provv = prQ;
    return true;
  }
  return false;
}

// The three results are percentages, set to zero first so that an early return leaves defined
// values. Agents are handled through parallel arrays: index i is the same agent in agenti and in
// risultati.
void TDMIBPra::CalcolaProvvigioni(const TProvvInfo& PInfo, const TParamCalcoloProvv& P, long double& Provv1,
                                  long double& Provv2, long double& Provv3) {
  Provv1 = Provv2 = Provv3 = 0;
  // Working copy: the discount totals and FlCalcola are written into the agents below, while the
  // caller's PInfo must stay unchanged.
  TProvvInfo info = PInfo;
  TInternalParamCalcoloProvv interni;
  TAgenteInfo* agenti[3] = {&info.Agente1, &info.Agente2, &info.Agente3};
  long double* risultati[3] = {&Provv1, &Provv2, &Provv3};
  bool qualcuno = false;
  // At least one agent must have both a code and a loaded record; otherwise the results stay 0 and
  // no query is run.
  for (TAgenteInfo* a : agenti) qualcuno = qualcuno || (a->FLValida && !a->Codice.isEmpty());
  if (!qualcuno) return;

  // Product.
  long double provvProdotto = 0;
  // Provisional products live in their own table with the same columns. If the product is not
  // found, category and group stay empty and its commission stays 0, which later makes the
  // fallback move on to the agent's default.
  if (const auto art =
          FirstRow(Database(),
                   QStringLiteral("SELECT IdCategoriaP, IdGruppoPrv, Provvigione FROM %1 WHERE IdProdotto = :P")
                       .arg(P.FlProvvisorio ? QStringLiteral("ArticoliProvv") : QStringLiteral("Articoli")),
                   {{QStringLiteral("P"), TextParam(P.Prodotto)}})) {
    interni.CategoriaP = art->Text(QStringLiteral("IdCategoriaP"));
    interni.GruppoPrv = art->Text(QStringLiteral("IdGruppoPrv"));
    provvProdotto = art->Amount(QStringLiteral("Provvigione"));
  }
  // Customer, then the destination's non-empty values.
  if (const auto cli = FirstRow(
          Database(),
          QStringLiteral("SELECT IdNazione, IdZona, IdAttivita FROM PianoConti WHERE IdContoTp = :T AND IdConto = :C"),
          {{QStringLiteral("T"), TextParam(P.Tipo)}, {QStringLiteral("C"), TextParam(P.Cliente)}})) {
    interni.Nazione = cli->Text(QStringLiteral("IdNazione"));
    interni.Zona = cli->Text(QStringLiteral("IdZona"));
    interni.Attivita = cli->Text(QStringLiteral("IdAttivita"));
  }
  // Only a positive number is a destination. Each key is replaced on its own: a destination with a
  // zone but no nation changes the zone and keeps the customer's nation.
  if (P.Dest > 0) {
    if (const auto d = FirstRow(Database(),
                                QStringLiteral("SELECT IdNazione, IdZona, IdAttivita FROM Destinazioni\r\n"
                                               "WHERE IdContoTp = 'CL' AND IdConto = :C AND IdDestinazione = :D"),
                                {{QStringLiteral("C"), TextParam(P.Cliente)}, {QStringLiteral("D"), P.Dest}})) {
      if (!d->Text(QStringLiteral("IdNazione")).isEmpty()) interni.Nazione = d->Text(QStringLiteral("IdNazione"));
      if (!d->Text(QStringLiteral("IdZona")).isEmpty()) interni.Zona = d->Text(QStringLiteral("IdZona"));
      if (!d->Text(QStringLiteral("IdAttivita")).isEmpty()) interni.Attivita = d->Text(QStringLiteral("IdAttivita"));
    }
  }

  // Contracts end the calculation for every agent.
  for (int i = 0; i < 3; ++i) {
    // Only the code is tested, since a contract does not need the agent's levels. This differs
    // from the table search below, which also requires FLValida.
    if (agenti[i]->Codice.isEmpty()) continue;
    long double pr = 0;
    if (ProvvigioneContratto(P, interni, agenti[i]->Codice, pr)) *risultati[i] = pr;
  }
  for (TAgenteInfo* a : agenti) a->FlCalcola = true;
  // One contract percentage is enough to stop. If agent 1 gets 5 and the others have no contract,
  // the result is 5, 0, 0 and the fallbacks are not applied to agents 2 and 3.
  if (NonZero(Provv1, 2) || NonZero(Provv2, 2) || NonZero(Provv3, 2)) return;

  // Discounts of the line.
  int numR = 5, numT = 5;
  // Sign that discounts are applied with. At -1 a discount of 10 takes 100 to 90; at 1 the same 10
  // takes it to 110, so reductions must then be entered as negative numbers. Without a
  // configuration the sign is 1 and all five discounts count.
  long double segno = 1;
  if (XZT4Config) {
    const auto* c = XZT4Config->GetBBAS01();
    numR = c->FlNumScontiR();
    numT = c->FlNumScontiT();
    segno = c->FlTipoSconti();
  }
  const long double scR[5] = {P.ScR1, P.ScR2, P.ScR3, P.ScR4, P.ScR5};
  const long double scT[5] = {P.ScT1, P.ScT2, P.ScT3, P.ScT4, P.ScT5};
  // A price that is zero to 6 decimals is replaced by 1, because the totals below divide by it.
  // The percentages do not depend on the price, so they still come out right.
  const long double prezzo = NonZero(P.Prezzo, 6) ? P.Prezzo : 1;
  long double nettoR = prezzo;
  // Discounts cascade, each on the price left by the one before. With sign -1, price 100 and row
  // discounts 10 and 5, the net goes 100, 90, 85.5. Those past the configured number count as 0.
  for (int i = 0; i < 5; ++i) {
    const long double s = i < numR ? scR[i] : 0;
    nettoR = nettoR + segno * nettoR * s / 100;
  }
  // The header discounts continue from the row net, not from the full price: a header discount of
  // 10 takes 85.5 to 76.95.
  long double nettoT = nettoR;
  for (int i = 0; i < 5; ++i) {
    const long double s = i < numT ? scT[i] : 0;
    nettoT = nettoT + segno * nettoT * s / 100;
  }
  for (TAgenteInfo* a : agenti) {
    // Multiplying by the sign again gives the totals the same sign as the discounts entered. In
    // the example TotScR is 14.5, TotScG is 23.05 and TotScT is 10, the last measured on the row
    // net.
    a->TotScR = (nettoR - prezzo) / prezzo * 100 * segno;
    a->TotScG = (nettoT - prezzo) / prezzo * 100 * segno;
    // A row discounted by 100 percent leaves a net of 0, and the header part is then 0 instead of
    // a division by zero.
    a->TotScT = nettoR != 0 ? (nettoT - nettoR) / nettoR * 100 * segno : 0;
  }

  // Discount on the price-list price.
  auto suListino = [](const TAgenteInfo* a) { return a->TotScR == 0 && a->LivListino != 0 && a->LivDivisa != 0; };
  // An agent qualifies when the row has no discount of its own and both price list and currency
  // are among its levels. The price is then compared with the list, so a lower price typed by hand
  // counts as a discount. The list is read once for all the agents.
  if ((suListino(agenti[0]) || suListino(agenti[1]) || suListino(agenti[2])) && DMIBbas) {
    TXParamLeggiPrezzoListino lp;
    lp.IdListino = P.Listino;
    lp.IdContoTp = P.Tipo;
    lp.IdConto = P.Cliente;
    lp.IdDestinazione = P.Dest;
    lp.IdProdotto = P.Prodotto;
    lp.IdDivisa = P.Divisa;
    lp.DataTest = P.DataDoc;
    lp.Cambio = 1;
    lp.FlClasse = 1;
    lp.FlTipoRicerca = 1;
    lp.IdUm = P.IdUmDoc;
    lp.FattConv = P.FattConvProd;
    TDatiListino dl;
    dl.Inizializza();
    try {
      DMIBbas->LeggiPrezzoSconti(lp, dl);
    } catch (const XException&) {
      // A failed price reading must not stop the commission: -1 makes the next test fail and the
      // totals keep the values already computed.
      dl.TipoListino = -1;
    }
    // Only this list type replaces the totals, and the price must not be 0 because it is the
    // divisor.
    if (dl.TipoListino == 2 && dl.Prezzo != 0) {
      for (TAgenteInfo* a : agenti) {
        // Tested again for each agent, since one may use the list levels while another does not.
        // Writing one agent's totals does not affect the test on the next.
        if (!suListino(a)) continue;
        // With sign -1, list price 120 and row net 90 the result is (90 - 120) / 120 * 100 * -1 =
        // 25.
        a->TotScR = (nettoR - dl.Prezzo) / dl.Prezzo * 100 * segno;
        a->TotScG = (nettoT - dl.Prezzo) / dl.Prezzo * 100 * segno;
        // With a negative sign, selling above the list gives a negative discount, which is brought
        // to 0: list 100 and net 110 give -10, then 0. With a positive sign the value is kept.
        if (segno < 0 && a->TotScR < 0 && NonZero(a->TotScR, 6)) a->TotScR = 0;
        if (segno < 0 && a->TotScG < 0 && NonZero(a->TotScG, 6)) a->TotScG = 0;
      }
    }
  }

  // Table search: agent 1 in band 1, agents 2 and 3 in band 2.
  for (int i = 0; i < 3; ++i) {
    TAgenteInfo* a = agenti[i];
    if (!a->FLValida || a->Codice.isEmpty() || !a->FlCalcola) continue;
    interni.Fascia = i == 0 ? 1 : 2;
    long double pr = 0;
    // The percentage is copied only when a row is found, so a failed search leaves 0 for the
    // fallbacks.
    if (CercaPercProvvigione(*a, P, pr, interni)) *risultati[i] = pr;
  }
  // Fallbacks.
  for (int i = 0; i < 3; ++i) {
    // A table row found with percentage 0 looks the same as no row here, so it too gives way to
    // the product's commission and then to the agent's default.
    if (agenti[i]->Codice.isEmpty() || NonZero(*risultati[i], 2)) continue;
    if (!P.Prodotto.isEmpty()) *risultati[i] = provvProdotto;
    if (!NonZero(*risultati[i], 2)) *risultati[i] = agenti[i]->PercProvv;
  }
}

// Turns the agent's levels into two things: SQL conditions that narrow the rows, and an ordered
// list of keys that LocalizzaPercProvvigione uses to choose among them. Provv is meaningful only
// when the result is true.
bool TDMIBPra::CercaPercProvvigione(TAgenteInfo& A, const TParamCalcoloProvv& P, long double& Provv,
                                    const TInternalParamCalcoloProvv& I) {
  try {
    long double sconto = 0;
    // The discount compared depends on which levels are active: both use the overall total,
    // LivSconto alone the row total, LivScontoT alone the header total.
    if (A.LivSconto >= 1 && A.LivScontoT >= 1)
      sconto = A.TotScG;
    else if (A.LivSconto > 0)
      sconto = A.TotScR;
    else if (A.LivScontoT > 0)
      sconto = A.TotScT;

    // The position in this array sets only the order of the SQL conditions; the search priority
    // comes from the level. The loops below rely on the first four entries coming before amount
    // and discount.
    const Criterio chiavi[] = {{"IdNazione", A.LivNazione, I.Nazione},      {"IdZona", A.LivZona, I.Zona},
                               {"IdCategoriaP", A.LivCateg, I.CategoriaP},  {"IdProdotto", A.LivProdotto, P.Prodotto},
                               {"IdListino", A.LivListino, P.Listino},      {"IdDivisa", A.LivDivisa, P.Divisa},
                               {"IdConto", A.LivCliente, P.Cliente},        {"IdAttivita", A.LivAttivita, I.Attivita},
                               {"IdGruppoPrv", A.LivGruppoPrv, I.GruppoPrv}};
    // Sized 13 so that levels 1 to 12 index directly; slot 0 is not used. If two columns share a
    // level, the later one takes the slot, though both still filter the rows.
    QString campi[13];
    QString valori[13];
    bool occupata[13] = {};
    QString condizioni;
    QVariantMap params;
    // Adds one column to the conditions. With LivZona = 2 the SQL gets (IdZona = :vIdZona OR
    // IdZona = '') and slot 2 becomes IdZona. Column names are joined into the text because they
    // come from the fixed array; the values are bound. A level above 12 filters but has no slot.
    auto chiave = [&](const Criterio& c) {
      const QString campo = QString::fromLatin1(c.campo);
      if (c.livello >= 1) {
        condizioni += QStringLiteral(" AND (%1 = :v%1 OR %1 = '')").arg(campo);
        params.insert(QStringLiteral("v") + campo, TextParam(c.valore));
        if (c.livello <= 12) {
          campi[c.livello] = campo;
          valori[c.livello] = c.valore;
          occupata[c.livello] = true;
        }
      } else {
        // A column the agent does not use must be empty in the row. Otherwise a percentage meant
        // for one zone could be applied to an agent who does not work by zone.
        condizioni += QStringLiteral(" AND %1 = ''").arg(campo);
      }
    };
    // The fixed order of the conditions: nation, zone, category, product,
    // amount, discount, price list, currency, customer, activity, group.
    for (int i = 0; i < 4; ++i) chiave(chiavi[i]);
    if (A.LivImporto >= 1) {
      condizioni += QStringLiteral(" AND ( ImportoMin <= :Importo AND ImportoMax >= :Importo)");
      // Rounded to cents to match bands that end at cents: 100.004 becomes 100.00 and falls in a
      // band up to 100, not in the gap before one starting at 100.01.
      params.insert(QStringLiteral("Importo"), DecimalText(std::round(P.ImpNN * 100) / 100));
      if (A.LivImporto <= 12) occupata[A.LivImporto] = true;
    } else {
      condizioni += QStringLiteral(" AND (ImportoMin = 0 AND ImportoMax = 0)");
    }
    if (A.LivSconto > 0 || A.LivScontoT > 0) {
      const long double s = std::round(sconto * 100) / 100;
      // For negative discounts the bounds are read the other way round, with ScontoMin nearer to
      // zero: a band from -5 to -10 contains -7 because -5 >= -7 and -10 <= -7.
      if (sconto < 0 && NonZero(sconto, 6))
        condizioni += QStringLiteral(" AND ( ScontoMin >= :Sconto AND ScontoMax <= :Sconto)");
      else
        condizioni += QStringLiteral(" AND ( ScontoMin <= :Sconto AND ScontoMax >= :Sconto)");
      params.insert(QStringLiteral("Sconto"), DecimalText(s));
      for (int liv : {int(A.LivSconto), int(A.LivScontoT)})
        if (liv >= 1 && liv <= 12) occupata[liv] = true;
    } else {
      condizioni += QStringLiteral(" AND (ScontoMin = 0 AND ScontoMax = 0)");
    }
    for (int i = 4; i < 9; ++i) chiave(chiavi[i]);

    // Search keys: positions 1, 2, ... up to the first one without a key.
    QStringList campiRicerca, valoriRicerca;
    // The keys must be consecutive from 1. With columns at levels 1, 2 and 4 only the first two
    // become search keys; the one at 4 still takes part in the SQL conditions.
    for (int pos = 1; pos <= 12 && !campi[pos].isEmpty(); ++pos) {
      campiRicerca << campi[pos];
      valoriRicerca << valori[pos];
    }
    // Nothing to search by. With only an amount or discount level the search goes on with no keys,
    // and the most recent row in the band is taken.
    if (campiRicerca.isEmpty() && A.LivSconto <= 0 && A.LivScontoT <= 0 && A.LivImporto <= 0) return false;

    params.insert(QStringLiteral("Fascia"), I.Fascia);
    params.insert(QStringLiteral("DataDoc"), MidnightOf(P.DataDoc));
    // The newest validity comes first, and the row search relies on this order to prefer recent
    // rows among those with equal keys.
    const QString resto = QStringLiteral(" AND Fascia = :Fascia AND DataInizioVal <= :DataDoc") + condizioni +
                          QStringLiteral(" ORDER BY DataInizioVal DESC");
    // Separate map because the second statement has no :Agente parameter.
    QVariantMap conAgente = params;
    conAgente.insert(QStringLiteral("Agente"), TextParam(A.Codice));
    // The agent's own rows are searched through all their degrees of detail before the general
    // ones, so a generic row of the agent beats a detailed row without agent.
    if (LocalizzaPercProvvigione(QStringLiteral("SELECT * FROM PercProvvigioni WHERE IdAgente = :Agente") + resto,
                                 conAgente, campiRicerca, valoriRicerca, Provv))
      return true;
    return LocalizzaPercProvvigione(QStringLiteral("SELECT * FROM PercProvvigioni WHERE IdAgente = ''") + resto, params,
                                    campiRicerca, valoriRicerca, Provv);
  } catch (const std::exception&) {
    // An error here, a failed query included, is reported as no percentage found, and the caller
    // uses the fallbacks.
    return false;
  }
}

// Reads the candidate rows once and then tries key patterns in memory, from the most detailed to
// the most generic. campi and valori run in parallel, in priority order. Provv is written only on
// success.
bool TDMIBPra::LocalizzaPercProvvigione(const QString& sql, const QVariantMap& params, const QStringList& campi,
                                        const QStringList& valori, long double& Provv) {
  const QList<SqlRow> righe = AllRows(Database(), sql, params);
  if (righe.isEmpty()) return false;
  const int t = int(campi.size());
  // The first row (most recent validity) whose keys equal the values given.
  auto trova = [&](const QStringList& attesi) -> const SqlRow* {
    // The comparison is made on the text of the keys, exactly, so a difference in case that the
    // database might accept is not a match here.
    for (const SqlRow& r : righe) {
      bool ok = true;
      for (int k = 0; k < t && ok; ++k) ok = r.Text(campi[k]) == attesi[k];
      if (ok) return &r;
    }
    return nullptr;
  };
  const SqlRow* trovata = nullptr;
  if (t == 0) {
    // Without keys the conditions have already done all the choosing, so the newest row is taken.
    trovata = &righe.first();
  } else if (t == 1) {
    trovata = trova({valori[0]});
    // With one key the generic row, the one with the column empty, is the only alternative.
    if (!trovata) trovata = trova({QString()});
  } else {
    // Phase 1: the first i keys and the last k keys empty, the others valued.
    for (int i = 0; i < t && !trovata; ++i) {
      // With keys A, B, C the patterns are tried as ABC, AB-, A--, -BC, -B-, --C, where a dash is
      // an empty key. The valued keys are always adjacent, so a row with A and C but no B is not
      // matched.
      for (int k = 0; k < t && !trovata; ++k) {
        // Stops when no valued key would be left: with three keys and i = 1, k = 2 gives 2 > 1.
        if (i + 1 > t - k) break;
        QStringList attesi;
        for (int n = 0; n < t; ++n) attesi << ((n >= i && n < t - k) ? valori[n] : QString());
        trovata = trova(attesi);
      }
    }
    // Phase 2: the first m keys valued, the others empty.
    for (int m = t; m >= 0 && !trovata; --m) {
      // Going down to m = 0 brings in the fully generic row, which phase 1 does not try.
      QStringList attesi;
      for (int n = 0; n < t; ++n) attesi << (n < m ? valori[n] : QString());
      trovata = trova(attesi);
    }
    // Phase 3: one last search with an empty value.
    if (!trovata) {
      QStringList attesi;
      for (int n = 0; n < t; ++n) attesi << QString();
      trovata = trova(attesi);
    }
  }
  if (!trovata) return false;
  Provv = trovata->Amount(QStringLiteral("PercProvvigione"));
  return true;
}

// ---------------------------------------------------------------------------
// Agents of a document

int TDMIBPra::CalcoloCapoArea(const QString& AAgente, long double APerc, DayNumber AData, QStringList& Lista) {
  // Builds the chain level by level in the list itself: it starts with the agent at level 00, and
  // each pass reads the lines of one level and appends their managers at the next. An agent may
  // have several managers, so the chain can branch.
  Lista.clear();
  const QString perc = FormatFloat(QStringLiteral("#.00"), APerc);
  Lista << QStringLiteral("00;%1;%2;%3").arg(AAgente, perc, perc);
  // The limit ends the work even if the managers refer back to each other in a circle. A level
  // without lines just adds nothing.
  for (int livello = 0; livello <= 99; ++livello) {
    // The pass walks a copy because Lista grows inside the loop. The lines added belong to the
    // next level and are picked up by the next pass.
    const QStringList correnti = Lista;
    for (const QString& riga : correnti) {
      bool ok = false;
      // The level is read from the first two characters, which is why it is written below padded
      // with a zero.
      if (riga.left(2).toInt(&ok) != livello || !ok) continue;
      const QStringList parti = riga.mid(3).split(QLatin1Char(';'));
      const QString agente = parti.value(0);
      long double base = 0;
      // The base travels from level to level as text in the line; if it cannot be read it counts
      // as 0.
      if (!TryStrToFloat(parti.value(1).trimmed(), base)) base = 0;
      const QList<SqlRow> capi =
          AllRows(Database(),
                  QStringLiteral("SELECT IdAgenteC, PercImponibile, PercProvvigione FROM PercCapoArea\r\n"
                                 "WHERE IdAgente = :A AND DataInizio <= :D AND DataFine >= :D ORDER BY KPercCapoArea"),
                  {{QStringLiteral("A"), TextParam(agente)}, {QStringLiteral("D"), MidnightOf(AData)}});
      for (const SqlRow& c : capi) {
        // The manager's base is a share of the base below, rounded to cents: 33.33 percent of 10
        // is 3.333, stored as 3.33. The next level starts from the rounded value.
        const long double b = std::round(c.Amount(QStringLiteral("PercImponibile")) * base / 100 * 100) / 100;
        Lista << QStringLiteral("%1;%2;%3;%4")
                     .arg(livello + 1, 2, 10, QLatin1Char('0'))
                     .arg(c.Text(QStringLiteral("IdAgenteC")), FormatFloat(QStringLiteral("#.00"), b),
                          FloatToStr(c.Amount(QStringLiteral("PercProvvigione"))));
      }
    }
  }
  return 0;
}

QString TDMIBPra::CalcoloIdAgente(const QString& AIdCliente, const QString& AIdProdotto, int AIdDestinazione,
                                  int AFascia, DayNumber ADataDoc, bool AFlProvvisorio) {
  // Finds the agent by the keys of product, customer and destination, gathered here as in
  // CalcolaProvvigioni, except that the customer comes from Clienti. Records that are not found
  // leave their keys empty, and these match only assignments that are generic in those columns.
  QString categoria;
  if (const auto art = FirstRow(Database(),
                                QStringLiteral("SELECT IdCategoriaP FROM %1 WHERE IdProdotto = :P")
                                    .arg(AFlProvvisorio ? QStringLiteral("ArticoliProvv") : QStringLiteral("Articoli")),
                                {{QStringLiteral("P"), TextParam(AIdProdotto)}}))
    categoria = art->Text(QStringLiteral("IdCategoriaP"));
  QString nazione, zona, attivita;
  if (const auto c =
          FirstRow(Database(), QStringLiteral("SELECT IdNazione, IdZona, IdAttivita FROM Clienti WHERE IdConto = :C"),
                   {{QStringLiteral("C"), TextParam(AIdCliente)}})) {
    nazione = c->Text(QStringLiteral("IdNazione"));
    zona = c->Text(QStringLiteral("IdZona"));
    attivita = c->Text(QStringLiteral("IdAttivita"));
  }
  if (AIdDestinazione > 0) {
    if (const auto d =
            FirstRow(Database(),
                     QStringLiteral("SELECT IdNazione, IdZona, IdAttivita FROM Destinazioni\r\n"
                                    "WHERE IdContoTp = 'CL' AND IdConto = :C AND IdDestinazione = :D"),
                     {{QStringLiteral("C"), TextParam(AIdCliente)}, {QStringLiteral("D"), AIdDestinazione}})) {
      if (!d->Text(QStringLiteral("IdNazione")).isEmpty()) nazione = d->Text(QStringLiteral("IdNazione"));
      if (!d->Text(QStringLiteral("IdZona")).isEmpty()) zona = d->Text(QStringLiteral("IdZona"));
      if (!d->Text(QStringLiteral("IdAttivita")).isEmpty()) attivita = d->Text(QStringLiteral("IdAttivita"));
    }
  }
  // The sort order is the priority: activity, nation, zone, category, product. An assignment for
  // the activity alone therefore beats one for the product alone. The start date comes last and
  // decides only between rows with equal keys.
  const auto r = FirstRow(
      Database(),
      QStringLiteral("SELECT IdAgente FROM AgentiAttrib\r\n"
                     "WHERE (IdAttivita = :Att OR IdAttivita = '') AND (IdNazione = :Naz OR IdNazione = '')\r\n"
                     "AND (IdZona = :Zona OR IdZona = '') AND (IdCategoriaP = :Cat OR IdCategoriaP = '')\r\n"
                     "AND (IdProdotto = :Prod OR IdProdotto = '') AND Fascia = :Fascia AND DataInizioVal <= :Data\r\n"
                     "ORDER BY IdAttivita DESC, IdNazione DESC, IdZona DESC, IdCategoriaP DESC, IdProdotto DESC,\r\n"
                     "DataInizioVal DESC"),
      {{QStringLiteral("Att"), TextParam(attivita)},
       {QStringLiteral("Naz"), TextParam(nazione)},
       {QStringLiteral("Zona"), TextParam(zona)},
       {QStringLiteral("Cat"), TextParam(categoria)},
       {QStringLiteral("Prod"), TextParam(AIdProdotto)},
       {QStringLiteral("Fascia"), AFascia},
       {QStringLiteral("Data"), MidnightOf(ADataDoc)}});
  if (!r) return {};
  // Only agent and date are filled in, so AssegnaAgenteData skips its search by customer and just
  // checks that the agent exists and is still active.
  TParamCtrlAgenteDoc p;
  p.IdAgente = r->Text(QStringLiteral("IdAgente"));
  p.DataCTRL = ADataDoc;
  return AssegnaAgenteData(p);
}

// The flags are zeroed first, so an agent without a record gives three zeros and not the caller's
// old values.
void TDMIBPra::AgenteTipoSconti(const QString& AIdAgente, int& FlScontoPag, int& FlScontiTesta, int& FlScontiRigo) {
  FlScontoPag = FlScontiTesta = FlScontiRigo = 0;
  if (const auto a = FirstRow(
          Database(), QStringLiteral("SELECT FlScontoPag, FlScontiTesta, FlScontiRigo FROM Agenti WHERE IdAgente = :A"),
          {{QStringLiteral("A"), TextParam(AIdAgente)}})) {
    FlScontoPag = a->Int(QStringLiteral("FlScontoPag"));
    FlScontiTesta = a->Int(QStringLiteral("FlScontiTesta"));
    FlScontiRigo = a->Int(QStringLiteral("FlScontiRigo"));
  }
}

// A code already given is kept; an empty one is taken from the customer and then from the
// destination. Either way it must pass the check on the agent's record, and an empty result means
// no usable agent.
QString TDMIBPra::AssegnaAgenteData(const TParamCtrlAgenteDoc& P) {
  QString risultato = P.IdAgente;
  // A column name cannot be a bound parameter, so it is chosen between two fixed names. Types
  // other than 1 and 2 do not reach the query, because of the next test.
  const QString colonna = P.TipoAgente == 2 ? QStringLiteral("IdAgente2") : QStringLiteral("IdAgente1");
  if (risultato.isEmpty() && !P.IdCliente.isEmpty() && (P.TipoAgente == 1 || P.TipoAgente == 2)) {
    if (const auto c = FirstRow(Database(), QStringLiteral("SELECT %1 FROM Clienti WHERE IdConto = :C").arg(colonna),
                                {{QStringLiteral("C"), TextParam(P.IdCliente)}}))
      risultato = c->Text(colonna);
    if (P.IdDestinazione != 0) {
      if (const auto d =
              FirstRow(Database(),
                       QStringLiteral("SELECT %1 FROM Destinazioni WHERE IdContoTp = 'CL' AND IdConto = :C\r\n"
                                      "AND IdDestinazione = :D")
                           .arg(colonna),
                       {{QStringLiteral("C"), TextParam(P.IdCliente)}, {QStringLiteral("D"), P.IdDestinazione}})) {
        // A destination without an agent of its own leaves the customer's.
        if (!d->Text(colonna).isEmpty()) risultato = d->Text(colonna);
      }
    }
  }
  if (!risultato.isEmpty()) {
    const auto a = FirstRow(Database(), QStringLiteral("SELECT DataTermine FROM Agenti WHERE IdAgente = :A"),
                            {{QStringLiteral("A"), TextParam(risultato)}});
    if (!a) return {};
    const DayNumber termine = a->Day(QStringLiteral("DataTermine"));
    // The end day itself is already excluded: end 100 and date 100.5 both floor to 100 and give no
    // agent, while date 99.5 still keeps it. A zero on either side means no date to compare, and
    // the agent is accepted.
    if (termine > 0 && P.DataCTRL > 0 && std::floor(termine) <= std::floor(P.DataCTRL)) return {};
  }
  return risultato;
}

// Loads an agent's levels and default percentage into one of the three places of ProvvInfo.
// Numbers other than 1, 2 and 3 are ignored.
void TDMIBPra::InizializzaProvvAgente(int ANumAgente, const QString& AIdAgente, TProvvInfo& ProvvInfo) {
  TAgenteInfo* a = ANumAgente == 1   ? &ProvvInfo.Agente1
                   : ANumAgente == 2 ? &ProvvInfo.Agente2
                   : ANumAgente == 3 ? &ProvvInfo.Agente3
                                     : nullptr;
  // The same code is not read again, which saves a query for each line of a document. A change to
  // the agent's record is therefore not seen until the place receives a different code.
  if (!a || Norm(a->Codice) == Norm(AIdAgente)) return;
  PulisciAgente(*a);
  // Stored before the record is read, so a code without a record is remembered too, with FLValida
  // false and levels at 0.
  a->Codice = AIdAgente;
  if (AIdAgente.isEmpty()) return;
  const auto r =
      FirstRow(Database(),
               QStringLiteral("SELECT LivNazione, LivZona, LivCategoria, LivProdotto, LivImporto, LivSconto,\r\n"
                              "LivListino, LivDivisa, LivCliente, LivAttivita, LivGruppoPrv, LivScontoT,\r\n"
                              "PercProvvigione FROM Agenti WHERE IdAgente = :A"),
               {{QStringLiteral("A"), TextParam(AIdAgente)}});
  if (!r) return;
  a->LivNazione = qint16(r->Int(QStringLiteral("LivNazione")));
  a->LivZona = qint16(r->Int(QStringLiteral("LivZona")));
  a->LivCateg = qint16(r->Int(QStringLiteral("LivCategoria")));
  a->LivProdotto = qint16(r->Int(QStringLiteral("LivProdotto")));
  a->LivImporto = qint16(r->Int(QStringLiteral("LivImporto")));
  a->LivSconto = qint16(r->Int(QStringLiteral("LivSconto")));
  a->LivListino = qint16(r->Int(QStringLiteral("LivListino")));
  a->LivDivisa = qint16(r->Int(QStringLiteral("LivDivisa")));
  a->LivCliente = qint16(r->Int(QStringLiteral("LivCliente")));
  a->LivAttivita = qint16(r->Int(QStringLiteral("LivAttivita")));
  a->LivGruppoPrv = qint16(r->Int(QStringLiteral("LivGruppoPrv")));
  a->LivScontoT = qint16(r->Int(QStringLiteral("LivScontoT")));
  a->PercProvv = r->Amount(QStringLiteral("PercProvvigione"));
  // Set last, once the levels are filled in: the table search relies on this flag to know that
  // they come from a real record.
  a->FLValida = true;
}

// Adapts a document line to CalcolaProvvigioni. It reads the two datasets as they are positioned
// and does not move them, so the caller must already be on the right line.
void TDMIBPra::CalcoloProvvigioniDocumenti(const TParamCalcolaProvvDoc& D, const TProvvInfo& PInfo, long double& Provv1,
                                           long double& Provv2, long double& Provv3) {
  TDataSet* t = D.DsTestaDoc;
  TDataSet* r = D.DsRigheDoc;
  // A missing dataset, a missing field and a null value all count as 0, so document types with
  // fewer fields can use the same code.
  auto amount = [](TDataSet* ds, const QString& name) -> long double {
    const TXField* f = ds ? ds->FindField(name) : nullptr;
    return f && !f->IsNull() ? f->AsFloat() : 0;
  };
  const int tipo = D.TipoDocumento;
  // The destination counts only when the header's FlTipoDest is 1, and not for type 6. With 0 the
  // customer's own nation, zone and activity are used.
  const int dest = (tipo != 6 && InteroCampo(t, QStringLiteral("FlTipoDest")) == 1)
                       ? InteroCampo(t, QStringLiteral("IdDestinazione"))
                       : 0;
  QString listino = TestoCampo(t, QStringLiteral("IdListino"));
  // These types carry the price list on the row. The row's value replaces the header's even when
  // it is empty.
  if (tipo == 0 || tipo == 1 || tipo == 2 || tipo == 4 || tipo == 6 || tipo == 101)
    listino = TestoCampo(r, QStringLiteral("IdListino"));
  TParamCalcoloProvv p;
  InitParamCalcoloProvv(p);
  p.Tipo = TestoCampo(t, QStringLiteral("IdClienteTp"));
  p.Cliente = TestoCampo(t, QStringLiteral("IdCliente"));
  p.Dest = dest;
  p.Prodotto = TestoCampo(r, QStringLiteral("IdProdotto"));
  p.Listino = listino;
  p.Divisa = TestoCampo(t, QStringLiteral("IdDivisa"));
  long double* scT[5] = {&p.ScT1, &p.ScT2, &p.ScT3, &p.ScT4, &p.ScT5};
  long double* scR[5] = {&p.ScR1, &p.ScR2, &p.ScR3, &p.ScR4, &p.ScR5};
  // Header and row use the same field names, Sconto1 to Sconto5; the dataset tells them apart.
  for (int i = 0; i < 5; ++i) {
    *scT[i] = amount(t, QStringLiteral("Sconto%1").arg(i + 1));
    *scR[i] = amount(r, QStringLiteral("Sconto%1").arg(i + 1));
  }
  p.Prezzo = amount(r, QStringLiteral("Prezzo"));
  // The line amount comes from the caller, not from price and quantity, and is the one compared
  // with the amount bands.
  p.ImpNN = D.ControValore;
  p.Quantita = (tipo == 2 || tipo == 4 || tipo == 101) ? amount(r, QStringLiteral("QuantitaOrd"))
                                                       : amount(r, QStringLiteral("Quantita"));
  p.DataDoc = FieldDay(t, QStringLiteral("DataDocumento"));
  p.IdUmDoc = TestoCampo(r, QStringLiteral("IdUm"));
  p.FattConvProd = tipo == 101 ? 1 : amount(r, QStringLiteral("FattConvProd"));
  // Decides which product table CalcolaProvvigioni reads. Without the base module the line is
  // treated as not provisional.
  p.FlProvvisorio = DMIBbas && DMIBbas->IsTipoRigoProvvisorio(tipo, InteroCampo(r, QStringLiteral("TipoRigo")));
  CalcolaProvvigioni(PInfo, p, Provv1, Provv2, Provv3);
}
