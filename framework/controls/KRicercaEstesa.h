#pragma once
// The extended key lookup of a look-up edit: when the user leaves a TKDBEdit
// whose search writes a key (trLookUp) after typing something new, the
// ".ricx" descriptor of its search resolves the text: an exact code is
// accepted, a code prefix or a description pattern ("*" as "%") with one
// match fills the code and the associated fields, several matches open the
// edit's search already filtered on the text. The typed value always goes
// into the statements as a bound parameter.

#include "framework/controls/KCtrlsRules.h"

#include <QString>
#include <QStringList>
#include <vector>

class TKDBEdit;
class TXDatabase;

class TXRicercaEstesa {
 public:
  // Reads the descriptor file; raises the file error when it cannot be read.
  TXRicercaEstesa(TKDBEdit* owner, const QString& fileDescrittore);

  TXDatabase* Database = nullptr;  // set by the edit
  const TRicercaEstesaDef& Def() const { return def_; }
  // The columns to fetch: "field of the edit's dataset=column".
  const QStringList& CampiRet() const { return campiRet_; }
  const QString& FileDescrittore() const { return file_; }

  // Runs the lookup on the edit's current text.
  void Esegui();

  // One statement of the last run: the text, its bound value, the rows found.
  struct Passo {
    QString Sql;
    QString Valore;
    int Righe = 0;
  };
  const std::vector<Passo>& Passi() const { return passi_; }
  // How many times it ran.
  int Esecuzioni() const { return esecuzioni_; }

 private:
  TKDBEdit* edit_;
  QString file_;
  TRicercaEstesaDef def_;
  QStringList campiRet_;
  std::vector<Passo> passi_;
  int esecuzioni_ = 0;
};
