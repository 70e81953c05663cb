-- Revenue counterparts: goods by ledger, services for any customer.
INSERT INTO Contropartite (IdTipo, IdMastro, IdAttivita, IdMagazzino, IdConto, IdContoStorno, IdContoCCR, IdVoceCR, IdCommessa) VALUES ('MER', 'CLIT', '', 0, '40010001', '40010001', '', '', '');
INSERT INTO Contropartite (IdTipo, IdMastro, IdAttivita, IdMagazzino, IdConto, IdContoStorno, IdContoCCR, IdVoceCR, IdCommessa) VALUES ('MER', 'CLES', '', 0, '40010003', '40010003', '', '', '');
INSERT INTO Contropartite (IdTipo, IdMastro, IdAttivita, IdMagazzino, IdConto, IdContoStorno, IdContoCCR, IdVoceCR, IdCommessa) VALUES ('SER', '', '', 0, '40010002', '40010002', '', '', '');
