-- Open items: Rinaldi paid the first invoice, the second is due; Viterie Lombarde is still to be paid.
INSERT INTO ScadenzeCliFor (IdContoTp, IdConto, FlTipoDocumento, KTestaDoc, DataScadenza, Importo, ImportoPagato, FlInsoluto) VALUES ('CL', 'C0001', 1, 1, '2026-03-31 00:00:00.000', 1220.00, 1220.00, 0);
INSERT INTO ScadenzeCliFor (IdContoTp, IdConto, FlTipoDocumento, KTestaDoc, DataScadenza, Importo, ImportoPagato, FlInsoluto) VALUES ('CL', 'C0001', 1, 2, '2026-05-31 00:00:00.000', 610.00, 0, 0);
INSERT INTO ScadenzeCliFor (IdContoTp, IdConto, FlTipoDocumento, KTestaDoc, DataScadenza, Importo, ImportoPagato, FlInsoluto) VALUES ('FO', 'F0001', 11, 5, '2026-04-30 00:00:00.000', 915.00, 0, 0);
