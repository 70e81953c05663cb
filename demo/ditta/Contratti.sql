-- A quantity contract of the first customer: screws by quantity scale.
INSERT INTO ContrattiT (KContrattoT, IdContoTp, IdConto, IdDestinazione, IdZona, IdAttivita, IdAgente, IdDivisa, DataInizio, DataFine, FlQuantita, FlUtilizzo) VALUES (1, 'CL', 'C0001', 0, '', '', '', 'EUR', '2026-01-01 00:00:00.000', '2026-12-31 00:00:00.000', 1, 0);
INSERT INTO ContrattiR (KContrattoT, IdProdotto, QuantitaMin, IdUm, Prezzo, Sconto1, Sconto2, Sconto3, Sconto4, Sconto5) VALUES (1, 'VIT-M6X20', 0, 'NR', 0.0800, 0, 0, 0, 0, 0);
INSERT INTO ContrattiR (KContrattoT, IdProdotto, QuantitaMin, IdUm, Prezzo, Sconto1, Sconto2, Sconto3, Sconto4, Sconto5) VALUES (1, 'VIT-M6X20', 1000, 'NR', 0.0750, 2, 0, 0, 0, 0);
INSERT INTO ContrattiR (KContrattoT, IdProdotto, QuantitaMin, IdUm, Prezzo, Sconto1, Sconto2, Sconto3, Sconto4, Sconto5) VALUES (1, 'VIT-M6X20', 5000, 'NR', 0.0700, 5, 0, 0, 0, 0);
-- A summer offer on the drill.
INSERT INTO OfferteSpeciali (IdProdotto, DataInizio, DataFine, IdDivisa, IdUm, Prezzo, Sconto1, Sconto2, Sconto3, Sconto4, Sconto5) VALUES ('TRP-18V', '2026-06-01 00:00:00.000', '2026-08-31 00:00:00.000', 'EUR', 'NR', 139.0000, 0, 0, 0, 0, 0);
-- Discounts by document value for every customer.
INSERT INTO ScontiScaglioni (IdAttivita, IdContoTp, IdConto, IdDivisa, DataInizio, ValoreMin, Sconto1, Sconto2, Sconto3, Sconto4, Sconto5) VALUES ('', 'CL', '', 'EUR', '2026-01-01 00:00:00.000', 1000, 2, 0, 0, 0, 0);
INSERT INTO ScontiScaglioni (IdAttivita, IdContoTp, IdConto, IdDivisa, DataInizio, ValoreMin, Sconto1, Sconto2, Sconto3, Sconto4, Sconto5) VALUES ('', 'CL', '', 'EUR', '2026-01-01 00:00:00.000', 5000, 3, 0, 0, 0, 0);
