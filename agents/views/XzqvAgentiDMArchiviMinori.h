#pragma once
// The tables and rules of the agents module's small archives, without
// widgets: vehicles (FVAutomezzi), saleability classes
// (FVTavoAgentiVendibilita) and their articles (FVTavoAgentiArtVen), device
// categories (FVCategorie), visit-round codes (FVGiriVisite), article lists
// with their rows (FVListeArticoli, FVListeArticoliD) and product kits with
// their rows (FVTavoKitProdottiT, FVTavoKitProdottiR).
//
// A refused value is shown as information and the operation ends in a
// silent abort (EAbort), unless the rule raises its text (XException, the
// kits' rules); the record stays in edit either way. A list or a kit is
// deleted together with its rows in one transaction; a kit's pending rows
// are saved in the transaction of its head.

#include "agents/views/XzqvAgentiDMDispositivi.h"
#include "framework/data/XTable.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <functional>

class TXDataSource;

// TColor (0x00BBGGRR) and QColor, both ways.
QColor ColoreDaTColor(int colore);
int TColorDaColore(const QColor& colore);

// A table whose deletion and save can be taken over by its module (a head
// with rows): the handlers run in place of the plain operation, which they
// reach again through the same call.
class TXTabellaTestata : public TXTable {
 public:
  explicit TXTabellaTestata(QObject* owner = nullptr) : TXTable(owner) {}
  std::function<void()> Elimina;
  std::function<void()> Salva;
  void Delete() override;
  void Post() override;

 private:
  bool inCorso_ = false;
};

class TDMXzqvAgentiArchivioMinore : public TXzqvAgentiDMArchivio {
  Q_OBJECT
 public:
  using TXzqvAgentiDMArchivio::TXzqvAgentiDMArchivio;

 protected:
  // The head table of a module (a TXTabellaTestata).
  TXTabellaTestata* CreaTestata(const QString& nome);
  // A lookup of the base data module when there is one, else the module's own.
  TXlkTable* LookupBase(const QString& nome, const QString& tabella);
  // Shows the text as information and aborts silently.
  [[noreturn]] static void Rifiuta(const QString& testo);
  // Installs a field's validation (not while a new record takes its defaults).
  void SuValidazione(TDataSet* ds, const char* campo, std::function<void(TXField*)> regola);
  // True when a code field of a record being inserted, or changed, is already in the table.
  bool CodiceGiaPresente(TXField* campo, const QString& tabella);
};

class TDMXzqvAgentiAutomezzi : public TDMXzqvAgentiArchivioMinore {
  Q_OBJECT
 public:
  explicit TDMXzqvAgentiAutomezzi(QObject* owner = nullptr, TXDatabase* database = nullptr);
  TXTable* tAutomezzi() const { return Tabella(); }
  void BeforePost(TDataSet* ds);
  // The warehouse's name, or empty.
  QString DsMagazzino(int magazzino);

 protected:
  void InstallaRegole() override;

 private:
  QHash<int, QString> magazzini_;
};

class TDMXzqvAgentiVendibilita : public TDMXzqvAgentiArchivioMinore {
  Q_OBJECT
 public:
  explicit TDMXzqvAgentiVendibilita(QObject* owner = nullptr, TXDatabase* database = nullptr);
  TXTable* tVendibilita() const { return Tabella(); }
  QColor Colore() const;
  // Stores the colour while the record is edited or inserted; false otherwise.
  bool ImpostaColore(const QColor& colore);
};

class TDMXzqvAgentiArtVend : public TDMXzqvAgentiArchivioMinore {
  Q_OBJECT
 public:
  explicit TDMXzqvAgentiArtVend(QObject* owner = nullptr, TXDatabase* database = nullptr);
  TXTable* tArtVend() const { return Tabella(); }
};

class TDMXzqvAgentiCategorieFV : public TDMXzqvAgentiArchivioMinore {
  Q_OBJECT
 public:
  explicit TDMXzqvAgentiCategorieFV(QObject* owner = nullptr, TXDatabase* database = nullptr);
  TXTable* tCategorie() const { return Tabella(); }
  void IdCategoriaFVValidate(TXField* campo);

 protected:
  void InstallaRegole() override;
};

class TDMXzqvAgentiGiriVisita : public TDMXzqvAgentiArchivioMinore {
  Q_OBJECT
 public:
  explicit TDMXzqvAgentiGiriVisita(QObject* owner = nullptr, TXDatabase* database = nullptr);
  TXTable* tGiriVisita() const { return Tabella(); }
};

class TDMXzqvAgentiListeArticoli : public TDMXzqvAgentiArchivioMinore {
  Q_OBJECT
 public:
  explicit TDMXzqvAgentiListeArticoli(QObject* owner = nullptr, TXDatabase* database = nullptr);
  ~TDMXzqvAgentiListeArticoli() override;
  TXTable* tListe() const { return Tabella(); }
  TXTable* tRighe() const { return righe_; }
  // The rows are editable only while the list is edited or inserted.
  bool RigheAbilitate() const;

  void IdListaArticoliValidate(TXField* campo);
  void IdCategoriaValidate(TXField* campo);
  void IdProdottoValidate(TXField* campo);
  void RigheBeforePost(TDataSet* ds);
  // The list and its rows, in one transaction.
  void EliminaLista();
  QString DsCategoria(const QString& categoria);
  QString DsProdotto(const QString& prodotto);

 protected:
  void InstallaRegole() override;
  // Steps of the deletion (inside its transaction).
  virtual void EliminaRighe(const QString& lista);
  virtual void EliminaTesta();
  // Closes the rows, sets their protection by the list's state, reopens them.
  // (`nuovaLista`: read again whatever the state; else only when the list or its state changed).
  void AggiornaRighe(bool nuovaLista);

 private:
  TXTable* righe_ = nullptr;
  std::unique_ptr<TXDataSource> master_;
  bool nuovaRiga_ = false;
  bool righeAbilitate_ = false;
  QString listaRighe_;
  QString listaAnnullata_;
};

class TDMXzqvAgentiKitProdotti : public TDMXzqvAgentiArchivioMinore {
  Q_OBJECT
 public:
  explicit TDMXzqvAgentiKitProdotti(QObject* owner = nullptr, TXDatabase* database = nullptr);
  TXTable* tKit() const { return Tabella(); }
  TXTable* tRighe() const { return righe_; }
  bool RigheAbilitate() const;

  void BeforePost(TDataSet* ds);
  void IdProdottoValidate(TXField* campo);
  void QuantitaChange(TXField* campo);
  void RigheBeforeInsert(TDataSet* ds);
  void RigheBeforePost(TDataSet* ds);
  // The kit and its rows, in one transaction.
  void EliminaKit();
  // The kit and its pending rows, in one transaction.
  void SalvaKit();
  // Reads the rows of the current kit again.
  void SelezionaRighe();
  QString DsProdotto(const QString& prodotto);
  // The end date of a kit saved without one.
  static QDateTime FineValiditaPredefinita() { return QDateTime(QDate(2100, 12, 31), QTime(0, 0)); }

 protected:
  void InstallaRegole() override;
  virtual void EliminaRighe(const QString& kit);

 private:
  TXTabellaTestata* righe_ = nullptr;
  bool nuovaRiga_ = false;
};
