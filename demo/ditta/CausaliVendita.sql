-- Retail-sale causal: prices include VAT.
INSERT INTO CausaliVendita (IdCausale, DsCausale, FlUtilizzo, IdConto, IdContoCCR, IdVoceCR, IdCommessa, Serie, FlScorporo, IdCausaleCont) VALUES ('VB', 'Vendita al banco IVA compresa', 0, '', '', '', '', 1, 1, 'CO');
