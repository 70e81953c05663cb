/*
 * Applies the accounting and VAT rules around a movement: which fiscal year takes a date, whether
 * journal, VAT register or settlement still leave it open, and which period the VAT belongs to.
 * Protocol counters, account balances and customer/supplier totals are changed by SQL statements,
 * and the caller's dataset is then read again to show the stored row. Headers are built and
 * entries deleted on the datasets the caller passes, whose position and edit state therefore
 * matter. The competence methods share one path: an operation date is derived, refused if its
 * period is settled, then turned into a month or its first day. Options come from XZT4Config and
 * DMIBbas, both of which are tested for null before use.
 */
#include "erp/accounting/AccountingMessages.h"
#include "erp/accounting/DMI_BCge.h"
#include "erp/accounting/AccountingHelpers.h"
#include "erp/accounting/RunningTotals.h"

#include <QDate>
#include <QRegularExpression>
#include <cmath>
#include <tuple>
#include <QSqlQuery>

#include "erp/base/Amounts.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/ModuleConnection.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/VatTables.h"
#include "erp/base/XElencoTipiDocumento.h"
#include "framework/config/XParametriConfigAuto.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XOwnTransaction.h"
#include "framework/data/XQuery.h"
#include "framework/data/XTable.Dizionario.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"

using namespace sqlrows;
using accountinghelpers::DataTesto;
using accountinghelpers::OpzioniBCGE01;
using accountinghelpers::ScriviData;
using runningtotals::RileggiRiga;

// Set by CreaDMIBCge and cleared by the destructor of the module it points to, so it is null
// before the first creation and after that module is gone.
TDMIBCge* DMIBCge = nullptr;

namespace {

// An invalid date gives year 0, which callers handle as a year without data: GetEsercizioStampa,
// for one, turns it into -1.
int AnnoDi(DayNumber d) {
  const QDate date = dateFromDayNumber(d);
  return date.isValid() ? date.year() : 0;
}

// Returns a reference, so the fallback used while the list of document types is not available is a
// static object that outlives the call.
const TXTipoDocumentoContab& TipoDocContab(int tipo) {
  static const TXTipoDocumentoContab neutro;
  if (DMIBase && DMIBase->XElencoTipiDocContab()) return DMIBase->XElencoTipiDocContab()->GetTipoDocumento(tipo);
  return neutro;
}

// The counter columns of a register type.
struct ColonneRegistro {
  // Holds the last number used in the register, not the next one: LeggiProtIva adds 1 to it.
  QString contatore;
  QString secondo;  // only with FlNumFatture = 1
  // Last day of the register already printed; ControlloDataIva accepts only later dates.
  QString dataStampa;
};
// Maps register types 1 to 5 to their ProtIVA columns; another type returns false and leaves c as
// it was. The names are put directly into SQL text by the callers, so they must stay fixed
// literals of this table.
bool ColonneDelRegistro(int tipo, ColonneRegistro& c) {
  switch (tipo) {
    case 1:
      c = {QStringLiteral("NUltFTRegistroV"), QStringLiteral("NumUltFatturaV"), QStringLiteral("DataStRegistroV")};
      return true;
    case 2: c = {QStringLiteral("NumUltFatturaCS"), QString(), QStringLiteral("DataStRegistroS")}; return true;
    case 3:
      c = {QStringLiteral("NumUltCorr"), QStringLiteral("NumUltFatturaCR"), QStringLiteral("DataStRegistroC")};
      return true;
    case 4: c = {QStringLiteral("NumUltFatturaA"), QString(), QStringLiteral("DataStRegistroA")}; return true;
    case 5: c = {QStringLiteral("NumUltFattureF"), QString(), QStringLiteral("DataStRegistroF")}; return true;
    default: return false;
  }
}

// Decides when a placeholder of a line description falls back to the header. Null, an empty text,
// a whole number equal to 0 and a date not above 0 count as empty; the remaining types are judged
// by their text.
bool ValoreVuoto(const TXField* f) {
  if (!f || f->IsNull()) return true;
  switch (f->DataType()) {
    case ftString:
    case ftWideString: return f->AsString().isEmpty();
    case ftSmallint:
    case ftInteger: return f->AsInteger() == 0;
    case ftDate:
    case ftDateTime:
    case ftTimeStamp: return FieldDay(f) <= 0;
    default: return f->AsString().isEmpty();
  }
}

}  // namespace

TDMIBCge::TDMIBCge(QObject* owner) : TXDataModule(owner) {
  setObjectName(QStringLiteral("DMIBCge"));
  SetNameRuntime(QStringLiteral("DMIBCge"));
  auto lookup = [this](const char* name, const char* table) { return moduleconnection::Lookup(this, name, table); };
  auto client = [this](const char* name, const char* table, const char* vuoto) {
    return moduleconnection::Client(this, name, table, vuoto);
  };
  lkAcquistiVent = lookup("lkAcquistiVent", "AcquistiVent");
  lkCfgBollatiIva = lookup("lkCfgBollatiIva", "CfgBollatiIva");
  TProgrCliFor = client("TProgrCliFor", "ProgrCliFor", "IdContoTP = ''");
  TProgrIva = client("TProgrIva", "ProgressiviIva", "Anno = -1");
  TProtContabili = client("TProtContabili", "ProtContabili", "Esercizio = -1");
  lkCausaliCont = lookup("lkCausaliCont", "CausaliContab");
  lkMovIva = lookup("lkMovIva", "MovIva");
  lkContiSaldi = lookup("lkContiSaldi", "ContiSaldi");
  lkMovCont = lookup("lkMovCont", "MovContabili");
  lkMovcontT = lookup("lkMovcontT", "MovContabiliT");
  lkMovSimulazione = lookup("lkMovSimulazione", "MovSimulazione");
  lkMovSimulazioneT = lookup("lkMovSimulazioneT", "MovSimulazioneT");
  lkCreditiIva = lookup("lkCreditiIva", "CreditiIva");
  lkMovIvaT = lookup("lkMovIvaT", "MovIvaT");
  lkLiquidazioniIva = lookup("lkLiquidazioniIva", "LiquidazioniIVA");
  lkProtContabili = lookup("lkProtContabili", "ProtContabili");
  lkProtContabili->SetNoLock(true);
  lkAttivitaIvaD = lookup("lkAttivitaIvaD", "AttivitaIvaD");
  lkProtIvaAttivita = lookup("lkProtIvaAttivita", "ProtIvaAttivita");
  // Must stay last: the binding goes over the module's datasets, so they have to exist by now.
  SetDatabase(nullptr);
}

// Clears the global pointer only when it still points here. If CreaDMIBCge has made a newer module
// in the meantime, that one stays reachable.
TDMIBCge::~TDMIBCge() {
  if (DMIBCge == this) DMIBCge = nullptr;
}

// The pointer may be null: Database() passes it to moduleconnection::Resolve, which settles the
// connection to use.
void TDMIBCge::SetDatabase(TXDatabase* db) {
  database_ = db;
  moduleconnection::BindDatasets(this, db);
}

TXDatabase& TDMIBCge::Database() const { return moduleconnection::Resolve(database_); }

void TDMIBCge::Avviso(const QString& testo) const { MostraMessaggio(testo, mtWarning, {mbOK}); }

const TXTipoDocumentoContab& TDMIBCge::TipoDocumentoContab(int tipo) { return TipoDocContab(tipo); }

void InitDatiIva(TDatiIva& Dati) { Dati.InitValori(); }

// The global pointer moves to the new module; a module created earlier is not destroyed here.
TDMIBCge* CreaDMIBCge(QObject* owner) {
  DMIBCge = XCreaDataModule<TDMIBCge>(QString::fromLatin1(kDMIBCgeClassName), owner);
  return DMIBCge;
}

// ---------------------------------------------------------------------------
// Fiscal years

bool TDMIBCge::CercaEsercizio(DayNumber vvData, int numero, TDatiProtCont& dati, bool perNumero) {
  // One query serves both searches: by number when perNumero is set, otherwise by a day within the
  // year's limits, both ends included. The values are read below by position, so the order of the
  // columns here must match v[0] to v[9].
  QString sql = QStringLiteral(
      "SELECT Esercizio, DataStGiornale, DataInizio, DataFine, NumeroMesi, EsercizioPrec,\r\n"
      "EsercizioSucc, FlChiusura, FlApertura, ProtStGiornale\r\nFROM ProtContabili\r\n");
  QVariantMap params;
  if (perNumero) {
    sql += QStringLiteral("WHERE Esercizio = :Esercizio");
    params.insert(QStringLiteral("Esercizio"), numero);
  } else {
    sql += QStringLiteral("WHERE DataInizio <= :Data AND DataFine >= :Data");
    params.insert(QStringLiteral("Data"), MidnightOf(vvData));
  }
  const auto row = FirstRowValues(Database(), sql, params);
  if (!row) return false;
  const QVariantList& v = *row;
  // Reached only with a row in hand: when no year is found, dati keeps what the caller had in it.
  dati = TDatiProtCont{};
  dati.Esercizio = IntOf(v[0]);
  dati.DataStGiornale = DayOf(v[1]);
  dati.DataInizio = DayOf(v[2]);
  dati.DataFine = DayOf(v[3]);
  dati.NumeroMesi = IntOf(v[4]);
  dati.EsercizioP = IntOf(v[5]);
  dati.EsercizioS = IntOf(v[6]);
  dati.FlChiusura = IntOf(v[7]) == 1;
  dati.FlApertura = IntOf(v[8]) == 1;
  dati.ProtStGiornale = IntOf(v[9]);
  return true;
}

// Returns the number of the fiscal year that can take the movement, or -1 with the reason in Msg.
// The tests go from the year's existence to the printed journal to the closed year, so Msg names
// the first obstacle met.
int TDMIBCge::ControlloDataMC(DayNumber vvData, QString& Msg, bool FlDataStGiornaleSi) {
  Msg.clear();
  TDatiProtCont ese;
  const DayNumber giorno = std::floor(vvData);
  if (!CercaEsercizio(giorno, 0, ese, false)) {
    Msg = QStringLiteral("Esercizio contabile con trovato per la data <%1>").arg(DataTesto(giorno));
    return -1;
  }
  // With the journal printed up to 31 March, a movement of 31 March is refused and one of 1 April
  // accepted. FlDataStGiornaleSi also admits the day of printing itself.
  const bool giornaleOk = FlDataStGiornaleSi ? giorno >= ese.DataStGiornale : giorno > ese.DataStGiornale;
  if (!giornaleOk) {
    Msg = QStringLiteral("Esercizio <%1>: libro giornale già stampato").arg(ese.Esercizio);
    return -1;
  }
  // The column read as stored: any value other than 0 closes the year.
  const auto chiusura =
      FirstRowValues(Database(), QStringLiteral("SELECT FlChiusura FROM ProtContabili WHERE Esercizio = :E"),
                     {{QStringLiteral("E"), ese.Esercizio}});
  if (chiusura && IntOf((*chiusura)[0]) != 0) {
    Msg = QStringLiteral("Esercizio <%1>: esercizio già chiuso").arg(ese.Esercizio);
    return -1;
  }
  return ese.Esercizio;
}

int TDMIBCge::LeggiEsercizio(DayNumber vvData, bool FlCheck) {
  // The rule itself lives in the base module. Its absence is an exception and not a return value,
  // so it cannot be mistaken for a year.
  if (!DMIBbas) throw XException(QStringLiteral("Modulo delle regole di base non disponibile!"));
  return DMIBbas->LeggiEsercizio(vvData, FlCheck, true);
}

// Search by day, with the time dropped. A false result leaves DatiEse unchanged, and the user is
// told only if FlMessaggi is set.
bool TDMIBCge::LeggiDatiEsercizio(DayNumber vvData, TDatiProtCont& DatiEse, bool FlMessaggi) {
  if (CercaEsercizio(std::floor(vvData), 0, DatiEse, false)) return true;
  if (FlMessaggi)
    Avviso(QStringLiteral("Nessun esercizio contabile trovato per la data <%1>").arg(DataTesto(std::floor(vvData))));
  return false;
}

bool TDMIBCge::LeggiDatiNumEsercizio(int NumEse, TDatiProtCont& DatiEse) {
  return CercaEsercizio(0, NumEse, DatiEse, true);
}

// The fiscal years in order of their first day, with number, limits and previous year filled in;
// the other fields keep their defaults. CalcolaElencoEsercizi relies on this order to stop at the
// year that holds its end date.
std::vector<TDatiProtCont> TDMIBCge::ElencoEsercizi() {
  std::vector<TDatiProtCont> anni;
  const auto rows = AllRows(Database(), QStringLiteral("SELECT Esercizio, DataInizio, DataFine, EsercizioPrec\r\n"
                                                       "FROM ProtContabili\r\nORDER BY DataInizio"));
  for (const SqlRow& r : rows) {
    TDatiProtCont d;
    d.Esercizio = r.Int(QStringLiteral("Esercizio"));
    d.DataInizio = r.Day(QStringLiteral("DataInizio"));
    d.DataFine = r.Day(QStringLiteral("DataFine"));
    d.EsercizioP = r.Int(QStringLiteral("EsercizioPrec"));
    anni.push_back(d);
  }
  return anni;
}

// Finds the opening entries by their origin 7 or by the fixed opening causal, and groups them by
// date.
DayNumber TDMIBCge::TrovaDataApertura(int Esercizio) {
  QString causale;
  LeggiContoFisso(QStringLiteral("IdCausApertura"), QString(), causale);
  const auto rows =
      AllRows(Database(),
              QStringLiteral("SELECT DataMovimento\r\nFROM MovContabili\r\n"
                             "WHERE EsercizioComp = :Esercizio AND ( ( FlOrigine = 7 ) OR ( IdCausale = "
                             ":IdCausale ) )\r\nGROUP BY DataMovimento"),
              {{QStringLiteral("Esercizio"), Esercizio}, {QStringLiteral("IdCausale"), TextParam(causale)}});
  // The answer must be unique: no opening entry, or opening entries on two different dates, both
  // give 0.
  if (rows.size() != 1) return 0;
  return rows.front().Day(QStringLiteral("DataMovimento"));
}

// Date of a movement of origin 15 in the year, or 0. The join also requires the year's
// FlGirocontiApertura to be 1, so such movements alone are not enough.
DayNumber TDMIBCge::CercaDataGenerazioneGiroConti(int AEsercizio) {
  const auto row = FirstRowValues(
      Database(),
      QStringLiteral("SELECT M.DataMovimento\r\nFROM MovContabili M\r\n"
                     "INNER JOIN ProtContabili P ON P.Esercizio = M.Esercizio\r\n"
                     "WHERE M.Esercizio = :Esercizio AND M.FlOrigine = 15 AND P.FlGirocontiApertura = 1"),
      {{QStringLiteral("Esercizio"), AEsercizio}});
  return row ? DayOf((*row)[0]) : 0;
}

// Looks up each end of the period on its own, and -1 marks an end outside all fiscal years. The
// result is always true, so the caller has to look at the numbers. With calendar years 2023 and
// 2024, a period from 1 November 2023 to 28 February 2024 gives EseInizio 2023 and EseFine 2024.
bool TDMIBCge::CalcolaDatiEserciziPeriodo(DayNumber DataInizio, DayNumber DataFine, TDatiEserciziRange& Parametri) {
  Parametri = TDatiEserciziRange{};
  Parametri.EseInizio = Parametri.EseFine = Parametri.EsePrec = -1;
  for (const TDatiProtCont& e : ElencoEsercizi()) {
    if (e.DataInizio <= DataInizio && DataInizio <= e.DataFine) {
      Parametri.EseInizio = e.Esercizio;
      Parametri.EsePrec = e.EsercizioP;
    }
    if (e.DataInizio <= DataFine && DataFine <= e.DataFine) {
      Parametri.EseFine = e.Esercizio;
      // This is the last day of the fiscal year, not of the period: 31 December 2024 in the
      // example above.
      Parametri.DataFine = e.DataFine;
    }
  }
  return true;
}

// Lists the years that follow EsercizioBase, up to and including the one that holds DataA. With
// calendar years from 2022 to 2025, base 2022 and DataA 30 June 2024, it stores 2023 and 2024 and
// returns 2. The first date is not used.
int TDMIBCge::CalcolaElencoEsercizi(DayNumber, DayNumber DataA, int EsercizioBase,
                                    std::vector<TDatiProtCont>& VTDatiEse) {
  VTDatiEse.clear();
  const int p = DMIBbas ? DMIBbas->GetPosizioneEsercizio(EsercizioBase) : 0;
  const std::vector<TDatiProtCont> anni = ElencoEsercizi();
  auto posizione = [&](const TDatiProtCont& e) { return DMIBbas ? DMIBbas->GetPosizioneEsercizio(e.Esercizio) : 0; };
  for (const TDatiProtCont& e : anni) {
    // Years are compared by their position and not by their number. Without the base module all
    // positions are 0, so every year is skipped and the list stays empty.
    if (posizione(e) <= p) continue;
    TDatiProtCont voce;
    voce.Esercizio = e.Esercizio;
    voce.DataInizio = e.DataInizio;
    voce.DataFine = e.DataFine;
    if (e.DataFine < DataA) {
      VTDatiEse.push_back(voce);
      // The list stops at kMaxElencoEsercizi entries, even if DataA lies further on.
      if (int(VTDatiEse.size()) >= kMaxElencoEsercizi) return kMaxElencoEsercizi;
    }
    if (e.DataInizio <= DataA && DataA <= e.DataFine) {
      VTDatiEse.push_back(voce);
      // The year that holds DataA is the last one wanted, so later years are not looked at.
      return int(VTDatiEse.size());
    }
  }
  return int(VTDatiEse.size());
}

// Gives the calendar year to print for a fiscal year, taken from its first day: one running from 1
// July 2023 to 30 June 2024 gives 2023. A fiscal year that is not found throws, while a date that
// yields no year gives -1.
int TDMIBCge::GetEsercizioStampa(int Esercizio, DayNumber DataTestDa, DayNumber DataTestA, bool IsContabile) {
  int anno = 0;
  if (IsContabile) {
    TDatiProtCont ese;
    if (!LeggiDatiNumEsercizio(Esercizio, ese))
      throw XException(QStringLiteral("Errore in lettura esercizio selezionato."));
    anno = AnnoDi(ese.DataInizio);
  } else {
    TXQuery* lk = DMIBase ? DMIBase->lkProtMaga : nullptr;
    if (!lk) throw XException(QStringLiteral("Esercizio di magazzino non trovato."));
    RiapriDataSet(lk);
    if (!lk->Active()) lk->Open();
    if (!lk->Locate(QStringLiteral("Esercizio"), Esercizio))
      throw XException(QStringLiteral("Esercizio di magazzino non trovato."));
    // For the warehouse, the dates chosen by the user decide when both are given; otherwise the
    // first day of the warehouse year does.
    if (DataTestDa != 0 && DataTestA != 0)
      anno = AnnoDi(DataTestDa);
    else
      anno = AnnoDi(FieldDay(lk, QStringLiteral("DataInizio")));
  }
  return anno == 0 ? -1 : anno;
}

// ---------------------------------------------------------------------------
// VAT protocols and dates

int TDMIBCge::LeggiProtIva(TDataSet* TTabProt, DayNumber vvData, int Tipo, int Serie) {
  // Proposes the next number of a register: a counter at 41 gives 42. Nothing is reserved here,
  // since the counter moves only when AggiornaProtIva is called with the number used.
  const int anno = AnnoDi(vvData);
  const auto row = FirstRow(Database(), QStringLiteral("SELECT * FROM ProtIVA WHERE Anno = :Anno AND Serie = :Serie"),
                            {{QStringLiteral("Anno"), anno}, {QStringLiteral("Serie"), Serie}});
  RileggiRiga(TTabProt, QStringLiteral("Anno;Serie"), {anno, Serie});
  if (!row) {
    Avviso(accountingmsg::ProtocolliIvaNonTrovati(anno, Serie));
    return -1;
  }
  ColonneRegistro c;
  // A register type without a counter gives -1 as a missing protocol row does, but with no
  // warning.
  if (!ColonneDelRegistro(Tipo, c)) return -1;
  return row->Int(c.contatore) + 1;
}

// True if an invoice of that year and series has this number or a higher one; the number itself
// counts.
bool EsistonoFattureDaNumero(TXDatabase& db, int Anno, int Serie, int Numero) {
  return db.ScalarValue(
               QStringLiteral("SELECT COUNT( KFattCliT ) FROM FattureCliTeste WHERE Anno = :Anno AND Serie = "
                              ":Serie AND Numero >= :Numero"),
               {{QStringLiteral("Anno"), Anno}, {QStringLiteral("Serie"), Serie}, {QStringLiteral("Numero"), Numero}})
             .toInt() > 0;
}

// Moves the counter of a register forward to Numero, or back by one with FlRipristina. A counter
// that does not need to move is not an error: the result is true as long as the protocol row
// exists and no statement fails.
bool TDMIBCge::AggiornaProtIva(TDataSet* TTabProt, DayNumber vvData, int Tipo, int Serie, int Numero,
                               bool FlRipristina) {
  try {
    TXDatabase& db = Database();
    const int anno = AnnoDi(vvData);
    const QVariantMap chiave{{QStringLiteral("Anno"), anno}, {QStringLiteral("Serie"), Serie}};
    // Tested apart because the updates below change no row in two different cases: the protocol
    // row is missing, or the counter is already in place. Only the first deserves the warning.
    if (db.ScalarValue(QStringLiteral("SELECT COUNT(*) FROM ProtIVA WHERE Anno = :Anno AND Serie = :Serie"), chiave)
            .toInt() == 0) {
      Avviso(QStringLiteral("Protocolli Iva Anno: ") + QString::number(anno) + QStringLiteral(" Numero registro: ") +
             QString::number(Serie) + QStringLiteral(" non trovati "));
      return false;
    }
    ColonneRegistro c;
    if (!ColonneDelRegistro(Tipo, c)) throw XException(QStringLiteral("Tipo registro <%1> senza protocollo").arg(Tipo));
    // The second counter moves only for registers that have one and only when invoices are
    // numbered on their own (FlNumFatture equal to 1).
    const bool secondo = !c.secondo.isEmpty() && XZT4Config && XZT4Config->GetBCGE01()->FlNumFatture() == 1;
    QVariantMap p = chiave;
    p.insert(QStringLiteral("Numero"), Numero);
    // The two counters belong together, so both changes sit in one transaction.
    OwnTransaction tr(db);
    // Each counter moves in one conditional statement: a number another
    // connection took meanwhile is never lowered.
    if (!FlRipristina) {
      // With Numero 42, a counter at 41 becomes 42 and one at 45 stays. COALESCE lets a counter
      // still null start from 0. The second counter is tried only if this one moved.
      const int n = db.ExecSQL(QStringLiteral("UPDATE ProtIVA SET %1 = :Numero WHERE Anno = :Anno AND Serie = :Serie "
                                              "AND COALESCE(%1, 0) < :Numero")
                                   .arg(c.contatore),
                               p)
                        .numRowsAffected();
      if (n > 0 && secondo)
        db.ExecSQL(QStringLiteral("UPDATE ProtIVA SET %1 = :Numero WHERE Anno = :Anno AND Serie = :Serie "
                                  "AND COALESCE(%1, 0) < :Numero")
                       .arg(c.secondo),
                   p);
    } else {
      // Goes back only if Numero was the last number given: with Numero 42, a counter at 42
      // returns to 41, while one at 43 stays, because 43 is in use by then.
      const int n = db.ExecSQL(QStringLiteral("UPDATE ProtIVA SET %1 = %1 - 1 WHERE Anno = :Anno AND Serie = :Serie "
                                              "AND %1 = :Numero")
                                   .arg(c.contatore),
                               p)
                        .numRowsAffected();
      // The second counter also stays where it is while an invoice with this number or a higher
      // one exists, otherwise that number would be proposed again.
      if (n > 0 && secondo)
        db.ExecSQL(QStringLiteral("UPDATE ProtIVA SET %1 = %1 - 1 WHERE Anno = :Anno AND Serie = :Serie "
                                  "AND %1 = :Numero AND NOT EXISTS ( SELECT KFattCliT FROM FattureCliTeste "
                                  "WHERE Anno = :Anno AND Serie = :Serie AND Numero >= :Numero )")
                       .arg(c.secondo),
                   p);
    }
    tr.Commit();
    // After the commit, so that the caller's dataset shows the stored counters.
    RileggiRiga(TTabProt, QStringLiteral("Anno;Serie"), {anno, Serie});
    return true;
  } catch (const XException& e) {
    Avviso(QStringLiteral("Errore in aggiornamento protocolli. Errore: ") + e.Message());
    return false;
  }
}

// True when a VAT movement may still be registered on that date. Four tests run in order, and the
// first that fails gives Msg: yearly protocols present, date after the last settlement, register
// not printed up to that date, settlement not blocked by its electronic filing.
bool TDMIBCge::ControlloDataIva(TDataSet* TTabGen, TDataSet* TTabProt, DayNumber vvData, int Tipo, int Serie,
                                QString& Msg, bool FlRichieste) {
  const QDate data = dateFromDayNumber(vvData);
  const int anno = data.year();
  const DayNumber giorno = std::floor(vvData);
  TXDatabase& db = Database();
  RileggiRiga(TTabGen, QStringLiteral("Anno"), {anno});
  const auto gen = FirstRow(db, QStringLiteral("SELECT DataUltLiquid FROM ProtIVABase WHERE Anno = :Anno"),
                            {{QStringLiteral("Anno"), anno}});
  if (!gen) {
    Msg = accountingmsg::ProtocolliIvaGeneraliAssenti(anno);
    return false;
  }
  // The day of the last settlement is itself closed: with a settlement up to 31 March, the first
  // open day is 1 April.
  if (giorno <= gen->Day(QStringLiteral("DataUltLiquid"))) {
    Msg = accountingmsg::LiquidazioneElaborata(anno);
    return false;
  }
  RileggiRiga(TTabProt, QStringLiteral("Anno;Serie"), {anno, Serie});
  const auto prot = FirstRow(db, QStringLiteral("SELECT * FROM ProtIVA WHERE Anno = :Anno AND Serie = :Serie"),
                             {{QStringLiteral("Anno"), anno}, {QStringLiteral("Serie"), Serie}});
  if (!prot) {
    Msg = QStringLiteral("Protocolli Iva non presenti per l'anno <%1>, serie registro <%2>").arg(anno).arg(Serie);
    return false;
  }
  ColonneRegistro c;
  // The type is checked first, so that the print date is read only with a known column name.
  if (!ColonneDelRegistro(Tipo, c) || giorno <= prot->Day(c.dataStampa)) {
    Msg = accountingmsg::RegistroStampato(anno, Serie);
    return false;
  }
  // The result is reversed, because the called method answers true when the period is blocked.
  return !CheckBoxFiscaleLiquidazioniIva(anno, data.month(), FlRichieste, true, false, false, Msg);
}

// True means that the settlement of the month is blocked. While the electronic filing is not
// enabled, nothing is blocked. Otherwise the state is 1 for a settlement prepared for sending and
// 2 for one sent, or held by the user's answer or by FlMsgBlk.
bool TDMIBCge::CheckBoxFiscaleLiquidazioniIva(int Anno, int Mese, bool FlRichieste, bool FlMsgBlk, bool FlCtrlProvv,
                                              bool FlLiquidazione, QString& Messaggio) {
  Messaggio.clear();
  TXParametriConfigAuto* fatti = DMIBase ? DMIBase->ParametriConfigAuto() : nullptr;
  if (!fatti || !fatti->FlBoxFiscaleDatiLiquidazioniIva()) return false;
  TXDatabase& db = Database();
  // Months 1 to 3 give 1 and months 10 to 12 give 4; May gives (5 - 1) / 3 + 1 = 2.
  const int trimestre = (Mese - 1) / 3 + 1;
  int mese = Mese;
  int periodo = trimestre;
  if (XZT4Config && XZT4Config->GetBCGE01()->FlTipoLiqIva() == 1) {
    // Quarterly settlements are stored under the last month of the quarter, so May is looked up as
    // month 6 of period 2. With monthly settlements May stays month 5, and the period is again the
    // quarter, 2.
    mese = trimestre * 3;
    periodo = mese / 3;
  }
  const QVariantMap am{{QStringLiteral("Anno"), Anno}, {QStringLiteral("Mese"), mese}};
  if (FlCtrlProvv) {
    const auto r = FirstRowValues(
        db, QStringLiteral("SELECT FlProvvisoria FROM LiquidazioniIVA WHERE Anno = :Anno AND Mese = :Mese"), am);
    // With FlCtrlProvv only a provisional settlement goes on to the tests below; a final or
    // missing one is reported as not blocked.
    if (!r || IntOf((*r)[0]) != 1) return false;
  }
  if (db.ScalarValue(
            QStringLiteral("SELECT COUNT(*) FROM DatiFatture_Liquidazioni WHERE Anno = :Anno AND Mese = :Mese"), am)
          .toInt() == 0)
    return false;
  int stato = 1;
  QString protTelematico, protDocumento;
  const auto invio = FirstRow(db,
                              QStringLiteral("SELECT * FROM DatiFatture_FileInvio WHERE FlTipoInvio IN ('LI', 'FL') "
                                             "AND KFileInvioNew = 0 AND Anno = :Anno AND Periodo = :Periodo"),
                              {{QStringLiteral("Anno"), Anno}, {QStringLiteral("Periodo"), periodo}});
  if (invio) {
    protTelematico = invio->Text(QStringLiteral("ProtocolloTelematico"));
    protDocumento = invio->Text(QStringLiteral("ProtocolloDocumento"));
    stato = 2;
    const QVariant operatore = invio->Value(QStringLiteral("IdOperatore"));
    // A file whose operator number is negative counts as prepared and not as sent.
    if (operatore.isValid() && !operatore.isNull() && operatore.toInt() < 0) stato = 1;
  }
  // Taken before the question below, because a refusal also brings the state to 2 without anything
  // having been sent.
  const bool inviata = stato == 2;
  const QString p = QString::number(Anno) + QLatin1Char('/') + QString::number(mese) + QStringLiteral(": ");
  if (stato == 1) {
    const QString bloccata = p + QStringLiteral("la liquidazione è già stata elaborata per l'invio telematico.");
    if (FlRichieste) {
      // Only a Yes leaves the state at 1, and so the period open. Any other answer blocks it, with
      // a message if FlMsgBlk asks for one.
      if (MostraMessaggio(
              p + QStringLiteral("la liquidazione è già stata elaborata per l'invio telematico, proseguo ?"),
              mtConfirmation, {mbYes, mbNo}, 1) != mrYes) {
        stato = 2;
        if (FlMsgBlk) Messaggio = bloccata;
      }
    } else if (FlMsgBlk) {
      // Without a question to the user, a prepared settlement blocks only when FlMsgBlk is set;
      // otherwise it passes in silence.
      Messaggio = bloccata;
      stato = 2;
    }
  }
  if (inviata) {
    Messaggio = p + QStringLiteral("la liquidazione è già stata inviata per via telematica.");
    if (!protTelematico.isEmpty())
      Messaggio = QStringLiteral("%1 Protocollo telematico <%2>").arg(Messaggio, protTelematico);
    if (!protDocumento.isEmpty())
      Messaggio = QStringLiteral("%1 Protocollo documento <%2>").arg(Messaggio, protDocumento);
  }
  // Appended last, so it follows both the message of a sent settlement and that of a held one.
  if (stato == 2 && FlLiquidazione) Messaggio += QStringLiteral("\nNon sarà possibile apportare modifiche");
  return stato == 2;
}

// Fills NumDocs with one "type=rows" entry for each document type: 25 headers of type 11 give
// "11=25". Anno 0 means all years.
bool TDMIBCge::ControllaDocumentiRegistroIva(int Anno, int TipoRegistro, int NumRegistro, QStringList& NumDocs) {
  try {
    QString sql = QStringLiteral(
        "SELECT FlTipoDocumento, COUNT(*) AS NumRighe\r\nFROM MovIvaT\r\n"
        "WHERE TipoRegistro = :TipoRegistro AND NumRegistro = :NumRegistro");
    QVariantMap p{{QStringLiteral("TipoRegistro"), TipoRegistro}, {QStringLiteral("NumRegistro"), NumRegistro}};
    if (Anno != 0) {
      sql += QStringLiteral(" AND Anno = :Anno");
      p.insert(QStringLiteral("Anno"), Anno);
    }
    sql += QStringLiteral("\r\nGROUP BY FlTipoDocumento\r\nORDER BY FlTipoDocumento");
    const auto rows = AllRows(Database(), sql, p);
    // Cleared only after the query has worked, so a failed one returns false and leaves the
    // caller's list as it was.
    NumDocs.clear();
    for (const SqlRow& r : rows)
      NumDocs << QString::number(r.Int(QStringLiteral("FlTipoDocumento"))) + QLatin1Char('=') +
                     QString::number(r.Int(QStringLiteral("NumRighe")));
    return true;
  } catch (const XException&) {
    return false;
  }
}

// Keeps the registrations of a register in date order within the year: a date before the latest
// one already registered is refused. Register type 0 has no register to look at and passes.
bool TDMIBCge::ControllaDataRegistrazioneIva(DayNumber DataReg, int TipoRegistro, int NumRegistro, DayNumber& DataMax) {
  DataMax = 0;
  if (TipoRegistro == 0) return true;
  const auto r = FirstRowValues(Database(),
                                QStringLiteral("SELECT MAX(DataMovimento) FROM MovIvaT WHERE Anno = :Anno AND "
                                               "TipoRegistro = :TipoRegistro AND NumRegistro = :NumRegistro"),
                                {{QStringLiteral("Anno"), AnnoDi(DataReg)},
                                 {QStringLiteral("TipoRegistro"), TipoRegistro},
                                 {QStringLiteral("NumRegistro"), NumRegistro}});
  const DayNumber ultima = r ? DayOf((*r)[0]) : 0;
  if (ultima > 0 && std::floor(DataReg) < ultima) {
    // DataMax is filled only on a refusal, so that the caller can show the date that prevents the
    // registration; otherwise it stays 0.
    DataMax = ultima;
    return false;
  }
  return true;
}

// Drops the characters outside the set that is allowed: codes 32 to 127 for type 1, 32 to 255 for
// type 2. "12/Aè" becomes "12/A" with type 1 and stays whole with type 2, since è has code 232.
// Any other type gives an empty text.
QString TDMIBCge::ImpostaNumDocumentoIva(const QString& NumDocumento, int TipoControllo) {
  int massimo = 0;
  if (TipoControllo == 1)
    massimo = 127;
  else if (TipoControllo == 2)
    massimo = 255;
  else
    return QString();
  QString r;
  for (const QChar ch : NumDocumento)
    if (ch.unicode() >= 32 && ch.unicode() <= massimo) r += ch;
  return r;
}

bool TDMIBCge::GIEsisteCfg() {
  return Database().ScalarValue(QStringLiteral("SELECT COUNT(*) FROM GICfgGruppoIva")).toInt() > 0;
}

// ---------------------------------------------------------------------------
// Balances and progressives

long double TDMIBCge::LeggiSaldoConto(TDataSet*, TDataSet*, TDataSet*, const QString& Tipo, const QString& Conto,
                                      int Esercizio) {
  // Balance of the account in the year, with that of the previous year added unless the account
  // type is 3 or 4. With 100 in this year and 250 in the previous one, type 1 gives 350 and type 3
  // gives 100. An account that is not in the chart gives 0.
  TXDatabase& db = Database();
  const auto conto =
      FirstRowValues(db, QStringLiteral("SELECT FlTipoConto FROM PianoConti WHERE IdContoTp = :T AND IdConto = :C"),
                     {{QStringLiteral("T"), TextParam(Tipo)}, {QStringLiteral("C"), TextParam(Conto)}});
  if (!conto) return 0;
  const int tipoConto = IntOf((*conto)[0]);
  const bool euro = ApplConfig.FlMonetaConto;
  const DayNumber oggi = dayNumberFromDate(DatiUtenteCorrente().Data);
  // Balance of a single year, converted when needed; a year without a balance row counts as 0.
  auto saldo = [&](int esercizio) -> long double {
    const auto r = FirstRowValues(db,
                                  QStringLiteral("SELECT SaldoCorrente FROM ContiSaldi WHERE IdContoTp = :T AND "
                                                 "IdConto = :C AND Esercizio = :E"),
                                  {{QStringLiteral("T"), TextParam(Tipo)},
                                   {QStringLiteral("C"), TextParam(Conto)},
                                   {QStringLiteral("E"), esercizio}});
    if (!r) return 0;
    const long double v = AmountOf((*r)[0]);
    // Lire and euro differ only for a company that set its first euro year.
    return DMIBbas && ApplConfig.EsercizioEURO != 0 ? DMIBbas->ValLireEuro(v, esercizio, oggi, euro) : v;
  };
  long double totale = saldo(Esercizio);
  if (tipoConto != 3 && tipoConto != 4) {
    TDatiProtCont ese;
    // Only one previous year is added. If the data of the year cannot be found, the total stays at
    // the year asked for.
    if (LeggiDatiNumEsercizio(Esercizio, ese)) totale += saldo(ese.EsercizioP);
  }
  return totale;
}

namespace {

// The balance row of an account in a year with what a movement adds to it;
// the balance is recomputed from the two sides in the same statement.
runningtotals::TSommaRiga RigaSaldo(const QString& tipo, const QString& conto, int esercizio, long double dare,
                                    long double avere) {
  runningtotals::TSommaRiga r(QStringLiteral("ContiSaldi"));
  r.Chiave(QStringLiteral("IdContoTp"), tipo)
      .Chiave(QStringLiteral("IdConto"), conto)
      .Chiave(QStringLiteral("Esercizio"), esercizio)
      .Somma(QStringLiteral("DareCorrente"), dare)
      .Somma(QStringLiteral("AvereCorrente"), avere)
      .Calcolata(QStringLiteral("SaldoCorrente"), QStringLiteral("{DareCorrente} - {AvereCorrente}"), dare - avere);
  return r;
}

}  // namespace

// Applies a movement to the account balances: FlTipoAgg 0 adds the new values, 1 replaces the old
// ones with the new, 2 takes the old ones away. Only the values the type needs are used, so the
// caller may pass blanks for the others, as EliminaMovContabile does.
bool TDMIBCge::AggiornaSaldiConti(TDataSet* TSaldi, const QString& TipoNew, const QString& ContoNew,
                                  const QString& TipoOld, const QString& ContoOld, int EsercizioNew, int EsercizioOld,
                                  long double DareNew, long double AvereNew, long double DareOld, long double AvereOld,
                                  int FlTipoAgg) {
  try {
    TXDatabase& db = Database();
    // Account or year changed: the old row and the new row are then two different balances.
    const bool cambiata = TipoNew != TipoOld || ContoNew != ContoOld || EsercizioNew != EsercizioOld;
    // When a change moves the movement to another row, the reversal and the addition must both
    // succeed or neither may stay, otherwise the amount would be in two balances or in none.
    const bool ok = runningtotals::TuttoONiente(
        db,
        [&] {
          if ((FlTipoAgg == 1 && cambiata) || FlTipoAgg == 2) {
            // Taking away requires the row to exist: a balance that was never written cannot have
            // held this movement, so the update stops with a warning.
            if (!RigaSaldo(TipoOld, ContoOld, EsercizioOld, -DareOld, -AvereOld).AggiungiAEsistente(db)) {
              Avviso(QStringLiteral("Errore in storno saldi conti. Conto <%1> Esercizio <%2>")
                         .arg(ContoOld)
                         .arg(EsercizioOld));
              return false;
            }
          }
          if (FlTipoAgg <= 1) {
            long double dare = DareNew, avere = AvereNew;
            // On the same row only the difference is added: debit changed from 100 to 130 adds 30
            // in a single statement.
            if (FlTipoAgg == 1 && !cambiata) {
              dare -= DareOld;
              avere -= AvereOld;
            }
            RigaSaldo(TipoNew, ContoNew, EsercizioNew, dare, avere).Aggiungi(db);
          }
          return true;
        },
        !((FlTipoAgg == 1 && cambiata)));
    if (!ok) return false;
    // The caller's dataset is placed on the new key, also when the old values were only taken
    // away.
    RileggiRiga(TSaldi, QStringLiteral("IdContoTp;IdConto;Esercizio"), {TipoNew, ContoNew, EsercizioNew});
    return true;
  } catch (const XException& e) {
    Avviso(QStringLiteral("Errore in aggiornamento saldi. Errore: ") + e.Message());
    return false;
  }
}

namespace {

// What one VAT row adds to (or takes from) a customer/supplier progressive.
struct ImportiProgr {
  // Counts documents and not rows: it differs from 0 only on the first row of a document, and it
  // is negative for reversals.
  int NumDocumenti = 0;
  long double Imponibile = 0, Iva = 0, NonImponibile = 0, Esenti = 0;
};

// Turns one VAT row into the amounts to add. The code's AllegatoFor (registers 4 and 5) or
// AllegatoCli (the others) picks the column: 1 taxable amount and tax, 2 non-taxable, 3 exempt.
// Any other value, or a missing code, leaves the amounts at 0 while the document is still counted.
ImportiProgr CalcolaImportiProgr(TXDatabase& db, const TDatiIva& Dati, bool FlSomma, bool PrimoRecord) {
  ImportiProgr r;
  int k = 0;
  const auto iva = FirstRow(db, QStringLiteral("SELECT AllegatoCli, AllegatoFor FROM AliquoteIVA WHERE IdIva = :IdIva"),
                            {{QStringLiteral("IdIva"), TextParam(Dati.IdIva)}});
  if (iva)
    k = (Dati.TipoRegistro == 4 || Dati.TipoRegistro == 5) ? iva->Int(QStringLiteral("AllegatoFor"))
                                                           : iva->Int(QStringLiteral("AllegatoCli"));
  const TXTipoDocumentoContab& tipo = TipoDocContab(Dati.FlTipoDocumento);
  const long double s = tipo.FlSegno;
  const int d = FlSomma ? 1 : -1;
  // Two signs multiply: a reversal document counts -1 when added and +1 when taken away. Rows
  // after the first count 0.
  r.NumDocumenti = (PrimoRecord ? 1 : 0) * (tipo.FlStorno ? -1 : 1) * d;
  // The sign of the document type and the direction combine in the same way: 200 on a type with
  // FlSegno -1 adds -200, and taking it away adds 200.
  const long double a = Dati.Imponibile * s * d;
  if (k == 1) {
    r.Imponibile = a;
    r.Iva = Dati.Imposta * s * d;
  } else if (k == 2) {
    r.NonImponibile = a;
  } else if (k == 3) {
    r.Esenti = a;
  }
  return r;
}

// Works on the record in memory, so the dataset must already be in edit or insert state.
void Somma(TDataSet* ds, const QString& campo, long double v) {
  TXField* f = ds->FieldByName(campo);
  f->SetAsFloat(f->AsFloat() + v);
}

}  // namespace

// Adds one VAT row to the record the caller is standing on. The record is not posted: the caller
// does that once all its rows are added. AggiornaProgrCliFor uses the same amounts but writes them
// by SQL.
void TDMIBCge::AggiornaImportiProgrCliFor(TDataSet* TProg, TDataSet*, const TDatiIva& Dati, bool FlSomma,
                                          bool PrimoRecord) {
  const ImportiProgr r = CalcolaImportiProgr(Database(), Dati, FlSomma, PrimoRecord);
  if (TProg->State() != dsEdit && TProg->State() != dsInsert) TProg->Edit();
  TXField* n = TProg->FieldByName(QStringLiteral("NumDocumenti"));
  n->SetAsInteger(n->AsInteger() + r.NumDocumenti);
  Somma(TProg, QStringLiteral("Imponibile"), r.Imponibile);
  Somma(TProg, QStringLiteral("Iva"), r.Iva);
  Somma(TProg, QStringLiteral("NonImponibile"), r.NonImponibile);
  Somma(TProg, QStringLiteral("Esenti"), r.Esenti);
}

// Brings one VAT row into the yearly totals of its customer or supplier, with the same types as
// AggiornaSaldiConti: 0 adds, 1 replaces, 2 takes away. PrimoRecord tells whether the row also
// counts its document.
bool TDMIBCge::AggiornaProgrCliFor(TDataSet* TProg, TDataSet*, const TDatiIva& DatiOld, const TDatiIva& DatiNew,
                                   int FlTipoAgg, bool PrimoRecord) {
  try {
    // Rows outside these totals return true and not false: there is nothing to do, and the caller
    // must not take it for an error.
    if (TipoDocContab(DatiOld.FlTipoDocumento).FlTrasformaIva || TipoDocContab(DatiNew.FlTipoDocumento).FlTrasformaIva)
      return true;
    if ((DatiNew.TipoRegistro == 1 && DatiNew.FlFatturaCEE) || (DatiOld.TipoRegistro == 1 && DatiOld.FlFatturaCEE))
      return true;
    // The codes are the company's; the rows go into the caller's table on its
    // own connection (a work table when rebuilding).
    TXDatabase& ditta = Database();
    const runningtotals::TTabellaTotali tabella = runningtotals::TabellaDi(TProg, QStringLiteral("ProgrCliFor"), ditta);
    TXDatabase& db = *tabella.db;
    const bool cambiata =
        DatiOld.IdContoTp != DatiNew.IdContoTp || DatiOld.IdConto != DatiNew.IdConto || DatiOld.Anno != DatiNew.Anno;
    auto riga = [&tabella](const TDatiIva& d, const ImportiProgr& r) {
      runningtotals::TSommaRiga t(tabella.tabella);
      t.Chiave(QStringLiteral("IdContoTp"), d.IdContoTp)
          .Chiave(QStringLiteral("IdConto"), d.IdConto)
          .Chiave(QStringLiteral("Anno"), d.Anno)
          .Somma(QStringLiteral("NumDocumenti"), r.NumDocumenti)
          .Somma(QStringLiteral("Imponibile"), r.Imponibile)
          .Somma(QStringLiteral("Iva"), r.Iva)
          .Somma(QStringLiteral("NonImponibile"), r.NonImponibile)
          .Somma(QStringLiteral("Esenti"), r.Esenti);
      return t;
    };
    // The old row is written on its own only when the totals move to another key or are taken
    // away. A change on the same key goes through a single row.
    const bool storno = (FlTipoAgg == 1 && cambiata) || FlTipoAgg == 2;
    // The VAT codes are read before the write begins.
    const ImportiProgr vecchi =
        storno || FlTipoAgg == 1 ? CalcolaImportiProgr(ditta, DatiOld, false, PrimoRecord) : ImportiProgr{};
    // For type 2 these stay at zero, since nothing new is added.
    ImportiProgr nuovi = FlTipoAgg < 2 ? CalcolaImportiProgr(ditta, DatiNew, true, PrimoRecord) : ImportiProgr{};
    // The old amounts were computed for taking away and already carry the opposite sign, so a
    // plain sum gives the difference. From 100 to 130 it is 130 - 100 = 30, and the document count
    // is 1 - 1 = 0.
    if (FlTipoAgg == 1 && !cambiata) {
      nuovi.NumDocumenti += vecchi.NumDocumenti;
      nuovi.Imponibile += vecchi.Imponibile;
      nuovi.Iva += vecchi.Iva;
      nuovi.NonImponibile += vecchi.NonImponibile;
      nuovi.Esenti += vecchi.Esenti;
    }
    const bool ok = runningtotals::TuttoONiente(
        db,
        [&] {
          // As for the balances, the old row must exist. Returning false from here gives up the
          // whole update, so the new row is not written either.
          if (storno && !riga(DatiOld, vecchi).AggiungiAEsistente(db)) {
            Avviso(QStringLiteral("Errore in storno saldi cli/for. Conto <%1> Anno <%2>")
                       .arg(DatiOld.IdConto)
                       .arg(DatiOld.Anno));
            return false;
          }
          if (FlTipoAgg < 2) riga(DatiNew, nuovi).Aggiungi(db);
          return true;
        },
        !(storno && FlTipoAgg < 2));
    if (!ok) return false;
    // The totals were changed by SQL, so the caller's dataset has to be read again to show them.
    RileggiRiga(TProg, QStringLiteral("IdContoTp;IdConto;Anno"), {DatiNew.IdContoTp, DatiNew.IdConto, DatiNew.Anno});
    return true;
  } catch (const XException& e) {
    Avviso(QStringLiteral("Errore in aggiornamento saldi cli/for. Errore: ") + e.Message());
    return false;
  }
}

// ---------------------------------------------------------------------------
// Movements and descriptions

bool TDMIBCge::RaggruppaPartiteContabili(int EsercizioNew, int ProtocolloNew, int TipoScadenza, int Esercizio,
                                         int Protocollo, bool AggProtocollo) {
  // Moves the rows of one open item to another year and protocol. A zero in the old references
  // would match rows that belong to no item, so nothing is changed and the call succeeds.
  if (TipoScadenza == 0 || Esercizio == 0 || Protocollo == 0) return true;
  try {
    // Four digits of year and five of protocol read as one number.
    const QString chiave =
        QStringLiteral("%1%2").arg(EsercizioNew, 4, 10, QLatin1Char('0')).arg(ProtocolloNew, 5, 10, QLatin1Char('0'));
    QString sql = QStringLiteral("UPDATE MovContabili\r\nSET KEffetto = :KEffetto");
    // Year 2024 and protocol 123 give "202400123", stored as the number 202400123. The padding
    // keeps keys distinct: without it, protocols 12 and 012 aside, year and number would have no
    // fixed border.
    QVariantMap p{{QStringLiteral("KEffetto"), chiave.toLongLong()},
                  {QStringLiteral("TipoScadenza"), TipoScadenza},
                  {QStringLiteral("Esercizio"), Esercizio},
                  {QStringLiteral("Protocollo"), Protocollo}};
    // These columns are also the ones the WHERE tests. SQL evaluates the condition on the values
    // before the update, so the old references still find the rows.
    if (AggProtocollo) {
      sql += QStringLiteral(", EsercizioPart = :EsercizioNew, ProtocolloPart = :ProtocolloNew");
      p.insert(QStringLiteral("EsercizioNew"), EsercizioNew);
      p.insert(QStringLiteral("ProtocolloNew"), ProtocolloNew);
    }
    sql += QStringLiteral(
        "\r\nWHERE FlTipoPartita = :TipoScadenza\r\nAND EsercizioPart = :Esercizio\r\n"
        "AND ProtocolloPart = :Protocollo");
    Database().ExecSQL(sql, p);
    return true;
  } catch (const XException& e) {
    Avviso(e.Message());
    return false;
  }
}

namespace {

// Starts a header from a line: fields are copied by name, then the header's key is written into
// the line to link the two. Neither row is posted here, so the line is left in edit state for the
// caller.
bool CopiaRigoInTesta(TDataSet* Testa, TDataSet* Rigo, const QString& chiave) {
  if (!Testa->Active()) Testa->Open();
  Testa->Append();
  for (TXField* f : Rigo->Fields()) {
    const QString nome = f->FieldName();
    // Fields whose default reads "+++" are not copied and keep what the new header gave them.
    if (GetDefaultCampoDataSet(Testa, nome) == QLatin1String("+++")) continue;
    CopiaCampo(nome, nome, Rigo, Testa, false);
  }
  if (Rigo->State() != dsEdit && Rigo->State() != dsInsert) Rigo->Edit();
  // Reads the key before the header is posted, so it must already have been assigned when the row
  // was appended.
  Rigo->FieldByName(chiave)->SetAsInteger(Testa->FieldByName(chiave)->AsInteger());
  return true;
}

}  // namespace

// Creates and posts the header of an accounting entry from one of its lines. The line has received
// the header's key but is still to be posted by the caller.
bool TDMIBCge::CreaTestaMovimento(TDataSet* Testa, TDataSet* Rigo) {
  try {
    CopiaRigoInTesta(Testa, Rigo, QStringLiteral("KMovConT"));
    TXField* competenza = Testa->FieldByName(QStringLiteral("DataCompetenza"));
    // A line without a competence date takes the movement date. Year and month are derived
    // afterwards so that they agree with it: 15 March 2024 gives 2024 and 3.
    if (FieldDay(competenza) <= 0)
      competenza->SetAsVariant(Testa->FieldByName(QStringLiteral("DataMovimento"))->AsVariant());
    const QDate data = dateFromDayNumber(FieldDay(competenza));
    Testa->FieldByName(QStringLiteral("AnnoCompetenza"))->SetAsInteger(data.isValid() ? data.year() : 0);
    Testa->FieldByName(QStringLiteral("MeseCompetenza"))->SetAsInteger(data.isValid() ? data.month() : 0);
    Testa->Post();
    return true;
  } catch (const XException& e) {
    // Drops a header left half filled by the error, so the dataset is not stuck in insert state.
    if (Testa && (Testa->State() == dsInsert || Testa->State() == dsEdit)) Testa->Cancel();
    Avviso(e.Message());
    return false;
  }
}

// Creates a VAT header from one of its rows. With FlScrittura false the header stays in insert
// state, and the caller completes and posts it.
bool TDMIBCge::CreaTestaMovimentoIva(TDataSet* Testa, TDataSet* Rigo, bool FlScrittura) {
  try {
    CopiaRigoInTesta(Testa, Rigo, QStringLiteral("KRegIvaT"));
    // The copy brought over the amounts of a single row. The header holds document totals, so they
    // start again from zero.
    for (const char* campo :
         {"Imponibile", "Imposta", "TotDocumento", "ImponibileDiv", "ImpostaDiv", "TotDocumentoDiv"})
      Testa->FieldByName(QLatin1StringView(campo))->SetAsFloat(0);
    if (FlScrittura) Testa->Post();
    return true;
  } catch (const XException& e) {
    Avviso(e.Message());
    return false;
  }
}

// Deletes a whole accounting entry, not just one line: KMovcon is the key of the header with
// RifTesta, of any of its lines without, and it serves to find the year and protocol that all the
// lines share.
bool TDMIBCge::EliminaMovContabile(int KMovcon, TDataSet* tTeste, TDataSet* tRighe, TDataSet* tSaldi, bool RifTesta) {
  try {
    TXDatabase& db = Database();
    if (!tRighe->Active()) tRighe->Open();
    if (!tTeste->Active()) tTeste->Open();
    TDataSet* origine = RifTesta ? tTeste : tRighe;
    // A key that no longer exists counts as already deleted.
    if (!origine->Locate(RifTesta ? QStringLiteral("KMovConT") : QStringLiteral("KMovCon"), KMovcon)) return true;
    const int esercizio = InteroCampo(origine, QStringLiteral("Esercizio"));
    const int protocollo = InteroCampo(origine, QStringLiteral("Protocollo"));
    // The lines are listed before the first deletion, so removing rows from tRighe does not affect
    // the loop.
    const auto righe = AllRows(db,
                               QStringLiteral("SELECT KMovcon, Esercizio, Protocollo\r\nFROM MovContabili\r\n"
                                              "WHERE Esercizio = :Esercizio AND Protocollo = :Protocollo"),
                               {{QStringLiteral("Esercizio"), esercizio}, {QStringLiteral("Protocollo"), protocollo}});
    for (const SqlRow& r : righe) {
      const int chiave = r.Int(QStringLiteral("KMovcon"));
      if (!tRighe->Locate(QStringLiteral("KMovCon"), chiave))
        throw XException(QStringLiteral("Errore in lettura rigo contabile <%1>").arg(chiave));
      // The balances are reversed while the line is still there, since account and amounts are
      // read from it. The year is that of competence, which can differ from the registration year
      // used to find the lines.
      if (!AggiornaSaldiConti(tSaldi, QString(), QString(), TestoCampo(tRighe, QStringLiteral("IdContoTp")),
                              TestoCampo(tRighe, QStringLiteral("IdConto")), 0,
                              InteroCampo(tRighe, QStringLiteral("EsercizioComp")), 0, 0,
                              tRighe->FieldByName(QStringLiteral("Dare"))->AsFloat(),
                              tRighe->FieldByName(QStringLiteral("Avere"))->AsFloat(), 2))
        throw XException(QStringLiteral("Errore in aggiornamento saldi contabili"));
      tRighe->Delete();
    }
    // The header goes last, after its lines, and only if at least one line was found.
    if (!righe.isEmpty() && tTeste->Locate(QStringLiteral("Esercizio;Protocollo"), QVariantList{esercizio, protocollo}))
      tTeste->Delete();
    return true;
  } catch (const XException& e) {
    Avviso(e.Message());
    return false;
  }
}

// Composes the line description in at most 30 characters. With the default words, register 1
// number 1, registration 123 starts "PR.01/000123 DEL "; register 4, registration 45, document
// FT12 starts "PR.000045 N.FT12 "; type 0 uses the document number after "DOC.". The date follows
// in each case, and other types give an empty text.
QString TDMIBCge::FormattaDsRigoCont(int TipoRegistro, int NumRegistro, int NRegistrazione, const QString& NumDocumento,
                                     DayNumber DataDocumento, const QString& vFissoDOC, const QString& vFissoPR,
                                     const QString& vFissoN, const QString& vFissoDEL) {
  const QString doc = vFissoDOC.isEmpty() ? QStringLiteral("DOC.") : vFissoDOC;
  const QString pr = vFissoPR.isEmpty() ? QStringLiteral("PR.") : vFissoPR;
  const QString n = vFissoN.isEmpty() ? QStringLiteral("N.") : vFissoN;
  const QString del = vFissoDEL.isEmpty() ? QStringLiteral("DEL") : vFissoDEL;
  // Only the last ten characters are kept, because the end of a long document number is what tells
  // it apart.
  const QString numero = NumDocumento.trimmed().right(10);
  auto data = [&](int codice) {
    QString t;
    FormattaDataTipo(codice, t, DataDocumento);
    return t;
  };
  auto cifre = [](int v, int w) { return QStringLiteral("%1").arg(v, w, 10, QLatin1Char('0')); };
  QString r;
  if (TipoRegistro == 0) {
    r = doc + QLatin1Char(' ') + numero + QLatin1Char(' ') + del + QLatin1Char(' ') + data(8);
  } else if (TipoRegistro >= 1 && TipoRegistro <= 3) {
    r = pr + cifre(NumRegistro, 2) + QLatin1Char('/') + cifre(NRegistrazione, 6) + QLatin1Char(' ') + del +
        QLatin1Char(' ') + data(8);
  } else if (TipoRegistro == 4 || TipoRegistro == 5) {
    // Space is tight with a long document number: from 8 characters the date takes format 6, and
    // from 10 the registration is padded to five digits instead of six. The lengths are those of
    // the number as given, before trimming.
    r = pr + cifre(NRegistrazione, NumDocumento.size() >= 10 ? 5 : 6) + QLatin1Char(' ') + n + numero +
        QLatin1Char(' ') + data(NumDocumento.size() >= 8 ? 6 : 8);
  }
  return r.left(30);
}

// Rewrites Descrizione2 from the format of the line's causal. Nothing happens unless the line is
// being inserted or edited, and an empty result leaves the present description alone. No header is
// passed, so empty line fields have no fallback here.
void TDMIBCge::TrascodificaDescMovContabile(TDataSet* TMovCont) {
  if (!TMovCont) return;
  if (!lkCausaliCont->Active()) lkCausaliCont->Open();
  if (!lkCausaliCont->Locate(QStringLiteral("IdCausale"), TestoCampo(TMovCont, QStringLiteral("IdCausale")))) return;
  const QString formato = TestoCampo(lkCausaliCont, QStringLiteral("FormatoDsRigo"));
  if (formato.isEmpty() || (TMovCont->State() != dsInsert && TMovCont->State() != dsEdit)) return;
  const QString testo = DecodificaDescMovContabile(formato, TMovCont, nullptr);
  if (!testo.isEmpty()) TMovCont->FieldByName(QStringLiteral("Descrizione2"))->SetAsString(testo);
}

// Replaces each field name in square brackets with its value: "FT [NumDocumento]" with document 15
// gives "FT 15". The text outside the brackets is copied as it is.
QString TDMIBCge::DecodificaDescMovContabile(const QString& FormatoRigo, TDataSet* TMovCon, TDataSet* TMovConT) {
  QString risultato;
  QString resto = FormatoRigo;
  auto valore = [&](const QString& nome) -> QString {
    try {
      TXField* f = TMovCon ? TMovCon->FindField(nome) : nullptr;
      if (!f) return QString();
      const TXField* sorgente = f;
      // A field that is empty in the line is taken from the header. The name must exist in the
      // line in any case, since a name unknown there gives an empty text, and the line's field
      // also decides the format.
      if (ValoreVuoto(f)) {
        sorgente = TMovConT ? TMovConT->FindField(nome) : nullptr;
        if (!sorgente) return QString();
      }
      switch (f->DataType()) {
        case ftString:
        case ftWideString: {
          const QString t = sorgente->AsString();
          // The document number is shortened to ten characters, as in FormattaDsRigoCont; other
          // texts are used whole.
          return nome.compare(QLatin1String("NUMDOCUMENTO"), Qt::CaseInsensitive) == 0 ? t.trimmed().right(10) : t;
        }
        case ftInteger: return QString::number(sorgente->AsInteger());
        case ftDateTime:
        case ftTimeStamp: {
          QString t;
          FormattaDataTipo(6, t, FieldDay(sorgente));
          return t;
        }
        default: return sorgente->AsString();
      }
    } catch (const XException&) {
      // A value that cannot be read becomes an empty text, so one bad placeholder does not lose
      // the rest of the description.
      return QString();
    }
  };
  while (true) {
    const int aperta = resto.indexOf(QLatin1Char('['));
    const int chiusa = resto.indexOf(QLatin1Char(']'));
    // Without a complete pair of brackets the rest is plain text, and this is the only way out of
    // the loop.
    if (aperta < 0 || chiusa < 0) {
      risultato += resto;
      break;
    }
    risultato += resto.left(aperta);
    // The name runs from the first "[" to the first "]" (empty when "]" comes first).
    const QString nome = chiusa > aperta ? resto.mid(aperta + 1, chiusa - aperta - 1) : QString();
    risultato += valore(nome);
    // Goes on after the closing bracket. At least that character is consumed on each pass, so the
    // loop ends.
    resto = resto.mid(chiusa + 1);
  }
  return risultato;
}

// Loads the general options first and then lets the causal's own text override them. The result
// tells whether an override was applied: false still leaves the general options in OpzioniCausale.
bool TDMIBCge::LeggiOpzioniCausale(const QString& IdCausale, TXOpzioniCausaleContab& OpzioniCausale) {
  if (XZT4Config) {
    const auto* cfg = XZT4Config->GetBPCF01();
    OpzioniCausale.FlRegIncassi = cfg->FlRegIncassi();
    OpzioniCausale.FlRegPagamenti = cfg->FlRegPagamenti();
    OpzioniCausale.FlTipoContIncassi = cfg->FlTipoContIncassi();
    OpzioniCausale.FlTipoContPagamenti = cfg->FlTipoContPagamenti();
  }
  const auto row =
      FirstRowValues(Database(), QStringLiteral("SELECT Opzioni FROM CausaliContab WHERE IdCausale = :IdCausale"),
                     {{QStringLiteral("IdCausale"), TextParam(IdCausale)}});
  if (!row) return false;
  bool applicata = false;
  // The options are stored one to a line as name=value. The pair of characters comes first in the
  // pattern, so that a Windows line end is not split into two.
  const QStringList righe = TextOf((*row)[0]).split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
  for (const QString& riga : righe) {
    const int uguale = riga.indexOf(QLatin1Char('='));
    if (uguale < 0) continue;
    const QString nome = riga.left(uguale).trimmed();
    const QString testo = riga.mid(uguale + 1).trimmed();
    bool ok = false;
    const int v = testo.toInt(&ok);
    // Values that are not numbers or are negative are ignored, and the general option stays in
    // force.
    if (!ok || v < 0) continue;
    if (nome.compare(QLatin1String("FlContropartitaIncPag"), Qt::CaseInsensitive) == 0) {
      // One setting drives both receipts and payments; "1" turns it on, while "0" or "2" turns it
      // off.
      OpzioniCausale.FlRegIncassi = OpzioniCausale.FlRegPagamenti = testo == QLatin1String("1");
      applicata = true;
    } else if (nome.compare(QLatin1String("FlTipoContIncPag"), Qt::CaseInsensitive) == 0) {
      OpzioniCausale.FlTipoContIncassi = OpzioniCausale.FlTipoContPagamenti = v;
      applicata = true;
    }
  }
  return applicata;
}

// Cuts the link from the original rows to a simulation: type 1 clears it in the accounting
// movements, type 2 in the simulation movements they came from. Zero or negative arguments do
// nothing, so the rows without a link are not touched.
void TDMIBCge::AzzeraRifSimulazioneOrigine(int FlTipoOrigine, int KMovSimT) {
  if (FlTipoOrigine <= 0 || KMovSimT <= 0) return;
  if (FlTipoOrigine == 1)
    Database().ExecSQL(QStringLiteral("UPDATE MovContabili\r\n SET KMovSimT = 0\r\nWHERE KMovSimT = :KMovSimT"),
                       {{QStringLiteral("KMovSimT"), KMovSimT}});
  else if (FlTipoOrigine == 2)
    Database().ExecSQL(QStringLiteral("UPDATE MovSimulazione\r\n SET KMovSimOri = 0\r\nWHERE KMovSimOri = :KMovSimT"),
                       {{QStringLiteral("KMovSimT"), KMovSimT}});
}

// Finds the invoice that generated an accounting entry. TipoRicerca 0 looks among customer
// invoices and 1 among supplier ones; a negative value lets the causal decide. TipoOrigine becomes
// 1 for a customer invoice, 11 or 21 for the two supplier tables, and both results stay at -1 if
// nothing is found.
bool TDMIBCge::TrovaDocumentoDaPNota(int KMovConT, int Esercizio, int Protocollo, int TipoRicerca, int& TipoOrigine,
                                     int& KDocumento) {
  TipoOrigine = -1;
  KDocumento = -1;
  TXDatabase& db = Database();
  int ricerca = TipoRicerca;
  // The causal is reached through the header key, so a negative TipoRicerca depends on KMovConT
  // and not on year and protocol. Registers 1 to 3 mean customers, 4 and 5 suppliers; any other
  // register ends the search.
  if (ricerca < 0) {
    const auto r =
        FirstRowValues(db,
                       QStringLiteral("SELECT C.FlTipoRegistro FROM MovContabiliT T INNER JOIN CausaliContab C "
                                      "ON C.IdCausale = T.IdCausale WHERE T.KMovConT = :KMovConT"),
                       {{QStringLiteral("KMovConT"), KMovConT}});
    const int tipo = r ? IntOf((*r)[0]) : 0;
    if (tipo >= 1 && tipo <= 3)
      ricerca = 0;
    else if (tipo == 4 || tipo == 5)
      ricerca = 1;
    else
      return false;
  }
  QString righe;
  QVariantMap p;
  // The header key, when given, takes precedence over year and protocol. The text becomes a
  // subquery, and its parameters travel in p with each search.
  if (KMovConT != 0) {
    righe = QStringLiteral("SELECT KMovCon FROM MovContabili WHERE KMovConT = :KMovConT");
    p.insert(QStringLiteral("KMovConT"), KMovConT);
  } else {
    righe =
        QStringLiteral("SELECT KMovCon FROM MovContabili WHERE Esercizio = :Esercizio AND Protocollo = :Protocollo");
    p.insert(QStringLiteral("Esercizio"), Esercizio);
    p.insert(QStringLiteral("Protocollo"), Protocollo);
  }
  if (ricerca == 0) {
    const auto r = FirstRowValues(
        db,
        QStringLiteral("SELECT KFattCliT FROM FattureCliTeste WHERE KMovConDoc IN ( ") + righe + QStringLiteral(" )"),
        p);
    if (!r) return false;
    TipoOrigine = 1;
    KDocumento = IntOf((*r)[0]);
    return true;
  }
  if (ricerca == 1) {
    // The tables are tried in this order and the first match wins, so FattureForTeste comes before
    // CLVFattureTeste.
    for (const auto& [tabella, chiave, tipo] :
         {std::tuple{"FattureForTeste", "KFattForT", 11}, std::tuple{"CLVFattureTeste", "KFattureTT", 21}}) {
      const auto r = FirstRowValues(db,
                                    QStringLiteral("SELECT %1 FROM %2 WHERE KMovConDoc IN ( ")
                                            .arg(QString::fromLatin1(chiave), QString::fromLatin1(tabella)) +
                                        righe + QStringLiteral(" )"),
                                    p);
      if (r) {
        TipoOrigine = tipo;
        KDocumento = IntOf((*r)[0]);
        return true;
      }
    }
    return false;
  }
  return false;
}

// Refuses by exception the deletion of an account that has movements; returning normally means it
// has none. It must therefore run before the deletion.
void TDMIBCge::BCGE_CheckContoMovimentato(const QString& AIdContoTP, const QString& AIdConto) {
  const int n =
      Database()
          .ScalarValue(QStringLiteral("SELECT COUNT(*) FROM MovContabili WHERE IdContoTp = :T AND IdConto = :C"),
                       {{QStringLiteral("T"), TextParam(AIdContoTP)}, {QStringLiteral("C"), TextParam(AIdConto)}})
          .toInt();
  if (n > 0)
    throw XException(QStringLiteral("Impossibile eliminare: conto <%1> movimentato in contabilità").arg(AIdConto));
}

// ---------------------------------------------------------------------------
// VAT competence and operation dates: calendar arithmetic on whole days

namespace {

// The first day that counts for the deduction in the previous period.
const QDate kInizioDetrazionePrecedente(2018, 10, 24);

// Zero and negative day numbers stand for no date and become an invalid QDate; GiornoDi goes back
// the other way and gives 0. The methods below use this pair to carry a missing date through.
QDate DataDi(DayNumber d) { return d > 0 ? dateFromDayNumber(std::floor(d)) : QDate(); }
DayNumber GiornoDi(const QDate& d) { return d.isValid() ? dayNumberFromDate(d) : 0; }
// Month 3 gives 5 / 3 = 1, month 4 gives 6 / 3 = 2 and month 12 gives 14 / 3 = 4.
int Trimestre(int mese) { return (mese + 2) / 3; }

}  // namespace

// True when the first month comes right after the second. Counting in months crosses the year end:
// January 2024 is 24289 and December 2023 is 24288.
bool TDMIBCge::IsMeseSuccessivo(int Anno1, int Mese1, int Anno2, int Mese2) {
  return Anno1 * 12 + Mese1 == Anno2 * 12 + Mese2 + 1;
}

// The 15th of the second month after the quarter: quarter 1 gives 15 May and quarter 3 gives 15
// November. For quarter 4 the month would be 14, which is no valid date, so the result is 0.
DayNumber TDMIBCge::DataScadenzaTrimestre(int Anno, int Trimestre) {
  const QDate d(Anno, 3 * Trimestre + 2, 15);
  return GiornoDi(d);
}

// True if Data falls within the term of the quarter of the second month, and the two months are in
// different quarters. For a March document the term is 15 May: a registration on 10 May passes,
// one on 16 May does not. A term of 0 gives false.
bool TDMIBCge::TestTrimestreSuccessivo(int, int Mese1, int Anno2, int Mese2, DayNumber Data) {
  if (Trimestre(Mese1) == Trimestre(Mese2)) return false;
  const DayNumber scadenza = DataScadenzaTrimestre(Anno2, Trimestre(Mese2));
  return scadenza > 0 && std::floor(Data) <= scadenza;
}

// Gives the day on which the operation counts for VAT. A document of 28 March registered on 12
// April keeps 28 March; registered on 20 April with competence March it gives 31 March; with no
// competence it gives 0. Missing dates, or dates in two different years, also give 0.
DayNumber TDMIBCge::GetDataEffettuazioneOperazione(DayNumber ADataDocumento, DayNumber ADataMovimento,
                                                   int AAnnoCompetenza, int AMeseCompetenza) {
  const QDate m = DataDi(ADataMovimento), d = DataDi(ADataDocumento);
  if (!m.isValid() || !d.isValid() || m.year() != d.year()) return 0;
  const auto* cfg = OpzioniBCGE01();
  bool vale = m.day() <= 15 && IsMeseSuccessivo(m.year(), m.month(), d.year(), d.month());
  // With quarterly settlements the wider term applies as well: the same document registered on 20
  // April keeps 28 March, since the term for its quarter is 15 May.
  if (!vale && cfg && cfg->FlTipoLiqIva() == 1)
    vale = TestTrimestreSuccessivo(m.year(), m.month(), d.year(), d.month(), ADataMovimento);
  if (vale) return GiornoDi(d);
  if (AAnnoCompetenza != 0 && AMeseCompetenza >= 1 && AMeseCompetenza <= 12)
    return GiornoDi(QDate(AAnnoCompetenza, AMeseCompetenza, 1).addMonths(1).addDays(-1));
  return 0;
}

// Compares years only, and only for documents dated from 2017 on. A missing date gives false.
bool TDMIBCge::TestAcquistoAnnoPrecedente(DayNumber DataDocumento, DayNumber DataMovimento) {
  const QDate d = DataDi(DataDocumento), m = DataDi(DataMovimento);
  return d.isValid() && m.isValid() && d.year() >= 2017 && d.year() < m.year();
}

// Tells whether a purchase can be deducted in the period before its registration. It needs the
// option switched on, FlFatturaCEE at 0 and a registration from the first day allowed.
bool TDMIBCge::TestAcquistoMesePrecedente(DayNumber DataDocumento, DayNumber DataMovimento, int AAnnoCompetenza,
                                          int AMeseCompetenza, int FlFatturaCEE) {
  const auto* cfg = OpzioniBCGE01();
  const QDate m = DataDi(DataMovimento);
  if (!cfg || !cfg->FlCompIvaAcqMesePrec() || FlFatturaCEE != 0 || !m.isValid() || m < kInizioDetrazionePrecedente)
    return false;
  // The test works on the derived day, which may be the end of the competence month instead of the
  // document date.
  const QDate d =
      DataDi(GetDataEffettuazioneOperazione(DataDocumento, DataMovimento, AAnnoCompetenza, AMeseCompetenza));
  const int yd = d.isValid() ? d.year() : 0, md = d.isValid() ? d.month() : 0;
  // Registered by the 15th of the month right after the operation, in the same year. For 28 March
  // the last good day is 15 April.
  if (m.year() == yd && m.day() <= 15 && IsMeseSuccessivo(m.year(), m.month(), yd, md)) return true;
  if (cfg->FlTipoLiqIva() == 1)
    return d.isValid() && TestTrimestreSuccessivo(m.year(), m.month(), yd, md, DataMovimento);
  return false;
}

// Same conditions as the monthly test, but only the quarterly term counts, whatever the settlement
// type in the options.
bool TDMIBCge::TestAcquistoTrimestrePrecedente(DayNumber DataDocumento, DayNumber DataMovimento, int AAnnoCompetenza,
                                               int AMeseCompetenza, int FlFatturaCEE) {
  const auto* cfg = OpzioniBCGE01();
  const QDate m = DataDi(DataMovimento);
  if (!cfg || !cfg->FlCompIvaAcqMesePrec() || FlFatturaCEE != 0 || !m.isValid() || m < kInizioDetrazionePrecedente)
    return false;
  const QDate d =
      DataDi(GetDataEffettuazioneOperazione(DataDocumento, DataMovimento, AAnnoCompetenza, AMeseCompetenza));
  return d.isValid() && TestTrimestreSuccessivo(m.year(), m.month(), d.year(), d.month(), DataMovimento);
}

// True when the date is still open, that is after the last settlement of the year. No date passes
// as nothing to check, while a year without its protocol row is refused.
bool TDMIBCge::ControllaDataLiquidazione(int AAnno, DayNumber ADataTest) {
  if (ADataTest <= 0) return true;
  const auto r = FirstRowValues(Database(), QStringLiteral("SELECT DataUltLiquid FROM ProtIVABase WHERE Anno = :Anno"),
                                {{QStringLiteral("Anno"), AAnno}});
  if (!r) return false;
  return std::floor(ADataTest) > std::floor(DayOf((*r)[0]));
}

// Same question for a competence month, judged by its last day: with settlements done up to 31
// March, competence March is refused and April accepted. Year and month both 0 mean no competence
// and pass.
bool TDMIBCge::ControllaDataLiquidazione(int AAnno, int AAnnoCompetenza, int AMeseCompetenza) {
  if (AAnnoCompetenza == 0 && AMeseCompetenza == 0) return true;
  // The month is brought into 1 to 12 so that a valid date can be built; 0 with a year given
  // counts as January.
  const QDate primo(AAnnoCompetenza, std::clamp(AMeseCompetenza, 1, 12), 1);
  return ControllaDataLiquidazione(AAnno, GiornoDi(primo.addMonths(1).addDays(-1)));
}

// The operation date if its period is still open, otherwise 0. The settlement is looked up in the
// year of that date, not in the year of the registration.
DayNumber TDMIBCge::AssegnaDataEffettuazioneOperazione(DayNumber ADataDocumento, DayNumber ADataMovimento,
                                                       int AAnnoCompetenza, int AMeseCompetenza) {
  const DayNumber d = GetDataEffettuazioneOperazione(ADataDocumento, ADataMovimento, AAnnoCompetenza, AMeseCompetenza);
  if (d <= 0) return 0;
  return ControllaDataLiquidazione(DataDi(d).year(), d) ? d : 0;
}

// Accounting competence of a purchase: the first day of the operation's month when the VAT goes
// back to it, otherwise the registration date. A document of 28 March registered on 12 April gives
// 1 March, provided March is not settled yet.
DayNumber TDMIBCge::AssegnaDataCompetenzaAcquisti(DayNumber ADataDocumento, DayNumber ADataMovimento,
                                                  int AAnnoCompetenza, int AMeseCompetenza, int AFlFatturaCEE) {
  const auto* cfg = OpzioniBCGE01();
  const int daIva = XZT4Config ? XZT4Config->GetBBAS11()->FlCompetenzaContDaIVAAcq() : 0;
  if (!cfg || !cfg->FlCompIvaAcqMesePrec() || daIva == 0 || ADataDocumento <= 0) return ADataMovimento;
  // Rows with FlFatturaCEE set follow the VAT only when the option is 2. That is decided here,
  // which is why the test below receives 0 for that argument.
  if (AFlFatturaCEE == 0 || daIva == 2) {
    // The test gets no competence on purpose of the rule: with zeros it can succeed only through
    // the document date, while the call after it uses the real competence.
    if (TestAcquistoMesePrecedente(ADataDocumento, ADataMovimento, 0, 0, 0)) {
      const DayNumber d =
          AssegnaDataEffettuazioneOperazione(ADataDocumento, ADataMovimento, AAnnoCompetenza, AMeseCompetenza);
      if (d > 0) {
        const QDate g = DataDi(d);
        return GiornoDi(QDate(g.year(), g.month(), 1));
      }
    }
  }
  return ADataMovimento;
}

// The same for sales, with an option of its own and without the purchase test: any operation date
// that is still open moves the competence to the first of its month.
DayNumber TDMIBCge::AssegnaDataCompetenzaVendite(DayNumber ADataDocumento, DayNumber ADataMovimento,
                                                 int AAnnoCompetenza, int AMeseCompetenza) {
  if (!XZT4Config || !XZT4Config->GetBBAS11()->FlCompetenzaContDaIVAVen()) return ADataMovimento;
  const DayNumber d =
      AssegnaDataEffettuazioneOperazione(ADataDocumento, ADataMovimento, AAnnoCompetenza, AMeseCompetenza);
  if (d <= 0) return ADataMovimento;
  const QDate g = DataDi(d);
  return GiornoDi(QDate(g.year(), g.month(), 1));
}

// Writes the operation's year and month into a VAT header that is being inserted or edited, and
// leaves the posting to the caller. With no operation date, or one already settled, the competence
// present stays.
void TDMIBCge::ImpostaCompetenzaAcquistiPerDocumento(TDataSet* TTestaIva, DayNumber ADataMovimento) {
  if (!TTestaIva || (TTestaIva->State() != dsInsert && TTestaIva->State() != dsEdit)) return;
  const DayNumber d =
      GetDataEffettuazioneOperazione(FieldDay(TTestaIva, QStringLiteral("DataDocumento")), ADataMovimento,
                                     InteroCampo(TTestaIva, QStringLiteral("AnnoCompetenza")),
                                     InteroCampo(TTestaIva, QStringLiteral("MeseCompetenza")));
  if (d <= 0 || !ControllaDataLiquidazione(DataDi(d).year(), d)) return;
  TTestaIva->FieldByName(QStringLiteral("AnnoCompetenza"))->SetAsInteger(DataDi(d).year());
  TTestaIva->FieldByName(QStringLiteral("MeseCompetenza"))->SetAsInteger(DataDi(d).month());
}

namespace {

// The code's PerCompetenza days, 0 when the code or the column is missing.
int GiorniCompetenza(TXDatabase& db, const QString& IdIva) {
  if (IdIva.isEmpty()) return 0;
  const auto r = TrovaAliquotaIva(db, IdIva);
  return r ? r->Int(QStringLiteral("PerCompetenza")) : 0;
}
// Whole months of PerCompetenza days, 30 days a month, rounded up.
int MesiCompetenza(int giorni) { return (giorni + 29) / 30; }

}  // namespace

// Works out the competence date of a VAT row by register: types 1 and 2 for sales, 4 and 5 for
// purchases; the others are left alone. The dataset must accept changes, and posting is up to the
// caller.
void TDMIBCge::CalcolaDataCompetenzaIva(TDataSet* DataSet) {
  if (!DataSet) return;
  try {
    const QString competenza = QStringLiteral("DataCompetenza");
    const int tipo = InteroCampo(DataSet, QStringLiteral("TipoRegistro"));
    const DayNumber documento = FieldDay(DataSet, QStringLiteral("DataDocumento"));
    const DayNumber movimento = FieldDay(DataSet, QStringLiteral("DataMovimento"));
    const int anno = InteroCampo(DataSet, QStringLiteral("AnnoCompetenza"));
    const int mese = InteroCampo(DataSet, QStringLiteral("MeseCompetenza"));
    if (tipo == 1 || tipo == 2) {
      const int libero = InteroCampo(DataSet, QStringLiteral("FlLibero01"));
      // With FlLibero01 at 1 the registration date is the competence date. Any other value except
      // 0 leaves the field as it is.
      if (libero == 1) {
        ScriviData(DataSet, competenza, movimento);
        return;
      }
      if (libero != 0) return;
      const QDate doc = DataDi(documento);
      if (doc.isValid() && anno > 0 && mese >= 1 && mese <= 12) {
        // The document's day in the competence month, or that month's last day.
        const QDate primo(anno, mese, 1);
        // A document of 31 January with competence February 2024 gives 29 February: the day is cut
        // to the length of the month, since QDate would be invalid otherwise.
        ScriviData(DataSet, competenza, GiornoDi(QDate(anno, mese, std::min(doc.day(), primo.daysInMonth()))));
        return;
      }
      const auto* cfg = OpzioniBCGE01();
      // Without a competence period, a date is written only for deferred documents and only when
      // the registers are printed by competence.
      if (!cfg || !cfg->FlStRegistroComp() ||
          !TipoDocContab(InteroCampo(DataSet, QStringLiteral("FlTipoDocumento"))).FlDifferita)
        return;
      const int giorni = GiorniCompetenza(Database(), TestoCampo(DataSet, QStringLiteral("IdIva")));
      // The days of the code move the document date forward by whole months: 60 days on a document
      // of 10 January give 10 March. Without days the document date itself is used.
      if (giorni != 0 && doc.isValid())
        ScriviData(DataSet, competenza, GiornoDi(doc.addMonths(MesiCompetenza(giorni))));
      else
        ScriviData(DataSet, competenza, documento);
    } else if (tipo == 4 || tipo == 5) {
      // Reset first, so that a date from an earlier calculation does not remain when the purchase
      // does not go back to the previous period.
      ScriviData(DataSet, competenza, 0);
      if (anno > 0 && mese > 0 && TestAcquistoMesePrecedente(documento, movimento, anno, mese, 0))
        ScriviData(DataSet, competenza, GetDataEffettuazioneOperazione(documento, movimento, anno, mese));
    }
  } catch (const XException&) {
    // the competence date is a convenience: the row keeps what it had
  }
}

// Sets the competence year and month of a VAT row. The period passed by the caller is the default;
// a code with competence days moves the registration date forward instead: 60 days from 15
// December 2024 give February 2025.
void TDMIBCge::CalcolaPeriodoCompetenzaIva(TDataSet* DataSet, int AnnoD, int MeseD) {
  if (!DataSet) return;
  try {
    const int giorni = GiorniCompetenza(Database(), TestoCampo(DataSet, QStringLiteral("IdIva")));
    const TXTipoDocumentoContab& tipo = TipoDocContab(InteroCampo(DataSet, QStringLiteral("FlTipoDocumento")));
    int anno = AnnoD, mese = MeseD;
    const QDate movimento = DataDi(FieldDay(DataSet, QStringLiteral("DataMovimento")));
    // Deferred documents and VAT transformations keep the period given, even if their code has
    // competence days.
    if (giorni != 0 && !tipo.FlDifferita && !tipo.FlTrasformaIva && movimento.isValid()) {
      const QDate d = movimento.addMonths(MesiCompetenza(giorni));
      anno = d.year();
      mese = d.month();
    }
    DataSet->FieldByName(QStringLiteral("AnnoCompetenza"))->SetAsInteger(anno);
    DataSet->FieldByName(QStringLiteral("MeseCompetenza"))->SetAsInteger(mese);
  } catch (const XException&) {
    // as above: errors leave the period unchanged
  }
}

// ---------------------------------------------------------------------------
// Split payment and publishing VAT

namespace {

// The causal's flags that take a row out of split payment.
bool CausaleEscludeSplit(const SqlRow& c, int flSplitPayment) {
  // Register 3 and the causal's own flag exclude the row under any setting. FlFatturaCEE excludes
  // it only under settings 2 and 3, the ones that cover suppliers.
  return c.Int(QStringLiteral("FlSplitPayment")) == 1 || c.Int(QStringLiteral("FlTipoRegistro")) == 3 ||
         ((flSplitPayment == 2 || flSplitPayment == 3) && c.Int(QStringLiteral("FlFatturaCEE")) == 1);
}

}  // namespace

// Tells whether a VAT row falls under split payment. The cheap tests on options, dates and amounts
// come first; the causal is read from the database only for rows that pass them all.
bool TDMIBCge::IsCodiceSplitPayment(const QString& IdContoTP, const QString& IdConto, DayNumber DataDocumento,
                                    const QString& IdCausaleFattura, const QString& IdCausaleContabile,
                                    const QString& NumDocumento, int KRegIvaT, int FlTipoDoc, int FlTipoDocumento,
                                    int FlOmaggio, long double Aliquota, int FlLiquidazione) {
  const auto* cfg = OpzioniBCGE01();
  if (!cfg) return false;
  const int split = cfg->FlSplitPayment();
  const bool cliente = IdContoTP == QLatin1String("CL");
  // Setting 1 covers customers, 2 suppliers and 3 both. Any account type other than CL is treated
  // as a supplier.
  const bool abilitato = cliente ? (split == 1 || split == 3) : (split == 2 || split == 3);
  const DayNumber inizio = cfg->DataInizioSplitPayment();
  // Without a start date the scheme is not in force, and documents dated before it stay out. The
  // start day itself is included.
  if (!abilitato || inizio <= 0 || std::floor(DataDocumento) < std::floor(inizio)) return false;

  bool vale;
  if (cliente) {
    // For customers the base module decides by account and date, and a VAT transformation document
    // is then taken out again.
    vale = DMIBbas && DMIBbas->CheckDataInSplitPayment(IdContoTP, IdConto, DataDocumento);
    if (vale && FlTipoDocumento > 0) vale = !TipoDocContab(FlTipoDocumento).FlTrasformaIva;
  } else {
    // For suppliers the document type must be deferred. A negative type stands for not known and
    // passes.
    vale = FlTipoDocumento < 0 || TipoDocContab(FlTipoDocumento).FlDifferita;
  }
  if (!vale) return false;
  if (FlTipoDoc == 1) return false;
  if (FlTipoDoc == 2 && XZT4Config && XZT4Config->GetSPAR01()->FlRA()) {
    // With FlRA on, documents of kind 2 have a start date of their own, which is checked in
    // addition to the general one.
    if (std::floor(DataDocumento) < std::floor(cfg->DataInizioSplitPaymentPAR())) return false;
  }
  // A rate of zero leaves no tax to split; FlOmaggio and FlLiquidazione at 2 exclude the row as
  // well.
  if (ConfrontaValori(6, Aliquota, 0) == 0 || FlOmaggio == 2 || FlLiquidazione == 2) return false;

  TXDatabase& db = Database();
  QString causale = IdCausaleContabile;
  int testa = KRegIvaT;
  // The document is searched only if the caller gave neither a causal nor a VAT header. The lowest
  // header key wins, so the answer does not depend on the order of the rows.
  if (IdCausaleFattura.isEmpty() && causale.isEmpty() && testa == 0) {
    // The first VAT header of the document gives its causal.
    const auto r = FirstRow(db,
                            QStringLiteral("SELECT T.KRegIvaT, M.IdCausale FROM MovIvaT T INNER JOIN MovContabiliT M "
                                           "ON M.KMovConT = T.KMovConT WHERE T.IdContoTp = :T AND T.IdConto = :C AND "
                                           "T.DataDocumento = :D AND T.NumDocumento = :N ORDER BY T.KRegIvaT"),
                            {{QStringLiteral("T"), TextParam(IdContoTP)},
                             {QStringLiteral("C"), TextParam(IdConto)},
                             {QStringLiteral("D"), MidnightOf(DataDocumento)},
                             {QStringLiteral("N"), TextParam(NumDocumento)}});
    if (r) {
      causale = r->Text(QStringLiteral("IdCausale"));
      testa = r->Int(QStringLiteral("KRegIvaT"));
    }
  }
  const QString colonne = QStringLiteral("C.FlSplitPayment, C.FlTipoRegistro, C.FlFatturaCEE");
  std::optional<SqlRow> c;
  // The accounting causal comes first, then the one linked to the invoice causal, and last the one
  // of the entry behind the VAT header. Only the first source available is read.
  if (!causale.isEmpty()) {
    c = FirstRow(db,
                 QStringLiteral("SELECT ") + colonne + QStringLiteral(" FROM CausaliContab C WHERE C.IdCausale = :K"),
                 {{QStringLiteral("K"), TextParam(causale)}});
  } else if (!IdCausaleFattura.isEmpty()) {
    c = FirstRow(
        db,
        QStringLiteral("SELECT ") + colonne +
            QStringLiteral(" FROM CausaliFattCli F INNER JOIN CausaliContab C ON C.IdCausale = F.IdCausaleCont "
                           "WHERE F.IdCausale = :K"),
        {{QStringLiteral("K"), TextParam(IdCausaleFattura)}});
  } else if (testa != 0) {
    c = FirstRow(db,
                 QStringLiteral("SELECT ") + colonne +
                     QStringLiteral(" FROM MovIvaT T INNER JOIN MovContabiliT M ON M.KMovConT = T.KMovConT "
                                    "INNER JOIN CausaliContab C ON C.IdCausale = M.IdCausale WHERE T.KRegIvaT = :K"),
                 {{QStringLiteral("K"), testa}});
  }
  // A causal can only exclude. If none is found, the row stays in split payment, because the tests
  // above have already admitted it.
  return !(c && CausaleEscludeSplit(*c, split));
}

// Looks for a VAT code in the publishing settings: control 1 searches only the F codes, 2 only the
// L codes, 0 both. Other values give false.
bool TDMIBCge::IvaEditoria_ControllaIdIva(const QString& IdIva, int TipoControllo) {
  if (TipoControllo < 0 || TipoControllo > 2) return false;
  const TParsIvaEditoria& p = ParametriIvaEditoria;
  // The count is limited to the size of the arrays, so a larger NumCfg cannot read past their end.
  for (int i = 0; i < std::min(p.NumCfg, kMaxParsIvaEditoria); ++i) {
    if (TipoControllo != 2 && IdIva == p.IdIvaEditoriF[i]) return true;
    if (TipoControllo != 1 && IdIva == p.IdIvaEditoriL[i]) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Margin scheme and customs

bool TDMIBCge::ControlloDataRegimeMargine(TDataSet*, DayNumber vvData, int Tipo, int RegimeScheda, QString& Msg) {
  // True when the margin registers still accept a movement on that date. Which print date counts
  // depends on the regime in the options, on the regime of the card and on the movement type.
  Msg.clear();
  const int anno = AnnoDi(vvData);
  const auto r = FirstRow(Database(),
                          QStringLiteral("SELECT DataUltRegMargineCaricoScarico, DataUltRegMargineScarico, "
                                         "DataUltRegMargineCarico FROM ProtIVABase WHERE Anno = :Anno"),
                          {{QStringLiteral("Anno"), anno}});
  if (!r) {
    Msg = accountingmsg::ProtocolliIvaGeneraliAssenti(anno);
    return false;
  }
  const int regime = XZT4Config ? XZT4Config->GetBCGE01()->FlRegimeMargine() : 0;
  // Answers true, and fills Msg, when the date is not after the final print of the given register.
  // A register never printed has no date and refuses nothing; the day of printing itself is
  // refused.
  auto nonCoerente = [&](const QString& colonna, const QString& registro) {
    const DayNumber stampa = r->Day(colonna);
    if (stampa <= 0 || std::floor(vvData) > std::floor(stampa)) return false;
    Msg = QStringLiteral("Data del movimento <%1> non coerente con la data definitiva di stampa del %2 <%3>")
              .arg(DataTesto(vvData), registro, DataTesto(stampa));
    return true;
  };
  // A card of regime 1 has one register for loads and unloads, so the movement type does not
  // matter.
  if ((regime == 1 || regime == 3) && RegimeScheda == 1)
    return !nonCoerente(QStringLiteral("DataUltRegMargineCaricoScarico"), QStringLiteral("registro del margine"));
  // From here on only cards of regime 2 under setting 3 are checked, on two separate registers:
  // types 1 and 3 against the unload one, type 4 against the load one.
  if (!(regime == 3 && RegimeScheda == 2)) return true;
  if ((Tipo == 1 || Tipo == 3) &&
      nonCoerente(QStringLiteral("DataUltRegMargineScarico"), QStringLiteral("registro margine di scarico")))
    return false;
  if (Tipo == 4 && nonCoerente(QStringLiteral("DataUltRegMargineCarico"), QStringLiteral("registro margine di carico")))
    return false;
  return true;
}

// True when no row of the document is tied to a margin card; otherwise false, with Messaggio
// naming the card. Document types other than 2 and 3 have no such link and pass.
bool TDMIBCge::CheckMovMargine(int TipoOperazione, int TipoDocumento, int KOrigine, QString& Messaggio,
                               const QString& ListaKDoc) {
  Messaggio.clear();
  QString righe, testata, chiave;
  if (TipoDocumento == 2) {
    righe = QStringLiteral("FattureCliRighe");
    testata = QStringLiteral("KFattCliT");
    chiave = QStringLiteral("KFattCliR");
  } else if (TipoDocumento == 3) {
    righe = QStringLiteral("FattureForRighe");
    testata = QStringLiteral("KFattForT");
    chiave = QStringLiteral("KFattForR");
  } else {
    return true;
  }
  // The keys of the list are bound one by one: a key that is not a number is refused.
  const bool lista = KOrigine == 0 && !ListaKDoc.trimmed().isEmpty();
  QVariantMap p{{QStringLiteral("Tipo"), TipoDocumento}};
  QStringList segnaposti;
  if (lista) {
    for (const QString& parte : ListaKDoc.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
      bool ok = false;
      const qlonglong k = parte.trimmed().toLongLong(&ok);
      if (!ok) throw XException(QStringLiteral("Elenco documenti non valido: <%1>").arg(parte.trimmed()));
      // The list "12, 15" becomes the placeholders :K0 and :K1 with the values 12 and 15, so the
      // text of the list does not enter the SQL.
      const QString nome = QStringLiteral("K%1").arg(segnaposti.size());
      segnaposti << QLatin1Char(':') + nome;
      p.insert(nome, k);
    }
  } else {
    segnaposti << QStringLiteral(":K0");
    p.insert(QStringLiteral("K0"), KOrigine);
  }
  const QString sql = QStringLiteral(
                          "SELECT R.%1, M.IdScheda, S.DsScheda, M.DataDocumento, M.NumDocumento, M.IdContoTp, "
                          "M.IdConto FROM %2 R INNER JOIN RMAMovimenti M ON M.KOrigine = R.%1 AND "
                          "M.FlTipoOrigine = :Tipo INNER JOIN RMASchede S ON S.IdScheda = M.IdScheda "
                          "WHERE R.%3 IN ( %4 ) ORDER BY R.%3, R.%1")
                          .arg(chiave, righe, testata, segnaposti.join(QStringLiteral(", ")));
  // The first link found is enough to answer; the order by document and row makes it the same one
  // each time.
  const auto r = FirstRow(Database(), sql, p);
  if (!r) return true;
  const QString scheda = r->Text(QStringLiteral("IdScheda")) + QStringLiteral(" - ") +
                         r->Text(QStringLiteral("DsScheda")) + QStringLiteral(" della gestione del regime margine. ");
  // With a list the user cannot tell which document is meant, so its number, date and account are
  // given too.
  if (lista) {
    Messaggio = QStringLiteral("Attenzione: il documento num. ") + r->Text(QStringLiteral("NumDocumento")) +
                QStringLiteral(" del ") + DataTesto(r->Day(QStringLiteral("DataDocumento"))) +
                QStringLiteral(" conto ") + r->Text(QStringLiteral("IdContoTp")) + QStringLiteral(" - ") +
                r->Text(QStringLiteral("IdConto")) + QStringLiteral("\r\nè associato alla scheda ") + scheda;
  } else {
    Messaggio = QStringLiteral("Attenzione: il documento è associato alla scheda ") + scheda;
  }
  // Operation 2 is a deletion. The text says that it is not possible, but stopping it is up to the
  // caller through the false result.
  if (TipoOperazione == 2)
    Messaggio += QStringLiteral(
        "\r\nImpossibile cancellare il documento.\r\nE' necessario eliminare il movimento margine "
        "prima di poter proseguire.");
  return false;
}

// Control 0 asks whether this account is a customs supplier, control 1 whether any customs
// supplier is set up at all. Other values give false.
bool TDMIBCge::IsFornitoreDogana(const QString& Conto, const QString& TipoConto, const QString& Causale,
                                 int TipoControllo) {
  if (TipoControllo != 0 && TipoControllo != 1) return false;
  // The fixed code for the causal is tried first and can settle the answer without looking at the
  // suppliers. An empty code settles nothing.
  const QString fisso = LeggiCodiceFisso(QStringLiteral("IdBollDogana"), Causale);
  if (TipoControllo == 0 && !fisso.isEmpty() && fisso == Conto) return true;
  if (TipoControllo == 1 && !fisso.isEmpty()) return true;
  // The flag is kept on the suppliers, so accounts of another type cannot have it.
  if (TipoConto != QLatin1String("FO")) return false;
  QString sql = QStringLiteral("SELECT COUNT( * ) FROM Fornitori WHERE FlDogana = 1");
  QVariantMap p;
  // Without this condition the count covers all flagged suppliers, which is what control 1 needs.
  if (TipoControllo == 0) {
    sql += QStringLiteral(" AND IdConto = :IdConto");
    p.insert(QStringLiteral("IdConto"), TextParam(Conto));
  }
  return Database().ScalarValue(sql, p).toInt() != 0;
}

// ---------------------------------------------------------------------------
// Deferred and non-deductible VAT

bool TDMIBCge::IvaDifferitaIdIvaEscluso(const QString& IdIva, int TipoRegistro, long double Aliquota,
                                        int FlLiquidazione, long double Indetraibilita) {
  // True for VAT codes that stay out of deferred VAT on purchases. With the option off the answer
  // is false, because there is nothing to be excluded from.
  const auto* cfg = OpzioniBCGE01();
  if (!cfg || !cfg->FlIvaDifferitaAcquisti()) return false;
  // A negative rate means that the caller has only the code: rate, settlement flag and
  // non-deductible share are then read together from the table and replace the arguments.
  if (ConfrontaValori(6, Aliquota, 0) < 0) {
    // A missing code keeps the negative rate given, so it is excluded.
    if (const auto r = TrovaAliquotaIva(Database(), IdIva)) {
      Aliquota = r->Amount(QStringLiteral("Aliquota"));
      FlLiquidazione = r->Int(QStringLiteral("FlLiquidazione"));
      Indetraibilita = r->Amount(QStringLiteral("Indetraibilita"));
    }
  }
  if (ConfrontaValori(6, Aliquota, 0) <= 0 || FlLiquidazione == 2) return true;
  // On register 4 a code that is 100 percent non-deductible is excluded as well, since it leaves
  // no tax to deduct later.
  return TipoRegistro == 4 && ConfrontaValori(0, Indetraibilita, 100) >= 0;
}

// The default text covers 0 and any value without a meaning of its own, so a description is always
// returned.
QString TDMIBCge::FlDetrazioneIvaTesto(int FlDetrazioneIva) {
  switch (FlDetrazioneIva) {
    case 1: return QStringLiteral("Detrazione in liquidazione (esigibilità anno prec.)");
    case 2: return QStringLiteral("Detrazione in dichiarazione");
    case 3: return QStringLiteral("Detrazione non operata");
    default: return QStringLiteral("Detrazione in liquidazione (esigibilità anno corr.)");
  }
}
