-- The separate scheme in 2026, with a yearly minimum of 1200.00 checked every quarter.
INSERT INTO AliquoteInps (IdCodiceInps, Anno, ImportoDa, ImportoA, PercSoggetto, Aliquota, Minimale, PeriodicitaMinimale) VALUES ('GS', 2026, 0, 999999999, 100, 26.07, 1200, 4);
INSERT INTO AliquoteInps (IdCodiceInps, Anno, ImportoDa, ImportoA, PercSoggetto, Aliquota, Minimale, PeriodicitaMinimale) VALUES ('ENA', 2026, 0, 999999999, 100, 17, 0, 0);
