-- Mobile data of the customers; the last two have lost their customer or destination.
INSERT INTO FVClienti (IdConto, IdDestinazione, FlUtilizzo) VALUES ('C0001', 0, 0);
INSERT INTO FVClienti (IdConto, IdDestinazione, FlUtilizzo) VALUES ('C0001', 1, 0);
INSERT INTO FVClienti (IdConto, IdDestinazione, FlUtilizzo) VALUES ('C0002', 0, 0);
INSERT INTO FVClienti (IdConto, IdDestinazione, FlUtilizzo) VALUES ('C9999', 0, 0);
INSERT INTO FVClienti (IdConto, IdDestinazione, FlUtilizzo) VALUES ('C0001', 7, 0);
