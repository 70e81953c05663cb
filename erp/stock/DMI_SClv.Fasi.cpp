// The subcontracting module's phase-stock operations: each hands over to the
// work-cycle module or the stock module, so that registered subclasses of
// those take part.
#include "erp/stock/DMI_SClv.h"

#include "erp/stock/DMI_BMag.h"
#include "erp/stock/StockHelpers.h"
#include "framework/data/XErrors.h"

namespace {

using stockhelpers::Magazzino;

// Passes the phase-stock calls of the subcontracting module on to the global DMIBClv, or to the
// stock module for phase stock levels, keeps no state of its own and returns the result it gets
// back unchanged. Cicli is the common gate to the work-cycle module: with DMIBClv not set it
// raises an XException with a readable message instead of letting a null pointer be used. Nothing
// here catches that exception, so callers of the methods returning bool must expect it besides a
// false result.
TDMIBClv& Cicli() {
  if (!DMIBClv) throw XException(QStringLiteral("Modulo DMIBClv non disponibile"));
  return *DMIBClv;
}

}  // namespace

// The closing 1 is fixed here and is not a parameter, so callers of this module cannot vary it.
bool TDMISClv::GeneraTestaMovMagazzinoFase(int TipoOp, int TipoDoc, const QString& IdCausMag, TDataSet* DsDocT,
                                           TDataSet* DsMovMagT, int Mag1, int Mag2) {
  return Cicli().CLV_GeneraTestaMovMagazzinoFase(TipoOp, TipoDoc, IdCausMag, DsDocT, DsMovMagT, Mag1, Mag2, 1);
}

// The fixed 1 goes in before cdsMovMatricole, not at the end: the two argument lists do not line
// up one to one.
bool TDMISClv::GeneraMovimentoMagazzinoFase(int TipoOp, int TipoDoc, const QString& IdCausMag, bool FlDettCosti,
                                            TDataSet* DsDocT, TDataSet* DsDocR, TDataSet* DsMovMag,
                                            TDataSet* DsEsistMag, TDataSet* DsMovMagD, TXQuery* QAppo,
                                            TDataSet* cdsMovMatricole) {
  return Cicli().CLV_GeneraMovimentoMagazzinoFase(TipoOp, TipoDoc, IdCausMag, FlDettCosti, DsDocT, DsDocR, DsMovMag,
                                                  DsEsistMag, DsMovMagD, QAppo, 1, cdsMovMatricole);
}

bool TDMISClv::ReplicaMagazzinoBase(int TipoOp, TDataSet* DsMovMag) {
  return Cicli().CLV_ReplicaMagazzinoBase(TipoOp, DsMovMag);
}

int TDMISClv::GetProtocolloMagazzinoCLV(int TipoDoc, TDataSet* tTesta) {
  return Cicli().CLV_GetProtocolloMagazzino(TipoDoc, tTesta);
}

// ProtMagazzino is passed by reference straight through, so any change made by the work-cycle
// module lands in the caller's variable.
bool TDMISClv::SetProtocolloMagazzino(int EsercizioElab, DayNumber DataElab, int& ProtMagazzino) {
  return Cicli().CLV_SetProtocolloMagazzino(EsercizioElab, DataElab, ProtMagazzino);
}

// The one operation here that goes to the stock module, so it does not depend on DMIBClv being
// set; the closing 0 is fixed.
bool TDMISClv::AggiornaEsistenzeFasi(bool FlStorno, const QString& IdCauMag, const TDatiLotti& DatiLotto,
                                     TDataSet* tEsistenzeFasi, bool FlTrattaQta, bool FlTrattaDati) {
  return Magazzino().SCLV_AggiornaEsistenzeFasi(FlStorno, IdCauMag, DatiLotto, tEsistenzeFasi, FlTrattaQta,
                                                FlTrattaDati, 0);
}

bool TDMISClv::CheckCicloLav(const QString& IdProdotto, const QString& IdVariante, DayNumber DataRicerca,
                             int IdAlternativa) {
  return Cicli().CLV_CheckCicloLav(IdProdotto, IdVariante, DataRicerca, IdAlternativa);
}

// IdFaseP, IdFaseS and FlCF are the caller's own variables, handed on by reference for the
// work-cycle module to fill.
bool TDMISClv::ControllaDatiFase(bool Controllo, const QString& IdProdotto, const QString& IdVariante,
                                 const QString& IdFase, QString& IdFaseP, QString& IdFaseS, int& FlCF,
                                 DayNumber DataRicerca, int IdAlternativa, int KODL) {
  return Cicli().CLV_ControllaDatiFase(Controllo, IdProdotto, IdVariante, IdFase, IdFaseP, IdFaseS, FlCF, DataRicerca,
                                       IdAlternativa, KODL);
}
