#pragma once
// The decisions of the child views and dialogs as plain functions: what the
// access level allows on the main table, how a view positions its dataset
// when it opens, the caption suffix of the record state, what the main
// window is told by the data source's tag, which keys the view or dialog
// turns into field moves and record commands, which pages the notice dialog
// shows, and the file of a window picture. The window classes only apply
// the answers.

#include <QString>
#include <QStringList>
#include <Qt>
#include <array>

// How a view opens (TTipoApertura).
enum TTipoApertura { taPrimo, taUltimo, taInserimento, taNessuno };

// The main table's rights for an access level: delete at 0 or less, read-only above 1.
struct TProtezioneTabella {
  bool CanDelete = true;
  bool ReadOnly = false;
};
TProtezioneTabella ProtezioneDaAccesso(int lAccesso);

// Where the opened dataset goes.
enum class TPosizioneApertura { Nessuna, SulValore, Primo, Ultimo, Inserimento };
// `consegnaPendente`: a maintenance hand-over is pending; `chiediPosiziona`
// and `giaPosizionato` are ImpostaPosizionamento's answers (asked only with
// the hand-over); `trovato`: locating the handed value succeeded. Only
// opening (taNessuno) leaves the dataset where it is.
bool ChiedePosizionamento(TTipoApertura tipo, bool consegnaPendente);
TPosizioneApertura PosizioneApertura(TTipoApertura tipo, bool chiedePosizionamento, bool chiediPosiziona, bool trovato,
                                     bool giaPosizionato);

// The caption suffix of a record state: " - [Inserimento]" while inserting
// (also editing a record the table reports as inserted), " - [Modifica]"
// while editing, empty otherwise.
enum class TStatoRecord { Altro, Modifica, Inserimento };
QString SuffissoCaption(TStatoRecord stato, bool recordInserito);

// What the main window is told at activation, by DSMain's tag.
struct TFocusPrincipale {
  bool ConDataSource = false;
  bool Navigazione = false, Post = false, Scrittura = false;
};
TFocusPrincipale FocusDaTag(int tag);
// The record commands (F3, F4, F5, F10) run for this tag.
bool ComandiRecordAmmessi(int tag);

// The focused control, as the key rules see it.
enum class TTipoControllo { Altro, AlberoOLista, Griglia, EditorGriglia, LookupOCombo };
// The nearest container among a form, a keyboard record panel and a page control.
enum class TContenitore { Form, Pannello, PageControl };

enum class TAzioneTasto {
  Predefinita,  // the control's own handling
  TabAvanti,    // a Tab press posted to the focused control
  TabIndietro,  // a Shift+Tab press
  ControlloSuccessivo,
  ControlloPrecedente,  // the form's tab order
  PannelloAvanti,
  PannelloIndietro,  // the panel's DoKey
  PaginaAvanti,
  PaginaIndietro,  // the page control's SelectNext
  Esc,
  Comando,  // the function-key table's command in `comando`
};
struct TDecisioneTasto {
  TAzioneTasto azione = TAzioneTasto::Predefinita;
  bool ancheCarattere = false;  // the control receives Enter as a character too
  int comando = 0;
  bool altroTasto = false;  // reached the view's own keys (OnChildKeyPress is asked)
  bool consuma() const { return azione != TAzioneTasto::Predefinita; }
};
// A child view's key (the record commands 2, 3, 4 and 10 come back as Comando).
TDecisioneTasto TastoVista(int key, Qt::KeyboardModifiers mods, TTipoControllo controllo, TContenitore contenitore,
                           bool tastoEnter);
// A dialog's key.
TDecisioneTasto TastoDialogo(int key, Qt::KeyboardModifiers mods, TTipoControllo controllo, TContenitore contenitore,
                             bool tastoEnter);

// The notice dialog's visible pages for texts 0..n (pairs of caption and
// text, pages 1 to 4).
std::array<bool, 4> PagineSegnalazioni(const QStringList& testi, int n);

// The picture file of a window: the class name without its first two
// characters, ".png", in `cartella`.
QString FileImmagineFinestra(const QString& cartella, const QString& nomeClasse);
// The "Bitmaps" folder of the user's data folder (XDG data home).
QString CartellaImmaginiFinestre();
