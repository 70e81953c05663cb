-- Ledgers of customers and suppliers (FlTipoMastro: 1 Italian customers, 2 foreign customers, 3 Italian suppliers, 4 foreign suppliers).
INSERT INTO Mastri (IdMastro, DsMastro, FlTipoMastro) VALUES ('CLIT', 'Clienti Italia', 1);
INSERT INTO Mastri (IdMastro, DsMastro, FlTipoMastro) VALUES ('CLES', 'Clienti esteri', 2);
INSERT INTO Mastri (IdMastro, DsMastro, FlTipoMastro) VALUES ('FOIT', 'Fornitori Italia', 3);
INSERT INTO Mastri (IdMastro, DsMastro, FlTipoMastro) VALUES ('FOES', 'Fornitori esteri', 4);
