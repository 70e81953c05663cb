-- Concentrator, 20261224_update.sql (sqlserver)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
ALTER TABLE FVCDispositivi ALTER COLUMN vPassword nvarchar(128)
GO
