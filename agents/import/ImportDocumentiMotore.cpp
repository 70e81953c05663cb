// The engine's steps of one document kind as the document import calls them:
// one switch per step over the kind, so the import's walk stays free of it.

#include "agents/import/ImportDocumenti.h"

#include "agents/import/ImportSupport.h"
#include "agents/import/DMI_GeneraDocumenti.h"
#include "agents/import/XzqvAgentiDMGeneraDocumenti.h"
#include "erp/base/DMI_Base.Routines.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XErrors.h"

namespace importdocumenti {

namespace {

using Motore = TFXzqvAgentiDMGeneraDocumenti;

// The slot is a function-local static, so it starts null and exists from the first call. Returning
// a reference to the pointer lets SetEngineOverride write through the same accessor the
// constructor reads.
Motore*& sostituto() {
  static Motore* engine = nullptr;
  return engine;
}

}  // namespace

// The override reaches only the MotoreDocumento objects built after this call, since the
// constructor copies the pointer into engine_. Passing null goes back to the instance function.
void SetEngineOverride(TFXzqvAgentiDMGeneraDocumenti* engine) { sostituto() = engine; }

// The engine steps and table accessors reach the engine through here, so a missing one raises a
// readable error instead of being dereferenced. ChiudiTabelle reads engine_ directly because it
// must also work without an engine.
Motore& MotoreDocumento::m() const {
  if (!engine_) throw XException(QStringLiteral("Motore di generazione documenti non disponibile"));
  return *engine_;
}

MotoreDocumento::MotoreDocumento(const TipoDocumento& tipo, TXDatabase& database, IstanzaMotore istanza)
    : tipo_(tipo), database_(database) {
  // With an override set, istanza is not called at all. A null result is caught by the m() call
  // that follows, so construction fails before any table is used.
  engine_ = sostituto() ? sostituto() : istanza();
  Motore& m = this->m();
  // The engine writes on the import's connection, inside its transaction.
  bool stessa = false;
  try {
    stessa = &m.Database() == &database;
  } catch (const std::exception&) {
    // No connection of its own yet: it takes the import's below.
  }
  // The connection is replaced only when it differs by address, and before InitVariabiliCFG, so
  // that call already finds the engine on the import's connection.
  if (!stessa) m.SetDatabase(&database);
  m.InitVariabiliCFG();
}

// The engine is not owned and is not deleted here. Its tables are not closed either: that is the
// job of ChiudiTabelle.
MotoreDocumento::~MotoreDocumento() = default;

// Header, row and protocol tables depend on the document kind, while the detail table is the same
// one for all kinds. The pointers belong to the engine.
TDataSet* MotoreDocumento::Testa() const { return m().TabellaTeste(tipo_.kind); }
TDataSet* MotoreDocumento::Righe() const { return m().TabellaRighe(tipo_.kind); }
TDataSet* MotoreDocumento::Protocollo() const { return m().TabellaProtocolli(tipo_.kind); }
TDataSet* MotoreDocumento::Dettagli() const { return m().TRSDettQtaDoc; }

// With riapri false, a table already open on this connection is only emptied. One that is closed,
// or open on another connection, is reopened empty whatever the flag says.
void MotoreDocumento::RiapriTabelle(bool riapri) {
  Motore& m = this->m();
  for (TXClientTable* t : {m.TabellaTeste(tipo_.kind), m.TabellaRighe(tipo_.kind), m.TRSDettQtaDoc,
                           m.TabellaProtocolli(tipo_.kind), m.TRSLotti}) {
    // A kind may lack one of these tables, so null entries are passed over.
    if (!t) continue;
    // Emptying keeps the fields and the dictionary read at the open.
    if (!riapri && t->Active() && t->Database() == &database_)
      t->Svuota();
    else
      Motore::RiapriVuota(t);
  }
}

// Does nothing without an engine, where m() would raise, so it can be called during cleanup after
// a failure.
void MotoreDocumento::ChiudiTabelle() {
  Motore* m = engine_;
  if (!m) return;
  for (TXClientTable* t : {m->TabellaTeste(tipo_.kind), m->TabellaRighe(tipo_.kind), m->TRSDettQtaDoc,
                           m->TabellaProtocolli(tipo_.kind), m->TRSLotti}) {
    if (!t) continue;
    // Pending changes are cancelled before the close, so a row left in edit by a failed step is
    // dropped first.
    importsupport::AnnullaModifiche(t);
    ChiudiClientTable(t);
  }
}

// The engine can set rifDoc, which is passed by reference. As in the other steps, any kind other
// than 0, 1, 2 and 4 is handled as a warehouse movement by the default branch.
bool MotoreDocumento::CompletaTesta(TDataSet* testa, QString& rifDoc) {
  Motore& m = this->m();
  TDataSet* proto = Protocollo();
  switch (tipo_.kind) {
    case 0: return m.CompletaTestaDDT(testa, proto, rifDoc, false);
    case 1: return m.CompletaTestaFAT(testa, proto, rifDoc, false);
    case 2: return m.CompletaTestaORC(testa, proto, rifDoc, false);
    case 4: return m.CompletaTestaOFC(testa, proto, rifDoc, false);
    default: return m.CompletaTestaMAG(testa, proto, rifDoc, false);
  }
}

// The result is handed back untouched: a step reports refusal by returning false, and the caller
// decides whether to raise.
bool MotoreDocumento::ControllaTesta(TDataSet* testa) {
  Motore& m = this->m();
  switch (tipo_.kind) {
    case 0: return m.ControllaTestaDDT(testa);
    case 1: return m.ControllaTestaFAT(testa, false);
    case 2: return m.ControllaTestaORC(testa);
    case 4: return m.ControllaTestaOFC(testa);
    default: return m.ControllaTestaMAG(testa);
  }
}

bool MotoreDocumento::CompletaRigo(TDataSet* testa, TDataSet* rigo) {
  Motore& m = this->m();
  switch (tipo_.kind) {
    case 0: return m.CompletaRigoDDT(testa, rigo, false);
    case 1: return m.CompletaRigoFAT(testa, rigo, false);
    case 2: return m.CompletaRigoORC(testa, rigo, false);
    case 4: return m.CompletaRigoOFC(testa, rigo, false);
    default: return m.CompletaRigoMAG(testa, rigo);
  }
}

bool MotoreDocumento::ControllaRigo(TDataSet* testa, TDataSet* rigo) {
  Motore& m = this->m();
  switch (tipo_.kind) {
    case 0: return m.ControllaRigoDDT(testa, rigo);
    case 1: return m.ControllaRigoFAT(testa, rigo);
    case 2: return m.ControllaRigoORC(testa, rigo);
    case 4: return m.ControllaRigoOFC(testa, rigo);
    default: return m.ControllaRigoMAG(testa, rigo);
  }
}

// Works on one detail row and is called after that detail has been posted, so before
// AggiornaDatiRighe, which closes the whole row.
bool MotoreDocumento::AggiornaDatiDettagli(TDataSet* testa, TDataSet* rigo, TDataSet* dettaglio) {
  Motore& m = this->m();
  switch (tipo_.kind) {
    case 0: return m.AggiornaDatiDettagliDDT(testa, rigo, dettaglio);
    case 1: return m.AggiornaDatiDettagliFAT(testa, rigo, dettaglio);
    case 2: return m.AggiornaDatiDettagliORC(testa, rigo, dettaglio);
    case 4: return m.AggiornaDatiDettagliOFC(testa, rigo, dettaglio);
    default: return m.AggiornaDatiDettagliMAG(testa, rigo, dettaglio);
  }
}

bool MotoreDocumento::AggiornaDatiRighe(TDataSet* testa, TDataSet* rigo) {
  Motore& m = this->m();
  switch (tipo_.kind) {
    case 0: return m.AggiornaDatiRigheDDT(testa, rigo);
    case 1: return m.AggiornaDatiRigheFAT(testa, rigo);
    case 2: return m.AggiornaDatiRigheORC(testa, rigo);
    case 4: return m.AggiornaDatiRigheOFC(testa, rigo);
    default: return m.AggiornaDatiRigheMAG(testa, rigo);
  }
}

bool MotoreDocumento::AggiornaDatiTesta(TDataSet* testa) {
  Motore& m = this->m();
  switch (tipo_.kind) {
    case 0: return m.AggiornaDatiTestaDDT(testa);
    case 1: return m.AggiornaDatiTestaFAT(testa);
    case 2: return m.AggiornaDatiTestaORC(testa);
    case 4: return m.AggiornaDatiTestaOFC(testa);
    default: return m.AggiornaDatiTestaMAG(testa);
  }
}

}  // namespace importdocumenti
