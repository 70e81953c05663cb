-- Rules of the derived price lists.
INSERT INTO ListiniRegole (KListino, FlTipoAgg, IdCodiceAgg, FlTipoAppl, Valore, Percentuale, ValoreArrot, FlTipoArrot) VALUES (2, 9, '', 3, 0, -10, 0, 0);
INSERT INTO ListiniRegole (KListino, FlTipoAgg, IdCodiceAgg, FlTipoAppl, Valore, Percentuale, ValoreArrot, FlTipoArrot) VALUES (2, 3, 'TRP-18V', 3, 0, -5, 0, 0);
INSERT INTO ListiniRegole (KListino, FlTipoAgg, IdCodiceAgg, FlTipoAppl, Valore, Percentuale, ValoreArrot, FlTipoArrot) VALUES (3, 9, '', 0, 0, 0, 0.05, 1);
INSERT INTO ListiniRegole (KListino, FlTipoAgg, IdCodiceAgg, FlTipoAppl, Valore, Percentuale, ValoreArrot, FlTipoArrot) VALUES (4, 1, 'BULL', 4, 0.01, 0, 0, 0);
