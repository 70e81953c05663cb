-- Company database, 20261220_update.sql (sqlite)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
ALTER TABLE FVAgenti ADD COLUMN UT_IdTesto TEXT COLLATE NOCASE DEFAULT ''
GO
