-- Subcontracting-order causal, numbered on series 1.
INSERT INTO CLVCausaliOrdini (IdCausale, DsCausale, FlUtilizzo, IdConto, IdContoCCR, IdVoceCR, IdCommessa, Serie) VALUES ('OT', 'Ordine a terzista', 0, '', '', '', '', 1);
