/*
 * Builds the page frame and data chain that report modules share, and runs a print from them. The
 * constructor makes the report, its bands, the query and the pipeline, then points XReport at the
 * result. InitReport may bind another report and fills in the company and document names;
 * EseguiStampa calls it when it has not run yet. Derived modules step in through two hooks,
 * DopoInitReport at the end of the preparation and ImpostaStampante just before StampaSu prints.
 */
#include "framework/printing/ReportB.h"

#include "framework/printing/EMailRecipients.h"

#include "framework/data/XErrors.h"

namespace {

TXFontSpec Arial(double size, bool bold) {
  TXFontSpec f;
  f.name = QStringLiteral("Arial");
  f.size = size;
  f.bold = bold;
  return f;
}

}  // namespace

TXReportSession& ReportSession() {
  static TXReportSession session;
  return session;
}

TfReportB::TfReportB(QObject* owner) : TXRptModule(owner) {
  ppReport = new TXReport(this);
  ppReport->setObjectName(QStringLiteral("ppReport"));
  ppReport->PrinterSetup.DocumentName = QStringLiteral("Report");
  ppReport->DeviceType = QStringLiteral("Screen");
  // The lines and the footer are laid out from this width. The company label starts at 50 and is
  // width - 100 wide, which leaves 50 on both sides and centres it; "Pagina:" ends at width - 35 +
  // 17 = width - 18, exactly where the number starts.
  const double width = ppReport->PrintableRect().width();

  ppHeaderBand = ppReport->AddBand(TXBandKind::PageHeader, 14.552);
  ppLineaU = ppHeaderBand->Add<TXLine>(QStringLiteral("LineaU"), QRectF(0, 1.0, width, 0));
  ppTitolo = ppHeaderBand->Add<TXLabel>(QStringLiteral("Titolo"), QRectF(0, 2.6, 197.38, 6.0));
  ppTitolo->Caption = QStringLiteral("Titolo del Report");
  ppTitolo->Font = Arial(12, true);
  ppTitolo->Alignment = Qt::AlignHCenter | Qt::AlignVCenter;
  ppLineaD = ppHeaderBand->Add<TXLine>(QStringLiteral("LineaD"), QRectF(0, 9.8, width, 0));

  ppDetailBand = ppReport->AddBand(TXBandKind::Detail, 4.233);
  ppDetailBand->DynamicHeight = true;

  ppFooterBand = ppReport->AddBand(TXBandKind::PageFooter, 7.408);
  ppLine3 = ppFooterBand->Add<TXLine>(QString(), QRectF(0, 0.6, width, 0));
  pplblData = ppFooterBand->Add<TXLabel>(QStringLiteral("lblData"), QRectF(0, 1.8, 20, 4.2));
  pplblData->Caption = QStringLiteral("Stampa del");
  ppData = ppFooterBand->Add<TXSystemVariable>(QStringLiteral("Data"), QRectF(20, 1.8, 28, 4.2));
  ppData->VarType = TXSystemVarKind::PrintDate;
  ppRagSocDitta = ppFooterBand->Add<TXLabel>(QStringLiteral("RagSocDitta"), QRectF(50, 1.8, width - 100, 4.2));
  ppRagSocDitta->Caption = QStringLiteral("Ragione sociale ditta");
  ppRagSocDitta->Alignment = Qt::AlignHCenter | Qt::AlignTop;
  pplblPagina = ppFooterBand->Add<TXLabel>(QStringLiteral("lblPagina"), QRectF(width - 35, 1.8, 17, 4.2));
  pplblPagina->Caption = QStringLiteral("Pagina:");
  ppPagina = ppFooterBand->Add<TXSystemVariable>(QStringLiteral("Pagina"), QRectF(width - 18, 1.8, 18, 4.2));
  ppPagina->VarType = TXSystemVarKind::PageNumber;
  ppPagina->Alignment = Qt::AlignRight | Qt::AlignTop;
  // The casts give the list one element type; labels and system variables mixed would not compile
  // here.
  for (TXCustomText* t : {static_cast<TXCustomText*>(pplblData), static_cast<TXCustomText*>(ppData),
                          static_cast<TXCustomText*>(ppRagSocDitta), static_cast<TXCustomText*>(pplblPagina),
                          static_cast<TXCustomText*>(ppPagina)})
    t->Font = Arial(8, true);

  qMain = new TXQuery(this);
  qMain->setObjectName(QStringLiteral("qMain"));
  qMain->SetDatabaseName(QStringLiteral("GlobalDatabase"));
  qMain->SetEsegui(false);
  qMain->SetUsaDizionario(true);
  dsMain = new TXDataSource(qMain);
  ppDBPipeline = new TXDBPipeline(this);
  ppDBPipeline->setObjectName(QStringLiteral("ppDBPipeline"));
  ppDBPipeline->UserName = QStringLiteral("DBPipeline");
  ppDBPipeline->DataSource = dsMain;
  ppReport->DataPipeline = ppDBPipeline;

  StampaSu = new TXStampaSu(this);
  StampaSu->setObjectName(QStringLiteral("StampaSu"));
  StampaSu->Report = ppReport;
  // Must stay after the report is made, since it copies ppReport into XReport.
  XRptModuleCreate();
}

// This body runs before the base destructors, so the data source goes while the module's base part
// still exists.
TfReportB::~TfReportB() { delete dsMain; }

void TfReportB::XRptModuleCreate() {
  XReport = ppReport;
  // Makes the first EseguiStampa call InitReport.
  Inizializzato = false;
  NomeDocumento.clear();
}

// Replaces characters one for one, so the length stays the same: "Offerta 12/A: bozza" becomes
// "Offerta 12-A- bozza". Control characters below 32 are replaced too.
QString TfReportB::NomeDocumentoValido(const QString& Testo) {
  static const QString vietati = QStringLiteral("\"*/:<>?\\|");
  QString r = Testo;
  for (QChar& c : r)
    if (c.unicode() < 32 || vietati.contains(c)) c = QLatin1Char('-');
  return r;
}

void TfReportB::InitReport(TXReport* FReport) {
  if (FReport) {
    XReport = FReport;
    // StampaSu has its own report pointer and must follow XReport, or the names would be set on
    // one report and another one printed.
    StampaSu->Report = FReport;
  }
  // Found by user name, so a report bound from elsewhere is filled too. A missing object, or one
  // that is not a label, is skipped.
  if (auto* ragSoc = qobject_cast<TXLabel*>(XReport->FindUserObject(QStringLiteral("RagSocDitta"))))
    ragSoc->Caption = ReportSession().RagioneSocialeDitta ? ReportSession().RagioneSocialeDitta() : QString();
  // The document takes the title's text. Without a title label it takes the class name less its
  // first two letters, in capitals: "TfReportB" gives "REPORTB".
  if (auto* titolo = qobject_cast<TXLabel*>(XReport->FindUserObject(QStringLiteral("Titolo"))))
    XReport->PrinterSetup.DocumentName = NomeDocumentoValido(titolo->Caption);
  else
    XReport->PrinterSetup.DocumentName = ClassName().mid(2).toUpper();
  // Runs after the names are set, so a derived module can still change them.
  DopoInitReport();
  Inizializzato = true;
}

void TfReportB::EseguiStampa(bool Anteprima, bool AnteprimaDEF) {
  if (!Inizializzato) InitReport(nullptr);
  const int printer = Printers().CurrentIndex();
  // Puts the current printer back on every way out, an exception included, because
  // ImpostaStampante or the print may select another one.
  struct RestorePrinter {
    int index;
    ~RestorePrinter() {
      if (Printers().CurrentIndex() != index) Printers().SetCurrentIndex(index);
    }
  } restore{printer};
  // Takes the flag by reference: a derived module can change AnteprimaDEF for the call to Esegui
  // below.
  ImpostaStampante(AnteprimaDEF);
  // Takes precedence over the name from InitReport, and is not cleared here, so it holds for later
  // prints too.
  if (!NomeDocumento.isEmpty()) XReport->PrinterSetup.DocumentName = NomeDocumento;
  StampaSu->Esegui(Anteprima, AnteprimaDEF);
}

bool TfReportB::IsXDBText(const QObject* Sender) const { return qobject_cast<const TXDBText*>(Sender) != nullptr; }

bool TfReportB::CheckOggetto(const QObject* Oggetto, const TXReport* Report) const {
  if (!Oggetto) return false;
  const TXReport* report = Report ? Report : ppReport;
  if (auto* band = qobject_cast<const TXBand*>(Oggetto)) {
    // Bands are compared by address, so a band with the same content in another report does not
    // count.
    const auto& bands = report->Bands();
    return std::find(bands.begin(), bands.end(), band) != bands.end();
  }
  auto* component = qobject_cast<const TXReportComponent*>(Oggetto);
  for (QObject* o = Oggetto->parent(); o; o = o->parent())
    if (auto* owner = qobject_cast<TXReport*>(o))
      return component && owner->FindUserObject(component->UserName) != nullptr;
  return false;
}

bool TfReportB::ScegliIndirizziEMail(QString& Indirizzi) {
  const TXSceltaIndirizziEMail& scelta = SceltaIndirizziEMail();
  if (!scelta) return false;
  // The dialog works on a copy, so whatever it wrote before a cancel never reaches the caller's
  // text.
  QString scelti = Indirizzi;
  if (!scelta(this, scelti)) return false;
  Indirizzi = scelti;
  return true;
}
