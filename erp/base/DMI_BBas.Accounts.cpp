// Account rules of the base rules module: kinds and use of account codes,
// account states, customer and supplier classification and balances, the
// CRM's use of an account, the IBAN; the revenue and cost accounts of
// document rows.
#include <QInputDialog>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QWidget>
#include <cmath>
#include <exception>
#include <memory>

#include "erp/base/Amounts.h"
#include "erp/base/BaseHelpers.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/XElencoTipiDocumento.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/TipiRigoDoc.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XReservations.h"
#include "framework/shell/KMessages.h"

using namespace sqlrows;

using basehelpers::Avviso;

namespace {

// A local static is built on first use, so a chooser can be installed during static initialisation
// whatever the order of the source files. While it is empty, AssegnaTipoConto falls back to the
// built-in dialog.
TXSceltaTipoConto& Chooser() {
  static TXSceltaTipoConto chooser;
  return chooser;
}

// Accepts letters, digits and underscores with no leading digit. A qualified name such as
// "dbo.Articoli" is refused because of its dot.
bool IsPlainName(const QString& name) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  return plain.match(name).hasMatch();
}

// A fixed account of the company settings.
QString ContoFisso(const char* nome) {
  QString valore;
  LeggiContoFisso(QString::fromLatin1(nome), QString(), valore);
  return valore;
}

// A read whose failure (a table or column missing in an installation) counts
// as "not found"; under a savepoint, so a caller's transaction stays usable.
std::optional<QVariantList> FirstRowOrNone(TXDatabase& db, const QString& sql, const QVariantMap& params) {
  std::optional<QVariantList> row;
  db.RunIgnoringErrors([&] { row = FirstRowValues(db, sql, params); });
  return row;
}

// The two sides do not overlap, and a type in neither, such as 3, leaves CalcolaContiRigo without
// a header account. The cost side also decides whether revenue or cost columns are read.
bool IsCostSide(int tipoDoc) { return (tipoDoc >= 10 && tipoDoc <= 13) || (tipoDoc >= 20 && tipoDoc <= 22); }
bool IsCustomerSide(int tipoDoc) {
  return tipoDoc == 0 || tipoDoc == 1 || tipoDoc == 2 || tipoDoc == 4 || tipoDoc == 6 || tipoDoc == 101;
}

// Tells whether the row accounts come from the counterpart tables through TrovaContropartita;
// otherwise CalcolaContiRigo reads them from the phase or the item. Without a configuration the
// answer is false, which selects the second way.
bool GestioneContropartite(int tipoDoc) {
  if (!XZT4Config) return false;
  switch (tipoDoc) {
    case 0:
    case 1:
    case 2:
    case 4:
    case 6:
    case 101: return XZT4Config->SVEN01()->FlGesContropart();
    case 10:
    case 11:
    case 12: return XZT4Config->SACQ01()->FlGesContropart();
    case 13: return XZT4Config->SAFT01()->FlGesContropart();
    case 20:
    case 21:
    case 22: return XZT4Config->SCLV01()->FlGesContropart();
    default: return false;
  }
}

// The causal table of a document type for the row accounts; null for none.
const char* TabellaCausali(int tipoDoc) {
  // Types 20 and 101 have no table here although they belong to a side, so for them the causal
  // adds no accounts. The names go into SQL text and must stay literals.
  switch (tipoDoc) {
    case 0: return "CausaliBolleCli";
    case 1: return "CausaliFattCli";
    case 2: return "CausaliOrdCli";
    case 4: return "CausaliOffCli";
    case 6: return "CausaliVendita";
    case 10: return "CausaliBolleFor";
    case 11: return "CausaliFattFor";
    case 12: return "CausaliOrdFor";
    case 13: return "CausaliFattAut";
    case 21: return "CLVCausaliFatture";
    case 22: return "CLVCausaliOrdini";
    default: return nullptr;
  }
}

// The four values travel together through the levels of CalcolaContiRigo. An empty string means
// still to be found, and riempi relies on that.
struct ContiRigo {
  QString conto, ccr, voce, commessa;
};

// The SQLite procedure: the figures of spCalcolaSaldiCliFor from the
// documents (DocumentiCliFor) and open items (ScadenzeCliFor) of an account,
// written to SaldiCliFor when FlDefinitivo is 1.
XProcedureResult CalcolaSaldiCliForSqlite(TXDatabase& db, const QStringList& a) {
  // The arguments are positional and must match the list built in CalcolaSaldiCF: document type,
  // the six figure flags at 1 to 6, account type at 7, account at 8, FlDefinitivo at 9 and
  // decimals at 10.
  if (a.size() != 11) throw EXDatabaseError(QStringLiteral("spCalcolaSaldiCliFor: attesi 11 parametri"));
  auto flag = [&](int i) { return a[i].trimmed() == QLatin1String("1"); };
  const QString tipo = a[7].trimmed().toUpper();
  const QString conto = a[8];
  const bool definitivo = flag(9);
  const int decimali = std::clamp(a[10].toInt(), 0, 10);
  // The order of these names is shared by the flags, the queries, the values and the result
  // columns. A figure with index i sits in row[1 + i], because column 0 holds Risultato.
  static const char* const kNomi[6] = {"MonteOrdini", "DaFatturare", "Fatturato", "Scoperto", "Insoluto", "Scaduto"};
  XProcedureResult result;
  result.columns << QStringLiteral("Risultato");
  for (const char* n : kNomi) result.columns << QString::fromLatin1(n);
  QVariantList row{0, QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()};
  // A type other than CL or FO, or a blank account, is answered with Risultato 0 and null figures.
  // Nothing is read or written and no error is raised.
  if ((tipo != QLatin1String("CL") && tipo != QLatin1String("FO")) || conto.trimmed().isEmpty()) {
    result.rows << row;
    return result;
  }
  bool chiesti[6];
  // No flag at all means all six figures. Once one is set, only the flagged ones are computed and
  // the other columns stay null.
  bool nessuno = true;
  for (int i = 0; i < 6; ++i) {
    chiesti[i] = flag(1 + i);
    if (chiesti[i]) nessuno = false;
  }
  const QVariantMap key{{QStringLiteral("IdContoTp"), tipo}, {QStringLiteral("IdConto"), conto}};
  // The open part is floored at zero document by document. With one document of 100 fulfilled for
  // 30 and another of 100 fulfilled for 120, the sum is 70 and not 50.
  const QString docs = QStringLiteral(
      "SELECT COALESCE( SUM( CASE WHEN Totale > COALESCE( TotaleEvaso, 0 ) THEN Totale - COALESCE( TotaleEvaso, 0 ) "
      "ELSE 0 END ), 0 ) FROM DocumentiCliFor WHERE IdContoTp = :IdContoTp AND IdConto = :IdConto "
      "AND FlTipoDocumento IN ( %1 )");
  // There is no floor here: an item of 100 with 120 paid counts as -20 and lowers the total of the
  // account.
  const QString items = QStringLiteral(
      "SELECT COALESCE( SUM( Importo - COALESCE( ImportoPagato, 0 ) ), 0 ) FROM ScadenzeCliFor "
      "WHERE IdContoTp = :IdContoTp AND IdConto = :IdConto%1");
  const QString sql[6] = {
      docs.arg(QStringLiteral("2, 12")),
      docs.arg(QStringLiteral("0, 10")),
      QStringLiteral("SELECT COALESCE( SUM( Totale ), 0 ) FROM DocumentiCliFor WHERE IdContoTp = :IdContoTp "
                     "AND IdConto = :IdConto AND FlTipoDocumento IN ( 1, 6, 11, 13 )"),
      items.arg(QString()),
      items.arg(QStringLiteral(" AND FlInsoluto = 1")),
      items.arg(QStringLiteral(" AND DataScadenza < :Oggi")),
  };
  long double valori[6] = {};
  // A transaction is opened only when the caller has none. Inside the caller's, commit and
  // rollback stay with the caller. It starts before the reads, so the figures and the row written
  // from them belong together.
  const bool proprio = !db.InTransaction();
  if (proprio) db.StartWriteTransaction();
  try {
    QStringList assegnazioni;
    QVariantMap params = key;
    for (int i = 0; i < 6; ++i) {
      if (!nessuno && !chiesti[i]) continue;
      QVariantMap p = key;
      // Only the last query has this placeholder. It is bound to midnight at the start of today,
      // so an item due today is not yet overdue.
      if (i == 5) p.insert(QStringLiteral("Oggi"), QDateTime(QDate::currentDate(), QTime(0, 0)));
      valori[i] = ArrotondaValore(decimali, AmountOf(db.ScalarValue(sql[i], p)));
      row[1 + i] = DecimalText(valori[i]);
      const QString nome = QString::fromLatin1(kNomi[i]);
      assegnazioni << nome + QStringLiteral(" = :") + nome;
      params.insert(nome, row[1 + i]);
    }
    if (definitivo) {
      params.insert(QStringLiteral("Oggi"), QDateTime::currentDateTime());
      // The update names just the figures computed in this call, so the stored values of the
      // others survive a partial request.
      const int aggiornate =
          db.ExecSQL(
                QStringLiteral("UPDATE SaldiCliFor SET ") + assegnazioni.join(QStringLiteral(", ")) +
                    QStringLiteral(", DataAggiornamento = :Oggi WHERE IdContoTp = :IdContoTp AND IdConto = :IdConto"),
                params)
              .numRowsAffected();
      // The account has no balance row yet. The insert fills all six columns, with 0 for the
      // figures that were not requested.
      if (aggiornate == 0) {
        QVariantMap ins = key;
        for (int i = 0; i < 6; ++i) ins.insert(QString::fromLatin1(kNomi[i]), DecimalText(valori[i]));
        ins.insert(QStringLiteral("Oggi"), QDateTime::currentDateTime());
        db.ExecSQL(QStringLiteral("INSERT INTO SaldiCliFor ( IdContoTp, IdConto, MonteOrdini, DaFatturare, Fatturato, "
                                  "Scoperto, Insoluto, Scaduto, DataAggiornamento ) VALUES ( :IdContoTp, :IdConto, "
                                  ":MonteOrdini, :DaFatturare, :Fatturato, :Scoperto, :Insoluto, :Scaduto, :Oggi )"),
                   ins);
      }
    }
    if (proprio) db.Commit();
  } catch (...) {
    if (proprio) {
      try {
        db.Rollback();
      } catch (const XException&) {
        // the first error is the one to report
      }
    }
    throw;
  }
  // Set after the commit, so a result of 1 implies that the figures asked for were computed and,
  // with FlDefinitivo, stored.
  row[0] = 1;
  result.rows << row;
  return result;
}

// The kinds of a code shown for the user to choose one.
QString ScegliTipoContoDialogo(QWidget* controllo, const QString& conto, const QStringList& tipi) {
  auto descrizione = [](const QString& tipo) {
    if (tipo.compare(QLatin1String("CL"), Qt::CaseInsensitive) == 0) return QStringLiteral(" - Cliente");
    if (tipo.compare(QLatin1String("FO"), Qt::CaseInsensitive) == 0) return QStringLiteral(" - Fornitore");
    if (tipo.compare(QLatin1String("CP"), Qt::CaseInsensitive) == 0) return QStringLiteral(" - Cliente provvisorio");
    if (tipo.compare(QLatin1String("SC"), Qt::CaseInsensitive) == 0) return QStringLiteral(" - Sottoconto");
    return QString();
  };
  // Built in the same order as tipi, so the position of the chosen label leads back to the bare
  // type code. A type without a description appears as its code alone.
  QStringList voci;
  for (const QString& t : tipi) voci << t + descrizione(t);
  QInputDialog dialogo(controllo);
  dialogo.setWindowTitle(QStringLiteral("Tipo conto"));
  dialogo.setLabelText(QStringLiteral("Il codice %1 esiste con più tipi di conto: scegliere il tipo").arg(conto));
  dialogo.setComboBoxItems(voci);
  dialogo.setComboBoxEditable(false);
  dialogo.setOkButtonText(QStringLiteral("OK"));
  dialogo.setCancelButtonText(QStringLiteral("Annulla"));
  // Cancelling gives an empty type, the same answer as for a code that does not exist.
  if (dialogo.exec() != QDialog::Accepted) return {};
  const int i = voci.indexOf(dialogo.textValue());
  return i >= 0 ? tipi[i] : QString();
}

}  // namespace

// Replaces the current chooser for the whole program; an empty one brings back the built-in
// dialog.
void SetSceltaTipoConto(TXSceltaTipoConto chooser) { Chooser() = std::move(chooser); }
const TXSceltaTipoConto& SceltaTipoConto() { return Chooser(); }

void RegistraProceduraSaldiSqlite() {
  // The static initialiser runs once however many times the function is called, so the procedure
  // is registered a single time.
  static const bool registered = [] {
    RegisterSqliteProcedure(QStringLiteral("spCalcolaSaldiCliFor"), CalcolaSaldiCliForSqlite);
    return true;
  }();
  (void)registered;
}

// ---------------------------------------------------------------------------
// Account codes

QString TDMIBbas::AssegnaTipoConto(QWidget* Controllo, const QString& IdConto) {
  // A code is unique only together with its type, so the same code may be both CL and FO. No row
  // gives an empty answer and one row its type; the chooser comes in only from two rows up.
  QSqlQuery q = Database().ExecSQL(QStringLiteral("SELECT IdContoTp FROM PianoConti WHERE IdConto = :IdConto"),
                                   {{QStringLiteral("IdConto"), TextParam(IdConto)}});
  QStringList tipi;
  while (q.next()) tipi << TextOf(q.value(0));
  if (tipi.isEmpty()) return {};
  if (tipi.size() == 1) return tipi.first();
  // An installed chooser takes precedence over the dialog and is called even without a control, so
  // it must cope with a null one.
  const TXSceltaTipoConto& scegli = SceltaTipoConto();
  if (scegli) return scegli(Controllo, IdConto, tipi);
  // The user is asked only on behalf of a control, never on a batch path.
  return Controllo ? ScegliTipoContoDialogo(Controllo, IdConto, tipi) : QString();
}

// Raises an exception on an invalid name instead of answering false, so that a caller about to
// delete a code does not take the failure for "not in use".
bool TDMIBbas::CodiceInUso(const QString& NomeCampo, const QString& NomeTabella, const QString& Valore) {
  // The names go into the statement's text: only plain names are taken.
  if (!IsPlainName(NomeCampo) || !IsPlainName(NomeTabella)) {
    throw XException(QStringLiteral("Nome di tabella o di campo non valido: %1.%2").arg(NomeTabella, NomeCampo));
  }
  const QVariant n =
      Database().ScalarValue(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = :Valore").arg(NomeTabella, NomeCampo),
                             {{QStringLiteral("Valore"), TextParam(Valore)}});
  return IntOf(n) > 0;
}

int TDMIBbas::CalcolaSaldiCF(const TCalcolaSaldiCF& P, int TipoCFG) {
  // With this setting at 0 or 1 no procedure is called, and the result 0 counts as success for
  // AggiornaSaldiCF.
  if (TipoCFG <= 1) return 0;
  auto b = [](bool v) { return v ? QStringLiteral("1") : QStringLiteral("0"); };
  QString errore;
  // Stays -1 until the procedure has answered. In the end -1 means failure, already shown to the
  // user, and other values are the Risultato returned by the procedure.
  int risultato = -1;
  // Under a savepoint: a failed call leaves the caller's transaction usable.
  const bool ok = Database().RunIgnoringErrors(
      [&] {
        const int decimali = FormatiApplicazione().GetDecimali(fnValoreIT);
        const XProcedureResult r = Database().CallProcedure(
            QStringLiteral("spCalcolaSaldiCliFor"),
            {QString::number(P.FlTipoDoc), b(P.FlMonteOrdini), b(P.FlDaFatturare), b(P.FlFatturato), b(P.FlScoperto),
             b(P.FlInsoluto), b(P.FlScaduto), TextParam(P.IdContoTp), TextParam(P.IdConto), b(P.FlDefinitivo),
             QString::number(decimali)});
        // Risultato is looked up by name and without regard to case, so the position of the column
        // and the spelling of its name do not matter.
        for (int i = 0; i < r.columns.size(); ++i) {
          if (r.columns[i].compare(QLatin1String("Risultato"), Qt::CaseInsensitive) == 0 && !r.rows.isEmpty() &&
              i < r.rows.first().size()) {
            risultato = IntOf(r.rows.first()[i]);
            return;
          }
        }
        // Reached when the column or its row is missing. RunIgnoringErrors catches this too, so it
        // takes the same path as a database error: message and -1.
        throw EXDatabaseError(QStringLiteral("spCalcolaSaldiCliFor non ha restituito Risultato"));
      },
      &errore);
  if (!ok) {
    MostraMessaggio(QStringLiteral("Errore in aggiornamento saldi clienti/fornitori. Codice: <") + P.IdContoTp +
                        QStringLiteral("> <") + P.IdConto + QStringLiteral(">. Errore: ") + errore,
                    mtInformation, {mbOK});
    return -1;
  }
  return risultato;
}

// Recomputes and stores the balances of one account, since FlDefinitivo is set. It also answers
// true when the company setting turns balances off and nothing was done.
bool TDMIBbas::AggiornaSaldiCF(const QString& Tipo, const QString& IdConto, int TipoDoc) {
  TCalcolaSaldiCF p;
  p.FlTipoDoc = TipoDoc;
  p.IdContoTp = Tipo;
  p.IdConto = IdConto;
  p.FlDefinitivo = true;
  return CalcolaSaldiCF(p, ApplConfig.FlGesSaldiCliFor) >= 0;
}

// Refreshes the balances after a document has been saved. The result is false when the user gave
// up on either account; the document itself is not touched.
bool TDMIBbas::AggiornaSaldiCFDoc(const QString& IdContoTp, const QString& IdConto, const QString& IdContoPre,
                                  int TipoDoc, int TipoOperazione) {
  const QString chi = IdContoTp == QLatin1String("CL")   ? QStringLiteral("cliente")
                      : IdContoTp == QLatin1String("FO") ? QStringLiteral("fornitore")
                                                         : QStringLiteral("sottoconto");
  // Retries while the user asks for it. No is the default answer, so a run
  // without a user (which answers the default) asks once and goes on.
  auto aggiorna = [&](const QString& conto, const char* domanda, const char* rinuncia) {
    while (!AggiornaSaldiCF(IdContoTp, conto, TipoDoc)) {
      if (MostraMessaggio(QString::fromUtf8(domanda).arg(chi, conto), mtConfirmation, {mbYes, mbNo}, 1) != mrYes) {
        MostraMessaggio(QString::fromUtf8(rinuncia).arg(chi, conto), mtWarning, {mbOK});
        return false;
      }
    }
    return true;
  };
  bool precedente = true;
  // When a changed document moves from account A to account B, A must lose the amounts and B gain
  // them, so both are recomputed. The old account is taken to be of the same type as the new one.
  if (TipoOperazione == 1 && IdContoPre != IdConto) {
    precedente = aggiorna(IdContoPre,
                          "Errore in aggiornamento dei progressivi del %1 <%2> originariamente intestatario. "
                          "Effettuo nuovamente l'aggiornamento ?",
                          "I progressivi del %1 <%2> originariamente intestatario del documento non sono stati "
                          "aggiornati, sarà necessario effettuare manualmente tale operazione.");
  }
  // Computed into its own variable before the two results are joined, so the current account is
  // refreshed even if the previous one failed.
  const bool attuale = aggiorna(IdConto,
                                "Errore in aggiornamento dei progressivi del %1 <%2> intestatario. "
                                "Effettuo nuovamente l'aggiornamento ?",
                                "I progressivi del %1 <%2> intestatario del documento non sono stati aggiornati, "
                                "sarà necessario effettuare manualmente tale operazione.");
  return precedente && attuale;
}

// ---------------------------------------------------------------------------
// Account states

namespace {

// "Codice <code> - <message>", with the alternative account when the state
// asks for one; empty when the state is not listed.
std::optional<QString> MessaggioStato(TDataSet* TStato, TDataSet* TConti, int stato, const QString& codice) {
  // Leaves TStato on the state it found, and TestContoTp reads the message from there afterwards.
  // TConti must already stand on the account, because the alternative code is taken from its
  // current record.
  if (!TStato->Active()) TStato->Open();
  if (!TStato->Locate(QStringLiteral("IdStato"), stato)) return std::nullopt;
  QString testo = QStringLiteral("Codice %1 - %2").arg(codice, TestoCampo(TStato, "Messaggio"));
  if (InteroCampo(TStato, "FlContoAlter") == 1)
    testo += QStringLiteral(" - Usare codice alternativo: ") + TestoCampo(TConti, "IdContoAlter");
  return testo;
}

}  // namespace

// Checks that an account exists and that its state allows use on the date of the document.
// FlagTest is an exclusive limit: with 9, states up to 8 pass and 9 is refused. State 10 ignores
// the limit and is judged by date alone. A refusal is shown to the user before false is returned.
bool TDMIBbas::TestContoTp(TDataSet* TConti, TDataSet* TStato, const QString& Codice, const QString& CodiceTp,
                           int FlagTest, DayNumber DataDoc) {
  if (!TConti || !TStato) throw XException(QStringLiteral("Tabelle dei conti e degli stati non assegnate"));
  if (!TConti->Active()) TConti->Open();
  // A successful search leaves TConti on the account; the state, the obsolescence date and the
  // alternative code below all come from that record.
  if (!TConti->Locate(QStringLiteral("IdContoTp;IdConto"), QVariantList{CodiceTp, Codice}, loCaseInsensitive)) {
    Avviso(QStringLiteral("Codice conto <%1> non esistente").arg(Codice));
    return false;
  }
  const int stato = InteroCampo(TConti, "IdStato");
  bool accettato = false;
  if (stato == 10) {
    const DayNumber obsoleto = FieldDay(TConti, QStringLiteral("DataObsoleto"));
    // A document of that very day, at any hour, is still in time.
    accettato = DataDoc != 0 && (DataDoc < 0 || obsoleto <= 0 || std::floor(DataDoc) <= obsoleto);
    if (!accettato) {
      Avviso(QStringLiteral("Il codice selezionato <%1> risulta obsoleto").arg(Codice));
      return false;
    }
  } else {
    accettato = stato < FlagTest;
  }
  if (!accettato) {
    // A state not listed in the state table has no text of its own, so the generic message is
    // shown.
    const auto testo = MessaggioStato(TStato, TConti, stato, Codice);
    Avviso(testo ? *testo : QStringLiteral("Errore in controllo stato"));
    return false;
  }
  // These states are accepted; the message is for information, depends on the setting and does not
  // change the result.
  if (stato >= 1 && stato <= 6 && XZT4Config && XZT4Config->BBAS01()->FlMostraStati()) {
    const auto testo = MessaggioStato(TStato, TConti, stato, Codice);
    if (testo && !TestoCampo(TStato, "Messaggio").isEmpty()) Avviso(*testo);
  }
  return true;
}

bool TDMIBbas::TestCodiceConto(const QString& Tipo, const QString& Codice, bool ChkStato) {
  const auto row =
      FirstRowValues(Database(),
                     QStringLiteral("SELECT IdStato FROM PianoConti WHERE IdContoTp = :IdContoTp AND "
                                    "IdConto = :IdConto"),
                     {{QStringLiteral("IdContoTp"), TextParam(Tipo)}, {QStringLiteral("IdConto"), TextParam(Codice)}});
  // Without the state check the existence of the account is enough.
  if (!row || !ChkStato) return row.has_value();
  bool ok = false;
  const int stato = (*row)[0].toInt(&ok);
  // A null or non-numeric state blocks nothing. States above 8 are left to the user, with No as
  // the default, so a run without a user answers false.
  if (!ok || stato <= 8) return true;
  return MostraMessaggio(
             QStringLiteral("Il codice \"") + Codice + QStringLiteral("\" è bloccato oppure obsoleto. Proseguo ?"),
             mtConfirmation, {mbYes, mbNo}, 1) == mrYes;
}

bool TDMIBbas::GetTipoCliFor(TXTipoCliFor& X) {
  // -1 means not determined. Values that do not apply keep it: FlPercipiente for a customer,
  // FlCondominio and FlSoggProcConc for a supplier. FlPrivato either becomes 1 or stays at -1.
  X.FlTipoMastro = X.FlEstero = X.FlPrivato = X.FlCondominio = X.FlEntePubblico = X.FlPercipiente = X.FlSoggProcConc =
      -1;
  const bool cliente = X.IdContoTp == QLatin1String("CL");
  if (!cliente && X.IdContoTp != QLatin1String("FO")) {
    Avviso(QStringLiteral("Tipo conto diverso da CL/FO non valido"));
    return false;
  }
  TXDatabase& db = Database();
  // Columns 0 to 5 mean the same in both queries. From 6 on they differ, so the reads at the end
  // must follow the branch chosen here.
  const QString sql = cliente ? QStringLiteral(
                                    "SELECT IdMastro, IdNazione, FlPrivato, PartitaIva, IdIso, "
                                    "FlEntePubblico, FlSoggettoRdA, FlRipartizione FROM Clienti "
                                    "WHERE IdConto = :IdConto")
                              : QStringLiteral(
                                    "SELECT IdMastro, IdNazione, FlPrivato, PartitaIva, IdIso, "
                                    "FlEntePubblico, FlPercepente FROM Fornitori WHERE IdConto = :IdConto");
  const auto conto = FirstRowValues(db, sql, {{QStringLiteral("IdConto"), TextParam(X.IdConto)}});
  // A missing account is reported by the result alone, whereas a missing ledger below also shows a
  // message.
  if (!conto) return false;
  const QString mastro = TextOf((*conto)[0]);
  const auto m = FirstRowValues(db, QStringLiteral("SELECT FlTipoMastro FROM Mastri WHERE IdMastro = :IdMastro"),
                                {{QStringLiteral("IdMastro"), TextParam(mastro)}});
  if (!m) {
    Avviso(QStringLiteral("Mastro <") + mastro + QStringLiteral("> non trovato"));
    return false;
  }
  X.FlTipoMastro = IntOf((*m)[0]);
  const bool esteroMastro = X.FlTipoMastro == 2 || X.FlTipoMastro == 4 || X.FlTipoMastro == 6 || X.FlTipoMastro == 8;
  // Two conditions are needed: a ledger of an even type from 2 to 8 and a country other than the
  // default one. An account of the home country under such a ledger is still domestic.
  X.FlEstero = esteroMastro && TextOf((*conto)[1]).compare(ApplConfig.NazioneDef, Qt::CaseInsensitive) != 0 ? 1 : 0;
  // Private when flagged as such, or when an Italian account has no VAT number. A foreign account
  // without one is not taken for private.
  if (IntOf((*conto)[2]) == 1 || (TextOf((*conto)[3]).trimmed().isEmpty() &&
                                  TextOf((*conto)[4]).compare(QLatin1String("IT"), Qt::CaseInsensitive) == 0))
    X.FlPrivato = 1;
  X.FlEntePubblico = IntOf((*conto)[5]);
  if (cliente) {
    X.FlCondominio = IntOf((*conto)[6]);
    X.FlSoggProcConc = IntOf((*conto)[7]);
  } else {
    X.FlPercipiente = IntOf((*conto)[6]);
  }
  return true;
}

// ---------------------------------------------------------------------------
// CRM use of an account, IBAN

bool TDMIBbas::CMT_CheckContoMovimentato(const QString& AIdContoTP, const QString& AIdConto) {
  TXDatabase& db = Database();
  // Stops at the first table that uses the account. It raises an exception rather than answering
  // false, so true is the only value a caller ever receives.
  for (const char* tabella : {"CTM_Impegni", "CTM_Opportunita"}) {
    const QString t = QString::fromLatin1(tabella);
    const QVariant n = db.ScalarValue(
        QStringLiteral("SELECT COUNT( IdContoTP ) FROM ") + t +
            QStringLiteral(" WHERE IdContoTp = :IdContoTp AND IdConto = :IdConto"),
        {{QStringLiteral("IdContoTp"), TextParam(AIdContoTP)}, {QStringLiteral("IdConto"), TextParam(AIdConto)}});
    if (IntOf(n) > 0)
      throw XException(
          QStringLiteral("Impossibile eliminare conto utilizzato in ZT4 CRM, sono presenti %1").arg(t.mid(4)));
  }
  return true;
}

void TDMIBbas::CMT_DeleteConto(const QString& AIdContoTP, const QString& AIdConto) {
  // Opens no transaction of its own: whether rows already deleted come back when a later table
  // fails depends on the caller's. CMT_CheckContoMovimentato looks at other tables and is not
  // called here, so it has to be run beforehand.
  TXDatabase& db = Database();
  for (const char* tabella : {"CTM_Profilazione", "CTM_ProfilazioneAss", "CTM_ProfilazioneCont"}) {
    const QString t = QString::fromLatin1(tabella);
    try {
      db.ExecSQL(
          QStringLiteral("DELETE FROM ") + t + QStringLiteral(" WHERE IdContoTp = :IdContoTp AND IdConto = :IdConto"),
          {{QStringLiteral("IdContoTp"), TextParam(AIdContoTP)}, {QStringLiteral("IdConto"), TextParam(AIdConto)}});
    } catch (const XException&) {
      // The database error is replaced by one that names the table, so the original cause does not
      // reach the caller.
      throw XException(QStringLiteral("Errore in cancellazione tabella %1").arg(t));
    }
  }
}

QString TDMIBbas::SetCampiIban(const TIbanElementi& P) {
  // The parts are joined without padding or checks, so each must already have its full width. An
  // Italian IBAN has 27 characters: 2 for the country, 2 check digits, 1 for the CIN, 5 for ABI, 5
  // for CAB and 12 for the account number.
  return P.IdStatoIBAN + P.CkDgtIBAN + P.CIN + P.ABI + P.CAB + P.NumeroCC;
}

// ---------------------------------------------------------------------------
// Revenue and cost accounts of document rows

bool TDMIBbas::TrovaContropartita(const QString& TipoRicavo, const QString& ContoTp, const QString& Conto,
                                  int Magazzino, QString& Ricavo, QString& ContoCCR, QString& VoceCR, QString& Commessa,
                                  int FlCR, bool FlStorno) {
  // Cleared before anything can fail, so a false result leaves all four outputs empty.
  Ricavo.clear();
  ContoCCR.clear();
  VoceCR.clear();
  Commessa.clear();
  const QString tipo = ContoTp.toUpper();
  const char* anagrafica = tipo == QLatin1String("CP")   ? "ClientiProvv"
                           : tipo == QLatin1String("CL") ? "Clienti"
                           : tipo == QLatin1String("FO") ? "Fornitori"
                                                         : nullptr;
  if (!anagrafica) return false;
  try {
    TXDatabase& db = Database();
    QString mastro, attivita;
    // If the account is not found, ledger and activity stay empty and only rows that leave both
    // blank can match.
    if (const auto c = FirstRowOrNone(db,
                                      QStringLiteral("SELECT IdMastro, IdAttivita FROM %1 WHERE IdConto = :IdConto")
                                          .arg(QString::fromLatin1(anagrafica)),
                                      {{QStringLiteral("IdConto"), TextParam(Conto)}})) {
      mastro = TextOf((*c)[0]);
      attivita = TextOf((*c)[1]);
    }
    QList<QVariantList> righe;
    db.RunIgnoringErrors([&] {
      // One query fetches every row that could apply, with nulls turned into '' and 0. The ranking
      // is then done in memory, which avoids up to eight queries.
      QSqlQuery q = db.ExecSQL(
          QStringLiteral("SELECT COALESCE( IdMastro, '' ), COALESCE( IdAttivita, '' ), COALESCE( IdMagazzino, 0 ), "
                         "IdConto, IdContoStorno, IdContoCCR, IdVoceCR, IdCommessa FROM %1 "
                         "WHERE IdTipo = :IdTipo AND ( IdMastro = :IdMastro OR COALESCE( IdMastro, '' ) = '' ) "
                         "AND ( IdAttivita = :IdAttivita OR COALESCE( IdAttivita, '' ) = '' ) "
                         "AND ( IdMagazzino = :IdMagazzino OR COALESCE( IdMagazzino, 0 ) = 0 )")
              .arg(FlCR == 1 ? QStringLiteral("ContiCosto") : QStringLiteral("Contropartite")),
          {{QStringLiteral("IdTipo"), TextParam(TipoRicavo)},
           {QStringLiteral("IdMastro"), TextParam(mastro)},
           {QStringLiteral("IdAttivita"), TextParam(attivita)},
           {QStringLiteral("IdMagazzino"), Magazzino}});
      while (q.next()) {
        QVariantList r;
        for (int i = 0; i < 8; ++i) r << q.value(i);
        righe << r;
      }
    });
    // The most specific row first: ledger, then warehouse, then activity
    // within the ledger; activity before warehouse without it.
    struct Candidato {
      bool mastro, attivita, magazzino;
    };
    // For ledger M1, activity A and warehouse 2, a row (M1, blank, 2) comes before (M1, A, 0).
    // Among rows without a ledger, (blank, A, 0) comes before (blank, blank, 2).
    static constexpr Candidato kOrdine[] = {{true, true, true},   {true, false, true},  {true, true, false},
                                            {true, false, false}, {false, true, true},  {false, true, false},
                                            {false, false, true}, {false, false, false}};
    for (const Candidato& c : kOrdine) {
      // A dimension that is not required must be blank in the row. A row meant for a specific
      // activity is therefore not picked by a step that leaves the activity out.
      const QString m = c.mastro ? mastro : QString();
      const QString a = c.attivita ? attivita : QString();
      const int w = c.magazzino ? Magazzino : 0;
      for (const QVariantList& r : righe) {
        if (TextOf(r[0]).compare(m, Qt::CaseInsensitive) != 0 || TextOf(r[1]).compare(a, Qt::CaseInsensitive) != 0 ||
            IntOf(r[2]) != w)
          continue;
        // A credit note takes the reversal account of the row; the other three values are the same
        // in both cases.
        Ricavo = TextOf(FlStorno ? r[4] : r[3]);
        ContoCCR = TextOf(r[5]);
        VoceCR = TextOf(r[6]);
        Commessa = TextOf(r[7]);
        return true;
      }
    }
    return false;
  } catch (const std::exception&) {
    return false;
  }
}

// Determines the four accounts of the row being edited. It collects candidates from the causal,
// the row, the account's counterpart and the fixed accounts, then merges them in the configured
// order. The result is false only when a phase or product code is not found; in the early exits
// the outputs keep the values the caller passed in.
bool TDMIBbas::CalcolaContiRigo(int TipoDoc, TDataSet* tTesta, TDataSet* tRighe, QString& IdConto, QString& IdContoCCR,
                                QString& IdVoceCR, QString& IdCommessa) {
  // Nothing to do unless the row is being edited or inserted; this counts as success.
  if (!tRighe || (tRighe->State() != dsEdit && tRighe->State() != dsInsert)) return true;
  TXDatabase& db = Database();
  const bool costo = IsCostSide(TipoDoc);
  const bool gestione = GestioneContropartite(TipoDoc);
  QString contoTp, conto;
  if (IsCustomerSide(TipoDoc)) {
    contoTp = TestoCampo(tTesta, "IdClienteTp");
    conto = TestoCampo(tTesta, "IdCliente");
  } else if (costo) {
    contoTp = TestoCampo(tTesta, "IdFornitoreTp");
    conto = TestoCampo(tTesta, "IdFornitore");
  }
  const QString causale = TestoCampo(tTesta, "IdCausale");
  std::optional<ContiRigo> contiCausale;
  bool storno = false;
  if (const char* tabella = TabellaCausali(TipoDoc)) {
    // For these four types the query also asks for FlTipoDocumento. It becomes column 4, which may
    // be read only under the same condition.
    const bool fattura = TipoDoc == 1 || TipoDoc == 11 || TipoDoc == 13 || TipoDoc == 21;
    // A table or causal that cannot be read leaves contiCausale empty, and its level is then
    // skipped without a message.
    const auto c = FirstRowOrNone(
        db,
        QStringLiteral("SELECT IdConto, IdContoCCR, IdVoceCR, IdCommessa%1 FROM %2 WHERE IdCausale = :IdCausale")
            .arg(fattura ? QStringLiteral(", FlTipoDocumento") : QString(), QString::fromLatin1(tabella)),
        {{QStringLiteral("IdCausale"), TextParam(causale)}});
    if (c) {
      contiCausale = ContiRigo{TextOf((*c)[0]), TextOf((*c)[1]), TextOf((*c)[2]), TextOf((*c)[3])};
      if (fattura) {
        // The invoice types the company initialisation listed; without the
        // base module, the view they are read from.
        const int tipo = IntOf((*c)[4]);
        if (DMIBase && DMIBase->XElencoTipiDocFatture()) {
          storno = DMIBase->XElencoTipiDocFatture()->GetTipoDocumento(tipo).FlNotaCredito;
        } else {
          const auto t = FirstRowOrNone(
              db,
              QStringLiteral(
                  "SELECT FlNotaCredito FROM vTipiDocumentoFatture WHERE FlTipoDocumento = :FlTipoDocumento"),
              {{QStringLiteral("FlTipoDocumento"), tipo}});
          storno = t && IntOf((*t)[0]) != 0;
        }
      }
    }
  }
  const QString tipoRicavo = TestoCampo(tRighe, costo ? QStringLiteral("IdTipoCosto") : QStringLiteral("IdTipoRicavo"));
  const TTipoRigoDoc* tipoRigo = TrovaTipoRigoDoc(TipoDoc, causale, InteroCampo(tRighe, "TipoRigo"));
  // A row type that is unknown, or of class 2, gets no accounts: the outputs stay as they were and
  // the call succeeds.
  if (!tipoRigo || tipoRigo->FlClasseRigo == 2) return true;

  // Row-level accounts.
  ContiRigo rigo;
  // With counterpart management on, the row's type and the header account lead to the accounts; a
  // search that finds nothing leaves rigo empty for later levels to fill. With it off, only
  // product rows have a source here, the phase or the item.
  if (gestione) {
    if (!tipoRicavo.isEmpty() && !conto.isEmpty()) {
      TrovaContropartita(tipoRicavo, contoTp, conto, InteroCampo(tRighe, "IdMagazzino"), rigo.conto, rigo.ccr,
                         rigo.voce, rigo.commessa, costo ? 1 : 0, storno);
    }
  } else if (tipoRigo->FlProdotto) {
    const QString fase = TestoCampo(tRighe, "IdFase");
    // For these types a row with a phase takes the cost account of that phase, and its product is
    // not looked up.
    if (TipoDoc >= 20 && TipoDoc <= 22 && !fase.isEmpty()) {
      const auto f = FirstRowOrNone(db, QStringLiteral("SELECT IdContoCosto FROM CLVFasi WHERE IdFase = :IdFase"),
                                    {{QStringLiteral("IdFase"), fase}});
      if (!f) {
        Avviso(QStringLiteral("Codice fase <%1> non esistente, impossibile determinare conto di costo").arg(fase));
        return false;
      }
      rigo.conto = TextOf((*f)[0]);
    } else {
      const QString prodotto = TestoCampo(tRighe, "IdProdotto");
      // Type 4 rows of either configured row type refer to a provisional item, so the code is
      // looked up in ArticoliProvv instead of Articoli.
      const bool provvisorio = TipoDoc == 4 && XZT4Config &&
                               (tipoRigo->TipoRigo == XZT4Config->SOFC01()->TipoRigoProdPN() ||
                                tipoRigo->TipoRigo == XZT4Config->SOFC01()->TipoRigoProdPO());
      const auto p =
          FirstRowOrNone(db,
                         QStringLiteral("SELECT IdContoRicavo, IdContoCosto FROM %1 WHERE IdProdotto = :IdProdotto")
                             .arg(provvisorio ? QStringLiteral("ArticoliProvv") : QStringLiteral("Articoli")),
                         {{QStringLiteral("IdProdotto"), TextParam(prodotto)}});
      if (!p) {
        Avviso(QStringLiteral("Codice prodotto <%1> non valido").arg(prodotto));
        return false;
      }
      // The query returns the revenue account first and the cost account second.
      rigo.conto = TextOf((*p)[costo ? 1 : 0]);
    }
  }

  // Kept as a function so that PianoConti is queried only when a level needs it. No header
  // account, or no row, gives an empty text.
  auto contropartitaConto = [&] {
    const auto r = FirstRowOrNone(
        db,
        QStringLiteral("SELECT IdContropartita FROM PianoConti WHERE IdContoTp = :IdContoTp "
                       "AND IdConto = :IdConto"),
        {{QStringLiteral("IdContoTp"), TextParam(contoTp)}, {QStringLiteral("IdConto"), TextParam(conto)}});
    return r ? TextOf((*r)[0]) : QString();
  };
  const ContiRigo fissi{ContoFisso(costo ? "IdCostoForfait" : "IdRicavoForfait"), ContoFisso("IdContoCCR"),
                        ContoFisso("IdVoceCR"), ContoFisso("IdCommessa")};
  // Fills gaps and never replaces. If r has account 700 and no cost centre, and da has 710 and C1,
  // the result is 700 with C1.
  auto riempi = [](ContiRigo& r, const ContiRigo& da) {
    if (r.conto.isEmpty()) r.conto = da.conto;
    if (r.ccr.isEmpty()) r.ccr = da.ccr;
    if (r.voce.isEmpty()) r.voce = da.voce;
    if (r.commessa.isEmpty()) r.commessa = da.commessa;
  };

  ContiRigo esito;
  std::optional<QVariantList> config;
  const QString sqlConfig = QStringLiteral(
      "SELECT FlLivello01, FlLivello02, FlLivello03, FlLivello04 FROM ConfigContiCR "
      "WHERE FlTipoDocumento = :FlTipoDocumento AND IdCausale = :IdCausale");
  // From the most specific rule to the most general: type and causal, then the type with a blank
  // causal, then type -1 for all documents. The first row found is used whole; levels of different
  // rows are not combined.
  for (const auto& [tipo, caus] : {std::pair<int, QString>{TipoDoc, causale}, {TipoDoc, QString()}, {-1, QString()}}) {
    config = FirstRowOrNone(
        db, sqlConfig, {{QStringLiteral("FlTipoDocumento"), tipo}, {QStringLiteral("IdCausale"), TextParam(caus)}});
    if (config) break;
  }
  if (config) {
    // Levels in order; the first one's source sets the values (nothing is set
    // before it), each later one fills only what is still empty.
    for (const QVariant& livello : *config) {
      // Levels 2, 1, 4, 0 take the causal first, then the row, then the fixed accounts, and leave
      // out the header account's counterpart. A level of 0, null or another number adds nothing.
      switch (IntOf(livello)) {
        case 1: riempi(esito, rigo); break;
        case 2:
          if (contiCausale) riempi(esito, *contiCausale);
          break;
        case 3: riempi(esito, ContiRigo{contropartitaConto(), {}, {}, {}}); break;
        case 4: riempi(esito, fissi); break;
        default: break;
      }
    }
  } else {
    // Without a configuration the order is that of levels 1, 2, 3, 4: row, causal, counterpart,
    // fixed accounts. The counterpart is looked up only if the account is still empty.
    esito = rigo;
    if (contiCausale) riempi(esito, *contiCausale);
    if (esito.conto.isEmpty()) esito.conto = contropartitaConto();
    riempi(esito, fissi);
  }
  if (!esito.conto.isEmpty()) {
    TXClientTable conti, stati;
    conti.SetDBConnection(&db);
    conti.SetXTableName(QStringLiteral("Conti"));
    conti.SetXWhereVuoto(QStringLiteral("1 = 0"));
    stati.SetDBConnection(&db);
    stati.SetXTableName(QStringLiteral("StatoConti"));
    stati.SetXWhereVuoto(QStringLiteral("1 = 0"));
    // The account must exist as type SC and be usable on the document's date; with the limit 9,
    // states up to 8 pass and state 10 depends on the date. A refused account is emptied after
    // TestContoTp has shown why. The other three values are kept and the call still succeeds.
    if (!TestContoTp(&conti, &stati, esito.conto, QStringLiteral("SC"), 9,
                     FieldDay(tTesta, QStringLiteral("DataDocumento"))))
      esito.conto.clear();
  }
  // The outputs are written only here, in one go, so no caller sees a partly merged result.
  IdConto = esito.conto;
  IdContoCCR = esito.ccr;
  IdVoceCR = esito.voce;
  IdCommessa = esito.commessa;
  return true;
}
