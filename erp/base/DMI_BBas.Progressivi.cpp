// The key of the running totals of detail quantities assigned in one run.
#include "erp/base/DMI_BBas.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XFields.h"

// Joins product, phase, variant, group, lot and, where the dataset has it, dimension of a detail
// row into one text key, or gives an empty key without a dataset or a variant field.
QString TDMIBbas::CreaChiaveXTmpProgressivi(const QString& IdProdotto, TDataSet* TDettaglio, int Indice,
                                            const QString& IdFase) {
  if (!TDettaglio) return {};
  const TXField* variante = TDettaglio->FindField(QStringLiteral("IdVariante"));
  if (!variante) variante = TDettaglio->FindField(QStringLiteral("Variante"));
  if (!variante) return {};
  // Indice 3 gives "03", so Gruppo03 and IdLotto03 are read; the variant field takes no suffix.
  const QString suffisso = Indice > 0 ? QStringLiteral("%1").arg(Indice, 2, 10, QLatin1Char('0')) : QString();
  auto valore = [&](const QString& nome) {
    const TXField* f = TDettaglio->FindField(nome + suffisso);
    return f ? f->AsString() : QString();
  };
  // The separator keeps "A" with "BC" apart from "AB" with "C".
  const QChar sep(0x0001);
  QString chiave = IdProdotto + sep + IdFase + sep + variante->AsString() + sep + valore(QStringLiteral("Gruppo")) +
                   sep + valore(QStringLiteral("IdLotto")) + sep;
  if (TDettaglio->FindField(QStringLiteral("IdDimensioneD") + suffisso))
    chiave += valore(QStringLiteral("IdDimensioneD"));
  return chiave;
}
