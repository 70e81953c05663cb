#pragma once
// The four device views: devices ("Dispositivi"), their additional data,
// printer types and print layouts. Each presents the table of its data module
// (XzqvAgentiDMDispositivi.h) on one record with a navigator; the device view
// also prints the device list.

#include "agents/views/XzqvAgentiViste.h"

#include <QList>
#include <memory>

class QGridLayout;
class QLabel;
class TKComboBox;
class TKDBCheckBox;
class TKDBEdit;
class TKDBMemo;
class TXzqvAgentiDMArchivio;
class TDMXzqvAgentiDispositivi;
class TDMXzqvAgentiDispositiviDatAgg;
class TDMXzqvAgentiTipiStampanti;
class TDMXzqvAgentiTracciatiStampa;

// A single-record view over one data module: navigator on top, then rows of
// caption and control.
class TXzqvAgentiVistaScheda : public TXzqvAgentiVista {
  Q_OBJECT
 public:
  TXzqvAgentiVistaScheda(const QString& caption, QWidget* parent = nullptr);
  ~TXzqvAgentiVistaScheda() override;

 protected:
  void FormShow() override;
  // Binds the view to the module's table (data source, navigator, protection).
  void Collega(TXzqvAgentiDMArchivio* modulo);
  TKDBEdit* Edit(const QString& caption, const QString& campo, int larghezza = 120);
  TKDBCheckBox* Spunta(const QString& caption, const QString& campo);
  // A list of the field's values from the data dictionary.
  TKComboBox* Lista(const QString& caption, const QString& campo);
  TKDBMemo* Memo(const QString& caption, const QString& campo);
  // A description label beside the last control.
  QLabel* Descrizione(const QString& nome);

  std::unique_ptr<TXDataSource> sorgente_;
  QWidget* pannello_ = nullptr;
  QGridLayout* griglia_ = nullptr;
  int riga_ = 0;
  QWidget* ultimo_ = nullptr;
};

class TFXzqvAgentiViewDispositivi : public TXzqvAgentiVistaScheda {
  Q_OBJECT
 public:
  explicit TFXzqvAgentiViewDispositivi(QWidget* parent = nullptr);
  ~TFXzqvAgentiViewDispositivi() override;
  // The device list (Part of the list prints): range, kind and order asked first.
  void XFormXStampa(bool Anteprima);

  TDMXzqvAgentiDispositivi* DM = nullptr;
  TKDBEdit* IdDispositivo = nullptr;
  TKDBEdit* DsDispositivo = nullptr;
  TKDBEdit* IdAgente = nullptr;
  QLabel* _dsAgente = nullptr;
  TKDBEdit* PrefissoNuoviClienti = nullptr;
  TKDBEdit* FlTipoStampante = nullptr;
  QLabel* _DsTipoStampante = nullptr;
  TKDBEdit* CartellaDati = nullptr;
  TKDBCheckBox* FlZoomGiacenza = nullptr;
  TKDBCheckBox* FlStorico = nullptr;
  TKDBCheckBox* FlFrequenti = nullptr;
  TKDBCheckBox* FlUtilizzo = nullptr;

 private:
  void AggiornaDescrizioni();
};

class TFXzqvAgentiViewDispositiviDatAgg : public TXzqvAgentiVistaScheda {
  Q_OBJECT
 public:
  explicit TFXzqvAgentiViewDispositiviDatAgg(QWidget* parent = nullptr);
  TDMXzqvAgentiDispositiviDatAgg* DM = nullptr;
  TKDBEdit* IdDispositivo = nullptr;
  TKDBEdit* Imei = nullptr;
  TKComboBox* FlSistemaOperativo = nullptr;
  TKComboBox* FlTipoDispositivo = nullptr;
};

class TFXzqvAgentiViewTipiStampanti : public TXzqvAgentiVistaScheda {
  Q_OBJECT
 public:
  explicit TFXzqvAgentiViewTipiStampanti(QWidget* parent = nullptr);
  TDMXzqvAgentiTipiStampanti* DM = nullptr;
  TKDBEdit* FlTipoStampante = nullptr;
  TKDBEdit* DsTipoStampante = nullptr;
};

class TFXzqvAgentiViewTracciatiStampa : public TXzqvAgentiVistaScheda {
  Q_OBJECT
 public:
  explicit TFXzqvAgentiViewTracciatiStampa(QWidget* parent = nullptr);
  TDMXzqvAgentiTracciatiStampa* DM = nullptr;
  TKDBEdit* FlTipoStampante = nullptr;
  QLabel* _DsTipoStampante = nullptr;
  TKComboBox* FlTipoDocumento = nullptr;
  TKComboBox* Sezione = nullptr;
  TKDBMemo* Definizione = nullptr;
};

// Registers the four views (without replacing a class registered first).
void RegistraVisteDispositivi();
