/*
 * Sets up the stock rules module and applies its rules on stock years, protocol numbers, lots and
 * projects. The constructor creates the datasets and binds them to a database; CreaDMIBMag
 * publishes the object in a global and lends some rules to the base module through hooks, which
 * the destructor takes back. The date checks rest on one search for the stock year that contains a
 * day. A document's number is assigned by checking its causal and year, raising that year's
 * counter in a transaction, and writing the result into the header.
 */
#include "erp/stock/DMI_BMag.h"

#include "erp/base/ModuleConnection.h"
#include <QDate>
#include <QSqlQuery>
#include <cmath>

#include "erp/base/Amounts.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/SqlRowReader.h"
#include "erp/stock/DistintaBase.h"
#include "erp/stock/StockHelpers.h"
#include "erp/stock/StockMessages.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XOwnTransaction.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"

using namespace sqlrows;

// Set by CreaDMIBMag and cleared by the destructor of the object it points to. It can be null, so
// the hooks test it before each call.
TDMIBMag* DMIBMag = nullptr;

namespace {

using stockhelpers::DataTesto;

}  // namespace

// One row of ProtMagazzino as CercaEsercizio reads it. The dates are floored to whole days, so
// they compare directly with a floored document date; valutazione is the last valuation and
// giornale the last printed stock journal.
struct TDMIBMag::Esercizio {
  int numero = 0;
  DayNumber inizio = 0;
  DayNumber fine = 0;
  DayNumber valutazione = 0;
  DayNumber giornale = 0;
  bool chiuso = false;
};

TDMIBMag::TDMIBMag(QObject* owner) : TXDataModule(owner) {
  setObjectName(QStringLiteral("DMIBMag"));
  SetNameRuntime(QStringLiteral("DMIBMag"));
  auto lookup = [this](const char* name, const char* table) { return moduleconnection::Lookup(this, name, table); };
  lkProtMaga = lookup("lkProtMaga", "ProtMagazzino");
  lkProtMaga->SetNoLock(true);
  tProtMaga = moduleconnection::Client(this, "tProtMaga", "ProtMagazzino", "Esercizio = -1");
  lkMovMagT = lookup("lkMovMagT", "MovMagazzinoT");
  lkMovMag = lookup("lkMovMag", "MovMagazzino");
  lkEsistenze = lookup("lkEsistenze", "EsistenzeArt");
  lkPartiteMaga = lookup("lkPartiteMaga", "PartiteMaga");
  lkLotti = lookup("lkLotti", "Lotti");
  lkCausaliMagaz = lookup("lkCausaliMagaz", "CausaliMagaz");
  lkCausaliMagScar = lookup("lkCausaliMagScar", "CausaliMagScar");
  lkPRDCausaliBP = lookup("lkPRDCausaliBP", "PRDCausaliBP");
  lkDettScorte = lookup("lkDettScorte", "DettScorte");
  lkVarianti = lookup("lkVarianti", "Varianti");
  lkVariantiCliFor = lookup("lkVariantiCliFor", "VariantiCliFor");
  lkInventarioGiacT = lookup("lkInventarioGiacT", "InventarioGiacT");
  lkTemp = lookup("lkTemp", "");
  auto client = [this](const char* name, const char* table, const char* empty) {
    return moduleconnection::Client(this, name, table, empty);
  };
  TRSLottiSaldi = client("TRSLottiSaldi", "LottiSaldi", "IdProdotto = ''");
  TRSDettQtaDoc = client("TRSDettQtaDoc", "DettQtaDoc", "KDettQta = -1");
  TRSEsistenzeProgetti = client("TRSEsistenzeProgetti", "EsistenzeProgetti", "IdProgetto = ''");
  TRSMovMagGes = client("TRSMovMagGes", "MovMagazzino", "KMovMag = -1");
  TRSEsistenze = client("TRSEsistenze", "EsistenzeArt", "IdProdotto = ''");
  TRSPartiteMaga = client("TRSPartiteMaga", "PartiteMaga", "IdProdotto = ''");
  TRSMovMagazzinoT = client("TRSMovMagazzinoT", "MovMagazzinoT", "Esercizio = -1");
  // The lambda asks for the database at the moment of use instead of storing it, so a later
  // SetDatabase takes effect here too.
  vEspandiDistinta = std::make_unique<TXEspandiDistintaBase>([this]() -> TXDatabase& { return Database(); });
  CreaComponentiRettifica();
  // Must stay after the creation of the datasets: binding can only reach those that already exist.
  SetDatabase(nullptr);
}

TDMIBMag::~TDMIBMag() {
  // Only the instance behind the global takes the hooks down, so destroying another module object
  // does not cut off the live one. The whole hook set is reset, not just the entries CreaDMIBMag
  // filled.
  if (DMIBMag == this) {
    DMIBMag = nullptr;
    DMIBbasHooks() = TDMIBbasHooks{};
  }
}

void TDMIBMag::SetDatabase(TXDatabase* db) {
  database_ = db;
  moduleconnection::BindDatasets(this, db);
}

TXDatabase& TDMIBMag::Database() const { return moduleconnection::Resolve(database_); }

// An explicit databaseLocale_ wins over the session's LocalDatabase. With neither available it
// throws instead of using the main database.
TXDatabase& TDMIBMag::DatabaseLocale() const {
  if (databaseLocale_) return *databaseLocale_;
  if (TXDatabase* db = BRVSession().GetDatabaseByName(QStringLiteral("LocalDatabase"))) return *db;
  throw XException(QStringLiteral("Database temporaneo non disponibile!"));
}

void TDMIBMag::Avviso(const QString& testo) const { MostraMessaggio(testo, mtWarning, {mbOK}); }
void TDMIBMag::Informazione(const QString& testo) const { MostraMessaggio(testo, mtInformation, {mbOK}); }

// The hooks installed here capture nothing and go through the global, so they never hold a pointer
// to a destroyed module. While the global is null they answer false and leave their output
// arguments untouched.
TDMIBMag* CreaDMIBMag(QObject* owner) {
  DMIBMag = XCreaDataModule<TDMIBMag>(QString::fromLatin1(kDMIBMagClassName), owner);
  // The base rules (minimum quantities, measures) convert a row's quantity
  // through the stock rules while these exist.
  DMIBbasHooks().ConvQuantitaProdotto = [](const QString& IdProdotto, const QString& IdUM, long double FattConvProd,
                                           long double& Quantita, bool FlDivisore) {
    return DMIBMag && DMIBMag->ConvQuantitaProdotto(IdProdotto, IdUM, FattConvProd, Quantita, FlDivisore);
  };
  // The automatic details of lots and locations read the stock years and
  // the lots through the stock rules.
  DMIBbasHooks().TrovaEsercizioDallaData = [](DayNumber DataReg, int& Esercizio, bool FlCheck, bool FlMessaggi,
                                              bool FlCheckDataVal) {
    return DMIBMag && DMIBMag->TrovaEsercizioDallaData(DataReg, Esercizio, FlCheck, FlMessaggi, FlCheckDataVal);
  };
  DMIBbasHooks().ElencoEserciziAperti = [](int EsercizioElab, DayNumber DataElab, DayNumber& DataInizio,
                                           QString& ListaEsercizi, bool FlAddEseCorrente) {
    return DMIBMag &&
           DMIBMag->ElencoEserciziAperti(EsercizioElab, DataElab, DataInizio, ListaEsercizi, FlAddEseCorrente);
  };
  DMIBbasHooks().EsisteLotto = [](const QString& IdProdotto, const QString& IdLotto) {
    return DMIBMag && DMIBMag->EsisteLotto(IdProdotto, IdLotto);
  };
  return DMIBMag;
}

bool TDMIBMag::EsisteLotto(const QString& IdProdotto, const QString& IdLotto) {
  // The table is opened on first use and stays open for later calls. Locate moves the cursor of
  // lkLotti, so code that relies on its current record must not call this in between.
  if (!lkLotti->Active()) lkLotti->Open();
  return lkLotti->Locate(QStringLiteral("IdProdotto;IdLotto"), QVariant(QVariantList{IdProdotto, IdLotto}));
}

// ---------------------------------------------------------------------------
// Fiscal years

bool TDMIBMag::CercaEsercizio(DayNumber giorno, Esercizio& e) {
  // If years overlap, the one with the lowest number is taken, because the rows come ordered by
  // Esercizio and only the first is read. When the final day test fails e is already filled, so
  // callers may use it only after a true result.
  TXDatabase& db = Database();
  const auto row = FirstRowValues(
      db,
      QStringLiteral("SELECT Esercizio, DataInizio, DataFine, DataValutazione, DataStGiornale, FlChiusura\r\n"
                     "FROM ProtMagazzino%1\r\nWHERE DataInizio <= :Data AND DataFine >= :Data\r\nORDER BY Esercizio")
          .arg(db.Dialect().NoLockHint()),
      {{QStringLiteral("Data"), MidnightOf(giorno)}});
  if (!row) return false;
  const QVariantList& v = *row;
  e.numero = IntOf(v[0]);
  e.inizio = std::floor(DayOf(v[1]));
  e.fine = std::floor(DayOf(v[2]));
  e.valutazione = std::floor(DayOf(v[3]));
  e.giornale = std::floor(DayOf(v[4]));
  e.chiuso = IntOf(v[5]) == 1;
  // The statement already asks for the period; the days decide.
  return giorno >= e.inizio && giorno <= e.fine;
}

// Says whether a movement may be dated DataReg. A day outside the stock years or in a closed one
// is refused without a message, even with FlMessaggi. A date up to the last valuation only brings
// a notice and does not cause a refusal.
bool TDMIBMag::ControllaDataMovimento(DayNumber DataReg, bool FlMessaggi, bool FlCheckDataVal) {
  const DayNumber giorno = std::floor(DataReg);
  Esercizio e;
  if (!CercaEsercizio(giorno, e)) return false;
  if (e.chiuso) return false;
  if (FlCheckDataVal && giorno <= e.valutazione && FlMessaggi)
    Informazione(QStringLiteral("Data documento <%1> inferiore a data ultima valorizzazione magazzino <%2>")
                     .arg(DataTesto(giorno), DataTesto(e.valutazione)));
  // The day of the last journal print is itself blocked: with the journal printed up to day 45000,
  // a movement on 45000 is refused and one on 45001 passes.
  if (giorno <= e.giornale) {
    if (FlMessaggi)
      Avviso(QStringLiteral("Data documento <%1> inferiore a data ultima stampa libro giornale di magazzino <%2>")
                 .arg(DataTesto(giorno), DataTesto(e.giornale)));
    return false;
  }
  return true;
}

// EsercizioOut is 0 on every false return. Without FlCheck only the existence of the year matters,
// so a closed one is found too; with it, a closed year or a day already covered by the printed
// journal is refused. The valuation notice needs FlCheck, FlCheckDataVal and FlMessaggi together.
bool TDMIBMag::TrovaEsercizioDallaData(DayNumber DataReg, int& EsercizioOut, bool FlCheck, bool FlMessaggi,
                                       bool FlCheckDataVal) {
  EsercizioOut = 0;
  const DayNumber giorno = std::floor(DataReg);
  Esercizio e;
  if (!CercaEsercizio(giorno, e)) {
    if (FlMessaggi)
      Avviso(QStringLiteral("Protocolli di magazzino non trovati per la data specificata <%1>").arg(DataTesto(giorno)));
    return false;
  }
  if (FlCheck) {
    if (e.chiuso) {
      if (FlMessaggi) Avviso(stockmsg::EsercizioChiuso(e.numero));
      return false;
    }
    if (giorno <= e.giornale) {
      if (FlMessaggi)
        Avviso(QStringLiteral("Data <%1> inferiore a data ultima stampa libro giornale di magazzino <%2>")
                   .arg(DataTesto(giorno), DataTesto(e.giornale)));
      return false;
    }
    if (FlCheckDataVal && giorno <= e.valutazione && FlMessaggi)
      Informazione(QStringLiteral("Data <%1> inferiore ad ultima valorizzazione magazzino <%2>")
                       .arg(DataTesto(giorno), DataTesto(e.valutazione)));
  }
  EsercizioOut = e.numero;
  return true;
}

// Considers open years only and leaves DatiEse untouched on false. The dates are stored as read,
// not floored as in CercaEsercizio, and DataChiusura receives the DataValutazione column.
bool TDMIBMag::LeggiDatiEsercizio(DayNumber DataTest, TDatiProtMaga& DatiEse) {
  TXDatabase& db = Database();
  const QString data = db.FormatDataSQL(dateFromDayNumber(std::floor(DataTest)));
  const auto row = FirstRowValues(
      db, QStringLiteral("SELECT Esercizio, DataInizio, DataFine, DataValutazione\r\nFROM ProtMagazzino\r\n"
                         "WHERE FlChiusura = 0 AND DataInizio <= %1 AND DataFine >= %1\r\nORDER BY Esercizio")
              .arg(data));
  if (!row) return false;
  DatiEse.Esercizio = IntOf((*row)[0]);
  DatiEse.DataInizio = DayOf((*row)[1]);
  DatiEse.DataFine = DayOf((*row)[2]);
  DatiEse.DataChiusura = DayOf((*row)[3]);
  return true;
}

// Lists the open years before the given one, lowest first, and moves DataInizio back to the
// earliest start among them and the year itself. For 2024 with FlAddEseCorrente, and 2022 and 2023
// open, the text is "2024 ,2022 ,2023".
bool TDMIBMag::ElencoEserciziAperti(int EsercizioElab, DayNumber DataElab, DayNumber& DataInizio,
                                    QString& ListaEsercizi, bool FlAddEseCorrente) {
  ListaEsercizi.clear();
  DataInizio = DataElab;
  int anno = EsercizioElab;
  // A year above 0 is taken as given and DataElab is not looked up. The lookup runs with its own
  // messages off, because the warning is given here.
  if (anno <= 0 && !TrovaEsercizioDallaData(DataElab, anno, false, false, true)) {
    Avviso(QStringLiteral("Esercizio di magazzino non trovato o non valido con la data <%1>")
               .arg(DataTesto(std::floor(DataElab))));
    return false;
  }
  if (FlAddEseCorrente) ListaEsercizi = QString::number(anno);
  TXDatabase& db = Database();
  const auto corrente = FirstRowValues(db, QStringLiteral("SELECT DataInizio FROM ProtMagazzino WHERE Esercizio = :E"),
                                       {{QStringLiteral("E"), anno}});
  if (!corrente) {
    Avviso(QStringLiteral("Protocolli di magazzino non trovati per l'esercizio <%1>.").arg(anno));
    return false;
  }
  DataInizio = DayOf((*corrente)[0]);
  const auto rows = AllRows(db,
                            QStringLiteral("SELECT Esercizio, DataInizio\r\nFROM ProtMagazzino\r\n"
                                           "WHERE FlChiusura = 0 AND Esercizio < :Esercizio\r\nORDER BY Esercizio"),
                            {{QStringLiteral("Esercizio"), anno}});
  for (const SqlRow& r : rows) {
    if (!ListaEsercizi.isEmpty()) ListaEsercizi += QStringLiteral(" ,");
    ListaEsercizi += QString::number(r.Int(QStringLiteral("Esercizio")));
    const DayNumber inizio = r.Day(QStringLiteral("DataInizio"));
    if (inizio < DataInizio) DataInizio = inizio;
  }
  // Keeps the list from being empty, so that it still forms valid SQL when placed inside an IN.
  if (ListaEsercizi.isEmpty()) ListaEsercizi = QStringLiteral("-1");
  return true;
}

// ---------------------------------------------------------------------------
// Stock protocol numbers

namespace {

// The causal table of a document type; empty for the types without stock.
QString TabellaCausali(int TipoDoc) {
  switch (TipoDoc) {
    case 0: return QStringLiteral("CausaliBolleCli");
    case 1:
    case 101: return QStringLiteral("CausaliFattCli");
    case 6: return QStringLiteral("CausaliVendita");
    case 10: return QStringLiteral("CausaliBolleFor");
    case 11: return QStringLiteral("CausaliFattFor");
    case 13: return QStringLiteral("CausaliFattAut");
    case 99: return QStringLiteral("CausaliMagaz");
    default: return {};
  }
}

}  // namespace

// Gives the document in tTesta its stock number. True also covers documents that need none: a type
// without a causal table, or a causal that names no stock causal. The header is put in edit state
// but not posted here, so saving it is left to the caller.
bool TDMIBMag::GetProtocolloMagazzino(int TipoDoc, TDataSet* tTesta) {
  const QString tabella = TabellaCausali(TipoDoc);
  if (tabella.isEmpty()) return true;
  if (!tTesta) throw XException(QStringLiteral("Testata del documento non assegnata!"));
  const QString causale = TestoCampo(tTesta, "IdCausale");
  if (TipoDoc == 99 && causale.isEmpty()) {
    Avviso(QStringLiteral("Causale movimento non presente"));
    return false;
  }
  // The table name comes from the fixed list above, the causal is bound.
  const QString colonna = TipoDoc == 99 ? QStringLiteral("IdCausale") : QStringLiteral("IdCausaleMaga");
  const auto row =
      FirstRowValues(Database(), QStringLiteral("SELECT %1 FROM %2 WHERE IdCausale = :IdCausale").arg(colonna, tabella),
                     {{QStringLiteral("IdCausale"), TextParam(causale)}});
  if (!row) {
    Avviso(QStringLiteral("Causale <") + causale + QStringLiteral("> non esistente"));
    return false;
  }
  // For type 99 the row found is already the stock causal. For the other types a blank
  // IdCausaleMaga means that the document moves no stock, so no number is used.
  if (TipoDoc != 99 && TextOf((*row)[0]).trimmed().isEmpty()) return true;
  const DayNumber data =
      FieldDay(tTesta, TipoDoc == 99 ? QStringLiteral("DataMovimento") : QStringLiteral("DataDocumento"));
  int anno = 0;
  if (!TrovaEsercizioDallaData(data, anno, true, true, true)) return false;
  int numero = 0;
  // The number is taken after the checks on causal and date, so that a document refused by them
  // does not use one up.
  if (!SetProtocolloMagazzino(anno, data, numero)) return false;
  if (tTesta->State() != dsEdit && tTesta->State() != dsInsert) tTesta->Edit();
  if (TipoDoc == 99) {
    tTesta->FieldByName(QStringLiteral("Esercizio"))->SetAsInteger(anno);
    tTesta->FieldByName(QStringLiteral("Protocollo"))->SetAsInteger(numero);
  } else {
    tTesta->FieldByName(QStringLiteral("ProtMagazzino"))->SetAsInteger(numero);
  }
  return true;
}

// Raises the year's counter by one and returns the new value: 41 gives 42, and a NULL counter
// gives 1. A year of 0 is first derived from DataElab with the full checks. Database errors become
// a warning and a false result, with ProtMagazzino left at 0.
bool TDMIBMag::SetProtocolloMagazzino(int EsercizioElab, DayNumber DataElab, int& ProtMagazzino) {
  ProtMagazzino = 0;
  int anno = EsercizioElab;
  if (anno == 0 && !TrovaEsercizioDallaData(DataElab, anno, true, true, true)) return false;
  TXDatabase& db = Database();
  try {
    OwnTransaction tx(db);
    // One statement raises the counter: the row stays locked until the
    // transaction ends, so two sessions never read the same number.
    QSqlQuery upd = db.ExecSQL(
        QStringLiteral(
            "UPDATE ProtMagazzino SET Progressivo = COALESCE( Progressivo, 0 ) + 1 WHERE Esercizio = :Esercizio"),
        {{QStringLiteral("Esercizio"), anno}});
    // The update must hit exactly one row. If the year has no protocol row the count is 0, the
    // read is skipped and the throw below ends the attempt before the commit.
    const auto row =
        upd.numRowsAffected() == 1
            ? FirstRowValues(db, QStringLiteral("SELECT Progressivo FROM ProtMagazzino WHERE Esercizio = :Esercizio"),
                             {{QStringLiteral("Esercizio"), anno}})
            : std::nullopt;
    if (!row) throw XException(QStringLiteral("Errore in lettura protocolli di magazzino esercizio <%1>").arg(anno));
    const int numero = IntOf((*row)[0]);
    tx.Commit();
    ProtMagazzino = numero;
    return true;
  } catch (const XException& e) {
    Avviso(QString::fromUtf8(stockmsg::kErroreProtocolli) + e.Message());
  } catch (const std::exception& e) {
    Avviso(QString::fromUtf8(stockmsg::kErroreProtocolli) + QString::fromUtf8(e.what()));
  }
  return false;
}

// ---------------------------------------------------------------------------
// Projects

quint8 TDMIBMag::GetInfoStatoProgetto(const QString& IdProgetto) {
  // 255 stands for both an empty code and a project that is not found, so callers must test for it
  // before treating the result as a state.
  if (IdProgetto.isEmpty()) return 255;
  const auto row =
      FirstRowValues(Database(), QStringLiteral("SELECT FlStato FROM Progetti WHERE IdProgetto = :IdProgetto"),
                     {{QStringLiteral("IdProgetto"), IdProgetto}});
  if (!row) return 255;
  return quint8(IntOf((*row)[0]));
}

// Says whether the project can be used on DataTest. On refusal Messaggio tells why, except for an
// empty code with a date or a state not handled below, where it stays empty. A DataTest of 0 means
// that no date is tested.
bool TDMIBMag::GetInfoStatoProgetto(const QString& IdProgetto, DayNumber DataTest, QString& Messaggio) {
  Messaggio.clear();
  if (IdProgetto.isEmpty() && DataTest != 0) return false;
  const auto row = FirstRowValues(
      Database(), QStringLiteral("SELECT FlStato, DataFine, IdProgetto FROM Progetti WHERE IdProgetto = :IdProgetto"),
      {{QStringLiteral("IdProgetto"), TextParam(IdProgetto)}});
  // The code must match as written, case included.
  if (!row || TextOf((*row)[2]) != IdProgetto) {
    Messaggio = QStringLiteral("Progetto inesistente");
    return false;
  }
  const int stato = IntOf((*row)[0]);
  const DayNumber fine = std::floor(DayOf((*row)[1]));
  switch (stato) {
    case 0: return true;
    case 2:
      Messaggio = QStringLiteral("Il progetto <%1> risulta sospeso e non è utilizzabile").arg(IdProgetto);
      return false;
    case 1:
      // A closed project stays usable up to and including its end day: with end 45000, a DataTest
      // of 45000.6 floors to 45000 and passes, while 45001 is refused. Without an end day it is
      // refused at once.
      if (fine <= 0) {
        Messaggio = QStringLiteral("Il progetto <%1> risulta chiuso e non è utilizzabile").arg(IdProgetto);
        return false;
      }
      if (DataTest != 0 && std::floor(DataTest) > fine) {
        Messaggio = QStringLiteral("Il progetto <%1> risulta chiuso in data <%2> e non è utilizzabile")
                        .arg(IdProgetto, DataTesto(fine));
        return false;
      }
      return true;
    default: return false;
  }
}

QString TDMIBMag::GetClienteProgetto(const QString& IdProgetto) {
  if (IdProgetto.isEmpty()) return {};
  const auto row = FirstRowValues(
      Database(),
      QStringLiteral("SELECT IdCliente FROM Progetti WHERE IdProgetto = :IdProgetto AND IdClienteTP = 'CL'"),
      {{QStringLiteral("IdProgetto"), IdProgetto}});
  return row ? TextOf((*row)[0]).trimmed() : QString();
}

// Returns the obstacle as text, empty when the customer matches the project's own. Stato is
// written only once the customer's row has been read; on the two earlier returns it keeps the
// caller's value. With state 10 a different customer gives a question instead of a refusal.
QString TDMIBMag::GetClienteProgetto(const QString& IdProgetto, const QString& ClienteDoc, int& Stato) {
  const QString principale = GetClienteProgetto(IdProgetto);
  if (principale.isEmpty())
    return QStringLiteral("Non è stato indicato il cliente principale per il progetto <%1>").arg(IdProgetto);
  const auto row =
      FirstRowValues(Database(), QStringLiteral("SELECT IdConto, IdStato FROM Clienti WHERE IdConto = :IdConto"),
                     {{QStringLiteral("IdConto"), TextParam(ClienteDoc)}});
  if (!row) return QStringLiteral("Codice cliente <%1> non presente in anagrafica clienti.").arg(ClienteDoc);
  Stato = IntOf((*row)[1]);
  // Codes compare as the company collation does: without regard to case.
  if (principale.compare(ClienteDoc.trimmed(), Qt::CaseInsensitive) != 0)
    return Stato == 10 ? QStringLiteral("Il progetto risulta assegnato ad altro cliente, proseguo ?")
                       : QStringLiteral("Il progetto risulta assegnato ad altro cliente e non è utilizzabile.");
  return {};
}
