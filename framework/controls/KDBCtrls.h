#pragma once
// What the field controls share: the process-wide settings (focus highlight,
// colours, the user's default search mode, the extended-lookup switch, the
// search row limit), the two events towards the main window, the search
// settings TRicerca and how the dictionary fills them, the read-only look,
// the focus highlight, the field help pop-up, the maintenance hand-over and
// the three routines views call on whole containers.
//
// The rules are plain functions (ImpostaRicercaDaDizionario, CampoSolaLettura,
// EseguiManutenzioneCampo) that tests call without a window. Field controls
// implement IKFieldControl so that EventiInterniControllo and
// ImpostaFormatiControlli reach them without knowing their classes.
//
// Everything here runs on the user-interface thread.

#include <QColor>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <functional>

class QAction;
class QKeyEvent;
class TDataSet;
class TKFormati;
class TXDatabase;
class TXField;

enum TTipoRicerca {
  trNessuna = 0,    // no search
  trPosizione = 1,  // the search positions the control's own dataset
  trLookUp = 2,     // the search writes the chosen key (and associations) into the record
};

enum TProtCampo { pNessuna = 0, pReadOnly = 1, pInvisible = 2 };

// A field control's search settings (owned by the control).
class TRicerca {
 public:
  TXDatabase* DataBase = nullptr;  // null: the connection of the control's dataset
  int Colonna = 0;                 // column the search dialog opens on
  QString Descrittore;             // search descriptor; a part up to "|" is ignored by the extended lookup
  TTipoRicerca Tipo = trNessuna;
  TXField* CampoRicerca = nullptr;  // searched and written instead of the control's field
  QStringList AssocCampi;           // "field=column" lines
  std::function<void(QObject* sender)> SUClick;
  // When set, the search dialog offers a new-record button that calls it.
  std::function<void(QObject* sender, bool& aggiorna)> SUNuovo;
  int Numero = 0;
};

// The maintenance hand-over: the value a maintenance view opened by a field
// control positions itself on, while Flag is true.
struct TkRecordCTRLK {
  QVariant Id;
  bool Flag = false;
};

// A control's look before it was made read-only.
struct TkSaveReadOnly {
  bool Salvato = false;
  QColor Color;
  bool TabStop = true;
};

// ---- process-wide state ------------------------------------------------------------
using TAbilitaRicercaManutenzioneEvent =
    std::function<void(bool Ricerca, bool Manutenzione, bool Aiuto, bool Navigazione)>;
using TMostraKHintEvent = std::function<void(QObject* Sender, const QString& Testo)>;

extern TAbilitaRicercaManutenzioneEvent OnAbilitaRicercaManutenzione;
extern TMostraKHintEvent OnMostraKHint;
extern bool PassaTipoRicerca;           // the program's main block turns it on
extern int TipoRicercaDefault;          // 0 by code, 1 by description
extern int TipoFocusControlli;          // 0 none, 1 coloured background, 2 coloured frame
extern QColor ColoreFocusControlli;     // yellow
extern QColor ColoreReadOnlyControlli;  // silver
extern TkRecordCTRLK RecordCTRLK;
extern bool RicercaEstesaAttiva;  // extended lookup of the edits (base options)
extern int MaxRecRicerca;         // the search dialog's row limit (base options)

// Puts every setting above back to its start value (tests).
void RipristinaImpostazioniControlli();

// ---- hooks the program or later parts install --------------------------------------
// The beep of a refused operation (the platform's beep unless replaced).
std::function<void()>& SegnaleAcustico();
void Beep();

// The field-control search launch (the search dialog): control, its
// settings, the field, the preset filter, the control's text, the mode (-1:
// the dialog's own) and the caller's extra WHERE handler. True when the user
// chose a record. Without one installed the search answers false.
using TRicercaEvent = std::function<void(QObject* sender, QString& where)>;
using TEseguiRicercaCampo =
    std::function<bool(QWidget* control, TRicerca& ricerca, TXField* field, const QString& params, const QString& testo,
                       int modo, const TRicercaEvent& onRicerca)>;
TEseguiRicercaCampo& EseguiRicercaCampoInstallata();

// The navigation registry: whether a descriptor has a linked view, and the
// jump. Until the registry exists the answer is "no".
std::function<bool(const QString& descrittore)>& NavigazioneAttiva();
std::function<void(const QString& descrittore, const QString& valore)>& Naviga();

// The command keys a searching control shares, first rule that applies
// wins: `prima` (the control's own rule, may be empty; gets the command and
// the modifiers), commands 8 and 9 with a search (`ricerca` in the
// command's mode), Ctrl+W with a maintenance, Ctrl+D (navigation), F1 (the
// help, handled when shown). Errors go to MostraErroreControllo. True when
// the key was handled.
struct TTastiComandoCampo {
  std::function<bool(int comando, Qt::KeyboardModifiers mods)> prima;
  std::function<void(int modo)> ricerca;
  std::function<void()> manutenzione;
  std::function<void()> navigazione;
  std::function<bool()> aiuto;
};
bool EseguiTastoComandoCampo(const QKeyEvent* event, const TRicerca& ricerca, bool haManutenzione,
                             const TTastiComandoCampo& azioni);

// The field help pop-up under a control (a small pop-up with the text).
std::function<void(QWidget* control, const QString& testo)>& MostraMiniAiuto();

// How a control shows an error it cannot pass on (its focus exit): the
// message box unless replaced.
std::function<void(const std::exception& error)>& MostraErroreControllo();
// Runs a step of a control's event; an error goes to MostraErroreControllo.
void RunGuarded(const std::function<void()>& step);
// A key that types a printable character (no Ctrl or Alt held).
bool IsPrintableKey(const QKeyEvent* event);

// ---- the field controls' common interface ------------------------------------------
class IKFieldControl {
 public:
  virtual ~IKFieldControl() = default;
  // 1 help, 2 search, 3 maintenance, 4 navigation.
  virtual void EventiInterni(int evento) = 0;
  // What ImpostaFormatiControlli asks: the number formats (edits only) and
  // the protection.
  virtual void ImpostaFormato(const TKFormati&) {}
  virtual int Protezione() const { return 0; }
  virtual void SetProtCampo(TProtCampo) {}
};

// ---- rules -------------------------------------------------------------------------
// Raises OnAbilitaRicercaManutenzione when assigned.
void AbilitaRicercaManutenzione(bool ricerca, bool manutenzione, bool aiuto, bool navigazione);
// The flags of a control with these settings (NotificaComandi).
void NotificaComandi(const TRicerca& ricerca, bool haManutenzione, const QString& aiuto);
// The hint of the focused control (its KHint with the function keys expanded).
void MostraKHint(QObject* sender, const QString& kHint);

// Fills `ricerca` from the dictionary attributes of field `nomeCampo` of
// `dataSet`; a field without a search attribute leaves the form's settings.
void ImpostaRicercaDaDizionario(TRicerca& ricerca, TDataSet* dataSet, const QString& nomeCampo);

// Whether a control bound to `field` must be read-only.
bool CampoSolaLettura(const TXField* field);

bool IsCampoData(const TXField* field);      // date, date-time, timestamp
bool IsCampoNumerico(const TXField* field);  // integers, floats, BCD
bool IsCampoStringa(const TXField* field);   // strings and wide strings

// The maintenance hand-over: `manutenzione`'s action when set; otherwise,
// with a choice code, OnSceltaMenu(first four characters, code) with
// RecordCTRLK holding `valore` during the call (cleared after it, also when
// it raises). Raises "Evento 'OnSceltaMenu' non assegnato!" without a
// listener.
void EseguiManutenzioneCampo(QAction* manutenzione, const QString& codice, const QVariant& valore);

// The pop-up help of a control. With a bound field the text is first
// refreshed from the dictionary (`aiuto` as default, updated). False for an
// empty text.
bool MostraAiutoCampo(QWidget* control, TDataSet* dataSet, const QString& campo, QString& aiuto);

// The internal event of the main window's buttons for a control; controls
// that are no field controls ignore it.
void EventiInterniControllo(QWidget* controllo, int evento);
// Number formats and protection for the field controls inside a container
// (modo 1 read-only, 2 invisible; null formats: FormatiApplicazione()).
void ImpostaFormatiControlli(QWidget* contenitore, const TKFormati* formati, int modo);
// The focus to the control when it is shown and can take it; errors swallowed.
void ImpostaFocusSicuro(QWidget* controllo);

// ---- look --------------------------------------------------------------------------
// Saves a control's colour and tab stop once (guarded by Salvato).
void SalvaAspettoSolaLettura(QWidget* control, TkSaveReadOnly& save, bool ogniVolta = false);
// The read-only look: the read-only colour and no tab stop, or the saved
// ones back. The caller sets its own read-only state.
void ApplicaAspettoSolaLettura(QWidget* control, const TkSaveReadOnly& save, bool value, bool colore = true);

// The background colour of a control (the base role of its palette).
QColor ColoreControllo(const QWidget* control);
void ImpostaColoreControllo(QWidget* control, const QColor& colour);

// The focus highlight of one control, by TipoFocusControlli at each enter:
// 1 colours the background (restored on exit); 2 shows a frame one pixel
// larger than the control on every side, made on first use and reused.
class TKFocusHighlight {
 public:
  explicit TKFocusHighlight(QWidget* control) : control_(control) {}
  ~TKFocusHighlight();
  TKFocusHighlight(const TKFocusHighlight&) = delete;
  TKFocusHighlight& operator=(const TKFocusHighlight&) = delete;

  // `soloCornice`: the controls that show the frame only.
  void Entra(bool soloCornice = false);
  void Esci(bool soloCornice = false);
  void MostraRettangoloFocus();
  void NascondiRettangoloFocus();
  QWidget* Cornice() const { return frame_; }
  const QColor& SaveColor() const { return saveColor_; }

 private:
  QWidget* control_;
  QPointer<QWidget> frame_;
  QColor saveColor_;
  bool coloured_ = false;
};
