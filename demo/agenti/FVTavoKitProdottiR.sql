-- The two products of the kit.
INSERT INTO FVTavoKitProdottiR (IdKit, IdProdotto, Quantita, Prezzo, TipoRigo) VALUES ('KIT-M6', 'VIT-M6X20', 100, 7.5, 0);
INSERT INTO FVTavoKitProdottiR (IdKit, IdProdotto, Quantita, Prezzo, TipoRigo) VALUES ('KIT-M6', 'DAD-M6', 100, 2.8, 0);
