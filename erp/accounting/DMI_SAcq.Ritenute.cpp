// The withholding movement of a posted self-invoice of a payee.
#include "erp/accounting/AccountingHelpers.h"
#include "erp/accounting/DMI_SAcq.h"

#include <QDate>
#include <cmath>

#include "erp/accounting/DMI_Brda.h"
#include "erp/base/Amounts.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/DMI_Base.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"

using namespace sqlrows;
using accountinghelpers::Imposta;
using accountinghelpers::ImpostaImporto;
using accountinghelpers::ImpostaTesto;

// Returns without writing anything unless the document is definitive, of type 13 and flagged for a
// payee, and the supplier row has FlPercepente 1 and a non-blank IdTipoCollab. These tests come
// before the protocol is raised, so a document that owes no movement uses up no number. From there
// on, a missing year, a missing collaboration type or a failed balance update throws.
void TDMISAcq::GeneraMovimentoRitenuta() {
  if (_Parametri.TipoDoc != 13 || !FlDef || !FlPercipiente) return;
  TXDatabase& db = Database();
  TDataSet* testa = Testa();
  const auto fornitore =
      FirstRow(db, QStringLiteral("SELECT FlPercepente, IdTipoCollab FROM Fornitori WHERE IdConto = :C"),
               {{QStringLiteral("C"), TextParam(IdFornitore)}});
  if (!fornitore || fornitore->Int(QStringLiteral("FlPercepente")) != 1) return;
  const QString collab = fornitore->Text(QStringLiteral("IdTipoCollab")).trimmed();
  if (collab.isEmpty()) return;
  const DayNumber dataDoc = FieldDay(testa, QStringLiteral("DataDocumento"));
  const QDate giorno = dateFromDayNumber(std::floor(dataDoc));
  const int anno = giorno.year();
  QVariantMap tdc, tii;
  LeggiTotale(QStringLiteral("TDC"), 1, tdc);
  if (!LeggiTotale(QStringLiteral("TII"), 1, tii))
    Annulla(PrefissoDocumento() + QStringLiteral(" : Errore in lettura totale IVA"));
  // The year's withholding protocol: one conditional raise, read back.
  const QVariantMap pAnno{{QStringLiteral("A"), anno}};
  // Raising before reading means that the number read back already includes this document's own
  // step. COALESCE lets a null counter start at 1. The statement creates no row, so the year must
  // already exist in ProtRitenute: zero affected rows ends in the exception.
  if (db.ExecSQL(
            QStringLiteral("UPDATE ProtRitenute SET ProgrRitenute = COALESCE( ProgrRitenute, 0 ) + 1 WHERE Anno = :A"),
            pAnno)
          .numRowsAffected() < 1)
    throw XException(QStringLiteral("Protocolli ritenute non trovati per l'anno <%1>").arg(anno));
  const int protocollo =
      db.ScalarValue(QStringLiteral("SELECT ProgrRitenute FROM ProtRitenute WHERE Anno = :A"), pAnno).toInt();
  const auto tipo = FirstRow(db, QStringLiteral("SELECT * FROM TipiCollab WHERE IdTipoCollab = :T"),
                             {{QStringLiteral("T"), TextParam(collab)}});
  if (!tipo) throw XException(QStringLiteral("Tipo collaborazione <%1> non trovato").arg(collab));
  // The codes form a chain: the collaboration type gives IdTributo and IdCodiceInps, IdTributo
  // gives IdTributoMin, and that gives IdQuadro. Only a missing collaboration type stops the run;
  // a gap further along leaves empty text or a zero rate on the movement.
  const QString tributo = tipo->Text(QStringLiteral("IdTributo")).trimmed();
  const QString codiceInps = tipo->Text(QStringLiteral("IdCodiceInps")).trimmed();
  const auto codTributo = FirstRow(db, QStringLiteral("SELECT IdTributoMin FROM CodiciTributo WHERE IdTributo = :T"),
                                   {{QStringLiteral("T"), TextParam(tributo)}});
  const QString tributoMin = codTributo ? codTributo->Text(QStringLiteral("IdTributoMin")).trimmed() : QString();
  const auto aliqTributo = FirstRow(
      db, QStringLiteral("SELECT PercSoggetto, Aliquota FROM AliquoteTributo WHERE IdTributo = :T AND Anno = :A"),
      {{QStringLiteral("T"), TextParam(tributo)}, {QStringLiteral("A"), anno}});
  // PercSoggetto is the share of the amount that is taxable, Aliquota the rate. With no row for
  // this tax code and year both are 0, and ImponibileSogg below becomes 0 as well.
  const long double percIrpef = aliqTributo ? aliqTributo->Amount(QStringLiteral("PercSoggetto")) : 0;
  const long double aliquotaIrpef = aliqTributo ? aliqTributo->Amount(QStringLiteral("Aliquota")) : 0;
  const auto minimo = FirstRow(db, QStringLiteral("SELECT IdQuadro FROM TributiMin WHERE IdTributoMin = :T"),
                               {{QStringLiteral("T"), TextParam(tributoMin)}});
  const auto inps =
      FirstRow(db, QStringLiteral("SELECT IdTributoInps, PercAzienda FROM CodiciInps WHERE IdCodiceInps = :C"),
               {{QStringLiteral("C"), TextParam(codiceInps)}});
  const long double compenso = NumeroCampo(testa, "CompensoInps");
  // The rate band of the compensation at two decimals, as a bound value.
  const auto aliqInps =
      FirstRow(db,
               QStringLiteral("SELECT PercSoggetto, Aliquota FROM AliquoteInps WHERE IdCodiceInps = :C AND "
                              "Anno = :A AND ImportoDa <= :I AND ImportoA >= :I"),
               {{QStringLiteral("C"), TextParam(codiceInps)},
                {QStringLiteral("A"), anno},
                {QStringLiteral("I"), QVariant(double(ArrotondaValore(2, compenso)))}});
  // Both band limits are inclusive, so the rounding matters: 5000.004 is looked up as 5000.00 and
  // still matches a band that ends at 5000.00. A compensation outside every band gets zero
  // percentages.
  const long double percInps = aliqInps ? aliqInps->Amount(QStringLiteral("PercSoggetto")) : 0;
  const long double aliquotaInps = aliqInps ? aliqInps->Amount(QStringLiteral("Aliquota")) : 0;
  const long double percAzienda = inps ? inps->Amount(QStringLiteral("PercAzienda")) : 0;
  const auto sede = FirstRow(db, QStringLiteral("SELECT IdSede FROM DatiPercepenti WHERE IdConto = :C"),
                             {{QStringLiteral("C"), TextParam(IdFornitore)}});

  TDataSet* m = TRSMovRitenute;
  if (!TRSMovRitenute->Active()) {
    TRSMovRitenute->SetDBConnection(&db);
    TRSMovRitenute->Open();
  }
  // The row stays in insert state from here to the Post at the end, because the balance update has
  // to read the filled fields first.
  m->Append();
  Imposta(m, "Protocollo", protocollo);
  Imposta(m, "Anno", anno);
  Imposta(m, "DataMovimento", MidnightOf(dataDoc));
  ImpostaTesto(m, "IdContoTp", IdFornitoreTp);
  ImpostaTesto(m, "IdConto", IdFornitore);
  ImpostaTesto(m, "IdTipoCollab", collab);
  ImpostaImporto(m, "TotaleDocumento", AmountOf(tdc.value(QStringLiteral("CONTROVALORE1"))));
  Imposta(m, "TipoDocumento", 1);
  Imposta(m, "FlTipoMovimento", 0);
  ImpostaTesto(m, "NumDocumento", TestoCampo(testa, QStringLiteral("NumDocEsterno")));
  const DayNumber dataEst = FieldDay(testa, QStringLiteral("DataDocEsterno"));
  // Without an external date the field is not assigned, rather than being given day number zero as
  // a real date.
  if (std::floor(dataEst) > 0) Imposta(m, "DataDocumento", MidnightOf(dataEst));
  for (const char* c : {"ImpSoggetto", "NonSoggetto", "ImportoRda", "CompensoInps", "ImportoInpsC", "NettoDaPagare"})
    ImpostaImporto(m, c, NumeroCampo(testa, c));
  // The accrual period is the whole calendar month of the document date: 14 February 2024 gives 1
  // February to 29 February 2024.
  Imposta(m, "DataInizioComp", MidnightOf(dayNumberFromDate(QDate(giorno.year(), giorno.month(), 1))));
  Imposta(m, "DataFineComp", MidnightOf(dayNumberFromDate(QDate(giorno.year(), giorno.month(), giorno.daysInMonth()))));
  Imposta(m, "KMovCon", KMovconBase);
  Imposta(m, "IdOperatore", DatiUtenteCorrente().IdUtente);
  ImpostaImporto(m, "Iva", AmountOf(tii.value(QStringLiteral("CONTROVALORE2"))));
  ImpostaTesto(m, "IdTributo", tributo);
  ImpostaTesto(m, "IdCausalePag", tipo->Text(QStringLiteral("IdCausalePag")));
  ImpostaTesto(m, "IdCodiceInps", codiceInps);
  ImpostaTesto(m, "IdAttivitaInps", tipo->Text(QStringLiteral("IdAttivitaInps")));
  ImpostaTesto(m, "IdTributoMin", tributoMin);
  ImpostaImporto(m, "PercSoggIrpef", percIrpef);
  ImpostaImporto(m, "AliquotaIrpef", aliquotaIrpef);
  // Only the taxable share is stored: 1000.00 with percIrpef 50 gives 500.00. The tax itself is
  // not computed here; ImportoRda is copied from the header.
  ImpostaImporto(m, "ImponibileSogg", ArrotondaValore(DecValore, NumeroCampo(testa, "ImpSoggetto") * percIrpef / 100));
  ImpostaTesto(m, "IdQuadro", minimo ? minimo->Text(QStringLiteral("IdQuadro")) : QString());
  ImpostaTesto(m, "IdTributoInps", inps ? inps->Text(QStringLiteral("IdTributoInps")) : QString());
  ImpostaImporto(m, "PercSoggInps", percInps);
  ImpostaImporto(m, "AliquotaInps", aliquotaInps);
  // Each step starts from the rounded result of the one before, so the stored figures can be
  // recomputed from each other. At two decimals, 1000.00 at 78 percent gives a base of 780.00, 25
  // percent of that is 195.00, and a company share of 66.67 percent is 130.0065, stored as 130.01.
  const long double imponibileInps = ArrotondaValore(DecValore, compenso * percInps / 100);
  const long double importoInps = ArrotondaValore(DecValore, imponibileInps * aliquotaInps / 100);
  ImpostaImporto(m, "ImponibileInps", imponibileInps);
  ImpostaImporto(m, "ImportoInps", importoInps);
  ImpostaImporto(m, "ImportoInpsA", ArrotondaValore(DecValore, importoInps * percAzienda / 100));
  ImpostaTesto(m, "IdSede", sede ? sede->Text(QStringLiteral("IdSede")) : QString());
  // Both progressive tables are handed to AggiornaProgPerc as datasets, so they are opened on this
  // document's connection beforehand.
  for (TXClientTable* t : {TRSProgrPercepente, TRSProgrINAIL}) {
    if (!t->Active()) {
      t->SetDBConnection(&db);
      t->Open();
    }
  }
  // The balances are updated from the still unposted row. If that fails, or the module is absent,
  // the exception leaves before Post and the movement is not written.
  if (!DMIBrda || !DMIBrda->AggiornaProgPerc(1, m, TRSProgrPercepente, TRSProgrINAIL))
    throw XException(QStringLiteral("Errore in aggiornamento saldi percipiente"));
  m->Post();
}
