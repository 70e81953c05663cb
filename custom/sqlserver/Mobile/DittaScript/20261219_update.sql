-- Company database, 20261219_update.sql (sqlserver)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
IF EXISTS ( SELECT * FROM sysobjects WHERE name = N'fnFV_TavoClienti' )
DROP FUNCTION fnFV_TavoClienti
GO
CREATE FUNCTION fnFV_TavoClienti ( @IdAgente nvarchar(3), @Data datetime )
RETURNS TABLE
AS
RETURN (
SELECT F.IdConto, F.IdDestinazione
  FROM FVClienti F
  LEFT JOIN Clienti C ON C.IdConto = F.IdConto
  LEFT JOIN Destinazioni D ON D.IdContoTp = 'CL' AND D.IdConto = F.IdConto
    AND D.IdDestinazione = F.IdDestinazione AND F.IdDestinazione <> 0
  WHERE F.FlUtilizzo = 0 AND COALESCE( NULLIF( D.IdAgente1, N'' ), C.IdAgente1 ) = @IdAgente AND ( F.IdDestinazione = 0 OR D.IdConto IS NOT NULL )
UNION
SELECT F.IdConto, F.IdDestinazione
  FROM FVAgentiSost S
  INNER JOIN FVClienti F ON F.FlUtilizzo = 0
  LEFT JOIN Clienti C ON C.IdConto = F.IdConto
  LEFT JOIN Destinazioni D ON D.IdContoTp = 'CL' AND D.IdConto = F.IdConto
    AND D.IdDestinazione = F.IdDestinazione AND F.IdDestinazione <> 0
  WHERE S.IdAgenteA = @IdAgente AND S.FlTuttiClienti = 1 AND CAST( @Data AS date ) >= CAST( S.DataInizio AS date ) AND CAST( @Data AS date ) <= CAST( S.DataFine AS date )
    AND COALESCE( NULLIF( D.IdAgente1, N'' ), C.IdAgente1 ) = S.IdAgenteDa AND ( F.IdDestinazione = 0 OR D.IdConto IS NOT NULL )
UNION
SELECT F.IdConto, F.IdDestinazione
  FROM FVAgentiSost S
  INNER JOIN FVAgentiSostD SD ON SD.KSostituzione = S.KSostituzione
  INNER JOIN FVClienti F ON F.IdConto = SD.IdConto AND F.IdDestinazione = SD.IdDestinazione
  LEFT JOIN Clienti C ON C.IdConto = F.IdConto
  LEFT JOIN Destinazioni D ON D.IdContoTp = 'CL' AND D.IdConto = F.IdConto
    AND D.IdDestinazione = F.IdDestinazione AND F.IdDestinazione <> 0
  WHERE S.IdAgenteA = @IdAgente AND COALESCE( S.FlTuttiClienti, 0 ) = 0 AND CAST( @Data AS date ) >= CAST( S.DataInizio AS date ) AND CAST( @Data AS date ) <= CAST( S.DataFine AS date )
    AND F.FlUtilizzo = 0 AND C.IdConto IS NOT NULL AND ( F.IdDestinazione = 0 OR D.IdConto IS NOT NULL )
)
GO
