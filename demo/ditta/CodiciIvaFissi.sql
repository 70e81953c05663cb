-- Fixed VAT codes by validity date.
INSERT INTO CodiciIvaFissi (DataValidita, IdIvaArt15, IdIvaBollo, IdIvaOmaggi, IdIvaSplit) VALUES ('2020-01-01 00:00:00.000', 'E15', 'E15', 'O22', '22');
