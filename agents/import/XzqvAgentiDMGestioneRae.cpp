/*
 * Turns the electrical-waste fees of one product into document rows of their own. RAEGestioneTasse
 * reads the fees with a query, then for each one fills a row in the caller's rows dataset, lets
 * the document engine complete, check and update it, and posts a link row carrying the keys of
 * both rows. The helpers supply what differs by document kind: key and quantity fields, error
 * texts and the lookup of document reasons. Errors travel as exceptions to a single handler, which
 * takes out the fee row in progress, shows the reason and answers false.
 */
#include "agents/import/XzqvAgentiDMGestioneRae.h"

#include "agents/import/XzqvAgentiDMGeneraDocumenti.Support.h"
#include "agents/import/XzqvAgentiDMGeneraDocumenti.h"
#include "erp/base/Amounts.h"
#include "erp/base/Currencies.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/RowValues.h"
#include "erp/base/XElencoTipiDocumento.h"
#include "erp/documents/DMI_SBas.h"
#include "erp/stock/DMI_BMag.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/data/XSQLDataSet.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"

#include <cmath>

using namespace generadoc;

namespace {

// RAEArticoliTasse with its fee and the article's constitution kind.
const QStringList kSqlRAETasse{
    QStringLiteral("SELECT T.IdTassa AS DsCodProdotto, T.DsTassa AS Descrizione, T.ImpTassa AS Prezzo, T.IdIva,"),
    QStringLiteral(
        "T.IdContoRicavoTp, T.IdContoRicavo, T.IdTipoRicavo, T.IdContoCostoTp, T.IdContoCosto, T.IdTipoCosto,"),
    QStringLiteral("AT.Quantita, A.FlGesRAE AS FlTipoCostituzione"),
    QStringLiteral("FROM RAEArticoliTasse AT"),
    QStringLiteral("JOIN RAETasse T ON T.IdTassa = AT.IdTassa"),
    QStringLiteral("JOIN Articoli A ON A.IdProdotto = AT.IdProdotto"),
    QStringLiteral("WHERE A.FlGesRAE <> 0 AND AT.IdProdotto = :IdProdotto"),
    QStringLiteral("ORDER BY AT.IdTassa")};

// What changes from one document kind to the next, so that the row-building code can stay common.
// The field names are read as Latin-1, the error texts as UTF-8.
struct DatiTipo {
  int tipo;
  const char* chiaveTesta;
  const char* chiaveRigo;
  // Orders and offers keep the quantity in QuantitaOrd, delivery notes and invoices in Quantita;
  // the row is both written and read back through this name.
  const char* campoQuantita;
  const char* erroreCompleta;
  const char* erroreControlla;
  const char* erroreAggiorna;
};

// The kinds are matched by their tipo value, not by position: there is no kind 3, so offers (4)
// sit at index 3. A new kind needs an entry here, a case in CausaliDi and one in the engine
// switch.
const DatiTipo kTipiRae[] = {
    {0, "KBolleCliT", "KBolleCliR", "Quantita", "Errore in generazione rigo RAEE DDT ",
     "Errore in controllo rigo RAEE DDT ", "Errore in aggiornamenti righe RAEE DDT"},
    {1, "KFattCliT", "KFattCliR", "Quantita", "Errore in generazione rigo RAEE fattura",
     "Errore in controllo rigo RAEE fattura ", "Errore in aggiornamenti righe RAEE Fattura"},
    {2, "KOrdiniCliT", "KOrdiniCliR", "QuantitaOrd", "Errore in generazione rigo RAEE ordine ",
     "Errore in controllo rigo RAEE ordine ", "Errore in aggiornamenti righe RAEE Ordine"},
    {4, "KOfferteCliT", "KOfferteCliR", "QuantitaOrd", "Errore in generazione rigo RAEE offerta",
     "Errore in controllo rigo RAEE offerta ", "Errore in aggiornamenti righe RAEE Offerta"},
};

// Returns a reference into the static table, so it stays valid for the whole run. An unlisted kind
// throws, and since this is called before the first Append, no row has been touched by then.
const DatiTipo& TipoRae(int tipo) {
  for (const DatiTipo& t : kTipiRae) {
    if (t.tipo == tipo) return t;
  }
  throw XException(QStringLiteral("Tipo documento <%1> non gestito per le tasse RAEE").arg(tipo));
}

// A null answer is allowed: the caller then skips the lookup and goes on with no credit note, no
// VAT-inclusive prices and no accounts from the document reason.
TDataSet* CausaliDi(int tipo) {
  if (!DMIBase) return nullptr;
  switch (tipo) {
    case 0: return DMIBase->lkCausBolleCli;
    case 1: return DMIBase->lkCausFattCli;
    case 2: return DMIBase->lkCausOrdCli;
    case 4: return DMIBase->lkCausOffCli;
    default: return nullptr;
  }
}

// The engine step of the kind; false raises the kind's text.
void Esito(bool esito, const char* testo) {
  // The engine steps report failure by returning false; throwing here brings them to the same
  // handler as every other error, and the text becomes the message the user sees.
  if (!esito) throw XException(QString::fromUtf8(testo));
}

}  // namespace

// Rounds up to a multiple of 1024 and then adds one more step, so a number off the grid skips the
// nearest multiple: 1025 rounds up to 2048 and gives 3072.
int ProssimoNumeroRiga(int numero) {
  return static_cast<int>((std::ceil(static_cast<double>(numero) / 1024.0) + 1) * 1024);
}

// The query is created once, with this object as its owner, and reused for each product row. Its
// database is not set here but at each run, when Database() can be resolved.
TXzqvAgentiDMGestioneRae::TXzqvAgentiDMGestioneRae(QObject* owner, TXDatabase* database)
    : QObject(owner), database_(database) {
  setObjectName(QStringLiteral("XzqvAgentiDMGestioneRae"));
  qRAETasse = new TXQuery(this);
  qRAETasse->SetName(QStringLiteral("qRAETasse"));
  qRAETasse->SetSQL(kSqlRAETasse);
}

TXzqvAgentiDMGestioneRae::~TXzqvAgentiDMGestioneRae() = default;

// The session's database is looked up again on each call rather than stored. A missing one throws,
// so callers get a reference they need not test.
TXDatabase& TXzqvAgentiDMGestioneRae::Database() const {
  TXDatabase* db = database_ ? database_ : BRVSession().GetDatabaseByName(QStringLiteral("GlobalDatabase"));
  if (!db) throw XException(QStringLiteral("Database della ditta non disponibile!"));
  return *db;
}

bool TXzqvAgentiDMGestioneRae::RAEGestioneTasse(const TRXzqvDatiRigoRae& ADatiRiga, int& ANumRiga) {
  TDataSet* testa = ADatiRiga.TTestaDoc;
  TDataSet* righe = ADatiRiga.TRigoDoc;
  TDataSet* legami = ADatiRiga.cdsRaeDati;
  // The fee row being built and, once posted, its key: a failure takes it out.
  bool rigoAperto = false;
  int chiavePostata = 0;
  QString campoChiaveRigo;
  try {
    TXDatabase& db = Database();
    TXZT4Config& cfg = Configurazione(db);
    const bool gesContropart = cfg.GetSVEN01()->FlGesContropart();
    const DatiTipo& tipo = TipoRae(ADatiRiga.TipoDoc);
    campoChiaveRigo = QString::fromLatin1(tipo.chiaveRigo);
    const QString campoChiaveTesta = QString::fromLatin1(tipo.chiaveTesta);
    const QString campoQuantita = QString::fromLatin1(tipo.campoQuantita);
    if (!testa || !righe || !legami) throw XException(QStringLiteral("Dati del rigo RAEE incompleti"));

    // A run that failed halfway leaves the query open, hence the Close before database and product
    // are changed.
    qRAETasse->Close();
    qRAETasse->SetDatabase(&db);
    if (TXParam* p = qRAETasse->Params().FindParam(QStringLiteral("IdProdotto"))) p->SetValue(ADatiRiga.IdProdotto);
    qRAETasse->Open();
    if (!qRAETasse->IsEmpty()) {
      const auto* bbas08 = cfg.GetBBAS08();
      const bool ivaSuTasse = bbas08->FlIvaSuTasse();
      // The floor here and on the document date drops the time of day, so the two are compared as
      // whole days: a document of 15:00 on the starting day does not count as earlier than it.
      const DayNumber dataIntTasse = std::floor(bbas08->DataIntTasse());
      const int tipoRigoRae = bbas08->TipoRigoRAE();

      const QString idClienteTp = TestoCampo(testa, QStringLiteral("IdClienteTp"));
      const QString idCliente = TestoCampo(testa, QStringLiteral("IdCliente"));
      const QString idDivisa = TestoCampo(testa, QStringLiteral("IdDivisa"));
      const DayNumber dataDoc = std::floor(Giorno(testa, QStringLiteral("DataDocumento")));
      const long double cambio = NumeroCampo(testa, QStringLiteral("Cambio"));
      const int chiaveTesta = InteroCampo(testa, campoChiaveTesta);

      bool notaCredito = false;
      bool scorporo = false;
      QString contiCausale[4];  // IdConto, IdContoCCR, IdVoceCR, IdCommessa
      TDataSet* causali = CausaliDi(ADatiRiga.TipoDoc);
      const QString causale = TestoCampo(testa, QStringLiteral("IdCausale"));
      // Locate moves the cursor of a lookup shared through DMIBase, so what is needed is copied
      // into locals straight away. Without a match the defaults above stand.
      if (causali && !causale.isEmpty() && causali->Locate(QStringLiteral("IdCausale"), causale)) {
        if (ADatiRiga.TipoDoc == 1 && DMIBase->XElencoTipiDocFatture()) {
          notaCredito = DMIBase->XElencoTipiDocFatture()
                            ->GetTipoDocumento(InteroCampo(causali, QStringLiteral("FlTipoDocumento")))
                            .FlNotaCredito;
        }
        scorporo = InteroCampo(causali, QStringLiteral("FlScorporo")) == 1;
        // Only delivery notes and invoices take accounts from the document reason; for orders and
        // offers the four strings stay empty and are skipped further down.
        if (ADatiRiga.TipoDoc == 0 || ADatiRiga.TipoDoc == 1) {
          contiCausale[0] = TestoCampo(causali, QStringLiteral("IdConto"));
          contiCausale[1] = TestoCampo(causali, QStringLiteral("IdContoCCR"));
          contiCausale[2] = TestoCampo(causali, QStringLiteral("IdVoceCR"));
          contiCausale[3] = TestoCampo(causali, QStringLiteral("IdCommessa"));
        }
      }
      const bool estera = IsDivisaEstera(idDivisa, dataDoc);
      // The price needs adjusting only when fee and document disagree about VAT. Fee with VAT and
      // document without: VAT is taken out. Fee without and document with: VAT is added. When both
      // agree, the price stays as it is.
      const bool adeguaIva = ivaSuTasse != scorporo;
      int decValore = 0;
      if (estera || adeguaIva) {
        // Six decimals serve as fallback when the currency is not found; otherwise its own
        // DecValore is used. The value matters only to the conversion and the VAT adjustment, so
        // it stays 0 when neither is due.
        decValore = 6;
        if (DMIBase && DMIBase->lkDivise) {
          if (!DMIBase->lkDivise->Active()) DMIBase->lkDivise->Open();
          if (DMIBase->lkDivise->Locate(QStringLiteral("IdDivisa"), idDivisa)) {
            decValore = InteroCampo(DMIBase->lkDivise, QStringLiteral("DecValore"));
          }
        }
      }

      // The counterpart results carry over from one fee to the next.
      QString ricavo, contoCCR, voceCR, commessa;
      TFXzqvAgentiDMGeneraDocumenti* engine = TFXzqvAgentiDMGeneraDocumenti::Instance();
      for (qRAETasse->First(); !qRAETasse->Eof(); qRAETasse->Next()) {
        righe->Append();
        rigoAperto = true;
        chiavePostata = 0;
        // The copy relies on the aliases of the query, which name the columns after row fields:
        // the fee's code arrives as DsCodProdotto, its amount as Prezzo. Renaming an alias would
        // leave the row field unfilled.
        CopiaCampiRecord(righe, qRAETasse, 0, 0, false);
        // Before the starting date of the fees, kind 2 is written as 1; other kinds, and documents
        // dated on or after that day, keep the article's value.
        if (HaCampo(righe, QStringLiteral("FlTipoCostituzione")) && dataDoc < dataIntTasse &&
            InteroCampo(righe, QStringLiteral("FlTipoCostituzione")) == 2) {
          SetIntero(righe, QStringLiteral("FlTipoCostituzione"), 1);
        }
        long double prezzo = NumeroCampo(righe, QStringLiteral("Prezzo"));
        if (estera) {
          // A conversion that cannot be made leaves the accounting-currency amount.
          const long double convertito = ConvertiDaDivisaConto(idDivisa, decValore, prezzo, cambio, dataDoc);
          if (!(ConfrontaValori(6, convertito, 0) == 0 && ConfrontaValori(6, prezzo, 0) != 0)) prezzo = convertito;
        }
        // The caller's counter moves on with each fee: starting from 1024, two fees get 2048 and
        // 3072. It is not set back if the row later fails.
        ANumRiga = ProssimoNumeroRiga(ANumRiga);
        SetIntero(righe, campoChiaveTesta, chiaveTesta);
        SetIntero(righe, QStringLiteral("NumOrdine"), ANumRiga);
        SetIntero(righe, QStringLiteral("TipoRigo"), tipoRigoRae);

        // Starts again from the product row's quantity for each fee, because the conversion
        // changes the variable in place. If it comes to 24 pieces and the fee counts 0.5 per
        // piece, the row gets 12.
        long double quantita = ADatiRiga.Quantita;
        if (DMIBMag)
          DMIBMag->ConvQuantitaProdotto(ADatiRiga.IdProdotto, ADatiRiga.IdUm, ADatiRiga.FattConvProd, quantita, false);
        const long double quantitaTassa = NumeroCampo(qRAETasse, QStringLiteral("Quantita"));
        SetValore(righe, campoQuantita, ArrotondaValore(Decimali(fnQuantita), quantitaTassa * quantita));
        SetIntero(righe, QStringLiteral("IdMagazzino"), ADatiRiga.IdMagazzino);

        // The head's exemption replaces the fee's VAT code before the rate is looked up, so the
        // price is adjusted with the rate of the code the row will really bear. TipoRigo must
        // already be set, as it is passed along.
        const QString esenzione = TestoCampo(testa, QStringLiteral("IdEsenzione"));
        if (!esenzione.isEmpty() && DMISBas) {
          SetTesto(righe, QStringLiteral("IdIva"),
                   DMISBas->AssegnaCodiceEsenzione(esenzione, QString(), InteroCampo(righe, QStringLiteral("TipoRigo")),
                                                   ADatiRiga.TipoDoc));
        }
        if (adeguaIva && DMIBase && DMIBase->lkAliquoteIva &&
            DMIBase->lkAliquoteIva->Locate(QStringLiteral("IdIva"), TestoCampo(righe, QStringLiteral("IdIva")))) {
          const long double aliquota = NumeroCampo(DMIBase->lkAliquoteIva, QStringLiteral("Aliquota"));
          if (ConfrontaValori(2, aliquota, 0) != 0) {
            // At a rate of 22, a fee of 10.00 without VAT becomes 12.20 in a document with
            // VAT-inclusive prices; in the opposite case 12.20 is split into 10.00 and 2.20, and
            // 10.00 remains.
            if (scorporo) {
              long double iva = 0;
              CalcolaPercentuale(iva, decValore, prezzo, aliquota);
              prezzo = prezzo + iva;
            } else {
              long double imponibile = 0, imposta = 0;
              ScorporoIva(decValore, imponibile, imposta, prezzo, aliquota);
              prezzo = prezzo - imposta;
            }
          }
        }
        SetValore(righe, QStringLiteral("Prezzo"), prezzo);

        if (gesContropart) {
          SetTestoSeEsiste(righe, QStringLiteral("IdContoTp"), QStringLiteral("SC"));
          const QString tipoRicavo = TestoCampo(righe, QStringLiteral("IdTipoRicavo"));
          if (!tipoRicavo.isEmpty() && !idCliente.isEmpty() && DMIBbas) {
            DMIBbas->TrovaContropartita(tipoRicavo, idClienteTp, idCliente, ADatiRiga.IdMagazzino, ricavo, contoCCR,
                                        voceCR, commessa, 0, notaCredito);
          }
          // Only results that were found are written; an empty one leaves the row's field as it
          // was.
          if (!ricavo.isEmpty()) SetTesto(righe, QStringLiteral("IdConto"), ricavo);
          if (!contoCCR.isEmpty()) SetTesto(righe, QStringLiteral("IdContoCCR"), contoCCR);
          if (!voceCR.isEmpty()) SetTesto(righe, QStringLiteral("IdVoceCR"), voceCR);
          if (!commessa.isEmpty()) SetTesto(righe, QStringLiteral("IdCommessa"), commessa);
        } else {
          // The order sets the precedence: accounts of the document reason go in first, then the
          // fee's own revenue account, if it has one, replaces IdConto and brings its account type
          // with it. The other three fields keep the document reason's values.
          const char* campi[4] = {"IdConto", "IdContoCCR", "IdVoceCR", "IdCommessa"};
          for (int i = 0; i < 4; ++i) {
            if (!contiCausale[i].isEmpty()) SetTesto(righe, QString::fromLatin1(campi[i]), contiCausale[i]);
          }
          const QString contoRicavo = TestoCampo(qRAETasse, QStringLiteral("IdContoRicavo"));
          if (!contoRicavo.isEmpty()) {
            SetTestoSeEsiste(righe, QStringLiteral("IdContoTp"),
                             TestoCampo(qRAETasse, QStringLiteral("IdContoRicavoTp")));
            SetTesto(righe, QStringLiteral("IdConto"), contoRicavo);
          }
        }

        // Fee rows bear no discount: net and net-net are the gross value. Written
        // after the kind's row completion, which would apply the head's discounts.
        auto importiLordi = [&] {
          // Quantity, price and flat-price flag are read back from the row when the lambda runs,
          // so whatever the completion step changed in them is taken into account.
          TKRigoDoc rigo;
          rigo.Quantita = NumeroCampo(righe, campoQuantita);
          rigo.Prezzo = NumeroCampo(righe, QStringLiteral("Prezzo"));
          rigo.Sconto1R = NumeroCampo(righe, QStringLiteral("Sconto1"));
          rigo.Sconto2R = NumeroCampo(righe, QStringLiteral("Sconto2"));
          rigo.Sconto3R = NumeroCampo(righe, QStringLiteral("Sconto3"));
          rigo.Sconto4R = NumeroCampo(righe, QStringLiteral("Sconto4"));
          rigo.Sconto5R = NumeroCampo(righe, QStringLiteral("Sconto5"));
          rigo.Sconto1T = NumeroCampo(testa, QStringLiteral("Sconto1"));
          rigo.Sconto2T = NumeroCampo(testa, QStringLiteral("Sconto2"));
          rigo.Sconto3T = NumeroCampo(testa, QStringLiteral("Sconto3"));
          rigo.Sconto4T = NumeroCampo(testa, QStringLiteral("Sconto4"));
          rigo.Sconto5T = NumeroCampo(testa, QStringLiteral("Sconto5"));
          rigo.ScontoPag = NumeroCampo(testa, QStringLiteral("ScontoPagamento"));
          rigo.IdDivisa = idDivisa;
          rigo.Cambio = cambio;
          rigo.Data = dataDoc;
          rigo.FlTipoDocumento = ADatiRiga.TipoDoc;
          rigo.KTesta = chiaveTesta;
          rigo.KRigo = InteroCampo(righe, campoChiaveRigo);
          rigo.IdProdotto = TestoCampo(righe, QStringLiteral("IdProdotto"));
          rigo.DecPrezzo = -1;
          rigo.DecValore = -1;
          rigo.lkDivise = DMIBase ? DMIBase->lkDivise : nullptr;
          XContestoValoriRigo ctx = ContestoValoriRigoDitta();
          ctx.db = &db;
          const bool forfait = InteroCampo(righe, QStringLiteral("FlPrezzoForf")) == 1;
          // The two calls differ only in the fourth-from-first choice of amount: 1 feeds the
          // Importo fields, 4 the Controvalore fields.
          const long double lordo = CalcolaValoreRigoDoc(ctx, rigo, 1, forfait, QString(), true, false, false, false);
          const long double lordoConto =
              CalcolaValoreRigoDoc(ctx, rigo, 4, forfait, QString(), true, false, false, false);
          for (const char* campo : {"ImportoLordo", "ImportoNetto", "ImportoNN"})
            SetValore(righe, QString::fromLatin1(campo), lordo);
          for (const char* campo : {"ControvaloreL", "ControvaloreN", "ControvaloreNN"}) {
            SetValore(righe, QString::fromLatin1(campo), lordoConto);
          }
        };
        // Each case keeps the same order: complete, overwrite the amounts, check, update. Moving
        // importiLordi later would have the check and the update work on the amounts left by the
        // completion. No default is needed, since TipoRae has already refused other kinds.
        switch (ADatiRiga.TipoDoc) {
          case 0:
            Esito(engine->CompletaRigoDDT(testa, righe, false), tipo.erroreCompleta);
            importiLordi();
            Esito(engine->ControllaRigoDDT(testa, righe), tipo.erroreControlla);
            Esito(engine->AggiornaDatiRigheDDT(testa, righe), tipo.erroreAggiorna);
            break;
          case 1:
            Esito(engine->CompletaRigoFAT(testa, righe, false), tipo.erroreCompleta);
            importiLordi();
            Esito(engine->ControllaRigoFAT(testa, righe), tipo.erroreControlla);
            Esito(engine->AggiornaDatiRigheFAT(testa, righe), tipo.erroreAggiorna);
            break;
          case 2:
            Esito(engine->CompletaRigoORC(testa, righe, false), tipo.erroreCompleta);
            importiLordi();
            Esito(engine->ControllaRigoORC(testa, righe), tipo.erroreControlla);
            Esito(engine->AggiornaDatiRigheORC(testa, righe), tipo.erroreAggiorna);
            break;
          case 4:
            Esito(engine->CompletaRigoOFC(testa, righe, false), tipo.erroreCompleta);
            importiLordi();
            Esito(engine->ControllaRigoOFC(testa, righe), tipo.erroreControlla);
            Esito(engine->AggiornaDatiRigheOFC(testa, righe), tipo.erroreAggiorna);
            break;
        }
        // The row update may already have written the row.
        if (InInserimentoOModifica(righe)) righe->Post();
        // From here until the link is posted, the row is known by its key instead of by the open
        // edit; the handler uses the two variables to choose between cancelling and deleting.
        rigoAperto = false;
        chiavePostata = InteroCampo(righe, campoChiaveRigo);

        legami->Append();
        SetIntero(legami, QStringLiteral("FlTipoDocumento"), ADatiRiga.TipoDoc);
        SetIntero(legami, QStringLiteral("KRigoDoc"), ADatiRiga.AKRigoRif);
        SetIntero(legami, QStringLiteral("KRigoRAE"), chiavePostata);
        SetIntero(legami, QStringLiteral("KTestaDoc"), chiaveTesta);
        legami->Post();
        // Row and link are now both in place, so the key is cleared: a failure on a later fee
        // leaves this pair in the document.
        chiavePostata = 0;
      }
    }
    qRAETasse->Close();
    return true;
  } catch (const EAbort&) {
    // An abort goes on to the caller unchanged; the message and the false answer are for other
    // exceptions.
    throw;
  } catch (const std::exception& e) {
    // The half-built fee row never reaches the document; the clean-up runs on
    // the way out of the failure reported below.
    IgnoraErrori([&] {
      // A pending link is dropped first, then the fee row: cancelled if still being edited,
      // otherwise found by key and deleted. Errors in here are swallowed so that the message shown
      // is that of the original failure.
      if (legami && InInserimentoOModifica(legami)) legami->Cancel();
      if (righe && rigoAperto && InInserimentoOModifica(righe)) {
        righe->Cancel();
      } else if (righe && (rigoAperto || chiavePostata > 0)) {
        // Written already (by the row update, or before its link failed).
        const int chiave = chiavePostata > 0 ? chiavePostata : InteroCampo(righe, campoChiaveRigo);
        // A key of zero or less means there is no written row to look for, so nothing is deleted.
        if (chiave > 0) {
          Database().RunIgnoringErrors([&] {
            if (righe->Locate(campoChiaveRigo, chiave)) righe->Delete();
          });
        }
      }
    });
    MostraMessaggio(MessaggioDi(e), mtInformation, {mbOK});
    return false;
  }
}
