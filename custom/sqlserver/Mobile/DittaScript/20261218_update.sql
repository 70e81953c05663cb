-- Company database, 20261218_update.sql (sqlserver)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
IF NOT EXISTS ( SELECT * FROM syscolumns WHERE id = OBJECT_ID(N'FVCategorie') AND name = N'IdCategoriaFVRif' )
ALTER TABLE FVCategorie ADD IdCategoriaFVRif nvarchar(8) DEFAULT N''
GO
