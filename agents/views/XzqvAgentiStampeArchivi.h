#pragma once
// The list prints of the small archives: vehicles, device categories,
// visit-round codes and article lists (summary or detailed), each with its
// main query as a template ("{WHERE XWHERE}", "{ORDER BY XORDERBY}").

#include "agents/views/XzqvAgentiStampe.h"

class TfXzqvAgentiStampaAutomezzi : public TXzqvAgentiStampaElenco {
  Q_OBJECT
 public:
  explicit TfXzqvAgentiStampaAutomezzi(QObject* owner = nullptr);
};

class TfXzqvAgentiStampaCategorieFV : public TXzqvAgentiStampaElenco {
  Q_OBJECT
 public:
  explicit TfXzqvAgentiStampaCategorieFV(QObject* owner = nullptr);
};

class TfXzqvAgentiStampaGiriVisita : public TXzqvAgentiStampaElenco {
  Q_OBJECT
 public:
  explicit TfXzqvAgentiStampaGiriVisita(QObject* owner = nullptr);
};

// One group per list; the detailed kind prints the rows with their captions.
class TfXzqvAgentiStampaListeArticoli : public TXzqvAgentiStampaElenco {
  Q_OBJECT
 public:
  explicit TfXzqvAgentiStampaListeArticoli(QObject* owner = nullptr);
  void InitPars(bool FlSintetica) override;
  // Hides the rows and their captions for the summary kind.
  void StampaAnalitica();

  TXReportGroup* ppGruppoLista = nullptr;
  TXLabel* lbCategoria = nullptr;
  TXLabel* lbProdotto = nullptr;
};

QStringList SQLStampaAutomezzi();
QStringList SQLStampaCategorieFV();
QStringList SQLStampaGiriVisita();
QStringList SQLStampaListeArticoli();
