/*
 * Handles the public contract references and the vehicles quoted on documents: it builds the
 * CUP/CIG text of a reference, proposes driver and plate for a sales document, and decides whether
 * a reference may be used on a given document. References are read into a Riferimento with trimmed
 * texts, which the text and the check then work from. Each rule first looks at its configuration
 * switch and does nothing when that is off. CheckRiferimento refuses with a warning and false,
 * while a reference that is suspended, closed or not yet open only brings a note.
 */
#include "erp/base/DMI_BNam.h"

#include <cmath>

#include "erp/base/BaseHelpers.h"
#include "erp/base/ModuleConnection.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/VatTables.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"

using namespace sqlrows;

TDMIBNam* DMIBNam = nullptr;

using basehelpers::Avviso;
using basehelpers::Nota;

namespace {

// The fields of a reference, from a dataset's record or a row read.
struct Riferimento {
  // Chooses the codes shown by CreaRiferimentoCommessa: 0 the CUP, 1 the CIG, 2 both; another
  // value gives an empty text.
  int FlTipoRif = 0;
  QString CodiceCUP, CodiceCIG, IdContoTp, IdConto;
  int IdDestinazione = 0;
  // 0 is tested against the opening date, 1 against the closing date, and 2 is suspended whatever
  // the dates.
  int FlStato = 0;
  DayNumber DataApertura = 0, DataChiusura = 0;
};

// Texts are trimmed here because later steps use isEmpty to decide whether a code is present, and
// a padded column would count as filled.
Riferimento DaRiga(const SqlRow& r) {
  Riferimento x;
  x.FlTipoRif = r.Int(QStringLiteral("FlTipoRif"));
  x.CodiceCUP = r.Text(QStringLiteral("CodiceCUP")).trimmed();
  x.CodiceCIG = r.Text(QStringLiteral("CodiceCIG")).trimmed();
  x.IdContoTp = r.Text(QStringLiteral("IdContoTp")).trimmed();
  x.IdConto = r.Text(QStringLiteral("IdConto")).trimmed();
  x.IdDestinazione = r.Int(QStringLiteral("IdDestinazione"));
  x.FlStato = r.Int(QStringLiteral("FlStato"));
  x.DataApertura = r.Day(QStringLiteral("DataApertura"));
  x.DataChiusura = r.Day(QStringLiteral("DataChiusura"));
  return x;
}

// Takes just the three fields needed for the CUP/CIG text. Account, destination, state and dates
// keep their defaults, so the result must not be used for the checks of CheckRiferimento.
Riferimento DaDataset(TDataSet* ds) {
  Riferimento x;
  x.FlTipoRif = InteroCampo(ds, "FlTipoRif");
  x.CodiceCUP = TestoCampo(ds, "CodiceCUP").trimmed();
  x.CodiceCIG = TestoCampo(ds, "CodiceCIG").trimmed();
  return x;
}

std::optional<Riferimento> LeggiRiferimento(TXDatabase& db, const QString& id) {
  const auto row = FirstRow(db, QStringLiteral("SELECT * FROM NAMRiferimenti WHERE IdRiferimento = :R"),
                            {{QStringLiteral("R"), TextParam(id)}});
  if (!row) return std::nullopt;
  return DaRiga(*row);
}

// Padding and case do not count: "cl " equals "CL". Two empty texts are equal as well.
bool Uguale(const QString& a, const QString& b) { return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0; }

// The switch of a document type; false: the type does not check references.
bool GestioneTipo(int tipoDoc) {
  // Types sharing a return share one switch. 799 and 899 follow the general switch of BBAS00, the
  // others their own in BNAM01. A type not listed gives false, so CheckRiferimento accepts any
  // reference on it; a new document type must be added here to be checked.
  TXZT4Config& store = ConfigStore();
  const TXZT4ConfigBNAM01* nam = store.GetBNAM01();
  switch (tipoDoc) {
    case 0:
    case 1: return nam->FlGesNAMSVEN();
    case 2: return nam->FlGesNAMSORC();
    case 4: return nam->FlGesNAMSOFC();
    case 10:
    case 11: return nam->FlGesNAMSACQ();
    case 12: return nam->FlGesNAMSORF();
    case 13: return nam->FlGesNAMSAFT();
    case 101:
    case 102: return nam->FlGesNAMSPAR();
    case 799:
    case 899: return store.GetBBAS00()->FlGesNAM();
    default: return false;
  }
}

// Drops the time of day, so that comparisons go by whole days and a document made at noon on the
// closing day is not taken as later than it.
long long GiornoIntero(DayNumber d) { return static_cast<long long>(std::floor(d)); }

}  // namespace

TDMIBNam::TDMIBNam(QObject* owner) : TXDataModule(owner) {
  setObjectName(QStringLiteral("DMIBNam"));
  SetNameRuntime(QStringLiteral("DMIBNam"));
  lkNAMAutomezzi = moduleconnection::Lookup(this, "lkNAMAutomezzi", "NAMAutomezzi");
  lkNAMRiferimenti = moduleconnection::Lookup(this, "lkNAMRiferimenti", "NAMRiferimenti");
  SetDatabase(nullptr);
}

TDMIBNam::~TDMIBNam() {
  // Clears the global only if it still points here, so a newer instance stays reachable.
  if (DMIBNam == this) DMIBNam = nullptr;
}

void TDMIBNam::SetDatabase(TXDatabase* db) {
  database_ = db;
  moduleconnection::BindDatasets(this, db);
}

TXDatabase& TDMIBNam::Database() const { return moduleconnection::Resolve(database_); }

TDMIBNam* CreaDMIBNam(QObject* owner) {
  DMIBNam = XCreaDataModule<TDMIBNam>(QString::fromLatin1(kDMIBNamClassName), owner);
  return DMIBNam;
}

// ---------------------------------------------------------------------------

QString TDMIBNam::CreaRiferimentoCommessa(const QString& IdRiferimento, TDataSet* dsTabRiferimenti) {
  if (!ConfigStore().GetBBAS00()->FlGesNAM()) return {};
  Riferimento r;
  // With a dataset its current record is used and IdRiferimento is ignored, with no read of the
  // table. Without one, an unknown reference gives an empty text.
  if (dsTabRiferimenti) {
    r = DaDataset(dsTabRiferimenti);
  } else {
    const auto letto = LeggiRiferimento(Database(), IdRiferimento);
    if (!letto) return {};
    r = *letto;
  }
  const QString cup = r.CodiceCUP.isEmpty() ? QString() : QStringLiteral("CUP: ") + r.CodiceCUP;
  const QString cig = r.CodiceCIG.isEmpty() ? QString() : QStringLiteral("CIG: ") + r.CodiceCIG;
  switch (r.FlTipoRif) {
    case 0: return cup;
    case 1: return cig;
    // CUP "A1" and CIG "B2" give "CUP: A1 CIG: B2"; with no CUP the CIG part stands alone, without
    // a leading space.
    case 2: return cup.isEmpty() ? cig : cup + QLatin1Char(' ') + cig;
    default: return {};
  }
}

void TDMIBNam::ProponiDatiAutomezzoDoc(TDataSet* tTesta) {
  // The fields are assigned below, which needs a record in edit or insert; in other states the
  // call does nothing.
  if (!tTesta || (tTesta->State() != dsEdit && tTesta->State() != dsInsert)) return;
  if (!ConfigStore().GetBNAM01()->FlGesNAMSVEN()) return;
  TXField* nominativo = tTesta->FieldByName(QStringLiteral("NAMNominativo"));
  TXField* targa = tTesta->FieldByName(QStringLiteral("NAMTarga"));
  // Emptied before the search, so that a vehicle proposed for an earlier customer or carrier does
  // not remain when nothing matches now. Values typed by hand are replaced too.
  nominativo->SetAsString(QString());
  targa->SetAsString(QString());

  TXDatabase& db = Database();
  QVariantMap params{{QStringLiteral("TP"), TextParam(TestoCampo(tTesta, "IdClienteTp"))},
                     {QStringLiteral("C"), TextParam(TestoCampo(tTesta, "IdCliente"))}};
  // An OR chain that may grow below. The statement encloses it in brackets after FlUtilizzo = 0;
  // without them that filter would bind to the first alternative alone.
  QString condizione = QStringLiteral("( FlTipo = 0 ) OR ( FlTipo = 1 AND IdContoTp = :TP AND IdConto = :C ) ");

  // A carrier's vehicle only when the transport goes by carrier (or its kind is unknown).
  const auto trasporto =
      FirstRow(db, QStringLiteral("SELECT FlSpedizione FROM TipiTrasporto WHERE IdTipoTrasporto = :T"),
               {{QStringLiteral("T"), TextParam(TestoCampo(tTesta, "IdTipoTrasporto"))}});
  if (!trasporto || trasporto->Int(QStringLiteral("FlSpedizione")) != 0) {
    // The second carrier counts only when the first is blank; with neither, the carrier
    // alternative is left out.
    QString vettore = TestoCampo(tTesta, "IdSpedizione1").trimmed();
    if (vettore.isEmpty()) vettore = TestoCampo(tTesta, "IdSpedizione2").trimmed();
    if (!vettore.isEmpty()) {
      condizione += QStringLiteral(" OR ( FlTipo = 2 AND IdSpedizioniere = :S )");
      // Added together with the condition that names it, so the parameters always match the
      // markers in the statement.
      params.insert(QStringLiteral("S"), vettore);
    }
  }
  // The order makes the choice, since one row is kept: a carrier's vehicle (FlTipo 2) comes before
  // the customer's (1) and that before the general ones (0). FlPreferenziale decides only within a
  // kind, so a preferred vehicle of kind 0 still loses to an ordinary one of kind 1. IdAutomezzo
  // comes last to settle ties.
  const QString sql = db.Dialect().ApplyRowLimit(
      QStringLiteral("SELECT Nominativo, Targa\nFROM NAMAutomezzi WHERE FlUtilizzo = 0 AND ( ") + condizione +
          QStringLiteral(
              " )\nORDER BY FlTipo DESC, FlPreferenziale DESC, IdSpedizioniere, IdContoTp, IdConto, IdAutomezzo"),
      1);
  const auto values = FirstRowValues(db, sql, params);
  if (!values) return;
  // Values are taken by position, so 0 and 1 must follow the column order of the SELECT.
  nominativo->SetAsString(TextOf(values->value(0)));
  targa->SetAsString(TextOf(values->value(1)));
}

bool TDMIBNam::CheckRiferimento(int TipoDoc, const QString& IdRiferimento, TDataSet* tTabella) {
  // No reference, or a type whose switch is off, is accepted before anything is read from the
  // document.
  if (IdRiferimento.isEmpty()) return true;
  if (!GestioneTipo(TipoDoc)) return true;

  const DayNumber data = FieldDay(tTabella, QStringLiteral("DataDocumento"));
  const int destinazione = InteroCampo(tTabella, "IdDestinazione");
  QString contoTp, conto, parolaConto, parolaDest;
  const bool fornitore = (TipoDoc >= 10 && TipoDoc <= 13) || TipoDoc == 899;
  // Tested before the supplier case because 899 is on the supplier side too, yet like 799 it holds
  // its account in IdContoTp and IdConto.
  if (TipoDoc == 799 || TipoDoc == 899) {
    contoTp = TestoCampo(tTabella, "IdContoTp");
    conto = TestoCampo(tTabella, "IdConto");
  } else if (fornitore) {
    contoTp = TestoCampo(tTabella, "IdFornitoreTp");
    conto = TestoCampo(tTabella, "IdFornitore");
  } else {
    contoTp = TestoCampo(tTabella, "IdClienteTp");
    conto = TestoCampo(tTabella, "IdCliente");
  }
  parolaConto = fornitore ? QStringLiteral("fornitore") : QStringLiteral("cliente");
  parolaDest = fornitore ? QStringLiteral("provenienza") : QStringLiteral("destinazione");

  TXDatabase& db = Database();
  const auto letto = LeggiRiferimento(db, IdRiferimento);
  if (!letto) {
    Avviso(QStringLiteral("Riferimento commessa pubblica <%1> non esistente").arg(IdRiferimento));
    return false;
  }
  const Riferimento& r = *letto;
  // An account type of "NN" ties the reference to no one: both the account and the destination
  // checks are passed over.
  const bool generico = Uguale(r.IdContoTp, QStringLiteral("NN"));
  // A customer's reference may be quoted on a purchase without further checks.
  const bool diCliente = fornitore && Uguale(r.IdContoTp, QStringLiteral("CL"));

  if (!diCliente) {
    // Account type and code must both match, as the same code may exist under another type.
    if (!generico && !(Uguale(r.IdContoTp, contoTp) && Uguale(r.IdConto, conto))) {
      Avviso(QStringLiteral("Riferimento commessa pubblica <%1> non valido per %2").arg(IdRiferimento, parolaConto));
      return false;
    }
    bool controllaDest = TipoDoc != 799 && TipoDoc != 899;
    // For types 1 and 102 the destination is checked only when the document's causale has
    // FlRichiediDestDiversa 1; a causale that is not found means no check.
    if (controllaDest && (TipoDoc == 1 || TipoDoc == 102)) {
      const auto causale =
          FirstRow(db, QStringLiteral("SELECT FlRichiediDestDiversa FROM CausaliFattCli WHERE IdCausale = :C"),
                   {{QStringLiteral("C"), TextParam(TestoCampo(tTabella, "IdCausale"))}});
      controllaDest = causale && causale->Int(QStringLiteral("FlRichiediDestDiversa")) == 1;
    }
    if (controllaDest && !generico) {
      const bool destBase = ConfigStore().GetBNAM01()->FlUtilizzaDestBase();
      // With FlUtilizzaDestBase on, a reference with destination 0 is valid for any destination,
      // say 5; with it off, 0 fits only a document whose destination is 0. A reference with
      // destination 3 needs 3 in both cases.
      const bool valida = (destBase && r.IdDestinazione == 0) || r.IdDestinazione == destinazione;
      if (!valida) {
        Avviso(QStringLiteral("Riferimento commessa pubblica <%1> non valido per %2").arg(IdRiferimento, parolaDest));
        return false;
      }
    }
  }

  // Reached by "NN" and customer references too, and none of these notes blocks the document. The
  // limit days are inside the period: a reference closed on 10 March brings no note on a document
  // of that day, but does on one of 11 March.
  if (r.FlStato == 2)
    Nota(QStringLiteral("Attenzione riferimento commessa pubblica <%1> sospeso").arg(IdRiferimento));
  else if (r.FlStato == 1 && GiornoIntero(r.DataChiusura) < GiornoIntero(data))
    Nota(QStringLiteral("Attenzione riferimento commessa pubblica <%1> chiuso").arg(IdRiferimento));
  else if (r.FlStato == 0 && GiornoIntero(r.DataApertura) > GiornoIntero(data))
    Nota(QStringLiteral("Attenzione riferimento commessa pubblica <%1> non ancora aperto").arg(IdRiferimento));
  return true;
}
