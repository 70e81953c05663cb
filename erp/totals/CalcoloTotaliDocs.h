#pragma once
// The document totals engine: one data module, TDMICalcoloTotaliDocs, made on
// first use through the data-module substitution (a subclass registered under
// "TDMICALCOLOTOTALIDOCS" is made instead), never twice, freed when the
// program ends. It keeps the state of the computation in progress in its
// fields, so computations run one after the other on the calling thread.
//
// Its operations are virtual in the order of their slots so that a
// registered subclass can replace any of them. The arithmetic works on the
// records of TotalsRecords.h and the tables of HeaderTables.h; master data
// come through TTotalsMasterData; services of modules that land later come
// through the hooks below, each answering "nothing" until its module sets it.
//
// Statements run on the connection given with SetDatabase, else on the
// session's connection named "GlobalDatabase".

#include <QString>
#include <QVariant>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "erp/base/ZT4DataModule.h"
#include "erp/totals/HeaderTables.h"
#include "erp/totals/TotalsMasterData.h"
#include "erp/totals/TotalsRecords.h"

class TDataSet;
class TXClientTable;
class TXDatabase;
class TXQuery;

// ---------------------------------------------------------------- hooks

// The question of split payment: the engine passes the account, the document
// kind, the causal and the date, and -1, -1.0, empty or 0 for the others.
struct TParamSplitPayment {
  QString IdContoTp;
  QString IdConto;
  int FlLiquidazione = -1;
  long double Aliquota = -1;
  int FlOmaggio = -1;
  int FlTipoDocumento = -1;
  int FlTipoDoc = -1;
  QString IdCausale;
  QString IdCausaleCont;
  QString NumDocumento;
  int KRegIvaT = 0;
  DayNumber DataDocumento = 0;
};

struct TDMICalcoloTotaliDocsHooks {
  // Whether split payment applies (general accounting). Unset: never.
  std::function<bool(const TParamSplitPayment&)> IsCodiceSplitPayment;
  // Competence start of a sales or purchase VAT entry (general accounting). Unset: 0, no competence date.
  std::function<DayNumber(DayNumber DataDocumento, DayNumber DataMovimento, int AnnoCompetenza, int MeseCompetenza)>
      AssegnaDataCompetenzaVendite;
  std::function<DayNumber(int AnnoCompetenza, int MeseCompetenza, int FlFatturaCEE, DayNumber DataDocumento,
                          DayNumber DataDoc)>
      AssegnaDataCompetenzaAcquisti;
  // Which discounts reduce an agent's commission base (commissions). Unset:
  // the three flags of the agent in Agenti.
  std::function<void(const QString& IdAgente, int& FlScontoPag, int& FlScontiTesta, int& FlScontiRigo)>
      AgenteTipoSconti;
  // The electronic-invoice address of an account or destination valid at a
  // date. Unset: no address.
  std::function<QString(const QString& IdContoTp, const QString& IdConto, DayNumber Data, int IdDestinazione)>
      GetRecapitoPA;
  // The withholding parameters of a kind valid at a date: subject
  // percentage, rate, yearly ceiling, its kind and date. Unset: the base
  // module's TDMIBbas::RDAAttivaLeggiParametri (none without the module);
  // false: no parameters, no withholding of that kind.
  std::function<bool(int Tipo, DayNumber Data, long double& Soggetto, long double& Aliquota, long double& Massimale,
                     int& TipoMassimale, DayNumber& DataMassimale)>
      RDAAttivaLeggiParametri;
  // The base of an invoice brought within the yearly ceiling. Unset: the
  // base module's TDMIBbas::RDACalcolaImponibile (unchanged without it).
  std::function<void(int Tipo, int Decimali, DayNumber DataMassimale, int FlTipoRdA, int FlSoggettoRDA,
                     long double& Imponibile, TDataSet* DST, int TipoMassimale, long double Massimale)>
      RDACalcolaImponibile;
};
TDMICalcoloTotaliDocsHooks& CalcoloTotaliDocsHooks();

// ---------------------------------------------------------------- computation helpers

namespace totals {

// The payment terms as one computation reads them.
struct TTerminiPagamento {
  bool Trovato = false;
  QString IdTipoMovimento = QStringLiteral("RD");
  int NumeroRate = 1;
  int FlTrattamIva = 0;
  long double SpeseIncasso = 0;
  QString IdDivisa;
  long double ValoreMinimo = 0;
  QString IdPagamentoAlt;
  long double ScontoPagamento = 0;
  int RateConSpese = 0;  // instalments that bear a collection fee
};

// The stamp duty of a bill of exchange of amount x in local currency:
// x / 1000 rounded up at `decimali`, times 1000 and the percentage, less 1,
// over 100, rounded; never below the minimum.
long double BolloCambiale(long double x, long double perc, long double minimo, int decimali);

// The header discounts applied to an amount: Sconto1..Sconto5 each on the
// result of the one before (each step's amount rounded when
// `arrotondaPassi`), then the payment discount; rounded at the end when
// `arrotondaFine`.
long double CatenaSconti(const TXParam_TotaliDocs& P, long double a, bool arrotondaPassi, bool arrotondaFine = true);

}  // namespace totals

// ---------------------------------------------------------------- the engine

class TDMICalcoloTotaliDocs : public TXZT4DataModule {
  Q_OBJECT
 public:
  explicit TDMICalcoloTotaliDocs(QObject* owner = nullptr);
  ~TDMICalcoloTotaliDocs() override;

  void SetDatabase(TXDatabase* db) { database_ = db; }
  // Raises "Database della ditta non disponibile!" when there is none.
  TXDatabase& Database() const;
  // The local work database of the documents being edited: the one given,
  // else the session's "LocalDatabase"; raises "Database temporaneo non
  // disponibile!" when there is none.
  void SetDatabaseLocale(TXDatabase* db) { databaseLocale_ = db; }
  TXDatabase& DatabaseLocale() const;
  // Whether a dataset works on the local work database (its database name
  // "LocalDatabase", compared without regard to case, or its connection).
  bool DataSetLocale(TDataSet* DS) const;
  totals::TTotalsMasterData Anagrafiche() const { return totals::TTotalsMasterData(Database()); }

  // --- virtual operations, in slot order (the bodies of the later steps of
  // the computation come with them; until then they do nothing)
  virtual bool CalcolaTotali(TXParam_TotaliDocs& P, bool Residuo);
  virtual bool ControllaTotaleScadenze(TDataSet* DS, const TXParam_TotaliDocs& P);
  virtual bool LeggiScadenzeSalvate(int TipoDoc, int KTesta, TXQuery* QAppo, TDataSet* DST, TXParam_TotaliDocs& P);
  virtual void TestoScadenzario(TDataSet* DS, TXParam_TotaliDocs& P);
  virtual int ElencoScadenze(TDataSet* DS, TXParam_TotaliDocs& P);
  virtual void AllineaImportiRighe(const TXParam_TotaliDocs& P);
  virtual void AzzeraTotali();
  virtual void LeggiTestaDocumento(TXParam_TotaliDocs& P);
  virtual bool ScriviTotali(const TXParam_TotaliDocs& P, bool Residuo);
  virtual int ControllaRighe(const TXParam_TotaliDocs& P, bool Residuo);
  virtual bool AccumulaRighe(const TXParam_TotaliDocs& P, int& NumRighe);
  virtual bool CaricaRighe(const TXParam_TotaliDocs& P, int& NumRighe, bool Residuo);
  virtual void NuovoRigoTotali(const TXParam_TotaliDocs& P, TKRigoTotali& Rigo, int Progressivo,
                               const QString& TipoRecord);
  virtual bool ScriviRigoTotali(const TXParam_TotaliDocs& P, const TKRigoTotali& Rigo, bool Cancella, bool Elimina);
  virtual bool ScriviRigheScadenze(const TXParam_TotaliDocs& P);
  virtual void ScorporaIvaDocumento(TXParam_TotaliDocs& P);
  virtual void CalcolaRitenutaVendite(const TXParam_TotaliDocs& P, int NumRate);
  virtual void CalcolaIvaSplitReverse(const TXParam_TotaliDocs& P, int NumRate);
  virtual void ScriviLogTotali(const QString& Messaggio);
  // Whether a supplier's documents are intra-EU purchases (0 or the
  // accounting causal's FlFatturaCEE); IdIva is the header's exemption.
  virtual int TestFornitoreIntra(const QString& IdFornitore, const QString& IdIva, int TipoDoc);
  // The taxable part of a VAT-inclusive amount at a code's ventilation rate,
  // else its rate; the amount itself for an empty or unknown code.
  virtual long double ImponibileScorporato(const QString& IdIva, int Decimali, long double Importo);
  // True when rows of the type take no header discounts.
  virtual bool IsTipoRigoContributo(int TipoRigo, int Modo);
  virtual bool SPAR_CreaRigoTOA(QString& Messaggio, TXParam_TotaliDocs& P);
  virtual bool SPAR_CreaRigoTCP(QString& Messaggio, TXParam_TotaliDocs& P);
  virtual bool SPAR_CreaRigoTRA(QString& Messaggio, TXParam_TotaliDocs& P);
  virtual bool SPAR_CreaRigoTNP(QString& Messaggio, TXParam_TotaliDocs& P);
  virtual bool SPAR_CreaRigoPNS(TXParam_TotaliDocs& P);
  virtual bool SPAR_LeggiAliquoteIva(QString& Messaggio, TXParam_TotaliDocs& P);
  virtual bool SPAR_AllineaTotImponibile(QString& Messaggio, TXParam_TotaliDocs& P);
  virtual bool SPAR_AllineaScadenze(QString& Messaggio, TXParam_TotaliDocs& P);
  virtual bool SPAR_CalcolaTotali(TXParam_TotaliDocs& P);
  virtual long double SPAR_CalcolaImportoNN(const TXParam_TotaliDocs& P);

  // --- helpers of the header reading
  // The header's TotaleManodopera before the header discounts (0 without the field).
  long double CalcolaTotaleManodopera(const TXParam_TotaliDocs& P) const;
  // The meal-voucher collections of a retail sale: the caller's figure when
  // it set one, else the sum of the sale's voucher rows.
  long double CalcolaTotaleBuoniPasto(const TXParam_TotaliDocs& P) const;

  // A buffer bound met: the text kept in vMessaggio, shown as information
  // (collected in collecting mode) and written to the events log.
  void SegnalaLimiteTotali(TLimiteTotali limite);

  // --- services of other modules, through the hooks
  bool IsCodiceSplitPayment(const TParamSplitPayment& p) const;
  DayNumber AssegnaDataCompetenzaVendite(DayNumber DataDocumento, DayNumber DataMovimento, int Anno, int Mese) const;
  DayNumber AssegnaDataCompetenzaAcquisti(int Anno, int Mese, int FlFatturaCEE, DayNumber DataDocumento,
                                          DayNumber DataDoc) const;
  void AgenteTipoSconti(const QString& IdAgente, int& FlScontoPag, int& FlScontiTesta, int& FlScontiRigo) const;
  QString GetRecapitoPA(const QString& IdContoTp, const QString& IdConto, DayNumber Data, int IdDestinazione) const;

  // --- the state of the computation in progress; stays readable until the
  // next one (the schedule services and the instalment writer read it)
  TKDati_TotaliDocs CDati;
  bool MovimentoInDivisa = false;
  QString ContoCRDef;
  QString ContoOmaggi;
  QString IvaOmaggi;
  QString ContoBolliVirtuali;
  std::array<long double, kMaxRateTotali + 1> VProvvImponibile{};
  std::array<long double, kMaxRateTotali + 1> VProvvImporto{};
  std::array<TKRigheCalc, kMaxRigheCalc + 1> VCalc{};
  std::array<QString, kMaxRateTotali + 2> VTTipi{};
  std::array<long double, kMaxRateTotali + 1> VTPerc{};
  QString RifDocumento;
  QString vMessaggio;
  bool FlGenProvvisoria = false;
  int FlTipoTotaliProForma = 0;  // 0 none, 1 fee-note totals, 2 invoice totals
  QString NomeTabellaTotali, NomeTabellaTotaliTmp, NomeRifTeste, NomeOnorari, NomeSpese, NomeAnticipazioni, NomeBollo,
      NomeTotRa, NomeDsRA, NomeCP, NomeDsCP, NomeDsIVA, NomeNettoPagare, ChiaveTotali, ChiaveTotaliIVA;
  long double Aliquota1 = 0;
  long double Aliquota2 = 0;
  QString IdIva1;
  QString IdIva2;
  long double ImponibileCPAssog = 0;
  long double ImportoCP = 0;
  long double ImponibileIva1 = 0;
  long double ImponibileIva2 = 0;
  long double ImportoIva1 = 0;
  long double ImportoIva2 = 0;
  int _FlScontoPag = 0;
  int _FlScontiTesta = 0;
  int _FlScontiRigo = 0;
  QString IdIvaRidottaRistr;
  QString IdIvaSpeseIncasso;
  QString IdIvaSpeseTrasporto;
  QString IdIvaSpeseImballo;
  QString IdIvaSpeseVarie;
  bool FlDocSoggettoBollo = false;

 protected:
  // The amount of the current row of DSR: net or gross, the packaging
  // contribution rows valued on their discounted quantity.
  long double CalcolaImportoRigo(const TXParam_TotaliDocs& P, bool Netto);
  // The value still to be fulfilled of the current order or offer row.
  long double CalcolaImportoResiduoRigo(const TXParam_TotaliDocs& P);
  // A VAT code of AliquoteIVA, read once per computation (null when missing).
  const totals::TVatCodeRow* CodiceIvaRighe(const QString& IdIva);
  // The taxable part of a VAT-inclusive amount at a rate, in the
  // accounting currency's decimals when the document is in another one.
  long double NettoScorporo(const TXParam_TotaliDocs& P, long double Importo, long double Aliquota) const;
  // The fixed accounts and VAT codes of the computation (its third step).
  void LeggiContiFissiTotali(const TXParam_TotaliDocs& P);
  // The fifteen pro-forma names by FlTipoTotaliProForma.
  void ImpostaNomiProForma();
  // The payment terms of a code into T, VTPerc, VTTipi and CDati.MaxRate;
  // false (with the defaults of a missing payment) when it is not found.
  bool LeggiTerminiPagamento(const QString& IdPagamento, totals::TTerminiPagamento& T);
  // The steps of the computation between the rows and the writing.
  bool CalcolaImportiDocumento(TXParam_TotaliDocs& P, bool Residuo, totals::TTerminiPagamento& T);
  void CalcolaIvaVoce(const TXParam_TotaliDocs& P, int i);
  bool AggiungiSpeseConIva(const TXParam_TotaliDocs& P);
  void ApplicaScontiTesta(const TXParam_TotaliDocs& P);
  void RipartisciSpese(const TXParam_TotaliDocs& P);
  void AllineaIvaFatturaElettronica(const TXParam_TotaliDocs& P);
  void CalcolaControvalori(const TXParam_TotaliDocs& P);
  void CalcolaRate(const TXParam_TotaliDocs& P, const totals::TTerminiPagamento& T);
  void ScriviRiepilogo(TXParam_TotaliDocs& P);
  // The entry of a VAT code, appended when missing (-1 at the bound).
  int VoceIva(const QString& IdIva);
  // A stored totals row of the document located in DSTotali by kind and
  // number (or, for Codice not null, by kind and code); false when missing.
  bool LeggiRigoTotali(const TXParam_TotaliDocs& P, const QString& TipoRecord, int Progressivo, TKRigoTotali& R,
                       const QString* Codice = nullptr);
  // The text of the last totals row ScriviRigoTotali refused.
  QString UltimoErroreRigo;
  QString TipoPagamentoRata(const QString& IdTipoMovimento);

 private:
  TXDatabase* database_ = nullptr;
  TXDatabase* databaseLocale_ = nullptr;
  std::map<QString, std::optional<totals::TVatCodeRow>> codiciIva_;
  // While ScriviTotali writes a client table: the document's stored rows,
  // read once, so that unchanged rows, absent rows and empty ranges cost no
  // statement of their own.
  friend class RigheTotaliLette;
  bool righeLette_ = false;
  std::map<std::pair<QString, int>, TKRigoTotali> righeTotali_;
  // Whether the client table of this writing takes the rows straight
  // through the statements below (a plain client table of the usual
  // columns, no handlers of its own).
  bool scritturaDiretta_ = false;
  // The insert, update, delete and purge of the last totals table written,
  // composed once and kept prepared on its connection.
  struct IstruzioniRighe;
  std::shared_ptr<IstruzioniRighe> istruzioni_;
  IstruzioniRighe* IstruzioniPer(TXClientTable& tabella, const QString& chiave, bool competenza);
  // The new rows of that table not yet written: they go in together, in
  // statements of many rows, before any other statement on the table and
  // at the end of the writing (a failed writing drops them, its caller
  // rolls back).
  struct InserimentiInAttesa {
    TXDatabase* db = nullptr;
    std::shared_ptr<IstruzioniRighe> istruzioni;
    QVariantList valori;  // the rows' values one after the other
    int righe = 0;
  };
  InserimentiInAttesa inAttesa_;
  bool ScriviRigheTotali(const TXParam_TotaliDocs& P, bool Residuo);
  void ScaricaInserimenti();
  bool ScaricaRigheInAttesa();
  void ScartaInserimenti();
  // A row write that failed: the reason kept for the caller and shown.
  void SegnalaErroreRigo(const QString& motivo);
};

// The class name the substitution knows the engine by.
inline constexpr const char* kDMICalcoloTotaliDocsClassName = "TDMICalcoloTotaliDocs";

// Makes sure the engine exists and runs its CalcolaTotali; answers its
// result: false means the totals are missing or partial and the caller rolls
// the document back. Exceptions reach the caller.
bool CalcolaTotaliDocs(TXParam_TotaliDocs& P, bool Residuo);
// Makes sure the engine exists and answers its ElencoScadenze.
int CalcolaScadenzeDocumento(TDataSet* DS, TXParam_TotaliDocs& P);
// The engine, made on first use (the registered subclass, else the class
// itself) with the application object as owner.
TDMICalcoloTotaliDocs* GetDMICalcoloTotaliDocs();
// Frees the engine when it exists, swallowing what its destruction raises;
// the end of the program does it, tests call it to start afresh.
void LiberaDMICalcoloTotaliDocs();
