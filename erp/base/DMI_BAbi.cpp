/*
 * Evaluates index formulas over stored balance values and fills the local work table of the
 * reclassified balance print. CalcolaValoreIndice gets the bracketed codes from
 * LeggiCodiciFormula, reads one value for each code in the same order, and hands formula, codes
 * and values to CalcolaFormula. PreparaStampaBilancio rebuilds tDatiStampaBil from a selection
 * dataset and merges the main and comparison rows of an item into one. Neither lets a database
 * error out: the index answers 0 silently, the print shows the cause and answers false.
 */
#include "erp/base/DMI_BAbi.h"
#include "erp/base/BaseMessages.h"

#include <QDate>
#include <vector>

#include "erp/base/Amounts.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/ModuleConnection.h"
#include "erp/base/SqlRowReader.h"
#include "framework/data/XCalcExpr.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/data/XTable.h"
#include "framework/data/XlkTable.h"
#include "framework/data/XFieldReads.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/MdiMainBase.h"

using namespace sqlrows;

TDMIBAbi* DMIBAbi = nullptr;

namespace {

// The row is the kind of value (0 to 2), the column is debit, credit or balance.
// CalcolaValoreIndice puts a name from column 2 into its SQL text, so these must stay exact column
// names of RBValoriBil as well as field names of the print selection.
const char* const kColonneValore[3][3] = {
    {"Dare", "Avere", "Saldo"}, {"DareRet", "AvereRet", "SaldoRet"}, {"DarePre", "AverePre", "SaldoPre"}};

}  // namespace

TDMIBAbi::TDMIBAbi(QObject* owner) : TXDataModule(owner) {
  setObjectName(QStringLiteral("DMIBAbi"));
  SetNameRuntime(QStringLiteral("DMIBAbi"));
  auto lookup = [this](const char* name, const char* table) { return moduleconnection::Lookup(this, name, table); };
  lkRBPeriodi = lookup("lkRBPeriodi", "RBPeriodi");
  lkRBModelli = lookup("lkRBModelli", "RBModelli");
  lkRBContiA = lookup("lkRBContiA", "RBContiA");
  lkRBPContiRif = lookup("lkRBPContiRif", "RBPContiRif");
  lkRBAssPdc = lookup("lkRBAssPdc", "RBAssPdc");
  lkRBVociAss = lookup("lkRBVociAss", "RBVociAss");
  lkRBCodFlussi = lookup("lkRBCodFlussi", "RBCodFlussi");
  lkRBVoci = lookup("lkRBVoci", "RBVoci");
  lkRBIndici = lookup("lkRBIndici", "RBIndici");
  tRBValoriBil = lookup("tRBValoriBil", "RBValoriBil");
  tDatiStampaBil = new TXTable(this);
  tDatiStampaBil->setObjectName(QStringLiteral("tDatiStampaBil"));
  tDatiStampaBil->SetDatabaseName(QStringLiteral("LocalDatabase"));
  tDatiStampaBil->SetTableName(QStringLiteral("t_StBilancioRicl"));
  qPeriodi = new TXQuery(this);
  qPeriodi->setObjectName(QStringLiteral("qPeriodi"));
  qPeriodi->SetDatabaseName(QStringLiteral("GlobalDatabase"));
  qPeriodi->SetSQL({QStringLiteral("SELECT IdPeriodo, DsPeriodo, DataInizio, DataFine, FlTipoPeriodo"),
                    QStringLiteral("FROM RBPeriodi"),
                    QStringLiteral("WHERE FlTipoPeriodo = :TipoPeriodo AND DataInizio < :DataCk"),
                    QStringLiteral("ORDER BY DataInizio DESC")});
  qTemp = new TXQuery(this);
  qTemp->setObjectName(QStringLiteral("qTemp"));
  qTemp->SetDatabaseName(QStringLiteral("GlobalDatabase"));
  // Comes last because it binds the datasets of this module, which must exist by then.
  SetDatabase(nullptr);
}

TDMIBAbi::~TDMIBAbi() {
  // The global is cleared only while it still points here, so destroying an older instance does
  // not unhook a newer one.
  if (DMIBAbi == this) DMIBAbi = nullptr;
}

void TDMIBAbi::SetDatabase(TXDatabase* db) {
  database_ = db;
  moduleconnection::BindDatasets(this, db);
}

void TDMIBAbi::SetDatabaseLocale(TXDatabase* db) {
  // Ignored while the work table is open. A successful PreparaStampaBilancio leaves it open, so
  // the table has to be closed before another database can take effect.
  if (!tDatiStampaBil->Active()) tDatiStampaBil->SetDatabase(db);
}

TXDatabase& TDMIBAbi::Database() const { return moduleconnection::Resolve(database_); }

TDMIBAbi* CreaDMIBAbi(QObject* owner) {
  DMIBAbi = XCreaDataModule<TDMIBAbi>(QString::fromLatin1(kDMIBAbiClassName), owner);
  return DMIBAbi;
}

// ---------------------------------------------------------------------------

bool TDMIBAbi::LeggiCodiciFormula(const QString& Formula, QStringList* ListaCodici) {
  if (!ListaCodici) {
    MostraMessaggio(QString::fromUtf8(basemsg::kStrutturaCodici), mtWarning, {mbOK});
    return false;
  }
  ListaCodici->clear();
  qsizetype da = 0;
  // "[A]/[1#B]" yields "A" and "1#B". Repeated codes are kept, because the caller pairs codes and
  // values by position. An opening bracket with no closing one ends the scan, so "[A]+[B" yields
  // just "A".
  for (;;) {
    const qsizetype apre = Formula.indexOf(QLatin1Char('['), da);
    if (apre < 0) break;
    const qsizetype chiude = Formula.indexOf(QLatin1Char(']'), apre + 1);
    if (chiude < 0) break;
    ListaCodici->append(Formula.mid(apre + 1, chiude - apre - 1));
    da = chiude + 1;
  }
  return true;
}

long double TDMIBAbi::CalcolaValoreIndice(const QString& IdModello, const QString& IdPeriodo, const QString& IdIndice,
                                          int TipoValore) {
  try {
    TXDatabase& db = Database();
    // Stands in when the period is not in RBPeriodi: 1 January of the year of the user's working
    // date, with period kind 0.
    DayNumber riferimento = dayNumberFromDate(QDate(DatiUtenteCorrente().Data.year(), 1, 1));
    int tipoPeriodo = 0;
    if (const auto periodo =
            FirstRow(db, QStringLiteral("SELECT FlTipoPeriodo, DataInizio FROM RBPeriodi WHERE IdPeriodo = :P"),
                     {{QStringLiteral("P"), TextParam(IdPeriodo)}})) {
      tipoPeriodo = periodo->Int(QStringLiteral("FlTipoPeriodo"));
      riferimento = periodo->Day(QStringLiteral("DataInizio"));
    }
    const auto indice =
        FirstRow(db, QStringLiteral("SELECT Formula FROM RBIndici WHERE IdModello = :M AND IdIndice = :I"),
                 {{QStringLiteral("M"), TextParam(IdModello)}, {QStringLiteral("I"), TextParam(IdIndice)}});
    // An unknown index gives 0, the same answer as a failed evaluation; the caller cannot tell the
    // two from a true zero.
    if (!indice) return 0;
    QString formula = indice->Text(QStringLiteral("Formula"));
    QStringList codici;
    LeggiCodiciFormula(formula, &codici);

    // The earlier periods of the same kind, latest first (read once, when a code asks).
    QStringList precedenti;
    bool letti = false;
    // Returns the k-th earlier period: 1 is the latest one of the same kind that starts before the
    // reference date. The list is loaded at the first request, so formulas without such codes cost
    // no query. Past the end of the list the answer is empty.
    auto precedente = [&](int k) -> QString {
      if (!letti) {
        for (const SqlRow& r : AllRows(
                 db,
                 QStringLiteral("SELECT IdPeriodo FROM RBPeriodi WHERE FlTipoPeriodo = :TipoPeriodo "
                                "AND DataInizio < :DataCk ORDER BY DataInizio DESC"),
                 {{QStringLiteral("TipoPeriodo"), tipoPeriodo}, {QStringLiteral("DataCk"), MidnightOf(riferimento)}}))
          precedenti << r.Text(QStringLiteral("IdPeriodo"));
        letti = true;
      }
      return k >= 1 && k <= precedenti.size() ? precedenti.at(k - 1) : QString();
    };

    // A kind outside 0 to 2 falls back to the plain balance, which also keeps the index within
    // kColonneValore.
    const int tipo = TipoValore >= 0 && TipoValore <= 2 ? TipoValore : 0;
    const QString colonna = QString::fromLatin1(kColonneValore[tipo][2]);
    std::vector<long double> valori;
    QString periodoPrima;  // the period of the code before
    bool primo = true;
    for (const QString& codice : codici) {
      QString voce = codice, periodo = IdPeriodo;
      bool conPeriodo = true;
      // A plain code reads the requested period, "2#B" the second earlier one, and "#B" the same
      // period as the code before it. In "[1#A]/[#B]" both values therefore come from the previous
      // period. Just the one character before the mark is looked at.
      const qsizetype cancelletto = codice.indexOf(QLatin1Char('#'));
      if (cancelletto >= 0) {
        voce = codice.mid(cancelletto + 1);
        const QChar c = cancelletto > 0 ? codice.at(cancelletto - 1) : QChar();
        const int k = c.isDigit() ? c.digitValue() : 0;
        if (k > 0) {
          periodo = precedente(k);
        } else {
          // A leading "#B" has no code before it to take a period from, so its period is empty and
          // its value stays 0.
          periodo = primo ? QString() : periodoPrima;
        }
        conPeriodo = !periodo.isEmpty();
      }
      long double valore = 0;
      if (conPeriodo) {
        // The column is one of ours; codes and period are bound.
        const auto riga = FirstRow(db,
                                   QStringLiteral("SELECT %1 FROM RBValoriBil WHERE IdModello = :M AND IdPeriodo = :P "
                                                  "AND IdVoce = :V")
                                       .arg(colonna),
                                   {{QStringLiteral("M"), TextParam(IdModello)},
                                    {QStringLiteral("P"), TextParam(periodo)},
                                    {QStringLiteral("V"), TextParam(voce)}});
        if (riga) valore = riga->Amount(colonna);
      }
      // Pushed even when no row was found, so that valori stays aligned with codici.
      valori.push_back(valore);
      periodoPrima = periodo;
      primo = false;
    }

    // "@xxN": the periods of the kind started by the reference date, at most N (at least 1).
    for (qsizetype at = formula.indexOf(QLatin1Char('@')); at >= 0; at = formula.indexOf(QLatin1Char('@'), at + 1)) {
      // The marker is four characters long: the at sign, two characters of whatever kind, and a
      // digit. Anything shorter or without the digit stays in the formula as it is.
      if (at + 3 >= formula.size() || !formula.at(at + 3).isDigit()) continue;
      const int n = formula.at(at + 3).digitValue();
      int conta = 0;
      if (n > 0)
        conta =
            AllRows(db,
                    db.Dialect().ApplyRowLimit(
                        QStringLiteral("SELECT IdPeriodo FROM RBPeriodi WHERE FlTipoPeriodo = :K AND DataInizio <= :D "
                                       "ORDER BY DataInizio DESC"),
                        n),
                    {{QStringLiteral("K"), tipoPeriodo}, {QStringLiteral("D"), MidnightOf(riferimento)}})
                .size();
      // With "@xx3" and two periods found, the marker becomes "2 ". The minimum of 1 keeps a
      // formula that divides by the count from dividing by zero.
      const QString testo = QString::number(conta == 0 ? 1 : conta) + QLatin1Char(' ');
      formula.replace(at, 4, testo);
    }

    long double risultato = 0;
    if (!CalcolaFormula(formula, codici, valori, risultato)) return 0;
    return risultato;
  } catch (const XException&) {
    return 0;
  }
}

bool TDMIBAbi::PreparaStampaBilancio(int TipoST, TDataSet* tSelezione, TDataSet* tPars) {
  TFMDIMainBase* finestra = MainWindowBase();
  bool barra = false;
  try {
    if (!tSelezione || !tPars) throw XException(QStringLiteral("Dati della stampa non assegnati"));
    TXDatabase& db = Database();
    const QString modello = TestoCampo(tPars, "IdModello");
    // Without a comparison period the rows with IndPer 1 are skipped further down.
    const bool confronto = TipoST == 0 && !TestoCampo(tPars, "IdPeriodoR").isEmpty();
    const int tipoBil = InteroCampo(tPars, TipoST == 0 ? QStringLiteral("FlTipoBil") : QStringLiteral("FlTipoVal"));
    const int tipoBilR = TipoST == 0 ? InteroCampo(tPars, "FlTipoBilR") : 0;
    const auto m = FirstRow(db, QStringLiteral("SELECT FlNumeroDecimali FROM RBModelli WHERE IdModello = :M"),
                            {{QStringLiteral("M"), TextParam(modello)}});
    const int decimali = m ? m->Int(QStringLiteral("FlNumeroDecimali")) : 0;

    if (tDatiStampaBil->Active()) tDatiStampaBil->Close();
    // Recreated while closed and only then opened, so rows of an earlier print do not mix with the
    // new ones.
    tDatiStampaBil->CreaTabella();
    tDatiStampaBil->Open();
    if (finestra) {
      finestra->InizializzaProgressBar(tSelezione->RecordCount(), QStringLiteral("Preparazione stampa in corso..."));
      // Remembers that the bar was started; both exits close it only then, which also covers
      // running without a main window.
      barra = true;
    }
    int passo = 0;
    for (tSelezione->First(); !tSelezione->Eof(); tSelezione->Next()) {
      if (finestra) finestra->PosizioneProgressBar(++passo);
      const QString voce = TestoCampo(tSelezione, "IdVoce");
      const auto v = FirstRow(db, QStringLiteral("SELECT FlUtilizzo FROM RBVoci WHERE IdModello = :M AND IdVoce = :V"),
                              {{QStringLiteral("M"), TextParam(modello)}, {QStringLiteral("V"), TextParam(voce)}});
      // Items missing from the model, or marked with FlUtilizzo 1, do not reach the print.
      if (!v || v->Int(QStringLiteral("FlUtilizzo")) == 1) continue;
      const int indPer = InteroCampo(tSelezione, "IndPer");
      if (indPer != 0 && !(indPer == 1 && confronto)) continue;
      const int tipo = indPer == 0 ? tipoBil : tipoBilR;
      long double valori[3] = {0, 0, 0};
      if (tipo >= 0 && tipo <= 2)
        for (int i = 0; i < 3; ++i) valori[i] = NumeroCampo(tSelezione, kColonneValore[tipo][i]);
      static const char* const kPrincipale[3] = {"Dare", "Avere", "Saldo"};
      static const char* const kConfronto[3] = {"DareP", "AvereP", "SaldoP"};
      const char* const* mie = indPer == 0 ? kPrincipale : kConfronto;
      const char* const* altre = indPer == 0 ? kConfronto : kPrincipale;
      // The second row of an item adds to the first instead of making a new one. A main row with
      // balance 100 and a comparison row with 80 end as one record with Saldo 100 and SaldoP 80,
      // whichever comes first.
      if (tDatiStampaBil->Locate(QStringLiteral("IdVoce"), voce)) {
        tDatiStampaBil->Edit();
        for (int i = 0; i < 3; ++i) {
          TXField* f = tDatiStampaBil->FieldByName(QString::fromLatin1(mie[i]));
          f->SetAsFloat(ArrotondaValore(decimali, (f->IsNull() ? 0 : f->AsFloat()) + valori[i]));
        }
      } else {
        tDatiStampaBil->Append();
        // Fields with the same name are copied first and the amounts set afterwards. In the other
        // order the copy would overwrite them: for kind 1, Dare must hold DareRet and not the Dare
        // of the selection.
        for (int i = 0; i < tSelezione->FieldCount(); ++i) {
          TXField* s = tSelezione->Field(i);
          if (TXField* d = tDatiStampaBil->FindField(s->FieldName())) d->SetValue(s->Value());
        }
        for (int i = 0; i < 3; ++i) {
          tDatiStampaBil->FieldByName(QString::fromLatin1(mie[i]))->SetAsFloat(valori[i]);
          // The other period starts at 0 rather than null, so an item present in one period alone
          // still has six numbers.
          tDatiStampaBil->FieldByName(QString::fromLatin1(altre[i]))->SetAsFloat(0);
        }
      }
      tDatiStampaBil->Post();
    }
    if (barra) finestra->ChiudiProgressBar();
    return true;
  } catch (const std::exception& e) {
    if (barra) finestra->ChiudiProgressBar();
    MostraMessaggio(MessaggioDi(e), mtWarning, {mbOK});
    // Nothing half filled is left for the print.
    try {
      // A record caught halfway is dropped before closing. Errors of this cleanup are swallowed,
      // since the cause has already been shown.
      if (tDatiStampaBil->State() == dsEdit || tDatiStampaBil->State() == dsInsert) tDatiStampaBil->Cancel();
      if (tDatiStampaBil->Active()) tDatiStampaBil->Close();
      tDatiStampaBil->CreaTabella();
    } catch (const std::exception&) {
    }
    return false;
  }
}
