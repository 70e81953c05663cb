-- Weight brackets (kg up to) of tariff T1.
INSERT INTO TariffeSpedR (KTariffaSpedR, KTariffaSpedT, Quantita, Tariffa, Inoltro) VALUES (1, 1, 10, 5.00, 0.50);
INSERT INTO TariffeSpedR (KTariffaSpedR, KTariffaSpedT, Quantita, Tariffa, Inoltro) VALUES (2, 1, 18.5, 7.00, 0.50);
INSERT INTO TariffeSpedR (KTariffaSpedR, KTariffaSpedT, Quantita, Tariffa, Inoltro) VALUES (3, 1, 30, 9.00, 0.50);
INSERT INTO TariffeSpedR (KTariffaSpedR, KTariffaSpedT, Quantita, Tariffa, Inoltro) VALUES (4, 2, 10, 6.00, 0.80);
INSERT INTO TariffeSpedR (KTariffaSpedR, KTariffaSpedT, Quantita, Tariffa, Inoltro) VALUES (5, 2, 18.5, 8.00, 0.80);
INSERT INTO TariffeSpedR (KTariffaSpedR, KTariffaSpedT, Quantita, Tariffa, Inoltro) VALUES (6, 2, 30, 10.00, 0.80);
