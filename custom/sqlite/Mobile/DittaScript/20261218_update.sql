-- Company database, 20261218_update.sql (sqlite)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
ALTER TABLE FVCategorie ADD COLUMN IdCategoriaFVRif TEXT COLLATE NOCASE DEFAULT ''
GO
