// The stock-progressives reader, the warehouse and location checks, product
// descriptions, the kind of a document's stock causal, reorder levels and
// the negative-stock check.
#include <QSqlQuery>

#include "erp/base/Amounts.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/Products.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/VatTables.h"
#include "erp/stock/DMI_BMag.h"
#include "erp/stock/StockHelpers.h"
#include "erp/stock/StockProcedures.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XlkTable.h"

using namespace sqlrows;

namespace {

using stockhelpers::DecQuantita;

// Asks the DMIBbas module when it exists and the free function on the given database otherwise.
// Both get -1 where ControllaDettaglioQta passes the article's own FlGesGruppi.
// InternalGetProgressivi and CheckEsistenzaNegativa use the answer to decide whether a location
// code counts at all.
bool ProdottoPerUbicazione(TXDatabase& db, const QString& IdProdotto, int IdMagazzino) {
  if (DMIBbas) return DMIBbas->TestUbicazione(IdProdotto, IdMagazzino, -1);
  return ::TestUbicazione(db, IdProdotto, IdMagazzino, -1);
}

}  // namespace

// ---------------------------------------------------------------------------
// Stock progressives

void TDMIBMag::InitInternalGetProgressivi(TInternalGetProgressivi& Dati) {
  // Resets the request members only. The seven result quantities are not touched here;
  // InternalGetProgressivi writes them on each path that returns normally.
  Dati.IdUnitaProd.clear();
  Dati.FlTipoArt = -1;
  Dati.TipoCalcolo = 0;
  Dati.IdProdotto.clear();
  Dati.IdVariante.clear();
  Dati.IdUbicazione.clear();
  Dati.IdLotto.clear();
  Dati.IdFase.clear();
  Dati.IdDimensioneD.clear();
  Dati.IdMagazzino = 0;
  Dati.Esercizio = 0;
  Dati.FlImpOrd = 0;
}

// Builds the request that InternalGetProgressivi takes. The two numbers have separate jobs: Tipo
// becomes the request's TipoCalcolo, while the TipoCalcolo parameter only decides whether the
// warehouse is kept. With Tipo 3 and TipoCalcolo 1 the request carries TipoCalcolo 3 and the
// batch's warehouse; with TipoCalcolo 0 it carries warehouse 0.
TInternalGetProgressivi TDMIBMag::ProgressiviDettaglio(int Tipo, int TipoCalcolo, const TDatiLotti& DatiLotto) {
  int esercizio = 0;
  // The return value is not looked at, so the year stays 0 unless the call sets it from the
  // document date.
  TrovaEsercizioDallaData(DatiLotto.DataDoc, esercizio, false, true, true);
  TInternalGetProgressivi p;
  // Must run before the assignments below. It also leaves IdUnitaProd empty, which makes
  // InternalGetProgressivi choose the procedure that takes a warehouse.
  InitInternalGetProgressivi(p);
  p.TipoCalcolo = Tipo;
  p.IdProdotto = DatiLotto.Prodotto;
  p.IdVariante = DatiLotto.IdVariante;
  p.IdUbicazione = DatiLotto.Gruppo;
  p.IdLotto = DatiLotto.IdLotto;
  p.Esercizio = esercizio;
  p.IdMagazzino = (TipoCalcolo == 1 || TipoCalcolo == 2) ? DatiLotto.IdMagazzino : 0;
  return p;
}

void TDMIBMag::InternalGetProgressivi(TInternalGetProgressivi& Dati) {
  // The order of these pointers is the column order of the procedures' result row, because the
  // loop at the end pairs them by position. Moving one entry would silently swap two quantities.
  long double* risposte[7] = {&Dati.Esistenza, &Dati.ImpCli,    &Dati.OrdFor,      &Dati.ImpPrd,
                              &Dati.OrdPrd,    &Dati.Prenotata, &Dati.PrenotataOrd};
  // Without a product there is nothing to ask the database, so the results are set to zero and no
  // procedure is called.
  if (Dati.IdProdotto.isEmpty()) {
    for (long double* r : risposte) *r = 0;
    return;
  }
  RegistraProcedureMagazzino();
  TXDatabase& db = Database();
  // A location code is passed on only if the product is kept by location in this warehouse.
  // Otherwise an empty code goes to the procedure, whatever the request holds.
  const QString ubicazione =
      ProdottoPerUbicazione(db, Dati.IdProdotto, Dati.IdMagazzino) ? Dati.IdUbicazione : QString();
  const QString n = QString::number(Dati.TipoCalcolo);
  XProcedureResult r;
  // The arguments are positional and the two lists differ. The production unit variant starts with
  // the unit and FlTipoArt and takes no warehouse, so there IdMagazzino only influences the
  // location test above. The other variant has the warehouse between the phase and IdDimensioneD.
  if (!Dati.IdUnitaProd.isEmpty()) {
    r = db.CallProcedure(QStringLiteral("spGetProgressiviProdottiUP"),
                         {Dati.IdUnitaProd, QString::number(Dati.FlTipoArt), n, Dati.IdProdotto, Dati.IdVariante,
                          ubicazione, Dati.IdLotto, Dati.IdFase, Dati.IdDimensioneD, QString::number(Dati.Esercizio),
                          QString::number(Dati.FlImpOrd)});
  } else {
    r = db.CallProcedure(
        QStringLiteral("spGetProgressiviProdotti"),
        {n, Dati.IdProdotto, Dati.IdVariante, ubicazione, Dati.IdLotto, Dati.IdFase, QString::number(Dati.IdMagazzino),
         Dati.IdDimensioneD, QString::number(Dati.Esercizio), QString::number(Dati.FlImpOrd)});
  }
  // A missing or short row is an error and not a zero balance, so callers must be ready for an
  // exception. Further rows or columns are ignored.
  if (r.rows.isEmpty() || r.rows.first().size() < 7) {
    throw XException(QStringLiteral("Progressivi del prodotto <") + Dati.IdProdotto + QStringLiteral("> non letti!"));
  }
  const QVariantList& row = r.rows.first();
  for (int k = 0; k < 7; ++k) *risposte[k] = AmountOf(row.at(k));
}

bool TDMIBMag::MagazzinoEscludeGiacDisp(int IdMagazzino, int FlCheck) {
  // Warehouse 0 and any FlCheck other than 1 or 2 answer false without a query. The values 1 and 2
  // are treated alike.
  if (IdMagazzino == 0 || (FlCheck != 1 && FlCheck != 2)) return false;
  const auto row =
      FirstRowValues(Database(), QStringLiteral("SELECT FlEscludiGiacDisp FROM Magazzini WHERE IdMagazzino = :Id"),
                     {{"Id", IdMagazzino}});
  // An unknown warehouse counts as not excluding its stock.
  return row && IntOf(row->value(0)) == 1;
}

// ---------------------------------------------------------------------------
// Locations and descriptions

bool TDMIBMag::CheckCollocazioniMagazzino(int IdMagazzino, const QString& IdCollocazione) {
  // A missing warehouse or location cannot be contradicted, so it passes. Callers that require
  // both must test for that themselves.
  if (IdMagazzino == 0 || IdCollocazione.isEmpty()) return true;
  // The base location is accepted in every warehouse and needs no entry in vCollocazioniMag.
  if (IsUbicazioneBase(IdCollocazione)) return true;
  return Database()
             .ScalarValue(QStringLiteral("SELECT COUNT(*) FROM vCollocazioniMag WHERE IdMagazzino = :Id"
                                         " AND IdCollocazione = :Coll"),
                          {{"Id", IdMagazzino}, {"Coll", IdCollocazione}})
             .toInt() > 0;
}

QString TDMIBMag::LeggiDescrizioneProdotto(const QString& IdProdotto) {
  const auto row = FirstRowValues(Database(), QStringLiteral("SELECT DsProdotto FROM Articoli WHERE IdProdotto = :P"),
                                  {{"P", TextParam(IdProdotto)}});
  // An unknown product gives an empty string and no error.
  return row ? TextOf(row->value(0)) : QString();
}

// The description given by the caller is returned as it is when FlVisDesDoc is off or the view has
// no row for the movement and product. If a row is found its text is used, even when it is empty.
QString TDMIBMag::LeggiDesProdMagDaDoc(int KMovMag, const QString& IdProdotto, const QString& DsProdotto) {
  if (!ConfigStore().GetBMAG01()->FlVisDesDoc()) return DsProdotto;
  const auto row = FirstRowValues(
      Database(), QStringLiteral("SELECT Descrizione FROM vDescrDocMaga WHERE KMovMag = :K AND IdProdotto = :P"),
      {{"K", KMovMag}, {"P", TextParam(IdProdotto)}});
  return row ? TextOf(row->value(0)) : DsProdotto;
}

// Compares with the configured code, ignoring case, as the two tests below do. An empty code
// matches only if the configured one is empty too.
bool TDMIBMag::IsLottoBase(const QString& AIdLotto) {
  return AIdLotto.compare(ConfigStore().GetSLOT01()->IdLottoBase(), Qt::CaseInsensitive) == 0;
}
bool TDMIBMag::IsVarianteBase(const QString& AIdVariante) {
  return AIdVariante.compare(ConfigStore().GetSVVA01()->IdVarianteBASE(), Qt::CaseInsensitive) == 0;
}
bool TDMIBMag::IsUbicazioneBase(const QString& AIdUbicazione) {
  return AIdUbicazione.compare(ConfigStore().GetSBAS01()->GruppoBASE(), Qt::CaseInsensitive) == 0;
}

// ---------------------------------------------------------------------------
// Kind of a document's stock causal

int TDMIBMag::CausaleMagazzinoTipoCausale(int TipoDocumento, const QString& IdCausale, int TipoRigo) {
  // The result comes from two lookups: the document's causal gives a stock causal code, and that
  // code gives FlTipoCausale. This default is what the caller gets when the chain ends without a
  // code or the code is not found. For an unknown causal, type 0 therefore answers 1 and type 10
  // answers 0.
  int predefinito = 0;
  TDataSet* causaliDoc = nullptr;
  bool sostituzione = false;
  QString causaleMag;
  // Without DMIBase this yields null. The first lookup is then skipped and the default is
  // returned, with no null access.
  auto base = [](TXlkTable* TDMIBase::*member) -> TDataSet* { return DMIBase ? DMIBase->*member : nullptr; };
  switch (TipoDocumento) {
    case 0:
      predefinito = 1;
      causaliDoc = base(&TDMIBase::lkCausBolleCli);
      sostituzione = true;
      break;
    case 1:
      predefinito = 1;
      causaliDoc = base(&TDMIBase::lkCausFattCli);
      sostituzione = true;
      break;
    case 6:
      predefinito = 1;
      causaliDoc = base(&TDMIBase::lkCausaliVendita);
      sostituzione = true;
      break;
    case 20:
      predefinito = 1;
      causaliDoc = base(&TDMIBase::lkCLVCausaliBolle);
      sostituzione = true;
      break;
    case 10:
      causaliDoc = base(&TDMIBase::lkCausBolleFor);
      sostituzione = true;
      break;
    case 11:
      causaliDoc = base(&TDMIBase::lkCausFattFor);
      sostituzione = true;
      break;
    case 13: causaliDoc = base(&TDMIBase::lkCausFattAut); break;
    case 34:
      predefinito = 1;
      causaliDoc = lkPRDCausaliBP;
      break;
    case 3:
    // These types have no causal table here, so the code stays empty and the answer is 1.
    case 16: predefinito = 1; break;
    case 23:
    case 32:
    case 99:
    case 199:
    // For these types the caller already passes a stock causal code, so only the second lookup is
    // made.
    case 201: causaleMag = IdCausale; break;
    default: break;
  }
  TXDatabase& db = Database();
  if (causaliDoc) {
    const bool letta = db.RunIgnoringErrors([&] {
      if (!causaliDoc->Active()) causaliDoc->Open();
      // Leaving here is not a failure: the causal is simply unknown and the default set in the
      // switch is kept.
      if (!causaliDoc->Locate(QStringLiteral("IdCausale"), IdCausale)) return;
      causaleMag = causaliDoc->FieldByName(QStringLiteral("IdCausaleMaga"))->AsString();
      // A row for this document type, causal and row type takes precedence over the causal's own
      // code. It replaces the code even with an empty one, which then leads to the default.
      if (sostituzione && lkCausaliMagScar->Locate(QStringLiteral("FlTipoDoc;IdCausale;TipoRigo"),
                                                   QVariant(QVariantList{TipoDocumento, IdCausale, TipoRigo}))) {
        causaleMag = lkCausaliMagScar->FieldByName(QStringLiteral("IdCausaleMaga"))->AsString();
      }
    });
    // A failed read, unlike a causal that is not found, drops the default to 0. If the failure
    // came after a code had been read, that code is still looked up below.
    if (!letta) predefinito = 0;
  }
  if (causaleMag.isEmpty()) return predefinito;
  int tipo = predefinito;
  // The shared table of DMIBase is preferred; the module's own one serves when that is not
  // available.
  TDataSet* causali = DMIBase && DMIBase->lkCausMagaz ? static_cast<TDataSet*>(DMIBase->lkCausMagaz) : lkCausaliMagaz;
  // The outcome is deliberately unused: on an error or an unknown code, tipo keeps the default it
  // was given above.
  db.RunIgnoringErrors([&] {
    if (!causali->Active()) causali->Open();
    if (causali->Locate(QStringLiteral("IdCausale"), causaleMag)) {
      tipo = causali->FieldByName(QStringLiteral("FlTipoCausale"))->AsInteger();
    }
  });
  return tipo;
}

// ---------------------------------------------------------------------------
// Reorder levels

long double TDMIBMag::LeggiScorta(int Tipo, const QString& IdProdotto, const QString& IdVariante, int IdMagazzino) {
  // Reads one reorder figure at four levels with a single query and returns the most specific one
  // that is set. In the columns -1 stands for "not set", which keeps a real 0 usable as a level.
  const bool scorte = ConfigStore().GetBMAG01()->FlGesScorte();
  const bool varianti = ConfigStore().GetSVVA01()->FlGesVarianti();
  const bool conVariante = varianti && !IdVariante.isEmpty();
  const bool conMagazzino = scorte && IdMagazzino != 0;
  // The position in this list is the Tipo the caller passes, 0 to 3, and also the offset within
  // each group of four columns.
  static const char* kNomi[4] = {"ScortaMinima", "ScortaMassima", "LottoRiordino", "LottoProduzione"};
  QStringList colonne, join;
  // Sixteen columns are selected whatever the configuration, because the values are read by
  // position. At article level a NULL becomes 0 and not -1, since nothing follows it.
  for (const char* n : kNomi) colonne << QStringLiteral("COALESCE( A.%1, 0 ) AS %1Art").arg(QLatin1String(n));
  for (int k = 0; k < 4; ++k) {
    const QString nome = QLatin1String(kNomi[k]);
    // The warehouse level exists only for the first two figures. For the two lot sizes the column
    // is the constant -1, so the search passes on to the article.
    colonne << (conMagazzino && k < 2 ? QStringLiteral("COALESCE( D.%1, -1 )").arg(nome) : QStringLiteral("-1")) +
                   QStringLiteral(" AS %1Mag").arg(nome);
  }
  for (const char* alias : {"V", "VM"}) {
    // V needs a variant, VM both a variant and a warehouse. If the matching join is not added, the
    // columns must be constants, or the query would name an alias that does not exist.
    const bool letto = QLatin1String(alias) == QLatin1String("V") ? conVariante : conVariante && conMagazzino;
    for (const char* n : kNomi) {
      colonne << (letto ? QStringLiteral("COALESCE( %1.%2, -1 )").arg(QLatin1String(alias), QLatin1String(n))
                        : QStringLiteral("-1")) +
                     QStringLiteral(" AS %1%2").arg(QLatin1String(n), QLatin1String(alias[1] ? "VarMag" : "Var"));
    }
  }
  if (conMagazzino) {
    // This is an inner join on purpose of the result: an unknown warehouse, or one with
    // FlEscludiScorta set, removes the row, and the method returns 0 without falling back to the
    // article's level.
    join << QStringLiteral("JOIN Magazzini M ON M.IdMagazzino = :IdMagazzino AND COALESCE( M.FlEscludiScorta, 0 ) = 0")
         << QStringLiteral("LEFT JOIN DettScorte D ON D.IdProdotto = A.IdProdotto AND D.IdMagazzino = :IdMagazzino");
  }
  if (conVariante) {
    // The rows with warehouse 0 hold the variant's level that is not tied to one warehouse.
    join << QStringLiteral(
        "LEFT JOIN DettScorteVar V ON V.IdProdotto = A.IdProdotto AND V.IdVariante = :IdVariante"
        " AND V.IdMagazzino = 0");
  }
  if (conVariante && conMagazzino) {
    join << QStringLiteral(
        "LEFT JOIN DettScorteVar VM ON VM.IdProdotto = A.IdProdotto AND VM.IdVariante = :IdVariante"
        " AND VM.IdMagazzino = :IdMagazzino");
  }
  const QString sql = QStringLiteral("SELECT ") + colonne.join(QStringLiteral(", ")) +
                      QStringLiteral("\nFROM Articoli A\n") + join.join(QLatin1Char('\n')) +
                      QStringLiteral("\nWHERE A.IdProdotto = :IdProdotto");
  QVariantMap params{{"IdProdotto", TextParam(IdProdotto)}};
  // Each parameter is bound under the same condition that put its placeholder in the text; the two
  // must be changed together.
  if (conMagazzino) params.insert("IdMagazzino", IdMagazzino);
  if (conVariante) params.insert("IdVariante", IdVariante);
  const auto row = FirstRowValues(Database(), sql, params);
  if (Tipo < 0 || Tipo > 3 || !row) return 0;
  const int dec = DecQuantita();
  // Columns: 4 article, 4 warehouse, 4 variant, 4 variant in warehouse.
  for (int livello : {3, 2, 1}) {
    const long double v = AmountOf(row->value(livello * 4 + Tipo));
    if (ConfrontaValori(dec, v, -1) != 0) return v;
  }
  return AmountOf(row->value(Tipo));
}

// ---------------------------------------------------------------------------
// Negative stock

bool TDMIBMag::CheckEsistenzaNegativa(int ParCFG, TDataSet* dsDati) {
  // True means the caller may go on. ParCFG 0 makes no check, 1 warns and still answers true, and
  // other values warn and answer false.
  if (ParCFG == 0) return true;
  TXDatabase& db = Database();
  const QString prodotto = TestoCampo(dsDati, "IdProdotto");
  const QString variante = TestoCampo(dsDati, "IdVariante");
  QString gruppo = TestoCampo(dsDati, "Gruppo");
  const QString lotto = TestoCampo(dsDati, "IdLotto");
  const QString dimensione = TestoCampo(dsDati, "IdDimensioneD");
  const QString fase = TestoCampo(dsDati, "IdFase");
  const int magazzino = InteroCampo(dsDati, "IdMagazzino");
  // Must come before the flag below: a location that does not apply here would otherwise turn a
  // plain product into a detailed one and filter its balance.
  if (!ProdottoPerUbicazione(db, prodotto, magazzino)) gruppo.clear();
  const bool dettaglio = !variante.isEmpty() || !gruppo.isEmpty() || !lotto.isEmpty() || !dimensione.isEmpty();
  const int dec = DecQuantita();

  // With no reorder level to respect, the balance only has to stay at zero or above.
  long double minimo = 0;
  // The reorder level is considered only without phase, batch and location, as the levels read
  // below exist per variant and warehouse at most.
  if (fase.isEmpty() && (!dettaglio || (lotto.isEmpty() && gruppo.isEmpty()))) {
    QString sql =
        QStringLiteral("SELECT A.FlTipoCarico, COALESCE( A.ScortaMinima, 0 ), COALESCE( D.ScortaMinima, -1 )");
    // Constants fill the last two places so that the row has the same five columns in both cases.
    sql += dettaglio ? QStringLiteral(", COALESCE( V.ScortaMinima, -1 ), COALESCE( VM.ScortaMinima, -1 )")
                     : QStringLiteral(", -1, -1");
    sql += QStringLiteral(
        "\nFROM Articoli A\nJOIN Magazzini M ON M.IdMagazzino = :IdMagazzino AND COALESCE( M.FlEscludiScorta, 0 ) = 0\n"
        "LEFT JOIN DettScorte D ON D.IdProdotto = A.IdProdotto AND D.IdMagazzino = :IdMagazzino\n");
    if (dettaglio) {
      sql += QStringLiteral(
          "LEFT JOIN DettScorteVar V ON V.IdProdotto = A.IdProdotto AND V.IdVariante = :IdVariante AND V.IdMagazzino = 0\n"
          "LEFT JOIN DettScorteVar VM ON VM.IdProdotto = A.IdProdotto AND VM.IdVariante = :IdVariante"
          " AND VM.IdMagazzino = :IdMagazzino\n");
    }
    sql += QStringLiteral("WHERE A.IdProdotto = :IdProdotto");
    QVariantMap params{{"IdProdotto", TextParam(prodotto)}, {"IdMagazzino", magazzino}};
    if (dettaglio) params.insert("IdVariante", TextParam(variante));
    if (const auto row = FirstRowValues(db, sql, params)) {
      const int tipoCarico = IntOf(row->value(0));
      // Articles with these FlTipoCarico values pass at once, before any balance is read.
      if (tipoCarico == 10 || tipoCarico == 11 || tipoCarico == 12 || tipoCarico == 13 || tipoCarico == 20) return true;
      const int calcola = ConfigStore().GetSBAS01()->FlCalcolaScorta();
      // With FlCalcolaScorta 0 or 2 the minimum stays 0.
      if (calcola != 0 && calcola != 2) {
        const long double art = AmountOf(row->value(1)), mag = AmountOf(row->value(2));
        const long double var = AmountOf(row->value(3)), varMag = AmountOf(row->value(4));
        auto impostato = [&](long double v) { return ConfrontaValori(dec, v, -1) != 0; };
        long double livello = -1;
        if (dettaglio) {
          if (impostato(varMag))
            livello = varMag;
          else if (!variante.isEmpty())
            livello = var;
        }
        // The warehouse and then the article stand in when no variant level is set. With variant
        // -1, warehouse 5 and article 3, the minimum is 5.
        if (impostato(livello))
          minimo = livello;
        else
          minimo = impostato(mag) ? mag : art;
      }
    }
  }

  // The years up to the current one that are the current one or still open.
  const QString anni = QStringLiteral(
      "E.Esercizio IN ( SELECT P.Esercizio FROM ProtMagazzino P WHERE P.Esercizio <= :Corrente"
      " AND ( P.Esercizio = :Corrente OR P.FlChiusura = 0 ) )");
  // If the current year is 2024, 2023 is open and 2022 closed, the balances of 2023 and 2024 are
  // added up. The queries below share these three parameters.
  QVariantMap params{
      {"IdProdotto", TextParam(prodotto)}, {"IdMagazzino", magazzino}, {"Corrente", ApplConfig.EsercizioAttuale}};
  QString sql;
  // Appends to sql, so it may be called only after a branch has assigned its text. An empty value
  // adds no condition, and the sum then runs over all values of that column.
  auto filtro = [&](const char* colonna, const char* nome, const QString& valore) {
    if (valore.isEmpty()) return;
    sql += QStringLiteral(" AND E.%1 = :%2").arg(QLatin1String(colonna), QLatin1String(nome));
    params.insert(QLatin1String(nome), valore);
  };
  // A phase has its own balance table and takes precedence over the other details. This query does
  // not look at the warehouse's FlTipoMagazzino, while the other two do.
  if (!fase.isEmpty()) {
    sql = QStringLiteral(
              "SELECT SUM( E.Esistenza ) FROM CLVEsistenzeArtFase E\nWHERE E.IdProdotto = :IdProdotto"
              " AND E.IdFase = :IdFase AND E.IdMagazzino = :IdMagazzino AND E.Esercizio <> 0 AND ") +
          anni;
    params.insert("IdFase", fase);
    filtro("IdVariante", "IdVariante", variante);
    filtro("Gruppo", "Gruppo", gruppo);
    filtro("IdLotto", "IdLotto", lotto);
  } else if (dettaglio) {
    sql = QStringLiteral(
              "SELECT SUM( E.Esistenza ) FROM LottiSaldi E\n"
              "JOIN Magazzini M ON M.IdMagazzino = E.IdMagazzino AND COALESCE( M.FlTipoMagazzino, 0 ) = 0\n"
              "WHERE E.IdProdotto = :IdProdotto AND E.IdMagazzino = :IdMagazzino AND E.Esercizio <> 0 AND ") +
          anni;
    // This table calls the column Variante where the phase table says IdVariante, which is why the
    // helper takes column and parameter name separately.
    filtro("Variante", "IdVariante", variante);
    filtro("Gruppo", "Gruppo", gruppo);
    filtro("IdLotto", "IdLotto", lotto);
    filtro("IdDimensioneD", "IdDimensioneD", dimensione);
  } else {
    sql = QStringLiteral(
              "SELECT SUM( E.Esistenza ) FROM EsistenzeArt E\n"
              "JOIN Magazzini M ON M.IdMagazzino = E.IdMagazzino AND COALESCE( M.FlTipoMagazzino, 0 ) = 0\n"
              "WHERE E.IdProdotto = :IdProdotto AND E.IdMagazzino = :IdMagazzino AND ") +
          anni;
  }
  const auto row = FirstRowValues(db, sql, params);
  const long double giacenza = row ? AmountOf(row->value(0)) : 0;
  // Only the stored balance counts; no quantity is read from dsDati. A balance of 5 with minimum 5
  // passes, while 3 gives -2 and leads to the warning.
  if (ConfrontaValori(dec, giacenza - minimo, 0) >= 0) return true;

  QString testo = QStringLiteral("Articolo <") + prodotto + QLatin1Char('>');
  if (!variante.isEmpty()) testo += QStringLiteral(" Variante <") + variante + QLatin1Char('>');
  if (!gruppo.isEmpty()) testo += QStringLiteral(" Ubicazione <") + gruppo + QStringLiteral(">\n");
  if (!lotto.isEmpty()) testo += QStringLiteral(" Lotto <") + lotto + QLatin1Char('>');
  if (!fase.isEmpty()) testo += QStringLiteral(" Fase <") + fase + QLatin1Char('>');
  testo += QStringLiteral(" Magazzino <") + QString::number(magazzino) +
           QStringLiteral(">. Giacenza di magazzino insufficiente");
  Avviso(testo);
  return ParCFG == 1;
}
