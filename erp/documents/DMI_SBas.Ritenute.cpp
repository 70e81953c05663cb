// TDMISBas: the withholding row of a customer invoice whose customer is bound
// to a withholding rate (AliquoteDocs, AliquoteDocsCF): the rate applied to
// a share of the taxable amount of the invoice's other rows.
#include "erp/base/Amounts.h"
#include "erp/base/CompanyUpgrades.h"
#include "erp/base/Currencies.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/VatTables.h"
#include "erp/base/XElencoTipiDocumento.h"
#include "erp/documents/BuiltRowsSupport.h"
#include "erp/documents/DMI_SBas.h"
#include "erp/documents/DocumentHelpers.h"
#include "erp/documents/ProtocolRowLock.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XDizionario.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XFormatSettings.h"
#include "framework/data/XOwnTransaction.h"
#include "framework/data/XQuery.h"
#include "framework/data/XSchema.h"
#include "framework/data/XTable.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"

#include <QSet>
#include <QSqlRecord>

using namespace sqlrows;
using namespace builtrows;

namespace {

using documenthelpers::Config;

// The account's rate at the date. Several rows may hold the date: the one
// that starts first wins, then the lower code, so every backend answers alike.
std::optional<SqlRow> AliquotaConto(TXDatabase& db, const QString& tp, const QString& conto, DayNumber data) {
  // Both ends of the period belong to it and a null end leaves it open: a row ending on 31 January
  // still holds on that day, not on 1 February. No row means that the account is not bound to a
  // rate at that date.
  return FirstRow(db,
                  QStringLiteral("SELECT A.IdAliqDocs, A.DsAliqDocs, A.AliquotaRitDocs, A.PercSoggettoAliqDocs, "
                                 "A.IdVoceRecuperoAliqDocs, A.FlNoScontiTesta, A.TipoRigoAliqDocs "
                                 "FROM AliquoteDocsCF C INNER JOIN AliquoteDocs A ON A.IdAliqDocs = C.IdAliqDocs "
                                 "WHERE C.IdContoTp = :Tp AND C.IdConto = :Conto "
                                 "AND (C.DataInizio IS NULL OR C.DataInizio <= :Data) "
                                 "AND (C.DataFine IS NULL OR C.DataFine >= :Data) "
                                 "ORDER BY C.DataInizio, C.IdAliqDocs"),
                  {{QStringLiteral("Tp"), TextParam(tp)},
                   {QStringLiteral("Conto"), TextParam(conto)},
                   {QStringLiteral("Data"), MidnightOf(data)}});
}

// A rate or share as the description shows it: Italian decimal comma
// whatever the process settings, no trailing zeros.
QString TestoPercentuale(long double v) {
  // With these separators 20 gives "20" and 11.5 gives "11,5"; at most six decimals are shown.
  return FormatFloat(QStringLiteral("0.######"), v, QLatin1Char(','), QLatin1Char('.'));
}

// The table a dataset works on, checked to be a plain name before it goes
// into a statement.
QString TabellaDi(TDataSet* ds, const QString& errore) {
  // A table name cannot be bound as a parameter, and RitDocsGestione joins this one into its
  // SELECT statements. The message comes from the caller, since only the caller knows which
  // dataset it passed.
  const QString t = NomeTabella(ds);
  if (t.isEmpty() || !NomeSemplice(t)) throw XException(errore);
  return t;
}

// An empty value leaves the field as it stands. RitDocsCreaRigo needs this where a later source of
// accounts may have nothing to say and must not wipe what an earlier one wrote.
void ScriviSeNonVuoto(TDataSet* ds, const QString& campo, const QString& valore) {
  if (!valore.isEmpty()) ScriviSeEsiste(ds, campo, valore);
}

}  // namespace

// The configuration switch is read first, so with withholding turned off no statement goes to the
// database. GetTipoRigoRitDocsConto does not look at that switch.
bool TDMISBas::CheckContoRitDocs(const QString& AIdContoTP, const QString& AIdConto, DayNumber ADataTest) {
  if (!Config().GetBBAS00()->FlRitenuteDocs()) return false;
  return AliquotaConto(Database(), AIdContoTP, AIdConto, ADataTest).has_value();
}

// -1 says that no rate holds for the account at that date, which keeps the case apart from a row
// type of 0.
int TDMISBas::GetTipoRigoRitDocsConto(const QString& AIdContoTP, const QString& AIdConto, DayNumber ADataTest) {
  const auto a = AliquotaConto(Database(), AIdContoTP, AIdConto, ADataTest);
  return a ? a->Int(QStringLiteral("TipoRigoAliqDocs")) : -1;
}

// True when, leaving out rows of type ATipoRigo, the invoice has a new row (Stato 2) or no row at
// all. Stato 0 and 2 give true, 0 and 1 give false, and an invoice holding only a row of ATipoRigo
// gives true. Document types other than 1 and customers without a rate give false. The dataset is
// left reopened and moved.
bool TDMISBas::RitDocsTestRigheNuove(int ATipoRigo, int ATipoDoc, TDataSet* AtRigheDoc) {
  if (ATipoDoc != 1) return false;
  // Customer and date come from the current row, so they are read before the reopen and the walk
  // below move the dataset.
  if (!CheckContoRitDocs(TestoCampo(AtRigheDoc, QStringLiteral("IdClienteTp")),
                         TestoCampo(AtRigheDoc, QStringLiteral("IdCliente")),
                         FieldDay(AtRigheDoc, QStringLiteral("DataDocumento"))))
    return false;
  RiapriDataSet(AtRigheDoc);
  // In a dataset without this column no row can be told to be a withholding row, so all of them
  // count.
  const bool conTipo = AtRigheDoc->FindField(QStringLiteral("TipoRigo")) != nullptr;
  bool esito = true;
  for (AtRigheDoc->First(); !AtRigheDoc->Eof(); AtRigheDoc->Next()) {
    if (conTipo && InteroCampo(AtRigheDoc, QStringLiteral("TipoRigo")) == ATipoRigo) continue;
    if (InteroCampo(AtRigheDoc, QStringLiteral("Stato")) == 2) return true;
    esito = false;
  }
  return esito;
}

// Builds the SQL condition for the row types that enter the sums: types 1 and 5 give "(TipoRigo =
// 1 OR TipoRigo = 5)". ATipoRigo itself is left out, or the withholding row would feed its own
// base. With no type left the result is an empty string, which a caller must test before joining
// it to a statement.
QString TDMISBas::RitDocsListaTR(int ATipoDoc, int ATipoRigo) {
  const auto* scon = Config().GetSCON01();
  // These types come from the configuration, not from TipiRigoCfg, so they are taken out after the
  // read even when the query returns them.
  const QSet<int> esclusi{scon->TipoRigoConai(), scon->TipoRigoConaiSA(), Config().GetBBAS08()->TipoRigoRAE()};
  QStringList tipi;
  for (const auto& r : AllRows(Database(),
                               QStringLiteral("SELECT TipoRigo FROM TipiRigoCfg WHERE FlTipoDocumento = :Tipo "
                                              "AND (IdCausale IS NULL OR IdCausale = '') AND FlClasseRigo = 0 "
                                              "AND (FlEscludiImporto IS NULL OR FlEscludiImporto = 0) "
                                              "AND TipoRigo <> :TipoRigo ORDER BY TipoRigo"),
                               {{QStringLiteral("Tipo"), ATipoDoc}, {QStringLiteral("TipoRigo"), ATipoRigo}})) {
    const int tipo = r.Int(QStringLiteral("TipoRigo"));
    // The type has been read as an integer, so only digits, with a sign at most, enter the text.
    if (!esclusi.contains(tipo)) tipi << QStringLiteral("TipoRigo = %1").arg(tipo);
  }
  // The brackets hold the OR terms together once the caller puts an AND before them; without them
  // the document filter would bind to the first type alone.
  return tipi.isEmpty() ? QString() : QStringLiteral("(") + tipi.join(QStringLiteral(" OR ")) + QStringLiteral(")");
}

// Rebuilds the withholding row in one of two ways. With AFlGenera the sums come from the table
// behind AtRigheApp, filtered by the header key. Without it the old withholding rows are first
// taken out through AtRigheApp, and the sums come from the work table behind AtRigheDoc. The new
// row goes to AtRigheApp both ways. An error in the first stage is passed on to the caller; a
// standard exception while computing or writing is shown as a warning and gives false.
bool TDMISBas::RitDocsGestione(bool AFlGenera, int ATipoDoc, int ATipoRigo, TDataSet* AtTestaDoc, TDataSet* AtRigheDoc,
                               TDataSet* AtRigheApp, const TXControllaRigheDoc& fnControllaRighe,
                               const TXCalcolaTotMerceDoc& fnCalcolaTotMerce,
                               const TDataSetNotifyEvent& EventoNewRecord) {
  const QString chiaveTesta = ATipoDoc == 1 ? QStringLiteral("KFattCliT") : QString();
  bool esito = false;
  AtRigheDoc->DisableControls();
  // Shared by the normal end and the error path of the first stage, so that DisableControls gets
  // its EnableControls. The reopen makes AtRigheDoc read its rows again after the changes made
  // through AtRigheApp, and the goods total is recomputed last, on the final rows.
  auto chiusura = [&] {
    if (!AFlGenera && ATipoDoc == 1) RiapriDataSet(AtRigheDoc);
    AtRigheDoc->EnableControls();
    if (fnCalcolaTotMerce) fnCalcolaTotMerce();
  };
  try {
    AtRigheDoc->First();
    if (!AFlGenera) {
      if (ATipoDoc == 1) RiapriDataSet(AtRigheApp);
      // The old withholding rows go: stored ones are marked deleted, the
      // others removed (the walk goes on with the row after a deleted one).
      const QString tipoTesto = QString::number(ATipoRigo);
      AtRigheApp->First();
      while (!AtRigheApp->Eof()) {
        // Compared as text, so a row with an empty TipoRigo equals no type, not even 0.
        if (TestoCampo(AtRigheApp, QStringLiteral("TipoRigo")).trimmed() != tipoTesto) {
          AtRigheApp->Next();
          continue;
        }
        const int stato = InteroCampo(AtRigheApp, QStringLiteral("Stato"));
        if (stato == 3) {
          AtRigheApp->Next();
        } else if (ATipoDoc == 1 && stato < 2) {
          // A stored row has to stay, with its mark, in the work table; a new one is simply
          // deleted below.
          AtRigheApp->Edit();
          AtRigheApp->FieldByName(QStringLiteral("Stato"))->SetAsInteger(3);
          AtRigheApp->Post();
          AtRigheApp->Next();
        } else {
          AtRigheApp->Delete();
        }
      }
    }
  } catch (...) {
    chiusura();
    throw;
  }

  try {
    // The exception thrown for an empty condition is caught at the end of this block: the user
    // sees its text, the result is false and the closing steps still run.
    const QString condizione = RitDocsListaTR(ATipoDoc, ATipoRigo);
    // Without a row type to sum there is nothing to compute on: no statement
    // goes to the database (it would be invalid and spoil the caller's transaction).
    if (condizione.isEmpty())
      throw XException(QStringLiteral("Nessun tipo rigo configurato per il calcolo della ritenuta sul documento"));
    // Stays false when there is nothing to read from: AtRigheApp has no connection, or the
    // document is not of type 1 in the work table case. No row is written then, and the result is
    // still true.
    bool calcola = false;
    int numOrdine = 1024;
    long double sommaNN = 0, sommaNetto = 0;
    auto leggi = [&](TXDatabase& db, const QString& tabella, const QString& filtro, const QString& filtroSomme,
                     const QVariantMap& par) {
      const QString dove = QStringLiteral(" WHERE ") + filtro;
      const auto massimo = FirstRowValues(db, QStringLiteral("SELECT MAX(NumOrdine) FROM ") + tabella + dove, par);
      // The new row goes last, 1024 past the highest number: 3072 gives 4096, and a start of 0
      // gives 1024. The maximum takes in every row of the document, also those of types that do
      // not enter the sums.
      numOrdine = (massimo ? IntOf(massimo->value(0)) : 0) + 1024;
      // filtroSomme is either empty or ends in AND, because the condition on the row types follows
      // it directly.
      const QString somme = QStringLiteral("SELECT SUM(ImportoNN), SUM(ImportoNetto) FROM ") + tabella + dove +
                            QStringLiteral(" AND ") + filtroSomme + condizione;
      if (const auto s = FirstRowValues(db, somme, par)) {
        sommaNN = AmountOf(s->value(0));
        sommaNetto = AmountOf(s->value(1));
      }
      calcola = true;
    };
    if (AFlGenera) {
      TXDatabase* db = ConnessioneDataSet(AtRigheApp);
      if (db) {
        const QString tabella =
            TabellaDi(AtRigheApp, QStringLiteral("Oggetto tabella non corretto: impossibile determinare nome tabella"));
        // Only type 1 has a header key here. Without one the filter would have no column to
        // compare, so the other types stop before any statement is made.
        if (chiaveTesta.isEmpty())
          throw XException(QStringLiteral("Tipo documento %1 senza chiave di testata per la ritenuta").arg(ATipoDoc));
        leggi(*db, tabella, chiaveTesta + QStringLiteral(" = :KTesta"), QString(),
              {{QStringLiteral("KTesta"), InteroCampo(AtTestaDoc, chiaveTesta)}});
      }
    } else if (ATipoDoc == 1) {
      const QString tabella =
          TabellaDi(AtRigheDoc, QStringLiteral("Oggetto tRigheDoc non corretto: impossibile determinare nome tabella"));
      // The work table holds one document; rows marked deleted keep their
      // number but do not count in the sums.
      leggi(DMIBbas ? DMIBbas->DatabaseLocale() : Database(), tabella, QStringLiteral("1 = 1"),
            QStringLiteral("(Stato IS NULL OR Stato <> 3) AND "), {});
    }
    // If either sum compares equal to zero no withholding row is written, and that is not an
    // error. AtRigheDoc was sent to its first row at the start, so the warehouse passed on is that
    // row's.
    if (calcola && ConfrontaValori(6, sommaNN, 0) != 0 && ConfrontaValori(6, sommaNetto, 0) != 0)
      RitDocsCreaRigo(ATipoDoc, ATipoRigo, InteroCampo(AtRigheDoc, QStringLiteral("IdMagazzino")), numOrdine, sommaNN,
                      sommaNetto, AtTestaDoc, AtRigheApp, fnControllaRighe, EventoNewRecord);
    esito = true;
  } catch (const std::exception& e) {
    Avviso(QString::fromUtf8(e.what()));
  }
  chiusura();
  return esito;
}

// Appends one row of quantity 1 whose price is the withholding. The order of the steps matters:
// codes and price from the rate, exemption, computed amounts, accounts, the caller's check and
// Post, each working on what the steps before have written. If one fails, the unposted row is
// cancelled and the exception goes on to RitDocsGestione.
void TDMISBas::RitDocsCreaRigo(int ATipoDoc, int ATipoRigo, int AIdMagazzino, int ANumOrdine, long double ASommaNN,
                               long double ASommaNetto, TDataSet* ATesta, TDataSet* ARighe,
                               const TXControllaRigheDoc& fnControllaRighe,
                               const TDataSetNotifyEvent& EventoNewRecord) {
  QString clienteTp, cliente, chiaveTesta, chiaveRigo;
  bool contropartite = false, storno = false;
  DayNumber inizioComp = 0, fineComp = 0;
  if (ATipoDoc == 1) {
    clienteTp = TestoCampo(ATesta, QStringLiteral("IdClienteTp"));
    cliente = TestoCampo(ATesta, QStringLiteral("IdCliente"));
    contropartite = Config().GetSVEN01()->FlGesContropart();
    // Read before the Append, while ARighe is still on an existing row; afterwards the current row
    // is the new one, to which these dates are copied.
    inizioComp = FieldDay(ARighe, QStringLiteral("DataInizioComp"));
    fineComp = FieldDay(ARighe, QStringLiteral("DataFineComp"));
    chiaveTesta = QStringLiteral("KFattCliT");
    chiaveRigo = QStringLiteral("KFattCliR");
  }
  // The causale table and the document rows use the same four names, so one list serves to read
  // and to write.
  const char* campiConto[4] = {"IdConto", "IdContoCCR", "IdCommessa", "IdVoceCR"};
  QString contiCausale[4];
  if (ATipoDoc == 1 && DMIBase && DMIBase->lkCausFattCli) {
    TXlkTable* causali = DMIBase->lkCausFattCli;
    if (!causali->Active()) causali->Open();
    // For a causale that is not found the four texts stay empty and storno stays false;
    // ScriviSeNonVuoto then leaves the accounts of the row alone.
    if (causali->Locate(QStringLiteral("IdCausale"), TestoCampo(ATesta, QStringLiteral("IdCausale")))) {
      // True for a credit note; TrovaContropartita gets it with the search for the accounts.
      if (DMIBase->XElencoTipiDocFatture())
        storno = DMIBase->XElencoTipiDocFatture()
                     ->GetTipoDocumento(InteroCampo(causali, QStringLiteral("FlTipoDocumento")))
                     .FlNotaCredito;
      for (int i = 0; i < 4; ++i) contiCausale[i] = TestoCampo(causali, QString::fromLatin1(campiConto[i]));
    }
  }

  // Made before the Append and alive until the method returns, so it spans the Append and the Post
  // or Cancel that ends it.
  EventoNuovoRecord evento(ARighe, EventoNewRecord);
  if (dynamic_cast<TXTable*>(ARighe)) ARighe->Last();

  // Decimals to which the price is rounded. The application's own format holds unless the currency
  // is foreign at the document date and found in lkDivise; its DecValore then takes over.
  int decValore = FormatiApplicazione().GetDecimali(fnValoreIT);
  const QString divisa = TestoCampo(ATesta, QStringLiteral("IdDivisa"));
  const DayNumber dataDoc = FieldDay(ATesta, QStringLiteral("DataDocumento"));
  if (IsDivisaEstera(divisa, dataDoc) && DMIBase && DMIBase->lkDivise) {
    TDataSet* divise = DMIBase->lkDivise;
    if (!divise->Active()) divise->Open();
    if (divise->Locate(QStringLiteral("IdDivisa"), divisa))
      decValore = InteroCampo(divise, QStringLiteral("DecValore"));
  }

  ARighe->Append();
  try {
    // Written after the Append, so these values replace whatever it left in the fields.
    ARighe->FieldByName(QStringLiteral("NumOrdine"))->SetAsInteger(ANumOrdine);
    ARighe->FieldByName(QStringLiteral("TipoRigo"))->SetAsInteger(ATipoRigo);
    ARighe->FieldByName(QStringLiteral("Quantita"))->SetAsFloat(1);
    ScriviSeEsiste(ARighe, QStringLiteral("IdMagazzino"), AIdMagazzino);
    // 0 stands for no date: the field is then left alone, not filled with day zero.
    if (inizioComp != 0) ScriviSeEsiste(ARighe, QStringLiteral("DataInizioComp"), MidnightOf(inizioComp));
    if (fineComp != 0) ScriviSeEsiste(ARighe, QStringLiteral("DataFineComp"), MidnightOf(fineComp));

    // Looked up again at the document date. With no rate found, price, description and the codes
    // of VociRecupero are all left out, and CalcolaImportiRigoDoc gets false as its last argument.
    const auto aliquota = AliquotaConto(Database(), clienteTp, cliente, dataDoc);
    if (aliquota) {
      const QString voce = aliquota->Text(QStringLiteral("IdVoceRecuperoAliqDocs")).trimmed();
      if (!voce.isEmpty()) {
        if (const auto v =
                FirstRow(Database(),
                         QStringLiteral("SELECT IdIva, IdTipoRicavo, IdConto, IdContoCCR, IdVoceCR, IdCommessa "
                                        "FROM VociRecupero WHERE IdVoceRecupero = :IdVoce"),
                         {{QStringLiteral("IdVoce"), TextParam(voce)}})) {
          // For an account of type CL the VAT code is worked out from the one in VociRecupero and
          // replaces what the row has. For other account types the code is copied as it is, and
          // only into an empty field.
          if (clienteTp.compare(QLatin1String("CL"), Qt::CaseInsensitive) == 0)
            ARighe->FieldByName(QStringLiteral("IdIva"))
                ->SetAsString(AssegnaCodiceIvaRigoNoProdDocVendita(v->Text(QStringLiteral("IdIva")), ATipoDoc,
                                                                   InteroCampo(ARighe, QStringLiteral("TipoRigo")),
                                                                   ATesta));
          else if (TestoCampo(ARighe, QStringLiteral("IdIva")).isEmpty())
            ARighe->FieldByName(QStringLiteral("IdIva"))->SetAsString(v->Text(QStringLiteral("IdIva")));
          ScriviSeEsiste(ARighe, QStringLiteral("IdTipoRicavo"), v->Text(QStringLiteral("IdTipoRicavo")));
          ScriviSeEsiste(ARighe, QStringLiteral("IdContoTp"), QStringLiteral("SC"));
          for (const char* c : {"IdConto", "IdContoCCR", "IdVoceCR", "IdCommessa"})
            ScriviSeEsiste(ARighe, QString::fromLatin1(c), v->Text(QString::fromLatin1(c)));
        }
      }
      const long double rate = aliquota->Amount(QStringLiteral("AliquotaRitDocs"));
      const long double quota = aliquota->Amount(QStringLiteral("PercSoggettoAliqDocs"));
      const bool noSconti = aliquota->Int(QStringLiteral("FlNoScontiTesta")) != 0;
      // With sums of 1000, a share of 50 and a rate of 20, the base is 500 and the price 100,
      // before the sign. FlNoScontiTesta chooses which of the two sums is used: ASommaNetto when
      // set, ASommaNN when 0.
      const long double base = (noSconti ? ASommaNetto : ASommaNN) * quota / 100;
      // Used as a factor, not as a yes or no: its sign becomes the sign of the price, and a value
      // of 0 would make the price 0.
      const long double segno = Config().GetBBAS01()->FlTipoSconti();
      ARighe->FieldByName(QStringLiteral("Prezzo"))->SetAsFloat(ArrotondaValore(decValore, rate * base / 100 * segno));

      // The whole text is kept: what Descrizione cannot hold goes on in Note02.
      const QString testo = aliquota->Text(QStringLiteral("DsAliqDocs")).trimmed() + QStringLiteral(" del ") +
                            TestoPercentuale(rate) + QStringLiteral("% su ") + TestoPercentuale(quota) +
                            QStringLiteral("% dell'imponibile.");
      TXField* descrizione = ARighe->FieldByName(QStringLiteral("Descrizione"));
      // A size of 0 or less counts as no limit. Otherwise the text must be shorter than the size:
      // with 80, a text of 79 characters fits, and one of 80 is cut into 79 here and 1 for Note02.
      const int misura = descrizione->Size();
      if (misura <= 0 || testo.size() < misura) {
        descrizione->SetAsString(testo);
      } else {
        descrizione->SetAsString(testo.left(misura - 1));
        if (TXField* note = ARighe->FindField(QStringLiteral("Note02"))) note->SetAsString(testo.mid(misura - 1));
      }
    }

    // Comes after the VAT code of VociRecupero so that an exemption on the header prevails over
    // it.
    const QString esenzione = TestoCampo(ATesta, QStringLiteral("IdEsenzione"));
    if (!esenzione.isEmpty())
      ARighe->FieldByName(QStringLiteral("IdIva"))
          ->SetAsString(
              AssegnaCodiceEsenzione(esenzione, QString(), InteroCampo(ARighe, QStringLiteral("TipoRigo")), ATipoDoc));

    // Needs quantity, price and VAT code in place. The last argument is true only when a rate was
    // found with FlNoScontiTesta 0, the same case in which the price was computed on ASommaNN.
    CalcolaImportiRigoDoc(ATesta, ARighe, ATipoDoc, chiaveTesta, chiaveRigo,
                          aliquota && aliquota->Int(QStringLiteral("FlNoScontiTesta")) == 0);

    // With this setting the accounts are searched by IdTipoRicavo, which the VociRecupero step
    // above may have written; otherwise they come from the causale. Either way only non-empty
    // values replace what the row already has.
    if (contropartite) {
      ScriviSeEsiste(ARighe, QStringLiteral("IdContoTp"), QStringLiteral("SC"));
      const QString tipoRicavo = TestoCampo(ARighe, QStringLiteral("IdTipoRicavo"));
      if (!tipoRicavo.isEmpty() && !cliente.isEmpty() && DMIBbas) {
        QString conto, contoCCR, voceCR, commessa;
        DMIBbas->TrovaContropartita(tipoRicavo, clienteTp, cliente, InteroCampo(ARighe, QStringLiteral("IdMagazzino")),
                                    conto, contoCCR, voceCR, commessa, 0, storno);
        ScriviSeNonVuoto(ARighe, QStringLiteral("IdConto"), conto);
        ScriviSeNonVuoto(ARighe, QStringLiteral("IdContoCCR"), contoCCR);
        ScriviSeNonVuoto(ARighe, QStringLiteral("IdVoceCR"), voceCR);
        ScriviSeNonVuoto(ARighe, QStringLiteral("IdCommessa"), commessa);
      }
    } else {
      for (int i = 0; i < 4; ++i) ScriviSeNonVuoto(ARighe, QString::fromLatin1(campiConto[i]), contiCausale[i]);
    }
    // Tried last, and only when none of the sources above has given an account.
    if (TestoCampo(ARighe, QStringLiteral("IdConto")).isEmpty()) ImpostaContiRigoDoc(ATipoDoc, ATesta, ARighe);
    // The caller's check sees the row complete but not yet posted, so an exception from it still
    // leaves no row behind.
    if (fnControllaRighe) fnControllaRighe(ARighe, true, false);
    ARighe->Post();
  } catch (...) {
    // Cancel applies only to a row still being inserted: if the error comes after Post has left
    // that state, there is nothing pending to cancel.
    if (ARighe->State() == dsInsert) ARighe->Cancel();
    throw;
  }
}

// Overwrites the two NN amounts with the net ones, each only where its field exists. It calls
// neither Edit nor Post, so the caller must have the row in edit or insert state and post it
// afterwards. Document types other than 1 are left alone.
void TDMISBas::RitDocsSistemaRigheDoc(TDataSet* ATRighe, int ATipoDoc) {
  if (ATipoDoc != 1) return;
  if (TXField* nn = ATRighe->FindField(QStringLiteral("ImportoNN")))
    nn->SetAsFloat(NumeroCampo(ATRighe, "ImportoNetto"));
  if (TXField* cnn = ATRighe->FindField(QStringLiteral("ControValoreNN")))
    cnn->SetAsFloat(NumeroCampo(ATRighe, "ControValoreN"));
}

// Upgrade of the withholding rates ----------------------------------------------------------

namespace {

// The columns a table of the catalogue has; empty when it has no such table.
QStringList ColonneTabella(TXDatabase& db, const QString& tabella) {
  // PostgreSQL keeps unquoted names in lower case, so its catalogue has to be asked for the
  // lower-case name.
  const QSqlRecord record = db.Connection().record(db.TipoDataBase() == tdbPostgreSQL ? tabella.toLower() : tabella);
  QStringList colonne;
  for (int i = 0; i < record.count(); ++i) colonne << record.fieldName(i);
  return colonne;
}

// Creates the table from its dictionary descriptor. One table may take several statements, run in
// the order given; without a descriptor it throws before running any.
void CreaDaDescrittore(TXDatabase& db, const QString& tabella) {
  const auto def = GetTabellaDef(db, tabella, QStringLiteral(".deft"));
  if (!def) throw XException(QStringLiteral("Descrittore della tabella %1 non trovato nel dizionario").arg(tabella));
  for (const QString& sql : SchemaTableDDL(*def, tabella, db.TipoDataBase())) db.ExecSQL(sql);
}

}  // namespace

// Moves AliquoteDocs from the key IdAliquota to IdAliqDocs and adds AliquoteDocsCF where it is
// missing. The columns found decide what is done, so a second run on an upgraded database returns
// without changing anything.
void AggiornaTabelleRitenuteDocs(TXDatabase& db) {
  const QStringList colonne = ColonneTabella(db, QStringLiteral("AliquoteDocs"));
  if (colonne.isEmpty()) return;  // no document tables in this database
  // Old means that the former key is there and the new one is not. Case is ignored because the
  // catalogue may give the names in lower case.
  const bool vecchia = colonne.contains(QStringLiteral("IdAliquota"), Qt::CaseInsensitive) &&
                       !colonne.contains(QStringLiteral("IdAliqDocs"), Qt::CaseInsensitive);
  const bool senzaCF = ColonneTabella(db, QStringLiteral("AliquoteDocsCF")).isEmpty();
  if (!vecchia && !senzaCF) return;

  QList<SqlRow> righe;
  if (vecchia) {
    // The key becomes the code alone: a code kept under two row types cannot
    // be told apart, and nothing is dropped on a guess.
    righe = AllRows(db, QStringLiteral("SELECT IdAliquota, TipoRigoAliqDocs, FlNoScontiTesta FROM AliquoteDocs "
                                       "ORDER BY IdAliquota, TipoRigoAliqDocs"));
    // Relies on the ORDER BY: each code is compared with the one before it, trimmed and without
    // regard to case, so "a1" followed by "A1 " counts as a duplicate. The check runs before the
    // transaction and the DROP, so when it throws the old table is still as it was.
    for (int i = 1; i < righe.size(); ++i)
      if (righe[i]
              .Text(QStringLiteral("IdAliquota"))
              .trimmed()
              .compare(righe[i - 1].Text(QStringLiteral("IdAliquota")).trimmed(), Qt::CaseInsensitive) == 0)
        throw XException(QStringLiteral("Aliquote ritenute documenti: il codice %1 è presente con più tipi rigo; "
                                        "lasciarne uno solo prima di ripetere l'aggiornamento.")
                             .arg(righe[i].Text(QStringLiteral("IdAliquota")).trimmed()));
  }
  // Opened once the check has passed; the drop, the new tables and the inserts all end in the one
  // Commit below.
  OwnTransaction tx(db);
  if (vecchia) {
    // From here on the rows read into righe are the only copy of the old data, so the read has to
    // come before this statement.
    db.ExecSQL(QStringLiteral("DROP TABLE AliquoteDocs"));
    CreaDaDescrittore(db, QStringLiteral("AliquoteDocs"));
    // Only the code, the discount flag and the row type are carried over. Description, rate, share
    // and VociRecupero code start empty or at 0, so a carried-over rate yields a price of 0 until
    // its figures are entered.
    for (const SqlRow& r : righe)
      db.ExecSQL(
          QStringLiteral("INSERT INTO AliquoteDocs (IdAliqDocs, DsAliqDocs, AliquotaRitDocs, PercSoggettoAliqDocs, "
                         "IdVoceRecuperoAliqDocs, FlNoScontiTesta, TipoRigoAliqDocs) "
                         "VALUES (:Id, '', 0, 0, '', :NoSconti, :TipoRigo)"),
          {{QStringLiteral("Id"), r.Text(QStringLiteral("IdAliquota")).trimmed()},
           {QStringLiteral("NoSconti"), r.Int(QStringLiteral("FlNoScontiTesta"))},
           {QStringLiteral("TipoRigo"), r.Int(QStringLiteral("TipoRigoAliqDocs"))}});
  }
  if (senzaCF) CreaDaDescrittore(db, QStringLiteral("AliquoteDocsCF"));
  tx.Commit();
}

namespace {
// The initializer runs when the program starts and enters the upgrade in the list of company
// upgrades; the constant exists only to make that call happen.
const bool kAggiornamentoRitenuteDocs = RegistraAggiornamentoDitta(
    {QStringLiteral("aliquote delle ritenute sui documenti"), [](TXDatabase& db) { AggiornaTabelleRitenuteDocs(db); }});
}  // namespace
