-- System tables and procedures of a company database (one schema).
-- Run with the search path set to the company's schema, then public (citext).

CREATE TABLE IF NOT EXISTS contatori (
  tabella citext NOT NULL PRIMARY KEY,
  contatore integer NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS elencoview (
  tabella citext NOT NULL PRIMARY KEY,
  nomedb citext NOT NULL
);

-- Record reservations: one row per reserved key, owned by one server
-- backend (pid and start time, so that a reused pid is not mistaken).
CREATE TABLE IF NOT EXISTS prenotazionirecord (
  tabella citext NOT NULL,
  gruppo citext NOT NULL,
  chiave citext NOT NULL,
  host text NOT NULL DEFAULT '',
  processo integer NOT NULL,
  iniziosessione timestamptz NOT NULL,
  sessione text NOT NULL DEFAULT '',
  dataora timestamp NOT NULL DEFAULT localtimestamp,
  PRIMARY KEY ( tabella, gruppo, chiave )
);

CREATE INDEX IF NOT EXISTS prenotazionirecord_processo ON prenotazionirecord ( processo );

-- 1 when the key is now reserved for the calling session, 0 when another
-- live session holds it. A reservation of a backend that is gone is taken
-- over. Never waits: a key being reserved inside another open transaction
-- is refused.
CREATE OR REPLACE FUNCTION spprenota( p_tabella citext, p_gruppo citext, p_chiave citext )
RETURNS integer LANGUAGE plpgsql AS $$
DECLARE
  v_inizio timestamptz;
  v_processo integer;
  v_titolare_inizio timestamptz;
BEGIN
  SELECT a.backend_start INTO v_inizio FROM pg_stat_activity a WHERE a.pid = pg_backend_pid();
  -- The holder asking again is answered without the key's lock.
  IF EXISTS ( SELECT 1 FROM prenotazionirecord r
               WHERE r.tabella = p_tabella AND r.gruppo = p_gruppo AND r.chiave = p_chiave
                 AND r.processo = pg_backend_pid() AND r.iniziosessione = v_inizio ) THEN
    RETURN 1;
  END IF;
  IF NOT pg_try_advisory_xact_lock( hashtextextended(
       lower( p_tabella::text ) || chr( 1 ) || lower( p_gruppo::text ) || chr( 1 ) || lower( p_chiave::text ), 0 ) ) THEN
    RETURN 0;
  END IF;
  SELECT r.processo, r.iniziosessione INTO v_processo, v_titolare_inizio
    FROM prenotazionirecord r
   WHERE r.tabella = p_tabella AND r.gruppo = p_gruppo AND r.chiave = p_chiave;
  IF FOUND THEN
    -- backend_start is null for another role's session unless the caller may
    -- read all statistics: such a backend counts as the holder while it lives.
    IF EXISTS ( SELECT 1 FROM pg_stat_activity a
                 WHERE a.pid = v_processo
                   AND ( a.backend_start = v_titolare_inizio OR a.backend_start IS NULL ) ) THEN
      RETURN 0;
    END IF;
    DELETE FROM prenotazionirecord r
     WHERE r.tabella = p_tabella AND r.gruppo = p_gruppo AND r.chiave = p_chiave;
  END IF;
  INSERT INTO prenotazionirecord ( tabella, gruppo, chiave, host, processo, iniziosessione, sessione )
  VALUES ( p_tabella, p_gruppo, p_chiave, COALESCE( inet_client_addr()::text, '' ), pg_backend_pid(), v_inizio,
           current_setting( 'application_name' ) )
  ON CONFLICT DO NOTHING;
  IF FOUND THEN
    RETURN 1;
  END IF;
  RETURN 0;
END
$$;

-- Releases a key held by the calling session; with three empty texts every
-- key it holds.
CREATE OR REPLACE FUNCTION sprilascia( p_tabella citext, p_gruppo citext, p_chiave citext )
RETURNS integer LANGUAGE plpgsql AS $$
DECLARE
  v_inizio timestamptz;
  v_righe integer;
BEGIN
  SELECT a.backend_start INTO v_inizio FROM pg_stat_activity a WHERE a.pid = pg_backend_pid();
  IF p_tabella = '' AND p_gruppo = '' AND p_chiave = '' THEN
    DELETE FROM prenotazionirecord r WHERE r.processo = pg_backend_pid() AND r.iniziosessione = v_inizio;
  ELSE
    DELETE FROM prenotazionirecord r
     WHERE r.tabella = p_tabella AND r.gruppo = p_gruppo AND r.chiave = p_chiave
       AND r.processo = pg_backend_pid() AND r.iniziosessione = v_inizio;
  END IF;
  GET DIAGNOSTICS v_righe = ROW_COUNT;
  RETURN v_righe;
END
$$;

-- The next number of a table's counter, recorded at once. Called on a
-- connection in autocommit, so the number is committed before it is used.
CREATE OR REPLACE FUNCTION spgetcontatore( p_tabella citext )
RETURNS integer LANGUAGE plpgsql AS $$
DECLARE
  v_valore integer;
BEGIN
  INSERT INTO contatori AS c ( tabella, contatore ) VALUES ( p_tabella, 1 )
  ON CONFLICT ( tabella ) DO UPDATE SET contatore = c.contatore + 1
  RETURNING c.contatore INTO v_valore;
  RETURN v_valore;
END
$$;

-- The exchange rate of a currency in force at a date: the latest one not
-- after it (no row when there is none).
CREATE OR REPLACE FUNCTION spcercacambio( p_iddivisa citext, p_data timestamp )
RETURNS TABLE ( data timestamp, cambio numeric ) LANGUAGE plpgsql STABLE AS $$
BEGIN
  RETURN QUERY
  SELECT c.data, c.cambio::numeric
    FROM cambi c
   WHERE c.iddivisa = p_iddivisa AND c.data <= p_data
   ORDER BY c.data DESC
   LIMIT 1;
END
$$;
