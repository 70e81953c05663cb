/*
 * Builds the agents' form as three tab pages and keeps its labels, searches and locks in step with
 * the data. The constructor creates the data module first, binds the main record to DSMain and the
 * causal and group rows to two sources of the view's own, then hangs its handlers on the module
 * and on DSMain. From there control runs by events: a data change refreshes the descriptions, a
 * state change locks or unlocks the rows and swaps the search and print set-up, and a delete click
 * goes to the module.
 */
#include "agents/views/XzqvAgentiViewAgenti.h"

#include "agents/views/RecordRows.h"
#include "agents/views/XzqvAgentiDMAgentiVista.h"
#include "agents/views/XzqvAgentiViewClienti.h"
#include "agents/views/XzqvAgentiViewPAgenti.h"
#include "agents/views/XzqvAgentiViste.h"
#include "framework/controls/KCtrlsRules.h"
#include "framework/controls/KDBEdit.h"
#include "framework/controls/KDBFieldControls.h"
#include "framework/controls/KDBGriglia.h"
#include "framework/controls/kDBNav.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/MdiMainBase.h"
#include "framework/data/XDataSet.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFieldReads.h"
#include "framework/data/XFields.h"
#include "framework/data/XTable.h"

#include <QGridLayout>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The box carries its own caption, so it spans the two columns that RigaLista fills with a label
// and a combo.
TKDBCheckBox* RigaSpunta(QWidget* parent, QGridLayout* g, int row, int col, const QString& caption,
                         const QString& campo, TDataSource* ds) {
  TKDBCheckBox* c = SpuntaCampo(parent, caption, campo, ds);
  g->addWidget(c, row, col, 1, 2);
  return c;
}

// The combo's entries come from the dictionary of t for campo, so t has to be the table that ds
// shows.
TKComboBox* RigaLista(QWidget* parent, QGridLayout* g, int row, int col, const QString& caption, TXTable* t,
                      const QString& campo, TDataSource* ds) {
  TKComboBox* c = ListaDizionario(parent, t, campo, ds);
  g->addWidget(new QLabel(caption, parent), row, col);
  g->addWidget(c, row, col + 1);
  return c;
}

}  // namespace

TFXzqvAgentiViewAgenti::TFXzqvAgentiViewAgenti(QWidget* owner) : TFDBChild(owner) {
  setWindowTitle(QStringLiteral("Agenti"));
  DM = new TXzqvAgentiDMAgentiVista(this);
  DSMain()->SetDataSet(DM->tMain());
  // Both sources are created without a parent: the view owns them and deletes them in its
  // destructor.
  dsDettaglio = new TXDataSource(DM->tDettaglio());
  dsGruppo = new TXDataSource(DM->GruppoAgentiCDS());
  AltriDataSource = {dsDettaglio, dsGruppo};
  auto* layout = new QVBoxLayout(this);
  Navigatore = ::CreaNavigatore(this, DSMain(), QStringLiteral("Navigatore"));
  layout->addWidget(Navigatore);
  GestioneAgentiPageControl = new QTabWidget(this);
  GestioneAgentiPageControl->setObjectName(QStringLiteral("GestioneAgentiPageControl"));
  layout->addWidget(GestioneAgentiPageControl, 1);
  TXTable* t = DM->tMain();

  auto* dati = new QWidget;
  dati->setObjectName(QStringLiteral("tsDati"));
  auto* g = new QGridLayout(dati);
  IdAgente = RigaEdit(dati, g, 0, 0, QStringLiteral("Codice agente"), QStringLiteral("IdAgente"), DSMain(), 50);
  _dsAgente = new QLabel(dati);
  _dsAgente->setObjectName(QStringLiteral("_dsAgente"));
  g->addWidget(_dsAgente, 0, 2, 1, 2);
  IdAutomezzo =
      RigaEdit(dati, g, 1, 0, QStringLiteral("Codice automezzo"), QStringLiteral("IdAutomezzo"), DSMain(), 50);
  IdListaArticoli =
      RigaEdit(dati, g, 2, 0, QStringLiteral("Lista articoli"), QStringLiteral("IdListaArticoli"), DSMain(), 50);
  UT_IdListino = RigaEdit(dati, g, 3, 0, QStringLiteral("Codice listino Clienti Nuovi"), QStringLiteral("UT_IdListino"),
                          DSMain(), 50);
  UT_IdLingua = RigaEdit(dati, g, 4, 0, QStringLiteral("Codice Lingua"), QStringLiteral("UT_IdLingua"), DSMain(), 50);
  IdCausaleRegInc = RigaEdit(dati, g, 5, 0, QStringLiteral("Causale registrazione incassi"),
                             QStringLiteral("IdCausaleRegInc"), DSMain(), 50);
  IdContoIncassi =
      RigaEdit(dati, g, 6, 0, QStringLiteral("Conto incassi"), QStringLiteral("IdContoIncassi"), DSMain(), 90);
  UT_IdTesto = RigaEdit(dati, g, 7, 0, QStringLiteral("Testo Corpo Email"), QStringLiteral("UT_IdTesto"), DSMain(), 90);
  // Each code's description beside its editor.
  const struct {
    // Address of the member pointer: the loop creates each label and stores it through this, so
    // AggiornaDescrizioni can reach it later.
    QLabel** etichetta;
    const char* nome;
    int riga;
  } descrizioni[] = {{&_dsAutomezzo, "_dsAutomezzo", 1},
                     {&_dsListeArticoli, "_dsListeArticoli", 2},
                     {&_DsListino, "_DsListino", 3},
                     {&_DsLingua, "_DsLingua", 4},
                     {&_dsCaualeRegistrazioneIncassi, "_dsCaualeRegistrazioneIncassi", 5},
                     {&_dsContoIncassi, "_dsContoIncassi", 6},
                     {&_DsTestoInvio, "_DsTestoInvio", 7}};
  // Runs parallel to descrizioni: index 2, for example, pairs UT_IdListino with _DsListino on row
  // 3. An entry added or moved in one array needs the same change in the other, because the loop
  // walks both with one counter and checks no length.
  const TKDBEdit* editori[] = {IdAutomezzo,     IdListaArticoli, UT_IdListino, UT_IdLingua,
                               IdCausaleRegInc, IdContoIncassi,  UT_IdTesto};
  int i = 0;
  for (const auto& d : descrizioni) {
    QLabel* etichetta = *d.etichetta = new QLabel(dati);
    etichetta->setObjectName(QLatin1String(d.nome));
    g->addWidget(etichetta, d.riga, 2, 1, 2);
    // The description follows the code as the user types it.
    const TKDBEdit* editore = editori[i++];
    // textEdited fires for typing but not for setText, so codes loaded from the record are left to
    // AggiornaDescrizioni. The editor's object name stands where that method passes the field
    // name, so the two names have to agree.
    connect(editore, &QLineEdit::textEdited, etichetta, [this, etichetta, editore](const QString& testo) {
      try {
        etichetta->setText(DM->DsCodice(editore->objectName(), testo));
      } catch (const std::exception&) {
        // A failed lookup blanks the label, since the old description would belong to another
        // code. The exception must not leave the slot, because Qt does not support that.
        etichetta->clear();
      }
    });
  }
  // Counts the rows of the right-hand block: the ten check boxes take 0 to 9, the three lists 10
  // to 12, and r ends at 13, the empty row that gets the stretch and keeps the fields at the top.
  int r = 0;
  const char* spunte[][2] = {{"Consenti variazione prezzi", "FlVariaPrezzi"},
                             {"Consenti variazione pagamento", "FlVariaPagamento"},
                             {"Consenti variazione tipo documento", "FlVariaTipoDocumento"},
                             {"Esporta tutti i clienti", "FlTuttiIClienti"},
                             {"Consenti inserimento nuovi clienti", "FlNuoviClienti"},
                             {"Invio Email Ordine", "UT_FlInvioEmailORC"},
                             {"Invio Email DDT", "UT_FlInvioEmailDDT"},
                             {"Richiesta Salva su File il documento", "UT_FlSalvaFile"},
                             {"Abilita richiesta automezzo", "UT_FlAutomezzo"},
                             {"Obsoleto", "FlUtilizzo"}};
  for (const auto& s : spunte) RigaSpunta(dati, g, r++, 4, QString::fromUtf8(s[0]), QLatin1String(s[1]), DSMain());
  RigaLista(dati, g, r++, 4, QStringLiteral("Consenti variazione sconti"), t, QStringLiteral("FlVariaSconti"),
            DSMain());
  RigaLista(dati, g, r++, 4, QStringLiteral("Blocco Scaduto Documenti"), t, QStringLiteral("UT_FlBloccoScaduto"),
            DSMain());
  RigaLista(dati, g, r++, 4, QStringLiteral("Gestione Scadenziario/Incassi"), t, QStringLiteral("UT_FlScadenzeIncassi"),
            DSMain());
  g->setRowStretch(r, 1);
  GestioneAgentiPageControl->addTab(dati, QStringLiteral("Dati"));

  auto* documenti = new QWidget;
  documenti->setObjectName(QStringLiteral("tsDocumenti"));
  auto* dv = new QVBoxLayout(documenti);
  auto* top = new QGridLayout;
  dv->addLayout(top);
  FlDocAbituale = RigaLista(documenti, top, 0, 0, QStringLiteral("Documento abituale"), t,
                            QStringLiteral("FlDocAbituale"), DSMain());
  IdCausale = RigaEdit(documenti, top, 1, 0, QStringLiteral("Causale documento abituale"), QStringLiteral("IdCausale"),
                       DSMain(), 50);
  _dsDocumentoAbituale = new QLabel(documenti);
  _dsDocumentoAbituale->setObjectName(QStringLiteral("_dsDocumentoAbituale"));
  top->addWidget(_dsDocumentoAbituale, 1, 2);
  FlControlloGiacenza = RigaLista(documenti, top, 2, 0, QStringLiteral("Tipo controllo giacenza"), t,
                                  QStringLiteral("FlControlloGiacenza"), DSMain());
  FlTipoGestione =
      RigaLista(documenti, top, 3, 0, QStringLiteral("Tipo gestione"), t, QStringLiteral("FlTipoGestione"), DSMain());
  grDettaglio = new TKDBGriglia(documenti);
  grDettaglio->setObjectName(QStringLiteral("grDettaglio"));
  grDettaglio->SetDataSource(dsDettaglio);
  dv->addWidget(grDettaglio, 1);
  DettaglioDBNav = ::CreaNavigatore(documenti, dsDettaglio, QStringLiteral("DettaglioDBNav"));
  dv->addWidget(DettaglioDBNav);
  pDettaglio = new QWidget(documenti);
  pDettaglio->setObjectName(QStringLiteral("pDettaglio"));
  auto* pd = new QGridLayout(pDettaglio);
  // Has to come before RigaLista below, which builds the document-kind list from this table's
  // dictionary.
  DM->tDettaglio()->InizializzaDizionario();
  FlTipoDocumento = RigaLista(pDettaglio, pd, 0, 0, QStringLiteral("Tipo documento"), DM->tDettaglio(),
                              QStringLiteral("FlTipoDocumento"), dsDettaglio);
  IdCausaleDettaglio =
      RigaEdit(pDettaglio, pd, 1, 0, QStringLiteral("Causale"), QStringLiteral("IdCausale"), dsDettaglio, 50);
  RigaSpunta(pDettaglio, pd, 2, 0, QStringLiteral("Causale Secondaria"), QStringLiteral("UT_FlAlternativa"),
             dsDettaglio);
  RigaSpunta(pDettaglio, pd, 3, 0, QStringLiteral("Obsoleto"), QStringLiteral("FlUtilizzo"), dsDettaglio);
  dv->addWidget(pDettaglio);
  GestioneAgentiPageControl->addTab(documenti, QStringLiteral("Documenti"));

  auto* gruppo = new QWidget;
  gruppo->setObjectName(QStringLiteral("tsGruppoAgenti"));
  auto* gv = new QVBoxLayout(gruppo);
  grGruppo = new TKDBGriglia(gruppo);
  grGruppo->setObjectName(QStringLiteral("grGruppo"));
  grGruppo->SetDataSource(dsGruppo);
  gv->addWidget(grGruppo, 1);
  GruppoAgentiDBNav = ::CreaNavigatore(gruppo, dsGruppo, QStringLiteral("GruppoAgentiDBNav"));
  gv->addWidget(GruppoAgentiDBNav);
  pGruppoAgenti = new QWidget(gruppo);
  pGruppoAgenti->setObjectName(QStringLiteral("pGruppoAgenti"));
  auto* pg = new QGridLayout(pGruppoAgenti);
  IdAgenteCollegato = RigaEdit(pGruppoAgenti, pg, 0, 0, QStringLiteral("Codice Agente Collegato:"),
                               QStringLiteral("IdAgente"), dsGruppo, 50);
  gv->addWidget(pGruppoAgenti);
  GestioneAgentiPageControl->addTab(gruppo, QStringLiteral("Gruppo Agenti"));

  // This handler and the next ignore the int they are given and read the current field instead.
  DM->OnRicercaCausale = [this](int) { ImpostaRicercaCausale(); };
  DM->OnRicercaCausaleDettaglio = [this](int) { ImpostaRicercaCausaleDettaglio(); };
  OnXCambioStato = [this](bool&) { StatoCambiato(); };
  // Which field changed is ignored: all the descriptions are looked up again, so a new record and
  // an edit of one code take the same path.
  DSMain()->OnDataChange = [this](TDataSource*, TXField*) { AggiornaDescrizioni(); };
  // Deleting goes through the module: the agent with its causals and group rows.
  DSMain()->OnNavClick = [this](QObject*, int button) {
    if (button != nbDelete) return;
    if (MostraMessaggio(QStringLiteral("Eliminare il record corrente?"), mtConfirmation, {mbYes, mbNo}, 1) == mrYes)
      DM->Elimina();
    // Thrown after Yes and No alike. Leaving by exception keeps the navigator from going on to its
    // own delete, which after a Yes would come on top of the module's.
    throw EAbort();
  };
  spDimW->setGeometry(0, 0, 760, 560);
}

TFXzqvAgentiViewAgenti::~TFXzqvAgentiViewAgenti() {
  // Silenced first: a data change during the teardown would make AggiornaDescrizioni write to
  // labels already destroyed with the pages.
  DSMain()->OnDataChange = nullptr;
  delete Navigatore;
  delete GestioneAgentiPageControl;
  Navigatore = nullptr;
  GestioneAgentiPageControl = nullptr;
  // The sources go only after the navigator, grids and editors bound to them.
  delete dsDettaglio;
  delete dsGruppo;
  // DSMain comes from the base class and outlives this body, so it has to let go of the module's
  // table here.
  DSMain()->SetDataSet(nullptr);
}

void TFXzqvAgentiViewAgenti::FormCreate() {
  TFDBChild::FormCreate();
  GestioneAgentiPageControl->setCurrentIndex(0);
  // Copied after the base FormCreate, so that a setting made there reaches the causal rows too.
  dsDettaglio->AutoEdit = DSMain()->AutoEdit;
  PrimoControllo = IdAgente;
}

// Points the causal editor's search at the archive that fits the usual document kind.
// RicercaCausale fills both strings; when it returns false the editor keeps the search it had.
void TFXzqvAgentiViewAgenti::ImpostaRicercaCausale() {
  QString descrittore, manutenzione;
  if (!TXzqvAgentiDMAgentiVista::RicercaCausale(InteroCampoSeAperto(DM->tMain(), QStringLiteral("FlDocAbituale"), -1),
                                                false, descrittore, manutenzione))
    return;
  IdCausale->Ricerca().Descrittore = descrittore;
  IdCausale->Ricerca().Tipo = trLookUp;
  IdCausale->ManutenzioneS = manutenzione;
}

// Same steps for the current causal row: it reads FlTipoDocumento and passes true where the
// agent's version passes false.
void TFXzqvAgentiViewAgenti::ImpostaRicercaCausaleDettaglio() {
  QString descrittore, manutenzione;
  if (!TXzqvAgentiDMAgentiVista::RicercaCausale(
          InteroCampoSeAperto(DM->tDettaglio(), QStringLiteral("FlTipoDocumento")), true, descrittore, manutenzione))
    return;
  IdCausaleDettaglio->Ricerca().Descrittore = descrittore;
  IdCausaleDettaglio->Ricerca().Tipo = trLookUp;
  IdCausaleDettaglio->ManutenzioneS = manutenzione;
}

void TFXzqvAgentiViewAgenti::StatoCambiato() {
  const TDataSetState s = DSMain()->State();
  // Edit and insert count as modifying; any other state, a closed table included, locks the panels
  // and takes the browsing branch below.
  const bool modifica = s == dsEdit || s == dsInsert;
  pDettaglio->setEnabled(modifica);
  pGruppoAgenti->setEnabled(modifica);
  GruppoAgentiDBNav->setEnabled(modifica);
  // Not tied to modifica like the group navigator: while browsing, the causals are held by the
  // read-only flag set below.
  DettaglioDBNav->setEnabled(true);
  // The causals are read-only while the agent is browsed: closed, switched and reopened on the same agent.
  TXTable* d = DM->tDettaglio();
  // True only when the flag differs from what the state asks for. From browse to edit, ReadOnly is
  // true and !modifica false, so the table is switched; from edit to insert both are false and the
  // rows are not reopened needlessly.
  if (d->ReadOnly() != !modifica) {
    const bool aperta = d->Active();
    if (aperta) d->Close();
    d->SetReadOnly(!modifica);
    if (aperta) d->Open();
  }
  // One editor serves two searches, so each branch sets both descriptor and type; setting only one
  // would leave the other from the previous state.
  if (modifica) {
    IdAgente->Ricerca().Descrittore = QStringLiteral("Agenti");
    IdAgente->Ricerca().Tipo = trLookUp;
    // No print starts while an agent is edited.
    SetOnXStampa(nullptr);
  } else {
    IdAgente->Ricerca().Descrittore = QStringLiteral("FVAgenti");
    IdAgente->Ricerca().Tipo = trPosizione;
    SetOnXStampa([this](bool anteprima) { XFormXStampa(anteprima); });
  }
}

void TFXzqvAgentiViewAgenti::XFormXStampa(bool Anteprima) {
  const QString scelta = Anteprima ? QStringLiteral("_XZQVAGENTI0105D_A") : QStringLiteral("_XZQVAGENTI0105D_S");
  // The print runner is a replaceable function; while none is installed the request does nothing.
  if (EseguiSceltaStampaAgenti()) EseguiSceltaStampaAgenti()(MainWindowBase(), QStringLiteral("XZQV"), scelta);
}

void TFXzqvAgentiViewAgenti::AggiornaDescrizioni() {
  TXTable* t = DM->tMain();
  if (!t->Active()) return;
  // One guard covers the whole refresh: a lookup that throws ends it quietly, and labels not yet
  // reached keep their text.
  try {
    _dsAgente->setText(DM->DsAgente(t->FieldByName(QStringLiteral("IdAgente"))->AsString()));
    const auto codice = [&](QLabel* etichetta, const char* campo) {
      // FindField gives null for a field the table lacks, and the label is then emptied. A field
      // that exists but is null goes on as an empty QVariant.
      const TXField* f = t->FindField(QLatin1String(campo));
      etichetta->setText(f ? DM->DsCodice(QLatin1String(campo), f->IsNull() ? QVariant() : f->AsVariant()) : QString());
    };
    codice(_dsAutomezzo, "IdAutomezzo");
    codice(_dsListeArticoli, "IdListaArticoli");
    codice(_DsListino, "UT_IdListino");
    codice(_DsLingua, "UT_IdLingua");
    codice(_dsCaualeRegistrazioneIncassi, "IdCausaleRegInc");
    codice(_dsContoIncassi, "IdContoIncassi");
    codice(_DsTestoInvio, "UT_IdTesto");
    const TXField* tipo = t->FieldByName(QStringLiteral("FlDocAbituale"));
    // A null kind is passed as -1, so it cannot be mistaken for kind 0.
    _dsDocumentoAbituale->setText(DM->DsCausale(tipo->IsNull() ? -1 : tipo->AsInteger(),
                                                t->FieldByName(QStringLiteral("IdCausale"))->AsString(), false));
  } catch (const std::exception&) {
  }
}

// The class name is the key of each registration. The lambdas put off construction, so no form is
// built here.
void RegistraVisteAgentiVista() {
  RegistraVistaAgentiDBSeManca(QStringLiteral("TFXzqvAgentiViewAgenti"),
                               [] { return XCreaVista<TFXzqvAgentiViewAgenti>(); });
  RegistraVistaAgentiDBSeManca(QStringLiteral("TFXzqvAgentiViewPAgenti"),
                               [] { return XCreaVista<TFXzqvAgentiViewPAgenti>(); });
}
