-- The article list of every agent.
INSERT INTO FVListeArticoli (IdListaArticoli, DsListaArticoli) VALUES ('L1', 'Lista di base');
