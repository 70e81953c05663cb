// The two modules the document import makes for one call: the WEEE fee rows
// (with the table of links between fee rows and product rows) and the
// customisation hooks.

#include "agents/import/ImportDocumenti.h"

#include "agents/import/ImportSupport.h"
#include "agents/import/XzqvAgentiDMCustom.h"
#include "agents/import/XzqvAgentiDMElaborazioni.h"
#include "agents/import/XzqvAgentiDMGestioneRae.h"
#include "erp/base/DMI_Base.Routines.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XFields.h"

using namespace importsupport;

namespace importdocumenti {

class ModuloRae {
 public:
  explicit ModuloRae(TXDatabase& db) : gestione(nullptr, &db) {
    collegamenti.SetName(QStringLiteral("cdsRAEDatiDoc"));
    collegamenti.SetXTableName(QStringLiteral("RAEDatiDoc"));
    collegamenti.SetXWhereVuoto(QStringLiteral("KTestaDoc = -1"));
  }
  TXzqvAgentiDMGestioneRae gestione;
  // The links of the document being built; each one is written as it is posted.
  TXClientTable collegamenti;
};

void ModuloRaeDeleter::operator()(ModuloRae* m) const { delete m; }

void ImportatoreDocumentiAgenti::creaModuliChiamata() {
  rae_.reset(new ModuloRae(m_.Database()));
  custom_ = CreaDMCustom(&m_);
}

void ImportatoreDocumenti::liberaModuliChiamata() {
  delete custom_;
  custom_ = nullptr;
  rae_.reset();
}

void ImportatoreDocumenti::apriRiferimentiRae() {
  if (!d_.raeApplicabile || !rae_) return;
  ChiudiClientTable(&rae_->collegamenti);
  rae_->collegamenti.SetDBConnection(&m_.Database());
  rae_->collegamenti.Open();
}

void ImportatoreDocumenti::salvaRiferimentiRae() {
  if (!d_.raeApplicabile || !rae_ || !rae_->collegamenti.Active()) return;
  TXClientTable& c = rae_->collegamenti;
  if (c.State() == dsInsert || c.State() == dsEdit) c.Post();
  if (c.ChangeCount() > 0 && c.ApplyUpdates(0) > 0) {
    throw XException(QStringLiteral("Errore in salvataggio riferimenti RAEE"));
  }
}

void ImportatoreDocumenti::chiudiRiferimentiRae() {
  if (!rae_) return;
  AnnullaModifiche(&rae_->collegamenti);
  ChiudiClientTable(&rae_->collegamenti);
}

void ImportatoreDocumenti::righeRae() {
  if (!rae_) return;
  TDataSet* W = d_.motore->Righe();
  TRXzqvDatiRigoRae richiesta;
  richiesta.TipoDoc = d_.tipoDispositivo;
  richiesta.TTestaDoc = d_.testa;
  richiesta.TRigoDoc = W;
  richiesta.cdsRaeDati = &rae_->collegamenti;
  richiesta.AKRigoRif = InteroCampo(W, d_.tipo->chiaveRigo.toLatin1().constData());
  richiesta.IdProdotto = TestoCampo(W, "IdProdotto");
  const TXField* quantita = W->FindField(d_.tipo->campoQuantita);
  richiesta.Quantita = quantita && !quantita->IsNull() ? quantita->AsFloat() : 0;
  richiesta.IdUm = TestoCampo(W, "IdUM");
  const TXField* fattore = W->FindField(QStringLiteral("FattConvProd"));
  richiesta.FattConvProd = fattore && !fattore->IsNull() ? fattore->AsFloat() : 0;
  richiesta.IdMagazzino = InteroCampo(W, "IdMagazzino");
  // It reports its own failures; the document goes on.
  rae_->gestione.RAEGestioneTasse(richiesta, d_.contatoreRighe);
}

}  // namespace importdocumenti
