-- Languages of documents and texts.
INSERT INTO Lingue (IdLingua, DsLingua, FlUtilizzo) VALUES (1, 'Italiano', 0);
INSERT INTO Lingue (IdLingua, DsLingua, FlUtilizzo) VALUES (2, 'Inglese', 0);
