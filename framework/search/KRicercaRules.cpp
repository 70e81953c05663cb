/*
 * Turns the lines of a descriptor into the state of one search, and that state into a SELECT text.
 * Leggi must come first, as it resets the columns, the conditions and the ordering column; the
 * typed value, the moves of the ordering column and added conditions then change that state, and
 * CostruisciSQL reads it without altering it. Each column's Where links the steps: preset by
 * Leggi, replaced by typed text, made into SQL by CondizioneColonna. EstraiFiltroOrdine goes the
 * opposite way and relies on the clause order that CostruisciSQL produces.
 */
#include "framework/search/KRicercaRules.h"

#include "framework/data/XDialect.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFormatSettings.h"
#include "framework/search/SearchHelpers.h"

#include <QRegularExpression>
#include <algorithm>

QString CarattereJolly = QStringLiteral("%");
bool AbilitaRicerchePersonalizzate = true;
bool SaltaCampiNulli = false;
bool ControllaIstruzioniRicerca = true;
bool AutoOpenDescrittore = true;
bool PrimaApertura = false;

namespace ricerca_msg {
QString DescrittoreNonTrovato(const QString& codice) {
  return QStringLiteral("Impossibile trovare il descrittore della ricerca '") + codice + QStringLiteral("'!");
}
// These messages are UTF-8 bytes with accented letters, so they need a UTF-8 conversion to QString
// before they are shown or raised.
const char* const kDatabaseNonTXDatabase =
    "Impossibile trovare la ricerca. Il database associato al campo non è di tipo TXDatabase!";
const char* const kTuttiInvisibili = "Impossibile eseguire la ricerca: Tutti i campi sono invisibili!";
const char* const kNumeroNonValido = "Il testo digitato non è un numero valido e non sarà utilizzato per la selezione!";
const char* const kDataNonValida = "Il testo digitato non è una data valida e non sarà utilizzato per la selezione!";
const char* const kDomandaSenzaValore =
    "Attenzione: non è stato indicato nessun valore di ricerca; l'operazione potrebbe richiedere tempo. Si "
    "desidera continuare?";
const char* const kTabellaVuota = "La tabella sulla quale stiamo effettuando la ricerca è vuota!";
const char* const kPiuIstruzioni =
    "La ricerca contiene più di un'istruzione SQL: è consentita una sola istruzione SELECT e la selezione non "
    "sarà eseguita!";
QString SelezioneNonApribile(const QString& sql, const QString& errore) {
  return QStringLiteral("Impossibile aprire la selezione: <") + sql + QStringLiteral(">!\n\n") + errore;
}
QString AvvisoLimite(int maxRec) {
  return QStringLiteral(" Elenco limitato ai primi ") + FormatFloat(QStringLiteral("#,##0"), maxRec) +
         QStringLiteral(" record. Utilizzare il filtro per ridurre la selezione.");
}
}  // namespace ricerca_msg

namespace {
using search::Utf8;
}  // namespace

TRicercaRegole::TRicercaRegole() = default;

void TRicercaRegole::AggiungiWhere(const QString& condizione) {
  // "A=1 OR A=2" joined with "B=3" gives "( A=1 OR A=2 ) AND ( B=3 )". A first condition is stored
  // bare, since CostruisciSQL puts vWhere in parentheses anyway.
  if (condizione.isEmpty()) return;
  // Each in parentheses: an OR of either must not reach the other.
  vWhere = vWhere.isEmpty()
               ? condizione
               : QStringLiteral("( ") + vWhere + QStringLiteral(" ) AND ( ") + condizione + QStringLiteral(" )");
}

void TRicercaRegole::Leggi(const QStringList& righe, int scala, int tipo, int colonna, const QString& paramEx) {
  Righe = righe;
  auto v = [&](const char* nome) { return ValoreDescrittore(righe, QString::fromLatin1(nome)); };
  Descrizione = v("Descrizione");
  vSelect = v("Select");
  vWhere = v("Where");
  vOrderBy = v("OrderBY");
  vFiltro = v("Filtro");
  vDsFiltro = v("DsFiltro");
  vWhereOpen = v("WhereOpen");
  // Any text but "0" means open at once, an empty one included. The process-wide copy lets the
  // launch routines see the choice of the descriptor read last.
  AutoOpen = v("AutoOpen") != QLatin1String("0");
  AutoOpenDescrittore = AutoOpen;
  // Needs AutoOpen too: a search that waits for a value does not get automatic ordering.
  AutoOrderBY = StrToIntDef(v("AutoOrderBY"), 0) != 0 && AutoOpen;

  const QString campi = v("Campi");
  int n = 0;
  // An empty or non-numeric count fails here just like a negative one, before any column is
  // touched.
  if (!TryStrToInt(campi, n) || n < 0) {
    throw XException(QStringLiteral("'") + campi + QStringLiteral("' non è un valore intero valido per \"Campi\"!"));
  }
  if (n > kMaxCampiRicerca) {
    throw XException(QStringLiteral("La ricerca indica %1 campi: il massimo è %2!").arg(n).arg(kMaxCampiRicerca));
  }
  MaxCampi = n;
  int primo = -1, secondo = -1;
  // The loop covers all the slots, not just the first n, so nothing of an earlier descriptor
  // survives: HaFiltri looks at the whole array. Names are cut out of vSelect, which therefore has
  // to be read before.
  for (int i = 0; i < kMaxCampiRicerca; ++i) {
    TRCampi& c = RCampi[size_t(i)];
    c = TRCampi{};
    V[size_t(i)] = i;
    if (i >= n) continue;
    c.Nome = EstraiCampoSelect(i, vSelect);
    LeggiColonnaDescrittore(righe, i, scala, c);
    if (c.Visible) {
      if (primo < 0)
        primo = i;
      else if (secondo < 0)
        secondo = i;
    }
  }

  // Split at the first "=", so "COD=A=1" presets "A=1" on column COD. The column is made a text
  // one, which turns the preset into a LIKE whatever type the descriptor gave; without "=" nothing
  // is preset.
  const qsizetype eq = paramEx.indexOf(QLatin1Char('='));
  if (eq >= 0) {
    const QString campo = paramEx.left(eq);
    for (int i = 0; i < n; ++i) {
      if (StessoCampo(RCampi[size_t(i)].Nome, campo)) {
        RCampi[size_t(i)].Where = paramEx.mid(eq + 1);
        RCampi[size_t(i)].TipoCampo = tcTesto;
        break;
      }
    }
  }

  VociOpzioni.clear();
  if (!vFiltro.isEmpty()) {
    QString ds = vDsFiltro;
    // Without captions the two choices still have a name to pick.
    if (ds.isEmpty()) ds = QStringLiteral("Filtro;Filtro escluso");
    // The closing ";" makes the last part of the split empty, and that part is then dropped:
    // "Sì;No" and "Sì;No;" both give two captions.
    if (!ds.endsWith(QLatin1Char(';'))) ds += QLatin1Char(';');
    VociOpzioni = ds.split(QLatin1Char(';'));
    VociOpzioni.removeLast();
  }

  // -1 takes the caller's column, 0 the first visible one and 1 the second, or the first if there
  // is just one. Another value keeps the ordering column of before.
  if (tipo == -1)
    iOrderBy = colonna;
  else if (tipo == 0)
    iOrderBy = primo;
  else if (tipo == 1)
    iOrderBy = secondo >= 0 ? secondo : primo;
  // An index outside the columns restarts from 0, and the scan then goes right to a visible
  // column. With n = 0 it stops at once and raises the same message as with all columns hidden.
  if (iOrderBy < 0 || iOrderBy >= n) iOrderBy = 0;
  while (iOrderBy < n && !RCampi[size_t(iOrderBy)].Visible) ++iOrderBy;
  if (iOrderBy >= n) throw XException(Utf8(ricerca_msg::kTuttiInvisibili));
}

bool TRicercaRegole::SpostaOrdine(int passo) {
  const int old = iOrderBy;
  // Hidden columns are stepped over: with column 1 hidden, +1 from column 0 lands on 2. At either
  // end the answer is false and the ordering column stays.
  int i = iOrderBy + passo;
  if (i < 0 || i >= MaxCampi) return false;
  while (i >= 0 && i < MaxCampi && !RCampi[size_t(i)].Visible) i += passo;
  if (i < 0 || i >= MaxCampi) {
    iOrderBy = old;
    return false;
  }
  iOrderBy = i;
  return true;
}

TRicercaRegole::EsitoValore TRicercaRegole::ImpostaValoreRicerca(const QString& testo, bool primaApertura) {
  if (iOrderBy < 0 || iOrderBy >= kMaxCampiRicerca) return evOk;
  TRCampi& c = RCampi[size_t(iOrderBy)];
  if (testo.isEmpty()) {
    // On the first opening an empty text must not wipe the preset that Leggi took from `paramEx`;
    // afterwards it clears the column's condition.
    if (!primaApertura) c.Where.clear();
    return evOk;
  }
  switch (c.TipoCampo) {
    case tcTesto: c.Where = testo; break;
    case tcNumerico: {
      long double value = 0;
      // Checked before Where is assigned, so a refused text leaves the earlier condition in force.
      if (!TryStrToFloat(testo, value)) return evNumero;
      c.Where = testo;
      break;
    }
    case tcData:
      if (!StrToDate(testo).isValid()) return evData;
      c.Where = testo;
      break;
    case tcNonDefinito: break;
  }
  return evOk;
}

QString TRicercaRegole::CondizioneColonna(const TRCampi& c, const XSqlDialect& dialetto) const {
  if (c.Where.isEmpty()) return QString();
  switch (c.TipoCampo) {
    case tcTesto: {
      QString value = c.Where;
      // The text is matched from its start, since a wildcard is added at the end: "ros" becomes
      // "ros%". A leading "*" asks for a match anywhere, so "*ros" becomes "%ros%".
      if (value.startsWith(QLatin1Char('*'))) value = CarattereJolly + value.mid(1);
      return QStringLiteral("( ") + c.Nome + QStringLiteral(" LIKE ") +
             dialetto.LetteraleSQLUnicode(value + CarattereJolly) + QStringLiteral(" )");
    }
    case tcNumerico: {
      long double value = 0;
      // A preset or assigned Where may not have passed ImpostaValoreRicerca, so it is parsed
      // again; one that does not parse gives no condition rather than broken SQL.
      if (!TryStrToFloat(c.Where, value)) return QString();
      // Written from the parsed value, so the text never reaches the SQL.
      const QString number =
          FormatFloat(QStringLiteral("0.##################"), value, QLatin1Char('.'), QLatin1Char(','));
      return QStringLiteral("( ") + c.Nome + QStringLiteral(" = ") + number + QStringLiteral(" )");
    }
    case tcData: {
      const QDate date = StrToDate(c.Where);
      if (!date.isValid()) return QString();
      return QStringLiteral("( ") + c.Nome + QStringLiteral(" = ") + dialetto.FormatDataSQL(date) +
             QStringLiteral(" )");
    }
    case tcNonDefinito: break;
  }
  return QString();
}

QStringList TRicercaRegole::CostruisciSQL(const XSqlDialect& dialetto, int maxRec, int opzione) const {
  QStringList sql;
  // No limit configured (0): every row, rather than none.
  const QString top = maxRec > 0 ? dialetto.SelectTop(maxRec) : QString();
  // vSelect holds the column list and the FROM part, and must not bring a WHERE of its own, as the
  // first condition added below opens that clause.
  sql << QStringLiteral("SELECT ") + top + vSelect;
  bool where = false;
  auto add = [&](const QString& condizione) {
    sql << (where ? QStringLiteral("AND ") : QStringLiteral("WHERE ")) + condizione;
    where = true;
  };
  // The descriptor's conditions in parentheses, as the typed ones: an OR in
  // them would otherwise reach past the others.
  auto grouped = [](const QString& c) { return QStringLiteral("( ") + c + QStringLiteral(" )"); };
  // "1=0" keeps the statement valid but without rows. It stands beside the other conditions, so
  // column values alone bring no rows while AutoOpen is false.
  if (!AutoOpen) add(vWhereOpen.isEmpty() ? QStringLiteral("1=0") : grouped(vWhereOpen));
  QStringList condizioni;
  for (int i = 0; i < MaxCampi; ++i) {
    const QString c = CondizioneColonna(RCampi[size_t(i)], dialetto);
    if (!c.isEmpty()) condizioni << c;
  }
  // The columns' conditions go in as one, each already in its own parentheses.
  if (!condizioni.isEmpty()) add(condizioni.join(QStringLiteral(" AND ")));
  if (!vWhere.isEmpty()) add(grouped(vWhere));
  if (!vFiltro.isEmpty()) {
    // Choice 0 keeps the rows that meet vFiltro and choice 1 those that fail it. With -1, or a
    // further caption, the filter is left out.
    if (opzione == 0)
      add(grouped(vFiltro));
    else if (opzione == 1)
      add(QStringLiteral("NOT ( ") + vFiltro + QStringLiteral(")"));
  }
  const bool desc = iOrderBy >= 0 && iOrderBy < MaxCampi && RCampi[size_t(iOrderBy)].Desc;
  // An ordering given by the descriptor takes precedence over the name of the ordering column.
  QString order =
      QStringLiteral("ORDER BY ") +
      (!vOrderBy.isEmpty() ? vOrderBy
                           : (iOrderBy >= 0 && iOrderBy < MaxCampi ? RCampi[size_t(iOrderBy)].Nome : QString()));
  if (desc) order += QStringLiteral(" DESC");
  sql << order;
  // The limit of the other servers goes after the ordering.
  const QString limit = maxRec > 0 ? dialetto.LimitClause(maxRec) : QString();
  if (!limit.isEmpty()) sql << limit.trimmed();
  return sql;
}

std::vector<int> TRicercaRegole::PosizioniGriglia() const {
  std::vector<int> order;
  for (int i = 0; i < MaxCampi; ++i) order.push_back(i);
  // Each hidden column moves to the end. The last index needs no move: everything after it is
  // hidden already. With columns 0 and 2 of three hidden, the order is 1, 2, 0.
  for (int i = 0; i < MaxCampi - 1; ++i) {
    if (RCampi[size_t(i)].Visible) continue;
    order.erase(std::find(order.begin(), order.end(), i));
    order.push_back(i);
  }
  std::vector<int> pos(size_t(MaxCampi), 0);
  // Turns the list around, from "column at position p" to "position of column i": the order 1, 2,
  // 0 becomes 2, 0, 1.
  for (int p = 0; p < MaxCampi; ++p) pos[size_t(order[size_t(p)])] = p;
  return pos;
}

int TRicercaRegole::LarghezzaDialogo(const std::function<int(int)>& larghezza, int schermo, int pulsanti, bool opzioni,
                                     bool* rigaIntera) const {
  int w = 0;
  for (int i = 0; i < MaxCampi; ++i) {
    const TRCampi& c = RCampi[size_t(i)];
    if (!c.Visible) continue;
    // A negative Width means none was given, and the grid is asked; without a callback such a
    // column counts as 0.
    w += c.Width >= 0 ? c.Width : (larghezza ? larghezza(i) : 0);
  }
  w += 40;
  bool intera = true;
  // Columns of 300 and 400 make 740. On a screen of 1024 that stands; on one of 640 it is cut to
  // 600 and `rigaIntera` becomes false.
  if (w > schermo - 40) {
    w = schermo - 40;
    intera = false;
  }
  if (rigaIntera) *rigaIntera = intera;
  // Applied last, so the room for the buttons prevails even over the screen limit.
  return std::max(w, pulsanti + (opzioni ? 180 : 0));
}

void TRicercaRegole::RimuoviFiltri() {
  for (TRCampi& c : RCampi) c.Where.clear();
}

bool TRicercaRegole::HaFiltri() const {
  return std::any_of(RCampi.begin(), RCampi.end(), [](const TRCampi& c) { return !c.Where.isEmpty(); });
}

void EstraiFiltroOrdine(const QStringList& sql, QString& filtro, QString& ordine) {
  filtro.clear();
  ordine.clear();
  // The lines are joined by spaces so that a keyword at the start of a line also has the space
  // before it that the searches below look for.
  const QString testo = sql.join(QLatin1Char(' '));
  const qsizetype from = testo.toUpper().indexOf(QLatin1String(" FROM "));
  if (from < 0) return;
  // The + 1 drops the space found before FROM, so the filter starts with the keyword itself.
  filtro = testo.mid(from + 1);
  // The row limit of PostgreSQL and SQLite is no part of either.
  static const QRegularExpression limit(QStringLiteral("\\s+LIMIT\\s+\\d+\\s*$"),
                                        QRegularExpression::CaseInsensitiveOption);
  // Must go before the split: the limit follows the ordering and would otherwise end up in
  // `ordine`. "FROM T ORDER BY A LIMIT 50" gives "FROM T" and "A".
  filtro.remove(limit);
  const qsizetype order = filtro.toUpper().indexOf(QLatin1String(" ORDER BY "));
  if (order >= 0) {
    // 10 is the length of " ORDER BY " with both spaces. Without an ordering, `filtro` keeps the
    // whole text and `ordine` stays empty.
    ordine = filtro.mid(order + 10);
    filtro = filtro.left(order);
  }
}
