-- Barcodes of the warehouse and a customer's own code.
INSERT INTO ArticoliCliFor (IdProdotto, DsCodProdotto, IdContoTp, IdConto, TipoCodice, FlUtilizzo) VALUES ('VIT-M6X20', '8001234567895', 'MG', '', 1, 0);
INSERT INTO ArticoliCliFor (IdProdotto, DsCodProdotto, IdContoTp, IdConto, TipoCodice, FlUtilizzo) VALUES ('TRP-18V', '8001234567918', 'MG', '', 1, 0);
INSERT INTO ArticoliCliFor (IdProdotto, DsCodProdotto, IdContoTp, IdConto, TipoCodice, FlUtilizzo) VALUES ('TRP-18V', 'RIN-TRAP18', 'CL', 'C0001', 0, 0);
-- A weight barcode: 2, type 1, product code in 3..7, quantity in thousandths in 8..12.
INSERT INTO TipiBarcode (IdTipoBarcode, DsTipoBarcode, TipoCampo01, PosizioneCampo01, LenCampo01, TipoCampo02, PosizioneCampo02, LenCampo02, TipoCampo03, PosizioneCampo03, LenCampo03, TipoCampo04, PosizioneCampo04, LenCampo04, TipoCampo05, PosizioneCampo05, LenCampo05, TipoCampo06, PosizioneCampo06, LenCampo06, TipoCampo07, PosizioneCampo07, LenCampo07, TipoCampo08, PosizioneCampo08, LenCampo08) VALUES (1, 'Peso variabile', 1, 3, 5, 7, 8, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
-- The warehouse of a new row: the product's, else the user's, else the default.
INSERT INTO CfgSelMagazzino (FlTipoDocumento, IdCausale, FlUtilizzo, FlLivello01, FlLivello02, FlLivello03, FlLivello04, FlLivello05) VALUES (-1, '', 0, 1, 3, 4, 5, 0);
-- Keys of the codes above.
UPDATE ArticoliCliFor SET KArtCF = 1 WHERE IdProdotto = 'VIT-M6X20' AND DsCodProdotto = '8001234567895';
UPDATE ArticoliCliFor SET KArtCF = 2 WHERE IdProdotto = 'TRP-18V' AND DsCodProdotto = '8001234567918';
UPDATE ArticoliCliFor SET KArtCF = 3 WHERE IdProdotto = 'TRP-18V' AND DsCodProdotto = 'RIN-TRAP18';
