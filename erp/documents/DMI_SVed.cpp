/*
 * Holds the working side of a retail sale: the module's data sets, a link to an external data
 * file, the change of a sale's total, and the checks on receipts, vouchers and loyalty cards. The
 * constructor creates the data sets, hooks their events and then binds them to a database, which
 * SetDatabase can replace later. A total change enters through ModificaTotaleVendita, which
 * rewrites the header and then scales the rows or adds negative voucher rows, leaving the rounding
 * remainder in ScontoAPagare. The card calculation reads its rules by SQL and accumulates the
 * results in the header's fields. Methods exchange most results through the data sets they are
 * given, and lookups are left on the row last located.
 */
#include "erp/documents/DMI_SVed.h"

#include "erp/base/Amounts.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/ModuleConnection.h"
#include "erp/base/RowValues.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/TipiRigoDoc.h"
#include "erp/documents/DMI_SBas.h"
#include "erp/documents/DocumentHelpers.h"
#include "erp/documents/DocumentMessages.h"
#include "erp/documents/FulfilmentSupport.h"
#include "erp/stock/DMI_BMag.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XDialect.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XFormatSettings.h"
#include "framework/data/XTable.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QUuid>
#include <cmath>

using namespace sqlrows;

// Null until CreaDMISVed runs, and null again once the module it points to is destroyed.
TDMISVed* DMISVed = nullptr;

// Starting value for the connection; ImpostaDataSourceConnessione swaps its Data Source part for
// the chosen path. When opening, Apri takes just Data Source and User ID from it.
const char kConnessioneDBExploraIniziale[] =
    "Provider=Microsoft.Jet.OLEDB.4.0;User ID=Admin;Data Source=C:\\DBExplora.MDB;Mode=ReadWrite;"
    "Jet OLEDB:Engine Type=5;Jet OLEDB:Database Locking Mode=1;";

namespace {

using evasione::Modifica;

using documenthelpers::Base;
using documenthelpers::Config;
using documenthelpers::Scrivi;

// The latest rounding rule valid at a date (XSQLVDCfgArrTotVendita; the row
// limit comes from the connection's dialect).
const char kSqlCfgArrTotVendita[] =
    "SELECT * FROM VDCfgArrTotVendita WHERE DataInizio <= :DataInizio ORDER BY DataInizio DESC";
// The highest receipt number of a cash desk on a day (XSQLNumScontrino).
const char kSqlNumScontrino[] =
    "SELECT MAX( NumeroScontrino ) FROM VenditeDettT WHERE IdCassa = :IdCassa AND DataDocumento >= :Dal AND "
    "DataDocumento < :Al";
// The highest closure number of a cash desk in a year up to a day (XSQLNumChiusura).
const char kSqlNumChiusura[] =
    "SELECT MAX( NumeroChiusura ) FROM VenditeDettT WHERE Anno = :Anno AND IdCassa = :IdCassa AND DataDocumento < :Al";
// The voucher of a gift-card barcode (XSQLCercabarcodeVoucher).
const char kSqlCercaBarcodeVoucher[] =
    "SELECT KVoucher FROM VDVoucher WHERE BarcodeGiftCard <> '' AND BarcodeGiftCard = :BarcodeGC";
// A voucher usable by the customer in the currency at the date
// (XSQLCheckVoucher); the least sale is compared by the caller.
const char kSqlCheckVoucher[] =
    "SELECT KVoucher, VenditaMin FROM VDVoucher WHERE KVoucher = :KVoucher AND ( FlTipo = 0 OR ( FlTipo = 1 AND "
    "IdCliente = :IdCliente ) ) AND IdDivisa = :IdDivisa AND DataValidita > :DataValida";
// The value of a voucher and what its uses took (XSQLCheckValoreVoucher).
const char kSqlCheckValoreVoucher[] =
    "SELECT V.Valore, COALESCE( ( SELECT SUM( U.Valore ) FROM VDVoucherUtil U WHERE U.KVoucher = V.KVoucher ), 0 ) AS "
    "ValUtilizzato FROM VDVoucher V WHERE V.KVoucher = :KVoucher";
// The bonus rules of an active card valid at a date (XSQLTessereArticoli).
const char kSqlTessereArticoli[] =
    "SELECT A.IdProdotto, A.FlTipoBonus, A.ScaglioneBonus, A.ValoreBonus, A.FlBonusFisso, A.FlTipoCalcolo, "
    "A.ImpMinVendita FROM TessereArticoli A INNER JOIN Tessere T ON T.IdTessera = A.IdTessera WHERE A.IdTessera = "
    ":IdTessera AND A.DataInizio <= :DataDoc AND A.DataFine >= :DataDoc AND T.FlUtilizzo = 0 AND T.DataInizio <= "
    ":DataDoc AND T.DataFine >= :DataDoc ORDER BY A.IdProdotto, A.FlTipoBonus, A.ScaglioneBonus DESC, A.KTesseraArt";
// The card when active and valid at a date (XSQLTessere).
const char kSqlTessere[] =
    "SELECT * FROM Tessere WHERE IdTessera = :IdTessera AND FlUtilizzo = 0 AND DataInizio <= :DataDoc AND DataFine >= "
    ":DataDoc";

// The rate of a VAT code, when the code is known.
bool AliquotaIva(const QString& idIva, long double& aliquota) {
  TXlkTable* lk = Base().lkAliquoteIva;
  // On false the caller's aliquota is left as it was. A known code with a rate of 0 still gives
  // true, so the result says "code found", not "tax due".
  if (idIva.trimmed().isEmpty() || !lk || !lk->Locate(QStringLiteral("IdIva"), idIva)) return false;
  aliquota = NumeroCampo(lk, QStringLiteral("Aliquota"));
  return true;
}

// The connection-string parts split at ";" outside double quotes, at most `massimo`.
QStringList PartiConnessione(const QString& s, int massimo) {
  // Quotes stay in the parts, and a doubled quote flips the flag twice, so it does not end the
  // quoted text. With a;"b;c";d the parts are a, "b;c" and d; with massimo 2 they are a and
  // "b;c";d, since the last part takes the remainder unsplit.
  QStringList parti;
  QString corrente;
  bool virgolette = false;
  for (const QChar c : s) {
    if (c == QLatin1Char('"')) virgolette = !virgolette;
    if (c == QLatin1Char(';') && !virgolette && parti.size() < massimo - 1) {
      parti << corrente;
      corrente.clear();
      continue;
    }
    corrente += c;
  }
  parti << corrente;
  return parti;
}

// A value that would end its part or change its meaning goes in double quotes.
QString ValoreSicuro(const QString& v) {
  // Outer blanks count as a reason to quote because they would be trimmed on reading. A path
  // C:\a;b.mdb becomes "C:\a;b.mdb", and an inner quote is doubled, which SenzaVirgolette undoes.
  const bool quota =
      v.contains(QLatin1Char(';')) || v.contains(QLatin1Char('"')) || v.contains(QLatin1Char('\'')) || v != v.trimmed();
  if (!quota) return v;
  QString q = v;
  q.replace(QLatin1String("\""), QLatin1String("\"\""));
  return QLatin1Char('"') + q + QLatin1Char('"');
}

// Reverses ValoreSicuro: the outer quotes go first, then doubled quotes become single ones. The
// length check keeps a lone quote character from being taken as both the opening and the closing
// one.
QString SenzaVirgolette(QString v) {
  v = v.trimmed();
  if (v.size() >= 2 && v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"'))) {
    v = v.mid(1, v.size() - 2);
    v.replace(QLatin1String("\"\""), QLatin1String("\""));
  }
  return v;
}

// The row amounts of a row the rules priced, at the formats' decimals.
void ImportiRigo(TDataSet* dsTesta, TDataSet* dsRighe, const TKFormati& f, const std::initializer_list<int>& modi) {
  // Recalculates amounts from what the row holds now, so price, quantity and discounts must be
  // written before the call. Throws when the row's price origin cannot be read.
  TKRigoDoc r;
  if (!LeggiPrezzoOrigine(6, dsTesta, dsRighe, Base().lkDivise, r))
    throw XException(QStringLiteral("Impossibile calcolare il valore del rigo"));
  r.DecPrezzo = f.GetDecimali(fnPrezzoES);
  r.DecValore = f.GetDecimali(fnValoreES);
  const XContestoValoriRigo ctx = ContestoValoriRigoDitta();
  // The position in this table is the calculation mode: 1 writes ImportoLordo, 6 writes
  // ControValoreNN. Position 0 is just a filler, so modes must stay between 1 and 6.
  static const char* const kCampi[] = {
      "", "ImportoLordo", "ImportoNetto", "ImportoNN", "ControValoreL", "ControValoreN", "ControValoreNN"};
  for (int modo : modi)
    Scrivi(dsRighe, QLatin1String(kCampi[modo]),
           CalcolaValoreRigoDoc(ctx, r, modo, false, QString(), false, false, false, false));
}

// The quantity of a text written by a caller, with a comma or a point.
long double QuantitaTesto(const QString& testo) {
  // The text is tried as written, then with its points turned into the current separator: where
  // that is a comma, "2.5" fails first and is then read as 2,5. Text that fails both times counts
  // as 0.
  long double v = 0;
  QString t = testo.trimmed();
  if (TryStrToFloat(t, v)) return v;
  t.replace(QLatin1Char('.'), FormatSettings().DecimalSeparator);
  return TryStrToFloat(t, v) ? v : 0;
}

// Cuts toward zero instead of rounding, so 2.9 becomes 2: bonuses are granted for completed steps.
long double Intera(long double v) { return std::trunc(v); }

}  // namespace

void InitTestVoucherParam(TTestVoucherParam& p) { p = TTestVoucherParam{}; }

// --- the external data file --------------------------------------------------

QString ImpostaDataSourceConnessione(const QString& ConnectionString, const QString& Percorso) {
  // Replaces the part that holds the data source and keeps the others in order, dropping empty
  // ones. "Mode=ReadWrite;Data Source=old.mdb" with C:\x.mdb gives "Mode=ReadWrite;Data
  // Source=C:\x.mdb". A string without that part comes back without the path.
  QStringList uscita;
  for (const QString& parte : PartiConnessione(ConnectionString, 50)) {
    if (parte.isEmpty()) continue;
    if (parte.contains(QLatin1String("Data Source="), Qt::CaseInsensitive))
      uscita << QStringLiteral("Data Source=") + ValoreSicuro(Percorso);
    else
      uscita << parte;
  }
  return uscita.join(QLatin1Char(';'));
}

QString ValoreConnessione(const QString& ConnectionString, const QString& Nome) {
  // The name is compared whole and without regard to case, and the first match wins. Only the
  // first "=" separates name and value, so a value may contain further ones; a name that is not
  // there gives an empty string.
  for (const QString& parte : PartiConnessione(ConnectionString, 1 << 20)) {
    const qsizetype uguale = parte.indexOf(QLatin1Char('='));
    if (uguale > 0 && parte.left(uguale).trimmed().compare(Nome, Qt::CaseInsensitive) == 0)
      return SenzaVirgolette(parte.mid(uguale + 1));
  }
  return {};
}

// Qt keeps connections in one table by name for the whole program, so each object needs a name of
// its own; adding a second connection under the same name would replace the first.
TXConnessioneDatiEsterniOdbc::TXConnessioneDatiEsterniOdbc()
    : connectionString_(QString::fromLatin1(kConnessioneDBExploraIniziale)),
      nome_(QStringLiteral("DBExplora-") + QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

TXConnessioneDatiEsterniOdbc::~TXConnessioneDatiEsterniOdbc() { Chiudi(); }

// Starts by closing what this object had open, so it can be called again after a change of the
// connection string. On failure the connection name is removed before the exception leaves, and
// Aperta stays false.
void TXConnessioneDatiEsterniOdbc::Apri() {
  Chiudi();
  if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC")))
    throw XException(QStringLiteral("Driver ODBC non disponibile"));
  // Braced ODBC values: a "}" of the path is doubled, so the path stays one value.
  auto graffe = [](QString v) {
    return QLatin1Char('{') + v.replace(QLatin1String("}"), QLatin1String("}}")) + QLatin1Char('}');
  };
  QString errore;
  {
    // The handle lives in this inner block because Qt expects no QSqlDatabase copy to exist when
    // removeDatabase is called. That is also why the error text is copied to a variable declared
    // outside.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), nome_);
    QString testo = QStringLiteral("DRIVER=") + graffe(Driver) + QStringLiteral(";DBQ=") +
                    graffe(ValoreConnessione(connectionString_, QStringLiteral("Data Source"))) + QLatin1Char(';');
    db.setDatabaseName(testo);
    const QString utente = ValoreConnessione(connectionString_, QStringLiteral("User ID"));
    if (!utente.isEmpty()) db.setUserName(utente);
    if (db.open()) {
      aperta_ = true;
      return;
    }
    errore = db.lastError().text();
  }
  QSqlDatabase::removeDatabase(nome_);
  throw XException(errore.isEmpty() ? QStringLiteral("Impossibile aprire il file dati") : errore);
}

// A second call finds the name no longer registered and returns at once, so Apri,
// ConnettiDBExplora and the destructor can call it without asking first.
void TXConnessioneDatiEsterniOdbc::Chiudi() {
  if (!QSqlDatabase::contains(nome_)) return;
  {
    // The false argument fetches the handle without opening the connection, which would otherwise
    // happen just to close it again.
    QSqlDatabase db = QSqlDatabase::database(nome_, false);
    if (db.isOpen()) db.close();
  }
  QSqlDatabase::removeDatabase(nome_);
  aperta_ = false;
}

bool TXConnessioneDatiEsterniOdbc::Aperta() const { return aperta_; }

// --- the module ----------------------------------------------------------------

TDMISVed::TDMISVed(QObject* owner) : TXDataModule(owner) {
  setObjectName(QStringLiteral("DMISVed"));
  SetNameRuntime(QStringLiteral("DMISVed"));
  auto lookup = [this](const char* name, const char* table) { return moduleconnection::Lookup(this, name, table); };
  // The last text is a condition such as "KScadenze = -1", chosen to match no stored row, so these
  // tables start out empty and serve for adding postings.
  auto client = [this](const char* name, const char* table, const char* empty) {
    return moduleconnection::Client(this, name, table, empty);
  };
  lkRepartiVendita = lookup("lkRepartiVendita", "RepartiVendita");
  lkCodiciIvaCassa = lookup("lkCodiciIvaCassa", "CodiciIvaCassa");
  lkPromozioniT = lookup("lkPromozioniT", "PromozioniT");
  lkTessere = lookup("lkTessere", "Tessere");
  tVenditeDettT = client("tVenditeDettT", "VenditeDettT", "KVenditaDettT = -1");
  tVenditeDettR = client("tVenditeDettR", "VenditeDettR", "KVenditaDettR = -1");
  lkTessereClienti = lookup("lkTessereClienti", "TessereClienti");
  lkCatalogoPremiT = lookup("lkCatalogoPremiT", "CatalogoPremiT");
  lkVenditeDettT = lookup("lkVenditeDettT", "VenditeDettT");
  lkTipiDispositivi = lookup("lkTipiDispositivi", "TipiDispositivi");
  lkVDOperatori = lookup("lkVDOperatori", "VDOperatori");
  lkVDCasse = lookup("lkVDCasse", "VDCasse");
  lkCausaliContab = lookup("lkCausaliContab", "CausaliContab");
  TRSContiSaldi = client("TRSContiSaldi", "ContiSaldi", "IdContoTP = 'AX'");
  TRSMovConT = client("TRSMovConT", "MovContabiliT", "KMovConT = -1");
  trsMovCon = client("trsMovCon", "MovContabili", "KMovcon = -1");
  // The handlers capture the module itself, so they are valid while it lives; the data sets are
  // created with the module as their owner.
  trsMovCon->BeforePost = [this](TDataSet* ds) { trsMovConBeforePost(ds); };
  // The temporary movements live in the local database, not in the one the posting tables use.
  // SetDatabaseLocale supplies it separately.
  tmpMovCon = new TXTable(this);
  tmpMovCon->setObjectName(QStringLiteral("tmpMovCon"));
  tmpMovCon->SetDatabaseName(QStringLiteral("LocalDatabase"));
  tmpMovCon->SetTableName(QStringLiteral("t_FattureMovCont"));
  tmpMovCon->BeforePost = [this](TDataSet* ds) { tmpMovConBeforePost(ds); };
  tmpMovCon->OnNewRecord = [this](TDataSet* ds) { tmpMovConNewRecord(ds); };
  TRSMovIvaT = client("TRSMovIvaT", "MovIvaT", "KRegivaT = -1");
  TRSMovIva = client("TRSMovIva", "MovIva", "KRegiva = -1");
  TRSMovIva->BeforePost = [this](TDataSet* ds) { TRSMovIvaBeforePost(ds); };
  TRSMovIva->AfterPost = [this](TDataSet* ds) { TRSMovIvaAfterPost(ds); };
  TRSProgrIva = client("TRSProgrIva", "ProgressiviIva", "Anno = -1");
  TRSProgrCliFor = client("TRSProgrCliFor", "ProgrCliFor", "IdContoTp = 'AX'");
  TRSMovComT = client("TRSMovComT", "MovAnaliticaT", "KMovcomT = -1");
  TRSMovComm = client("TRSMovComm", "MovAnaliticaR", "KMovcom = -1");
  TRSMovComm->BeforePost = [this](TDataSet* ds) { TRSMovCommBeforePost(ds); };
  TRSSaldiCom = client("TRSSaldiCom", "ContiCCRSaldi", "IdContoCCR = ''");
  TRSProtCont = client("TRSProtCont", "ProtContabili", "Esercizio = -1");
  tmpProtCont = client("tmpProtCont", "ProtContabili", "Esercizio = -1");
  TRSProtIva = client("TRSProtIva", "ProtIVA", "Anno = -1");
  TRSScadenze = client("TRSScadenze", "Scadenze", "KScadenze = -1");
  TRSProtPartite = client("TRSProtPartite", "ProtPartite", "Esercizio = -1");
  TRSProvvT = client("TRSProvvT", "ProvvigioniT", "KProvviT = -1");
  TRSProvvR = client("TRSProvvR", "ProvvigioniR", "KProvviR = -1");
  DBExplora = std::make_unique<TXConnessioneDatiEsterniOdbc>();
  // The binding comes after the data sets have been created, since it can reach just those that
  // exist by then. A new data set belongs above this line.
  SetDatabase(nullptr);
  XDataModuleCreate();
}

TDMISVed::~TDMISVed() {
  // The pointer is cleared only when it refers to this object: if a later module has taken its
  // place, destroying the older one must not disconnect the newer.
  if (DMISVed == this) DMISVed = nullptr;
}

void TDMISVed::XDataModuleCreate() {
  // Open items and commissions are both generated by default. GeneraPartiteVendita reads the
  // commission flag, and with it off writes the instalments alone.
  FGeneraPartite = true;
  FGeneraProvvigioni = true;
}

void TDMISVed::SetDatabase(TXDatabase* db) {
  // The given pointer is stored as it is, null included, and Database() resolves it anew at every
  // call.
  database_ = db;
  moduleconnection::BindDatasets(this, db);
}

TXDatabase& TDMISVed::Database() const { return moduleconnection::Resolve(database_); }

void TDMISVed::SetDatabaseLocale(TXDatabase* db) {
  databaseLocale_ = db;
  // A temporary table that is already open keeps the database it was opened on. The new one is
  // remembered, but reaches the table only through a later call made while it is closed.
  if (!tmpMovCon->Active()) tmpMovCon->SetDatabase(db);
}

void TDMISVed::Avviso(const QString& testo) const { MostraMessaggio(testo, mtWarning, {mbOK}); }

TDMISVed* CreaDMISVed(QObject* owner) {
  DMISVed = XCreaDataModule<TDMISVed>(QString::fromLatin1(kDMISVedClassName), owner);
  return DMISVed;
}

// ---------------------------------------------------------------------------

bool TDMISVed::ConnettiDBExplora(const QString& PathDati) {
  // Reports failure by a warning and false, so callers need not catch opening errors.
  if (PathDati.isEmpty()) {
    Avviso(QStringLiteral("Nome file dati non corretto"));
    return false;
  }
  if (!DBExplora) DBExplora = std::make_unique<TXConnessioneDatiEsterniOdbc>();
  if (DBExplora->Aperta()) DBExplora->Chiudi();
  // The new path enters the connection string before the attempt, so it remains there even if
  // opening fails.
  DBExplora->SetConnectionString(ImpostaDataSourceConnessione(DBExplora->ConnectionString(), PathDati));
  try {
    DBExplora->Apri();
    return true;
  } catch (const std::exception& e) {
    const auto* x = dynamic_cast<const XException*>(&e);
    Avviso(QStringLiteral("Errore di connessione: ") + QLatin1Char('\n') +
           (x ? x->Message() : QString::fromUtf8(e.what())));
    return false;
  }
}

// --- total change ------------------------------------------------------------

void TDMISVed::AggiungiRigheBuono(TDataSet* dsTesta, TDataSet* dsRighe, TDataSet* dsTotali, const TKFormati& nFormati,
                                  long double TotDoc, long double Riduzione, bool Scorporo) {
  // Spreads the reduction over the sale's VAT codes in proportion to their totals with tax, one
  // row of negative price per code. On a total of 200 with a reduction of 20, a code worth 150
  // gets 15 and one worth 50 gets 5. TotDoc must not be zero; ModificaTotaleVendita checks it.
  TDMIBase& base = Base();
  const auto* sved = Config().GetSVED01();
  const int decPrezzo = nFormati.GetDecimali(fnPrezzoES);
  const int decValore = nFormati.GetDecimali(fnValoreES);
  const QString prodotto = sved->IdProdottoBuono();
  const QString causale = TestoCampo(dsTesta, QStringLiteral("IdCausale"));
  const QString clienteTp = TestoCampo(dsTesta, QStringLiteral("IdClienteTp"));
  const QString cliente = TestoCampo(dsTesta, QStringLiteral("IdCliente"));
  const int lingua = InteroCampo(dsTesta, QStringLiteral("IdLingua"));
  long double somma = 0;
  // The VAT slots are numbered 01 to 10 and must be filled without gaps, because the first one
  // without a code ends the loop.
  for (int slot = 1; slot <= 10; ++slot) {
    const QString nn = QStringLiteral("%1").arg(slot, 2, 10, QLatin1Char('0'));
    const QString idIva = TestoCampo(dsTotali, QStringLiteral("IdIva") + nn).trimmed();
    if (idIva.isEmpty()) break;
    dsRighe->Append();
    dsRighe->FieldByName(QStringLiteral("TipoRigo"))->SetAsInteger(sved->TipoRigoBuono());
    dsRighe->FieldByName(QStringLiteral("IdProdotto"))->SetAsString(prodotto);
    TXlkTable* articoli = base.lkArticoli;
    // This throws with the new row still in insert state; ModificaTotaleVendita cancels the row
    // when it catches the exception.
    if (prodotto.isEmpty() || !articoli || !articoli->Locate(QStringLiteral("IdProdotto"), prodotto))
      throw XException(documentmsg::CodiceProdottoNonValido(prodotto));
    int magCausale = 0;
    if (base.lkCausaliVendita && base.lkCausaliVendita->Locate(QStringLiteral("IdCausale"), causale))
      magCausale = InteroCampo(base.lkCausaliVendita, QStringLiteral("IdMagazzino"));
    if (DMIBbas)
      DMIBbas->AssegnaMagazzinoRigo(6, InteroCampo(dsTesta, QStringLiteral("IdOperatore")), causale, 0, magCausale,
                                    InteroCampo(articoli, QStringLiteral("IdMagazzino")),
                                    dsRighe->FieldByName(QStringLiteral("IdMagazzino")));
    dsRighe->FieldByName(QStringLiteral("Descrizione"))
        ->SetAsString(TestoCampo(articoli, QStringLiteral("DsProdotto")));
    if (DMIBMag) {
      const QString um = DMIBMag->ProponiIdUmPref(6, prodotto, articoli);
      dsRighe->FieldByName(QStringLiteral("IdUM"))->SetAsString(um);
      dsRighe->FieldByName(QStringLiteral("FattConvProd"))->SetAsFloat(DMIBMag->ProponiFattConvProd(prodotto, um));
    }
    // Descriptions are written from the general to the specific and the last one stays: the
    // product's own, then a translation if it is not empty, then the customer's own wording if
    // there is one.
    if (lingua > 0 && base.lkDescrLingua &&
        base.lkDescrLingua->Locate(QStringLiteral("Tabella;Codice;IdLingua"),
                                   QVariantList{QStringLiteral("Articoli"), prodotto, lingua})) {
      const QString tradotta = TestoCampo(base.lkDescrLingua, QStringLiteral("Descrizione"));
      if (!tradotta.isEmpty()) dsRighe->FieldByName(QStringLiteral("Descrizione"))->SetAsString(tradotta);
    }
    if (base.lkArticoliCF && base.lkArticoliCF->Locate(QStringLiteral("IdProdotto;IdContoTp;IdConto;FlUtilizzo"),
                                                       QVariantList{prodotto, clienteTp, cliente, 0})) {
      dsRighe->FieldByName(QStringLiteral("DsCodProdotto"))
          ->SetAsString(TestoCampo(base.lkArticoliCF, QStringLiteral("DsCodProdotto")));
      dsRighe->FieldByName(QStringLiteral("Descrizione"))
          ->SetAsString(TestoCampo(base.lkArticoliCF, QStringLiteral("DsProdotto")));
    } else {
      dsRighe->FieldByName(QStringLiteral("DsCodProdotto"))->SetAsString(prodotto);
    }
    dsRighe->FieldByName(QStringLiteral("IdIva"))->SetAsString(idIva);
    dsRighe->FieldByName(QStringLiteral("IdTipoRicavo"))
        ->SetAsString(TestoCampo(articoli, QStringLiteral("IdTipoRicavo")));
    if (DMISBas) DMISBas->ImpostaContiRigoDoc(6, dsTesta, dsRighe);
    dsRighe->FieldByName(QStringLiteral("Quantita"))->SetAsFloat(1);
    // With the discounts at zero the price below carries the row's whole share of the reduction.
    for (int i = 1; i <= 5; ++i) Scrivi(dsRighe, QStringLiteral("Sconto%1").arg(i), 0);
    long double prezzo = ArrotondaValore(decPrezzo, (NumeroCampo(dsTotali, QStringLiteral("Imponibile") + nn) +
                                                     NumeroCampo(dsTotali, QStringLiteral("Iva") + nn)) *
                                                        Riduzione / TotDoc);
    long double aliquota = 0;
    // When prices are without tax, the share has to be split. At 22%, 12.20 gives a price of
    // 10.00, and the tax is computed again from that price, 2.20, so that somma holds what the row
    // really takes off. For tax-inclusive prices or an unknown code the share itself is the price.
    if (!Scorporo && AliquotaIva(idIva, aliquota)) {
      long double imponibile = 0, imposta = 0, iva = 0;
      ScorporoIva(decPrezzo, imponibile, imposta, prezzo, aliquota);
      prezzo = imponibile;
      CalcolaPercentuale(iva, decPrezzo, prezzo, aliquota);
      somma += iva;
    }
    somma += prezzo;
    Scrivi(dsRighe, QStringLiteral("Prezzo"), -prezzo);
    ImportiRigo(dsTesta, dsRighe, nFormati, {1, 2, 3, 4, 5, 6});
    dsRighe->Post();
  }
  // Rounding can leave the rows short of the reduction: 10.00 over three equal codes gives 3.33
  // each, and the missing 0.01 is added to ScontoAPagare so that the customer still owes the
  // agreed sum.
  const long double residuo = ArrotondaValore(decValore, Riduzione - somma);
  if (ConfrontaValori(decValore, residuo, 0) != 0)
    Scrivi(dsTesta, QStringLiteral("ScontoAPagare"), NumeroCampo(dsTesta, QStringLiteral("ScontoAPagare")) + residuo);
}

bool TDMISVed::ScalaRighe(TDataSet* dsTesta, TDataSet* dsRighe, const TKFormati& nFormati, long double TotDoc,
                          long double Nuovo, bool Scorporo) {
  // Multiplies the rows by Nuovo / TotDoc and folds their discounts into the new price. The result
  // tells whether a row was changed; on false the caller adds voucher rows instead.
  const int decPrezzo = nFormati.GetDecimali(fnPrezzoES);
  const int decValore = nFormati.GetDecimali(fnValoreES);
  QString elenco;
  const int tipoProdotto = TrovaTipoRigoProdotto(6, TestoCampo(dsTesta, QStringLiteral("IdCausale")), elenco);
  const int tipoBuono = Config().GetSVED01()->TipoRigoBuono();
  long double somma = 0;
  bool scalate = false;
  for (dsRighe->First(); !dsRighe->Eof(); dsRighe->Next()) {
    const int tipo = InteroCampo(dsRighe, QStringLiteral("TipoRigo"));
    // Product rows and voucher rows share the scaling; rows of other types keep their amounts.
    if (tipo != tipoProdotto && tipo != tipoBuono) continue;
    const long double nn = NumeroCampo(dsRighe, QStringLiteral("ImportoNN"));
    const long double quantita = NumeroCampo(dsRighe, QStringLiteral("Quantita"));
    // A row without quantity has no price to scale to.
    if (ConfrontaValori(6, quantita, 0) == 0) continue;
    long double obiettivo = nn * Nuovo / TotDoc;
    long double aliquota = 0;
    const bool conIva = !Scorporo && AliquotaIva(TestoCampo(dsRighe, QStringLiteral("IdIva")), aliquota);
    // Totals include tax while the row's amount does not, so tax is added, the sum scaled and the
    // tax taken out again. A row of 100 at 22% with the total going from 122 to 61 becomes 61 with
    // tax, hence 50.
    if (conIva) {
      long double iva = 0, imponibile = 0, imposta = 0;
      CalcolaPercentuale(iva, decValore, nn, aliquota);
      obiettivo = (nn + iva) * Nuovo / TotDoc;
      ScorporoIva(decValore, imponibile, imposta, obiettivo, aliquota);
      obiettivo = imponibile;
    }
    // The price is rounded first and the amount rebuilt from it, so that price times quantity
    // matches the row. A target of 10.00 for 3 pieces gives 3.33 and 9.99; the lost cent is
    // settled at the end.
    const long double prezzo = ArrotondaValore(decPrezzo, obiettivo / quantita);
    if (ConfrontaValori(decPrezzo, prezzo, 0) == 0) continue;
    Modifica(dsRighe);
    Scrivi(dsRighe, QStringLiteral("Prezzo"), prezzo);
    const long double lordo = ArrotondaValore(decValore, quantita * prezzo);
    // Gross, net and final amounts are equal because the discounts are cleared just below. The
    // currency equivalents are left to ImportiRigo, which needs the new price and the cleared
    // discounts in place.
    Scrivi(dsRighe, QStringLiteral("ImportoLordo"), lordo);
    Scrivi(dsRighe, QStringLiteral("ImportoNetto"), lordo);
    Scrivi(dsRighe, QStringLiteral("ImportoNN"), lordo);
    for (int i = 1; i <= 5; ++i) Scrivi(dsRighe, QStringLiteral("Sconto%1").arg(i), 0);
    ImportiRigo(dsTesta, dsRighe, nFormati, {4, 5, 6});
    dsRighe->Post();
    somma += lordo;
    if (!Scorporo) {
      long double iva = 0;
      if (conIva) CalcolaPercentuale(iva, decValore, lordo, aliquota);
      somma += iva;
    }
    scalate = true;
  }
  if (scalate) {
    // The sign is the reverse of the one in AggiungiRigheBuono because somma is the new total
    // here, not the reduction: rows adding up to 9.99 against 10.00 lower ScontoAPagare by 0.01.
    const long double residuo = ArrotondaValore(decValore, somma - Nuovo);
    if (ConfrontaValori(decValore, residuo, 0) != 0)
      Scrivi(dsTesta, QStringLiteral("ScontoAPagare"), NumeroCampo(dsTesta, QStringLiteral("ScontoAPagare")) + residuo);
  }
  return scalate;
}

bool TDMISVed::ModificaTotaleVendita(long double TotIncasso, TDataSet* dsTesta, TDataSet* dsRighe, TDataSet* dsTotali,
                                     const TKFormati& nFormati, int FlCfg, bool FlRichiesta) {
  // Gives false when the user declines, the total is zero, FlCfg is neither 1 nor 2, or an error
  // occurs. In the last two cases the header may already have been changed, so the caller must
  // decide whether to keep it.
  if (FlRichiesta &&
      MostraMessaggio(QStringLiteral("L'incasso è inferiore al totale, modifico il totale della vendita ?"),
                      mtConfirmation, {mbYes, mbNo}, 1) != mrYes)
    return false;
  const long double totDoc = NumeroCampo(dsTotali, QStringLiteral("TotDocumento"));
  // A sale without a total has nothing to share the reduction over.
  if (ConfrontaValori(6, totDoc, 0) == 0) return false;

  // The handlers of Abbuono are taken off because the field is cleared below, and that write must
  // not set off their recalculation or checks. Errors are caught inside, so the code that puts
  // them back is reached.
  TXField* abbuono = dsTesta->FieldByName(QStringLiteral("Abbuono"));
  const TFieldNotifyEvent onChange = abbuono->OnChange;
  const TFieldNotifyEvent onValidate = abbuono->OnValidate;
  abbuono->OnChange = nullptr;
  abbuono->OnValidate = nullptr;
  dsRighe->DisableControls();
  bool esito = true;
  try {
    // Rounding must be read here, before the loop below clears it. With 95 collected, no rounding
    // and a total of 100, the new total is 95 and the reduction 5.
    const long double nuovo = TotIncasso - NumeroCampo(dsTesta, QStringLiteral("Arrotondamento"));
    const long double riduzione = totDoc - nuovo;
    Modifica(dsTesta);
    // The down payment is what remains of the new total after voucher and discount to pay, taken
    // before the rows add their rounding remainder to that discount.
    Scrivi(dsTesta, QStringLiteral("Acconto"),
           nuovo - NumeroCampo(dsTesta, QStringLiteral("ValoreVoucher")) -
               NumeroCampo(dsTesta, QStringLiteral("ScontoAPagare")));
    for (const char* campo : {"Resto", "Abbuono", "Sconto1", "Sconto2", "Sconto3", "Sconto4", "Sconto5",
                              "ScontoPagamento", "Arrotondamento"})
      Scrivi(dsTesta, QLatin1String(campo), 0);
    bool scorporo = false;
    TXlkTable* causali = Base().lkCausaliVendita;
    // FlScorporo 1 marks prices that already contain the tax. A reason code that is not found is
    // treated as prices without tax.
    if (causali && causali->Locate(QStringLiteral("IdCausale"), TestoCampo(dsTesta, QStringLiteral("IdCausale"))))
      scorporo = InteroCampo(causali, QStringLiteral("FlScorporo")) == 1;
    if (FlCfg == 1) {
      AggiungiRigheBuono(dsTesta, dsRighe, dsTotali, nFormati, totDoc, riduzione, scorporo);
    } else if (FlCfg == 2) {
      // Scaling can find no suitable row, for instance when quantities are zero; the reduction is
      // then made with voucher rows, as for setting 1.
      if (!ScalaRighe(dsTesta, dsRighe, nFormati, totDoc, nuovo, scorporo))
        AggiungiRigheBuono(dsTesta, dsRighe, dsTotali, nFormati, totDoc, riduzione, scorporo);
    } else {
      esito = false;
    }
  } catch (const std::exception& e) {
    // A row left half-built is dropped; what was posted stays for the caller.
    if (dsRighe->State() == dsInsert) dsRighe->Cancel();
    const auto* x = dynamic_cast<const XException*>(&e);
    Avviso(x ? x->Message() : QString::fromUtf8(e.what()));
    esito = false;
  }
  dsRighe->EnableControls();
  abbuono->OnChange = onChange;
  abbuono->OnValidate = onValidate;
  // The value is written back unchanged: it is the write itself that counts, and it needs a header
  // in edit or insert state.
  if (TXField* stato = dsTesta->FindField(QStringLiteral("FlStatoTRF"));
      stato && (dsTesta->State() == dsEdit || dsTesta->State() == dsInsert))
    stato->SetAsInteger(stato->AsInteger());
  return esito;
}

bool TDMISVed::GetValoreArrTotVendita(DayNumber DataRicerca, long double& ValoreArr) {
  // ValoreArr is both input and result: it comes in as the total and goes out rounded by the rule
  // in force. Without a rule for the date the method returns false and leaves it untouched.
  TXDatabase& db = Database();
  const auto r = FirstRow(db, db.Dialect().ApplyRowLimit(QString::fromLatin1(kSqlCfgArrTotVendita), 1),
                          {{QStringLiteral("DataInizio"), MidnightOf(DataRicerca)}});
  if (!r) return false;
  ValoreArr = ArrotondaModo(r->Int(QStringLiteral("FlTipoArrot")), FormatiApplicazione().GetDecimali(fnValoreIT),
                            ValoreArr, r->Amount(QStringLiteral("ValoreArrot")));
  return true;
}

// --- cash desk -----------------------------------------------------------------

int TDMISVed::LeggiUltimoNumChiusura(DayNumber ADataMov, int AIdCassa) {
  // Returns the last number used, not the next one. The limit is the following midnight,
  // exclusive, so sales with a time later in the day still count; the year filter makes the count
  // start afresh every year.
  const auto r = FirstRowValues(Database(), QString::fromLatin1(kSqlNumChiusura),
                                {{QStringLiteral("Anno"), dateFromDayNumber(ADataMov).year()},
                                 {QStringLiteral("IdCassa"), AIdCassa},
                                 {QStringLiteral("Al"), MidnightOf(ADataMov + 1)}});
  return r ? IntOf((*r)[0]) : 0;
}

int TDMISVed::LeggiUltimoNumScontrino(DayNumber ADataMov, int AIdCassa) {
  // The day is taken as a half-open span: for 10 May from 10 May 00:00 up to but not including 11
  // May 00:00, so dates with a time part are found as well.
  const auto r = FirstRowValues(Database(), QString::fromLatin1(kSqlNumScontrino),
                                {{QStringLiteral("IdCassa"), AIdCassa},
                                 {QStringLiteral("Dal"), MidnightOf(ADataMov)},
                                 {QStringLiteral("Al"), MidnightOf(ADataMov + 1)}});
  return r ? IntOf((*r)[0]) : 0;
}

int TDMISVed::TestVoucherValido(const TTestVoucherParam& ATestVoucher, QString& ErrMsg) {
  // A result above zero is the key of a usable voucher. 0 means an unreadable code or a voucher
  // that does not suit this sale, -9999 one whose value is used up; both come with a text in
  // ErrMsg.
  ErrMsg.clear();
  TXDatabase& db = Database();
  const QString barcode = ATestVoucher.Barcode;
  int chiave = 0;
  if (!barcode.isEmpty()) {
    const auto r = FirstRow(db, QString::fromLatin1(kSqlCercaBarcodeVoucher), {{QStringLiteral("BarcodeGC"), barcode}});
    if (r) chiave = r->Int(QStringLiteral("KVoucher"));
  }
  // A barcode not found as a gift card is read as a voucher code: two characters of prefix, the
  // number, one final character. If the prefix is AB, then AB001237 gives the digits 00123 and so
  // the key 123.
  if (chiave == 0) {
    const QString non = documentmsg::BarcodeNonValido(barcode);
    if (barcode.size() < 2 || barcode.left(2) != Config().GetSVED01()->PrefCodVoucher()) {
      ErrMsg = non;
      return 0;
    }
    // The number runs from the third character to the last but one (the last checks it).
    bool ok = false;
    chiave = barcode.size() > 3 ? barcode.mid(2, barcode.size() - 3).toInt(&ok) : 0;
    if (!ok || chiave == 0) {
      ErrMsg = non;
      return 0;
    }
  }
  TDataSet* testa = ATestVoucher.dsTesta;
  // Only 1 reads the working date; every other setting the sale's date.
  const DayNumber data = Config().GetSVED01()->FlCheckDataV() == 1 ? dayNumberFromDate(DatiUtenteCorrente().Data)
                                                                   : FieldDay(testa, QStringLiteral("DataDocumento"));
  // The validity date must be later than the day tested: a voucher dated 10 May 00:00 is refused
  // on 10 May and accepted on 9 May.
  const auto valido =
      FirstRow(db, QString::fromLatin1(kSqlCheckVoucher),
               {{QStringLiteral("KVoucher"), chiave},
                {QStringLiteral("IdCliente"), TextParam(TestoCampo(testa, QStringLiteral("IdCliente")))},
                {QStringLiteral("IdDivisa"), TextParam(TestoCampo(testa, QStringLiteral("IdDivisa")))},
                {QStringLiteral("DataValida"), MidnightOf(data)}});
  const long double minimo = valido ? valido->Amount(QStringLiteral("VenditaMin")) : 0;
  // The least sale is tested only when both it and the sale's total differ from zero, so a caller
  // can pass 0 to skip it. With a minimum of 50.00, a sale of 49.99 is refused and one of 50.00
  // passes.
  if (!valido || (ConfrontaValori(6, ATestVoucher.TotVendita, 0) != 0 && ConfrontaValori(6, minimo, 0) != 0 &&
                  ConfrontaValori(6, minimo, ATestVoucher.TotVendita) > 0)) {
    ErrMsg = QString::fromUtf8(documentmsg::kVoucherNonValido);
    return 0;
  }
  const auto valore = FirstRow(db, QString::fromLatin1(kSqlCheckValoreVoucher), {{QStringLiteral("KVoucher"), chiave}});
  // Something must be left at the NumDec decimals: of a voucher worth 50.00, uses of 49.99 leave
  // it open and uses of 50.00 close it. The amount left is not reported.
  if (valore && ConfrontaValori(ATestVoucher.NumDec, valore->Amount(QStringLiteral("ValUtilizzato")),
                                valore->Amount(QStringLiteral("Valore"))) < 0)
    return chiave;
  ErrMsg = documentmsg::VoucherChiuso(chiave);
  return -9999;
}

bool TDMISVed::TesseraScalabile(TDataSet* ADsTesta) {
  // Tells whether the card has a balance to draw on, which CalcoliTessera uses to choose between
  // crediting the card and an immediate discount. Type 0 looks at points, type 1 at value, type 2
  // accepts either; for type 2 a negative balance counts too.
  const int tipo = InteroCampo(ADsTesta, QStringLiteral("_TipoTessera"));
  const bool punti = ConfrontaValori(6, NumeroCampo(ADsTesta, QStringLiteral("_PuntiXUnEuro")), 0) != 0;
  const bool usaValore = InteroCampo(ADsTesta, QStringLiteral("_FlUsaValore")) == 1;
  const long double saldoP = NumeroCampo(ADsTesta, QStringLiteral("_TotTesseraP"));
  const long double saldoV = NumeroCampo(ADsTesta, QStringLiteral("_TotTesseraV"));
  switch (tipo) {
    case 0: return punti && ConfrontaValori(6, saldoP, 0) > 0;
    case 1: return usaValore && ConfrontaValori(6, saldoV, 0) > 0;
    case 2: return (usaValore && ConfrontaValori(6, saldoV, 0) != 0) || (punti && ConfrontaValori(6, saldoP, 0) != 0);
    default: return false;
  }
}

void TDMISVed::CalcoliTessera(TDataSet* ADsTesta, TDataSet* ADsRighe, long double ATotDocumento,
                              const QStringList* AListaProdotti, const TKFormati& AFormati, bool AAssegnaBonus) {
  // Works out the card's bonuses in two stages, the rules first and the weekday's increment after.
  // Results are added to what the header already holds, so a repeated calculation needs IncBonusP,
  // IncBonusV and the discount fields reset beforehand.
  if (!Config().GetSVED01()->FlGesTessere()) return;
  const int decQ = AFormati.GetDecimali(fnQuantita);
  const int decV = AFormati.GetDecimali(fnValoreES);
  QHash<QString, long double> quantita;
  // A list of "product=quantity" lines takes precedence over the rows. Quantities of a repeated
  // product add up, so A=2 and A=3 count as 5, and lines without a name before the "=" are
  // ignored.
  if (AListaProdotti) {
    for (const QString& riga : *AListaProdotti) {
      const qsizetype uguale = riga.indexOf(QLatin1Char('='));
      if (uguale <= 0) continue;
      quantita[riga.left(uguale)] += QuantitaTesto(riga.mid(uguale + 1));
    }
  } else if (ADsRighe) {
    for (ADsRighe->First(); !ADsRighe->Eof(); ADsRighe->Next()) {
      const QString prodotto = TestoCampo(ADsRighe, QStringLiteral("IdProdotto"));
      if (!prodotto.isEmpty()) quantita[prodotto] += NumeroCampo(ADsRighe, QStringLiteral("Quantita"));
    }
  }
  TXDatabase& db = Database();
  const QVariantMap chiave{
      {QStringLiteral("IdTessera"), TextParam(TestoCampo(ADsTesta, QStringLiteral("_IdTessera")))},
      {QStringLiteral("DataDoc"), MidnightOf(FieldDay(ADsTesta, QStringLiteral("DataDocumento")))}};
  const int tipoTessera = InteroCampo(ADsTesta, QStringLiteral("_TipoTessera"));
  // Reads the field again at each call, so several rules can add to the same one.
  auto aggiungi = [&](const char* campo, long double v) {
    Modifica(ADsTesta);
    Scrivi(ADsTesta, QLatin1String(campo), NumeroCampo(ADsTesta, QLatin1String(campo)) + v);
  };

  QString precedente;
  bool primo = true, assegnato = false;
  for (const SqlRow& regola : AllRows(db, QString::fromLatin1(kSqlTessereArticoli), chiave)) {
    const QString prodotto = regola.Text(QStringLiteral("IdProdotto")).trimmed();
    // Rules arrive by product with the highest threshold first within a bonus type, so the first
    // one reached is the best. With thresholds 100 and 50, a quantity of 60 misses the first and
    // takes the second. The flag is reset when the product changes, not when the bonus type does.
    if (primo || prodotto != precedente) assegnato = false;
    primo = false;
    precedente = prodotto;
    long double punti = 0, valore = 0;
    const bool fisso = regola.Int(QStringLiteral("FlBonusFisso")) == 1;
    const int tipoBonus = regola.Int(QStringLiteral("FlTipoBonus"));
    const int tipoCalcolo = regola.Int(QStringLiteral("FlTipoCalcolo"));
    const long double bonusRegola = regola.Amount(QStringLiteral("ValoreBonus"));
    const long double minimo = regola.Amount(QStringLiteral("ImpMinVendita"));
    // The least sale applies to rules with FlBonusFisso 1; the others rely on their threshold
    // alone.
    if (ConfrontaValori(decV, minimo, 0) > 0 && fisso && ConfrontaValori(decV, ATotDocumento, minimo) < 0) continue;
    long double soglia = regola.Amount(QStringLiteral("ScaglioneBonus"));
    // The threshold is a divisor below, so zero is replaced by 1, which makes each unit a step.
    if (ConfrontaValori(6, soglia, 0) == 0) soglia = 1;
    long double& bonus = tipoBonus == 0 ? punti : valore;
    if (!prodotto.isEmpty()) {
      const long double q = quantita.value(prodotto, 0);
      if (ConfrontaValori(decQ, q, 0) > 0 && ConfrontaValori(decQ, q, soglia) >= 0) {
        if (fisso) {
          // Counts completed steps: 7 pieces with a step of 3 and a bonus of 2 give 2 steps and a
          // bonus of 4. The product is cut to a whole number as well.
          bonus = Intera(Intera(q / soglia) * bonusRegola);
        } else if (!assegnato) {
          bonus = bonusRegola;
          assegnato = true;
        }
      }
    } else if (fisso) {
      // With a total of 125, a step of 10 and a bonus of 1.5, points are 18 (18.75 cut), an amount
      // is 18.75, and for the other calculation types the 12 completed steps give 18.00.
      if (tipoBonus == 0)
        punti = Intera(ATotDocumento / soglia * bonusRegola);
      else if (tipoCalcolo == 0)
        valore = ArrotondaValore(decV, ATotDocumento / soglia * bonusRegola);
      else
        valore = ArrotondaValore(2, Intera(ATotDocumento / soglia) * bonusRegola);
    } else if (!assegnato && ATotDocumento >= soglia) {
      bonus = bonusRegola;
      assegnato = true;
    }
    if (punti <= 0 && valore <= 0) continue;
    bool applicato = false;
    const bool scalabile = TesseraScalabile(ADsTesta);
    // With nothing on the card to draw on, the bonus becomes a discount on this sale: an amount in
    // Abbuono for calculation type 0, otherwise a percentage in ScontoPagamento.
    if (AAssegnaBonus && !scalabile) {
      if (tipoCalcolo == 0)
        aggiungi("Abbuono", ArrotondaValore(decV, valore));
      else
        aggiungi("ScontoPagamento", ArrotondaValore(2, valore));
      applicato = true;
    }
    if (tipoTessera == 0 || tipoTessera == 2) aggiungi("IncBonusP", punti);
    // A value already given as a discount is not credited to the card as well. Percentages are
    // turned into money here: 5% on a total of 200.00 less an Abbuono of 20.00 gives 9.00.
    if ((scalabile || !applicato) && (tipoTessera == 1 || tipoTessera == 2))
      aggiungi(
          "IncBonusV",
          tipoCalcolo != 0
              ? ArrotondaValore(decV, (ATotDocumento - NumeroCampo(ADsTesta, QStringLiteral("Abbuono"))) * valore / 100)
              : valore);
  }

  // The weekday's increment of the card.
  const auto tessera = FirstRow(db, QString::fromLatin1(kSqlTessere), chiave);
  // Bonuses added by the rules above stay even if the card is not found here; only the weekday's
  // increment is left out.
  if (!tessera) return;
  // Qt counts Monday as 1 and Sunday as 7, which selects the columns ValoreInc1 to ValoreInc7; an
  // invalid date gives 0 and ends the method.
  const int giorno = dateFromDayNumber(FieldDay(ADsTesta, QStringLiteral("DataDocumento"))).dayOfWeek();
  if (giorno < 1 || giorno > 7) return;
  const long double inc = tessera->Amount(QStringLiteral("ValoreInc%1").arg(giorno));
  const int tipoInc = tessera->Int(QStringLiteral("FlTipoInc%1").arg(giorno));
  const bool scalabile = TesseraScalabile(ADsTesta);
  if (tipoInc == 1) {
    if (tipoTessera != 0) {
      if (AAssegnaBonus && !scalabile) aggiungi("Abbuono", inc);
      if (scalabile) aggiungi("IncBonusV", inc);
    } else {
      aggiungi("IncBonusP", inc);
    }
  } else if (tipoInc == 2) {
    // Type 2 is a percentage of what has been accumulated so far, which is why it follows the
    // rules. With Abbuono at 10.00 and an increment of 20, another 2.00 is added.
    if (tipoTessera != 0) {
      const long double v = ArrotondaValore(decV, NumeroCampo(ADsTesta, QStringLiteral("Abbuono")) * inc / 100);
      if (AAssegnaBonus && !scalabile) aggiungi("Abbuono", v);
      if (scalabile) aggiungi("IncBonusV", v);
    } else {
      const long double p = NumeroCampo(ADsTesta, QStringLiteral("IncBonusP"));
      Modifica(ADsTesta);
      // The points are replaced, not added to, because the sum is already in the expression: 15
      // points with 10% give 16.5, cut to 16.
      Scrivi(ADsTesta, QStringLiteral("IncBonusP"), Intera(p + Intera(p) * inc / 100));
    }
  }
}

// The pattern has no thousands separator, so replacing the current decimal separator touches one
// character at most: 12.5 with 2 decimals and a point gives 12.50.
QString TDMISVed::FormattaNumeroConSeparatore(long double AValue, int ADecimali, QChar ASeparatore) {
  const QString pattern = QStringLiteral("0.") + QString(std::max(0, ADecimali), QLatin1Char('0'));
  QString testo = FormatFloat(pattern, AValue);
  const QChar locale = FormatSettings().DecimalSeparator;
  if (ASeparatore != locale) testo.replace(locale, ASeparatore);
  return testo;
}

// The decimals are moved into the whole part and the text is padded to at least one digit more
// than ADecimali: with 2 decimals, 12.5 gives 1250 and 0.05 gives 005.
QString TDMISVed::FormattaNumeroSenzaSeparatore(long double AValue, int ADecimali) {
  long double v = AValue;
  for (int i = 0; i < ADecimali; ++i) v *= 10;
  return FormatFloat(QString(std::max(0, ADecimali) + 1, QLatin1Char('0')), v);
}

bool TDMISVed::AbilitaCodiceLotteria(int ATipoFinestra, int AFlStampaScontrino, TDataSet* ADsTestaMovimento) {
  // Window type, receipt printing and collection type must all agree; the header's FlTipoIncasso
  // is read after the window type has passed.
  if (ATipoFinestra != 0 && ATipoFinestra != 3) return false;
  const int incasso = InteroCampo(ADsTestaMovimento, QStringLiteral("FlTipoIncasso"));
  return AFlStampaScontrino == 1 && (incasso == 3 || incasso == 4 || incasso == 99);
}

// The configured service address is the switch: blank, or made of spaces alone, means that the POS
// is not managed.
bool TDMISVed::GestionePosAttiva() { return !Config().GetSVED01()->URLServizioBRVVSG().trimmed().isEmpty(); }

bool TDMISVed::AttivaTipologieIncassoAuto(int ATipoIncasso) {
  // Types 3 and 4 are automatic only while no POS service is configured; types 1 and 7 do not
  // depend on it.
  switch (ATipoIncasso) {
    case 1:
    case 7: return true;
    case 3:
    case 4: return !GestionePosAttiva();
    default: return false;
  }
}
