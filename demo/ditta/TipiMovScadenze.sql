-- Instalment movement types and their payment kinds.
INSERT INTO TipiMovScadenze (IdTipoMovimento, DsTipoMovimento, FlScadenza, FlTipoPagamento) VALUES ('RD', 'Rimessa diretta', 1, 0);
INSERT INTO TipiMovScadenze (IdTipoMovimento, DsTipoMovimento, FlScadenza, FlTipoPagamento) VALUES ('RB', 'Ricevuta bancaria', 1, 1);
INSERT INTO TipiMovScadenze (IdTipoMovimento, DsTipoMovimento, FlScadenza, FlTipoPagamento) VALUES ('BB', 'Bonifico bancario', 1, 3);
INSERT INTO TipiMovScadenze (IdTipoMovimento, DsTipoMovimento, FlScadenza, FlTipoPagamento) VALUES ('GC', 'Giroconto', 0, 0);
