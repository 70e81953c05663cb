-- Company database, 20270116_update.sql (sqlserver)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVTavoImportatiRighe' AND xtype = 'U' )
CREATE TABLE FVTavoImportatiRighe (
  IdDispositivo nvarchar(3) DEFAULT N'',
  FlTipoDocumento smallint DEFAULT 0,
  Chiave nvarchar(40) DEFAULT N'',
  IdProdotto nvarchar(22) DEFAULT N'',
  Quantita float DEFAULT 0,
  Prezzo decimal(19,6) DEFAULT 0
)
GO
IF NOT EXISTS ( SELECT * FROM sysindexes WHERE name = N'IX_FVTavoImportatiRighe_1' )
CREATE INDEX IX_FVTavoImportatiRighe_1 ON FVTavoImportatiRighe ( IdDispositivo, FlTipoDocumento, Chiave )
GO
