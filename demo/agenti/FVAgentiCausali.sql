-- A1 may also send restock requests with the sale unload's causal; A3 works in A1's group.
INSERT INTO FVAgentiCausali (IdAgente, FlTipoDocumento, IdCausale, FlUtilizzo, UT_FlAlternativa) VALUES ('A1', 405, 'SV', 0, 0);
INSERT INTO FVTavoGruppoAgenti (IdGruppo, IdAgente) VALUES ('A1', 'A3');
UPDATE FVAgenti SET UT_IdLingua = 1, FlDocAbituale = 0, IdCausale = 'DDT', FlVariaPrezzi = 1 WHERE IdAgente = 'A1';
