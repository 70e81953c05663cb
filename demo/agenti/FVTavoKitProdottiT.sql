-- A kit of screws and nuts valid from the start of 2026, without an end.
INSERT INTO FVTavoKitProdottiT (IdKit, DsKit, DaData, AData) VALUES ('KIT-M6', 'Kit viti e dadi M6', '2026-01-01 00:00:00.000', '2100-12-31 00:00:00.000');
