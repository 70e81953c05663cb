#pragma once
// The rules of the document schemes, without widgets: the head
// (FVSchemaDocT) and its product rows (FVSchemaDocR, a detail by KSchemaT in
// row order) are kept in memory and written together by the head's post in
// one transaction; a cancel discards the rows, a deletion writes head and
// rows together. The validity periods of one customer, destination, round
// and document group never share a day.

#include "agents/views/XzqvAgentiDMDispositivi.h"

#include <QDate>
#include <functional>

class TDataSource;

class TDMXzqvAgentiSchemiDocumento : public TXzqvAgentiDMArchivio {
  Q_OBJECT
 public:
  explicit TDMXzqvAgentiSchemiDocumento(QObject* owner = nullptr, TXDatabase* database = nullptr);
  ~TDMXzqvAgentiSchemiDocumento() override;

  TXTable* tTesta() const { return Tabella(); }
  TXTable* tDettaglio() const { return righe_; }
  TDataSource* dsTesta() const { return dsTesta_.get(); }

  // Head rules.
  void IdContoValidate(TXField* campo);
  void IdDestinazioneValidate(TXField* campo);
  void IdGiroVisitaValidate(TXField* campo);
  void DataInizioValidate(TXField* campo);
  void DataFineValidate(TXField* campo);
  void TestaBeforePost(TDataSet* ds);
  // True (after "Periodo non valido") when another scheme of the same
  // customer, destination, round and document group shares a day.
  virtual bool ControllaPeriodo();

  // Row rules.
  void TipoRigoValidate(TXField* campo);
  void IdProdottoValidate(TXField* campo);
  void IdProdottoChange(TXField* campo);
  void IdVarianteValidate(TXField* campo);
  void IdUmValidate(TXField* campo);
  void QuantitaValidate(TXField* campo);
  void RigheBeforePost(TDataSet* ds);
  // Variants are managed (SVVA/01) and the product has them.
  bool VariantiAbilitate(const QString& prodotto);
  // The units a product's row may take (first, and second and third when
  // filled with a conversion factor), for the unit search.
  QStringList UnitaProdotto(const QString& prodotto);

  // The search filters of the row editors and of the head's destination;
  // each leaves `where` as it is when it has nothing to add.
  void RicercaTipoRigo(QString& where) const;
  void RicercaVariante(QString& where) const;
  void RicercaUnita(QString& where);
  void RicercaDestinazione(QString& where) const;
  // After a row scroll and a product change: whether the row's variant may be given.
  std::function<void(bool abilitata)> OnAbilitaVariante;

  int MaxNumOrdine = 0;

 protected:
  void InstallaRegole() override;

 private:
  void InstallaRegoleRighe();
  void CaricaRighe(int k);
  int TipoDocAss() const;
  TXTable* righe_ = nullptr;
  std::unique_ptr<TDataSource> dsTesta_;
  bool nuovaRiga_ = false;
};
