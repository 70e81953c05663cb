#pragma once
// The utilities menu's editor: "Menù Utilità" lists the user's utilities
// (description=command lines, "-" lines as separators) to add, edit, delete
// and reorder, and the command editor edits one description and its command.
//
// The pairs are kept by position, so two utilities with the same description
// keep their own commands.

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include "framework/shell/MdiMainRules.h"

class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

class TFEditMenuUtility : public QDialog {
  Q_OBJECT
 public:
  TFEditMenuUtility(QWidget* parent, bool nuovo);

  QLineEdit* EDescrizione;
  QLineEdit* EComando;
  QToolButton* sbComando;
  QPushButton* Button1;
  QPushButton* Button2;
  QPushButton* Help;

  // The command editor's state from the description.
  void AggiornaStato();
  // The file chooser on the current command (SceltaFile replaces the chooser in tests).
  void sbComandoClick();
  static std::function<QString(QWidget* parent, const QString& current)>& SceltaFile();
};

class TFMenuUtilita : public QDialog {
  Q_OBJECT
 public:
  TFMenuUtilita(QWidget* parent, const QStringList& righe);

  QListWidget* Descrizioni;
  QListWidget* Comandi;  // hidden: the description=command line of each row
  QPushButton *New, *Edit, *Delete, *MoveUp, *MoveDown, *Button1, *Button2, *Help;

  // The lines as OK writes them.
  QStringList Righe() const;
  const std::vector<TXComandoUtilita>& Coppie() const { return FCoppie; }

  void NewClick();
  void EditClick();
  void DeleteClick();
  void MoveUpClick();
  void MoveDownClick();
  // A file dropped on the dialog: a new entry with its name and path.
  void FileRilasciato(const QString& path);

 protected:
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  void Ricarica(int selezione);
  void AggiornaPulsanti();
  void Aggiungi(const QString& descrizione, const QString& comando, bool nuovo);
  std::vector<TXComandoUtilita> FCoppie;
};

// Runs a dialog of this editor modally (tests replace it): its result code.
std::function<int(QDialog&)>& EseguiDialogoUtilita();

// The command editor: true on OK with the two texts given back.
bool EditaComandoUtilita(QString& descrizione, QString& comando, bool nuovo, int helpContext,
                         QWidget* parent = nullptr);
// The utilities editor on `righe`: true on OK with the lines rewritten.
bool EditaMenuUtilita(QStringList& righe, int helpContext, QWidget* parent = nullptr);
