-- Rules of the derived price lists. Rules are applied in descending FlTipoAgg
-- order and a product takes the first rule that reaches it: the resellers'
-- rule for every product is kind -1 (any kind other than 0 to 3 reaches every
-- product), so it comes after the rule of the product TRP-18V and both apply.
INSERT INTO ListiniRegole (KListino, FlTipoAgg, IdCodiceAgg, FlTipoAppl, Valore, Percentuale, ValoreArrot, FlTipoArrot) VALUES (2, -1, '', 3, 0, -10, 0, 0);
INSERT INTO ListiniRegole (KListino, FlTipoAgg, IdCodiceAgg, FlTipoAppl, Valore, Percentuale, ValoreArrot, FlTipoArrot) VALUES (2, 3, 'TRP-18V', 3, 0, -5, 0, 0);
INSERT INTO ListiniRegole (KListino, FlTipoAgg, IdCodiceAgg, FlTipoAppl, Valore, Percentuale, ValoreArrot, FlTipoArrot) VALUES (3, 9, '', 0, 0, 0, 0.05, 1);
INSERT INTO ListiniRegole (KListino, FlTipoAgg, IdCodiceAgg, FlTipoAppl, Valore, Percentuale, ValoreArrot, FlTipoArrot) VALUES (4, 1, 'BULL', 4, 0.01, 0, 0, 0);
