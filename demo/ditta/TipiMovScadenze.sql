-- Instalment movement types and their payment kinds ("TR" bill of exchange, "BO" bank transfer);
-- receipts and bills charge a collection fee per instalment.
INSERT INTO TipiMovScadenze (IdTipoMovimento, DsTipoMovimento, FlScadenza, FlTipoPagamento, FlSpeseIncasso) VALUES ('RD', 'Rimessa diretta', 1, '0', 0);
INSERT INTO TipiMovScadenze (IdTipoMovimento, DsTipoMovimento, FlScadenza, FlTipoPagamento, FlSpeseIncasso) VALUES ('RB', 'Ricevuta bancaria', 1, '1', 1);
INSERT INTO TipiMovScadenze (IdTipoMovimento, DsTipoMovimento, FlScadenza, FlTipoPagamento, FlSpeseIncasso) VALUES ('BB', 'Bonifico bancario', 1, 'BO', 0);
INSERT INTO TipiMovScadenze (IdTipoMovimento, DsTipoMovimento, FlScadenza, FlTipoPagamento, FlSpeseIncasso) VALUES ('TR', 'Tratta', 1, 'TR', 1);
INSERT INTO TipiMovScadenze (IdTipoMovimento, DsTipoMovimento, FlScadenza, FlTipoPagamento, FlSpeseIncasso) VALUES ('GC', 'Giroconto', 0, '', 0);
-- The movements on an instalment: collections, rebates and reissues (4), credit notes (2),
-- advances (3), collection expenses (5).
INSERT INTO TipiMovScadenze (IdTipoMovimento, DsTipoMovimento, FlScadenza, FlTipoPagamento, FlSpeseIncasso) VALUES ('AC', 'Incasso/pagamento', 4, '', 0);
INSERT INTO TipiMovScadenze (IdTipoMovimento, DsTipoMovimento, FlScadenza, FlTipoPagamento, FlSpeseIncasso) VALUES ('SC', 'Abbuono', 4, '', 0);
INSERT INTO TipiMovScadenze (IdTipoMovimento, DsTipoMovimento, FlScadenza, FlTipoPagamento, FlSpeseIncasso) VALUES ('NC', 'Nota di credito', 2, '', 0);
INSERT INTO TipiMovScadenze (IdTipoMovimento, DsTipoMovimento, FlScadenza, FlTipoPagamento, FlSpeseIncasso) VALUES ('AN', 'Anticipo', 3, '', 0);
INSERT INTO TipiMovScadenze (IdTipoMovimento, DsTipoMovimento, FlScadenza, FlTipoPagamento, FlSpeseIncasso) VALUES ('RS', 'Riemissione effetto', 4, '', 0);
INSERT INTO TipiMovScadenze (IdTipoMovimento, DsTipoMovimento, FlScadenza, FlTipoPagamento, FlSpeseIncasso) VALUES ('SI', 'Spese di incasso', 5, '', 0);
