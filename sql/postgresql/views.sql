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

-- Every unit of a product: 1 the primary unit (factor 1), 2 and 3 the others
-- with the factors that bring them to the primary one; empty units left out.
CREATE VIEW vArticoliUm AS
SELECT IdProdotto, IdUm1 AS IdUm, 1 AS NumOrdine, CAST( 1 AS DECIMAL(19,6) ) AS FattConv
FROM Articoli
WHERE COALESCE( IdUm1, '' ) <> ''
UNION ALL
SELECT IdProdotto, IdUM2, 2, FattConv12
FROM Articoli
WHERE COALESCE( IdUM2, '' ) <> ''
UNION ALL
SELECT IdProdotto, IdUM3, 3, FattConv13
FROM Articoli
WHERE COALESCE( IdUM3, '' ) <> '';

-- The storage locations allowed in each warehouse.
CREATE VIEW vCollocazioniMag AS
SELECT IdMagazzino, IdCollocazione
FROM Collocazioni;

-- The product's description on the document row that produced a stock
-- movement row, by the row's document type and row key.
CREATE VIEW vDescrDocMaga AS
SELECT M.KMovMag, M.IdProdotto, R.Descrizione
FROM MovMagazzino M JOIN BolleCliRighe R ON R.KBolleCliR = M.KRigoDoc
WHERE M.FlTipoDocum = 0
UNION ALL
SELECT M.KMovMag, M.IdProdotto, R.Descrizione
FROM MovMagazzino M JOIN FattureCliRighe R ON R.KFattCliR = M.KRigoDoc
WHERE M.FlTipoDocum = 1
UNION ALL
SELECT M.KMovMag, M.IdProdotto, R.Descrizione
FROM MovMagazzino M JOIN VenditeDettR R ON R.KVenditaDettR = M.KRigoDoc
WHERE M.FlTipoDocum = 6
UNION ALL
SELECT M.KMovMag, M.IdProdotto, R.Descrizione
FROM MovMagazzino M JOIN BolleForRighe R ON R.KBolleForR = M.KRigoDoc
WHERE M.FlTipoDocum = 10
UNION ALL
SELECT M.KMovMag, M.IdProdotto, R.Descrizione
FROM MovMagazzino M JOIN FattureForRighe R ON R.KFattForR = M.KRigoDoc
WHERE M.FlTipoDocum = 11
UNION ALL
SELECT M.KMovMag, M.IdProdotto, R.Descrizione
FROM MovMagazzino M JOIN FattureAutRighe R ON R.KFattAutR = M.KRigoDoc
WHERE M.FlTipoDocum = 13;
