-- Mobile data of the customers; the last two have lost their customer or destination.
INSERT INTO FVClienti (IdConto, IdDestinazione, FlUtilizzo) VALUES ('C0001', 0, 0);
INSERT INTO FVClienti (IdConto, IdDestinazione, FlUtilizzo) VALUES ('C0001', 1, 0);
INSERT INTO FVClienti (IdConto, IdDestinazione, FlUtilizzo) VALUES ('C0002', 0, 0);
INSERT INTO FVClienti (IdConto, IdDestinazione, FlUtilizzo) VALUES ('C0002', 2, 0);
INSERT INTO FVClienti (IdConto, IdDestinazione, FlUtilizzo) VALUES ('C9999', 0, 0);
INSERT INTO FVClienti (IdConto, IdDestinazione, FlUtilizzo) VALUES ('C0001', 7, 0);
-- Closing days (3 the whole day, 1 the morning), visiting hours and groups.
UPDATE FVClienti SET FlDocAbituale = 0, IdCausale = 'DDT', FlVariaPrezzi = 1, FlDomenica = 3, FlLunedi = 1, OraVisita01Da = 8.3, OraVisita01A = 12, OraVisita02Da = 15, OraVisita02A = 18, IdGruppoCliente = 'G01' WHERE IdConto = 'C0001' AND IdDestinazione = 0;
UPDATE FVClienti SET FlDocAbituale = 1, IdCausale = 'FTV', FlDomenica = 3, OraVisita01Da = 9, OraVisita01A = 11, IdGruppoCliente = 'G01' WHERE IdConto = 'C0001' AND IdDestinazione = 1;
UPDATE FVClienti SET FlDocAbituale = 0, IdCausale = 'DV', FlSabato = 3, FlDomenica = 3, OraVisita01Da = 14, OraVisita01A = 17.3, IdGruppoCliente = 'G02' WHERE IdConto = 'C0002' AND IdDestinazione = 0;
