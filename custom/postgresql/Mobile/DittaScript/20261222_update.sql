-- Company database, 20261222_update.sql (postgresql)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
ALTER TABLE FVTavoDocumentiT_Log ALTER COLUMN ID TYPE varchar(60)
GO
ALTER TABLE FVTavoDocumentiR_Log ALTER COLUMN ID TYPE varchar(60)
GO
ALTER TABLE FVTavoDocumentiD_Log ALTER COLUMN ID TYPE varchar(60)
GO
