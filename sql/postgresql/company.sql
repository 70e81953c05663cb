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

-- The balance figures of a customer (CL) or supplier (FO): order book and
-- delivery notes still to invoice (DocumentiCliFor), invoiced total, and the
-- exposure, unpaid and overdue parts of the open items (ScadenzeCliFor),
-- rounded at p_decimali. The figures whose flag is 1 are recomputed, every
-- figure when no flag is; with p_fldefinitivo 1 they are written to
-- SaldiCliFor. risultato: 1 computed, 0 for another kind or an empty code;
-- the figures not recomputed come back null.
CREATE OR REPLACE FUNCTION spcalcolasaldiclifor( p_fltipodoc integer, p_flmonteordini smallint,
  p_fldafatturare smallint, p_flfatturato smallint, p_flscoperto smallint, p_flinsoluto smallint,
  p_flscaduto smallint, p_idcontotp citext, p_idconto citext, p_fldefinitivo smallint, p_decimali smallint )
RETURNS TABLE ( risultato integer, monteordini numeric, dafatturare numeric, fatturato numeric,
  scoperto numeric, insoluto numeric, scaduto numeric ) LANGUAGE plpgsql AS $$
#variable_conflict use_column
DECLARE
  v_tutti boolean := NOT ( p_flmonteordini = 1 OR p_fldafatturare = 1 OR p_flfatturato = 1 OR
                           p_flscoperto = 1 OR p_flinsoluto = 1 OR p_flscaduto = 1 );
  v_dec integer := LEAST( GREATEST( COALESCE( p_decimali, 2 ), 0 ), 10 );
  v_mo numeric; v_df numeric; v_ft numeric; v_sc numeric; v_in numeric; v_sd numeric;
BEGIN
  IF upper( COALESCE( p_idcontotp, '' ) ) NOT IN ( 'CL', 'FO' ) OR trim( COALESCE( p_idconto, '' ) ) = '' THEN
    RETURN QUERY SELECT 0, NULL::numeric, NULL::numeric, NULL::numeric, NULL::numeric, NULL::numeric, NULL::numeric;
    RETURN;
  END IF;
  IF v_tutti OR p_flmonteordini = 1 THEN
    SELECT round( COALESCE( SUM( CASE WHEN d.totale > COALESCE( d.totaleevaso, 0 )
                                      THEN d.totale - COALESCE( d.totaleevaso, 0 ) ELSE 0 END ), 0 ), v_dec )
      INTO v_mo FROM documenticlifor d
     WHERE d.idcontotp = p_idcontotp AND d.idconto = p_idconto AND d.fltipodocumento IN ( 2, 12 );
  END IF;
  IF v_tutti OR p_fldafatturare = 1 THEN
    SELECT round( COALESCE( SUM( CASE WHEN d.totale > COALESCE( d.totaleevaso, 0 )
                                      THEN d.totale - COALESCE( d.totaleevaso, 0 ) ELSE 0 END ), 0 ), v_dec )
      INTO v_df FROM documenticlifor d
     WHERE d.idcontotp = p_idcontotp AND d.idconto = p_idconto AND d.fltipodocumento IN ( 0, 10 );
  END IF;
  IF v_tutti OR p_flfatturato = 1 THEN
    SELECT round( COALESCE( SUM( d.totale ), 0 ), v_dec ) INTO v_ft FROM documenticlifor d
     WHERE d.idcontotp = p_idcontotp AND d.idconto = p_idconto AND d.fltipodocumento IN ( 1, 6, 11, 13 );
  END IF;
  IF v_tutti OR p_flscoperto = 1 THEN
    SELECT round( COALESCE( SUM( s.importo - COALESCE( s.importopagato, 0 ) ), 0 ), v_dec ) INTO v_sc
      FROM scadenzeclifor s WHERE s.idcontotp = p_idcontotp AND s.idconto = p_idconto;
  END IF;
  IF v_tutti OR p_flinsoluto = 1 THEN
    SELECT round( COALESCE( SUM( s.importo - COALESCE( s.importopagato, 0 ) ), 0 ), v_dec ) INTO v_in
      FROM scadenzeclifor s WHERE s.idcontotp = p_idcontotp AND s.idconto = p_idconto AND s.flinsoluto = 1;
  END IF;
  IF v_tutti OR p_flscaduto = 1 THEN
    SELECT round( COALESCE( SUM( s.importo - COALESCE( s.importopagato, 0 ) ), 0 ), v_dec ) INTO v_sd
      FROM scadenzeclifor s WHERE s.idcontotp = p_idcontotp AND s.idconto = p_idconto
       AND s.datascadenza < CURRENT_DATE;
  END IF;
  IF p_fldefinitivo = 1 THEN
    INSERT INTO saldiclifor AS t ( idcontotp, idconto, monteordini, dafatturare, fatturato, scoperto, insoluto,
                                   scaduto, dataaggiornamento )
    VALUES ( upper( p_idcontotp ), p_idconto, COALESCE( v_mo, 0 ), COALESCE( v_df, 0 ), COALESCE( v_ft, 0 ),
             COALESCE( v_sc, 0 ), COALESCE( v_in, 0 ), COALESCE( v_sd, 0 ), LOCALTIMESTAMP )
    ON CONFLICT ( idcontotp, idconto ) DO UPDATE SET
      monteordini = COALESCE( v_mo, t.monteordini ), dafatturare = COALESCE( v_df, t.dafatturare ),
      fatturato = COALESCE( v_ft, t.fatturato ), scoperto = COALESCE( v_sc, t.scoperto ),
      insoluto = COALESCE( v_in, t.insoluto ), scaduto = COALESCE( v_sd, t.scaduto ),
      dataaggiornamento = LOCALTIMESTAMP;
  END IF;
  RETURN QUERY SELECT 1, v_mo, v_df, v_ft, v_sc, v_in, v_sd;
END
$$;

-- The price of work on a customer's material: the best row of
-- CLAPrezziClienti for the customer and product (the variant's own row
-- before the product's), the requested currency before the accounting one,
-- the requested unit first, valid at p_datalis and, with p_flquantita 1, for
-- the quantity. retlis 1 unit price, 2 flat price, -1 none. The ret*
-- inputs only keep the caller's parameter order.
CREATE OR REPLACE FUNCTION spclaleggiprezzocliente( p_idcliente citext, p_idprodotto citext, p_idvariante citext,
  p_idum citext, p_iddivisa citext, p_iddivisages citext, p_datalis timestamp, p_flquantita integer,
  p_quantita numeric, p_retdivisa citext, p_retprezzo numeric, p_retprezzoforf numeric, p_retidum citext,
  p_retsconto1 numeric, p_retsconto2 numeric, p_retsconto3 numeric, p_retsconto4 numeric, p_retsconto5 numeric,
  p_retlis smallint )
RETURNS TABLE ( retdivisa citext, retprezzo numeric, retprezzoforf numeric, retidum citext, retsconto1 numeric,
  retsconto2 numeric, retsconto3 numeric, retsconto4 numeric, retsconto5 numeric, retlis integer )
LANGUAGE plpgsql AS $$
#variable_conflict use_column
DECLARE
  r record;
BEGIN
  SELECT p.iddivisa, p.prezzo, p.prezzoforf, p.idum, p.sconto1, p.sconto2, p.sconto3, p.sconto4, p.sconto5 INTO r
    FROM claprezziclienti p
   WHERE p.idcliente = p_idcliente AND p.idprodotto = p_idprodotto
     AND ( p.idvariante = COALESCE( p_idvariante, '' ) OR p.idvariante = '' )
     AND p.iddivisa IN ( p_iddivisa, p_iddivisages )
     AND p.datainizio <= p_datalis + interval '1 day' - interval '1 millisecond'
     AND ( COALESCE( p_flquantita, 0 ) = 0 OR p.quantitamin <= p_quantita )
   ORDER BY CASE WHEN p.idvariante = COALESCE( p_idvariante, '' ) THEN 0 ELSE 1 END,
            CASE WHEN p.iddivisa = p_iddivisa THEN 0 ELSE 1 END,
            CASE WHEN p.idum = p_idum THEN 0 ELSE 1 END, p.datainizio DESC, p.quantitamin DESC
   LIMIT 1;
  IF NOT FOUND THEN
    RETURN QUERY SELECT ''::citext, 0::numeric, 0::numeric, ''::citext, 0::numeric, 0::numeric, 0::numeric,
      0::numeric, 0::numeric, -1;
    RETURN;
  END IF;
  RETURN QUERY SELECT r.iddivisa::citext, r.prezzo, r.prezzoforf, r.idum::citext, r.sconto1, r.sconto2, r.sconto3,
    r.sconto4, r.sconto5,
    CASE WHEN COALESCE( r.prezzo, 0 ) <> 0 THEN 1 WHEN COALESCE( r.prezzoforf, 0 ) <> 0 THEN 2 ELSE -1 END;
END
$$;
