#pragma once
// The four device views: devices ("Dispositivi"), their additional data,
// printer types and print layouts. Each is a single-record view on TFDBChild
// over the table of its data module (XzqvAgentiDMDispositivi.h), with a
// navigator on top; the device view also prints the device list.
//
// Opened as maintenance views (view kind 0) they go back to the record the
// user last worked on in a view of the same class during this run, unless a
// field's maintenance hands a value over; the first time, to the first record.

#include "agents/views/XzqvAgentiViste.h"
#include "framework/views/DBChildren.h"

#include <QVariant>

class QGridLayout;
class QLabel;
class TDBNavigatore;
class TKComboBox;
class TKDBCheckBox;
class TKDBEdit;
class TKDBMemo;
class TXTable;
class TXzqvAgentiDMArchivio;
class TDMXzqvAgentiDispositivi;
class TDMXzqvAgentiDispositiviDatAgg;
class TDMXzqvAgentiTipiStampanti;
class TDMXzqvAgentiTracciatiStampa;

// A single-record view over one data module: navigator on top, then rows of
// caption and control.
class TXzqvAgentiVistaScheda : public TFDBChild {
  Q_OBJECT
 public:
  explicit TXzqvAgentiVistaScheda(const QString& caption, QWidget* owner = nullptr);
  ~TXzqvAgentiVistaScheda() override;

  void InitProtezioni(int lAccesso, int lProtezione, const QString& HTopic, int Tipo) override;
  void FormCreate() override;
  void FormClose() override;

  TDBNavigatore* Navigatore = nullptr;

  // The key of the record a view of the class was last left on (invalid: none).
  static QVariant UltimoRecord(const QString& nomeClasse);
  static void AzzeraUltimiRecord();

 protected:
  // Binds the view to the module's table (data source, navigator).
  void Collega(TXzqvAgentiDMArchivio* modulo);
  TKDBEdit* Edit(const QString& caption, const QString& campo, int larghezza = 120);
  TKDBCheckBox* Spunta(const QString& caption, const QString& campo);
  // A list of the field's values from the data dictionary.
  TKComboBox* Lista(const QString& caption, const QString& campo);
  TKDBMemo* Memo(const QString& caption, const QString& campo);
  // A description label beside the last control.
  QLabel* Descrizione(const QString& nome);
  // The descriptions beside the codes, at every change of the record.
  virtual void AggiornaDescrizioni() {}

  TXTable* Tabella() const { return tabella_; }

 private:
  TXTable* tabella_ = nullptr;
  QWidget* pannello_ = nullptr;
  QGridLayout* griglia_ = nullptr;
  int riga_ = 0;
};

class TFXzqvAgentiViewDispositivi : public TXzqvAgentiVistaScheda {
  Q_OBJECT
 public:
  explicit TFXzqvAgentiViewDispositivi(QWidget* owner = nullptr);
  // The device list: range, kind and order asked first.
  void XFormXStampa(bool Anteprima);

  TDMXzqvAgentiDispositivi* DM = nullptr;
  TKDBEdit* IdDispositivo = nullptr;
  TKDBEdit* DsDispositivo = nullptr;
  TKDBEdit* IdAgente = nullptr;
  QLabel* _dsAgente = nullptr;
  TKDBEdit* IdAutomezzo = nullptr;
  QLabel* _dsAutomezzo = nullptr;
  TKDBEdit* PrefissoNuoviClienti = nullptr;
  TKDBEdit* FlTipoStampante = nullptr;
  QLabel* _DsTipoStampante = nullptr;
  TKDBEdit* CartellaDati = nullptr;
  TKDBCheckBox* FlZoomGiacenza = nullptr;
  TKDBCheckBox* FlStorico = nullptr;
  TKDBCheckBox* FlFrequenti = nullptr;
  TKDBCheckBox* FlUtilizzo = nullptr;

 protected:
  void AggiornaDescrizioni() override;
};

class TFXzqvAgentiViewDispositiviDatAgg : public TXzqvAgentiVistaScheda {
  Q_OBJECT
 public:
  explicit TFXzqvAgentiViewDispositiviDatAgg(QWidget* owner = nullptr);
  TDMXzqvAgentiDispositiviDatAgg* DM = nullptr;
  TKDBEdit* IdDispositivo = nullptr;
  TKDBEdit* Imei = nullptr;
  TKComboBox* FlSistemaOperativo = nullptr;
  TKComboBox* FlTipoDispositivo = nullptr;
};

class TFXzqvAgentiViewTipiStampanti : public TXzqvAgentiVistaScheda {
  Q_OBJECT
 public:
  explicit TFXzqvAgentiViewTipiStampanti(QWidget* owner = nullptr);
  TDMXzqvAgentiTipiStampanti* DM = nullptr;
  TKDBEdit* FlTipoStampante = nullptr;
  TKDBEdit* DsTipoStampante = nullptr;
};

class TFXzqvAgentiViewTracciatiStampa : public TXzqvAgentiVistaScheda {
  Q_OBJECT
 public:
  explicit TFXzqvAgentiViewTracciatiStampa(QWidget* owner = nullptr);
  TDMXzqvAgentiTracciatiStampa* DM = nullptr;
  TKDBEdit* FlTipoStampante = nullptr;
  QLabel* _DsTipoStampante = nullptr;
  TKComboBox* FlTipoDocumento = nullptr;
  TKComboBox* Sezione = nullptr;
  TKDBMemo* Definizione = nullptr;

 protected:
  void AggiornaDescrizioni() override;
};

// Registers the four views (without replacing a class registered first).
void RegistraVisteDispositivi();
