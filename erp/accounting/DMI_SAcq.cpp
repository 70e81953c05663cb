#include "erp/accounting/DMI_SAcq.h"

#include <QDate>
#include <cmath>

#include "erp/accounting/DMI_BCge.h"
#include "erp/base/Amounts.h"
#include "erp/base/ModuleConnection.h"
#include "erp/base/SqlRowReader.h"
#include "framework/data/XDataSet.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"

using namespace sqlrows;

TDMISAcq* DMISAcq = nullptr;

namespace {

// The stored tables of a purchase document kind.
struct TabelleDocumento {
  int tipo;
  const char* righe;
  const char* teste;
  const char* chiave;
};
constexpr TabelleDocumento kDocumenti[] = {
    {11, "FattureForRighe", "FattureForTeste", "KFattForT"},
    {13, "FattureAutRighe", "FattureAutTeste", "KFattAutT"},
    {21, "CLVFattureRighe", "CLVFattureTeste", "KFattureTT"},
};

// Six decimals, as stored amounts compare.
bool Diversi(const QVariant& a, const QVariant& b) { return ConfrontaValori(6, AmountOf(a), AmountOf(b)) != 0; }

}  // namespace

TDMISAcq::TDMISAcq(QObject* owner) : TXDataModule(owner) {
  setObjectName(QStringLiteral("DMISAcq"));
  SetNameRuntime(QStringLiteral("DMISAcq"));
  SetDatabase(nullptr);
}

TDMISAcq::~TDMISAcq() {
  if (DMISAcq == this) DMISAcq = nullptr;
}

void TDMISAcq::SetDatabase(TXDatabase* db) {
  database_ = db;
  moduleconnection::BindDatasets(this, db);
}

TXDatabase& TDMISAcq::Database() const { return moduleconnection::Resolve(database_); }

TDMISAcq* CreaDMISAcq(QObject* owner) {
  DMISAcq = XCreaDataModule<TDMISAcq>(QString::fromLatin1(kDMISAcqClassName), owner);
  return DMISAcq;
}

bool TDMISAcq::CheckDatiIvaModificati(int AFlTipoDocumento, TDataSet* ADsTestaDoc, TDataSet* ADsRigheLocale) {
  const TabelleDocumento* doc = nullptr;
  for (const TabelleDocumento& d : kDocumenti)
    if (d.tipo == AFlTipoDocumento) doc = &d;
  if (!doc) throw XException(QStringLiteral("Tipo documento <%1> non previsto").arg(AFlTipoDocumento));
  static const char* const kTesta[] = {"SpeseTrasporto", "SpeseImballo", "SpeseVarie", "SpeseIncasso", "Sconto1",
                                       "Sconto2",        "Sconto3",      "Sconto4",    "Sconto5",      "ScontoPagamento",
                                       "Cambio"};
  QStringList colonne{QStringLiteral("R.IdIva"), QStringLiteral("R.ImportoNN")};
  for (const char* c : kTesta) colonne << QStringLiteral("T.") + QLatin1String(c);
  const QList<SqlRow> stored = AllRows(
      Database(),
      QStringLiteral("SELECT %1 FROM %2 R INNER JOIN %3 T ON ( T.%4 = R.%4 ) WHERE R.%4 = :K ORDER BY R.%4, R.NumOrdine")
          .arg(colonne.join(QStringLiteral(", ")), QLatin1String(doc->righe), QLatin1String(doc->teste),
               QLatin1String(doc->chiave)),
      {{QStringLiteral("K"), FieldInt(ADsTestaDoc, QString::fromLatin1(doc->chiave))}});
  if (!ADsRigheLocale->Active()) ADsRigheLocale->Open();
  if (stored.size() != ADsRigheLocale->RecordCount()) return true;
  if (stored.isEmpty()) return false;
  for (const char* c : kTesta)
    if (Diversi(ADsTestaDoc->FieldByName(QLatin1StringView(c))->AsVariant(), stored.first().Value(QString::fromLatin1(c))))
      return true;
  int i = 0;
  for (ADsRigheLocale->First(); !ADsRigheLocale->Eof(); ADsRigheLocale->Next(), ++i) {
    const SqlRow& r = stored[i];
    if (FieldText(ADsRigheLocale, QStringLiteral("IdIva")) != r.Text(QStringLiteral("IdIva"))) return true;
    if (Diversi(ADsRigheLocale->FieldByName(QStringLiteral("ImportoNN"))->AsVariant(), r.Value(QStringLiteral("ImportoNN"))))
      return true;
  }
  return false;
}

bool TDMISAcq::CheckCoerenzaCausaliFattura(int AFlTipoDocumento, const QString& AIdCausale1, const QString& AIdCausale2) {
  QString tabella;
  if (AFlTipoDocumento == 11)
    tabella = QStringLiteral("CausaliFattFor");
  else if (AFlTipoDocumento == 21)
    tabella = QStringLiteral("CLVCausaliFatture");
  else
    throw XException(QStringLiteral("Tipo documento <%1> non previsto").arg(AFlTipoDocumento));
  const auto r = FirstRowValues(
      Database(),
      QStringLiteral("SELECT COUNT(*) FROM %1 C1 INNER JOIN %1 C2 ON C2.FlTipoDocumento = C1.FlTipoDocumento AND "
                     "C2.FlTipoRegistro = C1.FlTipoRegistro AND C2.FlScorporo = C1.FlScorporo WHERE C1.IdCausale = :C1 AND "
                     "C2.IdCausale = :C2")
          .arg(tabella),
      {{QStringLiteral("C1"), TextParam(AIdCausale1)}, {QStringLiteral("C2"), TextParam(AIdCausale2)}});
  return r && IntOf((*r)[0]) != 0;
}

DayNumber TDMISAcq::CalcolaDataCompetenzaAcquisti(TDataSet* ATesta, bool AFlFatturaCEE) {
  if (!DMIBCge) throw XException(QStringLiteral("Modulo di contabilità generale non creato"));
  return DMIBCge->AssegnaDataCompetenzaAcquisti(FieldDay(ATesta, QStringLiteral("DataDocEsterno")),
                                                FieldDay(ATesta, QStringLiteral("DataDocumento")), 0, 0,
                                                AFlFatturaCEE ? 1 : 0);
}

DayNumber TDMISAcq::DataCompetenzaDoc(int ATipoData, DayNumber ADataDoc, TDataSet* ATabella) {
  DayNumber data = ADataDoc;
  if (std::floor(data) == 0 && ATabella) data = FieldDay(ATabella, QStringLiteral("DataDocumento"));
  if (ATipoData == 0 || std::floor(data) <= 0) return data;
  const QDate d = dateFromDayNumber(std::floor(data));
  return dayNumberFromDate(QDate(d.year(), d.month(), d.daysInMonth()));
}

void TDMISAcq::AggiornaProtocolliIva(const QString& NomeTabella, TDataSet* qProtIva) {
  Q_UNUSED(NomeTabella);
  TXDatabase& db = Database();
  if (!qProtIva->Active()) qProtIva->Open();
  for (qProtIva->First(); !qProtIva->Eof(); qProtIva->Next()) {
    const int anno = FieldInt(qProtIva, QStringLiteral("Anno"));
    const int tipo = FieldInt(qProtIva, QStringLiteral("TipoRegistro"));
    const int serie = FieldInt(qProtIva, QStringLiteral("Serie"));
    const int ultimo = FieldInt(qProtIva, QStringLiteral("UltimoProt"));
    const QVariantMap chiave{{QStringLiteral("A"), anno}, {QStringLiteral("S"), serie}};
    if (!FirstRowValues(db, QStringLiteral("SELECT Anno FROM ProtIva WHERE Anno = :A AND Serie = :S"), chiave))
      throw XException(QStringLiteral("Nessuna fattura trovata per l'anno e la serie forniti."));
    const QString contatore = tipo == 1 ? QStringLiteral("NUltFTRegistroV") : tipo == 4 ? QStringLiteral("NumUltFatturaA") : QString();
    if (contatore.isEmpty()) continue;
    // The highest VAT protocol registered in the register.
    const auto massimo = FirstRowValues(db,
                                        QStringLiteral("SELECT MAX( Protocollo ) FROM MovIvaT WHERE Anno = :A AND TipoRegistro "
                                                       "= :T AND NumRegistro = :S"),
                                        {{QStringLiteral("A"), anno}, {QStringLiteral("T"), tipo}, {QStringLiteral("S"), serie}});
    const QVariant alto = massimo ? (*massimo)[0] : QVariant();
    if (alto.isNull())
      db.ExecSQL(QStringLiteral("UPDATE ProtIva SET %1 = 0 WHERE Anno = :A AND Serie = :S").arg(contatore), chiave);
    else if (alto.toInt() < ultimo)
      db.ExecSQL(QStringLiteral("UPDATE ProtIva SET %1 = :N WHERE Anno = :A AND Serie = :S").arg(contatore),
                 {{QStringLiteral("N"), alto.toInt()}, {QStringLiteral("A"), anno}, {QStringLiteral("S"), serie}});
  }
}
