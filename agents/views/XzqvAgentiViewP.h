#pragma once
// The parameter forms of the agents module's list prints: each keeps its
// ranges and options in a dictionary memory table (tParam, shown by DSMain),
// turns the filled ones into a WHERE text and prints its report form.
//
// The condition text is a plain function over the connection (tests call it
// without a form); the form disables "&Esegui" and "&Chiudi" during a print
// and enables them again however the print ends. The dispatch passes the
// print choice's preview flag through TXzqvAgentiAnteprima (InitForm).

#include "agents/views/XzqvAgentiViste.h"
#include "framework/data/XMemTable.h"
#include "framework/printing/ZT4ReportB.h"
#include "framework/views/DBChildren.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <memory>
#include <utility>

class QFormLayout;
class QLabel;
class TKDBCheckBox;
class TKDBEdit;
class TXDatabase;

// One range condition: the text before the value (" C.IdConto >= ") and the value.
struct TCondizioneParametro {
  enum Tipo {
    Testo,          // a Unicode literal of the connection, when not empty
    TestoSemplice,  // in single quotes with inner quotes doubled, no N prefix, when not empty
    Numero,         // its plain text, when not 0
    Data            // the connection's date text, when set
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

class TFXzqvAgentiViewPBase : public TFDBChildPars, public TXzqvAgentiAnteprima {
  Q_OBJECT
 public:
  // `tabellaMemoria`: the memory descriptor of the parameters.
  TFXzqvAgentiViewPBase(const QString& caption, const QString& tabellaMemoria, TXDatabase* database = nullptr,
                        QWidget* owner = nullptr);
  ~TFXzqvAgentiViewPBase() override;

  // Virtual operations, in slot order.
  virtual void StampaReport() = 0;
  void InitForm(bool Anteprima) override { this->Anteprima = Anteprima; }

  void FormCreate() override;
  // The base step, then the print with both buttons off (on again however it ends).
  void btEseguiClick() override;

  bool Anteprima = false;
  TXMemTable tParam;
  TXDatabase& Database() const;

 protected:
  // Sets the report's main query with the conditions and prints it.
  void EseguiReport(TfZT4ReportB& report, const QString& where);
  // The report form registered in place of `Report` under its class name (or `Report` itself).
  template <class Report>
  std::unique_ptr<TfZT4ReportB> CreaReport(const QString& nomeClasse) {
    return std::unique_ptr<TfZT4ReportB>(GetClasseReport(ReportClassOf<Report>(nomeClasse)).create(this));
  }
  // Prints the report registered for `Report` with the conditions; the options,
  // when given, go to its InitPars when the report is a `Report`.
  template <class Report, class... Opzioni>
  void EseguiStampaReport(const QString& nomeClasse, const QString& where, Opzioni&&... opzioni) {
    const auto report = CreaReport<Report>(nomeClasse);
    if constexpr (sizeof...(Opzioni) > 0)
      if (auto* r = dynamic_cast<Report*>(report.get())) r->InitPars(std::forward<Opzioni>(opzioni)...);
    EseguiReport(*report, where);
  }
  QString TestoParametro(const char* campo) const;
  int InteroParametro(const char* campo) const;
  // Invalid when empty.
  QDateTime DataParametro(const char* campo) const;

  // Forms with one parameter a row: a captioned edit ("ed" + field), the
  // name label beside the last edit, a check box ("cb" + field, 1/0).
  TKDBEdit* Edit(const QString& caption, const QString& campo, int larghezza = 80);
  QLabel* Descrizione(const QString& nome);
  TKDBCheckBox* Spunta(const QString& caption, const QString& campo);
  // Gives a label the text of a look-up (empty on failure).
  void Descrivi(QLabel* label, const QString& sql, const QVariantMap& params);

 private:
  QFormLayout* Righe();

  TXDatabase* database_ = nullptr;
  QFormLayout* righe_ = nullptr;
  QWidget* ultimaRiga_ = nullptr;
};
