-- Company database, 20261220_update.sql (sqlserver)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
IF NOT EXISTS ( SELECT * FROM syscolumns WHERE id = OBJECT_ID(N'FVAgenti') AND name = N'UT_IdTesto' )
ALTER TABLE FVAgenti ADD UT_IdTesto nvarchar(8) DEFAULT N''
GO
