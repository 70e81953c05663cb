#pragma once
// Dot-matrix documents: a print descriptor (".rep", an ini text) fixes the
// page, the margin, the pitches and the row templates of the page header,
// the body (up to 65 kinds of row), the termination block and the page
// footer; the engine TXStampaAghi fills the templates' numbered placeholders
// ("%3") with formatted values of dataset fields, row by row, and hands the
// finished text to the dot-matrix preview or printer (XAntepAghi.h) or to a
// text file.
//
// The text is kept in code page 1252. Every failure raises an XException.

#include "framework/controls/KFormati.h"
#include "framework/printing/XStampaSu.h"

#include <QByteArray>
#include <QChar>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class TDataSet;
class TXField;

inline constexpr int kAghiMaxRighe = 100;    // rows of a block or a row kind
inline constexpr int kAghiMaxCampi = 400;    // field definitions of a block
inline constexpr int kAghiMaxTipiRiga = 65;  // row kinds of the body

// One field definition of a block.
struct TXCampi {
  QString Nome;        // a field, "%" + a field of the head dataset, or "NUMEROPAGINA"
  int Larghezza = -1;  // below 1: the field's display width
  int Decimali = 0;
  QChar Allineamento = QLatin1Char('S');  // "S" left, "C" centred, "D" right
  bool IgnoraNULL = false;                // zero numbers and empty dates print blank
  int Formato = 0;                        // 1-9: a mask of the number formats; 0 the default mask
};

struct TXTipoRiga {
  int NumeroRighe = 0;
  std::array<QString, kAghiMaxRighe> Righe;
};

struct TXIntestazione {
  int NumeroRighe = 0;
  std::array<QString, kAghiMaxRighe> Righe;
  std::array<TXCampi, kAghiMaxCampi> Campi;
};

struct TXCorpo {
  int MaxRighe = 0;
  std::array<TXTipoRiga, kAghiMaxTipiRiga> TipiRighe;
  std::array<TXCampi, kAghiMaxCampi> Campi;
};

struct TXTerminazione {
  int NumeroRighe = 0;
  int RigaInizio = 0;  // the page row where the block starts; 0 right after the body
  std::array<QString, kAghiMaxRighe> Righe;
  std::array<TXCampi, kAghiMaxCampi> Campi;
};

struct TXDescrittoreStampa {
  int InizioFont = 0;  // 1 = 10, 2 = 12, 3 = 17 characters per inch
  int FineFont = 0;
  int RighePagina = 72;
  int Margine = 0;
  int Larghezza = 0;
  TXIntestazione Intestazione;
  TXCorpo Corpo;
  TXTerminazione Terminazione;
  TXTipoRiga PieDipagina;  // its placeholders use the body's field definitions
};

enum TXDestinazione { dsStampa = 0, dsStampaDEF = 1, dsAnteprima = 2, dsFile = 3 };

// Reads a descriptor file into `d` (cleared first), checking the limits and
// the page arithmetic. The file is read from disk each time.
void LeggiDescrittore(const QString& file, TXDescrittoreStampa& d);
// One field definition from its value ("Nome;Larghezza;Decimali;
// Allineamento;IgnoraNULL;Formato // comment").
TXCampi LeggiCampo(const QString& valore);

class TXStampaAghi {
 public:
  using TNotifyEvent = std::function<void(TXStampaAghi* sender)>;

  TXStampaAghi();
  ~TXStampaAghi();
  TXStampaAghi(const TXStampaAghi&) = delete;
  TXStampaAghi& operator=(const TXStampaAghi&) = delete;

  // Starts a run with the descriptor at `path`: "Descrittore di stampa:
  // '<path>' non trovato!" when it is missing.
  void SetDescrittore(const QString& path);
  QString Descrittore() const { return FDescrittore; }
  // Another descriptor in the middle of a run: the text, page and row stay.
  void CambiaDescrittore(const QString& path);

  // The rows of body kind `tipo` (0-64) for the current record of `dataSet`
  // (DSRighe when null).
  void StampaRiga(int tipo, TDataSet* dataSet = nullptr);
  // A memo's text wrapped to its field width, indented to the first
  // placeholder of kind `tipo`.
  void StampaMemo(int tipo, TXField* field);
  // The termination block, then the page footer when asked.
  void StampaCoda(bool pieDiPagina);
  void SaltoPagina();
  // Strikes out the rest of the page with asterisks.
  void StampaBarratura(int dimensione);
  // Ends the run and delivers it.
  void EseguiStampa(TXDestinazione destinazione, const QString& nomeFile, TXEmulazione* emulazione);

  int Pagina() const { return FPagina; }
  int Riga() const { return FRiga; }
  const TXDescrittoreStampa& DStampa() const { return *FDStampa; }
  // The text written so far (code page 1252); empty once delivered.
  QByteArray Testo() const { return FResult.value_or(QByteArray()); }
  QString FileTemporaneo() const { return FFileTMP; }
  TKFormati& Formato() { return FFormato; }

  TDataSet* DSTesta = nullptr;
  TDataSet* DSRighe = nullptr;
  TDataSet* DSCoda = nullptr;
  TNotifyEvent OnStampaIntestazione;
  // The document's print handler, called by the print-to dialog.
  TNotifyEvent StampaDocumento;

  // One template filled (public for the tests of the placeholder rules).
  QString FormattaRiga(const QString& riga, const std::array<TXCampi, kAghiMaxCampi>& campi, TDataSet* dsRiga,
                       TDataSet* dsTesta) const;
  QString FormattaCampo(const TXCampi& campo, TDataSet* dsRiga, TDataSet* dsTesta) const;

 private:
  void ControllaStato() const;
  void ScriviRiga(const QString& testo);
  void StampaIntestazione();
  void StampaPiedePagina();
  void NuovaPagina();
  void SalvaSuFile(const QString& file) const;

  std::unique_ptr<TXDescrittoreStampa> FDStampa;
  bool FInizializzata = false;
  QString FDescrittore;
  QString FFileTMP;
  std::optional<QByteArray> FResult;
  int FPagina = 1;
  int FRiga = 0;
  TKFormati FFormato;
};
