// The steps of customer invoices (kind 1) and their numbering on the VAT
// registers (ProtIVA).

#include "agents/import/XzqvAgentiDMGeneraDocumenti.Support.h"
#include "agents/import/XzqvAgentiDMGeneraDocumenti.h"

#include "erp/base/Amounts.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.h"
#include "erp/documents/DMI_SBas.h"
#include "erp/documents/DMI_SVen.h"
#include "erp/documents/ProtocolRowLock.h"
#include "erp/stock/DMI_BMag.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"

using namespace generadoc;

namespace generadoc {

namespace {

// A number the fiscal sequence refuses ends the head step with its message.
class ENumeroNonSequenziale : public XException {
 public:
  using XException::XException;
};

}  // namespace

// The return value is the number the head must carry. With N at 0 it is the last number of the
// counter chosen below plus one; any other N is kept and at most raises that counter. With a
// counter at 41, N = 0 gives 42 and moves it to 42, while N = 30 returns 30 and leaves 41. Without
// a register row for the year and series, N comes back as it was given.
int NumeraFatturaProtIva(TDataSet* dsTesta, TDataSet* dsProto, int N, int flTipoRegistro, int flRicFiscale) {
  const int anno = InteroCampo(dsTesta, QStringLiteral("Anno"));
  const int serie = InteroCampo(dsTesta, QStringLiteral("Serie"));
  const DayNumber data = Giorno(dsTesta, QStringLiteral("DataDocumento"));
  // 1. numbering across years
  if (Base().lkProtIva) SVen().AllineaProtocolliFatture(Base().lkProtIva, anno, serie, flTipoRegistro, 0, false);
  // 2. the register row, locked until the caller's commit so that two
  // sessions never give one number twice
  BloccaRigaProtocollo(dsProto, QStringLiteral("ProtIva"), {QStringLiteral("Anno"), QStringLiteral("Serie")},
                       {anno, serie});
  // The order is lock, reopen, then Locate: the counters have to be read after the lock is held,
  // since a value read before waiting for it could already have been used by another session.
  if (auto* t = dynamic_cast<TXClientTable*>(dsProto)) TFXzqvAgentiDMGeneraDocumenti::RiapriVuota(t);
  if (!dsProto->Locate(QStringLiteral("Anno;Serie"), QVariantList{anno, serie})) return N;
  // Decides whether the second counter (NumUltCorr or NUltFTRegistroV) follows the main one. It is
  // read once here, outside the savepoint.
  const bool numFatture = Configurazione(SVen().Database()).BCGE01()->FlNumFatture() == 1;
  TXDatabase* db = ConnessioneDataSet(dsProto);
  // The last date of the register only moves forwards. An earlier document shows a warning but
  // keeps its number and leaves the register date alone; an equal date does nothing. The casts
  // drop the time of day, so 45000.25 and 45000.75 count as the same day. The row must already be
  // in edit when this is called.
  auto dataRegola = [&](const char* campoData, const QString& messaggio) {
    const DayNumber ultima = Giorno(dsProto, QString::fromLatin1(campoData));
    if (static_cast<long long>(data) > static_cast<long long>(ultima)) {
      SetGiorno(dsProto, QString::fromLatin1(campoData), data);
    } else if (static_cast<long long>(data) < static_cast<long long>(ultima)) {
      MostraMessaggio(messaggio.arg(TestoGiorno(data), TestoGiorno(ultima)), mtWarning, {mbOK});
    }
  };
  // A counter is only ever raised here, so an invoice entered with an older number does not pull
  // it back and make later numbers repeat.
  auto aggiorna = [&](const char* campo, int valore) {
    if (InteroCampo(dsProto, QString::fromLatin1(campo)) < valore)
      SetIntero(dsProto, QString::fromLatin1(campo), valore);
  };
  // 3.-5. the counters of the register; any failure but the sequence's
  // refusal is reported and the head step goes on with the number computed.
  try {
    // Picks the counters by register. Receipts are tested first, so a causal with FlRicFiscale set
    // counts on NumUltFatturaCR even when its register is 1 or 2. Registers other than 1, 2 and 3
    // change nothing for an invoice that is no receipt, and N stays as given. N is captured by
    // reference, so the number found here is what the function returns.
    auto passo = [&] {
      if (flRicFiscale != 0 || flTipoRegistro == 3) {
        dsProto->Edit();
        if (N == 0) N = InteroCampo(dsProto, QStringLiteral("NumUltFatturaCR")) + 1;
        aggiorna("NumUltFatturaCR", N);
        if (numFatture) aggiorna("NumUltCorr", N);
        dataRegola("DataUltFatturaCR",
                   QStringLiteral("Data ricevuta <%1> precedente a data ultima ricevuta emessa <%2>"));
        dsProto->Post();
      } else if (flTipoRegistro == 1) {
        dsProto->Edit();
        if (N == 0) N = InteroCampo(dsProto, QStringLiteral("NumUltFatturaV")) + 1;
        aggiorna("NumUltFatturaV", N);
        if (numFatture) aggiorna("NUltFTRegistroV", N);
        QString msg;
        // Only register 1 asks for this test. It needs the final N, so it follows the numbering,
        // and it comes before Post so that a refusal can still cancel the raised counters. The
        // dedicated exception type lets the refusal get past the general handler below.
        if (!SVen().TestNumeroFatturaSequenziale(anno, serie, N, flTipoRegistro,
                                                 InteroCampo(dsTesta, QStringLiteral("FlTipoDoc")), data, msg)) {
          dsProto->Cancel();
          throw ENumeroNonSequenziale(msg);
        }
        dataRegola("DataUltFatturaV", QStringLiteral("Data fattura <%1> precedente a data ultima fattura emessa <%2>"));
        dsProto->Post();
      } else if (flTipoRegistro == 2) {
        dsProto->Edit();
        if (N == 0) N = InteroCampo(dsProto, QStringLiteral("NumUltFatturaC")) + 1;
        aggiorna("NumUltFatturaC", N);
        dataRegola("DataUltFatturaS", QStringLiteral("Data fattura <%1> precedente a data ultima fattura emessa <%2>"));
        dsProto->Post();
      }
    };
    // The savepoint confines a failing statement to this step, so that the handler below can
    // report it and the caller's transaction can go on. Without a connection there is nothing to
    // set a savepoint on and the step runs directly.
    if (db)
      importsupport::SottoSavepoint(*db, QStringLiteral("EngineProtIva"), passo);
    else
      passo();
  } catch (const EAbort&) {
    // Handlers are tried in order, so an abort and the refused number must be caught before the
    // general one, which would turn them into a warning and let the head continue.
    throw;
  } catch (const ENumeroNonSequenziale&) {
    throw;
  } catch (const std::exception& e) {
    // A failure between Edit and Post leaves the row open with changed counters. Cancelling drops
    // them, so they cannot be written by a later Post on the same dataset.
    if (dsProto->State() == dsEdit || dsProto->State() == dsInsert) dsProto->Cancel();
    MostraMessaggio(MessaggioDi(e), mtWarning, {mbOK});
  }
  return N;
}

}  // namespace generadoc

// Each part relies on the one before: the shared completion, the causal, the series, the number,
// then the reference built from it. Without a known causal the head gets no number and RifDoc
// stays empty; ControllaTestaFAT reports that causal. The return value is that of the shared
// completion, while a failed numbering leaves by exception.
bool TFXzqvAgentiDMGeneraDocumenti::CompletaTestaFAT(TDataSet* dsTesta, TDataSet* dsProto, QString& RifDoc,
                                                     bool AggScontiT) {
  RifDoc.clear();
  return Passo([&] {
    TDMIBase& base = Base();
    const bool risultato = CompletaTestaBase(0, dsTesta, AggScontiT, true);
    const DayNumber data = Giorno(dsTesta, QStringLiteral("DataDocumento"));
    // The VAT competence starts as the month of the document: 15 March 2024 gives Mese 3,
    // AnnoCompIVA 2024 and MeseCompIVA 3. The last block of the causal's part may set the two
    // competence fields back to 0.
    const QDate giorno = dateFromDayNumber(data);
    SetIntero(dsTesta, QStringLiteral("Mese"), giorno.month());
    SetIntero(dsTesta, QStringLiteral("AnnoCompIVA"), giorno.year());
    SetIntero(dsTesta, QStringLiteral("MeseCompIVA"), giorno.month());
    // Must run before IdCausale is read, so that a causal set by this call is the one looked up.
    CausaleDefault(dsTesta, base.lkClienti, QStringLiteral("IdCausFattura"), QStringLiteral("IdCausFattCli"));
    const QString causale = TestoCampo(dsTesta, QStringLiteral("IdCausale"));
    TXlkTable* causali = base.lkCausFattCli;
    if (!causale.isEmpty() && causali->Locate(QStringLiteral("IdCausale"), causale)) {
      // The causal's fields are taken into locals at once because the lookup is shared: the calls
      // further down may move it to another row.
      const int ricFiscale = InteroCampo(causali, QStringLiteral("FlRicFiscale"));
      const int tipoRegistro = InteroCampo(causali, QStringLiteral("FlTipoRegistro"));
      const int tipoDocumento = InteroCampo(causali, QStringLiteral("FlTipoDocumento"));
      const bool partenza = InteroCampo(causali, QStringLiteral("FlDataPartenza")) != 0;
      const int emissione = InteroCampo(causali, QStringLiteral("FlTipoEmissione"));
      const int destDiversa = InteroCampo(causali, QStringLiteral("FlRichiediDestDiversa"));
      const int serieRegistro = InteroCampo(causali, QStringLiteral("SerieRegistro"));
      // a. receipts
      if (ricFiscale != 0) SetIntero(dsTesta, QStringLiteral("FlTipoDoc"), 1);
      // b. series and number
      SetIntero(dsTesta, QStringLiteral("Serie"), serieRegistro);
      // The numbering reads Anno, Serie and FlTipoDoc from the head itself, so all three must have
      // been written by now. A number already in the head is passed on and kept.
      const int numero = NumeraFatturaProtIva(dsTesta, dsProto, InteroCampo(dsTesta, QStringLiteral("Numero")),
                                              tipoRegistro, ricFiscale);
      SetIntero(dsTesta, QStringLiteral("Numero"), numero);
      // Zero means that the head had no number and none was assigned, for instance because the
      // register has no row for this year and series. Stopping here keeps a reference from being
      // built on number 0.
      if (numero == 0) throw XException(QStringLiteral("Errore in aggiornamento protocolli documento"));
      // c. reference
      RifDoc = Bbas().ImpostaRiferimentoDoc(tdFAT, causale, InteroCampo(dsTesta, QStringLiteral("Anno")), serieRegistro,
                                            numero, causale + QStringLiteral("-") + QString::number(numero), true);
      // d. transport
      if (partenza) DataTrasporto(dsTesta);
      // e. an invoice that asks for no other destination has none
      if (emissione != 1 && destDiversa != 1) {
        SetIntero(dsTesta, QStringLiteral("IdDestinazione"), 0);
        SetIntero(dsTesta, QStringLiteral("FlTipoDest"), 0);
        // The marks come from the customer's row for destination 0, matching the destination just
        // cleared. An empty mark there does not erase the one in the head.
        if (SBas().lkMarche &&
            SBas().lkMarche->Locate(QStringLiteral("IdCliente;IdDestinazione"),
                                    QVariantList{TestoCampo(dsTesta, QStringLiteral("IdCliente")), 0})) {
          for (const char* campo : {"Marca1", "Marca2", "MarcheEstese"}) {
            const QString valore = TestoCampo(SBas().lkMarche, QString::fromLatin1(campo));
            if (!valore.isEmpty()) SetTesto(dsTesta, QString::fromLatin1(campo), valore);
          }
        }
      }
      // f.
      if (ricFiscale == 4 || ricFiscale == 5) SetTesto(dsTesta, QStringLiteral("IdEsenzione"), QString());
      // g. competence dates
      if (Giorno(dsTesta, QStringLiteral("DataInizioComp")) == 0 ||
          Giorno(dsTesta, QStringLiteral("DataFineComp")) == 0) {
        // With GesDateComp at 1 only the missing date is computed and the one supplied is kept.
        // With any other setting an incomplete pair is cleared: a start date without an end date
        // leaves both at 0. A head that has both dates never gets here.
        if (GesDateComp == 1) {
          if (Giorno(dsTesta, QStringLiteral("DataInizioComp")) == 0)
            SetGiorno(dsTesta, QStringLiteral("DataInizioComp"), SBas().DataCompetenzaDoc(0, data, dsTesta));
          if (Giorno(dsTesta, QStringLiteral("DataFineComp")) == 0)
            SetGiorno(dsTesta, QStringLiteral("DataFineComp"), SBas().DataCompetenzaDoc(1, data, dsTesta));
        } else {
          SetGiorno(dsTesta, QStringLiteral("DataInizioComp"), 0);
          SetGiorno(dsTesta, QStringLiteral("DataFineComp"), 0);
        }
      }
      // h. VAT competence
      const int decValore = FormatiApplicazione().GetDecimali(fnValoreIT);
      // Two cases take back the competence written at the top: a non-receipt whose document type
      // is 11 or 12, and FlRicFiscale 2 with no deposit. Acconto is compared at the decimals of
      // amounts, not exactly.
      if ((ricFiscale == 0 && (tipoDocumento == 11 || tipoDocumento == 12)) ||
          (ricFiscale == 2 && ConfrontaValori(decValore, NumeroCampo(dsTesta, QStringLiteral("Acconto")), 0) == 0)) {
        SetIntero(dsTesta, QStringLiteral("AnnoCompIVA"), 0);
        SetIntero(dsTesta, QStringLiteral("MeseCompIVA"), 0);
      }
    }
    // Stands outside the causal's block, so it also runs for a head without a valid causal. It
    // must follow the reset of IdDestinazione, because the regime is computed from the destination
    // the head ends up with.
    if (Bbas().IsDataValidaOSS(data) || Bbas().IsDataValidaIOSS(data))
      SetIntero(dsTesta, QStringLiteral("FlTipoRegimeOSS"),
                Bbas().CalcolaTipoRegimeOSSDocumento(TestoCampo(dsTesta, QStringLiteral("IdCliente")),
                                                     InteroCampo(dsTesta, QStringLiteral("IdDestinazione")), data));
    return risultato;
  });
}

// Every test runs even after one has failed, so the user sees all the problems of the head in one
// pass. A failing test shows its message and turns the result to false; nothing turns it back to
// true.
bool TFXzqvAgentiDMGeneraDocumenti::ControllaTestaFAT(TDataSet* dsTesta, bool FlCtrlPIvaCFis) {
  return Passo([&] {
    TDMIBase& base = Base();
    bool risultato = ControllaTestaBase(0, dsTesta);
    auto errore = [&](const QString& testo) {
      Avviso(testo);
      risultato = false;
    };
    QString msg;
    // The message appears whenever this check fails, but the head is refused for it only if the
    // caller asked for that with FlCtrlPIvaCFis.
    if (!SBas().CheckCodicePerFatturazione(QStringLiteral("CL"), TestoCampo(dsTesta, QStringLiteral("IdCliente")),
                                           msg)) {
      Avviso(msg);
      if (FlCtrlPIvaCFis) risultato = false;
    }
    const QString causale = TestoCampo(dsTesta, QStringLiteral("IdCausale"));
    TXlkTable* causali = base.lkCausFattCli;
    // Guards each later read of the causal's fields: after a failed Locate the lookup does not
    // stand on this causal, and its values would belong to another row or to none.
    const bool trovata = !causale.isEmpty() && causali->Locate(QStringLiteral("IdCausale"), causale);
    if (!trovata) errore(QStringLiteral("Causale documento non valida <") + causale + QStringLiteral(">"));
    const bool magazzino = trovata && !TestoCampo(causali, QStringLiteral("IdCausaleMaga")).isEmpty();
    const int flagTest = FlagTestConto(tdFAT, trovata && InteroCampo(causali, QStringLiteral("FlTipoEmissione")) == 1);
    const DayNumber data = Giorno(dsTesta, QStringLiteral("DataDocumento"));
    // The date is held against the stock protocols only when the causal names a stock causal, that
    // is, when the invoice also moves stock.
    if (magazzino && !BMag().ControllaDataMovimento(data, true, true))
      errore(QStringLiteral("Data documento <%1> non valida, controllare i protocolli di magazzino.")
                 .arg(TestoGiorno(data)));
    const QString cliente = TestoCampo(dsTesta, QStringLiteral("IdCliente"));
    if (!Bbas().TestContoTp(base.lkPianoConti, base.lkStatoConti, cliente,
                            TestoCampo(dsTesta, QStringLiteral("IdClienteTp")), flagTest, data))
      errore(QStringLiteral("Codice cliente <%1> non valido").arg(cliente));
    // The shared checks receive the errore callback, so a problem they find is shown and fails
    // this head in the same way as the tests above.
    ControllaNumero(dsTesta, SVen().lkFattureCliTeste, errore);
    ControllaDataTrasporto(dsTesta, errore);
    return risultato;
  });
}

// The result is that of the shared row completion. What CompletaRigoVendita returns only decides
// whether the competence dates of the row are handled. Without a known causal the shipping
// warehouse is passed as 0.
bool TFXzqvAgentiDMGeneraDocumenti::CompletaRigoFAT(TDataSet* dsTesta, TDataSet* dsRigo, bool AssegnaPrezzo) {
  return Passo([&] {
    const bool risultato = CompletaRigoBase(tdFAT, 0, dsTesta, dsRigo, AssegnaPrezzo);
    TXlkTable* causali = Base().lkCausFattCli;
    const QString causale = TestoCampo(dsTesta, QStringLiteral("IdCausale"));
    int magSpedizione = 0;
    if (!causale.isEmpty() && causali->Locate(QStringLiteral("IdCausale"), causale))
      magSpedizione = InteroCampo(causali, QStringLiteral("IdMagSpedizione"));
    if (CompletaRigoVendita(tdFAT, dsTesta, dsRigo, magSpedizione, SVEN_FlImportaDSEstesa, TipoRigoPS,
                            QStringLiteral("Note02")))
      DateCompetenzaRigo(GesDateComp, dsTesta, dsRigo);
    return risultato;
  });
}

bool TFXzqvAgentiDMGeneraDocumenti::ControllaRigoFAT(TDataSet* dsTesta, TDataSet* dsRigo) {
  return Passo([&] {
    TXlkTable* causali = Base().lkCausFattCli;
    const QString causale = TestoCampo(dsTesta, QStringLiteral("IdCausale"));
    // These defaults hold when the causal is unknown: the row is then checked as an ordinary
    // invoice row, not as a receipt, with an empty stock causal.
    int ricFiscale = 0;
    QString causaleMaga;
    if (!causale.isEmpty() && causali->Locate(QStringLiteral("IdCausale"), causale)) {
      ricFiscale = InteroCampo(causali, QStringLiteral("FlRicFiscale"));
      causaleMaga = TestoCampo(causali, QStringLiteral("IdCausaleMaga"));
    }
    const bool ricevuta = ricFiscale != 0;
    // Receipts with FlRicFiscale 4, 5 or 6 are checked under kind 991 instead of the invoice kind;
    // the other receipts, such as 1 or 2, stay with tdFAT.
    bool risultato =
        ControllaRigoBase((ricFiscale == 4 || ricFiscale == 5 || ricFiscale == 6) ? 991 : tdFAT, 0, dsTesta, dsRigo);
    auto errore = [&](const QString& testo) {
      Avviso(testo);
      risultato = false;
    };
    // Differs from errore only in how the text is shown: the row is refused all the same.
    auto informazione = [&](const QString& testo) {
      Informazione(testo);
      risultato = false;
    };
    // Rows without a product, such as plain text rows, have no warehouse to check, and with
    // FlTipoMagazzini at 2 the check is left out for every row.
    if (Configurazione(Database()).BBAS01()->FlTipoMagazzini() != 2 &&
        !TestoCampo(dsRigo, QStringLiteral("IdProdotto")).isEmpty())
      ControllaMagazzinoSpedizione(Database(), 1, dsTesta, dsRigo, informazione);
    if (!ricevuta) ControllaPartita(dsRigo, causaleMaga, errore);
    return risultato;
  });
}

bool TFXzqvAgentiDMGeneraDocumenti::AggiornaDatiTestaFAT(TDataSet* dsTesta) {
  // This first stage returns true even when the VAT rates do not agree, so an inconsistency alone
  // cannot keep the totals below from being computed.
  const bool coerenza = Passo([&] {
    const int chiave = InteroCampo(dsTesta, QStringLiteral("KFattCliT"));
    qRigheDoc->Close();
    qRigheDoc->SetDatabase(&Database());
    // The rows are read again from the database by the key of the head, so they must have been
    // written before this step for the check to see them. The query object is shared, hence the
    // Close before its text is changed and the one at the end.
    qRigheDoc->SetSQL({QStringLiteral("SELECT *"), QStringLiteral("FROM FattureCliRighe"),
                       QStringLiteral("WHERE KFattCliT = ") + QString::number(chiave),
                       QStringLiteral("ORDER BY NumOrdine")});
    qRigheDoc->Open();
    QString msg;
    if (!SBas().ControllaCoerenzaAliquoteIva(1, InteroCampo(dsTesta, QStringLiteral("FlTipoRegimeOSS")), dsTesta,
                                             qRigheDoc, msg)) {
      const QString causale = TestoCampo(dsTesta, QStringLiteral("IdCausale"));
      const int numero = InteroCampo(dsTesta, QStringLiteral("Numero"));
      const QString rif = Bbas().ImpostaRiferimentoDoc(tdFAT, causale, InteroCampo(dsTesta, QStringLiteral("Anno")),
                                                       InteroCampo(dsTesta, QStringLiteral("Serie")), numero,
                                                       QStringLiteral("%1-%2").arg(causale).arg(numero), true);
      const QString documento =
          QStringLiteral("%1 del %2").arg(rif, TestoGiorno(Giorno(dsTesta, QStringLiteral("DataDocumento"))));
      // An information only: the invoice still goes on.
      Informazione(QStringLiteral("%1: %2").arg(documento, msg));
    }
    qRigheDoc->Close();
    return true;
  });
  if (!coerenza) return false;
  return CalcolaTotaliTesta(tdFAT, dsTesta);
}

bool TFXzqvAgentiDMGeneraDocumenti::AggiornaDatiRigheFAT(TDataSet* dsTesta, TDataSet* dsRigo) {
  // Both results are taken into locals before they are combined. Joining the calls directly with
  // && would skip the stock movement whenever the first update fails.
  const bool risultato = AggiornaDatiRigheBase(tdFAT, dsTesta, dsRigo);
  const bool movimento = Passo([&] { return MovimentaRigo(*this, tdFAT, dsTesta, dsRigo, FlDettCosti); });
  return risultato && movimento;
}

bool TFXzqvAgentiDMGeneraDocumenti::AggiornaDatiDettagliFAT(TDataSet* dsTesta, TDataSet* dsRigo,
                                                            TDataSet* dsDettaglio) {
  return AggiornaDatiDettagliBase(tdFAT, dsTesta, dsRigo, dsDettaglio);
}
