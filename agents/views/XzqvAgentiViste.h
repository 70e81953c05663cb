#pragma once
// The agents module's views: a thin child-view base and the registry of the
// view classes the menu dispatch opens.
//
// A view is an MDI child of the main window (TFMDIMainBase::AggiungiFiglio)
// that ApriFormScelta creates and shows; its global reference is kept here by
// class name and cleared when the view goes, so the next choice creates it
// again. The view classes register their constructor under their class name;
// a class registered under the same name later (a customisation, a test) is
// created in its place.
//
// The base holds what the dispatch needs: the access level of the choice, the
// view kind (0 opens the main table, 3 opens nothing), the main data source
// and the print flag of the print views (InitForm). It is small on purpose,
// so the views can move onto the framework's child-view bases.

#include "erp/base/DMI_Base.Routines.h"
#include "framework/shell/BaseForms.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include <QMdiSubWindow>
class TDBNavigatore;
class TFDBChildBase;
class TXDataSource;
class TXTable;

class TXzqvAgentiVista : public TXForm, public TFormScelta {
  Q_OBJECT
 public:
  explicit TXzqvAgentiVista(QWidget* parent = nullptr);
  ~TXzqvAgentiVista() override;

  // TFormScelta: the access of the user (0 edits and deletes, 1 edits, 2 reads)
  // and the view kind; Show puts the view into the main window.
  void InitProtezioni(int TipoAccesso, int Visibilita, const QString& HelpScelta, int Modo) override;
  void Show() override;
  void BringToFront() override;

  // Print views: with true the print goes straight to the preview.
  virtual void InitForm(bool Anteprima) { anteprima_ = Anteprima; }
  bool Anteprima() const { return anteprima_; }

  int TipoAccesso() const { return tipoAccesso_; }
  int Modo() const { return modo_; }
  QString HelpScelta() const { return helpScelta_; }
  // The class name under which the view was opened (its global reference).
  QString NomeClasse() const { return nomeClasse_; }
  void SetNomeClasse(const QString& nome) { nomeClasse_ = nome; }

  // The main table and its data source; a maintenance view sets both.
  TXTable* TabellaPrincipale() const { return tabella_; }
  TXDataSource* DSMain = nullptr;
  TDBNavigatore* Navigatore = nullptr;

  // The MDI frame the view sits in (null before Show or outside a main window).
  QMdiSubWindow* Finestra() const { return finestra_; }
  // Closes the view (its frame when it has one).
  void Chiudi();

 protected:
  // The main table the base opens for view kind 0 and protects by access.
  void SetTabellaPrincipale(TXTable* tabella) { tabella_ = tabella; }
  // Called once the view is protected and before it shows.
  virtual void FormShow() {}
  void closeEvent(QCloseEvent* event) override;

 private:
  TXTable* tabella_ = nullptr;
  QPointer<QMdiSubWindow> finestra_;
  QString nomeClasse_;
  QString helpScelta_;
  int tipoAccesso_ = 0;
  int modo_ = 0;
  bool logged_ = false;
  QString captionLog_, sceltaLog_;
  bool anteprima_ = false;
};

// A print view on the framework's bases that takes the print choice's
// preview flag (the character after the first "_": "A" preview).
class TXzqvAgentiAnteprima {
 public:
  virtual ~TXzqvAgentiAnteprima() = default;
  virtual void InitForm(bool Anteprima) = 0;
};

// The constructor of a view class.
using TXzqvAgentiVistaCreator = std::function<TXzqvAgentiVista*()>;

// Registers a view class (the last registration of a name wins).
void RegistraVistaAgenti(const QString& nomeClasse, TXzqvAgentiVistaCreator creator);
// Registers it only when the name has no class yet.
void RegistraVistaAgentiSeManca(const QString& nomeClasse, TXzqvAgentiVistaCreator creator);
// The registered constructor, or an empty one when the class is not built.
TXzqvAgentiVistaCreator ClasseVistaAgenti(const QString& nomeClasse);
// Forgets the registrations (tests); the module's own views register again
// at the next RegistraVisteAgentiStandard.
void AzzeraVisteAgenti();
// The module's own views, registered once (without replacing what a
// customisation registered first).
void RegistraVisteAgentiStandard();

// The open view of a class (its global reference), or null.
TXzqvAgentiVista* VistaAgentiAperta(const QString& nomeClasse);

// Views built on the framework's child-view bases (TFDBChild, TFDBTabChild,
// TFDBChildPars...) register here; the dispatch opens them like the others
// (ApriVistaScelta), one open view per class. A name registered in both
// registries opens the TXzqvAgentiVista one.
using TVistaDBCreator = std::function<TFDBChildBase*()>;
void RegistraVistaAgentiDB(const QString& nomeClasse, TVistaDBCreator creator);
void RegistraVistaAgentiDBSeManca(const QString& nomeClasse, TVistaDBCreator creator);
// True when a class of either registry opens under the name.
bool VistaAgentiRegistrata(const QString& nomeClasse);
// The open view of a class, whichever base it has (null when none is open).
TFormScelta* VistaAgentiApertaScelta(const QString& nomeClasse);
// The open child view of a class on the framework's bases (null when none).
TFDBChildBase* VistaDBAgentiAperta(const QString& nomeClasse);

// Opens the view of a class with ApriFormScelta (view kind `modo`): a new view
// is created and shown, an open one comes to the front. False when the class
// has no constructor. `vista` receives the view (new or open) when there is one.
bool ApriVistaAgenti(const QString& nomeClasse, int modo, TXzqvAgentiVista** vista = nullptr);
