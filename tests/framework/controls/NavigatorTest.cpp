// The record navigator bar: its rules without widgets, then the bar over the
// DEMO customers of both backends, clicked as a user would.
#include "framework/controls/KDBCtrls.h"
#include "framework/controls/kDBNav.h"
#include "framework/data/XDataSet.h"
#include "framework/data/XErrors.h"
#include "framework/data/XTable.h"
#include "framework/shell/KMessages.h"
#include "support/CompanyDatabase.h"

#include <QApplication>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// These tests call the rule functions directly, so they need no bar, no database and no event
// loop. Each function returns its whole result by value.
TEST(NavigatorRulesTest, LayoutSpreadsTheWidth) {
  // Eight buttons, gap 5, asked 100 wide without alignment: 8 x 20 + 15.
  const TNavButtonSet eight = 0xFF;
  // Sharing out 100 would leave (100 - 15) / 8, about 10 pixels a button. The buttons stop
  // shrinking at 20 and the bar grows to 175 instead, so a caller has to take the width from the
  // result and not from what it asked for.
  TNavLayout l = LayoutNavigatore(eight, 100, 25, 5, false);
  EXPECT_EQ(l.Width, 175);
  EXPECT_EQ(l.ButtonWidth, 20);
  // QRect::right() is the last pixel inside the rectangle, so + 1 gives the edge and + 5 adds the
  // gap.
  EXPECT_EQ(l.Rects[nbLast].right() + 1 + 5, l.Rects[nbInsert].left());  // the gap after Last
  // A button outside the set still has a rectangle. It lies past the bar's width, where the bar's
  // own edge clips it.
  EXPECT_GT(l.Rects[nbRefresh].left(), l.Width);                         // hidden: beyond the edge
  // Aligned: the width stays and the rest is spread one pixel at a time.
  l = LayoutNavigatore(kNavPulsantiPredefiniti, 243, 25, 0, true);
  // Ten buttons share 243 pixels: 10 x 24 = 240, and the 3 left over make three buttons 25 wide.
  // ButtonWidth reports the base width of 24, so positions must come from Rects and not from a
  // multiplication.
  EXPECT_EQ(l.Width, 243);
  EXPECT_EQ(l.ButtonWidth, 24);
  int wider = 0;
  for (int i = 0; i < 10; ++i) wider += l.Rects[size_t(i)].width() == 25;
  EXPECT_EQ(wider, 3);
  // The last button ends exactly at the asked width, so the spread loses no pixel to the integer
  // division.
  EXPECT_EQ(l.Rects[nbRefresh].right() + 1, 243);
  // With no button there is nothing to divide the width by. The call still has to return, and the
  // height has a floor of 18.
  EXPECT_EQ(LayoutNavigatore(0, 0, 0, 0, false).Height, 18);
}

// A hint is "short text|long text". The second argument puts the shortcut key into the short part,
// and it changes nothing for a button without a key, such as First.
TEST(NavigatorRulesTest, HintsCarryTheKeys) {
  EXPECT_EQ(HintPulsanteNavigatore(nbPrior, true), "Precedente (F7)|Seleziona il record precedente");
  EXPECT_EQ(HintPulsanteNavigatore(nbCancel, true), "Annulla (Esc)|Annulla le modifiche apportate al record corrente");
  EXPECT_EQ(HintPulsanteNavigatore(nbFirst, true), "Primo|Seleziona il primo record");
  EXPECT_EQ(HintPulsanteNavigatore(nbPost, false), "Salva|Salva le modifiche apportate al record corrente");
  // This text has no bar and no long part, so code that splits a hint must accept one piece.
  EXPECT_EQ(HintPulsanteNavigatore(nbApplyUpdates, true), "Apply updates");
  // The list is indexed by button: entry 1 replaces the hint of nbPrior. A custom text is used as
  // given, without the key or the default long part. An empty entry, such as number 2 for nbNext,
  // falls back to the default with its key.
  const QStringList hints{"", "Indietro", "", "Fine"};
  EXPECT_EQ(HintPulsanteNavigatore(nbPrior, true, hints), "Indietro");
  EXPECT_EQ(HintPulsanteNavigatore(nbNext, true, hints), "Successivo (F8)|Seleziona il record successivo");
  EXPECT_EQ(CaptionPulsanteNavigatore(nbPrior), "Prec.");
}

// One state is changed step by step, so each check also depends on the fields set before it.
// Moving a block changes what it tests.
TEST(NavigatorRulesTest, Enabling) {
  TNavStato s;
  s.Attivo = true;
  s.Modificabile = true;
  s.Bof = true;
  s.Eof = false;
  auto on = AbilitazioneNavigatore(s);
  // Bof alone turns off the two buttons that go back; the rest stay on because the dataset is
  // active and can be changed.
  EXPECT_FALSE(on[nbFirst] || on[nbPrior]);
  EXPECT_TRUE(on[nbNext] && on[nbLast] && on[nbDelete] && on[nbInsert] && on[nbEdit] && on[nbRefresh]);
  EXPECT_FALSE(on[nbPost] || on[nbCancel]);
  // Bof is still true, but in descending order the dataset's start lies at the Next and Last side
  // of the bar, so those two go off and First and Prior come on.
  s.Discendente = true;  // the ends swap
  on = AbilitazioneNavigatore(s);
  EXPECT_TRUE(on[nbFirst] && on[nbPrior]);
  EXPECT_FALSE(on[nbNext] || on[nbLast]);
  // While a record is being edited, just saving and cancelling are offered. Refresh goes off too.
  s.InModifica = true;
  on = AbilitazioneNavigatore(s);
  for (TNavigateBtn b : {nbFirst, nbPrior, nbNext, nbLast, nbDelete, nbInsert, nbEdit}) EXPECT_FALSE(on[b]) << b;
  EXPECT_TRUE(on[nbPost] && on[nbCancel]);
  EXPECT_FALSE(on[nbRefresh]);
  // MuoviSuEdit lifts the block on moves during an edit. First is on here because Discendente is
  // still set and Eof is false.
  s.MuoviSuEdit = true;
  EXPECT_TRUE(AbilitazioneNavigatore(s)[nbFirst]);
  s.Bof = s.Eof = true;  // empty
  EXPECT_FALSE(AbilitazioneNavigatore(s)[nbDelete]);
  // An inactive dataset overrides the other fields, MuoviSuEdit included.
  s.Attivo = false;
  for (bool b : AbilitazioneNavigatore(s)) EXPECT_FALSE(b);
  // PulsanteOrdinato turns the button on screen into the action on the dataset. In descending
  // order First and Last swap, and so do Prior and Next; a button with no direction, such as Post,
  // comes back unchanged.
  EXPECT_EQ(PulsanteOrdinato(nbFirst, true), nbLast);
  EXPECT_EQ(PulsanteOrdinato(nbNext, true), nbPrior);
  EXPECT_EQ(PulsanteOrdinato(nbPost, true), nbPost);
  EXPECT_EQ(PulsanteOrdinato(nbFirst, false), nbFirst);
}

// Builds the chain the bar works on: company database, table, data source, navigator. The tests
// click the bar and then look at the table, the recorded clicks and the recorded messages.
class NavigatorTest : public tavotest::CompanyDatabaseTest {
 protected:
  void SetUp() override {
    CompanyDatabaseTest::SetUp();
    // Without a company database nothing more is built. TearDown still works then, as resetting an
    // empty pointer does nothing.
    if (!company) return;
    // The control settings are shared by the whole process, so they are restored before the bar is
    // created and reads them.
    RipristinaImpostazioniControlli();
    table = std::make_unique<TXTable>();
    table->SetDatabase(company.get());
    table->SetTableName("Clienti");
    // The index fixes the order C0001 to C0006, which the expected codes in the tests depend on.
    table->SetIndexFieldNames("IdConto");
    table->Open();
    source = std::make_unique<TXDataSource>(table.get());
    // The presenter stands in for the message dialogs: it keeps the texts and gives the queued
    // answers, so no modal window blocks the run. The test shares ownership to read it later.
    presenter = std::make_shared<TRecordingMessagePresenter>();
    scoped = std::make_unique<ScopedMessagePresenter>(presenter);
    nav = std::make_unique<TDBNavigatore>();
    nav->SetDataSource(source.get());
    nav->OnClick = [this](QObject*, TNavigateBtn b) { clicks.push_back(b); };
    nav->show();
  }
  // The order follows who points at whom: the bar uses the source, the source uses the table and
  // the table uses the company closed by the base class. The presenter goes after them, so a
  // message raised while they close is still recorded.
  void TearDown() override {
    nav.reset();
    source.reset();
    table.reset();
    scoped.reset();
    CompanyDatabaseTest::TearDown();
  }
  // Sends a real mouse click to the button, so a disabled button ignores it. BtnClick skips that
  // filter.
  void Click(TNavigateBtn b) { QTest::mouseClick(nav->Pulsante(b), Qt::LeftButton); }
  QString Code() const { return table->FieldByName("IdConto")->AsString(); }

  std::unique_ptr<TXTable> table;
  std::unique_ptr<TXDataSource> source;
  std::unique_ptr<TDBNavigatore> nav;
  std::shared_ptr<TRecordingMessagePresenter> presenter;
  std::unique_ptr<ScopedMessagePresenter> scoped;
  std::vector<TNavigateBtn> clicks;
};

TEST_P(NavigatorTest, MovesAndTheDescendingOrder) {
  EXPECT_EQ(nav->Pulsante(nbPrior)->toolTip(), "Precedente (F7)");
  // The table opens on its first record, C0001, so there is nothing before it.
  EXPECT_FALSE(nav->Pulsante(nbFirst)->isEnabled());
  Click(nbNext);
  EXPECT_EQ(Code(), "C0002");
  Click(nbLast);
  EXPECT_EQ(Code(), "C0006");
  EXPECT_FALSE(nav->Pulsante(nbNext)->isEnabled());
  // The flag does not reorder the table. It changes what the buttons mean: First() called on the
  // table still goes to C0001, while the First button goes to the dataset's end, C0006.
  source->OrdinamentoDESC = true;
  table->First();
  Click(nbFirst);
  EXPECT_EQ(Code(), "C0006");
  // OnClick receives the action after the swap, nbLast, and not the button that was clicked.
  // Handlers must not take it for the position on screen.
  EXPECT_EQ(clicks.back(), nbLast);
  // A list shorter than the set of buttons is accepted, and its empty entries keep the defaults.
  // Hint returns both parts of the text, whereas the tooltip shows just the part before the bar.
  nav->SetHints({"", "", ""});
  EXPECT_EQ(nav->Hint(nbNext), "Successivo (F8)|Seleziona il record successivo");
}

TEST_P(NavigatorTest, EditingBlocksTheMovesAndPostSaves) {
  Click(nbEdit);
  ASSERT_EQ(table->State(), dsEdit);
  EXPECT_FALSE(nav->Pulsante(nbNext)->isEnabled());
  // BtnClick bypasses the disabled button, so this checks that the bar itself also refuses to move
  // during an edit.
  nav->BtnClick(nbNext);
  EXPECT_EQ(Code(), "C0001");
  table->FieldByName("RagioneSociale")->SetAsString("Rinaldi nuova");
  Click(nbPost);
  EXPECT_EQ(table->State(), dsBrowse);
  // A second table reads the record back, so the check does not rest on the buffer of the table
  // that was edited.
  TXTable check;
  check.SetDatabase(company.get());
  check.SetTableName("Clienti");
  check.Open();
  ASSERT_TRUE(check.Locate("IdConto", "C0001"));
  EXPECT_EQ(check.FieldByName("RagioneSociale")->AsString(), "Rinaldi nuova");
}

TEST_P(NavigatorTest, VetoAndDeleteConfirmation) {
  QStringList events;
  nav->OnBeforeClick = [&](QObject*, TNavigateBtn) { events << "prima"; };
  nav->BeforeAction = [&](QObject*, TNavigateBtn) { events << "azione"; };
  // The data source's handler runs after the bar's two, as both names are in the list when it
  // throws. EAbort vetoes the action silently: the record stays, OnClick is not called and the
  // exception does not leave the click.
  source->OnNavClick = [&](QObject*, int) { throw EAbort(); };
  Click(nbNext);
  EXPECT_EQ(Code(), "C0001");
  EXPECT_TRUE(clicks.empty());
  EXPECT_EQ(events, QStringList({"prima", "azione"}));
  source->OnNavClick = nullptr;
  const int count = table->RecordCount();
  // The answer has to be queued before the click, because the question is asked and answered
  // inside it.
  presenter->QueueAnswer(mrNo);
  Click(nbDelete);
  ASSERT_FALSE(presenter->Shown().empty());
  EXPECT_EQ(presenter->Shown().back().text, "Eliminare il record corrente?");
  EXPECT_EQ(table->RecordCount(), count);
  // A refused deletion still reports the click, unlike the EAbort veto above, so OnClick does not
  // prove that the record is gone.
  EXPECT_EQ(clicks, std::vector<TNavigateBtn>{nbDelete});
  // Insert or append.
  nav->NewRecordActionType = atAppend;
  // Appending also puts the dataset in dsInsert; the two ways of adding a record share that state.
  Click(nbInsert);
  EXPECT_EQ(table->State(), dsInsert);
  Click(nbCancel);
  EXPECT_EQ(table->State(), dsBrowse);
}

// With the focus: Right moves the mark, Space clicks the marked button.
TEST_P(NavigatorTest, KeyboardAndCaptions) {
  nav->setFocusPolicy(Qt::StrongFocus);
  nav->setFocus();
  // Without an active window setFocus would only mark the bar for later, and hasFocus would stay
  // false.
  QApplication::setActiveWindow(nav.get());
  // Two steps from First pass over Prior to reach Next. The mark does not skip a disabled button,
  // as Prior is off on the first record.
  QTest::keyClick(nav.get(), Qt::Key_Right);
  QTest::keyClick(nav.get(), Qt::Key_Right);
  EXPECT_EQ(nav->FocusedButton(), nbNext);
  QTest::keyClick(nav.get(), Qt::Key_Space);
  EXPECT_EQ(Code(), "C0002");
  // Two steps lead from Next back to First; the third has nowhere to go and does not wrap round.
  QTest::keyClick(nav.get(), Qt::Key_Left);
  QTest::keyClick(nav.get(), Qt::Key_Left);
  QTest::keyClick(nav.get(), Qt::Key_Left);
  EXPECT_EQ(nav->FocusedButton(), nbFirst);  // stops at the end
  nav->SetCaptions(true);
  EXPECT_EQ(nav->Pulsante(nbPrior)->text(), "Prec.");
  nav->SetCaptions(false);
  EXPECT_TRUE(nav->Pulsante(nbPrior)->text().isEmpty());
  // Without an active data source every button is off.
  table->Close();
  for (int i = 0; i < kPulsantiNavigatore; ++i) EXPECT_FALSE(nav->Pulsante(TNavigateBtn(i))->isEnabled()) << i;
}

// A screen reader names each icon-only button; a layout gives the bar its
// buttons' height, with captions too.
TEST_P(NavigatorTest, AccessibleNamesAndTheHeightInALayout) {
  // The accessible name is the bare word, without the key: nbPrior is read as "Precedente" while
  // its tooltip says "Precedente (F7)".
  const std::pair<TNavigateBtn, const char*> names[] = {
      {nbFirst, "Primo"},    {nbPrior, "Precedente"}, {nbNext, "Successivo"}, {nbLast, "Ultimo"},   {nbInsert, "Nuovo"},
      {nbDelete, "Elimina"}, {nbEdit, "Modifica"},    {nbPost, "Salva"},      {nbCancel, "Annulla"}};
  for (const auto& [button, name] : names) EXPECT_EQ(nav->Pulsante(button)->accessibleName(), name);
  EXPECT_GE(nav->sizeHint().height(), 25);
  // With a fixed vertical policy a layout neither stretches nor squeezes the bar, so the height
  // comes from sizeHint alone and that has to be right.
  EXPECT_EQ(nav->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
  nav->SetCaptions(true);
  // Captions can make a button taller than its icon. A smaller hint would let the layout cut the
  // text off.
  EXPECT_GE(nav->sizeHint().height(), nav->Pulsante(nbFirst)->sizeHint().height());
  nav->SetCaptions(false);
}

// The TEST_P bodies above run through this instantiation, once for each backend it lists.
TAVO_INSTANTIATE_BACKENDS(NavigatorTest);

}  // namespace
