-- Company database, 20261225_update.sql (sqlserver)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
IF EXISTS ( SELECT * FROM sysobjects WHERE name = N'vFVTavoDispositivi' AND xtype = 'V' )
DROP VIEW vFVTavoDispositivi
GO
CREATE VIEW vFVTavoDispositivi AS
SELECT D.IdDispositivo, D.DsDispositivo, D.IdAgente, D.vUserName, D.vPasswordHash AS vPassword,
  D.PrefissoNuoviClienti, D.FlTipoStampante, D.CartellaDati, D.FlZoomGiacenza, D.FlStorico,
  D.FlFrequenti, D.FlAssegnaLotto, D.FlUtilizzo, D.IdAutomezzo,
  A.UT_IdListino AS IdListino, A.UT_IdPagamento AS IdPagamento, A.UT_IdLingua AS IdLingua
FROM FVDispositivi D
LEFT JOIN FVAgenti A ON A.IdAgente = D.IdAgente
GO
