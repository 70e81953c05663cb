-- Company database, 20261223_update.sql (sqlserver)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
IF EXISTS ( SELECT * FROM sysindexes WHERE name = N'IX_FVTavoDocumentiR_Log_1' )
DROP INDEX IX_FVTavoDocumentiR_Log_1 ON FVTavoDocumentiR_Log
GO
IF EXISTS ( SELECT * FROM sysindexes WHERE name = N'IX_FVTavoDocumentiD_Log_1' )
DROP INDEX IX_FVTavoDocumentiD_Log_1 ON FVTavoDocumentiD_Log
GO
