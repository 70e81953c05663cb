/*
 * Builds the editing controls of one configuration section inside a scroll box and takes them down
 * again. CreaCampi collects facts about the table's fields, lets the layout planner decide on
 * them, then creates, binds and places the planned widgets. A field planned with a description
 * also gets a read-only box, kept in descrizioni_ with its SQL statement and refilled by
 * AggiornaDescrizioni when the field changes. CreaCampi adds to what is there, so PulisciCampi has
 * to run before the next section is built.
 */
#include "framework/config/ConfigOptionControls.h"

#include "framework/controls/KDBEdit.h"
#include "framework/controls/KDBFieldControls.h"
#include "framework/controls/kCtrls.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XFields.h"
#include "framework/data/XMemTable.h"
#include "framework/data/XTable.Dizionario.h"

#include <QApplication>
#include <QFontMetrics>
#include <QScrollArea>
#include <QSqlQuery>
#include <QWidget>
#include <algorithm>

namespace {

ConfigFieldFacts::Kind KindOf(const TXField* f) {
  // A lookup field has a data type as well, so this test comes first; after the type tests, a
  // lookup over an integer would be planned as a plain number.
  if (f->FieldKind() == fkLookup) return ConfigFieldFacts::Lookup;
  const TFieldType t = f->DataType();
  if (t == ftBoolean) return ConfigFieldFacts::Boolean;
  if (t == ftMemo || t == ftWideMemo) return ConfigFieldFacts::Memo;
  if (t == ftDate || t == ftDateTime || t == ftTimeStamp) return ConfigFieldFacts::Date;
  if (XIsIntegerType(t)) return ConfigFieldFacts::Integer;
  if (XIsFloatType(t)) return ConfigFieldFacts::Float;
  if (t == ftString || t == ftWideString) return ConfigFieldFacts::Text;
  return ConfigFieldFacts::Integer;  // other kinds: an edit without a length
}

}  // namespace

TConfigOptionControls::TConfigOptionControls(QScrollArea* scrollBox, TXMemTable* tabella, TDataSource* dsTabella,
                                             const bool (&campiVisibili)[10], TXDatabase* database,
                                             std::function<void()> onCampiChange)
    : scrollBox_(scrollBox),
      tabella_(tabella),
      dsTabella_(dsTabella),
      campiVisibili_(campiVisibili),
      database_(database),
      onCampiChange_(std::move(onCampiChange)) {
  // A scroll area holds a single content widget, so an existing one is reused. It is not resizable
  // by the area because CreaCampi computes its size.
  if (!scrollBox_->widget()) {
    scrollBox_->setWidget(new QWidget);
    scrollBox_->setWidgetResizable(false);
  }
}

QWidget* TConfigOptionControls::Contenuto() const { return scrollBox_->widget(); }

ConfigFieldFacts TConfigOptionControls::Facts(TXField* field) const {
  ConfigFieldFacts f;
  const QString name = field->FieldName();
  int colonna = -1;
  f.name = name;
  f.kind = KindOf(field);
  f.visible = field->Visible();
  f.classe = GetAttributoCampoDataSet(tabella_, name, acProtezione, colonna);
  f.tipoInput = GetAttributoCampoDataSet(tabella_, name, acTipoInput, colonna);
  f.tipoNumero = GetAttributoCampoDataSet(tabella_, name, acTipoNumero, colonna);
  f.tipoRicerca = GetAttributoCampoDataSet(tabella_, name, acTipoRicerca, colonna);
  f.password = GetAttributoCampoDataSet(tabella_, name, acPassword, colonna) != 0;
  f.displayLabel = field->DisplayLabel();
  const TXRigoTabDef* def = tabella_->TabellaDef() ? tabella_->TabellaDef()->GetCampo(name) : nullptr;
  f.caption = def ? def->Etichetta() : QString();  // the dictionary's own caption, empty without one
  f.displayWidth = field->DisplayWidth();
  f.size = field->Size();
  return f;
}

// Goes from the field's search descriptor to its ".ric" file and from there to the statement. An
// empty result stands for a missing name, database or file alike, and AggiornaDescrizioni treats
// it as a failed lookup.
QString TConfigOptionControls::StatementOf(const QString& field) const {
  QString nome = GetDescrittoreRicercaDataSet(tabella_, field);
  // The part up to the first bar is dropped: "A|B" looks for "B", while a text without a bar is
  // used whole.
  const int bar = nome.indexOf(QLatin1Char('|'));
  if (bar >= 0) nome = nome.mid(bar + 1);
  if (nome.trimmed().isEmpty() || !database_) return QString();
  const QString path = GetNomeDescrittore(*database_, nome.trimmed(), QStringLiteral(".ric"));
  QStringList lines;
  if (path.isEmpty() || !ReadSearchFile(path, lines)) return QString();
  return configlayout::DescriptionStatement(configlayout::SelectOfSearchFile(lines));
}

bool TConfigOptionControls::CreaCampi() {
  QWidget* box = Contenuto();
  const QFontMetrics fm(box->font());
  ConfigLayoutMetrics metrics;
  metrics.m = fm.horizontalAdvance(QLatin1Char('M'));
  metrics.scrollWidth = scrollBox_->width();
  metrics.textWidth = [&fm](const QString& t) { return fm.horizontalAdvance(t); };
  // Heights are measured on temporary controls without a parent; a memo falls under default and is
  // given the height of an edit.
  metrics.controlHeight = [](ConfigControlKind k) {
    switch (k) {
      case ConfigControlKind::CheckBox: return TKDBCheckBox().sizeHint().height();
      case ConfigControlKind::List:
      case ConfigControlKind::LookupCombo: return TKComboBox().sizeHint().height();
      default: return TKDBEdit().sizeHint().height();
    }
  };
  std::vector<ConfigFieldFacts> facts;
  const auto& fields = tabella_->Fields();
  // Starts at 1 because field 0 stands for the section itself: its display label is the title in
  // the section list.
  for (size_t i = 1; i < fields.size(); ++i) facts.push_back(Facts(fields[i]));
  const ConfigSectionPlan plan = configlayout::PlanSection(facts, campiVisibili_, metrics);

  int bottom = 0;
  // Indexes rather than references, since a later push_back may move the entries.
  std::vector<size_t> nuove;  // description entries of this run
  for (const ConfigControlPlan& c : plan.controls) {
    // A new control kind needs its own case below, because the pointer is used right after the
    // switch.
    QWidget* control = nullptr;
    switch (c.kind) {
      case ConfigControlKind::LookupCombo: {
        auto* cb = new TKDBLUCombo(box);
        cb->SetDataSource(dsTabella_);
        cb->SetDataField(c.field);
        cb->EseguiLoaded(true);
        control = cb;
        break;
      }
      case ConfigControlKind::CheckBox: {
        auto* ch = new TKDBCheckBox(c.checkText, box);
        // Whole numbers are what ConfigOptionReader::Boolean can read; a word such as "True" would
        // give the caller's default there.
        ch->ValueChecked = QStringLiteral("1");
        ch->ValueUnchecked = QStringLiteral("0");
        ch->SetDataSource(dsTabella_);
        ch->SetDataField(c.field);
        ch->EseguiLoaded();
        control = ch;
        break;
      }
      case ConfigControlKind::Memo: {
        auto* mm = new TKDBMemo(box);
        mm->SetDataSource(dsTabella_);
        mm->SetDataField(c.field);
        control = mm;
        break;
      }
      case ConfigControlKind::List: {
        auto* cb = new TKComboBox(box);
        cb->SetStyle(csDropDownList);
        cb->SetDataSource(dsTabella_);
        cb->SetDataField(c.field);
        cb->EseguiLoaded();
        control = cb;
        break;
      }
      case ConfigControlKind::Edit: {
        auto* ed = new TKDBEdit(box);
        ed->SetDataSource(dsTabella_);
        ed->SetDataField(c.field);
        // A length of 0 means no limit was planned; passing it on would block all typing.
        if (c.maxLength > 0) ed->setMaxLength(c.maxLength);
        ed->SetFormato(c.formato);
        if (c.password) ed->setEchoMode(QLineEdit::Password);
        ed->EseguiLoaded(true);
        control = ed;
        break;
      }
    }
    control->setObjectName(c.name);
    control->setGeometry(c.left, c.top, c.width, c.height);
    control->show();
    bottom = std::max(bottom, c.top + c.rowHeight);
    if (c.hasLabel) {
      auto* label = new TKLabel(box);
      label->setObjectName(c.labelName);
      label->setText(c.labelText);
      label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      label->SetFocusControl(control);
      label->setGeometry(c.labelLeft, c.labelTop, c.labelWidth, fm.height());
      label->show();
    }
    if (c.hasDescription) {
      TXField* field = tabella_->FieldByName(c.field);
      // The handler holds this object's address, so PulisciCampi has to detach it before the
      // object goes away.
      field->OnChange = [this](TXField* f) { AggiornaDescrizioni(f); };
      auto* box2 = new TKEdit(box);
      box2->setObjectName(QStringLiteral("dsc") + c.name.mid(2));
      box2->setReadOnly(true);
      box2->setFocusPolicy(Qt::NoFocus);
      // Width 1 marks a box that has not been filled yet; AggiornaDescrizioni tests for it.
      box2->setGeometry(c.descriptionLeft, c.top, 1, c.height);
      box2->show();
      // The entry must be in the list before the first fill below, which finds its box by field
      // name.
      descrizioni_.push_back({box2, c.field, StatementOf(c.field)});
      nuove.push_back(descrizioni_.size() - 1);
      AggiornaDescrizioni(field);
    }
  }
  const int m = metrics.m;
  // The first fill left its outcome in the width: 3 means it failed and the box is hidden, so that
  // width stays; a larger one is replaced by the common planned width.
  for (size_t i : nuove) {
    TKEdit* e = descrizioni_[i].Etichetta;
    if (!e) continue;
    const int width = e->width() > 3 ? plan.descriptionWidth(m) : e->width();
    e->setGeometry(plan.descriptionLeft, e->y(), width, e->height());
    e->setReadOnly(true);
  }
  // The content is at least as wide as the viewport, and the top margin is repeated under the
  // lowest row.
  box->resize(std::max(scrollBox_->viewport()->width(), 1), bottom + configlayout::kFirstTop);
  return plan.counted > 0;
}

// Calls onCampiChange_ before any test, so it also runs for a null field, for one without a box
// and during CreaCampi's first fill. The description is the second column of the statement's first
// row; no row gives an empty text.
void TConfigOptionControls::AggiornaDescrizioni(TXField* field) {
  if (onCampiChange_) onCampiChange_();
  if (!field) return;
  auto it = std::find_if(descrizioni_.begin(), descrizioni_.end(), [field](const Descrizione& d) {
    return d.Campo.compare(field->FieldName(), Qt::CaseInsensitive) == 0;
  });
  if (it == descrizioni_.end() || !it->Etichetta) return;
  TKEdit* box = it->Etichetta;
  const QString valore = field->AsString().trimmed();
  // An empty value needs no query. A box still at width 1 goes on, so that it gets its first size
  // below.
  if (valore.isEmpty() && box->width() >= 2) {
    box->setText(QString());
    return;
  }
  try {
    QString testo;
    if (!valore.isEmpty()) {
      // The throws here lead to the same handling as a database error.
      if (it->SQL.isEmpty()) throw std::runtime_error("no statement");
      QVariant bound = valore;
      if (XIsIntegerType(field->DataType())) {
        bool ok = false;
        const qlonglong n = valore.toLongLong(&ok);
        if (!ok) throw std::runtime_error("not a number");
        bound = n;
      }
      database_->WithStatement(it->SQL, {{QStringLiteral("Valore"), bound}}, [&testo](QSqlQuery& q) {
        if (q.next()) testo = q.value(1).toString();
      });
    }
    box->setText(testo);
    if (box->width() == 1) {
      const QFontMetrics fm(box->font());
      box->resize(50 * fm.horizontalAdvance(QLatin1Char('M')), box->height());
    }
  } catch (...) {
    // A failed lookup leaves the description empty and does not disturb editing. On the first fill
    // it also hides the box and sets the width that CreaCampi recognises.
    box->setText(QString());
    if (box->width() == 1) {
      box->resize(3, box->height());
      box->hide();
    }
  }
}

// The order matters: focus leaves while the controls still exist, and the change handlers are
// detached before pending events run, so those cannot reach AggiornaDescrizioni with its list
// already emptied.
void TConfigOptionControls::PulisciCampi() {
  QWidget* focused = QApplication::focusWidget();
  if (FocusOnClear && focused != FocusOnClear && FocusOnClear->isEnabled() && FocusOnClear->isVisible())
    FocusOnClear->setFocus();
  for (Descrizione& d : descrizioni_) delete d.Etichetta.data();
  descrizioni_.clear();
  if (tabella_) {
    for (TXField* f : tabella_->Fields()) f->OnChange = nullptr;
  }
  QApplication::processEvents();
  QWidget* box = Contenuto();
  // Direct children are enough, as deleting a widget deletes its own children; a recursive list
  // would hold pointers already freed.
  const auto children = box->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
  for (QWidget* w : children) delete w;
}
