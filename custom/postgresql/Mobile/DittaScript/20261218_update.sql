-- Company database, 20261218_update.sql (postgresql)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
ALTER TABLE FVCategorie ADD COLUMN IF NOT EXISTS IdCategoriaFVRif citext DEFAULT ''
GO
