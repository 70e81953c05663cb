#pragma once
// TFXzqvAgentiViewGruppiClienti ("Gruppi clienti Tavo Agenti"): the customer
// groups on a table page and a detail page, and their list print
// TFXzqvAgentiStampaGrtuppiClienti ("Gruppi clienti Mobile") through the
// list-print action.

#include "agents/views/XzqvAgentiStampe.h"
#include "framework/views/DBChildren.h"

class TDBNavigatore;
class TKDBCheckBox;
class TKDBEdit;
class TXzqvAgentiDMGruppiClienti;

class TFXzqvAgentiViewGruppiClienti : public TFDBTabChild {
  Q_OBJECT
 public:
  explicit TFXzqvAgentiViewGruppiClienti(QWidget* owner = nullptr);
  ~TFXzqvAgentiViewGruppiClienti() override;
  void FormCreate() override;
  void XFormXStampa(bool Anteprima);

  TXzqvAgentiDMGruppiClienti* DM = nullptr;
  TDBNavigatore* Navigatore = nullptr;
  TKDBEdit* IdGruppoCliente = nullptr;
  TKDBEdit* DsGruppoCliente = nullptr;
  TKDBCheckBox* FlUtilizzo = nullptr;
};

class TFXzqvAgentiStampaGrtuppiClienti : public TXzqvAgentiStampaElenco {
  Q_OBJECT
 public:
  explicit TFXzqvAgentiStampaGrtuppiClienti(QObject* owner = nullptr);
};
