#pragma once
// The closing reports of a synchronisation run: collections, new customers
// and imported documents, each a report form over one of the agents data
// module's lists, printed, written to a PDF and mailed, or both, as the
// agents module configuration (FlTipoLav) says.

#include "framework/printing/ZT4ReportB.h"

class TDataSet;

class TfXzqvAgentiStampaElencoIncassi : public TfZT4ReportB {
  Q_OBJECT
 public:
  explicit TfXzqvAgentiStampaElencoIncassi(QObject* owner = nullptr);
  void InitForm(TDataSet* ADati);
  TXReportGroup* grAgente = nullptr;
};

class TFXzqvAgentiStampaElencoClientiNuovi : public TfZT4ReportB {
  Q_OBJECT
 public:
  explicit TFXzqvAgentiStampaElencoClientiNuovi(QObject* owner = nullptr);
  void EseguiUI(TDataSet* ADati);
  TXReportGroup* grDispositivo = nullptr;
};

class TFXzqvAgentiStampaElencoDocumenti : public TfZT4ReportB {
  Q_OBJECT
 public:
  explicit TFXzqvAgentiStampaElencoDocumenti(QObject* owner = nullptr);
  void EseguiUI(TDataSet* ADati);
  TXReportGroup* grDispositivo = nullptr;
};

// The PDF of a closing report (0 collections "Incassi.pdf", 1 new customers
// "Clienti.pdf", 2 documents "Documenti.pdf", else "Allegato.pdf") in the
// user's documents folder, made when missing; an existing file is deleted
// first, and a file that cannot be deleted raises.
QString NomeFilePdfChiusura(int tipo);
