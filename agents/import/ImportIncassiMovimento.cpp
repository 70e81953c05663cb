// The accounting entry of the collections registered on open items: one
// movement per collection date, oldest first, with a customer row per group
// of open-item rows and the counterpart rows on the cash, cheque and rebate
// accounts. It runs inside the collections import's transaction and raises
// on any failure; the caller rolls the device back.

#include "agents/import/ImportIncassiSupport.h"
#include "agents/import/ImportSupport.h"
#include "erp/accounting/DMI_BCge.h"
#include "erp/accounting/DMI_BPCF.h"
#include "erp/base/Amounts.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/SqlRowReader.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/shell/KMessages.h"

#include <QRegularExpression>
#include <QSqlQuery>

using namespace importsupport;

namespace {

// A list of document texts: each once (ignoring case), written as lines.
class ElencoDocumenti {
 public:
  // A plain scan is enough for short lists. The first spelling is kept and the order of arrival is
  // the order of the lines in the notes.
  void Aggiungi(const QString& testo) {
    for (const QString& t : testi_)
      if (t.compare(testo, Qt::CaseInsensitive) == 0) return;
    testi_ << testo;
  }
  void Svuota() { testi_.clear(); }
  // Every line ends with CR LF, the last one too, and an empty list gives an empty text.
  // TRSMovContabiliBeforePost allows for that closing break when it splits the notes again.
  QString Note() const {
    QString out;
    for (const QString& t : testi_) out += t + QStringLiteral("\r\n");
    return out;
  }

 private:
  QStringList testi_;
};

// Number 12 of 5 March 2024 gives "DOC. 12 DEL 05/03/2024". The same text goes into Descrizione2
// and into the document lists, and TRSMovContabiliBeforePost compares the two, so both must keep
// coming from here.
QString testoDocumento(const QString& numero, const QDateTime& data) {
  return QStringLiteral("DOC. ") + numero + QStringLiteral(" DEL ") + incassi::DataTesto(data);
}

QString campo(const sqlrows::SqlRow& r, const char* nome) { return r.Text(QLatin1String(nome)); }

// A field the table does not have is passed over silently. A null value or one that is not a date
// clears the field, so no leftover date stays in the row.
void setData(TDataSet* ds, const char* nome, const QVariant& v) {
  TXField* f = ds->FindField(QLatin1String(nome));
  if (!f) return;
  const QDateTime d = v.toDateTime();
  if (v.isNull() || !d.isValid())
    f->Clear();
  else
    f->SetAsDateTime(d);
}

// The key four digits of year and five of protocol make.
qint64 chiaveEffetto(int esercizio, int protocollo) {
  // Year 2024 and protocol 37 give "2024" and "00037", so 202400037. Five digits is a minimum
  // width: protocol 123456 is not cut and gives 2024123456.
  return QStringLiteral("%1%2")
      .arg(esercizio, 4, 10, QLatin1Char('0'))
      .arg(protocollo, 5, 10, QLatin1Char('0'))
      .toLongLong();
}

}  // namespace

// Returns true when the entry is written or there are no keys, and false after a failure: both
// handlers at the end stop the exception here. The SQL updates made up to then are not undone by
// this method, so the caller must act on the result. AKScadenze is only read.
bool TFXzqvAgentiDMElaborazioni::GeneraMovimentoIncassi(const QString& IdDispositivo, const QString& IdAgente,
                                                        QStringList& AKScadenze) {
  (void)IdDispositivo;
  TXDatabase& db = Database();
  ComponentiIncassi& c = Incassi();
  try {
    // 1. Agent and causal.
    const auto agente = sqlrows::FirstRow(
        db, QStringLiteral("SELECT IdCausaleRegInc, IdContoIncassi FROM FVAgenti WHERE IdAgente = :IdAgente"),
        {{QStringLiteral("IdAgente"), IdAgente}});
    if (!agente) throw XException(QStringLiteral("Errore in lettura agente <") + IdAgente + QLatin1Char('>'));
    // The agent's own causal comes before the configured one. Trimming makes a code of blanks
    // count as missing, so it falls through to the configuration.
    QString causale = campo(*agente, "IdCausaleRegInc").trimmed();
    if (causale.isEmpty()) causale = Config().GetSFVB01()->IdCausaleRegInc().trimmed();
    if (causale.isEmpty()) {
      throw XException(QStringLiteral("Causale contabile per incassi non specificata su agente ed in configurazione"));
    }
    const auto causaleRow = sqlrows::FirstRow(
        db,
        QStringLiteral(
            "SELECT FlPartite, FlMovPartite, Segno, DsCausale FROM CausaliContab WHERE IdCausale = :IdCausale"),
        {{QStringLiteral("IdCausale"), causale}});
    if (!causaleRow) throw XException(QStringLiteral("Errore in lettura causale contabile <%1>").arg(causale));
    // Both flags are checked before anything is written, so a causal of the wrong kind stops the
    // run without using up a protocol number.
    if (causaleRow->Int(QStringLiteral("FlPartite")) != 1) {
      throw XException(QStringLiteral("Tipo gestione partite su causale contabile non corretto"));
    }
    if (causaleRow->Int(QStringLiteral("FlMovPartite")) != 2) {
      throw XException(QStringLiteral("Tipo movimento partite su causale contabile non corretto"));
    }
    // This is the side of the customer rows; the cash and cheque rows take the opposite one.
    // Anything other than "D", an empty sign included, means Avere.
    const bool segnoDare = campo(*causaleRow, "Segno").trimmed().compare(QLatin1String("D"), Qt::CaseInsensitive) == 0;
    const QString dsCausale = campo(*causaleRow, "DsCausale");

    // 2. Options, accounts, keys.
    TXOpzioniCausaleContab opzioni;
    if (!XZT4Config) {
      // Without the program's store the rule cannot see the configuration.
      const auto* bpcf = Config().GetBPCF01();
      // These values must be set before LeggiOpzioniCausale works on the same record; after it
      // they would overwrite what it set for the causal.
      opzioni.FlRegIncassi = bpcf->FlRegIncassi();
      opzioni.FlRegPagamenti = bpcf->FlRegPagamenti();
      opzioni.FlTipoContIncassi = bpcf->FlTipoContIncassi();
      opzioni.FlTipoContPagamenti = bpcf->FlTipoContPagamenti();
    }
    c.Cge().LeggiOpzioniCausale(causale, opzioni);
    // When grouped, several open items of a customer share one customer row; otherwise each
    // KScadenze gets its own. The choice decides the query, the notes and the way the items are
    // linked back.
    const bool raggruppato = opzioni.FlTipoContIncassi == 0;
    const QString contoAgente = campo(*agente, "IdContoIncassi").trimmed();
    QString contoCassa = contoAgente;
    if (contoCassa.isEmpty()) contoCassa = incassi::ContoFisso(db, QStringLiteral("IdCassa"), causale);
    // The standard module posts cheques always to the fixed cheques account.
    QString contoAssegni = ModuloStandard() ? QString() : contoAgente;
    // Outside the standard module the search goes from the agent's account to IdCassaAssegni and
    // then to IdCassa. The standard module tries IdCassaAssegni alone, and an empty result there
    // stops the run at the first cheque row.
    if (contoAssegni.isEmpty()) contoAssegni = incassi::ContoFisso(db, QStringLiteral("IdCassaAssegni"), causale);
    if (contoAssegni.isEmpty() && !ModuloStandard())
      contoAssegni = incassi::ContoFisso(db, QStringLiteral("IdCassa"), causale);
    // The rebate accounts may be empty at this point. They are checked when a rebate row asks for
    // them, so a company without them can still register collections that hold no rebate.
    const QString contoAbbuoniAtt = incassi::ContoFisso(db, QStringLiteral("IdAbbuoniAtt"), causale);
    const QString contoAbbuoniPas = incassi::ContoFisso(db, QStringLiteral("IdAbbuoniPas"), causale);
    // An account the entry needs must be there: an empty one would post to nothing.
    auto richiesto = [](const QString& conto, const char* nome) {
      if (conto.isEmpty())
        throw XException(QStringLiteral("Conto fisso <%1> non specificato").arg(QLatin1String(nome)));
      return conto;
    };
    auto conto = [&](bool assegni) {
      return assegni ? richiesto(contoAssegni, "IdCassaAssegni") : richiesto(contoCassa, "IdCassa");
    };
    // The keys are joined into the SQL text and not bound, so each is parsed and rewritten as a
    // number: " 0012 " becomes "12" and "12a" raises. A repeated key stays in the list; IN still
    // matches its row once, but unaChiave counts the list and turns false.
    QStringList chiavi;
    for (const QString& k : AKScadenze) {
      bool ok = false;
      const qint64 v = k.trimmed().toLongLong(&ok);
      if (!ok) throw XException(QStringLiteral("Chiave di scadenza non valida <%1>").arg(k));
      chiavi << QString::number(v);
    }
    // Leaving here also avoids an empty "IN (  )", which is not valid SQL.
    if (chiavi.isEmpty()) return true;
    const QString elenco = chiavi.join(QStringLiteral(", "));
    // With a single key there is nothing to add up, so the collection gets its own counterpart row
    // even when the options ask for totals.
    const bool unaChiave = chiavi.size() == 1;
    const int decimaliCvl = FormatiApplicazione().GetDecimali(fnValoreIT);
    const QString chiaviIn = QStringLiteral("KScadenze IN ( ") + elenco + QStringLiteral(" )");

    auto leggiPartita = [&](int chiave) {
      std::optional<sqlrows::SqlRow> r;
      // A key below 1 is not looked up and ends in the same error as a row that is not found, so
      // callers can use the result without a check.
      if (chiave >= 1) {
        r = sqlrows::FirstRow(db, QStringLiteral("SELECT * FROM Scadenze WHERE KScadenze = :KScadenze"),
                              {{QStringLiteral("KScadenze"), chiave}});
      }
      if (!r) throw XException(QStringLiteral("Errore in lettura scadenza per incasso"));
      return *r;
    };

    TXClientTable* righe = c.TRSMovContabili;
    TXClientTable* teste = c.TRSMovContabiliT;
    for (TXClientTable* t : {righe, teste, c.TRSContiSaldi, c.TRSProtContabili}) {
      // A table that is already open is left as it is, with its rows. The connection has to be set
      // before Open.
      if (!t->Active()) {
        t->SetDBConnection(&db);
        t->Open();
      }
    }

    // 3. One movement per date.
    const QList<sqlrows::SqlRow> date =
        sqlrows::AllRows(db, QStringLiteral("SELECT DataMovimento\r\nFROM Scadenze\r\nWHERE TipoScadenza = 1 AND ") +
                                 chiaviIn + QStringLiteral("\r\nGROUP BY DataMovimento\r\nORDER BY DataMovimento"));
    // GROUP BY yields each date once. Everything declared inside the loop starts afresh, so each
    // date gets its own protocol, header, row numbers and totals.
    for (const sqlrows::SqlRow& riga : date) {
      const QVariant data = riga.Value(QStringLiteral("DataMovimento"));
      const QVariantMap pData{{QStringLiteral("Data"), data}};
      // a. Totals and lists of this movement.
      long double totCassa = 0, totCassaDiv = 0, totAssegni = 0, totAssegniDiv = 0;
      // The year and protocol are filled in step c. and the header key in step i., both at the
      // first group. Until then they are zero, which is why the first row has its KMovConT set
      // again later.
      int esercizio = 0, protocollo = 0, chiaveTesta = 0, numeroRiga = 0;
      bool primo = true;
      ElencoDocumenti collegati, docCassa, docAssegni, abbuoniNeg, abbuoniPos;
      QString ultimoCassa, ultimoAssegni;
      std::optional<sqlrows::SqlRow> ultimaPartita;
      // Both queries return the net of each group as Avere - Dare: items of 100, 50 and -20 in one
      // group give an Incasso of 130 and an NK of 3. The grouped form takes the latest value date
      // and the lowest KScadenze, which stands for the whole group from then on. The other form
      // also groups by KScadenze, so its amounts belong to one item. Only that form returns the
      // document columns.
      const QString selScad =
          raggruppato
              ? QStringLiteral(
                    "SELECT IdConto, FlScadVista, IdTipoMovimento, EstremiPag, MAX( DataValuta ) AS DataValuta, "
                    "SUM( Avere - Dare ) AS Incasso, SUM( AvereDiv - DareDiv ) AS IncassoDiv, MIN( KScadenze ) "
                    "AS KScadenze, COUNT( KScadenze ) AS NK\r\nFROM Scadenze\r\nWHERE TipoScadenza = 1 AND ") +
                    chiaviIn +
                    QStringLiteral(
                        " AND DataMovimento = :Data\r\nGROUP BY IdConto, IdTipoMovimento, FlScadVista, EstremiPag"
                        "\r\nORDER BY IdConto, IdTipoMovimento, FlScadVista, EstremiPag")
              : QStringLiteral(
                    "SELECT IdConto, FlScadVista, NumDocumento, DataDocumento, EstremiPag, DataValuta, "
                    "IdTipoMovimento, SUM( Avere - Dare ) AS Incasso, SUM( AvereDiv - DareDiv ) AS IncassoDiv, "
                    "KScadenze, COUNT( KScadenze ) AS NK\r\nFROM Scadenze\r\nWHERE TipoScadenza = 1 AND ") +
                    chiaviIn +
                    QStringLiteral(
                        " AND DataMovimento = :Data\r\nGROUP BY IdConto, IdTipoMovimento, FlScadVista, "
                        "NumDocumento, DataDocumento, EstremiPag, DataValuta, KScadenze\r\nORDER BY IdConto, "
                        "IdTipoMovimento, FlScadVista, NumDocumento, DataDocumento, EstremiPag, DataValuta, "
                        "KScadenze");
      const QList<sqlrows::SqlRow> gruppi = sqlrows::AllRows(db, selScad, pData);

      // The fields every row of the movement takes from the group's item.
      auto rigoDaPartita = [&](const sqlrows::SqlRow& p) {
        // The row is left open after Append: the caller adds accounts, amounts and notes and then
        // posts it. The year and protocol must be known before the first call.
        righe->Append();
        setCampo(righe, "KMovConT", chiaveTesta);
        setCampo(righe, "Esercizio", esercizio);
        setCampo(righe, "Protocollo", protocollo);
        // The counter is shared by customer, counterpart, rebate and total rows, so NumOrdine
        // follows the order of the calls: 1024, 2048, 3072 and so on, with room between them.
        numeroRiga += 1;
        setCampo(righe, "NumOrdine", numeroRiga * 1024);
        setData(righe, "DataMovimento", p.Value(QStringLiteral("DataMovimento")));
        setTesto(righe, "IdCausale", causale);
        setTesto(righe, "Descrizione1", dsCausale);
        setTesto(righe, "IdDivisa", campo(p, "IdDivisa"));
        setData(righe, "DataCambio", p.Value(QStringLiteral("DataCambio")));
        setImporto(righe, "Cambio", p.Amount(QStringLiteral("Cambio")));
        setTesto(righe, "NumDocumento", campo(p, "NumDocumento"));
        setData(righe, "DataDocumento", p.Value(QStringLiteral("DataDocumento")));
        setData(righe, "DataValuta", p.Value(QStringLiteral("DataValuta")));
        // TRSMovContabiliAfterPost reads this year to choose the balance it updates.
        setCampo(righe, "EsercizioComp", esercizio);
        setTesto(righe, "IdAgente1", campo(p, "IdAgente1"));
        setTesto(righe, "IdAgente2", campo(p, "IdAgente2"));
      };
      auto importiLato = [&](bool dare, long double importo, long double importoDiv) {
        // All four amounts are written each time, the unused side as zero, so a second call on the
        // same row fully replaces the first. The negative rebate relies on this.
        setImporto(righe, "Dare", dare ? importo : 0);
        setImporto(righe, "DareDivisa", dare ? importoDiv : 0);
        setImporto(righe, "Avere", dare ? 0 : importo);
        setImporto(righe, "AvereDivisa", dare ? 0 : importoDiv);
      };

      for (const sqlrows::SqlRow& g : gruppi) {
        // b. The group's item.
        abbuoniNeg.Svuota();
        abbuoniPos.Svuota();
        const int kGruppo = g.Int(QStringLiteral("KScadenze"));
        const sqlrows::SqlRow p = leggiPartita(kGruppo);
        // The total rows have no item of their own and copy currency, exchange rate and agents
        // from the last group's item.
        ultimaPartita = p;
        const int eseP = p.Int(QStringLiteral("Esercizio"));
        const int protP = p.Int(QStringLiteral("Protocollo"));
        const int rataP = p.Int(QStringLiteral("NumRata"));
        const QString rifPartita = QStringLiteral("%1/%2/%3").arg(eseP).arg(protP).arg(rataP);
        const bool abbuono =
            campo(g, "IdTipoMovimento").trimmed().compare(QLatin1String("SC"), Qt::CaseInsensitive) == 0;
        // Step q. sets this flag to zero once the date is done, so the split between cash and
        // cheques can be read from Scadenze only up to that point.
        const bool assegni = g.Int(QStringLiteral("FlScadVista")) != 0;
        const long double incasso = g.Amount(QStringLiteral("Incasso"));
        const long double incassoDiv = g.Amount(QStringLiteral("IncassoDiv"));
        // The sign is judged at the decimals of the local currency. It matters for rebates, where
        // it selects the account, the side and the list of documents.
        const bool negativo = ConfrontaValori(decimaliCvl, incasso, 0) < 0;
        const int nk = g.Int(QStringLiteral("NK"));
        const QString cliente = campo(p, "IdConto");

        // c. The protocol, at the movement's first row.
        if (primo) {
          // The year comes from the date of the first item, which holds for the whole movement
          // since all its groups share that date. A result below 1 is a refusal, and messaggio
          // carries the reason.
          QString messaggio;
          esercizio = c.Cge().ControlloDataMC(p.Day(QStringLiteral("DataMovimento")), messaggio, true);
          if (esercizio < 1) throw XException(messaggio + QStringLiteral(" <") + rifPartita + QLatin1Char('>'));
          // Read for update: the row stays locked until the commit, so two
          // imports never take the same number.
          const QVariantMap pEse{{QStringLiteral("Esercizio"), esercizio}};
          // The update comes before the read: reading first would let two runs see the same
          // number. COALESCE starts a null counter at 1, and a counter at 41 gives 42. A year
          // without a row is an error; none is created here.
          if (db.ExecSQL(QStringLiteral("UPDATE ProtContabili SET Progressivo = COALESCE( Progressivo, 0 ) + 1 WHERE "
                                        "Esercizio = :Esercizio"),
                         pEse)
                  .numRowsAffected() < 1) {
            throw XException(QStringLiteral("Errore in lettura protocolli contabili per l'esercizio <%1> <%2>")
                                 .arg(esercizio)
                                 .arg(rifPartita));
          }
          protocollo =
              db.ScalarValue(QStringLiteral("SELECT Progressivo FROM ProtContabili WHERE Esercizio = :Esercizio"), pEse)
                  .toInt();
          c.TRSProtContabili->Locate(QStringLiteral("Esercizio"), esercizio);
        }
        // d. The item's document.
        const QString documento =
            testoDocumento(campo(p, "NumDocumento"), p.Value(QStringLiteral("DataDocumento")).toDateTime());
        // The last document of each kind is remembered because the counterpart and total rows show
        // it as their Descrizione2.
        if (assegni)
          ultimoAssegni = documento;
        else
          ultimoCassa = documento;
        // This is a reference, so what steps g. and h. add lands directly in the list that the
        // counterpart, rebate or total row later writes as its notes.
        ElencoDocumenti& elencoProprio =
            abbuono ? (negativo ? abbuoniNeg : abbuoniPos) : (assegni ? docAssegni : docCassa);

        // e. The customer row.
        rigoDaPartita(p);
        // Kept before the row is posted and others are appended, because step k. writes this key
        // on the open items.
        const int kMovCon = InteroCampo(righe, QStringLiteral("KMovCon"));
        setTesto(righe, "Descrizione2", documento);
        // Replaces the item's own value date with the group's, which is the latest one when
        // several items are grouped.
        setData(righe, "DataValuta", g.Value(QStringLiteral("DataValuta")));
        setCampo(righe, "FlTipoPartita", 1);
        setCampo(righe, "EsercizioPart", eseP);
        setCampo(righe, "ProtocolloPart", protP);
        setTesto(righe, "IdContoTp", campo(p, "IdContoTp"));
        setTesto(righe, "IdConto", cliente);
        importiLato(segnoDare, incasso, incassoDiv);
        // f. Its counterpart.
        if (unaChiave || opzioni.FlRegIncassi || abbuono) {
          setTesto(righe, "IdContropartitaTp", QStringLiteral("SC"));
          if (!abbuono) {
            setTesto(righe, "IdContropartita", conto(assegni));
          } else if (negativo) {
            setTesto(righe, "IdContropartita", richiesto(contoAbbuoniAtt, "IdAbbuoniAtt"));
            // Replaces the amounts set above with positive ones on Dare, whatever the causal says.
            // A rebate of -5 puts 5 in Dare here and 5 in Avere on the rebate row of step n., so
            // the pair balances.
            importiLato(true, -incasso, -incassoDiv);
          } else {
            setTesto(righe, "IdContropartita", richiesto(contoAbbuoniPas, "IdAbbuoniPas"));
          }
        } else {
          // The standard module names no single account for a row the total
          // rows settle together.
          setTesto(righe, "IdContropartita", ModuloStandard() ? QStringLiteral("DIVERSI") : conto(assegni));
        }
        // g./h. Documents settled together share one item key.
        if (raggruppato && nk > 1) {
          // The key is built from the year and protocol of the item with the lowest KScadenze, the
          // one the others are joined to below.
          setCampo(righe, "KEffetto", chiaveEffetto(eseP, protP));
          setCampo(righe, "Note", QString());
          // The group's own document is left out of this list, since the customer row already
          // names it in Descrizione2; elencoProprio gets it together with the others.
          collegati.Svuota();
          const QList<sqlrows::SqlRow> altri = sqlrows::AllRows(
              db,
              QStringLiteral("SELECT NumDocumento, DataDocumento, Esercizio, Protocollo, NumRata\r\nFROM Scadenze\r\n"
                             "WHERE IdContoTp = 'CL' AND IdConto = :IdConto\r\n AND TipoScadenza = 1 AND ") +
                  chiaviIn + QStringLiteral(" AND DataMovimento = :Data AND KScadenze <> :KScadenze"),
              {{QStringLiteral("IdConto"), cliente},
               {QStringLiteral("Data"), data},
               {QStringLiteral("KScadenze"), kGruppo}});
          if (!altri.isEmpty()) {
            elencoProprio.Aggiungi(documento);
            for (const sqlrows::SqlRow& a : altri) {
              const QString testo =
                  testoDocumento(campo(a, "NumDocumento"), a.Value(QStringLiteral("DataDocumento")).toDateTime());
              collegati.Aggiungi(testo);
              elencoProprio.Aggiungi(testo);
              const int eseA = a.Int(QStringLiteral("Esercizio"));
              const int protA = a.Int(QStringLiteral("Protocollo"));
              const int rataA = a.Int(QStringLiteral("NumRata"));
              // Open items are joined by year, protocol and instalment, accounting rows by year
              // and protocol alone. Both rules report failure by returning false, which must
              // become an exception here or the run would go on with only some of the items
              // joined.
              if (!c.Pcf().RaggruppaScadenze(eseP, protP, rataP, 1, eseA, protA, rataA)) {
                throw XException(QStringLiteral("Errore in aggiornamento scadenze collegate <%1/%2/%3>")
                                     .arg(eseA)
                                     .arg(protA)
                                     .arg(rataA));
              }
              if (!c.Cge().RaggruppaPartiteContabili(eseP, protP, 1, eseA, protA, false)) {
                throw XException(QStringLiteral("Errore in aggiornamento movimenti contabili collegati <%1/%2>")
                                     .arg(eseA)
                                     .arg(protA));
              }
            }
          }
          setCampo(righe, "Note", collegati.Note());
        } else {
          // A row for a single item keeps the notes of that item instead of a list of documents.
          setCampo(righe, "Note", campo(p, "Note"));
          // Ungrouped documents are added in step m., and only when their amount goes into a
          // total.
          if (raggruppato) elencoProprio.Aggiungi(documento);
        }
        // i. The header, from the movement's first row.
        if (primo) {
          // The header is made from the customer row while that row is still open: the row needs
          // the header's key before it is posted. Later rows receive the key through
          // rigoDaPartita.
          if (!c.Cge().CreaTestaMovimento(teste, righe)) {
            throw XException(QStringLiteral("Errore in generazione testa movimento contabile <") + rifPartita +
                             QLatin1Char('>'));
          }
          chiaveTesta = InteroCampo(teste, QStringLiteral("KMovConT"));
          // The payment details of the first group become the document number of the header. Blank
          // details leave the number as CreaTestaMovimento set it.
          const QString estremi = campo(g, "EstremiPag").trimmed();
          if (!estremi.isEmpty() && teste->Locate(QStringLiteral("KMovConT"), chiaveTesta)) {
            teste->Edit();
            setTesto(teste, "NumDocumento", campo(g, "EstremiPag"));
            teste->Post();
          }
        }
        // This matters for the first row, which was appended while the key was still zero; for the
        // others it writes the same value again.
        setCampo(righe, "KMovConT", chiaveTesta);
        // j. Post (the handlers run).
        const QString descrizione1 = TestoCampo(righe, QStringLiteral("Descrizione1"));
        const QString descrizione2 = TestoCampo(righe, QStringLiteral("Descrizione2"));
        // TRSMovContabiliBeforePost may shorten the notes and TRSMovContabiliAfterPost updates the
        // balances. An exception raised there ends in the handlers at the end of this method.
        righe->Post();
        // k. The open-item rows it posts.
        QVariantMap pLink{{QStringLiteral("KMovCon"), kMovCon},
                          {QStringLiteral("Descrizione1"), sqlrows::TextParam(descrizione1.left(30))},
                          {QStringLiteral("Descrizione2"), sqlrows::TextParam(descrizione2.left(30))}};
        QString link = QStringLiteral(
            "UPDATE Scadenze\r\n SET KMovCon = :KMovCon\r\n, Descrizione1 = :Descrizione1\r\n"
            ", Descrizione2 = :Descrizione2\r\n");
        // An ungrouped row covers exactly one open item, so its key is enough. A grouped row has
        // to reach its items through customer, date and movement type.
        if (!raggruppato) {
          link += QStringLiteral("WHERE KScadenze = :KScadenze");
          pLink.insert(QStringLiteral("KScadenze"), kGruppo);
        } else {
          link += QStringLiteral("WHERE IdContoTp = 'CL' AND IdConto = :IdConto\r\n AND TipoScadenza = 1 AND ") +
                  chiaviIn + QStringLiteral(" AND DataMovimento = :Data\r\n AND IdTipoMovimento = :IdTipoMovimento");
          pLink.insert(QStringLiteral("IdConto"), cliente);
          pLink.insert(QStringLiteral("Data"), data);
          pLink.insert(QStringLiteral("IdTipoMovimento"), campo(g, "IdTipoMovimento"));
        }
        db.ExecSQL(link, pLink);

        if (!abbuono) {
          if (unaChiave || opzioni.FlRegIncassi) {
            // l. Its own counterpart row.
            rigoDaPartita(p);
            setTesto(righe, "IdContoTp", QStringLiteral("SC"));
            setTesto(righe, "IdConto", conto(assegni));
            setTesto(righe, "Descrizione2", assegni ? ultimoAssegni : ultimoCassa);
            setCampo(righe, "Note", (assegni ? docAssegni : docCassa).Note());
            importiLato(!segnoDare, incasso, incassoDiv);
            setTesto(righe, "IdContropartitaTp", QStringLiteral("CL"));
            setTesto(righe, "IdContropartita", cliente);
            righe->Post();
          } else {
            // m. Into the totals of the movement.
            if (assegni) {
              // The sums keep their sign, so collections of 100 and -30 end in one total row of
              // 70.
              totAssegni += incasso;
              totAssegniDiv += incassoDiv;
            } else {
              totCassa += incasso;
              totCassaDiv += incassoDiv;
            }
            // Only the ungrouped query returns the document columns; grouped documents were
            // already listed in steps g. and h.
            if (!raggruppato) {
              (assegni ? docAssegni : docCassa)
                  .Aggiungi(
                      testoDocumento(campo(g, "NumDocumento"), g.Value(QStringLiteral("DataDocumento")).toDateTime()));
            }
          }
        } else {
          // n. The rebate row, whatever the causal's side.
          rigoDaPartita(p);
          setTesto(righe, "IdContoTp", QStringLiteral("SC"));
          setTesto(righe, "Descrizione2", ultimoCassa);
          setTesto(righe, "IdContropartitaTp", QStringLiteral("CL"));
          setTesto(righe, "IdContropartita", cliente);
          if (negativo) {
            setTesto(righe, "IdConto", richiesto(contoAbbuoniAtt, "IdAbbuoniAtt"));
            importiLato(false, -incasso, -incassoDiv);
            setCampo(righe, "Note", abbuoniNeg.Note());
          } else {
            setTesto(righe, "IdConto", richiesto(contoAbbuoniPas, "IdAbbuoniPas"));
            importiLato(true, incasso, incassoDiv);
            setCampo(righe, "Note", abbuoniPos.Note());
          }
          righe->Post();
        }
        // Cleared only after the first group has passed, because steps c. and i. both depend on
        // it.
        primo = false;
      }
      // p. The total rows of the movement.
      auto rigaTotale = [&](bool assegniTot, long double totale, long double totaleDiv) {
        // A total of zero makes no row. That covers collections that cancel out, such as 100 and
        // -100, and movements whose groups each had their own counterpart row.
        if (ConfrontaValori(6, totale, 0) == 0 || !ultimaPartita) return;
        rigoDaPartita(*ultimaPartita);
        setTesto(righe, "IdContoTp", QStringLiteral("SC"));
        setTesto(righe, "IdConto", conto(assegniTot));
        setTesto(righe, "IdContropartitaTp", QString());
        setTesto(righe, "IdContropartita", QStringLiteral("DIVERSI"));
        setTesto(righe, "Descrizione2", assegniTot ? ultimoAssegni : ultimoCassa);
        setCampo(righe, "Note", (assegniTot ? docAssegni : docCassa).Note());
        // One row answers all the customer rows added into it: with a causal on Avere, customers
        // at 100 and 50 are met by a single Dare of 150.
        importiLato(!segnoDare, totale, totaleDiv);
        righe->Post();
      };
      rigaTotale(false, totCassa, totCassaDiv);
      rigaTotale(true, totAssegni, totAssegniDiv);
      // q. No open-item row of the date keeps the cheque flag.
      db.ExecSQL(QStringLiteral("UPDATE Scadenze\r\n SET FlScadVista = 0\r\nWHERE TipoScadenza = 1 AND ") + chiaviIn +
                     QStringLiteral(" AND DataMovimento = :Data"),
                 pData);
    }
    return true;
  } catch (const EAbort&) {
    // An abort ends quietly, without the message the other failures show. The pending edits are
    // cancelled so that no half-filled row stays open in the tables.
    c.AnnullaModifiche();
    return false;
  } catch (const std::exception& e) {
    c.AnnullaModifiche();
    MostraMessaggio(MessaggioDi(e), mtWarning, {mbOK});
    return false;
  }
}

// Takes a row's own document out of its notes, where it would repeat Descrizione2. A row for
// document 12 with notes on 12 and 15 keeps only the line for 15. Without a matching line the
// notes stay untouched, line breaks included.
void TFXzqvAgentiDMElaborazioni::TRSMovContabiliBeforePost(TDataSet* DataSet) {
  TXField* note = DataSet ? DataSet->FindField(QStringLiteral("Note")) : nullptr;
  if (!note) return;
  const QString proprio = TestoCampo(DataSet, QStringLiteral("Descrizione2"));
  // CR LF must be the first alternative; otherwise the pair would count as two breaks and leave an
  // empty line between texts.
  QStringList righe = note->AsString().split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
  // The closing break leaves an empty last piece. Kept, it would come back as an extra blank line
  // when the text is rebuilt.
  if (!righe.isEmpty() && righe.last().isEmpty()) righe.removeLast();
  for (qsizetype i = 0; i < righe.size(); ++i) {
    // Only the first match is removed, and the method returns right after rewriting the notes, so
    // the changed list is not scanned further.
    if (righe[i].compare(proprio, Qt::CaseInsensitive) != 0) continue;
    righe.removeAt(i);
    QString testo;
    for (const QString& r : righe) testo += r + QStringLiteral("\r\n");
    note->SetAsString(testo);
    return;
  }
}

// Runs for customer, counterpart, rebate and total rows alike, so each posted row moves the
// balance of its own account for the year in EsercizioComp. TRSContiSaldi must be open, which
// GeneraMovimentoIncassi sees to before the first row. A failure raises, so the entry cannot go on
// without its balances.
void TFXzqvAgentiDMElaborazioni::TRSMovContabiliAfterPost(TDataSet* DataSet) {
  ComponentiIncassi& c = Incassi();
  if (!c.Cge().AggiornaSaldiConti(c.TRSContiSaldi, TestoCampo(DataSet, QStringLiteral("IdContoTp")),
                                  TestoCampo(DataSet, QStringLiteral("IdConto")), QString(), QString(),
                                  InteroCampo(DataSet, QStringLiteral("EsercizioComp")), 0,
                                  DataSet->FieldByName(QStringLiteral("Dare"))->AsFloat(),
                                  DataSet->FieldByName(QStringLiteral("Avere"))->AsFloat(), 0, 0, 0)) {
    throw XException(QStringLiteral("Errore in aggiornamento saldi contabili"));
  }
}
