#pragma once
// TDMIBMat: the serial-number rules module. One instance for the program's
// life, created through the data-module registry (CreaDMIBMat) and reached
// through the global DMIBMat; every rule is virtual so that a registered
// subclass can replace it. The rules are declared in the order of their
// slots; those whose area is not built yet are left out.
//
// Statements run on the company connection: the one given with SetDatabase,
// else the session's "GlobalDatabase". Values are bound parameters. Dates
// are day numbers compared as whole days. Database errors reach the caller.

#include <QString>

#include "erp/base/BusinessRecords.h"
#include "framework/shell/XDataModule.h"

class TXDatabase;
class TXlkTable;

class TDMIBMat : public TXDataModule {
  Q_OBJECT
 public:
  explicit TDMIBMat(QObject* owner = nullptr);
  ~TDMIBMat() override;

  void SetDatabase(TXDatabase* db);
  TXDatabase& Database() const;

  // --- virtual rules, in slot order ---

  // The next free automatic code of a product (of the class when IdClasseMat
  // is given: the product is then not read) created on DataCrea (0: the
  // working date). '' when no code can or need be built; ErrMsg then holds
  // the reason when it is worth a message, else ''. At most 52 codes are
  // tried; every rebuild draws a new protocol number.
  virtual QString GeneraCodiceMatricola(const QString& IdProdotto, const QString& IdClasseMat, DayNumber DataCrea,
                                        QString& ErrMsg);
  // The next number of the counter of the class and product (an empty value
  // standing for "all") through spMATGetProtocollo, inside the caller's
  // transaction; a negative Incremento takes the last number back.
  virtual int GetProgressivo(const QString& IdProdotto, const QString& IdClasseMat, int ValoreIniziale, int Incremento);
  // Whether the code is free in the scope of SMAT01.FlGesUnivoca: 0 the
  // product, 1 the class when its FlUnivoca is 1 (else the product), 2 all
  // serials. A scope outside these values is taken as all serials.
  virtual bool CheckUnivoca(const QString& IdMatricola, const QString& IdProdotto, const QString& IdClasseMat);
  // Whether detail rows exist for the serial (for any serial of the product
  // when IdMatricola is '').
  virtual bool CheckMovimentata(const QString& IdMatricola, const QString& IdProdotto);
  // Whether the product needs serials on DataDoc: managed, with a class,
  // active on or before that day. The configuration is not consulted.
  virtual bool CheckProdottoMatricole(const QString& IdProdotto, DayNumber DataDoc);
  // Whether a row of the product dated DataDoc must be refused: serials on
  // in SMAT01 and the managed product activated after DataDoc. With
  // FlVisMsg the refusal is shown as a warning.
  virtual bool BloccaCampoRigo(const QString& IdProdotto, DayNumber DataDoc, bool FlVisMsg);
  // The state of a serial from its counted details (stock-movement details
  // without phase, phase-movement details whose movement made no stock
  // movement): 0 none, 1 more loaded, 2 balanced, 22 more unloaded. With
  // SMAT01.FlUsaMatNoCar a balanced serial with a customer-return load is 1.
  virtual int CalcolaStatoMatricola(const QString& IdProdotto, const QString& IdMatricola);
  // The movement kind of a document row: 0 load, 1 unload, 2 none.
  // Reserving documents never move stock; the others ask the stock causal
  // (DMIBMag).
  virtual int CalcolaTipoMovimento(int FlTipoDocumento, int TipoRigo, const QString& IdCausale);
  // Whether a detail row of the serial is fulfilled by another detail row.
  virtual bool CheckEvasa(const QString& IdMatricola, const QString& IdProdotto);

  TXlkTable* lkMATClassi = nullptr;

 private:
  struct Prodotto;
  struct Classe;
  bool LeggiProdotto(const QString& IdProdotto, Prodotto& p);
  bool LeggiClasse(const QString& IdClasseMat, Classe& c);

  TXDatabase* database_ = nullptr;
};

// The one instance, set by CreaDMIBMat and cleared by its destructor.
extern TDMIBMat* DMIBMat;

inline constexpr const char* kDMIBMatClassName = "TDMIBMat";

// Creates the module through the class-substitution registry (a registered
// subclass replaces it) and sets DMIBMat.
TDMIBMat* CreaDMIBMat(QObject* owner);
