/*
 * Runs a print, either dot-matrix text or a report, and exports datasets to text, XML or Excel.
 * Esegui chooses between the print-to dialog, the preview, the printer and archiving; a report is
 * first printed to a temporary archive file, which is then replayed to its destination or split by
 * the archiving hook. StampaDiretta steers that choice down the call chain and is changed just for
 * the length of a call. The export turns a dataset into tab-separated rows, header first, and
 * writes these as a text file or parses them again into typed workbook cells.
 */
#include "framework/printing/XStampaSu.h"

#include "framework/data/XAnsi.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/printing/XMLDataset.h"
#include "framework/printing/XReport.h"
#include "framework/printing/XStampaAghi.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/WebApp.h"
#include "framework/shell/XFolders.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <xlsxwriter.h>

// ---------------------------------------------------------------------------
// Archiving hook

// The base hook has no archive of its own: a print run meets these messages
// only when an archiving object that does not override them is installed.
// The document archiving, when it comes, derives from it and overrides all three.

void TXVirtualStampaArchDoc::SetAttivo(bool) {
  throw XException(QStringLiteral("Proprietà virtuale \"Attivo\" non valida o non implementata."));
}
bool TXVirtualStampaArchDoc::GetAttivo() const {
  throw XException(QStringLiteral("Proprietà virtuale \"Attivo\" non valida o non implementata."));
}
void TXVirtualStampaArchDoc::EseguiArchiviazione(const QString&) {
  throw XException(QStringLiteral("Metodo virtuale \"EseguiArchiviazione\" non valido o non implementato."));
}

// ---------------------------------------------------------------------------
// The print

namespace {

// Holds the process-wide dialog callback, empty until SetStampaSuDialogo is called; Esegui tests
// it before each use and falls back to the preview.
TXStampaSuDialogo& Dialogo() {
  static TXStampaSuDialogo dialogo;
  return dialogo;
}

// Gives a flag its old value back when the scope ends.
struct RestoreFlag {
  // A reference beside a copy: RestoreFlag{x, x} binds the first member to the variable and saves
  // its value in the second. The destructor also runs when the print throws.
  bool& flag;
  bool old;
  ~RestoreFlag() { flag = old; }
};

}  // namespace

void SetStampaSuDialogo(TXStampaSuDialogo dialogo) { Dialogo() = std::move(dialogo); }

TXStampaSu::TXStampaSu(QObject* owner) : QObject(owner) {}

QString TXButton::DisplayName() const {
  if (!Button) return QStringLiteral("(Non assegnato)");
  return Button->Caption.isEmpty() ? Button->objectName() : Button->Caption;
}

TXStampaAghi& TXStampaSu::AghiPronto() const {
  if (!StampaAghi) throw XException(QStringLiteral("Oggetto StampaAghi non assegnato!"));
  if (!StampaAghi->StampaDocumento)
    throw XException(QStringLiteral("Evento CallBack 'StampaDocumento' non implementato!"));
  return *StampaAghi;
}

void TXStampaSu::EseguiAghiDiretto(bool Anteprima) {
  // Called for its checks alone: it throws before a missing engine or handler could be used.
  AghiPronto();
  // With StampaDiretta the kind is always the print at once.
  const bool anteprima = Anteprima && !StampaDiretta;
  // The handler writes the document's rows into the engine, and EseguiStampa then ends the run and
  // delivers them, so the order cannot change. The descriptor must already be set, as Esegui does.
  StampaAghi->StampaDocumento(StampaAghi);
  StampaAghi->EseguiStampa(anteprima ? dsAnteprima : dsStampaDEF, QString(), &Emulazione);
}

void TXStampaSu::Esegui(bool Anteprima, bool AnteprimaDEF) {
  if (Aghi) {
    if (!StampaAghi) throw XException(QStringLiteral("Oggetto StampaAghi non assegnato!"));
    if (XDEFFiles.Aghi.isEmpty()) throw XException(QStringLiteral("Descrittore per stampa ad Aghi non assegnato!"));
    StampaAghi->SetDescrittore(XDEFFiles.Aghi);
    if (Anteprima || StampaDiretta || !Dialogo()) {
      // A preview request overrides StampaDiretta for this call. With Anteprima false and
      // StampaDiretta true it prints; with both false, reached here when no dialog is installed,
      // it previews.
      RestoreFlag restore{StampaDiretta, StampaDiretta};
      if (Anteprima) StampaDiretta = false;
      EseguiAghiDiretto(!StampaDiretta);
      return;
    }
    Dialogo()(*this, AnteprimaDEF);
    return;
  }
  if (!Report) return;
  // Active archiving skips the dialog, since the destination is already decided.
  const bool archiviazione = XStampaArchDoc && XStampaArchDoc->Attivo();
  if (!Anteprima && !StampaDiretta && !archiviazione) {
    if (Dialogo()) {
      Dialogo()(*this, AnteprimaDEF);
      return;
    }
    Anteprima = true;  // no print-to dialog yet: the preview
  }
  // Only the printer needs a printer: preview, files and archiving work without one.
  const bool stampante = !Anteprima && StampaDiretta && !archiviazione;
  // The alignment stands first in the condition because it must run in every case: it also gives
  // the report its printer name. Its failure matters just when the printer is the destination.
  if (!AllineaStampanteReport(*Report) && stampante) throw XException(MessaggioStampanteNonTrovata());
  RestoreFlag restore{StampaDiretta, StampaDiretta};
  // StampaTramiteArchivio picks the device from StampaDiretta, so a preview has to clear it first.
  if (Anteprima) StampaDiretta = false;
  StampaTramiteArchivio(*Report);
}

bool TXStampaSu::AllineaStampanteReport(TXReport& report) {
  const QString nome = Printers().CurrentName();
  // On failure the report's own printer name is left as it was.
  if (nome.isEmpty() || Printers().IndexOf(nome) < 0) return false;
  report.PrinterSetup.PrinterName = nome;
  return true;
}

void TXStampaSu::StampaTramiteArchivio(TXReport& report) {
  const QString raf = CartelleSpeciali().NomeFileTemporaneo(QStringLiteral("raf"), QString());
  if (raf.isEmpty()) throw XException(QStringLiteral("Impossibile creare il file temporaneo della stampa."));
  // Deletes the temporary file and gives the report its settings back on each way out, exceptions
  // included. The reader is declared later and so is destroyed first, before its file is removed.
  struct Cleanup {
    TXReport& r;
    QString raf, device, archive;
    bool dialog, cancel;
    ~Cleanup() {
      QFile::remove(raf);
      r.DeviceType = device;
      r.ArchiveFileName = archive;
      r.ShowPrintDialog = dialog;
      r.ShowCancelDialog = cancel;
    }
  } cleanup{report, raf, report.DeviceType, report.ArchiveFileName, report.ShowPrintDialog, report.ShowCancelDialog};

  report.ShowPrintDialog = false;
  report.ShowCancelDialog = true;
  report.DeviceType = QStringLiteral("ArchiveFile");
  report.ArchiveFileName = raf;
  report.Print();

  if (XStampaArchDoc && XStampaArchDoc->Attivo()) {
    // The file goes away when this method returns, so the archiving has to finish reading it
    // within this call.
    XStampaArchDoc->EseguiArchiviazione(raf);
    return;
  }
  TXArchiveReader reader;
  reader.ArchiveFileName = raf;
  reader.PrinterSetup = report.PrinterSetup;
  reader.ShowPrintDialog = !StampaDiretta;
  reader.TextSearchSettings.DefaultString.clear();
  // StampaDiretta true sends the pages to the printer without a dialog; false shows them on
  // screen, with the print dialog enabled for printing from there.
  reader.DeviceType = StampaDiretta ? QStringLiteral("Printer") : QStringLiteral("Screen");
  reader.Print();
}

// ---------------------------------------------------------------------------
// Data export rules

QString SostituisciCaratteri(const QString& testo, const QString& caratteri, QChar con) {
  QString r = testo;
  // Characters are replaced one for one, so the length stays the same.
  for (QChar& c : r)
    if (caratteri.contains(c)) c = con;
  return r;
}

QString NomeEsportazioneCampo(const QString& nome) {
  // For example "Prezzo (EUR)" becomes "Prezzo__EUR_": the space and both brackets each give an
  // underscore.
  return SostituisciCaratteri(nome, QStringLiteral(" !\",.?()[]{}"), QLatin1Char('_'));
}

namespace {

bool TipoEsportabile(TFieldType t) {
  switch (t) {
    case ftString:
    case ftWideString:
    case ftSmallint:
    case ftInteger:
    case ftFloat:
    case ftDateTime:
    case ftTimeStamp:
    case ftMemo:
    case ftWideMemo: return true;
    default: return false;
  }
}

bool IsStringa(const TXField* f) { return f->DataType() == ftString || f->DataType() == ftWideString; }

// The text a value is exported as; the framework's memos in a workbook lose
// their returns and are quoted, so that they stay in one cell.
QString TestoCampo(const TXField* f, TXTipoStampa tipo) {
  const bool memo = dynamic_cast<const TXMemoField*>(f) != nullptr;
  QString v = memo ? f->AsString() : f->Text();
  // Done before the memo is wrapped, so the outer pair are the only double quotes in the value and
  // EsportaInExcel can strip them. The memo a "b" ends up as "a 'b'".
  v.replace(QLatin1Char('"'), QLatin1Char('\''));
  if (memo && tipo == tsExcel) {
    // Line feeds stay, so a memo keeps its line breaks inside the cell.
    v.remove(QLatin1Char('\r'));
    v = QLatin1Char('"') + v + QLatin1Char('"');
  }
  return v;
}

// While the export runs: the controls disabled, the current record kept; a
// closed dataset is opened and closed again.
class ExportScope {
 public:
  explicit ExportScope(TDataSet& ds) : ds_(ds) {
    ds_.DisableControls();
    wasOpen_ = ds_.Active();
    if (wasOpen_) {
      try {
        bookmark_ = ds_.GetBookmark();
        haveBookmark_ = true;
      } catch (...) {
        // A dataset without bookmarks is left where the export ends.
      }
    } else {
      try {
        ds_.Open();
      } catch (...) {
        // The destructor does not run when a constructor throws, so the controls are enabled again
        // by hand.
        ds_.EnableControls();
        throw;
      }
    }
  }
  ~ExportScope() {
    try {
      if (!wasOpen_)
        ds_.Close();
      else if (haveBookmark_)
        ds_.GotoBookmark(bookmark_);
    } catch (...) {
      // Going away after the export: its outcome is already known to the caller.
    }
    // Comes after the record is restored, so that linked controls do not follow the move.
    ds_.EnableControls();
  }

 private:
  TDataSet& ds_;
  bool wasOpen_ = false, haveBookmark_ = false;
  TBookmark bookmark_ = 0;
};

void SalvaRighe(const QStringList& righe, const QString& nomeFile) {
  QSaveFile f(nomeFile);
  QByteArray data;
  for (const QString& r : righe) data += EncodeWindows1252(r) + "\r\n";
  // QSaveFile replaces the target at commit(), so a failed open or write leaves an existing file
  // as it was.
  if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit())
    throw XException(QStringLiteral("Impossibile scrivere il file '%1'.").arg(nomeFile));
}

}  // namespace

std::vector<TXField*> CampiEsportati(const TDataSet& dataSet) {
  std::vector<TXField*> out;
  // The position in this list is the column number of the export; ColonneTestoExcel and
  // RigheEsportazione both build on it.
  for (TXField* f : dataSet.Fields())
    if (f->Visible() && TipoEsportabile(f->DataType())) out.push_back(f);
  return out;
}

std::vector<int> ColonneTestoExcel(const TDataSet& dataSet) {
  std::vector<int> out;
  const std::vector<TXField*> campi = CampiEsportati(dataSet);
  for (size_t i = 0; i < campi.size(); ++i)
    if (IsStringa(campi[i])) out.push_back(int(i));
  return out;
}

QStringList RigheEsportazione(TDataSet& dataSet, TXTipoStampa tipo) {
  const std::vector<TXField*> campi = CampiEsportati(dataSet);
  QStringList righe;
  QStringList intestazione;
  for (const TXField* f : campi) intestazione << NomeEsportazioneCampo(f->FieldName());
  righe << intestazione.join(QLatin1Char('\t'));
  // Moves the dataset's cursor to the end, so callers needing their position back wrap the call in
  // an ExportScope. An empty dataset yields the header row alone.
  for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
    QStringList valori;
    for (const TXField* f : campi) valori << TestoCampo(f, tipo);
    righe << valori.join(QLatin1Char('\t'));
  }
  return righe;
}

void TXStampaSu::EseguiEsportazioneDati(TDataSet* DataSet, QString& NomeFile, TXTipoStampa Tipo) {
  // Runs before the null check, so the handler is called even without a dataset.
  if (OnExportDati) OnExportDati(this, DataSet);
  if (!DataSet) return;
  const bool web = WebAppInstance().IsWeb();
  QString uscita = NomeFile;
  if (web) {
    // On the web the data goes to a temporary file, and NomeFile serves as the name offered for
    // the download.
    uscita = CartelleSpeciali().NomeFileTemporaneo(QString(), QString());
    if (uscita.isEmpty()) throw XException(QStringLiteral("Impossibile creare il file temporaneo dell'esportazione."));
  }
  if (Tipo == tsXML) {
    TXMLDataset xml(DataSet);
    xml.SaveToFile(uscita);
  } else {
    QStringList righe;
    {
      // The inner block gives the dataset back its record and state before a file is written or a
      // message shown.
      ExportScope scope(*DataSet);
      if (Tipo == tsExcel && DataSet->FieldCount() > MaxColonneExcel)
        throw XException(QStringLiteral("La selezione contiene troppe colonne, impossibile esportarla su Excel."));
      righe = RigheEsportazione(*DataSet, Tipo);
    }
    if (Tipo == tsExcel) {
      // EsportaInExcel may change the name it receives, so it works on a copy; outside the web the
      // caller gets back the name really written.
      QString scritto = uscita;
      EsportaInExcel(DataSet, righe, scritto);
      if (!web) NomeFile = scritto;
    } else {
      SalvaRighe(righe, uscita);
    }
  }
  if (web) WebAppInstance().DownloadFile(uscita, NomeFile);
}

void TXStampaSu::EsportaInExcel(TDataSet* DataSet, const QStringList& Righe, QString& NomeFile) {
  // The header counts as a row, so the data may fill at most MaxRigheExcel - 1 rows. Beyond that
  // "dati/vendite.xlsx" becomes "dati/vendite.txt".
  if (Righe.size() > MaxRigheExcel) {
    NomeFile =
        QFileInfo(NomeFile).path() + QLatin1Char('/') + QFileInfo(NomeFile).completeBaseName() + QStringLiteral(".txt");
    SalvaRighe(Righe, NomeFile);
    MostraMessaggio(QStringLiteral("Attenzione: superato il numero di righe supportate da Excel. I dati sono stati "
                                   "salvati su file di testo"),
                    mtInformation, {mbOK});
    return;
  }
  if (QFile::exists(NomeFile)) QFile::remove(NomeFile);
  const std::vector<int> testo = DataSet ? ColonneTestoExcel(*DataSet) : std::vector<int>();
  auto isTesto = [&](int c) { return std::find(testo.begin(), testo.end(), c) != testo.end(); };

  const QByteArray path = QFile::encodeName(NomeFile);
  lxw_workbook* wb = workbook_new(path.constData());
  if (!wb) throw XException(QStringLiteral("Impossibile creare il file Excel '%1'.").arg(NomeFile));
  lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
  lxw_format* fmtTesto = workbook_add_format(wb);
  // "@" is Excel's text format: a code such as "007" keeps its zeros, also when the cell is edited
  // later.
  format_set_num_format(fmtTesto, "@");
  const QLocale italiano(QLocale::Italian, QLocale::Italy);
  std::vector<int> larghezze;
  for (int r = 0; r < Righe.size(); ++r) {
    const QStringList valori = Righe[r].split(QLatin1Char('\t'));
    for (int c = 0; c < valori.size(); ++c) {
      QString v = valori[c];
      if (v.size() >= 2 && v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"'))) v = v.mid(1, v.size() - 2);
      if (int(larghezze.size()) <= c) larghezze.resize(size_t(c) + 1, 0);
      // A cell is as wide as its longest line: "ab" above "abcd" counts 4, giving a column width
      // of 6 with the margin of 2; the cap is 80.
      for (const QString& riga : v.split(QLatin1Char('\n')))
        larghezze[size_t(c)] = std::max(larghezze[size_t(c)], int(riga.size()));
      if (v.isEmpty()) continue;
      bool numero = false;
      double d = 0;
      // Headers and string columns stay text even when they look like numbers.
      if (r > 0 && !isTesto(c)) {
        // Italian notation is tried first, so "1.234,50" gives 1234.5 and "1.234" gives 1234; the
        // plain notation is the second attempt. What neither can read is written as a string.
        d = italiano.toDouble(v, &numero);
        if (!numero) d = v.toDouble(&numero);
      }
      if (numero)
        worksheet_write_number(ws, lxw_row_t(r), lxw_col_t(c), d, nullptr);
      else
        worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), v.toUtf8().constData(), isTesto(c) ? fmtTesto : nullptr);
    }
  }
  // Column widths fitted to the texts; string columns in text format.
  for (size_t c = 0; c < larghezze.size(); ++c)
    worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), std::min(80, larghezze[c] + 2),
                         isTesto(int(c)) ? fmtTesto : nullptr);
  // libxlsxwriter writes the file and frees the workbook here, so disk errors show up at this call
  // and wb, ws and the format must not be used after it.
  const lxw_error err = workbook_close(wb);
  if (err != LXW_NO_ERROR)
    throw XException(QStringLiteral("Impossibile scrivere il file Excel '%1': %2")
                         .arg(NomeFile, QString::fromUtf8(lxw_strerror(err))));
}
