-- Company database, 20261224_update.sql (sqlserver)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
IF NOT EXISTS ( SELECT * FROM syscolumns WHERE id = OBJECT_ID(N'FVDispositivi') AND name = N'vPasswordHash' )
ALTER TABLE FVDispositivi ADD vPasswordHash nvarchar(128) DEFAULT N''
GO
