-- Supplier-order causal, numbered on series 1.
INSERT INTO CausaliOrdFor (IdCausale, DsCausale, FlUtilizzo, IdConto, IdContoCCR, IdVoceCR, IdCommessa, Serie, FlTipoEvasione, FlScorporo, FlAperto) VALUES ('OFO', 'Ordine a fornitore', 0, '', '', '', '', 1, 0, 0, 0);
