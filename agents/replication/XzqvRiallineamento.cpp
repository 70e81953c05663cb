/*
 * Realigns devices between a company database and the concentrator. The C entry gives null
 * pointers their defaults and turns whatever escapes into a count; the C++ entry builds one
 * replica module, loads the configuration into one TInfoDispositivo and hands that to the module
 * for each device in turn. A device is reserved, logged, received, imported, sent its data and
 * released, and then its outcome is written to the log. Messages and counters pile up in the
 * shared TInfoDispositivo, so a device's outcome is judged by what they gained since its start. A
 * busy device ends the loop, other failures do not.
 */
#include "agents/replication/XzqvRiallineamento.h"

#include "agents/replication/ReplicaConfig.h"
#include "agents/replication/ReplicationMessages.h"
#include "agents/replication/TavoDBFunzioni.h"
#include "agents/replication/XzqvAgentiDMReplica.h"
#include "framework/data/XErrors.h"
#include "framework/shell/KMessages.h"

#include <QDir>
#include <QProgressBar>
#include <QSqlQuery>
#include <memory>

namespace {

// Built at the first call, so it can be set from start-up code whatever the order in which static
// objects are constructed. RiallineaDatiConcentratore reads it when it creates the module; a hook
// set later waits for the next run.
TFXzqvAgentiDMReplica::PuntoDiPausa& defaultPause() {
  static TFXzqvAgentiDMReplica::PuntoDiPausa hook;
  return hook;
}

// Moves on from the bar's present value, so each stage adds its own share without knowing the
// others.
void advance(TInfoDispositivo& info, qsizetype steps) {
  if (info.ProgressBar && steps > 0) info.ProgressBar->setValue(info.ProgressBar->value() + int(steps));
}

// Releases the device on every way out of its realignment.
class DeviceRelease {
 public:
  // Create it only after Prenota has succeeded: the destructor releases the device without asking
  // who reserved it. The module is held by reference and must outlive this object.
  DeviceRelease(TFXzqvAgentiDMReplica& m, QString device) : m_(m), device_(std::move(device)) {}
  // A destructor raises nothing: a reservation a failed release leaves
  // behind is taken over once its session has gone.
  ~DeviceRelease() {
    IgnoraErrori([&] { m_.Rilascia(device_); });
  }
  // A copy would release the same device a second time, the first of them while the realignment is
  // still under way.
  DeviceRelease(const DeviceRelease&) = delete;
  DeviceRelease& operator=(const DeviceRelease&) = delete;

 private:
  TFXzqvAgentiDMReplica& m_;
  QString device_;
};

}  // namespace

// One foreign line is enough for false, and so is text with only blank lines, since esiti is then
// never set. Splitting at \n leaves the \r of a Windows line end, which trimmed() removes:
// "\r\nGenerato ordine 7\r\n" gives two blank lines and one result, hence true.
bool TFXzqvAgentiDMReplica::SoloEsitiImportazione(const QString& testo) {
  // The import's own lines for what it made: "Generato ordine <OC-15> da ordine <0/15>",
  // "Generata Richiesta Reintegro ...". Any other line is something to look at.
  bool esiti = false;
  for (const QString& riga : testo.split(QLatin1Char('\n'))) {
    const QString r = riga.trimmed();
    if (r.isEmpty()) continue;
    if (!r.startsWith(QStringLiteral("Generato ")) && !r.startsWith(QStringLiteral("Generata "))) return false;
    esiti = true;
  }
  return esiti;
}

void TFXzqvAgentiDMReplica::SetPuntoDiPausaPredefinito(PuntoDiPausa hook) { defaultPause() = std::move(hook); }

// Line ends are first brought down to \n and then up to \r\n, so one that is already \r\n does not
// become \r\r\n: "a\r\nb\nc" gives "\r\na\r\nb\r\nc". Empty input stays empty, which the caller
// reads as "no messages".
QString TFXzqvAgentiDMReplica::LeggiSegnalazioniImportazione(const QString& raccolte) {
  if (raccolte.isEmpty()) return {};
  QString text = raccolte;
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return QStringLiteral("\r\n") + text;
}

// Removes the FVClienti rows whose customer or destination is gone. A row with a destination is
// checked against Destinazioni, one with destination 0 against Clienti. Each table is looked for
// first: where it is missing there is nothing to compare with, and its rows stay.
void TFXzqvAgentiDMReplica::PuliziaOrfaniQuery() {
  TXDatabase& z = *dbZT4_;
  // Written for the ERP tables as this installation has them: destinations
  // keyed by customer kind, code and number; customers by kind and code, by
  // account code alone, or by a customer code.
  if (TFTavoDMDBFunzioni::TestEsistenzaOggettoDB(z, 0, QStringLiteral("Destinazioni"))) {
    z.ExecSQL(
        QStringLiteral("DELETE FROM FVClienti WHERE IdDestinazione <> 0 AND NOT EXISTS ( SELECT 1 FROM Destinazioni D "
                       "WHERE D.IdContoTp = 'CL' AND D.IdConto = FVClienti.IdConto "
                       "AND D.IdDestinazione = FVClienti.IdDestinazione )"));
  }
  if (!TFTavoDMDBFunzioni::TestEsistenzaOggettoDB(z, 0, QStringLiteral("Clienti"))) return;
  if (TFTavoDMDBFunzioni::TestEsistenzaColonna(z, QStringLiteral("Clienti"), QStringLiteral("IdConto"))) {
    // With the kind column, an account of another kind with the same IdConto does not keep a
    // customer row alive. Without it the %1 below becomes empty and the WHERE is still valid.
    const bool conTipo =
        TFTavoDMDBFunzioni::TestEsistenzaColonna(z, QStringLiteral("Clienti"), QStringLiteral("IdContoTp"));
    z.ExecSQL(QStringLiteral("DELETE FROM FVClienti WHERE IdDestinazione = 0 AND NOT EXISTS ( SELECT 1 FROM Clienti C "
                             "WHERE %1C.IdConto = FVClienti.IdConto )")
                  .arg(conTipo ? QStringLiteral("C.IdContoTp = 'CL' AND ") : QString()));
  } else {
    z.ExecSQL(
        QStringLiteral("DELETE FROM FVClienti WHERE IdDestinazione = 0 AND NOT EXISTS ( SELECT 1 FROM Clienti C "
                       "WHERE C.IdCliente = FVClienti.IdConto )"));
  }
}

void TFXzqvAgentiDMReplica::RiallineaDispositivo(TInfoDispositivo& info, const TXzqvImportaDatiFn& importa) {
  // The counters and the message list already hold what earlier devices left. With NErrori at 2 on
  // entry and still 2 at the end, this device counts as updated although the run has errors.
  const int errori0 = info.NErrori;
  const int warning0 = info.NWarning;
  const qsizetype righe0 = info.Info ? info.Info->size() : 0;
  const QString& id = info.IdDispositivo;

  // Read once, before the reservation; it decides both whether a total sending is refused and
  // whether the reception runs at all.
  const int pendenti = dbConcentratore_
                           ->ScalarValue(QStringLiteral("SELECT COUNT(*) FROM FVCDispositivi WHERE "
                                                        "FlDatiDispositivoModificati=1 and IdDispositivo=:Id"),
                                         {{QStringLiteral("Id"), id}})
                           .toInt();
  QString orfani;
  // A failed cleanup does not stop the device, but it was counted after errori0 was taken, so the
  // outcome will be 3.
  if (!dbZT4_->RunIgnoringErrors([&] { PuliziaOrfaniQuery(); }, &orfani)) AggiungiSegnalazione(info, ttsErrore, orfani);

  // Leaves before Prenota and NewLogExport, so there is no reservation to release and no transfer
  // entry to close.
  if (info.InvioTotale && pendenti > 0) {
    AggiungiSegnalazione(info, ttsErrore, QString::fromUtf8(replicamsg::kInvioTotaleConPendenti));
    return;
  }

  try {
    Prenota(id);
  } catch (const XException& e) {
    // The type is what matters to the caller: its loop reports other exceptions and goes on to the
    // next device, but lets this one end the run.
    throw EXDispositivoOccupato(e.Message());
  }
  int kTrasferimento = -1;
  {
    // The inner block ends the reservation before the outcome is logged, also when the throw below
    // leaves it early.
    DeviceRelease release(*this, id);
    kTrasferimento = NewLogExport(info);
    if (kTrasferimento < 0) {
      throw XException(QStringLiteral("Dispositivo ") + id +
                       QStringLiteral(": impossibile registrare il trasferimento nel log del concentratore."));
    }
    // Stays true when nothing was pending, so the import and the sending still run. After a failed
    // reception both are skipped.
    bool ricevuto = true;
    if (pendenti > 0) {
      try {
        RiceviDatiDispositivo(info);
      } catch (const std::exception& e) {
        ricevuto = false;
        AggiungiSegnalazione(info, ttsErrore, MessaggioDi(e));
        // The progress bar skips what this device no longer does.
        advance(info, info.ListaTabIn.size() + info.ListaTabOut.size());
      }
    } else {
      advance(info, info.ListaTabIn.size());
    }
    if (ricevuto) {
      try {
        if (importa) {
          CambiaTestoEtichetta(info, QStringLiteral("Riallineamento Gestionale: Dispositivo ") + id +
                                         QStringLiteral(" - Importazione documenti "));
          bool ok = false;
          QString testo;
          {
            // The text has to be read while the collection is still in place, and the block closes
            // it before anything is reported. If the import raises, the collected text is not read
            // and only the exception's message is reported.
            ScopedMessageCollection collecting;
            ok = importa(id, info.IdAgente, info.DataElaborazione, info.FlRiallineamentoAutomatico);
            testo = LeggiSegnalazioniImportazione(collecting.Text());
          }
          // What the import generated is reported, not a warning: a clean import stays "aggiornato con successo".
          if (ok && !testo.isEmpty())
            AggiungiSegnalazione(info, SoloEsitiImportazione(testo) ? ttsNessuna : ttsWarning, testo);
          // An import that returns false counts an error even without text, and the sending below
          // still follows; one that raises skips the sending.
          if (!ok) AggiungiSegnalazione(info, ttsErrore, testo);
        }
        if (!info.SoloRicezione) InviaDatiDispositivo(info);
      } catch (const std::exception& e) {
        AggiungiSegnalazione(info, ttsErrore, MessaggioDi(e));
      }
    }
  }

  // 1 is updated, 2 updated with warnings, 3 with errors; errors win over warnings.
  int esito = 1;
  QString riga = replicamsg::DispositivoAggiornato(id);
  if (info.NErrori > errori0) {
    esito = 3;
    riga = replicamsg::DispositivoConErrori(id);
  } else if (info.NWarning > warning0) {
    esito = 2;
    riga = replicamsg::DispositivoConSegnalazioni(id);
  }
  QString nota;
  if (info.Info) {
    info.Info->append(riga);
    // Takes only the lines added since entry, the closing one included: with righe0 at 5 and 8
    // lines now, the last three.
    nota = info.Info->mid(righe0).join(QStringLiteral("\r\n"));
  }
  while (nota.startsWith(QLatin1Char('\r')) || nota.startsWith(QLatin1Char('\n'))) nota.remove(0, 1);
  SetEsitoLogExport(kTrasferimento, esito, nota);
}

bool RiallineaDatiConcentratore(TXDatabase& ditta, const QString& cartellaCustom, const QString& codiceDitta,
                                const QString& dispositivo, const QDateTime& dataElaborazione, bool invioTotale,
                                bool invioProtocolli, bool soloRicezione, bool eseguiSP, QStringList& lines,
                                int& nErrori, int& nWarning, QProgressBar* progressBar, QLabel* etichetta,
                                const TXzqvImportaDati& importa, bool automatico) {
  nErrori = 0;
  nWarning = 0;
  TInfoDispositivo info;
  info.InvioTotale = invioTotale;
  info.InvioProtocolli = invioProtocolli;
  info.SoloRicezione = soloRicezione;
  info.Info = &lines;
  info.ProgressBar = progressBar;
  info.Etichetta = etichetta;
  info.DataElaborazione = dataElaborazione;
  info.FlRiallineamentoAutomatico = automatico;

  std::unique_ptr<TFXzqvAgentiDMReplica> m;
  try {
    m = std::make_unique<TFXzqvAgentiDMReplica>();
    if (defaultPause()) m->SetPuntoDiPausa(defaultPause());
    m->CambiaTestoEtichetta(info, QStringLiteral("Inizializzazione"));
    m->SetCartellaCustom(cartellaCustom);
    m->InitDB(ditta);

    TXReplicaConfig cfg;
    cfg.Carica(TXReplicaConfig::TrovaFile(cartellaCustom, codiceDitta), soloRicezione, eseguiSP);
    info.ListaTabIn = cfg.ListaTabIn;
    info.ListaTabOut = cfg.ListaTabOut;
    info.TabDispositivi = cfg.TabDispositivi;
    info.TabConfigWS = cfg.TabConfigWS;
    info.TabConfig = cfg.TabConfig;
    info.ListaSP = cfg.ListaSP;

    // "C:\Dati" becomes "C:/Dati/", and the folder is created along with any missing parents. An
    // empty option stays empty and creates nothing.
    QString cartella = m->LeggiOpzioneSFVB(QStringLiteral("CartellaDati"));
    if (!cartella.isEmpty()) {
      cartella.replace(QLatin1Char('\\'), QLatin1Char('/'));
      if (!cartella.endsWith(QLatin1Char('/'))) cartella += QLatin1Char('/');
      QDir().mkpath(cartella);
    }
    info.CartellaDati = cartella;

    const QList<TXDispositivoDaAllineare> dispositivi = m->LeggiDispositivi(dispositivo);
    // Before anything goes out: the concentrator gets passwords only as hashes.
    m->AggiornaHashPasswordDispositivi(dispositivi);
    if (dispositivi.isEmpty()) {
      m->AggiungiSegnalazione(info, ttsWarning, QStringLiteral("Nessun dispositivo da aggiornare!"));
    } else {
      if (progressBar) {
        // With 3 tables in, 5 out and 2 device tables, a device is worth 10 steps and four devices
        // 40. Unless the run only receives, one more share of 10 and one step per ListaSP entry
        // are added.
        const qsizetype perDevice = info.ListaTabIn.size() + info.ListaTabOut.size() + info.TabDispositivi.size();
        qsizetype max = perDevice * dispositivi.size();
        if (!soloRicezione) max += perDevice + info.ListaSP.size();
        progressBar->setMaximum(int(max));
        progressBar->setValue(0);
      }
      if (!soloRicezione) {
        m->EliminaDatiDispositiviObsoleti(info);
        m->EseguiSPZT4(info);
      }
      for (const TXDispositivoDaAllineare& d : dispositivi) {
        if (!m->ValidaUtilizzoDispositivo(d.FlUtilizzo)) continue;
        // Only the device's own fields change from one round to the next; counters, messages and
        // table lists carry over.
        info.IdDispositivo = d.IdDispositivo;
        info.DescrizioneDispositivo = d.DsDispositivo;
        info.IdAgente = d.IdAgente;
        info.IdListaArticoli = d.IdListaArticoli;
        info.FlTipoGestione = d.FlTipoGestione;
        try {
          m->RiallineaDispositivo(info, importa);
        } catch (const EXDispositivoOccupato&) {
          // The devices after a busy one are not tried, and the configuration update after the
          // loop is not reached.
          throw;
        } catch (const std::exception& e) {
          m->AggiungiSegnalazione(info, ttsErrore, MessaggioDi(e));
        }
        m->UpdateLogImportExport(0, d.IdDispositivo, QStringLiteral("Riallineamento dati zt4 -> concentratore"));
      }
      if (!soloRicezione) m->AggiornaConfigurazioneConcentratore(info);
    }
  } catch (const std::exception& e) {
    // Without a module its own construction failed, so the error is counted and listed by hand.
    if (m) {
      m->AggiungiSegnalazione(info, ttsErrore, MessaggioDi(e));
    } else {
      ++info.NErrori;
      lines.append(MessaggioDi(e));
    }
  }
  m.reset();
  nErrori = info.NErrori;
  nWarning = info.NWarning;
  return nErrori == 0;
}

// Null strings become empty, a null date the current time, a null importa an empty function that
// skips the import, and a null info a local list that is dropped. Only the company connection is
// required.
extern "C" bool XzqvAgentiRiallineaDatiConcentratore(TXDatabase* ditta, const QString* cartellaCustom,
                                                     const QString* codiceDitta, const QString* dispositivo,
                                                     const QDateTime* dataElaborazione, bool invioTotale,
                                                     bool invioProtocolli, bool soloRicezione, bool eseguiSP,
                                                     QStringList* info, int* nErrori, int* nWarning,
                                                     QProgressBar* progressBar, QLabel* etichetta,
                                                     const TXzqvImportaDati* importa, bool automatico) {
  // Nothing may leave a C entry as an exception.
  QStringList own;
  // Kept in locals so that the caller's pointers may be null; they are copied out at the end on
  // every path.
  int errori = 0;
  int warning = 0;
  bool ok = false;
  try {
    if (!ditta) throw XException(QStringLiteral("Connessione alla ditta non indicata."));
    ok = RiallineaDatiConcentratore(*ditta, cartellaCustom ? *cartellaCustom : QString(),
                                    codiceDitta ? *codiceDitta : QString(), dispositivo ? *dispositivo : QString(),
                                    dataElaborazione ? *dataElaborazione : QDateTime::currentDateTime(), invioTotale,
                                    invioProtocolli, soloRicezione, eseguiSP, info ? *info : own, errori, warning,
                                    progressBar, etichetta, importa ? *importa : TXzqvImportaDati(), automatico);
  } catch (const std::exception& e) {
    ++errori;
    (info ? *info : own).append(MessaggioDi(e));
    ok = false;
  } catch (...) {
    ++errori;
    ok = false;
  }
  if (nErrori) *nErrori = errori;
  if (nWarning) *nWarning = warning;
  return ok;
}
