-- Company database, 20261224_update.sql (postgresql)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
ALTER TABLE FVDispositivi ADD COLUMN vPasswordHash citext DEFAULT ''
GO
