/*
 * Runs a search for a caller from start to finish: it picks a connection, prepares a TFRicerca,
 * places its query on the caller's present value, shows it and hands the chosen row back. The
 * field route can use a custom search registered for the descriptor instead of the dialog; in both
 * cases Trasferisci reads the result from the dialog's qFind. Tipo decides the hand-over:
 * trPosizione moves the caller's data set, trLookUp writes into its fields. Extra conditions go in
 * after InitRicerca and before the dialog runs. The field controls reach these routines through
 * the hooks that InstallaRicerche sets.
 */
#include "framework/search/KRicercaLancio.h"

#include "framework/controls/KDBEdit.h"
#include "framework/controls/KDBFieldControls.h"
#include "framework/controls/kCtrls.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XDataSet.h"
#include "framework/data/XDizionario.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XMemTable.h"
#include "framework/data/XQuery.h"
#include "framework/search/KRicercaDLG.h"
#include "framework/search/WaitCursor.h"
#include "framework/search/XCustomZoom.h"
#include "framework/search/XDialogoLancio.h"
#include "framework/search/XZoomConfig.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/KUTFunctions.h"
#include "framework/shell/kIMainFN.h"

#include <QApplication>
#include <QFileInfo>
#include <QToolButton>
#include <memory>

namespace {

using search::WaitCursor;

// The first connection found wins: the search's own, then that of the field's data set, then the
// session's "GlobalDataBase". A null field, or a data set of another class, falls through to the
// last one.
TXDatabase* ConnessioneDelCampo(const TRicerca& ricerca, const TXField* field) {
  if (ricerca.DataBase) return ricerca.DataBase;
  TDataSet* ds = field ? field->DataSet() : nullptr;
  if (auto* x = dynamic_cast<TXDataSet*>(ds); x && x->Database()) return x->Database();
  if (auto* m = dynamic_cast<TXMemTable*>(ds); m && m->Database()) return m->Database();
  return BRVSession().GetDatabaseByName(QStringLiteral("GlobalDataBase"));
}

TXDatabase* ConnessioneRicerca(const TRicerca& ricerca) {
  return ricerca.DataBase ? ricerca.DataBase : BRVSession().GetDatabaseByName(QStringLiteral("GlobalDataBase"));
}

// The descriptor's fields (without table prefix) that are data fields of the
// dataset, with the values of `valori` (a field of the dataset or of the query).
void CampiComuni(const TFRicerca& dlg, TDataSet* ds, bool valoriDaQuery, QStringList& nomi, QVariantList& valori) {
  // Both lists grow together, so the n-th name belongs to the n-th value. With `valoriDaQuery`
  // false the values are the caller's, for moving qFind; with true they are the chosen row's, for
  // moving the caller. Under SaltaCampiNulli a null value takes its field out of the match
  // altogether.
  for (int i = 0; i < dlg.Regole.MaxCampi; ++i) {
    const QString nome = NomeCampoSenzaTabella(dlg.Regole.RCampi[size_t(i)].Nome);
    TXField* locale = ds ? ds->FindField(nome) : nullptr;
    if (!locale || !locale->IsDataField()) continue;
    TXField* sorgente = valoriDaQuery ? dlg.qFind->FindField(nome) : locale;
    if (!sorgente) continue;
    if (SaltaCampiNulli && sorgente->IsNull()) continue;
    nomi << locale->FieldName();
    valori << sorgente->Value();
  }
}

void LocateIgnoringErrors(TDataSet* ds, const QStringList& nomi, const QVariantList& valori, TLocateOptions opt) {
  if (!ds || nomi.isEmpty()) return;
  try {
    // Names go in joined by ";". One value is passed bare and several as a single list, e.g.
    // "ANNO;NUMERO" with [2020, 15]. An exception counts as a row not found: the search is usable
    // without a starting position.
    ds->Locate(nomi.join(QLatin1Char(';')), nomi.size() == 1 ? valori.front() : QVariant(valori), opt);
  } catch (const std::exception&) {
  }
}

void ModificaSeServe(TDataSet* ds) {
  if (ds->State() != dsEdit && ds->State() != dsInsert) ds->Edit();
}

// local field of the caller's dataset = remote field of the chosen row, for
// the association lines from `primo` on.
void CopiaAssociazioni(TDataSet* ds, TXQuery* query, const QStringList& assoc, int primo) {
  // A line such as "CODCLI=CLIENTI.CODICE" copies CODICE of the chosen row into CODCLI. The fields
  // are used without a null test, so the names must exist on both sides. Edit mode is asked for
  // inside the loop, so associations without "=" leave the data set's state alone.
  for (int i = primo; i < assoc.size(); ++i) {
    const qsizetype eq = assoc[i].indexOf(QLatin1Char('='));
    if (eq < 0) continue;
    TXField* locale = ds->FieldByName(assoc[i].left(eq).trimmed());
    TXField* remoto = query->FieldByName(NomeCampoSenzaTabella(assoc[i].mid(eq + 1).trimmed()));
    ModificaSeServe(ds);
    locale->SetValue(remoto->Value());
  }
}

void PosizionaChiamante(TFRicerca& dlg, const TRicerca& ricerca, TXField* field, const QString& testo) {
  TDataSet* ds = field ? field->DataSet() : nullptr;
  if (!ds) return;
  // For trPosizione the query follows the caller's current record, field by field. For trLookUp it
  // follows the typed text or, when that is empty, the field's own. Another Tipo leaves the query
  // where it is.
  if (ricerca.Tipo == trPosizione) {
    QStringList nomi;
    QVariantList valori;
    CampiComuni(dlg, ds, false, nomi, valori);
    LocateIgnoringErrors(dlg.qFind, nomi, valori, {});
  } else if (ricerca.Tipo == trLookUp) {
    PosizionaSuValore(dlg, field, ds, testo.isEmpty() ? field->AsString() : testo, ricerca.AssocCampi);
  }
}

// The chosen row into the caller's dataset (step 9 of the field search).
void Trasferisci(TFRicerca& dlg, const TRicerca& ricerca, TXField* field) {
  TDataSet* ds = field ? field->DataSet() : nullptr;
  if (!ds) return;
  TXQuery* q = dlg.qFind;
  if (ricerca.Tipo == trPosizione) {
    QStringList nomi;
    QVariantList valori;
    CampiComuni(dlg, ds, true, nomi, valori);
    // The answer of Locate is not looked at, so a row absent from the caller's data set still
    // counts as transferred. An exception goes on to the caller here, unlike when the dialog is
    // positioned.
    if (!nomi.isEmpty()) ds->Locate(nomi.join(QLatin1Char(';')), nomi.size() == 1 ? valori.front() : QVariant(valori));
    return;
  }
  if (ricerca.Tipo != trLookUp) return;
  const QStringList& assoc = ricerca.AssocCampi;
  if (field->Lookup()) {
    ModificaSeServe(ds);
    TXField* chiave = ds->FieldByName(field->KeyFields());
    const QString remoto = NomeCampoSenzaTabella(CampoAssociato(assoc, chiave->FieldName()));
    chiave->SetValue(q->FieldByName(remoto)->Value());
    CopiaAssociazioni(ds, q, assoc, 1);
    return;
  }
  const QString primoLocale = assoc.isEmpty() ? QString() : assoc.front().section(QLatin1Char('='), 0, 0).trimmed();
  if (assoc.isEmpty() || primoLocale.compare(field->FieldName(), Qt::CaseInsensitive) == 0) {
    const QString remoto = NomeCampoSenzaTabella(CampoAssociato(assoc, field->FieldName()));
    ModificaSeServe(ds);
    field->SetValue(q->FieldByName(remoto)->Value());
    CopiaAssociazioni(ds, q, assoc, 1);
  } else {
    CopiaAssociazioni(ds, q, assoc, 0);
  }
}

void ApplicaFiltro(QWidget* control, QObject* sender, const QString& sql, const QString& orderBy) {
  if (auto* edit = dynamic_cast<TKDBEdit*>(control); edit && edit->OnApplicaFiltroRicerca) {
    edit->OnApplicaFiltroRicerca(sender, sql, orderBy);
  } else if (auto* combo = dynamic_cast<TKDBLUCombo*>(control); combo && combo->OnApplicaFiltroRicerca) {
    combo->OnApplicaFiltroRicerca(sender, sql, orderBy);
  }
}

// Must know the same control classes as ApplicaFiltro: EseguiRicercaCampo asks here first and
// works out filter and ordering only on a yes.
bool HaApplicaFiltro(QWidget* control) {
  if (auto* edit = dynamic_cast<TKDBEdit*>(control)) return bool(edit->OnApplicaFiltroRicerca);
  if (auto* combo = dynamic_cast<TKDBLUCombo*>(control)) return bool(combo->OnApplicaFiltroRicerca);
  return false;
}

// The column list of a custom search: one column per field of the query.
void ColonneDallaQuery(TFRicerca& dlg) {
  // A custom search skips InitRicerca, yet CampiComuni walks Regole.RCampi, so the columns have to
  // be filled in before Trasferisci. Fields past kMaxCampiRicerca are cut off, as RCampi has no
  // slot for them.
  const int n = std::min(dlg.qFind->FieldCount(), kMaxCampiRicerca);
  dlg.Regole.MaxCampi = n;
  for (int i = 0; i < n; ++i) {
    TRCampi& c = dlg.Regole.RCampi[size_t(i)];
    c = TRCampi{};
    c.Nome = dlg.qFind->Fields()[size_t(i)]->FieldName();
    c.Visible = true;
  }
}

}  // namespace

std::function<int(TFRicerca*)>& EseguiDialogoRicerca() {
  static std::function<int(TFRicerca*)> run = [](TFRicerca* d) { return d->exec(); };
  return run;
}

void PosizionaSuValore(TFRicerca& dlg, TXField* field, TDataSet* dataSet, const QString& testo,
                       const QStringList& associazioni) {
  try {
    // The match is partial and ignores case: "ros" can stop on "Rossi".
    const TLocateOptions opt = loCaseInsensitive | loPartialKey;
    QStringList remoti;
    QVariantList valori;
    for (const QString& riga : associazioni) {
      const qsizetype eq = riga.indexOf(QLatin1Char('='));
      if (eq < 0) continue;
      TXField* locale = dataSet ? dataSet->FindField(riga.left(eq).trimmed()) : nullptr;
      remoti << NomeCampoSenzaTabella(riga.mid(eq + 1).trimmed());
      // A missing local field still adds a null, to keep names and values in step.
      valori << (locale ? locale->Value() : QVariant());
    }
    // Lines without "=" do not count here. From two associations on, `testo` plays no part: the
    // values all come from the caller's data set.
    if (remoti.size() > 1) {
      LocateIgnoringErrors(dlg.qFind, remoti, valori, opt);
      return;
    }
    if (!field) return;
    // What a lookup field displays is not its key, so the key's current value is looked for and
    // `testo` is left aside.
    if (field->Lookup()) {
      TXField* chiave = dataSet ? dataSet->FindField(field->KeyFields()) : nullptr;
      if (!chiave) return;
      const QString remoto = NomeCampoSenzaTabella(CampoAssociato(associazioni, field->LookupKeyFields()));
      LocateIgnoringErrors(dlg.qFind, {remoto}, {chiave->Value()}, opt);
    } else {
      const QString remoto = NomeCampoSenzaTabella(CampoAssociato(associazioni, field->FieldName()));
      LocateIgnoringErrors(dlg.qFind, {remoto}, {testo}, opt);
    }
  } catch (const std::exception&) {
  }
}

bool EseguiRicercaCampo(QWidget* control, TRicerca& ricerca, TXField* campo, const QString& paramEx,
                        const QString& testo, int tipo, const TRicercaEvent& onRicerca) {
  TXField* field = ricerca.CampoRicerca ? ricerca.CampoRicerca : campo;
  // trLookUp writes into the field, so a read-only one ends the search before anything opens. A
  // trPosizione search only moves the data set and may go on.
  if (field && field->ReadOnly() && ricerca.Tipo == trLookUp) return false;
  WaitCursor cursor;
  TDialogoLancio<TFRicerca> dlg(control);
  if (ricerca.SUNuovo) {
    dlg->btNew->show();
    dlg->SUNuovo = ricerca.SUNuovo;
  }
  QString extra;
  if (onRicerca) {
    try {
      // The handler runs before the search is opened and can put a condition into `extra`. EAbort
      // is its way to cancel without a message; another exception is shown first, and ends the
      // search as well.
      onRicerca(control, extra);
    } catch (const EAbort&) {
      return false;
    } catch (const std::exception& e) {
      cursor.restore();
      MostraMessaggio(QString::fromUtf8(e.what()), mtError, {mbOK});
      return false;
    }
  }
  dlg->Regole.vaddWHERE = extra;
  dlg->qFind->SetDatabase(ConnessioneDelCampo(ricerca, field));

  bool scelto = false;
  std::unique_ptr<TXCustomZoom> custom;
  // `paramEx` presets a column of the standard dialog and is not handed to a custom search, so a
  // non-empty one always leads to the standard dialog.
  if (paramEx.isEmpty()) {
    if (const TXCustomZoomClass make = TXCustomZoomFactory::GetCustomZoom(ricerca.Descrittore)) {
      custom = make(field, ricerca.Tipo, dlg->qFind, extra);
    }
  }
  if (custom) {
    cursor.restore();
    scelto = custom->Execute();
  } else {
    dlg->InfoRic.vRicerca = ricerca;
    dlg->InfoRic.vTesto = testo;
    TXField* campoRicerca = field;
    // For a lookup field the search is opened on its key field, when the data set has it.
    if (field && field->Lookup() && field->DataSet()) {
      if (TXField* key = field->DataSet()->FindField(field->KeyFields())) campoRicerca = key;
    }
    try {
      dlg->InitRicerca(campoRicerca, ricerca.Descrittore, ricerca.Colonna, tipo, QString(), paramEx);
    } catch (const EAbort&) {
      throw;
    } catch (const std::exception&) {
      // The key field may not suit the descriptor, so the original field gets a second try. If
      // both are the same there is nothing else to try, and the error goes on.
      if (campoRicerca == field) throw;
      dlg->InitRicerca(field, ricerca.Descrittore, ricerca.Colonna, tipo, QString(), paramEx);
    }
    // Reading the descriptor assigns vWhere afresh, so a condition joined before InitRicerca would
    // be lost.
    dlg->Regole.AggiungiWhere(extra);
    dlg->CambiaOrdine(nullptr);
    dlg->AdattaDimensioni();
    TFRicerca* d = dlg.get();
    // The dialog keeps this closure and can position itself again later. It therefore holds copies
    // of the search and the text, and a plain pointer to the dialog that owns it.
    dlg->PosizionaChiamante = [d, ricerca, field, testo] { PosizionaChiamante(*d, ricerca, field, testo); };
    dlg->PosizionaChiamante();
    cursor.restore();
    scelto = EseguiDialogoRicerca()(dlg.get()) == QDialog::Accepted;
  }
  // The control's view may have closed meanwhile, and the dialog with it.
  if (!scelto || !dlg) return false;

  WaitCursor busy;
  // The control's handler gets the filter before Trasferisci runs, so that the Locate there works
  // on the rows the handler leaves in the data set.
  if (ricerca.Tipo == trPosizione && HaApplicaFiltro(control)) {
    QString filtro, ordine;
    if (custom)
      custom->GetFiltroRicerca(filtro, ordine);
    else
      dlg->EstraiFiltroOrdine(filtro, ordine);
    ApplicaFiltro(control, control, filtro, ordine);
  }
  if (custom) ColonneDallaQuery(*dlg);
  Trasferisci(*dlg, ricerca, field);
  return true;
}

bool EseguiRicercaValori(QWidget* owner, TRicerca& ricerca, const QString& campo, int tipo, QStringList* valori,
                         const QString& where, QString& valore) {
  WaitCursor cursor;
  TDialogoLancio<TFRicerca> dlg(owner);
  if (ricerca.SUNuovo) {
    dlg->btNew->show();
    dlg->SUNuovo = ricerca.SUNuovo;
  }
  dlg->qFind->SetDatabase(ConnessioneRicerca(ricerca));
  dlg->InfoRic.vRicerca = ricerca;
  dlg->InfoRic.vTesto.clear();
  dlg->InitRicerca(nullptr, ricerca.Descrittore, ricerca.Colonna, tipo, QString(), QString());
  dlg->Regole.vaddWHERE = where;
  dlg->Regole.AggiungiWhere(where);
  dlg->CambiaOrdine(nullptr);
  // An empty result means an empty table only if the descriptor opens by itself. With AutoOpen off
  // the text may carry "1=0", which gives no rows on purpose, and the dialog must still appear.
  if (dlg->qFind->Active() && AutoOpenDescrittore && dlg->qFind->IsEmpty()) {
    cursor.restore();
    MostraMessaggio(QString::fromUtf8(ricerca_msg::kTabellaVuota), mtInformation, {mbOK});
    return false;
  }
  dlg->AdattaDimensioni();
  TFRicerca* d = dlg.get();
  // Copied because `valore` is the caller's variable and is overwritten with the result below,
  // while the closure stays in the dialog.
  const QString cercato = valore;
  dlg->PosizionaChiamante = [d, campo, cercato] {
    if (!campo.isEmpty()) LocateIgnoringErrors(d->qFind, {campo}, {cercato}, loCaseInsensitive | loPartialKey);
  };
  dlg->PosizionaChiamante();
  cursor.restore();
  if (EseguiDialogoRicerca()(dlg.get()) != QDialog::Accepted || !dlg) return false;
  // From here on a row has been chosen; on each earlier return of false `valore` and `valori` are
  // still as the caller passed them.
  TXField* f = dlg->qFind->FieldByName(campo);
  valore = f->AsString();
  if (valori) {
    valori->clear();
    for (TXField* x : dlg->qFind->Fields()) *valori << x->FieldName() + QLatin1Char('=') + x->AsString();
  }
  return true;
}

bool EseguiRicercaDescrittore(QWidget* owner, TRicerca& ricerca, const QString& campo, int tipo, const QString& where,
                              QString& valore) {
  return EseguiRicercaValori(owner, ricerca, campo, tipo, nullptr, where, valore);
}

void InstallaRicerche() {
  EseguiRicercaCampoInstallata() = [](QWidget* control, TRicerca& ricerca, TXField* field, const QString& params,
                                      const QString& testo, int modo, const TRicercaEvent& onRicerca) {
    return EseguiRicercaCampo(control, ricerca, field, params, testo, modo, onRicerca);
  };
  EseguiRicercaValoriInstallata() = [](QWidget* edit, TRicerca& ricerca, const QString& campo, int modo,
                                       QStringList* valori, const QString& where, QString& valore) {
    return EseguiRicercaValori(edit, ricerca, campo, modo, valori, where, valore);
  };
  // The user is read at each call, so a login after the installation is taken into account.
  SetDictionaryUserCode([] { return UtenteCorrente().Codice; });
  SetSearchFileExistsHook(
      [](const QString& path) { return GetZoomConfig().FileExist(path, CodiceRicercaDaFile(path)); });
  SetSearchFileReadHook([](const QString& path, QStringList& lines) {
    // Cleared first, because the answer is judged by the lines: leftovers from the caller would
    // make an unread or empty file look found.
    lines.clear();
    GetZoomConfig().LoadFromFile(path, CodiceRicercaDaFile(path), lines);
    return !lines.isEmpty();
  });
  // Only stored here; the archive is created when the hook is called with a connection and the
  // choice between database and files.
  InstallaArchivioRicerche() = [](TXDatabase& db, int idApplicazione, bool suDatabase) {
    TXZoomConfig::CreateInstance(suDatabase, &db, idApplicazione);
  };
}
