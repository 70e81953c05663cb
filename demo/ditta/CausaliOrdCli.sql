-- Customer-order causal, numbered on series 1.
INSERT INTO CausaliOrdCli (IdCausale, DsCausale, FlUtilizzo, IdConto, IdContoCCR, IdVoceCR, IdCommessa, Serie, FlTipoEvasione, FlScorporo, FlAperto, FlIvaManodopera, FlEscludiProd) VALUES ('OC', 'Ordine da cliente', 0, '', '', '', '', 1, 0, 0, 0, 0, 0);
