-- Company database, 20270115_update.sql (sqlserver)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
WITH D AS ( SELECT ROW_NUMBER() OVER ( PARTITION BY IdDispositivo, KIncassoDoc, IdConto, NumDocIncasso, DataIncasso, ImportoAssegno, LEN( Note ), CAST( Note AS nvarchar(4000) ) ORDER BY ( SELECT 0 ) ) AS N FROM FVTMPIncassiDoc )
DELETE FROM D WHERE N > 1
GO
IF NOT EXISTS ( SELECT * FROM sysindexes WHERE name = N'UX_FVTMPIncassiDoc' )
CREATE UNIQUE INDEX UX_FVTMPIncassiDoc ON FVTMPIncassiDoc ( IdDispositivo, KIncassoDoc )
GO
IF EXISTS ( SELECT * FROM sysindexes WHERE name = N'IX_FVTMPIncassiDoc_1' )
DROP INDEX IX_FVTMPIncassiDoc_1 ON FVTMPIncassiDoc
GO
