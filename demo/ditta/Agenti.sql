-- The agents of the devices with their commission accounts: A1 on the net of every discount,
-- A2 before the payment discount, A3 on the goods before header discounts.
INSERT INTO Agenti (IdAgente, DsAgente, IdConto, FlTipoProvvig, PercProvvigione, FlScontoPag, FlScontiTesta, FlScontiRigo, Indirizzo, Localita, IdProvincia, IdZona, FlUtilizzo) VALUES ('A1', 'Rossi Mario', '20050001', 0, 5, 1, 1, 1, 'Via Saragozza 40', 'Bologna', 'BO', 'EM', 0);
INSERT INTO Agenti (IdAgente, DsAgente, IdConto, FlTipoProvvig, PercProvvigione, FlScontoPag, FlScontiTesta, FlScontiRigo, Indirizzo, Localita, IdProvincia, IdZona, FlUtilizzo) VALUES ('A2', 'Bianchi Luca', '20050002', 0, 4, 0, 1, 1, 'Via Giardini 12', 'Modena', 'MO', 'EM', 0);
INSERT INTO Agenti (IdAgente, DsAgente, IdConto, FlTipoProvvig, PercProvvigione, FlScontoPag, FlScontiTesta, FlScontiRigo, Indirizzo, Localita, IdProvincia, IdZona, FlUtilizzo) VALUES ('A3', 'Verdi Anna', '20050003', 0, 3, 0, 0, 1, 'Corso Vercelli 8', 'Milano', 'MI', 'LO', 0);
-- Commission levels of A1: nation first, then product; A3 ends on 2030-12-31.
UPDATE Agenti SET LivNazione = 1, LivProdotto = 2 WHERE IdAgente = 'A1';
UPDATE Agenti SET DataTermine = '2030-12-31 00:00:00.000' WHERE IdAgente = 'A3';
