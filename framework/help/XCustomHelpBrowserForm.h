#pragma once
// Customer help: files in the "Help" folder of the session's custom folder,
// shown in the program's own browser window "Guida in linea".
//
// A topic's file is, in this order: <folder>/<topic>.pdf, or the file named by
// the topic's line "topic=file" in <folder>/CustomHelp.cfg (read once per
// run with XIniText; names compared without regard to case, first line
// wins). On this case-sensitive file system every part of a path is matched
// without regard to case, as the customer wrote it on Windows. No topic or
// configured name reaches outside the folder: ".." parts, absolute names and
// links that lead elsewhere give no file.
//
// HTML and text files show in the window's QTextBrowser; a PDF goes to the
// desktop's viewer (ApriConDesktop) and the window shows a line with a link to
// open it again. A file already shown is not loaded again.

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

class QPushButton;
class QTextBrowser;

// "<custom folder>/Help" (the sub-folder matched without regard to case);
// empty without a custom folder.
QString CartellaHelpPersonalizzato(const QString& cartellaCustom);

// The value of `nome` in "name=value" lines; empty without one.
QString ValoreHelpPersonalizzato(const QStringList& righe, const QString& nome);

// A relative path inside `cartella`, matched part by part without regard to
// case; empty when it does not exist or would leave the folder.
QString FileDentroCartella(const QString& cartella, const QString& relativo);

// The look-up without any window: `righe` are the lines of CustomHelp.cfg.
QString TrovaFileHelpPersonalizzato(const QString& cartella, const QStringList& righe, const QString& topic);

// The look-up of the run (the session's custom folder, the list loaded on
// first use): true with the file's path when customer help exists.
bool TrovaHelpPersonalizzato(const QString& topic, QString& percorso);

// Shows the customer help of a topic in the browser window; false without one.
bool MostraHelpPersonalizzato(const QString& topic);

// Forgets the loaded list and closes the window (end of the run, tests).
void LiberaHelpPersonalizzato();

class TFCustomHelpBrowser : public QDialog {
  Q_OBJECT
 public:
  explicit TFCustomHelpBrowser(QWidget* owner = nullptr);

  QString FTopic;
  QTextBrowser* WebBrowser;
  QPushButton* btnChiudi;
  QPushButton* btnGuidaStandard;

  // The file shown, empty before the first.
  QString Posizione() const { return posizione_; }
  // Shows the file (nothing when it is already the one shown).
  void Naviga(const QString& file);
  // "Apri guida standard": the standard help of FTopic, then the window closes.
  void ApriGuidaStandard();

 private:
  void ApriCollegamento(const QUrl& url);
  QString posizione_;
};

// The one browser window, null when none is open.
TFCustomHelpBrowser* FCustomHelpBrowser();
