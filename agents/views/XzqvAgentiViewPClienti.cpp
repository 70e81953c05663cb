/*
 * Shows the parameter form for the customers' print and starts that print. The edits and the check
 * box write to the parameter table, and a change there refreshes the names beside the four edits
 * through clienti_, which also supplies the filter for the destination searches. StampaReport
 * reads the same table to build the WHERE text and the synthetic choice, then creates and runs the
 * report.
 */
#include "agents/views/XzqvAgentiViewPClienti.h"

#include "agents/views/XzqvAgentiDMClienti.h"
#include "agents/views/XzqvAgentiStampaClienti.h"
#include "framework/controls/KDBEdit.h"
#include "framework/controls/KDBFieldControls.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"

#include <QGridLayout>
#include <QLabel>
#include <memory>

TFXzqvAgentiViewPClienti::TFXzqvAgentiViewPClienti(TXDatabase* database, QWidget* owner)
    : TFXzqvAgentiViewPBase(QStringLiteral("Stampa clienti"), QStringLiteral("SFvb0104d"), database, owner) {
  // Created before the handlers below are set, since both the searches and the description refresh
  // go through it.
  clienti_ = new TXzqvAgentiDMClienti(this, &Database());
  auto* g = new QGridLayout(PannelloParametri);
  int riga = 0;
  const auto edit = [&](const QString& caption, const QString& campo, int larghezza, QLabel*& descrizione) {
    auto* e = new TKDBEdit(PannelloParametri);
    e->setObjectName(campo);
    e->setFixedWidth(larghezza);
    e->SetDataSource(DSMain());
    e->SetDataField(campo);
    auto* l = new QLabel(caption, PannelloParametri);
    l->setBuddy(e);
    descrizione = new QLabel(PannelloParametri);
    // Dropping the "Id" prefix gives the label's name: IdClienteDa becomes _dsClienteDa and
    // IdDestA becomes _dsDestA.
    descrizione->setObjectName(QStringLiteral("_ds") + campo.mid(2));
    descrizione->setMinimumWidth(220);
    g->addWidget(l, riga, 0);
    g->addWidget(e, riga, 1);
    g->addWidget(descrizione, riga, 2);
    ++riga;
    return e;
  };
  IdClienteDa = edit(QStringLiteral("Da cliente:"), QStringLiteral("IdClienteDa"), 90, _dsClienteDa);
  IdDestDa = edit(QStringLiteral("Da destinazione:"), QStringLiteral("IdDestDa"), 60, _dsDestDa);
  IdClienteA = edit(QStringLiteral("A cliente:"), QStringLiteral("IdClienteA"), 90, _dsClienteA);
  IdDestA = edit(QStringLiteral("A destinazione:"), QStringLiteral("IdDestA"), 60, _dsDestA);
  FlSintetica = new TKDBCheckBox(QStringLiteral("Stampa sintetica"), PannelloParametri);
  FlSintetica->setObjectName(QStringLiteral("FlSintetica"));
  FlSintetica->ValueChecked = QStringLiteral("1");
  FlSintetica->ValueUnchecked = QStringLiteral("0");
  FlSintetica->SetDataSource(DSMain());
  FlSintetica->SetDataField(QStringLiteral("FlSintetica"));
  g->addWidget(FlSintetica, riga++, 1, 1, 2);
  g->setRowStretch(riga, 1);
  g->setColumnStretch(2, 1);
  // The destination searches are limited to the customer of their range side.
  IdDestDa->Ricerca().Tipo = trLookUp;
  IdDestDa->Ricerca().Descrittore = QStringLiteral("Destinazioni");
  // The customer is read when the search starts, so the filter follows the value present in the
  // table at that moment.
  IdDestDa->OnRicerca = [this](QObject*, QString& where) {
    where = clienti_->FiltroDestinazioni(TestoParametro("IdClienteDa"));
  };
  IdDestA->Ricerca().Tipo = trLookUp;
  IdDestA->Ricerca().Descrittore = QStringLiteral("Destinazioni");
  IdDestA->OnRicerca = [this](QObject*, QString& where) {
    where = clienti_->FiltroDestinazioni(TestoParametro("IdClienteA"));
  };
  DSMain()->OnDataChange = [this](TDataSource*, TXField*) { AggiornaDescrizioni(); };
  spDimW->setGeometry(0, 0, 520, 230);
}

// The data source belongs to the base form and outlives this part of the object; a change
// signalled during the base's destruction would otherwise call a handler that uses destroyed
// members.
TFXzqvAgentiViewPClienti::~TFXzqvAgentiViewPClienti() { DSMain()->OnDataChange = nullptr; }

// A failed look-up ends the refresh without an error to the user; labels not yet reached keep
// their earlier text.
void TFXzqvAgentiViewPClienti::AggiornaDescrizioni() {
  try {
    const QString da = TestoParametro("IdClienteDa");
    const QString a = TestoParametro("IdClienteA");
    _dsClienteDa->setText(clienti_->DsCliente(da));
    _dsClienteA->setText(clienti_->DsCliente(a));
    // A destination's name only where its customer is filled.
    _dsDestDa->setText(da.isEmpty() ? QString() : clienti_->DsDestinazione(da, InteroParametro("IdDestDa")));
    _dsDestA->setText(a.isEmpty() ? QString() : clienti_->DsDestinazione(a, InteroParametro("IdDestA")));
  } catch (const std::exception&) {
  }
}

QString TFXzqvAgentiViewPClienti::Condizioni() const {
  using C = TCondizioneParametro;
  // The four conditions are independent and joined by AND, so the destination range applies to
  // each customer in the range, not just to the first and last. Customers 10 to 20 with
  // destinations 2 to 5 leave out destination 1 of customer 15. A destination of 0 counts as not
  // filled and sets no bound.
  return CostruisciCondizioniStampa(Database(),
                                    {{QStringLiteral(" C.IdConto >= "), TestoParametro("IdClienteDa"), C::Testo},
                                     {QStringLiteral(" C.IdConto <= "), TestoParametro("IdClienteA"), C::Testo},
                                     {QStringLiteral(" C.IdDestinazione >= "), InteroParametro("IdDestDa"), C::Numero},
                                     {QStringLiteral(" C.IdDestinazione <= "), InteroParametro("IdDestA"), C::Numero}});
}

void TFXzqvAgentiViewPClienti::StampaReport() {
  const QString where = Condizioni();
  std::unique_ptr<TXzqvAgentiStampaElenco> report(
      CreaStampaElenco(ReportClassOf<TfXzqvAgentiStampaClienti>(QStringLiteral("TfXzqvAgentiStampaClienti")),
                       QStringLiteral("TfXzqvAgentiStampaClienti"), this));
  // Only the value 1 selects the synthetic kind, and the report must know it before it is run.
  report->InitPars(InteroParametro("FlSintetica") == 1);
  EseguiReport(*report, where);
}
