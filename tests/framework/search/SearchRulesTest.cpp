// The search descriptor texts and the dialog's rules, without a window or a
// database: column definitions, the SELECT list, the SQL text per server,
// column moves, positions and sizes, the file encodings, the custom searches.
#include "framework/data/XAnsi.h"
#include "framework/data/XDialect.h"
#include "framework/data/XErrors.h"
#include "framework/search/KRicercaRules.h"
#include "framework/search/XCustomZoom.h"
#include "framework/search/XZoomConfig.h"
#include "framework/search/XZoomDescrittore.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A definition reads caption, width, visible, descending. Both 1 and -1 switch a flag on. The
// percentage enlarges the width but does not shrink it: 120 at 125 gives 150, at 90 it stays 120.
// A width of -1 means none was given or it was not a number. With a single semicolon the second
// field counts as the visible flag, so "Cliente;0" hides the column and "Cliente;5" shows it, both
// with width -1. Without a semicolon the caption is empty, and without a line the column is
// hidden.
TEST(SearchDescriptorTest, ColumnDefinitions) {
  struct Case {
    const char* line;  // nullptr: no "Campo00" line
    int scale;
    const char* caption;
    int width;
    bool visible, desc;
  } cases[] = {
      {"Cliente;120;1;1", 125, "Cliente", 150, true, true},
      {"Cliente;120;1;1", 100, "Cliente", 120, true, true},
      {"Cliente;120;-1;0", 90, "Cliente", 120, true, false},
      {";;0", 125, "", -1, false, false},
      {"Cliente", 125, "", -1, true, false},
      {"Cliente;5", 125, "Cliente", -1, true, false},
      {"Cliente;0", 125, "Cliente", -1, false, false},
      {"Cliente;x;1;0", 125, "Cliente", -1, true, false},
      {"Cliente;80;", 100, "Cliente", 80, true, false},
      {";100;-1;0", 100, "", 100, true, false},
      {"Nascosta;50;0;0", 100, "Nascosta", 50, false, false},
      {nullptr, 125, "", -1, false, false},
  };
  for (const auto& c : cases) {
    QStringList lines{"Campi=1"};
    if (c.line) lines << QStringLiteral("Campo00=") + c.line;
    TRCampi campo;
    // The stale caption makes the cases that expect an empty one prove that
    // LeggiColonnaDescrittore overwrites the field instead of leaving it as it was.
    campo.Caption = "old";
    LeggiColonnaDescrittore(lines, 0, c.scale, campo);
    const char* what = c.line ? c.line : "(missing)";
    EXPECT_EQ(campo.Caption, QString::fromUtf8(c.caption)) << what;
    EXPECT_EQ(campo.Width, c.width) << what;
    EXPECT_EQ(campo.Visible, c.visible) << what;
    EXPECT_EQ(campo.Desc, c.desc) << what;
  }
}

// The commented "# Select" line stands before the real one, so a reader that did not skip comments
// would be caught. Of the two real entries the upper one answers, whatever its case.
TEST(SearchDescriptorTest, NamesIgnoreCaseFirstWinsCommentsSkipped) {
  const QStringList lines{"# Select=commento", "select=A FROM T", "SELECT=B FROM T", "Riga senza uguale",
                          "Where=x = 1"};
  bool found = false;
  EXPECT_EQ(ValoreDescrittore(lines, "Select", &found), "A FROM T");
  EXPECT_TRUE(found);
  EXPECT_EQ(ValoreDescrittore(lines, "WHERE"), "x = 1");  // the first "=" splits
  // found is still true from the first lookup, so the check below also proves that a miss resets
  // it.
  EXPECT_EQ(ValoreDescrittore(lines, "OrderBY", &found), "");
  EXPECT_FALSE(found);
  QStringList edited = lines;
  // An edit changes the value of the first match, keeps the name as the file spells it ("select")
  // and leaves the later duplicate alone.
  ImpostaValoreDescrittore(edited, "SELECT", "C FROM T");
  // A name not yet present is appended as a new last line.
  ImpostaValoreDescrittore(edited, "Campi", "2");
  // An empty value removes the line altogether; "Where=" is not left behind.
  ImpostaValoreDescrittore(edited, "Where", "");
  EXPECT_EQ(edited,
            (QStringList{"# Select=commento", "select=C FROM T", "SELECT=B FROM T", "Riga senza uguale", "Campi=2"}));
}

TEST(SearchDescriptorTest, SelectListSplitsAtEveryCommaAndCutsTheAlias) {
  const QString select =
      "C.IdConto AS Codice, COALESCE(C.RagioneSociale, C.Referente) as Nome, Localita "
      "FROM Clienti C LEFT JOIN Agenti A ON A.IdAgente = C.IdAgente1";
  // A piece loses its alias whether the text says "AS" or "as".
  EXPECT_EQ(EstraiCampoSelect(0, select), "C.IdConto");
  // The function's comma shifts the later columns, as the descriptors always did.
  EXPECT_EQ(EstraiCampoSelect(1, select), "COALESCE(C.RagioneSociale");
  // Index 2 is still inside COALESCE, so Localita, the third column for the server, is reached at
  // index 3. A descriptor that selects a function with commas has to number its columns by these
  // pieces.
  EXPECT_EQ(EstraiCampoSelect(2, select), "C.Referente)");
  EXPECT_EQ(EstraiCampoSelect(3, select), "Localita");
  // An index past the last piece gives an empty text, not an error.
  EXPECT_EQ(EstraiCampoSelect(4, select), "");
  EXPECT_EQ(EstraiCampoSelect(1, "a, b"), "b");  // no FROM: the whole text
  EXPECT_EQ(NomeCampoSenzaTabella("C.IdConto"), "IdConto");
  // A table prefix on one side only is ignored. When both sides carry one the prefixes must agree
  // too, which is why C.IdConto and A.IdConto differ below.
  EXPECT_TRUE(StessoCampo("C.IdConto", "idconto"));
  EXPECT_TRUE(StessoCampo("IDCONTO", "IdConto"));
  EXPECT_FALSE(StessoCampo("C.IdConto", "A.IdConto"));
  // The pairs read name=other name and the left side is matched without case. A field that no pair
  // mentions answers itself, as the next check shows.
  EXPECT_EQ(CampoAssociato({"IdCliente=IdConto", "Nome=RagioneSociale"}, "nome"), "RagioneSociale");
  EXPECT_EQ(CampoAssociato({"Solo"}, "IdConto"), "IdConto");
}

// A semicolon counts only outside quotes and comments, and a doubled quote does not close the
// literal: in 'it''s'';' the first semicolon is still text, and the one after the closing quote is
// what refuses the statement. A lone trailing semicolon is refused as well, even with nothing
// behind it.
TEST(SearchDescriptorTest, FurtherStatementsOutsideLiteralsAreFound) {
  struct Case {
    const char* sql;
    bool refused;
  } cases[] = {
      {"SELECT a FROM t WHERE b LIKE 'x;y%'", false},
      {"SELECT a FROM t WHERE b = 'd''Amico;' ORDER BY a", false},
      {"SELECT \"a;b\" FROM t", false},
      {"SELECT a FROM t -- ; commento\nORDER BY a", false},
      {"SELECT a FROM t /* ; */ ORDER BY a", false},
      {"SELECT a FROM t; DELETE FROM Clienti", true},
      {"SELECT a FROM t WHERE b = 'x'; DROP TABLE t", true},
      {"SELECT a FROM t WHERE b = 'it''s'';' ; DELETE FROM t", true},
      {"SELECT a FROM t;", true},
  };
  for (const auto& c : cases) EXPECT_EQ(ContieneAltreIstruzioni(c.sql), c.refused) << c.sql;
}

// A descriptor of customers: code visible descending, name, a hidden place.
const QStringList kClienti{
    "Descrizione=Clienti",
    "Select=C.IdConto, RagioneSociale, Localita FROM Clienti C",
    "Campi=3",
    "Campo00=Codice;80;-1;1",
    "Campo01=Ragione sociale;250;-1;0",
    "Campo02=Località;150;0;0",
};

TEST(SearchRulesTest, ReadingTheDescriptor) {
  TRicercaRegole r;
  // The third argument picks among the visible columns counting from 0, so 1 wins here over the 0
  // that follows it. With -1, as in the calls below, the fourth argument is used as a plain column
  // index.
  r.Leggi(kClienti, 100, 1, 0, "idconto=C01");
  EXPECT_EQ(r.Descrizione, "Clienti");
  EXPECT_EQ(r.MaxCampi, 3);
  EXPECT_TRUE(r.AutoOpen);
  EXPECT_EQ(r.iOrderBy, 1);  // the second visible column
  // The preset "idconto=C01" finds its column although the SELECT list says C.IdConto: case and
  // table prefix do not matter.
  EXPECT_EQ(r.RCampi[0].Where, "C01");
  EXPECT_EQ(r.RCampi[0].TipoCampo, tcTesto);
  EXPECT_TRUE(r.VociOpzioni.isEmpty());

  r.Leggi(kClienti, 100, -1, 1, "");
  EXPECT_EQ(r.iOrderBy, 1);
  r.Leggi(kClienti, 100, -1, 7, "");  // out of range: the first column
  EXPECT_EQ(r.iOrderBy, 0);
  // A hidden column asked looks right only: past the last one the opening stops.
  EXPECT_THROW(r.Leggi(kClienti, 100, -1, 2, ""), XException);
}

TEST(SearchRulesTest, OpeningErrors) {
  TRicercaRegole r;
  QStringList noCampi = kClienti;
  // Index 2 is the "Campi=3" line of kClienti, so the order of that list matters to this test.
  noCampi.replace(2, "Campi=tre");
  EXPECT_THROW(r.Leggi(noCampi, 100, 0, 0, ""), XException);
  QStringList tooMany = kClienti;
  // A missing column line by itself merely reads as a hidden column, so it is the count of 101
  // that is refused here.
  tooMany.replace(2, "Campi=101");
  EXPECT_THROW(r.Leggi(tooMany, 100, 0, 0, ""), XException);
  try {
    r.Leggi({"Select=a FROM t", "Campi=1", "Campo00=A;10;0;0"}, 100, 0, 0, "");
    // Reached only if Leggi accepts a descriptor with no visible column, which would leave the
    // search nothing to order by.
    FAIL();
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), "Impossibile eseguire la ricerca: Tutti i campi sono invisibili!");
  }
}

TEST(SearchRulesTest, OptionsAndAutoOpen) {
  TRicercaRegole r;
  r.Leggi({"Select=a FROM t", "Campi=1", "Campo00=A", "Filtro=b = 1", "DsFiltro=Attivi;Non attivi;Tutti", "AutoOpen=0",
           "AutoOrderBY=1"},
          100, 0, 0, "");
  EXPECT_EQ(r.VociOpzioni, (QStringList{"Attivi", "Non attivi", "Tutti"}));
  EXPECT_FALSE(r.AutoOpen);
  EXPECT_FALSE(r.AutoOrderBY);  // never without AutoOpen
  // Leggi also writes this global, so the value outlives the object and follows the last
  // descriptor read; the second reading below turns it on again.
  EXPECT_FALSE(AutoOpenDescrittore);
  // "no" is not a zero, so it leaves the automatic opening on; "0" above switches it off.
  r.Leggi({"Select=a FROM t", "Campi=1", "Campo00=A", "Filtro=b = 1", "AutoOpen=no"}, 100, 0, 0, "");
  EXPECT_EQ(r.VociOpzioni.size(), 2);  // without captions the two choices still show
  EXPECT_TRUE(r.AutoOpen);
  EXPECT_TRUE(AutoOpenDescrittore);
}

TEST(SearchRulesTest, SqlTextPerServer) {
  const XSqlDialect& ss = XSqlDialect::ForKind(tdbSQLServer);
  const XSqlDialect& pg = XSqlDialect::ForKind(tdbPostgreSQL);
  const XSqlDialect& lite = XSqlDialect::ForKind(tdbSQLite);
  TRicercaRegole r;
  r.Leggi({"Select=IdConto, RagioneSociale, Fido, DataCreazione FROM Clienti", "Campi=4", "Campo00=Codice",
           "Campo01=Nome", "Campo02=Fido", "Campo03=Data", "Where=IdContoTp = 'CL'", "Filtro=Fido > 0"},
          100, 0, 0, "");
  // No query runs here to tell the column types, so they are set by hand. The type decides the
  // condition: LIKE for text, an equals sign for numbers and dates.
  r.RCampi[1].TipoCampo = tcTesto;
  r.RCampi[2].TipoCampo = tcNumerico;
  r.RCampi[3].TipoCampo = tcData;
  struct TextCase {
    const char* typed;
    const char* ss;
    const char* other;
  } texts[] = {
      {"*ros", "( RagioneSociale LIKE N'%ros%' )", "( RagioneSociale LIKE '%ros%' )"},
      {"ros", "( RagioneSociale LIKE N'ros%' )", "( RagioneSociale LIKE 'ros%' )"},
      {"d'Amico", "( RagioneSociale LIKE N'd''Amico%' )", "( RagioneSociale LIKE 'd''Amico%' )"},
  };
  // Typed text matches from the start of the value; a leading asterisk turns that into a match
  // anywhere. Quotes are doubled, and only SQL Server gets the N prefix.
  for (const auto& t : texts) {
    r.RCampi[1].Where = t.typed;
    EXPECT_EQ(r.CondizioneColonna(r.RCampi[1], ss), t.ss);
    EXPECT_EQ(r.CondizioneColonna(r.RCampi[1], pg), t.other);
    EXPECT_EQ(r.CondizioneColonna(r.RCampi[1], lite), t.other);
  }
  // ImpostaValoreRicerca checks and stores the text for the column in iOrderBy, so that index has
  // to be moved before each new type is tried.
  r.iOrderBy = 2;
  EXPECT_EQ(r.ImpostaValoreRicerca("1,5", false), TRicercaRegole::evOk);
  EXPECT_EQ(r.CondizioneColonna(r.RCampi[2], pg), "( Fido = 1.5 )");
  // The comma is the decimal sign and becomes a point in the SQL, but a thousands point is not
  // accepted.
  EXPECT_EQ(r.ImpostaValoreRicerca("1.234,5", false), TRicercaRegole::evNumero);
  EXPECT_EQ(r.RCampi[2].Where, "1,5");  // the refused text changes nothing
  EXPECT_EQ(r.ImpostaValoreRicerca("-2", false), TRicercaRegole::evOk);
  EXPECT_EQ(r.CondizioneColonna(r.RCampi[2], ss), "( Fido = -2 )");
  r.iOrderBy = 3;
  // The shape is right but February has no 31st, so the calendar is checked and not just the
  // format.
  EXPECT_EQ(r.ImpostaValoreRicerca("31/02/2024", false), TRicercaRegole::evData);
  EXPECT_EQ(r.ImpostaValoreRicerca("15/03/2024", false), TRicercaRegole::evOk);
  EXPECT_EQ(r.CondizioneColonna(r.RCampi[3], ss), "( DataCreazione = " + ss.FormatDataSQL(QDate(2024, 3, 15)) + " )");
  r.RCampi[1].Where = "ros";
  // Emptied so that the WHERE expected below holds the name's condition alone; a column with an
  // empty Where adds nothing.
  r.RCampi[2].Where.clear();
  r.RCampi[3].Where.clear();
  r.iOrderBy = 1;

  struct Opt {
    int option;
    const char* line;
  } opts[] = {{0, "AND ( Fido > 0 )"}, {1, "AND NOT ( Fido > 0)"}, {2, nullptr}, {-1, nullptr}};
  // Option 0 adds the descriptor's Filtro, 1 its negation, while 2 and -1 add no line. The texts
  // are compared character by character, spaces inside the parentheses included.
  for (const auto& o : opts) {
    const QStringList sql = r.CostruisciSQL(ss, 1000, o.option);
    QStringList expected{"SELECT TOP 1000 IdConto, RagioneSociale, Fido, DataCreazione FROM Clienti",
                         "WHERE ( RagioneSociale LIKE N'ros%' )", "AND ( IdContoTp = 'CL' )"};
    if (o.line) expected << o.line;
    expected << "ORDER BY RagioneSociale";
    EXPECT_EQ(sql, expected) << o.option;
  }
  // The row limit moves with the server: SQL Server takes it as TOP within the SELECT line,
  // PostgreSQL and SQLite as a LIMIT line after the ORDER BY.
  EXPECT_EQ(r.CostruisciSQL(pg, 1000, 2),
            (QStringList{"SELECT IdConto, RagioneSociale, Fido, DataCreazione FROM Clienti",
                         "WHERE ( RagioneSociale LIKE 'ros%' )", "AND ( IdContoTp = 'CL' )", "ORDER BY RagioneSociale",
                         "LIMIT 1000"}));

  // No limit configured: every row.
  EXPECT_EQ(r.CostruisciSQL(ss, 0, 2).first(), "SELECT IdConto, RagioneSociale, Fido, DataCreazione FROM Clienti");
  EXPECT_FALSE(r.CostruisciSQL(pg, 0, 2).last().startsWith("LIMIT"));

  // The descriptor's ordering, descending with the column; AutoOpen off opens on "1=0".
  r.vOrderBy = "RagioneSociale, IdConto";
  // DESC is added once, after the whole vOrderBy text, as the expected ORDER BY line shows.
  r.RCampi[1].Desc = true;
  r.AutoOpen = false;
  r.RCampi[1].Where.clear();
  const QStringList sql = r.CostruisciSQL(lite, 50, 2);
  EXPECT_EQ(sql, (QStringList{"SELECT IdConto, RagioneSociale, Fido, DataCreazione FROM Clienti", "WHERE 1=0",
                              "AND ( IdContoTp = 'CL' )", "ORDER BY RagioneSociale, IdConto DESC", "LIMIT 50"}));
  QString filtro, ordine;
  // The filter runs from FROM up to the ORDER BY, joined with spaces; the ordering comes without
  // its keywords and without the LIMIT line.
  EstraiFiltroOrdine(sql, filtro, ordine);
  EXPECT_EQ(filtro, "FROM Clienti WHERE 1=0 AND ( IdContoTp = 'CL' )");
  EXPECT_EQ(ordine, "RagioneSociale, IdConto DESC");
  // Both strings still hold the previous result, so this proves they are cleared when the text has
  // neither part.
  EstraiFiltroOrdine({"SELECT 1"}, filtro, ordine);
  EXPECT_TRUE(filtro.isEmpty() && ordine.isEmpty());
}

// B and D are the visible columns. In the list from PosizioniGriglia the entry at a column's index
// is its place in the grid: B gets 0, D gets 1, and the hidden A, C and E share places 2 to 4.
TEST(SearchRulesTest, MovesPositionsAndWidth) {
  TRicercaRegole r;
  r.Leggi({"Select=a, b, c, d, e FROM t", "Campi=5", "Campo00=A;10;0;0", "Campo01=B;100;-1;0", "Campo02=C;50;0;0",
           "Campo03=D;200;-1;0", "Campo04=E;30;0;0"},
          100, 0, 0, "");
  EXPECT_EQ(r.iOrderBy, 1);
  // A move that finds no visible column answers false and leaves iOrderBy where it was.
  EXPECT_FALSE(r.SpostaOrdine(-1));  // only hidden columns on the left
  EXPECT_EQ(r.iOrderBy, 1);
  EXPECT_TRUE(r.SpostaOrdine(1));  // skips the hidden C
  EXPECT_EQ(r.iOrderBy, 3);
  EXPECT_FALSE(r.SpostaOrdine(1));
  EXPECT_EQ(r.iOrderBy, 3);
  // Visible columns first in their order, the hidden ones after (the last stays last).
  EXPECT_EQ(r.PosizioniGriglia(), (std::vector<int>{3, 0, 4, 1, 2}));
  bool rigaIntera = false;
  // The visible widths 100 and 200 plus a margin of 40 give 340.
  EXPECT_EQ(r.LarghezzaDialogo({}, 1280, 170, false, &rigaIntera), 340);
  EXPECT_TRUE(rigaIntera);
  // The 340 needed do not fit in 300, so the width stops 40 short of it, at 260, and rigaIntera
  // turns false.
  EXPECT_EQ(r.LarghezzaDialogo({}, 300, 170, false, &rigaIntera), 260);
  EXPECT_FALSE(rigaIntera);
  EXPECT_EQ(r.LarghezzaDialogo({}, 1280, 170, true), 350);  // the options need room
  r.RCampi[1].Width = -1;                                   // not given: the grid's own width
  // B now takes 64 from the callback while D keeps its own 200: 264 plus the margin of 40 makes
  // 304.
  EXPECT_EQ(r.LarghezzaDialogo([](int) { return 64; }, 1280, 100, false), 304);
}

TEST(SearchDescriptorTest, FilesKeepTheirEncoding) {
  QTemporaryDir dir;
  const QString ansi = dir.filePath("a/Clienti.ric");
  const QString unicode = dir.filePath("b/Clienti.ric");
  // The folders "a" and "b" do not exist yet, so the writer has to create them.
  ASSERT_TRUE(ScriviFileDescrittore(ansi, {"Campo00=Località;80", "Descrizione=Città"}));
  // The euro sign exists in Windows-1252; it is the Greek word that does not fit and makes the
  // file UTF-8 with a byte order mark.
  ASSERT_TRUE(ScriviFileDescrittore(unicode, {"Descrizione=Ricerca €", "Campo00=Nome Ελλάδα"}));
  // Opened without text mode, so the line ends and the mark are compared as the raw bytes on disk.
  QFile a(ansi), u(unicode);
  ASSERT_TRUE(a.open(QIODevice::ReadOnly));
  ASSERT_TRUE(u.open(QIODevice::ReadOnly));
  const QByteArray ab = a.readAll(), ub = u.readAll();
  EXPECT_EQ(ab, EncodeWindows1252("Campo00=Località;80\r\nDescrizione=Città\r\n"));
  EXPECT_TRUE(ub.startsWith("\xEF\xBB\xBF"));
  QStringList lines;
  ASSERT_TRUE(LeggiFileDescrittore(unicode, lines));
  // The first line must come back without the mark, or its name would no longer be found.
  EXPECT_EQ(lines, (QStringList{"Descrizione=Ricerca €", "Campo00=Nome Ελλάδα"}));
  ASSERT_TRUE(LeggiFileDescrittore(ansi, lines));
  EXPECT_EQ(lines.at(0), "Campo00=Località;80");
  EXPECT_FALSE(LeggiFileDescrittore(dir.filePath("manca.ric"), lines));
}

TEST(SearchStoreNamesTest, FileNamesTakenApart) {
  const QString diz = "/opt/tavo/Dizionario/", custom = "/srv/cliente/Dizionario/";
  struct Case {
    const char* file;
    const char* id;
    const char* name;
    bool priv, standard;
  } cases[] = {
      {"/opt/tavo/Dizionario/Clienti.ric", "Clienti", "", false, true},
      {"/srv/cliente/Dizionario/Clienti.ric", "Clienti", "", false, false},
      {"/srv/cliente/Dizionario/CLIENTI_Milano.ric", "Clienti", "Milano", false, false},
      {"/srv/cliente/dizionario/User.007/Clienti_Mie.ric", "Clienti", "Mie", true, false},
      {"\\srv\\cliente\\Dizionario\\User.007\\Clienti.ric", "Clienti", "", true, false},
      {"/srv/cliente/Dizionario/ClientiEsteri.ric", "ClientiEsteri", "", false, false},
  };
  for (const auto& c : cases) {
    // The id passed in is what splits the name: "CLIENTI_Milano" matches it without case, and FId
    // takes the spelling given here. "ClientiEsteri" has no underscore after the id, so it stays
    // whole. A User folder makes the file private, the first folder makes it standard, and
    // backslashes count as slashes.
    const TXZoomFileName n(diz, custom, c.file, "Clienti");
    EXPECT_EQ(n.FId, c.id) << c.file;
    EXPECT_EQ(n.FName, c.name) << c.file;
    EXPECT_EQ(n.FIsPrivate, c.priv) << c.file;
    EXPECT_EQ(n.FIsStandard, c.standard) << c.file;
  }
}

// The smallest concrete zoom, there so that the registered lambda has something to build; its
// inherited constructor takes the same four arguments.
class NullZoom : public TXCustomZoom {
 public:
  using TXCustomZoom::TXCustomZoom;
  bool Execute() override { return false; }
  void GetFiltroRicerca(QString& w, QString& o) override { w = o = QString(); }
};

TEST(CustomZoomTest, RegisteredCodeIsFoundWithoutCaseAndPrefix) {
  // The registry is static and outlives the test, so the code has to be unregistered at the end or
  // later tests in the process would still find it.
  TXCustomZoomFactory::RegisterZoom("ABC", [](TXField* f, TTipoRicerca t, TXQuery* q, const QString& w) {
    return std::make_unique<NullZoom>(f, t, q, w);
  });
  EXPECT_TRUE(TXCustomZoomFactory::GetCustomZoom("abc"));
  // What follows the bar is the code looked up, and the part before it may be anything, even
  // empty. That is why "abc|xyz" fails below: it asks for xyz.
  EXPECT_TRUE(TXCustomZoomFactory::GetCustomZoom("xyz|abc"));
  EXPECT_TRUE(TXCustomZoomFactory::GetCustomZoom("|ABC"));
  EXPECT_FALSE(TXCustomZoomFactory::GetCustomZoom("abcd"));
  EXPECT_FALSE(TXCustomZoomFactory::GetCustomZoom("abc|xyz"));
  // Removal ignores case as well: "Abc" takes away what was registered as "ABC".
  TXCustomZoomFactory::UnregisterZoom("Abc");
  EXPECT_FALSE(TXCustomZoomFactory::GetCustomZoom("abc"));
}

}  // namespace
