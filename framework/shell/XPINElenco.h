#pragma once
// "Elenco memorandum": the current user's notes that are not linked to a
// record, open or closed, sortable by sender, title or day; a double click
// opens the note. The rows and their order are the plain functions below.

#include <QDate>
#include <QDialog>
#include <QPointer>
#include <QString>

#include <vector>

class QTreeWidget;
class QTreeWidgetItem;
class TXDatabase;

struct TXRigaElencoPostIN {
  int KPostIN = 0;
  QString Da;  // the sender's name, "Nessuno" when unknown
  QString Titolo;
  QDate Data;
  int Allegati = 0;
};

// The user's unlinked notes with their senders' names (from `login` when given).
std::vector<TXRigaElencoPostIN> RigheElencoPostIN(TXDatabase& company, TXDatabase* login, int utente);
// Sorted by column 0 (sender), 1 (title) or 2 (day, notes of one day equal).
void OrdinaElencoPostIN(std::vector<TXRigaElencoPostIN>& rows, int column, bool descending);

class TfPINElenco : public QWidget {
  Q_OBJECT
 public:
  explicit TfPINElenco(QWidget* owner);

  void Riempi();
  // A click on a column title: that column ascending, the same again reverses.
  void OrdinaPer(int column);
  void ApriRiga(int row);

  QTreeWidget* Elenco;
  QPointer<QWidget> vOwner;
  int ColumnOrder = 0;
  bool ColumnOrderDesc = false;
  std::vector<TXRigaElencoPostIN> Righe;

 private:
  void MostraRighe();
};

// Opens the list owned by the main window, filled and shown (not modal).
TfPINElenco* MostraElencoPostIN(QWidget* owner);
