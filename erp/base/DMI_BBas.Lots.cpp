// Lot rules of the base rules module: lot codes from the configuration or
// from a lot class, the yearly lot counter, lot records, the dates of a
// document's lots and the traceability state of lots.
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <climits>
#include <exception>

#include "erp/base/BaseHelpers.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/SqlRowReader.h"
#include "framework/config/XParametriConfigAuto.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XDecimalText.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/shell/KMessages.h"

using namespace sqlrows;

using basehelpers::Avviso;
using basehelpers::DataLavoro;

namespace {

// The fiscal year of the working date; its calendar year when the company
// found none, so that a code never carries "-1".
int EsercizioCorrente() { return ApplConfig.EsercizioAttuale > 0 ? ApplConfig.EsercizioAttuale : DataLavoro().year(); }

// The width is a minimum, not a limit: 7 with width 3 gives "007", while 1234 with width 3 stays
// "1234". A negative width counts as 0.
QString Zeri(qint64 n, int width) { return QStringLiteral("%1").arg(n, std::max(width, 0), 10, QLatin1Char('0')); }

// A year piece: 2 digits (the third and fourth) or the whole year; nothing
// for another width.
QString PezzoAnno(int anno, int width) {
  // Padded to four digits first, so that the last two are the third and fourth: 2024 gives "24"
  // for width 2.
  const QString a = Zeri(anno, 4);
  if (width == 2) return a.right(2);
  if (width == 4) return a;
  return {};
}

// The calendar pieces of one date, shared by the configuration and the class rules so that both
// number periods alike.
struct DatiData {
  QDate data;
  int mese() const { return data.month(); }
  // QDate counts ISO 8601 weeks, so the first days of January can fall in week 52 or 53 and the
  // last days of December in week 1.
  int settimana() const { return data.weekNumber(); }
  int giornoAnno() const { return data.dayOfYear(); }
  int giorno() const { return data.day(); }
  int semestre() const { return data.month() <= 6 ? 1 : 2; }
  // Four-month periods by integer division: April gives 3 / 4 + 1 = 1, May gives 4 / 4 + 1 = 2,
  // December gives 11 / 4 + 1 = 3.
  int quadrimestre() const { return (data.month() - 1) / 4 + 1; }
  int trimestre() const { return (data.month() - 1) / 3 + 1; }
};

// Day number 0 stands for "no creation date given" and falls back to the working date.
DatiData DataRiferimento(const TXParamGeneraCodiceLotto& p) {
  return {p.DataCreazione != 0 ? dateFromDayNumber(p.DataCreazione) : DataLavoro()};
}

// The next number among the existing lot codes that begin with the prefix:
// the highest number that follows the prefix, plus 1 (1 when none). Compared
// as numbers, not as texts: "2024039" sorts after "20240310" as a text. What
// follows the prefix counts only when it is all digits. The prefix's own "%"
// and "_" match themselves.
int ProssimoDaLotti(TXDatabase& db, const QString& prefisso) {
  QString like = prefisso;
  // The escape character must be doubled before the others are escaped; done later, it would also
  // double the "!" just put before "%" and "_". "A_1" becomes "A!_1".
  like.replace(QLatin1Char('!'), QStringLiteral("!!")).replace(QLatin1Char('%'), QStringLiteral("!%"));
  like.replace(QLatin1Char('_'), QStringLiteral("!_"));
  QSqlQuery q = db.ExecSQL(QStringLiteral("SELECT IdLotto\r\nFROM Lotti\r\nWHERE IdLotto LIKE :IdLotto ESCAPE '!'"),
                           {{QStringLiteral("IdLotto"), like + QLatin1Char('%')}});
  qint64 massimo = 0;
  while (q.next()) {
    const QString resto = TextOf(q.value(0)).mid(prefisso.size());
    // At most 18 digits fit a qint64 whatever they are, so the conversion below cannot overflow.
    // Longer remainders are passed over, not counted.
    if (resto.isEmpty() || resto.size() > 18) continue;
    if (!std::all_of(resto.begin(), resto.end(),
                     [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }))
      continue;
    // With prefix "2024", "20240310" leaves "0310", that is 310, and "2024039" leaves "039", that
    // is 39; the next number is then 311.
    massimo = std::max(massimo, resto.toLongLong());
  }
  // Stops at INT_MAX, since converting a larger value or adding 1 to it would overflow the int
  // result.
  if (massimo >= INT_MAX) return INT_MAX;
  return int(massimo) + 1;
}

// The yearly lot counter: the row of the year is made with 0 when missing;
// the number is the next one, taken (stored) only with `prendi`. Taking it
// is one UPDATE and a read of the same row in one transaction, so two
// sessions never get the same number.
int ProssimoProtLotti(TXDatabase& db, int esercizio, bool prendi) {
  const QVariantMap anno{{QStringLiteral("Esercizio"), esercizio}};
  const QString leggi = QStringLiteral("SELECT Progressivo FROM ProtLotti WHERE Esercizio = :Esercizio");
  // The row must exist before the UPDATE further down, which would otherwise change no row and
  // raise no error.
  if (!FirstRowValues(db, leggi, anno)) {
    QString errore;
    const bool fatto = db.RunIgnoringErrors(
        [&] {
          db.ExecSQL(QStringLiteral("INSERT INTO ProtLotti ( Esercizio, Progressivo ) VALUES ( :Esercizio, 0 )"), anno);
        },
        &errore);
    // Another session may have made the row meanwhile.
    if (!fatto && !FirstRowValues(db, leggi, anno)) throw EXDatabaseError(errore);
  }
  // A preview stores nothing: two previews in a row give the same number, and another session can
  // take it before the caller does.
  if (!prendi) {
    const auto r = FirstRowValues(db, leggi, anno);
    return (r ? IntOf((*r)[0]) : 0) + 1;
  }
  // A transaction is opened and closed here only when the caller has none. Inside the caller's
  // transaction the increase is kept or undone together with the caller's work.
  const bool proprio = !db.InTransaction();
  if (proprio) db.StartWriteTransaction();
  try {
    // Updating before reading matters: the read then sees this session's own increase. A stored 41
    // becomes 42 and 42 is returned, the same number a preview would have shown.
    db.ExecSQL(QStringLiteral("UPDATE ProtLotti SET Progressivo = Progressivo + 1 WHERE Esercizio = :Esercizio"), anno);
    const auto r = FirstRowValues(db, leggi, anno);
    if (!r) throw EXDatabaseError(QStringLiteral("Protocollo lotti dell'esercizio %1 non trovato").arg(esercizio));
    if (proprio) db.Commit();
    return IntOf((*r)[0]);
  } catch (...) {
    if (proprio) {
      try {
        db.Rollback();
      } catch (const XException&) {
        // the first error is the one to report
      }
    }
    throw;
  }
}

// An empty class taken from the product, when any class is usable.
void ClasseDaProdotto(TXDatabase& db, TXParamGeneraCodiceLotto& p) {
  // A class already set by the caller wins over the one of the product. When the product has no
  // class either, the field stays empty and GeneraCodiceLotto goes on with the configuration.
  if (!p.IdClasseLotto.isEmpty() || p.IdProdotto.isEmpty()) return;
  // Only tells whether some class is usable at all. The class found on the product is not tested
  // here; GeneraCodiceLottoDaClasse does that with its own query.
  if (IntOf(db.ScalarValue(QStringLiteral("SELECT COUNT(*) FROM LottiClassi WHERE FlUtilizzo = 0"))) <= 0) return;
  const auto r = FirstRowValues(db,
                                QStringLiteral("SELECT IdClasseLotto\r\nFROM Articoli\r\n"
                                               "WHERE IdProdotto = :IdProdotto AND IdClasseLotto <> ''"),
                                {{QStringLiteral("IdProdotto"), p.IdProdotto}});
  if (r) p.IdClasseLotto = TextOf((*r)[0]);
}

}  // namespace

// ---------------------------------------------------------------------------
// Lot codes

void TDMIBbas::GeneraCodiceLotto(TXParamGeneraCodiceLotto& P) {
  try {
    TXDatabase& db = Database();
    // Under a savepoint, as every read below whose failure is only shown:
    // the caller's transaction stays usable on PostgreSQL.
    QString errore;
    // When the lookup fails, the message is shown and P.IdLotto and P.UltProtolloLotto keep the
    // values the caller passed in.
    if (!db.RunIgnoringErrors([&] { ClasseDaProdotto(db, P); }, &errore)) {
      Avviso(errore);
      return;
    }
  } catch (const std::exception& e) {
    Avviso(MessaggioDi(e));
    return;
  }
  // Decided after the lookup, because ClasseDaProdotto may just have filled the class in.
  if (!P.IdClasseLotto.isEmpty()) {
    GeneraCodiceLottoDaClasse(P);
  } else {
    GeneraCodiceLottoDaCFG(P);
  }
}

// Composes the code as up to three date pieces followed by a number. Without a configuration, or
// with FlCalcoloLotto at 0, P is left untouched.
void TDMIBbas::GeneraCodiceLottoDaCFG(TXParamGeneraCodiceLotto& P) {
  if (!XZT4Config) return;
  const auto* cfg = XZT4Config->SLOT01();
  if (cfg->FlCalcoloLotto() == 0) return;
  const DatiData d = DataRiferimento(P);
  // Turns a configured piece code into its text. A code outside 1 to 6 adds nothing, which is how
  // fewer than three pieces are configured.
  auto pezzo = [&](int codice) -> QString {
    switch (codice) {
      case 1: return PezzoAnno(EsercizioCorrente(), cfg->DimLottoEA());
      case 2: return PezzoAnno(d.data.year(), cfg->DimLottoEA());
      case 3: return Zeri(d.mese(), 2);
      case 4: return Zeri(d.settimana(), 2);
      case 5: return Zeri(d.giornoAnno(), 3);
      case 6: return Zeri(d.giorno(), 2);
      default: return {};
    }
  };
  // With pieces 1 and 3, DimLottoEA 2 and a date in March of fiscal year 2024, the prefix is
  // "2403"; number 7 with DimLottoProt 4 then gives "24030007".
  const QString prefisso = pezzo(cfg->CodLottoC1()) + pezzo(cfg->CodLottoC2()) + pezzo(cfg->CodLottoC3());
  QString errore;
  bool fatto = false;
  try {
    TXDatabase& db = Database();
    fatto = db.RunIgnoringErrors(
        [&] {
          // Value 1 uses the yearly counter, any other non-zero value searches the existing lots.
          // FlAggProtocolli matters only for the counter: the search stores nothing. The counter
          // goes by fiscal year, even when the reference date lies in another year.
          const int numero = cfg->FlCalcoloLotto() == 1 ? ProssimoProtLotti(db, EsercizioCorrente(), P.FlAggProtocolli)
                                                        : ProssimoDaLotti(db, prefisso);
          P.UltProtolloLotto = numero;
          P.IdLotto =
              prefisso + (cfg->DimLottoProt() > 0 ? Zeri(numero, cfg->DimLottoProt()) : QString::number(numero));
        },
        &errore);
  } catch (const std::exception& e) {
    errore = MessaggioDi(e);
  }
  // Code and number are cleared together, so the caller never gets a number without its code.
  if (!fatto) {
    Avviso(errore);
    P.IdLotto.clear();
    P.UltProtolloLotto = 0;
  }
}

// Builds the code piece by piece from the detail rows of the class. It is kept in local variables
// and copied to P only at the end, so a failure midway leaves no partial code behind.
void TDMIBbas::GeneraCodiceLottoDaClasse(TXParamGeneraCodiceLotto& P) {
  if (P.IdProdotto.isEmpty() && P.IdClasseLotto.isEmpty()) return;
  const DatiData d = DataRiferimento(P);
  QString codice;
  int numero = 0;
  bool classeLetta = false;
  bool nonUsabile = false;
  QString errore;
  try {
    TXDatabase& db = Database();
    // A database failure ends the step under its savepoint (the caller's
    // transaction stays usable); a refused length is only shown.
    classeLetta = db.RunIgnoringErrors(
        [&] {
          // Does nothing when GeneraCodiceLotto has already found the class; it serves callers
          // that come here directly with only a product.
          ClasseDaProdotto(db, P);
          if (IntOf(
                  db.ScalarValue(QStringLiteral("SELECT COUNT(*) FROM LottiClassi WHERE IdClasseLotto = :IdClasseLotto "
                                                "AND FlUtilizzo = 0"),
                                 {{QStringLiteral("IdClasseLotto"), TextParam(P.IdClasseLotto)}})) <= 0) {
            // The class does not exist or its FlUtilizzo is not 0. That is no database failure, so
            // the step ends normally and the flag carries the outcome out of the lambda.
            nonUsabile = true;
            return;
          }
          QSqlQuery q = db.ExecSQL(QStringLiteral("SELECT Criterio, Lunghezza, Valore\r\nFROM LottiClassiD\r\n"
                                                  "WHERE IdClasseLotto = :IdClasseLotto\r\nORDER BY NumOrdine"),
                                   {{QStringLiteral("IdClasseLotto"), P.IdClasseLotto}});
          struct Pezzo {
            int criterio, lunghezza;
            QString valore;
          };
          // All rows are read and the query is finished before composing, because the progressive
          // pieces run statements of their own on the same database.
          std::vector<Pezzo> pezzi;
          while (q.next()) pezzi.push_back({IntOf(q.value(0)), IntOf(q.value(1)), TextOf(q.value(2))});
          q.finish();
          try {
            bool fermo = false;
            // Pieces are joined in NumOrdine order. Fixed text "L", year with length 2, month and
            // a counter of length 3 give "L2403007" for number 7 in March 2024.
            for (const Pezzo& p : pezzi) {
              if (fermo) break;
              switch (p.criterio) {
                case 0: codice += p.valore.trimmed(); break;
                case 1: codice += PezzoAnno(EsercizioCorrente(), p.lunghezza); break;
                case 2: codice += PezzoAnno(d.data.year(), p.lunghezza); break;
                case 3: codice += Zeri(d.mese(), 2); break;
                case 4: codice += Zeri(d.settimana(), 2); break;
                case 5: codice += Zeri(d.giornoAnno(), 3); break;
                case 6: codice += Zeri(d.giorno(), 2); break;
                case 7: codice += QString::number(d.semestre()); break;
                case 8: codice += QString::number(d.quadrimestre()); break;
                case 9: codice += QString::number(d.trimestre()); break;
                // 10 takes the yearly counter; 11 searches the lots that begin with the code
                // composed so far, so its result depends on the pieces placed before it.
                case 10:
                case 11: {
                  if (p.lunghezza <= 0)
                    throw XException(QStringLiteral(
                        "Il valore inserito nel campo lunghezza, relativo al progressivo, non è corretto"));
                  // The highest number that fits the length: length 4 gives 9999. The loop stops
                  // once past INT_MAX, beyond any int, so a large length cannot overflow the
                  // product.
                  qint64 massimo = 1;
                  for (int i = 0; i < p.lunghezza && massimo <= INT_MAX; ++i) massimo *= 10;
                  massimo -= 1;
                  const int n = p.criterio == 10 ? ProssimoProtLotti(db, EsercizioCorrente(), P.FlAggProtocolli)
                                                 : ProssimoDaLotti(db, codice);
                  // Only the counter can get here, with a negative stored value, since
                  // ProssimoDaLotti returns at least 1. The break leaves just the switch, so the
                  // flag is what stops the loop.
                  if (n < 1) {
                    codice.clear();
                    numero = 0;
                    fermo = p.criterio == 10;  // a counter piece ends the reading
                    break;
                  }
                  if (n > massimo)
                    throw XException(
                        QStringLiteral("Impossibile generare il lotto, il progressivo eccede la lunghezza definita"));
                  // With several progressive pieces, the last one read is the number reported in
                  // UltProtolloLotto.
                  numero = n;
                  codice += Zeri(n, p.lunghezza);
                  break;
                }
                default: break;
              }
            }
          } catch (const EXDatabaseError&) {
            // Passed on so that RunIgnoringErrors sees the failure and undoes the step. Other
            // XException errors end in the next handler: the step counts as done, with an empty
            // code and number 0.
            throw;
          } catch (const XException& e) {
            Avviso(MessaggioDi(e));
            codice.clear();
            numero = 0;
          }
        },
        &errore);
  } catch (const std::exception& e) {
    errore = MessaggioDi(e);
  }
  if (!classeLetta) {
    // The class or its counter could not be read: shown, no code.
    Avviso(errore);
    P.IdLotto.clear();
    P.UltProtolloLotto = 0;
    return;
  }
  // An unusable class leaves the code and number in P as they were and shows no message, unlike a
  // failed read, which clears both.
  if (nonUsabile) return;
  P.UltProtolloLotto = numero;
  P.IdLotto = codice;
}

// ---------------------------------------------------------------------------
// Lot records and dates

bool TDMIBbas::InserisciNuovoLotto(TDataSet* TabLotti, const QString& IdProdotto, const QString& IdLotto,
                                   const QString& FlTipoLotto, int FlTipoDocumento, DayNumber DataDocumento,
                                   DayNumber DataRegistrazione, bool FlRegistra) {
  const QString tipoLotto = FlTipoLotto.isEmpty() ? QStringLiteral("A") : FlTipoLotto;
  // Tells the handler below whether the pending record was appended here; a record the caller had
  // open must not be cancelled.
  bool aggiunto = false;
  try {
    if (!TabLotti) throw XException(QStringLiteral("Tabella dei lotti non assegnata"));
    const int tipoData = XZT4Config ? XZT4Config->SLOT01()->FlTipoDataCreazione() : 0;
    DayNumber creazione = 0;
    // 1 takes the registration date and 2 the document date. Another setting, or a chosen date
    // that is 0, falls back to the working date.
    if (tipoData == 1) creazione = DataRegistrazione;
    if (tipoData == 2) creazione = DataDocumento;
    if (creazione == 0) creazione = dayNumberFromDate(DataLavoro());
    const QDate dataCreazione = dateFromDayNumber(creazione);
    QDate scadenza = dateFromDayNumber(kOpenEndDate);
    const QString base = XZT4Config ? XZT4Config->SLOT01()->IdLottoBase() : QString();
    // The base lot, compared without regard to case, keeps the open end date; only other lots take
    // their expiry from the product.
    if (IdLotto.compare(base, Qt::CaseInsensitive) != 0) {
      const auto a = FirstRowValues(
          Database(), QStringLiteral("SELECT GGScadenzaLotto, FlOrdLotti FROM Articoli WHERE IdProdotto = :IdProdotto"),
          {{QStringLiteral("IdProdotto"), TextParam(IdProdotto)}});
      const int giorni = a ? IntOf((*a)[0]) : 0;
      // Counted from the creation date: 1 March 2024 with 30 days expires on 31 March 2024. Zero
      // or negative days leave the open end date.
      if (giorni > 0) scadenza = dataCreazione.addDays(giorni);
    }
    // Without FlRegistra nothing is appended or posted: the fields are written into the caller's
    // current record, and posting it is up to the caller.
    if (FlRegistra) {
      if (!TabLotti->Active()) {
        TabLotti->Open();
      } else {
        TabLotti->Refresh();
      }
      TabLotti->Append();
      aggiunto = true;
    }
    TabLotti->FieldByName(QStringLiteral("IdProdotto"))->SetAsString(IdProdotto);
    TabLotti->FieldByName(QStringLiteral("IdLotto"))->SetAsString(IdLotto);
    TabLotti->FieldByName(QStringLiteral("DataCreazione"))->SetAsDateTime(XDateTime(dataCreazione));
    TabLotti->FieldByName(QStringLiteral("DataScadenza"))->SetAsDateTime(XDateTime(scadenza));
    TabLotti->FieldByName(QStringLiteral("FlTipoLotto"))->SetAsString(tipoLotto);
    TabLotti->FieldByName(QStringLiteral("FlTipoDocumento"))->SetAsInteger(FlTipoDocumento);
    if (FlRegistra) TabLotti->Post();
    return true;
  } catch (const std::exception& e) {
    // A record this call appended and could not post is dropped.
    if (aggiunto && TabLotti && TabLotti->State() == dsInsert) {
      try {
        TabLotti->Cancel();
      } catch (const std::exception&) {
      }
    }
    Avviso(QStringLiteral("Errore in creazione anagrafica lotto <%1>. Errore: ").arg(IdLotto) + MessaggioDi(e));
    return false;
  }
}

// Picks the date for a document's lots by document type. TipoData 1 goes by the document's or
// movement's own date; other values prefer the external document date for the types that use it.
// Without a header dataset the caller's date is returned.
DayNumber TDMIBbas::GetDataXLotti(int TipoData, int TipoDoc, TDataSet* dsTestaDoc, DayNumber DataDocNoTesta) {
  if (!dsTestaDoc) return DataDocNoTesta;
  // The fallback is for a header that lacks the field altogether; a field that is present is read
  // through FieldDay, whatever it holds.
  auto data = [&](const char* campo) {
    return dsTestaDoc->FindField(QLatin1StringView(campo)) ? FieldDay(dsTestaDoc, QString::fromLatin1(campo))
                                                           : DataDocNoTesta;
  };
  if (TipoData == 1) {
    switch (TipoDoc) {
      case 23:
      case 99:
      case 199: return data("DataMovimento");
      // These types use the caller's date even when a header dataset is given. Type 96 belongs
      // here only for TipoData 1; below it reads DataDocEsterno.
      case 96:
      case 112:
      case 114:
      case 214: return DataDocNoTesta;
      default: return data("DataDocumento");
    }
  }
  switch (TipoDoc) {
    case 10:
    case 11:
    case 13:
    case 23:
    case 96: return data("DataDocEsterno");
    case 99:
    // The document date counts only when a document reference is filled in; otherwise the movement
    // date is used.
    case 199: return TestoCampo(dsTestaDoc, "RifDocumento").isEmpty() ? data("DataMovimento") : data("DataDocumento");
    case 112:
    case 114:
    case 214: return DataDocNoTesta;
    default: return data("DataDocumento");
  }
}

// ---------------------------------------------------------------------------
// Traceability

namespace {

// The tracking add-on, as the company initialisation found it.
bool BlockChainAttivo() {
  return DMIBase && DMIBase->ParametriConfigAuto() && DMIBase->ParametriConfigAuto()->FlBlockChainAttivo();
}

// The count and highest FlInviato of a traceability query: -1 without rows.
int StatoDa(TXDatabase& db, const QString& sql, const QVariantMap& params) {
  // An aggregate query returns a row even when nothing matches, so the count, not the row, tells
  // whether there are records. A failed query also leaves -1. Records with FlInviato 0 and 2 give
  // 2.
  int stato = -1;
  db.RunIgnoringErrors([&] {
    const auto r = FirstRowValues(db, sql, params);
    if (r && IntOf((*r)[0]) >= 1) stato = IntOf((*r)[1]);
  });
  return stato;
}

}  // namespace

// Returns the FlTipoMovimento registered for the warehouse reason, or -1 when it is not registered
// or the read fails, so callers must tell -1 from the valid type 0.
int TDMIBbas::BLCCheckCausaleAttiva(const QString& AIdCausale) {
  TXDatabase& db = Database();
  int tipo = -1;
  db.RunIgnoringErrors([&] {
    const auto r =
        FirstRowValues(db, QStringLiteral("SELECT FlTipoMovimento FROM BLCCausaliMaga WHERE IdCausale = :IdCausale"),
                       {{QStringLiteral("IdCausale"), TextParam(AIdCausale)}});
    if (r) tipo = IntOf((*r)[0]);
  });
  return tipo;
}

bool TDMIBbas::BLCTestCausaleDoc(short ATipoDoc, const QString& AIdCausale) {
  TXDatabase& db = Database();
  // A table name cannot be a bound parameter, so it goes into the statement text; only the two
  // literals below are passed. A missing row or a failed read gives an empty id.
  auto causaleMagazzino = [&](const char* tabella) {
    QString id;
    db.RunIgnoringErrors([&] {
      const auto r = FirstRowValues(
          db,
          QStringLiteral("SELECT IdCausaleMaga FROM %1 WHERE IdCausale = :IdCausale").arg(QString::fromLatin1(tabella)),
          {{QStringLiteral("IdCausale"), TextParam(AIdCausale)}});
      if (r) id = TextOf((*r)[0]);
    });
    return id;
  };
  switch (ATipoDoc) {
    case 10:
    case 11: {
      const QString maga = causaleMagazzino(ATipoDoc == 10 ? "CausaliBolleFor" : "CausaliFattFor");
      // For types 10 and 11 the document's reason leads to a warehouse reason, which must be
      // registered with exactly type 0.
      return !maga.isEmpty() && BLCCheckCausaleAttiva(maga) == 0;
    }
    case 99: {
      bool esiste = false;
      db.RunIgnoringErrors([&] {
        esiste = FirstRowValues(db, QStringLiteral("SELECT IdCausale FROM CausaliMagaz WHERE IdCausale = :IdCausale"),
                                {{QStringLiteral("IdCausale"), TextParam(AIdCausale)}})
                     .has_value();
      });
      // For type 99 the id is itself the warehouse reason. It must exist in CausaliMagaz, and
      // types 0, 1 and 2 all qualify; the lower bound keeps out the -1 of an unregistered reason.
      const int tipo = esiste ? BLCCheckCausaleAttiva(AIdCausale) : -1;
      return tipo >= 0 && tipo <= 2;
    }
    default: return false;
  }
}

// Highest FlInviato among the records of one product and lot. The result -1 covers every case
// without a state: an empty key, the add-on off, a reason that does not qualify, no records or a
// failed read.
int TDMIBbas::BLCStatoProdottoLotto(short ATipoDoc, const QString& AIdCausale, const QString& AIdProdotto,
                                    const QString& AIdLotto) {
  TXDatabase& db = Database();
  // The tests that need no query come first, so with the add-on off the reason tables are not
  // read.
  if (AIdProdotto.isEmpty() || AIdLotto.isEmpty() || !BlockChainAttivo() || !BLCTestCausaleDoc(ATipoDoc, AIdCausale))
    return -1;
  return StatoDa(db,
                 QStringLiteral("SELECT COUNT( * ), MAX( FlInviato )\r\nFROM BLCElementi\r\n"
                                "WHERE IdProdotto = :IdProdotto AND IdLotto = :IdLotto"),
                 {{QStringLiteral("IdProdotto"), AIdProdotto}, {QStringLiteral("IdLotto"), AIdLotto}});
}

// The same state for a whole document row, whose lots come from DettQtaDoc. Lots without a
// BLCElementi record drop out of the inner join: if one lot of three has a record, with FlInviato
// 0, the result is 0, not -1.
int TDMIBbas::BLCStatoProdotto(short ATipoDoc, int AKTestaDoc, int AKRigoDoc, const QString& AIdProdotto,
                               const QString& AIdCausale) {
  TXDatabase& db = Database();
  if (AIdProdotto.isEmpty() || !BlockChainAttivo() || !BLCTestCausaleDoc(ATipoDoc, AIdCausale)) return -1;
  return StatoDa(
      db,
      QStringLiteral("SELECT COUNT( * ), MAX( E.FlInviato )\r\nFROM DettQtaDoc D\r\n"
                     "INNER JOIN BLCElementi E ON ( E.IdProdotto = :IdProdotto AND E.IdLotto = D.IdLotto )\r\n"
                     "WHERE D.FlTipoDocumento = :FlTipoDocumento\r\n AND D.KTestaDoc = :KTestaDoc\r\n"
                     " AND D.KRigoDoc = :KRigoDoc"),
      {{QStringLiteral("IdProdotto"), AIdProdotto},
       {QStringLiteral("FlTipoDocumento"), int(ATipoDoc)},
       {QStringLiteral("KTestaDoc"), AKTestaDoc},
       {QStringLiteral("KRigoDoc"), AKRigoDoc}});
}
