// The agents' document import: what it adds to the shared walk (restock
// requests passed over, the customer and duplicate checks before any
// transaction, both notes, the device's vehicle, the down payment and its
// collection, the signature, fee rows, customisation and the row details).

#include "agents/import/ImportDocumenti.h"

#include "agents/import/ImportMessages.h"
#include "agents/import/ImportSupport.h"
#include "agents/import/XvqzAgentiViewDClienteRichiesta.h"
#include "agents/import/XzqvAgentiDMElaborazioni.h"
#include "agents/import/XzqvAgentiDMGeneraDocumenti.h"
#include "agents/replication/XzqvAgentiDMAgenti.h"
#include "erp/base/Amounts.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/stock/DMI_BMag.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XFieldReads.h"
#include "framework/data/XFields.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/ClassRegistry.h"

#include <cmath>
#include <memory>

using namespace importsupport;

namespace importdocumenti {

ImportatoreDocumentiAgenti::ImportatoreDocumentiAgenti(TFXzqvAgentiDMElaborazioni& modulo, const QString& dispositivo,
                                                       const QString& agente)
    : ImportatoreDocumenti(modulo, dispositivo, agente) {}

IstanzaMotore ImportatoreDocumentiAgenti::istanzaMotore() const {
  // A lambda without captures converts to the plain function pointer IstanzaMotore. Instance()
  // runs when the pointer is called, not when it is handed over.
  return [] { return TFXzqvAgentiDMGeneraDocumenti::Instance(); };
}

bool ImportatoreDocumentiAgenti::tipoSaltato(int tipo) const { return tipo == kTipoRichiestaReintegro; }

// An empty document is removed from staging, so a later run does not meet it again. The standard
// import answers Saltato here and leaves it staged.
ImportatoreDocumenti::Esito ImportatoreDocumentiAgenti::senzaRighe(int kTesta) {
  scarta(kTesta);
  return Esito::Scartato;
}

// An empty optional lets the document go on; an Esito ends it here. Scartato goes with a removal
// through scarta, while Saltato leaves the staged head in place for another run. idClienteScelto
// is filled just on the path through the dialog.
std::optional<ImportatoreDocumenti::Esito> ImportatoreDocumentiAgenti::controllaCliente(int tipo,
                                                                                        const QString& nomeRif,
                                                                                        QString& idClienteScelto) {
  // Warehouse movements (401 to 405) pass without a customer check, so a blank code is no reason
  // to discard them.
  if (tipo >= 400) return std::nullopt;
  TDataSet* T = m_.cdsDocumentiT;
  const QString cliente = TestoCampo(T, "IdCliente");
  if (vuoto(cliente)) {
    messaggio(importmsg::CodiceClienteMancante(nomeRif));
    scarta(d_.kTesta);
    return Esito::Scartato;
  }
  // The lookup is made just for customer type "CL", in either case. A code of another type counts
  // as known without being looked up.
  bool clienteNoto = true;
  if (TestoCampo(T, "IdClienteTp").compare(QLatin1String("CL"), Qt::CaseInsensitive) == 0) {
    clienteNoto = m_.Lookup(QStringLiteral("Clienti"))->Locate(QStringLiteral("IdConto"), cliente);
  }
  if (clienteNoto) return std::nullopt;
  if (m_.FlAutomatico()) {
    // Stays staged until the customer exists: the log says why.
    messaggio(importmsg::ClienteNonTrovato(nomeRif, cliente));
    return Esito::Saltato;
  }
  idClienteScelto = chiediCliente();
  // An empty code stands for a dialog left without confirming as well as for one confirmed with a
  // blank code. Either way nothing is removed, and the document can be imported later.
  if (idClienteScelto.isEmpty()) return Esito::Saltato;
  return std::nullopt;
}

QString ImportatoreDocumentiAgenti::chiediCliente() {
  // The dialog writes the code into a copy of the staged head's customer
  // fields; the staging query itself stays read-only.
  TXCustomClientDataSet copia;
  // The values of AppendRecord below go in by position, so they must keep the order of these
  // definitions.
  copia.FieldDefs().Add(QStringLiteral("IdCliente"), ftWideString, 8);
  copia.FieldDefs().Add(QStringLiteral("IdClienteTp"), ftWideString, 2);
  copia.FieldDefs().Add(QStringLiteral("DataDocumento"), ftDateTime);
  copia.CreateDataSet();
  const QDateTime dataDoc = DataCampo(m_.cdsDocumentiT, "DataDocumento");
  // An invalid date is passed as an empty QVariant, so the copy holds no date instead of a false
  // one.
  copia.AppendRecord({TestoCampo(m_.cdsDocumentiT, "IdCliente"), TestoCampo(m_.cdsDocumentiT, "IdClienteTp"),
                      dataDoc.isValid() ? QVariant(dataDoc) : QVariant()});
  // The dialog is declared after `copia` and so is destroyed before it: the dataset it works on
  // outlives it.
  std::unique_ptr<TFXzqvAgentiViewDClienteRichiesta> dialogo(
      XCreaDialogo<TFXzqvAgentiViewDClienteRichiesta>(QStringLiteral("TFXzqvAgentiViewDClienteRichiesta"), nullptr));
  dialogo->EseguiUI(&copia, d_.nomeDispositivo, d_.riferimento);
  // A result of 1 is Qt's Accepted. With any other the code in the copy is ignored, even if the
  // dialog had already written one.
  if (dialogo->exec() != 1) return {};
  return copia.FieldByName(QStringLiteral("IdCliente"))->AsString().trimmed();
}

std::optional<ImportatoreDocumenti::Esito> ImportatoreDocumentiAgenti::controllaNumeroDispositivo(
    const QString& nomeRif, const ImportedItem& item, bool numerazioneDispositivo) {
  // This guard must stay ahead of the query: movements have no head table in the type table, and
  // the SQL would be built with an empty name. Without device numbering the staged number says
  // nothing about the numbers already in the ERP.
  if (d_.tipoDispositivo >= 400 || !numerazioneDispositivo) return std::nullopt;
  // The table name comes from the type table, the values are bound.
  const int presenti =
      m_.Database()
          .ScalarValue(QStringLiteral("SELECT COUNT(*) FROM ") + d_.tipo->tabellaTesta +
                           QStringLiteral(" WHERE Anno = :Anno AND Serie = :Serie AND Numero = :Numero"),
                       {{QStringLiteral("Anno"), item.year},
                        {QStringLiteral("Serie"), item.series},
                        {QStringLiteral("Numero"), item.number}})
          .toInt();
  if (presenti == 0) return std::nullopt;
  messaggio(importmsg::DocumentoGiaPresente(nomeRif));
  scarta(d_.kTesta);
  return Esito::Scartato;
}

// A blank Note02 leaves the head as it is. Otherwise the text goes to Note02 and, with
// flAnnotazioni at 1, to Annotazioni as well.
void ImportatoreDocumentiAgenti::noteAggiuntive(TDataSet* H, TDataSet* T) {
  const QString note02 = TestoCampo(T, "Note02");
  if (vuoto(note02)) return;
  ImpostaNota(H, QStringLiteral("Note02"), note02);
  if (v_.flAnnotazioni == 1) ImpostaNota(H, QStringLiteral("Annotazioni"), note02);
}

// The staged vehicle counts for types 0 and 1 alone, when it is filled and AlwaysAgentVehicle is
// off. With staged "A" and agent's "B", a type 0 document moves "A" and a type 2 document moves
// "B".
QString ImportatoreDocumentiAgenti::automezzoDocumento(const QString& automezzoAgente,
                                                       const QString& automezzoStaged) const {
  const int t = d_.tipoDispositivo;
  if ((t == 0 || t == 1) && !automezzoStaged.isEmpty() && !m_.AlwaysAgentVehicle()) return automezzoStaged;
  return automezzoAgente;
}

// Both the customer and the configuration must ask for fee rows: types 0 and 1 share one flag, 2
// and 4 have their own. Movements match no branch and get none.
bool ImportatoreDocumentiAgenti::raeApplicabile(bool clienteTrovato, int flGesRae) const {
  if (!clienteTrovato || flGesRae != 1) return false;
  const int t = d_.tipoDispositivo;
  const auto* b8 = m_.Config().GetBBAS08();
  return ((t == 0 || t == 1) && b8->FlGesRaeSVEN()) || (t == 2 && b8->FlGesRaeSORC()) || (t == 4 && b8->FlGesRaeSOFC());
}

void ImportatoreDocumentiAgenti::automezzoDispositivo(TDataSet* H, const QString& automezzoStaged) {
  imposta(H, QStringLiteral("UT_TavoAgentiIdAutomezzo"), automezzoStaged);
}

void ImportatoreDocumentiAgenti::acconto() {
  TDataSet* T = m_.cdsDocumentiT;
  TDataSet* H = d_.testa;
  const int t = d_.tipoDispositivo;
  // The FindField test comes first, so Acconto is not read from a head that lacks it.
  if (!(t == 0 || t == 1 || t == 2) || !H->FindField(QStringLiteral("Acconto")) ||
      ConfrontaValori(6, NumeroCampo(H, "Acconto"), 0) == 0) {
    return;
  }
  const int decimali = FormatiApplicazione().GetDecimali(fnValoreIT);
  // Positive when the customer paid too little, negative when too much. With a limit of 1, a total
  // of 100.40 and 100.00 paid, 0.40 becomes the rebate; with 100.60 paid it is -0.20. The
  // comparison is strict: a difference equal to the limit is not written off, and a limit of 0
  // allows no rebate.
  const long double resto = ArrotondaValore(decimali, NumeroCampo(T, "TotDocumento") - NumeroCampo(T, "Acconto"));
  // A small difference either way is written off; an overpayment beyond the
  // limit is no rebate.
  const long double assoluto = std::fabs(resto);
  if (ConfrontaValori(6, assoluto, 0) > 0 && ConfrontaValori(6, assoluto, v_.maxAbbuono) < 0) {
    setImporto(H, "Abbuono", resto);
  }
  // Set before AssegnaContoIncasso receives the head, and read back from the head for the
  // collection record below.
  imposta(H, QStringLiteral("FlTipoAcconto"), InteroCampo(T, "FlTipoIncasso"));
  if (H->FindField(QStringLiteral("IdContoIncasso")) && H->FindField(QStringLiteral("FlTipoAcconto"))) {
    m_.AssegnaContoIncasso(dispositivo_, t, H);
  }

  // The collections' closing list hears of the payment after the commit.
  TRStampaIncasso r;
  r.IdDispositivo = dispositivo_;
  r.IdAgente1 = TestoCampo(H, "IdAgente1");
  r.IdAgente2 = TestoCampo(H, "IdAgente2");
  r.IdCliente = TestoCampo(H, "IdCliente");
  // The guard at the top leaves types 0, 1 and 2, so the last branch means 2. Type 1 with
  // IdCausale "V1" gives "FT/V1".
  const QString prefisso = t == 0 ? QStringLiteral("DT/") : t == 1 ? QStringLiteral("FT/") : QStringLiteral("OC/");
  r.TipoDoc = prefisso + TestoCampo(H, "IdCausale");
  r.FlTipoOrigine = 99;
  r.NumDocumento = QString::number(InteroCampo(H, "Numero"));
  r.DataDocumento = DataCampo(H, "DataDocumento");
  r.DataMovimento = r.DataDocumento;
  r.Incasso = NumeroCampo(H, "Acconto");
  r.FlTipoIncasso = InteroCampo(H, "FlTipoAcconto");
  consegne_.incasso = r;
}

void ImportatoreDocumentiAgenti::dopoControlloTesta() {
  const int t = d_.tipoDispositivo;
  if (!(t == 0 || t == 1 || t == 2)) return;
  // Paid in full on the device: no collection expenses.
  TDataSet* T = m_.cdsDocumentiT;
  const long double acconto = NumeroCampo(T, "Acconto");
  // The test for zero keeps a document with total 0 and no down payment from counting as paid in
  // full.
  if (acconto != 0 && ConfrontaValori(6, acconto, NumeroCampo(T, "TotDocumento")) == 0) {
    imposta(d_.testa, QStringLiteral("FlSpeseIncasso"), 0);
  }
}

void ImportatoreDocumentiAgenti::archiviaFirma() {
  // The document goes on without its signature; the office is told why.
  QString errore;
  // A refusal ends in a message: nothing is returned, so the caller cannot tell that the signature
  // is missing.
  if (!m_.Agenti().ArchiviazioneFirma(dispositivo_, d_.tipoDispositivo, d_.kTesta, d_.tipo->chiaveTesta, d_.testa,
                                      &errore))
    messaggio(QStringLiteral("Firma del documento non archiviata: ") + errore);
}

bool ImportatoreDocumentiAgenti::registraNumeroElaborato() const {
  return d_.tipoDispositivo == 0 || d_.tipoDispositivo == 1;
}

void ImportatoreDocumentiAgenti::consegnaDocumento() {
  // The values are positional and the first three are all strings, so a swap would still compile.
  // The two datasets are held as pointers, not copied: they must still stand on this document when
  // the list is served.
  consegne_.documento = ConsegneDopoCommit::Documento{
      agente_, dispositivo_, ragioneSocialeCliente_, d_.tipoDispositivo, m_.cdsDocumentiT, d_.testa};
}

bool ImportatoreDocumentiAgenti::articoloAssente(const QString& prodotto) {
  messaggio(QStringLiteral("Articolo ") + prodotto + QStringLiteral(" Non presente in ZT4 su doc. ") +
            d_.nomeDispositivo.toLower() + QStringLiteral(" <") + d_.riferimento + QLatin1Char('>'));
  return true;
}

void ImportatoreDocumentiAgenti::rigoPrimaDelMotore(TDataSet* W, const ArticoloRigo& articolo) {
  const TipoDocumento& tipo = *d_.tipo;
  // The engine works the commissions out unless the device's are kept.
  if (tipo.Documento() && FlDisabilitaCalPro == 0) {
    imposta(W, QStringLiteral("Provvigione1"), 0);
    imposta(W, QStringLiteral("Provvigione2"), 0);
  }
  if (FlAbilitaBeVi == 1) {
    // The order matters, because the second copy overwrites Lunghezza. With Lunghezza 6 and
    // NumeroImballi 10, the second quantity becomes 6 and Lunghezza 10; swapped, both would be 10.
    copia(W, QStringLiteral("Lunghezza"), W, tipo.campoQuantita2);
    copia(W, QStringLiteral("NumeroImballi"), W, QStringLiteral("Lunghezza"));
    // For an article not found the packaging fields keep what the row already has, instead of
    // being blanked.
    if (articolo.trovato) {
      imposta(W, QStringLiteral("IdImballo"), articolo.imballo);
      imposta(W, QStringLiteral("UT_VIN_IdImballo1"), articolo.imballo2);
      imposta(W, QStringLiteral("UT_VIN_IdImballo2"), articolo.imballo3);
    }
  }
}

// R is the source and W the row being built. The copy comes after the engine's check, so the
// device's commissions replace whatever the engine left there.
void ImportatoreDocumentiAgenti::rigoDopoControllo(TDataSet* R, TDataSet* W) {
  if (d_.tipo->Documento() && FlDisabilitaCalPro == 1) {
    copia(R, QStringLiteral("Provvigione1"), W, QStringLiteral("Provvigione1"));
    copia(R, QStringLiteral("Provvigione2"), W, QStringLiteral("Provvigione2"));
  }
}

}  // namespace importdocumenti
