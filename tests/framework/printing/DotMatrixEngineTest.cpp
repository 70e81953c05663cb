// Dot-matrix documents written from a print descriptor: the descriptor's
// keys, limits and page arithmetic, the placeholder and field formatting
// rules, a whole delivery note against its golden text, the strike-out, the
// engine's state checks, and the print-to component and dialog in
// dot-matrix mode.

#include "framework/controls/KFormati.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/printing/XAntepAghi.h"
#include "framework/printing/XPrintDevices.h"
#include "framework/printing/XRawPrinter.h"
#include "framework/printing/XStampaAghi.h"
#include "framework/printing/XStampaSuDialog.h"
#include "framework/shell/KMessages.h"
#include "framework/data/XQuery.h"
#include "support/CompanyDatabase.h"
#include "support/InsertRow.h"
#include "support/TestBackends.h"
#include "support/TestLoginDatabase.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace tavotest;

namespace {

// Replaces a file of the same name, so loops can reuse one name for all their cases. The file is
// closed when f goes out of scope, which puts the text on disk before the caller reads it.
QString Scrivi(const QTemporaryDir& dir, const QString& nome, const QByteArray& testo) {
  const QString path = dir.filePath(nome);
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(testo);
  return path;
}

// Returns the exception's message, or an empty string when nothing was thrown, so comparing with
// an expected message also fails if the call succeeds. Anything not derived from std::exception
// passes through.
QString Errore(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  }
  return {};
}

// ---------------------------------------------------------------------------
// The descriptor

TEST(DotMatrixDescriptor, KeysDefaultsAndPageArithmetic) {
  QTemporaryDir dir;
  TXDescrittoreStampa d;
  // With only an empty section every value is a default: 72 rows, no header, and the body taking
  // the whole page.
  LeggiDescrittore(Scrivi(dir, "solo.rep", "[Generale]\r\n"), d);
  EXPECT_EQ(d.RighePagina, 72);
  EXPECT_EQ(d.Intestazione.NumeroRighe, 0);
  EXPECT_EQ(d.Corpo.MaxRighe, 72);
  EXPECT_EQ(d.Margine, 0);

  // A 66-row page with 6 header, 3 termination and 2 footer rows.
  struct Case {
    // A 0 in maxRighe or inizio leaves that value to be worked out by the reader.
    const char* nome;
    int maxRighe, inizio;
    int atteso;  // -1: the message
    const char* messaggio;
  };
  // Worked numbers: without a start the body gets 66 - 6 - 3 - 2 = 55 rows. With the termination
  // at row 60 it lies between the 6 header rows and that row: 60 - 6 - 1 = 53. A given 50 is kept.
  // A given 56 needs 56 + 11 = 67 rows, more than the page has, and a given 54 would run into row
  // 60.
  const Case cases[] = {
      {"computed from the page", 0, 0, 55, ""},
      {"computed from the termination's start", 0, 60, 53, ""},
      {"given and fitting", 50, 0, 50, ""},
      {"given past the termination's start", 54, 60, -1, "Parametri 'Numero righe' non validi!"},
      {"given past the page", 56, 0, -1, "Parametri 'Numero righe' non validi!"},
      {"termination past the footer", 0, 62, -1, "Parametri 'Piè di pagina' non validi!"},
      {"no room for the body", 0, 6, -1, "Parametro 'Numero righe corpo' non valido!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nome);
    const QByteArray testo = QStringLiteral(
                                 "[Generale]\r\nRighePagina=66\r\n[Intestazione]\r\nRighe=6\r\n"
                                 "[Corpo]\r\nMaxRighe=%1\r\n[Terminazione]\r\nRighe=3\r\nInizio=%2\r\n"
                                 "[PieDiPagina]\r\nRighe=2\r\n")
                                 .arg(c.maxRighe)
                                 .arg(c.inizio)
                                 .toLatin1();
    const QString file = Scrivi(dir, "pagina.rep", testo);
    if (c.atteso >= 0) {
      // The same d serves the whole loop, so each value a case depends on has to be read or set
      // again and not be left over from the case before.
      LeggiDescrittore(file, d);
      EXPECT_EQ(d.Corpo.MaxRighe, c.atteso);
    } else {
      EXPECT_EQ(Errore([&] { LeggiDescrittore(file, d); }), QString::fromUtf8(c.messaggio));
    }
  }
}

TEST(DotMatrixDescriptor, LimitsAndInvalidParameters) {
  QTemporaryDir dir;
  struct Case {
    const char* testo;
    const char* messaggio;
  };
  // The number in a message is not always the one in the file. Row counts of 101, 120 and 200 are
  // all reported as 100, the first count past the limit, and 66 row kinds are reported as 65.
  // Fields are reported by their own number: 400, 401, 512. The last two cases are refused for the
  // sixth value of a field definition, its format.
  const Case cases[] = {
      {"[Intestazione]\r\nRighe=101\r\n",
       "Troppe righe definite per l'intestazione di stampa (definite 100, massimo 99)."},
      {"[Intestazione.Campi]\r\nIC400=Nome\r\n",
       "Troppi campi definiti per l'intestazione di stampa (definiti 400, massimo 399)."},
      {"[Corpo]\r\nMaxTipiRiga=66\r\n",
       "Troppi tipi di riga definiti per il corpo della stampa (definiti 65, massimo 64)."},
      {"[Corpo]\r\nMaxTipiRiga=3\r\n[Corpo.2]\r\nRighe=120\r\n",
       "Troppe righe definite per il corpo della stampa (definite 100, massimo 99)."},
      {"[Corpo.Campi]\r\nRC512=Nome\r\n",
       "Troppi campi definiti per il corpo della stampa (definiti 512, massimo 399)."},
      {"[Terminazione]\r\nRighe=101\r\n",
       "Troppe righe definite per la terminazione della stampa (definite 100, massimo 99)."},
      {"[Terminazione.Campi]\r\nBC401=Totale\r\n",
       "Troppi campi definiti per la terminazione della stampa (definiti 401, massimo 399)."},
      {"[PieDiPagina]\r\nRighe=200\r\n",
       "Troppe righe definite per il piede di pagina della stampa (definite 100, massimo 99)."},
      {"[Generale]\r\nRighePagina=0\r\n", "Parametro 'Righe pagina' non valido!"},
      {"[Corpo.Campi]\r\nRC1=Prezzo;10;2;D;0;10\r\n", "Parametro di stampa non valido: 10"},
      {"[Corpo.Campi]\r\nRC1=Prezzo;10;2;D;0;-1\r\n", "Parametro di stampa non valido: -1"},
  };
  for (const Case& c : cases) {
    // A new descriptor for each case, so nothing from a read that broke off halfway carries over.
    TXDescrittoreStampa d;
    const QString file = Scrivi(dir, "limiti.rep", c.testo);
    EXPECT_EQ(Errore([&] { LeggiDescrittore(file, d); }), QString::fromUtf8(c.messaggio)) << c.testo;
  }
}

TEST(DotMatrixDescriptor, RowsAndFieldDefinitions) {
  QTemporaryDir dir;
  // The values hold several traps. The leading quote of a row is a marker, and the blanks after it
  // belong to the row. IR05 lies beyond Righe=2 and Corpo.3 beyond MaxTipiRiga=2. RC4 leaves its
  // decimals empty and ends in a "//" note. RC5 has unusable text in every place after the name.
  // RCX has no field number.
  const QByteArray testo =
      "[Generale]\r\nInizioFont=2\r\nFineFont=1\r\nRighePagina=66\r\nMargine=3\r\nLarghezza=80\r\n"
      "[Intestazione]\r\nRighe=2\r\nIR00='Bolla %1\r\nIR01=\r\nIR05='non letta\r\n"
      "[Corpo]\r\nMaxTipiRiga=2\r\n[Corpo.1]\r\nRighe=1\r\nRR00=\"  %4 %5\r\n[Corpo.3]\r\nRighe=1\r\nRR00='oltre\r\n"
      "[Corpo.Campi]\r\n"
      "RC4=Descrizione;20;;C;1;3 // the description\r\n"
      "RC5=Prezzo;x;y;d;z;w\r\n"
      "RCX=Senza numero\r\n";
  TXDescrittoreStampa d;
  LeggiDescrittore(Scrivi(dir, "righe.rep", testo), d);
  EXPECT_EQ(d.InizioFont, 2);
  EXPECT_EQ(d.FineFont, 1);
  EXPECT_EQ(d.Margine, 3);
  EXPECT_EQ(d.Larghezza, 80);
  EXPECT_EQ(d.Intestazione.Righe[0], QStringLiteral("Bolla %1"));  // the first character dropped
  EXPECT_EQ(d.Intestazione.Righe[1], QString());
  EXPECT_EQ(d.Intestazione.Righe[5], QString()) << "only the rows below the count";
  EXPECT_EQ(d.Corpo.TipiRighe[1].Righe[0], QStringLiteral("  %4 %5"));
  EXPECT_EQ(d.Corpo.TipiRighe[3].NumeroRighe, 0) << "only the kinds below MaxTipiRiga";

  struct Atteso {
    int n;
    const char* nome;
    int larghezza, decimali;
    char allineamento;
    bool ignora;
    int formato;
  };
  // RC4 shows the values as read: empty decimals are 0 and the note is not part of the format, 3.
  // RC5 falls back to the defaults: width -1, 0 decimals, 'S' because a small "d" is not accepted,
  // no IgnoraNULL, format 0. RCX lands in slot 0 with its name and the same defaults.
  for (const Atteso& a : {Atteso{4, "Descrizione", 20, 0, 'C', true, 3}, Atteso{5, "Prezzo", -1, 0, 'S', false, 0},
                          Atteso{0, "Senza numero", -1, 0, 'S', false, 0}}) {
    const TXCampi& c = d.Corpo.Campi[size_t(a.n)];
    EXPECT_EQ(c.Nome, QString::fromUtf8(a.nome)) << a.n;
    EXPECT_EQ(c.Larghezza, a.larghezza) << a.n;
    EXPECT_EQ(c.Decimali, a.decimali) << a.n;
    EXPECT_EQ(c.Allineamento, QLatin1Char(a.allineamento)) << a.n;
    EXPECT_EQ(c.IgnoraNULL, a.ignora) << a.n;
    EXPECT_EQ(c.Formato, a.formato) << a.n;
  }
  // A 2,500-character row is kept to 1999 characters.
  TXDescrittoreStampa lunga;
  LeggiDescrittore(Scrivi(dir, "lunga.rep", "[Intestazione]\r\nRighe=1\r\nIR00='" + QByteArray(2500, 'x') + "\r\n"),
                   lunga);
  // A row that is too long is shortened without an error, unlike a row count over the limit, which
  // is refused.
  EXPECT_EQ(lunga.Intestazione.Righe[0].size(), 1999);
}

// ---------------------------------------------------------------------------
// Placeholders and fields

class DotMatrixFields : public ::testing::Test {
 protected:
  // One posted record stays current for all the tests. Colli and Note are not filled, so Colli is
  // null, which the null-number cases rely on.
  void SetUp() override {
    ds.FieldDefs().Add("Cliente", ftWideString, 40);
    ds.FieldDefs().Add("Sigla", ftWideString, 5);
    ds.FieldDefs().Add("Data", ftDate);
    ds.FieldDefs().Add("Importo", ftFloat);
    ds.FieldDefs().Add("Colli", ftInteger);
    ds.FieldDefs().Add("Note", ftWideMemo);
    ds.CreateDataSet();
    ds.Append();
    ds.FieldByName("Cliente")->SetAsString(QStringLiteral("Ferramenta Ros"));  // 14 characters
    ds.FieldByName("Sigla")->SetAsString(QStringLiteral("A"));
    ds.FieldByName("Data")->SetAsDateTime(QDateTime(QDate(2026, 3, 5), QTime()));
    ds.FieldByName("Importo")->SetAsFloat(1234.5L);
    ds.Post();
  }
  // Builds a field definition without a descriptor file. The defaults are left-aligned, no
  // decimals, nulls not ignored and no number mask.
  TXCampi Campo(const char* nome, int larghezza, int decimali = 0, char allineamento = 'S', bool ignora = false,
                int formato = 0) {
    TXCampi c;
    c.Nome = QString::fromUtf8(nome);
    c.Larghezza = larghezza;
    c.Decimali = decimali;
    c.Allineamento = QLatin1Char(allineamento);
    c.IgnoraNULL = ignora;
    c.Formato = formato;
    return c;
  }
  TXCustomClientDataSet ds;
  std::array<TXCampi, kAghiMaxCampi> campi;
};

TEST_F(DotMatrixFields, PlaceholdersOverwriteTheRowFromTheirColumn) {
  TXStampaAghi engine;
  // The slot number is the number written after "%". Slots 3, 12 and 1 are filled so that "%12"
  // also proves that all the digits are read: taken as field 1 followed by "2", it would print
  // Sigla.
  campi[3] = Campo("Cliente", 14);
  campi[12] = Campo("Data", 8);
  campi[1] = Campo("Sigla", 5);
  struct Case {
    const char* riga;
    const char* attesa;
  };
  const Case cases[] = {
      // Field 3 from column 9, field 12 from column 20: the name covers "Data "
      // and its end is overwritten by the date.
      {"Cliente %3    Data %12", "Cliente Ferramenta 05/03/26"},
      {"%1 fine", "A  fine"},      // a one-character value: the value and a blank
      {"100% %x %", "100% %x %"},  // a "%" without a digit stays
      {"", ""},
      {"%1       ", "A"},  // blanks at the end go
  };
  for (const Case& c : cases)
    EXPECT_EQ(engine.FormattaRiga(QString::fromUtf8(c.riga), campi, &ds, nullptr), QString::fromUtf8(c.attesa))
        << c.riga;

  // Field 400 and a field of no definition.
  EXPECT_EQ(Errore([&] { engine.FormattaRiga(QStringLiteral("%400"), campi, &ds, nullptr); }),
            QStringLiteral("Parametro di stampa non valido: 400"));
  // Slot 7 has no definition. The number itself is in range, so the refusal comes from the field
  // look-up, not from the range check that stops 400.
  EXPECT_TRUE(Errore([&] { engine.FormattaRiga(QStringLiteral("%7"), campi, &ds, nullptr); }).contains(u"non trovato"));
  // A head field in a row that has no head dataset.
  campi[2] = Campo("%Cliente", 10);
  EXPECT_TRUE(Errore([&] {
                engine.FormattaRiga(QStringLiteral("%2"), campi, &ds, nullptr);
              }).contains(QStringLiteral("Campo '%Cliente' non trovato")));
  // With a head dataset the same field works even though the rows dataset is null. The 14
  // characters are cut to the width of 10, giving "Ferramenta".
  EXPECT_EQ(engine.FormattaRiga(QStringLiteral("%2"), campi, nullptr, &ds), QStringLiteral("Ferramenta"));
}

TEST_F(DotMatrixFields, ValuesFormattedAndFitted) {
  FormatiApplicazione().SetDisplay(fnPrezzoIT, QStringLiteral("#,##0.000"));
  TXStampaAghi engine;
  // The application's formats are reset after the engine is built, yet the mask case below still
  // prints with three decimals: the engine must have taken its own formats when it was
  // constructed. The reset also keeps the mask from reaching later tests.
  FormatiApplicazione() = TKFormati();
  struct Case {
    const char* nome;
    TXCampi campo;
    const char* atteso;
  };
  // Rules to read off the table: 1234.5 without decimals rounds up to 1.235. A number wider than
  // its field becomes asterisks over the full width, since a cut number would be misleading, while
  // a string is simply cut. Centring adds blanks on the left only. A date has a two-digit year at
  // width 8. The page number needs no dataset field, matches in any case and is 4 wide even for
  // width 0.
  const Case cases[] = {
      {"two decimals, right", Campo("Importo", 10, 2, 'D'), "  1.234,50"},
      {"no decimals", Campo("Importo", 6, 0, 'D'), " 1.235"},
      {"a mask of the number formats", Campo("Importo", 10, 0, 'S', false, int(fnPrezzoIT)), "1.234,500"},
      {"too wide: asterisks", Campo("Importo", 4, 2, 'D'), "****"},
      {"centred", Campo("Sigla", 5, 0, 'C'), "  A"},
      {"a string is cut", Campo("Cliente", 6), "Ferram"},
      {"date of width 8", Campo("Data", 8), "05/03/26"},
      {"date of another width", Campo("Data", 10), "05/03/2026"},
      {"null number: blank", Campo("Colli", 4, 0, 'D'), "    "},
      {"zero with IgnoraNULL: blank", Campo("Colli", 4, 0, 'D', true), "    "},
      {"page number", Campo("numeropagina", 0, 0, 'D'), "   1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(engine.FormattaCampo(c.campo, &ds, nullptr), QString::fromUtf8(c.atteso)) << c.nome;

  // Until here Colli was null. Now it holds a real 0, which prints as "0" normally and as blanks
  // under IgnoraNULL, so that flag hides zeros as well as nulls.
  ds.Edit();
  ds.FieldByName("Colli")->SetAsInteger(0);
  ds.FieldByName("Data")->Clear();
  ds.Post();
  EXPECT_EQ(engine.FormattaCampo(Campo("Colli", 3, 0, 'D'), &ds, nullptr), QStringLiteral("  0"));
  EXPECT_EQ(engine.FormattaCampo(Campo("Colli", 3, 0, 'D', true), &ds, nullptr), QStringLiteral("   "));
  // A null date under IgnoraNULL gives an empty string, not eight blanks as a number of that width
  // would.
  EXPECT_EQ(engine.FormattaCampo(Campo("Data", 8, 0, 'S', true), &ds, nullptr), QString());
}

// ---------------------------------------------------------------------------
// The engine

// The delivery note: a head, rows and a termination record.
struct Bolla {
  // Fills the three datasets and writes the descriptor. The data is chosen to reach the edge cases
  // of the layout, and the golden text depends on it, so a change here means a change there.
  Bolla() {
    testa.FieldDefs().Add("Numero", ftInteger);
    testa.FieldDefs().Add("DataDocumento", ftDateTime);
    testa.FieldDefs().Add("RagioneSociale", ftWideString, 40);
    testa.FieldDefs().Add("Note", ftWideMemo);
    testa.CreateDataSet();
    testa.Append();
    testa.FieldByName("Numero")->SetAsInteger(15);
    testa.FieldByName("DataDocumento")->SetAsDateTime(QDateTime(QDate(2026, 12, 18), QTime()));
    testa.FieldByName("RagioneSociale")->SetAsString(QStringLiteral("Ferramenta Città S.r.l."));
    // The memo goes through a field 20 wide. The last word of its first line has 27 characters
    // with the full stop, so wrapping at blanks is not enough and the word must be split; the line
    // break then forces a new row for the rest.
    testa.FieldByName("Note")->SetAsString(
        QStringLiteral("Consegna al piano terra, citofonare Precipitevolissimevolmente.\r\nGrazie"));
    testa.Post();

    righe.FieldDefs().Add("Codice", ftWideString, 10);
    righe.FieldDefs().Add("Descrizione", ftWideString, 40);
    righe.FieldDefs().Add("Quantita", ftFloat);
    righe.FieldDefs().Add("Prezzo", ftFloat);
    righe.CreateDataSet();
    struct Riga {
      const char* codice;
      const char* descrizione;
      double quantita, prezzo;
    };
    // The second row has quantity 0, which RC3 prints blank because its fifth value, IgnoraNULL,
    // is 1. The third price would be "123.456.789,00", 14 characters in a field of 10, so it
    // becomes asterisks.
    for (const Riga& r : {Riga{"VITI4", "Viti autofilettanti 4 mm, scatola da 100", 2, 1234.5},
                          Riga{"TASS8", "Tasselli 8 mm", 0, 3.2}, Riga{"MART", "Martello perforatore", 1, 123456789}}) {
      righe.Append();
      righe.FieldByName("Codice")->SetAsString(QString::fromUtf8(r.codice));
      righe.FieldByName("Descrizione")->SetAsString(QString::fromUtf8(r.descrizione));
      righe.FieldByName("Quantita")->SetAsFloat(r.quantita);
      righe.FieldByName("Prezzo")->SetAsFloat(r.prezzo);
      righe.Post();
    }
    coda.FieldDefs().Add("Totale", ftFloat);
    coda.FieldDefs().Add("DataConsegna", ftDate);
    coda.CreateDataSet();
    coda.Append();
    // A fixed value, not calculated from the rows. Printed as "123.459.261,20" it has 14
    // characters, exactly the width of BC1. DataConsegna stays null and its field ignores nulls.
    coda.FieldByName("Totale")->SetAsFloat(123459261.2L);
    coda.Post();

    // On a page of 20 rows the body gets only 8, which pushes this document onto a second page.
    // RC5 is named "%Note" because the memo belongs to the head. The footer has no field section
    // of its own: the "%9" in its last row is defined only as RC9 among the body's fields.
    rep = Scrivi(dir, "Bolla.rep",
                 "[Generale]\r\nRighePagina=20\r\nMargine=2\r\nInizioFont=2\r\nFineFont=1\r\n"
                 "[Intestazione]\r\nRighe=3\r\n"
                 "IR00='BOLLA N. %1    DEL %2\r\n"
                 "IR01='Cliente: %3\r\n"
                 "IR02='\r\n"
                 "[Intestazione.Campi]\r\n"
                 "IC1=Numero;4;0;D;0;0\r\n"
                 "IC2=DataDocumento;8;0;S;0;0\r\n"
                 "IC3=RagioneSociale;30;0;S;0;0 // the customer\r\n"
                 "[Corpo]\r\nMaxRighe=8\r\nMaxTipiRiga=2\r\n"
                 "[Corpo.0]\r\nRighe=1\r\nRR00='%1     %2                   %3     %4\r\n"
                 "[Corpo.1]\r\nRighe=1\r\nRR00='    %5\r\n"
                 "[Corpo.Campi]\r\n"
                 "RC1=Codice;6;0;S;0;0\r\n"
                 "RC2=Descrizione;20;0;S;0;0\r\n"
                 "RC3=Quantita;6;2;D;1;0\r\n"
                 "RC4=Prezzo;10;2;D;0;0\r\n"
                 "RC5=%Note;20;0;S;0;0\r\n"
                 "RC9=NUMEROPAGINA;3;0;D;0;0\r\n"
                 "[Terminazione]\r\nRighe=2\r\nInizio=14\r\n"
                 "BR00='Totale: %1\r\n"
                 "BR01='Consegna: %2\r\n"
                 "[Terminazione.Campi]\r\n"
                 "BC1=Totale;14;2;D;0;0\r\n"
                 "BC2=DataConsegna;8;0;S;1;0\r\n"
                 "[PieDiPagina]\r\nRighe=2\r\n"
                 "PP00='\r\n"
                 "PP01='Pagina %9\r\n");
  }
  // Writes the document as the report module's handler does.
  void Documento(TXStampaAghi& e) {
    // The datasets must be assigned before the first row is printed: the header goes out together
    // with that row and already needs the head record.
    e.DSTesta = &testa;
    e.DSRighe = &righe;
    e.DSCoda = &coda;
    // StampaRiga prints the current record of DSRighe, so the loop does the moving. The order of
    // rows, memo and termination is the order on paper.
    for (righe.First(); !righe.Eof(); righe.Next()) e.StampaRiga(0);
    e.StampaMemo(1, testa.FieldByName("Note"));
    e.StampaCoda(true);
  }
  static QByteArray Golden() {
    QFile f(SourceDir() + QStringLiteral("/tests/framework/printing/data/bolla-aghi.txt"));
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value. If
    // the file cannot be opened, the test is already marked as failed and the comparison runs
    // against an empty text.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
    return f.readAll();
  }

  QTemporaryDir dir;
  QString rep;
  TXCustomClientDataSet testa, righe, coda;
};

class DotMatrixDocument : public ::testing::Test {
 protected:
  Bolla doc;
  // The references bind to members of doc, so doc has to stay declared before them.
  QTemporaryDir& dir = doc.dir;
  QString& rep = doc.rep;
  TXCustomClientDataSet& righe = doc.righe;
  TXCustomClientDataSet& testa = doc.testa;
};

TEST_F(DotMatrixDocument, TheDeliveryNoteToATextFile) {
  TXStampaAghi e;
  int intestazioni = 0;
  // Called once for each page's header, with the engine itself as argument; two calls therefore
  // mean that the page change printed the header again.
  e.OnStampaIntestazione = [&](TXStampaAghi* s) {
    EXPECT_EQ(s, &e);
    ++intestazioni;
  };
  // Setting the descriptor starts the run. Without it EseguiStampa refuses to work, as the state
  // test shows.
  e.SetDescrittore(rep);
  doc.Documento(e);
  EXPECT_EQ(e.Pagina(), 2);
  EXPECT_EQ(intestazioni, 2) << "the header again on page 2";
  const QString out = dir.filePath(QStringLiteral("bolla.txt"));
  e.EseguiStampa(dsFile, out, nullptr);
  QFile f(out);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray scritto = f.readAll();
  EXPECT_EQ(scritto, Bolla::Golden()) << scritto.constData();

  // The temporary file: private to the user, gone with the engine.
  const QString tmp = e.FileTemporaneo();
  EXPECT_TRUE(QFileInfo(tmp).fileName().startsWith(QStringLiteral("ksa")));
  // Masks out the group and other read bits, both of which must be clear; the owner's bits are not
  // checked.
  EXPECT_EQ(QFileInfo(tmp).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
  // A second engine without any descriptor shows that the file's life is tied to the engine object
  // and not to a print run: it is there before anything is printed and gone after reset().
  auto altro = std::make_unique<TXStampaAghi>();
  const QString suo = altro->FileTemporaneo();
  EXPECT_TRUE(QFile::exists(suo));
  altro.reset();
  EXPECT_FALSE(QFile::exists(suo));
}

TEST_F(DotMatrixDocument, StateChecksAndDescriptors) {
  TXStampaAghi e;
  // No descriptor has been set yet, so there is no run to deliver.
  EXPECT_EQ(Errore([&] { e.EseguiStampa(dsFile, dir.filePath("x.txt"), nullptr); }),
            QStringLiteral("Stampa non inizializzata. Impossibile eseguire l'operazione!"));
  const QString manca = dir.filePath(QStringLiteral("manca.rep"));
  EXPECT_EQ(Errore([&] { e.SetDescrittore(manca); }),
            QStringLiteral("Descrittore di stampa: '%1' non trovato!").arg(manca));
  e.SetDescrittore(rep);
  e.DSTesta = &testa;
  e.DSRighe = &righe;
  e.StampaRiga(1);  // a kind with rows but no memo: one row
  e.EseguiStampa(dsFile, dir.filePath("x.txt"), nullptr);
  // Delivery closes the temporary file, which ends the run: more rows can be written only after
  // another SetDescrittore.
  EXPECT_EQ(Errore([&] { e.StampaRiga(0); }),
            QStringLiteral("File temporaneo non aperto. Impossibile eseguire l'operazione!"));
  // Kind 65 is out of range, but the open file is checked first, so the message is the same. Once
  // a run is open, the same call further down reports the parameter instead.
  EXPECT_EQ(Errore([&] { e.StampaRiga(65); }),
            QStringLiteral("File temporaneo non aperto. Impossibile eseguire l'operazione!"));

  // A kind with no rows writes nothing, not even the header.
  e.SetDescrittore(rep);
  e.StampaRiga(5);
  EXPECT_TRUE(e.Testo().isEmpty());
  EXPECT_EQ(Errore([&] { e.StampaRiga(65); }), QStringLiteral("Parametro di stampa non valido: 65"));

  // Another descriptor in the middle of the run keeps the text and the page.
  e.StampaRiga(0);
  const QByteArray prima = e.Testo();
  const QString altro = Scrivi(dir, "Altro.rep", "[Generale]\r\nRighePagina=30\r\n");
  e.CambiaDescrittore(altro);
  EXPECT_EQ(e.Testo(), prima);
  EXPECT_EQ(e.DStampa().RighePagina, 30);
  EXPECT_EQ(e.Pagina(), 1);
  // CambiaDescrittore checks for the file just as SetDescrittore does and fails with the same
  // message.
  EXPECT_EQ(Errore([&] { e.CambiaDescrittore(manca); }),
            QStringLiteral("Descrittore di stampa: '%1' non trovato!").arg(manca));
}

// A word longer than a memo's width: split after width - 1 characters with a
// blank; at width 1 one character a row (the split must end).
TEST_F(DotMatrixDocument, AMemoWordLongerThanItsWidth) {
  struct Case {
    int width;
    const char* text;
    const char* printed;
  };
  // The row is one blank and then the memo field. At width 3, "abcde" gives "ab" plus a blank and
  // then "cde", which fits whole. At width 1, taking width - 1 characters would mean taking none
  // and going on without end, so one character is taken.
  for (const Case& c :
       {Case{1, "ab", " a\r\n b\r\n"}, Case{1, "a b", " a\r\n b\r\n"}, Case{3, "abcde", " ab \r\n cde\r\n"}}) {
    // The descriptor has no header, so Testo() holds nothing but the memo's rows.
    const QString stretta = Scrivi(dir, "Stretta.rep",
                                   "[Corpo]\r\nMaxRighe=20\r\nMaxTipiRiga=1\r\n[Corpo.0]\r\nRighe=1\r\n"
                                   "RR00=' %1\r\n[Corpo.Campi]\r\nRC1=%Note;" +
                                       QByteArray::number(c.width) + ";0;S;0;0\r\n");
    testa.Edit();
    testa.FieldByName("Note")->SetAsString(QString::fromUtf8(c.text));
    testa.Post();
    TXStampaAghi e;
    e.SetDescrittore(stretta);
    // Only the head dataset is needed: the field is "%Note", which is looked up there, and no rows
    // dataset is assigned.
    e.DSTesta = &testa;
    e.StampaMemo(0, testa.FieldByName("Note"));
    EXPECT_EQ(e.Testo().toStdString(), c.printed) << c.width << " " << c.text;
  }
}

TEST_F(DotMatrixDocument, StrikeOutTheRestOfThePage) {
  // Kind 0 has 60 rows without any text, a quick way to bring the engine to row 60 of a 72-row
  // page.
  const QString rep72 = Scrivi(dir, "Barra.rep",
                               "[Generale]\r\nRighePagina=72\r\n[Corpo]\r\nMaxTipiRiga=1\r\n"
                               "[Corpo.0]\r\nRighe=60\r\n");
  TXStampaAghi e;
  e.SetDescrittore(rep72);
  e.DSRighe = &righe;
  e.StampaRiga(0);
  ASSERT_EQ(e.Riga(), 60);
  e.StampaBarratura(10);
  // From row 60 the strike-out writes 11 rows, one full bar and ten slanted ones, and stops at 71,
  // leaving the page's last row free.
  EXPECT_EQ(e.Riga(), 71);
  QStringList righeScritte = QString::fromLatin1(e.Testo()).split(QStringLiteral("\r\n"));
  // The text ends with a line break, so the split yields one empty piece too many.
  righeScritte.removeLast();
  ASSERT_EQ(righeScritte.size(), 71);
  QStringList attese{QStringLiteral("**********")};
  // The pair of asterisks moves two columns to the right per row until column offset 6 and then
  // runs straight down for the remaining rows.
  for (int s : {0, 2, 4, 6, 6, 6, 6, 6, 6, 6}) attese << QString(s, u' ') + QStringLiteral("**");
  EXPECT_EQ(righeScritte.mid(60), attese);
  // The page is completed before it is left: one more line break brings the 71 written rows to the
  // full 72, and the count starts again at 0 on page 2.
  e.SaltoPagina();
  EXPECT_EQ(e.Pagina(), 2);
  EXPECT_EQ(e.Riga(), 0);
  EXPECT_EQ(e.Testo().count("\r\n"), 72);
}

// ---------------------------------------------------------------------------
// The print-to component and dialog in dot-matrix mode

class DotMatrixPrintTo : public DatabaseTest {
 protected:
  void SetUp() override {
    SetUpFromTemplate(LoginTemplate());
    // Without a database for this backend nothing below is set up. The tests skip on the same
    // condition, and TearDown sees it from the empty login.
    if (!db) return;
    login = ConnectLoginDatabase(*db);
    login->ExecSQL(
        QStringLiteral("INSERT INTO ExportDevices (IdExportDevices, AcrobatLibrary, ExcelLibrary, "
                       "WordLibrary, HTMLLibrary, TextLibrary) VALUES (0, 'E', 'E', 'W', 'E', 'E')"));
    CreaPrintDevices(login.get());
    messages = std::make_shared<TRecordingMessagePresenter>();
    previous_ = SetMessagePresenter(messages);
    // The state is shared, not owned by a printer: the factory builds a new printer object when
    // asked, and the jobs it received can still be read here after it is gone.
    stato = std::make_shared<TXRawPrinterFile::Stato>();
    savedFactory_ = RawPrinterFactory();
    // The capture named s is the shared state and hides the member s, the print-to component,
    // inside the lambda.
    RawPrinterFactory() = [s = stato] { return std::make_unique<TXRawPrinterFile>(s); };
    savedDialogs_ = AntepAghiDialogs();
    SetStampanteAghiCorrente(QStringLiteral("Aghi1"));
    s.Aghi = true;
    s.StampaAghi = &engine;
    s.XDEFFiles.Aghi = doc.rep;
    // The codes are given as hexadecimal text and reach the printer as bytes: "1B4D" is expected
    // in the job as ESC and "M".
    s.Emulazione.Set12CPI = QStringLiteral("1B4D");
    s.Emulazione.Set10CPI = QStringLiteral("1B50");
    s.Emulazione.Reset = QStringLiteral("1B40");
    // The component calls this handler to have the document written, so tests that run it do not
    // call Documento themselves. Removing the handler is the error case at the end of the dialog
    // test.
    engine.StampaDocumento = [this](TXStampaAghi* e) { doc.Documento(*e); };
  }
  void TearDown() override {
    // Restores the globals only if SetUp got far enough to save them; otherwise the empty saved
    // values would overwrite the real factory and dialogs. The print devices were created on the
    // login connection, so they are released before it is closed.
    if (login) {
      LiberaPrintDevices();
      SetMessagePresenter(previous_);
      RawPrinterFactory() = savedFactory_;
      AntepAghiDialogs() = savedDialogs_;
      SetStampanteAghiCorrente(QString());
    }
    login.reset();
    DatabaseTest::TearDown();
  }
  // Uses isHidden() and not isVisible(): the dialog is not shown in these tests, and children of a
  // window that is not shown count as not visible even when nobody has hidden them.
  static QStringList Visibili(TfXStampaSu& dlg) {
    QStringList out;
    for (const TXPulsanteStampaSu& p : PulsantiStampaSu())
      if (!dlg.Pulsante(p.tag)->isHidden()) out << QString::fromUtf8(p.caption);
    return out;
  }
  // The document's text as the preview shows its pages.
  QStringList Pagine(TfXAntepAghi& f) {
    QStringList out;
    // Page numbers start at 1. The loop sets the form's own counter and redraws, so the form is
    // left one past its last page.
    for (f.Pagina = 1; f.Pagina <= f.TotalePagine; ++f.Pagina) {
      f.MostraPagina();
      out << f.reAnteprima->toPlainText();
    }
    return out;
  }

  Bolla doc;
  std::unique_ptr<TXDatabase> login;
  std::shared_ptr<TRecordingMessagePresenter> messages;
  std::shared_ptr<IMessagePresenter> previous_;
  std::shared_ptr<TXRawPrinterFile::Stato> stato;
  std::function<std::unique_ptr<IXRawPrinter>()> savedFactory_;
  TXAntepAghiDialogs savedDialogs_;
  TXStampaAghi engine;
  TXStampaSu s;
};

TEST_P(DotMatrixPrintTo, TheDialogOffersTheDotMatrixKindsAndDelivers) {
  if (!db) GTEST_SKIP();
  {
    TfXStampaSu dlg(s);
    dlg.PreparaDialogo(false);
    EXPECT_EQ(Visibili(dlg), (QStringList{"Anteprima", "Stampa", "Stampa...", "File di testo"}));
  }

  // "Anteprima": the preview with the document's pages.
  QStringList pagine;
  // Stands in for running the preview: it collects the pages and closes at once. The form is
  // usable only during this call, so the texts are copied out.
  AntepAghiDialogs().Run = [&](TfXAntepAghi& f) {
    pagine = Pagine(f);
    return int(QDialog::Rejected);
  };
  {
    // Setting the descriptor begins a fresh text, so what one block of this test has written does
    // not carry over into the next.
    engine.SetDescrittore(doc.rep);
    TfXStampaSu dlg(s);
    dlg.PreparaDialogo(true);
    QTest::mouseClick(dlg.btOkey, Qt::LeftButton);
    // Closing the preview with Rejected does not count as a failure: the print-to dialog itself
    // still ends as accepted.
    EXPECT_EQ(dlg.result(), QDialog::Accepted) << messages->Shown().size();
  }
  // ASSERT, because the lines below index both pages.
  ASSERT_EQ(pagine.size(), 2);
  EXPECT_TRUE(pagine[0].contains(QStringLiteral("Cliente: Ferramenta Città S.r.l.")));
  // The number field is right-aligned in 4 places, hence the extra blanks before 15. That the line
  // appears on the second page shows the header being repeated.
  EXPECT_TRUE(pagine[1].contains(QStringLiteral("BOLLA N.   15  DEL 18/12/26")));

  // "Stampa": the same text with the emulation's codes to the printer.
  {
    engine.SetDescrittore(doc.rep);
    TfXStampaSu dlg(s);
    dlg.PreparaDialogo(false);
    QTest::mouseClick(dlg.Pulsante(2), Qt::LeftButton);
    QTest::mouseClick(dlg.btOkey, Qt::LeftButton);
  }
  // Guards the call to first() below, and shows that the earlier preview sent nothing to the
  // printer.
  ASSERT_EQ(stato->Lavori.size(), 1);
  QByteArray atteso = Bolla::Golden();
  // Start pitch 12 cpi before the first line; the preview's padding to two
  // whole pages (40 rows) carries the reset and the 10 cpi end pitch.
  atteso.prepend("\x1bM");
  atteso += "\r\n\x1b@\x1bP\r\n";
  EXPECT_EQ(stato->Lavori.first().dati, atteso);
  EXPECT_EQ(stato->Lavori.first().nome, QStringLiteral("ZT4Document"));

  // "File di testo": the golden text.
  {
    engine.SetDescrittore(doc.rep);
    TfXStampaSu dlg(s);
    dlg.PreparaDialogo(false);
    QTest::mouseClick(dlg.btnEsporta, Qt::LeftButton);
    QTest::mouseClick(dlg.Pulsante(10), Qt::LeftButton);
    const QString file = doc.dir.filePath(QStringLiteral("bolla.txt"));
    dlg.edFile->setText(file);
    dlg.ckVisualizza->setChecked(false);
    QTest::mouseClick(dlg.btOkey, Qt::LeftButton);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), Bolla::Golden());
  }

  // Without the document's handler.
  engine.StampaDocumento = nullptr;
  {
    engine.SetDescrittore(doc.rep);
    TfXStampaSu dlg(s);
    dlg.PreparaDialogo(false);
    QTest::mouseClick(dlg.btOkey, Qt::LeftButton);
    // The missing handler is reported through the message presenter, and the dialog does not end
    // as accepted, so a caller can tell that nothing was delivered.
    EXPECT_NE(dlg.result(), QDialog::Accepted);
  }
  EXPECT_EQ(messages->Shown().back().text, QStringLiteral("Evento CallBack 'StampaDocumento' non implementato!"));
}

TEST_P(DotMatrixPrintTo, TheComponentChecksAndRunsAtOnce) {
  if (!db) GTEST_SKIP();
  // An empty component shows the order of the checks: the engine is asked for first and the
  // descriptor only once an engine is there.
  TXStampaSu vuoto;
  vuoto.Aghi = true;
  EXPECT_EQ(Errore([&] { vuoto.Esegui(false, false); }), QStringLiteral("Oggetto StampaAghi non assegnato!"));
  vuoto.StampaAghi = &engine;
  EXPECT_EQ(Errore([&] { vuoto.Esegui(false, false); }),
            QStringLiteral("Descrittore per stampa ad Aghi non assegnato!"));

  // Printing at once from the printer association: no dialog, no preview.
  AntepAghiDialogs().Run = [](TfXAntepAghi&) -> int {
    ADD_FAILURE() << "no preview";
    return 0;
  };
  s.StampaDiretta = true;
  s.Esegui(false, false);
  EXPECT_EQ(stato->Lavori.size(), 1);
  EXPECT_TRUE(s.StampaDiretta);

  // The preview wins over the association, which comes back afterwards.
  int anteprime = 0;
  AntepAghiDialogs().Run = [&](TfXAntepAghi&) {
    ++anteprime;
    return int(QDialog::Rejected);
  };
  // The flag is still set from the direct print above. Asking for the preview overrides it for
  // this call only: the job count stays at 1 and the flag is true again at the end.
  s.Esegui(true, false);
  EXPECT_EQ(anteprime, 1);
  EXPECT_EQ(stato->Lavori.size(), 1);
  EXPECT_TRUE(s.StampaDiretta);

  // Custom buttons: kept, with their names.
  TXButton vuotoB;
  EXPECT_EQ(vuotoB.DisplayName(), QStringLiteral("(Non assegnato)"));
  TXSSCustomButton b;
  b.setObjectName(QStringLiteral("btEtichette"));
  TXButton conB{&b};
  EXPECT_EQ(conB.DisplayName(), QStringLiteral("btEtichette"));
  b.Caption = QStringLiteral("Etichette");
  EXPECT_EQ(conB.DisplayName(), QStringLiteral("Etichette"));
}

TAVO_INSTANTIATE_BACKENDS(DotMatrixPrintTo);

// ---------------------------------------------------------------------------
// A delivery note of the DEMO company, read through queries

class DotMatrixDemoNote : public CompanyDatabaseTest {
 protected:
  void Insert(const QString& table, const std::vector<std::pair<QString, QVariant>>& values) {
    InsertRow(*company, table, values);
  }
};

TEST_P(DotMatrixDemoNote, TheNoteOfADemoCustomer) {
  if (!company) GTEST_SKIP();
  // The head's key, 900, ties the rows to this note and is the filter in all three queries. The
  // customer's name is not inserted here: it comes from the Clienti table through the join.
  Insert("BolleCliTeste", {{"KBolleCliT", 900},
                           {"IdClienteTp", "CL"},
                           {"IdCliente", "C0001"},
                           {"Anno", 2026},
                           {"Serie", 1},
                           {"Numero", 15},
                           {"DataDocumento", QDateTime(QDate(2026, 12, 18), QTime())},
                           {"IdDivisa", "EUR"}});
  struct Riga {
    const char* codice;
    const char* descrizione;
    double quantita, prezzo;
  };
  // Numbers the rows 1 to 3. It gives them their keys, 901 to 903, and the sort order that keeps
  // the printed lines in a fixed sequence.
  int ordine = 0;
  for (const Riga& r : {Riga{"VITI4", "Viti autofilettanti 4 mm, scatola da 100", 2, 1234.5},
                        Riga{"TASS8", "Tasselli 8 mm", 0, 3.2}, Riga{"MART", "Martello perforatore", 1, 123456789}}) {
    ++ordine;
    Insert("BolleCliRighe", {{"KBolleCliR", 900 + ordine},
                             {"KBolleCliT", 900},
                             {"NumOrdine", ordine},
                             {"TipoRigo", 1},
                             {"IdProdotto", r.codice},
                             {"Descrizione", r.descrizione},
                             {"IdUm", "NR"},
                             {"Quantita", r.quantita},
                             {"Prezzo", r.prezzo}});
  }
  TXQuery testa, righe, coda;
  for (TXQuery* q : {&testa, &righe, &coda}) q->SetDatabase(company.get());
  testa.SetSQLText(
      "SELECT t.Numero, t.DataDocumento, c.RagioneSociale FROM BolleCliTeste t "
      "JOIN Clienti c ON c.IdConto = t.IdCliente WHERE t.KBolleCliT = 900");
  // The alias matters: the descriptor looks fields up by name, and its first column is called
  // Codice.
  righe.SetSQLText(
      "SELECT IdProdotto AS Codice, Descrizione, Quantita, Prezzo FROM BolleCliRighe "
      "WHERE KBolleCliT = 900 ORDER BY NumOrdine");
  // Calculated by the database: 2 × 1234.5 + 0 × 3.2 + 1 × 123456789 = 123459258, printed as
  // "123.459.258,00".
  coda.SetSQLText("SELECT SUM(Quantita * Prezzo) AS Totale FROM BolleCliRighe WHERE KBolleCliT = 900");
  for (TXQuery* q : {&testa, &righe, &coda}) q->Open();

  QTemporaryDir dir;
  // MaxRighe is not given, so the body is computed: 12 - 2 header - 1 termination = 9 rows. The
  // three rows fit on one page and the header appears once.
  const QString rep = Scrivi(dir, "Bolla.rep",
                             "[Generale]\r\nRighePagina=12\r\nMargine=1\r\n"
                             "[Intestazione]\r\nRighe=2\r\nIR00='BOLLA N. %1    DEL %2\r\nIR01='Cliente: %3\r\n"
                             "[Intestazione.Campi]\r\nIC1=Numero;4;0;D;0;0\r\nIC2=DataDocumento;8;0;S;0;0\r\n"
                             "IC3=RagioneSociale;40;0;S;0;0\r\n"
                             "[Corpo]\r\nMaxTipiRiga=1\r\n[Corpo.0]\r\nRighe=1\r\n"
                             "RR00='%1     %2                   %3     %4\r\n"
                             "[Corpo.Campi]\r\nRC1=Codice;6;0;S;0;0\r\nRC2=Descrizione;20;0;S;0;0\r\n"
                             "RC3=Quantita;6;2;D;1;0\r\nRC4=Prezzo;10;2;D;0;0\r\n"
                             "[Terminazione]\r\nRighe=1\r\nBR00='Totale: %1\r\n"
                             "[Terminazione.Campi]\r\nBC1=Totale;14;2;D;0;0\r\n");
  TXStampaAghi e;
  e.SetDescrittore(rep);
  e.DSTesta = &testa;
  e.DSRighe = &righe;
  e.DSCoda = &coda;
  for (righe.First(); !righe.Eof(); righe.Next()) e.StampaRiga(0);
  e.StampaCoda(false);
  const QString out = dir.filePath(QStringLiteral("bolla.txt"));
  e.EseguiStampa(dsFile, out, nullptr);
  QFile f(out);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Each line starts with the one-column margin. The description begins in column 8 of the row and
  // is cut at 20 characters. The zero quantity is blank, and the last price does not fit its 10
  // places, so it turns into ten asterisks. The empty last piece comes from the line break that
  // ends the text.
  EXPECT_EQ(
      QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n")),
      (QStringList{" BOLLA N.   15  DEL 18/12/26", " Cliente: Officine Meccaniche Rinaldi S.p.A.",
                   " VITI4  Viti autofilettanti    2,00   1.234,50", " TASS8  Tasselli 8 mm                     3,20",
                   " MART   Martello perforatore   1,00 **********", " Totale: 123.459.258,00", ""}));
}

TAVO_INSTANTIATE_BACKENDS(DotMatrixDemoNote);

}  // namespace
