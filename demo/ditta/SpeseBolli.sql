-- Stamp duty on invoices exempt from VAT.
INSERT INTO SpeseBolli (DataInizio, ImpBollo, MinimoBollo) VALUES ('2013-01-01 00:00:00.000', 2, 77.47);
