-- Stock procedures of a company database: spGetProgressiviProdotti,
-- spGetProgressiviProdottiUP, spCalcoloPrezzoCarico. What each one answers
-- is described in erp/stock/StockProcedures.h; the three backends answer
-- the same.

-- Stock on hand of a product (TipoCalcolo 0 stock levels, 1 batch balances,
-- 2 phase stock) in the year, over the warehouses the caller gives:
-- p_idmagazzino, or those of the production unit when p_idunitaprod is set.
CREATE OR REPLACE FUNCTION tavo_progressiviprodotti( p_idunitaprod citext, p_fltipoart integer,
    p_tipocalcolo integer, p_idprodotto citext, p_idvariante citext, p_idubicazione citext, p_idlotto citext,
    p_idfase citext, p_idmagazzino integer, p_iddimensioned citext, p_esercizio integer, p_flimpord integer )
RETURNS TABLE ( esistenza numeric, impcli numeric, ordfor numeric, impprd numeric, ordprd numeric,
                prenotato numeric, prenotatoord numeric )
LANGUAGE plpgsql AS $$
#variable_conflict use_column
DECLARE
  v_up boolean := COALESCE( p_idunitaprod, '' ) <> '';
  v_mag integer[];
  v_es numeric := 0;
  v_ic numeric := 0;
  v_of numeric := 0;
  v_ip numeric := 0;
  v_op numeric := 0;
  v_var citext := COALESCE( p_idvariante, '' );
  v_ubi citext := COALESCE( p_idubicazione, '' );
  v_lot citext := COALESCE( p_idlotto, '' );
  v_fas citext := COALESCE( p_idfase, '' );
  v_dim citext := COALESCE( p_iddimensioned, '' );
BEGIN
  IF v_up THEN
    SELECT ARRAY( SELECT m FROM prdunitaprod u,
                  LATERAL ( VALUES ( CASE WHEN p_fltipoart = 0 OR p_fltipoart NOT IN ( 1, 2 ) THEN u.idmagazzinopf END ),
                                   ( CASE WHEN p_fltipoart = 1 OR p_fltipoart NOT IN ( 0, 2 ) THEN u.idmagazzinosl END ),
                                   ( CASE WHEN p_fltipoart = 2 OR p_fltipoart NOT IN ( 0, 1 ) THEN u.idmagazzinomp END ) ) x( m )
                  WHERE u.idunitaprod = p_idunitaprod AND COALESCE( m, 0 ) <> 0 ) INTO v_mag;
  END IF;
  IF p_tipocalcolo = 0 THEN
    SELECT COALESCE( SUM( e.esistenza ), 0 ) INTO v_es FROM esistenzeart e
     WHERE e.idprodotto = p_idprodotto AND e.esercizio = p_esercizio
       AND ( CASE WHEN v_up THEN e.idmagazzino = ANY( v_mag ) ELSE p_idmagazzino = 0 OR e.idmagazzino = p_idmagazzino END );
  ELSIF p_tipocalcolo = 1 THEN
    SELECT COALESCE( SUM( e.esistenza ), 0 ) INTO v_es FROM lottisaldi e
     WHERE e.idprodotto = p_idprodotto AND e.esercizio = p_esercizio
       AND ( CASE WHEN v_up THEN e.idmagazzino = ANY( v_mag ) ELSE p_idmagazzino = 0 OR e.idmagazzino = p_idmagazzino END )
       AND ( v_var = '' OR e.variante = v_var ) AND ( v_ubi = '' OR e.gruppo = v_ubi )
       AND ( v_lot = '' OR e.idlotto = v_lot ) AND ( v_dim = '' OR e.iddimensioned = v_dim );
  ELSIF p_tipocalcolo = 2 THEN
    SELECT COALESCE( SUM( e.esistenza ), 0 ) INTO v_es FROM clvesistenzeartfase e
     WHERE e.idprodotto = p_idprodotto AND e.esercizio = p_esercizio
       AND ( CASE WHEN v_up THEN e.idmagazzino = ANY( v_mag ) ELSE p_idmagazzino = 0 OR e.idmagazzino = p_idmagazzino END )
       AND ( v_var = '' OR e.idvariante = v_var ) AND ( v_ubi = '' OR e.gruppo = v_ubi )
       AND ( v_lot = '' OR e.idlotto = v_lot ) AND ( v_fas = '' OR e.idfase = v_fas );
  END IF;
  IF p_flimpord = 1 THEN
    SELECT COALESCE( SUM( i.impegnatocli ), 0 ), COALESCE( SUM( i.ordinatofor ), 0 ), COALESCE( SUM( i.impegnatoprd ), 0 ),
           COALESCE( SUM( i.ordinatoprd ), 0 ) INTO v_ic, v_of, v_ip, v_op
      FROM movimpegno i
     WHERE i.idprodotto = p_idprodotto
       AND ( CASE WHEN v_up THEN i.idmagazzino = ANY( v_mag ) ELSE p_idmagazzino = 0 OR i.idmagazzino = p_idmagazzino END )
       AND ( p_tipocalcolo = 0 OR ( ( v_var = '' OR i.idvariante = v_var ) AND ( v_ubi = '' OR i.gruppo = v_ubi )
             AND ( v_lot = '' OR i.idlotto = v_lot ) ) )
       AND ( p_tipocalcolo <> 1 OR v_dim = '' OR i.iddimensioned = v_dim )
       AND ( p_tipocalcolo <> 2 OR v_fas = '' OR i.idfase = v_fas );
  END IF;
  RETURN QUERY SELECT v_es, v_ic, v_of, v_ip, v_op, 0::numeric, 0::numeric;
END
$$;

CREATE OR REPLACE FUNCTION spgetprogressiviprodotti( p_tipocalcolo integer, p_idprodotto citext,
    p_idvariante citext, p_idubicazione citext, p_idlotto citext, p_idfase citext, p_idmagazzino integer,
    p_iddimensioned citext, p_esercizio integer, p_flimpord integer )
RETURNS TABLE ( esistenza numeric, impcli numeric, ordfor numeric, impprd numeric, ordprd numeric,
                prenotato numeric, prenotatoord numeric )
LANGUAGE sql AS $$
  SELECT * FROM tavo_progressiviprodotti( ''::citext, -1, p_tipocalcolo, p_idprodotto, p_idvariante, p_idubicazione,
                                          p_idlotto, p_idfase, p_idmagazzino, p_iddimensioned, p_esercizio, p_flimpord );
$$;

CREATE OR REPLACE FUNCTION spgetprogressiviprodottiup( p_idunitaprod citext, p_fltipoart integer,
    p_tipocalcolo integer, p_idprodotto citext, p_idvariante citext, p_idubicazione citext, p_idlotto citext,
    p_idfase citext, p_iddimensioned citext, p_esercizio integer, p_flimpord integer )
RETURNS TABLE ( esistenza numeric, impcli numeric, ordfor numeric, impprd numeric, ordprd numeric,
                prenotato numeric, prenotatoord numeric )
LANGUAGE sql AS $$
  SELECT * FROM tavo_progressiviprodotti( p_idunitaprod, p_fltipoart, p_tipocalcolo, p_idprodotto, p_idvariante,
                                          p_idubicazione, p_idlotto, p_idfase, 0, p_iddimensioned, p_esercizio,
                                          p_flimpord );
$$;

-- The load price of a product: 1 the average cost of the year's stock
-- levels (earlier years with p_flvaloriprec when the year has loaded
-- nothing), 2 the last load price up to p_datatest; one row always.
CREATE OR REPLACE FUNCTION spcalcoloprezzocarico( p_idstabilimento citext, p_idmagazzino integer,
    p_idprodotto citext, p_idvariante citext, p_idlotto citext, p_idfase citext, p_datatest timestamp,
    p_datasistema timestamp, p_tipoprezzo integer, p_esercizio integer, p_flvaloriprec integer, p_fleuro integer,
    p_flricmagazzino integer, p_iddimensioned citext, p_idprogetto citext )
RETURNS TABLE ( prezzo numeric, dataprezzo timestamp, tipoprezzo integer )
LANGUAGE plpgsql AS $$
#variable_conflict use_column
DECLARE
  v_es integer := COALESCE( p_esercizio, 0 );
  v_data timestamp := CASE WHEN p_datatest IS NULL OR p_datatest <= '1900-01-01' THEN NULL ELSE p_datatest END;
  v_ri boolean := false;
  v_prezzo numeric := 0;
  v_datap timestamp := NULL;
  -- A batch (given only when the average cost is kept per batch) is priced
  -- from its own balances.
  v_lot citext := btrim( COALESCE( p_idlotto, '' ) );
  v_var citext := btrim( COALESCE( p_idvariante, '' ) );
  r record;
BEGIN
  IF v_es = 0 THEN
    SELECT p.esercizio INTO v_es FROM protmagazzino p
     WHERE p.datainizio <= COALESCE( v_data, p_datasistema ) AND p.datafine >= COALESCE( v_data, p_datasistema )
     ORDER BY p.esercizio LIMIT 1;
    v_es := COALESCE( v_es, 0 );
  END IF;
  IF p_tipoprezzo = 1 THEN
    -- The opening stock already counted as a load is not counted twice.
    SELECT c.flacquistiqta = 1 OR c.flacquistival = 1 OR c.flcaricolavqta = 1 OR c.flcaricolavval = 1 INTO v_ri
      FROM causalimagaz c WHERE c.flriquantita <> 0 ORDER BY c.idcausale LIMIT 1;
    v_ri := COALESCE( v_ri, false );
    FOR r IN
      SELECT l.esercizio,
             SUM( COALESCE( l.qtacarico, 0 ) + CASE WHEN v_ri THEN 0 ELSE COALESCE( l.riqta, 0 ) END ) AS q,
             SUM( COALESCE( l.progrcaricoval, 0 ) + CASE WHEN v_ri THEN 0 ELSE COALESCE( l.rivalore, 0 ) END ) AS v
        FROM lottisaldi l
       WHERE v_lot <> '' AND l.idprodotto = p_idprodotto AND l.idlotto = v_lot AND l.esercizio <= v_es
         AND ( v_var = '' OR l.variante = v_var )
         AND ( COALESCE( p_idmagazzino, 0 ) = 0 OR l.idmagazzino = p_idmagazzino )
       GROUP BY l.esercizio
      UNION ALL
      SELECT e.esercizio,
             SUM( COALESCE( e.acquistiqta, 0 ) + COALESCE( e.caricolavqta, 0 ) + COALESCE( e.acquistinonv, 0 )
                  + COALESCE( e.caricolavnonv, 0 ) + CASE WHEN v_ri THEN 0 ELSE COALESCE( e.riquantita, 0 ) END ) AS q,
             SUM( COALESCE( e.acquistival, 0 ) + COALESCE( e.caricolavval, 0 )
                  + CASE WHEN v_ri THEN 0 ELSE COALESCE( e.rivalore, 0 ) END ) AS v
        FROM esistenzeart e
       WHERE v_lot = '' AND e.idprodotto = p_idprodotto AND e.esercizio <= v_es
         AND ( COALESCE( p_idmagazzino, 0 ) = 0 OR e.idmagazzino = p_idmagazzino )
       GROUP BY e.esercizio ORDER BY 1 DESC
    LOOP
      EXIT WHEN r.esercizio <> v_es AND COALESCE( p_flvaloriprec, 0 ) = 0;
      IF ROUND( r.q, 6 ) <> 0 THEN
        v_prezzo := r.v / r.q;
        EXIT;
      END IF;
    END LOOP;
    v_datap := p_datasistema;
  ELSIF p_tipoprezzo = 2 AND v_lot <> '' THEN
    SELECT l.prezzoultcarico, l.dataultcarico INTO v_prezzo, v_datap FROM lottisaldi l
     WHERE l.idprodotto = p_idprodotto AND l.idlotto = v_lot AND ( v_var = '' OR l.variante = v_var )
       AND COALESCE( l.prezzoultcarico, 0 ) <> 0
       AND ( l.esercizio = v_es OR ( COALESCE( p_flvaloriprec, 0 ) = 1 AND l.esercizio < v_es ) )
       AND ( COALESCE( p_idmagazzino, 0 ) = 0 OR l.idmagazzino = p_idmagazzino )
       AND ( v_data IS NULL OR l.dataultcarico <= v_data )
     ORDER BY l.dataultcarico DESC NULLS LAST, l.esercizio DESC LIMIT 1;
    v_prezzo := COALESCE( v_prezzo, 0 );
  ELSIF p_tipoprezzo = 2 THEN
    SELECT e.prezzoultcar, e.dataultcarico INTO v_prezzo, v_datap FROM esistenzeart e
     WHERE e.idprodotto = p_idprodotto AND COALESCE( e.prezzoultcar, 0 ) <> 0
       AND ( e.esercizio = v_es OR ( COALESCE( p_flvaloriprec, 0 ) = 1 AND e.esercizio < v_es ) )
       AND ( COALESCE( p_idmagazzino, 0 ) = 0 OR e.idmagazzino = p_idmagazzino )
       AND ( v_data IS NULL OR e.dataultcarico <= v_data )
     ORDER BY e.dataultcarico DESC NULLS LAST, e.esercizio DESC LIMIT 1;
    v_prezzo := COALESCE( v_prezzo, 0 );
  END IF;
  RETURN QUERY SELECT v_prezzo, v_datap, p_tipoprezzo;
END
$$;

-- Protocol numbers of serial codes: the counter of the class and product
-- (an empty value standing for "all") raised by p_incremento, created at
-- p_valoreiniziale + p_incremento; one statement, so two connections never
-- get one number and the caller's transaction owns it. A negative step
-- takes the last number back.
CREATE OR REPLACE FUNCTION spmatgetprotocollo( p_idclassemat citext, p_idprodotto citext,
    p_valoreiniziale integer, p_incremento integer, p_protocollo integer )
RETURNS TABLE ( protocollo integer )
LANGUAGE plpgsql AS $$
#variable_conflict use_column
BEGIN
  RETURN QUERY
  INSERT INTO matprotocolli AS m ( idclassemat, idprodotto, protocollo )
  VALUES ( COALESCE( p_idclassemat, '' ), COALESCE( p_idprodotto, '' ),
           COALESCE( p_valoreiniziale, 0 ) + COALESCE( p_incremento, 0 ) )
  ON CONFLICT ( idclassemat, idprodotto ) DO UPDATE SET protocollo = m.protocollo + COALESCE( p_incremento, 0 )
  RETURNING m.protocollo;
END
$$;

-- Commitments of one document (contract in erp/stock/StockProcedures.h):
-- p_colonna 0 ImpegnatoCli (customer orders, type 2), 1 OrdinatoFor (supplier
-- orders, type 12), 2 ImpegnatoPrd, 3 OrdinatoPrd (subcontractor orders, type 22:
-- the components still to send and the worked products still to come back;
-- the rows of other documents are only removed). The document's old rows of that column go, one row per
-- order row still to deliver is written (customer orders: the committed rows),
-- a row with detail lines one per line still to deliver.
CREATE OR REPLACE FUNCTION tavo_aggiornamovimpegni( p_colonna integer, p_tipodoc integer, p_ktesta integer )
RETURNS TABLE ( esito integer )
LANGUAGE plpgsql AS $$
BEGIN
  DELETE FROM movimpegno m
   WHERE m.fltipodocum = p_tipodoc AND m.ktestadoc = p_ktesta
     AND CASE p_colonna WHEN 0 THEN m.impegnatocli WHEN 1 THEN m.ordinatofor WHEN 2 THEN m.impegnatoprd ELSE m.ordinatoprd END <> 0;
  IF p_colonna = 0 AND p_tipodoc = 2 THEN
    INSERT INTO movimpegno ( fltipodocum, ktestadoc, krigodoc, esercizio, datamovimento, dataconsegna, idprodotto,
                             idvariante, gruppo, idlotto, idfase, iddimensioned, idmagazzino, flstatoprovvisorio,
                             impegnatocli, ordinatofor, impegnatoprd, ordinatoprd )
    SELECT p_tipodoc, r.kordiniclit, r.kordiniclir,
           COALESCE( ( SELECT MIN( p.esercizio ) FROM protmagazzino p
                        WHERE p.datainizio <= COALESCE( r.datadocumento, t.datadocumento ) AND p.datafine >= COALESCE( r.datadocumento, t.datadocumento ) ), t.anno, 0 ),
           COALESCE( r.datadocumento, t.datadocumento ), COALESCE( r.dataconsegna, t.dataconsegna ),
           r.idprodotto, COALESCE( r.idvariante, '' ), '', COALESCE( r.idlotto, '' ), '', '',
           CASE WHEN COALESCE( r.idmagazzino, 0 ) <> 0 THEN r.idmagazzino ELSE COALESCE( t.idmagazzino, 0 ) END, 0,
           ROUND( ( COALESCE( r.quantitaord, 0 ) - COALESCE( r.quantitaspe, 0 ) - COALESCE( r.quantitaann, 0 ) - COALESCE( r.quantitasal, 0 ) ) * CASE WHEN COALESCE( r.fattconvprod, 0 ) = 0 THEN 1 ELSE r.fattconvprod END, 6 ), 0, 0, 0
      FROM ordiniclirighe r LEFT JOIN ordinicliteste t ON t.kordiniclit = r.kordiniclit
     WHERE r.kordiniclit = p_ktesta AND COALESCE( r.idprodotto, '' ) <> ''
       AND ( COALESCE( r.quantitaord, 0 ) - COALESCE( r.quantitaspe, 0 ) - COALESCE( r.quantitaann, 0 ) - COALESCE( r.quantitasal, 0 ) ) > 0 AND r.flimpegnato = 1
       AND NOT EXISTS ( SELECT 1 FROM dettqtadoc d WHERE d.fltipodocumento = p_tipodoc AND d.krigodoc = r.kordiniclir );
    INSERT INTO movimpegno ( fltipodocum, ktestadoc, krigodoc, esercizio, datamovimento, dataconsegna, idprodotto,
                             idvariante, gruppo, idlotto, idfase, iddimensioned, idmagazzino, flstatoprovvisorio,
                             impegnatocli, ordinatofor, impegnatoprd, ordinatoprd )
    SELECT p_tipodoc, r.kordiniclit, r.kordiniclir,
           COALESCE( ( SELECT MIN( p.esercizio ) FROM protmagazzino p
                        WHERE p.datainizio <= COALESCE( r.datadocumento, t.datadocumento ) AND p.datafine >= COALESCE( r.datadocumento, t.datadocumento ) ), t.anno, 0 ),
           COALESCE( r.datadocumento, t.datadocumento ), COALESCE( r.dataconsegna, t.dataconsegna ),
           r.idprodotto, COALESCE( d.idvariante, '' ), COALESCE( d.gruppo, '' ), COALESCE( d.idlotto, '' ), '', COALESCE( d.iddimensioned, '' ),
           CASE WHEN COALESCE( r.idmagazzino, 0 ) <> 0 THEN r.idmagazzino ELSE COALESCE( t.idmagazzino, 0 ) END, 0,
           ROUND( ( COALESCE( d.quantita, 0 ) - COALESCE( d.quantitaspe, 0 ) - COALESCE( d.quantitaann, 0 ) - COALESCE( d.quantitasal, 0 ) ) * CASE WHEN COALESCE( r.fattconvprod, 0 ) = 0 THEN 1 ELSE r.fattconvprod END, 6 ), 0, 0, 0
      FROM ordiniclirighe r JOIN dettqtadoc d ON d.fltipodocumento = p_tipodoc AND d.krigodoc = r.kordiniclir
      LEFT JOIN ordinicliteste t ON t.kordiniclit = r.kordiniclit
     WHERE r.kordiniclit = p_ktesta AND COALESCE( r.idprodotto, '' ) <> ''
       AND ( COALESCE( r.quantitaord, 0 ) - COALESCE( r.quantitaspe, 0 ) - COALESCE( r.quantitaann, 0 ) - COALESCE( r.quantitasal, 0 ) ) > 0 AND r.flimpegnato = 1
       AND ( COALESCE( d.quantita, 0 ) - COALESCE( d.quantitaspe, 0 ) - COALESCE( d.quantitaann, 0 ) - COALESCE( d.quantitasal, 0 ) ) > 0;
  ELSIF p_colonna = 1 AND p_tipodoc = 12 THEN
    INSERT INTO movimpegno ( fltipodocum, ktestadoc, krigodoc, esercizio, datamovimento, dataconsegna, idprodotto,
                             idvariante, gruppo, idlotto, idfase, iddimensioned, idmagazzino, flstatoprovvisorio,
                             impegnatocli, ordinatofor, impegnatoprd, ordinatoprd )
    SELECT p_tipodoc, r.kordinifort, r.kordiniforr,
           COALESCE( ( SELECT MIN( p.esercizio ) FROM protmagazzino p
                        WHERE p.datainizio <= t.datadocumento AND p.datafine >= t.datadocumento ), t.anno, 0 ),
           t.datadocumento, COALESCE( r.dataconsegna, t.dataconsegna ),
           r.idprodotto, COALESCE( r.idvariante, '' ), '', COALESCE( r.idlotto, '' ), '', '',
           CASE WHEN COALESCE( r.idmagazzino, 0 ) <> 0 THEN r.idmagazzino ELSE COALESCE( t.idmagazzino, 0 ) END, 0,
           0, ROUND( ( COALESCE( r.quantitaord, 0 ) - COALESCE( r.quantitaspe, 0 ) - COALESCE( r.quantitaann, 0 ) - COALESCE( r.quantitasal, 0 ) ) * CASE WHEN COALESCE( r.fattconvprod, 0 ) = 0 THEN 1 ELSE r.fattconvprod END, 6 ), 0, 0
      FROM ordiniforrighe r LEFT JOIN ordiniforteste t ON t.kordinifort = r.kordinifort
     WHERE r.kordinifort = p_ktesta AND COALESCE( r.idprodotto, '' ) <> ''
       AND ( COALESCE( r.quantitaord, 0 ) - COALESCE( r.quantitaspe, 0 ) - COALESCE( r.quantitaann, 0 ) - COALESCE( r.quantitasal, 0 ) ) > 0
       AND NOT EXISTS ( SELECT 1 FROM dettqtadoc d WHERE d.fltipodocumento = p_tipodoc AND d.krigodoc = r.kordiniforr );
    INSERT INTO movimpegno ( fltipodocum, ktestadoc, krigodoc, esercizio, datamovimento, dataconsegna, idprodotto,
                             idvariante, gruppo, idlotto, idfase, iddimensioned, idmagazzino, flstatoprovvisorio,
                             impegnatocli, ordinatofor, impegnatoprd, ordinatoprd )
    SELECT p_tipodoc, r.kordinifort, r.kordiniforr,
           COALESCE( ( SELECT MIN( p.esercizio ) FROM protmagazzino p
                        WHERE p.datainizio <= t.datadocumento AND p.datafine >= t.datadocumento ), t.anno, 0 ),
           t.datadocumento, COALESCE( r.dataconsegna, t.dataconsegna ),
           r.idprodotto, COALESCE( d.idvariante, '' ), COALESCE( d.gruppo, '' ), COALESCE( d.idlotto, '' ), '', COALESCE( d.iddimensioned, '' ),
           CASE WHEN COALESCE( r.idmagazzino, 0 ) <> 0 THEN r.idmagazzino ELSE COALESCE( t.idmagazzino, 0 ) END, 0,
           0, ROUND( ( COALESCE( d.quantita, 0 ) - COALESCE( d.quantitaspe, 0 ) - COALESCE( d.quantitaann, 0 ) - COALESCE( d.quantitasal, 0 ) ) * CASE WHEN COALESCE( r.fattconvprod, 0 ) = 0 THEN 1 ELSE r.fattconvprod END, 6 ), 0, 0
      FROM ordiniforrighe r JOIN dettqtadoc d ON d.fltipodocumento = p_tipodoc AND d.krigodoc = r.kordiniforr
      LEFT JOIN ordiniforteste t ON t.kordinifort = r.kordinifort
     WHERE r.kordinifort = p_ktesta AND COALESCE( r.idprodotto, '' ) <> ''
       AND ( COALESCE( r.quantitaord, 0 ) - COALESCE( r.quantitaspe, 0 ) - COALESCE( r.quantitaann, 0 ) - COALESCE( r.quantitasal, 0 ) ) > 0
       AND ( COALESCE( d.quantita, 0 ) - COALESCE( d.quantitaspe, 0 ) - COALESCE( d.quantitaann, 0 ) - COALESCE( d.quantitasal, 0 ) ) > 0;
  ELSIF p_colonna = 2 AND p_tipodoc = 22 THEN
    INSERT INTO movimpegno ( fltipodocum, ktestadoc, krigodoc, kdettaglio, esercizio, datamovimento, dataconsegna,
                             idprodotto, idvariante, gruppo, idlotto, idfase, iddimensioned, idmagazzino,
                             flstatoprovvisorio, impegnatocli, ordinatofor, impegnatoprd, ordinatoprd )
    SELECT p_tipodoc, r.kordtt, r.kordtr, d.kordtd,
           COALESCE( ( SELECT MIN( p.esercizio ) FROM protmagazzino p
                        WHERE p.datainizio <= t.datadocumento AND p.datafine >= t.datadocumento ), t.anno, 0 ),
           t.datadocumento, COALESCE( r.dataconsegna, t.dataconsegna ),
           d.idcomponente, '', '', '', '', '',
           CASE WHEN COALESCE( r.idmagazzino, 0 ) <> 0 THEN r.idmagazzino ELSE COALESCE( t.idmagazzino, 0 ) END, 0,
           0, 0, ROUND( ( COALESCE( d.quantita, 0 ) - COALESCE( d.quantitaeva, 0 ) - COALESCE( d.quantitasal, 0 ) ), 6 ), 0
      FROM clvordinidet d JOIN clvordinirighe r ON r.kordtr = d.kordtr
      LEFT JOIN clvordiniteste t ON t.kordtt = r.kordtt
     WHERE r.kordtt = p_ktesta AND COALESCE( d.idcomponente, '' ) <> '' AND ( COALESCE( d.quantita, 0 ) - COALESCE( d.quantitaeva, 0 ) - COALESCE( d.quantitasal, 0 ) ) > 0
       AND NOT EXISTS ( SELECT 1 FROM dettqtadoc q WHERE q.fltipodocumento = 97 AND q.krigodoc = d.kordtd );
    INSERT INTO movimpegno ( fltipodocum, ktestadoc, krigodoc, kdettaglio, esercizio, datamovimento, dataconsegna,
                             idprodotto, idvariante, gruppo, idlotto, idfase, iddimensioned, idmagazzino,
                             flstatoprovvisorio, impegnatocli, ordinatofor, impegnatoprd, ordinatoprd )
    SELECT p_tipodoc, r.kordtt, r.kordtr, d.kordtd,
           COALESCE( ( SELECT MIN( p.esercizio ) FROM protmagazzino p
                        WHERE p.datainizio <= t.datadocumento AND p.datafine >= t.datadocumento ), t.anno, 0 ),
           t.datadocumento, COALESCE( r.dataconsegna, t.dataconsegna ),
           d.idcomponente, COALESCE( q.idvariante, '' ), COALESCE( q.gruppo, '' ), COALESCE( q.idlotto, '' ), '', COALESCE( q.iddimensioned, '' ),
           CASE WHEN COALESCE( r.idmagazzino, 0 ) <> 0 THEN r.idmagazzino ELSE COALESCE( t.idmagazzino, 0 ) END, 0,
           0, 0, ROUND( ( COALESCE( q.quantita, 0 ) - COALESCE( q.quantitaspe, 0 ) - COALESCE( q.quantitasal, 0 ) ), 6 ), 0
      FROM clvordinidet d JOIN clvordinirighe r ON r.kordtr = d.kordtr
      JOIN dettqtadoc q ON q.fltipodocumento = 97 AND q.krigodoc = d.kordtd
      LEFT JOIN clvordiniteste t ON t.kordtt = r.kordtt
     WHERE r.kordtt = p_ktesta AND COALESCE( d.idcomponente, '' ) <> '' AND ( COALESCE( d.quantita, 0 ) - COALESCE( d.quantitaeva, 0 ) - COALESCE( d.quantitasal, 0 ) ) > 0
       AND ( COALESCE( q.quantita, 0 ) - COALESCE( q.quantitaspe, 0 ) - COALESCE( q.quantitasal, 0 ) ) > 0;
  ELSIF p_colonna = 3 AND p_tipodoc = 22 THEN
    INSERT INTO movimpegno ( fltipodocum, ktestadoc, krigodoc, esercizio, datamovimento, dataconsegna, idprodotto,
                             idvariante, gruppo, idlotto, idfase, iddimensioned, idmagazzino, flstatoprovvisorio,
                             impegnatocli, ordinatofor, impegnatoprd, ordinatoprd )
    SELECT p_tipodoc, r.kordtt, r.kordtr,
           COALESCE( ( SELECT MIN( p.esercizio ) FROM protmagazzino p
                        WHERE p.datainizio <= t.datadocumento AND p.datafine >= t.datadocumento ), t.anno, 0 ),
           t.datadocumento, COALESCE( r.dataconsegna, t.dataconsegna ),
           r.idprodotto, COALESCE( r.idvariante, '' ), '', COALESCE( r.idlotto, '' ), '', '',
           CASE WHEN COALESCE( r.idmagazzino, 0 ) <> 0 THEN r.idmagazzino ELSE COALESCE( t.idmagazzino, 0 ) END, 0,
           0, 0, 0, ROUND( ( COALESCE( r.quantitaord, 0 ) - COALESCE( r.quantitaspe, 0 ) - COALESCE( r.quantitaann, 0 ) - COALESCE( r.quantitasal, 0 ) ) * CASE WHEN COALESCE( r.fattconvprod, 0 ) = 0 THEN 1 ELSE r.fattconvprod END, 6 )
      FROM clvordinirighe r LEFT JOIN clvordiniteste t ON t.kordtt = r.kordtt
     WHERE r.kordtt = p_ktesta AND COALESCE( r.idprodotto, '' ) <> ''
       AND ( COALESCE( r.quantitaord, 0 ) - COALESCE( r.quantitaspe, 0 ) - COALESCE( r.quantitaann, 0 ) - COALESCE( r.quantitasal, 0 ) ) > 0
       AND NOT EXISTS ( SELECT 1 FROM dettqtadoc d WHERE d.fltipodocumento = p_tipodoc AND d.krigodoc = r.kordtr );
    INSERT INTO movimpegno ( fltipodocum, ktestadoc, krigodoc, esercizio, datamovimento, dataconsegna, idprodotto,
                             idvariante, gruppo, idlotto, idfase, iddimensioned, idmagazzino, flstatoprovvisorio,
                             impegnatocli, ordinatofor, impegnatoprd, ordinatoprd )
    SELECT p_tipodoc, r.kordtt, r.kordtr,
           COALESCE( ( SELECT MIN( p.esercizio ) FROM protmagazzino p
                        WHERE p.datainizio <= t.datadocumento AND p.datafine >= t.datadocumento ), t.anno, 0 ),
           t.datadocumento, COALESCE( r.dataconsegna, t.dataconsegna ),
           r.idprodotto, COALESCE( d.idvariante, '' ), COALESCE( d.gruppo, '' ), COALESCE( d.idlotto, '' ), '', COALESCE( d.iddimensioned, '' ),
           CASE WHEN COALESCE( r.idmagazzino, 0 ) <> 0 THEN r.idmagazzino ELSE COALESCE( t.idmagazzino, 0 ) END, 0,
           0, 0, 0, ROUND( ( COALESCE( d.quantita, 0 ) - COALESCE( d.quantitaspe, 0 ) - COALESCE( d.quantitaann, 0 ) - COALESCE( d.quantitasal, 0 ) ) * CASE WHEN COALESCE( r.fattconvprod, 0 ) = 0 THEN 1 ELSE r.fattconvprod END, 6 )
      FROM clvordinirighe r JOIN dettqtadoc d ON d.fltipodocumento = p_tipodoc AND d.krigodoc = r.kordtr
      LEFT JOIN clvordiniteste t ON t.kordtt = r.kordtt
     WHERE r.kordtt = p_ktesta AND COALESCE( r.idprodotto, '' ) <> ''
       AND ( COALESCE( r.quantitaord, 0 ) - COALESCE( r.quantitaspe, 0 ) - COALESCE( r.quantitaann, 0 ) - COALESCE( r.quantitasal, 0 ) ) > 0
       AND ( COALESCE( d.quantita, 0 ) - COALESCE( d.quantitaspe, 0 ) - COALESCE( d.quantitaann, 0 ) - COALESCE( d.quantitasal, 0 ) ) > 0;
  -- Production orders (KTestaDoc), their work orders (KRigoDoc) and components (KDettaglio).
  ELSIF p_colonna = 2 AND p_tipodoc = 33 THEN
    INSERT INTO movimpegno ( fltipodocum, ktestadoc, krigodoc, kdettaglio, esercizio, datamovimento, dataconsegna,
                             idprodotto, idvariante, gruppo, idlotto, idfase, iddimensioned, idmagazzino, flstatoprovvisorio,
                             impegnatocli, ordinatofor, impegnatoprd, ordinatoprd )
    SELECT 33, f.kodp, c.kodl, c.kodlc,
           COALESCE( ( SELECT MIN( p.esercizio ) FROM protmagazzino p WHERE p.datainizio <= o.datainizio AND p.datafine >= o.datainizio ), 0 ),
           o.datainizio, COALESCE( f.dataimpegnocompsk, f.datainiziosk, f.datainizio, o.datainizio ),
           c.idcomponente, COALESCE( c.idvariantecomp, '' ), '', '', COALESCE( f.idfase, '' ), '',
           CASE WHEN f.flstato >= 2 THEN c.idmagazzinoscarico ELSE c.idmagazzinoimpegno END, 0, 0, 0,
           ROUND( COALESCE( c.quantita, 0 ) - COALESCE( c.quantitauti, 0 ) - COALESCE( c.quantitasal, 0 ), 6 ), 0
      FROM prdodlcomponenti c JOIN prdodlfasi f ON f.kodl = c.kodl JOIN prdodp o ON o.kodp = f.kodp
     WHERE f.kodp = p_ktesta AND f.flstato BETWEEN 0 AND 3 AND c.flsfrido = 0
       AND c.flmaterialedaterzista = 0 AND c.flarticolosolocosto = 0
       AND COALESCE( c.quantita, 0 ) - COALESCE( c.quantitauti, 0 ) - COALESCE( c.quantitasal, 0 ) > 0;
  ELSIF p_colonna = 3 AND p_tipodoc = 31 THEN
    INSERT INTO movimpegno ( fltipodocum, ktestadoc, krigodoc, kdettaglio, esercizio, datamovimento, dataconsegna,
                             idprodotto, idvariante, gruppo, idlotto, idfase, iddimensioned, idmagazzino, flstatoprovvisorio,
                             impegnatocli, ordinatofor, impegnatoprd, ordinatoprd )
    SELECT 31, o.kodp, 0, 0,
           COALESCE( ( SELECT MIN( p.esercizio ) FROM protmagazzino p WHERE p.datainizio <= o.datainizio AND p.datafine >= o.datainizio ), 0 ),
           o.datainizio, COALESCE( o.datafinesk, o.datafine ), o.idprodotto, COALESCE( o.idvariante, '' ),
           '', '', '', '', COALESCE( u.idmagazzinopf, 0 ), 0, 0, 0, 0,
           ROUND( COALESCE( o.quantita, 0 ) - COALESCE( o.quantitarie, 0 ) - COALESCE( o.quantitasal, 0 ), 6 )
      FROM prdodp o LEFT JOIN prdunitaprod u ON u.idunitaprod = o.idunitaprod
     WHERE o.kodp = p_ktesta AND o.flstato BETWEEN 0 AND 3
       AND COALESCE( o.quantita, 0 ) - COALESCE( o.quantitarie, 0 ) - COALESCE( o.quantitasal, 0 ) > 0;
  ELSIF p_colonna = 3 AND p_tipodoc = 32 THEN
    INSERT INTO movimpegno ( fltipodocum, ktestadoc, krigodoc, kdettaglio, esercizio, datamovimento, dataconsegna,
                             idprodotto, idvariante, gruppo, idlotto, idfase, iddimensioned, idmagazzino, flstatoprovvisorio,
                             impegnatocli, ordinatofor, impegnatoprd, ordinatoprd )
    SELECT 32, f.kodp, f.kodl, 0,
           COALESCE( ( SELECT MIN( p.esercizio ) FROM protmagazzino p WHERE p.datainizio <= o.datainizio AND p.datafine >= o.datainizio ), 0 ),
           o.datainizio, COALESCE( f.datafinesk, o.datafinesk, o.datafine ), f.idprodotto,
           COALESCE( o.idvariante, '' ), '', '', COALESCE( f.idfase, '' ), '', COALESCE( u.idmagazzinosl, 0 ),
           0, 0, 0, 0,
           ROUND( COALESCE( f.quantita, 0 ) - COALESCE( f.quantitarie, 0 ) - COALESCE( f.quantitasal, 0 ), 6 )
      FROM prdodlfasi f JOIN prdodp o ON o.kodp = f.kodp LEFT JOIN prdunitaprod u ON u.idunitaprod = o.idunitaprod
     WHERE f.kodp = p_ktesta AND f.flstato BETWEEN 0 AND 3
       AND f.numsequenza < ( SELECT MAX( x.numsequenza ) FROM prdodlfasi x WHERE x.kodp = f.kodp )
       AND COALESCE( f.quantita, 0 ) - COALESCE( f.quantitarie, 0 ) - COALESCE( f.quantitasal, 0 ) > 0;
  END IF;
  RETURN QUERY SELECT 0;
END
$$;

CREATE OR REPLACE FUNCTION spaggiornamovimpegniic( p_tipodoc integer, p_ktesta integer ) RETURNS TABLE ( esito integer )
LANGUAGE sql AS $$ SELECT * FROM tavo_aggiornamovimpegni( 0, p_tipodoc, p_ktesta ); $$;
CREATE OR REPLACE FUNCTION spaggiornamovimpegniof( p_tipodoc integer, p_ktesta integer ) RETURNS TABLE ( esito integer )
LANGUAGE sql AS $$ SELECT * FROM tavo_aggiornamovimpegni( 1, p_tipodoc, p_ktesta ); $$;
CREATE OR REPLACE FUNCTION spaggiornamovimpegniipp( p_tipodoc integer, p_ktesta integer ) RETURNS TABLE ( esito integer )
LANGUAGE sql AS $$ SELECT * FROM tavo_aggiornamovimpegni( 2, p_tipodoc, p_ktesta ); $$;
CREATE OR REPLACE FUNCTION spaggiornamovimpegniopp( p_tipodoc integer, p_ktesta integer ) RETURNS TABLE ( esito integer )
LANGUAGE sql AS $$ SELECT * FROM tavo_aggiornamovimpegni( 3, p_tipodoc, p_ktesta ); $$;

-- The rows of the bill of materials of a product and variant valid at a date
-- (the lowest header key when several are valid), with the rows of the header
-- it refers to (KDistintaRif) that it does not give itself, and of each
-- component its article's units and flags and its own bill valid at the date.
CREATE OR REPLACE FUNCTION fnsdbadistintabase( p_idprodotto citext, p_idvariante citext, p_data timestamp )
RETURNS TABLE ( numordine integer, kdistintab integer, kdistintad integer, idcomponente citext,
                idvariantecomp citext, idum citext, quantita numeric, percvalore numeric, descrizione citext,
                note citext, idum1 citext, idum2 citext, idum3 citext, fattconv12 numeric, fattconv13 numeric,
                fldistintabase integer, fltipocarico integer, fltipoval integer, idlistino citext,
                percricarico numeric, flcompvar integer, flsfrido integer, idfase citext, distinta integer,
                percconsagg numeric, tipoarrconsagg integer, numdecconsagg integer, idalternativa integer,
                flarticolosolocosto integer )
LANGUAGE plpgsql STABLE AS $$
#variable_conflict use_column
BEGIN
  RETURN QUERY
  SELECT CAST( D.NumOrdine AS integer ), CAST( D.KDistintaB AS integer ), CAST( D.KDistintaD AS integer ),
         CAST( D.IdComponente AS citext ), CAST( COALESCE( D.IdVarianteComp, '' ) AS citext ),
         CAST( COALESCE( D.IdUm, '' ) AS citext ), CAST( D.Quantita AS numeric ), CAST( D.PercValore AS numeric ),
         CAST( COALESCE( D.Descrizione, '' ) AS citext ), CAST( CAST( COALESCE( D.Note, '' ) AS varchar(30) ) AS citext ),
         CAST( COALESCE( A.IdUm1, '' ) AS citext ), CAST( COALESCE( A.IdUM2, '' ) AS citext ),
         CAST( COALESCE( A.IdUM3, '' ) AS citext ), CAST( A.FattConv12 AS numeric ), CAST( A.FattConv13 AS numeric ),
         CAST( COALESCE( A.FlDistintaBase, 0 ) AS integer ), CAST( COALESCE( A.FlTipoCarico, 0 ) AS integer ),
         CAST( COALESCE( D.FlTipoVal, 0 ) AS integer ), CAST( COALESCE( D.IdListino, '' ) AS citext ),
         CAST( D.PercRicarico AS numeric ), CAST( COALESCE( D.FlCompVar, 0 ) AS integer ),
         CAST( COALESCE( D.FlSfrido, 0 ) AS integer ), CAST( COALESCE( D.IdFase, '' ) AS citext ),
         CAST( COALESCE( TC.KDistintaB, 0 ) AS integer ), CAST( D.PercConsAgg AS numeric ),
         CAST( COALESCE( D.TipoArrConsAgg, 0 ) AS integer ), CAST( COALESCE( D.NumDecConsAgg, 0 ) AS integer ),
         0, CAST( COALESCE( A.FlArticoloSoloCosto, 0 ) AS integer )
    FROM DistintaBase H
    INNER JOIN DistintaBaseD D ON D.KDistintaB = H.KDistintaB
      OR ( H.KDistintaRif <> 0 AND D.KDistintaB = H.KDistintaRif AND NOT EXISTS (
           SELECT 1 FROM DistintaBaseD O WHERE O.KDistintaB = H.KDistintaB AND O.KDistintaD = D.KDistintaD ) )
    INNER JOIN Articoli A ON A.IdProdotto = D.IdComponente
    LEFT JOIN DistintaBase TC ON TC.KDistintaB = (
      SELECT MIN( X.KDistintaB ) FROM DistintaBase X WHERE X.IdProdotto = D.IdComponente
         AND X.IdVariante = COALESCE( D.IdVarianteComp, '' ) AND X.DataInizio <= p_data AND X.DataFine >= p_data )
    WHERE H.KDistintaB = (
      SELECT MIN( Y.KDistintaB ) FROM DistintaBase Y WHERE Y.IdProdotto = p_idprodotto
         AND Y.IdVariante = COALESCE( p_idvariante, '' ) AND Y.DataInizio <= p_data AND Y.DataFine >= p_data );
END
$$;

-- The subcontractor's price-list row of a product, variant and phase valid
-- on p_datalis (contract in erp/stock/StockProcedures.h): in the asked
-- currency, else in the accounting one; by quantity break with p_flquantita 1.
CREATE OR REPLACE FUNCTION spleggiprezzoterzista( p_idfornitore citext, p_idprodotto citext, p_idvariante citext,
    p_idfase citext, p_iddivisa citext, p_iddivisages citext, p_datalis timestamp, p_flquantita integer,
    p_quantita double precision )
RETURNS TABLE ( iddivisa citext, prezzo numeric, prezzoforf numeric, idum citext, idum2 citext, prezzoum2 numeric,
                idum3 citext, prezzoum3 numeric, sconto1 numeric, sconto2 numeric, sconto3 numeric, sconto4 numeric,
                sconto5 numeric, tipolistino smallint, quantita integer )
LANGUAGE plpgsql AS $$
#variable_conflict use_column
BEGIN
  RETURN QUERY
  SELECT CAST( L.IdDivisa AS citext ), CAST( COALESCE( L.Costo, 0 ) AS numeric ),
         CAST( COALESCE( L.CostoForfait, 0 ) AS numeric ), CAST( L.IdUm AS citext ), CAST( L.IdUm2 AS citext ),
         CAST( COALESCE( L.CostoUM2, 0 ) AS numeric ), CAST( L.IdUm3 AS citext ),
         CAST( COALESCE( L.CostoUM3, 0 ) AS numeric ), CAST( COALESCE( L.Sconto1, 0 ) AS numeric ),
         CAST( COALESCE( L.Sconto2, 0 ) AS numeric ), CAST( COALESCE( L.Sconto3, 0 ) AS numeric ),
         CAST( COALESCE( L.Sconto4, 0 ) AS numeric ), CAST( COALESCE( L.Sconto5, 0 ) AS numeric ),
         CAST( CASE WHEN COALESCE( L.CostoForfait, 0 ) <> 0 THEN 2 ELSE 1 END AS smallint ),
         CAST( COALESCE( L.Quantita, 0 ) AS integer )
    FROM CLVListini L
   WHERE L.IdFornitore = COALESCE( p_idfornitore, '' ) AND L.IdProdotto = COALESCE( p_idprodotto, '' )
     AND L.IdVariante = COALESCE( p_idvariante, '' ) AND L.IdFase = COALESCE( p_idfase, '' )
     AND L.DataInizio <= p_datalis AND L.DataFine >= p_datalis
     AND ( L.IdDivisa = p_iddivisa OR L.IdDivisa = p_iddivisages )
     AND ( COALESCE( p_flquantita, 0 ) <> 1 OR L.Quantita <= p_quantita )
   ORDER BY CASE WHEN L.IdDivisa = p_iddivisa THEN 0 ELSE 1 END,
            CASE WHEN p_flquantita = 1 THEN -L.Quantita ELSE L.Quantita END, L.DataInizio DESC
   LIMIT 1;
END
$$;
