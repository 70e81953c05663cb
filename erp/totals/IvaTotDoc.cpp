/*
 * Holds two VAT breakdowns of one purchase document, the one stored in the database and the one
 * read from a local dataset, compares them, and pushes the new figures into the engine's computed
 * totals. A TXDatiIvaTotDoc owns both lists, and each line it loads fetches the flags of its VAT
 * code from AliquoteIVA. FlOmaggio then decides which amounts a list sums and which engine field
 * is used. Load the lists before comparing or writing, because an empty new list compares as equal
 * and writes nothing.
 */
#include "erp/totals/IvaTotDoc.h"

#include "erp/base/Amounts.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/ModuleConnection.h"
#include "erp/base/SqlRowReader.h"
#include "erp/totals/TotalsHelpers.h"
#include "erp/totals/TotalsMessages.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"

using totalshelpers::InModifica;
using totalshelpers::NN;

namespace {

TXDatabase& Db() {
  if (DMIBase && DMIBase->KDBBase()) return *DMIBase->KDBBase();
  return moduleconnection::Resolve(nullptr);
}

// Case is ignored but spaces are not: "22a" matches "22A", while "22A " does not.
bool StessoCodice(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace

std::unique_ptr<TXIvaTotDoc> CreaIvaTotDoc() { return XFactoryCreate<TXIvaTotDoc>(QLatin1String(kIvaTotDocClassName)); }

std::unique_ptr<TXElencoIvaTotDoc> CreaElencoIvaTotDoc() {
  return XFactoryCreate<TXElencoIvaTotDoc>(QLatin1String(kElencoIvaTotDocClassName));
}

// ---------------------------------------------------------------- one line

TXIvaTotDoc::TXIvaTotDoc() = default;

void TXIvaTotDoc::Clear() {
  IdIva.clear();
  DsIva.clear();
  AliquotaIva = 0;
  FlOmaggio = 0;
  FlLiquidazione = 0;
  Imponibile = 0;
  Imposta = 0;
}

// Looks up the code held in IdIva, so that must be set first. With no matching row the other
// fields are left as they were; on a newly made line that means zeros, so an unknown code counts
// as an ordinary, non-gift line.
void TXIvaTotDoc::LeggiCodice() {
  const auto r = sqlrows::FirstRow(
      Db(), QStringLiteral("SELECT DsIva, Aliquota, FlOmaggio, FlLiquidazione FROM AliquoteIVA WHERE IdIva = :IdIva"),
      {{QStringLiteral("IdIva"), sqlrows::TextParam(IdIva)}});
  if (!r) return;
  DsIva = r->Text(QStringLiteral("DsIva"));
  AliquotaIva = r->Amount(QStringLiteral("Aliquota"));
  FlOmaggio = r->Int(QStringLiteral("FlOmaggio"));
  FlLiquidazione = r->Int(QStringLiteral("FlLiquidazione"));
}

void TXIvaTotDoc::LeggiDatiIva(TDataSet* DS) {
  IdIva = DS->FieldByName(QStringLiteral("IdIva"))->AsString();
  LeggiCodice();
  Imponibile = DS->FieldByName(QStringLiteral("Imponibile"))->AsFloat();
  Imposta = DS->FieldByName(QStringLiteral("Imposta"))->AsFloat();
}

// The amounts are taken as given and never recomputed from AliquotaIva, so a tax that differs from
// rate times taxable is kept.
void TXIvaTotDoc::LeggiDatiIva(const QString& Codice, long double ImponibileIva, long double ImpostaIva) {
  IdIva = Codice;
  LeggiCodice();
  Imponibile = ImponibileIva;
  Imposta = ImpostaIva;
}

void TXIvaTotDoc::ScriviDatiIva(TDataSet* DS) {
  if (!InModifica(DS)) DS->Append();
  DS->FieldByName(QStringLiteral("IdIva"))->SetAsString(IdIva);
  DS->FieldByName(QStringLiteral("DsIva"))->SetAsString(DsIva);
  DS->FieldByName(QStringLiteral("Imponibile"))->SetAsFloat(Imponibile);
  DS->FieldByName(QStringLiteral("Imposta"))->SetAsFloat(Imposta);
  DS->Post();
}

// ---------------------------------------------------------------- a list

TXElencoIvaTotDoc::TXElencoIvaTotDoc() = default;
TXElencoIvaTotDoc::~TXElencoIvaTotDoc() = default;

int TXElencoIvaTotDoc::LeggiCount() const { return int(list_.size()); }

// The line still belongs to the list. The pointer survives later calls to Add, since only the
// owning pointers move when the vector grows, but not a Clear.
TXIvaTotDoc* TXElencoIvaTotDoc::GetAliquotaDoc(int Index) const {
  if (Index < 0 || Index >= int(list_.size()))
    throw XException(QStringLiteral("Indice di lista fuori dai limiti (%1)").arg(Index));
  return list_[size_t(Index)].get();
}

// Sums the current lines and ignores the stored TotImponibile. With lines of 100 + 22 at FlOmaggio
// 0, 50 + 11 at 1 and 30 + 6.60 at 2, this gives 100 and LeggiNewTotImposta gives 33.
long double TXElencoIvaTotDoc::LeggiNewTotImponibile() const {
  long double t = 0;
  for (const auto& l : list_)
    if (l->FlOmaggio == 0) t += l->Imponibile;
  return t;
}

long double TXElencoIvaTotDoc::LeggiNewTotImposta() const {
  long double t = 0;
  for (const auto& l : list_)
    if (l->FlOmaggio != 2) t += l->Imposta;
  return t;
}

void TXElencoIvaTotDoc::Clear() {
  TotImponibile = 0;
  TotImposta = 0;
  list_.clear();
}

// Takes ownership. A null line is dropped, so the other methods can dereference every entry
// without a check.
void TXElencoIvaTotDoc::Add(std::unique_ptr<TXIvaTotDoc> Line) {
  if (Line) list_.push_back(std::move(Line));
}

void TXElencoIvaTotDoc::GestioneDatiIvaDoc(int Operazione, TDataSet* DS) {
  switch (Operazione) {
    case 0:
      DS->Append();
      for (int i = 0; i < Count(); ++i) {
        const TXIvaTotDoc& l = *list_[size_t(i)];
        DS->FieldByName(QStringLiteral("IdIva") + NN(i + 1))->SetAsString(l.IdIva);
        DS->FieldByName(QStringLiteral("Imponibile") + NN(i + 1))->SetAsFloat(l.Imponibile);
        DS->FieldByName(QStringLiteral("Iva") + NN(i + 1))->SetAsFloat(l.Imposta);
      }
      DS->Post();
      return;
    // Refreshes just the lines the list already holds, without adding or removing one. AliquoteIVA
    // is not read again, so the sums below use the FlOmaggio each line already had.
    case 1:
      for (int i = 0; i < Count(); ++i) {
        TXIvaTotDoc& l = *list_[size_t(i)];
        l.IdIva = DS->FieldByName(QStringLiteral("IdIva") + NN(i + 1))->AsString();
        l.Imponibile = DS->FieldByName(QStringLiteral("Imponibile") + NN(i + 1))->AsFloat();
        l.Imposta = DS->FieldByName(QStringLiteral("Iva") + NN(i + 1))->AsFloat();
      }
      TotImponibile = NewTotImponibile();
      TotImposta = NewTotImposta();
      return;
    case 2: {
      if (!InModifica(DS)) DS->Edit();
      // The total keeps what is neither taxable nor tax (stamp duty,
      // out-of-scope expenses): the old taxable and VAT give way to the new.
      TXField* totale = DS->FieldByName(QStringLiteral("TotDocumento"));
      TXField* imponibile = DS->FieldByName(QStringLiteral("TotImponibile"));
      TXField* iva = DS->FieldByName(QStringLiteral("TotIva"));
      // Must be read before the three fields are overwritten below. With a total of 124, taxable
      // 100 and VAT 22 the remainder is 2; a single ordinary line of 110 + 24.20 then makes the
      // total 136.20.
      const long double resto = totale->AsFloat() - imponibile->AsFloat() - iva->AsFloat();
      long double nuovo = 0;
      for (int i = 0; i < Count(); ++i) {
        const TXIvaTotDoc& l = *list_[size_t(i)];
        DS->FieldByName(QStringLiteral("Imponibile") + NN(i + 1))->SetAsFloat(l.Imponibile);
        DS->FieldByName(QStringLiteral("Iva") + NN(i + 1))->SetAsFloat(l.Imposta);
        if (l.FlOmaggio == 0) nuovo += l.Imponibile;
        if (l.FlOmaggio != 2 && l.FlLiquidazione != 2) nuovo += l.Imposta;
      }
      imponibile->SetAsFloat(NewTotImponibile());
      iva->SetAsFloat(NewTotImposta());
      totale->SetAsFloat(resto + nuovo);
      // Unlike operation 0 there is no Post, so the record stays in edit state for the caller to
      // save or cancel.
      return;
    }
    default: throw XException(QString::fromUtf8(totalsmsg::kTipoOperazioneDatiIva));
  }
}

// ---------------------------------------------------------------- a document's summaries

TXDatiIvaTotDoc::TXDatiIvaTotDoc() : old_(CreaElencoIvaTotDoc()), new_(CreaElencoIvaTotDoc()) {}
TXDatiIvaTotDoc::~TXDatiIvaTotDoc() = default;

void TXDatiIvaTotDoc::InitDatiIvaDoc() {
  old_->Clear();
  new_->Clear();
}

// The stored list is emptied before the type is checked, so an unsupported type raises with no
// lines of an earlier document left behind. Each type fixes a table and a key column, and DST must
// have a field of that same name.
void TXDatiIvaTotDoc::LeggiDatiDB(int TipoDocumento, TDataSet* DST) {
  old_->Clear();
  QString chiave, tabella;
  if (TipoDocumento == 11) {
    chiave = QStringLiteral("KFattForT");
    tabella = QStringLiteral("FattureForTot");
  } else if (TipoDocumento == 21) {
    chiave = QStringLiteral("KFattureTT");
    tabella = QStringLiteral("CLVFattureTot");
  } else {
    throw XException(QString::fromUtf8(totalsmsg::kTipoDocumentoDatiIva));
  }
  TXDatabase& db = Db();
  const QVariantMap k{{QStringLiteral("K"), DST->FieldByName(chiave)->AsInteger()}};
  // A stored VAT row's taxable is its taxable plus its gifts.
  const auto righe = sqlrows::AllRows(
      db,
      QStringLiteral("SELECT Codice AS IdIva, ( Importo1 + Importo3 ) AS Imponibile, Importo2 AS Imposta FROM %1 "
                     "WHERE TipoRecord = 'IVA' AND %2 = :K ORDER BY Progressivo")
          .arg(tabella, chiave),
      k);
  for (const auto& r : righe) {
    std::unique_ptr<TXIvaTotDoc> l = CreaIvaTotDoc();
    l->LeggiDatiIva(r.Text(QStringLiteral("IdIva")), r.Amount(QStringLiteral("Imponibile")),
                    r.Amount(QStringLiteral("Imposta")));
    old_->Add(std::move(l));
  }
  if (old_->Count() == 0) return;
  // The totals come from their own record, not from adding up the rows, so ComparaDatiIvaDoc can
  // set the new sums against what was saved. Without that record they stay at the 0 left by Clear.
  const auto t = sqlrows::FirstRow(db,
                                   QStringLiteral("SELECT Importo1 AS Imponibile, Importo2 AS Imposta FROM %1 WHERE "
                                                  "TipoRecord = 'TII' AND Progressivo = 1 AND %2 = :K")
                                       .arg(tabella, chiave),
                                   k);
  if (t) {
    old_->TotImponibile = t->Amount(QStringLiteral("Imponibile"));
    old_->TotImposta = t->Amount(QStringLiteral("Imposta"));
  }
}

void TXDatiIvaTotDoc::LeggiDatiLocali(TDataSet* DS) {
  new_->Clear();
  // Slots count as filled without gaps: with codes in 01, 02 and 04 the loop stops at the empty 03
  // and never reads 04.
  for (int n = 1; n <= 10; ++n) {
    const QString codice = DS->FieldByName(QStringLiteral("IdIva") + NN(n))->AsString();
    if (codice.isEmpty()) break;
    std::unique_ptr<TXIvaTotDoc> l = CreaIvaTotDoc();
    l->LeggiDatiIva(codice, DS->FieldByName(QStringLiteral("Imponibile") + NN(n))->AsFloat(),
                    DS->FieldByName(QStringLiteral("Iva") + NN(n))->AsFloat());
    new_->Add(std::move(l));
  }
  if (new_->Count() == 0) return;
  new_->TotImponibile = DS->FieldByName(QStringLiteral("TotImponibile"))->AsFloat();
  new_->TotImposta = DS->FieldByName(QStringLiteral("TotIva"))->AsFloat();
}

// Cheap tests come first: the line count, then the two totals, then a search for each stored line
// among the new ones. Lines pair up by code and amounts, not by position, so a different order
// still compares as equal.
bool TXDatiIvaTotDoc::ComparaDatiIvaDoc(int Decimali) {
  if (new_->Count() == 0) return true;
  if (new_->Count() != old_->Count()) return false;
  if (ConfrontaValori(Decimali, new_->NewTotImponibile(), old_->TotImponibile) != 0) return false;
  if (ConfrontaValori(Decimali, new_->NewTotImposta(), old_->TotImposta) != 0) return false;
  for (int i = 0; i < old_->Count(); ++i) {
    const TXIvaTotDoc* o = old_->GetAliquotaDoc(i);
    bool trovato = false;
    for (int j = 0; j < new_->Count() && !trovato; ++j) {
      const TXIvaTotDoc* n = new_->GetAliquotaDoc(j);
      trovato = StessoCodice(n->IdIva, o->IdIva) && ConfrontaValori(Decimali, n->Imponibile, o->Imponibile) == 0 &&
                ConfrontaValori(Decimali, n->Imposta, o->Imposta) == 0;
    }
    if (!trovato) return false;
  }
  return true;
}

bool TXDatiIvaTotDoc::ComparaDatiIvaCalc(const TKDati_TotaliDocs& Dati, int Decimali) {
  if (new_->Count() == 0) return true;
  if (new_->Count() != Dati.MaxIva) return false;
  for (int i = 0; i < new_->Count(); ++i) {
    const TXIvaTotDoc* l = new_->GetAliquotaDoc(i);
    bool trovato = false;
    for (int j = 0; j < Dati.MaxIva && j < kMaxIvaTotali && !trovato; ++j) {
      const TKIva_TotaliDocs& V = Dati.VIva[size_t(j)];
      const long double importo = l->FlOmaggio == 2 ? V.Omaggio : V.Imponibile;
      trovato = StessoCodice(V.IdIva, l->IdIva) && ConfrontaValori(Decimali, importo, l->Imponibile) == 0 &&
                ConfrontaValori(Decimali, V.ImportoIva, l->Imposta) == 0;
    }
    if (!trovato) return false;
  }
  return true;
}

// Adjusts entries the engine already has; a line whose code has no entry changes nothing. The
// total moves by differences instead of being recomputed, so anything else in it is kept. For an
// ordinary entry of 100 + 22 in a total of 124, a line of 100.01 + 22.01 makes the total 124.02.
void TXDatiIvaTotDoc::ScriviDatiCalcTotali(TKDati_TotaliDocs& Dati) {
  for (int i = 0; i < new_->Count(); ++i) {
    const TXIvaTotDoc* l = new_->GetAliquotaDoc(i);
    for (int j = 0; j < Dati.MaxIva && j < kMaxIvaTotali; ++j) {
      TKIva_TotaliDocs& V = Dati.VIva[size_t(j)];
      if (!StessoCodice(V.IdIva, l->IdIva)) continue;
      // This is a reference into the engine's entry, so the assignment below changes Dati itself.
      // The difference must reach the total before that, while the old amount is still there.
      long double& importo = l->FlOmaggio != 0 ? V.Omaggio : V.Imponibile;
      Dati.TotaleDocumento += l->Imponibile - importo;
      importo = l->Imponibile;
      if (l->FlOmaggio != 2) Dati.TotaleDocumento += l->Imposta - V.ImportoIva;
      V.ImportoIva = l->Imposta;
    }
  }
}
