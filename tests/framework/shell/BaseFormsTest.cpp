/*
 * Tests forms that take property values from an XML file when they are created, and the registries
 * that decide which class a frame, dialog or factory object is built from. For the forms, a
 * fixture points the session's custom folder at a temporary directory, a test writes XML into its
 * FORMS subfolder, and the form made afterwards is compared with what its constructor had set. For
 * the registries, a class is requested by name before and after registrations under that name. The
 * custom folder, message presenter, extension builder and registries are process-wide, so they are
 * reset when a test ends; the XML has to be on disk before the form is created.
 */
#include "framework/data/XErrors.h"
#include "framework/shell/BaseForms.h"
#include "framework/shell/ClassRegistry.h"
#include "framework/shell/FormCustomization.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/SessionInputs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A form as a view would write it: its controls are made in its constructor.
class TFMProva : public TXForm {
  Q_OBJECT
  Q_PROPERTY(int Livello READ Livello WRITE SetLivello)
  Q_PROPERTY(double Soglia READ Soglia WRITE SetSoglia)
  Q_PROPERTY(Qt::Alignment Allineamento READ Allineamento WRITE SetAllineamento)
 public:
  // The sizes, positions and captions set here are the baseline that the tests compare against:
  // width 400, edCodice at (10, 10), lbNote at (5, 60). Object names are what the XML elements and
  // findChild match, so a control without one could not be addressed. chAttivo sits inside pnDati,
  // which the refused attempt to move pnDati into it relies on.
  explicit TFMProva(QWidget* owner = nullptr) : TXForm(owner) {
    resize(400, 300);
    pnDati = new QGroupBox("Dati", this);
    pnDati->setObjectName("pnDati");
    pnDati->setGeometry(0, 100, 300, 150);
    edCodice = new QLineEdit(this);
    edCodice->setObjectName("edCodice");
    edCodice->setGeometry(10, 10, 100, 20);
    edDescrizione = new QLineEdit(this);
    edDescrizione->setObjectName("edDescrizione");
    chAttivo = new QCheckBox("Attivo", pnDati);
    chAttivo->setObjectName("chAttivo");
    lbNote = new QLabel("Note", this);
    lbNote->setObjectName("lbNote");
    lbNote->move(5, 60);
    btOk = new QPushButton("&Esegui", this);
    btOk->setObjectName("btOk");
  }
  int Livello() const { return livello_; }
  void SetLivello(int v) { livello_ = v; }
  double Soglia() const { return soglia_; }
  void SetSoglia(double v) { soglia_ = v; }
  Qt::Alignment Allineamento() const { return align_; }
  void SetAllineamento(Qt::Alignment a) { align_ = a; }

  // Owned by their Qt parents and deleted with the form; the pointers are public so that tests can
  // read the controls directly.
  QGroupBox* pnDati;
  QLineEdit* edCodice;
  QLineEdit* edDescrizione;
  QCheckBox* chAttivo;
  QLabel* lbNote;
  QPushButton* btOk;

 private:
  int livello_ = 0;
  double soglia_ = 0;
  Qt::Alignment align_ = Qt::AlignLeft;
};

class FormCustomizationTest : public ::testing::Test {
 protected:
  // QFile::open does not create folders, so FORMS must exist before a test writes into it.
  void SetUp() override {
    QDir().mkpath(dir_.filePath("Custom/FORMS"));
    SessionInputs().CustomFolder = dir_.filePath("Custom") + "/";
  }
  // The temporary folder goes away with the fixture, so the global path to it is cleared and later
  // forms find no customisation there.
  void TearDown() override { SessionInputs().CustomFolder.clear(); }
  // The QFile closes when this helper returns, so the XML is completely written before a form is
  // created. A failed ASSERT leaves only the helper, not the calling test.
  void WriteCustomization(const QString& fileName, const QByteArray& xml) {
    QFile f(dir_.filePath("Custom/FORMS/" + fileName));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(xml);
  }
  QTemporaryDir dir_;
};

// The spellings differ on purpose from the class and object names: file tfmprova.XML for TFMProva,
// element fmprova for FMProva. The expectations hold only if both are matched without regard to
// case, also on a file system that distinguishes it. Unknown elements and properties are mixed in
// to show that they do not stop the rest.
TEST_F(FormCustomizationTest, TheFormTakesItsFileAtCreation) {
  WriteCustomization("tfmprova.XML", R"(<?xml version="1.0" encoding="UTF-8"?>
<Personalizzazione Caption="ignored: the document element itself">
  <fmprova Caption="Articoli personalizzati" Width="640" Livello="7" Soglia="2,5" XEstensione.Posizione="1"
           XFileStore.ClasseDocumento="ART" Allineamento="AlignRight|AlignTop">
    <edCodice Left="40" Top="abc" Font.Size="14" Font.Style="[fsBold,fsItalic]" Hint="Codice|Codice articolo"
              MaxLength="8" ReadOnly="True"/>
    <Sconosciuto Left="1" Caption="x"/>
    <lbNote Parent="pnDati" Caption="Annotazioni" Visible="False"/>
    <chAttivo Checked="True" Enabled="no" Font.Size="-3"/>
    <btOk Color="clRed" Font.Color="$000000FF" Tag="12" Inesistente="1" Font.Colore="clRed"/>
  </fmprova>
</Personalizzazione>)");
  std::unique_ptr<TFMProva> form(XCreaForm<TFMProva>());
  // The object name is the class name without its leading T: TFMProva gives FMProva.
  EXPECT_EQ(form->objectName(), "FMProva");
  // The form's own properties, and dotted ones through its settings objects.
  EXPECT_EQ(form->windowTitle(), "Articoli personalizzati");
  EXPECT_EQ(form->width(), 640);
  EXPECT_EQ(form->Livello(), 7);
  // "2,5" is written with a decimal comma; "1.25" with a point is accepted too, in
  // PropertyPathsOneByOne.
  EXPECT_DOUBLE_EQ(form->Soglia(), 2.5);
  EXPECT_EQ(form->XEstensione()->Posizione(), 1);
  EXPECT_EQ(form->XFileStore()->ClasseDocumento(), "ART");
  EXPECT_EQ(form->Allineamento(), Qt::AlignRight | Qt::AlignTop);
  // A component: an invalid integer is ignored, the rest applies.
  EXPECT_EQ(form->edCodice->x(), 40);
  // Top="abc" is refused, so y keeps the constructor's 10 while Left="40" of the same element has
  // moved x.
  EXPECT_EQ(form->edCodice->y(), 10);
  EXPECT_EQ(form->edCodice->font().pointSize(), 14);
  EXPECT_TRUE(form->edCodice->font().bold());
  EXPECT_TRUE(form->edCodice->font().italic());
  // Hint is split at the bar: the part before it becomes the tool tip, the part after it the
  // status tip.
  EXPECT_EQ(form->edCodice->toolTip(), "Codice");
  EXPECT_EQ(form->edCodice->statusTip(), "Codice articolo");
  EXPECT_EQ(form->edCodice->maxLength(), 8);
  EXPECT_TRUE(form->edCodice->isReadOnly());
  // "Parent" moves the label into the group box, where it keeps its place.
  EXPECT_EQ(form->lbNote->parentWidget(), form->pnDati);
  // QWidget::setParent moves a widget to (0, 0) of its new parent, so the position has to be put
  // back after the move for (5, 60) to survive.
  EXPECT_EQ(form->lbNote->pos(), QPoint(5, 60));
  EXPECT_EQ(form->lbNote->text(), "Annotazioni");
  // isHidden is asked because the form is never shown: isVisible would be false for its controls
  // whatever the file said.
  EXPECT_TRUE(form->lbNote->isHidden());
  EXPECT_TRUE(form->chAttivo->isChecked());
  EXPECT_TRUE(form->chAttivo->isEnabled());  // "no" is not a boolean
  // Font.Size="-3" must leave the font alone; a usable point size is above zero.
  EXPECT_GT(form->chAttivo->font().pointSize(), 0);
  EXPECT_EQ(form->btOk->palette().color(QPalette::Window), QColor(Qt::red));
  // The lowest byte is red: $000000FF has blue 00, green 00 and red FF. Read in the order of
  // #RRGGBB it would come out blue.
  EXPECT_EQ(form->btOk->palette().color(QPalette::ButtonText), QColor(Qt::red));  // $00BBGGRR
  // QPushButton declares no Tag property, so the value can only be found as a dynamic property.
  EXPECT_EQ(form->btOk->property("Tag").toInt(), 12);
}

// Sends single target, path and value rows straight to ImpostaProprietaPersonalizzata, without a
// file, and compares its return value with "applied". The rows share one form, so the order
// counts: the checks after the loop see the last accepted value, and also that refused rows
// changed nothing.
TEST_F(FormCustomizationTest, PropertyPathsOneByOne) {
  TFMProva form;
  form.setObjectName("FMProva");
  const struct {
    const char* target;
    const char* path;
    const char* value;
    bool applied;
  } cases[] = {
      {"edCodice", "Width", "250", true},
      {"edCodice", "Width", "-1", false},
      {"edCodice", "Height", "1e3", false},
      {"edCodice", "Text", "ABC", true},
      {"edCodice", "Font.Name", "DejaVu Sans", true},
      {"edCodice", "Font.Style", "[fsGrassetto]", false},
      {"edCodice", "Color", "nessuno", false},
      {"edCodice", "Color", "#102030", true},
      {"edCodice", "Font", "x", false},
      {"edCodice", "Font.", "x", false},
      {"edCodice", "Nessuno.Size", "3", false},
      {"pnDati", "Caption", "Dati principali", true},
      {"edCodice", "Parent", "edCodice", false},  // not into itself
      {"pnDati", "Parent", "chAttivo", false},    // not into one of its own controls
      {"edCodice", "Parent", "Inesistente", false},
      {"FMProva", "Parent", "pnDati", false},  // the form itself stays
      {"edCodice", "TabOrder", "0", true},
      {"edCodice", "TabOrder", "x", false},
      {"FMProva", "Soglia", "1.25", true},
      {"FMProva", "Allineamento", "AlignMiddle", false},
      {"FMProva", "XEstensione.Manuale", "True", true},
      {"FMProva", "XEstensione.Posizione", "due", false},
      {"FMProva", "objectName", "Altro", true},
  };
  for (const auto& c : cases) {
    // findChild searches only below the form, so the form itself has to be picked by name.
    QObject* target =
        QString(c.target) == "FMProva" ? static_cast<QObject*>(&form) : form.findChild<QObject*>(c.target);
    ASSERT_NE(target, nullptr) << c.target;
    EXPECT_EQ(ImpostaProprietaPersonalizzata(target, &form, c.path, c.value), c.applied)
        << c.target << " " << c.path << "=" << c.value;
    // The accepted objectName row really renames the form to "Altro"; the name is put back so that
    // a row added after it still starts from FMProva.
    if (QString(c.target) == "FMProva" && QString(c.path) == "objectName") form.setObjectName("FMProva");
  }
  // 250 comes from the first row; the later "-1" and "1e3" were refused, and a negative width did
  // not get through to the control.
  EXPECT_EQ(form.edCodice->width(), 250);
  EXPECT_EQ(form.edCodice->text(), "ABC");
  EXPECT_EQ(form.pnDati->title(), "Dati principali");
  EXPECT_EQ(form.edCodice->parentWidget(), &form);
  EXPECT_DOUBLE_EQ(form.Soglia(), 1.25);
  EXPECT_TRUE(form.XEstensione()->Manuale());
  // The only row for Posizione was "due", which is no integer, so the value is still the one from
  // before.
  EXPECT_EQ(form.XEstensione()->Posizione(), -1);
  // On a line edit Color lands in the Base role, its text background, whereas on the button of the
  // first test it lands in Window.
  EXPECT_EQ(form.edCodice->palette().color(QPalette::Base), QColor(0x10, 0x20, 0x30));
}

TEST_F(FormCustomizationTest, NoFileOrABrokenFileLeavesTheFormAsDesigned) {
  {
    // This form is made before any file is written, which covers the case without customisation.
    std::unique_ptr<TFMProva> form(XCreaForm<TFMProva>());
    EXPECT_EQ(form->edCodice->x(), 10);
  }
  // edCodice is never closed, so the XML is malformed. Width="640" stands before the error: a
  // reader that applied values while parsing would already have widened the form.
  WriteCustomization("TFMProva.xml", "<Personalizzazione><FMProva Width=\"640\"><edCodice Left=\"40\"></FMProva>");
  auto recorder = std::make_shared<TRecordingMessagePresenter>();
  ScopedMessagePresenter scoped(recorder);
  std::unique_ptr<TFMProva> form(XCreaForm<TFMProva>());
  EXPECT_EQ(form->width(), 400);  // nothing of a broken file applies
  EXPECT_EQ(form->edCodice->x(), 10);
  ASSERT_EQ(recorder->Shown().size(), 1u);
  EXPECT_TRUE(recorder->Shown()[0].text.startsWith("Il file di personalizzazione"))
      << recorder->Shown()[0].text.toStdString();
}

// The XML is well formed and its FMProva element comes first, so the depth alone causes the
// refusal: 50000 nested elements against a limit of 100. The width staying at 400 shows that the
// whole file is dropped, not just the deep part.
TEST_F(FormCustomizationTest, ADeeplyNestedFileIsRefused) {
  QByteArray deep = "<Personalizzazione><FMProva Width=\"640\"/>";
  for (int i = 0; i < 50000; ++i) deep += "<a>";
  for (int i = 0; i < 50000; ++i) deep += "</a>";
  deep += "</Personalizzazione>";
  WriteCustomization("TFMProva.xml", deep);
  auto recorder = std::make_shared<TRecordingMessagePresenter>();
  ScopedMessagePresenter scoped(recorder);
  std::unique_ptr<TFMProva> form(XCreaForm<TFMProva>());
  EXPECT_EQ(form->width(), 400);
  ASSERT_EQ(recorder->Shown().size(), 1u);
  EXPECT_TRUE(recorder->Shown()[0].text.contains("annidati oltre 100 livelli"))
      << recorder->Shown()[0].text.toStdString();
}

// Here the document element is called P and the customisation still applies, so its name does not
// matter. The handler is assigned after construction, which works because it runs from show() or
// AfterConstruction(), whichever comes first; the second one must not run it again.
TEST_F(FormCustomizationTest, OnXCreateRunsOnceWithPaintingSuspended) {
  WriteCustomization("TFMProva.xml", "<P><FMProva Livello=\"3\"/></P>");
  TFMProva form;
  int calls = 0;
  bool updatesDuring = true;
  int livelloSeen = -1;
  form.OnXCreate = [&] {
    ++calls;
    updatesDuring = form.updatesEnabled();
    livelloSeen = form.Livello();  // the customisation came first
  };
  form.show();  // a form shown without XCreaForm still runs it
  form.AfterConstruction();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(updatesDuring);
  EXPECT_EQ(livelloSeen, 3);
  EXPECT_TRUE(form.updatesEnabled());

  // Painting has to be switched on again on the exception path too, otherwise the form would stay
  // frozen for a caller that catches the error.
  TFMProva failing;
  failing.OnXCreate = [] { throw XException("errore"); };
  EXPECT_THROW(failing.AfterConstruction(), XException);
  EXPECT_TRUE(failing.updatesEnabled());
}

TEST(BaseForms, PrintHandlerRefreshesTheMainWindowAndFilesOffered) {
  TXForm form;
  int activations = 0;
  form.OnActivate = [&] { ++activations; };
  bool preview = false;
  form.SetOnXStampa([&](bool anteprima) { preview = anteprima; });
  // Assigning a print handler calls OnActivate once by itself; nothing else in this test activates
  // the form.
  EXPECT_EQ(activations, 1);
  form.OnXStampa()(true);
  EXPECT_TRUE(preview);
  // Attachments are not offered with neither value set, and are offered once both the document
  // class and the key composition are.
  EXPECT_FALSE(form.XFileStore()->OffreAllegati());
  form.XFileStore()->SetClasseDocumento("ART");
  form.XFileStore()->SetComposizioneChiave("IdArticolo");
  EXPECT_TRUE(form.XFileStore()->OffreAllegati());

  // The extended-data builder runs unless the form builds its page itself.
  int built = 0;
  // The builder is static and captures the local counter by reference, so it has to be removed
  // before this test returns. The first InitDatiEstensione counts 1; the second, after
  // SetManuale(true), must not count.
  TXForm::SetEstensioneBuilder([&](TXForm&, TXDataSource*, TXTable*) { ++built; });
  form.InitDatiEstensione(nullptr, nullptr);
  form.XEstensione()->SetManuale(true);
  form.InitDatiEstensione(nullptr, nullptr);
  EXPECT_EQ(built, 1);
  TXForm::SetEstensioneBuilder(nullptr);
}

// Registries -------------------------------------------------------------------

class TFRProva : public TXFrame {
  Q_OBJECT
 public:
  using TXFrame::TXFrame;
  // Virtual, so that a test holding a base pointer can tell which class the registry really built.
  virtual QString Kind() const { return "base"; }
};
class TFRProvaSub : public TFRProva {
  Q_OBJECT
 public:
  using TFRProva::TFRProva;
  QString Kind() const override { return "sub"; }
};
// A valid TXFrame that is not a TFRProva, used to register a class of the wrong type under that
// name.
class TFREstranea : public TXFrame {
  Q_OBJECT
 public:
  using TXFrame::TXFrame;
};

class TdlgProva : public QDialog {
  Q_OBJECT
 public:
  using QDialog::QDialog;
  virtual QString Kind() const { return "base"; }
};
class TdlgProvaSub : public TdlgProva {
  Q_OBJECT
 public:
  using TdlgProva::TdlgProva;
  QString Kind() const override { return "sub"; }
};

class TXRigheDoc : public TXFactoryObject {
 public:
  virtual QString Kind() const { return "base"; }
};
class TXRigheDocAgenti : public TXRigheDoc {
 public:
  QString Kind() const override { return "agenti"; }
};
class TXAltro : public TXFactoryObject {};

class ClassRegistries : public ::testing::Test {
 protected:
  // Registrations outlive a test, so a class left under "TFRProva" would change what the next
  // request for it builds.
  void TearDown() override {
    XClearFrameClasses();
    XClearDlgClasses();
    TXFactory::Clear();
  }
};

TEST_F(ClassRegistries, FramesInstallInTheirParentAndFollowTheRegistry) {
  QWidget host;
  // Nothing is registered yet, so the requested class itself is built. The host owns the frame,
  // hence the raw pointer.
  TFRProva* frame = CreateFrame<TFRProva>("TFRProva", &host);
  EXPECT_EQ(frame->Kind(), "base");
  EXPECT_EQ(frame->parentWidget(), &host);
  EXPECT_EQ(frame->objectName(), "FRProva");
  EXPECT_EQ(frame->frameShape(), QFrame::NoFrame);
  EXPECT_FALSE(frame->isHidden());
  ASSERT_NE(host.layout(), nullptr);
  // indexOf gives -1 for a widget outside the layout, so 0 or more proves that the frame was put
  // into it.
  EXPECT_GE(host.layout()->indexOf(frame), 0);

  XRegisterFrameClass("tfrprova", FrameClassOf<TFRProvaSub>("TFRProvaSub"), false, false);
  EXPECT_EQ(CreateFrame<TFRProva>("TFRProva", &host)->Kind(), "sub");
  // The last two arguments decide what happens when the name is taken: false, true throws; true,
  // false replaces the class; false, false keeps the first one silently, as the factory test
  // shows. Names are compared without regard to case.
  EXPECT_THROW(XRegisterFrameClass("TFRPROVA", FrameClassOf<TFRProva>("TFRProva"), false, true), XException);
  XRegisterFrameClass("TFRProva", FrameClassOf<TFREstranea>("TFREstranea"), true, false);
  // The replacement registers without complaint; the mismatch shows only on creation, which throws
  // instead of returning a frame of another type.
  EXPECT_THROW(CreateFrame<TFRProva>("TFRProva", &host), XException);  // not a TFRProva
}

TEST_F(ClassRegistries, DialogsAndFactoryObjectsFollowTheirRegistries) {
  std::unique_ptr<TdlgProva> d(XCreaDialogo<TdlgProva>("TdlgProva", nullptr));
  EXPECT_EQ(d->Kind(), "base");
  XRegisterDlgClass("TDLGPROVA", DialogClassOf<TdlgProvaSub>("TdlgProvaSub"), false, true);
  d.reset(XCreaDialogo<TdlgProva>("TdlgProva", nullptr));
  EXPECT_EQ(d->Kind(), "sub");
  // try and catch are used because the text is checked too: it quotes the name as spelt in the
  // refused call, not the TDLGPROVA of the first registration.
  try {
    XRegisterDlgClass("TdlgProva", DialogClassOf<TdlgProva>("TdlgProva"), false, true);
    FAIL() << "expected a refusal";
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), QString::fromUtf8("Il Dialogo di nome 'TdlgProva' è già stato registrato!"));
  }

  EXPECT_EQ(XFactoryCreate<TXRigheDoc>("TXRigheDoc")->Kind(), "base");
  TXFactory::Register("txrighedoc", FactoryClassOf<TXRigheDocAgenti>("TXRigheDocAgenti"), false, false);
  EXPECT_EQ(XFactoryCreate<TXRigheDoc>("TXRigheDoc")->Kind(), "agenti");
  TXFactory::Register("TXRigheDoc", FactoryClassOf<TXAltro>("TXAltro"), false, false);  // kept silently
  EXPECT_EQ(XFactoryCreate<TXRigheDoc>("TXRigheDoc")->Kind(), "agenti");
  TXFactory::Register("TXRigheDoc", FactoryClassOf<TXAltro>("TXAltro"), true, false);
  EXPECT_THROW(XFactoryCreate<TXRigheDoc>("TXRigheDoc"), XException);
}

}  // namespace

#include "BaseFormsTest.moc"
