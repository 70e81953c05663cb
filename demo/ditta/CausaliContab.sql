-- Accounting causals of the document causals; FAI posts intra-EU purchase invoices.
INSERT INTO CausaliContab (IdCausale, DsCausale, FlFatturaCEE, FlPartite, FlMovPartite, Segno, FormatoDsRigo) VALUES ('FV', 'Fattura di vendita', 0, 1, 0, 'D', '');
INSERT INTO CausaliContab (IdCausale, DsCausale, FlFatturaCEE, FlPartite, FlMovPartite, Segno, FormatoDsRigo) VALUES ('NC', 'Nota di credito a cliente', 0, 1, 0, 'A', '');
INSERT INTO CausaliContab (IdCausale, DsCausale, FlFatturaCEE, FlPartite, FlMovPartite, Segno, FormatoDsRigo) VALUES ('CO', 'Corrispettivi', 0, 0, 0, 'D', '');
INSERT INTO CausaliContab (IdCausale, DsCausale, FlFatturaCEE, FlPartite, FlMovPartite, Segno, FormatoDsRigo) VALUES ('FA', 'Fattura di acquisto', 0, 1, 0, 'A', '');
INSERT INTO CausaliContab (IdCausale, DsCausale, FlFatturaCEE, FlPartite, FlMovPartite, Segno, FormatoDsRigo) VALUES ('FAI', 'Fattura di acquisto intracomunitaria', 1, 1, 0, 'A', '');
INSERT INTO CausaliContab (IdCausale, DsCausale, FlFatturaCEE, FlPartite, FlMovPartite, Segno, FormatoDsRigo) VALUES ('AF', 'Autofattura', 0, 0, 0, 'A', '');
