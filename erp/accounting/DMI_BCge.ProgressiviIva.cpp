// Monthly VAT progressives: each VAT row counts in the month of its
// settlement and, when its competence falls in another month, in the
// competence columns of that month.
#include <QDate>
#include <cmath>
#include <vector>

#include "erp/accounting/AccountingHelpers.h"
#include "erp/accounting/DMI_BCge.h"
#include "erp/accounting/RunningTotals.h"
#include "erp/base/Amounts.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/XElencoTipiDocumento.h"
#include "framework/config/XParametriConfigAuto.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XClientDataSet.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XlkTable.h"

using namespace sqlrows;
using accountinghelpers::DecValori;
using accountinghelpers::OpzioniBCGE01;

namespace {

// The settings of a VAT code that the amount rules need. A code that was not found keeps the zeros
// and fails Partecipa, so AggiornaProgressiviIva writes nothing for it.
struct CodiceProgr {
  bool trovato = false;
  long double Aliquota = 0, Indetraibilita = 0;
  int FlLiquidazione = 0, FlOmaggio = 0;
  // The code exists and is settled.
  bool Partecipa() const { return trovato && FlLiquidazione != 0; }
};

CodiceProgr LeggiCodice(TXDatabase& db, const QString& idIva) {
  CodiceProgr c;
  const auto r = FirstRow(db,
                          QStringLiteral("SELECT Aliquota, FlLiquidazione, Indetraibilita, FlOmaggio FROM AliquoteIVA "
                                         "WHERE IdIva = :IdIva"),
                          {{QStringLiteral("IdIva"), TextParam(idIva)}});
  if (r) {
    c.trovato = true;
    c.Aliquota = r->Amount(QStringLiteral("Aliquota"));
    c.FlLiquidazione = r->Int(QStringLiteral("FlLiquidazione"));
    c.Indetraibilita = r->Amount(QStringLiteral("Indetraibilita"));
    c.FlOmaggio = r->Int(QStringLiteral("FlOmaggio"));
  }
  return c;
}

// A month of a progressive row; 0/0 stands for a date that could not be read.
struct Periodo {
  int anno = 0, mese = 0;
  bool operator==(const Periodo& o) const { return anno == o.anno && mese == o.mese; }
};
// The floor drops the time of day before the conversion to a date.
Periodo PeriodoDi(DayNumber d) {
  const QDate q = dateFromDayNumber(std::floor(d));
  return q.isValid() ? Periodo{q.year(), q.month()} : Periodo{};
}

// The six amounts of a progressive row.
const char* const kImporti[] = {"Imponibile", "Imposta",        "ImponibileInd",
                                "ImpostaInd", "ImponibileComp", "ImpostaComp"};

// Adds to what the field already holds, with null counted as 0, so several calls accumulate. The
// dataset must already be in edit or insert state.
void SommaOSottrai(TDataSet* ds, const char* campo, long double v, bool somma) {
  TXField* f = ds->FieldByName(QLatin1StringView(campo));
  f->SetAsFloat((f->IsNull() ? 0 : f->AsFloat()) + (somma ? v : -v));
}

// A one-row scratch table the amount rules add to: what they leave there is
// what the row of the table receives in one statement.
class Scarto {
 public:
  // The table has just the six amount columns, so a rule that touches another column by name would
  // not find it here.
  Scarto() {
    for (const char* c : kImporti) ds_.FieldDefs().Add(QString::fromLatin1(c), ftFloat);
    ds_.CreateDataSet();
    Azzera();
  }
  // Leaves one appended, unposted row of zeros. The dataset therefore stays in insert state, and
  // the rules add to it without calling Edit.
  void Azzera() {
    ds_.EmptyDataSet();
    ds_.Append();
    for (const char* c : kImporti) ds_.FieldByName(QLatin1StringView(c))->SetAsFloat(0);
  }
  TDataSet* DataSet() { return &ds_; }
  long double Valore(const char* c) const { return ds_.FieldByName(QLatin1StringView(c))->AsFloat(); }

 private:
  TXCustomClientDataSet ds_;
};

// The attribute columns a new row takes from its VAT code (those the code
// table has), by kind.
const char* const kAttributiTesto[] = {"DsIva"};
// The split by kind decides how AggiornaProgressiviIva passes a value to the statement: as text,
// as a decimal or as an integer. CopiaDatiCodiceIva goes through the same three lists, so a name
// added here reaches both.
const char* const kAttributiImporto[] = {"Aliquota", "Indetraibilita", "AliqVentilaz", "AliqCompensazione"};
const char* const kAttributiInteri[] = {"AllegatoCli",
                                        "AllegatoFor",
                                        "FlVentilazione",
                                        "FlOmaggio",
                                        "FlTipoPlafond",
                                        "FlLiquidazione",
                                        "FlStImportOroArg",
                                        "FlStampaRegistro",
                                        "FlVolumeAffari",
                                        "FlProRata",
                                        "FlTipoEsportazione",
                                        "FlTipoAcqAgricolo",
                                        "FlTrattamentoAgenziaViaggi"};

}  // namespace

// Copies from the current row of TAliquote to the current row of TProgr, so the caller must have
// positioned the first and put the second in edit or insert state. A column missing on either side
// is skipped.
void TDMIBCge::CopiaDatiCodiceIva(TDataSet* TProgr, TDataSet* TAliquote) {
  auto copia = [&](const char* nome) {
    const QString c = QString::fromLatin1(nome);
    TXField* da = TAliquote->FindField(c);
    TXField* a = TProgr->FindField(c);
    if (da && a) a->SetAsVariant(da->AsVariant());
  };
  for (const char* c : kAttributiTesto) copia(c);
  for (const char* c : kAttributiImporto) copia(c);
  for (const char* c : kAttributiInteri) copia(c);
  const auto* cfg = OpzioniBCGE01();
  // With several VAT activities the row also takes the activity of its register. TipoRegistro and
  // NumRegistro must be set on TProgr beforehand, as they are the search key; with no match the
  // field keeps its value.
  if (cfg && cfg->FlMultiAttIva() && lkAttivitaIvaD && TProgr->FindField(QStringLiteral("IdAttivitaIva"))) {
    if (!lkAttivitaIvaD->Active()) lkAttivitaIvaD->Open();
    if (lkAttivitaIvaD->Locate(QStringLiteral("TipoRegistro;NumRegistro"),
                               QVariantList{InteroCampo(TProgr, QStringLiteral("TipoRegistro")),
                                            InteroCampo(TProgr, QStringLiteral("NumRegistro"))}))
      TProgr->FieldByName(QStringLiteral("IdAttivitaIva"))
          ->SetAsString(lkAttivitaIvaD->FieldByName(QStringLiteral("IdAttivitaIva"))->AsString());
  }
}

// Just register type 4 can be left out, when FlDetrazioneIva is neither 0 nor 1. With a flag of 2,
// a row of register 4 is excluded and one of register 1 still counts.
bool TDMIBCge::IvaInProgressivi(const TDatiIva& Dati) {
  return !(Dati.TipoRegistro == 4 && Dati.FlDetrazioneIva != 0 && Dati.FlDetrazioneIva != 1);
}

// Adds one VAT row to the progressive row of its settlement month, or takes it off when FlSomma is
// false. FlCompetenza says that the competence falls in the same month, so the competence columns
// are filled here too. The row is left unposted for the caller.
void TDMIBCge::AggiornaImportiProgrIva(TDataSet* TProgr, TDataSet*, TDataSet*, const TDatiIva& Dati, bool FlSomma,
                                       bool FlCompetenza) {
  const CodiceProgr codice = LeggiCodice(Database(), Dati.IdIva);
  const auto* cfg = OpzioniBCGE01();
  const long double p = codice.Indetraibilita;
  const bool acquisti = Dati.TipoRegistro == 4 || Dati.TipoRegistro == 5;
  // Competence amounts exist for registers 1 to 3, and for purchases just when deferred VAT on
  // purchases is configured.
  const bool c =
      (Dati.TipoRegistro >= 1 && Dati.TipoRegistro <= 3) || (acquisti && cfg && cfg->FlIvaDifferitaAcquisti());
  long double I = Dati.Imponibile, T = Dati.Imposta, Ii = 0, Ti = 0;
  // Splits off the non-deductible share. With 1000 of taxable amount, 220 of tax and 40 per cent,
  // 400 and 88 go to the Ind columns and 600 and 132 stay. The remainder comes from subtracting
  // the rounded share, so the two parts still add up to the original.
  if ((acquisti || (Dati.TipoRegistro >= 1 && Dati.TipoRegistro <= 3 && !Dati.FlFatturaCEE)) &&
      ConfrontaValori(6, p, 0) != 0) {
    Ii = ArrotondaValore(DecValori(), I * p / 100);
    Ti = ArrotondaValore(DecValori(), T * p / 100);
    I -= Ii;
    T -= Ti;
  }
  // Taken after the split, so competence holds the deductible part, and before the FlTrasformaIva
  // step, which can clear the settlement amounts and leave these in place.
  long double Ic = c && FlCompetenza ? I : 0, Tc = c && FlCompetenza ? T : 0;
  const TXTipoDocumentoContab& tipo = TipoDocumentoContab(Dati.FlTipoDocumento);
  const long double s = tipo.FlSegno;
  I *= s, T *= s, Ii *= s, Ti *= s, Ic *= s, Tc *= s;
  // For these documents the settlement columns receive nothing; the competence stays unless the
  // code is excluded from deferral.
  if (tipo.FlTrasformaIva) {
    I = T = Ii = Ti = 0;
    if (IvaDifferitaIdIvaEscluso(Dati.IdIva, Dati.TipoRegistro, codice.Aliquota, codice.FlLiquidazione,
                                 codice.Indetraibilita))
      Ic = Tc = 0;
  }
  // An excluded row becomes zeros instead of an early return, so the dataset still ends up in edit
  // state and the six additions below run unchanged.
  if (!IvaInProgressivi(Dati)) I = T = Ii = Ti = Ic = Tc = 0;
  if (TProgr->State() != dsEdit && TProgr->State() != dsInsert) TProgr->Edit();
  SommaOSottrai(TProgr, "Imponibile", I, FlSomma);
  SommaOSottrai(TProgr, "Imposta", T, FlSomma);
  SommaOSottrai(TProgr, "ImponibileInd", Ii, FlSomma);
  SommaOSottrai(TProgr, "ImpostaInd", Ti, FlSomma);
  SommaOSottrai(TProgr, "ImponibileComp", Ic, FlSomma);
  SommaOSottrai(TProgr, "ImpostaComp", Tc, FlSomma);
}

// Counterpart of AggiornaImportiProgrIva for a row whose competence falls in another month than
// its settlement: it touches just the two competence columns of that month's row. The caller
// decides whether the months differ.
void TDMIBCge::AggiornaImportiCompetenzaIva(TDataSet* TProgr, TDataSet*, const TDatiIva& Dati, bool FlSomma) {
  const CodiceProgr codice = LeggiCodice(Database(), Dati.IdIva);
  const auto* cfg = OpzioniBCGE01();
  const long double p = codice.Indetraibilita;
  const bool acquisti = Dati.TipoRegistro == 4 || Dati.TipoRegistro == 5;
  const bool c =
      (Dati.TipoRegistro >= 1 && Dati.TipoRegistro <= 3) || (acquisti && cfg && cfg->FlIvaDifferitaAcquisti());
  long double I = Dati.Imponibile, T = Dati.Imposta;
  // The non-deductible share comes off only where the competence counts.
  if (c && (acquisti || !Dati.FlFatturaCEE) && ConfrontaValori(6, p, 0) != 0) {
    I -= ArrotondaValore(DecValori(), I * p / 100);
    T -= ArrotondaValore(DecValori(), T * p / 100);
  }
  const TXTipoDocumentoContab& tipo = TipoDocumentoContab(Dati.FlTipoDocumento);
  // Two separate reasons to count nothing: a transforming document on an excluded code, or a row
  // that IvaInProgressivi keeps out. The amounts become zero and the additions below still run.
  if (tipo.FlTrasformaIva && IvaDifferitaIdIvaEscluso(Dati.IdIva, Dati.TipoRegistro, codice.Aliquota,
                                                      codice.FlLiquidazione, codice.Indetraibilita))
    I = T = 0;
  else if (!IvaInProgressivi(Dati))
    I = T = 0;
  if (TProgr->State() != dsEdit && TProgr->State() != dsInsert) TProgr->Edit();
  SommaOSottrai(TProgr, "ImponibileComp", I * tipo.FlSegno, FlSomma);
  SommaOSottrai(TProgr, "ImpostaComp", T * tipo.FlSegno, FlSomma);
}

// Works out the amounts of a VAT row that was added, changed or removed, then writes them
// together. The last two digits of FlTipoAgg choose the operation: 0 adds DatiNew, 1 replaces
// DatiOld with DatiNew, 2 takes DatiOld off. The hundreds limit the amounts: 1 skips the
// settlement rule, 2 skips the separate competence rule. So 101 is a replacement without the
// settlement rule.
bool TDMIBCge::AggiornaProgressiviIva(TDataSet* TProgrIva, TDataSet* TDivise, TDataSet* TAliquoteIva,
                                      const TDatiIva& DatiOld, const TDatiIva& DatiNew, int FlTipoAgg, DayNumber DaData,
                                      DayNumber AData, bool FlDatiAnagrafici) {
  try {
    const DayNumber giorno = std::floor(DatiNew.DataMovimento);
    // A bound of 0 is open, and a movement outside the range counts as done. The date tested is
    // that of DatiNew even for a removal, so the caller must fill it there too.
    if ((DaData != 0 && giorno < std::floor(DaData)) || (AData != 0 && giorno > std::floor(AData))) return true;
    const int h = FlTipoAgg / 100, tipoAgg = FlTipoAgg % 100;
    const runningtotals::TTabellaTotali tabella =
        runningtotals::TabellaDi(TProgrIva, QStringLiteral("ProgressiviIva"), Database());
    // Codes and registers are the company's; the rows go into the caller's
    // table on its own connection (a work table when rebuilding).
    TXDatabase& ditta = Database();
    TXDatabase& db = *tabella.db;

    // The settlement month is normally that of the movement. A purchase can move to its competence
    // month when its flag is set, a competence year is given and TestAcquistoMesePrecedente
    // agrees.
    auto liquidazione = [this](const TDatiIva& d) {
      const bool acquisti = d.TipoRegistro == 4 || d.TipoRegistro == 5;
      if (d.FlCompIvaAcqMesePrec && acquisti && d.AnnoCompetenza != 0 &&
          TestAcquistoMesePrecedente(d.DataDocumento, d.DataMovimento, d.AnnoCompetenza, d.MeseCompetenza, 0))
        return Periodo{d.AnnoCompetenza, d.MeseCompetenza};
      return PeriodoDi(d.DataMovimento);
    };
    // An explicit competence wins. Otherwise register 4 and invoices marked FlFatturaCEE follow
    // the movement date, and the others follow the document date.
    auto competenza = [](const TDatiIva& d) {
      if (d.AnnoCompetenza != 0) return Periodo{d.AnnoCompetenza, d.MeseCompetenza};
      return d.TipoRegistro == 4 || d.FlFatturaCEE ? PeriodoDi(d.DataMovimento) : PeriodoDi(d.DataDocumento);
    };
    // Tells whether the row gets competence amounts at this point. Registers outside 1 to 4,
    // deferred documents whose code is not excluded from deferral, and split payment rows do not.
    auto ordinaria = [this](const TDatiIva& d, const CodiceProgr& c) {
      if (d.TipoRegistro < 1 || d.TipoRegistro > 4) return false;
      if (TipoDocumentoContab(d.FlTipoDocumento).FlDifferita &&
          !IvaDifferitaIdIvaEscluso(d.IdIva, d.TipoRegistro, c.Aliquota, c.FlLiquidazione, c.Indetraibilita))
        return false;
      return !IsCodiceSplitPayment(d.IdContoTp, d.IdConto, d.DataDocumento, QString(), d.IdCausale, QString(),
                                   d.KRegivaT, -1, d.FlTipoDocumento, c.FlOmaggio, c.Aliquota, c.FlLiquidazione);
    };

    const Periodo lOld = liquidazione(DatiOld), cOld = competenza(DatiOld);
    const Periodo lNew = liquidazione(DatiNew), cNew = competenza(DatiNew);
    // Months only: the years of the periods are not compared.
    const bool cambiata = !(DatiOld.Anno == DatiNew.Anno && DatiOld.TipoRegistro == DatiNew.TipoRegistro &&
                            DatiOld.NumRegistro == DatiNew.NumRegistro && DatiOld.IdIva == DatiNew.IdIva &&
                            lOld.mese == lNew.mese && cOld.mese == cNew.mese);

    // What each row receives, worked out before anything is written.
    struct Scrittura {
      Periodo periodo;
      // Points at the caller's DatiOld or DatiNew, which outlive the list.
      const TDatiIva* dati;
      bool esistente;  // a reversal: the row must be there
      long double importi[6];
    };
    std::vector<Scrittura> scritture;
    Scarto scarto;
    // Takes the six amounts out of the scratch row and clears it. It must close each group of
    // rules, or the amounts of one month would also be written to the next.
    auto aggiungi = [&](const Periodo& per, const TDatiIva& d, bool esistente) {
      Scrittura s{per, &d, esistente, {}};
      for (int i = 0; i < 6; ++i) s.importi[i] = scarto.Valore(kImporti[i]);
      scritture.push_back(s);
      scarto.Azzera();
    };

    const CodiceProgr codiceOld = LeggiCodice(ditta, DatiOld.IdIva);
    // The old amounts are reversed on their own rows when the row is removed or its key changes. A
    // replacement that keeps the key is netted further down instead.
    if (codiceOld.Partecipa() && ((tipoAgg == 1 && cambiata) || tipoAgg == 2)) {
      const bool ord = ordinaria(DatiOld, codiceOld), stesso = ord && lOld == cOld;
      // FlSomma is false, so an old row of 100 and 22 leaves -100 and -22 in the scratch row. When
      // stesso is true the competence of the same month is reversed in the same step.
      if (h != 1) AggiornaImportiProgrIva(scarto.DataSet(), TDivise, TAliquoteIva, DatiOld, false, stesso);
      aggiungi(lOld, DatiOld, true);
      // The competence went to another month's row, so the reversal needs a second write there.
      if (ord && !stesso) {
        if (h != 2) AggiornaImportiCompetenzaIva(scarto.DataSet(), TAliquoteIva, DatiOld, false);
        aggiungi(cOld, DatiOld, true);
      }
    }
    const CodiceProgr codiceNew = LeggiCodice(ditta, DatiNew.IdIva);
    if (codiceNew.Partecipa() && (tipoAgg == 0 || tipoAgg == 1)) {
      const bool ordNew = ordinaria(DatiNew, codiceNew), stessoNew = ordNew && lNew == cNew;
      // The old row matters in this block just for a replacement; for a plain addition both flags
      // stay false.
      const bool ordOld = tipoAgg == 1 && ordinaria(DatiOld, codiceOld), stessoOld = ordOld && lOld == cOld;
      if (h != 1) {
        AggiornaImportiProgrIva(scarto.DataSet(), TDivise, TAliquoteIva, DatiNew, true, stessoNew);
        // Same key: old and new meet in one write. If the taxable amount goes from 1000 to 1200,
        // the row receives 200.
        if (tipoAgg == 1 && !cambiata)
          AggiornaImportiProgrIva(scarto.DataSet(), TDivise, TAliquoteIva, DatiOld, false, stessoOld);
      }
      aggiungi(lNew, DatiNew, false);
      if (ordNew && !stessoNew) {
        if (h != 2) AggiornaImportiCompetenzaIva(scarto.DataSet(), TAliquoteIva, DatiNew, true);
        aggiungi(cNew, DatiNew, false);
      }
      // The old competence was on a separate row and the key has not changed, so the reversal
      // block above did not take it off. It is removed here with a write of its own, which may hit
      // the row that has just received the new competence.
      if (ordOld && !stessoOld && !cambiata) {
        if (h != 2) AggiornaImportiCompetenzaIva(scarto.DataSet(), TAliquoteIva, DatiOld, false);
        aggiungi(cOld, DatiOld, false);
      }
    }
    // Reached when the codes involved are missing or not settled: there is nothing to count, and
    // that is a success.
    if (scritture.empty()) return true;

    // The attributes a new row takes from its code (and its register's
    // activity), read once.
    QVariantMap attributi;
    // Read from the code of DatiNew. This also suits the write for DatiOld above, which happens
    // just when both rows have the same code. Null columns are left out of the statement.
    if (FlDatiAnagrafici) {
      if (const auto r = FirstRow(ditta, QStringLiteral("SELECT * FROM AliquoteIVA WHERE IdIva = :IdIva"),
                                  {{QStringLiteral("IdIva"), TextParam(DatiNew.IdIva)}})) {
        for (const char* c : kAttributiTesto)
          if (!r->IsNull(QString::fromLatin1(c)))
            attributi.insert(QString::fromLatin1(c), TextParam(r->Text(QString::fromLatin1(c))));
        for (const char* c : kAttributiImporto)
          if (!r->IsNull(QString::fromLatin1(c)))
            attributi.insert(QString::fromLatin1(c), DecimalText(r->Amount(QString::fromLatin1(c))));
        for (const char* c : kAttributiInteri)
          if (!r->IsNull(QString::fromLatin1(c)))
            attributi.insert(QString::fromLatin1(c), r->Int(QString::fromLatin1(c)));
      }
      const auto* cfg = OpzioniBCGE01();
      // Same lookup as in CopiaDatiCodiceIva, but by query, because here the row is written by a
      // statement and not through a dataset.
      if (cfg && cfg->FlMultiAttIva()) {
        const auto a =
            FirstRow(ditta,
                     QStringLiteral("SELECT IdAttivitaIva FROM AttivitaIvaD WHERE TipoRegistro = :T AND "
                                    "NumRegistro = :N"),
                     {{QStringLiteral("T"), DatiNew.TipoRegistro}, {QStringLiteral("N"), DatiNew.NumRegistro}});
        if (a) attributi.insert(QStringLiteral("IdAttivitaIva"), TextParam(a->Text(QStringLiteral("IdAttivitaIva"))));
      }
    }

    const bool ok = runningtotals::TuttoONiente(
        db,
        [&] {
          for (const Scrittura& s : scritture) {
            runningtotals::TSommaRiga riga(tabella.tabella);
            riga.Chiave(QStringLiteral("Anno"), s.periodo.anno)
                .Chiave(QStringLiteral("Mese"), s.periodo.mese)
                .Chiave(QStringLiteral("IdIva"), s.dati->IdIva)
                .Chiave(QStringLiteral("TipoRegistro"), s.dati->TipoRegistro)
                .Chiave(QStringLiteral("NumRegistro"), s.dati->NumRegistro);
            // The index ties importi to kImporti, the order in which aggiungi filled it.
            for (int i = 0; i < 6; ++i) riga.Somma(QString::fromLatin1(kImporti[i]), s.importi[i]);
            if (s.esistente) {
              // A reversal must find its row: creating one would leave negative progressives for a
              // month that had none. The message names the missing key, and false ends the loop
              // before the later writes.
              if (!riga.AggiungiAEsistente(db)) {
                Avviso(
                    QStringLiteral("Errore in lettura progressivi mensili Iva: Anno <%1> Mese <%2> Tipo registro <%3> "
                                   "Serie registro <%4> Codice Iva <%5>")
                        .arg(s.periodo.anno)
                        .arg(s.periodo.mese)
                        .arg(s.dati->TipoRegistro)
                        .arg(s.dati->NumRegistro)
                        .arg(s.dati->IdIva));
                return false;
              }
              continue;
            }
            // The attributes go along just with writes that may create the row; a reversal has
            // already moved on to the next write.
            for (auto it = attributi.cbegin(); it != attributi.cend(); ++it) riga.SoloNuova(it.key(), it.value());
            riga.Aggiungi(db);
          }
          return true;
        },
        scritture.size() == 1);
    if (!ok) return false;
    // The statements wrote to the table and not through TProgrIva, so the caller's dataset is
    // refreshed here, on the row of the new settlement month.
    runningtotals::RileggiRiga(TProgrIva, QStringLiteral("Anno;Mese;IdIva;TipoRegistro;NumRegistro"),
                               {lNew.anno, lNew.mese, DatiNew.IdIva, DatiNew.TipoRegistro, DatiNew.NumRegistro});
    return true;
  } catch (const XException& e) {
    // Errors of type XException end here as a message and false; the caller has to check the
    // result.
    Avviso(QStringLiteral("Errore in aggiornamento progressivi Iva. Errore: ") + e.Message());
    return false;
  }
}
