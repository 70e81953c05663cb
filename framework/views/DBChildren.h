#pragma once
// The five ready-made views on TFDBChildBase: a plain view (TFDBChild), a
// grid over DSMain (TFDBGridChild), a table page and a detail page
// (TFDBTabChild), and two parameter views with "&Esegui" and "&Chiudi"
// (TFDBChildPars; TFDBChildParsPage adds the pages "Parametri" and
// "Risultati"). A descendant puts its controls in the given containers.

#include "framework/views/DBChildB.h"

#include <array>

class QFrame;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

class TFDBChild : public TFDBChildBase {
  Q_OBJECT
 public:
  explicit TFDBChild(QWidget* owner = nullptr);
};

class TFDBGridChild : public TFDBChildBase {
  Q_OBJECT
 public:
  explicit TFDBGridChild(QWidget* owner = nullptr);
  QFrame* ContenitoreGriglia;
  TKDBGriglia* DBGriglia;
};

class TFDBTabChild : public TFDBChildBase {
  Q_OBJECT
 public:
  explicit TFDBTabChild(QWidget* owner = nullptr);
  QWidget* PaginaTabella;
  TKDBGriglia* DBGriglia;
  QScrollArea* PaginaDettaglio;
  // The detail page's contents (the scroll box's widget).
  QWidget* ScrollBox;
  std::array<QWidget*, 2> Pagine{};  // 0 table, 1 detail
  int PaginaCorrente = 1;

  void FormCreate() override;
  // The grid follows DSMain on the table page only; only the current page shows.
  virtual void MostraPagina();
  virtual void CambiaPagina(int Pagina);
};

class TFDBChildPars : public TFDBChildBase {
  Q_OBJECT
 public:
  explicit TFDBChildPars(QWidget* owner = nullptr);
  // The parameters' area above the buttons.
  QWidget* PannelloParametri;
  QWidget* PannelloPulsanti;
  QPushButton* btEsegui;
  QPushButton* btChiudi;

  void FormCreate() override;
  void FormClose() override;
  // F10 (the post key) clicks "&Esegui"; every other key goes on.
  virtual void ChildKeyPress(int key, Qt::KeyboardModifiers shift, bool& Continua);
  // "&Esegui": the focus to the button (descendants run their job after it).
  virtual void btEseguiClick();
};

class TFDBChildParsPage : public TFDBChildBase {
  Q_OBJECT
 public:
  explicit TFDBChildParsPage(QWidget* owner = nullptr);
  TKPageControl* KPageControl;
  QWidget* tsParametri;
  QWidget* tsRisultati;
  // The parameters' area of page "Parametri", above the buttons.
  QWidget* PannelloParametri;
  QPushButton* btEsegui;
  QPushButton* btChiudi;

  void FormCreate() override;
  void FormClose() override;
  virtual void ChildKeyPress(int key, Qt::KeyboardModifiers shift, bool& Continua);
  virtual void btEseguiClick();
};
