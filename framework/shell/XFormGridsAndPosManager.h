#pragma once
// What each user arranged of a form: its position and size and the column
// layout of its data grids, kept in the company table ParametriEsecuzione
// (one row per form class and user, Progressivo -1, "Posizione e griglie"),
// as the text of an ini file: section "Finestra" ("Posizione" left,top and
// "Dimensione" width,height) and one section per grid named after it.
//
// The child-view and dialog bases load the layout at creation and store it
// at close, only when Instance().Initialized(): the unattended program's
// company initialisation initialises it; the agents server program does not.
// Sizes are kept unscaled: Qt scales every window by the form zoom itself
// (XScaleForm.h), so the sizes Qt reports are already the stored ones.

#include "framework/shell/XIniText.h"

#include <QString>
#include <functional>
#include <map>
#include <memory>

class QWidget;
class TXDatabase;

// A grid whose column layout a form's layout keeps (the framework grid).
class IXGrigliaLayout {
 public:
  virtual ~IXGrigliaLayout() = default;
  // The grid keeps its columns (ogSalvaColonne).
  virtual bool SalvaColonneLayout() const = 0;
  // One key per column in column order: field = width,visible.
  virtual void ScriviLayout(XIniText& ini, const QString& sezione) const = 0;
  // Applies the section: stored columns first, in their order; a field the
  // grid lacks gets a column; a width that does not parse is 64.
  virtual void LeggiLayout(const XIniText& ini, const QString& sezione) = 0;
};

class TXFormGridsAndPosManager {
 public:
  TXFormGridsAndPosManager() = default;
  virtual ~TXFormGridsAndPosManager() = default;

  // The process's manager, created on first call from ClasseManager().
  static TXFormGridsAndPosManager& Instance();
  // The class the instance is made of (the manager itself when empty).
  static std::function<std::unique_ptr<TXFormGridsAndPosManager>()>& ClasseManager();
  // Frees the instance (the end of the program; tests).
  static void Libera();

  virtual void Initialize(TXDatabase* ADatabase);
  bool Initialized() const { return FInitialized; }

  virtual void LoadWindowsPosAndGrids(QWidget* AForm);
  virtual void SaveWindowsPosAndGrids(QWidget* AForm);
  // Only the grids of a frame or a form.
  virtual void LoadFrameGrids(QWidget* AFrameOrForm);
  virtual void SaveFrameGrids(QWidget* AFrameOrForm);

  // The write statement of a kind of server: for SQL Server one batch; the
  // others update the row and insert it when there was none.
  static QString SqlScritturaSqlServer();

  static constexpr const char* kMessaggioNonInizializzato =
      "Prima di utilizzare l'istanza della classe %1 occorre chiamare il metodo Initialize";
  static constexpr const char* kDomandaPosizione = "Conferma salvataggio nuova posizione / dimensione della finestra?";

 protected:
  virtual void CheckInitialized() const;
  virtual XIniText& GetFormConfig(const QString& key);
  virtual QString GetReadConfigSQL() const;
  virtual QString GetWriteConfigSQL() const;
  virtual void LoadWindowPos(QWidget* AForm, XIniText& config);
  virtual bool SaveWindowPos(QWidget* AForm, XIniText& config);
  virtual void LoadGrids(QWidget* AForm, XIniText& config);
  virtual void LoadGrid(IXGrigliaLayout* grid, const QString& section, XIniText& config);
  virtual bool SaveGrids(QWidget* AForm, XIniText& config);
  virtual void SaveGrid(IXGrigliaLayout* grid, const QString& section, XIniText& config);
  virtual QString GetConfigText(const XIniText& config) const;
  // The class name of the manager, for the message.
  virtual QString NomeClasse() const { return QStringLiteral("TXFormGridsAndPosManager"); }

  void Scrivi(const QString& key, const XIniText& config);

  TXDatabase* FDatabase = nullptr;
  bool FInitialized = false;
  std::map<QString, XIniText> FFormConfigs;
};

// The class name a form's layout is kept under.
QString ChiaveLayout(const QWidget* form);
// A dialog-bordered form keeps no position, only its grids.
bool IsFormDialogo(const QWidget* form);
