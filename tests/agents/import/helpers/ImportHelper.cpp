// A child process for the import tests: runs the import of one device on the
// company given (all of it, or the one import named), and the first time it
// reaches the named pause point ("<punto>", or "<punto>:<n>" for the n-th
// time) prints "PAUSA <punto>" and waits for a line on standard input:
// "avanti" goes on (without pausing again), "avanti <ms>" goes on after
// holding that long, anything else (or the end of the input) ends the
// process at once, as a kill would. At the end it prints each
// message ("MSG <text>") and "FINE 1" or "FINE 0".
//   import_helper <kind> <device> <agent> <import> <pause point or -> <Name=Value>...
// Imports: tutte, clienti, reintegro, documenti, incassi, inventario (every
// staged inventory of the device).
#include "agents/import/XzqvAgentiDMElaborazioni.h"
#include "agents/import/XzqvAgentiDMGeneraDocumenti.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.h"
#include "erp/accounting/DMI_BPra.h"
#include "erp/documents/DMI_SBas.h"
#include "erp/documents/DMI_SOfc.h"
#include "erp/documents/DMI_SOrc.h"
#include "erp/documents/DMI_SVen.h"
#include "erp/stock/DMI_BMag.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/shell/KMessages.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 6) {
    std::fprintf(stderr, "uso: import_helper <tipo> <dispositivo> <agente> <importazione> <pausa> <Nome=Valore>...\n");
    return 2;
  }
  const QString device = args.at(2), agent = args.at(3), which = args.at(4);
  const QString pause = args.at(5).section(QLatin1Char(':'), 0, 0);
  const int occurrence = std::max(1, args.at(5).section(QLatin1Char(':'), 1, 1).toInt());
  auto presenter = std::make_shared<TRecordingMessagePresenter>();
  ScopedMessagePresenter installed(presenter);
  TXDatabase ditta;
  ditta.SetTipoDataBase(static_cast<TTipoDataBase>(args.at(1).toInt()));
  ditta.SetParams(args.mid(6));
  ditta.SetCodiceDitta(QStringLiteral("DEMO"));
  // The company connection of the program, as the business modules find it.
  ditta.SetDatabaseName(QStringLiteral("GlobalDatabase"));
  ditta.SetPathDizionario(QStringLiteral(TAVO_DICTIONARY_DIR));
  int reached = 0;
  TFXzqvAgentiDMElaborazioni::SetPuntoDiPausaPredefinito([pause, occurrence, &reached](const QString& punto) {
    if (punto != pause || ++reached != occurrence) return;
    std::printf("PAUSA %s\n", qPrintable(punto));
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    const QStringList words = QString::fromStdString(line).simplified().split(QLatin1Char(' '));
    if (!std::cin || words.value(0) != QLatin1String("avanti") || words.size() > 2) std::_Exit(3);
    if (words.size() == 2) std::this_thread::sleep_for(std::chrono::milliseconds(words[1].toInt()));
  });
  bool ok = false;
  try {
    ditta.Open();
    // The document import drives the engine, which calls the business
    // modules of the company, as the program has them.
    std::unique_ptr<TDMIBase> base;
    std::unique_ptr<TDMIBbas> bbas;
    std::unique_ptr<TDMIBMag> mag;
    std::unique_ptr<TDMISBas> sbas;
    std::unique_ptr<TDMISVen> sven;
    std::unique_ptr<TDMISOrc> sorc;
    std::unique_ptr<TDMISOfc> sofc;
    std::unique_ptr<TDMIBPra> bpra;
    if (which == QLatin1String("documenti")) {
      TDatiUtenteCorrente user;
      user.IdUtente = 7;
      user.CodiceDitta = QStringLiteral("DEMO");
      user.Data = QDate(2026, 6, 15);
      SetUtenteCorrenteProvider([user] { return user; });
      base = std::make_unique<TDMIBase>(nullptr, &ditta);
      DMIBase = base.get();
      base->InitDatiDitta(true);
      bbas.reset(CreaDMIBbas(nullptr));
      bbas->SetDatabase(&ditta);
      mag.reset(CreaDMIBMag(nullptr));
      mag->SetDatabase(&ditta);
      sbas.reset(CreaDMISBas(nullptr));
      sbas->SetDatabase(&ditta);
      sven.reset(CreaDMISVen(nullptr));
      sven->SetDatabase(&ditta);
      sorc.reset(CreaDMISOrc(nullptr));
      sorc->SetDatabase(&ditta);
      sofc.reset(CreaDMISOfc(nullptr));
      sofc->SetDatabase(&ditta);
      bpra.reset(CreaDMIBPra(nullptr));
      bpra->SetDatabase(&ditta);
      TFXzqvAgentiDMGeneraDocumenti::Instance()->SetDatabase(&ditta);
    }
    TFXzqvAgentiDMElaborazioni m(nullptr, &ditta);
    if (which == QLatin1String("tutte")) {
      ok = m.EseguiImportazione(device, agent, QDateTime::currentDateTime(), true);
    } else if (which == QLatin1String("clienti")) {
      ok = m.EseguiImportazioneClienti(device, agent);
    } else if (which == QLatin1String("reintegro")) {
      ok = m.EseguiImportazioneRichiesteReintegro(device, agent);
    } else if (which == QLatin1String("documenti")) {
      ok = m.EseguiImportazioneDocumenti(device, agent);
    } else if (which == QLatin1String("incassi")) {
      ok = m.EseguiImportazioneIncassi(device, agent, QDateTime::currentDateTime());
    } else if (which == QLatin1String("inventario")) {
      ok = true;
      m.ApriDocumentiDispositivo(device);
      QList<int> heads;
      for (m.cdsDocumentiT->First(); !m.cdsDocumentiT->Eof(); m.cdsDocumentiT->Next()) {
        if (m.cdsDocumentiT->FieldByName(QStringLiteral("TipoDocumento"))->AsInteger() == 406) {
          heads << m.cdsDocumentiT->FieldByName(QStringLiteral("KTesta"))->AsInteger();
        }
      }
      for (int head : heads) {
        m.cdsDocumentiT->Locate(QStringLiteral("KTesta"), head);
        const QString rif = m.cdsDocumentiT->FieldByName(QStringLiteral("Serie"))->AsString() + QLatin1Char('/') +
                            m.cdsDocumentiT->FieldByName(QStringLiteral("NumeroDocumento"))->AsString();
        ok = m.EseguiImportazioneInventario(device, agent, rif, m.cdsDocumentiT) && ok;
      }
    } else {
      std::fprintf(stderr, "importazione sconosciuta: %s\n", qPrintable(which));
      return 2;
    }
    if (base) {
      TFXzqvAgentiDMGeneraDocumenti::Instance()->SetDatabase(nullptr);
      DMIBase = nullptr;
    }
  } catch (const std::exception& e) {
    std::printf("ERRORE %s\n", e.what());
  }
  for (const auto& r : presenter->Shown()) std::printf("MSG %s\n", qPrintable(r.text));
  std::printf("FINE %d\n", ok ? 1 : 0);
  std::fflush(stdout);
  return 0;
}
