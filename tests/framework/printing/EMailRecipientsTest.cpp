// The e-mail recipients choice: the query of each entry (the SQL Server text
// compared as text, the other servers run on the DEMO company), the ticks, the
// copy addresses, the ticked addresses read back, the sort; then the dialog
// driven as a user drives it and the report form's address events.
#include "framework/data/XDialect.h"
#include "framework/data/XErrors.h"
#include "framework/printing/EMailRecipients.h"
#include "framework/printing/XStampaSuDialog.h"
#include "framework/printing/ZT4ReportB.h"
#include "framework/printing/recipients/dlgEMail.h"
#include "framework/shell/KMessages.h"
#include "support/CompanyDatabase.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

using namespace tavotest;

TEST(EMailRecipientsRules, EntriesAndTheSqlServerText) {
  auto recapiti = RecapitiStandard();
  ASSERT_EQ(recapiti.size(), 11u);
  EXPECT_EQ(AnagraficheEMail().size(), 15);
  EXPECT_EQ(AssegnaIndiciRecapiti(recapiti, {1, 12}),
            (QStringList{"Recapiti fatture di vendita", "Recapiti ordini di acquisto"}));
  EXPECT_EQ(recapiti[1].Indice, 15);
  EXPECT_EQ(recapiti[6].Indice, 16);
  EXPECT_EQ(recapiti[0].Indice, -1);

  const XSqlDialect& ss = XSqlDialect::ForKind(tdbSQLServer);
  EXPECT_EQ(SqlIndirizziEMail(ss, 9, recapiti),
            "SELECT CAST( 0 AS INTEGER ) AS ImageIndex, C.RagioneSociale, CO.Localita, "
            "CONVERT( NVarchar(55), N'PEC ' + CO.RagioneSociale ) AS Referente, "
            "CONVERT( NVarchar(80), CO.EMailPEC ) AS EMail, N'' AS ElencoCC\r\n"
            "FROM Contatti CO\r\n"
            "INNER JOIN Clienti C ON ( C.IdConto = CO.IdConto )\r\n"
            "WHERE CO.IdContoTp = 'CL' AND ( CO.EMailPEC <> '' ) AND ( NOT CO.EMailPEC IS NULL )\r\n"
            "ORDER BY 2, 4");
  EXPECT_EQ(SqlIndirizziEMail(ss, 3, recapiti),
            "SELECT CAST( 5 AS INTEGER ) AS ImageIndex, RagioneSociale, Localita, "
            "CONVERT( NVarchar(55), Referente ) AS Referente, CONVERT( NVarchar(80), EMail ) AS EMail, "
            "N'' AS ElencoCC\r\nFROM ClientiProvv\r\n"
            "WHERE ( IdCliente = '' ) AND ( DataDefStato IS NULL ) AND ( EMail <> '' ) AND ( NOT EMail IS NULL )\r\n"
            "ORDER BY 2, 4");
  EXPECT_EQ(
      SqlIndirizziEMail(ss, 15, recapiti),
      "SELECT CAST( 7 AS INTEGER ) AS ImageIndex, P.RagioneSociale, P.Localita, "
      "CONVERT( NVarchar(55), N'Recapiti fatture di vendita' ) AS Referente, R.Recapito AS EMail, R.ElencoCC\r\n"
      "FROM IDMCliFor R\r\n"
      "INNER JOIN PianoConti P ON P.IdContoTP = R.IdContoTP AND P.IdConto = R.IdConto AND R.FlTipoDocumento = 1\r\n"
      "WHERE R.IdDestinazione = 0 AND R.FlTipoInvio = 0 AND R.FLUtilizzo = 0\r\n"
      "UNION ALL\r\n"
      "SELECT CAST( 8 AS INTEGER ) AS ImageIndex, P.RagioneSociale, P.Localita, "
      "CONVERT( NVarchar(55), N'Recapiti fatture di vendita' ) AS Referente, R.Recapito AS EMail, R.ElencoCC\r\n"
      "FROM IDMCliFor R\r\n"
      "INNER JOIN Destinazioni P ON P.IdContoTP = R.IdContoTP AND P.IdConto = R.IdConto AND "
      "P.IdDestinazione = R.IdDestinazione AND R.FlTipoDocumento = 1\r\n"
      "WHERE R.IdDestinazione <> 0 AND R.FlTipoInvio = 0 AND R.FLUtilizzo = 0\r\n"
      "ORDER BY 2, 4");
  // Every part in the Part's order, then every document-type entry (shown or not).
  const QString tutte = SqlIndirizziEMail(ss, 0, recapiti);
  EXPECT_EQ(tutte.count("\r\nUNION ALL\r\n"), 14 - 1 + 2 * 11);
  EXPECT_LT(tutte.indexOf("FROM Clienti\r\nWHERE ( EMailPEC"), tutte.indexOf("FROM Contatti CO"));
  EXPECT_TRUE(tutte.contains("N'Recapiti parcelle'"));
  // A master-data entry past the first seven has no recipients; the portable text cuts with SUBSTR.
  EXPECT_FALSE(SqlIndirizziEMail(ss, 8, recapiti).contains("IDMCliFor"));
  EXPECT_TRUE(SqlIndirizziEMail(XSqlDialect::ForKind(tdbPostgreSQL), 8, recapiti)
                  .contains("SUBSTR( 'PEC ' || Referente, 1, 55 )"));

  // Ticks, ticked addresses once, the sort.
  EXPECT_EQ(SelezioneIndirizzi("a@x.it; b@y.it"), ";a@x.it;b@y.it;");
  std::vector<TXVoceEMail> voci{{0, "Zeta", "Roma", "", "b@y.it", true},
                                {0, "alfa", "Milano", "", "B@Y.it", true},
                                {0, "Beta", "Aosta", "", "c@z.it", false},
                                {0, "gamma", "", "", "a@x.it", true}};
  EXPECT_EQ(IndirizziSelezionati(voci), "b@y.it;a@x.it");
  OrdinaVociEMail(voci, 0, false);
  EXPECT_EQ(voci[0].RagioneSociale, "alfa");
  EXPECT_EQ(voci[3].RagioneSociale, "Zeta");
  OrdinaVociEMail(voci, 1, true);
  EXPECT_EQ(voci[0].Localita, "Roma");
  EXPECT_EQ(voci[3].Localita, "");
  EXPECT_EQ(IndirizziSelezionati({}), "");
}

class EMailRecipientsTest : public CompanyDatabaseTest {
 protected:
  void SetUp() override {
    CompanyDatabaseTest::SetUp();
    if (!company) GTEST_SKIP();
    presenter = std::make_shared<TRecordingMessagePresenter>();
    installed = std::make_unique<ScopedMessagePresenter>(presenter);
  }
  void TearDown() override {
    DialogoEMailHooks().Run = nullptr;
    RimuoviDialogoIndirizziEMail();
    installed.reset();
    CompanyDatabaseTest::TearDown();
  }
  void Exec(const QString& sql, const QVariantMap& p = {}) { company->ExecSQL(sql, p); }
  std::vector<TXVoceEMail> Carica(int k, const QString& testo) {
    auto recapiti = RecapitiStandard();
    AssegnaIndiciRecapiti(recapiti, TipiDocumentoConRecapiti(*company));
    return CaricaVociEMail(*company, k, recapiti, testo);
  }
  static QStringList Indirizzi(const std::vector<TXVoceEMail>& voci, bool soloSelezionati = false) {
    QStringList out;
    for (const auto& v : voci)
      if (!soloSelezionati || v.Selezionata) out << v.EMail;
    return out;
  }

  std::shared_ptr<TRecordingMessagePresenter> presenter;
  std::unique_ptr<ScopedMessagePresenter> installed;
};

TEST_P(EMailRecipientsTest, EntriesOverTheDemoCompany) {
  Exec(
      "INSERT INTO Contatti (IdContoTp, IdConto, IdContatto, RagioneSociale, EMail) VALUES "
      "('CL', 'C0002', 1, 'Uno', 'a@x.it'), ('CL', 'C0002', 2, 'Due', 'A@x.it'), ('CL', 'C0002', 3, 'Tre', 'b@y.it'), "
      "('FO', 'F0001', 1, 'Fornitore', 'f@x.it')");
  const auto contatti = Carica(2, "a@x.it; b@y.it");
  // By name, then contact: "Due", "Tre", "Uno" of the second customer, then the DEMO contact.
  EXPECT_EQ(Indirizzi(contatti), (QStringList{"A@x.it", "b@y.it", "a@x.it", "marco.rinaldi@rinaldi-demo.it"}));
  EXPECT_EQ(Indirizzi(contatti, true), (QStringList{"b@y.it", "a@x.it"}));
  EXPECT_EQ(contatti[2].RagioneSociale, "Edilcasa di Marchetti Luca");  // the customer's name, the contact as contact
  EXPECT_EQ(contatti[2].Referente, "Uno");

  // Certified addresses of the customers only, the contact after "PEC ".
  const auto pec = Carica(8, "");
  ASSERT_EQ(pec.size(), 2u);
  EXPECT_EQ(Indirizzi(pec), (QStringList{"protocollo@pec.comune-casalecchio-demo.it", "rinaldi@pec.rinaldi-demo.it"}));
  EXPECT_EQ(pec[1].Referente, "PEC Sig.ra Anna Rinaldi");

  // The invoice rule with two copies: three items, each ticked on its own.
  auto recapiti = RecapitiStandard();
  const QStringList titoli = AssegnaIndiciRecapiti(recapiti, TipiDocumentoConRecapiti(*company));
  EXPECT_EQ(titoli, (QStringList{"Recapiti tutti i documenti", "Recapiti fatture di vendita"}));
  const auto fatture = CaricaVociEMail(*company, 16, recapiti, "direzione@rinaldi-demo.it");
  EXPECT_EQ(Indirizzi(fatture),
            (QStringList{"fatture@rinaldi-demo.it", "contabilita@rinaldi-demo.it", "direzione@rinaldi-demo.it"}));
  EXPECT_EQ(Indirizzi(fatture, true), QStringList{"direzione@rinaldi-demo.it"});
  EXPECT_EQ(fatture[1].Icona, 7);
  EXPECT_EQ(fatture[1].Referente, "Recapiti fatture di vendita");

  // Every part at once: the offer type has no rule and no entry, its part returns nothing.
  const auto tutte = Carica(0, "");
  EXPECT_EQ(std::count_if(tutte.begin(), tutte.end(), [](const auto& v) { return v.Icona == 7; }), 1 + 3);
  EXPECT_TRUE(Indirizzi(tutte).contains("baustelle@holzbau-gruber-demo.at"));
  EXPECT_TRUE(Indirizzi(tutte).contains("f@x.it"));
  for (int k = 1; k <= 14; ++k) EXPECT_NO_THROW(Carica(k, "")) << k;
}

TEST_P(EMailRecipientsTest, TheDialogAndTheReportForm) {
  InstallaDialogoIndirizziEMail();
  TfZT4ReportB report;
  QString testo = "rinaldi@pec.rinaldi-demo.it";
  int runs = 0;
  DialogoEMailHooks().Run = [&](TfdlgEMail& dlg) {
    ++runs;
    EXPECT_EQ(dlg.windowTitle(), "Indirizzi E-Mail");
    EXPECT_EQ(dlg.cbAnagrafica->count(), 17);
    EXPECT_EQ(dlg.cbAnagrafica->itemText(16), "Recapiti fatture di vendita");
    dlg.cbAnagrafica->setCurrentIndex(8);  // "Clienti - PEC"
    emit dlg.cbAnagrafica->activated(8);
    EXPECT_EQ(dlg.Lista->topLevelItemCount(), 2);
    QTreeWidgetItem* rinaldi = dlg.Lista->topLevelItem(1);
    EXPECT_EQ(rinaldi->text(3), "rinaldi@pec.rinaldi-demo.it");
    EXPECT_EQ(rinaldi->checkState(0), runs == 1 ? Qt::Checked : Qt::Unchecked);  // the typed address
    dlg.Lista->topLevelItem(0)->setCheckState(0, Qt::Checked);
    // A click on the name's header sorts descending, then ascending again.
    dlg.ListaColumnClick(0);
    EXPECT_TRUE(dlg.ColumnOrderDesc);
    EXPECT_EQ(dlg.Lista->topLevelItem(0)->text(3), "rinaldi@pec.rinaldi-demo.it");
    dlg.ListaColumnClick(0);
    EXPECT_FALSE(dlg.ColumnOrderDesc);
    return runs == 1 ? int(QDialog::Accepted) : int(QDialog::Rejected);
  };
  ASSERT_TRUE(report.ScegliIndirizziEMail(testo));
  EXPECT_EQ(testo, "protocollo@pec.comune-casalecchio-demo.it;rinaldi@pec.rinaldi-demo.it");
  // Cancelled: the text stays and the address event is a silent abort.
  QString altro = "x@y.it";
  EXPECT_THROW(report.SelezionaEMail(nullptr, altro), EAbort);
  EXPECT_EQ(altro, "x@y.it");
  EXPECT_EQ(runs, 2);

  // The print-to dialog's "A:" button: a cancel keeps the typed text.
  TfXStampaSu dlg(*report.StampaSu);
  dlg.PreparaDialogo(false);
  dlg.edEMailA->setText("x@y.it");
  QTest::mouseClick(dlg.sbEMailA, Qt::LeftButton);
  EXPECT_EQ(dlg.edEMailA->text(), "x@y.it");
  EXPECT_EQ(runs, 3);
  EXPECT_TRUE(presenter->Shown().empty());
  DialogoEMailHooks().Run = [](TfdlgEMail& d) {
    d.Lista->topLevelItem(0)->setCheckState(0, Qt::Checked);
    return int(QDialog::Accepted);
  };
  QTest::mouseClick(dlg.sbEMailCC, Qt::LeftButton);
  EXPECT_FALSE(dlg.edEMailCC->text().isEmpty());
}

TAVO_INSTANTIATE_BACKENDS(EMailRecipientsTest);

}  // namespace
