#pragma once
// The framework's base windows, frames and report modules. Lifetime follows
// Qt's parent/child ownership (the owner deletes what it owns); the base data
// module is in XDataModule.h.
//
// A form's construction in Qt is the subclass's constructor, which builds its
// controls after the base's. So what must see the finished form runs in
// AfterConstruction: XCreaForm calls it, and a form that is shown without it
// runs it then. AfterConstruction gives the form its object name (the class
// name without its first letter, when none was set), applies the form's
// customisation file (FormCustomization.h) from the session's custom folder,
// and runs OnXCreate with painting suspended (resumed even when it raises).
// The class name is the meta-object's, so every form class declares Q_OBJECT.

#include <QFrame>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "framework/shell/ClassRegistry.h"

class TDataSet;
class TXDataSource;
class TXTable;
class QTabWidget;
class QScrollArea;

// Extended-data settings of a form.
class TXEstensione : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool Manuale READ Manuale WRITE SetManuale)
  Q_PROPERTY(int Posizione READ Posizione WRITE SetPosizione)
 public:
  explicit TXEstensione(QObject* owner = nullptr) : QObject(owner) { setObjectName(QStringLiteral("XEstensione")); }
  bool Manuale() const { return manuale_; }
  void SetManuale(bool v) { manuale_ = v; }
  int Posizione() const { return posizione_; }
  void SetPosizione(int v) { posizione_ = v; }

 private:
  bool manuale_ = false;
  int posizione_ = -1;
};

// Attachment settings of a form: both texts set offer the attachments button.
class TXFileStore : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString ClasseDocumento READ ClasseDocumento WRITE SetClasseDocumento)
  Q_PROPERTY(QString ComposizioneChiave READ ComposizioneChiave WRITE SetComposizioneChiave)
 public:
  explicit TXFileStore(QObject* owner = nullptr) : QObject(owner) { setObjectName(QStringLiteral("XFileStore")); }
  QString ClasseDocumento() const { return classe_; }
  void SetClasseDocumento(const QString& v) { classe_ = v; }
  QString ComposizioneChiave() const { return chiave_; }
  void SetComposizioneChiave(const QString& v) { chiave_ = v; }
  TDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TDataSet* ds) { dataSet_ = ds; }
  bool OffreAllegati() const { return !classe_.isEmpty() && !chiave_.isEmpty(); }

 private:
  QString classe_;
  QString chiave_;
  TDataSet* dataSet_ = nullptr;
};

using TXStampaEvent = std::function<void(bool Anteprima)>;
using TXCambioStatoEvent = std::function<void(bool& Continua)>;
using TXUsaPostIN = std::function<void(bool& Abilitato, QString& Titolo)>;
using TXCollegaPostIN = std::function<void(int KPostIN, bool& Associato)>;

class TXForm : public QWidget {
  Q_OBJECT
  Q_PROPERTY(TXEstensione* XEstensione READ XEstensione)
  Q_PROPERTY(TXFileStore* XFileStore READ XFileStore)
 public:
  explicit TXForm(QWidget* owner = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~TXForm() override;

  TXEstensione* XEstensione() const { return estensione_; }
  TXFileStore* XFileStore() const { return fileStore_; }

  // Runs once; see the top of this file.
  void AfterConstruction();
  bool Constructed() const { return constructed_; }

  std::function<void()> OnXCreate;
  TXCambioStatoEvent OnXCambioStato;
  TXUsaPostIN OnXUsaPostIN;
  TXCollegaPostIN OnXCollegaPostIN;
  // Run when the window becomes active (and by SetOnXStampa).
  std::function<void()> OnActivate;

  const TXStampaEvent& OnXStampa() const { return onStampa_; }
  // Stores the handler, then runs OnActivate so that the main window updates
  // its print buttons at once.
  void SetOnXStampa(TXStampaEvent handler);

  // Builds the extended-data page (through the builder installed below);
  // nothing when XEstensione()->Manuale().
  void InitDatiEstensione(TXDataSource* DataSource, TXTable* Tabella);
  using EstensioneBuilder = std::function<void(TXForm& form, TXDataSource* DataSource, TXTable* Tabella)>;
  static void SetEstensioneBuilder(EstensioneBuilder builder);

  // What the extended-data builder leaves on the form (owned by the form).
  QObject* FXAreaUtente = nullptr;
  QTabWidget* FXPageControl = nullptr;
  QWidget* FXPagina1 = nullptr;
  QWidget* FXPagina2 = nullptr;
  QScrollArea* FXScrollBox = nullptr;
  TXDataSource* FXDataSource = nullptr;

  void setVisible(bool visible) override;

 protected:
  bool event(QEvent* e) override;

 private:
  TXEstensione* estensione_;
  TXFileStore* fileStore_;
  TXStampaEvent onStampa_;
  bool constructed_ = false;
};

// Creates a form and runs its AfterConstruction.
template <class T, class... Args>
T* XCreaForm(Args&&... args) {
  T* form = new T(std::forward<Args>(args)...);
  form->AfterConstruction();
  return form;
}

// An embedded frame. CreateFrame (below) makes one inside a parent.
class TXFrame : public QFrame {
  Q_OBJECT
 public:
  explicit TXFrame(QWidget* owner = nullptr);
  // Scales it, drops the border, lets the parent's background show, puts it
  // in `AParent` over the whole client area and shows it.
  void InstallIn(QWidget* AParent);
};

// The frame class through the frame registry, created owned by AParent and
// installed in it; raises when the registered class is not a T.
template <class T>
T* CreateFrame(const QString& className, QWidget* AParent) {
  TXFrame* frame = XGetFrameClass(FrameClassOf<T>(className)).create(AParent);
  T* typed = qobject_cast<T*>(frame);
  if (!typed) {
    delete frame;
    throw XException(QStringLiteral("La classe registrata al posto di '%1' non ne deriva.").arg(className));
  }
  if (typed->objectName().isEmpty()) typed->setObjectName(className.mid(1));
  typed->InstallIn(AParent);
  return typed;
}

// The base of report data modules.
class TXRptModule : public QObject {
  Q_OBJECT
 public:
  explicit TXRptModule(QObject* owner = nullptr) : QObject(owner) {}
};
