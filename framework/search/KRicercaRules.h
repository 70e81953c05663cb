#pragma once
// The rules of the search dialog without a window: reading a descriptor into
// column definitions, moving the ordering column, taking the typed value,
// building the SELECT text, the grid positions of the columns, the dialog's
// width and the filter and ordering of a built text. TFRicerca presents them.

#include "framework/search/XZoomDescrittore.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class XSqlDialect;

// Process-wide settings of the search dialog (other parts change them).
extern QString CarattereJolly;              // "%"
extern bool AbilitaRicerchePersonalizzate;  // shows the chooser and the wizard buttons
// The search dialog refuses a text of more than one statement before it
// runs (off only in tests of the connection's own refusal).
extern bool ControllaIstruzioniRicerca;
extern bool SaltaCampiNulli;      // positioning leaves out null fields
extern bool AutoOpenDescrittore;  // AutoOpen of the last descriptor read
extern bool PrimaApertura;        // from the dialog's creation to the end of its first query
// The row limit is MaxRecRicerca of the controls (KDBCtrls.h).

// The messages of the dialog.
namespace ricerca_msg {
QString DescrittoreNonTrovato(const QString& codice);
extern const char* const kDatabaseNonTXDatabase;
extern const char* const kTuttiInvisibili;
extern const char* const kNumeroNonValido;
extern const char* const kDataNonValida;
extern const char* const kDomandaSenzaValore;
extern const char* const kTabellaVuota;
extern const char* const kPiuIstruzioni;
QString SelezioneNonApribile(const QString& sql, const QString& errore);
QString AvvisoLimite(int maxRec);
}  // namespace ricerca_msg

class TRicercaRegole {
 public:
  TRicercaRegole();

  // Reads the descriptor's lines (InitRicerca from step 4 on): caption,
  // values, column definitions, the preset, the options and the first
  // ordering column. Raises XException with the opening messages.
  void Leggi(const QStringList& righe, int scala, int tipo, int colonna, const QString& paramEx);

  // One step of the ordering column (-1 or +1) over visible columns; false
  // (and the column unchanged) when there is none that way.
  bool SpostaOrdine(int passo);
  // A column may be chosen as the ordering one.
  bool ColonnaValida(int i) const { return i >= 0 && i < MaxCampi && RCampi[size_t(i)].Visible; }

  // The typed text for the ordering column (step 9). Answers 0 when taken,
  // else the message to show (number or date), leaving every Where as it was.
  enum EsitoValore { evOk = 0, evNumero, evData };
  EsitoValore ImpostaValoreRicerca(const QString& testo, bool primaApertura);

  // The SELECT text as lines (steps 6, 8, 10, 11) for a dialect and a row
  // limit; `opzione` the chosen option (-1 none).
  QStringList CostruisciSQL(const XSqlDialect& dialetto, int maxRec, int opzione) const;
  // The condition of one column, empty when it has none.
  QString CondizioneColonna(const TRCampi& c, const XSqlDialect& dialetto) const;

  // The grid position of each column: visible columns first, in their order,
  // then the hidden ones (ImpostaColonne).
  std::vector<int> PosizioniGriglia() const;

  // The dialog's width (AdattaDimensioni): the visible columns' widths
  // (`larghezza` gives the grid's width of a column without one) + 40, at
  // most the screen width - 40 (`rigaIntera` false then); never under the
  // buttons' width (+ 180 with the options shown).
  int LarghezzaDialogo(const std::function<int(int)>& larghezza, int schermo, int pulsanti, bool opzioni,
                       bool* rigaIntera = nullptr) const;

  void RimuoviFiltri();
  bool HaFiltri() const;

  QString Descrizione;
  QString vSelect, vWhere, vaddWHERE, vWhereOpen, vOrderBy, vFiltro, vDsFiltro;
  bool AutoOpen = true;
  bool AutoOrderBY = false;
  int MaxCampi = 0;
  std::vector<TRCampi> RCampi = std::vector<TRCampi>(kMaxCampiRicerca);
  std::vector<int> V = std::vector<int>(kMaxCampiRicerca, 0);
  int iOrderBy = 0;
  QStringList VociOpzioni;  // the options list's captions, empty without "Filtro"
  QStringList Righe;        // the descriptor's lines

  // Joins a condition to vWhere with " AND ".
  void AggiungiWhere(const QString& condizione);
};

// The filter text (from "FROM" on, without the ordering) and the ordering of
// a SELECT text given as lines; both empty without " FROM ".
void EstraiFiltroOrdine(const QStringList& sql, QString& filtro, QString& ordine);
