/*
 * Gives the base module and the document rules their small tools: reading a user's access rights,
 * reopening, emptying and copying datasets, checking a value against its lookup table, and
 * converting texts, dates and durations. The routines are free functions that keep no state
 * between calls; results come back through the return value or through reference parameters, which
 * are mostly reset before any work starts. The two record-copy routines share the helpers that
 * skip row versions and lift read-only marks, and the duration routines come in pairs that split
 * and rebuild the same value.
 */
#include "erp/base/DMI_Base.Routines.h"

#include "erp/base/Amounts.h"
#include "erp/base/DMI_Base.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XMemTable.h"
#include "framework/data/XQuery.h"
#include "framework/data/XSQLDataSet.h"
#include "framework/data/XSQLText.h"
#include "framework/data/XTable.Dizionario.h"
#include "framework/data/XTable.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"

#include <QCursor>
#include <QGuiApplication>
#include <QTime>
#include <cmath>
#include <cstdlib>

namespace {

// The row version belongs to the single row, so both CopiaCampiRecord and CopiaCampo leave it out.
bool IsRowVersion(const QString& name) {
  return name.compare(QLatin1String("BRVRowVersion"), Qt::CaseInsensitive) == 0;
}

// A counter field of a dictionary table: its descriptor default is "+++".
bool IsCampoContatore(TDataSet* dataSet, const QString& campo) {
  // Client tables draw their counters at the new record, as tables do: a
  // copy must not overwrite them.
  if (auto* client = dynamic_cast<TXClientDataSet*>(dataSet)) {
    const TXRigoTabDef* def = client->DefinizioneCampo(campo);
    return def && def->DefaultVal() == QLatin1String("+++");
  }
  // Only a table with a dictionary definition can tell its counters; for other datasets no field
  // counts as one.
  const auto* table = dynamic_cast<const TXTable*>(dataSet);
  if (!table || !table->TabellaDef()) return false;
  const TXRigoTabDef* def = table->TabellaDef()->GetCampo(campo);
  return def && def->DefaultVal() == QLatin1String("+++");
}

// Writes through a read-only mark and puts the mark back on both ways out, so a failed conversion
// does not leave the field writable.
void AssegnaCampo(TXField* target, const TXField* source) {
  const bool readOnly = target->ReadOnly();
  if (readOnly) target->SetReadOnly(false);
  try {
    target->SetAsVariant(source->AsVariant());
  } catch (...) {
    if (readOnly) target->SetReadOnly(true);
    throw;
  }
  if (readOnly) target->SetReadOnly(true);
}

// Pads to two digits but does not cut: 5 gives "05" and 120 gives "120", so long durations keep
// their hours.
QString TwoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

}  // namespace

// ---------------------------------------------------------------------------
// menu choice and access

void LeggiAccessoProgramma(TXQuery* query, int IdUtente, const QString& Programma, int& TipoAccesso, int& Visibilita) {
  // The refusal is set before anything can return, so a missing query or connection, or no
  // matching row, leaves the program refused.
  TipoAccesso = 3;
  Visibilita = 0;
  if (!query || !query->Database()) return;
  TXDatabase& db = *query->Database();
  const QString utente = IdUtente == 0 ? QStringLiteral("( IdUtente = 0 )")
                                       : QStringLiteral("( IdUtente = %1 OR IdUtente = 0 )").arg(IdUtente);
  const QString programma = Programma.toUpper();
  // For the code "BBAS01" the accepted rows are the empty program, "*", "BBAS" and "BBAS01".
  const QString condizione = utente + QStringLiteral(" AND ( Programma = '' OR Programma = '*' OR Programma = ") +
                             db.LetteraleSQLUnicode(programma.left(4)) + QStringLiteral(" OR Programma = ") +
                             db.LetteraleSQLUnicode(programma) + QStringLiteral(" )");
  query->Close();
  // Only the first row is read, so the sort is the priority rule. The user comes before the
  // program: a user's own "*" row wins over a row of user 0 for the exact code. Within one user
  // the descending order puts "BBAS01" before "BBAS", then "*", then the empty program.
  query->SetSQL({QStringLiteral("SELECT * FROM Accessi"), QStringLiteral("WHERE ") + condizione,
                 QStringLiteral("ORDER BY IdUtente DESC, Programma DESC")});
  query->Open();
  if (!query->Eof()) {
    TipoAccesso = query->FieldByName(QStringLiteral("TipoAccesso"))->AsInteger();
    Visibilita = query->FieldByName(QStringLiteral("Visibilita"))->AsInteger();
  }
  query->Close();
}

// ---------------------------------------------------------------------------
// datasets

void RiapriDataSet(TDataSet* dataSet) {
  // Lookup tables are left alone, open or closed; a caller may pass one without testing for it.
  if (!dataSet || dynamic_cast<TXlkTable*>(dataSet)) return;
  // These two kinds are read again in full, which also loses the current position.
  if (dynamic_cast<TXClientTable*>(dataSet) || dynamic_cast<TXSQLDataSet*>(dataSet)) {
    dataSet->Close();
    dataSet->Open();
    return;
  }
  if (!dataSet->Active()) {
    dataSet->Open();
    return;
  }
  // An open table is refreshed only when it has index fields; other open datasets stay as they
  // are.
  if (auto* table = dynamic_cast<TXTable*>(dataSet); table && !table->IndexFieldNames().isEmpty()) table->Refresh();
}

void ChiudiClientTable(TDataSet* table) {
  if (!table) return;
  // A pending insert or edit is dropped on whatever dataset is passed, while only a client table
  // is closed as well.
  if (table->State() == dsInsert || table->State() == dsEdit) table->Cancel();
  if (dynamic_cast<TXClientTable*>(table)) table->Close();
}

bool PulisciTabella(TXTable* table, bool inMemoria, bool riapri) {
  try {
    if (table->Active()) table->Close();
    if (inMemoria) {
      // A table already in memory is switched back first, so that the next call is a real change
      // and not a repeat of the present setting.
      if (table->InMemoria()) table->SetInMemoria(false);
      table->SetInMemoria(true);
    } else {
      // The table is created before it is emptied, so that the emptying has a table to work on.
      table->CreaTabella();
      table->EmptyTable();
    }
    if (riapri) table->Open();
    return true;
  } catch (const XException& e) {
    MostraMessaggio(QStringLiteral("Errore in pulizia tabella <") + table->TableName() + QStringLiteral(">. Errore: ") +
                        e.Message(),
                    mtWarning, {mbOK});
    return false;
  }
}

// Fields are paired by name, so the two records may differ in order and number; primo and ultimo
// are positions in the source. Source fields that the target lacks are passed over.
void CopiaCampiRecord(TDataSet* target, TDataSet* source, int primo, int ultimo, bool forza) {
  if (!target || !source) return;
  // Two zeros ask for the whole record. A source without fields then gives -1 and ends at the next
  // test.
  if (primo == 0 && ultimo == 0) ultimo = source->FieldCount() - 1;
  if (ultimo < primo) return;
  ultimo = std::min(ultimo, source->FieldCount() - 1);
  for (int i = std::max(primo, 0); i <= ultimo; ++i) {
    const TXField* campo = source->Fields()[size_t(i)];
    if (IsRowVersion(campo->FieldName())) continue;
    TXField* destinazione = target->FindField(campo->FieldName());
    if (!destinazione) continue;
    // Without forza the target keeps the counter it has drawn; with it the source's number is
    // written over.
    if (!forza && IsCampoContatore(target, destinazione->FieldName())) continue;
    AssegnaCampo(destinazione, campo);
  }
}

void CopiaCampo(const QString& campoOrigine, const QString& campoDestinazione, TDataSet* source, TDataSet* target,
                bool soloSeDiverso) {
  // An empty destination name means the same name on both sides.
  const QString nomeDestinazione = campoDestinazione.isEmpty() ? campoOrigine : campoDestinazione;
  if (IsRowVersion(campoOrigine) || IsRowVersion(nomeDestinazione) || !source || !target) return;
  try {
    TXField* destinazione = target->FindField(nomeDestinazione);
    const TXField* origine = source->FindField(campoOrigine);
    if (!destinazione || !origine) return;
    // Leaving an equal value unwritten avoids touching the target record for nothing.
    if (soloSeDiverso && destinazione->AsVariant() == origine->AsVariant()) return;
    AssegnaCampo(destinazione, origine);
  } catch (const std::exception&) {
    // a copy that cannot be made is left out
  }
}

// True means that the value may stay in the field. Currency fields follow their own rule; the rest
// are looked up in the table and, when marked as unusable, left to the user's choice.
bool ControllaValoreObsoleto(TDataSet* lookup, TXField* campo, bool vuotoAmmesso, bool rispostaDiviseUE, DayNumber data,
                             const QString& campoChiave) {
  if (!lookup || !campo) return false;
  const TFieldType tipo = campo->DataType();
  // A text column without a declared length (PostgreSQL, SQLite) reads as a memo.
  const bool testo = XIsStringType(tipo) || XIsMemoType(tipo);
  const bool intero = XIsIntegerType(tipo);
  const bool dataOra = XIsDateTimeType(tipo);
  bool vuoto = false;
  if (testo)
    vuoto = campo->AsString().isEmpty();
  else if (intero)
    vuoto = campo->AsInteger() == 0;
  else if (dataOra)
    vuoto = campo->IsNull() || dayNumberFromDateTime(campo->AsDateTime()) <= 0;
  if (vuoto && vuotoAmmesso) return true;
  // Types other than text, integer and date are refused, because for them neither emptiness nor a
  // key is defined here.
  if (vuoto || !(testo || intero || dataOra)) return false;

  if (campo->FieldName().startsWith(QLatin1String("IdDivisa"), Qt::CaseInsensitive)) {
    if (!lookup->Locate(QStringLiteral("IdDivisa"), campo->AsString())) return false;
    // A currency marked both FlMonetaUE and FlUtilizzo gets the caller's answer after the last
    // euro-area day; otherwise an existing currency passes without a question.
    if (lookup->FieldByName(QStringLiteral("FlMonetaUE"))->AsInteger() == 1 &&
        lookup->FieldByName(QStringLiteral("FlUtilizzo"))->AsInteger() == 1 && data > kLastEuroAreaCurrencyDate)
      return rispostaDiviseUE;
    return true;
  }

  if (!lookup->Active()) lookup->Open();
  QString chiave = campoChiave.isEmpty() ? campo->FieldName() : campoChiave;
  // When the lookup has no column of that name, its first column serves as the key.
  if (!lookup->FindField(chiave) && lookup->FieldCount() > 0) chiave = lookup->Fields()[0]->FieldName();
  QString valore = campo->AsString();
  if (testo) {
    // For a string field of a memory table the value is taken from the table itself and not from
    // AsString.
    if (const auto* mem = dynamic_cast<const TXMemTable*>(campo->DataSet()))
      if (const auto* s = dynamic_cast<const TXStringField*>(campo)) valore = mem->GetValoreCampoStringa(s);
  }
  if (!lookup->Locate(chiave, valore)) return false;
  int utilizzo = 0;
  try {
    // A lookup without FlUtilizzo, or one whose value cannot be read, counts as usable.
    if (const TXField* f = lookup->FindField(QStringLiteral("FlUtilizzo"))) utilizzo = f->AsInteger();
  } catch (const std::exception&) {
    utilizzo = 0;
  }
  if (utilizzo != 1) return true;
  const QString domanda = QStringLiteral("Il campo ") + QLatin1Char('"') + campo->DisplayLabel() + QLatin1Char('"') +
                          QStringLiteral(" contiene un valore obsoleto o non utilizzabile. Proseguo ?");
  return MostraMessaggio(domanda, mtConfirmation, {mbYes, mbNo}, 1) == mrYes;
}

// The dictionary's list holds entries "value=description" separated by character 1. With the
// entries "1=Uno" and "2=Due" and the field at 2, the text becomes "Due"; without a match it stays
// empty.
void DescrizioneValoreCampo(TXField* campo, QString& testo) {
  testo.clear();
  try {
    if (!campo || !campo->DataSet() || !IsDataSetDizionario(campo->DataSet())) return;
    const QString lista = GetListaValoriDataSet(campo->DataSet(), campo->FieldName());
    if (lista.isEmpty()) return;
    const QString corrente = campo->AsString();
    for (const QString& voce : lista.split(QChar(1))) {
      const int eq = voce.indexOf(QLatin1Char('='));
      if (eq >= 0 && voce.left(eq) == corrente) {
        testo = voce.mid(eq + 1);
        return;
      }
    }
  } catch (const std::exception&) {
    testo.clear();
  }
}

// Changes only the first line containing the key, matching case. Key "WHERE" with text "A = 1"
// gives " WHERE A = 1"; an empty text blanks the line but keeps it, so the positions of the other
// lines hold.
void SostituisciRigaSQL(QStringList& righe, const QString& chiave, const QString& testo) {
  for (QString& riga : righe) {
    if (!riga.contains(chiave)) continue;
    riga = testo.isEmpty() ? QString() : QLatin1Char(' ') + chiave + QLatin1Char(' ') + testo;
    return;
  }
}

// ---------------------------------------------------------------------------
// text, dates and times

int DividiStringa(const QString& testo, QChar separatore, QStringList& parti) {
  // Parts are trimmed and empty ones in the middle are kept: "a;;b" gives three parts. A separator
  // at the end adds none, so "a; b;" gives two.
  parti.clear();
  QString resto = testo;
  while (!resto.isEmpty()) {
    const int at = resto.indexOf(separatore);
    if (at < 0) {
      parti << resto.trimmed();
      break;
    }
    parti << resto.left(at).trimmed();
    resto = resto.mid(at + 1);
  }
  return int(parti.size());
}

void FormattaDataTipo(int codice, QString& testo, DayNumber data) {
  const QDate giorno = dateFromDayNumber(data > 0 ? data : 0);
  switch (codice) {
    case 6: testo = giorno.toString(QStringLiteral("dd/MM/yy")); break;
    case 7:  // three year letters give the whole year
    case 8: testo = giorno.toString(QStringLiteral("dd/MM/yyyy")); break;
    default: testo.clear(); break;
  }
}

DayNumber FineMese(DayNumber data) {
  const QDate d = dateFromDayNumber(data);
  if (!d.isValid()) return 0;
  // Goes to the first of the month, one month on and one day back, which needs no table of month
  // lengths: 15 February 2024 gives 1 March, then 29 February.
  return dayNumberFromDate(QDate(d.year(), d.month(), 1).addMonths(1).addDays(-1));
}

int AnnoData(DayNumber data) {
  const QDate d = dateFromDayNumber(data);
  return d.isValid() ? d.year() : 0;
}

// The minutes stand in the two decimals, so 14:05 is 14.05; OreMinutiInMinuti reads this form.
long double OraCorrente() {
  const QTime now = QTime::currentTime();
  return now.hour() + now.minute() / 100.0L;
}

// 3725 seconds split into 1, 2 and 5; OreInSecondi puts them together again.
void SecondiInOre(int secondi, int& ore, int& minuti, int& sec) {
  ore = secondi / 3600;
  minuti = (secondi / 60) % 60;
  sec = secondi % 60;
}

int OreInSecondi(int ore, int minuti, int secondi) { return ore * 3600 + minuti * 60 + secondi; }

void FormattaSecondi(int secondi, bool vuotoSeZero, QString& testo) {
  if (secondi == 0 && vuotoSeZero) {
    testo.clear();
    return;
  }
  // Widened before the sign is dropped, because the lowest int has no positive counterpart. -3725
  // is written "-01:02:05".
  const long long assoluto = std::llabs(static_cast<long long>(secondi));
  testo = (secondi < 0 ? QStringLiteral("-") : QString()) + TwoDigits(int(assoluto / 3600)) + QLatin1Char(':') +
          TwoDigits(int((assoluto / 60) % 60)) + QLatin1Char(':') + TwoDigits(int(assoluto % 60));
}

qint64 OreInMillisecondi(int ore, int minuti, int secondi, int millisecondi) {
  // The product is computed in 64 bits: 600 hours are 2,160,000,000 milliseconds, more than a
  // 32-bit int holds.
  return (qint64(ore) * 3600 + qint64(minuti) * 60 + secondi) * 1000 + millisecondi;
}

void MillisecondiInOre(qint64 valore, int& ore, int& minuti, int& secondi, int& millisecondi) {
  // The milliseconds come off first and the rest is split as whole seconds: 3725004 gives 1, 2, 5
  // and 4.
  millisecondi = int(valore % 1000);
  const qint64 totale = valore / 1000;
  ore = int(totale / 3600);
  minuti = int((totale / 60) % 60);
  secondi = int(totale % 60);
}

void FormattaMillisecondi(bool vuotoSeZero, QString& testo, qint64 millisecondi) {
  if (millisecondi == 0 && vuotoSeZero) {
    testo.clear();
    return;
  }
  // The sign is written once in front, so the parts are taken from the absolute value: -3725004
  // gives "-01:02:05:004".
  const qint64 assoluto = millisecondi < 0 ? -millisecondi : millisecondi;
  const qint64 totale = assoluto / 1000;
  testo = (millisecondi < 0 ? QStringLiteral("-") : QString()) + TwoDigits(int(totale / 3600)) + QLatin1Char(':') +
          TwoDigits(int((totale / 60) % 60)) + QLatin1Char(':') + TwoDigits(int(totale % 60)) + QLatin1Char(':') +
          QStringLiteral("%1").arg(int(assoluto % 1000), 3, 10, QLatin1Char('0'));
}

int OreMinutiInMinuti(long double oreMinuti) {
  const long long ore = static_cast<long long>(oreMinuti);
  // Rounded before the cut to an integer, since a binary 14.05 times 100 may fall just below 1405.
  // Here 14 hours and 1405 % 100 = 5 give 845 minutes.
  const long long centesimi = static_cast<long long>(ArrotondaValore(0, oreMinuti * 100));
  return int(ore * 60 + centesimi % 100);
}
