// The document import: every staged head of a device becomes one ERP
// document (delivery note, invoice, order, offer, van load or return) in a
// transaction of its own, built by the document generation engine. The
// transaction's first statement registers the document (device, type, the
// device's key), so a document is imported once: a re-send is discarded
// before any work, and a second connection on the same staged head waits for
// the first and meets the register's key. A bad document is rolled back,
// reported and left staged; the walk goes on with the next one.

#include "agents/import/ImportDocumenti.h"
#include "erp/base/ModuleConnection.h"
#include "erp/base/SqlRowReader.h"

#include "agents/import/ImportMessages.h"
#include "agents/import/ImportRegister.h"
#include "agents/import/ImportSupport.h"
#include "agents/import/XvqzAgentiViewDClienteRichiesta.h"
#include "agents/import/XzqvAgentiDMGestioneRae.h"
#include "agents/import/XzqvAgentiDMElaborazioni.h"
#include "erp/base/Amounts.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/documents/DMI_SBas.h"
#include "erp/documents/DMI_SVen.h"
#include "erp/stock/DMI_BMag.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XFields.h"
#include "framework/data/XLettureCorsa.h"
#include "framework/data/XQuery.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/ClassRegistry.h"
#include "framework/shell/KMessages.h"

#include <QSqlQuery>
#include <cmath>
#include <memory>

using namespace importsupport;

namespace importdocumenti {

namespace {

// The list is built on the first call and does not change afterwards, so a pointer into it stays
// valid and the document in progress can keep one. The kind, unlike the type code, can be shared:
// all five stock movements carry 99.
const QList<TipoDocumento>& tipiDocumento() {
  static const QList<TipoDocumento> tipi = [] {
    QList<TipoDocumento> out;
    auto add = [&](int tipo, const char* dispositivo, const char* motore, const char* parola, int kind,
                   const char* tabella, const char* chiaveT, const char* chiaveR, const char* q, const char* q2) {
      TipoDocumento t;
      t.tipo = tipo;
      t.nomeDispositivo = QString::fromUtf8(dispositivo);
      t.nomeMotore = QString::fromUtf8(motore);
      t.parola = QString::fromUtf8(parola);
      t.kind = kind;
      t.tabellaTesta = QString::fromLatin1(tabella);
      t.chiaveTesta = QString::fromLatin1(chiaveT);
      t.chiaveRigo = QString::fromLatin1(chiaveR);
      t.campoQuantita = QString::fromLatin1(q);
      t.campoQuantita2 = QString::fromLatin1(q2);
      out.append(t);
    };
    add(0, "Ddt", "Ddt", "DDT", 0, "BolleCliTeste", "KBolleCliT", "KBolleCliR", "Quantita", "Quantita2");
    add(1, "Fattura", "Fattura", "fattura", 1, "FattureCliTeste", "KFattCliT", "KFattCliR", "Quantita", "Quantita2");
    add(2, "Ordine", "Ordine", "ordine", 2, "OrdiniCliTeste", "KOrdiniCliT", "KOrdiniCliR", "QuantitaOrd",
        "Quantita2Ord");
    add(4, "Offerta", "Offerta", "offerta", 4, "OfferteCliTeste", "KOfferteCliT", "KOfferteCliR", "QuantitaOrd",
        "Quantita2Ord");
    // The van's loads and returns: stock movements, all alike but for the name.
    const std::pair<int, const char*> movimenti[] = {{401, "Carico fiscale"},
                                                     {402, "Carico integrativo"},
                                                     {403, "Ricarico parziale"},
                                                     {404, "Reso parziale"},
                                                     {405, "Reso globale"}};
    for (const auto& [tipo, nome] : movimenti) {
      // Movements have no name for the head key, and they share one table and one row key. The
      // type code and the device's name are all that tells 401 from 405 here.
      add(tipo, nome, "Mov. magazzino", "magazzino", 99, "MovMagazzinoT", "", "KMovMag", "Quantita", "Quantita2");
    }
    return out;
  }();
  return tipi;
}

}  // namespace

// Returns null for a code that is not in the table, such as 3. importaTesta stores that null in
// d_.tipo and must reject it before anything dereferences it.
const TipoDocumento* CercaTipo(int tipo) {
  for (const TipoDocumento& t : tipiDocumento()) {
    if (t.tipo == tipo) return &t;
  }
  return nullptr;
}

// The inventory is named ahead of the search in the table. An unknown type gives an empty string
// rather than an error, since importaTesta needs a name for its messages before it has checked the
// type.
QString NomeDispositivo(int tipo) {
  if (tipo == kTipoInventario) return QStringLiteral("Inventario");
  const TipoDocumento* t = CercaTipo(tipo);
  return t ? t->nomeDispositivo : QString();
}

int ProssimoNumOrdine(int contatore) { return ProssimoNumeroRiga(contatore); }

// ---------------------------------------------------------------------------

ImportatoreDocumenti::ImportatoreDocumenti(TFXzqvAgentiDMElaborazioni& modulo, const QString& dispositivo,
                                           const QString& agente)
    : m_(modulo), dispositivo_(dispositivo), agente_(agente) {}

// Covers the case where Esegui is left by an exception. After a normal run the modules were
// released already, so liberaModuliChiamata has to bear a second call.
ImportatoreDocumenti::~ImportatoreDocumenti() { liberaModuliChiamata(); }

void ImportatoreDocumenti::messaggio(const QString& testo) { MostraMessaggio(testo, mtInformation, {mbOK}); }

// Takes the settings into v_ once per run, so that every document of the run is built on the same
// values. Esegui renews the configuration first; the other way round, v_ would hold the old
// settings.
void ImportatoreDocumenti::leggiValoriChiamata() {
  TXZT4Config& c = m_.Config();
  v_.magazzinoCentrale = c.GetSFVT01()->IdMagazzino();
  v_.magazzinoOrdini = c.GetSFVR01()->IdMagazzino();
  // Orders and scrap fall back on the central warehouse, so that one has to be read first. With
  // central 5 and orders 0, orders use 5; if central is 0 too, Esegui stops the run.
  if (v_.magazzinoOrdini == 0) v_.magazzinoOrdini = v_.magazzinoCentrale;
  v_.magazzinoScarti = c.GetSFVT01()->IdMagazzinoScarti();
  if (v_.magazzinoScarti == 0) v_.magazzinoScarti = v_.magazzinoCentrale;
  bool numero = false;
  v_.flAnnotazioni =
      c.GetConfigVar(QStringLiteral("SFVB"), QStringLiteral("50"), QStringLiteral("FlAnnotazioni"), QStringLiteral("0"))
          .trimmed()
          .toInt(&numero);
  // A setting that is missing or is not a whole number counts as 0.
  if (!numero) v_.flAnnotazioni = 0;
  // Both settings must be on: agents on the row without commissions on the row leave this false.
  v_.agentiRigo = c.GetBPRA01()->FlAgentiRigo() && c.GetBPRA01()->FlProvvRigo();
  v_.tipoRigoRae = c.GetBBAS08()->TipoRigoRAE();
  v_.tipoRigoResoScarto = c.GetSFVB01()->TipoRigoResoScarto();
  v_.idTipoRicavo = c.GetSFVB01()->IdTipoRicavo();
  v_.idContoRicavo = c.GetSFVB01()->IdContoRicavo();
  v_.noteFatturaDaDdt = c.GetSFVT01()->FlImportaNoteFAT();
  v_.noteDdtDaOrdine = c.GetSFVR01()->FlIImportaNoteDDT();
  v_.noteFatturaDaOrdine = c.GetSFVR01()->FlImportaNoteFAT();
  v_.gesMatricole = c.GetSMAT01()->FlGesMatricole();
  v_.dettagliDdt = c.GetSBAS01()->FlGesBollaCli();
  v_.dettagliFattura = c.GetSBAS01()->FlGesFatturaCli();
  v_.dettagliOrdine = c.GetSBAS01()->FlGesOrdineCli();
  v_.lottoBase = c.GetSLOT01()->IdLottoBase();
  v_.varianteBase = c.GetSVVA01()->IdVarianteBASE();
  v_.maxAbbuono = c.GetSFVB01()->MaxAbbuono();
  valoriPropri();
}

// Returns false when the central warehouse is not set or when at least one document threw.
// Documents that were skipped or discarded do not count as failures. Each document has its own try
// block, so one that throws does not keep the later ones from their turn.
bool ImportatoreDocumenti::Esegui() {
  m_.rinnovaConfigurazione();
  leggiValoriChiamata();
  if (v_.magazzinoCentrale == 0) {
    MostraMessaggio(QString::fromUtf8(importmsg::kMagazzinoCentraleNonDefinito), mtWarning, {mbOK});
    return false;
  }
  m_.ApriDocumentiDispositivo(dispositivo_);
  creaModuliChiamata();
  // The imports before this one may have changed customers in hand.
  chiudiLookup(true);

  // The keys are collected before any import, because importaTesta moves the cursor of this same
  // dataset with Locate. A walk directly on the dataset would lose its place.
  QList<int> teste;
  for (m_.cdsDocumentiT->First(); !m_.cdsDocumentiT->Eof(); m_.cdsDocumentiT->Next()) {
    teste << InteroCampo(m_.cdsDocumentiT, "KTesta");
  }
  TXDatabase& db = m_.Database();
  bool ok = true;
  for (int kTesta : teste) {
    try {
      importaTesta(kTesta);
    } catch (const EAbort&) {
      messaggio(QString::fromUtf8(importmsg::kElaborazioneDocumenti) + QStringLiteral("Operazione annullata"));
      ok = false;
    } catch (const std::exception& e) {
      messaggio(QString::fromUtf8(importmsg::kElaborazioneDocumenti) + MessaggioDi(e));
      ok = false;
    }
    // A document that failed leaves nothing behind: its pending edits go,
    // its tables close, its transaction rolls back, its hand-overs drop.
    const bool fallito = db.InTransaction();
    if (fallito) {
      if (d_.motore) d_.motore->ChiudiTabelle();
      chiudiTabelleProprie();
      // A rollback that fails is reported like any other error, and the walk continues.
      try {
        db.Rollback();
      } catch (const std::exception& e) {
        messaggio(QString::fromUtf8(importmsg::kElaborazioneDocumenti) + MessaggioDi(e));
      }
    }
    // This state belongs to one document. Hand-overs left from a failed one would otherwise go out
    // after the next commit, and d_ holds raw pointers to the engine and its head, so it is
    // cleared together with motore_.
    consegne_ = {};
    motore_.reset();
    d_ = DocumentoInCorso{};
    // Rows read inside a rolled-back transaction are not kept.
    chiudiLookup(fallito);
  }
  chiudiLookup(true);
  liberaModuliChiamata();
  return ok;
}

// Opens a transaction of its own, so it must be called while none is open; importaTesta does so
// before starting the document's. On an error it rolls back before rethrowing, and Esegui then
// finds nothing left to undo.
void ImportatoreDocumenti::scarta(int kTesta) {
  // All three tables of the staged document or none.
  TXDatabase& db = m_.Database();
  db.StartWriteTransaction();
  try {
    m_.EliminaDocumentoTMP(dispositivo_, kTesta);
    db.Commit();
  } catch (...) {
    if (db.InTransaction()) db.Rollback();
    throw;
  }
}

// Takes one staged head through checks that run outside the transaction, then registers, builds,
// consumes and commits it. Saltato leaves the head untouched and Scartato means that it was
// imported already. A refusal by exception is reported by Esegui, which also rolls back if the
// transaction had started.
ImportatoreDocumenti::Esito ImportatoreDocumenti::importaTesta(int kTesta) {
  TDataSet* T = m_.cdsDocumentiT;
  if (!T->Locate(QStringLiteral("KTesta"), kTesta)) return Esito::Saltato;
  const int tipo = InteroCampo(T, "TipoDocumento");
  if (tipoSaltato(tipo)) return Esito::Saltato;

  d_ = DocumentoInCorso{};
  d_.tipoDispositivo = tipo;
  d_.kTesta = kTesta;
  d_.tipo = CercaTipo(tipo);
  d_.nomeDispositivo = NomeDispositivo(tipo);
  // Series 1 and number 25 give "1/25", the reference used in messages to the user.
  d_.riferimento = TestoCampo(T, "Serie") + QLatin1Char('/') + TestoCampo(T, "NumeroDocumento");
  const QString nomeRif = d_.nomeDispositivo + QLatin1Char(' ') + d_.riferimento;
  // Whether the device's own number is kept depends on the type: delivery notes and invoices
  // follow one setting, orders and offers another. For the other types it stays false.
  bool numerazioneDispositivo = false;
  if (tipo == 0 || tipo == 1) numerazioneDispositivo = m_.Config().GetSFVT01()->FlUsaNumDoc();
  if (tipo == 2 || tipo == 4) numerazioneDispositivo = m_.Config().GetSFVR01()->FlUsaNumDoc();

  // The inventory leaves here, before the register check and the engine, and is handled as a whole
  // by its own routine. A false result becomes an exception so that the run counts it as failed.
  if (tipo == kTipoInventario) {
    if (!m_.EseguiImportazioneInventario(dispositivo_, agente_, d_.riferimento, T)) {
      throw XException(QStringLiteral("Errore in importazione inventario <") + d_.riferimento + QLatin1Char('>'));
    }
    return Esito::Importato;
  }

  // Sent again after it was imported: the register knows it.
  TXDatabase& db = m_.Database();
  ImportRegister registro(db);
  const QString chiave = ImportRegister::KeyOf(kTesta);
  ImportedItem item = ImportRegister::StagedDocument(dispositivo_, tipo, kTesta, T);
  item.documentDate = DataCampo(T, "DataDocumento");
  // What tells it from another document sent under its key and number (a
  // reset device restarts both): its customer and the total it computed.
  item.content =
      ImportRegister::DigestOf({ImportRegister::ValuesOf(T, {"IdClienteTp", "IdCliente", "TotDocumento"})}, {});
  // There are three outcomes. An unknown key goes on to be imported; a known key with the same
  // document and no new rows is deleted from staging; a known key with different content throws
  // and stays staged.
  if (const auto registrato = registro.Find(dispositivo_, ImportedKind::Document, tipo, chiave)) {
    // The rows too: a re-send holds no row the registered one did not.
    if (ImportRegister::SameDocument(*registrato, item) && registro.RowsAmongRegistered(item, kTesta)) {
      scarta(kTesta);
      messaggio(importmsg::DocumentoGiaImportato(nomeRif));
      return Esito::Scartato;
    }
    // Another document under a key the device gave already: kept staged
    // for the office to look at, never imported over the first one.
    throw XException(importmsg::ChiaveGiaUsata(nomeRif, chiave));
  }

  m_.RigheDocumento(kTesta);
  if (m_.cdsDocumentiR->Eof()) {
    messaggio(importmsg::NessunRigo(nomeRif));
    return senzaRighe(kTesta);
  }

  QString idClienteScelto;
  // An outcome returned here ends the document. Otherwise idClienteScelto may hold a customer to
  // use in place of the staged one, and empty means keep the staged one.
  if (const auto esito = controllaCliente(tipo, nomeRif, idClienteScelto)) return *esito;

  // The agent's default causal for this type. It is empty when no row exists, and it is used later
  // just where the staged head brings no causal.
  const QString causaleAgente =
      db.ScalarValue(QStringLiteral("SELECT IdCausale FROM FVAgentiCausali WHERE IdAgente = :IdAgente AND "
                                    "FlTipoDocumento = :FlTipoDocumento"),
                     {{QStringLiteral("IdAgente"), agente_}, {QStringLiteral("FlTipoDocumento"), tipo}})
          .toString()
          .trimmed();

  // Has to stand before the engine is created, which dereferences d_.tipo.
  if (!d_.tipo) {
    throw XException(importmsg::TipoNonDefinito(nomeRif, tipo));
  }
  motore_ = std::make_unique<MotoreDocumento>(*d_.tipo, db, istanzaMotore());
  d_.motore = motore_.get();
  // The engine is new for each document, but the full opening is asked for once per kind. A 401
  // followed by a 402 passes true and then false, since both are kind 99. The kind is noted after
  // the call returns, so an opening that throws is not remembered as done.
  d_.motore->RiapriTabelle(!tipiAperti_.contains(d_.tipo->kind));
  if (!tipiAperti_.contains(d_.tipo->kind)) tipiAperti_.append(d_.tipo->kind);
  riapriTabelleProprie();

  if (const auto esito = controllaNumeroDispositivo(nomeRif, item, numerazioneDispositivo)) return *esito;

  m_.Pausa(QStringLiteral("documento"));
  db.StartWriteTransaction();
  // Set before Register, so that the register receives the engine's name for the document.
  item.reference = d_.tipo->nomeMotore;
  try {
    // First: a second connection on this document waits here for the first.
    registro.Register(item);
    registro.RegisterDocumentRows(item, kTesta);
  } catch (const EXAlreadyImported&) {
    // The transaction is closed here, so Esegui does not take this for a failure. The staged rows
    // are not deleted on this path: the connection that registered the key removes them in its own
    // transaction. Any other exception passes through with the transaction open.
    db.Rollback();
    messaggio(importmsg::DocumentoGiaImportato(nomeRif));
    return Esito::Scartato;
  }
  costruisciDocumento(idClienteScelto, causaleAgente, numerazioneDispositivo);

  // Consumed: exactly this staged head goes, or the document does not.
  if (m_.EliminaDocumentoTMP(dispositivo_, kTesta) != 1) {
    throw XException(QStringLiteral("Documento ") + nomeRif +
                     QStringLiteral(" non più presente tra i documenti da importare: importazione annullata"));
  }
  m_.Pausa(QStringLiteral("conferma"));
  db.Commit();
  m_.Pausa(QStringLiteral("dopo"));
  // Must follow the commit, so that the lists do not receive a document that could still be rolled
  // back.
  consegnaDopoCommit();
  messaggio(QStringLiteral("Generato ") + d_.tipo->nomeMotore.toLower() + QStringLiteral(" <") + d_.rifDoc +
            QStringLiteral(">") + d_.Origine());
  return Esito::Importato;
}

// Runs inside the transaction opened by importaTesta and reports failure by throwing, never by a
// return value. The order matters: the head is filled, completed and checked before the rows go
// in, and the totals come after them. d_.tipo and d_.motore must be set.
void ImportatoreDocumenti::costruisciDocumento(const QString& idClienteScelto, const QString& causaleAgente,
                                               bool numerazioneDispositivo) {
  TDataSet* T = m_.cdsDocumentiT;
  TXDatabase& db = m_.Database();
  TXZT4Config& c = m_.Config();
  const TipoDocumento& tipo = *d_.tipo;
  const int t = d_.tipoDispositivo;
  TDataSet* H = d_.motore->Testa();
  d_.testa = H;

  // The device's free texts arrive as they were typed, trailing blanks too.
  const XConservaSpaziFinali spazi(TestiLiberiDispositivo());
  H->Append();
  // The copy comes first, because the lines below correct what it brought. The chosen customer,
  // for one, would be overwritten by the staged one if it were set earlier.
  CopiaCampiRecord(H, T, 0, 0, false);
  if (!idClienteScelto.isEmpty()) H->FieldByName(QStringLiteral("IdCliente"))->SetAsString(idClienteScelto);
  TroncaOrarioCampiData(H, saltaRowVersion());
  // The copy by name brought the staged notes too: the notes of a document
  // are what the next step decides, and a note of blanks is none.
  for (const char* nome : {"Note01", "Note02", "Annotazioni"}) {
    // Documents lose all three fields whatever they hold, while a movement loses just the blank
    // ones and keeps a note that has text.
    TXField* f = H->FindField(QLatin1String(nome));
    if (f && (tipo.Documento() || vuoto(f->AsString()))) f->Clear();
  }

  if (tipo.Documento()) {
    const QString note = TestoCampo(T, "Note");
    // The device's single note goes to Note01 before noteAggiuntive runs on the same head.
    if (!vuoto(note)) ImpostaNota(H, QStringLiteral("Note01"), note);
    noteAggiuntive(H, T);
  }

  if (TXField* divisa = H->FindField(QStringLiteral("IdDivisa")); divisa && vuoto(divisa->AsString())) {
    divisa->SetAsString(c.GetSFVB01()->IdDivisa());
  }
  // A causal staged by the device wins over the agent's default, which fills in only for a blank.
  if (TXField* causale = H->FindField(QStringLiteral("IdCausale"));
      causale && !causaleAgente.isEmpty() && vuoto(causale->AsString())) {
    causale->SetAsString(causaleAgente);
  }

  // The agent and the vehicle whose warehouse the document moves.
  // Read once for the run's documents (the run keeps the reads of FVAgenti).
  const auto agente =
      sqlrows::FirstRowValues(db, QStringLiteral("SELECT IdAutomezzo FROM FVAgenti WHERE IdAgente = :IdAgente"),
                              {{QStringLiteral("IdAgente"), agente_}});
  const bool agenteTrovato = agente.has_value();
  const QString automezzoAgente = agenteTrovato ? agente->value(0).toString().trimmed() : QString();
  // A missing agent row stops the document, whereas an agent without a vehicle is accepted: the
  // vehicle is then an empty string.
  if (!agenteTrovato) throw XException(QStringLiteral("Errore in lettura agente <") + agente_ + QLatin1Char('>'));
  const QString automezzoStaged = TestoCampo(T, "IdAutomezzo").trimmed();
  const QString automezzo = automezzoDocumento(automezzoAgente, automezzoStaged);
  // The later source wins: 0, then the vehicle's warehouse, then the one staged on the head. If
  // the vehicle has 12 and the head 7, the result is 7; if the head has 0, it stays 12. A vehicle
  // that is not found gives 0.
  d_.magazzinoAutomezzo = 0;
  if (!automezzo.isEmpty()) {
    d_.magazzinoAutomezzo =
        db.ScalarValue(QStringLiteral("SELECT IdMagazzino FROM FVAutomezzi WHERE IdAutomezzo = :IdAutomezzo"),
                       {{QStringLiteral("IdAutomezzo"), automezzo}})
            .toInt();
  }
  if (const int magazzinoStaged = InteroCampo(T, "IdMagazzino"); magazzinoStaged != 0) {
    d_.magazzinoAutomezzo = magazzinoStaged;
  }

  const QString nomeRif = d_.nomeDispositivo + QLatin1Char(' ') + d_.riferimento;
  if (TestoCampo(T, "IdClienteTp").compare(QLatin1String("CN"), Qt::CaseInsensitive) == 0) {
    // A customer created on the device: the customer import linked it.
    const QString cliente = TestoCampo(T, "IdCliente");
    const QString idUG = TestoCampo(T, "IdUGCN").trimmed();
    if (idUG.isEmpty()) {
      throw XException(nomeRif + QStringLiteral(" - Cliente: <") + cliente + QStringLiteral("> manca di Guid"));
    }
    QSqlQuery fv = db.ExecSQL(QStringLiteral("SELECT IdConto, IdDestinazione FROM FVClienti WHERE IdUG = :IdUG"),
                              {{QStringLiteral("IdUG"), idUG}});
    if (!fv.next())
      throw XException(nomeRif + QStringLiteral(" - Cliente: <") + cliente + QStringLiteral("> non trovato"));
    // The provisional code is replaced by the real account, and this must happen before the lookup
    // in Clienti below, which searches by the customer on the new head.
    H->FieldByName(QStringLiteral("IdClienteTp"))->SetAsString(QStringLiteral("CL"));
    H->FieldByName(QStringLiteral("IdCliente"))->SetAsString(fv.value(0).toString());
    imposta(H, QStringLiteral("IdDestinazione"), fv.value(1).toInt());
  }

  bool clienteTrovato = false;
  int flGesRae = 0;
  ragioneSocialeCliente_.clear();
  // For movements no customer is looked up, so raeApplicabile receives false and 0.
  if (tipo.Documento()) {
    TXlkTable* clienti = m_.Lookup(QStringLiteral("Clienti"));
    clienteTrovato = clienti->Locate(QStringLiteral("IdConto"), TestoCampo(H, "IdCliente"));
    if (clienteTrovato) {
      ragioneSocialeCliente_ = TestoCampo(clienti, "RagioneSociale");
      flGesRae = InteroCampo(clienti, "FlGesRae");
    }
  }
  d_.raeApplicabile = raeApplicabile(clienteTrovato, flGesRae);

  if (tipo.Movimento()) {
    imposta(H, QStringLiteral("RifDocumento"), TestoCampo(T, "NumeroDocumento"));
  } else {
    bool numero = false;
    const int n = TestoCampo(T, "NumeroDocumento").trimmed().toInt(&numero);
    // The device's number is kept if its setting is on and the text is a whole number: "25" gives
    // 25, "A25" gives 0. With the setting off the result is 0 for both.
    H->FieldByName(QStringLiteral("Numero"))->SetAsInteger(numerazioneDispositivo && numero ? n : 0);
    imposta(H, QStringLiteral("IdTipoTrasporto"), c.GetSFVB01()->IdTipoTrasporto());
    // Comes after the block for customers created on the device, which may have put a destination
    // on the head.
    if (InteroCampo(H, "IdDestinazione") != 0) imposta(H, QStringLiteral("FlTipoDest"), 1);
  }
  if (t == 0 || t == 1) {
    // Built from type and number, unlike d_.riferimento, which uses the series: an invoice with
    // number 25 gets "1/25" because its type is 1, whatever its series.
    imposta(H, QStringLiteral("NumDocEsterno"),
            TestoCampo(T, "TipoDocumento") + QLatin1Char('/') + TestoCampo(T, "NumeroDocumento"));
    const QDateTime dataDoc = DataCampo(T, "DataDocumento");
    if (dataDoc.isValid()) imposta(H, QStringLiteral("DataDocEsterno"), XDateTime(dataDoc.date()));
    automezzoDispositivo(H, automezzoStaged);
  }
  acconto();

  const QString origine = d_.Origine();
  if (tipo.Movimento()) {
    const QDateTime dataDoc = DataCampo(T, "DataDocumento");
    if (dataDoc.isValid()) imposta(H, QStringLiteral("DataMovimento"), XDateTime(dataDoc.date()));
    // Codes 401 to 403 are loads, 404 and 405 returns, and the two warehouses swap places. With
    // central 1 and van 12, a 402 writes 1 and 12, a 405 writes 12 and 1. A new movement code must
    // fall on the right side of this limit.
    const bool carico = t <= 403;
    imposta(H, QStringLiteral("IdMagazzino1"), carico ? v_.magazzinoCentrale : d_.magazzinoAutomezzo);
    imposta(H, QStringLiteral("IdMagazzino2"), carico ? d_.magazzinoAutomezzo : v_.magazzinoCentrale);
  }
  // Also receives rifDoc, the reference shown in the closing message, and runs before
  // ControllaTesta so that the check sees the completed head.
  if (!d_.motore->CompletaTesta(H, d_.rifDoc)) {
    throw XException(QStringLiteral("Errore in generazione testa ") + tipo.parola + origine);
  }
  if (!d_.motore->ControllaTesta(H)) {
    throw XException(d_.Motore() + QStringLiteral(": Errore in controllo testa ") + tipo.parola + origine);
  }

  dopoControlloTesta();

  // Applies to invoices when the setting is on. The result is used after the rows, where it
  // decides whether the head gets a duration class.
  if (t == 1 && c.GetBBAS00()->FlNormativaArt62()) {
    TDMISBas* sbas = DMISBas;
    if (!sbas) throw XException(QStringLiteral("Modulo delle regole dei documenti non disponibile"));
    d_.controlloDurata = sbas->ProdottiAA_ClienteSoggetto(TestoCampo(H, "IdCliente"), InteroCampo(H, "IdDestinazione"),
                                                          QStringLiteral("XX"));
  }

  apriRiferimentiRae();
  m_.Pausa(QStringLiteral("testa"));

  d_.contatoreRighe = 0;
  TDataSet* R = m_.cdsDocumentiR;
  // The rows are loaded again and the counter restarts at 0, so the loop does not depend on where
  // the checks in importaTesta left the cursor.
  m_.RigheDocumento(d_.kTesta);
  for (R->First(); !R->Eof(); R->Next()) importaRigo();
  m_.Pausa(QStringLiteral("righe"));

  // Placed after the row loop, because the head takes classeDurata as it stands once every row is
  // in. The payment is recalculated for a class other than 0.
  if (tipo.Documento()) {
    imposta(H, QStringLiteral("FlStampa"), 1);
    if (d_.controlloDurata) {
      imposta(H, QStringLiteral("FlDurata"), d_.classeDurata);
      if (d_.classeDurata != 0) {
        TDMISVen* sven = DMISVen;
        if (!sven) throw XException(QStringLiteral("Modulo delle regole di vendita non disponibile"));
        sven->ProdottiAA_CalcolaPagamento(H, false);
      }
    }
  }

  // The head is posted with its rows complete and then reopened, so that AggiornaDatiTesta can
  // write to it. The second Post saves those changes; without it they would stay pending.
  H->Post();
  H->Edit();
  if (!d_.motore->AggiornaDatiTesta(H)) {
    throw XException(d_.Motore() + QStringLiteral(": Errore in aggiornamenti testa ") + tipo.parola + origine);
  }
  H->Post();
  m_.Pausa(QStringLiteral("totali"));

  archiviaFirma();

  if (registraNumeroElaborato()) {
    // The register of imported delivery notes and invoices: one row per
    // device number, whichever staged document brought it first.
    const QVariantMap chiave{{QStringLiteral("IdDispositivo"), dispositivo_},
                             {QStringLiteral("FlTipoDocumento"), t},
                             {QStringLiteral("Anno"), InteroCampo(T, "Anno")},
                             {QStringLiteral("Serie"), InteroCampo(T, "Serie")},
                             {QStringLiteral("Numero"), InteroCampo(T, "NumeroDocumento")}};
    const int presenti =
        db.ScalarValue(QStringLiteral("SELECT COUNT(*) FROM FVDocumentiElab WHERE IdDispositivo = :IdDispositivo AND "
                                      "FlTipoDocumento = :FlTipoDocumento AND Anno = :Anno AND Serie = :Serie AND "
                                      "Numero = :Numero"),
                       chiave)
            .toInt();
    // If two staged documents carry the same year, series and number, the first inserts the row
    // and the second finds a count of 1 and leaves its processing date as it was. The insert
    // belongs to the document's transaction and disappears with a rollback.
    if (presenti == 0) {
      QVariantMap valori = chiave;
      valori.insert(QStringLiteral("DataElaborazione"), QDateTime::currentDateTime());
      db.ExecSQL(QStringLiteral("INSERT INTO FVDocumentiElab ( IdDispositivo, FlTipoDocumento, Anno, Serie, Numero, "
                                "DataElaborazione ) VALUES ( :IdDispositivo, :FlTipoDocumento, :Anno, :Serie, :Numero, "
                                ":DataElaborazione )"),
                 valori);
    }
  }

  // Runs before the commit, while consegnaDopoCommit sends out what is in consegne_ afterwards.
  // Stock movements are left out.
  if (tipo.Documento()) consegnaDocumento();

  salvaRiferimentiRae();
}

// Each delivery has its own guard, so a failed collection does not hold back the document's entry.
// Clearing consegne_ at the end prevents a second delivery.
void ImportatoreDocumenti::consegnaDopoCommit() {
  // The closing lists are in-memory reports printed at the end of the run:
  // the committed document stands whatever they do with it.
  if (consegne_.incasso) IgnoraErrori([&] { m_.Agenti().PostIncasso(*consegne_.incasso); });
  if (const auto& doc = consegne_.documento) {
    IgnoraErrori([&] {
      m_.Agenti().PostNuovoDocumento(doc->agente, doc->dispositivo, doc->tipo, doc->ragioneSociale, doc->staged,
                                     doc->testa);
    });
  }
  consegne_ = {};
}

// With tutte false, the case after a document that went well, the master data stays open and just
// lots and stock rows are closed. Esegui passes true at the start, at the end and after a
// rollback.
void ImportatoreDocumenti::chiudiLookup(bool tutte) {
  // A lookup frees its statement once the row is in hand (no read lock is
  // held), so customers, articles and causals stay open between documents.
  // The lots and stock rows the import writes itself are read afresh.
  if (tutte) {
    for (const char* tabella : {"Clienti", "Articoli", "CausaliMagaz"}) {
      IgnoraErrori([&] {
        if (TXlkTable* t = m_.Lookup(QLatin1String(tabella)); t && t->Active()) t->Close();
      });
    }
    if (DMIBase && DMIBase->lkCausMagaz && DMIBase->lkCausMagaz->Active()) DMIBase->lkCausMagaz->Close();
  }
  for (const char* tabella : {"Lotti", "MovMagazzino"}) {
    IgnoraErrori([&] {
      if (TXlkTable* t = m_.Lookup(QLatin1String(tabella)); t && t->Active()) t->Close();
    });
  }
  // The stock module may be absent; its entries are then null and the loop passes over them.
  for (TXlkTable* t : {DMIBMag ? DMIBMag->lkLotti : nullptr, DMIBMag ? DMIBMag->lkMovMag : nullptr}) {
    if (t && t->Active()) t->Close();
  }
}

// Leaves the importer's own tables open and empty for the next document. A table is reused if it
// is still active on the same connection; otherwise it is closed, connected and opened anew. The
// check on Active matters after a failure, when chiudiTabelleProprie has closed the tables but
// tabelleProprieAperte_ is still true.
void ImportatoreDocumenti::riapriTabelleProprie() {
  auto riapri = [&](TXClientTable*& tabella, const char* nome, const char* tavola, const char* vuota) {
    // The pointer is taken by reference, so a table created here is stored in the member and found
    // again by the next document.
    if (!tabella) tabella = moduleconnection::Client(&m_, nome, tavola, vuota);
    // Read once per call; later documents find it emptied.
    if (tabelleProprieAperte_ && tabella->Active() && tabella->Database() == &m_.Database()) {
      tabella->Svuota();
      return;
    }
    ChiudiClientTable(tabella);
    tabella->SetDBConnection(&m_.Database());
    tabella->Open();
  };
  riapri(lotti_, "TRSLotti", "Lotti", "IdLotto = ''");
  // Without serial number handling matricole_ may stay null, which is why chiudiTabelleProprie
  // tests each pointer.
  if (v_.gesMatricole) riapri(matricole_, "TRSMatricole", "MATDettMatricole", "KDettMat = -1");
  tabelleProprieAperte_ = true;
}

// Part of the cleanup after a failed document, called before the rollback. Pending edits are
// cancelled before each table closes, so that nothing of the failed document is carried along.
void ImportatoreDocumenti::chiudiTabelleProprie() {
  for (TXClientTable* t : {lotti_, matricole_}) {
    if (!t) continue;
    AnnullaModifiche(t);
    ChiudiClientTable(t);
  }
  chiudiRiferimentiRae();
}

}  // namespace importdocumenti

// ---------------------------------------------------------------------------

bool TFXzqvAgentiDMElaborazioni::EseguiImportazioneDocumenti(const QString& IdDispositivo, const QString& IdAgente) {
  // The master data every document reads again, kept for this run.
  const XLettureCorsaAttive letture(Database(), importsupport::TabelleLetteDaiDocumenti());
  // Declared after the kept reads, so it is destroyed before them: the reads stay in force for the
  // importer's whole life, its destructor included, and end with this call.
  importdocumenti::ImportatoreDocumentiAgenti importatore(*this, IdDispositivo, IdAgente);
  return importatore.Esegui();
}
