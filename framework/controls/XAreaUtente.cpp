/*
 * Builds the extended-data page of a form at run time and keeps the look-up descriptions beside
 * its fields current. CostruisciPagina prepares the tabs and the scroll area, moving the form's
 * own controls onto a first page when the form has no tab widget, then has TXAreaUtente create one
 * bound control per listed field. A description is refilled from two sides, the field's OnChange
 * and the OnDataChange of an internal data source, and both end in AggiornaDescrizione. Parente
 * must be set before CreaControlli, which reads it once at its start.
 */
#include "framework/controls/XAreaUtente.h"

#include "framework/controls/KDBCtrls.h"
#include "framework/controls/KDBEdit.h"
#include "framework/controls/KDBFieldControls.h"
#include "framework/controls/KFormati.h"
#include "framework/controls/KPageControl.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XDizionario.h"
#include "framework/data/XErrors.h"
#include "framework/data/XSQLDataSet.h"
#include "framework/data/XSingleStatement.h"
#include "framework/data/XTable.h"
#include "framework/shell/BaseForms.h"
#include "framework/shell/XScaleForm.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QBoxLayout>
#include <QVBoxLayout>
#include <memory>

namespace {

// The dictionary's number-format codes 0-8 in the controls' formats.
TFormatoNumero FormatoDaCodice(int codice) {
  // The code is the index, so the order of the entries must not change: 3 gives fnPrezzoIT and 7
  // fnPrezzoES, while -1 or 9 falls outside and gives fnNessuno.
  static constexpr TFormatoNumero formati[] = {fnNessuno, fnIntero,   fnValoreIT, fnPrezzoIT,   fnValoreES,
                                               fnCambio,  fnQuantita, fnPrezzoES, fnQuantitaSec};
  return codice >= 0 && codice < int(std::size(formati)) ? formati[codice] : fnNessuno;
}

bool IsStringa(const TXField* f) { return f->DataType() == ftString || f->DataType() == ftWideString; }
bool IsMemo(const TXField* f) { return f->DataType() == ftMemo || f->DataType() == ftWideMemo; }
bool IsData(const TXField* f) { return f->DataType() == ftDate || f->DataType() == ftDateTime; }

// The "Select" value of the field's search file, or empty.
QString SelectRicerca(TXTable& tabella, const QString& campo) {
  TXDatabase* db = tabella.Database();
  if (!db) return {};
  QString nome = tabella.GetDescrittoreRicerca(campo);
  const int bar = nome.indexOf(QLatin1Char('|'));
  // Only the text after the first bar names the file: "a|b" looks for "b", and a name without a
  // bar is used whole.
  if (bar >= 0) nome = nome.mid(bar + 1);
  if (nome.trimmed().isEmpty()) return {};
  QStringList righe;
  try {
    const QString file = GetNomeDescrittore(*db, nome, QStringLiteral(".ric"));
    if (file.isEmpty() || !ReadSearchFile(file, righe)) return {};
  } catch (...) {
    return {};
  }
  for (const QString& riga : righe) {
    const int eq = riga.indexOf(QLatin1Char('='));
    // A line that begins with "=" has no key and is skipped. The first matching line wins and its
    // value may hold further "=" signs: " select = a, b" gives "a, b".
    if (eq > 0 && riga.left(eq).trimmed().compare(QLatin1String("Select"), Qt::CaseInsensitive) == 0)
      return riga.mid(eq + 1).trimmed();
  }
  return {};
}

// The owner of the internal data source (TDataSource is no QObject).
class DataSourceOwner : public QObject {
 public:
  // Takes ownership of `ds`, which is freed when `parent` deletes its children. By then a QPointer
  // to that parent is already null, so the data source's handler cannot reach a dying area.
  DataSourceOwner(QObject* parent, TXDataSource* ds) : QObject(parent), ds_(ds) {}
  std::unique_ptr<TXDataSource> ds_;
};

void CostruisciPagina(TXForm& form, TXDataSource* dataSource, TXTable* tabella) {
  if (!tabella) return;
  // 1. the form's own page control, and the rest of its direct children.
  QTabWidget* pagine = nullptr;
  QList<QWidget*> altri;
  for (QObject* o : form.children()) {
    auto* w = qobject_cast<QWidget*>(o);
    // Child windows such as dialogs are left out: setParent would turn them into widgets embedded
    // in the page.
    if (!w || w->isWindow()) continue;
    // Only the first direct tab widget is taken. A later one falls into `altri`, which is used
    // only when no tab widget was found.
    if (!pagine) {
      if (auto* t = qobject_cast<QTabWidget*>(w)) {
        pagine = t;
        continue;
      }
    }
    altri << w;
  }
  // 2. none: one of ours with the page "Dati generali".
  const bool creato = !pagine;
  if (creato) {
    auto* pc = new TKPageControl(&form);
    pc->setObjectName(QStringLiteral("XPageControl"));
    form.FXPageControl = pc;
    form.FXPagina1 = new QWidget;
    form.FXPagina1->setObjectName(QStringLiteral("XPagina1"));
    pc->addTab(form.FXPagina1, QStringLiteral("Dati generali"));
    // The loop over the remaining controls in step 4 leaves this marker on the form, so it is
    // shifted here while the others keep their coordinates inside the page.
    if (auto* sp = form.findChild<QWidget*>(QStringLiteral("spDimW"), Qt::FindDirectChildrenOnly))
      sp->move(sp->x(), sp->y() + 30);
    pagine = pc;
  }
  // 3. the page "Dati estesi" with a borderless scroll area.
  form.FXPagina2 = new QWidget;
  form.FXPagina2->setObjectName(QStringLiteral("XPagina2"));
  pagine->addTab(form.FXPagina2, QStringLiteral("Dati estesi"));
  const int pos = form.XEstensione()->Posizione();
  // The new tab is already counted: with two tabs before it, 0 puts it first, 2 leaves it last,
  // and -1 or 3 is ignored. removeTab does not delete the page, so it can be inserted again.
  if (pos >= 0 && pos < pagine->count()) {
    pagine->removeTab(pagine->indexOf(form.FXPagina2));
    pagine->insertTab(pos, form.FXPagina2, QStringLiteral("Dati estesi"));
  }
  auto* scroll = new QScrollArea(form.FXPagina2);
  scroll->setObjectName(QStringLiteral("XScrollBox"));
  scroll->setFrameShape(QFrame::NoFrame);
  auto* layoutPagina = new QVBoxLayout(form.FXPagina2);
  layoutPagina->setContentsMargins(0, 0, 0, 0);
  layoutPagina->addWidget(scroll);
  auto* contenuto = new QWidget;
  // The scroll area takes ownership of the widget. It is not set to resize it, so the content
  // keeps the size given in step 6.
  scroll->setWidget(contenuto);
  form.FXScrollBox = scroll;
  // 4. our page control: the first page active, the form's controls on it.
  if (creato) {
    // The index is looked up because "Dati estesi" may have been inserted before the first page.
    pagine->setCurrentIndex(pagine->indexOf(form.FXPagina1));
    const QSize prima = form.size();
    // A form laid out by a box layout keeps it: its items go to the page's own.
    if (auto* box = qobject_cast<QBoxLayout*>(form.layout())) {
      auto* nuovo = new QBoxLayout(box->direction(), form.FXPagina1);
      nuovo->setContentsMargins(box->contentsMargins());
      nuovo->setSpacing(box->spacing());
      while (box->count() > 0) {
        // The stretch must be read before takeAt, which removes the item and moves the next one to
        // index 0.
        const int stretch = box->stretch(0);
        QLayoutItem* item = box->takeAt(0);
        if (QWidget* w = item->widget()) {
          // This frees only the layout's wrapper, not the widget; addWidget makes a new wrapper.
          // The shown state is read before setParent, because setParent hides the widget.
          delete item;
          const bool visibile = !w->isHidden();
          w->setParent(form.FXPagina1);
          w->setVisible(visibile);
          nuovo->addWidget(w, stretch);
          altri.removeAll(w);
        } else if (QLayout* l = item->layout()) {
          // addLayout refuses a layout that still has a parent, so the nested one is detached
          // first.
          l->setParent(nullptr);
          nuovo->addLayout(l, stretch);
        } else {
          nuovo->addItem(item);
        }
      }
      // Deleting the emptied layout leaves the form without one, so a vertical layout for the page
      // control is created below.
      delete box;
    }
    // The rest keeps its place; the size marker stays on the form.
    for (QWidget* w : altri) {
      if (w->objectName() == QLatin1String("spDimW")) continue;
      // setParent moves a widget to the origin of its new parent and hides it, so both position
      // and shown state are saved and put back.
      const QRect g = w->geometry();
      const bool visibile = !w->isHidden();
      w->setParent(form.FXPagina1);
      w->setGeometry(g);
      w->setVisible(visibile);
    }
    // The page control fills the form ("align to client").
    QLayout* layout = form.layout();
    if (!layout) {
      layout = new QVBoxLayout(&form);
      layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->addWidget(pagine);
    pagine->show();
    form.resize(prima);
  }
  // 5. the table open, the builder and the internal data source.
  if (!tabella->Active()) tabella->Open();
  auto* area = new TXAreaUtente(&form, tabella);
  area->Parente = contenuto;
  form.FXAreaUtente = area;
  // A second source on the same table, so the handler below replaces none set on `dataSource`, to
  // which the controls are bound.
  auto* interno = new TXDataSource(tabella);
  new DataSourceOwner(area, interno);
  form.FXDataSource = interno;
  QPointer<TXAreaUtente> guard(area);
  interno->OnDataChange = [guard](TDataSource*, TXField*) {
    if (guard) guard->AggiornaDescrizioni();
  };
  // 6. the controls.
  area->CreaControlli(dataSource);
  // Possible only now, since CreaControlli computes MaxWidth and places the children; hidden
  // children do not count in childrenRect.
  contenuto->resize(area->MaxWidth + 8, contenuto->childrenRect().bottom() + 8);
  // 7. room for the tabs.
  if (creato) form.resize(form.width() + 4, form.height() + pagine->tabBar()->sizeHint().height() + 2);
}

}  // namespace

TXAreaUtente::TXAreaUtente(TXForm* form, TXTable* tabella) : QObject(form), Form(form), Tabella(tabella) {
  setObjectName(QStringLiteral("XAreaUtente"));
}

// The first column is the key and the second the text shown: "Codice, Nome FROM Clienti" gives
// "SELECT Codice, Nome FROM Clienti WHERE Codice", ready for the comparison IstruzioneValore
// appends.
QString TXAreaUtente::IstruzioneDescrizione(const QString& select) {
  QString sql = QStringLiteral("SELECT ") + select;
  const int virgola = select.indexOf(QLatin1Char(','));
  if (virgola >= 0) sql += QStringLiteral(" WHERE ") + select.left(virgola).trimmed();
  return sql;
}

// The check runs on the finished text, parameter included. What it throws ends in
// AggiornaDescrizione, which counts it as a failed look-up.
QString TXAreaUtente::IstruzioneValore(const QString& istruzione, TTipoDataBase kind) {
  const QString sql = istruzione + QStringLiteral(" = :XAUValore");
  XControllaTestoSQLEsterno(sql, kind);
  return sql;
}

// Walks the ";" list of fields and places the widgets by absolute coordinates, `riga` being the
// top of the current row. Unknown or invisible fields are skipped without leaving an empty row.
void TXAreaUtente::CreaControlli(TXDataSource* dataSource) {
  QWidget* parente = Parente;
  const QFontMetrics fm(Form->font());
  // Widths are counted in letters M: with 9 pixels per letter, a display width of 10 gives (10 +
  // 1) * 9 = 99.
  const int C = fm.horizontalAdvance(QLatin1Char('M'));
  const int colonna = ScalaDimensione(100);
  int riga = ScalaDimensione(8);
  MaxWidth = 170;
  MaxLeft = 0;
  QList<QLineEdit*> descrizioni;
  for (const QString& nomeRaw : Tabella->CampiAreaUT().split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    const QString nome = nomeRaw.trimmed();
    TXField* field = Tabella->FindField(nome);
    if (!field) continue;
    int colRic = 0;
    if (Tabella->GetAttributoCampo(nome, acVisibile, colRic) == 0) continue;
    const int tipoInput = Tabella->GetAttributoCampo(nome, acTipoInput, colRic);
    const int formato = Tabella->GetAttributoCampo(nome, acTipoNumero, colRic);
    const int tipoRicerca = Tabella->GetAttributoCampo(nome, acTipoRicerca, colRic);
    const QString caption = dizionario::GetCaptionCampo(Tabella->TabellaDef(), nome, QString());
    QString testo = field->DisplayLabel();
    // The dictionary caption replaces only a label that still equals the field name, so a label
    // set on the field wins.
    if (testo == field->FieldName() && !caption.isEmpty() && caption != nome) testo = caption;

    QWidget* controllo = nullptr;
    int altezzaRiga = 0;
    bool etichetta = true;
    // The order of the tests decides: a look-up field is a combo whatever its type, input type 3
    // forces a check box, and a memo stays a memo even with input type 2.
    if (field->Lookup()) {
      auto* c = new TKDBLUCombo(parente);
      c->setGeometry(colonna, riga, (field->DisplayWidth() + 1) * C, c->sizeHint().height());
      c->SetDataSource(dataSource);
      c->SetDataField(nome);
      c->EseguiLoaded(true);
      controllo = c;
    } else if (field->DataType() == ftBoolean || tipoInput == 3) {
      auto* c = new TKDBCheckBox(testo, parente);
      c->ValueChecked = QStringLiteral("1");
      c->ValueUnchecked = QStringLiteral("0");
      c->setGeometry(colonna, riga, int(testo.size()) * C + 25, c->sizeHint().height());
      c->SetDataSource(dataSource);
      c->SetDataField(nome);
      c->EseguiLoaded();
      controllo = c;
      // The check box carries the text itself, so no separate label is made.
      etichetta = false;
    } else if (IsMemo(field)) {
      auto* c = new TKDBMemo(parente);
      c->setGeometry(colonna, riga, 30 * C, 53);
      c->SetDataSource(dataSource);
      c->SetDataField(nome);
      c->EseguiLoaded();
      controllo = c;
    } else if (tipoInput == 2) {
      auto* c = new TKComboBox(parente);
      c->SetStyle(csDropDownList);
      c->setGeometry(colonna, riga, 32 * C, c->sizeHint().height());
      c->SetDataSource(dataSource);
      c->SetDataField(nome);
      c->EseguiLoaded();
      controllo = c;
    } else {
      auto* c = new TKDBEdit(parente);
      const int larghezza = IsData(field) ? 70 : (field->DisplayWidth() + 1) * C;
      c->setGeometry(colonna, riga, larghezza, c->sizeHint().height());
      // Size limits strings only, and only when known: a maximum length of 0 would let nothing be
      // typed.
      if (IsStringa(field) && field->Size() > 0) c->setMaxLength(field->Size());
      c->SetFormato(FormatoDaCodice(formato));
      c->SetDataSource(dataSource);
      c->SetDataField(nome);
      c->EseguiLoaded(true);
      controllo = c;
    }
    controllo->setObjectName(QStringLiteral("XAU") + nome);
    controllo->show();
    altezzaRiga = controllo->height() + 4;
    if (!PrimoControllo) PrimoControllo = controllo;
    // right() is the last pixel inside, hence the + 1: left 100 and width 50 give 149, so the edge
    // is 150.
    MaxWidth = std::max(MaxWidth, controllo->geometry().right() + 1);

    if (etichetta) {
      auto* l = new QLabel(testo + QLatin1Char(':'), parente);
      l->setAlignment(Qt::AlignRight | Qt::AlignTop);
      const int w = fm.horizontalAdvance(QLatin1Char(' ') + testo + QLatin1Char(':'));
      l->setGeometry(colonna - w - 4, riga + 4, w, fm.height());
      l->show();
    }

    // Past kMaxDescrizioni a field still has its control but no description, which keeps the index
    // below inside the array.
    if ((tipoRicerca == 1 || tipoRicerca == 2) && MaxDescrizioni < kMaxDescrizioni) {
      auto* d = new QLineEdit(parente);
      d->setObjectName(QStringLiteral("XAUDescrizione") + nome);
      d->setReadOnly(true);
      d->setFocusPolicy(Qt::NoFocus);
      QPalette p = d->palette();
      p.setColor(QPalette::Base, ColoreReadOnlyControlli);
      d->setPalette(p);
      // Width 1 marks an edit not yet sized. AggiornaDescrizione tests for it and gives the real
      // width at its first successful look-up.
      d->setGeometry(controllo->geometry().right() + 1 + 4, riga, 1, controllo->height());
      d->show();
      TXDescrizioni& rec = Descrizioni[size_t(MaxDescrizioni++)];
      rec.Etichetta = d;
      rec.Campo = nome;
      rec.SQL = IstruzioneDescrizione(SelectRicerca(*Tabella, nome));
      descrizioni << d;
      MaxLeft = std::max(MaxLeft, d->x());
      QPointer<TXAreaUtente> guard(this);
      // The earlier handler is kept and runs first. The new one stays on the field after this area
      // is gone, and the guard then leaves only the earlier handler active.
      TFieldNotifyEvent prima = field->OnChange;
      field->OnChange = [guard, prima, nome](TXField* f) {
        if (prima) prima(f);
        if (guard) guard->AggiornaDescrizione(nome);
      };
      AggiornaDescrizione(nome);
    }
    // Rounded down to a multiple of 4: a control 21 high takes 25, so the next row starts 24
    // lower, a gap of 3.
    riga += altezzaRiga - altezzaRiga % 4;
  }
  // A second pass, because the rightmost start is known only after the last row: edits at 210 and
  // 260 both end up at 260.
  for (QLineEdit* d : descrizioni) {
    d->move(MaxLeft, d->y());
    MaxWidth = std::max(MaxWidth, d->geometry().right() + 1);
  }
}

// Returns true also when the field has no description or its edit is gone, so AggiornaDescrizioni
// goes on to the next.
bool TXAreaUtente::AggiornaDescrizione(const QString& campo) {
  TXDescrizioni* rec = nullptr;
  for (int i = 0; i < MaxDescrizioni; ++i)
    if (Descrizioni[size_t(i)].Campo.compare(campo, Qt::CaseInsensitive) == 0) {
      rec = &Descrizioni[size_t(i)];
      break;
    }
  if (!rec || !rec->Etichetta) return true;
  QLineEdit* edit = rec->Etichetta;
  try {
    TXField* field = Tabella->FieldByName(campo);
    const bool valore = !field->IsNull() && !field->AsString().isEmpty();
    // An empty value needs no query once the edit has its width. While the width is still 1 the
    // query runs even so, because the result's second column gives the width.
    if (!valore && edit->width() >= 2) {
      edit->clear();
      return true;
    }
    TXDatabase* db = Tabella->Database();
    if (!db) throw XException(QStringLiteral("Nessuna connessione per la descrizione di '%1'.").arg(campo));
    // The value goes in bound: the statement stays the search file's, which
    // users write: one statement only.
    const QString sql = IstruzioneValore(rec->SQL, db->TipoDataBase());
    TXSQLDataSet q;
    q.SetSQLConnection(db);
    q.SetTestoEsterno(true);
    q.SetCommandText(sql);
    // Strings and nulls are bound as text, other types with their own value.
    if (IsStringa(field) || field->IsNull())
      q.ParamByName(QStringLiteral("XAUValore"))->SetAsString(field->AsString());
    else
      q.ParamByName(QStringLiteral("XAUValore"))->SetValue(field->Value());
    q.Open();
    if (q.FieldCount() < 2) throw XException(QStringLiteral("La ricerca di '%1' non ha una descrizione.").arg(campo));
    // Done once: a display width of 30 with an "A" of 8 pixels gives 240. A look-up that finds no
    // row still counts as a success and shows empty text.
    if (edit->width() == 1)
      edit->resize(QFontMetrics(edit->font()).horizontalAdvance(QLatin1Char('A')) * q.Field(1)->DisplayWidth(),
                   edit->height());
    edit->setText(q.Eof() ? QString() : q.Field(1)->AsString());
    q.Close();
    return true;
  } catch (...) {
    edit->clear();
    // A failure before the first sizing hides the edit. Width 3 takes it out of the unsized state,
    // so later calls neither resize it nor query for an empty value.
    if (edit->width() == 1) {
      edit->resize(3, edit->height());
      edit->hide();
    }
    return false;
  }
}

void TXAreaUtente::AggiornaDescrizioni() {
  // Descriptions after the failed one keep the text they had.
  for (int i = 0; i < MaxDescrizioni; ++i)
    if (!AggiornaDescrizione(Descrizioni[size_t(i)].Campo)) break;
}

void InstallaDatiEstensione() { TXForm::SetEstensioneBuilder(&CostruisciPagina); }
