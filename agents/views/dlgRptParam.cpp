/*
 * Asks for the parameters of a list print, such as a range of codes, a print type and a sort
 * order, and runs the report with them. EseguiStampaElenco fills a TRPTParams and passes it to
 * RichiestaParametriStampa, which creates the dialog, calls Prepara and, after Ok, copies the
 * answers back. Prepara finds the table behind the lookup dataset, reads its fields and keys for
 * sorting, and builds the query that shows a description beside each code. The range becomes a
 * WHERE condition and the sort an ORDER BY clause for the report's query.
 */
#include "agents/views/dlgRptParam.h"

#include "agents/views/XzqvAgentiStampe.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XDizionario.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XTable.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/ClassRegistry.h"
#include "framework/shell/KMessages.h"

#include <QComboBox>
#include <QFile>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVBoxLayout>

namespace {

// Decides whether DescrizioneCodice binds a number or text, and whether Prepara fits the edit
// width to the code length.
bool IsNumerico(int tipoDati) { return tipoDati == 1 || tipoDati == 2 || tipoDati == 5 || tipoDati == 8; }

// The database and table behind the archive's lookup dataset.
bool TabellaDi(TDataSet* ds, TXDatabase*& db, QString& tabella) {
  // Cleared first, so a null dataset or one of another class leaves db null. The callers ignore
  // the result and test db.
  db = nullptr;
  tabella.clear();
  if (auto* lk = dynamic_cast<TXlkTable*>(ds)) {
    db = lk->SQLConnection();
    tabella = lk->TableName();
  } else if (auto* t = dynamic_cast<TXTable*>(ds)) {
    db = t->Database();
    tabella = t->TableName();
  }
  return db && !tabella.isEmpty();
}

// The value of a Name=Value line of a search descriptor (names without regard to case).
QString ValoreRic(const QStringList& righe, const QString& nome) {
  for (const QString& riga : righe) {
    // The split is at the first '=', so "Filter=A=1" gives "A=1"; a line starting with '=' has no
    // name and is skipped.
    const int eq = riga.indexOf(u'=');
    if (eq > 0 && riga.left(eq).trimmed().compare(nome, Qt::CaseInsensitive) == 0) return riga.mid(eq + 1).trimmed();
  }
  return QString();
}

void Avviso(const QString& testo) { MostraMessaggio(testo, mtWarning, {mbOK}); }

}  // namespace

void InizializzaParametriStampa(TRPTParams& p) { p = TRPTParams{}; }

// Sorts by the key fields, or by the first field starting with ID when there is no key. Above 0
// the first DS field goes in front, and the key still orders equal descriptions. With key IDCLI,
// fields IDCLI and DSCLI, prefix C and orderBy 1 the result is ORDER BY C.DSCLI,C.IDCLI; with 0 it
// is ORDER BY C.IDCLI. A negative orderBy, or no usable field, gives an empty string.
QString CostruisciOrderBy(int orderBy, const QStringList& campiChiave, const QStringList& campi,
                          const QString& prefisso) {
  if (orderBy < 0) return QString();
  QStringList lista = campiChiave;
  if (lista.isEmpty()) {
    for (const QString& c : campi)
      if (c.startsWith(QLatin1String("ID"), Qt::CaseInsensitive)) {
        lista << c;
        break;
      }
  }
  if (orderBy > 0) {
    for (const QString& c : campi)
      if (c.startsWith(QLatin1String("DS"), Qt::CaseInsensitive)) {
        lista.prepend(c);
        break;
      }
  }
  if (lista.isEmpty()) return QString();
  if (!prefisso.isEmpty())
    for (QString& c : lista) c = prefisso + u'.' + c;
  return QStringLiteral("ORDER BY ") + lista.join(u',');
}

// Both limits are inclusive and an empty one drops out, so two empty limits give an empty
// condition. The database object turns the values into literals, but campo enters the text as it
// is and must be a column name.
QString CondizioneLimiti(const TXDatabase& db, const QString& campo, const QString& da, const QString& a) {
  QStringList parti;
  if (!da.isEmpty()) parti << campo + QStringLiteral(" >= ") + db.LetteraleSQLUnicode(da);
  if (!a.isEmpty()) parti << campo + QStringLiteral(" <= ") + db.LetteraleSQLUnicode(a);
  return parti.join(QStringLiteral(" AND "));
}

// Cuts letters from the end until text and dots fit. At 10 pixels a character and a width of 60,
// eight letters measure 80 and shrink to three plus the dots.
QString AdattaTesto(const QString& testo, int larghezza, const std::function<int(const QString&)>& misura) {
  const QString puntini = QStringLiteral("...");
  if (misura(testo) <= larghezza) return testo;
  // Once the dots alone fit, the loop below is sure to end, at the latest with an empty text.
  if (misura(puntini) > larghezza) return QString();
  QString t = testo;
  while (!t.isEmpty() && misura(t + puntini) > larghezza) t.chop(1);
  return t + puntini;
}

// Fills the result step by step and returns at the first thing not defined, so a partly filled
// result is normal: type and length first, then descriptor and column, sql last. Prepara therefore
// tests descrittore and sql separately.
TDescrizioneCodice PreparaDescrizioneCodice(TXDatabase& db, const QString& tabella, const QString& campo) {
  TDescrizioneCodice d;
  const auto def = GetTabellaDef(db, tabella, QStringLiteral(".deft"));
  const TXRigoTabDef* f = def ? def->GetCampo(campo) : nullptr;
  if (!f) return d;
  d.numerica = IsNumerico(f->TipoDati());
  d.lunghezza = f->Lunghezza();
  int colonna = 0;
  if (dizionario::GetAttributoCampo(def.get(), campo, acTipoRicerca, colonna) == 0) return d;
  QString nome = dizionario::GetDescrittoreRicerca(def.get(), campo);
  // Drops what precedes the first '|': "X|Y" becomes "Y".
  if (nome.contains(u'|')) nome = nome.section(u'|', 1);
  d.descrittore = nome;
  d.colonna = campo;
  // Pairs are separated by character 1. For IDCLI the pair "idcli=COD" makes COD the column to
  // search; without a pair the field's own name stays.
  for (const QString& pezzo : dizionario::GetAssociazioneCampi(def.get(), campo).split(QChar(1))) {
    if (pezzo.startsWith(campo + u'=', Qt::CaseInsensitive)) {
      d.colonna = pezzo.mid(campo.size() + 1).trimmed();
      break;
    }
  }
  if (nome.isEmpty()) return d;
  const QString file = GetNomeDescrittore(db, nome, QStringLiteral(".ric"));
  QStringList righe;
  if (file.isEmpty() || !ReadSearchFile(file, righe)) return d;
  const QString select = ValoreRic(righe, QStringLiteral("Select"));
  if (select.isEmpty()) return d;
  // The code is bound, never pasted into the text.
  d.sql = QStringLiteral("SELECT ") + select + QStringLiteral(" WHERE ") + d.colonna + QStringLiteral(" = :Codice");
  return d;
}

// No value means no description: no query, an empty code, text that is not a whole number for a
// numeric field, or no row found. An empty string is a description found empty.
std::optional<QString> DescrizioneCodice(TXDatabase& db, const TDescrizioneCodice& d, const QString& codice) {
  if (d.sql.isEmpty() || codice.isEmpty()) return std::nullopt;
  QVariant valore = codice;
  if (d.numerica) {
    bool ok = false;
    const qlonglong n = codice.trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    valore = n;
  }
  std::optional<QString> risultato;
  db.RunIgnoringErrors([&] {
    QSqlQuery q = db.ExecSQL(d.sql, {{QStringLiteral("Codice"), valore}});
    // The second column is the description; a query with one column gives that one.
    if (q.next()) risultato = q.value(q.record().count() > 1 ? 1 : 0).toString();
  });
  return risultato;
}

QString ControllaCodiciNumerici(const QString& da, const QString& a, int& campo) {
  auto numero = [](const QString& s) {
    bool ok = false;
    s.trimmed().toDouble(&ok);
    return ok;
  };
  campo = 0;
  if (!da.isEmpty() && !numero(da)) {
    campo = 1;
    return QStringLiteral("Il campo 'Da Codice' deve contenere un valore numerico!");
  }
  if (!a.isEmpty() && !numero(a)) {
    campo = 2;
    return QStringLiteral("Il campo 'A Codice' deve contenere un valore numerico!");
  }
  return QString();
}

// Both lists are emptied first, so a table that fails to open leaves them empty, and Prepara then
// sets up neither description nor search.
void LeggiDefinizioniTabella(TXDatabase& db, const QString& tabella, QStringList& campiChiave, QStringList& campi) {
  campiChiave.clear();
  campi.clear();
  try {
    TXTable t;
    t.SetDatabase(&db);
    t.SetTableName(tabella);
    t.Open();
    for (const TXField* f : t.Fields()) campi << f->FieldName();
    QStringList chiavi;
    // Keys have their own try: if they fail, the field names already read survive and
    // CostruisciOrderBy falls back to the first ID field.
    try {
      t.GetKeys(chiavi);
    } catch (const std::exception&) {
      chiavi.clear();
    }
    // Only the first key is used; "A;B" becomes two sort fields.
    if (!chiavi.isEmpty()) campiChiave = chiavi.first().split(u';', Qt::SkipEmptyParts);
  } catch (const std::exception&) {
    // A table that cannot be read leaves the dialog without sort fields.
  }
}

// ---------------------------------------------------------------- the dialog

TFdlgRptParam::TFdlgRptParam(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("FdlgRptParam"));
  setWindowTitle(QStringLiteral("Richiesta parametri"));
  auto* main = new QVBoxLayout(this);

  Limiti = new QWidget(this);
  Limiti->setObjectName(QStringLiteral("Limiti"));
  auto* grid = new QGridLayout(Limiti);
  edDaCodice = new TKEdit(Limiti);
  edDaCodice->setObjectName(QStringLiteral("edDaCodice"));
  edACodice = new TKEdit(Limiti);
  edACodice->setObjectName(QStringLiteral("edACodice"));
  dsDaCodice = new QLabel(Limiti);
  dsDaCodice->setObjectName(QStringLiteral("dsDaCodice"));
  dsACodice = new QLabel(Limiti);
  dsACodice->setObjectName(QStringLiteral("dsACodice"));
  auto* lDa = new QLabel(QStringLiteral("Da codice:"), Limiti);
  lDa->setBuddy(edDaCodice);
  auto* lA = new QLabel(QStringLiteral("A codice:"), Limiti);
  lA->setBuddy(edACodice);
  grid->addWidget(lDa, 0, 0);
  grid->addWidget(edDaCodice, 0, 1);
  grid->addWidget(dsDaCodice, 0, 2);
  grid->addWidget(lA, 1, 0);
  grid->addWidget(edACodice, 1, 1);
  grid->addWidget(dsACodice, 1, 2);
  grid->setColumnStretch(2, 1);
  main->addWidget(Limiti);

  CTipoStampa = new QWidget(this);
  CTipoStampa->setObjectName(QStringLiteral("CTipoStampa"));
  auto* tipo = new QHBoxLayout(CTipoStampa);
  cbTipoStampa = new QComboBox(CTipoStampa);
  cbTipoStampa->setObjectName(QStringLiteral("cbTipoStampa"));
  tipo->addWidget(new QLabel(QStringLiteral("Tipo stampa:"), CTipoStampa));
  tipo->addWidget(cbTipoStampa, 1);
  main->addWidget(CTipoStampa);

  COrdinamento = new QWidget(this);
  COrdinamento->setObjectName(QStringLiteral("COrdinamento"));
  auto* ordine = new QHBoxLayout(COrdinamento);
  cbOrdinamento = new QComboBox(COrdinamento);
  cbOrdinamento->setObjectName(QStringLiteral("cbOrdinamento"));
  ordine->addWidget(new QLabel(QStringLiteral("Ordinamento:"), COrdinamento));
  ordine->addWidget(cbOrdinamento, 1);
  main->addWidget(COrdinamento);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  btOk = new QPushButton(QStringLiteral("&Ok"), this);
  btOk->setObjectName(QStringLiteral("btOk"));
  btOk->setDefault(true);
  btAnnulla = new QPushButton(QStringLiteral("&Annulla"), this);
  btAnnulla->setObjectName(QStringLiteral("btAnnulla"));
  buttons->addWidget(btOk);
  buttons->addWidget(btAnnulla);
  main->addLayout(buttons);

  connect(edDaCodice, &QLineEdit::editingFinished, this, [this] { GetDescrizione(1); });
  connect(edACodice, &QLineEdit::editingFinished, this, [this] { GetDescrizione(2); });
  // A search already brings the chosen row, so the description comes from it and not from a query.
  edDaCodice->OnEndRicerca = [this](QObject*) { OnEndRicerca(1); };
  edACodice->OnEndRicerca = [this](QObject*) { OnEndRicerca(2); };
  connect(btOk, &QPushButton::clicked, this, [this] { btOkClick(); });
  connect(btAnnulla, &QPushButton::clicked, this, &QDialog::reject);
}

// Must run once per dialog, because it adds entries to the combo boxes. A negative TipoStampa or
// OrderBy hides its group; otherwise the value is the entry selected at the start.
void TFdlgRptParam::Prepara(const TRPTParams& p) {
  QString tabella;
  TabellaDi(p.DSRicerca, database_, tabella);
  if (database_) LeggiDefinizioniTabella(*database_, tabella, campiChiave_, campi_);
  setWindowTitle(p.Titolo);
  CTipoStampa->setVisible(p.TipoStampa >= 0);
  if (p.TipoStampa >= 0) {
    cbTipoStampa->addItems(p.TipoStampaDSC.split(u';'));
    cbTipoStampa->setCurrentIndex(p.TipoStampa);
  }
  COrdinamento->setVisible(p.OrderBy >= 0);
  if (p.OrderBy >= 0) {
    cbOrdinamento->addItems(p.OrderByDSC.split(u';'));
    cbOrdinamento->setCurrentIndex(p.OrderBy);
  }
  if (database_ && !campi_.isEmpty()) {
    descrizione_ = PreparaDescrizioneCodice(*database_, tabella, p.NCRicerca);
    if (!descrizione_.descrittore.isEmpty()) {
      for (TKEdit* e : {edDaCodice, edACodice}) {
        // A text code as wide as the field; the labels follow in the grid.
        if (!descrizione_.numerica && descrizione_.lunghezza > 0)
          e->setFixedWidth(e->fontMetrics().horizontalAdvance(QString(descrizione_.lunghezza, u'M')) +
                           e->textMargins().left() + e->textMargins().right() + 8);
        // The user searches the archive's codes.
        e->Ricerca().Tipo = trLookUp;
        e->Ricerca().Descrittore = descrizione_.descrittore;
        e->Ricerca().DataBase = database_;
        e->RicercaCampo = descrizione_.colonna;
      }
    }
    if (!descrizione_.sql.isEmpty()) {
      // An edit and twenty characters of description.
      const int largo = fontMetrics().horizontalAdvance(QString(20, u'A'));
      dsDaCodice->setMinimumWidth(largo);
      dsACodice->setMinimumWidth(largo);
    }
  }
  adjustSize();
  // The layout gives the labels their width before the first descriptions.
  if (layout()) layout()->activate();
  // Differs from an empty text, so the GetDescrizione calls below do their work even for empty
  // limits. They are needed because setText does not emit editingFinished.
  codice_[0] = codice_[1] = QStringLiteral("___");
  edDaCodice->setText(p.Da);
  edACodice->setText(p.A);
  GetDescrizione(1);
  GetDescrizione(2);
}

void TFdlgRptParam::GetDescrizione(int tag) {
  if (descrizione_.sql.isEmpty() || !database_) return;
  QLineEdit* edit = tag == 1 ? edDaCodice : edACodice;
  QLabel* label = tag == 1 ? dsDaCodice : dsACodice;
  QString& ultimo = codice_[tag == 1 ? 0 : 1];
  const QString testo = edit->text();
  if (testo == ultimo) return;
  if (testo.isEmpty()) {
    label->clear();
  } else if (const auto ds = DescrizioneCodice(*database_, descrizione_, testo)) {
    MostraDescrizione(label, *ds);
  }
  // Remembered even when nothing was found, so the same code is not looked up again.
  ultimo = testo;
}

void TFdlgRptParam::OnEndRicerca(int tag) {
  TKEdit* edit = tag == 1 ? edDaCodice : edACodice;
  // The chosen row as "name=value" lines: the second is the description.
  if (edit->RetRicerca.size() < 2) return;
  const QString& riga = edit->RetRicerca[1];
  const int uguale = riga.indexOf(u'=');
  MostraDescrizione(tag == 1 ? dsDaCodice : dsACodice, uguale < 0 ? QString() : riga.mid(uguale + 1));
  // Marks the code as described, so the next editingFinished does not query for it.
  codice_[tag == 1 ? 0 : 1] = edit->text();
}

void TFdlgRptParam::MostraDescrizione(QLabel* label, const QString& testo) {
  // Before the layout has run, the width can be below the minimum set in Prepara, so the larger
  // one counts.
  const int larghezza = std::max(label->width(), label->minimumWidth());
  const QFontMetrics fm = label->fontMetrics();
  label->setText(AdattaTesto(testo, larghezza, [&fm](const QString& s) { return fm.horizontalAdvance(s); }));
}

// On an invalid limit the focus goes to the field named by campo and the dialog stays open.
void TFdlgRptParam::btOkClick() {
  if (Numerica()) {
    int campo = 0;
    const QString errore = ControllaCodiciNumerici(edDaCodice->text(), edACodice->text(), campo);
    if (!errore.isEmpty()) {
      Avviso(errore);
      (campo == 1 ? edDaCodice : edACodice)->setFocus();
      return;
    }
  }
  accept();
}

// One shared object; a Run set in it replaces exec and must answer a QDialog result code.
TRptParamHooks& RptParamHooks() {
  static TRptParamHooks hooks;
  return hooks;
}

// A cancel leaves p untouched and answers false.
bool RichiestaParametriStampa(QWidget* owner, TRPTParams& p) {
  std::unique_ptr<TFdlgRptParam> dlg(XCreaDialogo<TFdlgRptParam>(QStringLiteral("TFdlgRptParam"), owner));
  dlg->Prepara(p);
  const int esito = RptParamHooks().Run ? RptParamHooks().Run(*dlg) : dlg->exec();
  if (esito != QDialog::Accepted) return false;
  p.Da = dlg->edDaCodice->text();
  p.A = dlg->edACodice->text();
  // A negative value means the group was hidden and must stay negative, so that CostruisciOrderBy
  // gives no clause.
  if (p.OrderBy >= 0) p.OrderBy = dlg->cbOrdinamento->currentIndex();
  if (p.TipoStampa >= 0) p.TipoStampa = dlg->cbTipoStampa->currentIndex();
  // A failure here costs only the ordering: the user gets a warning and the print goes on.
  try {
    p.OrderByString = CostruisciOrderBy(p.OrderBy, dlg->CampiChiave(), dlg->Campi(), p.OrderByPrefisso);
  } catch (const std::exception& e) {
    Avviso(QString::fromUtf8(e.what()));
    p.OrderByString.clear();
  }
  return true;
}

// ---------------------------------------------------------------- the action

void EseguiStampaElenco(QWidget* vista, const TStampaElenco& stampa, bool Anteprima) {
  TRPTParams p;
  InizializzaParametriStampa(p);
  p.OrderBy = 0;
  p.Titolo = stampa.Titolo;
  p.DSRicerca = stampa.Lookup;
  p.NCRicerca = stampa.CampoCodice;
  p.OrderByPrefisso = stampa.Prefisso;
  if (stampa.TipiStampa) {
    p.TipoStampa = 0;
    // The order of the entries matters: index 0 is Sintetica, for which InitPars receives true
    // below.
    p.TipoStampaDSC = QStringLiteral("Sintetica;Analitica");
  }
  if (!RichiestaParametriStampa(vista, p)) return;
  TXDatabase* db = nullptr;
  QString tabella;
  TabellaDi(stampa.Lookup, db, tabella);
  // The code field takes the same prefix as the sort fields, so both name the same table in the
  // query.
  const QString campo = stampa.Prefisso.isEmpty() ? stampa.CampoCodice : stampa.Prefisso + u'.' + stampa.CampoCodice;
  const QString where = db ? CondizioneLimiti(*db, campo, p.Da, p.A) : QString();
  // The unique_ptr owns the report and deletes it on the early return too.
  std::unique_ptr<TXzqvAgentiStampaElenco> report(stampa.CreaReport(vista));
  if (stampa.TipiStampa) report->InitPars(p.TipoStampa == 0);
  if (!report->ImpostaQuery(report->qMain, 1, where, p.OrderByString)) return;
  report->ImpostaReport(QString());
  report->EseguiStampa(Anteprima, false);
}
