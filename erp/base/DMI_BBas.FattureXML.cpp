// Electronic invoices and orders: whether the exchange is active, the XML
// state of a document, its caption and colour in the document lists, the
// recipient code of an account and the print filter on the order's state.
#include "erp/base/DMI_BBas.h"
#include "erp/base/BaseMessages.h"
#include "erp/base/DMI_Base.h"
#include "framework/config/XParametriConfigAuto.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"

#include <QColor>
#include <QDateTime>
#include <QSqlQuery>

#include <map>

namespace {

// The callers read these columns by position, so customer type, state and sent flag have to keep
// this order, here and in the UNION built on this text. FlOrigine is part of the key because the
// invoice number alone does not say which kind of document the row belongs to.
const QString kCheckFatturaXML = QStringLiteral(
    "SELECT FlTipoCliente, FlStatoFattura, FlInviata\r\nFROM FEFattureXML\r\nWHERE KFattCliT = :KFattCliT\r\n"
    " AND FlOrigine = :FlOrigine");
// The same, or the row of the XML file that gathers the invoice.
const QString kCheckFatturaXML2 = kCheckFatturaXML + QStringLiteral(
                                                         "\r\nUNION\r\nSELECT F.FlTipoCliente, F.FlStatoFattura, "
                                                         "F.FlInviata\r\nFROM FELFattureTeste FA\r\nINNER JOIN "
                                                         "FEFattureXML F ON ( F.FlOrigine = 0 AND F.KFattXML = "
                                                         "FA.KFattXML )\r\nWHERE FA.KFattCliT = :KFattCliT");
const QString kCheckFatturaCTXML =
    QStringLiteral("SELECT FlStatoFattura, FlInviata\r\nFROM FEFattureCTXML\r\nWHERE KFattAutT = :KFattAutT");
// FlTipoOrdine is the first column because CheckStatoOrdineXML reads by position and derives the
// received flag from it.
const QString kCheckOrdineXML = QStringLiteral(
    "SELECT FlTipoOrdine, FlStatoOrdine, FlInviato\r\nFROM NSOOrdiniXML\r\nWHERE KOrdiniCliT = :KOrdiniCliT");
// BETWEEN includes both ends, so a document dated exactly on DataInizio or DataFine still finds
// its code. The order query below has the same four parameters, which lets PrimoTesto run either
// one.
const QString kCheckRecapitoPA = QStringLiteral(
    "SELECT Recapito\r\nFROM vFERecapiti\r\nWHERE IdContoTp = :IdContoTp\r\n AND IdConto = :IdConto\r\n"
    " AND IdDestinazione = :IdDestinazione\r\n AND :DataDocumento BETWEEN DataInizio AND DataFine");
const QString kCheckRecapitoOrdineXML = QStringLiteral(
    "SELECT EndPointIDCL\r\nFROM NSORecapiti\r\nWHERE IdContoTp = :IdContoTp\r\n AND IdConto = :IdConto\r\n"
    " AND IdDestinazione = :IdDestinazione\r\n AND :DataDocumento BETWEEN DataInizio AND DataFine");
// The order when its customer has an electronic-ordering address for the
// administrative address (else the delivery address) valid at its date.
const QString kCercaRecapitoOrdineXML = QStringLiteral(
    "SELECT T.KOrdiniCliT\r\nFROM OrdiniCliTeste T\r\nINNER JOIN NSORecapiti R ON R.IdContoTp = T.IdClienteTp\r\n"
    " AND R.IdConto = T.IdCliente\r\n AND R.IdDestinazione = CASE WHEN T.IdDestinazioneAmm <> 0 THEN "
    "T.IdDestinazioneAmm ELSE T.IdDestinazione END\r\n AND T.DataDocumento BETWEEN R.DataInizio AND R.DataFine\r\n"
    "WHERE T.KOrdiniCliT = :KTesta");

// Binds the day at midnight. Against a period whose end is stored as 31 December 00:00, a document
// of 31 December still matches, while the same day with a time of 10:00 would fall outside.
QVariant DataParam(DayNumber data) { return QDateTime(dateFromDayNumber(data), QTime(0, 0)); }

// Returns the first column of the first row. A missing row and a null column both give an empty
// string, so a caller cannot tell them apart.
QString PrimoTesto(TXDatabase& db, const QString& sql, const QString& tp, const QString& conto, int destinazione,
                   DayNumber data) {
  QSqlQuery q = db.ExecSQL(sql, {{QStringLiteral("IdContoTp"), tp},
                                 {QStringLiteral("IdConto"), conto},
                                 {QStringLiteral("IdDestinazione"), destinazione},
                                 {QStringLiteral("DataDocumento"), DataParam(data)}});
  return q.next() ? q.value(0).toString() : QString();
}

// The captions are UTF-8 and need fromUtf8 because some hold accented letters. The colours are
// plain RRGGBB values: the QColor constructor used below ignores the alpha byte.
struct Stato {
  const char* testo;
  QRgb pa;
  QRgb altri;
};

// The invoice states: caption and colour for public administrations and for
// the other customers.
const std::map<int, Stato>& StatiFattura() {
  // Built once, at the first call. The key is the stored FlStatoFattura; a value outside 0 to 7 is
  // not found, and the callers then use their own fallback.
  static const std::map<int, Stato> stati = {
      {0, {"In attesa di notifiche", 0xFFFFFF, 0xFFFFFF}},
      {1, {"Scartata", 0xFF0000, 0xFF0000}},
      {2, {"Consegnata", 0xFFFF00, 0x008000}},
      {3, {"Non consegnata", 0xC0DCC0, 0x00FF00}},
      {4, {"Accettata", 0x008000, 0x808080}},
      {5, {"Respinta", 0x800000, 0x808080}},
      {6, {"Decorrenza termini", 0x008080, 0x808080}},
      {7, {"Impossibilità di recapito", 0x00FF00, 0x808080}},
  };
  return stati;
}

const std::map<int, std::pair<const char*, QRgb>>& StatiOrdine() {
  static const std::map<int, std::pair<const char*, QRgb>> stati = {
      {0, {"In attesa di notifiche", 0xFFFFFF}},
      {1, {"Scartato", 0xFF0000}},
      {2, {"Consegnato", 0x008000}},
      {3, {"Mancata consegna", 0xC0DCC0}},
      {4, {"Impossibilità di recapito", 0x00FF00}},
      {5, {"Validato", 0xFFFF00}},
  };
  return stati;
}

// Colours outside the state tables: silver for a document still to be sent, grey for a state the
// tables lack, teal for a received order.
constexpr QRgb kArgento = 0xC0C0C0;
constexpr QRgb kGrigio = 0x808080;
constexpr QRgb kVerdeAcqua = 0x008080;

}  // namespace

bool TDMIBbas::FatturaXMLAttiva() {
  // Both pointers are tested first, so the exchange counts as inactive while the data module or
  // its configuration is not available.
  return DMIBase && DMIBase->ParametriConfigAuto() && DMIBase->ParametriConfigAuto()->FlBoxFattureAttivo();
}

bool TDMIBbas::OrdineXMLAttivo() {
  return DMIBase && DMIBase->ParametriConfigAuto() && DMIBase->ParametriConfigAuto()->FlBoxOrdiniAttivo();
}

QString TDMIBbas::GetRecapitoPA(const QString& IdContoTP, const QString& IdConto, int IdDestinazione,
                                DayNumber DataDocumento) {
  return PrimoTesto(Database(), kCheckRecapitoPA, IdContoTP, IdConto, IdDestinazione, DataDocumento);
}

QString TDMIBbas::GetRecapitoOrdineXML(const QString& AIdContoTP, const QString& AIdConto, int AIdDestinazione,
                                       DayNumber ADataDocumento) {
  return PrimoTesto(Database(), kCheckRecapitoOrdineXML, AIdContoTP, AIdConto, AIdDestinazione, ADataDocumento);
}

bool TDMIBbas::CheckStatoFattureXML(TXFlOrigineDocBFV AOrigine, int AKFattCliT, int& FlStatoFattura, int& FlInviata,
                                    int& FlTipoCliente) {
  // The outputs are set to -1 before the query. When no row exists they stay so, and the caption
  // and colour methods read -1 as a document without XML.
  FlStatoFattura = FlInviata = FlTipoCliente = -1;
  // Without a configuration the version is 0, which selects the plain query; the one that also
  // follows the gathering file needs a version above 124.
  const int versione =
      DMIBase && DMIBase->ParametriConfigAuto() ? DMIBase->ParametriConfigAuto()->BoxFattureVersione() : 0;
  QSqlQuery q =
      Database().ExecSQL(versione > 124 ? kCheckFatturaXML2 : kCheckFatturaXML,
                         {{QStringLiteral("KFattCliT"), AKFattCliT}, {QStringLiteral("FlOrigine"), int(AOrigine)}});
  if (!q.next()) return false;
  FlTipoCliente = q.value(0).toInt();
  FlStatoFattura = q.value(1).toInt();
  FlInviata = q.value(2).toInt();
  return true;
}

bool TDMIBbas::CheckStatoFattureCTXML(int AKFattAutT, int& FlStatoFattura, int& FlInviata) {
  FlStatoFattura = FlInviata = -1;
  QSqlQuery q = Database().ExecSQL(kCheckFatturaCTXML, {{QStringLiteral("KFattAutT"), AKFattAutT}});
  if (!q.next()) return false;
  FlStatoFattura = q.value(0).toInt();
  FlInviata = q.value(1).toInt();
  return true;
}

QString TDMIBbas::SetCaptionStatoFattureXML(int AStatoFattura, int AInviata) {
  // This test comes before the table because state 0 has two meanings. With AInviata 0 the invoice
  // is still to be sent; with AInviata 1 it falls through to "In attesa di notifiche".
  if (AStatoFattura == 0 && AInviata == 0) return QStringLiteral("Da inviare");
  const auto it = StatiFattura().find(AStatoFattura);
  return it == StatiFattura().end() ? QStringLiteral("Documento XML non generato")
                                    : QString::fromUtf8(it->second.testo);
}

QColor TDMIBbas::SetColorStatoFattureXML(int ATipoCliente, int AStatoFattura, int AInviata) {
  if (AStatoFattura == 0 && AInviata == 0) return QColor(kArgento);
  const auto it = StatiFattura().find(AStatoFattura);
  if (it == StatiFattura().end()) return QColor(kGrigio);
  // Customer type 1 takes the public administration colour. State 2, for example, is yellow
  // (FFFF00) for type 1 and green (008000) for the others.
  return QColor(ATipoCliente == 1 ? it->second.pa : it->second.altri);
}

bool TDMIBbas::CheckStatoOrdineXML(int AKOrdiniCliT, int& FlStatoOrdine, int& FlInviato, int& FlRicevuto) {
  FlStatoOrdine = FlInviato = FlRicevuto = -1;
  QSqlQuery q = Database().ExecSQL(kCheckOrdineXML, {{QStringLiteral("KOrdiniCliT"), AKOrdiniCliT}});
  if (!q.next()) return false;
  FlStatoOrdine = q.value(1).toInt();
  FlInviato = q.value(2).toInt();
  // Type 2 marks an order of our own sending, so another type gives 1, received. With no row the
  // flag keeps -1, which is neither.
  FlRicevuto = q.value(0).toInt() != 2 ? 1 : 0;
  return true;
}

QString TDMIBbas::SetCaptionStatoOrdineXML(int AStatoOrdine, int AInviato, int ARicevuto) {
  // All three values must be 0. A received order can also have state 0 and sent 0, but its flag is
  // 1, so it goes on to the next test.
  if (AStatoOrdine == 0 && AInviato == 0 && ARicevuto == 0) return QStringLiteral("Da inviare");
  // A received order shows this caption whatever its state, so the state table serves sent orders
  // and the missing case.
  if (ARicevuto > 0) return QStringLiteral("Ricevuto");
  const auto it = StatiOrdine().find(AStatoOrdine);
  return it == StatiOrdine().end() ? QString::fromUtf8(basemsg::kXmlNonPresente) : QString::fromUtf8(it->second.first);
}

QColor TDMIBbas::SetColorStatoOrdineXML(int AStatoOrdine, int AInviato, int ARicevuto) {
  // The tests follow the same order as in SetCaptionStatoOrdineXML. Keep the two in step, or a
  // row's colour and caption will disagree.
  if (AStatoOrdine == 0 && AInviato == 0 && ARicevuto == 0) return QColor(kArgento);
  if (ARicevuto > 0) return QColor(kVerdeAcqua);
  const auto it = StatiOrdine().find(AStatoOrdine);
  return QColor(it == StatiOrdine().end() ? kGrigio : it->second.second);
}

// Tells whether an order passes the print filter. Values from 0 up are states; negative ones are
// special choices: -1 to be sent, -2 sent, -3 no XML but customer reachable, -4 received, -5 no
// filter.
bool TDMIBbas::CheckStatoOrdineXMLStampa(int AKOrdiniCliT, int AStatoXML) {
  if (AStatoXML == -5) return true;
  QString condizione = QStringLiteral("KOrdiniCliT = :KOrdiniCliT");
  QVariantMap parametri{{QStringLiteral("KOrdiniCliT"), AKOrdiniCliT}};
  if (AStatoXML == -1) {
    condizione += QStringLiteral(" AND FlStatoOrdine = 0 AND FlInviato = 0 ");
  } else if (AStatoXML == -2) {
    condizione += QStringLiteral(" AND FlInviato = 1 ");
  } else if (AStatoXML == 1) {
    // State 1 is matched without asking for FlInviato = 1, so this branch has to stay ahead of the
    // general one for values from 0 up.
    condizione += QStringLiteral(" AND FlStatoOrdine = :FlStatoOrdine");
    parametri.insert(QStringLiteral("FlStatoOrdine"), 1);
  } else if (AStatoXML >= 0) {
    // The sent flag keeps filter 0 apart from filter -1: both look for state 0, but here the order
    // has been sent and awaits notifications.
    condizione += QStringLiteral(" AND FlInviato = 1 AND FlStatoOrdine = :FlStatoOrdine");
    parametri.insert(QStringLiteral("FlStatoOrdine"), AStatoXML);
  }
  TXDatabase& db = Database();
  QSqlQuery q =
      db.ExecSQL(QStringLiteral("SELECT KOrdiniCliT, FlTipoOrdine FROM NSOOrdiniXML WHERE ") + condizione, parametri);
  const bool riga = q.next();
  const int tipo = riga ? q.value(1).toInt() : 0;
  // Filters -4 and -3 added no condition above, so the row found here is simply the order's XML
  // row, whatever its state.
  if (AStatoXML == -4) return riga && tipo != 2;
  if (AStatoXML == -3) {
    // An order that already has an XML row is refused; otherwise the second query must find an
    // electronic address valid at the order's date.
    if (riga) return false;
    QSqlQuery r = db.ExecSQL(kCercaRecapitoOrdineXML, {{QStringLiteral("KTesta"), AKOrdiniCliT}});
    return r.next();
  }
  // The remaining filters accept just the orders of type 2, so a received order is excluded even
  // when its state matches.
  return riga && tipo == 2;
}
