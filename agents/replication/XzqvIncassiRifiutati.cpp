/*
 * Lists the collections the import refused, marks them as settled and prints them, all from one
 * parameterised query. The constructor only ties the query to the company connection; loading sets
 * the scope, remembers it and opens the query, so a later reload or print keeps the same
 * selection. Settling writes straight to the table and then reloads the list. Printing lends the
 * open query to a report form for the length of the job.
 */
#include "agents/replication/XzqvIncassiRifiutati.h"

#include "framework/data/XClientDataSet.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/printing/XDBText.h"

namespace {

// The LEFT JOINs keep a refusal in the list even when its device, agent or customer is not found;
// those columns are then NULL. With :AncheGestiti at 0 the second half of the WHERE is false and
// only rows with FlGestito = 0 remain; at 1 it is true for each row. IdConto leaves here as
// IdCliente, the name the headings and the printed fields look up.
const QStringList& testoElenco() {
  static const QStringList sql{
      QStringLiteral("SELECT R.IdDispositivo, R.KIncasso, D.IdAgente, AG.DsAgente, R.IdConto AS IdCliente,"),
      QStringLiteral("  C.RagioneSociale, R.NumDocumento, R.DataDocumento, R.ImportoIncasso, R.NumDocIncasso,"),
      QStringLiteral(
          "  R.DataIncasso, R.Note, R.Motivo, R.DataRifiuto, R.FlGestito, R.IdUtenteGestione, R.DataGestione"),
      QStringLiteral("FROM FVIncassiRifiutati R"),
      QStringLiteral("LEFT JOIN FVDispositivi D ON D.IdDispositivo = R.IdDispositivo"),
      QStringLiteral("LEFT JOIN Agenti AG ON AG.IdAgente = D.IdAgente"),
      QStringLiteral("LEFT JOIN Clienti C ON C.IdConto = R.IdConto"),
      QStringLiteral("WHERE R.FlGestito = 0 OR :AncheGestiti = 1"),
      QStringLiteral("ORDER BY R.DataRifiuto, R.IdDispositivo, R.KIncasso")};
  return sql;
}

using elementi::Campo;

// The column headings: the layout's label, in bold.
TXLabel* EtichettaTestata(TXBand* band, const QString& text, const QRectF& rect) {
  return elementi::Etichetta(band, text, rect, true);
}

}  // namespace

TXIncassiRifiutati::TXIncassiRifiutati(TXDatabase& ditta) : ditta_(ditta) {
  qElenco.SetName(QStringLiteral("qIncassiRifiutati"));
  qElenco.SetDatabase(&ditta_);
  qElenco.SetSQL(testoElenco());
}

// The query is closed before its parameter changes, so that opening it runs the SELECT with the
// new value. Labels and read-only flags are set again after each opening; a title whose column is
// not in the result is skipped.
void TXIncassiRifiutati::Carica(bool ancheGestiti) {
  ancheGestiti_ = ancheGestiti;
  qElenco.Close();
  qElenco.ParamByName(QStringLiteral("AncheGestiti"))->SetAsInteger(ancheGestiti ? 1 : 0);
  qElenco.Open();
  static const struct {
    const char* campo;
    const char* titolo;
  } titoli[] = {{"IdDispositivo", "Dispositivo"},
                {"IdAgente", "Agente"},
                {"DsAgente", "Descrizione Agente"},
                {"IdCliente", "Cliente"},
                {"RagioneSociale", "Ragione Sociale"},
                {"NumDocumento", "Documento"},
                {"DataDocumento", "Data Doc."},
                {"ImportoIncasso", "Importo"},
                {"NumDocIncasso", "Rif. Incasso"},
                {"DataIncasso", "Data Incasso"},
                {"Note", "Note Incasso"},
                {"Motivo", "Motivo"},
                {"DataRifiuto", "Data Rifiuto"},
                {"FlGestito", "Gestito"},
                {"IdUtenteGestione", "Gestito da"},
                {"DataGestione", "Data Gestione"}};
  for (const auto& t : titoli)
    if (TXField* f = qElenco.FindField(QLatin1StringView(t.campo))) {
      f->SetDisplayLabel(QString::fromUtf8(t.titolo));
      f->SetReadOnly(true);
    }
}

// The FlGestito = 0 test sits in the UPDATE itself, so of two users settling the same row the
// second changes nothing, gets false, and leaves the first one's name and date in place. The
// reload runs in both cases. A user name is cut to 50 characters.
bool TXIncassiRifiutati::SegnaGestito(const QString& idDispositivo, int kIncasso, const QString& utente,
                                      const QDateTime& quando) {
  QSqlQuery q = ditta_.ExecSQL(
      QStringLiteral("UPDATE FVIncassiRifiutati SET FlGestito = 1, IdUtenteGestione = :Utente, DataGestione = :Data "
                     "WHERE IdDispositivo = :IdDispositivo AND KIncasso = :KIncasso AND FlGestito = 0"),
      {{QStringLiteral("Utente"), utente.left(50)},
       {QStringLiteral("Data"), quando},
       {QStringLiteral("IdDispositivo"), idDispositivo},
       {QStringLiteral("KIncasso"), kIncasso}});
  const bool fatto = q.numRowsAffected() > 0;
  Carica(ancheGestiti_);
  return fatto;
}

// A closed or empty list returns false without touching the table. The reload reopens the query,
// so callers must not expect the cursor to stay on the settled row.
bool TXIncassiRifiutati::SegnaGestitoCorrente(const QString& utente, const QDateTime& quando) {
  if (!qElenco.Active() || qElenco.Eof()) return false;
  return SegnaGestito(qElenco.FieldByName(QStringLiteral("IdDispositivo"))->AsString(),
                      qElenco.FieldByName(QStringLiteral("KIncasso"))->AsInteger(), utente, quando);
}

void TXIncassiRifiutati::Stampa(const QString& filePdf) {
  if (!qElenco.Active()) Carica(ancheGestiti_);
  TfXzqvAgentiStampaIncassiRifiutati form;
  form.InitForm(&qElenco);
  form.InitReport(nullptr);
  form.ImpostaReport(QString());
  TXReport& r = *form.ppReport;
  if (filePdf.isEmpty()) {
    form.EseguiStampa(false, true);
  } else {
    r.ShowPrintDialog = false;
    r.ShowCancelDialog = false;
    r.DeviceType = QStringLiteral("PDF");
    r.TextFileName = filePdf;
    r.Print();
  }
  // Detach the list before the local form is destroyed: the query belongs to this object and
  // outlives the form.
  form.InitForm(nullptr);
}

// Headings and fields share their horizontal positions (x, then width), so a column must be moved
// in both bands. Cliente, at 24 and 50 wide, covers the code at 24 and the name from 38 to 74;
// Documento, from 74 to 112, covers number and date.
TfXzqvAgentiStampaIncassiRifiutati::TfXzqvAgentiStampaIncassiRifiutati(QObject* owner) : TfZT4ReportB(owner) {
  ppTitolo->Caption = QStringLiteral("Incassi Rifiutati");
  TXBand* testata = ppReport->AddBand(TXBandKind::ColumnHeader, 6);
  EtichettaTestata(testata, QStringLiteral("Disp."), QRectF(0, 0.5, 12, 4.5));
  EtichettaTestata(testata, QStringLiteral("Agente"), QRectF(12, 0.5, 12, 4.5));
  EtichettaTestata(testata, QStringLiteral("Cliente"), QRectF(24, 0.5, 50, 4.5));
  EtichettaTestata(testata, QStringLiteral("Documento"), QRectF(74, 0.5, 38, 4.5));
  EtichettaTestata(testata, QStringLiteral("Importo"), QRectF(112, 0.5, 22, 4.5))->Alignment =
      Qt::AlignRight | Qt::AlignTop;
  EtichettaTestata(testata, QStringLiteral("Motivo"), QRectF(136, 0.5, 40, 4.5));
  EtichettaTestata(testata, QStringLiteral("Data"), QRectF(176, 0.5, 20, 4.5));
  ppDetailBand->Height = 5;
  Campo(ppDetailBand, QStringLiteral("IdDispositivo"), QRectF(0, 0.3, 12, 4.2));
  Campo(ppDetailBand, QStringLiteral("IdAgente"), QRectF(12, 0.3, 12, 4.2));
  Campo(ppDetailBand, QStringLiteral("IdCliente"), QRectF(24, 0.3, 14, 4.2));
  Campo(ppDetailBand, QStringLiteral("RagioneSociale"), QRectF(38, 0.3, 36, 4.2));
  Campo(ppDetailBand, QStringLiteral("NumDocumento"), QRectF(74, 0.3, 20, 4.2));
  Campo(ppDetailBand, QStringLiteral("DataDocumento"), QRectF(94, 0.3, 18, 4.2));
  auto* importo = Campo(ppDetailBand, QStringLiteral("ImportoIncasso"), QRectF(112, 0.3, 22, 4.2));
  importo->DisplayFormat = QStringLiteral("#,0.00;-#,0.00");
  importo->Alignment = Qt::AlignRight | Qt::AlignTop;
  Campo(ppDetailBand, QStringLiteral("Motivo"), QRectF(136, 0.3, 40, 4.2));
  Campo(ppDetailBand, QStringLiteral("DataRifiuto"), QRectF(176, 0.3, 20, 4.2));
}

void TfXzqvAgentiStampaIncassiRifiutati::InitForm(TDataSet* ADati) { dsMain->SetDataSet(ADati); }
