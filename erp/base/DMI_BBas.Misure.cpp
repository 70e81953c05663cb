// Products sold by measure: the measure adapters, the weight formula and the
// base rules that compute weight, volume and weight per length, and move the
// measure rows of a document row.
#include "erp/base/Amounts.h"
#include "erp/base/BaseMessages.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/MisureArt.h"
#include "framework/data/XCalcExpr.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XFormatSettings.h"

#include <QSqlQuery>

namespace {

// Computes the weight, volume and weight per length of a product sold by measure from a formula
// text, and rewrites the document and row keys of measure rows. An adapter looks up the dataset's
// fields once in Collega; the formula object reads the measures through it, brings each to the
// unit its name asks for and hands the numbers to the evaluator. InitDatiFormula has to run before
// Risultato, since it stores both the adapter and the list of bracketed names.
// CalcolaDatiFormulaMisure drives that sequence and writes the results back through the same
// adapter.
const QString kCampiNonPrevisti = QString::fromUtf8(basemsg::kCampiNonPrevisti);

// A name between brackets split into its measure code and unit digit.
struct NomeMisura {
  QString codice;
  int cifra = 0;
};

// Takes the one digit right before the "#" as the unit and what follows as the code: "2#lar" gives
// cifra 2 and codice LAR. A plain "LAR" keeps cifra 0, which Scala reads as no conversion.
NomeMisura Scomponi(const QString& nome) {
  NomeMisura n;
  const int cancelletto = nome.indexOf(QLatin1Char('#'));
  if (cancelletto < 0) {
    n.codice = nome.trimmed().toUpper();
    return n;
  }
  n.codice = nome.mid(cancelletto + 1).trimmed().toUpper();
  if (cancelletto > 0 && nome[cancelletto - 1].isDigit()) n.cifra = nome[cancelletto - 1].digitValue();
  return n;
}

bool CodiceNoto(const QString& codice) {
  static const QStringList codici = {"LAR", "LUN", "ALT", "DIA", "SPE", "KES", "DEN"};
  return codici.contains(codice);
}

// An unknown code raises instead of counting as 0, so a misspelt name stops the calculation. The
// codes here and in CodiceNoto have to stay the same set, or CheckFormula would accept a formula
// that Risultato then refuses.
long double ValoreMisura(const TAbstractMisureArt& m, const QString& codice) {
  if (codice == QLatin1String("LAR")) return m.Larghezza();
  if (codice == QLatin1String("LUN")) return m.Lunghezza();
  if (codice == QLatin1String("ALT")) return m.Altezza();
  if (codice == QLatin1String("DIA")) return m.Diametro();
  if (codice == QLatin1String("SPE")) return m.Spessore();
  if (codice == QLatin1String("KES")) return m.ChiaveEsagonale();
  if (codice == QLatin1String("DEN")) return m.PesoSpecifico();
  throw XException(kCampiNonPrevisti);
}

// The measure brought to the unit of the digit (see MisureArt.h).
long double Scala(const TAbstractMisureArt& m, const NomeMisura& n, long double valore) {
  if (n.cifra == 0) return valore;
  // The specific weight has a unit flag of its own and ignores FlUmMisure. Flag 0 with digit 6
  // turns 0.00785 into 7850, flag 1 with digit 5 turns 7850 into 0.00785, and other pairs pass
  // unchanged.
  if (n.codice == QLatin1String("DEN")) {
    if (m.FlUmPSpecifico() == 0 && n.cifra == 6) return ArrotondaValore(6, valore * 1000000.0L);
    if (m.FlUmPSpecifico() == 1 && n.cifra == 5) return ArrotondaValore(6, valore / 1000000.0L);
    return valore;
  }
  // Two steps: up to a common base by FlUmMisure, then down by the digit. A measure of 2 with
  // FlUmMisure 1 and digit 3 becomes 2000 and then 20. A flag without a case counts as already
  // being in the base unit.
  switch (m.FlUmMisure()) {
    case 1: valore *= 1000; break;
    case 10: valore *= 100; break;
    case 100: valore *= 10; break;
    default: break;
  }
  switch (n.cifra) {
    case 2: return ArrotondaValore(6, valore / 10);
    case 3: return ArrotondaValore(6, valore / 100);
    case 4: return ArrotondaValore(6, valore / 1000);
    // Digit 1, like the others without a case, gives the base value and does not round it.
    default: return valore;
  }
}

// A null field pointer reads as 0 here. IdFormula, FlUmPSpecifico and FlUmMisure do not pass
// through this function and need their field bound.
long double Legge(const TXField* f) { return f ? f->AsFloat() : 0; }

}  // namespace

// ---------------------------------------------------------------------------
// Adapters

TAbstractMisureArt::TAbstractMisureArt(TDataSet* ADataset) : FDataset(ADataset) {}

// Looks the fields up by name plus suffix, so "Larghezza" with "MA" is LarghezzaMA, and keeps the
// pointers for the getters and setters. The adapter must therefore not outlive the dataset that
// owns those fields.
void TAbstractMisureArt::Collega(const QString& s, bool conNrPezzi) {
  if (!FDataset) throw XException(QStringLiteral("Dataset delle misure non indicato"));
  auto campo = [&](const char* nome) { return FDataset->FieldByName(QString::fromLatin1(nome) + s); };
  FIdFormula = campo("IdFormula");
  FFlUmPSpecifico = campo("FlUmPSpecifico");
  FPesoSpecifico = campo("PesoSpecifico");
  FFlUmMisure = campo("FlUmMisure");
  FLarghezza = campo("Larghezza");
  FLunghezza = campo("Lunghezza");
  FAltezza = campo("Altezza");
  FDiametro = campo("Diametro");
  FSpessore = campo("Spessore");
  FChiaveEsagonale = campo("ChiaveEsagonale");
  FPesoLineare = campo("PesoLineare");
  FVolumeDm3 = campo("VolumeDm3");
  FPesoKG = campo("PesoKG");
  // Asked for only by the adapter of document rows, so an article dataset needs no such field.
  if (conNrPezzi) FNrPezzi = campo("NrPezzi");
}

QString TAbstractMisureArt::IdFormula() const { return FIdFormula->AsString().trimmed(); }
int TAbstractMisureArt::FlUmPSpecifico() const { return FFlUmPSpecifico->AsInteger(); }
long double TAbstractMisureArt::PesoSpecifico() const { return Legge(FPesoSpecifico); }
int TAbstractMisureArt::FlUmMisure() const { return FFlUmMisure->AsInteger(); }
long double TAbstractMisureArt::Larghezza() const { return Legge(FLarghezza); }
long double TAbstractMisureArt::Lunghezza() const { return Legge(FLunghezza); }
long double TAbstractMisureArt::Altezza() const { return Legge(FAltezza); }
long double TAbstractMisureArt::Diametro() const { return Legge(FDiametro); }
long double TAbstractMisureArt::Spessore() const { return Legge(FSpessore); }
long double TAbstractMisureArt::ChiaveEsagonale() const { return Legge(FChiaveEsagonale); }
long double TAbstractMisureArt::PesoLineare() const { return Legge(FPesoLineare); }
void TAbstractMisureArt::SetPesoLineare(long double value) { FPesoLineare->SetAsFloat(value); }
long double TAbstractMisureArt::VolumeDm3() const { return Legge(FVolumeDm3); }
void TAbstractMisureArt::SetVolumeDm3(long double value) { FVolumeDm3->SetAsFloat(value); }
long double TAbstractMisureArt::PesoKG() const { return Legge(FPesoKG); }
void TAbstractMisureArt::SetPesoKG(long double value) { FPesoKG->SetAsFloat(value); }

TArticoliMisureArt::TArticoliMisureArt(TDataSet* ADataset) : TAbstractMisureArt(ADataset) {
  Collega(QStringLiteral("MA"), false);
}

TDocumentiMisureArt::TDocumentiMisureArt(TDataSet* ADataset) : TAbstractMisureArt(ADataset) {
  Collega(QString(), true);
}

long double TDocumentiMisureArt::NrPezzi() const { return Legge(FNrPezzi); }

// ---------------------------------------------------------------------------
// Formula

TXFormulaProdotto::TXFormulaProdotto() { TXFormulaProdotto::Clear(); }

void TXFormulaProdotto::Clear() {
  FFormula.clear();
  FListaCampi.clear();
}

// The formula code found on the measures wins over AFormula, which counts only when that code is
// empty or there is no adapter. With a text and no adapter CheckFormula can still run, while
// Risultato gives 0.
void TXFormulaProdotto::InitDatiFormula(TAbstractMisureArt* AMisureArt, const QString& AFormula) {
  const QString codice = AMisureArt ? AMisureArt->IdFormula() : QString();
  if (codice.isEmpty() && AFormula.isEmpty())
    throw XException(
        QStringLiteral("Errore in inizializzazione formula: è necessario indicare il codice o la formula"));
  FDatiMisureArt = AMisureArt;
  if (!codice.isEmpty()) {
    // The first database found is used: the one set on the object, then that of the DMIBbas
    // module, then the session's by name.
    TXDatabase* db = FDatabase;
    if (!db && DMIBbas) db = &DMIBbas->Database();
    if (!db) db = BRVSession().GetDatabaseByName(QStringLiteral("GlobalDatabase"));
    if (!db) throw XException(QStringLiteral("Database della ditta non disponibile!"));
    // A formula whose FlUtilizzo is not 0 is not selected, so it ends in the same error as an
    // unknown code.
    QSqlQuery q =
        db->ExecSQL(QStringLiteral("SELECT Formula FROM MisureFormule WHERE FlUtilizzo = 0 AND IdFormula = :IdFormula"),
                    {{QStringLiteral("IdFormula"), codice}});
    if (!q.next()) throw XException(QStringLiteral("Il codice formula %1 non esiste o è obsoleto").arg(codice));
    FFormula = q.value(0).toString();
  } else {
    FFormula = AFormula;
  }
  // Brings the decimal mark to the one in the format settings: with a comma there, a stored 0.785
  // becomes 0,785. The replacement touches the whole text, names included, so the list of names is
  // built after it.
  if (FormatSettings().DecimalSeparator == QLatin1Char(','))
    FFormula.replace(QLatin1Char('.'), QLatin1Char(','));
  else
    FFormula.replace(QLatin1Char(','), QLatin1Char('.'));

  FListaCampi.clear();
  int da = 0;
  for (;;) {
    const int aperta = FFormula.indexOf(QLatin1Char('['), da);
    const int chiusa = FFormula.indexOf(QLatin1Char(']'), da);
    // A missing "]" gives -1, which is below aperta, so an unclosed bracket ends the scan just as
    // a missing "[" does. A name is listed as often as it appears: "[LAR]*[LAR]" gives two
    // entries.
    if (aperta < 0 || chiusa < aperta) break;
    FListaCampi << FFormula.mid(aperta + 1, chiusa - aperta - 1);
    da = chiusa + 1;
  }
}

// The formula with its bracketed names numbered in list order, so that any
// name (digits and "#" included) reaches the evaluator as a plain variable.
bool TXFormulaProdotto::Valuta(const std::vector<long double>& valori, long double& risultato) const {
  QString testo;
  QStringList nomi;
  int da = 0;
  // Repeats the bracket search that built FListaCampi, so entry i is the i-th pair and valori must
  // hold one number per entry in that order. "[2#LAR]*[LUN]" becomes "[m0]*[m1]".
  for (int i = 0; i < FListaCampi.size(); ++i) {
    const int aperta = FFormula.indexOf(QLatin1Char('['), da);
    const int chiusa = FFormula.indexOf(QLatin1Char(']'), da);
    testo += FFormula.mid(da, aperta - da) + QStringLiteral("[m%1]").arg(i);
    nomi << QStringLiteral("m%1").arg(i);
    da = chiusa + 1;
  }
  testo += FFormula.mid(da);
  return CalcolaFormula(testo, nomi, valori, risultato);
}

// Reads the measures at the moment of the call, so the dataset's current row counts. A formula
// that cannot be evaluated gives 0, but an unknown measure code raises from ValoreMisura.
long double TXFormulaProdotto::Risultato() {
  if (!FDatiMisureArt) return 0;
  std::vector<long double> valori;
  valori.reserve(size_t(FListaCampi.size()));
  for (const QString& nome : FListaCampi) {
    const NomeMisura n = Scomponi(nome);
    valori.push_back(Scala(*FDatiMisureArt, n, ValoreMisura(*FDatiMisureArt, n.codice)));
  }
  long double r = 0;
  return Valuta(valori, r) ? r : 0;
}

// Tries the formula without a product, with 1, 2, 3 and so on in place of the measures. Distinct
// numbers keep a divisor such as [LAR]-[SPE] away from 0, where equal ones would give 1 - 1.
bool TXFormulaProdotto::CheckFormula() {
  std::vector<long double> valori;
  for (int i = 0; i < FListaCampi.size(); ++i) {
    if (!CodiceNoto(Scomponi(FListaCampi[i]).codice)) return false;
    valori.push_back(i + 1);
  }
  long double r = 0;
  return Valuta(valori, r);
}

std::unique_ptr<TXFormulaProdotto> CreaFormulaProdotto() {
  return XFactoryCreate<TXFormulaProdotto>(QString::fromLatin1(kFormulaProdottoClassName));
}

// ---------------------------------------------------------------------------
// Base rules

void TDMIBbas::CalcolaDatiFormulaMisure(TAbstractMisureArt* AMisureArt) {
  if (!AMisureArt || !AMisureArt->Dataset()) return;
  const TDataSetState stato = AMisureArt->Dataset()->State();
  // Fields are written only while the row is being edited or inserted; in other states the stored
  // results stay as they are.
  if (stato != dsEdit && stato != dsInsert) return;
  // The results are cleared before anything can return early or raise, so a row without a formula,
  // or with one that fails, ends with zeros and not with the figures of its previous measures.
  AMisureArt->SetPesoLineare(0);
  AMisureArt->SetVolumeDm3(0);
  AMisureArt->SetPesoKG(0);
  if (AMisureArt->IdFormula().isEmpty()) return;
  std::unique_ptr<TXFormulaProdotto> formula = CreaFormulaProdotto();
  formula->SetDatabase(&Database());
  formula->InitDatiFormula(AMisureArt, QString());
  // The formula stands for one piece and NrPezzi multiplies it: 2.5 with 4 pieces gives 10.
  const long double peso = ArrotondaValore(6, formula->Risultato() * AMisureArt->NrPezzi());
  AMisureArt->SetPesoKG(peso);
  // Volume is weight over specific weight, so 10 / 2.5 gives 4. A specific weight that is 0 at 6
  // decimals would divide by zero, and the volume then stays at the 0 set above.
  if (ConfrontaValori(6, AMisureArt->PesoSpecifico(), 0) != 0)
    AMisureArt->SetVolumeDm3(ArrotondaValore(6, peso / AMisureArt->PesoSpecifico()));
  // A length over a unit of 0 has no weight per length.
  if (ConfrontaValori(6, AMisureArt->Lunghezza(), 0) != 0 && AMisureArt->FlUmMisure() != 0)
    AMisureArt->SetPesoLineare(ArrotondaValore(6, peso / (AMisureArt->Lunghezza() / AMisureArt->FlUmMisure())));
}

// A null dataset raises here from Collega, instead of being passed over by the null test in
// CalcolaDatiFormulaMisure.
void TDMIBbas::CalcolaFormulaArticoliMisureArt(TDataSet* ADsArtMisureArt) {
  TArticoliMisureArt misure(ADsArtMisureArt);
  CalcolaDatiFormulaMisure(&misure);
}

void TDMIBbas::CalcolaFormulaDocumentiMisureArt(TDataSet* ADsDocMisureArt) {
  TDocumentiMisureArt misure(ADsDocMisureArt);
  CalcolaDatiFormulaMisure(&misure);
}

// Moves the measure rows of one document row to new keys. The filter selects rows by their old
// keys, and a new key of 0 means that key is left alone. Errors come back as false with MsgErr
// filled and are not raised; rows posted before the error keep their new keys.
bool TDMIBbas::AggiornaRiferimentiMisure(TDataSet* cdsDati, int OldTesta, int NewTesta, int OldRigo, int NewRigo,
                                         QString& MsgErr) {
  MsgErr.clear();
  if (!cdsDati) return false;
  const bool cambiaTesta = NewTesta != 0 && NewTesta != OldTesta;
  const bool cambiaRigo = NewRigo != 0 && NewRigo != OldRigo;
  // Keys that change nothing: every row would stay in the filter.
  if (!cambiaTesta && !cambiaRigo) return true;
  bool esito = true;
  // Tag 1 marks the dataset for the length of the move; at the end it is set to 0 whatever it held
  // before.
  cdsDati->SetTag(1);
  try {
    cdsDati->SetFilter(OldTesta != 0 ? QStringLiteral("KTestaDoc = %1 AND KRigoDoc = %2").arg(OldTesta).arg(OldRigo)
                                     : QStringLiteral("KRigoDoc = %1").arg(OldRigo));
    cdsDati->SetFiltered(true);
    auto assegna = [](TXField* f, int valore) {
      // The read-only state is lifted for this one write and put back on both paths, so a failed
      // assignment does not leave the key field open to editing.
      const bool sola = f->ReadOnly();
      f->SetReadOnly(false);
      try {
        f->SetAsInteger(valore);
      } catch (...) {
        f->SetReadOnly(sola);
        throw;
      }
      f->SetReadOnly(sola);
    };
    cdsDati->First();
    while (!cdsDati->IsEmpty() && !cdsDati->Eof()) {
      cdsDati->Edit();
      try {
        if (cambiaTesta) assegna(cdsDati->FieldByName(QStringLiteral("KTestaDoc")), NewTesta);
        if (NewRigo != 0) assegna(cdsDati->FieldByName(QStringLiteral("KRigoDoc")), NewRigo);
        cdsDati->Post();
      } catch (...) {
        // A failed Post can leave the row in edit. Cancel closes it before the error goes on to
        // the outer handler, which fills MsgErr.
        if (cdsDati->State() == dsEdit) cdsDati->Cancel();
        throw;
      }
      // Goes back to the first row instead of calling Next: a row that has left the filter is
      // replaced by the following one, which Next would skip.
      cdsDati->First();
    }
  } catch (const std::exception& e) {
    MsgErr = QString::fromUtf8(basemsg::kErroreMisure) + MessaggioDi(e);
    esito = false;
  }
  // The view's filter put back on the way out; the answer is already decided.
  IgnoraErrori([&] {
    cdsDati->SetFiltered(false);
    cdsDati->SetFilter(QString());
  });
  cdsDati->SetTag(0);
  return esito;
}
