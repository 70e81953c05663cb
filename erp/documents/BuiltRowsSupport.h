#pragma once
// What the WEEE fee rows and the packaging-contribution rows share: the rows
// table and keys of a document type, the row numbers already taken, the
// product row a built row belongs to, and the competence dates and
// fulfilment figures it copies from it.

#include <QSet>
#include <QString>
#include <QVariant>
#include <functional>

#include "erp/base/BusinessRecords.h"
#include "framework/data/XDataSetBase.h"

class TDataSet;
class TXDatabase;

namespace builtrows {

struct TabellaTipo {
  int tipo = -1;
  QString chiaveTesta, tabella, chiaveRigo, quantita;
};
// Types 0, 1, 2, 4, 6, 10, 11, 12, 13, 21; false for any other.
bool TabellaPerTipo(int tipo, TabellaTipo& t);

// The fulfilment of a product row carried onto the rows built from it
// (WEEE fee rows, packaging-contribution rows), linked through
// `tabellaLegami` (FlTipoDocumento, KRigoDoc and the built row's key in
// `colonnaRigo`). Orders and offers (types 2, 4, 12) get the shipped and
// remaining figures in proportion to the product row's, every other type
// only the state. Only "FlStato" is accepted as the state column. Answers
// the rows the last statement changed; raises on a bad type or column.
int AggiornaRigheCollegate(TXDatabase& db, const QString& tabellaLegami, const QString& colonnaRigo, int TipoDoc,
                           int KRigo, const QString& CampoStato, int ValoreStato, long double QtaSpe,
                           long double ImpSpe, long double CValSpe, long double QtaSal);

// The table a dataset works on (a client table's or a table's), empty else.
QString NomeTabella(TDataSet* ds);

// A document being edited loses the rows an earlier run built, listed in
// `dati` by their key in `campoChiave`: a stored one (Stato below 2, not a
// stock document, type 6) is marked deleted (Stato 3), any other removed.
// `dati` is emptied.
void EliminaRigheCostruite(TDataSet* dati, const QString& campoChiave, TDataSet* righeApp, const TabellaTipo& t,
                           int TipoDoc);

// The row numbers the document has taken: of the rows in `righeApp` (a
// stock document, type 6, being edited), of the rows table of `righeDoc`
// on the local database (`locale`, any other document being edited), or of
// the document's rows on the company database (`ditta`) when the rows are
// being generated there. The local database is asked for only when read.
QSet<int> NumeriRigoPresi(bool FlGenera, int TipoDoc, const TabellaTipo& t, TDataSet* testaDoc, TDataSet* righeDoc,
                          TDataSet* righeApp, const std::function<TXDatabase&()>& locale, TXDatabase& ditta);

// The first number of base + 1 ... base + 1024 not taken, added to the
// taken ones; -1 when all are taken.
int PrimoNumeroLibero(int base, QSet<int>& presi);

// The figures of a product row that its built rows read.
struct RigoProdotto {
  int chiave = 0, numOrdine = 0, idMagazzino = 0, flStato = 0;
  QString idProdotto, idUm, idTipoImballaggio;
  long double quantita = 0, fattConv = 0, pesoConai = 0;
  long double quantitaOrd = 0, quantitaSpe = 0, importoNN = 0, importoSpedito = 0, controvaloreNN = 0,
              controvSpedito = 0;
  int flTipoCostituzione = 0;
  bool haComp = false;
  DayNumber dataInizioComp = 0, dataFineComp = 0;
};
RigoProdotto LeggiRigoProdotto(TDataSet* righe, const TabellaTipo& t);

// The competence dates of a built row of types 0, 1, 10, 11, 21: the
// product row's (daProdotto), the VAT competence of sales (BBAS 11), else
// those of the document date.
void AssegnaCompetenzaRigo(TDataSet* rigo, TDataSet* testa, int tipo, bool daProdotto, const RigoProdotto& prodotto);

// Writes the field when the dataset has it.
void ScriviSeEsiste(TDataSet* ds, const QString& campo, const QVariant& valore);
void ScriviNumeroSeEsiste(TDataSet* ds, const QString& campo, long double valore);

// The built row's share of the product row's shipped figures (orders and
// offers); a figure whose base is 0 is left out.
void AssegnaSpedito(TDataSet* rigo, const RigoProdotto& prodotto);

// Puts the caller's new-record event (when given) in place of the rows'
// while built rows are appended; the previous one comes back at the end,
// also on error.
class EventoNuovoRecord {
 public:
  EventoNuovoRecord(TDataSet* ds, const TDataSetNotifyEvent& evento) : ds_(ds), salvato_(ds->OnNewRecord) {
    if (evento) ds_->OnNewRecord = evento;
  }
  ~EventoNuovoRecord() { ds_->OnNewRecord = salvato_; }
  EventoNuovoRecord(const EventoNuovoRecord&) = delete;
  EventoNuovoRecord& operator=(const EventoNuovoRecord&) = delete;

 private:
  TDataSet* ds_;
  TDataSetNotifyEvent salvato_;
};

}  // namespace builtrows
