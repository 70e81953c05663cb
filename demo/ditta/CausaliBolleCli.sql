-- Delivery-note causal, numbered on series 1.
INSERT INTO CausaliBolleCli (IdCausale, DsCausale, FlUtilizzo, IdConto, IdContoCCR, IdVoceCR, IdCommessa, Serie, FlGeneraFattura, FlScorporo, FlIvaManodopera) VALUES ('DDT', 'DDT di vendita', 0, '', '', '', '', 1, 1, 0, 0);
-- Delivery-note causal that unloads the goods sold from stock (SV).
INSERT INTO CausaliBolleCli (IdCausale, DsCausale, FlUtilizzo, IdConto, IdContoCCR, IdVoceCR, IdCommessa, Serie, FlGeneraFattura, FlScorporo, FlIvaManodopera, IdCausaleMaga) VALUES ('DV', 'DDT di vendita con scarico', 0, '', '', '', '', 1, 1, 0, 0, 'SV');
-- Delivery-note causal that moves goods to another warehouse (TR, loaded there by TA).
INSERT INTO CausaliBolleCli (IdCausale, DsCausale, FlUtilizzo, IdConto, IdContoCCR, IdVoceCR, IdCommessa, Serie, FlGeneraFattura, FlScorporo, FlIvaManodopera, IdCausaleMaga) VALUES ('DT', 'DDT di trasferimento', 0, '', '', '', '', 1, 0, 0, 0, 'TR');
