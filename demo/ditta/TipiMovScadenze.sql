-- Instalment movement types and their payment kinds ("TR" bill of exchange, "BO" bank transfer);
-- receipts and bills charge a collection fee per instalment.
INSERT INTO TipiMovScadenze (IdTipoMovimento, DsTipoMovimento, FlScadenza, FlTipoPagamento, FlSpeseIncasso) VALUES ('RD', 'Rimessa diretta', 1, '0', 0);
INSERT INTO TipiMovScadenze (IdTipoMovimento, DsTipoMovimento, FlScadenza, FlTipoPagamento, FlSpeseIncasso) VALUES ('RB', 'Ricevuta bancaria', 1, '1', 1);
INSERT INTO TipiMovScadenze (IdTipoMovimento, DsTipoMovimento, FlScadenza, FlTipoPagamento, FlSpeseIncasso) VALUES ('BB', 'Bonifico bancario', 1, 'BO', 0);
INSERT INTO TipiMovScadenze (IdTipoMovimento, DsTipoMovimento, FlScadenza, FlTipoPagamento, FlSpeseIncasso) VALUES ('TR', 'Tratta', 1, 'TR', 1);
INSERT INTO TipiMovScadenze (IdTipoMovimento, DsTipoMovimento, FlScadenza, FlTipoPagamento, FlSpeseIncasso) VALUES ('GC', 'Giroconto', 0, '', 0);
