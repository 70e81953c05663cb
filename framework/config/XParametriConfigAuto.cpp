/*
 * Finds out which optional groups of tables a database holds, and reads their versions and a few
 * settings. Initialize has to come first, because it supplies the connection and the one dataset
 * that the queries share. Init then fills the fields, with some reads depending on a table or
 * version found earlier, and the two Check methods answer from the loaded lists without a query.
 * Init appends to those lists, so Clear has to run before Init is repeated.
 */
#include "framework/config/XParametriConfigAuto.h"

#include "framework/data/XDatabase.h"
#include "framework/data/XFields.h"
#include "framework/data/XSQLDataSet.h"

#include <algorithm>

namespace {

// A static inside a function is created on first use, so a class can be registered during static
// initialisation of another source file.
TXParametriConfigAutoFactory& Factory() {
  static TXParametriConfigAutoFactory factory;
  return factory;
}

void SortList(QStringList& list) {
  std::sort(list.begin(), list.end(),
            [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
}

}  // namespace

// The last registration wins; an empty factory brings back the base class.
void RegistraClasseParametriConfigAuto(TXParametriConfigAutoFactory factory) { Factory() = std::move(factory); }

// The base class is used both when no factory is registered and when the factory answers null.
std::unique_ptr<TXParametriConfigAuto> CreaParametriConfigAuto() {
  if (Factory()) {
    if (auto created = Factory()()) return created;
  }
  return std::make_unique<TXParametriConfigAuto>();
}

TXParametriConfigAuto::TXParametriConfigAuto() = default;
TXParametriConfigAuto::~TXParametriConfigAuto() = default;

// Fixed widths keep year and series apart: 2024 and 7 give "202400007". The loader and the check
// must both build keys here, or they would not match.
QString TXParametriConfigAuto::ChiaveSerieIva(int anno, int serie) {
  return QStringLiteral("%1%2").arg(anno, 4, 10, QLatin1Char('0')).arg(serie, 5, 10, QLatin1Char('0'));
}

// The pointer is kept, so the database must outlive the queries made through this object.
void TXParametriConfigAuto::Initialize(TXDatabase* ADatabase) {
  FDataBase = ADatabase;
  FSQLDataSet = std::make_unique<TXSQLDataSet>();
  FSQLDataSet->SetSQLConnection(ADatabase);
}

// Leaves the connection and the dataset alone, so Init can follow without another Initialize.
void TXParametriConfigAuto::Clear() {
  FFlRicevuteFiscaliServizi = false;
  FFlBoxFattureAttivo = false;
  FBoxFattureVersione = 0;
  FBoxFattVAllegatiXAnno = false;
  FFlBoxFattureDatiArticolo = false;
  FFlBoxFattureDatiFattureACQ = false;
  FFlBoxFiscaleDatiDoc = false;
  FFlBoxFiscaleDatiLiquidazioniIva = false;
  FFlBoxFiscaleDatiFattureVersione = 0;
  FBoxFattureAcquistiVersione = 0;
  FFlTipoControlloDataRicezione = 0;
  FFlBoxOrdiniAttivo = false;
  FDataMinIntegrazioni = QDateTime();
  FListaCausali.clear();
  FListaSerieIva.clear();
  FFlBlockChainAttivo = false;
}

// Later steps depend on earlier results, so the order counts. Version 145, for example, loads the
// integrations and the VAT series (above 141 and 144) but skips the attachments setting, which
// needs more than 146.
void TXParametriConfigAuto::Init() {
  FFlRicevuteFiscaliServizi = LeggiFlRicevuteFiscali();
  FFlBoxFattureAttivo = TestBoxFattureAttivo();
  // Without the module the version keeps the 0 set by Clear, and none of the thresholds below is
  // passed.
  if (FFlBoxFattureAttivo) FBoxFattureVersione = LeggiBoxFattureVersione();
  // The thresholds are strict: each setting appeared after that version.
  if (FBoxFattureVersione > 141) CaricaIntegrazioniBFV();
  if (FBoxFattureVersione > 144) CaricaSezionaliIvaBFV();
  if (FBoxFattureVersione > 146) FBoxFattVAllegatiXAnno = LeggiBoxFattVAllegatiXAnno();
  FFlBoxFattureDatiArticolo = FFlBoxFattureAttivo && TestBoxFattureDatiArticolo();
  FFlBoxFattureDatiFattureACQ = FFlBoxFattureAttivo && TestBoxFattureDatiFattureACQ();
  FFlBoxFiscaleDatiDoc = TestBoxFiscaleDatiDoc();
  FFlBoxFiscaleDatiLiquidazioniIva = TestBoxFiscaleDatiLiquidazioniIva();
  FFlBoxFiscaleDatiFattureVersione = LeggiBoxFiscaleDatiFattureVersione();
  FBoxFattureAcquistiVersione = LeggiBoxFattureAcquistiVersione();
  // Version 101 itself does not pass, and the field keeps its cleared value.
  if (FBoxFattureAcquistiVersione > 101) FFlTipoControlloDataRicezione = LeggiFlTipoControlloDataRicezione();
  FFlBoxOrdiniAttivo = TestBoxOrdiniAttivo();
  FFlBlockChainAttivo = TestBlockChainAttivo();
}

// Both conditions must hold. A movement exactly at the first date passes, since only earlier ones
// are refused.
bool TXParametriConfigAuto::CheckIntegrazioneBFVValida(const QString& AIdCausale, const QDateTime& ADataMov) const {
  // An unset first date is day 0: every real date is after it.
  if (FDataMinIntegrazioni.isValid() && ADataMov < FDataMinIntegrazioni) return false;
  return FListaCausali.contains(AIdCausale, Qt::CaseInsensitive);
}

// The list stays empty up to version 144, so the answer is then false for any series.
bool TXParametriConfigAuto::CheckSezionaleIvaIntegrazioneBFV(int AAnno, int ASerie) const {
  return FListaSerieIva.contains(ChiaveSerieIva(AAnno, ASerie));
}

// Answers the first column of the first row, or an invalid value when there is no row.
QVariant TXParametriConfigAuto::Valore(const QString& sql) {
  // A query that raised an error partway may have left the shared dataset open.
  FSQLDataSet->Close();
  FSQLDataSet->SetCommandText(sql);
  FSQLDataSet->Open();
  QVariant value;
  if (!FSQLDataSet->Eof() && FSQLDataSet->FieldCount() > 0) value = FSQLDataSet->Fields()[0]->AsVariant();
  FSQLDataSet->Close();
  return value;
}

// No row, a null and a text that is not a number all give 0, so callers cannot tell these from a
// stored 0. With ignoraErrori a failed query gives 0 as well; otherwise the error reaches the
// caller.
qint32 TXParametriConfigAuto::ValoreIntero(const QString& sql, bool ignoraErrori) {
  qint32 result = 0;
  auto read = [&] {
    const QVariant v = Valore(sql);
    bool ok = false;
    const qint32 n = v.isNull() ? 0 : v.toInt(&ok);
    result = ok ? n : 0;
  };
  if (!ignoraErrori) {
    read();
  } else if (!FDataBase->RunIgnoringErrors(read)) {
    // The error skipped the Close at the end of Valore, so it is done here for the next query.
    FSQLDataSet->Close();
    result = 0;
  }
  return result;
}

bool TXParametriConfigAuto::TestTabella(const QString& tabella) {
  return ValoreIntero(FDataBase->Dialect().SqlTableExists(tabella)) != 0;
}

bool TXParametriConfigAuto::LeggiFlRicevuteFiscali() {
  const QVariant sum = Valore(
      QStringLiteral(
          "SELECT SUM( P.NumUltFatturaCR ) FROM CausaliFattCli C INNER JOIN ProtIva P%1 ON P.Serie = C.SerieRegistro "
          "WHERE C.FlRicFiscale = 5")
          .arg(FDataBase->Dialect().NoLockHint()));
  // SUM is null when no row matches, which counts as false like a sum of 0. The total is read as
  // 64 bits because it may exceed a 32-bit number.
  return !sum.isNull() && sum.toLongLong() > 0;
}

bool TXParametriConfigAuto::TestBoxFattureAttivo() { return TestTabella(QStringLiteral("FEConfigurazione")); }

// Errors are ignored because TestBoxFattureAttivo looked for FEConfigurazione, not for this table;
// a failed read counts as version 0.
qint32 TXParametriConfigAuto::LeggiBoxFattureVersione() {
  return ValoreIntero(QStringLiteral("SELECT VersionePGM FROM FEVersione"), true);
}

bool TXParametriConfigAuto::LeggiBoxFattVAllegatiXAnno() {
  return ValoreIntero(QStringLiteral("SELECT FlAllegatiXAnno FROM FEConfigurazione")) == 1;
}

bool TXParametriConfigAuto::TestBoxFattureDatiArticolo() { return TestTabella(QStringLiteral("FEDatiArticolo")); }
bool TXParametriConfigAuto::TestBoxFattureDatiFattureACQ() { return TestTabella(QStringLiteral("FEAFattureTeste")); }
bool TXParametriConfigAuto::TestBoxFiscaleDatiDoc() { return TestTabella(QStringLiteral("DatiFatture_Dati")); }
bool TXParametriConfigAuto::TestBoxFiscaleDatiLiquidazioniIva() {
  return TestTabella(QStringLiteral("DatiFatture_Liquidazioni"));
}

qint32 TXParametriConfigAuto::LeggiBoxFiscaleDatiFattureVersione() {
  // The read below does not ignore errors, so a missing table has to be ruled out first.
  if (!TestTabella(QStringLiteral("DatiFatture_Versione"))) return 0;
  return ValoreIntero(QStringLiteral("SELECT VersionePgm FROM DatiFatture_Versione WHERE IdVersione = 0"));
}

qint32 TXParametriConfigAuto::LeggiBoxFattureAcquistiVersione() {
  if (!TestTabella(QStringLiteral("FEAVersione"))) return 0;
  return ValoreIntero(QStringLiteral("SELECT VersionePGM FROM FEAVersione"), true);
}

// Init calls this above version 101; an error here is not ignored and stops Init.
qint32 TXParametriConfigAuto::LeggiFlTipoControlloDataRicezione() {
  return ValoreIntero(QStringLiteral("SELECT FlControlloDataRicezione FROM FEAConfigurazione"));
}

bool TXParametriConfigAuto::TestBoxOrdiniAttivo() { return TestTabella(QStringLiteral("NSOConfigurazione")); }
bool TXParametriConfigAuto::TestBlockChainAttivo() { return TestTabella(QStringLiteral("BLCElementi")); }

void TXParametriConfigAuto::CaricaIntegrazioniBFV() {
  FSQLDataSet->Close();
  FSQLDataSet->SetCommandText(QStringLiteral("SELECT DataInizio FROM FELVersioneFile WHERE IdVersioneFile = 13"));
  FSQLDataSet->Open();
  // Without a row or with a null date the value stays invalid, and CheckIntegrazioneBFVValida then
  // applies no lower limit. The end test comes first, so the field is read when there is a row.
  FDataMinIntegrazioni =
      FSQLDataSet->Eof() || FSQLDataSet->Fields()[0]->IsNull() ? QDateTime() : FSQLDataSet->Fields()[0]->AsDateTime();
  FSQLDataSet->Close();
  FSQLDataSet->SetCommandText(QStringLiteral("SELECT IdCausale FROM FECausaliContab"));
  FSQLDataSet->Open();
  for (; !FSQLDataSet->Eof(); FSQLDataSet->Next()) FListaCausali << FSQLDataSet->Fields()[0]->AsString();
  FSQLDataSet->Close();
  SortList(FListaCausali);
}

void TXParametriConfigAuto::CaricaSezionaliIvaBFV() {
  FSQLDataSet->Close();
  // Grouping gives one row per year and series, so a key enters the list once per load.
  FSQLDataSet->SetCommandText(
      QStringLiteral("SELECT Anno, Serie FROM FEFattureXML WHERE FlOrigine = 2 GROUP BY Anno, Serie"));
  FSQLDataSet->Open();
  for (; !FSQLDataSet->Eof(); FSQLDataSet->Next()) {
    FListaSerieIva << ChiaveSerieIva(FSQLDataSet->Fields()[0]->AsInteger(), FSQLDataSet->Fields()[1]->AsInteger());
  }
  FSQLDataSet->Close();
  SortList(FListaSerieIva);
}
