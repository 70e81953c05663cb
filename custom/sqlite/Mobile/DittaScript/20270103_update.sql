-- Company database, 20270103_update.sql (sqlite)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
DROP VIEW IF EXISTS vBancheCF
GO
CREATE VIEW vBancheCF AS
SELECT IdContoTp, IdConto, ProgRifBanca, IdBanca, IdAgenzia, FlPreferenziale
FROM BancheCliFor
GO
