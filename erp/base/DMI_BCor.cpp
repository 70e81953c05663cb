/*
 * Keeps one courier movement row in step with a document header: it creates or updates the row
 * when the document is saved, deletes it on request, and reports whether its cash has been
 * collected. A save reads the header, picks a tariff row from the database, then writes the result
 * into the dataset the caller passes in. New rows also draw a yearly number from ProtSpedizioni.
 * The save and the delete turn exceptions into a message and a false result, while the status
 * check and the number draw let them through.
 */
#include "erp/base/DMI_BCor.h"
#include "erp/base/BaseMessages.h"

#include "erp/base/Amounts.h"
#include "erp/base/BaseHelpers.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/ModuleConnection.h"
#include "erp/base/SqlRowReader.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XOwnTransaction.h"
#include "framework/data/XQuery.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"

using namespace sqlrows;

TDMIBCor* DMIBCor = nullptr;

using basehelpers::Avviso;
using basehelpers::Nota;

namespace {

// A field the dataset lacks is skipped without an error, so a misspelt name here shows up only as
// a value that is never written.
void Imposta(TDataSet* ds, const char* campo, const QVariant& v) {
  if (TXField* f = ds->FindField(QString::fromLatin1(campo))) f->SetValue(v);
}
void ImpostaImporto(TDataSet* ds, const char* campo, long double v) {
  if (TXField* f = ds->FindField(QString::fromLatin1(campo))) f->SetAsFloat(v);
}
// The source field may have another name, given in origine. Nothing is copied unless both fields
// exist.
void Copia(TDataSet* dst, TDataSet* src, const char* campo, const char* origine = nullptr) {
  TXField* d = dst->FindField(QString::fromLatin1(campo));
  TXField* s = src->FindField(QString::fromLatin1(origine ? origine : campo));
  if (d && s) d->SetValue(s->Value());
}

// The movement of a document in TMov: kind, year, series and number.
bool TrovaMovimento(TDataSet* TMov, TDataSet* TTesta, int TipoDocumento) {
  // A hit leaves TMov on the found row, and the callers then Edit or Delete that current row
  // without positioning it again.
  return TMov->Locate(QStringLiteral("FlTipoDocumento;Anno;Serie;Numero"),
                      QVariantList{TipoDocumento, InteroCampo(TTesta, "Anno"), InteroCampo(TTesta, "Serie"),
                                   InteroCampo(TTesta, "Numero")});
}

// Called inside the callers' try blocks, so a null dataset ends as a message and a false result.
void Richiedi(TDataSet* ds, const char* nome) {
  if (!ds) throw XException(QStringLiteral("Dataset %1 non assegnato").arg(QString::fromLatin1(nome)));
}

}  // namespace

TDMIBCor::TDMIBCor(QObject* owner) : TXDataModule(owner) {
  setObjectName(QStringLiteral("DMIBCor"));
  SetNameRuntime(QStringLiteral("DMIBCor"));
  auto lookup = [this](const char* name, const char* table) { return moduleconnection::Lookup(this, name, table); };
  lkTariffeSpedT = lookup("lkTariffeSpedT", "TariffeSpedT");
  lkTariffeSpedR = lookup("lkTariffeSpedR", "TariffeSpedR");
  lkMovCorrieri = lookup("lkMovCorrieri", "MovCorrieri");
  QTrasporti = new TXQuery(this);
  QTrasporti->setObjectName(QStringLiteral("QTrasporti"));
  QTrasporti->SetDatabaseName(QStringLiteral("GlobalDatabase"));
  // Each clause is its own list entry because the save swaps the WHERE line for one with
  // parameters. The ORDER BY matters as much: only the first row is read, so it decides which
  // tariff wins.
  QTrasporti->SetSQL(
      {QStringLiteral("SELECT T.IdTariffa, T.DataValidita, T.ImpContrassegno, T.PerContrassegno,"),
       QStringLiteral("  T.ImpMinimoGar, T.ImpDirittoFisso, R.Quantita, R.Tariffa, R.Inoltro"),
       QStringLiteral("FROM TariffeSpedT T INNER JOIN TariffeSpedR R ON R.KTariffaSpedT = T.KTariffaSpedT"),
       QStringLiteral("WHERE T.TipoOperatore = ''"), QStringLiteral("ORDER BY T.DataValidita DESC, R.Quantita")});
  TProtSped = moduleconnection::Client(this, "TProtSped", "ProtSpedizioni", "Anno = -1");
  SetDatabase(nullptr);
}

TDMIBCor::~TDMIBCor() {
  // Creating a second module moves the global to it, so destroying the older one must leave the
  // pointer alone.
  if (DMIBCor == this) DMIBCor = nullptr;
}

void TDMIBCor::SetDatabase(TXDatabase* db) {
  database_ = db;
  moduleconnection::BindDatasets(this, db);
  // The query is given a database only while closed, and a null one is not passed on.
  if (db && !QTrasporti->Active()) QTrasporti->SetDatabase(db);
}

TXDatabase& TDMIBCor::Database() const { return moduleconnection::Resolve(database_); }

TDMIBCor* CreaDMIBCor(QObject* owner) {
  // A later call overwrites the global without deleting the earlier module.
  DMIBCor = XCreaDataModule<TDMIBCor>(QString::fromLatin1(kDMIBCorClassName), owner);
  return DMIBCor;
}

// ---------------------------------------------------------------------------

int TDMIBCor::ProssimoMovimento(int anno) {
  TXDatabase& db = Database();
  // One statement raises the number: two programs saving at once never draw the same one.
  OwnTransaction tr(db);
  const QVariantMap p{{QStringLiteral("A"), anno}};
  // No row updated means the year has no counter. The 0 returned then is the failure value the
  // caller tests for.
  if (db.ExecSQL(QStringLiteral("UPDATE ProtSpedizioni SET Progressivo = Progressivo + 1 WHERE Anno = :A"), p)
          .numRowsAffected() == 0)
    return 0;
  // Read before the commit, while the updated row still belongs to this transaction. With
  // Progressivo at 41, the update makes it 42 and 42 is returned; after the commit another program
  // could already have raised it again.
  const int numero =
      db.ScalarValue(QStringLiteral("SELECT Progressivo FROM ProtSpedizioni WHERE Anno = :A"), p).toInt();
  tr.Commit();
  return numero;
}

// True means either saved or nothing to do, and false means an error was shown. The early true
// returns leave TMov untouched, including a movement from an earlier save.
bool TDMIBCor::AggiornaMovCorrieri(TDataSet* TMov, TDataSet* TTesta, int TipoDocumento, long double Totale) {
  try {
    Richiedi(TMov, "TMov");
    Richiedi(TTesta, "TTesta");
    TXDatabase& db = Database();
    const QString vettore = TestoCampo(TTesta, "IdSpedizione1");
    const QString tariffa = TestoCampo(TTesta, "IdTariffa");
    if (vettore.isEmpty() || tariffa.isEmpty()) return true;
    const auto trasporto =
        FirstRow(db, QStringLiteral("SELECT FlSpedizione FROM TipiTrasporto WHERE IdTipoTrasporto = :T"),
                 {{QStringLiteral("T"), TextParam(TestoCampo(TTesta, "IdTipoTrasporto"))}});
    if (!trasporto || trasporto->Int(QStringLiteral("FlSpedizione")) != 1) return true;

    // Cash on delivery: the payment's movement kind pays by "CR".
    const auto pagamento =
        FirstRow(db,
                 QStringLiteral("SELECT M.FlTipoPagamento FROM Pagamenti P INNER JOIN TipiMovScadenze M "
                                "ON M.IdTipoMovimento = P.IdTipoMovimento WHERE P.IdPagamento = :P"),
                 {{QStringLiteral("P"), TextParam(TestoCampo(TTesta, "IdPagamento"))}});
    // A payment that is not found counts as not cash on delivery. Spaces and case are ignored, so
    // "cr " matches too.
    const bool contrassegno = pagamento && pagamento->Text(QStringLiteral("FlTipoPagamento"))
                                                   .trimmed()
                                                   .compare(QLatin1String("CR"), Qt::CaseInsensitive) == 0;
    const auto spedizioniere = FirstRow(db, QStringLiteral("SELECT FlPosta FROM Spedizionieri WHERE IdSpedizione = :S"),
                                        {{QStringLiteral("S"), TextParam(vettore)}});
    const int operatore = spedizioniere ? spedizioniere->Int(QStringLiteral("FlPosta")) : 0;

    // The latest tariff valid at the date, its smallest bracket holding the weight; values bound.
    QStringList sql = QTrasporti->SQL();
    // The replacement works on a local copy, so the query's own text keeps its WHERE line for the
    // next save. Within one tariff date, brackets of 5, 10 and 20 with a weight of 7.2 leave 10
    // and 20, and the ordering puts 10 first.
    SostituisciRigaSQL(sql, QStringLiteral("WHERE"),
                       QStringLiteral("T.TipoOperatore = :Operatore AND T.IdSpedizione = :Vettore AND T.IdTariffa = "
                                      ":Tariffa AND T.DataValidita <= :Data AND R.Quantita >= :Peso"));
    // Rounded before the comparison so that a stray digit does not push the weight into the next
    // bracket: 10.0004 becomes 10.000 and still fits a bracket of 10.
    const long double peso = ArrotondaValore(3, TTesta->FieldByName(QStringLiteral("PesoLordo"))->AsFloat());
    const auto riga = FirstRow(db, db.Dialect().ApplyRowLimit(sql.join(QLatin1Char('\n')), 1),
                               {{QStringLiteral("Operatore"), operatore},
                                {QStringLiteral("Vettore"), TextParam(vettore)},
                                {QStringLiteral("Tariffa"), TextParam(tariffa)},
                                {QStringLiteral("Data"), MidnightOf(FieldDay(TTesta, QStringLiteral("DataDocumento")))},
                                {QStringLiteral("Peso"), DecimalText(peso)}});
    // A missing tariff warns the user but is not a failure, and TMov has not been touched yet.
    if (!riga) {
      Avviso(QStringLiteral("Tariffa non trovata. Documento:%1-%2-%3\nNon verra' generato il movimento per la gestione "
                            "corrieri")
                 .arg(InteroCampo(TTesta, "Anno"))
                 .arg(InteroCampo(TTesta, "Serie"))
                 .arg(InteroCampo(TTesta, "Numero")));
      return true;
    }

    // An existing movement keeps its number and year; only a new row draws a number, so saving a
    // document again uses up none.
    if (TrovaMovimento(TMov, TTesta, TipoDocumento)) {
      TMov->Edit();
    } else {
      TMov->Append();
      Imposta(TMov, "FlTipoDocumento", TipoDocumento);
      // Together with the document type, these include the fields TrovaMovimento searches by,
      // which is how the next save finds this row.
      for (const char* c : {"KBolleCliT", "Anno", "Serie", "Numero"}) Copia(TMov, TTesta, c);
      const int anno = InteroCampo(TTesta, "Anno");
      Imposta(TMov, "AnnoMovimento", anno);
      const int numero = ProssimoMovimento(anno);
      if (numero == 0) {
        // No half-made movement stays in the caller's dataset.
        TMov->Cancel();
        Nota(QStringLiteral("Errore in lettura protocolli spedizione"));
        return false;
      }
      Imposta(TMov, "NumMovimento", numero);
    }

    const int decimali = FormatiApplicazione().GetDecimali(fnValoreIT);
    const long double perc = riga->Amount(QStringLiteral("PerContrassegno"));
    // Either the percentage fee or the minimum is kept, never both. A total of 250 at 2 percent
    // gives 5: against a minimum of 8 the fee becomes 0 and 8 stays, against a minimum of 3 the
    // fee stays 5 and the minimum becomes 0. An equal amount keeps the fee.
    long double diritto = ArrotondaValore(decimali, Totale * perc / 100);
    long double minimo = riga->Amount(QStringLiteral("ImpMinimoGar"));
    if (diritto < ArrotondaValore(decimali, minimo))
      diritto = 0;
    else
      minimo = 0;

    // Copied for new and existing rows alike, so later changes to the document reach its movement.
    for (const char* c :
         {"DataDocumento", "NumContrassegno", "IdCliente", "IdTariffa", "IdDivisa", "NumeroColli", "PesoLordo"})
      Copia(TMov, TTesta, c);
    Copia(TMov, TTesta, "IdSpedizione", "IdSpedizione1");
    ImpostaImporto(TMov, "ImpDirittoFisso", riga->Amount(QStringLiteral("ImpDirittoFisso")));
    ImpostaImporto(TMov, "Tariffa", riga->Amount(QStringLiteral("Tariffa")));
    ImpostaImporto(TMov, "Inoltro", riga->Amount(QStringLiteral("Inoltro")));
    if (contrassegno) {
      ImpostaImporto(TMov, "ImpContrassegno", Totale);
      ImpostaImporto(TMov, "PercIncasso", perc);
      ImpostaImporto(TMov, "DirittoIncasso", diritto);
      ImpostaImporto(TMov, "ImpMinimoGar", minimo);
    } else {
      // Cleared to 0, as a new row's defaults write them: the same on a first save and a later one.
      for (const char* c : {"ImpContrassegno", "PercIncasso", "DirittoIncasso", "ImpMinimoGar"})
        ImpostaImporto(TMov, c, 0);
    }
    TMov->Post();
    return true;
  } catch (const std::exception& e) {
    // The pending row dropped before the error is shown.
    if (TMov && (TMov->State() == dsEdit || TMov->State() == dsInsert)) IgnoraErrori([&] { TMov->Cancel(); });
    Avviso(MessaggioDi(e));
    return false;
  }
}

bool TDMIBCor::EliminaMovCorrieri(TDataSet* TMov, TDataSet* TTesta, int TipoDocumento) {
  try {
    Richiedi(TMov, "TMov");
    Richiedi(TTesta, "TTesta");
    // A missing movement is an error here, unlike in the save, so the caller gets a message and
    // false.
    if (!TrovaMovimento(TMov, TTesta, TipoDocumento))
      throw XException(QString::fromUtf8(basemsg::kErroreMovimentoCorriere));
    TMov->Delete();
    return true;
  } catch (const std::exception& e) {
    Nota(MessaggioDi(e));
    return false;
  }
}

// Returns 0 when there is no movement, 1 when it has no collection date and 2 when it has one. It
// asks the database directly, so a row still being edited in a dataset is not seen.
int TDMIBCor::TestMovCorrieri(int TipoDocumento, int Anno, int Serie, int Numero) {
  const auto riga =
      FirstRow(Database(),
               QStringLiteral("SELECT DataIncasso FROM MovCorrieri WHERE FlTipoDocumento = :T AND Anno = :A "
                              "AND Serie = :S AND Numero = :N"),
               {{QStringLiteral("T"), TipoDocumento},
                {QStringLiteral("A"), Anno},
                {QStringLiteral("S"), Serie},
                {QStringLiteral("N"), Numero}});
  if (!riga) return 0;
  // A day number of zero or less counts as no collection date.
  return riga->Day(QStringLiteral("DataIncasso")) <= 0 ? 1 : 2;
}
