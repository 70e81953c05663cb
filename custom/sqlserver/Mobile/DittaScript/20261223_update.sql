-- Company database, 20261223_update.sql (sqlserver)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
SELECT 1
GO
