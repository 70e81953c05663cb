#pragma once
// Saved selections: the selection fields of a view stored under a name, per
// view and user, in table ParametriEsecuzione, and applied again later.
// Numbers 1 and up are the user's selections; 0 belongs to the shell (shown
// only when managing them), -1 to the window layouts.
//
// The rules are here as plain functions and a store class; the popup menu
// and the two dialogs (SavedSelectionsDialogs.h) only present them.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QWidget;
class TDataSet;
class TXDatabase;
class TXTabellaDef;

// One saved selection as listed for a view.
struct TSelezioneSalvata {
  QString Nome;
  int Progressivo = 0;
  QString Valori;  // Name=Value lines
};

// Inside a stored value code 13 becomes code 1 and code 10 code 2, so that
// each value stays on its line; and back.
QString CodificaValoreParametro(const QString& valore);
QString DecodificaValoreParametro(const QString& valore);

// The Name=Value lines of a dataset's data fields that are not null. Date,
// date-time and time-stamp fields with a default in `descrittore` are left
// out: applied later they keep taking their default.
QStringList ComponiParametriSelezione(TDataSet* ds, const TXTabellaDef* descrittore);

// Sets the text of every data field of `ds` that has a line.
void ApplicaParametriSelezione(TDataSet* ds, const QStringList& righe);

// The rows of ParametriEsecuzione of one view and user.
class TSavedSelectionStore {
 public:
  explicit TSavedSelectionStore(TXDatabase& db) : db_(db) {}

  // Selections numbered above 0 (with `conZero`, from 0), by name then number.
  std::vector<TSelezioneSalvata> Elenco(const QString& programma, int idUtente, bool conZero = false) const;
  bool EsistonoParametriSalvati(const QString& programma, int idUtente) const;
  // A new selection numbered after the highest one. Two sessions saving at
  // once never get the same number: the key refuses the second, which takes
  // the next number. Answers the number.
  int SalvaNuova(const QString& programma, int idUtente, const QString& nome, const QString& parametri);
  // Replaces the values of an existing selection; raises when it is gone.
  void Sostituisci(const QString& programma, int idUtente, int progressivo, const QString& parametri);
  void Rinomina(const QString& programma, int idUtente, int progressivo, const QString& nome);
  void Elimina(const QString& programma, int idUtente, int progressivo);

  // Attempts of SalvaNuova before it gives up on a busy key.
  static constexpr int kMaxTentativi = 20;
  // Runs between choosing a number and writing it (tests: another session
  // takes the number meanwhile).
  std::function<void(int numero)> OnNumeroScelto;

 private:
  TXDatabase& db_;
};

// A view as the saved-selection commands see it.
struct TSavedSelectionView {
  QString NomeForm;                           // the view's name in ParametriEsecuzione
  TDataSet* DSMain = nullptr;                 // its selection dataset
  const TXTabellaDef* Descrittore = nullptr;  // the descriptor of that dataset, when it has one
  // The view's own handlers, when it has them.
  std::function<void(QStringList&)> OnSaveCurrentParams;
  std::function<void(const QStringList&)> OnLoadSavedParams;
};

// The save dialog's rules.
class TSaveSelectionLogic {
 public:
  TSaveSelectionLogic(TSavedSelectionStore& store, int idUtente) : store_(store), idUtente_(idUtente) {}

  void InitDlg(const TSavedSelectionView& view);
  const std::vector<TSelezioneSalvata>& Selezioni() const { return selezioni_; }
  int MaxProgressivo() const { return maxProgressivo_; }
  // OK pressed: false (nothing stored, the dialog stays) for "Nuovo" with an
  // empty name or "Sostituisci" without a current selection (`corrente` is
  // an index of Selezioni(), -1 for none).
  bool Conferma(bool nuovo, const QString& nome, int corrente);
  // The number written by the last Conferma.
  int ProgressivoSalvato() const { return salvato_; }

 private:
  TSavedSelectionStore& store_;
  int idUtente_;
  TSavedSelectionView view_;
  std::vector<TSelezioneSalvata> selezioni_;
  int maxProgressivo_ = 0;
  int salvato_ = 0;
};

// The base module's saved-selection commands: the menu of a view's
// selections, applying one, saving and managing them. The dialogs are
// replaceable (tests run them without a window).
class TSavedSelections {
 public:
  using SaveDialogRunner = std::function<bool(TSaveSelectionLogic&, QWidget* owner)>;
  using ManageDialogRunner =
      std::function<void(TSavedSelectionStore&, const QString& nomeForm, int idUtente, QWidget* owner)>;

  TSavedSelections(TXDatabase& db, int idUtente);
  ~TSavedSelections();

  // The menu: the view's selections above the separator, then
  // "Gestione parametri salvati".
  QMenu* Menu() const { return menu_.get(); }
  // Refills the menu with the view's selections and pops it up at the
  // button's bottom-left corner (not shown when `button` is null).
  void MostraMenuElencoParametri(const TSavedSelectionView& view, QWidget* button);
  // Applies the selection of a menu item (tag: its number).
  void DoMenuElencoParametriClick(QAction* sender);
  // Saves the view's current values through the save dialog; true when saved.
  bool SalvaParametri(const TSavedSelectionView& view, QWidget* owner = nullptr);
  void GestioneParametriSalvati(const TSavedSelectionView& view, QWidget* owner = nullptr);
  bool EsistonoParametriSalvati(const TSavedSelectionView& view) const;

  SaveDialogRunner SaveRunner;
  ManageDialogRunner ManageRunner;
  // What a click on a selection item and on the management item run (the
  // base module sends them through its own operations).
  std::function<void(QAction*)> OnItemClick;
  std::function<void()> OnGestioneClick;
  // The menu's entries when set (the shell's manager), else the store's.
  std::function<std::vector<TSelezioneSalvata>()> Elenca;
  // The view of the last menu.
  const TSavedSelectionView& VistaCorrente() const { return current_; }

 private:
  TSavedSelectionStore store_;
  int idUtente_;
  std::unique_ptr<QMenu> menu_;
  QAction* separatore_ = nullptr;
  QAction* gestione_ = nullptr;
  TSavedSelectionView current_;
  std::vector<TSelezioneSalvata> lista_;
};
