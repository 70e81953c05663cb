// Document schemes through the view opened from its choice: head and rows
// written by the head's post in one transaction, the period check counting
// other schemes only, the row rules.
#include "AgentiViewsFixture.h"
#include "agents/views/ViewsMessages.h"
#include "agents/views/XzqvAgentiDMSchemiDocumento.h"
#include "agents/views/XzqvAgentiViewPSchemiDocumento.h"
#include "agents/views/XzqvAgentiViewSchemiDocumento.h"
#include "framework/controls/KDBGriglia.h"
#include "framework/controls/kDBNav.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XTable.h"
#include "framework/printing/PdfCheck.h"
#include "framework/printing/XReport.h"
#include "framework/printing/XStampaSu.h"
#include "framework/controls/KDBEdit.h"
#include "framework/data/XQuery.h"
#include "framework/search/KRicercaDLG.h"
#include "framework/search/KRicercaLancio.h"
#include "support/TestLoginDatabase.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace agentiviews;

// Drives the document scheme view through its navigators and tables, then reads the database to
// see what was really stored. Nuovo fills a head in tTesta and one row in tDettaglio and posts the
// head, which saves both; Errore turns whatever a step throws into text that can be compared. A
// refusal may show a message as well as throw, so the message presenter is cleared before the
// posts whose messages are checked. The later tests replace the search dialog and the print-to
// dialog with callbacks, which TearDown puts back.
class SchemiDocumentoTest : public AgentiViewsFixture {
 protected:
  const tavotest::DatabaseTemplate& Modello() const override { return tavotest::CompanyAgentsAndLoginTemplate(); }
  // The choice is granted before a test opens the view through it, and the working date is fixed
  // because new schemes take their creation date from it. The drill's third unit starts with
  // factor 0, which the tests later raise to 40 to see it become available.
  void SetUp() override {
    AgentiViewsFixture::SetUp();
    if (!db) return;
    UtenteCorrente().ScelteABL << "XZQV11";
    UtenteCorrente().Data = QDateTime(QDate(2026, 3, 2), QTime(0, 0));
    // The drill is sold by the piece, by the box of 2 and by the pallet of 40.
    company->ExecSQL(
        "UPDATE Articoli SET IdUM2 = 'CF', FattConv12 = 2, IdUM3 = 'KG', FattConv13 = 0 "
        "WHERE IdProdotto = 'TRP-18V'");
    if (company) login = tavotest::ConnectLoginDatabase(*db);
  }
  void TearDown() override {
    // The search runner is put back to running the real dialog instead of being emptied, since the
    // test's version captures locals that no longer exist.
    EseguiDialogoRicerca() = [](TFRicerca* d) { return d->exec(); };
    login.reset();
    SetStampaSuDialogo(nullptr);
    AgentiViewsFixture::TearDown();
  }
  std::unique_ptr<TXDatabase> login;
  // Runs a step and returns "" on success, "(abort)" for EAbort or the exception's message. EAbort
  // carries no text of interest here, so it is caught first and marked. Other exception types are
  // not caught and fail the test.
  static QString Errore(const std::function<void()>& step) {
    try {
      step();
    } catch (const EAbort&) {
      return "(abort)";
    } catch (const XException& e) {
      return e.Message();
    }
    return QString();
  }
  // Returns null when the choice opened no view or a different one, which is why the callers
  // assert on it before going on.
  TFXzqvAgentiViewSchemiDocumento* Apri() {
    Scegli("_XZQV11");
    return dynamic_cast<TFXzqvAgentiViewSchemiDocumento*>(Attiva());
  }
  // A new scheme of C0001 with one row; the post's outcome ("" saved).
  QString Nuovo(TFXzqvAgentiViewSchemiDocumento* v, QDate da, QDate a, int tipo = 0, int giro = 0) {
    TXTable* t = v->DM->tTesta();
    TXTable* r = v->DM->tDettaglio();
    v->Navigatore->BtnClick(nbInsert);
    t->FieldByName("IdConto")->SetAsString("C0001");
    t->FieldByName("IdGiroVisita")->SetAsInteger(giro);
    t->FieldByName("FlTipoDocAss")->SetAsInteger(tipo);
    t->FieldByName("DataInizio")->SetAsDateTime(QDateTime(da, QTime(0, 0)));
    t->FieldByName("DataFine")->SetAsDateTime(QDateTime(a, QTime(0, 0)));
    // The row is left in insert state on purpose: posting the head must also complete and save the
    // row still being typed.
    v->NavDettaglio->BtnClick(nbInsert);
    r->FieldByName("IdProdotto")->SetAsString("VIT-M6X20");
    // Clears messages raised while filling in the fields, so that what remains comes from the
    // post.
    messages.presenter->Clear();
    const QString e = Errore([&] { t->Post(); });
    // A shown message says more than "(abort)", so it takes precedence over the exception's text.
    if (!e.isEmpty() && !Shown().isEmpty()) return Shown().join("|");
    return e;
  }
  // Leaves out the DEMO scheme 901, so the count covers only what the test itself created.
  long long Schemi() { return N("SELECT COUNT(*) FROM FVSchemaDocT WHERE IdConto = 'C0001' AND KSchemaT <> 901"); }
};

TEST_P(SchemiDocumentoTest, PeriodsOfOneCustomerNeverShareADay) {
  auto* v = Apri();
  ASSERT_TRUE(v) << Shown().join("|").toStdString();
  TXTable* t = v->DM->tTesta();
  // The DEMO scheme of C0001 with its three rows in the rows' grid.
  ASSERT_TRUE(t->Locate("KSchemaT", 901));
  EXPECT_EQ(v->DBGDettaglio->model()->rowCount(), 3);
  // Takes 15 March to 15 April; the periods tried below are measured against these days.
  EXPECT_EQ(Nuovo(v, {2026, 3, 15}, {2026, 4, 15}), "");
  EXPECT_EQ(t->FieldByName("DataCreazione")->AsDateTime().date(), QDate(2026, 3, 2));
  const int primo = t->FieldByName("KSchemaT")->AsInteger();
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVSchemaDocR R WHERE R.KSchemaT = :K", {{"K", primo}}), 1);
  // Shares 15 to 31 March with the first scheme. The refused head stays in insert state, and
  // periodo retries it with other dates.
  EXPECT_EQ(Nuovo(v, {2026, 3, 1}, {2026, 3, 31}), "Periodo non valido");
  // Changes the dates of the head being edited and posts it again, keeping its row, so one pending
  // scheme can try several periods.
  const auto periodo = [&](QDate da, QDate a) {
    t->FieldByName("DataInizio")->SetAsDateTime(QDateTime(da, QTime(0, 0)));
    t->FieldByName("DataFine")->SetAsDateTime(QDateTime(a, QTime(0, 0)));
    messages.presenter->Clear();
    const QString e = Errore([&] { t->Post(); });
    return Shown().isEmpty() ? e : Shown().join("|");
  };
  // Only 1 to 15 April overlap, which is enough to refuse it.
  EXPECT_EQ(periodo({2026, 4, 1}, {2026, 4, 30}), "Periodo non valido");
  // Starts the day after the first one ends: adjacent periods are allowed, shared days are not.
  EXPECT_EQ(periodo({2026, 4, 16}, {2026, 4, 30}), "");
  const int secondo = t->FieldByName("KSchemaT")->AsInteger();
  EXPECT_EQ(Nuovo(v, {2026, 3, 1}, {2026, 3, 31}, 1), "");     // another document group
  EXPECT_EQ(Nuovo(v, {2026, 3, 1}, {2026, 3, 31}, 0, 1), "");  // another round
  // The two consecutive periods plus one for the other document group and one for the other round;
  // refused attempts left nothing behind.
  EXPECT_EQ(Schemi(), 4);
  // The second moved onto the first's days: refused (it is not counted against itself).
  t->Locate("KSchemaT", secondo);
  v->Navigatore->BtnClick(nbEdit);
  // 1 to 14 April lies wholly inside the first scheme's period, so a check on the end dates alone
  // would miss it.
  t->FieldByName("DataInizio")->SetAsDateTime(QDateTime(QDate(2026, 4, 1), QTime(0, 0)));
  t->FieldByName("DataFine")->SetAsDateTime(QDateTime(QDate(2026, 4, 14), QTime(0, 0)));
  messages.presenter->Clear();
  Errore([&] { t->Post(); });
  EXPECT_EQ(Shown(), QStringList{"Periodo non valido"});
  // The refused edit is still open and has to be dropped before moving to another scheme.
  t->Cancel();
  // A scheme's rows edited within its own period: saved, the new row after the highest.
  t->Locate("KSchemaT", primo);
  v->Navigatore->BtnClick(nbEdit);
  TXTable* r = v->DM->tDettaglio();
  v->NavDettaglio->BtnClick(nbInsert);
  // Row numbers go up in steps of 1024: the scheme's only row has 1024, so the next gets 2048.
  EXPECT_EQ(r->FieldByName("NumOrdine")->AsInteger(), 2048);
  r->FieldByName("IdProdotto")->SetAsString("DAD-M6");
  messages.presenter->Clear();
  // The dates are unchanged, so this post would fail if the period check counted the scheme
  // against itself.
  EXPECT_EQ(Errore([&] { t->Post(); }), "");
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join("|").toStdString();
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVSchemaDocR WHERE KSchemaT = :K", {{"K", primo}}), 2);
  // Deleting a scheme removes its rows.
  v->Navigatore->ConfirmDelete = false;
  v->Navigatore->BtnClick(nbDelete);
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVSchemaDocR WHERE KSchemaT = :K", {{"K", primo}}), 0);
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVSchemaDocT WHERE KSchemaT = :K", {{"K", primo}}), 0);
}

TEST_P(SchemiDocumentoTest, RowsAndTheirRules) {
  auto* v = Apri();
  ASSERT_TRUE(v);
  TXTable* t = v->DM->tTesta();
  TXTable* r = v->DM->tDettaglio();
  v->Navigatore->BtnClick(nbInsert);
  t->FieldByName("IdConto")->SetAsString("C0001");
  t->FieldByName("DataInizio")->SetAsDateTime(QDateTime(QDate(2026, 5, 1), QTime(0, 0)));
  t->FieldByName("DataFine")->SetAsDateTime(QDateTime(QDate(2026, 5, 31), QTime(0, 0)));
  // The refusal leaves the head in insert state, and the rows below are added to that same head.
  EXPECT_EQ(Errore([&] { t->Post(); }), "E' necessario inserire almeno un rigo nello schema");
  QList<int> ordini;
  for (const char* p : {"VIT-M6X20", "DAD-M6", "TRP-18V"}) {
    v->NavDettaglio->BtnClick(nbInsert);
    EXPECT_EQ(r->FieldByName("TipoRigo")->AsInteger(), 1);
    r->FieldByName("IdProdotto")->SetAsString(p);
    ordini << r->FieldByName("NumOrdine")->AsInteger();
    // Posting a row keeps it with the unsaved scheme; it reaches the database when the head is
    // posted.
    r->Post();
  }
  EXPECT_EQ(ordini, (QList<int>{1024, 2048, 3072}));
  // The drill's row: its units, the quantity, the row type.
  EXPECT_EQ(r->FieldByName("IdUm")->AsString(), "NR");
  r->Edit();
  // KG is accepted as one of the product's units although its factor is still 0; the list of units
  // offered, checked below, also looks at the factor.
  EXPECT_EQ(Errore([&] { r->FieldByName("IdUm")->SetAsString("KG"); }), "");  // its third unit
  EXPECT_EQ(Errore([&] { r->FieldByName("IdUm")->SetAsString("LT"); }),
            QString::fromUtf8("Unità di misura non valida per il prodotto"));
  // The third unit is offered only with a conversion factor.
  EXPECT_EQ(v->DM->UnitaProdotto("TRP-18V"), (QStringList{"NR", "CF"}));
  company->ExecSQL("UPDATE Articoli SET FattConv13 = 40 WHERE IdProdotto = 'TRP-18V'");
  // The change made directly in the database is seen at once, without reopening the view.
  EXPECT_EQ(v->DM->UnitaProdotto("TRP-18V"), (QStringList{"NR", "CF", "KG"}));
  EXPECT_EQ(Errore([&] { r->FieldByName("Quantita")->SetAsFloat(0); }),
            QString::fromUtf8("E' necessario inserire una quantità diversa da zero"));
  // Two different refusals: type 7 does not exist for the document kind, while 11 exists but is
  // not meant for a product row.
  EXPECT_EQ(Errore([&] { r->FieldByName("TipoRigo")->SetAsInteger(7); }), "Tipo rigo non presente per DDT");
  EXPECT_EQ(Errore([&] { r->FieldByName("TipoRigo")->SetAsInteger(11); }), "Tipo rigo per DDT non relativo a prodotto");
  // Variants are not managed: any variant passes.
  EXPECT_EQ(Errore([&] { r->FieldByName("IdVariante")->SetAsString("ROSSO"); }), "");
  // Drops the trial edits, so the drill's row goes back to what was posted and the scheme keeps
  // its three rows.
  r->Cancel();
  // A row that fails to save leaves the head unsaved, both pending.
  company->ExecSQL("ALTER TABLE FVSchemaDocR RENAME TO FVSchemaDocRX");
  messages.presenter->Clear();
  // The rows' table is missing during this post, so the head can be written but its rows cannot.
  // The name is put back before any check, since the queries and the retry below need it.
  const QString errore = Errore([&] { t->Post(); });
  company->ExecSQL("ALTER TABLE FVSchemaDocRX RENAME TO FVSchemaDocR");
  // The failure may come as an exception or as a shown message; either one counts.
  EXPECT_FALSE(errore.isEmpty() && Shown().isEmpty());
  // The head must not survive alone: its insert is undone together with the failed rows.
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVSchemaDocT WHERE IdConto = 'C0001' AND KSchemaT <> 901"), 0);
  ASSERT_TRUE(r->Active());
  EXPECT_EQ(r->RecordCount(), 3);
  // The rows are still marked as changed, so the user can save again without typing them a second
  // time.
  EXPECT_GT(r->ChangeCount(), 0);
  // Saved, then a fourth row added later follows the scheme's highest.
  messages.presenter->Clear();
  // After the failure the head may already be posted in memory, with nothing left to post. In that
  // case the pending changes of both tables are applied directly, head first; otherwise the head
  // is posted again.
  if (t->State() == dsBrowse)
    ApplicaModifiche(*company, {t, r});
  else
    EXPECT_EQ(Errore([&] { t->Post(); }), "");
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join("|").toStdString();
  EXPECT_EQ(
      N("SELECT COUNT(*) FROM FVSchemaDocR WHERE KSchemaT = :K", {{"K", t->FieldByName("KSchemaT")->AsInteger()}}), 3);
  v->Navigatore->BtnClick(nbEdit);
  v->NavDettaglio->BtnClick(nbInsert);
  // The highest number is 3072, so the next row gets 3072 + 1024 = 4096.
  EXPECT_EQ(r->FieldByName("NumOrdine")->AsInteger(), 4096);
  v->Navigatore->BtnClick(nbCancel);
}

TEST_P(SchemiDocumentoTest, RowEditorsSearchesOfferWhatTheRowAllows) {
  InstallaRicerche();
  // Variants managed; the drill comes red or blue, the nut green.
  SetOptions("SVVA", "01", "FlGesVarianti=1\r\n");
  company->ExecSQL("UPDATE Articoli SET FlGesVarianti = 1 WHERE IdProdotto IN ( 'TRP-18V', 'DAD-M6' )");
  for (const char* v : {"ROSSO", "BLU", "VERDE"})
    company->ExecSQL("INSERT INTO Varianti ( IdVariante, DsVariante ) VALUES ( :V, :V )", {{"V", v}});
  for (const auto& [p, v] : {std::pair{"TRP-18V", "ROSSO"}, std::pair{"TRP-18V", "BLU"}, std::pair{"DAD-M6", "VERDE"}})
    company->ExecSQL("INSERT INTO VariantiArticoli ( IdProdotto, IdVariante ) VALUES ( :P, :V )", {{"P", p}, {"V", v}});
  auto* v = Apri();
  ASSERT_TRUE(v) << Shown().join("|").toStdString();
  TXTable* t = v->DM->tTesta();
  TXTable* r = v->DM->tDettaglio();
  // The search as the user opens it (F9): what it offers, and the row chosen.
  QStringList offerti;
  QString scelta;
  int aperte = 0;
  // Stands in for the user at the search dialog: it notes the first column of each row offered,
  // then accepts the row equal to scelta. With no choice, or one that is not on offer, it rejects
  // the dialog and the edit keeps its value.
  EseguiDialogoRicerca() = [&](TFRicerca* d) {
    ++aperte;
    offerti.clear();
    TXQuery* q = d->qFind;
    for (q->First(); !q->Eof(); q->Next()) offerti << q->Fields().front()->AsString();
    if (scelta.isEmpty() || !q->Locate(q->Fields().front()->FieldName(), scelta, {})) return int(QDialog::Rejected);
    return int(QDialog::Accepted);
  };
  // Opens the search from an edit and returns what it offered. The list is emptied first, so a key
  // press that opens nothing gives an empty list and not the previous one.
  const auto cerca = [&](TKDBEdit* e, const QString& s = QString()) {
    scelta = s;
    offerti.clear();
    e->setFocus();
    QTest::keyClick(e, Qt::Key_F9);
    return offerti;
  };
  v->Navigatore->BtnClick(nbInsert);
  t->FieldByName("IdConto")->SetAsString("C0001");
  // The customer's destinations only.
  EXPECT_EQ(cerca(v->edIdDestinazione, "1"), (QStringList{"1", "2"}));
  EXPECT_EQ(t->FieldByName("IdDestinazione")->AsInteger(), 1);

  v->NavDettaglio->BtnClick(nbInsert);
  r->FieldByName("IdProdotto")->SetAsString("TRP-18V");
  EXPECT_TRUE(v->edIdVariante->isEnabled() && v->lbVariante->isEnabled());
  // VERDE exists as a variant but belongs to the nut, so the drill's search must not offer it.
  EXPECT_EQ(cerca(v->edIdVariante, "ROSSO"), (QStringList{"BLU", "ROSSO"}));
  EXPECT_EQ(r->FieldByName("IdVariante")->AsString(), "ROSSO");
  // The field checks the variant itself, so a value set without the search is refused too.
  EXPECT_EQ(Errore([&] { r->FieldByName("IdVariante")->SetAsString("VERDE"); }), viewsmsg::kVarianteNonValida);
  // The third unit is offered only with its conversion factor.
  EXPECT_EQ(cerca(v->edIdUm, "KG"), (QStringList{"CF", "NR"}));
  // KG was asked for but not offered, so the dialog was rejected and the unit stayed NR.
  EXPECT_EQ(r->FieldByName("IdUm")->AsString(), "NR");
  company->ExecSQL("UPDATE Articoli SET FattConv13 = 40 WHERE IdProdotto = 'TRP-18V'");
  EXPECT_EQ(cerca(v->edIdUm, "KG"), (QStringList{"CF", "KG", "NR"}));
  EXPECT_EQ(r->FieldByName("IdUm")->AsString(), "KG");
  // Product row types without causal of the scheme's document kinds (19 and
  // 20 are set for delivery notes and invoices only).
  const QStringList tutti{"1", "10", "14", "15", "16", "17", "19", "20"};
  const struct {
    int tipo;
    QStringList offerti;
  } tipi[] = {{0, tutti}, {1, tutti}, {2, {"1", "10", "14", "15", "16", "17"}}};
  for (const auto& c : tipi) {
    // The row types depend on the head's document kind, so changing it must alter the next search
    // without reopening the row.
    t->FieldByName("FlTipoDocAss")->SetAsInteger(c.tipo);
    // No choice is passed, so each search is only looked at and the row keeps its type.
    EXPECT_EQ(cerca(v->edTipoRigo), c.offerti) << c.tipo;
  }
  // A product without variants: the variant edit off and emptied.
  r->FieldByName("IdProdotto")->SetAsString("VIT-M6X20");
  // Both the edit and its label must be off; either one still enabled fails the check.
  EXPECT_FALSE(v->edIdVariante->isEnabled() || v->lbVariante->isEnabled());
  EXPECT_TRUE(r->FieldByName("IdVariante")->AsString().isEmpty());
  r->Post();
  // One search for the destination, one for the variant, two for the unit and three for the row
  // type: each key press opened one dialog.
  EXPECT_EQ(aperte, 7);
  v->Navigatore->BtnClick(nbCancel);
  // Browsing, the customer edit finds a scheme.
  EXPECT_EQ(v->edIdConto->Ricerca().Descrittore, "SFVB|FVSchemiDocumento");
  EXPECT_EQ(v->edIdConto->Ricerca().Tipo, trPosizione);
  v->Navigatore->BtnClick(nbEdit);
  // The same edit changes its role with the head's state: while editing it looks up a value to
  // enter instead of moving to a scheme.
  EXPECT_EQ(v->edIdConto->Ricerca().Tipo, trLookUp);
  v->Navigatore->BtnClick(nbCancel);
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join("|").toStdString();
}

TEST_P(SchemiDocumentoTest, PrintToPdf) {
  // The print has a choice of its own, which must be granted before it is opened.
  UtenteCorrente().ScelteABL << "XZQVAGENTI0110D";
  // The DEMO scheme of C0001 has three rows.
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVSchemaDocR WHERE KSchemaT = 901"), 3);
  Scegli("_XZQVAGENTI0110D_S");
  auto* p = dynamic_cast<TFXzqvAgentiViewPSchemiDocumento*>(Attiva());
  ASSERT_TRUE(p) << Shown().join("|").toStdString();
  EXPECT_EQ(p->windowTitle(), "Stampa schema documenti");
  QTemporaryDir dir;
  QString pdf;
  SetStampaSuDialogo([&](TXStampaSu& s, bool) {
    s.Report->DeviceType = "PDF";
    s.Report->TextFileName = pdf;
    s.Report->Print();
  });
  // Prints one customer's schemes to a new file and returns its text. The path is set first
  // because the print-to callback reads it when the button is clicked.
  const auto stampa = [&](const QString& nome, const QString& conto, bool sintetica) {
    pdf = dir.filePath(nome);
    TXMemTable& t = p->tParam;
    // The parameter table may still be in edit from the previous print, so Edit is called only
    // when it is not.
    if (t.State() != dsEdit && t.State() != dsInsert) t.Edit();
    t.FieldByName("IdConto")->SetAsString(conto);
    t.FieldByName("FlSintetica")->SetAsInteger(sintetica ? 1 : 0);
    p->btEsegui->click();
    return tavotest::PdfText(pdf);
  };
  const QString tutto = stampa("tutto.pdf", "C0001", false);
  for (const char* s : {"Schema documenti", "Officine Meccaniche Rinaldi", "Vite TE M6x20 zincata", "Dado esagonale M6",
                        "Valido dal", "Tutti i documenti", "Quantità"})
    EXPECT_TRUE(tutto.contains(QString::fromUtf8(s))) << s;
  const QString sintetica = stampa("sintetica.pdf", "C0001", true);
  EXPECT_TRUE(sintetica.contains("Officine Meccaniche Rinaldi"));
  // The short print keeps the customer but drops the scheme's rows, so the product's description
  // must be missing.
  EXPECT_FALSE(sintetica.contains("Vite TE M6x20 zincata"));
  // Asking for another customer must leave C0001's scheme out, which proves the parameter filters
  // the print.
  EXPECT_FALSE(stampa("altro.pdf", "C0002", false).contains("Officine Meccaniche Rinaldi"));
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join("|").toStdString();
}

TAVO_INSTANTIATE_BACKENDS(SchemiDocumentoTest);
