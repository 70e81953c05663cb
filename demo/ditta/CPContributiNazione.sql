-- Contribution per kilogram in Italy, in euro, for 2026.
INSERT INTO CPContributiNazione (IdNazione, IdDivisa, IdTipoMateriale, DataInizio, DataFine, Contributo) VALUES ('IT', 'EUR', 'CA', '2026-01-01 00:00:00.000', '2026-12-31 00:00:00.000', 0.035);
INSERT INTO CPContributiNazione (IdNazione, IdDivisa, IdTipoMateriale, DataInizio, DataFine, Contributo) VALUES ('IT', 'EUR', 'PL', '2026-01-01 00:00:00.000', '2026-12-31 00:00:00.000', 0.15);
