#pragma once
// The parameter forms of the agents module's list prints: each keeps its
// ranges and options in a dictionary memory table (tParam, shown by DSMain),
// turns the filled ones into a WHERE text and prints its report form.
//
// The condition text is a plain function over the connection (tests call it
// without a form); the form disables "&Esegui" and "&Chiudi" during a print
// and enables them again however the print ends.

#include "framework/data/XMemTable.h"
#include "framework/views/DBChildren.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

class TXDatabase;
class TfZT4ReportB;

// One range condition: the text before the value (" C.IdConto >= ") and the value.
struct TCondizioneParametro {
  enum Tipo {
    Testo,            // a Unicode literal of the connection, when not empty
    TestoSemplice,    // in single quotes with inner quotes doubled, no N prefix, when not empty
    Numero,           // its plain text, when not 0
    Data              // the connection's date text, when set
  };
  QString condizione;
  QVariant valore;
  Tipo tipo = Testo;
};
// The conditions of the filled values, each followed by " AND " and the last
// " AND " removed; empty when nothing is filled.
QString CostruisciCondizioniStampa(const TXDatabase& db, const QList<TCondizioneParametro>& condizioni);

// One parameter form of the pattern.
struct TIstanzaStampaParametri {
  QString form, caption, tabellaMemoria, report, scelta;
};
// The six parameter forms, in their order.
const QList<TIstanzaStampaParametri>& IstanzeStampaParametri();

class TFXzqvAgentiViewPBase : public TFDBChildPars {
  Q_OBJECT
 public:
  // `tabellaMemoria`: the memory descriptor of the parameters.
  TFXzqvAgentiViewPBase(const QString& caption, const QString& tabellaMemoria, TXDatabase* database = nullptr,
                        QWidget* owner = nullptr);
  ~TFXzqvAgentiViewPBase() override;

  // Virtual operations, in slot order.
  virtual void StampaReport() = 0;
  virtual void InitForm(bool Anteprima) { this->Anteprima = Anteprima; }

  void FormCreate() override;
  // The base step, then the print with both buttons off (on again however it ends).
  void btEseguiClick() override;

  bool Anteprima = false;
  TXMemTable tParam;
  TXDatabase& Database() const;

 protected:
  // Sets the report's main query with the conditions and prints it.
  void EseguiReport(TfZT4ReportB& report, const QString& where);
  QString TestoParametro(const char* campo) const;
  int InteroParametro(const char* campo) const;

 private:
  TXDatabase* database_ = nullptr;
};
