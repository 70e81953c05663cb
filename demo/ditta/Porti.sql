-- Carriage terms.
INSERT INTO Porti (IdPorto, DsPorto, FlUtilizzo) VALUES ('F', 'Franco', 0);
INSERT INTO Porti (IdPorto, DsPorto, FlUtilizzo) VALUES ('A', 'Assegnato', 0);
INSERT INTO Porti (IdPorto, DsPorto, FlUtilizzo) VALUES ('FA', 'Franco con addebito in fattura', 0);
