/*
 * Keeps two maps keyed by upper-case class name: the constructors of the views and the references
 * to the open ones. ApriVistaAgenti registers the standard views if that hasn't been done, finds
 * the constructor and passes it with the reference to ApriVistaScelta. Names are therefore matched
 * without regard to case, and a constructor can be replaced without touching a view already open.
 */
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

#include "framework/views/DBChildB.h"

#include <QHash>
#include <map>

namespace {

QHash<QString, TVistaDBCreator>& ClassiDB() {
  // Created at the first call, so a registration made during the static initialisation of another
  // source file still finds the map ready.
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
  // Looked up with find, since the index operator would add a null entry for each name merely
  // asked about.
  const auto it = Riferimenti().find(chiave);
  return it == Riferimenti().end() ? nullptr : it->second;
}

bool& StandardRegistrate() {
  static bool fatto = false;
  return fatto;
}

}  // namespace

void RegistraVistaAgentiDB(const QString& nomeClasse, TVistaDBCreator creator) {
  ClassiDB().insert(nomeClasse.toUpper(), std::move(creator));
}

void RegistraVistaAgentiDBSeManca(const QString& nomeClasse, TVistaDBCreator creator) {
  if (!ClassiDB().contains(nomeClasse.toUpper())) ClassiDB().insert(nomeClasse.toUpper(), std::move(creator));
}

void RegistraVisteAgentiStandard() {
  if (StandardRegistrate()) return;
  // Set before the calls, so that a registration leading back here returns at once instead of
  // starting over.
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

void AzzeraVisteAgenti() {
  // Only constructors are forgotten; the references stay, because open views still hold the
  // address of their entry.
  ClassiDB().clear();
  StandardRegistrate() = false;
}

bool VistaAgentiRegistrata(const QString& nomeClasse) {
  RegistraVisteAgentiStandard();
  // An unknown name yields an empty function, which converts to false, as does a name registered
  // with an empty constructor.
  return bool(ClassiDB().value(nomeClasse.toUpper()));
}

TFormScelta* VistaAgentiApertaScelta(const QString& nomeClasse) { return Riferimento(nomeClasse.toUpper()); }

TFDBChildBase* VistaDBAgentiAperta(const QString& nomeClasse) {
  return dynamic_cast<TFDBChildBase*>(Riferimento(nomeClasse.toUpper()));
}

bool ApriVistaAgenti(const QString& nomeClasse, int modo) {
  RegistraVisteAgentiStandard();
  const QString chiave = nomeClasse.toUpper();
  // The constructor is copied out of the map, so a registration made while the view opens can't
  // pull it away.
  const TVistaDBCreator crea = ClassiDB().value(chiave);
  if (!crea) return false;
  // The entry stays in the map: the view clears it when it goes.
  TFormScelta*& riferimento = Riferimenti()[chiave];
  ApriVistaScelta(nomeClasse, crea, riferimento, modo);
  return true;
}
