#pragma once
// The prints of the messages and of the agent substitutions, with their
// parameter forms (the list-print pattern of XzqvAgentiViewPStampa.h).

#include "agents/views/XzqvAgentiViewPStampa.h"
#include "framework/printing/ZT4ReportB.h"

class QLabel;

// "Messaggi": grouped by date, each message with its recipient and texts.
class TfXzqvAgentiStampaMessaggi : public TfZT4ReportB {
  Q_OBJECT
 public:
  explicit TfXzqvAgentiStampaMessaggi(QObject* owner = nullptr);
};
QStringList SQLStampaMessaggi();

// "Sostituzioni": per substitution the two agents, the period and the chosen customers.
class TfXzqvAgentiStampaSostituzioneAgenti : public TfZT4ReportB {
  Q_OBJECT
 public:
  explicit TfXzqvAgentiStampaSostituzioneAgenti(QObject* owner = nullptr);
};
QStringList SQLStampaSostituzioneAgenti();

class TFXzqvAgentiViewPMessaggi : public TXzqvAgentiVistaParametriStampa {
  Q_OBJECT
 public:
  explicit TFXzqvAgentiViewPMessaggi(TXDatabase* ditta = nullptr);

 protected:
  QString Condizioni() override;
  TfZT4ReportB* CreaReport() override;
};

class TFXzqvAgentiViewPSostituzioneAgenti : public TXzqvAgentiVistaParametriStampa {
  Q_OBJECT
 public:
  explicit TFXzqvAgentiViewPSostituzioneAgenti(TXDatabase* ditta = nullptr);
  QLabel* _dsAgenteDa;
  QLabel* _dsAgenteA;

 protected:
  QString Condizioni() override;
  TfZT4ReportB* CreaReport() override;
};

void RegistraStampeMessaggiSostituzioni();
