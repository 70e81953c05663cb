#pragma once
// Products sold by measure (bars, sheets, tubes): the measures of a product
// record or of a document row read through one adapter, and the weight
// formula ("[4#LUN]*2.5") evaluated over them.
//
// A formula names a measure in brackets: a code (LAR width, LUN length, ALT
// height, DIA diameter, SPE thickness, KES hexagon size, DEN specific
// weight), optionally preceded by a unit digit and "#". The digit brings a
// dimension, first scaled to thousandths by the stored unit (FlUmMisure 1,
// 10, 100, 1000), to units (1), hundredths (2: /10), tenths (3: /100) or
// thousandths (4: /1000); for DEN it converts the specific weight's unit.
// Amounts are long double (the columns are exact decimals).

#include "framework/shell/ClassRegistry.h"

#include <QString>
#include <QStringList>
#include <memory>

class TDataSet;
class TXDatabase;
class TXField;

class TAbstractMisureArt {
 public:
  explicit TAbstractMisureArt(TDataSet* ADataset);
  virtual ~TAbstractMisureArt() = default;

  TDataSet* Dataset() const { return FDataset; }

  virtual QString IdFormula() const;
  virtual int FlUmPSpecifico() const;
  virtual long double PesoSpecifico() const;
  virtual int FlUmMisure() const;
  virtual long double Larghezza() const;
  virtual long double Lunghezza() const;
  virtual long double Altezza() const;
  virtual long double Diametro() const;
  virtual long double Spessore() const;
  virtual long double ChiaveEsagonale() const;
  virtual long double PesoLineare() const;
  virtual void SetPesoLineare(long double value);
  virtual long double VolumeDm3() const;
  virtual void SetVolumeDm3(long double value);
  virtual long double PesoKG() const;
  virtual void SetPesoKG(long double value);
  virtual long double NrPezzi() const = 0;

 protected:
  // Binds the fields by name; a missing column raises the dataset's
  // unknown-field error. `suffisso` follows every name ("MA" on products).
  void Collega(const QString& suffisso, bool conNrPezzi);

  TDataSet* FDataset = nullptr;
  TXField* FIdFormula = nullptr;
  TXField* FFlUmPSpecifico = nullptr;
  TXField* FPesoSpecifico = nullptr;
  TXField* FFlUmMisure = nullptr;
  TXField* FLarghezza = nullptr;
  TXField* FLunghezza = nullptr;
  TXField* FAltezza = nullptr;
  TXField* FDiametro = nullptr;
  TXField* FSpessore = nullptr;
  TXField* FChiaveEsagonale = nullptr;
  TXField* FPesoLineare = nullptr;
  TXField* FVolumeDm3 = nullptr;
  TXField* FPesoKG = nullptr;
  TXField* FNrPezzi = nullptr;
};

// The measures of a product record (columns with the "MA" suffix); one piece.
class TArticoliMisureArt : public TAbstractMisureArt {
 public:
  explicit TArticoliMisureArt(TDataSet* ADataset);
  long double NrPezzi() const override { return 1; }
};

// The measures of a document row; the pieces are the row's NrPezzi.
class TDocumentiMisureArt : public TAbstractMisureArt {
 public:
  explicit TDocumentiMisureArt(TDataSet* ADataset);
  long double NrPezzi() const override;
};

class TXFormulaProdotto : public TXFactoryObject {
 public:
  TXFormulaProdotto();

  // The formula's value over the adapter's current record (0 without an
  // adapter or when the expression cannot be computed); raises "Errore nella
  // formula: presenza di campi non previsti" for an unknown measure code.
  virtual long double Risultato();
  virtual void Clear();
  // The formula of the adapter's IdFormula (a usable row of MisureFormule),
  // else AFormula; the decimal separators brought to the system's.
  virtual void InitDatiFormula(TAbstractMisureArt* AMisureArt, const QString& AFormula);
  // Every name is a known code and the formula evaluates with test values.
  virtual bool CheckFormula();

  const QString& Formula() const { return FFormula; }
  const QStringList& ListaCampi() const { return FListaCampi; }
  // The connection MisureFormule is read on (default: the base rules' one).
  void SetDatabase(TXDatabase* db) { FDatabase = db; }

 protected:
  QString FFormula;
  TAbstractMisureArt* FDatiMisureArt = nullptr;
  QStringList FListaCampi;
  TXDatabase* FDatabase = nullptr;

 private:
  bool Valuta(const std::vector<long double>& valori, long double& risultato) const;
};

inline constexpr const char* kFormulaProdottoClassName = "TXFormulaProdotto";
// The class registered in its place in the factory dictionary, or the class.
std::unique_ptr<TXFormulaProdotto> CreaFormulaProdotto();
