/*
 * Maps search names to the form classes that show their records, and opens those forms. Navigate
 * finds the registration, brings forward an open form of the same class and id, or creates one and
 * fills it with the frames the user may see. Rights come from Accessi through PrimoTipoAccesso,
 * which needs a registered database: the general switch is cached per user, while each frame is
 * queried anew. Forms enter and leave the list of open forms in their own constructor and
 * destructor.
 */
#include "framework/controls/XNavigation.h"

#include "framework/controls/KDBCtrls.h"
#include "framework/data/XDatabase.h"
#include "framework/shell/KUTFunctions.h"

#include <QApplication>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The search name of a descriptor: the part after its first "|", if any.
QString NomeRicerca(const QString& ricerca) {
  // "a|b" gives "b"; a descriptor without a bar is already the name.
  const qsizetype bar = ricerca.indexOf(u'|');
  return bar < 0 ? ricerca : ricerca.mid(bar + 1);
}

// The first access type of the user's rows (his own before user 0's); -1 when none.
int PrimoTipoAccesso(TXDatabase* db, const QString& programmi, const QVariantMap& params) {
  if (!db) throw XException(QStringLiteral("Navigazione: nessuna connessione registrata."));
  const int utente = UtenteCorrente().Codice;
  QVariantMap p = params;
  QString sql = QStringLiteral("SELECT TipoAccesso FROM Accessi WHERE ");
  if (utente == 0) {
    sql += QStringLiteral("(IdUtente = 0)");
  } else {
    sql += QStringLiteral("(IdUtente = :IdUtente OR IdUtente = 0)");
    p.insert(QStringLiteral("IdUtente"), utente);
  }
  // The parentheses are needed because `programmi` holds ORs, which bind weaker than AND. With
  // positive user codes the descending order puts the user's own rows first: if user 7 has type 3
  // on "*" and user 0 has type 0 on BNAV, the result is 3.
  sql += QStringLiteral(" AND (") + programmi + QStringLiteral(") ORDER BY IdUtente DESC, Programma DESC");
  const QVariant tipo = db->ScalarValue(sql, p);
  return tipo.isValid() && !tipo.isNull() ? tipo.toInt() : -1;
}

// Types 0, 1 and 2 grant access; 3 and above deny it, and so does the -1 of a missing row.
bool Concesso(int tipo) { return tipo >= 0 && tipo < 3; }

}  // namespace

// ---- frames ------------------------------------------------------------------------

bool TXNavigationFrameClass::Abilitato() const {
  const QString modulo = Modulo ? Modulo().toUpper() : QString();
  return Concesso(PrimoTipoAccesso(Navigation().Database(),
                                   QStringLiteral("Programma = '' OR Programma = '*' OR Programma = :Modulo"),
                                   {{QStringLiteral("Modulo"), modulo}}));
}

// ---- forms -------------------------------------------------------------------------

TXNavigationForm::TXNavigationForm(QWidget* owner, const QString& id) : TXForm(owner), FId(id) {
  Navigation().FActiveForms.push_back(this);
}

TXNavigationForm::~TXNavigationForm() {
  auto& open = Navigation().FActiveForms;
  // Leaving the list comes first, so Navigate cannot find a form being destroyed. A deleted frame
  // detaches from its parent, so Qt does not free it a second time with the container.
  open.erase(std::remove(open.begin(), open.end(), this), open.end());
  for (auto it = FFrames.rbegin(); it != FFrames.rend(); ++it) delete *it;
  FFrames.clear();
}

void TXNavigationForm::CreaFrames(const QString& ricerca) {
  const TXNavigation::Registrazione* reg = Navigation().GetForm(ricerca);
  if (!reg) return;
  std::vector<const TXNavigationFrameClass*> classi;
  // The pointers refer into the registration's vector and are valid only while no frame is added
  // or removed, so they are not kept beyond this call.
  for (const TXNavigationFrameClass& f : reg->frames)
    if (f.Abilitato()) classi.push_back(&f);
  // Group and name ignore case, and frames equal in all three keys keep their order of
  // registration.
  std::stable_sort(classi.begin(), classi.end(), [](const TXNavigationFrameClass* a, const TXNavigationFrameClass* b) {
    if (const int g = a->Gruppo().compare(b->Gruppo(), Qt::CaseInsensitive)) return g < 0;
    if (a->Ordinamento() != b->Ordinamento()) return a->Ordinamento() < b->Ordinamento();
    return a->Nome().compare(b->Nome(), Qt::CaseInsensitive) < 0;
  });
  QWidget* container = FrameContainer();
  for (const TXNavigationFrameClass* c : classi) {
    TXNavigationFrame* frame = c->Crea(this);
    frame->FInitialized = false;
    frame->FForm = this;
    if (container) {
      frame->setParent(container);
      if (!container->layout()) {
        auto* layout = new QVBoxLayout(container);
        layout->setContentsMargins(0, 0, 0, 0);
      }
      container->layout()->addWidget(frame);
    }
    // An explicit hide keeps the frame hidden when the form is shown later.
    frame->hide();
    FFrames.push_back(frame);
  }
}

// ---- the registry ------------------------------------------------------------------

TXNavigation::TXNavigation() : FNavigationActive(std::make_unique<TXNavigationActive>(this)) {}

TXNavigation::~TXNavigation() {
  FNavigationActive.reset();
  // Open forms are not owned, so only the list is emptied.
  FActiveForms.clear();
  while (!FForms.empty()) FForms.pop_back();
}

void TXNavigation::RegisterDatabase(TXDatabase* database) {
  FDatabase = database;
  // The cached right came from the previous database, so the next check must query again.
  FNavigationActive->Reset();
}

const TXNavigation::Registrazione* TXNavigation::GetForm(const QString& ricerca) const {
  // A registration without a Ricerca function is never found.
  for (const auto& r : FForms)
    if (r->form.Ricerca && r->form.Ricerca().compare(ricerca, Qt::CaseInsensitive) == 0) return r.get();
  return nullptr;
}

void TXNavigation::RegisterForm(const TXNavigationFormClass& form) {
  const QString ricerca = form.Ricerca ? form.Ricerca() : QString();
  if (GetForm(ricerca))
    throw EXNavigationRegisterException(
        QStringLiteral("Una form di navigazione è già stata registrata per la ricerca '%1' (Classe: %2).")
            .arg(ricerca, form.Classe));
  FForms.push_back(std::make_unique<Registrazione>(Registrazione{form, {}}));
}

namespace {
TXNavigation::Registrazione* Trova(const TXNavigation& nav, const TXNavigationFormClass& form) {
  const QString ricerca = form.Ricerca ? form.Ricerca() : QString();
  // GetForm is const, but the registrations themselves are not, so the cast is valid. An absent
  // one throws, which means a form must be registered before its frames.
  auto* r = const_cast<TXNavigation::Registrazione*>(nav.GetForm(ricerca.toUpper()));
  if (!r)
    throw EXNavigationRegisterException(
        QStringLiteral("Nessuna form di navigazione è stata registrata per la ricerca '%1' (Classe: %2).")
            .arg(ricerca, form.Classe));
  return r;
}
}  // namespace

void TXNavigation::RegisterFrame(const TXNavigationFormClass& form, const TXNavigationFrameClass& frame) {
  Registrazione* r = Trova(*this, form);
  for (const auto& f : r->frames)
    if (f.Classe == frame.Classe)
      throw EXNavigationRegisterException(
          QStringLiteral("Il frame di navigazione %1 è già stato registrato.").arg(frame.Classe));
  r->frames.push_back(frame);
}

void TXNavigation::UnregisterFrame(const TXNavigationFormClass& form, const TXNavigationFrameClass& frame) {
  Registrazione* r = Trova(*this, form);
  const auto it = std::find_if(r->frames.begin(), r->frames.end(),
                               [&](const TXNavigationFrameClass& f) { return f.Classe == frame.Classe; });
  if (it == r->frames.end())
    throw EXNavigationRegisterException(
        QStringLiteral("Il frame di navigazione %1 non è stato registrato.").arg(frame.Classe));
  r->frames.erase(it);
}

void TXNavigationActive::Check() {
  const int utente = UtenteCorrente().Codice;
  // The right is read once per user, so a change to the same user's rows is seen only after Reset.
  if (utente == FLastUserId) return;
  // Within one user 'BNAV' wins over "*", which wins over the empty program.
  const int tipo = PrimoTipoAccesso(FNavigation->Database(),
                                    QStringLiteral("Programma = :Programma OR Programma = '*' OR Programma = ''"),
                                    {{QStringLiteral("Programma"), QStringLiteral("BNAV")}});
  FIsActive = Concesso(tipo);
  // Set last: if the query throws, the user does not count as checked and the next call tries
  // again.
  FLastUserId = utente;
}

bool TXNavigation::IsActiveNavigation(const QString& ricerca) {
  FNavigationActive->Check();
  if (!FNavigationActive->IsActive()) return false;
  const Registrazione* r = GetForm(NomeRicerca(ricerca));
  // A form with no registered frames does not count as navigable.
  return r && r->form.Crea && !r->frames.empty();
}

bool TXNavigation::IsActiveNavigation(const TRicerca& ricerca) {
  return ricerca.Tipo != trNessuna && IsActiveNavigation(ricerca.Descrittore);
}

void TXNavigation::Navigate(const QString& ricerca, const QString& id) {
  const Registrazione* r = GetForm(NomeRicerca(ricerca));
  if (!r || !r->form.Crea) return;
  // An unknown name or a refused id ends quietly; a registration without IsValidId accepts
  // whatever id it gets.
  if (r->form.IsValidId && !r->form.IsValidId(id)) return;
  for (TXNavigationForm* open : FActiveForms) {
    // Class and id together identify an open form, both without regard to case, so another id of
    // the same class opens a second window.
    if (QString::fromLatin1(open->metaObject()->className()).compare(r->form.Classe, Qt::CaseInsensitive) == 0 &&
        open->Id().compare(id, Qt::CaseInsensitive) == 0) {
      if (open->isMinimized()) open->showNormal();
      open->raise();
      open->activateWindow();
      return;
    }
  }
  const QString nome = r->form.Ricerca();
  TXNavigationForm* form = r->form.Crea(nullptr, id);
  // The form has no owner: closing it deletes it, and its destructor takes it off the open list.
  form->setAttribute(Qt::WA_DeleteOnClose);
  form->CreaFrames(nome);
  form->show();
}

void TXNavigation::Clear() {
  // Open forms and the database pointer are left as they are.
  FForms.clear();
  FNavigationActive->Reset();
}

TXNavigation& Navigation() {
  // Created at the first call and not destroyed, so forms freed at program exit still find it. The
  // hooks call Navigation() only when invoked; calling it inside this initializer would enter the
  // initialization again.
  static TXNavigation* navigation = [] {
    auto* n = new TXNavigation;
    NavigazioneAttiva() = [](const QString& descrittore) { return Navigation().IsActiveNavigation(descrittore); };
    Naviga() = [](const QString& descrittore, const QString& valore) { Navigation().Navigate(descrittore, valore); };
    return n;
  }();
  return *navigation;
}
