-- Verdi Anna is the area manager of Rossi Mario: half of his base.
INSERT INTO PercCapoArea (KPercCapoArea, IdAgente, IdAgenteC, PercImponibile, PercProvvigione, DataInizio, DataFine) VALUES (1, 'A1', 'A3', 50, 3, '2024-01-01 00:00:00.000', '2099-12-31 00:00:00.000');
