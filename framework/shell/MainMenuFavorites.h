#pragma once
// "Organizza preferiti": the modal dialog that renames, deletes and reorders
// the favourites of the menu model. Its OK rebuilds the favourites folder of
// XMenu() in the rows' order; nothing is written to the user here (the
// model's SaveFavorites does that later).

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QListWidget;
class QListWidgetItem;
class QPushButton;
class TXMenuItem;

// One favourite being edited: its item (not owned) and the description typed.
struct TXMenuFavorite {
  TXMenuItem* FMenuItem = nullptr;
  QString FDescription;
};

class TOrganizeFavoritesForm : public QDialog {
  Q_OBJECT
 public:
  explicit TOrganizeFavoritesForm(QWidget* parent = nullptr);
  ~TOrganizeFavoritesForm() override;

  // Creates the dialog, runs it modally and answers true when it closed with OK.
  static bool ShowDialog(QWidget* parent = nullptr);
  // Runs the dialog in place of exec (tests); null: exec again.
  static void SetDialogRunner(std::function<bool(TOrganizeFavoritesForm&)> runner);

  int Count() const;
  QString Caption(int row) const;
  int CurrentRow() const;
  void SetCurrentRow(int row);

  // The commands of the buttons.
  void Rinomina(const QString& text);  // the in-place edit's result
  void Elimina();                      // asks first
  void SpostaSu();
  void SpostaGiu();
  // Moves a row in front of another (a drop).
  void Sposta(int from, int before);
  void Ok();

  QListWidget* ListView;
  QPushButton *btnRinomina, *btnElimina, *btnSu, *btnGiu, *btnOk, *btnAnnulla;

 private:
  void UpdateButtons();
  TXMenuFavorite* FavoriteOf(const QListWidgetItem* row) const;

  std::vector<std::unique_ptr<TXMenuFavorite>> FItems;
};
