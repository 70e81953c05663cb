-- Device reservations of the concentrator: a row of Prenotazioni belongs to
-- one server backend (pid and start time, so that a reused pid is not taken
-- for the holder); a row whose backend has gone is taken over, so a
-- reservation left by a session that died never blocks for ever. Stato 0:
-- the device is now reserved for the caller; 1: another live session holds it.
-- Never waits: a device being reserved in another open transaction is refused.
CREATE OR REPLACE FUNCTION spPrenotaDispositivo( p_iddispositivo citext )
RETURNS integer LANGUAGE plpgsql AS $$
DECLARE
  v_inizio timestamptz;
  v_processo integer;
  v_titolare_inizio timestamptz;
BEGIN
  SELECT a.backend_start INTO v_inizio FROM pg_stat_activity a WHERE a.pid = pg_backend_pid();
  IF EXISTS ( SELECT 1 FROM Prenotazioni p
               WHERE p.IdDispositivo = p_iddispositivo AND p.Processo = pg_backend_pid()
                 AND p.InizioSessione IS NOT DISTINCT FROM v_inizio ) THEN
    RETURN 0;
  END IF;
  IF NOT pg_try_advisory_xact_lock( hashtextextended( 'FVCDispositivi' || chr( 1 ) || lower( p_iddispositivo::text ), 0 ) ) THEN
    RETURN 1;
  END IF;
  SELECT p.Processo, p.InizioSessione INTO v_processo, v_titolare_inizio
    FROM Prenotazioni p WHERE p.IdDispositivo = p_iddispositivo;
  IF FOUND THEN
    IF EXISTS ( SELECT 1 FROM pg_stat_activity a
                 WHERE a.pid = v_processo
                   AND ( a.backend_start = v_titolare_inizio OR a.backend_start IS NULL ) ) THEN
      RETURN 1;
    END IF;
    DELETE FROM Prenotazioni p WHERE p.IdDispositivo = p_iddispositivo;
  ELSIF EXISTS ( SELECT 1 FROM FVCDispositivi d
                  WHERE d.IdDispositivo = p_iddispositivo AND d.FlTrasferimentoInCorso = 1 ) THEN
    -- Flagged by a transfer that holds no reservation of ours: busy until it
    -- ends or the reservations are reset.
    RETURN 1;
  END IF;
  INSERT INTO Prenotazioni ( IdDispositivo, Host, Processo, InizioSessione, Sessione )
  VALUES ( p_iddispositivo, COALESCE( inet_client_addr()::text, '' ), pg_backend_pid(), v_inizio,
           current_setting( 'application_name' ) )
  ON CONFLICT DO NOTHING;
  IF NOT FOUND THEN
    RETURN 1;
  END IF;
  UPDATE FVCDispositivi SET FlTrasferimentoInCorso = 1 WHERE IdDispositivo = p_iddispositivo;
  RETURN 0;
END
$$
GO
-- Releases the caller's reservation of a device; never fails for a device it
-- reserved, and leaves another session's reservation alone.
CREATE OR REPLACE FUNCTION spRilasciaDispositivo( p_iddispositivo citext )
RETURNS integer LANGUAGE plpgsql AS $$
DECLARE
  v_inizio timestamptz;
BEGIN
  SELECT a.backend_start INTO v_inizio FROM pg_stat_activity a WHERE a.pid = pg_backend_pid();
  DELETE FROM Prenotazioni p
   WHERE p.IdDispositivo = p_iddispositivo AND p.Processo = pg_backend_pid()
     AND p.InizioSessione IS NOT DISTINCT FROM v_inizio;
  IF NOT EXISTS ( SELECT 1 FROM Prenotazioni p WHERE p.IdDispositivo = p_iddispositivo ) THEN
    UPDATE FVCDispositivi SET FlTrasferimentoInCorso = 0 WHERE IdDispositivo = p_iddispositivo;
  END IF;
  RETURN 0;
END
$$
