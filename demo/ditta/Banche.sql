-- Banks of the customers' collections.
INSERT INTO Banche (IdBanca, DsBanca, ABI, CAB, Localita, FlUtilizzo) VALUES ('B01', 'Banca Emiliana di Credito - Sede', '05387', '02400', 'Bologna', 0);
INSERT INTO Banche (IdBanca, DsBanca, ABI, CAB, Localita, FlUtilizzo) VALUES ('B02', 'Cassa di Risparmio Padana - Modena centro', '06230', '12930', 'Modena', 0);
