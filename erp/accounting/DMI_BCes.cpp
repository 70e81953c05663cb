#include "erp/accounting/DMI_BCes.h"

#include <cmath>

#include "erp/accounting/DMI_BCge.h"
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

TDMIBCes* DMIBCes = nullptr;

namespace {

int DecValori() { return FormatiApplicazione().GetDecimali(fnValoreIT); }
bool ZeroValuta(long double v) { return ConfrontaValori(DecValori(), v, 0) == 0; }

QString Due(int k) { return QStringLiteral("%1").arg(k, 2, 10, QLatin1Char('0')); }

void Richiedi(TDataSet* ds, const char* nome) {
  if (!ds) throw XException(QStringLiteral("Dataset <%1> non assegnato").arg(QLatin1String(nome)));
  if (!ds->Active()) ds->Open();
}

void ApriSeChiusa(TDataSet* ds) {
  if (!ds->Active()) ds->Open();
}

// The causal classes whose statutory amount is always ImportoC.
bool ImportoCSempre(int classe) { return classe == 3 || classe == 4 || classe == 5 || classe == 9; }

}  // namespace

TDMIBCes::TDMIBCes(QObject* owner) : TXDataModule(owner) {
  setObjectName(QStringLiteral("DMIBCes"));
  SetNameRuntime(QStringLiteral("DMIBCes"));
  auto lookup = [this](const char* name, const char* table) {
    auto* lk = new TXlkTable(this);
    lk->SetName(QString::fromLatin1(name));
    lk->SetTableName(QString::fromLatin1(table));
    return lk;
  };
  lkCausaliCespiti = lookup("lkCausaliCespiti", "CausaliCespiti");
  lkCategorieFisc = lookup("lkCategorieFisc", "CategorieFisc");
  lkCategorieGest = lookup("lkCategorieGest", "CategorieGest");
  lkCfgTotaliSchede = lookup("lkCfgTotaliSchede", "CfgTotaliSchede");
  lkSchedeCespiti = lookup("lkSchedeCespiti", "SchedeCespiti");
  lkProtCespiti = lookup("lkProtCespiti", "ProtCespiti");
  lkMovCespiti = lookup("lkMovCespiti", "MovCespiti");
  lkTotCespiti = lookup("lkTotCespiti", "TotaliCespiti");
  tProtCespiti = new TXClientTable(this);
  tProtCespiti->SetName(QStringLiteral("tProtCespiti"));
  tProtCespiti->SetXTableName(QStringLiteral("ProtCespiti"));
  tProtCespiti->SetXWhereVuoto(QStringLiteral("Esercizio = -1"));
  SetDatabase(nullptr);
}

TDMIBCes::~TDMIBCes() {
  if (DMIBCes == this) DMIBCes = nullptr;
}

void TDMIBCes::SetDatabase(TXDatabase* db) {
  database_ = db;
  moduleconnection::BindDatasets(this, db);
}

TXDatabase& TDMIBCes::Database() const { return moduleconnection::Resolve(database_); }

void TDMIBCes::Avviso(const QString& testo) const { MostraMessaggio(testo, mtWarning, {mbOK}); }

TDMIBCes* CreaDMIBCes(QObject* owner) {
  DMIBCes = XCreaDataModule<TDMIBCes>(QString::fromLatin1(kDMIBCesClassName), owner);
  return DMIBCes;
}

// ---------------------------------------------------------------------------
// Totals of the cards

long double TDMIBCes::TotaleCausaleScheda(int IdScheda, const QString& IdCausale) {
  const auto r = FirstRowValues(Database(),
                                QStringLiteral("SELECT SUM( Importo ) AS Importo FROM MovCespiti WHERE IdScheda = :S AND "
                                               "IdCausale = :C"),
                                {{QStringLiteral("S"), IdScheda}, {QStringLiteral("C"), TextParam(IdCausale)}});
  return r ? AmountOf((*r)[0]) : 0;
}

int TDMIBCes::CalcolaUltimoEsercizioCausale(int IdScheda, const QString& IdCausale) {
  const auto r = FirstRowValues(Database(),
                                QStringLiteral("SELECT MAX( Esercizio ) AS Esercizio FROM MovCespiti WHERE IdScheda = :S "
                                               "AND IdCausale = :C"),
                                {{QStringLiteral("S"), IdScheda}, {QStringLiteral("C"), TextParam(IdCausale)}});
  return r ? IntOf((*r)[0]) : 0;
}

bool TDMIBCes::AggiornaTotaliSchede(bool FlStorno, TDataSet* DsMovCes, TDataSet* DsCausali, TDataSet* DsTotali,
                                    TDataSet* DsSchede) {
  try {
    Richiedi(DsMovCes, "DsMovCes");
    Richiedi(DsCausali, "DsCausali");
    Richiedi(DsSchede, "DsSchede");
    const QString causale = FieldText(DsMovCes, QStringLiteral("IdCausale"));
    const int scheda = FieldInt(DsMovCes, QStringLiteral("IdScheda"));
    const int esercizio = FieldInt(DsMovCes, QStringLiteral("Esercizio"));
    if (!DsCausali->Locate(QStringLiteral("IdCausale"), causale))
      throw XException(QStringLiteral("Causale movimento <") + causale + QStringLiteral("> non trovata!"));
    if (!DsSchede->Locate(QStringLiteral("IdScheda"), scheda))
      throw XException(QStringLiteral("Errore in lettura scheda <%1>").arg(scheda));

    const int classe = FieldInt(DsCausali, QStringLiteral("FlClasse"));
    const int tipoTotali = FieldInt(DsCausali, QStringLiteral("FlTipoTotali"));
    const long double importo = AmountOf(DsMovCes->FieldByName(QStringLiteral("Importo"))->AsVariant());
    const long double importoC = AmountOf(DsMovCes->FieldByName(QStringLiteral("ImportoC"))->AsVariant());
    const long double civilistico = ImportoCSempre(classe) || !ZeroValuta(importoC) ? importoC : importo;

    const runningtotals::TTabellaTotali t = runningtotals::TabellaDi(DsTotali, QStringLiteral("TotaliCespiti"), Database());
    TXDatabase& db = *t.db;
    // The forty additions of the card and year, unrounded, as one statement.
    runningtotals::TSommaRiga riga(t.tabella);
    riga.Chiave(QStringLiteral("IdScheda"), scheda).Chiave(QStringLiteral("Esercizio"), esercizio);
    for (int k = 1; k <= 20; ++k) {
      const int segno = FieldInt(DsCausali, QStringLiteral("FlTotale") + Due(k));
      const int peso = segno == 0 ? 0 : FlStorno ? -segno : segno;
      riga.Somma(QStringLiteral("Totale") + Due(k), tipoTotali == 0 || tipoTotali == 1 ? importo * peso : 0.0L);
      riga.Somma(QStringLiteral("Totale") + Due(k) + QLatin1Char('C'),
                 tipoTotali == 0 || tipoTotali == 2 ? civilistico * peso : 0.0L);
    }

    const bool ok = runningtotals::TuttoONiente(db, [&] {
      riga.Aggiungi(db);
      DsSchede->Edit();
      if (FieldInt(DsCausali, QStringLiteral("FlDataInizio")) == 1) {
        for (const auto& [carta, movimento] : {std::pair{"DataInizioAmm", "DataInizioAmm"},
                                               std::pair{"IdFornitoreTp", "IdContoTp"}, std::pair{"IdFornitore", "IdConto"}}) {
          TXField* f = DsSchede->FieldByName(QLatin1StringView(carta));
          if (FlStorno)
            f->Clear();
          else
            f->SetAsVariant(DsMovCes->FieldByName(QLatin1StringView(movimento))->AsVariant());
        }
      }
      if (FieldInt(DsCausali, QStringLiteral("FlDataCessione")) == 1) {
        if (FlStorno) {
          DsSchede->FieldByName(QStringLiteral("DataCessione"))->Clear();
          DsSchede->FieldByName(QStringLiteral("FlStato"))->SetAsInteger(0);
        } else {
          DsSchede->FieldByName(QStringLiteral("DataCessione"))
              ->SetAsVariant(DsMovCes->FieldByName(QStringLiteral("DataMovimento"))->AsVariant());
          DsSchede->FieldByName(QStringLiteral("FlStato"))->SetAsInteger(classe == 6 ? 2 : 1);
        }
      }
      const auto* bces = XZT4Config ? XZT4Config->GetBCES01() : nullptr;
      const bool ammortamento =
          bces && !causale.isEmpty() && (causale == bces->IdCausAmmOrd() || causale == bces->IdCausAmmRid());
      if (ammortamento) {
        const int tipoAmm = FieldInt(DsSchede, QStringLiteral("FlTipoAmm"));
        const int anticipati = FieldInt(DsSchede, QStringLiteral("NumEserciziAnt"));
        const bool usato = FieldInt(DsSchede, QStringLiteral("FlBeneUsato")) == 1;
        if (!FlStorno) {
          DsSchede->FieldByName(QStringLiteral("EsercizioAmmFis"))->SetAsInteger(esercizio);
          if (tipoAmm == 1 && ((!usato && anticipati < 3) || (usato && anticipati < 1)))
            DsSchede->FieldByName(QStringLiteral("NumEserciziAnt"))->SetAsInteger(anticipati + 1);
        } else {
          const int ultimo = FieldInt(DsSchede, QStringLiteral("EsercizioAmmFis"));
          if (ultimo != 0) {
            const auto prec = FirstRowValues(db, QStringLiteral("SELECT EsercizioPrec FROM ProtContabili WHERE Esercizio = :E"),
                                             {{QStringLiteral("E"), ultimo}});
            const int precedente = prec ? IntOf((*prec)[0]) : 0;
            auto totale05 = [&](int anno) {
              const auto r = FirstRowValues(db,
                                            QStringLiteral("SELECT Totale05 FROM %1 WHERE IdScheda = :S AND Esercizio = :E")
                                                .arg(t.tabella),
                                            {{QStringLiteral("S"), scheda}, {QStringLiteral("E"), anno}});
              return r && !ZeroValuta(AmountOf((*r)[0]));
            };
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
    runningtotals::RileggiRiga(DsTotali, QStringLiteral("IdScheda;Esercizio"), {scheda, esercizio});
    return true;
  } catch (const XException& e) {
    Avviso(e.Message());
    return false;
  }
}

bool TDMIBCes::CalcolaTotali(int Scheda, int EsercizioDa, int EsercizioA, int TipoCalcolo, TXTotaliCespiti& Totali) {
  Totali.fill(0);
  QStringList somme;
  for (int k = 1; k <= 20; ++k)
    somme << QStringLiteral("SUM( Totale%1%2 ) AS T%1").arg(Due(k), TipoCalcolo == 1 ? QStringLiteral("C") : QString());
  const auto r = FirstRowValues(Database(),
                                QStringLiteral("SELECT COUNT(*) AS Righe, ") + somme.join(QStringLiteral(", ")) +
                                    QStringLiteral(" FROM TotaliCespiti WHERE IdScheda = :S AND Esercizio >= :Da AND "
                                                   "Esercizio <= :A"),
                                {{QStringLiteral("S"), Scheda}, {QStringLiteral("Da"), EsercizioDa}, {QStringLiteral("A"), EsercizioA}});
  if (!r || IntOf((*r)[0]) == 0) return false;
  for (int k = 0; k < 20; ++k) Totali[size_t(k)] = AmountOf((*r)[k + 1]);
  return true;
}

// ---------------------------------------------------------------------------
// Years, book, state, checks

int TDMIBCes::LeggiEsercizioBase() {
  const auto r = FirstRowValues(Database(), QStringLiteral("SELECT Esercizio FROM ProtCespiti WHERE DataStampaLibro IS NULL "
                                                           "ORDER BY Esercizio"));
  return r ? IntOf((*r)[0]) : 0;
}

void TDMIBCes::CalcoloDataLibro(DayNumber& DataStampa, int& Esercizio) {
  DataStampa = 0;
  Esercizio = 0;
  // A bound date, not a text: stored date forms do not compare as text.
  const auto r = FirstRow(Database(),
                          QStringLiteral("SELECT Esercizio, DataStampaLibro FROM ProtCespiti WHERE DataStampaLibro > :D ORDER "
                                         "BY DataStampaLibro DESC"),
                          {{QStringLiteral("D"), QDateTime(QDate(1900, 1, 1), QTime(0, 0))}});
  if (!r) return;
  Esercizio = r->Int(QStringLiteral("Esercizio"));
  DataStampa = r->Day(QStringLiteral("DataStampaLibro"));
}

int TDMIBCes::TestClasseCausale(const QString& IdCausale) {
  const auto r = FirstRowValues(Database(), QStringLiteral("SELECT FlClasse FROM CausaliCespiti WHERE IdCausale = :C"),
                                {{QStringLiteral("C"), TextParam(IdCausale)}});
  return r ? IntOf((*r)[0]) : 0;
}

bool TDMIBCes::LeggiStatoCespite(int EseCorr, int IdScheda, int& Stato) {
  const auto r = FirstRow(Database(), QStringLiteral("SELECT FlStato, DataCessione FROM SchedeCespiti WHERE IdScheda = :S"),
                          {{QStringLiteral("S"), IdScheda}});
  if (!r) {
    Avviso(QStringLiteral("Scheda cespiti %1 non trovata").arg(IdScheda));
    return false;
  }
  const int flStato = r->Int(QStringLiteral("FlStato"));
  switch (flStato) {
    case 0:
      Stato = 0;
      return true;
    case 3:
      Stato = 2;
      return true;
    case 1:
    case 2: {
      const DayNumber cessione = r->Day(QStringLiteral("DataCessione"));
      TDatiProtCont dati;
      if (cessione > 0 && DMIBCge && DMIBCge->LeggiDatiEsercizio(cessione, dati, true)) {
        Stato = dati.Esercizio == EseCorr ? 1 : dati.Esercizio < EseCorr ? 2 : 0;
        return true;
      }
      Avviso(QStringLiteral("Data di cessione non valida per la scheda %1").arg(IdScheda));
      return false;
    }
    default:
      Avviso(QStringLiteral("Stato %1 non valido per la scheda %2").arg(flStato).arg(IdScheda));
      return false;
  }
}

namespace {

struct CausaleScheda {
  int classe = 0;
  SqlRow scheda;
};

CausaleScheda LeggiCausaleScheda(TXDatabase& db, const QString& causale, int idScheda) {
  const auto c = FirstRowValues(db, QStringLiteral("SELECT FlClasse FROM CausaliCespiti WHERE IdCausale = :C"),
                                {{QStringLiteral("C"), TextParam(causale)}});
  if (!c) throw XException(QStringLiteral("Causale %1 non esistente").arg(causale));
  const auto s = FirstRow(db,
                          QStringLiteral("SELECT EsercizioAmmFis, DataInizioAmm, DataCessione, FlStato, NumEserciziAnt, "
                                         "FlBeneUsato, PercCreditoImposta, AnnoInizioUtilizzo, AnniUtilizzo FROM "
                                         "SchedeCespiti WHERE IdScheda = :S"),
                          {{QStringLiteral("S"), idScheda}});
  if (!s) throw XException(QStringLiteral("Scheda %1 inesistente").arg(idScheda));
  return {IntOf((*c)[0]), *s};
}

int EsercizioDi(DayNumber data) {
  if (!DMIBCge) throw XException(QStringLiteral("Modulo di contabilità generale non creato"));
  return DMIBCge->LeggiEsercizio(data, true);
}

}  // namespace

void TDMIBCes::ControllaCausaleMovimentoCespite(const QString& AIdCausale, int AIdScheda, DayNumber ADataControllo) {
  const CausaleScheda cs = LeggiCausaleScheda(Database(), AIdCausale, AIdScheda);
  const SqlRow& s = cs.scheda;
  const DayNumber inizio = std::floor(s.Day(QStringLiteral("DataInizioAmm")));
  const DayNumber cessione = std::floor(s.Day(QStringLiteral("DataCessione")));
  const int stato = s.Int(QStringLiteral("FlStato"));
  switch (cs.classe) {
    case 1:
      if (s.Int(QStringLiteral("EsercizioAmmFis")) != 0) throw XException(QStringLiteral("Ammortamento già iniziato"));
      if (inizio > 0 && inizio < std::floor(ADataControllo) && EsercizioDi(inizio) != EsercizioDi(ADataControllo))
        throw XException(QStringLiteral("Data movimento non corretta"));
      break;
    case 2:
    case 6:
      if (cessione > 0 || stato == 1 || stato == 2) throw XException(QStringLiteral("Cespite già dismesso"));
      break;
    case 3: {
      if (inizio <= 0) throw XException(QStringLiteral("Data messa in esercizio assente"));
      if (cessione > 0 || stato == 1) throw XException(QStringLiteral("Cespite gia' venduto o dismesso"));
      const auto* bces = XZT4Config ? XZT4Config->GetBCES01() : nullptr;
      if (bces && !AIdCausale.isEmpty() && AIdCausale == bces->IdCausAmmAnt()) {
        const int anticipati = s.Int(QStringLiteral("NumEserciziAnt"));
        if (anticipati == 3 || (anticipati == 1 && s.Int(QStringLiteral("FlBeneUsato")) == 1))
          throw XException(QStringLiteral("Ammortamento anticipato gia' eseguito completamente"));
      }
      break;
    }
    case 4:
      if (s.Int(QStringLiteral("EsercizioAmmFis")) == 0) throw XException(QStringLiteral("Cespite mai ammortizzato"));
      break;
    default:
      break;
  }
}

bool TDMIBCes::VenditaCespiteConCreditoImpostaAttivo(const QString& AIdCausale, int AIdScheda, DayNumber ADataControllo) {
  const CausaleScheda cs = LeggiCausaleScheda(Database(), AIdCausale, AIdScheda);
  const SqlRow& s = cs.scheda;
  if (cs.classe != 2 && cs.classe != 6) return false;
  if (std::floor(s.Day(QStringLiteral("DataCessione"))) > 0 || s.Int(QStringLiteral("FlStato")) != 0) return false;
  if (ConfrontaValori(6, s.Amount(QStringLiteral("PercCreditoImposta")), 0) == 0) return false;
  return s.Int(QStringLiteral("AnnoInizioUtilizzo")) + s.Int(QStringLiteral("AnniUtilizzo")) - 1 >=
         EsercizioDi(ADataControllo);
}
