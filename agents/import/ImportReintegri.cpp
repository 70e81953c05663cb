// Restock requests and vehicle inventories: staged documents of the device
// that become rows of the request table or a closed stock inventory, each in
// a transaction of its own with its registration and the removal of the
// staged document.

#include "agents/import/ImportRegister.h"
#include "agents/import/ImportMessages.h"
#include "agents/import/ImportSupport.h"
#include "agents/import/XzqvAgentiDMElaborazioni.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/Amounts.h"
#include "erp/stock/DMI_BMag.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDecimalText.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"

#include <QSqlQuery>
#include <QUuid>
#include <memory>

using namespace importsupport;

namespace {

// Stock per product, unit, variant and lot of one staged inventory: a row
// with lot details counts its details, one without its own quantity.
const char* const kSqlInventario =
    "SELECT DR.IdProdotto, DR.IdUm, DR.IdVariante, COALESCE( DD.IdLotto, '' ) AS IdLotto,\n"
    "SUM( COALESCE( DD.Quantita, DR.Quantita, 0 ) ) AS Esistenza\n"
    "FROM FVTMPDocumentiR DR\n"
    "LEFT JOIN FVTMPDocumentiD DD ON ( DD.KDocumentoR = DR.KDocumentoR AND DD.IdDispositivo = :IdDispositivo )\n"
    "WHERE DR.IdDispositivo = :IdDispositivo AND DR.KDocumentoT = :KTestaMov\n"
    "GROUP BY DR.IdProdotto, DR.IdUm, DR.IdVariante, DD.IdLotto";

QString dataTesto(const QDate& d) { return d.toString(QStringLiteral("dd/MM/yyyy")); }

// Converts through the value's text instead of a double; a null or a text that doesn't parse
// counts as 0.
long double quantitaDi(const QVariant& v) {
  long double q = 0;
  if (!v.isNull() && !XTextToFloat(v.toString(), q)) q = 0;
  return q;
}

}  // namespace

// ---- restock requests

bool TFXzqvAgentiDMElaborazioni::EseguiImportazioneRichiesteReintegro(const QString& IdDispositivo,
                                                                      const QString& IdAgente) {
  // Imports the staged restock requests of one device, each in its own transaction, so a failed
  // one doesn't undo those before it. Returns true only if none of them raised an error.
  rinnovaConfigurazione();
  if (Config().GetSFVT01()->IdMagazzino() == 0) {
    MostraMessaggio(QString::fromUtf8(importmsg::kMagazzinoCentraleNonDefinito), mtWarning, {mbOK});
    return false;
  }
  ApriDocumentiDispositivo(IdDispositivo);
  // The keys are collected first because importaRichiesta moves the cursor of cdsDocumentiT and
  // deletes staged documents, which would disturb a loop still running over it.
  QList<int> teste;
  for (cdsDocumentiT->First(); !cdsDocumentiT->Eof(); cdsDocumentiT->Next()) {
    if (InteroCampo(cdsDocumentiT, "TipoDocumento") == kTipoRichiestaReintegro)
      teste << InteroCampo(cdsDocumentiT, "KTesta");
  }
  bool ok = true;
  TXDatabase& db = Database();
  for (int testa : teste) {
    try {
      importaRichiesta(IdDispositivo, IdAgente, testa);
    } catch (const EAbort&) {
      // No message here: importaRichiesta has already shown its warning when it throws EAbort for
      // a reused key.
      ok = false;
    } catch (const std::exception& e) {
      // That request stays staged; the next ones still go.
      MostraMessaggio(QString::fromUtf8(importmsg::kElaborazioneDocumenti) + MessaggioDi(e), mtInformation, {mbOK});
      ok = false;
    }
    // Closes whatever a failed request left open, so the next one starts a transaction of its own.
    if (db.InTransaction()) db.Rollback();
  }
  return ok;
}

// Takes one staged request to one of three ends: refused and kept staged when its key belongs to a
// different request, just removed when it is empty or sent again, or turned into rows of
// TRSRicReintegri. Registration, rows and removal share one transaction.
bool TFXzqvAgentiDMElaborazioni::importaRichiesta(const QString& IdDispositivo, const QString& IdAgente, int testa) {
  TXDatabase& db = Database();
  // Also puts cdsDocumentiT on this head; the field reads down to the end of the method rely on
  // that position.
  if (!cdsDocumentiT->Locate(QStringLiteral("KTesta"), testa)) return false;
  RigheDocumento(testa);
  ImportRegister registro(db);
  const QString chiave = ImportRegister::KeyOf(testa);
  const QDateTime dataDocumento = cdsDocumentiT->FieldByName(QStringLiteral("DataDocumento"))->AsDateTime();
  ImportedItem item = ImportRegister::StagedDocument(IdDispositivo, kTipoRichiestaReintegro, testa, cdsDocumentiT);
  item.documentDate = dataDocumento;
  item.reference = QStringLiteral("Richiesta reintegro");
  // Customer, products, variants and quantities make up the identity beyond number and date. The
  // same request sent again with one quantity changed from 5 to 6 is therefore taken as another
  // one.
  item.content =
      ImportRegister::DigestOf({ImportRegister::ValuesOf(cdsDocumentiT, {"IdClienteTp", "IdCliente"})},
                               ImportRegister::RowsOf(cdsDocumentiR, {"IdProdotto", "IdVariante", "Quantita"}));
  // This lookup runs before the write transaction and catches the ordinary re-send. Two imports at
  // the same moment can both find nothing here; Register settles that case.
  const auto registrata = registro.Find(IdDispositivo, ImportedKind::Document, kTipoRichiestaReintegro, chiave);
  if (registrata && !ImportRegister::SameDocument(*registrata, item)) {
    // Another request under a key the device gave already (a restarted
    // counter): kept staged with its rows, never taken for a re-send.
    MostraMessaggio(
        QStringLiteral("Richiesta Reintegro <%1> del dispositivo <%2>: chiave già usata da un'altra richiesta")
            .arg(chiave, IdDispositivo),
        mtWarning, {mbOK});
    // Ends this request without a second message and makes the caller's result false.
    throw EAbort();
  }
  // Shared by the two ways to meet an imported request, found by the lookup or refused by
  // Register. Both call it after their transaction has ended.
  const auto giaImportata = [&] {
    MostraMessaggio(
        QStringLiteral("Richiesta Reintegro <%1> del dispositivo <%2> già importata").arg(chiave, IdDispositivo),
        mtWarning, {mbOK});
  };
  if (cdsDocumentiR->IsEmpty() || registrata) {
    // Nothing to request, or a request the device sent again: the staged
    // document goes, all of it or nothing.
    db.StartWriteTransaction();
    EliminaDocumentoTMP(IdDispositivo, testa);
    db.Commit();
    // An empty request goes without a message and without a registration row.
    if (registrata) giaImportata();
    return true;
  }

  riapriClientTable(TRSRicReintegri);
  Pausa(QStringLiteral("registra reintegro"));
  db.StartWriteTransaction();
  try {
    // First: a second importer of this staged request waits here for the
    // first and then meets it as imported.
    registro.Register(item);
  } catch (const EXAlreadyImported&) {
    // The staged document isn't deleted here: the importer that won removes it in the same
    // transaction as its registration.
    db.Rollback();
    ChiudiClientTable(TRSRicReintegri);
    giaImportata();
    return true;
  } catch (...) {
    if (db.InTransaction()) db.Rollback();
    ChiudiClientTable(TRSRicReintegri);
    throw;
  }
  try {
    // Checked inside the try, so an unknown agent also rolls back the registration and the request
    // can be imported again later.
    if (db.ScalarValue(QStringLiteral("SELECT COUNT(*) FROM FVAgenti WHERE IdAgente = :IdAgente"),
                       {{QStringLiteral("IdAgente"), IdAgente}})
            .toInt() == 0) {
      throw XException(QStringLiteral("Errore in lettura agente <") + IdAgente + QStringLiteral(">"));
    }
    const QString lottoBase = Config().GetSLOT01()->IdLottoBase();
    const QString varianteBase = Config().GetSVVA01()->IdVarianteBASE();
    TXlkTable* articoli = Lookup(QStringLiteral("Articoli"));
    // Writes one table row per staged row and repeats the head's values on each, with a new GUID
    // as its own identifier.
    for (cdsDocumentiR->First(); !cdsDocumentiR->Eof(); cdsDocumentiR->Next()) {
      const QString prodotto = TestoCampo(cdsDocumentiR, "IdProdotto");
      TRSRicReintegri->Append();
      setCampo(TRSRicReintegri, "IDGUI", QUuid::createUuid().toString(QUuid::WithBraces).toUpper());
      setCampo(TRSRicReintegri, "IdDispositivo", IdDispositivo);
      setCampo(TRSRicReintegri, "FlTipoDocumento", InteroCampo(cdsDocumentiT, "TipoDocumento"));
      setCampo(TRSRicReintegri, "Anno", InteroCampo(cdsDocumentiT, "Anno"));
      setCampo(TRSRicReintegri, "Serie", InteroCampo(cdsDocumentiT, "Serie"));
      setCampo(TRSRicReintegri, "Numero", InteroCampo(cdsDocumentiT, "NumeroDocumento"));
      // A missing document date leaves the column unset.
      if (dataDocumento.isValid()) setCampo(TRSRicReintegri, "DataDocumento", dataDocumento);
      setCampo(TRSRicReintegri, "IdCausale", TestoCampo(cdsDocumentiT, "IdCausale"));
      setCampo(TRSRicReintegri, "IdClienteTp", TestoCampo(cdsDocumentiT, "IdClienteTp"));
      setCampo(TRSRicReintegri, "IdCliente", TestoCampo(cdsDocumentiT, "IdCliente"));
      setCampo(TRSRicReintegri, "IdAgente1", TestoCampo(cdsDocumentiT, "IdAgente1"));
      // The request date is the current user's working date, which may differ from the document
      // date sent by the device.
      setCampo(TRSRicReintegri, "DataRichiesta", XDateTime(DatiUtenteCorrente().Data));
      setCampo(TRSRicReintegri, "IdProdotto", prodotto);
      TRSRicReintegri->FieldByName(QStringLiteral("Quantita"))
          ->SetAsFloat(cdsDocumentiR->FieldByName(QStringLiteral("Quantita"))->AsFloat());
      // A row with an empty or unknown product is still written, just without lot and variant. A
      // known product gets the configured base lot or base variant only where its flag is 1.
      const bool trovato = !prodotto.isEmpty() && articoli->Locate(QStringLiteral("IdProdotto"), prodotto);
      if (trovato && InteroCampo(articoli, "FlGesLotti") == 1) setCampo(TRSRicReintegri, "IdLotto", lottoBase);
      if (trovato && InteroCampo(articoli, "FlGesVarianti") == 1) setCampo(TRSRicReintegri, "IdVariante", varianteBase);
      TroncaOrarioCampiData(TRSRicReintegri);
      TRSRicReintegri->Post();
    }
    // Comes after the loop, which still reads the staged rows, and before the commit, so the
    // request can't be both staged and imported.
    EliminaDocumentoTMP(IdDispositivo, testa);
    Pausa(QStringLiteral("reintegro"));
    db.Commit();
  } catch (...) {
    // Drops the half-filled row before the table is closed, then undoes the registration and the
    // posted rows together. The rethrow lets the caller show the error and go on with the next
    // request.
    AnnullaModifiche(TRSRicReintegri);
    ChiudiClientTable(TRSRicReintegri);
    if (db.InTransaction()) db.Rollback();
    throw;
  }
  MostraMessaggio(QStringLiteral("Generata Richiesta Reintegro Dispositivo <") + IdDispositivo +
                      QStringLiteral("> - Agente <") + IdAgente + QStringLiteral(">"),
                  mtInformation, {mbOK});
  return true;
}

// ---- inventories

QString TFXzqvAgentiDMElaborazioni::CodiceInventario(int AMagazzino, const QDate& AData) {
  // Pads the warehouse to three digits, and keeps only the last three of a longer number: 7 gives
  // "007", 1234 gives "234". Month and day aren't padded, so 11 January and 1 November both end in
  // "111"; the caller resolves such clashes with a suffix.
  const QString magazzino = (QStringLiteral("000") + QString::number(AMagazzino)).right(3);
  return QStringLiteral("INVAG") + magazzino + QLatin1Char('-') + QString::number(AData.year()) +
         QString::number(AData.month()) + QString::number(AData.day());
}

QString TFXzqvAgentiDMElaborazioni::CodiceInventarioStandard(const QDate& AData) {
  // Month and day are padded here, so different days give different codes. The warehouse isn't
  // part of it, so two inventories of one day share the base code.
  return QStringLiteral("INVFV") + AData.toString(QStringLiteral("yyyyMMdd"));
}

bool TFXzqvAgentiDMElaborazioni::EseguiImportazioneInventario(const QString& IdDispositivo, const QString& IdAgente,
                                                              const QString& ARifDoc, TDataSet* ATesta) {
  // Turns one staged inventory into a head in TRSInventarioGiacT and stock rows in
  // TRSInventarioGiac. The quantities are summed first, then one transaction covers the
  // registration, the new inventory and the removal of the staged document. Returns true also for
  // one imported before, and false when it stays staged.
  TXDatabase& db = Database();
  rinnovaConfigurazione();
  // The vehicle's warehouse, 0 without one.
  // (The agents module's tables are read with bound statements: their
  // untyped text columns give no lookup key.)
  int magazzino = 0;
  const QString automezzo =
      db.ScalarValue(QStringLiteral("SELECT IdAutomezzo FROM FVAgenti WHERE IdAgente = :IdAgente"),
                     {{QStringLiteral("IdAgente"), IdAgente}})
          .toString()
          .trimmed();
  // An agent without a vehicle leaves the warehouse at 0, which then goes into the rows and,
  // outside the standard module, into the code as "000".
  if (!automezzo.isEmpty()) {
    magazzino = db.ScalarValue(QStringLiteral("SELECT IdMagazzino FROM FVAutomezzi WHERE IdAutomezzo = :IdAutomezzo"),
                               {{QStringLiteral("IdAutomezzo"), automezzo}})
                    .toInt();
  }
  const int testa = InteroCampo(ATesta, "KTesta");
  struct Riga {
    QString prodotto, um, variante, lotto;
    long double esistenza = 0;
  };
  // Held in memory because the rows are used twice, for the digest and for the stock rows, and the
  // staged ones are deleted in between the read and the commit.
  QList<Riga> righe;
  {
    QSqlQuery q = db.ExecSQL(QString::fromLatin1(kSqlInventario),
                             {{QStringLiteral("IdDispositivo"), IdDispositivo}, {QStringLiteral("KTestaMov"), testa}});
    while (q.next()) {
      righe.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                    quantitaDi(q.value(4))});
    }
  }

  const std::vector<TXClientTable*> tabelle{TRSInventarioGiac, TRSInventarioGiacT};
  // Cancels pending edits, closes both tables and then rolls back. The transaction check lets it
  // also serve a failure that comes before the transaction starts.
  auto annulla = [&] {
    for (TXClientTable* t : tabelle) AnnullaModifiche(t);
    for (TXClientTable* t : tabelle) ChiudiClientTable(t);
    if (db.InTransaction()) db.Rollback();
  };
  try {
    for (TXClientTable* t : tabelle) riapriClientTable(t);
    Pausa(QStringLiteral("registra inventario"));
    // Opened before the lookup, so a re-send is found and its staged copy deleted in one
    // transaction.
    db.StartWriteTransaction();
    ImportRegister registro(db);
    const QString chiave = ImportRegister::KeyOf(testa);
    const QDate data = ATesta->FieldByName(QStringLiteral("DataDocumento"))->AsDateTime().date();
    ImportedItem item = ImportRegister::StagedDocument(IdDispositivo, kTipoInventario, testa, ATesta);
    item.documentDate = data.isValid() ? XDateTime(data) : QDateTime();
    {
      QStringList contenuto;
      // The digest is built from the summed stock, not the raw rows. Rows of 3 and 2 with the same
      // product, unit, variant and lot match a single row of 5, as both give "5.000000". The
      // quantity is the staged one, before any unit conversion.
      for (const Riga& r : righe)
        contenuto << QStringList{r.prodotto.trimmed().toUpper(), r.um.trimmed().toUpper(),
                                 r.variante.trimmed().toUpper(), r.lotto.trimmed().toUpper(),
                                 QString::number(double(r.esistenza), 'f', 6)}
                         .join(QChar(0x1f));
      // No head values go in: year, series, number and day are compared by SameDocument itself.
      item.content = ImportRegister::DigestOf({}, contenuto);
    }
    const auto giaImportato = [&] { MostraMessaggio(importmsg::InventarioGiaImportato(ARifDoc), mtWarning, {mbOK}); };
    if (const auto registrato = registro.Find(IdDispositivo, ImportedKind::Document, kTipoInventario, chiave)) {
      if (!ImportRegister::SameDocument(*registrato, item)) {
        // Another inventory under a used key: it stays staged.
        MostraMessaggio(QStringLiteral("Inventario <") + ARifDoc + QStringLiteral(">: chiave ") + chiave +
                            QStringLiteral(" già usata da un altro inventario"),
                        mtWarning, {mbOK});
        // Lands in the EAbort handler below, which rolls back and returns false without another
        // message.
        throw EAbort();
      }
      // Sent again: the inventory written the first time stands.
      EliminaDocumentoTMP(IdDispositivo, testa);
      db.Commit();
      giaImportato();
      return true;
    }
    // The code, the texts and the date columns all need the day, so an inventory without one is
    // refused before anything is written.
    if (!data.isValid()) throw XException(QStringLiteral("Data dell'inventario non valida"));
    // First: a second importer of this staged inventory waits here for the
    // first and then meets it as imported.
    try {
      registro.Register(item);
    } catch (const EXAlreadyImported&) {
      // Rolls back before the message, so no transaction stays open while it is shown.
      annulla();
      giaImportato();
      return true;
    }
    // Two inventories of a warehouse on one day (or days whose unpadded
    // digits run together alike) get "-2", "-3", ... after the code.
    const QString base = ModuloStandard() ? CodiceInventarioStandard(data) : CodiceInventario(magazzino, data);
    QString codice = base;
    // Counts up until a code is free: with the base and "-2" taken, the inventory gets "-3".
    for (int n = 2;
         db.ScalarValue(QStringLiteral("SELECT COUNT(*) FROM InventarioGiacT WHERE IdCodInventario = :Codice"),
                        {{QStringLiteral("Codice"), codice}})
             .toInt() > 0;
         ++n) {
      codice = base + QStringLiteral("-%1").arg(n);
    }
    // The working date of the user goes into the note and DataGenRet; the inventory itself is
    // dated with the device's day.
    const QDate lavoro = DatiUtenteCorrente().Data;
    // The head stays open for editing while the rows are posted and is posted last, once
    // DataGenRet and OraGenRet are set.
    TRSInventarioGiacT->Append();
    setCampo(TRSInventarioGiacT, "IdCodInventario", codice);
    setCampo(TRSInventarioGiacT, "DsCodInventario", QStringLiteral("Inventario al ") + dataTesto(data));
    if (ModuloStandard()) {
      setCampo(TRSInventarioGiacT, "Note",
               QStringLiteral("Inventario generato dalla procedura di Riallineamento dati ZT4Mobile\nil ") +
                   dataTesto(lavoro) + QStringLiteral(" con data inventario ") + dataTesto(data));
    } else {
      setCampo(TRSInventarioGiacT, "Note",
               QStringLiteral("Inventario Tavo Agenti \ndel ") + dataTesto(lavoro) +
                   QStringLiteral(" con data inventario ") + dataTesto(data) + QStringLiteral("\n") +
                   QStringLiteral(" Agente : ") + IdAgente + QStringLiteral(" Dispositivo : ") + IdDispositivo);
    }
    setCampo(TRSInventarioGiacT, "Data", XDateTime(data));
    setCampo(TRSInventarioGiacT, "FlChiusura", 1);

    // Owns a stock module only when the shared one doesn't exist; mag just points at whichever is
    // used. The private one is given this connection, so it works on the same database as the open
    // transaction.
    std::unique_ptr<TDMIBMag> proprio;
    TDMIBMag* mag = DMIBMag;
    if (!mag) {
      proprio = std::make_unique<TDMIBMag>();
      proprio->SetDatabase(&db);
      mag = proprio.get();
    }
    for (const Riga& r : righe) {
      // Converted in a local copy, so the staged figure in righe stays as it was read.
      long double esistenza = r.esistenza;
      // A row for which the conversion returns false gets no stock row; the others still go.
      if (!mag->ConvQuantitaProdotto(r.prodotto, r.um, 0, esistenza, false)) continue;
      TRSInventarioGiac->Append();
      setCampo(TRSInventarioGiac, "IdCodInventario", codice);
      setCampo(TRSInventarioGiac, "Data", XDateTime(data));
      setCampo(TRSInventarioGiac, "IdMagazzino", magazzino);
      setCampo(TRSInventarioGiac, "IdProdotto", r.prodotto);
      setCampo(TRSInventarioGiac, "IdVariante", r.variante);
      setCampo(TRSInventarioGiac, "IdLotto", r.lotto);
      TRSInventarioGiac->FieldByName(QStringLiteral("Esistenza"))->SetAsFloat(esistenza);
      TRSInventarioGiac->Post();
      Pausa(QStringLiteral("RigaInventario"));
    }
    // Deleted only after the stock rows are posted, and in the same transaction, so a later
    // failure brings the staged document back.
    EliminaDocumentoTMP(IdDispositivo, testa);
    setCampo(TRSInventarioGiacT, "DataGenRet", XDateTime(lavoro));
    TRSInventarioGiacT->FieldByName(QStringLiteral("OraGenRet"))->SetAsFloat(OraCorrente());
    TRSInventarioGiacT->Post();
    // What the inventory became, on its registration row.
    item.reference = codice;
    // The code is chosen only after Register has run, so the registration was written with an
    // empty reference and is completed here, before the commit.
    registro.SetReference(item);
    Pausa(QStringLiteral("inventario"));
    db.Commit();
  } catch (const EAbort&) {
    // The reason has already been shown when a reused key ends up here, so the work is only
    // undone.
    annulla();
    return false;
  } catch (const std::exception& e) {
    MostraMessaggio(QStringLiteral("Elaborazione inventario: ") + MessaggioDi(e), mtInformation, {mbOK});
    // The rollback also takes back the registration, so the inventory can be tried again under the
    // same key.
    annulla();
    return false;
  }
  // Shown after the commit, so the user hears of an inventory only when it is really stored.
  MostraMessaggio(QStringLiteral("Generato inventario da <") + ARifDoc + QStringLiteral(">") + QStringLiteral("\r\n"),
                  mtInformation, {mbOK});
  return true;
}
