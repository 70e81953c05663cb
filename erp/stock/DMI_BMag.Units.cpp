// Units of measure of the stock rules module and the probes that tell
// whether a product (or a product in a unit) was used anywhere.
#include <QSqlQuery>
#include <array>

#include "erp/base/Amounts.h"
#include "erp/base/PriceListChanges.h"
#include "erp/base/SqlRowReader.h"
#include "erp/stock/DMI_BMag.h"
#include "erp/stock/StockMessages.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"

using namespace sqlrows;

namespace {

// One table and the column in it that holds the product code. Both pointers refer to string
// literals, so nothing has to free them.
struct Sonda {
  const char* tabella;
  const char* campo;
};

// Where the use of a product is looked for, in this order: the stock rows
// and contracts by product alone, then the documents and production rows.
constexpr std::array<Sonda, 2> kSondeProdotto{{{"MovMagazzino", "IdProdotto"}, {"ContrattiD", "IdProdotto"}}};
// A table listed here must also have an IdUM column, since EsisteProdottoUMInTabella adds that
// condition when a unit is given. Keep the declared size equal to the number of entries: a larger
// one would compile and leave trailing entries with null names.
constexpr std::array<Sonda, 27> kSondeProdottoUM{{
    {"BolleCliRighe", "IdProdotto"},     {"FattureCliRighe", "IdProdotto"},  {"OrdiniCliRighe", "IdProdotto"},
    {"ListiniD", "IdProdotto"},          {"BolleForRighe", "IdProdotto"},    {"FattureForRighe", "IdProdotto"},
    {"OrdiniForRighe", "IdProdotto"},    {"PackingRighe", "IdProdotto"},     {"OfferteCliRighe", "IdProdotto"},
    {"OfferteForRighe", "IdProdotto"},   {"VenditeDettR", "IdProdotto"},     {"FattureAutRighe", "IdProdotto"},
    {"RDARighe", "IdProdotto"},          {"ListiniCF", "IdProdotto"},        {"CLVBolleRighe", "IdProdotto"},
    {"CLVOrdiniRighe", "IdProdotto"},    {"CLVOrdiniDet", "IdComponente"},   {"CLVFattureRighe", "IdProdotto"},
    {"CLVMovRientroDC", "IdComponente"}, {"CLVMovRientroD", "IdProdotto"},   {"CLVMovRientro", "IdProdotto"},
    {"PrevProduzRighe", "IdProdotto"},   {"PrevProduzDett", "IdComponente"}, {"PRDODLComponenti", "IdComponente"},
    {"PRDODLFasi", "IdProdotto"},        {"PRDODP", "IdProdotto"},           {"PRDRichieste", "IdProdotto"},
}};

// The table and column as the list writes them; anything else is refused,
// since the names go into the statement's text.
template <size_t N>
const Sonda* TrovaSonda(const std::array<Sonda, N>& lista, const QString& tabella, const QString& campo) {
  for (const Sonda& s : lista)
    if (tabella.compare(QLatin1String(s.tabella), Qt::CaseInsensitive) == 0 &&
        campo.compare(QLatin1String(s.campo), Qt::CaseInsensitive) == 0)
      return &s;
  return nullptr;
}

// Throws XException when neither list holds the pair, so the caller can use the reference without
// a null test. A new table to be probed must first be added to one of the lists.
const Sonda& SondaAmmessa(const QString& tabella, const QString& campo) {
  if (const Sonda* s = TrovaSonda(kSondeProdotto, tabella, campo)) return *s;
  if (const Sonda* s = TrovaSonda(kSondeProdottoUM, tabella, campo)) return *s;
  throw XException(QStringLiteral("Ricerca del prodotto non ammessa su tabella <%1> campo <%2>").arg(tabella, campo));
}

int DecimaliQuantita() { return FormatiApplicazione().GetDecimali(fnQuantita); }

}  // namespace

// Groups document types into the areas under which ArticoliUmDoc keeps preferred units. Type 12
// gives 1 and type 5 gives 3, although 5 lies between values of area 0. An unlisted type such as 7
// gives -1.
int AreaDocumentoUm(int TipoDoc) {
  if ((TipoDoc >= 0 && TipoDoc <= 4) || TipoDoc == 6) return 0;
  if (TipoDoc >= 10 && TipoDoc <= 15) return 1;
  if (TipoDoc == 16 || TipoDoc == 99) return 2;
  if (TipoDoc == 5 || TipoDoc == 30) return 3;
  if ((TipoDoc >= 20 && TipoDoc <= 22) || TipoDoc == 199) return 4;
  return -1;
}

bool TDMIBMag::EsisteProdottoInTabella(const QString& NomeTabella, const QString& NomeCampo,
                                       const QString& IdProdotto) {
  // The true flag leaves only the product condition, so this also works for a table without an
  // IdUM column.
  return EsisteProdottoUMInTabella(NomeTabella, NomeCampo, IdProdotto, QString(), true);
}

bool TDMIBMag::EsisteProdottoUMInTabella(const QString& NomeTabella, const QString& NomeCampo,
                                         const QString& IdProdotto, const QString& IdUm, bool SoloProdotto) {
  const Sonda& s = SondaAmmessa(NomeTabella, NomeCampo);
  QString sql = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = :IdProdotto")
                    .arg(QLatin1String(s.tabella), QLatin1String(s.campo));
  QVariantMap params{{QStringLiteral("IdProdotto"), TextParam(IdProdotto)}};
  // With an empty unit the condition is left out rather than compared, so the answer widens to the
  // product in any unit.
  if (!SoloProdotto && !IdUm.isEmpty()) {
    sql += QStringLiteral(" AND IdUM = :IdUm");
    params.insert(QStringLiteral("IdUm"), IdUm);
  }
  return Database().ScalarValue(sql, params).toInt() > 0;
}

// Converts Quantita in place. A factor of 1 leaves it untouched, without even rounding it; a
// factor of 0 means not known, and the product's own factor for IdUM is read instead.
bool TDMIBMag::ConvQuantitaProdotto(const QString& IdProdotto, const QString& IdUM, long double FattConvProd,
                                    long double& Quantita, bool FlDivisore) {
  long double fattore = FattConvProd;
  if (ConfrontaValori(6, fattore, 1) == 0) return true;
  if (ConfrontaValori(6, fattore, 0) == 0) fattore = ProponiFattConvProd(IdProdotto, IdUM);
  if (ConfrontaValori(6, fattore, 0) == 0) return false;
  // FlDivisore selects the direction: with factor 12 and two quantity decimals, 10 becomes 120, or
  // 10 / 12 = 0.83 when dividing.
  Quantita = ArrotondaValore(DecimaliQuantita(), FlDivisore ? Quantita / fattore : Quantita * fattore);
  return true;
}

// Returns true when the unit is acceptable; otherwise ErrMsg says why. Apart from an accepted
// empty unit, it must exist in UnitaMisura. Verifica 1 then demands that the product does not use
// it yet, 2 that it already does, and 0 or less asks nothing more.
bool TDMIBMag::ValidaIdUmProdotto(const QString& IdProdotto, const QString& IdUm, QString& ErrMsg, int Verifica,
                                  bool AccettaVuoto, bool IsIdUmQta2) {
  ErrMsg.clear();
  if (AccettaVuoto && IdUm.isEmpty()) return true;
  TXDatabase& db = Database();
  const bool esiste =
      !IdUm.isEmpty() && db.ScalarValue(QStringLiteral("SELECT COUNT(*) FROM UnitaMisura WHERE IdUm = :IdUm"),
                                        {{QStringLiteral("IdUm"), IdUm}})
                                 .toInt() > 0;
  if (!esiste) {
    ErrMsg = QStringLiteral("Codice unità di misura <%1> non esistente").arg(IdUm);
    return false;
  }
  if (Verifica <= 0) return true;
  const QVariantMap params{{QStringLiteral("IdProdotto"), TextParam(IdProdotto)}, {QStringLiteral("IdUm"), IdUm}};
  const int usi =
      db.ScalarValue(QStringLiteral("SELECT COUNT(*) FROM vArticoliUm WHERE IdProdotto = :IdProdotto AND IdUm = :IdUm"),
                     params)
          .toInt();
  if (Verifica == 1) {
    if (usi > 0) {
      ErrMsg = QStringLiteral("Unità di misura <%1> già in uso per il prodotto <%2>").arg(IdUm, IdProdotto);
      return false;
    }
    // The unit of the secondary quantity sits in Articoli.IdUmSec and is checked apart from
    // vArticoliUm. IsIdUmQta2 skips this test, so that the field's own saved value is not reported
    // as a clash.
    if (!IsIdUmQta2 &&
        db.ScalarValue(
              QStringLiteral("SELECT COUNT(*) FROM Articoli WHERE IdProdotto = :IdProdotto AND IdUmSec = :IdUm"),
              params)
                .toInt() > 0) {
      ErrMsg = QStringLiteral("Unità di misura <%1> già in uso, sulla quantita secondaria del prodotto <%2>")
                   .arg(IdUm, IdProdotto);
      return false;
    }
  } else if (Verifica == 2 && usi == 0) {
    ErrMsg = QStringLiteral("Unità di misura <%1> non valida per il prodotto <%2>").arg(IdUm, IdProdotto);
    return false;
  }
  return true;
}

// Returns a condition on UnitaMisura for a WHERE clause: the product's units, or with Escluse
// those that are neither in vArticoliUM nor its secondary unit. An empty product gives an empty
// text. The code is written as a quoted literal because the caller receives only text, with no
// values to bind.
QString TDMIBMag::CreaFiltroRicercaUmProdotto(const QString& IdProdotto, bool Escluse) {
  if (IdProdotto.isEmpty()) return {};
  TXDatabase& db = Database();
  const QString prodotto = db.LetteraleSQLUnicode(IdProdotto);
  if (!Escluse)
    return QStringLiteral("( UnitaMisura.IdUm IN ( SELECT IdUm FROM vArticoliUM WHERE IdProdotto = ") + prodotto +
           QStringLiteral(" ) )");
  // An article without a secondary unit holds NULL there, and NOT IN over a
  // NULL keeps no row at all: the empty text stands for it.
  return QStringLiteral("( ( UnitaMisura.IdUm NOT IN ( SELECT IdUm FROM vArticoliUM WHERE IdProdotto = ") + prodotto +
         QStringLiteral(" ) )") + QStringLiteral(" AND ( UnitaMisura.IdUm NOT IN ( SELECT COALESCE( IdUmSec, ") +
         db.LetteraleSQLUnicode(QString()) + QStringLiteral(" ) FROM Articoli WHERE IdProdotto = ") + prodotto +
         QStringLiteral(" ) ) )");
}

// Stops at the first table that knows the product. The tables searched by product alone are
// consulted only when the unit is primary, missing or not of interest: for a secondary unit, a hit
// there would not prove that this unit was used.
bool TDMIBMag::TestProdottoUMMovimentato(const QString& IdProdotto, const QString& IdUm, bool Primaria,
                                         bool SoloProdotto) {
  if (IdProdotto.isEmpty()) return false;
  if (Primaria || SoloProdotto || IdUm.isEmpty()) {
    for (const Sonda& s : kSondeProdotto)
      if (EsisteProdottoInTabella(QLatin1String(s.tabella), QLatin1String(s.campo), IdProdotto)) return true;
  }
  for (const Sonda& s : kSondeProdottoUM)
    if (EsisteProdottoUMInTabella(QLatin1String(s.tabella), QLatin1String(s.campo), IdProdotto, IdUm, SoloProdotto))
      return true;
  return false;
}

// True when the product has a unit numbered above 1 in vArticoliUm, the number IsIdUmPrimaria
// takes as primary; otherwise there is no second unit to choose.
bool TDMIBMag::AbilitaCampoIdUm(const QString& IdProdotto) {
  return Database()
             .ScalarValue(
                 QStringLiteral("SELECT COUNT(*) FROM vArticoliUm WHERE IdProdotto = :IdProdotto AND NumOrdine > 1"),
                 {{QStringLiteral("IdProdotto"), TextParam(IdProdotto)}})
             .toInt() > 0;
}

// With FlGesUmPref the product's rows in ArticoliUmDoc are tried first. Without it, or when they
// give no unit, the result is IdUm1, and an empty text when the query finds no product.
QString TDMIBMag::ProponiIdUmPref(int TipoDoc, const QString& IdProdotto, TDataSet* dsArticoli) {
  TXDatabase& db = Database();
  if (ApplConfig.FlGesUmPref) {
    const int area = AreaDocumentoUm(TipoDoc);
    const auto righe = AllRows(db,
                               QStringLiteral("SELECT FlAreaDocumento, FlTipoDocumento, IdUm FROM ArticoliUmDoc "
                                              "WHERE IdProdotto = :IdProdotto"),
                               {{QStringLiteral("IdProdotto"), TextParam(IdProdotto)}});
    // The first key that finds a row decides; a row without a unit gives the primary one.
    const int chiavi[3][2] = {{area, TipoDoc}, {area, -1}, {-1, -1}};
    const SqlRow* trovata = nullptr;
    // For type 1 the keys are (0, 1), (0, -1) and (-1, -1): the exact document, its area, then the
    // general row. Keys form the outer loop, so a more specific row wins wherever the query
    // returned it.
    for (const auto& chiave : chiavi) {
      for (const SqlRow& r : righe)
        if (r.Int(QStringLiteral("FlAreaDocumento")) == chiave[0] &&
            r.Int(QStringLiteral("FlTipoDocumento")) == chiave[1]) {
          trovata = &r;
          break;
        }
      if (trovata) break;
    }
    if (trovata && !trovata->Text(QStringLiteral("IdUm")).trimmed().isEmpty())
      return trovata->Text(QStringLiteral("IdUm")).trimmed();
  }
  // The dataset is read at its current record and IdProdotto is not compared with it, so the
  // caller must have positioned it on the product.
  if (dsArticoli) return TestoCampo(dsArticoli, "IdUm1");
  const auto row = FirstRowValues(db, QStringLiteral("SELECT IdUm1 FROM Articoli WHERE IdProdotto = :IdProdotto"),
                                  {{QStringLiteral("IdProdotto"), TextParam(IdProdotto)}});
  return row ? TextOf((*row)[0]) : QString();
}

long double TDMIBMag::ProponiFattConvProd(const QString& IdProdotto, const QString& IdUm) {
  const auto row = FirstRowValues(
      Database(), QStringLiteral("SELECT FattConv FROM vArticoliUm WHERE IdProdotto = :IdProdotto AND IdUm = :IdUm"),
      {{QStringLiteral("IdProdotto"), TextParam(IdProdotto)}, {QStringLiteral("IdUm"), TextParam(IdUm)}});
  const long double fattore = row ? AmountOf((*row)[0]) : 0;
  // A missing row and a stored 0 both give 1, so the result can be used as a multiplier or a
  // divisor without a test.
  return ConfrontaValori(6, fattore, 0) != 0 ? fattore : 1;
}

// An empty product or unit counts as primary. With Leggi the unit is compared with IdUm1 of
// Articoli, ignoring case; without it the unit's NumOrdine in vArticoliUm must be 1. When no row
// is found the answer is false.
bool TDMIBMag::IsIdUmPrimaria(bool Leggi, const QString& IdProdotto, const QString& IdUm) {
  if (IdProdotto.isEmpty() || IdUm.isEmpty()) return true;
  TXDatabase& db = Database();
  const QVariantMap prodotto{{QStringLiteral("IdProdotto"), IdProdotto}};
  if (Leggi) {
    const auto row =
        FirstRowValues(db, QStringLiteral("SELECT IdUm1 FROM Articoli WHERE IdProdotto = :IdProdotto"), prodotto);
    return row && TextOf((*row)[0]).compare(IdUm, Qt::CaseInsensitive) == 0;
  }
  const auto row = FirstRowValues(
      db, QStringLiteral("SELECT NumOrdine FROM vArticoliUm WHERE IdProdotto = :IdProdotto AND IdUm = :IdUm"),
      {{QStringLiteral("IdProdotto"), IdProdotto}, {QStringLiteral("IdUm"), IdUm}});
  return row && IntOf((*row)[0]) == 1;
}

void TDMIBMag::AssegnaLabelQtaSec(const TImpostaCaption& lblCampo, const QString& IdUMSec, const QString& IdProdotto,
                                  const QString& lblDef) {
  if (!lblCampo) return;
  // The default goes in first and stays if no unit is found below. A given IdUMSec wins over the
  // one stored for the product and saves the query.
  lblCampo(lblDef);
  if (!IdUMSec.isEmpty()) {
    lblCampo(IdUMSec + QLatin1Char(':'));
    return;
  }
  if (IdProdotto.isEmpty()) return;
  const auto row =
      FirstRowValues(Database(), QStringLiteral("SELECT IdUmSec FROM Articoli WHERE IdProdotto = :IdProdotto"),
                     {{QStringLiteral("IdProdotto"), IdProdotto}});
  const QString um = row ? TextOf((*row)[0]).trimmed() : QString();
  if (!um.isEmpty()) lblCampo(um + QLatin1Char(':'));
}

// Returns true when no product has the same unit twice; otherwise shows the list and returns
// false. Both ends of the range are optional and included. Units pz and PZ of one product both
// become PZ, so their group counts 2 and gives one line.
bool TDMIBMag::CheckCoerenzaArticoliUM(const TMostraSegnalazioni& mostra, const QString& AProdottoDa,
                                       const QString& AProdottoA) {
  QString sql = QStringLiteral(
      "SELECT A.IdProdotto, A.DsProdotto, UPPER( U.IdUm ) AS IdUm\r\nFROM Articoli A\r\n"
      "INNER JOIN vArticoliUm U ON U.IdProdotto = A.IdProdotto\r\n");
  QStringList condizioni;
  QVariantMap params;
  if (!AProdottoDa.isEmpty()) {
    condizioni << QStringLiteral("A.IdProdotto >= :Da");
    params.insert(QStringLiteral("Da"), AProdottoDa);
  }
  if (!AProdottoA.isEmpty()) {
    condizioni << QStringLiteral("A.IdProdotto <= :A");
    params.insert(QStringLiteral("A"), AProdottoA);
  }
  if (!condizioni.isEmpty())
    sql += QStringLiteral("WHERE ") + condizioni.join(QStringLiteral(" AND ")) + QStringLiteral("\r\n");
  // Units are compared without regard to case, as the company's texts are.
  sql += QStringLiteral(
      "GROUP BY A.IdProdotto, A.DsProdotto, UPPER( U.IdUm )\r\nHAVING COUNT(*) > 1\r\nORDER BY A.IdProdotto");
  QString righe;
  for (const SqlRow& r : AllRows(Database(), sql, params))
    righe += QStringLiteral("%1 - %2 (%3)")
                 .arg(r.Text(QStringLiteral("IdProdotto")), r.Text(QStringLiteral("DsProdotto")),
                      r.Text(QStringLiteral("IdUm"))) +
             QStringLiteral("\r\n");
  if (righe.isEmpty()) return true;
  const QString titolo = QString::fromUtf8(stockmsg::kUnitaDuplicate);
  const QStringList pagine{QStringLiteral("Errori"), righe};
  if (mostra)
    mostra(titolo, pagine);
  else
    MostraSegnalazioniListini(titolo, pagine);
  return false;
}
