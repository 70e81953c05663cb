/*
 * Resolves the text typed in a look-up edit by trying up to three queries in turn: exact code,
 * code prefix, description pattern. They share one select built from the descriptor, the
 * associated columns and the condition supplied by OnRicerca, and differ in the final comparison
 * and its bound value. A single match in the later two is copied back to the edit and its dataset,
 * several open the edit's search, and none in the last leaves everything as it was. The steps are
 * recorded in passi_, which is emptied at the start of each run.
 */
#include "framework/controls/KRicercaEstesa.h"

#include "framework/controls/KDBEdit.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XDizionario.h"
#include "framework/data/XQuery.h"
#include "framework/data/XSingleStatement.h"
#include "framework/data/XSqlLexer.h"
#include "framework/data/XTable.Dizionario.h"

#include "framework/data/XMemTable.h"
#include "framework/data/XTable.h"

#include <memory>

namespace {

// The field's size, else its length in the dictionary (a server that does
// not report the size of a text column).
int DimensioneCampo(const TXField* field) {
  if (field->Size() > 0) return field->Size();
  const TXTabellaDef* def = nullptr;
  if (auto* table = dynamic_cast<const TXTable*>(field->DataSet()))
    def = table->TabellaDef();
  else if (auto* mem = dynamic_cast<const TXMemTable*>(field->DataSet()))
    def = mem->TabellaDef();
  const TXRigoTabDef* campo = def ? def->GetCampo(field->FieldName()) : nullptr;
  return campo ? campo->Lunghezza() : 0;
}

}  // namespace

TXRicercaEstesa::TXRicercaEstesa(TKDBEdit* owner, const QString& fileDescrittore)
    : edit_(owner), file_(fileDescrittore) {
  // As the ".ric" files: a byte-order mark chooses the encoding, else Windows-1252.
  QStringList righe;
  if (!ReadDictionaryText(fileDescrittore, righe))
    throw XException(QStringLiteral("Impossibile leggere il file \"") + fileDescrittore + QStringLiteral("\""));
  def_ = LeggiRicercaEstesaDef(righe.join(QLatin1Char('\n')));
  const QStringList& assoc = owner->Ricerca().AssocCampi;
  // Without associations the key column alone is fetched, paired with itself.
  if (assoc.isEmpty())
    campiRet_ << def_.CampoKey + QLatin1Char('=') + def_.CampoKey;
  else
    campiRet_ = assoc;
}

void TXRicercaEstesa::Esegui() {
  passi_.clear();
  ++esecuzioni_;
  QString whereEvento;
  if (edit_->OnRicerca) {
    try {
      edit_->OnRicerca(nullptr, whereEvento);
    } catch (const EAbort&) {
      // An aborted handler does not stop the lookup; whatever condition it had already written is
      // dropped.
      whereEvento.clear();
    }
  }
  const QString base = BaseRicercaEstesa(def_, campiRet_, whereEvento);
  const QString testo = edit_->text();
  QString codice = testo;
  if (TXField* field = edit_->Field()) {
    int colonna = -1;
    const int tipoNumero = GetAttributoCampoDataSet(field->DataSet(), field->FieldName(), acTipoNumero, colonna);
    // This adapted code serves the exact comparison alone; the patterns and the search use the
    // text as typed.
    codice = ValoreCodiceRicercaEstesa(testo, tipoNumero, DimensioneCampo(field));
  }

  auto query = std::make_unique<TXQuery>();
  query->SetDatabase(Database);
  query->SetTestoEsterno(true);
  // Closed and freed in every case (the unique pointer and Close below).
  const auto run = [&](const QString& condizione, const QString& valore) {
    query->Close();
    const QString sql = base + condizione + QStringLiteral(" :Valore");
    // The descriptor is a file users write: one statement only.
    XControllaTestoSQLEsterno(sql, Database);
    query->SetSQLText(sql);
    query->ParamByName(QStringLiteral("Valore"))->SetAsString(valore);
    query->Open();
    int righe = 0;
    // Two rows are enough to tell one match from several, so counting stops there and Righe never
    // exceeds 2.
    for (query->First(); !query->Eof() && righe < 2; query->Next()) ++righe;
    // The count moved the cursor, and prendi needs it back on the first row.
    query->First();
    passi_.push_back({query->SQLText(), valore, righe});
    return righe;
  };
  const auto prendi = [&] {
    for (const QString& riga : campiRet_) {
      const QString colonna = ColonnaAssociazione(riga);
      TXField* sorgente = query->FieldByName(colonna);
      // The key column goes into the edit's text, the others straight into the fields of its
      // dataset.
      if (colonna.compare(def_.CampoKey, Qt::CaseInsensitive) != 0) {
        TDataSet* ds = edit_->DataLink().DataSet();
        if (!ds) continue;
        ds->FieldByName(CampoAssociazione(riga))->SetValue(sorgente->Value());
      } else {
        // The exit then writes the text into the field.
        edit_->setText(sorgente->AsString());
        edit_->DataLink().Modified();
      }
    }
  };

  try {
    // An exact match returns without calling prendi: the typed text stays and no associated field
    // is written here.
    if (run(def_.CampoKey + QStringLiteral(" ="), codice) == 1) {
      query->Close();
      return;
    }
    const int prefisso = run(def_.CampoKey + QStringLiteral(" LIKE"), testo + QLatin1Char('%'));
    if (prefisso == 1) {
      prendi();
    } else if (prefisso == 0) {
      // The text "*vite" becomes "%vite%", which finds the word anywhere in the description.
      QString modello = testo + QLatin1Char('%');
      modello.replace(QLatin1Char('*'), QLatin1Char('%'));
      const int descrizione = run(def_.CampoDsc + QStringLiteral(" LIKE"), modello);
      if (descrizione == 1) {
        prendi();
      } else if (descrizione >= 2) {
        query->Close();
        edit_->EseguiRicerca(1, def_.Tabella + QLatin1Char('.') + def_.CampoDsc + QLatin1Char('=') + testo);
      }
    } else {
      // The lookup's own query is closed before the search opens.
      query->Close();
      edit_->EseguiRicerca(0, def_.Tabella + QLatin1Char('.') + def_.CampoKey + QLatin1Char('=') + testo);
    }
  } catch (...) {
    query->Close();
    throw;
  }
  query->Close();
}
