/*
 * Helpers that import code calls around its writes into TDataSet objects: tolerant field access,
 * steps isolated by savepoints, options read by SQL and two fixed lists of names. SottoSavepoint
 * does the transactional work and raises on failure; SottoSavepointEsito calls it and turns the
 * exception into a bool and a text. Nothing is remembered between calls except the constant list
 * in TestiLiberiDispositivo.
 */
#include "agents/import/ImportSupport.h"

#include "framework/data/XClientTable.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"

#include <QSqlQuery>

namespace importsupport {

QStringList TabelleLetteDaiDocumenti() {
  return {QStringLiteral("CfgRifDocs"),      QStringLiteral("UnitaMisura"),     QStringLiteral("vArticoliUm"),
          QStringLiteral("Articoli"),        QStringLiteral("PianoConti"),      QStringLiteral("Clienti"),
          QStringLiteral("ContrattiR"),      QStringLiteral("ContrattiT"),      QStringLiteral("ContrattiD"),
          QStringLiteral("PercProvvigioni"), QStringLiteral("Agenti"),          QStringLiteral("Divise"),
          QStringLiteral("CodiciIvaFissi"),  QStringLiteral("Pagamenti"),       QStringLiteral("PagamentiD"),
          QStringLiteral("TipiMovScadenze"), QStringLiteral("AliquoteIVA"),     QStringLiteral("AliquoteRDA"),
          QStringLiteral("SpeseBolli"),      QStringLiteral("CausaliOrdCli"),   QStringLiteral("CausaliBolleCli"),
          QStringLiteral("CausaliFattCli"),  QStringLiteral("CausaliOffCli"),   QStringLiteral("CausaliMagScar"),
          QStringLiteral("CausaliMagaz"),    QStringLiteral("CausaliContabCF"), QStringLiteral("FVAgenti"),
          QStringLiteral("FVAutomezzi"),     QStringLiteral("FVAgentiCausali"), QStringLiteral("MagSpedizione"),
          QStringLiteral("Magazzini"),       QStringLiteral("ArticoliCliFor"),  QStringLiteral("Marche")};
}

QDateTime DataCampo(const TDataSet* ds, const char* nome) {
  // A null dataset takes the same way out as a missing field, so callers need only test the result
  // for validity.
  const TXField* f = ds ? ds->FindField(QLatin1String(nome)) : nullptr;
  if (!f || f->IsNull()) return {};
  return f->AsDateTime();
}

void SottoSavepoint(TXDatabase& db, const QString& nome, const std::function<void()>& passo) {
  // Without a transaction there is nothing to roll back to: a step that throws halfway keeps what
  // it had already written.
  if (!db.InTransaction()) {
    passo();
    return;
  }
  const XSqlDialect& d = db.Dialect();
  auto rilascia = [&] {
    // A dialect may answer with an empty text for the release; the statement is then skipped.
    const QString sql = d.SqlReleaseSavepoint(nome);
    if (!sql.isEmpty()) db.ExecSQL(sql);
  };
  db.ExecSQL(d.SqlSavepoint(nome));
  try {
    passo();
  } catch (...) {
    // Rolling back to a savepoint does not remove it, hence the release that follows. The bare
    // throw keeps the exception's type, which SottoSavepointEsito needs to recognise EAbort.
    db.ExecSQL(d.SqlRollbackToSavepoint(nome));
    rilascia();
    throw;
  }
  rilascia();
}

bool SottoSavepointEsito(TXDatabase& db, const QString& nome, QString& errore, const std::function<void()>& passo) {
  errore.clear();
  try {
    SottoSavepoint(db, nome, passo);
  } catch (const std::exception& e) {
    // A silent abort returns false with errore still empty, so callers must test the result and
    // not the text. Exceptions not derived from std::exception pass through.
    if (!dynamic_cast<const EAbort*>(&e)) errore = MessaggioDi(e);
    return false;
  }
  return true;
}

QString OpzioneTabella(TXDatabase& db, const QString& modulo, const QString& numero, const QString& nome) {
  QSqlQuery q =
      db.ExecSQL(QStringLiteral("SELECT Opzioni FROM Configurazioni WHERE Modulo = :Modulo AND NumConfig = :Numero"),
                 {{QStringLiteral("Modulo"), modulo}, {QStringLiteral("Numero"), numero}});
  if (!q.next()) return {};
  const QString testo = q.value(0).toString();
  for (QString riga : testo.split(QLatin1Char('\n'))) {
    riga.remove(QLatin1Char('\r'));
    // Only the first equals sign splits the line: "Path = a=b" gives the name "Path" and the value
    // "a=b". Lines without one are skipped.
    const qsizetype uguale = riga.indexOf(QLatin1Char('='));
    if (uguale < 0) continue;
    if (riga.left(uguale).trimmed().compare(nome, Qt::CaseInsensitive) == 0) return riga.mid(uguale + 1).trimmed();
  }
  return {};
}

void AnnullaModifiche(TDataSet* ds) {
  if (!ds || !ds->Active()) return;
  // Only on the way out of a failure, which is reported already.
  IgnoraErrori([&] {
    if (ds->State() == dsInsert || ds->State() == dsEdit) ds->Cancel();
  });
}

void ImpostaNota(TDataSet* ds, const QString& campo, const QString& nota) {
  if (TXField* f = ds->FindField(campo)) {
    f->SetAsString(nota);
    return;
  }
  const auto* tabella = dynamic_cast<const TXClientTable*>(ds);
  // The message prefers the table's own name and falls back to the object name for other datasets
  // or an unnamed table.
  const QString nome = tabella && !tabella->XTableName().isEmpty() ? tabella->XTableName() : ds->objectName();
  throw XException(QStringLiteral("Impossibile importare le note: la tabella %1 non ha il campo %2").arg(nome, campo));
}

const QStringList& TestiLiberiDispositivo() {
  // Built on the first call and shared afterwards, so the returned reference stays valid.
  static const QStringList campi{
      QStringLiteral("Note"),          QStringLiteral("Note01"),         QStringLiteral("Note02"),
      QStringLiteral("Annotazioni"),   QStringLiteral("DsProdotto"),     QStringLiteral("Descrizione"),
      QStringLiteral("ConsegnaMerce"), QStringLiteral("Indirizzo"),      QStringLiteral("Indirizzo2"),
      QStringLiteral("Localita"),      QStringLiteral("DatiAggiuntivi"), QStringLiteral("Recapito")};
  return campi;
}

}  // namespace importsupport
