-- Serials of the drill, created in 2026.
INSERT INTO MATMatricole (IdProdotto, IdMatricola, IdClasseMat, DataCreazione, DataScadenza, IdOperatore, FlOrigine, FlStato, FlPrenotato, FlUtilizzo) VALUES ('TRP-18V', 'TR2600001', 'TR', '2026-01-15 00:00:00.000', '2100-12-31 00:00:00.000', 1, 0, 0, 0, 0);
INSERT INTO MATMatricole (IdProdotto, IdMatricola, IdClasseMat, DataCreazione, DataScadenza, IdOperatore, FlOrigine, FlStato, FlPrenotato, FlUtilizzo) VALUES ('TRP-18V', 'TR2600002', 'TR', '2026-01-15 00:00:00.000', '2100-12-31 00:00:00.000', 1, 0, 0, 0, 0);
