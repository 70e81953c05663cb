-- Exchange rates (units of the currency per euro).
INSERT INTO Cambi (IdDivisa, Data, Cambio) VALUES ('USD', '2026-01-02 00:00:00.000', 1.0350);
INSERT INTO Cambi (IdDivisa, Data, Cambio) VALUES ('USD', '2026-07-01 00:00:00.000', 1.1720);
INSERT INTO Cambi (IdDivisa, Data, Cambio) VALUES ('CHF', '2026-01-02 00:00:00.000', 0.9380);
INSERT INTO Cambi (IdDivisa, Data, Cambio) VALUES ('GBP', '2026-01-02 00:00:00.000', 0.8290);
