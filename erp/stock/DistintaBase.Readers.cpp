// The statements and row rules of the two structure readers. The statements
// are written once in the subset the three servers share: COALESCE, a
// substring for the 30-character note, the lowest key where several headers
// or assignments are valid at a date (so the answer does not depend on the
// order the server happens to return).
#include "erp/base/SqlRowReader.h"
#include "erp/stock/DistintaBase.h"

using namespace sqlrows;

namespace {

// The order of these names matters: LeggiColonne and the RigaValida methods read the row by
// position, so 6 must stay Quantita, 16 FlTipoCarico and 20 FlCompVar. The constant 0 for
// IdAlternativa means the sub-levels of a bill are expanded with alternative 0.
const QString kColonneFunzione = QStringLiteral(
    "F.NumOrdine, F.KDistintaB, F.KDistintaD, F.IdComponente, F.IdVarianteComp, F.IdUm, F.Quantita, "
    "F.PercValore, F.Descrizione, F.Note, F.IdUM1, F.IdUM2, F.IdUM3, F.FattConv12, F.FattConv13, "
    "F.FlDistintaBase, F.FlTipoCarico, F.FlTipoVal, F.IdListino, F.PercRicarico, F.FlCompVar, F.FlSfrido, "
    "F.IdFase, F.Distinta, F.PercConsAgg, F.TipoArrConsAgg, F.NumDecConsAgg, 0 AS IdAlternativa, "
    "F.FlArticoloSoloCosto");

// The preferred assignment (FlAltPref 1) of a component valid at :Data.
QString SchedaComponente(const QString& componente, const QString& variante) {
  // The lowest key in the subquery joins at most one assignment, so a component with several valid
  // ones does not double its row. A component with none leaves TC null, which the callers turn
  // into Distinta 0, that is a leaf.
  return QStringLiteral(
             "LEFT JOIN PRDArticoliSchedeT TC ON TC.KArtSktT = ( SELECT MIN( X.KArtSktT ) FROM PRDArticoliSchedeT X "
             "WHERE X.IdProdotto = %1 AND X.IdVariante = %2 AND X.FlAltPref = 1 "
             "AND X.DataInizio <= :Data AND X.DataFine >= :Data ) ")
      .arg(componente, variante);
}

}  // namespace

// The rows of one bill header (:KDistintaB) and those of the header it
// refers to that it does not give itself; shared with the SQLite function.
QString SelectRigheDistintaBase(const QString& condizioneTestata) {
  // The OR in the join adds the rows of KDistintaRif whose KDistintaD the header does not have
  // itself. With header 10 referring to 4, rows 1, 2 and 3 under 4 and row 2 under 10, the result
  // is row 2 of header 10 and rows 1 and 3 of header 4, which keep KDistintaB 4. The reference is
  // followed one step, not further. Distinta is the lowest header valid at :Data for the component
  // and its variant, or 0. The condition passed in must use the alias H.
  return QStringLiteral(
             "SELECT D.NumOrdine, D.KDistintaB, D.KDistintaD, D.IdComponente, "
             "COALESCE( D.IdVarianteComp, '' ) AS IdVarianteComp, COALESCE( D.IdUm, '' ) AS IdUm, D.Quantita, "
             "D.PercValore, COALESCE( D.Descrizione, '' ) AS Descrizione, "
             "SUBSTRING( COALESCE( D.Note, '' ), 1, 30 ) AS Note, COALESCE( A.IdUm1, '' ) AS IdUM1, "
             "COALESCE( A.IdUM2, '' ) AS IdUM2, COALESCE( A.IdUM3, '' ) AS IdUM3, A.FattConv12, A.FattConv13, "
             "COALESCE( A.FlDistintaBase, 0 ) AS FlDistintaBase, COALESCE( A.FlTipoCarico, 0 ) AS FlTipoCarico, "
             "COALESCE( D.FlTipoVal, 0 ) AS FlTipoVal, COALESCE( D.IdListino, '' ) AS IdListino, D.PercRicarico, "
             "COALESCE( D.FlCompVar, 0 ) AS FlCompVar, COALESCE( D.FlSfrido, 0 ) AS FlSfrido, "
             "COALESCE( D.IdFase, '' ) AS IdFase, COALESCE( TC.KDistintaB, 0 ) AS Distinta, D.PercConsAgg, "
             "COALESCE( D.TipoArrConsAgg, 0 ) AS TipoArrConsAgg, COALESCE( D.NumDecConsAgg, 0 ) AS NumDecConsAgg, "
             "0 AS IdAlternativa, COALESCE( A.FlArticoloSoloCosto, 0 ) AS FlArticoloSoloCosto "
             "FROM DistintaBase H "
             "INNER JOIN DistintaBaseD D ON D.KDistintaB = H.KDistintaB "
             "OR ( H.KDistintaRif <> 0 AND D.KDistintaB = H.KDistintaRif AND NOT EXISTS ( "
             "SELECT 1 FROM DistintaBaseD O WHERE O.KDistintaB = H.KDistintaB AND O.KDistintaD = D.KDistintaD ) ) "
             "INNER JOIN Articoli A ON A.IdProdotto = D.IdComponente "
             "LEFT JOIN DistintaBase TC ON TC.KDistintaB = ( SELECT MIN( X.KDistintaB ) FROM DistintaBase X "
             "WHERE X.IdProdotto = D.IdComponente AND X.IdVariante = COALESCE( D.IdVarianteComp, '' ) "
             "AND X.DataInizio <= :Data AND X.DataFine >= :Data ) "
             "WHERE %1")
      .arg(condizioneTestata);
}

// --- bill of materials

void TXDistintaBase::ImpostaTipoComando(TXCustomDistintaBaseSqlCommandType Tipo) {
  // Records the kind as well as building FSql, because ImpostaParametri reads it to bind the
  // matching names. A kind other than these two leaves the old statement in place.
  FDataSetCommandType = Tipo;
  if (Tipo == sctProdotto) {
    FSql = QStringLiteral("SELECT ") + kColonneFunzione +
           QStringLiteral(
               " FROM fnSDBADistintaBase( :Composto, :Variante, :Data ) F "
               "ORDER BY F.NumOrdine, F.KDistintaD, F.IdComponente, F.IdVarianteComp");
  } else if (Tipo == sctKScheda) {
    // Positions 1, 3, 4 and 5 are NumOrdine, KDistintaD, IdComponente and IdVarianteComp, the same
    // order the other branch asks for by name.
    FSql =
        SelectRigheDistintaBase(QStringLiteral("H.KDistintaB = :KSchedaTecT")) + QStringLiteral(" ORDER BY 1, 3, 4, 5");
  }
}

// Must run after ImpostaTipoComando, because the stored kind decides which names are bound. The
// unnamed last argument is the alternative, by which bill headers are not searched.
void TXDistintaBase::ImpostaParametri(const QString& Composto, const QString& Variante, int KSchedaTecT, DayNumber Data,
                                      int) {
  FSqlParams.clear();
  if (FDataSetCommandType == sctProdotto) {
    FSqlParams.insert(QStringLiteral("Composto"), TextParam(Composto));
    FSqlParams.insert(QStringLiteral("Variante"), TextParam(Variante));
  } else if (FDataSetCommandType == sctKScheda) {
    FSqlParams.insert(QStringLiteral("KSchedaTecT"), KSchedaTecT);
  } else {
    return;
  }
  FSqlParams.insert(QStringLiteral("Data"), MidnightOf(Data));
}

// Works on the raw row in FRiga before it is cached, so a refused row is missing from the cached
// list too; that is right because TipoEspansione is part of the cache key. The positions are 16
// FlTipoCarico, 6 Quantita and 20 FlCompVar. A quantity of 0 passes when FlCompVar is set and is
// dropped otherwise.
bool TXDistintaBase::RigaValida() {
  if (FParams.TipoEspansione == tedbMovMag && IntOf(FRiga.value(16)) == 10) return false;
  if (AmountOf(FRiga.value(6)) <= 0 && IntOf(FRiga.value(20)) == 0) return false;
  return true;
}

void TXDistintaBase::CreaItem(TXDistintaBaseItem& Item, const TXDistintaBaseCachedItem& c, bool ApplicaConsAgg,
                              long double QtaOriginaleUM1, long double Quantita, int Livello) {
  Item.ArticoloEspandiDistinta = c.FlDistintaBase != 0;
  CreaItemComune(Item, c, ApplicaConsAgg, QtaOriginaleUM1, Quantita, Livello, true);
  // HasDistinta is filled by CreaItemComune, so the type has to be worked out after that call. An
  // article flagged FlDistintaBase but without a valid bill is still a plain component.
  Item.TipoElemento =
      !Item.HasDistinta ? tdbiComponente : (Item.ArticoloEspandiDistinta ? tdbiAggregato : tdbiSemilavorato);
}

void TXDistintaBase::ValutaItem(const TXDistintaBaseItem& Item, bool& Aggiungi, bool& Espandi) {
  ValutaComune(Item, Aggiungi, Espandi);
}

// MIN without a match gives one row holding null rather than no row, and Trova turns that into -1.
void TXDistintaBase::PreparaTrova() {
  FTrovaSql = QStringLiteral(
      "SELECT MIN( KDistintaB ) FROM DistintaBase WHERE IdProdotto = :Composto AND IdVariante = :Variante "
      "AND DataInizio <= :Data AND DataFine >= :Data");
}

void TXDistintaBase::ImpostaParametriTrova(const QString& Composto, const QString& Variante, DayNumber Data, int) {
  FTrovaParams = {{QStringLiteral("Composto"), TextParam(Composto)},
                  {QStringLiteral("Variante"), TextParam(Variante)},
                  {QStringLiteral("Data"), MidnightOf(Data)}};
}

// --- technical sheet

void TXSchedaTecnica::ImpostaTipoComando(TXCustomDistintaBaseSqlCommandType Tipo) {
  FDataSetCommandType = Tipo;
  // Substituted values: those of the placeholder's substitution when the row has one.
  const auto sost = [](const char* campo) {
    // The test is on the key of the substitution, not on the single field, so a substitution whose
    // variant is null yields null and does not fall back to the variant of the sheet row.
    return QStringLiteral("CASE WHEN SP.KArtSktTSP IS NULL THEN D.%1 ELSE SP.%1 END").arg(QLatin1String(campo));
  };
  if (Tipo == sctProdotto) {
    const QString componente = sost("IdComponente");
    // COALESCE goes around the whole CASE because the variant is compared with =, and a null would
    // match no assignment, not even one with an empty variant.
    const QString variante = QStringLiteral("COALESCE( %1, '' )").arg(sost("IdVarianteComp"));
    // The aliases bring the sheet's columns into the positions the bill uses: FlTipoUtilizzoSL
    // travels as FlDistintaBase, and PercValore and FlCompVar are fixed at 0. S is narrowed to one
    // assignment, whose key selects the substitutions in SP; rows with an empty IdSegnaposto are
    // kept from joining one. Articoli is joined on the substituted component, so a placeholder
    // with neither a substitution nor an article of its own gives no row.
    FSql = QStringLiteral(
               "SELECT D.NumOrdine, D.KSchedaTecT AS KDistintaB, D.KSchedaTecD AS KDistintaD, %1 AS IdComponente, "
               "%2 AS IdVarianteComp, COALESCE( %3, '' ) AS IdUm, %4 AS Quantita, 0 AS PercValore, "
               "COALESCE( D.Descrizione, '' ) AS Descrizione, SUBSTRING( COALESCE( D.Note, '' ), 1, 30 ) AS Note, "
               "COALESCE( P.IdUm1, '' ) AS IdUM1, COALESCE( P.IdUM2, '' ) AS IdUM2, COALESCE( P.IdUM3, '' ) AS IdUM3, "
               "P.FattConv12, P.FattConv13, COALESCE( D.FlTipoUtilizzoSL, 0 ) AS FlDistintaBase, "
               "COALESCE( P.FlTipoCarico, 0 ) AS FlTipoCarico, COALESCE( D.FlTipoVal, 0 ) AS FlTipoVal, "
               "COALESCE( D.IdListino, '' ) AS IdListino, D.PercRicarico, 0 AS FlCompVar, "
               "COALESCE( D.FlSfrido, 0 ) AS FlSfrido, COALESCE( D.IdFase, '' ) AS IdFase, "
               "COALESCE( TC.KSchedaTecT, 0 ) AS Distinta, D.PercConsAgg, "
               "COALESCE( D.TipoArrConsAgg, 0 ) AS TipoArrConsAgg, COALESCE( D.NumDecConsAgg, 0 ) AS NumDecConsAgg, "
               "COALESCE( TC.IdAlternativa, 0 ) AS IdAlternativa, "
               "COALESCE( P.FlArticoloSoloCosto, 0 ) AS FlArticoloSoloCosto "
               "FROM PRDArticoliSchedeT S "
               "INNER JOIN PRDSchedaTecnicaT T ON T.KSchedaTecT = S.KSchedaTecT "
               "INNER JOIN PRDSchedaTecnicaD D ON D.KSchedaTecT = T.KSchedaTecT "
               "LEFT JOIN PRDArticoliSchedeTSP SP ON SP.KArtSktT = S.KArtSktT AND SP.IdSegnaposto = D.IdSegnaposto "
               "AND COALESCE( D.IdSegnaposto, '' ) <> '' "
               "INNER JOIN Articoli P ON P.IdProdotto = %1 ")
               .arg(componente, variante, sost("IdUm"), sost("Quantita")) +
           SchedaComponente(componente, variante) +
           QStringLiteral(
               "WHERE S.KArtSktT = ( SELECT MIN( Y.KArtSktT ) FROM PRDArticoliSchedeT Y WHERE Y.IdProdotto = :Composto "
               "AND Y.IdVariante = :Variante AND Y.IdAlternativa = :Alternativa "
               "AND Y.DataInizio <= :Data AND Y.DataFine >= :Data ) "
               "ORDER BY D.NumOrdineFase, D.IdFase, D.NumOrdine, 4, 5");
  } else if (Tipo == sctKScheda) {
    // A sheet read by its key comes without an assignment of the product, so there is nothing to
    // substitute placeholders from. The outer join keeps rows without an article, shown as
    // (segnaposto), and their conversion factors default to 1.
    FSql = QStringLiteral(
               "SELECT D.NumOrdine, D.KSchedaTecT AS KDistintaB, D.KSchedaTecD AS KDistintaD, "
               "COALESCE( P.IdProdotto, '(segnaposto)' ) AS IdComponente, "
               "COALESCE( D.IdVarianteComp, '' ) AS IdVarianteComp, COALESCE( D.IdUm, '' ) AS IdUm, D.Quantita, "
               "0 AS PercValore, COALESCE( D.Descrizione, '' ) AS Descrizione, "
               "SUBSTRING( COALESCE( D.Note, '' ), 1, 30 ) AS Note, COALESCE( P.IdUm1, '' ) AS IdUM1, "
               "COALESCE( P.IdUM2, '' ) AS IdUM2, COALESCE( P.IdUM3, '' ) AS IdUM3, "
               "COALESCE( P.FattConv12, 1 ) AS FattConv12, COALESCE( P.FattConv13, 1 ) AS FattConv13, "
               "COALESCE( D.FlTipoUtilizzoSL, 0 ) AS FlDistintaBase, COALESCE( P.FlTipoCarico, 0 ) AS FlTipoCarico, "
               "COALESCE( D.FlTipoVal, 0 ) AS FlTipoVal, COALESCE( D.IdListino, '' ) AS IdListino, D.PercRicarico, "
               "0 AS FlCompVar, COALESCE( D.FlSfrido, 0 ) AS FlSfrido, COALESCE( D.IdFase, '' ) AS IdFase, "
               "COALESCE( TC.KSchedaTecT, 0 ) AS Distinta, D.PercConsAgg, "
               "COALESCE( D.TipoArrConsAgg, 0 ) AS TipoArrConsAgg, COALESCE( D.NumDecConsAgg, 0 ) AS NumDecConsAgg, "
               "COALESCE( TC.IdAlternativa, 0 ) AS IdAlternativa, "
               "COALESCE( P.FlArticoloSoloCosto, 0 ) AS FlArticoloSoloCosto "
               "FROM PRDSchedaTecnicaD D "
               "LEFT JOIN Articoli P ON P.IdProdotto = D.IdComponente ") +
           SchedaComponente(QStringLiteral("D.IdComponente"), QStringLiteral("COALESCE( D.IdVarianteComp, '' )")) +
           QStringLiteral("WHERE D.KSchedaTecT = :KSchedaTecT ORDER BY D.NumOrdineFase, D.IdFase, D.NumOrdine, 4, 5");
  }
}

void TXSchedaTecnica::ImpostaParametri(const QString& Composto, const QString& Variante, int KSchedaTecT,
                                       DayNumber Data, int IdAlternativa) {
  FSqlParams.clear();
  if (FDataSetCommandType == sctProdotto) {
    FSqlParams.insert(QStringLiteral("Composto"), TextParam(Composto));
    FSqlParams.insert(QStringLiteral("Variante"), TextParam(Variante));
    FSqlParams.insert(QStringLiteral("Alternativa"), IdAlternativa);
  } else if (FDataSetCommandType == sctKScheda) {
    FSqlParams.insert(QStringLiteral("KSchedaTecT"), KSchedaTecT);
  } else {
    return;
  }
  FSqlParams.insert(QStringLiteral("Data"), MidnightOf(Data));
}

// Unlike the bill there is no exception for FlCompVar, which these statements fix at 0, so a row
// with quantity 0 or less is dropped.
bool TXSchedaTecnica::RigaValida() {
  if (FParams.TipoEspansione == tedbMovMag && IntOf(FRiga.value(16)) == 10) return false;
  return AmountOf(FRiga.value(6)) > 0;
}

void TXSchedaTecnica::CreaItem(TXDistintaBaseItem& Item, const TXDistintaBaseCachedItem& c, bool ApplicaConsAgg,
                               long double QtaOriginaleUM1, long double Quantita, int Livello) {
  // FlDistintaBase holds FlTipoUtilizzoSL here, and 1 alone marks a sheet to be opened in place;
  // the bill accepts any value but 0.
  Item.ArticoloEspandiDistinta = c.FlDistintaBase == 1;
  // The final false leaves converted quantities unrounded, whereas the bill rounds them to
  // DecimaliArrotondamento.
  CreaItemComune(Item, c, ApplicaConsAgg, QtaOriginaleUM1, Quantita, Livello, false);
  // When the item has a sheet, usage 1 gives tdbiAggregato, 0 gives tdbiSemilavorato and any other
  // value, such as 2, gives a component that ValutaItem will not open.
  if (!Item.HasDistinta)
    Item.TipoElemento = tdbiComponente;
  else if (c.FlDistintaBase == 1)
    Item.TipoElemento = tdbiAggregato;
  else if (c.FlDistintaBase == 0)
    Item.TipoElemento = tdbiSemilavorato;
  else
    Item.TipoElemento = tdbiComponente;
}

void TXSchedaTecnica::ValutaItem(const TXDistintaBaseItem& Item, bool& Aggiungi, bool& Espandi) {
  ValutaComune(Item, Aggiungi, Espandi);
  // A component can still own a sheet (usage 2, say), and ValutaComune would open it under
  // tedbTuttiComp or tedbStampaTutto. Here it stays closed, and Aggiungi must be set because under
  // tedbTuttiComp ValutaComune leaves it false for an item it means to expand; without that the
  // item would vanish from the result.
  if (Item.TipoElemento == tdbiComponente && Espandi) {
    Espandi = false;
    Aggiungi = true;
  }
}

void TXSchedaTecnica::PreparaTrova() {
  // The inner query takes the lowest assignment key and the outer one reads its sheet, so
  // assignment 5 with sheet 90 wins over assignment 7 with sheet 30 and the answer is 90.
  FTrovaSql = QStringLiteral(
      "SELECT MIN( KSchedaTecT ) FROM PRDArticoliSchedeT WHERE KArtSktT = ( SELECT MIN( KArtSktT ) "
      "FROM PRDArticoliSchedeT WHERE IdProdotto = :Composto AND IdVariante = :Variante "
      "AND IdAlternativa = :Alternativa AND DataInizio <= :Data AND DataFine >= :Data )");
}

void TXSchedaTecnica::ImpostaParametriTrova(const QString& Composto, const QString& Variante, DayNumber Data,
                                            int IdAlternativa) {
  FTrovaParams = {{QStringLiteral("Composto"), TextParam(Composto)},
                  {QStringLiteral("Variante"), TextParam(Variante)},
                  {QStringLiteral("Alternativa"), IdAlternativa},
                  {QStringLiteral("Data"), MidnightOf(Data)}};
}
