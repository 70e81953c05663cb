-- Collaboration types of payees.
INSERT INTO TipiCollab (IdTipoCollab, DsTipoCollab, IdCodiceInps) VALUES ('PR', 'Professionista', 'GS');
INSERT INTO TipiCollab (IdTipoCollab, DsTipoCollab, IdCodiceInps) VALUES ('AG', 'Agente di commercio', 'ENA');
