-- Company database, 20261221_update.sql (postgresql)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
ALTER TABLE FVAgenti ADD COLUMN UT_FlAutomezzo smallint DEFAULT 0
GO
