#pragma once
// "Gestione Traduzioni Maschere": the texts of the forms in a grid with the
// translations of the current text below; the import of translated texts
// from a workbook ("Importazione da file") and the print of the texts with
// their translations ("Traduzioni "). The rules are the data module's
// (PersTavoDMTraduzioni.h).

#include "agents/views/XzqvAgentiStampe.h"
#include "framework/views/DBChildren.h"

#include <QDialog>
#include <memory>

class QLineEdit;
class QPushButton;
class TDBNavigatore;
class TDMPersTavoTraduzioni;
class TKDBGriglia;
class TXDataSource;

class TFPersTavoViewTraduzioniGestione : public TFDBGridChild {
  Q_OBJECT
 public:
  explicit TFPersTavoViewTraduzioniGestione(QWidget* owner = nullptr);
  ~TFPersTavoViewTraduzioniGestione() override;
  void FormCreate() override;
  void FormClose() override;
  void btImportaClick();
  void btExportClick();
  void AggiornaComandi();

  TDMPersTavoTraduzioni* DM = nullptr;
  TDBNavigatore* Navigatore = nullptr;
  TDBNavigatore* NavTraduzioni = nullptr;
  TKDBGriglia* grTraduzioni = nullptr;
  QWidget* pnComandi = nullptr;
  QPushButton* btImporta = nullptr;
  QPushButton* btExport = nullptr;

 private:
  std::unique_ptr<TXDataSource> traduzioni_;
  std::unique_ptr<TXDataSource> stato_;
};

class TFPersTavoViewTraduzioniExcel : public QDialog {
  Q_OBJECT
 public:
  explicit TFPersTavoViewTraduzioniExcel(QWidget* owner = nullptr);
  void InitForm(int IdL) { lingua_ = IdL; }
  void sbRicercaClick();
  void btOkClick();
  int Scritte() const { return scritte_; }

  QLineEdit* edFile = nullptr;
  QPushButton* sbRicerca = nullptr;
  QPushButton* btOk = nullptr;
  QPushButton* btAnnulla = nullptr;

 private:
  int lingua_ = 0;
  int scritte_ = 0;
};

// How the import dialog runs (tests replace it): the modal run by default.
std::function<int(TFPersTavoViewTraduzioniExcel& dialogo)>& DialogoImportaTraduzioni();

// Every text with its translations and language names, one group per language.
class TFPersTavoStampaTraduzioni : public TXzqvAgentiStampaElenco {
  Q_OBJECT
 public:
  explicit TFPersTavoStampaTraduzioni(QObject* owner = nullptr);
};

void RegistraVistaTraduzioni();
