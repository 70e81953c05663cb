-- Price and discount look-up of a company database: spLeggiPrezzoSconti,
-- spCercaContratto, spLeggiScontiSI. What each one answers is described in
-- erp/base/PriceProcedures.h; the three backends answer the same.

-- The one contract in use valid at the date (none or one row).
CREATE OR REPLACE FUNCTION spcercacontratto( p_iddivisa citext, p_idcontotp citext, p_idconto citext,
                                             p_iddestinazione integer, p_idagente citext, p_data timestamp )
RETURNS TABLE ( kcontrattot integer, idcontotp citext, idconto citext, idzona citext, idattivita citext,
                idagente citext, flquantita integer )
LANGUAGE plpgsql AS $$
#variable_conflict use_column
BEGIN
  RETURN QUERY
  SELECT t.kcontrattot, r.idcontotp, r.idconto, r.idzona, r.idattivita, r.idagente, t.flquantita::integer
    FROM contrattit t JOIN contrattir r ON r.kcontrattot = t.kcontrattot
   WHERE t.flutilizzo = 0 AND ( t.iddivisa IS NULL OR t.iddivisa = '' OR t.iddivisa = p_iddivisa )
     AND ( t.datainizio IS NULL OR t.datainizio <= p_data ) AND ( t.datafine IS NULL OR t.datafine >= p_data )
     AND ( ( r.idcontotp = p_idcontotp AND r.idconto = p_idconto AND r.idconto <> ''
             AND ( COALESCE( r.iddestinazione, 0 ) = 0 OR r.iddestinazione = COALESCE( p_iddestinazione, 0 ) ) )
        OR ( COALESCE( r.idconto, '' ) = '' AND COALESCE( p_idagente, '' ) <> '' AND r.idagente = p_idagente
             AND ( COALESCE( r.idcontotp, '' ) = '' OR r.idcontotp = p_idcontotp ) )
        OR ( COALESCE( r.idconto, '' ) = '' AND COALESCE( r.idagente, '' ) = ''
             AND COALESCE( r.idzona, '' ) = '' AND COALESCE( r.idattivita, '' ) = ''
             AND ( COALESCE( r.idcontotp, '' ) = '' OR r.idcontotp = p_idcontotp ) ) )
   ORDER BY CASE WHEN COALESCE( r.idconto, '' ) <> '' AND COALESCE( r.iddestinazione, 0 ) <> 0 THEN 1
                 WHEN COALESCE( r.idconto, '' ) <> '' THEN 2 WHEN COALESCE( r.idagente, '' ) <> '' THEN 3
                 ELSE 4 END, t.datainizio DESC NULLS LAST, t.kcontrattot DESC
   LIMIT 1;
END
$$;

-- The discounts of the value scale: always one row, FlTrovato 1 or 0.
CREATE OR REPLACE FUNCTION spleggiscontisi( p_idattivita citext, p_idcontotp citext, p_idconto citext,
                                            p_iddivisa citext, p_data timestamp, p_valore numeric )
RETURNS TABLE ( sconto1 numeric, sconto2 numeric, sconto3 numeric, sconto4 numeric, sconto5 numeric,
                fltrovato integer )
LANGUAGE plpgsql AS $$
#variable_conflict use_column
DECLARE
  r record;
BEGIN
  SELECT s.sconto1, s.sconto2, s.sconto3, s.sconto4, s.sconto5 INTO r
    FROM scontiscaglioni s
   WHERE s.iddivisa = p_iddivisa AND s.datainizio <= p_data AND s.valoremin <= p_valore
     AND ( ( s.idconto <> '' AND s.idconto = p_idconto AND s.idcontotp = p_idcontotp )
        OR ( s.idconto = '' AND s.idattivita <> '' AND s.idattivita = p_idattivita
             AND ( s.idcontotp = '' OR s.idcontotp = p_idcontotp ) )
        OR ( s.idconto = '' AND s.idattivita = '' AND ( s.idcontotp = '' OR s.idcontotp = p_idcontotp ) ) )
   ORDER BY CASE WHEN s.idconto <> '' THEN 1 WHEN s.idattivita <> '' THEN 2 ELSE 3 END,
            s.datainizio DESC, s.valoremin DESC
   LIMIT 1;
  IF FOUND THEN
    RETURN QUERY SELECT COALESCE( r.sconto1, 0 )::numeric, COALESCE( r.sconto2, 0 )::numeric,
                        COALESCE( r.sconto3, 0 )::numeric, COALESCE( r.sconto4, 0 )::numeric,
                        COALESCE( r.sconto5, 0 )::numeric, 1;
  ELSE
    RETURN QUERY SELECT 0::numeric, 0::numeric, 0::numeric, 0::numeric, 0::numeric, 0;
  END IF;
END
$$;

-- The price and discounts of a product: inputs, then the starting values of
-- the in-out parameters; one row with their final values.
CREATE OR REPLACE FUNCTION spleggiprezzosconti(
    p_idlistino citext, p_idcontotp citext, p_idconto citext, p_iddestinazione integer, p_idprodotto citext,
    p_idum citext, p_fattconv numeric, p_iddivisa citext, p_iddivisages citext, p_dataricerca timestamp,
    p_quantita numeric, p_idagente citext, p_flclasse integer, p_fltiporicerca integer,
    p_retdivisa citext, p_retprezzo numeric, p_retsconto1 numeric, p_retsconto2 numeric, p_retsconto3 numeric,
    p_retsconto4 numeric, p_retsconto5 numeric, p_retdatavalid timestamp, p_rettipolis integer,
    p_rettiposc integer, p_kcontratto integer, p_flquantita integer, p_retflsconticm integer,
    p_retflsconticf integer, p_tipodocret integer, p_seriedocret integer, p_numdocret integer,
    p_datadocret timestamp, p_retidum citext )
RETURNS TABLE ( return_value integer, retdivisa citext, retprezzo numeric, retsconto1 numeric, retsconto2 numeric,
                retsconto3 numeric, retsconto4 numeric, retsconto5 numeric, retdatavalid timestamp,
                rettipolis integer, rettiposc integer, _kcontratto integer, _flquantita integer,
                retflsconticm integer, retflsconticf integer, tipodocret integer, seriedocret integer,
                numdocret integer, datadocret timestamp, retidum citext )
LANGUAGE plpgsql AS $$
#variable_conflict use_column
DECLARE
  v_tipo integer := -1;
  v_k integer := COALESCE( p_kcontratto, 0 );
  v_flq integer := COALESCE( p_flquantita, 0 );
  v_quantita numeric := abs( COALESCE( p_quantita, 0 ) );
  v_idum citext := COALESCE( p_idum, '' );
  v_umprodotto citext;
  v_tipodoc integer := p_tipodocret;
  v_serie integer := p_seriedocret;
  v_numero integer := p_numdocret;
  v_datadoc timestamp := p_datadocret;
  s record;
  c record;
  a record;
  l record;
  v_fornitore boolean;
BEGIN
  IF v_k = 0 THEN
    SELECT * INTO c FROM spcercacontratto( p_iddivisa, p_idcontotp, p_idconto, p_iddestinazione, p_idagente,
                                           p_dataricerca );
    IF FOUND THEN
      v_k := c.kcontrattot;
      v_flq := c.flquantita;
    END IF;
  END IF;
  IF v_k <> 0 THEN
    SELECT r.prezzo, r.sconto1, r.sconto2, r.sconto3, r.sconto4, r.sconto5, t.iddivisa AS divisa, r.idum AS um,
           COALESCE( r.datainizio, t.datainizio ) AS data, t.flquantita AS flq INTO s
      FROM contrattid r JOIN contrattit t ON t.kcontrattot = r.kcontrattot
     WHERE r.kcontrattot = v_k
       AND ( r.idprodotto = p_idprodotto
          OR ( COALESCE( r.idprodotto, '' ) = '' AND COALESCE( r.idcategoriap, '' ) <> ''
               AND r.idcategoriap = ( SELECT a2.idcategoriap FROM articoli a2 WHERE a2.idprodotto = p_idprodotto ) ) )
       AND ( r.quantitamin IS NULL OR r.quantitamin <= v_quantita )
       AND ( r.datainizio IS NULL OR r.datainizio <= p_dataricerca )
       AND ( r.datafine IS NULL OR r.datafine >= p_dataricerca )
     ORDER BY CASE WHEN r.idprodotto = p_idprodotto THEN 0 ELSE 1 END, COALESCE( r.quantitamin, 0 ) DESC,
              CASE WHEN COALESCE( r.idum, '' ) = v_idum THEN 0 ELSE 1 END
     LIMIT 1;
    IF FOUND THEN
      v_tipo := 4;
      v_flq := s.flq;
    END IF;
  END IF;
  IF v_tipo < 0 THEN
    SELECT r.prezzo, r.sconto1, r.sconto2, r.sconto3, r.sconto4, r.sconto5, r.iddivisa AS divisa, r.idum AS um,
           r.datainizio AS data INTO s
      FROM offertespeciali r
     WHERE r.idprodotto = p_idprodotto AND r.datainizio <= p_dataricerca
       AND ( r.datafine IS NULL OR r.datafine >= p_dataricerca )
       AND ( COALESCE( r.iddivisa, '' ) = '' OR r.iddivisa = p_iddivisa )
     ORDER BY CASE WHEN COALESCE( r.idum, '' ) = v_idum THEN 0 ELSE 1 END, r.datainizio DESC
     LIMIT 1;
    IF FOUND THEN v_tipo := 5; END IF;
  END IF;
  IF v_tipo < 0 AND COALESCE( p_idconto, '' ) <> '' THEN
    SELECT r.prezzo, r.sconto1, r.sconto2, r.sconto3, r.sconto4, r.sconto5, r.iddivisa AS divisa, r.idum AS um,
           r.datavalidita AS data INTO s
      FROM listinicf r
     WHERE r.idcontotp = p_idcontotp AND r.idconto = p_idconto AND r.idprodotto = p_idprodotto
       AND r.datavalidita <= p_dataricerca AND ( r.datafine IS NULL OR r.datafine >= p_dataricerca )
     ORDER BY CASE WHEN COALESCE( r.idum, '' ) = v_idum THEN 0 ELSE 1 END,
              CASE WHEN r.iddivisa = p_iddivisa THEN 0 ELSE 1 END, r.datavalidita DESC
     LIMIT 1;
    IF FOUND THEN v_tipo := 1; END IF;
  END IF;
  IF v_tipo < 0 AND COALESCE( p_idlistino, '' ) <> '' THEN
    SELECT r.prezzo, r.sconto1, r.sconto2, r.sconto3, r.sconto4, r.sconto5, l.iddivisa AS divisa, r.idum AS um,
           r.datainizio AS data INTO s
      FROM listinid r JOIN listini l ON l.klistino = r.klistino
     WHERE l.idlistino = p_idlistino AND r.idprodotto = p_idprodotto AND r.datainizio <= p_dataricerca
       AND ( r.datafine IS NULL OR r.datafine >= p_dataricerca )
     ORDER BY CASE WHEN COALESCE( r.idum, '' ) = v_idum THEN 0 ELSE 1 END,
              CASE WHEN l.iddivisa = p_iddivisa THEN 0 ELSE 1 END, r.datainizio DESC
     LIMIT 1;
    IF FOUND THEN v_tipo := 2; END IF;
  END IF;
  SELECT r.prezzo, r.sconto1, r.sconto2, r.sconto3, r.sconto4, r.sconto5, ''::citext AS divisa, r.idum1 AS um,
         NULL::timestamp AS data INTO a
    FROM articoli r WHERE r.idprodotto = p_idprodotto;
  IF FOUND THEN
    v_umprodotto := a.um;
    IF v_tipo < 0 AND COALESCE( a.prezzo, 0 ) <> 0 THEN
      s := a;
      v_tipo := 3;
    END IF;
  END IF;
  -- The last prices, only when no other source has one: the newest row of
  -- the account's documents with a unit price (7 delivery notes and
  -- invoices, 8 orders, 9 the supplier's quotation requests).
  IF v_tipo < 0 AND COALESCE( p_idconto, '' ) <> '' THEN
    -- One look-up over the sources of the account's side: the first source
    -- with a price wins, within it the newest row.
    v_fornitore := COALESCE( p_flclasse, 0 ) = 2;
    SELECT x.fonte, x.prezzo, x.sconto1, x.sconto2, x.sconto3, x.sconto4, x.sconto5, x.iddivisa AS divisa,
           x.idum AS um, x.datadocumento AS data, x.tipodoc, x.serie, x.numero, x.fattconvprod INTO l
      FROM ( SELECT 7 AS fonte, r.prezzo, r.sconto1, r.sconto2, r.sconto3, r.sconto4, r.sconto5, t.iddivisa,
                     r.idum, t.datadocumento, 0 AS tipodoc, t.serie, t.numero, r.numordine, r.fattconvprod
                FROM bolleclirighe r JOIN bollecliteste t ON t.kbolleclit = r.kbolleclit
               WHERE NOT v_fornitore AND t.idclientetp = p_idcontotp AND t.idcliente = p_idconto
                 AND r.idprodotto = p_idprodotto AND t.datadocumento <= p_dataricerca AND r.prezzo <> 0
                 AND r.quantita > 0 AND COALESCE( r.flprezzoforf, 0 ) = 0
              UNION ALL
              SELECT 7 AS fonte, r.prezzo, r.sconto1, r.sconto2, r.sconto3, r.sconto4, r.sconto5, t.iddivisa,
                     r.idum, t.datadocumento, 1 AS tipodoc, t.serie, t.numero, r.numordine, r.fattconvprod
                FROM fattureclirighe r JOIN fatturecliteste t ON t.kfattclit = r.kfattclit
               WHERE NOT v_fornitore AND t.idclientetp = p_idcontotp AND t.idcliente = p_idconto
                 AND r.idprodotto = p_idprodotto AND t.datadocumento <= p_dataricerca AND r.prezzo <> 0
                 AND r.quantita > 0 AND COALESCE( r.flprezzoforf, 0 ) = 0
              UNION ALL
              SELECT 8 AS fonte, r.prezzo, r.sconto1, r.sconto2, r.sconto3, r.sconto4, r.sconto5, t.iddivisa,
                     r.idum, t.datadocumento, 2 AS tipodoc, t.serie, t.numero, r.numordine, r.fattconvprod
                FROM ordiniclirighe r JOIN ordinicliteste t ON t.kordiniclit = r.kordiniclit
               WHERE NOT v_fornitore AND t.idclientetp = p_idcontotp AND t.idcliente = p_idconto
                 AND r.idprodotto = p_idprodotto AND t.datadocumento <= p_dataricerca AND r.prezzo <> 0
                 AND r.quantita > 0 AND COALESCE( r.flprezzoforf, 0 ) = 0
              UNION ALL
              SELECT 7 AS fonte, r.prezzo, r.sconto1, r.sconto2, r.sconto3, r.sconto4, r.sconto5, t.iddivisa,
                     r.idum, t.datadocumento, 10 AS tipodoc, t.serie, t.numero, r.numordine, r.fattconvprod
                FROM bolleforrighe r JOIN bolleforteste t ON t.kbollefort = r.kbollefort
               WHERE v_fornitore AND t.idfornitoretp = p_idcontotp AND t.idfornitore = p_idconto
                 AND r.idprodotto = p_idprodotto AND t.datadocumento <= p_dataricerca AND r.prezzo <> 0
                 AND r.quantita > 0 AND COALESCE( r.flprezzoforf, 0 ) = 0
              UNION ALL
              SELECT 7 AS fonte, r.prezzo, r.sconto1, r.sconto2, r.sconto3, r.sconto4, r.sconto5, t.iddivisa,
                     r.idum, t.datadocumento, 11 AS tipodoc, t.serie, t.numero, r.numordine, r.fattconvprod
                FROM fattureforrighe r JOIN fattureforteste t ON t.kfattfort = r.kfattfort
               WHERE v_fornitore AND t.idfornitoretp = p_idcontotp AND t.idfornitore = p_idconto
                 AND r.idprodotto = p_idprodotto AND t.datadocumento <= p_dataricerca AND r.prezzo <> 0
                 AND r.quantita > 0 AND COALESCE( r.flprezzoforf, 0 ) = 0
              UNION ALL
              SELECT 8 AS fonte, r.prezzo, r.sconto1, r.sconto2, r.sconto3, r.sconto4, r.sconto5, t.iddivisa,
                     r.idum, t.datadocumento, 12 AS tipodoc, t.serie, t.numero, r.numordine, r.fattconvprod
                FROM ordiniforrighe r JOIN ordiniforteste t ON t.kordinifort = r.kordinifort
               WHERE v_fornitore AND t.idfornitoretp = p_idcontotp AND t.idfornitore = p_idconto
                 AND r.idprodotto = p_idprodotto AND t.datadocumento <= p_dataricerca AND r.prezzo <> 0
                 AND r.quantita > 0 AND COALESCE( r.flprezzoforf, 0 ) = 0
              UNION ALL
              SELECT 9 AS fonte, r.prezzo, r.sconto1, r.sconto2, r.sconto3, r.sconto4, r.sconto5, t.iddivisa,
                     r.idum, t.datadocumento, 14 AS tipodoc, t.serie, t.numero, r.numordine, r.fattconvprod
                FROM offerteforrighe r JOIN offerteforteste t ON t.koffertefort = r.koffertefort
               WHERE v_fornitore AND t.idfornitoretp = p_idcontotp AND t.idfornitore = p_idconto
                 AND r.idprodotto = p_idprodotto AND t.datadocumento <= p_dataricerca AND r.prezzo <> 0
                 AND r.quantita > 0 AND COALESCE( r.flprezzoforf, 0 ) = 0 ) x
     ORDER BY x.fonte, x.datadocumento DESC, x.numero DESC, x.numordine DESC
     LIMIT 1;
    IF FOUND THEN
      v_tipo := l.fonte;
    END IF;
    IF v_tipo > 0 THEN
      -- A row in another unit of the product: the price per primary unit.
      IF COALESCE( l.fattconvprod, 0 ) NOT IN ( 0, 1 ) THEN
        l.prezzo := l.prezzo / l.fattconvprod;
        l.um := NULL;
      END IF;
      s := l;
      v_tipodoc := l.tipodoc;
      v_serie := l.serie;
      v_numero := l.numero;
      v_datadoc := l.data;
    END IF;
  END IF;
  IF v_tipo < 0 THEN
    RETURN QUERY SELECT 0, p_retdivisa, p_retprezzo, p_retsconto1, p_retsconto2, p_retsconto3, p_retsconto4,
                        p_retsconto5, p_retdatavalid, p_rettipolis, p_rettiposc, p_kcontratto, p_flquantita,
                        p_retflsconticm, p_retflsconticf, p_tipodocret, p_seriedocret, p_numdocret, p_datadocret,
                        p_retidum;
    RETURN;
  END IF;
  RETURN QUERY SELECT 1,
    CASE WHEN COALESCE( s.divisa, '' ) = '' THEN p_iddivisages ELSE s.divisa END,
    COALESCE( s.prezzo, 0 )::numeric, COALESCE( s.sconto1, 0 )::numeric, COALESCE( s.sconto2, 0 )::numeric,
    COALESCE( s.sconto3, 0 )::numeric, COALESCE( s.sconto4, 0 )::numeric, COALESCE( s.sconto5, 0 )::numeric,
    COALESCE( s.data, p_retdatavalid ), v_tipo,
    CASE WHEN COALESCE( s.sconto1, 0 ) <> 0 OR COALESCE( s.sconto2, 0 ) <> 0 OR COALESCE( s.sconto3, 0 ) <> 0
           OR COALESCE( s.sconto4, 0 ) <> 0 OR COALESCE( s.sconto5, 0 ) <> 0 THEN v_tipo ELSE p_rettiposc END,
    CASE WHEN v_tipo = 4 THEN v_k ELSE p_kcontratto END, CASE WHEN v_tipo = 4 THEN v_flq ELSE p_flquantita END,
    p_retflsconticm, p_retflsconticf, v_tipodoc, v_serie, v_numero, v_datadoc,
    CASE WHEN COALESCE( s.um, '' ) = '' THEN v_umprodotto ELSE s.um END;
END
$$;
