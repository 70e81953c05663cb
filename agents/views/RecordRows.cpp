/*
 * Creates edits, check boxes, lists and navigators already bound to a data source. The free
 * functions either place the control on the caller's grid or leave the placing to the caller.
 * TSchedaCampi keeps a grid, a source and a row counter, so successive calls stack their controls
 * downwards. The widgets are created with a Qt parent that owns them, so callers do not delete the
 * returned pointers.
 */
#include "agents/views/RecordRows.h"

#include "framework/controls/KCtrlsRules.h"
#include "framework/controls/KDBEdit.h"
#include "framework/controls/KDBFieldControls.h"
#include "framework/controls/kDBNav.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XTable.h"

#include <QGridLayout>
#include <QLabel>
#include <utility>

TKDBEdit* RigaEdit(QWidget* parent, QGridLayout* g, int row, int col, const QString& caption, const QString& campo,
                   TDataSource* ds, int larghezza) {
  auto* e = new TKDBEdit(parent);
  e->setObjectName(campo);
  e->setFixedWidth(larghezza);
  e->SetDataSource(ds);
  e->SetDataField(campo);
  auto* l = new QLabel(caption, parent);
  // With a buddy, an & shortcut in the caption moves the focus to the edit.
  l->setBuddy(e);
  g->addWidget(l, row, col);
  // A pair takes two columns, so a second pair on the same row starts at col + 2.
  g->addWidget(e, row, col + 1);
  return e;
}

TKDBCheckBox* SpuntaCampo(QWidget* parent, const QString& caption, const QString& campo, TDataSource* ds) {
  auto* c = new TKDBCheckBox(caption, parent);
  c->setObjectName(campo);
  // Both values are set before the binding, so the first record shown is already matched against
  // them.
  c->ValueChecked = QStringLiteral("1");
  c->ValueUnchecked = QStringLiteral("0");
  c->SetDataSource(ds);
  c->SetDataField(campo);
  return c;
}

TKComboBox* ListaDizionario(QWidget* parent, TXTable* t, const QString& campo, TDataSource* ds) {
  auto* c = new TKComboBox(parent);
  c->setObjectName(campo);
  c->SetStyle(csDropDownList);
  QStringList values, items;
  t->InizializzaDizionario();
  // When the list of values cannot be split, the combo is still bound but gets no items.
  if (DividiListaValori(t->GetListaValori(campo), values, items)) {
    c->SetItems(items);
    c->SetValues(values);
  }
  c->SetDataSource(ds);
  c->SetDataField(campo);
  return c;
}

TDBNavigatore* CreaNavigatore(QWidget* parent, TDataSource* sorgente, const QString& nome) {
  auto* n = new TDBNavigatore(parent);
  n->setObjectName(nome);
  n->setMinimumHeight(25);
  n->SetDataSource(sorgente);
  return n;
}

// The new QGridLayout installs itself on contenitore, which must not have a layout yet.
TSchedaCampi::TSchedaCampi(QWidget* contenitore, TDataSource* sorgente, QString prefissoEdit, QString prefissoScelta)
    : contenitore_(contenitore),
      sorgente_(sorgente),
      griglia_(new QGridLayout(contenitore)),
      prefissoEdit_(std::move(prefissoEdit)),
      prefissoScelta_(std::move(prefissoScelta)) {
  // Column 3 takes the spare width, so the captions and controls before it are not stretched.
  griglia_->setColumnStretch(3, 1);
}

TKDBEdit* TSchedaCampi::Edit(const QString& caption, const QString& campo, int larghezza) {
  auto* e = new TKDBEdit(contenitore_);
  e->setObjectName(prefissoEdit_ + campo);
  e->setFixedWidth(larghezza);
  e->SetDataSource(sorgente_);
  e->SetDataField(campo);
  ultima_ = new QLabel(caption, contenitore_);
  ultima_->setBuddy(e);
  griglia_->addWidget(ultima_, riga, 0);
  griglia_->addWidget(e, riga, 1);
  ++riga;
  return e;
}

TKDBCheckBox* TSchedaCampi::Spunta(const QString& caption, const QString& campo) {
  auto* c = new TKDBCheckBox(caption, contenitore_);
  c->setObjectName(prefissoScelta_ + campo);
  c->ValueChecked = QStringLiteral("1");
  c->ValueUnchecked = QStringLiteral("0");
  c->SetDataSource(sorgente_);
  c->SetDataField(campo);
  // The box carries its own caption, so ultima_ still points to the label of the previous edit or
  // list.
  griglia_->addWidget(c, riga, 1, 1, 3);
  ++riga;
  return c;
}

TKComboBox* TSchedaCampi::Lista(const QString& caption, const QString& campo, const QString& listaValori) {
  auto* c = new TKComboBox(contenitore_);
  c->setObjectName(prefissoScelta_ + campo);
  c->SetStyle(csDropDownList);
  QStringList values, items;
  if (DividiListaValori(listaValori, values, items)) {
    c->SetItems(items);
    c->SetValues(values);
  }
  c->SetDataSource(sorgente_);
  c->SetDataField(campo);
  ultima_ = new QLabel(caption, contenitore_);
  ultima_->setBuddy(c);
  griglia_->addWidget(ultima_, riga, 0);
  griglia_->addWidget(c, riga, 1, 1, 2);
  ++riga;
  return c;
}

QLabel* TSchedaCampi::Descrizione(const QString& nome, int larghezzaMinima) {
  auto* l = new QLabel(contenitore_);
  l->setObjectName(nome);
  l->setMinimumWidth(larghezzaMinima);
  // riga has already moved past the last control: after the first Edit it is 1 and the label goes
  // on row 0. A control must therefore come first, and riga does not advance here.
  griglia_->addWidget(l, riga - 1, 2, 1, 2);
  return l;
}
