-- Sales agents: the three the concentrator's devices belong to.
INSERT INTO Agenti (IdAgente, DsAgente, Indirizzo, Localita, IdProvincia, IdZona, PercProvvigione, FlScontoPag, FlScontiTesta, FlScontiRigo, FlUtilizzo) VALUES ('A1', 'Rossi Mario', 'Via Saragozza 40', 'Bologna', 'BO', 'EM', 5, 1, 1, 1, 0);
INSERT INTO Agenti (IdAgente, DsAgente, Indirizzo, Localita, IdProvincia, IdZona, PercProvvigione, FlScontoPag, FlScontiTesta, FlScontiRigo, FlUtilizzo) VALUES ('A2', 'Bianchi Luca', 'Via Giardini 12', 'Modena', 'MO', 'EM', 4, 0, 1, 1, 0);
INSERT INTO Agenti (IdAgente, DsAgente, Indirizzo, Localita, IdProvincia, IdZona, PercProvvigione, FlScontoPag, FlScontiTesta, FlScontiRigo, FlUtilizzo) VALUES ('A3', 'Verdi Anna', 'Corso Vercelli 8', 'Milano', 'MI', 'LO', 3, 0, 0, 1, 0);
