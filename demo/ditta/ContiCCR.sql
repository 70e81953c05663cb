-- Cost and revenue centres of the analytic accounting.
INSERT INTO MastriCCR (IdMastroCCR, DsMastroCCR) VALUES ('M01', 'Centri aziendali');
INSERT INTO ContiCCR (IdContoCCR, DsContoCCR, IdMastroCCR, FlUtilizzo, FlTipo, FlTransitorio) VALUES ('CC01', 'Sede', 'M01', 0, 0, 0);
INSERT INTO ContiCCR (IdContoCCR, DsContoCCR, IdMastroCCR, FlUtilizzo, FlTipo, FlTransitorio) VALUES ('CC02', 'Filiale', 'M01', 0, 0, 0);
