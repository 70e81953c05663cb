#pragma once
// The data moves of the dated company steps (TXzqvDMDBUpdate::PassiDatatiDitta):
// each brings the rows of a table whose form changed (a key, a split) from
// the form an earlier release left to the descriptor's. Each runs inside the
// step's transaction, leaves a table already in the new form as it is and
// raises (Italian text) rather than lose a column it does not know.

class TXDatabase;

// CLVMovRientro keyed by its header KMovRieT (releases up to 2026-12-19)
// becomes keyed by the movement KMovRie: a row keeps its KMovRie when set
// and first for that value, else takes a new number above every movement;
// KMovRieT becomes the header key, 0 for the rows of before (they had none).
void SpostaCLVMovRientroPerMovimento(TXDatabase& db);

// A table of the dictionary whose key changed to one with a number the
// earlier release did not keep (the documents' totals: header, kind and
// Progressivo instead of the code; DettQtaDoc: its own KDettQta instead of
// the row's detail): the number column is added when missing and, where the
// rows would break the new key, numbered from 1 within the rest of the new
// key in the order of the former one (a counter's column is then past its
// rows). The key itself is rebuilt afterwards by the dictionary's alignment.
void SpostaChiaviNumerate(TXDatabase& db);
