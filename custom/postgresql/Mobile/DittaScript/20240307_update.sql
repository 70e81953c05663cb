-- Company database, 20240307_update.sql (postgresql)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
CREATE TABLE IF NOT EXISTS FVTavoAgentiTestiEmail (
  IdTesto citext NOT NULL DEFAULT '',
  DsTesto citext DEFAULT '',
  Oggetto citext DEFAULT '',
  Testo citext DEFAULT '',
  FlStatoTrf smallint DEFAULT 0,
  kPostIN integer DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVTavoAgentiTestiEmail PRIMARY KEY ( IdTesto )
)
GO
