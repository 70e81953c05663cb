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
