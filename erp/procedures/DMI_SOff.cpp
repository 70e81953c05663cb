/*
 * Builds the data module that the supplier offer operations work on and keeps the global pointer
 * to it. The constructor creates the tables, lookups and statements once, under fixed names, and
 * the operations then share them as members. CreaDMISOff makes the instance and sets DMISOff; the
 * destructor clears it again.
 */
#include "erp/procedures/DMI_SOff.h"

#include "framework/data/XClientTable.h"
#include "framework/data/XSQLDataSet.h"
#include "framework/data/XlkTable.h"

TDMISOff* DMISOff = nullptr;

TDMISOff::TDMISOff(QObject* owner) : TXProcedureModule(owner, QStringLiteral("DMISOff")) {
  TRSOrdiniTF = Client("TRSOrdiniTF", "OrdiniForTeste", "KOrdiniForT = -1");
  TRSOrdiniRF = Client("TRSOrdiniRF", "OrdiniForRighe", "KOrdiniForR = -1");
  TRSOrdiniTotF = Client("TRSOrdiniTotF", "OrdiniForTot", "KOrdiniForT = -1");
  TRSProtoDoc = Client("TRSProtoDoc", "ProtDocumenti", "Anno = -1");
  TRSOfferteForTeste = Client("TRSOfferteForTeste", "OfferteForTeste", "KOfferteForT = -1");
  TRSOfferteForRighe = Client("TRSOfferteForRighe", "OfferteForRighe", "KOfferteForR = -1");
  TRSRDATeste = Client("TRSRDATeste", "RDATeste", "KRDAT = -1");
  TRSRDARighe = Client("TRSRDARighe", "RDARighe", "KRDAR = -1");
  // The condition is on the document type, as this table holds details of several document types;
  // the offer operations look for type 14 in it.
  TRSDettQtaDoc = Client("TRSDettQtaDoc", "DettQtaDoc", "FlTipoDocumento = -1");
  lkOfferteForTeste = Lookup("lkOfferteForTeste", "OfferteForTeste");
  qAppo = Statement("qAppo");
  TRSQAppo = Statement("TRSQAppo");
  // KOrdiniForR closes the sort so that rows with the same NumOrdine still come in a fixed order.
  qRigheGen = Statement("qRigheGen", {QStringLiteral("SELECT *"), QStringLiteral("FROM OrdiniForRighe"),
                                      QStringLiteral("WHERE KOrdiniForT = :KOrdiniForT"),
                                      QStringLiteral("ORDER BY KOrdiniForT, NumOrdine, KOrdiniForR")});
  qSelRighe = Statement("qSelRighe");
  cdsCPConaiDatiDoc = Client("cdsCPConaiDatiDoc", "CPConaiDatiDoc", "KRigoCONAI = -1");
  cdsRAEDatiDoc = Client("cdsRAEDatiDoc", "RAEDatiDoc", "KRigoRAE = -1");
  lkFornitoriProvv = Lookup("lkFornitoriProvv", "FornitoriProvv");
  lkCausaliOffFor = Lookup("lkCausaliOffFor", "CausaliOffFor");
  lkRichiesteTestiNote = Lookup("lkRichiesteTestiNote", "RichiesteTestiNote");
  lkRichiesteCauseAnn = Lookup("lkRichiesteCauseAnn", "RichiesteCauseAnn");
  lkvFornitoriOff = Lookup("lkvFornitoriOff", "vFornitoriOff");
  // Stays last, after every component above has been created.
  SetDatabase(nullptr);
}

TDMISOff::~TDMISOff() {
  // Clears the global only if it still names this instance, so destroying another one does not cut
  // off the module in use.
  if (DMISOff == this) DMISOff = nullptr;
}

TDMISOff* CreaDMISOff(QObject* owner) {
  // DMISOff is assigned once the module is complete; code run by the constructor still sees the
  // earlier value.
  DMISOff = XCreaDataModule<TDMISOff>(QString::fromLatin1(kDMISOffClassName), owner);
  return DMISOff;
}
