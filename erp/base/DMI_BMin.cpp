/*
 * Works out which Intrastat fields a document row fills and with which handling code, checks
 * transaction types and computes the net mass in the alternative unit. ImpostaCampiIntra is the
 * way in: goods pass through the sale or purchase rule into CampiIntraBeni, services take their
 * codes straight from the BMIN 01 options. CampiIntraBeni sets each goods field from its option
 * first and then lets the row of the transaction type replace it. IsIntra2022 compares the row's
 * date with the start of the 2022 rules, which decides the table read for the type and the field
 * that ends up with the transaction code. The two Valida rules stand apart: they report a bad code
 * by raising XException.
 */
#include "erp/base/DMI_BMin.h"

#include <QDate>

#include "erp/base/ModuleConnection.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/VatTables.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XQuery.h"
#include "framework/data/XlkTable.h"

using namespace sqlrows;

TDMIBMin* DMIBMin = nullptr;

namespace {

// One Intrastat field and the columns of its handling: the option of BMIN 01
// and the transaction table's column, for sales and for purchases. An empty
// name: the field is 0 on that side (or, for a table column, not replaced).
struct CampoIntra {
  // A pointer to member, so that one loop can write any field of the record and the goods rule
  // needs no line per field.
  qint32 TConfCampiIntra::*campo;
  const char* opzioneCes;
  const char* colonnaCes;
  const char* opzioneAcq;
  const char* colonnaAcq;
  bool solo2022Ces;  // the sale side is read only under the 2022 rules
};

// The two sides of an entry need not mirror each other: FlIsoDes is fed by FlPaeseDestCes on sales
// but by FlPaeseOrigAcq on purchases, and FlProvv by FlProvvOrigineCes and FlProvvDestAcq.
// FlImportoDivisa has no sale names, so it is 0 on every goods sale. A new option name used here
// also needs its getter in OpzioneBMIN01.
const CampoIntra kCampiBeni[] = {
    {&TConfCampiIntra::FlModoTrasporto, "FlModoTrasportoCes", "FlModoTrasportoCes", "FlModoTrasportoAcq",
     "FlModoTrasportoAcq", false},
    {&TConfCampiIntra::FlRegime, "FlRegimeCes", "FlRegimeCes", "FlRegimeAcq", "FlRegimeAcq", false},
    {&TConfCampiIntra::FlMassa, "FlMassaCes", "FlMassaCes", "FlMassaAcq", "FlMassaAcq", false},
    {&TConfCampiIntra::FlTransazione, "FlTransazioneCes", "FlTransazioneCes", "FlTransazioneAcq", "FlTransazioneAcq",
     false},
    {&TConfCampiIntra::FlValoreStat, "FlValoreStatCes", "FlValoreStatCes", "FlValoreStatAcq", "FlValoreStatAcq", false},
    {&TConfCampiIntra::FlNomenclatura, "FlNomenclaturaCes", "FlNomenclaturaCes", "FlNomenclaturaAcq",
     "FlNomenclaturaAcq", false},
    {&TConfCampiIntra::FlIsoDes, "FlPaeseDestCes", "FlPaeseDestCes", "FlPaeseOrigAcq", "FlPaeseOrigAcq", false},
    {&TConfCampiIntra::FlProvv, "FlProvvOrigineCes", "FlProvvOrigineCes", "FlProvvDestAcq", "FlProvvDestAcq", false},
    {&TConfCampiIntra::FlIsoProv, "FlPaeseOrigCes", "FlPaeseOrigCes", "FlPaeseProvAcq", "FlPaeseProvAcq", true},
    {&TConfCampiIntra::FlImportoDivisa, nullptr, nullptr, "FlImportoDivisaAcq", "FlImportoDivisaAcq", false},
};

// The goods handling options of BMIN 01 by name.
qint32 OpzioneBMIN01(const TXZT4ConfigBMIN01& c, const QByteArray& nome) {
  // Names paired with getters, because kCampiBeni knows the options by text while the
  // configuration offers them as methods. The strings must match those of kCampiBeni to the
  // letter.
  static const std::pair<const char*, qint32 (TXZT4ConfigBMIN01::*)() const> opzioni[] = {
      {"FlModoTrasportoCes", &TXZT4ConfigBMIN01::FlModoTrasportoCes},
      {"FlRegimeCes", &TXZT4ConfigBMIN01::FlRegimeCes},
      {"FlMassaCes", &TXZT4ConfigBMIN01::FlMassaCes},
      {"FlTransazioneCes", &TXZT4ConfigBMIN01::FlTransazioneCes},
      {"FlValoreStatCes", &TXZT4ConfigBMIN01::FlValoreStatCes},
      {"FlNomenclaturaCes", &TXZT4ConfigBMIN01::FlNomenclaturaCes},
      {"FlPaeseDestCes", &TXZT4ConfigBMIN01::FlPaeseDestCes},
      {"FlProvvOrigineCes", &TXZT4ConfigBMIN01::FlProvvOrigineCes},
      {"FlPaeseOrigCes", &TXZT4ConfigBMIN01::FlPaeseOrigCes},
      {"FlModoTrasportoAcq", &TXZT4ConfigBMIN01::FlModoTrasportoAcq},
      {"FlRegimeAcq", &TXZT4ConfigBMIN01::FlRegimeAcq},
      {"FlMassaAcq", &TXZT4ConfigBMIN01::FlMassaAcq},
      {"FlTransazioneAcq", &TXZT4ConfigBMIN01::FlTransazioneAcq},
      {"FlValoreStatAcq", &TXZT4ConfigBMIN01::FlValoreStatAcq},
      {"FlNomenclaturaAcq", &TXZT4ConfigBMIN01::FlNomenclaturaAcq},
      {"FlPaeseOrigAcq", &TXZT4ConfigBMIN01::FlPaeseOrigAcq},
      {"FlPaeseProvAcq", &TXZT4ConfigBMIN01::FlPaeseProvAcq},
      {"FlProvvDestAcq", &TXZT4ConfigBMIN01::FlProvvDestAcq},
      {"FlImportoDivisaAcq", &TXZT4ConfigBMIN01::FlImportoDivisaAcq},
  };
  for (const auto& [n, get] : opzioni)
    if (nome == n) return (c.*get)();
  // A name without an entry gives 0, the same as an option that is not handled, so a mistyped name
  // turns its field off without an error.
  return 0;
}

const TXZT4ConfigBMIN01& BMIN01() { return *ConfigStore().GetBMIN01(); }

}  // namespace

TDMIBMin::TDMIBMin(QObject* owner) : TXDataModule(owner) {
  setObjectName(QStringLiteral("DMIBMin"));
  SetNameRuntime(QStringLiteral("DMIBMin"));
  auto lookup = [this](const char* name, const char* table) { return moduleconnection::Lookup(this, name, table); };
  lkMovIntraT = lookup("lkMovIntraT", "MovIntraT");
  lkMovIntraR = lookup("lkMovIntraR", "MovIntraR");
  lkProtIntra = lookup("lkProtIntra", "ProtIntra");
  lkTipiTransazioni = lookup("lkTipiTransazioni", "TipiTransazioni");
  lkIntraPagamenti = lookup("lkIntraPagamenti", "IntraPagamenti");
  lkFrontespizi = lookup("lkFrontespizi", "IntraFrontespizio");
  lkIntraTipiTransazioniT = lookup("lkIntraTipiTransazioniT", "IntraTipiTransazioniT");
  lkIntraTipiTransazioniD = lookup("lkIntraTipiTransazioniD", "IntraTipiTransazioniD");
  qControllaNC = new TXQuery(this);
  qControllaNC->setObjectName(QStringLiteral("qControllaNC"));
  qControllaNC->SetDatabaseName(QStringLiteral("GlobalDatabase"));
  // The inner join gives one record per MovIntraR row with its MovIntraT columns repeated; a
  // MovIntraT record without rows does not appear.
  qControllaNC->SetSQL({QStringLiteral("SELECT T.*, R.*"),
                        QStringLiteral("FROM MovIntraT T INNER JOIN MovIntraR R ON R.KMovIntraT = T.KMovIntraT")});
  // Comes last, once the lookups and the query exist. With null the query is not touched and keeps
  // the "GlobalDatabase" name set above.
  SetDatabase(nullptr);
}

TDMIBMin::~TDMIBMin() {
  // The test matters when a second instance has taken over the global: destroying the older one
  // must not clear the pointer to the newer.
  if (DMIBMin == this) DMIBMin = nullptr;
}

void TDMIBMin::SetDatabase(TXDatabase* db) {
  database_ = db;
  moduleconnection::BindDatasets(this, db);
  // The query moves only while it is closed and only to a given connection. One that is open stays
  // on the connection it was opened with, so close it before changing company.
  if (db && !qControllaNC->Active()) qControllaNC->SetDatabase(db);
}

TXDatabase& TDMIBMin::Database() const { return moduleconnection::Resolve(database_); }

TDMIBMin* CreaDMIBMin(QObject* owner) {
  DMIBMin = XCreaDataModule<TDMIBMin>(QString::fromLatin1(kDMIBMinClassName), owner);
  return DMIBMin;
}

// ---------------------------------------------------------------------------

bool TDMIBMin::IsIntra2022(DayNumber ADataCompetenza) {
  DayNumber inizio = BMIN01().DataIntra2022();
  // A start date of 0 counts as not set and falls back to 1 January 2022. The start day itself
  // belongs to the new rules: with the fallback, 31 December 2021 gives false and 1 January 2022
  // gives true.
  if (inizio == 0) inizio = dayNumberFromDate(QDate(2022, 1, 1));
  return ADataCompetenza >= inizio;
}

// Fills the ten fields of kCampiBeni and FlTransazioneT. The four fields used by services alone
// are not touched here; ImpostaCampiIntra clears them, so a caller that uses the sale or purchase
// rule directly keeps whatever the record held in them.
void TDMIBMin::CampiIntraBeni(const TParamImpostaCampiIntra& p, TConfCampiIntra& c, bool cessione) {
  const TXZT4ConfigBMIN01& cfg = BMIN01();
  const bool intra2022 = IsIntra2022(p.DataCompetenza);
  for (const CampoIntra& f : kCampiBeni) {
    const char* opzione = cessione ? f.opzioneCes : f.opzioneAcq;
    // The 2022 restriction holds for sales alone. FlIsoProv on a sale dated before the start
    // becomes 0 whatever its option says, while on a purchase of the same date FlPaeseProvAcq is
    // read as usual.
    const bool letta = opzione && !(cessione && f.solo2022Ces && !intra2022);
    c.*f.campo = letta ? OpzioneBMIN01(cfg, QByteArray(opzione)) : 0;
  }
  // Cleared even when the old rules apply, so that a record reused from a row under the new rules
  // does not keep its code.
  c.FlTransazioneT = 0;

  if (!p.TipoTransazione.isEmpty()) {
    // Table and key column are ours; the code is bound.
    const QString sql = intra2022 ? QStringLiteral("SELECT * FROM IntraTipiTransazioniT WHERE IdTipoTransazioneT = :C")
                                  : QStringLiteral("SELECT * FROM TipiTransazioni WHERE IdTipoTransazione = :C");
    const auto tipo = FirstRow(Database(), sql, {{QStringLiteral("C"), TextParam(p.TipoTransazione)}});
    // A code that is not in the table leaves the options in force and raises nothing; refusing it
    // is the work of ValidaTipoTransazioneT.
    if (tipo) {
      for (const CampoIntra& f : kCampiBeni) {
        const char* colonna = cessione ? f.colonnaCes : f.colonnaAcq;
        // Repeats the condition of the first loop. Without it the type's column could bring back a
        // field that the first loop had just set to 0 for this side or date.
        if (!colonna || (f.solo2022Ces && cessione && !intra2022)) continue;
        const QString nome = QString::fromLatin1(colonna);
        if (tipo->IsNull(nome)) continue;
        const int valore = tipo->Int(nome);
        // Both null and -1 mean that the type sets nothing and the option stands, whereas 0 is a
        // real value. With option 1, a column of -1 leaves 1, a column of 0 gives 0 and a column
        // of 2 gives 2.
        if (valore != -1) c.*f.campo = valore;
      }
    }
  }
  // Must follow the replacement above, which writes FlTransazione under either set of rules. Under
  // the 2022 rules a final FlTransazione of 2 becomes FlTransazioneT 2 and FlTransazione 0; before
  // them it stays 2 with FlTransazioneT 0. The two are therefore not both set.
  if (intra2022) {
    c.FlTransazioneT = c.FlTransazione;
    c.FlTransazione = 0;
  }
}

void TDMIBMin::CampiIntraCessioneBeni(const TParamImpostaCampiIntra& AParamImpostaCampiIntra,
                                      TConfCampiIntra& Parametri) {
  CampiIntraBeni(AParamImpostaCampiIntra, Parametri, true);
}

void TDMIBMin::CampiIntraAcquistoBeni(const TParamImpostaCampiIntra& AParamImpostaCampiIntra,
                                      TConfCampiIntra& Parametri) {
  CampiIntraBeni(AParamImpostaCampiIntra, Parametri, false);
}

// Either path assigns all the fields of Parametri, so one record can serve row after row without
// carrying codes over. A field added to TConfCampiIntra must be set on both paths to keep this
// true.
void TDMIBMin::ImpostaCampiIntra(const TParamImpostaCampiIntra& AParamImpostaCampiIntra, TConfCampiIntra& Parametri) {
  const TParamImpostaCampiIntra& p = AParamImpostaCampiIntra;
  if (p.TipoCodice == 0) {
    if (p.TipoIntra == 1)
      CampiIntraCessioneBeni(p, Parametri);
    else
      CampiIntraAcquistoBeni(p, Parametri);
    Parametri.FlRifFattura = Parametri.FlModoErogazione = Parametri.FlModoIncasso = Parametri.FlIsoPagamento = 0;
    return;
  }
  // Services depend on the configuration and the side alone: TipoTransazione and DataCompetenza
  // are not looked at, so the 2022 start changes nothing for them.
  const TXZT4ConfigBMIN01& cfg = BMIN01();
  if (p.TipoIntra == 1) {
    Parametri.FlRifFattura = cfg.FlRifFatturaServRes();
    // For services FlNomenclatura holds the handling of the service code, so what the field means
    // depends on TipoCodice.
    Parametri.FlNomenclatura = cfg.FlCodServizioServRes();
    Parametri.FlModoErogazione = cfg.FlModErogazioneServRes();
    Parametri.FlModoIncasso = cfg.FlModIncassoServRes();
    Parametri.FlIsoPagamento = cfg.FlPaesePagServRes();
    Parametri.FlImportoDivisa = 0;
  } else {
    Parametri.FlRifFattura = cfg.FlRifFatturaServRic();
    Parametri.FlNomenclatura = cfg.FlCodServizioServRic();
    Parametri.FlModoErogazione = cfg.FlModErogazioneServRic();
    Parametri.FlModoIncasso = cfg.FlModIncassoServRic();
    Parametri.FlIsoPagamento = cfg.FlPaesePagServRic();
    Parametri.FlImportoDivisa = cfg.FlImportoDivisaServRic();
  }
  // These fields belong to goods; they are zeroed to drop the codes of a goods row handled earlier
  // with the same record.
  Parametri.FlModoTrasporto = Parametri.FlRegime = Parametri.FlMassa = Parametri.FlTransazione = 0;
  Parametri.FlTransazioneT = Parametri.FlValoreStat = Parametri.FlIsoDes = Parametri.FlIsoProv = 0;
  Parametri.FlProvv = 0;
}

// TipoConvMN picks both the factor and the quantity: 0 and 1 use TarFC, 2 and 3 use ArtFC; the
// even kinds multiply the net mass, the odd ones the document quantity. Another kind gives 0, like
// a missing unit.
long double TDMIBMin::CalcolaMassaNettaUMAlt(const QString& IdUm, int TipoConvMN, long double QtaDoc,
                                             long double MassaNetta, long double TarFC, long double ArtFC) {
  if (IdUm.isEmpty()) return 0;
  // The divisor touches the quantity kinds alone. With FlTipoUM 1, kind 1, TarFC 500 and QtaDoc 10
  // the result is 500 * 10 / 1000 = 5; with another FlTipoUM it is 5000.
  const long double divisore = BMIN01().FlTipoUM() == 1 ? 1000.0L : 1.0L;
  switch (TipoConvMN) {
    case 0: return TarFC * MassaNetta;
    case 1: return TarFC * QtaDoc / divisore;
    case 2: return ArtFC * MassaNetta;
    case 3: return ArtFC * QtaDoc / divisore;
    default: return 0;
  }
}

QString TDMIBMin::ControllaPaeseOrigine(const QString& IdIso) {
  // The declarations know Greece as "GR", the VAT codes as "EL".
  return IdIso == QLatin1String("EL") ? QStringLiteral("GR") : IdIso;
}

void TDMIBMin::ValidaTipoTransazioneT(const QString& AIdTransazioneT, int AFlGestioneCampo) {
  // Handling 0 skips the check and 2 makes the code optional. With other handlings an empty code
  // goes on to the lookup and is refused unless the table has such a row.
  if (AFlGestioneCampo == 0 || (AFlGestioneCampo == 2 && AIdTransazioneT.isEmpty())) return;
  const auto tipo =
      FirstRow(Database(), QStringLiteral("SELECT FlUtilizzo FROM IntraTipiTransazioniT WHERE IdTipoTransazioneT = :C"),
               {{QStringLiteral("C"), TextParam(AIdTransazioneT)}});
  if (!tipo) throw XException(QStringLiteral("Tipo transazione <%1> non valido").arg(AIdTransazioneT));
  if (tipo->Int(QStringLiteral("FlUtilizzo")) == 1)
    throw XException(QStringLiteral("Tipo transazione <%1> obsoleto non utilizzabile").arg(AIdTransazioneT));
}

void TDMIBMin::ValidaTipoTransazioneD(const QString& AIdTransazioneT, const QString& AIdTransazioneD,
                                      int AFlGestioneCampo) {
  // Unlike the type, an empty detail passes under every handling code.
  if (AFlGestioneCampo == 0 || AIdTransazioneD.isEmpty()) return;
  // The detail is looked up together with its type, so one that exists under another type is
  // refused. The type's own FlUtilizzo is not read here; that takes a call to
  // ValidaTipoTransazioneT.
  const auto dettaglio =
      FirstRow(Database(),
               QStringLiteral("SELECT FlUtilizzo FROM IntraTipiTransazioniD "
                              "WHERE IdTipoTransazioneT = :T AND IdTipoTransazioneD = :D"),
               {{QStringLiteral("T"), TextParam(AIdTransazioneT)}, {QStringLiteral("D"), TextParam(AIdTransazioneD)}});
  if (!dettaglio)
    throw XException(
        QStringLiteral("Dettaglio <%1> non valido per tipo transazione <%2>").arg(AIdTransazioneD, AIdTransazioneT));
  if (dettaglio->Int(QStringLiteral("FlUtilizzo")) == 1)
    throw XException(QStringLiteral("Dettaglio tipo transazione <%1> obsoleto non utilizzabile").arg(AIdTransazioneD));
}
