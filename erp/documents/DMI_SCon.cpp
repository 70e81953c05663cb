// TDMISCon: the module, its configuration reads and the smaller operations
// on contribution rows (links, fulfilment, clean-up, amounts).
#include "erp/documents/DMI_SCon.h"

#include <QWidget>
#include <algorithm>

#include "erp/base/Amounts.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/ModuleConnection.h"
#include "erp/base/RowValues.h"
#include "erp/base/SqlRowReader.h"
#include "erp/documents/BuiltRowsSupport.h"
#include "erp/documents/DocumentHelpers.h"
#include "erp/documents/DocumentRowAmounts.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/kIMainFN.h"

using namespace sqlrows;
using namespace builtrows;

// Decides whether a product, an account or a document falls under the CONAI contribution, reads
// the rates and exemptions behind it, and maintains contribution rows and their links. SQL
// statements go through Database(), which resolves the pointer stored by SetDatabase, and the same
// call binds the module's lookup tables. The decisions build on each other: CONAITestRigheNuove
// first asks CONAITestCliFor, which checks the account in the lookups of DMIBase, and then
// LeggiMateriali for the products of candidate rows. LeggiContributo finds a nation and leaves the
// rate to LeggiContributoNazione. The configuration reads let database exceptions reach the
// caller, while the operations with an ErrMsg parameter report failures through it.
TDMISCon* DMISCon = nullptr;

namespace {

using documenthelpers::Config;

// An account passes only if it is found in the lookup and its FlEsclusioneConai is 0. A null
// lookup or an unknown account therefore counts as not subject. The lookup is opened on first use
// and Locate moves its cursor, which other users of the same dataset will notice.
bool ContoAmmesso(TDataSet* lookup, const QString& conto) {
  if (!lookup) return false;
  if (!lookup->Active()) lookup->Open();
  return lookup->Locate(QStringLiteral("IdConto"), conto) &&
         InteroCampo(lookup, QStringLiteral("FlEsclusioneConai")) == 0;
}

}  // namespace

// The lookup tables are created with this module as owner and are not opened here, so code using
// them must open them first or rely on a helper that does.
TDMISCon::TDMISCon(QObject* owner) : TXDataModule(owner) {
  setObjectName(QStringLiteral("DMISCon"));
  SetNameRuntime(QStringLiteral("DMISCon"));
  auto lookup = [this](const char* name, const char* table) { return moduleconnection::Lookup(this, name, table); };
  lkCPTipiImballaggi = lookup("lkCPTipiImballaggi", "CPTipiImballaggi");
  lkCPMaterialiT = lookup("lkCPMaterialiT", "CPMaterialiT");
  lkCPMaterialiD = lookup("lkCPMaterialiD", "CPMaterialiD");
  lkCPArticoliConai = lookup("lkCPArticoliConai", "CPArticoliConai");
  lkCPEsenzioniConai = lookup("lkCPEsenzioniConai", "CPEsenzioniConai");
  // Comes last because BindDatasets receives the module, not single tables, so the lookups must
  // already exist when it runs. The null pointer leaves the choice of connection to
  // moduleconnection.
  SetDatabase(nullptr);
}

TDMISCon::~TDMISCon() {
  // The global is cleared only when it points to this instance, so destroying another instance
  // does not take away the one in use.
  if (DMISCon == this) DMISCon = nullptr;
}

// The stored pointer and the datasets change together, otherwise the lookups could read one
// company while the statements run on another. The connection is not owned: the destructor does
// not delete it.
void TDMISCon::SetDatabase(TXDatabase* db) {
  database_ = db;
  moduleconnection::BindDatasets(this, db);
}

TXDatabase& TDMISCon::Database() const { return moduleconnection::Resolve(database_); }

TDMISCon* CreaDMISCon(QObject* owner) {
  // Creation goes by class name, so a subclass registered under that name can be returned. A
  // second call replaces the global pointer without destroying the instance it pointed to.
  DMISCon = XCreaDataModule<TDMISCon>(QString::fromLatin1(kDMISConClassName), owner);
  return DMISCon;
}

// ---------------------------------------------------------------------------
// Configuration reads

QList<TDMISCon::Materiale> TDMISCon::LeggiMateriali(const QString& IdProdotto) {
  // The list is empty for an unknown product, for one whose FlGesConai is not 1, and for one
  // without links having FlUtilizzo 0, so callers can use emptiness as the test. A material
  // without a matching type is kept by the LEFT JOIN, while one missing from CPMaterialiD is
  // dropped. Equal shares are ordered by IdMateriale, which keeps the result repeatable.
  QList<Materiale> elenco;
  for (const auto& r :
       AllRows(Database(),
               QStringLiteral("SELECT M.IdMateriale, M.DsMateriale, M.IdIva, M.IdContoRicavoTp, M.IdContoRicavo, "
                              "M.IdTipoRicavo, M.IdContoCostoTp, M.IdContoCosto, M.IdTipoCosto, M.IdTipoMateriale, "
                              "AC.Percentuale, T.DsTipoMateriale, A.FlTipoImballaggio FROM CPArticoliConai AC "
                              "INNER JOIN CPMaterialiD M ON M.IdMateriale = AC.IdMateriale "
                              "INNER JOIN Articoli A ON A.IdProdotto = AC.IdProdotto "
                              "LEFT JOIN CPMaterialiT T ON T.IdTipoMateriale = M.IdTipoMateriale "
                              "WHERE AC.IdProdotto = :IdProdotto AND AC.FlUtilizzo = 0 AND A.FlGesConai = 1 "
                              "ORDER BY AC.Percentuale DESC, AC.IdMateriale"),
               {{QStringLiteral("IdProdotto"), TextParam(IdProdotto)}})) {
    Materiale m;
    m.IdMateriale = r.Text(QStringLiteral("IdMateriale"));
    m.DsMateriale = r.Text(QStringLiteral("DsMateriale"));
    m.IdIva = r.Text(QStringLiteral("IdIva"));
    m.IdContoRicavoTp = r.Text(QStringLiteral("IdContoRicavoTp"));
    m.IdContoRicavo = r.Text(QStringLiteral("IdContoRicavo"));
    m.IdTipoRicavo = r.Text(QStringLiteral("IdTipoRicavo"));
    m.IdContoCostoTp = r.Text(QStringLiteral("IdContoCostoTp"));
    m.IdContoCosto = r.Text(QStringLiteral("IdContoCosto"));
    m.IdTipoCosto = r.Text(QStringLiteral("IdTipoCosto"));
    m.IdTipoMateriale = r.Text(QStringLiteral("IdTipoMateriale"));
    m.DsTipoMateriale = r.Text(QStringLiteral("DsTipoMateriale"));
    m.Percentuale = r.Amount(QStringLiteral("Percentuale"));
    m.FlTipoImballaggio = r.Int(QStringLiteral("FlTipoImballaggio"));
    elenco << m;
  }
  return elenco;
}

// Both ends of the period are inclusive and compared with midnight of the document day. When
// periods overlap, the one ending first wins: with one rate for January to December and another
// for March to June, a document of 15 April takes the March to June rate.
long double TDMISCon::LeggiContributoNazione(const QString& IdNazione, const QString& IdDivisa,
                                             const QString& IdTipoMateriale, DayNumber DataDoc) {
  const auto r = FirstRow(Database(),
                          QStringLiteral("SELECT Contributo FROM CPContributiNazione WHERE IdNazione = :Nazione "
                                         "AND IdDivisa = :Divisa AND IdTipoMateriale = :Tipo AND DataInizio <= :DataA "
                                         "AND DataFine >= :DataB ORDER BY DataFine"),
                          {{QStringLiteral("Nazione"), TextParam(IdNazione)},
                           {QStringLiteral("Divisa"), TextParam(IdDivisa)},
                           {QStringLiteral("Tipo"), TextParam(IdTipoMateriale)},
                           {QStringLiteral("DataA"), MidnightOf(DataDoc)},
                           {QStringLiteral("DataB"), MidnightOf(DataDoc)}});
  // A missing rate and a rate stored as 0 give the same result, so the caller cannot tell them
  // apart.
  return r ? r->Amount(QStringLiteral("Contributo")) : 0;
}

long double TDMISCon::LeggiContributo(const QString& IdContoTp, const QString& IdConto, int IdDestinazione,
                                      const QString& IdDivisa, const QString& IdTipoMateriale, DayNumber DataDoc) {
  QString nazione;
  // A negative destination means there is none to look up; 0 is a valid key and is searched.
  if (IdDestinazione >= 0) {
    if (const auto d =
            FirstRow(Database(),
                     QStringLiteral("SELECT IdNazione FROM Destinazioni WHERE IdContoTp = :Tp AND IdConto = :Conto "
                                    "AND IdDestinazione = :Dest"),
                     {{QStringLiteral("Tp"), TextParam(IdContoTp)},
                      {QStringLiteral("Conto"), TextParam(IdConto)},
                      {QStringLiteral("Dest"), IdDestinazione}}))
      nazione = d->Text(QStringLiteral("IdNazione")).trimmed();
  }
  // Reached without a destination, with an unknown one, or with one whose nation is blank; the
  // nation of the account itself then applies.
  if (nazione.isEmpty()) {
    if (const auto c = FirstRow(
            Database(), QStringLiteral("SELECT IdNazione FROM PianoConti WHERE IdContoTp = :Tp AND IdConto = :Conto"),
            {{QStringLiteral("Tp"), TextParam(IdContoTp)}, {QStringLiteral("Conto"), TextParam(IdConto)}}))
      nazione = c->Text(QStringLiteral("IdNazione")).trimmed();
  }
  if (nazione.isEmpty()) return 0;
  return LeggiContributoNazione(nazione, IdDivisa, IdTipoMateriale, DataDoc);
}

// Returns false when no exemption is valid on the document day, and PercEsenzione then keeps the
// value the caller gave it. Rows with an empty IdTipoMateriale apply to every material type of the
// account.
bool TDMISCon::LeggiEsenzione(const QString& IdContoTp, const QString& IdConto, const QString& IdTipoMateriale,
                              DayNumber DataDoc, long double& PercEsenzione) {
  struct Esenzione {
    bool specifica;
    DayNumber fine;
    long double perc;
  };
  std::vector<Esenzione> valide;
  for (const auto& r : AllRows(Database(),
                               QStringLiteral("SELECT IdTipoMateriale, PercEsenzione, DataScadenza, GiorniProroga FROM "
                                              "CPEsenzioniConai WHERE IdContoTp = :Tp AND IdConto = :Conto AND "
                                              "( IdTipoMateriale = :Tipo OR IdTipoMateriale = '' )"),
                               {{QStringLiteral("Tp"), TextParam(IdContoTp)},
                                {QStringLiteral("Conto"), TextParam(IdConto)},
                                {QStringLiteral("Tipo"), TextParam(IdTipoMateriale)}})) {
    // Valid up to its expiry plus the days of extension.
    const DayNumber fine = r.Day(QStringLiteral("DataScadenza")) + r.Int(QStringLiteral("GiorniProroga"));
    // The last day counts as valid. With an expiry on day 100 and 30 days of extension, fine is
    // 130: a document of day 130 is exempt, one of day 131 is not.
    if (DataDoc > fine) continue;
    valide.push_back({!r.Text(QStringLiteral("IdTipoMateriale")).trimmed().isEmpty(), fine,
                      r.Amount(QStringLiteral("PercEsenzione"))});
  }
  if (valide.empty()) return false;
  // An exemption for the specific material type comes before a general one whatever their dates;
  // among equals the one ending first is used. With a general one ending on day 120 and specific
  // ones ending on days 200 and 150, the specific one of day 150 supplies the percentage.
  std::sort(valide.begin(), valide.end(), [](const Esenzione& a, const Esenzione& b) {
    if (a.specifica != b.specifica) return a.specifica;
    return a.fine < b.fine;
  });
  PercEsenzione = valide.front().perc;
  return true;
}

// The keys run from the most specific to the most general, and the first row found decides. A row
// whose flag is not 1 therefore switches the management off without the later keys being tried.
bool TDMISCon::GestioneAttiva(int TipoDoc, const QString& IdCausale) {
  const std::pair<int, QString> chiavi[] = {{TipoDoc, IdCausale}, {TipoDoc, QString()}, {-1, QString()}};
  for (const auto& [tipo, causale] : chiavi) {
    const auto r = FirstRow(Database(),
                            QStringLiteral("SELECT FlAttivaGestione FROM CPConfigCausali WHERE FlTipoDocumento = :Tipo "
                                           "AND COALESCE( IdCausale, '' ) = :Causale"),
                            {{QStringLiteral("Tipo"), tipo}, {QStringLiteral("Causale"), causale}});
    if (r) return r->Int(QStringLiteral("FlAttivaGestione")) == 1;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Small operations

bool TDMISCon::CONAITestArticolo(TDataSet* ADsArticoli, const QString& AIdProdotto) {
  // A given dataset takes precedence: its current record is read and AIdProdotto is ignored, so
  // the caller must have placed it on the right article.
  if (ADsArticoli) return InteroCampo(ADsArticoli, QStringLiteral("FlGesConai")) == 1;
  if (AIdProdotto.isEmpty()) return false;
  const auto r = FirstRow(Database(), QStringLiteral("SELECT FlGesConai FROM Articoli WHERE IdProdotto = :IdProdotto"),
                          {{QStringLiteral("IdProdotto"), TextParam(AIdProdotto)}});
  return r && r->Int(QStringLiteral("FlGesConai")) == 1;
}

bool TDMISCon::ValidaIdTipoMateriale(bool AccettaNullo, TXField* Campo) {
  return ControllaValoreObsoleto(lkCPMaterialiT, Campo, AccettaNullo, false, 0, QStringLiteral("IdTipoMateriale"));
}

bool TDMISCon::ValidaIdMateriale(bool AccettaNullo, TXField* Campo) {
  return ControllaValoreObsoleto(lkCPMaterialiD, Campo, AccettaNullo, false, 0, QStringLiteral("IdMateriale"));
}

bool TDMISCon::ValidaIdTipoImballaggio(bool AccettaNullo, TXField* Campo) {
  return ControllaValoreObsoleto(lkCPTipiImballaggi, Campo, AccettaNullo, false, 0,
                                 QStringLiteral("IdTipoImballaggio"));
}

bool TDMISCon::EsisteCPExportProgressivi(int Anno) {
  if (Anno <= 0) return false;
  return Database()
             .ScalarValue(QStringLiteral("SELECT COUNT(*) FROM CPExportProgressivi WHERE Anno = :Anno"),
                          {{QStringLiteral("Anno"), Anno}})
             .toInt() > 0;
}

// TipoAgg chooses which end of the link is renumbered: true the contribution row, false the
// product row. Finding no row with OldRigo is still a success. The scan moves the dataset's cursor
// and does not restore it.
bool TDMISCon::CONAIAggiornaRiferimenti(TDataSet* cdsCONAIDati, int OldRigo, int NewRigo, bool TipoAgg,
                                        QString& ErrMsg) {
  ErrMsg.clear();
  const QString campo = TipoAgg ? QStringLiteral("KRigoCONAI") : QStringLiteral("KRigoDoc");
  auto annulla = [&](const QString& testo) {
    // Only the row still open in edit is undone. Rows posted earlier in the loop keep NewRigo, so
    // after a failure the caller must treat the dataset as partly renumbered.
    if (cdsCONAIDati->State() == dsEdit) cdsCONAIDati->Cancel();
    ErrMsg = testo;
  };
  return EsitoRegola(annulla, [&] {
    for (cdsCONAIDati->First(); !cdsCONAIDati->Eof(); cdsCONAIDati->Next()) {
      if (InteroCampo(cdsCONAIDati, campo) != OldRigo) continue;
      cdsCONAIDati->Edit();
      cdsCONAIDati->FieldByName(campo)->SetAsInteger(NewRigo);
      cdsCONAIDati->Post();
    }
    return true;
  });
}

int TDMISCon::CONAIAggiornaRighe(int TipoDoc, int KRigo, const QString& CampoStato, int ValoreStato, QString& ErrMsg,
                                 long double QtaSpe, long double ImpSpe, long double CValSpe, long double QtaSal) {
  ErrMsg.clear();
  try {
    if (!Config().GetSCON01()->FlGesConai()) return 0;
    return AggiornaRigheCollegate(Database(), QStringLiteral("CPConaiDatiDoc"), QStringLiteral("KRigoCONAI"), TipoDoc,
                                  KRigo, CampoStato, ValoreStato, QtaSpe, ImpSpe, CValSpe, QtaSal);
  } catch (const EAbort&) {
    // EAbort is passed on before the general handler can see it, so an abort is not turned into -1
    // with a message.
    throw;
  } catch (const std::exception& e) {
    ErrMsg = MessaggioDi(e);
    return -1;
  }
}

// Links whose KRigoDoc is -1 are kept even when their contribution row does not exist. A result of
// 0 can mean either that the management is off or that nothing had to be deleted.
int TDMISCon::CONAIPulisciRifDoc(int TipoDoc, QString& ErrMsg) {
  ErrMsg.clear();
  try {
    if (!Config().GetSCON01()->FlGesConai()) return 0;
    TabellaTipo t;
    // Table and key names cannot be bound as parameters, so they come from TabellaPerTipo and are
    // joined into the statement. A type it does not know must stop here, before a DELETE is built
    // without a table.
    if (!TabellaPerTipo(TipoDoc, t)) throw XException(QStringLiteral("Tipo documento %1 non valido").arg(TipoDoc));
    QSqlQuery q = Database().ExecSQL(QStringLiteral("DELETE FROM CPConaiDatiDoc WHERE FlTipoDocumento = :Tipo AND "
                                                    "KRigoDoc <> -1 AND NOT EXISTS ( SELECT 1 FROM ") +
                                         t.tabella + QStringLiteral(" R WHERE R.") + t.chiaveRigo +
                                         QStringLiteral(" = CPConaiDatiDoc.KRigoCONAI )"),
                                     {{QStringLiteral("Tipo"), TipoDoc}});
    return q.numRowsAffected();
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception& e) {
    ErrMsg = MessaggioDi(e);
    return -1;
  }
}

// Three conditions must hold together: the general switch, the switch for the kind of document,
// and an account that ContoAmmesso accepts. Without DMIBase both lookups are null and the answer
// is false, as it is for types not listed.
bool TDMISCon::CONAITestCliFor(int TipoDoc, TDataSet* tTestaDoc) {
  const auto* s = Config().GetSCON01();
  if (!s->FlGesConai()) return false;
  TDataSet* clienti = DMIBase ? DMIBase->lkClienti : nullptr;
  TDataSet* fornitori = DMIBase ? DMIBase->lkFornitori : nullptr;
  const QString tp = TestoCampo(tTestaDoc, QStringLiteral("IdClienteTp"));
  const QString cliente = TestoCampo(tTestaDoc, QStringLiteral("IdCliente"));
  const QString fornitore = TestoCampo(tTestaDoc, QStringLiteral("IdFornitore"));
  switch (TipoDoc) {
    case 0:
      // For type 0 the account in IdCliente may be a supplier: when IdClienteTp is FO it is
      // searched among the suppliers, otherwise among the customers.
      return s->FlGesConaiSVEN() &&
             (tp.compare(QLatin1String("FO"), Qt::CaseInsensitive) == 0 ? ContoAmmesso(fornitori, cliente)
                                                                        : ContoAmmesso(clienti, cliente));
    case 1: return s->FlGesConaiSVEN() && ContoAmmesso(clienti, cliente);
    case 2: return s->FlGesConaiSORC() && ContoAmmesso(clienti, cliente);
    case 4:
      // An offer can be addressed to an account that is not of type CL; such an account is refused
      // before the customer lookup is searched.
      return s->FlGesConaiSOFC() && tp.compare(QLatin1String("CL"), Qt::CaseInsensitive) == 0 &&
             ContoAmmesso(clienti, cliente);
    case 6: return s->FlGesConaiSVED() && ContoAmmesso(clienti, cliente);
    case 10:
    case 11: return s->FlGesConaiSACQ() && ContoAmmesso(fornitori, fornitore);
    case 12: return s->FlGesConaiSORF() && ContoAmmesso(fornitori, fornitore);
    case 13: return s->FlGesConaiSAFT() && ContoAmmesso(fornitori, fornitore);
    case 21: return s->FlGesConaiSCLV() && ContoAmmesso(fornitori, fornitore);
    default: return false;
  }
}

bool TDMISCon::CONAITestRigheNuove(int TipoDoc, TDataSet* tTestaDoc, TDataSet* tRigheDoc) {
  const auto* s = Config().GetSCON01();
  if (!s->FlGesConai() || !CONAITestCliFor(TipoDoc, tTestaDoc)) return false;
  RiapriDataSet(tRigheDoc);
  bool risposta = false;
  for (tRigheDoc->First(); !tRigheDoc->Eof(); tRigheDoc->Next()) {
    const int tipoRigo = InteroCampo(tRigheDoc, QStringLiteral("TipoRigo"));
    // Contribution rows are skipped so that only product rows are examined for materials.
    if (tipoRigo == s->TipoRigoConai() || tipoRigo == s->TipoRigoConaiSA()) continue;
    // Stato is tested first, so the query in LeggiMateriali runs only for rows in state 2. The
    // first match ends the scan and leaves the cursor on that row.
    if (InteroCampo(tRigheDoc, QStringLiteral("Stato")) == 2 &&
        !LeggiMateriali(TestoCampo(tRigheDoc, QStringLiteral("IdProdotto"))).isEmpty())
      return true;
    risposta = false;
  }
  return risposta;
}

// Writes to the current row of TRighe without calling Edit or Post, so the caller must have the
// row in an editable state and post it afterwards.
void TDMISCon::CONAISistemaRigheDoc(TDataSet* TRighe, TDataSet* TTesta, int TipoDocumento) {
  auto numero = [](TDataSet* ds, const char* campo) {
    // A field that is absent or null reads as 0, which lets the same code serve documents whose
    // tables lack some of the discounts.
    const TXField* f = ds->FindField(QLatin1StringView(campo));
    return !f || f->IsNull() ? 0.0L : f->AsFloat();
  };
  // The amounts are recalculated only when the row has a first discount; otherwise they stay as
  // they are, apart from the copy at the end.
  if (ConfrontaValori(6, numero(TRighe, "Sconto1"), 0) != 0) {
    const bool ordinato = TipoDocumento == 2 || TipoDocumento == 4 || TipoDocumento == 12 || TipoDocumento == 14 ||
                          TipoDocumento == 22 || TipoDocumento == 101;
    const long double q = numero(TRighe, ordinato ? "QuantitaOrd" : "Quantita");
    TKRigoDoc r;
    // The row discount is applied to the quantity, not to the price, with FlTipoSconti as its
    // factor. For a quantity of 100 and a discount of 10, a factor of -1 gives 90 and a factor of
    // 1 gives 110, before rounding to the quantity decimals.
    r.Quantita = ArrotondaValore(FormatiApplicazione().GetDecimali(fnQuantita),
                                 q + q * Config().GetBBAS01()->FlTipoSconti() * numero(TRighe, "Sconto1") / 100);
    r.Prezzo = numero(TRighe, "Prezzo");
    r.Sconto1T = numero(TTesta, "Sconto1");
    r.Sconto2T = numero(TTesta, "Sconto2");
    r.Sconto3T = numero(TTesta, "Sconto3");
    r.Sconto4T = numero(TTesta, "Sconto4");
    r.Sconto5T = numero(TTesta, "Sconto5");
    r.ScontoPag = numero(TTesta, "ScontoPagamento");
    r.IdDivisa = TestoCampo(TTesta, QStringLiteral("IdDivisa"));
    r.Cambio = numero(TTesta, "Cambio");
    r.Data = FieldDay(TTesta, QStringLiteral("DataDocumento"));
    r.FlTipoDocumento = TipoDocumento;
    r.KTesta = -1;
    r.KRigo = -1;
    r.IdProdotto = TestoCampo(TRighe, QStringLiteral("IdProdotto"));
    r.DecPrezzo = -1;
    r.DecValore = -1;
    r.lkDivise = DMIBase ? DMIBase->lkDivise : nullptr;
    // The flat price flag is read only for types 0, 1 and 2; the other types are calculated as not
    // flat.
    const bool forfait =
        TipoDocumento >= 0 && TipoDocumento <= 2 && InteroCampo(TRighe, QStringLiteral("FlPrezzoForf")) == 1;
    const XContestoValoriRigo ctx = ContestoValoriRigoDitta();
    // The order matters: the position plus one is the mode passed to CalcolaValoreRigoDoc, so mode
    // 1 fills ImportoLordo and mode 6 fills ControvaloreNN.
    const char* campi[6] = {"ImportoLordo",  "ImportoNetto",  "ImportoNN",
                            "ControvaloreL", "ControvaloreN", "ControvaloreNN"};
    for (int modo = 1; modo <= 6; ++modo)
      TRighe->FieldByName(QLatin1StringView(campi[modo - 1]))
          ->SetAsFloat(CalcolaValoreRigoDoc(ctx, r, modo, forfait, QString(), false, false, false, false));
  }
  // Must follow the calculation, because with FlGesScT off it replaces the results of modes 3 and
  // 6 with the net values. It also runs for rows without a discount.
  if (!Config().GetSCON01()->FlGesScT()) {
    TRighe->FieldByName(QStringLiteral("ImportoNN"))->SetAsFloat(numero(TRighe, "ImportoNetto"));
    TRighe->FieldByName(QStringLiteral("ControvaloreNN"))->SetAsFloat(numero(TRighe, "ControvaloreN"));
  }
}

void TDMISCon::AbilitaBtnCONAIDoc(bool AFlGestioneCONAI, QWidget* AButtonCONAI, TDataSet* ADsArticoli,
                                  const QString& AIdProdotto) {
  if (!AButtonCONAI) return;
  // This application hides the button whatever AFlGestioneCONAI says, so the check has to come
  // before the flag is used.
  if (IDatiINI() && IDatiINI()->IdApplicazione == 3) {
    AButtonCONAI->setVisible(false);
    return;
  }
  AButtonCONAI->setVisible(AFlGestioneCONAI);
  // The article is tested only when the button is shown, which avoids a needless query; a hidden
  // button keeps its previous enabled state.
  if (AFlGestioneCONAI) AButtonCONAI->setEnabled(CONAITestArticolo(ADsArticoli, AIdProdotto));
}
