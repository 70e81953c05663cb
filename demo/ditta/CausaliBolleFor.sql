-- Supplier delivery-note causal: loads the stock as a purchase.
INSERT INTO CausaliBolleFor (IdCausale, DsCausale, FlUtilizzo, IdConto, IdContoCCR, IdVoceCR, IdCommessa, Serie, IdCausaleMaga, FlGeneraFattura, FlScorporo) VALUES ('BFA', 'DDT di acquisto', 0, '', '', '', '', 1, 'CA', 1, 0);
