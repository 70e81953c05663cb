-- Accounting causals: the collections the agents' import posts, and the sales invoices.
INSERT INTO CausaliContab (IdCausale, DsCausale, FlFatturaCEE, FlPartite, FlMovPartite, Segno, FormatoDsRigo, FlTipoRegistro, FlMovTransitorio, Opzioni) VALUES ('INC', 'Incasso da cliente', 0, 1, 2, 'A', '', 0, 0, '');
INSERT INTO CausaliContab (IdCausale, DsCausale, FlFatturaCEE, FlPartite, FlMovPartite, Segno, FormatoDsRigo, FlTipoRegistro, FlMovTransitorio, Opzioni) VALUES ('FTV', 'Fattura di vendita', 0, 1, 1, 'D', '', 1, 0, '');
