// The synchronisation view's run imports what the ticked devices sent, as
// the unattended program does: the demo's device 001 on both backends, the
// view driven as a user would (the tick through the grid's model, the button
// clicked).
#include "agents/import/XzqvAgentiDMElaborazioni.h"
#include "agents/replication/ReplicaFixture.h"
#include "agents/replication/ReplicationMessages.h"
#include "agents/replication/XzqvAgentiDMAgenti.h"
#include "agents/views/XzqvAgentiDMEventiLog.h"
#include "agents/views/XzqvAgentiViewEventiLog.h"
#include "framework/controls/KDBEdit.h"
#include "agents/views/XzqvAgentiViewSincronizzazione.h"
#include "erp/accounting/DMI_BCan.h"
#include "erp/accounting/DMI_BCge.h"
#include "erp/accounting/DMI_BPCF.h"
#include "erp/accounting/DMI_BPra.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.h"
#include "erp/documents/DMI_SBas.h"
#include "erp/documents/DMI_SOfc.h"
#include "erp/documents/DMI_SOrc.h"
#include "erp/documents/DMI_SPkg.h"
#include "erp/documents/DMI_SVen.h"
#include "erp/stock/DMI_BMag.h"
#include "erp/stock/DMI_BMat.h"
#include "framework/controls/KDBFieldControls.h"
#include "framework/controls/KDBGridModel.h"
#include "framework/controls/KDBGriglia.h"
#include "framework/controls/KPageControl.h"
#include "framework/data/XFields.h"
#include "framework/data/XMemTable.h"
#include "framework/data/XQuery.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/KUTFunctions.h"
#include "framework/shell/XFolders.h"
#include "support/SmtpTestServer.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <cmath>

namespace {

// Fixture for the view's real run: on top of the base fixture's company database it sets up the
// current user and the thirteen business modules, and the cases then go Apri, Spunta, Riallinea
// and read the result from the memo or from the tables. The modules and the user live in globals
// or are shared by the process, so what SetUp puts in place TearDown has to take out again.
class SincronizzazioneImportTest : public tavotest::ReplicaFixture {
 protected:
  // Replaces the template the base fixture would use, so this override decides what data the
  // expected numbers in the cases below come from.
  const tavotest::DatabaseTemplate& Template() const override { return tavotest::DemoImportTemplate(); }
  void SetUp() override {
    ReplicaFixture::SetUp();
    // Without a company database there is nothing to build on, and the next line would dereference
    // a null pointer; the fields stay empty, which TearDown copes with.
    if (!ditta) return;
    ditta->SetDatabaseName("GlobalDatabase");
    UtenteCorrente().Cartelle.Custom = custom;
    UtenteCorrente().DatiDitta.Id = "DEMO";
    UtenteCorrente().Admin = true;
    // Today at midnight, so the working date carries no time of day. The first case builds the
    // year in its expected summary lines from the same current date.
    UtenteCorrente().Data = QDateTime(QDate::currentDate(), QTime(0, 0));
    // The business modules the office program holds while it runs.
    base.reset(CreaDMIBase(nullptr));
    base->InitDatiDitta(false);
    bbas.reset(CreaDMIBbas(nullptr));
    bbas->SetDatabase(ditta.get());
    // The global borrows the object that bbas owns. It is set before the modules that follow are
    // created and cleared in TearDown before bbas is reset, so it does not dangle between cases.
    DMIBbas = bbas.get();
    mag.reset(CreaDMIBMag(nullptr));
    cge.reset(CreaDMIBCge(nullptr));
    pcf.reset(CreaDMIBPCF(nullptr));
    sbas.reset(CreaDMISBas(nullptr));
    sven.reset(CreaDMISVen(nullptr));
    sorc.reset(CreaDMISOrc(nullptr));
    spkg.reset(CreaDMISPkg(nullptr));
    sofc.reset(CreaDMISOfc(nullptr));
    pra.reset(CreaDMIBPra(nullptr));
    can.reset(CreaDMIBCan(nullptr));
    mat.reset(CreaDMIBMat(nullptr));
  }
  void TearDown() override {
    // The view goes first, while the modules and the database it was opened on still exist. A case
    // may already have closed it; the QPointer is then null and nothing is deleted twice.
    if (view) delete view.data();
    // The modules go in the reverse order of their creation, so a later one does not outlive an
    // earlier one it may lean on.
    mat.reset();
    can.reset();
    pra.reset();
    sofc.reset();
    spkg.reset();
    sorc.reset();
    sven.reset();
    sbas.reset();
    pcf.reset();
    cge.reset();
    mag.reset();
    DMIBbas = nullptr;
    bbas.reset();
    base.reset();
    // A fresh value for the process-wide user, so that the administrator flag, the company and the
    // custom folder of this case do not leak into the next one.
    UtenteCorrente() = TUtenteCorrente{};
    ReplicaFixture::TearDown();
  }
  // Opens the view and keeps it in the fixture. By default the three closing prints are switched
  // off; passing true leaves the ticks as the configuration set them. A failed assertion in here
  // returns from Apri alone, as Google Test's fatal assertions do, and not from the calling case.
  void Apri(bool stampe = false) {
    auto* v = XCreaVista<TFXzqvAgentiViewSincronizzazione>(ditta.get());
    v->InitProtezioni(0, 0, QString(), taNessuno);
    v->Show();
    QApplication::processEvents();
    view = v;
    if (stampe) return;
    // The closing prints are another case's concern: their ticks off.
    for (const char* f : {"FlStampaIncassi", "FlStampaClientiNuovi", "FlStampaElencoDocumenti"})
      view->Dati().tPars.FieldByName(f)->SetAsInteger(0);
    QApplication::processEvents();
    for (QCheckBox* c : {view->cbStampaIncassi, view->cbStampaClientiNuovi, view->cbStampaElencoDocumenti})
      ASSERT_FALSE(c->isChecked()) << c->text().toStdString();
  }
  // The summary's lines in the memo, from its heading to the closing line.
  QStringList Riepilogo() const {
    const QStringList memo = Memo().split('\n');
    int da = memo.indexOf("Elementi importati:");
    if (da < 0) da = memo.indexOf("Nessun elemento importato.");
    if (da < 0) return {};
    return memo.mid(da, memo.size() - 1 - da);
  }
  // Ticks the selection box of one device. The dataset's current record and the grid's current row
  // go together, so locating the device is what chooses the row to be ticked.
  void Spunta(const QString& dispositivo) {
    TXCustomClientDataSet& d = view->Dati().DispositiviFDMT;
    ASSERT_TRUE(d.Locate("IdDispositivo", dispositivo));
    TKDBGridModel* model = view->ElencoDatiGrid->Model();
    // The column is looked up by the name of its field, so a change in the order of the grid's
    // columns does not break the cases.
    int colonna = -1;
    for (int c = 0; c < model->columnCount(); ++c)
      if (model->FieldOf(c) && model->FieldOf(c)->FieldName() == "FlSelezionato") colonna = c;
    // Writing the check state through the model takes the path of a user's tick, including the
    // view's own reaction to it; setting the dataset's field would skip that.
    ASSERT_TRUE(model->setData(model->index(model->CurrentRow(), colonna), Qt::Checked, Qt::CheckStateRole));
    QApplication::processEvents();
  }
  // The click is handled before mouseClick returns, so the run is over when the callers read the
  // memo and the tables; the events processed after it settle what was queued.
  void Riallinea() {
    QTest::mouseClick(view->btEsegui, Qt::LeftButton);
    QApplication::processEvents();
  }
  QString Memo() const { return view->Memo->toPlainText(); }
  // One state for each logged run, in the order of the log's key: after two good runs the result
  // is 0, 0.
  std::vector<int> Stati() {
    std::vector<int> out;
    QSqlQuery q = ditta->ExecSQL("SELECT FlStato FROM EventiLog WHERE IdEvento = 'MOBIL' ORDER BY KLogEvento");
    while (q.next()) out.push_back(q.value(0).toInt());
    return out;
  }
  QString Text(const QString& sql) { return ditta->ScalarValue(sql).toString(); }
  // Amounts are compared as whole hundredths, so that neither the backend's number format nor
  // binary fractions matter: 12.35 becomes 1235, and a quantity of 10 becomes 1000.
  long long Cents(const QString& sql) {
    long double v = 0;
    XTextToFloat(ditta->ScalarValue(sql).toString(), v);
    return std::llround(v * 100);
  }
  // What the run brought into the company, in one line to compare runs.
  QString Importato() {
    QStringList out;
    for (const char* sql :
         {"SELECT COUNT(*) FROM OrdiniCliTeste", "SELECT COUNT(*) FROM BolleCliTeste",
          "SELECT COUNT(*) FROM MovMagazzino", "SELECT COUNT(*) FROM Scadenze WHERE IdTipoMovimento = 'AC'",
          "SELECT COUNT(*) FROM MovContabiliT", "SELECT COUNT(*) FROM MovContabili",
          "SELECT COUNT(*) FROM FVTMPTavoAgentiRicReintegro WHERE IdDispositivo = '001'",
          "SELECT COUNT(*) FROM Clienti"})
      out << QString::number(Z(sql));
    return out.join(' ');
  }

  // The fixture owns the modules, but TearDown resets them by hand: left to the destructor, they
  // would go after the base fixture's TearDown had already run.
  std::unique_ptr<TDMIBase> base;
  std::unique_ptr<TDMIBbas> bbas;
  std::unique_ptr<TDMIBMag> mag;
  std::unique_ptr<TDMIBCge> cge;
  std::unique_ptr<TDMIBPCF> pcf;
  std::unique_ptr<TDMISBas> sbas;
  std::unique_ptr<TDMISVen> sven;
  std::unique_ptr<TDMISOrc> sorc;
  std::unique_ptr<TDMISPkg> spkg;
  std::unique_ptr<TDMISOfc> sofc;
  std::unique_ptr<TDMIBPra> pra;
  std::unique_ptr<TDMIBCan> can;
  std::unique_ptr<TDMIBMat> mat;
  // A guarded pointer and not an owning one, because the view destroys itself once it is closed;
  // the pointer then turns null, which TearDown and the cases rely on.
  QPointer<TFXzqvAgentiViewSincronizzazione> view;
};

// Ticked and realigned: what 001 sent is in the company and nothing of it
// staged; a second press imports nothing twice. The view made its own
// import module and agents module, gone with it.
TEST_P(SincronizzazioneImportTest, TheRunImportsWhatTheDeviceSentOnce) {
  // No import module may be left over from before, otherwise the check further down that one
  // exists would not show that this view's run made it.
  ASSERT_EQ(FXzqvAgentiDMElaborazioni, nullptr);
  Apri();
  Spunta("001");
  Riallinea();
  const QString memo = Memo();
  for (const char* line :
       {"Generato ordine", "Generato ddt", "Generata Richiesta Reintegro Dispositivo <001> - Agente <A1>",
        "Generato incasso cliente C0001"})
    EXPECT_TRUE(memo.contains(line)) << line << "\n" << qPrintable(memo);
  // The closing line has to be the very last text of the memo; Riepilogo depends on that when it
  // cuts the last line off.
  EXPECT_TRUE(memo.endsWith(kRiallineamentoRiuscito)) << qPrintable(memo);
  EXPECT_EQ(Stati(), std::vector<int>{0});

  EXPECT_EQ(Z("SELECT COUNT(*) FROM OrdiniCliTeste"), 2);
  // Template for one value of order 15: the first placeholder takes the column, the second the
  // type of the totals row.
  const QString order =
      "SELECT %1 FROM OrdiniCliTot T INNER JOIN OrdiniCliTeste H ON H.KOrdiniCliT = T.KOrdiniCliT "
      "WHERE H.IdCliente = 'C0001' AND H.Numero = 15 AND T.TipoRecord = '%2' AND T.Progressivo = 1";
  // The figures hang together: 1235 and 272 from the TII row add up to the 1507 of the TDC row,
  // which the summary shows further down as 15,07.
  EXPECT_EQ(Cents(order.arg("T.Importo1", "TII")), 1235);
  EXPECT_EQ(Cents(order.arg("T.Importo2", "TII")), 272);
  EXPECT_EQ(Cents(order.arg("T.Importo1", "TDC")), 1507);
  // The new customer's code is given during the import and cannot be written into the test, so it
  // is read from the register of imported items and used in the queries that follow.
  const QString nuovo =
      Text("SELECT Riferimento FROM FVTavoImportati WHERE IdDispositivo = '001' AND TipoElemento = 2");
  // Fatal, because with an empty code the next queries would look for a customer without a code
  // and fail in a misleading way.
  ASSERT_FALSE(nuovo.isEmpty());
  EXPECT_EQ(Text("SELECT RagioneSociale FROM Clienti WHERE IdConto = '" + nuovo + "'"), "Bar Stazione di Gallo Pietro");
  EXPECT_EQ(Z("SELECT COUNT(*) FROM OrdiniCliTeste WHERE IdCliente = '" + nuovo + "' AND Numero = 16"), 1);
  EXPECT_EQ(Z("SELECT COUNT(*) FROM BolleCliTeste WHERE IdCliente = 'C0001' AND IdCausale = 'DV'"), 1);
  // A single stock movement is expected, which is why the queries after it can read its product,
  // quantity and warehouse without a filter. The quantity 1000 stands for 10.00 pieces, since
  // Cents multiplies by 100.
  EXPECT_EQ(Z("SELECT COUNT(*) FROM MovMagazzino"), 1);
  EXPECT_EQ(Text("SELECT IdProdotto FROM MovMagazzino"), "DAD-M6");
  EXPECT_EQ(Cents("SELECT Quantita FROM MovMagazzino"), 1000);
  EXPECT_EQ(Z("SELECT IdMagazzino1 FROM MovMagazzino"), 2);
  EXPECT_EQ(Z("SELECT COUNT(*) FROM FVTMPTavoAgentiRicReintegro WHERE IdDispositivo = '001'"), 2);
  EXPECT_EQ(Z("SELECT COUNT(*) FROM Scadenze WHERE IdTipoMovimento = 'AC'"), 1);
  EXPECT_EQ(Cents("SELECT Avere - Dare FROM Scadenze WHERE IdTipoMovimento = 'AC'"), 1235);
  // The collection makes one entry with two rows that balance: 12.35 in Dare and 12.35 in Avere,
  // the same amount that is open on the AC row of Scadenze.
  EXPECT_EQ(Z("SELECT COUNT(*) FROM MovContabiliT"), 1);
  EXPECT_EQ(Z("SELECT COUNT(*) FROM MovContabili"), 2);
  EXPECT_EQ(Cents("SELECT SUM( Dare ) FROM MovContabili"), 1235);
  EXPECT_EQ(Cents("SELECT SUM( Avere ) FROM MovContabili"), 1235);
  EXPECT_EQ(Text("SELECT RagioneSociale FROM Clienti WHERE IdConto = 'C0002'"), "Alimentari Sole di Neri");
  EXPECT_EQ(Text("SELECT Indirizzo FROM Clienti WHERE IdConto = 'C0002'"), "Via Roma 5");
  for (const char* t :
       {"FVTMPDocumentiT", "FVTMPDocumentiR", "FVTMPDocumentiD", "FVTMPClienti", "FVTMPIncassi", "FVTMPIncassiDoc"})
    EXPECT_EQ(Z(QString("SELECT COUNT(*) FROM %1 WHERE IdDispositivo = '001'").arg(t)), 0) << t;
  EXPECT_NE(FXzqvAgentiDMElaborazioni, nullptr);

  // The summary read from the closing lists: the three documents, the new
  // customer, the collection; in the run's events-log row too.
  ASSERT_NE(FXzqvAgentiDMAgenti, nullptr);
  EXPECT_EQ(FXzqvAgentiDMAgenti->ElencoDocumentiFDM->RecordCount(), 3);
  EXPECT_EQ(FXzqvAgentiDMAgenti->ElencoClientiNuoviFDM->RecordCount(), 1);
  const QStringList riepilogo = Riepilogo();
  // One heading, three documents, one new customer and one collection make 6 lines; the closing
  // line is not among them.
  ASSERT_EQ(riepilogo.size(), 6) << qPrintable(memo);
  const QString anno = QString::number(QDate::currentDate().year());
  const QString c0001 = Text("SELECT RagioneSociale FROM Clienti WHERE IdConto = 'C0001'");
  // Each document by the company's year, series and number, the device's beside it.
  const QString ddt = Text("SELECT Serie FROM BolleCliTeste WHERE IdCliente = 'C0001'") + "/" +
                      Text("SELECT Numero FROM BolleCliTeste WHERE IdCliente = 'C0001'");
  EXPECT_EQ(
      riepilogo,
      (QStringList{
          "Elementi importati:", "Ordine " + anno + "/1/15 (dispositivo " + anno + "/0/15) C0001 " + c0001 + " 15,07",
          "DDT " + anno + "/" + ddt + " (dispositivo " + anno + "/0/8) C0001 " + c0001 + " 3,66",
          "Ordine " + anno + "/1/16 (dispositivo " + anno + "/0/16) " + nuovo + " Bar Stazione di Gallo Pietro 8,54",
          "Cliente nuovo " + nuovo + " Bar Stazione di Gallo Pietro", "Incasso C0001 9 12,35"}));
  // Generating the documents is what the import is for: no warning.
  EXPECT_TRUE(memo.contains(replicamsg::DispositivoAggiornato("001"))) << qPrintable(memo);
  // Read before the second press, while the log holds a single MOBIL row, so the query needs no
  // order. The stored text separates its lines with a carriage return and line feed, whereas the
  // memo is split at plain line feeds.
  const QString log = Text("SELECT Log FROM EventiLog WHERE IdEvento = 'MOBIL'");
  EXPECT_TRUE(log.contains(riepilogo.join("\r\n") + "\r\n" + kRiallineamentoRiuscito)) << qPrintable(log);

  // Again: nothing new to receive or import.
  const QString prima = Importato();
  Riallinea();
  EXPECT_EQ(Importato(), prima);
  // "Generat" is the stem shared by "Generato" and "Generata". As the first run wrote such lines,
  // this also requires the memo to start afresh for the second run.
  EXPECT_FALSE(Memo().contains("Generat")) << qPrintable(Memo());
  EXPECT_EQ(Riepilogo(), QStringList{"Nessun elemento importato."});
  EXPECT_EQ(Stati(), (std::vector<int>{0, 0}));

  view->Chiudi();
  // Closing leaves the deletion of the view to a deferred event, and no event loop is running here
  // to deliver it. It is delivered by hand, so that the two module pointers are read after the
  // view has gone.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(FXzqvAgentiDMElaborazioni, nullptr);
  EXPECT_EQ(FXzqvAgentiDMAgenti, nullptr);
}

// The collections' causal is gone: the collection fails and stays staged
// with its error on the page, the documents go in, the run's state is 2.
TEST_P(SincronizzazioneImportTest, AFailedCollectionStaysStagedAndTheRunIsAnError) {
  // Removed before the view opens, so the run finds no INC row when it has to post the collection;
  // the message expected below names that code.
  ditta->ExecSQL("DELETE FROM CausaliContab WHERE IdCausale = 'INC'");
  Apri();
  Spunta("001");
  Riallinea();
  EXPECT_TRUE(Memo().contains(replicamsg::DispositivoConErrori("001"))) << qPrintable(Memo());
  EXPECT_TRUE(Memo().contains("Errore in lettura causale contabile <INC>")) << qPrintable(Memo());
  EXPECT_TRUE(Memo().contains("Generato ordine")) << qPrintable(Memo());
  // One failed item is enough for state 2, although both orders were generated in the same run.
  EXPECT_EQ(Stati(), std::vector<int>{2});
  // The summary names what went in, not the collection that stayed staged.
  EXPECT_TRUE(Riepilogo().size() > 1 && !Riepilogo().join('\n').contains("Incasso ")) << qPrintable(Memo());
  EXPECT_EQ(Z("SELECT COUNT(*) FROM FVTMPIncassi WHERE IdDispositivo = '001'"), 1);
  EXPECT_EQ(Z("SELECT COUNT(*) FROM FVTMPDocumentiT WHERE IdDispositivo = '001'"), 0);
  EXPECT_EQ(Z("SELECT COUNT(*) FROM OrdiniCliTeste"), 2);
  EXPECT_EQ(Z("SELECT COUNT(*) FROM MovContabiliT"), 0);
}

// Device 001's order arrives under a key the register holds for another
// order: it stays staged, the run's row has state errors naming device, key
// and reference, and the events view filtered on errors lists that row.
TEST_P(SincronizzazioneImportTest, AnItemUnderAUsedKeyIsListedAmongTheErrorEvents) {
  // The planted row has the device, element type, document type and key of the order about to
  // arrive, but another number, year and reference. The match on the key with different contents
  // is what makes the run refuse the order.
  ditta->ExecSQL(
      "INSERT INTO FVTavoImportati ( IdDispositivo, TipoElemento, FlTipoDocumento, Chiave, Anno, Serie, "
      "Numero, DataDocumento, Riferimento, DataImportazione, Contenuto ) VALUES ( '001', 1, 2, '1', 2020, "
      "0, 99, :d, 'Ordine 99 di un altro ciclo', :d, '' )",
      {{"d", QDateTime(QDate(2020, 5, 4), QTime(0, 0))}});
  Apri();
  Spunta("001");
  Riallinea();
  EXPECT_EQ(Stati(), std::vector<int>{2});
  EXPECT_EQ(Z("SELECT COUNT(*) FROM FVTMPDocumentiT WHERE IdDispositivo = '001' AND KDocumentoT = 1"), 1);
  // The first view is closed and destroyed before the events view opens, so what is read from here
  // on comes from the stored log row.
  view->Chiudi();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  auto* eventi = XCreaVista<TFXzqvAgentiViewEventiLog>();
  QPointer<TFXzqvAgentiViewEventiLog> guardia(eventi);
  eventi->InitProtezioni(0, 0, QString(), taNessuno);
  eventi->Show();
  QApplication::processEvents();
  EXPECT_EQ(eventi->IdEvento->text(), "MOBIL");
  // "Esito:" on errors, as the user picks it.
  const int errori = eventi->FlStato->Values().indexOf("2");
  ASSERT_GE(errori, 0) << qPrintable(eventi->FlStato->Values().join('|'));
  eventi->FlStato->setCurrentIndex(errori);
  // Qt emits this signal when a user picks an entry and not when the index is set by code, so it
  // is sent by hand to trigger the same handling.
  emit eventi->FlStato->activated(errori);
  QApplication::processEvents();
  EXPECT_EQ(eventi->DM->tPars()->FieldByName("FlStato")->AsInteger(), 2);
  // The answer has to be waiting before the click, since a question asked while the click is
  // handled would find no user to reply.
  messages.presenter->QueueAnswer(mrYes);
  QTest::mouseClick(eventi->btEsegui, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(eventi->KPageControl->currentWidget(), eventi->tsRisultati) << qPrintable(messages.Texts().join('|'));
  TKDBGridModel* m = eventi->grDati->Model();
  // The run above left one MOBIL row with state 2, so the filtered grid has exactly one line, and
  // the cells are read from row 0.
  ASSERT_EQ(m->rowCount(), 1);
  const int stato = eventi->grDati->IndiceColonna("_DsStato");
  ASSERT_GE(stato, 0);
  EXPECT_EQ(m->data(m->index(0, stato), Qt::DisplayRole).toString(), "Terminato con errori");
  const QString log = eventi->Log->toPlainText();
  for (const char* said : {"Dispositivo 001: aggiornamento terminato con errori", "Attenzione Documento: Ordine",
                           "chiave <1> già usata da un altro documento"})
    EXPECT_TRUE(log.contains(QString::fromUtf8(said))) << said << "\n" << qPrintable(log);
  eventi->Chiudi();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Normally the deferred deletion has already taken the view away; the guard covers the case in
  // which it is still alive.
  if (guardia) delete guardia.data();
}

// The module's configuration asks for the three closing lists as mailed
// PDFs: the view's own agents module reads it, the run writes the three
// files and mails them; a second press, with nothing imported, writes none.
TEST_P(SincronizzazioneImportTest, TheClosingListsAreSavedAndMailed) {
  // Started before the configuration is written, because the options below need the port on which
  // this server listens.
  SmtpTestServer server(SmtpTestServer::Mode::Plain);
  QTemporaryDir documenti;
  CartelleSpeciali().SetCartellaDocumentiUtente(documenti.path());
  // Restores the two process-wide settings even when a fatal assertion leaves the case early.
  // Being declared after the temporary folder, it is destroyed first, so the folder setting is
  // cleared before the folder is removed.
  struct Ripristina {
    ~Ripristina() {
      CartelleSpeciali().SetCartellaDocumentiUtente(QString());
      SFVB51_Config = TSFVB51_Config{};
    }
  } ripristina;
  // The old row is removed so that the inserted one is the sole configuration 51. Both statements
  // come before Apri, because the boxes are expected to show these options as soon as the view is
  // open.
  ditta->ExecSQL("DELETE FROM Configurazioni WHERE Modulo = 'SFVB' AND NumConfig = '51'");
  ditta->ExecSQL("INSERT INTO Configurazioni ( Modulo, NumConfig, Opzioni ) VALUES ( 'SFVB', '51', :o )",
                 {{"o", QString("FlStampaIncassi=1\r\nFlStampaClientiNuovi=1\r\nFlStampaElencoDocumenti=1\r\n"
                                "FlTipoLav=1\r\nHostSMTP=127.0.0.1\r\nPortaSMTP=%1\r\n"
                                "FromAddressSMTP=agenti@demo.it\r\nAAddressSMTP=ufficio@demo.it")
                            .arg(server.Port())}});
  Apri(true);
  for (QCheckBox* c : {view->cbStampaIncassi, view->cbStampaClientiNuovi, view->cbStampaElencoDocumenti})
    EXPECT_TRUE(c->isChecked()) << c->text().toStdString();
  Spunta("001");
  Riallinea();
  EXPECT_EQ(Stati(), std::vector<int>{0}) << qPrintable(Memo());
  EXPECT_EQ(SFVB51_Config.FlTipoLav, 1);
  const QStringList files{"Incassi.pdf", "Clienti.pdf", "Documenti.pdf"};
  for (const QString& f : files) EXPECT_TRUE(QFile::exists(QDir(documenti.path()).filePath(f))) << qPrintable(f);
  // Three messages for three files; the server keeps what it has received, so the same count after
  // the second run means that no further mail was sent.
  const auto mails = server.Messages();
  ASSERT_EQ(mails.size(), 3);
  for (const auto& m : mails) EXPECT_EQ(SmtpTestHeader(m.Data, "Subject"), replicamsg::kOggettoMailSincronizzazione);

  // With the first run's files deleted, a file found after the second press could come from that
  // press alone.
  for (const QString& f : files) QFile::remove(QDir(documenti.path()).filePath(f));
  Riallinea();
  EXPECT_EQ(Riepilogo(), QStringList{"Nessun elemento importato."});
  for (const QString& f : files) EXPECT_FALSE(QFile::exists(QDir(documenti.path()).filePath(f))) << qPrintable(f);
  EXPECT_EQ(server.Messages().size(), 3u);
}

// While the run imports, neither the close button nor the window's close
// gets the view shut: a hook in the realignment tries both.
TEST_P(SincronizzazioneImportTest, NoCloseWhileTheRunImports) {
  Apri();
  Spunta("001");
  // The real entry is kept in a copy, so the hook can make its attempts first and then let the
  // true import go on. The lambda captures locals by reference, which holds because the run
  // happens inside this case.
  TXRiallineamento entry = view->Dati().Riallineamento;
  int tentativi = 0;
  view->Dati().Riallineamento = [&](TXRichiestaRiallineamento& req) {
    ++tentativi;
    EXPECT_FALSE(view->XFormCloseQuery());
    EXPECT_FALSE(view->btChiudi->isEnabled());
    EXPECT_FALSE(view->btEsegui->isEnabled());
    view->close();
    // Processing the events in the middle of the run gives a postponed close the chance to take
    // effect before the view's visibility is checked.
    QApplication::processEvents();
    EXPECT_TRUE(view->isVisible());
    return entry(req);
  };
  Riallinea();
  // Proves that the hook was reached; had it not run, the expectations inside it would have passed
  // unnoticed.
  ASSERT_EQ(tentativi, 1);
  ASSERT_FALSE(view.isNull());
  EXPECT_TRUE(view->isVisible());
  EXPECT_TRUE(Memo().contains("Generato ordine")) << qPrintable(Memo());
  EXPECT_EQ(Z("SELECT COUNT(*) FROM OrdiniCliTeste"), 2);
  // The ban is lifted with the end of the run: the same query that was refused inside the hook is
  // now granted.
  EXPECT_TRUE(view->XFormCloseQuery());
  EXPECT_TRUE(view->btChiudi->isEnabled());
}

// The selection buttons through their shared handler, the tick rule through
// the grid's click handler.
TEST_P(SincronizzazioneImportTest, SelectionHandlers) {
  Apri();
  TXCustomClientDataSet& d = view->Dati().DispositiviFDMT;
  ASSERT_GT(d.RecordCount(), 0);
  // Counts the rows on which a flag is set. The walk leaves the dataset past its last row, so the
  // code after it has to locate a device again before reading or editing.
  const auto tutte = [&](const char* campo) {
    int n = 0;
    for (d.First(); !d.Eof(); d.Next()) n += d.FieldByName(campo)->AsBoolean() ? 1 : 0;
    return n;
  };
  const int righe = d.RecordCount();
  view->SelezionaButtonClick(view->btSoloRicezione);
  EXPECT_EQ(tutte("FlSelezionato"), righe);
  EXPECT_EQ(tutte("FlSoloRicezione"), righe);
  // A second press of the same button clears all three flags. The counts cannot be negative, so a
  // sum of 0 means that each of them is 0.
  view->SelezionaButtonClick(view->btSoloRicezione);
  EXPECT_EQ(tutte("FlSelezionato") + tutte("FlSoloRicezione") + tutte("FlInvioTotale"), 0);
  view->SelezionaButtonClick(view->btTotale);
  EXPECT_EQ(tutte("FlInvioTotale"), righe);
  EXPECT_EQ(tutte("FlSoloRicezione"), 0);

  // "Solo Ricezione" ticked on a row with "Invio Totale": the latter goes.
  ASSERT_TRUE(d.Locate("IdDispositivo", "001"));
  TKDBGridModel* model = view->ElencoDatiGrid->Model();
  int colonna = -1;
  for (int c = 0; c < model->columnCount(); ++c)
    if (model->FieldOf(c) && model->FieldOf(c)->FieldName() == "FlSoloRicezione") colonna = c;
  ASSERT_GE(colonna, 0);
  // Here the field is set directly in the dataset, leaving both boxes ticked on the row, and the
  // handler is then called as the grid would call it. The column passed tells which box was
  // touched last, and that one wins.
  d.Edit();
  d.FieldByName("FlSoloRicezione")->SetAsBoolean(true);
  d.Post();
  view->ElencoDatiGridCellCheckBoxClick(colonna);
  ASSERT_TRUE(d.Locate("IdDispositivo", "001"));
  EXPECT_TRUE(d.FieldByName("FlSoloRicezione")->AsBoolean());
  EXPECT_FALSE(d.FieldByName("FlInvioTotale")->AsBoolean());
  EXPECT_TRUE(d.FieldByName("FlSelezionato")->AsBoolean());
}

// Parameterised cases have no instance of their own; this line gives them one for each backend,
// and without it none of them would run.
TAVO_INSTANTIATE_BACKENDS(SincronizzazioneImportTest);

}  // namespace
