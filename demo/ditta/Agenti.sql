-- The agents of the devices with their commission accounts: A1 on the net of every discount,
-- A2 before the payment discount, A3 on the goods before header discounts.
INSERT INTO Agenti (IdAgente, DsAgente, IdConto, FlTipoProvvig, PercProvvigione, FlScontoPag, FlScontiTesta, FlScontiRigo) VALUES ('A1', 'Rossi Mario', '20050001', 0, 5, 1, 1, 1);
INSERT INTO Agenti (IdAgente, DsAgente, IdConto, FlTipoProvvig, PercProvvigione, FlScontoPag, FlScontiTesta, FlScontiRigo) VALUES ('A2', 'Bianchi Luca', '20050002', 0, 4, 0, 1, 1);
INSERT INTO Agenti (IdAgente, DsAgente, IdConto, FlTipoProvvig, PercProvvigione, FlScontoPag, FlScontiTesta, FlScontiRigo) VALUES ('A3', 'Verdi Anna', '20050003', 0, 3, 0, 0, 1);
-- Commission levels of A1: nation first, then product; A3 ends on 2030-12-31.
UPDATE Agenti SET LivNazione = 1, LivProdotto = 2 WHERE IdAgente = 'A1';
UPDATE Agenti SET DataTermine = '2030-12-31 00:00:00.000' WHERE IdAgente = 'A3';
