-- Company database, 20270108_update.sql (sqlserver)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
IF NOT EXISTS ( SELECT * FROM syscolumns WHERE id = OBJECT_ID(N'FVIncassiRifiutati') AND name = N'IdConto' )
ALTER TABLE FVIncassiRifiutati ADD IdConto nvarchar(8) DEFAULT N''
GO
IF NOT EXISTS ( SELECT * FROM syscolumns WHERE id = OBJECT_ID(N'FVIncassiRifiutati') AND name = N'NumDocIncasso' )
ALTER TABLE FVIncassiRifiutati ADD NumDocIncasso nvarchar(20) DEFAULT N''
GO
IF NOT EXISTS ( SELECT * FROM syscolumns WHERE id = OBJECT_ID(N'FVIncassiRifiutati') AND name = N'DataIncasso' )
ALTER TABLE FVIncassiRifiutati ADD DataIncasso datetime
GO
IF NOT EXISTS ( SELECT * FROM syscolumns WHERE id = OBJECT_ID(N'FVIncassiRifiutati') AND name = N'ImportoAssegno' )
ALTER TABLE FVIncassiRifiutati ADD ImportoAssegno decimal(19,6) DEFAULT 0
GO
IF NOT EXISTS ( SELECT * FROM syscolumns WHERE id = OBJECT_ID(N'FVIncassiRifiutati') AND name = N'Note' )
ALTER TABLE FVIncassiRifiutati ADD Note nvarchar(max) DEFAULT N''
GO
UPDATE FVIncassiRifiutati SET
  IdConto = ( SELECT D.IdConto FROM FVIncassiRifiutatiDoc D WHERE D.IdDispositivo = FVIncassiRifiutati.IdDispositivo AND D.KIncassoDoc = FVIncassiRifiutati.KIncassoDoc ),
  NumDocIncasso = ( SELECT D.NumDocIncasso FROM FVIncassiRifiutatiDoc D WHERE D.IdDispositivo = FVIncassiRifiutati.IdDispositivo AND D.KIncassoDoc = FVIncassiRifiutati.KIncassoDoc ),
  DataIncasso = ( SELECT D.DataIncasso FROM FVIncassiRifiutatiDoc D WHERE D.IdDispositivo = FVIncassiRifiutati.IdDispositivo AND D.KIncassoDoc = FVIncassiRifiutati.KIncassoDoc ),
  ImportoAssegno = ( SELECT D.ImportoAssegno FROM FVIncassiRifiutatiDoc D WHERE D.IdDispositivo = FVIncassiRifiutati.IdDispositivo AND D.KIncassoDoc = FVIncassiRifiutati.KIncassoDoc ),
  Note = ( SELECT D.Note FROM FVIncassiRifiutatiDoc D WHERE D.IdDispositivo = FVIncassiRifiutati.IdDispositivo AND D.KIncassoDoc = FVIncassiRifiutati.KIncassoDoc )
WHERE DataIncasso IS NULL AND EXISTS ( SELECT 1 FROM FVIncassiRifiutatiDoc D WHERE D.IdDispositivo = FVIncassiRifiutati.IdDispositivo AND D.KIncassoDoc = FVIncassiRifiutati.KIncassoDoc )
GO
