-- The agents' mobile data: A1 of kind 3 (every table), A2 of kind 0 (none), A3 of kind 1.
INSERT INTO FVAgenti (IdAgente, IdListaArticoli, FlTipoGestione, FlUtilizzo) VALUES ('A1', 'L1', 3, 0);
INSERT INTO FVAgenti (IdAgente, IdListaArticoli, FlTipoGestione, FlUtilizzo) VALUES ('A2', 'L1', 0, 0);
INSERT INTO FVAgenti (IdAgente, IdListaArticoli, FlTipoGestione, FlUtilizzo) VALUES ('A3', 'L1', 1, 0);
