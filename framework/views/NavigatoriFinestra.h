#pragma once
// The main window's record navigators: three navigator bars in its toolbar
// (moves; new, delete, edit; save, cancel) bound to the data sources the
// active view gave the window (DBMainNavRead, DBMainNavWrite, DBMainNavPost).
// Made at the first view's activation; a view's data source, when it goes,
// unbinds them.

class TDBNavigatore;
class TFMDIMainBase;

struct TNavigatoriFinestra {
  TDBNavigatore* Read = nullptr;
  TDBNavigatore* Write = nullptr;
  TDBNavigatore* Post = nullptr;
};

// The window's navigators, made in its toolbar at the first call.
TNavigatoriFinestra NavigatoriFinestra(TFMDIMainBase* mw);
// Binds them to the window's current data sources.
void AggiornaNavigatoriFinestra(TFMDIMainBase* mw);
