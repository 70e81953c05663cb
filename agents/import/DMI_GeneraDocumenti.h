#pragma once
// The ERP's standard document generation engine: the agents' engine
// (XzqvAgentiDMGeneraDocumenti.h) with the standard rules where they differ.
// It has no analytic fields on rows and no serial numbers; the package
// quantity of an article is kept whatever the ERP database's version; rows
// and stock movements refuse an obsolete article; delivery notes (and
// invoices of deferred issue) test their customer's account with FlagTest 7.
// It serves the standard device-data import (DMI_SFvb.h) and its own
// ElaboraDocumenti. One object per program run, made by Instance through
// the data-module registry ("TDMIGeneraDocumenti"), apart from the agents'
// engine.

#include "agents/import/XzqvAgentiDMGeneraDocumenti.h"

class TDMIGeneraDocumenti : public TFXzqvAgentiDMGeneraDocumenti {
  Q_OBJECT
 public:
  static inline const QString kNomeClasse = QStringLiteral("TDMIGeneraDocumenti");

  explicit TDMIGeneraDocumenti(QObject* owner = nullptr, TXDatabase* database = nullptr);

  static TDMIGeneraDocumenti* Instance();
  static void LiberaIstanza();

  bool ControllaRigoBase(int Tipo, int TipoCF, TDataSet* dsTesta, TDataSet* dsRigo) override;
  bool ControllaRigoMAG(TDataSet* dsTesta, TDataSet* dsRigo) override;

  int FlagTestConto(int Tipo, bool emissioneDifferita) const override;
  bool UsaQtaImballo() const override { return true; }
  bool GesAnaliticaRighe() const override { return false; }
  bool GesMatricoleRighe() const override { return false; }
  TFXzqvAgentiDMGeneraDocumenti* IstanzaDriver() const override;

  // The refusal of an obsolete article on a document of `dsTesta`'s date:
  // "Il prodotto risulta obsoleto <code>" (and the alternative code when the
  // article names one), or empty when the article may be used.
  static QString ArticoloObsoleto(const QString& IdProdotto, TDataSet* dsTesta);

 private:
  // Whether the row's product is one the document's day may still take (the
  // refusal shown as a warning).
  bool ArticoloAmmesso(TDataSet* dsTesta, TDataSet* dsRigo) const;
};
