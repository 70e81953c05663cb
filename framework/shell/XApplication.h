#pragma once
// The interactive program's application object. Qt lets no exception cross
// its event loop, so every event is delivered under a handler: an error that
// escapes a slot or an event handler is shown (through the main window's
// handler when there is one) and the program goes on.

#include <QApplication>
#include <exception>

class TXApplication : public QApplication {
 public:
  TXApplication(int& argc, char** argv) : QApplication(argc, argv) {}
  bool notify(QObject* receiver, QEvent* event) override;
};

// What the handler does with an error no one caught: the silent abort is
// dropped, anything else shown.
void GestisciEccezioneNonGestita(const std::exception& e);
