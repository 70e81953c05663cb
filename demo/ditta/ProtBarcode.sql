-- The GS1 company prefix of the in-house EAN-13 codes, its counter past the demo's codes 80012345678.. and 80012345679..
INSERT INTO ProtBarcode (NumLicenza, TipoCodice, NumOrdine, Progressivo, FlStatoTrf, kPostIN, kTrasferimento) VALUES ('80012345', 1, 1, 6791, 0, 0, 0);
