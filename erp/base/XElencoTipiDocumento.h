#pragma once
// The two read-only lists of document types the base module keeps: the
// accounting properties of every type (view vTipiDocumentoContab) and the
// invoicing properties of the invoice types (view vTipiDocumentoFatture).
// Each is read whole when built; a code missing from a list answers its
// neutral null type (code -1, sign 1, every flag false), never an error.

#include <QString>
#include <map>
#include <memory>

class TXDatabase;

class TXTipoDocumentoContab {
 public:
  int FlTipoDocumento = -1;
  QString DsTipoDocumento;
  bool FlFattura = false;
  bool FlNotaCredito = false;
  int FlSegno = 1;
  bool FlDifferita = false;
  bool FlSplitPay = false;
  bool FlStorno = false;
  bool FlTrasformaIva = false;
};

class TXTipoDocumentoFatture {
 public:
  int FlTipoDocumento = -1;
  QString DsTipoDocumento;
  bool FlFattura = false;
  bool FlNotaCredito = false;
  bool FlNotaDebito = false;
  int FlSegno = 1;
  bool FlDifferita = false;
};

// A list of one kind of type; raises when the view cannot be read or holds a
// code twice.
template <class T>
class TXElencoTipiDocumento {
 public:
  TXElencoTipiDocumento(const TXElencoTipiDocumento&) = delete;
  TXElencoTipiDocumento& operator=(const TXElencoTipiDocumento&) = delete;
  virtual ~TXElencoTipiDocumento() = default;

  // The type of the code, or the null type. The list owns the objects.
  const T& GetTipoDocumento(int tipo) const {
    const auto it = FDizionario.find(tipo);
    return it == FDizionario.end() ? *FTipoNullo : *it->second;
  }
  void Clear() { FDizionario.clear(); }
  int Count() const { return static_cast<int>(FDizionario.size()); }

 protected:
  TXElencoTipiDocumento() : FTipoNullo(std::make_unique<T>()) {}
  // Adds a type under its code; a code already present raises.
  void Aggiungi(std::unique_ptr<T> tipo, const QString& vista);

  std::map<int, std::unique_ptr<T>> FDizionario;
  std::unique_ptr<T> FTipoNullo;
};

class TXElencoTipiDocContab : public TXElencoTipiDocumento<TXTipoDocumentoContab> {
 public:
  explicit TXElencoTipiDocContab(TXDatabase& db);
};

class TXElencoTipiDocFatture : public TXElencoTipiDocumento<TXTipoDocumentoFatture> {
 public:
  explicit TXElencoTipiDocFatture(TXDatabase& db);
};
