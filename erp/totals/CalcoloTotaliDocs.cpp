/*
 * Reads the header of a commercial document into a parameter record and supplies the fixed
 * accounts, flags and messages that the totals calculation needs. One engine object does the work:
 * the free functions create it on demand and forward to it, and it is freed at program end. The
 * header reader is driven by tables keyed on document type, and its steps lean on earlier ones,
 * such as the dates, the currency decimals and the message prefix. Accounts, names and the message
 * prefix stay in the engine's own fields between calls, so they describe the last document read.
 * Hooks let other modules answer questions on split payment, competence dates, agents and delivery
 * addresses.
 */
#include "erp/totals/CalcoloTotaliDocs.h"

#include <QCoreApplication>
#include <QPointer>

#include "erp/base/Amounts.h"
#include "erp/base/Currencies.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/SqlRowReader.h"
#include "erp/totals/TotalsHelpers.h"
#include "erp/totals/TotalsMessages.h"
#include "framework/config/XParametriConfigAuto.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/KUTFunctions.h"
#include "framework/shell/XFolders.h"

#include <QDateTime>

using namespace totals;
using totalshelpers::Configurazione;

// ---------------------------------------------------------------- hooks

TDMICalcoloTotaliDocsHooks& CalcoloTotaliDocsHooks() {
  // Built on the first call and shared by the whole program. Callers get a reference, so a hook
  // assigned through it is seen by the next engine call.
  static TDMICalcoloTotaliDocsHooks hooks;
  return hooks;
}

// Without a hook no code counts as split payment. The hook is looked up at each call, so it can be
// installed after the engine exists.
bool TDMICalcoloTotaliDocs::IsCodiceSplitPayment(const TParamSplitPayment& p) const {
  const auto& hook = CalcoloTotaliDocsHooks().IsCodiceSplitPayment;
  return hook ? hook(p) : false;
}

// Day 0 is the answer when no hook is installed, so callers must be ready for it.
DayNumber TDMICalcoloTotaliDocs::AssegnaDataCompetenzaVendite(DayNumber DataDocumento, DayNumber DataMovimento,
                                                              int Anno, int Mese) const {
  const auto& hook = CalcoloTotaliDocsHooks().AssegnaDataCompetenzaVendite;
  return hook ? hook(DataDocumento, DataMovimento, Anno, Mese) : 0;
}

// Year and month come first here, while the sales counterpart takes them last; keep the two orders
// apart when editing calls. Day 0 again means that no hook answered.
DayNumber TDMICalcoloTotaliDocs::AssegnaDataCompetenzaAcquisti(int Anno, int Mese, int FlFatturaCEE,
                                                               DayNumber DataDocumento, DayNumber DataDoc) const {
  const auto& hook = CalcoloTotaliDocsHooks().AssegnaDataCompetenzaAcquisti;
  return hook ? hook(Anno, Mese, FlFatturaCEE, DataDocumento, DataDoc) : 0;
}

// An installed hook replaces the master data lookup entirely. It receives the caller's own
// variables, so a flag it does not set keeps the value it had before the call.
void TDMICalcoloTotaliDocs::AgenteTipoSconti(const QString& IdAgente, int& FlScontoPag, int& FlScontiTesta,
                                             int& FlScontiRigo) const {
  if (const auto& hook = CalcoloTotaliDocsHooks().AgenteTipoSconti) {
    hook(IdAgente, FlScontoPag, FlScontiTesta, FlScontiRigo);
    return;
  }
  // What the commissions module answers: the agent's own three flags.
  const TAgentDiscountFlags f = Anagrafiche().ScontiAgente(IdAgente);
  FlScontoPag = f.FlScontoPag;
  FlScontiTesta = f.FlScontiTesta;
  FlScontiRigo = f.FlScontiRigo;
}

// An empty result means no address. LeggiTestaDocumento relies on this: without a hook, this route
// never marks a document as an XML invoice.
QString TDMICalcoloTotaliDocs::GetRecapitoPA(const QString& IdContoTp, const QString& IdConto, DayNumber Data,
                                             int IdDestinazione) const {
  const auto& hook = CalcoloTotaliDocsHooks().GetRecapitoPA;
  return hook ? hook(IdContoTp, IdConto, Data, IdDestinazione) : QString();
}

// ---------------------------------------------------------------- instance

namespace {

// A QPointer goes null by itself when its object is destroyed, so an engine deleted by its owner
// is seen as absent instead of leaving a dangling address.
QPointer<TDMICalcoloTotaliDocs>& Instance() {
  static QPointer<TDMICalcoloTotaliDocs> instance;
  return instance;
}

// Frees the engine at the end of the program (unless its owner already did).
struct EngineFinalizer {
  ~EngineFinalizer() { LiberaDMICalcoloTotaliDocs(); }
};

}  // namespace

// Returns the living engine or creates one. The class created is the one GetClasseDataModule
// answers, so it may be a descendant of TDMICalcoloTotaliDocs; a class that does not derive from
// it raises XException.
TDMICalcoloTotaliDocs* GetDMICalcoloTotaliDocs() {
  // The pointer is made before the finalizer, so it outlives it at exit.
  QPointer<TDMICalcoloTotaliDocs>& instance = Instance();
  // Constructed on the first call only, so a run that never asks for the engine has nothing to
  // free at exit.
  static EngineFinalizer finalizer;
  if (instance) return instance.data();
  const QString nome = QString::fromLatin1(kDMICalcoloTotaliDocsClassName);
  const TXDataModuleClass classe = GetClasseDataModule(DataModuleClassOf<TDMICalcoloTotaliDocs>(nome));
  // The application object is passed as owner; it is null if no application exists yet.
  TXDataModule* module = classe.create(QCoreApplication::instance());
  auto* engine = dynamic_cast<TDMICalcoloTotaliDocs*>(module);
  if (!engine) {
    // The rejected module must be deleted before the throw, since no other variable here holds it.
    // Instance() is still empty at this point, so the next call tries again.
    delete module;
    throw XException(QStringLiteral("La classe registrata per %1 non deriva da %1!").arg(nome));
  }
  instance = engine;
  return engine;
}

// Can be called more than once: with no engine the delete acts on null and does nothing. A later
// GetDMICalcoloTotaliDocs creates a new engine.
void LiberaDMICalcoloTotaliDocs() {
  QPointer<TDMICalcoloTotaliDocs>& instance = Instance();
  TDMICalcoloTotaliDocs* engine = instance.data();
  // Cleared before the delete, so code running during the destruction cannot obtain the dying
  // engine through Instance().
  instance.clear();
  try {
    delete engine;
  } catch (...) {
    // The end of the program goes on whatever the engine's destruction raises.
  }
}

// Creates the engine if needed, so a call can also raise the exceptions of
// GetDMICalcoloTotaliDocs.
bool CalcolaTotaliDocs(TXParam_TotaliDocs& P, bool Residuo) {
  return GetDMICalcoloTotaliDocs()->CalcolaTotali(P, Residuo);
}

int CalcolaScadenzeDocumento(TDataSet* DS, TXParam_TotaliDocs& P) {
  return GetDMICalcoloTotaliDocs()->ElencoScadenze(DS, P);
}

TDMICalcoloTotaliDocs::TDMICalcoloTotaliDocs(QObject* owner) : TXZT4DataModule(owner) {
  setObjectName(QStringLiteral("DMICalcoloTotaliDocs"));
}

TDMICalcoloTotaliDocs::~TDMICalcoloTotaliDocs() = default;

// A database set on the engine wins over the session's "GlobalDatabase". The result is a reference
// with no transfer of ownership, and having neither raises XException.
TXDatabase& TDMICalcoloTotaliDocs::Database() const {
  if (database_) return *database_;
  if (TXDatabase* db = BRVSession().GetDatabaseByName(QStringLiteral("GlobalDatabase"))) return *db;
  throw XException(QStringLiteral("Database della ditta non disponibile!"));
}

// ---------------------------------------------------------------- computation

void TDMICalcoloTotaliDocs::LeggiContiFissiTotali(const TXParam_TotaliDocs& P) {
  // Types below 10 and type 101 take the revenue account, the others the cost account: 6 and 101
  // read IdRicavoForfait, 11 reads IdCostoForfait.
  const bool vendita = P.FlTipoDocumento < 10 || P.FlTipoDocumento == 101;
  LeggiContoFisso(vendita ? QStringLiteral("IdRicavoForfait") : QStringLiteral("IdCostoForfait"), P.IdCausaleCont,
                  ContoCRDef);
  LeggiContoFissoDoc(QStringLiteral("IdContoOmaggi"), P.IdCausaleCont, -1, P.FlTipoDocumento, ContoOmaggi);
  LeggiContoFissoDoc(QStringLiteral("IdIvaOmaggi"), P.IdCausaleCont, -1, P.FlTipoDocumento, IvaOmaggi);
  // The VAT codes are looked up as of DataRicerca, which for some types is the supplier's date, so
  // P must already hold the header values.
  const QDate data = dateFromDayNumber(P.DataRicerca);
  LeggiCodiceIvaFisso(QStringLiteral("IdIvaSpeseIncasso"), IdIvaSpeseIncasso, data);
  LeggiCodiceIvaFisso(QStringLiteral("IdIvaSpeseTrasporto"), IdIvaSpeseTrasporto, data);
  LeggiCodiceIvaFisso(QStringLiteral("IdIvaSpeseImballo"), IdIvaSpeseImballo, data);
  LeggiCodiceIvaFisso(QStringLiteral("IdIvaSpeseVarie"), IdIvaSpeseVarie, data);
  LeggiCodiceIvaFisso(QStringLiteral("IdIvaRidottaRistr"), IdIvaRidottaRistr, data);
  LeggiContoFisso(QStringLiteral("IdSpBolliVirtuali"), P.IdCausaleCont, ContoBolliVirtuali);
  // The configured code is only a fallback, so this must follow the fixed-code lookup that fills
  // IdIvaRidottaRistr.
  if (IdIvaRidottaRistr.isEmpty()) IdIvaRidottaRistr = Configurazione().SBAS03()->IdIvaRidottaRistr();
}

void TDMICalcoloTotaliDocs::AzzeraTotali() { AzzeraDatiTotali(CDati); }

// The tests run from configured row types to the base rules, and the first match wins. The Conai
// type counts only while FlGesScT is off. A negative type such as -1 is accepted outright with
// Modo 1, but with Modo 0 it is left to the base rules; without DMIBbas the answer is then false.
bool TDMICalcoloTotaliDocs::IsTipoRigoContributo(int TipoRigo, int Modo) {
  TXZT4Config& cfg = Configurazione();
  if (TipoRigo == cfg.BBAS08()->TipoRigoRAE()) return true;
  if (TipoRigo == cfg.SCON01()->TipoRigoConai() && !cfg.SCON01()->FlGesScT()) return true;
  if (Modo == 1 && TipoRigo < 0) return true;
  return DMIBbas && DMIBbas->RitDocsTRScontiTesta(TipoRigo);
}

// Returns the intra-EU flag of a purchase. A flag tied to the supplier's own accounting causal
// comes first, and only then do nation and VAT code decide. A supplier not found is handled as a
// default record.
int TDMICalcoloTotaliDocs::TestFornitoreIntra(const QString& IdFornitore, const QString& IdIva, int TipoDoc) {
  const TTotalsMasterData anagrafiche = Anagrafiche();
  const TSupplierIntraData f = anagrafiche.DatiFornitore(IdFornitore).value_or(TSupplierIntraData{});
  QString nazioneDitta;
  LeggiContoFisso(QStringLiteral("IdNazioneDef"), QString(), nazioneDitta);
  if (nazioneDitta.isEmpty()) nazioneDitta = ApplConfig.NazioneDef;
  // The company's own nation is never intra-EU, whatever Nazioni says.
  const int membro = !f.IdNazione.isEmpty() && f.IdNazione.compare(nazioneDitta.trimmed(), Qt::CaseInsensitive) == 0
                         ? 0
                         : f.FlMembroCEE;
  // An empty or unknown VAT code counts as 0 and so cannot make the purchase intra-EU.
  const int liquidazione = IdIva.isEmpty() ? 0 : anagrafiche.FlLiquidazioneIva(IdIva).value_or(0);
  // The causal's flag is returned even when it is 0: a type 10 document with IdCausaleContFA
  // filled and FlFatturaCeeFA 0 gives 0, although the nation may be an EU member.
  if ((TipoDoc == 10 || TipoDoc == 12) && !f.IdCausaleContFA.isEmpty()) return f.FlFatturaCeeFA;
  if ((TipoDoc == 20 || TipoDoc == 22) && !f.IdCausaleContFT.isEmpty()) return f.FlFatturaCeeFT;
  // Either condition is enough: membership 0 with liquidation 2 still gives 1.
  return membro == 1 || liquidazione == 2 ? 1 : 0;
}

// ---------------------------------------------------------------- log

void TDMICalcoloTotaliDocs::ScriviLogTotali(const QString& Messaggio) {
  const TUtenteCorrente& utente = UtenteCorrente();
  const QStringList righe{
      Messaggio, QStringLiteral("Utente: ") + QString::number(utente.Codice) + QStringLiteral(" - ") + utente.Nome,
      QStringLiteral("Nome PC: ") + TCartelleSpeciali().NomeComputer(),
      QStringLiteral("Data/Ora: ") + QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"))};
  // The base rules report their own failure and do not raise.
  if (DMIBbas) DMIBbas->RegistraLogEventi(QStringLiteral("CTOTD"), -1, righe);
}

// The text uses RifDocumento, so it names the document whose header was read last. It also stays
// in vMessaggio after being shown and logged.
void TDMICalcoloTotaliDocs::SegnalaLimiteTotali(TLimiteTotali limite) {
  vMessaggio = MessaggioLimiteTotali(limite, RifDocumento);
  MostraMessaggio(vMessaggio, mtInformation, {mbOK});
  ScriviLogTotali(vMessaggio);
}

// ---------------------------------------------------------------- the header

namespace {

// Only the exact value 1 is true; any other number, 2 or -1 included, is false.
bool Flag(TDataSet* T, const char* campo) { return InteroCampoObbligatorio(T, campo) == 1; }
DayNumber Day(TDataSet* T, const char* campo) { return sqlrows::FieldDay(T->FieldByName(QLatin1String(campo))); }

}  // namespace

// Fills P from the current row of P.DST, according to P.FlTipoDocumento. The step order matters:
// currency errors need the reference text, voucher totals need the decimals, and stamp duty needs
// the document date.
void TDMICalcoloTotaliDocs::LeggiTestaDocumento(TXParam_TotaliDocs& P) {
  TXZT4Config& cfg = Configurazione();
  const int tipo = P.FlTipoDocumento;

  // 1. Commission options.
  P.FlProvvigioniRigo = cfg.BPRA01()->FlProvvRigo();
  P.FlAgentiRigo = cfg.BPRA01()->FlAgentiRigo();
  P.FlScontoProvv = cfg.BPRA01()->FlScontoPag();
  P.TipoCalcoloProvv = cfg.BPRA01()->FlTipoCalcolo();
  // 2. The caller's VAT summary is kept only for the invoices that carry one.
  if (tipo != 11 && tipo != 21) P.DatiIvaDocumento = nullptr;

  // Cleared before the early return below, so a type without tables does not carry the previous
  // document's reference into its messages.
  RifDocumento.clear();
  const TTipoDocTotali* documento = TrovaTipoDocTotali(tipo);
  const TDocumentReference* riferimento = DocumentReference(tipo);
  const THeaderValues* valori = HeaderValues(tipo);
  const THeaderOptions* opzioni = HeaderOptions(tipo);
  const TCausalRules* regole = CausalRules(tipo);
  // A type missing from any of the five tables is not an error: the header fields of P stay as the
  // caller left them and the dataset is not touched.
  if (!documento || !riferimento || !valori || !opzioni || !regole) {
    ImpostaNomiProForma();
    return;
  }
  TDataSet* T = P.DST;
  if (!T) throw XException(QStringLiteral("Testata del documento non assegnata"));

  // 3. Values common to every type, then those of table 2 and 2b.
  P.IdClienteTp = TestoCampoObbligatorio(T, documento->Cliente ? "IdClienteTp" : "IdFornitoreTp");
  P.IdCliente = TestoCampoObbligatorio(T, documento->Cliente ? "IdCliente" : "IdFornitore");
  P.IdDestinazione = InteroCampoObbligatorio(T, "IdDestinazione");
  P.IdCausale = TestoCampoObbligatorio(T, "IdCausale");
  P.IdDivisa = TestoCampoObbligatorio(T, "IdDivisa");
  P.IdPagamento = TestoCampoObbligatorio(T, "IdPagamento");
  P.IdEsclusione = TestoCampoObbligatorio(T, "IdEsclusione");
  const DayNumber dataDocumento = Day(T, "DataDocumento");
  // The supplier's date is read only where the tables ask for it, so other headers need no
  // DataDocEsterno field.
  const bool esterna =
      riferimento->DataDoc == THeaderDate::DataDocEsterno || riferimento->DataRicerca == THeaderDate::DataDocEsterno;
  const DayNumber dataEsterna = esterna ? Day(T, "DataDocEsterno") : 0;
  P.CambioDoc = NumeroCampoObbligatorio(T, "Cambio");
  // The factor is always that of the document date, also where DataDoc is the supplier's.
  P.Cambio = FattoreCambio(P.IdDivisa, P.CambioDoc, dataDocumento);
  // The two dates are chosen separately: DataDoc dates the stamp duty amounts, DataRicerca the VAT
  // code lookups.
  P.DataDoc = riferimento->DataDoc == THeaderDate::DataDocEsterno ? dataEsterna : dataDocumento;
  P.DataRicerca = riferimento->DataRicerca == THeaderDate::DataDocEsterno ? dataEsterna : dataDocumento;
  P.DataDiv = Day(T, "DataPagamento");
  // The setting multiplies all six discounts, so P holds them with the engine's sign: with -1 a
  // stored 10 becomes -10, with 1 it stays 10.
  const long double segno = cfg.BBAS01()->FlTipoSconti();
  P.Sconto1 = NumeroCampoObbligatorio(T, "Sconto1") * segno;
  P.Sconto2 = NumeroCampoObbligatorio(T, "Sconto2") * segno;
  P.Sconto3 = NumeroCampoObbligatorio(T, "Sconto3") * segno;
  P.Sconto4 = NumeroCampoObbligatorio(T, "Sconto4") * segno;
  P.Sconto5 = NumeroCampoObbligatorio(T, "Sconto5") * segno;
  P.ScontoPag = NumeroCampoObbligatorio(T, "ScontoPagamento") * segno;
  P.TotaleManodopera = 0;

  // Reset first because a P used again would otherwise keep the agents of the previous document
  // when this type has none.
  P.IdAgente1.clear();
  P.IdAgente2.clear();
  P.IdAgente3.clear();
  P.ProvvAgente1 = P.ProvvAgente2 = P.ProvvAgente3 = 0;
  if (valori->Agenti != THeaderAgents::None) {
    P.IdAgente1 = TestoCampoObbligatorio(T, "IdAgente1");
    P.ProvvAgente1 = NumeroCampoObbligatorio(T, "Provvigione1");
    P.IdAgente2 = TestoCampoObbligatorio(T, "IdAgente2");
    P.ProvvAgente2 = NumeroCampoObbligatorio(T, "Provvigione2");
  }
  if (valori->Agenti == THeaderAgents::OneTwoAndShopAssistant) {
    P.IdAgente3 = TestoCampoObbligatorio(T, "IdAgenteAddetto");
    P.ProvvAgente3 = NumeroCampoObbligatorio(T, "ProvvigioneAddetto");
  }
  // A field is read only if its bit is set for this type; otherwise the expense is 0 and the
  // header need not contain the field. A new expense therefore needs both its bit in the table and
  // its line here.
  auto spesa = [&](unsigned bit, const char* campo) {
    return valori->Spese & bit ? NumeroCampoObbligatorio(T, campo) : 0.0L;
  };
  P.SpeseTrasporto = spesa(kSpeseTrasporto, "SpeseTrasporto");
  P.SpeseImballo = spesa(kSpeseImballo, "SpeseImballo");
  P.SpeseVarie = spesa(kSpeseVarie, "SpeseVarie");
  P.SpeseArt15 = spesa(kSpeseArt15, "SpeseArt15");
  P.SpeseIncasso = spesa(kSpeseIncasso, "SpeseIncasso");
  auto importo = [&](unsigned bit, const char* campo) {
    return valori->Importi & bit ? NumeroCampoObbligatorio(T, campo) : 0.0L;
  };
  P.Acconto = importo(kAcconto, "Acconto");
  P.Abbuono = importo(kAbbuono, "Abbuono");
  P.ValoreVoucher = importo(kValoreVoucher, "ValoreVoucher");
  P.Arrotondamenti = importo(kArrotondamenti, "Arrotondamento");
  P.ScontoAPagare = importo(kScontoAPagare, "ScontoAPagare");
  // The contribution counts only when FlNoContabContributo is 0; that field is not read at all for
  // types without the bit.
  P.ValoreContributo = valori->Importi & kValoreContributo && InteroCampoObbligatorio(T, "FlNoContabContributo") == 0
                           ? NumeroCampoObbligatorio(T, "ValoreContributo")
                           : 0;
  const unsigned flag = valori->Flag;
  P.FlSpeseIncasso = flag & kFlSpeseIncasso ? Flag(T, "FlSpeseIncasso") : false;
  P.FlSpeseBolli = flag & kFlSpeseBolli ? Flag(T, "FlSpeseBolli") : false;
  P.FlSpeseBolliEse = flag & kFlSpeseBolliEse ? Flag(T, "FlSpeseBolliEse") : false;
  P.IdListino = flag & kIdListino ? TestoCampoObbligatorio(T, "IdListino") : QString();
  P.FlScadVariate = flag & kFlScadVariate ? InteroCampoObbligatorio(T, "FlScadVariate") : 0;
  // With kFlTipoDocDelChiamante the value already in P is kept; otherwise it comes from the header
  // or becomes 0.
  if (!(flag & kFlTipoDocDelChiamante)) P.FlTipoDoc = flag & kFlTipoDoc ? InteroCampoObbligatorio(T, "FlTipoDoc") : 0;
  P.FlDurata = flag & kFlDurata ? InteroCampoObbligatorio(T, "FlDurata") : 0;
  P.FlTipoRdA = flag & kFlTipoRdA ? InteroCampoObbligatorio(T, "FlTipoRDA") : 0;

  P.FlTipoRipartizione =
      opzioni->Ripartizione == TOptionSide::Customers ? cfg.BPCF01()->FlAssNCCli() : cfg.BPCF01()->FlAssNCFor();
  // There is no default case, so a new option needs its own case here, or P keeps its old
  // FlGesDateCompetenza.
  switch (opzioni->DateCompetenza) {
    case TCompetenceOption::None: P.FlGesDateCompetenza = 0; break;
    case TCompetenceOption::SVEN01: P.FlGesDateCompetenza = cfg.SVEN01()->FlDateComp(); break;
    case TCompetenceOption::SACQ01: P.FlGesDateCompetenza = cfg.SACQ01()->FlDateComp(); break;
    case TCompetenceOption::SCLV01: P.FlGesDateCompetenza = cfg.SCLV01()->FlDateComp(); break;
  }
  P.FlTipoIvaSpese = opzioni->IvaSpese == TOptionSide::Customers ? cfg.SBAS01()->FlTipoIvaSpeseAtt()
                                                                 : cfg.SBAS01()->FlTipoIvaSpesePas();

  // 4. The reference text, the prefix of the engine's messages.
  const int tipoDocTesta = tipo == 1 ? InteroCampoObbligatorio(T, "FlTipoDoc") : 0;
  QString rif = PrefissoRifDocumento(tipo, tipoDocTesta);
  // An empty prefix leaves RifDocumento empty, and messages then start without a reference.
  if (!rif.isEmpty()) {
    const int numero = InteroCampoObbligatorio(T, "Numero");
    // With causal FA and number 12 the default text is the prefix followed by FA-12. A non-empty
    // answer from the base rules replaces it whole, prefix included.
    rif += P.IdCausale + QLatin1Char('-') + QString::number(numero);
    if (DMIBbas) {
      const QString configurato =
          DMIBbas->ImpostaRiferimentoDoc(tipo, P.IdCausale, InteroCampoObbligatorio(T, "Anno"),
                                         InteroCampoObbligatorio(T, "Serie"), numero, rif, true);
      if (!configurato.isEmpty()) rif = configurato;
    }
    QString data;
    FormattaDataTipo(8, data, dataDocumento);
    // Ends with a colon and a space because message texts are appended directly, as in the
    // currency error below.
    RifDocumento = rif + QStringLiteral(" del ") + data + QStringLiteral(": ");
  }

  const TTotalsMasterData anagrafiche = Anagrafiche();
  // 5. Decimals. A currency missing from Divise would give whole units to the
  // totals while the rows keep their cents: nothing is computed then.
  const std::optional<int> decimali = anagrafiche.DecValoreDivisa(P.IdDivisa);
  if (!decimali) throw XException(RifDocumento + totalsmsg::CodiceDivisaNonValido(P.IdDivisa));
  P.DecDivisa = *decimali;
  P.DecLire = FormatiApplicazione().GetDecimali(fnValoreIT);

  // 6. Causal flags.
  P.FlFattCEE = 0;
  P.CalcolaScontoSuImportoLordo = false;
  P.ArrotondaImportoScontoTesta = false;
  if (tipo == 6 || (tipo == 1 && tipoDocTesta == 1)) {
    P.CalcolaScontoSuImportoLordo = cfg.SVED01()->FlScontiTSuLordo();
    P.ArrotondaImportoScontoTesta = cfg.SVED01()->FlArrotScontiS();
  }
  // These defaults must precede ApplyCausalRow, so a document without a causal row does not
  // inherit the flags of an earlier one.
  P.FlNotaCredito = false;
  P.TipoEmissione = 0;
  P.FlFatturaXML = false;
  const std::optional<TCausalRow> causale =
      regole->Tabella == TCausalTable::None ? std::nullopt : anagrafiche.Causale(regole->Tabella, P.IdCausale);
  // Called even when no row was found, so it has to accept an empty value.
  ApplyCausalRow(*regole, causale, P);
  if (causale) {
    // Under any other rule the flag stays false.
    if (regole->NotaCredito == TCreditNoteRule::InvoiceTypeList)
      P.FlNotaCredito = anagrafiche.NotaCreditoTipoFattura(causale->FlTipoDocumento);
    else if (regole->NotaCredito == TCreditNoteRule::CausalKind3)
      P.FlNotaCredito = causale->FlTipoDocumento == 3;
    if (regole->FatturaCEE && !P.IdCausaleCont.isEmpty())
      P.FlFattCEE = anagrafiche.FlFatturaCEECausale(P.IdCausaleCont).value_or(0);
  }
  // Tried only if the causal has not already made this an XML invoice. The administrative
  // destination comes first, then the ordinary one: with 5 and 2, destination 2 is asked only if 5
  // gives no address, and a 0 in the first skips straight to the second.
  if (regole->EmissioneEFattura && !P.FlFatturaXML && DMIBase && DMIBase->ParametriConfigAuto() &&
      DMIBase->ParametriConfigAuto()->FlBoxFattureAttivo()) {
    QString recapito;
    const int destinazioneAmm = InteroCampoObbligatorio(T, "IdDestinazioneAmm");
    if (destinazioneAmm != 0) recapito = GetRecapitoPA(P.IdClienteTp, P.IdCliente, dataDocumento, destinazioneAmm);
    if (recapito.isEmpty()) recapito = GetRecapitoPA(P.IdClienteTp, P.IdCliente, dataDocumento, P.IdDestinazione);
    P.FlFatturaXML = !recapito.isEmpty();
  }
  // Runs after the causal's intra-EU flag and overwrites it, so the supplier has the last word for
  // these types.
  if (regole->FornitoreIntra != TIntraSupplier::None) {
    QString fornitore = P.IdCliente;
    if (regole->FornitoreIntra == TIntraSupplier::InvoicingSupplierElseSupplier) {
      const QString fatturazione = TestoCampoObbligatorio(T, "IdClienteFatt");
      // A blank invoicing supplier falls back to the document's own. Trimming serves the test
      // only; the code is passed on as stored.
      if (!fatturazione.trimmed().isEmpty()) fornitore = fatturazione;
    }
    P.FlFattCEE = TestFornitoreIntra(fornitore, TestoCampoObbligatorio(T, "IdEsenzione"), tipo);
  }
  // The two discount options hold only for VAT-inclusive documents.
  if ((tipo == 1 || tipo == 6) && !P.Scorporo) {
    P.CalcolaScontoSuImportoLordo = false;
    P.ArrotondaImportoScontoTesta = false;
  }

  // 7. The customer's withholding and grouping.
  P.IdRicavoCliente.clear();
  P.FlSoggettoRDA = 0;
  P.FlRaggFattura = 0;
  // For other types, or a customer not found, both flags keep the zeros set just above.
  if (tipo == 0 || tipo == 1 || tipo == 2 || tipo == 4 || tipo == 101) {
    if (const auto cliente = anagrafiche.Cliente(P.IdCliente)) {
      P.FlSoggettoRDA = cliente->FlSoggettoRdA;
      P.FlRaggFattura = cliente->FlRaggFattura;
    }
  }

  // 8. Stamp duty.
  long double impBollo = 0;
  long double minimoBollo = 0;
  LeggiImportiBollo(impBollo, minimoBollo, dateFromDayNumber(P.DataDoc));
  StampDutyInCurrency(P, impBollo, minimoBollo, cfg.SVEN01()->ImpBolloLire(), cfg.SVEN01()->MinimoBolloLire());

  // 9. Labour.
  if ((tipo == 0 || tipo == 1 || tipo == 2 || tipo == 4) && cfg.BBAS00()->FlGesIvaRistrutturazioni() &&
      P.FlIvaManodopera)
    P.TotaleManodopera = CalcolaTotaleManodopera(P);

  // 10. Meal vouchers of a retail sale.
  if (tipo == 6) CDati.IncassoTicket = CalcolaTotaleBuoniPasto(P);

  // 11. Pro-forma names.
  ImpostaNomiProForma();
}

long double TDMICalcoloTotaliDocs::CalcolaTotaleManodopera(const TXParam_TotaliDocs& P) const {
  // FindField gives null for a missing column, so headers without a labour field yield 0 instead
  // of an error.
  const TXField* campo = P.DST ? P.DST->FindField(QStringLiteral("TotaleManodopera")) : nullptr;
  if (!campo) return 0;
  return LabourBeforeDiscounts(campo->AsFloat(), P);
}

long double TDMICalcoloTotaliDocs::CalcolaTotaleBuoniPasto(const TXParam_TotaliDocs& P) const {
  // DSTotali is only tested for presence; no row of it is read here.
  if (!P.DSTotali || !P.DST) return 0;
  // An amount supplied by the caller wins over the stored rows unless it equals zero at the
  // currency's decimals.
  if (ConfrontaValori(P.DecDivisa, P.IncassoTicket, 0) != 0) return P.IncassoTicket;
  // Every voucher row counts: a sale paid with two of them is paid by both.
  long double totale = 0;
  // Rows of 5.00 and 7.50 give 12.50; a sale with no voucher rows gives 0.
  for (long double importo : Anagrafiche().IncassiBuoniPasto(InteroCampoObbligatorio(P.DST, "KVenditaDettT")))
    totale += importo;
  return totale;
}

// All names are emptied first, so outside modes 1 and 2 they stay empty and nothing survives from
// an earlier mode. The two modes differ in tables and header key, while the column names are
// shared.
void TDMICalcoloTotaliDocs::ImpostaNomiProForma() {
  for (QString* nome : {&NomeTabellaTotali, &NomeTabellaTotaliTmp, &NomeRifTeste, &NomeOnorari, &NomeSpese,
                        &NomeAnticipazioni, &NomeBollo, &NomeTotRa, &NomeDsRA, &NomeCP, &NomeDsCP, &NomeDsIVA,
                        &NomeNettoPagare, &ChiaveTotali, &ChiaveTotaliIVA})
    nome->clear();
  if (FlTipoTotaliProForma == 1) {
    NomeTabellaTotali = QStringLiteral("PAParcelleTot");
    NomeTabellaTotaliTmp = QStringLiteral("t_PAParcelleTotali");
    NomeRifTeste = QStringLiteral("KParcellaT");
  } else if (FlTipoTotaliProForma == 2) {
    NomeTabellaTotali = QStringLiteral("FattureCliTot");
    NomeTabellaTotaliTmp = QStringLiteral("t_FattureCliTot");
    NomeRifTeste = QStringLiteral("KFattCliT");
  } else {
    return;
  }
  NomeOnorari = QStringLiteral("Onorari");
  NomeSpese = QStringLiteral("Spese");
  NomeAnticipazioni = QStringLiteral("Anticipazioni");
  NomeBollo = QStringLiteral("Bollo");
  NomeTotRa = QStringLiteral("TotRA");
  NomeDsRA = QStringLiteral("DsRA");
  NomeCP = QStringLiteral("CP");
  NomeDsCP = QStringLiteral("DsCP");
  NomeDsIVA = QStringLiteral("DsIVA");
  NomeNettoPagare = QStringLiteral("NettoPagare");
  // Built from NomeRifTeste, so it must come after the mode choice: mode 2 gives
  // KFattCliT;TipoRecord;Progressivo. The VAT key ends in Codice instead.
  ChiaveTotali = NomeRifTeste + QStringLiteral(";TipoRecord;Progressivo");
  ChiaveTotaliIVA = NomeRifTeste + QStringLiteral(";TipoRecord;Codice");
}
