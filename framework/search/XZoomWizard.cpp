/*
 * Turns a search descriptor into an editable wizard model and back into descriptor lines or a
 * SELECT statement. Leggi fills the tables, relations, fields, criteria and ordering; the editing
 * methods change these lists, and AggiornaCriteri then brings criteria and ordering back in step
 * with the chosen fields. CostruisciSQL joins the clauses into a statement, while RigheSalvataggio
 * writes both the "Wiz" lines that Leggi can read again and the plain entries derived from them.
 * Before values are typed for bracketed parameters, RaccogliParametri has to list them. The free
 * functions at the end supply table, field and index names from the database and its dictionary.
 */
#include "framework/search/XZoomWizard.h"

#include "framework/controls/KDBCtrls.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XDialect.h"
#include "framework/data/XDizionario.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XFormatSettings.h"
#include "framework/data/XQuery.h"
#include "framework/data/XSingleStatement.h"
#include "framework/data/XSqlLexer.h"
#include "framework/data/XTable.h"
#include "framework/search/SearchHelpers.h"
#include "framework/search/XZoomDescrittore.h"

#include <QFileInfo>
#include <QRegularExpression>

// The position in this table is the criterion number that CondizioneRiga switches on, so a new
// entry needs its own case there and the order must not change. The second number tells how the
// values are held: 0 none, 1 a single value, 2 two values split at ";", 3 a list split at ";". The
// captions are also written to the descriptor, so a changed caption no longer matches the searches
// already saved.
const std::array<TCriterioWizard, kNumCriteri> kCriteriWizard{{{"(Nessuna)", 0},
                                                               {"Uguale a", 1},
                                                               {"Diverso da", 1},
                                                               {"Maggiore di", 1},
                                                               {"Maggiore / Uguale a", 1},
                                                               {"Minore di", 1},
                                                               {"Minore / Uguale a", 1},
                                                               {"Compreso tra", 2},
                                                               {"Simile a", 1},
                                                               {"Non simile a", 1},
                                                               {"Nella lista", 3},
                                                               {"Non nella lista", 3}}};

// The comparison is exact, case included; -1 means an unknown caption, which CondizioneRiga treats
// like "(Nessuna)" and turns into no condition.
int IndiceCriterio(const QString& caption) {
  for (int i = 0; i < kNumCriteri; ++i) {
    if (caption == QString::fromUtf8(kCriteriWizard[size_t(i)].Caption)) return i;
  }
  return -1;
}

// An unknown caption falls back to 0, the same page as "(Nessuna)", so RaccogliParametri skips it
// too.
int PaginaCriterio(const QString& caption) {
  const int i = IndiceCriterio(caption);
  return i < 0 ? 0 : kCriteriWizard[size_t(i)].Pagina;
}

namespace wizard_msg {
const char* const kVersione = "Versione di wizard non riconosciuta.";
const char* const kRelazioni = "Formato relazioni non valido.";
const char* const kCriteri = "Formato criteri non valido.";
const char* const kWhereImpostate =
    "Non sono supportati i descrittori con condizioni WHERE già impostate (senza wizard)";
const char* const kSelectNonValida = "Istruzione SELECT non valida";
const char* const kPiuTabelle = "Non sono supportati i descrittori con più di una tabella (senza wizard)";
const char* const kSoloUltima = "E' possibile eliminare solo l'ultima tabella aggiunta";
const char* const kCampoGiaOrdinato = "Campo già in elenco ordinamento!";
const char* const kNessunaTabella = "Nessuna tabella presente nel database!";
const char* const kMancaValore = "Impossibile valutare l'espressione: manca un valore!";
const char* const kSostituire = "Esiste già una ricerca con questo nome. Devo sostituirla ?";
const char* const kSpostaColonne =
    "Non è possibile spostare le colonne da qui. Occorre tornare alla pagine dei campi e definire li l'ordine "
    "desiderato";
const char* const kNessunaCollegata = "Indicare la tabella con la quale è collegata la relazione!";
QString NonValida(const QString& file) {
  return QStringLiteral("Il file ") + file + QStringLiteral(" non è una ricerca valda.");
}
QString ErroreLettura(const QString& file, const QString& testo) {
  return QStringLiteral("Errore in lettura ricerca '") + file + QStringLiteral("': ") + testo;
}
QString NumeroNonValido(const QString& valore, const QString& campo) {
  return QStringLiteral("Il valore '") + valore + QStringLiteral("' non è un numero valido per il campo ") + campo;
}
QString DataNonValida(const QString& valore, const QString& campo) {
  return QStringLiteral("Il valore '") + valore + QStringLiteral("' non è una data valida per il campo ") + campo;
}
QString CaratteriNonValidi() {
  return QStringLiteral(
      "Il nome della ricerca contiene caratteri non validi che sono stati sostituiti con il carattere \"_\".");
}
}  // namespace wizard_msg

namespace {

using search::Utf8;
// The wizard_msg texts hold accented letters as UTF-8 bytes, so they are converted here before
// they reach the exception.
[[noreturn]] void Errore(const char* text) { throw XException(Utf8(text)); }

using search::Slash;

// The user number is padded with zeros to three digits: user 7 gives "User.007/". Leggi compares a
// file's folder with this text to decide whether a search is private, so reading and saving must
// share this function.
QString CartellaUtente(const QString& custom, int utente) {
  return Slash(custom) + QStringLiteral("User.%1/").arg(utente, 3, 10, QLatin1Char('0'));
}

// The ";"-separated parts of a value, trimmed, empty ones skipped.
QStringList Parti(const QString& valore) {
  QStringList out;
  for (const QString& p : valore.split(QLatin1Char(';'))) {
    const QString t = p.trimmed();
    if (!t.isEmpty()) out << t;
  }
  return out;
}

// Searches without regard to case and returns -1 when the name is absent; the first match wins.
int Posizione(const QStringList& lista, const QString& nome) {
  for (int i = 0; i < lista.size(); ++i) {
    if (lista[i].compare(nome, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

// The definition given to a column that has none yet: no caption, width 100, visible (-1), not
// descending.
const QString kNuovaColonna = QStringLiteral(";100;-1;0");

// A plain name: a table ("Tabella", "schema.Tabella") or a field of one.
const QRegularExpression& NomeSemplice() {
  static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  return re;
}
// Every dot-separated part must be a plain identifier, so an empty name or "a..b" fails. With
// partiMax 3, "dbo.Clienti.Codice" passes; with 2 it does not. Names go into the SQL text
// unquoted, which is why blanks, quotes and punctuation are refused here.
bool NomeValido(const QString& nome, int partiMax) {
  const QStringList parti = nome.split(QLatin1Char('.'));
  if (parti.size() > partiMax) return false;
  for (const QString& p : parti) {
    if (!NomeSemplice().match(p).hasMatch()) return false;
  }
  return true;
}
[[noreturn]] void NomeNonValido(const QString& nome) {
  throw XException(QStringLiteral("Il nome '") + nome +
                   QStringLiteral("' non è un nome di tabella o di campo valido per la ricerca!"));
}

// An ordering entry: a field, optionally followed by ASC or DESC.
QString CampoOrdinamento(const QString& voce) {
  // Cuts a final direction in either case, so "Clienti.Nome desc" gives "Clienti.Nome". The blank
  // before the word is required: a field whose name merely ends in "desc" stays whole.
  static const QRegularExpression dir(QStringLiteral("\\s+(ASC|DESC)$"), QRegularExpression::CaseInsensitiveOption);
  QString c = voce.trimmed();
  c.remove(dir);
  return c;
}

// Returns the number as SQL text with "." as decimal separator and no thousands separators. The
// caller has to look at `ok`, because a refused value comes back as an empty string.
QString NumeroSQL(const QString& valore, bool* ok) {
  long double value = 0;
  *ok = true;
  if (TryStrToFloat(valore, value)) {
    return FormatFloat(QStringLiteral("0.##################"), value, QLatin1Char('.'), QLatin1Char(','));
  }
  // A number written with a decimal point, as SQL writes it.
  static const QRegularExpression punto(QStringLiteral("^[+-]?[0-9]+(\\.[0-9]+)?$"));
  const QString t = valore.trimmed();
  if (punto.match(t).hasMatch()) return t;
  *ok = false;
  return QString();
}

}  // namespace

// The database may be null: field types then count as text, and the SQL is written for SQL Server.
TXZoomWizard::TXZoomWizard(TXDatabase* database) : DataBase(database) {}

// ---------------------------------------------------------------- reading

QString TXZoomWizard::NomeRicercaDaFile(const QString& file, const QString& codice) {
  // Undoes the naming of NomeFileSalvataggio: with code "ORD", "C:\Dati\ORD_Aperti.ric" gives
  // "Aperti". A file named just "ORD.ric" gives an empty name, since the cut starts past its end.
  // The code's length is skipped without comparing its text.
  QString base = file;
  base.replace(QLatin1Char('\\'), QLatin1Char('/'));
  base = base.mid(base.lastIndexOf(QLatin1Char('/')) + 1);
  const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
  if (dot >= 0) base = base.left(dot);
  return base.mid(codice.size() + 1);
}

// Replaces the whole model with the content of `righe`. The old state is cleared before the first
// check, so after an exception the previous search is gone and the new one may be partly filled.
void TXZoomWizard::Leggi(const QStringList& righe, const QString& file, const QString& codice,
                         const QString& cartellaCustom, int utente) {
  NomeFileRicerca = file;
  CodiceRicerca = codice;
  FileOrig = righe;
  InfoCols.clear();
  Tabelle.clear();
  CampiSEL.clear();
  OrderBY.clear();
  Criteri.clear();
  ParametriWHERE.clear();
  // The cached field types belong to the previous search and are looked up again when needed.
  tipi_.clear();
  for (TRelazione& r : vRelazioni) r = TRelazione{};
  MaxRelazioni = 0;
  if (righe.isEmpty()) throw XException(wizard_msg::NonValida(file));

  // Reads from `righe`, not from FileOrig, so the later lookups of "Campo" and "Descrizione" still
  // work after FileOrig has been reduced.
  auto v = [&](const QString& nome, bool* trovato = nullptr) { return ValoreDescrittore(righe, nome, trovato); };
  bool wiz = false;
  const QString info = v(QStringLiteral("WizInfo"), &wiz);
  if (wiz) {
    // RigheSalvataggio writes this same number; if the format of the "Wiz" lines changes, both
    // places have to change together.
    if (info.trimmed() != QLatin1String("100")) Errore(wizard_msg::kVersione);
    Tabelle = Parti(v(QStringLiteral("WizTabelle")));
    CampiSEL = Parti(v(QStringLiteral("WizCampi")));
    OrderBY = Parti(v(QStringLiteral("WizOrderBY")));
    // The first table is the main one and has no relation, so n tables use n - 1 slots. The check
    // must come before the loop, which writes to a fixed number of slots.
    if (Tabelle.size() - 1 > kMaxRelazioni) Errore(wizard_msg::kRelazioni);
    MaxRelazioni = std::max<int>(0, int(Tabelle.size()) - 1);
    for (int k = 1; k < Tabelle.size(); ++k) {
      TRelazione& r = vRelazioni[size_t(k - 1)];
      r.Tabella = Tabelle[k];
      // The line holds join table, index, join type, relation type, number of pairs, then the
      // pairs. "Ordini;0;1;1;1;Codice|CodCli" has six parts, enough for 5 + 1. A missing line
      // gives a single empty part and is refused.
      const QStringList p = v(QStringLiteral("WizRelazione") + Tabelle[k]).split(QLatin1Char(';'));
      if (p.size() < 5) Errore(wizard_msg::kRelazioni);
      r.JoinON = p[0].trimmed();
      r.Indice = StrToIntDef(p[1].trimmed(), 0);
      r.TipoJoin = StrToIntDef(p[2].trimmed(), 0);
      r.TipoRel = StrToIntDef(p[3].trimmed(), 0);
      int n = 0;
      // The conditions depend on their order: n is compared only after it has been parsed, and the
      // part count is tested last so that p[5 + i] below stays inside the list.
      if (!TryStrToInt(p[4].trimmed(), n) || n < 0 || n > kMaxRelCampi || p.size() < 5 + n)
        Errore(wizard_msg::kRelazioni);
      for (int i = 0; i < n; ++i) {
        const QString& pair = p[5 + i];
        const qsizetype bar = pair.indexOf(QLatin1Char('|'));
        if (bar < 0) Errore(wizard_msg::kRelazioni);
        // The left name is a column of the added table, the right one a column of the table in
        // JoinON; Righe builds the ON condition in that order.
        r.RelCampi.push_back({pair.left(bar).trimmed(), pair.mid(bar + 1).trimmed()});
      }
    }
    for (const QString& campo : CampiSEL) {
      // A field without a "WizCriteri" line keeps this default of no criterion and visible.
      // RigheSalvataggio relies on it and leaves such rows out.
      TRigaCriterio riga{campo, QStringLiteral("(Nessuna)"), QStringLiteral("Sì"), QString()};
      bool trovato = false;
      const QString c = v(QStringLiteral("WizCriteri") + campo, &trovato);
      if (trovato) {
        const QStringList p = c.split(QLatin1Char('|'));
        if (p.size() < 3) Errore(wizard_msg::kCriteri);
        riga.Criterio = p[0];
        riga.Visibile = p[1];
        // A typed value may itself contain "|", so everything after the second bar is put back
        // together: "Uguale a|Sì|A|B" gives the value "A|B".
        riga.Valori = p.mid(2).join(QLatin1Char('|'));
      }
      Criteri.push_back(riga);
    }
    QStringList resto;
    for (const QString& r : righe) {
      // The "Wiz" lines and the comment header are generated anew on saving; left in FileOrig they
      // would appear twice after each save. What remains are the plain entries, including those
      // the wizard does not know.
      if (r.trimmed().isEmpty() || r.startsWith(QLatin1Char('#')) || r.toUpper().startsWith(QLatin1String("WIZ")))
        continue;
      resto << r;
    }
    FileOrig = resto;
  } else {
    // A ready-made condition cannot be split back into criterion rows, and saving would overwrite
    // it with the one built from them, so the descriptor is refused.
    if (!v(QStringLiteral("Where")).trimmed().isEmpty()) Errore(wizard_msg::kWhereImpostate);
    const QString select = v(QStringLiteral("Select"));
    // The search runs on an upper-case copy, but the text is cut from the original so that names
    // keep their spelling. The 6 added below is the length of " FROM ".
    const qsizetype from = select.toUpper().indexOf(QLatin1String(" FROM "));
    if (from < 0) Errore(wizard_msg::kSelectNonValida);
    const QString tabella = select.mid(from + 6).trimmed();
    static const QRegularExpression spazio(QStringLiteral("\\s"));
    // Any blank left after the trimmed table name means more than one plain table, such as an
    // alias, a join or a further clause.
    if (tabella.isEmpty() || tabella.contains(spazio)) Errore(wizard_msg::kPiuTabelle);
    Tabelle << tabella;
    auto campi = [&](const QString& elenco) {
      QStringList out;
      for (const QString& p : elenco.split(QLatin1Char(','))) {
        const QString f = p.trimmed();
        if (f.isEmpty()) continue;
        const qsizetype dot = f.indexOf(QLatin1Char('.'));
        // Every field gets the table as prefix, whatever stood before its first dot: with table
        // "Clienti", both "Nome" and "C.Nome" become "Clienti.Nome". A direction after an ordering
        // field is kept.
        out << (dot < 0 ? tabella + QLatin1Char('.') + f : tabella + f.mid(dot));
      }
      return out;
    };
    CampiSEL = campi(select.left(from));
    OrderBY = campi(v(QStringLiteral("OrderBY")));
    for (const QString& campo : CampiSEL)
      Criteri.push_back({campo, QStringLiteral("(Nessuna)"), QStringLiteral("Sì"), QString()});
  }

  // The file numbers its column definitions by position, while InfoCols holds them by field name.
  // From here on a definition follows its field when the fields are reordered.
  for (int i = 0; i < CampiSEL.size(); ++i) {
    bool trovato = false;
    const QString def = v(QStringLiteral("Campo%1").arg(i, 2, 10, QLatin1Char('0')), &trovato);
    SetInfoCol(CampiSEL[i], trovato ? def : kNuovaColonna);
  }
  Titolo = v(QStringLiteral("Descrizione"));
  NomeRicerca = NomeRicercaDaFile(file, codice);
  // A file named after the code alone has no search name; keeping that state makes
  // NomeFileSalvataggio propose the same file again.
  NomeScelto = !NomeRicerca.isEmpty();
  QString cartella = file;
  cartella.replace(QLatin1Char('\\'), QLatin1Char('/'));
  cartella = cartella.left(cartella.lastIndexOf(QLatin1Char('/')) + 1);
  // The search is private when its folder is exactly this user's folder, without regard to case.
  // With no custom folder there is nothing to compare, and the search counts as shared.
  Privata =
      !cartellaCustom.isEmpty() && cartella.compare(CartellaUtente(cartellaCustom, utente), Qt::CaseInsensitive) == 0;
  Modificato = false;
}

// ---------------------------------------------------------------- tables and fields

TRelazione& TXZoomWizard::RelazioneTabella(const QString& tabella) {
  // Table k of Tabelle owns slot k - 1. For a table not yet in the list this prepares the next
  // free slot without counting it; AggiungiTabella then makes it valid by raising MaxRelazioni.
  // Fill the relation first and add the table afterwards, because AggiungiTabella does not set the
  // relation's fields.
  const int pos = Posizione(Tabelle, tabella);
  if (pos >= 1) return vRelazioni[size_t(pos - 1)];
  if (pos == 0) throw XException(QStringLiteral("La tabella principale non ha relazioni."));
  if (MaxRelazioni >= kMaxRelazioni) {
    throw XException(QStringLiteral("Non è possibile collegare più di %1 tabelle.").arg(kMaxRelazioni));
  }
  TRelazione& r = vRelazioni[size_t(MaxRelazioni)];
  // Clears what an addition begun earlier but not completed may have left in this slot.
  r = TRelazione{};
  r.Tabella = tabella;
  return r;
}

void TXZoomWizard::AggiungiTabella(const QString& tabella) {
  if (Posizione(Tabelle, tabella) >= 0)
    throw XException(QStringLiteral("La tabella ") + tabella + QStringLiteral(" è già presente nella ricerca."));
  if (!Tabelle.isEmpty()) {
    // The first table is the main one and takes no slot. For the others the limit is tested before
    // anything changes, so a refused table leaves the model as it was.
    if (MaxRelazioni >= kMaxRelazioni) {
      throw XException(QStringLiteral("Non è possibile collegare più di %1 tabelle.").arg(kMaxRelazioni));
    }
    ++MaxRelazioni;
  }
  Tabelle << tabella;
  Modificato = true;
}

void TXZoomWizard::EliminaTabella(int indice) {
  if (indice < 0 || indice >= Tabelle.size()) return;
  // Relations are matched to tables by position, and a later table may be joined to an earlier
  // one. Removing just the last keeps both links intact.
  if (indice != Tabelle.size() - 1) Errore(wizard_msg::kSoloUltima);
  // The fields go first, while the table's name is still in the list to give their prefix.
  TogliCampiTabella(Tabelle[indice]);
  Tabelle.removeAt(indice);
  if (MaxRelazioni > 0) {
    --MaxRelazioni;
    // Emptied so that the freed slot does not carry the old relation into the next table added.
    vRelazioni[size_t(MaxRelazioni)] = TRelazione{};
  }
  Modificato = true;
}

void TXZoomWizard::TogliCampiTabella(const QString& tabella) {
  // The dot is part of the prefix: removing "Clienti" must not take "ClientiEsteri.Nome" with it.
  // Criteria and ordering of the removed fields stay until AggiornaCriteri runs.
  const QString prefisso = tabella.toUpper() + QLatin1Char('.');
  CampiSEL.erase(std::remove_if(CampiSEL.begin(), CampiSEL.end(),
                                [&](const QString& c) { return c.toUpper().startsWith(prefisso); }),
                 CampiSEL.end());
  Modificato = true;
}

void TXZoomWizard::AggiungiCampo(const QString& campo) {
  if (campo.isEmpty()) return;
  if (Posizione(CampiSEL, campo) < 0) CampiSEL << campo;
  // A definition already stored is kept, so a field that is removed and added again gets back its
  // caption and width. InfoCol cannot answer this, because it returns the default for a missing
  // field as well.
  bool has = false;
  for (const QString& l : InfoCols) {
    if (l.startsWith(campo + QLatin1Char('='), Qt::CaseInsensitive)) has = true;
  }
  if (!has) SetInfoCol(campo, kNuovaColonna);
  Modificato = true;
}

void TXZoomWizard::TogliCampo(const QString& campo) {
  const int pos = Posizione(CampiSEL, campo);
  if (pos >= 0) CampiSEL.removeAt(pos);
  Modificato = true;
}

void TXZoomWizard::Sposta(QStringList& lista, int da, int a) {
  // Positions outside the list are ignored. The element ends up at index `a` of the resulting
  // list: moving 0 to 2 in A, B, C gives B, C, A.
  if (da < 0 || da >= lista.size() || a < 0 || a >= lista.size() || da == a) return;
  lista.move(da, a);
}

QStringList TXZoomWizard::DescrizioneRelazione(int indiceTabella) const {
  // The main table (index 0) has no relation, so the result is empty for it as well as for an
  // index past the last relation.
  if (indiceTabella < 1 || indiceTabella > MaxRelazioni) return {};
  const TRelazione& r = vRelazioni[size_t(indiceTabella - 1)];
  QStringList coppie;
  for (const TRelCampi& c : r.RelCampi) coppie << c.Campo1 + QStringLiteral(" = ") + c.Campo2;
  // "(Stretta)" marks any join type other than 1, the same test by which Righe chooses INNER JOIN
  // instead of LEFT JOIN.
  return {QStringLiteral("Tabella: ") + r.JoinON,
          QStringLiteral("Tipo: ") + (r.TipoRel != 0 ? QStringLiteral("Molti a Uno") : QStringLiteral("Uno a Uno")) +
              (r.TipoJoin != 1 ? QStringLiteral(" (Stretta)") : QString()),
          coppie.join(QStringLiteral(", "))};
}

// ---------------------------------------------------------------- criteria and ordering

void TXZoomWizard::AggiornaCriteri() {
  // Rebuilds the rows in the order of CampiSEL, keeping the criteria already entered. Afterwards
  // Criteri[i] belongs to CampiSEL[i], which RigheSalvataggio needs. The new list is built apart
  // because Criterio returns pointers into the old one.
  std::vector<TRigaCriterio> nuovi;
  for (const QString& campo : CampiSEL) {
    const TRigaCriterio* vecchio = Criterio(campo);
    nuovi.push_back(vecchio ? *vecchio
                            : TRigaCriterio{campo, QStringLiteral("(Nessuna)"), QStringLiteral("Sì"), QString()});
    // The match ignores case, so the row takes over the spelling now used in the field list.
    nuovi.back().Campo = campo;
  }
  Criteri = std::move(nuovi);
  // An ordering whose field is no longer selected is dropped; the direction is cut before the
  // comparison.
  OrderBY.erase(std::remove_if(OrderBY.begin(), OrderBY.end(),
                               [&](const QString& o) { return Posizione(CampiSEL, CampoOrdinamento(o)) < 0; }),
                OrderBY.end());
}

TRigaCriterio* TXZoomWizard::Criterio(const QString& campo) {
  // The pointer refers to an element of Criteri and is no longer valid once AggiornaCriteri or
  // Leggi has replaced the rows.
  for (TRigaCriterio& r : Criteri) {
    if (r.Campo.compare(campo, Qt::CaseInsensitive) == 0) return &r;
  }
  return nullptr;
}

void TXZoomWizard::AggiungiOrdinamento(const QString& campo) {
  if (campo.isEmpty()) return;
  for (const QString& o : OrderBY) {
    // Compared without the direction, so a field already listed as "Clienti.Nome DESC" cannot be
    // added a second time as "Clienti.Nome".
    if (CampoOrdinamento(o).compare(campo, Qt::CaseInsensitive) == 0) Errore(wizard_msg::kCampoGiaOrdinato);
  }
  OrderBY << campo;
  Modificato = true;
}

// ---------------------------------------------------------------- column definitions

QString TXZoomWizard::InfoCol(const QString& campo) const {
  // The "=" closes the name: without it, a search for "Clienti.Cod" would also find the line of
  // "Clienti.Codice".
  const QString prefisso = campo + QLatin1Char('=');
  for (const QString& l : InfoCols) {
    if (l.startsWith(prefisso, Qt::CaseInsensitive)) return l.mid(prefisso.size());
  }
  return kNuovaColonna;
}

void TXZoomWizard::SetInfoCol(const QString& campo, const QString& valore) {
  const QString prefisso = campo + QLatin1Char('=');
  for (QString& l : InfoCols) {
    if (l.startsWith(prefisso, Qt::CaseInsensitive)) {
      l = prefisso + valore;
      return;
    }
  }
  InfoCols << prefisso + valore;
}

void TXZoomWizard::SetCaptionInfoCol(const QString& campo, const QString& caption) {
  const QString def = InfoCol(campo);
  // Replaces just the text before the first ";": with the new caption "Cliente", "Nome;80;-1;0"
  // becomes "Cliente;80;-1;0".
  const qsizetype semi = def.indexOf(QLatin1Char(';'));
  SetInfoCol(campo, caption + (semi < 0 ? QString() : def.mid(semi)));
}

// ---------------------------------------------------------------- SQL

namespace {
// A value entirely in square brackets, such as "[Data iniziale]", names a parameter to be asked
// for instead of a value to compare.
bool Parametro(const QString& v) {
  return v.size() >= 2 && v.startsWith(QLatin1Char('[')) && v.endsWith(QLatin1Char(']'));
}
}  // namespace

// Rebuilds the list as "name=" lines without values, dropping values entered before. They have to
// be filled in after this call and before CostruisciSQL.
void TXZoomWizard::RaccogliParametri() {
  ParametriWHERE.clear();
  for (const TRigaCriterio& r : Criteri) {
    const int pagina = PaginaCriterio(r.Criterio);
    // Lists are skipped because CondizioneRiga takes their items literally, brackets included.
    if (pagina == 0 || pagina == 3) continue;
    // Each end of a range can be its own parameter: "[Dal];[Al]" gives two lines.
    const QStringList valori = pagina == 2 ? r.Valori.split(QLatin1Char(';')) : QStringList{r.Valori};
    for (const QString& v : valori) {
      if (!Parametro(v)) continue;
      const QString riga = v.mid(1, v.size() - 2) + QLatin1Char('=');
      // The same name used in several criteria, in whatever case, gives one line, so one value
      // serves them all.
      if (!ParametriWHERE.contains(riga, Qt::CaseInsensitive)) ParametriWHERE << riga;
    }
  }
}

QString TXZoomWizard::ValoreParametro(const QString& valore) const {
  // A plain value passes through unchanged. A parameter without a line in ParametriWHERE gives an
  // empty text, which Valore turns into NULL for numbers and dates.
  if (!Parametro(valore)) return valore;
  const QString prefisso = valore.mid(1, valore.size() - 2) + QLatin1Char('=');
  for (const QString& l : ParametriWHERE) {
    if (l.startsWith(prefisso, Qt::CaseInsensitive)) return l.mid(prefisso.size());
  }
  return QString();
}

// Decides how a field's values are written in SQL. It asks the dictionary first, then the server,
// and remembers the answer so that each field is looked up once per loaded search.
TTipoValore TXZoomWizard::TipoSeparatore(const QString& campo) {
  for (const auto& [nome, tipo] : tipi_) {
    if (nome.compare(campo, Qt::CaseInsensitive) == 0) return tipo;
  }
  TTipoValore tipo = TTipoValore::Testo;
  const qsizetype dot = campo.lastIndexOf(QLatin1Char('.'));
  // The table and column names are put into a query below, so they must be plain names; any other
  // field counts as text. The last dot separates the column: "dbo.Clienti.Codice" gives table
  // "dbo.Clienti" and column "Codice".
  if (DataBase && dot > 0 && NomeValido(campo, 3)) {
    const QString tabella = campo.left(dot);
    const QString nome = campo.mid(dot + 1);
    // Tells a field the dictionary knows as text from one it does not know; both leave `tipo` at
    // Testo, but the second still needs the query.
    bool noto = false;
    try {
      if (auto def = GetTabellaDef(*DataBase, tabella, QStringLiteral(".deft"))) {
        if (const TXRigoTabDef* f = def->GetCampo(nome)) {
          noto = true;
          switch (f->TipoDati()) {
            case 1:
            case 2:
            case 5:
            case 8: tipo = TTipoValore::Numero; break;
            case 6: tipo = TTipoValore::Data; break;
            default: break;
          }
        }
      }
      if (!noto) {
        // A table outside the dictionary: its column as the server gives it.
        TXQuery q;
        q.SetDatabase(DataBase);
        q.SetTestoEsterno(true);
        // No row satisfies 1=0, so the query yields the column's type without reading data.
        q.SetSQL(
            {QStringLiteral("SELECT ") + nome + QStringLiteral(" FROM ") + tabella + QStringLiteral(" WHERE 1=0")});
        q.Open();
        if (q.FieldCount() > 0) {
          const TXField* f = q.Fields().front();
          if (IsCampoNumerico(f))
            tipo = TTipoValore::Numero;
          else if (IsCampoData(f))
            tipo = TTipoValore::Data;
        }
        q.Close();
      }
    } catch (const std::exception&) {
      // A failed lookup does not stop the search: the field counts as text. That answer is
      // remembered too, so the failing lookup is not repeated for every condition.
      tipo = TTipoValore::Testo;
    }
  }
  tipi_.emplace_back(campo, tipo);
  return tipo;
}

// Writes one value as the field's type requires. Numbers enter the statement without quotes, so
// they must first pass NumeroSQL; dates and texts are written by the server's dialect.
QString TXZoomWizard::Valore(const QString& campo, TTipoValore tipo, const QString& valore) const {
  const XSqlDialect& dialetto = DataBase ? DataBase->Dialect() : XSqlDialect::ForKind(tdbSQLServer);
  switch (tipo) {
    case TTipoValore::Numero: {
      // An empty (parameter) value matches nothing rather than break the text.
      if (valore.trimmed().isEmpty()) return QStringLiteral("NULL");
      bool ok = false;
      const QString n = NumeroSQL(valore, &ok);
      if (!ok) throw XException(wizard_msg::NumeroNonValido(valore, campo));
      return n;
    }
    case TTipoValore::Data: {
      // As with numbers, a comparison with NULL is true for no row, so a date left empty selects
      // nothing.
      if (valore.trimmed().isEmpty()) return QStringLiteral("NULL");
      const QDate d = StrToDate(valore.trimmed());
      if (!d.isValid()) throw XException(wizard_msg::DataNonValida(valore, campo));
      return dialetto.FormatDataSQL(d);
    }
    case TTipoValore::Testo: break;
  }
  return dialetto.LetteraleSQLUnicode(valore);
}

QString TXZoomWizard::CondizioneRiga(const TRigaCriterio& riga) {
  const int criterio = IndiceCriterio(riga.Criterio);
  // Covers both "(Nessuna)" (0) and an unknown caption (-1); CostruisciWhere leaves out the empty
  // result.
  if (criterio <= 0) return QString();
  const QString& f = riga.Campo;
  if (!NomeValido(f, 3)) NomeNonValido(f);
  const TTipoValore tipo = TipoSeparatore(f);
  const XSqlDialect& dialetto = DataBase ? DataBase->Dialect() : XSqlDialect::ForKind(tdbSQLServer);
  // Used by the single-value criteria and LIKE. Ranges and lists split riga.Valori themselves,
  // because the whole text is not one parameter there.
  const QString v = ValoreParametro(riga.Valori);
  auto simile = [&] {
    // The percent signs go inside the literal, so the value is found anywhere in the field: "ros"
    // becomes '%ros%'. The field's type plays no part here.
    return f + QStringLiteral(" LIKE ") + dialetto.LetteraleSQLUnicode(QLatin1Char('%') + v + QLatin1Char('%'));
  };
  // "1;2" on a numeric field gives "Ordini.Numero = 1 OR Ordini.Numero = 2". The callers must add
  // parentheses, since CostruisciWhere joins the conditions with AND, which binds more tightly
  // than OR.
  auto lista = [&] {
    const QStringList valori = riga.Valori.split(QLatin1Char(';'));
    if (valori.size() > kMaxValori) {
      throw XException(QStringLiteral("Al massimo %1 valori per il campo ").arg(kMaxValori) + f);
    }
    QStringList parti;
    for (const QString& a : valori) parti << f + QStringLiteral(" = ") + Valore(f, tipo, a);
    return parti.join(QStringLiteral(" OR "));
  };
  switch (criterio) {
    case 1: return f + QStringLiteral(" = ") + Valore(f, tipo, v);
    case 2: return f + QStringLiteral(" <> ") + Valore(f, tipo, v);
    case 3: return f + QStringLiteral(" > ") + Valore(f, tipo, v);
    case 4: return f + QStringLiteral(" >= ") + Valore(f, tipo, v);
    case 5: return f + QStringLiteral(" < ") + Valore(f, tipo, v);
    case 6: return f + QStringLiteral(" <= ") + Valore(f, tipo, v);
    // "10;20" gives "(f >= 10 AND f <= 20)", both ends included. The text is split before
    // parameters are resolved, so each end can have its own. A missing second value is read as
    // empty, and for a number or date matches nothing.
    case 7: {
      const QStringList valori = riga.Valori.split(QLatin1Char(';'));
      return QStringLiteral("(") + f + QStringLiteral(" >= ") + Valore(f, tipo, ValoreParametro(valori.value(0))) +
             QStringLiteral(" AND ") + f + QStringLiteral(" <= ") + Valore(f, tipo, ValoreParametro(valori.value(1))) +
             QStringLiteral(")");
    }
    case 8: return simile();
    case 9: return QStringLiteral("( NOT ( ") + simile() + QStringLiteral(" ) )");
    case 10: return QStringLiteral("( ") + lista() + QStringLiteral(" )");
    case 11: return QStringLiteral("( NOT ( ") + lista() + QStringLiteral(" ) )");
    default: return QString();
  }
}

QString TXZoomWizard::CostruisciWhere() {
  QStringList parti;
  // Conditions follow the order of the rows. An empty result means no filter, and the callers then
  // leave out the WHERE clause.
  for (const TRigaCriterio& r : Criteri) {
    const QString c = CondizioneRiga(r);
    if (!c.isEmpty()) parti << c;
  }
  return parti.join(QStringLiteral(" AND "));
}

// Must run before Righe, which takes the first table without testing for an empty list and inserts
// the names as they are. Tables may have a schema (2 parts), and fields a table and schema as well
// (3).
void TXZoomWizard::ControllaNomi() const {
  if (Tabelle.isEmpty()) throw XException(QStringLiteral("Indicare la tabella principale della ricerca."));
  if (CampiSEL.isEmpty()) throw XException(QStringLiteral("Selezionare almeno un campo della ricerca."));
  for (const QString& t : Tabelle) {
    if (!NomeValido(t, 2)) NomeNonValido(t);
  }
  for (const QString& c : CampiSEL) {
    if (!NomeValido(c, 3)) NomeNonValido(c);
  }
  for (const QString& o : OrderBY) {
    if (!NomeValido(CampoOrdinamento(o), 3)) NomeNonValido(o);
  }
  for (int k = 0; k < MaxRelazioni; ++k) {
    const TRelazione& r = vRelazioni[size_t(k)];
    if (!NomeValido(r.JoinON, 2)) NomeNonValido(r.JoinON);
    // Without pairs the join would read "ON (  )", which no server accepts.
    if (r.RelCampi.empty()) {
      throw XException(QStringLiteral("La relazione della tabella ") + r.Tabella +
                       QStringLiteral(" non indica nessun campo collegato."));
    }
    for (const TRelCampi& c : r.RelCampi) {
      // Just one part is allowed here, because Righe puts the table name in front of each join
      // column.
      if (!NomeValido(c.Campo1, 1)) NomeNonValido(c.Campo1);
      if (!NomeValido(c.Campo2, 1)) NomeNonValido(c.Campo2);
    }
  }
}

namespace {
// One line per clause. With type 1, a relation gives "LEFT JOIN Clienti ON ( Clienti.Codice =
// Ordini.CodCli )". The joins follow the order of the slots, so JoinON has to name the main table
// or one joined earlier.
QStringList Righe(const TXZoomWizard& w) {
  QStringList sql;
  sql << QStringLiteral("SELECT ") + w.CampiSEL.join(QStringLiteral(", "));
  sql << QStringLiteral("FROM ") + w.Tabelle.first();
  for (int k = 0; k < w.MaxRelazioni; ++k) {
    const TRelazione& r = w.vRelazioni[size_t(k)];
    QStringList coppie;
    for (const TRelCampi& c : r.RelCampi)
      coppie << r.Tabella + QLatin1Char('.') + c.Campo1 + QStringLiteral(" = ") + r.JoinON + QLatin1Char('.') +
                    c.Campo2;
    sql << (r.TipoJoin == 1 ? QStringLiteral("LEFT JOIN ") : QStringLiteral("INNER JOIN ")) + r.Tabella +
               QStringLiteral(" ON ( ") + coppie.join(QStringLiteral(" AND ")) + QStringLiteral(" )");
  }
  return sql;
}
}  // namespace

QString TXZoomWizard::CostruisciSelect() const {
  ControllaNomi();
  QString s = Righe(*this).join(QLatin1Char(' '));
  // The descriptor's "Select" entry does not contain the keyword; "SELECT " is 7 characters long.
  return s.mid(7).trimmed();  // without "SELECT "
}

QString TXZoomWizard::CostruisciOrderBy() const { return OrderBY.join(QStringLiteral(", ")); }

// Parameters use the values now in ParametriWHERE. The criteria rows are taken as they are, so
// AggiornaCriteri should run first if the fields have changed.
QStringList TXZoomWizard::CostruisciSQL() {
  ControllaNomi();
  QStringList sql = Righe(*this);
  const QString where = CostruisciWhere();
  if (!where.isEmpty()) sql << QStringLiteral("WHERE ") + where;
  if (!OrderBY.isEmpty()) sql << QStringLiteral("ORDER BY ") + CostruisciOrderBy();
  const TTipoDataBase kind = DataBase ? DataBase->TipoDataBase() : tdbSQLServer;
  // The check needs the whole text and the kind of server, because servers differ in how they read
  // literals and quoted names.
  XControllaTestoSQLEsterno(sql.join(QLatin1Char('\n')), kind);
  return sql;
}

// ---------------------------------------------------------------- saving

QString TXZoomWizard::PulisciNome(const QString& nome) {
  // Replaces one character by one: "Clienti/2024" becomes "Clienti_2024". Comparing the result
  // with the input shows whether anything was replaced.
  QString out = nome;
  for (QChar& c : out) {
    switch (c.unicode()) {
      case '"':
      case '*':
      case '/':
      case ':':
      case '<':
      case '>':
      case '?':
      case '\\':
      case '|': c = QLatin1Char('_'); break;
      default: break;
    }
  }
  return out;
}

// With code "ORD", name "Aperti" and user 7, a private search goes to "User.007/ORD_Aperti.ric"
// below the custom folder, a shared one directly into it. Without a chosen name the file is
// "ORD.ric".
QString TXZoomWizard::NomeFileSalvataggio(const QString& cartellaCustom, int utente) const {
  if (cartellaCustom.isEmpty())
    throw XException(
        QStringLiteral("Cartella personalizzata del dizionario non indicata: impossibile salvare la ricerca."));
  if (CodiceRicerca.isEmpty()) throw XException(QStringLiteral("Codice della ricerca non indicato."));
  QString nome;
  if (NomeScelto) {
    const QString n = PulisciNome(NomeRicerca.trimmed());
    if (n.isEmpty()) throw XException(QStringLiteral("Indicare il nome della ricerca."));
    nome = CodiceRicerca + QLatin1Char('_') + n + QStringLiteral(".ric");
  } else {
    nome = CodiceRicerca + QStringLiteral(".ric");
  }
  return (Privata ? CartellaUtente(cartellaCustom, utente) : Slash(cartellaCustom)) + nome;
}

// `colonne` holds caption and width by field position. The criteria are aligned first, because the
// loop below reads Criteri[i] for CampiSEL[i].
QStringList TXZoomWizard::RigheSalvataggio(const std::vector<std::pair<QString, int>>& colonne) {
  AggiornaCriteri();
  // This also empties the parameter values, so the saved "Where" does not contain what was typed
  // for the last run.
  RaccogliParametri();
  // Everything that can be refused first: nothing is written for a bad value.
  const QString select = CostruisciSelect();
  const QString where = CostruisciWhere();
  // Its result is not used; the call is made so that the check of the complete statement can raise
  // its exception here.
  CostruisciSQL();
  QStringList r;
  r << QStringLiteral("# XZoomWiz v. 1.0 - ricerca ") + CodiceRicerca << QStringLiteral("#")
    << QStringLiteral("# ATTENZIONE: Questo file e' stato generato con wizard ricerche/zoom.")
    << QStringLiteral("# Eventuali modifiche manuali del contenuto di questo file potrebbero")
    << QStringLiteral("# renderlo inutilizzabile.") << QStringLiteral("#");
  r << QStringLiteral("WizInfo=100") << QStringLiteral("WizTabelle=") + Tabelle.join(QLatin1Char(';'))
    << QStringLiteral("WizCampi=") + CampiSEL.join(QLatin1Char(';'))
    << QStringLiteral("WizOrderBY=") + OrderBY.join(QLatin1Char(';'));
  for (int k = 0; k < MaxRelazioni; ++k) {
    const TRelazione& rel = vRelazioni[size_t(k)];
    // The order must match what Leggi reads: the fifth part says how many pairs it takes from the
    // rest of the line.
    QStringList p{rel.JoinON, QString::number(rel.Indice), QString::number(rel.TipoJoin), QString::number(rel.TipoRel),
                  QString::number(rel.MaxRelCampi())};
    for (const TRelCampi& c : rel.RelCampi) p << c.Campo1 + QLatin1Char('|') + c.Campo2;
    r << QStringLiteral("WizRelazione") + rel.Tabella + QLatin1Char('=') + p.join(QLatin1Char(';'));
  }
  for (const TRigaCriterio& c : Criteri) {
    if (IndiceCriterio(c.Criterio) > 0 || c.Visibile == QLatin1String("No")) {
      r << QStringLiteral("WizCriteri") + c.Campo + QLatin1Char('=') + c.Criterio + QLatin1Char('|') + c.Visibile +
               QLatin1Char('|') + c.Valori;
    }
  }
  // The remaining original entries follow, so that settings the wizard does not handle survive a
  // save. The calls below then replace the known entries in place.
  r << FileOrig;
  // An empty ordering or condition removes its line, so one deleted in the wizard does not come
  // back from FileOrig.
  ImpostaValoreDescrittore(r, QStringLiteral("OrderBY"), CostruisciOrderBy());
  ImpostaValoreDescrittore(r, QStringLiteral("Where"), where);
  ImpostaValoreDescrittore(r, QStringLiteral("Select"), select);
  ImpostaValoreDescrittore(r, QStringLiteral("Campi"), QString::number(CampiSEL.size()));
  for (int i = 0; i < CampiSEL.size(); ++i) {
    QString caption;
    int width = 100;
    // Columns beyond those passed in take caption and width from their stored definition, or 100
    // when the width is not a number.
    if (size_t(i) < colonne.size()) {
      caption = colonne[size_t(i)].first;
      width = colonne[size_t(i)].second;
    } else {
      const QStringList def = InfoCol(CampiSEL[i]).split(QLatin1Char(';'));
      caption = def.value(0);
      width = StrToIntDef(def.value(1), 100);
    }
    const bool visibile = Criteri[size_t(i)].Visibile != QLatin1String("No");
    // The index has two digits, so the first column is "Campo00", as Leggi expects. A hidden
    // column keeps its caption but is written with the fixed width 50, whatever width was passed
    // in.
    ImpostaValoreDescrittore(r, QStringLiteral("Campo%1").arg(i, 2, 10, QLatin1Char('0')),
                             visibile ? caption + QLatin1Char(';') + QString::number(width) + QStringLiteral(";-1;0")
                                      : caption + QStringLiteral(";50;0;0"));
  }
  ImpostaValoreDescrittore(r, QStringLiteral("Descrizione"), Titolo);
  return r;
}

// ---------------------------------------------------------------- catalogue

QStringList TabelleUtente(TXDatabase& db, bool* nessuna) {
  QStringList nomi;
  db.GetFileNames(nomi);
  // Set from the unfiltered list: it tells that the database gave no table at all, not that the
  // filter below removed them all.
  if (nessuna) *nessuna = nomi.isEmpty();
  QStringList out;
  for (QString n : nomi) {
    // The schema is cut first so that the test for system names also catches "dbo.sysobjects".
    if (n.startsWith(QLatin1String("dbo."), Qt::CaseInsensitive)) n = n.mid(4);
    if (n.startsWith(QLatin1String("sys"), Qt::CaseInsensitive) ||
        n.compare(QLatin1String("dtproperties"), Qt::CaseInsensitive) == 0)
      continue;
    // PostgreSQL gives the names folded: the dictionary knows them as written.
    if (n == n.toLower()) {
      try {
        // The descriptor file's name carries the spelling: "OrdiniRighe.deft" turns "ordinirighe"
        // into "OrdiniRighe". When none is found or the lookup fails, the table stays in the list
        // under the server's name.
        const QString file = GetNomeDescrittore(db, n, QStringLiteral(".deft"));
        if (!file.isEmpty()) n = QFileInfo(file).completeBaseName();
      } catch (const std::exception&) {
      }
    }
    out << n;
  }
  return out;
}

QStringList CampiTabella(TXDatabase& db, const QString& tabella) {
  QStringList nomi;
  db.GetFieldNames(tabella, nomi);
  std::shared_ptr<TXTabellaDef> def;
  // The definition supplies nothing but the spelling of the names; when it cannot be loaded, `def`
  // stays null and the server's names are returned.
  try {
    def = GetTabellaDef(db, tabella, QStringLiteral(".deft"));
  } catch (const std::exception&) {
  }
  if (def) {
    for (QString& n : nomi) {
      if (const TXRigoTabDef* f = def->GetCampo(n)) n = f->NomeCampo();
    }
  }
  return nomi;
}

QStringList IndiciTabella(TXDatabase& db, const QString& tabella) {
  QStringList out;
  try {
    TXTable tappo;
    tappo.SetDatabase(&db);
    // TabelleUtente removes the "dbo." prefix, so it is put back here. An error is not reported:
    // the caller gets whatever names were collected, possibly none.
    tappo.SetTableName(QStringLiteral("dbo.") + tabella);
    tappo.GetKeys(out);
  } catch (const std::exception&) {
  }
  return out;
}
