/*
 * Finds or builds the three navigator bars of the main window and points them at the window's
 * current data sources. The bars are looked up by object name at each call, so no pointer is kept
 * here. Binding goes through the same lookup, so it makes the bars first when they are not there
 * yet.
 */
#include "framework/views/NavigatoriFinestra.h"

#include "framework/controls/kDBNav.h"
#include "framework/shell/MdiMainBase.h"

#include <QToolBar>

namespace {

TDBNavigatore* Crea(TFMDIMainBase* mw, const char* nome, TNavButtonSet pulsanti) {
  auto* nav = new TDBNavigatore(mw->ButtonBar);
  nav->setObjectName(QString::fromLatin1(nome));
  nav->SetVisibleButtons(pulsanti);
  nav->resize(25 * 4, 22);
  nav->Disponi();
  // The size is fixed only after Disponi has run, so the toolbar keeps whatever size that call
  // leaves.
  nav->setFixedSize(nav->size());
  mw->ButtonBar->addWidget(nav);
  return nav;
}

}  // namespace

TNavigatoriFinestra NavigatoriFinestra(TFMDIMainBase* mw) {
  TNavigatoriFinestra n;
  if (!mw) return n;
  // The read bar stands for all three: when it is found, none is made.
  n.Read = mw->findChild<TDBNavigatore*>(QStringLiteral("DBMainNavRead"));
  if (!n.Read) {
    mw->ButtonBar->addSeparator();
    n.Read = Crea(mw, "DBMainNavRead",
                  NavPulsante(nbFirst) | NavPulsante(nbPrior) | NavPulsante(nbNext) | NavPulsante(nbLast));
    n.Write = Crea(mw, "DBMainNavWrite", NavPulsante(nbInsert) | NavPulsante(nbDelete) | NavPulsante(nbEdit));
    n.Post = Crea(mw, "DBMainNavPost", NavPulsante(nbPost) | NavPulsante(nbCancel));
  } else {
    n.Write = mw->findChild<TDBNavigatore*>(QStringLiteral("DBMainNavWrite"));
    n.Post = mw->findChild<TDBNavigatore*>(QStringLiteral("DBMainNavPost"));
  }
  return n;
}

void AggiornaNavigatoriFinestra(TFMDIMainBase* mw) {
  if (!mw) return;
  const TNavigatoriFinestra n = NavigatoriFinestra(mw);
  if (n.Read) n.Read->SetDataSource(mw->DBMainNavRead);
  if (n.Write) n.Write->SetDataSource(mw->DBMainNavWrite);
  if (n.Post) n.Post->SetDataSource(mw->DBMainNavPost);
}
