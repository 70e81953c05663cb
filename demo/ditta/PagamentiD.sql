-- Instalment rows: days to the first due date, then from the previous one.
INSERT INTO PagamentiD (IdPagamento, NumeroRata, Decorrenza) VALUES ('B345', 1, 30);
INSERT INTO PagamentiD (IdPagamento, NumeroRata, Decorrenza) VALUES ('B345', 2, 15);
