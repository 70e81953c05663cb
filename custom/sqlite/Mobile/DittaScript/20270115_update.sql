-- Company database, 20270115_update.sql (sqlite)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
DELETE FROM FVTMPIncassiDoc WHERE rowid NOT IN ( SELECT MIN( rowid ) FROM FVTMPIncassiDoc GROUP BY IdDispositivo, KIncassoDoc, IdConto, NumDocIncasso, DataIncasso, ImportoAssegno, Note )
GO
CREATE UNIQUE INDEX IF NOT EXISTS UX_FVTMPIncassiDoc ON FVTMPIncassiDoc ( IdDispositivo, KIncassoDoc )
GO
DROP INDEX IF EXISTS IX_FVTMPIncassiDoc_1
GO
