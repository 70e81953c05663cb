-- Company database, 20261227_update.sql (sqlserver)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
IF OBJECT_ID(N'BolleCliTeste') IS NOT NULL AND NOT EXISTS ( SELECT * FROM syscolumns WHERE id = OBJECT_ID(N'BolleCliTeste') AND name = N'Note01' )
ALTER TABLE BolleCliTeste ADD Note01 nvarchar(max)
GO
IF OBJECT_ID(N'BolleCliTeste') IS NOT NULL AND NOT EXISTS ( SELECT * FROM syscolumns WHERE id = OBJECT_ID(N'BolleCliTeste') AND name = N'Note02' )
ALTER TABLE BolleCliTeste ADD Note02 nvarchar(max)
GO
IF OBJECT_ID(N'BolleCliTeste') IS NOT NULL AND NOT EXISTS ( SELECT * FROM syscolumns WHERE id = OBJECT_ID(N'BolleCliTeste') AND name = N'Annotazioni' )
ALTER TABLE BolleCliTeste ADD Annotazioni nvarchar(max)
GO
IF OBJECT_ID(N'FattureCliTeste') IS NOT NULL AND NOT EXISTS ( SELECT * FROM syscolumns WHERE id = OBJECT_ID(N'FattureCliTeste') AND name = N'Note01' )
ALTER TABLE FattureCliTeste ADD Note01 nvarchar(max)
GO
IF OBJECT_ID(N'FattureCliTeste') IS NOT NULL AND NOT EXISTS ( SELECT * FROM syscolumns WHERE id = OBJECT_ID(N'FattureCliTeste') AND name = N'Note02' )
ALTER TABLE FattureCliTeste ADD Note02 nvarchar(max)
GO
IF OBJECT_ID(N'FattureCliTeste') IS NOT NULL AND NOT EXISTS ( SELECT * FROM syscolumns WHERE id = OBJECT_ID(N'FattureCliTeste') AND name = N'Annotazioni' )
ALTER TABLE FattureCliTeste ADD Annotazioni nvarchar(max)
GO
IF OBJECT_ID(N'OrdiniCliTeste') IS NOT NULL AND NOT EXISTS ( SELECT * FROM syscolumns WHERE id = OBJECT_ID(N'OrdiniCliTeste') AND name = N'Note01' )
ALTER TABLE OrdiniCliTeste ADD Note01 nvarchar(max)
GO
IF OBJECT_ID(N'OrdiniCliTeste') IS NOT NULL AND NOT EXISTS ( SELECT * FROM syscolumns WHERE id = OBJECT_ID(N'OrdiniCliTeste') AND name = N'Note02' )
ALTER TABLE OrdiniCliTeste ADD Note02 nvarchar(max)
GO
IF OBJECT_ID(N'OrdiniCliTeste') IS NOT NULL AND NOT EXISTS ( SELECT * FROM syscolumns WHERE id = OBJECT_ID(N'OrdiniCliTeste') AND name = N'Annotazioni' )
ALTER TABLE OrdiniCliTeste ADD Annotazioni nvarchar(max)
GO
IF OBJECT_ID(N'OfferteCliTeste') IS NOT NULL AND NOT EXISTS ( SELECT * FROM syscolumns WHERE id = OBJECT_ID(N'OfferteCliTeste') AND name = N'Note01' )
ALTER TABLE OfferteCliTeste ADD Note01 nvarchar(max)
GO
IF OBJECT_ID(N'OfferteCliTeste') IS NOT NULL AND NOT EXISTS ( SELECT * FROM syscolumns WHERE id = OBJECT_ID(N'OfferteCliTeste') AND name = N'Note02' )
ALTER TABLE OfferteCliTeste ADD Note02 nvarchar(max)
GO
IF OBJECT_ID(N'OfferteCliTeste') IS NOT NULL AND NOT EXISTS ( SELECT * FROM syscolumns WHERE id = OBJECT_ID(N'OfferteCliTeste') AND name = N'Annotazioni' )
ALTER TABLE OfferteCliTeste ADD Annotazioni nvarchar(max)
GO
IF OBJECT_ID(N'BolleCliRighe') IS NOT NULL AND NOT EXISTS ( SELECT * FROM syscolumns WHERE id = OBJECT_ID(N'BolleCliRighe') AND name = N'Note02' )
ALTER TABLE BolleCliRighe ADD Note02 nvarchar(max)
GO
IF OBJECT_ID(N'OrdiniCliRighe') IS NOT NULL AND NOT EXISTS ( SELECT * FROM syscolumns WHERE id = OBJECT_ID(N'OrdiniCliRighe') AND name = N'Note01' )
ALTER TABLE OrdiniCliRighe ADD Note01 nvarchar(max)
GO
IF OBJECT_ID(N'OrdiniCliRighe') IS NOT NULL AND NOT EXISTS ( SELECT * FROM syscolumns WHERE id = OBJECT_ID(N'OrdiniCliRighe') AND name = N'Note02' )
ALTER TABLE OrdiniCliRighe ADD Note02 nvarchar(max)
GO
IF OBJECT_ID(N'OfferteCliRighe') IS NOT NULL AND NOT EXISTS ( SELECT * FROM syscolumns WHERE id = OBJECT_ID(N'OfferteCliRighe') AND name = N'NoteOrdine' )
ALTER TABLE OfferteCliRighe ADD NoteOrdine nvarchar(max)
GO
IF OBJECT_ID(N'OfferteCliRighe') IS NOT NULL AND NOT EXISTS ( SELECT * FROM syscolumns WHERE id = OBJECT_ID(N'OfferteCliRighe') AND name = N'Note01' )
ALTER TABLE OfferteCliRighe ADD Note01 nvarchar(max)
GO
IF OBJECT_ID(N'OfferteCliRighe') IS NOT NULL AND NOT EXISTS ( SELECT * FROM syscolumns WHERE id = OBJECT_ID(N'OfferteCliRighe') AND name = N'Note02' )
ALTER TABLE OfferteCliRighe ADD Note02 nvarchar(max)
GO
