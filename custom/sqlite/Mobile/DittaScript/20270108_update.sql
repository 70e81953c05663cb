-- Company database, 20270108_update.sql (sqlite)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
ALTER TABLE FVIncassiRifiutati ADD COLUMN IdConto TEXT COLLATE NOCASE DEFAULT ''
GO
ALTER TABLE FVIncassiRifiutati ADD COLUMN NumDocIncasso TEXT COLLATE NOCASE DEFAULT ''
GO
ALTER TABLE FVIncassiRifiutati ADD COLUMN DataIncasso TIMESTAMP
GO
ALTER TABLE FVIncassiRifiutati ADD COLUMN ImportoAssegno DECIMAL(19,6) DEFAULT 0
GO
ALTER TABLE FVIncassiRifiutati ADD COLUMN Note TEXT COLLATE NOCASE DEFAULT ''
GO
UPDATE FVIncassiRifiutati SET
  IdConto = ( SELECT D.IdConto FROM FVIncassiRifiutatiDoc D WHERE D.IdDispositivo = FVIncassiRifiutati.IdDispositivo AND D.KIncassoDoc = FVIncassiRifiutati.KIncassoDoc ),
  NumDocIncasso = ( SELECT D.NumDocIncasso FROM FVIncassiRifiutatiDoc D WHERE D.IdDispositivo = FVIncassiRifiutati.IdDispositivo AND D.KIncassoDoc = FVIncassiRifiutati.KIncassoDoc ),
  DataIncasso = ( SELECT D.DataIncasso FROM FVIncassiRifiutatiDoc D WHERE D.IdDispositivo = FVIncassiRifiutati.IdDispositivo AND D.KIncassoDoc = FVIncassiRifiutati.KIncassoDoc ),
  ImportoAssegno = ( SELECT D.ImportoAssegno FROM FVIncassiRifiutatiDoc D WHERE D.IdDispositivo = FVIncassiRifiutati.IdDispositivo AND D.KIncassoDoc = FVIncassiRifiutati.KIncassoDoc ),
  Note = ( SELECT D.Note FROM FVIncassiRifiutatiDoc D WHERE D.IdDispositivo = FVIncassiRifiutati.IdDispositivo AND D.KIncassoDoc = FVIncassiRifiutati.KIncassoDoc )
WHERE DataIncasso IS NULL AND EXISTS ( SELECT 1 FROM FVIncassiRifiutatiDoc D WHERE D.IdDispositivo = FVIncassiRifiutati.IdDispositivo AND D.KIncassoDoc = FVIncassiRifiutati.KIncassoDoc )
GO
