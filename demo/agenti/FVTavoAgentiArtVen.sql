-- The screw is saleable, the drill running out.
INSERT INTO FVTavoAgentiArtVen (IdProdotto, IdVendibilita) VALUES ('VIT-M6X20', 1);
INSERT INTO FVTavoAgentiArtVen (IdProdotto, IdVendibilita) VALUES ('TRP-18V', 2);
