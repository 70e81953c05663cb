-- INPS codes: the separate scheme of professionals and the agents' pension fund.
INSERT INTO CodiciInps (IdCodiceInps, DsCodiceInps, FlTipoEnte) VALUES ('GS', 'Gestione separata', 0);
INSERT INTO CodiciInps (IdCodiceInps, DsCodiceInps, FlTipoEnte) VALUES ('ENA', 'Enasarco', 1);
