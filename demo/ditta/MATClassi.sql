-- Serial classes: "TR" builds "TR", the two-digit year and a five-digit protocol.
INSERT INTO MATClassi (IdClasseMat, DsClasseMat, FlTipoClasse, FlUnivoca, Incremento, FlUtilizzo) VALUES ('TR', 'Trapani', 0, 0, 1, 0);
