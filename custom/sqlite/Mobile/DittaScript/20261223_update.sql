-- Company database, 20261223_update.sql (sqlite)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
DROP INDEX IF EXISTS IX_FVTavoDocumentiR_Log_1
GO
DROP INDEX IF EXISTS IX_FVTavoDocumentiD_Log_1
GO
