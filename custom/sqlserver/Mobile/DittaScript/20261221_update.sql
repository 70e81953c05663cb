-- Company database, 20261221_update.sql (sqlserver)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
IF NOT EXISTS ( SELECT * FROM syscolumns WHERE id = OBJECT_ID(N'FVAgenti') AND name = N'UT_FlAutomezzo' )
ALTER TABLE FVAgenti ADD UT_FlAutomezzo smallint DEFAULT 0
GO
