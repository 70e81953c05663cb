-- The DEMO production case as the valuation of deposits reads it: the drill's
-- production order 801 on its technical card, the bench attended, the event
-- kinds charged to the work order, no event a grouping one.
UPDATE PRDODP SET KSchedaTecT = 801, QtaDispImp = 0, NumDocumento = '801', DataDocumento = '2026-02-27 00:00:00.000', DataRichiesta = '2026-03-06 00:00:00.000', IdLottoRientro = '' WHERE KODP = 801;
UPDATE PRDRisorse SET FlNonAssistita = 0 WHERE FlNonAssistita IS NULL;
UPDATE PRDEventiDef SET FlAddebitoODL = 1 WHERE FlAddebitoODL IS NULL;
UPDATE PRDEventiJob SET FlRaggEvento = 0 WHERE FlRaggEvento IS NULL;
UPDATE PRDOperatori SET IdTipoAttivita = 'LAV' WHERE IdOperatore = 1;
UPDATE PRDODLFasi SET IdVariante = '', IdReparto = 'MON', Descrizione = 'Montaggio trapani' WHERE KODL = 811;
UPDATE PRDODLFasi SET IdVariante = '', IdReparto = '', Descrizione = 'Verniciatura trapani' WHERE KODL = 812;
