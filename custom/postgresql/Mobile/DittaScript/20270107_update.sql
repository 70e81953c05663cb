-- Company database, 20270107_update.sql (postgresql)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
ALTER TABLE FVDispositivi ADD COLUMN vPasswordImpronta citext DEFAULT ''
GO
