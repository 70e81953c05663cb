-- Regions of the provinces the DEMO company's customers, suppliers and agents live in.
INSERT INTO Regioni (IdRegione, DsRegione, IdNazione, FlUtilizzo) VALUES ('EMR', 'Emilia-Romagna', 'IT', 0);
INSERT INTO Regioni (IdRegione, DsRegione, IdNazione, FlUtilizzo) VALUES ('LOM', 'Lombardia', 'IT', 0);
