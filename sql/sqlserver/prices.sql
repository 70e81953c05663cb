-- Price and discount look-up of a company database: spLeggiPrezzoSconti,
-- spCercaContratto, spLeggiScontiSI. What each one answers is described in
-- erp/base/PriceProcedures.h; the three backends answer the same. The
-- in-out parameters are OUTPUT parameters and come back as one row too.

IF OBJECT_ID(N'dbo.spCercaContratto', N'P') IS NOT NULL DROP PROCEDURE dbo.spCercaContratto
GO
CREATE PROCEDURE dbo.spCercaContratto
  @IdDivisa nvarchar(5), @IdContoTp nvarchar(2), @IdConto nvarchar(10), @IdDestinazione int,
  @IdAgente nvarchar(10), @Data datetime
AS
BEGIN
  SET NOCOUNT ON
  SELECT TOP 1 T.KContrattoT, R.IdContoTp, R.IdConto, R.IdZona, R.IdAttivita, R.IdAgente, T.FlQuantita
    FROM ContrattiT T JOIN ContrattiR R ON R.KContrattoT = T.KContrattoT
   WHERE T.FlUtilizzo = 0 AND ( T.IdDivisa IS NULL OR T.IdDivisa = N'' OR T.IdDivisa = @IdDivisa )
     AND ( T.DataInizio IS NULL OR T.DataInizio <= @Data ) AND ( T.DataFine IS NULL OR T.DataFine >= @Data )
     AND ( ( R.IdContoTp = @IdContoTp AND R.IdConto = @IdConto AND R.IdConto <> N''
             AND ( ISNULL( R.IdDestinazione, 0 ) = 0 OR R.IdDestinazione = ISNULL( @IdDestinazione, 0 ) ) )
        OR ( ISNULL( R.IdConto, N'' ) = N'' AND ISNULL( @IdAgente, N'' ) <> N'' AND R.IdAgente = @IdAgente
             AND ( ISNULL( R.IdContoTp, N'' ) = N'' OR R.IdContoTp = @IdContoTp ) )
        OR ( ISNULL( R.IdConto, N'' ) = N'' AND ISNULL( R.IdAgente, N'' ) = N''
             AND ISNULL( R.IdZona, N'' ) = N'' AND ISNULL( R.IdAttivita, N'' ) = N''
             AND ( ISNULL( R.IdContoTp, N'' ) = N'' OR R.IdContoTp = @IdContoTp ) ) )
   ORDER BY CASE WHEN ISNULL( R.IdConto, N'' ) <> N'' AND ISNULL( R.IdDestinazione, 0 ) <> 0 THEN 1
                 WHEN ISNULL( R.IdConto, N'' ) <> N'' THEN 2 WHEN ISNULL( R.IdAgente, N'' ) <> N'' THEN 3
                 ELSE 4 END, CASE WHEN T.DataInizio IS NULL THEN 1 ELSE 0 END, T.DataInizio DESC,
            T.KContrattoT DESC
END
GO

IF OBJECT_ID(N'dbo.spLeggiScontiSI', N'P') IS NOT NULL DROP PROCEDURE dbo.spLeggiScontiSI
GO
CREATE PROCEDURE dbo.spLeggiScontiSI
  @IdAttivita nvarchar(3), @IdContoTp nvarchar(2), @IdConto nvarchar(8), @IdDivisa nvarchar(3),
  @Data datetime, @Valore float
AS
BEGIN
  SET NOCOUNT ON
  DECLARE @S1 float, @S2 float, @S3 float, @S4 float, @S5 float, @Trovato int
  SET @Trovato = 0
  SELECT TOP 1 @S1 = S.Sconto1, @S2 = S.Sconto2, @S3 = S.Sconto3, @S4 = S.Sconto4, @S5 = S.Sconto5, @Trovato = 1
    FROM ScontiScaglioni S
   WHERE S.IdDivisa = @IdDivisa AND S.DataInizio <= @Data AND S.ValoreMin <= @Valore
     AND ( ( S.IdConto <> N'' AND S.IdConto = @IdConto AND S.IdContoTp = @IdContoTp )
        OR ( S.IdConto = N'' AND S.IdAttivita <> N'' AND S.IdAttivita = @IdAttivita
             AND ( S.IdContoTp = N'' OR S.IdContoTp = @IdContoTp ) )
        OR ( S.IdConto = N'' AND S.IdAttivita = N'' AND ( S.IdContoTp = N'' OR S.IdContoTp = @IdContoTp ) ) )
   ORDER BY CASE WHEN S.IdConto <> N'' THEN 1 WHEN S.IdAttivita <> N'' THEN 2 ELSE 3 END,
            S.DataInizio DESC, S.ValoreMin DESC
  SELECT ISNULL( @S1, 0 ) AS Sconto1, ISNULL( @S2, 0 ) AS Sconto2, ISNULL( @S3, 0 ) AS Sconto3,
         ISNULL( @S4, 0 ) AS Sconto4, ISNULL( @S5, 0 ) AS Sconto5, @Trovato AS FlTrovato
END
GO

IF OBJECT_ID(N'dbo.spLeggiPrezzoSconti', N'P') IS NOT NULL DROP PROCEDURE dbo.spLeggiPrezzoSconti
GO
CREATE PROCEDURE dbo.spLeggiPrezzoSconti
  @IdListino nvarchar(10), @IdContoTp nvarchar(2), @IdConto nvarchar(10), @IdDestinazione int,
  @IdProdotto nvarchar(30), @IdUm nvarchar(5), @FattConv float, @IdDivisa nvarchar(5), @IdDivisaGes nvarchar(5),
  @DataRicerca datetime, @Quantita float, @IdAgente nvarchar(10), @FlClasse int, @FlTipoRicerca int,
  @RetDivisa nvarchar(3) OUTPUT, @RetPrezzo float OUTPUT, @RetSconto1 float OUTPUT, @RetSconto2 float OUTPUT,
  @RetSconto3 float OUTPUT, @RetSconto4 float OUTPUT, @RetSconto5 float OUTPUT, @RetDataValid datetime OUTPUT,
  @RetTipoLis smallint OUTPUT, @RetTipoSc smallint OUTPUT, @_KContratto int OUTPUT, @_FlQuantita smallint OUTPUT,
  @RetFlScontiCM int OUTPUT, @RetFlScontiCF int OUTPUT, @TipoDocRet int OUTPUT, @SerieDocRet int OUTPUT,
  @NumDocRet int OUTPUT, @DataDocRet datetime OUTPUT, @RetIdUm nvarchar(3) OUTPUT
AS
BEGIN
  SET NOCOUNT ON
  DECLARE @Tipo int, @K int, @FlQ int, @Q float, @Um nvarchar(5), @UmProdotto nvarchar(5)
  DECLARE @P float, @S1 float, @S2 float, @S3 float, @S4 float, @S5 float, @Div nvarchar(5),
          @RUm nvarchar(5), @Dt datetime, @Found int
  DECLARE @PA float, @A1 float, @A2 float, @A3 float, @A4 float, @A5 float, @AFound int
  DECLARE @DocTipo int, @DocSerie int, @DocNumero int, @DocFatt float
  SET @Tipo = -1
  SET @K = ISNULL( @_KContratto, 0 )
  SET @FlQ = ISNULL( @_FlQuantita, 0 )
  SET @Q = ABS( ISNULL( @Quantita, 0 ) )
  SET @Um = ISNULL( @IdUm, N'' )
  IF @K = 0
  BEGIN
    DECLARE @C TABLE ( KContrattoT int, IdContoTp nvarchar(2), IdConto nvarchar(10), IdZona nvarchar(10),
                       IdAttivita nvarchar(10), IdAgente nvarchar(10), FlQuantita smallint )
    INSERT INTO @C EXEC dbo.spCercaContratto @IdDivisa, @IdContoTp, @IdConto, @IdDestinazione, @IdAgente,
                                             @DataRicerca
    SELECT TOP 1 @K = KContrattoT, @FlQ = FlQuantita FROM @C
  END
  IF @K <> 0
  BEGIN
    SET @Found = 0
    SELECT TOP 1 @P = R.Prezzo, @S1 = R.Sconto1, @S2 = R.Sconto2, @S3 = R.Sconto3, @S4 = R.Sconto4,
                 @S5 = R.Sconto5, @Div = T.IdDivisa, @RUm = R.IdUm, @Dt = ISNULL( R.DataInizio, T.DataInizio ), @FlQ = T.FlQuantita,
                 @Found = 1
      FROM ContrattiD R JOIN ContrattiT T ON T.KContrattoT = R.KContrattoT
     WHERE R.KContrattoT = @K
       AND ( R.IdProdotto = @IdProdotto
          OR ( ISNULL( R.IdProdotto, N'' ) = N'' AND ISNULL( R.IdCategoriaP, N'' ) <> N''
               AND R.IdCategoriaP = ( SELECT A2.IdCategoriaP FROM Articoli A2 WHERE A2.IdProdotto = @IdProdotto ) ) )
       AND ( R.QuantitaMin IS NULL OR R.QuantitaMin <= @Q )
       AND ( R.DataInizio IS NULL OR R.DataInizio <= @DataRicerca )
       AND ( R.DataFine IS NULL OR R.DataFine >= @DataRicerca )
     ORDER BY CASE WHEN R.IdProdotto = @IdProdotto THEN 0 ELSE 1 END, ISNULL( R.QuantitaMin, 0 ) DESC,
              CASE WHEN ISNULL( R.IdUm, N'' ) = @Um THEN 0 ELSE 1 END
    IF @Found = 1 SET @Tipo = 4
  END
  IF @Tipo < 0
  BEGIN
    SET @Found = 0
    SELECT TOP 1 @P = R.Prezzo, @S1 = R.Sconto1, @S2 = R.Sconto2, @S3 = R.Sconto3, @S4 = R.Sconto4,
                 @S5 = R.Sconto5, @Div = R.IdDivisa, @RUm = R.IdUm, @Dt = R.DataInizio, @Found = 1
      FROM OfferteSpeciali R
     WHERE R.IdProdotto = @IdProdotto AND R.DataInizio <= @DataRicerca
       AND ( R.DataFine IS NULL OR R.DataFine >= @DataRicerca )
       AND ( ISNULL( R.IdDivisa, N'' ) = N'' OR R.IdDivisa = @IdDivisa )
     ORDER BY CASE WHEN ISNULL( R.IdUm, N'' ) = @Um THEN 0 ELSE 1 END, R.DataInizio DESC
    IF @Found = 1 SET @Tipo = 5
  END
  IF @Tipo < 0 AND ISNULL( @IdConto, N'' ) <> N''
  BEGIN
    SET @Found = 0
    SELECT TOP 1 @P = R.Prezzo, @S1 = R.Sconto1, @S2 = R.Sconto2, @S3 = R.Sconto3, @S4 = R.Sconto4,
                 @S5 = R.Sconto5, @Div = R.IdDivisa, @RUm = R.IdUm, @Dt = R.DataValidita, @Found = 1
      FROM ListiniCF R
     WHERE R.IdContoTp = @IdContoTp AND R.IdConto = @IdConto AND R.IdProdotto = @IdProdotto
       AND R.DataValidita <= @DataRicerca AND ( R.DataFine IS NULL OR R.DataFine >= @DataRicerca )
     ORDER BY CASE WHEN ISNULL( R.IdUm, N'' ) = @Um THEN 0 ELSE 1 END,
              CASE WHEN R.IdDivisa = @IdDivisa THEN 0 ELSE 1 END, R.DataValidita DESC
    IF @Found = 1 SET @Tipo = 1
  END
  IF @Tipo < 0 AND ISNULL( @IdListino, N'' ) <> N''
  BEGIN
    SET @Found = 0
    SELECT TOP 1 @P = R.Prezzo, @S1 = R.Sconto1, @S2 = R.Sconto2, @S3 = R.Sconto3, @S4 = R.Sconto4,
                 @S5 = R.Sconto5, @Div = L.IdDivisa, @RUm = R.IdUm, @Dt = R.DataInizio, @Found = 1
      FROM ListiniD R JOIN Listini L ON L.KListino = R.KListino
     WHERE L.IdListino = @IdListino AND R.IdProdotto = @IdProdotto AND R.DataInizio <= @DataRicerca
       AND ( R.DataFine IS NULL OR R.DataFine >= @DataRicerca )
     ORDER BY CASE WHEN ISNULL( R.IdUm, N'' ) = @Um THEN 0 ELSE 1 END,
              CASE WHEN L.IdDivisa = @IdDivisa THEN 0 ELSE 1 END, R.DataInizio DESC
    IF @Found = 1 SET @Tipo = 2
  END
  SET @AFound = 0
  SELECT @PA = A.Prezzo, @A1 = A.Sconto1, @A2 = A.Sconto2, @A3 = A.Sconto3, @A4 = A.Sconto4, @A5 = A.Sconto5,
         @UmProdotto = A.IdUm1, @AFound = 1
    FROM Articoli A WHERE A.IdProdotto = @IdProdotto
  IF @Tipo < 0 AND @AFound = 1 AND ISNULL( @PA, 0 ) <> 0
  BEGIN
    SELECT @Tipo = 3, @P = @PA, @S1 = @A1, @S2 = @A2, @S3 = @A3, @S4 = @A4, @S5 = @A5, @Div = N'',
           @RUm = @UmProdotto, @Dt = NULL
  END
  -- The last prices, only when no other source has one: the newest row of the
  -- account's documents with a unit price (7 delivery notes and invoices,
  -- 8 orders, 9 the supplier's quotation requests).
  IF @Tipo < 0 AND ISNULL( @IdConto, N'' ) <> N''
  BEGIN
    -- One look-up over the sources of the account's side: the first source
    -- with a price wins, within it the newest row.
    DECLARE @Fornitore int = CASE WHEN ISNULL( @FlClasse, 0 ) = 2 THEN 1 ELSE 0 END, @Fonte int = -1
    SELECT TOP 1 @Fonte = X.Fonte, @P = X.Prezzo, @S1 = X.Sconto1, @S2 = X.Sconto2, @S3 = X.Sconto3,
                 @S4 = X.Sconto4, @S5 = X.Sconto5, @Div = X.IdDivisa, @RUm = X.IdUm, @Dt = X.DataDocumento,
                 @DocTipo = X.TipoDoc, @DocSerie = X.Serie, @DocNumero = X.Numero, @DocFatt = X.FattConvProd
      FROM ( SELECT 7 AS Fonte, R.Prezzo, R.Sconto1, R.Sconto2, R.Sconto3, R.Sconto4, R.Sconto5, T.IdDivisa, R.IdUm,
                   T.DataDocumento, 0 AS TipoDoc, T.Serie, T.Numero, R.NumOrdine, R.FattConvProd
              FROM BolleCliRighe R JOIN BolleCliTeste T ON T.KBolleCliT = R.KBolleCliT
             WHERE @Fornitore = 0 AND T.IdClienteTp = @IdContoTp AND T.IdCliente = @IdConto AND R.IdProdotto = @IdProdotto
               AND T.DataDocumento <= @DataRicerca AND R.Prezzo <> 0 AND R.Quantita > 0
               AND ISNULL( R.FlPrezzoForf, 0 ) = 0
            UNION ALL
            SELECT 7 AS Fonte, R.Prezzo, R.Sconto1, R.Sconto2, R.Sconto3, R.Sconto4, R.Sconto5, T.IdDivisa, R.IdUm,
                   T.DataDocumento, 1 AS TipoDoc, T.Serie, T.Numero, R.NumOrdine, R.FattConvProd
              FROM FattureCliRighe R JOIN FattureCliTeste T ON T.KFattCliT = R.KFattCliT
             WHERE @Fornitore = 0 AND T.IdClienteTp = @IdContoTp AND T.IdCliente = @IdConto AND R.IdProdotto = @IdProdotto
               AND T.DataDocumento <= @DataRicerca AND R.Prezzo <> 0 AND R.Quantita > 0
               AND ISNULL( R.FlPrezzoForf, 0 ) = 0
            UNION ALL
            SELECT 8 AS Fonte, R.Prezzo, R.Sconto1, R.Sconto2, R.Sconto3, R.Sconto4, R.Sconto5, T.IdDivisa, R.IdUm,
                   T.DataDocumento, 2 AS TipoDoc, T.Serie, T.Numero, R.NumOrdine, R.FattConvProd
              FROM OrdiniCliRighe R JOIN OrdiniCliTeste T ON T.KOrdiniCliT = R.KOrdiniCliT
             WHERE @Fornitore = 0 AND T.IdClienteTp = @IdContoTp AND T.IdCliente = @IdConto AND R.IdProdotto = @IdProdotto
               AND T.DataDocumento <= @DataRicerca AND R.Prezzo <> 0 AND R.Quantita > 0
               AND ISNULL( R.FlPrezzoForf, 0 ) = 0
            UNION ALL
            SELECT 7 AS Fonte, R.Prezzo, R.Sconto1, R.Sconto2, R.Sconto3, R.Sconto4, R.Sconto5, T.IdDivisa, R.IdUm,
                   T.DataDocumento, 10 AS TipoDoc, T.Serie, T.Numero, R.NumOrdine, R.FattConvProd
              FROM BolleForRighe R JOIN BolleForTeste T ON T.KBolleForT = R.KBolleForT
             WHERE @Fornitore = 1 AND T.IdFornitoreTp = @IdContoTp AND T.IdFornitore = @IdConto AND R.IdProdotto = @IdProdotto
               AND T.DataDocumento <= @DataRicerca AND R.Prezzo <> 0 AND R.Quantita > 0
               AND ISNULL( R.FlPrezzoForf, 0 ) = 0
            UNION ALL
            SELECT 7 AS Fonte, R.Prezzo, R.Sconto1, R.Sconto2, R.Sconto3, R.Sconto4, R.Sconto5, T.IdDivisa, R.IdUm,
                   T.DataDocumento, 11 AS TipoDoc, T.Serie, T.Numero, R.NumOrdine, R.FattConvProd
              FROM FattureForRighe R JOIN FattureForTeste T ON T.KFattForT = R.KFattForT
             WHERE @Fornitore = 1 AND T.IdFornitoreTp = @IdContoTp AND T.IdFornitore = @IdConto AND R.IdProdotto = @IdProdotto
               AND T.DataDocumento <= @DataRicerca AND R.Prezzo <> 0 AND R.Quantita > 0
               AND ISNULL( R.FlPrezzoForf, 0 ) = 0
            UNION ALL
            SELECT 8 AS Fonte, R.Prezzo, R.Sconto1, R.Sconto2, R.Sconto3, R.Sconto4, R.Sconto5, T.IdDivisa, R.IdUm,
                   T.DataDocumento, 12 AS TipoDoc, T.Serie, T.Numero, R.NumOrdine, R.FattConvProd
              FROM OrdiniForRighe R JOIN OrdiniForTeste T ON T.KOrdiniForT = R.KOrdiniForT
             WHERE @Fornitore = 1 AND T.IdFornitoreTp = @IdContoTp AND T.IdFornitore = @IdConto AND R.IdProdotto = @IdProdotto
               AND T.DataDocumento <= @DataRicerca AND R.Prezzo <> 0 AND R.Quantita > 0
               AND ISNULL( R.FlPrezzoForf, 0 ) = 0
            UNION ALL
            SELECT 9 AS Fonte, R.Prezzo, R.Sconto1, R.Sconto2, R.Sconto3, R.Sconto4, R.Sconto5, T.IdDivisa, R.IdUm,
                   T.DataDocumento, 14 AS TipoDoc, T.Serie, T.Numero, R.NumOrdine, R.FattConvProd
              FROM OfferteForRighe R JOIN OfferteForTeste T ON T.KOfferteForT = R.KOfferteForT
             WHERE @Fornitore = 1 AND T.IdFornitoreTp = @IdContoTp AND T.IdFornitore = @IdConto AND R.IdProdotto = @IdProdotto
               AND T.DataDocumento <= @DataRicerca AND R.Prezzo <> 0 AND R.Quantita > 0
               AND ISNULL( R.FlPrezzoForf, 0 ) = 0 ) X
     ORDER BY X.Fonte, X.DataDocumento DESC, X.Numero DESC, X.NumOrdine DESC
    IF @Fonte > 0 SET @Tipo = @Fonte
  END
  IF @Tipo IN ( 7, 8, 9 ) AND ISNULL( @DocFatt, 0 ) NOT IN ( 0, 1 )
  BEGIN
    SET @P = @P / @DocFatt
    SET @RUm = NULL
  END
  DECLARE @Ret int
  SET @Ret = 0
  IF @Tipo >= 0
  BEGIN
    SET @Ret = 1
    SET @RetPrezzo = ISNULL( @P, 0 )
    SET @RetSconto1 = ISNULL( @S1, 0 )
    SET @RetSconto2 = ISNULL( @S2, 0 )
    SET @RetSconto3 = ISNULL( @S3, 0 )
    SET @RetSconto4 = ISNULL( @S4, 0 )
    SET @RetSconto5 = ISNULL( @S5, 0 )
    SET @RetTipoLis = @Tipo
    IF @RetSconto1 <> 0 OR @RetSconto2 <> 0 OR @RetSconto3 <> 0 OR @RetSconto4 <> 0 OR @RetSconto5 <> 0
      SET @RetTipoSc = @Tipo
    SET @RetDivisa = CASE WHEN ISNULL( @Div, N'' ) = N'' THEN @IdDivisaGes ELSE @Div END
    SET @RetIdUm = CASE WHEN ISNULL( @RUm, N'' ) = N'' THEN @UmProdotto ELSE @RUm END
    IF @Dt IS NOT NULL SET @RetDataValid = @Dt
    IF @Tipo = 4
    BEGIN
      SET @_KContratto = @K
      SET @_FlQuantita = @FlQ
    END
    IF @Tipo IN ( 7, 8, 9 )
    BEGIN
      SET @TipoDocRet = @DocTipo
      SET @SerieDocRet = @DocSerie
      SET @NumDocRet = @DocNumero
      SET @DataDocRet = @Dt
    END
  END
  SELECT @Ret AS RETURN_VALUE, @RetDivisa AS RetDivisa, @RetPrezzo AS RetPrezzo, @RetSconto1 AS RetSconto1,
         @RetSconto2 AS RetSconto2, @RetSconto3 AS RetSconto3, @RetSconto4 AS RetSconto4, @RetSconto5 AS RetSconto5,
         @RetDataValid AS RetDataValid, @RetTipoLis AS RetTipoLis, @RetTipoSc AS RetTipoSc,
         @_KContratto AS _KContratto, @_FlQuantita AS _FlQuantita, @RetFlScontiCM AS RetFlScontiCM,
         @RetFlScontiCF AS RetFlScontiCF, @TipoDocRet AS TipoDocRet, @SerieDocRet AS SerieDocRet,
         @NumDocRet AS NumDocRet, @DataDocRet AS DataDocRet, @RetIdUm AS RetIdUm
  RETURN @Ret
END
GO
