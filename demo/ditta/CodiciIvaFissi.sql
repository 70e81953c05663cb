-- Fixed VAT codes by validity date. Collection fees are out of scope (E15); transport, packing and
-- sundry expenses follow the goods (no code); labour of renovations takes the reduced 10%.
INSERT INTO CodiciIvaFissi (DataValidita, IdIvaArt15, IdIvaBollo, IdIvaOmaggi, IdIvaSplit, IdIvaSpeseIncasso, IdIvaSpeseTrasporto, IdIvaSpeseImballo, IdIvaSpeseVarie, IdIvaRidottaRistr, IdIvaCassaPrevidenza) VALUES ('2020-01-01 00:00:00.000', 'E15', 'E15', 'O22', '22', 'E15', '', '', '', '10', '22');
