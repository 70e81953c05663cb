/*
 * Decides what the declaration-of-intent dialog shows: its columns, its rows and the texts and
 * amounts computed for them. Apart from the fixed column table the functions keep no state; each
 * works from its arguments, and the database is read at each call that needs it. Residuo expects a
 * row that carries the account, kind, key and amount columns it reads by name.
 */
#include "erp/base/SelLettIntento.h"
#include "erp/base/BaseMessages.h"

#include <QChar>

#include "erp/base/Amounts.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/LettereIntentoSql.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XDizionario.h"

namespace sellettintento {

// Built at the first call and kept for the whole run, so the reference stays valid.
const std::vector<TColonna>& Colonne() {
  static const std::vector<TColonna> colonne = {
      {"NumProtIntento", "Protocollo"},
      {"DataProtIntento", "Data"},
      {"DINProtTelematico", "Protocollo telematico"},
      {"DINProtDocumento", "Prot. documento"},
      {"DINDataRicevuta", "Data ricevuta"},
      {"_dsTipoOperazione", "Tipo operazione"},
      {"_Residuo", "Residuo"},
      {"NumLettIntento", "Num. lettera"},
      {"DataLettIntento", "Data lettera"},
      {"DataRevIntento", "Data revoca"},
      {"DataInizioIntento", "Inizio validità"},
      {"DataScadIntento", "Fine validità"},
  };
  return colonne;
}

// Goes by field name, and a field without a rule is visible. The cut-off value itself still shows
// the validity period.
bool ColonnaVisibile(const QString& campo, const QString& IdContoTp, DayNumber DataDoc, bool MostraResiduo) {
  if (campo == QLatin1String("NumProtIntento") || campo == QLatin1String("DataProtIntento"))
    return IdContoTp == QLatin1String("CL");
  if (campo == QLatin1String("DataInizioIntento") || campo == QLatin1String("DataScadIntento"))
    return DataDoc <= kDeclarationsOfIntentCutOff;
  if (campo == QLatin1String("_Residuo")) return MostraResiduo;
  return true;
}

// Only a negative year is replaced: -1 with a document of 15 March 2024 gives 2024, while 2023 and
// even 0 pass unchanged.
int AnnoSelezione(int Anno, DayNumber DataDoc) { return Anno < 0 ? dateFromDayNumber(DataDoc).year() : Anno; }

QList<sqlrows::SqlRow> CaricaLettere(TXDatabase& db, const QString& IdContoTp, const QString& IdConto,
                                     DayNumber DataDoc, int Anno, int FlDogana) {
  if (IdConto.isEmpty() || DataDoc == 0) return {};
  // The account type goes through TextParam because it may be a null string; the account cannot
  // be, as an empty one has already returned.
  return sqlrows::AllRows(db, lettereintento::SqlSelLettIntento(),
                          {{QStringLiteral("IdContoTp"), sqlrows::TextParam(IdContoTp)},
                           {QStringLiteral("IdConto"), IdConto},
                           {QStringLiteral("DataDoc"), sqlrows::MidnightOf(DataDoc)},
                           {QStringLiteral("FlDogana"), FlDogana},
                           {QStringLiteral("Anno"), AnnoSelezione(Anno, DataDoc)}});
}

QString DescrizioneTipoOperazione(TXDatabase& db, int FlTipoOperazione) {
  const auto def = GetTabellaDef(db, QStringLiteral("LettereIntento"), QStringLiteral(".deft"));
  const QString lista = dizionario::GetListaValori(def.get(), QStringLiteral("FlTipoOperazione"));
  // Entries are separated by code 1 and start with their number before the first hyphen. An entry
  // such as "3 - Text" gives 3 and is returned whole, number included; entries without a leading
  // number are skipped, and no match gives an empty text.
  for (const QString& voce : lista.split(QChar(1), Qt::SkipEmptyParts)) {
    bool ok = false;
    const int valore = voce.section(QLatin1Char('-'), 0, 0).trimmed().toInt(&ok);
    if (ok && valore == FlTipoOperazione) return voce.trimmed();
  }
  return {};
}

long double Residuo(TDMIBbas& regole, const sqlrows::SqlRow& riga, bool MostraResiduo) {
  if (!MostraResiduo || riga.Int(QStringLiteral("FlTipoOperazione")) == 2) return 0;
  const QString tipo = riga.Text(QStringLiteral("IdContoTp"));
  // -1 marks an account type without a document type; such rows have residual 0.
  int tipoDoc = -1;
  if (tipo == QLatin1String("FO")) tipoDoc = 11;
  if (tipo == QLatin1String("CL")) tipoDoc = 1;
  if (tipoDoc < 0) return 0;
  // The global module is used when there is one; the argument serves only without it.
  TDMIBbas& r = DMIBbas ? *DMIBbas : regole;
  // Amount less the total already used, rounded to the decimals of the format: 10000 less 2500.50
  // leaves 7499.50. A total above the amount gives a negative residual, which is not raised to 0.
  return ArrotondaValore(
      FormatiApplicazione().GetDecimali(fnValoreIT),
      riga.Amount(QStringLiteral("Importo")) - r.CalcolaTotLettIntento(tipoDoc, riga.Int(QStringLiteral("KLettera")), 0,
                                                                       riga.Text(QStringLiteral("IdConto"))));
}

QString DidascaliaResiduo(bool MostraResiduo) {
  return MostraResiduo ? QStringLiteral("&Nascondi residuo") : QStringLiteral("&Mostra residuo");
}

QString MessaggioNessunaSelezione() { return QString::fromUtf8(basemsg::kNessunaLettera); }

}  // namespace sellettintento
