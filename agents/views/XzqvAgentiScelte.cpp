#include "agents/views/XzqvAgentiScelte.h"

#include "agents/views/XzqvAgentiScelteSincronizzazione.h"
#include "agents/views/XzqvAgentiViewConfigurazioni.h"

#include "framework/shell/KMessages.h"
#include "framework/shell/KUTFunctions.h"
#include "framework/shell/MdiMainBase.h"

#include <set>

namespace {

TEseguiSceltaEntry& Entry() {
  static TEseguiSceltaEntry entry;
  return entry;
}

// Empties kUltimaScelta however the choice ends.
class UltimaScelta {
 public:
  UltimaScelta(TFMDIMainBase* form, const QString& scelta) : form_(form) { form_->kUltimaScelta = scelta; }
  ~UltimaScelta() { form_->kUltimaScelta.clear(); }

 private:
  TFMDIMainBase* form_;
};

void ChiudiSeNessunaFinestra(TFMDIMainBase* form) {
  if (form->MDIChildCount() == 0) form->MDIChildClose();
}

}  // namespace

bool IsSceltaAgenti(const QString& scelta) {
  static const std::set<int> numbers = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                                        15, 16, 17, 18, 19, 20, 21, 22, 23, 90, 91, 92, 100};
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

bool EseguiSceltaAgenti(TFMDIMainBase* form, const QString& scelta) {
  if (!IsSceltaAgenti(scelta)) return false;
  PreparaModuliAgenti();
  // The synchronisation views (XzqvAgentiScelteSincronizzazione.h).
  bool gestita = true;
  if (EseguiSceltaSincronizzazione(form, scelta, gestita)) return gestita;
  // The configuration editor (XzqvAgentiViewConfigurazioni.h).
  if (EseguiSceltaConfigurazione(form, scelta)) return true;
  return true;
}

void SetEseguiSceltaEntry(TEseguiSceltaEntry entry) { Entry() = std::move(entry); }

extern "C" bool EseguiScelta(TFMDIMainBase* AForm, const char* AScelta) {
  return EseguiSceltaAgenti(AForm, QString::fromUtf8(AScelta ? AScelta : ""));
}

void EseguiSceltaModulo(TFMDIMainBase* form, const QString& Modulo, const QString& Scelta) {
  if (!form) return;
  QString modulo = Modulo.toUpper();
  QString scelta = Scelta.toUpper();
  if (scelta.startsWith(u'_')) {
    scelta.remove(0, 1);
    modulo = scelta.left(4);
  }
  const QString codice = scelta.section(u';', 0, 0);
  if (!SceltaAbilitata(codice) || (IsSceltaRiservataAmministratore(codice) && !UtenteCorrente().Admin)) {
    MostraMessaggio(QStringLiteral("Accesso non consentito al programma!"), mtError, {mbOK});
    ChiudiSeNessunaFinestra(form);
    return;
  }
  bool eseguita = true;
  {
    UltimaScelta running(form, scelta);
    if (modulo != QLatin1String("BNAV")) {
      if (Entry())
        eseguita = Entry()(form, scelta);
      else
        eseguita = EseguiScelta(form, scelta.toUtf8().constData());
    }
  }
  if (!eseguita) {
    MostraMessaggio(QStringLiteral("Il modulo della scelta selezionata (") + modulo + QStringLiteral(") non è presente!"),
                    mtInformation, {mbOK});
    ChiudiSeNessunaFinestra(form);
  }
}
