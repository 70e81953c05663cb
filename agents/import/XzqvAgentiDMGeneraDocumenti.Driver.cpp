// The engine's own driver: one document per staged head, each in a
// transaction of its own, with the generated keys written back into the
// staged datasets. The first failure rolls its document back and ends the
// run; the documents before it stay committed.
#include "agents/import/XzqvAgentiDMGeneraDocumenti.Support.h"
#include "agents/import/ImportMessages.h"
#include "agents/import/XzqvAgentiDMGeneraDocumenti.h"
#include "agents/import/XzqvAgentiDMGestioneRae.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/DMI_Base.h"
#include "erp/stock/DMI_BMag.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XlkTable.h"

#include <cmath>

using namespace generadoc;

namespace {

// What the driver names and reads per kind.
struct TipoDriver {
  // The document kind as stored in TipoDocumento: one of 0, 1, 2, 4 or 99.
  int tipo;
  const char* nome;         // the kind name of the messages
  const char* parola;       // the step word
  // Goes into the middle of error texts, so for kind 0 a failed head check reads "Errore in
  // controllo testa DDT da".
  const char* chiaveTesta;  // empty for stock movements
  // Names the row key both in the staged rows and in the generated ones; the two values differ,
  // and the driver needs both.
  const char* chiaveRigo;
  // The quantity field of the generated row. Staged rows hold the amount in Quantita for every
  // kind.
  const char* campoQuantita;
};

// Each entry must agree with the switches on tipo in ElaboraDocumenti, whose default branches take
// over the last remaining kind. A new kind added here alone would fall into those defaults and be
// handled as a stock movement or an offer.
const TipoDriver kTipiDriver[] = {
    {0, "Ddt", "DDT", "KBolleCliT", "KBolleCliR", "Quantita"},
    {1, "Fattura", "fattura", "KFattCliT", "KFattCliR", "Quantita"},
    {2, "Ordine", "ordine", "KOrdiniCliT", "KOrdiniCliR", "QuantitaOrd"},
    {4, "Offerta", "offerta", "KOfferteCliT", "KOfferteCliR", "QuantitaOrd"},
    {99, "MovMagazzino", "magazzino", "", "KMovMag", "Quantita"},
};

// Returns null for a kind that is not in the table, such as 3; the driver turns that into an
// exception before any transaction is opened.
const TipoDriver* TipoDi(int tipo) {
  for (const TipoDriver& t : kTipiDriver) {
    if (t.tipo == tipo) return &t;
  }
  return nullptr;
}

// A staged detail as it was turned into a generated one (for the
// counterpart movement, which repeats them).
struct DettaglioGenerato {
  // A copy by value, because the staged cursor has moved on by the time the counterpart is
  // written.
  QVariantMap campi;
  // Kept apart from campi because the staged amount is in QuantitaDoc while the generated detail
  // takes it in Quantita.
  long double quantita = 0;
};

// Writes a generated key into the current staged record. A missing dataset or a dataset without
// the field is passed over silently, so a caller that does not want the keys back can leave the
// field out.
void ScriviChiave(TDataSet* staged, const char* campo, int valore) {
  const QString nome = QString::fromLatin1(campo);
  if (!staged || !staged->FindField(nome)) return;
  staged->Edit();
  staged->FieldByName(nome)->SetAsInteger(valore);
  staged->Post();
}

// The fields of the current record by name, for a later copy.
QVariantMap CampiDi(TDataSet* ds) {
  QVariantMap campi;
  for (int i = 0; i < ds->FieldCount(); ++i) {
    const TXField* f = ds->Fields()[size_t(i)];
    campi.insert(f->FieldName(), f->AsVariant());
  }
  return campi;
}

// Writes the saved values into the record being edited in the target; the caller must have
// appended or opened it for editing and must post it. Names unknown to the target are skipped.
void CopiaCampi(const QVariantMap& campi, TDataSet* a) {
  for (auto it = campi.cbegin(); it != campi.cend(); ++it) {
    TXField* f = a->FindField(it.key());
    // The row's own key and its version stamp belong to the record they came from, so they are not
    // carried to a new one.
    if (!f || it.key().compare(QLatin1String("KDettQta"), Qt::CaseInsensitive) == 0 ||
        it.key().compare(QLatin1String("BRVRowVersion"), Qt::CaseInsensitive) == 0) {
      continue;
    }
    f->SetAsVariant(it.value());
  }
}

}  // namespace

// Returns true when the staged heads have been worked through, including those skipped for having
// no rows, and false at the first failure, which is reported through Informazione. On the way it
// fills KTesta, KRiga and KDettaglio in the staged records where those fields exist, and it moves
// the cursors and filters of the three datasets.
bool TFXzqvAgentiDMGeneraDocumenti::ElaboraDocumenti(TDataSet* cdsDocumentiT, TDataSet* cdsDocumentiR,
                                                     TDataSet* cdsDocumentiD) {
  TFXzqvAgentiDMGeneraDocumenti* e = IstanzaDriver();
  TXDatabase& db = e->Database();
  // Declared outside the try so that the handler can still close the tables of the document that
  // failed; they stay null until the first document with rows is started.
  TXClientTable* testa = nullptr;
  TXClientTable* righe = nullptr;
  TXClientTable* protocolli = nullptr;
  // True only from the start of a document's transaction to its commit; it tells the handler
  // whether there is anything to close and roll back.
  bool transazione = false;
  try {
    if (!cdsDocumentiT || !cdsDocumentiR || !cdsDocumentiD) {
      throw XException(QStringLiteral("Dati dei documenti da elaborare mancanti"));
    }
    // The two row agent settings are read once and hold for the whole run.
    const auto* bpra01 = Configurazione(db).GetBPRA01();
    const bool agentiRigo = bpra01->FlAgentiRigo();
    const bool provvRigo = bpra01->FlProvvRigo();

    for (cdsDocumentiT->First(); !cdsDocumentiT->Eof(); cdsDocumentiT->Next()) {
      const int tipo = InteroCampo(cdsDocumentiT, QStringLiteral("TipoDocumento"));
      // The staged document's own reference, for instance A/12 for Serie A and Numero 12. It
      // identifies the source in messages, while rifDoc identifies the generated document.
      const QString riferimento = TestoCampo(cdsDocumentiT, QStringLiteral("Serie")) + QLatin1Char('/') +
                                  TestoCampo(cdsDocumentiT, QStringLiteral("Numero"));
      const TipoDriver* k = TipoDi(tipo);
      if (!k) {
        throw XException(importmsg::TipoNonDefinito(QStringLiteral(" ") + riferimento, tipo));
      }
      const bool magazzino = tipo == 99;
      const QString nome = QString::fromLatin1(k->nome);
      const QString parola = QString::fromLatin1(k->parola);
      const QString chiaveTesta = QString::fromLatin1(k->chiaveTesta);
      const QString chiaveRigo = QString::fromLatin1(k->chiaveRigo);
      const QString campoQuantita = QString::fromLatin1(k->campoQuantita);
      // Handed to CompletaTesta below and captured by reference in passo, so messages show the
      // value it has when the error is raised, not the empty one it starts with.
      QString rifDoc;
      const QString daDocumento = nome.toLower() + QStringLiteral(" <") + riferimento + QStringLiteral(">");
      // The failure of a step, as the user reads it.
      auto generazione = [&](const QString& testo) { return XException(testo + daDocumento); };
      // Used once the head is complete. For kind 0 and staged reference A/12 the text is "Ddt",
      // then rifDoc, then the step's text, then "ddt <A/12>".
      auto passo = [&](const QString& testo) {
        return XException(nome + QLatin1Char(' ') + rifDoc + testo + daDocumento);
      };

      // The filter is taken off before its text changes and put back after. Stock movements have
      // no head key, so their rows are matched by year and protocol, for instance Esercizio = 2024
      // AND Protocollo = 15; the other kinds match on the head key of the staged record.
      cdsDocumentiR->SetFiltered(false);
      cdsDocumentiR->SetFilter(magazzino ? QStringLiteral(" Esercizio = %1 AND Protocollo = %2")
                                               .arg(InteroCampo(cdsDocumentiT, QStringLiteral("Esercizio")))
                                               .arg(InteroCampo(cdsDocumentiT, QStringLiteral("Protocollo")))
                                         : chiaveTesta + QStringLiteral(" = ") +
                                               QString::number(InteroCampo(cdsDocumentiT, chiaveTesta)));
      cdsDocumentiR->SetFiltered(true);
      cdsDocumentiR->First();
      if (cdsDocumentiR->Eof()) {
        // A head without rows is not a failure: the user is told and the run goes on, with no
        // transaction opened and no number taken.
        Informazione(importmsg::NessunRigo(nome + QLatin1Char(' ') + riferimento));
        continue;
      }

      // Repeated for each document, so that nothing set up for the previous one carries over.
      e->InitVariabiliCFG();
      testa = e->TabellaTeste(tipo);
      righe = e->TabellaRighe(tipo);
      protocolli = e->TabellaProtocolli(tipo);
      TXClientTable* dettagli = e->TRSDettQtaDoc;
      for (TDataSet* t :
           {static_cast<TDataSet*>(testa), static_cast<TDataSet*>(righe), static_cast<TDataSet*>(dettagli),
            static_cast<TDataSet*>(protocolli), static_cast<TDataSet*>(e->TRSLotti)}) {
        // The tables are reopened before the transaction starts, so each document begins from
        // fresh datasets. Null entries are skipped.
        if (t) RiapriDataSet(t);
      }
      db.StartWriteTransaction();
      transazione = true;

      testa->Append();
      CopiaCampiRecord(testa, cdsDocumentiT, 0, 0, false);
      if (magazzino)
        CopiaCampo(QStringLiteral("DataDocumento"), QStringLiteral("DataMovimento"), cdsDocumentiT, testa, false);
      bool ok = false;
      // TipoDi has already refused unknown kinds, so the default branch here and in the similar
      // switches can only be 99.
      switch (tipo) {
        case 0: ok = e->CompletaTestaDDT(testa, protocolli, rifDoc, false); break;
        case 1: ok = e->CompletaTestaFAT(testa, protocolli, rifDoc, false); break;
        case 2: ok = e->CompletaTestaORC(testa, protocolli, rifDoc, false); break;
        case 4: ok = e->CompletaTestaOFC(testa, protocolli, rifDoc, false); break;
        default: ok = e->CompletaTestaMAG(testa, protocolli, rifDoc, false); break;
      }
      // rifDoc may not be filled yet at this point, so this message names only the staged
      // document.
      if (!ok) throw generazione(QStringLiteral("Errore in generazione testa ") + parola + QStringLiteral(" da "));
      switch (tipo) {
        case 0: ok = e->ControllaTestaDDT(testa); break;
        case 1: ok = e->ControllaTestaFAT(testa, false); break;
        case 2: ok = e->ControllaTestaORC(testa); break;
        case 4: ok = e->ControllaTestaOFC(testa); break;
        default: ok = e->ControllaTestaMAG(testa); break;
      }
      if (!ok) throw passo(QStringLiteral(": Errore in controllo testa ") + parola + QStringLiteral(" da "));

      // Runs the kind's update for the detail just posted and throws if it fails. The row and the
      // text are parameters so that the counterpart movement can use it with its own wording.
      auto aggiornaDettaglio = [&](TDataSet* rigo, const QString& testoErrore) {
        bool esito = false;
        switch (tipo) {
          case 0: esito = e->AggiornaDatiDettagliDDT(testa, rigo, dettagli); break;
          case 1: esito = e->AggiornaDatiDettagliFAT(testa, rigo, dettagli); break;
          case 2: esito = e->AggiornaDatiDettagliORC(testa, rigo, dettagli); break;
          case 4: esito = e->AggiornaDatiDettagliOFC(testa, rigo, dettagli); break;
          default: esito = e->AggiornaDatiDettagliMAG(testa, rigo, dettagli); break;
        }
        if (!esito) throw passo(testoErrore);
      };
      const QString erroreDettaglio =
          QStringLiteral(": Errore in aggiornamenti dettaglio ") + parola + QStringLiteral(" da ");
      // One generated detail of the row in hand, posted and updated.
      auto nuovoDettaglio = [&](int chiaveTestaDoc, int chiaveRigoDoc, const QString& variante, const QString& lotto,
                                long double quantita) {
        // Product comes from the current record of righe, so righe must stand on the row that owns
        // the detail. The update is left to the caller, which calls aggiornaDettaglio after this.
        dettagli->Append();
        SetIntero(dettagli, QStringLiteral("FlTipoDocumento"), tipo);
        SetIntero(dettagli, QStringLiteral("KTestaDoc"), chiaveTestaDoc);
        SetIntero(dettagli, QStringLiteral("KRigoDoc"), chiaveRigoDoc);
        SetTesto(dettagli, QStringLiteral("IdProdotto"), TestoCampo(righe, QStringLiteral("IdProdotto")));
        SetTesto(dettagli, QStringLiteral("IdVariante"), variante);
        // A null lot means the product has no lots and leaves the field untouched; an empty but
        // non-null string would still be written.
        if (!lotto.isNull()) SetTesto(dettagli, QStringLiteral("IdLotto"), lotto);
        SetValore(dettagli, QStringLiteral("Quantita"), quantita);
        dettagli->Post();
      };

      // Row numbering restarts with each document; ProssimoNumeroRiga derives each number from the
      // one before.
      int numero = 0;
      for (cdsDocumentiR->First(); !cdsDocumentiR->Eof(); cdsDocumentiR->Next()) {
        righe->Append();
        CopiaCampiRecord(righe, cdsDocumentiR, 0, 0, false);
        // Set explicitly because orders and offers keep the amount in QuantitaOrd, while the
        // staged row has it in Quantita.
        SetValore(righe, campoQuantita, NumeroCampo(cdsDocumentiR, QStringLiteral("Quantita")));
        // Only when both settings are on do the head's two agents go onto the row, replacing what
        // came from the staged row.
        if (agentiRigo && provvRigo) {
          CopiaValore(testa, QStringLiteral("IdAgente1"), righe, QStringLiteral("IdAgente1"));
          CopiaValore(testa, QStringLiteral("IdAgente2"), righe, QStringLiteral("IdAgente2"));
        }
        numero = ProssimoNumeroRiga(numero);
        SetIntero(righe, QStringLiteral("NumOrdine"), numero);
        if (!magazzino) {
          // Stock movements take the other branch, so the default here is kind 4.
          switch (tipo) {
            case 0: ok = e->CompletaRigoDDT(testa, righe, false); break;
            case 1: ok = e->CompletaRigoFAT(testa, righe, false); break;
            case 2: ok = e->CompletaRigoORC(testa, righe, false); break;
            default: ok = e->CompletaRigoOFC(testa, righe, false); break;
          }
          if (!ok) throw generazione(QStringLiteral("Errore in generazione rigo ") + parola + QStringLiteral(" da "));
          switch (tipo) {
            case 0: ok = e->ControllaRigoDDT(testa, righe); break;
            case 1: ok = e->ControllaRigoFAT(testa, righe); break;
            case 2: ok = e->ControllaRigoORC(testa, righe); break;
            default: ok = e->ControllaRigoOFC(testa, righe); break;
          }
        } else {
          // A stock row takes its unit from the staged IdUm and its two warehouses from the head,
          // and this must be in place before CompletaRigoMAG and the check run.
          SetTesto(righe, QStringLiteral("IdUmDoc"), TestoCampo(cdsDocumentiR, QStringLiteral("IdUm")));
          CopiaValore(testa, QStringLiteral("IdMagazzino1"), righe, QStringLiteral("IdMagazzino1"));
          CopiaValore(testa, QStringLiteral("IdMagazzino2"), righe, QStringLiteral("IdMagazzino2"));
          if (!e->CompletaRigoMAG(testa, righe)) {
            throw generazione(QStringLiteral("Errore in generazione rigo ") + parola + QStringLiteral(" da "));
          }
          ok = e->ControllaRigoMAG(testa, righe);
        }
        if (!ok) throw passo(QStringLiteral(": Errore in controllo rigo ") + parola + QStringLiteral(" da "));
        righe->Post();
        // Read after the post, when the row has its generated key.
        const int chiaveRigoGenerato = InteroCampo(righe, chiaveRigo);
        // Details of stock movements carry 0 as head key, the same convention the staged details
        // follow in the filter below.
        const int chiaveTestaGenerata = magazzino ? 0 : InteroCampo(righe, chiaveTesta);
        // The generated key goes into KRiga and leaves the staged row key alone, because the next
        // filter still finds the staged details by that old key.
        ScriviChiave(cdsDocumentiR, "KRiga", chiaveRigoGenerato);

        cdsDocumentiD->SetFiltered(false);
        // Staged head 7 and staged row 3 give KTestaDoc = 7 AND KRigoDoc = 3; a stock movement
        // uses 0 and its staged KMovMag.
        cdsDocumentiD->SetFilter(magazzino ? QStringLiteral(" KTestaDoc = 0 AND KRigoDoc = %1")
                                                 .arg(InteroCampo(cdsDocumentiR, QStringLiteral("KMovMag")))
                                           : QStringLiteral(" KTestaDoc = %1 AND KRigoDoc = %2")
                                                 .arg(InteroCampo(cdsDocumentiT, chiaveTesta))
                                                 .arg(InteroCampo(cdsDocumentiR, chiaveRigo)));
        cdsDocumentiD->SetFiltered(true);
        cdsDocumentiD->First();
        // Noted now because the loop below moves the cursor to the end.
        const bool conDettagli = !cdsDocumentiD->Eof();

        const QString prodotto = TestoCampo(righe, QStringLiteral("IdProdotto"));
        TDataSet* articoli = DMIBase ? DMIBase->lkArticoli : nullptr;
        // An empty or unknown product leaves both flags false, so the row gets no detail at all.
        // When it is found, articoli stays on the product for the two flags read next.
        const bool articolo =
            !prodotto.isEmpty() && articoli && articoli->Locate(QStringLiteral("IdProdotto"), prodotto);
        const bool lotti = articolo && InteroCampo(articoli, QStringLiteral("FlGesLotti")) == 1;
        const bool varianti = articolo && InteroCampo(articoli, QStringLiteral("FlGesVarianti")) == 1;
        const QString variante = TestoCampo(cdsDocumentiR, QStringLiteral("IdVariante"));
        QList<DettaglioGenerato> generati;

        if (lotti) {
          if (conDettagli) {
            for (cdsDocumentiD->First(); !cdsDocumentiD->Eof(); cdsDocumentiD->Next()) {
              // Each staged detail needs a lot that already exists for this product; lots are not
              // created on this path.
              const QString lotto = TestoCampo(cdsDocumentiD, QStringLiteral("IdLotto"));
              if (!DMIBMag || !DMIBMag->lkLotti->Locate(QStringLiteral("IdProdotto;IdLotto"),
                                                        QVariant(QVariantList{prodotto, lotto}))) {
                Informazione(nome + QLatin1Char(' ') + rifDoc + QStringLiteral(": Il rigo prodotto ") + prodotto +
                             QStringLiteral(" utilizza un lotto ") + lotto +
                             QStringLiteral(" che è inesistente e non è stato importato; è necessario variare il "
                                            "documento per attribuire i lotti"));
                // The detail is left out with a message and the document goes on. It is not added
                // to generati either, so a counterpart movement omits it too.
                continue;
              }
              // Taken before KDettaglio is written back, so the copy holds the values as staged.
              DettaglioGenerato g{CampiDi(cdsDocumentiD), NumeroCampo(cdsDocumentiD, QStringLiteral("QuantitaDoc"))};
              dettagli->Append();
              CopiaCampiRecord(dettagli, cdsDocumentiD, 0, 0, false);
              // These assignments must follow the field copy, which may have brought in the staged
              // keys; they tie the detail to the generated head and row instead.
              SetIntero(dettagli, QStringLiteral("FlTipoDocumento"), tipo);
              SetValore(dettagli, QStringLiteral("Quantita"), g.quantita);
              SetIntero(dettagli, QStringLiteral("KTestaDoc"), chiaveTestaGenerata);
              SetIntero(dettagli, QStringLiteral("KRigoDoc"), chiaveRigoGenerato);
              dettagli->Post();
              // Needs the post above, since KDettQta is the generated key of the new detail.
              ScriviChiave(cdsDocumentiD, "KDettaglio", InteroCampo(dettagli, QStringLiteral("KDettQta")));
              aggiornaDettaglio(righe, erroreDettaglio);
              generati << g;
            }
          } else if (tipo == 2 || tipo == 4) {
            // One detail on the base lot, created for the product when missing.
            const QString lottoBase = Configurazione(db).GetSLOT01()->IdLottoBase();
            if (!DMIBMag || !DMIBMag->lkLotti->Locate(QStringLiteral("IdProdotto;IdLotto"),
                                                      QVariant(QVariantList{prodotto, lottoBase}))) {
              if (!DMIBbas) throw XException(QStringLiteral("Modulo delle regole di base non disponibile"));
              const DayNumber dataDoc = Giorno(testa, QStringLiteral("DataDocumento"));
              // The two lot dates are worked out from the document's head and date. TRSLotti was
              // reopened with the other tables, so it is ready to take the new lot.
              if (!DMIBbas->InserisciNuovoLotto(e->TRSLotti, prodotto, lottoBase, QStringLiteral("A"), tipo,
                                                DMIBbas->GetDataXLotti(0, tipo, testa, dataDoc),
                                                DMIBbas->GetDataXLotti(1, tipo, testa, dataDoc), true)) {
                // Ends the run without a message from this driver, because the handler stays
                // silent on EAbort; the document is still rolled back.
                throw EAbort();
              }
            }
            nuovoDettaglio(chiaveTestaGenerata, chiaveRigoGenerato, variante, lottoBase,
                           NumeroCampo(righe, campoQuantita));
            aggiornaDettaglio(righe, erroreDettaglio);
          } else {
            // The row stays in the document without lot details, and the user is asked to assign
            // them by hand.
            Informazione(nome + QLatin1Char(' ') + rifDoc + QStringLiteral(": Il rigo prodotto ") + prodotto +
                         QStringLiteral(" è stato generato senza dettaglio lotti; è necessario variare il documento "
                                        "per attribuire i lotti"));
          }
        }
        if (varianti && !lotti) {
          // A product with variants but no lots gets a single detail for the full row quantity,
          // using the variant of the staged row. Products with both have been handled by the lot
          // branch.
          nuovoDettaglio(chiaveTestaGenerata, chiaveRigoGenerato, variante, QString(),
                         NumeroCampo(righe, campoQuantita));
          // The staged cursor has not moved since First, so the key goes to the first staged
          // detail of this row.
          if (conDettagli) ScriviChiave(cdsDocumentiD, "KDettaglio", InteroCampo(dettagli, QStringLiteral("KDettQta")));
          aggiornaDettaglio(righe, erroreDettaglio);
        }

        // Runs after the details of the row have been posted and updated.
        switch (tipo) {
          case 0: ok = e->AggiornaDatiRigheDDT(testa, righe); break;
          case 1: ok = e->AggiornaDatiRigheFAT(testa, righe); break;
          case 2: ok = e->AggiornaDatiRigheORC(testa, righe); break;
          case 4: ok = e->AggiornaDatiRigheOFC(testa, righe); break;
          default: ok = e->AggiornaDatiRigheMAG(testa, righe); break;
        }
        if (!ok) throw passo(QStringLiteral(": Errore in aggiornamenti righe ") + parola + QStringLiteral(" da "));

        // A transfer posts its counterpart: the same goods arriving in the other warehouse.
        if (magazzino && DMIBase &&
            DMIBase->lkCausMagaz->Locate(QStringLiteral("IdCausale"), TestoCampo(testa, QStringLiteral("IdCausale"))) &&
            InteroCampo(DMIBase->lkCausMagaz, QStringLiteral("FlClasse")) == 4 &&
            !TestoCampo(DMIBase->lkCausMagaz, QStringLiteral("IdContropartita")).isEmpty()) {
          // Reached only for a stock cause of class 4 with a counterpart cause filled in. The
          // value is copied out because the lookup's cursor may move in later calls.
          const QString contropartita = TestoCampo(DMIBase->lkCausMagaz, QStringLiteral("IdContropartita"));
          TDataSet* movimenti = DMIBMag ? DMIBMag->lkMovMag : nullptr;
          // The movement just posted is looked up by its generated key and serves as the source of
          // the counterpart; if it can't be found the document fails.
          if (!movimenti || !movimenti->Locate(QStringLiteral("KMovMag"), chiaveRigoGenerato)) {
            throw passo(QStringLiteral(": Errore in lettura movimento magazzino per contropartita da "));
          }
          righe->Append();
          CopiaCampiRecord(righe, movimenti, 0, 0, false);
          // Overrides what the copy brought from the original movement, so it has to come after
          // it.
          SetTesto(righe, QStringLiteral("IdCausale"), contropartita);
          SetIntero(righe, QStringLiteral("SubNumOrdine"), 1);
          // The warehouses are swapped: a movement with 1 and 5 yields a counterpart with 5 and 1.
          // Both values are read from movimenti, so writing the first does not spoil the second.
          SetIntero(righe, QStringLiteral("IdMagazzino1"), InteroCampo(movimenti, QStringLiteral("IdMagazzino2")));
          SetIntero(righe, QStringLiteral("IdMagazzino2"), InteroCampo(movimenti, QStringLiteral("IdMagazzino1")));
          if (!e->ControllaRigoMAG(testa, righe)) {
            throw passo(QStringLiteral(": Errore in controllo rigo magazzino in contropartita da "));
          }
          // From here on righe stands on the counterpart, so its product, quantity and key are the
          // ones read below.
          righe->Post();
          const int chiaveContropartita = InteroCampo(righe, QStringLiteral("KMovMag"));
          if (lotti && conDettagli) {
            // Repeats only the details that were generated for the first movement, with the same
            // lots and quantities.
            for (const DettaglioGenerato& g : generati) {
              dettagli->Append();
              // The detail key is left out by CopiaCampi, so the new record does not take over the
              // staged one; the assignments that follow attach it to the counterpart row.
              CopiaCampi(g.campi, dettagli);
              SetIntero(dettagli, QStringLiteral("FlTipoDocumento"), 99);
              SetIntero(dettagli, QStringLiteral("KTestaDoc"), 0);
              SetIntero(dettagli, QStringLiteral("KRigoDoc"), chiaveContropartita);
              SetValore(dettagli, QStringLiteral("Quantita"), g.quantita);
              dettagli->Post();
              aggiornaDettaglio(righe,
                                QStringLiteral(": Errore in aggiornamenti dettaglio magazzino in contropartita  da "));
            }
          } else if (!lotti && varianti && !conDettagli) {
            nuovoDettaglio(0, chiaveContropartita, variante, QString(), NumeroCampo(righe, QStringLiteral("Quantita")));
            aggiornaDettaglio(righe, erroreDettaglio);
          }
          // The counterpart goes through the same row update as the movement it mirrors, also
          // after its details.
          if (!e->AggiornaDatiRigheMAG(testa, righe)) {
            throw passo(QStringLiteral(": Errore in aggiornamenti righe magazzino in contropartita da "));
          }
        }
      }

      // Set for documents but not for stock movements, before the head update so that it is saved
      // with the head.
      if (!magazzino) SetIntero(testa, QStringLiteral("FlStampa"), 1);
      switch (tipo) {
        case 0: ok = e->AggiornaDatiTestaDDT(testa); break;
        case 1: ok = e->AggiornaDatiTestaFAT(testa); break;
        case 2: ok = e->AggiornaDatiTestaORC(testa); break;
        case 4: ok = e->AggiornaDatiTestaOFC(testa); break;
        default: ok = e->AggiornaDatiTestaMAG(testa); break;
      }
      if (!ok) throw passo(QStringLiteral(": Errore in aggiornamenti testa ") + parola + QStringLiteral(" da "));
      // The head is posted only if it is still being edited at this point; posting in another
      // state would be an error.
      if (InInserimentoOModifica(testa)) testa->Post();
      // The head key is read once the head is posted. Stock movements have none to return.
      if (!magazzino) ScriviChiave(cdsDocumentiT, "KTesta", InteroCampo(testa, chiaveTesta));
      db.Commit();
      // Cleared only after the commit has succeeded, so a commit that throws still leads to the
      // rollback in the handler.
      transazione = false;
    }
    // The filters are removed so that the caller sees the full staged datasets again, not just the
    // rows of the last document.
    cdsDocumentiR->SetFiltered(false);
    cdsDocumentiD->SetFiltered(false);
    return true;
  } catch (const std::exception& ex) {
    // EAbort is the silent way to stop: it rolls back and returns false like other errors, but
    // shows nothing here.
    if (!dynamic_cast<const EAbort*>(&ex)) {
      Informazione(QString::fromUtf8(importmsg::kElaborazioneDocumenti) + MessaggioDi(ex));
    }
    // False when the failure came before a transaction was opened, for instance on an unknown
    // kind, and then there is nothing to undo.
    if (transazione) {
      for (TDataSet* t : {static_cast<TDataSet*>(testa), static_cast<TDataSet*>(righe),
                          static_cast<TDataSet*>(e->TRSDettQtaDoc), static_cast<TDataSet*>(protocolli)}) {
        // The failure is reported above and the transaction rolls back below.
        IgnoraErrori([&] {
          // Closed one by one with errors ignored, so that a table that fails to close keeps
          // neither the others nor the rollback from being reached.
          if (t) ChiudiClientTable(t);
        });
      }
      // The transaction may already have ended by the time the handler runs, so its state is asked
      // first.
      if (db.InTransaction()) db.Rollback();
    }
    cdsDocumentiR->SetFiltered(false);
    cdsDocumentiD->SetFiltered(false);
    return false;
  }
}
