#pragma once
// The search descriptor texts (".ric"): name=value lines matched without
// regard to case (the first line of a name wins, "#" lines are comments), the
// column definitions, the SELECT list, and the file reading and writing.
// Plain rules: no window, no connection.

#include <QString>
#include <QStringList>

// How a typed value is compared with a column.
enum TRTipoCampo { tcNonDefinito = 0, tcTesto = 1, tcNumerico = 2, tcData = 3 };

// One column definition of the search dialog.
struct TRCampi {
  QString Nome;     // the field expression of the SELECT list, without " AS alias"
  QString Caption;  // empty: the field's own caption
  int Width = -1;   // pixels, already scaled; -1 = not given
  bool Visible = false;
  bool Desc = false;
  QString Where;  // the value typed for this column; empty = no filter
  TRTipoCampo TipoCampo = tcNonDefinito;
  QString OriginalCaption;
};

// The most column definitions a descriptor may have.
inline constexpr int kMaxCampiRicerca = 100;

// The value of `nome` among the lines (first match without regard to case,
// "#" lines skipped); `trovato` tells whether a line had the name.
QString ValoreDescrittore(const QStringList& righe, const QString& nome, bool* trovato = nullptr);
// Sets `nome` to `valore`: the first line of the name gets the value, a new
// name is appended, an empty value removes the line.
void ImpostaValoreDescrittore(QStringList& righe, const QString& nome, const QString& valore);

// Parses a column definition "caption;width;visible;descending" into
// Caption, Width, Visible and Desc; `scala` is the form scale in percent.
void LeggiDefinizioneColonna(const QString& valore, int scala, TRCampi& campo);
// The column definition of line "Campo" + two-digit index, or a hidden column
// without caption when the line is missing.
void LeggiColonnaDescrittore(const QStringList& righe, int indice, int scala, TRCampi& campo);

// The i-th field expression of a SELECT text (without the word SELECT): the
// text before the first FROM split at every comma, trimmed, cut before " AS ".
QString EstraiCampoSelect(int indice, const QString& select);
// The field expression without its table prefix (the text after the first ".").
QString NomeCampoSenzaTabella(const QString& nome);
// Two field names are the same field: without regard to case; when only one
// of them has a table prefix, the prefix is ignored.
bool StessoCampo(const QString& a, const QString& b);
// The remote field associated with `campoLocale` among "local=remote" lines,
// or the field itself when none is.
QString CampoAssociato(const QStringList& associazioni, const QString& campoLocale);

// True when the SQL text holds a further statement after a ";" outside its
// literals, quoted names and comments, as any of the servers reads them
// (PostgreSQL's $tag$ and E'...' strings, bracketed names elsewhere; a lone
// final ";" counts too: the search runs one SELECT only).
bool ContieneAltreIstruzioni(const QString& sql);

// Reads a descriptor file: a byte-order mark chooses the encoding, else
// Windows-1252. False when the file cannot be read.
bool LeggiFileDescrittore(const QString& path, QStringList& righe);
// Writes it in Windows-1252 when every character fits, else UTF-8 with a
// byte-order mark; lines end with CR LF. Creates the folder. False on failure.
bool ScriviFileDescrittore(const QString& path, const QStringList& righe);
// The text of the lines as one value (CR LF between lines) and back.
QString TestoDescrittore(const QStringList& righe);
QStringList RigheDescrittore(const QString& testo);
