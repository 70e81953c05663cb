-- Concentrator, 20240307_update.sql (sqlserver)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCTavoAgentiTestiEmail' AND xtype = 'U' )
CREATE TABLE FVCTavoAgentiTestiEmail (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  IdTesto nvarchar(3) NOT NULL DEFAULT N'',
  DsTesto nvarchar(50) DEFAULT N'',
  Oggetto nvarchar(100) DEFAULT N'',
  Testo nvarchar(max) DEFAULT N'',
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCTavoAgentiTestiEmail PRIMARY KEY ( IdDispositivo, IdTesto )
)
GO
