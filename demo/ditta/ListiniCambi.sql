-- Exchange rates of the price lists (dollars per euro).
INSERT INTO ListiniCambi (IdDivisa, Data, Cambio) VALUES ('USD', '2026-01-01 00:00:00.000', 1.1000);
INSERT INTO ListiniCambi (IdDivisa, Data, Cambio) VALUES ('USD', '2026-04-01 00:00:00.000', 1.0800);
