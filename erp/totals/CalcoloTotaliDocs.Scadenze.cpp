// The instalment schedule: the schedule text of the header and its fields,
// the check of a variable schedule against the total, the stored
// instalments read back, and the rows that depend on a variable schedule
// (instalments, withholding, split VAT and commissions per instalment).
#include <algorithm>
#include <map>

#include "erp/base/Amounts.h"
#include "erp/base/Currencies.h"
#include "erp/base/SqlRowReader.h"
#include "erp/totals/CalcoloTotaliDocs.h"
#include "erp/totals/TotalsHelpers.h"
#include "erp/totals/TotalsMessages.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XFormatSettings.h"
#include "framework/shell/KMessages.h"

using namespace totals;
using totalshelpers::NN;

namespace {

constexpr int kRateScadenzario = kMaxRateTotali + 1;  // 81 instalments in the text and the lists

// Passes -1 where other calls give a number of decimals, as the schedule comparisons below do, so
// that testing for 0 and comparing amounts use the same tolerance.
bool Zero6(long double v) { return ConfrontaValori(-1, v, 0) == 0; }

// Fields can be set only in edit or insert state. A dataset already in one of them is left alone,
// so the changes in progress stay with the same edit.
void MettiInModifica(TDataSet* D) {
  if (D->State() != dsEdit && D->State() != dsInsert) D->Edit();
}

// The numbered header fields are written where the dataset has them: a
// header-totals dataset of an editor carries all twelve, a plain header none.
void ScriviData(TDataSet* D, const QString& campo, DayNumber d) {
  TXField* f = D->FindField(campo);
  if (!f) return;
  // Day 0 means no date, so the field is emptied and does not receive a real day.
  if (d == 0)
    f->Clear();
  else
    f->SetAsDateTime(sqlrows::MidnightOf(d));
}
void ScriviImporto(TDataSet* D, const QString& campo, long double v) {
  if (TXField* f = D->FindField(campo)) f->SetAsFloat(v);
}
void ScriviTesto(TDataSet* D, const QString& campo, const QString& v) {
  if (TXField* f = D->FindField(campo)) f->SetAsString(v);
}

QString TestoData(DayNumber d) { return DateToStr(dateFromDayNumber(d)); }

// Text that is not a valid date gives 0, the same value an instalment without a date has, so an
// empty stored date compares equal to a missing one.
DayNumber LeggiData(const QString& testo) {
  const QDate d = StrToDate(testo);
  return d.isValid() ? dayNumberFromDate(d) : 0;
}

// The lines of a stored schedule text by kind and instalment (1 to 81);
// lines numbered outside that range, or without "=", are ignored.
struct TestoSalvato {
  // The whole line is kept beside its value so that ElencoScadenze can write a kept line back
  // exactly as it was stored.
  std::map<std::pair<QString, int>, QString> righe;  // (kind in upper case, n) -> the whole line
  std::map<std::pair<QString, int>, QString> valori;

  // A name is a kind followed by two digits: "Rata03=100" is stored under RATA and 3 with the
  // value "100". Kinds are put in upper case, so the case used in the stored text does not matter.
  explicit TestoSalvato(const QString& testo) {
    for (const QString& riga : testo.split(QLatin1Char('\n'))) {
      QString r = riga;
      // The schedule is written with CR LF line ends. Splitting at LF leaves the CR on the line,
      // where it would become part of the value and make every text comparison fail.
      if (r.endsWith(QLatin1Char('\r'))) r.chop(1);
      const int uguale = r.indexOf(QLatin1Char('='));
      // This also drops lines without "=", for which the index is -1, and names too short to hold
      // the two digits.
      if (uguale < 2) continue;
      const QString nome = r.left(uguale);
      bool ok = false;
      const int n = nome.right(2).toInt(&ok);
      if (!ok || n < 1 || n > kRateScadenzario) continue;
      const std::pair<QString, int> k{nome.left(nome.size() - 2).toUpper(), n};
      // The first line of a name counts, as a reader by name finds it.
      if (righe.count(k)) continue;
      righe[k] = r;
      valori[k] = r.mid(uguale + 1);
    }
  }
  const QString* Riga(const QString& tipo, int n) const {
    auto it = righe.find({tipo.toUpper(), n});
    return it == righe.end() ? nullptr : &it->second;
  }
};

}  // namespace

// ---------------------------------------------------------------- schedule text

int TDMICalcoloTotaliDocs::ElencoScadenze(TDataSet* DS, TXParam_TotaliDocs& P) {
  // Brings together the computed instalments, the caller's list and the schedule text in the
  // header. The result adds 10 for changed movement types, 100 for dates, 1000 for amounts and
  // 10000 for paid amounts, so 1100 means that dates and amounts differ. Without a dataset only
  // the caller's list is updated.
  bool tipiCambiati = false, dateCambiate = false, rateCambiate = false, pagatiCambiati = false;
  if (DS) MettiInModifica(DS);
  // 2. What the stored text says against the caller's schedule.
  const TXField* campoTesto = DS ? DS->FindField(QStringLiteral("Scadenzario")) : nullptr;
  // When the schedule is not variable, or the header lacks the field, an empty text is parsed. No
  // kind then counts as changed and every instalment takes its computed value.
  const TestoSalvato salvato(P.FlScadenzeVariabili && campoTesto ? campoTesto->AsString() : QString());
  if (P.FlScadenzeVariabili) {
    // A single instalment that differs marks its whole kind as changed, and from then on the
    // stored lines of that kind are kept for all instalments. The numbers were limited to 1 to 81
    // during parsing, so the index stays within the list.
    for (const auto& [k, valore] : salvato.valori) {
      const TElencoScadenze& E = P.ElencoScadenze[size_t(k.second - 1)];
      if (k.first == QLatin1String("PAGATO")) {
        if (ConfrontaValori(-1, StrToFloatDef(valore, 0), E.Acconto) != 0) pagatiCambiati = true;
      } else if (k.first == QLatin1String("RATA")) {
        if (ConfrontaValori(-1, StrToFloatDef(valore, 0), E.Rata) != 0) rateCambiate = true;
      } else if (k.first == QLatin1String("SCADENZA")) {
        if (LeggiData(valore) != E.Scadenza) dateCambiate = true;
      } else if (k.first == QLatin1String("IDTIPOMOV")) {
        if (valore != E.IdTipoMov) tipiCambiati = true;
      }
    }
  }
  // 3. Each instalment: the computed value, or the stored line of a changed
  // kind (the computed value when the stored text lacks that line).
  QStringList testo;
  const TKDati_TotaliDocs& D = CDati;
  for (int i = 0; i < kRateScadenzario; ++i) {
    const int n = i + 1;
    const QString nn = NN(n);
    TElencoScadenze& E = P.ElencoScadenze[size_t(i)];
    // The list has one place more than there can be computed instalments. That place, like those
    // beyond MaxRate, gets day 0, amounts of 0 and an empty type.
    const bool calcolata = i < D.MaxRate && i < kMaxRateTotali;
    // When a stored line is kept, only the text receives it: the caller's list entry and the
    // numbered header field stay as they are. False means that the computed value has to be
    // written in all three places.
    auto tieni = [&](bool cambiato, const char* tipo) -> bool {
      if (!cambiato) return false;
      const QString* riga = salvato.Riga(QLatin1String(tipo), n);
      if (!riga) return false;
      testo << *riga;
      return true;
    };
    if (!tieni(dateCambiate, "Scadenza")) {
      E.Scadenza = calcolata ? D.VRate[size_t(i)].Scadenza : 0;
      // Only the first twelve instalments have header fields of their own; the later ones exist
      // only in the text and in the list.
      if (DS && i < 12) ScriviData(DS, QStringLiteral("Scadenza") + nn, E.Scadenza);
      testo << QStringLiteral("Scadenza") + nn + QLatin1Char('=') + TestoData(E.Scadenza);
    }
    if (!tieni(rateCambiate, "Rata")) {
      E.Rata = calcolata ? D.VRate[size_t(i)].Rata : 0;
      if (DS && i < 12) ScriviImporto(DS, QStringLiteral("Rata") + nn, E.Rata);
      testo << QStringLiteral("Rata") + nn + QLatin1Char('=') + FloatToStr(E.Rata);
    }
    if (!tieni(pagatiCambiati, "Pagato")) {
      E.Acconto = calcolata ? D.VRate[size_t(i)].Acconto : 0;
      testo << QStringLiteral("Pagato") + nn + QLatin1Char('=') + FloatToStr(E.Acconto);
    }
    if (!tieni(tipiCambiati, "IdTipoMov")) {
      E.IdTipoMov = calcolata ? VTTipi[size_t(i)] : QString();
      if (DS && i < 12) ScriviTesto(DS, QStringLiteral("IdTipoMov") + nn, E.IdTipoMov);
      testo << QStringLiteral("IdTipoMov") + nn + QLatin1Char('=') + E.IdTipoMov;
    }
    // Worked out last, from whichever amounts the entry ended up with: an instalment of 100 with
    // 30 paid leaves 70.
    E.Netto = ArrotondaValore(P.DecDivisa, E.Rata - E.Acconto);
  }
  // 4.
  if (DS) ScriviTesto(DS, QStringLiteral("Scadenzario"), testo.join(QStringLiteral("\r\n")));
  // 5.
  return (tipiCambiati ? 10 : 0) + (dateCambiate ? 100 : 0) + (rateCambiate ? 1000 : 0) + (pagatiCambiati ? 10000 : 0);
}

// Writes the text from the computed instalments alone, without looking at the stored text or
// touching the caller's list and the numbered fields. All 81 instalments get their four lines,
// with empty values or 0 beyond the last computed one, so lines of an earlier, longer schedule
// disappear.
void TDMICalcoloTotaliDocs::TestoScadenzario(TDataSet* DS, TXParam_TotaliDocs&) {
  if (!DS) return;
  const TKDati_TotaliDocs& D = CDati;
  QStringList testo;
  for (int i = 0; i < kRateScadenzario; ++i) {
    const QString nn = NN(i + 1);
    const bool c = i < D.MaxRate && i < kMaxRateTotali;
    testo << QStringLiteral("Scadenza") + nn + QLatin1Char('=') +
                 (c ? TestoData(D.VRate[size_t(i)].Scadenza) : QString())
          << QStringLiteral("Rata") + nn + QLatin1Char('=') + FloatToStr(c ? D.VRate[size_t(i)].Rata : 0)
          << QStringLiteral("IdTipoMov") + nn + QLatin1Char('=') + (c ? VTTipi[size_t(i)] : QString())
          << QStringLiteral("Pagato") + nn + QLatin1Char('=') + FloatToStr(c ? D.VRate[size_t(i)].Acconto : 0);
  }
  MettiInModifica(DS);
  ScriviTesto(DS, QStringLiteral("Scadenzario"), testo.join(QStringLiteral("\r\n")));
}

// Tells whether a variable schedule covers the document: its instalments must add up to the
// document total and its paid amounts to the deductions. A total of 100 with 30 of deductions
// passes with instalments of 60 and 40 that have 20 and 10 paid.
bool TDMICalcoloTotaliDocs::ControllaTotaleScadenze(TDataSet* DS, const TXParam_TotaliDocs& P) {
  try {
    if (!DS) return false;
    const long double T = DS->FieldByName(QStringLiteral("TotDocumento"))->AsFloat();
    const long double A =
        P.Acconto + P.Abbuono + P.ValoreVoucher + P.Arrotondamenti + P.ScontoAPagare + P.ValoreContributo;
    long double R = 0;
    long double C = 0;
    for (const TElencoScadenze& E : P.ElencoScadenze) {
      // Incomplete instalments count for nothing here, just as ScriviRigheScadenze writes no row
      // for them. An amount of 40 entered without a date or a type therefore leaves the sum short,
      // and the check fails.
      if (E.IdTipoMov.isEmpty() || E.Scadenza <= 0 || Zero6(E.Rata)) continue;
      R += E.Rata;
      C += E.Acconto;
    }
    return ConfrontaValori(-1, R, T) == 0 && ConfrontaValori(-1, C, A) == 0;
  } catch (const EAbort&) {
    throw;
  } catch (...) {
    // A total that cannot be read, for instance because the field is missing, counts as a schedule
    // that does not match. Only an abort is passed on.
    return false;
  }
}

// Reads the stored instalment rows back into the caller's list and, when a header is given, into
// its numbered fields. List entries without a stored row keep what the caller had put there. False
// is returned only for an unknown document type.
bool TDMICalcoloTotaliDocs::LeggiScadenzeSalvate(int TipoDoc, int KTesta, TXQuery*, TDataSet* DST,
                                                 TXParam_TotaliDocs& P) {
  const TTipoDocTotali* t = TrovaTipoDocTotali(TipoDoc);
  if (!t) {
    MostraMessaggio(RifDocumento + QString::fromUtf8(totalsmsg::kDocumentoNonValido), mtWarning, {mbOK});
    return false;
  }
  // Names from the table of document types; the key is bound.
  const auto righe = sqlrows::AllRows(
      Database(),
      QStringLiteral("SELECT NumRata, Codice, Importo1, Data, Importo2, Importo3 FROM %1 WHERE %2 = :K AND "
                     "TipoRecord = 'SCD'")
          .arg(QLatin1String(t->TabellaTotali), QLatin1String(t->ChiaveTesta)),
      {{QStringLiteral("K"), KTesta}});
  // Having no stored instalments is not an error; the list and the header are left as they were,
  // without being cleared.
  if (righe.isEmpty()) return true;
  if (DST) {
    MettiInModifica(DST);
    // The twelve fields are emptied before the rows are read, so that instalments which are no
    // longer stored do not remain visible in the header.
    for (int n = 1; n <= 12; ++n) {
      ScriviTesto(DST, QStringLiteral("IdTipoMov") + NN(n), QString());
      ScriviData(DST, QStringLiteral("Scadenza") + NN(n), 0);
      ScriviImporto(DST, QStringLiteral("Rata") + NN(n), 0);
    }
  }
  for (const auto& r : righe) {
    const int n = r.Int(QStringLiteral("NumRata"));
    // The lists hold 81 instalments: a row numbered beyond them has no place.
    if (n <= 0 || n > kRateScadenzario) continue;
    TElencoScadenze& E = P.ElencoScadenze[size_t(n - 1)];
    E.IdTipoMov = r.Text(QStringLiteral("Codice"));
    E.Scadenza = r.Day(QStringLiteral("Data"));
    E.Rata = r.Amount(QStringLiteral("Importo1"));
    // The columns match what ScriviRigheScadenze writes for its SCD rows: the amount, the paid
    // part and their difference. A change to either side must be made to both.
    E.Acconto = r.Amount(QStringLiteral("Importo2"));
    E.Netto = r.Amount(QStringLiteral("Importo3"));
    if (DST && n <= 12) {
      ScriviTesto(DST, QStringLiteral("IdTipoMov") + NN(n), E.IdTipoMov);
      ScriviData(DST, QStringLiteral("Scadenza") + NN(n), E.Scadenza);
      ScriviImporto(DST, QStringLiteral("Rata") + NN(n), E.Rata);
    }
  }
  return true;
}

// ---------------------------------------------------------------- rows of a variable schedule

namespace {

// A stored totals row of the document, located in the totals dataset.
bool LeggiRigo(TDataSet* DS, const QString& chiave, int k, const char* tipo, int progressivo, TKRigoTotali& r) {
  // Opens the dataset if needed and moves its position to the row found. The result is filled only
  // on success, so after a false it still holds the values of the previous read and must not be
  // used.
  if (!DS) return false;
  if (!DS->Active()) DS->Open();
  if (!DS->Locate(chiave + QStringLiteral(";TipoRecord;Progressivo"),
                  QVariantList{k, QLatin1String(tipo), progressivo}))
    return false;
  r.Codice = DS->FieldByName(QStringLiteral("Codice"))->AsString();
  r.Importo1 = DS->FieldByName(QStringLiteral("Importo1"))->AsFloat();
  r.Importo2 = DS->FieldByName(QStringLiteral("Importo2"))->AsFloat();
  r.Importo3 = DS->FieldByName(QStringLiteral("Importo3"))->AsFloat();
  r.Controvalore1 = DS->FieldByName(QStringLiteral("Controvalore1"))->AsFloat();
  r.Controvalore2 = DS->FieldByName(QStringLiteral("Controvalore2"))->AsFloat();
  r.Controvalore3 = DS->FieldByName(QStringLiteral("Controvalore3"))->AsFloat();
  return true;
}

// One agent at one percentage. In the PRV rows the percentage is in Importo3, the base in Importo1
// and the commission in Importo2, the same places ScriviRigheScadenze fills when it writes them
// again.
struct GruppoSalvato {
  QString Codice;
  long double Perc = 0;
  long double Imponibile = 0;
  long double Provvigioni = 0;
};

// The stored commission rows summed per agent and percentage, in the order
// of agent and percentage.
QList<GruppoSalvato> GruppiProvvigioni(TDMICalcoloTotaliDocs& engine, TDataSet* DS, const TTipoDocTotali& t, int k) {
  QList<GruppoSalvato> out;
  const QString chiave = QLatin1String(t.ChiaveTesta);
  // A client table is summed by the database, directly on the table it stands for, through its own
  // connection when it has one and otherwise through the engine's.
  if (auto* tabella = dynamic_cast<TXClientTable*>(DS)) {
    TXDatabase& db = tabella->DBConnection() ? *tabella->DBConnection() : engine.Database();
    const auto righe = sqlrows::AllRows(
        db,
        QStringLiteral("SELECT Codice, Importo3, SUM(Importo1) AS Importo1, SUM(Importo2) AS Importo2 FROM %1 "
                       "WHERE %2 = :K AND TipoRecord = 'PRV' GROUP BY Codice, Importo3 ORDER BY Codice, Importo3")
            .arg(tabella->XTableName(), chiave),
        {{QStringLiteral("K"), k}});
    for (const auto& r : righe)
      out << GruppoSalvato{r.Text(QStringLiteral("Codice")), r.Amount(QStringLiteral("Importo3")),
                           r.Amount(QStringLiteral("Importo1")), r.Amount(QStringLiteral("Importo2"))};
    return out;
  }
  // Any other dataset holds its rows itself: they are summed as they are.
  if (!DS) return out;
  if (!DS->Active()) DS->Open();
  std::map<std::pair<QString, QString>, GruppoSalvato> gruppi;
  DS->First();
  while (!DS->Eof()) {
    // The dataset may also hold rows of other kinds or documents, so both the key and the record
    // type are checked.
    if (DS->FieldByName(chiave)->AsInteger() == k &&
        DS->FieldByName(QStringLiteral("TipoRecord"))->AsString() == QLatin1String("PRV")) {
      const QString codice = DS->FieldByName(QStringLiteral("Codice"))->AsString();
      const long double perc = DS->FieldByName(QStringLiteral("Importo3"))->AsFloat();
      // The percentage is part of the key as decimal text, so rows are grouped by equal text and
      // not by comparing floating-point values.
      GruppoSalvato& g = gruppi[{codice, sqlrows::DecimalText(perc)}];
      g.Codice = codice;
      g.Perc = perc;
      g.Imponibile += DS->FieldByName(QStringLiteral("Importo1"))->AsFloat();
      g.Provvigioni += DS->FieldByName(QStringLiteral("Importo2"))->AsFloat();
    }
    DS->Next();
  }
  for (const auto& [k2, g] : gruppi) out << g;
  return out;
}

}  // namespace

// Replaces the rows that follow a variable schedule: instalments, withholding, split VAT and
// commissions. The shares are written with their roundings, and the remainders are then put on the
// first row of each kind. The first failure ends the work with false.
bool TDMICalcoloTotaliDocs::ScriviRigheScadenze(const TXParam_TotaliDocs& PIn) {
  TXParam_TotaliDocs P = PIn;  // the schedule services below rewrite their own copy
  TKDati_TotaliDocs& D = CDati;
  auto errore = [&](const QString& testo) {
    MostraMessaggio(RifDocumento + testo, mtWarning, {mbOK});
    return false;
  };
  // 1.
  const TTipoDocTotali* t = TrovaTipoDocTotali(P.FlTipoDocumento);
  if (!t) return errore(QString::fromUtf8(totalsmsg::kDocumentoNonValido));
  const QString chiave = QLatin1String(t->ChiaveTesta);
  const int k = P.DST ? P.DST->FieldByName(chiave)->AsInteger() : 0;
  const TTotalsMasterData anagrafiche = Anagrafiche();

  // 2. Commission groups from the stored commission rows.
  D.MaxProvv = 0;
  // The groups must be read before step 5, which removes the very PRV rows they are summed from.
  // They take the place of whatever commissions CDati held.
  for (const GruppoSalvato& s : GruppiProvvigioni(*this, P.DSTotali, *t, k)) {
    if (D.MaxProvv >= kMaxProvvTotali) {
      SegnalaLimiteTotali(TLimiteTotali::GruppiProvvigioni);
      return false;
    }
    TKProvv_TotaliDocs& G = D.VProvv[size_t(D.MaxProvv)];
    G.IdAgente = s.Codice;
    if (const auto agente = anagrafiche.ContoAgente(s.Codice)) G.TipoProvv = agente->FlTipoProvvig;
    G.Perc = s.Perc;
    G.Imponibile = s.Imponibile;
    G.Provvigioni = s.Provvigioni;
    G.FlRegistrato = false;
    ++D.MaxProvv;
  }

  // 3, 4. The document total, the deductions and the withholding.
  TKRigoTotali letto;
  // The document total is required because all the shares below are divided by it. The withholding
  // row may be missing, and its amounts then count as 0.
  if (!LeggiRigo(P.DSTotali, chiave, k, "TDC", 1, letto))
    return errore(QStringLiteral("Errore in lettura totale documento"));
  long double T = letto.Importo1;
  long double TC = letto.Controvalore1;
  const long double A =
      P.Acconto + P.Abbuono + P.ValoreVoucher + P.Arrotondamenti + P.ScontoAPagare + P.ValoreContributo;
  // The deductions are converted in one go, while the instalments convert their paid parts one by
  // one; step 8 compares the two and corrects the difference.
  const long double AC = ArrotondaValore(P.DecLire, A * P.Cambio);
  long double W = 0;
  long double WC = 0;
  if (LeggiRigo(P.DSTotali, chiave, k, "TDN", 1, letto)) {
    W = letto.Importo2;
    WC = letto.Controvalore2;
  }

  // 5. Every row that depends on the instalments goes.
  TKRigoTotali R;
  // Progressive number 0 with the last argument true removes all the rows of a kind; the later
  // calls pass false there and write a single row.
  for (const char* tipo : {"SCD", "SCS", "SCN", "PRV"}) {
    NuovoRigoTotali(P, R, 0, QLatin1String(tipo));
    if (!ScriviRigoTotali(P, R, false, true)) return false;
  }

  // 6. The VAT goes with the first instalment.
  const auto pagamento = anagrafiche.Pagamento(P.IdPagamento);
  const bool ivaSeparata = pagamento && pagamento->FlTrattamIva != 0;

  // 7. The caller's schedule.
  struct Rata {
    int numero;
    DayNumber scadenza;
    long double importo;
  };
  QList<Rata> rate;
  // Step 8 corrects these copies and writes them a second time, so it does not need to read the
  // rows back.
  std::map<QString, TKRigoTotali> primi;  // row 1 of each kind, as written
  long double sCV1 = 0, sCV2 = 0, sW = 0, sWC = 0, sS = 0, sSC = 0;
  const bool totaleZero = Zero6(T);
  const bool conSplit = ConfrontaValori(P.DecDivisa, D.TotaleIvaSplit, 0) != 0;
  const bool ritenute =
      P.FlTipoDocumento == 0 || P.FlTipoDocumento == 1 || P.FlTipoDocumento == 2 || P.FlTipoDocumento == 4;
  bool primaSplit = true;
  for (int i = 0; i < kMaxRateTotali + 1; ++i) {
    // With a total of 0, instalments of 0 are not skipped below, so the loop needs another limit.
    // With MaxRate 1 it looks at the first two places and stops.
    if (totaleZero && i > D.MaxRate) break;
    const TElencoScadenze& E = P.ElencoScadenze[size_t(i)];
    // 7.1.
    if (E.IdTipoMov.isEmpty() || E.Scadenza <= 0 || (Zero6(E.Rata) && !totaleZero)) continue;
    // The row keeps the number of its place in the schedule. If the second instalment is empty,
    // the rows written are 1 and 3.
    const int n = i + 1;
    // 7.2.
    NuovoRigoTotali(P, R, n, QStringLiteral("SCD"));
    R.Codice = E.IdTipoMov;
    R.Importo1 = E.Rata;
    R.Importo2 = E.Acconto;
    R.Importo3 = E.Rata - E.Acconto;
    R.Data = E.Scadenza;
    R.Controvalore1 = ArrotondaValore(P.DecLire, E.Rata * P.Cambio);
    R.Controvalore2 = ArrotondaValore(P.DecLire, E.Acconto * P.Cambio);
    // Taken from the two rounded values and not converted on its own, so the three amounts always
    // agree. With a rate of 1.1, 33.33 and 10.00 become 36.66 and 11.00, and the difference is
    // 25.66.
    R.Controvalore3 = R.Controvalore1 - R.Controvalore2;
    R.NumRata = n;
    if (!ScriviRigoTotali(P, R, false, false)) return false;
    if (n == 1) primi[QStringLiteral("SCD")] = R;
    rate << Rata{n, E.Scadenza, E.Rata};
    sCV1 += R.Controvalore1;
    sCV2 += R.Controvalore2;
    // 7.3. The withholding share (none when the total is 0).
    if (ritenute && !totaleZero) {
      NuovoRigoTotali(P, R, n, QStringLiteral("SCN"));
      // Each instalment bears its part of the withholding: 20 on a total of 200 gives 5 to an
      // instalment of 50. The condition above keeps the division away from a total of 0.
      R.Importo1 = ArrotondaValore(P.DecDivisa, W * E.Rata / T);
      R.Controvalore1 = ArrotondaValore(P.DecLire, WC * E.Rata / T);
      R.Data = E.Scadenza;
      R.NumRata = n;
      if (!ScriviRigoTotali(P, R, false, false)) return false;
      if (n == 1) primi[QStringLiteral("SCN")] = R;
      sW += R.Importo1;
      sWC += R.Controvalore1;
    }
    // 7.4. The split VAT share: the whole VAT on the first instalment when
    // the VAT goes apart, or when a total of 0 leaves nothing to divide by.
    if (conSplit) {
      bool quota = true;
      long double s = 0;
      long double sc = 0;
      if (ivaSeparata) {
        // Here the VAT belongs to the first place of the schedule and not to the first instalment
        // written. If that place is empty, no split VAT row is written and step 8 ends with an
        // error.
        quota = i == 0;
        s = D.TotaleIvaSplit;
        sc = D.CVTotaleIvaSplit;
      } else if (totaleZero) {
        // With a total of 0 the first instalment actually written takes the whole VAT, wherever it
        // stands in the schedule.
        quota = primaSplit;
        s = D.TotaleIvaSplit;
        sc = D.CVTotaleIvaSplit;
      } else {
        s = ArrotondaValore(P.DecDivisa, D.TotaleIvaSplit * E.Rata / T);
        sc = ArrotondaValore(P.DecLire, D.CVTotaleIvaSplit * E.Rata / T);
      }
      if (quota) {
        primaSplit = false;
        NuovoRigoTotali(P, R, n, QStringLiteral("SCS"));
        R.Importo1 = s;
        R.Controvalore1 = sc;
        R.Data = E.Scadenza;
        R.NumRata = n;
        if (!ScriviRigoTotali(P, R, false, false)) return false;
        if (n == 1) primi[QStringLiteral("SCS")] = R;
        sS += s;
        sSC += sc;
      }
    }
  }

  // 8. Rounding remainders on row 1 of each kind.
  if (ConfrontaValori(P.DecLire, sCV1, TC) != 0 || ConfrontaValori(P.DecLire, sCV2, AC) != 0) {
    // Three instalments of 33.33 against a converted total of 100.00 leave 0.01, and row 1 becomes
    // 33.34. The correction needs a row numbered 1, so a schedule whose first place is empty ends
    // here with an error when there is a remainder.
    auto it = primi.find(QStringLiteral("SCD"));
    if (it == primi.end()) return errore(QString::fromUtf8(totalsmsg::kErroreLetturaRata));
    TKRigoTotali& S = it->second;
    S.Controvalore1 = ArrotondaValore(P.DecLire, S.Controvalore1 + (TC - sCV1));
    S.Controvalore2 = ArrotondaValore(P.DecLire, S.Controvalore2 + (AC - sCV2));
    // Worked out again because both of its terms may just have changed.
    S.Controvalore3 = S.Controvalore1 - S.Controvalore2;
    if (!ScriviRigoTotali(P, S, false, false)) return false;
  }
  if (conSplit && (ConfrontaValori(P.DecDivisa, sS, D.TotaleIvaSplit) != 0 ||
                   ConfrontaValori(P.DecLire, sSC, D.CVTotaleIvaSplit) != 0)) {
    auto it = primi.find(QStringLiteral("SCS"));
    if (it == primi.end()) return errore(QStringLiteral("Errore in lettura rata documento (split)"));
    TKRigoTotali& S = it->second;
    S.Importo1 = ArrotondaValore(P.DecDivisa, S.Importo1 + (D.TotaleIvaSplit - sS));
    S.Controvalore1 = ArrotondaValore(P.DecLire, S.Controvalore1 + (D.CVTotaleIvaSplit - sSC));
    if (!ScriviRigoTotali(P, S, false, false)) return false;
  }
  // When the withholding in document currency is 0 this step is skipped, whatever its converted
  // amount is.
  if (ConfrontaValori(P.DecDivisa, W, 0) != 0 &&
      (ConfrontaValori(P.DecLire, sWC, WC) != 0 || ConfrontaValori(P.DecDivisa, sW, W) != 0)) {
    auto it = primi.find(QStringLiteral("SCN"));
    if (it == primi.end()) return errore(QStringLiteral("Errore in lettura rata documento (netto)"));
    TKRigoTotali& S = it->second;
    S.Importo1 = ArrotondaValore(P.DecDivisa, S.Importo1 + (W - sW));
    S.Controvalore1 = ArrotondaValore(P.DecLire, S.Controvalore1 + (WC - sWC));
    if (!ScriviRigoTotali(P, S, false, false)) return false;
  }

  // 9. Commissions per instalment.
  const bool contoDivisa = IsDivisaConto(P.IdDivisa, 0);
  // When IsDivisaConto holds, the amounts are copied as they are; otherwise they are multiplied by
  // the exchange rate and rounded.
  auto cv = [&](long double v) { return contoDivisa ? v : ArrotondaValore(P.DecLire, v * P.Cambio); };
  // c numbers the PRV rows across all groups, so that no two share a progressive number. s is how
  // many instalments are passed over at the start; once set to 1 it stays so for the groups that
  // follow.
  int c = 0;
  int s = 0;
  bool senzaIva = false;
  for (int g = 0; g < D.MaxProvv; ++g) {
    const TKProvv_TotaliDocs& G = D.VProvv[size_t(g)];
    const bool perRata = G.TipoProvv == 1 || G.TipoProvv == 3;
    int quote = 0;
    // These two types are not divided: one row holds the whole commission and is dated with the
    // document.
    if (G.TipoProvv == 0 || G.TipoProvv == 2) {
      quote = 1;
      VProvvImponibile[0] = G.Imponibile;
      VProvvImporto[0] = G.Provvigioni;
    } else if (perRata) {
      if (P.FlScadVariate != 0 && pagamento && pagamento->FlTrattamIva == 2 &&
          CalcolaScadenzeDocumento(P.DSTotDoc, P) < 1000) {
        // The first instalment is left out and the VAT is taken off the total, so the commission
        // is shared over the others. With a total of 122, VAT of 22 and instalments of 22, 50 and
        // 50, a commission of 10 is divided into 5 and 5.
        s = 1;
        // T and TC serve all the groups, so the VAT must be taken off only once, however many
        // groups come through here.
        if (!senzaIva) {
          senzaIva = true;
          if (LeggiRigo(P.DSTotali, chiave, k, "TII", 1, letto)) {
            T -= letto.Importo2;
            TC -= letto.Controvalore2;
          }
        }
      }
      // With no instalments left after the offset the count is 0 and the group writes no row. The
      // upper limit keeps the index within the two work arrays.
      quote = std::clamp(int(rate.size()) - s, 0, kMaxRateTotali + 1);
      long double sommaB = 0;
      long double sommaP = 0;
      for (int j = 0; j < quote; ++j) {
        const long double q = j + s < rate.size() ? rate[j + s].importo : 0;
        // The total can be 0, also as a result of taking off the VAT. All the shares are then 0,
        // and the correction below puts the whole base and commission on the first one.
        const bool divisibile = !Zero6(T);
        VProvvImponibile[size_t(j)] = divisibile ? ArrotondaValore(P.DecDivisa, G.Imponibile * q / T) : 0;
        VProvvImporto[size_t(j)] = divisibile ? ArrotondaValore(P.DecDivisa, G.Provvigioni * q / T) : 0;
        sommaB += VProvvImponibile[size_t(j)];
        sommaP += VProvvImporto[size_t(j)];
      }
      // The first share takes what rounding lost: a commission of 10.00 over three equal
      // instalments gives 3.33 each, and the first becomes 3.34. Base and commission are corrected
      // separately.
      if (quote > 0 && ConfrontaValori(P.DecDivisa, sommaB, G.Imponibile) != 0)
        VProvvImponibile[0] = ArrotondaValore(P.DecDivisa, VProvvImponibile[0] + G.Imponibile - sommaB);
      if (quote > 0 && ConfrontaValori(P.DecDivisa, sommaP, G.Provvigioni) != 0)
        VProvvImporto[0] = ArrotondaValore(P.DecDivisa, VProvvImporto[0] + G.Provvigioni - sommaP);
    }
    for (int j = 0; j < quote; ++j) {
      ++c;
      NuovoRigoTotali(P, R, c, QStringLiteral("PRV"));
      R.Codice = G.IdAgente;
      R.NumRata = j + s + 1;
      R.Importo3 = G.Perc;
      // A divided commission falls due with its instalment, found at the same offset used for the
      // shares; an undivided one takes the document date.
      R.Data = perRata ? (j + s < rate.size() ? rate[j + s].scadenza : 0) : P.DataDoc;
      R.Importo1 = VProvvImponibile[size_t(j)];
      R.Importo2 = VProvvImporto[size_t(j)];
      R.Controvalore1 = cv(R.Importo1);
      R.Controvalore2 = cv(R.Importo2);
      if (!ScriviRigoTotali(P, R, false, false)) return false;
    }
  }
  return true;
}
