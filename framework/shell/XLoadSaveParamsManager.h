#pragma once
// The parameter selections each user saved for a parameter view (rows of
// ParametriEsecuzione numbered from 1, Programma = the view's class name in
// upper case): whether a view may save them, how many there are (asked once
// per view until RemoveInfo), and their list. The selections themselves are
// written by the base module's save dialog.

#include "framework/shell/ClassRegistry.h"

#include <QString>
#include <map>
#include <memory>
#include <vector>

class QWidget;
class TDataSet;
class TXDatabase;

// A form with a main dataset (the data child views).
class IXFormDSMain {
 public:
  virtual ~IXFormDSMain() = default;
  virtual TDataSet* DataSetPrincipale() const = 0;
};

class TXLoadSaveParam {
 public:
  QString Nome;
  int Progressivo = 0;
  QString Valori;  // Name=Value lines, passed on as they are
};
using TXLoadSaveParamList = std::vector<std::unique_ptr<TXLoadSaveParam>>;

class TXLoadSaveParamsManager : public TXFactoryObject {
 public:
  TXLoadSaveParamsManager() = default;

  virtual int ContaParametriSalvati(const QString& AFormName);
  virtual void Initialize(TXDatabase* ADataBase);
  // A child view whose main dataset is a memory table: a parameter view.
  virtual bool IsValidFormType(const QWidget* AForm) const;
  virtual QString GetFormName(const QWidget* AForm) const;
  virtual void RemoveInfo(const QString& AFormName);
  virtual bool ConsentiSalvataggio(const QWidget* AForm) const;
  virtual bool EsistonoParametriSalvati(const QWidget* AForm);
  // The user's selections of the view, by name then number.
  virtual void GetElencoParametriSalvati(const QWidget* AForm, TXLoadSaveParamList& AList);

  TXDatabase* Database() const { return FDataBase; }

 private:
  TXDatabase* FDataBase = nullptr;
  std::map<QString, int> FCheckedForSavedParams;
};

// The manager the main window asks when a view gets the focus (the base
// module's; null while none).
TXLoadSaveParamsManager*& LoadSaveParamsManagerAttivo();
