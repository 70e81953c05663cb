-- Nations, by their ISO code (the company's default "IT" and the customers'
-- and suppliers' codes): the member states the OSS/IOSS rules ask about and
-- one outside the Union.
INSERT INTO Nazioni (IdNazione, DsNazione, IdIso, FlMembroCEE, FlUtilizzo) VALUES ('IT', 'Italia', 'IT', 1, 0);
INSERT INTO Nazioni (IdNazione, DsNazione, IdIso, FlMembroCEE, FlUtilizzo) VALUES ('FR', 'Francia', 'FR', 1, 0);
INSERT INTO Nazioni (IdNazione, DsNazione, IdIso, FlMembroCEE, FlUtilizzo) VALUES ('DE', 'Germania', 'DE', 1, 0);
INSERT INTO Nazioni (IdNazione, DsNazione, IdIso, FlMembroCEE, FlUtilizzo) VALUES ('AT', 'Austria', 'AT', 1, 0);
INSERT INTO Nazioni (IdNazione, DsNazione, IdIso, FlMembroCEE, FlUtilizzo) VALUES ('CH', 'Svizzera', 'CH', 0, 0);
