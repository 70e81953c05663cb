-- A withholding of 20 % on half of the taxable amount, on row type 70 with the item RIT.
INSERT INTO AliquoteDocs (IdAliqDocs, DsAliqDocs, AliquotaRitDocs, PercSoggettoAliqDocs, IdVoceRecuperoAliqDocs, FlNoScontiTesta, TipoRigoAliqDocs) VALUES ('R20', 'Ritenuta', 20, 50, 'RIT', 0, 70);
