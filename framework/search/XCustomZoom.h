#pragma once
// Searches a program puts in place of the search dialog for a search code:
// a TXCustomZoom class registered under the code. The key of a code is the
// code in lower case, and of that only the text after the first "|".

#include "framework/controls/KDBCtrls.h"

#include <QString>
#include <functional>
#include <memory>

class TXField;
class TXQuery;

class TXCustomZoom {
 public:
  TXCustomZoom(TXField* field, TTipoRicerca tipoRicerca, TXQuery* query, const QString& where)
      : FField(field), FTipoRicerca(tipoRicerca), FQuery(query), FWhere(where) {}
  virtual ~TXCustomZoom() = default;
  // Runs the search, leaving the chosen row current in FQuery; true when a row was chosen.
  virtual bool Execute() = 0;
  // The filter and ordering the caller applies for a position search.
  virtual void GetFiltroRicerca(QString& where, QString& orderBy) = 0;

 protected:
  TXField* FField;
  TTipoRicerca FTipoRicerca;
  TXQuery* FQuery;
  QString FWhere;
};

// Makes the registered class's object.
using TXCustomZoomClass =
    std::function<std::unique_ptr<TXCustomZoom>(TXField*, TTipoRicerca, TXQuery*, const QString&)>;

class TXCustomZoomFactory {
 public:
  // Replaces any class registered under the same key.
  static void RegisterZoom(const QString& zoomName, TXCustomZoomClass zoomClass);
  static void UnregisterZoom(const QString& zoomName);
  // The registered class, or an empty one.
  static TXCustomZoomClass GetCustomZoom(const QString& zoomName);
  static QString Chiave(const QString& zoomName);
};
