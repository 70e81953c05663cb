-- Document totals the balances read: two invoices and a delivery note of Rinaldi, an order of Edilcasa half delivered, an invoice of Viterie Lombarde.
INSERT INTO DocumentiCliFor (FlTipoDocumento, KTestaDoc, IdContoTp, IdConto, DataDocumento, Totale, TotaleEvaso) VALUES (1, 1, 'CL', 'C0001', '2026-02-27 00:00:00.000', 1220.00, 0);
INSERT INTO DocumentiCliFor (FlTipoDocumento, KTestaDoc, IdContoTp, IdConto, DataDocumento, Totale, TotaleEvaso) VALUES (1, 2, 'CL', 'C0001', '2026-04-30 00:00:00.000', 610.00, 0);
INSERT INTO DocumentiCliFor (FlTipoDocumento, KTestaDoc, IdContoTp, IdConto, DataDocumento, Totale, TotaleEvaso) VALUES (0, 3, 'CL', 'C0001', '2026-06-10 00:00:00.000', 183.00, 0);
INSERT INTO DocumentiCliFor (FlTipoDocumento, KTestaDoc, IdContoTp, IdConto, DataDocumento, Totale, TotaleEvaso) VALUES (2, 4, 'CL', 'C0002', '2026-05-20 00:00:00.000', 4880.00, 2440.00);
INSERT INTO DocumentiCliFor (FlTipoDocumento, KTestaDoc, IdContoTp, IdConto, DataDocumento, Totale, TotaleEvaso) VALUES (11, 5, 'FO', 'F0001', '2026-03-15 00:00:00.000', 915.00, 0);
