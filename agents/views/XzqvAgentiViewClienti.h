#pragma once
// TfXzqvAgentiViewClienti ("Clienti"): the maintenance view of the customers'
// mobile data, hosting the frame TFXzqvAgentiFrameClienti on the view's DSMain.
// Its print command runs the customers' list print through the menu choice
// "_XZQVAGENTI0104D_A" (preview) or "_S", never while a record is edited.

#include "framework/views/DBChildren.h"

class TDBNavigatore;
class TFXzqvAgentiFrameClienti;
class TFMDIMainBase;

class TfXzqvAgentiViewClienti : public TFDBChild {
  Q_OBJECT
 public:
  explicit TfXzqvAgentiViewClienti(QWidget* owner = nullptr);
  ~TfXzqvAgentiViewClienti() override;

  void FormCreate() override;
  void FormClose() override;
  void XFormXStampa(bool Anteprima);
  // The choice the print command sends (empty while editing).
  static QString SceltaStampa(bool Anteprima, bool inModifica);

  TDBNavigatore* Navigatore = nullptr;
  TFXzqvAgentiFrameClienti* FFrameFVClienti = nullptr;

 private:
  QWidget* contenitore_ = nullptr;
};

// The menu choice's run of a print (the main window's); tests replace it.
std::function<void(TFMDIMainBase* main, const QString& modulo, const QString& scelta)>& EseguiSceltaStampaAgenti();

// Registers the customers' and the customer groups' views and the customers' print form.
void RegistraVisteClienti();
