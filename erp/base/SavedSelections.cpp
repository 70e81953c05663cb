/*
 * Saves the field values of a selection form under a name, per program and user, in
 * ParametriEsecuzione, and puts them back later. On saving, the dataset's fields become
 * "Name=Value" lines, joined into one text that the store inserts or replaces. On loading, the
 * menu reads the list, and a click splits the chosen text and writes the values to the fields. The
 * form can take over either conversion with its own callbacks. InitDlg must run before Conferma,
 * and a click works on the list read when the menu was last filled.
 */
#include "erp/base/SavedSelections.h"

#include <QAction>
#include <QMenu>
#include <QSqlQuery>
#include <QWidget>

#include "erp/base/SavedSelectionsDialogs.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XDizionario.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"

namespace {

QStringList splitLines(const QString& text) {
  QString t = text;
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QStringList lines = t.split(QLatin1Char('\n'));
  // Conferma ends the text with a line break, which would leave an empty last element: "A=1",
  // "B=2" and the final break must give two lines, not three.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

// The value of "Name=Value" for a name (without regard to case); false when absent.
bool valueOf(const QStringList& lines, const QString& name, QString& value) {
  for (const QString& line : lines) {
    const int eq = line.indexOf(QLatin1Char('='));
    // Only the first equals sign separates, so "Note=a=b" gives "a=b"; a line that begins with the
    // sign has no name and is passed over. If a name is repeated, the first line wins.
    if (eq > 0 && line.left(eq).compare(name, Qt::CaseInsensitive) == 0) {
      value = line.mid(eq + 1);
      return true;
    }
  }
  return false;
}

QVariantMap keyParams(const QString& programma, int idUtente) {
  return {{QStringLiteral("Programma"), programma}, {QStringLiteral("IdUtente"), idUtente}};
}

}  // namespace

// Line breaks inside a value become characters 1 and 2, so that a multi-line value stays on one
// "Name=Value" line; otherwise splitLines would cut it. DecodificaValoreParametro turns them back.
QString CodificaValoreParametro(const QString& valore) {
  QString v = valore;
  v.replace(QChar(13), QChar(1));
  v.replace(QChar(10), QChar(2));
  return v;
}

QString DecodificaValoreParametro(const QString& valore) {
  QString v = valore;
  v.replace(QChar(1), QChar(13));
  v.replace(QChar(2), QChar(10));
  return v;
}

QStringList ComponiParametriSelezione(TDataSet* ds, const TXTabellaDef* descrittore) {
  QStringList lines;
  for (TXField* f : ds->Fields()) {
    // A null field writes no line, so loading the selection later leaves that field as it is
    // instead of clearing it.
    if (!f->IsDataField() || f->IsNull()) continue;
    const TFieldType t = f->DataType();
    if ((t == ftDate || t == ftDateTime || t == ftTimeStamp) && descrittore) {
      const TXRigoTabDef* campo = descrittore->GetCampo(f->FieldName());
      // A date with a default value in the dictionary is not saved, so a later load does not put
      // an old date over the one the form holds.
      if (campo && !campo->DefaultVal().isEmpty()) continue;
    }
    lines << f->FieldName() + QLatin1Char('=') + CodificaValoreParametro(f->AsString());
  }
  return lines;
}

void ApplicaParametriSelezione(TDataSet* ds, const QStringList& righe) {
  for (TXField* f : ds->Fields()) {
    QString value;
    // A field without a line is left alone, whereas a line such as "Name=" does set an empty text.
    if (f->IsDataField() && valueOf(righe, f->FieldName(), value)) f->SetAsString(DecodificaValoreParametro(value));
  }
}

// --- store ------------------------------------------------------------------

std::vector<TSelezioneSalvata> TSavedSelectionStore::Elenco(const QString& programma, int idUtente,
                                                            bool conZero) const {
  // Number 0 is listed only on request; the count, the numbering and the menu command work with
  // numbers above 0.
  QSqlQuery q = db_.ExecSQL(QStringLiteral("SELECT Progressivo, NomeSelezione, Parametri FROM ParametriEsecuzione "
                                           "WHERE Programma = :Programma AND IdUtente = :IdUtente AND Progressivo %1 "
                                           "ORDER BY NomeSelezione, Progressivo")
                                .arg(conZero ? QStringLiteral(">= 0") : QStringLiteral("> 0")),
                            keyParams(programma, idUtente));
  std::vector<TSelezioneSalvata> list;
  while (q.next()) list.push_back({q.value(1).toString(), q.value(0).toInt(), q.value(2).toString()});
  return list;
}

bool TSavedSelectionStore::EsistonoParametriSalvati(const QString& programma, int idUtente) const {
  return db_.ScalarValue(QStringLiteral("SELECT COUNT(*) FROM ParametriEsecuzione WHERE Programma = :Programma AND "
                                        "IdUtente = :IdUtente AND Progressivo > 0"),
                         keyParams(programma, idUtente))
             .toInt() > 0;
}

// Takes the highest number in use plus one: 1 for an empty list, 6 after 1, 2 and 5. Another
// session may insert the same number between the read and the insert, so a duplicate key leads to
// a new read and another attempt, up to kMaxTentativi.
int TSavedSelectionStore::SalvaNuova(const QString& programma, int idUtente, const QString& nome,
                                     const QString& parametri) {
  for (int tentativo = 0; tentativo < kMaxTentativi; ++tentativo) {
    const int numero =
        db_.ScalarValue(QStringLiteral("SELECT COALESCE(MAX(Progressivo), 0) FROM ParametriEsecuzione "
                                       "WHERE Programma = :Programma AND IdUtente = :IdUtente AND Progressivo > 0"),
                        keyParams(programma, idUtente))
            .toInt() +
        1;
    if (OnNumeroScelto) OnNumeroScelto(numero);
    QVariantMap params = keyParams(programma, idUtente);
    params.insert(QStringLiteral("Progressivo"), numero);
    params.insert(QStringLiteral("NomeSelezione"), nome);
    params.insert(QStringLiteral("Parametri"), parametri);
    bool duplicate = false;
    std::exception_ptr failure;
    // Under a savepoint inside a transaction, so that a refused key leaves it usable.
    const bool ok = db_.RunIgnoringErrors([&] {
      try {
        db_.ExecSQL(QStringLiteral("INSERT INTO ParametriEsecuzione ( Programma, IdUtente, Progressivo, "
                                   "NomeSelezione, Parametri ) VALUES ( :Programma, :IdUtente, :Progressivo, "
                                   ":NomeSelezione, :Parametri )"),
                    params);
      } catch (const std::exception& e) {
        duplicate = db_.IsDuplicateKeyError(e);
        // RunIgnoringErrors answers false instead of raising, so the exception is kept here to be
        // raised again with its own type.
        failure = std::current_exception();
        throw;
      }
    });
    if (ok) return numero;
    // Only a number already taken is worth another attempt; repeating the insert would not cure a
    // different error.
    if (!duplicate && failure) std::rethrow_exception(failure);
  }
  throw XException(QStringLiteral("Impossibile salvare la selezione \"%1\": numero già in uso, riprovare").arg(nome));
}

void TSavedSelectionStore::Sostituisci(const QString& programma, int idUtente, int progressivo,
                                       const QString& parametri) {
  QVariantMap params = keyParams(programma, idUtente);
  params.insert(QStringLiteral("Progressivo"), progressivo);
  params.insert(QStringLiteral("Parametri"), parametri);
  const QSqlQuery q = db_.ExecSQL(QStringLiteral("UPDATE ParametriEsecuzione SET Parametri = :Parametri WHERE "
                                                 "Programma = :Programma AND IdUtente = :IdUtente AND "
                                                 "Progressivo = :Progressivo"),
                                  params);
  // No row touched is taken to mean that the selection was deleted after the list was read;
  // without this check the user's values would be lost unnoticed.
  if (q.numRowsAffected() == 0) throw XException(QStringLiteral("La selezione da sostituire non esiste più"));
}

// Unlike Sostituisci, neither this nor Elimina looks at the number of rows touched: on a selection
// already gone they do nothing.
void TSavedSelectionStore::Rinomina(const QString& programma, int idUtente, int progressivo, const QString& nome) {
  QVariantMap params = keyParams(programma, idUtente);
  params.insert(QStringLiteral("Progressivo"), progressivo);
  params.insert(QStringLiteral("NomeSelezione"), nome);
  db_.ExecSQL(QStringLiteral("UPDATE ParametriEsecuzione SET NomeSelezione = :NomeSelezione WHERE "
                             "Programma = :Programma AND IdUtente = :IdUtente AND Progressivo = :Progressivo"),
              params);
}

void TSavedSelectionStore::Elimina(const QString& programma, int idUtente, int progressivo) {
  QVariantMap params = keyParams(programma, idUtente);
  params.insert(QStringLiteral("Progressivo"), progressivo);
  db_.ExecSQL(QStringLiteral("DELETE FROM ParametriEsecuzione WHERE Programma = :Programma AND "
                             "IdUtente = :IdUtente AND Progressivo = :Progressivo"),
              params);
}

// --- save dialog rules ------------------------------------------------------

void TSaveSelectionLogic::InitDlg(const TSavedSelectionView& view) {
  // Conferma relies on the view and the list set here, and its corrente is a position in this
  // list, not a saved number. salvato_ stays 0 until a selection is confirmed.
  view_ = view;
  selezioni_ = store_.Elenco(view.NomeForm, idUtente_);
  maxProgressivo_ = 0;
  for (const TSelezioneSalvata& s : selezioni_) maxProgressivo_ = std::max(maxProgressivo_, s.Progressivo);
  salvato_ = 0;
}

bool TSaveSelectionLogic::Conferma(bool nuovo, const QString& nome, int corrente) {
  if (nuovo && nome.trimmed().isEmpty()) return false;
  // Replacing needs a position inside the list and an entry numbered from 1; with neither a valid
  // entry nor a new name nothing is written.
  const bool haCorrente =
      corrente >= 0 && corrente < int(selezioni_.size()) && selezioni_[size_t(corrente)].Progressivo >= 1;
  if (!nuovo && !haCorrente) return false;

  QStringList lines;
  // The form's own callback takes precedence over the dataset. With neither, the selection is
  // saved with an empty text.
  if (view_.OnSaveCurrentParams)
    view_.OnSaveCurrentParams(lines);
  else if (view_.DSMain)
    lines = ComponiParametriSelezione(view_.DSMain, view_.Descrittore);
  QString testo = lines.join(QStringLiteral("\r\n"));
  if (!lines.isEmpty()) testo += QStringLiteral("\r\n");

  if (nuovo) {
    salvato_ = store_.SalvaNuova(view_.NomeForm, idUtente_, nome, testo);
  } else {
    salvato_ = selezioni_[size_t(corrente)].Progressivo;
    store_.Sostituisci(view_.NomeForm, idUtente_, salvato_, testo);
  }
  return true;
}

// --- commands ---------------------------------------------------------------

TSavedSelections::TSavedSelections(TXDatabase& db, int idUtente)
    : store_(db), idUtente_(idUtente), menu_(std::make_unique<QMenu>()) {
  // The separator also serves as a marker: saved selections are inserted above it, and refilling
  // the menu removes actions only until it is reached.
  separatore_ = menu_->addSeparator();
  separatore_->setText(QStringLiteral("-"));
  gestione_ = menu_->addAction(QStringLiteral("Gestione parametri salvati"));
  QObject::connect(gestione_, &QAction::triggered, [this] {
    if (OnGestioneClick)
      OnGestioneClick();
    else
      GestioneParametriSalvati(current_);
  });
  // Both dialogs are reached through these functions, which can be replaced but are called without
  // a test for an empty one.
  SaveRunner = [](TSaveSelectionLogic& logic, QWidget* owner) { return RunSaveSelectionDialog(logic, owner); };
  ManageRunner = [](TSavedSelectionStore& store, const QString& nomeForm, int idUtente, QWidget* owner) {
    RunManageSelectionsDialog(store, nomeForm, idUtente, owner);
  };
}

TSavedSelections::~TSavedSelections() = default;

void TSavedSelections::MostraMenuElencoParametri(const TSavedSelectionView& view, QWidget* button) {
  current_ = view;
  // Everything above the separator goes; the list is read again.
  while (!menu_->actions().isEmpty() && menu_->actions().first() != separatore_) {
    QAction* a = menu_->actions().first();
    menu_->removeAction(a);
    // removeAction only takes the action off the menu; without the delete it would live on as the
    // menu's child, one more set at each refill.
    delete a;
  }
  lista_ = Elenca ? Elenca() : store_.Elenco(view.NomeForm, idUtente_);
  for (const TSelezioneSalvata& s : lista_) {
    auto* a = new QAction(s.Nome, menu_.get());
    // The click finds its selection by number, because two selections may have the same name.
    a->setData(s.Progressivo);
    QObject::connect(a, &QAction::triggered, [this, a] {
      if (OnItemClick)
        OnItemClick(a);
      else
        DoMenuElencoParametriClick(a);
    });
    menu_->insertAction(separatore_, a);
  }
  // Without a button the menu is filled but not shown.
  if (button) menu_->popup(button->mapToGlobal(button->rect().bottomLeft()));
}

void TSavedSelections::DoMenuElencoParametriClick(QAction* sender) {
  if (!sender || sender->data().toInt() <= 0) return;
  const int numero = sender->data().toInt();
  for (const TSelezioneSalvata& s : lista_) {
    // The values come from the list read for the menu, not from a new query, so a change saved
    // since then is not seen.
    if (s.Progressivo != numero) continue;
    const QStringList lines = splitLines(s.Valori);
    if (current_.OnLoadSavedParams)
      current_.OnLoadSavedParams(lines);
    else if (current_.DSMain)
      ApplicaParametriSelezione(current_.DSMain, lines);
    return;
  }
}

bool TSavedSelections::SalvaParametri(const TSavedSelectionView& view, QWidget* owner) {
  // Brings what is still being typed in a control into the dataset before Conferma reads the
  // fields.
  if (view.DSMain) view.DSMain->UpdateRecord();
  TSaveSelectionLogic logic(store_, idUtente_);
  logic.InitDlg(view);
  return SaveRunner(logic, owner);
}

void TSavedSelections::GestioneParametriSalvati(const TSavedSelectionView& view, QWidget* owner) {
  if (view.NomeForm.isEmpty()) return;
  ManageRunner(store_, view.NomeForm, idUtente_, owner);
}

bool TSavedSelections::EsistonoParametriSalvati(const TSavedSelectionView& view) const {
  // Without a form name there is nothing to look up, so the query is skipped.
  return !view.NomeForm.isEmpty() && store_.EsistonoParametriSalvati(view.NomeForm, idUtente_);
}
