// The master-data field checks of the base rules module: customs tariffs,
// nations and their postcodes, agents, tax codes, non-zero values, clauses a
// user's SQL must keep.
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/DMI_Base.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XlkTable.h"
#include "framework/config/XZT4Config.h"
#include "framework/shell/KMessages.h"

#include <QSqlQuery>

#include "erp/base/Amounts.h"
#include "erp/base/BusinessRecords.h"

namespace {

const QString kGetISONazione = QStringLiteral("SELECT IdIso\r\nFROM Nazioni\r\nWHERE IdNazione = :IdNazione");
const QString kCercaNazioneDaIso = QStringLiteral("SELECT IdNazione\r\nFROM Nazioni\r\nWHERE IdIso = :IdIso");

}  // namespace

// ControllaValoreObsoleto decides, with AAccettaVuoto saying whether an empty code passes; a
// refusal becomes an exception naming the field and its value, such as "Tariffa <123> non valida".
// A null field is accepted.
void TDMIBbas::ValidaTariffaDoganale(TXField* ACampoCodice, bool AAccettaVuoto) {
  if (!ACampoCodice) return;
  // Without the base module the look-up is null and is handed on as such; the answer is then the
  // check's own.
  TDataSet* lookup = DMIBase ? DMIBase->lkTariffeDog : nullptr;
  if (ControllaValoreObsoleto(lookup, ACampoCodice, AAccettaVuoto, false, 0, QStringLiteral("IdTariffa"))) return;
  throw XException(QStringLiteral("%1 <%2> non valida").arg(ACampoCodice->DisplayLabel(), ACampoCodice->AsString()));
}

void TDMIBbas::ValidaNazione(TXField* ACampoCodice, bool AAccettaVuoto) {
  if (!ACampoCodice) return;
  TDataSet* lookup = DMIBase ? DMIBase->lkNazioni : nullptr;
  if (ControllaValoreObsoleto(lookup, ACampoCodice, AAccettaVuoto, false, 0, QStringLiteral("IdNazione"))) return;
  // Both texts go in through a single arg call, so a "%1" typed into the field is shown as it is
  // and not taken for a placeholder.
  throw XException(QStringLiteral("%1 <%2> non valida").arg(ACampoCodice->DisplayLabel(), ACampoCodice->AsString()));
}

// Unlike ValidaNazione, a refusal here is a warning message and the answer false, not an
// exception, so the caller must test the result. A null field gives false without a message.
bool TDMIBbas::TestCodiceAgente(TXField* CampoAgente, bool AccettaNullo) {
  if (!CampoAgente) return false;
  TDataSet* lookup = DMIBase ? DMIBase->lkAgenti : nullptr;
  // Read before the check, so the messages show the text the field held on entry.
  const QString codice = CampoAgente->AsString();
  if (!ControllaValoreObsoleto(lookup, CampoAgente, AccettaNullo, false, 0, QStringLiteral("IdAgente"))) {
    MostraMessaggio(QStringLiteral("Codice agente <%1> non valido").arg(codice), mtWarning, {mbOK});
    return false;
  }
  // An accepted empty code ends here, since the look-up then stands on no agent to inspect. The
  // area manager test below runs only when FlCapoArea is on.
  if (codice.isEmpty() || !XZT4Config || !XZT4Config->GetBPRA01()->FlCapoArea()) return true;
  // The look-up stands on the agent after the check; a table without the
  // kind column has no area managers.
  const TXField* tipo = lookup->FindField(QStringLiteral("FlTipoAgente"));
  // Kind 2 marks an area manager; a null kind passes like any other.
  if (tipo && !tipo->IsNull() && tipo->AsInteger() == 2) {
    MostraMessaggio(QStringLiteral("Il codice agente <%1> non può essere quello di un capoarea").arg(codice), mtWarning,
                    {mbOK});
    return false;
  }
  return true;
}

// An empty nation or an empty postcode is accepted, as there is nothing to compare. ErrorMex is
// written only when the answer is false; on true it keeps what the caller had in it.
bool TDMIBbas::TestStrutturaCAP(const QString& IdNazione, const QString& IdCAP, QString& ErrorMex, bool IsEsterna) {
  if (IdNazione.isEmpty() || IdCAP.isEmpty()) return true;
  QSqlQuery q = Database().ExecSQL(kGetISONazione, {{QStringLiteral("IdNazione"), IdNazione}});
  // IsEsterna changes only the wording of the message, not the check.
  const QString collegata = IsEsterna ? QStringLiteral("dell'anagrafica cliente/fornitore collegata ") : QString();
  const QString inizio = QStringLiteral("Codice nazione <%1> ").arg(IdNazione) + collegata;
  if (!q.next()) {
    ErrorMex = inizio + QStringLiteral("non trovata.");
    return false;
  }
  // Only nations with ISO code IT have a length rule, and only the length is tested: "00100"
  // passes, "0100" does not. The stored code is trimmed first, because a fixed-width column may
  // pad it with blanks.
  if (q.value(0).toString().trimmed() == QLatin1String("IT") && IdCAP.size() != 5) {
    ErrorMex = inizio + QStringLiteral("con codice ISO 'IT'. Il CAP indicato deve essere lungo 5 caratteri.");
    return false;
  }
  return true;
}

QString TDMIBbas::CercaNazioneDaISO(const QString& AIdIso) {
  QSqlQuery q = Database().ExecSQL(kCercaNazioneDaIso, {{QStringLiteral("IdIso"), AIdIso}});
  // An unknown ISO code gives an empty string. The query has no order, so if several nations share
  // a code, which one comes back is up to the server.
  return q.next() ? q.value(0).toString() : QString();
}

void TDMIBbas::ConvertiCodiceFiscale(TXField* ACodFiscale) {
  if (!ACodFiscale) return;
  const QString testo = ACodFiscale->AsString();
  const QString maiuscolo = testo.toUpper();
  // Assigned only when the text really changes, so a code already in capitals causes no write to
  // the field.
  if (testo != maiuscolo) ACodFiscale->SetAsString(maiuscolo);
}

void TDMIBbas::ControllaValoreNonZero(TXField* ACampo) {
  // The cast also gives null for a null pointer, so this one test lets through both a missing
  // field and a field that is not numeric.
  if (!dynamic_cast<TXNumericField*>(ACampo)) return;
  if (ACampo->AsInteger() != 0) return;
  throw XException(QStringLiteral("Il campo %1 non può avere valore 0").arg(ACampo->DisplayLabel()));
}

// The lines are joined with CR LF and searched as plain text: letter case and blanks count, and a
// clause that spans two lines must itself contain CR LF. It throws at the first clause not found.
void TDMIBbas::ControllaPresenzaClausoleNecessarieInSQL(const QStringList& ASQL, const QStringList& AValues) {
  const QString testo = ASQL.join(QStringLiteral("\r\n"));
  for (const QString& v : AValues)
    if (!testo.contains(v, Qt::CaseSensitive))
      throw XException(QStringLiteral("Attenzione: \" %1 \" non può essere rimosso dalla sintassi SQL!").arg(v));
}

QString TDMIBbas::LeggiDescrizioneLingua(const QString& Tabella, const QString& Codice, int IdLingua) {
  TDataSet* lk = DMIBase ? DMIBase->lkDescrLingua : nullptr;
  if (!lk) return {};
  // Opened at first use and left open for the calls that follow. Locate then moves the cursor of
  // this shared look-up.
  if (!lk->Active()) lk->Open();
  if (!lk->Locate(QStringLiteral("Tabella;Codice;IdLingua"), QVariant(QVariantList{Tabella, Codice, IdLingua})))
    return {};
  return lk->FieldByName(QStringLiteral("Descrizione"))->AsString();
}

// Answers -1 when balances are not managed or the modules are missing, 3 when the total is zero, 1
// when the account is not in the chart or has no credit limit, 2 when the limit compares below the
// total, and 0 otherwise. With a limit of 1000, a total of 1200 gives 2 and one of 800 gives 0.
int TDMIBbas::TestStatoAmm(const QString& AIdContoTp, const QString& AIdConto, long double AValoreAggiuntivo) {
  if (ApplConfig.FlGesSaldiCliFor <= 0) return -1;
  if (!DMIBase || !XZT4Config) return -1;
  // Any type other than "CL" takes the supplier options.
  const bool cliente = AIdContoTp.compare(QLatin1String("CL"), Qt::CaseInsensitive) == 0;
  auto* o = XZT4Config->GetSBAS02();
  // The options become factors 0 or 1, so the sum below needs no branches. With only orders and
  // invoices on, an added value of 50, orders 300, to invoice 200, invoiced 500 and open 100 give
  // 50 + 300 + 500 = 850.
  const long double w1 = (cliente ? o->FlOrdiniC() : o->FlOrdiniF()) ? 1 : 0;
  const long double w2 = (cliente ? o->FlDdtC() : o->FlDdtF()) ? 1 : 0;
  const long double w3 = (cliente ? o->FlFattureC() : o->FlFattureF()) ? 1 : 0;
  const long double w4 = (cliente ? o->FlScopertoC() : o->FlScopertoF()) ? 1 : 0;
  const QVariant chiave(QVariantList{AIdContoTp, AIdConto});
  const QString campi = QStringLiteral("IdContoTp;IdConto");
  TDataSet* saldi = DMIBase->lkSaldiCliFor;
  if (!saldi->Active()) saldi->Open();
  long double totale = 0;
  // Without a balance row the total stays 0, which answers 3 below.
  if (saldi->Locate(campi, chiave)) {
    auto v = [&](const char* c) { return saldi->FieldByName(QString::fromLatin1(c))->AsFloat(); };
    totale =
        AValoreAggiuntivo + v("MonteOrdini") * w1 + v("DaFatturare") * w2 + v("Fatturato") * w3 + v("Scoperto") * w4;
  }
  if (ConfrontaValori(6, totale, 0) == 0) return 3;
  TDataSet* piano = DMIBase->lkPianoConti;
  if (!piano->Active()) piano->Open();
  if (!piano->Locate(campi, chiave)) return 1;
  const TXField* fido = piano->FindField(QStringLiteral("Fido"));
  // A chart of accounts without the Fido column counts as limit 0, so the account is treated as
  // having no limit.
  const long double limite = fido ? fido->AsFloat() : 0;
  if (ConfrontaValori(6, limite, 0) == 0) return 1;
  return ConfrontaValori(6, limite, totale) < 0 ? 2 : 0;
}
