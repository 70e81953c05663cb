/*
 * Builds the data modules one after another, keeps them in owning slots and tears them down again.
 * The constructor passes the result of each creator function through crea, which either stores the
 * module or throws an XException naming it. Both the destructor and the constructor's failure path
 * go through libera, so the order of destruction is written in one place.
 */
#include "replica/ReplicaModules.h"

#include "agents/import/XzqvAgentiDMElaborazioni.h"
#include "agents/replication/XzqvAgentiDMAgenti.h"
#include "erp/accounting/DMI_BCan.h"
#include "erp/accounting/DMI_BCes.h"
#include "erp/accounting/DMI_SAcq.h"
#include "erp/accounting/DMI_SCla.h"
#include "erp/accounting/DMI_BCge.h"
#include "erp/accounting/DMI_BPCF.h"
#include "erp/accounting/DMI_BPra.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/DMI_BMin.h"
#include "erp/base/DMI_BNam.h"
#include "erp/documents/DMI_SBas.h"
#include "erp/documents/DMI_SCon.h"
#include "erp/documents/DMI_SOfc.h"
#include "erp/documents/DMI_SOrc.h"
#include "erp/documents/DMI_SPkg.h"
#include "erp/documents/DMI_SVed.h"
#include "erp/documents/DMI_SVen.h"
#include "erp/stock/DMI_BClv.h"
#include "erp/stock/DMI_BMag.h"
#include "erp/stock/DMI_BMat.h"
#include "erp/stock/DMI_SClv.h"
#include "erp/stock/DMI_SDba.h"
#include "framework/data/XErrors.h"

namespace {

// Takes ownership of the module just made. T is deduced from both the slot and the creator's
// result, so the two types must agree. A null result leaves the slot empty and raises the error,
// with nome used only for its text.
template <typename T>
void crea(std::unique_ptr<T>& slot, T* module, const char* nome) {
  if (!module)
    throw XException(QStringLiteral("Impossibile creare il modulo dati ") + QLatin1String(nome) + QLatin1Char('.'));
  slot.reset(module);
}

}  // namespace

TXModuliReplica::TXModuliReplica() {
  // The sequence matters, since some modules call others made earlier. If CreaDMISBas returned
  // null, for example, base_, bbas_, mag_, cge_ and pcf_ would already be filled, the later slots
  // would still be empty, and the error would name TDMISBas.
  try {
    crea(base_, CreaDMIBase(nullptr), "TDMIBase");
    crea(bbas_, CreaDMIBbas(nullptr), "TDMIBbas");
    crea(mag_, CreaDMIBMag(nullptr), "TDMIBMag");
    crea(cge_, CreaDMIBCge(nullptr), "TDMIBCge");
    crea(pcf_, CreaDMIBPCF(nullptr), "TDMIBPCF");
    crea(sbas_, CreaDMISBas(nullptr), "TDMISBas");
    crea(sven_, CreaDMISVen(nullptr), "TDMISVen");
    crea(sdba_, CreaDMISDba(nullptr), "TDMISDba");
    crea(sorc_, CreaDMISOrc(nullptr), "TDMISOrc");
    crea(sacq_, CreaDMISAcq(nullptr), "TDMISAcq");
    crea(scla_, CreaDMISCla(nullptr), "TDMISCla");
    // Packing lists: a document rule module that the order and delivery-note rules call.
    crea(spkg_, CreaDMISPkg(nullptr), "TDMISPkg");
    crea(sofc_, CreaDMISOfc(nullptr), "TDMISOfc");
    // Packaging contributions: the fulfilment updates reach them through DMISCon.
    crea(scon_, CreaDMISCon(nullptr), "TDMISCon");
    crea(sclv_, CreaDMISClv(nullptr), "TDMISClv");
    // Retail sales: after the document rule modules it calls.
    crea(sved_, CreaDMISVed(nullptr), "TDMISVed");
    crea(pra_, CreaDMIBPra(nullptr), "TDMIBPra");
    crea(can_, CreaDMIBCan(nullptr), "TDMIBCan");
    crea(ces_, CreaDMIBCes(nullptr), "TDMIBCes");
    crea(min_, CreaDMIBMin(nullptr), "TDMIBMin");
    crea(nam_, CreaDMIBNam(nullptr), "TDMIBNam");
    crea(clv_, CreaDMIBClv(nullptr), "TDMIBClv");
    crea(mat_, CreaDMIBMat(nullptr), "TDMIBMat");
    crea(elaborazioni_, CreaDMElaborazioni(nullptr), "TFXzqvAgentiDMElaborazioni");
    crea(agenti_, CreaDMAgenti(nullptr), "TFXzqvAgentiDMAgenti");
  } catch (...) {
    // A constructor that throws never gets its destructor run. The language would still destroy
    // the slots, but in reverse order of declaration, which differs from the order of creation.
    libera();
    throw;
  }
}

// Defined here because the header only forward-declares the module classes, and unique_ptr needs
// the complete types to delete them.
TXModuliReplica::~TXModuliReplica() { libera(); }

// Works on a partly filled object too, as resetting an empty slot does nothing.
void TXModuliReplica::libera() {
  // Reverse order of creation.
  agenti_.reset();
  elaborazioni_.reset();
  mat_.reset();
  clv_.reset();
  ces_.reset();
  nam_.reset();
  min_.reset();
  can_.reset();
  pra_.reset();
  sved_.reset();
  sclv_.reset();
  scon_.reset();
  sofc_.reset();
  spkg_.reset();
  scla_.reset();
  sacq_.reset();
  sorc_.reset();
  sdba_.reset();
  sven_.reset();
  sbas_.reset();
  pcf_.reset();
  cge_.reset();
  mag_.reset();
  bbas_.reset();
  base_.reset();
}
