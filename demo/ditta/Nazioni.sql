-- Nations: the member states the OSS/IOSS rules ask about and one outside the Union.
INSERT INTO Nazioni (IdNazione, DsNazione, IdIso, FlMembroCEE, FlUtilizzo) VALUES ('I', 'Italia', 'IT', 1, 0);
INSERT INTO Nazioni (IdNazione, DsNazione, IdIso, FlMembroCEE, FlUtilizzo) VALUES ('F', 'Francia', 'FR', 1, 0);
INSERT INTO Nazioni (IdNazione, DsNazione, IdIso, FlMembroCEE, FlUtilizzo) VALUES ('D', 'Germania', 'DE', 1, 0);
INSERT INTO Nazioni (IdNazione, DsNazione, IdIso, FlMembroCEE, FlUtilizzo) VALUES ('CH', 'Svizzera', 'CH', 0, 0);
