// Serial state, reservation and load position, the totals of the entry
// screens and the done mark of a document editor's work-table row.
#include <QSqlQuery>

#include "erp/base/Amounts.h"
#include "erp/base/SqlRowReader.h"
#include "erp/stock/DMI_BMat.h"
#include "erp/stock/StockMessages.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XTable.h"
#include "framework/shell/KMessages.h"

using namespace sqlrows;

namespace {

QVariantMap ChiaveMatricola(const QString& IdProdotto, const QString& IdMatricola) {
  return {{QStringLiteral("IdProdotto"), TextParam(IdProdotto)},
          {QStringLiteral("IdMatricola"), TextParam(IdMatricola)}};
}

// These six types are the ones that kSqlPrenotato has a branch for. A type added in one place must
// be added in the other, or its details either never trigger a refresh or never count as a
// reservation.
bool DocumentoPrenotante(int tipo) {
  switch (tipo) {
    case 3:
    case 5:
    case 16:
    case 30:
    case 98:
    case 133: return true;
    default: return false;
  }
}

// The serial's details on an open reserving document.
const char* kSqlPrenotato =
    "SELECT COUNT( * ) FROM MATDettMatricole D "
    "WHERE D.IdProdotto = :IdProdotto AND D.IdMatricola = :IdMatricola AND ( "
    "( D.FlTipoDocumento = 3 AND EXISTS ( SELECT 1 FROM PackingTeste T "
    "WHERE T.KPackingT = D.KTestaDoc AND T.FlGeneraDoc = 0 ) ) "
    "OR ( D.FlTipoDocumento = 16 AND EXISTS ( SELECT 1 FROM LPRPrelieviR R "
    "WHERE R.KPrelieviT = D.KTestaDoc AND R.KPrelieviR = D.KRigoDoc AND COALESCE( R.KBolleCliR, 0 ) = 0 "
    "AND COALESCE( R.KFattureCliR, 0 ) = 0 AND COALESCE( R.KPackingR, 0 ) = 0 ) ) "
    "OR ( D.FlTipoDocumento = 30 AND D.KTestaDoc = 0 AND EXISTS ( SELECT 1 FROM PRDRichieste R "
    "JOIN PRDODP O ON ( O.KODP = R.KODP ) WHERE R.KPRDRichiesta = D.KRigoDoc AND O.FlStato <= 3 ) ) "
    "OR ( D.FlTipoDocumento = 133 AND EXISTS ( SELECT 1 FROM PRDODLComponenti C "
    "JOIN PRDODLFasi F ON ( F.KODL = C.KODL ) WHERE C.KODL = D.KTestaDoc AND C.KODLC = D.KRigoDoc "
    "AND F.FlStato <= 3 ) ) "
    "OR ( D.FlTipoDocumento = 5 AND EXISTS ( SELECT 1 FROM PrevProduzRighe R "
    "WHERE R.KPrevT = D.KTestaDoc AND R.KPrevR = D.KRigoDoc AND R.FlStato = 0 ) ) "
    "OR ( D.FlTipoDocumento = 98 AND EXISTS ( SELECT 1 FROM PrevProduzDett R "
    "WHERE R.KPrevR = D.KTestaDoc AND R.KPrevD = D.KRigoDoc AND R.QuantitaRie = 0 ) ) )";

// Production-request serials whose finished product was already declared,
// on the work order of the order's last phase, with the same serial.
const char* kSqlPrenotProd =
    "SELECT COUNT( * ) FROM MATDettMatricole D "
    "JOIN PRDRichieste R ON ( R.KPRDRichiesta = D.KRigoDoc ) "
    "JOIN PRDODP O ON ( O.KODP = R.KODP ) "
    "JOIN PRDODLFasi F ON ( F.KODP = O.KODP ) "
    "JOIN vPRDRifVersamenti V ON ( V.KODL = F.KODL ) "
    "JOIN MATDettMatricole DV ON ( DV.FlTipoDocumento = V.FlTipoDocum AND DV.KTestaDoc = 0 "
    "AND DV.KRigoDoc = V.KRigoDoc AND DV.IdProdotto = D.IdProdotto AND DV.IdMatricola = D.IdMatricola ) "
    "WHERE D.FlTipoDocumento = 30 AND D.KTestaDoc = 0 AND D.IdProdotto = :IdProdotto "
    "AND D.IdMatricola = :IdMatricola AND O.FlStato <= 3 "
    "AND F.NumSequenza = ( SELECT MAX( F2.NumSequenza ) FROM PRDODLFasi F2 WHERE F2.KODP = O.KODP )";

// Work-order component serials already consumed by a declaration.
const char* kSqlPrenotComp =
    "SELECT COUNT( * ) FROM MATDettMatricole D "
    "JOIN PRDODLFasi F ON ( F.KODL = D.KTestaDoc ) "
    "JOIN PRDODP O ON ( O.KODP = F.KODP ) "
    "JOIN vPRDRifVersamenti V ON ( V.KODL = D.KTestaDoc ) "
    "JOIN MATDettMatricole DC ON ( DC.FlTipoDocumento IN ( 33, 96 ) AND DC.KTestaDoc = V.KRigoDoc "
    "AND DC.IdProdotto = D.IdProdotto AND DC.IdMatricola = D.IdMatricola ) "
    "WHERE D.FlTipoDocumento = 133 AND D.IdProdotto = :IdProdotto AND D.IdMatricola = :IdMatricola "
    "AND F.FlStato <= 3 AND O.FlStato <= 3";

// The empty string for any other type is a signal: AggiornaStatoRigoDoc stops on it before it
// builds its UPDATE.
QString TabellaLavoroRighe(int tipo) {
  switch (tipo) {
    case 0: return QStringLiteral("T_RIGHEBOLLECLI");
    case 1: return QStringLiteral("T_RIGHEFATTCLI");
    case 10: return QStringLiteral("T_RIGHEBOLLEFOR");
    case 11: return QStringLiteral("T_RIGHEFATTFOR");
    case 13: return QStringLiteral("T_RIGHEFATTAUT");
    case 20: return QStringLiteral("T_CLVBOLLERIGHE");
    case 201: return QStringLiteral("T_MOVLOCAZIONIR");
    default: return {};
  }
}

}  // namespace

// Rewrites the stored state, the reservation flag and the load position of one serial from its
// movements. The state comes first because the reservation step depends on it. KRigoDoc names a
// load row to leave out of the search, while IdFase and IdMagazzino are the values kept when no
// other load supplies them.
void TDMIBMat::AggiornaStatoMatricole(int KRigoDoc, const QString& IdProdotto, const QString& IdMatricola,
                                      const QString& IdFase, int IdMagazzino, bool FlMessaggi) {
  if (IdProdotto.isEmpty() || IdMatricola.isEmpty())
    throw XException(QString::fromUtf8(stockmsg::kStatoMatricolaParametri));
  int stato = CalcolaStatoMatricola(IdProdotto, IdMatricola);
  // 22 means more unloaded than loaded. It is stored as plain 2, so the table never receives 22
  // from here, and the caller chooses through FlMessaggi whether the user is warned.
  if (stato == 22) {
    stato = 2;
    if (FlMessaggi)
      MostraMessaggio(QStringLiteral("Prodotto <%1> matricola <%2>: attenzione lo scarico risulta maggiore del carico")
                          .arg(IdProdotto, IdMatricola),
                      mtWarning, {mbOK});
  }
  QVariantMap chiave = ChiaveMatricola(IdProdotto, IdMatricola);
  {
    QVariantMap p = chiave;
    p.insert(QStringLiteral("FlStato"), stato);
    // The COALESCE makes a null state count as -1, which differs from each computed state, so a
    // null is filled in while a row that already holds the value is not written again.
    Database().ExecSQL(QStringLiteral("UPDATE MATMatricole SET FlStato = :FlStato WHERE IdProdotto = :IdProdotto "
                                      "AND IdMatricola = :IdMatricola AND COALESCE( FlStato, -1 ) <> :FlStato"),
                       p);
  }
  // An unloaded serial cannot be reserved, so 0 is forced without further queries. With -1 the
  // flag is worked out from the open documents.
  AggiornaPrenotatoMatricole(IdProdotto, IdMatricola, stato == 2 ? 0 : -1);

  // The position of the latest load; a stock load keeps the phase given.
  QString fase = IdFase, variante, gruppo, lotto, dimensione;
  int magazzino = IdMagazzino;
  {
    // The row passed in is excluded, so the position falls back to the latest load among the
    // others.
    QVariantMap p = chiave;
    p.insert(QStringLiteral("KRigo"), KRigoDoc);
    // Only the first row is wanted. Loads of the same day are separated by the reason's
    // OrdineCarMat, then by the higher Protocollo.
    const QString sql = Database().Dialect().ApplyRowLimit(
        QStringLiteral(
            "SELECT V.IdFase, V.IdVariante, V.Gruppo, V.IdLotto, V.IdDimensioneD, V.IdMagazzino, "
            "V.FlTipoDocumento FROM vMATMovMagazzinoCAR V JOIN CausaliMagaz C ON ( C.IdCausale = V.IdCausale ) "
            "WHERE V.IdProdotto = :IdProdotto AND V.IdMatricola = :IdMatricola AND V.KRigo <> :KRigo "
            "ORDER BY V.DataMovimento DESC, C.OrdineCarMat DESC, V.Protocollo DESC"),
        1);
    // Without another load the variant, group, lot and dimension stay empty, and the UPDATE below
    // still writes them, clearing the old position.
    if (const auto r = FirstRowValues(Database(), sql, p)) {
      variante = TextOf(r->value(1));
      gruppo = TextOf(r->value(2));
      lotto = TextOf(r->value(3));
      dimensione = TextOf(r->value(4));
      magazzino = IntOf(r->value(5));
      // Only a load of document type 199 brings its own phase; the other columns are taken from
      // whichever load was found.
      if (IntOf(r->value(6)) == 199) fase = TextOf(r->value(0));
    }
  }
  QVariantMap p = chiave;
  p.insert(QStringLiteral("IdFase"), TextParam(fase));
  p.insert(QStringLiteral("IdVariante"), TextParam(variante));
  p.insert(QStringLiteral("Gruppo"), TextParam(gruppo));
  p.insert(QStringLiteral("IdLotto"), TextParam(lotto));
  p.insert(QStringLiteral("IdDimensioneD"), TextParam(dimensione));
  p.insert(QStringLiteral("IdMagazzino"), magazzino);
  Database().ExecSQL(QStringLiteral("UPDATE MATMatricole SET IdFase = :IdFase, IdVariante = :IdVariante, "
                                    "Gruppo = :Gruppo, IdLotto = :IdLotto, IdDimensioneD = :IdDimensioneD, "
                                    "IdMagazzino = :IdMagazzino WHERE IdProdotto = :IdProdotto "
                                    "AND IdMatricola = :IdMatricola"),
                     p);
}

// Adds up Quantita over the rows of an entry screen. FlTipoCalcolo 0 or 1 takes the rows whose
// FlSelez has that value, and another number takes them all. With quantities 2, 3 and 4 and
// FlSelez 1, 1 and 0, type 1 gives 5, type 0 gives 4 and type 2 gives 9. A missing or closed
// dataset gives 0.
long double TDMIBMat::CalcolaTotMatricole(TXCustomClientDataSet* dsMatricoleC, int FlTipoCalcolo) {
  if (!dsMatricoleC || !dsMatricoleC->Active()) return 0;
  // A clone walks the rows: the caller's cursor and filter stay as they are.
  TXCustomClientDataSet copia;
  copia.CloneCursor(dsMatricoleC, true);
  // Rows hidden by the caller's filter count in the total too.
  copia.SetFiltered(false);
  const TXField* selez = copia.FindField(QStringLiteral("FlSelez"));
  // A dataset without FlSelez is summed whole, whatever type was asked for.
  const bool filtra = selez && (FlTipoCalcolo == 0 || FlTipoCalcolo == 1);
  long double totale = 0;
  for (copia.First(); !copia.Eof(); copia.Next()) {
    if (filtra && copia.FieldByName(QStringLiteral("FlSelez"))->AsInteger() != FlTipoCalcolo) continue;
    if (const TXField* q = copia.FindField(QStringLiteral("Quantita"))) totale += q->AsFloat();
  }
  copia.Close();
  // The sum is rounded once at the end, to the decimals of the integer format, so fractions of
  // single rows are not lost on the way.
  return ArrotondaValore(FormatiApplicazione().GetDecimali(fnIntero), totale);
}

// Stores whether the serial is reserved. ValorePref 0 or 1 is written as given; a different value,
// such as the -1 used by the callers here, asks for the flag to be computed. Both codes are
// required, since the UPDATE addresses one serial.
void TDMIBMat::AggiornaPrenotatoMatricole(const QString& IdProdotto, const QString& IdMatricola, int ValorePref) {
  if (IdProdotto.isEmpty() || IdMatricola.isEmpty())
    throw XException(QStringLiteral("AggiornaPrenotatoMatricole: errore in passaggio parametri"));
  const QVariantMap chiave = ChiaveMatricola(IdProdotto, IdMatricola);
  int valore = ValorePref;
  if (valore != 0 && valore != 1) {
    valore = 0;
    const int stato = CalcolaStatoMatricola(IdProdotto, IdMatricola);
    // The state is tested first, so an unloaded serial skips the reservation queries. Here 22 must
    // be listed beside 2, because CalcolaStatoMatricola returns it unfolded.
    if (stato != 2 && stato != 22 && IntOf(Database().ScalarValue(QString::fromLatin1(kSqlPrenotato), chiave)) > 0) {
      valore = 1;
      // An open document alone is not enough: the reservation lapses once the finished product has
      // been declared on the last phase, or the component consumed by a declaration. Either count
      // above zero turns the 1 back to 0.
      if (IntOf(Database().ScalarValue(QString::fromLatin1(kSqlPrenotProd), chiave)) > 0 ||
          IntOf(Database().ScalarValue(QString::fromLatin1(kSqlPrenotComp), chiave)) > 0)
        valore = 0;
    }
  }
  QVariantMap p = chiave;
  p.insert(QStringLiteral("FlPrenotato"), valore);
  // As for the state, a null flag is always replaced and an unchanged one is left alone.
  Database().ExecSQL(QStringLiteral("UPDATE MATMatricole SET FlPrenotato = :FlPrenotato WHERE IdProdotto = :IdProdotto "
                                    "AND IdMatricola = :IdMatricola AND COALESCE( FlPrenotato, -1 ) <> :FlPrenotato"),
                     p);
}

// Refreshes the reservation of the serials on a document, or on one of its rows. TipoOp 1 forces
// them to unreserved, and other operations recompute each serial, so one still held by another
// open document keeps its flag. Types that do not reserve return at once.
void TDMIBMat::AggiornaPrenotatoMatricoleDoc(int TipoOp, int TipoDoc, int KTesta, int KRigo) {
  if (!DocumentoPrenotante(TipoDoc)) return;
  QString sql = QStringLiteral(
      "SELECT DISTINCT IdProdotto, IdMatricola FROM MATDettMatricole "
      "WHERE FlTipoDocumento = :Tipo AND KTestaDoc = :KTesta");
  QVariantMap p{{QStringLiteral("Tipo"), TipoDoc}, {QStringLiteral("KTesta"), KTesta}};
  // KRigo 0 stands for the whole document, so the row condition is added only for a real key.
  if (KRigo != 0) {
    sql += QStringLiteral(" AND KRigoDoc = :KRigo");
    p.insert(QStringLiteral("KRigo"), KRigo);
  }
  // Read whole before the updates run on the connection.
  const auto righe = AllRows(Database(), sql, p);
  // DISTINCT in the query means that a serial repeated over several rows is refreshed once.
  for (const auto& r : righe)
    AggiornaPrenotatoMatricole(TextOf(r.Value(QStringLiteral("IdProdotto"))),
                               TextOf(r.Value(QStringLiteral("IdMatricola"))), TipoOp == 1 ? 0 : -1);
}

// Moves the Stato of a work-table row from 0 to 1 in the local database, then rereads the record.
// Unlisted document types, closed tables, rows without the two fields, rows already past 0 and
// rows without a Contatore are left untouched.
void TDMIBMat::AggiornaStatoRigoDoc(int FlTipoDoc, TXTable* dsRigoDoc) {
  if (!dsRigoDoc || !dsRigoDoc->Active()) return;
  const QString tabella = TabellaLavoroRighe(FlTipoDoc);
  if (tabella.isEmpty()) return;
  const TXField* stato = dsRigoDoc->FindField(QStringLiteral("Stato"));
  const TXField* contatore = dsRigoDoc->FindField(QStringLiteral("Contatore"));
  if (!stato || !contatore || stato->AsInteger() != 0 || contatore->IsNull()) return;
  // The key is copied before Cancel, which discards the pending values and may leave the cursor on
  // another row.
  const int k = contatore->AsInteger();
  // The direct UPDATE bypasses the dataset, so a pending edit is dropped first; posted later, it
  // could write the old Stato back.
  if (dsRigoDoc->State() == dsEdit || dsRigoDoc->State() == dsInsert) dsRigoDoc->Cancel();
  // The table name comes from the fixed list above.
  DatabaseLocale().ExecSQL(
      QStringLiteral("UPDATE %1 SET Stato = 1 WHERE Stato = 0 AND Contatore = :Contatore").arg(tabella),
      {{QStringLiteral("Contatore"), k}});
  // Without this the dataset would go on showing Stato 0.
  dsRigoDoc->RefreshRecord();
}
