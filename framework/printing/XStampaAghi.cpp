/*
 * Builds a print of fixed-width text rows from a descriptor file and sends it to a printer, a
 * preview or a file. SetDescrittore comes first: it loads the layout, opens an empty memory buffer
 * and resets the page and row counters. The row methods then fill the templates' "%n" places from
 * the datasets and append Windows-1252 rows, while FRiga counts the rows on the current page and
 * decides when a header or a page change is due. EseguiStampa closes the buffer into a temporary
 * file and outputs from there, so no row can be added until SetDescrittore runs again.
 */
#include "framework/printing/XStampaAghi.h"

#include "framework/controls/NumberMask.h"
#include "framework/data/XAnsi.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/printing/XAntepAghi.h"
#include "framework/shell/XFolders.h"
#include "framework/shell/XIniText.h"

#include <QDate>
#include <QFile>
#include <QSaveFile>

namespace {

const QString kIllegibile = QStringLiteral("Parametro di stampa non valido: %1");

[[noreturn]] void Errore(const QString& testo) { throw XException(testo); }

QString Limite(const char* testo, int definite, int massimo) {
  return QString::fromUtf8(testo).arg(definite).arg(massimo);
}

// The whole trimmed text must be a number: " 12 " gives 12, while an empty text or "12a" gives
// seNonNumero.
int Intero(const QString& s, int seNonNumero) {
  bool ok = false;
  const int n = s.trimmed().toInt(&ok);
  return ok ? n : seNonNumero;
}

// The value of a row key without its first character, at most 1999 characters.
QString Riga(const XIniText& ini, const QString& sezione, const QString& chiave) {
  return ini.ReadString(sezione, chiave).mid(1, 1999);
}

// Two digits are a minimum, not a limit: ("IR", 3) gives "IR03" and ("IR", 100) gives "IR100".
QString Chiave(const char* prefisso, int n) {
  return QLatin1String(prefisso) + QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

void LeggiCampi(const XIniText& ini, const QString& sezione, std::array<TXCampi, kAghiMaxCampi>& campi,
                const char* messaggio) {
  for (const QString& chiave : ini.ReadSection(sezione)) {
    // The slot number follows the key's first two characters, whatever these are; a key with no
    // number there lands in slot 0.
    const int n = Intero(chiave.mid(2), 0);
    if (n > kAghiMaxCampi - 1 || n < 0) Errore(Limite(messaggio, n, kAghiMaxCampi - 1));
    campi[size_t(n)] = LeggiCampo(ini.ReadString(sezione, chiave));
    const int formato = campi[size_t(n)].Formato;
    // Checked at load time because FormattaCampo later casts Formato to TFormatoNumero without a
    // test of its own.
    if (formato < 0 || formato > kNumberFormatKinds - 1) Errore(kIllegibile.arg(formato));
  }
}

void LeggiRighe(const XIniText& ini, const QString& sezione, const char* prefisso, int numero,
                std::array<QString, kAghiMaxRighe>& righe, const char* messaggio) {
  for (int i = 0; i < numero; ++i) {
    // The count comes from the file, so the index is tested before each store into the fixed
    // array. A zero or negative count reads no rows.
    if (i > kAghiMaxRighe - 1) Errore(Limite(messaggio, i, kAghiMaxRighe - 1));
    righe[size_t(i)] = Riga(ini, sezione, Chiave(prefisso, i));
  }
}

bool ConDate(TFieldType t) { return t == ftDate || t == ftDateTime || t == ftTimeStamp; }
bool Numerico(TFieldType t) { return XIsIntegerType(t) || XIsFloatType(t); }

}  // namespace

// Parses name;width;decimals;alignment;blank-if-empty;format. "Prezzo;10;2;D;1;0 // nota" gives
// Prezzo, 10 characters, 2 decimals, right-aligned, blank when zero, no numbered format. A missing
// width becomes -1, which FormattaCampo replaces with the field's display width; an alignment
// other than C, D or S becomes S, left.
TXCampi LeggiCampo(const QString& valore) {
  QString v = valore;
  const qsizetype commento = v.indexOf(QStringLiteral("//"));
  if (commento >= 0) v.truncate(commento);
  // The 14 added separators guarantee that the parts up to index 5 exist, so a short definition
  // needs no length tests.
  const QStringList p = (v + QString(14, QLatin1Char(';'))).split(QLatin1Char(';'));
  TXCampi c;
  c.Nome = p.at(0);
  c.Larghezza = Intero(p.at(1), -1);
  c.Decimali = Intero(p.at(2), 0);
  const QChar a = p.at(3).isEmpty() ? QChar() : p.at(3).at(0);
  c.Allineamento = a == QLatin1Char('C') || a == QLatin1Char('D') || a == QLatin1Char('S') ? a : QLatin1Char('S');
  c.IgnoraNULL = Intero(p.at(4), 0) != 0;
  c.Formato = Intero(p.at(5), 0);
  return c;
}

// Starts from a fresh structure so that nothing of an earlier layout survives, reads the sections,
// then checks that header, body, termination and footer fit the page. The row-printing methods
// rely on these checks and do not repeat them.
void LeggiDescrittore(const QString& file, TXDescrittoreStampa& d) {
  d = TXDescrittoreStampa();
  XIniText ini;
  ini.LoadFromFile(file);
  const QString g = QStringLiteral("Generale");
  d.InizioFont = ini.ReadInteger(g, QStringLiteral("InizioFont"), 0);
  d.FineFont = ini.ReadInteger(g, QStringLiteral("FineFont"), 0);
  d.RighePagina = ini.ReadInteger(g, QStringLiteral("RighePagina"), 72);
  d.Margine = ini.ReadInteger(g, QStringLiteral("Margine"), 0);
  d.Larghezza = ini.ReadInteger(g, QStringLiteral("Larghezza"), 0);

  const QString intest = QStringLiteral("Intestazione");
  d.Intestazione.NumeroRighe = ini.ReadInteger(intest, QStringLiteral("Righe"), 0);
  LeggiRighe(ini, intest, "IR", d.Intestazione.NumeroRighe, d.Intestazione.Righe,
             "Troppe righe definite per l'intestazione di stampa (definite %1, massimo %2).");
  LeggiCampi(ini, QStringLiteral("Intestazione.Campi"), d.Intestazione.Campi,
             "Troppi campi definiti per l'intestazione di stampa (definiti %1, massimo %2).");

  const QString corpo = QStringLiteral("Corpo");
  d.Corpo.MaxRighe = ini.ReadInteger(corpo, QStringLiteral("MaxRighe"), 0);
  const int tipi = ini.ReadInteger(corpo, QStringLiteral("MaxTipiRiga"), 0);
  // Compares the last type index with the last array slot before the loop below uses it as a
  // subscript.
  if (tipi - 1 > kAghiMaxTipiRiga - 1)
    Errore(Limite("Troppi tipi di riga definiti per il corpo della stampa (definiti %1, massimo %2).", tipi - 1,
                  kAghiMaxTipiRiga - 1));
  for (int t = 0; t < tipi; ++t) {
    const QString sezione = QStringLiteral("Corpo.%1").arg(t);
    TXTipoRiga& tipo = d.Corpo.TipiRighe[size_t(t)];
    tipo.NumeroRighe = ini.ReadInteger(sezione, QStringLiteral("Righe"), 0);
    LeggiRighe(ini, sezione, "RR", tipo.NumeroRighe, tipo.Righe,
               "Troppe righe definite per il corpo della stampa (definite %1, massimo %2).");
  }
  LeggiCampi(ini, QStringLiteral("Corpo.Campi"), d.Corpo.Campi,
             "Troppi campi definiti per il corpo della stampa (definiti %1, massimo %2).");

  const QString term = QStringLiteral("Terminazione");
  d.Terminazione.NumeroRighe = ini.ReadInteger(term, QStringLiteral("Righe"), 0);
  d.Terminazione.RigaInizio = ini.ReadInteger(term, QStringLiteral("Inizio"), 0);
  LeggiRighe(ini, term, "BR", d.Terminazione.NumeroRighe, d.Terminazione.Righe,
             "Troppe righe definite per la terminazione della stampa (definite %1, massimo %2).");
  LeggiCampi(ini, QStringLiteral("Terminazione.Campi"), d.Terminazione.Campi,
             "Troppi campi definiti per la terminazione della stampa (definiti %1, massimo %2).");

  const QString piede = QStringLiteral("PieDiPagina");
  d.PieDipagina.NumeroRighe = ini.ReadInteger(piede, QStringLiteral("Righe"), 0);
  LeggiRighe(ini, piede, "PP", d.PieDipagina.NumeroRighe, d.PieDipagina.Righe,
             "Troppe righe definite per il piede di pagina della stampa (definite %1, massimo %2).");

  // The page arithmetic. A page of no rows can be neither shown nor printed.
  if (d.RighePagina < 1) Errore(QStringLiteral("Parametro 'Righe pagina' non valido!"));
  // With P=72, H=10, T=5, F=3 and no fixed termination row (I=0), an unset body gets 72-10-5-3 =
  // 54 rows. With I=60 it gets 60-10-1 = 49, since the termination's place is then fixed and only
  // the space above it counts.
  const int H = d.Intestazione.NumeroRighe, T = d.Terminazione.NumeroRighe, I = d.Terminazione.RigaInizio,
            F = d.PieDipagina.NumeroRighe, P = d.RighePagina;
  // The termination has to end above the footer, wherever it starts.
  if (T + I > P - F) Errore(QStringLiteral("Parametri 'Piè di pagina' non validi!"));
  int& B = d.Corpo.MaxRighe;
  if (B < 1) {
    B = I != 0 ? I - H - 1 : P - H - T - F;
    if (B < 0) Errore(QStringLiteral("Parametro 'Numero righe corpo' non valido!"));
  }
  // An explicit body size passes through here too. With a fixed termination, header and body must
  // stay below I: 49+10 = 59 is accepted for I=60, 50+10 is not.
  if (I != 0 ? B + H >= I : B + H + T > P - F) Errore(QStringLiteral("Parametri 'Numero righe' non validi!"));
}

// ---------------------------------------------------------------------------

TXStampaAghi::TXStampaAghi() : FDStampa(std::make_unique<TXDescrittoreStampa>()) {
  FFormato.Assegna(FormatiApplicazione());
  FFileTMP = CartelleSpeciali().NomeFileTemporaneo(QStringLiteral("ksa"), QString());
}

// The temporary file lives as long as the object, which lets EseguiStampa be called several times
// for the same print.
TXStampaAghi::~TXStampaAghi() {
  if (!FFileTMP.isEmpty()) QFile::remove(FFileTMP);
}

void TXStampaAghi::SetDescrittore(const QString& path) {
  if (!QFile::exists(path)) Errore(QStringLiteral("Descrittore di stampa: '%1' non trovato!").arg(path));
  FDescrittore = path;
  LeggiDescrittore(path, *FDStampa);
  // An empty but present buffer means "open"; ControllaStato tells it apart from the absent one
  // EseguiStampa leaves.
  FResult = QByteArray();
  FInizializzata = true;
  FPagina = 1;
  // Row 0 means that the page has no header yet; StampaRiga and StampaMemo print it on their first
  // row.
  FRiga = 0;
}

// Switches layout in the middle of a print: unlike SetDescrittore it keeps the buffer, the page
// number and the row count. The path already in use is not read again.
void TXStampaAghi::CambiaDescrittore(const QString& path) {
  if (path == FDescrittore) return;
  FDescrittore = path;
  if (!QFile::exists(path)) Errore(QStringLiteral("Descrittore di stampa: '%1' non trovato!").arg(path));
  LeggiDescrittore(path, *FDStampa);
}

void TXStampaAghi::ControllaStato() const {
  if (!FResult) Errore(QStringLiteral("File temporaneo non aperto. Impossibile eseguire l'operazione!"));
  if (!FInizializzata) Errore(QStringLiteral("Stampa non inizializzata. Impossibile eseguire l'operazione!"));
}

// Adds the left margin and the line end but leaves FRiga alone: each caller must count the rows it
// writes, or the page arithmetic drifts.
void TXStampaAghi::ScriviRiga(const QString& testo) {
  *FResult += EncodeWindows1252(QString(FDStampa->Margine, QLatin1Char(' ')) + testo) + "\r\n";
}

// Returns the value aligned for its width, without trailing padding; FormattaRiga lays it over the
// template. A name starting with "%" is read from the head dataset when there is one, other names
// from the row's dataset.
QString TXStampaAghi::FormattaCampo(const TXCampi& campo, TDataSet* dsRiga, TDataSet* dsTesta) const {
  QString v;
  int larghezza = 0;
  bool taglia = false;
  if (campo.Nome.toUpper() == QLatin1String("NUMEROPAGINA")) {
    larghezza = campo.Larghezza >= 1 ? campo.Larghezza : 4;
    v = campo.IgnoraNULL && FPagina == 0 ? QString() : QString::number(FPagina);
  } else {
    TDataSet* ds = dsRiga;
    QString nome = campo.Nome;
    if (nome.startsWith(QLatin1Char('%'))) {
      // Header, termination and footer rows have no head dataset: the name
      // is then looked up as written and not found.
      if (dsTesta) {
        ds = dsTesta;
        nome = nome.mid(1);
      }
    }
    if (!ds) Errore(QStringLiteral("Campo '%1' non trovato").arg(campo.Nome));
    TXField* f = ds->FieldByName(nome);
    const TFieldType t = f->DataType();
    v = XIsMemoType(t) ? f->AsString() : f->DisplayText();
    if (Numerico(t)) {
      if (f->IsNull()) {
        v.clear();  // a number of no value prints blank
      } else {
        // Without a numbered format the mask is built from the decimals: 2 gives "#,##0.00".
        const QString maschera =
            campo.Formato >= 1 ? FFormato.GetDisplay(TFormatoNumero(campo.Formato))
                               : QStringLiteral("#,##0.") + QString(std::max(0, campo.Decimali), QLatin1Char('0'));
        v = formatNumberMask(maschera, f->AsFloat());
      }
    }
    if (campo.IgnoraNULL) {
      // 30 December 1899 is day zero of the date type, so a date at or before it counts as no
      // date.
      if (ConDate(t) && (f->IsNull() || f->AsDateTime() <= QDateTime(QDate(1899, 12, 30), QTime(0, 0))))
        v.clear();
      else if (Numerico(t) && !f->IsNull() && f->AsFloat() == 0)
        v.clear();
    }
    larghezza = campo.Larghezza >= 1 ? campo.Larghezza : f->DisplayWidth();
    taglia = t == ftString || t == ftWideString;
    // A width of 8 asks for the short form with a two-digit year, which exactly fills it.
    if (ConDate(t) && !v.isEmpty() && larghezza == 8) {
      const QDateTime quando = f->AsDateTime();
      if (quando.isValid()) v = quando.date().toString(QStringLiteral("dd/MM/yy"));
    }
  }
  // Only string fields are cut. Numbers, dates, memos and the page number turn into asterisks,
  // because a cut number would read as another value: 12345 in 4 characters prints "****".
  if (v.size() > larghezza) return taglia ? v.left(larghezza) : QString(larghezza, QLatin1Char('*'));
  const qsizetype vuoto = larghezza - v.size();
  // Only the left half of the free space is added: "ABC" in 8 characters gets 2 blanks in front
  // and none behind.
  if (campo.Allineamento == QLatin1Char('C')) return QString(vuoto / 2, QLatin1Char(' ')) + v;
  if (campo.Allineamento == QLatin1Char('D')) return QString(vuoto, QLatin1Char(' ')) + v;
  return v;
}

// Scans the template but writes into the copy r, so columns stay those of the template and a "%"
// inside a field's value is never taken for a placeholder. Values overlay the text and do not push
// it: in "%1  X" a value "ABCDE" covers the X as well.
QString TXStampaAghi::FormattaRiga(const QString& riga, const std::array<TXCampi, kAghiMaxCampi>& campi,
                                   TDataSet* dsRiga, TDataSet* dsTesta) const {
  if (riga.isEmpty()) return {};
  // The padding gives values room beyond the end of the template; the blanks left over are
  // stripped at the end.
  QString r = riga.size() < 1000 ? riga.leftJustified(1000) : riga;
  const auto cifra = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
  for (qsizetype i = 0; i < riga.size(); ++i) {
    if (riga.at(i) != QLatin1Char('%') || i + 1 >= riga.size() || !cifra(riga.at(i + 1))) continue;
    qsizetype j = i + 1;
    while (j < riga.size() && cifra(riga.at(j))) ++j;
    const QString cifre = riga.mid(i + 1, j - i - 1);
    bool ok = false;
    const int n = cifre.toInt(&ok);
    if (!ok) continue;
    if (n > kAghiMaxCampi - 1) Errore(kIllegibile.arg(cifre));
    QString v = FormattaCampo(campi[size_t(n)], dsRiga, dsTesta);
    const qsizetype lunghezza = cifre.size() + 1;
    // A value shorter than its placeholder is padded to hide it: "7" in place of "%12" is written
    // as "7" and two blanks.
    if (v.size() < lunghezza) v = v.leftJustified(lunghezza);
    if (i + v.size() > r.size()) r = r.leftJustified(i + v.size());
    r.replace(i, v.size(), v);
    if (r.size() > 9999) r.truncate(9999);
  }
  qsizetype fine = r.size();
  while (fine > 0 && r.at(fine - 1) == QLatin1Char(' ')) --fine;
  r.truncate(fine);
  return r;
}

void TXStampaAghi::StampaIntestazione() {
  // The handler runs before the header's rows are formatted, so data it prepares already shows in
  // them.
  if (OnStampaIntestazione) OnStampaIntestazione(this);
  ControllaStato();
  const TXIntestazione& h = FDStampa->Intestazione;
  for (int i = 0; i < h.NumeroRighe; ++i) ScriviRiga(FormattaRiga(h.Righe[size_t(i)], h.Campi, DSTesta, nullptr));
  // Set rather than added, since the header opens the page.
  FRiga = h.NumeroRighe;
}

// The footer has no field list of its own: its placeholders use the body's fields, read from
// DSRighe at its current row.
void TXStampaAghi::StampaPiedePagina() {
  ControllaStato();
  const TXTipoRiga& p = FDStampa->PieDipagina;
  if (p.NumeroRighe <= 0) return;
  for (int i = 0; i < p.NumeroRighe; ++i)
    ScriviRiga(FormattaRiga(p.Righe[size_t(i)], FDStampa->Corpo.Campi, DSRighe, nullptr));
  FRiga += p.NumeroRighe;
}

// The footer has to be written and counted before SaltoPagina, which fills up to the page length
// and starts the count again.
void TXStampaAghi::NuovaPagina() {
  if (FDStampa->PieDipagina.NumeroRighe > 0) StampaPiedePagina();
  SaltoPagina();
  StampaIntestazione();
}

void TXStampaAghi::StampaRiga(int tipo, TDataSet* dataSet) {
  ControllaStato();
  if (tipo < 0 || tipo > kAghiMaxTipiRiga - 1) Errore(kIllegibile.arg(tipo));
  const TXTipoRiga& k = FDStampa->Corpo.TipiRighe[size_t(tipo)];
  const int n = k.NumeroRighe;
  if (n == 0) return;
  if (FRiga == 0) StampaIntestazione();
  // The rows of one type stay together on a page. With H=10, a body of 49 and FRiga=58, a two-row
  // type gives 2+58-10 = 50, more than 49, so the page changes first.
  if (n + FRiga - FDStampa->Intestazione.NumeroRighe > FDStampa->Corpo.MaxRighe) NuovaPagina();
  TDataSet* ds = dataSet ? dataSet : DSRighe;
  for (int i = 0; i < n; ++i) ScriviRiga(FormattaRiga(k.Righe[size_t(i)], FDStampa->Corpo.Campi, ds, DSTesta));
  FRiga += n;
}

// Prints a long text over as many rows as it needs, wrapped at the width of the body field that
// names it. From the row type only the first template row is used, and only for the column of its
// first "%", which becomes the indent.
void TXStampaAghi::StampaMemo(int tipo, TXField* field) {
  ControllaStato();
  if (tipo < 0 || tipo > kAghiMaxTipiRiga - 1) Errore(kIllegibile.arg(tipo));
  if (!field) return;
  int W = 0;
  bool trovato = false;
  for (const TXCampi& c : FDStampa->Corpo.Campi) {
    if (c.Nome.compare(field->FieldName(), Qt::CaseInsensitive) == 0 ||
        c.Nome.compare(QLatin1Char('%') + field->FieldName(), Qt::CaseInsensitive) == 0) {
      W = c.Larghezza;
      trovato = true;
      break;
    }
  }
  // An explicit width is required, as the text is cut by it; the display width does not step in
  // here as it does in FormattaCampo.
  if (!trovato || W <= 0) return;
  const TXTipoRiga& k = FDStampa->Corpo.TipiRighe[size_t(tipo)];
  const qsizetype percento = k.Righe[0].indexOf(QLatin1Char('%'));
  if (percento <= 0) return;  // no "%", or in column 1
  const QString rientro(percento, QLatin1Char(' '));
  const int H = FDStampa->Intestazione.NumeroRighe;
  if (FRiga == 0) StampaIntestazione();
  if (k.NumeroRighe + FRiga - H > FDStampa->Corpo.MaxRighe) NuovaPagina();

  QString testo = field->AsString();
  const QString rottura = QStringLiteral(" !,-./:;?");
  while (!testo.isEmpty()) {
    QString pezzo = testo.left(W);
    // Characters to take off the text. It stays -1, meaning the length of the piece, except for a
    // split word, whose piece may carry an added blank.
    qsizetype stampati = -1;
    qsizetype a = pezzo.indexOf(QStringLiteral("\r\n"));
    if (a < 0) a = pezzo.indexOf(QLatin1Char('\n'));
    if (a < 0) a = pezzo.indexOf(QLatin1Char('\r'));
    if (a >= 0) {
      pezzo.truncate(a);
    } else if (testo.size() > W && testo.at(W) != QLatin1Char(' ')) {
      while (!pezzo.isEmpty() && !rottura.contains(pezzo.back())) pezzo.chop(1);
      if (pezzo.isEmpty()) {
        // One word longer than the width: split after W - 1 characters with
        // a trailing blank, nothing of it lost; a width of 1 takes one
        // character a row (W - 1 would take none and never finish).
        if (W == 1) {
          pezzo = testo.left(1);
          stampati = 1;
        } else {
          pezzo = testo.left(W - 1);
          stampati = W - 1;
          pezzo += QLatin1Char(' ');
        }
      }
    }
    if (stampati < 0) stampati = pezzo.size();
    ScriviRiga(rientro + pezzo);
    ++FRiga;
    // Tested after each row, so the page turns as soon as the body is full and the next row finds
    // its header already printed.
    if (FRiga - H >= FDStampa->Corpo.MaxRighe) NuovaPagina();
    testo.remove(0, stampati);
    // Takes away one line break only, so "A" and "B" with two breaks between them keep an empty
    // row. This also moves the text forward when the piece was empty.
    if (testo.startsWith(QStringLiteral("\r\n")))
      testo.remove(0, 2);
    else if (testo.startsWith(QLatin1Char('\n')) || testo.startsWith(QLatin1Char('\r')))
      testo.remove(0, 1);
    qsizetype b = 0;
    while (b < testo.size() && testo.at(b) == QLatin1Char(' ')) ++b;
    testo.remove(0, b);
  }
}

void TXStampaAghi::StampaCoda(bool pieDiPagina) {
  ControllaStato();
  const TXTerminazione& t = FDStampa->Terminazione;
  // Blank rows bring the termination to its fixed place: with RigaInizio 60 it starts after 60
  // rows. With 0 it follows the last row directly.
  while (FRiga < t.RigaInizio) {
    ScriviRiga(QString());
    ++FRiga;
  }
  for (int i = 0; i < t.NumeroRighe; ++i) ScriviRiga(FormattaRiga(t.Righe[size_t(i)], t.Campi, DSCoda, nullptr));
  FRiga += t.NumeroRighe;
  if (pieDiPagina) StampaPiedePagina();
}

// Ends the page with blank rows instead of a form feed, so the following page starts at a multiple
// of RighePagina. The header is left to the caller or to the next StampaRiga or StampaMemo.
void TXStampaAghi::SaltoPagina() {
  ControllaStato();
  while (FRiga < FDStampa->RighePagina) {
    ScriviRiga(QString());
    ++FRiga;
  }
  ++FPagina;
  FRiga = 0;
}

// Strikes out the unused rest of the page with a row of asterisks and a diagonal below it.
void TXStampaAghi::StampaBarratura(int dimensione) {
  ControllaStato();
  const int P = FDStampa->RighePagina;
  if (FRiga == P) return;
  ScriviRiga(QString(std::max(0, dimensione), QLatin1Char('*')));
  ++FRiga;
  int s = 0;
  while (FRiga < P - 1) {
    ScriviRiga(QString(s, QLatin1Char(' ')) + QStringLiteral("**"));
    ++FRiga;
    // The diagonal moves two columns a row and then runs straight down near the right edge: for a
    // size of 10 it starts at 0, 2, 4, 6 and stays at 6.
    if (s + 4 < dimensione) s += 2;
  }
}

void TXStampaAghi::SalvaSuFile(const QString& file) const {
  // QSaveFile replaces the target only on commit, so a failed write leaves an existing file as it
  // was.
  QSaveFile f(file);
  const QByteArray dati = FResult.value_or(QByteArray());
  if (!f.open(QIODevice::WriteOnly) || f.write(dati) != dati.size() || !f.commit())
    Errore(QStringLiteral("Impossibile scrivere il file '%1'.").arg(file));
}

void TXStampaAghi::EseguiStampa(TXDestinazione destinazione, const QString& nomeFile, TXEmulazione* emulazione) {
  if (!FInizializzata) Errore(QStringLiteral("Stampa non inizializzata. Impossibile eseguire l'operazione!"));
  // Only the first output after the rows were made saves and closes the buffer; later calls find
  // it closed and reuse the temporary file, for instance to print after a preview.
  if (FResult) {
    if (FFileTMP.isEmpty()) Errore(QStringLiteral("File temporaneo non aperto. Impossibile eseguire l'operazione!"));
    SalvaSuFile(FFileTMP);
    FResult.reset();
  }
  switch (destinazione) {
    case dsStampa:
    case dsStampaDEF:
    case dsAnteprima:
      EseguiStampaAghi(LeggiRigheAghi(FFileTMP), emulazione, FDStampa->RighePagina, destinazione == dsStampaDEF,
                       destinazione == dsAnteprima, FDStampa->FineFont, FDStampa->InizioFont);
      break;
    case dsFile: {
      QByteArray dati;
      for (const QString& riga : LeggiRigheAghi(FFileTMP)) dati += EncodeWindows1252(riga) + "\r\n";
      QSaveFile f(nomeFile);
      if (!f.open(QIODevice::WriteOnly) || f.write(dati) != dati.size() || !f.commit())
        Errore(QStringLiteral("Impossibile scrivere il file '%1'.").arg(nomeFile));
      break;
    }
  }
}
