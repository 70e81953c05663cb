-- Company database, 20240307_update.sql (sqlserver)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVTavoAgentiTestiEmail' AND xtype = 'U' )
CREATE TABLE FVTavoAgentiTestiEmail (
  IdTesto nvarchar(3) NOT NULL DEFAULT N'',
  DsTesto nvarchar(50) DEFAULT N'',
  Oggetto nvarchar(100) DEFAULT N'',
  Testo nvarchar(max) DEFAULT N'',
  FlStatoTrf smallint DEFAULT 0,
  kPostIN int DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVTavoAgentiTestiEmail PRIMARY KEY ( IdTesto )
)
GO
