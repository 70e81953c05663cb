#pragma once
// Raw printer output: a dot-matrix print goes to a printer queue as one job
// of bytes the printer reads as they are (its control codes included). The
// queues are the system's CUPS queues; tests put a file printer in their
// place through RawPrinterFactory().

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

class IXRawPrinter {
 public:
  virtual ~IXRawPrinter() = default;
  // Opens the queue of the name; false with the cause.
  virtual bool Apri(const QString& coda, QString& causa) = 0;
  // Starts the one document of the job.
  virtual bool IniziaDocumento(const QString& nome, QString& causa) = 0;
  virtual bool Scrivi(const QByteArray& dati, QString& causa) = 0;
  // Ends the document: the job is queued.
  virtual bool Termina(QString& causa) = 0;
  // Drops the job begun: nothing of it is queued.
  virtual void Annulla() = 0;
  // The device of a queue (its URI), empty when unknown.
  virtual QString Porta(const QString& coda) = 0;
};

// The CUPS queues of the system (libcups; the job is of the raw format).
std::unique_ptr<IXRawPrinter> CreaStampanteCups();

// A printer of the tests: each finished job lands in `Lavori`; it can refuse
// to open or fail a write.
class TXRawPrinterFile : public IXRawPrinter {
 public:
  struct Lavoro {
    QString coda, nome;
    QByteArray dati;
  };
  struct Stato {
    QList<Lavoro> Lavori;
    bool RifiutaApertura = false;
    int ScrittureConsentite = -1;  // writes that succeed before one fails; -1 all
    QString Porta;
  };
  explicit TXRawPrinterFile(std::shared_ptr<Stato> stato) : stato_(std::move(stato)) {}
  bool Apri(const QString& coda, QString& causa) override;
  bool IniziaDocumento(const QString& nome, QString& causa) override;
  bool Scrivi(const QByteArray& dati, QString& causa) override;
  bool Termina(QString& causa) override;
  void Annulla() override;
  QString Porta(const QString& coda) override;

 private:
  std::shared_ptr<Stato> stato_;
  Lavoro corrente_;
  bool aperto_ = false;
  int scritture_ = 0;
};

// Makes the printer a raw print goes through (CUPS unless replaced).
std::function<std::unique_ptr<IXRawPrinter>()>& RawPrinterFactory();

// The printer the dot-matrix prints go to: the print dialog's last choice,
// else the system's default printer.
QString StampanteAghiCorrente();
void SetStampanteAghiCorrente(const QString& nome);

// Sends the lines to the printer as one raw job named "ZT4Document", each
// line followed by CR LF. A printer that cannot be opened or a write that
// fails raises "Impossibile inviare la stampa alla stampante <nome>: <causa>";
// a failed write cancels the job, so no half document is queued.
void StampaRaw(const QList<QByteArray>& righe, const QString& stampante);

// The device URI of a printer queue, empty when unknown.
QString PortaStampante(const QString& nome);
