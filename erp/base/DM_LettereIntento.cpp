/*
 * Works out how much of an account's declarations of intent is still free once invoices and, if
 * asked, pending delivery notes and orders are charged to them. The base rules are the way in:
 * they fill the parameters, have the register create and load the customer or supplier object,
 * then read its overall residual. That object takes its rows from the module and its amounts from
 * the rules, both reached through the global DMIBbas, which must therefore exist first. The
 * assignments stay in memory, in one list of declarations that the successive steps share and
 * update.
 */
#include "erp/base/DM_LettereIntento.h"

#include "erp/base/Amounts.h"
#include "erp/base/BaseHelpers.h"
#include "erp/base/VatTables.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/LettereIntentoSql.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/shell/KMessages.h"

using namespace sqlrows;

using basehelpers::ArrValore;

namespace {

TDMIBbas& Regole() {
  if (!DMIBbas) throw XException(QStringLiteral("Modulo delle regole di base non disponibile!"));
  return *DMIBbas;
}

// A missing module has to stop the simulation: an empty list of declarations would read as a
// residual of 0 and raise no warning.
TDMLettereIntento& ModuloLettere() {
  TDMLettereIntento* m = Regole().LettereIntento();
  if (!m) throw XException(QStringLiteral("Modulo delle lettere di intento non disponibile!"));
  return *m;
}

}  // namespace

void TParamSimulaLettIntento::Inizializza() { *this = TParamSimulaLettIntento{}; }

// ---------------------------------------------------------------------------
// Module

TDMLettereIntento::TDMLettereIntento(QObject* owner) : TXDataModule(owner) {
  setObjectName(QStringLiteral("DMLettereIntento"));
}

// The rules handed over at creation come before the global ones, so a module made for one rules
// object stays on its connection even if DMIBbas points elsewhere. The last step throws when there
// are no global rules.
TXDatabase& TDMLettereIntento::Database() const {
  if (database_) return *database_;
  if (regole_) return regole_->Database();
  return Regole().Database();
}

QList<SqlRow> TDMLettereIntento::CercaLettIntento(const QString& IdContoTp, const QString& IdConto, DayNumber DataDoc) {
  // Anno is taken from the same date as DataDoc: a document of 15 March 2024 passes 2024.
  return AllRows(Database(), lettereintento::SqlCercaLettIntento(),
                 {{QStringLiteral("IdContoTp"), TextParam(IdContoTp)},
                  {QStringLiteral("IdConto"), TextParam(IdConto)},
                  {QStringLiteral("DataDoc"), MidnightOf(DataDoc)},
                  {QStringLiteral("Anno"), dateFromDayNumber(DataDoc).year()}});
}

QList<SqlRow> TDMLettereIntento::LeggiDocumenti(TDocumentiPendenti quali, const QString& IdConto,
                                                const QString& IdEsenzione, DayNumber DataDa, DayNumber DataA) {
  // The four statements take the same parameters, so one list serves them all. A new enumerator
  // needs its own case here, or the text stays empty.
  QString sql;
  switch (quali) {
    case TDocumentiPendenti::DdtClienti: sql = lettereintento::SqlLeggiDdtC(); break;
    case TDocumentiPendenti::OrdiniClienti: sql = lettereintento::SqlLeggiOrdiniC(); break;
    case TDocumentiPendenti::DdtFornitori: sql = lettereintento::SqlLeggiDdtF(); break;
    case TDocumentiPendenti::OrdiniFornitori: sql = lettereintento::SqlLeggiOrdiniF(); break;
  }
  // An open bound is told by its flag being 1, not by the date: both dates are bound in any case,
  // a 0 bound as midnight of day 0.
  return AllRows(Database(), sql,
                 {{QStringLiteral("IdConto"), TextParam(IdConto)},
                  {QStringLiteral("IdEsenzione"), TextParam(IdEsenzione)},
                  {QStringLiteral("FlDataDaNulla"), DataDa == 0 ? 1 : 0},
                  {QStringLiteral("DataDa"), MidnightOf(DataDa)},
                  {QStringLiteral("FlDataANulla"), DataA == 0 ? 1 : 0},
                  {QStringLiteral("DataA"), MidnightOf(DataA)}});
}

TDMLettereIntento* CreaDMLettereIntento(TDMIBbas* regole) {
  TDMLettereIntento* module =
      XCreaDataModule<TDMLettereIntento>(QString::fromLatin1(kDMLettereIntentoClassName), nullptr);
  if (!module) {
    throw XException(QStringLiteral("La classe registrata per %1 non deriva da %1!")
                         .arg(QString::fromLatin1(kDMLettereIntentoClassName)));
  }
  module->SetRegole(regole);
  return module;
}

// ---------------------------------------------------------------------------
// Simulation objects

TLetteraIntentoDocumento::TLetteraIntentoDocumento(int ATipoDocumento, const SqlRow* r, long double AImporto)
    : FTipoDocumento(ATipoDocumento), FImportoDocumento(AImporto) {
  // With no row the identifying fields keep their zeros. FImportoAssegnato is not set here in
  // either case; the simulation fills it after the creation.
  if (!r) return;
  FKDocumento = r->Int(QStringLiteral("KDoc"));
  FAnno = r->Int(QStringLiteral("Anno"));
  FSerie = r->Int(QStringLiteral("Serie"));
  FNumero = r->Int(QStringLiteral("Numero"));
  FIdCausale = r->Text(QStringLiteral("IdCausale"));
  FDsCausale = r->Text(QStringLiteral("DsCausale"));
  FDataDocumento = r->Day(QStringLiteral("DataDocumento"));
}

// Copies only what the parameters hold. The account type, the document types and the data sets are
// set by the derived constructors, which is why the loading is a separate call made after
// construction.
TLettereIntentoBase::TLettereIntentoBase(const TParamSimulaLettIntento& p)
    : FIdConto(p.IdConto),
      FDataElaborazione(p.DataElab),
      FFLSimulaDdt(p.FLSimulaDdt),
      FDataDdtDa(p.DataDdtDa),
      FDataDdtA(p.DataDdtA),
      FFLSimulaOrdini(p.FLSimulaOrdini),
      FDataOrdiniDa(p.DataOrdiniDa),
      FDataOrdiniA(p.DataOrdiniA) {}

// Loads every declaration before simulating, because the share given to one depends on the
// residuals of the others. The list is not cleared first, so a second call on the same object
// would append the declarations again.
void TLettereIntentoBase::CaricaLettere() {
  TDMIBbas& regole = Regole();
  for (const SqlRow& row : ModuloLettere().CercaLettIntento(FIdContoTp, FIdConto, FDataElaborazione)) {
    std::unique_ptr<TLetteraIntento> l = LetteraIntentoRegister().FLetteraIntentoClass();
    l->FKLettera = row.Int(QStringLiteral("KLettera"));
    l->FAnno = row.Int(QStringLiteral("Anno"));
    l->FDataRevoca = row.Day(QStringLiteral("DataRevIntento"));
    // Customer declarations count documents from the protocol date, supplier ones from the date of
    // the letter.
    l->FDataIntento = row.Day(FIdContoTp == QLatin1String("CL") ? QStringLiteral("DataProtIntento")
                                                                : QStringLiteral("DataLettIntento"));
    l->FImporto = row.Amount(QStringLiteral("Importo"));
    l->FIdEsenzione = row.Text(QStringLiteral("IdEsenzione"));
    // The starting residual is net of invoices only: an amount of 10000 with 7500 invoiced starts
    // at 2500.
    l->FResiduo = ArrValore(l->FImporto - regole.CalcolaTotLettIntento(FTipoDocFattura, l->FKLettera, 0, FIdConto));
    FElencoLettere.push_back(std::move(l));
  }
  // Delivery notes go through all the declarations before the first order does, so orders can use
  // only what delivery notes have left.
  if (FFLSimulaDdt) {
    for (auto& l : FElencoLettere) SimulaDocumenti(*l, FTipoDocDdt, FDataSetDdt);
  }
  if (FFLSimulaOrdini) {
    for (auto& l : FElencoLettere) SimulaDocumenti(*l, FTipoDocOrdine, FDataSetOrdini);
  }
}

// Charges the pending documents of one type to one declaration, in the order the rows arrive,
// lowering its residual as it goes. A document too large for it is split, and the rest is found
// again when the next declaration is simulated.
void TLettereIntentoBase::SimulaDocumenti(TLetteraIntento& ALettera, int ATipoDocumento, TDocumentiPendenti ADataSet) {
  const bool ddt = ATipoDocumento == FTipoDocDdt;
  const DayNumber da = ddt ? FDataDdtDa : FDataOrdiniDa;
  const DayNumber a = ddt ? FDataDdtA : FDataOrdiniA;
  const QList<SqlRow> righe = ModuloLettere().LeggiDocumenti(ADataSet, FIdConto, ALettera.FIdEsenzione, da, a);
  TDMIBbas& regole = Regole();
  for (const SqlRow& row : righe) {
    const DayNumber data = row.Day(QStringLiteral("DataDocumento"));
    // A document counts only in the declaration's own year and from its start date to its
    // revocation date, both days included. A declaration with year 0 takes none.
    const bool conta = ALettera.FAnno != 0 && row.Int(QStringLiteral("Anno")) == ALettera.FAnno &&
                       data >= ALettera.FDataIntento && (ALettera.FDataRevoca == 0 || data <= ALettera.FDataRevoca);
    if (conta) {
      const int kDoc = row.Int(QStringLiteral("KDoc"));
      long double v = regole.CalcolaImportoIntento(ATipoDocumento, kDoc, nullptr, nullptr, true);
      // Takes off what other declarations already hold of this document, so that a split document
      // is not charged twice.
      if (v > 0) v -= ImportoAssegnatoAltreLettere(ALettera.FKLettera, ATipoDocumento, kDoc);
      if (v > 0) {
        // With residuals of 100 and 50, a document of 120 gives 100 to the first declaration and
        // the other 20 to the second, leaving 0 and 30. If the second had 0 instead, the first
        // would take all 120 and end at -20; that negative figure is how an excess shows in the
        // total.
        const long double r = ALettera.FResiduo;
        long double assegnato = v;
        // The last declaration with a residual takes the whole excess.
        if (r < v) assegnato = GetResiduoComplessivo() - r != 0 ? r : v;
        if (assegnato != 0) {
          // The row lives only as long as the list read above, so a registered factory must copy
          // what it needs and not keep the pointer.
          auto doc = LetteraIntentoRegister().FLetteraIntentoDocumentoClass(ATipoDocumento, &row, assegnato);
          doc->FImportoAssegnato = assegnato;
          ALettera.FElencoDoc.push_back(std::move(doc));
          ALettera.FResiduo = ArrValore(r - assegnato);
        }
      }
    }
    // A used-up declaration leaves the remaining documents to the others while these still have
    // room. When nothing is left overall the loop goes on, so that the excess keeps adding up.
    if (ALettera.FResiduo <= 0 && GetResiduoComplessivo() > 0) break;
  }
}

// Matches on type and key together, as a delivery note and an order may carry the same key number.
long double TLettereIntentoBase::ImportoAssegnatoAltreLettere(int AKLettera, int ATipoDocumento, int AKDocumento) {
  long double totale = 0;
  for (const auto& l : FElencoLettere) {
    if (l->FKLettera == AKLettera) continue;
    for (const auto& d : l->FElencoDoc) {
      if (d->FTipoDocumento == ATipoDocumento && d->FKDocumento == AKDocumento) totale += d->FImportoAssegnato;
    }
  }
  return ArrValore(totale);
}

// Goes below zero when the documents exceed the declarations; with no declarations at all it is 0.
long double TLettereIntentoBase::GetResiduoComplessivo() {
  long double totale = 0;
  for (const auto& l : FElencoLettere) totale += l->FResiduo;
  return ArrValore(totale);
}

// An unknown key also gives 0, so the result alone does not tell it from a used-up declaration.
long double TLettereIntentoBase::GetResiduoLettera(int AKLettera) {
  for (const auto& l : FElencoLettere) {
    if (l->FKLettera == AKLettera) return l->FResiduo;
  }
  return 0;
}

// These type numbers must agree with the cases in ControllaResiduoLettereSimulate.
TLettereIntentoClienti::TLettereIntentoClienti(const TParamSimulaLettIntento& p) : TLettereIntentoBase(p) {
  FIdContoTp = QStringLiteral("CL");
  FTipoDocFattura = 1;
  FTipoDocDdt = 0;
  FTipoDocOrdine = 2;
  FDataSetDdt = TDocumentiPendenti::DdtClienti;
  FDataSetOrdini = TDocumentiPendenti::OrdiniClienti;
}

TLettereIntentoFornitori::TLettereIntentoFornitori(const TParamSimulaLettIntento& p) : TLettereIntentoBase(p) {
  FIdContoTp = QStringLiteral("FO");
  FTipoDocFattura = 11;
  FTipoDocDdt = 10;
  FTipoDocOrdine = 12;
  FDataSetDdt = TDocumentiPendenti::DdtFornitori;
  FDataSetOrdini = TDocumentiPendenti::OrdiniFornitori;
}

TLetteraIntentoRegister::TLetteraIntentoRegister()
    : FLettereIntentoClientiClass([](const TParamSimulaLettIntento& p) -> std::unique_ptr<TLettereIntentoBase> {
        return std::make_unique<TLettereIntentoClienti>(p);
      }),
      FLettereIntentoFornitoriClass([](const TParamSimulaLettIntento& p) -> std::unique_ptr<TLettereIntentoBase> {
        return std::make_unique<TLettereIntentoFornitori>(p);
      }),
      FLetteraIntentoClass([] { return std::make_unique<TLetteraIntento>(); }),
      FLetteraIntentoDocumentoClass([](int tipo, const SqlRow* row, long double importo) {
        return std::make_unique<TLetteraIntentoDocumento>(tipo, row, importo);
      }) {}

std::unique_ptr<TLettereIntentoBase> TLetteraIntentoRegister::CreaLettereClienti(
    const TParamSimulaLettIntento& p) const {
  auto lettere = FLettereIntentoClientiClass(p);
  lettere->CaricaLettere();
  return lettere;
}

std::unique_ptr<TLettereIntentoBase> TLetteraIntentoRegister::CreaLettereFornitori(
    const TParamSimulaLettIntento& p) const {
  auto lettere = FLettereIntentoFornitoriClass(p);
  lettere->CaricaLettere();
  return lettere;
}

// Created at the first call, so a subclass can be registered even during static initialization. A
// replacement affects only the objects created after it.
TLetteraIntentoRegister& LetteraIntentoRegister() {
  static TLetteraIntentoRegister instance;
  return instance;
}

// ---------------------------------------------------------------------------
// The base rules' questions

long double TDMIBbas::SimulaResiduoLettere(bool FlCliente, const QString& IdConto, DayNumber Data) {
  // The lower bounds stay at 0, which means open: all pending documents up to Data are considered,
  // however old.
  TParamSimulaLettIntento p;
  p.Inizializza();
  p.IdConto = IdConto;
  p.DataElab = Data;
  p.DataDdtA = Data;
  p.DataOrdiniA = Data;
  const auto* bbas05 = ConfigStore().BBAS05();
  if (FlCliente) {
    p.FLSimulaDdt = bbas05->FlVerificaDdtCli();
    p.FLSimulaOrdini = bbas05->FlVerificaOrdiniCli();
    return LetteraIntentoRegister().CreaLettereClienti(p)->GetResiduoComplessivo();
  }
  p.FLSimulaDdt = bbas05->FlVerificaDdtFor();
  p.FLSimulaOrdini = bbas05->FlVerificaOrdiniFor();
  return LetteraIntentoRegister().CreaLettereFornitori(p)->GetResiduoComplessivo();
}

void TDMIBbas::ControllaResiduoLettereSimulate(int ATipoDocumento, const QString& AIdConto, DayNumber ADataDocumento) {
  const auto* bbas05 = ConfigStore().BBAS05();
  // The check applies only with multiple assignment switched on, and only to the document types
  // whose own verification flag is set; other types, such as invoices 1 and 11, leave through the
  // default.
  if (!bbas05->FlAssegnaMulti()) return;
  bool abilitato = false;
  switch (ATipoDocumento) {
    case 0: abilitato = bbas05->FlVerificaDdtCli(); break;
    case 2: abilitato = bbas05->FlVerificaOrdiniCli(); break;
    case 10: abilitato = bbas05->FlVerificaDdtFor(); break;
    case 12: abilitato = bbas05->FlVerificaOrdiniFor(); break;
    default: return;
  }
  if (!abilitato) return;
  const bool cliente = ATipoDocumento == 0 || ATipoDocumento == 2;
  TDMIBbas& regole = DMIBbas ? *DMIBbas : *this;
  // A residual of exactly 0 passes in silence. The method only warns: it hands no outcome back to
  // the caller.
  if (regole.SimulaResiduoLettere(cliente, AIdConto, ADataDocumento) < 0) {
    ConfermaConTasto(QStringLiteral("Attenzione il valore del documento eccede il totale delle lettere di intento "
                                    "disponibili"),
                     mtWarning, QLatin1Char('X'));
  }
}
