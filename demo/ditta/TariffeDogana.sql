-- Customs tariffs (combined nomenclature) of the DEMO products; the last one is retired.
INSERT INTO TariffeDogana (IdTariffa, DsTariffa, IdUmSI, FlUtilizzo) VALUES ('73181558', 'Viti e bulloni, filettati, di ferro o acciaio', '', 0);
INSERT INTO TariffeDogana (IdTariffa, DsTariffa, IdUmSI, FlUtilizzo) VALUES ('73181630', 'Dadi di ferro o acciaio', '', 0);
INSERT INTO TariffeDogana (IdTariffa, DsTariffa, IdUmSI, FlUtilizzo) VALUES ('84672110', 'Trapani elettromeccanici a motore incorporato, senza fonte esterna', 'NR', 0);
INSERT INTO TariffeDogana (IdTariffa, DsTariffa, IdUmSI, FlUtilizzo) VALUES ('85444991', 'Conduttori elettrici per tensione non superiore a 1 000 V', '', 0);
INSERT INTO TariffeDogana (IdTariffa, DsTariffa, IdUmSI, FlUtilizzo) VALUES ('84672190', 'Altri trapani elettromeccanici (voce soppressa)', '', 1);
UPDATE Articoli SET IdTariffa = '73181558' WHERE IdProdotto = 'VIT-M6X20';
UPDATE Articoli SET IdTariffa = '73181630' WHERE IdProdotto = 'DAD-M6';
UPDATE Articoli SET IdTariffa = '84672110' WHERE IdProdotto = 'TRP-18V';
UPDATE Articoli SET IdTariffa = '85444991' WHERE IdProdotto = 'CAV-3G15';
