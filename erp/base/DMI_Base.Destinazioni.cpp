// The delivery-address checks of the base rules module.
#include "erp/base/BaseHelpers.h"
#include "erp/base/BusinessRecords.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/DMI_Base.h"
#include "framework/data/XDataSet.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XFields.h"
#include "framework/shell/KMessages.h"

#include <QSqlQuery>

using basehelpers::Avviso;

namespace {

// The working date of the session (today when none is set).
DayNumber DataLavoroDN() { return dayNumberFromDate(basehelpers::DataLavoro()); }

// Only the day counts: a retirement date with a time is still that day.
DayNumber GiornoDi(const QDateTime& dt) { return dayNumberFromDate(dt.date()); }

}  // namespace

// The checks run in order: the address exists, it is in use on the document's day, and it is of
// the wanted kind. The first failure shows its warning and answers false. A negative CtrlTipoDest
// leaves out the last check.
bool TDMIBbas::TestDestinazione(TDataSet* TDestinazioni, const QString& CodiceTp, const QString& Codice,
                                int IdDestinazione, DayNumber DataDoc, int CtrlTipoDest) {
  // Day 0 means that the caller gave no date. IsDestinazioneObsoleta has no such fallback and
  // compares with the day as given.
  if (DataDoc == 0) DataDoc = DataLavoroDN();
  QString w = QStringLiteral("destinazione");
  QString k = QStringLiteral("consegna");
  if (CodiceTp.compare(QLatin1String("FO"), Qt::CaseInsensitive) == 0) w = k = QStringLiteral("provenienza");
  const QString numero = QString::number(IdDestinazione);
  if (!TDestinazioni) {
    Avviso(QStringLiteral("Codice %1 <%2> non esistente").arg(w, numero));
    return false;
  }
  RiapriDataSet(TDestinazioni);
  if (!TDestinazioni->Locate(QStringLiteral("IdContoTp;IdConto;IdDestinazione"),
                             QVariantList{CodiceTp, Codice, IdDestinazione})) {
    Avviso(QStringLiteral("Codice %1 <%2> non esistente").arg(w, numero));
    return false;
  }
  // A missing field or a null counts as in use; a nonzero value marks the address as retired,
  // subject to the date below.
  const TXField* utilizzo = TDestinazioni->FindField(QStringLiteral("FlUtilizzo"));
  if (utilizzo && !utilizzo->IsNull() && utilizzo->AsInteger() != 0) {
    const TXField* data = TDestinazioni->FindField(QStringLiteral("DataObsoleto"));
    // A retired address without a usable date is refused whatever the document's day.
    const bool senzaData = !data || data->IsNull() || !data->AsDateTime().isValid();
    // The retirement day itself is already refused: with 10 March, a document of 10 March fails
    // and one of 9 March passes.
    if (senzaData || GiornoDi(data->AsDateTime()) <= DataDoc) {
      Avviso(QStringLiteral("La %1 <%2> risulta obsoleta").arg(w, numero));
      return false;
    }
  }
  if (CtrlTipoDest >= 0) {
    const TXField* tipo = TDestinazioni->FindField(QStringLiteral("FlTipo"));
    // Without a value the kind is 0, so such an address passes a check for kind 0.
    const int flTipo = tipo && !tipo->IsNull() ? tipo->AsInteger() : 0;
    if (flTipo != CtrlTipoDest) {
      switch (CtrlTipoDest) {
        case 0: Avviso(QStringLiteral("La %1 <%2> non è di tipo %3 merce ").arg(w, numero, k)); break;
        case 1: Avviso(QStringLiteral("La %1 <%2> non è di tipo sede legale").arg(w, numero)); break;
        case 2: Avviso(QStringLiteral("La %1 <%2> non è di tipo sede amministrativa").arg(w, numero)); break;
        case 3: Avviso(QStringLiteral("La %1 <%2> non è di tipo presentazione effetti").arg(w, numero)); break;
        // Other kinds have no text of their own: the mismatch answers false silently.
        default: break;
      }
      return false;
    }
  }
  return true;
}

// Reads the date straight from the table and shows no message. Unlike TestDestinazione it looks at
// DataObsoleto alone, not at FlUtilizzo.
bool TDMIBbas::IsDestinazioneObsoleta(const QString& ACodiceTp, const QString& ACodice, DayNumber ADataDoc,
                                      int AIdDestinazione) {
  QSqlQuery q = Database().ExecSQL(
      QStringLiteral("SELECT DataObsoleto FROM Destinazioni\r\nWHERE IdContoTp = :IdContoTp AND IdConto = :IdConto\r\n"
                     "AND IdDestinazione = :IdDestinazione"),
      {{QStringLiteral("IdContoTp"), ACodiceTp},
       {QStringLiteral("IdConto"), ACodice},
       {QStringLiteral("IdDestinazione"), AIdDestinazione}});
  // An unknown address and one without a date get the same answer, not obsolete.
  if (!q.next() || q.value(0).isNull()) return false;
  QDateTime dt = q.value(0).toDateTime();
  // For a date that arrives as text: 19 characters are the length of the pattern, so fractions of
  // a second are cut off before parsing.
  if (!dt.isValid()) dt = QDateTime::fromString(q.value(0).toString().left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  if (!dt.isValid()) return false;
  return GiornoDi(dt) <= ADataDoc;
}
