-- The recovery item of document expense rows: ordinary VAT, goods revenue account.
INSERT INTO VociRecupero (IdVoceRecupero, DsVoceRecupero, IdIva, IdTipoRicavo, IdConto, IdContoCCR, IdVoceCR, IdCommessa) VALUES ('SPE', 'Spese di spedizione', '22', '', '40010001', '', '', '');
-- The recovery item of the withholding row of customer invoices.
INSERT INTO VociRecupero (IdVoceRecupero, DsVoceRecupero, IdIva, IdTipoRicavo, IdConto, IdContoCCR, IdVoceCR, IdCommessa) VALUES ('RIT', 'Ritenuta', '22', '', '40010001', '', '', '');
