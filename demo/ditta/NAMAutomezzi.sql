-- Vehicles proposed on delivery notes: the company's own van, one of customer
-- C0001, one of carrier S01.
INSERT INTO NAMAutomezzi (IdAutomezzo, Nominativo, Targa, FlTipo, IdContoTp, IdConto, IdSpedizioniere, FlPreferenziale, FlUtilizzo) VALUES (1, 'Mario Bianchi', 'FD123AB', 0, '', '', '', 1, 0);
INSERT INTO NAMAutomezzi (IdAutomezzo, Nominativo, Targa, FlTipo, IdContoTp, IdConto, IdSpedizioniere, FlPreferenziale, FlUtilizzo) VALUES (2, 'Luca Rinaldi', 'EZ456CD', 1, 'CL', 'C0001', '', 1, 0);
INSERT INTO NAMAutomezzi (IdAutomezzo, Nominativo, Targa, FlTipo, IdContoTp, IdConto, IdSpedizioniere, FlPreferenziale, FlUtilizzo) VALUES (3, 'Paolo Verdi', 'GA789EF', 2, '', '', 'S01', 1, 0);
