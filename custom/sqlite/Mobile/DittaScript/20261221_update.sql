-- Company database, 20261221_update.sql (sqlite)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
ALTER TABLE FVAgenti ADD COLUMN UT_FlAutomezzo SMALLINT DEFAULT 0
GO
