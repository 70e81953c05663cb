/*
 * Binds a scheme's head table to its product rows through event handlers, so that saving,
 * cancelling or deleting the head carries the rows along. The constructor creates both tables with
 * automatic apply off and ties the head's movement to CaricaRighe, whose reopening of the rows
 * installs the row rules again. Field edits run single validators; the before-post handlers repeat
 * them over the whole record, and the head's after-post and after-delete handlers pass both tables
 * to ApplicaModifiche. The Ricerca methods build SQL conditions for lookups from the current head
 * and row.
 */
#include "agents/views/XzqvAgentiDMSchemiDocumento.h"
#include "agents/views/ViewsMessages.h"

#include "agents/views/FieldReads.h"
#include "agents/views/ViewsHelpers.h"

#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/data/XTable.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/KUTFunctions.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/DMI_Base.Routines.h"

#include <QSqlQuery>
#include <cmath>

namespace {

using campi::Giorno;

const QString kKSchemaT = QStringLiteral("KSchemaT");

using campi::Collega;
using campi::InModifica;

}  // namespace

TDMXzqvAgentiSchemiDocumento::TDMXzqvAgentiSchemiDocumento(QObject* owner, TXDatabase* database)
    : TXzqvAgentiDMArchivio(owner, database) {
  setObjectName(QStringLiteral("DMXzqvAgentiSchemiDocumento"));
  TXTable* t = CreaTabella(QStringLiteral("FVSchemaDocT"));
  t->SetXAutoApply(false);
  t->SetIndexFieldNames(QStringLiteral("IdConto;IdDestinazione;DataInizio;KSchemaT"));
  dsTesta_ = std::make_unique<TDataSource>(t);
  righe_ = new TXTable(this);
  righe_->SetName(QStringLiteral("tDettaglio"));
  righe_->SetDatabase(&Database());
  righe_->SetTableName(QStringLiteral("FVSchemaDocR"));
  righe_->SetIndexFieldNames(QStringLiteral("KSchemaT;NumOrdine"));
  righe_->SetXAutoApply(false);
  // Fires at each reopening by CaricaRighe, so the row rules and MaxNumOrdine are set afresh for
  // the scheme just loaded.
  righe_->AfterOpen = [this](TDataSet*) { InstallaRegoleRighe(); };
  // The flag is up from BeforeInsert to AfterInsert, the stretch in which a dataset runs
  // OnNewRecord and takes its defaults; InstallaRegoleRighe passes it to Collega with each row
  // rule. AfterCancel lowers it as well, so an abandoned insert cannot leave it raised.
  righe_->BeforeInsert = [this](TDataSet*) { nuovaRiga_ = true; };
  righe_->AfterInsert = [this](TDataSet*) { nuovaRiga_ = false; };
  righe_->AfterCancel = [this](TDataSet*) { nuovaRiga_ = false; };
  // Moving the head reloads the rows only when no row is being edited and none is pending.
  // CaricaRighe closes the table, so without this guard a head scroll during a save or a deletion
  // could drop rows still waiting for ApplicaModifiche.
  t->AfterScroll = [this](TDataSet* ds) {
    if (!InModifica(righe_) && (!righe_->Active() || righe_->ChangeCount() == 0))
      CaricaRighe(InteroCampoSeAperto(ds, "KSchemaT"));
  };
  // A handler already on the table is kept and called first, since a plain assignment would lose
  // it. The reload that follows is not guarded: a new head must not go on showing the rows of the
  // scheme it was opened from.
  TDataSetNotifyEvent dopoInserimento = t->AfterInsert;
  t->AfterInsert = [this, dopoInserimento](TDataSet* ds) {
    if (dopoInserimento) dopoInserimento(ds);
    CaricaRighe(InteroCampoSeAperto(ds, "KSchemaT"));
  };
}

// The row handlers capture this object and use its members, so the table is closed while those
// members still exist, before the base destructors run.
TDMXzqvAgentiSchemiDocumento::~TDMXzqvAgentiSchemiDocumento() { righe_->Close(); }

// The filter is set between Close and Open, so that Open fetches one scheme only: k = 42 gives
// "KSchemaT = 42". Pending rows are not checked here; a caller must have applied or cancelled
// them, or test for them as the head's AfterScroll does.
void TDMXzqvAgentiSchemiDocumento::CaricaRighe(int k) {
  // The rows of one scheme, loaded when the head moves, never under pending changes.
  righe_->Close();
  righe_->XFiltro().Active = true;
  righe_->XFiltro().Where = QStringLiteral("KSchemaT = ") + QString::number(k);
  righe_->Open();
}

int TDMXzqvAgentiSchemiDocumento::TipoDocAss() const { return InteroCampoSeAperto(tTesta(), "FlTipoDocAss"); }

void TDMXzqvAgentiSchemiDocumento::InstallaRegole() {
  TXTable* t = tTesta();
  Collega(t, "IdConto", nuovo_, [this](TXField* f) { IdContoValidate(f); });
  Collega(t, "IdDestinazione", nuovo_, [this](TXField* f) { IdDestinazioneValidate(f); });
  Collega(t, "IdGiroVisita", nuovo_, [this](TXField* f) { IdGiroVisitaValidate(f); });
  Collega(t, "DataInizio", nuovo_, [this](TXField* f) { DataInizioValidate(f); });
  Collega(t, "DataFine", nuovo_, [this](TXField* f) { DataFineValidate(f); });
  t->OnNewRecord = [this](TDataSet* ds) {
    ds->FieldByName(QStringLiteral("DataCreazione"))->SetAsDateTime(QDateTime(DataLavoroUtente(), QTime(0, 0)));
    MaxNumOrdine = 0;
  };
  t->BeforePost = [this](TDataSet* ds) { TestaBeforePost(ds); };
  // Head and rows in one transaction; a failure leaves both pending.
  t->AfterPost = [this](TDataSet* ds) {
    ApplicaModifiche(Database(), {tTesta(), righe_});
    // The rows as the server keeps them (its defaults), for later edits and deletes.
    CaricaRighe(InteroCampoSeAperto(ds, "KSchemaT"));
  };
  // The row being edited is cancelled first, then the posted but unwritten ones. The reload comes
  // last because giving up a new head can leave another scheme current, whose rows must be shown
  // instead.
  t->AfterCancel = [this](TDataSet*) {
    nuovo_ = false;
    if (righe_->Active()) {
      if (InModifica(righe_)) righe_->Cancel();
      righe_->CancelUpdates();
    }
    CaricaRighe(InteroCampoSeAperto(tTesta(), "KSchemaT"));
  };
  // Queues the deletion of the rows before the head goes. Unsaved row changes are dropped first,
  // so the loop works on the rows as loaded; it takes the first row until none is left, which
  // avoids stepping through a shrinking set. If a row cannot be deleted, the queued deletions are
  // undone and the exception stops the head's deletion.
  t->BeforeDelete = [this](TDataSet*) {
    if (!righe_->Active()) righe_->Open();
    if (InModifica(righe_)) righe_->Cancel();
    righe_->CancelUpdates();
    try {
      while (!righe_->IsEmpty()) {
        righe_->First();
        righe_->Delete();
      }
    } catch (...) {
      righe_->CancelUpdates();
      throw;
    }
  };
  // The deletions are sent to the database only here. On failure both tables drop their pending
  // deletions, so the scheme and its rows return in memory, and the error goes on to the caller.
  t->AfterDelete = [this](TDataSet*) {
    try {
      ApplicaModifiche(Database(), {tTesta(), righe_});
    } catch (...) {
      righe_->CancelUpdates();
      tTesta()->CancelUpdates();
      throw;
    }
  };
}

void TDMXzqvAgentiSchemiDocumento::InstallaRegoleRighe() {
  TXTable* r = righe_;
  Collega(r, "TipoRigo", nuovaRiga_, [this](TXField* f) { TipoRigoValidate(f); });
  Collega(r, "IdProdotto", nuovaRiga_, [this](TXField* f) { IdProdottoValidate(f); });
  Collega(r, "IdProdotto", nuovaRiga_, {}, [this](TXField* f) { IdProdottoChange(f); });
  Collega(r, "IdVariante", nuovaRiga_, [this](TXField* f) { IdVarianteValidate(f); });
  Collega(r, "IdUm", nuovaRiga_, [this](TXField* f) { IdUmValidate(f); });
  Collega(r, "Quantita", nuovaRiga_, [this](TXField* f) { QuantitaValidate(f); });
  // A new row follows the scheme's highest order (saved or pending).
  const int k = InteroCampoSeAperto(tTesta(), "KSchemaT");
  // MAX over no rows is NULL, which toInt turns into 0. The query sees saved rows only; those
  // posted in memory are counted by the AfterPost handler below.
  int massimo = Database()
                    .ScalarValue(QStringLiteral("SELECT MAX( NumOrdine ) FROM FVSchemaDocR WHERE KSchemaT = :K"),
                                 {{QStringLiteral("K"), k}})
                    .toInt();
  MaxNumOrdine = std::max(tTesta()->State() == dsInsert ? 0 : massimo, 0);
  r->OnNewRecord = [this](TDataSet* ds) {
    ds->FieldByName(QStringLiteral("KSchemaT"))->SetAsInteger(InteroCampoSeAperto(tTesta(), "KSchemaT"));
    // With a highest order of 2048 the new row gets 3072; posting it makes 3072 the maximum, so
    // the next gets 4096. The first row of an empty scheme gets 1024. A cancelled row leaves the
    // maximum alone, and its number is given again.
    ds->FieldByName(QStringLiteral("NumOrdine"))->SetAsInteger(MaxNumOrdine + 1024);
    ds->FieldByName(QStringLiteral("TipoRigo"))->SetAsInteger(1);
    ds->FieldByName(QStringLiteral("Quantita"))->SetAsFloat(1);
  };
  r->AfterScroll = [this](TDataSet* ds) {
    if (OnAbilitaVariante) OnAbilitaVariante(VariantiAbilitate(TestoCampoSeAperto(ds, "IdProdotto")));
  };
  r->BeforePost = [this](TDataSet* ds) { RigheBeforePost(ds); };
  r->AfterPost = [this](TDataSet* ds) { MaxNumOrdine = std::max(MaxNumOrdine, InteroCampoSeAperto(ds, "NumOrdine")); };
}

// ---------------------------------------------------------------- head

void TDMXzqvAgentiSchemiDocumento::IdContoValidate(TXField* campo) {
  ControllaClienteAgenti(Database(), campo->AsString());
}

// The destination is checked against the customer the head holds at this moment. Changing the
// customer afterwards does not rerun this rule, so TestaBeforePost checks the final pair again.
void TDMXzqvAgentiSchemiDocumento::IdDestinazioneValidate(TXField* campo) {
  ControllaDestinazioneAgenti(Database(), TestoCampoSeAperto(tTesta(), "IdConto"),
                              campo->IsNull() ? 0 : campo->AsInteger());
}

void TDMXzqvAgentiSchemiDocumento::IdGiroVisitaValidate(TXField* campo) {
  // Null and 0 both mean that no round is given, and the lookup is skipped.
  const int giro = campo->IsNull() ? 0 : campo->AsInteger();
  if (giro != 0 && Database()
                           .ScalarValue(QStringLiteral("SELECT COUNT(*) FROM FVGiriVisite WHERE IdGiroVisita = :G"),
                                        {{QStringLiteral("G"), giro}})
                           .toInt() == 0)
    throw XException(QStringLiteral("Giro visita non esistente"));
}

void TDMXzqvAgentiSchemiDocumento::DataInizioValidate(TXField* campo) {
  if (campo->IsNull()) throw XException(QStringLiteral("E' necessario indicare la data di inizio validità"));
}

void TDMXzqvAgentiSchemiDocumento::DataFineValidate(TXField* campo) {
  if (campo->IsNull()) throw XException(QStringLiteral("E' necessario indicare la data di fine validità"));
}

// An open row edit is posted first, so that it passes RigheBeforePost and counts in the empty
// test; a refused row stops the head too. The field validators then run again, because a field the
// user never touched has not been through its own rule. The period check comes last and relies on
// both dates being filled.
void TDMXzqvAgentiSchemiDocumento::TestaBeforePost(TDataSet* ds) {
  if (righe_->Active() && InModifica(righe_)) righe_->Post();
  if (!righe_->Active()) righe_->Open();
  if (righe_->IsEmpty()) throw XException(QStringLiteral("E' necessario inserire almeno un rigo nello schema"));
  IdContoValidate(ds->FieldByName(QStringLiteral("IdConto")));
  IdDestinazioneValidate(ds->FieldByName(QStringLiteral("IdDestinazione")));
  IdGiroVisitaValidate(ds->FieldByName(QStringLiteral("IdGiroVisita")));
  DataInizioValidate(ds->FieldByName(QStringLiteral("DataInizio")));
  DataFineValidate(ds->FieldByName(QStringLiteral("DataFine")));
  // ControllaPeriodo has already told the user, so EAbort stops the post without a second message.
  if (ControllaPeriodo()) throw EAbort();
}

// Two periods overlap when each starts no later than the other ends. Against a scheme running 1 to
// 31 January, one starting on 31 January is refused and one starting on 1 February passes.
// Excluding the scheme's own key keeps an edited scheme from clashing with its stored period.
bool TDMXzqvAgentiSchemiDocumento::ControllaPeriodo() {
  TXTable* t = tTesta();
  TXDatabase& db = Database();
  // Other schemes only; a shared day is an overlap.
  const QString sql = QStringLiteral("SELECT COUNT( * ) FROM FVSchemaDocT WHERE IdConto = ") +
                      db.LetteraleSQLUnicode(TestoCampoSeAperto(t, "IdConto")) +
                      QStringLiteral(" AND IdDestinazione = :D") +
                      QStringLiteral(" AND IdGiroVisita = :G AND FlTipoDocAss = :T AND KSchemaT <> :K") +
                      QStringLiteral(" AND DataInizio <= ") + db.FormatDataSQL(Giorno(t, "DataFine")) +
                      QStringLiteral(" AND DataFine >= ") + db.FormatDataSQL(Giorno(t, "DataInizio"));
  const int n = db.ScalarValue(sql, {{QStringLiteral("D"), InteroCampoSeAperto(t, "IdDestinazione")},
                                     {QStringLiteral("G"), InteroCampoSeAperto(t, "IdGiroVisita")},
                                     {QStringLiteral("T"), InteroCampoSeAperto(t, "FlTipoDocAss")},
                                     {QStringLiteral("K"), InteroCampoSeAperto(t, "KSchemaT")}})
                    .toInt();
  if (n == 0) return false;
  MostraMessaggio(QStringLiteral("Periodo non valido"), mtWarning, {mbOK});
  return true;
}

// ---------------------------------------------------------------- rows

void TDMXzqvAgentiSchemiDocumento::TipoRigoValidate(TXField* campo) {
  const int tipo = campo->IsNull() ? 0 : campo->AsInteger();
  struct Kind {
    int doc;
    const char* nome;
  };
  // Group 1 covers kinds 0 and 1, group 2 covers kinds 2 and 4, and group 0 covers all four. The
  // row type must be configured as a product type for every kind in the group; the first kind that
  // fails is named in the message. Another group value gives an empty list, so nothing is checked.
  const int ass = TipoDocAss();
  QList<Kind> kinds;
  if (ass == 0 || ass == 1) kinds << Kind{0, "DDT"} << Kind{1, "Fattura"};
  if (ass == 0 || ass == 2) kinds << Kind{2, "Ordine"} << Kind{4, "Offerta"};
  for (const Kind& k : kinds) {
    QSqlQuery q = Database().ExecSQL(
        QStringLiteral("SELECT FlProdotto FROM TipiRigoCfg WHERE FlTipoDocumento = :D AND TipoRigo = :T AND "
                       "COALESCE( IdCausale, '' ) = ''"),
        {{QStringLiteral("D"), k.doc}, {QStringLiteral("T"), tipo}});
    if (!q.next()) throw XException(QStringLiteral("Tipo rigo non presente per ") + QLatin1String(k.nome));
    if (q.value(0).toInt() != 1)
      throw XException(QStringLiteral("Tipo rigo per ") + QLatin1String(k.nome) +
                       QStringLiteral(" non relativo a prodotto"));
  }
}

void TDMXzqvAgentiSchemiDocumento::IdProdottoValidate(TXField* campo) {
  const QString prodotto = campo->AsString();
  if (Database()
          .ScalarValue(QStringLiteral("SELECT COUNT(*) FROM Articoli WHERE IdProdotto = :P"),
                       {{QStringLiteral("P"), prodotto}})
          .toInt() == 0)
    throw XException(QStringLiteral("Prodotto non esistente"));
}

// The unit is reset to the new product's first unit, since the old one may not belong to it. The
// unit and variant rules look up the product through the row, so the row must already hold the new
// code when these fields are set. A variant is cleared only when the product takes none; one left
// in place is checked again by RigheBeforePost.
void TDMXzqvAgentiSchemiDocumento::IdProdottoChange(TXField* campo) {
  const QString prodotto = campo->AsString();
  const QVariant um = Database().ScalarValue(QStringLiteral("SELECT IdUm1 FROM Articoli WHERE IdProdotto = :P"),
                                             {{QStringLiteral("P"), prodotto}});
  righe_->FieldByName(QStringLiteral("IdUm"))->SetAsString(um.toString());
  const bool varianti = VariantiAbilitate(prodotto);
  if (OnAbilitaVariante) OnAbilitaVariante(varianti);
  if (!varianti) righe_->FieldByName(QStringLiteral("IdVariante"))->SetAsString(QString());
}

// Both the general setting and the product's own flag must be on. Without the base module or its
// configuration lookup the answer is false, and so it is for a setting that is empty or not a
// number, as toInt gives 0. The lookup is shared through DMIBase, and the call closes whatever it
// had open.
bool TDMXzqvAgentiSchemiDocumento::VariantiAbilitate(const QString& prodotto) {
  QString valore;
  if (!DMIBase || !DMIBase->lkConfigurazioni) return false;
  DMIBase->lkConfigurazioni->Close();
  LeggiVariabileConfig(DMIBase->lkConfigurazioni, QStringLiteral("SVVA"), QStringLiteral("01"),
                       QStringLiteral("FlGesVarianti"), valore);
  if (valore.trimmed().toInt() == 0) return false;
  return Database()
             .ScalarValue(QStringLiteral("SELECT FlGesVarianti FROM Articoli WHERE IdProdotto = :P"),
                          {{QStringLiteral("P"), prodotto}})
             .toInt() == 1;
}

void TDMXzqvAgentiSchemiDocumento::IdVarianteValidate(TXField* campo) {
  const QString prodotto = TestoCampoSeAperto(righe_, "IdProdotto");
  // With variants off, whatever the field holds is accepted. With variants on, an empty value has
  // no exemption and must be found in VariantiArticoli like the others.
  if (!VariantiAbilitate(prodotto)) return;
  const QString variante = campo->AsString();
  if (Database()
          .ScalarValue(QStringLiteral("SELECT COUNT( IdProdotto ) FROM VariantiArticoli WHERE IdProdotto = :P AND "
                                      "IdVariante = :V"),
                       {{QStringLiteral("P"), prodotto}, {QStringLiteral("V"), variante}})
          .toInt() == 0)
    throw XException(viewsmsg::kVarianteNonValida);
}

QStringList TDMXzqvAgentiSchemiDocumento::UnitaProdotto(const QString& prodotto) {
  QSqlQuery q = Database().ExecSQL(
      QStringLiteral("SELECT IdUm1, IdUM2, FattConv12, IdUM3, FattConv13 FROM Articoli WHERE IdProdotto = :P"),
      {{QStringLiteral("P"), prodotto}});
  QStringList out;
  if (!q.next()) return out;
  out << q.value(0).toString();
  // A further unit needs both a code and a factor other than zero: PZ, CF with 12 and KG with 0
  // give PZ and CF. The first unit is listed without a test, and an unknown product gives an empty
  // list.
  if (!q.value(1).toString().isEmpty() && q.value(2).toDouble() != 0) out << q.value(1).toString();
  if (!q.value(3).toString().isEmpty() && q.value(4).toDouble() != 0) out << q.value(3).toString();
  return out;
}

void TDMXzqvAgentiSchemiDocumento::RicercaTipoRigo(QString& where) const {
  // Product row types without causal, for the document kinds of the scheme.
  QString tipi;
  // The group numbers match those in TipoRigoValidate: group 1 searches types of kinds 0 and 1.
  // For another value the condition received is left untouched.
  switch (TipoDocAss()) {
    case 0: tipi = QStringLiteral("0, 1, 2, 4"); break;
    case 1: tipi = QStringLiteral("0, 1"); break;
    case 2: tipi = QStringLiteral("2, 4"); break;
    default: return;
  }
  where = QStringLiteral(
              "( TipiRigo.TipoRigo IN ( SELECT TipiRigoCFG.TipoRigo FROM TipiRigoCFG WHERE "
              "TipiRigoCFG.FlProdotto = 1 AND TipiRigoCFG.FlTipoDocumento IN ( ") +
          tipi + QStringLiteral(" )  AND TipiRigoCFG.IdCausale = '') )");
}

void TDMXzqvAgentiSchemiDocumento::RicercaVariante(QString& where) const {
  where = QStringLiteral("VariantiArticoli.IdProdotto = ") +
          Database().LetteraleSQLUnicode(TestoCampoSeAperto(righe_, "IdProdotto"));
}

void TDMXzqvAgentiSchemiDocumento::RicercaUnita(QString& where) {
  // The product's units; one without a conversion factor is not offered.
  const QStringList unita = UnitaProdotto(TestoCampoSeAperto(righe_, "IdProdotto"));
  if (unita.isEmpty()) return;
  const TXDatabase& db = Database();
  where = QStringLiteral("( UnitaMisura.IdUM = ") + db.LetteraleSQLUnicode(unita.front()) + QLatin1Char(' ');
  // Further units are joined with OR inside one pair of parentheses, so the alternatives hold
  // together if the condition is combined with others by AND.
  for (qsizetype i = 1; i < unita.size(); ++i)
    where += QStringLiteral("OR UnitaMisura.IdUM = ") + db.LetteraleSQLUnicode(unita.at(i)) + QLatin1Char(' ');
  where += QLatin1Char(')');
}

void TDMXzqvAgentiSchemiDocumento::RicercaDestinazione(QString& where) const {
  where = QStringLiteral("Destinazioni.IdContoTp = 'CL' AND Destinazioni.IdConto = ") +
          Database().LetteraleSQLUnicode(TestoCampoSeAperto(tTesta(), "IdConto"));
}

void TDMXzqvAgentiSchemiDocumento::IdUmValidate(TXField* campo) {
  const QString um = campo->AsString();
  QSqlQuery q = Database().ExecSQL(QStringLiteral("SELECT IdUm1, IdUM2, IdUM3 FROM Articoli WHERE IdProdotto = :P"),
                                   {{QStringLiteral("P"), TestoCampoSeAperto(righe_, "IdProdotto")}});
  // The unit must be one of the product's three, ignoring case; blank slots are skipped, so an
  // empty unit cannot match them. If the product is not found this test is passed over and only
  // the UnitaMisura lookup below decides.
  if (q.next()) {
    bool trovata = false;
    for (int i = 0; i < 3; ++i)
      if (!q.value(i).toString().isEmpty() && q.value(i).toString().compare(um, Qt::CaseInsensitive) == 0)
        trovata = true;
    if (!trovata) throw XException(QStringLiteral("Unità di misura non valida per il prodotto"));
  }
  // Releases the first result before another statement runs on the same database.
  q.finish();
  if (Database()
          .ScalarValue(QStringLiteral("SELECT COUNT(*) FROM UnitaMisura WHERE IdUM = :U"), {{QStringLiteral("U"), um}})
          .toInt() == 0)
    throw XException(QStringLiteral("Unità di misura non esistente"));
}

void TDMXzqvAgentiSchemiDocumento::QuantitaValidate(TXField* campo) {
  // Zero at the quantities' six decimals.
  const long double q = campo->IsNull() ? 0.0L : campo->AsFloat();
  // The limit is half of the sixth decimal: 0.0000004 counts as zero and is refused, 0.000001
  // passes. The absolute value lets negative quantities through, and null is treated as zero.
  if (std::fabs(q) < 0.0000005L)
    throw XException(QStringLiteral("E' necessario inserire una quantità diversa da zero"));
}

// Repeats the field rules on the finished row, since later changes to the product can make an
// earlier variant or unit invalid and untouched defaults may not have been checked. The first
// failure throws and keeps the row from being posted.
void TDMXzqvAgentiSchemiDocumento::RigheBeforePost(TDataSet* ds) {
  TipoRigoValidate(ds->FieldByName(QStringLiteral("TipoRigo")));
  IdProdottoValidate(ds->FieldByName(QStringLiteral("IdProdotto")));
  IdVarianteValidate(ds->FieldByName(QStringLiteral("IdVariante")));
  IdUmValidate(ds->FieldByName(QStringLiteral("IdUm")));
  QuantitaValidate(ds->FieldByName(QStringLiteral("Quantita")));
}
