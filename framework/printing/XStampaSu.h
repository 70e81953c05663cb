#pragma once
// The print-to component of every report module. A laser print never goes
// straight to its device: the report is printed into an archive ("raf..." in
// the temporary folder), which is then previewed, printed through the archive
// reader or handed to the archiving object, and always removed. It also
// exports the raw data of a dataset to a text file, an XLSX workbook or an XML
// data packet. The choice of output (the print-to dialog) is another layer's:
// it installs itself with SetStampaSuDialogo; until then a print that would
// show it previews.

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>
#include <vector>

class QWidget;

class TDataSet;
class TXField;
class TXReport;
class TXStampaAghi;  // the dot-matrix engine (XStampaAghi.h)

// The dot-matrix printer's control codes (pairs of hexadecimal digits).
struct TXEmulazione {
  QString Reset, Set10CPI, Set12CPI, Set17CPI, SetGrassetto, ResetGrassetto, SetSottolineato, ResetSottolineato;
};

// The files a print was looked up under.
struct TXDEFFiles {
  QString Report, Aghi, SQL;
};

enum TXTipoStampa : int {
  tsAnteprima = 0,
  tsStampaDef,
  tsStampa,
  tsEMail,
  tsFax,
  tsWord,
  tsExcel,
  tsPDF,
  tsHTML,
  tsTXT,
  ts123,
  tsXML
};

// A set of print kinds in 16 bits (all twelve: 4095).
class TXTipiStampa {
 public:
  constexpr TXTipiStampa() = default;
  constexpr TXTipiStampa(std::initializer_list<TXTipoStampa> kinds) {
    for (TXTipoStampa k : kinds) bits_ |= quint16(1u << k);
  }
  static constexpr TXTipiStampa Tutti() { return FromBits(4095); }
  static constexpr TXTipiStampa FromBits(quint16 bits) {
    TXTipiStampa t;
    t.bits_ = bits;
    return t;
  }
  constexpr bool Contains(TXTipoStampa k) const { return bits_ & (1u << k); }
  constexpr quint16 Bits() const { return bits_; }
  constexpr bool operator==(const TXTipiStampa&) const = default;

 private:
  quint16 bits_ = 0;
};

// The archiving hook of a print run; the base fails on every use.
class TXVirtualStampaArchDoc : public QObject {
  Q_OBJECT
 public:
  explicit TXVirtualStampaArchDoc(QObject* owner = nullptr) : QObject(owner) {}
  bool Attivo() const { return GetAttivo(); }
  void SetAttivoValue(bool value) { SetAttivo(value); }
  virtual void EseguiArchiviazione(const QString& NomeFileRaf);

 protected:
  virtual void SetAttivo(bool value);
  virtual bool GetAttivo() const;
};

// Custom buttons of the print-to component: kept with it, never shown by
// the print-to dialog.
enum TXSSCustomButtonPageType { ptCustom, ptStampa, ptEmail, ftFile };

class TXSSCustomButton : public QObject {
  Q_OBJECT
 public:
  explicit TXSSCustomButton(QObject* owner = nullptr) : QObject(owner) {}
  QString Caption;
  QImage Glyph;  // a copy of the image assigned
  TXSSCustomButtonPageType PageType = ptCustom;
  std::function<void(QObject* Sender, QWidget* Frame)> OnExecute;
  std::function<void(QObject* Sender, QString& FrameClass)> OnGetFrameClass;
};

class TXButton {
 public:
  TXSSCustomButton* Button = nullptr;  // not owned
  // "(Non assegnato)" without a button, else its caption, else its name.
  QString DisplayName() const;
};
using TXButtons = QList<TXButton>;

class TXStampaSu : public QObject {
  Q_OBJECT
 public:
  explicit TXStampaSu(QObject* owner = nullptr);

  TXReport* Report = nullptr;
  TXStampaAghi* StampaAghi = nullptr;
  TXEmulazione Emulazione;
  TXTipiStampa TipiStampa = TXTipiStampa::Tutti();
  bool Aghi = false;
  bool StampaDiretta = false;  // set from the printer association
  TXDEFFiles XDEFFiles;
  QString EMailA, EMailCC, EMailMessage;
  QString ButtonsCaption;
  bool EsportaDati = true;
  TXVirtualStampaArchDoc* XStampaArchDoc = nullptr;  // not owned
  TXButtons Buttons;

  std::function<void(QObject* Sender, QString& EMail)> OnEMailA;
  std::function<void(QObject* Sender, QString& EMail)> OnEMailCC;
  std::function<void(QObject* Sender, TDataSet*& DataSet)> OnExportDati;
  // The print-to dialog's "&Predefinito..." button.
  std::function<void(QObject* Sender, const QString& Stampante, bool FlAghi)> OnSalvaDefault;
  std::function<void()> OnWinWordExport;
  std::function<void(QObject* Sender, QString& Allegati)> OnSendEmail;

  // Runs a print: the preview when Anteprima, the printer at once when
  // StampaDiretta, the archiving object when active, else the print-to
  // dialog (AnteprimaDEF preselects the preview there).
  // In dot-matrix mode (Aghi) the engine starts a run with the descriptor
  // XDEFFiles.Aghi first; the preview and StampaDiretta write and deliver it
  // at once (EseguiAghiDiretto), else the dialog is shown.
  void Esegui(bool Anteprima, bool AnteprimaDEF);
  // The document written by the engine's StampaDocumento handler and
  // delivered to the preview or, at once, to the current printer.
  void EseguiAghiDiretto(bool Anteprima);
  // The dot-matrix engine, ready to write: the caller assigns it and its
  // StampaDocumento handler (which writes the document); either missing
  // fails in Italian.
  TXStampaAghi& AghiPronto() const;
  // The current printer given to the report; false when it is not listed.
  bool AllineaStampanteReport(TXReport& Report);
  // Prints through a temporary archive, which is always removed.
  void StampaTramiteArchivio(TXReport& Report);
  // The raw data of a dataset for tsTXT, tsExcel or tsXML; NomeFile may come
  // back changed (the ".txt" fall-back of a workbook with too many lines).
  void EseguiEsportazioneDati(TDataSet* DataSet, QString& NomeFile, TXTipoStampa Tipo);
  // Tab-separated lines into an XLSX workbook (string columns in text format).
  void EsportaInExcel(TDataSet* DataSet, const QStringList& Righe, QString& NomeFile);
};

// The print-to dialog, as the next layer installs it (null: none, the print previews).
using TXStampaSuDialogo = std::function<void(TXStampaSu& stampaSu, bool AnteprimaDEF)>;
void SetStampaSuDialogo(TXStampaSuDialogo dialogo);

// ---------------------------------------------------------------------------
// The rules of the data export, without any window.

// The text with every character of `caratteri` replaced by `con`.
QString SostituisciCaratteri(const QString& testo, const QString& caratteri, QChar con);
// The name a field is exported under: blank ! " , . ? ( ) [ ] { } become "_".
QString NomeEsportazioneCampo(const QString& nome);
// The exported fields: visible, of an exportable type, in field order.
std::vector<TXField*> CampiEsportati(const TDataSet& dataSet);
// The header line and one line per record (tab-separated) as the export writes
// them; the dataset is walked from its first record.
QStringList RigheEsportazione(TDataSet& dataSet, TXTipoStampa tipo);
// The 0-based exported columns that hold strings (text format in the workbook).
std::vector<int> ColonneTestoExcel(const TDataSet& dataSet);
// More lines than these (header included) go to a text file instead.
inline constexpr int MaxRigheExcel = 64000;
inline constexpr int MaxColonneExcel = 254;
