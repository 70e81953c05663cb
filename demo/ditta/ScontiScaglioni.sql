-- Discounts by document value for every customer.
INSERT INTO ScontiScaglioni (IdAttivita, IdContoTp, IdConto, IdDivisa, DataInizio, ValoreMin, Sconto1, Sconto2, Sconto3, Sconto4, Sconto5) VALUES ('', 'CL', '', 'EUR', '2026-01-01 00:00:00.000', 1000, 2, 0, 0, 0, 0);
INSERT INTO ScontiScaglioni (IdAttivita, IdContoTp, IdConto, IdDivisa, DataInizio, ValoreMin, Sconto1, Sconto2, Sconto3, Sconto4, Sconto5) VALUES ('', 'CL', '', 'EUR', '2026-01-01 00:00:00.000', 5000, 3, 0, 0, 0, 0);
