-- Company database, 20200227_update.sql (sqlite)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
DROP VIEW IF EXISTS vFVDispositivi
GO
CREATE VIEW vFVDispositivi AS
SELECT D.IdDispositivo, D.DsDispositivo, D.IdAgente, A.DsAgente, D.IdAutomezzo, M.DsAutomezzo
FROM FVDispositivi D
LEFT JOIN Agenti A ON A.IdAgente = D.IdAgente
LEFT JOIN FVAutomezzi M ON M.IdAutomezzo = D.IdAutomezzo
GO
