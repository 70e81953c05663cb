/*
 * Keeps customer invoice numbers in step with the counters in ProtIva, and answers smaller
 * questions about sales documents: payment terms by product duration, attachment folders, amounts
 * without VAT and expense row types. The constructor creates the module's lookups and tables and
 * then binds them to a connection, which SetDatabase can change later. The two methods that move
 * counters lock the protocol row before reading it, then write through the caller's dataset and
 * query on that dataset's connection where it has one. The sequence test only reads, on the
 * module's own connection.
 */
#include "erp/documents/DMI_SVen.h"

#include "erp/base/Amounts.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/ModuleConnection.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/TipiRigoDoc.h"
#include "erp/documents/DMI_SBas.h"
#include "erp/documents/DocumentHelpers.h"
#include "erp/documents/FulfilmentSupport.h"
#include "erp/documents/ProtocolRowLock.h"
#include "framework/config/XParametriConfigAuto.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XDialect.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"

#include <QDir>

using namespace sqlrows;

// Null until CreaDMISVen runs, and null again once the instance it points to is destroyed.
TDMISVen* DMISVen = nullptr;

namespace {

using evasione::Modifica;

using documenthelpers::Base;
using documenthelpers::Config;

const QString kProtIva = QStringLiteral("ProtIva");
// The lock calls pass their values as year, then series, matching the order of these columns.
const QStringList kChiaveProtIva{QStringLiteral("Anno"), QStringLiteral("Serie")};

// The highest invoice number of a year and series (qNumeroMaxFattura).
const char kSqlNumeroMaxFattura[] =
    "SELECT MAX( Numero ) AS Numero FROM FattureCliTeste WHERE Anno = :Anno AND Serie = :Serie";
// The latest date of the invoices numbered below one (QDataMaxFattura).
const char kSqlDataMaxFattura[] =
    "SELECT MAX( DataDocumento ) AS Data FROM FattureCliTeste WHERE Anno = :Anno AND Serie = :Serie AND Numero < :Numero";
// The counters of a VAT protocol row (XSQLLeggiProtIva).
const char kSqlLeggiProtIva[] =
    "SELECT NumUltFatturaV, NumUltFatturaC, NumUltFatturaCR FROM ProtIva WHERE Anno = :Anno AND Serie = :Serie";
// An invoice of a later year with the number (XSQLCheckNumeroFattura).
const char kSqlCheckNumeroFattura[] =
    "SELECT DataDocumento FROM FattureCliTeste WHERE Anno > :Anno AND Serie = :Serie AND Numero = :Numero";
// The lowest-numbered invoice of the later years (XSQLCheckFattureSucc).
const char kSqlCheckFattureSucc[] =
    "SELECT Numero, DataDocumento FROM FattureCliTeste WHERE Anno > :Anno AND Serie = :Serie ORDER BY Numero";

// The connection of the caller's dataset, else the module's.
TXDatabase& ConnessioneDi(TDataSet* ds, TXDatabase& fallback) {
  // Using the dataset's own connection lets the queries see what has been written there but not
  // yet committed.
  TXDatabase* db = ConnessioneDataSet(ds);
  return db ? *db : fallback;
}

// Unique numbering applies to the year: from the start year on (test), or
// only up to it (alignment); kinds other than invoice and fee note are not
// limited by a start year.
int AnnoInizioUnivoca(int FlTipoDoc) {
  // Both callers read the result the same way: 0 means unique numbering is off, a negative value
  // means no start year applies, and a positive value is compared with the year of the document.
  if (FlTipoDoc == 0) return Config().GetSVEN01()->FlNumFatturaUnivocaAnnoInizio();
  if (FlTipoDoc == 2) return Config().GetSPAR01()->FlNumParcellaUnivocaAnnoInizio();
  return -1;
}

// Without a configuration object the invoice box counts as off.
bool BoxFattureAttivo(TXParametriConfigAuto* fatti) { return fatti && fatti->FlBoxFattureAttivo(); }

QString ConSeparatore(const QString& cartella) {
  // An empty folder stays empty, since adding a separator would turn an unset path into the root.
  // A forward slash is accepted as an ending besides the native separator.
  if (cartella.isEmpty() || cartella.endsWith(QLatin1Char('/')) || cartella.endsWith(QDir::separator()))
    return cartella;
  return cartella + QDir::separator();
}

}  // namespace

TDMISVen::TDMISVen(QObject* owner) : TXDataModule(owner) {
  setObjectName(QStringLiteral("DMISVen"));
  SetNameRuntime(QStringLiteral("DMISVen"));
  auto lookup = [this](const char* name, const char* table) { return moduleconnection::Lookup(this, name, table); };
  // The last argument is a row condition on a key or type of -1, so these tables start without
  // rows as long as real values are not negative.
  auto client = [this](const char* name, const char* table, const char* empty) {
    return moduleconnection::Client(this, name, table, empty);
  };
  lkBolleCliTeste = lookup("lkBolleCliTeste", "BolleCliTeste");
  lkBolleCliRighe = lookup("lkBolleCliRighe", "BolleCliRighe");
  lkBolleCliTot = lookup("lkBolleCliTot", "BolleCliTot");
  TBolleCliTeste = client("TBolleCliTeste", "BolleCliTeste", "KBolleCliT = -1");
  lkFattureCliTeste = lookup("lkFattureCliTeste", "FattureCliTeste");
  lkFattureCliRighe = lookup("lkFattureCliRighe", "FattureCliRighe");
  lkFattureCliTot = lookup("lkFattureCliTot", "FattureCliTot");
  TFattCliTeste = client("TFattCliTeste", "FattureCliTeste", "KFattCliT = -1");
  lkPagamentiDurate = lookup("lkPagamentiDurate", "PagamentiDurate");
  TRSDettQtaDoc = client("TRSDettQtaDoc", "DettQtaDoc", "FlTipoDocumento = -1");
  // Has to follow the creation of the datasets above, because it binds those the module holds at
  // this moment. Null leaves the choice of connection to Resolve.
  SetDatabase(nullptr);
}

TDMISVen::~TDMISVen() {
  // The check keeps the destruction of an older instance from clearing the pointer to a newer one.
  if (DMISVen == this) DMISVen = nullptr;
}

void TDMISVen::SetDatabase(TXDatabase* db) {
  database_ = db;
  moduleconnection::BindDatasets(this, db);
}

// Resolved at each call rather than stored, so a later SetDatabase takes effect at once.
TXDatabase& TDMISVen::Database() const { return moduleconnection::Resolve(database_); }

void TDMISVen::Avviso(const QString& testo) const { MostraMessaggio(testo, mtWarning, {mbOK}); }

TDMISVen* CreaDMISVen(QObject* owner) {
  DMISVen = XCreaDataModule<TDMISVen>(QString::fromLatin1(kDMISVenClassName), owner);
  return DMISVen;
}

// ---------------------------------------------------------------------------

QString TDMISVen::GetDescrizioneFatturaLingua(TDataSet* Testa) {
  // The text is made of entry 157, the document reference, entry 158 and the date, with both
  // entries read in the language of the head. The rules module is required, so its absence raises
  // an exception instead of giving a partial text.
  if (!DMIBbas) throw XException(QStringLiteral("Modulo delle regole di base non disponibile"));
  const int lingua = InteroCampo(Testa, QStringLiteral("IdLingua"));
  const int numero = InteroCampo(Testa, QStringLiteral("Numero"));
  const QString riferimento = DMIBbas->ImpostaRiferimentoDoc(
      1, TestoCampo(Testa, QStringLiteral("IdCausale")), InteroCampo(Testa, QStringLiteral("Anno")),
      InteroCampo(Testa, QStringLiteral("Serie")), numero, QString::number(numero), true);
  // The four texts go to a single arg call, so a percent sign followed by a digit inside one of
  // them is not taken for a placeholder.
  return QStringLiteral("%1 %2 %3 %4")
      .arg(DMIBbas->LeggiVoce(157, lingua), riferimento, DMIBbas->LeggiVoce(158, lingua),
           TestoData(FieldDay(Testa, QStringLiteral("DataDocumento"))));
}

// ---------------------------------------------------------------------------
// Invoice numbering

bool TDMISVen::RilasciaNumeroFattura(TDataSet* Tabella, int Anno, int Serie, int TipoRegistro, int Progressivo,
                                     DayNumber /*DataDoc*/) {
  // Gives an invoice number back by moving the counter to Progressivo - 1, but only when it is the
  // last number. True also covers the case where there was nothing to move; false means no
  // dataset, no protocol row or an error, the last two already shown to the user.
  if (!Tabella) return false;
  try {
    // The lock precedes opening and reading, so another user cannot move the counter between the
    // comparison and the write.
    BloccaRigaProtocollo(Tabella, kProtIva, kChiaveProtIva, {Anno, Serie});
    if (!Tabella->Active()) Tabella->Open();
    if (!Tabella->Locate(QStringLiteral("Anno;Serie"), QVariantList{Anno, Serie})) {
      Avviso(QStringLiteral("Protocolli Iva non presenti per anno <%1> serie registro <%2>").arg(Anno).arg(Serie));
      return false;
    }
    QString numeroCol, registroCol, dataCol;
    switch (TipoRegistro) {
      case 1:
        numeroCol = QStringLiteral("NumUltFatturaV");
        registroCol = QStringLiteral("NUltFTRegistroV");
        dataCol = QStringLiteral("DataUltFatturaV");
        break;
      case 2:
        // registroCol stays empty for this register, which switches off the register counter step
        // further down.
        numeroCol = QStringLiteral("NumUltFatturaC");
        dataCol = QStringLiteral("DataUltFatturaS");
        break;
      case 3:
        numeroCol = QStringLiteral("NumUltFatturaCR");
        registroCol = QStringLiteral("NumUltCorr");
        dataCol = QStringLiteral("DataUltFatturaCR");
        break;
      // Thrown inside the try, so the caller gets a warning and false, not an exception.
      default: throw XException(QStringLiteral("Tipo registro <%1> non valido").arg(TipoRegistro));
    }
    TXDatabase& db = ConnessioneDi(Tabella, Database());
    const QVariantMap chiave{{QStringLiteral("Anno"), Anno}, {QStringLiteral("Serie"), Serie}};
    const int ultimo = InteroCampo(Tabella, numeroCol);
    bool rilascia = ultimo == Progressivo;
    // The counter may stand ahead of the invoices. With the counter at 120 and the highest invoice
    // at 118, releasing 118 is still accepted and brings the counter to 117. MAX over no invoices
    // returns a null, which must not be read as number 0.
    if (!rilascia) {
      const auto massimo = FirstRowValues(db, QString::fromLatin1(kSqlNumeroMaxFattura), chiave);
      rilascia = massimo && !massimo->value(0).isNull() && massimo->value(0).toInt() == Progressivo;
    }
    // A number from the middle of the sequence stays as a gap: releasing 115 when both the counter
    // and the highest invoice are at 120 changes nothing and still succeeds.
    if (!rilascia) return true;

    Modifica(Tabella);
    // The register counter follows only if it was level with the invoice counter. Both at 120 go
    // to 119 when 120 is released; a register already at 125 stays there.
    if (!registroCol.isEmpty() && Config().GetBCGE01()->FlNumFatture() == 1 &&
        InteroCampo(Tabella, registroCol) == ultimo)
      Tabella->FieldByName(registroCol)->SetAsInteger(Progressivo - 1);
    Tabella->FieldByName(numeroCol)->SetAsInteger(Progressivo - 1);
    // Counting only numbers below the released one keeps its own date out even if the invoice is
    // still stored. When no earlier invoice has a date, as for the first of the year, the column
    // is cleared.
    QVariantMap p = chiave;
    p.insert(QStringLiteral("Numero"), Progressivo);
    const auto data = FirstRowValues(db, QString::fromLatin1(kSqlDataMaxFattura), p);
    const DayNumber giorno = data ? DayOf(data->value(0)) : 0;
    if (giorno > 0)
      Tabella->FieldByName(dataCol)->SetAsDateTime(dateTimeFromDayNumber(giorno));
    else
      Tabella->FieldByName(dataCol)->Clear();
    Tabella->Post();
    return true;
  } catch (const std::exception& e) {
    Avviso(QStringLiteral("Protocolli Iva non aggiornati correttamente: ") + MessaggioDi(e));
    return false;
  }
}

// Carries the last number of the previous year into a year that has not started. Returns the first
// number to use, 0 when the user declines, and -1 when there is nothing to carry on or the row
// cannot be updated. With 540 as last year's final number and this year's counter at 0, the
// counter becomes 540 and the result is 541.
int TDMISVen::AllineaProtocolliFatture(TDataSet* TProtIva, int Anno, int Serie, int TipoRegistro, int FlTipoDoc,
                                       bool FlRichiesta) {
  if (TipoRegistro != 1) return -1;
  // With a start year of 2024, year 2024 goes on and 2025 stops here; 0 stops every year and a
  // negative value stops none.
  const int inizio = AnnoInizioUnivoca(FlTipoDoc);
  // Only the start year (or an earlier one) continues the previous year.
  if (inizio >= 0 && (inizio == 0 || inizio < Anno)) return -1;

  TXDatabase& db = ConnessioneDi(TProtIva, Database());
  // Locked before the counters are read, so that two users starting the year together do not both
  // find it at zero.
  BloccaRigaProtocollo(db, kProtIva, kChiaveProtIva, {Anno, Serie});
  // A missing protocol row reads as 0, the same as a counter that has not moved.
  auto ultimaFattura = [&](int anno) {
    const auto riga = FirstRowValues(db, QString::fromLatin1(kSqlLeggiProtIva),
                                     {{QStringLiteral("Anno"), anno}, {QStringLiteral("Serie"), Serie}});
    return riga ? IntOf(riga->value(0)) : 0;
  };
  // A counter other than zero means the year already has numbers of its own, which must not be
  // overwritten.
  if (ultimaFattura(Anno) != 0) return -1;
  const int n = ultimaFattura(Anno - 1);
  if (n == 0) return -1;

  const QString primaParte =
      QStringLiteral("Il numero dell'ultimo documento emesso per l'anno precedente è %1. ").arg(n);
  if (FlRichiesta) {
    if (MostraMessaggio(primaParte + QStringLiteral("\n\r") +
                            QStringLiteral("Si intende utilizzare il numero successivo per il nuovo anno ? "),
                        mtConfirmation, {mbYes, mbNo}, 0) != mrYes)
      return 0;
  } else {
    Avviso(primaParte + QStringLiteral("Verrà utilizzato il numero successivo come primo numero dell'anno corrente"));
  }

  if (!TProtIva) return -1;
  // A dataset of rows kept in memory reads again what the lock let through.
  if (TProtIva->State() == dsBrowse || TProtIva->State() == dsInactive) RiapriDataSet(TProtIva);
  // A dataset in edit or insert was not reread above, as reopening it would lose the pending row.
  if (!TProtIva->Active()) TProtIva->Open();
  if (!TProtIva->Locate(QStringLiteral("Anno;Serie"), QVariantList{Anno, Serie})) return -1;
  Modifica(TProtIva);
  // The counter holds the last number used, so it takes n and not the n + 1 that is returned.
  TProtIva->FieldByName(QStringLiteral("NumUltFatturaV"))->SetAsInteger(n);
  if (Config().GetBCGE01()->FlNumFatture() == 1)
    TProtIva->FieldByName(QStringLiteral("NUltFTRegistroV"))->SetAsInteger(n);
  TProtIva->Post();
  return n + 1;
}

// Tells whether an invoice number fits unique numbering across years, looking only at invoices of
// later years in the same series. Msg is emptied first and filled only when the answer is false.
// Registers other than 1 pass unchecked.
bool TDMISVen::TestNumeroFatturaSequenziale(int Anno, int Serie, int Numero, int TipoRegistro, int FlTipoDoc,
                                            DayNumber /*DataDocumento*/, QString& Msg) {
  Msg.clear();
  if (TipoRegistro != 1) return true;
  // The opposite side of the start year from the alignment: with 2024 as start, 2023 passes
  // unchecked and 2024 is tested.
  const int inizio = AnnoInizioUnivoca(FlTipoDoc);
  if (inizio >= 0 && (inizio == 0 || Anno < inizio)) return true;

  TXDatabase& db = Database();
  const QVariantMap chiave{{QStringLiteral("Anno"), Anno}, {QStringLiteral("Serie"), Serie}};
  QVariantMap p = chiave;
  p.insert(QStringLiteral("Numero"), Numero);
  if (const auto uguale =
          FirstRowValues(db, db.Dialect().ApplyRowLimit(QString::fromLatin1(kSqlCheckNumeroFattura), 1), p)) {
    Msg = QStringLiteral("Il documento n. %1 è già presente in data %2")
              .arg(Numero)
              .arg(TestoData(DayOf(uguale->value(0))));
    return false;
  }
  // The query is ordered by number, so its first row carries the lowest number of the later years,
  // and one row is enough.
  const auto successiva =
      FirstRowValues(db, db.Dialect().ApplyRowLimit(QString::fromLatin1(kSqlCheckFattureSucc), 1), chiave);
  if (!successiva) return true;
  const int minimo = IntOf(successiva->value(0));
  // Numbers must grow with the years. If a later year begins at 541, number 560 is refused for
  // this year and 530 is accepted; 541 itself was caught by the previous query.
  if (minimo < Numero) {
    Msg = QStringLiteral("Esiste già il documento n. %1 del %2 - Il numero documento non è coerente.")
              .arg(minimo)
              .arg(TestoData(DayOf(successiva->value(1))));
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Agri-food products

int TDMISVen::ProdottiAA_LeggiDurata(const QString& IdProdotto) {
  // A row without a product takes the duration set in the configuration, while a product not found
  // in Articoli gets 0.
  if (IdProdotto.isEmpty()) return Config().GetSVEN01()->FlRaggruppaRigheNoAA();
  const auto riga =
      FirstRowValues(Database(), QStringLiteral("SELECT FlDurata FROM Articoli WHERE IdProdotto = :IdProdotto"),
                     {{QStringLiteral("IdProdotto"), TextParam(IdProdotto)}});
  return riga ? IntOf(riga->value(0)) : 0;
}

// Replaces the payment of the head with the alternative stored for its duration. The head's own
// payment is tried first; then, if asking is allowed and the user agrees, that of the destination
// or of the customer. Nothing happens when the rule is off in the configuration or the duration is
// not positive. A changed head is left in edit for the caller to post.
void TDMISVen::ProdottiAA_CalcolaPagamento(TDataSet* Testa, bool FlRichiedi) {
  if (!Testa || !Config().GetBBAS00()->FlNormativaArt62()) return;
  const int durata = InteroCampo(Testa, QStringLiteral("FlDurata"));
  if (durata <= 0) return;

  auto applica = [&](const QString& pagamento) {
    if (!lkPagamentiDurate->Locate(QStringLiteral("IdPagamento;FlDurata"), QVariantList{pagamento, durata}))
      return false;
    const QString alternativo = TestoCampo(lkPagamentiDurate, QStringLiteral("IdPagamentoDurata"));
    Modifica(Testa);
    Testa->FieldByName(QStringLiteral("IdPagamento"))->SetAsString(alternativo);
    // FindField returns null for a head without this column, so such datasets are accepted too. An
    // exclusion already set is emptied together with the change of payment.
    if (TXField* escl = Testa->FindField(QStringLiteral("IdEsclusione")); escl && !escl->AsString().isEmpty())
      escl->SetAsString(QString());
    return true;
  };
  const QString pagamento = TestoCampo(Testa, QStringLiteral("IdPagamento"));
  if (applica(pagamento) || !FlRichiedi) return;
  if (MostraMessaggio(QStringLiteral("Attenzione: non è stato trovato nessun pagamento alternativo in base alla "
                                     "durata per il codice <") +
                          pagamento + QStringLiteral(">. Utilizzo pagamento del cliente ?"),
                      mtConfirmation, {mbYes, mbNo}, 1) != mrYes)
    return;

  const QString cliente = TestoCampo(Testa, QStringLiteral("IdCliente"));
  const int destinazione = InteroCampo(Testa, QStringLiteral("IdDestinazione"));
  QString riserva;
  // The destination comes first, but only for type 1 with a code other than 0. If it is not found
  // or has no payment of its own, riserva stays empty and the customer is read instead.
  if (InteroCampo(Testa, QStringLiteral("FlTipoDest")) == 1 && destinazione != 0 &&
      Base().lkDestinazioni->Locate(QStringLiteral("IdContoTp;IdConto;IdDestinazione"),
                                    QVariantList{QStringLiteral("CL"), cliente, destinazione}))
    riserva = TestoCampo(Base().lkDestinazioni, QStringLiteral("IdPagamento"));
  if (riserva.isEmpty() && Base().lkClienti->Locate(QStringLiteral("IdConto"), cliente))
    riserva = TestoCampo(Base().lkClienti, QStringLiteral("IdPagamento"));
  // The fallback is only a key for a second search: the head changes only if this payment also has
  // an alternative for the duration.
  if (!riserva.isEmpty()) applica(riserva);
}

// Accepts a product only if its duration equals that of the document. A negative document duration
// accepts all products, and a negative product duration means it is not known yet and is read
// here. Document 30 with product 60 fails with the first message, document 0 with product 30 with
// the second, and 0 with 0 passes.
bool TDMISVen::ProdottiAA_TestDurata(int FlDurataDoc, int FlDurataArt, const QString& IdProdotto, QString& Messaggio) {
  Messaggio.clear();
  if (FlDurataDoc < 0) return true;
  if (FlDurataArt < 0) FlDurataArt = ProdottiAA_LeggiDurata(IdProdotto);
  if (FlDurataDoc == FlDurataArt) return true;
  if (FlDurataDoc != 0)
    Messaggio = QStringLiteral(
                    "Il documento prevede il trattamento di articoli con durata pari a %1 giorni e "
                    "l'articolo <%2> non prevede tale durata")
                    .arg(FlDurataDoc)
                    .arg(IdProdotto);
  else
    Messaggio = QStringLiteral(
                    "L'articolo <%1> prevede una durata di %2 giorni e il documento non è stato "
                    "impostato per gestire tale durata")
                    .arg(IdProdotto)
                    .arg(FlDurataArt);
  return false;
}

// ---------------------------------------------------------------------------
// Services of customer invoices

bool TDMISVen::CheckCollegamentoSVED(int TipoDoc, int KTesta) {
  // The condition comes only from these fixed texts, one pair of flag and key for each document
  // type, while the key value is bound as a parameter. An unknown type raises an exception, so it
  // cannot be mistaken for a document without a linked sale.
  QString condizione;
  switch (TipoDoc) {
    case 0: condizione = QStringLiteral("FlGenDDT = 1 AND KDDTRif = :KTesta"); break;
    case 1: condizione = QStringLiteral("FlGenFTV = 1 AND KFTVRif = :KTesta"); break;
    case 2: condizione = QStringLiteral("FlGenRicevuta = 1 AND KRicevutaRif = :KTesta"); break;
    case 3: condizione = QStringLiteral("FlGenFattura = 1 AND KFatturaRif = :KTesta"); break;
    default:
      throw XException(QStringLiteral("Tipo documento <%1> non previsto per le vendite al dettaglio").arg(TipoDoc));
  }
  const auto riga =
      FirstRowValues(Database(), QStringLiteral("SELECT COUNT( KVenditaDettT ) FROM VenditeDettT WHERE ") + condizione,
                     {{QStringLiteral("KTesta"), KTesta}});
  return riga && IntOf(riga->value(0)) > 0;
}

// Takes the VAT out of a gross amount at the rate of the row: 122 at 22 per cent gives 100, and
// the tax of 22 is dropped. The amount comes back unchanged when the row has no VAT code, the code
// is unknown or the rate is zero to six decimals.
long double TDMISVen::ValoreScorporatoIva(long double AValore, TDataSet* DsRighe, int ADecimali) {
  const QString iva = TestoCampo(DsRighe, QStringLiteral("IdIva"));
  TXlkTable* aliquote = Base().lkAliquoteIva;
  if (iva.isEmpty() || !aliquote->Locate(QStringLiteral("IdIva"), iva)) return AValore;
  const long double aliquota = aliquote->FieldByName(QStringLiteral("Aliquota"))->AsFloat();
  if (ConfrontaValori(6, aliquota, 0) == 0) return AValore;
  long double imponibile = 0, imposta = 0;
  ScorporoIva(ADecimali, imponibile, imposta, AValore, aliquota);
  return imponibile;
}

void TDMISVen::GetCFGAllegatiBoxFatture(QString& PathAllegati, QString& PrefAllegato) {
  // Cleared before the checks, so the caller gets two empty texts when the box is off or has no
  // configuration row.
  PathAllegati.clear();
  PrefAllegato.clear();
  if (!BoxFattureAttivo(Base().ParametriConfigAuto())) return;
  const auto riga = FirstRowValues(
      Database(),
      QStringLiteral("SELECT PathFileAllegati, PrefAllegato FROM FEConfigurazione WHERE KConfigurazione = 1"));
  if (!riga) return;
  // Trimmed before the separator is added, so a path made only of blanks ends up empty.
  PathAllegati = ConSeparatore(TextOf(riga->value(0)).trimmed());
  PrefAllegato = TextOf(riga->value(1)).trimmed();
}

QString TDMISVen::GetCartellaAllegati(const QString& APathAllegati, DayNumber ADataDoc) {
  // The base folder comes back as given when it is empty, when there is no date, or when folders
  // by year are not in use. Otherwise a document of 5 March 2024 goes into the subfolder 2024,
  // then 03.
  if (APathAllegati.isEmpty() || ADataDoc == 0) return APathAllegati;
  TXParametriConfigAuto* fatti = Base().ParametriConfigAuto();
  if (!BoxFattureAttivo(fatti) || !fatti->BoxFattVAllegatiXAnno()) return APathAllegati;
  const QDate giorno = dateFromDayNumber(ADataDoc);
  const QString cartella = ConSeparatore(APathAllegati) + giorno.toString(QStringLiteral("yyyy")) + QDir::separator() +
                           giorno.toString(QStringLiteral("MM")) + QDir::separator();
  // mkpath creates the missing parent folders too and succeeds when the folder already exists, so
  // repeated calls for one month are fine.
  if (!QDir().mkpath(cartella))
    throw XException(QStringLiteral("Impossibile creare la cartella degli allegati <") + cartella +
                     QStringLiteral(">"));
  return cartella;
}

DayNumber TDMISVen::GetMaxDataDDtFatturati(int AKFattCliT) {
  // Goes from the invoice rows back to the delivery rows that name them in KFatturaR, then to
  // their heads. MAX yields a null when no delivery note is linked.
  const auto riga = FirstRowValues(Database(),
                                   QStringLiteral("SELECT MAX( T.DataDocumento ) AS Data FROM BolleCliRighe R "
                                                  "INNER JOIN BolleCliTeste T ON T.KBolleCliT = R.KBolleCliT "
                                                  "INNER JOIN FattureCliRighe F ON F.KFattCliR = R.KFatturaR "
                                                  "WHERE F.KFattCliT = :KFattCliT"),
                                   {{QStringLiteral("KFattCliT"), AKFattCliT}});
  return riga ? DayOf(riga->value(0)) : 0;
}

int TDMISVen::GetTipoRigoRecSpesaFatturaDaIva(const QString& AIdCausale, const QString& AIdIva) {
  QString elenco;
  int tipo = -1;
  TXlkTable* aliquote = Base().lkAliquoteIva;
  // A VAT code that is not found counts as not being a gift, so it takes the ordinary row type.
  const int omaggio =
      aliquote->Locate(QStringLiteral("IdIva"), AIdIva) ? InteroCampo(aliquote, QStringLiteral("FlOmaggio")) : 0;
  if (omaggio != 0) {
    // Values 1 and 2 each have their own search. Another value other than zero leaves tipo at -1
    // and ends in the exception below, without falling back to the ordinary type.
    if (omaggio == 1)
      tipo = TrovaTipoRigoSpeseOmaggio(1, AIdCausale, elenco);
    else if (omaggio == 2)
      tipo = TrovaTipoRigoSpeseClasse5(1, AIdCausale, elenco);
    if (tipo < 0)
      throw XException(QStringLiteral("Impossibile trovare il tipo rigo recupero spese per il codice Iva omaggio <") +
                       AIdIva + QStringLiteral(">"));
    return tipo;
  }
  // The ordinary search, whose failure also raises, so the caller does not receive a negative
  // type.
  tipo = TrovaTipoRigoSpese(1, AIdCausale, elenco);
  if (tipo < 0) throw XException(QStringLiteral("Impossibile trovare il tipo rigo recupero spese"));
  return tipo;
}
