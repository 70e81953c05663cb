#pragma once
// "Ordinamento righe": the rows of a dataset put into a new order by dragging
// them or with the up and down buttons, then a new order number written into
// each row whose number changed. The numbers are chosen so that no two rows
// share a number while the rows are written one by one, and never one held
// by a row marked deleted (state 3). The dialog knows nothing of the table
// it orders: the caller names the order field, the state field and the
// columns to show.

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <functional>
#include <vector>

class QTimer;
class QToolButton;
class QPushButton;
class TDataSet;
class TKDBGriglia;

// The call's parameters.
struct TParsOrdina {
  TDataSet* Tabella = nullptr;     // the dataset to reorder
  QString CampoOrdine;             // the integer order field
  QString CampoStato;              // the row-state field, or empty
  QString Colonne;                 // the fields shown, separated by ";"
  TKDBGriglia* Griglia = nullptr;  // a grid whose column settings are reused, or none
};

// One row as the renumbering sees it: the number loaded and the one to write.
struct TNumeroOrdine {
  int Vecchio = 0;
  int Nuovo = 0;
};

// Gives new numbers to rows in their new order (`righe` in list order, each
// Nuovo equal to Vecchio on entry) so that they increase, none is 0, none is
// another row's old number and none is in `cancellati`. Answers the highest
// number (that of the last row; 0 without rows).
int RinumeraOrdine(std::vector<TNumeroOrdine>& righe, const QList<int>& cancellati);

// One row of the list: the first field as caption, the other fields, then the
// hidden display position, old number and new number.
class TfdlgOrdinamentoItem : public QTreeWidgetItem {
 public:
  TfdlgOrdinamentoItem(int colonne, quint64 bookmark);
  quint64 Bookmark() const { return bookmark_; }
  int Posizione() const;
  void SetPosizione(int posizione);
  int Vecchio() const;
  int Nuovo() const;
  void SetNuovo(int numero);
  // Sorting by the display position, as integers.
  bool operator<(const QTreeWidgetItem& other) const override;

 private:
  int colonne_;
  quint64 bookmark_;
};

class TfdlgOrdinamento;

// The list: internal moves only; a drop lands the dragged item before its target.
class TfdlgOrdinamentoLista : public QTreeWidget {
  Q_OBJECT
 public:
  explicit TfdlgOrdinamentoLista(TfdlgOrdinamento* dialogo);

 protected:
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  TfdlgOrdinamento* dialogo_;
};

class TfdlgOrdinamento : public QDialog {
  Q_OBJECT
 public:
  explicit TfdlgOrdinamento(QWidget* owner = nullptr);
  ~TfdlgOrdinamento() override;

  TfdlgOrdinamentoLista* lvRighe;
  QToolButton* sbUp;
  QToolButton* sbDown;
  QPushButton* btOk;
  QPushButton* btAnnulla;
  QTimer* UpTimer;
  QTimer* DownTimer;

  TDataSet* Tabella = nullptr;
  QString Campo;
  QString Stato;
  int MaxNumOrdine = 0;
  QStringList ListaCancellati;

  // Loads the rows of Tabella (the columns of `colonne`, the grid's settings).
  void CaricaRighe(const QString& colonne, TKDBGriglia* griglia);
  // The items in display order.
  QList<TfdlgOrdinamentoItem*> Elementi() const;
  TfdlgOrdinamentoItem* Selezionato() const;

  // The handlers.
  void lvRigheDragDrop(TfdlgOrdinamentoItem* trascinato, TfdlgOrdinamentoItem* destinazione);
  void PulsantiClick(QToolButton* pulsante);
  void AggiornaPulsanti();
  void sbUpMouseDown();
  void sbUpMouseUp();
  void sbDownMouseDown();
  void sbDownMouseUp();
  void UpTimerTimer();
  void DownTimerTimer();
  void btOkClick();
  // The numbers to write (RinumeraOrdine over the list), then the rows written.
  void RinumeraOrdine();
  void ScriviRighe();

 private:
  void Ordina();
  void Ripeti(QToolButton* pulsante, QTimer* timer);
  int colonne_ = 0;
};

// Raises "Nessun record presente: impossibile utilizzare la funzione di
// ordinamento." for an empty dataset; otherwise shows the dialog. True when
// the user saved; `maxNumOrdine` then holds the highest number written.
bool EseguiOrdinamento(QWidget* owner, const TParsOrdina& pars, int& maxNumOrdine);

// The modal run of the dialog (tests drive it instead); by default exec().
std::function<int(TfdlgOrdinamento&)>& EseguiDialogoOrdinamento();
