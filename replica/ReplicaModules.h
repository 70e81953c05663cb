#pragma once
// The business data modules of the replication program: created once, in
// the program's order, each through the data-module class registry (a
// subclass registered under a class's name is made in its place) and stored
// in its global instance; freed in the reverse order. They work on the
// session's company connection ("GlobalDatabase"), which must be open first.
#include <memory>

class TDMIBase;
class TDMIBbas;
class TDMIBCan;
class TDMIBCes;
class TDMISAcq;
class TDMIBMin;
class TDMIBNam;
class TDMIBCge;
class TDMIBPCF;
class TDMIBMag;
class TDMIBMat;
class TDMIBClv;
class TDMIBPra;
class TDMISBas;
class TDMISCon;
class TDMISOfc;
class TDMISOrc;
class TDMISPkg;
class TDMISVen;
class TFXzqvAgentiDMAgenti;
class TFXzqvAgentiDMElaborazioni;

class TXModuliReplica {
 public:
  // Creates every module; one that cannot be created raises an XException
  // naming it (what was made before is freed).
  TXModuliReplica();
  ~TXModuliReplica();
  TXModuliReplica(const TXModuliReplica&) = delete;
  TXModuliReplica& operator=(const TXModuliReplica&) = delete;

  TDMIBase& Base() const { return *base_; }
  TDMIBbas& Bbas() const { return *bbas_; }
  TFXzqvAgentiDMElaborazioni& Elaborazioni() const { return *elaborazioni_; }
  TFXzqvAgentiDMAgenti& Agenti() const { return *agenti_; }

 private:
  void libera();

  std::unique_ptr<TDMIBase> base_;
  std::unique_ptr<TDMIBbas> bbas_;
  std::unique_ptr<TDMIBMag> mag_;
  std::unique_ptr<TDMIBCge> cge_;
  std::unique_ptr<TDMIBPCF> pcf_;
  std::unique_ptr<TDMISBas> sbas_;
  std::unique_ptr<TDMISVen> sven_;
  std::unique_ptr<TDMISOrc> sorc_;
  std::unique_ptr<TDMISPkg> spkg_;
  std::unique_ptr<TDMISOfc> sofc_;
  std::unique_ptr<TDMISCon> scon_;
  std::unique_ptr<TDMIBPra> pra_;
  std::unique_ptr<TDMIBCan> can_;
  std::unique_ptr<TDMIBCes> ces_;
  std::unique_ptr<TDMISAcq> sacq_;
  std::unique_ptr<TDMIBMin> min_;
  std::unique_ptr<TDMIBNam> nam_;
  std::unique_ptr<TDMIBClv> clv_;
  std::unique_ptr<TDMIBMat> mat_;
  std::unique_ptr<TFXzqvAgentiDMElaborazioni> elaborazioni_;
  std::unique_ptr<TFXzqvAgentiDMAgenti> agenti_;
};
