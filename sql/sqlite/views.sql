-- Views of a company database over the dictionary's tables; run after the
-- tables exist.

-- Accounting properties of every document type.
CREATE VIEW vTipiDocumentoContab AS
SELECT FlTipoDocumento, DsTipoDocumento, FlFattura, FlNotaCredito, FlSegno, FlDifferita, FlSplitPay, FlStorno, FlTrasformaIva
FROM TipiDocumento
WHERE FlContabile = 1;

-- Invoicing properties of the invoice types.
CREATE VIEW vTipiDocumentoFatture AS
SELECT FlTipoDocumento, DsTipoDocumento, FlFattura, FlNotaCredito, FlNotaDebito, FlSegno, FlDifferita
FROM TipiDocumento
WHERE FlFattura = 1 OR FlNotaCredito = 1 OR FlNotaDebito = 1;
