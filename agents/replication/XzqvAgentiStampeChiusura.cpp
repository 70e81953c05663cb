/*
 * Lays out the three closing reports and delivers them. StampeChiusura runs the reports whose
 * configuration flag is 1, and each wrapper passes its list, report number and mail text to
 * StampaUna. There an empty list ends the work. Otherwise a form is created, bound to the list,
 * printed, and/or written to a PDF that InviaEmailChiusura sends. Server, recipients and kind of
 * delivery come from the global SFVB51_Config, read at the time of use. Exceptions inside
 * StampaUna or the mail step are swallowed, so one failed report does not keep the next from
 * running.
 */
#include "agents/replication/XzqvAgentiStampeChiusura.h"
#include "framework/shell/XFolders.h"

#include <QDir>
#include <QFile>

#include "agents/replication/ReplicationMessages.h"
#include "agents/replication/TavoDMInvioEmail.h"
#include "agents/replication/XzqvAgentiDMAgenti.h"
#include "framework/data/XClientDataSet.h"
#include "framework/data/XErrors.h"
#include "framework/printing/XDBText.h"

namespace {

// Shared by the detail amounts and their totals, so that both read alike in the same column.
constexpr const char* kFormatoImporto = "#,0.00;-#,0.00";

using elementi::Campo;
using elementi::Etichetta;

// Right alignment replaces whatever Campo set, so amounts of different lengths line up with the
// Somma total placed at the same x and width in the footer.
TXDBText* Importo(TXBand* band, const QString& field, const QRectF& rect) {
  TXDBText* t = Campo(band, field, rect);
  t->DisplayFormat = QString::fromLatin1(kFormatoImporto);
  t->Alignment = Qt::AlignRight | Qt::AlignTop;
  return t;
}

// The component is named after its field, for example "SommaIncasso", so a second sum of the same
// field on one band would get the same name. Callers pass the group whose footer holds the sum.
TXDBCalc* Somma(TXBand* band, const QString& field, const QRectF& rect, TXReportGroup* group) {
  auto* s = band->Add<TXDBCalc>(QStringLiteral("Somma") + field, rect);
  s->DataField = field;
  s->DisplayFormat = QString::fromLatin1(kFormatoImporto);
  // Restarts the sum at each new group; without it the second agent's total would include the
  // first one's.
  s->ResetGroup = group;
  s->Alignment = Qt::AlignRight | Qt::AlignTop;
  s->Font.size = 8;
  s->Font.bold = true;
  return s;
}

// A group on `field` whose header reads "<caption> <field>" and, when given,
// "<caption2> <field2>".
TXReportGroup* Gruppo(TXReport* report, const QString& field, const QString& caption, const QString& field2,
                      const QString& caption2, double header, double footer) {
  TXReportGroup* g = report->AddGroup(field, header, footer);
  Etichetta(g->Header, caption, QRectF(0, 0.5, 25, 4.5), true);
  Campo(g->Header, field, QRectF(25, 0.5, 25, 4.5), true);
  if (!caption2.isEmpty()) Etichetta(g->Header, caption2, QRectF(55, 0.5, 20, 4.5), true);
  // Without a second caption the field moves left into its place: DsAgente starts at 55 in the
  // collections report, while IdAgente starts at 75 after the "Agente" caption in the other two.
  if (!field2.isEmpty()) Campo(g->Header, field2, QRectF(caption2.isEmpty() ? 55 : 75, 0.5, 80, 4.5), true);
  return g;
}

}  // namespace

// The column titles stand in the group header, so they are repeated for each agent. Titles, detail
// fields and footer total share their x positions by hand: the amount is at 145, width 30, in all
// three bands, and moving one means moving the others.
TfXzqvAgentiStampaElencoIncassi::TfXzqvAgentiStampaElencoIncassi(QObject* owner) : TfZT4ReportB(owner) {
  ppTitolo->Caption = QStringLiteral("Incassi Agenti");
  grAgente = Gruppo(ppReport, QStringLiteral("IdAgente1"), QStringLiteral("Agente"), QStringLiteral("DsAgente"),
                    QString(), 11, 6);
  // Second line of the header: the agent line ends at 5, the titles run from 6 to 10.5, and the
  // height of 11 given to Gruppo just holds both.
  Etichetta(grAgente->Header, QStringLiteral("Data.Mov"), QRectF(0, 6, 20, 4.5));
  // One title over two fields: the document date at 20 and the number at 40, together ending at
  // 65.
  Etichetta(grAgente->Header, QStringLiteral("Estremi Documento"), QRectF(20, 6, 45, 4.5));
  Etichetta(grAgente->Header, QStringLiteral("Cliente"), QRectF(65, 6, 80, 4.5));
  Etichetta(grAgente->Header, QStringLiteral("Importo"), QRectF(145, 6, 30, 4.5))->Alignment =
      Qt::AlignRight | Qt::AlignTop;
  ppDetailBand->Height = 5;
  Campo(ppDetailBand, QStringLiteral("DataMovimento"), QRectF(0, 0.3, 20, 4.2));
  Campo(ppDetailBand, QStringLiteral("DataDocumento"), QRectF(20, 0.3, 20, 4.2));
  Campo(ppDetailBand, QStringLiteral("NumDocumento"), QRectF(40, 0.3, 25, 4.2));
  Campo(ppDetailBand, QStringLiteral("IdCLiente"), QRectF(65, 0.3, 18, 4.2));
  Campo(ppDetailBand, QStringLiteral("RagioneSociale"), QRectF(83, 0.3, 62, 4.2));
  Importo(ppDetailBand, QStringLiteral("Incasso"), QRectF(145, 0.3, 30, 4.2));
  Campo(ppDetailBand, QStringLiteral("TipoDoc"), QRectF(177, 0.3, 20, 4.2));
  Etichetta(grAgente->Footer, QStringLiteral("Totali Agente Incassi Partite Aperte"), QRectF(65, 0.5, 80, 4.5), true);
  Somma(grAgente->Footer, QStringLiteral("Incasso"), QRectF(145, 0.5, 30, 4.5), grAgente);
}

void TfXzqvAgentiStampaElencoIncassi::InitForm(TDataSet* ADati) { dsMain->SetDataSet(ADati); }

TFXzqvAgentiStampaElencoClientiNuovi::TFXzqvAgentiStampaElencoClientiNuovi(QObject* owner) : TfZT4ReportB(owner) {
  ppTitolo->Caption = QStringLiteral("Elenco Clienti Nuovi");
  // The footer height is 0 because this report has no totals.
  grDispositivo = Gruppo(ppReport, QStringLiteral("IdDispositivo"), QStringLiteral("Dispositivo"),
                         QStringLiteral("IdAgente"), QStringLiteral("Agente"), 6, 0);
  // Three lines per customer.
  ppDetailBand->Height = 15;
  // The lines start at 0.3, 5 and 9.7; the last ends at 13.9, inside the height of 15.
  Campo(ppDetailBand, QStringLiteral("IdConto"), QRectF(0, 0.3, 20, 4.2), true);
  Campo(ppDetailBand, QStringLiteral("RagioneSociale"), QRectF(20, 0.3, 100, 4.2), true);
  Etichetta(ppDetailBand, QStringLiteral("C.F."), QRectF(125, 0.3, 10, 4.2));
  Campo(ppDetailBand, QStringLiteral("CodiceFiscale"), QRectF(135, 0.3, 45, 4.2));
  Campo(ppDetailBand, QStringLiteral("DatiAggiuntivi"), QRectF(20, 5, 100, 4.2));
  Etichetta(ppDetailBand, QStringLiteral("P.Iva"), QRectF(125, 5, 10, 4.2));
  Campo(ppDetailBand, QStringLiteral("PartitaIva"), QRectF(135, 5, 45, 4.2));
  Campo(ppDetailBand, QStringLiteral("Indirizzo"), QRectF(20, 9.7, 70, 4.2));
  Campo(ppDetailBand, QStringLiteral("IdCap"), QRectF(92, 9.7, 15, 4.2));
  Campo(ppDetailBand, QStringLiteral("Localita"), QRectF(108, 9.7, 70, 4.2));
}

void TFXzqvAgentiStampaElencoClientiNuovi::EseguiUI(TDataSet* ADati) { dsMain->SetDataSet(ADati); }

TFXzqvAgentiStampaElencoDocumenti::TFXzqvAgentiStampaElencoDocumenti(QObject* owner) : TfZT4ReportB(owner) {
  ppTitolo->Caption = QStringLiteral("Elenco Documenti Importati");
  grDispositivo = Gruppo(ppReport, QStringLiteral("IdDispositivo"), QStringLiteral("Dispositivo"),
                         QStringLiteral("IdAgente"), QStringLiteral("Agente"), 6, 6);
  ppDetailBand->Height = 5;
  Campo(ppDetailBand, QStringLiteral("DsTipoDocumento"), QRectF(0, 0.3, 22, 4.2));
  Campo(ppDetailBand, QStringLiteral("DataDocumento"), QRectF(22, 0.3, 20, 4.2));
  // Right-aligned against the slash that follows, so number 12 with causale A reads "12 / A".
  Campo(ppDetailBand, QStringLiteral("Numero"), QRectF(42, 0.3, 14, 4.2))->Alignment = Qt::AlignRight | Qt::AlignTop;
  Etichetta(ppDetailBand, QStringLiteral(" / "), QRectF(56, 0.3, 4, 4.2));
  Campo(ppDetailBand, QStringLiteral("IdCausale"), QRectF(60, 0.3, 10, 4.2));
  Campo(ppDetailBand, QStringLiteral("IdCliente"), QRectF(72, 0.3, 18, 4.2));
  Campo(ppDetailBand, QStringLiteral("IdDestinazione"), QRectF(90, 0.3, 8, 4.2));
  Campo(ppDetailBand, QStringLiteral("RagioneSociale"), QRectF(99, 0.3, 66, 4.2));
  Importo(ppDetailBand, QStringLiteral("TotDocumento"), QRectF(165, 0.3, 30, 4.2));
  Etichetta(grDispositivo->Footer, QStringLiteral("Valore Totale"), QRectF(99, 0.5, 60, 4.5), true);
  Somma(grDispositivo->Footer, QStringLiteral("TotDocumento"), QRectF(165, 0.5, 30, 4.5), grDispositivo);
}

void TFXzqvAgentiStampaElencoDocumenti::EseguiUI(TDataSet* ADati) { dsMain->SetDataSet(ADati); }

QString NomeFilePdfChiusura(int tipo) {
  const char* nome = tipo == 0   ? "Incassi.pdf"
                     : tipo == 1 ? "Clienti.pdf"
                     : tipo == 2 ? "Documenti.pdf"
                                 : "Allegato.pdf";
  const QString cartella = CartelleSpeciali().Docs();
  const QString file = QDir(cartella).filePath(QString::fromLatin1(nome));
  // The names are fixed, so each run replaces the PDF of the one before. When the old file cannot
  // go, the exception ends that report in StampaUna before the PDF and the mail, and an old list
  // is not sent as the new one.
  if (QFile::exists(file) && !QFile::remove(file))
    throw XException(QStringLiteral("Impossibile eliminare il file '%1'.").arg(file));
  return file;
}

// ---------------------------------------------------------------------------
// The agents data module's closing reports

void TFXzqvAgentiDMAgenti::InviaEmailChiusura(const QString& AAllegato, const QString& ACorpo) {
  // The mail object lives only in this block, and its setup is inside the try as well, so a
  // failure in any of these steps is dropped and the caller gets no sign of it.
  try {
    const TSFVB51_Config& c = SFVB51_Config;
    TFTavoDMInvioEmail mail(nullptr, &Database());
    mail.TipoServizio = 1;
    mail.TipoServizioManuale = 1;
    mail.HostSMTP = c.HostSMTP;
    mail.SetPortaSMTP(c.PortaSMTP);
    mail.UserSMTP = c.UserIdSMTP;
    mail.PasswordSMTP = c.PasswordSMTP;
    mail.UserDescrittivoSMTP = c.UserDescrSMTP;
    mail.FromAddressSMTP = c.FromAddressSMTP;
    mail.SetOggetto(QString::fromUtf8(replicamsg::kOggettoMailSincronizzazione));
    mail.Corpo = ACorpo;
    mail.EmailC = c.AAddressSMTP;
    mail.EmailCC = c.CCAddressSMTP;
    mail.EmailCCN = c.CCNAddressSMTP;
    mail.FileAllegato = AAllegato;
    mail.FlConfermaLettura = false;
    // A closing report belongs to no single document, hence the empty type name, the cleared key
    // and the type -1.
    mail.SetNomeTipoDocumento(QString());
    mail.KChiaveDoc.clear();
    mail.FlTipoDocumento = -1;
    mail.FlVisualizzaOutlook = false;
    mail.FlTipoCorpoOutlook = 0;
    mail.FileAutoritaCertificati = FileAutoritaCertificatiChiusura;
    mail.InvioEmail(false);
  } catch (...) {
    // The closing mail never stops the run.
  }
}

namespace {

// One closing report: the form over its list, to the printer and/or to a
// mailed PDF. Nothing it raises reaches the caller.
template <class Form, class Bind>
void StampaUna(TFXzqvAgentiDMAgenti& dm, TDataSet* lista, int tipo, const QString& corpo, bool automatico,
               const QString& classe, Bind bind) {
  // No rows means no paper, no PDF and no mail for this report.
  if (!lista || !lista->Active() || lista->RecordCount() == 0) return;
  try {
    // The lookup by class name may give a substitute form in place of the standard one.
    const TXReportClass cls = GetClasseReport(ReportClassOf<Form>(classe));
    // The form is destroyed when the try block ends, also after an exception, although dm is
    // passed as its owner.
    std::unique_ptr<TfZT4ReportB> form(cls.create(&dm));
    // Null when the substitute does not derive from Form. Binding dsMain directly is then
    // equivalent, because InitForm and EseguiUI do nothing else; work added to those methods would
    // be skipped for such a substitute.
    auto* f = dynamic_cast<Form*>(form.get());
    if (f)
      bind(*f, lista);
    else
      form->dsMain->SetDataSet(lista);  // a substitute of another class: bind its data source
    form->InitReport(nullptr);
    form->ImpostaReport(QString());
    TXReport& r = *form->ppReport;
    // 0 prints, 1 mails the PDF, 2 does both in that order; another value delivers nothing.
    const int lav = SFVB51_Config.FlTipoLav;
    if (lav == 0 || lav == 2) {
      // An automatic run prints without asking, as nobody may be there to answer a dialog; a
      // manual one goes through the form's own EseguiStampa.
      if (automatico) {
        r.DeviceType = QStringLiteral("Printer");
        r.ShowPrintDialog = false;
        r.Print();
      } else {
        form->EseguiStampa(false, true);
      }
    }
    if (lav == 1 || lav == 2) {
      r.ShowPrintDialog = false;
      r.ShowCancelDialog = false;
      // The same report object may just have been printed, so the device is set again here.
      r.DeviceType = QStringLiteral("PDF");
      r.TextFileName = NomeFilePdfChiusura(tipo);
      r.Print();
      // Reached only when Print has returned without raising, so a PDF that failed is not mailed.
      dm.InviaEmailChiusura(r.TextFileName, corpo);
    }
  } catch (...) {
    // A failing report never stops the others or the run.
  }
}

}  // namespace

void TFXzqvAgentiDMAgenti::StampaElencoIncassi(bool AFlAuto) {
  // Checked here as well as in StampaUna, because the filter is set on the list before that call.
  if (!cdsTavoIncassi || !cdsTavoIncassi->Active()) return;
  // The placeholder row holds no amount.
  cdsTavoIncassi->SetFilter(QStringLiteral("Incasso <> 0"));
  // The filter stays on after the report, so later readers of this list still see it without the
  // zero rows; negative amounts pass.
  cdsTavoIncassi->SetFiltered(true);
  StampaUna<TfXzqvAgentiStampaElencoIncassi>(*this, cdsTavoIncassi, 0, QStringLiteral("Lista Incassi"), AFlAuto,
                                             QStringLiteral("TfXzqvAgentiStampaElencoIncassi"),
                                             [](TfXzqvAgentiStampaElencoIncassi& f, TDataSet* d) { f.InitForm(d); });
}

// The number 1 selects "Clienti.pdf" in NomeFilePdfChiusura and must stay in step with it.
void TFXzqvAgentiDMAgenti::StampaElencoClientiNuovi(bool AFlAuto) {
  StampaUna<TFXzqvAgentiStampaElencoClientiNuovi>(
      *this, ElencoClientiNuoviFDM, 1, QStringLiteral("Lista Nuovi Clienti"), AFlAuto,
      QStringLiteral("TFXzqvAgentiStampaElencoClientiNuovi"),
      [](TFXzqvAgentiStampaElencoClientiNuovi& f, TDataSet* d) { f.EseguiUI(d); });
}

// The number 2 selects "Documenti.pdf"; the lambda lets StampaUna bind forms whose binding methods
// have different names.
void TFXzqvAgentiDMAgenti::StampaElencoDocumenti(bool AFlAuto) {
  StampaUna<TFXzqvAgentiStampaElencoDocumenti>(
      *this, ElencoDocumentiFDM, 2, QStringLiteral("Lista Elenco Documenti"), AFlAuto,
      QStringLiteral("TFXzqvAgentiStampaElencoDocumenti"),
      [](TFXzqvAgentiStampaElencoDocumenti& f, TDataSet* d) { f.EseguiUI(d); });
}

// Only the value 1 switches a report on. AFlAuto affects just the printer path; the PDF and mail
// path is the same in both cases.
void TFXzqvAgentiDMAgenti::StampeChiusura(bool AFlAuto) {
  if (SFVB51_Config.FlStampaIncassi == 1) StampaElencoIncassi(AFlAuto);
  if (SFVB51_Config.FlStampaClientiNuovi == 1) StampaElencoClientiNuovi(AFlAuto);
  if (SFVB51_Config.FlStampaElencoDocumenti == 1) StampaElencoDocumenti(AFlAuto);
}
