-- Stock procedures of a company database: spGetProgressiviProdotti,
-- spGetProgressiviProdottiUP, spCalcoloPrezzoCarico. What each one answers
-- is described in erp/stock/StockProcedures.h; the three backends answer
-- the same.

IF OBJECT_ID(N'dbo.tavo_ProgressiviProdotti', N'P') IS NOT NULL DROP PROCEDURE dbo.tavo_ProgressiviProdotti
GO
-- Stock on hand of a product (TipoCalcolo 0 stock levels, 1 batch balances,
-- 2 phase stock) in the year, over the warehouses the caller gives:
-- @IdMagazzino, or those of the production unit when @IdUnitaProd is set.
CREATE PROCEDURE dbo.tavo_ProgressiviProdotti
  @IdUnitaProd nvarchar(10), @FlTipoArt int, @TipoCalcolo int, @IdProdotto nvarchar(30), @IdVariante nvarchar(20),
  @IdUbicazione nvarchar(20), @IdLotto nvarchar(20), @IdFase nvarchar(10), @IdMagazzino int,
  @IdDimensioneD nvarchar(20), @Esercizio int, @FlImpOrd int
AS
BEGIN
  SET NOCOUNT ON
  DECLARE @Mag TABLE ( IdMagazzino int )
  DECLARE @UP bit, @Es float, @IC float, @OF float, @IP float, @OP float
  SELECT @UP = CASE WHEN ISNULL( @IdUnitaProd, N'' ) <> N'' THEN 1 ELSE 0 END, @Es = 0, @IC = 0, @OF = 0, @IP = 0, @OP = 0
  SELECT @IdVariante = ISNULL( @IdVariante, N'' ), @IdUbicazione = ISNULL( @IdUbicazione, N'' ),
         @IdLotto = ISNULL( @IdLotto, N'' ), @IdFase = ISNULL( @IdFase, N'' ), @IdDimensioneD = ISNULL( @IdDimensioneD, N'' )
  IF @UP = 1
    INSERT INTO @Mag ( IdMagazzino )
    SELECT IdMagazzinoPF FROM PRDUnitaProd WHERE IdUnitaProd = @IdUnitaProd AND ( @FlTipoArt = 0 OR @FlTipoArt NOT IN ( 1, 2 ) )
    UNION SELECT IdMagazzinoSL FROM PRDUnitaProd WHERE IdUnitaProd = @IdUnitaProd AND ( @FlTipoArt = 1 OR @FlTipoArt NOT IN ( 0, 2 ) )
    UNION SELECT IdMagazzinoMP FROM PRDUnitaProd WHERE IdUnitaProd = @IdUnitaProd AND ( @FlTipoArt = 2 OR @FlTipoArt NOT IN ( 0, 1 ) )
  IF @TipoCalcolo = 0
    SELECT @Es = ISNULL( SUM( E.Esistenza ), 0 ) FROM EsistenzeArt E
     WHERE E.IdProdotto = @IdProdotto AND E.Esercizio = @Esercizio
       AND ( ( @UP = 1 AND E.IdMagazzino IN ( SELECT IdMagazzino FROM @Mag ) )
          OR ( @UP = 0 AND ( @IdMagazzino = 0 OR E.IdMagazzino = @IdMagazzino ) ) )
  ELSE IF @TipoCalcolo = 1
    SELECT @Es = ISNULL( SUM( E.Esistenza ), 0 ) FROM LottiSaldi E
     WHERE E.IdProdotto = @IdProdotto AND E.Esercizio = @Esercizio
       AND ( ( @UP = 1 AND E.IdMagazzino IN ( SELECT IdMagazzino FROM @Mag ) )
          OR ( @UP = 0 AND ( @IdMagazzino = 0 OR E.IdMagazzino = @IdMagazzino ) ) )
       AND ( @IdVariante = N'' OR E.Variante = @IdVariante ) AND ( @IdUbicazione = N'' OR E.Gruppo = @IdUbicazione )
       AND ( @IdLotto = N'' OR E.IdLotto = @IdLotto ) AND ( @IdDimensioneD = N'' OR E.IdDimensioneD = @IdDimensioneD )
  ELSE IF @TipoCalcolo = 2
    SELECT @Es = ISNULL( SUM( E.Esistenza ), 0 ) FROM CLVEsistenzeArtFase E
     WHERE E.IdProdotto = @IdProdotto AND E.Esercizio = @Esercizio
       AND ( ( @UP = 1 AND E.IdMagazzino IN ( SELECT IdMagazzino FROM @Mag ) )
          OR ( @UP = 0 AND ( @IdMagazzino = 0 OR E.IdMagazzino = @IdMagazzino ) ) )
       AND ( @IdVariante = N'' OR E.IdVariante = @IdVariante ) AND ( @IdUbicazione = N'' OR E.Gruppo = @IdUbicazione )
       AND ( @IdLotto = N'' OR E.IdLotto = @IdLotto ) AND ( @IdFase = N'' OR E.IdFase = @IdFase )
  IF @FlImpOrd = 1
    SELECT @IC = ISNULL( SUM( I.ImpegnatoCli ), 0 ), @OF = ISNULL( SUM( I.OrdinatoFor ), 0 ), @IP = ISNULL( SUM( I.ImpegnatoPrd ), 0 ),
           @OP = ISNULL( SUM( I.OrdinatoPrd ), 0 )
      FROM MovImpegno I
     WHERE I.IdProdotto = @IdProdotto
       AND ( ( @UP = 1 AND I.IdMagazzino IN ( SELECT IdMagazzino FROM @Mag ) )
          OR ( @UP = 0 AND ( @IdMagazzino = 0 OR I.IdMagazzino = @IdMagazzino ) ) )
       AND ( @TipoCalcolo = 0 OR ( ( @IdVariante = N'' OR I.IdVariante = @IdVariante )
             AND ( @IdUbicazione = N'' OR I.Gruppo = @IdUbicazione ) AND ( @IdLotto = N'' OR I.IdLotto = @IdLotto ) ) )
       AND ( @TipoCalcolo <> 1 OR @IdDimensioneD = N'' OR I.IdDimensioneD = @IdDimensioneD )
       AND ( @TipoCalcolo <> 2 OR @IdFase = N'' OR I.IdFase = @IdFase )
  SELECT @Es AS Esistenza, @IC AS ImpCli, @OF AS OrdFor, @IP AS ImpPrd, @OP AS OrdPrd,
         CAST( 0 AS float ) AS Prenotato, CAST( 0 AS float ) AS PrenotatoOrd
END
GO

IF OBJECT_ID(N'dbo.spGetProgressiviProdotti', N'P') IS NOT NULL DROP PROCEDURE dbo.spGetProgressiviProdotti
GO
CREATE PROCEDURE dbo.spGetProgressiviProdotti
  @TipoCalcolo int, @IdProdotto nvarchar(30), @IdVariante nvarchar(20), @IdUbicazione nvarchar(20),
  @IdLotto nvarchar(20), @IdFase nvarchar(10), @IdMagazzino int, @IdDimensioneD nvarchar(20), @Esercizio int,
  @FlImpOrd int
AS
BEGIN
  SET NOCOUNT ON
  EXEC dbo.tavo_ProgressiviProdotti N'', -1, @TipoCalcolo, @IdProdotto, @IdVariante, @IdUbicazione, @IdLotto,
       @IdFase, @IdMagazzino, @IdDimensioneD, @Esercizio, @FlImpOrd
END
GO

IF OBJECT_ID(N'dbo.spGetProgressiviProdottiUP', N'P') IS NOT NULL DROP PROCEDURE dbo.spGetProgressiviProdottiUP
GO
CREATE PROCEDURE dbo.spGetProgressiviProdottiUP
  @IdUnitaprod nvarchar(10), @FlTipoArt int, @TipoCalcolo int, @IdProdotto nvarchar(30), @IdVariante nvarchar(20),
  @IdUbicazione nvarchar(20), @IdLotto nvarchar(20), @IdFase nvarchar(10), @IdDimensioneD nvarchar(20),
  @Esercizio int, @FlImpOrd int
AS
BEGIN
  SET NOCOUNT ON
  EXEC dbo.tavo_ProgressiviProdotti @IdUnitaprod, @FlTipoArt, @TipoCalcolo, @IdProdotto, @IdVariante, @IdUbicazione,
       @IdLotto, @IdFase, 0, @IdDimensioneD, @Esercizio, @FlImpOrd
END
GO

IF OBJECT_ID(N'dbo.spCalcoloPrezzoCarico', N'P') IS NOT NULL DROP PROCEDURE dbo.spCalcoloPrezzoCarico
GO
-- The load price of a product: 1 the average cost of the year's stock
-- levels (earlier years with @FlValoriPrec when the year has loaded
-- nothing), 2 the last load price up to @DataTest; of a batch's balances
-- when @IdLotto is given; one row always.
CREATE PROCEDURE dbo.spCalcoloPrezzoCarico
  @IdStabilimento nvarchar(5), @IdMagazzino int, @IdProdotto nvarchar(30), @IdVariante nvarchar(20),
  @IdLotto nvarchar(20), @IdFase nvarchar(10), @DataTest datetime, @DataSistema datetime, @TipoPrezzo int,
  @Esercizio int, @FlValoriPrec int, @FlEuro int, @FlRicMagazzino int, @IdDimensioneD nvarchar(20),
  @IdProgetto nvarchar(20)
AS
BEGIN
  SET NOCOUNT ON
  DECLARE @Es int, @Data datetime, @RI bit, @Prezzo float, @DataPrezzo datetime, @Lotto nvarchar(20), @Variante nvarchar(20)
  -- A batch (given only when the average cost is kept per batch) is priced
  -- from its own balances.
  SELECT @Lotto = LTRIM( RTRIM( ISNULL( @IdLotto, N'' ) ) ), @Variante = LTRIM( RTRIM( ISNULL( @IdVariante, N'' ) ) )
  SELECT @Es = ISNULL( @Esercizio, 0 ), @Prezzo = 0, @DataPrezzo = NULL, @RI = 0,
         @Data = CASE WHEN @DataTest IS NULL OR @DataTest <= '19000101' THEN NULL ELSE @DataTest END
  IF @Es = 0
    SELECT TOP 1 @Es = Esercizio FROM ProtMagazzino
     WHERE DataInizio <= ISNULL( @Data, @DataSistema ) AND DataFine >= ISNULL( @Data, @DataSistema ) ORDER BY Esercizio
  IF @TipoPrezzo = 1
  BEGIN
    -- The opening stock already counted as a load is not counted twice.
    SELECT TOP 1 @RI = CASE WHEN FlAcquistiQta = 1 OR FlAcquistiVal = 1 OR FlCaricoLavQta = 1 OR FlCaricoLavVal = 1
                            THEN 1 ELSE 0 END
      FROM CausaliMagaz WHERE FlRIQuantita <> 0 ORDER BY IdCausale
    SELECT TOP 1 @Prezzo = V / Q
      FROM ( SELECT L.Esercizio,
                    SUM( ISNULL( L.QtaCarico, 0 ) + CASE WHEN @RI = 1 THEN 0 ELSE ISNULL( L.RIQta, 0 ) END ) AS Q,
                    SUM( ISNULL( L.ProgrCaricoVal, 0 ) + CASE WHEN @RI = 1 THEN 0 ELSE ISNULL( L.RIValore, 0 ) END ) AS V
               FROM LottiSaldi L
              WHERE @Lotto <> N'' AND L.IdProdotto = @IdProdotto AND L.IdLotto = @Lotto AND L.Esercizio <= @Es
                AND ( @Variante = N'' OR L.Variante = @Variante )
                AND ( ISNULL( @IdMagazzino, 0 ) = 0 OR L.IdMagazzino = @IdMagazzino )
                AND ( L.Esercizio = @Es OR ISNULL( @FlValoriPrec, 0 ) = 1 )
              GROUP BY L.Esercizio
             UNION ALL
             SELECT E.Esercizio,
                    SUM( ISNULL( E.AcquistiQta, 0 ) + ISNULL( E.CaricoLavQta, 0 ) + ISNULL( E.AcquistiNonV, 0 )
                         + ISNULL( E.CaricoLavNonV, 0 ) + CASE WHEN @RI = 1 THEN 0 ELSE ISNULL( E.RIQuantita, 0 ) END ) AS Q,
                    SUM( ISNULL( E.AcquistiVal, 0 ) + ISNULL( E.CaricoLavVal, 0 )
                         + CASE WHEN @RI = 1 THEN 0 ELSE ISNULL( E.RIValore, 0 ) END ) AS V
               FROM EsistenzeArt E
              WHERE @Lotto = N'' AND E.IdProdotto = @IdProdotto AND E.Esercizio <= @Es
                AND ( ISNULL( @IdMagazzino, 0 ) = 0 OR E.IdMagazzino = @IdMagazzino )
                AND ( E.Esercizio = @Es OR ISNULL( @FlValoriPrec, 0 ) = 1 )
              GROUP BY E.Esercizio ) A
     WHERE ROUND( Q, 6 ) <> 0
     ORDER BY Esercizio DESC
    SET @DataPrezzo = @DataSistema
  END
  ELSE IF @TipoPrezzo = 2 AND @Lotto <> N''
    SELECT TOP 1 @Prezzo = L.PrezzoUltCarico, @DataPrezzo = L.DataUltCarico FROM LottiSaldi L
     WHERE L.IdProdotto = @IdProdotto AND L.IdLotto = @Lotto AND ( @Variante = N'' OR L.Variante = @Variante )
       AND ISNULL( L.PrezzoUltCarico, 0 ) <> 0
       AND ( L.Esercizio = @Es OR ( ISNULL( @FlValoriPrec, 0 ) = 1 AND L.Esercizio < @Es ) )
       AND ( ISNULL( @IdMagazzino, 0 ) = 0 OR L.IdMagazzino = @IdMagazzino )
       AND ( @Data IS NULL OR L.DataUltCarico <= @Data )
     ORDER BY CASE WHEN L.DataUltCarico IS NULL THEN 1 ELSE 0 END, L.DataUltCarico DESC, L.Esercizio DESC
  ELSE IF @TipoPrezzo = 2
    SELECT TOP 1 @Prezzo = E.PrezzoUltCar, @DataPrezzo = E.DataUltCarico FROM EsistenzeArt E
     WHERE E.IdProdotto = @IdProdotto AND ISNULL( E.PrezzoUltCar, 0 ) <> 0
       AND ( E.Esercizio = @Es OR ( ISNULL( @FlValoriPrec, 0 ) = 1 AND E.Esercizio < @Es ) )
       AND ( ISNULL( @IdMagazzino, 0 ) = 0 OR E.IdMagazzino = @IdMagazzino )
       AND ( @Data IS NULL OR E.DataUltCarico <= @Data )
     ORDER BY CASE WHEN E.DataUltCarico IS NULL THEN 1 ELSE 0 END, E.DataUltCarico DESC, E.Esercizio DESC
  SELECT ISNULL( @Prezzo, 0 ) AS Prezzo, @DataPrezzo AS DataPrezzo, @TipoPrezzo AS TipoPrezzo
END
GO

IF OBJECT_ID(N'dbo.spMATGetProtocollo', N'P') IS NOT NULL DROP PROCEDURE dbo.spMATGetProtocollo
GO
-- Protocol numbers of serial codes: the counter of the class and product
-- (an empty value standing for "all") raised by @Incremento, created at
-- @ValoreIniziale + @Incremento; one locked statement, so two connections
-- never get one number and the caller's transaction owns it. A negative
-- step takes the last number back.
CREATE PROCEDURE dbo.spMATGetProtocollo
  @IdClasseMat nvarchar(3), @IdProdotto nvarchar(22), @ValoreIniziale int, @Incremento int, @Protocollo int = 0 OUTPUT
AS
BEGIN
  SET NOCOUNT ON
  DECLARE @R TABLE ( Protocollo int )
  SELECT @IdClasseMat = ISNULL( @IdClasseMat, N'' ), @IdProdotto = ISNULL( @IdProdotto, N'' ),
         @ValoreIniziale = ISNULL( @ValoreIniziale, 0 ), @Incremento = ISNULL( @Incremento, 0 )
  MERGE MATProtocolli WITH ( HOLDLOCK ) AS M
  USING ( SELECT @IdClasseMat AS IdClasseMat, @IdProdotto AS IdProdotto ) AS S
     ON M.IdClasseMat = S.IdClasseMat AND M.IdProdotto = S.IdProdotto
  WHEN MATCHED THEN UPDATE SET Protocollo = M.Protocollo + @Incremento
  WHEN NOT MATCHED THEN INSERT ( IdClasseMat, IdProdotto, Protocollo )
       VALUES ( S.IdClasseMat, S.IdProdotto, @ValoreIniziale + @Incremento )
  OUTPUT inserted.Protocollo INTO @R;
  SELECT @Protocollo = Protocollo FROM @R
  SELECT @Protocollo AS Protocollo
END
GO

IF OBJECT_ID(N'dbo.tavo_AggiornaMovImpegni', N'P') IS NOT NULL DROP PROCEDURE dbo.tavo_AggiornaMovImpegni
GO
-- Commitments of one document (contract in erp/stock/StockProcedures.h):
-- @Colonna 0 ImpegnatoCli (customer orders, type 2), 1 OrdinatoFor (supplier
-- orders, type 12), 2 ImpegnatoPrd, 3 OrdinatoPrd (subcontractor orders, type 22:
-- the components still to send and the worked products still to come back;
-- the rows of other documents are only removed).
CREATE PROCEDURE dbo.tavo_AggiornaMovImpegni
  @Colonna int, @TipoDoc int, @KTesta int
AS
BEGIN
  SET NOCOUNT ON
  DELETE FROM MovImpegno
   WHERE FlTipoDocum = @TipoDoc AND KTestaDoc = @KTesta
     AND CASE @Colonna WHEN 0 THEN ImpegnatoCli WHEN 1 THEN OrdinatoFor WHEN 2 THEN ImpegnatoPrd ELSE OrdinatoPrd END <> 0
  IF @Colonna = 0 AND @TipoDoc = 2
  BEGIN
    INSERT INTO movimpegno ( fltipodocum, ktestadoc, krigodoc, esercizio, datamovimento, dataconsegna, idprodotto,
                             idvariante, gruppo, idlotto, idfase, iddimensioned, idmagazzino, flstatoprovvisorio,
                             impegnatocli, ordinatofor, impegnatoprd, ordinatoprd )
    SELECT @TipoDoc, r.KOrdiniCliT, r.KOrdiniCliR,
           COALESCE( ( SELECT MIN( p.Esercizio ) FROM ProtMagazzino p
                        WHERE p.DataInizio <= ISNULL( r.datadocumento, t.datadocumento ) AND p.DataFine >= ISNULL( r.datadocumento, t.datadocumento ) ), t.anno, 0 ),
           ISNULL( r.datadocumento, t.datadocumento ), ISNULL( r.dataconsegna, t.dataconsegna ),
           r.idprodotto, ISNULL( r.idvariante, N'' ), N'', ISNULL( r.idlotto, N'' ), N'', N'',
           CASE WHEN ISNULL( r.idmagazzino, 0 ) <> 0 THEN r.idmagazzino ELSE ISNULL( t.idmagazzino, 0 ) END, 0,
           ROUND( ( ISNULL( r.quantitaord, 0 ) - ISNULL( r.quantitaspe, 0 ) - ISNULL( r.quantitaann, 0 ) - ISNULL( r.quantitasal, 0 ) ) * CASE WHEN ISNULL( r.fattconvprod, 0 ) = 0 THEN 1 ELSE r.fattconvprod END, 6 ), 0, 0, 0
      FROM OrdiniCliRighe r LEFT JOIN OrdiniCliTeste t ON t.KOrdiniCliT = r.KOrdiniCliT
     WHERE r.KOrdiniCliT = @KTesta AND ISNULL( r.idprodotto, N'' ) <> N''
       AND ( ISNULL( r.quantitaord, 0 ) - ISNULL( r.quantitaspe, 0 ) - ISNULL( r.quantitaann, 0 ) - ISNULL( r.quantitasal, 0 ) ) > 0 AND r.FlImpegnato = 1
       AND NOT EXISTS ( SELECT 1 FROM dettqtadoc d WHERE d.fltipodocumento = @TipoDoc AND d.krigodoc = r.KOrdiniCliR )
    INSERT INTO movimpegno ( fltipodocum, ktestadoc, krigodoc, esercizio, datamovimento, dataconsegna, idprodotto,
                             idvariante, gruppo, idlotto, idfase, iddimensioned, idmagazzino, flstatoprovvisorio,
                             impegnatocli, ordinatofor, impegnatoprd, ordinatoprd )
    SELECT @TipoDoc, r.KOrdiniCliT, r.KOrdiniCliR,
           COALESCE( ( SELECT MIN( p.Esercizio ) FROM ProtMagazzino p
                        WHERE p.DataInizio <= ISNULL( r.datadocumento, t.datadocumento ) AND p.DataFine >= ISNULL( r.datadocumento, t.datadocumento ) ), t.anno, 0 ),
           ISNULL( r.datadocumento, t.datadocumento ), ISNULL( r.dataconsegna, t.dataconsegna ),
           r.idprodotto, ISNULL( d.idvariante, N'' ), ISNULL( d.gruppo, N'' ), ISNULL( d.idlotto, N'' ), N'', ISNULL( d.iddimensioned, N'' ),
           CASE WHEN ISNULL( r.idmagazzino, 0 ) <> 0 THEN r.idmagazzino ELSE ISNULL( t.idmagazzino, 0 ) END, 0,
           ROUND( ( ISNULL( d.quantita, 0 ) - ISNULL( d.quantitaspe, 0 ) - ISNULL( d.quantitaann, 0 ) - ISNULL( d.quantitasal, 0 ) ) * CASE WHEN ISNULL( r.fattconvprod, 0 ) = 0 THEN 1 ELSE r.fattconvprod END, 6 ), 0, 0, 0
      FROM OrdiniCliRighe r JOIN dettqtadoc d ON d.fltipodocumento = @TipoDoc AND d.krigodoc = r.KOrdiniCliR
      LEFT JOIN OrdiniCliTeste t ON t.KOrdiniCliT = r.KOrdiniCliT
     WHERE r.KOrdiniCliT = @KTesta AND ISNULL( r.idprodotto, N'' ) <> N''
       AND ( ISNULL( r.quantitaord, 0 ) - ISNULL( r.quantitaspe, 0 ) - ISNULL( r.quantitaann, 0 ) - ISNULL( r.quantitasal, 0 ) ) > 0 AND r.FlImpegnato = 1
       AND ( ISNULL( d.quantita, 0 ) - ISNULL( d.quantitaspe, 0 ) - ISNULL( d.quantitaann, 0 ) - ISNULL( d.quantitasal, 0 ) ) > 0
  END
  ELSE IF @Colonna = 1 AND @TipoDoc = 12
  BEGIN
    INSERT INTO movimpegno ( fltipodocum, ktestadoc, krigodoc, esercizio, datamovimento, dataconsegna, idprodotto,
                             idvariante, gruppo, idlotto, idfase, iddimensioned, idmagazzino, flstatoprovvisorio,
                             impegnatocli, ordinatofor, impegnatoprd, ordinatoprd )
    SELECT @TipoDoc, r.KOrdiniForT, r.KOrdiniForR,
           COALESCE( ( SELECT MIN( p.Esercizio ) FROM ProtMagazzino p
                        WHERE p.DataInizio <= t.datadocumento AND p.DataFine >= t.datadocumento ), t.anno, 0 ),
           t.datadocumento, ISNULL( r.dataconsegna, t.dataconsegna ),
           r.idprodotto, ISNULL( r.idvariante, N'' ), N'', ISNULL( r.idlotto, N'' ), N'', N'',
           CASE WHEN ISNULL( r.idmagazzino, 0 ) <> 0 THEN r.idmagazzino ELSE ISNULL( t.idmagazzino, 0 ) END, 0,
           0, ROUND( ( ISNULL( r.quantitaord, 0 ) - ISNULL( r.quantitaspe, 0 ) - ISNULL( r.quantitaann, 0 ) - ISNULL( r.quantitasal, 0 ) ) * CASE WHEN ISNULL( r.fattconvprod, 0 ) = 0 THEN 1 ELSE r.fattconvprod END, 6 ), 0, 0
      FROM OrdiniForRighe r LEFT JOIN OrdiniForTeste t ON t.KOrdiniForT = r.KOrdiniForT
     WHERE r.KOrdiniForT = @KTesta AND ISNULL( r.idprodotto, N'' ) <> N''
       AND ( ISNULL( r.quantitaord, 0 ) - ISNULL( r.quantitaspe, 0 ) - ISNULL( r.quantitaann, 0 ) - ISNULL( r.quantitasal, 0 ) ) > 0
       AND NOT EXISTS ( SELECT 1 FROM dettqtadoc d WHERE d.fltipodocumento = @TipoDoc AND d.krigodoc = r.KOrdiniForR )
    INSERT INTO movimpegno ( fltipodocum, ktestadoc, krigodoc, esercizio, datamovimento, dataconsegna, idprodotto,
                             idvariante, gruppo, idlotto, idfase, iddimensioned, idmagazzino, flstatoprovvisorio,
                             impegnatocli, ordinatofor, impegnatoprd, ordinatoprd )
    SELECT @TipoDoc, r.KOrdiniForT, r.KOrdiniForR,
           COALESCE( ( SELECT MIN( p.Esercizio ) FROM ProtMagazzino p
                        WHERE p.DataInizio <= t.datadocumento AND p.DataFine >= t.datadocumento ), t.anno, 0 ),
           t.datadocumento, ISNULL( r.dataconsegna, t.dataconsegna ),
           r.idprodotto, ISNULL( d.idvariante, N'' ), ISNULL( d.gruppo, N'' ), ISNULL( d.idlotto, N'' ), N'', ISNULL( d.iddimensioned, N'' ),
           CASE WHEN ISNULL( r.idmagazzino, 0 ) <> 0 THEN r.idmagazzino ELSE ISNULL( t.idmagazzino, 0 ) END, 0,
           0, ROUND( ( ISNULL( d.quantita, 0 ) - ISNULL( d.quantitaspe, 0 ) - ISNULL( d.quantitaann, 0 ) - ISNULL( d.quantitasal, 0 ) ) * CASE WHEN ISNULL( r.fattconvprod, 0 ) = 0 THEN 1 ELSE r.fattconvprod END, 6 ), 0, 0
      FROM OrdiniForRighe r JOIN dettqtadoc d ON d.fltipodocumento = @TipoDoc AND d.krigodoc = r.KOrdiniForR
      LEFT JOIN OrdiniForTeste t ON t.KOrdiniForT = r.KOrdiniForT
     WHERE r.KOrdiniForT = @KTesta AND ISNULL( r.idprodotto, N'' ) <> N''
       AND ( ISNULL( r.quantitaord, 0 ) - ISNULL( r.quantitaspe, 0 ) - ISNULL( r.quantitaann, 0 ) - ISNULL( r.quantitasal, 0 ) ) > 0
       AND ( ISNULL( d.quantita, 0 ) - ISNULL( d.quantitaspe, 0 ) - ISNULL( d.quantitaann, 0 ) - ISNULL( d.quantitasal, 0 ) ) > 0
  END
  ELSE IF @Colonna = 2 AND @TipoDoc = 22
  BEGIN
    INSERT INTO movimpegno ( fltipodocum, ktestadoc, krigodoc, kdettaglio, esercizio, datamovimento, dataconsegna,
                             idprodotto, idvariante, gruppo, idlotto, idfase, iddimensioned, idmagazzino,
                             flstatoprovvisorio, impegnatocli, ordinatofor, impegnatoprd, ordinatoprd )
    SELECT @TipoDoc, r.kordtt, r.kordtr, d.kordtd,
           COALESCE( ( SELECT MIN( p.esercizio ) FROM protmagazzino p
                        WHERE p.datainizio <= t.datadocumento AND p.datafine >= t.datadocumento ), t.anno, 0 ),
           t.datadocumento, ISNULL( r.dataconsegna, t.dataconsegna ),
           d.idcomponente, N'', N'', N'', N'', N'',
           CASE WHEN ISNULL( r.idmagazzino, 0 ) <> 0 THEN r.idmagazzino ELSE ISNULL( t.idmagazzino, 0 ) END, 0,
           0, 0, ROUND( ( ISNULL( d.quantita, 0 ) - ISNULL( d.quantitaeva, 0 ) - ISNULL( d.quantitasal, 0 ) ), 6 ), 0
      FROM clvordinidet d JOIN clvordinirighe r ON r.kordtr = d.kordtr
      LEFT JOIN clvordiniteste t ON t.kordtt = r.kordtt
     WHERE r.kordtt = @KTesta AND ISNULL( d.idcomponente, N'' ) <> N'' AND ( ISNULL( d.quantita, 0 ) - ISNULL( d.quantitaeva, 0 ) - ISNULL( d.quantitasal, 0 ) ) > 0
       AND NOT EXISTS ( SELECT 1 FROM dettqtadoc q WHERE q.fltipodocumento = 97 AND q.krigodoc = d.kordtd )
    INSERT INTO movimpegno ( fltipodocum, ktestadoc, krigodoc, kdettaglio, esercizio, datamovimento, dataconsegna,
                             idprodotto, idvariante, gruppo, idlotto, idfase, iddimensioned, idmagazzino,
                             flstatoprovvisorio, impegnatocli, ordinatofor, impegnatoprd, ordinatoprd )
    SELECT @TipoDoc, r.kordtt, r.kordtr, d.kordtd,
           COALESCE( ( SELECT MIN( p.esercizio ) FROM protmagazzino p
                        WHERE p.datainizio <= t.datadocumento AND p.datafine >= t.datadocumento ), t.anno, 0 ),
           t.datadocumento, ISNULL( r.dataconsegna, t.dataconsegna ),
           d.idcomponente, ISNULL( q.idvariante, N'' ), ISNULL( q.gruppo, N'' ), ISNULL( q.idlotto, N'' ), N'', ISNULL( q.iddimensioned, N'' ),
           CASE WHEN ISNULL( r.idmagazzino, 0 ) <> 0 THEN r.idmagazzino ELSE ISNULL( t.idmagazzino, 0 ) END, 0,
           0, 0, ROUND( ( ISNULL( q.quantita, 0 ) - ISNULL( q.quantitaspe, 0 ) - ISNULL( q.quantitasal, 0 ) ), 6 ), 0
      FROM clvordinidet d JOIN clvordinirighe r ON r.kordtr = d.kordtr
      JOIN dettqtadoc q ON q.fltipodocumento = 97 AND q.krigodoc = d.kordtd
      LEFT JOIN clvordiniteste t ON t.kordtt = r.kordtt
     WHERE r.kordtt = @KTesta AND ISNULL( d.idcomponente, N'' ) <> N'' AND ( ISNULL( d.quantita, 0 ) - ISNULL( d.quantitaeva, 0 ) - ISNULL( d.quantitasal, 0 ) ) > 0
       AND ( ISNULL( q.quantita, 0 ) - ISNULL( q.quantitaspe, 0 ) - ISNULL( q.quantitasal, 0 ) ) > 0
  END
  ELSE IF @Colonna = 3 AND @TipoDoc = 22
  BEGIN
    INSERT INTO movimpegno ( fltipodocum, ktestadoc, krigodoc, esercizio, datamovimento, dataconsegna, idprodotto,
                             idvariante, gruppo, idlotto, idfase, iddimensioned, idmagazzino, flstatoprovvisorio,
                             impegnatocli, ordinatofor, impegnatoprd, ordinatoprd )
    SELECT @TipoDoc, r.kordtt, r.kordtr,
           COALESCE( ( SELECT MIN( p.esercizio ) FROM protmagazzino p
                        WHERE p.datainizio <= t.datadocumento AND p.datafine >= t.datadocumento ), t.anno, 0 ),
           t.datadocumento, ISNULL( r.dataconsegna, t.dataconsegna ),
           r.idprodotto, ISNULL( r.idvariante, N'' ), N'', ISNULL( r.idlotto, N'' ), N'', N'',
           CASE WHEN ISNULL( r.idmagazzino, 0 ) <> 0 THEN r.idmagazzino ELSE ISNULL( t.idmagazzino, 0 ) END, 0,
           0, 0, 0, ROUND( ( ISNULL( r.quantitaord, 0 ) - ISNULL( r.quantitaspe, 0 ) - ISNULL( r.quantitaann, 0 ) - ISNULL( r.quantitasal, 0 ) ) * CASE WHEN ISNULL( r.fattconvprod, 0 ) = 0 THEN 1 ELSE r.fattconvprod END, 6 )
      FROM clvordinirighe r LEFT JOIN clvordiniteste t ON t.kordtt = r.kordtt
     WHERE r.kordtt = @KTesta AND ISNULL( r.idprodotto, N'' ) <> N''
       AND ( ISNULL( r.quantitaord, 0 ) - ISNULL( r.quantitaspe, 0 ) - ISNULL( r.quantitaann, 0 ) - ISNULL( r.quantitasal, 0 ) ) > 0
       AND NOT EXISTS ( SELECT 1 FROM dettqtadoc d WHERE d.fltipodocumento = @TipoDoc AND d.krigodoc = r.kordtr )
    INSERT INTO movimpegno ( fltipodocum, ktestadoc, krigodoc, esercizio, datamovimento, dataconsegna, idprodotto,
                             idvariante, gruppo, idlotto, idfase, iddimensioned, idmagazzino, flstatoprovvisorio,
                             impegnatocli, ordinatofor, impegnatoprd, ordinatoprd )
    SELECT @TipoDoc, r.kordtt, r.kordtr,
           COALESCE( ( SELECT MIN( p.esercizio ) FROM protmagazzino p
                        WHERE p.datainizio <= t.datadocumento AND p.datafine >= t.datadocumento ), t.anno, 0 ),
           t.datadocumento, ISNULL( r.dataconsegna, t.dataconsegna ),
           r.idprodotto, ISNULL( d.idvariante, N'' ), ISNULL( d.gruppo, N'' ), ISNULL( d.idlotto, N'' ), N'', ISNULL( d.iddimensioned, N'' ),
           CASE WHEN ISNULL( r.idmagazzino, 0 ) <> 0 THEN r.idmagazzino ELSE ISNULL( t.idmagazzino, 0 ) END, 0,
           0, 0, 0, ROUND( ( ISNULL( d.quantita, 0 ) - ISNULL( d.quantitaspe, 0 ) - ISNULL( d.quantitaann, 0 ) - ISNULL( d.quantitasal, 0 ) ) * CASE WHEN ISNULL( r.fattconvprod, 0 ) = 0 THEN 1 ELSE r.fattconvprod END, 6 )
      FROM clvordinirighe r JOIN dettqtadoc d ON d.fltipodocumento = @TipoDoc AND d.krigodoc = r.kordtr
      LEFT JOIN clvordiniteste t ON t.kordtt = r.kordtt
     WHERE r.kordtt = @KTesta AND ISNULL( r.idprodotto, N'' ) <> N''
       AND ( ISNULL( r.quantitaord, 0 ) - ISNULL( r.quantitaspe, 0 ) - ISNULL( r.quantitaann, 0 ) - ISNULL( r.quantitasal, 0 ) ) > 0
       AND ( ISNULL( d.quantita, 0 ) - ISNULL( d.quantitaspe, 0 ) - ISNULL( d.quantitaann, 0 ) - ISNULL( d.quantitasal, 0 ) ) > 0
  END
  SELECT 0 AS Esito
END
GO

IF OBJECT_ID(N'dbo.spAggiornaMovImpegniIC', N'P') IS NOT NULL DROP PROCEDURE dbo.spAggiornaMovImpegniIC
GO
CREATE PROCEDURE dbo.spAggiornaMovImpegniIC
  @TipoDoc int, @KTesta int
AS
BEGIN
  SET NOCOUNT ON
  EXEC dbo.tavo_AggiornaMovImpegni 0, @TipoDoc, @KTesta
END
GO

IF OBJECT_ID(N'dbo.spAggiornaMovImpegniOF', N'P') IS NOT NULL DROP PROCEDURE dbo.spAggiornaMovImpegniOF
GO
CREATE PROCEDURE dbo.spAggiornaMovImpegniOF
  @TipoDoc int, @KTesta int
AS
BEGIN
  SET NOCOUNT ON
  EXEC dbo.tavo_AggiornaMovImpegni 1, @TipoDoc, @KTesta
END
GO

IF OBJECT_ID(N'dbo.spAggiornaMovImpegniIPP', N'P') IS NOT NULL DROP PROCEDURE dbo.spAggiornaMovImpegniIPP
GO
CREATE PROCEDURE dbo.spAggiornaMovImpegniIPP
  @TipoDoc int, @KTesta int
AS
BEGIN
  SET NOCOUNT ON
  EXEC dbo.tavo_AggiornaMovImpegni 2, @TipoDoc, @KTesta
END
GO

IF OBJECT_ID(N'dbo.spAggiornaMovImpegniOPP', N'P') IS NOT NULL DROP PROCEDURE dbo.spAggiornaMovImpegniOPP
GO
CREATE PROCEDURE dbo.spAggiornaMovImpegniOPP
  @TipoDoc int, @KTesta int
AS
BEGIN
  SET NOCOUNT ON
  EXEC dbo.tavo_AggiornaMovImpegni 3, @TipoDoc, @KTesta
END
GO

-- The rows of the bill of materials of a product and variant valid at a date
-- (the lowest header key when several are valid), with the rows of the header
-- it refers to (KDistintaRif) that it does not give itself, and of each
-- component its article's units and flags and its own bill valid at the date.
IF OBJECT_ID(N'dbo.fnSDBADistintaBase', N'IF') IS NOT NULL DROP FUNCTION dbo.fnSDBADistintaBase
GO
CREATE FUNCTION dbo.fnSDBADistintaBase ( @IdProdotto nvarchar(20), @IdVariante nvarchar(22), @Data datetime )
RETURNS TABLE
AS
RETURN (
  SELECT D.NumOrdine, D.KDistintaB, D.KDistintaD, D.IdComponente, ISNULL( D.IdVarianteComp, N'' ) AS IdVarianteComp,
         ISNULL( D.IdUm, N'' ) AS IdUm, D.Quantita, D.PercValore, ISNULL( D.Descrizione, N'' ) AS Descrizione,
         CAST( ISNULL( D.Note, N'' ) AS nvarchar(30) ) AS Note, ISNULL( A.IdUm1, N'' ) AS IdUM1,
         ISNULL( A.IdUM2, N'' ) AS IdUM2, ISNULL( A.IdUM3, N'' ) AS IdUM3, A.FattConv12, A.FattConv13,
         ISNULL( A.FlDistintaBase, 0 ) AS FlDistintaBase, ISNULL( A.FlTipoCarico, 0 ) AS FlTipoCarico,
         ISNULL( D.FlTipoVal, 0 ) AS FlTipoVal, ISNULL( D.IdListino, N'' ) AS IdListino, D.PercRicarico,
         ISNULL( D.FlCompVar, 0 ) AS FlCompVar, ISNULL( D.FlSfrido, 0 ) AS FlSfrido, ISNULL( D.IdFase, N'' ) AS IdFase,
         ISNULL( TC.KDistintaB, 0 ) AS Distinta, D.PercConsAgg, ISNULL( D.TipoArrConsAgg, 0 ) AS TipoArrConsAgg,
         ISNULL( D.NumDecConsAgg, 0 ) AS NumDecConsAgg, 0 AS IdAlternativa,
         ISNULL( A.FlArticoloSoloCosto, 0 ) AS FlArticoloSoloCosto
    FROM DistintaBase H
    INNER JOIN DistintaBaseD D ON D.KDistintaB = H.KDistintaB
      OR ( H.KDistintaRif <> 0 AND D.KDistintaB = H.KDistintaRif AND NOT EXISTS (
           SELECT 1 FROM DistintaBaseD O WHERE O.KDistintaB = H.KDistintaB AND O.KDistintaD = D.KDistintaD ) )
    INNER JOIN Articoli A ON A.IdProdotto = D.IdComponente
    LEFT JOIN DistintaBase TC ON TC.KDistintaB = (
      SELECT MIN( X.KDistintaB ) FROM DistintaBase X WHERE X.IdProdotto = D.IdComponente
         AND X.IdVariante = ISNULL( D.IdVarianteComp, N'' ) AND X.DataInizio <= @Data AND X.DataFine >= @Data )
    WHERE H.KDistintaB = (
      SELECT MIN( Y.KDistintaB ) FROM DistintaBase Y WHERE Y.IdProdotto = @IdProdotto
         AND Y.IdVariante = ISNULL( @IdVariante, N'' ) AND Y.DataInizio <= @Data AND Y.DataFine >= @Data )
)
GO

IF OBJECT_ID(N'dbo.spLeggiPrezzoTerzista', N'P') IS NOT NULL DROP PROCEDURE dbo.spLeggiPrezzoTerzista
GO
-- The subcontractor's price-list row of a product, variant and phase valid
-- on @DataLis: in the asked currency, else in the accounting one; by
-- quantity break with @FlQuantita 1. No row when none is valid.
CREATE PROCEDURE dbo.spLeggiPrezzoTerzista
  @IdFornitore nvarchar(8), @IdProdotto nvarchar(30), @IdVariante nvarchar(22), @IdFase nvarchar(5),
  @IdDivisa nvarchar(3), @IdDivisaGes nvarchar(3), @DataLis datetime, @FlQuantita int, @Quantita float
AS
BEGIN
  SET NOCOUNT ON
  SELECT TOP 1 L.IdDivisa, ISNULL( L.Costo, 0 ) AS Prezzo, ISNULL( L.CostoForfait, 0 ) AS PrezzoForf, L.IdUm,
         L.IdUm2, ISNULL( L.CostoUM2, 0 ) AS PrezzoUM2, L.IdUm3, ISNULL( L.CostoUM3, 0 ) AS PrezzoUM3,
         ISNULL( L.Sconto1, 0 ) AS Sconto1, ISNULL( L.Sconto2, 0 ) AS Sconto2, ISNULL( L.Sconto3, 0 ) AS Sconto3,
         ISNULL( L.Sconto4, 0 ) AS Sconto4, ISNULL( L.Sconto5, 0 ) AS Sconto5,
         CAST( CASE WHEN ISNULL( L.CostoForfait, 0 ) <> 0 THEN 2 ELSE 1 END AS smallint ) AS TipoListino,
         ISNULL( L.Quantita, 0 ) AS Quantita
    FROM CLVListini L
   WHERE L.IdFornitore = ISNULL( @IdFornitore, N'' ) AND L.IdProdotto = ISNULL( @IdProdotto, N'' )
     AND L.IdVariante = ISNULL( @IdVariante, N'' ) AND L.IdFase = ISNULL( @IdFase, N'' )
     AND L.DataInizio <= @DataLis AND L.DataFine >= @DataLis
     AND ( L.IdDivisa = @IdDivisa OR L.IdDivisa = @IdDivisaGes )
     AND ( ISNULL( @FlQuantita, 0 ) <> 1 OR L.Quantita <= @Quantita )
   ORDER BY CASE WHEN L.IdDivisa = @IdDivisa THEN 0 ELSE 1 END,
            CASE WHEN @FlQuantita = 1 THEN -L.Quantita ELSE L.Quantita END, L.DataInizio DESC
END
GO
