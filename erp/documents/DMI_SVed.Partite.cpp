// TDMISVed: the open items of a posted retail sale. The row the sale owes
// on and the counterpart rows of discounts, vouchers, the discount to pay,
// rounding and collections open or move one customer item; its instalments
// (Scadenze) come from the sale's "SCD" total rows and from the header's
// amounts, the agents' commissions (ProvvigioniT/R, with the area managers'
// shares) from its "PRV" rows. Everything is written through the posting
// tables inside the group's transaction.
#include "erp/accounting/DMI_BPCF.h"
#include "erp/accounting/DMI_BPra.h"
#include "erp/base/Amounts.h"
#include "erp/base/Currencies.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/XElencoTipiDocumento.h"
#include "erp/documents/DMI_SVed.h"
#include "erp/documents/DocumentHelpers.h"
#include "erp/documents/DocumentMessages.h"
#include "erp/documents/FulfilmentSupport.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XlkTable.h"

using namespace sqlrows;

namespace {

using evasione::Modifica;

using documenthelpers::Base;
using documenthelpers::Copia;
using documenthelpers::Imposta;
using documenthelpers::Partite;
using documenthelpers::ScriviImporto;
using documenthelpers::ScriviTesto;

// Both the instalments written in step 1 of GeneraPartiteVendita and the state refresh in step 4
// walk this one list, so a change of the filter moves the two together.
const char kXSQLRate[] =
    "SELECT * FROM VenditeDettTot WHERE KVenditaDettT = :KVenditaDettT AND TipoRecord = 'SCD' ORDER BY NumRata, "
    "Progressivo";
// The NumRata of a "PRV" row is matched with the Progressivo of the "SCD" row, which is what
// GeneraPartiteVendita passes down, not with that row's NumRata. COALESCE keeps rows without a
// code comparable: a null on the left of <> would drop them silently.
const char kXSQLProvv[] =
    "SELECT * FROM VenditeDettTot WHERE KVenditaDettT = :KVenditaDettT AND NumRata = :NumRata AND TipoRecord = 'PRV' "
    "AND COALESCE( Codice, '' ) <> :IdAgenteAddetto ORDER BY NumRata, Progressivo";
const char kXSQLGetAgenteAddetto[] = "SELECT IdAgenteAddetto FROM VenditeDettT WHERE KVenditaDettT = :KVenditaDettT";
const char kXSQLTestProvvigioni[] =
    "SELECT COUNT( * ) FROM VenditeDettTot WHERE KVenditaDettT = :KVenditaDettT AND TipoRecord = 'PRV' AND COALESCE( "
    "Codice, '' ) <> :IdAgenteAddetto";
const char kXSQLLeggiPR[] = "SELECT * FROM ProvvigioniR WHERE KProvviT = :KProvviT ORDER BY KProvviR";

// The header's amount of an open-item kind 1 to 5.
const char* CampoTipo(int tipo) {
  // The returned name is put straight into the SELECT of step 3, so it has to come from this fixed
  // list. Kind 0 and unknown kinds give null, which makes GeneraPartiteVendita skip the header's
  // amounts.
  switch (tipo) {
    case 1: return "Acconto";
    case 2: return "Abbuono";
    case 3: return "ValoreVoucher";
    case 4: return "ScontoAPagare";
    case 5: return "Arrotondamento";
    default: return nullptr;
  }
}

}  // namespace

// The two numbers written here are the link to the open item: ImpostaTestaScadenza copies them
// onto the instalments and step 4 of GeneraPartiteVendita reads them back, so the row needs them
// before either runs.
void TDMISVed::ImpostaPartitaRigo(TDataSet* dsRigoCont, int Esercizio, int Protocollo) {
  Modifica(dsRigoCont);
  Imposta(dsRigoCont, "FlTipoPartita", 1);
  Imposta(dsRigoCont, "EsercizioPart", Esercizio);
  Imposta(dsRigoCont, "ProtocolloPart", Protocollo);
}

// A sale that is not found gives an empty string instead of an error, so callers cannot tell it
// from a sale without such an agent.
QString TDMISVed::GetAgenteAddetto(int KVenditaDettT) {
  const auto r =
      FirstRow(Database(), QLatin1String(kXSQLGetAgenteAddetto), {{QStringLiteral("KVenditaDettT"), KVenditaDettT}});
  return r ? r->Text(QStringLiteral("IdAgenteAddetto")).trimmed() : QString();
}

// Applies the same exclusion of the sale's own agent as kXSQLProvv, but over the whole sale rather
// than one instalment, so it tells beforehand whether ProvvigioniRata would have rows to work on.
bool TDMISVed::EsisteProvvAgente(int KVenditaDettT) {
  const QString addetto = GetAgenteAddetto(KVenditaDettT);
  return IntOf(Database().ScalarValue(QLatin1String(kXSQLTestProvvigioni),
                                      {{QStringLiteral("KVenditaDettT"), KVenditaDettT},
                                       {QStringLiteral("IdAgenteAddetto"), TextParam(addetto)}})) > 0;
}

// Without the list of document types the answer is false, and the movement is then treated as an
// ordinary sale: amounts keep their sign and the instalments keep their own movement type.
bool TDMISVed::NotaCreditoMovimento() const {
  TDMIBase& base = Base();
  return base.XElencoTipiDocContab() && base.XElencoTipiDocContab()->GetTipoDocumento(TipoDocumento).FlNotaCredito;
}

// Fills the instalment that the caller has just appended to TRSScadenze and leaves it unposted,
// because number, due date and amounts are still to come. DecValore hands back the decimals of the
// row's currency, which ProvvigioniCapoArea needs for its rounding.
void TDMISVed::ImpostaTestaScadenza(TDataSet*, TDataSet* dsRigoCont, int& DecValore) {
  TDMIBase& base = Base();
  // Six decimals remain in force when the currency list is missing or does not hold the row's
  // currency.
  DecValore = 6;
  // The counterpart's chart row.
  QString presentazione, agente1, agente2, pagamento;
  int banca = 0, agenzia = 0;
  TXlkTable* conti = base.lkPianoConti;
  if (conti) {
    if (!conti->Active()) conti->Open();
    // When the customer's chart row is not found, the texts stay empty and bank and agency stay 0;
    // the instalment is written all the same.
    if (conti->Locate(QStringLiteral("IdContoTp;IdConto"), QVariantList{IdClienteTp, IdCliente})) {
      presentazione = TestoCampoPulito(conti, "IdContoPresent");
      banca = InteroCampo(conti, "IdBanca");
      agenzia = InteroCampo(conti, "IdAgenzia");
      agente1 = TestoCampoPulito(conti, "IdAgente1");
      agente2 = TestoCampoPulito(conti, "IdAgente2");
      pagamento = TestoCampoPulito(conti, "IdPagamento");
    }
  }
  // The group's agents and payment replace the chart's even when they are empty. Bank and agency
  // are not part of this and still come from the chart row.
  if (gruppo_ && gruppo_->FlGenPartite == 1) {
    agente1 = gruppo_->IdAgente1;
    agente2 = gruppo_->IdAgente2;
    pagamento = gruppo_->IdPagamento;
  }
  if (auto* divise = base.lkDivise) {
    if (!divise->Active()) divise->Open();
    if (divise->Locate(QStringLiteral("IdDivisa"), TestoCampoPulito(dsRigoCont, "IdDivisa")))
      DecValore = InteroCampo(divise, "DecValore");
  }
  TDataSet* s = TRSScadenze;
  Imposta(s, "TipoScadenza", 1);
  Imposta(s, "Esercizio", InteroCampo(dsRigoCont, "EsercizioPart"));
  Imposta(s, "Protocollo", InteroCampo(dsRigoCont, "ProtocolloPart"));
  for (const char* c : {"IdContoTp", "IdConto", "IdDivisa", "Cambio", "DataCambio", "NumRegistro", "NumDocumento",
                        "DataDocumento", "Descrizione1", "Descrizione2", "Note", "IdStagione"})
    Copia(dsRigoCont, s, c);
  // The key is copied as it stands now, so the accounting row must already have its KMovCon when
  // the instalment is built.
  Copia(dsRigoCont, s, "KMovCon");
  Copia(dsRigoCont, s, "DataDocumento", "DataMovimento");
  ScriviTesto(s, "IdContoPres", presentazione);
  Imposta(s, "IdBanca", banca);
  Imposta(s, "IdAgenzia", agenzia);
  ScriviTesto(s, "IdPagamento", pagamento);
  ScriviTesto(s, "IdAgente1", agente1);
  ScriviTesto(s, "IdAgente2", agente2);
  Imposta(s, "FlMovVendita", 1);
}

// Adds up the commission rows of one instalment into one ProvvigioniT header per agent. Two rows
// of the same agent with Controvalore1 100 and 50 give one header with Imponibile 150 and, when
// FlProvvRigo is on, two ProvvigioniR rows. The keys of the headers touched go back in
// TesteCapoArea for the caller to pass on.
void TDMISVed::ProvvigioniRata(int KScadenze, int Progressivo, const QString& Addetto, bool NotaCredito,
                               QList<int>& TesteCapoArea) {
  // Without the configuration both options are off: no detail rows and no area managers' shares.
  const auto* bpra = XZT4Config ? XZT4Config->GetBPRA01() : nullptr;
  const bool perRigo = bpra && bpra->FlProvvRigo();
  const bool capoArea = bpra && bpra->FlCapoArea();
  TDataSet* s = TRSScadenze;
  TDataSet* t = TRSProvvT;
  const QList<SqlRow> righe = AllRows(Database(), QLatin1String(kXSQLProvv),
                                      {{QStringLiteral("KVenditaDettT"), gruppo_->KVenditaDettT},
                                       {QStringLiteral("NumRata"), Progressivo},
                                       {QStringLiteral("IdAgenteAddetto"), TextParam(Addetto)}});
  for (const SqlRow& r : righe) {
    const QString agente = r.Text(QStringLiteral("Codice")).trimmed();
    // The instalment's header of the agent, found by the whole code (never by
    // its beginning).
    if (t->Locate(QStringLiteral("KScadenze;IdAgente"), QVariantList{KScadenze, agente})) {
      t->Edit();
    } else {
      t->Append();
      Imposta(t, "KScadenze", KScadenze);
      ScriviTesto(t, "IdAgente", agente);
      // With detail rows the percentage belongs to them and the header shows 0. Otherwise the row
      // that opens the header sets it, and later rows of the agent only add to the amounts.
      ScriviImporto(t, "Percentuale", perRigo ? 0 : r.Amount(QStringLiteral("Importo3")));
      for (const char* c : {"IdContoTp", "IdConto", "IdDivisa", "DataCambio", "Cambio", "NumRegistro", "NumDocumento",
                            "DataDocumento", "DataMovimento"})
        Copia(s, t, c);
      if (TXField* f = t->FindField(QStringLiteral("DataScadenza"))) {
        const QVariant d = r.Value(QStringLiteral("Data"));
        if (d.isNull())
          f->Clear();
        else
          f->SetAsVariant(d);
      }
      ScriviTesto(t, "TipoMovimento", NotaCredito ? QStringLiteral("NC") : QStringLiteral("FT"));
      // The amounts start from zero because the additions below read the field back before writing
      // it.
      ScriviImporto(t, "Imponibile", 0);
      ScriviImporto(t, "Provvigioni", 0);
      ScriviImporto(t, "ImponibileDiv", 0);
      ScriviImporto(t, "ProvvigioniDiv", 0);
    }
    // The key is read before Post, for a new header as for a found one, so it has to be assigned
    // by the time Append returns.
    const int kTesta = InteroCampo(t, "KProvviT");
    // An agent with several rows is listed once; a repeated key would make the caller generate the
    // area managers' shares of that header twice.
    if (capoArea && !TesteCapoArea.contains(kTesta)) TesteCapoArea << kTesta;
    ScriviImporto(t, "Imponibile", NumeroCampo(t, "Imponibile") + r.Amount(QStringLiteral("Controvalore1")));
    ScriviImporto(t, "Provvigioni", NumeroCampo(t, "Provvigioni") + r.Amount(QStringLiteral("Controvalore2")));
    ScriviImporto(t, "ImponibileDiv", NumeroCampo(t, "ImponibileDiv") + r.Amount(QStringLiteral("Importo1")));
    ScriviImporto(t, "ProvvigioniDiv", NumeroCampo(t, "ProvvigioniDiv") + r.Amount(QStringLiteral("Importo2")));
    t->Post();
    if (perRigo) {
      TDataSet* pr = TRSProvvR;
      pr->Append();
      Imposta(pr, "KProvviT", kTesta);
      Imposta(pr, "KScadenze", KScadenze);
      ScriviImporto(pr, "Percentuale", r.Amount(QStringLiteral("Importo3")));
      ScriviImporto(pr, "Imponibile", r.Amount(QStringLiteral("Controvalore1")));
      ScriviImporto(pr, "Provvigioni", r.Amount(QStringLiteral("Controvalore2")));
      ScriviImporto(pr, "ImponibileDiv", r.Amount(QStringLiteral("Importo1")));
      ScriviImporto(pr, "ProvvigioniDiv", r.Amount(QStringLiteral("Importo2")));
      pr->Post();
    }
  }
}

// Derives the area managers' headers from one agent's finished header. It reads the totals, so it
// must run after ProvvigioniRata has added the last row of the instalment. A key that is not found
// ends it without an error.
void TDMISVed::ProvvigioniCapoArea(int KProvviT, int DecDivisa) {
  if (!DMIBPra) throw XException(QStringLiteral("Modulo delle provvigioni non disponibile"));
  const bool perRigo = XZT4Config && XZT4Config->GetBPRA01()->FlProvvRigo();
  const int decCV = FormatiApplicazione().GetDecimali(fnValoreIT);
  TDataSet* t = TRSProvvT;
  if (!t->Locate(QStringLiteral("KProvviT"), KProvviT)) return;
  // The found header's fields, copied onto each area manager's header.
  QList<QPair<QString, QVariant>> campi;
  // Everything needed from the agent's header is taken now, because the Append calls below move
  // the data set away from it. KProvviT is left out so that a copy keeps its own new key.
  for (TXField* f : t->Fields())
    if (f->FieldName().compare(QLatin1String("KProvviT"), Qt::CaseInsensitive) != 0)
      campi << qMakePair(f->FieldName(), f->AsVariant());
  const QString agente = TestoCampoPulito(t, "IdAgente");
  const int kScadenze = InteroCampo(t, "KScadenze");
  const long double imponibile = NumeroCampo(t, "Imponibile"), imponibileDiv = NumeroCampo(t, "ImponibileDiv");
  QDate giorno;
  if (const TXField* f = t->FindField(QStringLiteral("DataMovimento")); f && !f->IsNull())
    giorno = f->AsDateTime().date();
  QStringList lista;
  DMIBPra->CalcoloCapoArea(agente, 100, giorno.isValid() ? dayNumberFromDate(giorno) : 0, lista);
  // The detail rows are read once, under the agent's key, and reused for the managers. Rows
  // appended in the loop carry kNuova and so do not enter this list.
  const QList<SqlRow> righe =
      perRigo ? AllRows(Database(), QLatin1String(kXSQLLeggiPR), {{QStringLiteral("KProvviT"), KProvviT}})
              : QList<SqlRow>();
  // Entry 0 of the list is passed over. An entry must split into exactly four parts: the second is
  // the manager, the third the share of the base, the fourth the commission percentage; entries of
  // another shape are skipped.
  for (int i = 1; i < lista.size(); ++i) {
    const QStringList parti = lista[i].split(QLatin1Char(';'));
    if (parti.size() != 4) continue;
    long double percImp = 0, percProvv = 0;
    // A percentage that cannot be read counts as 0, so the manager still gets a header, with zero
    // amounts where that percentage enters.
    if (!TryStrToFloat(parti[2].trimmed(), percImp)) percImp = 0;
    if (!TryStrToFloat(parti[3].trimmed(), percProvv)) percProvv = 0;
    // The commission is taken from the rounded share, not from the full base. With 2 decimals, a
    // base of 1234.56, a 10% share and a 2% commission give 123.46 and then 2.47.
    auto quota = [&](long double base, int dec, long double& imp, long double& provv) {
      imp = ArrotondaValore(dec, base * percImp / 100);
      provv = ArrotondaValore(dec, imp * percProvv / 100);
    };
    t->Append();
    const int kNuova = InteroCampo(t, "KProvviT");
    for (const auto& [nome, v] : campi)
      if (TXField* f = t->FindField(nome)) f->SetAsVariant(v);
    ScriviTesto(t, "IdAgente", parti[1].trimmed());
    ScriviImporto(t, "Percentuale", percProvv);
    long double imp = 0, provv = 0, impDiv = 0, provvDiv = 0;
    // The header's amounts are the sums of the rounded rows, so header and details agree. Three
    // rows of 10.04 at 10% give 1.00 each and a header of 3.00, whereas rounding 30.12 at once
    // would give 3.01.
    if (perRigo) {
      long double sImp = 0, sProvv = 0, sImpDiv = 0, sProvvDiv = 0;
      TDataSet* pr = TRSProvvR;
      for (const SqlRow& r : righe) {
        quota(r.Amount(QStringLiteral("Imponibile")), decCV, imp, provv);
        quota(r.Amount(QStringLiteral("ImponibileDiv")), DecDivisa, impDiv, provvDiv);
        pr->Append();
        Imposta(pr, "KProvviT", kNuova);
        Imposta(pr, "KScadenze", kScadenze);
        ScriviImporto(pr, "Percentuale", percProvv);
        ScriviImporto(pr, "Imponibile", imp);
        ScriviImporto(pr, "Provvigioni", provv);
        ScriviImporto(pr, "ImponibileDiv", impDiv);
        ScriviImporto(pr, "ProvvigioniDiv", provvDiv);
        pr->Post();
        sImp += imp;
        sProvv += provv;
        sImpDiv += impDiv;
        sProvvDiv += provvDiv;
      }
      imp = sImp;
      provv = sProvv;
      impDiv = sImpDiv;
      provvDiv = sProvvDiv;
    } else {
      quota(imponibile, decCV, imp, provv);
      quota(imponibileDiv, DecDivisa, impDiv, provvDiv);
    }
    ScriviImporto(t, "Imponibile", imp);
    ScriviImporto(t, "Provvigioni", provv);
    ScriviImporto(t, "ImponibileDiv", impDiv);
    ScriviImporto(t, "ProvvigioniDiv", provvDiv);
    t->Post();
  }
}

// Kind 0 writes the sale's instalments and commissions, kinds 1 to 5 one amount of the header;
// both end by refreshing the instalments' state. The accounting row must already carry the item's
// year and protocol, and without a current group nothing happens.
void TDMISVed::GeneraPartiteVendita(int Tipo, TDataSet* dsGruppo, TDataSet* dsRigoCont) {
  if (!gruppo_) return;
  TDMIBPCF& partite = Partite();
  TDMIBase& base = Base();
  TXDatabase& db = Database();
  const int kVendita = gruppo_->KVenditaDettT;
  const bool notaCredito = NotaCreditoMovimento();
  TDataSet* s = TRSScadenze;
  int decDivisa = 6;
  const QList<SqlRow> rate = AllRows(db, QLatin1String(kXSQLRate), {{QStringLiteral("KVenditaDettT"), kVendita}});
  // 1. The sale's instalments with their commissions.
  if (Tipo == 0) {
    const QString addetto = FGeneraProvvigioni ? GetAgenteAddetto(kVendita) : QString();
    for (const SqlRow& r : rate) {
      s->Append();
      ImpostaTestaScadenza(dsGruppo, dsRigoCont, decDivisa);
      Imposta(s, "NumRata", r.Int(QStringLiteral("NumRata")));
      ScriviTesto(s, "IdTipoMovimento",
                  notaCredito ? QStringLiteral("NC") : r.Text(QStringLiteral("Codice")).trimmed());
      if (TXField* f = s->FindField(QStringLiteral("DataScadenza"))) {
        const QVariant d = r.Value(QStringLiteral("Data"));
        if (d.isNull())
          f->Clear();
        else
          f->SetAsVariant(d);
      }
      partite.SetImportiScadenze(s, base.lkCfgScad, r.Amount(QStringLiteral("Controvalore1")),
                                 r.Amount(QStringLiteral("Importo1")));
      // This runs while the instalment is still being inserted: the commission headers copy its
      // fields and key, and FlGenProvv has to be set before its Post.
      if (FGeneraProvvigioni) {
        QList<int> testeCapoArea;
        ProvvigioniRata(InteroCampo(s, "KScadenze"), r.Int(QStringLiteral("Progressivo")), addetto, notaCredito,
                        testeCapoArea);
        for (int k : testeCapoArea) ProvvigioniCapoArea(k, decDivisa);
        Imposta(s, "FlGenProvv", 1);
      }
      s->Post();
    }
  }
  // 2.
  Modifica(dsRigoCont);
  // 3. The header's amounts.
  // A kind goes on the item once per group: a second collection row on the
  // customer must not repeat the whole down payment.
  const char* campo = CampoTipo(Tipo);
  // The set outlives this call, so it must start empty for a new group. The kind is marked before
  // its amount is read, which means that a zero amount also counts as done.
  if (campo && !tipiPartitaScritti_.contains(Tipo)) {
    tipiPartitaScritti_ << Tipo;
    long double importo = 0;
    if (const auto v = FirstRow(
            db, QStringLiteral("SELECT %1 AS V FROM VenditeDettT WHERE KVenditaDettT = :K").arg(QLatin1String(campo)),
            {{QStringLiteral("K"), kVendita}}))
      importo = v->Amount(QStringLiteral("V"));
    DayNumber data = 0;
    if (const TXField* f = dsRigoCont->FindField(QStringLiteral("DataDocumento")); f && !f->IsNull())
      data = dayNumberFromDate(f->AsDateTime().date());
    const long double controvalore =
        ConvertiInDivisaConto(TestoCampoPulito(dsRigoCont, "IdDivisa"), FormatiApplicazione().GetDecimali(fnValoreIT),
                              importo, NumeroCampo(dsRigoCont, "Cambio"), data);
    // An amount that is zero at the DecValore decimals, or a sale that is not found, writes no
    // instalment.
    if (ConfrontaValori(DecValore, importo, 0) != 0) {
      s->Append();
      ImpostaTestaScadenza(dsGruppo, dsRigoCont, decDivisa);
      // A header amount becomes a single instalment due on the document's date, typed "AC" for the
      // down payment and "SC" for the other four kinds.
      Imposta(s, "NumRata", 1);
      ScriviTesto(s, "IdTipoMovimento", Tipo == 1 ? QStringLiteral("AC") : QStringLiteral("SC"));
      Copia(dsRigoCont, s, "DataDocumento", "DataScadenza");
      // For a credit note both amounts change sign, so a discount of 5.00 goes on the item as
      // -5.00.
      const long double segno = notaCredito ? -1 : 1;
      partite.SetImportiScadenze(s, base.lkCfgScad, controvalore * segno, importo * segno);
      s->Post();
    }
  }
  // 4. The state of the sale's instalments.
  const int esercizio = InteroCampo(dsRigoCont, "EsercizioPart"),
            protocollo = InteroCampo(dsRigoCont, "ProtocolloPart");
  // The refresh runs for kinds that wrote nothing too, and comes last so that it finds the
  // instalments posted above. The first failure throws and leaves the undoing to the caller's
  // transaction.
  for (const SqlRow& r : rate) {
    const int rata = r.Int(QStringLiteral("NumRata"));
    if (!partite.AggiornaStatoRata(1, esercizio, protocollo, rata, -1, -1, -1))
      throw XException(documentmsg::ErroreStatoRata(esercizio, protocollo, rata));
  }
}
