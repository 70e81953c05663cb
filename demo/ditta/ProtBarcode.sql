-- The GS1 company prefix of the in-house EAN-13 codes; items 6789 and 6791 are in use.
INSERT INTO ProtBarcode (NumLicenza, TipoCodice, NumOrdine, Progressivo, FlStatoTrf, kPostIN, kTrasferimento) VALUES ('80012345', 1, 1, 6791, 0, 0, 0);
