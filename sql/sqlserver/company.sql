-- System tables and procedures of a company database on SQL Server.
-- Batches are separated by lines holding only GO.

IF OBJECT_ID( N'dbo.Contatori', N'U' ) IS NULL
CREATE TABLE dbo.Contatori (
  Tabella nvarchar( 128 ) NOT NULL PRIMARY KEY,
  Contatore int NOT NULL DEFAULT 0
)
GO

IF OBJECT_ID( N'dbo.ElencoView', N'U' ) IS NULL
CREATE TABLE dbo.ElencoView (
  Tabella nvarchar( 128 ) NOT NULL PRIMARY KEY,
  NomeDB nvarchar( 128 ) NOT NULL
)
GO

-- Record reservations: one row per reserved key, owned by one server
-- process (spid and login time, so that a reused spid is not mistaken).
IF OBJECT_ID( N'dbo.PrenotazioniRecord', N'U' ) IS NULL
CREATE TABLE dbo.PrenotazioniRecord (
  Tabella nvarchar( 128 ) NOT NULL,
  Gruppo nvarchar( 128 ) NOT NULL,
  Chiave nvarchar( 255 ) NOT NULL,
  Host nvarchar( 128 ) NOT NULL DEFAULT '',
  Processo int NOT NULL,
  InizioSessione datetime NOT NULL,
  Sessione nvarchar( 128 ) NOT NULL DEFAULT '',
  DataOra datetime NOT NULL DEFAULT GETDATE(),
  CONSTRAINT PK_PrenotazioniRecord PRIMARY KEY ( Tabella, Gruppo, Chiave )
)
GO

IF OBJECT_ID( N'dbo.spPrenota', N'P' ) IS NOT NULL DROP PROCEDURE dbo.spPrenota
GO

-- 1 when the key is now reserved for the calling session, 0 when another
-- live session holds it; a reservation of a process that is gone is taken over.
CREATE PROCEDURE dbo.spPrenota
  @Tabella nvarchar( 128 ), @Gruppo nvarchar( 128 ), @Chiave nvarchar( 255 )
AS
BEGIN
  SET NOCOUNT ON
  DECLARE @Inizio datetime, @Processo int, @TitolareInizio datetime
  SELECT @Inizio = login_time FROM master..sysprocesses WHERE spid = @@SPID
  BEGIN TRANSACTION
  SELECT @Processo = Processo, @TitolareInizio = InizioSessione
    FROM dbo.PrenotazioniRecord WITH ( UPDLOCK, HOLDLOCK )
   WHERE Tabella = @Tabella AND Gruppo = @Gruppo AND Chiave = @Chiave
  IF @Processo IS NOT NULL
  BEGIN
    IF @Processo = @@SPID AND @TitolareInizio = @Inizio
    BEGIN
      COMMIT TRANSACTION
      SELECT 1 AS Risultato
      RETURN
    END
    IF EXISTS ( SELECT 1 FROM master..sysprocesses WHERE spid = @Processo AND login_time = @TitolareInizio )
    BEGIN
      COMMIT TRANSACTION
      SELECT 0 AS Risultato
      RETURN
    END
    DELETE FROM dbo.PrenotazioniRecord WHERE Tabella = @Tabella AND Gruppo = @Gruppo AND Chiave = @Chiave
  END
  INSERT INTO dbo.PrenotazioniRecord ( Tabella, Gruppo, Chiave, Host, Processo, InizioSessione, Sessione )
  VALUES ( @Tabella, @Gruppo, @Chiave, HOST_NAME(), @@SPID, @Inizio,
           COALESCE( CONVERT( nvarchar( 128 ), CONTEXT_INFO() ), '' ) )
  COMMIT TRANSACTION
  SELECT 1 AS Risultato
END
GO

IF OBJECT_ID( N'dbo.spRilascia', N'P' ) IS NOT NULL DROP PROCEDURE dbo.spRilascia
GO

-- Releases a key held by the calling session; with three empty texts every
-- key it holds.
CREATE PROCEDURE dbo.spRilascia
  @Tabella nvarchar( 128 ), @Gruppo nvarchar( 128 ), @Chiave nvarchar( 255 )
AS
BEGIN
  SET NOCOUNT ON
  DECLARE @Inizio datetime
  SELECT @Inizio = login_time FROM master..sysprocesses WHERE spid = @@SPID
  IF @Tabella = '' AND @Gruppo = '' AND @Chiave = ''
    DELETE FROM dbo.PrenotazioniRecord WHERE Processo = @@SPID AND InizioSessione = @Inizio
  ELSE
    DELETE FROM dbo.PrenotazioniRecord
     WHERE Tabella = @Tabella AND Gruppo = @Gruppo AND Chiave = @Chiave
       AND Processo = @@SPID AND InizioSessione = @Inizio
END
GO

IF OBJECT_ID( N'dbo.spGetContatore', N'P' ) IS NOT NULL DROP PROCEDURE dbo.spGetContatore
GO

-- The next number of a table's counter, recorded at once.
CREATE PROCEDURE dbo.spGetContatore
  @Tabella nvarchar( 128 )
AS
BEGIN
  SET NOCOUNT ON
  DECLARE @Valore int
  BEGIN TRANSACTION
  UPDATE dbo.Contatori WITH ( UPDLOCK, HOLDLOCK )
     SET @Valore = Contatore = Contatore + 1
   WHERE Tabella = @Tabella
  IF @@ROWCOUNT = 0
  BEGIN
    INSERT INTO dbo.Contatori ( Tabella, Contatore ) VALUES ( @Tabella, 1 )
    SET @Valore = 1
  END
  COMMIT TRANSACTION
  SELECT @Valore AS Contatore
END
GO

IF OBJECT_ID( N'dbo.spCercaCambio', N'P' ) IS NOT NULL DROP PROCEDURE dbo.spCercaCambio
GO

-- The exchange rate of a currency in force at a date: the latest one not
-- after it (no row when there is none).
CREATE PROCEDURE dbo.spCercaCambio
  @IdDivisa nvarchar( 5 ),
  @Data datetime
AS
BEGIN
  SET NOCOUNT ON
  SELECT TOP 1 Data, Cambio
    FROM dbo.Cambi
   WHERE IdDivisa = @IdDivisa AND Data <= @Data
   ORDER BY Data DESC
END
GO

IF OBJECT_ID( N'dbo.spCalcolaSaldiCliFor', N'P' ) IS NOT NULL DROP PROCEDURE dbo.spCalcolaSaldiCliFor
GO

-- The balance figures of a customer (CL) or supplier (FO): order book and
-- delivery notes still to invoice (DocumentiCliFor), invoiced total, and the
-- exposure, unpaid and overdue parts of the open items (ScadenzeCliFor),
-- rounded at @Decimali. The figures whose flag is 1 are recomputed, every
-- figure when no flag is; with @FlDefinitivo 1 they are written to
-- SaldiCliFor. Risultato: 1 computed, 0 for another kind or an empty code;
-- the figures not recomputed come back null.
CREATE PROCEDURE dbo.spCalcolaSaldiCliFor
  @FlTipoDoc int,
  @FlMonteOrdini smallint,
  @FlDaFatturare smallint,
  @FlFatturato smallint,
  @FlScoperto smallint,
  @FlInsoluto smallint,
  @FlScaduto smallint,
  @IdContoTp nvarchar( 2 ),
  @IdConto nvarchar( 8 ),
  @FlDefinitivo smallint,
  @Decimali smallint,
  @Risultato int = 0 OUTPUT
AS
BEGIN
  SET NOCOUNT ON
  DECLARE @Tutti bit = CASE WHEN @FlMonteOrdini = 1 OR @FlDaFatturare = 1 OR @FlFatturato = 1
                              OR @FlScoperto = 1 OR @FlInsoluto = 1 OR @FlScaduto = 1 THEN 0 ELSE 1 END
  DECLARE @Dec int = CASE WHEN @Decimali IS NULL OR @Decimali < 0 THEN 2 WHEN @Decimali > 10 THEN 10 ELSE @Decimali END
  DECLARE @MO decimal( 38, 6 ), @DF decimal( 38, 6 ), @FT decimal( 38, 6 ),
          @SC decimal( 38, 6 ), @IN decimal( 38, 6 ), @SD decimal( 38, 6 )
  SET @Risultato = 0
  IF UPPER( COALESCE( @IdContoTp, N'' ) ) NOT IN ( N'CL', N'FO' ) OR LTRIM( RTRIM( COALESCE( @IdConto, N'' ) ) ) = N''
  BEGIN
    SELECT @Risultato AS Risultato, @MO AS MonteOrdini, @DF AS DaFatturare, @FT AS Fatturato,
           @SC AS Scoperto, @IN AS Insoluto, @SD AS Scaduto
    RETURN
  END
  IF @Tutti = 1 OR @FlMonteOrdini = 1
    SELECT @MO = ROUND( COALESCE( SUM( CASE WHEN Totale > COALESCE( TotaleEvaso, 0 )
                                            THEN Totale - COALESCE( TotaleEvaso, 0 ) ELSE 0 END ), 0 ), @Dec )
      FROM dbo.DocumentiCliFor
     WHERE IdContoTp = @IdContoTp AND IdConto = @IdConto AND FlTipoDocumento IN ( 2, 12 )
  IF @Tutti = 1 OR @FlDaFatturare = 1
    SELECT @DF = ROUND( COALESCE( SUM( CASE WHEN Totale > COALESCE( TotaleEvaso, 0 )
                                            THEN Totale - COALESCE( TotaleEvaso, 0 ) ELSE 0 END ), 0 ), @Dec )
      FROM dbo.DocumentiCliFor
     WHERE IdContoTp = @IdContoTp AND IdConto = @IdConto AND FlTipoDocumento IN ( 0, 10 )
  IF @Tutti = 1 OR @FlFatturato = 1
    SELECT @FT = ROUND( COALESCE( SUM( Totale ), 0 ), @Dec ) FROM dbo.DocumentiCliFor
     WHERE IdContoTp = @IdContoTp AND IdConto = @IdConto AND FlTipoDocumento IN ( 1, 6, 11, 13 )
  IF @Tutti = 1 OR @FlScoperto = 1
    SELECT @SC = ROUND( COALESCE( SUM( Importo - COALESCE( ImportoPagato, 0 ) ), 0 ), @Dec ) FROM dbo.ScadenzeCliFor
     WHERE IdContoTp = @IdContoTp AND IdConto = @IdConto
  IF @Tutti = 1 OR @FlInsoluto = 1
    SELECT @IN = ROUND( COALESCE( SUM( Importo - COALESCE( ImportoPagato, 0 ) ), 0 ), @Dec ) FROM dbo.ScadenzeCliFor
     WHERE IdContoTp = @IdContoTp AND IdConto = @IdConto AND FlInsoluto = 1
  IF @Tutti = 1 OR @FlScaduto = 1
    SELECT @SD = ROUND( COALESCE( SUM( Importo - COALESCE( ImportoPagato, 0 ) ), 0 ), @Dec ) FROM dbo.ScadenzeCliFor
     WHERE IdContoTp = @IdContoTp AND IdConto = @IdConto AND DataScadenza < CAST( GETDATE() AS date )
  IF @FlDefinitivo = 1
  BEGIN
    BEGIN TRANSACTION
    UPDATE dbo.SaldiCliFor WITH ( UPDLOCK, HOLDLOCK )
       SET MonteOrdini = COALESCE( @MO, MonteOrdini ), DaFatturare = COALESCE( @DF, DaFatturare ),
           Fatturato = COALESCE( @FT, Fatturato ), Scoperto = COALESCE( @SC, Scoperto ),
           Insoluto = COALESCE( @IN, Insoluto ), Scaduto = COALESCE( @SD, Scaduto ), DataAggiornamento = GETDATE()
     WHERE IdContoTp = @IdContoTp AND IdConto = @IdConto
    IF @@ROWCOUNT = 0
      INSERT INTO dbo.SaldiCliFor ( IdContoTp, IdConto, MonteOrdini, DaFatturare, Fatturato, Scoperto, Insoluto,
                                    Scaduto, DataAggiornamento )
      VALUES ( UPPER( @IdContoTp ), @IdConto, COALESCE( @MO, 0 ), COALESCE( @DF, 0 ), COALESCE( @FT, 0 ),
               COALESCE( @SC, 0 ), COALESCE( @IN, 0 ), COALESCE( @SD, 0 ), GETDATE() )
    COMMIT TRANSACTION
  END
  SET @Risultato = 1
  SELECT @Risultato AS Risultato, @MO AS MonteOrdini, @DF AS DaFatturare, @FT AS Fatturato,
         @SC AS Scoperto, @IN AS Insoluto, @SD AS Scaduto
END
GO

IF OBJECT_ID( N'dbo.spCLALeggiPrezzoCliente', N'P' ) IS NOT NULL DROP PROCEDURE dbo.spCLALeggiPrezzoCliente
GO

-- The price of work on a customer's material: the best row of
-- CLAPrezziClienti for the customer and product (the variant's own row
-- before the product's), the requested currency before the accounting one,
-- the requested unit first, valid at @DataLis and, with @FlQuantita 1, for
-- the quantity. RetLis 1 unit price, 2 flat price, -1 none; the results come
-- back in the output parameters and as one row.
CREATE PROCEDURE dbo.spCLALeggiPrezzoCliente
  @IdCliente nvarchar(8),
  @IdProdotto nvarchar(22),
  @IdVariante nvarchar(22),
  @IdUm nvarchar(3),
  @IdDivisa nvarchar(3),
  @IdDivisaGes nvarchar(3),
  @DataLis datetime,
  @FlQuantita int,
  @Quantita float,
  @RetDivisa nvarchar(3) OUTPUT,
  @RetPrezzo float OUTPUT,
  @RetPrezzoForf float OUTPUT,
  @RetIdUm nvarchar(3) OUTPUT,
  @RetSconto1 float OUTPUT,
  @RetSconto2 float OUTPUT,
  @RetSconto3 float OUTPUT,
  @RetSconto4 float OUTPUT,
  @RetSconto5 float OUTPUT,
  @RetLis smallint OUTPUT
AS
BEGIN
  SET NOCOUNT ON
  SELECT @RetDivisa = N'', @RetPrezzo = 0, @RetPrezzoForf = 0, @RetIdUm = N'', @RetSconto1 = 0, @RetSconto2 = 0,
         @RetSconto3 = 0, @RetSconto4 = 0, @RetSconto5 = 0, @RetLis = -1
  SELECT TOP 1 @RetDivisa = P.IdDivisa, @RetPrezzo = P.Prezzo, @RetPrezzoForf = P.PrezzoForf, @RetIdUm = P.IdUm,
         @RetSconto1 = P.Sconto1, @RetSconto2 = P.Sconto2, @RetSconto3 = P.Sconto3, @RetSconto4 = P.Sconto4,
         @RetSconto5 = P.Sconto5,
         @RetLis = CASE WHEN ISNULL( P.Prezzo, 0 ) <> 0 THEN 1 WHEN ISNULL( P.PrezzoForf, 0 ) <> 0 THEN 2 ELSE -1 END
    FROM CLAPrezziClienti P
   WHERE P.IdCliente = @IdCliente AND P.IdProdotto = @IdProdotto
     AND ( P.IdVariante = ISNULL( @IdVariante, N'' ) OR P.IdVariante = N'' )
     AND P.IdDivisa IN ( @IdDivisa, @IdDivisaGes )
     AND P.DataInizio < DATEADD( day, 1, CAST( @DataLis AS date ) )
     AND ( ISNULL( @FlQuantita, 0 ) = 0 OR P.QuantitaMin <= @Quantita )
   ORDER BY CASE WHEN P.IdVariante = ISNULL( @IdVariante, N'' ) THEN 0 ELSE 1 END,
            CASE WHEN P.IdDivisa = @IdDivisa THEN 0 ELSE 1 END,
            CASE WHEN P.IdUm = @IdUm THEN 0 ELSE 1 END, P.DataInizio DESC, P.QuantitaMin DESC
  SELECT @RetDivisa AS RetDivisa, @RetPrezzo AS RetPrezzo, @RetPrezzoForf AS RetPrezzoForf, @RetIdUm AS RetIdUm,
         @RetSconto1 AS RetSconto1, @RetSconto2 AS RetSconto2, @RetSconto3 AS RetSconto3, @RetSconto4 AS RetSconto4,
         @RetSconto5 AS RetSconto5, @RetLis AS RetLis
END
GO
