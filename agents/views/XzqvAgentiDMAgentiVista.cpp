/*
 * Keeps the agent's record together with two dependent tables, its document causals and its group
 * rows, and applies the rules of all three. InstallaRegole hooks the rules on the main table,
 * while the dependent tables get theirs whenever they open. Moving to another agent runs
 * AfterScroll, which closes both tables and reopens them filtered on the new code. Posting the
 * agent repeats the field checks and then writes the pending group rows. Elimina deletes the agent
 * and its rows in one transaction. A changed document type is announced through the
 * OnRicercaCausale callbacks, which may be unset.
 */
#include "agents/views/XzqvAgentiDMAgentiVista.h"
#include "agents/views/ViewsMessages.h"
#include "agents/views/FieldReads.h"

#include "erp/base/DMI_Base.Routines.h"
#include "framework/controls/KCtrlsRules.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XTable.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"

namespace {

using campi::Collega;
// The fields of the agent checked against a table: table, key column, message.
struct RegolaCampo {
  const char* campo;
  const char* tabella;
  const char* chiave;
  // UTF-8 text, which is why it is raised through QString::fromUtf8.
  const char* messaggio;
};
// This list drives both the hooks in InstallaRegole and the second check in BeforePost, so a plain
// code check needs only a new row here. UT_IdLingua is the exception, as CampoValidate checks it
// through a lookup table.
const RegolaCampo kRegole[] = {
    {"IdAutomezzo", "FVAutomezzi", "IdAutomezzo", viewsmsg::kAutomezzoNonValido},
    {"IdListaArticoli", "FVListeArticoli", "IdListaArticoli", "Codice Lista Articoli non valido"},
    {"UT_IdLingua", "Lingue", "IdLingua", "Codice lingua non valido"},
    {"UT_IdListino", "TipiListino", "IdListino", "Codice Listino non valido"},
    {"IdCausaleRegInc", "CausaliContab", "IdCausale", "Codice Causale Registrazione Incassi non valido"},
    {"IdContoIncassi", "Conti", "IdConto", "Conto Incassi non valido"},
};

}  // namespace

TXzqvAgentiDMAgentiVista::TXzqvAgentiDMAgentiVista(QObject* owner, TXDatabase* database)
    : TXzqvAgentiDMArchivio(owner, database) {
  setObjectName(QStringLiteral("DMXzqvAgentiVista"));
  CreaTabella(QStringLiteral("FVAgenti"))->SetIndexFieldNames(QStringLiteral("IdAgente"));
  dettaglio_ = new TXTable(this);
  dettaglio_->SetName(QStringLiteral("tDettaglio"));
  dettaglio_->SetDatabase(&Database());
  dettaglio_->SetTableName(QStringLiteral("FVAgentiCausali"));
  dettaglio_->SetIndexFieldNames(QStringLiteral("IdAgente;FlTipoDocumento;IdCausale"));
  // The kind's text and the causal's description beside each row, in the grid too.
  for (const char* nome : {"_dsFlTipoDocumento", "_dsCausaleDocumento"}) {
    auto* f = dettaglio_->AddField<TXStringField>(QLatin1String(nome), 60);
    // As a calculated field it has no column in FVAgentiCausali; OnCalcFields below fills it.
    f->SetFieldKind(fkCalculated);
    f->SetDisplayLabel(QLatin1String(nome) == QLatin1String("_dsFlTipoDocumento")
                           ? QStringLiteral("Tipo documento")
                           : QStringLiteral("Descrizione causale"));
  }
  dettaglio_->OnCalcFields = [this](TDataSet* ds) {
    const int tipo = InteroCampoSeAperto(ds, "FlTipoDocumento");
    ds->FieldByName(QStringLiteral("_dsFlTipoDocumento"))->SetAsString(DsTipoDocumento(tipo));
    ds->FieldByName(QStringLiteral("_dsCausaleDocumento"))
        ->SetAsString(DsCausale(tipo, TestoCampoSeAperto(ds, "IdCausale"), true));
  };
  // AfterScroll reopens this table for each agent, so these hooks are set again at every opening.
  dettaglio_->AfterOpen = [this](TDataSet* ds) {
    Collega(ds, "FlTipoDocumento", nuovoDettaglio_, {}, [this](TXField* f) { DettaglioFlTipoDocumentoChange(f); });
    ds->BeforePost = [this](TDataSet* d) { DettaglioBeforePost(d); };
    ds->OnNewRecord = [this](TDataSet* d) {
      // The new row takes the current agent's code, the same one AfterScroll filters on; with
      // another code it would fall outside the filter.
      d->FieldByName(QStringLiteral("IdAgente"))->SetAsString(TestoCampoSeAperto(tMain(), "IdAgente"));
    };
    ds->AfterScroll = [this](TDataSet* d) {
      if (OnRicercaCausaleDettaglio) OnRicercaCausaleDettaglio(InteroCampoSeAperto(d, "FlTipoDocumento"));
    };
  };
  // The flag is true only while a new row is being set up; Collega receives it along with the
  // field's handlers.
  dettaglio_->BeforeInsert = [this](TDataSet*) { nuovoDettaglio_ = true; };
  dettaglio_->AfterInsert = [this](TDataSet*) { nuovoDettaglio_ = false; };
  gruppo_ = new TXTable(this);
  gruppo_->SetName(QStringLiteral("GruppoAgentiCDS"));
  gruppo_->SetDatabase(&Database());
  gruppo_->SetTableName(QStringLiteral("FVTavoGruppoAgenti"));
  gruppo_->SetIndexFieldNames(QStringLiteral("IdGruppo;IdAgente"));
  // The group's changes are saved with the agent.
  gruppo_->SetXAutoApply(false);
  gruppo_->AfterOpen = [this](TDataSet* ds) {
    Collega(ds, "IdAgente", nuovoGruppo_, [this](TXField* f) { GruppoIdAgenteValidate(f); });
    ds->OnNewRecord = [this](TDataSet* d) { GruppoNewRecord(d); };
    ds->BeforePost = [this](TDataSet* d) { GruppoBeforePost(d); };
  };
  gruppo_->BeforeInsert = [this](TDataSet*) {
    // No group row without a main agent.
    if (TestoCampoSeAperto(tMain(), "IdAgente").isEmpty()) throw EAbort();
    // Set after the check: a refused insert would otherwise leave the flag true, with no
    // AfterInsert to clear it.
    nuovoGruppo_ = true;
  };
  gruppo_->AfterInsert = [this](TDataSet*) { nuovoGruppo_ = false; };
}

TXzqvAgentiDMAgentiVista::~TXzqvAgentiDMAgentiVista() = default;

void TXzqvAgentiDMAgentiVista::InstallaRegole() {
  TDataSet* t = Tabella();
  Collega(t, "IdAgente", nuovo_, [this](TXField* f) { IdAgenteValidate(f); });
  for (const RegolaCampo& r : kRegole) Collega(t, r.campo, nuovo_, [this](TXField* f) { CampoValidate(f); });
  // Collega takes a validation and then a change handler; this field has only the second, so the
  // first is left empty.
  Collega(t, "FlDocAbituale", nuovo_, {}, [this](TXField* f) { FlDocAbitualeChange(f); });
  t->BeforePost = [this](TDataSet* ds) { BeforePost(ds); };
  t->AfterScroll = [this](TDataSet* ds) { AfterScroll(ds); };
}

// Returns false, with both output strings untouched, when the type has no search. Type 3, for
// example, gives false for the agent's own causal but the stock causals in the detail.
bool TXzqvAgentiDMAgentiVista::RicercaCausale(int tipo, bool dettaglio, QString& descrittore, QString& manutenzione) {
  switch (tipo) {
    case 0:
      descrittore = QStringLiteral("CausaliBolleCli");
      manutenzione = QStringLiteral("bbas0038f");
      return true;
    case 1:
      descrittore = QStringLiteral("CausaliFattCli");
      manutenzione = QStringLiteral("bbas0039f");
      return true;
    case 2:
      descrittore = QStringLiteral("CausaliOrdCli");
      manutenzione = QStringLiteral("bbas0041f");
      return true;
    case 4:
      descrittore = QStringLiteral("CausaliOffCli");
      manutenzione = QStringLiteral("bbas0043f");
      return true;
    default:
      if (!dettaglio) return false;
      descrittore = QStringLiteral("CausaliMaga");
      manutenzione = QStringLiteral("bbas0047f");
      return true;
  }
}

// Must cover the same types as RicercaCausale, or the user could pick a causal that is then
// checked in another table. An empty name means that the type has no table, which happens only
// outside the detail.
QString TXzqvAgentiDMAgentiVista::TabellaCausali(int tipo, bool dettaglio) {
  switch (tipo) {
    case 0: return QStringLiteral("CausaliBolleCli");
    case 1: return QStringLiteral("CausaliFattCli");
    case 2: return QStringLiteral("CausaliOrdCli");
    case 4: return QStringLiteral("CausaliOffCli");
    default: return dettaglio ? QStringLiteral("CausaliMagaz") : QString();
  }
}

QString TXzqvAgentiDMAgentiVista::DomandaTipoGestione() {
  return QStringLiteral(
      "Attenzione!\nSe il tipo gestione non è definito non saranno riallineati i dispositivi collegati a "
      "questo agente.\nSi desidera proseguire?");
}

bool TXzqvAgentiDMAgentiVista::Esiste(const QString& sql, const QVariantMap& p) {
  // The statement must yield a single number; a null result converts to 0 and counts as not found.
  return Database().ScalarValue(sql, p).toInt() > 0;
}

QString TXzqvAgentiDMAgentiVista::DsAgente(const QString& agente) {
  if (agente.isEmpty()) return QString();
  // Reads Agenti, not FVAgenti, so an agent without a record of its own here still has a
  // description. An unknown code gives an empty text.
  return Database()
      .ScalarValue(QStringLiteral("SELECT DsAgente FROM Agenti WHERE IdAgente = :IdAgente"),
                   {{QStringLiteral("IdAgente"), agente}})
      .toString();
}

QString TXzqvAgentiDMAgentiVista::DsCausale(int tipo, const QString& causale, bool dettaglio) {
  return DsCausale(Database(), tipo, causale, dettaglio);
}

QString TXzqvAgentiDMAgentiVista::DsCausale(TXDatabase& db, int tipo, const QString& causale, bool dettaglio) {
  if (causale.isEmpty()) return QString();
  const auto leggi = [&](const QString& tabella) {
    // The table comes from the fixed list of TabellaCausali, never from the user.
    return db
        .ScalarValue(QStringLiteral("SELECT DsCausale FROM %1 WHERE IdCausale = :IdCausale").arg(tabella),
                     {{QStringLiteral("IdCausale"), causale}})
        .toString();
  };
  // Asked with false even for the detail: type 3 then gives an empty name, and CausaliMagaz is
  // read just once, by the fallback below.
  const QString tabella = TabellaCausali(tipo, false);
  QString ds = tabella.isEmpty() ? QString() : leggi(tabella);
  // In the detail an unknown causal is looked for among the stock causals.
  if (ds.isEmpty() && dettaglio) ds = leggi(QStringLiteral("CausaliMagaz"));
  return ds;
}

namespace {

// Where each code's description is read: table, key, description column.
struct FonteDescrizioneCodice {
  const char* campo;
  const char* tabella;
  const char* chiave;
  const char* descrizione;
};
// UT_IdTesto is described here but has no row in kRegole, so CampoValidate does not check it.
const FonteDescrizioneCodice kDescrizioni[] = {
    {"IdAutomezzo", "FVAutomezzi", "IdAutomezzo", "DsAutomezzo"},
    {"IdListaArticoli", "FVListeArticoli", "IdListaArticoli", "DsListaArticoli"},
    {"IdContoIncassi", "Conti", "IdConto", "DsConto"},
    {"IdCausaleRegInc", "CausaliContab", "IdCausale", "DsCausale"},
    {"UT_IdListino", "TipiListino", "IdListino", "DsListino"},
    {"UT_IdLingua", "Lingue", "IdLingua", "DsLingua"},
    {"UT_IdTesto", "IDMTestiInvio", "Idtesto", "DsTesto"},
};

}  // namespace

QString TXzqvAgentiDMAgentiVista::DsCodice(const QString& campo, const QVariant& codice) {
  if (codice.isNull() || codice.toString().trimmed().isEmpty()) return QString();
  for (const FonteDescrizioneCodice& d : kDescrizioni) {
    if (campo.compare(QLatin1String(d.campo), Qt::CaseInsensitive) != 0) continue;
    QVariant valore = codice;
    if (QLatin1String(d.campo) == QLatin1String("UT_IdLingua")) {
      // The language is a number: a text that is none names nothing.
      bool numero = false;
      // "12" is looked up as the number 12, while "IT" and "0" give an empty description without a
      // query.
      const int n = codice.toString().trimmed().toInt(&numero);
      if (!numero || n == 0) return QString();
      valore = n;
    }
    // Table and columns from the fixed list above; the code is bound.
    try {
      // MIN makes the query return exactly one row, null when no code matches, and null becomes an
      // empty text.
      return Database()
          .ScalarValue(QStringLiteral("SELECT MIN( %1 ) FROM %2 WHERE %3 = :Codice")
                           .arg(QLatin1String(d.descrizione), QLatin1String(d.tabella), QLatin1String(d.chiave)),
                       {{QStringLiteral("Codice"), valore}})
          .toString();
    } catch (const std::exception&) {
      // A failed query counts as a missing description, so the caller cannot tell the two apart.
      return QString();
    }
  }
  return QString();
}

QString TXzqvAgentiDMAgentiVista::DsTipoDocumento(int tipo) {
  dettaglio_->InizializzaDizionario();
  QStringList valori, voci;
  if (!DividiListaValori(dettaglio_->GetListaValori(QStringLiteral("FlTipoDocumento")), valori, voci)) return QString();
  // Values and texts are parallel lists. If the values were 0, 1, 2, 4, type 4 would be at index 3
  // and take the fourth text; the bounds check covers a text list shorter than the values.
  const qsizetype i = valori.indexOf(QString::number(tipo));
  return i >= 0 && i < voci.size() ? voci.at(i) : QString();
}

void TXzqvAgentiDMAgentiVista::IdAgenteValidate(TXField* campo) {
  const QString agente = campo->AsString();
  // In an edit the agent's own row is already in FVAgenti and would count as a duplicate, so an
  // unchanged code passes, even when only its case differs.
  if (Tabella()->State() == dsEdit && campo->OldValue().toString().compare(agente, Qt::CaseInsensitive) == 0) return;
  if (Esiste(QStringLiteral("SELECT COUNT(*) FROM FVAgenti WHERE IdAgente = :IdAgente"),
             {{QStringLiteral("IdAgente"), agente}}))
    throw XException(viewsmsg::kAgenteGiaEsistente);
  if (!Esiste(QStringLiteral("SELECT COUNT(*) FROM Agenti WHERE IdAgente = :IdAgente"),
              {{QStringLiteral("IdAgente"), agente}}))
    throw XException(viewsmsg::kAgenteNonValido);
}

void TXzqvAgentiDMAgentiVista::CampoValidate(TXField* campo) {
  // One handler serves all the fields of kRegole and finds its rule by the field's name; a field
  // without a rule passes.
  for (const RegolaCampo& r : kRegole) {
    if (campo->FieldName().compare(QLatin1String(r.campo), Qt::CaseInsensitive) != 0) continue;
    const bool numerico = QLatin1String(r.campo) == QLatin1String("UT_IdLingua");
    // These codes are optional: an empty one is accepted, and so is language 0, which stands for
    // none.
    if (campo->IsNull() || campo->AsString().trimmed().isEmpty() || (numerico && campo->AsInteger() == 0)) return;
    if (numerico) {
      // An obsolete language asks for confirmation.
      if (!ControllaValoreObsoleto(Lookup(QStringLiteral("lkLingue"), QStringLiteral("Lingue")), campo, true, false, 0,
                                   QStringLiteral("IdLingua")))
        throw XException(QString::fromUtf8(r.messaggio));
      return;
    }
    // Table and column come from the fixed list above.
    if (!Esiste(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = :Codice")
                    .arg(QLatin1String(r.tabella), QLatin1String(r.chiave)),
                {{QStringLiteral("Codice"), campo->AsString()}}))
      throw XException(QString::fromUtf8(r.messaggio));
    return;
  }
}

void TXzqvAgentiDMAgentiVista::FlDocAbitualeChange(TXField* campo) {
  TXField* causale = Tabella()->FieldByName(QStringLiteral("IdCausale"));
  // The causal belongs to the former type's table, so it cannot stay. The test avoids writing to a
  // field that is already empty.
  if (!causale->AsString().isEmpty()) causale->SetAsString(QString());
  // -1 stands for no type, because 0 is a real one with its own table of causals.
  if (OnRicercaCausale) OnRicercaCausale(campo->IsNull() ? -1 : campo->AsInteger());
}

void TXzqvAgentiDMAgentiVista::BeforePost(TDataSet* ds) {
  // The field rules hold also for values the user did not type.
  if (ds->State() == dsInsert) IdAgenteValidate(ds->FieldByName(QStringLiteral("IdAgente")));
  // FindField gives null for a field the data set lacks, and that rule is then skipped.
  for (const RegolaCampo& r : kRegole)
    if (TXField* f = ds->FindField(QLatin1String(r.campo))) CampoValidate(f);
  // Asked before the group is written, so an answer other than Yes stops the post with the group's
  // changes still pending.
  if (InteroCampoSeAperto(ds, "FlTipoGestione") == 0 &&
      MostraMessaggio(DomandaTipoGestione(), mtConfirmation, {mbYes, mbNo}, mbYes) != mrYes)
    throw EAbort();
  if (gruppo_->Active()) {
    // A group row still being edited is posted first, so that it is among the changes applied
    // below.
    if (gruppo_->State() == dsEdit || gruppo_->State() == dsInsert) gruppo_->Post();
    if (gruppo_->ChangeCount() > 0) {
      try {
        // Applied before the agent's own row is posted: a failure here raises and stops that post
        // as well.
        gruppo_->ApplicaAggiornamenti();
      } catch (const std::exception&) {
        throw XException(viewsmsg::kErroreGruppoAgenti);
      }
    }
  }
}

// Has no transaction of its own and relies on the one opened by Elimina. The dependent rows go
// first and the agent last. The group rows are matched on IdGruppo, so the agent's membership in
// other agents' groups is left alone.
void TXzqvAgentiDMAgentiVista::EliminaRighe(const QString& agente) {
  const QVariantMap p{{QStringLiteral("IdAgente"), agente}};
  Database().ExecSQL(QStringLiteral("DELETE FROM FVAgentiCausali WHERE IdAgente = :IdAgente"), p);
  Database().ExecSQL(QStringLiteral("DELETE FROM FVTavoGruppoAgenti WHERE IdGruppo = :IdAgente"), p);
  Database().ExecSQL(QStringLiteral("DELETE FROM FVAgenti WHERE IdAgente = :IdAgente"), p);
}

void TXzqvAgentiDMAgentiVista::Elimina() {
  TXTable* t = Tabella();
  if (!t->Active() || t->IsEmpty()) return;
  // Read before the deletion, while the table is still on the agent's row.
  const QString agente = TestoCampoSeAperto(t, "IdAgente");
  TXDatabase& db = Database();
  // The agent goes with its causals and group rows, or none of them goes.
  db.StartWriteTransaction();
  try {
    EliminaRighe(agente);
    db.Commit();
  } catch (const std::exception& e) {
    // A rollback that fails as well is ignored, so the user is shown the error that stopped the
    // deletion.
    try {
      db.Rollback();
    } catch (const std::exception&) {
    }
    const auto* x = dynamic_cast<const XException*>(&e);
    MostraMessaggio(QStringLiteral("Errore Sql\n") + (x ? x->Message() : QString::fromUtf8(e.what())), mtInformation,
                    {mbOK});
    // The message has already been shown, so the caller is stopped with an exception that carries
    // no text.
    throw EAbort();
  }
  // The table reads the rows again, positioned near the deleted one.
  const int riga = t->RecNo();
  t->Close();
  t->Open();
  // After deleting the last of five rows, min(5, 4) goes to the fourth; from the middle, the same
  // number now holds the following row. Row 1 needs no move.
  if (riga > 1) t->SetRecNo(std::min(riga, t->RecordCount()));
}

void TXzqvAgentiDMAgentiVista::AfterScroll(TDataSet* ds) {
  if (OnRicercaCausale) OnRicercaCausale(InteroCampoSeAperto(ds, "FlDocAbituale"));
  const QString agente = TestoCampoSeAperto(ds, "IdAgente");
  // The filter is plain text without parameters, so the database turns the code into a quoted
  // literal.
  const QString literal = Database().LetteraleSQLUnicode(agente);
  // The same code filters two different columns: the causals belong to IdAgente, the group rows to
  // the IdGruppo named after the main agent.
  for (auto [tabella, campo] : {std::pair{dettaglio_, "IdAgente"}, std::pair{gruppo_, "IdGruppo"}}) {
    // A row still being edited belongs to the agent just left; it is cancelled before Close and
    // its changes are dropped.
    if (tabella->Active() && (tabella->State() == dsEdit || tabella->State() == dsInsert)) tabella->Cancel();
    if (tabella->Active()) tabella->Close();
    tabella->SetFilter(QLatin1String(campo) + QStringLiteral(" = ") + literal);
    tabella->SetFiltered(true);
    tabella->Open();
  }
}

void TXzqvAgentiDMAgentiVista::DettaglioBeforePost(TDataSet* ds) {
  const QString causale = TestoCampoSeAperto(ds, "IdCausale");
  if (causale.isEmpty()) return;
  // With true the name is never empty, since types without a table of their own use CausaliMagaz.
  // There is no fallback as in DsCausale: a causal of type 0 must be in CausaliBolleCli.
  const QString tabella = TabellaCausali(InteroCampoSeAperto(ds, "FlTipoDocumento"), true);
  if (!Esiste(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE IdCausale = :IdCausale").arg(tabella),
              {{QStringLiteral("IdCausale"), causale}}))
    throw XException(viewsmsg::kCausaleDocumentoNonValida);
}

void TXzqvAgentiDMAgentiVista::DettaglioFlTipoDocumentoChange(TXField* campo) {
  TXField* causale = dettaglio_->FieldByName(QStringLiteral("IdCausale"));
  // As in FlDocAbitualeChange, a causal chosen for the former type is cleared.
  if (!causale->AsString().isEmpty()) causale->SetAsString(QString());
  if (OnRicercaCausaleDettaglio) OnRicercaCausaleDettaglio(campo->AsInteger());
}

void TXzqvAgentiDMAgentiVista::GruppoNewRecord(TDataSet* ds) {
  // A group has no code of its own: it is identified by the code of its main agent.
  ds->FieldByName(QStringLiteral("IdGruppo"))->SetAsString(TestoCampoSeAperto(tMain(), "IdAgente"));
}

void TXzqvAgentiDMAgentiVista::GruppoIdAgenteValidate(TXField* campo) {
  const QString agente = campo->AsString();
  TXlkTable* agenti = Lookup(QStringLiteral("lkAgenti"), QStringLiteral("Agenti"));
  // Unlike the optional codes of the agent, an empty one is refused here.
  if (agente.isEmpty() || !ControllaValoreObsoleto(agenti, campo, false, false, 0, QStringLiteral("IdAgente")))
    throw XException(viewsmsg::kAgenteCollegatoNonValido);
  // The comparison ignores case, so for main agent "AG1" the code "ag1" is refused too.
  if (agente.compare(TestoCampoSeAperto(tMain(), "IdAgente"), Qt::CaseInsensitive) == 0)
    throw XException(QStringLiteral("Impostare un codice agente diverso da quello principale"));
}

void TXzqvAgentiDMAgentiVista::GruppoBeforePost(TDataSet* ds) {
  // A row without an agent is dropped without a word.
  if (TestoCampoSeAperto(ds, "IdAgente").isEmpty()) {
    // Cancel takes the data set out of editing, and the EAbort after it keeps the post from going
    // on with a row that is gone.
    ds->Cancel();
    throw EAbort();
  }
}
