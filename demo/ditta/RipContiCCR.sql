-- Account 30010002 is spread 50/50 over the two centres in 2026.
INSERT INTO PeriodiRip (IdPeriodo, DsPeriodo, DataInizio, DataFine) VALUES ('2026', 'Anno 2026', '2026-01-01 00:00:00.000', '2026-12-31 00:00:00.000');
INSERT INTO RipContiCCR (IdConto, IdPeriodo, NumRigo, IdContoCCR, IdVoceCR, Parametro, Percentuale) VALUES ('30010002', '2026', 1, 'CC01', '', 50, 50);
INSERT INTO RipContiCCR (IdConto, IdPeriodo, NumRigo, IdContoCCR, IdVoceCR, Parametro, Percentuale) VALUES ('30010002', '2026', 2, 'CC02', '', 50, 50);
