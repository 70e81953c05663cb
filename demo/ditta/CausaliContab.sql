-- Accounting causals of the document causals; FAI posts intra-EU purchase invoices.
INSERT INTO CausaliContab (IdCausale, DsCausale, FlFatturaCEE, FlPartite, FlMovPartite, Segno, FormatoDsRigo) VALUES ('FV', 'Fattura di vendita', 0, 1, 0, 'D', '');
INSERT INTO CausaliContab (IdCausale, DsCausale, FlFatturaCEE, FlPartite, FlMovPartite, Segno, FormatoDsRigo) VALUES ('NC', 'Nota di credito a cliente', 0, 1, 0, 'A', '');
INSERT INTO CausaliContab (IdCausale, DsCausale, FlFatturaCEE, FlPartite, FlMovPartite, Segno, FormatoDsRigo) VALUES ('CO', 'Corrispettivi', 0, 0, 0, 'D', '');
INSERT INTO CausaliContab (IdCausale, DsCausale, FlFatturaCEE, FlPartite, FlMovPartite, Segno, FormatoDsRigo) VALUES ('FA', 'Fattura di acquisto', 0, 1, 0, 'A', '');
INSERT INTO CausaliContab (IdCausale, DsCausale, FlFatturaCEE, FlPartite, FlMovPartite, Segno, FormatoDsRigo) VALUES ('FAI', 'Fattura di acquisto intracomunitaria', 1, 1, 0, 'A', '');
INSERT INTO CausaliContab (IdCausale, DsCausale, FlFatturaCEE, FlPartite, FlMovPartite, Segno, FormatoDsRigo) VALUES ('AF', 'Autofattura', 0, 0, 0, 'A', '');
-- The collections the agents' import posts, and the VAT register kind of each causal.
INSERT INTO CausaliContab (IdCausale, DsCausale, FlFatturaCEE, FlPartite, FlMovPartite, Segno, FormatoDsRigo, FlTipoRegistro, FlMovTransitorio, Opzioni) VALUES ('INC', 'Incasso da cliente', 0, 1, 2, 'A', '', 0, 0, '');
UPDATE CausaliContab SET FlTipoRegistro = 1 WHERE IdCausale IN ('FV', 'NC');
UPDATE CausaliContab SET FlTipoRegistro = 3 WHERE IdCausale = 'CO';
UPDATE CausaliContab SET FlTipoRegistro = 4 WHERE IdCausale IN ('FA', 'FAI', 'AF');
