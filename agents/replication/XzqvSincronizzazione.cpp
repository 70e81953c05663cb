/*
 * Drives a manual realignment of agents' devices from a company database and reports its outcome.
 * CaricaDispositivi fills an in-memory table of devices, whose three ticks are set for all rows by
 * Seleziona or kept consistent on one row by SpuntaCliccata. Esegui then reserves the company,
 * calls the Riallineamento function for each ticked device, releases the reservation, logs the run
 * and starts the prints. The memo list gathers messages through the whole run, and the numeric
 * result is 0 on success or 2 on failure. Printing goes through a TXStampeSincronizzazione object,
 * here an adapter over the agents' global data module.
 */
#include "agents/replication/XzqvSincronizzazione.h"

#include "agents/replication/EventiSospesi.h"
#include "agents/replication/XzqvAgentiDMAgenti.h"
#include "erp/base/DMI_BBas.h"
#include "framework/config/ConfigOptionReader.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFieldReads.h"
#include "framework/data/XFields.h"
#include "framework/shell/KMessages.h"

#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QSqlQuery>

namespace {

// Forwards the print steps to the global agents' module. The pointer is tested at each call, so
// without the module the forwarding methods do nothing and the summary is empty.
class StampeAgenti : public TXStampeSincronizzazione {
 public:
  void Apri() override {
    if (FXzqvAgentiDMAgenti) FXzqvAgentiDMAgenti->AproTabelleStampa();
  }
  void Chiudi() override {
    if (FXzqvAgentiDMAgenti) FXzqvAgentiDMAgenti->ChiudoTabelleStampa();
  }
  void Stampe(bool automatico) override {
    if (FXzqvAgentiDMAgenti) FXzqvAgentiDMAgenti->StampeChiusura(automatico);
  }
  // Writes the global configuration rather than a member of this object, so the switches stay set
  // after the run. It works even when the agents' module is absent.
  void ImpostaStampe(bool incassi, bool clientiNuovi, bool documenti) override {
    SFVB51_Config.FlStampaIncassi = incassi ? 1 : 0;
    SFVB51_Config.FlStampaClientiNuovi = clientiNuovi ? 1 : 0;
    SFVB51_Config.FlStampaElencoDocumenti = documenti ? 1 : 0;
  }
  // Builds one text line per imported document, new customer and collection, in that order. An
  // empty list means there is no agents' module; a module with nothing imported gives a single
  // explicit line instead.
  QStringList Riepilogo() override {
    QStringList righe;
    if (!FXzqvAgentiDMAgenti) return righe;
    TFXzqvAgentiDMAgenti& m = *FXzqvAgentiDMAgenti;
    const auto t = [](TDataSet* d, const char* campo) { return TestoCampoObbligatorio(d, campo); };
    const auto importo = [](TDataSet* d, const char* campo) {
      return XFormatFloat(QStringLiteral("#,0.00"), d->FieldByName(QString::fromLatin1(campo))->AsFloat());
    };
    const auto scorri = [](TXCustomClientDataSet* d, const std::function<void()>& riga) {
      // A list that was never created or opened counts as empty, so one missing list does not stop
      // the summary of the others.
      if (!d || !d->Active()) return;
      for (d->First(); !d->Eof(); d->Next()) riga();
      // Puts the cursor back on the first row, since these datasets belong to the module and are
      // not private copies.
      d->First();
    };
    TXCustomClientDataSet* doc = m.ElencoDocumentiFDM;
    // The company's numbers, as the office finds the document; the device's beside them.
    const auto gestionale = [&](const char* campo, const char* dispositivo) {
      // The fallback works field by field: an absent or null company value is replaced by the
      // device's value for that part alone.
      TXField* f = doc->FindField(QString::fromLatin1(campo));
      return f && !f->IsNull() ? f->AsString() : t(doc, dispositivo);
    };
    scorri(doc, [&] {
      QString riga = QStringLiteral("%1 %2/%3/%4")
                         .arg(t(doc, "DsTipoDocumento").trimmed(), gestionale("AnnoGestionale", "Anno"),
                              gestionale("SerieGestionale", "Serie"), t(doc, "Numero"));
      // The device's own numbering is added only when a device number is present. For example,
      // company year 2024, series A, Numero 120, with device year 2024, series B, number 7, reads
      // "2024/A/120 (dispositivo 2024/B/7)".
      if (TXField* n = doc->FindField(QStringLiteral("NumeroDispositivo")); n && !n->IsNull())
        riga += QStringLiteral(" (dispositivo %1/%2/%3)").arg(t(doc, "Anno"), t(doc, "Serie"), n->AsString());
      // Here arg applies to the new literal alone, before the concatenation, so a percent sign
      // already inside riga is not taken as a placeholder.
      righe << riga + QStringLiteral(" %1 %2 %3")
                          .arg(t(doc, "IdCliente"), t(doc, "RagioneSociale"), importo(doc, "TotDocumento"));
    });
    TXCustomClientDataSet* cli = m.ElencoClientiNuoviFDM;
    scorri(cli,
           [&] { righe << QStringLiteral("Cliente nuovo %1 %2").arg(t(cli, "IdConto"), t(cli, "RagioneSociale")); });
    // The collections' list opens with a placeholder row of nothing collected.
    TXCustomClientDataSet* inc = m.cdsTavoIncassi;
    scorri(inc, [&] {
      if (inc->FieldByName(QStringLiteral("Incasso"))->AsFloat() == 0) return;
      righe << QStringLiteral("Incasso %1 %2 %3")
                   .arg(t(inc, "IdCLiente"), t(inc, "NumDocumento"), importo(inc, "Incasso"));
    });
    if (righe.isEmpty()) return {QStringLiteral("Nessun elemento importato.")};
    righe.prepend(QStringLiteral("Elementi importati:"));
    return righe;
  }
};

}  // namespace

// Works out the new state of the three selection buttons from the old one. Receive-only and total
// exclude each other, and turning either on also selects the rows. With receive-only on, pressing
// Totale gives selected, not receive-only, total; pressing it again clears all three.
TFlagSelezione PremiSelezione(TFlagSelezione f, TPulsanteSelezione pulsante) {
  switch (pulsante) {
    case TPulsanteSelezione::Seleziona: return {!f.FlSeleziona, false, false};
    case TPulsanteSelezione::SoloRicezione: {
      const bool ricezione = !f.FlRicezione;
      return {ricezione, ricezione, false};
    }
    case TPulsanteSelezione::Totale: {
      const bool totale = !f.FlTotale;
      return {totale, false, totale};
    }
  }
  return f;
}

// Restores the rules of one row after a click: receive-only and total cannot both stay on, and the
// one just clicked wins. Either of them forces the selection tick, so unticking the selection of a
// receive-only row ticks it again. With both on and receive-only clicked, the result is selected,
// receive-only, not total.
TSpunteRiga SpuntaRiga(TSpunteRiga r, bool cliccataSoloRicezione) {
  if (r.SoloRicezione && r.InvioTotale) {
    if (cliccataSoloRicezione)
      r.InvioTotale = false;
    else
      r.SoloRicezione = false;
  }
  if (r.SoloRicezione || r.InvioTotale) r.Selezionato = true;
  return r;
}

std::unique_ptr<TXStampeSincronizzazione> StampeSincronizzazioneAgenti() { return std::make_unique<StampeAgenti>(); }

// Keeps a reference to the company database, which must therefore outlive this object. Nothing is
// opened here: the datasets are only configured, and ApriParametri and CaricaDispositivi open
// them.
TXzqvSincronizzazione::TXzqvSincronizzazione(TXDatabase& ditta, QString cartellaCustom, QString codiceDitta)
    : Riallineamento(RiallineamentoConcentratore()),
      Stampe(StampeSincronizzazioneAgenti()),
      ditta_(ditta),
      cartellaCustom_(std::move(cartellaCustom)),
      codiceDitta_(std::move(codiceDitta)) {
  tPars.SetName(QStringLiteral("tPars"));
  tPars.SetDatabase(&ditta_);
  tPars.SetTableName(QStringLiteral("TavoViewSincronizzazione"));
  DispositiviFDMT.SetName(QStringLiteral("DispositiviFDMT"));
  auto& d = DispositiviFDMT.FieldDefs();
  d.Add(QStringLiteral("IdDispositivo"), ftWideString, 10);
  d.Add(QStringLiteral("DsDispositivo"), ftWideString, 60);
  d.Add(QStringLiteral("IdAgente"), ftWideString, 3);
  d.Add(QStringLiteral("DsAgente"), ftWideString, 60);
  d.Add(QStringLiteral("FlSelezionato"), ftBoolean);
  d.Add(QStringLiteral("FlSoloRicezione"), ftBoolean);
  d.Add(QStringLiteral("FlInvioTotale"), ftBoolean);
  qElenco.SetName(QStringLiteral("qElenco"));
  qElenco.SetDatabase(&ditta_);
  // The condition on A.FlUtilizzo rejects the nulls of the first left join, so a device without a
  // matching FVAgenti row is not listed. The second join stays truly optional: an agent missing
  // from Agenti is listed without a description.
  qElenco.SetSQL({QStringLiteral("SELECT D.IdDispositivo, D.DsDispositivo, A.IdAgente, AG.DsAgente"),
                  QStringLiteral("FROM FVDispositivi D"),
                  QStringLiteral("LEFT JOIN FVAgenti A ON A.IdAgente = D.IdAgente"),
                  QStringLiteral("LEFT JOIN Agenti AG ON AG.IdAgente = A.IdAgente"),
                  QStringLiteral("WHERE D.FlUtilizzo = 0 AND A.IdAGente <> '' AND A.FlUtilizzo = 0"),
                  QStringLiteral("ORDER BY D.IdDispositivo")});
  // Without the global base module this answers false, which Esegui reports in the memo as an
  // unregistered outcome.
  RegistraLog = [](const QString& evento, int stato, const QStringList& testo) {
    return DMIBbas && DMIBbas->RegistraLogEventi(evento, stato, testo);
  };
  RegistraLogDel = [](const QString& evento, int stato, const QStringList& testo, const QDateTime& data) {
    return DMIBbas && DMIBbas->RegistraLogEventiDel(evento, stato, testo, data);
  };
}

TXzqvSincronizzazione::~TXzqvSincronizzazione() = default;

// Can be called again on an open dataset, but each call resets the processing date to now and
// reloads the three print switches, overwriting what was set in them.
void TXzqvSincronizzazione::ApriParametri() {
  if (!tPars.Active()) tPars.Open();
  tPars.FieldByName(QStringLiteral("DataElaborazione"))->SetAsDateTime(QDateTime::currentDateTime());
  // The print switches of the agents module's configuration, read by name
  // (a missing record or option keeps the module's defaults).
  QStringList opzioni;
  // A failed read is tolerated: the option list stays empty and the defaults below apply.
  ditta_.RunIgnoringErrors([&] {
    QSqlQuery q = ditta_.ExecSQL(
        QStringLiteral("SELECT Opzioni FROM Configurazioni WHERE Modulo = :Modulo AND NumConfig = :NumConfig"),
        {{QStringLiteral("Modulo"), QStringLiteral("SFVB")}, {QStringLiteral("NumConfig"), QStringLiteral("51")}});
    if (q.next()) opzioni = SplitOptionLines(q.value(0).toString());
  });
  const TSFVB51_Config predefiniti;
  const auto intero = [&](const char* nome, int valore) {
    // Text that does not parse as a whole number falls back to the default, just as a missing
    // option does.
    return ParseWholeNumber(TrimBlanks(OptionValue(opzioni, QString::fromLatin1(nome)))).value_or(valore);
  };
  tPars.FieldByName(QStringLiteral("FlStampaIncassi"))
      ->SetAsInteger(intero("FlStampaIncassi", predefiniti.FlStampaIncassi));
  tPars.FieldByName(QStringLiteral("FlStampaClientiNuovi"))
      ->SetAsInteger(intero("FlStampaClientiNuovi", predefiniti.FlStampaClientiNuovi));
  tPars.FieldByName(QStringLiteral("FlStampaElencoDocumenti"))
      ->SetAsInteger(intero("FlStampaElencoDocumenti", predefiniti.FlStampaElencoDocumenti));
}

// Rebuilds the device table from the query with all ticks off, so ticks set before a reload are
// lost. The field definitions come from the constructor.
void TXzqvSincronizzazione::CaricaDispositivi() {
  DispositiviFDMT.Close();
  DispositiviFDMT.CreateDataSet();
  DispositiviFDMT.SetIndexFieldNames(QStringLiteral("IdDispositivo"));
  qElenco.Close();
  qElenco.Open();
  DispositiviFDMT.DisableControls();
  for (qElenco.First(); !qElenco.Eof(); qElenco.Next()) {
    DispositiviFDMT.Append();
    for (const QString& campo : {QStringLiteral("IdDispositivo"), QStringLiteral("DsDispositivo"),
                                 QStringLiteral("IdAgente"), QStringLiteral("DsAgente")})
      DispositiviFDMT.FieldByName(campo)->SetAsString(qElenco.FieldByName(campo)->AsString());
    for (const QString& campo :
         {QStringLiteral("FlSelezionato"), QStringLiteral("FlSoloRicezione"), QStringLiteral("FlInvioTotale")})
      DispositiviFDMT.FieldByName(campo)->SetAsBoolean(false);
    DispositiviFDMT.Post();
  }
  qElenco.Close();
  DispositiviFDMT.First();
  DispositiviFDMT.EnableControls();
}

// Flag remembers the buttons, not the rows: ticks changed by hand do not alter it, so the next
// press toggles from the last button state and overwrites every row.
void TXzqvSincronizzazione::Seleziona(TPulsanteSelezione pulsante) {
  Flag = PremiSelezione(Flag, pulsante);
  ImpostaSelezioneDispositivi();
}

void TXzqvSincronizzazione::ImpostaSelezioneDispositivi() {
  if (!DispositiviFDMT.Active()) return;
  // An edit still open on the current row is closed before the walk moves the cursor.
  if (DispositiviFDMT.State() == dsEdit || DispositiviFDMT.State() == dsInsert) DispositiviFDMT.Post();
  // The walk ends past the last row, so the device's key is kept to bring the cursor back to where
  // the user was.
  const QVariant corrente = DispositiviFDMT.FieldByName(QStringLiteral("IdDispositivo"))->AsString();
  DispositiviFDMT.DisableControls();
  for (DispositiviFDMT.First(); !DispositiviFDMT.Eof(); DispositiviFDMT.Next()) {
    DispositiviFDMT.Edit();
    DispositiviFDMT.FieldByName(QStringLiteral("FlSelezionato"))->SetAsBoolean(Flag.FlSeleziona);
    DispositiviFDMT.FieldByName(QStringLiteral("FlSoloRicezione"))->SetAsBoolean(Flag.FlRicezione);
    DispositiviFDMT.FieldByName(QStringLiteral("FlInvioTotale"))->SetAsBoolean(Flag.FlTotale);
    DispositiviFDMT.Post();
  }
  DispositiviFDMT.Locate(QStringLiteral("IdDispositivo"), corrente);
  DispositiviFDMT.EnableControls();
}

// Expects the current row to hold the clicked value already, and corrects the other ticks around
// it. Any column other than FlSoloRicezione counts as not receive-only, which matters only when
// both exclusive ticks are on.
void TXzqvSincronizzazione::SpuntaCliccata(const QString& campo) {
  if (!DispositiviFDMT.Active() || DispositiviFDMT.IsEmpty()) return;
  TXField* sel = DispositiviFDMT.FieldByName(QStringLiteral("FlSelezionato"));
  TXField* ric = DispositiviFDMT.FieldByName(QStringLiteral("FlSoloRicezione"));
  TXField* tot = DispositiviFDMT.FieldByName(QStringLiteral("FlInvioTotale"));
  const TSpunteRiga prima{sel->AsBoolean(), ric->AsBoolean(), tot->AsBoolean()};
  const TSpunteRiga dopo =
      SpuntaRiga(prima, campo.compare(QStringLiteral("FlSoloRicezione"), Qt::CaseInsensitive) == 0);
  // When the rules change nothing, the row is left as it is, including an edit still open on it.
  if (dopo.Selezionato == prima.Selezionato && dopo.SoloRicezione == prima.SoloRicezione &&
      dopo.InvioTotale == prima.InvioTotale)
    return;
  const bool modifica = DispositiviFDMT.State() == dsEdit || DispositiviFDMT.State() == dsInsert;
  // An edit the grid has already opened is reused; otherwise one is opened here. The Post below
  // closes it in both cases.
  if (!modifica) DispositiviFDMT.Edit();
  sel->SetAsBoolean(dopo.Selezionato);
  ric->SetAsBoolean(dopo.SoloRicezione);
  tot->SetAsBoolean(dopo.InvioTotale);
  DispositiviFDMT.Post();
}

// Runs the ticked devices one after the other and returns 0, or 2 when a device fails or an
// exception stops the run. Standard exceptions from the steps end up as memo lines, and the
// release, log and print stages each have their own handler so that one failing does not skip the
// next.
int TXzqvSincronizzazione::Esegui(QStringList& memo, QProgressBar* progressBar, QLabel* etichetta) {
  memo.clear();
  inEsecuzione_ = true;
  int stato = 0;
  bool prenotato = false;
  try {
    if (DispositiviFDMT.State() == dsEdit || DispositiviFDMT.State() == dsInsert) DispositiviFDMT.Post();
    if (!tPars.Active()) ApriParametri();
    TXField* data = tPars.FieldByName(QStringLiteral("DataElaborazione"));
    QDateTime dataElaborazione = data->AsDateTime();
    // An unset date, invalid or not after 30 December 1899 (the zero of the date type), becomes
    // the current time. It is written back to the parameters, and all devices of the run share it.
    if (!dataElaborazione.isValid() || dataElaborazione.date() <= QDate(1899, 12, 30)) {
      dataElaborazione = QDateTime::currentDateTime();
      data->SetAsDateTime(dataElaborazione);
    }
    const bool eseguiSP = tPars.FieldByName(QStringLiteral("FlEseguiSP"))->AsInteger() == 1;
    if (Stampe) Stampe->Apri();
    // The result is kept outside the try block because the release below must happen only if this
    // run obtained the reservation. A refusal is raised as an exception and so gives state 2.
    prenotato = ditta_.Prenota(kPrenotazioneTavoAgenti, kPrenotazioneTavoAgenti, kPrenotazioneTavoAgenti);
    if (!prenotato) throw XException(kRiallineamentoInCorso);
    // The ticked rows first: the walk must not follow the grid's cursor.
    struct Riga {
      QString dispositivo;
      bool soloRicezione, invioTotale;
    };
    std::vector<Riga> righe;
    for (DispositiviFDMT.First(); !DispositiviFDMT.Eof(); DispositiviFDMT.Next())
      if (DispositiviFDMT.FieldByName(QStringLiteral("FlSelezionato"))->AsBoolean())
        righe.push_back({DispositiviFDMT.FieldByName(QStringLiteral("IdDispositivo"))->AsString(),
                         DispositiviFDMT.FieldByName(QStringLiteral("FlSoloRicezione"))->AsBoolean(),
                         DispositiviFDMT.FieldByName(QStringLiteral("FlInvioTotale"))->AsBoolean()});
    DispositiviFDMT.First();
    for (const Riga& r : righe) {
      TXRichiestaRiallineamento req;
      req.Ditta = &ditta_;
      req.CartellaCustom = cartellaCustom_;
      req.CodiceDitta = codiceDitta_;
      req.Dispositivo = r.dispositivo;
      req.DataElaborazione = dataElaborazione;
      req.InvioTotale = r.invioTotale;
      req.InvioProtocolli = r.invioTotale;
      req.SoloRicezione = r.soloRicezione;
      // The procedures are requested until a device has failed. With three devices and the second
      // failing, the requests carry true, true and false.
      req.EseguiSP = eseguiSP && stato == 0;
      req.Info = &memo;
      // The counters go into the request and are read back after the call, so they accumulate over
      // the devices and are not reset by Esegui.
      req.NErrori = NErrori;
      req.NWarning = NWarning;
      req.ProgressBar = progressBar;
      req.Etichetta = etichetta;
      req.Importa = Importa;
      req.Automatico = false;
      const bool ok = Riallineamento(req);
      NErrori = req.NErrori;
      NWarning = req.NWarning;
      // A device that answers false marks the whole run as failed, but the loop goes on with the
      // next one; an exception instead ends the loop.
      if (!ok) stato = 2;
    }
    if (Stampe) memo << Stampe->Riepilogo();
    memo.append(kRiallineamentoRiuscito);
  } catch (const std::exception& e) {
    stato = 2;
    const QString testo = MessaggioDi(e);
    memo.append(testo);
    MostraMessaggio(testo, mtWarning, {mbOK});
  }
  if (prenotato) {
    // The rows of unattended runs refused while this one held the company
    // (SQLite): written now, before the company goes.
    if (ditta_.TipoDataBase() == tdbSQLite && !ditta_.ParamValue(QStringLiteral("DataBase")).isEmpty() &&
        RegistraLogDel) {
      // Has its own handler so that a failure here cannot prevent the release of the reservation
      // that follows.
      try {
        ScaricaEventiSospesi(
            QFileInfo(ditta_.ParamValue(QStringLiteral("DataBase"))).absoluteFilePath(),
            [this](const TEventoSospeso& r) { return RegistraLogDel(r.evento, r.stato, r.testi, r.data); },
            [&memo](const QString& avviso) { memo.append(avviso); });
      } catch (const std::exception& e) {
        memo.append(MessaggioDi(e));
      }
    }
    try {
      ditta_.Rilascia(kPrenotazioneTavoAgenti, kPrenotazioneTavoAgenti, kPrenotazioneTavoAgenti);
    } catch (const std::exception& e) {
      memo.append(MessaggioDi(e));
    }
  }
  try {
    // Logged after the release, so the entry also holds any message from the two steps above. A
    // failure to log is added to the memo but leaves the returned state unchanged.
    if (RegistraLog && !RegistraLog(QStringLiteral("MOBIL"), stato, memo))
      memo.append(QStringLiteral("Esito del riallineamento non registrato nel log eventi."));
  } catch (const std::exception& e) {
    memo.append(MessaggioDi(e));
  }
  if (etichetta) etichetta->setText(kPremereEsegui);
  if (progressBar) progressBar->setValue(0);
  inEsecuzione_ = false;
  // The prints are started after failed runs too. Messages added here come after the log entry was
  // written, so they reach only the caller's memo.
  try {
    if (Stampe) {
      const auto spunta = [this](const char* campo) {
        // The parameters may still be closed if the run failed early; every switch then counts as
        // off.
        return tPars.Active() && tPars.FieldByName(QString::fromLatin1(campo))->AsInteger() == 1;
      };
      Stampe->ImpostaStampe(spunta("FlStampaIncassi"), spunta("FlStampaClientiNuovi"),
                            spunta("FlStampaElencoDocumenti"));
      Stampe->Stampe(false);
    }
  } catch (const std::exception& e) {
    memo.append(MessaggioDi(e));
  }
  return stato;
}
