#pragma once
// The views of the agents module's small archives, on the framework's child
// views: vehicles, device categories and visit-round codes (a table page and
// a record page, TFDBTabChild), saleability classes, their association with
// articles, article lists and product kits (one record page, TFDBChild).
// Each presents the tables of its data module (XzqvAgentiDMArchiviMinori.h)
// with a navigator on top; lists and kits add a row panel with its own
// navigator, enabled only while the head is edited or inserted.

#include "framework/views/DBChildren.h"

#include <QColor>
#include <functional>
#include <memory>

class QGridLayout;
class QLabel;
class QPushButton;
class TDBNavigatore;
class TKComboBox;
class TKDBCheckBox;
class TKDBEdit;
class TKDBGriglia;
class TXDataSource;
class TDMXzqvAgentiAutomezzi;
class TDMXzqvAgentiVendibilita;
class TDMXzqvAgentiArtVend;
class TDMXzqvAgentiCategorieFV;
class TDMXzqvAgentiGiriVisita;
class TDMXzqvAgentiListeArticoli;
class TDMXzqvAgentiKitProdotti;

class TFXzqvAgentiViewAutomezzi : public TFDBTabChild {
  Q_OBJECT
 public:
  explicit TFXzqvAgentiViewAutomezzi(QWidget* owner = nullptr);
  ~TFXzqvAgentiViewAutomezzi() override;
  void XFormXStampa(bool Anteprima);

  TDMXzqvAgentiAutomezzi* DM = nullptr;
  TDBNavigatore* Navigatore = nullptr;
  TKDBEdit* IdAutomezzo = nullptr;
  TKDBEdit* DsAutomezzo = nullptr;
  TKDBEdit* Targa = nullptr;
  TKDBEdit* IdMagazzino = nullptr;
  QLabel* _dsMagazzino = nullptr;
  TKDBCheckBox* FlUtilizzo = nullptr;

 private:
  std::unique_ptr<TXDataSource> descrizioni_;
};

class TFXzqvAgentiViewVendibilitaProdotti : public TFDBChild {
  Q_OBJECT
 public:
  explicit TFXzqvAgentiViewVendibilitaProdotti(QWidget* owner = nullptr);
  ~TFXzqvAgentiViewVendibilitaProdotti() override;
  // The colour button: a colour dialog preset with the record's colour.
  void btColoreClick();
  // Paints the swatch with the record's colour.
  void AggiornaColore();
  // The colour dialog (tests replace it): the chosen colour, invalid on cancel.
  static std::function<QColor(const QColor& iniziale, QWidget* parent)>& DialogoColore();

  TDMXzqvAgentiVendibilita* DM = nullptr;
  TDBNavigatore* Navigatore = nullptr;
  TKDBEdit* IdVendibilita = nullptr;
  TKDBEdit* DsVendibilita = nullptr;
  TKComboBox* Colore = nullptr;
  TKDBCheckBox* FlUtilizzo = nullptr;
  QLabel* shColore = nullptr;
  QPushButton* btColore = nullptr;

 private:
  std::unique_ptr<TXDataSource> colore_;
};

class TFXzqvAgentiViewArtVend : public TFDBChild {
  Q_OBJECT
 public:
  explicit TFXzqvAgentiViewArtVend(QWidget* owner = nullptr);
  TDMXzqvAgentiArtVend* DM = nullptr;
  TDBNavigatore* Navigatore = nullptr;
  TKDBEdit* IdProdotto = nullptr;
  TKDBEdit* IdVendibilita = nullptr;
};

class TFXzqvAgentiViewCategorieFV : public TFDBTabChild {
  Q_OBJECT
 public:
  explicit TFXzqvAgentiViewCategorieFV(QWidget* owner = nullptr);
  void XFormXStampa(bool Anteprima);
  TDMXzqvAgentiCategorieFV* DM = nullptr;
  TDBNavigatore* Navigatore = nullptr;
  TKDBEdit* IdCategoriaFV = nullptr;
  TKDBEdit* DsCategoriaFV = nullptr;
  TKDBEdit* NumOrdine = nullptr;
  TKDBEdit* IdCategoriaFVRif = nullptr;
  TKDBCheckBox* FlUtilizzo = nullptr;
};

class TFXzqvAgentiViewGiriVisita : public TFDBTabChild {
  Q_OBJECT
 public:
  explicit TFXzqvAgentiViewGiriVisita(QWidget* owner = nullptr);
  void XFormXStampa(bool Anteprima);
  TDMXzqvAgentiGiriVisita* DM = nullptr;
  TDBNavigatore* Navigatore = nullptr;
  TKDBEdit* IdGiroVisita = nullptr;
  TKDBEdit* DsGiroVisita = nullptr;
  TKDBEdit* Ordinamento = nullptr;
  TKDBCheckBox* FlUtilizzo = nullptr;
};

class TFXzqvAgentiViewListeArticoli : public TFDBChild {
  Q_OBJECT
 public:
  explicit TFXzqvAgentiViewListeArticoli(QWidget* owner = nullptr);
  ~TFXzqvAgentiViewListeArticoli() override;
  void FormCreate() override;
  void XFormXStampa(bool Anteprima);
  // The row panel follows the list's state.
  void AggiornaPannelloRighe();

  TDMXzqvAgentiListeArticoli* DM = nullptr;
  TDBNavigatore* Navigatore = nullptr;
  TKDBEdit* IdListaArticoli = nullptr;
  TKDBEdit* DsListaArticoli = nullptr;
  TKDBCheckBox* FlUtilizzo = nullptr;
  QWidget* pnRighe = nullptr;
  TDBNavigatore* NavRighe = nullptr;
  TKDBGriglia* grRighe = nullptr;
  TKDBEdit* IdCategoria = nullptr;
  QLabel* _dsCategoria = nullptr;
  TKDBEdit* IdProdotto = nullptr;
  QLabel* _dsProdotto = nullptr;
  TKDBCheckBox* FlUtilizzoRigo = nullptr;

 private:
  std::unique_ptr<TXDataSource> testa_;
  std::unique_ptr<TXDataSource> righe_;
};

class TFXzqvAgentiViewKitProdotti : public TFDBChild {
  Q_OBJECT
 public:
  explicit TFXzqvAgentiViewKitProdotti(QWidget* owner = nullptr);
  ~TFXzqvAgentiViewKitProdotti() override;
  void FormCreate() override;
  void AggiornaPannelloRighe();

  TDMXzqvAgentiKitProdotti* DM = nullptr;
  TDBNavigatore* Navigatore = nullptr;
  TKDBEdit* IdKit = nullptr;
  TKDBEdit* DsKit = nullptr;
  TKDBEdit* DaData = nullptr;
  TKDBEdit* AData = nullptr;
  QWidget* pnRighe = nullptr;
  TDBNavigatore* NavRighe = nullptr;
  TKDBGriglia* grRighe = nullptr;
  TKDBEdit* IdProdotto = nullptr;
  QLabel* _DsProdotto = nullptr;
  TKDBEdit* Quantita = nullptr;
  TKDBEdit* Prezzo = nullptr;
  TKDBEdit* TipoRigo = nullptr;

 private:
  std::unique_ptr<TXDataSource> testa_;
  std::unique_ptr<TXDataSource> righe_;
};

// Registers the seven views with the menu dispatch.
void RegistraVisteArchiviMinori();
