/*
 * Keeps the numbers and dates of commercial documents in step with the last ones registered. For
 * numbering, LocalizzaProtocollo locks, re-reads and finds the ProtDocumenti row of a type, year
 * and series; GetProtocolloDoc then suggests the next number and SetProtocolloDoc records it or
 * gives it back. Both work through the caller's dataset and issue no commit themselves, so the
 * caller's transaction has to span the two calls. CheckDataDDTFAT writes nothing: it compares a
 * document's date with ProtDocumenti for delivery notes and with ProtIva for invoices and fee
 * notes. CreaDMISBas has to run before the subcontracting rules call their two hooks, which lead
 * back to the global module.
 */
#include "erp/documents/DMI_SBas.h"

#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/ModuleConnection.h"
#include "erp/base/SqlRowReader.h"
#include "erp/documents/DocumentHelpers.h"
#include "erp/documents/DocumentMessages.h"
#include "erp/documents/ProtocolRowLock.h"
#include "erp/stock/DMI_SClv.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"

using namespace sqlrows;

TDMISBas* DMISBas = nullptr;

namespace {

using documenthelpers::Config;

const QString kProtDocumenti = QStringLiteral("ProtDocumenti");
// The same three key columns as in kCampiProtDocumenti, as a list for the row lock and as one
// string for Locate. Values are passed by position as type, year, series, so a change of order
// must be made in both constants and in every call.
const QStringList kChiaveProtDocumenti{QStringLiteral("FlTipoDocumento"), QStringLiteral("Anno"),
                                       QStringLiteral("Serie")};
const QString kCampiProtDocumenti = QStringLiteral("FlTipoDocumento;Anno;Serie");

// The VAT protocols of a series from a year on, newest year first.
const char kSqlProtIva[] =
    "SELECT Anno, Serie, DataUltFatturaV, DataUltFatturaS, DataUltFatturaCR FROM ProtIva "
    "WHERE Anno BETWEEN :AnnoDa AND :AnnoA AND Serie = :Serie ORDER BY Anno DESC";

// Refreshes the caller's dataset and places it on the protocol row.
bool LocalizzaProtocollo(TDataSet* tabella, int tipoDoc, int anno, int serie) {
  // Raised before anything is locked. Both numbering methods call this inside their try block, so
  // a null dataset ends there as a warning and a failure result.
  if (!tabella) throw XException(QStringLiteral("Tabella dei protocolli documento non assegnata"));
  // Locked before it is read: a second session waits here for our commit.
  BloccaRigaProtocollo(tabella, kProtDocumenti, kChiaveProtDocumenti, {tipoDoc, anno, serie});
  // Has to follow the lock: rows fetched earlier could still hold the Progressivo from before
  // another session's commit, and the same number would be handed out twice.
  RiapriDataSet(tabella);
  return tabella->Locate(kCampiProtDocumenti, QVariantList{tipoDoc, anno, serie});
}

TXField* Campo(TDataSet* ds, const char* name) { return ds->FieldByName(QLatin1StringView(name)); }

}  // namespace

QString TestoData(DayNumber giorno) {
  QString testo;
  FormattaDataTipo(8, testo, giorno);
  return testo;
}

QString TabellaTesteProtocollo(int TipoDoc) {
  // SetProtocolloDoc pastes the result into its SQL text, so names come only from this fixed list.
  // An empty result makes it refuse to release a number.
  switch (TipoDoc) {
    case 0: return QStringLiteral("BolleCliTeste");
    case 2: return QStringLiteral("OrdiniCliTeste");
    case 3: return QStringLiteral("PackingTeste");
    case 4: return QStringLiteral("OfferteCliTeste");
    case 6: return QStringLiteral("VenditeDettT");
    case 10: return QStringLiteral("BolleForTeste");
    case 11: return QStringLiteral("FattureForTeste");
    case 12: return QStringLiteral("OrdiniForTeste");
    case 13: return QStringLiteral("FattureAutTeste");
    case 14: return QStringLiteral("OfferteForTeste");
    case 15: return QStringLiteral("RDATeste");
    case 16: return QStringLiteral("LPRPrelieviT");
    case 20: return QStringLiteral("CLVBolleTeste");
    case 21: return QStringLiteral("CLVFattureTeste");
    case 22: return QStringLiteral("CLVOrdiniTeste");
    case 34: return QStringLiteral("PRDBPTeste");
    case 101: return QStringLiteral("PAParcelleTeste");
    default: return {};
  }
}

TDMISBas::TDMISBas(QObject* owner) : TXDataModule(owner) {
  setObjectName(QStringLiteral("DMISBas"));
  SetNameRuntime(QStringLiteral("DMISBas"));
  auto lookup = [this](const char* name, const char* table) { return moduleconnection::Lookup(this, name, table); };
  TRSProtDocumenti = moduleconnection::Client(this, "TRSProtDocumenti", "ProtDocumenti", "Anno = -1");
  lkMarche = lookup("lkMarche", "Marche");
  lkLettereIntento = lookup("lkLettereIntento", "LettereIntento");
  LkClientiProvv = lookup("LkClientiProvv", "ClientiProvv");
  lkFornitoriProvv = lookup("lkFornitoriProvv", "FornitoriProvv");
  // Comes after the datasets are created, because BindDatasets works on those this module already
  // owns. Null selects the session's connection until a caller assigns another.
  SetDatabase(nullptr);
}

TDMISBas::~TDMISBas() {
  // Another instance may have taken the global since, and destroying this one must not unhook it.
  if (DMISBas == this) DMISBas = nullptr;
}

void TDMISBas::SetDatabase(TXDatabase* db) {
  database_ = db;
  moduleconnection::BindDatasets(this, db);
}

TXDatabase& TDMISBas::Database() const { return moduleconnection::Resolve(database_); }

void TDMISBas::Avviso(const QString& testo) const { MostraMessaggio(testo, mtWarning, {mbOK}); }

TDMISBas* CreaDMISBas(QObject* owner) {
  // Created through the registered class name, so a registered subclass takes this one's place and
  // its overrides also serve the hooks set below.
  DMISBas = XCreaDataModule<TDMISBas>(QString::fromLatin1(kDMISBasClassName), owner);
  // The subcontracting rules, a layer below, reach the document rules here.
  auto modulo = [] {
    // The global is looked up at each call rather than captured, so a hook called after the module
    // is destroyed raises this error instead of using a dangling pointer.
    if (!DMISBas) throw XException(QStringLiteral("Modulo delle regole dei documenti non disponibile"));
    return DMISBas;
  };
  RegoleDocumentiCLV().ImpostaContiRigoDoc = [modulo](int TipoDoc, TDataSet* tTesta, TDataSet* tRighe) {
    return modulo()->ImpostaContiRigoDoc(TipoDoc, tTesta, tRighe);
  };
  RegoleDocumentiCLV().AggiornaTotDocDaEvadere = [modulo](int TipoDoc, TDataSet* dsTesta) {
    return modulo()->AggiornaTotDocDaEvadere(TipoDoc, dsTesta);
  };
  return DMISBas;
}

// ---------------------------------------------------------------------------
// Date check of delivery notes, invoices and fee notes

bool TDMISBas::CheckDataDDTFAT(int TipoDoc, TDataSet* tTestaDoc) {
  // TipoDoc has its own scale here: 0 delivery note, 1 invoice, 2 fee note. In the numbering
  // methods 2 is the customer order. Any other value keeps level 0 and is accepted unchecked.
  int livello = 0;
  if (TipoDoc == 0)
    livello = Config().GetSVEN01()->FlCheckDataDDT();
  else if (TipoDoc == 1)
    livello = Config().GetSVEN01()->FlCheckDataFAT();
  else if (TipoDoc == 2)
    livello = Config().GetSPAR01()->FlCheckDataPAR();
  if (livello == 0) return true;

  const int anno = InteroCampo(tTestaDoc, QStringLiteral("Anno"));
  const int serie = InteroCampo(tTestaDoc, QStringLiteral("Serie"));
  const DayNumber data = FieldDay(tTestaDoc, QStringLiteral("DataDocumento"));

  if (TipoDoc == 0) {
    RiapriDataSet(TRSProtDocumenti);
    if (!TRSProtDocumenti->Locate(kCampiProtDocumenti, QVariantList{0, anno, serie})) {
      Avviso(documentmsg::ProtocolliDdtNonTrovati(anno, serie));
      return false;
    }
    const DayNumber ultima = FieldDay(TRSProtDocumenti, QStringLiteral("DataUltDocum"));
    // Only a strictly earlier date is questioned; a document of the same day as the last one
    // passes.
    if (!(data < ultima)) return true;
    const QString testo =
        QStringLiteral("Attenzione: data documento <%1> antecedente ad ultimo documento registrato <%2>")
            .arg(TestoData(data), TestoData(ultima));
    if (livello == 1)
      return MostraMessaggio(testo + QStringLiteral(". Proseguo ? "), mtConfirmation, {mbYes, mbNo}, 1) != mrNo;
    if (livello == 2) {
      Avviso(testo + QStringLiteral("."));
      return false;
    }
    return true;
  }

  if (TipoDoc != 1 && TipoDoc != 2) return true;
  const QString causale = TestoCampo(tTestaDoc, QStringLiteral("IdCausale"));
  TXlkTable* causali = DMIBase ? DMIBase->lkCausFattCli : nullptr;
  // Without the causal the VAT register is unknown and no date can be chosen for comparison, so
  // the save is refused whatever the level. A missing base module counts as a causal not found.
  if (!causali || !causali->Locate(QStringLiteral("IdCausale"), causale)) {
    Avviso(QStringLiteral("Errore in lettura causale fattura <") + causale + QStringLiteral(">: causale non trovata"));
    return false;
  }
  const int tipoRegistro = InteroCampo(causali, QStringLiteral("FlTipoRegistro"));
  // Either the document's own kind or the causal's register 3 makes it a receipt. A receipt whose
  // causal has register 1 or 2 is therefore tested below against two dates, and one later date is
  // enough to question it.
  const bool ricevuta = InteroCampo(tTestaDoc, QStringLiteral("FlTipoDoc")) == 1 || tipoRegistro == 3;
  const QString parola = ricevuta ? QStringLiteral("ricevuta") : QStringLiteral("fattura");

  const bool univoca = Config().GetSVEN01()->FlNumFatturaUnivocaAnnoInizio() != 0;
  // With numbering unique across years the range has an open end, and the newest year comes first.
  // For a 2023 document with rows for 2023, 2024 and 2025, the 2025 dates are compared; without
  // the option only the 2023 row is read.
  const auto riga = FirstRow(Database(), QString::fromLatin1(kSqlProtIva),
                             {{QStringLiteral("AnnoDa"), anno},
                              {QStringLiteral("AnnoA"), univoca ? 32767 : anno},
                              {QStringLiteral("Serie"), serie}});
  if (!riga) {
    Avviso(QString::fromUtf8(documentmsg::kTabellaProtocolliIvaNonTrovata));
    return false;
  }
  const bool tardiva = (tipoRegistro == 1 && riga->Day(QStringLiteral("DataUltFatturaV")) > data) ||
                       (tipoRegistro == 2 && data < riga->Day(QStringLiteral("DataUltFatturaS"))) ||
                       (ricevuta && data < riga->Day(QStringLiteral("DataUltFatturaCR")));
  if (!tardiva) return true;
  const QString testo = QStringLiteral("Data ") + parola + QStringLiteral(" precedente a data ultima ") + parola +
                        QStringLiteral(" emessa.");
  if (livello == 1)
    return MostraMessaggio(testo + QStringLiteral(" Proseguo ? "), mtConfirmation, {mbYes, mbNo}, 1) != mrNo;
  if (livello == 2) {
    Avviso(testo);
    return false;
  }
  // Reached by a level other than 1 or 2: the late date is accepted without a message.
  return true;
}

// ---------------------------------------------------------------------------
// Numbering

int TDMISBas::GetProtocolloDoc(TDataSet* Tabella, int TipoDoc, int Anno, int Serie) {
  try {
    if (!LocalizzaProtocollo(Tabella, TipoDoc, Anno, Serie)) return 0;
    // Only a suggestion: a stored 41 gives 42, but the row keeps 41 until SetProtocolloDoc
    // registers the number.
    return InteroCampo(Tabella, QStringLiteral("Progressivo")) + 1;
  } catch (const std::exception& e) {
    Avviso(QStringLiteral("Errore in lettura protocolli tipo documento %1 anno %2 serie %3. Errore <%4>")
               .arg(TipoDoc)
               .arg(Anno)
               .arg(Serie)
               .arg(MessaggioDi(e)));
    return -1;
  }
}

QString TDMISBas::GetDescrizioneSerieDoc(TDataSet* Tabella, int TipoDoc, int Anno, int Serie) {
  if (!Tabella) return {};
  // Reads without the row lock, as a description takes no number. There is no try block here, so a
  // database error reaches the caller, unlike in the numbering methods.
  RiapriDataSet(Tabella);
  if (!Tabella->Locate(kCampiProtDocumenti, QVariantList{TipoDoc, Anno, Serie})) return {};
  return TestoCampo(Tabella, QStringLiteral("DsSerie"));
}

bool TDMISBas::SetProtocolloDoc(TDataSet* Tabella, int TipoDoc, int Anno, int Serie, int Numero, int TipoAgg,
                                DayNumber DataDoc, bool FlControllaData) {
  try {
    if (!LocalizzaProtocollo(Tabella, TipoDoc, Anno, Serie)) {
      // Caught at the end of this same method, so a missing row becomes a warning and a false
      // result, not an exception for the caller.
      throw XException(documentmsg::ProtocolliDocumentoNonTrovati(TipoDoc, Anno, Serie));
    }
    if (TipoAgg == 0) {
      Tabella->Edit();
      // With 41 stored, registering 40 leaves 41, while registering 45 stores 45 and the next
      // suggestion is 46, leaving 42 to 44 unused.
      if (InteroCampo(Tabella, QStringLiteral("Progressivo")) < Numero)
        Campo(Tabella, "Progressivo")->SetAsInteger(Numero);
      const DayNumber ultima = FieldDay(Tabella, QStringLiteral("DataUltDocum"));
      if (ultima < DataDoc) {
        Campo(Tabella, "DataUltDocum")->SetAsDateTime(dateTimeFromDayNumber(DataDoc));
      } else if (FlControllaData && DataDoc < ultima) {
        // A warning only: the number is still posted and the method returns true.
        Avviso(QStringLiteral("Attenzione: data documento <%1> antecedente ad ultimo documento registrato <%2>")
                   .arg(TestoData(DataDoc), TestoData(ultima)));
      }
      Tabella->Post();
    } else if (TipoAgg == 1 && Numero == InteroCampo(Tabella, QStringLiteral("Progressivo"))) {
      // A type without a header table (the customer invoice) has nothing to
      // read the previous date from: refused before the row changes.
      const QString testate = TabellaTesteProtocollo(TipoDoc);
      if (testate.isEmpty()) {
        throw XException(QStringLiteral("Rilascio del numero non previsto per il tipo documento %1: "
                                        "nessuna tabella delle testate")
                             .arg(TipoDoc));
      }
      Tabella->Edit();
      Campo(Tabella, "Progressivo")->SetAsInteger(Numero - 1);
      // The header query uses the dataset's own connection so that it sees the caller's
      // uncommitted changes; the module's connection is only the fallback.
      TXDatabase* db = ConnessioneDataSet(Tabella);
      // The strict Numero < :Numero leaves out the document being released, whose header may still
      // be in the table.
      const auto riga = FirstRowValues(
          db ? *db : Database(),
          QStringLiteral("SELECT MAX( DataDocumento ) AS Data FROM ") + testate +
              QStringLiteral(" WHERE Anno = :Anno AND Serie = :Serie AND Numero < :Numero"),
          {{QStringLiteral("Anno"), Anno}, {QStringLiteral("Serie"), Serie}, {QStringLiteral("Numero"), Numero}});
      if (riga) {
        // MAX over no headers still returns one row, holding NULL, so "no earlier document" shows
        // up as a value and not as a missing row. The date is then cleared, and a later
        // registration can set it from any date.
        const DayNumber data = DayOf(riga->value(0));
        if (data > 0)
          Campo(Tabella, "DataUltDocum")->SetAsDateTime(dateTimeFromDayNumber(data));
        else
          Campo(Tabella, "DataUltDocum")->Clear();
      }
      Tabella->Post();
    }
    return true;
  } catch (const std::exception& e) {
    // A failure between Edit and Post would leave the caller's dataset in edit state with a
    // half-made change. The null test is needed because a missing dataset also ends up here.
    if (Tabella && (Tabella->State() == dsEdit || Tabella->State() == dsInsert)) {
      // The failure is reported just below; the edit goes with it.
      IgnoraErrori([&] { Tabella->Cancel(); });
    }
    Avviso(MessaggioDi(e));
    return false;
  }
}
