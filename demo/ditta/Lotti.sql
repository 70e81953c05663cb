-- Lots of the cable reels received so far.
INSERT INTO Lotti (IdProdotto, IdLotto, DataCreazione, DataScadenza, FlTipoLotto, FlTipoDocumento) VALUES ('CAV-3G15', 'C26010001', '2026-01-20 00:00:00.000', '2100-12-31 00:00:00.000', 'A', 10);
INSERT INTO Lotti (IdProdotto, IdLotto, DataCreazione, DataScadenza, FlTipoLotto, FlTipoDocumento) VALUES ('CAV-3G15', 'C26030002', '2026-03-11 00:00:00.000', '2100-12-31 00:00:00.000', 'A', 10);
