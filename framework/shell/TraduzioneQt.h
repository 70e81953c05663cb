#pragma once
// Qt's own texts (the standard dialogs' buttons and captions: file chooser,
// printer set-up, colour chooser) in Italian: Qt's translation "qtbase_it"
// from Qt's translations folder, installed on the application.

class QCoreApplication;
class QTranslator;

// Installs the translation, owned by the application (deleting it takes it
// away again); null when Qt's Italian translation is not installed on this
// machine (the dialogs then stay in Qt's own language). Once at start.
QTranslator* InstallaTraduzioneQt(QCoreApplication& app);
