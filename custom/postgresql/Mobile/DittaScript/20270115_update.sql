-- Company database, 20270115_update.sql (postgresql)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
DELETE FROM FVTMPIncassiDoc A USING FVTMPIncassiDoc B WHERE A.ctid > B.ctid AND A.IdDispositivo IS NOT DISTINCT FROM B.IdDispositivo AND A.KIncassoDoc IS NOT DISTINCT FROM B.KIncassoDoc AND A.IdConto IS NOT DISTINCT FROM B.IdConto AND A.NumDocIncasso IS NOT DISTINCT FROM B.NumDocIncasso AND A.DataIncasso IS NOT DISTINCT FROM B.DataIncasso AND A.ImportoAssegno IS NOT DISTINCT FROM B.ImportoAssegno AND A.Note IS NOT DISTINCT FROM B.Note
GO
CREATE UNIQUE INDEX IF NOT EXISTS UX_FVTMPIncassiDoc ON FVTMPIncassiDoc ( IdDispositivo, KIncassoDoc )
GO
DROP INDEX IF EXISTS IX_FVTMPIncassiDoc_1
GO
