// The view and dialog rules without any window.
#include "framework/views/ViewRules.h"

#include <gtest/gtest.h>

namespace {

// Checks rule functions that take plain values, such as keys, tags and flags, and return a
// decision, so no widget or database has to exist. The larger tests list their cases in tables
// whose last column is the expected result, and pass each row to one function. Extra fields of a
// decision are checked apart from the tables.
TEST(ViewRulesTest, AccessAndOpening) {
  EXPECT_TRUE(ProtezioneDaAccesso(0).CanDelete);
  EXPECT_FALSE(ProtezioneDaAccesso(0).ReadOnly);
  EXPECT_FALSE(ProtezioneDaAccesso(1).CanDelete);
  EXPECT_FALSE(ProtezioneDaAccesso(1).ReadOnly);
  EXPECT_TRUE(ProtezioneDaAccesso(2).ReadOnly);

  EXPECT_TRUE(ChiedePosizionamento(taPrimo, true));
  EXPECT_FALSE(ChiedePosizionamento(taPrimo, false));
  EXPECT_FALSE(ChiedePosizionamento(taInserimento, true));
  using P = TPosizioneApertura;
  // The flags stand in the order in which PosizioneApertura takes them.
  struct Case {
    TTipoApertura tipo;
    bool chiede, posiziona, trovato, posizionato;
    P atteso;
  };
  // The opening type is only the fallback. With taPrimo, a value that is found gives SulValore,
  // while one that is not found gives Primo. A view already positioned gives Nessuna even for
  // taUltimo, and taNessuno stays at Nessuna although the value was found.
  const Case cases[] = {
      {taPrimo, true, true, true, false, P::SulValore},  // the handed-over value
      {taPrimo, true, true, false, false, P::Primo},     // not found: the first record
      {taUltimo, false, true, false, false, P::Ultimo},  // no hand-over
      {taUltimo, true, false, false, true, P::Nessuna},  // the view positioned itself
      {taInserimento, false, true, false, false, P::Inserimento},
      {taNessuno, true, true, true, false, P::Nessuna},
  };
  // The message prints only the opening type, and taPrimo and taUltimo have two rows each, so the
  // expected value is needed to tell which row failed.
  for (const Case& c : cases)
    EXPECT_EQ(PosizioneApertura(c.tipo, c.chiede, c.posiziona, c.trovato, c.posizionato), c.atteso) << int(c.tipo);
}

TEST(ViewRulesTest, CaptionAndMainWindowFlags) {
  EXPECT_EQ(SuffissoCaption(TStatoRecord::Inserimento, false), " - [Inserimento]");
  // The flag turns a Modifica state into the insertion caption, but adds nothing to Altro two
  // lines below.
  EXPECT_EQ(SuffissoCaption(TStatoRecord::Modifica, true), " - [Inserimento]");
  EXPECT_EQ(SuffissoCaption(TStatoRecord::Modifica, false), " - [Modifica]");
  EXPECT_EQ(SuffissoCaption(TStatoRecord::Altro, true), "");
  EXPECT_FALSE(FocusDaTag(-1).ConDataSource);
  EXPECT_FALSE(FocusDaTag(-99).Navigazione);
  // Tag -2 stands apart from the other negative tags tried here: it has a data source and
  // navigation but neither Post nor Scrittura, and the record commands are refused for it.
  const TFocusPrincipale nav = FocusDaTag(-2);
  EXPECT_TRUE(nav.ConDataSource && nav.Navigazione);
  EXPECT_FALSE(nav.Post || nav.Scrittura);
  EXPECT_TRUE(FocusDaTag(0).Scrittura);
  EXPECT_FALSE(ComandiRecordAmmessi(-2));
  EXPECT_TRUE(ComandiRecordAmmessi(5));
}

TEST(ViewRulesTest, ViewKeys) {
  using A = TAzioneTasto;
  using C = TTipoControllo;
  using K = TContenitore;
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    C controllo;
    K contenitore;
    bool enter;
    A atteso;
  };
  // Three things decide the action in turn: the key, the focused control and its container. Down
  // on a plain control moves to the next control in a Form but gives PannelloAvanti in a Pannello.
  // Enter and Return act only when the enter flag is set, while the arrows work without it.
  // Alt+Down on a combo is left alone, since that combination usually opens its list.
  const Case cases[] = {
      {Qt::Key_Return, Qt::NoModifier, C::Altro, K::Form, false, A::Predefinita},  // Enter off
      {Qt::Key_Return, Qt::NoModifier, C::Altro, K::Form, true, A::TabAvanti},
      {Qt::Key_Enter, Qt::ShiftModifier, C::Altro, K::Form, true, A::TabIndietro},
      {Qt::Key_Return, Qt::NoModifier, C::Griglia, K::Form, true, A::Predefinita},  // the grid keeps it
      {Qt::Key_Down, Qt::NoModifier, C::Altro, K::Form, false, A::ControlloSuccessivo},
      {Qt::Key_Up, Qt::ControlModifier, C::Altro, K::Form, false, A::ControlloPrecedente},
      {Qt::Key_Down, Qt::NoModifier, C::AlberoOLista, K::Form, false, A::Predefinita},
      {Qt::Key_Down, Qt::AltModifier, C::LookupOCombo, K::Form, false, A::Predefinita},
      {Qt::Key_Down, Qt::NoModifier, C::LookupOCombo, K::Form, false, A::ControlloSuccessivo},
      {Qt::Key_Down, Qt::NoModifier, C::Altro, K::Pannello, false, A::PannelloAvanti},
      {Qt::Key_Up, Qt::NoModifier, C::Altro, K::PageControl, false, A::PaginaIndietro},
      {Qt::Key_Escape, Qt::NoModifier, C::Griglia, K::Form, false, A::Esc},
      {Qt::Key_F3, Qt::NoModifier, C::Altro, K::Form, false, A::Comando},
      {Qt::Key_F3, Qt::NoModifier, C::Griglia, K::Form, false, A::Predefinita},  // the grid's own edit
      {Qt::Key_F5, Qt::NoModifier, C::Altro, K::Pannello, false, A::Comando},
      {Qt::Key_F7, Qt::NoModifier, C::Altro, K::Form, false, A::Predefinita},
  };
  // Only azione is compared here; the other fields of the decision are checked below.
  for (const Case& c : cases)
    EXPECT_EQ(TastoVista(c.key, c.mods, c.controllo, c.contenitore, c.enter).azione, c.atteso)
        << c.key << " " << int(c.controllo) << " " << int(c.contenitore);
  const TDecisioneTasto combo = TastoVista(Qt::Key_Return, Qt::NoModifier, C::LookupOCombo, K::Form, true);
  EXPECT_TRUE(combo.ancheCarattere);
  // comando carries the number of the function key, so F10 gives 10.
  EXPECT_EQ(TastoVista(Qt::Key_F10, Qt::NoModifier, C::Altro, K::Form, false).comando, 10);
  EXPECT_TRUE(TastoVista(Qt::Key_F12, Qt::NoModifier, C::Altro, K::Form, false).altroTasto);
  EXPECT_FALSE(TastoVista(Qt::Key_F12, Qt::NoModifier, C::Griglia, K::Form, false).altroTasto);
}

TEST(ViewRulesTest, DialogKeys) {
  using A = TAzioneTasto;
  using C = TTipoControllo;
  using K = TContenitore;
  // Dialogs move between controls where views use Tab: Shift with Enter gives ControlloPrecedente
  // here, but TabIndietro in the view table.
  EXPECT_EQ(TastoDialogo(Qt::Key_Return, Qt::ShiftModifier, C::Altro, K::Form, true).azione, A::ControlloPrecedente);
  EXPECT_EQ(TastoDialogo(Qt::Key_Return, Qt::NoModifier, C::Altro, K::Form, false).azione, A::Predefinita);
  EXPECT_EQ(TastoDialogo(Qt::Key_Up, Qt::NoModifier, C::AlberoOLista, K::Form, true).azione, A::Predefinita);
  EXPECT_EQ(TastoDialogo(Qt::Key_Down, Qt::NoModifier, C::Altro, K::Pannello, false).azione, A::PannelloAvanti);
  EXPECT_EQ(TastoDialogo(Qt::Key_Return, Qt::NoModifier, C::Altro, K::PageControl, true).azione, A::PaginaAvanti);
  // A dialog leaves Esc to its default handling, whereas the view rules turn it into an action of
  // their own.
  EXPECT_EQ(TastoDialogo(Qt::Key_Escape, Qt::NoModifier, C::Altro, K::Form, true).azione, A::Predefinita);
}

TEST(ViewRulesTest, NoticePagesAndPictureFile) {
  using V = std::array<bool, 4>;
  // The texts come in pairs of title and content, and a page shows only if its content is not
  // empty. The number is the index of the last text to consider: 1 covers one pair, 3 covers two.
  EXPECT_EQ(PagineSegnalazioni({"Errori", ""}, 1), (V{false, false, false, false}));
  EXPECT_EQ(PagineSegnalazioni({"Errori", "riga"}, 1), (V{true, false, false, false}));
  EXPECT_EQ(PagineSegnalazioni({"Errori", "riga", "Avvisi", "altra"}, 3), (V{true, true, false, false}));
  // An empty first pair does not move the second one forward; each pair keeps its own page.
  EXPECT_EQ(PagineSegnalazioni({"Errori", "", "Avvisi", "altra"}, 3), (V{false, true, false, false}));
  // n limits the pages even when more texts are given.
  EXPECT_EQ(PagineSegnalazioni({"Errori", "riga", "Avvisi", "altra"}, 1), (V{true, false, false, false}));
  // The leading "Tf" of the class name is dropped to form the file name.
  EXPECT_EQ(FileImmagineFinestra("/tmp/Bitmaps", "TfXzqvProva"), "/tmp/Bitmaps/XzqvProva.png");
}

}  // namespace
