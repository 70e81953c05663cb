// Shared head steps: completion, check, packages and weights of a row, the
// head totals, and the analytic fields and serial numbers of a row.

#include "agents/import/XzqvAgentiDMElaborazioni.h"
#include "agents/import/XzqvAgentiDMGeneraDocumenti.Support.h"
#include "agents/import/XzqvAgentiDMGeneraDocumenti.h"

#include "erp/base/Amounts.h"
#include "erp/base/Currencies.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.h"
#include "erp/documents/DMI_SBas.h"
#include "erp/documents/DocumentEngineServices.h"
#include "erp/totals/CalcoloTotaliDocs.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/data/XlkTable.h"

#include <QDate>

using namespace generadoc;

namespace {

// The head fields the default rule fills, in its order.
const char* const kCampiDefault[] = {"IdEsenzione",   "IdBanca",       "IdAgenzia", "IdDivisa",     "IdTipoTrasporto",
                                     "IdSpedizione1", "IdSpedizione2", "IdPorto",   "IdEsclusione", "IdZona",
                                     "Referente",     "IdPagamento",   "IdListino"};
// Filled for customer documents only, by the same rule as the list above; for suppliers
// CompletaTestaBase blanks these four fields instead.
const char* const kCampiDefaultCliente[] = {"IdAgente1", "IdAgente2", "IdZonaConsegna", "IdDestinazioneAmm"};

// Whether a source field holds a value to copy: a text that is not empty;
// a number (also into a text field) that is not 0; a date that is set.
bool SorgenteValorizzata(TXField* f) {
  // The pointer test covers a source record that has no field of this name.
  if (!f || f->IsNull()) return false;
  const TFieldType t = f->DataType();
  if (XIsStringType(t) || XIsMemoType(t)) return !f->AsString().isEmpty();
  if (XIsDateTimeType(t)) return dayNumberFromDateTime(f->AsDateTime()) != 0;
  // Compared at 6 decimals, so a remainder such as 0.0000001 counts as no value.
  if (XIsFloatType(t)) return ConfrontaValori(6, f->AsFloat(), 0) != 0;
  return f->AsLargeInt() != 0;
}

// The target's type picks the accessor, so source and target types may differ: an integer 12
// copied into a text field arrives as "12". AssegnaValoreDefault calls it only for a handled
// target type and a source that holds a value.
void Copia(TXField* da, TXField* a) {
  const TFieldType t = a->DataType();
  // A number written into a text field is trimmed, so padding around the digits does not become
  // part of the code; a text source is copied as it is.
  if (XIsStringType(t) || XIsMemoType(t))
    a->SetAsString(XIsFloatType(da->DataType()) || XIsIntegerType(da->DataType()) ? da->AsString().trimmed()
                                                                                  : da->AsString());
  else if (XIsDateTimeType(t))
    a->SetAsDateTime(da->AsDateTime());
  else if (XIsFloatType(t))
    a->SetAsFloat(da->AsFloat());
  else
    a->SetAsLargeInt(da->AsLargeInt());
}

}  // namespace

namespace generadoc {

bool CampoVuoto(TXField* f) {
  if (!f || f->IsNull()) return true;
  const TFieldType t = f->DataType();
  if (XIsStringType(t) || XIsMemoType(t)) return f->AsString().isEmpty();
  if (XIsDateTimeType(t)) return dayNumberFromDateTime(f->AsDateTime()) == 0;
  if (XIsFloatType(t)) return ConfrontaValori(6, f->AsFloat(), 0) == 0;
  if (XIsIntegerType(t) || t == ftBoolean) return f->AsLargeInt() == 0;
  // A type not recognised above counts as filled, so nothing is written over it.
  return false;
}

void AssegnaValoreDefault(TDataSet* testa, const QString& campo, TDataSet* destinazione, TDataSet* controparte,
                          const std::function<bool(TDataSet*)>& esenzioneValida) {
  // FindField instead of Campo: a head without this field is skipped quietly, which lets one list
  // of names serve every kind of document.
  TXField* f = testa->FindField(campo);
  if (!f) return;
  const TFieldType t = f->DataType();
  const bool gestito = XIsStringType(t) || XIsMemoType(t) || XIsIntegerType(t) || t == ftBoolean || XIsFloatType(t) ||
                       XIsDateTimeType(t);
  // A value already on the head wins over both sources.
  if (!gestito || !CampoVuoto(f)) return;
  const bool esenzione = campo.compare(QLatin1String("IdEsenzione"), Qt::CaseInsensitive) == 0;
  auto prova = [&](TDataSet* sorgente) {
    // Tested again on each call because the first source may have filled the field. With IdPorto 3
    // on the destination and 5 on the counterpart, the head takes 3 and the second call stops
    // here. A refused exemption has been cleared, so the second source still gets its turn.
    if (!sorgente || !CampoVuoto(f)) return;
    TXField* s = sorgente->FindField(campo);
    if (!SorgenteValorizzata(s)) return;
    Copia(s, f);
    // An exemption needs a declaration of intent valid at the date.
    if (esenzione && esenzioneValida && !CampoVuoto(f) && !esenzioneValida(sorgente)) f->Clear();
  };
  // The order of these two calls is what gives the destination precedence.
  prova(destinazione);
  prova(controparte);
}

}  // namespace generadoc

// Runs the calculation inside a step frame and drops the frame's result: an ordinary exception
// ends as a warning and the caller is not told. CalcolaPesiVolumeRigoInterno lets the exception
// out instead.
void TFXzqvAgentiDMGeneraDocumenti::CalcolaPesiVolumeRigo(int Tipo, TDataSet* dsRigo, const QString& /*CampoQta*/) {
  Passo([&] {
    CalcolaPesiVolumeRigoInterno(Tipo, dsRigo);
    return true;
  });
}

void TFXzqvAgentiDMGeneraDocumenti::CalcolaPesiVolumeRigoInterno(int Tipo, TDataSet* dsRigo) {
  // One value already present is enough to leave the whole row alone. A row with PesoLordo 12.5
  // and Volume 0 keeps its zero volume, so figures given with the row are not mixed with
  // calculated ones.
  if (ConfrontaValori(0, NumeroCampo(dsRigo, QStringLiteral("NumeroImballi")), 0) != 0 ||
      ConfrontaValori(3, NumeroCampo(dsRigo, QStringLiteral("PesoLordo")), 0) != 0 ||
      ConfrontaValori(3, NumeroCampo(dsRigo, QStringLiteral("PesoNetto")), 0) != 0 ||
      ConfrontaValori(6, NumeroCampo(dsRigo, QStringLiteral("Volume")), 0) != 0)
    return;
  // Older ERP databases have no package quantity worth keeping.
  if (UsaQtaImballo() && ConfrontaValori(6, NumeroCampo(dsRigo, QStringLiteral("QtaImballo")), 0) != 0) return;
  // The row must be writable before the calculation stores its results; this method does not post
  // it.
  InModifica(dsRigo);
  CalcolaPesiVolumeRigoDoc(dsRigo, Base().lkArticoli, -1, Tipo, false);
}

// Fills the gaps of a head in a fixed order, since later steps read what earlier ones wrote. Steps
// 3 to 12 need a counterpart that is found; the others run without one. An exception stops the
// sequence and fields set until then stay set. The method never calls InModifica on the head, so
// it expects one already in insert or edit.
bool TFXzqvAgentiDMGeneraDocumenti::CompletaTestaBase(int TipoCF, TDataSet* dsTesta, bool AggScontiT,
                                                      bool GesContoBonifici) {
  return Passo([&] {
    TDMIBase& base = Base();
    TXZT4Config& cfg = Configurazione(Database());
    // 1. the working date
    if (Giorno(dsTesta, QStringLiteral("DataDocumento")) == 0)
      SetGiorno(dsTesta, QStringLiteral("DataDocumento"), dayNumberFromDate(DatiUtenteCorrente().Data));
    // Read back after the default, so the declaration check, the payment date, the exchange rate
    // and the year all rest on the same day.
    const DayNumber dataDoc = Giorno(dsTesta, QStringLiteral("DataDocumento"));

    // 2. the counterpart
    TXlkTable* cf = nullptr;
    QString codice;
    // 0 is a customer, 2 a supplier held in the customer fields, 1 a supplier held in the supplier
    // fields. Any other value leaves `cf` null, and steps 3 to 12 are skipped.
    switch (TipoCF) {
      case 0:
        cf = base.lkClienti;
        SetTesto(dsTesta, QStringLiteral("IdClienteTp"), QStringLiteral("CL"));
        codice = TestoCampo(dsTesta, QStringLiteral("IdCliente"));
        break;
      case 2:
        cf = base.lkFornitori;
        SetTesto(dsTesta, QStringLiteral("IdClienteTp"), QStringLiteral("FO"));
        codice = TestoCampo(dsTesta, QStringLiteral("IdCliente"));
        break;
      case 1:
        cf = base.lkFornitori;
        SetTesto(dsTesta, QStringLiteral("IdFornitoreTp"), QStringLiteral("FO"));
        codice = TestoCampo(dsTesta, QStringLiteral("IdFornitore"));
        break;
      default: break;
    }
    // Looks the counterpart up again at each call, because `cf` is a shared lookup table whose
    // current row can be moved by other code. Call it just before reading `cf`. It answers null
    // for an empty or unknown code.
    auto controparte = [&]() -> TDataSet* {
      if (!cf || codice.isEmpty()) return nullptr;
      return cf->Locate(QStringLiteral("IdConto"), codice) ? cf : nullptr;
    };

    if (controparte()) {
      // 3. destination consistency
      int idDest = InteroCampo(dsTesta, QStringLiteral("IdDestinazione"));
      // A destination code counts only with FlTipoDest 1: code 7 with flag 0 becomes code 0. The
      // test below covers the reverse, where flag 1 without a code falls back to 0. A flag of 2 is
      // left as it is and matters again in step 11.
      if (idDest != 0 && InteroCampo(dsTesta, QStringLiteral("FlTipoDest")) != 1) {
        SetIntero(dsTesta, QStringLiteral("IdDestinazione"), 0);
        idDest = 0;
      }
      if (idDest == 0 && InteroCampo(dsTesta, QStringLiteral("FlTipoDest")) == 1)
        SetIntero(dsTesta, QStringLiteral("FlTipoDest"), 0);

      // 4. the destination
      const QString cfTipo = TestoCampo(cf, QStringLiteral("IdContoTp"));
      // The key is copied while `cf` stands on the right row, so later destination lookups do not
      // depend on where its cursor has gone.
      const QString cfConto = TestoCampo(cf, QStringLiteral("IdConto"));
      TXlkTable* lkDest = base.lkDestinazioni;
      auto destinazione = [&]() -> TDataSet* {
        if (idDest == 0) return nullptr;
        return lkDest->Locate(QStringLiteral("IdContoTp;IdConto;IdDestinazione"), QVariantList{cfTipo, cfConto, idDest})
                   ? lkDest
                   : nullptr;
      };
      // Only the fact that it exists is remembered, not the position: the row is located again for
      // each field, and an unknown destination is left out for all of them.
      const bool destTrovata = destinazione() != nullptr;

      // 5. counterpart account and language
      controparte();
      // An account or a language already on the head is kept; only an empty text or a language 0
      // is taken from the counterpart.
      if (TestoCampo(dsTesta, QStringLiteral("IdConto")).isEmpty() && HaCampo(cf, QStringLiteral("IdContropartita")))
        SetTesto(dsTesta, QStringLiteral("IdConto"), TestoCampo(cf, QStringLiteral("IdContropartita")));
      if (InteroCampo(dsTesta, QStringLiteral("IdLingua")) == 0)
        SetIntero(dsTesta, QStringLiteral("IdLingua"), InteroCampo(cf, QStringLiteral("IdLingua")));

      // 6. the default rule, destination first
      auto esenzioneValida = [&](TDataSet* sorgente) {
        // The rule reads the exemption of the record it was copied from.
        return SBas().LettIntentoValida(dataDoc, sorgente, TipoCF);
      };
      auto predefinito = [&](const char* campo) {
        // Both looked up again: the declaration check may read other rows.
        TDataSet* dest = destTrovata ? destinazione() : nullptr;
        TDataSet* cp = controparte();
        AssegnaValoreDefault(dsTesta, QString::fromLatin1(campo), dest, cp, esenzioneValida);
      };
      // Must run before the later steps that read these fields: IdPagamento in step 10,
      // IdTipoTrasporto in step 14 and IdDivisa for the exchange rate in step 17.
      for (const char* campo : kCampiDefault) predefinito(campo);

      // 7. head discounts
      if (AggScontiT) {
        // The default rule may have moved `cf`, and the discounts are read from it directly.
        controparte();
        // Each slot is judged alone: a head with Sconto1 at 10 and Sconto2 at 0 keeps its 10 and
        // takes the counterpart's second discount.
        for (int i = 1; i <= 5; ++i) {
          const QString nome = QStringLiteral("Sconto%1").arg(i);
          if (HaCampo(dsTesta, nome) && ConfrontaValori(6, NumeroCampo(dsTesta, nome), 0) == 0 && HaCampo(cf, nome))
            SetValore(dsTesta, nome, NumeroCampo(cf, nome));
        }
      }

      if (TipoCF != 0) {
        // 8. supplier documents
        SetTestoSeEsiste(dsTesta, QStringLiteral("IdAgente1"), QString());
        // These resets ignore what the head held, so values that came in with a supplier document,
        // or were copied by the default rule, do not remain.
        SetTestoSeEsiste(dsTesta, QStringLiteral("IdAgente2"), QString());
        SetTestoSeEsiste(dsTesta, QStringLiteral("IdZonaConsegna"), QString());
        SetInteroSeEsiste(dsTesta, QStringLiteral("FlSpeseBolli"), 0);
        SetInteroSeEsiste(dsTesta, QStringLiteral("FlSpeseIncasso"), 0);
        SetInteroSeEsiste(dsTesta, QStringLiteral("FlSpeseBolliEse"), 0);
        if (GesContoBonifici) SetTestoSeEsiste(dsTesta, QStringLiteral("IdContoBonifici"), QString());
        SetInteroSeEsiste(dsTesta, QStringLiteral("IdDestinazioneAmm"), 0);
        // Cleared only now because the default rule has already used the destination; doing it
        // before step 6 would lose the values the destination supplies.
        SetInteroSeEsiste(dsTesta, QStringLiteral("IdDestinazione"), 0);
        SetInteroSeEsiste(dsTesta, QStringLiteral("FlTipoDest"), 0);
      } else {
        // 9. customer documents
        for (const char* campo : kCampiDefaultCliente) predefinito(campo);
        // The declaration check inside the default rule may have moved `cf`, and the flags below
        // are read from it directly.
        controparte();
        for (const char* campo : {"FlSpeseBolli", "FlSpeseIncasso", "FlSpeseBolliEse"}) {
          const QString nome = QString::fromLatin1(campo);
          // Unlike the default fields, these flags are overwritten even when the head already had
          // a value. FlSpeseIncasso also decides in step 13 whether SpeseIncasso is reset to 0.
          if (HaCampo(dsTesta, nome)) SetIntero(dsTesta, nome, InteroCampo(cf, nome));
        }

        // 10. bank-transfer account
        const QString pagamento = TestoCampo(dsTesta, QStringLiteral("IdPagamento"));
        if (!pagamento.isEmpty() && base.lkPagamenti->Locate(QStringLiteral("IdPagamento"), pagamento)) {
          const QString tipoMov = TestoCampo(base.lkPagamenti, QStringLiteral("IdTipoMovimento"));
          // This lookup may be absent or still closed, so it is opened on demand before being
          // searched.
          if (base.lkTipiMovScad && !base.lkTipiMovScad->Active()) base.lkTipiMovScad->Open();
          // The counterpart lookup stands last in the chain: it runs only when all the other
          // conditions hold, and it leaves `cf` on the right row for the read that follows. An
          // account already on the head is kept.
          if (GesContoBonifici && base.lkTipiMovScad && !tipoMov.isEmpty() &&
              base.lkTipiMovScad->Locate(QStringLiteral("IdTipoMovimento"), tipoMov) &&
              TestoCampo(base.lkTipiMovScad, QStringLiteral("FlTipoPagamento")) == QLatin1String("BO") &&
              TestoCampo(dsTesta, QStringLiteral("IdContoBonifici")).isEmpty() && controparte())
            SetTesto(dsTesta, QStringLiteral("IdContoBonifici"), TestoCampo(cf, QStringLiteral("IdContoBonifici")));
        }

        // 11. brands
        if (InteroCampo(dsTesta, QStringLiteral("FlTipoDest")) != 2 && SBas().lkMarche &&
            SBas().lkMarche->Locate(QStringLiteral("IdCliente;IdDestinazione"),
                                    QVariantList{TestoCampo(dsTesta, QStringLiteral("IdCliente")),
                                                 InteroCampo(dsTesta, QStringLiteral("IdDestinazione"))})) {
          // Each brand is filled separately and only when empty, so a head with Marca1 set can
          // still take Marca2 from the table.
          for (const char* campo : {"Marca1", "Marca2", "MarcheEstese"}) {
            const QString nome = QString::fromLatin1(campo);
            if (HaCampo(dsTesta, nome) && TestoCampo(dsTesta, nome).isEmpty())
              SetTesto(dsTesta, nome, TestoCampo(SBas().lkMarche, nome));
          }
        }

        // 12. head commissions
        if (cfg.BPRA01()->FlProvvRigo()) {
          // With FlProvvRigo on, both head rates are forced to 0, even if the head came with
          // values.
          SetValore(dsTesta, QStringLiteral("Provvigione1"), 0);
          SetValore(dsTesta, QStringLiteral("Provvigione2"), 0);
        } else {
          // Relies on step 9 having filled the agents. With IdAgente1 set, Provvigione1 at 0 and
          // the agent's PercProvvigione at 5, the head gets 5; a rate already present is kept, and
          // an unknown agent changes nothing.
          for (int i = 1; i <= 2; ++i) {
            const QString provv = QStringLiteral("Provvigione%1").arg(i);
            const QString agente = TestoCampo(dsTesta, QStringLiteral("IdAgente%1").arg(i));
            if (ConfrontaValori(6, NumeroCampo(dsTesta, provv), 0) == 0 && !agente.isEmpty() &&
                base.lkAgenti->Locate(QStringLiteral("IdAgente"), agente))
              SetValore(dsTesta, provv, NumeroCampo(base.lkAgenti, QStringLiteral("PercProvvigione")));
          }
        }
      }
    }

    // 13. collection expenses
    if (InteroCampo(dsTesta, QStringLiteral("FlSpeseIncasso")) == 0 && HaCampo(dsTesta, QStringLiteral("SpeseIncasso")))
      SetValore(dsTesta, QStringLiteral("SpeseIncasso"), 0);
    // 14. a transport without carrier
    const QString trasporto = TestoCampo(dsTesta, QStringLiteral("IdTipoTrasporto"));
    // An empty code and "0" both mean that no transport was chosen, so the carriers are left
    // alone. Otherwise a kind with FlSpedizione 0 removes both of them, including those the
    // default rule has just copied.
    if (!trasporto.isEmpty() && trasporto != QLatin1String("0") &&
        base.lkTipiTrasporto->Locate(QStringLiteral("IdTipoTrasporto"), trasporto) &&
        InteroCampo(base.lkTipiTrasporto, QStringLiteral("FlSpedizione")) == 0) {
      SetTestoSeEsiste(dsTesta, QStringLiteral("IdSpedizione1"), QString());
      SetTestoSeEsiste(dsTesta, QStringLiteral("IdSpedizione2"), QString());
    }
    // 15. payment date
    if (Giorno(dsTesta, QStringLiteral("DataPagamento")) == 0 && HaCampo(dsTesta, QStringLiteral("DataPagamento")))
      SetGiorno(dsTesta, QStringLiteral("DataPagamento"), dataDoc);
    // 16. the operator
    if (HaCampo(dsTesta, QStringLiteral("IdOperatore")) && InteroCampo(dsTesta, QStringLiteral("IdOperatore")) == 0)
      SetIntero(dsTesta, QStringLiteral("IdOperatore"), DatiUtenteCorrente().IdUtente);
    // 17. exchange rate
    CambioTesta(dsTesta, dataDoc);
    // 18. the year
    if (InteroCampo(dsTesta, QStringLiteral("Anno")) == 0)
      SetIntero(dsTesta, QStringLiteral("Anno"), dateFromDayNumber(dataDoc).year());
    return true;
  });
}

// Checks a head that CompletaTestaBase has filled. Errors are shown and make the result false, but
// the checks go on, so one run reports every problem it finds. The steps marked as repairing only
// warn, correct the field and leave the result as it was; since they write to the head, it must be
// in insert or edit.
bool TFXzqvAgentiDMGeneraDocumenti::ControllaTestaBase(int TipoCF, TDataSet* dsTesta) {
  return Passo([&] {
    TDMIBase& base = Base();
    bool risultato = true;
    auto errore = [&](const QString& testo) {
      Avviso(testo);
      risultato = false;
    };
    // 1. year
    const int anno = InteroCampo(dsTesta, QStringLiteral("Anno"));
    // Both limits are accepted: 1980 and 2050 pass, 1979 and 2051 do not.
    if (anno < 1980 || anno > 2050) errore(QStringLiteral("Anno documento <%1> non valido").arg(anno));
    // 2. counterpart
    if (TipoCF == 1) {
      const QString codice = TestoCampo(dsTesta, QStringLiteral("IdFornitore"));
      if (codice.isEmpty() || !base.lkFornitori->Locate(QStringLiteral("IdConto"), codice))
        errore(QStringLiteral("Fornitore non valido <") + codice + QStringLiteral(">"));
    } else {
      const QString codice = TestoCampo(dsTesta, QStringLiteral("IdCliente"));
      // TipoCF 2 reads the customer field but looks the code up among the suppliers, matching how
      // CompletaTestaBase stores it.
      TXlkTable* lk = TipoCF == 2 ? base.lkFornitori : base.lkClienti;
      if (codice.isEmpty() || !lk->Locate(QStringLiteral("IdConto"), codice))
        errore((TipoCF == 2 ? QStringLiteral("Fornitore non valido <") : QStringLiteral("Cliente non valido <")) +
               codice + QStringLiteral(">"));
    }
    // 3. exemption
    const QString esenzione = TestoCampo(dsTesta, QStringLiteral("IdEsenzione"));
    // The exemption is optional, so only a code that is present is looked up; currency and payment
    // below are errors when empty too.
    if (!esenzione.isEmpty() && !base.lkAliquoteIva->Locate(QStringLiteral("IdIva"), esenzione))
      errore(QStringLiteral("Tipo esenzione non valido <") + esenzione + QStringLiteral(">"));
    // 4. currency
    const QString divisa = TestoCampo(dsTesta, QStringLiteral("IdDivisa"));
    // The currency lookup may still be closed at this point, and Locate needs it open.
    if (!base.lkDivise->Active()) base.lkDivise->Open();
    if (divisa.isEmpty() || !base.lkDivise->Locate(QStringLiteral("IdDivisa"), divisa))
      errore(QStringLiteral("Codice divisa non valido <") + divisa + QStringLiteral(">"));
    // 5. payment
    const QString pagamento = TestoCampo(dsTesta, QStringLiteral("IdPagamento"));
    if (pagamento.isEmpty() || !base.lkPagamenti->Locate(QStringLiteral("IdPagamento"), pagamento))
      errore(QStringLiteral("Codice pagamento non valido <") + pagamento + QStringLiteral(">"));
    // 6. price list (its test shows its own message), exchange date
    const bool listinoValido =
        Bbas().TestCodiceListino(TestoCampo(dsTesta, QStringLiteral("IdListino")), TipoCF == 1 ? 1 : 0, true);
    // The price list was tested first, so its own message appears even when the date is missing.
    // Here a refused list only turns the result false, without a second message.
    if (Giorno(dsTesta, QStringLiteral("DataCambio")) <= 0)
      errore(QStringLiteral("Data cambio non presente"));
    else if (!listinoValido)
      risultato = false;
    // 7. destination
    const int idDest = InteroCampo(dsTesta, QStringLiteral("IdDestinazione"));
    const QString tipoConto = TestoCampo(dsTesta, QStringLiteral("IdClienteTp"));
    const QString conto = TestoCampo(dsTesta, QStringLiteral("IdCliente"));
    // Shared by the delivery and the administrative destination; both are searched under the
    // head's IdClienteTp and IdCliente, so a destination of another account is not found.
    auto trovaDest = [&](int id) {
      return base.lkDestinazioni->Locate(QStringLiteral("IdContoTp;IdConto;IdDestinazione"),
                                         QVariantList{tipoConto, conto, id});
    };
    // Supplier heads reach this with code 0, because CompletaTestaBase resets it, and skip the
    // check. A destination whose FlTipo is 2 is refused here, yet it is the only kind accepted as
    // IdDestinazioneAmm below.
    if (idDest != 0) {
      if (!trovaDest(idDest))
        errore(QStringLiteral("Codice destinazione non valido < ") + QString::number(idDest) + QStringLiteral(">"));
      else if (InteroCampo(base.lkDestinazioni, QStringLiteral("FlTipo")) != 0)
        errore(QStringLiteral("Destinazione non di consegna merce < ") + QString::number(idDest) + QStringLiteral(">"));
    }
    // 8. customer documents: administrative destination, agents (repairing)
    if (TipoCF == 0) {
      const int idAmm = InteroCampo(dsTesta, QStringLiteral("IdDestinazioneAmm"));
      if (idAmm != 0) {
        if (!trovaDest(idAmm))
          errore(QStringLiteral("Codice destinazione amministrativa non valido < ") + QString::number(idAmm) +
                 QStringLiteral(">"));
        else if (InteroCampo(base.lkDestinazioni, QStringLiteral("FlTipo")) != 2)
          errore(QStringLiteral("Destinazione non amministrativa < ") + QString::number(idAmm) + QStringLiteral(">"));
      }
      for (int i = 1; i <= 2; ++i) {
        const QString campo = QStringLiteral("IdAgente%1").arg(i);
        const QString agente = TestoCampo(dsTesta, campo);
        // An unknown agent is blanked instead of failing the document, so `risultato` is not
        // touched.
        if (!agente.isEmpty() && !base.lkAgenti->Locate(QStringLiteral("IdAgente"), agente)) {
          Avviso(QStringLiteral("Agente %1 <%2> inesistente").arg(i).arg(agente));
          SetTesto(dsTesta, campo, QString());
        }
      }
    }
    // 9. transport kind (repairing)
    auto utilizzabile = [](TXlkTable* lk, const QString& chiave, const QString& valore) {
      // The order of the conditions matters: FlUtilizzo is read from the row that Locate has just
      // found. An empty value counts as not usable, so callers with an optional field test for
      // empty first.
      return !valore.isEmpty() && lk->Locate(chiave, valore) && InteroCampo(lk, QStringLiteral("FlUtilizzo")) != 1;
    };
    const QString trasporto = TestoCampo(dsTesta, QStringLiteral("IdTipoTrasporto"));
    // No test for empty comes first, so a head without a transport kind is also warned about and
    // set to "1".
    if (!utilizzabile(base.lkTipiTrasporto, QStringLiteral("IdTipoTrasporto"), trasporto)) {
      Avviso(QStringLiteral("Tipo trasporto <%1> non valido o non utilizzabile").arg(trasporto));
      SetTesto(dsTesta, QStringLiteral("IdTipoTrasporto"), QStringLiteral("1"));
    }
    // 10. carriers (repairing)
    for (int i = 1; i <= 2; ++i) {
      const QString campo = QStringLiteral("IdSpedizione%1").arg(i);
      const QString codice = TestoCampo(dsTesta, campo);
      // A head without a carrier is accepted; only a code that is present but unknown or not
      // usable is blanked.
      if (!codice.isEmpty() && !utilizzabile(base.lkSpedizionieri, QStringLiteral("IdSpedizione"), codice)) {
        Avviso(QStringLiteral("Spedizioniere %1 <%2> non valido o non utilizzabile").arg(i).arg(codice));
        SetTesto(dsTesta, campo, QString());
      }
    }
    // 11. port (repairing)
    const QString porto = TestoCampo(dsTesta, QStringLiteral("IdPorto"));
    if (!porto.isEmpty() && !utilizzabile(base.lkPorti, QStringLiteral("IdPorto"), porto)) {
      Avviso(QStringLiteral("Porto <%1> non valido o non utilizzabile").arg(porto));
      SetTesto(dsTesta, QStringLiteral("IdPorto"), QString());
    }
    return risultato;
  });
}

namespace {

// The head's taxable amount, VAT and total from the document's totals rows
// (the totals table finds one row at a time, by its key).
void ImpostaTotaliTesta(TDataSet* dsTesta, TDataSet* dsTotali, const QString& chiave, int valoreChiave) {
  const QString campi = chiave + QStringLiteral(";TipoRecord;Progressivo");
  // A missing row raises, so the head never receives zeros in place of totals that were not
  // calculated.
  if (!dsTotali->Locate(campi, QVariantList{valoreChiave, QStringLiteral("TII"), 1}))
    throw XException(QStringLiteral("Totali del documento non calcolati"));
  // Both amounts are taken before the next Locate, which moves the table off the "TII" row.
  const long double imponibile = NumeroCampo(dsTotali, QStringLiteral("Importo1"));
  const long double iva = NumeroCampo(dsTotali, QStringLiteral("Importo2"));
  if (!dsTotali->Locate(campi, QVariantList{valoreChiave, QStringLiteral("TDC"), 1}))
    throw XException(QStringLiteral("Totali del documento non calcolati"));
  const long double documento = NumeroCampo(dsTotali, QStringLiteral("Importo1"));
  // Each total is written only if this kind of head has the field.
  if (HaCampo(dsTesta, QStringLiteral("TotImponibile")))
    SetValore(dsTesta, QStringLiteral("TotImponibile"), imponibile);
  if (HaCampo(dsTesta, QStringLiteral("TotIva"))) SetValore(dsTesta, QStringLiteral("TotIva"), iva);
  if (HaCampo(dsTesta, QStringLiteral("TotDocumento"))) SetValore(dsTesta, QStringLiteral("TotDocumento"), documento);
}

}  // namespace

// Recalculates the head from its stored rows, so those must have been written before the call. It
// fills the totals table, copies the summary to the head, updates the counterpart's balances, then
// completes packages, weights, volume and labour. An exception ends the step through Passo; failed
// balances alone give false with the head's totals already in place.
bool TFXzqvAgentiDMGeneraDocumenti::CalcolaTotaliTesta(int Tipo, TDataSet* dsTesta) {
  const TDatiTipoDocumento* dati = DatiTipoDocumento(Tipo);
  return Passo([&] {
    // The type data is fetched outside the frame but tested inside it, so an unknown type ends as
    // a warning from the step.
    if (!dati || Tipo == tdMAG) throw XException(QStringLiteral("Tipo documento <%1> non valido").arg(Tipo));
    bool risultato = true;
    // Key and table names come from the type's data, which lets the same statements serve all the
    // accepted document kinds.
    const QString chiave = QString::fromLatin1(dati->ChiaveTesta);
    const int valoreChiave = InteroCampo(dsTesta, chiave);
    // 1. the rows as stored, read on the engine's connection, so inside the
    // caller's transaction.
    qRigheDoc->Close();
    qRigheDoc->SetDatabase(&Database());
    // The key bound, so the statement stays prepared from one document to the next.
    qRigheDoc->SetSQL({QStringLiteral("SELECT *"), QStringLiteral("FROM ") + QString::fromLatin1(dati->TabellaRighe),
                       QStringLiteral("WHERE ") + chiave + QStringLiteral(" = :Chiave"),
                       QStringLiteral("ORDER BY ") + chiave + QStringLiteral(", NumOrdine, ") +
                           QString::fromLatin1(dati->ChiaveRigo)});
    qRigheDoc->ParamByName(QStringLiteral("Chiave"))->SetAsInteger(valoreChiave);
    const QString tipoConto = TestoCampo(dsTesta, QStringLiteral("IdClienteTp"));
    const QString conto = TestoCampo(dsTesta, QStringLiteral("IdCliente"));
    // 2. a head that is not being written is found again by its key
    if (!InInserimentoOModifica(dsTesta) && !dsTesta->Locate(chiave, valoreChiave)) {
      switch (Tipo) {
        case tdDDT: throw XException(QStringLiteral("Errore in lettura testa DDT"));
        case tdFAT: throw XException(QStringLiteral("Errore in lettura testa fattura"));
        case tdORC: throw XException(QStringLiteral("Errore in lettura testa ordine"));
        default: throw XException(QStringLiteral("Errore in lettura testa offerte"));
      }
    }
    // 3.
    TXClientTable* totali = TabellaTotali(Tipo);
    RiapriVuota(totali);
    qRigheDoc->Open();
    // 4. invoices: the contribution
    if (Tipo == tdFAT) AggiornaValoreContributo(dsTesta, qRigheDoc);
    // 5. the totals engine
    TXParam_TotaliDocs P;
    P.FlTipoDocumento = Tipo;
    P.DST = dsTesta;
    P.DSR = qRigheDoc;
    P.DSTotDoc = nullptr;
    P.DSTotali = totali;
    // The scratch query is closed before it changes connection, and it gets the same one as the
    // rows so that it works inside the caller's transaction.
    TRSQAppo->Close();
    TRSQAppo->SetDatabase(&Database());
    P.QAppo = TRSQAppo;
    P.TipoOperazione = 0;
    P.FlScadenzeVariabili = false;
    // The head must be writable from here on: the summary, the packages and the weights are all
    // stored in it.
    InModifica(dsTesta);
    if (!CalcolaTotaliDocs(P, false)) {
      // A document without its totals must not be stored as if it had them.
      throw XException(QStringLiteral("Errore nel calcolo dei totali del documento"));
    }
    // The head's summary is the engine's, never what the device sent: the
    // totals rows of the taxable amount and VAT ("TII") and of the total ("TDC").
    ImpostaTotaliTesta(dsTesta, totali, chiave, valoreChiave);
    // 6. progressive totals of the counterpart
    // Under a savepoint: its failure must leave the document's transaction usable.
    bool saldi = false;
    // Any ordinary failure in the balances becomes a warning, while the silent abort is caught
    // first and thrown on, so that it still reaches the step frame.
    try {
      importsupport::SottoSavepoint(Database(), QStringLiteral("EngineSaldiCF"),
                                    [&] { saldi = Bbas().AggiornaSaldiCF(tipoConto, conto, Tipo); });
    } catch (const EAbort&) {
      throw;
    } catch (const std::exception&) {
      // Set again because the body may already have stored true when the exception came, for
      // instance while the savepoint was being closed.
      saldi = false;
    }
    if (!saldi) {
      // The calculation continues after this warning; only the returned value records that the
      // balances were not updated.
      Avviso(QStringLiteral("Errore in aggiornamento progressivi anagrafiche"));
      risultato = false;
    }
    // 7. packages, weights and volume
    if (ConfrontaValori(0, NumeroCampo(dsTesta, QStringLiteral("NumeroColli")), 0) == 0 ||
        ConfrontaValori(3, NumeroCampo(dsTesta, QStringLiteral("PesoLordo")), 0) == 0 ||
        ConfrontaValori(3, NumeroCampo(dsTesta, QStringLiteral("PesoNetto")), 0) == 0 ||
        ConfrontaValori(6, NumeroCampo(dsTesta, QStringLiteral("TotaleVolume")), 0) == 0) {
      long double colli = 0, lordo = 0, netto = 0, mc = 0, altro = 0;
      // Rewinds first, because the earlier calculations were handed the same query and may have
      // left it at any row.
      for (qRigheDoc->First(); !qRigheDoc->Eof(); qRigheDoc->Next()) {
        colli += NumeroCampo(qRigheDoc, QStringLiteral("NumeroImballi"));
        lordo += NumeroCampo(qRigheDoc, QStringLiteral("PesoLordo"));
        netto += NumeroCampo(qRigheDoc, QStringLiteral("PesoNetto"));
        const long double volume = NumeroCampo(qRigheDoc, QStringLiteral("Volume"));
        // Only "MC", in either case, adds directly; any other unit, even an empty one, goes to
        // `altro`. Rows of 0.5 MC and 250000 in another unit give 0.5 + 250000 / 1000000 = 0.75.
        if (TestoCampo(qRigheDoc, QStringLiteral("UmVolume")).compare(QLatin1String("MC"), Qt::CaseInsensitive) == 0)
          mc = ArrotondaValore(6, mc + volume);
        else
          altro = ArrotondaValore(6, altro + volume);
      }
      // Volumes in other units are cubic centimetres.
      if (ConfrontaValori(6, altro, 0) > 0) mc += ArrotondaValore(6, altro / 1000000.0L);
      // Each head field is tested again on its own: a head with NumeroColli 3 and no weights keeps
      // 3 and takes the summed weights. The package sum is rounded to a whole number before it is
      // stored.
      if (ConfrontaValori(0, NumeroCampo(dsTesta, QStringLiteral("NumeroColli")), 0) == 0)
        SetIntero(dsTesta, QStringLiteral("NumeroColli"), static_cast<int>(ArrotondaValore(0, colli)));
      if (ConfrontaValori(3, NumeroCampo(dsTesta, QStringLiteral("PesoLordo")), 0) == 0)
        SetValore(dsTesta, QStringLiteral("PesoLordo"), lordo);
      if (ConfrontaValori(3, NumeroCampo(dsTesta, QStringLiteral("PesoNetto")), 0) == 0)
        SetValore(dsTesta, QStringLiteral("PesoNetto"), netto);
      if (ConfrontaValori(6, NumeroCampo(dsTesta, QStringLiteral("TotaleVolume")), 0) == 0)
        SetValore(dsTesta, QStringLiteral("TotaleVolume"), ArrotondaValore(6, mc));
    }
    // 8. labour
    int decValore = 0, decPrezzo = 0;
    // The labour calculation needs the price and amount decimals of the head's currency, so they
    // are read just before it.
    LeggiDecimaliDivisaDataset(Base().lkDivise, TestoCampo(dsTesta, QStringLiteral("IdDivisa")), decValore, decPrezzo);
    CalcolaManodoperaTestaDoc(dsTesta, qRigheDoc, 0, Tipo, decPrezzo, decValore, false, true);
    return risultato;
  });
}

// Completes the row's analytic fields from the document's causal. It has no step frame of its own,
// so exceptions go to the caller, and each normal path answers true, including those where nothing
// is assigned.
bool TFXzqvAgentiDMGeneraDocumenti::AssegnaAnaliticaRigo(int Tipo, TDataSet* dsTesta, TDataSet* dsRigo) {
  TDMIBase& base = Base();
  if (HaCampo(dsRigo, QStringLiteral("IdConto"))) {
    const QString conto = TestoCampo(dsRigo, QStringLiteral("IdConto"));
    // A known account with FlContAnalitica 0 takes no analytic data, so the row is left as it is.
    // An empty or unknown account does not stop the assignment.
    if (!conto.isEmpty() && base.lkConti->Locate(QStringLiteral("IdConto"), conto) &&
        InteroCampo(base.lkConti, QStringLiteral("FlContAnalitica")) == 0)
      return true;
  }
  // Only delivery notes and invoices have a causal table here; other kinds leave the row
  // unchanged.
  TXlkTable* causali = Tipo == tdDDT ? base.lkCausBolleCli : Tipo == tdFAT ? base.lkCausFattCli : nullptr;
  if (!causali) return true;
  TXZT4Config& cfg = Configurazione(Database());
  const int gesCommesse = cfg.BCAN01()->FlGesCommesse();
  const QString causale = TestoCampo(dsTesta, QStringLiteral("IdCausale"));
  // A successful lookup also leaves `causali` on the row that `assegna` reads; without one, no
  // field is filled.
  const bool trovata = !causale.isEmpty() && causali->Locate(QStringLiteral("IdCausale"), causale);
  auto assegna = [&](const char* campo) {
    const QString nome = QString::fromLatin1(campo);
    // Fills a field only if the row has it and it is empty, from the causal's field of the same
    // name.
    if (HaCampo(dsRigo, nome) && TestoCampo(dsRigo, nome).isEmpty() && trovata)
      SetTesto(dsRigo, nome, TestoCampo(causali, nome));
  };
  // The setting selects the fields: 1 gives IdContoCCR, 2 gives IdCommessa, 3 gives both, and any
  // other value neither. IdVoceCR follows its own flag, whatever this setting is.
  if (gesCommesse == 1 || gesCommesse == 3) assegna("IdContoCCR");
  if (gesCommesse == 2 || gesCommesse == 3) assegna("IdCommessa");
  if (cfg.BCAN01()->FlGesVociCR()) assegna("IdVoceCR");
  return true;
}

// Answers false without touching the table when serial numbers are switched off in the
// configuration. Otherwise it leaves TavoMatricoleCDS open on the document's serial numbers,
// replacing whatever it held before.
bool TFXzqvAgentiDMGeneraDocumenti::EsistonoMatricole(int Tipo, int Chiave) {
  if (!Configurazione(Database()).SMAT01()->FlGesMatricole()) return false;
  // Closed first, since both the connection and the selection are about to change.
  TavoMatricoleCDS->Close();
  TavoMatricoleCDS->SetDatabase(&Database());
  // Type and head key are both part of the selection: type 2 and key 150 give "FlTipoDocumento = 2
  // AND KTestaDoc = 150".
  TavoMatricoleCDS->ImpostaSQL(QStringLiteral("FlTipoDocumento = ") + QString::number(Tipo) +
                                   QStringLiteral(" AND KTestaDoc = ") + QString::number(Chiave),
                               QString());
  TavoMatricoleCDS->Open();
  // Just after opening, Bof and Eof are both true only when no row was found.
  return !(TavoMatricoleCDS->Bof() && TavoMatricoleCDS->Eof());
}
