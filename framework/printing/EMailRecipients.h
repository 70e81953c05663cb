#pragma once
// The rules of the e-mail recipients choice ("Indirizzi E-Mail"), without any
// window: the entries of the master-data kinds and of the recipients
// registered per document type (IDMCliFor), the query of an entry written once
// for every server (the text cuts through the dialect), the list items with
// their ticks, the ticked addresses and the sort. The dialog is another
// layer's: it installs itself with SetSceltaIndirizziEMail; until then a
// report form's choice answers false.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TXDatabase;
class XSqlDialect;

// A document-type entry: its title, its type (-1 every document) and its
// position in the entries (-1 when not shown).
struct TRecapiti {
  QString Titolo;
  int TipoDocumento = -1;
  int Indice = -1;
};

// The fifteen fixed entries ("[Tutte le anagrafiche]" ... "Destinazioni diverse - PEC").
const QStringList& AnagraficheEMail();
// The eleven document-type entries, none shown.
std::vector<TRecapiti> RecapitiStandard();
// The document types that have an e-mail rule in use.
QList<int> TipiDocumentoConRecapiti(TXDatabase& db);
// Numbers the entries whose type is among `tipi` after the fixed ones, in
// table order, and answers their titles in that order.
QStringList AssegnaIndiciRecapiti(std::vector<TRecapiti>& recapiti, const QList<int>& tipi);

// The query of entry k (0 every part; 1 to 14 one master-data part; the
// document-type entries their recipients), ordered by name and contact.
QString SqlIndirizziEMail(const XSqlDialect& dialect, int k, const std::vector<TRecapiti>& recapiti);

// One row of the list.
struct TXVoceEMail {
  int Icona = 0;
  QString RagioneSociale, Localita, Referente, EMail;
  bool Selezionata = false;
};

// ";" + the text + ";" with every blank removed: what a row's address is looked for in.
QString SelezioneIndirizzi(const QString& indirizzi);
// The rows of entry k: each row's address, then one more item per copy
// address of a rule; ticked when the address is one of the text's (exact case).
std::vector<TXVoceEMail> CaricaVociEMail(TXDatabase& db, int k, const std::vector<TRecapiti>& recapiti,
                                         const QString& indirizzi);
// The ticked addresses in list order, each once (without regard to case), joined by ";".
QString IndirizziSelezionati(const std::vector<TXVoceEMail>& voci);
// The text of a column: 0 the name, 1 the place, 2 the contact, 3 the address.
QString TestoColonnaVoce(const TXVoceEMail& voce, int colonna);
// Sorts by a column without regard to case (stable), reversed when descending.
void OrdinaVociEMail(std::vector<TXVoceEMail>& voci, int colonna, bool discendente);

// The choice as the dialog layer installs it: true with the chosen addresses
// in `indirizzi`, false (text unchanged) when cancelled.
using TXSceltaIndirizziEMail = std::function<bool(QObject* owner, QString& indirizzi)>;
void SetSceltaIndirizziEMail(TXSceltaIndirizziEMail scelta);
const TXSceltaIndirizziEMail& SceltaIndirizziEMail();
