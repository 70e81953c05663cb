// TDMISCon::CONAIGestione: the contribution rows of a document, one per
// material of each product row, numbered right after it, linked in
// CPConaiDatiDoc, and for customer invoices with grouping one charged row
// per material type at the end of the document.
#include "erp/documents/DMI_SCon.h"

#include <QMap>

#include "erp/base/Amounts.h"
#include "erp/base/Currencies.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/XElencoTipiDocumento.h"
#include "erp/documents/BuiltRowsSupport.h"
#include "erp/documents/DMI_SBas.h"
#include "erp/documents/DocumentHelpers.h"
#include "erp/documents/ProtocolRowLock.h"
#include "erp/documents/DocumentRowAmounts.h"
#include "erp/stock/DMI_BMag.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/controls/NumberMask.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/data/XlkTable.h"

using namespace sqlrows;
using namespace builtrows;

namespace {

using documenthelpers::Config;
using documenthelpers::RegoleBbas;
using documenthelpers::RegoleDocumenti;

// Types outside this list count as purchases in CONAIGestione, which then takes the supplier
// account, the national rate and the cost side of the accounts.
bool Vendita(int tipo) { return tipo == 0 || tipo == 1 || tipo == 2 || tipo == 4 || tipo == 6; }

// Tells whether rows of this type get their accounts by counterpart lookup, a setting kept per
// document area. Types not listed, 4 among them, answer false and use the accounts stored on the
// material.
bool Contropartite(int tipo) {
  auto& c = Config();
  switch (tipo) {
    case 0:
    case 1:
    case 2:
    case 6: return c.GetSVEN01()->FlGesContropart();
    case 10:
    case 11:
    case 12: return c.GetSACQ01()->FlGesContropart();
    case 13: return c.GetSAFT01()->FlGesContropart();
    case 21: return c.GetSCLV01()->FlGesContropart();
    default: return false;
  }
}

// The causal's invoice kind is a credit note (types 1, 11, 13, 21).
bool Storno(int tipo, TDataSet* testa) {
  // Without the list of accounting document types the kind can't be told, and the document is
  // treated as not being a credit note.
  if (!DMIBase || !DMIBase->XElencoTipiDocContab()) return false;
  TXlkTable* causali = nullptr;
  switch (tipo) {
    case 1: causali = DMIBase->lkCausFattCli; break;
    case 11: causali = DMIBase->lkCausFattFor; break;
    case 13: causali = DMIBase->lkCausFattAut; break;
    default: return false;
  }
  if (!causali) return false;
  if (!causali->Active()) causali->Open();
  // A causal that isn't found also counts as no credit note, so the counterpart lookup runs with
  // the reversal flag off.
  if (!causali->Locate(QStringLiteral("IdCausale"), TestoCampo(testa, QStringLiteral("IdCausale")))) return false;
  return DMIBase->XElencoTipiDocContab()
      ->GetTipoDocumento(InteroCampo(causali, QStringLiteral("FlTipoDocumento")))
      .FlNotaCredito;
}

// One grouped row of a material type.
struct TXDatiRigoRaggruppato {
  QString dsTipoMateriale;
  // Quantita adds up quantities already net of the exemption, so the grouped row is written
  // without a discount of its own. Prezzo is the rate of the first row met for the type.
  long double Prezzo = 0, Quantita = 0, PercEse = 0;
  QString IdContoRicavoTp, IdContoRicavo, IdTipoRicavo, IdIva;
  int IdMagazzino = 0;
};

// The note goes to a different field depending on the document type; types without a case of their
// own, such as 0 and 10, use Note01.
QString CampoNote(int tipo) {
  switch (tipo) {
    case 2:
    case 12: return QStringLiteral("NoteOrdine");
    case 4: return QStringLiteral("NoteVarie");
    case 1:
    case 11:
    case 13:
    case 21: return QStringLiteral("Note02");
    default: return QStringLiteral("Note01");
  }
}

}  // namespace

// Removes the old rows when editing, reads the product rows into memory, then appends, posts and
// links one row per chargeable material, and finally adds the grouped rows. It returns true both
// when rows were built and when contributions aren't active for the document; failures are
// reported by exceptions. An EAbort leaves at once, while another standard exception is held until
// the rows are reopened, the controls enabled and the goods total recalculated.
bool TDMISCon::CONAIGestione(bool FlGenera, int TipoDoc, TDataSet* tTestaDoc, TDataSet* tRigheDoc,
                             TDataSet* cdsCONAIDati, TDataSet* tRigheApp, const TKFormati& LocalFormati,
                             const TXControllaRigheDoc& fnControllaRighe,
                             const TXCalcolaImportiRigoDoc& fnCalcolaImportiRighe,
                             const TXCalcolaTotMerceDoc& fnCalcolaTotMerce,
                             const TDataSetNotifyEvent& EventoNewRecord) {
  // Leaves before anything is touched, so contribution rows already on the document stay as they
  // are.
  if (!GestioneAttiva(TipoDoc, TestoCampo(tTestaDoc, QStringLiteral("IdCausale")))) return true;
  TabellaTipo t;
  if (!TabellaPerTipo(TipoDoc, t))
    throw XException(QStringLiteral("Errore in creazione righe CONAI: tipo documento %1 non previsto").arg(TipoDoc));
  const auto* scon = Config().GetSCON01();
  const bool contropartite = Contropartite(TipoDoc);
  const bool acquisto = !Vendita(TipoDoc);
  // From here each way out through the handlers below must enable the controls again, which is why
  // both the EAbort path and the normal end loop until ControlsDisabled is false.
  tRigheDoc->DisableControls();
  QString errore;
  try {
    tRigheDoc->First();
    if (!FlGenera && TipoDoc != 6) RiapriDataSet(tRigheApp);
    // A document being edited loses its old contribution rows first.
    if (!FlGenera) EliminaRigheCostruite(cdsCONAIDati, QStringLiteral("KRigoCONAI"), tRigheApp, t, TipoDoc);

    // Row numbers already in use. The loop below adds those of the rows in memory,
    // PrimoNumeroLibero checks new numbers against the set, and the grouped rows start from its
    // maximum.
    QSet<int> presi = NumeriRigoPresi(
        FlGenera, TipoDoc, t, tTestaDoc, tRigheDoc, tRigheApp,
        []() -> TXDatabase& { return RegoleBbas().DatabaseLocale(); }, Database());

    // The product rows, read before any row is appended (the two datasets
    // are often one).
    QList<RigoProdotto> prodotti;
    for (tRigheDoc->First(); !tRigheDoc->Eof(); tRigheDoc->Next()) {
      // Rows in state 3 are passed over entirely: they yield no contribution and this loop doesn't
      // reserve their number.
      if (tRigheDoc->FindField(QStringLiteral("Stato")) && InteroCampo(tRigheDoc, QStringLiteral("Stato")) == 3)
        continue;
      const RigoProdotto p = LeggiRigoProdotto(tRigheDoc, t);
      // Reserved before the filters below, so contribution rows and rows without a product also
      // keep their numbers from being given out again.
      presi.insert(p.numOrdine);
      const int tipoRigo = InteroCampo(tRigheDoc, QStringLiteral("TipoRigo"));
      // Contribution rows must not be taken as products, or a contribution would be worked out on
      // a contribution.
      if (tipoRigo == scon->TipoRigoConai() || tipoRigo == scon->TipoRigoConaiSA()) continue;
      if (!p.idProdotto.isEmpty()) prodotti << p;
    }

    const QString contoTp =
        TestoCampo(tTestaDoc, acquisto ? QStringLiteral("IdFornitoreTp") : QStringLiteral("IdClienteTp"));
    const QString conto = TestoCampo(tTestaDoc, acquisto ? QStringLiteral("IdFornitore") : QStringLiteral("IdCliente"));
    // Decides the row type, not whether a row is made: an uncharged account still gets its rows,
    // with TipoRigoConaiSA. Accounts of a type other than CL and FO are charged by default.
    bool addebito = true;
    if (contoTp.compare(QLatin1String("CL"), Qt::CaseInsensitive) == 0 ||
        contoTp.compare(QLatin1String("FO"), Qt::CaseInsensitive) == 0) {
      TDataSet* conti = DMIBase
                            ? (contoTp.compare(QLatin1String("CL"), Qt::CaseInsensitive) == 0 ? DMIBase->lkClienti
                                                                                              : DMIBase->lkFornitori)
                            : nullptr;
      if (conti && !conti->Active()) conti->Open();
      // For CL and FO the account must be found and have FlAddebitoConai equal to 1; a missing
      // account or table means not charged.
      addebito = conti && conti->Locate(QStringLiteral("IdConto"), conto) &&
                 InteroCampo(conti, QStringLiteral("FlAddebitoConai")) == 1;
    }
    const bool storno = Storno(TipoDoc, tTestaDoc);
    const QString divisa = TestoCampo(tTestaDoc, QStringLiteral("IdDivisa"));
    const DayNumber data = FieldDay(tTestaDoc, QStringLiteral("DataDocumento"));
    const long double cambio = NumeroCampo(tTestaDoc, QStringLiteral("Cambio"));
    const QString esenzione = TestoCampo(tTestaDoc, QStringLiteral("IdEsenzione"));
    const int chiaveTesta = InteroCampo(tTestaDoc, t.chiaveTesta);
    const int decQ = FormatiApplicazione().GetDecimali(fnQuantita);
    const int segno = Config().GetBBAS01()->FlTipoSconti();
    // Grouping applies to type 1 alone, which is why the grouped rows further down can use the
    // revenue side and leave the cost kind empty.
    const bool raggruppa = TipoDoc == 1 && scon->FlGenRigoRag();
    const bool clientePrivato =
        RegoleBbas().CheckIsDocumentoVendita(TipoDoc) &&
        TestoCampo(tTestaDoc, QStringLiteral("IdClienteTp")).compare(QLatin1String("CL"), Qt::CaseInsensitive) == 0;
    // Works on a copy of the VAT code, so the material's own code is unchanged. Documents that
    // aren't sales to a CL account get the code back as it came.
    auto ivaPrivatoUE = [&](QString iva) {
      if (!clientePrivato) return iva;
      TParamAssegnaIdIvaClienteUE par;
      par.IdCliente = TestoCampo(tTestaDoc, QStringLiteral("IdCliente"));
      par.IdDestinazione = InteroCampo(tTestaDoc, QStringLiteral("IdDestinazione"));
      par.FlTipoRegimeOSS = RegoleBbas().GetTipoRegimeOSSDocumento(TipoDoc, tTestaDoc);
      par.DataDocumento = data;
      RegoleBbas().AssegnaIdIvaClientePrivatoUE(par, iva);
      return iva;
    };
    // With the wording "Contributo" and the type "Plastica " the text is "Contributo (Plastica)";
    // with no wording set, the type description is used untrimmed.
    auto descrizione = [&](const QString& dsTipo) {
      const QString dicitura = scon->DicituraRigo();
      return dicitura.isEmpty() ? dsTipo : dicitura + QStringLiteral(" (") + dsTipo.trimmed() + QStringLiteral(")");
    };
    // Sets the accounts of the current row of tRigheApp, either by counterpart lookup or from the
    // material. It must run before Post, while the row can still be written.
    auto conti = [&](const QString& tipoRicavo, const QString& tipoCosto, const QString& contoTpMat,
                     const QString& contoMat, int magazzino) {
      if (contropartite) {
        ScriviSeEsiste(tRigheApp, QStringLiteral("IdContoTp"), QStringLiteral("SC"));
        const QString genere = acquisto ? tipoCosto : tipoRicavo;
        if (!genere.isEmpty() && !conto.isEmpty()) {
          QString c[4];
          RegoleBbas().TrovaContropartita(genere, contoTp, conto, magazzino, c[0], c[1], c[2], c[3], acquisto ? 1 : 0,
                                          storno);
          // The order must match the four results of TrovaContropartita. Empty results are skipped
          // so that they don't wipe values the row already has.
          const char* campi[4] = {"IdConto", "IdContoCCR", "IdVoceCR", "IdCommessa"};
          for (int i = 0; i < 4; ++i)
            if (!c[i].isEmpty()) ScriviSeEsiste(tRigheApp, QString::fromLatin1(campi[i]), c[i]);
        }
      } else {
        ScriviSeEsiste(tRigheApp, QStringLiteral("IdContoTp"), contoTpMat);
        tRigheApp->FieldByName(QStringLiteral("IdConto"))->SetAsString(contoMat);
      }
      // Last resort for both branches: no counterpart was found, or the material has no account.
      if (TestoCampo(tRigheApp, QStringLiteral("IdConto")).isEmpty())
        RegoleDocumenti().ImpostaContiRigoDoc(TipoDoc, tTestaDoc, tRigheApp);
    };
    auto importi = [&] {
      if (fnCalcolaImportiRighe)
        fnCalcolaImportiRighe(tTestaDoc, tRigheApp, false);
      else
        CalcolaImportiRigoVariante(TVarianteImportiRigo::Contributo, tTestaDoc, tRigheApp, TipoDoc, t.chiaveTesta,
                                   QString(), false);
    };
    // Reads the key of the contribution row from the current record of tRigheApp, so it must be
    // called right after Post and before the dataset moves. These links are what
    // EliminaRigheCostruite is given to remove the rows when the document is edited again.
    auto collega = [&](int kRigoDoc) {
      cdsCONAIDati->Append();
      cdsCONAIDati->FieldByName(QStringLiteral("FlTipoDocumento"))->SetAsInteger(TipoDoc);
      cdsCONAIDati->FieldByName(QStringLiteral("KRigoDoc"))->SetAsInteger(kRigoDoc);
      cdsCONAIDati->FieldByName(QStringLiteral("KRigoCONAI"))->SetAsInteger(InteroCampo(tRigheApp, t.chiaveRigo));
      cdsCONAIDati->FieldByName(QStringLiteral("KTestaDoc"))->SetAsInteger(chiaveTesta);
      cdsCONAIDati->Post();
    };
    auto annullaRigo = [&] {
      if (tRigheApp->State() == dsInsert || tRigheApp->State() == dsEdit) tRigheApp->Cancel();
    };

    // Materials in the order of their type, so that a document always gets
    // the same numbers.
    QMap<QString, TXDatiRigoRaggruppato> raggruppati;
    // Keys of the charged per-material rows, kept so that their type can be changed once the
    // grouped rows exist.
    QList<int> addebitate;
    RigoProdotto ultimo;
    EventoNuovoRecord evento(tRigheApp, EventoNewRecord);
    for (const RigoProdotto& p : prodotti) {
      // Holds the last product row when the loop ends, even if it gave no contribution; the
      // grouped rows take their accrual data from it.
      ultimo = p;
      for (const Materiale& m : LeggiMateriali(p.idProdotto)) {
        long double c = 0;
        if (!acquisto) {
          // -1 stands for no particular destination when rates aren't kept per destination.
          const int destinazione =
              scon->FlDestinazione() ? InteroCampo(tTestaDoc, QStringLiteral("IdDestinazione")) : -1;
          c = LeggiContributo(contoTp, conto, destinazione, divisa, m.IdTipoMateriale, data);
        }
        // The national rate is the fallback for a sale with no rate of its own. For a purchase c
        // is still 0 here, so the national rate is its single source.
        if (ConfrontaValori(6, c, 0) == 0 || acquisto) {
          const long double nazionale =
              LeggiContributoNazione(ApplConfig.NazioneDef, ApplConfig.DivisaEuro, m.IdTipoMateriale, data);
          if (ConfrontaValori(6, nazionale, 0) != 0) {
            c = nazionale;
            // The national rate is read in euro and has to be brought into the document's
            // currency, with the decimals used for prices.
            if (divisa != ApplConfig.DivisaEuro)
              c = ConvertiDaDivisaConto(divisa, LocalFormati.GetDecimali(fnPrezzoES), c, cambio, data);
          }
        }
        // Checked before Append so that no empty row is started. A material of packaging type 1
        // skipped here doesn't reach the break at the end of the loop, so the next material is
        // still tried.
        if (ConfrontaValori(6, c, 0) == 0 || ConfrontaValori(6, p.pesoConai, 0) == 0) continue;

        long double netta = 0;
        tRigheApp->Append();
        try {
          // Provisional: the row carries its product's number while it is filled in, and gets its
          // own free number just before Post.
          tRigheApp->FieldByName(QStringLiteral("NumOrdine"))->SetAsInteger(p.numOrdine);
          tRigheApp->FieldByName(QStringLiteral("TipoRigo"))
              ->SetAsInteger(addebito ? scon->TipoRigoConai() : scon->TipoRigoConaiSA());
          ScriviSeEsiste(tRigheApp, QStringLiteral("IdTipoImballaggio"), p.idTipoImballaggio);
          ScriviSeEsiste(tRigheApp, QStringLiteral("FlTipoCostituzione"), p.flTipoCostituzione);
          tRigheApp->FieldByName(QStringLiteral("DsCodProdotto"))->SetAsString(m.IdMateriale);
          ScriviSeEsiste(tRigheApp, QStringLiteral("IdTipoRicavo"), m.IdTipoRicavo);
          ScriviSeEsiste(tRigheApp, QStringLiteral("IdTipoCosto"), m.IdTipoCosto);
          QString iva = ivaPrivatoUE(m.IdIva);
          AssegnaCompetenzaRigo(tRigheApp, tTestaDoc, TipoDoc, scon->FlCompDaProd(), p);
          ScriviSeEsiste(tRigheApp, QStringLiteral("IdUm"), scon->IdUm());
          long double q = p.quantita;
          // Converts the row's quantity before it is multiplied by the unit weight. Without the
          // stock module the quantity stays in the row's own unit.
          if (DMIBMag) DMIBMag->ConvQuantitaProdotto(p.idProdotto, p.idUm, p.fattConv, q, false);
          // Packaging type 1 takes the whole weight, other types their percentage of it. With a
          // unit weight of 0.5, a quantity of 200 and 30 percent the result is 30; with type 1 it
          // is 100.
          long double quantita = m.FlTipoImballaggio == 1 ? p.pesoConai * q : m.Percentuale / 100 * (p.pesoConai * q);
          quantita = ArrotondaValore(decQ, quantita);
          // A value above zero is a divisor into a larger unit: with 1000, a weight of 2500
          // becomes 2.5. It is rounded again because the division can add decimals.
          if (scon->FlTipoUM() > 0) quantita = ArrotondaValore(decQ, quantita / scon->FlTipoUM());
          tRigheApp->FieldByName(t.quantita)->SetAsFloat(quantita);
          ScriviSeEsiste(tRigheApp, QStringLiteral("IdMagazzino"), p.idMagazzino);
          tRigheApp->FieldByName(QStringLiteral("Descrizione"))->SetAsString(descrizione(m.DsTipoMateriale));
          tRigheApp->FieldByName(QStringLiteral("Prezzo"))->SetAsFloat(c);
          long double esente = 0;
          if (LeggiEsenzione(contoTp, conto, m.IdTipoMateriale, data, esente))
            tRigheApp->FieldByName(QStringLiteral("Sconto1"))->SetAsFloat(esente);
          // Read back from the row, so a discount already there counts even when LeggiEsenzione
          // finds nothing.
          const long double sconto1 = NumeroCampo(tRigheApp, QStringLiteral("Sconto1"));
          // segno gives the direction of the percentage. With -1, a quantity of 100 and a discount
          // of 30 give 100 - 30 = 70. The row keeps the gross 100 plus the discount, while the
          // note and the grouped row use 70.
          netta = ArrotondaValore(decQ, quantita + quantita * segno * sconto1 / 100);
          QString nota;
          if (scon->FlDescMateriale()) nota += m.DsMateriale + QStringLiteral(" ");
          if (scon->FlDicPesoUni())
            nota += QStringLiteral("P.Uni.Kg. ") + formatNumberMask(QStringLiteral("#,##0.######"), p.pesoConai) +
                    QStringLiteral(" ");
          nota += QStringLiteral("P.Tot. ") + TestoCampo(tRigheApp, QStringLiteral("IdUm")) + QStringLiteral(" ") +
                  LocalFormati.FormattaDisplay(fnQuantita, netta);
          ScriviSeEsiste(tRigheApp, CampoNote(TipoDoc), nota);
          // An exemption on the document replaces the VAT code of the material. The code depends
          // on TipoRigo, which therefore has to be set earlier.
          if (!esenzione.isEmpty())
            iva = RegoleDocumenti().AssegnaCodiceEsenzione(esenzione, QString(),
                                                           InteroCampo(tRigheApp, QStringLiteral("TipoRigo")), TipoDoc);
          tRigheApp->FieldByName(QStringLiteral("IdIva"))->SetAsString(iva);
          // Runs once quantity, price, discount and VAT code are on the row. Accounts follow, and
          // the caller's check comes after both so that it sees a filled row.
          importi();
          conti(m.IdTipoRicavo, m.IdTipoCosto, TipoDoc > 9 ? m.IdContoCostoTp : m.IdContoRicavoTp,
                TipoDoc > 9 ? m.IdContoCosto : m.IdContoRicavo, p.idMagazzino);
          if (fnControllaRighe) fnControllaRighe(tRigheApp, true, false);
          const int numero = PrimoNumeroLibero(p.numOrdine, presi);
          // A negative number means no free place was found after the product row, and the whole
          // generation stops.
          if (numero < 0) throw XException(QStringLiteral("Errore in salvataggio rigo CONAI: ") + p.idProdotto);
          tRigheApp->FieldByName(QStringLiteral("NumOrdine"))->SetAsInteger(numero);
          if (TipoDoc == 2 || TipoDoc == 4 || TipoDoc == 12) AssegnaSpedito(tRigheApp, p);
          tRigheApp->Post();
        } catch (...) {
          // Drops the half-filled row before the error goes on, since the outer handler may keep
          // the exception and carry on using the datasets.
          annullaRigo();
          throw;
        }
        // Done after Post, so the key and the fields read below are those of the stored row.
        // Uncharged rows are never grouped.
        if (raggruppa && addebito) {
          addebitate << InteroCampo(tRigheApp, t.chiaveRigo);
          auto it = raggruppati.find(m.IdTipoMateriale);
          if (it != raggruppati.end()) {
            // Later rows of the same type add just their net quantity; price, VAT code, accounts
            // and warehouse remain those of the first row.
            it->Quantita += netta;
          } else {
            TXDatiRigoRaggruppato g;
            g.dsTipoMateriale = m.DsTipoMateriale;
            g.Prezzo = c;
            g.Quantita = netta;
            g.PercEse = NumeroCampo(tRigheApp, QStringLiteral("Sconto1"));
            g.IdIva = TestoCampo(tRigheApp, QStringLiteral("IdIva"));
            g.IdContoRicavoTp = TestoCampo(tRigheApp, QStringLiteral("IdContoTp"));
            g.IdContoRicavo = TestoCampo(tRigheApp, QStringLiteral("IdConto"));
            g.IdTipoRicavo = TestoCampo(tRigheApp, QStringLiteral("IdTipoRicavo"));
            g.IdMagazzino = InteroCampo(tRigheApp, QStringLiteral("IdMagazzino"));
            raggruppati.insert(m.IdTipoMateriale, g);
          }
        }
        collega(p.chiave);
        // Type 1 has already taken the product's full weight, so further materials would count it
        // twice.
        if (m.FlTipoImballaggio == 1) break;
      }
    }

    if (!raggruppati.isEmpty()) {
      // One charged row per material type after the document's highest number.
      int base = 1024;
      // Numbers go on from the highest in steps of 1024: after 5120 the grouped rows get 6144,
      // 7168 and so on.
      if (!presi.isEmpty()) base = *std::max_element(presi.cbegin(), presi.cend());
      int primo = 0;
      for (auto it = raggruppati.cbegin(); it != raggruppati.cend(); ++it) {
        const TXDatiRigoRaggruppato& g = it.value();
        tRigheApp->Append();
        try {
          base += 1024;
          if (primo == 0) primo = base;
          presi.insert(base);
          tRigheApp->FieldByName(QStringLiteral("NumOrdine"))->SetAsInteger(base);
          tRigheApp->FieldByName(QStringLiteral("TipoRigo"))->SetAsInteger(scon->TipoRigoConai());
          ScriviSeEsiste(tRigheApp, QStringLiteral("IdUm"), scon->IdUm());
          tRigheApp->FieldByName(QStringLiteral("Quantita"))->SetAsFloat(ArrotondaValore(decQ, g.Quantita));
          ScriviSeEsiste(tRigheApp, QStringLiteral("IdMagazzino"), g.IdMagazzino);
          tRigheApp->FieldByName(QStringLiteral("Descrizione"))->SetAsString(descrizione(g.dsTipoMateriale));
          tRigheApp->FieldByName(QStringLiteral("Prezzo"))->SetAsFloat(g.Prezzo);
          ScriviSeEsiste(tRigheApp, QStringLiteral("IdTipoRicavo"), g.IdTipoRicavo);
          const QString iva = !esenzione.isEmpty() ? RegoleDocumenti().AssegnaCodiceEsenzione(
                                                         esenzione, QString(), scon->TipoRigoConai(), TipoDoc)
                                                   : ivaPrivatoUE(g.IdIva);
          tRigheApp->FieldByName(QStringLiteral("IdIva"))->SetAsString(iva);
          importi();
          // The cost kind is empty because a type 1 document is a sale and the lookup uses the
          // revenue kind.
          conti(g.IdTipoRicavo, QString(), g.IdContoRicavoTp, g.IdContoRicavo, g.IdMagazzino);
          if (fnControllaRighe) fnControllaRighe(tRigheApp, true, false);
          // The accrual data comes from the last product row, and the flag is fixed to true here,
          // whereas the per-material rows follow FlCompDaProd.
          AssegnaCompetenzaRigo(tRigheApp, tTestaDoc, TipoDoc, true, ultimo);
          tRigheApp->Post();
        } catch (...) {
          annullaRigo();
          throw;
        }
        // A grouped row belongs to no single product row, so the link carries -1 while still
        // recording the contribution row's key.
        collega(-1);
      }
      // The per-material rows are now charged through the grouped ones.
      for (int chiave : addebitate) {
        // The rows are found again by key because the dataset now stands on the last grouped row.
        // Changing the type last means that an error while grouping leaves them as charged rows;
        // without the change the amount would be charged twice.
        if (!tRigheApp->Locate(t.chiaveRigo, chiave)) continue;
        tRigheApp->Edit();
        tRigheApp->FieldByName(QStringLiteral("TipoRigo"))->SetAsInteger(scon->TipoRigoConaiSA());
        tRigheApp->Post();
      }
    }
  } catch (const EAbort&) {
    while (tRigheDoc->ControlsDisabled()) tRigheDoc->EnableControls();
    // An abort passes through unchanged: no error text is added, the rows aren't reopened and the
    // goods total isn't recalculated.
    throw;
  } catch (const std::exception& e) {
    // Kept as text rather than thrown, so that the steps below run first.
    errore = QStringLiteral("Errore in creazione righe CONAI: ") + MessaggioDi(e);
  }
  if (!FlGenera && TipoDoc != 6) {
    // A refresh of the rows shown: the outcome is already set.
    IgnoraErrori([&] { RiapriDataSet(tRigheDoc); });
  }
  while (tRigheDoc->ControlsDisabled()) tRigheDoc->EnableControls();
  // Runs after a failure too, because rows may have been removed or posted before the error.
  if (fnCalcolaTotMerce) fnCalcolaTotMerce();
  if (!errore.isEmpty()) throw XException(errore);
  return true;
}
