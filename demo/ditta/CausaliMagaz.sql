-- Stock movement causals: RI is the opening stock, CA a purchase load that keeps the last prices, SV a sale unload.
INSERT INTO CausaliMagaz (IdCausale, DsCausale, FlEsistenza, FlRIQuantita, FlRIValore, FlPrezzoMedio) VALUES ('RI', 'Rimanenza iniziale', 1, 1, 1, 1);
INSERT INTO CausaliMagaz (IdCausale, DsCausale, FlEsistenza, FlPrezzoUltMov, FlNumCarichi, FlDataUltCarico, FlPrezzoUltCar, FlDataPenCarico, FlPrezzoPenCar, FlAcquistiQta, FlAcquistiVal, FlPrezzoMedio) VALUES ('CA', 'Carico da acquisto', 1, 1, 1, 1, 1, 1, 1, 1, 1, 1);
INSERT INTO CausaliMagaz (IdCausale, DsCausale, FlEsistenza, FlPrezzoUltMov, FlNumScarichi, FlDataUltScaric, FlPrezzoScarico, FlVenditeQta, FlVenditeVal) VALUES ('SV', 'Scarico per vendita', -1, 1, 1, 1, 1, 1, 1);
-- The sale unload takes stock away (type 1); RC takes back a customer's return; TR moves goods to another warehouse, whose counterpart TA loads them there, both valued at the average cost.
UPDATE CausaliMagaz SET FlTipoCausale = 1 WHERE IdCausale = 'SV';
INSERT INTO CausaliMagaz (IdCausale, DsCausale, FlEsistenza, FlResiCliQta, FlResiCliVal, FlTipoCausale) VALUES ('RC', 'Reso da cliente', 1, 1, 1, 0);
INSERT INTO CausaliMagaz (IdCausale, DsCausale, FlEsistenza, FlNumScarichi, FlAltriScarQta, FlClasse, IdContropartita, FlTipoCausale, FlTipoPrezzo) VALUES ('TR', 'Trasferimento tra magazzini', -1, 1, 1, 4, 'TA', 1, 1);
INSERT INTO CausaliMagaz (IdCausale, DsCausale, FlEsistenza, FlNumCarichi, FlAltriCarQta, FlAltriCarVal, FlTipoCausale, FlTipoPrezzo) VALUES ('TA', 'Arrivo da trasferimento', 1, 1, 1, 1, 0, 1);
