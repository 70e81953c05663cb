-- A summer offer on the drill.
INSERT INTO OfferteSpeciali (IdProdotto, DataInizio, DataFine, IdDivisa, IdUm, Prezzo, Sconto1, Sconto2, Sconto3, Sconto4, Sconto5) VALUES ('TRP-18V', '2026-06-01 00:00:00.000', '2026-08-31 00:00:00.000', 'EUR', 'NR', 139.0000, 0, 0, 0, 0, 0);
