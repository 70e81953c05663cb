-- Cost and revenue items of the analytic accounting.
INSERT INTO TipiVociCR (IdTipoVoceCR, DsTipoVoceCR) VALUES ('SERV', 'Servizi');
INSERT INTO VociCR (IdVoceCR, DsVoceCR, IdTipoVoceCR, FlUtilizzo) VALUES ('V01', 'Consulenze', 'SERV', 0);
