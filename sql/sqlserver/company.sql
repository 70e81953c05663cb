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
