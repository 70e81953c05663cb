/*
 * Sends lines of bytes to a printer queue as one raw job and turns a failure into an exception
 * carrying its cause. StampaRaw takes a new printer from the factory for each print and drives it
 * in a fixed order: open, start the document, write line by line, finish. The CUPS printer
 * forwards these steps to the print system, while the file printer gathers the bytes in a state
 * shared with whoever made it. The chosen printer name is kept for the life of the process.
 */
#include "framework/printing/XRawPrinter.h"

#include "framework/data/XErrors.h"

#include <QPrinterInfo>
#include <cups/cups.h>

namespace {

class TXRawPrinterCups : public IXRawPrinter {
 public:
  // A job created but neither finished nor cancelled is cancelled here, so an early exit leaves no
  // open job in the queue.
  ~TXRawPrinterCups() override {
    if (job_ > 0 && !finito_) Annulla();
    if (dest_) cupsFreeDests(1, dest_);
  }
  bool Apri(const QString& coda, QString& causa) override {
    coda_ = coda.toUtf8();
    dest_ = cupsGetNamedDest(CUPS_HTTP_DEFAULT, coda_.isEmpty() ? nullptr : coda_.constData(), nullptr);
    if (!dest_) return fallito(causa, QStringLiteral("stampante non trovata"));
    // An empty name opened the default queue; the later calls need its real name.
    coda_ = dest_->name;
    return true;
  }
  bool IniziaDocumento(const QString& nome, QString& causa) override {
    const QByteArray titolo = nome.toUtf8();
    job_ = cupsCreateJob(CUPS_HTTP_DEFAULT, coda_.constData(), titolo.constData(), 0, nullptr);
    if (job_ <= 0) return fallito(causa, QStringLiteral("lavoro di stampa non creato"));
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, coda_.constData(), job_, titolo.constData(), CUPS_FORMAT_RAW, 1) !=
        HTTP_STATUS_CONTINUE)
      return fallito(causa, QStringLiteral("documento non avviato"));
    return true;
  }
  bool Scrivi(const QByteArray& dati, QString& causa) override {
    if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, dati.constData(), size_t(dati.size())) != HTTP_STATUS_CONTINUE)
      return fallito(causa, QStringLiteral("scrittura non riuscita"));
    return true;
  }
  bool Termina(QString& causa) override {
    // The IPP success codes run up to this one, so a success with remarks still counts as
    // accepted.
    if (cupsFinishDocument(CUPS_HTTP_DEFAULT, coda_.constData()) > IPP_STATUS_OK_EVENTS_COMPLETE)
      return fallito(causa, QStringLiteral("documento non accettato"));
    finito_ = true;
    return true;
  }
  void Annulla() override {
    // The check matters because CUPS reads job 0 as the current job, not as none.
    if (job_ > 0) cupsCancelJob2(CUPS_HTTP_DEFAULT, coda_.constData(), job_, 1);
    finito_ = true;
  }
  QString Porta(const QString& coda) override {
    const QByteArray nome = coda.toUtf8();
    cups_dest_t* d = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nome.constData(), nullptr);
    if (!d) return {};
    const char* uri = cupsGetOption("device-uri", d->num_options, d->options);
    // The URI belongs to the destination's options, so it is copied before they are freed.
    const QString porta = uri ? QString::fromUtf8(uri) : QString();
    cupsFreeDests(1, d);
    return porta;
  }

 private:
  // Always answers false, so a failing step can return it directly; the CUPS text is added in
  // brackets when there is one.
  static bool fallito(QString& causa, const QString& cosa) {
    const char* testo = cupsLastErrorString();
    causa = testo && *testo ? cosa + QStringLiteral(" (") + QString::fromUtf8(testo) + QLatin1Char(')') : cosa;
    return false;
  }
  QByteArray coda_;
  cups_dest_t* dest_ = nullptr;
  int job_ = 0;
  bool finito_ = false;
};

QString& stampanteCorrente() {
  static QString nome;
  return nome;
}

}  // namespace

std::unique_ptr<IXRawPrinter> CreaStampanteCups() { return std::make_unique<TXRawPrinterCups>(); }

bool TXRawPrinterFile::Apri(const QString& coda, QString& causa) {
  if (stato_->RifiutaApertura) {
    causa = QStringLiteral("stampante non trovata");
    return false;
  }
  corrente_ = Lavoro{coda, {}, {}};
  aperto_ = true;
  return true;
}

bool TXRawPrinterFile::IniziaDocumento(const QString& nome, QString&) {
  corrente_.nome = nome;
  return true;
}

bool TXRawPrinterFile::Scrivi(const QByteArray& dati, QString& causa) {
  // With 2 writes allowed, the third fails; Apri does not reset the count.
  if (stato_->ScrittureConsentite >= 0 && scritture_ >= stato_->ScrittureConsentite) {
    causa = QStringLiteral("scrittura non riuscita");
    return false;
  }
  ++scritture_;
  corrente_.dati += dati;
  return true;
}

bool TXRawPrinterFile::Termina(QString&) {
  // After Annulla or a first Termina nothing is open, so no job is added.
  if (aperto_) stato_->Lavori.append(corrente_);
  aperto_ = false;
  return true;
}

void TXRawPrinterFile::Annulla() {
  aperto_ = false;
  corrente_ = Lavoro{};
}

QString TXRawPrinterFile::Porta(const QString&) { return stato_->Porta; }

std::function<std::unique_ptr<IXRawPrinter>()>& RawPrinterFactory() {
  static std::function<std::unique_ptr<IXRawPrinter>()> factory = [] { return CreaStampanteCups(); };
  return factory;
}

QString StampanteAghiCorrente() {
  if (!stampanteCorrente().isEmpty()) return stampanteCorrente();
  return QPrinterInfo::defaultPrinterName();
}

void SetStampanteAghiCorrente(const QString& nome) { stampanteCorrente() = nome; }

void StampaRaw(const QList<QByteArray>& righe, const QString& stampante) {
  std::unique_ptr<IXRawPrinter> p = RawPrinterFactory()();
  QString causa;
  // Reads the cause when called, so it reports the step that has just failed.
  const auto errore = [&] {
    return XException(QStringLiteral("Impossibile inviare la stampa alla stampante %1: %2")
                          .arg(stampante.isEmpty() ? QStringLiteral("(nessuna)") : stampante, causa));
  };
  // No job exists yet, so there is nothing to cancel.
  if (!p->Apri(stampante, causa)) throw errore();
  if (!p->IniziaDocumento(QStringLiteral("ZT4Document"), causa)) {
    p->Annulla();
    throw errore();
  }
  for (const QByteArray& riga : righe) {
    if (!p->Scrivi(riga + "\r\n", causa)) {
      p->Annulla();
      throw errore();
    }
  }
  if (!p->Termina(causa)) {
    p->Annulla();
    throw errore();
  }
}

QString PortaStampante(const QString& nome) { return RawPrinterFactory()()->Porta(nome); }
