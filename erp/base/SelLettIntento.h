#pragma once
// The rules of the declaration-of-intent selection dialog, without a window:
// which declarations it lists, which columns it shows, the residual and the
// kind text of a row.

#include <QList>
#include <QString>
#include <vector>

#include "erp/base/SqlRowReader.h"
#include "erp/base/BusinessRecords.h"

class TDMIBbas;
class TXDatabase;

namespace sellettintento {

struct TColonna {
  const char* campo;
  const char* titolo;
};

// The grid's columns in order, with their titles.
const std::vector<TColonna>& Colonne();

// Protocol columns only for customers; the validity period only for
// documents up to the cut-off date; the residual while it is asked for.
bool ColonnaVisibile(const QString& campo, const QString& IdContoTp, DayNumber DataDoc, bool MostraResiduo);

// Anno < 0 stands for the year of the document date.
int AnnoSelezione(int Anno, DayNumber DataDoc);

// The declarations to choose from; none for an empty account or date.
QList<sqlrows::SqlRow> CaricaLettere(TXDatabase& db, const QString& IdContoTp, const QString& IdConto,
                                     DayNumber DataDoc, int Anno, int FlDogana);

// The text of the kind in the list of the field FlTipoOperazione.
QString DescrizioneTipoOperazione(TXDatabase& db, int FlTipoOperazione);

// The residual of a row: 0 unless shown and not a period declaration.
long double Residuo(TDMIBbas& regole, const sqlrows::SqlRow& riga, bool MostraResiduo);

// "&Nascondi residuo" while the residual is shown, else "&Mostra residuo".
QString DidascaliaResiduo(bool MostraResiduo);

// The note shown when the dialog is cancelled.
QString MessaggioNessunaSelezione();

}  // namespace sellettintento
