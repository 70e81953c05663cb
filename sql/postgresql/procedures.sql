-- Production procedures of a company database (the ERP's own objects on SQL
-- Server): spPRDAggiornaImpegniSK. The SQLite one is C++
-- (erp/procedures/ProductionProcedures.h); the statements are the same.

-- The commitments of a production order follow its scheduled span: the
-- ordered product (MovImpegno kind 31) is due at the order's scheduled end,
-- a work order's product (32) at the work order's scheduled end (else the
-- order's), a component (33) at its work order's component date, else the
-- work order's scheduled start, else the order's. A commitment whose date
-- would be empty keeps its own. esito 1.
CREATE OR REPLACE FUNCTION spprdaggiornaimpegnisk( p_kodp integer ) RETURNS TABLE ( esito integer )
LANGUAGE plpgsql AS $$
BEGIN
  UPDATE movimpegno SET dataconsegna = (
           SELECT o.datafinesk FROM prdodp o WHERE o.kodp = movimpegno.ktestadoc )
   WHERE movimpegno.fltipodocum = 31 AND movimpegno.ktestadoc = p_kodp
     AND EXISTS ( SELECT 1 FROM prdodp o WHERE o.kodp = movimpegno.ktestadoc AND o.datafinesk IS NOT NULL );
  UPDATE movimpegno SET dataconsegna = (
           SELECT MIN( COALESCE( f.datafinesk, o.datafinesk ) ) FROM prdodlfasi f INNER JOIN prdodp o ON o.kodp = f.kodp
            WHERE f.kodl = movimpegno.krigodoc AND f.kodp = movimpegno.ktestadoc )
   WHERE movimpegno.fltipodocum = 32 AND movimpegno.ktestadoc = p_kodp
     AND EXISTS ( SELECT 1 FROM prdodlfasi f INNER JOIN prdodp o ON o.kodp = f.kodp
                   WHERE f.kodl = movimpegno.krigodoc AND f.kodp = movimpegno.ktestadoc
                     AND COALESCE( f.datafinesk, o.datafinesk ) IS NOT NULL );
  UPDATE movimpegno SET dataconsegna = (
           SELECT MIN( COALESCE( f.dataimpegnocompsk, f.datainiziosk, o.datainiziosk ) )
             FROM prdodlfasi f INNER JOIN prdodp o ON o.kodp = f.kodp
            WHERE f.kodl = movimpegno.krigodoc AND f.kodp = movimpegno.ktestadoc )
   WHERE movimpegno.fltipodocum = 33 AND movimpegno.ktestadoc = p_kodp
     AND EXISTS ( SELECT 1 FROM prdodlfasi f INNER JOIN prdodp o ON o.kodp = f.kodp
                   WHERE f.kodl = movimpegno.krigodoc AND f.kodp = movimpegno.ktestadoc
                     AND COALESCE( f.dataimpegnocompsk, f.datainiziosk, o.datainiziosk ) IS NOT NULL );
  RETURN QUERY SELECT 1;
END $$;
