-- The recovery item of document expense rows: ordinary VAT, goods revenue account.
INSERT INTO VociRecupero (IdVoceRecupero, DsVoceRecupero, IdIva, IdTipoRicavo, IdConto, IdContoCCR, IdVoceCR, IdCommessa) VALUES ('SPE', 'Spese di spedizione', '22', '', '40010001', '', '', '');
