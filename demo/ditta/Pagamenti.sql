-- Payment terms.
INSERT INTO Pagamenti (IdPagamento, DsPagamento, IdTipoMovimento, NumRate, GiorniPrimaRata, GiorniTraRate, FlFineMese, ScontoPagamento) VALUES ('RD', 'Rimessa diretta', 'RD', 1, 0, 0, 0, 0);
INSERT INTO Pagamenti (IdPagamento, DsPagamento, IdTipoMovimento, NumRate, GiorniPrimaRata, GiorniTraRate, FlFineMese, ScontoPagamento) VALUES ('RB30', 'Ricevuta bancaria 30 gg f.m.', 'RB', 1, 30, 0, 1, 0);
INSERT INTO Pagamenti (IdPagamento, DsPagamento, IdTipoMovimento, NumRate, GiorniPrimaRata, GiorniTraRate, FlFineMese, ScontoPagamento) VALUES ('RB36', 'Ricevuta bancaria 30/60 gg f.m.', 'RB', 2, 30, 30, 1, 0);
INSERT INTO Pagamenti (IdPagamento, DsPagamento, IdTipoMovimento, NumRate, GiorniPrimaRata, GiorniTraRate, FlFineMese, ScontoPagamento) VALUES ('BB60', 'Bonifico 60 gg d.f.', 'BB', 1, 60, 0, 0, 0);
