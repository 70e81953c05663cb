-- Company database, 20261219_update.sql (postgresql)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
DROP FUNCTION IF EXISTS fnFV_TavoClienti( citext, timestamp )
GO
CREATE FUNCTION fnFV_TavoClienti( pAgente citext, pData timestamp )
RETURNS TABLE ( IdConto citext, IdDestinazione smallint ) AS $$
#variable_conflict use_column
BEGIN
  RETURN QUERY
SELECT F.IdConto, F.IdDestinazione
  FROM FVClienti F
  LEFT JOIN Clienti C ON C.IdConto = F.IdConto
  LEFT JOIN Destinazioni D ON D.IdContoTp = 'CL' AND D.IdConto = F.IdConto
    AND D.IdDestinazione = F.IdDestinazione AND F.IdDestinazione <> 0
  WHERE F.FlUtilizzo = 0 AND COALESCE( NULLIF( D.IdAgente1, '' ), C.IdAgente1 ) = pAgente AND ( F.IdDestinazione = 0 OR D.IdConto IS NOT NULL )
UNION
SELECT F.IdConto, F.IdDestinazione
  FROM FVAgentiSost S
  INNER JOIN FVClienti F ON F.FlUtilizzo = 0
  LEFT JOIN Clienti C ON C.IdConto = F.IdConto
  LEFT JOIN Destinazioni D ON D.IdContoTp = 'CL' AND D.IdConto = F.IdConto
    AND D.IdDestinazione = F.IdDestinazione AND F.IdDestinazione <> 0
  WHERE S.IdAgenteA = pAgente AND S.FlTuttiClienti = 1 AND CAST( pData AS date ) >= CAST( S.DataInizio AS date ) AND CAST( pData AS date ) <= CAST( S.DataFine AS date )
    AND COALESCE( NULLIF( D.IdAgente1, '' ), C.IdAgente1 ) = S.IdAgenteDa AND ( F.IdDestinazione = 0 OR D.IdConto IS NOT NULL )
UNION
SELECT F.IdConto, F.IdDestinazione
  FROM FVAgentiSost S
  INNER JOIN FVAgentiSostD SD ON SD.KSostituzione = S.KSostituzione
  INNER JOIN FVClienti F ON F.IdConto = SD.IdConto AND F.IdDestinazione = SD.IdDestinazione
  LEFT JOIN Clienti C ON C.IdConto = F.IdConto
  LEFT JOIN Destinazioni D ON D.IdContoTp = 'CL' AND D.IdConto = F.IdConto
    AND D.IdDestinazione = F.IdDestinazione AND F.IdDestinazione <> 0
  WHERE S.IdAgenteA = pAgente AND COALESCE( S.FlTuttiClienti, 0 ) = 0 AND CAST( pData AS date ) >= CAST( S.DataInizio AS date ) AND CAST( pData AS date ) <= CAST( S.DataFine AS date )
    AND F.FlUtilizzo = 0 AND C.IdConto IS NOT NULL AND ( F.IdDestinazione = 0 OR D.IdConto IS NOT NULL );
END
$$ LANGUAGE plpgsql STABLE
GO
