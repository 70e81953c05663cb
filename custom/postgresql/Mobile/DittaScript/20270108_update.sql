-- Company database, 20270108_update.sql (postgresql)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
ALTER TABLE FVIncassiRifiutati ADD COLUMN IdConto citext DEFAULT ''
GO
ALTER TABLE FVIncassiRifiutati ADD COLUMN NumDocIncasso citext DEFAULT ''
GO
ALTER TABLE FVIncassiRifiutati ADD COLUMN DataIncasso timestamp
GO
ALTER TABLE FVIncassiRifiutati ADD COLUMN ImportoAssegno numeric(19,6) DEFAULT 0
GO
ALTER TABLE FVIncassiRifiutati ADD COLUMN Note citext DEFAULT ''
GO
UPDATE FVIncassiRifiutati SET
  IdConto = ( SELECT D.IdConto FROM FVIncassiRifiutatiDoc D WHERE D.IdDispositivo = FVIncassiRifiutati.IdDispositivo AND D.KIncassoDoc = FVIncassiRifiutati.KIncassoDoc ),
  NumDocIncasso = ( SELECT D.NumDocIncasso FROM FVIncassiRifiutatiDoc D WHERE D.IdDispositivo = FVIncassiRifiutati.IdDispositivo AND D.KIncassoDoc = FVIncassiRifiutati.KIncassoDoc ),
  DataIncasso = ( SELECT D.DataIncasso FROM FVIncassiRifiutatiDoc D WHERE D.IdDispositivo = FVIncassiRifiutati.IdDispositivo AND D.KIncassoDoc = FVIncassiRifiutati.KIncassoDoc ),
  ImportoAssegno = ( SELECT D.ImportoAssegno FROM FVIncassiRifiutatiDoc D WHERE D.IdDispositivo = FVIncassiRifiutati.IdDispositivo AND D.KIncassoDoc = FVIncassiRifiutati.KIncassoDoc ),
  Note = ( SELECT D.Note FROM FVIncassiRifiutatiDoc D WHERE D.IdDispositivo = FVIncassiRifiutati.IdDispositivo AND D.KIncassoDoc = FVIncassiRifiutati.KIncassoDoc )
WHERE DataIncasso IS NULL AND EXISTS ( SELECT 1 FROM FVIncassiRifiutatiDoc D WHERE D.IdDispositivo = FVIncassiRifiutati.IdDispositivo AND D.KIncassoDoc = FVIncassiRifiutati.KIncassoDoc )
GO
