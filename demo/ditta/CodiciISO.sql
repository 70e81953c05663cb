-- ISO country codes of the DEMO nations.
INSERT INTO CodiciISO (IdIso, DsIso, FlUtilizzo) VALUES ('IT', 'Italia', 0);
INSERT INTO CodiciISO (IdIso, DsIso, FlUtilizzo) VALUES ('FR', 'Francia', 0);
INSERT INTO CodiciISO (IdIso, DsIso, FlUtilizzo) VALUES ('DE', 'Germania', 0);
INSERT INTO CodiciISO (IdIso, DsIso, FlUtilizzo) VALUES ('AT', 'Austria', 0);
INSERT INTO CodiciISO (IdIso, DsIso, FlUtilizzo) VALUES ('CH', 'Svizzera', 0);
