/*
 * Answers the questions of views and dialogs from plain arguments and keeps no state between
 * calls. The two key functions first leave to the focused control the keys it needs, then turn the
 * rest into moves chosen by the container. In both, the first matching test decides, so the order
 * of the tests is part of the rules. A decision returned untouched means that the control handles
 * the key itself.
 */
#include "framework/views/ViewRules.h"

#include "framework/controls/KTastiFunzione.h"
#include "framework/shell/XFolders.h"

#include <QDir>

// Level 0 may delete and write, level 1 may write but not delete, level 2 may do neither.
TProtezioneTabella ProtezioneDaAccesso(int lAccesso) { return {lAccesso <= 0, lAccesso > 1}; }

bool ChiedePosizionamento(TTipoApertura tipo, bool consegnaPendente) {
  return consegnaPendente && (tipo == taPrimo || tipo == taUltimo);
}

// A pending value that was not located falls back to the opening type: taUltimo with `trovato`
// false gives Ultimo. When the view reports that it has already positioned itself, the answer is
// Nessuna, so that position is kept.
TPosizioneApertura PosizioneApertura(TTipoApertura tipo, bool chiedePosizionamento, bool chiediPosiziona, bool trovato,
                                     bool giaPosizionato) {
  if (tipo == taNessuno) return TPosizioneApertura::Nessuna;
  bool posizionato = false;
  if (chiedePosizionamento) posizionato = chiediPosiziona ? trovato : giaPosizionato;
  if (posizionato) return chiediPosiziona ? TPosizioneApertura::SulValore : TPosizioneApertura::Nessuna;
  switch (tipo) {
    case taPrimo: return TPosizioneApertura::Primo;
    case taUltimo: return TPosizioneApertura::Ultimo;
    case taInserimento: return TPosizioneApertura::Inserimento;
    default: return TPosizioneApertura::Nessuna;
  }
}

QString SuffissoCaption(TStatoRecord stato, bool recordInserito) {
  if (stato == TStatoRecord::Inserimento || (stato == TStatoRecord::Modifica && recordInserito))
    return QStringLiteral(" - [Inserimento]");
  if (stato == TStatoRecord::Modifica) return QStringLiteral(" - [Modifica]");
  return QString();
}

TFocusPrincipale FocusDaTag(int tag) {
  if (tag == -99 || tag == -1) return {};
  // Tag -2 gets the data source and navigation, without post and write.
  if (tag == -2) return {true, true, false, false};
  return {true, true, true, true};
}

bool ComandiRecordAmmessi(int tag) { return tag != -99 && tag != -1 && tag != -2; }

namespace {

constexpr Qt::KeyboardModifiers kModificatori = Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier;

bool IsEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// Rules 1 and 2 shared by views and dialogs: keys the focused control keeps.
bool TenutoDalControllo(int key, Qt::KeyboardModifiers mods, TTipoControllo controllo, bool vista) {
  const bool su = key == Qt::Key_Up || key == Qt::Key_Down;
  if (controllo == TTipoControllo::AlberoOLista && su) return true;
  // A grid keeps the arrows in both cases, but Enter only in a view; in a dialog Enter still moves
  // on from the grid.
  if (controllo == TTipoControllo::Griglia && (su || (vista && IsEnter(key)))) return true;
  // The modifier must be Alt alone, so plain Down on a combo box remains a field move.
  if (controllo == TTipoControllo::LookupOCombo && key == Qt::Key_Down && mods == Qt::AltModifier) return true;
  return false;
}

bool RiceveCarattere(TTipoControllo controllo) {
  return controllo == TTipoControllo::LookupOCombo || controllo == TTipoControllo::EditorGriglia;
}

}  // namespace

TDecisioneTasto TastoVista(int key, Qt::KeyboardModifiers mods, TTipoControllo controllo, TContenitore contenitore,
                           bool tastoEnter) {
  // Qt marks keypad keys with a modifier of their own. Masking it out lets the keypad's Enter pass
  // the NoModifier tests below.
  mods &= kModificatori;
  TDecisioneTasto d;
  if (TenutoDalControllo(key, mods, controllo, true)) return d;
  const bool su = key == Qt::Key_Up, giu = key == Qt::Key_Down;
  if (IsEnter(key) && (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) {
    if (!tastoEnter) return d;
    d.ancheCarattere = mods == Qt::NoModifier && RiceveCarattere(controllo);
    d.azione = mods == Qt::ShiftModifier ? TAzioneTasto::TabIndietro : TAzioneTasto::TabAvanti;
    return d;
  }
  if (IsEnter(key) && !tastoEnter) return d;
  // Arrows move whatever the modifiers. An editor inside a grid gets here too, since only the grid
  // itself keeps them.
  if (su || giu) {
    switch (contenitore) {
      case TContenitore::Pannello:
        d.azione = giu ? TAzioneTasto::PannelloAvanti : TAzioneTasto::PannelloIndietro;
        break;
      case TContenitore::PageControl: d.azione = giu ? TAzioneTasto::PaginaAvanti : TAzioneTasto::PaginaIndietro; break;
      case TContenitore::Form:
        d.azione = giu ? TAzioneTasto::ControlloSuccessivo : TAzioneTasto::ControlloPrecedente;
        break;
    }
    return d;
  }
  const int comando = TastoComando(key, mods);
  const bool esc = key == Qt::Key_Escape && mods == Qt::NoModifier;
  const bool tieneGriglia = controllo == TTipoControllo::Griglia || controllo == TTipoControllo::EditorGriglia ||
                            contenitore == TContenitore::Pannello;
  // In a grid, its editor or a panel, only Esc and commands 4 and 10 go further. Commands 2 and 3
  // stay with the control there, and altroTasto stays false.
  if (tieneGriglia && !esc && comando != 4 && comando != 10) return d;
  // Set even if no action follows: a letter typed in a plain field of the form returns Predefinita
  // with altroTasto true.
  d.altroTasto = true;
  if (esc) {
    d.azione = TAzioneTasto::Esc;
  } else if (comando == 2 || comando == 3 || comando == 4 || comando == 10) {
    d.azione = TAzioneTasto::Comando;
    d.comando = comando;
  }
  return d;
}

// Unlike in a view, Enter makes the container's own move instead of a Tab, and Esc and the command
// keys are left alone.
TDecisioneTasto TastoDialogo(int key, Qt::KeyboardModifiers mods, TTipoControllo controllo, TContenitore contenitore,
                             bool tastoEnter) {
  mods &= kModificatori;
  TDecisioneTasto d;
  if (TenutoDalControllo(key, mods, controllo, false)) return d;
  const bool enter = IsEnter(key);
  if (enter && !tastoEnter) return d;
  const bool avanti = (enter && mods == Qt::NoModifier) || key == Qt::Key_Down;
  const bool indietro = (enter && mods == Qt::ShiftModifier) || key == Qt::Key_Up;
  if (!avanti && !indietro) return d;
  d.ancheCarattere = enter && mods == Qt::NoModifier && RiceveCarattere(controllo);
  switch (contenitore) {
    case TContenitore::Pannello:
      d.azione = avanti ? TAzioneTasto::PannelloAvanti : TAzioneTasto::PannelloIndietro;
      break;
    case TContenitore::PageControl:
      d.azione = avanti ? TAzioneTasto::PaginaAvanti : TAzioneTasto::PaginaIndietro;
      break;
    case TContenitore::Form:
      d.azione = avanti ? TAzioneTasto::ControlloSuccessivo : TAzioneTasto::ControlloPrecedente;
      break;
  }
  return d;
}

std::array<bool, 4> PagineSegnalazioni(const QStringList& testi, int n) {
  std::array<bool, 4> visibili{};
  for (int p = 0; p < 4; ++p) {
    // Texts sit at the odd indexes. With four filled texts, n = 3 shows pages 0 and 1, while n = 2
    // reaches only the second caption and shows page 0 alone.
    const int indice = 2 * p + 1;
    const bool testo = indice < testi.size() && indice <= n && !testi[indice].isEmpty();
    // Page 1 needs its text only; page p+1 needs n above 2p.
    visibili[size_t(p)] = testo && (p == 0 || n > 2 * p);
  }
  return visibili;
}

QString FileImmagineFinestra(const QString& cartella, const QString& nomeClasse) {
  // "TfdlgBase" gives "dlgBase.png".
  return QDir(cartella).filePath(nomeClasse.mid(2) + QStringLiteral(".png"));
}

QString CartellaImmaginiFinestre() {
  return QDir(CartelleSpeciali().ApplDataLocale()).filePath(QStringLiteral("Bitmaps"));
}
