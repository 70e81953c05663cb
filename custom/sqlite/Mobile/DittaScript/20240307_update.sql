-- Company database, 20240307_update.sql (sqlite)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
CREATE TABLE IF NOT EXISTS FVTavoAgentiTestiEmail (
  IdTesto TEXT COLLATE NOCASE NOT NULL DEFAULT '',
  DsTesto TEXT COLLATE NOCASE DEFAULT '',
  Oggetto TEXT COLLATE NOCASE DEFAULT '',
  Testo TEXT COLLATE NOCASE DEFAULT '',
  FlStatoTrf SMALLINT DEFAULT 0,
  kPostIN INTEGER DEFAULT 0,
  KTrasferimento INTEGER DEFAULT 0,
  BRVRowVersion INTEGER DEFAULT 0,
  CONSTRAINT PK_FVTavoAgentiTestiEmail PRIMARY KEY ( IdTesto )
)
GO
