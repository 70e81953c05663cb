-- Vehicles: V01 loads from the head office's warehouse, V02 from the agent's van.
INSERT INTO FVAutomezzi (IdAutomezzo, DsAutomezzo, Targa, IdMagazzino, FlUtilizzo) VALUES ('V01', 'Furgone sede', 'AB123CD', 1, 0);
INSERT INTO FVAutomezzi (IdAutomezzo, DsAutomezzo, Targa, IdMagazzino, FlUtilizzo) VALUES ('V02', 'Furgone di scorta', 'EF456GH', 2, 0);
