#pragma once
// Where things are on the local machine: the user's and the machine's folders,
// the temporary folder, the computer and user names, the folder of the maker's
// shared libraries, and new unique temporary files and folders. Every part of
// the system asks the one instance, CartelleSpeciali(), instead of the platform.
//
// Every folder comes back with a trailing "/" (empty when unknown). The
// Windows shell folders map to their Linux counterparts:
//   Docs            the user's documents (XDG "DOCUMENTS", QStandardPaths)
//   ApplData        the user's configuration (XDG_CONFIG_HOME, ~/.config)
//   ApplDataLocale  the user's data (XDG_DATA_HOME, ~/.local/share)
//   ApplDataComune  the machine's configuration (first of XDG_CONFIG_DIRS, /etc/xdg)
//   Programmi       /opt/ (add-on program packages)
//   ProgrammiComuni /usr/local/lib/
//   System          /usr/lib/
//   Windows, DocsComuni: no counterpart, always empty
//   Temp            QDir::tempPath() (TMPDIR, else /tmp)
// NomeComputer is the host name; NomeUtente the login name of the effective
// user. BRVCommonDll is the machine's registry value
// "Software\Brevanta\Common" / "DllPath" (see XRegistryStore.h).

#include <QString>

class TCartelleSpeciali {
 public:
  TCartelleSpeciali() = default;

  QString BRVCommonDll() const;
  QString System() const;
  QString Windows() const;
  QString Temp() const;
  // The folder set by SetCartellaDocumentiUtente while it exists; else the
  // user's documents folder, made (mode 0700) when missing, or the home
  // folder when it cannot be made.
  QString Docs();
  QString DocsComuni() const;
  QString Programmi() const;
  QString ProgrammiComuni() const;
  QString ApplData() const;
  QString ApplDataComune() const;
  QString ApplDataLocale() const;
  QString NomeComputer() const;
  QString NomeUtente() const;

  // The user's private folder for work databases, locks and slot files:
  // XDG_RUNTIME_DIR when it is a folder of this user that no one else may
  // enter, else "<user's cache>/tavo-runtime", created with mode 0700 (the
  // cache is XDG_CACHE_HOME or the home folder's ".cache"). Raises when
  // neither can be had: never a shared temporary folder.
  QString CartellaPrivata() const;

  // A caller may point the documents folder elsewhere (the registry's
  // setting); Docs() answers it while it exists.
  QString CartellaDocumentiUtente() const { return FCartellaDocumentiUtente; }
  void SetCartellaDocumentiUtente(const QString& folder) { FCartellaDocumentiUtente = folder; }

  // BRVCommonDll() + DllName when that file exists, else DllName unchanged.
  QString GetCommonDllName(const QString& DllName) const;

  // A new, empty file (mode 0600) named with the first three characters of
  // Prefisso, eight hexadecimal digits and ".tmp". The folder is Temp(), or
  // SubPath: absolute when it begins with "/" or "\", else under Temp(); "\"
  // counts as "/". The folder must exist. Empty text on failure.
  QString NomeFileTemporaneo(const QString& Prefisso, const QString& SubPath) const;

  // A new folder (mode 0700) named and placed as NomeFileTemporaneo names its
  // files. Created in one step, so that no other process can take the name in
  // between. Empty text on failure.
  QString NomeCartellaTemporanea(const QString& Prefisso, const QString& SubPath) const;

 private:
  QString FCartellaDocumentiUtente;
};

// Creates `folder` (and its missing parents, mode 0700) and checks that it is
// a real folder (not a link) of the effective user that nobody else may
// write into. False with the reason otherwise.
bool PreparaCartellaUtente(const QString& folder, QString* motivo = nullptr);

// Before the QApplication: when XDG_RUNTIME_DIR is missing or not the
// user's own, points it at CartellaPrivata(), so Qt and every child use the
// private folder (and Qt warns of no "/tmp/runtime-<user>"). Raises as
// CartellaPrivata does.
void ImpostaCartellaRuntime();

// The process's one instance.
TCartelleSpeciali& CartelleSpeciali();
