-- Company database, 20261226_update.sql (sqlserver)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
IF NOT EXISTS ( SELECT * FROM syscolumns WHERE id = OBJECT_ID(N'FVTavoImportati') AND name = N'Contenuto' )
ALTER TABLE FVTavoImportati ADD Contenuto nvarchar(255) DEFAULT N''
GO
