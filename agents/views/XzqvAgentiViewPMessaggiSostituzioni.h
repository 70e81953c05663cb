#pragma once
// The prints of the messages and of the agent substitutions, with their
// parameter forms (the list-print pattern of XzqvAgentiViewP.h).

#include "agents/views/XzqvAgentiViewP.h"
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

class TFXzqvAgentiViewPMessaggi : public TFXzqvAgentiViewPBase {
  Q_OBJECT
 public:
  explicit TFXzqvAgentiViewPMessaggi(TXDatabase* database = nullptr, QWidget* owner = nullptr);
  void StampaReport() override;
  QString Condizioni() const;
};

class TFXzqvAgentiViewPSostituzioneAgenti : public TFXzqvAgentiViewPBase {
  Q_OBJECT
 public:
  explicit TFXzqvAgentiViewPSostituzioneAgenti(TXDatabase* database = nullptr, QWidget* owner = nullptr);
  void StampaReport() override;
  QString Condizioni() const;

  QLabel* _dsAgenteDa;
  QLabel* _dsAgenteA;
};

void RegistraStampeMessaggiSostituzioni();
