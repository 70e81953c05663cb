#include "agents/views/XzqvAgentiViste.h"

#include "agents/views/XzqvAgentiViewDispositivi.h"
#include "agents/views/XzqvAgentiViewArchiviMinori.h"
#include "agents/views/XzqvAgentiViewEventiLog.h"
#include "agents/views/XzqvAgentiViewGeneraImmagini.h"
#include "agents/views/PersTavoViewTraduzioni.h"
#include "agents/views/XzqvAgentiViewGiriVisitaAgenti.h"
#include "agents/views/XzqvAgentiViewMessaggi.h"
#include "agents/views/XzqvAgentiViewPSchemiDocumento.h"
#include "agents/views/XzqvAgentiViewSchemiDocumento.h"
#include "agents/views/XzqvAgentiViewPMessaggiSostituzioni.h"
#include "agents/views/XzqvAgentiViewSostituzioniAgenti.h"
#include "agents/views/XzqvAgentiViewClienti.h"

#include "framework/data/XDataSet.h"
#include "framework/data/XTable.h"
#include "framework/shell/AccessLog.h"
#include "framework/shell/MdiMainBase.h"
#include "framework/views/DBChildB.h"

#include <QCloseEvent>
#include <QHash>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <map>

namespace {

QHash<QString, TXzqvAgentiVistaCreator>& Classi() {
  static QHash<QString, TXzqvAgentiVistaCreator> classi;
  return classi;
}

QHash<QString, TVistaDBCreator>& ClassiDB() {
  static QHash<QString, TVistaDBCreator> classi;
  return classi;
}

// The global references: one open view per class. A std::map, since the
// framework's views keep the address of their entry and clear it when they go.
std::map<QString, TFormScelta*>& Riferimenti() {
  static std::map<QString, TFormScelta*> riferimenti;
  return riferimenti;
}

TFormScelta* Riferimento(const QString& chiave) {
  const auto it = Riferimenti().find(chiave);
  return it == Riferimenti().end() ? nullptr : it->second;
}

bool& StandardRegistrate() {
  static bool fatto = false;
  return fatto;
}

}  // namespace

TXzqvAgentiVista::TXzqvAgentiVista(QWidget* parent) : TXForm(parent) {
  setAttribute(Qt::WA_DeleteOnClose);
}

TXzqvAgentiVista::~TXzqvAgentiVista() {
  if (logged_)
    TXAccessLogManager::Instance().LogAccess(altFormClose, QString::fromLatin1(metaObject()->className()), captionLog_,
                                             sceltaLog_);
  // The global reference goes with the view, so the menu creates it again.
  for (auto it = Riferimenti().begin(); it != Riferimenti().end();) {
    if (it->second == static_cast<TFormScelta*>(this))
      it = Riferimenti().erase(it);
    else
      ++it;
  }
}

void TXzqvAgentiVista::InitProtezioni(int TipoAccesso, int, const QString& HelpScelta, int Modo) {
  tipoAccesso_ = TipoAccesso;
  helpScelta_ = HelpScelta;
  modo_ = Modo;
  if (tabella_) {
    tabella_->SetCanDelete(TipoAccesso <= 0);
    tabella_->SetReadOnly(TipoAccesso > 1);
    if (Modo == 0 && !tabella_->Active()) {
      tabella_->Open();
      tabella_->First();
    }
  }
}

void TXzqvAgentiVista::Show() {
  FormShow();
  // The access log: the view's class, its caption and the choice that opened it.
  captionLog_ = windowTitle();
  if (TFMDIMainBase* main = MainWindowBase()) sceltaLog_ = main->kUltimaScelta;
  logged_ = TXAccessLogManager::Instance().LogAccess(altFormOpen, QString::fromLatin1(metaObject()->className()),
                                                     captionLog_, sceltaLog_);
  if (TFMDIMainBase* main = MainWindowBase()) {
    finestra_ = main->AggiungiFiglio(this);
  } else {
    show();
  }
}

void TXzqvAgentiVista::BringToFront() {
  if (finestra_) {
    if (finestra_->isMinimized()) finestra_->showNormal();
    if (QMdiArea* area = finestra_->mdiArea()) area->setActiveSubWindow(finestra_);
    finestra_->raise();
  } else {
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
  }
}

void TXzqvAgentiVista::Chiudi() {
  if (finestra_)
    finestra_->close();
  else
    close();
}

void TXzqvAgentiVista::closeEvent(QCloseEvent* event) {
  // A pending edit is saved before the view goes; a refused save keeps it open.
  if (tabella_ && tabella_->Active() && (tabella_->State() == dsEdit || tabella_->State() == dsInsert)) {
    try {
      tabella_->Post();
    } catch (...) {
      event->ignore();
      throw;
    }
  }
  TXForm::closeEvent(event);
}

void RegistraVistaAgenti(const QString& nomeClasse, TXzqvAgentiVistaCreator creator) {
  Classi().insert(nomeClasse.toUpper(), std::move(creator));
}

void RegistraVistaAgentiSeManca(const QString& nomeClasse, TXzqvAgentiVistaCreator creator) {
  if (!Classi().contains(nomeClasse.toUpper())) Classi().insert(nomeClasse.toUpper(), std::move(creator));
}

void RegistraVistaAgentiDB(const QString& nomeClasse, TVistaDBCreator creator) {
  ClassiDB().insert(nomeClasse.toUpper(), std::move(creator));
}

void RegistraVistaAgentiDBSeManca(const QString& nomeClasse, TVistaDBCreator creator) {
  if (!ClassiDB().contains(nomeClasse.toUpper())) ClassiDB().insert(nomeClasse.toUpper(), std::move(creator));
}

void RegistraVisteAgentiStandard() {
  if (StandardRegistrate()) return;
  StandardRegistrate() = true;
  RegistraVisteDispositivi();
  RegistraVisteArchiviMinori();
  RegistraVistaEventiLog();
  RegistraVistaGeneraImmagini();
  RegistraVistaTraduzioni();
  RegistraVisteGiriVisitaAgenti();
  RegistraVisteMessaggi();
  RegistraVisteSostituzioniAgenti();
  RegistraStampeMessaggiSostituzioni();
  RegistraVisteSchemiDocumento();
  RegistraStampaSchemiDocumento();
  RegistraVisteClienti();
}

TXzqvAgentiVistaCreator ClasseVistaAgenti(const QString& nomeClasse) {
  RegistraVisteAgentiStandard();
  return Classi().value(nomeClasse.toUpper());
}

void AzzeraVisteAgenti() {
  Classi().clear();
  ClassiDB().clear();
  StandardRegistrate() = false;
}

TXzqvAgentiVista* VistaAgentiAperta(const QString& nomeClasse) {
  return dynamic_cast<TXzqvAgentiVista*>(Riferimento(nomeClasse.toUpper()));
}

bool VistaAgentiRegistrata(const QString& nomeClasse) {
  if (ClasseVistaAgenti(nomeClasse)) return true;
  return bool(ClassiDB().value(nomeClasse.toUpper()));
}

TFormScelta* VistaAgentiApertaScelta(const QString& nomeClasse) { return Riferimento(nomeClasse.toUpper()); }

TFDBChildBase* VistaDBAgentiAperta(const QString& nomeClasse) {
  return dynamic_cast<TFDBChildBase*>(Riferimento(nomeClasse.toUpper()));
}

bool ApriVistaAgenti(const QString& nomeClasse, int modo, TXzqvAgentiVista** vista) {
  const TXzqvAgentiVistaCreator creator = ClasseVistaAgenti(nomeClasse);
  const QString chiave = nomeClasse.toUpper();
  if (!creator) {
    const TVistaDBCreator creaDB = ClassiDB().value(chiave);
    if (!creaDB) return false;
    if (vista) *vista = nullptr;
    // The entry stays in the map: the view clears it when it goes.
    TFormScelta*& riferimento = Riferimenti()[chiave];
    ApriVistaScelta(nomeClasse, creaDB, riferimento, modo);
    return true;
  }
  TFormScelta* riferimento = Riferimento(chiave);
  const TFormSceltaClass classe{nomeClasse, [&creator, &nomeClasse]() -> TFormScelta* {
                                  TXzqvAgentiVista* v = creator();
                                  if (v) {
                                    v->SetNomeClasse(nomeClasse);
                                    v->AfterConstruction();
                                  }
                                  return v;
                                }};
  const bool creato = ApriFormScelta(classe, riferimento, modo);
  if (creato && riferimento) Riferimenti()[chiave] = riferimento;
  if (vista) *vista = dynamic_cast<TXzqvAgentiVista*>(Riferimento(chiave));
  return true;
}
