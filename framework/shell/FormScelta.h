#pragma once
// Opening the view of a menu choice: what the launch needs of a view form and
// of the main window, and the launch itself. The user's access to the choice
// is read by the business layer, which installs the reading
// (LeggiAccessoScelta); without one every choice is open.

#include <QString>
#include <functional>

// What the menu-choice launch needs of a view form.
class TFormScelta {
 public:
  virtual ~TFormScelta() = default;
  virtual void InitProtezioni(int TipoAccesso, int Visibilita, const QString& HelpScelta, int Modo) = 0;
  virtual void Show() = 0;
  // Brings an open view to the front, restored when minimised.
  virtual void BringToFront() = 0;
};
struct TFormSceltaClass {
  QString name;  // the class name ("TfXzqvAgentiView...")
  std::function<TFormScelta*()> create;
};

// What it needs of the main window (absent: no last choice, no child views).
class TMenuSceltaWindow {
 public:
  virtual ~TMenuSceltaWindow() = default;
  virtual QString UltimaScelta() const = 0;
  virtual void SetUltimaScelta(const QString& scelta) = 0;
  virtual QString UltimaSceltaHelp() const = 0;
  virtual void SetUltimaSceltaHelp(const QString& help) = 0;
  virtual int MDIChildCount() const = 0;
  virtual void MDIChildClose() = 0;
};
void SetMenuSceltaWindow(TMenuSceltaWindow* window);

// The current user's access type and visibility for a program code.
using TLetturaAccessoScelta = std::function<void(const QString& programma, int& TipoAccesso, int& Visibilita)>;
TLetturaAccessoScelta& LeggiAccessoScelta();

// Opens the view of the last menu choice: true when a new form was created
// and shown. A refused user (access type 3) gets "Accesso non consentito al
// programma!" and false, even when the view is open already.
bool ApriFormScelta(const TFormSceltaClass& classe, TFormScelta*& form, int modo);
