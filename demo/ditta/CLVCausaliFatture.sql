-- Subcontracting-invoice causal.
INSERT INTO CLVCausaliFatture (IdCausale, DsCausale, FlUtilizzo, IdConto, IdContoCCR, IdVoceCR, IdCommessa, SerieRegistro, FlTipoDocumento, IdIva, FlScorporo, IdCausaleCont) VALUES ('FT', 'Fattura di conto lavoro', 0, '', '', '', '', 1, 1, '', 0, 'FA');
