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
SELECT IdMagazzino, IdCollocazione, FlPriorita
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

-- The totals of every instalment (TipoScadenza, Esercizio, Protocollo,
-- NumRata): debits, credits and exposure in both currencies, the balance
-- (customers and accounts debit - credit, suppliers credit - debit) and the
-- exposure still carried by bills, and the earliest document date of its
-- rows (the invoice's). An instalment is cleared when
-- SaldoDiv + EsposDiv is 0.
CREATE VIEW vSaldiRate AS
SELECT S.TipoScadenza, S.Esercizio, S.Protocollo, S.NumRata,
  MIN( S.IdContoTp ) AS IdContoTp, MIN( S.IdConto ) AS IdConto, MIN( S.KScadenze ) AS KScadenze,
  MIN( S.DataDocumento ) AS DataDocumento,
  SUM( S.Dare ) AS TotDare, SUM( S.Avere ) AS TotAvere,
  SUM( S.DareDiv ) AS TotDareDiv, SUM( S.AvereDiv ) AS TotAvereDiv,
  CASE WHEN S.TipoScadenza = 2 THEN SUM( S.Avere ) - SUM( S.Dare ) ELSE SUM( S.Dare ) - SUM( S.Avere ) END AS Saldo,
  CASE WHEN S.TipoScadenza = 2 THEN SUM( S.AvereDiv ) - SUM( S.DareDiv ) ELSE SUM( S.DareDiv ) - SUM( S.AvereDiv ) END AS SaldoDiv,
  SUM( S.Esposizione ) AS Espos, SUM( S.EsposizioneDiv ) AS EsposDiv
FROM Scadenze S
GROUP BY S.TipoScadenza, S.Esercizio, S.Protocollo, S.NumRata;

-- The documents a bill or payment pays: for every bill row (FlEffetto 1)
-- with its number (Esercizio = EsercizioEP, Protocollo = ProtocolloEP), the
-- invoices and credit notes (movement types with FlScadenza 1 or 2) on the
-- same instalment, with the document kind of their VAT movement (3 for a
-- credit note without one).
CREATE VIEW vElencoDocumenti_EffPag AS
SELECT S1.TipoScadenza, S1.EsercizioEP AS Esercizio, S1.ProtocolloEP AS Protocollo, S1.KScadenze AS KScadenzeEP,
  S2.KScadenze, S2.DataDocumento, S2.NumRegistro, S2.NumDocumento,
  COALESCE( T.FlTipoDocumento, CASE WHEN TS.FlScadenza = 2 THEN 3 ELSE 1 END ) AS FlTipoDocumento
FROM Scadenze S1
INNER JOIN Scadenze S2 ON S2.TipoScadenza = S1.TipoScadenza AND S2.Esercizio = S1.Esercizio
  AND S2.Protocollo = S1.Protocollo AND S2.NumRata = S1.NumRata AND S2.FlEffetto = 0
INNER JOIN TipiMovScadenze TS ON TS.IdTipoMovimento = S2.IdTipoMovimento
LEFT JOIN MovIvaT T ON T.KRegIvaT = S2.KMovIva AND S2.KMovIva <> 0
WHERE S1.FlEffetto = 1 AND S1.ProtocolloEP <> 0 AND TS.FlScadenza IN ( 1, 2 );

-- The document kinds of electronic invoices (TipoDocumento of the received
-- heads, FEAFattureTeste): one row per kind with whether it is an invoice, a
-- credit note or a debit note. Advances, fee notes, self-invoices and
-- reverse-charge integrations count as invoices.
CREATE VIEW VTipiDocumentoFE AS
SELECT 'TD01' AS TipoDocumento, 1 AS FlFattura, 0 AS FlNotaCredito, 0 AS FlNotaDebito
UNION ALL SELECT 'TD02', 1, 0, 0
UNION ALL SELECT 'TD03', 1, 0, 0
UNION ALL SELECT 'TD04', 0, 1, 0
UNION ALL SELECT 'TD05', 0, 0, 1
UNION ALL SELECT 'TD06', 1, 0, 0
UNION ALL SELECT 'TD16', 1, 0, 0
UNION ALL SELECT 'TD17', 1, 0, 0
UNION ALL SELECT 'TD18', 1, 0, 0
UNION ALL SELECT 'TD19', 1, 0, 0
UNION ALL SELECT 'TD20', 1, 0, 0
UNION ALL SELECT 'TD21', 1, 0, 0
UNION ALL SELECT 'TD22', 1, 0, 0
UNION ALL SELECT 'TD23', 1, 0, 0
UNION ALL SELECT 'TD24', 1, 0, 0
UNION ALL SELECT 'TD25', 1, 0, 0
UNION ALL SELECT 'TD26', 1, 0, 0
UNION ALL SELECT 'TD27', 1, 0, 0
UNION ALL SELECT 'TD28', 1, 0, 0;

-- The open items: one row per item (TipoScadenza, Esercizio, Protocollo)
-- with its account, the document it comes from (the earliest date and the
-- lowest number of its instalment rows, movement types with FlScadenza 1)
-- and its balance by side
-- (customers and accounts debit - credit, suppliers credit - debit).
CREATE VIEW vSaldiPartite AS
SELECT S.TipoScadenza, S.Esercizio, S.Protocollo,
  MIN( S.IdContoTp ) AS IdContoTp, MIN( S.IdConto ) AS IdConto,
  MIN( CASE WHEN TS.FlScadenza = 1 THEN S.DataDocumento END ) AS DataDocumento,
  MIN( CASE WHEN TS.FlScadenza = 1 THEN S.NumDocumento END ) AS NumDocumento,
  CASE WHEN S.TipoScadenza = 2 THEN SUM( S.Avere ) - SUM( S.Dare ) ELSE SUM( S.Dare ) - SUM( S.Avere ) END AS Saldo,
  CASE WHEN S.TipoScadenza = 2 THEN SUM( S.AvereDiv ) - SUM( S.DareDiv ) ELSE SUM( S.DareDiv ) - SUM( S.AvereDiv ) END AS SaldoDiv
FROM Scadenze S
LEFT JOIN TipiMovScadenze TS ON TS.IdTipoMovimento = S.IdTipoMovimento
GROUP BY S.TipoScadenza, S.Esercizio, S.Protocollo;

-- fnScadenze_DataIncasso( DataLimite, Tipo ): the rows of Scadenze that pay
-- or collect an instalment, each with the day it counts as paid
-- (KScadenze, DataIncasso): bill rows (FlEffetto 1) with a positive outcome
-- (EsitoEffetto 1) on their outcome date, other rows of movement types with
-- FlScadenza 3 (advances) or 4 (payments, rebates, reissues) not refused
-- (EsitoEffetto not 2) on their movement date; only dates up to DataLimite.
-- Tipo 0 is the only kind. SQLite has no table functions: the statements
-- that read it put the same query in its place (erp/accounting/DMI_BBcs.cpp).
CREATE OR REPLACE FUNCTION fnScadenze_DataIncasso( p_datalimite timestamp, p_tipo integer )
RETURNS TABLE ( kscadenze integer, dataincasso timestamp )
LANGUAGE sql STABLE AS $$
  SELECT s.kscadenze, CASE WHEN s.fleffetto = 1 THEN s.dataesito ELSE s.datamovimento END
  FROM scadenze s INNER JOIN tipimovscadenze ts ON ts.idtipomovimento = s.idtipomovimento
  WHERE ( s.fleffetto = 1 AND s.esitoeffetto = 1 AND s.dataesito <= p_datalimite )
     OR ( COALESCE( s.fleffetto, 0 ) = 0 AND ts.flscadenza IN ( 3, 4 ) AND COALESCE( s.esitoeffetto, 0 ) <> 2
          AND s.datamovimento <= p_datalimite )
$$;

-- The load movements of serials, one row per serial detail that loads:
-- stock-movement rows (99) and phase-movement rows (199), with the stock
-- position the serial was loaded to.
CREATE VIEW vMATMovMagazzinoCAR AS
SELECT D.KRigoDoc AS KRigo, D.IdProdotto, D.IdMatricola, M.IdCausale, D.IdFase, D.IdVariante, D.Gruppo,
  D.IdLotto, D.IdDimensioneD, D.IdMagazzino, M.DataMovimento, M.Protocollo, D.FlTipoDocumento
FROM MATDettMatricole D JOIN MovMagazzino M ON M.KMovMag = D.KRigoDoc
WHERE D.FlTipoDocumento = 99 AND D.FlTipoMovimento > 0
UNION ALL
SELECT D.KRigoDoc, D.IdProdotto, D.IdMatricola, T.IdCausale, D.IdFase, D.IdVariante, D.Gruppo,
  D.IdLotto, D.IdDimensioneD, D.IdMagazzino, T.DataMovimento, T.Protocollo, D.FlTipoDocumento
FROM MATDettMatricole D JOIN CLVMovMagazzino F ON F.KMagTR = D.KRigoDoc
JOIN CLVMovMagazzinoT T ON T.Esercizio = F.Esercizio AND T.Protocollo = F.Protocollo
WHERE D.FlTipoDocumento = 199 AND D.FlTipoMovimento > 0;

-- The production declarations of each work order: the owner kind (32) and
-- row key their serial details carry.
CREATE VIEW vPRDRifVersamenti AS
SELECT V.KODL, 32 AS FlTipoDocum, V.KVersamento AS KRigoDoc
FROM PRDVersamenti V;

-- The launched work orders (state 2) that already have production events:
-- one row per production order and work order (SQL Server: the ERP's own).
CREATE VIEW vODLLanciatiEventi AS
SELECT O.KODP, O.KODL
FROM PRDODLFasi O
WHERE O.FlStato = 2 AND EXISTS ( SELECT 1 FROM PRDEventiJob E WHERE E.KODL = O.KODL )
GROUP BY O.KODP, O.KODL;

-- Electronic-invoicing addresses of an account, as the invoice rules ask for
-- them (by account and address: each the account itself, address 0).
CREATE VIEW vFERecapiti AS
SELECT IdContoTp, IdConto, 0 AS IdDestinazione, DataInizio, DataFine, Recapito
FROM FERecapiti;

-- The lots the finished products of the production orders return in, by
-- production order (the requests the orders were made from).
CREATE VIEW vPRDODPLottiPF AS
SELECT DISTINCT KODP, IdProdotto, IdVariante, IdLottoRientro AS IdLotto
FROM PRDRichieste
WHERE KODP <> 0 AND IdLottoRientro <> '';

-- The description of the source row of a project valuation detail, by
-- the detail's document type and row key.
CREATE VIEW vValoriProgettiD_DatiAgg AS
SELECT CAST( 0 AS INTEGER ) AS FlTipoDocumento, KBolleCliR AS KRigoDoc, Descrizione
FROM BolleCliRighe
UNION ALL
SELECT CAST( 1 AS INTEGER ) AS FlTipoDocumento, KFattCliR AS KRigoDoc, Descrizione
FROM FattureCliRighe
UNION ALL
SELECT CAST( 2 AS INTEGER ) AS FlTipoDocumento, KOrdiniCliR AS KRigoDoc, Descrizione
FROM OrdiniCliRighe
UNION ALL
SELECT CAST( 4 AS INTEGER ) AS FlTipoDocumento, KOfferteCliR AS KRigoDoc, Descrizione
FROM OfferteCliRighe
UNION ALL
SELECT CAST( 10 AS INTEGER ) AS FlTipoDocumento, KBolleForR AS KRigoDoc, Descrizione
FROM BolleForRighe
UNION ALL
SELECT CAST( 11 AS INTEGER ) AS FlTipoDocumento, KFattForR AS KRigoDoc, Descrizione
FROM FattureForRighe
UNION ALL
SELECT CAST( 12 AS INTEGER ) AS FlTipoDocumento, KOrdiniForR AS KRigoDoc, Descrizione
FROM OrdiniForRighe
UNION ALL
SELECT CAST( 91 AS INTEGER ) AS FlTipoDocumento, KMovProgetti AS KRigoDoc, Descrizione
FROM MovProgetti;

-- The banks of customers and suppliers; the preferred one of an account has
-- FlPreferenziale 1.
CREATE VIEW vBancheCF AS
SELECT IdContoTp, IdConto, ProgRifBanca, IdBanca, IdAgenzia, FlPreferenziale
FROM BancheCliFor;
