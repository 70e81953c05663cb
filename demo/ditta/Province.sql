-- Provinces of the DEMO addresses (customers, suppliers, agents, the company).
INSERT INTO Province (IdProvincia, DsProvincia, IdRegione, IdNazione, FlUtilizzo) VALUES ('BO', 'Bologna', 'EMR', 'IT', 0);
INSERT INTO Province (IdProvincia, DsProvincia, IdRegione, IdNazione, FlUtilizzo) VALUES ('MO', 'Modena', 'EMR', 'IT', 0);
INSERT INTO Province (IdProvincia, DsProvincia, IdRegione, IdNazione, FlUtilizzo) VALUES ('RE', 'Reggio Emilia', 'EMR', 'IT', 0);
INSERT INTO Province (IdProvincia, DsProvincia, IdRegione, IdNazione, FlUtilizzo) VALUES ('RN', 'Rimini', 'EMR', 'IT', 0);
INSERT INTO Province (IdProvincia, DsProvincia, IdRegione, IdNazione, FlUtilizzo) VALUES ('MI', 'Milano', 'LOM', 'IT', 0);
