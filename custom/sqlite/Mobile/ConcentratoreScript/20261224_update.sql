-- Concentrator, 20261224_update.sql (sqlite)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
SELECT 1
GO
