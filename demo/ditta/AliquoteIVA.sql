-- VAT codes.
INSERT INTO AliquoteIVA (IdIva, DsIva, Aliquota, FlTipoIva, IdIvaOmaggioImp, IdIvaOmaggioImpIva, FlUtilizzo) VALUES ('22', 'Aliquota ordinaria 22%', 22, 0, 'O22', 'O22', 0);
INSERT INTO AliquoteIVA (IdIva, DsIva, Aliquota, FlTipoIva, IdIvaOmaggioImp, IdIvaOmaggioImpIva, FlUtilizzo) VALUES ('10', 'Aliquota ridotta 10%', 10, 0, '', '', 0);
INSERT INTO AliquoteIVA (IdIva, DsIva, Aliquota, FlTipoIva, IdIvaOmaggioImp, IdIvaOmaggioImpIva, FlUtilizzo) VALUES ('4', 'Aliquota minima 4%', 4, 0, '', '', 0);
INSERT INTO AliquoteIVA (IdIva, DsIva, Aliquota, FlTipoIva, IdIvaOmaggioImp, IdIvaOmaggioImpIva, FlUtilizzo) VALUES ('O22', 'Omaggi 22%', 22, 0, '', '', 0);
INSERT INTO AliquoteIVA (IdIva, DsIva, Aliquota, FlTipoIva, IdIvaOmaggioImp, IdIvaOmaggioImpIva, FlUtilizzo) VALUES ('E15', 'Escluso art. 15', 0, 2, '', '', 0);
INSERT INTO AliquoteIVA (IdIva, DsIva, Aliquota, FlTipoIva, IdIvaOmaggioImp, IdIvaOmaggioImpIva, FlUtilizzo) VALUES ('N41', 'Non imponibile art. 41', 0, 1, '', '', 0);
INSERT INTO AliquoteIVA (IdIva, DsIva, Aliquota, FlTipoIva, IdIvaOmaggioImp, IdIvaOmaggioImpIva, FlUtilizzo, FlTipoEsportazione, FlTipoPlafond, FlLiquidazione) VALUES ('N8', 'Non imponibile art. 8 c.1 lett. c (lettera di intento)', 0, 1, '', '', 0, 1, 0, 0);
INSERT INTO AliquoteIVA (IdIva, DsIva, Aliquota, FlTipoIva, IdIvaOmaggioImp, IdIvaOmaggioImpIva, FlUtilizzo, FlTipoEsportazione, FlTipoPlafond, FlLiquidazione) VALUES ('P8', 'Acquisti con plafond art. 8 c.1 lett. c', 0, 1, '', '', 0, 0, 1, 0);
-- Exempt and non-taxable amounts bear stamp duty; gifts at 22% go to the gift declaration.
UPDATE AliquoteIVA SET FlBollo = 1 WHERE IdIva IN ('E15', 'N41', 'N8');
UPDATE AliquoteIVA SET FlOmaggio = 1, FlStDicOmaggi = 1 WHERE IdIva = 'O22';
