// The base rules module's members for products, prices and row warehouses:
// they gather the module's lookups, the configuration and the current user
// and call the routines of Prices.h and Products.h.
#include <QLabel>
#include <QSqlQuery>

#include "erp/base/Amounts.h"
#include "erp/base/Currencies.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/PriceProcedures.h"
#include "erp/base/Prices.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"

namespace {

// Turns a missing lookup into an exception that names the table, so callers can use the result
// without a null check of their own.
TDataSet* lookup(TDataSet* ds, const char* name) {
  if (!ds) throw XException(QStringLiteral("Tabella %1 non disponibile").arg(QString::fromLatin1(name)));
  return ds;
}

// An unset or invalid working date of the user becomes day 0, and the price look-up then receives
// 0 as its DataLavoro.
DayNumber dataLavoro() {
  const QDate d = DatiUtenteCorrente().Data;
  return d.isValid() ? dayNumberFromDate(d) : 0;
}

// Reads one value from the user's "name=value" lines. The name is compared trimmed and without
// regard to case, and the value is what follows the first '=': "Filtro = a=b" gives "a=b". Lines
// without '=' or starting with it are skipped, the first match wins, and an unknown name gives an
// empty text.
QString opzioneUtente(const QString& nome) {
  for (const QString& riga : DatiUtenteCorrente().Opzioni) {
    const int eq = riga.indexOf(QLatin1Char('='));
    if (eq > 0 && riga.left(eq).trimmed().compare(nome, Qt::CaseInsensitive) == 0) return riga.mid(eq + 1).trimmed();
  }
  return {};
}

// The procedure datasets of the base module get their parameters once.
TXStoredProc* preparata(TXStoredProc* sp, TXDatabase& db, void (*prepara)(TXStoredProc&, TXDatabase*)) {
  // A null dataset is passed back as null, so each caller decides whether that means "no search"
  // or a failure.
  if (!sp) return nullptr;
  // The connection is compared as well as the parameter count: after a change of database the
  // dataset would otherwise still run on the old one.
  if (sp->Params().Count() == 0 || sp->Database() != &db) prepara(*sp, &db);
  return sp;
}

}  // namespace

// Creates the dataset on first use with this module as its parent, then applies the same test as
// preparata on each call, so the result is bound to the current Database() and has its parameters.
TXStoredProc* TDMIBbas::SpLeggiPrezzoSconti() {
  if (!spLeggiPrezzoSconti_) {
    spLeggiPrezzoSconti_ = new TXStoredProc(this);
    spLeggiPrezzoSconti_->setObjectName(QStringLiteral("spLeggiPrezzoSconti"));
  }
  TXDatabase& db = Database();
  if (spLeggiPrezzoSconti_->Params().Count() == 0 || spLeggiPrezzoSconti_->Database() != &db) {
    PreparaSpLeggiPrezzoSconti(*spLeggiPrezzoSconti_, &db);
  }
  return spLeggiPrezzoSconti_;
}

bool TDMIBbas::TestProdotto(TDataSet* TArticoli, const QString& Codice, DayNumber DataDoc, bool FlProvvisorio) {
  // The leading :: reaches the free function; without it the call would resolve to this member and
  // recurse without end.
  return ::TestProdotto(TArticoli, Codice, DataDoc, FlProvvisorio);
}

// A missing lookup raises an exception, while false means that the code itself was refused, which
// the free function has already shown to the user.
bool TDMIBbas::TestCodiceListino(const QString& Codice, int TipoLis, bool AccettaNullo) {
  return ::TestCodiceListino(lookup(DMIBase ? DMIBase->lkTipiListino : nullptr, "TipiListino"), Codice, TipoLis,
                             AccettaNullo);
}

// Builds the context anew on each call, so the connection, the user's date and the configuration
// are the current ones. Missing lookups are passed on as null here: without lkDivise the price
// look-up reads the Divise table, and without spCercaContratto no contract is searched.
bool TDMIBbas::AssegnaPrezzoRigoDoc(TDataSet* TTesta, TDataSet* TRighe, TDataSet* lkArticoli, int TipoDoc,
                                    int FlTipoAnagrafica, int TipoChiamata, int& KContratto, int& FlQuantita,
                                    TDatiListino& DatiListino) {
  TXDatabase& db = Database();
  XContestoPrezzoRigo ctx;
  ctx.prezzi.spLeggiPrezzoSconti = SpLeggiPrezzoSconti();
  ctx.prezzi.lkDivise = DMIBase ? DMIBase->lkDivise : nullptr;
  ctx.prezzi.IdDivisaGes = GetDivisaConto(0);
  ctx.prezzi.DataLavoro = dataLavoro();
  ctx.spCercaContratto = preparata(DMIBase ? DMIBase->spCercaContratto : nullptr, db, PreparaSpCercaContratto);
  ctx.db = &db;
  // Without a configuration the price list code is taken from the document's heading, not from the
  // row.
  ctx.FlGesListinoRigo = XZT4Config && XZT4Config->SBAS03()->FlGesListinoRigo();
  ctx.TipoRigoReso = XZT4Config ? XZT4Config->SVED01()->TipoRigoReso() : 0;
  ctx.DivisaEuro = ApplConfig.DivisaEuro;
  ctx.NumScontiR = ApplConfig.NumScontiR;
  return ::AssegnaPrezzoRigoDoc(ctx, TTesta, TRighe, lkArticoli, TipoDoc, FlTipoAnagrafica, TipoChiamata, KContratto,
                                FlQuantita, DatiListino);
}

// False means that the search could not run. A search that finds no row answers true with both
// results at 0.
bool TDMIBbas::CercaContrattoCliFor(const TXParamCercaContratto& AParamCercaContratto, int& KContratto,
                                    int& FlQuantita) {
  KContratto = 0;
  FlQuantita = 0;
  try {
    // Inside the try because preparing the dataset can fail too; the free function's own handler
    // covers just the search.
    TXStoredProc* sp = preparata(DMIBase ? DMIBase->spCercaContratto : nullptr, Database(), PreparaSpCercaContratto);
    if (!sp) return false;
    return ::CercaContrattoCliFor(*sp, AParamCercaContratto, KContratto, FlQuantita);
  } catch (const std::exception&) {
    return false;
  }
}

// The Decimali argument takes no part in the result. FlTrovato tells a read that failed (-1) from
// one that returned no row (0).
void TDMIBbas::LeggiScontiSI(const QString& IdAttivita, const QString& IdContoTp, const QString& IdConto,
                             const QString& IdDivisa, DayNumber DataTest, long double Valore, int /*Decimali*/,
                             long double& Sconto1, long double& Sconto2, long double& Sconto3, long double& Sconto4,
                             long double& Sconto5, int& FlTrovato) {
  TXStoredProc* sp = nullptr;
  try {
    sp = preparata(DMIBase ? DMIBase->spLeggiScontiSI : nullptr, Database(), PreparaSpLeggiScontiSI);
  } catch (const std::exception&) {
    sp = nullptr;
  }
  if (!sp) {
    // The results are set here as well, since the free function that normally resets them is not
    // reached without a dataset.
    Sconto1 = Sconto2 = Sconto3 = Sconto4 = Sconto5 = 0;
    FlTrovato = -1;
    return;
  }
  ::LeggiScontiSI(*sp, IdAttivita, IdContoTp, IdConto, IdDivisa, DataTest, Valore, Sconto1, Sconto2, Sconto3, Sconto4,
                  Sconto5, FlTrovato);
}

bool TDMIBbas::ScontiAssegnati(TDataSet* DS, const QString& Prefisso, bool FlTesta) {
  // FlTesta chooses which configured number of discounts applies; fields beyond that number are
  // not looked at.
  return ::ScontiAssegnati(DS, Prefisso, FlTesta ? ApplConfig.NumScontiT : ApplConfig.NumScontiR);
}

// Discounts beyond the configured number are dropped: with NumScontiR at 3 and FlTesta false,
// Sconto4 and Sconto5 are ignored and their fields keep what they hold.
void TDMIBbas::AssegnaSconti(TDataSet* DS, const QString& Prefisso, long double Sconto1, long double Sconto2,
                             long double Sconto3, long double Sconto4, long double Sconto5, bool FlTesta) {
  ::AssegnaSconti(DS, Prefisso, Sconto1, Sconto2, Sconto3, Sconto4, Sconto5,
                  FlTesta ? ApplConfig.NumScontiT : ApplConfig.NumScontiR);
}

// Gathers the options and hands the search to the free function; TArticoliCF is accepted but not
// used. Without a configuration the two flags keep the defaults of XOpzioniCercaProdotto.
QString TDMIBbas::CercaProdotto(TDataSet* TArticoli, TDataSet* /*TArticoliCF*/, TXQuery* QAppo, const QString& Prodotto,
                                const QString& TipoConto, const QString& Conto, const std::array<int, 4>& OrdineRicerca,
                                PDatiBarcode DatiBarcode) {
  XOpzioniCercaProdotto o;
  if (XZT4Config) {
    o.FlCtrlBarcode = XZT4Config->BPOS01()->FlCtrlBarcode();
    o.FlEscludiObsoleti = XZT4Config->BPOS01()->FlEscludiObsoleti();
  }
  o.DecimaliQuantita = FormatiApplicazione().GetDecimali(fnQuantita);
  o.DecimaliValore = FormatiApplicazione().GetDecimali(fnValoreIT);
  TDataSet* lkArticoli = DMIBase ? DMIBase->lkArticoli : nullptr;
  // The existence test prefers the shared article lookup and falls back on the caller's dataset;
  // with neither, no code exists. Locate can move the current record of the dataset it searches,
  // so code around the search must not count on its position. The pointers are captured by value
  // and stay usable inside the callback.
  o.esisteProdotto = [lkArticoli, TArticoli](const QString& codice) {
    TDataSet* ds = lkArticoli ? lkArticoli : TArticoli;
    if (!ds) return false;
    if (!ds->Active()) ds->Open();
    return ds->Locate(QStringLiteral("IdProdotto"), codice);
  };
  return ::CercaProdotto(o, TArticoli, QAppo, Prodotto, TipoConto, Conto, OrdineRicerca, DatiBarcode);
}

bool TDMIBbas::MBASTestProdotto(int TipoCTRL, const QString& IdProdotto) {
  return ::MBASTestProdotto(lookup(DMIBase ? DMIBase->lkArticoli : nullptr, "Articoli"), TipoCTRL, IdProdotto);
}

int TDMIBbas::VMTestStagione(TXAreaDoc AreaDoc) {
  XOpzioniStagione o;
  if (XZT4Config) {
    const auto* m = XZT4Config->MBAS01();
    o.FlGesStagione = m->FlGesStagione();
    o.FlCheckStVEN = m->FlCheckStVEN();
    o.FlCheckStACQ = m->FlCheckStACQ();
    o.FlCheckStORC = m->FlCheckStORC();
    o.FlCheckStORF = m->FlCheckStORF();
    o.FlCheckStMAG = m->FlCheckStMAG();
  }
  // This flag comes from the user's option lines, not from the configuration, and is an empty text
  // when the user has no such option.
  o.FlForzaStagione = opzioneUtente(QStringLiteral("FlForzaStagione"));
  return ::VMTestStagione(o, AreaDoc);
}

// For callers without a document row. Here an unknown currency or a zero exchange factor is shown
// to the user and the call returns normally, whereas AssegnaPrezzoRigoDoc raises an exception for
// them.
void TDMIBbas::LeggiPrezzoSconti(const TXParamLeggiPrezzoListino& AParamLeggiPrezzoListino, TDatiListino& DatiListino) {
  XContestoPrezzi ctx;
  ctx.spLeggiPrezzoSconti = SpLeggiPrezzoSconti();
  ctx.lkDivise = DMIBase ? DMIBase->lkDivise : nullptr;
  ctx.IdDivisaGes = GetDivisaConto(0);
  ctx.DataLavoro = dataLavoro();
  ::LeggiPrezzoSconti(ctx, AParamLeggiPrezzoListino, DatiListino);
}

void TDMIBbas::ImpostaLabelPrezzo(int FlClasse, TDatiListino DatiListino, QLabel* lblTipoPrezzo, int FlTipo) {
  if (!lblTipoPrezzo) return;
  // A price type without a text leaves the label empty, so the text of an earlier price does not
  // stay on screen.
  lblTipoPrezzo->clear();
  lblTipoPrezzo->setText(TestoLabelPrezzo(FlClasse, DatiListino, FlTipo));
}

// Takes the VAT out of the price in CampoPrezzo when the document's prices are to be kept without
// it. Each early return leaves the price as it is: heading not being edited, no causale, prices
// kept with VAT, zero price, or no usable rate.
void TDMIBbas::ScorporaIvaPrezzoDoc(int TipoDoc, TDataSet* tTesta, TDataSet* tDatiMod, TXField* CampoPrezzo,
                                    const QString& IdIva, int NumDecPrezzo) {
  if (!tTesta || (tTesta->State() != dsEdit && tTesta->State() != dsInsert)) return;
  const QString causale = tTesta->FieldByName(QStringLiteral("IdCausale"))->AsString();
  if (causale.isEmpty()) return;
  bool prezziIvati = true;
  TDataSet* causali = nullptr;
  if (DMIBase) {
    // Only document types whose causale carries the FlScorporo flag get a lookup here; the switch
    // below must treat the same types in its first group.
    switch (TipoDoc) {
      case 0: causali = DMIBase->lkCausBolleCli; break;
      case 1: causali = DMIBase->lkCausFattCli; break;
      case 2: causali = DMIBase->lkCausOrdCli; break;
      case 4: causali = DMIBase->lkCausOffCli; break;
      case 6: causali = DMIBase->lkCausaliVendita; break;
      case 10: causali = DMIBase->lkCausBolleFor; break;
      case 11: causali = DMIBase->lkCausFattFor; break;
      default: break;
    }
  }
  switch (TipoDoc) {
    case 0:
    case 1:
    case 2:
    case 4:
    case 6:
    case 10:
    case 11:
      // The price is reduced only when the causale is found and its FlScorporo differs from 1. A
      // missing lookup or an unknown causale counts as prices with VAT, so in doubt nothing
      // changes.
      prezziIvati = !causali || !causali->Locate(QStringLiteral("IdCausale"), causale) ||
                    causali->FieldByName(QStringLiteral("FlScorporo"))->AsInteger() == 1;
      break;
    // These types have no causale lookup and go on to the calculation, though an empty IdCausale
    // has already ended the call above.
    case 12:
    case 14:
    case 15: prezziIvati = false; break;
    default: prezziIvati = true; break;
  }
  if (prezziIvati) return;
  // Must come before CampoPrezzo is read, so that a value still pending in the edit controls is
  // the one converted.
  if (tDatiMod->State() == dsEdit || tDatiMod->State() == dsInsert) tDatiMod->UpdateRecord();
  const long double prezzo = CampoPrezzo->AsFloat();
  if (ConfrontaValori(NumDecPrezzo, prezzo, 0) == 0 || IdIva.isEmpty()) return;
  TDataSet* aliquote = DMIBase ? DMIBase->lkAliquoteIva : nullptr;
  if (!aliquote || !aliquote->Locate(QStringLiteral("IdIva"), IdIva)) return;
  const long double aliquota = aliquote->FieldByName(QStringLiteral("Aliquota"))->AsFloat();
  if (ConfrontaValori(6, aliquota, 0) == 0) return;
  // Edit is called only once a rate is known, so the early returns do not leave the dataset in
  // edit state.
  if (tDatiMod->State() != dsEdit && tDatiMod->State() != dsInsert) tDatiMod->Edit();
  long double imponibile = 0, imposta = 0;
  ScorporoIva(NumDecPrezzo, imponibile, imposta, prezzo, aliquota);
  // A taxable amount of zero is not written; the old price stays.
  if (ConfrontaValori(NumDecPrezzo, imponibile, 0) != 0) CampoPrezzo->SetAsFloat(imponibile);
}

bool TDMIBbas::TestUbicazione(const QString& IdProdotto, int IdMagazzino, int FlArt) {
  // The caller's own flag with no warehouse needs no statement.
  if (FlArt >= 0 && (FlArt != 1 || IdMagazzino == 0)) return FlArt == 1;
  return ::TestUbicazione(Database(), IdProdotto, IdMagazzino, FlArt);
}

long double TDMIBbas::ConvPrezzoProdotto(long double Prezzo, long double OldFattConvProd, long double NewFattConvProd,
                                         int DecPrezzo) {
  return ::ConvPrezzoProdotto(Prezzo, OldFattConvProd, NewFattConvProd, DecPrezzo);
}

bool TDMIBbas::CheckOfferteSpeciali(const QString& IdProdotto, DayNumber DataTest) {
  return ::CheckOfferteSpeciali(Database(), IdProdotto, DataTest);
}

void TDMIBbas::AssegnaMagazzinoRigo(int FlTipoDocumento, int IdUtente, const QString& IdCausale, int IdMagTesta,
                                    int IdMagCausale, int IdMagProdotto, TXField* CampoMagazzino) {
  XOpzioniMagazzino o;
  if (XZT4Config) {
    o.FlTipoMagazzini = XZT4Config->BBAS01()->FlTipoMagazzini();
    o.IdMagazzinoDefault = XZT4Config->BBAS02()->IdMagazzino();
  }
  // Read outside the configuration test, so this default is available even when XZT4Config is
  // missing.
  LeggiValoreDefault(QStringLiteral("IdMagazzino"), o.ValoreDefaultMagazzino);
  ::AssegnaMagazzinoRigo(Database(), o, FlTipoDocumento, IdUtente, IdCausale, IdMagTesta, IdMagCausale, IdMagProdotto,
                         CampoMagazzino);
}

// Tells whether a row type is listed with the value 1. Types that are not listed, and a
// switched-off FlRitenuteDocs, answer false.
bool TDMIBbas::RitDocsTRScontiTesta(int ATipoRigo) {
  if (!XZT4Config || !XZT4Config->BBAS00()->FlRitenuteDocs()) return false;
  // The list is read once and kept in the module, so later changes in the table are not seen. An
  // empty result is not remembered: the next call runs the statement again.
  if (FListaTRRitDocs.empty()) {
    QSqlQuery q = Database().ExecSQL(XSQLRitDocsTRNoScontiTesta);
    while (q.next()) FListaTRRitDocs[q.value(0).toInt()] = q.value(1).toInt();
    if (FListaTRRitDocs.empty()) return false;
  }
  const auto it = FListaTRRitDocs.find(ATipoRigo);
  return it != FListaTRRitDocs.end() && it->second == 1;
}
