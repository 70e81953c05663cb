-- Company database, 20270103_update.sql (sqlserver)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
IF EXISTS ( SELECT * FROM sysobjects WHERE name = N'vBancheCF' AND xtype = 'V' )
DROP VIEW vBancheCF
GO
CREATE VIEW vBancheCF AS
SELECT IdContoTp, IdConto, ProgRifBanca, IdBanca, IdAgenzia, FlPreferenziale
FROM BancheCliFor
GO
