-- Business activities of the customers.
INSERT INTO Attivita (IdAttivita, DsAttivita, FlUtilizzo) VALUES ('IND', 'Industria', 0);
INSERT INTO Attivita (IdAttivita, DsAttivita, FlUtilizzo) VALUES ('EDI', 'Edilizia', 0);
INSERT INTO Attivita (IdAttivita, DsAttivita, FlUtilizzo) VALUES ('COM', 'Commercio', 0);
INSERT INTO Attivita (IdAttivita, DsAttivita, FlUtilizzo) VALUES ('PRI', 'Privati', 0);
