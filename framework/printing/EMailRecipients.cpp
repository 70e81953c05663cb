/*
 * Collects the e-mail addresses a user can choose from and turns the choice back into a ";"
 * separated text. SqlIndirizziEMail joins one SELECT for each source that belongs to the choice k,
 * CaricaVociEMail runs the query and marks the addresses already chosen, and IndirizziSelezionati
 * joins the marked ones. Choices after the fixed entries of AnagraficheEMail exist only once
 * AssegnaIndiciRecapiti has numbered the recipient kinds with the document types found in the
 * database, so that must come before a query for one of them.
 */
#include "framework/printing/EMailRecipients.h"

#include "framework/data/XDatabase.h"
#include "framework/data/XDialect.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

namespace {

// One master-data part of the query.
struct Parte {
  // The position of this source in AnagraficheEMail; the PEC variant lies 7 further on, as with 1
  // "Clienti" and 8 "Clienti - PEC". The two tables must change together.
  int k;
  // Answered as the ImageIndex column and loaded into TXVoceEMail::Icona.
  int icona;
  const char* tabella;    // plain table, or empty for the contacts
  const char* contoJoin;  // contacts: the account table joined
  // Compared with CO.IdContoTp. The join itself matches on IdConto alone, so this value is what
  // restricts the contacts to one kind of account.
  const char* contoTp;
  // Must end with "AND ", because SqlParte pastes it directly before the address condition.
  const char* condizioneProvv;  // provisional accounts: the not-yet-converted rows
  // Reads the column EMailPEC instead of EMail and puts "PEC " before the contact's name.
  bool pec;
};

constexpr Parte kParti[] = {
    {1, 0, "Clienti", nullptr, nullptr, nullptr, false},
    {8, 0, "Clienti", nullptr, nullptr, nullptr, true},
    {2, 0, nullptr, "Clienti", "CL", nullptr, false},
    {9, 0, nullptr, "Clienti", "CL", nullptr, true},
    {3, 5, "ClientiProvv", nullptr, nullptr, "( IdCliente = '' ) AND ( DataDefStato IS NULL ) AND ", false},
    {10, 5, "ClientiProvv", nullptr, nullptr, "( IdCliente = '' ) AND ( DataDefStato IS NULL ) AND ", true},
    {4, 1, "Fornitori", nullptr, nullptr, nullptr, false},
    {11, 1, "Fornitori", nullptr, nullptr, nullptr, true},
    {5, 1, nullptr, "Fornitori", "FO", nullptr, false},
    {12, 1, nullptr, "Fornitori", "FO", nullptr, true},
    {6, 6, "FornitoriProvv", nullptr, nullptr, "( IdFornitore = '' ) AND ( DataDefStato IS NULL ) AND ", false},
    {13, 6, "FornitoriProvv", nullptr, nullptr, "( IdFornitore = '' ) AND ( DataDefStato IS NULL ) AND ", true},
    {7, 2, "Destinazioni", nullptr, nullptr, nullptr, false},
    {14, 2, "Destinazioni", nullptr, nullptr, nullptr, true},
};

// Builds the SELECT of one master-data source. Each branch gives the same six columns in the same
// order: icon, company, town, contact, address, copy list. UNION ALL needs them to line up and
// CaricaVociEMail reads them by position, so a change here must also be made in SqlRecapiti.
QString SqlParte(const XSqlDialect& d, const Parte& p) {
  const QString campo = QString::fromLatin1(p.pec ? "EMailPEC" : "EMail");
  // Master data has no copy list, so an empty literal fills the sixth column.
  const QString vuoto = d.LetteraleSQLUnicode(QString());
  const QString icona = QStringLiteral("SELECT CAST( %1 AS INTEGER ) AS ImageIndex, ").arg(p.icona);
  auto referente = [&](const QString& nome) {
    return p.pec ? d.Concatenate({d.LetteraleSQLUnicode(QStringLiteral("PEC ")), nome}) : nome;
  };
  // A null table name marks a contacts row, which takes the joined query below.
  if (p.tabella) {
    return icona + QStringLiteral("RagioneSociale, Localita, ") +
           d.TextCut(referente(QStringLiteral("Referente")), 55) + QStringLiteral(" AS Referente, ") +
           d.TextCut(campo, 80) + QStringLiteral(" AS EMail, ") + vuoto + QStringLiteral(" AS ElencoCC\r\nFROM ") +
           QString::fromLatin1(p.tabella) + QStringLiteral("\r\nWHERE ") +
           QString::fromLatin1(p.condizioneProvv ? p.condizioneProvv : "") + QStringLiteral("( ") + campo +
           QStringLiteral(" <> '' ) AND ( NOT ") + campo + QStringLiteral(" IS NULL )");
  }
  // Columns are qualified because both joined tables have a RagioneSociale: the account's is shown
  // as the company, the contact's own as Referente.
  const QString co = QStringLiteral("CO.") + campo;
  return icona + QStringLiteral("C.RagioneSociale, CO.Localita, ") +
         d.TextCut(referente(QStringLiteral("CO.RagioneSociale")), 55) + QStringLiteral(" AS Referente, ") +
         d.TextCut(co, 80) + QStringLiteral(" AS EMail, ") + vuoto +
         QStringLiteral(" AS ElencoCC\r\nFROM Contatti CO\r\nINNER JOIN ") + QString::fromLatin1(p.contoJoin) +
         QStringLiteral(" C ON ( C.IdConto = CO.IdConto )\r\nWHERE CO.IdContoTp = '") + QString::fromLatin1(p.contoTp) +
         QStringLiteral("' AND ( ") + co + QStringLiteral(" <> '' ) AND ( NOT ") + co + QStringLiteral(" IS NULL )");
}

// Builds two SELECTs for one recipient kind. Rows with IdDestinazione 0 take company and town from
// PianoConti with icon 7; the others take them from Destinazioni with icon 8. The Referente column
// carries the kind's title, so the list shows where an address comes from. The document type is
// matched exactly: -1 finds only rows stored with -1, not those of every type.
QString SqlRecapiti(const XSqlDialect& d, const TRecapiti& r) {
  const QString referente = d.TextCut(d.LetteraleSQLUnicode(r.Titolo), 55) + QStringLiteral(" AS Referente");
  const QString tipo = QString::number(r.TipoDocumento);
  return QStringLiteral("SELECT CAST( 7 AS INTEGER ) AS ImageIndex, P.RagioneSociale, P.Localita, ") + referente +
         QStringLiteral(
             ", R.Recapito AS EMail, R.ElencoCC\r\n"
             "FROM IDMCliFor R\r\n"
             "INNER JOIN PianoConti P ON P.IdContoTP = R.IdContoTP AND P.IdConto = R.IdConto AND "
             "R.FlTipoDocumento = ") +
         tipo +
         QStringLiteral(
             "\r\nWHERE R.IdDestinazione = 0 AND R.FlTipoInvio = 0 AND R.FLUtilizzo = 0\r\n"
             "UNION ALL\r\n"
             "SELECT CAST( 8 AS INTEGER ) AS ImageIndex, P.RagioneSociale, P.Localita, ") +
         referente +
         QStringLiteral(
             ", R.Recapito AS EMail, R.ElencoCC\r\n"
             "FROM IDMCliFor R\r\n"
             "INNER JOIN Destinazioni P ON P.IdContoTP = R.IdContoTP AND P.IdConto = R.IdConto AND "
             "P.IdDestinazione = R.IdDestinazione AND R.FlTipoDocumento = ") +
         tipo + QStringLiteral("\r\nWHERE R.IdDestinazione <> 0 AND R.FlTipoInvio = 0 AND R.FLUtilizzo = 0");
}

// Created on first use, so it can be set or read at any time during start-up.
TXSceltaIndirizziEMail& Scelta() {
  static TXSceltaIndirizziEMail scelta;
  return scelta;
}

}  // namespace

// The position of an entry is the k that SqlIndirizziEMail expects, with 0 for all. Inserting or
// reordering entries shifts the numbers in kParti and the first number AssegnaIndiciRecapiti hands
// out.
const QStringList& AnagraficheEMail() {
  static const QStringList entries{QStringLiteral("[Tutte le anagrafiche]"),
                                   QStringLiteral("Clienti"),
                                   QStringLiteral("Contatti clienti"),
                                   QStringLiteral("Clienti provvisori"),
                                   QStringLiteral("Fornitori"),
                                   QStringLiteral("Contatti fornitori"),
                                   QStringLiteral("Fornitori provvisori"),
                                   QStringLiteral("Destinazioni diverse"),
                                   QStringLiteral("Clienti - PEC"),
                                   QStringLiteral("Contatti clienti - PEC"),
                                   QStringLiteral("Clienti provvisori - PEC"),
                                   QStringLiteral("Fornitori - PEC"),
                                   QStringLiteral("Contatti fornitori - PEC"),
                                   QStringLiteral("Fornitori provvisori - PEC"),
                                   QStringLiteral("Destinazioni diverse - PEC")};
  return entries;
}

// Each entry holds a title, a document type and an index that stays -1 until AssegnaIndiciRecapiti
// sets it. The order here decides the order of the numbers and titles given out later.
std::vector<TRecapiti> RecapitiStandard() {
  return {{QStringLiteral("Recapiti tutti i documenti"), -1, -1},
          {QStringLiteral("Recapiti fatture di vendita"), 1, -1},
          {QStringLiteral("Recapiti ordini di vendita"), 2, -1},
          {QStringLiteral("Recapiti offerte"), 4, -1},
          {QStringLiteral("Recapiti DDT"), 0, -1},
          {QStringLiteral("Recapiti packing list"), 3, -1},
          {QStringLiteral("Recapiti ordini di acquisto"), 12, -1},
          {QStringLiteral("Recapiti autofatture"), 13, -1},
          {QStringLiteral("Recapiti ordini terzisti"), 22, -1},
          {QStringLiteral("Recapiti DDT terzisti"), 20, -1},
          {QStringLiteral("Recapiti parcelle"), 101, -1}};
}

// Uses the same FlTipoInvio and FlUtilizzo conditions as SqlRecapiti, so a kind is offered only
// when rows of that sort exist. It does not look at IdDestinazione, because SqlRecapiti covers
// both cases.
QList<int> TipiDocumentoConRecapiti(TXDatabase& db) {
  QList<int> tipi;
  db.WithStatement(QStringLiteral("SELECT DISTINCT FlTipoDocumento\r\nFROM IDMCliFor\r\n"
                                  "WHERE FlTipoInvio = 0 AND FlUtilizzo = 0\r\nORDER BY 1"),
                   {}, [&](QSqlQuery& q) {
                     while (q.next()) tipi << q.value(0).toInt();
                   });
  return tipi;
}

// Numbers the kinds whose type occurs, starting after the 15 fixed entries. With types 1 and 12,
// "Recapiti fatture di vendita" gets 15 and "Recapiti ordini di acquisto" gets 16. The numbers
// have no gaps, so the returned titles appended to AnagraficheEMail land on their own k.
QStringList AssegnaIndiciRecapiti(std::vector<TRecapiti>& recapiti, const QList<int>& tipi) {
  QStringList titoli;
  int indice = static_cast<int>(AnagraficheEMail().size());
  for (TRecapiti& r : recapiti) {
    // Reset first, so a list numbered earlier with other types keeps no old index.
    r.Indice = -1;
    if (!tipi.contains(r.TipoDocumento)) continue;
    r.Indice = indice++;
    titoli << r.Titolo;
  }
  return titoli;
}

// With k 0 every part is taken, including recipient kinds still at index -1; otherwise just the
// part whose number is k.
QString SqlIndirizziEMail(const XSqlDialect& dialect, int k, const std::vector<TRecapiti>& recapiti) {
  QStringList parti;
  for (const Parte& p : kParti)
    if (k == 0 || k == p.k) parti << SqlParte(dialect, p);
  if (k == 0 || k >= 7)
    for (const TRecapiti& r : recapiti)
      if (k == 0 || (r.Indice >= 0 && r.Indice == k)) parti << SqlRecapiti(dialect, r);
  // Happens for a number that no source or recipient kind has; CaricaVociEMail then returns an
  // empty list without touching the database.
  if (parti.isEmpty()) return {};
  // Sorts by position, company then contact, because the expressions behind those columns differ
  // from one SELECT to the next.
  return parti.join(QStringLiteral("\r\nUNION ALL\r\n")) + QStringLiteral("\r\nORDER BY 2, 4");
}

QString SelezioneIndirizzi(const QString& indirizzi) {
  QString s;
  for (QChar c : u';' + indirizzi + u';')
    if (!c.isSpace()) s += c;
  return s;
}

// Returns the entries in query order, with the copies of a row directly after it.
std::vector<TXVoceEMail> CaricaVociEMail(TXDatabase& db, int k, const std::vector<TRecapiti>& recapiti,
                                         const QString& indirizzi) {
  std::vector<TXVoceEMail> voci;
  const QString sql = SqlIndirizziEMail(db.Dialect(), k, recapiti);
  if (sql.isEmpty()) return voci;
  const QString selezione = SelezioneIndirizzi(indirizzi);
  // Upper and lower case count here, unlike in IndirizziSelezionati.
  auto selezionata = [&](const QString& email) { return selezione.contains(u';' + email + u';', Qt::CaseSensitive); };
  db.WithStatement(sql, {}, [&](QSqlQuery& q) {
    // Columns by position: PostgreSQL answers the names in lower case.
    auto text = [&](int i) { return q.value(i).isNull() ? QString() : q.value(i).toString(); };
    while (q.next()) {
      TXVoceEMail v;
      v.Icona = q.value(0).toInt();
      v.RagioneSociale = text(1);
      v.Localita = text(2);
      v.Referente = text(3);
      v.EMail = text(4);
      v.Selezionata = selezionata(v.EMail);
      voci.push_back(v);
      const QString elencoCC = text(5);
      if (elencoCC.isEmpty()) continue;
      for (const QString& piece : elencoCC.split(u';')) {
        const QString copia = piece.trimmed();
        if (copia.isEmpty()) continue;
        TXVoceEMail c = v;
        c.EMail = copia;
        // The copied entry still has the main address's mark, so it is worked out again for this
        // address.
        c.Selezionata = selezionata(copia);
        voci.push_back(c);
      }
    }
  });
  return voci;
}

QString IndirizziSelezionati(const std::vector<TXVoceEMail>& voci) {
  QStringList scelti;
  for (const TXVoceEMail& v : voci) {
    if (!v.Selezionata) continue;
    if (scelti.contains(v.EMail, Qt::CaseInsensitive)) continue;
    scelti << v.EMail;
  }
  return scelti.join(u';');
}

QString TestoColonnaVoce(const TXVoceEMail& voce, int colonna) {
  switch (colonna) {
    case 0: return voce.RagioneSociale;
    case 1: return voce.Localita;
    case 2: return voce.Referente;
    case 3: return voce.EMail;
    // Another column number gives empty text, so sorting by it finds all entries equal and leaves
    // their order alone.
    default: return {};
  }
}

// The stable sort keeps the previous order among equal texts, so sorting by town and then by
// company leaves the towns ordered within each company.
void OrdinaVociEMail(std::vector<TXVoceEMail>& voci, int colonna, bool discendente) {
  std::stable_sort(voci.begin(), voci.end(), [&](const TXVoceEMail& a, const TXVoceEMail& b) {
    const int c = TestoColonnaVoce(a, colonna).compare(TestoColonnaVoce(b, colonna), Qt::CaseInsensitive);
    // Descending order turns the comparison round instead of reversing the result, so equal
    // entries keep their order here too. Both tests are strict, as std::stable_sort requires.
    return discendente ? c > 0 : c < 0;
  });
}

// Replaces the stored value for the whole program; until the first call SceltaIndirizziEMail
// answers a default-constructed one.
void SetSceltaIndirizziEMail(TXSceltaIndirizziEMail scelta) { Scelta() = std::move(scelta); }
const TXSceltaIndirizziEMail& SceltaIndirizziEMail() { return Scelta(); }
