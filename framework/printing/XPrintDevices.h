#pragma once
// The export devices of the prints: a stored print (".raf" page archive)
// turned into a PDF, a spreadsheet, an HTML or a text file. Which outputs
// exist comes from row 0 of the login database's ExportDevices: a non-empty
// column turns on the device of its kind; outputs with the same value share
// one device object. The devices are this system's own, over the page
// archive; the word-processor kind has none, so its column is ignored.
//
// One process-wide instance, created and initialised by the first print-to
// component or previewer that needs it.

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class TXDatabase;
class TXReport;
class TXPageArchive;

enum TMornavoType : int { etPDF = 0, etExcel = 1, etWord = 2, etHTML = 3, etTXT = 4 };

// "etPDF", "etExcel", ... (the kind's name in messages).
QString NomeTipoExport(TMornavoType tipo);
// The kind's caption and file extension in the export choices ("Acrobat"
// "pdf", "Excel" "xlsx", "Word" "rtf", "HTML" "htm", "File di testo" "txt").
QString DescrizioneTipoExport(TMornavoType tipo);
QString EstensioneTipoExport(TMornavoType tipo);

// The exports of the page archive, one function per kind. Pages are 1-based
// and inclusive; 0 and 0 is the whole print. They raise XException.
void EsportaArchivioPdf(const TXPageArchive& archive, const QString& file, int daPagina, int aPagina);
void EsportaArchivioXlsx(const TXPageArchive& archive, const QString& file, int daPagina, int aPagina);
void EsportaArchivioHtml(const TXPageArchive& archive, const QString& file, int daPagina, int aPagina);
void EsportaArchivioTesto(const TXPageArchive& archive, const QString& file, int daPagina, int aPagina);
// The text lines of a page: its text items grouped by height on the page and
// read left to right, joined by a blank.
QStringList RigheTestoPagina(const TXPageArchive& archive, int page);

// The device behind one or more output kinds (one per ExportDevices value).
class TXExternDevice {
 public:
  explicit TXExternDevice(QString libraryName) : FLibraryName(std::move(libraryName)) {}
  const QString& LibraryName() const { return FLibraryName; }
  // Exports the stored print `raf` to `output` as `tipo`; raises on failure.
  void Execute(const QString& raf, const QString& output, TMornavoType tipo, int daPagina, int aPagina) const;

 private:
  QString FLibraryName;
};

class TXPrintDevices {
 public:
  // Reads ExportDevices on `login` (the "DBLogon" connection when null) and
  // registers the devices; only the first call does anything. A failure
  // raises "Errore durante l'inizializzazione del "Print Devices":" and the
  // cause; devices registered before it stay.
  void Initialize(TXDatabase* login = nullptr);
  bool Initialized() const { return FInitialized; }

  bool GetActive(TMornavoType tipo) const;
  int DevicesCount() const;
  // The device object serving a kind (null when none): kinds with one value share it.
  const TXExternDevice* Device(TMornavoType tipo) const;

  // Prints the report into a temporary archive and exports it; the archive is
  // always removed. Answers the export's result.
  bool Print(TXReport& report, const QString& fileDest, TMornavoType tipo, int daPagina, int aPagina);
  // Exports a stored print; with `visualizza` opens the result afterwards.
  // A failed export warns and answers false.
  bool Print(const QString& fileSrc, const QString& fileDest, TMornavoType tipo, bool visualizza, int daPagina,
             int aPagina);

 private:
  void CheckInitialized() const;
  bool FInitialized = false;
  std::vector<std::unique_ptr<TXExternDevice>> FExternDevices;
  std::map<int, TXExternDevice*> FPrintDeviceList;
};

// The process-wide devices: null until created.
TXPrintDevices* PrintDevices();
// Creates and initialises them when none exist yet (a failure of the
// initialisation passes on once; the object stays with what it registered).
TXPrintDevices& CreaPrintDevices(TXDatabase* login = nullptr);
void LiberaPrintDevices();

// What the devices hand to the desktop; tests replace it.
struct TXPrintDevicesHooks {
  // Opens a file with its default program; false when that failed.
  std::function<bool(const QString& file)> ApriFile;
};
TXPrintDevicesHooks& PrintDevicesHooks();
// Opens an exported file with its default program; warns when that fails.
void ApriFileEsportato(const QString& file);
