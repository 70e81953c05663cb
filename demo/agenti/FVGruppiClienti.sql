-- Customer groups of the devices.
INSERT INTO FVGruppiClienti (IdGruppoCliente, DsGruppoCliente, FlUtilizzo) VALUES ('G01', 'Bar e ristoranti', 0);
INSERT INTO FVGruppiClienti (IdGruppoCliente, DsGruppoCliente, FlUtilizzo) VALUES ('G02', 'Ferramenta', 0);
