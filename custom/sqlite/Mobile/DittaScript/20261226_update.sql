-- Company database, 20261226_update.sql (sqlite)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
ALTER TABLE FVTavoImportati ADD COLUMN Contenuto TEXT COLLATE NOCASE DEFAULT ''
GO
