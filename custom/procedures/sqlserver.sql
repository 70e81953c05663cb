-- Device reservations of the concentrator: a row of Prenotazioni belongs to
-- one server session (spid and login time); a row whose session has gone is
-- taken over. @Stato 0: the device is now reserved for the caller; 1: another
-- live session holds it.
IF EXISTS ( SELECT * FROM sysobjects WHERE name = N'spPrenotaDispositivo' AND xtype = 'P' )
DROP PROCEDURE spPrenotaDispositivo
GO
CREATE PROCEDURE spPrenotaDispositivo @IdDispositivo nvarchar(3), @Stato int = 0 OUTPUT
AS
BEGIN
  SET NOCOUNT ON
  DECLARE @Inizio datetime
  SELECT @Inizio = login_time FROM master..sysprocesses WHERE spid = @@SPID
  BEGIN TRANSACTION
  IF EXISTS ( SELECT * FROM Prenotazioni WITH ( UPDLOCK, HOLDLOCK )
               WHERE IdDispositivo = @IdDispositivo AND Processo = @@SPID AND InizioSessione = @Inizio )
    SET @Stato = 0
  ELSE IF NOT EXISTS ( SELECT * FROM Prenotazioni WITH ( UPDLOCK, HOLDLOCK ) WHERE IdDispositivo = @IdDispositivo )
       AND EXISTS ( SELECT * FROM FVCDispositivi WHERE IdDispositivo = @IdDispositivo AND FlTrasferimentoInCorso = 1 )
    -- Flagged by a transfer that holds no reservation of ours: busy until it
    -- ends or the reservations are reset.
    SET @Stato = 1
  ELSE
  BEGIN
    DELETE P FROM Prenotazioni P WITH ( UPDLOCK, HOLDLOCK )
     WHERE P.IdDispositivo = @IdDispositivo
       AND NOT EXISTS ( SELECT * FROM master..sysprocesses S WHERE S.spid = P.Processo AND S.login_time = P.InizioSessione )
    IF EXISTS ( SELECT * FROM Prenotazioni WHERE IdDispositivo = @IdDispositivo )
      SET @Stato = 1
    ELSE
    BEGIN
      INSERT INTO Prenotazioni ( IdDispositivo, Host, Processo, InizioSessione, Sessione )
      VALUES ( @IdDispositivo, HOST_NAME(), @@SPID, @Inizio, APP_NAME() )
      UPDATE FVCDispositivi SET FlTrasferimentoInCorso = 1 WHERE IdDispositivo = @IdDispositivo
      SET @Stato = 0
    END
  END
  COMMIT TRANSACTION
  SELECT @Stato AS Stato
  RETURN 0
END
GO
IF EXISTS ( SELECT * FROM sysobjects WHERE name = N'spRilasciaDispositivo' AND xtype = 'P' )
DROP PROCEDURE spRilasciaDispositivo
GO
CREATE PROCEDURE spRilasciaDispositivo @IdDispositivo nvarchar(3)
AS
BEGIN
  SET NOCOUNT ON
  DECLARE @Inizio datetime
  SELECT @Inizio = login_time FROM master..sysprocesses WHERE spid = @@SPID
  DELETE FROM Prenotazioni WHERE IdDispositivo = @IdDispositivo AND Processo = @@SPID AND InizioSessione = @Inizio
  IF NOT EXISTS ( SELECT * FROM Prenotazioni WHERE IdDispositivo = @IdDispositivo )
    UPDATE FVCDispositivi SET FlTrasferimentoInCorso = 0 WHERE IdDispositivo = @IdDispositivo
  RETURN 0
END
