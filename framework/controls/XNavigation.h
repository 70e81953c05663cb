#pragma once
// The navigation registry: which form shows the record behind a search's
// value, the panels (frames) such a form holds, the navigation forms open at
// the moment and whether the current user may navigate at all (table
// Accessi). The data-aware controls ask it through NavigazioneAttiva and
// Naviga, which the global registry fills.

#include "framework/data/XErrors.h"
#include "framework/shell/BaseForms.h"

#include <QFrame>
#include <QPixmap>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TRicerca;
class TXDatabase;
class TXNavigationForm;

class EXNavigationRegisterException : public XException {
 public:
  using XException::XException;
};

class TXNavigationFrame : public QFrame {
  Q_OBJECT
 public:
  explicit TXNavigationFrame(QWidget* owner = nullptr) : QFrame(owner) {}
  bool Initialized() const { return FInitialized; }
  QPixmap Image() const { return GetImage(); }
  virtual QPixmap GetImage() const { return {}; }
  virtual void Initialize() { FInitialized = true; }
  TXNavigationForm* Form() const { return FForm; }

  bool FInitialized = false;
  TXNavigationForm* FForm = nullptr;
};

// A frame class: its class operations and its construction.
struct TXNavigationFrameClass {
  QString Classe;
  std::function<QString()> Id, Gruppo, Nome, Modulo;
  std::function<int()> Ordinamento;
  std::function<TXNavigationFrame*(QWidget* owner)> Crea;
  // The user's access to the frame's module (Accessi).
  bool Abilitato() const;
};
template <class T>
TXNavigationFrameClass NavigationFrameClass() {
  return {QString::fromLatin1(T::staticMetaObject.className()),
          &T::Id,
          &T::Gruppo,
          &T::Nome,
          &T::Modulo,
          &T::Ordinamento,
          [](QWidget* owner) -> TXNavigationFrame* { return new T(owner); }};
}

class TXNavigationForm : public TXForm {
  Q_OBJECT
 public:
  TXNavigationForm(QWidget* owner, const QString& id);
  ~TXNavigationForm() override;
  virtual QWidget* GetFrameContainer() = 0;
  virtual TDataSet* GetMainDataset() = 0;
  QWidget* FrameContainer() { return GetFrameContainer(); }
  TDataSet* MainDataset() { return GetMainDataset(); }
  const QString& Id() const { return FId; }
  const std::vector<TXNavigationFrame*>& Frames() const { return FFrames; }
  // The frames the registration of `ricerca` lists and the user may see,
  // sorted by group, position and name, parented hidden in FrameContainer.
  // Navigate runs it right after the construction (the container is the
  // subclass's, so the base constructor cannot reach it).
  void CreaFrames(const QString& ricerca);

 private:
  QString FId;
  std::vector<TXNavigationFrame*> FFrames;  // owned, freed last first
};

struct TXNavigationFormClass {
  QString Classe;
  std::function<QString()> Ricerca;
  std::function<bool(const QString& id)> IsValidId;
  std::function<TXNavigationForm*(QWidget* owner, const QString& id)> Crea;
};
template <class T>
TXNavigationFormClass NavigationFormClass() {
  return {QString::fromLatin1(T::staticMetaObject.className()), &T::Ricerca, &T::IsValidId,
          [](QWidget* owner, const QString& id) -> TXNavigationForm* { return new T(owner, id); }};
}

class TXNavigation;

// The current user's navigation switch, read again when the user changes.
class TXNavigationActive {
 public:
  explicit TXNavigationActive(TXNavigation* navigation) : FNavigation(navigation) {}
  void Check();
  bool IsActive() const { return FIsActive; }
  void Reset() { FLastUserId = -99999; }

 private:
  TXNavigation* FNavigation;
  int FLastUserId = -99999;
  bool FIsActive = false;
};

class TXNavigation {
 public:
  TXNavigation();
  ~TXNavigation();

  void RegisterDatabase(TXDatabase* database);
  TXDatabase* Database() const { return FDatabase; }
  void RegisterForm(const TXNavigationFormClass& form);
  void RegisterFrame(const TXNavigationFormClass& form, const TXNavigationFrameClass& frame);
  void UnregisterFrame(const TXNavigationFormClass& form, const TXNavigationFrameClass& frame);
  bool IsActiveNavigation(const QString& ricerca);
  bool IsActiveNavigation(const TRicerca& ricerca);
  void Navigate(const QString& ricerca, const QString& id);

  // The registration of a search name (case ignored), null when none.
  struct Registrazione {
    TXNavigationFormClass form;
    std::vector<TXNavigationFrameClass> frames;
  };
  const Registrazione* GetForm(const QString& ricerca) const;
  const std::vector<TXNavigationForm*>& ActiveForms() const { return FActiveForms; }
  TXNavigationActive& NavigationActive() { return *FNavigationActive; }
  // Every registration dropped (tests).
  void Clear();

 private:
  friend class TXNavigationForm;
  std::vector<std::unique_ptr<Registrazione>> FForms;
  std::vector<TXNavigationForm*> FActiveForms;
  TXDatabase* FDatabase = nullptr;
  std::unique_ptr<TXNavigationActive> FNavigationActive;
};

// The program's registry; its creation fills the controls' navigation hooks.
TXNavigation& Navigation();
