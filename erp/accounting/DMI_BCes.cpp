/*
 * Keeps the running totals of the fixed-asset cards and answers the questions put to them:
 * disposal state, movement checks, fiscal revaluations and sale proposals. AggiornaTotaliSchede
 * turns each movement into additions to a card-and-year totals row and updates the card with it;
 * CalcolaTotali later sums those rows, and the sale methods start from its result. The revaluation
 * methods instead reread the movements and gather twenty totals per card, which the sale methods
 * take off the plain totals. In these arrays index k holds total k+1, so index 10 is Totale11. The
 * queries run on Database(), except in the posting, which uses the connection found for its totals
 * dataset.
 */
#include "erp/accounting/AccountingMessages.h"
#include "erp/accounting/DMI_BCes.h"

#include <cmath>

#include "erp/accounting/AccountingHelpers.h"
#include "erp/accounting/DMI_BCge.h"
#include "erp/base/DMI_BBas.h"
#include "erp/accounting/RunningTotals.h"
#include "erp/base/Amounts.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/ModuleConnection.h"
#include "erp/base/SqlRowReader.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"

using namespace sqlrows;
using accountinghelpers::DecValori;

// Set by CreaDMIBCes and cleared by the destructor of the instance it points to, so it is null
// outside that span.
TDMIBCes* DMIBCes = nullptr;

namespace {

// Compares at the decimals given by DecValori, because sums of long double can leave residues that
// an exact test against 0 would take for real amounts.
bool ZeroValuta(long double v) { return ConfrontaValori(DecValori(), v, 0) == 0; }

// Two-digit column suffix: 3 gives "03", as in Totale03 and FlTotale03.
QString Due(int k) { return QStringLiteral("%1").arg(k, 2, 10, QLatin1Char('0')); }

// Throws on a null dataset, naming it in the message, and opens a closed one; an open dataset
// keeps its current record.
void RichiediAperto(TDataSet* ds, const char* nome) {
  if (!ds) throw XException(QStringLiteral("Dataset <%1> non assegnato").arg(QLatin1String(nome)));
  if (!ds->Active()) ds->Open();
}

// The causal classes whose statutory amount is always ImportoC.
bool ImportoCSempre(int classe) { return classe == 3 || classe == 4 || classe == 5 || classe == 9; }

}  // namespace

// Builds the lookups and the client table closed over their tables, with the module as their
// parent.
TDMIBCes::TDMIBCes(QObject* owner) : TXDataModule(owner) {
  setObjectName(QStringLiteral("DMIBCes"));
  SetNameRuntime(QStringLiteral("DMIBCes"));
  auto lookup = [this](const char* name, const char* table) { return moduleconnection::Lookup(this, name, table); };
  lkCausaliCespiti = lookup("lkCausaliCespiti", "CausaliCespiti");
  lkCategorieFisc = lookup("lkCategorieFisc", "CategorieFisc");
  lkCategorieGest = lookup("lkCategorieGest", "CategorieGest");
  lkCfgTotaliSchede = lookup("lkCfgTotaliSchede", "CfgTotaliSchede");
  lkSchedeCespiti = lookup("lkSchedeCespiti", "SchedeCespiti");
  lkProtCespiti = lookup("lkProtCespiti", "ProtCespiti");
  lkMovCespiti = lookup("lkMovCespiti", "MovCespiti");
  lkTotCespiti = lookup("lkTotCespiti", "TotaliCespiti");
  tProtCespiti = moduleconnection::Client(this, "tProtCespiti", "ProtCespiti", "Esercizio = -1");
  // Comes last because BindDatasets works on the datasets of this module, which must exist by
  // then.
  SetDatabase(nullptr);
}

// Clears the global only when it points here, so destroying a second instance does not disconnect
// the one in use.
TDMIBCes::~TDMIBCes() {
  if (DMIBCes == this) DMIBCes = nullptr;
}

// Stores the connection for the direct queries and rebinds the datasets to it, so both kinds of
// access stay on the same database.
void TDMIBCes::SetDatabase(TXDatabase* db) {
  database_ = db;
  moduleconnection::BindDatasets(this, db);
}

// Resolved at each call, so a connection changed through SetDatabase takes effect on the next
// query.
TXDatabase& TDMIBCes::Database() const { return moduleconnection::Resolve(database_); }

void TDMIBCes::Avviso(const QString& testo) const { MostraMessaggio(testo, mtWarning, {mbOK}); }

// Points the global at the new instance; one created earlier is not destroyed here and stays with
// its owner.
TDMIBCes* CreaDMIBCes(QObject* owner) {
  DMIBCes = XCreaDataModule<TDMIBCes>(QString::fromLatin1(kDMIBCesClassName), owner);
  return DMIBCes;
}

// ---------------------------------------------------------------------------
// Totals of the cards

long double TDMIBCes::TotaleCausaleScheda(int IdScheda, const QString& IdCausale) {
  // Sums over all years of the card. CalcoloVendita relies on this, since its revaluation and
  // super amounts are not limited to the years it is given.
  const auto r =
      FirstRowValues(Database(),
                     QStringLiteral("SELECT SUM( Importo ) AS Importo FROM MovCespiti WHERE IdScheda = :S AND "
                                    "IdCausale = :C"),
                     {{QStringLiteral("S"), IdScheda}, {QStringLiteral("C"), TextParam(IdCausale)}});
  return r ? AmountOf((*r)[0]) : 0;
}

int TDMIBCes::CalcolaUltimoEsercizioCausale(int IdScheda, const QString& IdCausale) {
  // The latest year in which the card has a movement with this causal; 0 when it has none.
  const auto r =
      FirstRowValues(Database(),
                     QStringLiteral("SELECT MAX( Esercizio ) AS Esercizio FROM MovCespiti WHERE IdScheda = :S "
                                    "AND IdCausale = :C"),
                     {{QStringLiteral("S"), IdScheda}, {QStringLiteral("C"), TextParam(IdCausale)}});
  return r ? IntOf((*r)[0]) : 0;
}

// Posts the current DsMovCes record to totals and card, or takes it back when FlStorno is set.
// DsCausali and DsSchede are moved to the movement's causal and card. Errors raised as XException
// end in a warning and false.
bool TDMIBCes::AggiornaTotaliSchede(bool FlStorno, TDataSet* DsMovCes, TDataSet* DsCausali, TDataSet* DsTotali,
                                    TDataSet* DsSchede) {
  try {
    RichiediAperto(DsMovCes, "DsMovCes");
    RichiediAperto(DsCausali, "DsCausali");
    RichiediAperto(DsSchede, "DsSchede");
    const QString causale = TestoCampo(DsMovCes, QStringLiteral("IdCausale"));
    const int scheda = InteroCampo(DsMovCes, QStringLiteral("IdScheda"));
    const int esercizio = InteroCampo(DsMovCes, QStringLiteral("Esercizio"));
    if (!DsCausali->Locate(QStringLiteral("IdCausale"), causale))
      throw XException(QStringLiteral("Causale movimento <") + causale + QStringLiteral("> non trovata!"));
    if (!DsSchede->Locate(QStringLiteral("IdScheda"), scheda))
      throw XException(accountingmsg::ErroreLetturaScheda(scheda));

    const int classe = InteroCampo(DsCausali, QStringLiteral("FlClasse"));
    const int tipoTotali = InteroCampo(DsCausali, QStringLiteral("FlTipoTotali"));
    const long double importo = AmountOf(DsMovCes->FieldByName(QStringLiteral("Importo"))->AsVariant());
    const long double importoC = AmountOf(DsMovCes->FieldByName(QStringLiteral("ImportoC"))->AsVariant());
    // Classes 3, 4, 5 and 9 take ImportoC even when it is zero; the others fall back to Importo.
    // With Importo 1000 and ImportoC 0, class 1 gives 1000 and class 3 gives 0.
    const long double civilistico = ImportoCSempre(classe) || !ZeroValuta(importoC) ? importoC : importo;

    // Finds the table and connection behind DsTotali; the rest of the posting uses these, so that
    // the update and the reads that follow it see the same data.
    const runningtotals::TTabellaTotali t =
        runningtotals::TabellaDi(DsTotali, QStringLiteral("TotaliCespiti"), Database());
    TXDatabase& db = *t.db;
    // The forty additions of the card and year, unrounded, as one statement.
    runningtotals::TSommaRiga riga(t.tabella);
    riga.Chiave(QStringLiteral("IdScheda"), scheda).Chiave(QStringLiteral("Esercizio"), esercizio);
    for (int k = 1; k <= 20; ++k) {
      const int segno = InteroCampo(DsCausali, QStringLiteral("FlTotale") + Due(k));
      // FlTotaleNN is the multiplier of the amount and a reversal flips it: with -1 an amount of
      // 500 adds -500 to the total, and its reversal adds 500 back.
      const int peso = segno == 0 ? 0 : FlStorno ? -segno : segno;
      // FlTipoTotali 0 feeds both sets of columns, 1 only the plain ones and 2 only those ending
      // in C. An excluded column still receives a zero addition.
      riga.Somma(QStringLiteral("Totale") + Due(k), tipoTotali == 0 || tipoTotali == 1 ? importo * peso : 0.0L);
      riga.Somma(QStringLiteral("Totale") + Due(k) + QLatin1Char('C'),
                 tipoTotali == 0 || tipoTotali == 2 ? civilistico * peso : 0.0L);
    }

    // Totals and card change together: the card is posted inside this block, so neither is kept
    // without the other.
    const bool ok = runningtotals::TuttoONiente(db, [&] {
      riga.Aggiungi(db);
      DsSchede->Edit();
      if (InteroCampo(DsCausali, QStringLiteral("FlDataInizio")) == 1) {
        // Pairs of card field and movement field. The names differ for the supplier, which the
        // movement holds as IdConto and IdContoTp.
        for (const auto& [carta, movimento] :
             {std::pair{"DataInizioAmm", "DataInizioAmm"}, std::pair{"IdFornitoreTp", "IdContoTp"},
              std::pair{"IdFornitore", "IdConto"}}) {
          TXField* f = DsSchede->FieldByName(QLatin1StringView(carta));
          // A reversal empties the fields instead of restoring earlier values, since the card
          // keeps no previous ones.
          if (FlStorno)
            f->Clear();
          else
            f->SetAsVariant(DsMovCes->FieldByName(QLatin1StringView(movimento))->AsVariant());
        }
      }
      if (InteroCampo(DsCausali, QStringLiteral("FlDataCessione")) == 1) {
        if (FlStorno) {
          DsSchede->FieldByName(QStringLiteral("DataCessione"))->Clear();
          // State 0 is that of a card not disposed of; LeggiStatoCespite reads it without looking
          // at the disposal date.
          DsSchede->FieldByName(QStringLiteral("FlStato"))->SetAsInteger(0);
        } else {
          DsSchede->FieldByName(QStringLiteral("DataCessione"))
              ->SetAsVariant(DsMovCes->FieldByName(QStringLiteral("DataMovimento"))->AsVariant());
          // Class 6 leaves state 2, any other class with this flag state 1.
          // ControllaCausaleMovimentoCespite reads both back to refuse a second disposal.
          DsSchede->FieldByName(QStringLiteral("FlStato"))->SetAsInteger(classe == 6 ? 2 : 1);
        }
      }
      const auto* bces = XZT4Config ? XZT4Config->GetBCES01() : nullptr;
      // Only the two configured depreciation causals move the card's depreciation year and
      // counter. Without a configuration this step is skipped, and the empty test keeps a blank
      // causal from matching a blank option.
      const bool ammortamento =
          bces && !causale.isEmpty() && (causale == bces->IdCausAmmOrd() || causale == bces->IdCausAmmRid());
      if (ammortamento) {
        const int tipoAmm = InteroCampo(DsSchede, QStringLiteral("FlTipoAmm"));
        const int anticipati = InteroCampo(DsSchede, QStringLiteral("NumEserciziAnt"));
        const bool usato = InteroCampo(DsSchede, QStringLiteral("FlBeneUsato")) == 1;
        if (!FlStorno) {
          DsSchede->FieldByName(QStringLiteral("EsercizioAmmFis"))->SetAsInteger(esercizio);
          // The counter stops at 3 for new assets and at 1 for used ones, the same limits at which
          // ControllaCausaleMovimentoCespite refuses the accelerated causal.
          if (tipoAmm == 1 && ((!usato && anticipati < 3) || (usato && anticipati < 1)))
            DsSchede->FieldByName(QStringLiteral("NumEserciziAnt"))->SetAsInteger(anticipati + 1);
        } else {
          const int ultimo = InteroCampo(DsSchede, QStringLiteral("EsercizioAmmFis"));
          if (ultimo != 0) {
            // The year before the last depreciated one comes from the chain in ProtContabili
            // rather than from a subtraction, so years need not be consecutive numbers. A missing
            // row gives 0, meaning no previous year.
            const auto prec =
                FirstRowValues(db, QStringLiteral("SELECT EsercizioPrec FROM ProtContabili WHERE Esercizio = :E"),
                               {{QStringLiteral("E"), ultimo}});
            const int precedente = prec ? IntOf((*prec)[0]) : 0;
            // Reads the stored total, not the dataset. It must run after riga.Aggiungi, so that
            // the reversal being posted is already counted.
            auto totale05 = [&](int anno) {
              const auto r = FirstRowValues(
                  db, QStringLiteral("SELECT Totale05 FROM %1 WHERE IdScheda = :S AND Esercizio = :E").arg(t.tabella),
                  {{QStringLiteral("S"), scheda}, {QStringLiteral("E"), anno}});
              return r && !ZeroValuta(AmountOf((*r)[0]));
            };
            // The card steps back to the previous year if Totale05 is still non-zero in the
            // movement's year or in that previous year; otherwise it returns to 0, never
            // depreciated. With 2022 reversed to zero and 2021 still holding 300, EsercizioAmmFis
            // becomes 2021.
            const bool conAmmortamento = totale05(esercizio) || (precedente != 0 && totale05(precedente));
            DsSchede->FieldByName(QStringLiteral("EsercizioAmmFis"))->SetAsInteger(conAmmortamento ? precedente : 0);
          }
          if (tipoAmm == 1 && anticipati > 0)
            DsSchede->FieldByName(QStringLiteral("NumEserciziAnt"))->SetAsInteger(anticipati - 1);
        }
      }
      DsSchede->Post();
      return true;
    });
    if (!ok) return false;
    // The additions went straight to the table, so the row held by DsTotali is read again to show
    // the new values.
    runningtotals::RileggiRiga(DsTotali, QStringLiteral("IdScheda;Esercizio"), {scheda, esercizio});
    return true;
  } catch (const XException& e) {
    Avviso(e.Message());
    return false;
  }
}

// Sums the twenty totals of a card between two years, both included. TipoCalcolo 1 reads the
// columns ending in C, any other value the plain ones. False means the card has no totals row in
// the range.
bool TDMIBCes::CalcolaTotali(int Scheda, int EsercizioDa, int EsercizioA, int TipoCalcolo, TXTotaliCespiti& Totali) {
  // Cleared before the query because CalcoloValoreCessione and CalcoloVendita ignore the result
  // and count on zeros when there are no rows.
  Totali.fill(0);
  QStringList somme;
  for (int k = 1; k <= 20; ++k)
    somme << QStringLiteral("SUM( Totale%1%2 ) AS T%1").arg(Due(k), TipoCalcolo == 1 ? QStringLiteral("C") : QString());
  // An aggregate without GROUP BY returns one row even when nothing matches, with null sums;
  // COUNT(*) tells that case from totals that are really zero.
  const auto r = FirstRowValues(
      Database(),
      QStringLiteral("SELECT COUNT(*) AS Righe, ") + somme.join(QStringLiteral(", ")) +
          QStringLiteral(" FROM TotaliCespiti WHERE IdScheda = :S AND Esercizio >= :Da AND "
                         "Esercizio <= :A"),
      {{QStringLiteral("S"), Scheda}, {QStringLiteral("Da"), EsercizioDa}, {QStringLiteral("A"), EsercizioA}});
  if (!r || IntOf((*r)[0]) == 0) return false;
  // Column 0 is the row count, so total k+1 sits in column k+1 and goes to index k.
  for (int k = 0; k < 20; ++k) Totali[size_t(k)] = AmountOf((*r)[k + 1]);
  return true;
}

// ---------------------------------------------------------------------------
// Years, book, state, checks

int TDMIBCes::LeggiEsercizioBase() {
  // The earliest year whose book has no print date; 0 when every year has been printed or there
  // are none.
  const auto r =
      FirstRowValues(Database(), QStringLiteral("SELECT Esercizio FROM ProtCespiti WHERE DataStampaLibro IS NULL "
                                                "ORDER BY Esercizio"));
  return r ? IntOf((*r)[0]) : 0;
}

// Returns the latest print date of the book with its year. Both outputs are zero when no year has
// a date after 1 January 1900; null dates fail the comparison too.
void TDMIBCes::CalcoloDataLibro(DayNumber& DataStampa, int& Esercizio) {
  DataStampa = 0;
  Esercizio = 0;
  // A bound date, not a text: stored date forms do not compare as text.
  const auto r =
      FirstRow(Database(),
               QStringLiteral("SELECT Esercizio, DataStampaLibro FROM ProtCespiti WHERE DataStampaLibro > :D ORDER "
                              "BY DataStampaLibro DESC"),
               {{QStringLiteral("D"), QDateTime(QDate(1900, 1, 1), QTime(0, 0))}});
  if (!r) return;
  Esercizio = r->Int(QStringLiteral("Esercizio"));
  DataStampa = r->Day(QStringLiteral("DataStampaLibro"));
}

// An unknown causal also gives 0, so the caller cannot tell it from a causal of class 0.
int TDMIBCes::TestClasseCausale(const QString& IdCausale) {
  const auto r = FirstRowValues(Database(), QStringLiteral("SELECT FlClasse FROM CausaliCespiti WHERE IdCausale = :C"),
                                {{QStringLiteral("C"), TextParam(IdCausale)}});
  return r ? IntOf((*r)[0]) : 0;
}

// Gives the card's state as seen from year EseCorr. On false a warning has been shown and Stato is
// left as it was.
bool TDMIBCes::LeggiStatoCespite(int EseCorr, int IdScheda, int& Stato) {
  const auto r =
      FirstRow(Database(), QStringLiteral("SELECT FlStato, DataCessione FROM SchedeCespiti WHERE IdScheda = :S"),
               {{QStringLiteral("S"), IdScheda}});
  if (!r) {
    Avviso(accountingmsg::SchedaNonTrovata(IdScheda));
    return false;
  }
  const int flStato = r->Int(QStringLiteral("FlStato"));
  switch (flStato) {
    case 0: Stato = 0; return true;
    case 3: Stato = 2; return true;
    case 1:
    case 2: {
      const DayNumber cessione = r->Day(QStringLiteral("DataCessione"));
      TDatiProtCont dati;
      if (cessione > 0 && DMIBCge && DMIBCge->LeggiDatiEsercizio(cessione, dati, true)) {
        // The stored state describes the card today, so the disposal year is compared with
        // EseCorr. For a disposal in 2021, EseCorr 2020 gives 0 (not yet disposed of), 2021 gives
        // 1 and 2022 gives 2.
        Stato = dati.Esercizio == EseCorr ? 1 : dati.Esercizio < EseCorr ? 2 : 0;
        return true;
      }
      Avviso(accountingmsg::DataCessioneNonValida(IdScheda));
      return false;
    }
    default: Avviso(QStringLiteral("Stato %1 non valido per la scheda %2").arg(flStato).arg(IdScheda)); return false;
  }
}

namespace {

// The class of a causal together with the card fields needed by the two movement checks below.
struct CausaleScheda {
  int classe = 0;
  SqlRow scheda;
};

// Throws when the causal or the card is missing, the causal first, so the callers can use both
// without testing them.
CausaleScheda LeggiCausaleScheda(TXDatabase& db, const QString& causale, int idScheda) {
  const auto c = FirstRowValues(db, QStringLiteral("SELECT FlClasse FROM CausaliCespiti WHERE IdCausale = :C"),
                                {{QStringLiteral("C"), TextParam(causale)}});
  if (!c) throw XException(QStringLiteral("Causale %1 non esistente").arg(causale));
  const auto s =
      FirstRow(db,
               QStringLiteral("SELECT EsercizioAmmFis, DataInizioAmm, DataCessione, FlStato, NumEserciziAnt, "
                              "FlBeneUsato, PercCreditoImposta, AnnoInizioUtilizzo, AnniUtilizzo FROM "
                              "SchedeCespiti WHERE IdScheda = :S"),
               {{QStringLiteral("S"), idScheda}});
  if (!s) throw XException(QStringLiteral("Scheda %1 inesistente").arg(idScheda));
  return {IntOf((*c)[0]), *s};
}

// Accounting year of a date. Throws while the general accounting module has not been created,
// rather than returning a year that would pass or fail the checks by chance.
int EsercizioDi(DayNumber data) {
  if (!DMIBCge) throw XException(QStringLiteral("Modulo di contabilità generale non creato"));
  return DMIBCge->LeggiEsercizio(data, true);
}

}  // namespace

// Refuses a movement by throwing the reason; a normal return means it is allowed. Classes not
// listed in the switch pass once causal and card are known to exist.
void TDMIBCes::ControllaCausaleMovimentoCespite(const QString& AIdCausale, int AIdScheda, DayNumber ADataControllo) {
  const CausaleScheda cs = LeggiCausaleScheda(Database(), AIdCausale, AIdScheda);
  const SqlRow& s = cs.scheda;
  // Floor drops the time of day, so that dates are compared as whole days; 0 stands for no date.
  const DayNumber inizio = std::floor(s.Day(QStringLiteral("DataInizioAmm")));
  const DayNumber cessione = std::floor(s.Day(QStringLiteral("DataCessione")));
  const int stato = s.Int(QStringLiteral("FlStato"));
  switch (cs.classe) {
    case 1:
      if (s.Int(QStringLiteral("EsercizioAmmFis")) != 0)
        throw XException(QString::fromUtf8(accountingmsg::kAmmortamentoIniziato));
      // An earlier start date is accepted only within the same accounting year: a start in March
      // 2022 allows a movement in June 2022 but not one in 2023. The date test comes first, so the
      // years are looked up only when needed.
      if (inizio > 0 && inizio < std::floor(ADataControllo) && EsercizioDi(inizio) != EsercizioDi(ADataControllo))
        throw XException(QString::fromUtf8(accountingmsg::kDataMovimentoNonCorretta));
      break;
    case 2:
    case 6:
      if (cessione > 0 || stato == 1 || stato == 2)
        throw XException(QString::fromUtf8(accountingmsg::kCespiteDismesso));
      break;
    case 3: {
      if (inizio <= 0) throw XException(QString::fromUtf8(accountingmsg::kDataMessaInEsercizioAssente));
      if (cessione > 0 || stato == 1) throw XException(QString::fromUtf8(accountingmsg::kCespiteVendutoODismesso));
      const auto* bces = XZT4Config ? XZT4Config->GetBCES01() : nullptr;
      if (bces && !AIdCausale.isEmpty() && AIdCausale == bces->IdCausAmmAnt()) {
        const int anticipati = s.Int(QStringLiteral("NumEserciziAnt"));
        // Reads the counter kept by AggiornaTotaliSchede: three years complete the accelerated
        // depreciation of a new asset, one that of a used asset.
        if (anticipati == 3 || (anticipati == 1 && s.Int(QStringLiteral("FlBeneUsato")) == 1))
          throw XException(QString::fromUtf8(accountingmsg::kAmmortamentoAnticipatoCompleto));
      }
      break;
    }
    case 4:
      if (s.Int(QStringLiteral("EsercizioAmmFis")) == 0) throw XException(QStringLiteral("Cespite mai ammortizzato"));
      break;
    default: break;
  }
}

// True when the causal disposes of a card still in state 0 whose tax credit period has not ended
// at the control date. Like the check above, it throws on an unknown causal or card.
bool TDMIBCes::VenditaCespiteConCreditoImpostaAttivo(const QString& AIdCausale, int AIdScheda,
                                                     DayNumber ADataControllo) {
  const CausaleScheda cs = LeggiCausaleScheda(Database(), AIdCausale, AIdScheda);
  const SqlRow& s = cs.scheda;
  if (cs.classe != 2 && cs.classe != 6) return false;
  if (std::floor(s.Day(QStringLiteral("DataCessione"))) > 0 || s.Int(QStringLiteral("FlStato")) != 0) return false;
  // A percentage, so it is compared at six decimals instead of the decimals used for amounts.
  if (ConfrontaValori(6, s.Amount(QStringLiteral("PercCreditoImposta")), 0) == 0) return false;
  // The first year counts as one of the years of use: from 2019 for 5 years the last is 2019 + 5 -
  // 1 = 2023, so a sale in 2023 still gives true and one in 2024 false.
  return s.Int(QStringLiteral("AnnoInizioUtilizzo")) + s.Int(QStringLiteral("AnniUtilizzo")) - 1 >=
         EsercizioDi(ADataControllo);
}

// ---------------------------------------------------------------------------
// Sale and fiscal revaluations

namespace {

// Throws without a configuration, where the posting and the causal check simply skip the steps
// that need one.
const TXZT4ConfigBCES01& OpzioniCespiti() {
  if (!XZT4Config) throw XException(QStringLiteral("Configurazione non disponibile"));
  return *XZT4Config->GetBCES01();
}

long double ArrVicino(long double v) { return ArrotondaModo(0, DecValori(), v, 0); }

}  // namespace

bool TDMIBCes::RivalutazioneImmobiliAttiva() {
  // All four options are required; a zero in either number of years turns the property revaluation
  // off entirely.
  const auto& o = OpzioniCespiti();
  return o.NumEserciziDiffAmmortamento() != 0 && o.NumEserciziDiffValoreCessione() != 0 && o.FlRifNormativo() &&
         o.FlTipoGestioneRivImm() == 1;
}

bool TDMIBCes::RivalutazioneBeniAttiva() {
  // Needs both numbers of years and at least one of the three revaluation causals.
  const auto& o = OpzioniCespiti();
  return o.NumEserciziDiffRivBeniAmm() != 0 && o.NumEserciziDiffRivBeniCess() != 0 &&
         (!o.IdCausaleRivBeniOrigine().isEmpty() || !o.IdCausaleRivBeniIncFondo().isEmpty() ||
          !o.IdCausaleRivBeniDecFondo().isEmpty());
}

// Adds to Totali, card by card, the revaluation amounts still within their deferral period. It
// does not clear the map, so that the property and goods passes add up on the same card.
void TDMIBCes::ElaboraMovimentiRivalutazione(const TXParametriElaboraRivalutazione& Parametri,
                                             TXTotaliRivalutazione& Totali) {
  const auto& o = OpzioniCespiti();
  // Stays 0 for an unknown revaluation or calculation type, and ControllaEsercizio then accepts no
  // year.
  int anni = 0;
  if (Parametri.TipoRivalutazione == 1 || Parametri.TipoRivalutazione == 2) {
    const bool immobili = Parametri.TipoRivalutazione == 1;
    switch (Parametri.TipoCalcolo) {
      case 1: anni = immobili ? o.NumEserciziDiffAmmortamento() : o.NumEserciziDiffRivBeniAmm(); break;
      case 2: anni = immobili ? o.NumEserciziDiffValoreCessione() : o.NumEserciziDiffRivBeniCess(); break;
      // Larger than any real chain of years, so the walk goes on until it meets the elaborated
      // year or the chain ends.
      case 3: anni = 32767; break;
      default: break;
    }
  }
  // The twenty flags appear both in the select list and in GROUP BY, because SQL requires the
  // columns outside an aggregate to be grouped.
  QStringList flag;
  for (int k = 1; k <= 20; ++k) flag << QStringLiteral("C.FlTotale") + Due(k);
  const QString colonne =
      QStringLiteral("M.IdScheda, M.Esercizio, M.IdCausale, S.DataCessione, ") + flag.join(QStringLiteral(", "));
  // Each bound is ignored when 0, each causal when empty.
  QString sql = QStringLiteral("SELECT ") + colonne +
                QStringLiteral(
                    ", SUM( M.Importo ) AS Importo FROM MovCespiti M INNER JOIN CausaliCespiti C ON C.IdCausale "
                    "= M.IdCausale INNER JOIN SchedeCespiti S ON S.IdScheda = M.IdScheda WHERE ( :SchedaDa = 0 OR "
                    "M.IdScheda >= :SchedaDa ) AND ( :SchedaA = 0 OR M.IdScheda <= :SchedaA ) AND ( :EsercizioDa = "
                    "0 OR M.Esercizio >= :EsercizioDa ) AND ( :EsercizioA = 0 OR M.Esercizio <= :EsercizioA ) AND "
                    "( :KMovCes = 0 OR M.KMovCespiti = :KMovCes ) AND ( :Causale1 = '' OR :Causale2 = '' OR "
                    ":Causale3 = '' OR M.IdCausale IN ( :Causale1, :Causale2, :Causale3 )) AND ( :TipoRivalutazione "
                    "<> 1 OR M.FlLibero02 = 1 ) AND C.FlClasse IN ( 4, 9 ) AND C.FlTipoTotali IN ( 0, 1 ) GROUP BY ") +
                colonne + QStringLiteral(" ORDER BY M.IdScheda, M.Esercizio, M.IdCausale");
  const QList<SqlRow> righe = AllRows(Database(), sql,
                                      {{QStringLiteral("SchedaDa"), Parametri.IdSchedaDa},
                                       {QStringLiteral("SchedaA"), Parametri.IdSchedaA},
                                       {QStringLiteral("EsercizioDa"), Parametri.EsercizioDa},
                                       {QStringLiteral("EsercizioA"), Parametri.EsercizioA},
                                       {QStringLiteral("KMovCes"), Parametri.KMovCes},
                                       {QStringLiteral("Causale1"), TextParam(Parametri.IdCausaleRivValOrig)},
                                       {QStringLiteral("Causale2"), TextParam(Parametri.IdCausaleRivIncFondoAmm)},
                                       {QStringLiteral("Causale3"), TextParam(Parametri.IdCausaleRivDecFondoAmm)},
                                       {QStringLiteral("TipoRivalutazione"), Parametri.TipoRivalutazione}});
  for (const SqlRow& r : righe) {
    const long double importo = r.Amount(QStringLiteral("Importo"));
    // The amounts are already summed by card, year and causal, so +100 and -100 in the same group
    // cancel out here and do not create an entry for the card.
    if (ZeroValuta(importo)) continue;
    bool conta = RivalutazioniFiscali_ControllaEsercizio(r.Int(QStringLiteral("Esercizio")), anni, Parametri.Esercizio);
    // For calculation type 1 a movement past its deferral period still counts if the card's
    // disposal falls in the elaborated year or later. Without DMIBbas this second chance is lost.
    if (!conta && Parametri.TipoCalcolo == 1) {
      const DayNumber cessione = std::floor(r.Day(QStringLiteral("DataCessione")));
      conta = cessione > 0 && DMIBbas && DMIBbas->LeggiEsercizio(cessione, false, false) >= Parametri.Esercizio;
    }
    if (!conta) continue;
    auto it = Totali.find(r.Int(QStringLiteral("IdScheda")));
    // A new entry needs its array cleared before the additions below.
    if (it == Totali.end()) {
      TXTotaliCespiti zero;
      zero.fill(0);
      it = Totali.emplace(r.Int(QStringLiteral("IdScheda")), zero).first;
    }
    // Each product is rounded before it is added, so the totals are sums of rounded amounts. The
    // flag is the multiplier here too: -1 on 250 subtracts 250.
    for (int k = 1; k <= 20; ++k)
      it->second[size_t(k - 1)] += ArrotondaValore(DecValori(), r.Int(QStringLiteral("FlTotale") + Due(k)) * importo);
  }
}

// Follows the chain of years from the movement, testing at most AEseDiff years, the movement's own
// included. From 2020 with 3, the years 2020, 2021 and 2022 give true and 2023 gives false, given
// consecutive years. A year without a row in ProtContabili also ends the walk with true.
bool TDMIBCes::RivalutazioniFiscali_ControllaEsercizio(int AEseMov, int AEseDiff, int AEseElab) {
  int anno = AEseMov;
  for (int passo = 0; passo < AEseDiff; ++passo) {
    const auto r =
        FirstRowValues(Database(), QStringLiteral("SELECT EsercizioSucc FROM ProtContabili WHERE Esercizio = :E"),
                       {{QStringLiteral("E"), anno}});
    if (!r || anno == AEseElab) return true;
    anno = IntOf((*r)[0]);
  }
  return false;
}

// Runs the active revaluations over a range of cards and returns how many cards have an entry.
// When neither is active it returns 0 before clearing, so ValoriRitorno keeps its previous
// content.
int TDMIBCes::RivalutazioniFiscali_ElaboraSchede(int AIdSchedaDa, int AIdSchedaA, int AEsercizioDa, int AEsercizioA,
                                                 int AKMovces, int AEsercizio, int ATipoCalcolo,
                                                 TXTotaliRivalutazione& ValoriRitorno) {
  const bool immobili = RivalutazioneImmobiliAttiva();
  const bool beni = RivalutazioneBeniAttiva();
  if (!immobili && !beni) return 0;
  ValoriRitorno.clear();
  TXParametriElaboraRivalutazione p;
  p.TipoCalcolo = ATipoCalcolo;
  p.IdSchedaDa = AIdSchedaDa;
  p.IdSchedaA = AIdSchedaA;
  p.EsercizioDa = AEsercizioDa;
  p.EsercizioA = AEsercizioA;
  p.Esercizio = AEsercizio;
  p.KMovCes = AKMovces;
  // This pass must come first: the causals of p are still empty, so the query filters on
  // FlLibero02 alone. The goods pass then fills them in the same structure.
  if (immobili) {
    p.TipoRivalutazione = 1;
    ElaboraMovimentiRivalutazione(p, ValoriRitorno);
  }
  if (beni) {
    const auto& o = OpzioniCespiti();
    p.TipoRivalutazione = 2;
    p.IdCausaleRivValOrig = o.IdCausaleRivBeniOrigine();
    p.IdCausaleRivIncFondoAmm = o.IdCausaleRivBeniIncFondo();
    p.IdCausaleRivDecFondoAmm = o.IdCausaleRivBeniDecFondo();
    ElaboraMovimentiRivalutazione(p, ValoriRitorno);
  }
  return int(ValoriRitorno.size());
}

// Result for one card, passed as both ends of the range: the absolute value of Totale14, or 0 when
// the card has no entry.
long double TDMIBCes::RivalutazioniFiscali_ElaboraMovimentiScheda(int AIdScheda, int AEsercizioDa, int AEsercizioA,
                                                                  int AKMovces, int AEsercizio, int ATipoCalcolo) {
  TXTotaliRivalutazione m;
  RivalutazioniFiscali_ElaboraSchede(AIdScheda, AIdScheda, AEsercizioDa, AEsercizioA, AKMovces, AEsercizio,
                                     ATipoCalcolo, m);
  const auto it = m.find(AIdScheda);
  return it == m.end() ? 0 : std::fabs(it->second[13]);
}

// Same run for one card, but hands over all twenty totals and returns the first. Valori is cleared
// beforehand, so it holds zeros when the card has no entry.
long double TDMIBCes::RivalutazioniFiscali_ElaboraTotaliScheda(int AIdScheda, int AEsercizioDa, int AEsercizioA,
                                                               int AKMovces, int AEsercizio, int ATipoCalcolo,
                                                               TXTotaliCespiti& Valori) {
  for (int k = 0; k < 20; ++k) Valori[size_t(k)] = 0;
  TXTotaliRivalutazione m;
  RivalutazioniFiscali_ElaboraSchede(AIdScheda, AIdScheda, AEsercizioDa, AEsercizioA, AKMovces, AEsercizio,
                                     ATipoCalcolo, m);
  const auto it = m.find(AIdScheda);
  if (it == m.end()) return 0;
  for (int k = 0; k < 20; ++k) Valori[size_t(k)] = it->second[size_t(k)];
  return Valori[0];
}

// The cost in Totale11 over the years asked for. For TipoCalcolo 0 the revaluations still deferred
// for a disposal (calculation type 2) are taken off, from any year up to EsercizioA.
long double TDMIBCes::CalcoloValoreCessione(int IdScheda, int EsercizioDa, int EsercizioA, int TipoCalcolo) {
  TXTotaliCespiti t;
  CalcolaTotali(IdScheda, EsercizioDa, EsercizioA, TipoCalcolo == 1 ? 1 : 0, t);
  long double valore = t[10];
  if (TipoCalcolo == 0) {
    TXTotaliRivalutazione m;
    RivalutazioniFiscali_ElaboraSchede(IdScheda, IdScheda, 0, EsercizioA, 0, EsercizioA, 2, m);
    if (const auto it = m.find(IdScheda); it != m.end()) valore -= it->second[10];
  }
  return valore;
}

// Fills Valori with the movements proposed for a sale or disposal and returns their number. It
// writes nothing to the database. The order of the rows is fixed: funds, super depreciation, loss
// or gain, then the revaluation reversals.
int TDMIBCes::CalcoloVendita(int IdScheda, int EsercizioDa, int EsercizioA, int TipoVen, bool FlParziale,
                             long double ValoreVen, long double ValoreVenC, long double ImportoVen,
                             TValoriVendita& Valori) {
  const auto& o = OpzioniCespiti();
  TXTotaliCespiti t;
  CalcolaTotali(IdScheda, EsercizioDa, EsercizioA, 0, t);
  // The funds are net of what was already reversed: index 4 less 8 for the ordinary one, 5 less 9
  // for the accelerated one.
  long double fondoOrd = t[4] - t[8], fondoAnt = t[5] - t[9], costo = t[10], residuo = t[13];

  long double super = 0;
  if (!o.IdCausaleAmmSuper().isEmpty())
    for (const QString& c : {o.IdCausaleAmmSuper(), o.IdCausaleAmmSuperInd(), o.IdCausaleAmmSuperS()})
      super += TotaleCausaleScheda(IdScheda, c);
  // The super amount leaves the ordinary fund because it is proposed below as a row of its own;
  // otherwise it would be counted twice.
  fondoOrd -= super;

  long double rivCosto = 0, rivInc = 0, rivDec = 0;
  TXTotaliRivalutazione m;
  RivalutazioniFiscali_ElaboraSchede(IdScheda, IdScheda, 0, EsercizioA, 0, EsercizioA, 2, m);
  // Amounts are read only if a deferred revaluation touches Totale11 or Totale12. They then come
  // from the causals, each net of its reversal, and an unset causal counts as zero.
  if (const auto it = m.find(IdScheda); it != m.end() && (!ZeroValuta(it->second[10]) || !ZeroValuta(it->second[11]))) {
    auto netto = [&](const QString& causale, const QString& storno) {
      return causale.isEmpty() ? 0.0L : TotaleCausaleScheda(IdScheda, causale) - TotaleCausaleScheda(IdScheda, storno);
    };
    rivCosto = netto(o.IdCausaleRivBeniOrigine(), o.IdCausaleRivBeniOrigineStorno());
    rivInc = netto(o.IdCausaleRivBeniIncFondo(), o.IdCausaleRivBeniIncFondoStorno());
    rivDec = netto(o.IdCausaleRivBeniDecFondo(), o.IdCausaleRivBeniDecFondoStorno());
  }
  // Cost, fund and residual are corrected together so that they stay consistent. With rivCosto
  // 100, rivInc 30 and rivDec 10, the cost falls by 100, the fund by 20 and the residual by 80.
  costo -= rivCosto;
  fondoOrd = fondoOrd - rivInc + rivDec;
  residuo -= rivCosto - (rivInc - rivDec);

  const bool civilistico = o.FlTipoAmmortamento() == 2;
  long double fondoOrdC = 0, fondoAntC = 0, costoC = 0, residuoC = 0;
  if (civilistico) {
    TXTotaliCespiti c;
    CalcolaTotali(IdScheda, EsercizioDa, EsercizioA, 1, c);
    fondoOrdC = c[4] - c[8];
    fondoAntC = c[5] - c[9];
    costoC = c[10];
    residuoC = c[13];
  }

  // A partial sale scales each value by the share of cost sold. With cost 1000 and ValoreVen 250
  // the share is 0.25, so a fund of 400 becomes 100 and a residual of 600 becomes 150. A zero cost
  // gives share 0 and clears the values instead of dividing by zero.
  if (FlParziale) {
    const long double quota = ZeroValuta(costo) ? 0 : ValoreVen / costo;
    for (long double* v : {&fondoOrd, &fondoAnt, &residuo, &super, &rivCosto, &rivInc, &rivDec})
      *v = ArrVicino(*v * quota);
    const long double quotaC = ZeroValuta(costoC) ? 0 : ValoreVenC / costoC;
    for (long double* v : {&fondoOrdC, &fondoAntC, &residuoC}) *v = ArrVicino(*v * quotaC);
  }
  // Taken off after the scaling, so ImportoVen must be the price of the part sold. From the
  // residual of 150 above, a price of 200 leaves -50, a gain of 50.
  residuo -= ImportoVen;
  if (civilistico) residuoC -= ImportoVen;

  int n = 0;
  auto proponi = [&](const QString* causale, long double importo, long double importoC) {
    // Valori has a fixed size: once it is full, further rows are not written and the count stops
    // there.
    if (n >= kMaxMovimentiVendita) return;
    TDatiVenScheda& v = Valori[size_t(n++)];
    // With no causal for the sale type the row is still proposed and its IdCausale keeps what the
    // caller had in it.
    if (causale) v.IdCausale = *causale;
    v.Importo = importo;
    v.ImportoC = importoC;
  };
  auto perTipo = [&](const QString& vendita, const QString& dismissione) -> const QString* {
    // Type 2 takes the sale causal and type 6 the disposal one, the same numbers as the two
    // disposal classes of the causals.
    return TipoVen == 2 ? &vendita : TipoVen == 6 ? &dismissione : nullptr;
  };
  // The codes are copied into locals because perTipo and proponi work on their addresses, which
  // must stay valid until the last row is written.
  const QString fondoOrdS = o.IdCausFondoOrdS(), fondoOrdSD = o.IdCausFondoOrdSD();
  const QString fondoAntS = o.IdCausFondoAntS(), fondoAntSD = o.IdCausFondoAntSD();
  const QString superS = o.IdCausaleAmmSuperS(), minus = o.IdCausMinusv(), plus = o.IdCausPlusv();
  const QString stornoCosto = o.IdCausaleRivBeniOrigineStorno(), stornoInc = o.IdCausaleRivBeniIncFondoStorno(),
                stornoDec = o.IdCausaleRivBeniDecFondoStorno();
  // One row carries both amounts, so it is proposed when either is non-zero.
  if (!ZeroValuta(fondoOrd) || !ZeroValuta(fondoOrdC)) proponi(perTipo(fondoOrdS, fondoOrdSD), fondoOrd, fondoOrdC);
  if (!ZeroValuta(fondoAnt) || !ZeroValuta(fondoAntC)) proponi(perTipo(fondoAntS, fondoAntSD), fondoAnt, fondoAntC);
  if (!ZeroValuta(super)) proponi(&superS, super, 0);
  const int r = ConfrontaValori(DecValori(), residuo, 0), u = ConfrontaValori(DecValori(), residuoC, 0);
  // A positive residual is a loss and a negative one a gain, always written as a positive amount.
  // When the two residuals have opposite signs they need separate rows: 50 and -20 give a loss of
  // 50 with ImportoC 0, then a gain of 0 with ImportoC 20.
  if (r > 0) {
    proponi(&minus, residuo, u > 0 ? residuoC : 0);
    if (u < 0) proponi(&plus, 0, -residuoC);
  } else if (r < 0) {
    proponi(&plus, -residuo, u < 0 ? -residuoC : 0);
    if (u > 0) proponi(&minus, 0, residuoC);
  } else if (u > 0) {
    proponi(&minus, 0, residuoC);
  } else if (u < 0) {
    proponi(&plus, 0, -residuoC);
  }
  // The revaluation reversals carry no ImportoC, since they were worked out on the plain totals
  // only.
  if (!ZeroValuta(rivCosto)) proponi(&stornoCosto, rivCosto, 0);
  if (!ZeroValuta(rivInc)) proponi(&stornoInc, rivInc, 0);
  if (!ZeroValuta(rivDec)) proponi(&stornoDec, rivDec, 0);
  return n;
}
