-- Instalment rows: days to the first due date, then from the previous one.
INSERT INTO PagamentiD (IdPagamento, NumeroRata, Decorrenza) VALUES ('B345', 1, 30);
INSERT INTO PagamentiD (IdPagamento, NumeroRata, Decorrenza) VALUES ('B345', 2, 15);
-- The receipts of RBP3 carry 50, 25 and 25 per cent of the amount.
INSERT INTO PagamentiD (IdPagamento, NumeroRata, Decorrenza, IdTipoMovimento, Percentuale) VALUES ('RBP3', 1, 30, 'RB', 50);
INSERT INTO PagamentiD (IdPagamento, NumeroRata, Decorrenza, IdTipoMovimento, Percentuale) VALUES ('RBP3', 2, 30, 'RB', 25);
INSERT INTO PagamentiD (IdPagamento, NumeroRata, Decorrenza, IdTipoMovimento, Percentuale) VALUES ('RBP3', 3, 30, 'RB', 25);
