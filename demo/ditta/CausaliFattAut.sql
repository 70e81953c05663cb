-- Self-invoice causal.
INSERT INTO CausaliFattAut (IdCausale, DsCausale, FlUtilizzo, IdConto, IdContoCCR, IdVoceCR, IdCommessa, SerieRegistro, FlTipoDocumento, IdIva, FlScorporo, IdCausaleCont) VALUES ('AF', 'Autofattura', 0, '', '', '', '', 1, 1, '', 0, 'AF');
