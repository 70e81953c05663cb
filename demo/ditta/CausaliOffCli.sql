-- Customer-offer causal, numbered on series 1.
INSERT INTO CausaliOffCli (IdCausale, DsCausale, FlUtilizzo, IdConto, IdContoCCR, IdVoceCR, IdCommessa, Serie, FlScorporo, FlIvaManodopera) VALUES ('OF', 'Offerta a cliente', 0, '', '', '', '', 1, 0, 0);
