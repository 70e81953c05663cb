/*
 * Finds single company rows by key: each lookup builds a SELECT, binds the key values and hands it
 * to FirstRow, so a missing row comes back as an empty optional. Table and column names cannot be
 * bound, so a variable one enters the text only after a check against a fixed list or by
 * NomeSemplice. Besides the lookups, it builds a one-row dataset in memory and gives access to the
 * fixed codes and the configuration store.
 */
#include "erp/base/VatTables.h"

#include <QRegularExpression>

#include "erp/base/BusinessRecords.h"
#include "erp/base/DMI_Base.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XDizionario.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"

namespace sqlrows {

// The first character may not be a digit, so "Cod1" passes while "1Cod" and an empty text do not.
bool NomeSemplice(const QString& nome) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  return plain.match(nome).hasMatch();
}

std::optional<SqlRow> TrovaAliquotaIva(TXDatabase& db, const QString& IdIva) {
  // An empty code answers none without a query.
  if (IdIva.isEmpty()) return std::nullopt;
  return FirstRow(db, QStringLiteral("SELECT * FROM AliquoteIVA WHERE IdIva = :IdIva"),
                  {{QStringLiteral("IdIva"), IdIva}});
}

QString ColonnaCodiceProdotto(TXDatabase& db) {
  // The product code is the single column of the first unique key of the
  // dictionary's Articoli; IdProdotto when the descriptor does not say.
  if (const auto def = GetTabellaDef(db, QStringLiteral("Articoli"), QStringLiteral(".deft"))) {
    // A key reads as its kind and then its columns, parted by semicolons: "U;Codice" gives two
    // parts and names Codice, while "U;A;B" gives three and is passed over as a compound key. The
    // column must also be a field of the same definition.
    for (const QString& chiave : def->Chiavi()) {
      const QStringList parti = chiave.split(QLatin1Char(';'));
      if (parti.size() == 2 && parti[0].compare(QLatin1String("U"), Qt::CaseInsensitive) == 0 &&
          NomeSemplice(parti[1]) && def->GetCampo(parti[1])) {
        return parti[1];
      }
    }
  }
  return QStringLiteral("IdProdotto");
}

std::optional<SqlRow> TrovaProdotto(TXDatabase& db, const QString& IdProdotto) {
  if (IdProdotto.isEmpty()) return std::nullopt;
  // The marker keeps the name :IdProdotto whatever the column is called; only the column name is
  // put into the text.
  return FirstRow(db, QStringLiteral("SELECT * FROM Articoli WHERE %1 = :IdProdotto").arg(ColonnaCodiceProdotto(db)),
                  {{QStringLiteral("IdProdotto"), IdProdotto}});
}

std::optional<SqlRow> TrovaConto(TXDatabase& db, const QString& tabella, const QString& IdConto) {
  // Checked before the empty code, so a wrong table name raises even when there is nothing to look
  // up.
  if (tabella.compare(QLatin1String("Clienti"), Qt::CaseInsensitive) != 0 &&
      tabella.compare(QLatin1String("Fornitori"), Qt::CaseInsensitive) != 0) {
    throw XException(QStringLiteral("Tabella anagrafica non valida: %1").arg(tabella));
  }
  if (IdConto.isEmpty()) return std::nullopt;
  return FirstRow(db, QStringLiteral("SELECT * FROM %1 WHERE IdConto = :IdConto").arg(tabella),
                  {{QStringLiteral("IdConto"), IdConto}});
}

// Empty keys are not turned away here. TextParam binds them as empty text, because a NULL compared
// with "=" matches no row.
std::optional<SqlRow> TrovaDestinazione(TXDatabase& db, const QString& IdContoTp, const QString& IdConto,
                                        int IdDestinazione) {
  return FirstRow(db,
                  QStringLiteral("SELECT * FROM Destinazioni WHERE IdContoTp = :IdContoTp AND IdConto = :IdConto "
                                 "AND IdDestinazione = :IdDestinazione"),
                  {{QStringLiteral("IdContoTp"), TextParam(IdContoTp)},
                   {QStringLiteral("IdConto"), TextParam(IdConto)},
                   {QStringLiteral("IdDestinazione"), IdDestinazione}});
}

// The table name must equal one of the three as a whole, in any case, before it goes into the
// statement. An empty IdCausale is searched for like any other code, unlike the empty code in
// TrovaConto.
std::optional<SqlRow> TrovaCausale(TXDatabase& db, const QString& tabella, const QString& IdCausale) {
  static const char* const kTabelle[] = {"CausaliFattFor", "CausaliFattAut", "CLVCausaliFatture"};
  bool nota = false;
  for (const char* t : kTabelle) nota = nota || tabella.compare(QLatin1String(t), Qt::CaseInsensitive) == 0;
  if (!nota) throw XException(QStringLiteral("Tabella causali non valida: %1").arg(tabella));
  return FirstRow(db, QStringLiteral("SELECT * FROM %1 WHERE IdCausale = :IdCausale").arg(tabella),
                  {{QStringLiteral("IdCausale"), TextParam(IdCausale)}});
}

std::optional<SqlRow> TrovaPianoConti(TXDatabase& db, const QString& IdContoTp, const QString& IdConto) {
  return FirstRow(
      db, QStringLiteral("SELECT * FROM PianoConti WHERE IdContoTp = :IdContoTp AND IdConto = :IdConto"),
      {{QStringLiteral("IdContoTp"), TextParam(IdContoTp)}, {QStringLiteral("IdConto"), TextParam(IdConto)}});
}

// The fields must be defined before CreateDataSet, and AppendRecord gives its values in that same
// order. First then makes the row current, as readers of the current record's fields need. The
// caller owns the dataset.
std::unique_ptr<TDataSet> RigaEsenzione(const QString& IdContoTp, const QString& IdConto, const QString& IdEsenzione) {
  auto ds = std::make_unique<TXCustomClientDataSet>();
  ds->FieldDefs().Add(QStringLiteral("IdContoTp"), ftWideString, 2);
  ds->FieldDefs().Add(QStringLiteral("IdConto"), ftWideString, 20);
  ds->FieldDefs().Add(QStringLiteral("IdEsenzione"), ftWideString, 10);
  ds->CreateDataSet();
  ds->AppendRecord({IdContoTp, IdConto, IdEsenzione});
  ds->First();
  return ds;
}

}  // namespace sqlrows

QString LeggiCodiceFisso(const QString& Nome, const QString& Causale) {
  // Starts empty, so an empty text comes back if LeggiContoFisso writes nothing into it.
  QString valore;
  LeggiContoFisso(Nome, Causale, valore);
  return valore;
}

// The check is made at each call, so callers get a usable reference or an exception and need no
// null test of their own.
TXZT4Config& ConfigStore() {
  if (!XZT4Config) throw XException(QStringLiteral("Configurazione della ditta non disponibile!"));
  return *XZT4Config;
}
