-- Cost counterparts: goods and services for any supplier.
INSERT INTO ContiCosto (IdTipo, IdMastro, IdAttivita, IdMagazzino, IdConto, IdContoStorno, IdContoCCR, IdVoceCR, IdCommessa) VALUES ('MER', '', '', 0, '30010001', '30010001', '', '', '');
INSERT INTO ContiCosto (IdTipo, IdMastro, IdAttivita, IdMagazzino, IdConto, IdContoStorno, IdContoCCR, IdVoceCR, IdCommessa) VALUES ('SER', '', '', 0, '30010002', '30010002', '', '', '');
