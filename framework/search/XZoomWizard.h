#pragma once
// The search wizard's rules without a window: the definition being composed
// (tables, relations, selected fields, criteria, ordering, column
// definitions), reading a ".ric" back (its "Wiz" lines, or a plain one-table
// definition), building the preview's SQL and the lines saved. The wizard
// dialogs (XZoomWizardDlg.h) present it.
//
// Criterion values are typed by users and end up in a stored SQL text: a
// text value goes through the connection's literal formatting, a number must
// read as one, a date goes through FormatDataSQL; table and field names must
// be plain names.

#include <QString>
#include <QStringList>
#include <array>
#include <vector>

class TXDatabase;

// One criterion of the criteria grid and the value page it uses.
struct TCriterioWizard {
  const char* Caption;
  int Pagina;  // 0 no value, 1 one value, 2 two values, 3 a list
};
inline constexpr int kNumCriteri = 12;
extern const std::array<TCriterioWizard, kNumCriteri> kCriteriWizard;
// The page of a caption (0 for an unknown one).
int PaginaCriterio(const QString& caption);
// The index of a caption in kCriteriWizard, -1 when unknown.
int IndiceCriterio(const QString& caption);

// The sizes of the wizard's tables.
inline constexpr int kMaxRelazioni = 31;
inline constexpr int kMaxRelCampi = 31;
inline constexpr int kMaxValori = 51;

struct TRelCampi {
  QString Campo1;  // key field of the related table
  QString Campo2;  // linked field of the other table
};

struct TRelazione {
  QString Tabella;                  // the related table
  QString JoinON;                   // the table it is linked to
  int Indice = 0;                   // position of the chosen index in the related table's index list
  int TipoJoin = 0;                 // 0 inner join, 1 left join
  int TipoRel = 0;                  // 1: some key fields have no linked field
  std::vector<TRelCampi> RelCampi;  // the pairs in use
  int MaxRelCampi() const { return int(RelCampi.size()); }
};

// One row of the criteria grid (one per selected field).
struct TRigaCriterio {
  QString Campo;     // table "." field
  QString Criterio;  // caption, "(Nessuna)" for none
  QString Visibile;  // "Sì" or "No"
  QString Valori;    // ";" between values
};

// How a field's values are written.
enum class TTipoValore { Testo, Numero, Data };

namespace wizard_msg {
extern const char* const kVersione;
extern const char* const kRelazioni;
extern const char* const kCriteri;
extern const char* const kWhereImpostate;
extern const char* const kSelectNonValida;
extern const char* const kPiuTabelle;
extern const char* const kSoloUltima;
extern const char* const kCampoGiaOrdinato;
extern const char* const kNessunaTabella;
extern const char* const kMancaValore;
extern const char* const kSostituire;
extern const char* const kSpostaColonne;
extern const char* const kNessunaCollegata;
QString NonValida(const QString& file);
QString ErroreLettura(const QString& file, const QString& testo);
QString NumeroNonValido(const QString& valore, const QString& campo);
QString DataNonValida(const QString& valore, const QString& campo);
QString CaratteriNonValidi();
}  // namespace wizard_msg

class TXZoomWizard {
 public:
  explicit TXZoomWizard(TXDatabase* database = nullptr);

  // --- reading
  // Reads the lines of a definition (LeggiRicerca without the store). Raises
  // XException with the bare text; `cartellaCustom` is the custom dictionary
  // folder, `utente` the current user's code (for the private flag).
  void Leggi(const QStringList& righe, const QString& file, const QString& codice, const QString& cartellaCustom,
             int utente);
  // The name part of a definition's file: without folder, extension, the
  // code and the character after it.
  static QString NomeRicercaDaFile(const QString& file, const QString& codice);

  // --- tables and fields
  // The relation of a table: its own when the table is in the list, else
  // the next free one, reset, with the table's name. Raises when no relation
  // is free.
  TRelazione& RelazioneTabella(const QString& tabella);
  // Adds a table (its relation, for a related one, filled by
  // RelazioneTabella beforehand).
  void AggiungiTabella(const QString& tabella);
  // Removes the table at that position: only the last one, with its fields
  // and relation. Raises "E' possibile eliminare solo l'ultima tabella aggiunta".
  void EliminaTabella(int indice);
  void TogliCampiTabella(const QString& tabella);
  void AggiungiCampo(const QString& campo);  // table "." field; a field already selected is left
  void TogliCampo(const QString& campo);
  // Moves a selected field (or an ordering field) onto another's position.
  static void Sposta(QStringList& lista, int da, int a);
  // The three lines of the relation memo of a related table (position >= 1).
  QStringList DescrizioneRelazione(int indiceTabella) const;

  // --- criteria and ordering
  // One criteria row per selected field, keeping the cells of the fields
  // still selected; ordering fields no longer selected are dropped.
  void AggiornaCriteri();
  TRigaCriterio* Criterio(const QString& campo);
  // Raises "Campo già in elenco ordinamento!" for a field already there.
  void AggiungiOrdinamento(const QString& campo);

  // --- column definitions ("caption;width;visible;descending")
  QString InfoCol(const QString& campo) const;
  void SetInfoCol(const QString& campo, const QString& valore);
  // Replaces the caption part of a field's definition.
  void SetCaptionInfoCol(const QString& campo, const QString& caption);

  // --- SQL
  // Fills ParametriWHERE: each bracketed value, empty.
  void RaccogliParametri();
  QString ValoreParametro(const QString& valore) const;
  // The kind of a field's values, from the dictionary or else the server.
  TTipoValore TipoSeparatore(const QString& campo);
  // The condition of the criteria, empty without any; raises for a value
  // that does not fit its field.
  QString CostruisciWhere();
  // The pieces of the statement: fields "FROM" tables and joins, the
  // condition and the ordering (each without its keyword).
  QString CostruisciSelect() const;
  QString CostruisciOrderBy() const;
  // The preview's lines: "SELECT ...", "FROM ...", the joins, "WHERE ...",
  // "ORDER BY ...". Raises for a name that is not a plain name.
  QStringList CostruisciSQL();

  // --- saving
  // Replaces the characters a file name cannot hold with "_".
  static QString PulisciNome(const QString& nome);
  // The file the definition is saved as.
  QString NomeFileSalvataggio(const QString& cartellaCustom, int utente) const;
  // The lines to save; `colonne` gives, per selected field, the preview
  // column's caption and width.
  QStringList RigheSalvataggio(const std::vector<std::pair<QString, int>>& colonne);

  TXDatabase* DataBase;
  QStringList Tabelle;
  QStringList CampiSEL;
  QStringList OrderBY;
  std::array<TRelazione, kMaxRelazioni> vRelazioni;
  int MaxRelazioni = 0;
  std::vector<TRigaCriterio> Criteri;
  QStringList ParametriWHERE;
  QStringList FileOrig;
  QStringList InfoCols;
  QString NomeFileRicerca;
  QString CodiceRicerca;
  QString Titolo;           // edTitolo
  QString NomeRicerca;      // edNome
  bool NomeScelto = false;  // rbNome: "Nome ricerca" rather than "Default"
  bool Privata = false;     // ckPrivata
  bool Modificato = false;

 private:
  QString CondizioneRiga(const TRigaCriterio& riga);
  QString Valore(const QString& campo, TTipoValore tipo, const QString& valore) const;
  void ControllaNomi() const;
  std::vector<std::pair<QString, TTipoValore>> tipi_;
};

// The tables of the connection a user may choose: "dbo." dropped, the
// server's own ("sys...", "dtproperties") left out; names as the dictionary
// writes them. `nessuna` tells whether the database has no table at all.
QStringList TabelleUtente(TXDatabase& db, bool* nessuna = nullptr);
// The fields of a table, as the dictionary writes them.
QStringList CampiTabella(TXDatabase& db, const QString& tabella);
// The field lists of a table's indexes ("A;B"), the primary key first; as
// far as they could be read.
QStringList IndiciTabella(TXDatabase& db, const QString& tabella);
