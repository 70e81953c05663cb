-- Company database, 20261220_update.sql (postgresql)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
ALTER TABLE FVAgenti ADD COLUMN UT_IdTesto citext DEFAULT ''
GO
