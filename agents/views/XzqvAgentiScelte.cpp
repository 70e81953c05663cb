/*
 * Takes a menu choice from its text to an open view, a message or a refusal. EseguiSceltaModulo
 * normalises the text, checks the rights and calls the entry; EseguiSceltaAgenti then prepares the
 * modules, offers the choice to the synchronisation and last looks it up in the table. The boolean
 * passed back means handled, and false makes the dispatcher say that the module is not present.
 * The modules' creation flag, the entry and the hooks are statics shared by all calls.
 */
#include "agents/views/XzqvAgentiScelte.h"
#include "agents/views/ViewsMessages.h"

#include "agents/import/XzqvAgentiDMElaborazioni.h"
#include "agents/replication/XzqvAgentiDMAgenti.h"
#include "agents/views/XzqvAgentiOpzioni.h"
#include "agents/views/XzqvAgentiScelteSincronizzazione.h"
#include "agents/views/XzqvAgentiViste.h"
#include "erp/base/DMI_Base.h"
#include "framework/data/XErrors.h"
#include "agents/views/XzqvAgentiViewConfigurazioni.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/KUTFunctions.h"
#include "framework/shell/MdiMainBase.h"

#include <QCoreApplication>
#include <set>

namespace {

// Empty until SetEseguiSceltaEntry fills it; while it is empty the dispatcher calls EseguiScelta.
// Setting an empty function brings that back.
TEseguiSceltaEntry& Entry() {
  static TEseguiSceltaEntry entry;
  return entry;
}

// Empties kUltimaScelta however the choice ends.
class UltimaScelta {
 public:
  UltimaScelta(TFMDIMainBase* form, const QString& scelta) : form_(form) {
    if (form_) form_->kUltimaScelta = scelta;
  }
  ~UltimaScelta() {
    if (form_) form_->kUltimaScelta.clear();
  }

 private:
  TFMDIMainBase* form_;
};

void ChiudiSeNessunaFinestra(TFMDIMainBase* form) {
  if (form && form->MDIChildCount() == 0) form->MDIChildClose();
}

const QString kStampa = QStringLiteral("XZQVAGENTI");
// The table's print codes have exactly this length: in XZQVAGENTI0105D, ten letters, four digits
// and a final letter. What follows in a choice is the print flag and takes no part in the
// comparison or the rights.
constexpr int kLunghezzaCodiceStampa = 15;

// The first choice's modules besides the upgrade and the concentrator
// (PreparaModuliAgenti): the import and the agents modules, once.
bool& ModuliSceltaCreati() {
  static bool creati = false;
  return creati;
}

void PrimaScelta() {
  PreparaModuliAgenti();
  if (!ModuliSceltaCreati()) {
    QObject* app = QCoreApplication::instance();
    CreaDMElaborazioni(app);
    CreaDMAgenti(app);
    // Set last, so if making either module throws, the next choice tries again.
    ModuliSceltaCreati() = true;
  }
}

bool ViewOpenCount(TFMDIMainBase* form) { return form && form->MDIChildCount() > 0; }

void Informazione(const QString& testo) { MostraMessaggio(testo, mtInformation, {mbOK}); }

// The print flag from the character after the first "_" of the choice.
void ImpostaAnteprima(TXzqvAgentiAnteprima* vista, const QString& scelta) {
  // In "XZQVAGENTI0105D_A" the underscore is at 15 and the character at 16 is "A", so InitForm
  // gets true; with "S" it gets false. Without an underscore, or with a null view, nothing is set.
  const int sottolineato = scelta.indexOf(u'_');
  if (!vista || sottolineato < 0) return;
  vista->InitForm(scelta.mid(sottolineato + 1, 1) == QLatin1String("A"));
}

}  // namespace

// The number must be written in its plain form: "XZQV7" passes, while "XZQV07" fails because 7
// turned back into text is "7". A number outside the set, such as 24, fails too. The prefix may be
// in either case.
bool IsSceltaAgenti(const QString& scelta) {
  static const std::set<int> numbers = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                        14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 90, 91, 92, 100};
  if (!scelta.startsWith(QLatin1String("XZQV"), Qt::CaseInsensitive)) return false;
  const QString digits = scelta.mid(4);
  bool ok = false;
  const int n = digits.toInt(&ok);
  return ok && !digits.isEmpty() && digits == QString::number(n) && numbers.count(n) > 0;
}

bool IsSceltaRiservataAmministratore(const QString& scelta) {
  // Creating and deleting the concentrator, clearing the reservations, the module's configuration.
  static const QStringList riservate = {QStringLiteral("XZQV19"), QStringLiteral("XZQV20"), QStringLiteral("XZQV22"),
                                        QStringLiteral("XZQV23")};
  return riservate.contains(scelta.trimmed().toUpper());
}

// "XZQVAGENTI0105D_A" gives "XZQVAGENTI0105D", so preview and print share one right; "XZQV6;X"
// gives "XZQV6".
QString ChiaveAccessoScelta(const QString& scelta) {
  const QString s = scelta.toUpper();
  if (s.startsWith(kStampa)) return s.left(kLunghezzaCodiceStampa);
  return s.section(u';', 0, 0);
}

const QList<TSceltaAgenti>& TabellaScelteAgenti() {
  using A = TSceltaAgenti;
  // The first matching line decides, so a code must appear once. Lines without a class are handled
  // by their action alone, and the last number is passed to ApriVistaAgenti as it stands.
  static const QList<TSceltaAgenti> tabella = {
      {"XZQV0", A::Apri, "TFXzqvAgentiViewSincronizzazione", "Sincronizzazione Dati", 3},
      {"XZQV1", A::Apri, "TFXzqvAgentiViewEventiLog", "Analisi Eventi  Sincronizzazioni", 3},
      {"XZQV2", A::Apri, "TFXzqvAgentiViewDispositivi", "Dispositivi", 0},
      {"XZQV3", A::Apri, "TFXzqvAgentiViewDispositiviDatAgg", "Dati Aggiuntivi Dispositivi", 0},
      {"XZQV4", A::Apri, "TFXzqvAgentiViewAgenti", "Agenti", 0},
      {"XZQV5", A::Apri, "TFXzqvAgentiViewManutenzioneRapidaClienti", "Manutenzione rapida clienti", 0},
      {"XZQV6", A::Apri, "TfXzqvAgentiViewClienti", "Clienti", 0},
      {"XZQV7", A::Apri, "TFXzqvAgentiViewMessaggi", "Messaggi", 0},
      {"XZQV8", A::ApriGiriVisita, "TFXzqvAgentiViewGiriVisitaAgenti", "Giri visita agenti", 0},
      {"XZQV9", A::Apri, "TFXzqvAgentiViewGruppiClienti", "Gruppi clienti Tavo Agenti", 0},
      {"XZQV10", A::Apri, "TFXzqvAgentiViewListeArticoli", "Liste Articoli", 0},
      {"XZQV11", A::Apri, "TFXzqvAgentiViewSchemiDocumento", "Schemi documento", 0},
      {"XZQV12", A::Apri, "TFXzqvAgentiViewSostituzioniAgenti", "Sostituzioni agenti", 0},
      {"XZQV13", A::Apri, "TFXzqvAgentiViewAutomezzi", "Automezzi", 0},
      {"XZQV14", A::ApriGiriVisita, "TFXzqvAgentiViewGiriVisita", "Giri Visita", 0},
      {"XZQV15", A::Apri, "TFXzqvAgentiViewTracciatiStampa", "Definizione Tracciati Stampa", 0},
      {"XZQV16", A::Apri, "TFXzqvAgentiViewVendibilitaProdotti", "Gestione Vendibilita Prodotti", 0},
      {"XZQV17", A::Apri, "TFXzqvAgentiViewArtVend", "Associazione Articoli/Vendibilita", 0},
      {"XZQV18", A::Apri, "TFXzqvAgentiViewGeneraImmagini", "Generazione Immagini", 3},
      {"XZQV19", A::Apri, "TFXzqvAgentiViewCreaConcentratore", "Creazione database Concentratore", 3},
      {"XZQV20", A::Configurazione, {}, {}, 0},
      {"XZQV21", A::Apri, "TFXzqvAgentiViewCategorieFV", "Categorie", 0},
      {"XZQV22", A::Servizio, {}, {}, 0},
      {"XZQV23", A::DaImplementare, {}, {}, 0},
      {"XZQV90", A::Apri, "TFPersTavoViewTraduzioniGestione", "Gestione Traduzioni Maschere", 3},
      {"XZQV91", A::Apri, "TFXzqvAgentiViewTipiStampanti", "Tipologie Stampanti", 3},
      {"XZQV92", A::Apri, "TFXzqvAgentiViewKitProdotti", "Gestione Kit/Composizioni", 0},
      {"XZQV100", A::Apri, "TFXzqvAgentiViewDispositiviIELog", "Analisi Log Import / Export", 3},
      {"XZQVAGENTI0105D", A::Stampa, "TFXzqvAgentiViewPAgenti", "Stampa agenti", 3},
      {"XZQVAGENTI0104D", A::Stampa, "TFXzqvAgentiViewPClienti", "Stampa clienti", 3},
      {"XZQVAGENTI0106D", A::Stampa, "TFXzqvAgentiViewPGiriVisitaAgenti", "", 3},
      {"XZQVAGENTI0110D", A::Stampa, "TFXzqvAgentiViewPSchemiDocumento", "Stampa schema documenti", 3},
      {"XZQVAGENTI0111D", A::Stampa, "TFXzqvAgentiViewPMessaggi", "Stampa messaggi", 3},
      {"XZQVAGENTI0112D", A::Stampa, "TFXzqvAgentiViewPSostituzioneAgenti", "Stampa sostituzioni", 3},
  };
  return tabella;
}

TSceltaAgentiHooks& SceltaAgentiHooks() {
  static TSceltaAgentiHooks hooks;
  return hooks;
}

void AzzeraAvvioAgenti() {
  RipristinaModuliAgenti();
  ModuliSceltaCreati() = false;
}

// Checks no general rights itself; that is done in EseguiSceltaModulo, so menu choices should come
// through there.
bool EseguiSceltaAgenti(TFMDIMainBase* form, const QString& sceltaRicevuta) {
  QString scelta = sceltaRicevuta.toUpper();
  // No menu produces these codes; the rewrite matches no line, as it always did.
  if (scelta.startsWith(QLatin1String("SFVB")) || scelta.startsWith(QLatin1String("SFVT")))
    scelta = QStringLiteral("XZQV") + scelta.mid(1);
  // Repeats what the dispatcher has already stored, so that a choice coming straight to this entry
  // is recorded too. On that path nothing here empties it afterwards.
  if (form && !scelta.startsWith(u'_')) form->kUltimaScelta = scelta;

  // Must come before the configuration is read, since it creates the agents module that reads it.
  PrimaScelta();
  // The module configuration, read again at every choice (from the base module's store).
  if (FXzqvAgentiDMAgenti && DMIBase) FXzqvAgentiDMAgenti->LeggeConfigurazione();

  // The synchronisation and its services (XzqvAgentiScelteSincronizzazione.h).
  bool gestita = true;
  // The return value says whether the choice belonged to the synchronisation, and gestita whether
  // it was carried out. A choice it takes never reaches the table, even when the answer is false.
  if (EseguiSceltaSincronizzazione(form, scelta, gestita)) return gestita;

  const TSceltaAgentiHooks& hooks = SceltaAgentiHooks();
  for (const TSceltaAgenti& riga : TabellaScelteAgenti()) {
    const bool stampa = riga.azione == TSceltaAgenti::Stampa;
    // Other choices are compared whole, so "XZQV1" does not catch "XZQV10".
    if (stampa ? scelta.left(kLunghezzaCodiceStampa) != riga.scelta : scelta != riga.scelta) continue;
    switch (riga.azione) {
      case TSceltaAgenti::Apri:
        if (ApriVistaAgenti(riga.classe, riga.modo)) return true;
        break;
      case TSceltaAgenti::ApriGiriVisita:
        // The message counts as handling the choice: with false the user would also be told that
        // the module is missing.
        if (!OpzioneAgentiAttiva(QStringLiteral("FlGestioneGiriVisita"))) {
          Informazione(QStringLiteral("Gestione giri di visita non attiva"));
          return true;
        }
        if (ApriVistaAgenti(riga.classe, riga.modo)) return true;
        break;
      case TSceltaAgenti::Stampa: {
        if (!ApriVistaAgenti(riga.classe, riga.modo)) break;
        // The view is opened first and then found again by its class to receive the flag. If it is
        // not a TXzqvAgentiAnteprima the cast gives null, and the view stays open without one.
        TFormScelta* vista = VistaAgentiApertaScelta(riga.classe);
        ImpostaAnteprima(dynamic_cast<TXzqvAgentiAnteprima*>(vista), scelta);
        return true;
      }
      case TSceltaAgenti::Configurazione:
        // With the hook set, open windows block the choice and the steps below follow once the
        // hook returns. Without it, the choice goes to EseguiSceltaConfigurazione, which needs a
        // window.
        if (hooks.ApriConfigurazioneApplicazione) {
          if (ViewOpenCount(form)) {
            Informazione(QStringLiteral("E' necessario chiudere prima tutte le finestre dell'applicazione!"));
            return true;
          }
          hooks.ApriConfigurazioneApplicazione();
          if (DMIBase) DMIBase->InitDatiDitta(true);
          if (form) form->MDIChildClose();
          return true;
        }
        // The configuration editor (XzqvAgentiViewConfigurazioni.h).
        if (form && EseguiSceltaConfigurazione(form, scelta)) return true;
        break;
      case TSceltaAgenti::Servizio:
        // "XZQV22" is the synchronisation's (above).
        break;
      case TSceltaAgenti::DaImplementare:
        // The dispatcher already refuses this choice to other users; the test here serves calls
        // that come straight to the entry, which get false.
        if (!UtenteCorrente().Admin) break;
        Informazione(QStringLiteral("Da Implementare"));
        return true;
    }
    // A line that matched but could not be carried out, for instance because its view did not
    // open, ends the search with false; later lines are not tried.
    return false;
  }
  return false;
}

void SetEseguiSceltaEntry(TEseguiSceltaEntry entry) { Entry() = std::move(entry); }

extern "C" bool EseguiScelta(TFMDIMainBase* AForm, const char* AScelta) {
  // A null text is read as an empty choice.
  return EseguiSceltaAgenti(AForm, QString::fromUtf8(AScelta ? AScelta : ""));
}

void EseguiSceltaStampa(const QString& radice, bool Anteprima) {
  const QString scelta = radice + (Anteprima ? QLatin1Char('A') : QLatin1Char('S'));
  // Goes through the dispatcher and not straight to the entry, so a print started from a view
  // passes the same rights check as one from the menu. Without a main window nothing happens.
  if (TFMDIMainBase* main = MainWindowBase()) EseguiSceltaModulo(main, QStringLiteral("XZQV"), scelta);
}

void EseguiSceltaModulo(TFMDIMainBase* form, const QString& Modulo, const QString& Scelta) {
  if (!form) return;
  QString modulo = Modulo.toUpper();
  QString scelta = Scelta.toUpper();
  // "_XZQV6" becomes "XZQV6" with module "XZQV", whatever module the caller passed.
  if (scelta.startsWith(u'_')) {
    scelta.remove(0, 1);
    modulo = scelta.left(4);
  }
  const QString codice = ChiaveAccessoScelta(scelta);
  // The check comes before the entry is called, so a refused choice creates no module and opens no
  // view. Administrator services need both the right and the role.
  if (!SceltaAbilitata(codice) || (IsSceltaRiservataAmministratore(codice) && !UtenteCorrente().Admin)) {
    MostraMessaggio(viewsmsg::kAccessoNonConsentito, mtError, {mbOK});
    ChiudiSeNessunaFinestra(form);
    return;
  }
  bool eseguita = true;
  try {
    // It lives inside the try block, so kUltimaScelta is already empty when an exception is shown
    // or the missing module is reported.
    UltimaScelta running(form, scelta);
    // "BNAV" choices pass the rights check but run nothing here; eseguita stays true, so no
    // message follows.
    if (modulo != QLatin1String("BNAV")) {
      if (Entry())
        eseguita = Entry()(form, scelta);
      else
        eseguita = EseguiScelta(form, scelta.toUtf8().constData());
    }
  } catch (const std::exception& e) {
    // The upgrade, a module or a view failed: the choice goes no further.
    form->MostraEccezione(e);
    ChiudiSeNessunaFinestra(form);
    return;
  }
  if (!eseguita) {
    MostraMessaggio(
        QStringLiteral("Il modulo della scelta selezionata (") + modulo + QStringLiteral(") non è presente!"),
        mtInformation, {mbOK});
    ChiudiSeNessunaFinestra(form);
  }
}
