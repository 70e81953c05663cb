-- Company database, 20190902_update.sql (sqlite)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
DROP VIEW IF EXISTS vFVTavoAgenti
GO
CREATE VIEW vFVTavoAgenti AS
SELECT A.IdAgente, A.DsAgente, F.IdAutomezzo, F.IdListaArticoli, F.FlTipoGestione, F.FlUtilizzo
FROM FVAgenti F
INNER JOIN Agenti A ON A.IdAgente = F.IdAgente
GO
