-- Company database, 20270107_update.sql (sqlserver)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
IF NOT EXISTS ( SELECT * FROM syscolumns WHERE id = OBJECT_ID(N'FVDispositivi') AND name = N'vPasswordImpronta' )
ALTER TABLE FVDispositivi ADD vPasswordImpronta nvarchar(64) DEFAULT N''
GO
