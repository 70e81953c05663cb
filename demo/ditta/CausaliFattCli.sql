-- Invoice causals on sales register 1: an invoice and a credit note (document kind 3).
INSERT INTO CausaliFattCli (IdCausale, DsCausale, SerieRegistro, FlRicFiscale, FlTipoDocumento, FlUtilizzo, FlScorporo, IdConto, IdContoCCR, IdVoceCR, IdCommessa, IdCausaleCont, FlIvaManodopera, FlTipoEmissione, FlFatturaXML) VALUES ('FTV', 'Fattura di vendita', 1, 0, 1, 0, 0, '', '', '', '', 'FV', 0, 0, 0);
INSERT INTO CausaliFattCli (IdCausale, DsCausale, SerieRegistro, FlRicFiscale, FlTipoDocumento, FlUtilizzo, FlScorporo, IdConto, IdContoCCR, IdVoceCR, IdCommessa, IdCausaleCont, FlIvaManodopera, FlTipoEmissione, FlFatturaXML) VALUES ('NCV', 'Nota di credito a cliente', 1, 0, 3, 0, 0, '', '', '', '', 'NC', 0, 0, 0);
-- Accompanying invoice: the goods leave the warehouse with it (SV).
INSERT INTO CausaliFattCli (IdCausale, DsCausale, SerieRegistro, FlRicFiscale, FlTipoDocumento, FlUtilizzo, FlScorporo, IdConto, IdContoCCR, IdVoceCR, IdCommessa, IdCausaleCont, FlIvaManodopera, FlTipoEmissione, FlFatturaXML, IdCausaleMaga) VALUES ('FTA', 'Fattura accompagnatoria', 1, 0, 1, 0, 0, '', '', '', '', 'FV', 0, 0, 0, 'SV');
-- The invoice causals above post on the sales register (kind 1).
UPDATE CausaliFattCli SET FlTipoRegistro = 1 WHERE FlTipoRegistro IS NULL;
