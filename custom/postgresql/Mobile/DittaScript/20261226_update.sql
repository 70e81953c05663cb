-- Company database, 20261226_update.sql (postgresql)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
ALTER TABLE FVTavoImportati ADD COLUMN Contenuto citext DEFAULT ''
GO
