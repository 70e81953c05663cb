-- Customer C0001 is bound to the withholding R20 for 2026.
INSERT INTO AliquoteDocsCF (IdAliqDocs, IdContoTp, IdConto, DataInizio, DataFine) VALUES ('R20', 'CL', 'C0001', '2026-01-01 00:00:00.000', '2026-12-31 00:00:00.000');
