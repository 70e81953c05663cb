// The row procedure of the document import: one staged row becomes one row
// of the document being built, with its detail quantities (lots, variants)
// and, for van loads and returns whose causal has a counterpart, the second
// movement row that moves the same goods the other way. Everything runs in
// the document's transaction; a failure raises and the document rolls back.

#include "agents/import/ImportDocumenti.h"

#include "agents/import/ImportMessages.h"
#include "agents/import/ImportSupport.h"
#include "agents/import/XzqvAgentiDMCustom.h"
#include "agents/import/XzqvAgentiDMElaborazioni.h"
#include "agents/replication/XzqvAgentiDMAgenti.h"
#include "erp/base/Amounts.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/stock/DMI_BMag.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"

using namespace importsupport;

namespace importdocumenti {

// Mind the argument order: here each dataset is followed by its field, while CopiaCampo wants the
// two field names first and then the two datasets.
void ImportatoreDocumenti::copia(TDataSet* da, const QString& campoDa, TDataSet* a, const QString& campoA) {
  CopiaCampo(campoDa, campoA, da, a, false);
}

namespace {

// Prefers the lookup of the shared base module, chosen through a member pointer, and falls back to
// the import module's own lookup on the named table. Either way the caller does not own the
// result.
TXlkTable* lookupBase(TFXzqvAgentiDMElaborazioni& m, TXlkTable* TDMIBase::*membro, const QString& tabella) {
  if (DMIBase && DMIBase->*membro) return DMIBase->*membro;
  return m.Lookup(tabella);
}

}  // namespace

// Builds one row in a fixed order: copy the staged fields, set the import's own values, let the
// hook and the engine complete it, check it, post it, write its details, then run the row updates.
// Each step reads what the earlier ones left in W, so moving one changes its input.
void ImportatoreDocumenti::importaRigo() {
  TDataSet* R = m_.cdsDocumentiR;
  TDataSet* H = d_.testa;
  TDataSet* W = d_.motore->Righe();
  const TipoDocumento& tipo = *d_.tipo;
  const int t = d_.tipoDispositivo;
  const QString origine = d_.Origine();

  // Fee rows are rebuilt from the product rows (an unset option drops none).
  if (v_.tipoRigoRae != 0 && InteroCampo(R, "TipoRigo") == v_.tipoRigoRae) return;

  const QString prodotto = TestoCampo(R, "IdProdotto");
  const ArticoloRigo articolo = articoloRigo(prodotto);
  // A row without a product goes on as a descriptive row. A product that is named but not found is
  // left to articoloAssente, and true skips the row. This comes before Append, so a skipped row
  // leaves nothing half inserted and uses up no row number.
  if (!vuoto(prodotto) && !articolo.trovato && articoloAssente(prodotto)) return;

  // This object lives until the function returns, so it covers not only the copy below but also
  // the details and the counterpart written further down.
  const XConservaSpaziFinali spazi(TestiLiberiDispositivo());
  W->Append();
  // The general copy goes first because the assignments after it replace single fields. Run later,
  // it would overwrite them with the staged values.
  CopiaCampiRecord(W, R, 0, 0, false);
  TroncaOrarioCampiData(W, saltaRowVersion());
  rigoPrimaDelMotore(W, articolo);
  copia(R, QStringLiteral("DsProdotto"), W, QStringLiteral("Descrizione"));
  copia(R, QStringLiteral("Quantita"), W, tipo.campoQuantita);
  if (v_.agentiRigo) copia(H, QStringLiteral("IdAgente1"), W, QStringLiteral("IdAgente1"));
  // The counter is kept in d_ and so carries on from row to row. The fee rows take their numbers
  // from the same counter.
  d_.contatoreRighe = ProssimoNumOrdine(d_.contatoreRighe);
  W->FieldByName(QStringLiteral("NumOrdine"))->SetAsInteger(d_.contatoreRighe);

  if (tipo.Movimento()) {
    copia(H, QStringLiteral("RifDocumento"), W, QStringLiteral("RifDocumento"));
  } else {
    // For documents this second copy into the quantity field follows the one from Quantita above,
    // so the document quantity takes its place. Movements keep Quantita.
    copia(R, QStringLiteral("QuantitaDoc"), W, tipo.campoQuantita);
    // Orders and offers (2 and 4) take the configured order warehouse, since their goods do not
    // leave the van now. The other documents take the warehouse of the van.
    imposta(W, QStringLiteral("IdMagazzino"), (t == 2 || t == 4) ? v_.magazzinoOrdini : d_.magazzinoAutomezzo);
    imposta(W, QStringLiteral("IdTipoRicavo"), v_.idTipoRicavo);
    imposta(W, QStringLiteral("IdConto"), v_.idContoRicavo);
    const TXField* prezzo = R->FindField(QStringLiteral("Prezzo"));
    // A missing or null price counts as 0, and the comparison uses six decimals. A zero price is
    // only reported: the row is still imported.
    if (ConfrontaValori(6, prezzo && !prezzo->IsNull() ? prezzo->AsFloat() : 0, 0) == 0) {
      messaggio(importmsg::PrezzoZero(d_.Motore(), TestoCampo(W, "IdProdotto")));
    }
  }

  // The hook runs before the engine completes the row, so the engine works on whatever the hook
  // has set. custom_ may be null, in which case there is no hook to ask.
  if (custom_ && !custom_->PrimaDi_CompletaRigo(t, H, W)) {
    throw XException(QStringLiteral("Errore completamento custom rigo") + origine);
  }

  const QString note = TestoCampo(R, "Note");
  const bool conNote = !vuoto(note);
  // A blank staged note writes nothing, so it does not wipe what the target field already holds.
  auto nota = [&](const char* campo) {
    if (conNote) ImpostaNota(W, QLatin1String(campo), note);
  };
  switch (t) {
    case 0:
      nota("Note01");
      if (v_.noteFatturaDaDdt) nota("Note02");
      break;
    case 1:
      nota("Note02");
      // The first article with a nonzero duration sets the class of the invoice, because 0 stands
      // for "not set yet". With durations 0, 2, 2, 1 the class becomes 2 at the second row, the
      // third agrees and the fourth gives the warning. The class stays 2 and the import goes on.
      if (d_.controlloDurata && articolo.trovato) {
        if (d_.classeDurata == 0) {
          d_.classeDurata = articolo.durata;
        } else if (articolo.durata != d_.classeDurata) {
          messaggio(QStringLiteral("Attenzione: fattura: ") + d_.rifDoc +
                    QString::fromUtf8(importmsg::kDurataNonCoerente));
        }
      }
      break;
    case 2:
    case 4:
      // Only offers fill NoteVarie. Both kinds fill NoteOrdine, and the two options also place the
      // note in the fields that delivery notes and invoices use.
      if (t == 4) nota("NoteVarie");
      nota("NoteOrdine");
      if (v_.noteDdtDaOrdine) nota("Note01");
      if (v_.noteFatturaDaOrdine) nota("Note02");
      break;
    default:
      copia(R, QStringLiteral("IdUm"), W, QStringLiteral("IdUmDoc"));
      copia(H, QStringLiteral("IdMagazzino1"), W, QStringLiteral("IdMagazzino1"));
      copia(H, QStringLiteral("IdMagazzino2"), W, QStringLiteral("IdMagazzino2"));
      break;
  }
  // Completion must come before the check, which judges the finished row. A false from either
  // raises, and with it the whole document is given up, not just this row.
  if (!d_.motore->CompletaRigo(H, W)) {
    throw XException(QStringLiteral("Errore in generazione rigo ") + tipo.parola + origine);
  }
  if (!d_.motore->ControllaRigo(H, W)) {
    throw XException(d_.Motore() + QStringLiteral(": Errore in controllo rigo ") + tipo.parola + origine);
  }
  rigoDopoControllo(R, W);
  // Serial numbers concern delivery notes and invoices only, and are handled while W is still
  // unposted, so changes to the row go in with the same Post.
  if (v_.gesMatricole && (t == 0 || t == 1) && matricole_) {
    m_.Agenti().AggiornaRigaMatricola(t, H, W, matricole_, R);
  }
  // This is the hook's last chance to change or refuse the row before it is posted.
  if (custom_ && !custom_->PrimaDi_PostRigo(t, H, W)) {
    throw XException(importmsg::ErroreCustomRigo(origine));
  }
  W->Post();

  // The product is read back from W, because the engine may have replaced the staged one. The row
  // has to be posted first, since the details copy their keys from it.
  dettagliRigo(TestoCampo(W, "IdProdotto"), articolo);

  if (!d_.motore->AggiornaDatiRighe(H, W)) {
    throw XException(d_.Motore() + QStringLiteral(": Errore in aggiornamenti righe ") + tipo.parola + origine);
  }
  // The counterpart appends another row to W, so after this call W no longer stands on the row
  // built above. Anything that needs that row must come earlier.
  if (tipo.Movimento()) contropartita(articolo);
  if (tipo.Documento() && d_.raeApplicabile) righeRae();
}

// A blank or unknown product gives the default record, so callers have to test trovato before
// trusting the flags. When it is found, the lookup stands on the article and the fields are read
// from there.
ArticoloRigo ImportatoreDocumenti::articoloRigo(const QString& prodotto) {
  ArticoloRigo a;
  if (vuoto(prodotto)) return a;
  TXlkTable* articoli = m_.Lookup(QStringLiteral("Articoli"));
  a.trovato = articoli->Locate(QStringLiteral("IdProdotto"), prodotto);
  if (!a.trovato) return a;
  // Only the value 1 switches lots or variants on; any other value counts as not managed.
  a.lotti = InteroCampo(articoli, "FlGesLotti") == 1;
  a.varianti = InteroCampo(articoli, "FlGesVarianti") == 1;
  a.durata = InteroCampo(articoli, "FlDurata");
  a.imballo = TestoCampo(articoli, "IdImballo");
  a.imballo2 = TestoCampo(articoli, "UT_VIN_IdImballo2");
  a.imballo3 = TestoCampo(articoli, "UT_VIN_IdImballo3");
  return a;
}

void ImportatoreDocumenti::aggiornaDettaglio(TDataSet* H, TDataSet* W, TDataSet* D) {
  if (!d_.motore->AggiornaDatiDettagli(H, W, D)) {
    throw XException(d_.Motore() + QStringLiteral(": Errore in aggiornamenti dettaglio ") + d_.tipo->parola +
                     d_.Origine());
  }
}

// Creates a lot that the lookup does not know, dated by the base rules from the document's header.
// It needs the shared DMIBbas module and raises without it. If the lot is refused, Abort ends the
// import of the document without a second message.
void ImportatoreDocumenti::lottoMancante(const QString& idProdotto, const QString& lotto) {
  TDMIBbas* bbas = DMIBbas;
  if (!bbas) throw XException(QStringLiteral("Modulo delle regole di base non disponibile"));
  const int t = d_.tipoDispositivo;
  TDataSet* H = d_.testa;
  const DayNumber dataDoc = dayNumberFromDateTime(H->FieldByName(QStringLiteral("DataDocumento"))->AsDateTime());
  const DayNumber dataLotto = bbas->GetDataXLotti(0, t, H, dataDoc);
  const DayNumber dataRegistrazione = bbas->GetDataXLotti(1, t, H, dataDoc);
  // A refusal has been reported by the lot routine itself.
  if (!bbas->InserisciNuovoLotto(lotti_, idProdotto, lotto, QStringLiteral("A"), t, dataLotto, dataRegistrazione,
                                 true)) {
    Abort();
  }
}

void ImportatoreDocumentiStandard::dettagliRigo(const QString& idProdotto, ArticoloRigo articolo) {
  const TipoDocumento& tipo = *d_.tipo;
  const int t = d_.tipoDispositivo;
  TDataSet* R = m_.cdsDocumentiR;
  TDataSet* RD = m_.cdsDocumentiRDett;
  // Sets the staged details to those of the current row. The Eof tests below rely on this: Eof
  // straight after it means the row has no details.
  m_.DettagliRiga(d_.kTesta, InteroCampo(R, "KRiga"));
  // The flags passed in belong to the staged product, so they are read again when the engine has
  // changed the product, or when the staged one was not found.
  if (idProdotto != TestoCampo(R, "IdProdotto") || !articolo.trovato) articolo = articoloRigo(idProdotto);
  // Only articles with lots or variants have details.
  const bool lotti = articolo.lotti, varianti = articolo.varianti;
  if (!articolo.trovato || !(lotti || varianti)) return;

  TDataSet* H = d_.testa;
  TDataSet* W = d_.motore->Righe();
  TDataSet* D = d_.motore->Dettagli();
  const auto aggiorna = [&] { aggiornaDettaglio(H, W, D); };
  // The header key goes only on the details of documents, the row key on all of them. Both come
  // from the posted row.
  const auto chiavi = [&] {
    if (tipo.Documento()) copia(W, tipo.chiaveTesta, D, QStringLiteral("KTestaDoc"));
    copia(W, tipo.chiaveRigo, D, QStringLiteral("KRigoDoc"));
  };
  TXlkTable* lkLotti = DMIBMag && DMIBMag->lkLotti ? DMIBMag->lkLotti : m_.Lookup(QStringLiteral("Lotti"));
  if (lotti) {
    if (RD->Eof()) {
      if (t == 2 || t == 4) {
        // Orders and offers take the base lot for the whole quantity.
        if (!lkLotti->Locate(QStringLiteral("IdProdotto;IdLotto"), QVariantList{idProdotto, v_.lottoBase})) {
          lottoMancante(idProdotto, v_.lottoBase);
        }
        D->Append();
        imposta(D, QStringLiteral("FlTipoDocumento"), t);
        chiavi();
        copia(R, QStringLiteral("IdVariante"), D, QStringLiteral("IdVariante"));
        imposta(D, QStringLiteral("IdLotto"), v_.lottoBase);
        copia(W, tipo.campoQuantita, D, QStringLiteral("Quantita"));
        D->Post();
        aggiorna();
      } else {
        // The row stays in the document without lot details. The user is told to complete it by
        // hand, and the import does not fail.
        messaggio(d_.Motore() + QStringLiteral(": Il rigo prodotto ") + idProdotto +
                  QStringLiteral(" è stato generato senza dettaglio lotti; è necessario variare il documento per "
                                 "attribuire i lotti"));
      }
      return;
    }
    for (RD->First(); !RD->Eof(); RD->Next()) {
      QString lotto = TestoCampo(RD, "IdLotto");
      // A detail without a lot takes the base lot, and that lot must exist too. With staged lots
      // A1 (known), blank and B7 (unknown), two details are written, on A1 and on the base lot if
      // it is present, and B7 gives a message.
      if (vuoto(lotto)) lotto = v_.lottoBase;
      if (!lkLotti->Locate(QStringLiteral("IdProdotto;IdLotto"), QVariantList{idProdotto, lotto})) {
        messaggio(d_.Motore() + QStringLiteral(": Il rigo prodotto ") + idProdotto +
                  QStringLiteral(" utilizza un lotto ") + lotto +
                  QStringLiteral(" che è inesistente e non è stato importato; è necessario variare il documento per "
                                 "attribuire i lotti"));
        // Only this detail is dropped. The row and its other details are kept, so the written
        // details may add up to less than the row's quantity.
        continue;
      }
      D->Append();
      CopiaCampiRecord(D, RD, 0, 0, false);
      // Set after the general copy, which would otherwise bring back the blank lot of the staged
      // detail.
      imposta(D, QStringLiteral("IdLotto"), lotto);
      if (varianti && vuoto(TestoCampo(D, "IdVariante"))) imposta(D, QStringLiteral("IdVariante"), v_.varianteBase);
      if (tipo.Documento()) {
        imposta(D, QStringLiteral("FlTipoDocumento"), t);
        copia(RD, QStringLiteral("QuantitaDoc"), D, QStringLiteral("Quantita"));
      } else {
        imposta(D, QStringLiteral("FlTipoDocumento"), 99);
      }
      chiavi();
      D->Post();
      aggiorna();
    }
    return;
  }
  // Variants without lots: one detail for the row's quantity.
  D->Append();
  imposta(D, QStringLiteral("FlTipoDocumento"), tipo.Documento() ? t : 99);
  chiavi();
  copia(R, QStringLiteral("IdVariante"), D, QStringLiteral("IdVariante"));
  copia(W, tipo.campoQuantita, D, QStringLiteral("Quantita"));
  D->Post();
  aggiorna();
}

void ImportatoreDocumentiAgenti::dettagliRigo(const QString& idProdotto, ArticoloRigo articolo) {
  const TipoDocumento& tipo = *d_.tipo;
  const int t = d_.tipoDispositivo;
  // Movements always handle details, while delivery notes, invoices and orders each follow their
  // own option. The other kinds keep the starting value.
  bool gestiti = tipo.Movimento();
  if (t == 0) gestiti = v_.dettagliDdt;
  if (t == 1) gestiti = v_.dettagliFattura;
  if (t == 2) gestiti = v_.dettagliOrdine;
  TDataSet* R = m_.cdsDocumentiR;
  TDataSet* RD = m_.cdsDocumentiRDett;
  m_.DettagliRiga(d_.kTesta, InteroCampo(R, "KRiga"));
  // The row's own product (the engine may have changed it from the staged one).
  if (idProdotto != TestoCampo(R, "IdProdotto")) articolo = articoloRigo(idProdotto);
  const bool lotti = articolo.lotti, varianti = articolo.varianti;
  if (!gestiti || !articolo.trovato || !(lotti || varianti)) return;

  TDataSet* H = d_.testa;
  TDataSet* W = d_.motore->Righe();
  TDataSet* D = d_.motore->Dettagli();
  // There is no base-lot fallback in this import, not even for orders: a row without staged
  // details gets the message and stays without them.
  if (RD->Eof()) {
    messaggio(
        d_.Motore() + QStringLiteral(": Il rigo prodotto ") + idProdotto +
        QStringLiteral(" è stato generato senza dettaglio lotti; è necessario variare il documento per attribuire "
                       "i lotti"));
    return;
  }
  TXlkTable* lkLotti = DMIBMag && DMIBMag->lkLotti ? DMIBMag->lkLotti : m_.Lookup(QStringLiteral("Lotti"));
  for (RD->First(); !RD->Eof(); RD->Next()) {
    // A detail with no lot, variant, group or dimension identifies nothing and is skipped. One of
    // the four is enough to keep it.
    if (vuoto(TestoCampo(RD, "IdLotto")) && vuoto(TestoCampo(RD, "IdVariante")) && vuoto(TestoCampo(RD, "Gruppo")) &&
        vuoto(TestoCampo(RD, "IdDimensioneD"))) {
      continue;
    }
    D->Append();
    CopiaCampiRecord(D, RD, 0, 0, false);
    // The base values fill only what the article manages: an article with variants but no lots
    // gets the base variant and keeps its blank lot.
    if (lotti && vuoto(TestoCampo(D, "IdLotto"))) imposta(D, QStringLiteral("IdLotto"), v_.lottoBase);
    if (varianti && vuoto(TestoCampo(D, "IdVariante"))) imposta(D, QStringLiteral("IdVariante"), v_.varianteBase);
    if (lotti) {
      const QString lotto = TestoCampo(D, "IdLotto");
      // Here an unknown lot is created instead of being reported and skipped. If the creation is
      // refused, the abort raised in lottoMancante stops the whole document.
      if (!lkLotti->Locate(QStringLiteral("IdProdotto;IdLotto"), QVariantList{idProdotto, lotto})) {
        lottoMancante(idProdotto, lotto);
      }
    }
    if (tipo.Documento()) {
      imposta(D, QStringLiteral("FlTipoDocumento"), t);
      // Documents take the detail's QuantitaDoc. Movements keep the Quantita brought by the
      // general copy.
      copia(RD, QStringLiteral("QuantitaDoc"), D, QStringLiteral("Quantita"));
      copia(W, tipo.chiaveTesta, D, QStringLiteral("KTestaDoc"));
    } else {
      imposta(D, QStringLiteral("FlTipoDocumento"), 99);
    }
    copia(W, tipo.chiaveRigo, D, QStringLiteral("KRigoDoc"));
    D->Post();
    aggiornaDettaglio(H, W, D);
  }
}

// Starts from the movement row just posted and writes its mirror: same goods, counterpart causal,
// warehouses exchanged. It works only from the current position of W, so it must directly follow
// the first row's updates.
void ImportatoreDocumenti::contropartita(const ArticoloRigo& articolo) {
  TDataSet* H = d_.testa;
  TDataSet* W = d_.motore->Righe();
  TDataSet* D = d_.motore->Dettagli();
  TDataSet* R = m_.cdsDocumentiR;
  TDataSet* RD = m_.cdsDocumentiRDett;
  const QString origine = d_.Origine();
  const bool articoloTrovato = articolo.trovato, lotti = articolo.lotti, varianti = articolo.varianti;

  TXlkTable* causali = lookupBase(m_, &TDMIBase::lkCausMagaz, QStringLiteral("CausaliMagaz"));
  const QString causale = TestoCampo(H, "IdCausale");
  if (vuoto(causale) || !causali->Locate(QStringLiteral("IdCausale"), causale)) return;
  const QString causaleContropartita = TestoCampo(causali, "IdContropartita");
  // Both conditions are needed: the causal must be of class 4 and must name a counterpart.
  // Otherwise the single movement is enough, and the method returns without a message.
  if (InteroCampo(causali, "FlClasse") != 4 || vuoto(causaleContropartita)) return;

  TXlkTable* movimenti = DMIBMag && DMIBMag->lkMovMag ? DMIBMag->lkMovMag : m_.Lookup(QStringLiteral("MovMagazzino"));
  const int kMovMag = InteroCampo(W, "KMovMag");
  // The movement is read back through the lookup by its key, so the first row must already have
  // been written. Not finding it raises, since the mirror would have nothing to copy.
  if (!movimenti->Locate(QStringLiteral("KMovMag"), kMovMag)) {
    throw XException(d_.Motore() + QStringLiteral(": Errore in lettura movimento magazzino per contropartita") +
                     origine);
  }
  const int magazzino1 = InteroCampo(movimenti, "IdMagazzino1");
  const int magazzino2 = InteroCampo(movimenti, "IdMagazzino2");
  W->Append();
  // The stored movement by name, but the new row keeps its own key.
  const QVariant chiaveNuova = W->FieldByName(QStringLiteral("KMovMag"))->AsVariant();
  CopiaCampiRecord(W, movimenti, 0, 0, false);
  W->FieldByName(QStringLiteral("KMovMag"))->SetAsVariant(chiaveNuova);
  imposta(W, QStringLiteral("IdCausale"), causaleContropartita);
  imposta(W, QStringLiteral("SubNumOrdine"), 1);
  // The two warehouses trade places: a movement with 1 as first and 5 as second gives a
  // counterpart with 5 as first and 1 as second.
  imposta(W, QStringLiteral("IdMagazzino1"), magazzino2);
  imposta(W, QStringLiteral("IdMagazzino2"), magazzino1);
  const int t = d_.tipoDispositivo;
  // Scrapped returns go to the scrap warehouse. This has to follow the exchange above, which would
  // otherwise overwrite it. A configured row type of 0 switches the rule off.
  if ((t == 404 || t == 405) && v_.tipoRigoResoScarto != 0 && InteroCampo(R, "TipoRigo") == v_.tipoRigoResoScarto) {
    imposta(W, QStringLiteral("IdMagazzino1"), v_.magazzinoScarti);
  }
  // Only the check runs here. CompletaRigo is not called again, because the row was copied from
  // one that the engine had already completed.
  if (!d_.motore->ControllaRigo(H, W)) {
    throw XException(d_.Motore() + QStringLiteral(": Errore in controllo rigo magazzino in contropartita") + origine);
  }
  W->Post();

  // The first row's details may have left RD at its end, so the staged details are selected again
  // before they are used for the mirror.
  m_.DettagliRiga(d_.kTesta, InteroCampo(R, "KRiga"));
  if (articoloTrovato && lotti && !RD->Eof()) {
    for (RD->First(); !RD->Eof(); RD->Next()) {
      D->Append();
      CopiaCampiRecord(D, RD, 0, 0, false);
      imposta(D, QStringLiteral("FlTipoDocumento"), 99);
      // The copied detail is tied to the mirror row through that row's own key, not to the first
      // movement.
      copia(W, QStringLiteral("KMovMag"), D, QStringLiteral("KRigoDoc"));
      D->Post();
      if (!d_.motore->AggiornaDatiDettagli(H, W, D)) {
        throw XException(d_.Motore() +
                         QStringLiteral(": Errore in aggiornamenti dettaglio magazzino in contropartita ") + origine);
      }
    }
  } else if (articoloTrovato && !lotti && varianti && RD->Eof()) {
    D->Append();
    imposta(D, QStringLiteral("FlTipoDocumento"), 99);
    copia(W, QStringLiteral("KMovMag"), D, QStringLiteral("KRigoDoc"));
    copia(R, QStringLiteral("IdVariante"), D, QStringLiteral("IdVariante"));
    copia(W, QStringLiteral("Quantita"), D, QStringLiteral("Quantita"));
    D->Post();
    if (!d_.motore->AggiornaDatiDettagli(H, W, D)) {
      throw XException(d_.Motore() + QStringLiteral(": Errore in aggiornamenti dettaglio magazzino") + origine);
    }
  }
  // As with the first row, the row updates come after the details. A failure here raises and also
  // undoes the first movement, so the pair goes in together or not at all.
  if (!d_.motore->AggiornaDatiRighe(H, W)) {
    throw XException(d_.Motore() + QStringLiteral(": Errore in aggiornamenti righe magazzino in contropartita") +
                     origine);
  }
}

}  // namespace importdocumenti
